// The per-frame parameter blocks of the line items and their buffers: the
// logic side updates a tile's block from the camera and the engine
// parameters, the line renderers read it on the render thread.
#pragma once

#include <stdint.h>

#include "map_base/core/item/effect_param_buffer.h"

namespace maco {

// Engine float parameters the line blocks read.
inline constexpr int32_t kFloatParamLineSecondScale = 69;
inline constexpr int32_t kFloatParamLineHeightScale = 71;

class LineParamBlock : public veld::RenderEffectParamBlock {
 public:
  LineParamBlock();
  ~LineParamBlock() override;

  // M = translation (origin - eye, -eye z) (differences in double
  // precision); P = M x the camera's view-projection; width scale = the
  // map-core camera's world units per pixel (its pixel unit: line widths
  // are pixel widths), state number = its zoom level truncated; opacity = the
  // parameter's; progress = the style-change progress; second scale =
  // engine float 69. Without a camera the matrices stay as they are.
  void Update(const EffectUpdaterParam* param) override;

 protected:
  // The z scale applied to M (1 here).
  virtual float HeightScale(const EffectUpdaterParam* param) const;
};

// As LineParamBlock with M = diag(1, 1, engine float 71, 1) x M.
class LineParamBlockB : public LineParamBlock {
 public:
  LineParamBlockB();
  ~LineParamBlockB() override;

 protected:
  float HeightScale(const EffectUpdaterParam* param) const override;
};

using LineParamBuffer = EffectParamBuffer<LineParamBlock>;
using LineParamBufferB = EffectParamBuffer<LineParamBlockB>;

}  // namespace maco
