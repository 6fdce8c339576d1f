// Where an icon's top-left corner sits from its anchor point, for the
// anchors at a corner or the middle of a side (or the centre): the share
// of the width and of the height, in halves, that the corner lies left of
// and above the anchor point.
#pragma once

#include <stdint.h>

#include "map_modules/business/overlay_texture_types.h"

namespace veld {

struct IconAnchorShare {
  int32_t anchor;
  uint8_t halvesX;  // 0, 1 or 2 halves of the width
  uint8_t halvesY;  // 0, 1 or 2 halves of the height
};

inline constexpr IconAnchorShare kIconAnchorShares[] = {
    {kMapOverlayIconAnchorTopLeft, 0, 0},     {kMapOverlayIconAnchorTopRight, 2, 0},
    {kMapOverlayIconAnchorBottomLeft, 0, 2},  {kMapOverlayIconAnchorBottomRight, 2, 2},
    {kMapOverlayIconAnchorCenter, 1, 1},      {kMapOverlayIconAnchorBottomCenter, 1, 2},
    {kMapOverlayIconAnchorTopCenter, 1, 0},   {kMapOverlayIconAnchorLeftCenter, 0, 1},
    {kMapOverlayIconAnchorRightCenter, 2, 1},
};

// The size `size` in `halves` halves; a half is `size / 2` in T (integer
// halves of an integer size round toward zero).
template <class T>
T IconAnchorHalves(uint8_t halves, T size) {
  return halves == 0 ? T(0) : halves == 1 ? size / 2 : size;
}

// For a fixed anchor: how far the top-left corner lies left of (`left`)
// and above (`up`) the anchor point of a `w` x `h` icon. False, with both
// left alone, for the custom anchor and unknown values.
template <class T>
bool FixedIconAnchorShift(int32_t anchor, T w, T h, T* left, T* up) {
  for (const IconAnchorShare& share : kIconAnchorShares) {
    if (share.anchor != anchor) continue;
    *left = IconAnchorHalves(share.halvesX, w);
    *up = IconAnchorHalves(share.halvesY, h);
    return true;
  }
  return false;
}

}  // namespace veld
