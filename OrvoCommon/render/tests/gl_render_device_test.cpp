// The draw worker on a real OpenGL ES 3 context, read back: blending, the
// stencil-only pass, missing index data, unknown programs and primitives,
// the depth function it restores, vertex buffers and frame buffers.
#include "OrvoCommon/render/gl_render_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "platform/log.h"

namespace {

using orvo_render_test::ClearTo;
using orvo_render_test::Frame;
using orvo_render_test::PixelAt;
using orvo_render_test::Rgba;

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Two triangles over the whole surface, three floats a vertex.
constexpr float kQuad[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0};
// The same four corners drawn through indexes.
constexpr float kCorners[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};

class GLRenderDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
    context_ = std::make_unique<GLRenderContext>();
    ASSERT_NE(context_->GetShaderManager()->GetProgram(gl_program_name::kPolygon), nullptr);
    ClearTo(0.0f, 0.0f, 1.0f, 1.0f);
  }
  void TearDown() override { context_.reset(); }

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

  std::unique_ptr<GLRenderContext> context_;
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
