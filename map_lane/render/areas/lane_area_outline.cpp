// The low-detail build of the area element builders in grid types 13 and
// 14 (kerb profiles along kerb runs) and the outline band of kerb areas.
#include <math.h>

#include <vector>

#include "map_lane/render/areas/lane_area_builder.h"
#include "map_lane/render/areas/lane_group_kerb_creator.h"
#include "map_lane/render/areas/lane_profile_sweeper.h"
#include "map_lane/render/lane_band_builder.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_style_keys.h"
#include "map_lane/render/lane_tool_values.h"

namespace lane {

namespace {

// Run codes: a run's first index mark divided by the outline's point count, rounded down. With 40
// points, a first mark of 85 gives code 2. EmitKerbRunLines sweeps the kerb for 0, draws only the
// kerb line for 2 and does both for 3. EmitEdgeRunLines accepts 2 to 4 and draws just the line.
constexpr int32_t kRunKerbOnly = 0;
constexpr int32_t kRunKerbLine = 2;
constexpr int32_t kRunKerbAndLine = 3;
constexpr float kOutlineHalfWidth = 0.2f;
// Shared by every vertex of the outline band, so the texture doesn't vary along or across it.
constexpr LaneFloat4 kOutlineTexture{0.5f, 0.0f, 1.0f, 0.0f};
constexpr uint32_t kOutlineMainKey = 71014;
constexpr uint32_t kOutlineSubKey = 2;
constexpr uint32_t kOutlineElementType = 5;
// A first mark within this distance of a whole number counts as a break mark. -1 means the outline
// has no break, and that value is matched with the looser tolerance below.
constexpr double kMarkEpsilon = 1e-4;
constexpr double kNoBreak = -1.0;
constexpr double kNoBreakEpsilon = 0.01;
// The kerb line: a raised band (71017, 3) 0.6 m wide.
constexpr uint32_t kKerbLineMainKey = 71017;
constexpr uint32_t kKerbLineSubKey = 3;
constexpr uint32_t kKerbLineElementType = 11;
constexpr float kKerbLineRaise = 0.1f;
constexpr uint32_t kKerbLineLayerStep = 4;
constexpr int32_t kKerbLineLayerOverride = 2;
constexpr float kKerbLineWidth = 0.6f;
constexpr float kKerbLineStep = 0.15f;
constexpr float kKerbLineU0 = 0.447265625f;
constexpr float kKerbLineU1 = 0.548828125f;
// The painted bands of planar markings.
constexpr uint32_t kMarkingBandSubKey = 12;
constexpr uint32_t kMarkingLineSubKey = 14;
constexpr uint32_t kMarkingLineElementType = 13;
constexpr float kMarkingLineRaise = 0.09f;
constexpr float kMarkingBandVScale = 0.04444444f;
struct MarkingBand {
  float raise, width, step, u0, u1;
};
// Both bands follow the same run: a narrow one, then one four times as wide with a lower raise.
// The narrow band has equal u values, so its texture doesn't change across the width.
constexpr MarkingBand kMarkingBands[2] = {{0.15f, 0.4f, 0.2f, 0.0625f, 0.0625f}, {0.1f, 1.6f, 0.8f, 0.125f, 0.5f}};

}  // namespace

// Decides the keys and element type first, then lets each emitter filter the area again by its own
// sub key, kind and grid type. An area without an element type draws nothing.
void LRHDAreaElementBuilder::BuildOutline() {
  const veld::lnds::LaneRoadArea& area = m_area;
  m_mainKey = LaneTool::FoldMainKey(area.mainkey);
  m_subKey = area.subkey;
  // Takes both keys by reference and may change them. The tests below therefore read the member
  // where the resulting key counts and area.subkey where the tile's own value counts.
  m_elementType = GetElementType(m_mainKey, m_subKey, area.kind);
  if (m_elementType == kLaneAreaNotBuilt) return;
  const uint64_t linkId = m_creator.CurrentElement().linkId;
  const int32_t type = m_elementType;
  bool edges = false;
  if (type == kLaneAreaTypeGround) {
    // Kind 9 is left out because IsKerbKind accepts it by default, and EmitKerbRunLines then draws
    // the kerb lines of its runs. Taking it here as well could draw the same line twice.
    edges = (m_subKey == 91 || m_subKey == 1) && area.kind != 9;
  } else if (type == kLaneAreaTypeIslandA) {
    edges = true;
  } else if (type != kLaneAreaTypeIslandB) {
    edges = (m_mainKey == kLaneAreaMainMarking && (area.subkey == 16 || area.subkey == 26)) ||
            (m_mainKey == kLaneAreaMainSurface && area.subkey == 2 && (area.kind == 24 || area.kind == 2));
  }
  if (edges) EmitEdgeRunLines(area, linkId);
  if (IsKerbKind(area)) EmitKerbRunLines(area, linkId);
  if (m_creator.GridType() == kLaneGridTypeDetail) EmitMarkingLines(area, m_mainKey, m_subKey, type, linkId);
}

// The pairs in uvs are index marks here, not texture coordinates. The quotient of the first mark
// by the point count selects the run, and the marks go to ExtractRun unreduced. An empty outline
// must return before that division.
void LRHDAreaElementBuilder::EmitEdgeRunLines(const veld::lnds::LaneRoadArea& area, uint64_t linkId) {
  if ((area.subkey != 1 && area.subkey != 91) || area.uvs == nullptr || m_creator.GridType() != kLaneGridTypeDetail)
    return;
  const uint32_t n = area.geometry.pointsCnt;
  if (n == 0) return;
  Points points;
  Fades fades;
  ForEachAreaIndexPair(area, [&](uint32_t k1, uint32_t k2, float) {
    const uint32_t code = k1 / n;
    if (code < kRunKerbLine || code > kRunKerbLine + 2) return;
    if (ExtractRun(points, fades, k1, k2, false, true)) EmitKerbLine(points, fades, linkId);
  });
}

void LRHDAreaElementBuilder::EmitMarkingLines(const veld::lnds::LaneRoadArea&, uint32_t, uint32_t, int32_t, uint64_t) {}

// Draws the painted bands only for sub key 12 areas that resolved to the marking type, and only if
// the style of the line's own sub key 14 is drawn. The area's sub key passes the filter, but the
// bands are submitted under 14.
void LRHDMarkingAreaBuilder::EmitMarkingLines(const veld::lnds::LaneRoadArea& area, uint32_t mainKey, uint32_t subKey,
                                              int32_t type, uint64_t linkId) {
  if (subKey != kMarkingBandSubKey || type != kLaneAreaTypeMarking || area.uvs == nullptr) return;
  if (!Creator().IsStyleDrawn(mainKey, kMarkingLineSubKey, false)) return;
  Points points;
  Fades fades;
  ForEachAreaIndexPair(area, [&](uint32_t k1, uint32_t k2, float) {
    // The fades are filled because ExtractRun returns them with the points. These bands don't use
    // them, unlike EmitKerbLine, which passes them on as point values.
    if (!ExtractRun(points, fades, k1, k2, false, true)) return;
    std::vector<LaneVec3f> raised;
    // This lift is added to the points themselves and comes on top of each band's own raise
    // setting.
    for (const LaneFloat3& p : points) raised.push_back(LaneVec3f{p.x, p.y, p.z + kMarkingLineRaise});
    for (const MarkingBand& b : kMarkingBands) {
      LRHDBandBuilder band(mainKey, kMarkingLineSubKey, &Creator());
      band.mainKey = mainKey;
      band.subKey = band.secondSubKey = kMarkingLineSubKey;
      band.elementType = kMarkingLineElementType;
      band.linkId = linkId;
      band.startValue = 0.0f;
      band.endValue = 1.0f;
      band.vStart = band.vEnd = -1.0;
      band.vOffset = band.secondVOffset = 0.0f;
      band.offsetSteps = band.secondOffsetSteps = 1;
      band.raiseHeight = b.raise;
      band.width = b.width;
      band.stepSize = b.step;
      band.uPair[0] = b.u0;
      band.uPair[1] = b.u1;
      band.vScale = kMarkingBandVScale;
      band.secondVScale = 1.0f;
      band.BuildPasses(raised, 0.0f);
    }
  });
}

// Needs one fade per point, since the fades become the band's point values. A run with fewer than
// two points or a differing fade count draws nothing.
void LRHDAreaElementBuilder::EmitKerbLine(const Points& points, const Fades& fades, uint64_t linkId) {
  if (points.size() < 2 || fades.size() != points.size()) return;
  if (!m_creator.IsStyleDrawn(kKerbLineMainKey, kKerbLineSubKey, false)) return;
  std::vector<LaneVec3f> raised;
  for (const LaneFloat3& p : points) raised.push_back(LaneVec3f{p.x, p.y, p.z + kKerbLineRaise});
  LRHDBandBuilder band(kKerbLineMainKey, kKerbLineSubKey, &m_creator);
  band.mainKey = kKerbLineMainKey;
  band.subKey = band.secondSubKey = kKerbLineSubKey;
  band.elementType = kKerbLineElementType;
  band.raiseHeight = LaneRaiseHeight(kKerbLineMainKey, kKerbLineSubKey, m_creator.Switches().firstBuilderSwitch() != 0);
  band.pointValues = fades;
  band.startValue = 0.0f;
  band.endValue = 1.0f;
  band.vStart = band.vEnd = -1.0;
  band.vScale = 0.0f;
  band.secondVScale = 1.0f;
  band.layerStep = kKerbLineLayerStep;
  band.layerOverride = kKerbLineLayerOverride;
  band.linkId = linkId;
  band.width = kKerbLineWidth;
  band.stepSize = kKerbLineStep;
  band.uPair[0] = kKerbLineU0;
  band.uPair[1] = kKerbLineU1;
  band.BuildPasses(raised, 0.0f);
}

// Draws the kerb body, the kerb line or both for each run, depending on its code. In grid type 14
// no kerb line is drawn, so a run of code 2 leaves nothing there.
void LRHDAreaElementBuilder::EmitKerbRunLines(const veld::lnds::LaneRoadArea& area, uint64_t linkId) {
  if ((area.subkey != 1 && !IsKerbKind(area)) || area.uvs == nullptr) return;
  const uint32_t n = area.geometry.pointsCnt;
  const bool detail = m_creator.GridType() == kLaneGridTypeDetail;
  Points points;
  Fades fades;
  ForEachAreaIndexPair(area, [&](uint32_t k1, uint32_t k2, float first) {
    // With no points the division is avoided, and the substitute codes 1 and -1 are both rejected
    // by the next test.
    const int32_t code = n == 0 ? (first < 0.0f ? 1 : -1) : static_cast<int32_t>(k1 / n);
    if (code != kRunKerbAndLine && code != kRunKerbOnly && code != kRunKerbLine) return;
    if (!ExtractRun(points, fades, k1, k2, false, true)) return;
    const bool sweep = code == kRunKerbAndLine || code == kRunKerbOnly || n == 0;
    if (!sweep) {
      if (detail && code == kRunKerbLine) EmitKerbLine(points, fades, linkId);
      return;
    }
    // Leaving here also drops the kerb line of a code 3 run, because that line is drawn only after
    // the sweep.
    if (!m_creator.IsStyleDrawn(kLaneKerbStyleMainKey, kLaneKerbStyleSubKey, false)) return;
    // Grid type 14 sweeps the three-point kerb, grid type 13 the kerb
    // profile (its end caps and kerb line wait for their builders).
    LRHDProfileSweeper sweeper(m_creator, this);
    if (detail) {
      // The sweep gets full fades of 1 for every point. The run's own fades reach only the kerb
      // line drawn afterwards.
      sweeper.SweepKerbProfilePair(points, Fades(points.size(), 1.0f), 1, 0.0f, 1.0f, linkId, false, false);
    } else {
      LaneSweepPath path;
      for (const LaneFloat3& p : points) path.points.push_back(LaneVec3f{p.x, p.y, p.z});
      path.fades.assign(points.size(), 1.0f);
      if (!LRHDProfileSweeper::PreparePath(path, false)) return;
      LaneSweepStyle style;
      style.layer = kLaneKerbLayer;
      style.elementType = kLaneKerbElementType;
      sweeper.EmitProfileStrips(path, LaneProfile::ThreePointKerb(), 0.0f, 1.0f, linkId, style, true);
    }
    if (detail && code == kRunKerbAndLine) EmitKerbLine(points, fades, linkId);
  });
}

// Offsets each point to both sides and joins the two rows into a strip. The caller must first put
// exactly one value per position into the creator's pending list, or nothing is drawn. A closed
// outline must repeat its first point at the end.
void LRHDAreaElementBuilder::EmitOutlineBand(const Points& positions, bool closed, uint64_t linkId) {
  const size_t n = positions.size();
  std::vector<float>& pending = m_creator.Values().Pending();
  if (n <= 1 || pending.size() != n) return;
  // Mitred plan normals of the outline.
  std::vector<LaneFloat3> band(2 * n);
  for (size_t i = 0; i < n; ++i) {
    auto direction = [&](size_t a, size_t b) {
      const double dx = static_cast<double>(positions[b].x) - positions[a].x;
      const double dy = static_cast<double>(positions[b].y) - positions[a].y;
      const double length = hypot(dx, dy);
      return length > 0.0 ? std::pair<double, double>{dx / length, dy / length} : std::pair<double, double>{0, 0};
    };
    std::pair<double, double> in{0.0, 0.0};
    std::pair<double, double> out{0.0, 0.0};
    // In a closed outline the last point equals point 0, so the segment arriving at point 0 starts
    // at n - 2. Using n - 1 would give a segment of no length.
    if (i > 0) {
      in = direction(i - 1, i);
    } else if (closed && n > 2) {
      in = direction(n - 2, 0);
    }
    if (i + 1 < n) {
      out = direction(i, i + 1);
    } else if (closed && n > 2) {
      out = direction(0, 1);
    }
    // An open end has one segment, which stands in for the absent one. The end is then cut square,
    // with a mitre scale of 1.
    if (i == 0 && !(closed && n > 2)) in = out;
    if (i + 1 == n && !(closed && n > 2)) out = in;
    double nx = -(in.second + out.second);
    double ny = in.first + out.first;
    const double length = hypot(nx, ny);
    double scale = 1.0;
    if (length > 0.0) {
      nx /= length;
      ny /= length;
      // The mitre: the offset keeps the band's width across both segments.
      const double cosHalf = nx * -out.second + ny * out.first;
      // For a right-angled corner cosHalf is about 0.707, so the scale is 1.414 and the offset
      // grows from 0.2 to about 0.283. Sharp corners are held at scale 5, an offset of 1.0, since
      // the mitre would otherwise grow without limit.
      scale = fabs(cosHalf) > 0.2 ? 1.0 / cosHalf : 5.0;
    }
    const LaneFloat3& p = positions[i];
    band[i] = LaneFloat3{static_cast<float>(p.x + nx * kOutlineHalfWidth * scale),
                         static_cast<float>(p.y + ny * kOutlineHalfWidth * scale), p.z};
    band[n + i] = LaneFloat3{static_cast<float>(p.x - nx * kOutlineHalfWidth * scale),
                             static_cast<float>(p.y - ny * kOutlineHalfWidth * scale), p.z};
  }
  std::vector<uint32_t> indexes;
  for (uint32_t f = 0; f + 1 < n; ++f) {
    const uint32_t m = static_cast<uint32_t>(n);
    // Vertices 0 to n - 1 form one side and n to 2n - 1 the other. With three points, the first
    // segment gives triangles (0, 1, 3) and (3, 1, 4).
    indexes.insert(indexes.end(), {f, f + 1, m + f, m + f, f + 1, m + f + 1});
  }
  std::vector<LaneFloat4> textures(2 * n, kOutlineTexture);
  // The values are repeated so that both vertex rows have one per vertex. The copy is needed
  // because a vector can't insert a range of its own elements.
  const std::vector<float> values = pending;
  pending.clear();
  pending.insert(pending.end(), values.begin(), values.end());
  pending.insert(pending.end(), values.begin(), values.end());
  uint32_t mainKey = kOutlineMainKey;
  uint32_t subKey = kOutlineSubKey;
  LaneElementRecord* record = nullptr;
  if (m_creator.IsLit()) {
    record = m_creator.SubmitProfiledElement(band.data(), textures.data(), static_cast<int32_t>(2 * n), indexes.data(),
                                             static_cast<int32_t>(indexes.size()), mainKey, subKey, kOutlineElementType,
                                             false, false, linkId, nullptr);
  } else {
    record = m_creator.SubmitPlainElement(band.data(), textures.data(), static_cast<int32_t>(2 * n), indexes.data(),
                                          static_cast<int32_t>(indexes.size()), mainKey, subKey, kOutlineElementType,
                                          false, false, linkId, nullptr);
  }
  // Without a record, the values are dropped here so that they can't be taken for those of a later
  // element.
  if (record == nullptr) pending.clear();
}

// Walks the outline once, collecting positions and pending values in step, and emits a band at
// each break. The last piece runs back to point 0. Areas whose pair count differs from their point
// count are ignored.
void LRHDAreaElementBuilder::BuildKerbOutline(uint64_t linkId) {
  const veld::lnds::LaneRoadArea& area = m_area;
  const uint32_t n = area.geometry.pointsCnt;
  if (n == 0 || area.uvs == nullptr || area.uvCount != n) return;
  const double first = area.uvs[0].first;
  // Break marks are stored as point count plus point index, so the first must be a whole number
  // from n up to 2n. With 10 points, 13 means a break at point 3.
  const bool marks = fabs(first - floor(first + 0.5)) <= kMarkEpsilon && first > n - 0.5 && first <= 2.0 * n + 0.5;
  if (!marks) {
    for (uint32_t i = 0; i < area.uvCount; ++i) {
      // Without break marks, every entry must be -1 for the outline to count as unbroken. Any
      // other value leaves the area without a band.
      if (fabs(area.uvs[i].first - kNoBreak) > kNoBreakEpsilon) return;
    }
  }
  m_pointValues.resize(n, 0.0f);
  Points positions;
  std::vector<float>& pending = m_creator.Values().Pending();
  pending.clear();
  uint32_t mark = 0;
  bool broke = false;
  for (uint32_t k = 0; k < n; ++k) {
    const veld::lnds::LaneVec3d& p = area.geometry.points[k];
    positions.push_back(LaneFloat3{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
    pending.push_back(m_pointValues[k]);
    // Only the next mark is compared, so marks must rise strictly; a repeated or smaller one would
    // stop all later cuts. After a break at point 3 the next piece starts at point 4, leaving the
    // segment between them without a band.
    if (marks && mark < area.uvCount && n + k == LaneAreaIndexOf(area.uvs[mark].first)) {
      EmitOutlineBand(positions, false, linkId);
      positions.clear();
      pending.clear();
      ++mark;
      broke = true;
    }
  }
  const veld::lnds::LaneVec3d& p0 = area.geometry.points[0];
  positions.push_back(LaneFloat3{static_cast<float>(p0.x), static_cast<float>(p0.y), static_cast<float>(p0.z)});
  pending.push_back(m_pointValues[0]);
  // Only an outline without cuts is closed and mitred at point 0. If the break was at the last
  // point, this piece holds point 0 alone, EmitOutlineBand returns early, and the clear below
  // removes its leftover value.
  EmitOutlineBand(positions, !broke, linkId);
  pending.clear();
}

}  // namespace lane
