// The debug border of a card ("show-border"): unfilled outlines, drawn
// over the card's nodes, of every view of the card in a colour by its kind
// and of every collision box the card's groups show. Outlines are in card
// pixels (y down), the root view's frame at the origin, as the card's
// nodes are.
//
// Logic thread only (the card's).
#pragma once

#include <stdint.h>

namespace veld {

namespace card {
class View;
}  // namespace card

class MapCardCollisionInfo;
class MapMarkerBase;
struct MapCardDrawItem;

// Outline colours (ARGB) by view kind, and of collision boxes.
inline constexpr uint32_t kCardOutlineGroup = 0xFFFF00FFu;
inline constexpr uint32_t kCardOutlineText = 0xFFFF0000u;
inline constexpr uint32_t kCardOutlineImage = 0xFFFF00FFu;
inline constexpr uint32_t kCardOutlineOther = 0xFFFFFF00u;
inline constexpr uint32_t kCardOutlineCollision = 0xFF0000FFu;
// The outlines' line width.
inline constexpr float kCardOutlineWidth = 2.0f;
// The debug border's colour, which outlines the draw items of multi-card
// markers.
inline constexpr uint32_t kCardBorderColour = 0xFFFF0000u;

// Appends to `tree` the outlines of the displayed views below `root`, in
// drawing order (a group's own outline before its children's). Each node
// carries `layoutIndex`. Returns how many outlines were made.
int32_t BuildCardViewOutlines(const card::View& root, MapMarkerBase& tree, int32_t layoutIndex);

// Appends to `tree` the outline of every draw item below `items` that is
// no group (groups are walked), in `argb` with the item's radii; none when
// `argb` has no alpha. Each node carries `layoutIndex`. Returns how many
// outlines were made.
int32_t BuildCardDescriptionOutlines(const MapCardDrawItem& items, uint32_t argb, MapMarkerBase& tree,
                                     int32_t layoutIndex);

// Appends to `tree` the outline of each collision box the groups of `info`
// show: a box in card pixels offset by the root's origin `originX`,
// `originY`; a box given from the anchor (MapCardCollisionItem::fromAnchor)
// placed from the card's anchor point (`anchorX`, `anchorY`, card pixels).
int32_t BuildCardCollisionOutlines(const MapCardCollisionInfo& info, float originX, float originY, float anchorX,
                                   float anchorY, MapMarkerBase& tree, int32_t layoutIndex);

}  // namespace veld
