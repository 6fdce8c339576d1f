// A whole-frame sheet of the card, label, sky and navigation techniques
// drawn together on a headless OpenGL ES 3 context (Mesa), with both the
// renderer library and the card and label library installed, and compared
// with a checked-in reference image: at most 1 percent of the pixels may
// differ by more than 8 in a channel. On a mismatch the diff image is
// written to the build directory (card_label_sheet_diff.png);
// ENGINE_UPDATE_REFERENCE_IMAGES=1 rewrites the reference.
//
// The 256 x 256 sheet, in cells of 128 x 85 from the top:
//   signed-distance disc with a halo     | label batch of two masked runs
//   card shape, gradient fill and stroke | card image, tinted
//   sky band over a discarded ground     | navigation exploration ring
// Glyphs and labels blend premultiplied (one, one minus source alpha),
// cards and the ring with source alpha, the sky opaque.
#include <GLES3/gl3.h>
#include <math.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "gtest/gtest.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/shading/generated_technique.h"
#include "render/shading/technique_ids.h"
#include "techniques/card_label_technique_library.h"
#include "techniques/renderer_technique_library.h"
#include "techniques/tests/technique_gl_test_support.h"

namespace vitrel {
namespace {

constexpr int kSheetSize = 256;
constexpr int kCellWidth = 128;
constexpr int kCellHeight = 85;
constexpr int kChannelTolerance = 8;
constexpr double kMaxDifferingShare = 0.01;
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

using SheetStream = gl_test::DrawStream;

enum SheetBlend { kOpaque, kPremultiplied, kStraight };

class CardLabelSheetGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl_, kSheetSize, &rs_));
    rm_ = rs_->GetRenderManager();
    ASSERT_TRUE(InstallTechniqueLibrary(rm_, CreateRendererTechniqueLibrary()));
    ASSERT_TRUE(InstallTechniqueLibrary(rm_, CreateCardLabelTechniqueLibrary()));
    glGenTextures(1, &target_);
    glBindTexture(GL_TEXTURE_2D, target_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSheetSize, kSheetSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glGenBuffers(1, &buffer_);
  }
  void TearDown() override {
    glDeleteBuffers(1, &buffer_);
    gl_test::CloseRendererTechniqueTarget(&rs_, target_, fbo_, textures_);
  }

  // Cell (column, row from the top); `square` keeps a centred square of
  // the cell's height.
  void Cell(int column, int row, bool square = false) {
    const int y = kSheetSize - (row + 1) * kCellHeight;
    if (square) {
      glViewport(column * kCellWidth + (kCellWidth - kCellHeight) / 2, y, kCellHeight, kCellHeight);
    } else {
      glViewport(column * kCellWidth, y, kCellWidth, kCellHeight);
    }
  }
  void Use(uint64_t id) {
    program_ = gl_test::TechniqueProgramName(rm_, id);
    ASSERT_NE(program_, 0u);
    glUseProgram(program_);
    for (GLuint i = 0; i < 8; ++i) glDisableVertexAttribArray(i);
  }
  GLint Location(const char* name) {
    const GLint location = glGetUniformLocation(program_, name);
    EXPECT_GE(location, 0) << name;
    return location;
  }
  void Mat4(const char* name, const float* m) { glUniformMatrix4fv(Location(name), 1, GL_FALSE, m); }
  void Vec4(const char* name, float x, float y, float z, float w) { glUniform4f(Location(name), x, y, z, w); }
  void Vec2(const char* name, float x, float y) { glUniform2f(Location(name), x, y); }
  void Float(const char* name, float v) { glUniform1f(Location(name), v); }
  void Int(const char* name, int v) { glUniform1i(Location(name), v); }
  void Attrib(const char* name, float x, float y, float z, float w) {
    const GLint location = glGetAttribLocation(program_, name);
    ASSERT_GE(location, 0) << name;
    glVertexAttrib4f(static_cast<GLuint>(location), x, y, z, w);
  }
  // A texture on unit 0 for `sampler`: RGBA bytes or (exact) RGBA floats.
  void Texture(const char* sampler, int w, int h, GLint internal, GLenum type, const void* data, bool linear) {
    GLuint t = 0;
    glGenTextures(1, &t);
    textures_.push_back(t);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, GL_RGBA, type, data);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    Int(sampler, 0);
  }
  void Draw(const std::vector<SheetStream>& streams, SheetBlend blend, GLenum mode = GL_TRIANGLE_STRIP) {
    if (blend == kOpaque) {
      glDisable(GL_BLEND);
    } else {
      glEnable(GL_BLEND);
      glBlendFuncSeparate(blend == kPremultiplied ? GL_ONE : GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                          GL_ONE_MINUS_SRC_ALPHA);
    }
    gl_test::DrawStreams(program_, buffer_, streams, mode);
  }
  // A quad from (x0, y0) to (x1, y1) in clip space as a strip.
  static SheetStream Rect(const char* name, int components, float x0, float y0, float x1, float y1) {
    SheetStream s{name, components, {}};
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    for (const auto& c : corners) {
      s.values.insert(s.values.end(), {c[0], c[1]});
      if (components == 3) s.values.push_back(0.0f);
    }
    return s;
  }
  static SheetStream Uv(const char* name, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    return SheetStream{name, 2, {u0, v0, u1, v0, u0, v1, u1, v1}};
  }

  // --- the six items -------------------------------------------------------------------

  // A distance atlas of a disc (radius 20 texels, 0.5 on the circle, 1/16
  // a texel) drawn at 48 px with a halo of 2.
  void DrawHaloDisc() {
    Cell(0, 0, true);
    Use(card_label_tech::TECH_SDF_CHAR);
    constexpr int kAtlas = 64;
    std::vector<float> atlas;
    for (int y = 0; y < kAtlas; ++y) {
      for (int x = 0; x < kAtlas; ++x) {
        const double r = hypot(x + 0.5 - kAtlas / 2.0, y + 0.5 - kAtlas / 2.0);
        const float d = static_cast<float>(std::min(1.0, std::max(0.0, 0.5 + (20.0 - r) / 16.0)));
        atlas.insert(atlas.end(), {d, 0, 0, 1});
      }
    }
    Texture("g_texSampler", kAtlas, kAtlas, GL_RGBA32F, GL_FLOAT, atlas.data(), false);
    Mat4("g_mvpMatrix", kIdentity);
    Attrib("color", 1.0f, 0.9f, 0.3f, 1.0f);
    Attrib("bcolor", 0.1f, 0.2f, 0.6f, 1.0f);
    Attrib("sdfparam", 0.5f, 48, 2.0f, 0);
    Draw({Rect("position", 3, -1, -1, 1, 1), Uv("texcoord")}, kPremultiplied);
  }

  // Two runs of three glyph-like bars from one alpha mask, coloured per
  // vertex (a left-to-right change of colour on the first run).
  void DrawLabelBatch() {
    Cell(1, 0);
    Use(card_label_tech::TECH_NEWLABELBATCH);
    constexpr int kW = 16, kH = 8;
    std::vector<uint8_t> mask;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const bool bar = (x % 5) < 3 && y > 0 && y < kH - 1;
        mask.insert(mask.end(), {255, 255, 255, static_cast<uint8_t>(bar ? (x % 5 == 1 ? 255 : 160) : 0)});
      }
    }
    Texture("g_texSampler", kW, kH, GL_RGBA8, GL_UNSIGNED_BYTE, mask.data(), false);
    Mat4("g_mvpMatrix", kIdentity);
    // Two quads as one triangle list.
    SheetStream position{"position", 3, {}};
    SheetStream color{"color", 4, {}};
    SheetStream uv{"texcoord", 2, {}};
    const struct {
      float y0, y1;
      float left[4], right[4];
    } runs[] = {{0.15f, 0.8f, {1, 0.3f, 0.2f, 1}, {0.2f, 0.6f, 1, 1}},
                {-0.8f, -0.15f, {1, 1, 1, 0.6f}, {1, 1, 1, 0.6f}}};
    for (const auto& run : runs) {
      const float corners[6][2] = {{-0.9f, run.y0}, {0.9f, run.y0}, {-0.9f, run.y1},
                                   {-0.9f, run.y1}, {0.9f, run.y0}, {0.9f, run.y1}};
      for (const auto& c : corners) {
        position.values.insert(position.values.end(), {c[0], c[1], 0});
        const float* k = c[0] < 0 ? run.left : run.right;
        color.values.insert(color.values.end(), k, k + 4);
        uv.values.insert(uv.values.end(), {c[0] < 0 ? 0.0f : 1.0f, c[1] == run.y0 ? 0.0f : 1.0f});
      }
    }
    Draw({position, color, uv}, kPremultiplied, GL_TRIANGLES);
  }

  // A card: interior fill (texture coordinates above 5) with a
  // bottom-to-top gradient, framed by a stroke of four bands whose u runs
  // across the band (anti-aliased at both edges).
  void DrawCardShape() {
    Cell(0, 1);
    Use(card_label_tech::TECH_CARD_SHAPE);
    Mat4("g_mvpMatrix", kIdentity);
    Vec4("u_rect", -0.8f, -0.7f, 1.6f, 1.4f);
    Vec4("u_colorFrom", 0.95f, 0.55f, 0.2f, 1.0f);
    Vec4("u_colorTo", 0.3f, 0.1f, 0.5f, 1.0f);
    Float("u_colorMode", 1.0f);
    Vec2("param", 1.0f, 0.0f);
    Vec2("aa", 3.0f, 0.05f);
    Draw({Rect("position", 3, -0.8f, -0.7f, 0.8f, 0.7f), Uv("texcoord", 6, 6, 6, 6)}, kStraight);
    Vec4("u_colorFrom", 1.0f, 1.0f, 1.0f, 1.0f);
    Vec4("u_colorTo", 1.0f, 1.0f, 1.0f, 1.0f);
    Float("u_colorMode", 0.0f);
    const float w = 0.12f;
    const float bands[4][4] = {{-0.8f - w, -0.7f - w, 0.8f + w, -0.7f + w},
                               {-0.8f - w, 0.7f - w, 0.8f + w, 0.7f + w},
                               {-0.8f - w, -0.7f - w, -0.8f + w, 0.7f + w},
                               {0.8f - w, -0.7f - w, 0.8f + w, 0.7f + w}};
    for (int i = 0; i < 4; ++i) {
      const float* b = bands[i];
      // Horizontal bands run u across y, vertical ones across x.
      const SheetStream uv = i < 2 ? SheetStream{"texcoord", 2, {0, 1, 0, 1, 1, 1, 1, 1}}
                                   : SheetStream{"texcoord", 2, {0, 1, 1, 1, 0, 1, 1, 1}};
      Draw({Rect("position", 3, b[0], b[1], b[2], b[3]), uv}, kStraight);
    }
  }

  // A 4 x 4 checker image with a translucent corner, tinted toward blue.
  void DrawCardImage() {
    Cell(1, 1, true);
    Use(card_label_tech::TECH_CARD_IMAGE);
    std::vector<uint8_t> image;
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        const bool dark = (x + y) % 2 == 0;
        const uint8_t a = (x == 3 && y == 3) ? 96 : 255;
        image.insert(image.end(), {static_cast<uint8_t>(dark ? 40 : 230), static_cast<uint8_t>(dark ? 160 : 220),
                                   static_cast<uint8_t>(dark ? 60 : 200), a});
      }
    }
    Texture("g_texSampler", 4, 4, GL_RGBA8, GL_UNSIGNED_BYTE, image.data(), false);
    Mat4("g_mvpMatrix", kIdentity);
    Vec4("u_color", 0.2f, 0.4f, 1.0f, 0.3f);
    Float("g_blendMode", 1.0f);
    Float("g_blendAlpha", 1.0f);
    Int("u_isDiscard", 0);
    Float("u_discardAlpha", 0.0f);
    Draw({Rect("position", 3, -0.85f, -0.85f, 0.85f, 0.85f), Uv("texcoord")}, kStraight);
  }

  // The animated sky with identity matrices: the ray is the clip position,
  // so the lower half of the cell is discarded and the sky fades from the
  // horizon up.
  void DrawSkyBand() {
    Cell(0, 2);
    Use(renderer_tech::TECH_SKY);
    Mat4("mViewMatrix", kIdentity);
    Mat4("mProjectMatrix", kIdentity);
    Vec4("fsun", 0.0f, 0.2f, 1.0f, 1.0f);
    Draw({Rect("mPositon", 3, -1, -1, 1, 1)}, kOpaque);
  }

  // The exploration ring with a wavy inner edge (one noise value).
  void DrawNaviRing() {
    Cell(1, 2, true);
    Use(renderer_tech::TECH_NAVI_EXPLORE);
    const uint8_t noise[4] = {160, 160, 160, 255};
    Texture("g_noiseTex", 1, 1, GL_RGBA8, GL_UNSIGNED_BYTE, noise, false);
    Mat4("g_mvpMatrix", kIdentity);
    Float("g_ringRadius", 0.9f);
    Float("g_innerRadius", 0.35f);
    Float("g_middleRadius", 0.65f);
    Float("g_animationAlpha", 1.0f);
    Float("g_wavePeriod", 6.0f);
    Float("g_waveRatio", 0.015f);
    Float("g_time", 0.0f);
    Vec4("g_highLightColor", 0.3f, 0.75f, 1.0f, 1.0f);
    Vec4("g_baseColor", 0.05f, 0.1f, 0.2f, 0.0f);
    Draw({Rect("position", 3, -1, -1, 1, 1)}, kStraight);
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  RenderManager* rm_ = nullptr;
  GLuint program_ = 0;
  GLuint target_ = 0;
  GLuint fbo_ = 0;
  GLuint buffer_ = 0;
  std::vector<GLuint> textures_;
};

TEST_F(CardLabelSheetGlTest, SheetMatchesTheReference) {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, kSheetSize, kSheetSize);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glClearColor(0.12f, 0.12f, 0.14f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  DrawHaloDisc();
  DrawLabelBatch();
  DrawCardShape();
  DrawCardImage();
  DrawSkyBand();
  DrawNaviRing();

  std::vector<uint8_t> bottom_up(static_cast<size_t>(kSheetSize) * kSheetSize * 4);
  glReadPixels(0, 0, kSheetSize, kSheetSize, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Read-back rows run from the bottom; the image from the top.
  std::vector<uint8_t> image(bottom_up.size());
  const size_t row = static_cast<size_t>(kSheetSize) * 4;
  for (int y = 0; y < kSheetSize; ++y) {
    memcpy(&image[static_cast<size_t>(y) * row], &bottom_up[static_cast<size_t>(kSheetSize - 1 - y) * row], row);
  }
  bool matches = false;
  const devkit::testing::ImageComparison c = devkit::testing::CompareWithReference(
      image, kSheetSize, kSheetSize, std::string(TECHNIQUES_TEST_DATA_DIR) + "/card_label_sheet.png", kChannelTolerance,
      kMaxDifferingShare, std::string(TECHNIQUES_TEST_OUTPUT_DIR) + "/card_label_sheet_diff.png", &matches);
  EXPECT_TRUE(c.reference_read) << "no reference image";
  EXPECT_TRUE(c.same_size);
  EXPECT_TRUE(matches) << c.differing << " of " << c.total << " pixels differ; diff image: " << c.diff_path;
}

}  // namespace
}  // namespace vitrel
