// The base of the SDK overlay engine's shader programs. A program kind gives
// its two GLSL ES 3.00 source texts and, in its constructor, the ordered
// lists of the vertex inputs and uniforms its sources declare; the base
// builds the GL program on first use, looks the names up and binds it for
// the draw worker, which feeds the located inputs by name from a draw
// command.
//
// Threads: the render thread only, with the owning context current (Use,
// Unuse, Build and the destructor issue GL calls); not guarded.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "OrvoCommon/render/gl_draw_command.h"
#include "OrvoCommon/render/gl_render_constants.h"

struct GLShaderAttribute {
  std::string name;
  GLAttributeType kind = GLAttributeType::Vec4;
};

struct GLShaderUniform {
  std::string name;
  GLUniformType kind = GLUniformType::Float;
  // The array size written in the source (1 for a plain declaration).
  uint16_t arrayCount = 1;
};

// A declared input with its location in the linked program (-1 when the
// program does not use it).
struct GLLocatedAttribute {
  int32_t location = -1;
  GLShaderAttribute attribute;
};

struct GLLocatedUniform {
  GLShaderUniform uniform;
  int32_t location = -1;
};

class GLShaderProgram {
 public:
  GLShaderProgram() = default;
  virtual ~GLShaderProgram();
  GLShaderProgram(const GLShaderProgram&) = delete;
  GLShaderProgram& operator=(const GLShaderProgram&) = delete;

  // Builds the program when it is not built yet (a failed build is tried
  // again on the next call), then binds it when it is built.
  virtual void Use();
  // Unbinds; no GL call for a program that was never built.
  virtual void Unuse();
  // The located lists, in declaration order; empty before a build succeeds.
  virtual const std::vector<GLLocatedAttribute>& GetAttributes() const;
  virtual const std::vector<GLLocatedUniform>& GetUniforms() const;
  // No caller in the engine; the built-in programs answer -1.
  virtual int32_t GetIntegerQuery() const;
  // The NUL-terminated sources; they stay valid as long as the program.
  virtual const char* GetVertexSource() const;
  virtual const char* GetFragmentSource() const;
  // Compiles, links and locates; normally reached through Use. Logs each
  // failure with the info log and leaves the program unbuilt.
  virtual void Build();

  // Whether uniform `index` of GetUniforms must be sent `value`, which is
  // then taken as what it holds: false when it was sent that value last
  // (the program object keeps its uniforms from draw to draw, so a value
  // every draw of a frame shares goes to GL once). The array kinds, whose
  // data lies outside the value, are always sent. A build forgets every
  // value.
  bool UniformNeedsUpload(size_t index, const GLUniformValue& value);

  // The GL program name; 0 until a build succeeds.
  int32_t program() const { return program_; }
  const std::vector<GLShaderAttribute>& declaredAttributes() const { return declaredAttributes_; }
  const std::vector<GLShaderUniform>& declaredUniforms() const { return declaredUniforms_; }

 protected:
  // Declarations, in the order the draw worker feeds them.
  void DeclareAttribute(const char* name, GLAttributeType kind);
  void DeclareUniform(const char* name, GLUniformType kind, uint16_t arrayCount = 1);
  // Sets the array size of the declared uniform of the name (nothing for a
  // name not declared); a built program keeps what it was compiled with.
  void SetDeclaredArrayCount(const char* name, uint16_t arrayCount);

 private:
  std::vector<GLShaderAttribute> declaredAttributes_;
  std::vector<GLShaderUniform> declaredUniforms_;
  std::vector<GLLocatedAttribute> attributes_;
  std::vector<GLLocatedUniform> uniforms_;
  // What each located uniform was last sent, where uploaded_[i] is set.
  std::vector<GLUniformValue> sentValues_;
  std::vector<uint8_t> uploaded_;
  int32_t program_ = 0;
};
