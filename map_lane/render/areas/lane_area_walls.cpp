// The edge work of the area element builders: the outline cut into rings,
// the vertical walls of raised areas, and the lines and profile strips
// along the edge runs of crossing areas.
#include <math.h>

#include <algorithm>

#include "map_lane/render/areas/lane_area_builder.h"
#include "map_lane/render/areas/lane_profile_sweeper.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_style_keys.h"
#include "map_lane/render/lane_tool_values.h"
#include "map_lane/render/lines/lane_line_builder.h"

namespace lane {

namespace {

using veld::lnds::LaneRoadArea;

// Ring points closer than this to the last kept one are dropped.
constexpr double kRingPointDistance = 0.1;
// The tolerance holds per axis between floats. Adjacent floats above 0.125 already lie more than
// 1e-8 apart, so for ordinary coordinates it means exact equality.
constexpr float kRunDuplicate = 1e-8f;
// Crossing runs of code 4: nothing below 1 m; above 12 m the first and
// last 5 m are pieces of their own.
constexpr double kCrossingMinLength = 1.0;
// Since 12 m is more than twice the 5 m end length, the middle piece of a split run is longer than
// 2 m.
constexpr double kCrossingSplitLength = 12.0;
constexpr double kCrossingEndLength = 5.0;
// A run of code 4 is cut up and emitted again under the kPieceCodes. None of those is 4, so the
// emit functions call themselves one level deep at most.
constexpr int32_t kCodeSplit = 4;
constexpr int32_t kCodeReversed = 5;
constexpr int32_t kPieceCodes[3] = {3, 1, 2};

// Height counts here, unlike in PlanLength and CutPolyline, so ring points stacked above each
// other stay apart when thinned.
double Distance3(const veld::lnds::LaneVec3d& a, const veld::lnds::LaneVec3d& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return sqrt(dx * dx + dy * dy + dz * dz);
}

// Height is left out, so the cut distances refer to the ground plan. An empty or one-point list
// gives 0.
double PlanLength(const LRHDAreaElementBuilder::Points& points) {
  double total = 0.0;
  for (size_t i = 1; i < points.size(); ++i) {
    const double dx = static_cast<double>(points[i].x) - points[i - 1].x;
    const double dy = static_cast<double>(points[i].y) - points[i - 1].y;
    total += sqrt(dx * dx + dy * dy);
  }
  return total;
}

// The part of a polyline between plan distances `from` and `to`, the cut
// points interpolated.
LRHDAreaElementBuilder::Points CutPolyline(const LRHDAreaElementBuilder::Points& points, double from, double to) {
  LRHDAreaElementBuilder::Points out;
  if (to <= from) return out;
  double at = 0.0;
  auto lerp = [](const LaneFloat3& a, const LaneFloat3& b, double t) {
    return LaneFloat3{static_cast<float>(a.x + (b.x - a.x) * t), static_cast<float>(a.y + (b.y - a.y) * t),
                      static_cast<float>(a.z + (b.z - a.z) * t)};
  };
  for (size_t i = 1; i < points.size(); ++i) {
    const LaneFloat3& a = points[i - 1];
    const LaneFloat3& b = points[i];
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const double length = sqrt(dx * dx + dy * dy);
    const double next = at + length;
    // Segments without plan length are passed over, which keeps the divisions below from dividing
    // by zero. With points at 0, 4 and 10 and a cut from 5 to 10, the first segment ends at 4 and
    // is skipped; the second starts the part at t = (5 - 4) / 6 and ends it at its own end point.
    if (length > 0.0 && next > from && at < to) {
      if (out.empty()) out.push_back(from > at ? lerp(a, b, (from - at) / length) : a);
      out.push_back(to < next ? lerp(a, b, (to - at) / length) : b);
    }
    at = next;
  }
  return out;
}

}  // namespace

// Returns lists of point indexes, not coordinates. An entry of uvs whose index is n + k ends a
// ring after point k. With n = 6 and one such index 8, the cut falls after point 2 and gives
// {0,1,2} and {3,4,5}; the tail gets 0 appended and takes over the first ring, leaving an empty
// ring and {3,4,5,0,1,2}. Callers must accept empty rings.
std::vector<std::vector<uint32_t>> LRHDAreaElementBuilder::SplitRings() const {
  const LaneRoadArea& area = m_area;
  const uint32_t n = area.geometry.pointsCnt;
  std::vector<std::vector<uint32_t>> rings;
  if (area.uvCount != n || area.uvs == nullptr || n == 0) return rings;
  rings.emplace_back();
  uint32_t pair = 0;
  for (uint32_t k = 0; k < n; ++k) {
    rings.back().push_back(k);
    // Only the current entry is compared, so the break entries have to stand at the front of uvs
    // in rising order. The first entry that matches no point stops further cuts.
    if (pair < area.uvCount && n + k == LaneAreaIndexOf(area.uvs[pair].first)) {
      rings.emplace_back();
      ++pair;
    }
  }
  // A break after the last point leaves an empty ring, which is removed. Otherwise the tail runs
  // on to point 0, which closes the outline.
  if (rings.back().empty()) {
    rings.pop_back();
  } else {
    rings.back().push_back(0);
  }
  const veld::lnds::LaneVec3d* points = area.geometry.points;
  for (std::vector<uint32_t>& ring : rings) {
    if (ring.size() < 2) continue;
    std::vector<uint32_t> kept{ring[0]};
    for (size_t i = 1; i + 1 < ring.size(); ++i) {
      // The distance is taken to the last kept point, not to the previous one, so many tiny steps
      // still add up to a kept point.
      if (Distance3(points[ring[i]], points[kept.back()]) > kRingPointDistance) kept.push_back(ring[i]);
    }
    // The last entry ends the list, in place of a kept point too close to
    // it.
    if (kept.size() > 1 && Distance3(points[ring.back()], points[kept.back()]) <= kRingPointDistance) {
      kept.back() = ring.back();
    } else {
      kept.push_back(ring.back());
    }
    ring.swap(kept);
  }
  if (rings.size() >= 2) {
    std::vector<uint32_t>& first = rings.front();
    std::vector<uint32_t>& last = rings.back();
    // This holds when the tail was closed with point 0 and the first ring starts there. The shared
    // 0 is copied once, hence begin() + 1. The first ring is emptied rather than erased.
    if (!first.empty() && !last.empty() && last.back() == 0 && first.front() == 0) {
      last.insert(last.end(), first.begin() + 1, first.end());
      first.clear();
    }
  }
  return rings;
}

// The main key is folded before the lookup but the sub key is compared as it is. BuildWall puts
// ua/va on the upper row and ub/vb on the lower one, so a region with equal pairs gives the whole
// wall a single texture coordinate.
LaneTextureRegion LRHDAreaElementBuilder::WallTextureRegion(uint32_t mainKey, uint32_t subKey) {
  const uint32_t folded = LaneTool::FoldMainKey(mainKey);
  if (folded == kLaneAreaMainSurface) {
    if (subKey == 2) return LaneTextureRegion{0.7f, 0.2f, 0.8f, 0.8f};
    if (subKey == 93) return LaneTextureRegion{0.75f, 0.0f, 0.75f, 1.0f};
  } else if (folded == kLaneKeyMainBase) {
    if (subKey == 33) return LaneTextureRegion{0.25f, 0.8f, 0.25f, 0.8f};
    if (subKey == 32) return LaneTextureRegion{0.05f, 0.0f, 0.05f, 1.0f};
  } else if (folded == kLaneAreaMainMarking) {
    if (subKey == 16 || subKey == 26) return LaneTextureRegion{0.75f, 0.5f, 0.75f, 0.5f};
    if (subKey == 30 || subKey == 31) return LaneTextureRegion{0.5f, 0.9f, 0.5f, 0.9f};
  }
  return LaneTextureRegion{0.5f, 0.0f, 0.5f, 1.0f};
}

// Each ring point becomes a column of two vertices: g in the raised upper row and d + g at the
// area's own height. The index list, the normals and the pending values all rely on this layout.
void LRHDAreaElementBuilder::BuildWall(int32_t elementType, uint32_t mainKey, uint32_t subKey,
                                       const std::vector<uint32_t>& ring, bool closed) {
  const LaneRoadArea& area = m_area;
  const uint32_t d = static_cast<uint32_t>(ring.size());
  // This also turns away the rings that SplitRings leaves empty.
  if (d < 2) return;
  // Every index is checked before anything is written, so a bad ring leaves the shared buffers and
  // pending values as they were.
  for (uint32_t g : ring) {
    if (g >= area.geometry.pointsCnt) return;
  }
  const float raise = LaneRaiseHeight(mainKey, subKey, m_creator.Switches().firstBuilderSwitch() != 0);
  const bool rail = elementType == static_cast<int32_t>(kLaneElementTypeRail) ||
                    elementType == static_cast<int32_t>(kLaneElementTypeModel);
  // The layer comes from the area's own main key, not from the mainKey argument. The signed 64-bit
  // casts let a key below the base give a negative layer instead of wrapping round.
  const float layer = rail ? 0.0f
                           : static_cast<float>(static_cast<int64_t>(LaneTool::FoldMainKey(area.mainkey)) -
                                                static_cast<int64_t>(kLaneKeyMainBase));
  const LaneTextureRegion region = WallTextureRegion(mainKey, subKey);

  m_positions.resize(2 * d);
  m_textures.resize(2 * d);
  for (uint32_t g = 0; g < d; ++g) {
    const veld::lnds::LaneVec3d& p = area.geometry.points[ring[g]];
    const float x = static_cast<float>(p.x);
    const float y = static_cast<float>(p.y);
    const float z = static_cast<float>(p.z);
    m_positions[g] = LaneFloat3{x, y, z + raise};
    m_positions[d + g] = LaneFloat3{x, y, z};
    m_textures[g] = LaneFloat4{region.ua, region.va, 1.0f, layer};
    m_textures[d + g] = LaneFloat4{region.ub, region.vb, 1.0f, layer};
  }
  std::vector<float>& pending = m_creator.Values().Pending();
  // Per-point values are used only if there is one for each area point; both vertices of a column
  // get the same one. They have to be in place before the element is submitted.
  if (m_pointValues.size() == area.geometry.pointsCnt) {
    pending.resize(2 * d);
    for (uint32_t g = 0; g < d; ++g) pending[g] = pending[d + g] = m_pointValues[ring[g]];
  }
  m_indexes.clear();
  for (uint32_t g = 0; g + 1 < d; ++g) {
    // Two triangles per pair of neighbouring columns. For d = 3 and g = 0 they are (0,3,4) and
    // (0,4,1).
    m_indexes.insert(m_indexes.end(), {g, d + g, d + g + 1, g, d + g + 1, g + 1});
  }
  // Joins the last column back to the first, for d = 3 with (2,5,3) and (2,3,0). A ring that
  // already repeats its first index at the end has no gap to fill.
  if (closed) m_indexes.insert(m_indexes.end(), {d - 1, 2 * d - 1, d, d - 1, d, 0});

  const uint64_t linkId = m_creator.AreaGroupOf(area.id);
  uint32_t mainOut = mainKey;
  uint32_t subOut = subKey;
  LaneElementRecord* record = nullptr;
  if (m_creator.IsLit()) {
    m_normals.assign(2 * d, LaneFloat3{0.0f, 0.0f, 0.0f});
    // Unit face normals are summed per column, so a triangle's size carries no weight. Over its
    // two triangles a quad adds three shares to each of its two columns, which keeps the corners
    // balanced.
    for (size_t t = 0; t < m_indexes.size(); t += 3) {
      const LaneFloat3& a = m_positions[m_indexes[t]];
      const LaneFloat3& b = m_positions[m_indexes[t + 1]];
      const LaneFloat3& c = m_positions[m_indexes[t + 2]];
      const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
      const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
      double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
      const double length = sqrt(nx * nx + ny * ny + nz * nz);
      // Triangles without area have no direction and would divide by zero. With a raise of 0 all
      // of them are skipped and the columns fall back to straight up below.
      if (length <= 0.0) continue;
      nx /= length;
      ny /= length;
      nz /= length;
      for (size_t k = 0; k < 3; ++k) {
        // Both vertices of a column share one normal.
        const uint32_t column = m_indexes[t + k] % d;
        m_normals[column].x += static_cast<float>(nx);
        m_normals[column].y += static_cast<float>(ny);
        m_normals[column].z += static_cast<float>(nz);
      }
    }
    for (uint32_t g = 0; g < d; ++g) {
      LaneFloat3& normal = m_normals[g];
      const double length = sqrt(static_cast<double>(normal.x) * normal.x + static_cast<double>(normal.y) * normal.y +
                                 static_cast<double>(normal.z) * normal.z);
      normal = length > 0.0 ? LaneFloat3{static_cast<float>(normal.x / length), static_cast<float>(normal.y / length),
                                         static_cast<float>(normal.z / length)}
                            : LaneFloat3{0.0f, 0.0f, 1.0f};
      m_normals[d + g] = normal;
    }
    record =
        m_creator.SubmitLitElement(m_positions.data(), m_textures.data(), m_normals.data(), static_cast<int32_t>(2 * d),
                                   m_indexes.data(), static_cast<int32_t>(m_indexes.size()), mainOut, subOut,
                                   static_cast<uint32_t>(elementType), false, false, linkId, nullptr, nullptr, 0);
  } else {
    record = m_creator.SubmitPlainElement(m_positions.data(), m_textures.data(), static_cast<int32_t>(2 * d),
                                          m_indexes.data(), static_cast<int32_t>(m_indexes.size()), mainOut, subOut,
                                          static_cast<uint32_t>(elementType), false, false, linkId, nullptr);
  }
  // Without a record the pending values are dropped here, so they cannot end up on a later
  // element.
  if (record == nullptr) {
    pending.clear();
    return;
  }
  const bool noData = elementType == kLaneAreaTypeFlow || elementType == kLaneAreaTypeProfiled ||
                      elementType == kLaneAreaTypeIslandB || elementType == kLaneAreaTypeIslandC;
  record->dataFlag = noData ? 0 : 1;
  // The range test needs the island types A to C to be consecutive numbers.
  record->drawKind = elementType >= kLaneAreaTypeIslandA && elementType <= kLaneAreaTypeIslandC
                         ? kLaneAreaDrawKindIsland
                         : kLaneAreaDrawKindOther;
}

// Copies points k1 to k2, both included, with one fade per point. If both indexes are at or above
// n they are reduced modulo n: for n = 10, 52 and 57 become 2 and 7 and give six points. If just
// one is, or the reduced order is not rising, the run is refused.
bool LRHDAreaElementBuilder::ExtractRun(Points& points, Fades& fades, uint32_t k1, uint32_t k2, bool reverse,
                                        bool dropDuplicates) const {
  points.clear();
  fades.clear();
  const uint32_t n = m_area.geometry.pointsCnt;
  if (n == 0 || m_area.geometry.points == nullptr) return false;
  if (k1 >= n && k2 >= n) {
    k1 %= n;
    k2 %= n;
  }
  if (!(k1 < k2 && k2 < n)) return false;
  for (uint32_t k = k1; k <= k2; ++k) {
    const veld::lnds::LaneVec3d& p = m_area.geometry.points[k];
    points.push_back(LaneFloat3{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
    fades.push_back(LaneTool::SplitHeight(p.z).fade);
  }
  if (reverse) {
    std::reverse(points.begin(), points.end());
    std::reverse(fades.begin(), fades.end());
  }
  // k1 < k2 guarantees at least two points here, so element 0 exists. Of equal neighbours the
  // first is kept, together with its fade.
  if (dropDuplicates) {
    Points keptPoints{points[0]};
    Fades keptFades{fades[0]};
    for (size_t i = 1; i < points.size(); ++i) {
      const LaneFloat3& a = keptPoints.back();
      const LaneFloat3& b = points[i];
      if (fabsf(a.x - b.x) <= kRunDuplicate && fabsf(a.y - b.y) <= kRunDuplicate && fabsf(a.z - b.z) <= kRunDuplicate)
        continue;
      keptPoints.push_back(b);
      keptFades.push_back(fades[i]);
    }
    points.swap(keptPoints);
    fades.swap(keptFades);
  }
  return points.size() >= 2;
}

// The index pairs come from `area`, but ExtractRun and the element types read m_area, so both must
// be the same area.
void LRHDAreaElementBuilder::EmitCrossingEdges(const LaneRoadArea& area, uint64_t linkId) {
  const uint32_t n = area.geometry.pointsCnt;
  if ((area.subkey != kLaneAreaSubCrossingA && area.subkey != kLaneAreaSubCrossingB) || n <= 1 || area.uvs == nullptr)
    return;
  Points points;
  Fades fades;
  ForEachAreaIndexPair(area, [&](uint32_t k1, uint32_t k2, float) {
    // The multiple of n in k1 selects the kind of run, and must be read before ExtractRun reduces
    // the index. Codes go in pairs: 5 and 6 give 2, 7 and 8 give 3, 9 and 10 give 4, 11 and 12
    // give 5. For n = 10, k1 = 93 has run code 9: a line of code 4, starting at point 3.
    const int32_t runCode = static_cast<int32_t>(k1 / n);
    if (runCode < 5 || runCode > 12) return;
    if (!ExtractRun(points, fades, k1, k2, false, true)) return;
    const int32_t code = 2 + (runCode - 5) / 2;
    if (runCode >= 11) {
      std::reverse(points.begin(), points.end());
      std::reverse(fades.begin(), fades.end());
    }
    // Odd run codes become lines, even ones profile strips.
    if (runCode % 2 == 1) {
      EmitCrossingLine(points, fades, linkId, code);
    } else {
      EmitProfileRun(points, fades, linkId, code);
    }
  });
}

template <typename Emit>
void LRHDAreaElementBuilder::EmitInThree(const Points& points, Emit emit) {
  const double length = PlanLength(points);
  if (length < kCrossingMinLength) return;
  // Up to 12 m the middle piece has equal bounds, so CutPolyline returns nothing for it: 8 m gives
  // 0-4 with code 3 and 4-8 with code 2. A 20 m run gives 0-5, 5-15 and 15-20 with codes 3, 1 and
  // 2.
  double cuts[4] = {0.0, length / 2.0, length / 2.0, length};
  if (length > kCrossingSplitLength) {
    cuts[1] = kCrossingEndLength;
    cuts[2] = length - kCrossingEndLength;
  }
  for (int piece = 0; piece < 3; ++piece) {
    const Points part = CutPolyline(points, cuts[piece], cuts[piece + 1]);
    if (part.size() < 2) continue;
    // Cutting adds and drops points, so the old fades no longer match; each piece gets full fades
    // of its own length.
    emit(part, Fades(part.size(), 1.0f), kPieceCodes[piece]);
  }
}

void LRHDAreaElementBuilder::EmitCrossingLine(const Points& points, const Fades& fades, uint64_t linkId, int32_t code) {
  if (points.size() < 2 || fades.size() != points.size() || code == 0) return;
  if (code == kCodeSplit) {
    EmitInThree(points, [&](const Points& part, const Fades& partFades, int32_t partCode) {
      EmitCrossingLine(part, partFades, linkId, partCode);
    });
    return;
  }
  const bool first = m_area.subkey == kLaneAreaSubCrossingA;
  // Sub key A uses types 35 and 36, B uses 33 and 34; the higher one of each pair is for the
  // reversed runs.
  const uint32_t type = code == kCodeReversed ? (first ? 36u : 34u) : (first ? 35u : 33u);
  DrawCrossingLine(points, fades, linkId, code, type);
}

bool LRHDAreaElementBuilder::DrawCrossingLine(const Points& points, const Fades& fades, uint64_t linkId, int32_t code,
                                              uint32_t elementType) {
  std::vector<LaneVec3f> line;
  line.reserve(points.size());
  for (const LaneFloat3& p : points) line.push_back(LaneVec3f{p.x, p.y, p.z});
  LRHDLineBuilder builder(m_creator, this);
  return builder.BuildLine(kLaneKeyObjects, kLaneLineObjectsCode, line, fades, linkId, code,
                           static_cast<int32_t>(elementType));
}

// Code 4 is cut by the same EmitInThree as the lines, so strips and lines of equal length break at
// the same distances. Code 0 draws nothing.
void LRHDAreaElementBuilder::EmitProfileRun(const Points& points, const Fades& fades, uint64_t linkId, int32_t code) {
  if (points.size() < 2 || fades.size() != points.size() || code == 0) return;
  if (code == kCodeSplit) {
    EmitInThree(points, [&](const Points& part, const Fades& partFades, int32_t partCode) {
      EmitProfileRun(part, partFades, linkId, partCode);
    });
    return;
  }
  LRHDProfileSweeper sweeper(m_creator, this);
  sweeper.SweepRunProfile(points, fades, 1, 0.0f, 1.0f, linkId, code);
}

}  // namespace lane
