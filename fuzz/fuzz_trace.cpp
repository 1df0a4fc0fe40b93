// libFuzzer target for the whole way from a picture file to the written
// files: read (any format), reduce the colours and merge the specks as
// zarir-trace does, trace by default and exactly, and record EMF and SVG in
// memory. Any bytes must give output or a clear error, never a crash, an
// overrun, a leak or a hang; and on a small picture nothing after the read
// may fail at all, nor may the exact trace leave an opaque pixel's centre
// in another colour (either stops the fuzzer as a crash would).
//
// Pictures of more than 2048 pixels are read and then left (a return of -1
// keeps them out of the corpus): one row of 2048 pixels, one pixel, thin
// stripes and many colours are all small. Under the sanitizers the fitter's
// time per picture grows faster than its pixels: a row of 2048 pixels in
// runs of three takes 0.4 s of processor time here, one of 4096 took 2.2 s,
// which a loaded machine stretched past the 30 s hang limit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/exact.h"
#include "engine/quantise.h"
#include "engine/trace.h"
#include "formats/emf.h"
#include "formats/image.h"
#include "formats/picture.h"
#include "formats/svg.h"

namespace {

const int64_t FUZZ_TRACE_PIXELS = 2048;

// Stops the run with the error's text: a fault, not a refusal.
void fail(const char *what, const ErrorBlock *e) {
  fprintf(stderr, "fuzz_trace: %s failed: %d %s\n", what, e ? e->number : 0, e ? e->text : "");
  abort();
}

// Every opaque pixel's centre must take its own colour word from the exact
// trace's paths, drawn in order (engine/exact.h).
void check_centres(const TracerDocument &doc) {
  const BitmapFrame &frame = doc.bitmap->image.frame;
  std::vector<int32_t> words((size_t)frame.width * frame.height);
  if (ErrorBlock *e = exact_sample_centres(doc.vector, frame.width, frame.height, words.data()))
    fail("exact_sample_centres", e);
  bool alpha = (frame.flags & FRAME_FLAG_ALPHA) != 0;
  for (int32_t row = 0; row < frame.height; row++)
    for (int32_t x = 0; x < frame.width; x++) {
      int32_t index = frame_pixel(x, row, &frame);
      if (alpha && index < frame.palette_count && ((uint32_t)frame.palette[index] >> 24) != 255)
        continue;
      if (words[(size_t)row * frame.width + x] != doc.colours.words[index]) {
        fprintf(stderr, "fuzz_trace: the exact trace gives pixel %d, row %d another colour\n", x,
                row);
        abort();
      }
    }
}

// Traces one way and records both formats as zarir-trace does.
void trace_and_record(TracerDocument *doc, const PictureFacts &facts, double error_setting,
                      bool exact) {
  TraceSettings settings = {error_setting, nullptr};
  settings.threads = 1;
  int32_t cancelled = 0;
  ErrorBlock *e =
      exact ? exact_trace(doc, &settings, &cancelled) : trace_bitmap(doc, &settings, &cancelled);
  if (e || cancelled) fail(exact ? "exact_trace" : "trace_bitmap", e);
  if (exact) check_centres(*doc);

  const BitmapFrame &frame = doc->bitmap->image.frame;
  int32_t w = 0, h = 0;
  emf_picture_size(frame.width, frame.height, frame.x_resolution, frame.y_resolution,
                   &emf_model_display, &w, &h);
  OutBuffer emf = {}, svg = {};
  e = exact ? emf_record_exact(&emf, doc->vector, frame.width, frame.height, w, h,
                               &emf_model_display, EMF_SKIP_END_PIXELS)
            : emf_record(&emf, doc->vector, w, h, &emf_model_display, EMF_SKIP_END_PIXELS);
  if (e) fail("emf_record", e);
  e = svg_record(&svg, doc->vector, frame.width, frame.height, picture_svg_outline(&facts, exact),
                 exact ? SVG_DECIMALS_EXACT : SVG_DECIMALS_DEFAULT);
  if (e) fail("svg_record", e);
  outbuf_free(&emf);
  outbuf_free(&svg);
  pl_discard(&doc->vector);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TracerDocument doc = {};
  if (bitmap_new(&doc.bitmap)) return 0;
  ErrorBlock *e = image_read_memory(data, size, FUZZ_TRACE_PIXELS, &doc.bitmap, nullptr);
  const BitmapFrame &frame = doc.bitmap->image.frame;
  if (e || (int64_t)frame.width * frame.height > FUZZ_TRACE_PIXELS) {
    bool big = !e;
    bitmap_free(&doc.bitmap);
    return big ? -1 : 0;
  }
  // The last byte, which most pictures do not use, picks the error setting
  // and the colour count, so the corpus keeps both kinds of run.
  uint8_t last = size ? data[size - 1] : 0;
  static const double errors[4] = {TRACE_ERROR_DEFAULT, 0.1, 2.0, 10.0};
  int32_t colours = (last & 4) ? 2 + (last >> 3) : QUANTISE_AUTOMATIC;

  // Reduced and merged as zarir-trace does (formats/picture.h).
  BitmapImage *traced = nullptr;
  PictureFacts facts = {};
  e = picture_reduce(doc.bitmap, colours, &traced, &facts);
  if (e) fail("picture_reduce", e);
  if (traced) {
    bitmap_free(&doc.bitmap);
    doc.bitmap = traced;
  }
  e = picture_merge_specks(&doc.bitmap->image.frame, PICTURE_SPECKLE_AUTOMATIC, facts.reduced);
  if (e) fail("picture_merge_specks", e);
  trace_bitmap_loaded(&doc);
  trace_and_record(&doc, facts, errors[last & 3], false);
  trace_and_record(&doc, facts, errors[last & 3], true);
  bitmap_free(&doc.bitmap);
  return 0;
}
