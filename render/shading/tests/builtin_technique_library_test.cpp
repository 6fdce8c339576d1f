// The built-in technique library on a headless OpenGL ES 3 context: the id
// table, the utility techniques drawn and read back, the shared vertex
// stages, the pipeline blocks against GL's own std140 reflection, and a walk
// over the whole table that compiles and links every technique with data.
#include "render/shading/builtin_technique_library.h"

#include <GLES3/gl3.h>
#include <stdlib.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gl_buffer.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/gles/tests/gl_compile_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/scene/renderer.h"
#include "render/shading/tests/recording_render_system.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/shader.h"

namespace vitrel {
namespace {

// Side of the square test surface in pixels. The expected values below rest on it: row 16 is the
// middle row, column 31 the last one, and a coordinate running from 0 to 1 is 0.5 / 32 at the
// first pixel centre, about 4 of 255.
constexpr int kBtSize = 32;

// A renderer over client-memory streams (one per attribute location) that
// lets the test write the pass's uniforms.
class BtRenderer : public Renderer {
 public:
  using Binder = std::function<void(TechniquePass*)>;
  // `components[i]` is the number of floats per vertex in `streams[i]`, so both vectors need the
  // same length. `vertices` must be at least 3, because Initialize subtracts 2 from it unsigned.
  // Both vectors may be empty, and so may the binder.
  BtRenderer(uint64_t technique, std::vector<std::vector<float>> streams, std::vector<uint32_t> components,
             uint32_t vertices, Binder binder)
      : technique_(technique),
        streams_(std::move(streams)),
        components_(std::move(components)),
        vertices_(vertices),
        binder_(std::move(binder)) {}

  // Draw calls this before each render. After the first success the early return keeps the render
  // object and geometry already made, so one renderer can be drawn repeatedly.
  bool Initialize(RenderSystem* rs) override {
    if (IsInitialized()) return true;
    // The render object has to be set first, since the next line reaches the geometry through it.
    SetRenderCommand(rs->CreateRenderObject());
    RenderGeometry* g = GetRenderCommand()->GetOrCreateRenderGeometry();
    // With no streams the geometry gets only a vertex count, which is what a vertex stage without
    // attributes needs.
    if (!streams_.empty()) {
      std::vector<const void*> data;
      std::vector<uint32_t> sizes, strides;
      for (size_t i = 0; i < streams_.size(); ++i) {
        // The pointers lead into `streams_`, which this object owns and does not change after
        // construction. The local arrays only gather the arguments for one call.
        data.push_back(streams_[i].data());
        sizes.push_back(static_cast<uint32_t>(streams_[i].size() * sizeof(float)));
        // The strides are in bytes and tightly packed. Four vertices of three floats give a size
        // of 48 and a stride of 12.
        strides.push_back(components_[i] * static_cast<uint32_t>(sizeof(float)));
      }
      g->SetVertexStreams(data.data(), sizes.data(), strides.data(), nullptr, static_cast<uint8_t>(data.size()));
    }
    // The range is given in triangles: a strip of n vertices holds n - 2, so the four vertices
    // used by these tests make two.
    g->SetArrayRange(kPrimitiveTriangleStrip, 0, vertices_ - 2, 0);
    state_.SetTechniqueId(technique_);
    SetInitialized(true);
    return true;
  }

  // Returns false when the technique has no first pass or the pass has no program, as happens with
  // a technique built from empty texts. A binder can therefore use the pass and its program
  // without checking them.
  bool BindParameters(RenderDrawParameter* p) override {
    TechniquePass* pass = p->technique != nullptr ? p->technique->GetPass(0) : nullptr;
    if (pass == nullptr || pass->GetProgram() == nullptr) return false;
    if (binder_) binder_(pass);
    return true;
  }

 private:
  uint64_t technique_;
  std::vector<std::vector<float>> streams_;
  std::vector<uint32_t> components_;
  uint32_t vertices_;
  Binder binder_;
};

// The matrix is symmetric, so it reads the same by rows or by columns and no transpose is needed
// when it is uploaded.
const float kBtIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Sets the identity matrix as member 0 of the vertex stage and `color` as
// member 0 of the pixel stage (the layout of TECH_COLOR).
BtRenderer::Binder BtColorBinder(std::vector<float> color) {
  // The colour is captured by value, so the binder stays usable after the caller's vector is gone.
  // It must hold four floats, because its data is passed on as a vec4.
  return [color](TechniquePass* pass) {
    SetPassMat4(pass, 0, 0, kBtIdentity);
    SetPassVec4(pass, 1, 0, color.data());
  };
}

// A full-screen strip in clip space, three floats a vertex.
const std::vector<float> kBtQuadXyz = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};

// --- test techniques on the shared vertex stages --------------------------------------------

// Colour = (vTexCoord, 0, 1): shows which corner each vertex went to.
const char kBtCoordFragText[] =
    "#version 300 es\n"
    "precision mediump float;\n"
    "in mediump vec2 vTexCoord;\n"
    "layout(location = 0) out vec4 oFragColor;\n"
    "void main() { oFragColor = vec4(vTexCoord, 0.0, 1.0); }\n";
// The stage has no parameters, and vTexCoord is its only input. Any vertex stage that writes
// vTexCoord can be linked with it, as the two techniques below do.
const GeneratedStageDesc kBtCoordFrag = {"TEST_COORD_FRAG", "COORD_FRAG", kBuiltinStageTag, nullptr,         0,
                                         {nullptr, 0},      {nullptr, 0}, {0, nullptr, 0},  {0, nullptr, 0}, nullptr,
                                         kBtCoordFragText};
// This technique and the next differ only in name and vertex stage, so a difference in the picture
// comes from where the vertex stage takes its position and texture coordinate.
const GeneratedTechniqueDesc kBtQuadCoordTech = {
    "TEST_QUAD_COORD", &kBuiltinScreenQuadVertex, &kBtCoordFrag, nullptr, -1, -1, nullptr, nullptr, -1};
const GeneratedTechniqueDesc kBtVboCoordTech = {
    "TEST_VBO_COORD", &kBuiltinScreenQuadVboVertex, &kBtCoordFrag, nullptr, -1, -1, nullptr, nullptr, -1};

// A second library with its own "TECH_COLOR": other stages, always green.
const char kBtOtherColorVert[] =
    "#version 300 es\n"
    "layout(location = 0) in vec3 position;\n"
    "void main() { gl_Position = vec4(position, 1.0); }\n";
// g_color is read but multiplied by zero. The parameter described below has a matching uniform in
// the text, while the output stays green whatever the binder writes.
const char kBtOtherColorFrag[] =
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform vec4 g_color;\n"
    "layout(location = 0) out vec4 oFragColor;\n"
    "void main() { oFragColor = vec4(0.0, 1.0, 0.0, 1.0) + g_color * 0.0; }\n";
const VertexAttributeDesc kBtOtherAttributes[] = {{"position", 0, 3, kVertexComponentFloat, kAttribInputVec3, 0, 0}};
// The single vec4 starts at offset 0 and fills the 16 bytes that the stage description gives for
// its own parameters.
const GeneratedParamMember kBtOtherFragMembers[] = {{kShaderParamVec4, "", "g_color", 1, 0, nullptr, 0}};
const GeneratedStageDesc kBtOtherVert = {
    "TEST_CARD_COLOR_VERT", "CARD_COLOR_VERT", 20,      kBtOtherAttributes, 1, {nullptr, 0}, {nullptr, 0},
    {0, nullptr, 0},        {0, nullptr, 0},   nullptr, kBtOtherColorVert};
const GeneratedStageDesc kBtOtherFrag = {
    "TEST_CARD_COLOR_FRAG",       "CARD_COLOR_FRAG", 20,      nullptr,          0, {nullptr, 0}, {nullptr, 0},
    {16, kBtOtherFragMembers, 1}, {0, nullptr, 0},   nullptr, kBtOtherColorFrag};
// The name equals that of the built-in colour technique, while the id and both stage names differ.
// LibrariesNeverShareAProgramOfTheSameName depends on this clash.
const GeneratedTechniqueDesc kBtOtherColorTech = {"TECH_COLOR", &kBtOtherVert, &kBtOtherFrag, nullptr, -1,
                                                  -1,           nullptr,       nullptr,       -1};
// The id is handed out at run time during static initialisation, so its number can change with the
// link order. Compare against this constant and never against a literal.
const uint64_t kBtOtherColorId = AllocTechniqueId();

class BtOtherLibrary : public GeneratedTechniqueLibrary {
 protected:
  // The manager gets a pointer to the table, so the table is static and outlives the call. An
  // entry holds the address of its id instead of the value. `count` has to match the number of
  // entries.
  const GeneratedTechniqueEntry* GetTechniqueTable(uint32_t* count) const override {
    static const GeneratedTechniqueEntry kTable[] = {{&kBtOtherColorId, &kBtOtherColorTech}};
    *count = 1;
    return kTable;
  }
};

// --- fixture -----------------------------------------------------------------------------------

class BuiltinLibraryGlTest : public ::testing::Test {
 protected:
  // The library can only be added once the render system has a manager. After that, techniques and
  // blocks are built when a test first asks for them, so each test starts with none of the
  // library's techniques requested.
  void SetUp() override {
    ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl_, kBtSize, &rs_));
    rm_ = rs_->GetRenderManager();
    library_ = new BuiltinTechniqueLibrary();
    ASSERT_TRUE(rm_->AddTechniqueLibrary(library_));
    // This gives up the reference that came with `new`. The manager keeps the library alive from
    // here on, so `library_` is a borrowed pointer that must not be used after TearDown.
    library_->Release();
    parameter_.render_system = rs_.Get();
  }
  // The render system is destroyed while `egl_` still exists, because its GL objects can only be
  // deleted with their context present. `rm_` and `library_` dangle afterwards.
  void TearDown() override {
    rs_->Destroy();
    rs_.Reset();
  }

  // Looks the technique up, which builds it on the first request, and returns its program without
  // passing on a reference. The result is null for an unknown id, for a pass count other than one
  // and for a pass without a program. The cast holds because the fixture's render system is the
  // OpenGL one.
  OGLShaderProgram* ProgramOf(uint64_t id) {
    Technique* t = rm_->FindTechnique(id);
    if (t == nullptr || t->GetPassCount() != 1) return nullptr;
    return static_cast<OGLShaderProgram*>(t->GetPass(0)->GetProgram());
  }

  // Clears the surface to black and makes `program` current straight
  // through GL, with the identity transform and its sampler on unit 0.
  void UseTexturedProgram(OGLShaderProgram* program) {
    const GLuint name = program->GetProgramName();
    glViewport(0, 0, kBtSize, kBtSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The program must be current before the two uniform calls, because glUniform* writes to the
    // current program. A name the program lacks yields location -1, which GL ignores without an
    // error, so a misspelt uniform shows up only in the pixels.
    glUseProgram(name);
    glUniformMatrix4fv(glGetUniformLocation(name, "g_mvpMatrix"), 1, GL_FALSE, kBtIdentity);
    glUniform1i(glGetUniformLocation(name, "g_texSampler"), 0);
  }

  // Clears the surface to black and draws `r` over all of it.
  void Draw(BtRenderer* r) {
    // Viewport and clear go through the render system here, not straight to GL as in
    // UseTexturedProgram, so they take the same route as the draw that follows.
    Viewport vp;
    vp.width = kBtSize;
    vp.height = kBtSize;
    rs_->SetViewport(vp);
    Vector4f black;
    black.x = black.y = black.z = 0.0f;
    black.w = 1.0f;
    rs_->Clear(kClearColor, black, 0, 1.0f);
    // Does its work only on the first draw of `r`. It must come before Render, which needs the
    // render object and the technique id set there.
    r->Initialize(rs_.Get());
    r->Render(&parameter_);
    glFinish();
  }

  // Members are destroyed in reverse order, so the EGL context, declared first, goes last and
  // outlives the render system even if TearDown did not get to release it.
  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  RenderManager* rm_ = nullptr;
  BuiltinTechniqueLibrary* library_ = nullptr;
  RenderDrawParameter parameter_;
};

// Compares channel by channel, with the tolerance included. Vectors of different length never
// match. A colour of 0.5 is 127.5 of 255 and may be stored as 127 or 128; both pass for an
// expected 128 with tolerance 1.
bool BtNear(const std::vector<int>& got, const std::vector<int>& want, int tolerance) {
  if (got.size() != want.size()) return false;
  for (size_t i = 0; i < got.size(); ++i) {
    if (abs(got[i] - want[i]) > tolerance) return false;
  }
  return true;
}

// --- id table ----------------------------------------------------------------------------------

TEST(BuiltinTableTest, IdsAreTakenInTableOrder) {
  std::set<uint64_t> seen;
  for (uint32_t i = 0; i < kBuiltinTableSize; ++i) {
    SCOPED_TRACE(i);
    const uint64_t id = BuiltinTableId(i);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(id >> 32, 0u);  // plain ids: no selector, no lighting kind
    EXPECT_TRUE(seen.insert(id).second);
    // One static initialiser takes them one after another.
    if (i > 0) {
      EXPECT_EQ(id, BuiltinTableId(i - 1) + 1);
    }
    ASSERT_NE(BuiltinTableName(i), nullptr);
  }
  // An index equal to the table size is the first one out of range and gives 0 or null. Since the
  // loop has shown that no entry has id 0, callers can take 0 to mean "no entry".
  EXPECT_EQ(BuiltinTableId(kBuiltinTableSize), 0u);
  EXPECT_EQ(BuiltinTableName(kBuiltinTableSize), nullptr);
  // These checks pin the table's layout: techniques come first, the compute pass sits at 43 and
  // the two pipeline blocks at 44 and 45. A row inserted anywhere before them shifts the ids and
  // the names checked here.
  EXPECT_EQ(BuiltinTableId(0), builtin::TECH_TEXTURE_CHECK);
  EXPECT_EQ(BuiltinTableId(1), builtin::TECH_COLOR);
  EXPECT_EQ(BuiltinTableId(42), builtin::CUBEMAP_PASS);
  EXPECT_EQ(BuiltinTableId(43), builtin::COMP_FP_CULLING_LIGHT);
  EXPECT_EQ(BuiltinTableId(44), builtin::PIPELINE_FOG_PARAM);
  EXPECT_EQ(BuiltinTableId(45), builtin::PIPELINE_DIRECT_LIGHT_SHADOW);
  // The comparison is case-sensitive, and the table really has a lower-case l in this name.
  // Tidying the spelling on one side only breaks the check.
  EXPECT_STREQ(BuiltinTableName(2), "TECH_POST_BlOOM_EFFECT");
  EXPECT_STREQ(BuiltinTableName(35), "FSR1_EASU");
  EXPECT_STREQ(BuiltinTableName(44), "PipelineFogParam");
  EXPECT_STREQ(BuiltinTableName(45), "PipelineDirectLightShadow");
  // Every descriptor present carries its table name (passes "Pass" + name).
  for (uint32_t i = 0; i < kBuiltinTechniqueCount; ++i) {
    if (const GeneratedTechniqueDesc* desc = BuiltinTechniqueDesc(i)) {
      EXPECT_STREQ(desc->name, BuiltinTableName(i));
    }
  }
  // The compute pass has a row, and so an id and a name, but no technique descriptor. Code that
  // walks the descriptors has to accept null.
  EXPECT_EQ(BuiltinTechniqueDesc(kBuiltinComputeIndex), nullptr);
}

// --- utility techniques --------------------------------------------------------------------

TEST_F(BuiltinLibraryGlTest, TechColorDrawsItsColour) {
  // The three floats per vertex go to location 0. The green value 0.5 lands between two 8-bit
  // steps, which is why the pixels are compared with a tolerance of 1.
  BtRenderer r(builtin::TECH_COLOR, {kBtQuadXyz}, {3}, 4, BtColorBinder({1.0f, 0.5f, 0.0f, 1.0f}));
  Draw(&r);
  EXPECT_TRUE(BtNear(egl_test::ReadPixel(0, 0), {255, 128, 0, 255}, 1));
  // A point on the right edge, at half height, next to the corner checked above: together they
  // show that the strip reaches both sides of the surface.
  EXPECT_TRUE(BtNear(egl_test::ReadPixel(kBtSize - 1, kBtSize / 2), {255, 128, 0, 255}, 1));

  Technique* t = rm_->FindTechnique(builtin::TECH_COLOR);
  ASSERT_NE(t, nullptr);
  TechniquePass* pass = t->GetPass(0);
  EXPECT_EQ(pass->GetName(), "PassTECH_COLOR");
  EXPECT_EQ(pass->GetSamplerCount(), 0u);
  EXPECT_EQ(pass->GetBlendState(), nullptr);
  ASSERT_NE(pass->GetProgram(), nullptr);
  EXPECT_EQ(pass->GetProgram()->GetVertexShader()->GetAttribute(), kBuiltinColorTag);
  EXPECT_EQ(pass->GetProgram()->GetPixelShader()->GetAttribute(), kBuiltinColorTag);
  EXPECT_NE(rm_->FindVertexLayoutByName("COLOR_VERT_LAYOUT"), nullptr);
  // GL keeps an error flag set until it is read, so this one check also reports an error raised by
  // any earlier GL call in the test.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(BuiltinLibraryGlTest, SameTechniqueTwiceBuildsOnce) {
  // Baselines are taken before the first lookup, as the lookup is what builds. Checking
  // differences instead of totals keeps the test independent of what the manager already holds.
  const size_t programs = rm_->GetProgramCount();
  const size_t stages = rm_->GetVertexShaderCount() + rm_->GetPixelShaderCount();
  Technique* first = rm_->FindTechnique(builtin::TECH_COLOR);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(rm_->GetProgramCount(), programs + 1);
  EXPECT_EQ(rm_->FindTechnique(builtin::TECH_COLOR), first);
  EXPECT_EQ(rm_->GetProgramCount(), programs + 1);
  // The difference is 2, one vertex and one pixel stage. A second build would have registered more
  // or returned another pointer above.
  EXPECT_EQ(rm_->GetVertexShaderCount() + rm_->GetPixelShaderCount(), stages + 2);
}

TEST_F(BuiltinLibraryGlTest, TextureCheckSamplesItsTextureWithAlphaBlend) {
  OGLShaderProgram* program = ProgramOf(builtin::TECH_TEXTURE_CHECK);
  ASSERT_NE(program, nullptr);
  ASSERT_TRUE(program->IsValid());
  TechniquePass* pass = rm_->FindTechnique(builtin::TECH_TEXTURE_CHECK)->GetPass(0);
  ASSERT_EQ(pass->GetSamplerCount(), 1u);
  EXPECT_EQ(pass->GetSamplerState(0)->GetDesc().filter, 7u);
  EXPECT_EQ(pass->GetSamplerState(0)->GetDesc().wrap_s, 1u);
  ASSERT_NE(pass->GetBlendState(), nullptr);
  // Colour and alpha use the same pair of factors. Only the pass's description is checked: the
  // draw below goes straight through GL and applies neither this blend state nor the pass's
  // sampler state.
  const BlendDesc& blend = pass->GetBlendState()->GetDesc();
  EXPECT_EQ(blend.enable, 1u);
  EXPECT_EQ(blend.color_src, 4u);
  EXPECT_EQ(blend.color_dst, 5u);
  EXPECT_EQ(blend.alpha_src, 4u);
  EXPECT_EQ(blend.alpha_dst, 5u);

  // 2x1 texture: left red, right blue. The strip is drawn from positions
  // offset by pos_offset (the left half of the quad moved right by one unit
  // shows the texture's full width over the right half of the screen).
  const uint8_t texels[8] = {255, 0, 0, 255, 0, 0, 255, 255};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  // The default minification filter expects mipmaps. This texture has level 0 only and would be
  // incomplete, sampling as black, without a filter that ignores mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  UseTexturedProgram(program);
  // The quad spans x from -1 to 0, and the offset moves it to 0 to 1, that is columns 16 to 31.
  // The texture's width is spread over these 16 columns, so red turns to blue at column 24.
  const float xyz[12] = {-1, -1, 0, 0, -1, 0, -1, 1, 0, 0, 1, 0};
  const float uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  const float offset[3] = {1, 0, 0};
  // With no buffer bound, the last argument of glVertexAttribPointer is an address in client
  // memory. The arrays therefore have to stay in scope until the draw call.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, xyz);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 8, uv);
  // With its array disabled, location 2 takes the constant set by the next call for every vertex,
  // so one offset serves the whole strip.
  glDisableVertexAttribArray(2);
  glVertexAttrib3fv(2, offset);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // The arrays point at locals of this test, so they are switched off before a later draw could
  // read them.
  glDisableVertexAttribArray(0);
  glDisableVertexAttribArray(1);
  glUseProgram(0);

  EXPECT_EQ(egl_test::ReadPixel(2, 16), (std::vector<int>{0, 0, 0, 255}));  // left half: nothing drawn
  // Column 18 lies at (18.5 - 16) / 16 = 0.16 of the texture's width, in the red texel; column 30
  // on the next line lies at 0.91, in the blue one. Nearest filtering makes the exact comparison
  // possible.
  EXPECT_EQ(egl_test::ReadPixel(kBtSize / 2 + 2, 16), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(egl_test::ReadPixel(kBtSize - 2, 16), (std::vector<int>{0, 0, 255, 255}));
  glDeleteTextures(1, &texture);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(BuiltinLibraryGlTest, CubemapPassSamplesTheDirection) {
  OGLShaderProgram* program = ProgramOf(builtin::CUBEMAP_PASS);
  ASSERT_NE(program, nullptr);
  ASSERT_TRUE(program->IsValid());
  TechniquePass* pass = rm_->FindTechnique(builtin::CUBEMAP_PASS)->GetPass(0);
  ASSERT_EQ(pass->GetSamplerCount(), 1u);
  EXPECT_EQ(pass->GetSamplerState(0)->GetDesc().filter, 11u);
  EXPECT_EQ(pass->GetSamplerState(0)->GetDesc().wrap_t, 3u);
  EXPECT_EQ(program->GetVertexShader()->GetAttribute(), kBuiltinCubemapTag);

  // Six 1x1 faces (+X, -X, +Y, -Y, +Z, -Z) of distinct colours, alpha 0
  // (the pass writes alpha 1).
  const uint8_t faces[6][4] = {{255, 0, 0, 0},   {0, 255, 0, 0},   {0, 0, 255, 0},
                               {255, 255, 0, 0}, {0, 255, 255, 0}, {255, 0, 255, 0}};
  GLuint cube = 0;
  glGenTextures(1, &cube);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  // The six face targets are consecutive enum values in the order of the array, so `f` picks both
  // target and colour. All six are needed, at the same size, for the cube map to be complete.
  for (int f = 0; f < 6; ++f) {
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, faces[f]);
  }
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  UseTexturedProgram(program);
  // Left half looks along -Y, right half along +Z (two strips of 4).
  const float xy[16] = {-1, -1, 0, -1, -1, 1, 0, 1, 0, -1, 1, -1, 0, 1, 1, 1};
  // The four vertices of a strip share one direction, so interpolation cannot change it and each
  // half of the screen samples a single face.
  const float dir[24] = {0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, xy);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 12, dir);
  // Two draws, starting at vertex 0 and vertex 4, keep the halves apart. One strip of eight would
  // add triangles that join them and blend the two directions.
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDrawArrays(GL_TRIANGLE_STRIP, 4, 4);
  glDisableVertexAttribArray(0);
  glDisableVertexAttribArray(1);
  glUseProgram(0);

  // Column 4 is in the left half and column 28 in the right. Alpha reads 255 although the faces
  // hold 0, which shows that the shader writes it and does not pass the texel's alpha on.
  EXPECT_EQ(egl_test::ReadPixel(4, 16), (std::vector<int>{255, 255, 0, 255}));            // -Y face (index 3)
  EXPECT_EQ(egl_test::ReadPixel(kBtSize - 4, 16), (std::vector<int>{0, 255, 255, 255}));  // +Z face (index 4)
  glDeleteTextures(1, &cube);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- shared vertex stages -------------------------------------------------------------------

TEST_F(BuiltinLibraryGlTest, ScreenQuadStageCoversTheScreenWithoutAttributes) {
  // The technique is built directly under a fresh id, without a library that lists it. ProgramOf
  // finds it because the build registers it with the manager.
  const uint64_t id = AllocTechniqueId();
  ASSERT_TRUE(BuildGeneratedTechnique(rs_.Get(), kRenderSystemGLES3, id, kBtQuadCoordTech));
  OGLShaderProgram* program = ProgramOf(id);
  ASSERT_NE(program, nullptr);
  ASSERT_TRUE(program->IsValid());
  // A stage without attributes still gets a vertex layout, only with an empty mask, so code that
  // follows the layout pointer needs no special case here.
  EXPECT_EQ(program->GetVertexShader()->GetVertexLayout()->GetName(), "KQ_SCREEN_TEXTURE_VERT_LAYOUT");
  EXPECT_EQ(program->GetVertexShader()->GetVertexLayout()->GetAttributeMask(), 0u);

  // No vertex stream at all: four vertex numbers make the strip.
  BtRenderer r(id, {}, {}, 4, nullptr);
  Draw(&r);
  // Starts at 0, so the query's result matters only together with the GL error check at the end of
  // the test, which would report a failed query.
  GLint enabled = 0;
  glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  EXPECT_EQ(enabled, 0);
  // Pixel (x, y) shows vTexCoord = ((x + 0.5) / size, (y + 0.5) / size).
  for (int x : {0, kBtSize / 2, kBtSize - 1}) {
    for (int y : {0, kBtSize - 1}) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      // The + 0.5f rounds to the nearest step before the cast cuts off the fraction. Columns 0, 16
      // and 31 give 4, 131 and 251; the tolerance of 2 leaves room for mediump interpolation.
      const int u = static_cast<int>((x + 0.5f) / kBtSize * 255.0f + 0.5f);
      const int v = static_cast<int>((y + 0.5f) / kBtSize * 255.0f + 0.5f);
      EXPECT_TRUE(BtNear(egl_test::ReadPixel(x, y), {u, v, 0, 255}, 2));
    }
  }

  // A second technique on the stage reuses the registered stage.
  const size_t vertex_stages = rm_->GetVertexShaderCount();
  const uint64_t again = AllocTechniqueId();
  // Only the technique's name is new; both stage descriptors are the ones used above. The
  // unchanged count and the equal pointer below show that the vertex stage was found and not
  // created again.
  const GeneratedTechniqueDesc second = {
      "TEST_QUAD_COORD_2", &kBuiltinScreenQuadVertex, &kBtCoordFrag, nullptr, -1, -1, nullptr, nullptr, -1};
  ASSERT_TRUE(BuildGeneratedTechnique(rs_.Get(), kRenderSystemGLES3, again, second));
  EXPECT_EQ(rm_->GetVertexShaderCount(), vertex_stages);
  EXPECT_EQ(ProgramOf(again)->GetVertexShader(), program->GetVertexShader());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(BuiltinLibraryGlTest, VboStageReadsPositionAndTexcoordStreams) {
  const uint64_t id = AllocTechniqueId();
  ASSERT_TRUE(BuildGeneratedTechnique(rs_.Get(), kRenderSystemGLES3, id, kBtVboCoordTech));
  ASSERT_NE(ProgramOf(id), nullptr);
  ASSERT_TRUE(ProgramOf(id)->IsValid());
  // Texcoords flipped in x: stream 1 must reach location 1.
  BtRenderer r(id, {kBtQuadXyz, {1, 0, 0, 0, 1, 1, 0, 1}}, {3, 2}, 4, nullptr);
  Draw(&r);
  // The bottom left vertex has texture coordinate (1, 0). At the first pixel centre u is 1 - 0.5 /
  // 32, about 251 of 255, and v is 0.5 / 32, about 4. Unflipped or missing coordinates would give
  // other values.
  EXPECT_TRUE(BtNear(egl_test::ReadPixel(0, 0), {251, 4, 0, 255}, 2));
  EXPECT_TRUE(BtNear(egl_test::ReadPixel(kBtSize - 1, kBtSize - 1), {4, 251, 0, 255}, 2));
}

// --- two libraries with a technique of the same name -------------------------------------

TEST_F(BuiltinLibraryGlTest, LibrariesNeverShareAProgramOfTheSameName) {
  BtOtherLibrary* other = new BtOtherLibrary();
  ASSERT_TRUE(rm_->AddTechniqueLibrary(other));
  other->Release();

  OGLShaderProgram* mine = ProgramOf(builtin::TECH_COLOR);
  OGLShaderProgram* theirs = ProgramOf(kBtOtherColorId);
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(mine->GetName(), "TECH_COLOR");
  EXPECT_EQ(theirs->GetName(), "TECH_COLOR");
  // Both programs carry the same name, so a lookup by name alone would hand the first one built to
  // the second technique. The stage names below confirm which texts each program was made from.
  EXPECT_NE(mine, theirs);
  EXPECT_EQ(theirs->GetVertexShader()->GetName(), "TEST_CARD_COLOR_VERT");
  EXPECT_EQ(mine->GetVertexShader()->GetName(), "VITREL_COLOR_VERT");

  // Each draws with its own program, whichever was built first.
  BtRenderer red(builtin::TECH_COLOR, {kBtQuadXyz}, {3}, 4, BtColorBinder({1, 0, 0, 1}));
  Draw(&red);
  EXPECT_EQ(egl_test::ReadPixel(5, 5), (std::vector<int>{255, 0, 0, 255}));
  // This vertex stage has no matrix parameter, so BtColorBinder does not fit and only the pixel
  // stage's colour is set. The colour is blue on purpose: the built-in program would show it,
  // while this library's program stays green.
  BtRenderer green(kBtOtherColorId, {kBtQuadXyz}, {3}, 4, [](TechniquePass* pass) {
    const float blue[4] = {0, 0, 1, 1};
    SetPassVec4(pass, 1, 0, blue);
  });
  Draw(&green);
  EXPECT_EQ(egl_test::ReadPixel(5, 5), (std::vector<int>{0, 255, 0, 255}));
}

// --- ids outside the table, level 2 -------------------------------------------------------

TEST_F(BuiltinLibraryGlTest, IdsOutsideTheirSlotBuildAndRegisterNothing) {
  // The counts are compared again at the end. They would reveal a stage or program that was
  // registered on the way although no technique can be found under the id.
  const size_t techniques = rm_->GetTechniqueCount();
  const size_t programs = rm_->GetProgramCount();
  const size_t stages = rm_->GetVertexShaderCount() + rm_->GetPixelShaderCount();
  const uint64_t foreign = AllocTechniqueId();
  // The ids are zero, one that no table holds, the compute pass, a pipeline block, and the colour
  // technique with a pass selector in its upper bits. The last shows that the whole 64-bit id has
  // to match, not just its low half.
  const uint64_t technique_ids[] = {0, foreign, builtin::COMP_FP_CULLING_LIGHT, builtin::PIPELINE_FOG_PARAM,
                                    TechniqueKey::SetPassSelector(builtin::TECH_COLOR, PASSPREZ << 32)};
  for (uint64_t id : technique_ids) {
    // The library is asked directly, then through the manager's lookup, which also builds on
    // demand. Neither way may produce anything.
    library_->CreateTechnique(id);
    EXPECT_EQ(rm_->FindTechnique(id), nullptr);
  }
  // Here and in the next loop, ids that are valid for another kind of object are mixed in. A table
  // row answers only to the create call of its own kind.
  for (uint64_t id : {uint64_t{0}, foreign, builtin::TECH_COLOR, builtin::COMP_FP_CULLING_LIGHT}) {
    library_->CreatePipelineBlock(id);
    EXPECT_EQ(rm_->FindUniformBlock(id), nullptr);
  }
  for (uint64_t id : {uint64_t{0}, foreign, builtin::TECH_COLOR, builtin::PIPELINE_FOG_PARAM}) {
    library_->CreateComputePass(id);
    EXPECT_EQ(rm_->FindComputeTechnique(id), nullptr);
  }
  EXPECT_EQ(rm_->GetTechniqueCount(), techniques);
  EXPECT_EQ(rm_->GetProgramCount(), programs);
  EXPECT_EQ(rm_->GetVertexShaderCount() + rm_->GetPixelShaderCount(), stages);
}

// Level 2 (OpenGL ES 2.0): the stages without a GLSL ES 1.00 text get
// empty texts; the texture copy, which a view drawing into its own frame
// buffer needs to reach the surface, gets its own.
TEST(BuiltinLibraryLevelTest, LevelTwoStagesGetEmptyTextsButTheTextureCopy) {
  // The recording render system keeps the arguments of its stage creation calls, so the texts
  // chosen for level 2 can be examined without a GL context.
  SmartPtr<technique_test::GtRenderSystem> rs =
      SmartPtr<technique_test::GtRenderSystem>::Adopt(new technique_test::GtRenderSystem(kRenderSystemGLES2));
  RenderManager* rm = rs->GetRenderManager();
  BuiltinTechniqueLibrary* library = new BuiltinTechniqueLibrary();
  ASSERT_TRUE(rm->AddTechniqueLibrary(library));
  library->Release();
  int built = 0;
  for (uint32_t i = 0; i < kBuiltinTechniqueCount; ++i) {
    if (BuiltinTechniqueDesc(i) == nullptr) continue;
    ASSERT_NE(rm->FindTechnique(BuiltinTableId(i)), nullptr) << BuiltinTableName(i);
    ++built;
  }
  // A lower bound, so that rows may gain data without a change here, while a table whose
  // descriptors are all null does not pass.
  EXPECT_GE(built, 3);
  EXPECT_EQ(library->GetLanguageLevel(), 2);
  EXPECT_FALSE(rs->vertex_calls.empty());
  int copies = 0;
  for (const auto* calls : {&rs->vertex_calls, &rs->pixel_calls}) {
    for (const auto& call : *calls) {
      const bool copy = call.name == "VITREL_TEXTURE_CHECK_VERT" || call.name == "VITREL_TEXTURE_CHECK_FRAG";
      copies += copy ? 1 : 0;
      // Checks both directions at once: the two texture copy stages must have a text, and every
      // other stage must have none.
      EXPECT_EQ(call.length != 0u, copy) << call.name;
      EXPECT_EQ(call.kind, copy ? kShaderCodeSource : kShaderCodeNone) << call.name;
    }
  }
  // One vertex and one pixel call. Fewer would mean that a name changed and the check in the loop
  // had nothing to find; more, that a stage was created twice.
  EXPECT_EQ(copies, 2);
}

TEST(BuiltinLibraryLevelGlTest, LevelTwoTechniquesHaveNoProgramOnGl) {
  devkit::HeadlessEgl egl;
  devkit::HeadlessEglOptions options;
  ASSERT_TRUE(egl.Init(options));
  SmartPtr<OGLRenderSystem> rs = SmartPtr<OGLRenderSystem>::Adopt(new OGLRenderSystem(kRenderSystemGLES2));
  rs->SetContextVersion(kRenderSystemGLES2, 0);
  ASSERT_TRUE(rs->Initialize(nullptr, 0));
  BuiltinTechniqueLibrary* library = new BuiltinTechniqueLibrary();
  ASSERT_TRUE(rs->GetRenderManager()->AddTechniqueLibrary(library));
  library->Release();
  Technique* t = rs->GetRenderManager()->FindTechnique(builtin::TECH_COLOR);
  ASSERT_NE(t, nullptr);
  // The technique and its pass exist even though no program could be made from the empty texts.
  // Callers have to test the program as well as the technique, as BtRenderer::BindParameters does.
  EXPECT_EQ(t->GetPass(0)->GetProgram(), nullptr);
  // The texture copy links from its level-2 texts.
  Technique* copy = rs->GetRenderManager()->FindTechnique(builtin::TECH_TEXTURE_CHECK);
  ASSERT_NE(copy, nullptr);
  auto* program = static_cast<OGLShaderProgram*>(copy->GetPass(0)->GetProgram());
  ASSERT_NE(program, nullptr);
  EXPECT_TRUE(program->IsValid());
  // Done explicitly while `egl` is alive. As the first local declared, the context is also the
  // last one to be destroyed.
  rs->Destroy();
}

// --- pipeline blocks -------------------------------------------------------------------------

// Both blocks declared in std140 as the shadow and fog stages read them.
const char kBtBlocksFrag[] =
    "#version 300 es\n"
    "precision highp float;\n"
    "layout(std140) uniform PipelineDirectLightShadow {\n"
    "  vec4 light_clamp; vec4 shadow_color_contact; vec4 shadow_split_offsets;\n"
    "  vec2 directional_shadow_pixel_size; vec4 pcssParam; int pssmCount; int usePssmBlend;\n"
    "  mat4 shadow_matrix1; mat4 shadow_matrix2; mat4 shadow_matrix3; mat4 shadow_matrix4;\n"
    "} _shadow;\n"
    "layout(std140) uniform PipelineFogParam {\n"
    "  vec4 fog_color_enabled; vec4 fog_sun_color_amount; float fog_depth_enabled; float fog_depth_begin;\n"
    "  float fog_depth_end; float fog_density; float fog_depth_curve; float fog_transmit_enabled;\n"
    "  float fog_transmit_curve; float fog_height_enabled; float fog_height_min; float fog_height_max;\n"
    "  float fog_height_curve;\n"
    "} _fog;\n"
    "layout(location = 0) out vec4 o;\n"
    "void main() {\n"
    "  vec4 s = _shadow.light_clamp + _shadow.shadow_color_contact + _shadow.shadow_split_offsets\n"
    "         + vec4(_shadow.directional_shadow_pixel_size, 0.0, 0.0) + _shadow.pcssParam\n"
    "         + vec4(float(_shadow.pssmCount + _shadow.usePssmBlend))\n"
    "         + _shadow.shadow_matrix1[0] + _shadow.shadow_matrix2[0] + _shadow.shadow_matrix3[0]\n"
    "         + _shadow.shadow_matrix4[0];\n"
    "  float f = _fog.fog_depth_enabled + _fog.fog_depth_begin + _fog.fog_depth_end + _fog.fog_density\n"
    "          + _fog.fog_depth_curve + _fog.fog_transmit_enabled + _fog.fog_transmit_curve\n"
    "          + _fog.fog_height_enabled + _fog.fog_height_min + _fog.fog_height_max + _fog.fog_height_curve;\n"
    "  o = s + _fog.fog_color_enabled + _fog.fog_sun_color_amount + vec4(f);\n"
    "}\n";

TEST_F(BuiltinLibraryGlTest, PipelineBlocksMatchGlStd140Layout) {
  const GLuint vs =
      gl_test::CompileShaderOrFail(GL_VERTEX_SHADER, "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n");
  // The program is linked only so that GL can be asked about its blocks, and it is never drawn.
  // GL's answers serve as the reference for the hand-kept descriptors.
  const GLuint fs = gl_test::CompileShaderOrFail(GL_FRAGMENT_SHADER, kBtBlocksFrag);
  const GLuint program = gl_test::LinkProgramOrFail(vs, fs);
  ASSERT_NE(program, 0u);

  // Members are listed in descriptor order, because the index `m` pairs the two lists. The fog
  // block is two vec4 and eleven floats, 32 + 44 = 76 bytes. In the shadow block the vec2 ends at
  // 56, pcssParam starts at 64, the two ints end at 88 and the matrices start at 96, so it ends at
  // 96 + 4 * 64 = 352.
  const struct {
    uint32_t index;
    const char* block;
    uint32_t size;
    std::vector<const char*> members;
  } blocks[] = {
      {kBuiltinFogBlockIndex,
       "PipelineFogParam",
       76,
       {"fog_color_enabled", "fog_sun_color_amount", "fog_depth_enabled", "fog_depth_begin", "fog_depth_end",
        "fog_density", "fog_depth_curve", "fog_transmit_enabled", "fog_transmit_curve", "fog_height_enabled",
        "fog_height_min", "fog_height_max", "fog_height_curve"}},
      {kBuiltinShadowBlockIndex,
       "PipelineDirectLightShadow",
       352,
       {"light_clamp", "shadow_color_contact", "shadow_split_offsets", "directional_shadow_pixel_size", "pcssParam",
        "pssmCount", "usePssmBlend", "shadow_matrix1", "shadow_matrix2", "shadow_matrix3", "shadow_matrix4"}},
  };
  for (const auto& b : blocks) {
    SCOPED_TRACE(b.block);
    const uint64_t id = BuiltinTableId(b.index);
    ParameterBlock* block = rm_->FindUniformBlock(id);  // built on demand by the library
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetName(), b.block);
    const UniformBlockDesc& desc = block->GetDesc();
    EXPECT_EQ(desc.id, id);
    EXPECT_EQ(desc.size, b.size);
    ASSERT_EQ(desc.members.size(), b.members.size());

    const GLuint index = glGetUniformBlockIndex(program, b.block);
    ASSERT_NE(index, GL_INVALID_INDEX);
    GLint gl_size = 0;
    glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_DATA_SIZE, &gl_size);
    // The block ends at its last member; GL rounds up to a whole 16 bytes.
    EXPECT_EQ(static_cast<uint32_t>(gl_size), (b.size + 15u) & ~15u);
    for (size_t m = 0; m < b.members.size(); ++m) {
      SCOPED_TRACE(b.members[m]);
      // GL names a member of a block that has an instance name by the block's name, not the
      // instance's: "PipelineFogParam.fog_density" and not "_fog.fog_density".
      const std::string qualified = std::string(b.block) + "." + b.members[m];
      const char* names[1] = {qualified.c_str()};
      GLuint uniform = GL_INVALID_INDEX;
      glGetUniformIndices(program, 1, names, &uniform);
      ASSERT_NE(uniform, GL_INVALID_INDEX);
      GLint offset = -1, type = 0;
      glGetActiveUniformsiv(program, 1, &uniform, GL_UNIFORM_OFFSET, &offset);
      glGetActiveUniformsiv(program, 1, &uniform, GL_UNIFORM_TYPE, &type);
      EXPECT_EQ(desc.members[m].offset, offset);
      EXPECT_EQ(desc.members[m].count, 1);
      // A GL type missing from this chain becomes -1 and fails the comparison, so a block member
      // of a new type needs a branch of its own here.
      const int32_t expected_type = type == GL_FLOAT        ? kShaderParamFloat
                                    : type == GL_FLOAT_VEC2 ? kShaderParamVec2
                                    : type == GL_FLOAT_VEC4 ? kShaderParamVec4
                                    : type == GL_INT        ? kShaderParamInt
                                    : type == GL_FLOAT_MAT4 ? kShaderParamMat4
                                                            : -1;
      EXPECT_EQ(desc.members[m].type, expected_type);
    }

    // A uniform buffer of the block holds at least what GL reads.
    UniformBuffer* buffer = rs_->CreateUniformBuffer();
    ASSERT_NE(buffer, nullptr);
    // The data has the descriptor's size, 76 bytes for the fog block, while GL reads 80. The
    // buffer has to make up the difference itself, which is what the size check below looks at.
    std::vector<uint8_t> data(desc.size, 0);
    ASSERT_EQ(buffer->Create(desc, data.data(), 10), 0);
    EXPECT_GE(static_cast<OGLUniformBuffer*>(buffer)->GetAccountedSize(), gl_size);
    buffer->Release();
  }
  // A second request finds the registered block.
  EXPECT_EQ(rm_->FindUniformBlock(builtin::PIPELINE_FOG_PARAM), rm_->FindUniformBlock(builtin::PIPELINE_FOG_PARAM));
  glDeleteProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
}

// A stage that reads the fog block through a block reference, drawn on Q.
const char kBtFogFragText[] =
    "#version 300 es\n"
    "precision mediump float;\n"
    "layout(std140) uniform PipelineFogParam {\n"
    "  vec4 fog_color_enabled; vec4 fog_sun_color_amount; float fog_depth_enabled; float fog_depth_begin;\n"
    "  float fog_depth_end; float fog_density; float fog_depth_curve; float fog_transmit_enabled;\n"
    "  float fog_transmit_curve; float fog_height_enabled; float fog_height_min; float fog_height_max;\n"
    "  float fog_height_curve;\n"
    "} _fog;\n"
    "uniform vec4 g_tint;\n"
    "in mediump vec2 vTexCoord;\n"
    "layout(location = 0) out vec4 oFragColor;\n"
    "void main() {\n"
    "  oFragColor = vec4(_fog.fog_color_enabled.r * g_tint.r, _fog.fog_height_curve, _fog.fog_color_enabled.b, 1.0);\n"
    "}\n";
// Member 0 stands for the whole fog block and carries the address of the block's id. It takes no
// room among the stage's own parameters: g_tint still starts at offset 0, and the 16 bytes
// declared below are just that vec4.
const GeneratedParamMember kBtFogFragMembers[] = {
    {kGeneratedBlockReference, "PipelineFogParam", "_fog", 1, 0, &builtin::PIPELINE_FOG_PARAM, 0},
    {kShaderParamVec4, "", "g_tint", 1, 0, nullptr, 0},
};
const GeneratedStageDesc kBtFogFrag = {
    "TEST_FOG_FRAG", "FOG_FRAG", kBuiltinStageTag, nullptr, 0, {nullptr, 0}, {nullptr, 0}, {16, kBtFogFragMembers, 2},
    {0, nullptr, 0}, nullptr,    kBtFogFragText};
const GeneratedTechniqueDesc kBtFogTech = {
    "TEST_FOG", &kBuiltinScreenQuadVertex, &kBtFogFrag, nullptr, -1, -1, nullptr, nullptr, -1};

TEST_F(BuiltinLibraryGlTest, BlockReferenceDrawsFromThePipelineBlock) {
  const uint64_t id = AllocTechniqueId();
  ASSERT_TRUE(BuildGeneratedTechnique(rs_.Get(), kRenderSystemGLES3, id, kBtFogTech));
  ASSERT_NE(ProgramOf(id), nullptr);
  ASSERT_TRUE(ProgramOf(id)->IsValid());

  ParameterBlock* block = rm_->FindUniformBlock(builtin::PIPELINE_FOG_PARAM);
  ASSERT_NE(block, nullptr);
  const UniformBlockDesc& desc = block->GetDesc();
  // 76 bytes make 19 floats. The last one, index 18, is fog_height_curve at byte offset 72.
  std::vector<float> values(desc.size / sizeof(float), 0.0f);
  values[0] = 1.0f;        // fog_color_enabled.r
  values[2] = 0.5f;        // fog_color_enabled.b
  values[72 / 4] = 0.25f;  // fog_height_curve, the last member
  UniformBuffer* buffer = rs_->CreateUniformBuffer();
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(buffer->Create(desc, reinterpret_cast<const uint8_t*>(values.data()), 10), 0);

  // The lambda holds a plain pointer, so the buffer may only be released after the draw. A failed
  // ASSERT inside leaves the lambda alone; the test goes on to draw and read the pixel.
  BtRenderer r(id, {}, {}, 4, [buffer](TechniquePass* pass) {
    ShaderParameter* table = pass->GetStageParameter(1);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->GetMember(0).binding, builtin::PIPELINE_FOG_PARAM);
    // The index is the position in the member list, so 0 is the block reference and 1, used for
    // the tint below, is g_tint.
    table->SetBlockReference(0, buffer);
    const float tint[4] = {1, 1, 1, 1};
    SetPassVec4(pass, 1, 1, tint);
  });
  Draw(&r);
  // Red is 1.0 times the tint, green is the last member, 0.25 * 255 = 63.75, and blue is 0.5 * 255
  // = 127.5. The green value shows that the buffer is bound and filled up to its end.
  EXPECT_TRUE(BtNear(egl_test::ReadPixel(kBtSize / 2, kBtSize / 2), {255, 64, 128, 255}, 1));
  buffer->Release();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- the whole table -------------------------------------------------------------------------

TEST_F(BuiltinLibraryGlTest, EveryTechniqueWithDataCompilesAndLinks) {
  int linked = 0;
  for (uint32_t i = 0; i < kBuiltinTechniqueCount; ++i) {
    const GeneratedTechniqueDesc* desc = BuiltinTechniqueDesc(i);
    const uint64_t id = BuiltinTableId(i);
    SCOPED_TRACE(BuiltinTableName(i));
    // A row without data must give no technique at all, not an empty one, so callers can tell it
    // apart by the null result.
    if (desc == nullptr) {
      EXPECT_EQ(rm_->FindTechnique(id), nullptr);
      continue;
    }
    Technique* t = rm_->FindTechnique(id);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetPassCount(), 1u);
    TechniquePass* pass = t->GetPass(0);
    EXPECT_EQ(pass->GetName(), std::string("Pass") + BuiltinTableName(i));
    ASSERT_NE(pass->GetProgram(), nullptr);
    EXPECT_TRUE(pass->GetProgram()->IsValid());
    // One sampler per own slot of the pixel stage.
    const ShaderParameter* own = pass->GetProgram()->GetPixelShader()->GetParameter(kShaderSetOwn);
    // A pixel stage with no parameters of its own has no table here, and its pass must then have
    // no samplers.
    EXPECT_EQ(pass->GetSamplerCount(), own != nullptr ? own->GetTextureSlotCount() : 0u);
    ++linked;
  }
  // Keeps the test from passing on a table in which every row was skipped for lack of data.
  EXPECT_GE(linked, 3);

  // The compute pass needs ES 3.1.
  if (kBuiltinLightCullingPass != nullptr && egl_.es_minor_version() >= 1) {
    ComputePass* pass = rm_->FindComputeTechnique(builtin::COMP_FP_CULLING_LIGHT);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->GetName(), "PassCOMP_FP_CULLING_LIGHT");
    ASSERT_NE(pass->GetProgram(), nullptr);
    EXPECT_TRUE(pass->GetProgram()->IsValid());
  }
  EXPECT_NE(rm_->FindUniformBlock(builtin::PIPELINE_FOG_PARAM), nullptr);
  EXPECT_NE(rm_->FindUniformBlock(builtin::PIPELINE_DIRECT_LIGHT_SHADOW), nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace vitrel
