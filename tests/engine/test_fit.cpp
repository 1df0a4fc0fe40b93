#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/fit.h"
#include "engine/pathlist.h"
#include "engine/simplex.h"
#include "services/memblock.h"

namespace {

const double kPi = 3.14159265358979323846;

using Points = std::vector<OutlinePoint>;
using Words = std::vector<int32_t>;

OutlinePoint px(int32_t x, int32_t y) { return {x * 256, y * 256}; }

// ---------------------------------------------------------------------------
// A plain, literal fitter: full lists of flattened point pairs, recursion,
// 64-bit arithmetic cut back to 32 bits at every step, the pairing walk with
// its while loop. The fast fitter must give the same words on any outline.
namespace ref {

int32_t w32(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }
int32_t h(int32_t a, int32_t b) { return w32((int64_t)a + b) >> 1; }
int32_t abs32(int32_t a, int32_t b) {
  int32_t d = w32((int64_t)a - b);
  return d < 0 ? w32(-(int64_t)d) : d;
}

int32_t angle_entry(int64_t i, int64_t j) {
  if (i == j) return 45;
  if (i == 0) return 90;
  return (int32_t)(std::atan2((double)j, (double)i) * 180.0 / 3.14159265358979323846);
}

int32_t angle(int32_t dx, int32_t dy) {
  int32_t a = angle_entry(std::llabs(dx) / 256, std::llabs(dy) / 256);
  if (dx >= 0) return dy < 0 ? 360 - a : a;
  return dy > 0 ? 180 - a : 180 + a;
}

int32_t turn(const Points &p, int32_t i, int32_t s) {
  int32_t m = (int32_t)p.size() - 1;
  int32_t a = i - s;
  while (a < 0) a += m;
  int32_t b = (i + s) % m;
  int32_t t = angle(w32((int64_t)p[a].x - p[i].x), w32((int64_t)p[a].y - p[i].y)) -
              angle(w32((int64_t)p[b].x - p[i].x), w32((int64_t)p[b].y - p[i].y)) - 180;
  if (t < -180) t += 360;
  return t;
}

struct Seg {
  OutlinePoint p[4];
};

// Into *out, reusing its storage: the search calls this a great many times.
void flatten(OutlinePoint p0, OutlinePoint c1, OutlinePoint c2, OutlinePoint p3, Points *out_) {
  Points &out = *out_;
  out.clear();
  static std::vector<Seg> stack;
  stack.clear();
  Seg s = {{p0, c1, c2, p3}};
  for (;;) {
    bool small = abs32(s.p[0].x, s.p[3].x) < 256 && abs32(s.p[0].y, s.p[3].y) < 256 &&
                 abs32(s.p[1].x, s.p[2].x) < 256 && abs32(s.p[1].y, s.p[2].y) < 256;
    if (small) {
      out.push_back(s.p[0]);
      out.push_back(s.p[3]);
      if (stack.empty()) return;
      s = stack.back();
      stack.pop_back();
      continue;
    }
    Seg l, r;
    for (int c = 0; c < 2; c++) {
      auto get = [&](int k) { return c ? s.p[k].y : s.p[k].x; };
      int32_t m = h(get(1), get(2));
      int32_t r2 = h(get(2), get(3));
      int32_t r1 = h(m, r2);
      int32_t l1 = h(get(0), get(1));
      int32_t l2 = h(l1, m);
      int32_t r0 = h(l2, r1);
      int32_t lv[4] = {get(0), l1, l2, r0}, rv[4] = {r0, r1, r2, get(3)};
      for (int k = 0; k < 4; k++) {
        (c ? l.p[k].y : l.p[k].x) = lv[k];
        (c ? r.p[k].y : r.p[k].x) = rv[k];
      }
    }
    stack.push_back(r);
    s = l;
  }
}

struct Final {
  int32_t e, w, min_x, max_x, min_y, max_y;
};

// The search's sum when final is false; with final true it stops at the
// first negative total and also finds the worst point and the extremes.
Final error(const OutlinePoint *s, int32_t count, const Points &f, bool final) {
  Final r = {0, 0, f[0].x, f[0].x, f[0].y, f[0].y};
  int32_t fn = (int32_t)f.size();
  int32_t acc = 0, j = 0, largest = 0;
  for (int32_t i = 0; i < count; i++) {
    acc += fn;
    while (acc > count) {
      acc -= count;
      j++;
    }
    int32_t ex = w32((int64_t)s[i].x - f[j].x) / 64;
    int32_t ey = w32((int64_t)s[i].y - f[j].y) / 64;
    int32_t err = w32(w32((int64_t)ex * ex) + (int64_t)w32((int64_t)ey * ey));
    if (err > largest) {
      largest = err;
      r.w = i;
    }
    r.e = w32((int64_t)r.e + err);
    if (final && r.e < 0) break;
  }
  for (const OutlinePoint &q : f) {
    r.min_x = std::min(r.min_x, q.x);
    r.max_x = std::max(r.max_x, q.x);
    r.min_y = std::min(r.min_y, q.y);
    r.max_y = std::max(r.max_y, q.y);
  }
  return r;
}

struct Span {
  const OutlinePoint *s;
  int32_t count;
};

Points flatten(OutlinePoint p0, OutlinePoint c1, OutlinePoint c2, OutlinePoint p3) {
  Points out;
  flatten(p0, c1, c2, p3, &out);
  return out;
}

int32_t cost(const Span &sp, const int32_t u[4]) {
  static Points f;
  flatten(sp.s[0], {u[0], u[1]}, {u[2], u[3]}, sp.s[sp.count - 1], &f);
  return error(sp.s, sp.count, f, false).e;
}

void simplex(const Span &sp, int32_t u[4]) {
  int32_t S[5][5], hi[5], lo[5], p[4], q[4];
  for (int k = 0; k < 4; k++) {
    int32_t d = u[k] / 8;
    if (d < 256) d = 256;
    p[k] = (int32_t)((double)d * (std::sqrt(5.0) + 4 - 1) / 5.656856);
    q[k] = (int32_t)((double)d * (std::sqrt(5.0) - 1) / 5.656856);
  }
  for (int k = 0; k < 4; k++) S[0][k] = u[k];
  S[0][4] = cost(sp, S[0]);
  for (int v = 1; v < 5; v++) {
    for (int k = 0; k < 4; k++) S[v][k] = w32((int64_t)u[k] + (k == v - 1 ? p[k] : q[k]));
    S[v][4] = cost(sp, S[v]);
  }
  auto update = [&]() {
    for (int k = 0; k < 5; k++)
      for (int v = 0; v < 5; v++) {
        if (S[v][k] < S[lo[k]][k]) lo[k] = v;
        if (S[v][k] > S[hi[k]][k]) hi[k] = v;
      }
  };
  for (int k = 0; k < 5; k++) hi[k] = lo[k] = 1;
  update();
  int iter = 0, flag;
  do {
    flag = 1;
    iter++;
    int32_t g[4], t[5];
    for (int k = 0; k < 4; k++) {
      int64_t sum = 0;
      for (int v = 0; v < 5; v++)
        if (v != hi[4]) sum += S[v][k];
      g[k] = w32(sum) / 4;
    }
    for (int k = 0; k < 4; k++) t[k] = w32(2 * (int64_t)g[k] - S[hi[4]][k]);
    t[4] = cost(sp, t);
    if (t[4] <= S[lo[4]][4]) {
      for (int k = 0; k < 5; k++) S[hi[4]][k] = t[k];
      for (int k = 0; k < 4; k++) t[k] = w32(2 * (int64_t)S[hi[4]][k] - g[k]);
      t[4] = cost(sp, t);
      if (t[4] <= S[lo[4]][4])
        for (int k = 0; k < 5; k++) S[hi[4]][k] = t[k];
    } else if (t[4] <= S[hi[4]][4]) {
      for (int k = 0; k < 5; k++) S[hi[4]][k] = t[k];
    } else {
      for (int k = 0; k < 4; k++) t[k] = h(S[hi[4]][k], g[k]);
      t[4] = cost(sp, t);
      if (t[4] <= S[hi[4]][4]) {
        for (int k = 0; k < 5; k++) S[hi[4]][k] = t[k];
      } else {
        for (int v = 0; v < 5; v++) {
          for (int k = 0; k < 4; k++) S[v][k] = h(S[v][k], S[lo[4]][k]);
          S[v][4] = cost(sp, S[v]);
        }
      }
    }
    update();
    for (int k = 0; k < 4; k++)
      if (flag == 1 && w32((int64_t)S[hi[k]][k] - S[lo[k]][k]) > S[hi[k]][k] / 512) flag = 0;
  } while (flag == 0 && iter != 50);
  for (int k = 0; k < 4; k++) {
    int64_t sum = 0;
    for (int v = 0; v < 5; v++) sum += S[v][k];
    u[k] = w32(sum) / 5;
  }
}

struct Out {
  Words words;
  bool box_set = false;
  int32_t min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  void box(int32_t x, int32_t y) {
    if (!box_set) {
      min_x = max_x = x;
      min_y = max_y = y;
      box_set = true;
    }
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
};

void bezier(const Points &p, int32_t tol, int32_t start, int32_t count, Out *o) {
  Span sp = {&p[start], count};
  int32_t u[4] = {sp.s[count / 3].x, sp.s[count / 3].y, sp.s[2 * count / 3].x,
                  sp.s[2 * count / 3].y};
  simplex(sp, u);
  simplex(sp, u);
  OutlinePoint p3 = sp.s[count - 1];
  Final f = error(sp.s, count, flatten(sp.s[0], {u[0], u[1]}, {u[2], u[3]}, p3), true);
  if ((f.e >= 0 && f.e < w32((int64_t)count * tol)) || count <= 4) {
    o->box(f.max_x, f.max_y);
    o->box(f.min_x, f.min_y);
    o->words.insert(o->words.end(), {PL_CURVE, u[0], u[1], u[2], u[3], p3.x, p3.y});
    return;
  }
  int32_t k = f.w;
  if (k < 4 || count - k < 4 || f.e < 0) k = count / 2;
  bezier(p, tol, start, k, o);
  bezier(p, tol, start + k, count - k, o);
}

void span(const Points &p, const Words &a1, int32_t tol, int32_t start, int32_t count, Out *o) {
  bool straight = true;
  for (int32_t i = start + 1; i <= start + count - 2; i++) straight = straight && a1[i] == 0;
  if (!straight) return bezier(p, tol, start, count, o);
  o->words.insert(o->words.end(), {PL_LINE, p[start + count - 1].x, p[start + count - 1].y});
}

Out fit(const Points &p, double e) {
  Out o;
  int32_t n = (int32_t)p.size();
  int32_t tol = (int32_t)(e * e * 32);
  Words a1(n, 0), a2(n, 0);
  for (int32_t i = 0; i < n - 1; i++) a1[i] = turn(p, i, 1);
  for (int32_t i = 0; i < n - 1; i++) a2[i] = turn(p, i, 2);
  o.words = {PL_MOVE, p[0].x, p[0].y};
  int32_t s = 0;
  for (int32_t i = 0; i < n; i++) {
    if (a2[i] >= 90 || a2[i] <= -90) {
      if (n - i < 4) i = n - 1;
      if (i - s >= 4) {
        span(p, a1, tol, s, i - s + 1, &o);
        s = i;
      }
    }
  }
  if (n - s >= 4) {
    span(p, a1, tol, s, n - s, &o);
  } else {
    for (int32_t i = s; i < n; i++) o.words.insert(o.words.end(), {PL_LINE, p[i].x, p[i].y});
  }
  return o;
}

}  // namespace ref

// ---------------------------------------------------------------------------
// Outlines built as the boundary follower would hand them over.

// Closes a list of pixel positions into an outline in 1/256 pixel.
Points outline(const std::vector<std::pair<int, int>> &pixels) {
  Points p;
  for (auto &q : pixels) p.push_back(px(q.first, q.second));
  p.push_back(p[0]);
  return p;
}

// Clockwise around the border pixels of a w x h block whose top-left pixel
// is (0, h - 1), starting there, as the follower walks it.
Points rectangle(int w, int h) {
  std::vector<std::pair<int, int>> q;
  for (int x = 0; x < w - 1; x++) q.push_back({x, h - 1});
  for (int y = h - 1; y > 0; y--) q.push_back({w - 1, y});
  for (int x = w - 1; x > 0; x--) q.push_back({x, 0});
  for (int y = 0; y < h - 1; y++) q.push_back({0, y});
  return outline(q);
}

// (0, 8) down a slope of one pixel in two (right, down-right, ...) to
// (16, 0), left along the bottom to (0, 0), up to the start: 41 points.
Points one_in_two_slope() {
  std::vector<std::pair<int, int>> q;
  for (int k = 0; k < 8; k++) {
    q.push_back({2 * k, 8 - k});
    q.push_back({2 * k + 1, 8 - k});
  }
  for (int x = 16; x > 0; x--) q.push_back({x, 0});
  for (int y = 0; y < 8; y++) q.push_back({0, y});
  return outline(q);
}

// A digital circle, clockwise, one 8-neighbour step at a time.
Points circle(int cx, int cy, double r, double phase = 0) {
  std::vector<std::pair<int, int>> q;
  for (int i = 0; i < 200000; i++) {
    double t = phase - 2 * kPi * i / 200000.0;
    std::pair<int, int> c = {(int)std::lround(cx + r * std::cos(t)),
                             (int)std::lround(cy + r * std::sin(t))};
    if (q.empty() || c != q.back()) q.push_back(c);
  }
  while (q.size() > 1 && q.back() == q.front()) q.pop_back();
  return outline(q);
}

// A closed 8-neighbour walk: a wandering stretch that keeps its heading for
// a while, then straight back home.
Points random_walk(std::mt19937 *rng, int steps, int32_t base_x, int32_t base_y) {
  static const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
  std::vector<std::pair<int, int>> q = {{0, 0}};
  int dir = (int)((*rng)() % 8);
  for (int i = 0; i < steps; i++) {
    int r = (int)((*rng)() % 10);
    if (r == 0) dir = (dir + 1) % 8;
    if (r == 1) dir = (dir + 7) % 8;
    if (r == 2) dir = (dir + 2) % 8;
    q.push_back({q.back().first + dx[dir], q.back().second + dy[dir]});
  }
  while (q.back() != q.front()) {
    auto b = q.back();
    q.push_back(
        {b.first - (b.first > 0) + (b.first < 0), b.second - (b.second > 0) + (b.second < 0)});
  }
  q.pop_back();
  Points p = outline(q);
  for (OutlinePoint &o : p) {
    o.x += base_x;
    o.y += base_y;
  }
  return p;
}

class FitTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pl_start(&list_), nullptr); }
  void TearDown() override {
    memory_refuse_from(0);
    pl_discard(&list_);
  }
  Words fit(const Points &p, double e) {
    pl_start(&list_);
    ErrorBlock *err = fit_outline(p.data(), 0, (int32_t)p.size(), e, list_);
    EXPECT_EQ(err, nullptr);
    return Words(list_->words, list_->words + list_->word_count);
  }
  // The fitted words and box must be the plain fitter's.
  void expect_as_reference(const Points &p, double e, const char *what) {
    Words got = fit(p, e);
    ref::Out want = ref::fit(p, e);
    ASSERT_EQ(got, want.words) << what << " e=" << e << " n=" << p.size();
    ASSERT_EQ(list_->box_empty, want.box_set ? 0 : 1) << what;
    if (want.box_set) {
      EXPECT_EQ(list_->min_x, want.min_x) << what;
      EXPECT_EQ(list_->max_x, want.max_x) << what;
      EXPECT_EQ(list_->min_y, want.min_y) << what;
      EXPECT_EQ(list_->max_y, want.max_y) << what;
    }
  }
  PathList *list_ = nullptr;
};

// Splits a word list into entries.
std::vector<Words> entries(const Words &w) {
  std::vector<Words> out;
  for (size_t i = 0; i < w.size();) {
    int32_t len = pl_entry_words(w[i]);
    out.push_back(Words(w.begin() + i, w.begin() + i + len));
    i += len;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Directions and turns.

TEST(FitAngles, TableEntriesAreTruncatedWholeDegrees) {
  struct Row {
    int32_t i, j, degrees;
  } rows[] = {{1, 2, 63}, {2, 1, 26}, {0, 0, 45}, {3, 3, 45}, {0, 5, 90},
              {4, 0, 0},  {8, 1, 7},  {1, 8, 82}, {3, 1, 18}, {7, 8, 48}};
  for (const Row &r : rows)
    EXPECT_EQ(fit_angle_entry(r.i, r.j), r.degrees) << "[" << r.i << "][" << r.j << "]";
}

TEST(FitAngles, DirectionsRunCounterClockwiseFromPlusX) {
  struct Row {
    int32_t dx, dy, degrees;
  } rows[] = {
      {256, 0, 0},      {0, 256, 90},      {-256, 0, 180},   {0, -256, 270},   {256, -256, 315},
      {-256, 256, 135}, {-256, -256, 225}, {512, 256, 26},   {256, -512, 297}, {-512, 256, 154},
      {0, 0, 45},       {512, -1, 360},    {100, -100, 315}, {-100, 0, 225},   {255, 255, 45},
  };
  for (const Row &r : rows) EXPECT_EQ(angle_of(r.dx, r.dy), r.degrees) << r.dx << "," << r.dy;
}

TEST(FitAngles, TurnsArePositiveAtConvexCornersOfAClockwiseOutline) {
  Points p = rectangle(6, 5);  // corners at 0, 5, 9 and 14 of 19 points
  ASSERT_EQ(p.size(), 19u);
  int32_t n = (int32_t)p.size();
  EXPECT_EQ(turn_angle(p.data(), n, 5, 2), 90);
  EXPECT_EQ(turn_angle(p.data(), n, 0, 2), 90);  // wraps to P[16] behind the start
  EXPECT_EQ(turn_angle(p.data(), n, 4, 2), 45);  // one short of the corner: P[6] is 45 off
  EXPECT_EQ(turn_angle(p.data(), n, 4, 1), 0);
  EXPECT_EQ(turn_angle(p.data(), n, 5, 1), 90);
  EXPECT_EQ(turn_angle(p.data(), n, 2, 2), 0);
  EXPECT_EQ(turn_angle(p.data(), n, 3, 2), 0);
  // The same walk backwards turns the other way.
  Points r(p.rbegin(), p.rend());
  EXPECT_EQ(turn_angle(r.data(), n, 13, 2), -90);
  // A one-in-two slope alternates +45 and -45 between neighbours and is
  // straight two points apart.
  Points s = one_in_two_slope();
  int32_t m = (int32_t)s.size();
  EXPECT_EQ(turn_angle(s.data(), m, 1, 1), 45);
  EXPECT_EQ(turn_angle(s.data(), m, 2, 1), -45);
  EXPECT_EQ(turn_angle(s.data(), m, 3, 1), 45);
  for (int i = 2; i <= 14; i++) EXPECT_EQ(turn_angle(s.data(), m, i, 2), 0) << i;
  EXPECT_EQ(turn_angle(s.data(), m, 16, 2), 154);
}

TEST(FitTolerance, IsTheTruncatedSquareTimes32) {
  EXPECT_EQ(fit_tolerance(0.6), 11);
  EXPECT_EQ(fit_tolerance(0.001), 0);
  EXPECT_EQ(fit_tolerance(0.176), 0);
  EXPECT_EQ(fit_tolerance(0.177), 1);
  EXPECT_EQ(fit_tolerance(1.0), 32);
  EXPECT_EQ(fit_tolerance(10.0), 3200);
}

// ---------------------------------------------------------------------------
// Flattening and the error of a candidate.

class FlatTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(flat_points_alloc(&flat_), nullptr); }
  void TearDown() override {
    memory_refuse_from(0);
    flat_points_free(&flat_);
  }
  Points all() {
    Points p;
    for (int32_t j = 0; j < flat_.count; j++) p.push_back(flat_point(&flat_, j));
    return p;
  }
  FlatPoints flat_;
};

bool same(const Points &a, const Points &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
  return true;
}

// Worked by hand: x halves 0..768 evenly; y sums -3 and 0 at the second
// level, where floor gives -2 where truncation would give -1.
TEST_F(FlatTest, HalvesUntilSmallRoundingTowardMinusInfinity) {
  ASSERT_EQ(bezier_flatten({0, 0}, {256, -3}, {512, -3}, {768, 0}, &flat_), nullptr);
  Points want = {{0, 0},    {192, -3}, {192, -3}, {384, -3},
                 {384, -3}, {576, -3}, {576, -3}, {768, 0}};
  EXPECT_TRUE(same(all(), want));
  EXPECT_EQ(flat_.count, 8);
  // One small segment: just its ends.
  ASSERT_EQ(bezier_flatten({10, 10}, {-100, 200}, {100, 50}, {265, -245}, &flat_), nullptr);
  EXPECT_TRUE(same(all(), Points{{10, 10}, {265, -245}}));
  // Control points 2^32 - 101 apart differ by -101 in 32 bits: small.
  ASSERT_EQ(bezier_flatten({0, 0}, {INT32_MAX, 0}, {INT32_MIN + 100, 0}, {0, 0}, &flat_), nullptr);
  EXPECT_EQ(flat_.count, 2);
}

// Pairing j(i) = ceil((i + 1) * f / count) - 1 for f = 8, count = 5: points
// 1, 3, 4, 6 and 7 of the curve above. Each span point is set off its pair
// so that the truncated quarter-pixel errors are 1, 1, 4, 4 and 1.
TEST_F(FlatTest, PairsEachSpanPointWithItsShareOfTheCurve) {
  ASSERT_EQ(bezier_flatten({0, 0}, {256, -3}, {512, -3}, {768, 0}, &flat_), nullptr);
  Points span = {
      {192 - 127, -3}, {384 + 63, -3 - 64}, {384 + 128, -3}, {576, -3 + 191}, {768 - 100, 0}};
  EXPECT_EQ(bezier_error(span.data(), 5, &flat_), 11);
  BezierFinal f;
  bezier_error_final(span.data(), 5, &flat_, &f);
  EXPECT_EQ(f.error, 11);
  EXPECT_EQ(f.worst, 2);  // the first of the two 4s
  EXPECT_EQ(f.min_x, 0);
  EXPECT_EQ(f.max_x, 768);
  EXPECT_EQ(f.min_y, -3);
  EXPECT_EQ(f.max_y, 0);
  // count 3: points 2, 5 and 7.
  Points three = {{192, -3}, {576, -3}, {768, 64}};
  EXPECT_EQ(bezier_error(three.data(), 3, &flat_), 1);
  // A perfect fit has no positive error: the worst point is 0.
  Points exact = {{192, -3}, {576, -3}, {768, 0}};
  bezier_error_final(exact.data(), 3, &flat_, &f);
  EXPECT_EQ(f.error, 0);
  EXPECT_EQ(f.worst, 0);
}

TEST_F(FlatTest, SumsWrapInThirtyTwoBitsAndTheFinalSumStopsWhenNegative) {
  ASSERT_EQ(bezier_flatten({0, 0}, {0, 0}, {0, 0}, {0, 0}, &flat_), nullptr);
  // 40000^2 twice is 3.2e9: the running total turns negative at point 1.
  Points span = {{40000 * 64, 0}, {0, 40000 * 64}, {64, 0}};
  const int32_t wrapped = (int32_t)(uint32_t)(2ull * 1600000000ull);
  EXPECT_EQ(bezier_error(span.data(), 3, &flat_), wrapped + 1);
  BezierFinal f;
  bezier_error_final(span.data(), 3, &flat_, &f);
  EXPECT_EQ(f.error, wrapped);
  EXPECT_EQ(f.worst, 0);
  // 46341^2 itself overflows into a negative point error.
  Points big = {{46341 * 64, 0}, {0, 0}, {0, 0}};
  bezier_error_final(big.data(), 3, &flat_, &f);
  EXPECT_EQ(f.error, (int32_t)(uint32_t)(46341ull * 46341ull));
  EXPECT_LT(f.error, 0);
}

TEST_F(FlatTest, GrowsItsBlockAndReportsARefusedGrowth) {
  // A straight curve 4000 pixels long gives about 8000 flattened points.
  ASSERT_EQ(bezier_flatten({0, 0}, {256000, 0}, {768000, 0}, {1024000, 0}, &flat_), nullptr);
  Points got = all();
  EXPECT_TRUE(same(got, ref::flatten({0, 0}, {256000, 0}, {768000, 0}, {1024000, 0})));
  EXPECT_GT(flat_.count, 4096);
  EXPECT_EQ(flat_.threshold, 1022 + 1024 * ((flat_.count - 2 - 1022) / 1024 + 1));
  flat_points_free(&flat_);
  ASSERT_EQ(flat_points_alloc(&flat_), nullptr);
  memory_refuse_from(1);
  ErrorBlock *e = bezier_flatten({0, 0}, {256000, 0}, {768000, 0}, {1024000, 0}, &flat_);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, ERR_MEMORY);
}

TEST_F(FlatTest, MatchesThePlainFlatteningAndErrorOnRandomCurves) {
  std::mt19937 rng(7);
  auto coord = [&](int32_t range) { return (int32_t)(rng() % (2u * range + 1)) - range; };
  for (int t = 0; t < 400; t++) {
    int32_t range = t % 3 == 0 ? 4000 : t % 3 == 1 ? 40000 : 200000;
    OutlinePoint p0 = {coord(range), coord(range)}, p3 = {coord(range), coord(range)};
    OutlinePoint c1 = {coord(range * 2), coord(range * 2)},
                 c2 = {coord(range * 2), coord(range * 2)};
    Points want = ref::flatten(p0, c1, c2, p3);
    ASSERT_EQ(bezier_flatten_portable(p0, c1, c2, p3, &flat_), nullptr);
    ASSERT_TRUE(same(all(), want)) << t;
    ASSERT_EQ(bezier_flatten(p0, c1, c2, p3, &flat_), nullptr);
    ASSERT_TRUE(same(all(), want)) << t;
    Points span;
    int32_t count = 1 + (int32_t)(rng() % 60);
    for (int32_t i = 0; i < count; i++) span.push_back({coord(range), coord(range)});
    ref::Final rf = ref::error(span.data(), count, want, true);
    EXPECT_EQ(bezier_error(span.data(), count, &flat_),
              ref::error(span.data(), count, want, false).e);
    BezierFinal f;
    bezier_error_final(span.data(), count, &flat_, &f);
    ASSERT_EQ(f.error, rf.e) << t;
    if (f.error >= 0) {
      EXPECT_EQ(f.worst, rf.w);
    }
    EXPECT_EQ(f.min_x, rf.min_x);
    EXPECT_EQ(f.max_x, rf.max_x);
    EXPECT_EQ(f.min_y, rf.min_y);
    EXPECT_EQ(f.max_y, rf.max_y);
  }
}

// ---------------------------------------------------------------------------
// The simplex search, with costs made up for the test.

struct Recorder {
  std::vector<std::vector<int32_t>> calls;
  int32_t (*fn)(const int32_t *u, size_t call);
};

ErrorBlock *recorded_cost(void *context, const int32_t u[4], int32_t *cost) {
  Recorder *r = static_cast<Recorder *>(context);
  r->calls.push_back({u[0], u[1], u[2], u[3]});
  *cost = r->fn(u, r->calls.size());
  return nullptr;
}

TEST(Simplex, StartStepsScaleWithAnEighthOfTheCoordinate) {
  struct Row {
    int32_t coordinate, p, q;
  } rows[] = {
      {0, 236, 55},       {2047, 236, 55},  {2055, 236, 55},
      {-100000, 236, 55}, {5000, 578, 136}, {102400, 11847, 2796},  // 400 pixels: scale 50 pixels
  };
  for (const Row &r : rows) {
    int32_t p, q;
    simplex_steps(r.coordinate, &p, &q);
    EXPECT_EQ(p, r.p) << r.coordinate;
    EXPECT_EQ(q, r.q) << r.coordinate;
  }
}

// cost = C1.x: worked by hand from u = 0 through the first iteration.
TEST(Simplex, StartsRegularAndReflectsThenExpandsTheWorstVertex) {
  Recorder r;
  r.fn = [](const int32_t *u, size_t) { return u[0]; };
  int32_t u[4] = {0, 0, 0, 0}, converged = -1;
  ASSERT_EQ(simplex_optimise(recorded_cost, &r, u, &converged), nullptr);
  std::vector<std::vector<int32_t>> start = {
      {0, 0, 0, 0}, {236, 55, 55, 55}, {55, 236, 55, 55}, {55, 55, 236, 55}, {55, 55, 55, 236}};
  ASSERT_GE(r.calls.size(), 7u);
  for (int v = 0; v < 5; v++) EXPECT_EQ(r.calls[v], start[v]) << v;
  // Worst is vertex 1; the centroid of the rest (41, 86, 86, 86); the
  // reflection beats the best (0), so the expansion 2T - g is tried.
  EXPECT_EQ(r.calls[5], (std::vector<int32_t>{-154, 117, 117, 117}));
  EXPECT_EQ(r.calls[6], (std::vector<int32_t>{-349, 148, 148, 148}));
  EXPECT_EQ(converged, 0);  // it runs downhill to the cap
}

// The start point costs 0 and everything else 10: the worst vertex, 1 (ties
// keep the index held), is reflected through the same centroid back and
// forth, each time no better than the best and no worse than itself, so the
// simplex never tightens: exactly 50 iterations of one cost each.
TEST(Simplex, StopsAfterFiftyIterationsWithoutConverging) {
  Recorder r;
  r.fn = [](const int32_t *u, size_t) {
    return u[0] == 1000 && u[1] == 2000 && u[2] == 2040 && u[3] == 2047 ? 0 : 10;
  };
  int32_t u[4] = {1000, 2000, 2040, 2047}, converged = -1;
  ASSERT_EQ(simplex_optimise(recorded_cost, &r, u, &converged), nullptr);
  EXPECT_EQ(converged, 0);
  ASSERT_EQ(r.calls.size(), 5u + 50u);
  // 2047 / 8 is still below the minimum scale.
  EXPECT_EQ(r.calls[1], (std::vector<int32_t>{1236, 2055, 2095, 2102}));
  // Centroid of vertices 0, 2, 3, 4: (1041, 2086, 2126, 2133).
  const std::vector<int32_t> reflected = {846, 2117, 2157, 2164};
  for (size_t c = 5; c < r.calls.size(); c++)
    EXPECT_EQ(r.calls[c], c % 2 ? reflected : r.calls[1]) << c;
  // The average of the last simplex: vertex 1 is back at its start.
  EXPECT_EQ(u[0], (1000 + 1236 + 1055 * 3) / 5);
}

// All five start costs equal, so worst and best are the same vertex. The
// reflection (cost 5) replaces it; the expansion (cost 7) is then compared
// with the cost now stored at the best index, 5, and refused. The next
// iteration therefore reflects vertex 0 through a centroid that includes
// the reflected point (-154, 117, 117, 117): g = (2, 115, 115, 115).
TEST(Simplex, ExpansionIsTestedAgainstTheCostStoredAtTheBestIndex) {
  Recorder r;
  r.fn = [](const int32_t *u, size_t call) {
    if (call <= 5) return 10;
    if (u[0] == -154 && u[1] == 117) return 5;
    if (u[0] == -349 && u[1] == 148) return 7;
    return 100;
  };
  int32_t u[4] = {0, 0, 0, 0}, converged;
  ASSERT_EQ(simplex_optimise(recorded_cost, &r, u, &converged), nullptr);
  ASSERT_GE(r.calls.size(), 8u);
  EXPECT_EQ(r.calls[5], (std::vector<int32_t>{-154, 117, 117, 117}));
  EXPECT_EQ(r.calls[6], (std::vector<int32_t>{-349, 148, 148, 148}));
  EXPECT_EQ(r.calls[7], (std::vector<int32_t>{4, 230, 230, 230}));
}

// The start point costs 0, the other start vertices 50, everything else
// 100: reflection and contraction both fail, so the simplex shrinks halfway
// towards the best vertex, 0. Vertex 0 does not move and is not costed
// again; vertex 1 becomes u + (p / 2, q / 2, q / 2, q / 2).
TEST(Simplex, ShrinksTowardsTheBestVertex) {
  Recorder r;
  r.fn = [](const int32_t *u, size_t call) {
    const int32_t c = 1 << 20;
    if (u[0] == c && u[1] == c && u[2] == c && u[3] == c) return 0;
    return call <= 5 ? 50 : 100;
  };
  const int32_t c = 1 << 20;
  int32_t u[4] = {c, c, c, c}, converged = -1;
  ASSERT_EQ(simplex_optimise(recorded_cost, &r, u, &converged), nullptr);
  int32_t p, q;
  simplex_steps(c, &p, &q);  // scale 2^17
  ASSERT_GE(r.calls.size(), 11u);
  EXPECT_EQ(r.calls[7], (std::vector<int32_t>{c + p / 2, c + q / 2, c + q / 2, c + q / 2}));
  EXPECT_EQ(r.calls[10], (std::vector<int32_t>{c + q / 2, c + q / 2, c + q / 2, c + p / 2}));
}

// A bowl around (c, c, c, c): the simplex closes in until every coordinate's
// spread is within 1/512 of its value.
TEST(Simplex, ConvergesOnABowl) {
  Recorder r;
  r.fn = [](const int32_t *u, size_t) {
    const int32_t c = (1 << 20) + 5000;
    int32_t s = 0;
    for (int k = 0; k < 4; k++) s += std::abs(u[k] - c) / 16;
    return s;
  };
  int32_t u[4] = {1 << 20, 1 << 20, 1 << 20, 1 << 20}, converged = -1;
  ASSERT_EQ(simplex_optimise(recorded_cost, &r, u, &converged), nullptr);
  EXPECT_EQ(converged, 1);
  EXPECT_LT(r.calls.size(), 5u + 50u * 7u);
  for (int k = 0; k < 4; k++) EXPECT_LE(std::abs(u[k] - ((1 << 20) + 5000)), 8192) << k;
}

// ---------------------------------------------------------------------------
// Whole outlines.

TEST_F(FitTest, RectangleIsFourLines) {
  Words w = fit(rectangle(6, 5), 0.6);
  Words want = {PL_MOVE, 0,       1024, PL_LINE, 1280,    1024, PL_LINE, 1280,
                0,       PL_LINE, 0,    0,       PL_LINE, 0,    1024};
  EXPECT_EQ(w, want);
  EXPECT_EQ(list_->box_empty, 1);  // lines leave the box alone
}

// Diagonal side: one line. The corner at (0, 7), two points before the end,
// moves to the last point, so the left side ends there and a zero-length
// line follows.
TEST_F(FitTest, DiagonalStepsAreOneLineAndALateCornerMovesToTheEnd) {
  std::vector<std::pair<int, int>> q;
  for (int k = 0; k < 8; k++) q.push_back({k, 8 - k});
  for (int x = 8; x > 0; x--) q.push_back({x, 0});
  for (int y = 0; y < 8; y++) q.push_back({0, y});
  Points p = outline(q);
  ASSERT_EQ(p.size(), 25u);
  Words want = {PL_MOVE, 0,       2048, PL_LINE, 2048,    0, PL_LINE, 0,
                0,       PL_LINE, 0,    2048,    PL_LINE, 0, 2048};
  EXPECT_EQ(fit(p, 0.6), want);
}

// The 6 x 5 rectangle walked from a later start, so that its top-left
// corner (0, 4) comes at i = n - 2, n - 3 or n - 4. In the first two it moves
// to the last point: the closing span bends round it as a curve and a
// zero-length line to the last point follows. At n - 4 it stays and the
// last 4 points are a span of their own, a line.
TEST_F(FitTest, CornersWithinTheLastThreePointsMoveToTheLast) {
  Points r = rectangle(6, 5);
  for (int shift = 1; shift <= 3; shift++) {
    Points p(r.begin() + shift, r.end() - 1);
    p.insert(p.end(), r.begin(), r.begin() + shift + 1);
    const OutlinePoint start = p[0];
    std::vector<Words> e = entries(fit(p, 0.6));
    ASSERT_GE(e.size(), 4u) << shift;
    EXPECT_EQ(e[0], (Words{PL_MOVE, start.x, start.y}));
    const Words &last = e[e.size() - 1], &before = e[e.size() - 2];
    if (shift < 3) {
      EXPECT_EQ(last, (Words{PL_LINE, start.x, start.y})) << shift;
      ASSERT_EQ(before[0], PL_CURVE) << shift;
      EXPECT_EQ(before[5], start.x);
      EXPECT_EQ(before[6], start.y);
    } else {
      EXPECT_EQ(before, (Words{PL_LINE, 0, 1024}));
      EXPECT_EQ(last, (Words{PL_LINE, start.x, start.y}));
    }
    expect_as_reference(p, 0.6, "rotated rectangle");
  }
}

TEST_F(FitTest, OneInTwoSlopeIsFittedWithCurves) {
  Points p = one_in_two_slope();
  ASSERT_EQ(p.size(), 41u);
  Words w = fit(p, 0.6);
  std::vector<Words> e = entries(w);
  ASSERT_GE(e.size(), 4u);
  EXPECT_EQ(e[0], (Words{PL_MOVE, 0, 2048}));
  // Curves down the slope to (16, 0), then the bottom and the left side.
  size_t i = 1;
  for (; i < e.size() && e[i][0] == PL_CURVE; i++) {
  }
  ASSERT_GE(i, 2u);
  EXPECT_EQ(e[i - 1][5], 16 * 256);
  EXPECT_EQ(e[i - 1][6], 0);
  ASSERT_EQ(e.size(), i + 2);
  EXPECT_EQ(e[i], (Words{PL_LINE, 0, 0}));
  EXPECT_EQ(e[i + 1], (Words{PL_LINE, 0, 2048}));
  EXPECT_EQ(list_->box_empty, 0);
  expect_as_reference(p, 0.6, "slope");
}

// With tol 0 nothing longer than 4 points is accepted: every curve ends 1
// to 4 points after the previous one.
TEST_F(FitTest, MinimumErrorSplitsDownToSpansOfFourPoints) {
  Points p = circle(40, 40, 30.0);
  Words w = fit(p, 0.001);
  std::vector<Words> e = entries(w);
  ASSERT_EQ(e[0][0], PL_MOVE);
  size_t at = 0;
  for (size_t k = 1; k < e.size(); k++) {
    ASSERT_EQ(e[k][0], PL_CURVE) << k;
    size_t next = at + 1;
    while (next < p.size() && !(p[next].x == e[k][5] && p[next].y == e[k][6])) next++;
    ASSERT_LT(next, p.size()) << "curve " << k << " does not end on the outline";
    EXPECT_LE(next - at, 4u) << k;
    at = next;
  }
  EXPECT_EQ(at, p.size() - 1);
  expect_as_reference(p, 0.001, "circle at minimum error");
}

TEST_F(FitTest, BoxGrowsByTheFlattenedPointsOfAcceptedCurves) {
  // A small circle touching x = 0 and y = 0 in a 15 x 15 bitmap: its curves
  // run slightly outside the digital points, and the box follows them.
  Points p = circle(7, 7, 7.0, 0.4);
  pl_start(&list_);
  pl_box_add(0, 0, list_);
  pl_box_add(15 * 256, 15 * 256, list_);
  ASSERT_EQ(fit_outline(p.data(), 0, (int32_t)p.size(), 0.6, list_), nullptr);
  ref::Out want = ref::fit(p, 0.6);
  want.box(0, 0);
  want.box(15 * 256, 15 * 256);
  EXPECT_EQ(list_->min_x, want.min_x);
  EXPECT_EQ(list_->min_y, want.min_y);
  EXPECT_EQ(list_->max_x, 15 * 256);
  EXPECT_EQ(list_->max_y, 15 * 256);
  EXPECT_LT(list_->min_x, 0);
  EXPECT_LT(list_->min_y, 0);
}

TEST_F(FitTest, FirstIndexSelectsTheOutline) {
  Points r = rectangle(6, 5);
  Points p = {{99, 99}, {98, 98}};
  p.insert(p.end(), r.begin(), r.end());
  pl_start(&list_);
  ASSERT_EQ(fit_outline(p.data(), 2, (int32_t)r.size(), 0.6, list_), nullptr);
  EXPECT_EQ(Words(list_->words, list_->words + list_->word_count), fit(r, 0.6));
}

TEST_F(FitTest, MatchesThePlainFitterOnManyOutlines) {
  std::mt19937 rng(12345);
  const double settings[] = {0.6, 0.001, 0.2, 1.5, 10.0};
  for (int t = 0; t < 10; t++) {
    int32_t bx = (int32_t)(rng() % 4000) * 256, by = (int32_t)(rng() % 4000) * 256;
    Points p = random_walk(&rng, 20 + (int)(rng() % 40), bx, by);
    if (p.size() <= 4) continue;
    expect_as_reference(p, settings[t % 5], "walk");
    if (HasFatalFailure()) return;
  }
  for (int t = 0; t < 2; t++) {
    Points p = circle(3000 + t * 50, 2000, 6.0 + t * 9.5, t * 0.7);
    expect_as_reference(p, settings[t % 5], "circle");
    if (HasFatalFailure()) return;
  }
}

TEST_F(FitTest, EveryRefusedAllocationEndsTheFitWithTheMemoryError) {
  // The first curve round a large circle flattens to more than 1022 points;
  // the list is filled so that the PL_MOVE must grow it.
  Points p = circle(300, 300, 250.0);
  Words whole = fit(p, 0.6);
  auto prefill = [&]() {
    pl_start(&list_);
    while (list_->word_count < list_->capacity - 3) pl_path_start(list_);
  };
  for (int64_t n = 1;; n++) {
    ASSERT_LT(n, 100);
    prefill();
    const int32_t filled = list_->word_count;
    int64_t live = memory_live_blocks();
    memory_refuse_from(n);
    ErrorBlock *e = fit_outline(p.data(), 0, (int32_t)p.size(), 0.6, list_);
    int64_t requests = memory_requests();
    memory_refuse_from(0);
    EXPECT_EQ(memory_live_blocks(), live) << n;
    if (!e) {
      EXPECT_EQ(Words(list_->words + filled, list_->words + list_->word_count), whole);
      // FlatPoints, A1, A2, the list's growth and the FlatPoints' growth.
      EXPECT_GE(requests, 5);
      EXPECT_EQ(n, requests + 1);
      break;
    }
    EXPECT_EQ(e->number, ERR_MEMORY) << n;
  }
}

}  // namespace
