/*
 * Turns a theme token's JSON into passed colours and palette entries, moves the arrow's texture
 * offset, and picks the layout, draw-order key and occlusion draws of a pass. Nothing here holds
 * state: the one record that lives from call to call is the caller's RouteFlow, whose last state
 * and zoom decide how the next update acts. The t of each planned occlusion draw is the flag
 * RouteDrawOrderKey takes, so the two draws of a 3D line get different keys.
 */
#include "overlay/route/items/route_line_item_rules.h"

#include <math.h>

#include "overlay/point/item/map_point_overlay_item.h"
#include "qtk/dyobj.h"
#include "render/math/color.h"

namespace veld {

namespace {

// Draw-order groups and ids of the route layouts.
constexpr uint32_t kRouteGroup3D = 9000002;
constexpr uint32_t kRouteGroup = 2000004;
constexpr uint32_t kRoute3DLayer = 3;
constexpr uint32_t kRouteStatus2DLayer = 1;
constexpr uint32_t kRouteStatus3DLayerStep = 2;
constexpr uint32_t kRouteIdPlain = 122345;
constexpr uint32_t kRouteIdColor = 122346;
constexpr uint32_t kRouteIdStatus = 122347;

// A passed colour key: true when it exists; a value that is not a number
// reads 0.
bool ReadPassedColor(const qtk::dyobj::Dyobj& root, const char* key, uint32_t* out) {
  // A missing key leaves *out alone, so the default put there by the caller survives.
  if (!root.HasMember(key)) return false;
  uint32_t value = 0;
  int64_t wide = 0;
  if (root.GetMember(key).Get(wide)) value = static_cast<uint32_t>(wide);
  *out = value;
  return true;
}

void ReadColor(const qtk::dyobj::Dyobj& entry, const char* key, float out[4]) {
  int64_t wide = 0;
  entry.GetMember(key).Get(wide);
  ColorARGBToVector4f(static_cast<uint32_t>(wide), out);
}

}  // namespace

RouteThemeValue ReadRouteThemeValue(const std::string& value, bool arrowItem, const uint32_t defaults[2],
                                    int32_t paletteSize) {
  RouteThemeValue result;
  result.passed[0] = defaults[0];
  result.passed[1] = defaults[1];
  qtk::dyobj::Dyobj root(new qtk::dyobj::details::DyobjAllocator());
  if (!root.ParseJson(value.c_str()) || root.Kind() != qtk::dyobj::kDyobjObject) return result;
  const char* firstKey = arrowItem ? kRouteThemePassedColor2 : kRouteThemePassedColor0;
  const char* secondKey = arrowItem ? kRouteThemePassedColor0 : kRouteThemePassedColor1;
  const bool first = ReadPassedColor(root, firstKey, &result.passed[0]);
  const bool second = ReadPassedColor(root, secondKey, &result.passed[1]);
  // One key is enough: the slot whose key is missing keeps its default and still counts as themed.
  result.themedColors = first || second;

  if (!root.HasMember(kRouteThemePalette)) return result;
  // Set before the array check, so a colorPalette of another kind still asks for the reset but
  // brings no entries, and useThemedPalette() stays false.
  result.hasPalette = true;
  const qtk::dyobj::Dyobj palette = root.GetMember(kRouteThemePalette);
  if (palette.Kind() != qtk::dyobj::kDyobjArray) return result;
  for (int32_t i = 0; i < palette.Size(); ++i) {
    const qtk::dyobj::Dyobj entry = palette.At(static_cast<uint32_t>(i));
    if (entry.Kind() != qtk::dyobj::kDyobjObject || entry.Size() == 0) continue;
    int32_t index = -1;
    if (!entry.GetMember(kRouteThemeTextureId).Get(index)) continue;
    // With paletteSize 8, indices 0 to 7 pass. A repeated index is kept twice, in array order.
    if (index < 0 || index >= paletteSize) continue;
    RouteThemedColor color;
    color.index = index;
    ReadColor(entry, kRouteThemeFillColor, color.fill);
    ReadColor(entry, kRouteThemeSideColor, color.side);
    ReadColor(entry, kRouteThemeUnselectedFill, color.unselectedFill);
    ReadColor(entry, kRouteThemeUnselectedSide, color.unselectedSide);
    result.colors.push_back(color);
  }
  return result;
}

void UpdateRouteFlow(RouteFlow& flow, bool on, float zoom, bool flipped, float textureLength, float unitsPerPixel) {
  if (!on) {
    flow.state = kRouteFlowOff;
    return;
  }
  const float direction = flipped ? -1.0f : 1.0f;
  const float change = zoom - flow.zoom;
  // A new record has zoom 3, so a first update at zoom 15 is a jump of 12 and sets the offset
  // outright.
  if (zoom <= kRouteFlowSteadyZoom || fabsf(change) > kRouteFlowJump) {
    flow.offset = direction * textureLength * unitsPerPixel;
    flow.state = kRouteFlowSet;
  } else {
    // Steps add up only from one advancing update to the next; after off or set they start from 0.
    if (flow.state != kRouteFlowAdvancing) flow.offset = 0.0f;
    if (fabsf(change) > kRouteFlowStill) {
      const float step = kRouteFlowBaseStep + (zoom - kRouteFlowSteadyZoom) * kRouteFlowZoomStep;
      // Only the sign of the change counts, not its size: from zoom 14.95 to 15 the step is 0.02 +
      // 2 x 0.005 = 0.03, added when unflipped; zooming out subtracts.
      flow.offset += step * (change > 0.0f ? direction : -direction);
    }
    flow.state = kRouteFlowAdvancing;
  }
  flow.zoom = zoom;
}

RouteLayoutVariant ChooseRouteLayoutVariant(bool show3D, bool has3DColorData, bool has2DColorData, bool textured) {
  if (show3D) return has3DColorData ? RouteLayoutVariant::kLineColor3D : RouteLayoutVariant::kPlainLine3D;
  if (!has2DColorData) return RouteLayoutVariant::kPlainLine2D;
  return textured ? RouteLayoutVariant::kTexturedLine : RouteLayoutVariant::kColorLine;
}

vitrel::CommandToken RouteDrawOrderKey(RouteLayoutVariant variant, bool colorProperty, int32_t t) {
  const uint32_t tu = t != 0 ? 1u : 0u;
  switch (variant) {
    case RouteLayoutVariant::kPlainLine3D:
      return TileCoordKey(kRouteGroup3D, kRoute3DLayer, (colorProperty ? kRouteIdPlain : kRouteIdStatus) + tu);
    case RouteLayoutVariant::kLineColor3D:
      // Here t moves the layer, not the id: layers 0 and 1 for the colour property, 2 and 3 for
      // status.
      return TileCoordKey(kRouteGroup, colorProperty ? tu : tu + kRouteStatus3DLayerStep, kRouteIdColor);
    case RouteLayoutVariant::kColorLine:
      return TileCoordKey(kRouteGroup, 0, (colorProperty ? kRouteIdColor : kRouteIdStatus) + tu);
    case RouteLayoutVariant::kPlainLine2D:
      return TileCoordKey(kRouteGroup, colorProperty ? 0 : kRouteStatus2DLayer, kRouteIdPlain + tu);
    case RouteLayoutVariant::kTexturedLine:
      break;
  }
  return vitrel::CommandToken();
}

int32_t PlanRouteOcclusion(bool occlusionOn, bool show3D, bool occlusionState, float depthBase, int32_t stateFlags,
                           RouteOcclusionDraw out[2]) {
  // State-flag value 2: depth test without depth write.
  constexpr int32_t kDepthTest = 2;
  if (!occlusionOn) {
    out[0] = RouteOcclusionDraw{0, stateFlags, false};
    return 1;
  }
  if (show3D) {
    // The line where it is seen, then a translucent copy where buildings
    // hide it.
    out[0] = RouteOcclusionDraw{0, stateFlags, false};
    out[1] = RouteOcclusionDraw{1, stateFlags & ~kDepthTest, true};
    return 2;
  }
  if (occlusionState) {
    // A depth base of 337 gives one draw with t 0, 338 one with t 1 and fixed translucency; both
    // lose the depth test.
    const int32_t t = depthBase >= kRouteOcclusionDepthBase ? 1 : 0;
    out[0] = RouteOcclusionDraw{t, stateFlags & ~kDepthTest, t != 0};
    return 1;
  }
  out[0] = RouteOcclusionDraw{0, stateFlags, false};
  return 1;
}

}  // namespace veld
