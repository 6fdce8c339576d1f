// What the route line item decides per theme update and per frame, apart
// from the item: the passed colours and themed palette a theme token value
// gives, the flowing arrow's texture offset, the layout variant of a pass,
// its draw-order keys and the draws of the occlusion pass.
//
// All of it runs on the logic thread of the view, inside the item's theme
// update and layout.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "render/handoff/command_system.h"

namespace veld {

// Log tag of the theme messages.
inline constexpr char kRouteThemeLogTag[] = "overlay.route";
inline constexpr char kRouteLogTag[] = "RouteLine";

// Item type bits: a route line item, and an arrow item drawn along a route.
inline constexpr uint64_t kItemTypeBitRouteLine = 0x400ull;
inline constexpr uint64_t kItemTypeBitRouteArrow = 0x400000ull;

// Default passed colours: opaque white.
inline constexpr uint32_t kRouteDefaultPassedColor = 0xFFFFFFFFu;

// Keys of a theme token value.
inline constexpr char kRouteThemePassedColor0[] = "passedColor0";
inline constexpr char kRouteThemePassedColor1[] = "passedColor1";
inline constexpr char kRouteThemePassedColor2[] = "passedColor2";
inline constexpr char kRouteThemePalette[] = "colorPalette";
inline constexpr char kRouteThemeTextureId[] = "textureId";
inline constexpr char kRouteThemeFillColor[] = "fillColor";
inline constexpr char kRouteThemeSideColor[] = "sideColor";
inline constexpr char kRouteThemeUnselectedFill[] = "unSelectColor";
inline constexpr char kRouteThemeUnselectedSide[] = "unSelectSideColor";

// One themed palette entry: the look index and its four colours (RGBA
// floats in 0..1): fill, side, unselected fill, unselected side.
struct RouteThemedColor {
  int32_t index = 0;
  float fill[4] = {0, 0, 0, 0};
  float side[4] = {0, 0, 0, 0};
  float unselectedFill[4] = {0, 0, 0, 0};
  float unselectedSide[4] = {0, 0, 0, 0};
};

// What a theme token value sets on one item.
struct RouteThemeValue {
  // The themed passed colours (first: fill pass, second: border pass).
  uint32_t passed[2] = {kRouteDefaultPassedColor, kRouteDefaultPassedColor};
  // At least one of the item kind's two passed-colour keys exists.
  bool themedColors = false;
  // "colorPalette" exists: the themed palette is reset before the entries
  // apply.
  bool hasPalette = false;
  // The entries whose index lies inside the palette, in order.
  std::vector<RouteThemedColor> colors;
  // The themed palette is used: some entry applied.
  bool useThemedPalette() const { return hasPalette && !colors.empty(); }
};

// Reads the JSON text `value` for a line item (`arrowItem` false: keys
// passedColor0 and passedColor1) or an arrow item (passedColor2 and
// passedColor0), starting from the item's default passed colours; palette
// entries outside 0 .. paletteSize - 1 are left out. Text that is not JSON
// gives the defaults and no palette. A passed-colour key that is not a
// number reads 0.
RouteThemeValue ReadRouteThemeValue(const std::string& value, bool arrowItem, const uint32_t defaults[2],
                                    int32_t paletteSize);

// --- flowing arrow -------------------------------------------------------------------

// Zoom of a new item's flow record; at this zoom and below the offset is
// set anew every update; a zoom jump above kRouteFlowJump does the same.
inline constexpr float kRouteFlowStartZoom = 3.0f;
inline constexpr float kRouteFlowSteadyZoom = 13.0f;
inline constexpr float kRouteFlowJump = 0.1f;
inline constexpr float kRouteFlowStill = 1e-8f;
// Step of a steady update: kRouteFlowBaseStep + (zoom - 13) x
// kRouteFlowZoomStep.
inline constexpr float kRouteFlowBaseStep = 0.02f;
inline constexpr float kRouteFlowZoomStep = 0.005f;
// Flow states.
inline constexpr float kRouteFlowOff = 0.0f;
inline constexpr float kRouteFlowSet = 1.0f;
inline constexpr float kRouteFlowAdvancing = 2.0f;

struct RouteFlow {
  float offset = 0.0f;
  float state = kRouteFlowOff;
  float zoom = kRouteFlowStartZoom;
};

// One flow update after a recalculation: `on` is the arrow item's flow
// switch (false for every other item), `flipped` the texture flip of the
// last build, `textureLength` its repeat length and `unitsPerPixel` the
// view's world units per pixel.
void UpdateRouteFlow(RouteFlow& flow, bool on, float zoom, bool flipped, float textureLength, float unitsPerPixel);

// --- layout variants, keys and the occlusion pass ---------------------------------

enum class RouteLayoutVariant {
  kPlainLine3D,
  kLineColor3D,
  kColorLine,
  kPlainLine2D,
  // The polyline item's own textured line layout.
  kTexturedLine,
};

RouteLayoutVariant ChooseRouteLayoutVariant(bool show3D, bool has3DColorData, bool has2DColorData, bool textured);

// The draw-order key of a variant: the item's colour property (false: its
// status property) and the translucent flag t (0 or 1).
vitrel::CommandToken RouteDrawOrderKey(RouteLayoutVariant variant, bool colorProperty, int32_t t);

// The pass fields the occlusion pass changes.
struct RouteOcclusionDraw {
  int32_t t = 0;
  int32_t stateFlags = 0;
  bool fixedTranslucency = false;
};

// Render state read in 2D: the view hides occluded route parts.
inline constexpr int32_t kRouteOcclusionRenderState = 133;
// Render pass the item asks for in that case.
inline constexpr int32_t kRouteOcclusionPass = 60;
// In 2D the draw is translucent from this depth base on.
inline constexpr float kRouteOcclusionDepthBase = 338.0f;

// The draws of one layout (one or two) into `out`, from the pass's state
// flags; returns their count.
int32_t PlanRouteOcclusion(bool occlusionOn, bool show3D, bool occlusionState, float depthBase, int32_t stateFlags,
                           RouteOcclusionDraw out[2]);

}  // namespace veld
