// Ids of the passes a view lays out, as the render system's current pass id
// reports them (RenderSystem::GetCurrentPassId). The view's frame is the
// main pass; code that lays the scene out again for another pass names that
// pass with a RenderPassScope for the length of its layout.
#pragma once

#include <stdint.h>

namespace vitrel {

// The view's frame: the default of every render system.
inline constexpr int32_t kRenderPassMain = 0;
// The two passes of a second look at the models, in which a model lays out
// a short list of passes (a skeleton: its border and colour passes, in the
// lower draw orders) instead of its full one.
inline constexpr int32_t kRenderPassModelShortA = 7;
inline constexpr int32_t kRenderPassModelShortB = 8;

}  // namespace vitrel
