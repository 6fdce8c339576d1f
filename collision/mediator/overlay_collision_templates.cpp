/*
 * Turns the constant tables into two lookup maps at construction, one of layer definitions by type
 * and one of animation blocks by subtype. A block starts from its defaults and then takes its
 * subtype's changes through the checked word and byte setters. Lookups only read the maps;
 * `findTemplate` joins an entry of each into a copy that the caller may alter freely.
 */
#include "collision/mediator/overlay_collision_templates.h"

#include <stdlib.h>
#include <string.h>

#include "collision/core/collision_log.h"
#include "collision/mediator/collision_mediator_constants.h"
#include "collision/mediator/overlay_collision_template_tables.h"

namespace veld {

namespace {

// Does not return, so the accessors can go straight on to the array access after their check.
[[noreturn]] void abortOutside(const char* what, size_t index) {
  COLLISION_LOGW("animation block %s %zu outside the block", what, index);
  abort();
}

}  // namespace

// Bytes not set here stay zero from the member initializer. That matters to `operator==`, which
// compares every byte, including those with no named constant.
CollisionAnimationBlock::CollisionAnimationBlock() {
  for (size_t i = 0; i < sizeof(kAnimationDefaultWords) / sizeof(kAnimationDefaultWords[0]); ++i) {
    setWord(i, kAnimationDefaultWords[i]);
  }
  setByte(kAnimationByte128, kAnimationDefaultByte128);
  setFloatWord(kAnimationFloatWord33, kAnimationDefaultWord33);
  setFloatWord(kAnimationFloatWord35, kAnimationDefaultWord35);
  setFloatWord(kAnimationFloatWord36, kAnimationDefaultWord36);
  setFloatWord(kAnimationFloatWord37, kAnimationDefaultWord37);
  setWord(kAnimationWord38, kAnimationDefaultWord38);
  setByte(kAnimationByte158, kAnimationDefaultByte158);
  setWord(kAnimationWord40, kAnimationDefaultWord40);
  setWord(kAnimationWord41, kAnimationDefaultWord41);
}

// The block is a byte array, so words are copied with memcpy, which needs neither alignment nor a
// pointer cast. The last valid index is 43, covering bytes 172 to 175.
int32_t CollisionAnimationBlock::word(size_t index) const {
  if (index >= kWordCount) abortOutside("word", index);
  int32_t v;
  memcpy(&v, &m_bytes[index * 4], sizeof(v));
  return v;
}

void CollisionAnimationBlock::setWord(size_t index, int32_t value) {
  if (index >= kWordCount) abortOutside("word", index);
  memcpy(&m_bytes[index * 4], &value, sizeof(value));
}

float CollisionAnimationBlock::floatWord(size_t index) const {
  if (index >= kWordCount) abortOutside("word", index);
  float v;
  memcpy(&v, &m_bytes[index * 4], sizeof(v));
  return v;
}

// Stores the float's bit pattern without converting it, in the same four bytes that `word(index)`
// would read.
void CollisionAnimationBlock::setFloatWord(size_t index, float value) {
  if (index >= kWordCount) abortOutside("word", index);
  memcpy(&m_bytes[index * 4], &value, sizeof(value));
}

uint8_t CollisionAnimationBlock::byteAt(size_t offset) const {
  if (offset >= kByteCount) abortOutside("byte", offset);
  return m_bytes[offset];
}

void CollisionAnimationBlock::setByte(size_t offset, uint8_t value) {
  if (offset >= kByteCount) abortOutside("byte", offset);
  m_bytes[offset] = value;
}

OverlayCollisionTemplates::OverlayCollisionTemplates() {
  m_templates.max_load_factor(1.0f);
  m_animationBlocks.max_load_factor(1.0f);
  buildTemplates();
  buildAnimationBlocks();
}

// The two ratio entries are put into each table template but not into `m_defaultTemplate`, so a
// definition returned for an unknown type lacks them.
void OverlayCollisionTemplates::buildTemplates() {
  for (const OverlayTemplateRow& row : kOverlayTemplateRows) {
    OverlayCollisionDefinition d;
    d.layer.ratioTable[kOverlayTemplateFloatKeyA] = kOverlayTemplateFloatA;
    d.layer.ratioTable[kOverlayTemplateFloatKeyB] = kOverlayTemplateFloatB;
    d.layer.collisionSets = row.collisionSets;
    d.layer.collisionRule = row.collisionRule;
    m_templates[row.type] = d;
  }
}

void OverlayCollisionTemplates::buildAnimationBlocks() {
  for (const AnimationSubtypeRow& row : kAnimationSubtypeRows) {
    // A fresh default block per row keeps one subtype's changes out of the next. For 2004, word 3
    // goes from 25 to 15 and word 6 from 25 to 32, while word 11 keeps its 25.
    CollisionAnimationBlock block;
    for (size_t i = 0; i < row.count; ++i) {
      const AnimationChange& c = row.changes[i];
      if (c.kind == kAnimationSetWord) {
        block.setWord(c.index, c.value);
      } else {
        block.setByte(c.index, static_cast<uint8_t>(c.value));
      }
    }
    m_animationBlocks[row.subtype] = block;
  }
}

// An unknown type returns before the subtype is looked at, so it never gets an animation block.
// Type 1002 with subtype 2008 gives rule 3, the animated data type and 3000 in word 40. With an
// unknown subtype the copy keeps data type 0 and the default block.
OverlayCollisionDefinition OverlayCollisionTemplates::findTemplate(int32_t type, int32_t subtype) const {
  auto found = m_templates.find(type);
  if (found == m_templates.end()) return m_defaultTemplate;
  OverlayCollisionDefinition copy = found->second;
  if (subtype != 0) {
    auto block = m_animationBlocks.find(subtype);
    if (block != m_animationBlocks.end()) {
      copy.dataType = kCollisionDataTypeAnimated;
      copy.animation = block->second;
    }
  }
  return copy;
}

// The pointer stays valid as long as this object lives unmodified, since the map is filled only in
// the constructor.
const OverlayCollisionDefinition* OverlayCollisionTemplates::storedTemplate(int32_t type) const {
  auto found = m_templates.find(type);
  return found == m_templates.end() ? nullptr : &found->second;
}

// Null for an unknown subtype, including 0, which has no row.
const CollisionAnimationBlock* OverlayCollisionTemplates::animationBlock(int32_t subtype) const {
  auto found = m_animationBlocks.find(subtype);
  return found == m_animationBlocks.end() ? nullptr : &found->second;
}

}  // namespace veld
