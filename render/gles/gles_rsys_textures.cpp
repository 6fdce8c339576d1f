// Textures and render targets of the OpenGL ES render system.
#include <GLES3/gl32.h>

#include "render/gles/gl_render_states.h"
#include "render/gles/gles_functions.h"
#include "render/gles/gles_render_system.h"
#include "render/log.h"
#include "render/render_states.h"
#include "render/render_target.h"

namespace vitrel {

bool OGLRenderSystem::PushRenderTarget(RenderTarget* target) {
  CheckInThread();
  if (target == nullptr) return false;
  target->BeginRender(kCubeFaceAll, 0);
  render_target_stack_.push_back(target);
  return true;
}

void OGLRenderSystem::PopRenderTarget(RenderTarget* target) {
  CheckInThread();
  RenderTarget* top = render_target_stack_.empty() ? nullptr : render_target_stack_.back();
  if (top != target) VITREL_REPORT(kLogTagOgl, "EndTarget dissymmetry %p", static_cast<void*>(target));
  if (top == nullptr) return;
  render_target_stack_.pop_back();
  // The target that began rendering is the one that ends it, so its saved
  // framebuffer binding is restored even after an unbalanced pop.
  top->EndRender();
}

Texture* OGLRenderSystem::CreateTexture() { return nullptr; }
SharedTexture* OGLRenderSystem::CreateSharedTexture() { return nullptr; }
ImageTexture* OGLRenderSystem::CreateImageTexture() { return nullptr; }

RenderTarget* OGLRenderSystem::CreateRenderTarget() { return nullptr; }

}  // namespace vitrel
