// The screen-quad techniques of the map core's off-screen targets: a target's
// texture drawn back over the frame at an opacity.
//
//   TECH_MAP_TARGET_QUAD         the texture's colour, its alpha times the
//                                opacity (a target holding a layer that
//                                covers only part of the frame)
//   TECH_MAP_TARGET_QUAD_OPAQUE  the texture's colour taken as opaque, the
//                                alpha the opacity alone (a capture of the
//                                whole frame, whose alpha says nothing)
//
// Both read `position` (vec3, location 0) and `texcoord` (vec2, location 1)
// and take two parameters: the matrix (vertex stage, member 0) and the
// opacity (pixel stage, member 0). The parameters belong to the techniques'
// passes: every draw sets both before it renders, so no caller sees another
// caller's opacity. The library is the map core's own; the target draw
// installs it into the render manager it draws with on first need.
#pragma once

#include <stdint.h>

namespace vitrel {
class RenderSystem;
class Technique;
}  // namespace vitrel

namespace maco {

extern const uint64_t TECH_MAP_TARGET_QUAD;
extern const uint64_t TECH_MAP_TARGET_QUAD_OPAQUE;

// Parameter places of the two techniques' passes.
inline constexpr uint32_t kTargetQuadVertexStage = 0;
inline constexpr uint32_t kTargetQuadPixelStage = 1;
inline constexpr uint32_t kTargetQuadMatrixMember = 0;
inline constexpr uint32_t kTargetQuadOpacityMember = 0;

// The technique of variant `opaque` from the render manager of `rs`,
// installing the library there when the manager does not know it yet; null
// without a render system or manager.
vitrel::Technique* FindTargetQuadTechnique(vitrel::RenderSystem* rs, bool opaque);

}  // namespace maco
