// Textures and render targets of the OpenGL ES render system.
#include <GLES3/gl32.h>

#include "render/base/log.h"
#include "render/gles/gl_image_texture.h"
#include "render/gles/gl_render_states.h"
#include "render/gles/gl_render_target.h"
#include "render/gles/gl_texture.h"
#include "render/gles/gles_functions.h"
#include "render/gles/gles_render_system.h"
#include "render/system/render_states.h"
#include "render/system/render_target.h"

namespace vitrel {

bool OGLRenderSystem::PushRenderTarget(RenderTarget* target) {
  CheckInThread();
  return targets_.Push(target);
}

void OGLRenderSystem::PopRenderTarget(RenderTarget* target) {
  CheckInThread();
  targets_.Pop(target);
}

Texture* OGLRenderSystem::CreateTexture() { return pools_.Acquire<OGLTexture>(OGLObjectPools::kTextures, this); }

SharedTexture* OGLRenderSystem::CreateSharedTexture() {
  return pools_.Acquire<OGLSharedTexture>(OGLObjectPools::kSharedTextures, this);
}

ImageTexture* OGLRenderSystem::CreateImageTexture() {
  return pools_.Acquire<OGLImageTexture>(OGLObjectPools::kImageTextures, this);
}

RenderTarget* OGLRenderSystem::CreateRenderTarget() {
  return pools_.Acquire<OGLRenderTarget>(OGLObjectPools::kRenderTargets, this);
}

}  // namespace vitrel
