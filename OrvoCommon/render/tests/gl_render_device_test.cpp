// The draw worker on a real OpenGL ES 3 context, read back: blending, the
// stencil-only pass, missing index data, unknown programs and primitives,
// the depth function it restores, vertex buffers and frame buffers, and the
// uniform values it sends only when they change (GL calls counted at this
// program's own definitions of the entry points).
#include "OrvoCommon/render/gl_render_device.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_call_counter.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "platform/log.h"

// The test program's GL entry points count their calls (read by the tests
// of every file of the program).
ORVO_GL_CALL_COUNTER_DEFINITIONS()

namespace {

using orvo_render_test::ClearTo;
using orvo_render_test::kIdentity;
using orvo_render_test::Frame;
using orvo_render_test::PixelAt;
using orvo_render_test::Rgba;

// Two triangles over the whole surface, three floats a vertex.
constexpr float kQuad[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0};
// The same four corners drawn through indexes.
constexpr float kCorners[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};

// One render context for the suite: its flat-colour program is compiled
// once.
class GLRenderDeviceTest : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { Shared().reset(); }
  void SetUp() override {
    if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
    if (Shared() == nullptr) Shared() = std::make_unique<GLRenderContext>();
    context_ = Shared().get();
    ASSERT_NE(context_->GetShaderManager()->GetProgram(gl_program_name::kPolygon), nullptr);
    ClearTo(0.0f, 0.0f, 1.0f, 1.0f);
  }
  static std::unique_ptr<GLRenderContext>& Shared() {
    static std::unique_ptr<GLRenderContext> context;
    return context;
  }

  // A flat-colour command over the whole surface with every other field at
  // its initial value.
  GLDrawCommand Flat(float r, float g, float b, float a) const {
    GLDrawCommand command;
    command.programName = gl_program_name::kPolygon;
    command.primitive = kGLPrimitiveTriangles;
    command.vertexCount = 6;
    command.SetAttribute("aVertex", kQuad, 3 * sizeof(float));
    command.SetMat4("aViewMatrix", kIdentity);
    command.SetMat4("aProjMartix", kIdentity);
    command.SetVec4("aColor", r, g, b, a);
    return command;
  }

  GLRenderDevice* device() { return context_->GetRenderDevice(); }

  GLRenderContext* context_ = nullptr;
};

void ExpectPixel(const Rgba& p, int r, int g, int b, int a) {
  EXPECT_NEAR(p.r, r, 1);
  EXPECT_NEAR(p.g, g, 1);
  EXPECT_NEAR(p.b, b, 1);
  EXPECT_NEAR(p.a, a, 1);
}

TEST_F(GLRenderDeviceTest, ADefaultCommandBlendsPremultipliedAndLeavesTheStateAsItFoundIt) {
  device()->draw(Flat(1.0f, 0.0f, 0.0f, 0.5f));
  // One, one-minus-source-alpha over opaque blue: the blue is halved.
  ExpectPixel(PixelAt(3, 3), 255, 0, 128, 255);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Without blending the source replaces the surface.
  GLDrawCommand opaque = Flat(0.0f, 1.0f, 0.0f, 0.5f);
  opaque.blend = false;
  device()->draw(opaque);
  ExpectPixel(PixelAt(3, 3), 0, 255, 0, 128);
}

TEST_F(GLRenderDeviceTest, AStencilOnlyCommandMarksTheStencilAndLeavesTheColour) {
  const std::vector<uint8_t> before = Frame();
  GLDrawCommand mark = Flat(1.0f, 1.0f, 1.0f, 1.0f);
  mark.stencilTest = true;
  mark.stencilReference = 1;
  mark.stencilFunction = kGLStencilAlways;
  mark.depthPassOperation = kGLStencilOpReplace;
  device()->draw(mark);
  EXPECT_EQ(Frame(), before);
  GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  for (GLboolean channel : mask) EXPECT_TRUE(channel);
  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));

  // Where the mark holds 1, an equal-test with colour on draws.
  GLDrawCommand fill = Flat(0.0f, 1.0f, 0.0f, 1.0f);
  fill.stencilTest = true;
  fill.stencilReference = 1;
  fill.stencilFunction = kGLStencilEqual;
  fill.depthPassOperation = kGLStencilOpKeep;
  fill.colorDuringStencil = true;
  device()->draw(fill);
  ExpectPixel(PixelAt(5, 2), 0, 255, 0, 255);
  // And with reference 2 it does not.
  fill.SetVec4("aColor", 1.0f, 0.0f, 0.0f, 1.0f);
  fill.stencilReference = 2;
  device()->draw(fill);
  ExpectPixel(PixelAt(5, 2), 0, 255, 0, 255);
}

TEST_F(GLRenderDeviceTest, MissingIndexDataLogsTheErrorAndDrawsNothing) {
  struct Case {
    int32_t kind;
    bool empty;  // an empty array rather than none
  };
  const Case cases[] = {{kGLIndex16, false}, {kGLIndex16, true}, {kGLIndex32, false}, {kGLIndex32, true}};
  const std::vector<uint8_t> before = Frame();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.empty ? " empty" : " none"));
    platform::LogCapture log;
    GLDrawCommand command = Flat(1.0f, 0.0f, 0.0f, 1.0f);
    command.indexKind = c.kind;
    if (c.empty) {
      command.indices16 = std::make_shared<std::vector<uint16_t>>();
      command.indices32 = std::make_shared<std::vector<uint32_t>>();
    }
    device()->draw(command);
    EXPECT_EQ(Frame(), before);
    const std::string line = "DrawCommond 索引数据为空，type=" + std::to_string(c.kind);
    std::vector<platform::LogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].prio, platform::kLogError);
    EXPECT_EQ(entries[0].tag, kGLDrawCommandLogTag);
    EXPECT_EQ(entries[0].message, line);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
  }

  // The same corners through indexes of either width draw the quad.
  GLDrawCommand indexed = Flat(1.0f, 0.0f, 0.0f, 1.0f);
  indexed.SetAttribute("aVertex", kCorners, 3 * sizeof(float));
  indexed.indexKind = kGLIndex16;
  indexed.indices16 = std::make_shared<std::vector<uint16_t>>(std::vector<uint16_t>{0, 1, 2, 0, 2, 3});
  device()->draw(indexed);
  ExpectPixel(PixelAt(1, 6), 255, 0, 0, 255);
  indexed.SetVec4("aColor", 0.0f, 1.0f, 0.0f, 1.0f);
  indexed.indexKind = kGLIndex32;
  indexed.indices32 = std::make_shared<std::vector<uint32_t>>(std::vector<uint32_t>{0, 1, 2, 0, 2, 3});
  device()->draw(indexed);
  ExpectPixel(PixelAt(6, 1), 0, 255, 0, 255);
}

TEST_F(GLRenderDeviceTest, UnknownProgramsAndPrimitivesDrawNothing) {
  const std::vector<uint8_t> before = Frame();
  // A program the cache was never asked for: no state is touched at all.
  glEnable(GL_BLEND);
  GLDrawCommand unknown = Flat(1.0f, 0.0f, 0.0f, 1.0f);
  unknown.programName = gl_program_name::kMarker;
  device()->draw(unknown);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  glDisable(GL_BLEND);

  // A primitive outside the table: logged, and nothing drawn (not even points).
  platform::LogCapture log;
  GLDrawCommand odd = Flat(1.0f, 0.0f, 0.0f, 1.0f);
  odd.primitive = 0;
  odd.blend = false;
  device()->draw(odd);
  EXPECT_EQ(Frame(), before);
  EXPECT_TRUE(log.Contains(kGLStdoutLogTag, "GLESDrawWorker::draw error: parse drawPrimitive error, 0"));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A program whose fragment stage never compiles.
class UnbuildableProgram : public GLShaderProgram {
 public:
  UnbuildableProgram() { DeclareAttribute("aVertex", GLAttributeType::Vec3); }
  const char* GetVertexSource() const override {
    return "#version 300 es\nin vec3 aVertex;\nvoid main() { gl_Position = vec4(aVertex, 1.0); }\n";
  }
  const char* GetFragmentSource() const override { return "#version 300 es\nnot glsl\n"; }
};

TEST_F(GLRenderDeviceTest, AProgramThatDoesNotBuildDrawsNothingWithTheProgramBoundBefore) {
  // Another renderer left a working program bound, fed and ready to draw
  // red over the whole surface.
  std::shared_ptr<GLShaderProgram> polygon = context_->GetShaderManager()->FindProgram(gl_program_name::kPolygon);
  polygon->Use();
  const GLuint program = static_cast<GLuint>(polygon->program());
  glUniformMatrix4fv(glGetUniformLocation(program, "aViewMatrix"), 1, GL_FALSE, kIdentity);
  glUniformMatrix4fv(glGetUniformLocation(program, "aProjMartix"), 1, GL_FALSE, kIdentity);
  glUniform4f(glGetUniformLocation(program, "aColor"), 1.0f, 0.0f, 0.0f, 1.0f);
  const GLint vertex = glGetAttribLocation(program, "aVertex");
  ASSERT_GE(vertex, 0);
  glEnableVertexAttribArray(static_cast<GLuint>(vertex));
  glVertexAttribPointer(static_cast<GLuint>(vertex), 3, GL_FLOAT, GL_FALSE, 0, kQuad);
  const std::vector<uint8_t> before = Frame();
  context_->GetShaderManager()->RegisterProgram(std::make_shared<UnbuildableProgram>(), "unbuildable");
  GLDrawCommand command = Flat(1.0f, 0.0f, 0.0f, 1.0f);
  command.programName = "unbuildable";
  device()->draw(command);
  EXPECT_EQ(Frame(), before);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  glDisableVertexAttribArray(static_cast<GLuint>(vertex));
  polygon->Unuse();
}

TEST_F(GLRenderDeviceTest, TheDepthTestIsTurnedOffAndItsFunctionSetBackToLessUnlessKept) {
  struct Case {
    int32_t function;
    GLint after;
  };
  const Case cases[] = {{kGLDepthAlways, GL_LESS}, {kGLDepthGreater, GL_LESS}, {kGLDepthKeep, GL_GEQUAL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    glDepthFunc(GL_GEQUAL);
    GLDrawCommand command = Flat(0.0f, 0.0f, 0.0f, 0.0f);
    command.depthTest = true;
    command.depthFunction = c.function;
    device()->draw(command);
    GLint function = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &function);
    EXPECT_EQ(function, c.after);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  }
  glDepthFunc(GL_LESS);
}

TEST_F(GLRenderDeviceTest, AVertexBufferFeedsTheAttributesFromItsStart) {
  GLDrawCommand command = Flat(0.0f, 1.0f, 0.0f, 1.0f);
  command.bufferData = kQuad;
  command.bufferSize = sizeof(kQuad);
  const int32_t buffer = device()->CreateVertexBuffer(command);
  ASSERT_GT(buffer, 0);
  command.vertexBuffer = buffer;
  EXPECT_EQ(device()->CreateVertexBuffer(command), kGLNoVertexBuffer);  // has one already
  // A data pointer that would read garbage: the buffer is read from offset 0.
  static const float kElsewhere[18] = {};
  command.SetAttribute("aVertex", kElsewhere, 3 * sizeof(float));
  device()->draw(command);
  ExpectPixel(PixelAt(4, 4), 0, 255, 0, 255);
  GLint bound = -1;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
  GLuint name = static_cast<GLuint>(buffer);
  glDeleteBuffers(1, &name);
}

TEST_F(GLRenderDeviceTest, AFrameBufferDrawsIntoItsTextureAndGivesTheSurfaceBack) {
  std::shared_ptr<GLTexture> target = context_->GetTextureManager()->CreateRenderTexture();
  ASSERT_NE(target, nullptr);
  target->SetSize(4, 4);
  GLint surface = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &surface);

  GLFrameBufferRecord record;
  record.colorTexture = target.get();
  device()->BeginFrameBuffer(&record);
  ASSERT_NE(record.framebuffer, 0u);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  GLClearRecord clear;
  clear.clearColor = true;
  clear.color[0] = 1.0f;
  clear.color[3] = 1.0f;
  device()->Clear(clear);
  uint8_t pixels[4 * 4 * 4] = {};
  device()->ReadPixels(pixels, 0, 0, 4, 4);
  EXPECT_EQ(pixels[0], 255);
  EXPECT_EQ(pixels[sizeof(pixels) - 2], 0);
  device()->EndFrameBuffer(&record);
  GLint now = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &now);
  EXPECT_EQ(now, surface);
  ExpectPixel(PixelAt(0, 0), 0, 0, 255, 255);  // the surface kept its blue

  device()->DeleteFrameBuffer(&record);
  EXPECT_EQ(record.framebuffer, 0u);
  EXPECT_EQ(record.renderbuffer, 0u);
  EXPECT_EQ(record.colorTextureName, 0u);

  // Without a colour texture: the system-log line, nothing bound.
  platform::LogCapture log;
  GLFrameBufferRecord none;
  device()->BeginFrameBuffer(&none);
  EXPECT_EQ(none.framebuffer, 0u);
  std::vector<platform::LogEntry> entries = log.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].prio, platform::kLogError);
  EXPECT_EQ(entries[0].tag, "mapcore");
  EXPECT_EQ(entries[0].message, "[FBOCon] failed to create texture");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A program with an array uniform, so that the element count carried by a
// value can be seen in the drawn colour.
class ArrayProgram : public GLShaderProgram {
 public:
  ArrayProgram() {
    DeclareAttribute("aVertex", GLAttributeType::Vec3);
    DeclareUniform("uColours", GLUniformType::Vec4Array, 2);
  }
  const char* GetVertexSource() const override {
    return "#version 300 es\nin vec3 aVertex;\nvoid main() { gl_Position = vec4(aVertex, 1.0); }\n";
  }
  const char* GetFragmentSource() const override {
    return "#version 300 es\nprecision highp float;\nuniform vec4 uColours[2];\nout vec4 c;\n"
           "void main() { c = uColours[0] + uColours[1]; }\n";
  }
};

TEST_F(GLRenderDeviceTest, ArrayUniformsUploadTheCountTheyCarryAndNothingForNone) {
  context_->GetShaderManager()->RegisterProgram(std::make_shared<ArrayProgram>(), "array");
  GLDrawCommand command;
  command.programName = "array";
  command.primitive = kGLPrimitiveTriangles;
  command.vertexCount = 6;
  command.blend = false;
  command.SetAttribute("aVertex", kQuad, 3 * sizeof(float));
  const float colours[8] = {1, 0, 0, 1, 0, 1, 0, 0};
  command.SetUniform("uColours", GLUniformValue::Array(colours, 1));  // the first element only
  device()->draw(command);
  ExpectPixel(PixelAt(2, 2), 255, 0, 0, 255);
  command.SetUniform("uColours", GLUniformValue::Array(colours, 2));
  device()->draw(command);
  ExpectPixel(PixelAt(2, 2), 255, 255, 0, 255);
  // A count of 0 uploads nothing: the values set before stay.
  const float black[8] = {};
  command.SetUniform("uColours", GLUniformValue::Array(black, 0));
  device()->draw(command);
  ExpectPixel(PixelAt(2, 2), 255, 255, 0, 255);
}

TEST_F(GLRenderDeviceTest, CullingKeepsTheFacesTheCommandAsksFor) {
  // The quad winds counter-clockwise on screen: it is front-facing.
  struct Case {
    int32_t cullBack;
    bool drawn;
  };
  for (const Case& c : {Case{1, true}, Case{0, false}}) {
    SCOPED_TRACE(c.cullBack);
    ClearTo(0.0f, 0.0f, 1.0f, 1.0f);
    GLDrawCommand command = Flat(0.0f, 1.0f, 0.0f, 1.0f);
    command.cullFace = true;
    command.cullBack = c.cullBack;
    device()->draw(command);
    if (c.drawn) {
      ExpectPixel(PixelAt(4, 4), 0, 255, 0, 255);
    } else {
      ExpectPixel(PixelAt(4, 4), 0, 0, 255, 255);
    }
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  }
}

// A 1 x 1 image of one RGBA colour (bytes r, g, b, a).
orvo_common::ImageRef OnePixel(uint64_t id, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  auto image = std::make_shared<orvo_common::SharedImage>();
  image->id = id;
  image->width = 1;
  image->height = 1;
  image->length = 4;
  image->pixels = std::make_unique<uint8_t[]>(4);
  const uint8_t rgba[4] = {r, g, b, a};
  memcpy(image->pixels.get(), rgba, 4);
  return image;
}

TEST_F(GLRenderDeviceTest, TexturesOneAndTwoGoToUnitsOneAndZero) {
  // The sprite program lays its foreground (unit 0) over its background
  // (unit 1) by the foreground's alpha.
  std::shared_ptr<GLTextureManager> textures = context_->GetTextureManager();
  std::shared_ptr<GLTexture> halfRed = textures->GetImageTexture(OnePixel(60001, 255, 0, 0, 128));
  std::shared_ptr<GLTexture> green = textures->GetImageTexture(OnePixel(60002, 0, 255, 0, 255));
  std::shared_ptr<GLTexture> blue = textures->GetImageTexture(OnePixel(60003, 0, 0, 255, 255));
  ASSERT_NE(context_->GetShaderManager()->GetProgram(gl_program_name::kSprite), nullptr);
  static const float kPixels[] = {0, 0, 0, 0, 8, 0, 0, 0, 8, 8, 0, 0, 0, 0, 0, 0, 8, 8, 0, 0, 0, 8, 0, 0};
  static const float kCoords[12] = {};
  struct Case {
    GLTexture* t0;
    GLTexture* t1;
    GLTexture* t2;
    int r, g, b;
  };
  const Case cases[] = {
      {halfRed.get(), green.get(), nullptr, 128, 127, 0},   // half red over green
      {halfRed.get(), green.get(), blue.get(), 0, 0, 255},  // the third replaces the foreground
  };
  for (const Case& c : cases) {
    ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
    GLDrawCommand command;
    command.programName = gl_program_name::kSprite;
    command.primitive = kGLPrimitiveTriangles;
    command.vertexCount = 6;
    command.blend = false;
    command.SetAttribute("aVertex", kPixels, 4 * sizeof(float));
    command.SetAttribute("aTexCoord", kCoords, 2 * sizeof(float));
    command.SetAttribute("aTexCoordBg", kCoords, 2 * sizeof(float));
    command.SetSampler("uTextureUnit0", 0);
    command.SetSampler("uTextureUnit1", 1);
    command.SetUniform("uDrawableSize", GLUniformValue::Vec4(8.0f, 8.0f, 0.0f, 0.0f));
    command.SetFloat("uHasBgTexture", 1.0f);
    command.texture0 = c.t0;
    command.texture1 = c.t1;
    command.texture2 = c.t2;
    device()->draw(command);
    const Rgba p = PixelAt(3, 3);
    EXPECT_NEAR(p.r, c.r, 2);
    EXPECT_NEAR(p.g, c.g, 2);
    EXPECT_NEAR(p.b, c.b, 2);
  }
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
}

TEST_F(GLRenderDeviceTest, AUniformIsSentOnlyWhenItsValueDiffersFromWhatTheProgramHolds) {
  // A context of its own: its program has been sent nothing yet.
  GLRenderContext fresh;
  ASSERT_NE(fresh.GetShaderManager()->GetProgram(gl_program_name::kPolygon), nullptr);
  struct Step {
    const char* name;
    float red, green;
    int64_t colourCalls;  // glUniform4f
    int64_t matrixCalls;  // glUniformMatrix4fv
  };
  const Step steps[] = {
      {"first draw: everything", 1, 0, 1, 2},
      {"the same values: nothing", 1, 0, 0, 0},
      {"another colour: the colour alone", 0, 1, 1, 0},
      {"back to the first colour", 1, 0, 1, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ClearTo(0.0f, 0.0f, 1.0f, 1.0f);
    const gl_call_counter::Tally before = gl_call_counter::Now();
    fresh.GetRenderDevice()->draw(Flat(step.red, step.green, 0.0f, 1.0f));
    const gl_call_counter::Tally calls = gl_call_counter::Now().since(before);
    ASSERT_EQ(1, calls.of(gl_call_counter::k_glDrawArrays)) << "the draw was not counted";
    EXPECT_EQ(step.colourCalls, calls.of(gl_call_counter::k_glUniform4f));
    EXPECT_EQ(step.matrixCalls, calls.of(gl_call_counter::k_glUniformMatrix4fv));
    // What is drawn is the command's colour either way.
    ExpectPixel(PixelAt(3, 3), step.red > 0 ? 255 : 0, step.green > 0 ? 255 : 0, 0, 255);
  }
  // Another program in between leaves this one's values where they were.
  device()->draw(Flat(0.0f, 0.0f, 0.0f, 1.0f));
  fresh.GetRenderDevice()->draw(Flat(1.0f, 0.0f, 0.0f, 1.0f));
  ExpectPixel(PixelAt(3, 3), 255, 0, 0, 255);
}

TEST_F(GLRenderDeviceTest, AnotherBackEndMakesNoWorkerAndDrawsNothing) {
  const int32_t before = GetGLOverlayRenderSettings().backendKind;
  GetGLOverlayRenderSettings().backendKind = 1;
  GLRenderContext other;
  GetGLOverlayRenderSettings().backendKind = before;
  EXPECT_EQ(other.GetShaderManager()->GetProgram(gl_program_name::kPolygon), nullptr);
  EXPECT_EQ(other.GetTextureManager()->CreateRenderTexture(), nullptr);
  const std::vector<uint8_t> frame = Frame();
  other.GetRenderDevice()->draw(Flat(1.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_EQ(Frame(), frame);
  GLDrawCommand command;
  command.bufferData = kQuad;
  command.bufferSize = sizeof(kQuad);
  EXPECT_EQ(other.GetRenderDevice()->CreateVertexBuffer(command), kGLNoVertexBuffer);
}

}  // namespace
