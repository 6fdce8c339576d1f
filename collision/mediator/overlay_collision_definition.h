// The layer definition of an overlay as the overlay side of collision fills
// and reads it: the collision core's layer definition plus what the overlay
// side keeps beside it (data type, placement animation block, stored
// take-part answer, id restriction, anchors, modes). `toLayerDefinition`
// gives the core's record that a mediator adds.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <set>
#include <vector>

#include "collision/core/collision_records.h"

namespace veld {

class CollisionBaseMediator;

// The placement animation block: 44 32-bit words, some of them read as
// floats and some as four bytes. The collision system reads it; the view
// side only fills in values.
class CollisionAnimationBlock {
 public:
  static constexpr size_t kWordCount = 44;
  static constexpr size_t kByteCount = kWordCount * 4;

  // The block with its default values.
  CollisionAnimationBlock();

  // Word and byte indexes outside the block are a programming error: they
  // abort with a log line.
  int32_t word(size_t index) const;
  void setWord(size_t index, int32_t value);
  float floatWord(size_t index) const;
  void setFloatWord(size_t index, float value);
  uint8_t byteAt(size_t offset) const;
  void setByte(size_t offset, uint8_t value);

  bool operator==(const CollisionAnimationBlock& other) const { return m_bytes == other.m_bytes; }
  bool operator!=(const CollisionAnimationBlock& other) const { return !(*this == other); }

 private:
  std::array<uint8_t, kByteCount> m_bytes{};
};

// One anchor of an item definition: a direction code and four margins.
struct ItemAnchor {
  int32_t direction = 0;
  int32_t left = 0;
  int32_t right = 0;
  int32_t top = 0;
  int32_t bottom = 0;
};

inline bool operator==(const ItemAnchor& a, const ItemAnchor& b) {
  return a.direction == b.direction && a.left == b.left && a.right == b.right && a.top == b.top && a.bottom == b.bottom;
}

struct OverlayCollisionDefinition {
  // The core's fields: layer id, item category (flagWord), marker index
  // (keyWord), collision rule, item type, collision sets, the per-key float
  // table (ratioTable), priority, group id, result type.
  collision::MapCollisionLayerDefinition layer;
  int32_t itemValue = 0;
  // collision::MapCollisionDataType; 2 selects the animation block.
  int32_t dataType = 0;
  uint8_t hookFlag = 0;
  // The owning mediator when the group asked for it; not owned.
  CollisionBaseMediator* hook = nullptr;
  uint32_t typeMask = 0;
  float extraA = -1.0f;
  float extraB = -1.0f;
  // Whether the overlay took part in collision when the priority was last
  // computed.
  uint8_t takesPart = 1;
  uint8_t flagA = 0;
  uint8_t flagB = 0;
  CollisionAnimationBlock animation;
  // Item ids the layer is restricted to; empty: no restriction.
  std::set<int32_t> idRestriction;
  std::vector<ItemAnchor> anchors;
  int32_t mode = 0;
  int32_t rectMode = 0;

  uint32_t groupId() const { return layer.groupId; }
  uint32_t layerId() const { return layer.layerId; }
  // The core's record with the priority and group of this one.
  const collision::MapCollisionLayerDefinition& toLayerDefinition() const { return layer; }
};

}  // namespace veld
