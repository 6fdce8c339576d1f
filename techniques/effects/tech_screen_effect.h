// Screen and depth effect techniques of the renderer technique library: a
// depth pass that packs each fragment's depth into an RGBA8 colour, a
// full-screen copy, a full-screen copy with a shake offset, the shock wave
// (rings around the screen centre, at distances read from the packed
// depth, that distort, tint, darken and glitch the picture), and a soft
// volume whose opacity grows with the distance to the scene behind it.
//
// Packed depth: blue most significant, then green and red, the last bits
// in alpha; read back as b + g / 255 + r / 255^2.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

extern const RendererTechniqueDesc kLinearDepthTechnique;        // TECH_LINEAR_DEPTH
extern const RendererTechniqueDesc kScreenTextureTechnique;      // TECH_SCREEN_TEXTURE
extern const RendererTechniqueDesc kScreenShakeEffectTechnique;  // TECH_SCREEN_SHAKE_EFFECT
extern const RendererTechniqueDesc kShockWaveEffectTechnique;    // TECH_SHOCK_WAVE_EFFECT
extern const RendererTechniqueDesc kSoftSpriteTechnique;         // TECH_SOFT_SPRITE

}  // namespace vitrel
