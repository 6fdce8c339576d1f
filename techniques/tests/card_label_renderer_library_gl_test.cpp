// The card and label library and the renderer library in one render manager,
// as a view's framework installs them: TECH_SDF_CHAR and TECH_NEWLABELBATCH
// exist in both under ids of their own, and each id must resolve to the
// program its own library built from its own stages ("ZRC_" against
// "RENDERER_"), never to the other library's program of the same technique
// name. Each program then draws its own library's computation, read back
// on a headless OpenGL ES 3 context.
#include <GLES3/gl3.h>
#include <math.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "render/shading/generated_technique.h"
#include "render/shading/technique_ids.h"
#include "render/system/shader.h"
#include "techniques/card_label_technique_library.h"
#include "techniques/effects/tech_text_sprite.h"
#include "techniques/tests/card_label_formulas.h"
#include "techniques/tests/effect_draw_fixture.h"

namespace vitrel {
namespace {

using card_label_test::Rgba;
using gl_test::EffectDraw;
using gl_test::FxPixel;
using gl_test::kFxFloat;
using gl_test::kFxSize;

// The renderer library first (the framework's order), then the card and
// label library, in the suite's one context.
class TwoTextLibrariesGlTest : public gl_test::EffectDrawSuite<3> {
 protected:
  static void SetUpTestSuite() {
    EffectDrawSuite<3>::SetUpTestSuite();
    if (d().level() == 3) installed_ = InstallTechniqueLibrary(d().rm(), CreateCardLabelTechniqueLibrary());
  }
  void SetUp() override {
    EffectDrawSuite<3>::SetUp();
    ASSERT_TRUE(installed_);
  }

  static inline bool installed_ = false;
};

// The card and label library's descriptor of technique `name`.
const GeneratedTechniqueDesc* CardLabelDesc(const char* name) {
  uint32_t count = 0;
  const GeneratedTechniqueEntry* table = GetCardLabelTechniqueTable(&count);
  for (uint32_t i = 0; i < count; ++i) {
    if (std::string(table[i].desc->name) == name) return table[i].desc;
  }
  return nullptr;
}

// The source text of the shader of `type` attached to `program`.
std::string AttachedSource(GLuint program, GLenum type) {
  GLuint shaders[4] = {};
  GLsizei count = 0;
  glGetAttachedShaders(program, 4, &count, shaders);
  for (GLsizei i = 0; i < count; ++i) {
    GLint shader_type = 0;
    glGetShaderiv(shaders[i], GL_SHADER_TYPE, &shader_type);
    if (static_cast<GLenum>(shader_type) != type) continue;
    GLint length = 0;
    glGetShaderiv(shaders[i], GL_SHADER_SOURCE_LENGTH, &length);
    std::string text(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetShaderSource(shaders[i], length, nullptr, &text[0]);
    text.resize(strlen(text.c_str()));
    return text;
  }
  return std::string();
}

struct TextTechnique {
  const char* name;
  const uint64_t* card_id;
  const uint64_t* renderer_id;
  const RendererTechniqueDesc* renderer_desc;
};

const TextTechnique kTextTechniques[] = {
    {"TECH_SDF_CHAR", &card_label_tech::TECH_SDF_CHAR, &renderer_tech::TECH_SDF_CHAR, &kSdfCharTechnique},
    {"TECH_NEWLABELBATCH", &card_label_tech::TECH_NEWLABELBATCH, &renderer_tech::TECH_NEWLABELBATCH,
     &kNewLabelBatchTechnique},
};

// Two ids, two techniques, two linked programs: each built from its own
// library's stage pair and stage texts.
TEST_F(TwoTextLibrariesGlTest, EachIdResolvesToItsOwnLibrarysProgram) {
  for (const TextTechnique& t : kTextTechniques) {
    SCOPED_TRACE(t.name);
    const GeneratedTechniqueDesc* card = CardLabelDesc(t.name);
    ASSERT_NE(card, nullptr);
    EXPECT_NE(*t.card_id, *t.renderer_id);
    Technique* card_technique = d().rm()->FindTechnique(*t.card_id);
    Technique* renderer_technique = d().rm()->FindTechnique(*t.renderer_id);
    ASSERT_NE(card_technique, nullptr);
    ASSERT_NE(renderer_technique, nullptr);
    EXPECT_NE(card_technique, renderer_technique);
    ShaderProgram* card_program = card_technique->GetPass(0)->GetProgram();
    ShaderProgram* renderer_program = renderer_technique->GetPass(0)->GetProgram();
    ASSERT_NE(card_program, nullptr);
    ASSERT_NE(renderer_program, nullptr);
    EXPECT_NE(card_program, renderer_program);

    const struct {
      ShaderProgram* program;
      const GeneratedStageDesc* vertex;
      const GeneratedStageDesc* pixel;
      const char* prefix;
    } sides[] = {{card_program, card->vertex_stage, card->pixel_stage, "ZRC_"},
                 {renderer_program, t.renderer_desc->vertex_stage, t.renderer_desc->pixel_stage, "RENDERER_"}};
    for (const auto& side : sides) {
      SCOPED_TRACE(side.prefix);
      ASSERT_NE(side.program->GetVertexShader(), nullptr);
      ASSERT_NE(side.program->GetPixelShader(), nullptr);
      EXPECT_EQ(side.program->GetVertexShader()->GetName(), side.vertex->name);
      EXPECT_EQ(side.program->GetPixelShader()->GetName(), side.pixel->name);
      EXPECT_EQ(std::string(side.vertex->name).rfind(side.prefix, 0), 0u) << side.vertex->name;
      const GLuint name = static_cast<OGLShaderProgram*>(side.program)->GetProgramName();
      GLint linked = 0;
      glGetProgramiv(name, GL_LINK_STATUS, &linked);
      EXPECT_EQ(linked, GL_TRUE);
      EXPECT_NE(AttachedSource(name, GL_VERTEX_SHADER).find(side.vertex->text_level3), std::string::npos);
      EXPECT_NE(AttachedSource(name, GL_FRAGMENT_SHADER).find(side.pixel->text_level3), std::string::npos);
    }
  }
}

const Rgba kFill = {0.8, 0.4, 0.2, 0.5};
const Rgba kHalo = {0.1, 0.6, 0.9, 0.75};

// A glyph quad over the target whose distance atlas is one exact float
// texel `distance`, with sdfparam (weight, size, halo).
void DrawGlyph(EffectDraw& d, uint64_t id, float distance, float weight, float size, float halo,
               gl_test::FxTarget target) {
  ASSERT_NE(d.Use(id), 0u);
  d.Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  d.FloatTexture("g_texSampler", 0, 1, 1, {distance, 0, 0, 1});
  d.Attrib("color", kFill.r, kFill.g, kFill.b, kFill.a);
  d.Attrib("bcolor", kHalo.r, kHalo.g, kHalo.b, kHalo.a);
  d.Attrib("sdfparam", weight, size, halo, 0);
  d.Draw({EffectDraw::Quad("position"), EffectDraw::QuadUv("texcoord")}, target);
}

// Where the two signed-distance texts agree (every real glyph), both
// programs draw the port's value within 1/255; at a displayed size of 0
// with a halo only the card and label text keeps its halo edge finite (it
// divides by a floor of 1e-6 and draws the halo), while the renderer's
// text divides by zero and loses its halo: the two programs read back
// differently there, the card id's result being the port's.
TEST_F(TwoTextLibrariesGlTest, EachSignedDistanceProgramDrawsItsOwnText) {
  const struct {
    float distance, weight, size, halo;
  } agree[] = {{0.6f, 0.5f, 48, 0}, {0.45f, 0.0f, 48, 1.0f}, {0.52f, 0.5f, 32, 1.5f}};
  for (const auto& c : agree) {
    SCOPED_TRACE(testing::Message() << "d " << c.distance << " size " << c.size << " halo " << c.halo);
    Rgba want = {};
    ASSERT_TRUE(card_label_test::SdfCharPixel(c.distance, kFill, kHalo, c.weight, c.size, c.halo, &want));
    for (uint64_t id : {card_label_tech::TECH_SDF_CHAR, renderer_tech::TECH_SDF_CHAR}) {
      DrawGlyph(d(), id, c.distance, c.weight, c.size, c.halo, gl_test::kFxRgba8);
      gl_test::ExpectFxPixel(d().Centre(), want.r, want.g, want.b, want.a);
    }
  }

  Rgba want = {};
  ASSERT_TRUE(card_label_test::SdfCharPixel(0.6, kFill, kHalo, 0.5, 0, 1.0, &want));
  DrawGlyph(d(), card_label_tech::TECH_SDF_CHAR, 0.6f, 0.5f, 0, 1.0f, kFxFloat);
  const gl_test::FxFloatPixel card = d().ReadFloat(kFxSize / 2, kFxSize / 2);
  d().ExpectFiniteFloats();
  EXPECT_NEAR(card[0], want.r, 2e-3);
  EXPECT_NEAR(card[1], want.g, 2e-3);
  EXPECT_NEAR(card[2], want.b, 2e-3);
  EXPECT_NEAR(card[3], want.a, 2e-3);
  DrawGlyph(d(), renderer_tech::TECH_SDF_CHAR, 0.6f, 0.5f, 0, 1.0f, kFxFloat);
  const gl_test::FxFloatPixel renderer = d().ReadFloat(kFxSize / 2, kFxSize / 2);
  bool differs = false;
  for (int c = 0; c < 4; ++c) differs = differs || !(fabs(renderer[c] - card[c]) < 1e-3);
  EXPECT_TRUE(differs) << "the renderer id drew the card and label program: " << renderer[0] << " " << renderer[1]
                       << " " << renderer[2] << " " << renderer[3];
}

// The label batch texts compute the same thing in both libraries; each id
// draws the port's value with its own program (mask alpha 2/255 discarded,
// 3/255 drawn).
TEST_F(TwoTextLibrariesGlTest, EachLabelBatchProgramDrawsTheMaskedColour) {
  const Rgba color = {0.9, 0.3, 0.6, 0.8};
  for (uint64_t id : {card_label_tech::TECH_NEWLABELBATCH, renderer_tech::TECH_NEWLABELBATCH}) {
    for (int alpha : {2, 3, 128, 255}) {
      SCOPED_TRACE(testing::Message() << "mask alpha " << alpha
                                      << (id == renderer_tech::TECH_NEWLABELBATCH ? " renderer" : " card and label"));
      ASSERT_NE(d().Use(id), 0u);
      d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
      d().Texture("g_texSampler", 0, 1, 1, {255, 255, 255, static_cast<uint8_t>(alpha)});
      d().Attrib("color", color.r, color.g, color.b, color.a);
      d().Draw({EffectDraw::Quad("position"), EffectDraw::QuadUv("texcoord")});
      Rgba want = {};
      const bool drawn = card_label_test::LabelBatchPixel(alpha / 255.0, color, &want);
      EXPECT_EQ(drawn, alpha >= 3);
      const FxPixel px = d().Centre();
      if (drawn) {
        gl_test::ExpectFxPixel(px, want.r, want.g, want.b, want.a);
      } else {
        EXPECT_TRUE(gl_test::FxIsClear(px));
      }
      d().EndCase();
    }
  }
}

}  // namespace
}  // namespace vitrel
