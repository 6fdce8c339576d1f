// Which passes a two-pass line draws and the depth-stencil state of its
// renderers: the pass dispatch by the render parameters' first and second
// modes, the stencil description of stencilled lines and the preset a
// renderer ends with. Plain values; the render objects apply them.
#pragma once

#include <stdint.h>

#include "canvas/overlay_mesh_styles.h"
#include "render/system/render_states.h"

namespace veld {

// Pass modes: 2 the second pass (border), any other the main line.
inline constexpr int32_t kLinePassSecond = 2;
inline constexpr int32_t kLinePassMain = 4;
// Depth-stencil presets: the renderer's own description (set by the
// stencil state), and the depth preset of a line with a depth state.
inline constexpr int32_t kLineStencilPreset = 18;
inline constexpr int32_t kLineDepthPreset = 7;
// The read mask of the stencil test.
inline constexpr uint16_t kLineStencilReadMask = kStencilEqualReadMask;

// The passes of a two-pass line in drawing order: one pass of mode s when f
// is 0 or 1; passes 2 then 4 when f and s are each 2 or 4; none otherwise.
// Returns the count written to `out`.
int32_t LinePassModes(int32_t first_mode, int32_t second_mode, int32_t out[2]);

// StencilEqualState: canvas/overlay_mesh_styles.h (shared with the flat
// meshes).

// The depth-stencil preset a line renderer ends with: `base` (its kind's
// own), 18 with the stencil state, then 7 where the depth modifier applies
// (the road two-pass draw of a line with a depth state).
int32_t LineDepthStencilPreset(int32_t base, bool stencil_enabled, bool depth_modifier);

}  // namespace veld
