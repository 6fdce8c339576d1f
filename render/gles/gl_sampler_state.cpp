/*
 * Turns a SamplerDesc into GL enums once, in the constructor, and hands them to GL by one of two
 * routes. With sampler objects in use, the constructor writes them into a GL sampler and keeps its
 * name. Otherwise ApplyToTexture and ApplyDiffToTexture write them into the texture currently
 * bound to the target, so the caller has to bind it first. Codes outside the tables map to fixed
 * fallbacks, so an odd descriptor still gives valid enums. The mapped values stay as the
 * constructor set them, which lets two states be compared field by field.
 */
#include "render/gles/gl_sampler_state.h"

#include <GLES2/gl2ext.h>

#include "render/gles/gl_state_cache.h"
#include "render/gles/gles_render_system.h"

namespace vitrel {

namespace {

// Magnification and minification filters of the filter codes 0-12.
const GLenum kGlSamplerFilters[13][2] = {
    {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
    {GL_NEAREST, GL_NEAREST_MIPMAP_LINEAR},
    {GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST},
    {GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR},
    {GL_NEAREST, GL_LINEAR_MIPMAP_NEAREST},
    {GL_NEAREST, GL_LINEAR_MIPMAP_LINEAR},
    {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST},
    {GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
    {GL_NEAREST, GL_NEAREST},
    {GL_LINEAR, GL_NEAREST},
    {GL_NEAREST, GL_LINEAR},
    {GL_LINEAR, GL_LINEAR},
    {GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
};

// GL_NEVER, GL_LESS, GL_LEQUAL, GL_GREATER, GL_GEQUAL, GL_EQUAL, GL_NOTEQUAL,
// GL_ALWAYS.
const GLenum kGlSamplerCompare[8] = {GL_NEVER,  GL_LESS,  GL_LEQUAL,   GL_GREATER,
                                     GL_GEQUAL, GL_EQUAL, GL_NOTEQUAL, GL_ALWAYS};

constexpr GLenum kGlSamplerMaxAnisotropy = 0x84FE;  // GL_TEXTURE_MAX_ANISOTROPY_EXT

// The GL compare enums run from GL_NEVER (0x0200) to GL_ALWAYS (0x0207). The range takes the six
// between them, GL_EQUAL and GL_NOTEQUAL included; the two ends count as comparison off.
bool GlSamplerCompareOn(GLenum func) { return func >= GL_LESS && func <= GL_GEQUAL; }

// An external image has one level and is only addressed clamped to its
// edges (GL refuses anything else for GL_TEXTURE_EXTERNAL_OES): its
// minification keeps the in-level part of a mipmap filter, and every wrap
// is clamp to edge.
GLenum GlSamplerMinFilterFor(GLenum min, uint32_t target) {
  if (target != GL_TEXTURE_EXTERNAL_OES) return min;
  // The first word of a mipmap filter is the one used inside a level: GL_NEAREST_MIPMAP_LINEAR
  // becomes GL_NEAREST, and GL_LINEAR_MIPMAP_NEAREST becomes GL_LINEAR.
  return min == GL_NEAREST || min == GL_NEAREST_MIPMAP_NEAREST || min == GL_NEAREST_MIPMAP_LINEAR ? GL_NEAREST
                                                                                                  : GL_LINEAR;
}
GLenum GlSamplerWrapFor(GLenum wrap, uint32_t target) {
  return target == GL_TEXTURE_EXTERNAL_OES ? static_cast<GLenum>(GL_CLAMP_TO_EDGE) : wrap;
}

}  // namespace

// Looks the pair up by row: code 2 gives GL_LINEAR for magnification and GL_NEAREST_MIPMAP_NEAREST
// for minification. Both pointers are written on every path, so neither may be null.
void OGLSamplerState::MapFilter(uint32_t filter, GLenum* mag, GLenum* min) {
  if (filter > 12) {
    *mag = GL_NEAREST;
    *min = GL_NEAREST;
    return;
  }
  *mag = kGlSamplerFilters[filter][0];
  *min = kGlSamplerFilters[filter][1];
}

GLenum OGLSamplerState::MapWrap(uint32_t wrap) {
  // Codes 0, 1 and anything above 3 fall through to GL_REPEAT.
  if (wrap == 3) return GL_CLAMP_TO_EDGE;
  if (wrap == 2) return GL_MIRRORED_REPEAT;
  return GL_REPEAT;
}

// The table is needed because the codes are not in GL's order: code 3 is GL_GREATER, while
// GL_NEVER + 3 would be GL_LEQUAL.
GLenum OGLSamplerState::MapCompare(uint32_t compare) { return compare > 7 ? GL_ALWAYS : kGlSamplerCompare[compare]; }

OGLSamplerState::OGLSamplerState(OGLRenderSystem* render_system, const SamplerDesc& desc)
    : SamplerState(desc),
      render_system_(render_system),
      wrap_s_(MapWrap(desc.wrap_s)),
      wrap_t_(MapWrap(desc.wrap_t)),
      wrap_r_(MapWrap(desc.wrap_r)),
      compare_func_(MapCompare(desc.compare)),
      anisotropy_(1.0f),
      write_anisotropy_(false) {
  // The two filters are missing from the initializer list and get their first values here, before
  // the sampler calls below read them.
  MapFilter(desc.filter, &mag_filter_, &min_filter_);
  // The requested anisotropy, clamped to the device's maximum and raised to
  // at least 1. The descriptor keeps the requested value, by which the render
  // manager finds this state again.
  int32_t max_anisotropy = 1;
  if (render_system_ != nullptr) {
    max_anisotropy = render_system_->GetParameter().m_maxAnisotropy;
    // Without the extension the parameter is unknown to GL.
    write_anisotropy_ = render_system_->HasExtension("GL_EXT_texture_filter_anisotropic");
  }
  uint32_t anisotropy = desc.max_anisotropy;
  // The device limit is raised to 1 before the casts below, since a negative limit would turn into
  // a huge unsigned one. With a limit of 8, a request of 16 gives 8 and a request of 0 gives 1.
  if (max_anisotropy < 1) max_anisotropy = 1;
  if (anisotropy > static_cast<uint32_t>(max_anisotropy)) anisotropy = static_cast<uint32_t>(max_anisotropy);
  if (anisotropy < 1) anisotropy = 1;
  anisotropy_ = static_cast<float>(anisotropy);

  // Leaving here keeps sampler_ at 0, and the parameters then reach GL through the texture calls.
  if (render_system_ == nullptr || !render_system_->Textures().IsSamplerObjectsEnabled()) return;
  const int32_t version = render_system_->GetParameter().m_version;
  if (version != kRenderSystemVersion1 && version != kRenderSystemGLES3) return;
  OGLExtFunctions& ext = render_system_->GetExtFunctions();
  GLuint name = 0;
  ext.glGenSamplers(1, &name);
  // GL hands out no sampler named 0, so 0 means that none was made; the state then looks like one
  // built without sampler objects.
  if (name == 0) return;
  sampler_ = name;
  ext.glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(mag_filter_));
  ext.glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min_filter_));
  ext.glSamplerParameteri(name, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap_s_));
  ext.glSamplerParameteri(name, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap_t_));
  // A new GL sampler starts with its compare mode at GL_NONE, so nothing has to be written when
  // comparison is off.
  if (GlSamplerCompareOn(compare_func_)) {
    ext.glSamplerParameteri(name, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    ext.glSamplerParameteri(name, GL_TEXTURE_COMPARE_FUNC, static_cast<GLint>(compare_func_));
  }
  if (write_anisotropy_) ext.glSamplerParameterf(name, kGlSamplerMaxAnisotropy, anisotropy_);
}

OGLSamplerState::~OGLSamplerState() {
  // The render system is held by raw pointer, so it must outlive each state that owns a GL
  // sampler.
  if (sampler_ != 0 && render_system_ != nullptr) render_system_->DeleteSampler(sampler_);
  sampler_ = 0;
  render_system_ = nullptr;
}

void OGLSamplerState::ApplyToTexture(uint32_t target) const {
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(mag_filter_));
  // Only minification and the wraps are adapted to the target; a magnification filter has no
  // mipmap part.
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(GlSamplerMinFilterFor(min_filter_, target)));
  glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(GlSamplerWrapFor(wrap_s_, target)));
  glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(GlSamplerWrapFor(wrap_t_, target)));
  if (GlSamplerCompareOn(compare_func_)) {
    glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, static_cast<GLint>(compare_func_));
  }
  if (write_anisotropy_) glTexParameterf(target, kGlSamplerMaxAnisotropy, anisotropy_);
}

void OGLSamplerState::ApplyDiffToTexture(const SamplerState* previous, uint32_t target) const {
  // The cast is unchecked: `previous` has to be an OGLSamplerState or null.
  const OGLSamplerState* prev = static_cast<const OGLSamplerState*>(previous);
  if (prev == nullptr) {
    ApplyToTexture(target);
    return;
  }
  if (prev == this) return;
  if (mag_filter_ != prev->mag_filter_) glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(mag_filter_));
  // The stored values are compared, not the adapted ones. For an external image two states can
  // differ here and still write the same filter, which costs a call but changes nothing.
  if (min_filter_ != prev->min_filter_) {
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(GlSamplerMinFilterFor(min_filter_, target)));
  }
  if (wrap_s_ != prev->wrap_s_) {
    glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(GlSamplerWrapFor(wrap_s_, target)));
  }
  if (wrap_t_ != prev->wrap_t_) {
    glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(GlSamplerWrapFor(wrap_t_, target)));
  }
  if (compare_func_ != prev->compare_func_) {
    // Comparison off is GL_NONE; the function is written either way.
    glTexParameteri(target, GL_TEXTURE_COMPARE_MODE,
                    GlSamplerCompareOn(compare_func_) ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
    glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, static_cast<GLint>(compare_func_));
  }
  // Either state's flag is enough. If `previous` wrote 4 and this state was made without a render
  // system, its value is 1 and its own flag is false, yet the 4 left in the texture still has to
  // be replaced.
  if (anisotropy_ != prev->anisotropy_ && (write_anisotropy_ || prev->write_anisotropy_)) {
    glTexParameterf(target, kGlSamplerMaxAnisotropy, anisotropy_);
  }
}

SmartPtr<SamplerState> OGLStateCache::MakeDefaultSampler() {
  // With a null render system the default state owns no GL sampler, so it can be made and
  // destroyed without calling GL.
  return MakeSmart<OGLSamplerState>(nullptr, SamplerDesc());
}

}  // namespace vitrel
