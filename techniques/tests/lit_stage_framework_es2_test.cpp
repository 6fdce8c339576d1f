// The fake-light framework's GLSL ES 1.00 texts on a true OpenGL ES 2.0
// context: every option combination compiles and links with a least
// material block.
#include <GLES2/gl2.h>
#include <stdlib.h>

#include <string>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/tests/gl_compile_support.h"
#include "render/gles/tests/gles2_test_context.h"
#include "techniques/lit_stage_framework.h"

namespace vitrel {
namespace {

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kLitEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

TEST(LitStageFrameworkEs2Test, FakeLightVariantsLinkAtLevel2) {
  // setenv returns 0 on success. The constant is filled during static initialisation, so the
  // variable is in the environment before this body creates its EGL object.
  ASSERT_EQ(kLitEs2Override, 0);
  devkit::HeadlessEgl egl;
  // A fatal failure inside a helper returns from that helper alone; the macro ends the test as
  // well, before it makes GL calls without a context.
  ASSERT_NO_FATAL_FAILURE(gl_test::OpenGles2Context(&egl, 4));

  const std::string vertex_material =
      "LIT_LOCATION(1) ATTRIBUTE highp vec3 m_normal;\n"
      "VARYING highp vec3 m_vNormal;\n"
      "void m_vertex_main() { normal = m_normal; m_vNormal = m_normal; }\n";
  // alpha_scissor is assigned in variants with and without LIT_ALPHA_SCISSOR, so the name must be
  // declared in both cases. m_vNormal repeats the type used in the vertex text, which the link
  // requires.
  const std::string pixel_material =
      "VARYING highp vec3 m_vNormal;\n"
      "uniform sampler2D m_g_texSamplerLut;\n"
      "uniform vec2 m_g_lutParam;\n" VITREL_LIT_GLSL_MATERIAL_LUT
      "void m_fragment_main() { albedo = m_apply_lut(m_vNormal, m_g_lutParam, m_g_texSamplerLut);\n"
      "  alpha_scissor = 0.1; }\n";
  const char* variants[] = {
      "#define LIT_PASS_LIGHTPS\n",
      "#define LIT_PASS_LIGHTVS\n",
      "#define LIT_PASS_LIGHTPS\n#define LIT_FADE_AWAY\n#define LIT_ALPHA_SCISSOR\n",
      "#define LIT_PASS_LIGHTVS\n#define LIT_FADE_AWAY\n",
      "#define LIT_UNLIT\n#define LIT_ALPHA_SCISSOR\n",
  };
  for (const char* defines : variants) {
    SCOPED_TRACE(defines);
    // The defines precede the declarations so that conditional text from there on sees them, and
    // each ends in a newline because a directive runs to the end of its line. The material follows
    // the declarations because it assigns normal without declaring it.
    const std::string vs = std::string(VITREL_LIT_ES2_VERT_PRELUDE) + defines + VITREL_LIT_F_VERT_DECLS +
                           vertex_material + VITREL_LIT_F_VERT_MAIN;
    const std::string fs = std::string(VITREL_LIT_ES2_FRAG_PRELUDE) + defines + VITREL_LIT_F_FRAG_DECLS +
                           pixel_material + VITREL_LIT_F_FRAG_MAIN;
    const GLuint vertex = gl_test::CompileShaderOrFail(GL_VERTEX_SHADER, vs.c_str());
    const GLuint pixel = gl_test::CompileShaderOrFail(GL_FRAGMENT_SHADER, fs.c_str());
    const GLuint program = gl_test::LinkProgramOrFail(vertex, pixel);
    EXPECT_NE(program, 0u);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(pixel);
  }
}

}  // namespace
}  // namespace vitrel
