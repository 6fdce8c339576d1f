#include "map_lane/render/areas/lane_curb_edge_builder.h"

#include <math.h>

#include <algorithm>

#include "map_lane/render/areas/lane_area_builder.h"
#include "map_lane/render/areas/lane_profile_sweeper.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_tool_values.h"

namespace lane {

namespace {

constexpr double kSamePoint = 1e-8;
constexpr float kRunPointDistance = 0.01f;

}  // namespace

bool IsCurbEdgeArea(int32_t elementType, const veld::lnds::LaneRoadArea& area) {
  return elementType == kLaneAreaTypeIslandA ||
         (area.mainkey == kLaneAreaMainSurface && area.subkey == 2 && area.kind == 2);
}

bool LRHDCurbEdgeBuilder::ExtractOutline(const veld::lnds::LaneRoadArea& area, uint32_t first, uint32_t last,
                                         bool reverse, Points& points, Fades& fades) {
  points.clear();
  fades.clear();
  const uint32_t n = area.geometry.pointsCnt;
  if (n == 0 || area.geometry.points == nullptr) return false;
  if (first >= n && last >= n) {
    first %= n;
    last %= n;
  }
  if (first > last || last >= n) return false;
  for (uint32_t i = first; i <= last; ++i) {
    const veld::lnds::LaneVec3d& p = area.geometry.points[reverse ? last - (i - first) : i];
    if (!points.empty()) {
      const LaneFloat3& q = points.back();
      if (fabs(q.x - p.x) <= kSamePoint && fabs(q.y - p.y) <= kSamePoint && fabs(q.z - p.z) <= kSamePoint) continue;
    }
    points.push_back(LaneFloat3{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
    fades.push_back(LaneTool::EdgeFade(false, p.z));
  }
  return points.size() >= 2;
}

bool LRHDCurbEdgeBuilder::SplitOutline(const veld::lnds::LaneRoadArea& area, const Points& points, const Fades& fades,
                                       std::vector<Points>& runs, std::vector<Fades>& runFades, bool& closed) {
  runs.clear();
  runFades.clear();
  closed = false;
  const uint32_t count = area.uvCount;
  if (count != area.geometry.pointsCnt || points.size() != count || fades.size() != count || area.uvs == nullptr)
    return false;
  Points run;
  Fades runFade;
  uint32_t marker = 0;
  for (uint32_t i = 0; i < count; ++i) {
    run.push_back(points[i]);
    runFade.push_back(fades[i]);
    if (marker < count && LaneAreaIndexOf(area.uvs[marker].first) == count + i) {
      runs.push_back(std::move(run));
      runFades.push_back(std::move(runFade));
      run.clear();
      runFade.clear();
      ++marker;
    }
  }
  if (!run.empty()) {
    runs.push_back(std::move(run));
    runFades.push_back(std::move(runFade));
  }
  if (runs.size() >= 2) {
    // The outline wraps: the last run continues into the first.
    Points& head = runs.front();
    Fades& headFades = runFades.front();
    head.insert(head.begin(), runs.back().begin(), runs.back().end());
    headFades.insert(headFades.begin(), runFades.back().begin(), runFades.back().end());
    runs.pop_back();
    runFades.pop_back();
  }
  for (size_t r = 0; r < runs.size(); ++r)
    LRHDAreaElementBuilder::DropClosePoints(runs[r], runFades[r], kRunPointDistance);
  if (marker == 0 && runs.size() == 1 && runs[0].size() > 2) {
    closed = true;
    runs[0].push_back(runs[0].front());
    runFades[0].push_back(runFades[0].front());
  }
  return runs.size() == runFades.size();
}

void LRHDCurbEdgeBuilder::Build(const veld::lnds::LaneRoadArea& area, const LRHDAreaElementBuilder* owner) {
  (void)owner;
  if (!m_creator.IsStyleDrawn(kLaneCurbEdgeMainKey, kLaneCurbEdgeSubKey, false) || m_creator.IsMemoryWarning() ||
      m_creator.Switches().firstBuilderSwitch() != 0) {
    return;
  }
  if (area.geometry.pointsCnt == 0 || area.uvs == nullptr || area.uvCount == 0 || area.indexValues == nullptr ||
      area.indexCount == 0) {
    return;
  }
  const uint64_t linkId = m_creator.AreaGroupOf(area.id);
  Points outline;
  Fades outlineFades;
  if (!ExtractOutline(area, 0, area.geometry.pointsCnt - 1u, false, outline, outlineFades)) return;
  std::vector<Points> runs;
  std::vector<Fades> runFades;
  bool closed = false;
  if (!SplitOutline(area, outline, outlineFades, runs, runFades, closed)) return;

  const LaneBuildTables::HeightProfile* profile = m_creator.Tables().FindProfile(linkId);
  const LaneProfile& edge = m_creator.ProfileAt(kLaneCurbEdgeProfile);
  LaneCurrentElement& current = m_creator.CurrentElement();
  const LaneCurrentElement saved = current;
  std::vector<LaneFloat3> positions;
  std::vector<LaneFloat4> textures;
  std::vector<uint32_t> indexes;
  for (size_t r = 0; r < runs.size(); ++r) {
    Points& run = runs[r];
    Fades& fades = runFades[r];
    if (profile != nullptr && profile->points.size() >= 2) {
      std::vector<float> heights;
      heights.reserve(profile->points.size());
      for (const LaneFloat3& p : profile->points) heights.push_back(p.z);
      std::vector<float> lifted(run.size(), 0.0f);
      LaneTool::ProfileValuesAt(run.size(), run.data(), profile->points, heights, lifted.data());
      for (size_t i = 0; i < run.size(); ++i) run[i].z = lifted[i];
    }
    LRHDAreaElementBuilder::DropClosePoints(run, fades, kRunPointDistance);
    LaneSweepPath path;
    for (const LaneFloat3& p : run) path.points.push_back(LaneVec3f{p.x, p.y, p.z});
    path.fades = fades;
    if (!LRHDProfileSweeper::PreparePath(path, closed)) continue;
    LaneSweepStyle style;
    style.mainKey = kLaneCurbEdgeMainKey;
    style.subKey = kLaneCurbEdgeSubKey;
    style.elementType = kLaneCurbEdgeElementType;
    for (const LaneProfileStripe& stripe : edge.stripes) {
      if (!LRHDProfileSweeper::StripeMesh(path, stripe, nullptr, false, style, true, positions, textures, indexes))
        continue;
      // The fades are the per-point values; the element has no uniform
      // value.
      std::vector<float>& pending = m_creator.Values().Pending();
      pending.clear();
      for (float fade : fades) pending.insert(pending.end(), stripe.points.size(), fade);
      current.hasValue = 0;
      uint32_t mainKey = style.mainKey;
      uint32_t subKey = style.subKey;
      LaneElementRecord* record = m_creator.SubmitPlainElement(
          positions.data(), textures.data(), static_cast<int32_t>(positions.size()), indexes.data(),
          static_cast<int32_t>(indexes.size()), mainKey, subKey, style.elementType, true, false, linkId, nullptr);
      if (record == nullptr) {
        pending.clear();
        continue;
      }
      record->drawGroupIndex = kLaneCurbEdgeDrawGroup;
    }
  }
  current = saved;
}

}  // namespace lane
