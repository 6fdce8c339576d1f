/*
 * Lays text labels along the roads and curbs of one tile. Create first indexes roads, lane groups
 * and curbs by id, then turns each record of a known kind into a path, simplifies it and passes it
 * to the label component. The laid-out items gather in one batch per distinct source, with
 * m_sources and m_batches kept at matching indexes, and the batches are attached to the resource
 * at the end. The id maps hold pointers into the tile, so the tile's lists must stay in place
 * while paths are built.
 */
#include "map_lane/render/furniture/lane_text_creator.h"

#include <math.h>

#include <algorithm>

#include "map_base/core/keys/data_level.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/lane_hd_creator.h"

namespace lane {

namespace {

using veld::lnds::LaneGeometry;

constexpr double kLineEpsilon = 1e-8;
constexpr uint32_t kBoundaryGroupKindLine = 1;
constexpr uint32_t kRoadLevelFirst = 1;
constexpr uint32_t kRoadLevelSecond = 2;

// Only the points added by this call are reversed; what `out` already held keeps its order, so
// chains can be joined in one vector.
void AppendPoints(const veld::lnds::LaneVec3d* points, uint16_t count, bool reversed, LRHDLaneTextCreator::Path& out) {
  const size_t start = out.size();
  for (uint16_t i = 0; i < count; ++i) {
    const veld::lnds::LaneVec3d& p = points[i];
    out.push_back(LaneVec3f{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
  }
  if (reversed) std::reverse(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
}

void AppendGeometry(const LaneGeometry& geometry, bool reversed, LRHDLaneTextCreator::Path& out) {
  AppendPoints(geometry.points, geometry.pointsCnt, reversed, out);
}

// Length fractions of a polyline; false when it has no length.
bool Fractions(const LRHDLaneTextCreator::Path& line, std::vector<double>& out) {
  // Running lengths of 0, 5 and 20 become 0, 0.25 and 1. The length test also keeps the division
  // below away from zero.
  LaneTool::CumulativeLengths(line.data(), line.size(), false, out);
  if (out.empty() || out.back() <= kLineEpsilon) return false;
  const double total = out.back();
  for (double& f : out) f /= total;
  return true;
}

// The length is the number of bytes in the string, not of characters. A null list leaves its
// vector empty whatever its count says.
maco::PathLabelText TextEntry(const std::string& text, const veld::lnds::LaneIdLists& lists) {
  maco::PathLabelText entry;
  entry.text = text;
  entry.length = static_cast<uint32_t>(text.size());
  if (lists.first != nullptr) entry.first.assign(lists.first, lists.first + lists.firstCount);
  if (lists.second != nullptr) entry.second.assign(lists.second, lists.second + lists.secondCount);
  return entry;
}

}  // namespace

LRHDLaneTextCreator::LRHDLaneTextCreator(LRHDCreator& creator) : m_creator(creator) {}

LRHDLaneTextCreator::~LRHDLaneTextCreator() {
  m_path.clear();
  m_simplified.clear();
  m_local.clear();
}

// A road is entered under its own id and its twin's, so a record may name either direction. Since
// emplace keeps an existing entry, the first object with a given id wins.
void LRHDLaneTextCreator::Index(const veld::lnds::LndsTile& tile) {
  for (const veld::lnds::LaneLowLevelRoad& road : tile.lowLevelRoads) {
    m_roads.emplace(road.roadId, &road);
    m_roads.emplace(LaneLinkTwin(road.roadId), &road);
  }
  for (const veld::lnds::LaneGroup& group : tile.laneGroups) m_groups.emplace(group.linkId, &group);
  for (const veld::lnds::LaneCurbLine& curb : tile.curbLines) m_curbs.emplace(curb.id, &curb);
}

maco::MapCoreLabelComponent* LRHDLaneTextCreator::LabelComponent() const {
  maco::PointLabelServices* services = maco::GetPointLabelServices(m_creator.Framework());
  return services != nullptr ? services->labels : nullptr;
}

// Both lines are measured as fractions of their own length, so they may differ in length and point
// count. Only z is written; the road keeps its x and y.
bool LRHDLaneTextCreator::TakeBoundaryHeights(Path& road, const Path& boundary) {
  if (road.size() < 2 || boundary.empty()) return false;
  std::vector<double> r;
  std::vector<double> b;
  if (!Fractions(road, r) || !Fractions(boundary, b)) return false;
  // The segment index only moves forward, since the fractions of the road never fall, and it stops
  // at the boundary's last segment. With boundary fractions 0, 0.5, 1 and heights 10, 12, 20, a
  // road point at 0.75 lies halfway along the second segment and gets 16.
  size_t segment = 0;
  for (size_t i = 0; i < road.size(); ++i) {
    const double t = r[i];
    while (segment + 2 < b.size() && b[segment + 1] < t) ++segment;
    const size_t next = std::min(segment + 1, boundary.size() - 1);
    const double span = b[next] - b[segment];
    // Boundary points that coincide leave no span to divide by, so the later point's height is
    // taken as it is.
    if (span <= kLineEpsilon) {
      road[i].z = boundary[next].z;
    } else {
      const double s = std::min(std::max((t - b[segment]) / span, 0.0), 1.0);
      road[i].z = static_cast<float>(boundary[segment].z + (boundary[next].z - boundary[segment].z) * s);
    }
  }
  return true;
}

// An id that fails a test is skipped without ending the chain, so the path then runs straight from
// the road before it to the road after it.
bool LRHDLaneTextCreator::BuildRoadTextPath(const veld::lnds::LaneTextRecord& record, Path& path) {
  path.clear();
  const auto& suppressed = m_creator.Tables().suppressedLaneGroups;
  for (uint16_t i = 0; record.ids != nullptr && i < record.idCount; ++i) {
    const uint64_t id = record.ids[i];
    auto road = m_roads.find(id);
    if (road == m_roads.end() || road->second->geometry.pointsCnt < 2 || road->second->geometry.points == nullptr)
      continue;
    // The tile keeps low-level roads in degrees (the lane and curb lines
    // are in builder metres by now): the path is made in metres.
    const LaneGeometry& geometry = road->second->geometry;
    // The conversion works in place, so it is given a copy and the tile's own points stay in
    // degrees.
    m_local.assign(geometry.points, geometry.points + geometry.pointsCnt);
    m_creator.GeoToLocal(m_local.data(), m_local.size(), true);
    Path points;
    AppendPoints(m_local.data(), geometry.pointsCnt, (id & kLaneLinkDirectionBit) != 0, points);
    // A road with a lane group needs a usable first boundary for its heights, or it is dropped. A
    // road without one keeps its own heights, but only at the two accepted levels.
    auto group = m_groups.find(id);
    if (group != m_groups.end()) {
      const veld::lnds::LaneGroup& g = *group->second;
      if (g.boundaryGroupCount == 0 || g.boundaryGroups == nullptr || suppressed.count(g.linkId) != 0) continue;
      const veld::lnds::LaneBoundaryGroup& first = g.boundaryGroups[0];
      if (first.kind != kBoundaryGroupKindLine || first.boundaryCount == 0 || first.boundaries == nullptr) continue;
      Path boundary;
      AppendGeometry(first.boundaries[0].geometry, false, boundary);
      if (!TakeBoundaryHeights(points, boundary)) continue;
    } else if (road->second->level != kRoadLevelFirst && road->second->level != kRoadLevelSecond) {
      continue;
    }
    path.insert(path.end(), points.begin(), points.end());
  }
  return path.size() > 1;
}

// Curb points are taken in stored order with their own heights; unlike roads, they need no
// conversion, reversal or boundary.
bool LRHDLaneTextCreator::BuildCurbTextPath(const veld::lnds::LaneTextRecord& record, Path& path) {
  path.clear();
  const auto& suppressed = m_creator.Tables().suppressedLaneGroups;
  for (uint16_t i = 0; record.ids != nullptr && i < record.idCount; ++i) {
    const uint64_t id = record.ids[i];
    auto curb = m_curbs.find(id);
    if (curb == m_curbs.end()) continue;
    if (suppressed.count(m_creator.AreaGroupOf(id)) != 0) continue;
    const LaneGeometry& geometry = curb->second->geometry;
    if (geometry.pointsCnt < 2 || geometry.points == nullptr) continue;
    AppendGeometry(geometry, false, path);
  }
  return path.size() > 1;
}

bool LRHDLaneTextCreator::CreateTextLabel(const LaneTextLabel& label, const Path& path) {
  if (path.size() < 2 || m_creator.FindStyleEntry(label.mainKey, label.subKey) == nullptr) return false;
  maco::MapCoreLabelComponent* component = LabelComponent();
  if (component == nullptr || (label.texts.empty() && label.tails.empty())) return false;
  maco::PathLabelSourceRequest request;
  request.mainKey = label.mainKey;
  request.subKey = label.subKey;
  request.extraValue = label.extraValue;
  request.texts = label.texts;
  request.tails = label.tails;
  request.code = kLaneTextLabelCode;
  request.value = kLaneTextLabelValue;
  vitrel::SmartPtr<vitrel::RefCounted> source = component->CreatePathLabelSource(request);
  if (!source) return false;
  std::vector<maco::PathLabelPoint> world;
  world.reserve(path.size());
  for (const LaneVec3f& p : path) {
    maco::PathLabelPoint w;
    m_creator.LocalToWorld(p.x, p.y, p.z, &w.x, &w.y, &w.z);
    world.push_back(w);
  }
  maco::PathLabelLayout layout;
  const int32_t level = maco::GetDataLevel(kLaneTextDataType, kLaneTextZoom);
  if (!component->LayoutPathLabel(source.Get(), world, level, layout) || layout.items.empty()) return false;
  // Sources are compared by address: a label whose source was seen before adds its items to that
  // source's batch, and a new source opens a batch at the same index.
  size_t found = 0;
  while (found < m_sources.size() && m_sources[found].Get() != source.Get()) ++found;
  if (found == m_sources.size()) {
    m_sources.push_back(source);
    m_batches.push_back(vitrel::MakeSmart<maco::LabelBatch>());
  }
  // One placement serves the whole layout, so when either of its last two values is positive it
  // replaces the anchor of every item.
  if (layout.placement[2] > 0.0 || layout.placement[3] > 0.0) {
    for (maco::LabelRequestItem& item : layout.items) {
      item.anchor.Set(layout.placement[0], layout.placement[1], layout.placement[2], layout.placement[3]);
    }
  }
  m_batches[found]->AppendItems(layout.items);
  return true;
}

bool LRHDLaneTextCreator::Create(veld::lnds::LndsTile& tile) {
  if (tile.textRecords.empty()) return false;
  Index(tile);
  for (const veld::lnds::LaneTextRecord& record : tile.textRecords) {
    // A record of any other kind yields no path and is passed over.
    const bool built = record.kind == kLaneTextKindRoads   ? BuildRoadTextPath(record, m_path)
                       : record.kind == kLaneTextKindCurbs ? BuildCurbTextPath(record, m_path)
                                                           : false;
    if (!built) continue;
    LaneTool::Simplify(m_path, kLaneTextSimplifyTolerance, m_simplified);
    if (m_simplified.size() < 2) continue;
    LaneTextLabel label;
    label.mainKey = record.valueA;
    label.subKey = record.codeA;
    label.extraValue = record.valueB;
    label.name = record.name;
    label.tailText = record.tailText;
    label.texts[record.text] = TextEntry(record.name, record.lists);
    if (!record.tailName.empty() && !record.tailText.empty()) {
      label.tails[record.tailName] = TextEntry(record.tailText, record.tailLists);
    }
    // The result is not used: a label that cannot be made leaves the remaining records unaffected.
    CreateTextLabel(label, m_simplified);
  }
  CZvLRBaseResource* resource = m_creator.Resource();
  for (size_t i = 0; i < m_batches.size(); ++i) {
    // The key is the source's address; m_sources keeps a reference, so that address cannot pass to
    // another source while this creator lives.
    m_batches[i]->SetSourceKey(reinterpret_cast<uintptr_t>(m_sources[i].Get()));
    if (resource != nullptr) resource->AttachLabelBatch(m_batches[i].Get());
  }
  return true;
}

}  // namespace lane
