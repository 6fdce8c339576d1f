// The built-in programs compiled and linked on OpenGL ES 3, the lazy build
// of the program base, and the program cache of a render context.
#include "OrvoCommon/render/gl_shader_program.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/render/gl_builtin_programs.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_shader_manager.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "platform/log.h"

namespace {

class GLShaderProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  }
};

// Declared names that the sources read nowhere.
bool DeclaredButUnused(const std::string& program, const std::string& name) {
  return program == gl_program_name::kMarker && name == "zOreBearing";
}

TEST_F(GLShaderProgramTest, EveryBuiltinProgramLinksAndLocatesItsDeclarations) {
  const std::vector<std::string> names = BuiltinProgramNames();
  EXPECT_EQ(names.size(), 23u);
  GLShaderManager cache;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::shared_ptr<GLShaderProgram> program = cache.GetProgram(name);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->GetUniforms().empty());  // nothing is built before the first use
    program->Use();
    ASSERT_GT(program->program(), 0);
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, program->program());
    program->Unuse();

    // One located entry per declaration, in declaration order, each found
    // unless the sources never read it.
    ASSERT_EQ(program->GetAttributes().size(), program->declaredAttributes().size());
    for (size_t i = 0; i < program->GetAttributes().size(); ++i) {
      const GLLocatedAttribute& a = program->GetAttributes()[i];
      EXPECT_EQ(a.attribute.name, program->declaredAttributes()[i].name);
      EXPECT_GE(a.location, 0) << a.attribute.name;
    }
    ASSERT_EQ(program->GetUniforms().size(), program->declaredUniforms().size());
    for (size_t i = 0; i < program->GetUniforms().size(); ++i) {
      const GLLocatedUniform& u = program->GetUniforms()[i];
      EXPECT_EQ(u.uniform.name, program->declaredUniforms()[i].name);
      if (DeclaredButUnused(name, u.uniform.name)) {
        EXPECT_EQ(u.location, -1) << u.uniform.name;
      } else {
        EXPECT_GE(u.location, 0) << u.uniform.name;
      }
    }
    EXPECT_EQ(program->GetIntegerQuery(), -1);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A program whose vertex stage does not compile until it is mended.
class BrokenProgram : public GLShaderProgram {
 public:
  BrokenProgram() { DeclareUniform("uColor", GLUniformType::Vec4); }
  const char* GetVertexSource() const override {
    return mended ? "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n"
                  : "#version 300 es\nvoid main() { gl_Position = undeclared; }\n";
  }
  const char* GetFragmentSource() const override {
    return "#version 300 es\nprecision highp float;\nuniform vec4 uColor;\nout vec4 c;\nvoid main() { c = uColor; }\n";
  }
  bool mended = false;
};

TEST_F(GLShaderProgramTest, AFailedBuildLogsTheSourceBindsNothingAndIsTriedAgain) {
  BrokenProgram program;
  platform::LogCapture log;
  program.Use();
  EXPECT_EQ(program.program(), 0);
  EXPECT_TRUE(program.GetUniforms().empty());
  GLint current = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);
  EXPECT_TRUE(log.Contains(
      kGLStdoutLogTag, "Failed to compile vtx shader:\n#version 300 es\nvoid main() { gl_Position = undeclared; }"));
  log.Clear();
  program.Use();
  EXPECT_TRUE(log.Contains(kGLStdoutLogTag, "Failed to compile vtx shader:"));

  program.mended = true;
  program.Use();
  const int32_t built = program.program();
  ASSERT_GT(built, 0);
  ASSERT_EQ(program.GetUniforms().size(), 1u);
  EXPECT_GE(program.GetUniforms()[0].location, 0);
  program.Use();  // built once: the second use only binds
  EXPECT_EQ(program.program(), built);
  EXPECT_EQ(program.GetUniforms().size(), 1u);
  program.Unuse();
}

TEST_F(GLShaderProgramTest, TheCacheMakesEachNameOnceAndNeverFromFindProgram) {
  GLRenderContext a;
  GLRenderContext b;
  GLShaderManager* cache = a.GetShaderManager();
  EXPECT_EQ(cache->FindProgram(gl_program_name::kMarker), nullptr);
  std::shared_ptr<GLShaderProgram> marker = cache->GetProgram(gl_program_name::kMarker);
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(cache->GetProgram(gl_program_name::kMarker), marker);
  EXPECT_EQ(cache->FindProgram(gl_program_name::kMarker), marker);
  // Another context keeps its own objects.
  EXPECT_NE(b.GetShaderManager()->GetProgram(gl_program_name::kMarker), marker);

  // Registration keeps what is there and ignores an empty name.
  auto own = std::make_shared<BrokenProgram>();
  cache->RegisterProgram(own, gl_program_name::kMarker);
  EXPECT_EQ(cache->FindProgram(gl_program_name::kMarker), marker);
  cache->RegisterProgram(own, "");
  EXPECT_EQ(cache->FindProgram(""), nullptr);
  cache->RegisterProgram(own, "own");
  EXPECT_EQ(cache->GetProgram("own"), own);

  // Names outside the catalogue (compared exactly) give nothing, every time.
  for (const char* name : {"markershader", "SimpleVertexColorShader", "nothing"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(cache->GetProgram(name), nullptr);
    EXPECT_EQ(cache->GetProgram(name), nullptr);
    EXPECT_EQ(cache->FindProgram(name), nullptr);
  }
  EXPECT_NE(cache->GetProgram(gl_program_name::kSimpleVertexColor), nullptr);
}

}  // namespace
