/*
 * Mirrors texture and sampler bindings in per-unit arrays and compares each request with them
 * before calling GL. Binds update the entries, and the forget and unbind methods keep them true
 * when objects go away. The mirror holds only while GL's bindings change through here; after
 * outside changes, Reset must run before the next bind.
 */
#include "render/gles/rsys/gl_texture_bindings.h"

#include <GLES3/gl32.h>

#include "render/gles/gl_caps.h"
#include "render/gles/gles_functions.h"
#include "render/system/render_system.h"

namespace vitrel {

namespace {

// Entries are 64 bits wide so that -1 stays distinct from all 32-bit names, 4294967295 included.
constexpr int64_t kTextureBindingUnset = -1;

}  // namespace

OGLTextureBindings::OGLTextureBindings(RenderSystemParameter& parameter, OGLExtFunctions& ext)
    : parameter_(parameter), ext_(ext) {
  Reset();
}

void OGLTextureBindings::BindTexture(int32_t unit, uint32_t target, uint32_t name) {
  if (unit < 0) return;
  const GLESFunctions& gl = GLES();
  // The active unit is still recorded: after unit 20, a bind on unit 3 sees the difference and
  // switches back.
  if (unit >= kCachedUnits) {
    gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    active_unit_ = unit;
    gl.BindTexture(target, name);
    parameter_.m_groups[kStatTexture].binds.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  int64_t& cached = target == GL_TEXTURE_2D ? textures_2d_[unit] : textures_other_[unit];
  // A hit leaves the active unit as it was, possibly not `unit`.
  if (cached == static_cast<int64_t>(name)) return;
  if (active_unit_ != unit) {
    gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    active_unit_ = unit;
  }
  gl.BindTexture(target, name);
  // One entry serves every non-2-D target of the unit: a GL name has a
  // single target, so an equal name means the same binding.
  cached = static_cast<int64_t>(name);
  parameter_.m_groups[kStatTexture].binds.fetch_add(1, std::memory_order_relaxed);
}

void OGLTextureBindings::BindSampler(int32_t unit, uint32_t sampler) {
  const int32_t v = parameter_.m_version;
  if (unit < 0 || (v != kRenderSystemVersion1 && v != kRenderSystemGLES3)) return;
  if (unit < kCachedUnits) {
    if (samplers_[unit] == static_cast<int64_t>(sampler)) return;
    samplers_[unit] = static_cast<int64_t>(sampler);
  }
  // glBindSampler takes the unit's index itself, so the active unit plays no part.
  ext_.glBindSampler(static_cast<GLuint>(unit), sampler);
}

void OGLTextureBindings::ForgetTexture(uint32_t name) {
  // GL may reuse a deleted name; a stale entry would then suppress the new texture's bind.
  for (int i = 0; i < kCachedUnits; ++i) {
    if (textures_2d_[i] == static_cast<int64_t>(name)) textures_2d_[i] = 0;
    if (textures_other_[i] == static_cast<int64_t>(name)) textures_other_[i] = 0;
  }
}

void OGLTextureBindings::UnbindSampler(uint32_t name) {
  for (int32_t unit = 0; unit < kCachedUnits; ++unit) {
    if (samplers_[unit] == static_cast<int64_t>(name)) {
      ext_.glBindSampler(static_cast<GLuint>(unit), 0);
      samplers_[unit] = 0;
    }
  }
}

void OGLTextureBindings::UnbindSamplers() {
  for (int32_t unit = 0; unit < kCachedUnits; ++unit) {
    // Skips 0 and unset (-1) alike.
    if (samplers_[unit] > 0) {
      ext_.glBindSampler(static_cast<GLuint>(unit), 0);
      samplers_[unit] = 0;
    }
  }
}

// Makes no GL call; the next bind on each cached unit reaches GL, even for name 0.
void OGLTextureBindings::Reset() {
  active_unit_ = -1;
  for (int i = 0; i < kCachedUnits; ++i) {
    textures_2d_[i] = kTextureBindingUnset;
    textures_other_[i] = kTextureBindingUnset;
    samplers_[i] = kTextureBindingUnset;
  }
}

}  // namespace vitrel
