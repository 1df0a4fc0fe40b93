// Bench-only helpers: a minimal reader for the sample pictures (uncompressed
// BMPs of 1 to 8 bits per pixel with a 40-byte or longer header; the real
// reader lives in formats/) and a checksum of a path list.
#ifndef ZARIR_BENCH_BENCH_IMAGE_H
#define ZARIR_BENCH_BENCH_IMAGE_H

#include <cstdint>
#include <string>

#include "engine/trace.h"

// Loads the file into doc->bitmap (freeing any earlier one) and sets the
// colour words as a load does. Returns an empty string on success, else why
// the file was not read.
std::string bench_load(const std::string &path, TracerDocument *doc);

// The path of a sample picture by file name: tests/data/images, or for the
// big pictures build/pictures, made by scripts/make-pictures when missing.
std::string bench_image_path(const std::string &name);

// FNV-1a over the word count, every word and the four box values.
uint32_t bench_checksum(const PathList *list);

// Peak resident memory of this process so far, in kilobytes.
int64_t bench_peak_rss_kb();

#endif
