// The sky layouts of the environment scene: each frame they turn the sky
// type, the camera's viewport and sky height into the renderers of the sky.
// MapSkyLayout draws the band above the horizon with the sky texture of the
// current sky type through the shared static-sky renderer.
//
// Threads: laid out on the logic thread only.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/framework/layout_node.h"

namespace vitrel {
class RenderSystem;
class Texture;
class SkyMaterialRenderer;
}  // namespace vitrel

namespace maco {

// Draw-order key of the plain sky band.
inline constexpr int32_t kPlainSkyDrawKey = 211014;

// What the sky layouts read of one frame.
struct SkyLayoutFrame {
  bool sceneOptionOn = false;  // IsSceneOptionOn: no sky at all
  bool skyVisible = false;
  // Viewport x, y, width, height in pixels.
  float viewport[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // The computed sky height: pixels from the viewport's top.
  float skyHeight = 0.0f;
  // The sky depth min((za + zb) / zd, 1).
  float depth = 1.0f;
  // The sky type to show (the override when set, else the scene's current).
  int32_t skyType = 0;
};

// Where the sky layouts take their frame inputs and textures from.
class SkyLayoutSource {
 public:
  virtual ~SkyLayoutSource() = default;
  // False without a current camera: nothing is drawn this frame.
  virtual bool GetSkyLayoutFrame(SkyLayoutFrame* out) = 0;
  // The ready sky texture `id` of resource kind 71 (no new reference), or
  // null while it is missing or loading.
  virtual vitrel::Texture* GetSkyTexture(int32_t id) = 0;
  // The render system the renderers are made on; null draws nothing.
  virtual vitrel::RenderSystem* GetRenderSystem() = 0;
};

// The band above the horizon, from the viewport's top row down to the sky
// line (the sky height times 1.078125), textured with the sky texture of
// the frame's sky type. Its own layout comes before its children's.
class MapSkyLayout : public vitrel::LayoutNode {
 public:
  // `source` is not owned and outlives the layout; null draws nothing.
  explicit MapSkyLayout(SkyLayoutSource* source);
  ~MapSkyLayout() override;

  void DoLayout(vitrel::LayoutParameter* lp) override;

  // The band's renderer of the last frame that drew one (null before).
  vitrel::SkyMaterialRenderer* GetPlainBandRenderer() const { return band_.Get(); }

 private:
  // Queues the plain band; false when the frame draws none.
  bool LayoutPlainBand(vitrel::LayoutParameter* lp);

  SkyLayoutSource* source_;
  vitrel::SmartPtr<vitrel::SkyMaterialRenderer> band_;
};

}  // namespace maco
