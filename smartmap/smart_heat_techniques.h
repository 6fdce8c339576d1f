// The two techniques of the heat layer: the accumulation technique splats
// each heat point as a quad of its radius into the offscreen intensity
// target (additive, a squared fall-off times the point's weight), and the
// grid technique draws a regular grid over a style's bounds, coloured from
// the intensity through the style's gradient and raised by it when the
// height is not 0.
//
// Each stage has a GLSL ES 1.00 (level 2) and a GLSL ES 3.00 (level 3)
// text; the library builds a technique on the render thread the first time
// the render manager asks for its id.
#pragma once

#include <stdint.h>

#include "render/shading/generated_technique.h"

namespace smartmap {

// Technique ids, drawn at load time in this order.
extern const uint64_t kHeatAccumulateTechnique;
extern const uint64_t kHeatGridTechnique;

// One point vertex: x, y (world), the corner code (0-3) and the weight.
inline constexpr uint32_t kHeatPointVertexBytes = 16;
inline constexpr uint32_t kHeatPointVerticesPerPoint = 6;
// One grid vertex: its index value.
inline constexpr uint32_t kHeatGridVertexBytes = 4;
// Gradient stops the grid technique reads.
inline constexpr int32_t kHeatShaderStops = 8;

// Members of the stage tables, by name.
inline constexpr char kHeatUniformBounds[] = "u_bounds";
inline constexpr char kHeatUniformSplat[] = "u_splat";
inline constexpr char kHeatUniformViewProj[] = "u_viewProj";
inline constexpr char kHeatUniformShape[] = "u_shape";
inline constexpr char kHeatUniformStyle[] = "u_style";
inline constexpr char kHeatUniformParams[] = "u_params";
inline constexpr char kHeatUniformStops[] = "u_stops";

class HeatTechniqueLibrary : public vitrel::GeneratedTechniqueLibrary {
 public:
  HeatTechniqueLibrary();
  ~HeatTechniqueLibrary() override;

 protected:
  const vitrel::GeneratedTechniqueEntry* GetTechniqueTable(uint32_t* count) const override;
};

}  // namespace smartmap
