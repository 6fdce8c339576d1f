// The element submission of the lane tile geometry builder: the shared
// operations with which every element creator hands one mesh to the
// builder (repairs, the append, the element's records and values).
#include <math.h>

#include <algorithm>
#include <limits>

#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/util/web_mercator.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/lane_element_memory.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_tool_values.h"
#include "map_lane/render/scene/lane_render_scene.h"
#include "render/base/memory.h"

namespace lane {

namespace {

// Ground elements take their texture coordinates from their positions;
// NaN coordinates and normals become fixed values. Only meshes with both
// positions and texture coordinates are touched.
void PrepareVertices(const LaneFloat3* positions, LaneFloat4* textures, LaneFloat3* normals, int32_t n,
                     uint32_t elementType) {
  // Without texture coordinates or positions the normals stay unrepaired too.
  if (textures == nullptr || positions == nullptr) return;
  for (int32_t i = 0; i < n; ++i) {
    LaneFloat4& texture = textures[i];
    // This overwrites whatever texture coordinates the creator supplied for a ground mesh, in the
    // creator's own array.
    if (elementType == kLaneElementTypeGround) {
      texture.u = static_cast<float>(static_cast<double>(positions[i].x) * kLaneGroundTexturePerMetre);
      texture.v = static_cast<float>(static_cast<double>(positions[i].y) * kLaneGroundTexturePerMetre);
    }
    // The test follows the ground step so that a NaN position, which yields a NaN coordinate, is
    // caught as well.
    if (std::isnan(texture.u)) texture.u = kLaneRepairedTexture;
    if (std::isnan(texture.v)) texture.v = kLaneRepairedTexture;
    if (normals == nullptr) continue;
    LaneFloat3& normal = normals[i];
    // One NaN component replaces the whole normal by straight up, since the other two alone would
    // not give a usable direction.
    if (std::isnan(normal.x) || std::isnan(normal.y) || std::isnan(normal.z)) normal = LaneFloat3{0.0f, 0.0f, 1.0f};
  }
}

}  // namespace

// Chooses the path of a mesh. A builder that is not lit takes the plain path whatever litOverride
// says. In a lit builder litOverride selects the lit path, the only one that uses normals and
// extra entries; without it the mesh goes through the profiled path, which ends in the plain one.
// All paths return null when the append refuses the mesh.
LaneElementRecord* LRHDCreator::SubmitElement(LaneFloat3* positions, LaneFloat4* textures, LaneFloat3* normals,
                                              int32_t vertexCount, const uint32_t* indexes, int32_t indexCount,
                                              uint32_t& mainKey, uint32_t& subKey, uint32_t elementType, bool flag1,
                                              bool flag2, uint64_t id, const LaneElementStateEntry* state,
                                              const LaneFloat3* extra, int32_t extraCount, bool litOverride) {
  if (!m_lit) {
    return SubmitPlainElement(positions, textures, vertexCount, indexes, indexCount, mainKey, subKey, elementType,
                              flag1, flag2, id, state);
  }
  if (litOverride) {
    return SubmitLitElement(positions, textures, normals, vertexCount, indexes, indexCount, mainKey, subKey,
                            elementType, flag1, flag2, id, state, extra, extraCount);
  }
  return SubmitProfiledElement(positions, textures, vertexCount, indexes, indexCount, mainKey, subKey, elementType,
                               flag1, flag2, id, state);
}

LaneElementRecord* LRHDCreator::SubmitPlainElement(LaneFloat3* positions, LaneFloat4* textures, int32_t vertexCount,
                                                   const uint32_t* indexes, int32_t indexCount, uint32_t& mainKey,
                                                   uint32_t& subKey, uint32_t elementType, bool flag1, bool flag2,
                                                   uint64_t id, const LaneElementStateEntry* state) {
  (void)flag1;
  const int32_t n = std::max(vertexCount, 0);
  PrepareVertices(positions, textures, nullptr, n, elementType);
  // The mark has to be taken before the append, because RegisterSubmission gets the size of this
  // element as the growth since the mark.
  m_mark = LaneSubmitMark{m_vertexBytes.used(), m_indexBytes.used(),
                          m_resource != nullptr ? m_resource->GetElements().size() : 0};
  LaneElementRecord* record = PlainAppend(positions, textures, vertexCount, indexes, indexCount, flag2);
  if (record == nullptr) {
    // A refused element leaves no values behind for the next one.
    m_values.Pending().clear();
    return nullptr;
  }
  // Finishing comes before registering: RegisterSubmission reads the level code that
  // FinishSubmission stores in the geometry record.
  FinishSubmission(record, mainKey, subKey, elementType, id, state);
  RegisterSubmission(record, mainKey, subKey, m_mark);
  return record;
}

// Adds values along a height profile to elements of the profiled type, then submits them as plain
// ones. The values wait as pending until FinishSubmission attaches them; for other types, pending
// values filled by the creator pass through unchanged.
LaneElementRecord* LRHDCreator::SubmitProfiledElement(LaneFloat3* positions, LaneFloat4* textures, int32_t vertexCount,
                                                      const uint32_t* indexes, int32_t indexCount, uint32_t& mainKey,
                                                      uint32_t& subKey, uint32_t elementType, bool flag1, bool flag2,
                                                      uint64_t id, const LaneElementStateEntry* state) {
  // The profile values read the positions only, so they may be taken
  // before the plain submission prepares the vertices.
  if (elementType == kLaneElementTypeProfiled && positions != nullptr) {
    const LaneCurrentElement saved = m_current;
    m_current.hasValue = 0;
    ProfileValues(positions, std::max(vertexCount, 0));
    // The caller's description must be back before the submission, as ApplyElementState copies its
    // value into the record. That value remains in use when no profile values get attached.
    m_current = saved;
  }
  return SubmitPlainElement(positions, textures, vertexCount, indexes, indexCount, mainKey, subKey, elementType, flag1,
                            flag2, id, state);
}

LaneElementRecord* LRHDCreator::SubmitLitElement(LaneFloat3* positions, LaneFloat4* textures, LaneFloat3* normals,
                                                 int32_t vertexCount, const uint32_t* indexes, int32_t indexCount,
                                                 uint32_t& mainKey, uint32_t& subKey, uint32_t elementType, bool flag1,
                                                 bool flag2, uint64_t id, const LaneElementStateEntry* state,
                                                 const LaneFloat3* extra, int32_t extraCount) {
  (void)flag1;
  const int32_t n = std::max(vertexCount, 0);
  PrepareVertices(positions, textures, normals, n, elementType);
  m_mark = LaneSubmitMark{m_vertexBytes.used(), m_indexBytes.used(),
                          m_resource != nullptr ? m_resource->GetElements().size() : 0};
  LaneElementRecord* record =
      LitAppend(positions, textures, normals, vertexCount, indexes, indexCount, flag2, extra, extraCount);
  if (record == nullptr) {
    // A refused element leaves no values behind for the next one.
    m_values.Pending().clear();
    return nullptr;
  }
  FinishSubmission(record, mainKey, subKey, elementType, id, state);
  // A forced value has to be written after FinishSubmission, because attaching vertex values there
  // resets the uniform value. The record can then carry both the vertex value flag and a uniform
  // value.
  if (m_current.force != 0) record->uniformValue = m_current.value;
  RegisterSubmission(record, mainKey, subKey, m_mark);
  return record;
}

// Fills in what the append does not get passed: keys, type, level, state and values. The record
// must be an entry of m_records, as its index is worked out from its address. Each flag handled
// here is either set or cleared, so its outcome does not depend on what the record held before.
void LRHDCreator::FinishSubmission(LaneElementRecord* record, uint32_t mainKey, uint32_t subKey, uint32_t elementType,
                                   uint64_t id, const LaneElementStateEntry* state) {
  if (m_laneGroupPass) {
    record->flags |= kLaneElemLaneGroupPass;
  } else {
    record->flags &= ~kLaneElemLaneGroupPass;
  }
  LaneElementGeometry* geometry = m_resource->GetGeometry(record->resourceIndex);
  geometry->mainKey = mainKey;
  geometry->subKey = subKey;
  geometry->subKeyAgain = subKey;
  geometry->elementType = elementType;
  // emplace keeps an existing entry and otherwise adds level 0, so this lookup can grow the map.
  // Both directions of a link share one entry: 0x80000005 and 5 are both looked up as 5.
  geometry->levelCode = m_tables.levelMap.emplace(LaneLinkBase(id), 0).first->second;

  record->elementId = id;
  record->reserved = 0;
  record->indexStart = 0;
  // At first the whole mesh counts as drawn, starting from its first index.
  record->drawnTriangleCount = record->triangleCount;
  if (mainKey != kLaneKeyObjects && elementType == kLaneElementTypeGround) {
    record->flags |= kLaneElemPlainSurface;
  } else {
    record->flags &= ~kLaneElemPlainSurface;
  }
  const uint32_t element = static_cast<uint32_t>(record - m_records.data());
  if (state != nullptr) m_resource->SetElementState(element, *state);
  // The set may hold the group under either direction, so both forms are tried: for id 5 also
  // 0x80000005.
  const bool special =
      m_tables.specialLaneGroups.count(id) != 0 || m_tables.specialLaneGroups.count(LaneLinkTwin(id)) != 0;
  if (special) {
    record->flags |= kLaneElemSpecialGroup;
  } else {
    record->flags &= ~kLaneElemSpecialGroup;
  }
  // This order matters: ApplyElementState writes the uniform value, and Attach replaces it with
  // the no-value mark if it takes the pending values. Swapped, an element with vertex values would
  // get a uniform value back.
  ApplyElementState(record);
  m_values.Attach(record);
}

void LRHDCreator::RegisterSubmission(LaneElementRecord* record, uint32_t mainKey, uint32_t subKey,
                                     const LaneSubmitMark& mark) {
  const LaneElementGeometry* geometry = m_resource->GetGeometry(record->resourceIndex);
  const uint32_t element = static_cast<uint32_t>(record - m_records.data());
  // The resource is given the number of indexes, three per triangle: 12 triangles count as 36.
  m_resource->AddElement(element, record->vertexCount, record->triangleCount * 3, geometry->levelCode);
  if (m_marked) {
    record->flags |= kLaneElemMarked;
  } else {
    record->flags &= ~kLaneElemMarked;
  }
  if (m_memory != nullptr) {
    // The byte counts are differences to the mark, so they cover this element alone and not the
    // whole buffers.
    m_memory->AddElement(mainKey, subKey, record->vertexCount, m_vertexBytes.used() - mark.vertexBytes,
                         m_resource->GetElements().size() - mark.elements, m_indexBytes.used() - mark.indexBytes);
  }
}

// Copies the current element's area, value and flag into the record. A value counts only while
// hasValue is set; otherwise the record gets the no-value mark, even if an older value is still
// stored in m_current.
void LRHDCreator::ApplyElementState(LaneElementRecord* record) const {
  if (record == nullptr) return;
  record->stateId = m_current.areaId;
  record->uniformValue = m_current.hasValue != 0 ? m_current.value : kLaneNoUniformValue;
  if (m_current.flagByte != 0) {
    record->flags |= kLaneElemStateFlag;
  } else {
    record->flags &= ~kLaneElemStateFlag;
  }
}

// Replaces a block by a larger one and frees the old one, so the caller must go on with the
// returned pointer. Only the first used bytes are carried over; what follows is zero when zeroed
// is set and undefined otherwise. A size not above used returns the same block, which stays
// allocated.
void* LRHDCreator::GrowBlock(void* block, size_t used, size_t size, bool zeroed) {
  if (size <= used) return block;
  void* grown = zeroed ? vitrel::MemCalloc(size) : vitrel::MemAlloc(size);
  vitrel::MemCopy(grown, block, used);
  vitrel::MemFree(block);
  return grown;
}

bool LRHDCreator::FlipNormalY(LaneFloat3* normals, int32_t count) {
  // Fewer than three normals cannot belong to a triangle; they are left as they are and the result
  // is false.
  if (normals == nullptr || count < 3) return false;
  for (int32_t i = 0; i < count; ++i) normals[i].y = -normals[i].y;
  return true;
}

// Converts the points in place from degrees to metres relative to the tile's origin. A second call
// on the same points would treat metres as degrees, so each array may be converted once only.
bool LRHDCreator::GeoToLocal(veld::lnds::LaneVec3d* points, size_t count, bool decoded) const {
  if (points == nullptr) return false;
  for (size_t i = 0; i < count; ++i) {
    double x = 0.0;
    double y = 0.0;
    maco::LonLatToMercator(&x, &y, points[i].y, points[i].x);
    // Subtracting the origin in double precision keeps the coordinates small, so that little is
    // lost when they later become floats.
    points[i].x = x - m_originMetres[0];
    points[i].y = y - m_originMetres[1];
    points[i].z = decoded ? LaneTool::DecodeHeight(points[i].z) : points[i].z * kLanePlainHeightScale;
  }
  return true;
}

bool LRHDCreator::IsMemoryWarning() const {
  CZvCommonGrid* grid = m_resource != nullptr ? m_resource->GetGrid() : nullptr;
  maco::TileSource* source = grid != nullptr ? grid->GetSource() : nullptr;
  // The cast gives null for a scene of another type, which then counts as no warning, just like a
  // missing resource, grid or source.
  auto* scene = source != nullptr ? dynamic_cast<CZvLaneRenderScene*>(source->GetScene()) : nullptr;
  return scene != nullptr && scene->IsMemoryWarning();
}

// Compares the smallest distance of any point to the profile's start with the smallest to its end.
// Distances are sums of the x and y differences, without height. For a start at (0,0) and an end
// at (10,0), the point (4,1) is 5 from the start and 7 from the end, which gives true.
bool LRHDCreator::NearProfileStart(uint64_t linkId, const veld::lnds::LaneVec3d* points, size_t count) const {
  const LaneBuildTables::HeightProfile* profile = m_tables.FindProfile(linkId);
  if (profile == nullptr || points == nullptr) return false;
  const double start[2] = {static_cast<float>(profile->start[0]), static_cast<float>(profile->start[1])};
  const double end[2] = {static_cast<float>(profile->end[0]), static_cast<float>(profile->end[1])};
  float toStart = kLaneFarDistance;
  float toEnd = kLaneFarDistance;
  for (size_t i = 0; i < count; ++i) {
    const float startDistance =
        fabsf(static_cast<float>(points[i].x - start[0])) + fabsf(static_cast<float>(points[i].y - start[1]));
    const float endDistance =
        fabsf(static_cast<float>(points[i].x - end[0])) + fabsf(static_cast<float>(points[i].y - end[1]));
    toStart = std::min(toStart, startDistance);
    toEnd = std::min(toEnd, endDistance);
  }
  // A tie gives false, and so does an empty point list, where both distances keep their initial
  // value.
  return toStart < toEnd;
}

bool LRHDCreator::IsNearProfileStart(const veld::lnds::LaneRoadArea& area) const {
  if (area.geometry.points == nullptr || area.geometry.pointsCnt < 3) return false;
  // Profiles are looked up by link, so the area's id is first turned into that of its group.
  return NearProfileStart(AreaGroupOf(area.id), area.geometry.points, area.geometry.pointsCnt);
}

bool LRHDCreator::IsNearProfileStart(const veld::lnds::LaneMarkingArrow& arrow) const {
  if (arrow.geometry.points == nullptr || arrow.geometry.pointsCnt < 3) return false;
  return NearProfileStart(arrow.id, arrow.geometry.points, arrow.geometry.pointsCnt);
}

bool LRHDCreator::IsNearProfileStart(uint64_t linkId, double x, double y) const {
  // The height is a dummy, since the comparison reads x and y only.
  const veld::lnds::LaneVec3d point{x, y, 0.0};
  return NearProfileStart(linkId, &point, 1);
}

// Leaves either one value per vertex or nothing in the pending list. Old values are cleared first,
// so each early return means that Attach finds nothing to take and the element stays without
// vertex values.
void LRHDCreator::ProfileValues(const LaneFloat3* positions, int32_t vertexCount) {
  std::vector<float>& pending = m_values.Pending();
  pending.clear();
  const LaneBuildTables::HeightProfile* profile = m_tables.FindProfile(m_current.linkId);
  if (profile == nullptr || vertexCount <= 0 || profile->points.size() < 2) return;
  // The work grows with profile points times vertices: 200 points and 1000 vertices make 200000
  // steps. Above the limit the element goes without profile values rather than slowing the build.
  if (profile->points.size() * static_cast<size_t>(vertexCount) > kLaneMaxProfileCost) return;
  pending.assign(static_cast<size_t>(vertexCount), 0.0f);
  LaneTool::ProfileValuesAt(pending.size(), positions, profile->points, profile->lengths, pending.data());
}

// Evaluates the profile at the first and last point only; the points between them have no
// influence. A single point gives the same value twice, and without points or a profile the
// default range is returned.
LaneProfileRange LRHDCreator::ProfileValueRange(const LaneFloat3* points, size_t count, uint64_t linkId) const {
  const LaneBuildTables::HeightProfile* profile = m_tables.FindProfile(linkId);
  if (profile == nullptr) profile = m_tables.FindProfile(LaneLinkTwin(m_current.linkId));
  if (points == nullptr || count == 0 || profile == nullptr) return LaneProfileRange{};
  return LaneProfileRange{kLaneProfileRangeKind, LaneTool::ProfileValueAt(points[0], profile->points, profile->lengths),
                          LaneTool::ProfileValueAt(points[count - 1], profile->points, profile->lengths)};
}

}  // namespace lane
