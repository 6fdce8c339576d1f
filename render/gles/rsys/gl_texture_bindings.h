// The texture and sampler binding cache of the OpenGL ES render system:
// the active texture unit and, for units 0 to 15, the texture bound to
// GL_TEXTURE_2D, the one bound to the other targets and the sampler object,
// so that binding the bound name again costs no GL call. Higher units are
// bound without the cache. Render thread only.
#pragma once

#include <stdint.h>

namespace vitrel {

class OGLExtFunctions;
struct RenderSystemParameter;

class OGLTextureBindings {
 public:
  // Units with a cache entry.
  static constexpr int32_t kCachedUnits = 16;

  // `parameter` gives the context version and the texture group's bind
  // counter; sampler objects are bound through `ext`.
  OGLTextureBindings(RenderSystemParameter& parameter, OGLExtFunctions& ext);
  OGLTextureBindings(const OGLTextureBindings&) = delete;
  OGLTextureBindings& operator=(const OGLTextureBindings&) = delete;

  // Activates `unit` and binds `name` to `target` unless it is bound already;
  // counts the bind. GL_TEXTURE_2D and the other targets are cached apart.
  void BindTexture(int32_t unit, uint32_t target, uint32_t name);
  // Binds sampler object `sampler` on `unit` (ES 3 only) through the cache.
  void BindSampler(int32_t unit, uint32_t sampler);
  // After `name` was deleted: GL unbinds it from every unit, so do the
  // entries that hold it.
  void ForgetTexture(uint32_t name);
  // Binds 0 on every unit whose entry holds sampler `name` (before it is
  // deleted).
  void UnbindSampler(uint32_t name);
  // Binds 0 on every unit whose entry holds a sampler object: drawing that
  // is not the render system's (the host's, between frames) samples with
  // its textures' own parameters.
  void UnbindSamplers();
  // Every entry unset.
  void Reset();

  // Sampler states make GL sampler objects (version 1 or 3 only) while
  // enabled (the default); otherwise textures carry the sampler parameters.
  bool IsSamplerObjectsEnabled() const { return sampler_objects_enabled_; }
  void SetSamplerObjectsEnabled(bool enabled) { sampler_objects_enabled_ = enabled; }

 private:
  RenderSystemParameter& parameter_;
  OGLExtFunctions& ext_;
  int32_t active_unit_ = -1;
  int64_t textures_2d_[kCachedUnits];     // -1 unset
  int64_t textures_other_[kCachedUnits];  // -1 unset
  int64_t samplers_[kCachedUnits];        // -1 unset
  bool sampler_objects_enabled_ = true;
};

}  // namespace vitrel
