// What the demo host's SDK overlay scenes share: code-made RGBA images, the
// scene's side of the container (a listener that makes no overlays, as an
// app's overlay layer gives each overlay with its options) and world points
// at offsets from the scene's centre, and the scene's hook into its map.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <memory>
#include <utility>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_image.h"
#include "app/geo_conversions.h"
#include "demo/host/demo_host.h"

namespace demo_host {

inline constexpr uint8_t kSceneOpaque = 255;

inline orvo_common::ImageRef MakeSceneImage(uint64_t id, int32_t width, int32_t height) {
  auto image = std::make_shared<orvo_common::SharedImage>();
  image->id = id;
  image->width = width;
  image->height = height;
  image->length = width * height * 4;
  image->pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(image->length));
  return image;
}

inline void PutScenePixel(orvo_common::SharedImage* image, int32_t x, int32_t y, const uint8_t rgb[3],
                          uint8_t alpha = kSceneOpaque) {
  uint8_t* p = &image->pixels[(static_cast<size_t>(y) * static_cast<size_t>(image->width) + x) * 4];
  p[0] = rgb[0];
  p[1] = rgb[1];
  p[2] = rgb[2];
  p[3] = alpha;
}

class SceneListener : public GLOverlayListener {
 public:
  GLOverlay* CreateOverlay(GLOverlayOptions*) override { return nullptr; }
};

// The level-20 world point `east`, `north` degrees from (lon, lat).
inline orvo_app::P20Point SceneAt(double lon, double lat, double east, double north) {
  return orvo_app::LonLatToP20(lat + north, lon + east);
}

// The end of a scene's set-up on `map`: when a piece was refused (`ok`
// false) the scene is taken down and the refusal of an SDK `what` reported
// on stderr (false); otherwise the host's GL slot draws the scene and the
// map's beforeDestroy takes it down before the step it had (true).
template <typename Scene>
bool HookSceneToMap(DemoMap* map, const std::shared_ptr<Scene>& scene, bool ok, const char* what) {
  if (!ok) {
    scene->TakeDown();
    fprintf(stderr, "demo host: map %d refused an SDK %s\n", map->index, what);
    return false;
  }
  map->hostDraw = [scene] { scene->Draw(); };
  std::function<void()> before = std::move(map->beforeDestroy);
  map->beforeDestroy = [scene, before, map] {
    map->hostDraw = nullptr;
    scene->TakeDown();
    if (before) before();
  };
  return true;
}

}  // namespace demo_host
