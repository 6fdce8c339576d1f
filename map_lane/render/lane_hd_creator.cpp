/*
 * Turns one decoded map tile into the vertex, index and record blocks of its lane elements. Create
 * drives the work: it loads styles and origin, converts the tile's points in place to local
 * metres, and runs the creators chosen by grid type and render mode. The append methods check
 * meshes, convert them to world units around the origin and collect them in shared byte blocks.
 * Texture layers and keys are then settled while those blocks are still owned here, after which
 * the blocks move to the resource. The main grid finishes with a pass that links elements through
 * the records now held by the resource.
 */
#include "map_lane/render/lane_hd_creator.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/util/web_mercator.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/lane_boundary_queries.h"
#include "map_lane/render/lane_element_memory.h"
#include "map_lane/render/lane_model_info.h"
#include "map_lane/render/lane_style_keys.h"
#include "map_lane/render/lane_tool_values.h"
#include "map_lane/render/scene/lane_render_log.h"
#include "map_lane/render/scene/lane_render_scene.h"
#include "qtk/geo_converter.h"
#include "qtk/grid_key.h"

namespace lane {

namespace {

constexpr char kLaneDataInfoTag[] = "LaneRaneDataInfo";
constexpr char kLaneBuildTag[] = "LaneRender Build";

// Built-in profile numbers.
constexpr size_t kProfileMarking1 = 0;
constexpr size_t kProfileKerbA = 4;
constexpr size_t kProfileWallA = 6;
constexpr size_t kProfileWallB = 7;
constexpr size_t kProfileMarking3 = 9;
// The curb edge profiles fill four numbers from here, 10 to 13, so the profile list must hold at
// least 14 entries.
constexpr size_t kProfileCurbEdgeFirst = 10;
constexpr int32_t kCurbEdgeTypeCount = 4;

// Element types with their own key rewrite or texture layer rule.
constexpr uint32_t kTypeStopBand = 5;
constexpr uint32_t kTypeWall = 11;
constexpr uint32_t kTypeStripeFirst = 33;
constexpr uint32_t kTypeStripeLast = 37;
constexpr uint32_t kTypeEdgeLine = 39;
constexpr uint32_t kTypeObject = 56;
constexpr uint32_t kSubKeyStripeLow = 9;
constexpr uint32_t kWallSecondSubKey = 78;
constexpr uint32_t kQuadrantKeptSubKeys[] = {32, 38, 220};
// A v of 0 to 1 is squeezed into 0.1 to 0.2 for the low stripe and into 0.8 to just under 0.9 for
// the others, so 0.5 becomes 0.15 or 0.85.
constexpr float kStripeLowBase = 0.1f;
constexpr float kStripeLowScale = 0.1f;
constexpr float kStripeHighBase = 0.8f;
constexpr float kStripeHighScale = 0.09999996f;
constexpr float kLayerScale = 100.0f;
// Element states the link pass reads.
constexpr uint32_t kElementStateLinked = 1;
constexpr uint32_t kElementStateValued = 2;
// Normalised lengths divide by at least this.
constexpr float kMinProfileLength = 0.1f;

// A cross-section of six points with one texture pair each; the two arrays run in step.
struct WallShape {
  float points[6][2];
  float textures[6][2];
};

constexpr WallShape kWallShapeA = {
    {{1.0f, 0.0f}, {1.0f, 0.35f}, {1.0f, 0.35f}, {-1.0f, 0.35f}, {-1.0f, 0.35f}, {-1.0f, 0.0f}},
    {{0.75f, 0.1f}, {0.75f, 0.1f}, {0.25f, 0.1f}, {0.25f, 0.1f}, {0.75f, 0.1f}, {0.75f, 0.1f}}};
// The corners appear twice so that the texture can jump there: (0.8, 0.8) ends one face at (0.75,
// 0.99) and starts the next at (0.25, 0.01). Merging the doubled points would stretch the texture
// across the corner.
constexpr WallShape kWallShapeB = {
    {{1.2f, -0.8f}, {0.8f, 0.8f}, {0.8f, 0.8f}, {-0.8f, 0.8f}, {-0.8f, 0.8f}, {-1.2f, -0.8f}},
    {{0.75f, 0.51f}, {0.75f, 0.99f}, {0.25f, 0.01f}, {0.25f, 0.49f}, {0.75f, 0.51f}, {0.75f, 0.99f}}};

LaneProfile WallProfile(const WallShape& shape) {
  LaneProfile profile;
  profile.profileId = kLaneWallProfileId;
  LaneProfileStripe stripe;
  for (size_t i = 0; i < 6; ++i) {
    stripe.points.push_back(LaneFloatPair{shape.points[i][0], shape.points[i][1]});
    stripe.texturePairs.push_back(LaneFloatPair{shape.textures[i][0], shape.textures[i][1]});
  }
  stripe.textureLength = kLaneWallTextureLength;
  stripe.flag = 1;
  // Has to follow the loop, since the lengths depend on the finished point list.
  stripe.ComputeLengths();
  profile.stripes.push_back(std::move(stripe));
  return profile;
}

uint64_t StyleKey(uint32_t mainKey, uint32_t subKey) { return (static_cast<uint64_t>(mainKey) << 32) | subKey; }

// Folds the two alias keys onto the keys they stand for, so that a style or layer is found under
// one number. Other keys pass through.
uint32_t CanonicalMainKey(uint32_t mainKey) {
  if (mainKey == kLaneKeyMainAlias) return kLaneKeyMainBase;
  if (mainKey == kLaneKeyArrowAlias) return kLaneKeyArrowMain;
  return mainKey;
}

}  // namespace

const LaneBuildTables::HeightProfile* LaneBuildTables::FindProfile(uint64_t linkId) const {
  // The profiles are stored under the reduced link id, so a look-up has to reduce its id in the
  // same way. A link without a usable low-level road has no entry and gives null.
  auto found = heightProfiles.find(LaneLinkBase(linkId));
  return found != heightProfiles.end() ? &found->second : nullptr;
}

// The framework and the memory object are borrowed. The memory pointer may be null, in which case
// Create skips its report. The creator table starts as the built-in one.
LRHDCreator::LRHDCreator(vitrel::Framework* framework, bool lit, LRHDCreateElementMemory* memory)
    : m_framework(framework), m_lit(lit), m_memory(memory), m_creators(&BuiltInLaneCreators()) {}

LRHDCreator::~LRHDCreator() = default;

float LaneBuildTables::LaneWidth(uint64_t linkId) const {
  auto found = laneWidths.find(LaneLinkBase(linkId));
  // Only roads of level 1 or 2 enter a width, so links of other roads get the default.
  return found != laneWidths.end() ? found->second : kLaneDefaultLaneWidth;
}

bool LRHDCreator::IsStyleDrawn(uint32_t mainKey, uint32_t subKey, bool force) const {
  (void)force;
  // Without a resource or a scene nothing counts as drawn, even if style entries are present.
  if (m_resource == nullptr || !m_hasSceneRecord) return false;
  const uint32_t canonical = CanonicalMainKey(mainKey);
  auto found = m_styleIndex.find(StyleKey(canonical, subKey));
  if (found == m_styleIndex.end()) return false;
  // The objects key hangs on the low-wall switch as well as on its style entry.
  if (canonical == kLaneKeyObjects && !m_lowWalls) return false;
  const uint8_t grade = m_switches.grade();
  if (grade == 0) return true;
  const LaneStyleEntry& entry = m_styles[found->second];
  for (const LaneStyleLevel& level : entry.levels) {
    // One level that is present and of sufficient grade is enough. At grade 2, levels of grade 1
    // and 3 pass because of the 3, while a single level of grade 1 does not. Grade 0 was let
    // through above without a look at the levels.
    if (level.present && level.grade >= grade) return true;
  }
  return false;
}

// Looks the key up exactly as given, without folding aliases, so an alias is found only if the
// style list holds it itself. On failure the outputs stay as they were; either output may be null.
bool LRHDCreator::StyleValues(uint32_t mainKey, uint32_t subKey, float* first, float* second) const {
  auto found = m_styleIndex.find(StyleKey(mainKey, subKey));
  if (found == m_styleIndex.end()) return false;
  const LaneStyleLevel& level = m_styles[found->second].level(kLaneStyleFirstLevel);
  if (!level.present) return false;
  if (first != nullptr) *first = level.values[0];
  if (second != nullptr) *second = level.values[1];
  return true;
}

const LaneStyleEntry* LRHDCreator::FindStyleEntry(uint32_t mainKey, uint32_t subKey) const {
  auto found = m_styleIndex.find(StyleKey(mainKey, subKey));
  if (found == m_styleIndex.end()) return nullptr;
  const LaneStyleEntry& entry = m_styles[found->second];
  // An entry whose last level is missing is treated like no entry at all.
  return entry.level(kLaneStyleLastLevel).present ? &entry : nullptr;
}

void LRHDCreator::LocalToWorld(double x, double y, double z, double* outX, double* outY, double* outZ) const {
  const double column = (m_originMetres[0] + x + kLaneMercatorOffset) / kLaneMetresPerQuarterUnit;
  // World rows run against the metre y axis, so y is subtracted from the full height. This mirrors
  // the mesh, which is why lit elements also have their normals passed through FlipNormalY.
  const double row = kLaneWorldQuarterUnits - (m_originMetres[1] + y + kLaneMercatorOffset) / kLaneMetresPerQuarterUnit;
  *outX = column * kLaneQuarter;
  *outY = row * kLaneQuarter;
  *outZ = z * kLaneWorldUnitsPerMetre;
}

bool LRHDCreator::ConvertPositions(LaneElementGeometry* box, LaneFloat3* points, int32_t count, bool twoPoints) const {
  const int32_t least = twoPoints ? 2 : 3;
  // Refused before any point is touched: two points are enough for a line, three are needed for a
  // mesh.
  if (points == nullptr || count < least) return false;
  for (int32_t i = 0; i < count; ++i) {
    double world[3];
    LocalToWorld(points[i].x, points[i].y, points[i].z, &world[0], &world[1], &world[2]);
    // The box grows in absolute world units, before the origin is taken off. It is not the box of
    // the floats that are stored in the points.
    if (box != nullptr) {
      for (int k = 0; k < 3; ++k) {
        box->boxMin[k] = std::min(box->boxMin[k], world[k]);
        box->boxMax[k] = std::max(box->boxMax[k], world[k]);
      }
    }
    // The origin is subtracted in double and only the small remainder is narrowed. Narrowing first
    // would lose the fine position, as absolute world coordinates are large. Height has no origin
    // and is stored as it is.
    points[i].x = static_cast<float>(world[0] - static_cast<double>(m_origin[0]));
    points[i].y = static_cast<float>(world[1] - static_cast<double>(m_origin[1]));
    points[i].z = static_cast<float>(world[2]);
  }
  return true;
}

LaneElementRecord* LRHDCreator::NewRecord(size_t growBy) {
  // Room is added only when the list is full. Growing moves the records, so a pointer returned
  // earlier must not be used after another append.
  if (m_records.size() == m_records.capacity()) m_records.reserve(m_records.size() + growBy);
  m_records.emplace_back();
  return &m_records.back();
}

namespace {

// Capacity for `needed` bytes: the plain appends grow in whole steps, the
// lit ones by the missing amount plus a slack.
size_t PlainCapacity(const LaneBlock& block, size_t needed, size_t step) {
  if (needed <= block.capacity()) return block.capacity();
  const size_t missing = needed - block.capacity();
  // Rounds the missing bytes up to whole steps: a capacity of 1000, a need of 1250 and a step of
  // 100 miss 250, take three steps and give 1300.
  return block.capacity() + ((missing + step - 1) / step) * step;
}

size_t LitCapacity(const LaneBlock& block, size_t needed, size_t slack) {
  if (needed <= block.capacity()) return block.capacity();
  // Comes to the need plus the slack: a capacity of 1000, a need of 1250 and a slack of 50 give
  // 1300.
  return block.capacity() + (needed - block.capacity()) + slack;
}

bool AllFinite(const LaneFloat3* points, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y) || !std::isfinite(points[i].z)) return false;
  }
  return true;
}

bool IndexesFit(const uint32_t* indexes, int32_t indexCount, int32_t vertexCount) {
  // No indexes at all are accepted, even with a null pointer, but a null pointer with a positive
  // count is not.
  if (indexCount < 0 || (indexCount > 0 && indexes == nullptr)) return false;
  for (int32_t i = 0; i < indexCount; ++i) {
    // The cast relies on a vertex count that is not negative; both append methods have already
    // refused fewer than three vertices.
    if (indexes[i] >= static_cast<uint32_t>(vertexCount)) return false;
  }
  return true;
}

// Indexes within the vertices and finite positions, else the element is
// dropped with a log line.
bool MeshAccepted(const LaneFloat3* positions, int32_t vertexCount, const uint32_t* indexes, int32_t indexCount) {
  // Runs before anything is reserved or converted, so a refused mesh leaves the blocks, the
  // records and the caller's arrays as they were.
  if (!IndexesFit(indexes, indexCount, vertexCount)) {
    LANE_RENDER_LOG(kLaneBuildTag, "element dropped: an index lies beyond its %d vertices", vertexCount);
    return false;
  }
  if (positions == nullptr || !AllFinite(positions, vertexCount)) {
    LANE_RENDER_LOG(kLaneBuildTag, "element dropped: a vertex of %d is not a finite position", vertexCount);
    return false;
  }
  return true;
}

// Multiplies each vertex's texture coordinates by its (converted) x and y.
void ScaleTexturesByPosition(const LaneFloat3* positions, LaneFloat4* textures, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Needs the positions after ConvertPositions, that is relative to the origin. With local
    // metres the pattern would come out at another scale.
    textures[i].u *= positions[i].x;
    textures[i].v *= positions[i].y;
  }
}

}  // namespace

LaneElementRecord* LRHDCreator::PlainAppend(LaneFloat3* positions, LaneFloat4* textures, int32_t vertexCount,
                                            const uint32_t* indexes, int32_t indexCount, bool flag2) {
  // Every check and reservation comes before the first append. A null result therefore means that
  // no bytes, geometry or record were added, and the caller may go on with its next element.
  if (m_resource == nullptr || textures == nullptr || vertexCount < 3) return nullptr;
  if (!MeshAccepted(positions, vertexCount, indexes, indexCount)) return nullptr;
  const size_t n = static_cast<size_t>(vertexCount);
  const size_t vertexBytes = n * (kLanePositionBytes + kLaneTextureBytes);
  const size_t indexBytes = static_cast<size_t>(indexCount) * kLaneIndexBytes;
  // Both blocks are reserved before either is written, so a failed index reservation cannot leave
  // vertices behind without their indexes.
  if (!m_vertexBytes.Reserve(PlainCapacity(m_vertexBytes, m_vertexBytes.used() + vertexBytes, kLanePlainVertexStep),
                             false) ||
      !m_indexBytes.Reserve(PlainCapacity(m_indexBytes, m_indexBytes.used() + indexBytes, kLanePlainIndexStep),
                            false)) {
    return nullptr;
  }
  LaneElementGeometry box;
  // Overwrites the caller's positions with origin-relative world units. They must not be passed in
  // a second time.
  if (!ConvertPositions(&box, positions, vertexCount, false)) return nullptr;
  if (flag2) ScaleTexturesByPosition(positions, textures, n);
  // Taken before the append, as the used size is where this element's data will begin. The block
  // holds all positions first and all textures behind them, not one vertex after another.
  const uint32_t positionOffset = static_cast<uint32_t>(m_vertexBytes.used());
  m_vertexBytes.Append(positions, n * kLanePositionBytes);
  m_vertexBytes.Append(textures, n * kLaneTextureBytes);
  const uint32_t indexOffset = static_cast<uint32_t>(m_indexBytes.used());
  m_indexBytes.Append(indexes, indexBytes);

  const uint32_t index = m_resource->AddGeometry();
  LaneElementGeometry* geometry = m_resource->GetGeometry(index);
  geometry->positionOffset = positionOffset;
  // Must match the order of the appends above; ApplyTextureLayers and RewriteKeysByType write to
  // the block through this offset.
  geometry->textureOffset = positionOffset + static_cast<uint32_t>(n * kLanePositionBytes);
  geometry->indexOffset = indexOffset;
  std::copy(box.boxMin, box.boxMin + 3, geometry->boxMin);
  std::copy(box.boxMax, box.boxMax + 3, geometry->boxMax);

  LaneElementRecord* record = NewRecord(kLanePlainRecordStep);
  record->resourceIndex = index;
  record->vertexCount = static_cast<uint32_t>(n);
  // Three indexes make a triangle, so 12 indexes give 4 and a remainder is not counted.
  record->triangleCount = static_cast<uint32_t>(indexCount / 3);
  record->form = kLaneElementFormPlain;
  record->flags = (record->flags & ~(kLaneElemLit | kLaneElemAppended)) | kLaneElemAppended;
  return record;
}

LaneElementRecord* LRHDCreator::LitAppend(LaneFloat3* positions, LaneFloat4* textures, LaneFloat3* normals,
                                          int32_t vertexCount, const uint32_t* indexes, int32_t indexCount, bool flag2,
                                          const LaneFloat3* extra, int32_t extraCount) {
  // Works like the plain append, with normals between positions and textures and an optional extra
  // block behind them. The caller's positions and normals are handed over for changing in place.
  if (m_resource == nullptr || textures == nullptr || normals == nullptr || vertexCount < 3) return nullptr;
  if (!MeshAccepted(positions, vertexCount, indexes, indexCount)) return nullptr;
  const size_t n = static_cast<size_t>(vertexCount);
  // The batches read one extra vector per vertex.
  const bool withExtra = extra != nullptr && extraCount > 0;
  if (withExtra && extraCount != vertexCount) {
    LANE_RENDER_LOG(kLaneBuildTag, "element dropped: %d extra vectors for %d vertices", extraCount, vertexCount);
    return nullptr;
  }
  // Has to count the same blocks that are appended below, including the extra one only when it is
  // really written.
  const size_t vertexBytes =
      n * (kLanePositionBytes + kLaneNormalBytes + kLaneTextureBytes) + (withExtra ? n * kLaneExtraEntryBytes : 0);
  const size_t indexBytes = static_cast<size_t>(indexCount) * kLaneIndexBytes;
  if (!m_vertexBytes.Reserve(LitCapacity(m_vertexBytes, m_vertexBytes.used() + vertexBytes, kLaneLitVertexSlack),
                             false) ||
      !m_indexBytes.Reserve(LitCapacity(m_indexBytes, m_indexBytes.used() + indexBytes, kLaneLitIndexSlack), false)) {
    return nullptr;
  }
  LaneElementGeometry box;
  if (!ConvertPositions(&box, positions, vertexCount, false)) return nullptr;
  if (flag2) ScaleTexturesByPosition(positions, textures, n);
  // The conversion above turned the y axis round, so the normals need their own step to keep
  // facing the same way as the mesh.
  FlipNormalY(normals, vertexCount);
  const uint32_t positionOffset = static_cast<uint32_t>(m_vertexBytes.used());
  m_vertexBytes.Append(positions, n * kLanePositionBytes);
  m_vertexBytes.Append(normals, n * kLaneNormalBytes);
  m_vertexBytes.Append(textures, n * kLaneTextureBytes);
  uint32_t extraOffset = 0;
  if (withExtra) {
    extraOffset = static_cast<uint32_t>(m_vertexBytes.used());
    m_vertexBytes.Append(extra, n * kLaneExtraEntryBytes);
  }
  const uint32_t indexOffset = static_cast<uint32_t>(m_indexBytes.used());
  m_indexBytes.Append(indexes, indexBytes);

  const uint32_t index = m_resource->AddGeometry();
  LaneElementGeometry* geometry = m_resource->GetGeometry(index);
  geometry->positionOffset = positionOffset;
  geometry->normalOffset = positionOffset + static_cast<uint32_t>(n * kLanePositionBytes);
  // The textures start behind both the positions and the normals, unlike in the plain layout.
  geometry->textureOffset = positionOffset + static_cast<uint32_t>(n * (kLanePositionBytes + kLaneNormalBytes));
  geometry->indexOffset = indexOffset;
  std::copy(box.boxMin, box.boxMin + 3, geometry->boxMin);
  std::copy(box.boxMax, box.boxMax + 3, geometry->boxMax);

  // Matters only when the list is full, since NewRecord ignores the amount otherwise. It then
  // makes room for this record and a slack behind it.
  const size_t missing = m_records.size() == m_records.capacity() ? 1 : 0;
  LaneElementRecord* record = NewRecord(missing + kLaneLitRecordSlack);
  record->resourceIndex = index;
  record->vertexCount = static_cast<uint32_t>(n);
  record->triangleCount = static_cast<uint32_t>(indexCount / 3);
  record->form = kLaneElementFormLit;
  record->flags |= kLaneElemLit | kLaneElemAppended;
  if (withExtra) {
    record->flags |= kLaneElemExtraBlock;
  } else {
    record->flags &= ~kLaneElemExtraBlock;
  }
  // Stays 0 without an extra block. Since 0 can also be a real offset, the flag and not this value
  // tells whether the block exists.
  record->extraOffset = extraOffset;
  return record;
}

// Gives 0 for an area that belongs to no group. If several groups list the same area, the last one
// read in Setup counts.
uint64_t LRHDCreator::AreaGroupOf(uint64_t id) const {
  auto found = m_tables.areaMap.find(id);
  return found != m_tables.areaMap.end() ? LaneLinkBase(found->second) : 0;
}

float LRHDCreator::KeyLayer(uint32_t mainKey, float* first, float* second) const {
  // The subtraction is done in signed 64 bits so that a key below the base gives a negative layer
  // and does not wrap round. The base key and its alias both give 0, and a key three above the
  // base gives 3.
  const float layer =
      static_cast<float>(static_cast<int64_t>(CanonicalMainKey(mainKey)) - static_cast<int64_t>(kLaneKeyMainBase));
  if (first != nullptr) *first = layer;
  if (second != nullptr) *second = layer;
  return layer;
}

void LaneLocalToGeo(const double originMetres[2], double x, double y, double z, double* longitude, double* latitude,
                    double* height) {
  constexpr double kHalfTurn = 180.0;
  // The input is relative to the tile's origin, so the origin is added back before the projection
  // is undone. Each output may be null and is then skipped.
  const double mx = x + originMetres[0];
  const double my = y + originMetres[1];
  if (longitude != nullptr) *longitude = mx / kLaneMercatorOffset * kHalfTurn;
  if (latitude != nullptr) {
    // Undoes the spherical Mercator stretch. At my = 0 the exponential is 1, twice its arc tangent
    // is a quarter turn, and the latitude is 0. At the upper edge of the square, where degrees is
    // 180, the latitude is about 85.05.
    const double degrees = my / kLaneMercatorOffset * kHalfTurn;
    *latitude = kHalfTurn / M_PI * (2.0 * atan(exp(degrees * M_PI / kHalfTurn)) - M_PI / 2.0);
  }
  if (height != nullptr) *height = z;
}

const LaneProfile& LRHDCreator::ProfileAt(size_t number) const {
  static const LaneProfile kEmpty;
  // An unknown number gives a shared empty profile, so callers can read the result without a test.
  // The reference to a real profile lasts until Setup fills the list again.
  return number < m_profiles.size() ? m_profiles[number] : kEmpty;
}

bool LRHDCreator::HasZeroCode(const uint8_t* codes, size_t count) {
  // A null list counts as having no zero code, whatever the count says.
  if (codes == nullptr) return false;
  return std::find(codes, codes + count, 0) != codes + count;
}

bool LRHDCreator::HasCode236(const veld::lnds::LaneGroup& group) {
  // The code is looked for only in groups of these two main keys; the same code under another key
  // gives false.
  if (group.mainkey != kLaneKeyObjects && group.mainkey != kLaneKeyMainBase) return false;
  return AnyBoundarySegment(group,
                            [](const veld::lnds::LaneBoundarySegment& s) { return SegmentHasCode(s, kLaneCode236); });
}

// ---------------------------------------------------------------------------
// Create

bool LRHDCreator::Create(veld::lnds::LndsTile* tile, CZvLRBaseResource* resource, const LaneRecti& bounds,
                         uint32_t renderMode) {
  // Refused before any member or the resource is changed.
  if (tile == nullptr || resource == nullptr) return false;
  m_renderMode = renderMode;
  m_resource = resource;
  resource->ResetBuild();
  CZvCommonGrid* grid = resource->GetGrid();
  // A resource without a grid is built as the main type.
  m_gridType = grid != nullptr ? grid->GetDataType() : kLaneGridTypeMain;

  int32_t level = 0;
  int32_t x = 0;
  int32_t y = 0;
  const uint64_t key = resource->GetFullKey();
  qtk::DecodeGridKey(key, level, x, y);
  LaneResourceTables& tables = resource->GetTables();
  tables.tileX = x;
  tables.tileY = y;
  LANE_RENDER_LOG(kLaneDataInfoTag,
                  "unLevel:%d, unX:%d, unY:%d, gridKey:%llu, tileID:%u, m_gridType = %d, isUpdateResource = %d, "
                  "laneGroups size:%zu, roadAreas size:%zu,renderPoints size:%zu,curbLines size:%zu,markingArrows "
                  "size:%zu,markingTexts size:%zu",
                  level, x, y, static_cast<unsigned long long>(key), tile->tileID, m_gridType,
                  resource->IsUpdateResource() ? 1 : 0, tile->laneGroups.size(), tile->roadAreas.size(),
                  tile->renderPoints.size(), tile->curbLines.size(), tile->markingArrows.size(),
                  tile->markingTexts.size());

  // Comes first because the later steps use the origin, the styles and the profiles that it
  // prepares.
  Setup(*tile, bounds);
  // Runs while the tile's points still have the coordinates they came with; PrepareGeometry
  // overwrites them further on.
  if (m_gridType == kLaneGridTypeMain) LaneTool::extractModelInfo(tile, &tables.models, &tables.modelRefs);
  PrepareLaneGroups(*tile);
  PrepareGeometry(*tile);

  tables.links.Reset(*tile);
  tables.tileId = tile->tileID;
  // LaneLinkSlots builds its trees from these two lists, so they must hold only the bands of this
  // build.
  m_tables.bandEnds.clear();
  m_tables.bandStarts.clear();
  m_laneGroupPass = true;
  // The low-level mode leaves the register to LinkPass, which enters only the roads of linked
  // elements.
  if (m_renderMode != static_cast<uint32_t>(kLaneRenderModeLowLevel)) {
    for (const veld::lnds::LaneLowLevelRoad& road : tile->lowLevelRoads) {
      tables.roadRegister[LaneLinkBase(road.roadId)] = road.attrA;
    }
  }
  RunCreators(*tile);

  const bool fullMain = m_gridType == kLaneGridTypeMain && m_renderMode == static_cast<uint32_t>(kLaneRenderModeFull);
  if (fullMain) {
    tables.primaryIds = tile->idListPair.primaryIds;
    tables.secondaryIds = tile->idListPair.secondaryIds;
  }
  tables.gridType = m_gridType;

  // The order of these three calls matters. The layers are worked out from the keys the creators
  // set, so they come before the keys are rewritten. Both steps write into the vertex block, which
  // HandOver then moves away.
  ApplyTextureLayers();
  RewriteKeysByType();
  HandOver();
  if (m_gridType == kLaneGridTypeMain) {
    // Reads the records through the resource, as m_records is empty once HandOver is done.
    LinkPass(*tile);
    for (const auto& entry : resource->GetElementStates()) {
      const std::vector<LaneElementRecord>& records = resource->GetBuilt().records;
      // The states are keyed by record index, and an index beyond the built records is passed
      // over.
      if (entry.second.state == kElementStateValued && entry.first < records.size()) {
        tables.values.insert(records[entry.first].uniformValue);
      }
    }
  }
  if (m_memory != nullptr)
    m_memory->printSingleTileInfo(tables.tileX, tables.tileY, kLaneMemoryTileName, kLaneMemoryGridSize);
  // Last, because the passes above still work with the resource's data.
  resource->ClearGeometry();
  return true;
}

void LRHDCreator::Setup(veld::lnds::LndsTile& tile, const LaneRecti& bounds) {
  CZvCommonGrid* grid = m_resource->GetGrid();
  maco::TileSource* source = grid != nullptr ? grid->GetSource() : nullptr;
  // Any missing link of this chain, or a scene of another class, leaves the pointer null. The
  // tunables and switches then keep the values they already had.
  auto* scene = source != nullptr ? dynamic_cast<CZvLaneRenderScene*>(source->GetScene()) : nullptr;
  m_hasSceneRecord = scene != nullptr;
  if (scene != nullptr) {
    scene->CopyTunables(&m_tunables);
    scene->CopyStyleEntries(&m_styles);
    m_switches = scene->GetPerfSwitches();
    m_lowWalls = scene->IsLowWalls();
  }
  m_styleIndex.clear();
  for (size_t i = 0; i < m_styles.size(); ++i) {
    // emplace keeps what is there, so of two entries with the same key pair the first one wins.
    m_styleIndex.emplace(StyleKey(m_styles[i].mainKey, m_styles[i].subKey), i);
  }

  // The built-in profiles by number. Numbers 0 and 9 stay the plain
  // marking shapes that the curb lines scale and normalise themselves; the
  // line builder prepares its own copies.
  m_profiles.assign(kLaneBuiltInProfileCount, LaneProfile());
  // The assign above emptied all the profiles, so a number that is not filled below stays an empty
  // profile.
  LaneProfile::MarkingShape1(m_profiles[kProfileMarking1]);
  LaneProfile::MarkingShape3(m_profiles[kProfileMarking3]);
  LanePrepareLineProfile(m_profiles[kLaneLineProfileShifted], false, true);
  LanePrepareShapeProfile(m_profiles[kLaneLineProfileBody], static_cast<int32_t>(kLaneLineProfileBody));
  // The raised bands are the only profiles here whose shape depends on the render mode.
  const bool lowLevelMode = m_renderMode == static_cast<uint32_t>(kLaneRenderModeLowLevel);
  m_profiles[kLaneRaisedBandProfileLeft] = LaneRaisedBandProfile(0, lowLevelMode);
  m_profiles[kLaneRaisedBandProfileRight] = LaneRaisedBandProfile(1, lowLevelMode);
  m_profiles[kProfileKerbA] = LaneProfile::KerbA(0.0f);
  m_profiles[kProfileWallA] = WallProfile(kWallShapeA);
  m_profiles[kProfileWallB] = WallProfile(kWallShapeB);
  for (int32_t type = 0; type < kCurbEdgeTypeCount; ++type) {
    LaneProfile::CurbEdge(m_profiles[kProfileCurbEdgeFirst + static_cast<size_t>(type)], type);
  }

  // The origin: the centre of the grid bounds, in world units and metres.
  m_origin[0] = (static_cast<int64_t>(bounds.left) + static_cast<int64_t>(bounds.right)) / 2;
  // The sum is formed in 64 bits because two large 32-bit bounds could overflow. Bounds of 100 and
  // 300 give 200.
  m_origin[1] = (static_cast<int64_t>(bounds.top) + static_cast<int64_t>(bounds.bottom)) / 2;
  double latitude = 0.0;
  double longitude = 0.0;
  maco::PixelToLonLat(static_cast<int32_t>(m_origin[0]), static_cast<int32_t>(m_origin[1]), kLaneWorldLevel, &latitude,
                      &longitude);
  maco::LonLatToMercator(&m_originMetres[0], &m_originMetres[1], latitude, longitude);
  LaneResourceTables& tables = m_resource->GetTables();
  // Both forms of the origin are also stored with the resource's tables, so that its data can be
  // placed without this object.
  std::copy(m_origin, m_origin + 2, tables.originWorld);
  std::copy(m_originMetres, m_originMetres + 2, tables.originMetres);

  LaneBuildTables& t = m_tables;
  for (const veld::lnds::LaneRoadArea& area : tile.roadAreas) {
    // The alias key is tested here because the area keys have not been through NormalizeAreaKey
    // yet; PrepareGeometry does that later.
    if (area.mainkey == kLaneKeyArrowAlias && area.subkey == kLaneSubKeyArrowArea &&
        (area.kind == kLaneArrowAreaKindA || area.kind == kLaneArrowAreaKindB)) {
      t.arrowAreas.insert(area.id);
    }
  }
  for (const veld::lnds::LaneIdGroup& group : tile.idGroups) {
    if (group.lists == nullptr) continue;
    for (uint32_t l = 0; l < group.listCount; ++l) {
      const veld::lnds::LaneIdList& list = group.lists[l];
      if (list.ids == nullptr) continue;
      // Maps each listed area to its group. A later group overwrites an earlier one for the same
      // area.
      for (uint8_t i = 0; i < list.idCount; ++i) t.areaMap[list.ids[i]] = group.id;
    }
  }
  for (const veld::lnds::LaneGroup& group : tile.laneGroups) {
    if (group.mainkey == kLaneKeyObjects &&
        ((group.subkey >= kLaneSubKeySpecialFirst && group.subkey <= kLaneSubKeySpecialLast) ||
         group.subkey == kLaneSubKeyWideLane)) {
      // The full link id is stored here, not the reduced one, so look-ups in this set must use the
      // full id too.
      t.specialLaneGroups.insert(group.linkId);
    }
  }
  for (const veld::lnds::LaneRoadArea& area : tile.roadAreas) {
    if (area.mainkey == kLaneKeyObjects && area.subkey == kLaneSubKeyExcludedArea)
      t.secondExcludedAreas.insert(area.id);
  }
  // Asked only now because the answer needs the style index, the switches and the low-wall setting
  // from above. If the wide lane is not drawn, its groups and areas are held back as a whole.
  if (!IsStyleDrawn(kLaneKeyObjects, kLaneSubKeyWideLane, false)) {
    t.suppressedLaneGroups = t.specialLaneGroups;
    t.excludedAreas = t.secondExcludedAreas;
  }
  // Stores positions, not pointers, and keeps all entries that share an id, in tile order.
  for (size_t i = 0; i < tile.lookupEntries.size(); ++i) t.lookupIndex[tile.lookupEntries[i].id].push_back(i);
}

void LRHDCreator::PrepareLaneGroups(veld::lnds::LndsTile& tile) {
  LaneBuildTables& t = m_tables;
  for (const veld::lnds::LaneLowLevelRoad& road : tile.lowLevelRoads) {
    const uint64_t id = LaneLinkBase(road.roadId);
    // Keeps a pointer into the tile, so the tile must outlive the build and its road list must not
    // be resized. Of two roads with the same reduced id the last one stays.
    t.lowLevelRoads[id] = &road;
    if (road.level == 1 || road.level == 2) t.laneWidths[id] = road.width;
    // The outer points of the road's first and last segments, in local
    // metres as the areas are; a link of two such roads has four and is
    // ambiguous to the crossing check.
    const veld::lnds::LaneGeometry& line = road.geometry;
    if (line.points == nullptr || line.pointsCnt < 2) continue;
    // Converts a copy. The road's own points have to keep their coordinates, because the height
    // profile below converts them again from the tile.
    veld::lnds::LaneVec3d ends[2] = {line.points[0], line.points[line.pointsCnt - 1]};
    GeoToLocal(ends, 2, true);
    std::vector<veld::lnds::LaneVec3d>& list = t.endSegments[id];
    list.insert(list.end(), ends, ends + 2);
  }
  std::unordered_set<uint64_t> seen;
  std::unordered_set<uint64_t>& repeated = m_resource->GetTables().links.repeated;
  repeated.clear();
  for (const veld::lnds::LaneGroup& group : tile.laneGroups) {
    const uint64_t link = LaneLinkBase(group.linkId);
    // A link counts as repeated from its second group on; the first insert of an id succeeds and
    // records nothing.
    if (!seen.insert(link).second) repeated.insert(link);
    int32_t levelCode = -1;
    ForEachBoundarySegment(group, [&levelCode](const veld::lnds::LaneBoundarySegment& s) {
      // The return leaves only this segment, so the test on levelCode is what makes the walk skip
      // the rest once a code is found.
      if (levelCode >= 0 || s.markingCodes == nullptr) return;
      for (uint8_t i = 0; i < s.markingCodeCount; ++i) {
        if (s.markingCodes[i] >= kLaneLevelCodeFirst && s.markingCodes[i] <= kLaneLevelCodeLast) {
          levelCode = s.markingCodes[i] - kLaneLevelCodeBase;
          return;
        }
      }
    });
    // The first group of a link that has a level sets it; later groups do not change it.
    if (levelCode >= 0) t.levelMap.emplace(link, levelCode);

    // The height profile of the link: its low-level road's points, with
    // the running lengths normalised along it and reversed when the road
    // runs against the group.
    auto road = t.lowLevelRoads.find(link);
    // A link without a road of at least two points gets no profile, and FindProfile returns null
    // for it.
    if (road == t.lowLevelRoads.end() || road->second->geometry.points == nullptr ||
        road->second->geometry.pointsCnt < 2) {
      continue;
    }
    const veld::lnds::LaneGeometry& line = road->second->geometry;
    LaneBuildTables::HeightProfile& profile = t.heightProfiles[link];
    // Groups that repeat a link reach the same profile, so the lists are emptied first. Otherwise
    // the points would be appended twice.
    profile.points.clear();
    profile.lengths.clear();
    std::vector<veld::lnds::LaneVec3d> local(line.points, line.points + line.pointsCnt);
    GeoToLocal(local.data(), local.size(), true);
    double total = 0.0;
    for (size_t i = 0; i < local.size(); ++i) {
      // Measured in the plane only, so a slope does not make the profile longer.
      if (i > 0) total += hypot(local[i].x - local[i - 1].x, local[i].y - local[i - 1].y);
      profile.points.push_back(
          LaneFloat3{static_cast<float>(local[i].x), static_cast<float>(local[i].y), static_cast<float>(local[i].z)});
      profile.lengths.push_back(static_cast<float>(total));
    }
    const float divisor = std::max(static_cast<float>(total), kMinProfileLength);
    // The directions differ when the direction bits differ. The points keep the road's order and
    // only the fractions turn round: lengths 0, 20, 50 become 0, 0.4, 1 and then 1, 0.6, 0. A road
    // shorter than the least divisor does not reach the full range: 0.05 ends at 0.5.
    const bool reversed = (road->second->roadId & kLaneLinkDirectionBit) != (group.linkId & kLaneLinkDirectionBit);
    for (float& length : profile.lengths) {
      length /= divisor;
      if (reversed) length = 1.0f - length;
    }
    const veld::lnds::LaneVec3d& first = local.front();
    const veld::lnds::LaneVec3d& last = local.back();
    profile.start[0] = first.x;
    profile.start[1] = first.y;
    profile.start[2] = first.z;
    profile.end[0] = last.x;
    profile.end[1] = last.y;
    profile.end[2] = last.z;
    // Start and end follow the road's point order, and the range tells which fractions belong to
    // them, such as 1 and 0 for a reversed road.
    profile.range[0] = profile.lengths.front();
    profile.range[1] = profile.lengths.back();
  }
}

// Overwrites the points where they lie, so a list must be converted exactly once.
void LRHDCreator::ConvertList(veld::lnds::LaneGeometry& geometry, bool decoded) {
  if (geometry.points != nullptr) GeoToLocal(geometry.points, geometry.pointsCnt, decoded);
}

void LRHDCreator::PrepareGeometry(veld::lnds::LndsTile& tile) {
  LaneBuildTables& t = m_tables;
  // Bounds in degrees, from the reversed world box.
  float minX = 180.0f;
  // The box starts inside out, with the largest value as minimum, so that the first point sets
  // both sides.
  float minY = 90.0f;
  float maxX = -180.0f;
  float maxY = -90.0f;
  for (veld::lnds::LaneGroup& group : tile.laneGroups) {
    // The codes are gathered for every group, even for one without boundary points, because this
    // comes before the null test below.
    ForEachBoundarySegment(group, [&group, &t](const veld::lnds::LaneBoundarySegment& s) {
      if (group.mainkey == kLaneKeyObjects && SegmentHasCode(s, kLaneMarkedCode)) t.markedGroups.insert(group.linkId);
      if ((group.mainkey == kLaneKeyObjects || group.mainkey == kLaneKeyMainBase) &&
          SegmentHasCode(s, kLaneForcedLinkCode)) {
        t.forcedLinks.insert(group.linkId);
      }
    });
    if (group.boundaryGroups == nullptr) continue;
    for (uint8_t g = 0; g < group.boundaryGroupCount; ++g) {
      veld::lnds::LaneBoundaryGroup& boundaries = group.boundaryGroups[g];
      if (boundaries.boundaries == nullptr) continue;
      for (uint8_t b = 0; b < boundaries.boundaryCount; ++b) {
        veld::lnds::LaneGeometry& line = boundaries.boundaries[b].geometry;
        if (line.points == nullptr) continue;
        for (uint16_t i = 0; i < line.pointsCnt; ++i) {
          // Has to be read before ConvertList, while the points are still in degrees.
          minX = std::min(minX, static_cast<float>(line.points[i].x));
          minY = std::min(minY, static_cast<float>(line.points[i].y));
          maxX = std::max(maxX, static_cast<float>(line.points[i].x));
          maxY = std::max(maxY, static_cast<float>(line.points[i].y));
        }
        ConvertList(line, true);
        for (uint16_t i = 0; i < line.pointsCnt; ++i) {
          // Read after the conversion, when z is in metres, and scaled as LocalToWorld scales it,
          // so the range matches the heights in the meshes.
          const float height = static_cast<float>(line.points[i].z * kLaneWorldUnitsPerMetre);
          m_heightRange[0] = std::min(m_heightRange[0], height);
          m_heightRange[1] = std::max(m_heightRange[1], height);
        }
      }
    }
  }
  for (veld::lnds::LaneRoadArea& area : tile.roadAreas) {
    if (m_renderMode == static_cast<uint32_t>(kLaneRenderModeLowLevel) && area.mainkey == kLaneMarkingMain &&
        area.subkey == kLaneMirroredAreaSubKey && area.geometry.points != nullptr) {
      // The second half is copied over the first before the conversion. With 8 points, 4 to 7 land
      // on 0 to 3; with 7, half is 3, points 3 to 5 land on 0 to 2, and the last point is left
      // alone.
      const uint16_t half = area.geometry.pointsCnt / 2;
      std::copy(area.geometry.points + half, area.geometry.points + 2 * half, area.geometry.points);
    }
    ConvertList(area.geometry, true);
    NormalizeAreaKey(area);
  }
  for (veld::lnds::LaneExtraArea& area : tile.extraAreas) ConvertList(area.geometry, true);
  for (veld::lnds::LaneRenderPoint& point : tile.renderPoints) GeoToLocal(&point.pos, 1, true);
  for (veld::lnds::LaneCurbLine& curb : tile.curbLines) {
    // Found before the conversion because it decides how the points are converted. Flat curbs also
    // have their heights set to 0 afterwards, so that whatever the conversion leaves in z does not
    // show.
    const bool flat = curb.codes != nullptr && std::find(curb.codes, curb.codes + curb.codeCount, kLaneCurbFlatCode) !=
                                                   curb.codes + curb.codeCount;
    ConvertList(curb.geometry, !flat);
    if (flat && curb.geometry.points != nullptr) {
      for (uint16_t i = 0; i < curb.geometry.pointsCnt; ++i) curb.geometry.points[i].z = 0.0;
    }
    NormalizeCurbLine(curb);
  }
  for (veld::lnds::LaneMarkingArrow& arrow : tile.markingArrows) {
    // The old sub key is replaced here once, so that the arrow creator finds only the new one
    // under these two main keys.
    if ((arrow.mainkey == kLaneKeyArrowMain || arrow.mainkey == kLaneKeyArrowAlias) &&
        arrow.subkey == kLaneArrowSubKeyOld) {
      arrow.subkey = static_cast<uint8_t>(kLaneArrowSubKeyNew);
    }
    ConvertList(arrow.geometry, true);
  }
  for (veld::lnds::LaneMarkingText& text : tile.markingTexts) ConvertList(text.geometry, true);
  for (veld::lnds::LaneMarkingGroup& group : tile.markingGroups) {
    ConvertList(group.shape.geometry, true);
    // The null test sits in the loop condition, so a group with a count but no array is passed
    // over.
    for (uint8_t i = 0; group.parts != nullptr && i < group.partCount; ++i) ConvertList(group.parts[i].geometry, true);
    for (uint8_t i = 0; group.outlines != nullptr && i < group.outlineCount; ++i) {
      ConvertList(group.outlines[i].geometry, true);
    }
  }
  for (veld::lnds::LanePolylineGroup& group : tile.polylineGroups) {
    if (group.polylines == nullptr) continue;
    for (uint8_t i = 0; i < group.polylineCount; ++i) ConvertList(group.polylines[i].geometry, true);
  }
  for (veld::lnds::LaneLineFeature& feature : tile.lineFeatures) ConvertList(feature.geometry, true);

  // The bounds in world units, each axis ordered.
  double x0 = minX;
  double y0 = minY;
  double x1 = maxX;
  double y1 = maxY;
  veld::LonLatToPixel(kLaneWorldLevel, minX, minY, x0, y0);
  veld::LonLatToPixel(kLaneWorldLevel, maxX, maxY, x1, y1);
  // Needed because world rows run against latitude: the smaller latitude gives the larger row, and
  // the corners would come out swapped on that axis.
  m_tileBounds[0] = std::min(x0, x1);
  m_tileBounds[1] = std::min(y0, y1);
  m_tileBounds[2] = std::max(x0, x1);
  m_tileBounds[3] = std::max(y0, y1);
}

void LRHDCreator::Run(LaneCreatorKind kind, veld::lnds::LndsTile& tile) {
  if (m_creators == nullptr) return;
  // The kind is used as an index without a range test, so the table needs a slot for every kind.
  // An empty slot is allowed and does nothing.
  const LaneCreatorRun& run = (*m_creators)[static_cast<size_t>(kind)];
  if (run) run(*this, tile);
}

// The order of the runs is the order in which elements enter the records and blocks. Empty tile
// lists are tested here, so a creator behind such a test is not called without input.
void LRHDCreator::RunCreators(veld::lnds::LndsTile& tile) {
  if (!tile.laneGroups.empty()) {
    if (m_gridType == kLaneGridTypeMain) {
      Run(LaneCreatorKind::kLaneSurface, tile);
      Run(LaneCreatorKind::kLaneLine, tile);
      Run(LaneCreatorKind::kSpecialLane, tile);
      // Set for the raised band run alone and put back at once, so the other creators see 0.
      m_bandSwitch = 1;
      Run(LaneCreatorKind::kRaisedBand, tile);
      m_bandSwitch = 0;
    } else if (m_gridType == kLaneGridTypeDetail || m_gridType == kLaneGridTypeKerb) {
      Run(LaneCreatorKind::kLaneGroupKerb, tile);
      Run(LaneCreatorKind::kMarkingLine, tile);
    }
  }
  // Create set this before the call. From here on the creators work on roads, areas and single
  // features and no longer on lane groups.
  m_laneGroupPass = false;
  if (!tile.lowLevelRoads.empty()) Run(LaneCreatorKind::kLowLevelNaviRoad, tile);
  if (!tile.roadAreas.empty()) {
    Run(LaneCreatorKind::kRoadAreaPass0, tile);
    // Tested after the first pass, so it takes in whatever that pass and the road creator have
    // left in the width table.
    if (!_lowLevelWidth.empty()) Run(LaneCreatorKind::kRoadAreaPass1, tile);
  }
  // In other render modes the main grid is complete at this point; only the low-level mode adds
  // these three.
  if (m_gridType == kLaneGridTypeMain && m_renderMode == static_cast<uint32_t>(kLaneRenderModeLowLevel)) {
    if (!tile.extraAreas.empty()) Run(LaneCreatorKind::kExtraArea, tile);
    if (!tile.lowLevelRoads.empty()) Run(LaneCreatorKind::kLowLevelRoadLine, tile);
    if (!tile.textRecords.empty()) Run(LaneCreatorKind::kLaneText, tile);
  } else if (m_gridType == kLaneGridTypeExtra) {
    if (!tile.extraAreas.empty()) Run(LaneCreatorKind::kExtraArea, tile);
  } else if (m_gridType == kLaneGridTypeDetail) {
    if (!tile.curbLines.empty()) Run(LaneCreatorKind::kCurbLine, tile);
    if (!tile.renderPoints.empty()) Run(LaneCreatorKind::kRenderPoint, tile);
    if (!tile.markingArrows.empty()) Run(LaneCreatorKind::kMarkingArrow, tile);
    if (!tile.markingTexts.empty()) Run(LaneCreatorKind::kMarkingText, tile);
  }
}

void LRHDCreator::ApplyTextureLayers() {
  const LRStyleGroupTable& groups = LRStyleGroupTable::Instance();
  const bool full = m_renderMode == static_cast<uint32_t>(kLaneRenderModeFull);
  for (const LaneElementRecord& record : m_records) {
    LaneElementGeometry* geometry = m_resource->GetGeometry(record.resourceIndex);
    if (geometry == nullptr) continue;
    // Done before the type tests below, so that the types which keep their layer go through it as
    // well.
    groups.ResolveAlias(geometry->mainKey, geometry->subKey);
    const uint32_t type = geometry->elementType;
    if (type == kLaneElementTypeRail || type == kLaneElementTypeModel) continue;
    // In full mode these types keep the layer that was written with their texture coordinates.
    if (full && type >= kLaneElementTypeLayeredFirst && type <= kLaneElementTypeLayeredLast) continue;
    float layer = 0.0f;
    if (groups.HasGroup(type)) {
      // Group index 7 gives layer 0.07. An index below zero, for a key that is not in the group,
      // is raised to 0.
      layer =
          static_cast<float>(std::max(groups.GroupIndex(geometry->mainKey, geometry->subKey, type), 0)) / kLayerScale;
    } else {
      // Types without a group use the distance from the base key, the same rule as in KeyLayer,
      // signed so that smaller keys do not wrap round.
      layer = static_cast<float>(static_cast<int64_t>(geometry->mainKey) - static_cast<int64_t>(kLaneKeyMainBase));
    }
    // Valid only while the block is still held here. The record's vertex count is the number of
    // texture entries at this offset.
    auto* textures = reinterpret_cast<LaneFloat4*>(m_vertexBytes.data() + geometry->textureOffset);
    for (uint32_t i = 0; i < record.vertexCount; ++i) textures[i].layer = layer;
  }
}

void LRHDCreator::RewriteKeysByType() {
  for (const LaneElementRecord& record : m_records) {
    LaneElementGeometry* geometry = m_resource->GetGeometry(record.resourceIndex);
    if (geometry == nullptr) continue;
    // The element type alone picks the rule, and types not named below keep the keys they have.
    const uint32_t type = geometry->elementType;
    auto setKey = [geometry](uint32_t mainKey, uint32_t subKey) {
      geometry->mainKey = mainKey;
      geometry->subKey = subKey;
    };
    if (type == kTypeStopBand) {
      setKey(kLaneKeyArrowMain, 2);
    } else if (type == kTypeWall) {
      // Changes only the second sub key, and only for records flagged as walls; the main key and
      // first sub key stay.
      if ((record.flags & kLaneElemWall) != 0) geometry->subKeyAgain = kWallSecondSubKey;
    } else if (type == kLaneElementTypeQuadrant) {
      const uint32_t* kept =
          std::find(std::begin(kQuadrantKeptSubKeys), std::end(kQuadrantKeptSubKeys), geometry->subKey);
      // Sub keys 32, 38 and 220 keep their own keys, while the other quadrants share one.
      if (kept == std::end(kQuadrantKeptSubKeys)) setKey(kLaneKeyArrowMain, 1);
    } else if (type >= kTypeStripeFirst && type <= kTypeStripeLast) {
      auto* textures = reinterpret_cast<LaneFloat4*>(m_vertexBytes.data() + geometry->textureOffset);
      const bool low = geometry->subKey == kSubKeyStripeLow;
      for (uint32_t i = 0; i < record.vertexCount; ++i) {
        // Applied once per build: a second run would squeeze the already squeezed values again.
        textures[i].v =
            low ? kStripeLowBase + kStripeLowScale * textures[i].v : kStripeHighBase + kStripeHighScale * textures[i].v;
      }
    } else if (type == kTypeEdgeLine) {
      setKey(kLaneKeyMainBase, 29);
    } else if (type == kTypeObject) {
      setKey(kLaneKeyObjects, 35);
    } else if (type == kLaneElementTypeRail || type == kLaneElementTypeModel) {
      setKey(kLaneMainKeyRail, 2);
    }
  }
}

void LRHDCreator::HandOver() {
  m_vertexBytes.Trim(kLaneTrimSlack);
  m_indexBytes.Trim(kLaneTrimSlack);
  // The size is tested first to avoid a division by zero. Shrinking copies the records, so it is
  // done only when the spare room is large in proportion.
  if (m_records.size() != 0 &&
      static_cast<double>(m_records.capacity()) / static_cast<double>(m_records.size()) > kLaneBlockTrimRatio) {
    m_records.shrink_to_fit();
  }
  LaneBuiltTile built;
  std::copy(m_origin, m_origin + 2, built.origin);
  // After these moves the offsets in the geometry refer to the block held by the resource, and the
  // members must not be read as if they still held the mesh.
  built.vertexBytes = std::move(m_vertexBytes);
  built.indexBytes = std::move(m_indexBytes);
  built.vertexValues = m_values.TakeBlock();
  built.vertexValues.Trim(kLaneTrimSlack);
  built.records = std::move(m_records);
  m_records.clear();
  m_resource->TakeBuild(std::move(built));
  // Works on the build handed over in the line above, so the two calls cannot change places.
  m_resource->BuildBatches();
}

void LRHDCreator::LinkPass(veld::lnds::LndsTile& tile) {
  // The links of the elements whose state is 1.
  LaneResourceTables& tables = m_resource->GetTables();
  const std::vector<LaneElementRecord>& records = m_resource->GetBuilt().records;
  std::unordered_set<uint64_t> linked;
  for (const auto& entry : m_resource->GetElementStates()) {
    if (entry.second.state == kElementStateLinked && entry.first < records.size()) {
      linked.insert(LaneLinkBase(records[entry.first].elementId));
    }
  }
  // Stands before the early return, so band slots are set in full mode even if no element is in
  // the linked state.
  if (m_renderMode == static_cast<uint32_t>(kLaneRenderModeFull)) LaneLinkSlots(*m_resource, m_tables);
  if (linked.empty()) return;
  for (const veld::lnds::LaneLowLevelRoad& road : tile.lowLevelRoads) {
    const uint64_t id = LaneLinkBase(road.roadId);
    if (linked.count(id) == 0) continue;
    tables.roadRegister[id] = road.attrA;
    tables.roadKinds[id] = std::make_pair(road.codeA, road.refId);
    // Holds one road for each code, so among linked roads that share a code the last one in the
    // tile stays.
    tables.kindToRoad[road.codeA] = id;
  }
  for (const veld::lnds::LaneGroup& group : tile.laneGroups) {
    const uint64_t link = LaneLinkBase(group.linkId);
    if (linked.count(link) == 0) continue;
    // 0 stands for a missing or empty list. If several groups share a link, the last one sets the
    // pair.
    const uint64_t firstA = group.idsA != nullptr && group.idsACount > 0 ? group.idsA[0] : 0;
    const uint64_t firstB = group.idsB != nullptr && group.idsBCount > 0 ? group.idsB[0] : 0;
    tables.linkFirstIds[link] = std::make_pair(firstA, firstB);
  }
}

void LaneLinkSlots(CZvLRBaseResource& resource, LaneBuildTables& built) {
  LaneResourceTables& tables = resource.GetTables();
  // An empty list may hand over null pointers, which SortPoints accepts. The sort changes the
  // lists in the build tables themselves.
  LaneTool::SortPoints(built.bandEnds.data(), built.bandEnds.data() + built.bandEnds.size());
  LaneTool::SortPoints(built.bandStarts.data(), built.bandStarts.data() + built.bandStarts.size());
  tables.bandEndTree.Build(built.bandEnds);
  tables.bandStartTree.Build(built.bandStarts);
  // A start meets the band that ends there, an end the band that starts
  // there (by the sum of the absolute differences).
  auto meet = [](LaneKdTree& tree, const float* point, uint32_t& slot) {
    const LaneKdItem* item = tree.Nearest(point[0], point[1], point[2], kLaneLinkSlotReach);
    if (item == nullptr) return;
    // The sum is a stricter test than the straight distance: differences of 0.1, 0.2 and 0 count
    // as 0.3 here, though the points lie only about 0.22 apart.
    const double sum = fabs(static_cast<double>(item->x) - point[0]) + fabs(static_cast<double>(item->y) - point[1]) +
                       fabs(static_cast<double>(item->z) - point[2]);
    // With no band within reach the slot keeps the value it had.
    if (sum < kLaneLinkSlotReach) slot = item->id;
  };
  for (auto& entry : resource.GetElementStates()) {
    // The trees are crossed on purpose: slot 0 takes the band that leads into this element and
    // slot 1 the one that leads on from it. Using the matching tree would let an element find its
    // own end.
    meet(tables.bandEndTree, entry.second.start, entry.second.linkSlots[0]);
    meet(tables.bandStartTree, entry.second.end, entry.second.linkSlots[1]);
  }
}

}  // namespace lane
