#include "demo/host/demo_widget_scene.h"

#include <stdio.h>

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

}  // namespace

bool DemoShipWidgetAssets(const std::string& assetsFolder) {
  const std::string path = assetsFolder + "/" + kDemoWidgetCarFile;
  const qtk::Path dir(path.substr(0, path.rfind('/')));
  if (!dir.IsDirectory() && !dir.CreateDirectory(false)) return false;
  std::vector<uint8_t> pixels(size_t{kDemoWidgetCarSide} * kDemoWidgetCarSide * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = static_cast<uint8_t>((kDemoWidgetCarColor >> 16) & 0xFFu);
    pixels[i + 1] = static_cast<uint8_t>((kDemoWidgetCarColor >> 8) & 0xFFu);
    pixels[i + 2] = static_cast<uint8_t>(kDemoWidgetCarColor & 0xFFu);
    pixels[i + 3] = static_cast<uint8_t>(kDemoWidgetCarColor >> 24);
  }
  if (!devkit::WritePngRgba(path.c_str(), pixels.data(), kDemoWidgetCarSide, kDemoWidgetCarSide,
                            size_t{kDemoWidgetCarSide} * 4, devkit::PngRowOrder::kTopDown)) {
    return false;
  }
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
  auto* bar = item ? dynamic_cast<veld::MapWidgetTMCBarOverlayItem*>(item->getImpl()) : nullptr;
  if (bar == nullptr) {
    fprintf(stderr, "mapdemo: map %d: no traffic bar\n", map->index);
    return false;
  }
  std::map<veld::WidgetStyleMode, veld::WidgetTMCBarParam> params;
  veld::WidgetTMCBarParam& param = params[veld::kWidgetStyleModeDefault];
  param.statusColors[kBarSmoothStatus] = kDemoTrafficBarSmoothColor;
  param.carImage.uri = carUri;
  param.carImage.jsCtx = kBarPictureContext;
  bar->setParam(params, true);
  veld::TMCBarData data;
  data.total = kBarRouteLength;
  data.remain = kBarRemaining;
  data.segments = {{kBarSmoothStatus, kBarRemaining}};
  bar->setTMCData(data);
  bar->setWidgetPosition(kDemoTrafficBarLeft, kDemoTrafficBarTop);
  bar->setWidgetSize(kDemoTrafficBarWidth, kDemoTrafficBarHeight);
  bar->setDrawCar(true);
  bar->setShown(true);
  widgets->addItem(item);
  overlays->addOverlay(widgets);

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
  std::function<void()> before = std::move(map->beforeDestroy);
  map->beforeDestroy = [overlays, widgets, before]() {
    overlays->removeOverlay(widgets);
    if (before) before();
  };
  return true;
}

bool DemoTrafficBarCarRect(DemoMap* map, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  int32_t rect[4] = {0, 0, 0, 0};
  if (!map->trafficBarCarRect || !map->trafficBarCarRect(rect)) return false;
  *left = rect[0];
  *top = rect[1];
  *right = rect[2];
  *bottom = rect[3];
  return true;
}

}  // namespace demo_host
