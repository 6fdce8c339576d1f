/*
 * Skips redundant buffer binds by remembering, for each target, the name last bound. Bind compares
 * with that record and calls GL only on a difference, while Note corrects the record when GL
 * changed a binding by itself. Forget and Reset mark entries unknown, which forces the next bind
 * through.
 */
#include "render/gles/rsys/gl_buffer_bindings.h"

#include <GLES3/gl32.h>

#include "render/gles/gles_functions.h"
#include "render/system/render_system.h"

namespace vitrel {

namespace {

// Entries are 64 bits wide so that -1 equals no 32-bit name; 0 remains a real value, meaning that
// no buffer is bound.
constexpr int64_t kBufferBindingUnset = -1;

// The position in this table is the cache index. The statistics table below and the cases of
// IsAvailable rely on the same order, so a change must be made in all three.
const GLenum kBufferBindingTargets[OGLBufferBindings::kTargetCount] = {
    GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_UNIFORM_BUFFER, GL_SHADER_STORAGE_BUFFER, GL_TEXTURE_BUFFER};
// Statistics group counting the binds of each target.
const int32_t kBufferBindingGroups[OGLBufferBindings::kTargetCount] = {
    kStatVertexBuffer, kStatIndexBuffer, kStatUniformBuffer, kStatStorageBuffer, kStatTextureBuffer};

}  // namespace

// The array has no initial values of its own; without Reset the first Bind would compare against
// garbage.
OGLBufferBindings::OGLBufferBindings(RenderSystemParameter& parameter) : parameter_(parameter) { Reset(); }

int32_t OGLBufferBindings::TargetIndex(uint32_t target) {
  for (int32_t i = 0; i < kTargetCount; ++i) {
    if (kBufferBindingTargets[i] == target) return i;
  }
  return -1;
}

uint32_t OGLBufferBindings::TargetAt(int32_t index) { return kBufferBindingTargets[index]; }

bool OGLBufferBindings::IsAvailable(int32_t index) const {
  const int32_t v = parameter_.m_version;
  const int32_t minor = parameter_.m_minorVersion;
  switch (index) {
    case 0:
    case 1:
      return true;
    case 2:
      return v == kRenderSystemVersion1 || v == kRenderSystemGLES3;
    case 3:
      return v == kRenderSystemVersion0 || (v == kRenderSystemGLES3 && minor >= 1);
    case 4:
      return v == kRenderSystemVersion0 || (v == kRenderSystemGLES3 && minor >= 2);
    default:
      return false;
  }
}

void OGLBufferBindings::Bind(uint32_t target, uint32_t name) {
  const int32_t index = TargetIndex(target);
  if (index < 0 || !IsAvailable(index)) return;
  // After a Reset even a bind of 0 passes this test, since -1 differs from 0.
  if (bound_[index] == static_cast<int64_t>(name)) return;
  GLES().BindBuffer(target, name);
  bound_[index] = name;
  parameter_.m_groups[kBufferBindingGroups[index]].binds.fetch_add(1, std::memory_order_relaxed);
}

void OGLBufferBindings::Note(uint32_t target, uint32_t name) {
  const int32_t index = TargetIndex(target);
  if (index >= 0) bound_[index] = name;
}

bool OGLBufferBindings::IsBound(uint32_t target, uint32_t name) const {
  const int32_t index = TargetIndex(target);
  return index >= 0 && bound_[index] == static_cast<int64_t>(name);
}

void OGLBufferBindings::Forget(uint32_t name) {
  // One buffer may be bound to several targets, so the walk does not stop at the first match.
  for (int64_t& bound : bound_) {
    if (bound == static_cast<int64_t>(name)) bound = kBufferBindingUnset;
  }
}

void OGLBufferBindings::Reset() {
  for (int64_t& bound : bound_) bound = kBufferBindingUnset;
}

}  // namespace vitrel
