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
#include "OrvoCommon/gl_overlay_providers.h"
#include "OrvoCommon/line/gl_line_constants.h"
#include "app/geo_conversions.h"
#include "demo/host/demo_host.h"
#include "engine/orvo_engine_handle.h"

namespace demo_host {

inline constexpr uint8_t kSceneOpaque = 255;

// The clock of a scene's animation: each reading is `stepMs` later than
// the one before, from `stepMs` up to `holdMs`, where it stays. The still a
// run shoots once the clock is held is the same however fast the frames
// came (and however many maps shared them), as the demo's other animated
// scenes are held at one frame; the scene counts as settled from then on.
// Readings and Held on the host's GL thread.
class SceneHeldClock {
 public:
  SceneHeldClock(int64_t stepMs, int64_t holdMs) : state_(std::make_shared<State>()) {
    state_->step = stepMs;
    state_->hold = holdMs;
  }
  std::function<int64_t()> Clock() const {
    std::shared_ptr<State> state = state_;
    return [state]() {
      const int64_t now = state->next + state->step;
      if (now < state->hold) {
        state->next = now;
        return now;
      }
      state->held = true;
      return state->hold;
    };
  }
  bool Held() const { return state_->held; }

 private:
  struct State {
    int64_t step = 0;
    int64_t hold = 0;
    int64_t next = 0;
    bool held = false;
  };
  std::shared_ptr<State> state_;
};

// The scene of `map` is settled once the clock is held (and whatever the
// map waited for before).
inline void SettleSceneWithClock(DemoMap* map, const SceneHeldClock& clock) {
  std::function<bool()> before = map->sceneSettled;
  map->sceneSettled = [before, clock]() { return (!before || before()) && clock.Held(); };
}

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

// A code-made image of one colour.
inline orvo_common::ImageRef SolidSceneImage(uint64_t id, int32_t width, int32_t height, const uint8_t rgb[3]) {
  orvo_common::ImageRef image = MakeSceneImage(id, width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) PutScenePixel(image.get(), x, y, rgb, kSceneOpaque);
  }
  return image;
}

// The line images a host gives the overlay layer: white (the line's colour
// tints it), solid for kinds 0 and 1, dashes for kinds 2 and 3 (the line
// programs take premultiplied images: a gap is clear in every channel).
class SceneLineImages : public GLOverlayResourceProvider {
 public:
  // Takes two image ids from `nextId`.
  explicit SceneLineImages(uint64_t* nextId)
      : solid_(SolidSceneImage((*nextId)++, kImageWidth, 1, kWhite)),
        dashes_(MakeSceneImage((*nextId)++, kImageWidth, 2 * kDashRows)) {
    for (int32_t y = 0; y < 2 * kDashRows; ++y) {
      for (int32_t x = 0; x < kImageWidth; ++x)
        PutScenePixel(dashes_.get(), x, y, y < kDashRows ? kWhite : kClear, y < kDashRows ? kSceneOpaque : 0);
    }
  }
  std::shared_ptr<GLOverlayImage> GetBuiltInImage(int32_t) override { return nullptr; }
  std::shared_ptr<GLOverlayImage> GetImageForRequest(const GLImageRequest&) override { return nullptr; }
  bool RequestResource(const GLResourceRequest&, uint64_t) override { return false; }
  std::shared_ptr<GLOverlayImage> GetLineImage(int32_t kind) override {
    switch (kind) {
      case orvo_common::kLineImageSolidWide:
      case orvo_common::kLineImageSolidThin:
        return solid_;
      case orvo_common::kLineImageDashRound:
      case orvo_common::kLineImageDashSquare:
        return dashes_;
      default:
        return nullptr;
    }
  }

 private:
  static constexpr uint8_t kWhite[3] = {255, 255, 255};
  static constexpr uint8_t kClear[3] = {0, 0, 0};
  // The dash image: rows on, then as many off, along the line.
  static constexpr int32_t kDashRows = 4;
  static constexpr int32_t kImageWidth = 2;

  orvo_common::ImageRef solid_;
  orvo_common::ImageRef dashes_;
};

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

// HookSceneToMap for a scene of 3D content (the models): the map draws the
// scene inside its own 3D scene, after its buildings with their depth and
// before its labels (SetEngineHostSceneDraw), and the map's beforeDestroy
// takes the drawing off and the scene down. An engine that draws no scene
// of its own leaves the scene to the host's GL slot, as HookSceneToMap.
template <typename Scene>
bool HookSceneIntoMapScene(DemoMap* map, const std::shared_ptr<Scene>& scene, bool ok, const char* what) {
  if (!ok || !SetEngineHostSceneDraw(map->handle, map->engineId, [scene] { scene->Draw(); })) {
    return HookSceneToMap(map, scene, ok, what);
  }
  std::function<void()> before = std::move(map->beforeDestroy);
  map->beforeDestroy = [scene, before, map] {
    SetEngineHostSceneDraw(map->handle, map->engineId, nullptr);
    scene->TakeDown();
    if (before) before();
  };
  return true;
}

}  // namespace demo_host
