/*
 * Turns polylines into the parts of swept meshes: a direction frame per point, running lengths,
 * texture repeats, normals and triangle index lists. Frames are built from the unit plan
 * directions of the neighbouring segments, so height never bends them, while simplification, strip
 * zipping and point normals work in 3-d. Float coordinates are widened to double before they are
 * subtracted. No state is kept between calls, and the functions that fill a vector clear or
 * reassign it first, so nothing from an earlier call survives.
 */
#include "map_lane/render/lane_mesh_helpers.h"

#include <math.h>

#include <algorithm>

#include "map_lane/render/lane_profile.h"

namespace lane {
namespace LaneTool {

namespace {

using veld::lnds::LaneVec3d;

constexpr LaneVec3d kUp{0, 0, 1};
constexpr uint32_t kLevelBits = 0x1F;
constexpr uint32_t kXBits = 0xFFFFFF;
constexpr uint32_t kYBits = 0xFFFFFF;
constexpr uint32_t kTypeBits = 0x3F;
constexpr int kLevelShift = 48;
constexpr int kStyleLevelShift = 53;
constexpr int kYShift = 24;
constexpr int kTypeShift = 58;

struct Dir2 {
  double x, y;
  bool zero;
};

// The plan direction from a to b, scaled and normalised.
Dir2 direction(const LaneVec3f& a, const LaneVec3f& b) {
  const double dx = (static_cast<double>(b.x) - a.x) * kLaneDirectionScale;
  const double dy = (static_cast<double>(b.y) - a.y) * kLaneDirectionScale;
  const double length = sqrt(dx * dx + dy * dy);
  // The length is already scaled by 10000, so the limit of 1e-4 means a plan distance of 1e-8.
  // Points that differ only in height also end here, and callers must handle the zero direction.
  if (length <= kLaneZeroDirection) return {0, 0, true};
  return {dx / length, dy / length, false};
}

LaneVec3d anchorOf(const LaneVec3f& p) { return {p.x, p.y, p.z}; }

bool samePoint(const LaneVec3f& a, const LaneVec3f& b) {
  return fabs(static_cast<double>(a.x) - b.x) <= kLaneRingClosure &&
         fabs(static_cast<double>(a.y) - b.y) <= kLaneRingClosure &&
         fabs(static_cast<double>(a.z) - b.z) <= kLaneRingClosure;
}

// Distance from p to the infinite line through a and b: the cross product's length over the
// chord's. For a (0,0,0), b (10,0,0) and p (4,3,0) that is 30 / 10 = 3. A chord near zero, as when
// a line returns to its start, would blow up the division, so the distance to a is used.
double distanceToChord(const LaneVec3f& p, const LaneVec3f& a, const LaneVec3f& b) {
  const double ax = a.x, ay = a.y, az = a.z;
  const double dx = b.x - ax, dy = b.y - ay, dz = b.z - az;
  const double px = p.x - ax, py = p.y - ay, pz = p.z - az;
  const double chord = sqrt(dx * dx + dy * dy + dz * dz);
  if (chord < kLaneSimplifyShortChord) return sqrt(px * px + py * py + pz * pz);
  const double cx = py * dz - pz * dy, cy = pz * dx - px * dz, cz = px * dy - py * dx;
  return sqrt(cx * cx + cy * cy + cz * cz) / chord;
}

void simplifyRange(const std::vector<LaneVec3f>& points, size_t first, size_t last, double tolerance,
                   std::vector<bool>& keep) {
  if (last <= first + 1) return;
  // Starting below zero lets the first inner point win even at distance 0, so `at` lies strictly
  // inside the range and both recursive halves are shorter than this one.
  double worst = -1;
  size_t at = first;
  for (size_t i = first + 1; i < last; ++i) {
    const double d = distanceToChord(points[i], points[first], points[last]);
    if (d > worst) worst = d, at = i;
  }
  if (worst <= tolerance) return;
  keep[at] = true;
  simplifyRange(points, first, at, tolerance, keep);
  simplifyRange(points, at, last, tolerance, keep);
}

}  // namespace

// The forward direction is the normalised sum of the two unit directions, and the side is that
// turned to the right. East then north gives forward (0.707, 0.707), dot 0.707 and scale 1.414,
// hence side (1, -1, 0): the offset edge keeps its distance from both segments.
LaneSweepFrame BisectorFrame(const LaneVec3f& previous, const LaneVec3f& current, const LaneVec3f& next, bool miter) {
  const Dir2 a = direction(previous, current);
  const Dir2 b = direction(current, next);
  double fx = a.x + b.x, fy = a.y + b.y;
  const double length = sqrt(fx * fx + fy * fy);
  if (length > kLaneZeroDot) {
    fx /= length, fy /= length;
  } else {
    // An exact reversal has no bisector: the frame faces along the incoming
    // segment (scale 1) so that a profile keeps its width.
    fx = a.zero ? b.x : a.x;
    // If both segments have no plan length, forward and side stay zero and a profile collapses
    // across its width at this point.
    fy = a.zero ? b.y : a.y;
  }
  double scale = 1.0;
  const double dot = a.x * fx + a.y * fy;
  // The dot is the cosine of half the turn, so the scale grows without bound towards a reversal;
  // the limit of 5 takes over at turns beyond about 157 degrees. With a zero segment there is no
  // corner to mitre and the scale stays 1.
  if (miter && !a.zero && !b.zero && fabs(dot) > kLaneZeroDot) {
    scale = std::min(kLaneMiterMax, std::max(kLaneMiterMin, 1.0 / dot));
  }
  return {{fy * scale, -fx * scale, 0}, {fx, fy, 0}, kUp, anchorOf(current)};
}

LaneSweepFrame EndFrame(const LaneVec3f& a, const LaneVec3f& b, bool atEnd) {
  const Dir2 d = direction(a, b);
  return {{d.y, -d.x, 0}, {d.x, d.y, 0}, kUp, anchorOf(atEnd ? b : a)};
}

void BuildSweepFrames(const std::vector<LaneVec3f>& points, bool startNeighbour, bool endNeighbour, bool miter,
                      bool closed, std::vector<LaneSweepFrame>& frames) {
  frames.clear();
  const size_t n = points.size();
  if (closed) {
    if (n < 3) return;
    size_t predecessor = n - 1;
    // When the ring repeats its first point at the end, the point before that is the true
    // predecessor. Using the repeat would give frame 0 an incoming segment of no length and lose
    // the corner's bisector.
    if (samePoint(points[n - 1], points[0])) {
      if (n == 3) return;
      predecessor = n - 2;
    }
    frames.resize(n);
    frames[0] = BisectorFrame(points[predecessor], points[0], points[1], miter);
    for (size_t i = 1; i + 1 < n; ++i) frames[i] = BisectorFrame(points[i - 1], points[i], points[i + 1], miter);
    // An exact copy makes both sides of the seam land on the same positions, so the sweep closes
    // without a crack.
    frames[n - 1] = frames[0];
    return;
  }
  if (n < 2) return;
  const size_t first = startNeighbour ? 1 : 0;
  // A neighbour point shapes the frame beside it but gets none itself: four points with both flags
  // give frames for points 1 and 2. Two points with both flags leave first above last, and the
  // result is empty.
  const size_t last = endNeighbour ? n - 2 : n - 1;
  for (size_t i = first; i <= last && last < n; ++i) {
    if (i == 0) {
      frames.push_back(EndFrame(points[0], points[1], false));
    } else if (i == n - 1) {
      frames.push_back(EndFrame(points[n - 2], points[n - 1], true));
    } else {
      frames.push_back(BisectorFrame(points[i - 1], points[i], points[i + 1], miter));
    }
  }
}

LaneRepeatFit FitRepeats(double length, double repeat, bool fitExactly) {
  // Written as a negated comparison so that NaN is refused along with zero and negative repeats.
  if (!(repeat > 0)) return {false, 0, repeat};
  const double q = length / repeat + 0.5;
  double n = 0;
  if (fitExactly) {
    n = trunc(q);
    if (n < 1) return {false, 0, repeat};
  } else {
    // Adding 0.5 and then rounding up within 0.2 favours one more repeat. Length 13.4 with repeat
    // 4 gives q = 3.85, so four repeats of 3.35; the exact branch truncates to three of about
    // 4.47.
    n = ceil(q) - q < kLaneRepeatCeilWindow ? ceil(q) : floor(q);
    if (n == 0) return {false, 0, repeat};
  }
  return {true, static_cast<int32_t>(n), length / n};
}

void GridTriangles(uint32_t rows, uint32_t cols, bool winding, bool ring, bool cap, std::vector<uint32_t>& out) {
  out.clear();
  if (rows < 2 || cols < 2) return;
  // a and a1 are neighbours in one row, b and b1 the points opposite them in the next. Both
  // triangles share the diagonal a-b1, and `winding` only reverses their orientation. A 2 x 2 grid
  // with winding gives 0,2,3 and 0,3,1.
  auto cell = [&](uint32_t a, uint32_t a1, uint32_t b, uint32_t b1) {
    if (winding) {
      out.insert(out.end(), {a, b, b1, a, b1, a1});
    } else {
      out.insert(out.end(), {a, b1, b, a, a1, b1});
    }
  };
  const uint32_t rowPairs = cap ? rows : rows - 1;
  for (uint32_t r = 0; r < rowPairs; ++r) {
    const uint32_t row = r * cols;
    // The remainder matters only for the extra pair that `cap` adds, where the row after the last
    // is row 0.
    const uint32_t nextRow = ((r + 1) % rows) * cols;
    for (uint32_t c = 0; c + 1 < cols; ++c) cell(row + c, row + c + 1, nextRow + c, nextRow + c + 1);
    if (ring) cell(row + cols - 1, row, nextRow + cols - 1, nextRow);
  }
}

void FanTriangles(uint32_t count, bool winding, std::vector<uint32_t>& out) {
  out.clear();
  for (uint32_t i = 2; i < count; ++i) {
    // Successive strip triangles flip orientation, so the two older vertices swap on odd i to keep
    // all facing one way. Four vertices with winding give 0,2,1 and 2,3,1.
    const bool even = i % 2 == 0;
    const uint32_t first = even ? i - 2 : i - 1;
    const uint32_t other = even ? i - 1 : i - 2;
    if (winding) {
      out.insert(out.end(), {first, i, other});
    } else {
      out.insert(out.end(), {first, other, i});
    }
  }
}

// `out` gets one entry per point even for null points, in which case all are 0.
void CumulativeLengths(const LaneVec3f* points, size_t count, bool ignoreZ, std::vector<double>& out) {
  out.assign(count, 0.0);
  for (size_t i = 1; i < count && points != nullptr; ++i) {
    const double dx = static_cast<double>(points[i].x) - points[i - 1].x;
    const double dy = static_cast<double>(points[i].y) - points[i - 1].y;
    const double dz = ignoreZ ? 0.0 : static_cast<double>(points[i].z) - points[i - 1].z;
    out[i] = out[i - 1] + sqrt(dx * dx + dy * dy + dz * dz);
  }
}

// `out` must be a different vector from `points`, since it is cleared before the points are read.
void Simplify(const std::vector<LaneVec3f>& points, double tolerance, std::vector<LaneVec3f>& out) {
  out.clear();
  if (points.size() <= 2) {
    out = points;
    return;
  }
  std::vector<bool> keep(points.size(), false);
  keep.front() = keep.back() = true;
  simplifyRange(points, 0, points.size() - 1, tolerance, keep);
  for (size_t i = 0; i < points.size(); ++i) {
    if (keep[i]) out.push_back(points[i]);
  }
}

uint64_t MakeGridKey(uint32_t level, uint32_t x, uint32_t y, uint32_t type) {
  // Each field is masked to its width before shifting, so a value too large wraps instead of
  // spilling into its neighbour: level 33 is stored as 1.
  const uint64_t l = level & kLevelBits;
  return (static_cast<uint64_t>(x & kXBits)) | (static_cast<uint64_t>(y & kYBits) << kYShift) | (l << kLevelShift) |
         (l << kStyleLevelShift) | (static_cast<uint64_t>(type & kTypeBits) << kTypeShift);
}

LaneTilePixel ToTilePixel(double size, double resolution, double x, double y, double originX, double originY) {
  // The origin is added, not subtracted, and rows count down from the top while y grows upwards.
  // With size 256, resolution 2 and origin 0, the point (10, 20) falls at column 5, row 246.
  return {(x + originX) / resolution, size - (y + originY) / resolution};
}

namespace {

double Distance3(const LaneFloat3& p, const LaneFloat3& q) {
  const double dx = static_cast<double>(q.x) - p.x;
  const double dy = static_cast<double>(q.y) - p.y;
  const double dz = static_cast<double>(q.z) - p.z;
  return sqrt(dx * dx + dy * dy + dz * dz);
}

// A side of no length still moves its cursor by whole segments.
constexpr double kZipMinLength = 1e-12;

// Segment (3, 0, 4) gives (-12, 0, 9), normalised to (-0.8, 0, 0.6). A vertical segment gives
// zero, left unnormalised so that it adds nothing to a sum.
void SegmentNormal(const LaneFloat3& p, const LaneFloat3& q, double n[3]) {
  const double dx = static_cast<double>(q.x) - p.x;
  const double dy = static_cast<double>(q.y) - p.y;
  const double dz = static_cast<double>(q.z) - p.z;
  n[0] = -dx * dz;
  n[1] = -dy * dz;
  n[2] = dx * dx + dy * dy;
  const double length = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (length > kLaneZeroDot) {
    for (int k = 0; k < 3; ++k) n[k] /= length;
  }
}

}  // namespace

void ZipStripIndexes(const LaneFloat3* positions, size_t a, size_t b, std::vector<uint32_t>& out) {
  out.clear();
  if (positions == nullptr || a == 0 || b == 0) return;
  const LaneFloat3* left = positions;
  const LaneFloat3* right = positions + a;
  double totalLeft = 0.0;
  double totalRight = 0.0;
  for (size_t i = 1; i < a; ++i) totalLeft += Distance3(left[i - 1], left[i]);
  for (size_t j = 1; j < b; ++j) totalRight += Distance3(right[j - 1], right[j]);
  totalLeft = std::max(totalLeft, kZipMinLength);
  totalRight = std::max(totalRight, kZipMinLength);
  const uint32_t base = static_cast<uint32_t>(a);
  size_t i = 0;
  size_t j = 0;
  double coveredLeft = 0.0;
  double coveredRight = 0.0;
  // Both steps start from the edge between the two cursors and add the next point of one side,
  // which keeps the orientation equal. Together they emit a + b - 2 triangles.
  auto stepLeft = [&]() {
    out.insert(out.end(), {static_cast<uint32_t>(i), base + static_cast<uint32_t>(j), static_cast<uint32_t>(i + 1)});
    ++i;
  };
  auto stepRight = [&]() {
    out.insert(out.end(),
               {static_cast<uint32_t>(i), base + static_cast<uint32_t>(j), base + static_cast<uint32_t>(j + 1)});
    ++j;
  };
  while (i + 1 < a && j + 1 < b) {
    const double shareLeft = Distance3(left[i], left[i + 1]) / totalLeft;
    const double shareRight = Distance3(right[j], right[j + 1]) / totalRight;
    // Ties step right. With two left points and three evenly spaced right ones, 0.25 against 0.5
    // steps right, 0.75 against 0.5 steps left, and the loop after this one finishes the right
    // side: (0,2,3), (0,3,1), (1,3,4).
    if (coveredRight + shareRight / 2.0 > coveredLeft + shareLeft / 2.0) {
      stepLeft();
      coveredLeft += shareLeft;
    } else {
      stepRight();
      coveredRight += shareRight;
    }
  }
  while (j + 1 < b) stepRight();
  while (i + 1 < a) stepLeft();
}

void PointNormals(const LaneFloat3* points, size_t count, LaneFloat3* out) {
  if (points == nullptr || out == nullptr) return;
  for (size_t i = 0; i < count; ++i) {
    double n[3] = {0.0, 0.0, 0.0};
    double s[3];
    if (i > 0) {
      // Segment normals arrive with unit length, so a short segment counts as much as a long one.
      SegmentNormal(points[i - 1], points[i], s);
      for (int k = 0; k < 3; ++k) n[k] += s[k];
    }
    if (i + 1 < count) {
      SegmentNormal(points[i], points[i + 1], s);
      for (int k = 0; k < 3; ++k) n[k] += s[k];
    }
    const double length = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > kLaneZeroDot)) {
      out[i] = LaneFloat3{0.0f, 0.0f, 1.0f};
      continue;
    }
    out[i] = LaneFloat3{static_cast<float>(n[0] / length), static_cast<float>(n[1] / length),
                        static_cast<float>(n[2] / length)};
  }
}

void ProfileNormals(const LaneFloatPair* points, size_t count, bool flip, std::vector<LaneFloatPair>& out) {
  out.assign(count, LaneFloatPair{0.0f, 0.0f});
  if (points == nullptr || count < 2) return;
  std::vector<double> nx(count, 0.0), ny(count, 0.0);
  const double sign = flip ? -1.0 : 1.0;
  for (size_t j = 0; j + 1 < count; ++j) {
    const double dx = static_cast<double>(points[j + 1].first) - points[j].first;
    const double dy = static_cast<double>(points[j + 1].second) - points[j].second;
    // Edge normals are summed unnormalised, so longer edges weigh more. For (0,0), (2,0), (2,1)
    // the middle point sums to (1, -2), which becomes (0.447, -0.894).
    nx[j] += sign * dy;
    ny[j] -= sign * dx;
    nx[j + 1] += sign * dy;
    ny[j + 1] -= sign * dx;
  }
  for (size_t j = 0; j < count; ++j) {
    const double length = sqrt(nx[j] * nx[j] + ny[j] * ny[j]);
    // Where the edges cancel out, as on a profile that folds back on itself, the normal stays (0,
    // 0).
    if (length > 0.0) out[j] = LaneFloatPair{static_cast<float>(nx[j] / length), static_cast<float>(ny[j] / length)};
  }
}

}  // namespace LaneTool

}  // namespace lane
