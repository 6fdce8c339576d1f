// Small pieces around card drawing: the element rotation control, the
// image-source key of cards, the process-wide card draw counters, the keyed
// holder of render-engine objects, and the card layout node with its hit
// test and event-target search. Each stands alone; all run on the view's
// logic thread (the counters may be counted from any thread).
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_modules/components/card_content/map_card_control.h"
#include "render/base/ref_counted.h"

namespace veld {

// Rotation angles of a card's elements by element id (radians).
class MapCardRotateControl {
 public:
  virtual ~MapCardRotateControl();

  // Stores (360 - degrees) * π / 180 for the id (0 for |degrees| <= 1e-8);
  // a later call replaces the angle.
  void setRotation(const std::string& id, float degrees);
  // Adds the id's angle to the draw record's rotation; nothing for an
  // unknown id.
  void applyRotation(const std::string& id, MapCardControl* control) const;
  void clear() { m_rotations.clear(); }
  size_t size() const { return m_rotations.size(); }

 private:
  std::unordered_map<std::string, float> m_rotations;
};

// The two-word hash of card image keys. Texts are fed in order; every byte
// updates both words (a = a * 131 + c across all texts; b the AP step by the
// byte's index within its text). The key is (a mod 249997) low and b
// without bit 31 high.
class CardKeyHash {
 public:
  void feed(const char* text, size_t length);
  void feed(const std::string& text) { feed(text.data(), text.size()); }
  uint64_t key() const;

 private:
  uint32_t m_a = 0;
  uint32_t m_b = 0;
};

// The suffix of a gradient triple ("%X%X%X") or of a nonzero tint ("%X");
// empty when neither is given.
std::string CardColorSuffix(uint32_t tint, const int32_t* gradientTriple);

// Card draw counters (CardDrawCounter order). Statistics only.
void ResetCardDrawCounters();
void CountCardImageDraw(bool batched);
void CountCardAtlasDraw(bool second);
void CountCardShapeDraw();
void CountCardDrawn();
int32_t GetCardDrawCounter(int32_t index);

// Render-engine objects kept by the address of their user.
class MapRenderObjectHolder {
 public:
  MapRenderObjectHolder() = default;
  MapRenderObjectHolder(const MapRenderObjectHolder&) = delete;
  MapRenderObjectHolder& operator=(const MapRenderObjectHolder&) = delete;

  // A new reference to the object under `key`, or null.
  vitrel::SmartPtr<vitrel::RefCounted> get(uint64_t key) const;
  // Replaces the object under `key` (null removes it).
  void put(uint64_t key, vitrel::RefCounted* object);
  size_t size() const { return m_objects.size(); }

 private:
  std::map<uint64_t, vitrel::SmartPtr<vitrel::RefCounted>> m_objects;
};

// The image source of a layout node.
struct MapCardImageSource {
  bool hasImage = false;
  std::string source;
  int64_t key = 0;
};

// A card's layout node: the frame of one view of the card in card pixels.
class MapCardLayoutNode {
 public:
  // Left, top, right, bottom.
  struct Rect {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    bool valid() const { return left < right && top < bottom; }
  };
  using Accept = std::function<bool(const MapCardLayoutNode&)>;

  MapCardLayoutNode(const std::string& id, int32_t kind) : m_id(id), m_kind(kind) {}

  const std::string& id() const { return m_id; }
  int32_t kind() const { return m_kind; }
  void setRect(float x, float y, float width, float height);
  void setSecondRect(float a, float b, float c, float d);
  const float* secondRect() const { return m_second; }
  void setClickable(bool clickable) { m_clickable = clickable; }
  void setDisabled(bool disabled) { m_disabled = disabled; }
  void addChild(const std::shared_ptr<MapCardLayoutNode>& child) { m_children.push_back(child); }
  const std::vector<std::shared_ptr<MapCardLayoutNode>>& children() const { return m_children; }

  // Stores the source and its key: numeric reads it as a decimal number;
  // else the card key hash of the source, followed by the three values
  // ("%X%X%X") or a nonzero tint ("%X").
  void setImageSource(const std::string& source, bool numeric, uint32_t tint, const int32_t* three = nullptr);
  const MapCardImageSource& imageSource() const { return m_image; }

  // The topmost node under (px, py) (children last to first, then the node
  // itself), its id into `hitId`. `container` places kind-4 nodes by the
  // anchor (sx, sy); `tolerance` above 1e-8 widens the point to a square.
  bool hitTest(const Rect& container, bool enabledOnly, const std::set<std::string>& skip, std::string* hitId,
               const Accept* accept, int32_t flipMode, float px, float py, float sx, float sy, float tolerance) const;

  // Collects, from every root, the first element nodes at or below a node
  // whose id is `key`. True when the set is not empty afterwards.
  static bool collectEventTargets(const std::vector<const MapCardLayoutNode*>& roots, const std::string& key,
                                  std::set<const MapCardLayoutNode*>* out);

 private:
  bool hitsSelf(const Rect& container, int32_t flipMode, float px, float py, float sx, float sy, float tolerance) const;
  static void collect(const MapCardLayoutNode& node, bool matched, const std::string& key,
                      std::set<const MapCardLayoutNode*>* out);

  std::string m_id;
  int32_t m_kind = 0;
  float m_x = 0.0f, m_y = 0.0f, m_width = 0.0f, m_height = 0.0f;
  float m_second[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool m_clickable = false;
  bool m_disabled = false;
  std::vector<std::shared_ptr<MapCardLayoutNode>> m_children;
  MapCardImageSource m_image;
};

// The card's hit test: false without a root.
bool HitTestCard(const MapCardLayoutNode* root, const MapCardLayoutNode::Rect& container, bool enabledOnly,
                 const std::set<std::string>& skip, std::string* hitId, const MapCardLayoutNode::Accept* accept,
                 int32_t flipMode, float px, float py, float sx, float sy, float tolerance);

}  // namespace veld
