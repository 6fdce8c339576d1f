/*
 * Lays out the transparent sky by asking the source for the frame and the settings, adding the
 * band and the sky quad when they allow it, and then running the base class layout in either case.
 * The tests short-circuit, so the settings are read only after a visible frame was obtained. The
 * band's row count and the quads are members because they carry over from frame to frame.
 */
#include "map_base/sky/sky_transparent_layout.h"

#include "map_base/core/param/map_mode_state.h"
#include "map_base/sky/sky_renderers.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/system/texture.h"

namespace maco {

MapTransparentSkyLayout::MapTransparentSkyLayout(SkyLayoutSource* source)
    : source_(source), depth_base_(static_cast<int32_t>(vitrel::LayoutParameter::GetFrameDepthBase())) {}

MapTransparentSkyLayout::~MapTransparentSkyLayout() = default;

void MapTransparentSkyLayout::DoLayout(vitrel::LayoutParameter* lp) {
  SkyLayoutFrame frame;
  TransparentSkyConfig config;
  if (source_ != nullptr && lp != nullptr && source_->GetSkyLayoutFrame(&frame) && !frame.sceneOptionOn &&
      frame.skyVisible && source_->GetTransparentSkyConfig(&config) && config.enable != 0 &&
      config.states.count(veld::MapModeStateKey(frame.mapMode, frame.mapState)) != 0) {
    // The result is ignored on purpose of order: the quad follows even when no band could be
    // added.
    LayoutBand(lp, frame, config);
    LayoutSkyQuad(source_, lp, &quads_);
  }
  vitrel::LayoutNode::DoLayout(lp);
}

bool MapTransparentSkyLayout::LayoutBand(vitrel::LayoutParameter* lp, const SkyLayoutFrame& frame,
                                         const TransparentSkyConfig& config) {
  vitrel::Texture* texture =
      source_->GetSkyTexture(frame.mapTime == 0 ? kTransparentDayTextureId : kTransparentNightTextureId);
  if (texture == nullptr) texture = source_->GetDefaultSkyTexture();
  if (texture == nullptr) return false;

  float uv[8];
  const float line = band_.Update(frame.skyHeight, frame.skyRowAtMaxZoom, config.skyHeightScale, uv);
  if (line <= 0.0f) return false;
  const float depth = TransparentSkyDepth(depth_base_, frame.depthTerms[0], frame.depthTerms[1], frame.depthTerms[2],
                                          config.depthFactor);
  float corners[12];
  if (!ComputeSkyScreenBand(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3], line, depth,
                            corners)) {
    return false;
  }
  vitrel::SmartPtr<SkyTextureMaterialRenderer> band =
      MakeSkyBandTextureQuad(source_->GetRenderSystem(), texture, corners, uv, kTransparentSkyDrawKey);
  if (band == nullptr) return false;
  lp->AddRenderer(band.Get());
  return true;
}

}  // namespace maco
