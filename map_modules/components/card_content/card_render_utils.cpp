/*
 * Supports card drawing with stored angles, image keys, draw counts, held objects and touch
 * lookup. An image key comes from feeding the source text and then the colour suffix through one
 * hash, so the tint takes part in the key. A hit test walks the node tree from the last child to
 * the first and tries a node's own rectangle only after its children have declined. The draw
 * counters are the one state shared by the whole process.
 */
#include "map_modules/components/card_content/card_render_utils.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>

#include "glyph/text/string_hash_key.h"

namespace veld {
namespace {

constexpr uint32_t kCardBkdrMultiplier = 131;
constexpr uint32_t kCardHighWordMask = 0x7FFFFFFFu;
constexpr int kCardDecimalBase = 10;
constexpr double kCardFullTurnDegrees = 360.0;

std::atomic<int32_t> g_cardDrawCounters[kCardCounterCount] = {};

}  // namespace

MapCardRotateControl::~MapCardRotateControl() {}

void MapCardRotateControl::setRotation(const std::string& id, float degrees) {
  float radians = 0.0f;
  // An angle near zero stays 0 instead of becoming a full turn of 2π. For 90 degrees the result is
  // 270 degrees in radians, about 4.712.
  if (fabsf(degrees) > kCardFloatEpsilon) {
    radians = static_cast<float>((kCardFullTurnDegrees - static_cast<double>(degrees)) * kCardDegreesToRadians);
  }
  m_rotations[id] = radians;
}

void MapCardRotateControl::applyRotation(const std::string& id, MapCardControl* control) const {
  if (control == nullptr || m_rotations.empty()) return;
  auto it = m_rotations.find(id);
  // The angle is added, not assigned, so a second call on the same record turns the element
  // further.
  if (it != m_rotations.end()) control->rotation += it->second;
}

void CardKeyHash::feed(const char* text, size_t length) {
  if (text == nullptr) return;
  for (size_t i = 0; i < length; ++i) {
    const uint32_t c = static_cast<uint8_t>(text[i]);
    m_a = m_a * kCardBkdrMultiplier + c;
  }
  // The second word is the AP hash of the text seeded with its value.
  m_b = ApHash(text, static_cast<int32_t>(length), m_b);
}

uint64_t CardKeyHash::key() const {
  // With bit 31 of the high word cleared, the key stays non-negative when setImageSource casts it
  // to int64_t.
  return (static_cast<uint64_t>(m_b & kCardHighWordMask) << 32) | (m_a % kStringKeyLowModulus);
}

// The triple wins over the tint when both are given. Digits run together without padding, so {1,
// 2, 255} gives "12FF". Three values of eight digits need 25 bytes with the terminator, which fits
// the buffer.
std::string CardColorSuffix(uint32_t tint, const int32_t* gradientTriple) {
  char text[32];
  if (gradientTriple != nullptr) {
    snprintf(text, sizeof text, "%X%X%X", static_cast<unsigned>(gradientTriple[0]),
             static_cast<unsigned>(gradientTriple[1]), static_cast<unsigned>(gradientTriple[2]));
    return text;
  }
  if (tint != 0) {
    snprintf(text, sizeof text, "%X", tint);
    return text;
  }
  return std::string();
}

void ResetCardDrawCounters() {
  for (auto& counter : g_cardDrawCounters) counter.store(0, std::memory_order_relaxed);
}
void CountCardImageDraw(bool batched) {
  g_cardDrawCounters[batched ? kCardCounterBatchedImageDraws : kCardCounterImageDraws].fetch_add(
      1, std::memory_order_relaxed);
}
void CountCardAtlasDraw(bool second) {
  g_cardDrawCounters[second ? kCardCounterSecondAtlasDraws : kCardCounterAtlasDraws].fetch_add(
      1, std::memory_order_relaxed);
}
void CountCardShapeDraw() { g_cardDrawCounters[kCardCounterShapeDraws].fetch_add(1, std::memory_order_relaxed); }
void CountCardDrawn() { g_cardDrawCounters[kCardCounterCardsDrawn].fetch_add(1, std::memory_order_relaxed); }
int32_t GetCardDrawCounter(int32_t index) {
  if (index < 0 || index >= kCardCounterCount) return 0;
  return g_cardDrawCounters[index].load(std::memory_order_relaxed);
}

vitrel::SmartPtr<vitrel::RefCounted> MapRenderObjectHolder::get(uint64_t key) const {
  auto it = m_objects.find(key);
  return it != m_objects.end() ? it->second : vitrel::SmartPtr<vitrel::RefCounted>();
}

void MapRenderObjectHolder::put(uint64_t key, vitrel::RefCounted* object) {
  if (object == nullptr) {
    m_objects.erase(key);
    return;
  }
  m_objects[key] = vitrel::SmartPtr<vitrel::RefCounted>(object);
}

void MapCardLayoutNode::setRect(float x, float y, float width, float height) {
  m_x = x;
  m_y = y;
  m_width = width;
  m_height = height;
}

void MapCardLayoutNode::setSecondRect(float a, float b, float c, float d) {
  m_second[0] = a;
  m_second[1] = b;
  m_second[2] = c;
  m_second[3] = d;
}

void MapCardLayoutNode::setImageSource(const std::string& source, bool numeric, uint32_t tint, const int32_t* three) {
  m_image.source = source;
  if (numeric) {
    // strtoll stops at the first character that is no digit, so "12ab" gives 12 and text without a
    // leading number gives 0. Tint and triple play no part here.
    m_image.key = strtoll(source.c_str(), nullptr, kCardDecimalBase);
    return;
  }
  CardKeyHash hash;
  hash.feed(source);
  hash.feed(CardColorSuffix(tint, three));
  m_image.key = static_cast<int64_t>(hash.key());
}

bool MapCardLayoutNode::hitsSelf(const Rect& container, int32_t flipMode, float px, float py, float sx, float sy,
                                 float tolerance) const {
  const float w = m_width;
  const float h = m_height;
  float left = m_x;
  float top = m_y;
  if (m_kind == kCardNodeAnchoredKind) {
    // The anchor is a fraction of the container, or of the node's own size when the container is
    // empty or inverted. A container from 0 to 200 with sy = 0.5 puts it at 100; without a flip, a
    // node at y = 120 with height 30 then covers -50 to -20.
    float ax = sx * w;
    float ay = sy * h;
    if (container.valid()) {
      ax = container.left + (container.right - container.left) * sx;
      ay = container.top + (container.bottom - container.top) * sy;
    }
    if (flipMode == kCardFlipVertical) {
      left = ax - m_x - w;
      top = ay - m_y - h;
    } else if (flipMode == kCardFlipHorizontal) {
      left = m_x - ax;
      top = m_y - ay;
    } else {
      left = m_x - ax;
      top = ay - m_y - h;
    }
  } else if (flipMode == kCardFlipVertical) {
    left = -m_x - w;
    top = m_y;
  } else if (flipMode == kCardFlipHorizontal) {
    left = m_x;
    top = -m_y - h;
  }
  // Without tolerance the right and bottom edges lie outside, so of two nodes sharing an edge only
  // one is hit there. With tolerance 2, a node from 10 to 30 is still hit at px = 30, since 28 <
  // 30.
  if (fabsf(tolerance) <= kCardFloatEpsilon) {
    return left <= px && px < left + w && top <= py && py < top + h;
  }
  return std::max(left, px - tolerance) < std::min(left + w, px + tolerance) &&
         std::max(top, py - tolerance) < std::min(top + h, py + tolerance);
}

bool MapCardLayoutNode::hitTest(const Rect& container, bool enabledOnly, const std::set<std::string>& skip,
                                std::string* hitId, const Accept* accept, int32_t flipMode, float px, float py,
                                float sx, float sy, float tolerance) const {
  for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
    const MapCardLayoutNode* child = it->get();
    // A skipped or refused child takes its whole subtree with it. The node the walk starts on is
    // not checked against skip.
    if (child == nullptr || skip.count(child->m_id) != 0) continue;
    if (accept != nullptr && *accept && !(*accept)(*child)) continue;
    if (child->hitTest(container, enabledOnly, skip, hitId, accept, flipMode, px, py, sx, sy, tolerance)) return true;
  }
  // From here on only the node itself is barred; its children were tried above, even outside its
  // rectangle. The clickable flag counts only when a filter is given, and a miss leaves hitId
  // untouched.
  if (accept != nullptr && *accept && (!m_clickable || !(*accept)(*this))) return false;
  if (enabledOnly && m_disabled) return false;
  if (!hitsSelf(container, flipMode, px, py, sx, sy, tolerance)) return false;
  if (hitId != nullptr) *hitId = m_id;
  return true;
}

void MapCardLayoutNode::collect(const MapCardLayoutNode& node, bool matched, const std::string& key,
                                std::set<const MapCardLayoutNode*>* out) {
  const bool match = matched || node.m_id == key;
  // Descent ends at an element whether it matched or not, so nodes below it are not reached. A key
  // naming a group passes its match down to the elements under it.
  if (node.m_kind >= kCardNodeFirstElementKind) {
    if (match) out->insert(&node);
    return;
  }
  for (const auto& child : node.m_children) {
    if (child) collect(*child, match, key, out);
  }
}

bool MapCardLayoutNode::collectEventTargets(const std::vector<const MapCardLayoutNode*>& roots, const std::string& key,
                                            std::set<const MapCardLayoutNode*>* out) {
  if (out == nullptr) return false;
  for (const MapCardLayoutNode* root : roots) {
    if (root != nullptr) collect(*root, false, key, out);
  }
  return !out->empty();
}

bool HitTestCard(const MapCardLayoutNode* root, const MapCardLayoutNode::Rect& container, bool enabledOnly,
                 const std::set<std::string>& skip, std::string* hitId, const MapCardLayoutNode::Accept* accept,
                 int32_t flipMode, float px, float py, float sx, float sy, float tolerance) {
  if (root == nullptr) return false;
  return root->hitTest(container, enabledOnly, skip, hitId, accept, flipMode, px, py, sx, sy, tolerance);
}

}  // namespace veld
