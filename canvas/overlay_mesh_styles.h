// The style record of the flat meshes (colour, texture, opacity, stencil),
// which a mesh builder fills and its renderer strategy reads, and the
// stencil description that the stencilled flat meshes and lines draw with.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/system/render_states.h"
#include "render/system/texture.h"

namespace veld {

// The read mask of the stencil test.
inline constexpr uint16_t kStencilEqualReadMask = 255;

// Depth test and write off; on both faces the stencil test on with
// reference `ref`, read mask 255, compare "greater or equal" (4: the mesh
// draws where the stored value is at most the reference) and every
// operation "keep".
vitrel::DepthStencilDesc StencilEqualState(uint16_t ref);

}  // namespace veld

namespace canvas_2d {

inline constexpr uint32_t kMeshStyleDefaultColor = 0xFFFFFFFFu;

class MeshStyle : public vitrel::RefCounted {
 public:
  uint32_t color = kMeshStyleDefaultColor;  // 0xAARRGGBB
  float intensity = 0.0f;                   // brightness exponent of the colour
  vitrel::SmartPtr<vitrel::Texture> texture;
  float opacity = 1.0f;  // replaces the colour's alpha when it differs from 1
  float factor = 1.0f;   // kept for the owner
  float scale = 1.0f;    // kept for the owner
  int16_t stencilRef = 0;
  uint8_t stencilEnabled = 0;
};

}  // namespace canvas_2d
