// Clearing a target by drawing a screen-covering quad instead of calling the
// native clear. The draw uses the clear techniques that every render system
// registers ("TECH_CLEAR_EFFECT", "TECH_CLEAR_EFFECT2") with blend and
// depth-stencil states chosen so that it writes exactly the colour, depth
// and stencil a clear would; unlike the native clear it honours the current
// scissor and write masks of the target.
#pragma once

#include <stdint.h>

#include "render/math/math.h"
#include "render/scene/renderer.h"

namespace vitrel {

class RenderSystem;
struct DepthStencilDesc;

// Flags of the quad clear (the clear mask bits).
inline constexpr uint32_t kQuadClearColor = 1;
inline constexpr uint32_t kQuadClearDepth = 2;
inline constexpr uint32_t kQuadClearStencil = 4;

// Render thread. Clears the whole current target: colour (flag 1), depth
// (flag 2, written whatever the stored depth) and stencil (flag 4, the
// reference value replaces the stored one). Without flag 1 the colour is
// left untouched (blend preset 1). Nothing happens without a render system,
// a render manager or the clear technique.
void ClearByQuad(RenderSystem* render_system, uint32_t flags, const Vector4f& color, int32_t stencil, float depth);

// Two colours into attachments 0 and 1 by quad when `count` is 2, the
// render system's version value is 1, 3, 4 or 6 and `attachments` names 0
// and 1 in that order; otherwise the render system's native per-attachment
// clear with the same arguments.
void ClearByQuad2(RenderSystem* render_system, uint32_t flags, const Vector4f* colors, const int32_t* attachments,
                  int32_t count, int32_t stencil, float depth);

// The depth-stencil descriptor of a quad clear with `flags` and `stencil`.
DepthStencilDesc QuadClearDepthStencil(uint32_t flags, int32_t stencil);

// A reusable single-colour quad clear.
class ClearQuadRenderObj : public RenderObj {
 public:
  ClearQuadRenderObj() = default;
  // Stores flags, colour, stencil and depth.
  void Set(uint32_t flags, const Vector4f& color, int32_t stencil, float depth);
  // ClearByQuad with the stored values.
  void Render(RenderDrawParameter* parameter) override;

  uint32_t GetFlags() const { return flags_; }

 private:
  uint32_t flags_ = 0;
  Vector4f color_;
  int32_t stencil_ = 0;
  float depth_ = 1.0f;
};

}  // namespace vitrel
