// Textures and render targets of the OpenGL ES render system.
#include <GLES3/gl32.h>

#include "render/gles/gl_render_states.h"
#include "render/gles/gl_render_target.h"
#include "render/gles/gl_texture.h"
#include "render/gles/gles_functions.h"
#include "render/gles/gles_render_system.h"
#include "render/base/log.h"
#include "render/system/render_states.h"
#include "render/system/render_target.h"

namespace vitrel {

namespace {

// Units with a binding cache entry.
constexpr int32_t kGlesRsysTexCachedUnits = 16;

// An object of `pool`, or a new one from `make` attached to the pool.
template <class T, class Make>
T* GlesRsysTexAcquire(RecycleObjectPool* pool, Make make) {
  if (RecycleObject* object = pool->Acquire()) return static_cast<T*>(object);
  T* object = make();
  object->SetPool(pool);
  return object;
}

}  // namespace

bool OGLRenderSystem::PushRenderTarget(RenderTarget* target) {
  CheckInThread();
  if (target == nullptr) return false;
  const size_t depth = render_target_stack_.size();
  target->BeginRender(kCubeFaceAll, 0);
  // Targets of this back end push themselves when they begin rendering;
  // any other target is pushed here, so the stack always gains one entry.
  if (render_target_stack_.size() == depth) render_target_stack_.push_back(target);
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

void OGLRenderSystem::PushTargetStack(RenderTarget* target) { render_target_stack_.push_back(target); }

bool OGLRenderSystem::PopTargetStack(RenderTarget* target) {
  if (render_target_stack_.empty() || render_target_stack_.back() != target) return false;
  render_target_stack_.pop_back();
  return true;
}

void OGLRenderSystem::BindTexture(int32_t unit, uint32_t target, uint32_t name) {
  if (unit < 0) return;
  const GLESFunctions& gl = GLES();
  if (unit >= kGlesRsysTexCachedUnits) {
    gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    active_texture_unit_ = unit;
    gl.BindTexture(target, name);
    m_parameter.m_groups[kStatTexture].binds.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  int64_t& cached = target == GL_TEXTURE_2D ? bound_textures_2d_[unit] : bound_textures_other_[unit];
  if (cached == static_cast<int64_t>(name)) return;
  if (active_texture_unit_ != unit) {
    gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    active_texture_unit_ = unit;
  }
  gl.BindTexture(target, name);
  // One entry serves every non-2-D target of the unit: a GL name has a
  // single target, so an equal name means the same binding.
  cached = static_cast<int64_t>(name);
  m_parameter.m_groups[kStatTexture].binds.fetch_add(1, std::memory_order_relaxed);
}

void OGLRenderSystem::BindSampler(int32_t unit, uint32_t sampler) {
  const int32_t v = m_parameter.m_version;
  if (unit < 0 || (v != kRenderSystemVersion1 && v != kRenderSystemGLES3)) return;
  if (unit < kGlesRsysTexCachedUnits) {
    if (bound_samplers_[unit] == static_cast<int64_t>(sampler)) return;
    bound_samplers_[unit] = static_cast<int64_t>(sampler);
  }
  ext_functions_.glBindSampler(static_cast<GLuint>(unit), sampler);
}

void OGLRenderSystem::DiscardFramebuffer(uint32_t target, const uint32_t* attachments, int32_t count) {
  if (attachments == nullptr || count <= 0) return;
  if (!ext_functions_.IsSupportDiscardFramebuffer()) return;
  ext_functions_.InvalidateFramebuffer(target, count, attachments);
}

void OGLRenderSystem::DiscardDepthStencil() {
  GLint framebuffer = 0;
  GLES().GetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  // The default framebuffer names its buffers differently from objects.
  const GLenum object_points[2] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
  const GLenum default_points[2] = {GL_DEPTH, GL_STENCIL};
  DiscardFramebuffer(GL_FRAMEBUFFER, framebuffer != 0 ? object_points : default_points, 2);
}

Texture* OGLRenderSystem::CreateTexture() {
  return GlesRsysTexAcquire<OGLTexture>(texture_pool_.Get(), [this] { return new OGLTexture(this); });
}

SharedTexture* OGLRenderSystem::CreateSharedTexture() {
  return GlesRsysTexAcquire<OGLSharedTexture>(shared_texture_pool_.Get(),
                                              [this] { return new OGLSharedTexture(this); });
}

// Placeholder: answers null; this back end makes no image textures yet.
ImageTexture* OGLRenderSystem::CreateImageTexture() { return nullptr; }

RenderTarget* OGLRenderSystem::CreateRenderTarget() {
  return GlesRsysTexAcquire<OGLRenderTarget>(render_target_pool_.Get(),
                                             [this] { return new OGLRenderTarget(this); });
}

}  // namespace vitrel
