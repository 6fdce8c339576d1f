// The collision items of a card: one per marker view (a view whose id is
// a marker id, "JQ" and at least six characters, or one of the card's
// cascade ids), configured by the view's marker attributes ("collision-
// valid", "collision-padding", "show_priority", the overlap flags, "is_main"
// and "layer_idx"), grouped by marker id. Each group shows one item: the
// one of the lowest priority.
//
// Logic thread only (the card's).
#pragma once

#include <stdint.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "map_modules/components/card/card_view.h"
#include "map_modules/components/card/map_card_wrapper.h"
#include "render/base/ref_counted.h"

namespace veld {

// Marker ids: the prefix and the length a marker id is cut to.
inline constexpr char kCardMarkerIdPrefix[] = "JQ";
inline constexpr size_t kCardMarkerIdLength = 6;
// Layers a card's markers may name ("layer_idx"); the layer pass walks
// layer + 1 layers, so larger values are refused.
inline constexpr int32_t kCardMaxMarkerLayer = 15;
// The priority of an item whose view names none.
inline constexpr int32_t kCardDefaultPriority = 0;

struct MapCardCollisionItem {
  std::string group;   // the marker id
  std::string showId;  // the view's id
  // Left, top, right, bottom in card pixels.
  float box[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t priority = kCardDefaultPriority;
  bool cascade = false;
  bool overlap = false;
  bool mapOverlap = false;
  bool sameOverlap = false;
  int32_t sameOverlapId = 0;
  bool followCard = false;
  int32_t layer = 0;
  // The item's own rectangles (left, top, right, bottom, card pixels) and
  // whether it takes part by them; its anchor as fractions of its box.
  std::vector<std::array<float, 4>> rects;
  bool hasRects = false;
  float anchor[2] = {0.0f, 0.0f};
  bool alwaysCounted = true;
  // The box is given from the card's anchor point (a plain card's main
  // point, and the boxes of a plain card of several cards), not from the
  // card's top-left corner.
  bool fromAnchor = false;
  // Set by MapCardCollisionInfo::add: the hashes of the group and the
  // show id, and the item's place among the items that do not follow the
  // card (-1 for those that do).
  uint32_t groupHash = 0;
  uint32_t showHash = 0;
  int32_t itemId = -1;
  // The alternative shown once since it was selected.
  bool shownMark = false;
};

// Display-state codes an owner's collision result gives a card: an
// alternative of a cascading card is shown, the item shown is selected
// again explicitly.
inline constexpr int32_t kCardDisplayAlternative = 2;
inline constexpr int32_t kCardDisplayReselected = 3;

// The marker id of a plain card's wrapper whose root view has no id, and
// of its main point.
inline constexpr char kCardPlainMarkerId[] = "JQ0000";
inline constexpr char kCardMainPointId[] = "JQ0001";

class MapCardCollisionInfo {
 public:
  void reset() {
    items_.clear();
    selected_.clear();
    explicit_.clear();
    itemIds_.clear();
    names_.clear();
  }
  // Appends the item with its hashes and item id.
  void add(const MapCardCollisionItem& item);
  // Whether the items belong to a cascading card.
  void setCascade(bool on) { cascade_ = on; }
  bool isCascade() const { return cascade_; }
  // The owner's collision result for the group of hash `groupHash`: with
  // `select` the group shows the item of id `itemId` (explicitly; `code`
  // becomes kCardDisplayReselected when it showed it already), without it
  // the group is hidden (a cascading card's shown alternative instead
  // marks itself shown, `code` kCardDisplayAlternative). True when that
  // changed what the group shows; false for an unknown group or item.
  bool updateDisplayState(uint32_t groupHash, int32_t itemId, bool select, int32_t& code);
  const std::vector<MapCardCollisionItem>& items() const { return items_; }
  std::set<std::string>& cascadeIds() { return cascadeIds_; }
  // Each group shows its item of the lowest priority (the first of equal
  // ones).
  void chooseInitialItems();
  // Shows (the group's first item) or hides the group `marker`: true when
  // that changed what the group shows; false for an unknown group.
  bool setHidden(const std::string& marker, bool show);
  // Whether the element `id` stands for an item its group does not show
  // (hidden, or another alternative shown).
  bool hidesElement(const std::string& id) const;
  // The item a group shows; null for an unknown or hidden group.
  const MapCardCollisionItem* selected(const std::string& group) const;
  const std::map<std::string, size_t>& selection() const { return selected_; }

 private:
  std::vector<MapCardCollisionItem> items_;
  std::set<std::string> cascadeIds_;
  std::map<std::string, size_t> selected_;
  // Groups whose item was selected by the owner's result.
  std::set<std::string> explicit_;
  // Item id -> show-id hash; hash -> group name or show id.
  std::map<int32_t, uint32_t> itemIds_;
  std::map<uint32_t, std::string> names_;
  bool cascade_ = false;
};

// The marker id of a view id ("JQ" and at least six characters: its first
// six); empty when it is none.
std::string CardMarkerIdOf(const std::string& id);

// Collects the items of the children of `group` (depth-first, a taking-part
// view's subtree does not take part) into `info`; `scale` is the card scale
// times the wrapper's scale the padding is given in, `cardKind` the card's
// kind. Raises `layerCount` to one more than the largest layer named.
void CollectMarkedItems(MapCardCollisionInfo& info, const card::View& group, float scale, int32_t cardKind,
                        int32_t* layerCount);

// The items of a plain card (one without a main view): one per wrapper,
// named by its root view's id or kCardPlainMarkerId, with the rectangles
// of the root's children (reflected for a wrapper attached to another
// one's root), then the main point kCardMainPointId: a point box at the
// centre, or with several wrappers of one anchor that all have a main view
// the first one's main rectangle.
void CollectPlainCardItems(MapCardCollisionInfo& info,
                           const std::vector<vitrel::SmartPtr<card::MapCardWrapper>>& wrappers, float scale,
                           int32_t cardKind);

}  // namespace veld
