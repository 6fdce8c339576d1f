// The low-detail build of the area element builders in grid types 13 and
// 14 (kerb profiles along kerb runs) and the outline band of kerb areas.
#include <math.h>

#include <vector>

#include "map_lane/render/areas/lane_area_builder.h"
#include "map_lane/render/areas/lane_group_kerb_creator.h"
#include "map_lane/render/areas/lane_profile_sweeper.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_tool_values.h"

namespace lane {

namespace {

constexpr int32_t kRunKerbOnly = 0;
constexpr int32_t kRunKerbLine = 2;
constexpr int32_t kRunKerbAndLine = 3;
constexpr float kOutlineHalfWidth = 0.2f;
constexpr LaneFloat4 kOutlineTexture{0.5f, 0.0f, 1.0f, 0.0f};
constexpr uint32_t kOutlineMainKey = 71014;
constexpr uint32_t kOutlineSubKey = 2;
constexpr uint32_t kOutlineElementType = 5;
constexpr double kMarkEpsilon = 1e-4;
constexpr double kNoBreak = -1.0;
constexpr double kNoBreakEpsilon = 0.01;

}  // namespace

void LRHDAreaElementBuilder::BuildOutline() {
  const veld::lnds::LaneRoadArea& area = m_area;
  m_mainKey = LaneTool::FoldMainKey(area.mainkey);
  m_subKey = area.subkey;
  m_elementType = GetElementType(m_mainKey, m_subKey, area.kind);
  if (m_elementType == kLaneAreaNotBuilt) return;
  // The edge-run lines and the marking bands come with the lane line
  // builder; the kerb runs are swept here.
  if (IsKerbKind(area)) EmitKerbRunLines(area, m_creator.CurrentElement().linkId);
}

void LRHDAreaElementBuilder::EmitKerbRunLines(const veld::lnds::LaneRoadArea& area, uint64_t linkId) {
  if ((area.subkey != 1 && !IsKerbKind(area)) || area.uvs == nullptr) return;
  const uint32_t n = area.geometry.pointsCnt;
  const bool detail = m_creator.GridType() == kLaneGridTypeDetail;
  Points points;
  Fades fades;
  for (uint32_t i = 0; i < area.uvCount; ++i) {
    const float first = area.uvs[i].first;
    const uint32_t k1 = LaneAreaIndexOf(first);
    const uint32_t k2 = LaneAreaIndexOf(area.uvs[i].second);
    if (k1 == kLaneAreaNoIndex || k2 == kLaneAreaNoIndex) continue;
    const int32_t code = n == 0 ? (first < 0.0f ? 1 : -1) : static_cast<int32_t>(k1 / n);
    if (code != kRunKerbAndLine && code != kRunKerbOnly && code != kRunKerbLine) continue;
    if (!ExtractRun(points, fades, k1, k2, false, true)) continue;
    const bool sweep = code == kRunKerbAndLine || code == kRunKerbOnly || n == 0;
    if (!sweep || !m_creator.IsStyleDrawn(kLaneKerbStyleMainKey, kLaneKerbStyleSubKey, false)) continue;
    // Grid type 14 sweeps the three-point kerb, grid type 13 the kerb
    // profile (its end caps and kerb line wait for their builders).
    LaneSweepPath path;
    for (const LaneFloat3& p : points) path.points.push_back(LaneVec3f{p.x, p.y, p.z});
    path.fades.assign(points.size(), 1.0f);
    if (!LRHDProfileSweeper::PreparePath(path, false)) continue;
    LRHDProfileSweeper sweeper(m_creator, this);
    LaneSweepStyle style;
    style.layer = kLaneKerbLayer;
    style.elementType = kLaneKerbElementType;
    sweeper.EmitProfileStrips(path, detail ? LaneProfile::KerbA(0.0f) : LaneProfile::ThreePointKerb(), 0.0f, 1.0f,
                              linkId, style, true);
  }
}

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
    indexes.insert(indexes.end(), {f, f + 1, m + f, m + f, f + 1, m + f + 1});
  }
  std::vector<LaneFloat4> textures(2 * n, kOutlineTexture);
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
  if (record == nullptr) pending.clear();
}

void LRHDAreaElementBuilder::BuildKerbOutline(uint64_t linkId) {
  const veld::lnds::LaneRoadArea& area = m_area;
  const uint32_t n = area.geometry.pointsCnt;
  if (n == 0 || area.uvs == nullptr || area.uvCount != n) return;
  const double first = area.uvs[0].first;
  const bool marks = fabs(first - floor(first + 0.5)) <= kMarkEpsilon && first > n - 0.5 && first <= 2.0 * n + 0.5;
  if (!marks) {
    for (uint32_t i = 0; i < area.uvCount; ++i) {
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
  EmitOutlineBand(positions, !broke, linkId);
  pending.clear();
}

}  // namespace lane
