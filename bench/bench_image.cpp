/*
 * Finds benchmark pictures, loads an uncompressed 1, 4 or 8-bit BMP into a tracer document, hashes
 * a traced path list and reads the process's peak memory. bench_image_path runs the picture script
 * only when the kept file is unreadable. bench_load reads the picture into a single frame and
 * calls trace_bitmap_loaded only after a clean load, so a document is ready to trace only when the
 * returned problem is empty.
 */
#include "bench/bench_image.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

int32_t le32(const std::vector<uint8_t> &d, size_t at) {
  return (int32_t)((uint32_t)d[at] | (uint32_t)d[at + 1] << 8 | (uint32_t)d[at + 2] << 16 |
                   (uint32_t)d[at + 3] << 24);
}

int32_t le16(const std::vector<uint8_t> &d, size_t at) { return d[at] | d[at + 1] << 8; }

}  // namespace

std::string bench_image_path(const std::string &name) {
  std::string kept = std::string(ZARIR_IMAGES_DIR) + "/" + name;
  if (access(kept.c_str(), R_OK) == 0) return kept;
  // The big pictures are made from their PNGs on first use; the script
  // prints the folder it wrote them to.
  std::string folder;
  if (FILE *p = popen("'" ZARIR_MAKE_PICTURES "'", "r")) {
    char line[4096];
    if (fgets(line, sizeof line, p)) folder = line;
    // A failing script discards whatever folder it printed, so the kept path is returned and the
    // load then reports that it cannot open it.
    if (pclose(p) != 0) folder.clear();
  }
  while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
  return folder.empty() ? kept : folder + "/" + name;
}

std::string bench_load(const std::string &path, TracerDocument *doc) {
  // Rows go straight from the file into the frame, so loading never holds a
  // second copy of the picture and the peak memory of a trace is its own.
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return "cannot open " + path;
  // Sized for the 54 header bytes plus a 256-entry palette; bytes past what fread got stay zero,
  // so the fixed header offsets below stay in range and a short file fails the got < 54 test.
  std::vector<uint8_t> d(54 + 256 * 4);
  size_t got = fread(d.data(), 1, d.size(), f);
  int32_t offset = le32(d, 10), header = le32(d, 14), width = le32(d, 18), height = le32(d, 22);
  int32_t bits = le16(d, 28), compression = le32(d, 30), used = le32(d, 46);
  std::string problem;
  if (got < 54 || d[0] != 'B' || d[1] != 'M' || header < 40 || compression != 0 ||
      (bits != 1 && bits != 4 && bits != 8) || width <= 0 || height == 0 || width > 65535 ||
      height > 65535 || height < -65535)
    problem = path + ": not an uncompressed BMP of 1, 4 or 8 bits this reader knows";
  // A used count of 0 means the full palette for the depth, e.g. 16 entries at 4 bits, starting
  // after the 14-byte file header and the info header.
  int32_t palette = used ? used : 1 << bits;
  if (problem.empty() && (palette > 256 || (size_t)(14 + header + palette * 4) > got))
    problem = path + ": bad palette";
  bool top_first = height < 0;
  // A negative height marks top-down rows; a bottom-up file's first stored row goes to frame row
  // height - 1.
  if (top_first) height = -height;
  if (problem.empty()) {
    bitmap_free(&doc->bitmap);
    BitmapFrame *frame = nullptr;
    if (!bitmap_new(&doc->bitmap)) {
      BitmapImageRecord *record = bitmap_add_image(doc->bitmap);
      record->frame_count = 1;
      if (!frame_setup(width, height, bits, &record->frame)) frame = &record->frame;
    }
    if (!frame) problem = "out of memory";
    if (frame) {
      frame->palette_count = palette;
      for (int32_t i = 0; i < palette; i++) {
        size_t at = 14 + header + 4 * i;
        // Entries are stored blue, green, red, reserved and packed here as 0xRRGGBB.
        frame->palette[i] = d[at + 2] << 16 | d[at + 1] << 8 | d[at];
      }
      fseek(f, offset, SEEK_SET);
      for (int32_t r = 0; r < height && problem.empty(); r++) {
        uint8_t *row = frame_row(frame, top_first ? r : height - 1 - r);
        if (fread(row, 1, frame->row_stride, f) != (size_t)frame->row_stride)
          problem = path + ": truncated";
      }
    }
    if (!problem.empty()) bitmap_free(&doc->bitmap);
  }
  fclose(f);
  if (problem.empty()) trace_bitmap_loaded(doc);
  return problem;
}

uint32_t bench_checksum(const PathList *list) {
  // FNV-1a over 32 bits; each word's four bytes go in low byte first.
  uint32_t h = 2166136261u;
  auto mix = [&h](int32_t w) {
    for (int i = 0; i < 4; i++) {
      h ^= ((uint32_t)w >> (8 * i)) & 0xFF;
      h *= 16777619u;
    }
  };
  mix(list->word_count);
  for (int32_t i = 0; i < list->word_count; i++) mix(list->words[i]);
  mix(list->min_x);
  mix(list->min_y);
  mix(list->max_x);
  mix(list->max_y);
  return h;
}

int64_t bench_peak_rss_kb() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}
