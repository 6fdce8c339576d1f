// The canvas technique library: the fourteen techniques the canvas renderer
// draws fills, strokes, glyphs, images and clips with.
//
// Every technique is one pass over the common vertex stage (position and
// texture coordinate, five floats a vertex; clip position from the canvas
// pixel position and `viewSize`) or the simple one (position only), and a
// pixel stage whose parameters are one array `frag` of four-component
// vectors the paint conversion fills. Textured stages read `tex` (binding
// 0; the glyph mask in the text variants) and the text gradient variants
// their ramp from `tex1` (binding 1). Each stage has a GLSL ES 1.00 (level
// 2) and a GLSL ES 3.00 (level 3) text computing the same result.
//
// The ids are drawn when the library is loaded, in the table order. A
// technique is built the first time the render manager asks for its id.
#pragma once

#include <stdint.h>

#include "render/shading/generated_technique.h"
#include "render/system/technique.h"

namespace canvas_2d {

extern const uint64_t CANVAS_TECH_FILLGRAD;
extern const uint64_t CANVAS_TECH_SIMPLE;
extern const uint64_t CANVAS_TECH_IMG;
extern const uint64_t CANVAS_TECH_CHAR;
extern const uint64_t CANVAS_TECH_LINEAR_GRADIENT;
extern const uint64_t CANVAS_TECH_TEXT_LINEAR_GRADIENT;
extern const uint64_t CANVAS_TECH_RADIAL_GRADIENT_SAMECENTER;
extern const uint64_t CANVAS_TECH_RADIAL_GRADIENT_SAMERADIUS;
extern const uint64_t CANVAS_TECH_RADIAL_GRADIENT_NONESAME;
extern const uint64_t CANVAS_TECH_TEXT_RADIAL_GRADIENT_SAMECENTER;
extern const uint64_t CANVAS_TECH_TEXT_RADIAL_GRADIENT_SAMERADIUS;
extern const uint64_t CANVAS_TECH_TEXT_RADIAL_GRADIENT_NONESAME;
extern const uint64_t CANVAS_TECH_BOX_GRADIENT;
extern const uint64_t CANVAS_TECH_TEXT_BOX_GRADIENT;

inline constexpr uint32_t kCanvasTechniqueCount = 14;

// `frag` vectors of the pixel stages.
inline constexpr int16_t kFragVectorsFillGradient = 7;
inline constexpr int16_t kFragVectorsImage = 2;
inline constexpr int16_t kFragVectorsChar = 2;
inline constexpr int16_t kFragVectorsLinear = 3;
inline constexpr int16_t kFragVectorsRadial = 5;
inline constexpr int16_t kFragVectorsBox = 6;

// Stage tags: every stage 36, the simple vertex stage 28.
inline constexpr int32_t kCanvasStageTag = 36;
inline constexpr int32_t kCanvasSimpleVertexTag = 28;

// Case numbers of the radial gradient with neither centre nor radius
// shared (in frag[1].w); any other number draws nothing.
inline constexpr int32_t kRadialCaseFocalOnEdge = 0;
inline constexpr int32_t kRadialCaseFocalInside = 1;
inline constexpr int32_t kRadialCaseWellBehaved = 2;
inline constexpr int32_t kRadialCaseSwapped = 3;
inline constexpr int32_t kRadialCaseInsideSwapped = 4;

// The library's table in its order.
const vitrel::GeneratedTechniqueEntry* GetCanvasTechniqueTable(uint32_t* count);

class CanvasTechniqueLibrary : public vitrel::GeneratedTechniqueLibrary {
 public:
  CanvasTechniqueLibrary();
  ~CanvasTechniqueLibrary() override;

 protected:
  const vitrel::GeneratedTechniqueEntry* GetTechniqueTable(uint32_t* count) const override;
};

// A new library holding the caller's reference.
vitrel::TechniqueLibrary* CreateCanvasTechniqueLibrary();

}  // namespace canvas_2d
