#include "demo/host/demo_sdk_overlay_scene.h"

#include <stdio.h>

#include <memory>
#include <utility>
#include <vector>

#include "OrvoCommon/gl_ground_overlay.h"
#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_marker_overlay.h"
#include "OrvoCommon/gl_multi_point_overlay.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/gl_popup_overlay.h"
#include "app/geo_conversions.h"
#include "demo/host/demo_sdk_scene_support.h"
#include "engine/orvo_engine_handle.h"

namespace demo_host {
namespace {

// Where the pieces stand from the scene's centre, in degrees (east, north).
constexpr double kMarkerSpots[][2] = {{-0.0030, -0.0020}, {0.0035, -0.0040}, {0.0010, 0.0030}};
constexpr double kGroundWest = -0.0080;
constexpr double kGroundEast = -0.0010;
constexpr double kGroundSouth = 0.0010;
constexpr double kGroundNorth = 0.0070;
constexpr double kMassPointSpan = 0.0150;
// The mass points lie on a grid of this many columns, shifted row by row.
constexpr int32_t kMassPointColumns = 20;
// The passes in the overlay layer's order (render types 0..4), after the
// task pass that refreshes the map state.
constexpr int32_t kScenePasses[] = {1, 2, 4, 7, 8, 9, 5, 6};
// Image ids of the scene's pictures (the texture cache keys on them).
constexpr uint64_t kImageIdBase = 0x5d0e0000u;
// The window's border and band, in pixels.
constexpr int32_t kPopupBorder = 3;
constexpr int32_t kPopupBand = 18;
constexpr int32_t kMarkerBorder = 4;

// A pin: the marker's colour with a darker border.
orvo_common::ImageRef MarkerIcon(uint64_t id) {
  orvo_common::ImageRef icon = MakeSceneImage(id, kDemoMarkerWidth, kDemoMarkerHeight);
  const uint8_t dark[3] = {static_cast<uint8_t>(kDemoMarkerRgb[0] / 2), static_cast<uint8_t>(kDemoMarkerRgb[1] / 2),
                           static_cast<uint8_t>(kDemoMarkerRgb[2] / 2)};
  for (int32_t y = 0; y < kDemoMarkerHeight; ++y) {
    for (int32_t x = 0; x < kDemoMarkerWidth; ++x) {
      const bool edge = x < kMarkerBorder || y < kMarkerBorder || x >= kDemoMarkerWidth - kMarkerBorder ||
                        y >= kDemoMarkerHeight - kMarkerBorder;
      PutScenePixel(icon.get(), x, y, edge ? dark : kDemoMarkerRgb);
    }
  }
  return icon;
}

// The info window: a light card with a coloured band along its top.
orvo_common::ImageRef PopupCard(uint64_t id) {
  orvo_common::ImageRef card = MakeSceneImage(id, kDemoPopupWidth, kDemoPopupHeight);
  const uint8_t border[3] = {60, 60, 60};
  for (int32_t y = 0; y < kDemoPopupHeight; ++y) {
    for (int32_t x = 0; x < kDemoPopupWidth; ++x) {
      const bool edge = x < kPopupBorder || y < kPopupBorder || x >= kDemoPopupWidth - kPopupBorder ||
                        y >= kDemoPopupHeight - kPopupBorder;
      PutScenePixel(card.get(), x, y, edge ? border : (y < kPopupBand ? kDemoPopupBandRgb : kDemoPopupRgb));
    }
  }
  return card;
}

// The ground image: a checkerboard of two colours.
orvo_common::ImageRef GroundImage(uint64_t id) {
  constexpr int32_t kCell = kDemoGroundSide / 8;
  orvo_common::ImageRef ground = MakeSceneImage(id, kDemoGroundSide, kDemoGroundSide);
  for (int32_t y = 0; y < kDemoGroundSide; ++y) {
    for (int32_t x = 0; x < kDemoGroundSide; ++x)
      PutScenePixel(ground.get(), x, y, ((x / kCell + y / kCell) % 2) == 0 ? kDemoGroundRgbA : kDemoGroundRgbB);
  }
  return ground;
}

orvo_common::ImageRef SolidSquare(uint64_t id, int32_t side, const uint8_t rgb[3]) {
  orvo_common::ImageRef image = MakeSceneImage(id, side, side);
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 0; x < side; ++x) PutScenePixel(image.get(), x, y, rgb);
  }
  return image;
}

// The app's info windows: one card for every point.
class CardProvider : public GLInfoWindowProvider {
 public:
  explicit CardProvider(orvo_common::ImageRef card) : card_(std::move(card)) {}
  std::shared_ptr<GLOverlayImage> GetInfoWindow(GLOverlay*) override { return card_; }
  std::shared_ptr<GLOverlayImage> GetInfoContents(GLOverlay*) override { return nullptr; }
  bool GetInfoWindowUpdateOffsetTime(GLOverlay*, int64_t*) override { return false; }

 private:
  orvo_common::ImageRef card_;
};

// Everything the scene made; the container holds none of it.
struct SdkOverlayScene {
  GLOverlayContainer* container = nullptr;
  SceneListener listener;
  std::vector<std::unique_ptr<GLMarkerOptions>> markerOptions;
  std::vector<std::unique_ptr<GLMarkerOverlay>> markers;
  GLGroundOverlayOptions groundOptions;
  GLGroundOverlay ground;
  GLMultiPointOptions pointOptions;
  GLMultiPointOverlay points;
  GLPopupOverlayOptions popupOptions;
  GLPopupOverlay popup;

  void Draw() {
    container->Draw(orvo_common::kTaskPass);
    for (int32_t pass : kScenePasses) container->Draw(pass);
  }
  void TakeDown() {
    container->Remove(&popupOptions);
    container->Remove(&pointOptions);
    container->Remove(&groundOptions);
    for (auto& options : markerOptions) container->Remove(options.get());
    if (container->GetListener() == &listener) container->SetListener(nullptr);
  }
};

}  // namespace

bool DemoSetUpSdkOverlayScene(DemoMap* map, double lon, double lat) {
  GLOverlayContainer* container = map->handle != nullptr ? GetEngineGlOverlayContainer(map->handle) : nullptr;
  if (container == nullptr) {
    fprintf(stderr, "demo host: map %d has no overlay container for the SDK overlays\n", map->index);
    return false;
  }
  auto scene = std::make_shared<SdkOverlayScene>();
  scene->container = container;
  // A container keeps an overlay only through a listener (without one a key
  // stays without overlay); the layer of the app would be it.
  if (container->GetListener() == nullptr) container->SetListener(&scene->listener);
  uint64_t nextId = kImageIdBase;

  // The ground image first: the markers and points stand on it.
  const orvo_app::P20Point sw = SceneAt(lon, lat, kGroundWest, kGroundSouth);
  const orvo_app::P20Point ne = SceneAt(lon, lat, kGroundEast, kGroundNorth);
  scene->groundOptions.SetBounds(sw.x, sw.y, ne.x, ne.y);
  scene->ground.SetOptions(&scene->groundOptions);
  scene->ground.SetImage(GroundImage(nextId++));
  scene->ground.SetBearing(kDemoGroundBearing);
  scene->ground.SetAlpha(kDemoGroundAlpha);
  bool ok = container->Add(&scene->groundOptions, &scene->ground);

  std::vector<GLMultiPointItem> items;
  for (int32_t i = 0; i < kDemoMassPoints; ++i) {
    const int32_t row = i / kMassPointColumns;
    const int32_t column = i % kMassPointColumns;
    const double step = kMassPointSpan / kMassPointColumns;
    GLMultiPointItem item;
    const orvo_app::P20Point p =
        SceneAt(lon, lat, (column + 0.5 * (row % 2)) * step - kMassPointSpan / 2, row * step - kMassPointSpan / 2);
    item.x = p.x;
    item.y = p.y;
    item.index = i;
    items.push_back(item);
  }
  scene->pointOptions.SetItems(std::move(items));
  scene->points.SetOptions(&scene->pointOptions);
  scene->points.SetImage(SolidSquare(nextId++, kDemoMassPointSide, kDemoMassPointRgb));
  ok = container->Add(&scene->pointOptions, &scene->points) && ok;

  const orvo_common::ImageRef icon = MarkerIcon(nextId++);
  for (const auto& spot : kMarkerSpots) {
    auto options = std::make_unique<GLMarkerOptions>();
    const orvo_app::P20Point p = SceneAt(lon, lat, spot[0], spot[1]);
    options->SetName("demo-marker-" + std::to_string(scene->markers.size()));
    options->SetPosition(p.x, p.y);
    options->SetIcons({icon});
    auto marker = std::make_unique<GLMarkerOverlay>();
    marker->ApplyOptions(options.get());
    ok = container->Add(options.get(), marker.get()) && ok;
    scene->markerOptions.push_back(std::move(options));
    scene->markers.push_back(std::move(marker));
  }

  scene->popupOptions.SetName("demo-popup");
  scene->popup.SetOptions(&scene->popupOptions);
  scene->popup.SetInfoWindowProvider(std::make_shared<CardProvider>(PopupCard(nextId++)));
  ok = container->Add(&scene->popupOptions, &scene->popup) && ok;
  // The first marker's window; the marker draws before the pop-up in every
  // frame, so the window follows the icon's top.
  scene->popup.ShowFor(scene->markers.front().get());
  return HookSceneToMap(map, scene, ok, "overlay");
}

}  // namespace demo_host
