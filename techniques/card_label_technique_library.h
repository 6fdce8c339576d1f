// The card and label technique library: the eight techniques map cards and
// text labels draw with.
//
//   TECH_CARD_SHAPE              card shapes: a gradient fill and
//                                anti-aliased strokes
//   TECH_CARD_IMAGE              a card image, tinted or modulated by a colour
//   TECH_CARD_IMAGE_BATCH        card images batched in clip space, colour and
//                                blend mode per vertex
//   TECH_CARD_GLASS_BLUR         one direction of the separable glass blur
//   TECH_CARD_GLASS_BLUR_SCREEN  a sub-rectangle of the blurred target placed
//                                under a card
//   TECH_SDF_CHAR_WITH_ICON      a mixed batch of gradient rectangles (type
//                                -1), icons (0) and signed-distance glyphs of
//                                six atlas pages (1-6)
//   TECH_SDF_CHAR                signed-distance glyphs with halo
//   TECH_NEWLABELBATCH           bitmap glyphs: the texture is an alpha mask
//
// Every technique is one pass over two "ZRC_" stages with a GLSL ES 1.00
// (level 2) and a GLSL ES 3.00 (level 3) text that compute the same
// result; the textured passes sample with sampler preset 3, and
// TECH_SDF_CHAR_WITH_ICON blends with preset 2. The glyph and label batch
// outputs are premultiplied. Stage parameters are plain uniforms laid out
// std140 in their "_PARA" blocks; no stage reads a pipeline block or a
// pipeline texture.
//
// TECH_SDF_CHAR and TECH_NEWLABELBATCH are also techniques of the renderer
// library (render/shading/technique_ids.h) under ids of their own: the text
// renderers draw with the ids here. Programs are keyed by technique name
// and stage pair, so the two libraries never share a program.
//
// The ids are drawn when the library is loaded, in the order above, which
// is also the order CreateTechnique compares them in. Nothing is built in
// advance: a technique is built the first time the render manager asks for
// its id, on the render thread.
#pragma once

#include <stdint.h>

#include "render/shading/generated_technique.h"
#include "render/system/technique.h"

namespace vitrel {

namespace card_label_tech {

extern const uint64_t TECH_CARD_SHAPE;              // 0
extern const uint64_t TECH_CARD_IMAGE;              // 1
extern const uint64_t TECH_CARD_IMAGE_BATCH;        // 2
extern const uint64_t TECH_CARD_GLASS_BLUR;         // 3
extern const uint64_t TECH_CARD_GLASS_BLUR_SCREEN;  // 4
extern const uint64_t TECH_SDF_CHAR_WITH_ICON;      // 5
extern const uint64_t TECH_SDF_CHAR;                // 6
extern const uint64_t TECH_NEWLABELBATCH;           // 7

}  // namespace card_label_tech

inline constexpr uint32_t kCardLabelTechniqueCount = 8;

// Sampler and blend presets of the passes.
inline constexpr int32_t kCardLabelSamplerPreset = 3;
inline constexpr int32_t kCardLabelIconBlendPreset = 2;

// The base font size of the TECH_SDF_CHAR distance atlas.
inline constexpr float kSdfCharBaseFontSize = 48.0f;

// The library's table in its order: the id variable and the technique's
// data (name, stages, states).
const GeneratedTechniqueEntry* GetCardLabelTechniqueTable(uint32_t* count);

// Initialize, CreateTechnique (a linear match against the table),
// CreateUniformBlock and CreateComputeTechnique (Initialize only: the
// library has no pipeline blocks and no compute passes) come from the
// generated library base.
class CardLabelTechniqueLibrary : public GeneratedTechniqueLibrary {
 public:
  CardLabelTechniqueLibrary();
  ~CardLabelTechniqueLibrary() override;

 protected:
  const GeneratedTechniqueEntry* GetTechniqueTable(uint32_t* count) const override;
};

// A new library holding the caller's reference.
TechniqueLibrary* CreateCardLabelTechniqueLibrary();

}  // namespace vitrel
