#include "demo/host/demo_json_animation_scene.h"

#include <stdio.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "demo/host/demo_navi_scene.h"
#include "devkit/egl/png_writer.h"
#include "map_modules/base_api/animation/animation_base.h"
#include "map_modules/base_api/animation/attribute_track.h"
#include "map_modules/business/facets/map_animations_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/framework/view/animation/map_json_create_animations.h"
#include "map_modules/framework/view/map_view.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/overlay_animation_constants.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "qtk/clock.h"
#include "scene/animation/map_animation_timeline.h"

namespace demo_host {

namespace {

constexpr int32_t kMarkerTexture = 7101;
constexpr char kStepName[] = "fly";

// The held clock of both animation runtimes (the overlay animations count
// on the monotonic clock, the template animations on the wall clock): each
// stands at its own reading when the scene was set up, plus the offset,
// which is 0 until the step's animations took their first frame.
std::atomic<int64_t> g_monotonicBase{0};
std::atomic<int64_t> g_wallBase{0};
std::atomic<int64_t> g_offset{0};
// Set once the clock went to the scene's time.
std::atomic<bool> g_released{false};
int64_t HeldMonotonicNow() { return g_monotonicBase.load() + g_offset.load(); }
int64_t HeldWallNow() { return g_wallBase.load() + g_offset.load(); }

// A disc of the marker's colour with a white rim, on transparent ground.
bool MarkerPng(std::string* png) {
  const int side = kDemoJsonMarkerSide;
  std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4, 0);
  const double r = side / 2.0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double dx = x + 0.5 - r, dy = y + 0.5 - r;
      const double d2 = dx * dx + dy * dy;
      if (d2 > r * r) continue;
      const bool rim = d2 > (r - 4) * (r - 4);
      uint8_t* p = &rgba[(static_cast<size_t>(y) * side + x) * 4];
      p[0] = rim ? 255 : static_cast<uint8_t>((kDemoJsonMarkerColor >> 16) & 0xff);
      p[1] = rim ? 255 : static_cast<uint8_t>((kDemoJsonMarkerColor >> 8) & 0xff);
      p[2] = rim ? 255 : static_cast<uint8_t>(kDemoJsonMarkerColor & 0xff);
      p[3] = 255;
    }
  }
  return devkit::EncodePngRgba(rgba.data(), static_cast<uint32_t>(side), static_cast<uint32_t>(side),
                               static_cast<size_t>(side) * 4, devkit::PngRowOrder::kTopDown, png);
}

// Prints the document's steps as the listener hears them.
class StepPrinter : public veld::MapAnimationsListener {
 public:
  explicit StepPrinter(int index) : m_index(index) {}
  void onMapAnimationsState(const std::string& name, int32_t state, void* /*userData*/) override {
    printf("mapdemo: map %d: json animation %s %s\n", m_index, name.c_str(),
           state == veld::kMapAnimationsStarted ? "started" : "finished");
    fflush(stdout);
  }

 private:
  int m_index;
};

// Notes when the step's animations have taken their first frame: the
// camera move is added to the view's running animations in a logic frame,
// which also steps it (and the marker) once.
class StepAdded : public veld::IMapAnimationOperatorObserver {
 public:
  void onAnimationOperatorNotice(const veld::MapAnimationOperatorNotice& notice) override {
    if (notice.getTrace() != veld::kTimelineSourceKind || notice.getStatus() != veld::kTimelineEventStateAdded) return;
    m_added.store(true);
  }
  bool added() const { return m_added.load(); }

 private:
  std::atomic<bool> m_added{false};
};

}  // namespace

std::string DemoJsonAnimationDocument(int64_t overlayGuid, int32_t itemGuid, double longitude, double latitude) {
  char text[640];
  snprintf(text, sizeof text,
           R"({"animations":[{"name":"%s",)"
           R"("posture":{"moveto":"%.7f,%.7f","zoomto":%.1f,"heading":%.1f,"duration":%d},)"
           R"("overlays":[{"overlayGuid":%lld,"itemGuid":%d,"animationType":%d,"delay":0,"duration":%d}]}]})",
           kStepName, longitude, latitude, kDemoJsonAnimationZoom, kDemoJsonAnimationHeading, kDemoJsonAnimationMs,
           static_cast<long long>(overlayGuid), itemGuid, veld::kPresetScaleUp, kDemoJsonAnimationMs);
  return text;
}

bool DemoSetUpJsonAnimationScene(DemoMap* map, double longitude, double latitude, int32_t timeMs) {
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> overlays;
  vitrel::SmartPtr<veld::OverlayTextureHandler> textures;
  veld::CMapView* view = DemoFindOverlayFacets(map, "json-animation", &overlays, &textures);
  if (view == nullptr) return false;
  vitrel::SmartPtr<veld::CMapAnimationsOperatorImpl> animations = veld::GetMapAnimationsOperator(view);
  std::string png;
  if (!animations || !MarkerPng(&png) || png.empty() || !DemoAddPngTexture(textures.Get(), kMarkerTexture, png)) {
    fprintf(stderr, "mapdemo: map %d: no animations facet or marker texture for the json-animation scene\n",
            map->index);
    return false;
  }
  veld::MapOverlayWrap overlay = overlays->createOverlay(veld::kMapOverlayTypePoint, true);
  veld::MapOverlayItemWrap item =
      overlay ? overlays->createOverlayItem(veld::kMapOverlayItemTypePoint, 0, true) : veld::MapOverlayItemWrap();
  auto* marker = item ? dynamic_cast<veld::MapPointOverlayItem*>(item->getImpl()) : nullptr;
  if (marker == nullptr) {
    fprintf(stderr, "mapdemo: map %d: no point overlay item for the json-animation scene\n", map->index);
    return false;
  }
  marker->setPosition({longitude, latitude, 0.0}, veld::kOverlayCoordLonLat, false);
  veld::PointIconParam icon;
  icon.layers[0].textureId = kMarkerTexture;
  marker->iconLayers().setIconParam(icon);
  overlays->addOverlay(overlay);
  overlay->addItem(item);

  // The clock holds from here on.
  g_monotonicBase.store(qtk::MonotonicMillis());
  g_wallBase.store(qtk::WallClockMillis());
  g_offset.store(0);
  g_released.store(false);
  veld::SetAnimationClock(&HeldMonotonicNow);
  Animation::SetAnimationClock(&HeldWallNow);

  auto release = std::make_shared<StepAdded>();
  animations->addObserver(release.get());
  auto printer = std::make_shared<StepPrinter>(map->index);
  // The view's controller list holds it from here on; Delete ends it on the
  // logic thread before the view goes.
  veld::CMapJSONCreateAnimations* controller = std::make_unique<veld::CMapJSONCreateAnimations>(view).release();
  const std::string document = DemoJsonAnimationDocument(
      overlay->getGuid(), item->getGuid(), longitude + kDemoJsonAnimationShift, latitude + kDemoJsonAnimationShift);
  if (!controller->AddMapAnimations(document.data(), static_cast<uint32_t>(document.size()), printer.get())) {
    fprintf(stderr, "mapdemo: map %d: the controller refused the json-animation document\n", map->index);
  }
  // The clock goes to the scene's time once the map's tiles are ready and
  // the step's animations took their first frame (a task on the logic
  // thread, so after that frame), and the picture waits for it: everything
  // that fades in on the held clock (the traffic of the roads, the labels)
  // started fading before the jump and shows whole.
  const int64_t offset = timeMs < 0 ? 0 : timeMs;
  auto posted = std::make_shared<std::atomic<bool>>(false);
  std::function<bool()> settledBefore = map->sceneSettled;
  map->sceneSettled = [settledBefore, release, posted, view, offset]() {
    if (settledBefore && !settledBefore()) return false;
    if (!release->added()) return false;
    if (!posted->exchange(true)) {
      view->postTask(
          veld::kExecutorLogical,
          [offset]() {
            g_offset.store(offset);
            g_released.store(true);
          },
          0, nullptr);
    }
    return g_released.load();
  };
  std::function<void()> before = map->beforeDestroy;
  map->beforeDestroy = [overlays, overlay, animations, release, printer, controller, before]() {
    if (before) before();
    // The controller goes on the logic thread, after its pending calls.
    veld::CMapJSONCreateAnimations::Delete(controller);
    animations->removeObserver(release.get());
    overlays->removeOverlay(overlay);
  };
  return true;
}

}  // namespace demo_host
