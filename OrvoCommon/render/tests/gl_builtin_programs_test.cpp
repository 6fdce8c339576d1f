// What the built-in programs compute, drawn and read back: the marker's turn
// and tilt of its corner offsets, the sprite's pixel placement, the
// premultiplied aggregate colour, the building's roof and side colours and
// the multi-colour line's erase switch.
#include "OrvoCommon/render/gl_builtin_programs.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"

namespace {

using orvo_render_test::ClearTo;
using orvo_render_test::kIdentity;
using orvo_render_test::PixelAt;
using orvo_render_test::Rgba;

// Six vertices of `floats` each, the corners of the rectangle (x0, y0) -
// (x1, y1) in the first two, `rest` copied after them.
using orvo_render_test::Rectangle;

orvo_common::ImageRef White() { return orvo_render_test::WhiteImage(70001); }

class GLBuiltinProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
    context_ = std::make_unique<GLRenderContext>();
    white_ = context_->GetTextureManager()->GetImageTexture(White());
    ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
  }
  void TearDown() override {
    white_.reset();
    context_.reset();
  }

  // A command of the program with blending off (the output is read as is).
  GLDrawCommand Command(const char* program) {
    EXPECT_NE(context_->GetShaderManager()->GetProgram(program), nullptr);
    GLDrawCommand command;
    command.programName = program;
    command.primitive = kGLPrimitiveTriangles;
    command.vertexCount = 6;
    command.blend = false;
    return command;
  }
  void Draw(const GLDrawCommand& command) { context_->GetRenderDevice()->draw(command); }

  std::unique_ptr<GLRenderContext> context_;
  std::shared_ptr<GLTexture> white_;
};

bool Lit(int x, int y) { return PixelAt(x, y).r > 128; }

TEST_F(GLBuiltinProgramsTest, MarkerOffsetsTurnCounterClockwiseByTheRotationAndShortenByTheTilt) {
  // Corner offsets (0..1, -0.125..0.125) from an anchor at the centre: a bar
  // to the right of the centre.
  struct Case {
    float rotation, tilt;
    bool right, up, upFar;  // pixels (6, 3), (3, 5) and (3, 6) lit
  };
  const Case cases[] = {
      {0, 0, true, false, false},
      {90, 0, false, true, true},    // (1, 0) turns into (0, 1): the bar points up
      {90, 60, false, true, false},  // and the tilt halves its height
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << ", tilt " << c.tilt);
    ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
    const std::vector<float> vertices = Rectangle(0.0f, -0.125f, 1.0f, 0.125f, {0.0f, 0.0f});
    const std::vector<float> coords(12, 0.5f);
    const std::vector<float> bta = {c.rotation, c.tilt, 1.0f, 0.0f, c.rotation, c.tilt, 1.0f, 0.0f,
                                    c.rotation, c.tilt, 1.0f, 0.0f, c.rotation, c.tilt, 1.0f, 0.0f,
                                    c.rotation, c.tilt, 1.0f, 0.0f, c.rotation, c.tilt, 1.0f, 0.0f};
    GLDrawCommand command = Command(gl_program_name::kMarker);
    command.SetAttribute("aVertex", vertices.data(), 4 * sizeof(float));
    command.SetAttribute("aTextureCoord", coords.data(), 2 * sizeof(float));
    command.SetAttribute("aBearingTiltAlpha", bta.data(), 4 * sizeof(float));
    command.SetMat4("aMVP", kIdentity);
    command.SetFloat("zOreBearing", 0.0f);
    command.SetUniform("screenScale", GLUniformValue::Vec4(1.0f, 1.0f, 0.0f, 0.0f));
    command.SetSampler("aTextureUnit0", 0);
    command.texture0 = white_.get();
    Draw(command);
    EXPECT_EQ(Lit(6, 3), c.right);
    EXPECT_EQ(Lit(3, 5), c.up);
    EXPECT_EQ(Lit(3, 6), c.upFar);
  }
}

TEST_F(GLBuiltinProgramsTest, SpritePixelsRunFromTheTopLeftCorner) {
  // The top-left 2 x 2 drawable pixels: GL rows 6 and 7 of columns 0 and 1.
  const std::vector<float> vertices = Rectangle(0.0f, 0.0f, 2.0f, 2.0f, {0.0f, 0.0f});
  const std::vector<float> coords(12, 0.5f);
  GLDrawCommand command = Command(gl_program_name::kSprite);
  command.SetAttribute("aVertex", vertices.data(), 4 * sizeof(float));
  command.SetAttribute("aTexCoord", coords.data(), 2 * sizeof(float));
  command.SetAttribute("aTexCoordBg", coords.data(), 2 * sizeof(float));
  command.SetSampler("uTextureUnit0", 0);
  command.SetSampler("uTextureUnit1", 1);
  command.SetUniform("uDrawableSize", GLUniformValue::Vec4(8.0f, 8.0f, 0.0f, 0.0f));
  command.SetFloat("uHasBgTexture", 0.0f);
  command.texture0 = white_.get();
  Draw(command);
  EXPECT_TRUE(Lit(0, 7));
  EXPECT_TRUE(Lit(1, 6));
  EXPECT_FALSE(Lit(2, 7));
  EXPECT_FALSE(Lit(0, 5));
}

TEST_F(GLBuiltinProgramsTest, AggregateColoursComeOutPremultipliedByTheOpacity) {
  const std::vector<float> vertices = Rectangle(-1.0f, -1.0f, 1.0f, 1.0f, {0.0f, 1.0f, 0.0f, 0.0f, 0.5f});
  GLDrawCommand command = Command(gl_program_name::kAggregate);
  command.SetAttribute("aVertex", vertices.data(), 7 * sizeof(float));
  command.SetAttribute("aColor", vertices.data() + 3, 7 * sizeof(float));
  command.SetMat4("aViewMatrix", kIdentity);
  command.SetMat4("aProjMatrix", kIdentity);
  command.SetUniform("aOffset", GLUniformValue::Vec4(0.0f, 0.0f, 0.0f, 0.0f));
  command.SetFloat("aOpacity", 0.5f);
  Draw(command);
  const Rgba p = PixelAt(4, 4);  // (1, 0, 0, 0.5) at opacity 0.5: (0.25, 0, 0, 0.25)
  EXPECT_NEAR(p.r, 64, 1);
  EXPECT_NEAR(p.g, 0, 1);
  EXPECT_NEAR(p.a, 64, 1);
}

TEST_F(GLBuiltinProgramsTest, BuildingVerticesBelowOneAreSidesAndTheRestRoofs) {
  struct Case {
    float z;
    bool roof;
  };
  for (const Case& c : {Case{0.5f, false}, Case{1.0f, true}}) {
    SCOPED_TRACE(c.z);
    const std::vector<float> vertices = Rectangle(-1.0f, -1.0f, 1.0f, 1.0f, {c.z});
    GLDrawCommand command = Command(gl_program_name::kBuilding);
    command.SetAttribute("aPosition", vertices.data(), 3 * sizeof(float));
    command.SetMat4("aViewMatrix", kIdentity);
    command.SetMat4("aProjMatrix", kIdentity);
    command.SetVec4("aTopColor", 1.0f, 0.0f, 0.0f, 1.0f);
    command.SetVec4("aSideColor", 0.0f, 1.0f, 0.0f, 1.0f);
    command.SetUniform("offsetPosition", GLUniformValue::Vec4(0.0f, 0.0f, 0.0f, 0.0f));
    command.SetFloat("scale", 0.5f);  // keeps z inside the clip volume
    command.SetFloat("hight", 0.0f);
    Draw(command);
    const Rgba p = PixelAt(4, 4);
    EXPECT_EQ(p.r > 128, c.roof);
    EXPECT_EQ(p.g > 128, !c.roof);
  }
}

TEST_F(GLBuiltinProgramsTest, TheMultiColourLineShowsTheEraseColourOnlyForASwitchOfExactlyOne) {
  struct Case {
    float erase;
    bool erased;
  };
  for (const Case& c : {Case{1.0f, true}, Case{0.999f, false}, Case{0.0f, false}}) {
    SCOPED_TRACE(c.erase);
    // Points with no extrusion over the whole surface; the texture repeats
    // along v.
    const std::vector<float> vertices =
        Rectangle(-1.0f, -1.0f, 1.0f, 1.0f, {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f});
    GLDrawCommand command = Command(gl_program_name::kPolylineMultiColor);
    command.SetAttribute("attrPosition", vertices.data(), 12 * sizeof(float));
    command.SetAttribute("attrColor", vertices.data() + 4, 12 * sizeof(float));
    command.SetAttribute("attrTexture", vertices.data() + 8, 12 * sizeof(float));
    command.SetMat4("inViewMatrix", kIdentity);
    command.SetMat4("inProjMatrix", kIdentity);
    command.SetVec4("renderSetting", 1.0f, 1.0f, 1.0f, 0.0f);
    command.SetVec4("eraseSetting", c.erase, 0.0f, 0.0f, 0.0f);
    command.SetVec4("eraseColor", 1.0f, 0.0f, 0.0f, 1.0f);
    command.SetSampler("inTextureUnit", 0);
    command.texture0 = white_.get();
    Draw(command);
    const Rgba p = PixelAt(4, 4);
    EXPECT_EQ(p.r > 128, c.erased);
    EXPECT_EQ(p.g > 128, !c.erased);
  }
}

}  // namespace
