// The buffer binding cache of the OpenGL ES render system: the names bound
// to GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_UNIFORM_BUFFER,
// GL_SHADER_STORAGE_BUFFER and GL_TEXTURE_BUFFER, so that binding the bound
// name again costs no GL call. Render thread only.
#pragma once

#include <stdint.h>

namespace vitrel {

struct RenderSystemParameter;

class OGLBufferBindings {
 public:
  static constexpr int32_t kTargetCount = 5;

  // `parameter` gives the context version (which targets exist) and the
  // statistics groups whose bind counters each bind increments.
  explicit OGLBufferBindings(RenderSystemParameter& parameter);
  OGLBufferBindings(const OGLBufferBindings&) = delete;
  OGLBufferBindings& operator=(const OGLBufferBindings&) = delete;

  // Index of a buffer target in the cache, or -1.
  static int32_t TargetIndex(uint32_t target);
  // The GL target of a cache index (0 to kTargetCount - 1).
  static uint32_t TargetAt(int32_t index);
  // Whether the context version has the target of `index`: uniform buffers
  // on versions 1 and 3, storage buffers on 0 and 3.1+, texture buffers on 0
  // and 3.2+.
  bool IsAvailable(int32_t index) const;

  // Binds `name` to `target` unless it is bound already; counts the bind.
  // Unknown or unavailable targets are ignored.
  void Bind(uint32_t target, uint32_t name);
  // Records a binding that GL made as a side effect (an indexed bind,
  // glBindBufferBase, also binds the buffer to the target's general binding
  // point), so that the cache stays true without a GL call.
  void Note(uint32_t target, uint32_t name);
  bool IsBound(uint32_t target, uint32_t name) const;
  // Every entry that still names `name` becomes unset, so the next bind of
  // that target (also of 0, or of a new buffer reusing the name) reaches GL.
  void Forget(uint32_t name);
  // Every entry unset.
  void Reset();

 private:
  RenderSystemParameter& parameter_;
  int64_t bound_[kTargetCount];  // -1 unset
};

}  // namespace vitrel
