#include "engine/quantise.h"

#include <cassert>
#include <cstring>

#include "services/memblock.h"

namespace {

// The histogram: 6 bits per channel, 2^18 cells, each with its pixel count
// and its channel sums (so a cluster's mean is exact, whatever the cells).
const int32_t CELL_SHIFT = 2;  // 8-bit channel -> 6-bit cell coordinate
const int32_t CELLS = 1 << 18;

// Wu's cuts work on 5 bits per channel, with a zero plane in front for the
// running sums: 33 x 33 x 33 moments.
const int32_t WU_SIDE = 33;
const int32_t WU_MOMENTS = WU_SIDE * WU_SIDE * WU_SIDE;

// Colour differences are weighted per channel (squared differences times
// these), a cheap stand-in for a perceptual space: the eye tells greens
// apart best and blues worst. 3:4:2 is the usual low-cost colour-difference
// weighting for light colours; it costs about 0.1 dB of plain-RGB PSNR
// against equal weights, 2:3:1 costs 0.3 dB (docs/truecolour.md).
const int64_t WEIGHT_R = 3, WEIGHT_G = 4, WEIGHT_B = 2;

// The automatic colour count's bound on the mean squared colour error per
// pixel, in weighted squared levels (WEIGHT_R dr^2 + WEIGHT_G dg^2 +
// WEIGHT_B db^2): 450 is about 7 levels per channel. Chosen by measurement
// with the default trace and speckle filter of a reduced picture: fewer
// colours trace faster, more trace closer (docs/truecolour.md).
const double AUTOMATIC_ERROR = 450;

// k-means stops when no cell changes cluster, or after this many rounds.
const int32_t KMEANS_ROUNDS = 12;

// Means are kept in 1/16 of a level, so that rounding a mean moves it far
// less than a level.
const int32_t MEAN_ONE = 16;

struct Cell {
  int64_t r, g, b;  // channel sums, 0-255 per pixel
  int32_t n;        // pixels
};

// One occupied histogram cell, or one of the picture's own colours, as
// k-means sees it.
struct Point {
  int32_t r, g, b;     // mean, in 1/16 level
  int32_t n;           // pixels
  int32_t cell;        // histogram cell index
  int32_t cluster;     // nearest centre so far
  int64_t sr, sg, sb;  // channel sums
};

struct Centre {
  int32_t r, g, b;  // in 1/16 level
};

inline int64_t distance(int32_t r0, int32_t g0, int32_t b0, int32_t r1, int32_t g1, int32_t b1) {
  int64_t dr = r0 - r1, dg = g0 - g1, db = b0 - b1;
  return WEIGHT_R * dr * dr + WEIGHT_G * dg * dg + WEIGHT_B * db * db;
}

// One row as 0xAARRGGBB words, alpha 255 where the frame has none.
void read_row(const BitmapFrame *f, int32_t row, uint32_t *out) {
  const uint8_t *line = frame_row(f, row);
  const bool alpha = (f->flags & FRAME_FLAG_ALPHA) != 0;
  const uint32_t opaque = alpha ? 0 : 0xFF000000u;
  const int32_t w = f->width;
  switch (f->bits) {
    case 32:
      for (int32_t x = 0; x < w; x++) {
        uint32_t v;
        memcpy(&v, line + 4 * x, 4);
        out[x] = alpha ? v : (v & 0xFFFFFFu) | opaque;
      }
      break;
    case 24:
      for (int32_t x = 0; x < w; x++) {
        const uint8_t *p = line + 3 * x;
        out[x] = 0xFF000000u | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
      }
      break;
    case 16:
      for (int32_t x = 0; x < w; x++) {
        uint32_t v = line[2 * x] | (uint32_t)line[2 * x + 1] << 8;
        uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        // Five bits to eight: the top bits repeated below, so 31 is 255.
        r = r << 3 | r >> 2;
        g = g << 3 | g >> 2;
        b = b << 3 | b >> 2;
        out[x] = 0xFF000000u | r << 16 | g << 8 | b;
      }
      break;
    case 1:
    case 2:
    case 4:
    case 8:
      for (int32_t x = 0; x < w; x++) {
        uint32_t e = (uint32_t)f->palette[frame_pixel(x, row, f)];
        out[x] = alpha ? e : (e & 0xFFFFFFu) | opaque;
      }
      break;
    default:
      for (int32_t x = 0; x < w; x++) out[x] = 0xFF000000u;
      break;
  }
}

inline int32_t cell_of(uint32_t rgb) {
  return (int32_t)(((rgb >> 16 & 0xFF) >> CELL_SHIFT) << 12 |
                   ((rgb >> 8 & 0xFF) >> CELL_SHIFT) << 6 | ((rgb & 0xFF) >> CELL_SHIFT));
}

// The picture's own colours while there are few: an open-addressed table of
// up to EXACT_MAX colours with their pixel counts. Keys are 0x01RRGGBB (0
// marks a free slot). Up to 256 they are kept as they are; up to EXACT_MAX
// k-means works on them rather than on the histogram's cells, so close
// shades of a drawing (an anti-aliased edge, a flat fill) stay apart.
const int32_t EXACT_MAX = 4096;
const int32_t EXACT_SLOTS = 16384;  // a power of two, four times EXACT_MAX

struct OwnColours {
  uint32_t key[EXACT_SLOTS];
  int32_t n[EXACT_SLOTS];
  uint8_t index[EXACT_SLOTS];
  int32_t count;  // EXACT_MAX + 1 once there are more than EXACT_MAX
};

inline int32_t own_slot(const OwnColours *own, uint32_t rgb) {
  uint32_t key = rgb | 0x1000000u;
  uint32_t h = (rgb * 2654435761u) >> 18;  // top 14 bits of a multiplicative hash
  while (own->key[h] != 0 && own->key[h] != key) h = (h + 1) & (EXACT_SLOTS - 1);
  return (int32_t)h;
}

void own_add(OwnColours *own, uint32_t rgb) {
  if (own->count > EXACT_MAX) return;
  int32_t s = own_slot(own, rgb);
  if (own->key[s]) {
    own->n[s]++;
    return;
  }
  if (own->count == EXACT_MAX) {
    own->count++;
    return;
  }
  own->key[s] = rgb | 0x1000000u;
  own->n[s] = 1;
  own->count++;
}

// Wu's moments: count, channel sums and the weighted sum of squares of every
// box from the origin, after running sums.
struct WuMoments {
  int64_t w[WU_MOMENTS];
  int64_t r[WU_MOMENTS], g[WU_MOMENTS], b[WU_MOMENTS];
  double q[WU_MOMENTS];  // WEIGHT_R r^2 + WEIGHT_G g^2 + WEIGHT_B b^2, summed
};

inline int32_t wu_at(int32_t r, int32_t g, int32_t b) { return (r * WU_SIDE + g) * WU_SIDE + b; }

// A box of 5-bit coordinates: lower bounds exclusive, upper inclusive.
struct WuBox {
  int32_t r0, r1, g0, g1, b0, b1;
};

template <typename T>
T wu_volume(const WuBox &c, const T *m) {
  return m[wu_at(c.r1, c.g1, c.b1)] - m[wu_at(c.r1, c.g1, c.b0)] - m[wu_at(c.r1, c.g0, c.b1)] +
         m[wu_at(c.r1, c.g0, c.b0)] - m[wu_at(c.r0, c.g1, c.b1)] + m[wu_at(c.r0, c.g1, c.b0)] +
         m[wu_at(c.r0, c.g0, c.b1)] - m[wu_at(c.r0, c.g0, c.b0)];
}

// The part of a box's volume with its upper bound on axis dir (0 r, 1 g,
// 2 b) at the lower bound, and the part that moves with the bound at pos.
int64_t wu_bottom(const WuBox &c, int dir, const int64_t *m) {
  switch (dir) {
    case 0:
      return -m[wu_at(c.r0, c.g1, c.b1)] + m[wu_at(c.r0, c.g1, c.b0)] + m[wu_at(c.r0, c.g0, c.b1)] -
             m[wu_at(c.r0, c.g0, c.b0)];
    case 1:
      return -m[wu_at(c.r1, c.g0, c.b1)] + m[wu_at(c.r1, c.g0, c.b0)] + m[wu_at(c.r0, c.g0, c.b1)] -
             m[wu_at(c.r0, c.g0, c.b0)];
    default:
      return -m[wu_at(c.r1, c.g1, c.b0)] + m[wu_at(c.r1, c.g0, c.b0)] + m[wu_at(c.r0, c.g1, c.b0)] -
             m[wu_at(c.r0, c.g0, c.b0)];
  }
}

int64_t wu_top(const WuBox &c, int dir, int32_t pos, const int64_t *m) {
  switch (dir) {
    case 0:
      return m[wu_at(pos, c.g1, c.b1)] - m[wu_at(pos, c.g1, c.b0)] - m[wu_at(pos, c.g0, c.b1)] +
             m[wu_at(pos, c.g0, c.b0)];
    case 1:
      return m[wu_at(c.r1, pos, c.b1)] - m[wu_at(c.r1, pos, c.b0)] - m[wu_at(c.r0, pos, c.b1)] +
             m[wu_at(c.r0, pos, c.b0)];
    default:
      return m[wu_at(c.r1, c.g1, pos)] - m[wu_at(c.r1, c.g0, pos)] - m[wu_at(c.r0, c.g1, pos)] +
             m[wu_at(c.r0, c.g0, pos)];
  }
}

inline double wu_spread(double r, double g, double b, double w) {
  return ((double)WEIGHT_R * r * r + (double)WEIGHT_G * g * g + (double)WEIGHT_B * b * b) / w;
}

// The best cut of box c across axis dir: the position that most lowers the
// two halves' summed squared error (equivalently, raises the summed
// spread). Returns the spread, 0 with *cut -1 when no cut leaves both
// halves with pixels.
double wu_maximise(const WuMoments *m, const WuBox &c, int dir, int32_t first, int32_t last,
                   int32_t *cut, const int64_t whole[4]) {
  int64_t base_r = wu_bottom(c, dir, m->r), base_g = wu_bottom(c, dir, m->g);
  int64_t base_b = wu_bottom(c, dir, m->b), base_w = wu_bottom(c, dir, m->w);
  double best = 0;
  *cut = -1;
  for (int32_t i = first; i < last; i++) {
    int64_t hr = base_r + wu_top(c, dir, i, m->r), hg = base_g + wu_top(c, dir, i, m->g);
    int64_t hb = base_b + wu_top(c, dir, i, m->b), hw = base_w + wu_top(c, dir, i, m->w);
    if (hw == 0 || hw == whole[3]) continue;
    double spread = wu_spread((double)hr, (double)hg, (double)hb, (double)hw) +
                    wu_spread((double)(whole[0] - hr), (double)(whole[1] - hg),
                              (double)(whole[2] - hb), (double)(whole[3] - hw));
    if (spread > best) {
      best = spread;
      *cut = i;
    }
  }
  return best;
}

// Splits a into a and b at the best cut over the three axes; false when no
// cut divides its pixels.
bool wu_cut(const WuMoments *m, WuBox *a, WuBox *b) {
  int64_t whole[4] = {wu_volume(*a, m->r), wu_volume(*a, m->g), wu_volume(*a, m->b),
                      wu_volume(*a, m->w)};
  int32_t cut[3];
  double best[3];
  best[0] = wu_maximise(m, *a, 0, a->r0 + 1, a->r1, &cut[0], whole);
  best[1] = wu_maximise(m, *a, 1, a->g0 + 1, a->g1, &cut[1], whole);
  best[2] = wu_maximise(m, *a, 2, a->b0 + 1, a->b1, &cut[2], whole);
  int dir = 0;
  if (best[1] > best[dir]) dir = 1;
  if (best[2] > best[dir]) dir = 2;
  if (cut[dir] < 0) return false;
  *b = *a;
  switch (dir) {
    case 0:
      b->r0 = a->r1 = cut[0];
      break;
    case 1:
      b->g0 = a->g1 = cut[1];
      break;
    default:
      b->b0 = a->b1 = cut[2];
      break;
  }
  return true;
}

// The summed weighted squared error of a box about its mean.
double wu_error(const WuMoments *m, const WuBox &c) {
  int64_t w = wu_volume(c, m->w);
  if (w == 0) return 0;
  double e = wu_volume(c, m->q) - wu_spread((double)wu_volume(c, m->r), (double)wu_volume(c, m->g),
                                            (double)wu_volume(c, m->b), (double)w);
  return e > 0 ? e : 0;
}

// Adds to each moment cell the one before it along one axis, (dr, dg, db)
// being that axis's unit step: one pass of the cumulative sums Wu's box
// sums are read from.
void wu_accumulate(WuMoments *m, int32_t dr, int32_t dg, int32_t db) {
  for (int32_t r = 1; r < WU_SIDE; r++)
    for (int32_t g = 1; g < WU_SIDE; g++)
      for (int32_t b = 1; b < WU_SIDE; b++) {
        int32_t at = wu_at(r, g, b), below = wu_at(r - dr, g - dg, b - db);
        m->w[at] += m->w[below];
        m->r[at] += m->r[below];
        m->g[at] += m->g[below];
        m->b[at] += m->b[below];
        m->q[at] += m->q[below];
      }
}

// Wu's greedy cuts into at most wanted boxes; their means go to centres.
// Returns the number of boxes made (fewer when no box can be cut further).
// error, when given, gets the boxes' summed error about their means after
// each cut: error[k] for k + 1 boxes, for every k below the count returned.
int32_t wu_centres(WuMoments *m, const Point *points, int32_t point_count, int32_t wanted,
                   Centre *centres, double *error) {
  memset(m, 0, sizeof *m);
  for (int32_t i = 0; i < point_count; i++) {
    const Point &p = points[i];
    int32_t cr = p.cell >> 12, cg = p.cell >> 6 & 63, cb = p.cell & 63;
    int32_t at = wu_at((cr >> 1) + 1, (cg >> 1) + 1, (cb >> 1) + 1);
    m->w[at] += p.n;
    m->r[at] += p.sr;
    m->g[at] += p.sg;
    m->b[at] += p.sb;
    // Squares from the cell's mean: the spread inside a cell of 4 levels
    // is left out, which only Wu's choice of cuts sees.
    double mr = (double)p.sr / p.n, mg = (double)p.sg / p.n, mb = (double)p.sb / p.n;
    m->q[at] += (double)p.n * ((double)WEIGHT_R * mr * mr + (double)WEIGHT_G * mg * mg +
                               (double)WEIGHT_B * mb * mb);
  }
  // Running sums along b, then g, then r.
  wu_accumulate(m, 0, 0, 1);
  wu_accumulate(m, 0, 1, 0);
  wu_accumulate(m, 1, 0, 0);

  WuBox boxes[QUANTISE_COLOURS_MAX];
  double spread[QUANTISE_COLOURS_MAX];
  boxes[0] = WuBox{0, WU_SIDE - 1, 0, WU_SIDE - 1, 0, WU_SIDE - 1};
  spread[0] = wu_error(m, boxes[0]);
  int32_t count = 1;
  double total = spread[0];
  if (error) error[0] = total;
  while (count < wanted) {
    // Cut the box of the largest error; a box that cannot be cut drops out.
    int32_t next = -1;
    for (int32_t k = 0; k < count; k++)
      if (spread[k] > 0 && (next < 0 || spread[k] > spread[next])) next = k;
    if (next < 0) break;
    if (!wu_cut(m, &boxes[next], &boxes[count])) {
      spread[next] = 0;
      continue;
    }
    total -= spread[next];
    spread[next] = wu_error(m, boxes[next]);
    spread[count] = wu_error(m, boxes[count]);
    total += spread[next] + spread[count];
    if (error) error[count] = total;
    count++;
  }
  for (int32_t k = 0; k < count; k++) {
    int64_t w = wu_volume(boxes[k], m->w);
    assert(w > 0);
    centres[k].r = (int32_t)((wu_volume(boxes[k], m->r) * MEAN_ONE * 2 + w) / (2 * w));
    centres[k].g = (int32_t)((wu_volume(boxes[k], m->g) * MEAN_ONE * 2 + w) / (2 * w));
    centres[k].b = (int32_t)((wu_volume(boxes[k], m->b) * MEAN_ONE * 2 + w) / (2 * w));
  }
  return count;
}

// Work space of the k-means rounds, for up to 256 centres.
struct KMeans {
  int64_t centre_distance[QUANTISE_COLOURS_MAX][QUANTISE_COLOURS_MAX];
  // Per centre, the other centres nearest first.
  uint8_t order[QUANTISE_COLOURS_MAX][QUANTISE_COLOURS_MAX];
  int64_t sr[QUANTISE_COLOURS_MAX], sg[QUANTISE_COLOURS_MAX], sb[QUANTISE_COLOURS_MAX];
  int64_t n[QUANTISE_COLOURS_MAX];
};

// Sorts centre k's neighbours by distance (insertion sort: stable, so ties
// keep index order).
void sort_neighbours(KMeans *km, int32_t k, int32_t count) {
  uint8_t *o = km->order[k];
  const int64_t *d = km->centre_distance[k];
  int32_t n = 0;
  for (int32_t j = 0; j < count; j++) {
    if (j == k) continue;
    int32_t at = n++;
    while (at > 0 && d[o[at - 1]] > d[j]) {
      o[at] = o[at - 1];
      at--;
    }
    o[at] = (uint8_t)j;
  }
}

// The nearest centre to p (lowest index on a tie), starting from the one it
// had: a centre whose distance from that one is more than twice p's
// distance to it cannot be nearer (the weighted distance is a norm), and
// the neighbours are sorted, so the search stops there.
int32_t nearest_centre(const KMeans *km, const Centre *centres, int32_t count, const Point &p,
                       int64_t *best_distance) {
  int32_t home = p.cluster;
  int64_t home_d = distance(p.r, p.g, p.b, centres[home].r, centres[home].g, centres[home].b);
  int32_t best = home;
  int64_t best_d = home_d;
  const uint8_t *o = km->order[home];
  for (int32_t i = 0; i < count - 1; i++) {
    int32_t j = o[i];
    if (km->centre_distance[home][j] > 4 * home_d) break;
    int64_t d = distance(p.r, p.g, p.b, centres[j].r, centres[j].g, centres[j].b);
    if (d < best_d || (d == best_d && j < best)) {
      best = j;
      best_d = d;
    }
  }
  *best_distance = best_d;
  return best;
}

// Lloyd's rounds on the histogram's cells from the given centres. Points'
// clusters must hold valid centre indices. Centres left without pixels
// (and those from first_empty on, which have none yet) move to the cells
// that are worst served, the worst first. error has room for a value per
// point.
void kmeans(KMeans *km, Point *points, int32_t point_count, Centre *centres, int32_t first_empty,
            int32_t count, int64_t *error) {
  for (int32_t k = first_empty; k < count; k++) centres[k] = centres[0];
  for (int32_t round = 0; round < KMEANS_ROUNDS; round++) {
    // The first round leaves the empty centres out: they all sit on centre
    // 0 until placed below.
    const int32_t active = round == 0 ? first_empty : count;
    for (int32_t a = 0; a < active; a++) {
      km->centre_distance[a][a] = 0;
      for (int32_t b = a + 1; b < active; b++)
        km->centre_distance[a][b] = km->centre_distance[b][a] = distance(
            centres[a].r, centres[a].g, centres[a].b, centres[b].r, centres[b].g, centres[b].b);
    }
    for (int32_t k = 0; k < active; k++) sort_neighbours(km, k, active);
    for (int32_t k = 0; k < count; k++) km->sr[k] = km->sg[k] = km->sb[k] = km->n[k] = 0;
    int32_t changed = 0;
    for (int32_t i = 0; i < point_count; i++) {
      Point &p = points[i];
      int64_t d;
      int32_t k = nearest_centre(km, centres, active, p, &d);
      if (k != p.cluster) changed++;
      p.cluster = k;
      km->sr[k] += p.sr;
      km->sg[k] += p.sg;
      km->sb[k] += p.sb;
      km->n[k] += p.n;
      error[i] = d * p.n;
    }
    for (int32_t k = 0; k < count; k++) {
      int64_t n = km->n[k];
      if (n == 0) {
        // Empty: restart at the worst served cell left, which is then
        // taken (its error cleared) so the next empty centre goes elsewhere.
        // A cell served exactly needs no centre of its own.
        int32_t worst = -1;
        for (int32_t i = 0; i < point_count; i++)
          if (error[i] > 0 && (worst < 0 || error[i] > error[worst])) worst = i;
        if (worst >= 0) {
          centres[k] = Centre{points[worst].r, points[worst].g, points[worst].b};
          error[worst] = 0;
          changed++;
        }
        continue;
      }
      centres[k].r = (int32_t)((km->sr[k] * MEAN_ONE * 2 + n) / (2 * n));
      centres[k].g = (int32_t)((km->sg[k] * MEAN_ONE * 2 + n) / (2 * n));
      centres[k].b = (int32_t)((km->sb[k] * MEAN_ONE * 2 + n) / (2 * n));
    }
    if (changed == 0) break;
  }
}

inline int32_t to_level(int32_t mean) {
  int32_t v = (mean + MEAN_ONE / 2) / MEAN_ONE;
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Which palette entries can be the nearest for some colour of a histogram
// cell: those whose nearest distance to the cell's box is no more than the
// smallest farthest distance of any entry. Written at list in index order;
// returns how many.
int32_t cell_candidates(int32_t cell, const int32_t (*palette)[3], int32_t count, uint8_t *list) {
  const int32_t lo[3] = {(cell >> 12) << CELL_SHIFT, (cell >> 6 & 63) << CELL_SHIFT,
                         (cell & 63) << CELL_SHIFT};
  const int32_t side = (1 << CELL_SHIFT) - 1;
  const int64_t weight[3] = {WEIGHT_R, WEIGHT_G, WEIGHT_B};
  int64_t nearest[QUANTISE_COLOURS_MAX];
  int64_t bound = INT64_MAX;
  for (int32_t k = 0; k < count; k++) {
    int64_t dmin = 0, dmax = 0;
    for (int c = 0; c < 3; c++) {
      int32_t v = palette[k][c];
      int64_t below = v < lo[c] ? lo[c] - v : v > lo[c] + side ? v - lo[c] - side : 0;
      int64_t far = v - lo[c] > lo[c] + side - v ? v - lo[c] : lo[c] + side - v;
      dmin += weight[c] * below * below;
      dmax += weight[c] * far * far;
    }
    nearest[k] = dmin;
    if (dmax < bound) bound = dmax;
  }
  int32_t n = 0;
  for (int32_t k = 0; k < count; k++)
    if (nearest[k] <= bound) list[n++] = (uint8_t)k;
  return n;
}

}  // namespace

bool quantise_needed(const BitmapFrame *frame) {
  if (frame->bits > 8) return true;
  if (!(frame->flags & FRAME_FLAG_ALPHA)) return false;
  int32_t count = frame->palette_count;
  if (count > BITMAP_PALETTE_ENTRIES) count = BITMAP_PALETTE_ENTRIES;
  for (int32_t i = 0; i < count; i++) {
    uint32_t a = (uint32_t)frame->palette[i] >> 24;
    if (a != 0 && a != 255) return true;
  }
  return false;
}

ErrorBlock *quantise_frame(const BitmapFrame *source, int32_t colours, BitmapFrame *reduced,
                           QuantiseResult *result) {
  assert(colours == QUANTISE_AUTOMATIC ||
         (colours >= QUANTISE_COLOURS_MIN && colours <= QUANTISE_COLOURS_MAX));
  const int32_t width = source->width, height = source->height;
  uint32_t *row = nullptr;
  Cell *cells = nullptr;
  OwnColours *own = nullptr;
  Point *points = nullptr;
  WuMoments *moments = nullptr;
  KMeans *km = nullptr;
  int64_t *errors = nullptr;
  int32_t *candidate_start = nullptr;
  uint8_t *candidates = nullptr;
  QuantiseResult done = {0, 0, 0};
  int32_t palette[QUANTISE_COLOURS_MAX][3];
  int32_t palette_count = 0;
  int64_t transparent = 0;

  ErrorBlock *e = memblock_alloc(&row, (int64_t)width * 4);
  if (!e) e = memblock_alloc(&cells, (int64_t)CELLS * (int64_t)sizeof(Cell));
  if (!e) e = memblock_alloc(&own, (int64_t)sizeof(OwnColours));
  if (!e) {
    for (int32_t y = 0; y < height; y++) {
      read_row(source, y, row);
      for (int32_t x = 0; x < width; x++) {
        uint32_t v = row[x];
        if ((v >> 24) < QUANTISE_OPAQUE_ALPHA) {
          transparent++;
          continue;
        }
        uint32_t rgb = v & 0xFFFFFFu;
        Cell &c = cells[cell_of(rgb)];
        c.r += rgb >> 16;
        c.g += rgb >> 8 & 0xFF;
        c.b += rgb & 0xFF;
        c.n++;
        own_add(own, rgb);
      }
    }
  }
  const int32_t room = QUANTISE_COLOURS_MAX - (transparent > 0 ? 1 : 0);
  int32_t wanted = colours == QUANTISE_AUTOMATIC ? room : (colours < room ? colours : room);
  const bool keep_own = !e && own->count <= wanted;
  if (!e && keep_own) {
    // Few enough colours: exactly the picture's own, in colour order.
    uint32_t sorted[QUANTISE_COLOURS_MAX];
    int32_t n = 0;
    for (int32_t s = 0; s < EXACT_SLOTS; s++)
      if (own->key[s]) sorted[n++] = own->key[s] & 0xFFFFFFu;
    for (int32_t i = 1; i < n; i++)
      for (int32_t j = i; j > 0 && sorted[j - 1] > sorted[j]; j--) {
        uint32_t t = sorted[j];
        sorted[j] = sorted[j - 1];
        sorted[j - 1] = t;
      }
    for (int32_t i = 0; i < n; i++) {
      own->index[own_slot(own, sorted[i])] = (uint8_t)i;
      palette[i][0] = (int32_t)(sorted[i] >> 16);
      palette[i][1] = (int32_t)(sorted[i] >> 8 & 0xFF);
      palette[i][2] = (int32_t)(sorted[i] & 0xFF);
    }
    palette_count = n;
    done.own_colours = 1;
  } else if (!e) {
    const bool exact = own->count <= EXACT_MAX;
    int32_t point_count = exact ? own->count : 0;
    for (int32_t c = 0; c < CELLS && !exact; c++)
      if (cells[c].n) point_count++;
    e = memblock_alloc(&points, (int64_t)point_count * (int64_t)sizeof(Point));
    if (!e) e = memblock_alloc(&moments, (int64_t)sizeof(WuMoments));
    if (!e) e = memblock_alloc(&km, (int64_t)sizeof(KMeans));
    if (!e) e = memblock_alloc(&errors, (int64_t)point_count * 8);
    if (!e) {
      int32_t n = 0;
      for (int32_t slot = 0; slot < EXACT_SLOTS && exact; slot++) {
        if (!own->key[slot]) continue;
        uint32_t rgb = own->key[slot] & 0xFFFFFFu;
        Point &p = points[n++];
        p.n = own->n[slot];
        p.sr = (int64_t)(rgb >> 16) * p.n;
        p.sg = (int64_t)(rgb >> 8 & 0xFF) * p.n;
        p.sb = (int64_t)(rgb & 0xFF) * p.n;
        p.r = (int32_t)(rgb >> 16) * MEAN_ONE;
        p.g = (int32_t)(rgb >> 8 & 0xFF) * MEAN_ONE;
        p.b = (int32_t)(rgb & 0xFF) * MEAN_ONE;
        p.cell = cell_of(rgb);
        p.cluster = 0;
      }
      for (int32_t c = 0; c < CELLS && !exact; c++) {
        const Cell &cell = cells[c];
        if (!cell.n) continue;
        Point &p = points[n++];
        p.n = cell.n;
        p.sr = cell.r;
        p.sg = cell.g;
        p.sb = cell.b;
        p.r = (int32_t)((cell.r * MEAN_ONE * 2 + cell.n) / (2 * (int64_t)cell.n));
        p.g = (int32_t)((cell.g * MEAN_ONE * 2 + cell.n) / (2 * (int64_t)cell.n));
        p.b = (int32_t)((cell.b * MEAN_ONE * 2 + cell.n) / (2 * (int64_t)cell.n));
        p.cell = c;
        p.cluster = 0;
      }
      Centre centres[QUANTISE_COLOURS_MAX];
      if (colours == QUANTISE_AUTOMATIC) {
        // The fewest colours whose Wu partition keeps the mean squared
        // error per pixel within AUTOMATIC_ERROR: Wu's cuts are nested, so
        // one run to the most colours gives the error of every count.
        double error[QUANTISE_COLOURS_MAX];
        int32_t made = wu_centres(moments, points, point_count, wanted, centres, error);
        double pixels = 0;
        for (int32_t i = 0; i < point_count; i++) pixels += points[i].n;
        int32_t chosen = made;
        for (int32_t k = QUANTISE_COLOURS_MIN - 1; k < made; k++)
          if (error[k] <= AUTOMATIC_ERROR * pixels) {
            chosen = k + 1;
            break;
          }
        wanted = chosen;
      }
      int32_t count = wu_centres(moments, points, point_count, wanted, centres, nullptr);
      // Each cell starts in the box its Wu cut gave, found as its nearest
      // centre by a plain search.
      for (int32_t i = 0; i < point_count; i++) {
        Point &p = points[i];
        int64_t best = INT64_MAX;
        for (int32_t k = 0; k < count; k++) {
          int64_t d = distance(p.r, p.g, p.b, centres[k].r, centres[k].g, centres[k].b);
          if (d < best) {
            best = d;
            p.cluster = k;
          }
        }
      }
      kmeans(km, points, point_count, centres, count, wanted, errors);
      count = wanted;
      for (int32_t k = 0; k < count; k++) {
        palette[k][0] = to_level(centres[k].r);
        palette[k][1] = to_level(centres[k].g);
        palette[k][2] = to_level(centres[k].b);
      }
      palette_count = count;
    }
    // The candidates of every occupied cell, for the pixel mapping below.
    if (!e) e = memblock_alloc(&candidate_start, (int64_t)CELLS * 4);
    if (!e) {
      // Each list: its length less one, then the entries.
      int64_t used = 0;
      uint8_t list[QUANTISE_COLOURS_MAX];
      for (int32_t c = 0; c < CELLS && !e; c++) {
        if (!cells[c].n) continue;
        int32_t n = cell_candidates(c, palette, palette_count, list);
        e = memblock_reserve(&candidates, used + n + 1, 65536);
        if (e) break;
        candidate_start[c] = (int32_t)used;
        candidates[used++] = (uint8_t)(n - 1);
        memcpy(candidates + used, list, (size_t)n);
        used += n;
      }
    }
  }

  if (!e) {
    reduced->x_resolution = source->x_resolution;
    reduced->y_resolution = source->y_resolution;
    e = frame_setup(width, height, 8, reduced);
  }
  if (!e) {
    // Pixels, then the palette without the entries no pixel took.
    int32_t uses[QUANTISE_COLOURS_MAX + 1] = {};
    const uint8_t transparent_index = (uint8_t)palette_count;
    for (int32_t y = 0; y < height; y++) {
      read_row(source, y, row);
      uint8_t *out = frame_row(reduced, y);
      for (int32_t x = 0; x < width; x++) {
        uint32_t v = row[x];
        if ((v >> 24) < QUANTISE_OPAQUE_ALPHA) {
          out[x] = transparent_index;
          continue;
        }
        uint32_t rgb = v & 0xFFFFFFu;
        if (keep_own) {
          out[x] = own->index[own_slot(own, rgb)];
          continue;
        }
        const uint8_t *list = candidates + candidate_start[cell_of(rgb)];
        int32_t k = list[1];
        if (list[0] > 0) {
          int32_t r = (int32_t)(rgb >> 16), g = (int32_t)(rgb >> 8 & 0xFF),
                  b = (int32_t)(rgb & 0xFF);
          int64_t best = INT64_MAX;
          for (int32_t i = 1; i <= list[0] + 1; i++) {
            int32_t j = list[i];
            int64_t d = distance(r, g, b, palette[j][0], palette[j][1], palette[j][2]);
            if (d < best) {
              best = d;
              k = j;
            }
          }
        }
        out[x] = (uint8_t)k;
      }
      for (int32_t x = 0; x < width; x++) uses[out[x]]++;
    }
    int32_t remap[QUANTISE_COLOURS_MAX + 1];
    int32_t kept = 0;
    const bool alpha = transparent > 0;
    for (int32_t k = 0; k < palette_count; k++) {
      if (!uses[k]) continue;
      remap[k] = kept;
      uint32_t rgb =
          (uint32_t)palette[k][0] << 16 | (uint32_t)palette[k][1] << 8 | (uint32_t)palette[k][2];
      reduced->palette[kept++] = (int32_t)(alpha ? rgb | 0xFF000000u : rgb);
    }
    done.colours = kept;
    if (alpha) {
      remap[palette_count] = kept;
      reduced->palette[kept++] = QUANTISE_TRANSPARENT_ENTRY;
      done.transparent = 1;
    }
    reduced->palette_count = kept;
    reduced->flags = FRAME_FLAG_HEIGHT_SIGN | (alpha ? FRAME_FLAG_ALPHA : 0);
    if (kept != palette_count + (alpha ? 1 : 0)) {
      for (int32_t y = 0; y < height; y++) {
        uint8_t *out = frame_row(reduced, y);
        for (int32_t x = 0; x < width; x++) out[x] = (uint8_t)remap[out[x]];
      }
    }
  }
  memblock_free(&candidates);
  memblock_free(&candidate_start);
  memblock_free(&errors);
  memblock_free(&km);
  memblock_free(&moments);
  memblock_free(&points);
  memblock_free(&own);
  memblock_free(&cells);
  memblock_free(&row);
  if (!e && result) *result = done;
  return e;
}
