// The records of one lane render element, as the geometry builder and its
// element creators make them and the grid resource cuts them into batches:
// the element record (kept in the builder's element table, then handed to
// the resource), the element geometry record (one per element in the
// resource while the tile is built), the builder's current-element state,
// the resource's element-state entry, and the flag bits and numbers they
// carry.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace lane {

// Element record flag bits.
inline constexpr uint32_t kLaneElemVertexValues = 1u << 0;
inline constexpr uint32_t kLaneElemBatchBit2 = 1u << 2;
inline constexpr uint32_t kLaneElemLit = 1u << 3;
inline constexpr uint32_t kLaneElemAppended = 1u << 4;
inline constexpr uint32_t kLaneElemFadeValues = 1u << 5;
inline constexpr uint32_t kLaneElemBatchBit7 = 1u << 7;
inline constexpr uint32_t kLaneElemLaneGroupPass = 1u << 9;
inline constexpr uint32_t kLaneElemFlaggedLink = 1u << 10;
inline constexpr uint32_t kLaneElemPlainSurface = 1u << 11;
inline constexpr uint32_t kLaneElemExtraBlock = 1u << 13;
inline constexpr uint32_t kLaneElemMarked = 1u << 14;
inline constexpr uint32_t kLaneElemWall = 1u << 15;
inline constexpr uint32_t kLaneElemSpecialGroup = 1u << 19;
inline constexpr uint32_t kLaneElemStateFlag = 1u << 20;

// Element types the builder and the batches treat apart.
inline constexpr uint32_t kLaneElementTypeQuadrant = 18;
inline constexpr uint32_t kLaneElementTypeLayeredFirst = 40;
inline constexpr uint32_t kLaneElementTypeLayeredLast = 43;
inline constexpr uint32_t kLaneElementTypeRail = 58;
inline constexpr uint32_t kLaneElementTypeModel = 59;

// Forms of an element record.
inline constexpr uint32_t kLaneElementFormPlain = 0;
inline constexpr uint32_t kLaneElementFormLit = 2;

// The direction bit of link ids: an id and the same id with this bit
// toggled name the same object.
inline constexpr uint64_t kLaneLinkDirectionBit = 1ull << 31;
inline uint64_t LaneLinkBase(uint64_t id) { return id & ~kLaneLinkDirectionBit; }
inline uint64_t LaneLinkTwin(uint64_t id) { return id ^ kLaneLinkDirectionBit; }

// The uniform value of an element without one.
inline constexpr float kLaneNoUniformValue = -1.0f;
// Bounding box defaults: the largest float and its negative.
inline constexpr double kLaneBoxEmptyMin = 3.4028234663852886e38;
inline constexpr double kLaneBoxEmptyMax = -3.4028234663852886e38;

// Vertex layouts of the builder's vertex bytes.
inline constexpr size_t kLanePositionBytes = 12;
inline constexpr size_t kLaneNormalBytes = 12;
inline constexpr size_t kLaneTextureBytes = 16;
inline constexpr size_t kLaneExtraEntryBytes = 12;
inline constexpr size_t kLaneIndexBytes = 4;

struct LaneFloat3 {
  float x, y, z;
};

struct LaneFloat4 {
  float u, v, w, layer;
};

// One element of the builder's element table.
struct LaneElementRecord {
  uint32_t resourceIndex = 0;
  uint64_t elementId = 0;
  uint64_t stateId = 0;
  uint32_t vertexCount = 0;
  uint32_t firstVertex = 0;
  uint32_t firstIndex = 0;
  uint32_t triangleCount = 0;
  uint32_t valueStart = 0;
  uint32_t fadeOffset = 0;
  uint32_t batchIndex = 0;
  uint32_t drawGroupIndex = 0;
  uint32_t secondaryType = 0;
  uint32_t batchPosition = 0;
  uint32_t extraOffset = 0;
  uint32_t symbolKind = 0;
  float uniformValue = kLaneNoUniformValue;
  uint32_t form = kLaneElementFormPlain;
  uint32_t drawKind = 0;
  uint32_t dataFlag = 0;
  uint32_t indexStart = 0;
  uint32_t drawnTriangleCount = 0;
  uint16_t reserved = 0;
  double anchor[2] = {0.0, 0.0};
  double direction[2] = {0.0, 0.0};
  uint32_t flags = 0;
};

// The resource's record of an element's geometry while its tile is built.
struct LaneElementGeometry {
  uint32_t positionOffset = 0;
  uint32_t textureOffset = 0;
  uint32_t normalOffset = 0;
  uint32_t indexOffset = 0;
  double boxMin[3] = {kLaneBoxEmptyMin, kLaneBoxEmptyMin, kLaneBoxEmptyMin};
  double boxMax[3] = {kLaneBoxEmptyMax, kLaneBoxEmptyMax, kLaneBoxEmptyMax};
  uint32_t mainKey = 0;
  uint32_t subKey = 0;
  uint32_t elementType = 0;
  int32_t levelCode = 0;
  uint32_t subKeyAgain = 0;
  uint8_t styleByte = 1;
  // Per-vertex (fade, second value, texture z) when it has one entry per
  // vertex.
  std::vector<LaneFloat3> points;
};

// The builder's description of the element being built; creators save it
// whole, change it and restore it.
struct LaneCurrentElement {
  uint64_t linkId = 0;
  uint64_t areaId = 0;
  float value = 0.0f;
  int32_t levelCode = 0;
  int32_t kind = -1;
  uint8_t hasValue = 0;
  uint8_t flagByte = 0;
  uint8_t force = 0;
};

// The resource's element-state entry of an element (by its link).
struct LaneElementStateEntry {
  uint32_t state = 0;
  uint64_t id = 0;
  uint32_t linkSlots[3] = {0, 0, 0};
  float start[3] = {0.0f, 0.0f, 0.0f};
  float end[3] = {0.0f, 0.0f, 0.0f};
};

}  // namespace lane
