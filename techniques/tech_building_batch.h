// The lit building-batch technique of the renderer technique library: the
// batch meshes of the 3D buildings (and the lit vector components) in the
// lit framework (light field L).
//
//   TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTUNLIT
//     position, normal and part number per vertex (the walls mesh keeps its
//     wall length in the normal's z, which the normal-z switch of 0 drops);
//     the part number picks
//     one of the five sub-key colours (and bloom colours); each part is
//     shaded by a fixed key light from above (ambient 0.45 plus 0.55 of the
//     light along the world normal); the alpha ratio scales the alpha; the
//     far fade applies.
//
// Placeholder: only the unlit-pass variant exists (the pipeline falls back
// to it from the per-pixel pass), and it shades with its own key light
// rather than the frame's lights: a pipeline frame does not give the lit
// framework its ambient, lights and occlusion map yet (they read zero), so
// the key-lit colour is written as the emitted colour, which the frame
// passes through; the textured wall look (wall colour and
// normal textures, tangents, rim and specular light) is not drawn yet: the
// technique declares those members so that the batch renderers' bindings
// find them, and draws every part in its colour.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

extern const RendererTechniqueDesc kColorTextureLightBatchPassLightUnlitTechnique;  // TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTUNLIT

}  // namespace vitrel
