/*
 * Draws raised edge strips along the outlines of areas by sweeping one fixed profile over them.
 * Build reads the outline with its fades, has it cut into runs at the break markers, and turns
 * each run into a path and then an element. Points and fades travel as parallel lists, so each
 * step that drops or adds a point must do the same to its fade. The creator's current element is
 * shared state that Build changes while it works and restores at the end.
 */
#include "map_lane/render/areas/lane_curb_edge_builder.h"

#include <math.h>

#include <algorithm>

#include "map_lane/render/areas/lane_area_builder.h"
#include "map_lane/render/areas/lane_profile_sweeper.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_tool_values.h"

namespace lane {

namespace {

constexpr double kSamePoint = 1e-8;
// Used twice per run, once after the cut and again after the heights may have changed.
constexpr float kRunPointDistance = 0.01f;

}  // namespace

// An element of type island A qualifies whatever its keys are; other areas need main key, sub key
// and kind to match together.
bool IsCurbEdgeArea(int32_t elementType, const veld::lnds::LaneRoadArea& area) {
  return elementType == kLaneAreaTypeIslandA ||
         (area.mainkey == kLaneAreaMainSurface && area.subkey == 2 && area.kind == 2);
}

// Reversal happens in the index: for points 2 to 5 the second step reads 5 - 1 = 4. A range of one
// point passes the checks but returns false, since a line needs two.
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
  // Marker index count + i stands for point i, so the lists must still match the outline one to
  // one.
  if (count != area.geometry.pointsCnt || points.size() != count || fades.size() != count || area.uvs == nullptr)
    return false;
  Points run;
  Fades runFade;
  uint32_t marker = 0;
  for (uint32_t i = 0; i < count; ++i) {
    run.push_back(points[i]);
    runFade.push_back(fades[i]);
    // Markers are taken in order from the front of uvs. With count 6 and one marker of index 8 the
    // runs are points 0-2 and 3-5; joined across the outline's start they become 3,4,5,0,1,2, an
    // open run that begins just behind the break.
    if (marker < count && LaneAreaIndexOf(area.uvs[marker].first) == count + i) {
      runs.push_back(std::move(run));
      runFades.push_back(std::move(runFade));
      // A moved-from vector has no guaranteed content, so both are cleared before they are filled
      // again.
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
  // Thinning comes after the join, so the seam between the last and the first run is covered too.
  for (size_t r = 0; r < runs.size(); ++r)
    LRHDAreaElementBuilder::DropClosePoints(runs[r], runFades[r], kRunPointDistance);
  // Only an outline without any break is a loop. Its first point and fade are repeated at the end
  // so that the sweep reaches its start again; two points or fewer stay an open line.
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
  // The point count was checked above, so subtracting 1 cannot wrap.
  if (!ExtractOutline(area, 0, area.geometry.pointsCnt - 1u, false, outline, outlineFades)) return;
  std::vector<Points> runs;
  std::vector<Fades> runFades;
  bool closed = false;
  if (!SplitOutline(area, outline, outlineFades, runs, runFades, closed)) return;

  const LaneBuildTables::HeightProfile* profile = m_creator.Tables().FindProfile(linkId);
  // The edges are submitted with flag byte 1.
  LaneProfile edge = m_creator.ProfileAt(kLaneCurbEdgeProfile);
  for (LaneProfileStripe& stripe : edge.stripes) stripe.flag = 1;
  LaneCurrentElement& current = m_creator.CurrentElement();
  // A copy of the shared state, written back after the loop. Inside the loop a failed run must use
  // continue, not return, or the restore would be skipped.
  const LaneCurrentElement saved = current;
  CZvLRBaseResource* resource = m_creator.Resource();
  LaneLinkState* linkState = resource != nullptr ? resource->GetTables().links.FindLinkState(linkId) : nullptr;
  for (size_t r = 0; r < runs.size(); ++r) {
    Points& run = runs[r];
    Fades& fades = runFades[r];
    if (profile != nullptr && profile->points.size() >= 2) {
      std::vector<float> heights;
      heights.reserve(profile->points.size());
      for (const LaneFloat3& p : profile->points) heights.push_back(p.z);
      std::vector<float> lifted(run.size(), 0.0f);
      LaneTool::ProfileValuesAt(run.size(), run.data(), profile->points, heights, lifted.data());
      // The profile height replaces the point's own height. The fades stay as computed from the
      // area's original heights.
      for (size_t i = 0; i < run.size(); ++i) run[i].z = lifted[i];
    }
    LRHDAreaElementBuilder::DropClosePoints(run, fades, kRunPointDistance);
    LaneSweepPath path;
    for (const LaneFloat3& p : run) path.points.push_back(LaneVec3f{p.x, p.y, p.z});
    path.fades = fades;
    // Needs the points and fades in place first; the frames and distances read below belong to
    // this path. A path that cannot be prepared costs only its own run.
    if (!LRHDProfileSweeper::PreparePath(path, closed)) continue;
    // The run's element context: the link's element-state records at level
    // 5, registered, owned by this builder; the fades are the per-point
    // texture values.
    LRHDElementContext context;
    context.builder = &m_creator;
    context.linkId = linkId;
    context.holder = linkState;
    context.owner = this;
    context.stateLevel = kLaneCurbEdgeStateLevel;
    context.registerRecord = 1;
    LaneSweepInput input;
    // The input holds pointers into `path`, which must therefore live until the element is built.
    // `last` is inclusive, 4 for five points, and is counted after PreparePath.
    input.frames = &path.frames;
    input.distances = &path.distances;
    input.textureValues = &path.fades;
    input.first = 0;
    input.last = static_cast<int32_t>(path.points.size()) - 1;
    input.winding = true;
    LaneProfileElementStyle style;
    style.mainKey = kLaneCurbEdgeMainKey;
    style.subKey = kLaneCurbEdgeSubKey;
    style.elementType = kLaneCurbEdgeElementType;
    style.value = kLaneCurbEdgeValue;
    // Reset for each run, so every element starts without a value left in the current element.
    current.hasValue = 0;
    LaneElementRecord* record = LaneTool::BuildProfileElement(context, input, edge, style);
    if (record != nullptr) record->drawGroupIndex = kLaneCurbEdgeDrawGroup;
  }
  current = saved;
}

}  // namespace lane
