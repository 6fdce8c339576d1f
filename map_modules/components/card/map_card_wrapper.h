// The map side's hold on one card: a reference-counted wrapper that owns
// the card object and keeps what the map knows of it (scale, anchor, key,
// id, content and item rectangles, margins, the placement values of POI
// card markup). The map component reaches a card's views only through
// it: inflation, parameters by value or placeholder, bound style values,
// content updates by view id, measuring with the layout-flip modes,
// hiding views whose placeholders were never filled, and taps answered
// with the id (or a JSON description) of the view hit.
//
// One thread at a time (the card's owner); the count is atomic.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/card/card.h"
#include "map_modules/components/card/map_card_card.h"
#include "render/base/ref_counted.h"

namespace veld {
namespace card {

// View kinds a parameter is applied to (bits, combinable).
inline constexpr uint32_t kParamBackground = 1;  // every view's background image
inline constexpr uint32_t kParamText = 2;        // label and rich-text texts
inline constexpr uint32_t kParamImage = 4;       // image and vector-image sources
inline constexpr uint32_t kParamProgress = 8;    // progress values
inline constexpr uint32_t kParamExternal = 16;   // external contents
inline constexpr uint32_t kParamAllKinds = 0xFFFFFFFFu;

// Content updates of one view by id.
enum CardDispatchKind : int32_t {
  kDispatchStyle = 0,
  kDispatchText = 1,
  kDispatchSource = 2,
  kDispatchAnimation = 3,
  kDispatchStyle3d = 4,
  kDispatchExternal = 5,
  kDispatchProgress = 6,
};

// Layout-flip modes ("mirror-layout-mode"): 1 flips the subtree, 2 makes
// the children flip as members of this group.
inline constexpr int32_t kLayoutFlipNone = -1;
inline constexpr int32_t kLayoutFlipSubtree = 1;
inline constexpr int32_t kLayoutFlipGroup = 2;
inline constexpr int32_t kLayoutFlipGroupMember = 3;

// "hidden-orvo" of a group: when it counts as unresolved.
inline constexpr int32_t kHiddenWhenAnyChild = 1;
inline constexpr int32_t kHiddenNever = 2;

inline constexpr float kDefaultCardAnchor = 0.5f;
inline constexpr int32_t kNoAttachIndex = -1;
inline constexpr int32_t kDefaultCardKey = 1;

class MapCardWrapper : public vitrel::RefCounted {
 public:
  MapCardWrapper() = default;
  ~MapCardWrapper() override = default;
  MapCardWrapper(const MapCardWrapper&) = delete;
  MapCardWrapper& operator=(const MapCardWrapper&) = delete;

  // The card, created on first use with the wrapper's scale as density,
  // its image source and, with the image flag, the render context's images.
  MapCardCardImp* getCard();
  // Null when nothing is inflated.
  ViewGroup* getRootView() const { return m_card ? m_card->getRoot() : nullptr; }
  float getCardDensity() const { return m_card ? m_card->getDensity() : m_scale; }

  // The card's density from now on: lengths already styled keep theirs, so
  // the scale is set before inflation.
  void setScale(float scale);
  float getScale() const { return m_scale; }
  void setAnchor(float x, float y) {
    m_anchorX = x;
    m_anchorY = y;
  }
  float getAnchorX() const { return m_anchorX; }
  float getAnchorY() const { return m_anchorY; }
  void setKey(int32_t key) { m_key = key; }
  int32_t getKey() const { return m_key; }
  void setId(const std::string& id) { m_id = id; }
  const std::string& getIdString() const { return m_id; }
  // The owner's image source for the card (not owned; null: none); an
  // existing card takes it at once.
  void setImageSource(ImageSource* source);
  // Cards made from now on take their images from the render context
  // (shared with them) when the image flag is set; before that they have
  // none.
  void setImageFlag(bool on) { m_imageFlag = on; }
  void setRenderContext(std::shared_ptr<const MapCardRenderContext> context) { m_renderContext = std::move(context); }
  // The glyph engine (registered id) that measures the card's text; an
  // existing card takes it at once.
  void setGlyphEngineId(int32_t id);
  void setStandalone(bool on) { m_standalone = on; }
  bool getStandalone() const { return m_standalone; }
  void setPlacementFlag(bool on) { m_placementFlag = on; }
  bool getPlacementFlag() const { return m_placementFlag; }
  void setAttachIndex(int32_t index) { m_attachIndex = index; }
  int32_t getAttachIndex() const { return m_attachIndex; }
  void setMargins(float m0, float m1, float m2, float m3);
  const float* getMargins() const { return m_margins; }
  void setItemRect(const FrameRect& rect) { m_itemRect = rect; }
  const FrameRect& getItemRect() const { return m_itemRect; }
  // Width (height) of the content rectangle; its left (top) in `origin`
  // when given.
  float getContentWidth(float* origin) const;
  float getContentHeight(float* origin) const;
  const FrameRect& getContentRect() const { return m_contentRect; }

  // Inflates `layout` into the card; a failed inflation deletes the card
  // (the next use starts from a fresh one).
  bool inflate(const std::string& layout, const std::vector<std::string>& bindingKeys, const StyleResolver* resolver,
               void* contextObject);
  // This card copies the other wrapper's card, when it has one.
  void copyFrom(MapCardWrapper& other);

  // Applies the parameter `key` = values[0] (values[0..count) for the
  // frame sources of an image) to the first matching view of the kinds in
  // `mask`, depth-first under the root; ORs the bit of the kind changed
  // into `changes` (may be null). False when nothing matched, count is 0,
  // values is null or there is no tree.
  bool applyParam(const std::string& key, const std::string* values, size_t count, uint32_t mask, uint32_t* changes);
  // The bound value of `key` on the first view whose style bound it.
  bool replaceStyle(const std::string& key, const std::string& value, const StyleResolver* resolver,
                    void* contextObject);
  // A content update of the view with `id` (CardDispatchKind); true when
  // the view took it.
  bool dispatch(const std::string& id, const std::string& value, int32_t kind, const StyleResolver* resolver,
                void* contextObject);

  // The root's raw attribute, else its first child's; empty without one.
  std::string getAttribute(const std::string& name) const;
  // Whether the root or one of its direct children has that attribute
  // with a non-empty value.
  bool hasAttributeValue(const std::string& name) const;
  // The text of the label with `id`; false when it is not a label.
  bool getText(const std::string& id, std::string& out) const;
  // The root's only child when that is a group, else null.
  ViewGroup* getNestedGroup() const;

  // Lays the card out, takes the union of the root's and its groups'
  // non-empty frames as content rectangle and hands the layout-flip modes
  // down the tree.
  void measure();
  // Hides (display none) views still showing a "${" placeholder; groups by
  // their "hidden-orvo" rule.
  void hideUnresolvedViews();
  // A tap at (x, y) in card pixels: false (out untouched) on empty space or
  // the root; else true with the id of the view hit or, with `walkUp`, of
  // the first of it and its ancestors that has one. With attributes, `out`
  // is a JSON object of that view's raw attributes with "div" = the id
  // (and "divs" = every id on the way up when collecting ancestors).
  bool tap(std::string& out, bool withAttributes, bool walkUp, bool collectAncestors, float x, float y,
           float tolerance);

 private:
  std::unique_ptr<MapCardCardImp> m_card;
  float m_anchorX = kDefaultCardAnchor;
  float m_anchorY = kDefaultCardAnchor;
  float m_scale = Card::kDefaultDensity;
  int32_t m_key = kDefaultCardKey;
  std::string m_id;
  FrameRect m_itemRect;
  FrameRect m_contentRect;
  float m_margins[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  ImageSource* m_imageSource = nullptr;
  std::shared_ptr<const MapCardRenderContext> m_renderContext;
  bool m_imageFlag = false;
  int32_t m_glyphEngineId = 0;
  bool m_standalone = false;
  bool m_placementFlag = true;
  int32_t m_attachIndex = kNoAttachIndex;
};

}  // namespace card
}  // namespace veld
