// The built-in clear techniques: clearing by drawing a full-screen quad, so
// that the clear respects blend, depth-stencil and scissor state.
//
//  - "TECH_CLEAR_EFFECT" fills the bound colour target with "g_color";
//  - "TECH_CLEAR_EFFECT2" fills colour outputs 0 and 1 with "color1" and
//    "color2" (16 bytes apart in the pixel stage's block).
//
// The quad is given in clip space (3 floats a vertex, attribute "position");
// the vertex stage passes it through with w = 1. The render system creates
// this library and registers it with its render manager at initialisation.
#pragma once

#include <stdint.h>

#include "render/system/technique.h"

namespace vitrel {

// Technique ids, taken at load time in this order.
extern const uint32_t TECH_CLEAR_EFFECT;
extern const uint32_t TECH_CLEAR_EFFECT2;

// Stage attribute of the clear stages.
inline constexpr int32_t kClearStageAttribute = 20;

class ClearTechniqueLibrary : public TechniqueLibrary {
 public:
  ClearTechniqueLibrary();
  ~ClearTechniqueLibrary() override;

  void Initialize() override;
  // Builds "TECH_CLEAR_EFFECT" or "TECH_CLEAR_EFFECT2"; other ids do
  // nothing.
  void CreateTechnique(uint64_t id) override;
  // The library has no uniform blocks and no compute techniques.
  void CreateUniformBlock(uint64_t id) override;
  void CreateComputeTechnique(uint64_t id) override;
};

// The stage sources by language level (2 or 3); null for another level.
// Exposed for the tests that compile them on a real context.
const char* ClearVertexSource(int32_t language_level);
const char* ClearPixelSource(int32_t language_level);
const char* Clear2PixelSource(int32_t language_level);

}  // namespace vitrel
