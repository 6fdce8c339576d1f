/*
 * Queues the renderers for the sky above the horizon. MapSkyLayout tries the scrolling band first
 * and falls back to a projected, an animated or a plain sky, then adds the sky quad and lays out
 * its children. The source supplies the frame's values and textures; across frames the layout
 * keeps the scroll effect, the animation time and the reusable sky quads.
 */
#include "map_base/sky/sky_layouts.h"

#include <cmath>

#include "map_base/core/param/map_mode_state.h"
#include "map_base/sky/sky_band.h"
#include "map_base/sky/sky_projected.h"
#include "map_base/sky/sky_renderers.h"
#include "map_base/sky/sky_scroll_effect.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/system/texture.h"
#include "techniques/materials/sky_heatmap_navi_renderers.h"

namespace maco {

float FogDistanceScaleOf(double cameraDistance) {
  // Written as a negated comparison so that NaN, for which every comparison is false, also ends up
  // at 1. A distance of 32000 gives 2, one of 8000 gives 0.5.
  if (!(cameraDistance > 0.0) || !std::isfinite(cameraDistance)) return 1.0f;
  return static_cast<float>(cameraDistance / kFogReferenceCameraDistance);
}

bool LayoutSkyQuad(SkyLayoutSource* source, vitrel::LayoutParameter* lp, SkyQuadKeeper* keeper) {
  if (source == nullptr || lp == nullptr) return false;
  SkyCameraFrame camera;
  if (!source->GetSkyCameraFrame(&camera)) return false;
  float vertices[12];
  for (int corner = 0; corner < 4; ++corner) {
    for (int axis = 0; axis < 3; ++axis) {
      // The subtraction is done in doubles before narrowing: large world coordinates would lose
      // their fine digits as floats. The result is relative to the map centre, as the
      // view-projection matrix expects.
      vertices[corner * 3 + axis] = static_cast<float>(camera.skyQuad[corner][axis] - camera.mapCenter[axis]);
    }
  }
  return LayoutSkyColorQuad(lp, source->GetRenderSystem(), vertices, camera.viewProjection, kSkyQuadDrawKey, keeper);
}

MapSkyLayout::MapSkyLayout(SkyLayoutSource* source) : source_(source) {}

MapSkyLayout::~MapSkyLayout() = default;

// The children are laid out in every case, even when there is no frame or the sky is hidden.
void MapSkyLayout::DoLayout(vitrel::LayoutParameter* lp) {
  SkyLayoutFrame frame;
  if (source_ != nullptr && lp != nullptr && source_->GetSkyLayoutFrame(&frame) && !frame.sceneOptionOn &&
      frame.skyVisible) {
    if (!LayoutScrollBand(lp, frame)) {
      // The regular sky shows no fade: the scrolling band lets its previous
      // sky go.
      if (scroll_ != nullptr) scroll_->DropPreviousTexture();
      // The projected sky wins when both switches are set. The results are not checked: if one of
      // these skies cannot be drawn, no other takes its place, and the sky quad still follows.
      if (frame.projectedSky) {
        LayoutProjectedSky(lp, frame, false);
      } else if (frame.animatedSky) {
        LayoutProjectedSky(lp, frame, true);
      } else {
        LayoutPlainBand(lp, frame);
      }
    }
    LayoutSkyQuad(source_, lp, &quads_);
  }
  vitrel::LayoutNode::DoLayout(lp);
}

// The result says whether the scrolling band owns this frame, not whether anything was queued.
// False sends DoLayout to the regular sky.
bool MapSkyLayout::LayoutScrollBand(vitrel::LayoutParameter* lp, const SkyLayoutFrame& frame) {
  // Kept across frames: the copy reuses the state set's nodes.
  ScrollSkyConfig& config = scroll_config_;
  if (!source_->GetScrollSkyConfig(&config)) return false;
  const int32_t key = veld::MapModeTimeStateKey(frame.mapMode, frame.mapTime, frame.mapState);
  if (!UsesScrollSky(frame.scrollSkyOn, config, key)) return false;
  SkyTextureSource* textures = source_->GetSkyTextureSource();
  if (textures == nullptr) return false;
  // Created on the first frame that needs it and kept, so that its loaded textures and the
  // previous sky of a fade carry over to later frames.
  if (scroll_ == nullptr) scroll_ = std::make_unique<MapSkyScrollRenderEffect>(textures);
  ScrollSkyTypes types;
  types.skyOverride = frame.skyOverride;
  types.currentType = frame.skyType;
  types.previousType = frame.previousSkyType;
  types.mixEnabled = config.enableMix != 0;
  types.mixAllowed = frame.mixAllowed;
  types.mixStartMs = frame.mixStartMs;
  // Has to succeed before Layout is called; until then the regular sky is shown.
  if (!scroll_->LoadScrollSkyRes(types)) return false;
  // Loaded: the scrolling band is this frame's sky, drawn or not.
  ScrollSkyView view;
  view.viewportX = frame.viewport[0];
  view.viewportY = frame.viewport[1];
  view.viewportWidth = frame.viewport[2];
  view.viewportHeight = frame.viewport[3];
  view.skyHeight = frame.skyHeight;
  view.hostSkyHeight = frame.hostSkyHeight;
  view.mapAngleDegrees = frame.mapAngleDegrees;
  ScrollSkyDraw draw;
  // Returns true although nothing is drawn, because false would put the regular sky in the band's
  // place.
  if (!scroll_->Layout(view, frame.depth, frame.mixProgress, &draw)) return true;
  vitrel::SmartPtr<ScrollSkyMaterialRenderer> band = MakeScrollSkyRenderer(source_->GetRenderSystem(), draw);
  if (band != nullptr) lp->AddRenderer(band.Get());
  return true;
}

bool MapSkyLayout::LayoutPlainBand(vitrel::LayoutParameter* lp, const SkyLayoutFrame& frame) {
  vitrel::Texture* texture = source_->GetDefaultSkyTexture();
  vitrel::RenderSystem* rs = source_->GetRenderSystem();
  if (texture == nullptr || rs == nullptr) return false;
  const float line = frame.skyHeight * kSkyBandLineScale;
  // Without a positive sky line, the band would have no height on the screen.
  if (line <= 0.0f) return false;
  float corners[12];
  if (!ComputeSkyScreenBand(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3], line,
                            frame.depth, corners)) {
    return false;
  }
  float uv[8];
  const vitrel::TextureDesc& desc = texture->GetDesc();
  // The texture's pixel size is passed along for the case where it is shown at its own scale
  // instead of stretched.
  ComputePlainSkyTexcoords(frame.skyTextureScale, frame.viewport[2], line, static_cast<float>(desc.width),
                           static_cast<float>(desc.height), uv);
  vitrel::SmartPtr<SkyTextureMaterialRenderer> band =
      MakeSkyBandTextureQuad(rs, texture, corners, uv, kPlainSkyDrawKey);
  if (band == nullptr) return false;
  lp->AddRenderer(band.Get());
  return true;
}

bool MapSkyLayout::LayoutProjectedSky(vitrel::LayoutParameter* lp, const SkyLayoutFrame& frame, bool animated) {
  ProjectedSkyDraw draw;
  if (animated) {
    // Time advances by a fixed step per layout rather than by a clock, so the animation's speed
    // follows the frame rate. It also advances on frames that return false further down.
    sky_time_ += kAnimatedSkyTimeStep;
    AnimatedSkySun(sky_time_, draw.sun);
    draw.drawKey = kAnimatedSkyDrawKey;
  } else {
    draw.texture = source_->GetProjectedSkyTexture();
    if (draw.texture == nullptr) return false;
    draw.drawKey = kProjectedSkyDrawKey;
  }
  const float line = frame.skyHeight * kSkyBandLineScale;
  // The height test also protects the aspect ratio below, which divides by viewport[3].
  if (line <= 0.0f || frame.viewport[3] <= 0.0f) return false;
  float corners[12];
  // The band is placed at depth 0 here, unlike the plain band, which uses the frame's sky depth.
  if (!ComputeSkyScreenBand(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3], line, 0.0f,
                            corners) ||
      !ComputeProjectedSkyMatrices(frame.pitchDegrees, frame.viewport[2] / frame.viewport[3], draw.view,
                                   draw.projection)) {
    return false;
  }
  // Points at the local array, so the renderer has to be made before this method returns.
  draw.corners = corners;
  vitrel::SmartPtr<vitrel::SkyMaterialRenderer> sky = MakeProjectedSkyRenderer(source_->GetRenderSystem(), draw);
  if (sky == nullptr) return false;
  lp->AddRenderer(sky.Get());
  return true;
}

}  // namespace maco
