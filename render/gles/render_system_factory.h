// Creation of the render system and of its render context for a requested
// render-system version (the OpenGL ES back end serves versions 0 to 3).
#pragma once

#include "render/system/render_context.h"
#include "render/system/render_system.h"

namespace vitrel {

// A new OpenGL ES render system (with its creator's reference) for versions
// 0 to 3; null for any other version.
RenderSystem* CreateRenderSystem(RenderSystemVersion version);

// A new render context (with its creator's reference) whose owner is
// `configuration`, for versions 0 to 3; null for any other version.
RenderContext* CreateRenderContext(RenderSystemVersion version, RenderSystem* configuration);

}  // namespace vitrel
