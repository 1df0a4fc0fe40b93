/*
 * Merges small regions into their neighbours in place. merge labels each 4-connected area of one
 * index by flood fill in scan order and lays the pixel positions out region by region. It then
 * takes each region below min_pixels in scan order and unions it into one neighbour, appending its
 * member chain so that later small regions count the whole group's pixels and borders. Pixels are
 * rewritten only after every block is allocated, so an error leaves the frame as it was.
 */
#include "engine/smallregions.h"

#include "services/memblock.h"

namespace {

void set_pixel(BitmapFrame *frame, int32_t x, int32_t row, int32_t value) {
  uint8_t *line = frame->pixels + (int64_t)row * frame->row_stride;
  int32_t bits = frame->bits;
  int32_t per_byte = 8 / bits;
  // Pixels fill a byte from its high bits down. With 2 bits, x = 5 is byte 1, with shift (4 - 1 -
  // 1) * 2 = 4 and mask 0x30.
  int32_t shift = (per_byte - 1 - x % per_byte) * bits;
  uint8_t mask = (uint8_t)(((1 << bits) - 1) << shift);
  uint8_t *b = &line[x / per_byte];
  *b = (uint8_t)((*b & ~mask) | ((value << shift) & mask));
}

int32_t find_root(int32_t *parent, int32_t r) {
  // Path halving: each step points a node at its grandparent, which shortens later searches. A
  // root is its own parent.
  while (parent[r] != r) {
    parent[r] = parent[parent[r]];
    r = parent[r];
  }
  return r;
}

// The squared distance between two palette colours, channels weighted
// 3:4:2 as the colour reduction weighs them.
int64_t colour_distance(int32_t a, int32_t b) {
  int64_t dr = (a >> 16 & 0xFF) - (b >> 16 & 0xFF), dg = (a >> 8 & 0xFF) - (b >> 8 & 0xFF),
          db = (a & 0xFF) - (b & 0xFF);
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

ErrorBlock *merge(BitmapFrame *frame, int32_t min_pixels, bool by_colour) {
  if (min_pixels <= 1) return nullptr;
  if (frame->bits != 1 && frame->bits != 2 && frame->bits != 4 && frame->bits != 8) return nullptr;
  const int32_t width = frame->width, height = frame->height;
  const int64_t pixels = (int64_t)width * height;
  if (pixels == 0) return nullptr;
  // label, order and stack take four bytes per pixel, so this bound keeps their byte counts and
  // every pixel index within int32.
  if (pixels >= INT32_MAX / 4) return error_raise(ERR_MEMORY);
  // Palette entries less than half opaque, which the trace leaves clear.
  bool transparent[256] = {};
  if (frame->flags & FRAME_FLAG_ALPHA) {
    for (int32_t i = 0; i < frame->palette_count && i < 256; i++)
      transparent[i] = ((uint32_t)frame->palette[i] >> 24) < 128;
  }
  // Per pixel (index x + row * width): its region; per region: first pixel
  // of its member list, sizes, colour, the union-find parent; then the pixel
  // list by region and the member chain.
  int32_t *label = nullptr, *order = nullptr, *start = nullptr, *parent = nullptr;
  int32_t *size = nullptr, *colour = nullptr, *next_member = nullptr, *last_member = nullptr;
  int32_t *stack = nullptr, *border = nullptr, *touched = nullptr;
  int32_t regions = 0;
  ErrorBlock *e = memblock_alloc(&label, pixels * 4);
  if (!e) e = memblock_alloc(&order, pixels * 4);
  // The stack needs at most one slot per pixel, because a pixel is pushed only once, when it is
  // labelled.
  if (!e) e = memblock_alloc(&stack, pixels * 4);
  if (!e) {
    for (int64_t i = 0; i < pixels; i++) label[i] = -1;
    // Label in scan order; the fill's pixels go to order, region by region.
    int64_t placed = 0;
    for (int32_t row = 0; row < height; row++) {
      for (int32_t x = 0; x < width; x++) {
        int32_t at = row * width + x;
        if (label[at] >= 0) continue;
        int32_t k = frame_pixel(x, row, frame);
        int32_t depth = 0;
        label[at] = regions;
        stack[depth++] = at;
        while (depth > 0) {
          int32_t i = stack[--depth];
          order[placed++] = i;
          int32_t px = i % width, py = i / width;
          const int32_t nx[4] = {px - 1, px + 1, px, px};
          const int32_t ny[4] = {py, py, py - 1, py + 1};
          for (int d = 0; d < 4; d++) {
            if ((uint32_t)nx[d] >= (uint32_t)width || (uint32_t)ny[d] >= (uint32_t)height) continue;
            int32_t j = ny[d] * width + nx[d];
            if (label[j] >= 0 || frame_pixel(nx[d], ny[d], frame) != k) continue;
            label[j] = regions;
            stack[depth++] = j;
          }
        }
        regions++;
      }
    }
  }
  // The extra entry lets start[regions] close the last region's run in order, so start[m + 1]
  // bounds every region's run.
  const int64_t region_bytes = (int64_t)(regions + 1) * 4;
  if (!e) e = memblock_alloc(&start, region_bytes);
  if (!e) e = memblock_alloc(&parent, region_bytes);
  if (!e) e = memblock_alloc(&size, region_bytes);
  if (!e) e = memblock_alloc(&colour, region_bytes);
  if (!e) e = memblock_alloc(&next_member, region_bytes);
  if (!e) e = memblock_alloc(&last_member, region_bytes);
  if (!e) e = memblock_alloc(&border, region_bytes);
  if (!e) e = memblock_alloc(&touched, region_bytes);
  if (!e) {
    // Each fill put its pixels into order contiguously and in region order, so the running sum of
    // these counts gives each region's run.
    for (int64_t i = 0; i < pixels; i++) size[label[order[i]]]++;
    int32_t s = 0;
    for (int32_t r = 0; r < regions; r++) {
      start[r] = s;
      s += size[r];
      parent[r] = r;
      next_member[r] = -1;
      last_member[r] = r;
      border[r] = 0;
    }
    start[regions] = s;
    for (int32_t r = 0; r < regions; r++) {
      int32_t i = order[start[r]];
      colour[r] = frame_pixel(i % width, i / width, frame);
    }
    for (int32_t r = 0; r < regions; r++) {
      // Regions already merged are skipped. A root's size includes the regions it has taken in, so
      // it may no longer be small.
      if (parent[r] != r || size[r] >= min_pixels) continue;
      // Border lengths to each neighbouring region, over every member.
      int32_t touched_count = 0;
      for (int32_t m = r; m >= 0; m = next_member[m]) {
        for (int32_t p = start[m]; p < start[m + 1]; p++) {
          int32_t i = order[p];
          int32_t px = i % width, py = i / width;
          const int32_t nx[4] = {px - 1, px + 1, px, px};
          const int32_t ny[4] = {py, py, py - 1, py + 1};
          for (int d = 0; d < 4; d++) {
            if ((uint32_t)nx[d] >= (uint32_t)width || (uint32_t)ny[d] >= (uint32_t)height) continue;
            // Each neighbour is mapped to its current root, so borders with a merged group add up
            // and edges inside r's own group are skipped.
            int32_t q = find_root(parent, label[ny[d] * width + nx[d]]);
            if (q == r) continue;
            // border counts pixel edges. touched records each neighbour once, on its first edge,
            // so only those counters need resetting afterwards.
            if (border[q]++ == 0) touched[touched_count++] = q;
          }
        }
      }
      int32_t best = -1;
      int64_t best_distance = 0;
      bool best_clear = false;
      const bool clear = transparent[colour[r] & 255];
      for (int32_t t = 0; t < touched_count; t++) {
        int32_t q = touched[t];
        // An opaque speck joins an opaque neighbour when it has one, so the
        // anti-aliased rim of a shape on a transparent ground stays part of
        // the shape; only a speck wholly in the clear goes clear. A
        // transparent speck's own colour means nothing: the longest border.
        const bool q_clear = transparent[colour[q] & 255];
        int64_t d = by_colour && !clear ? colour_distance(frame->palette[colour[r] & 255],
                                                          frame->palette[colour[q] & 255])
                                        : 0;
        // For an opaque speck, a clear neighbour never displaces an opaque best, and an opaque one
        // always displaces a clear best, whatever the distance or border. Otherwise the lower
        // distance wins (always 0 without by_colour or for a clear speck), then the longer border,
        // then the lower region number, which is the one found first in scan order.
        if (best >= 0) {
          if (!clear && q_clear != best_clear) {
            if (q_clear) continue;
          } else if (d > best_distance ||
                     (d == best_distance &&
                      (border[q] < border[best] || (border[q] == border[best] && q > best)))) {
            continue;
          }
        }
        best = q;
        best_distance = d;
        best_clear = q_clear;
      }
      for (int32_t t = 0; t < touched_count; t++) border[touched[t]] = 0;
      // A group with no neighbouring root covers the whole frame and keeps its index.
      if (best < 0) continue;
      parent[r] = best;
      size[best] += size[r];
      // Linking best's last member to r, and taking r's last member, keeps every member of the
      // group on best's chain.
      next_member[last_member[best]] = r;
      last_member[best] = last_member[r];
    }
    for (int64_t i = 0; i < pixels; i++) {
      int32_t k = colour[find_root(parent, label[i])];
      int32_t x = (int32_t)(i % width), row = (int32_t)(i / width);
      if (frame_pixel(x, row, frame) != k) set_pixel(frame, x, row, k);
    }
  }
  memblock_free(&touched);
  memblock_free(&border);
  memblock_free(&last_member);
  memblock_free(&next_member);
  memblock_free(&colour);
  memblock_free(&size);
  memblock_free(&parent);
  memblock_free(&start);
  memblock_free(&stack);
  memblock_free(&order);
  memblock_free(&label);
  return e;
}

}  // namespace

ErrorBlock *speckle_merge(BitmapFrame *frame, int32_t min_pixels) {
  return merge(frame, min_pixels, false);
}

// With by_colour, an opaque speck's palette distance comes before border length; a clear speck
// still goes by border alone.
ErrorBlock *speckle_merge_nearest(BitmapFrame *frame, int32_t min_pixels) {
  return merge(frame, min_pixels, true);
}
