// Textures and render targets of the OpenGL ES render system.
#include <GLES3/gl32.h>

#include "render/base/log.h"
#include "render/gles/gl_image_texture.h"
#include "render/gles/gl_render_states.h"
#include "render/gles/gl_render_target.h"
#include "render/gles/gl_texture.h"
#include "render/gles/gles_functions.h"
#include "render/gles/gles_render_system.h"
#include "render/system/render_share_group.h"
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

void OGLRenderSystem::HandOverSharedTextures() {
  // The cast gives null both when no other member is found and when the member is not an OpenGL ES
  // system; the textures are then not handed over.
  if (auto* heir = dynamic_cast<OGLRenderSystem*>(RenderShareGroup::FindOther(this))) {
    OGLSharedTexture::HandOver(this, heir);
  }
}

// Blits depth into whatever framebuffer is bound for drawing and leaves the bindings and the
// scissor switch as it found them. False means that a check refused the copy or that GL reported
// an error.
bool OGLRenderSystem::CopyDepthFrom(RenderTarget* source, const Viewport& from, const Viewport& to) {
  const int32_t v = m_parameter.m_version;
  auto* target = dynamic_cast<OGLRenderTarget*>(source);
  // A multisampled target keeps its depth in the multisampled storage.
  const GLuint framebuffer = target == nullptr               ? 0
                             : target->IsMultisampleActive() ? target->GetMultisampleFramebuffer()
                                                             : target->GetFramebuffer();
  // A null or foreign source ends here, because its framebuffer is 0; below this check target is
  // never null. Sizes must match, so 64x64 to 64x64 at another offset passes and 64x64 to 32x32
  // does not.
  if (framebuffer == 0 || from.width <= 0 || from.height <= 0 || from.width != to.width || from.height != to.height) {
    return false;
  }
  if (v != kRenderSystemVersion1 && v != kRenderSystemGLES3) return false;
  CheckInThread();
  GLint read = 0;
  GLint draw = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  // The source must not be the framebuffer being drawn to. For a multisampled source both of its
  // framebuffers are compared, as either may be the bound one.
  if (static_cast<GLuint>(draw) == framebuffer || static_cast<GLuint>(draw) == target->GetFramebuffer()) return false;
  // Errors left by earlier calls are drained first; otherwise the check after the blit would blame
  // the copy for them.
  while (glGetError() != GL_NO_ERROR) {
  }
  // The scissor test clips a blit; the blit itself bypasses the masks.
  const bool scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  if (scissor) glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  ext_functions_.glBlitFramebuffer(from.x, from.y, from.x + from.width, from.y + from.height, to.x, to.y,
                                   to.x + to.width, to.y + to.height, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  // Read before the restoring calls, so the result covers the blit and its setup only. A mismatch
  // of depth formats, for instance, shows up here as false.
  const bool copied = glGetError() == GL_NO_ERROR;
  // These calls go straight to GL, past the caches, so the old values must be put back for the
  // cached state to stay true.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
  if (scissor) glEnable(GL_SCISSOR_TEST);
  return copied;
}

}  // namespace vitrel
