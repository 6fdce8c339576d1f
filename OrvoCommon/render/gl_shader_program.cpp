/*
 * Turns a subclass's two source texts and its declared inputs into a linked GL program, on the
 * first Use. Build compiles both stages, links them, resolves each declared name to a location and
 * resets the record of sent uniform values. The located uniforms, the sent values and the upload
 * flags share one index, so they must be resized together. A program_ of 0 means unbuilt, and Use,
 * Unuse and the destructor test it before they touch GL.
 */
#include "OrvoCommon/render/gl_shader_program.h"

#include <GLES3/gl3.h>
#include <string.h>

#include <memory>
#include <new>

#include "platform/log.h"

namespace {

// Prints the info log of a shader or program when GL has one.
template <typename GetLength, typename GetLog>
void PrintInfoLog(GLuint object, const char* format, GetLength getLength, GetLog getLog) {
  // GL counts the terminating NUL in this length, so the buffer needs no extra byte; 0 means that
  // there is no log.
  GLint length = 0;
  getLength(object, GL_INFO_LOG_LENGTH, &length);
  if (length < 1) return;
  std::unique_ptr<char[]> log(new (std::nothrow) char[static_cast<size_t>(length)]);
  if (log == nullptr) return;
  // Terminated at the start here and at the end below, so the text is a valid string even if GL
  // writes nothing.
  log[0] = '\0';
  getLog(object, length, nullptr, log.get());
  log[static_cast<size_t>(length) - 1] = '\0';
  platform::LogPrint(platform::kLogInfo, kGLStdoutLogTag, format, log.get());
}

// Compiles one stage; 0 (logged, nothing left behind) on failure.
GLuint CompileStage(GLenum stage, const char* source, const char* logFormat, const char* failFormat) {
  GLuint shader = glCreateShader(stage);
  if (shader == 0) return 0;
  // The null length array below makes GL read up to a NUL, so the pointer must lead to a real
  // string.
  const char* text = source != nullptr ? source : "";
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  PrintInfoLog(shader, logFormat, glGetShaderiv, glGetShaderInfoLog);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_FALSE) {
    platform::LogPrint(platform::kLogInfo, kGLStdoutLogTag, failFormat, text);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

GLShaderProgram::~GLShaderProgram() {
  if (program_ > 0) glDeleteProgram(static_cast<GLuint>(program_));
}

void GLShaderProgram::Use() {
  if (program_ == 0) Build();
  if (program_ > 0) glUseProgram(static_cast<GLuint>(program_));
}

void GLShaderProgram::Unuse() {
  if (program_ > 0) glUseProgram(0);
}

const std::vector<GLLocatedAttribute>& GLShaderProgram::GetAttributes() const { return attributes_; }

const std::vector<GLLocatedUniform>& GLShaderProgram::GetUniforms() const { return uniforms_; }

int32_t GLShaderProgram::GetIntegerQuery() const { return kGLProgramQueryNone; }

const char* GLShaderProgram::GetVertexSource() const { return ""; }

const char* GLShaderProgram::GetFragmentSource() const { return ""; }

void GLShaderProgram::Build() {
  GLuint program = glCreateProgram();
  if (program == 0) {
    platform::LogPrint(platform::kLogInfo, kGLStdoutLogTag, "%s", kGLMsgCreateProgramFailed);
    return;
  }
  GLuint vertex = CompileStage(GL_VERTEX_SHADER, GetVertexSource(), kGLMsgVertexLog, kGLMsgVertexFailed);
  if (vertex == 0) {
    glDeleteProgram(program);
    return;
  }
  glAttachShader(program, vertex);
  // An attached shader is only marked for deletion and goes away with the program, so the failure
  // paths below need to delete just the program.
  glDeleteShader(vertex);
  GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, GetFragmentSource(), kGLMsgFragmentLog, kGLMsgFragmentFailed);
  if (fragment == 0) {
    glDeleteProgram(program);
    return;
  }
  glAttachShader(program, fragment);
  glDeleteShader(fragment);
  glLinkProgram(program);
  PrintInfoLog(program, kGLMsgLinkLog, glGetProgramiv, glGetProgramInfoLog);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked == GL_FALSE) {
    platform::LogPrint(platform::kLogInfo, kGLStdoutLogTag, "%s", kGLMsgLinkFailed);
    glDeleteProgram(program);
    return;
  }
  // Set only after a good link; an earlier return leaves 0, and Use then binds nothing.
  program_ = static_cast<int32_t>(program);
  attributes_.clear();
  uniforms_.clear();
  for (const GLShaderAttribute& attribute : declaredAttributes_) {
    // An input that the linker dropped keeps its entry with location -1, so the indices still
    // match the declaration order.
    attributes_.push_back({glGetAttribLocation(program, attribute.name.c_str()), attribute});
  }
  for (const GLShaderUniform& uniform : declaredUniforms_) {
    uniforms_.push_back({uniform, glGetUniformLocation(program, uniform.name.c_str())});
  }
  sentValues_.assign(uniforms_.size(), GLUniformValue());
  // A newly linked program holds default uniform values, so no earlier value may count as sent.
  uploaded_.assign(uniforms_.size(), 0);
}

bool GLShaderProgram::UniformNeedsUpload(size_t index, const GLUniformValue& value) {
  if (index >= uniforms_.size()) return true;
  const GLUniformType kind = uniforms_[index].uniform.kind;
  if (kind == GLUniformType::Mat4Array || kind == GLUniformType::Vec4Array) return true;
  // The comparison is bytewise: 0.0 after -0.0 counts as a change and costs one spare upload,
  // while a repeated NaN with equal bits is skipped.
  if (uploaded_[index] != 0 && memcmp(sentValues_[index].bytes, value.bytes, sizeof(value.bytes)) == 0) return false;
  // The value is recorded before it reaches GL, so a caller that gets true must upload it, or the
  // record and the program object disagree.
  sentValues_[index] = value;
  uploaded_[index] = 1;
  return true;
}

void GLShaderProgram::DeclareAttribute(const char* name, GLAttributeType kind) {
  declaredAttributes_.push_back({name, kind});
}

void GLShaderProgram::DeclareUniform(const char* name, GLUniformType kind, uint16_t arrayCount) {
  declaredUniforms_.push_back({name, kind, arrayCount});
}

void GLShaderProgram::SetDeclaredArrayCount(const char* name, uint16_t arrayCount) {
  for (GLShaderUniform& uniform : declaredUniforms_) {
    if (uniform.name == name) uniform.arrayCount = arrayCount;
  }
}
