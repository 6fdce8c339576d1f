// How a standard card (MapStandardCardComponent) fills its collision item
// for the collision owners that register it: the overlays' collision proxy
// of point style overlays and the smart-map collision mediator.
//
// Threads: the view's logic thread (the owners' refresh steps).
#pragma once

#include <stdint.h>

#include <vector>

namespace vitrel {
class Framework;
}

namespace veld {

class MapStandardCardComponent;
struct StandardCardBox;
struct LabelCollisionShape;
namespace collision {
class MapCollisionItem;
}  // namespace collision

// Fills a standard card's collision item from its box (level range,
// priority, sort key, preference, anchor with its projection) and its
// label's card boxes: the first main box makes the item's box, padded by
// the margins (pixels), every other valid box a candidate placement placed
// by its offset from the main box's corner. False without a main box with
// area.
bool FillStandardCardCollisionItem(collision::MapCollisionItem& item, const StandardCardBox& box,
                                   const std::vector<LabelCollisionShape>& shapes, int32_t marginX, int32_t marginY);

// The margins of a card's collision boxes in the view of `framework`: its
// two level collision values of the current zoom, negated (0 without the
// view's user parameters).
void StandardCardCollisionMargins(const vitrel::Framework* framework, int32_t* marginX, int32_t* marginY);

// The card's item: placed, ranged, prioritised and ordered by the card's
// box, sized by its label's card boxes (the listing also builds the
// label's card) with the view's margins. False without label or while
// the label has no boxes yet (its card still builds): the owner asks again
// later.
bool FillStandardCardCollision(MapStandardCardComponent& card, collision::MapCollisionItem& item,
                               vitrel::Framework* framework);

}  // namespace veld
