/*
 * Turns a marker's cards into drawable label items and decides which item, mirrored or not, stands
 * for a selected card. With anchors, cards on opposite sides share one item slot, and the anchor
 * map leads both card ids to it. Lookup goes through that map, and an item whose base index
 * differs from the selected id is the partner's. The mirror set by prepareFlip is then read by
 * flipShift and placementAnchor, so it has to be prepared before they are called.
 */
#include "map_modules/components/card_component/card_side_items.h"

#include <memory>
#include <string>

namespace veld {

void CardSideItems::clear() {
  // The taken sides and the mirror's anchor point may stay stale: build refills the former, and
  // the latter is read only while a mirror direction is set.
  items_.clear();
  anchorMap_.clear();
  defaultItem_ = -1;
  flipDirection_ = kCardFlipDirectionNone;
  itemSwitched_ = false;
}

void CardSideItems::build(const std::vector<vitrel::SmartPtr<card::MapCardWrapper>>& wrappers, bool withAnchors,
                          int32_t glyphEngineId) {
  // Only the items, the map and the taken sides are rebuilt; the default item, the mirror and the
  // switch mark survive a build.
  items_.clear();
  anchorMap_.clear();
  sidesTaken_.fill(-1);
  for (size_t i = 0; i < wrappers.size(); ++i) {
    const card::MapCardWrapper& wrapper = *wrappers[i];
    const int32_t n = static_cast<int32_t>(i);
    // A side whose partner holds an item already draws that one.
    const std::string& words = wrapper.getIdString();
    if (withAnchors) {
      const bool left = words.find(kCardSideLeft) != std::string::npos;
      const bool top = words.find(kCardSideTop) != std::string::npos;
      // Cards 0 "right" and 1 "left" give one item: card 1 builds nothing and both ids map to
      // position 0. In the opposite order the later "right" card replaces the "left" item in
      // place(), so the right or bottom card supplies the drawing either way.
      if ((left && sidesTaken_[kSideRight] >= 0) || (top && sidesTaken_[kSideBottom] >= 0)) {
        const int32_t position =
            left && sidesTaken_[kSideRight] >= 0 ? sidesTaken_[kSideRight] : sidesTaken_[kSideBottom];
        sidesTaken_[left ? kSideLeft : kSideTop] = position;
        anchorMap_[n] = position;
        continue;
      }
    }
    CardLabelItem item;
    item.baseIndex = n;
    item.itemScale = wrapper.getScale();
    item.items = std::make_shared<MapCardDrawItem>();
    item.anchor[0] = wrapper.getAnchorX();
    item.anchor[1] = wrapper.getAnchorY();
    item.anchorWords = words;
    const card::ViewGroup* root = wrapper.getRootView();
    if (root != nullptr) {
      MapMarkerBuildCtx ctx(wrapper.getScale(), glyphEngineId);
      ctx.buildDrawItems(*root, *item.items);
      item.size[0] = root->getLayoutWidth();
      item.size[1] = root->getLayoutHeight();
    }
    const card::FrameRect& r = wrapper.getItemRect();
    // Extent in one direction is enough for the wrapper's own rectangle to count; otherwise the
    // rectangle takes the laid-out size of the root view.
    if (r.right > r.left || r.bottom > r.top) {
      item.rect[0] = r.left;
      item.rect[1] = r.top;
      item.rect[2] = r.right;
      item.rect[3] = r.bottom;
    } else {
      item.rect[2] = item.size[0];
      item.rect[3] = item.size[1];
    }
    if (withAnchors) {
      place(item, n);
    } else {
      items_.push_back(std::move(item));
    }
  }
}

// An item without a known side word is neither stored nor mapped, so find() gives null for its id.
void CardSideItems::place(const CardLabelItem& item, int32_t n) {
  const std::string& words = item.anchorWords;
  int32_t position = -1;
  // The item goes in once; further words of its card record their sides
  // at the same position.
  const auto put = [&](int32_t side, int32_t partner) {
    if (position < 0) {
      if (partner >= 0 && sidesTaken_[partner] >= 0) {
        position = sidesTaken_[partner];
        // The partner's id keeps mapping to this slot and now reaches the new item, whose
        // baseIndex names the newer card. pickLabelItem sees the pair by that difference.
        items_[static_cast<size_t>(position)] = item;
      } else {
        position = static_cast<int32_t>(items_.size());
        items_.push_back(item);
      }
    }
    sidesTaken_[side] = position;
    anchorMap_[n] = position;
  };
  // Left and top need no partner here, because build has already dealt with a taken right or
  // bottom side.
  if (words.find(kCardSideLeft) != std::string::npos) put(kSideLeft, -1);
  if (words.find(kCardSideRight) != std::string::npos) put(kSideRight, kSideLeft);
  if (words.find(kCardSideTop) != std::string::npos) put(kSideTop, -1);
  if (words.find(kCardSideBottom) != std::string::npos) put(kSideBottom, kSideTop);
  if (words.find(kCardSideCenter) != std::string::npos) put(kSideCenter, -1);
}

const CardLabelItem* CardSideItems::find(int32_t id) const {
  if (id < 0) return nullptr;
  size_t position = static_cast<size_t>(id);
  if (!anchorMap_.empty()) {
    const auto found = anchorMap_.find(id);
    // Once the map has entries, an unmapped id has no item; falling back to the position could
    // return another card's.
    if (found == anchorMap_.end()) return nullptr;
    position = static_cast<size_t>(found->second);
  }
  return position < items_.size() ? &items_[position] : nullptr;
}

bool CardSideItems::pickLabelItem(int32_t selected, const MapCardCollisionInfo& collision, const CardLabelItem*& item,
                                  int32_t& flip, uint8_t& hidden) const {
  flip = kCardFlipDirectionNone;
  item = find(selected);
  if (item != nullptr && !anchorMap_.empty() && item->baseIndex != selected) {
    // The other side of a pair draws its partner's item mirrored.
    const auto base = anchorMap_.find(item->baseIndex);
    // at() cannot throw here: find() gave an item while the map had entries, so selected is one of
    // its keys.
    if (base != anchorMap_.end() && base->second == anchorMap_.at(selected)) {
      flip = CardItemFlipDirection(*item, selected, false);
    }
  }
  // Worked out once: the result no longer has the unset bit, so later calls keep it. Without an
  // item it becomes 0.
  if ((hidden & kCardLabelHiddenUnset) != 0) {
    hidden = 0;
    if (item != nullptr && collision.isCascade() && item->items && !item->items->children.empty()) {
      const auto hides = [&collision](const std::string& name) { return collision.hidesElement(name); };
      hidden = CardDrawItemsHide(*item->items, hides) ? 1 : 0;
    }
  }
  return item != nullptr;
}

void CardSideItems::prepareFlip(const CardLabelItem& item, int32_t selected, bool inPlace, MapMarkerBuildCtx& ctx) {
  // Call this before ctx builds the nodes, since the mirror reaches them through ctx.
  CardItemAnchorPosition(item, flipAnchor_);
  flipDirection_ = CardItemFlipDirection(item, selected, inPlace);
  ctx.setFlip(flipDirection_, flipAnchor_[0], flipAnchor_[1]);
}

void CardSideItems::flipShift(float width, float height, float out[2]) const {
  // A mirror about x = 30 takes a card 100 wide from [0, 100] to [-40, 60]; the shift of 100 - 2 *
  // 30 = 40 brings it back.
  out[0] = flipDirection_ == kCardFlipDirectionHorizontal ? width - 2.0f * flipAnchor_[0] : 0.0f;
  out[1] = flipDirection_ == kCardFlipDirectionVertical ? height - 2.0f * flipAnchor_[1] : 0.0f;
}

void CardSideItems::placementAnchor(float x, float y, float out[2]) const {
  // Anchors are shares of the card's size here, so 0.2 becomes 0.8 under a horizontal mirror.
  out[0] = flipDirection_ == kCardFlipDirectionHorizontal ? 1.0f - x : x;
  out[1] = flipDirection_ == kCardFlipDirectionVertical ? 1.0f - y : y;
}

}  // namespace veld
