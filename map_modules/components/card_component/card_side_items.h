// The label card items of a multi-card marker: one per card, or, placed by
// the side words of the cards, one per pair of partner sides ("left" and
// "right", "top" and "bottom"), with the anchor map from each card's anchor
// id to its item's position. Also the mirror of the item shown (the other
// side of a pair draws its partner's card mirrored about the anchor) and
// the owner's mark of an item switch.
//
// Logic thread only (the card's owner's).
#pragma once

#include <stdint.h>

#include <array>
#include <unordered_map>
#include <vector>

#include "map_modules/components/card/map_card_wrapper.h"
#include "map_modules/components/card_component/card_collision_items.h"
#include "map_modules/components/card_component/card_draw_items.h"
#include "render/base/ref_counted.h"

namespace veld {

// The hidden mark of a label card item not yet looked at (pickLabelItem).
inline constexpr uint8_t kCardLabelHiddenUnset = 0x80;

class CardSideItems {
 public:
  // Drops the items, the anchor map, the default item, the mirror and the
  // switch mark.
  void clear();
  // The items of `wrappers` (their text laid out by `glyphEngineId`): one
  // per card in order, or with anchors placed by side.
  void build(const std::vector<vitrel::SmartPtr<card::MapCardWrapper>>& wrappers, bool withAnchors,
             int32_t glyphEngineId);
  const std::vector<CardLabelItem>& items() const { return items_; }
  const std::unordered_map<int32_t, int32_t>& anchorMap() const { return anchorMap_; }
  // The item of anchor id `id`: through the anchor map when it has
  // entries, else by position; null when there is none.
  const CardLabelItem* find(int32_t id) const;

  // The item position every selection of the marker shows (the side a
  // two-sided card starts on, given with its layouts); -1 none.
  void setDefaultItem(int32_t position) { defaultItem_ = position; }
  int32_t defaultItem() const { return defaultItem_; }
  // The label card item of the anchor id `selected` with the mirror it is
  // drawn with (CardFlipDirection: the other side of a pair shares its
  // partner's item). `hidden`, when it is still unset
  // (kCardLabelHiddenUnset), becomes 1 when the cascading card of
  // `collision` hides one of the item's elements, else 0. False without an
  // item for the id.
  bool pickLabelItem(int32_t selected, const MapCardCollisionInfo& collision, const CardLabelItem*& item, int32_t& flip,
                     uint8_t& hidden) const;

  // The mirror of `item` shown for anchor id `selected` (CardItemFlipDirection)
  // about its anchor point, handed to `ctx` for the nodes it builds.
  void prepareFlip(const CardLabelItem& item, int32_t selected, bool inPlace, MapMarkerBuildCtx& ctx);
  void clearFlip() { flipDirection_ = kCardFlipDirectionNone; }
  int32_t flipDirection() const { return flipDirection_; }
  // How far (card pixels) the mirrored nodes move to lie within the card's
  // `width` × `height` again: (W - 2 x, 0) for a mirror about x, (0, H - 2 y)
  // for one about y; zero without a mirror.
  void flipShift(float width, float height, float out[2]) const;
  // The anchor a card with its own anchor (x, y) is placed, hit and
  // collided at: mirrored (1 - a) in the direction of the mirror.
  void placementAnchor(float x, float y, float out[2]) const;

  // Set by the owner's selection of another item; the next node update may
  // then only re-anchor the nodes.
  void setItemSwitched(bool on) { itemSwitched_ = on; }
  bool itemSwitched() const { return itemSwitched_; }

 private:
  // Item positions of the sides taken while the items are placed.
  enum Side : int32_t { kSideLeft = 0, kSideTop, kSideRight, kSideBottom, kSideCenter, kSideCount };

  // Places `item` of anchor id `n` by its side words.
  void place(const CardLabelItem& item, int32_t n);

  std::vector<CardLabelItem> items_;
  std::unordered_map<int32_t, int32_t> anchorMap_;
  std::array<int32_t, kSideCount> sidesTaken_{};
  int32_t defaultItem_ = -1;
  int32_t flipDirection_ = kCardFlipDirectionNone;
  float flipAnchor_[2] = {0.0f, 0.0f};
  bool itemSwitched_ = false;
};

}  // namespace veld
