// The placement of a point item's textured quad: where it stands, its size
// in world units, its anchor, and how it turns and leans; the four world
// corners it is drawn with.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace vitrel {
class Texture;
}

namespace veld {

// Draw kinds: where the quad's anchor point sits on it, by the icon anchor
// table (y grows downward): 0 top left, 1 top right, 2 bottom left,
// 3 bottom right, 4 centre, 5 bottom centre, 6 top centre, 7 left centre,
// 8 right centre; 9 (the plane) takes the record's own anchor shares. Every
// kind's quad stands at its point, turned to `heading` and raised from the
// ground by `tilt`; the size is in world units as given, so a screen-facing
// caller (heading the map angle, tilt the camera's rise) that converted its
// pixel size at the point's depth keeps that pixel size on the screen.
inline constexpr int32_t kPointPlacementKindTopLeft = 0;
inline constexpr int32_t kPointPlacementKindTopRight = 1;
inline constexpr int32_t kPointPlacementKindBottomLeft = 2;
inline constexpr int32_t kPointPlacementKindBottomRight = 3;
inline constexpr int32_t kPointPlacementKindCentre = 4;
inline constexpr int32_t kPointPlacementKindBottomCentre = 5;
inline constexpr int32_t kPointPlacementKindTopCentre = 6;
inline constexpr int32_t kPointPlacementKindLeftCentre = 7;
inline constexpr int32_t kPointPlacementKindRightCentre = 8;
inline constexpr int32_t kPointPlacementKindPlane = 9;

struct PointItemPlacement {
  // Where the item stands and where its quad is drawn (x, y, height).
  double position[3] = {0.0, 0.0, 0.0};
  double drawPosition[3] = {0.0, 0.0, 0.0};
  int32_t drawKind = 0;
  // The share of the width and height (from the top left) that sits on
  // the point.
  float anchor[2] = {0.0f, 0.0f};
  // Width and height in world units.
  float size[2] = {0.0f, 0.0f};
  vitrel::SmartPtr<vitrel::Texture> texture;
  // Degrees: the compass bearing the quad's top faces when it lies flat
  // (local y points south, so 0 is -y and 90 is +x), and how far it is
  // raised from the ground (0 flat, 90 upright).
  float heading = 0.0f;
  float tilt = 0.0f;
  uint32_t flags = 0;
  // Texture rectangle (uLow, vLow, uHigh, vHigh), v counted from the top;
  // with flipV set v becomes 1 - v (frame-buffer textures count rows from
  // the bottom).
  float texRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  bool flipV = false;
  uint32_t argb = 0xFFFFFFFFu;
  float opacity = 1.0f;
  // Draws with the texture's colours only (no tint blend).
  bool modeFlag = false;
};

// Empties the texture, the draw flags and the extra words of `placement`.
void InitPointItemPlacement(PointItemPlacement* placement);

// The quad's corners top left, top right, bottom right, bottom left. False
// for a size that is not positive or not finite, a draw kind outside 0-9 or
// a corner that is not finite.
bool PointItemCornerPlacement(const PointItemPlacement& placement, vitrel::Vector3f out[4]);

}  // namespace veld
