// The unlit colour techniques on a headless OpenGL ES 3 context: the real
// renderer library answering TECH_COLOR's pass variants through the render
// manager, the shared colour stage, and each technique's output against the
// formulas computed here.
#include <GLES3/gl3.h>
#include <math.h>

#include <vector>

#include "gtest/gtest.h"
#include "render/shading/technique_ids.h"
#include "render/system/technique.h"
#include "techniques/renderer_technique_library.h"
#include "techniques/tests/technique_draw_fixture.h"

namespace vitrel {
namespace {

using gl_test::DrawPixel;
using gl_test::DrawStream;
using gl_test::ExpectPixelNear;
using gl_test::kDrawFixtureSize;

// The real renderer library behind a wrapper that counts the requests the
// render manager passes on to it.
class UcCountingLibrary : public TechniqueLibrary {
 public:
  UcCountingLibrary() : real_(CreateRendererTechniqueLibrary()) { library_id_ = NextUniqueId(); }
  ~UcCountingLibrary() override { real_->Release(); }
  void CreateTechnique(uint64_t id) override {
    ++requests_;
    real_->SetRenderSystem(GetRenderSystem());
    real_->CreateTechnique(id);
  }
  void CreateUniformBlock(uint64_t id) override {
    real_->SetRenderSystem(GetRenderSystem());
    real_->CreateUniformBlock(id);
  }
  int requests() const { return requests_; }

 private:
  TechniqueLibrary* real_;
  int requests_ = 0;
};

class UnlitColorGlTest : public gl_test::TechniqueDrawTest {
 protected:
  // A strip from x -0.25 to 0.25 over the whole height, every normal +x.
  static std::vector<DrawStream> Strip() {
    return {{"position", 3, {-0.25f, -1, 0, 0.25f, -1, 0, -0.25f, 1, 0, 0.25f, 1, 0}},
            {"normal", 3, {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0}}};
  }
  // Expects row 4 coloured `px` exactly where x lies in (lo, hi), the clear
  // colour elsewhere.
  void ExpectCoverage(double lo, double hi, double r, double g, double b, double a) {
    for (int column = 0; column < kDrawFixtureSize; ++column) {
      SCOPED_TRACE(column);
      const double x = gl_test::DrawPixelCentre(column);
      if (x > lo && x < hi) {
        ExpectPixelNear(Read(column, 4), r, g, b, a);
      } else {
        ExpectPixelNear(Read(column, 4), 0.25, 0.25, 0.25, 0.25);
      }
    }
  }
};

// The pipeline's pre-pass asks for TECH_COLOR with pass field 0x01 and gets
// TECH_COLOR_PASSPREZ; the light pass (0x08) finds nothing.
TEST_F(UnlitColorGlTest, PassFieldSelectsTheColourFamilyMember) {
  const uint64_t prez_id = SetTechniquePassField(renderer_tech::TECH_COLOR, 0x01ull << 32);
  EXPECT_EQ(prez_id, renderer_tech::TECH_COLOR_PASSPREZ);
  Technique* prez = rm_->FindTechnique(prez_id);
  ASSERT_NE(prez, nullptr);
  EXPECT_EQ(prez->GetPass(0)->GetName(), "PassTECH_COLOR_PASSPREZ");
  ASSERT_NE(prez->GetPass(0)->GetProgram(), nullptr);
  EXPECT_EQ(prez->GetPass(0)->GetProgram()->GetName(), "TECH_COLOR_PASSPREZ");
  EXPECT_EQ(rm_->FindTechnique(renderer_tech::TECH_COLOR_PASSPREZ), prez);

  Technique* color = rm_->FindTechnique(renderer_tech::TECH_COLOR);
  ASSERT_NE(color, nullptr);
  EXPECT_NE(color, prez);
  EXPECT_EQ(color->GetPass(0)->GetName(), "PassTECH_COLOR");
  EXPECT_EQ(rm_->FindTechnique(SetTechniquePassField(renderer_tech::TECH_COLOR, 0x08ull << 32)), nullptr);
}

// The real renderer library as the only library: it builds the pre-pass
// member on the first request and is not asked again; an id nobody builds
// asks it every time.
TEST(UnlitColorLibraryTest, SecondRequestDoesNotReachTheLibrary) {
  devkit::HeadlessEgl egl;
  SmartPtr<OGLRenderSystem> rs;
  ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl, 4, &rs));
  RenderManager* rm = rs->GetRenderManager();
  UcCountingLibrary* library = new UcCountingLibrary();
  ASSERT_TRUE(rm->AddTechniqueLibrary(library));
  library->Release();

  const uint64_t prez_id = SetTechniquePassField(renderer_tech::TECH_COLOR, 0x01ull << 32);
  Technique* prez = rm->FindTechnique(prez_id);
  ASSERT_NE(prez, nullptr);
  EXPECT_EQ(prez->GetPass(0)->GetName(), "PassTECH_COLOR_PASSPREZ");
  EXPECT_NE(prez->GetPass(0)->GetProgram(), nullptr);
  EXPECT_EQ(library->requests(), 1);
  EXPECT_EQ(rm->FindTechnique(prez_id), prez);
  EXPECT_EQ(library->requests(), 1);
  const uint64_t light_id = SetTechniquePassField(renderer_tech::TECH_COLOR, 0x08ull << 32);
  EXPECT_EQ(rm->FindTechnique(light_id), nullptr);
  EXPECT_EQ(rm->FindTechnique(light_id), nullptr);
  EXPECT_EQ(library->requests(), 3);
  rs->Destroy();
  rs.Reset();
}

// RENDERER_COLOR_FRAG is one stage object, whichever of its two techniques
// asks first.
TEST_F(UnlitColorGlTest, ColourStageIsSharedByItsTwoTechniques) {
  Technique* expand = rm_->FindTechnique(renderer_tech::TECH_COLOR_DIRECTION_EXPAND);
  ASSERT_NE(expand, nullptr);
  PixelShader* frag = rm_->FindPixelShader("RENDERER_COLOR_FRAG");
  ASSERT_NE(frag, nullptr);
  Technique* color = rm_->FindTechnique(renderer_tech::TECH_COLOR);
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(rm_->FindPixelShader("RENDERER_COLOR_FRAG"), frag);
  ASSERT_NE(color->GetPass(0)->GetProgram(), nullptr);
  EXPECT_EQ(color->GetPass(0)->GetProgram()->GetPixelShader(), frag);
  EXPECT_EQ(expand->GetPass(0)->GetProgram()->GetPixelShader(), frag);
}

// g_color x g_hdrExponent, alpha included.
TEST_F(UnlitColorGlTest, ColourScalesAllFourChannels) {
  ASSERT_NE(Use(renderer_tech::TECH_COLOR), 0u);
  Mat4("g_mvpMatrix", gl_test::kDrawFixtureIdentity);
  Vec4("g_color", 0.2f, 0.3f, 0.1f, 0.4f);
  for (double k : {0.0, 1.0, 2.0}) {
    SCOPED_TRACE(k);
    Float("g_hdrExponent", static_cast<float>(k));
    DrawQuad("position");
    ExpectPixelNear(Centre(), 0.2 * k, 0.3 * k, 0.1 * k, 0.4 * k);
  }
}

// Depth pre-pass: z / w packed, not clamped; blue + green / 255 + red /
// 255^2 + alpha / 255^3 gives d back for d in [0, 1) and d + 1 below 0.
TEST_F(UnlitColorGlTest, PrePassPacksTheDepthIntoFourChannels) {
  ASSERT_NE(Use(renderer_tech::TECH_COLOR_PASSPREZ), 0u);
  Mat4("g_mvpMatrix", gl_test::kDrawFixtureIdentity);
  for (double d : {0.0, 0.5, 0.3, 0.875, -0.25}) {
    SCOPED_TRACE(d);
    DrawQuad("position", static_cast<float>(d));
    const DrawPixel px = Centre();
    const double decoded = px.b / 255.0 + px.g / 65025.0 + px.r / 16581375.0;
    EXPECT_NEAR(decoded, d < 0 ? d + 1 : d, 2.0 / 65025.0);
    if (d == 0.0) ExpectPixelNear(px, 0, 0, 0, 0, 0);
    if (d == 0.5) ExpectPixelNear(px, 127 / 255.0, 127 / 255.0, 127 / 255.0, 0.5);
  }
}

// Expansion along the direction: TECH_COLOR_DIRECTION_EXPAND by
// g_lineWidth with the colour stage, TECH_COLOR_BORDER by g_normMulti with
// the plain mask colour.
TEST_F(UnlitColorGlTest, ExpandAndBorderPushAlongTheDirection) {
  for (float width : {0.0f, 0.5f, -0.5f}) {
    SCOPED_TRACE(width);
    ASSERT_NE(Use(renderer_tech::TECH_COLOR_DIRECTION_EXPAND), 0u);
    Mat4("g_mvpMatrix", gl_test::kDrawFixtureIdentity);
    Float("g_lineWidth", width);
    Vec4("g_color", 0.5f, 0.25f, 0.0f, 0.5f);
    Float("g_hdrExponent", 2.0f);
    Draw(Strip());
    ExpectCoverage(-0.25 + width, 0.25 + width, 1.0, 0.5, 0.0, 1.0);

    ASSERT_NE(Use(renderer_tech::TECH_COLOR_BORDER), 0u);
    Mat4("g_mvpMatrix", gl_test::kDrawFixtureIdentity);
    Float("g_normMulti", width);
    Vec4("g_color", 0.5f, 0.25f, 0.0f, 0.5f);
    Draw(Strip());
    ExpectCoverage(-0.25 + width, 0.25 + width, 0.5, 0.25, 0.0, 0.5);
  }
}

// The vertex colour with its alpha times g_alpha; the height limit writes
// alpha 0 (not a discard) below g_minHeight - 0.01.
TEST_F(UnlitColorGlTest, VertexColourAndHeightLimit) {
  ASSERT_NE(Use(renderer_tech::TECH_COLOR_DIFF_WITH_VERTEX), 0u);
  Mat4("g_mvpMatrix", gl_test::kDrawFixtureIdentity);
  Float("g_alpha", 0.5f);
  ASSERT_NO_FATAL_FAILURE(Attrib("vertexColor", 0.2f, 0.4f, 0.6f, 0.8f));
  DrawQuad("position");
  ExpectPixelNear(Centre(), 0.2, 0.4, 0.6, 0.4);

  ASSERT_NE(Use(renderer_tech::TECH_COLOR_HEIGHT_LIMITED), 0u);
  Mat4("g_mvpMatrix", gl_test::kDrawFixtureIdentity);
  Mat4("g_modelMatrix", gl_test::kDrawFixtureIdentity);
  Vec4("g_color", 0.6f, 0.4f, 0.2f, 0.8f);
  Float("g_minHeight", 0.5f);
  for (const auto& c : {std::make_pair(0.7f, 0.8), std::make_pair(0.5f, 0.8), std::make_pair(0.495f, 0.8),
                        std::make_pair(0.485f, 0.0), std::make_pair(-0.2f, 0.0)}) {
    SCOPED_TRACE(c.first);
    DrawQuad("position", c.first);
    ExpectPixelNear(Centre(), 0.6, 0.4, 0.2, c.second);
  }
}

// The batched distance-field colour: palette index rounded half up and
// clamped to the 64 entries; discards at the threshold (inclusive) and when
// both palette alphas are at or below it; t mixes colour and stroke.
TEST_F(UnlitColorGlTest, BatchMixesPaletteColoursByTheDistanceValue) {
  ASSERT_NE(Use(renderer_tech::TECH_COLOR_BATCH), 0u);
  Mat4("g_mvpMatrix", gl_test::kDrawFixtureIdentity);
  std::vector<float> colors, strokes;
  for (int i = 0; i < 64; ++i) {
    colors.insert(colors.end(), {i / 63.0f, 0, 0, i == 10 ? 0.1f : 1.0f});
    strokes.insert(strokes.end(), {0, 0, 1, i == 10 ? 0.1f : 0.5f});
  }
  Vec4Array("colors", colors);
  Vec4Array("strokeColors", strokes);
  glUniform2f(Location("texspeed"), 0, 0);
  glUniform2f(Location("texscale"), 1, 1);
  Float("g_discardAlpha", 0.2f);
  ASSERT_NO_FATAL_FAILURE(Attrib("texcoord", 0.5f, 0.5f, 0, 1));
  const struct {
    float index;
    int texel_alpha;
    float scale;
    int entry;  // -1: discarded
  } cases[] = {{2.5f, 128, 4.0f, 3}, {2.49f, 200, 4.0f, 2}, {70.0f, 255, 1.0f, 63}, {-4.0f, 100, 2.0f, 0},
               {5.0f, 51, 1.0f, -1}, {5.0f, 52, 1.0f, 5},   {10.0f, 255, 1.0f, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << " alpha " << c.texel_alpha);
    Texture("g_texSampler", 0, 1, 1, {255, 255, 255, static_cast<uint8_t>(c.texel_alpha)}, false);
    Float("g_scale", c.scale);
    ASSERT_NO_FATAL_FAILURE(Attrib("colorIndex", c.index, 0, 0, 1));
    DrawQuad("position");
    if (c.entry < 0) {
      ExpectPixelNear(Centre(), 0.25, 0.25, 0.25, 0.25);
      continue;
    }
    const double a = c.texel_alpha / 255.0;
    const double t = std::min(1.0, std::max(0.0, (a - 0.5) * c.scale + 0.5));
    const double color[4] = {c.entry / 63.0, 0, 0, 1}, stroke[4] = {0, 0, 1, 0.5};
    ExpectPixelNear(Centre(), color[0] * t + stroke[0] * (1 - t), 0, color[2] * t + stroke[2] * (1 - t), color[3] * t);
  }
}

// The ring distortion: at t = 0 the base texture unshifted; inside the ring
// the base displaced by intensity x offset and mixed with the overlay at
// most by 1 - t^2.
TEST_F(UnlitColorGlTest, DistortRingDisplacesAndMixes) {
  ASSERT_NE(Use(renderer_tech::TECH_COLOR_DISTORT_EFFECT), 0u);
  // Base: red = 32 x texel column (a ramp along u); overlay: blue.
  std::vector<uint8_t> ramp;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) ramp.insert(ramp.end(), {static_cast<uint8_t>(32 * x), 0, 0, 255});
  }
  Texture("g_texSampler", 0, 8, 8, ramp, true);
  Texture("g_texSampler1", 1, 1, 1, {0, 0, 255, 255}, false);
  glUniform2f(Location("g_viewPort"), 8, 8);
  auto base_red = [](double u) { return 32.0 * std::min(7.0, std::max(0.0, u * 8 - 0.5)) / 255.0; };
  const double offset = 0.1, ring_px = 4.0;
  for (double t : {0.0, 0.5, 1.0}) {
    SCOPED_TRACE(t);
    Vec4("g_animationParam", static_cast<float>(offset), 0, static_cast<float>(ring_px), static_cast<float>(t));
    DrawQuad("position");
    for (int px : {0, 1, 4, 5}) {
      SCOPED_TRACE(px);
      const double u = (px + 0.5) / 8, v = (4 + 0.5) / 8;
      const double dx = u - 0.5, dy = v - 0.5, r = sqrt(dx * dx + dy * dy);
      const double e = t * t, outer = sqrt(0.5) * e, w = ring_px / 8;
      double intensity = 0, opacity = 0;
      if (r < outer && r > outer - w) {
        const double m = w / 2, c = r - (outer - w);
        auto smooth = [](double x) {
          x = std::min(1.0, std::max(0.0, x));
          return x * x * (3 - 2 * x);
        };
        intensity = c < m ? smooth((c / m) * (c / m)) : 1 - smooth(((c - m) / m) * ((c - m) / m));
        opacity = std::min(1 - e, intensity);
      }
      const double base = base_red(u + intensity * offset);
      ExpectPixelNear(Read(px, 4), base * (1 - opacity), 0, opacity, 1.0, 2);
    }
  }
}

}  // namespace
}  // namespace vitrel
