// The road batches' vertex builder: the line batch builders of the road
// plugin hand each geometry group's road lines to the view's render-effect
// factory; this effect builds them with the wide-line set-up (unit half
// widths: the extrusion is the unit side vector, which the line effects
// scale by the pass width when they draw).
#pragma once

#include <stdint.h>

#include <memory>

#include "map_base/geometry/batch/line_build_effect.h"

namespace maco {

class WideLineBuildEffect : public LineBuildEffect {
 public:
  WideLineBuildEffect() = default;
  ~WideLineBuildEffect() override {}

  // Strip builds of road lines only: one wide line per road of two or more
  // points in one 24-byte vertex batch; null for other builds or no roads.
  std::unique_ptr<VertexBatchBuffer> Build(const LineBuildParameter& parameter) override;
};

// A render-effect factory component whose every effect is a
// WideLineBuildEffect.
vitrel::SmartPtr<LineEffectFactory> MakeWideLineEffectFactory();

}  // namespace maco
