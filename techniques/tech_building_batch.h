// The building-batch techniques of the renderer technique library: the
// batch meshes of the 3D buildings (and the vector components), lit
// (light field L) and unlit (fake light, light field F).
//
//   TECH_COLOR_TEXTURE_BATCH_PASSLIGHTPS
//     position, normal and part number per vertex; the part number picks
//     one of the five sub-key colours; the model height is reduced by the
//     height bands and flattened above the 2D height; the wall normal is
//     (normal.xy, normal z switch), turned into the view by the normal
//     matrix in the 3D view and by the camera otherwise; the far fade
//     applies; the colour is shaded by the frame's three fake lights, plus
//     itself as emission when the emissive switch is on; the alpha ratio
//     scales the alpha.
//
// Placeholder: the unlit variant draws every part in its palette colour;
// the wall-colour strip, the facade pictures and the normal map are not
// sampled yet (the stage declares their switches so that the batch
// renderer's bindings find them, and no textures).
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

extern const RendererTechniqueDesc kColorTextureBatchPassLightPSTechnique;  // TECH_COLOR_TEXTURE_BATCH_PASSLIGHTPS
extern const RendererTechniqueDesc
    kColorTextureLightBatchPassLightUnlitTechnique;  // TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTUNLIT

}  // namespace vitrel
