// Test support for the stages' GL tests: a texture of given texels made
// with GL directly (nearest, clamped) and wrapped as the render texture a
// stage reads or writes, and the red bytes of a texture read back through
// a frame buffer of the test's own.
#pragma once

#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"
#include "render/gles/gl_texture.h"
#include "render/gles/gles_render_system.h"
#include "render/pipeline/render_targets.h"
#include "render/system/render_states.h"
#include "render/system/texture_desc.h"

namespace vitrel {
namespace stage_test {

// A `w` x `h` GL texture of `texels` (`internal` format from `format` and
// `type` data) as a render texture of `graphics_format` with `sampler`;
// `*wrapped` keeps the engine's texture wrapping the GL name.
inline SmartPtr<RenderTexture> WrapGlTexture(OGLRenderSystem* rs, GLenum internal, GLenum format, GLenum type,
                                             uint32_t graphics_format, int w, int h, const void* texels,
                                             SmartPtr<OGLTexture>* wrapped, const SamplerDesc& sampler) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, type, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  TextureDesc desc;
  desc.format = graphics_format;
  desc.width = static_cast<uint16_t>(w);
  desc.height = static_cast<uint16_t>(h);
  *wrapped = MakeSmart<OGLTexture>(rs);
  EXPECT_EQ((*wrapped)->Create(name, kOGLTextureWrapped, desc), 0);
  return MakeSmart<RenderTexture>(false, graphics_format, w, h, sampler, false, 4, wrapped->Get());
}

// The red bytes of the `w` x `h` texture, bottom row first.
inline std::vector<uint8_t> ReadRedBytes(OGLTexture* texture, int w, int h) {
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->GetInner()->GetName(), 0);
  std::vector<uint8_t> rgba(w * h * 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  std::vector<uint8_t> red(w * h);
  for (int i = 0; i < w * h; ++i) red[i] = rgba[i * 4];
  return red;
}

}  // namespace stage_test
}  // namespace vitrel
