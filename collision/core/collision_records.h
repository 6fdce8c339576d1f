// Records the collision core shares with its mediators and the view side:
// points, identities, the layer definition, the pass parameter, the result of
// an item, and the view's system proxy that projects world points.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "collision/core/collision_offset_config.h"

namespace maco {
struct FrameContext;
}  // namespace maco

namespace veld {
namespace collision {

inline constexpr uint32_t kCollisionGlobalGroupId = 0xEFFFFFFFu;
inline constexpr uint32_t kCollisionMaskNone = 0x80000000u;
inline constexpr uint32_t kCollisionMaskInBounds = 0x40u;
inline constexpr uint32_t kCollisionMaskViewFilter = 0x200u;

struct MapCollisionPointF {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

struct MapCollisionPointD {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

struct MapCollisionIdentity {
  uint32_t groupId = 0xFFFFFFFFu;
  uint32_t layerId = 0xFFFFFFFFu;
  uint64_t itemId = 0;
  int32_t keyWord = -1;
  uint32_t flagWord = 0;
};

// The view's projection service (one per map view; the pass works on a
// clone). Projections return false when the point lies behind the camera.
class MapCollisionSystemProxy {
 public:
  virtual ~MapCollisionSystemProxy() {}
  virtual std::unique_ptr<MapCollisionSystemProxy> clone() const = 0;
  // Projection mode 1.
  virtual bool lonLatToScreen(double x, double y, double z, float* sx, float* sy) const = 0;
  // Projection mode 2: also refuses points beyond the camera's far limit.
  virtual bool worldToScreenChecked(double x, double y, double z, float* sx, float* sy) const = 0;
  // Projection mode 3.
  virtual bool worldToScreen(double x, double y, double z, float* sx, float* sy) const = 0;
  // A screen pixel into world x and y; false without a camera.
  virtual bool screenToWorld(int32_t x, int32_t y, double* wx, double* wy) const = 0;
};

// A group's definition; the scene stores it under its groupId, a newer one
// with the same id replaces it.
struct MapCollisionGroupDefinition {
  uint32_t groupId = 0xFFFFFFFFu;
  uint32_t secondWord = 0;
  uint32_t thirdWord = 0;
  std::map<uint32_t, uint32_t> idMap;
  uint8_t flag = 0;
};

// A layer's rules (the definition table's entry of one group, layer and key).
struct MapCollisionLayerDefinition {
  uint32_t leadingWord = 0;
  uint32_t layerId = 0xFFFFFFFFu;
  uint32_t flagWord = 0;
  int32_t keyWord = -1;
  int32_t pairRole = 0;
  int32_t collisionRule = 0;
  uint32_t laneItemType = 0x7FFFFFFFu;
  uint32_t collisionSets = 0;
  std::unordered_map<int32_t, float> levelFloatTable;
  std::map<uint32_t, float> ratioTable;
  std::map<uint32_t, uint32_t> secondTable;
  float priority = 0.0f;
  uint32_t groupId = 0xFFFFFFFFu;
  // Second-shape margin of line templates by select mask.
  std::unordered_map<uint32_t, int32_t> layoutWordTable;
  uint32_t shapeSelectMask = 0;
  uint8_t resultType = 0;
  uint8_t enabled = 1;
  uint8_t alternativeSwitch = 0;
  // Line shapes also search their secondary placements once a primary one
  // is found.
  uint8_t secondarySearch = 0;
  uint8_t laneByte = 0;
  uint8_t hideRuntimeOnForeignClash = 0;
  // The route-aware offset: layer kind (2 moves the layer's bubbles), the
  // per-type byte map, the offset block, which ways side anchors may move,
  // and whether the layer's rectangles sort by their order first.
  int32_t kind = 0;
  std::map<uint32_t, uint8_t> typeByteTable;
  OffsetConfigBlock offsetConfig;
  uint8_t offerUp = 1;
  uint8_t offerDown = 1;
  uint8_t sortPriority = 0;
};

// One group's block of a pass request: its padded view area and group id.
struct MapCollisionAreaBlock {
  uint8_t leading[16] = {};
  // Padded view rectangle (left, top, width, height); all zero without a
  // collision padding.
  float left = 0.0f, top = 0.0f, width = 0.0f, height = 0.0f;
};

struct MapCollisionGroupEntry {
  MapCollisionAreaBlock area;
  int32_t groupId = -1;
  bool flag = false;
};

// What the view sends for one pass (one per changed collision group; the
// view gathers the entries into the first one).
struct MapCollisionExecuteParam {
  std::vector<MapCollisionGroupEntry> entries;
  float extraWidth = 0.0f;
  float extraHeight = 0.0f;
  uint64_t reserved = 0;
  // Right and bottom are the view's width and height.
  float viewLeft = 0.0f, viewTop = 0.0f, viewRight = 0.0f, viewBottom = 0.0f;
  MapCollisionAreaBlock area;
  double centerX = -99999999.0;
  double centerY = -99999999.0;
  float level = -1.0f;
  float previousLevel = -1.0f;
  float pitch = -1.0f;
  float previousPitch = -1.0f;
  int32_t groupId = -1;
  bool changed = true;
  uint8_t spare = 0;
  bool flag = false;
  bool isMapStable = true;
  // Low pitch and a high level: the global group forces its marked items.
  bool flat = false;
  float scale = 1.0f;
  // The pass places every item afresh: what earlier passes showed, hid and
  // chose is forgotten first (CollisionSceneData::forgetPlacements).
  bool fromScratch = false;
  // The view's frame context (camera snapshot, map state) as it stood when
  // the pass was posted: what the collision thread reads of the view. The
  // system takes it when it posts a pass that comes without one; null
  // while the view has published none.
  std::shared_ptr<const maco::FrameContext> frame;
};

// The parameter of one pass: the pass task's copy of what the view sent,
// with the projection service of the pass.
struct MapCollisionParam : MapCollisionExecuteParam {
  MapCollisionParam() = default;
  explicit MapCollisionParam(const MapCollisionExecuteParam& sent) : MapCollisionExecuteParam(sent) {}
  // Projection service of the pass; may be null (items given in pixels).
  const MapCollisionSystemProxy* context = nullptr;
  uint64_t word = 0;
};

struct MapCollisionGlyphSource {
  float anchorX = 0.0f, anchorY = 0.0f;
  int32_t offsetX = 0, offsetY = 0;
  float width = 0.0f, height = 0.0f;
  int32_t left = 0, right = 0, top = 0, bottom = 0;
};

struct MapCollisionPartResult {
  int32_t resultId = 0;
  int32_t word = 0;
  int32_t resultWord = 0;
  int32_t slot = -1;
  std::vector<MapCollisionGlyphSource> glyphs;
  uint8_t resultByte = 0;
};

struct MapCollisionAnchorRecord {
  float anchorX = 0.0f, anchorY = 0.0f;
  float width = 0.0f, height = 0.0f;
  int32_t left = 0, right = 0, top = 0, bottom = 0;
};

struct MapCollisionResult {
  MapCollisionIdentity identity;
  uint64_t userWord = 0;
  std::vector<MapCollisionIdentity> relatedItems;
  int32_t anchorWord = 0;
  int32_t secondWord = 0;
  int32_t thirdWord = -1;
  std::vector<MapCollisionAnchorRecord> anchors;
  uint8_t templateByte = 0;
  std::vector<MapCollisionPartResult> primaryParts;
  std::vector<MapCollisionPartResult> secondaryParts;
  double worldX = 0.0, worldY = 0.0;
  int32_t placementId = 0;
  MapCollisionPointD position;
  int32_t chosenPrimary = -1;
  int32_t chosenSecondary = -1;
  int32_t shapeIndex = 1;
  int32_t collisionRule = 0;
  // 0 hidden, 1 shown, 4 shown in the alternative box.
  int32_t state = -1;
  bool shown = true;
  bool blockerMark = true;
  bool alternativeUsed = false;
};

}  // namespace collision
}  // namespace veld
