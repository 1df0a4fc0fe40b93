// Saving the vector image as an Enhanced Metafile. The writer is a drawing
// target of its own: pl_render's primitives become the EMF records a Windows
// metafile device would record for the same calls, written directly, so the
// output is the same on every platform.
#ifndef ZARIR_FORMATS_EMF_H
#define ZARIR_FORMATS_EMF_H

#include <cstdint>

#include "engine/pathlist.h"
#include "formats/outfile.h"
#include "services/error.h"

// The reference display a metafile is recorded for: it sets the sizes in the
// header, the display pixels the picture's frame is mapped onto, and the
// resolution that stands in for a bitmap without one.
struct EmfDisplay {
  int32_t width_px;   // HORZRES
  int32_t height_px;  // VERTRES
  int32_t width_mm;   // HORZSIZE
  int32_t height_mm;  // VERTSIZE
  int32_t dpi_x;      // logical resolution (LOGPIXELSX)
  int32_t dpi_y;
};

// Exactly 96 dpi everywhere: 1920 x 1440 pixels on 508 x 381 mm. The
// command-line tracer records for this display so that its files are the same
// on every platform; consumers that honour the header draw the picture at its
// own size (a 96 dpi bitmap pixel for pixel).
extern const EmfDisplay emf_model_display;

// A bitmap's size in toolkit units (1/180 inch): width x 180 / x dpi and
// height x 180 / y dpi, truncated, where a resolution of 0 (none in the file)
// or below is replaced by the display's. A result that does not fit 32 bits is 0.
void emf_picture_size(int32_t width_px, int32_t height_px, int32_t x_dpi, int32_t y_dpi,
                      const EmfDisplay *display, int32_t *width_units, int32_t *height_units);

struct EmfWriter;

enum {
  // Leave out the EMR_SETPIXELV that follows each line inside a path. A
  // metafile device records one for every line's end pixel, which the
  // outline covers anyway; some importers (Inkscape's) break the path at
  // each of them and draw nothing. The command-line tracer sets this.
  EMF_SKIP_END_PIXELS = 1,
  // Fill each path without outlining it: the outline would reach into the
  // regions drawn before. save_vector_emf_exact sets this.
  EMF_FILL_ONLY = 2,
};

// The picture frame of a picture of width x height toolkit units, in the
// header's 1/100 mm: width / 180 inch across, rounded down.
void emf_frame(int32_t width, int32_t height, int32_t *frame_x, int32_t *frame_y);

// Starts a recording of a picture of width x height toolkit units (its frame,
// emf_frame) for the display, drawn in window_x x window_y logical units,
// which a mapping (MM_ANISOTROPIC) scales onto the display pixels the frame
// covers. The description is the application name, a NUL and the picture
// name (both may be empty). On success *writer is the recording, made the
// current graphics state's drawing target; on error it is null and nothing
// is left open.
ErrorBlock *emf_begin(const char *path, int32_t width, int32_t height, int32_t window_x,
                      int32_t window_y, EmfWriter **writer, const char *description,
                      const EmfDisplay *display, uint32_t flags);
// Releases the recording's pens and brushes, ends the file and puts it in
// place at the path given to emf_begin (an earlier file there is replaced
// only once the new one is complete). Always frees the writer. Returns the
// earlier error when one is given, else the first error of its own.
ErrorBlock *emf_end(ErrorBlock *earlier, EmfWriter *writer);

// Records the whole path list onto the picture (0, 0)-(width, height) in
// toolkit units, top edge at y = 0, and saves it as path: the logical units
// are the toolkit units, the frame is the picture's size (width / 180 inch).
// flags: 0 or EMF_SKIP_END_PIXELS.
ErrorBlock *save_vector_emf(const char *path, const PathList *list, int32_t width, int32_t height,
                            const EmfDisplay *display, uint32_t flags);

// Records a list from the exact trace, whose box is the picture (0, 0)-
// (width_px, height_px) in pixels, onto the same picture of width x height
// logical units as save_vector_emf, with no rounding: the points are written
// in the list's 1/256 pixel and a mapping (MM_ANISOTROPIC) scales them onto
// the picture. Paths are filled only, runs of lines written as polylines.
// flags as for save_vector_emf.
ErrorBlock *save_vector_emf_exact(const char *path, const PathList *list, int32_t width_px,
                                  int32_t height_px, int32_t width, int32_t height,
                                  const EmfDisplay *display, uint32_t flags);

// The same two recordings kept in memory, for a caller that sends them
// elsewhere (standard output): on success *out, empty on entry, holds the
// file's bytes and belongs to the caller (outbuf_free); on error it stays
// empty. No file is written.
ErrorBlock *emf_record(OutBuffer *out, const PathList *list, int32_t width, int32_t height,
                       const EmfDisplay *display, uint32_t flags);
ErrorBlock *emf_record_exact(OutBuffer *out, const PathList *list, int32_t width_px,
                             int32_t height_px, int32_t width, int32_t height,
                             const EmfDisplay *display, uint32_t flags);

// EMF record types the writer produces (the EMR_ numbers of the format).
enum {
  EMFREC_HEADER = 1,
  EMFREC_POLYBEZIERTO = 5,
  EMFREC_POLYLINETO = 6,
  EMFREC_SETWINDOWEXTEX = 9,
  EMFREC_SETVIEWPORTEXTEX = 11,
  EMFREC_EOF = 14,
  EMFREC_SETPIXELV = 15,
  EMFREC_SETMAPMODE = 17,
  EMFREC_SETPOLYFILLMODE = 19,
  EMFREC_SETROP2 = 20,
  EMFREC_SETTEXTALIGN = 22,
  EMFREC_MOVETOEX = 27,
  EMFREC_SELECTOBJECT = 37,
  EMFREC_CREATEPEN = 38,
  EMFREC_CREATEBRUSHINDIRECT = 39,
  EMFREC_DELETEOBJECT = 40,
  EMFREC_LINETO = 54,
  EMFREC_BEGINPATH = 59,
  EMFREC_ENDPATH = 60,
  EMFREC_CLOSEFIGURE = 61,
  EMFREC_FILLPATH = 62,
  EMFREC_STROKEANDFILLPATH = 63,
  EMFREC_POLYBEZIERTO16 = 88,
  EMFREC_POLYLINETO16 = 89,
};

#endif
