// The sky layouts of the environment scene: each frame they turn the sky
// type, the camera's viewport and sky height into the renderers of the sky.
// MapSkyLayout draws the band above the horizon: the scrolling cloud band,
// the plain band with the resource provider's sky texture, or one of the two
// projected skies (a sky dome seen through a fixed camera); the transparent
// sky, the fog plane and the ground plane have layouts of their own
// (sky_transparent_layout.h, sky_fog_layout.h, sky_build_plane_layout.h).
// All of them read their frame through SkyLayoutSource.
//
// Threads: laid out on the logic thread only.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_base/sky/env_scene.h"
#include "map_base/sky/sky_fog_records.h"
#include "map_base/sky/sky_renderers.h"
#include "render/base/ref_counted.h"
#include "render/framework/layout/layout_node.h"

namespace vitrel {
class RenderSystem;
class Texture;
}  // namespace vitrel

namespace maco {

class MapSkyScrollRenderEffect;
class SkyTextureSource;

// Draw-order keys of the plain sky band, the two projected skies and the
// sky quad.
inline constexpr int32_t kPlainSkyDrawKey = 211014;
inline constexpr int32_t kProjectedSkyDrawKey = 211009;
inline constexpr int32_t kAnimatedSkyDrawKey = 211015;
inline constexpr int32_t kSkyQuadDrawKey = 211012;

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

  // The map mode state of the view's user parameters.
  int32_t mapMode = 0;
  int32_t mapTime = 0;
  int32_t mapState = 0;
  // The camera control's high-pitch flag: the fog plane is drawn only then.
  bool highPitch = false;
  // The framework's sky override (0 none) and the environment scene's
  // previous sky type and mix progress (0 ... 1).
  int32_t skyOverride = 0;
  int32_t previousSkyType = 0;
  float mixProgress = 1.0f;
  // za, zb and zd of the camera control, from which `depth` was taken.
  double depthTerms[3] = {0.0, 0.0, 0.0};
  // The camera control's sky row at the maximum zoom level (pixels).
  float skyRowAtMaxZoom = 0.0f;
  // The render camera's zoom level and the camera pitch in degrees.
  float zoom = 0.0f;
  float pitchDegrees = 0.0f;
  // Boolean engine parameter 85: the ground plane under buildings.
  bool groundPlane = false;
  // Boolean engine parameters 62 and 63: the projected sky, else the
  // animated projected sky, replaces the plain band.
  bool projectedSky = false;
  bool animatedSky = false;
  // Boolean engine parameter 303: the plain band shows its texture at the
  // texture's own scale instead of stretched over the band.
  bool skyTextureScale = false;
  // Boolean engine parameter 262: the scrolling cloud band may replace the
  // plain band; boolean engine parameter 278: the skies may cross-fade.
  bool scrollSkyOn = false;
  bool mixAllowed = false;
  // The environment scene's mix start (wall-clock ms, -1 none).
  int64_t mixStartMs = -1;
  // The host's sky height (-1 none) and the map angle in degrees.
  float hostSkyHeight = -1.0f;
  float mapAngleDegrees = 0.0f;
};

// The camera's geometry for the layouts that draw in the world. Positions
// of the render camera are floats around the map centre (the map centre is
// the origin); the corner sets are world coordinates.
struct SkyCameraFrame {
  // Column-major view-projection matrix around the map centre.
  float viewProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  double mapCenter[3] = {0.0, 0.0, 0.0};
  // The camera control's sky quad and ground plane, four world corners each
  // in the order top-left, top-right, bottom-left, bottom-right.
  double skyQuad[4][3] = {};
  double ground[4][3] = {};
  // The render camera: eye, the far point of the view on the map, the
  // forward and right directions, and the eight frustum corners (near then
  // far, each right-top, left-top, left-bottom, right-bottom).
  float eye[3] = {0.0f, 0.0f, 0.0f};
  float farPoint[3] = {0.0f, 0.0f, 0.0f};
  float forward[3] = {0.0f, 0.0f, 0.0f};
  float right[3] = {1.0f, 0.0f, 0.0f};
  float frustum[8][3] = {};
  // The distance scale of the fog pass's depth values: the camera's
  // distance from the map centre over kFogReferenceCameraDistance, so that
  // the fog's depth range keeps its place on the screen at every zoom and
  // viewport height.
  float fogDistanceScale = 1.0f;
};

// The camera distance (world units) for which fog depth ranges are given:
// at it a depth range is taken as it stands.
inline constexpr double kFogReferenceCameraDistance = 16000.0;

// The fog distance scale of a camera `cameraDistance` from the map centre
// (1 for a distance that is not positive or not finite).
float FogDistanceScaleOf(double cameraDistance);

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

  // What only some layouts read. A source that does not answer them draws
  // no transparent sky, no sky quad, no fog and no ground plane.

  // False without a current camera.
  virtual bool GetSkyCameraFrame(SkyCameraFrame* out) {
    (void)out;
    return false;
  }
  // The environment scene's transparent-sky settings; false without a scene.
  virtual bool GetTransparentSkyConfig(TransparentSkyConfig* out) {
    (void)out;
    return false;
  }
  // The resource provider's texture of kind 2 (no new reference), or null.
  virtual vitrel::Texture* GetDefaultSkyTexture() { return nullptr; }
  // The resource provider's texture of kind 27, the projected sky's (no new
  // reference), or null.
  virtual vitrel::Texture* GetProjectedSkyTexture() { return nullptr; }
  // The fog inputs of the frame; false without them.
  virtual bool GetSkyFogFrame(SkyFogFrame* out) {
    (void)out;
    return false;
  }
  // Where the fog layout writes the fog plane's engine parameters and the
  // fog values of the view's render settings; null: no fog.
  virtual SkyFogOutput* GetSkyFogOutput() { return nullptr; }
  // One more frame and one render with reason `reason` (a fade runs).
  virtual void RequestSkyFrame(int32_t reason) { (void)reason; }
  // The environment scene's scroll-sky settings; false without a scene.
  virtual bool GetScrollSkyConfig(ScrollSkyConfig* out) {
    (void)out;
    return false;
  }
  // The sky textures of the scrolling band; null: the plain band only.
  virtual SkyTextureSource* GetSkyTextureSource() { return nullptr; }
};

// Queues the sky quad: the camera's sky-quad corners around the map centre
// in colour (1, 0, 0, 0) under the camera's view-projection.
// False when the source has no camera or the renderer cannot be made.
// With a keeper, the quad is one it keeps.
bool LayoutSkyQuad(SkyLayoutSource* source, vitrel::LayoutParameter* lp, SkyQuadKeeper* keeper = nullptr);

// The band above the horizon. Where the scroll-sky settings and boolean
// engine parameter 262 allow it, the scrolling cloud band, cross-fading
// from the previous sky; otherwise, or while its textures are not ready,
// the regular sky over the screen band from the viewport's top row down to
// the sky line (the sky height times 1.078125): the projected sky, the
// animated projected sky, or the plain band with the resource provider's
// sky texture (kind 2), as the frame's switches say. The sky quad follows
// each. Its own layout comes before its children's.
class MapSkyLayout : public vitrel::LayoutNode {
 public:
  // `source` is not owned and outlives the layout; null draws nothing.
  explicit MapSkyLayout(SkyLayoutSource* source);
  ~MapSkyLayout() override;

  void DoLayout(vitrel::LayoutParameter* lp) override;

  // The scrolling band (null until a frame used it).
  MapSkyScrollRenderEffect* GetScrollEffect() const { return scroll_.get(); }
  // The animated projected sky's time: 0.1 more at each of its layouts.
  float GetAnimatedSkyTime() const { return sky_time_; }

 private:
  // Queues the plain band; false when the frame draws none.
  bool LayoutPlainBand(vitrel::LayoutParameter* lp, const SkyLayoutFrame& frame);
  // Queues the projected sky (`animated`: the animated one); false when the
  // frame draws none.
  bool LayoutProjectedSky(vitrel::LayoutParameter* lp, const SkyLayoutFrame& frame, bool animated);
  // False when the scrolling band is not used or its textures did not load
  // (the plain band is drawn instead).
  bool LayoutScrollBand(vitrel::LayoutParameter* lp, const SkyLayoutFrame& frame);

  SkyLayoutSource* source_;
  std::unique_ptr<MapSkyScrollRenderEffect> scroll_;
  // The scroll-sky settings of the last frame.
  ScrollSkyConfig scroll_config_;
  float sky_time_ = 0.0f;
  // The sky quads of the last frames.
  SkyQuadKeeper quads_;
};

}  // namespace maco
