// Scenarios of the textured modulate and double-texture techniques that run
// at both language levels (tech_textured_gl_test, tech_double_texture_gl_test
// and tech_textured_es2_test): each draws the full 8 x 8 target with one
// technique's own program and checks the read-back pixels against the stage
// formula. The external-image scenario samples a real EGL image
// (EGL_KHR_gl_texture_2D_image) bound to GL_TEXTURE_EXTERNAL_OES through the
// render system's texture binding.
#pragma once

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <math.h>
#include <stdint.h>
#include <EGL/eglext.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "qtk/codec/pixel_format.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_system.h"
#include "render/system/technique.h"
#include "render/system/texture.h"
#include "techniques/tests/effect_draw_fixture.h"

namespace vitrel {
namespace gl_test {

// The full-target quad with the texture coordinate (u, v) at every vertex.
inline std::vector<FxStream> TxQuadAt(double u, double v, const char* position = "position",
                                      const char* texcoord = "texcoord") {
  const float fu = static_cast<float>(u), fv = static_cast<float>(v);
  return {EffectDraw::Quad(position), FxStream{texcoord, 2, {fu, fv, fu, fv, fu, fv, fu, fv}}};
}

// The modulate vertex stage at the identity: texcoord scaled by `scale` and
// moved by `speed` along u.
inline void TxModulateVertex(EffectDraw& d, double speed_u = 0, double scale_u = 1) {
  d.Mat4("g_mvpMatrix", kFxIdentity);
  d.Vec2("texspeed", speed_u, 0);
  d.Vec2("texscale", scale_u, 1);
}

// --- modulate pixel rule -------------------------------------------------------------------

// TECH_TEX_COMMON, TECH_TEX_GLTF (identity uv matrix) and TECH_FBO_TEX: the
// texel at the scrolled and scaled coordinate times g_color, discarded at or
// below g_discardAlpha; the off-screen image drops the texel's alpha after
// the test, so with a white g_color every texel that passes is opaque.
inline void ExpectModulateThresholds(EffectDraw& d) {
  const struct {
    const char* name;
    const uint64_t* id;
    bool opaque;  // the texel's alpha replaced by 1
  } techniques[] = {
      {"TECH_TEX_COMMON", &renderer_tech::TECH_TEX_COMMON, false},
      {"TECH_TEX_GLTF", &renderer_tech::TECH_TEX_GLTF, false},
      {"TECH_FBO_TEX", &renderer_tech::TECH_FBO_TEX, true},
  };
  // Left texel opaque orange, right texel half transparent green.
  const double texels[2][4] = {{200 / 255.0, 100 / 255.0, 50 / 255.0, 1.0}, {0.0, 1.0, 0.0, 128 / 255.0}};
  const struct {
    const char* what;
    double u, speed_u, scale_u, discard;
    double color[4];
    int texel;  // -1: discarded
  } cases[] = {
      {"left texel", 0.25, 0, 1, 0, {0.5, 1, 1, 1}, 0},
      {"scrolled to the right texel", 0.25, 0.5, 1, 0, {0.5, 1, 1, 1}, 1},
      {"scaled to the right texel", 0.25, 0, 3, 0, {0.5, 1, 1, 1}, 1},
      {"white colour", 0.75, 0, 1, 0, {1, 1, 1, 1}, 1},
      {"colour alpha", 0.75, 0, 1, 0, {1, 1, 1, 0.5}, 1},
      {"alpha equal to the threshold is discarded", 0.75, 0, 1, 128 / 255.0, {1, 1, 1, 1}, -1},
      {"alpha just above the threshold is drawn", 0.75, 0, 1, 127 / 255.0, {1, 1, 1, 1}, 1},
      {"a negative threshold keeps everything", 0.75, 0, 1, -1, {1, 1, 1, 1}, 1},
  };
  for (const auto& t : techniques) {
    SCOPED_TRACE(t.name);
    ASSERT_NE(d.Use(*t.id), 0u);
    if (t.id == &renderer_tech::TECH_TEX_GLTF) d.Mat4("g_uvMatrix", kFxIdentity);
    d.Texture("g_texSampler", 0, 2, 1, {200, 100, 50, 255, 0, 255, 0, 128});
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      TxModulateVertex(d, c.speed_u, c.scale_u);
      d.Vec4("g_color", c.color[0], c.color[1], c.color[2], c.color[3]);
      d.Float("g_discardAlpha", c.discard);
      d.Draw(TxQuadAt(c.u, 0.5));
      if (c.texel < 0) {
        EXPECT_TRUE(FxIsClear(d.Centre()));
        continue;
      }
      const double* x = texels[c.texel];
      const double alpha = (t.opaque ? 1.0 : x[3]) * c.color[3];
      ExpectFxPixel(d.Centre(), x[0] * c.color[0], x[1] * c.color[1], x[2] * c.color[2], alpha);
    }
    d.EndCase();
  }
}

// TECH_TEX_GLTF: uv = (g_uvMatrix x (u, v, 1, 1)).xy. A translation in the
// x and y of the third or the fourth column shifts the coordinate; the two
// add up; the first two columns map u and v.
inline void ExpectGltfUvMatrix(EffectDraw& d) {
  ASSERT_NE(d.Use(renderer_tech::TECH_TEX_GLTF), 0u);
  TxModulateVertex(d);
  d.Vec4("g_color", 1, 1, 1, 1);
  d.Float("g_discardAlpha", -1);
  // Four texels along u: red, green, blue, white.
  d.Texture("g_texSampler", 0, 4, 1, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
  const double texels[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
  const struct {
    const char* what;
    double u, v;
    float m[16];  // column-major
    int texel;
  } cases[] = {
      {"identity", 0.125, 0.5, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0},
      {"translation in column 3", 0.125, 0.5, {1, 0, 0, 0, 0, 1, 0, 0, 0.25f, 0, 1, 0, 0, 0, 0, 1}, 1},
      {"translation in column 4", 0.125, 0.5, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1}, 2},
      {"both columns add", 0.125, 0.5, {1, 0, 0, 0, 0, 1, 0, 0, 0.25f, 0, 1, 0, 0.5f, 0, 0, 1}, 3},
      {"opposite translations cancel", 0.125, 0.5, {1, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0, 1, 0, -0.5f, 0, 0, 1}, 0},
      {"columns 1 and 2 swap u and v", 0.125, 0.625, {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    d.Mat4("g_uvMatrix", c.m);
    d.Draw(TxQuadAt(c.u, c.v));
    ExpectFxPixel(d.Centre(), texels[c.texel][0], texels[c.texel][1], texels[c.texel][2], 1.0);
  }
}

// The two depth pre-passes pack z / w into four channels (r 255^2, g 255,
// b 1, a 255^3 weights); no texture, no threshold, no uv matrix.
inline void ExpectModulatePrePassPacking(EffectDraw& d) {
  for (const uint64_t* id : {&renderer_tech::TECH_TEX_COMMON_PASSPREZ, &renderer_tech::TECH_TEX_GLTF_PASSPREZ}) {
    ASSERT_NE(d.Use(*id), 0u);
    d.Mat4("g_mvpMatrix", kFxIdentity);
    EXPECT_EQ(glGetUniformLocation(d.program(), "g_uvMatrix"), -1);
    EXPECT_EQ(glGetUniformLocation(d.program(), "g_discardAlpha"), -1);
    d.Draw({EffectDraw::Quad("position", 0.0f)});
    ExpectFxPixel(d.Centre(), 0, 0, 0, 0, 0);
    d.Draw({EffectDraw::Quad("position", 0.5f)});
    ExpectFxPixel(d.Centre(), 127 / 255.0, 127 / 255.0, 127 / 255.0, 0.5);
    d.Draw({EffectDraw::Quad("position", 0.3f)});
    const FxPixel p = d.Centre();
    const double unpacked = p.b / 255.0 + p.g / 65025.0 + p.r / 16581375.0;
    EXPECT_NEAR(unpacked, 0.3, 2.0 / 65025.0);
    d.EndCase();
  }
}

// --- tone -------------------------------------------------------------------------------

// TECH_TONE: the clip-space quad, the texel at g_scale.xy x vTexCoord, its
// colour x g_colorTint.rgb x g_colorTint.w, its alpha kept.
inline void ExpectToneTint(EffectDraw& d) {
  ASSERT_NE(d.Use(renderer_tech::TECH_TONE), 0u);
  // Left texel (200, 100, 40, 180), right texel (20, 40, 60, 90).
  d.Texture("g_texSampler", 0, 2, 1, {200, 100, 40, 180, 20, 40, 60, 90});
  const double left[4] = {200 / 255.0, 100 / 255.0, 40 / 255.0, 180 / 255.0};
  const double right[4] = {20 / 255.0, 40 / 255.0, 60 / 255.0, 90 / 255.0};
  const struct {
    const char* what;
    double tint[4];
    double scale[4];
    bool right_half_reads_left;
  } cases[] = {
      {"tint with energy 1", {1, 0.5, 0.25, 1}, {1, 1, 7, -3}, false},
      {"energy scales the tint", {1, 1, 1, 0.5}, {1, 1, 0, 0}, false},
      {"energy 0 writes black with the texel alpha", {1, 1, 1, 0}, {1, 1, 0, 0}, false},
      {"scale 0.5 on u reads the left texel everywhere", {1, 1, 1, 1}, {0.5, 1, 0, 0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    d.Vec4("g_colorTint", c.tint[0], c.tint[1], c.tint[2], c.tint[3]);
    d.Vec4("g_scale", c.scale[0], c.scale[1], c.scale[2], c.scale[3]);
    d.Draw({EffectDraw::Quad("position"), EffectDraw::QuadUv("texcoord")});
    const double k = c.tint[3];
    for (int x : {1, 6}) {
      const double* t = x == 6 && !c.right_half_reads_left ? right : left;
      ExpectFxPixel(d.Read(x, 4), t[0] * c.tint[0] * k, t[1] * c.tint[1] * k, t[2] * c.tint[2] * k, t[3]);
    }
  }
}

// --- external image -----------------------------------------------------------------------

// A render-system texture of the external-image kind whose image is a 2D
// texture of RGBA bytes, shared through an EGL image.
class TxExternalImage {
 public:
  TxExternalImage() = default;
  ~TxExternalImage() {
    if (texture_ != nullptr) {
      texture_->Destroy();
      texture_->Release();
    }
    if (image_ != EGL_NO_IMAGE_KHR && destroy_image_ != nullptr) destroy_image_(eglGetCurrentDisplay(), image_);
    if (source_ != 0) glDeleteTextures(1, &source_);
  }
  TxExternalImage(const TxExternalImage&) = delete;
  TxExternalImage& operator=(const TxExternalImage&) = delete;

  // Empty when the image was made; else why not.
  std::string Make(EffectDraw& d, int w, int h, const std::vector<uint8_t>& rgba) {
    EGLDisplay display = eglGetCurrentDisplay();
    const char* egl_extensions = eglQueryString(display, EGL_EXTENSIONS);
    const std::string padded = std::string(" ") + (egl_extensions != nullptr ? egl_extensions : "") + " ";
    if (padded.find(" EGL_KHR_gl_texture_2D_image ") == std::string::npos) return "no EGL_KHR_gl_texture_2D_image";
    if (!d.HasExtension("GL_OES_EGL_image_external")) return "no GL_OES_EGL_image_external";
    auto create_image = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
    destroy_image_ = reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
    auto target_texture =
        reinterpret_cast<PFNGLEGLIMAGETARGETTEXTURE2DOESPROC>(eglGetProcAddress("glEGLImageTargetTexture2DOES"));
    if (create_image == nullptr || destroy_image_ == nullptr || target_texture == nullptr) return "no entry points";

    glGenTextures(1, &source_);
    glBindTexture(GL_TEXTURE_2D, source_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    const EGLint attributes[] = {EGL_GL_TEXTURE_LEVEL_KHR, 0, EGL_NONE};
    image_ = create_image(display, eglGetCurrentContext(), EGL_GL_TEXTURE_2D_KHR,
                          reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(source_)), attributes);
    if (image_ == EGL_NO_IMAGE_KHR) return "eglCreateImageKHR failed";

    // The render system names the external texture; the image becomes its
    // only level.
    texture_ = d.rm()->GetRenderSystem()->CreateTexture();
    if (texture_ == nullptr) return "no texture";
    TextureDesc desc(static_cast<uint16_t>(w), static_cast<uint16_t>(h), kFormatCodeRGBA8);
    desc.resource_type = TextureDesc::kTypeExternalImage;
    if (texture_->Create(desc, nullptr) != 0) return "the external texture was not made";
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_EXTERNAL_OES, texture_->GetHandle());
    target_texture(GL_TEXTURE_EXTERNAL_OES, image_);
    glBindTexture(GL_TEXTURE_EXTERNAL_OES, 0);
    if (glGetError() != GL_NO_ERROR) return "glEGLImageTargetTexture2DOES failed";
    return "";
  }
  Texture* texture() const { return texture_; }

 private:
  GLuint source_ = 0;
  EGLImageKHR image_ = EGL_NO_IMAGE_KHR;
  PFNEGLDESTROYIMAGEKHRPROC destroy_image_ = nullptr;
  Texture* texture_ = nullptr;
};

// TECH_TEX_OES_COMMON reads an external image bound to
// GL_TEXTURE_EXTERNAL_OES by the render system with the pass's sampler:
// the modulate rule, the alpha threshold included.
inline void ExpectExternalImageModulates(EffectDraw& d) {
  TxExternalImage image;
  const std::string failure = image.Make(d, 2, 1, {200, 100, 50, 255, 0, 255, 0, 128});
  ASSERT_EQ(failure, "");
  // The render system's bindings start from a known state: the scenarios
  // before this one bound textures behind its back.
  d.rm()->GetRenderSystem()->ResetState();
  ASSERT_NE(d.Use(renderer_tech::TECH_TEX_OES_COMMON), 0u);
  TechniquePass* pass = d.rm()->FindTechnique(renderer_tech::TECH_TEX_OES_COMMON)->GetPass(0);
  ASSERT_EQ(pass->GetSamplerCount(), 1u);
  const int unit = 2;
  image.texture()->Bind(unit, pass->GetSamplerState(0));
  d.Int("g_texSampler", unit);
  const struct {
    const char* what;
    double u, discard;
    double color[4];
    double expected[4];  // the clear colour when discarded
  } cases[] = {
      {"left texel", 0.25, 0, {0.5, 1, 1, 1}, {100 / 255.0, 100 / 255.0, 50 / 255.0, 1}},
      {"right texel", 0.75, 0, {1, 1, 1, 0.5}, {0, 1, 0, 64 / 255.0}},
      {"alpha equal to the threshold is discarded", 0.75, 128 / 255.0, {1, 1, 1, 1}, {0.25, 0.25, 0.25, 0.25}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TxModulateVertex(d);
    d.Vec4("g_color", c.color[0], c.color[1], c.color[2], c.color[3]);
    d.Float("g_discardAlpha", c.discard);
    d.Draw(TxQuadAt(c.u, 0.5));
    ExpectFxPixel(d.Centre(), c.expected[0], c.expected[1], c.expected[2], c.expected[3]);
  }
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_EXTERNAL_OES, 0);
  d.rm()->GetRenderSystem()->ResetState();
}

// --- double texture ------------------------------------------------------------------------

// TECH_DOUBLE_TEX_COMMON: foreground c1 over background c2, opaque; the
// planar background coordinate (object x, y x g_bkTextureScale) and the
// uniform factor switch on at 0.9 exactly.
inline void ExpectDoubleTextureSwitches(EffectDraw& d) {
  ASSERT_NE(d.Use(renderer_tech::TECH_DOUBLE_TEX_COMMON), 0u);
  d.Mat4("g_mvpMatrix", kFxIdentity);
  // The centre pixel's object x is 0.125: x 6 = 0.75, the white background
  // texel; its mesh coordinate 0.25 reads the blue one.
  d.Vec2("g_bkTextureScale", 6, 0);
  // Foreground red with alpha 64; background blue on the left, white on the right.
  d.Texture("g_texSampler", 0, 1, 1, {255, 0, 0, 64});
  d.Texture("g_texSampler2", 1, 2, 1, {0, 0, 255, 255, 255, 255, 255, 255});
  const double a = 64 / 255.0;
  const struct {
    const char* what;
    double extra_coord, extra_mix, gradient;
    double expected[3];
  } cases[] = {
      {"uniform factor at the 0.9 threshold", 0, 0.9, 0.25, {0.25, 0, 0.75}},
      {"below the threshold the foreground alpha blends", 0, 0.89, 0.25, {a, 0, 1 - a}},
      {"factor 1 shows the foreground only", 0, 1, 1, {1, 0, 0}},
      {"factor 0 shows the background only", 0, 1, 0, {0, 0, 1}},
      {"planar coordinate at the 0.9 threshold", 0.9, 1, 0, {1, 1, 1}},
      {"below the threshold the mesh coordinate", 0.89, 1, 0, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    d.Float("g_useExtraCoord", c.extra_coord);
    d.Float("g_useExtraMixFactor", c.extra_mix);
    d.Float("g_gradientAlpha", c.gradient);
    d.Draw(TxQuadAt(0.25, 0.5));
    ExpectFxPixel(d.Centre(), c.expected[0], c.expected[1], c.expected[2], 1.0);
  }
}

// --- sector mask -------------------------------------------------------------------------------

// The texture coordinate of the direction `degrees` away from -v (towards
// +u), at `radius` from the disc centre.
inline void TxSectorCoordinate(double degrees, double radius, double* u, double* v) {
  const double r = degrees * M_PI / 180.0;
  *u = 0.5 + radius * sin(r);
  *v = 0.5 - radius * cos(r);
}

inline void TxMaskSetUp(EffectDraw& d) {
  d.Mat4("g_mvpMatrix", kFxIdentity);
  d.Vec4("g_rotate", 1, 0, 0, 1);
  // The colour of g_color is not read, only its alpha.
  d.Vec4("g_color", 0.3, 0.3, 0.3, 1);
}

// TECH_DOUBLE_TXT_MASK: (0, 90, 0) keeps the fragments within 45 degrees of
// -v with mask 1 and discards the rest; a soft edge of 10 degrees fades
// from 1 at 45 to 0 at 55 (s^2 (3 - 2 s)); the heading turns with
// g_mask_param.x; the disc centre is drawn as inside.
inline void ExpectSectorMask(EffectDraw& d) {
  ASSERT_NE(d.Use(renderer_tech::TECH_DOUBLE_TXT_MASK), 0u);
  TxMaskSetUp(d);
  // Base (0.2, 0.4, 0, 1); highlight magenta at alpha 128, premultiplied.
  d.Texture("g_texSampler1", 0, 1, 1, {51, 102, 0, 255});
  d.Texture("g_texSampler2", 1, 1, 1, {255, 0, 255, 128});
  const double hl = 128 / 255.0;
  auto ease = [](double delta, double h, double t) {
    const double s = std::min(1.0, std::max(0.0, 1.0 - (delta - h) / t));
    return s * s * (3 - 2 * s);
  };
  const struct {
    const char* what;
    double heading, opening, edge;
    double degrees, radius;
    double mask;  // < 0: discarded
  } cases[] = {
      {"along -v", 0, 90, 0, 0, 0.3, 1},
      {"44 degrees to +u", 0, 90, 0, 44, 0.3, 1},
      {"44 degrees to -u", 0, 90, 0, -44, 0.2, 1},
      {"46 degrees is outside", 0, 90, 0, 46, 0.3, -1},
      {"opposite direction", 0, 90, 0, 180, 0.3, -1},
      {"soft edge: 44 degrees", 0, 90, 10, 44, 0.3, 1},
      {"soft edge: 50 degrees", 0, 90, 10, 50, 0.3, ease(50, 45, 10)},
      {"soft edge: 54 degrees", 0, 90, 10, -54, 0.3, ease(54, 45, 10)},
      {"soft edge: 56 degrees is outside", 0, 90, 10, 56, 0.3, -1},
      {"heading 90 points along +u", 90, 90, 0, 90, 0.3, 1},
      {"heading 90 leaves -v outside", 90, 90, 0, 0, 0.3, -1},
      {"the disc centre counts as inside", 0, 10, 0, 0, 0.0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    d.Vec4("g_mask_param", c.heading, c.opening, c.edge, 0);
    double u = 0, v = 0;
    TxSectorCoordinate(c.degrees, c.radius, &u, &v);
    d.Draw(TxQuadAt(u, v));
    if (c.mask < 0) {
      EXPECT_TRUE(FxIsClear(d.Centre()));
      continue;
    }
    ExpectFxPixel(d.Centre(), 0.2 + hl, 0.4, hl, c.mask);
  }
  // g_color.w scales the alpha.
  d.Vec4("g_color", 0.3, 0.3, 0.3, 0.5);
  d.Vec4("g_mask_param", 0, 90, 0, 0);
  d.Draw(TxQuadAt(0.5, 0.2));
  ExpectFxPixel(d.Centre(), 0.2 + hl, 0.4, hl, 0.5);
}

// The highlight is read at (g_rotate rows . offset) + 0.5, clamped to
// [0, 1]: a map that leaves the texture reads its edge texels, even with a
// repeating texture.
inline void ExpectSectorMaskHighlightMap(EffectDraw& d) {
  ASSERT_NE(d.Use(renderer_tech::TECH_DOUBLE_TXT_MASK), 0u);
  TxMaskSetUp(d);
  d.Vec4("g_mask_param", 0, 360, 0, 0);  // everything inside
  d.Texture("g_texSampler1", 0, 1, 1, {0, 0, 0, 255});
  // Highlight 2 x 2, repeating: bottom red, green; top blue, white.
  d.Texture("g_texSampler2", 1, 2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}, false,
            true);
  const double texels[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
  const struct {
    const char* what;
    double rotate[4];
    double u, v;
    int texel;
  } cases[] = {
      {"identity", {1, 0, 0, 1}, 0.3, 0.3, 0},
      {"identity, upper right", {1, 0, 0, 1}, 0.7, 0.7, 3},
      {"half turn", {-1, 0, 0, -1}, 0.3, 0.3, 3},
      {"quarter turn", {0, -1, 1, 0}, 0.7, 0.3, 3},
      // Below 0 a repeating read would wrap to the far side.
      {"far below and left: the bottom left texel", {4, 0, 0, 4}, 0.1, 0.1, 0},
      {"far left: the left column", {4, 0, 0, 4}, 0.1, 0.6, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    d.Vec4("g_rotate", c.rotate[0], c.rotate[1], c.rotate[2], c.rotate[3]);
    d.Draw(TxQuadAt(c.u, c.v));
    ExpectFxPixel(d.Centre(), texels[c.texel][0], texels[c.texel][1], texels[c.texel][2], 1.0);
  }
}

}  // namespace gl_test
}  // namespace vitrel
