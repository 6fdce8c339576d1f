/*
 * Makes the render system and the render context of the OpenGL ES back end behind one shared
 * version check, so a version refused for one is refused for the other, with null and no
 * allocation.
 */
#include "render/gles/render_system_factory.h"

#include "render/gles/egl_helper.h"
#include "render/gles/gles_render_system.h"

namespace vitrel {

namespace {

bool FactoryVersionServed(RenderSystemVersion version) {
  return version >= kRenderSystemVersion0 && version <= kRenderSystemGLES3;
}

}  // namespace

RenderSystem* CreateRenderSystem(RenderSystemVersion version) {
  if (!FactoryVersionServed(version)) return nullptr;
  return new OGLRenderSystem(version);
}

RenderContext* CreateRenderContext(RenderSystemVersion version, RenderSystem* configuration) {
  if (!FactoryVersionServed(version)) return nullptr;
  return new OGLRenderContext(configuration);
}

}  // namespace vitrel
