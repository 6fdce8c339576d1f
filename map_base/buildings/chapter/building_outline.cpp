// The outline step of the building mesh builder, ring by ring (the outer
// ring, then the inner rings): the cleaned ring, rounded corners, wall
// points with their normals and corner directions, doubling of sharp
// corners, strips, and the lists of the sharp-roof and edge-line modes.
#include <math.h>

#include <algorithm>

#include "map_base/buildings/chapter/building_mesh_builder.h"

namespace maco {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Integer range a cleaned point is clamped to before truncation.
constexpr float kCleanIntLimit = 2147483520.0f;

float Cross(BuildingVec2 a, BuildingVec2 b) { return a.x * b.y - a.y * b.x; }
float Dot(BuildingVec2 a, BuildingVec2 b) { return a.x * b.x + a.y * b.y; }
float Length(BuildingVec2 a) { return sqrtf(a.x * a.x + a.y * a.y); }
BuildingVec2 Sub(BuildingVec2 a, BuildingVec2 b) { return {a.x - b.x, a.y - b.y}; }
BuildingVec2 Add(BuildingVec2 a, BuildingVec2 b) { return {a.x + b.x, a.y + b.y}; }
BuildingVec2 Scale(BuildingVec2 a, float s) { return {a.x * s, a.y * s}; }
bool IsZeroDirection(BuildingVec2 a) {
  return fabsf(a.x) <= kBuildingZeroDirection && fabsf(a.y) <= kBuildingZeroDirection;
}

int32_t TruncateToInt(float v) {
  if (!(v == v)) return 0;
  v = std::max(-kCleanIntLimit, std::min(kCleanIntLimit, v));
  return static_cast<int32_t>(v);
}

// Ring: BuildingShape (its outer ring) or BuildingInnerRing.
template <typename Ring>
BuildingVec2 RingPoint(const Ring& shape, uint32_t i) {
  return {static_cast<float>(shape.ring[2 * i]), static_cast<float>(shape.ring[2 * i + 1])};
}

void Push(std::vector<float>* list, BuildingVec2 v) {
  list->push_back(v.x);
  list->push_back(v.y);
}

BuildingVec2 At(const std::vector<float>& list, size_t i) { return {list[2 * i], list[2 * i + 1]}; }

// One wall point before doubling.
struct OutlinePoint {
  BuildingVec2 pos;
  BuildingVec2 normal;
  BuildingVec2 dir;
  bool arc = false;
  bool flag = false;
  // Rounded corner number for arc points (-1 otherwise).
  int32_t corner = -1;
};

}  // namespace

bool SamePoint2f(BuildingVec2 a, BuildingVec2 b) {
  return fabsf(a.x - b.x) <= kBuildingSamePointTolerance && fabsf(a.y - b.y) <= kBuildingSamePointTolerance;
}

BuildingVec2 NormalizeSafe2f(BuildingVec2 v) {
  const float len2 = v.x * v.x + v.y * v.y;
  if (len2 <= kBuildingNormalizeTolerance) return v;
  const float len = sqrtf(len2);
  return {v.x / len, v.y / len};
}

bool IsCorner2f(BuildingVec2 a, BuildingVec2 b) { return fabsf(Cross(a, b)) > kBuildingCornerTolerance; }

BuildingVec2 RotateDegrees2f(BuildingVec2 p, float degrees) {
  const double r = static_cast<double>(degrees) * kDegreesToRadians;
  const double c = cos(r);
  const double s = sin(r);
  return {static_cast<float>(p.x * c - p.y * s), static_cast<float>(p.x * s + p.y * c)};
}

float CornerRadius(BuildingVec2 a, BuildingVec2 b, const BuildingRoundingParams& params, int32_t* points) {
  const float s = std::min(Length(a), Length(b));
  if (points != nullptr) *points = kBuildingArcPoints;
  return std::min(std::min(s, params.ratio * s + params.offset), params.max_radius);
}

void BuildingOutline::Clear() {
  roof_ring.clear();
  roof_flags.clear();
  wall_points.clear();
  wall_normals.clear();
  corner_dirs.clear();
  wall_strips.clear();
  trim_strips.clear();
  roof_height_ring.clear();
  unrounded.clear();
  vertex_index.clear();
  edge_normals.clear();
  arc_ranges.clear();
  edge_pairs.clear();
  base_count = 0;
  rings.clear();
}

namespace {

// The cleaning step over one ring (the outer ring of a shape or one of its
// inner rings).
template <typename Ring>
int32_t CleanRing(const BuildingInfo& building, const Ring& shape, std::vector<BuildingCleanPoint>* out) {
  out->clear();
  uint32_t n = shape.point_count();
  if (n == 0) return 0;
  const BuildingVec2 first = RingPoint(shape, 0);
  while (n > 1 && SamePoint2f(RingPoint(shape, n - 1), first)) --n;

  const bool scaled = fabsf(1.0f - building.scale) > kBuildingScaleTolerance;
  int32_t marked = 0;
  uint32_t prev_kept = n - 1;
  uint32_t i = 0;
  while (i < n) {
    const BuildingVec2 cur = RingPoint(shape, i);
    uint32_t next = i + 1;
    while (next < n && SamePoint2f(RingPoint(shape, next), cur)) ++next;
    const uint32_t after_dups = next;
    if (next >= n) next = 0;

    const BuildingVec2 in = NormalizeSafe2f(Sub(cur, RingPoint(shape, prev_kept)));
    const BuildingVec2 out_dir = NormalizeSafe2f(Sub(RingPoint(shape, next), cur));
    const bool corner = IsCorner2f(in, out_dir);
    const bool flag = shape.PointFlag(i);
    bool keep = corner;
    if (!corner) {
      keep = !IsZeroDirection(in) && !flag && i > 0 && prev_kept == i - 1 && shape.PointFlag(prev_kept) &&
             next == i + 1 && shape.PointFlag(next);
    }
    if (keep) {
      BuildingCleanPoint p;
      p.round = shape.RoundBit(i) && corner && !flag;
      if (p.round) ++marked;
      p.flag = flag;
      BuildingVec2 v = cur;
      if (scaled) v = Scale(v, building.scale);
      v = RotateDegrees2f(v, building.rotation_deg);
      p.x = TruncateToInt(v.x);
      p.y = TruncateToInt(v.y);
      out->push_back(p);
      prev_kept = i;
    }
    i = after_dups;
  }
  return marked;
}

}  // namespace

int32_t BuildingMeshBuilder::CleanOutline(const BuildingInfo& building, const BuildingShape& shape,
                                          std::vector<BuildingCleanPoint>* out) const {
  return CleanRing(building, shape, out);
}

int32_t BuildingMeshBuilder::CleanInnerRing(const BuildingInfo& building, const BuildingInnerRing& ring,
                                            std::vector<BuildingCleanPoint>* out) const {
  return CleanRing(building, ring, out);
}

BuildingVec2 BuildingMeshBuilder::MiterNormal(BuildingVec2 a, BuildingVec2 b, bool stretch) {
  const BuildingVec2 sum = Add(a, b);
  BuildingVec2 m;
  if (sum.x * sum.x + sum.y * sum.y <= kBuildingNormalizeTolerance) {
    // A straight continuation: the bisector's limit is the perpendicular.
    m = {b.y, -b.x};
  } else {
    m = NormalizeSafe2f(sum);
  }
  if (stretch) {
    const float c = Cross(m, b);
    // A reversing corner (b along a) has no finite miter: keep the unit
    // direction.
    if (fabsf(c) > kBuildingZeroDirection) m = Scale(m, 1.0f / c);
  }
  return m;
}

void BuildingMeshBuilder::RoundCorner(BuildingVec2 p, BuildingVec2 a, BuildingVec2 b,
                                      const BuildingRoundingParams& params, std::vector<float>* points,
                                      std::vector<float>* normals, std::vector<float>* dirs, bool stretch) {
  int32_t n = kBuildingArcPoints;
  const float radius = CornerRadius(a, b, params, &n);
  const BuildingVec2 u1 = NormalizeSafe2f(a);
  const BuildingVec2 u2 = NormalizeSafe2f(b);
  const float c = Dot(u1, u2);
  double phi = 0.0;
  if (c <= -1.0f) {
    phi = kPi;
  } else if (c < 1.0f) {
    phi = acos(static_cast<double>(c));
  }
  const double half = std::max(0.0, (static_cast<double>(c) + 1.0) / 2.0);
  // A straight continuation (c = -1) has no arc centre: every arc point
  // stays at the corner.
  const double d = half > 0.0 ? radius / sqrt(half) : 0.0;
  const BuildingVec2 w = NormalizeSafe2f(Add(u1, u2));
  const BuildingVec2 centre = Add(p, Scale(w, static_cast<float>(d)));
  const double r = sqrt(std::max(0.0, d * d - static_cast<double>(radius) * radius));
  const BuildingVec2 t1 = Add(p, Scale(u1, radius));
  const BuildingVec2 t2 = Add(p, Scale(u2, radius));
  const BuildingVec2 e1 = NormalizeSafe2f(Sub(t1, centre));
  BuildingVec2 e2 = {-e1.y, e1.x};
  if (Dot(e2, Sub(t2, t1)) < 0.0f) e2 = {e1.y, -e1.x};
  e2 = NormalizeSafe2f(e2);
  const bool outward = Cross(u1, u2) > 0.0f;

  std::vector<BuildingVec2> arc(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) {
    const double theta = n > 1 ? (kPi - phi) / (n - 1) * j : 0.0;
    const float cr = static_cast<float>(r * cos(theta));
    const float sr = static_cast<float>(r * sin(theta));
    arc[static_cast<size_t>(j)] = Add(centre, Add(Scale(e1, cr), Scale(e2, sr)));
  }
  for (int32_t j = 0; j < n; ++j) {
    const BuildingVec2 q = arc[static_cast<size_t>(j)];
    BuildingVec2 normal;
    if (j == 0) {
      normal = {u1.y, -u1.x};
    } else if (j == n - 1) {
      normal = {-u2.y, u2.x};
    } else {
      normal = NormalizeSafe2f(outward ? Sub(q, centre) : Sub(centre, q));
    }
    const BuildingVec2 to_prev = j == 0 ? u1 : NormalizeSafe2f(Sub(arc[static_cast<size_t>(j - 1)], q));
    const BuildingVec2 to_next = j == n - 1 ? u2 : NormalizeSafe2f(Sub(arc[static_cast<size_t>(j + 1)], q));
    Push(points, q);
    Push(normals, normal);
    Push(dirs, MiterNormal(to_prev, to_next, stretch));
  }
}

bool BuildingMeshBuilder::PrepareOutline(const BuildingInfo& building, const BuildingShape& shape,
                                         const BuildingRoundingParams& rounding) {
  outline_.Clear();
  if (shape.point_count() < 3) return false;
  std::vector<BuildingCleanPoint> clean;
  CleanOutline(building, shape, &clean);
  if (clean.size() < 3) return false;
  AppendOutlineRing(building, shape, clean, rounding);
  for (const BuildingInnerRing& inner : shape.inner_rings) {
    if (inner.point_count() < 3) continue;
    CleanInnerRing(building, inner, &clean);
    if (clean.size() < 3) continue;
    AppendOutlineRing(building, shape, clean, rounding);
  }

  // The rounded corners' numbers that follow all rings' points: in the
  // edge pairs a corner's two columns come after every wall column (-1 - k
  // stands for column k past them), in the vertex-index table its
  // unrounded vertex after every roof point (-1 - j for corner j).
  const int32_t wall_total = static_cast<int32_t>(outline_.wall_points.size() / 2);
  for (int32_t& e : outline_.edge_pairs) {
    if (e < 0) e = wall_total + (-1 - e);
  }
  for (int32_t& v : outline_.vertex_index) {
    if (v < 0) v = outline_.base_count + (-1 - v);
  }
  return true;
}

namespace {

// The wall columns of a ring's points: sharp points twice (the face that
// ends there, then the face that starts there), arc points once; point 0's
// first copy closes the list. Copy numbers are the ring's own.
struct WallCopies {
  std::vector<int32_t> first_copy, second_copy;
  // The first and last column of every rounded corner.
  std::vector<int32_t> arc_first, arc_last;
  std::vector<uint8_t> wall_flags;
  std::vector<bool> is_first_copy;
};

void DoubleWallPoints(const std::vector<OutlinePoint>& pts, int32_t corners, bool all_arcs, BuildingOutline* outline,
                      WallCopies* copies) {
  const size_t p_count = pts.size();
  copies->first_copy.assign(p_count, -1);
  copies->second_copy.assign(p_count, -1);
  copies->arc_first.assign(static_cast<size_t>(corners), -1);
  copies->arc_last.assign(static_cast<size_t>(corners), -1);
  auto emit = [&](const OutlinePoint& op, BuildingVec2 normal, bool first) {
    Push(&outline->wall_points, op.pos);
    Push(&outline->wall_normals, normal);
    Push(&outline->corner_dirs, op.dir);
    copies->wall_flags.push_back(op.flag ? 1 : 0);
    copies->is_first_copy.push_back(first);
    return static_cast<int32_t>(copies->is_first_copy.size() - 1);
  };
  for (size_t k = 0; k < p_count; ++k) {
    const OutlinePoint& op = pts[k];
    if (op.arc) {
      const int32_t at = emit(op, op.normal, false);
      const size_t c = static_cast<size_t>(op.corner);
      if (copies->arc_first[c] < 0) copies->arc_first[c] = at;
      copies->arc_last[c] = at;
      continue;
    }
    if (k > 0) copies->first_copy[k] = emit(op, pts[k - 1].normal, true);
    copies->second_copy[k] = emit(op, op.normal, false);
  }
  if (!pts.empty() && !pts[0].arc) copies->first_copy[0] = emit(pts[0], pts[p_count - 1].normal, true);
  if (all_arcs && !pts.empty()) emit(pts[0], pts[0].normal, false);
}

// The wall strips of a ring (and their trim lengths): with more than one
// sharp point a sharp point's first copy ends one strip and its second copy
// starts the next; else the ring is one strip.
void AppendWallStrips(const WallCopies& copies, bool split_at_sharp_points, BuildingOutline* outline) {
  const int32_t wall_count = static_cast<int32_t>(copies.is_first_copy.size());
  const std::vector<uint8_t>& wall_flags = copies.wall_flags;
  auto close_strip = [&](int32_t begin, int32_t end_inclusive) {
    const int32_t m = end_inclusive - begin + 1;
    if (m <= 0) return;
    outline->wall_strips.push_back(m);
    int32_t trim = m;
    if (m >= 2 && wall_flags[static_cast<size_t>(end_inclusive)] &&
        wall_flags[static_cast<size_t>(end_inclusive - 1)]) {
      trim = m - 1;
    }
    outline->trim_strips.push_back(trim);
  };
  if (split_at_sharp_points) {
    int32_t begin = 0;
    for (int32_t w = 0; w < wall_count; ++w) {
      if (copies.is_first_copy[static_cast<size_t>(w)]) {
        close_strip(begin, w);
        begin = w + 1;
      }
    }
    if (begin < wall_count) close_strip(begin, wall_count - 1);
  } else {
    outline->wall_strips.push_back(wall_count);
    outline->trim_strips.push_back(wall_count);
  }
}

// The edge-line columns of a ring: the wall column range of every rounded
// corner, and per walk position the pair of columns its edge line uses.
void AppendEdgeColumns(const BuildingOutlineRing& span, const std::vector<int32_t>& walk_ref, const WallCopies& copies,
                       int32_t corners, BuildingOutline* outline) {
  const size_t count = walk_ref.size();
  for (int32_t c = 0; c < corners; ++c) {
    outline->arc_ranges.push_back(span.first_wall + copies.arc_first[static_cast<size_t>(c)]);
    outline->arc_ranges.push_back(span.first_wall + copies.arc_last[static_cast<size_t>(c)]);
  }
  // Walk order: per sharp point its two copies, per rounded corner the two
  // columns appended after the wall columns of all rings (numbered by
  // PrepareOutline once they are known).
  for (size_t step = 0; step < count; ++step) {
    const int32_t ref = walk_ref[step];
    if (ref >= 0) {
      outline->edge_pairs.push_back(span.first_wall + copies.first_copy[static_cast<size_t>(ref)]);
      outline->edge_pairs.push_back(span.first_wall + copies.second_copy[static_cast<size_t>(ref)]);
    } else {
      const int32_t j = span.first_corner + (-1 - ref);
      outline->edge_pairs.push_back(-1 - 2 * j);
      outline->edge_pairs.push_back(-1 - (2 * j + 1));
    }
  }
}

}  // namespace

void BuildingMeshBuilder::AppendOutlineRing(const BuildingInfo& building, const BuildingShape& shape,
                                            const std::vector<BuildingCleanPoint>& clean,
                                            const BuildingRoundingParams& rounding) {
  const size_t count = clean.size();
  BuildingOutlineRing span;
  span.first_clean = outline_.rings.empty() ? 0 : outline_.rings.back().first_clean + outline_.rings.back().clean_count;
  span.clean_count = static_cast<int32_t>(count);
  span.first_base = outline_.base_count;
  span.first_wall = static_cast<int32_t>(outline_.wall_points.size() / 2);
  span.first_corner =
      outline_.rings.empty() ? 0 : outline_.rings.back().first_corner + outline_.rings.back().corner_count;

  const bool has_trim = building.has_trim != 0 && !trim_.points.empty();
  const float roof_z = building.base_height + building.height + height_offset_;
  const bool trim_offset_zero = fabsf(trim_offset_) <= kBuildingNormalizeTolerance;
  size_t start = 0;
  for (size_t k = 0; k < count; ++k) {
    if (!clean[k].round) {
      start = k;
      break;
    }
  }
  size_t unrounded = 0;
  for (const BuildingCleanPoint& p : clean) unrounded += p.round ? 0 : 1;

  const double ox = static_cast<double>(shape.origin_x) + building.offset_x;
  const double oy = static_cast<double>(shape.origin_y) + building.offset_y;
  std::vector<OutlinePoint> pts;
  pts.reserve(count * kBuildingArcPoints);
  // Per walk position: the pre-doubling wall number of a sharp point, or
  // the rounded corner number (negative, -1 - j), both within the ring.
  std::vector<int32_t> walk_ref(count, 0);
  int32_t corners = 0;
  std::vector<float> arc_points, arc_normals, arc_dirs;
  for (size_t step = 0; step < count; ++step) {
    const size_t i = (start + step) % count;
    const BuildingCleanPoint& cp = clean[i];
    const BuildingCleanPoint& pp = clean[(i + count - 1) % count];
    const BuildingCleanPoint& np = clean[(i + 1) % count];
    const BuildingVec2 in = {static_cast<float>(pp.x - static_cast<double>(cp.x)),
                             static_cast<float>(pp.y - static_cast<double>(cp.y))};
    const BuildingVec2 out = {static_cast<float>(np.x - static_cast<double>(cp.x)),
                              static_cast<float>(np.y - static_cast<double>(cp.y))};
    const BuildingVec2 abs = {static_cast<float>(ox + cp.x), static_cast<float>(oy + cp.y)};
    if (sharp_roof_mode_) {
      outline_.roof_height_ring.push_back(abs.x);
      outline_.roof_height_ring.push_back(abs.y);
      outline_.roof_height_ring.push_back(roof_z);
    }
    if (cp.round) {
      arc_points.clear();
      arc_normals.clear();
      arc_dirs.clear();
      RoundCorner(abs, in, out, rounding, &arc_points, &arc_normals, &arc_dirs, has_trim);
      if (sharp_roof_mode_) Push(&outline_.unrounded, abs);
      if (edge_line_mode_) {
        const BuildingVec2 n1 = NormalizeSafe2f({in.y, -in.x});
        const BuildingVec2 n2 = NormalizeSafe2f({-out.y, out.x});
        Push(&outline_.edge_normals, n1);
        Push(&outline_.edge_normals, n2);
      }
      walk_ref[step] = -1 - corners;
      for (size_t j = 0; j < arc_points.size() / 2; ++j) {
        OutlinePoint op;
        op.pos = At(arc_points, j);
        op.normal = At(arc_normals, j);
        op.dir = At(arc_dirs, j);
        op.arc = true;
        op.corner = corners;
        pts.push_back(op);
      }
      ++corners;
      continue;
    }
    const BuildingVec2 a = NormalizeSafe2f(in);
    const BuildingVec2 b = NormalizeSafe2f(out);
    OutlinePoint op;
    op.pos = abs;
    op.normal = {-b.y, b.x};
    op.flag = cp.flag;
    if (has_trim && cp.flag) {
      if (pp.flag && !np.flag) {
        op.dir = a;
      } else if (np.flag && !pp.flag) {
        op.dir = b;
      } else {
        op.dir = {0.0f, 0.0f};
      }
    } else {
      op.dir = MiterNormal(a, b, has_trim);
    }
    walk_ref[step] = static_cast<int32_t>(pts.size());
    pts.push_back(op);
  }

  const size_t p_count = pts.size();
  span.base_count = static_cast<int32_t>(p_count);
  span.corner_count = corners;
  outline_.base_count += static_cast<int32_t>(p_count);
  if (building.has_roof) {
    for (const OutlinePoint& op : pts) {
      BuildingVec2 q = op.pos;
      if (has_trim) q = Add(q, Scale(op.dir, trim_offset_));
      Push(&outline_.roof_ring, q);
      outline_.roof_flags.push_back(op.flag ? 1 : 0);
    }
  }

  // Doubling: the wall columns, numbered from `span.first_wall` on in the
  // lists.
  const bool all_arcs = unrounded == 0;
  WallCopies copies;
  DoubleWallPoints(pts, corners, all_arcs, &outline_, &copies);
  const int32_t wall_count = static_cast<int32_t>(copies.is_first_copy.size());
  span.wall_count = wall_count;

  AppendWallStrips(copies, unrounded > 1, &outline_);

  if (edge_line_mode_) AppendEdgeColumns(span, walk_ref, copies, corners, &outline_);

  if (sharp_roof_mode_ && trim_offset_zero) {
    for (size_t step = 0; step < count; ++step) {
      const int32_t ref = walk_ref[step];
      outline_.vertex_index.push_back(ref >= 0 ? span.first_base + ref : -1 - (span.first_corner + (-1 - ref)));
    }
  }
  outline_.rings.push_back(span);
}

}  // namespace maco
