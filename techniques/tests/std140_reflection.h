// What the reflection tests of the renderer techniques share: GL's own
// std140 layout of a parameter block (the block's plain members declared as
// one std140 uniform block of a probe program, their offsets and the block
// size read back from GL), the GL type of a member type, the layout mask
// bit of an attribute usage, and a technique as the render manager built
// it.
#pragma once

#include <GLES3/gl3.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "render/shading/generated_technique.h"
#include "render/system/render_manager.h"
#include "render/system/shader.h"
#include "render/system/technique.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {
namespace gl_test {

struct RfType {
  uint32_t code;
  GLenum gl_type;
  const char* glsl;
  uint32_t size;
};
inline const RfType kRfTypes[] = {{kShaderParamFloat, GL_FLOAT, "float", 4},
                                  {kShaderParamVec2, GL_FLOAT_VEC2, "vec2", 8},
                                  {kShaderParamVec4, GL_FLOAT_VEC4, "vec4", 16},
                                  {kShaderParamInt, GL_INT, "int", 4},
                                  {kShaderParamMat4, GL_FLOAT_MAT4, "mat4", 64}};
inline const RfType* RfTypeOf(uint32_t code) {
  for (const RfType& t : kRfTypes) {
    if (t.code == code) return &t;
  }
  return nullptr;
}

// The GL type of member type `code` (0 for a type the table has not).
inline GLenum RfGlType(uint32_t code) {
  const RfType* t = RfTypeOf(code);
  return t != nullptr ? t->gl_type : 0;
}

// The vertex layout's attribute mask bit of attribute usage `usage` (0 for
// a usage without one).
inline uint32_t RfUsageBit(int usage) {
  switch (usage) {
    case 0:
      return 0x10;
    case 1:
      return 0x100000;
    case 3:
      return 0x1000;
    case 4:
      return 0x1000000;
    default:
      return 0;
  }
}

// A technique of the renderer library and what the render manager built of
// it.
struct RfBuiltTechnique {
  const RendererTechniqueDesc* desc = nullptr;
  Technique* technique = nullptr;
  TechniquePass* pass = nullptr;
  ShaderProgram* program = nullptr;
};

// Technique `id` of the renderer library's table, named `name`, as `rm`
// built it: its first pass named "Pass<name>" with a program named `name`.
// Fails the test (fatally) when any of them is missing.
inline void RfExpectBuiltTechnique(RenderManager* rm, uint64_t id, const char* name, RfBuiltTechnique* out) {
  out->desc = FindTechniqueRoute(kTechniqueLibraryRenderer, id);
  ASSERT_NE(out->desc, nullptr);
  EXPECT_STREQ(out->desc->name, name);
  out->technique = rm->FindTechnique(id);
  ASSERT_NE(out->technique, nullptr);
  out->pass = out->technique->GetPass(0);
  ASSERT_NE(out->pass, nullptr);
  EXPECT_EQ(out->pass->GetName(), std::string("Pass") + name);
  out->program = out->pass->GetProgram();
  ASSERT_NE(out->program, nullptr);
  EXPECT_EQ(out->program->GetName(), name);
}

inline GLuint RfCompile(GLenum kind, const std::string& text) {
  const GLuint shader = glCreateShader(kind);
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  EXPECT_EQ(ok, GL_TRUE) << text;
  return shader;
}

// GL's std140 offsets of `block`'s plain members declared as one block, in
// member order, and the block's size.
inline void RfStd140(const GeneratedParamBlockDesc& block, std::vector<GLint>* offsets, GLint* size) {
  std::string text = "#version 300 es\nprecision highp float;\nlayout(std140) uniform RfProbe {\n";
  std::vector<std::string> names;
  std::string use = "  vec4 s = vec4(0.0);\n";
  for (uint32_t i = 0; i < block.count; ++i) {
    const GeneratedParamMember& m = block.members[i];
    if (m.type == kGeneratedBlockReference) continue;
    const RfType* t = RfTypeOf(m.type);
    ASSERT_NE(t, nullptr) << m.name;
    text +=
        std::string("  ") + t->glsl + " " + m.name + (m.count > 1 ? "[" + std::to_string(m.count) + "]" : "") + ";\n";
    names.push_back(m.count > 1 ? std::string(m.name) + "[0]" : std::string(m.name));
    std::string ref = std::string(m.name) + (m.count > 1 ? "[0]" : "");
    if (m.type == kShaderParamMat4) ref += "[0]";
    if (m.type == kShaderParamVec2) ref = "vec4(" + ref + ", 0.0, 0.0)";
    if (m.type == kShaderParamFloat) ref = "vec4(" + ref + ")";
    if (m.type == kShaderParamInt) ref = "vec4(float(" + ref + "))";
    use += "  s += " + ref + ";\n";
  }
  text += "};\nlayout(location = 0) out vec4 o;\nvoid main() {\n" + use + "  o = s;\n}\n";
  const GLuint vs = RfCompile(GL_VERTEX_SHADER, "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n");
  const GLuint fs = RfCompile(GL_FRAGMENT_SHADER, text);
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  const GLuint index = glGetUniformBlockIndex(program, "RfProbe");
  ASSERT_NE(index, GL_INVALID_INDEX);
  glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_DATA_SIZE, size);
  offsets->clear();
  for (const std::string& name : names) {
    const char* n[1] = {name.c_str()};
    GLuint uniform = GL_INVALID_INDEX;
    glGetUniformIndices(program, 1, n, &uniform);
    GLint offset = -1;
    if (uniform != GL_INVALID_INDEX) glGetActiveUniformsiv(program, 1, &uniform, GL_UNIFORM_OFFSET, &offset);
    offsets->push_back(offset);
  }
  glDeleteProgram(program);
}

}  // namespace gl_test
}  // namespace vitrel
