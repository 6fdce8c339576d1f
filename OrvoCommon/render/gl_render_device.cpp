/*
 * Turns draw commands into OpenGL ES calls. GLRenderDevice forwards each request to a
 * GLESDrawWorker, which exists only when the settings choose the GL ES back end; otherwise
 * requests do nothing. A draw finds its program by name, feeds uniforms and vertex inputs by name,
 * sets the requested state, issues the call and then undoes most of that state, so that the next
 * command starts from a known base. Frame buffer passes go in pairs: BeginFrameBuffer stores the
 * previous binding in the record and EndFrameBuffer restores it. The GL context must be current on
 * the calling thread throughout.
 */
#include "OrvoCommon/render/gl_render_device.h"

#include <GLES3/gl3.h>

#include <memory>

#include "OrvoCommon/render/gl_render_settings.h"
#include "OrvoCommon/render/gl_shader_manager.h"
#include "OrvoCommon/render/gl_texture.h"
#include "platform/log.h"

namespace {

// GL_NONE is no compare function; it tells draw to leave the current one in place, for
// kGLDepthKeep as well as for unknown codes.
GLenum DepthFunction(int32_t code) {
  switch (code) {
    case kGLDepthAlways:
      return GL_ALWAYS;
    case kGLDepthLess:
      return GL_LESS;
    case kGLDepthLessEqual:
      return GL_LEQUAL;
    case kGLDepthGreater:
      return GL_GREATER;
    case kGLDepthNotEqual:
      return GL_NOTEQUAL;
    default:
      return GL_NONE;
  }
}

// An unknown code gives GL_NONE, and draw then skips glStencilFunc, which leaves the earlier
// function, reference and compare mask in force.
GLenum StencilFunction(int32_t code) {
  switch (code) {
    case kGLStencilAlways:
      return GL_ALWAYS;
    case kGLStencilNever:
      return GL_NEVER;
    case kGLStencilEqual:
      return GL_EQUAL;
    case kGLStencilNotEqual:
      return GL_NOTEQUAL;
    default:
      return GL_NONE;
  }
}

GLenum StencilOperation(int32_t code) { return code == kGLStencilOpReplace ? GL_REPLACE : GL_KEEP; }

// False (logged) for a primitive code outside the table. Such a command
// draws nothing: its mode is never handed to GL, where 0 would draw points.
bool Primitive(int32_t code, GLenum* mode) {
  *mode = GL_NONE;
  switch (code) {
    case kGLPrimitiveTriangles:
      *mode = GL_TRIANGLES;
      return true;
    case kGLPrimitiveLineLoop:
      *mode = GL_LINE_LOOP;
      return true;
    case kGLPrimitiveLines:
      *mode = GL_LINES;
      return true;
    default:
      platform::LogPrint(platform::kLogInfo, kGLStdoutLogTag, kGLMsgParsePrimitive, code);
      return false;
  }
}

// The number of floats per vertex that glVertexAttribPointer is told to read.
GLint AttributeComponents(GLAttributeType kind) {
  switch (kind) {
    case GLAttributeType::Vec2:
      return 2;
    case GLAttributeType::Vec3:
      return 3;
    case GLAttributeType::Vec4:
      return 4;
    case GLAttributeType::Float:
      return 1;
  }
  // Reached only by a value outside the enum, since each named kind returns above; it is logged
  // and read as four floats.
  platform::LogPrint(platform::kLogInfo, kGLStdoutLogTag, kGLMsgParseAttribute, static_cast<int>(kind));
  return 4;
}

// The declared kind of the uniform decides how the value is read, so the command must have stored
// a value of that same kind.
void SetUniform(const GLLocatedUniform& located, const GLUniformValue& value) {
  const GLint location = located.location;
  const float* f = value.floats();
  switch (located.uniform.kind) {
    case GLUniformType::Mat4:
      // The count comes from the declaration here, while the array kinds below take it from the
      // value. GL_FALSE means the floats are already in column order.
      glUniformMatrix4fv(location, located.uniform.arrayCount, GL_FALSE, f);
      return;
    case GLUniformType::Vec4:
      glUniform4f(location, f[0], f[1], f[2], f[3]);
      return;
    case GLUniformType::Vec3:
      glUniform3f(location, f[0], f[1], f[2]);
      return;
    case GLUniformType::Vec2:
      glUniform2f(location, f[0], f[1]);
      return;
    case GLUniformType::Float:
      glUniform1f(location, f[0]);
      return;
    case GLUniformType::Sampler2D:
    case GLUniformType::SamplerCube:
      // A sampler's value is the number of a texture unit, not a texture name; it has to match the
      // unit on which draw binds the texture.
      glUniform1i(location, value.intValue());
      return;
    case GLUniformType::Mat4Array:
      // An empty array sends nothing, so the uniform keeps what an earlier draw gave it.
      if (value.arrayCount() > 0 && value.arrayData() != nullptr) {
        // Only as many matrices as the value holds are sent; elements after them keep their
        // earlier contents.
        glUniformMatrix4fv(location, value.arrayCount(), GL_FALSE, value.arrayData());
      }
      return;
    case GLUniformType::Vec4Array:
      if (value.arrayCount() > 0 && value.arrayData() != nullptr) {
        glUniform4fv(location, value.arrayCount(), value.arrayData());
      }
      return;
  }
  platform::LogPrint(platform::kLogInfo, kGLStdoutLogTag, kGLMsgParseUniform, static_cast<int>(located.uniform.kind));
}

// The index array of the command's kind and its size; false (logged) when
// the kind names an array that is missing or empty.
bool DrawIndexed(const GLDrawCommand& command, GLenum mode) {
  const void* data = nullptr;
  size_t count = 0;
  GLenum type = GL_UNSIGNED_SHORT;
  if (command.indexKind == kGLIndex16) {
    if (command.indices16 != nullptr) {
      data = command.indices16->data();
      count = command.indices16->size();
    }
  } else {
    // The caller lets only the two index kinds through, so this branch means 32-bit indices.
    type = GL_UNSIGNED_INT;
    if (command.indices32 != nullptr) {
      data = command.indices32->data();
      count = command.indices32->size();
    }
  }
  // Covers both a missing array and an empty one, because count stays 0 in either case.
  if (count == 0) {
    platform::LogPrint(platform::kLogError, kGLDrawCommandLogTag, kGLMsgMissingIndexes, command.indexKind);
    return false;
  }
  // The indices are read from client memory. This works only while no element array buffer is
  // bound; otherwise GL would take the address as an offset into that buffer.
  glDrawElements(mode, static_cast<GLsizei>(count), type, data);
  return true;
}

}  // namespace

void GLESDrawWorker::draw(const GLDrawCommand& command) {
  // The local shared pointer keeps the program alive until the draw has finished. An unknown name
  // returns before any GL state is touched.
  std::shared_ptr<GLShaderProgram> program = shaders_ != nullptr ? shaders_->FindProgram(command.programName) : nullptr;
  if (program == nullptr) return;
  program->Use();
  // A program that did not build binds nothing: drawing now would draw
  // with whatever program was bound before, so nothing is drawn.
  if (program->program() <= 0) return;

  if (command.blend) {
    glEnable(GL_BLEND);
    // Expects colours already multiplied by their alpha. White at alpha 0.5 must arrive as 0.5:
    // over a background of 0.4 it gives 0.5 + 0.4 * 0.5 = 0.7, while an unmultiplied 1.0 would
    // give 1.2 and be clipped.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }
  if (command.texture0 != nullptr) {
    glActiveTexture(GL_TEXTURE0);
    command.texture0->Bind();
  }
  if (command.texture1 != nullptr) {
    glActiveTexture(GL_TEXTURE1);
    command.texture1->Bind();
  }
  if (command.texture2 != nullptr) {
    glActiveTexture(GL_TEXTURE0);
    command.texture2->Bind();
  }
  if (command.lineWidthSet) glLineWidth(static_cast<GLfloat>(command.lineWidth));

  // A uniform the program does not use (location -1) is not sent, nor one
  // that holds the command's value already from an earlier draw.
  const std::vector<GLLocatedUniform>& uniforms = program->GetUniforms();
  // Runs by index because UniformNeedsUpload identifies a uniform by its place in this list.
  for (size_t i = 0; i < uniforms.size(); ++i) {
    const GLLocatedUniform& located = uniforms[i];
    if (located.location < 0) continue;
    auto it = command.uniforms.find(located.uniform.name);
    // A uniform the command does not name keeps the value it has in the program.
    if (it == command.uniforms.end()) continue;
    if (!program->UniformNeedsUpload(i, it->second)) continue;
    SetUniform(located, it->second);
  }

  const bool buffer = command.vertexBuffer != kGLNoVertexBuffer;
  // The bound buffer decides how the pointers below are understood, so it must be bound before
  // glVertexAttribPointer is called.
  if (buffer) glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(command.vertexBuffer));
  for (const GLLocatedAttribute& located : program->GetAttributes()) {
    auto it = command.attributes.find(located.attribute.name);
    if (it == command.attributes.end() || located.location < 0) continue;
    // Client data at address 0 would be read by the draw; such an input is
    // left unfed, like one the command does not name.
    if (!buffer && it->second.data == nullptr) continue;
    const GLuint index = static_cast<GLuint>(located.location);
    glEnableVertexAttribArray(index);
    // With a buffer bound the last argument is an offset, and nullptr means its first byte;
    // without one it is an address that must stay valid until the draw call. A stride of 0 means
    // tightly packed floats.
    glVertexAttribPointer(index, AttributeComponents(located.attribute.kind), GL_FLOAT, GL_FALSE, it->second.stride,
                          buffer ? nullptr : it->second.data);
  }

  GLenum mode = GL_NONE;
  // A bad primitive code does not return here: the state is still set and then reset on the common
  // path below.
  const bool drawable = Primitive(command.primitive, &mode);

  if (command.depthTest) {
    glEnable(GL_DEPTH_TEST);
    const GLenum function = DepthFunction(command.depthFunction);
    if (function != GL_NONE) glDepthFunc(function);
    // The depth mask is not put back after the draw, which is why Clear turns it on for itself.
    glDepthMask(command.depthWrite ? GL_TRUE : GL_FALSE);
  }
  const GLboolean colour = command.colorWrite ? GL_TRUE : GL_FALSE;
  glColorMask(colour, colour, colour, colour);
  if (command.stencilTest) {
    glEnable(GL_STENCIL_TEST);
    // One mask serves twice: here it limits which stencil bits are written, and in glStencilFunc
    // which bits are compared.
    glStencilMask(command.stencilMask);
    const GLenum function = StencilFunction(command.stencilFunction);
    if (function != GL_NONE) glStencilFunc(function, command.stencilReference, command.stencilMask);
    // The middle operation, for a fragment that passes the stencil test but fails the depth test,
    // is fixed to keep.
    glStencilOp(StencilOperation(command.stencilFailOperation), GL_KEEP, StencilOperation(command.depthPassOperation));
    // Must come after the colour mask set above, which would otherwise switch colour writes back
    // on for a stencil-only draw.
    if (!command.colorDuringStencil) glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  } else {
    // Keeps a stencil test left enabled by earlier GL code from cutting into this draw.
    glDisable(GL_STENCIL_TEST);
  }
  if (command.cullFace) {
    glEnable(GL_CULL_FACE);
    // A non-zero cullBack removes back faces, zero removes front faces.
    glCullFace(command.cullBack != 0 ? GL_BACK : GL_FRONT);
  }

  if (!drawable) {
    // Nothing is drawn; the state is restored as after a draw.
  } else if (command.indexKind == kGLIndexNone) {
    glDrawArrays(mode, 0, command.vertexCount);
  } else if (command.indexKind == kGLIndex16 || command.indexKind == kGLIndex32) {
    // An index code outside the known three matches no branch and draws nothing. The result is not
    // used, because the reset below is needed either way.
    DrawIndexed(command, mode);
  }

  if (command.stencilTest) {
    glDisable(GL_STENCIL_TEST);
    if (!command.colorDuringStencil) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
  // A depth-only draw leaves colour writes on for what follows (a clear of
  // the colour buffer among them).
  if (!command.colorWrite) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (command.depthTest) {
    glDisable(GL_DEPTH_TEST);
    // Goes back to GL_LESS, the GL default, so that a later command with kGLDepthKeep does not
    // inherit this one's function.
    if (command.depthFunction != kGLDepthKeep) glDepthFunc(GL_LESS);
  }
  if (command.cullFace) glDisable(GL_CULL_FACE);
  // While a buffer stays bound, the client addresses of a later command would be taken as offsets
  // into it.
  if (buffer) glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (command.texture0 != nullptr) glBindTexture(GL_TEXTURE_2D, 0);
  for (const GLLocatedAttribute& located : program->GetAttributes()) {
    // An array left enabled could make a later draw with another program read through a stale
    // pointer. Disabling one that was never enabled has no effect, so skipped inputs need no
    // check.
    if (located.location >= 0) glDisableVertexAttribArray(static_cast<GLuint>(located.location));
  }
  if (command.blend) glDisable(GL_BLEND);
  program->Unuse();
}

// Gives a name only to a command that has no buffer yet; for one that has, the answer is
// kGLNoVertexBuffer and not the existing name. The caller owns the new buffer and frees it with
// DeleteVertexBuffer.
int32_t GLESDrawWorker::CreateVertexBuffer(const GLDrawCommand& command) {
  if (command.vertexBuffer != kGLNoVertexBuffer) return kGLNoVertexBuffer;
  // Size 0 is allowed without data and makes an empty buffer; a positive size needs a source to
  // copy from.
  if (command.bufferSize < 0 || (command.bufferSize > 0 && command.bufferData == nullptr)) return kGLNoVertexBuffer;
  GLuint name = 0;
  glGenBuffers(1, &name);
  if (name == 0) return kGLNoVertexBuffer;
  glBindBuffer(GL_ARRAY_BUFFER, name);
  // GL copies the bytes during this call, so the command's data may be freed afterwards.
  glBufferData(GL_ARRAY_BUFFER, command.bufferSize, command.bufferData, GL_STATIC_DRAW);
  return static_cast<int32_t>(name);
}

void GLESDrawWorker::DeleteVertexBuffer(int32_t buffer) {
  // Cast to unsigned, the marker -1 would become the buffer name 4294967295.
  if (buffer == kGLNoVertexBuffer) return;
  const GLuint name = static_cast<GLuint>(buffer);
  glDeleteBuffers(1, &name);
}

// Directs drawing into the record's texture. It neither clears nor sets the viewport, so the
// caller does both for the new target.
void GLESDrawWorker::BeginFrameBuffer(GLFrameBufferRecord* record) {
  if (record == nullptr) return;
  if (record->colorTexture == nullptr) {
    platform::LogPrint(platform::kLogError, kGLFrameBufferLogTag, "%s", kGLMsgNoFrameBufferTexture);
    return;
  }
  // Loads on first use; the second check catches a load that left the texture without a GL name.
  if (!record->colorTexture->IsLoaded()) record->colorTexture->Load();
  if (!record->colorTexture->IsLoaded()) {
    // A texture without storage (size 0) has no name to attach.
    platform::LogPrint(platform::kLogError, kGLFrameBufferLogTag, "%s", kGLMsgNoFrameBufferTexture);
    return;
  }
  // Read again at each pass, since a reloaded texture may have a different name.
  record->colorTextureName = static_cast<uint32_t>(record->colorTexture->glName());
  // The pair is made once and reused by later passes; a framebuffer of 0 means it does not exist
  // yet.
  if (record->framebuffer == 0) {
    glGenFramebuffers(1, &record->framebuffer);
    glGenRenderbuffers(1, &record->renderbuffer);
  }
  GLint previous = 0;
  // Must be read before the bind below. The screen's frame buffer is not 0 on every platform, and
  // passes may be nested, so the old name has to be remembered.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  record->previousFramebuffer = previous;
  glBindFramebuffer(GL_FRAMEBUFFER, record->framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record->colorTextureName, 0);
  double width = 0.0;
  double height = 0.0;
  record->colorTexture->GetSize(&width, &height);
  glBindRenderbuffer(GL_RENDERBUFFER, record->renderbuffer);
  // Storage is specified anew at each pass, so it follows the texture's size and the old depth and
  // stencil contents are lost. Fractions are cut off: 512.7 becomes 512.
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(width),
                        static_cast<GLsizei>(height));
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, record->renderbuffer);
}

// Only restores the binding; the GL objects stay in the record for the next pass.
void GLESDrawWorker::EndFrameBuffer(GLFrameBufferRecord* record) {
  if (record == nullptr) return;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(record->previousFramebuffer));
}

void GLESDrawWorker::DeleteFrameBuffer(GLFrameBufferRecord* record) {
  if (record == nullptr || record->framebuffer == 0) return;
  glDeleteFramebuffers(1, &record->framebuffer);
  glDeleteRenderbuffers(1, &record->renderbuffer);
  // Zeroing the names makes a second call return early and lets a later BeginFrameBuffer create
  // new objects. The colour texture itself is not deleted here.
  record->framebuffer = 0;
  record->renderbuffer = 0;
  record->colorTextureName = 0;
}

void GLESDrawWorker::Clear(const GLClearRecord& record) {
  if (record.clearDepth) {
    // glClear obeys the depth mask, so after a draw without depth writes the clear would otherwise
    // do nothing.
    glDepthMask(GL_TRUE);
    glClearDepthf(record.depth);
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  if (record.clearColor) {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(record.color[0], record.color[1], record.color[2], record.color[3]);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  if (record.clearStencil) {
    glEnable(GL_STENCIL_TEST);
    glClearStencil(record.stencil);
    // Only bits set in the mask are cleared: with 0x0F the upper four keep their values.
    glStencilMask(record.stencilMask);
    glClear(GL_STENCIL_BUFFER_BIT);
    glDisable(GL_STENCIL_TEST);
  }
}

void GLESDrawWorker::SetViewport(const GLViewportRecord& record) {
  glViewport(static_cast<GLint>(record.x), static_cast<GLint>(record.y), static_cast<GLsizei>(record.width),
             static_cast<GLsizei>(record.height));
}

// Reads from the frame buffer bound at the time, so a pass must still be open to read its texture.
// The caller provides width * height * 4 bytes, for example 20000 for 100 by 50, and GL delivers
// the bottom row first.
void GLESDrawWorker::ReadPixels(uint8_t* out, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (out == nullptr || width <= 0 || height <= 0) return;
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

// The back-end kind is read once, so later changes to the settings do not affect this device. The
// worker uses the shader manager through the given pointer, which must outlive the device.
GLRenderDevice::GLRenderDevice(GLShaderManager* shaders) : backendKind_(GetGLOverlayRenderSettings().backendKind) {
  if (backendKind_ == kGLBackendGles) worker_ = std::make_unique<GLESDrawWorker>(shaders);
}

GLRenderDevice::~GLRenderDevice() = default;

void GLRenderDevice::draw(const GLDrawCommand& command) {
  if (worker_ != nullptr) worker_->draw(command);
}

// Without a worker the answer is the same marker as for a failed creation, so callers have one
// case to handle.
int32_t GLRenderDevice::CreateVertexBuffer(const GLDrawCommand& command) {
  return worker_ != nullptr ? worker_->CreateVertexBuffer(command) : kGLNoVertexBuffer;
}

void GLRenderDevice::DeleteVertexBuffer(int32_t buffer) {
  if (worker_ != nullptr) worker_->DeleteVertexBuffer(buffer);
}

void GLRenderDevice::BeginFrameBuffer(GLFrameBufferRecord* record) {
  if (worker_ != nullptr) worker_->BeginFrameBuffer(record);
}

void GLRenderDevice::EndFrameBuffer(GLFrameBufferRecord* record) {
  if (worker_ != nullptr) worker_->EndFrameBuffer(record);
}

void GLRenderDevice::DeleteFrameBuffer(GLFrameBufferRecord* record) {
  if (worker_ != nullptr) worker_->DeleteFrameBuffer(record);
}

void GLRenderDevice::Clear(const GLClearRecord& record) {
  if (worker_ != nullptr) worker_->Clear(record);
}

void GLRenderDevice::SetViewport(const GLViewportRecord& record) {
  if (worker_ != nullptr) worker_->SetViewport(record);
}

// Without a worker the output bytes stay untouched, so a caller must not count on them being
// filled.
void GLRenderDevice::ReadPixels(uint8_t* out, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (worker_ != nullptr) worker_->ReadPixels(out, x, y, width, height);
}
