/*
 * Turns the laid-out views of a card into collision items and keeps track of which item each group
 * shows. Two collectors, one for marked views and one for plain cards, measure views with Box and
 * append their items through add, which gives them hashes and item ids. The selection then stores
 * positions in the item list, so it depends on that list keeping its order. chooseInitialItems has
 * to run after collecting, since a group without a selection counts as hidden. From then on
 * updateDisplayState and setHidden change the selection, and hidesElement and selected read it.
 */
#include "map_modules/components/card_component/card_collision_items.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>

#include "map_base/core/util/hash_std_string.h"
#include "map_modules/components/card/style_keywords.h"

namespace veld {

namespace {

constexpr char kValid[] = "collision-valid";
constexpr char kPadding[] = "collision-padding";
constexpr char kPriority[] = "show_priority";
constexpr char kCascade[] = "is_cascade";
constexpr char kOverlap[] = "is_overlap";
constexpr char kMapOverlap[] = "is_mapoverlap";
constexpr char kSameOverlap[] = "is_sameoverlap";
constexpr char kSameOverlapId[] = "sameoverlap_id";
constexpr char kMain[] = "is_main";
constexpr char kLayer[] = "layer_idx";
constexpr int32_t kPaddingValues = 4;
// Half the 1 × 1 box of a view whose rectangle is disabled.
constexpr float kHalfPoint = 0.5f;
// The card kind whose paddings are fractions of the view's size.
constexpr int32_t kFractionPaddingKind = 0;
constexpr int32_t kSameOverlapOn = 1;
constexpr int32_t kSameOverlapOff = -1;
constexpr int32_t kDecimal = 10;

// A yes/no attribute; anything else leaves `field`.
void ReadYesNo(const std::string& value, bool& field) {
  // The first character decides, so "Yes" and "y" both give true. An empty or different text keeps
  // the default the caller put in the field.
  if (value.empty()) return;
  if (value[0] == 'Y' || value[0] == 'y') field = true;
  if (value[0] == 'N' || value[0] == 'n') field = false;
}

// A decimal integer of the whole text, within the 32-bit range.
bool Integer(const std::string& text, int32_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long long v = strtoll(text.c_str(), &end, kDecimal);
  // The whole text has to be a number: "12" passes, "12px" stops at "p" and is refused.
  // "3000000000" parses as a long long but exceeds the 32-bit limit. `out` is written on success
  // alone, so callers must test the result before using it.
  if (end == text.c_str() || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// Four finite numbers separated by spaces.
bool Padding(const std::string& text, float out[kPaddingValues]) {
  const char* p = text.c_str();
  for (int i = 0; i < kPaddingValues; ++i) {
    char* end = nullptr;
    const float v = strtof(p, &end);
    // A text with fewer than four numbers fails here because strtof consumes nothing. The
    // self-comparison refuses NaN and the limits refuse infinities. Earlier values may already be
    // in `out` on failure, so it must not be used then.
    if (end == p || !(v == v) || v > 1e9f || v < -1e9f) return false;
    out[i] = v;
    p = end;
  }
  return true;
}

// Gives left, top, right, bottom from the view's absolute position and layout size. `scale`
// multiplies the paddings and leaves the position and size as they are.
void Box(const card::View& view, float scale, int32_t cardKind, float box[4]) {
  const float x = view.getAbsoluteLeft();
  const float y = view.getAbsoluteTop();
  const float w = view.getLayoutWidth();
  const float h = view.getLayoutHeight();
  box[0] = x;
  box[1] = y;
  box[2] = x + w;
  box[3] = y + h;
  const card::ViewRecords& r = view.records();
  // A disabled rectangle shrinks to a unit box around the view's centre, and its padding is not
  // read. With x = 10 and w = 20 the box runs from 19.5 to 20.5.
  if (r.getAttribute(kValid) == "N") {
    box[0] = x + w * kHalfPoint - kHalfPoint;
    box[1] = y + h * kHalfPoint - kHalfPoint;
    box[2] = box[0] + 2.0f * kHalfPoint;
    box[3] = box[1] + 2.0f * kHalfPoint;
    return;
  }
  float pad[kPaddingValues];  // top, right, bottom, left
  if (!Padding(r.getAttribute(kPadding), pad)) return;
  for (float& v : pad) v *= scale;
  // Top and bottom are fractions of the height, right and left of the width. A top padding of 0.1
  // with scale 2 on a height of 50 becomes 10.
  if (cardKind == kFractionPaddingKind) {
    pad[0] *= h;
    pad[2] *= h;
    pad[1] *= w;
    pad[3] *= w;
  }
  // Paddings are applied all together or not at all, so the box cannot turn empty or inside out.
  // With w = 40, left 25 and right 15 use up the whole width, and the box then stays unpadded
  // vertically too.
  if (pad[3] + pad[1] < w && pad[0] + pad[2] < h) {
    box[0] = x + pad[3];
    box[1] = y + pad[0];
    box[2] = x + w - pad[1];
    box[3] = y + h - pad[2];
  }
}

// Walks the tree depth first and adds an item for each view that takes part. The depth limit
// bounds the recursion, and views that are not groups end it. `group` itself is never an item,
// since the test is made on its children.
void Collect(MapCardCollisionInfo& info, const card::View& group, bool takePart, float scale, int32_t cardKind,
             int32_t* layerCount, int32_t depth) {
  if (depth > card::kMaxViewDepth || group.getType() != card::kViewGroup) return;
  for (const auto& entry : static_cast<const card::ViewGroup&>(group).getChildren()) {
    const card::View& v = *entry.second;
    bool takes = false;
    std::string marker;
    if (takePart) {
      // With cascade ids set, a view must match one by its full id, which also becomes its group.
      // Otherwise the group is the six-character marker id, so several views can be alternatives
      // of one group. The cascade ids must therefore be filled in before collecting.
      if (!info.cascadeIds().empty()) {
        takes = info.cascadeIds().count(v.getId()) != 0;
        marker = v.getId();
      } else {
        marker = CardMarkerIdOf(v.getId());
        takes = !marker.empty();
      }
    }
    if (takes) {
      MapCardCollisionItem item;
      item.group = marker;
      item.showId = v.getId();
      Box(v, scale, cardKind, item.box);
      const card::ViewRecords& r = v.records();
      int32_t number = 0;
      if (Integer(r.getAttribute(kPriority), number)) item.priority = number;
      ReadYesNo(r.getAttribute(kCascade), item.cascade);
      ReadYesNo(r.getAttribute(kOverlap), item.overlap);
      ReadYesNo(r.getAttribute(kMapOverlap), item.mapOverlap);
      // Giving this attribute also sets the id, to 1 for yes and -1 otherwise. An explicit id is
      // read afterwards so that it replaces this one; swapping the two steps would lose it.
      const std::string& same = r.getAttribute(kSameOverlap);
      if (!same.empty()) {
        ReadYesNo(same, item.sameOverlap);
        item.sameOverlapId = item.sameOverlap ? kSameOverlapOn : kSameOverlapOff;
      }
      if (Integer(r.getAttribute(kSameOverlapId), number)) item.sameOverlapId = number;
      ReadYesNo(r.getAttribute(kMain), item.followCard);
      // Only layers 0..15: the layer pass walks layer + 1 layers.
      if (Integer(r.getAttribute(kLayer), number) && number >= 0 && number <= kCardMaxMarkerLayer) {
        item.layer = number;
        // Layer 3 raises the count to at least 4. The count is never lowered, so one counter can
        // be carried through several calls.
        if (layerCount != nullptr) *layerCount = std::max(*layerCount, number + 1);
      }
      info.add(item);
    }
    Collect(info, v, takePart && !takes, scale, cardKind, layerCount, depth + 1);
  }
}

// Neighbouring floats from about 0.125 upward lie further apart than this, so for such anchors the
// test amounts to exact equality.
constexpr float kAnchorTolerance = 1e-8f;
// Leaves the top byte of the 32-bit colour, its alpha: 0x00FFFFFF gives 0 and counts as
// transparent.
constexpr uint32_t kPlainAlphaShift = 24;
constexpr float kCentreAnchor = 0.5f;
// The point box of a main point without a main rectangle.
constexpr float kPointBox[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
// Margins in their stored order: top, right, bottom, left.
constexpr int kMarginTop = 0;
constexpr int kMarginRight = 1;
constexpr int kMarginBottom = 2;
constexpr int kMarginLeft = 3;

bool SameAnchor(const card::MapCardWrapper& a, const card::MapCardWrapper& b) {
  return fabsf(a.getAnchorX() - b.getAnchorX()) <= kAnchorTolerance &&
         fabsf(a.getAnchorY() - b.getAnchorY()) <= kAnchorTolerance;
}

// The box of the first view below `group` (depth first) that is the main
// view ("is_main" yes).
bool FindMainBox(const card::View& group, float scale, int32_t cardKind, float box[4], int32_t depth) {
  // When no main view is found, `box` stays unwritten, so the caller must test the result first. A
  // box that is found already has its paddings taken off.
  if (depth > card::kMaxViewDepth || group.getType() != card::kViewGroup) return false;
  for (const auto& entry : static_cast<const card::ViewGroup&>(group).getChildren()) {
    const card::View& v = *entry.second;
    bool main = false;
    ReadYesNo(v.records().getAttribute(kMain), main);
    if (main) {
      Box(v, scale, cardKind, box);
      return true;
    }
    if (FindMainBox(v, scale, cardKind, box, depth + 1)) return true;
  }
  return false;
}

// The collision rectangles of the children of `group`: a group of no
// background (no image, a fully transparent colour) gives its children's
// instead of its own; a view whose rectangle is disabled gives none.
void ViewRects(const card::View& group, float scale, int32_t cardKind, std::vector<std::array<float, 4>>& out,
               int32_t depth) {
  if (depth > card::kMaxViewDepth || group.getType() != card::kViewGroup) return;
  for (const auto& entry : static_cast<const card::ViewGroup&>(group).getChildren()) {
    const card::View& v = *entry.second;
    // This test comes before the one for a disabled rectangle, so a transparent group marked "N"
    // still gives the rectangles of its children.
    if (v.getType() == card::kViewGroup && v.look().getBackgroundImageUrl().empty() &&
        (v.colors().getBackgroundColor() >> kPlainAlphaShift) == 0) {
      ViewRects(v, scale, cardKind, out, depth + 1);
      continue;
    }
    if (v.records().getAttribute(kValid) == "N") continue;
    std::array<float, 4> rect;
    Box(v, scale, cardKind, rect.data());
    out.push_back(rect);
  }
}

}  // namespace

// The loop adds one item per wrapper that has a root and gathers what the main point needs:
// whether all anchors agree, whether each wrapper has a main view, and the first main box. The
// point is added last, once these are known.
void CollectPlainCardItems(MapCardCollisionInfo& info,
                           const std::vector<vitrel::SmartPtr<card::MapCardWrapper>>& wrappers, float scale,
                           int32_t cardKind) {
  if (wrappers.empty()) return;
  const card::MapCardWrapper& first = *wrappers.front();
  bool oneAnchor = true;
  bool allMain = true;
  float firstMain[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const bool single = wrappers.size() == 1;
  bool singleHasRects = false;
  // Counts the items added, not the wrappers, and keeps show ids distinct: two roots without an id
  // give "JQ00000" and "JQ00001".
  int32_t counter = 0;
  for (size_t i = 0; i < wrappers.size(); ++i) {
    const card::MapCardWrapper& w = *wrappers[i];
    if (!SameAnchor(w, first)) oneAnchor = false;
    // A wrapper attached to another one shows that one's root, reflected.
    const card::MapCardWrapper* source = &w;
    bool flipped = false;
    const int32_t attach = w.getAttachIndex();
    // An attach index that is negative or past the end is ignored, and the wrapper then shows its
    // own root.
    if (!w.getStandalone() && attach >= 0 && static_cast<size_t>(attach) < wrappers.size()) {
      source = wrappers[attach].Get();
      flipped = true;
    }
    const bool horizontal = w.getIdString().find("left") != std::string::npos;
    const card::ViewGroup* root = source->getRootView();
    // A wrapper without a root gives no item, and it also keeps the main point from taking the
    // main rectangle.
    if (root == nullptr) {
      allMain = false;
      continue;
    }
    const float s = scale * source->getScale();
    const float vx = root->getAbsoluteLeft();
    const float vy = root->getAbsoluteTop();
    const float vw = root->getLayoutWidth();
    const float vh = root->getLayoutHeight();
    float mainBox[4];
    const bool hasMain = vw > 0.0f && vh > 0.0f && FindMainBox(*root, s, cardKind, mainBox, 0);
    if (!hasMain) allMain = false;
    // The copy is read later only if all wrappers have a main view, which includes this first one,
    // so the zeros are never used as a box.
    if (i == 0 && hasMain) std::copy(mainBox, mainBox + 4, firstMain);
    float x = vx;
    float y = vy;
    // Moves the origin to the corner of the main view: with a main box starting at 30, x becomes
    // -30. Among several wrappers, one without a main view is moved back by its anchor fraction
    // instead, so a width of 200 and an anchor of 0.5 give 100. A single one keeps its root's
    // position.
    if (hasMain) {
      x = -mainBox[0];
      y = -mainBox[1];
    } else if (!single) {
      x = vx - vw * w.getAnchorX();
      y = vy - vh * w.getAnchorY();
    }
    const float* m = w.getMargins();
    MapCardCollisionItem item;
    item.group = root->getId().empty() ? std::string(kCardPlainMarkerId) : root->getId();
    item.showId = item.group + std::to_string(counter);
    item.box[0] = x + m[kMarginLeft];
    item.box[1] = y + m[kMarginTop];
    item.box[2] = x + vw - m[kMarginRight];
    item.box[3] = y + vh - m[kMarginBottom];
    // The rectangles of the root's children; a reflected item mirrors them
    // about the anchor line of the wrapper it is attached to.
    const card::FrameRect& r = source->getItemRect();
    // Written as negated comparisons so that NaN edges count as empty too. The mirror lines then
    // lie at 0.
    const bool emptyRect = !(r.right > r.left) || !(r.bottom > r.top);
    const float lineX = emptyRect ? 0.0f : r.left + (r.right - r.left) * source->getAnchorX();
    const float lineY = emptyRect ? 0.0f : r.top + (r.bottom - r.top) * source->getAnchorY();
    std::vector<std::array<float, 4>> rects;
    ViewRects(*root, s, cardKind, rects, 0);
    for (std::array<float, 4> rect : rects) {
      if (flipped && horizontal) {
        const float width = rect[2] - rect[0];
        // The old right edge becomes the new left one, which keeps left below right. With the line
        // at 100, a rectangle from 120 to 150 becomes 50 to 80.
        rect[0] = 2.0f * lineX - rect[2];
        rect[2] = rect[0] + width;
      } else if (flipped) {
        const float height = rect[3] - rect[1];
        rect[1] = 2.0f * lineY - rect[3];
        rect[3] = rect[1] + height;
      }
      item.rects.push_back(rect);
    }
    item.hasRects = w.getPlacementFlag();
    item.fromAnchor = !hasMain && !single;
    // Must be set before add, which gives an item id only to items that do not follow the card.
    if (single) {
      item.followCard = !item.hasRects;
      singleHasRects = item.hasRects && !item.rects.empty();
    }
    item.anchor[0] = w.getAnchorX();
    item.anchor[1] = w.getAnchorY();
    info.add(item);
    ++counter;
  }
  // A single wrapper gets a main point only when it takes part by rectangles and has at least one.
  if (single && !singleHasRects) return;
  MapCardCollisionItem point;
  point.group = kCardMainPointId;
  point.showId = kCardMainPointId;
  point.followCard = true;
  point.alwaysCounted = false;
  point.fromAnchor = true;
  // Only the size is set, as the box starts at 0, 0, where the item boxes above place the corner
  // of their main view.
  if (!single && oneAnchor && allMain) {
    point.box[2] = firstMain[2] - firstMain[0];
    point.box[3] = firstMain[3] - firstMain[1];
    point.anchor[0] = first.getAnchorX();
    point.anchor[1] = first.getAnchorY();
  } else {
    std::copy(kPointBox, kPointBox + 4, point.box);
    point.anchor[0] = kCentreAnchor;
    point.anchor[1] = kCentreAnchor;
  }
  info.add(point);
}

std::string CardMarkerIdOf(const std::string& id) {
  // "JQ0012_a" gives "JQ0012", so views whose ids differ only after the sixth character share a
  // group.
  if (id.size() < kCardMarkerIdLength || id.compare(0, 2, kCardMarkerIdPrefix) != 0) return std::string();
  return id.substr(0, kCardMarkerIdLength);
}

void MapCardCollisionInfo::add(const MapCardCollisionItem& item) {
  items_.push_back(item);
  MapCardCollisionItem& added = items_.back();
  added.groupHash = HashStdString(added.group);
  added.showHash = HashStdString(added.showId);
  names_[added.groupHash] = added.group;
  names_[added.showHash] = added.showId;
  // Ids number only the items that do not follow the card: if the second of three follows it, they
  // get 0, -1 and 1. Any id the passed item carried is replaced.
  added.itemId = -1;
  if (!added.followCard) {
    added.itemId = static_cast<int32_t>(itemIds_.size());
    itemIds_[added.itemId] = added.showHash;
  }
}

bool MapCardCollisionInfo::updateDisplayState(uint32_t groupHash, int32_t itemId, bool select, int32_t& code) {
  const auto name = names_.find(groupHash);
  if (name == names_.end()) return false;
  const std::string& group = name->second;
  size_t count = 0;
  size_t first = items_.size();
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].group != group) continue;
    if (first == items_.size()) first = i;
    ++count;
  }
  // The name table also holds show ids, so a hash can be known and still name no group; such a
  // hash ends here.
  if (first == items_.size()) return false;
  const auto selected = selected_.find(group);
  if (select) {
    const auto id = itemIds_.find(itemId);
    if (id == itemIds_.end()) return false;
    size_t chosen = items_.size();
    for (size_t i = first; i < items_.size() && chosen == items_.size(); ++i) {
      // The group is compared as well, so an item id that belongs to another group is refused.
      if (items_[i].group == group && items_[i].showHash == id->second) chosen = i;
    }
    if (chosen == items_.size()) return false;
    const bool wasShown = selected != selected_.end() && selected->second == chosen;
    // After the initial choice, the first select of the item already shown returns true with
    // kCardDisplayReselected and makes it explicit. Repeating it returns false.
    if (wasShown && explicit_.count(group) != 0) return false;
    if (wasShown) code = kCardDisplayReselected;
    selected_[group] = chosen;
    explicit_.insert(group);
    items_[chosen].shownMark = false;
    return true;
  }
  const bool singleFollow = count == 1 && items_[first].followCard;
  if (!cascade_ || singleFollow) {
    const bool wasValid = selected != selected_.end();
    selected_.erase(group);
    explicit_.erase(group);
    return wasValid;
  }
  // A cascading group keeps its selection and reports the alternative once. Further calls return
  // false until an accepted select clears the mark.
  if (selected == selected_.end() || items_[selected->second].shownMark) return false;
  items_[selected->second].shownMark = true;
  code = kCardDisplayAlternative;
  return true;
}

void MapCardCollisionInfo::chooseInitialItems() {
  explicit_.clear();
  selected_.clear();
  for (size_t i = 0; i < items_.size(); ++i) {
    auto it = selected_.find(items_[i].group);
    if (it == selected_.end()) {
      selected_[items_[i].group] = i;
    } else if (items_[i].priority < items_[it->second].priority) {
      it->second = i;
    }
  }
}

bool MapCardCollisionInfo::setHidden(const std::string& marker, bool show) {
  size_t first = items_.size();
  for (size_t i = 0; i < items_.size() && first == items_.size(); ++i) {
    if (items_[i].group == marker) first = i;
  }
  if (first == items_.size()) return false;
  const bool wasValid = selected_.count(marker) != 0;
  // Dropping the explicit mark lets the owner's next select of the item shown here count as a
  // reselection.
  explicit_.erase(marker);
  if (show) {
    selected_[marker] = first;
    return !wasValid;
  }
  selected_.erase(marker);
  return wasValid;
}

bool MapCardCollisionInfo::hidesElement(const std::string& id) const {
  if (id.empty()) return false;
  for (size_t i = 0; i < items_.size(); ++i) {
    // The first item with this id decides. An id that belongs to no item is not hidden, so
    // ordinary views stay visible.
    if (items_[i].showId != id) continue;
    auto it = selected_.find(items_[i].group);
    return it == selected_.end() || it->second != i;
  }
  return false;
}

const MapCardCollisionItem* MapCardCollisionInfo::selected(const std::string& group) const {
  auto it = selected_.find(group);
  // The pointer leads into the item list, so it must not be kept across add or reset.
  return it == selected_.end() ? nullptr : &items_[it->second];
}

void CollectMarkedItems(MapCardCollisionInfo& info, const card::View& group, float scale, int32_t cardKind,
                        int32_t* layerCount) {
  Collect(info, group, true, scale, cardKind, layerCount, 0);
}

}  // namespace veld
