// GL shader stages and shader programs on a real (Mesa) OpenGL ES 3 context:
// compile and link results, reports, memory accounting, resolved locations,
// and uniform uploads (counted by wrapping the GL entry points of this
// program) checked against drawn pixels.
#include "render/gles/gl_shader.h"

#include <GLES3/gl32.h>
#include <dlfcn.h>

#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "platform/log.h"
#include "render/gles/gl_render_states.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/system/technique.h"

// --- counting wrappers of the GL entry points the stages and programs call --------
//
// This program's own definitions take the place of the driver's for every
// call made from the engine code linked into it; each forwards to the driver.

namespace {
// Float, vector and matrix uploads share one counter, while glUniform1i, which assigns sampler
// units, has its own. Tests can then tell value uploads from unit assignments.
int g_sh_uniform_calls = 0;
int g_sh_uniform1i_calls = 0;
int g_sh_create_shader_calls = 0;

// RTLD_NEXT searches the objects loaded after this one and so finds the driver library's function.
// A default lookup could return the wrapper itself, which would then call itself without end.
template <class F>
F ShReal(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" {
// Counts attempts to create a stage, so a test can prove that bad input was refused before GL was
// reached. The static pointer is looked up on the first call and then reused.
GLuint glCreateShader(GLenum type) {
  ++g_sh_create_shader_calls;
  static auto real = ShReal<PFNGLCREATESHADERPROC>("glCreateShader");
  return real(type);
}
void glUniform1i(GLint location, GLint v0) {
  ++g_sh_uniform1i_calls;
  static auto real = ShReal<PFNGLUNIFORM1IPROC>("glUniform1i");
  real(location, v0);
}
void glUniform1fv(GLint location, GLsizei count, const GLfloat* value) {
  ++g_sh_uniform_calls;
  static auto real = ShReal<PFNGLUNIFORM1FVPROC>("glUniform1fv");
  real(location, count, value);
}
void glUniform4fv(GLint location, GLsizei count, const GLfloat* value) {
  ++g_sh_uniform_calls;
  static auto real = ShReal<PFNGLUNIFORM4FVPROC>("glUniform4fv");
  real(location, count, value);
}
// As with the other wrappers, a call counts once whatever its `count` is: an array upload adds 1,
// not its number of elements.
void glUniformMatrix3fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) {
  ++g_sh_uniform_calls;
  static auto real = ShReal<PFNGLUNIFORMMATRIX3FVPROC>("glUniformMatrix3fv");
  real(location, count, transpose, value);
}
void glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) {
  ++g_sh_uniform_calls;
  static auto real = ShReal<PFNGLUNIFORMMATRIX4FVPROC>("glUniformMatrix4fv");
  real(location, count, transpose, value);
}
}  // extern "C"

namespace vitrel {
namespace {

// uOffset gives the vertex stage a uniform of its own, so uploads for both stages can be counted.
// Tests that draw set it to 0 to leave the triangle in place.
const char kShVertex[] =
    "#version 300 es\n"
    "in vec2 aPos;\n"
    "uniform float uOffset;\n"
    "void main() { gl_Position = vec4(aPos.x + uOffset, aPos.y, 0.0, 1.0); }\n";

// The result is the scaled colour plus column 1 of uM3 and column 3 of uM4, so one pixel shows
// whether each upload arrived intact. The texture sum is multiplied by uWeight: a value of 0
// removes it from the colour, yet the compiler cannot know that value and must keep both samplers
// active.
const char kShPixel[] =
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform vec4 uColor;\n"
    "uniform float uScale;\n"
    "uniform mat3 uM3;\n"
    "uniform mat4 uM4;\n"
    "uniform float uWeight;\n"
    "uniform sampler2D uTex;\n"
    "uniform sampler2D uTex2;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  fragColor = uColor * uScale + vec4(uM3 * vec3(0.0, 1.0, 0.0), 0.0) + uM4[3]\n"
    "      + (texture(uTex, vec2(0.5)) + texture(uTex2, vec2(0.5))) * uWeight;\n"
    "}\n";

// Reads a varying the vertex stage does not write: the link fails.
const char kShPixelUnlinkable[] =
    "#version 300 es\n"
    "precision mediump float;\n"
    "in vec4 vMissing;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = vMissing; }\n";

// The version line is valid and the body is not, so the failure comes from compiling and leaves an
// info log.
const char kShBroken[] = "#version 300 es\nvoid main() { this is not glsl; }\n";

// Only the x size is given; y and z default to 1 in GLSL, which makes the work group 1 x 1 x 1.
const char kShCompute[] =
    "#version 310 es\n"
    "layout(local_size_x = 1) in;\n"
    "void main() {}\n";

// Pixel-stage members, in table order.
enum { kMemColor, kMemScale, kMemM3, kMemM4, kMemWeight, kMemUnused };

// Opens a fresh render system for each test and provides stages whose tables deliberately name
// things the shaders lack. Tests change members through the stage tables, then call Draw, which
// applies the program and returns one pixel.
class GlShaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl_, 8, &rs_));
    // Anything recorded while the system was opened is dropped, so later checks of the record see
    // the test's own errors.
    rs_->GetErrorRecord().Clear();
    // These counters are globals that outlive a test, and opening the system may itself call GL,
    // so they are zeroed last.
    g_sh_uniform_calls = 0;
    g_sh_uniform1i_calls = 0;
    g_sh_create_shader_calls = 0;
  }
  void TearDown() override {
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // TearDown also runs when SetUp has failed, in which case rs_ may still be null.
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }

  // Slots 2, 3 and 4 hold the source bytes of live vertex, pixel and compute stages. Slots 0 and 1
  // hold the parameter block bytes of the vertex and pixel stages of live programs.
  int32_t ShaderBytes(int index) { return rs_->GetParameter().m_shaderBytes[index].load(); }

  SmartPtr<VertexShader> Vertex(const char* source, const char* name = "VS") {
    return SmartPtr<VertexShader>::Adopt(
        rs_->CreateVertexShader(source, static_cast<uint32_t>(strlen(source)), SCT_HLSL, name));
  }
  // The factory returns null for a stage that does not compile, so callers assert the pointer
  // before using it.
  SmartPtr<PixelShader> Pixel(const char* source, const char* name = "PS") {
    return SmartPtr<PixelShader>::Adopt(
        rs_->CreatePixelShader(source, static_cast<uint32_t>(strlen(source)), SCT_HLSL, name));
  }

  // The vertex stage with its layout ("aPos" and an input the stage lacks)
  // and a pipeline block; the pixel stage with its own block and two
  // texture slots.
  void MakeDescribedStages(SmartPtr<VertexShader>* vs, SmartPtr<PixelShader>* ps) {
    *vs = Vertex(kShVertex);
    *ps = Pixel(kShPixel);
    ASSERT_TRUE(*vs && *ps);
    // The input that the shader lacks comes first on purpose: aPos then sits at table index 1,
    // which is the index Draw reads, and a skipped entry must not shift the ones after it.
    const VertexInputElement elements[] = {
        {"aMissing", 1, 0, VertexInputElement::MakeFormat(4, kVertexComponentFloat, false), 0, 0},
        {"aPos", 0, 0, VertexInputElement::MakeFormat(2, kVertexComponentFloat, false), 0, 0},
    };
    auto layout = SmartPtr<VertexLayout>::Adopt(rs_->CreateVertexLayout(elements, 2));
    (*vs)->SetVertexLayout(layout.Get());
    // A single float makes this block 4 bytes, the amount a linked program is expected to account
    // for the vertex stage.
    ShaderParamBlock pipeline("VS_PIPELINE_PARA", kShaderSetPipeline);
    pipeline.Resize(1);
    pipeline.members[0].type = kShaderParamFloat;
    pipeline.members[0].name = "uOffset";
    pipeline.members[0].array_count = 1;
    ASSERT_TRUE((*vs)->AddParameterBlock(pipeline));

    ShaderParamBlock own("PS_PARA", kShaderSetOwn);
    own.Resize(6);
    // The order must match the kMem enum, since tests address both members and locations by those
    // indices. uUnused is not declared in the shader and must resolve to -1.
    const struct {
      int32_t type;
      const char* name;
    } members[6] = {{kShaderParamVec4, "uColor"}, {kShaderParamFloat, "uScale"},  {kShaderParamMat3, "uM3"},
                    {kShaderParamMat4, "uM4"},    {kShaderParamFloat, "uWeight"}, {kShaderParamVec4, "uUnused"}};
    for (int i = 0; i < 6; ++i) {
      own.members[i].type = members[i].type;
      own.members[i].name = members[i].name;
      own.members[i].array_count = 1;
    }
    ASSERT_TRUE((*ps)->AddParameterBlock(own));
    ShaderTextureTable textures("PS_TEX", kShaderSetOwn);
    // The missing name sits between two real samplers, so the test can see that it uses up no
    // unit: uTex gets 0 and uTex2 gets 1, not 2. The final 1 on uTex2 comes back as kind1 in the
    // bindings.
    textures.entries.push_back({"uTex", "", 0, 0});
    textures.entries.push_back({"uNotThere", "", 1, 0});
    textures.entries.push_back({"uTex2", "", 2, 1});
    ASSERT_TRUE((*ps)->AddTextureSlots(textures));
  }

  // Fills the five members that the shader declares and leaves uUnused alone. Expected pixel: red
  // 1 from the colour, blue 1 from uM3, alpha 0.5 + 0.5 = 1, which reads back as 255, 0, 255, 255.
  void SetPixelMembers(PixelShader* ps) {
    ShaderParameter* table = ps->GetParameter(kShaderSetOwn);
    const float color[4] = {1.0f, 0.0f, 0.0f, 0.5f};
    const float one = 1.0f;
    const float zero = 0.0f;
    // Three 16-byte columns; column 1 holds the blue the stage picks.
    const float m3[12] = {1.0f, 0.0f, 0.0f, 9.0f, 0.0f, 0.0f, 1.0f, 9.0f, 0.0f, 0.0f, 0.0f, 9.0f};
    float m4[16] = {};
    // Matrices are stored by column, so element 15 is row 3 of column 3, the alpha of the uM4[3]
    // term. It supplies the half of the alpha that the colour leaves out.
    m4[15] = 0.5f;
    table->SetMember(kMemColor, color, sizeof color);
    table->SetMember(kMemScale, &one, sizeof one);
    // The 9s are padding that must not reach the shader. Column 1 is floats 4 to 6, (0, 0, 1),
    // which is blue. If the data were sent as nine packed floats, column 1 would be floats 3 to 5,
    // (9, 0, 0), and the pixel would lose its blue.
    table->SetMember(kMemM3, m3, sizeof m3);
    table->SetMember(kMemM4, m4, sizeof m4);
    table->SetMember(kMemWeight, &zero, sizeof zero);
  }

  // Draws a full-screen triangle with `program` (attribute from client memory).
  std::vector<int> Draw(OGLShaderProgram* program, bool force) {
    // The program must be current before Apply, because glUniform calls write to whichever program
    // is in use.
    glUseProgram(program->GetProgramName());
    program->Apply(force);
    static const float kTriangle[6] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    // Index 1 is aPos in the layout built by MakeDescribedStages, so this helper suits only
    // programs made from those stages.
    const GLint location = program->GetAttributeLocations()[1];
    // With a buffer bound, the pointer passed below would be taken as an offset into it. Binding 0
    // makes it a client memory address.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(static_cast<GLuint>(location));
    glVertexAttribPointer(static_cast<GLuint>(location), 2, GL_FLOAT, GL_FALSE, 0, kTriangle);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // Clearing to zero removes the result of an earlier Draw, so the pixel read back comes from
    // this one.
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisableVertexAttribArray(static_cast<GLuint>(location));
    return egl_test::ReadPixel(4, 4);
  }

  // Declared before rs_ so that it is destroyed after it.
  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
};

// --- stages ---------------------------------------------------------------------------

TEST_F(GlShaderTest, CompiledStagesAccountTheirSourceUntilDestroyed) {
  // The total may already be above zero once the system is open, so later checks compare against
  // this starting value.
  const int32_t used = rs_->GetParameter().m_usedBytes.load();
  {
    auto vs = Vertex(kShVertex, "VITREL_TEST_VERT");
    auto ps = Pixel(kShPixel);
    ASSERT_TRUE(vs && ps);
    EXPECT_TRUE(vs->IsValid());
    EXPECT_NE(vs->GetHandle(), 0u);
    EXPECT_EQ(vs->GetName(), "VITREL_TEST_VERT");
    EXPECT_EQ(vs->GetSourceSize(), strlen(kShVertex));
    // The accounted size is the source length without the terminating zero.
    EXPECT_EQ(ShaderBytes(2), static_cast<int32_t>(strlen(kShVertex)));
    EXPECT_EQ(ShaderBytes(3), static_cast<int32_t>(strlen(kShPixel)));
    EXPECT_EQ(rs_->GetParameter().m_usedBytes.load(),
              used + static_cast<int32_t>(strlen(kShVertex) + strlen(kShPixel)));
    EXPECT_TRUE(glIsShader(ps->GetHandle()));
  }
  // Both stages were released at the end of the block above, and each must give back exactly what
  // it added.
  EXPECT_EQ(ShaderBytes(2), 0);
  EXPECT_EQ(ShaderBytes(3), 0);
  EXPECT_EQ(rs_->GetParameter().m_usedBytes.load(), used);
}

TEST_F(GlShaderTest, InvalidInputIsRefusedBeforeGL) {
  egl_test::LogCollector log;
  struct Case {
    const char* code;
    int32_t size;
    ShaderCodeType type;
    const char* name;
    const char* message;
  };
  const int32_t n = static_cast<int32_t>(strlen(kShPixel));
  // Each row breaks one precondition: the code type, a null source, a zero size and a negative
  // size. The last row also passes a null name, which has to be logged as an empty one.
  const Case cases[] = {
      {kShPixel, n, SCT_NONE, "PS_A", "need code and codeSize valid, and type is SCT_HLSL name:PS_A"},
      {nullptr, n, SCT_HLSL, "PS_B", "need code and codeSize valid, and type is SCT_HLSL name:PS_B"},
      {kShPixel, 0, SCT_HLSL, "PS_C", "need code and codeSize valid, and type is SCT_HLSL name:PS_C"},
      {kShPixel, -4, SCT_HLSL, nullptr, "need code and codeSize valid, and type is SCT_HLSL name:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The stage is built directly because the factory would return only null, while Create returns
    // the result code.
    OGLPixelShader ps(rs_.Get());
    EXPECT_EQ(ps.Create(c.code, c.size, c.type, c.name), kPixelShaderInvalidInput);
    EXPECT_FALSE(ps.IsValid());
    // The collector is not cleared between rows, so exact matching matters. The last message is a
    // prefix of the other three, and a looser match would count 4 instead of 1.
    EXPECT_EQ(log.CountExact(c.message), 1);
    EXPECT_EQ(rs_->GetLastErrorCode(), kPixelShaderInvalidInput);
    EXPECT_EQ(rs_->GetErrorRecord().GetMessage(), c.message);
  }
  OGLVertexShader vs(rs_.Get());
  EXPECT_EQ(vs.Create(kShVertex, static_cast<int32_t>(strlen(kShVertex)), SCT_NONE, "VS"), kVertexShaderInvalidInput);
  // No glCreateShader call means the arguments were checked before GL was touched.
  EXPECT_EQ(g_sh_create_shader_calls, 0);
  // A source length beyond 31 bits reaches the stage as invalid input.
  EXPECT_EQ(rs_->CreatePixelShader(kShPixel, 0x80000000u, SCT_HLSL, "PS"), nullptr);
  EXPECT_EQ(rs_->GetLastErrorCode(), kPixelShaderInvalidInput);
  EXPECT_EQ(ShaderBytes(2) + ShaderBytes(3), 0);
}

// Captures the system log.
class ShSystemLog : public platform::LogSink {
 public:
  // Installs itself and keeps the sink it replaced, which the destructor puts back. Nested
  // instances must therefore be destroyed in reverse order, as locals are.
  ShSystemLog() : previous_(platform::SetLogSink(this)) {}
  ~ShSystemLog() override { platform::SetLogSink(previous_); }
  void OnLog(int prio, const char* tag, const char* message) override {
    // Lines with other tags are ignored, so that unrelated output cannot upset the counts. A null
    // tag is replaced first because building a std::string from null is undefined.
    if (std::string(tag != nullptr ? tag : "") == "render_engine") lines.push_back({prio, message});
  }
  std::vector<std::pair<int, std::string>> lines;

 private:
  platform::LogSink* previous_;
};

TEST_F(GlShaderTest, CompileFailureReportsTheInfoLogEverywhere) {
  egl_test::LogCollector log;
  egl_test::SinkCollector sink;
  ShSystemLog system_log;
  struct Case {
    bool pixel;
    GPUOperateResult code;
    const char* prefix;
  };
  const Case cases[] = {{true, kPixelShaderCompileFailed, "OGL PixelShader error:"},
                        {false, kVertexShaderCompileFailed, "OGL VertexShader error:"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    // Both logs are emptied for each stage type, so the counts below belong to this failure alone.
    log.Clear();
    system_log.lines.clear();
    SmartPtr<Shader> stage;
    if (c.pixel) {
      stage = SmartPtr<Shader>::Adopt(new OGLPixelShader(rs_.Get()));
    } else {
      stage = SmartPtr<Shader>::Adopt(new OGLVertexShader(rs_.Get()));
    }
    EXPECT_EQ(stage->Create(kShBroken, static_cast<int32_t>(strlen(kShBroken)), SCT_HLSL, "BROKEN"), c.code);
    EXPECT_FALSE(stage->IsValid());
    EXPECT_EQ(stage->GetHandle(), 0u);
    // The driver's info log, then the stage name.
    const std::string message = rs_->GetErrorRecord().GetMessage();
    EXPECT_EQ(rs_->GetLastErrorCode(), c.code);
    // rfind with position 0 can match only at the very start, so this tests that the message
    // begins with the prefix.
    EXPECT_EQ(message.rfind(c.prefix, 0), 0u) << message;
    EXPECT_NE(message.find("error"), std::string::npos) << message;
    EXPECT_NE(message.find(" name:BROKEN"), std::string::npos) << message;
    EXPECT_EQ(log.Count(c.prefix), 1);
    EXPECT_GE(sink.Count(c.prefix), 1);
    // This has to be a fatal check, because the lines after it read element 0.
    ASSERT_EQ(system_log.lines.size(), 1u);
    EXPECT_EQ(system_log.lines[0].first, platform::kLogError);
    EXPECT_NE(system_log.lines[0].second.find("][Create]["), std::string::npos);
    EXPECT_NE(system_log.lines[0].second.find(c.prefix), std::string::npos);
  }
  // Source bytes are accounted only for stages that compiled, so two failures leave both slots at
  // zero.
  EXPECT_EQ(ShaderBytes(2) + ShaderBytes(3), 0);
  // The factory drops a stage that fails.
  EXPECT_EQ(rs_->CreatePixelShader(kShBroken, static_cast<uint32_t>(strlen(kShBroken)), SCT_HLSL, "B"), nullptr);
  EXPECT_EQ(rs_->GetLastErrorCode(), kPixelShaderCompileFailed);
}

TEST_F(GlShaderTest, ComputeStageNeedsVersion3) {
  ShSystemLog system_log;
  const int32_t n = static_cast<int32_t>(strlen(kShCompute));
  {
    OGLComputeShader cs(rs_.Get());
    // Create returns 0 on success.
    ASSERT_EQ(cs.Create(kShCompute, n, SCT_HLSL, "CS"), 0);
    EXPECT_TRUE(cs.IsValid());
    EXPECT_EQ(ShaderBytes(4), n);
    const uint32_t* group = cs.GetWorkGroupSize();
    // All three dimensions are 1, so they add up to 3.
    EXPECT_EQ(group[0] + group[1] + group[2], 3u);
  }
  // The stage went out of scope with the block, which returns its bytes.
  EXPECT_EQ(ShaderBytes(4), 0);
  OGLComputeShader broken(rs_.Get());
  EXPECT_EQ(broken.Create(kShBroken, static_cast<int32_t>(strlen(kShBroken)), SCT_HLSL, "CS"),
            kComputeShaderCompileFailed);
  // Compute failures stay out of the system log.
  EXPECT_TRUE(system_log.lines.empty());

  // On an ES 2.0 render system nothing reaches GL.
  auto es2 = SmartPtr<OGLRenderSystem>::Adopt(new OGLRenderSystem(kRenderSystemGLES2));
  // The stages compiled above have already raised the counter, so it restarts here for the ES 2.0
  // check.
  g_sh_create_shader_calls = 0;
  // The fixture's ES 3 context is still current, so GL itself could compile this source. The
  // refusal has to come from the render system's own type.
  OGLComputeShader cs2(es2.Get());
  EXPECT_EQ(cs2.Create(kShCompute, n, SCT_HLSL, "CS2"), kComputeShaderCreateFailed);
  EXPECT_EQ(g_sh_create_shader_calls, 0);
  EXPECT_EQ(es2->GetLastErrorCode(), kComputeShaderCreateFailed);
  EXPECT_EQ(es2->GetErrorRecord().GetMessage(), "OGL Create CS Failed name:CS2");
}

// --- programs -------------------------------------------------------------------------

TEST_F(GlShaderTest, ProgramInputAndLinkFailures) {
  egl_test::LogCollector log;
  auto vs = Vertex(kShVertex);
  auto ps = Pixel(kShPixel);
  ASSERT_TRUE(vs && ps);
  // Create is never called on this stage, so it is a non-null pointer to an invalid stage, a
  // different case from the null one below.
  OGLPixelShader empty(rs_.Get());
  {
    OGLShaderProgram program(rs_.Get());
    EXPECT_EQ(program.Create(vs.Get(), &empty), kShaderProgramInvalidInput);
    EXPECT_EQ(rs_->GetLastErrorCode(), kShaderProgramInvalidInput);
    EXPECT_EQ(rs_->GetErrorRecord().GetMessage(), "OGL Program input invalid");
    EXPECT_EQ(log.Count("OGL Program input invalid! vs="), 1);
    EXPECT_EQ(program.Create(nullptr, ps.Get()), kShaderProgramInvalidInput);
  }
  // The factory rejects a null stage with a log message of its own and returns no program.
  EXPECT_EQ(rs_->CreateShaderProgram(nullptr, ps.Get()), nullptr);
  EXPECT_EQ(log.Count("CreateShaderProgram input invalid!"), 1);

  // This stage compiles on its own. The missing varying is noticed only when it is linked with a
  // vertex stage.
  auto unlinkable = Pixel(kShPixelUnlinkable, "PS_BAD");
  ASSERT_TRUE(unlinkable);
  log.Clear();
  OGLShaderProgram program(rs_.Get());
  EXPECT_EQ(program.Create(vs.Get(), unlinkable.Get()), kShaderProgramLinkFailed);
  EXPECT_FALSE(program.IsValid());
  EXPECT_EQ(rs_->GetLastErrorCode(), kShaderProgramLinkFailed);
  const std::string message = rs_->GetErrorRecord().GetMessage();
  EXPECT_EQ(message.rfind("OGL ShaderProgram error = ", 0), 0u) << message;
  // The driver's link log names the varying, which shows that its text was carried into the
  // message.
  EXPECT_NE(message.find("vMissing"), std::string::npos) << message;
  EXPECT_NE(message.find(", vs:VS ps:PS_BAD"), std::string::npos) << message;
  EXPECT_EQ(log.Count("OGL ShaderProgram error = "), 1);
  // Nothing kept: no stage references, no accounting.
  EXPECT_EQ(vs->GetRefCount(), kRefCountBias);
  EXPECT_EQ(vs->GetProgramUseCount(), 0u);
  EXPECT_EQ(ShaderBytes(0) + ShaderBytes(1), 0);
  // The factory returns null for a failed link too, not an unusable program.
  EXPECT_EQ(rs_->CreateShaderProgram(vs.Get(), unlinkable.Get()), nullptr);
}

TEST_F(GlShaderTest, LinkResolvesLocationsOnce) {
  SmartPtr<VertexShader> vs;
  SmartPtr<PixelShader> ps;
  MakeDescribedStages(&vs, &ps);
  auto program =
      SmartPtr<OGLShaderProgram>::Adopt(static_cast<OGLShaderProgram*>(rs_->CreateShaderProgram(vs.Get(), ps.Get())));
  ASSERT_TRUE(program);
  ASSERT_TRUE(program->IsValid());
  EXPECT_EQ(vs->GetProgramUseCount(), 1u);
  EXPECT_GT(vs->GetRefCount(), kRefCountBias);

  // A vertex input the linked program lacks gets -1 and no bit.
  const std::vector<int32_t>& attributes = program->GetAttributeLocations();
  ASSERT_EQ(attributes.size(), 2u);
  EXPECT_EQ(attributes[0], -1);
  EXPECT_EQ(attributes[1], glGetAttribLocation(program->GetProgramName(), "aPos"));
  ASSERT_GE(attributes[1], 0);
  // The mask has one bit per resolved location, not per table index. If aPos is at location 0, the
  // mask is 1, even though aPos is entry 1 of the layout.
  EXPECT_EQ(program->GetAttributeMask(), 1u << attributes[1]);

  // The second argument selects the stage: 0 for vertex, 1 for pixel.
  const OGLShaderProgram::StageBindings& own = program->GetBindings(kShaderSetOwn, 1);
  ASSERT_TRUE(own.present);
  ASSERT_EQ(own.member_locations.size(), 6u);
  EXPECT_EQ(own.member_locations[kMemColor], glGetUniformLocation(program->GetProgramName(), "uColor"));
  EXPECT_GE(own.member_locations[kMemM3], 0);
  EXPECT_EQ(own.member_locations[kMemUnused], -1);
  // Existing texture slots take units 0, 1 in order; a missing one none.
  ASSERT_EQ(own.texture_slots.size(), 3u);
  EXPECT_EQ(own.texture_slots[0].unit, 0);
  EXPECT_EQ(own.texture_slots[1].unit, -1);
  EXPECT_EQ(own.texture_slots[2].unit, 1);
  EXPECT_TRUE(own.texture_slots[2].kind1);
  // Only the pixel stage was given an own block and only the vertex stage a pipeline block, so
  // each set is present for one stage.
  EXPECT_FALSE(program->GetBindings(kShaderSetOwn, 0).present);
  EXPECT_TRUE(program->GetBindings(kShaderSetPipeline, 0).present);

  // The blocks' byte sizes are accounted per stage while the program lives.
  const int32_t ps_bytes = ps->GetParameter(kShaderSetOwn)->GetDataSize();
  // One float, uOffset, is 4 bytes.
  EXPECT_EQ(ShaderBytes(0), 4);
  EXPECT_EQ(ShaderBytes(1), ps_bytes);
  // The GL name is copied first because the program object is gone after Reset.
  const GLuint name = program->GetProgramName();
  program.Reset();
  // GL only marks a program for deletion while it is in use. This one was never made current, so
  // it disappears at once.
  EXPECT_FALSE(glIsProgram(name));
  EXPECT_EQ(ShaderBytes(0) + ShaderBytes(1), 0);
  EXPECT_EQ(vs->GetProgramUseCount(), 0u);
  EXPECT_EQ(vs->GetRefCount(), kRefCountBias);
}

TEST_F(GlShaderTest, UniformsAreUploadedOnlyWhenDirty) {
  SmartPtr<VertexShader> vs;
  SmartPtr<PixelShader> ps;
  MakeDescribedStages(&vs, &ps);
  auto program =
      SmartPtr<OGLShaderProgram>::Adopt(static_cast<OGLShaderProgram*>(rs_->CreateShaderProgram(vs.Get(), ps.Get())));
  ASSERT_TRUE(program);
  SetPixelMembers(ps.Get());
  const float zero = 0.0f;
  vs->GetParameter(kShaderSetPipeline)->SetMember(0, &zero, sizeof zero);

  // First apply: the two texture units, then the five dirty pixel members
  // and the vertex stage's offset. Red from the colour, blue from column 1
  // of the 3x3 matrix, alpha from both.
  EXPECT_EQ(Draw(program.Get(), false), (std::vector<int>{255, 0, 255, 255}));
  // Three texture slots are described but only two exist in the program, so two units are
  // assigned.
  EXPECT_EQ(g_sh_uniform1i_calls, 2);
  // Five pixel members plus uOffset make 6. uUnused has no location and sends nothing.
  EXPECT_EQ(g_sh_uniform_calls, 6);
  GLint unit = -1;
  // Reads the unit back from the driver, so the check does not depend on the program's own
  // bookkeeping.
  glGetUniformiv(program->GetProgramName(), glGetUniformLocation(program->GetProgramName(), "uTex2"), &unit);
  EXPECT_EQ(unit, 1);

  // Nothing changed: nothing is sent.
  g_sh_uniform_calls = 0;
  g_sh_uniform1i_calls = 0;
  EXPECT_EQ(Draw(program.Get(), false), (std::vector<int>{255, 0, 255, 255}));
  EXPECT_EQ(g_sh_uniform_calls, 0);
  EXPECT_EQ(g_sh_uniform1i_calls, 0);

  // Equal bytes leave the member clean; a new colour sends that member only.
  ShaderParameter* table = ps->GetParameter(kShaderSetOwn);
  const float one = 1.0f;
  // uScale already holds 1.0, so this write changes no bytes and must not mark the member dirty.
  table->SetMember(kMemScale, &one, sizeof one);
  const float green[4] = {0.0f, 1.0f, 0.0f, 0.5f};
  table->SetMember(kMemColor, green, sizeof green);
  EXPECT_EQ(Draw(program.Get(), false), (std::vector<int>{0, 255, 255, 255}));
  // Only uColor is sent: uScale was rewritten with the same value and the other members were not
  // touched.
  EXPECT_EQ(g_sh_uniform_calls, 1);

  // Forced: every member that exists in the program.
  g_sh_uniform_calls = 0;
  EXPECT_EQ(Draw(program.Get(), true), (std::vector<int>{0, 255, 255, 255}));
  // The same 6 as on the first apply: a forced apply ignores the dirty state but still skips
  // members without a location.
  EXPECT_EQ(g_sh_uniform_calls, 6);
  // Sampler units are kept in the program object by GL, and even a forced apply does not send them
  // again.
  EXPECT_EQ(g_sh_uniform1i_calls, 0);
  EXPECT_TRUE(program->IsAppliedOnce());
}

TEST_F(GlShaderTest, UnusedUniformBlockIsNeverBound) {
  egl_test::LogCollector log;
  const char kBlockPixel[] =
      "#version 300 es\n"
      "precision mediump float;\n"
      "uniform Used { vec4 uTint; };\n"
      "out vec4 fragColor;\n"
      "void main() { fragColor = uTint; }\n";
  auto vs = Vertex(kShVertex);
  auto ps = Pixel(kBlockPixel, "PS_BLOCK");
  ASSERT_TRUE(vs && ps);
  // The absent block is listed before the used one, so a binding point wasted on it would show up
  // as binding 1 for Used.
  ShaderParamBlock own("PS_PARA", kShaderSetOwn);
  own.Resize(2);
  own.members[0].type = kShaderParamTexture;  // 0x3001: a uniform block
  own.members[0].name = "NotInProgram";
  own.members[1].type = kShaderParamTexture;
  own.members[1].name = "Used";
  ASSERT_TRUE(ps->AddParameterBlock(own));
  auto program =
      SmartPtr<OGLShaderProgram>::Adopt(static_cast<OGLShaderProgram*>(rs_->CreateShaderProgram(vs.Get(), ps.Get())));
  ASSERT_TRUE(program);
  const OGLShaderProgram::StageBindings& b = program->GetBindings(kShaderSetOwn, 1);
  ASSERT_EQ(b.member_locations.size(), 2u);
  // The block the program lacks keeps -1 and takes no binding point; the
  // used one takes binding 0.
  const GLuint name = program->GetProgramName();
  const GLuint used_index = glGetUniformBlockIndex(name, "Used");
  // GL returns GL_INVALID_INDEX for a block that is not active, and the query below would then
  // raise a GL error that fails TearDown.
  ASSERT_NE(used_index, GL_INVALID_INDEX);
  EXPECT_EQ(b.member_locations[0], -1);
  EXPECT_EQ(b.member_locations[1], 0);
  GLint binding = -1;
  // Asks the driver which binding the block really has. For block members, the stored location is
  // the binding point, not a uniform location.
  glGetActiveUniformBlockiv(name, used_index, GL_UNIFORM_BLOCK_BINDING, &binding);
  EXPECT_EQ(binding, b.member_locations[1]);

  // With no buffer bound to the member, the apply skips it with a log line.
  glUseProgram(name);
  program->Apply(false);
  EXPECT_EQ(log.Count("UBO not valid [Used,"), 1);
  // A member without a binding is passed over before its buffer is checked, so it must not log
  // anything.
  EXPECT_EQ(log.Count("UBO not valid [NotInProgram,"), 0);
}

}  // namespace
}  // namespace vitrel
