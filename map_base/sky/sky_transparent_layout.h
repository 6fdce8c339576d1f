// The transparent sky layout: in the map states its settings name, a
// translucent band above the horizon (its own textures for map time 0 and
// the others) that lets what lies behind the sky show through, then the sky
// quad. The band's texture rows grow over the frames, so that the texture
// does not jump while the sky line moves up and down.
//
// Threads: laid out on the logic thread only.
#pragma once

#include <stdint.h>

#include "map_base/sky/sky_band.h"
#include "map_base/sky/sky_layouts.h"
#include "render/base/ref_counted.h"
#include "render/framework/layout/layout_node.h"

namespace maco {

// Draw-order key of the transparent band.
inline constexpr int32_t kTransparentSkyDrawKey = 211011;
// The transparent band's textures (kind 71) by map time.
inline constexpr int32_t kTransparentDayTextureId = 1209;
inline constexpr int32_t kTransparentNightTextureId = 1210;

class MapTransparentSkyLayout : public vitrel::LayoutNode {
 public:
  // `source` is not owned and outlives the layout; null draws nothing. The
  // frame depth base of the constructing thread picks the band's depth.
  explicit MapTransparentSkyLayout(SkyLayoutSource* source);
  ~MapTransparentSkyLayout() override;

  // Nothing when the scene option is on, the sky is hidden, the setting is
  // off or the map state (mode << 16 | state) is not one of its states;
  // otherwise the band, then the sky quad. Then the children.
  void DoLayout(vitrel::LayoutParameter* lp) override;

  // The band's texture rows so far (0 before the first band).
  float GetTextureRows() const { return band_.GetTextureRows(); }

 private:
  bool LayoutBand(vitrel::LayoutParameter* lp, const SkyLayoutFrame& frame, const TransparentSkyConfig& config);

  SkyLayoutSource* source_;
  int32_t depth_base_;
  TransparentSkyBand band_;
  // The sky quads of the last frames.
  SkyQuadKeeper quads_;
};

}  // namespace maco
