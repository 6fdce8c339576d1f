/*
 * Draws a small car picture from flat shapes, ships it as a PNG below the app's packaged files,
 * and puts a traffic bar that names the picture by URI on a map's view. The pixels come from
 * testing sample points against the shapes and averaging the results pixel by pixel. Setting up
 * the bar leaves two closures on the DemoMap: one reads back where the car was laid out, the other
 * takes the overlay off before the map is destroyed. Both hold the overlay objects they need, so
 * nothing else here has to keep them alive.
 */
#include "demo/host/demo_widget_scene.h"

#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "app/app_context.h"
#include "demo/host/demo_navi_scene.h"
#include "devkit/egl/png_writer.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/map_widget_tmcbar_overlay_item.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "qtk/path.h"

namespace demo_host {

namespace {

// The traffic status of the bar's one segment (smooth), the route's length
// and what is left of it (the car sits where the passed part begins).
constexpr int32_t kBarSmoothStatus = 2;
constexpr uint32_t kBarRouteLength = 1000;
constexpr uint32_t kBarRemaining = 600;
// Any context but 0 lets the view resolve the URI.
constexpr int64_t kBarPictureContext = 1;

// The car picture is drawn from shapes in picture units (one unit a
// pixel), each sampled kCarSamples x kCarSamples times a pixel for smooth
// edges; later shapes cover earlier ones.
constexpr int kCarSamples = 4;
// Half of kDemoWidgetCarSide (32). The boxes are mirrored about the same line, for example the
// outline's 9 + 23 = 32, so moving the centre means moving them too.
constexpr float kCarCentreX = 16.0f;
constexpr uint32_t kCarOutlineColor = 0xff163f8cu;
constexpr uint32_t kCarLightColor = 0xfffff0a0u;

// The left and top edges belong to the box, the right and bottom ones do not. The radius may be at
// most half the shorter side, or the corner centres in InBox would cross over.
struct CarBox {
  float left, top, right, bottom, radius;
};
// The wheels stand out of the body on both sides, front and rear.
constexpr CarBox kCarWheels[] = {{5.5f, 6.0f, 10.0f, 12.5f, 1.0f},
                                 {22.0f, 6.0f, 26.5f, 12.5f, 1.0f},
                                 {5.5f, 20.0f, 10.0f, 26.5f, 1.0f},
                                 {22.0f, 20.0f, 26.5f, 26.5f, 1.0f}};
constexpr CarBox kCarOutline = {9.0f, 1.5f, 23.0f, 30.5f, 5.0f};
// The outline drawn in by 1.2 units on every side (9 to 10.2, 30.5 to 29.3). The radius shrinks by
// the same 1.2, from 5 to 3.8, so the corners stay concentric and the rim keeps an even width.
constexpr CarBox kCarBody = {10.2f, 2.7f, 21.8f, 29.3f, 3.8f};
constexpr CarBox kCarLights[] = {{11.0f, 2.9f, 13.6f, 4.7f, 0.9f}, {18.4f, 2.9f, 21.0f, 4.7f, 0.9f}};

// A window: a trapezoid about the car's centre line from `top` to
// `bottom`, its half widths at both ends.
struct CarWindow {
  float top, bottom, topHalfWidth, bottomHalfWidth;
};
constexpr CarWindow kCarWindscreen = {8.5f, 13.5f, 5.2f, 4.2f};
constexpr CarWindow kCarRearWindow = {22.0f, 25.0f, 4.2f, 5.0f};

// The point is clamped to the rectangle of corner centres and its distance to the clamped point is
// compared with the radius. For the outline, (9.5, 2) clamps to (14, 6.5); the squared distance
// 40.5 exceeds 25, so the point is cut off by the corner.
bool InBox(const CarBox& box, float x, float y) {
  if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return false;
  // The corner circles' centres; inside the box but outside a corner's
  // quarter circle is outside.
  const float cx = std::min(std::max(x, box.left + box.radius), box.right - box.radius);
  const float cy = std::min(std::max(y, box.top + box.radius), box.bottom - box.radius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= box.radius * box.radius;
}

// The half width runs linearly from the top edge to the bottom one: the windscreen at y = 11 has t
// = 0.5 and a half width of 4.7. A window without height returns at the first test, before the
// division.
bool InWindow(const CarWindow& window, float x, float y) {
  if (y < window.top || y >= window.bottom) return false;
  const float t = (y - window.top) / (window.bottom - window.top);
  const float half = window.topHalfWidth + t * (window.bottomHalfWidth - window.topHalfWidth);
  return std::fabs(x - kCarCentreX) < half;
}

void SetColor(uint32_t argb, float rgba[4]) {
  rgba[0] = static_cast<float>((argb >> 16) & 0xFFu) / 255.0f;
  rgba[1] = static_cast<float>((argb >> 8) & 0xFFu) / 255.0f;
  rgba[2] = static_cast<float>(argb & 0xFFu) / 255.0f;
  rgba[3] = static_cast<float>(argb >> 24) / 255.0f;
}

// The colour of the picture at (x, y): the topmost shape there, or
// transparent ground.
void CarSample(float x, float y, float rgba[4]) {
  // Zero is also transparent, so a sample that hits no shape adds nothing to the sums in
  // DemoWidgetCarPixels.
  SetColor(0, rgba);
  // Wheels come first because they reach under the body: the left ones span 5.5 to 10, but the
  // outline starts at 9 and hides the rest.
  for (const CarBox& wheel : kCarWheels) {
    if (InBox(wheel, x, y)) SetColor(kDemoWidgetCarWheelColor, rgba);
  }
  if (InBox(kCarOutline, x, y)) SetColor(kCarOutlineColor, rgba);
  if (InBox(kCarBody, x, y)) SetColor(kDemoWidgetCarBodyColor, rgba);
  if (InWindow(kCarWindscreen, x, y) || InWindow(kCarRearWindow, x, y)) SetColor(kDemoWidgetCarGlassColor, rgba);
  for (const CarBox& light : kCarLights) {
    if (InBox(light, x, y)) SetColor(kCarLightColor, rgba);
  }
}

}  // namespace

std::vector<uint8_t> DemoWidgetCarPixels() {
  std::vector<uint8_t> pixels(size_t{kDemoWidgetCarSide} * kDemoWidgetCarSide * 4);
  for (uint32_t y = 0; y < kDemoWidgetCarSide; ++y) {
    for (uint32_t x = 0; x < kDemoWidgetCarSide; ++x) {
      float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      for (int sy = 0; sy < kCarSamples; ++sy) {
        for (int sx = 0; sx < kCarSamples; ++sx) {
          float rgba[4];
          // Samples sit at the centres of a 4 x 4 grid in the pixel, at offsets 0.125, 0.375,
          // 0.625 and 0.875.
          CarSample(static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kCarSamples,
                    static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kCarSamples, rgba);
          // Colours are weighted by their alpha. A plain average would mix the black of
          // transparent samples into the edges and leave a dark fringe.
          for (int c = 0; c < 3; ++c) sum[c] += rgba[c] * rgba[3];
          sum[3] += rgba[3];
        }
      }
      uint8_t* out = &pixels[(size_t{y} * kDemoWidgetCarSide + x) * 4];
      const float alpha = sum[3] / (kCarSamples * kCarSamples);
      for (int c = 0; c < 3; ++c) {
        // Dividing by the summed alpha turns the weighted sum back into straight colour. With 8 of
        // 16 samples in one opaque shape the pixel keeps that shape's full colour and gets alpha
        // 128. A pixel without coverage is set to 0 rather than divided by zero.
        out[c] = sum[3] > 0.0f ? static_cast<uint8_t>(std::lround(255.0f * sum[c] / sum[3])) : 0;
      }
      out[3] = static_cast<uint8_t>(std::lround(255.0f * alpha));
    }
  }
  return pixels;
}

bool DemoShipWidgetAssets(const std::string& assetsFolder) {
  const std::string path = assetsFolder + "/" + kDemoWidgetCarFile;
  // The picture's name has a folder of its own, so the directory needed is `assetsFolder`/widget,
  // not `assetsFolder` itself.
  const qtk::Path dir(path.substr(0, path.rfind('/')));
  if (!dir.IsDirectory() && !dir.CreateDirectory(false)) return false;
  const std::vector<uint8_t> pixels = DemoWidgetCarPixels();
  if (!devkit::WritePngRgba(path.c_str(), pixels.data(), kDemoWidgetCarSide, kDemoWidgetCarSide,
                            size_t{kDemoWidgetCarSide} * 4, devkit::PngRowOrder::kTopDown)) {
    return false;
  }
  // Set only once the picture is written, so a failure leaves the process's root directory as it
  // was. The root is the folder above widget/, since the URI carries that part.
  orvo_app::AppContext::get().setRootDirectory(assetsFolder);
  return true;
}

bool DemoSetUpTrafficBar(DemoMap* map, const std::string& carUri) {
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> overlays;
  vitrel::SmartPtr<veld::OverlayTextureHandler> textures;
  if (DemoFindOverlayFacets(map, "traffic bar", &overlays, &textures) == nullptr) return false;
  veld::MapOverlayWrap widgets = overlays->createOverlay(veld::kMapOverlayTypeWidget, true);
  veld::MapOverlayItemWrap item = widgets ? overlays->createOverlayItem(veld::kMapOverlayItemTypeWidgetTMCBar, 0, true)
                                          : veld::MapOverlayItemWrap();
  // Null when the overlay, the item or the expected type is missing, so the one test below covers
  // all three. The pointer is borrowed from `item`.
  auto* bar = item ? dynamic_cast<veld::MapWidgetTMCBarOverlayItem*>(item->getImpl()) : nullptr;
  if (bar == nullptr) {
    fprintf(stderr, "mapdemo: map %d: no traffic bar\n", map->index);
    return false;
  }
  std::map<veld::WidgetStyleMode, veld::WidgetTMCBarParam> params;
  // Indexing creates the entry; only the default style mode is given parameters.
  veld::WidgetTMCBarParam& param = params[veld::kWidgetStyleModeDefault];
  param.statusColors[kBarSmoothStatus] = kDemoTrafficBarSmoothColor;
  param.carImage.uri = carUri;
  param.carImage.jsCtx = kBarPictureContext;
  bar->setParam(params, true);
  veld::TMCBarData data;
  data.total = kBarRouteLength;
  data.remain = kBarRemaining;
  // The one segment has the same length as `remain`: 600 of 1000 are left, and the 400 already
  // passed get no segment.
  data.segments = {{kBarSmoothStatus, kBarRemaining}};
  bar->setTMCData(data);
  bar->setWidgetPosition(kDemoTrafficBarLeft, kDemoTrafficBarTop);
  bar->setWidgetSize(kDemoTrafficBarWidth, kDemoTrafficBarHeight);
  bar->setDrawCar(true);
  bar->setShown(true);
  widgets->addItem(item);
  overlays->addOverlay(widgets);

  // The closure keeps `item` and asks it for its implementation at each call instead of storing
  // the bare `bar` pointer. `rect` is left untouched when it returns false.
  map->trafficBarCarRect = [item](int32_t rect[4]) {
    auto* laidOut = dynamic_cast<veld::MapWidgetTMCBarOverlayItem*>(item->getImpl());
    if (laidOut == nullptr) return false;
    const veld::TMCBarRect car = laidOut->getCarRect();
    rect[0] = car.left;
    rect[1] = car.top;
    rect[2] = car.right;
    rect[3] = car.bottom;
    return true;
  };
  // The hook already on the map is wrapped, not replaced: this overlay is removed first, then the
  // earlier hook runs. Dropping `before` would lose the clean-up of whatever was set up earlier.
  std::function<void()> before = std::move(map->beforeDestroy);
  map->beforeDestroy = [overlays, widgets, before]() {
    overlays->removeOverlay(widgets);
    if (before) before();
  };
  return true;
}

bool DemoTrafficBarCarRect(DemoMap* map, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  int32_t rect[4] = {0, 0, 0, 0};
  // A map without a bar has an empty function here, which must not be called. The outputs are
  // written only on success.
  if (!map->trafficBarCarRect || !map->trafficBarCarRect(rect)) return false;
  *left = rect[0];
  *top = rect[1];
  *right = rect[2];
  *bottom = rect[3];
  return true;
}

}  // namespace demo_host
