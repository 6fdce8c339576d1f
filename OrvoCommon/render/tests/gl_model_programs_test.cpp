// The model programs, built on the shared context and drawn on its 8 x 8
// surface: the joint-matrix array sized by the model's joint count, every
// array cut to the device's vertex uniform vectors, the shared lighting, the
// skin switch, the batched pieces' matrices and offsets and the OBJ colour.
#include "OrvoCommon/render/gl_model_programs.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/render/gl_builtin_programs.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"

namespace model_programs_test {

using orvo_render_test::ClearTo;
using orvo_render_test::kIdentity;
using orvo_render_test::PixelAt;
using orvo_render_test::Rgba;

// The size GL gives the active array uniform of the name; 0 when absent.
int32_t ActiveArraySize(int32_t program, const std::string& name) {
  // Asks the linked program and not the C++ declaration, so it needs a program that has been
  // built. A uniform that the linker dropped because no shader uses it is not listed and gives 0
  // as well.
  GLint count = 0;
  glGetProgramiv(static_cast<GLuint>(program), GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    char text[128] = {};
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(static_cast<GLuint>(program), static_cast<GLuint>(i), sizeof(text), nullptr, &size, &type, text);
    // GL reports an array uniform under the name of its first element, such as injointMatrix[0];
    // the plain name is accepted too, so the caller can pass the name without a subscript.
    if (std::string(text) == name + "[0]" || std::string(text) == name) return size;
  }
  return 0;
}

// Reads what the C++ program object declares, which works before anything is built. Together with
// ActiveArraySize it lets a test compare both sides. A result of 0 means either no such uniform or
// one declared with a count of 0, as after SetJointCount(0).
uint16_t DeclaredCount(const GLShaderProgram& program, const std::string& name) {
  for (const GLShaderUniform& u : program.declaredUniforms()) {
    if (u.name == name) return u.arrayCount;
  }
  return 0;
}

// The two triangles covering the surface, z = 0, with `rest` after each
// corner's x and y.
std::vector<float> Screen(const std::vector<float>& rest) { return orvo_render_test::Rectangle(-1, -1, 1, 1, rest); }

// A column-major translation.
std::vector<float> Translation(float x, float y) {
  // In column-major order elements 12 and 13 are the x and y of the fourth column. With identity
  // for the other matrices they are clip-space units, in which the surface is 2 wide: 0.5 moves a
  // shape by 2 of the 8 pixels, and 10 moves it out of sight.
  std::vector<float> m(kIdentity, kIdentity + 16);
  m[12] = x;
  m[13] = y;
  return m;
}

orvo_common::ImageRef White() { return orvo_render_test::WhiteImage(70101); }

// Gives each test its own render context on the shared GL context and a white texture, so that the
// colours read back come from the uniforms alone. A command from Command points into vertices_,
// which the next call overwrites: draw one command before making the next.
class GLModelProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves context_ and white_ null. TearDown still runs then, and resetting a null
    // pointer does nothing.
    if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
    context_ = std::make_unique<GLRenderContext>();
    white_ = context_->GetTextureManager()->GetImageTexture(White());
    ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
  }
  void TearDown() override {
    // The texture goes first, while the manager that made it can still take its GL name for
    // deletion.
    white_.reset();
    context_.reset();
  }

  // A full-surface command of the program, blending off; the vertices hold
  // x, y, z, then a normal (0, 0, 1), then `rest`.
  GLDrawCommand Command(const char* program, const std::vector<float>& rest) {
    // Rectangle supplies x and y, so this begins with z = 0 and goes on with the normal. The
    // normal therefore starts at float 3 and the caller's own values at float 6, which is where
    // the tests' At offsets count from.
    std::vector<float> after = {0.0f, 0.0f, 0.0f, 1.0f};
    after.insert(after.end(), rest.begin(), rest.end());
    vertices_ = Screen(after);
    // In bytes, with the 2 counting x and y: ten extra floats make 16 floats, a stride of 64.
    stride_ = static_cast<int32_t>((2 + after.size()) * sizeof(float));
    EXPECT_NE(context_->GetShaderManager()->GetProgram(program), nullptr);
    GLDrawCommand command;
    command.programName = program;
    command.primitive = kGLPrimitiveTriangles;
    command.vertexCount = 6;
    command.blend = false;
    command.SetAttribute("inVertex", vertices_.data(), stride_);
    command.SetAttribute("inNormal", vertices_.data() + 3, stride_);
    command.SetMat4("inProjectionMatrix", kIdentity);
    command.SetMat4("inViewMatrix", kIdentity);
    command.SetVec4("inAlpha", 1.0f, 1.0f, 1.0f, 1.0f);
    command.SetVec4("inMaterialEmissiveColor", 0.0f, 0.0f, 0.0f, 0.0f);
    // Light and eye lie far out on the z axis, so that seen from any point of the surface both
    // directions are almost the normal (0, 0, 1) and the lighting is even across it.
    command.SetVec4("inLightPos", 0.0f, 0.0f, 1000.0f, 1.0f);
    command.SetVec4("inViewPos", 0.0f, 0.0f, 1000.0f, 0.0f);
    command.SetSampler("inTextureUnit0", 0);
    command.texture0 = white_.get();
    return command;
  }
  // Attribute data `offset` floats into each vertex.
  const float* At(int offset) const { return vertices_.data() + offset; }
  void Draw(const GLDrawCommand& command) { context_->GetRenderDevice()->draw(command); }

  std::unique_ptr<GLRenderContext> context_;
  std::shared_ptr<GLTexture> white_;
  std::vector<float> vertices_;
  int32_t stride_ = 0;
};

TEST_F(GLModelProgramsTest, TheJointArrayTakesTheCountSetBeforeTheFirstBuild) {
  struct Case {
    bool set;
    int32_t count;
    int32_t array;      // elements of the source's array
    uint16_t declared;  // the declaration's count
  };
  // A fresh program has room for 200 joints. A count of 0 still needs an array of 1, because GLSL
  // has no empty arrays, while the declaration keeps the 0; the row with 1 shows that the two
  // agree again from there on.
  const Case cases[] = {{false, 0, 200, 200}, {true, 24, 24, 24}, {true, 0, 1, 0}, {true, 1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count << (c.set ? "" : " (fresh)"));
    GltfShaderProgram program;
    if (c.set) program.SetJointCount(c.count);
    EXPECT_EQ(DeclaredCount(program, "injointMatrix"), c.declared);
    // Looks for the constant in the source text as well, so a wrong size can be told apart from
    // one the linker changed.
    const std::string line = "const int kJoints = " + std::to_string(c.array) + ";";
    EXPECT_NE(strstr(program.GetVertexSource(), line.c_str()), nullptr);
    program.Use();
    ASSERT_GT(program.program(), 0);
    EXPECT_EQ(ActiveArraySize(program.program(), "injointMatrix"), c.array);
    EXPECT_EQ(program.JointCapacity(), c.array);
    program.Unuse();
  }

  // After the build only the declaration follows.
  GltfShaderProgram built;
  // The linked array keeps the size it was built with. After the later count of 30 the declaration
  // says 30 but JointCapacity stays 24, so the capacity is the number to go by when feeding
  // matrices.
  built.SetJointCount(24);
  built.Use();
  ASSERT_GT(built.program(), 0);
  built.SetJointCount(30);
  EXPECT_EQ(DeclaredCount(built, "injointMatrix"), 30);
  EXPECT_EQ(built.JointCapacity(), 24);
  built.Unuse();
}

TEST_F(GLModelProgramsTest, ArraysShrinkToTheDevicesUniformVectorsAndStillLink) {
  struct Fit {
    int32_t wanted, perElement, limit, expected;
  };
  // Under a limit of 256, 60 matrices of four vectors take 240 and leave 16 for the other
  // uniforms. A batched piece needs a matrix and an offset, five vectors, so 48 pieces also take
  // 240, where 70 would need 350. Under the larger limits the wanted count fits and is returned
  // unchanged.
  const Fit fits[] = {
      {200, kVectorsPerMatrix, 4096, 200},    {200, kVectorsPerMatrix, 256, 60},
      {70, kVectorsPerBatchedPiece, 256, 48}, {55, kVectorsPerBatchedPiece, 1024, 55},
      {0, kVectorsPerMatrix, 4096, 1},  // at least one element
      {200, kVectorsPerMatrix, 0, 60},  // no limit known: the ES 3.0 minimum
  };
  for (const Fit& f : fits) {
    SCOPED_TRACE(testing::Message() << f.wanted << " x " << f.perElement << " under " << f.limit);
    EXPECT_EQ(FitUniformArray(f.wanted, f.perElement, f.limit), f.expected);
  }

  // Forced to the ES 3.0 minimum, the three formatted programs link with
  // arrays that fit and declare what they hold.
  GltfShaderProgram gltf;
  // The limit has to be set before Use, which builds the program and fixes the array size.
  gltf.SetVertexVectorLimit(kGles3MinVertexUniformVectors);
  gltf.Use();
  ASSERT_GT(gltf.program(), 0);
  EXPECT_EQ(ActiveArraySize(gltf.program(), "injointMatrix"), 60);
  EXPECT_EQ(gltf.JointCapacity(), 60);
  gltf.Unuse();
  for (auto kind : {GLBatchedModelProgram::Kind::AssembledGltf, GLBatchedModelProgram::Kind::TileBuilding}) {
    SCOPED_TRACE(static_cast<int>(kind));
    GLBatchedModelProgram batched(kind);
    // Checked before the limit is forced, so the declaration still shows the full count of the
    // kind; the same check after the build expects 48.
    EXPECT_EQ(DeclaredCount(batched, "inTranslateMatrix"),
              kind == GLBatchedModelProgram::Kind::AssembledGltf ? kAssembleGltfPieceCount : kTileBuildingPieceCount);
    batched.SetVertexVectorLimit(kGles3MinVertexUniformVectors);
    batched.Use();
    ASSERT_GT(batched.program(), 0);
    EXPECT_EQ(batched.PieceCapacity(), 48);
    // Both arrays are indexed by piece and have to be cut to the same length, or some pieces would
    // have a matrix and no offset.
    EXPECT_EQ(ActiveArraySize(batched.program(), "inTranslateMatrix"), 48);
    EXPECT_EQ(ActiveArraySize(batched.program(), "inPositions"), 48);
    EXPECT_EQ(DeclaredCount(batched, "inTranslateMatrix"), 48);
    EXPECT_EQ(DeclaredCount(batched, "inPositions"), 48);
    batched.Unuse();
  }

  // The device of the test machine holds the full sizes.
  if (QueryVertexUniformVectors() >= kModelReservedVertexVectors + kVectorsPerMatrix * kGltfDefaultJointCount) {
    // Neither object is built here: the capacity already follows from the device's limit. On a
    // device below the bound a smaller array is the right answer, so the check is left out there.
    EXPECT_EQ(GltfShaderProgram().JointCapacity(), kGltfDefaultJointCount);
    EXPECT_EQ(GLBatchedModelProgram(GLBatchedModelProgram::Kind::TileBuilding).PieceCapacity(),
              kTileBuildingPieceCount);
  }
}

// With both dot products at 1 the expected colours follow base x (0.5 + metallic + 2.5 x
// roughness), after which emission takes 60 percent of the mix.
TEST_F(GLModelProgramsTest, TheLightScalesDiffuseByMetallicAndSpecularByRoughnessAndEmissionPullsSixtyPercent) {
  // A face towards light and eye: dot(N, L) = dot(V, R) = 1.
  struct Case {
    const char* what;
    float base[4], metallic, roughness, emissive[3], alphaW;
    float expected[4];
  };
  // Emissive red: the ambient half of the base is (0.1, 0.2, 0.3); 40 percent of it plus 60
  // percent of (1, 0, 0) is (0.64, 0.08, 0.12). Specular: 0.1 x (0.5 + 2.5) is 0.3. In the alpha
  // row 0.5 x 0.5 gives 0.25 while the colour stays as in the ambient row, so it is not
  // premultiplied.
  const Case cases[] = {
      {"ambient only", {0.2f, 0.4f, 0.6f, 1.0f}, 0, 0, {0, 0, 0}, 1, {0.1f, 0.2f, 0.3f, 1.0f}},
      {"emissive red", {0.2f, 0.4f, 0.6f, 1.0f}, 0, 0, {1, 0, 0}, 1, {0.64f, 0.08f, 0.12f, 1.0f}},
      {"diffuse", {0.2f, 0.4f, 0.6f, 1.0f}, 1, 0, {0, 0, 0}, 1, {0.3f, 0.6f, 0.9f, 1.0f}},
      {"specular", {0.1f, 0.2f, 0.0f, 1.0f}, 0, 1, {0, 0, 0}, 1, {0.3f, 0.6f, 0.0f, 1.0f}},
      {"alpha", {0.2f, 0.4f, 0.6f, 0.5f}, 0, 0, {0, 0, 0}, 0.5f, {0.1f, 0.2f, 0.3f, 0.25f}},
  };
  // One table for both programs: they have to light a surface alike although their vertex inputs
  // differ.
  for (const char* name : {gl_program_name::kGltf, gl_program_name::kTileBuilding3D}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << name << ": " << c.what);
      ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
      // Gltf: texture coordinate, weights, joints; building: the extra.
      const bool gltf = strcmp(name, gl_program_name::kGltf) == 0;
      GLDrawCommand command =
          gltf ? Command(name, {0.5f, 0.5f, 1, 0, 0, 0, 0, 0, 0, 0}) : Command(name, {0.0f, 0.0f, 0.0f});
      // Declared outside the branch so that the arrays are still alive at Draw. One piece is
      // enough, since the extra attribute names piece 0 in every vertex.
      const std::vector<float> pieceMatrix(kIdentity, kIdentity + 16);
      const std::vector<float> pieceOffset = {0.0f, 0.0f, 0.0f, 0.0f};
      if (gltf) {
        command.SetAttribute("inTextureCoord", At(6), stride_);
        command.SetAttribute("inWeight", At(8), stride_);
        command.SetAttribute("inJoint", At(12), stride_);
        command.SetMat4("inTransformMatrix", kIdentity);
        command.SetUniform("inPosition", GLUniformValue::Vec4(0, 0, 0, 0));
      } else {
        command.SetAttribute("inExtra", At(6), stride_);
        command.SetUniform("inTranslateMatrix", GLUniformValue::Array(pieceMatrix.data(), 1));
        command.SetUniform("inPositions", GLUniformValue::Array(pieceOffset.data(), 1));
      }
      // x switches the lighting on, y is the skin flag of the glTF program, z the metallic and w
      // the roughness factor.
      command.SetVec4("inMaterialOption", 1.0f, 0.0f, c.metallic, c.roughness);
      command.SetVec4("inMaterialBaseColor", c.base[0], c.base[1], c.base[2], c.base[3]);
      command.SetVec4("inMaterialEmissiveColor", c.emissive[0], c.emissive[1], c.emissive[2], 0.0f);
      // Replaces the value that Command set under the same name; the alpha row depends on the
      // later one being used.
      command.SetVec4("inAlpha", 1.0f, 1.0f, 1.0f, c.alphaW);
      Draw(command);
      const Rgba p = PixelAt(4, 4);
      // The tolerance of 2 steps in 255 takes up the rounding to 8 bits and the slight slant of
      // light and eye.
      EXPECT_NEAR(p.r, c.expected[0] * 255, 2);
      EXPECT_NEAR(p.g, c.expected[1] * 255, 2);
      EXPECT_NEAR(p.b, c.expected[2] * 255, 2);
      EXPECT_NEAR(p.a, c.expected[3] * 255, 2);
    }
  }
}

TEST_F(GLModelProgramsTest, TheSkinMovesVerticesOnlyWhenItsFlagIsOne) {
  // Every vertex hangs fully on joint 1, which moves the surface away.
  const std::vector<float> joints = [] {
    // Joint 0 keeps the identity and joint 1 gets the shift, 32 floats in all. A skinned vertex
    // lands near x = 10, outside the clip range of -1 to 1, so a working skin shows as an undrawn
    // surface.
    std::vector<float> m(kIdentity, kIdentity + 16);
    const std::vector<float> away = Translation(10.0f, 0.0f);
    m.insert(m.end(), away.begin(), away.end());
    return m;
  }();
  struct Case {
    float flag;
    bool feedJoints, drawn;
  };
  // The 0.999 row shows that the flag has to be exactly one and is not rounded, and the row
  // without joints that an unskinned model draws with no matrices fed.
  for (const Case& c :
       {Case{1.0f, true, false}, Case{0.0f, true, true}, Case{0.0f, false, true}, Case{0.999f, true, true}}) {
    SCOPED_TRACE(testing::Message() << "flag " << c.flag << (c.feedJoints ? "" : ", no joints fed"));
    ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
    // After the texture coordinate come the weights (1, 0, 0, 0) and the joint indices (1, 1, 1,
    // 1), so the whole weight rests on joint 1.
    GLDrawCommand command = Command(gl_program_name::kGltf, {0.5f, 0.5f, 1, 0, 0, 0, 1, 1, 1, 1});
    command.SetAttribute("inTextureCoord", At(6), stride_);
    command.SetAttribute("inWeight", At(8), stride_);
    command.SetAttribute("inJoint", At(12), stride_);
    command.SetMat4("inTransformMatrix", kIdentity);
    command.SetUniform("inPosition", GLUniformValue::Vec4(0, 0, 0, 0));
    command.SetVec4("inMaterialOption", 0.0f, c.flag, 0.0f, 0.0f);  // unlit: the white texture
    command.SetVec4("inMaterialBaseColor", 0.0f, 0.0f, 0.0f, 1.0f);
    if (c.feedJoints) command.SetUniform("injointMatrix", GLUniformValue::Array(joints.data(), 2));
    Draw(command);
    EXPECT_EQ(PixelAt(4, 4).r > 128, c.drawn);
  }
}

TEST_F(GLModelProgramsTest, ABatchedVertexTakesTheMatrixOfItsPieceAndTheBuildingDrawsOnlyLit) {
  // Piece 0 moves away, piece 1 stays.
  std::vector<float> matrices = Translation(10.0f, 0.0f);
  // The order is the piece number: floats 0 to 15 belong to piece 0 and 16 to 31 to piece 1.
  // Swapping them would turn the expected results round.
  matrices.insert(matrices.end(), kIdentity, kIdentity + 16);
  const std::vector<float> offsets(8, 0.0f);
  struct Case {
    const char* program;
    float piece, material;
    bool drawn;
  };
  // Pieces 0 and 1 are both tried with each program, so one that ignored the piece number and used
  // a fixed matrix would fail a row.
  const Case cases[] = {
      {gl_program_name::kTileBuilding3D, 1, 1, true},  {gl_program_name::kTileBuilding3D, 0, 1, false},
      {gl_program_name::kTileBuilding3D, 1, 0, false},  // unlit buildings write nothing
      {gl_program_name::kAssembleGltf, 1, 0, true},     // the unlit assembled model samples its texture
      {gl_program_name::kAssembleGltf, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.program << " piece " << c.piece << " material " << c.material);
    ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
    const bool assembled = strcmp(c.program, gl_program_name::kAssembleGltf) == 0;
    // One layout of 11 floats serves both programs: the extra attribute at float 6 begins with the
    // piece number, and the texture coordinate at float 9 is bound only for the assembled model.
    GLDrawCommand command = Command(c.program, {c.piece, 0.0f, 0.0f, 0.5f, 0.5f});
    command.SetAttribute("inExtra", At(6), stride_);
    if (assembled) command.SetAttribute("inTextureCoord", At(9), stride_);
    command.SetUniform("inTranslateMatrix", GLUniformValue::Array(matrices.data(), 2));
    command.SetUniform("inPositions", GLUniformValue::Array(offsets.data(), 2));
    command.SetVec4("inMaterialOption", c.material, 0.0f, 0.0f, 0.0f);
    command.SetVec4("inMaterialBaseColor", 1.0f, 1.0f, 1.0f, 1.0f);  // lit: 0.5 of white
    Draw(command);
    // The lit building comes out at half of white, about 128, so the threshold is 100 here; the
    // 128 used elsewhere would hang on the rounding.
    EXPECT_EQ(PixelAt(4, 4).r > 100, c.drawn);
  }
}

TEST_F(GLModelProgramsTest, TheObjProgramMultipliesItsTextureByTheColour) {
  // This program takes no normal, so its vertices are x, y, z and the texture coordinate, 5
  // floats, and the command is put together here instead of by Command.
  const std::vector<float> vertices = Screen({0.0f, 0.5f, 0.5f});
  GLDrawCommand command;
  ASSERT_NE(context_->GetShaderManager()->GetProgram(gl_program_name::kObjModel), nullptr);
  command.programName = gl_program_name::kObjModel;
  command.primitive = kGLPrimitiveTriangles;
  command.vertexCount = 6;
  command.blend = false;
  command.SetAttribute("aVertex", vertices.data(), 5 * sizeof(float));
  command.SetAttribute("aTextureCoord", vertices.data() + 3, 5 * sizeof(float));
  command.SetMat4("aProjectionMatrix", kIdentity);
  command.SetMat4("aViewMatrix", kIdentity);
  // Half a clip unit is 2 pixels, so the surface now covers columns 2 to 7. Column 6 is read for
  // the colour and column 0 for the gap.
  const std::vector<float> moved = Translation(0.5f, 0.0f);
  command.SetMat4("aTransformMatrix", moved.data());
  command.SetVec4("inColor", 0.5f, 0.25f, 1.0f, 1.0f);
  command.SetSampler("aTextureUnit0", 0);
  command.texture0 = white_.get();
  Draw(command);
  const Rgba p = PixelAt(6, 4);
  // The texture is white, so the colour comes through as it is: 0.5 x 255 is 127.5 and 0.25 x 255
  // is 63.75.
  EXPECT_NEAR(p.r, 128, 2);
  EXPECT_NEAR(p.g, 64, 2);
  EXPECT_NEAR(p.b, 255, 2);
  // Blue is full wherever the model is drawn and 0 in the clear colour, which makes it the
  // clearest channel for the uncovered column.
  EXPECT_EQ(PixelAt(0, 4).b, 0);  // moved right by a quarter of the surface
}

}  // namespace model_programs_test
