// The techniques of the junction's styled models (the guide route's walls
// and tops, drawn with the alpha of the guide line's cross-fade):
//
//   TECH_CROSS_LIT_MODEL      positions and normals; the colour lit from
//                             straight above, with the colour's alpha
//   TECH_CROSS_LIT_MODEL_TEX  the same with texture coordinates, times the
//                             texture (its alpha too)
//
// Light: ambient kCrossModelAmbient plus (1 - ambient) x intensity x |n.z|
// (the meshes' winding is their tessellator's, so both sides of a face take
// the light); a face towards the sky keeps its colour at intensity 1. The
// pixel alpha is the colour's, so the renderers blend by their state.
//
// The library is the junction's own: the renderers install it into the
// render manager they draw with (once; a manager keeps one copy, by the
// library's fixed id). Its techniques are built on the render thread the
// first time the manager is asked for them.
#pragma once

#include <stdint.h>

namespace vitrel {
class RenderSystem;
class TechniqueLibrary;
}  // namespace vitrel

namespace cross_tech {

extern const uint64_t TECH_CROSS_LIT_MODEL;
extern const uint64_t TECH_CROSS_LIT_MODEL_TEX;

}  // namespace cross_tech

inline constexpr float kCrossModelAmbient = 0.35f;

// A new library of the two techniques (the caller holds the reference).
vitrel::TechniqueLibrary* CreateCrossModelTechniqueLibrary();
// Adds the library to the render manager of `rs` unless it holds it
// already; false without a render system or manager.
bool InstallCrossModelTechniques(vitrel::RenderSystem* rs);
