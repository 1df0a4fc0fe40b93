// Saving the vector image as an SVG document: the same drawing as the
// metafile writer (the path list's box mapped onto (0, 0)-(width, height),
// y downward, one filled and outlined path per region, non-zero winding),
// with one user unit per logical unit of the metafile.
#ifndef ZARIR_FORMATS_SVG_H
#define ZARIR_FORMATS_SVG_H

#include <cstdint>

#include "engine/pathlist.h"
#include "services/error.h"

// Writes the document to path; an earlier file there is replaced only once
// the new one is complete. Errors: 2 for memory, else the file system's.
ErrorBlock *save_vector_svg(const char *path, const PathList *list, int32_t width,
                            int32_t height);

#endif
