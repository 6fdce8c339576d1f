/*
 * Gathers the drawable contents of lane tiles. A grid makes a resource for its render mode and
 * binds itself to it; the resource then collects elements, geometry and render items until
 * ResetBuild empties it for another build. LaneLinkIndex is filled from one parsed tile by Reset,
 * which has to run before link states can be found and given elements.
 */
#include "map_lane/render/grid/lane_render_grid.h"

#include <algorithm>

#include "map_lane/render/scene/lane_scene_constants.h"
#include "qtk/grid_key.h"
#include "qtk/tile_math.h"

namespace lane {

namespace {
// Elements a resource reserves room for.
constexpr size_t kReservedElements = 16;
}  // namespace

CZvLRBaseResource::CZvLRBaseResource(int32_t renderMode) : m_renderMode(renderMode) {
  m_elements.reserve(kReservedElements);
  m_renderItems.reserve(kReservedElements);
}

CZvLRBaseResource::~CZvLRBaseResource() = default;

// The totals add up and the top level is a maximum, so after ResetBuild, which sets it to 0,
// negative level codes leave no mark.
void CZvLRBaseResource::AddElement(uint32_t element, uint32_t vertexCount, uint32_t indexCount, int32_t levelCode) {
  m_elements.push_back(element);
  m_vertexTotal += vertexCount;
  m_indexTotal += indexCount;
  m_topLevel = std::max(m_topLevel, levelCode);
}

void CZvLRBaseResource::ResetBuild() {
  m_elements.clear();
  m_vertexTotal = 0;
  m_indexTotal = 0;
  m_topLevel = 0;
  m_renderItems.clear();
  m_labelBatches.clear();
  ClearGeometry();
  m_elementStates.clear();
  m_built = LaneBuiltTile();
  m_tables = LaneResourceTables();
  m_batches.clear();
  m_namedElements = nullptr;
}

// An index is handed out because the vector may move its entries as it grows; a pointer from
// GetGeometry is good only until the next AddGeometry or ClearGeometry.
uint32_t CZvLRBaseResource::AddGeometry() {
  m_geometry.emplace_back();
  return static_cast<uint32_t>(m_geometry.size() - 1);
}

LaneElementGeometry* CZvLRBaseResource::GetGeometry(uint32_t index) {
  return index < m_geometry.size() ? &m_geometry[index] : nullptr;
}

void CZvLRBaseResource::ClearGeometry() { std::vector<LaneElementGeometry>().swap(m_geometry); }

void LaneLinkIndex::Reset(const veld::lnds::LndsTile& tile) {
  tileId = tile.tileID;
  flagged.clear();
  nodes.clear();
  states.clear();
  for (const veld::lnds::LaneGroup& group : tile.laneGroups) {
    // Only groups with the direction bit set get a flag and a state, so FindLinkState answers null
    // for links that never appear with it.
    if ((group.linkId & kLaneLinkDirectionBit) == 0) continue;
    const uint64_t base = LaneLinkBase(group.linkId);
    flagged.insert(base);
    states[base].linkId = base;
  }
  // The excluded ids have to be complete before the id groups are walked, since each list is
  // checked against them just once.
  std::unordered_set<uint64_t> excluded;
  for (const veld::lnds::LaneRoadArea& area : tile.roadAreas) excluded.insert(area.id);
  for (const veld::lnds::LaneCurbLine& curb : tile.curbLines) {
    if (curb.kind == kLaneCurbKindNoLink) excluded.insert(curb.id);
  }
  for (const veld::lnds::LaneIdGroup& group : tile.idGroups) {
    for (uint32_t l = 0; group.lists != nullptr && l < group.listCount; ++l) {
      const veld::lnds::LaneIdList& list = group.lists[l];
      if (list.ids == nullptr || list.idCount == 0 || excluded.count(list.id) != 0) continue;
      // Lists with the same id share one node: their members merge, and groupId is that of the
      // last one.
      LaneLinkNode& node = nodes[list.id];
      node.listId = list.id;
      node.groupId = group.id;
      for (uint8_t i = 0; i < list.idCount; ++i) node.members.insert(LaneLinkBase(list.ids[i]));
    }
  }
}

LaneLinkState* LaneLinkIndex::FindLinkState(uint64_t id) {
  auto found = states.find(LaneLinkBase(id));
  return found == states.end() ? nullptr : &found->second;
}

size_t LaneLinkIndex::AddLinkElement(LaneLinkState& state, uint64_t linkId, float value) {
  LaneLinkElement element;
  element.value = value;
  element.direction = (linkId & kLaneLinkDirectionBit) != 0 ? 1 : 0;
  state.elements.push_back(element);
  const size_t index = state.elements.size() - 1;
  // A negative first means no element yet. The first call on such an empty state stores 0; the
  // second returns 1 and leaves first at 0.
  if (state.first < 0) state.first = static_cast<int32_t>(index);
  return index;
}

void CZvLRBaseResource::AttachRenderItem(vitrel::RefCounted* item) {
  if (item != nullptr) m_renderItems.emplace_back(item);
}

CZvLaneRenderGrid::CZvLaneRenderGrid(maco::TileSource* source, int32_t renderMode)
    : CZvCommonGrid(source), m_renderMode(renderMode) {
  // Both render modes carry the same data type, which AddExtent puts into its keys.
  SetDataType(static_cast<int32_t>(kLaneDataTypeMain));
}

CZvLaneRenderGrid::~CZvLaneRenderGrid() = default;

bool CZvLaneRenderGrid::AcceptData(CZvCommonGridData* record, vitrel::GraphicsResource* resource, bool replacement) {
  (void)record;
  (void)replacement;
  return resource != nullptr;
}

vitrel::SmartPtr<CZvLRBaseResource> CZvLaneRenderGrid::MakeResource() const {
  switch (m_renderMode) {
    case kLaneRenderModeFull:
      return vitrel::MakeSmart<CZvLRFullResource>();
    case kLaneRenderModeLowLevel:
      return vitrel::MakeSmart<CZvLRLowLevelResource>();
    default:
      return nullptr;
  }
}

vitrel::SmartPtr<CZvCommonGridResource> CZvLaneRenderGrid::CreateGridResource() {
  vitrel::SmartPtr<CZvLRBaseResource> resource = MakeResource();
  if (resource) resource->BindGrid(this);
  return vitrel::SmartPtr<CZvCommonGridResource>(resource.Get());
}

CZvLRBaseResource* CZvLaneRenderGrid::GetSecondResource() {
  // Made on the first request and then kept. The grid holds the reference and the caller gets a
  // plain pointer, null for an unknown mode.
  if (!m_second) {
    m_second = MakeResource();
    if (m_second) m_second->BindGrid(this);
  }
  return m_second.Get();
}

bool CZvLaneRenderGrid::AddExtent(uint32_t laneTileId, double minX, double minY, double maxX, double maxY,
                                  float maxHeight, float minHeight) {
  int32_t column = 0;
  int32_t row = 0;
  int32_t level = 0;
  // The id is decoded before anything is stored, so a bad one adds no extent. A repeated id adds a
  // second entry.
  if (!qtk::geo::MortonDecode(laneTileId, column, row, level)) return false;
  LaneTileExtent extent;
  extent.key = qtk::MakeGridKeyEx(level, column, row, static_cast<uint32_t>(GetDataType()), 0);
  extent.minX = minX;
  extent.minY = minY;
  extent.maxX = maxX;
  extent.maxY = maxY;
  extent.maxHeight = maxHeight;
  extent.minHeight = minHeight;
  m_extents.push_back(extent);
  return true;
}

void CZvLaneRenderGrid::SetTileBounds(const int64_t bounds[4], double height) {
  std::copy(bounds, bounds + 4, m_tileBounds);
  m_height = height;
}

}  // namespace lane
