// OpenGL ES sampler states: filtering, wrapping, depth comparison and
// anisotropy of a SamplerDesc, already turned into GL values. Where the
// render system uses sampler objects (ES 3.x) the state owns a GL sampler
// that textures bind per unit; otherwise the texture writes the parameters
// into itself (ApplyToTexture / ApplyDiffToTexture on the bound texture).
// Render thread only.
#pragma once

#include <GLES3/gl32.h>

#include "render/system/render_states.h"

namespace vitrel {

class OGLRenderSystem;

class OGLSamplerState : public SamplerState {
 public:
  // Makes a GL sampler when `render_system` has sampler objects enabled and
  // a version of 1 or 3. A null render system makes a state without one
  // (its anisotropy is clamped to 1).
  OGLSamplerState(OGLRenderSystem* render_system, const SamplerDesc& desc);
  // Deletes the GL sampler through the render system (which unbinds it from
  // every texture unit first).
  ~OGLSamplerState() override;

  // Writes filters, wraps, comparison and anisotropy into the texture bound
  // to `target`. For GL_TEXTURE_EXTERNAL_OES (one level, edges clamped
  // only) a mipmap minification is written as its in-level filter and
  // every wrap as clamp to edge.
  void ApplyToTexture(uint32_t target) const override;
  // Writes only what differs from `previous` (everything for null).
  void ApplyDiffToTexture(const SamplerState* previous, uint32_t target) const override;

  // GL sampler name; 0 when the state has none.
  GLuint GetSamplerName() const { return sampler_; }

  GLenum GetMagFilter() const { return mag_filter_; }
  GLenum GetMinFilter() const { return min_filter_; }
  GLenum GetWrapS() const { return wrap_s_; }
  GLenum GetWrapT() const { return wrap_t_; }
  GLenum GetWrapR() const { return wrap_r_; }
  GLenum GetCompareFunc() const { return compare_func_; }
  // True when the compare function is one of GL_LESS .. GL_GEQUAL.
  bool IsCompareEnabled() const { return compare_func_ >= GL_LESS && compare_func_ <= GL_GEQUAL; }
  // The anisotropy as applied: clamped to the device maximum, at least 1.
  float GetAnisotropy() const { return anisotropy_; }

  // The GL filters of a filter code (above 12: nearest, nearest).
  static void MapFilter(uint32_t filter, GLenum* mag, GLenum* min);
  // GL wrap mode of a wrap code.
  static GLenum MapWrap(uint32_t wrap);
  // GL compare function of a compare code (above 7: GL_ALWAYS).
  static GLenum MapCompare(uint32_t compare);

 private:
  OGLRenderSystem* render_system_;
  GLenum mag_filter_;
  GLenum min_filter_;
  GLenum wrap_s_;
  GLenum wrap_t_;
  GLenum wrap_r_;
  GLenum compare_func_;
  float anisotropy_;
  bool write_anisotropy_;
  GLuint sampler_ = 0;
};

}  // namespace vitrel
