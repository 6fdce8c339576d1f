/*
 * Pure arithmetic on viewports and on the map scale, with no state kept between calls. Input
 * rectangles count y from the top of the screen, while the render system counts it from the
 * bottom, so conversion flips y and narrows to 16 bits. The result of GraphicViewportOf is what
 * ReferMapLB expects as its `graphic` argument, built with the same `irregularShape`. The scale
 * search knows the map only through the callback it is given.
 */
#include "map_modules/framework/view/map_view_viewport.h"

#include <algorithm>

namespace veld {

bool SameViewport(const MapViewportParam& a, const MapViewportParam& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.screenWidth == b.screenWidth &&
         a.screenHeight == b.screenHeight;
}

// `on` is compared as a whole integer, so 1 and 257 differ here although their low bytes are the
// same.
bool SameNakeEyeParam(const NakeEyeMapViewParam& a, const NakeEyeMapViewParam& b) {
  return a.on == b.on && a.mode == b.mode && SameViewport(a.nakeEyeViewport, b.nakeEyeViewport) &&
         SameViewport(a.normalViewport, b.normalViewport);
}

GraphicViewport GraphicViewportOf(const MapViewportParam& viewport, bool irregularShape) {
  GraphicViewport out;
  if (irregularShape) {
    out.x = 0;
    out.y = 0;
  } else {
    out.x = static_cast<int16_t>(viewport.x);
    // Measures from the screen's bottom to the viewport's lower edge: with a screen height of
    // 1000, y 100 and height 300 this gives 1000 - 400 = 600.
    out.y = static_cast<int16_t>(viewport.screenHeight - (viewport.y + viewport.height));
  }
  out.width = static_cast<int16_t>(viewport.width);
  out.height = static_cast<int16_t>(viewport.height);
  out.scale = 1.0f;
  return out;
}

GraphicViewport ReferMapLB(const ViewportRect& rect, const MapViewportParam& viewport, float scale, bool irregularShape,
                           const GraphicViewport& graphic, bool* clipped) {
  ViewportRect r = rect;
  // An irregular-shape view has its graphic viewport at (0, 0), so the view's own offset is
  // removed first, before scaling. With a 400 x 300 viewport at (100, 50) and scale 1, rect (150,
  // 100, 250, 200) becomes (50, 50, 150, 150) and ends at x 50, y 300 - 150 = 150, size 100 x 100.
  if (irregularShape) {
    r.left -= viewport.x;
    r.right -= viewport.x;
    r.top -= viewport.y;
    r.bottom -= viewport.y;
  }
  const int32_t left = static_cast<int32_t>(static_cast<float>(r.left) * scale);
  const int32_t top = static_cast<int32_t>(static_cast<float>(r.top) * scale);
  const int32_t right = static_cast<int32_t>(static_cast<float>(r.right) * scale);
  const int32_t bottom = static_cast<int32_t>(static_cast<float>(r.bottom) * scale);
  const int32_t rawX = left - graphic.x;
  const int32_t rawY = graphic.y + graphic.height - bottom;
  int16_t x = static_cast<int16_t>(std::max(rawX, 0));
  int16_t y = static_cast<int16_t>(std::max(rawY, 0));
  int16_t w = static_cast<int16_t>(right - left);
  int16_t h = static_cast<int16_t>(bottom - top);
  bool outside = rawX < 0 || rawY < 0;
  if (graphic.width < x + w) {
    w = static_cast<int16_t>(graphic.width - x);
    outside = true;
  }
  if (graphic.height < y + h) {
    h = static_cast<int16_t>(graphic.height - y);
    outside = true;
  }
  if (clipped != nullptr) *clipped = outside;
  // Starting from `graphic` carries its `scale` and `extra` over to the result.
  GraphicViewport out = graphic;
  out.x = x;
  out.y = y;
  out.width = w;
  out.height = h;
  return out;
}

MapViewportParam NakeEyeEyeViewport(const NakeEyeMapViewParam& param, int32_t eye, const MapViewportParam& current) {
  const MapViewportParam& n = param.nakeEyeViewport;
  MapViewportParam out = current;
  const bool second = eye == kNakeEyeRight;
  switch (param.mode) {
    case kNakeEyeModeShared:
      out.x = n.x;
      out.y = n.y;
      out.width = n.width;
      out.height = n.height;
      break;
    case kNakeEyeModeSideBySide: {
      // The second eye takes the remainder, so an odd size loses no pixel: width 1081 gives 540 to
      // the first eye and 541 to the second, which starts at x + 540.
      const int32_t half = n.width / 2;
      out.x = second ? n.x + half : n.x;
      out.y = n.y;
      out.width = second ? n.width - half : half;
      out.height = n.height;
      break;
    }
    case kNakeEyeModeTopBottom: {
      const int32_t half = n.height / 2;
      out.x = n.x;
      out.y = second ? n.y + half : n.y;
      out.width = n.width;
      out.height = second ? n.height - half : half;
      break;
    }
    default:
      // An unknown mode keeps the current viewport whole, including its screen size.
      return current;
  }
  out.screenWidth = n.screenWidth;
  out.screenHeight = n.screenHeight;
  return out;
}

}  // namespace veld

namespace veld {

float SearchMapDpiScale(int32_t width, int32_t height, int64_t regionWidth, int64_t regionHeight,
                        const std::function<int64_t(float, bool)>& extentAt) {
  if (width < 1 || height < 1 || regionWidth == 0 || !extentAt) return 1.0f;
  const int64_t longSide = std::max(width, height);
  const int64_t shortSide = std::min(width, height);
  // Picks the region side that limits the fit, using sorted screen sides so that rotation does not
  // matter. For 1080 x 1920 and a 1000 x 500 region, 500 * 1920 / 1000 = 960 is not above 1080, so
  // heights are compared.
  const bool compareWidth = regionHeight * longSide / regionWidth > shortSide;
  const int64_t target = compareWidth ? regionWidth : regionHeight;
  float low = 0.0f;
  float high = 0.0f;
  // The search relies on the visible extent growing with the scale; a callback that shrinks
  // instead would drive the bisection the wrong way.
  if (extentAt(kDpiTrialHigh, compareWidth) <= target) {
    low = kDpiTrialHigh;
    // The upper bound grows for small screens within 2 to 20: a long side of 100 gives 8, while
    // 1920 gives about 0.42 and is raised to 2.
    high = std::min(std::max(kDpiSearchSpan / static_cast<float>(longSide), kDpiSearchCeilMin), kDpiSearchCeilMax);
  } else if (extentAt(kDpiTrialLow, compareWidth) > target) {
    low = kDpiSearchFloor;
    high = kDpiTrialLow;
  } else {
    low = kDpiTrialLow;
    high = kDpiTrialHigh;
  }
  float mid = (low + high) * 0.5f;
  for (int32_t i = 0; i < kDpiSearchTrials; ++i) {
    mid = (low + high) * 0.5f;
    if (extentAt(mid, compareWidth) > target) {
      high = mid;
    } else {
      low = mid;
    }
  }
  return mid;
}

}  // namespace veld
