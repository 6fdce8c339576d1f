/*
 * Runs the stack of rendering targets and reads pixels of the bound framebuffer back to memory.
 * Push and Pop drive a target's BeginRender and EndRender, while PushEntry and PopEntry let a
 * target edit the stack from inside those calls. ReadPixels selects the read buffer, resolves a
 * multisampled framebuffer through a ResolvedRead, picks the GL format, reads tightly packed rows
 * and spreads them to the caller's stride. The read buffer is cached, so a change made past
 * SetReadBuffer has to be followed by ResetReadBuffer.
 */
#include "render/gles/rsys/gl_target_stack.h"

#include <GLES3/gl32.h>
#include <stdint.h>
#include <string.h>

#include "render/base/log.h"
#include "render/gles/gl_caps.h"
#include "render/gles/gles_functions.h"
#include "render/system/render_target.h"

namespace vitrel {

namespace {

// Largest pixel read accepted (bytes of the destination).
constexpr uint64_t kTargetStackMaxReadBytes = 0x7FFFFFFFull;

// glReadPixels refuses a multisampled framebuffer. A read of one goes
// through a single-sampled copy of the rectangle: a renderbuffer of the
// colour attachment's own format (a resolving blit needs equal formats),
// resolved into, read from, and deleted with every binding it touched put
// back. A resolving blit keeps the rectangle where it is, so the copy
// reaches from the origin to the rectangle's far corner and is read at the
// same place. ES 3 only; a colour attachment that is no renderbuffer cannot
// be resolved here.
class ResolvedRead {
 public:
  ResolvedRead() = default;
  ResolvedRead(const ResolvedRead&) = delete;
  ResolvedRead& operator=(const ResolvedRead&) = delete;
  // Both names are 0 when Begin was never called or stopped at the attachment check, and then no
  // binding has changed. Otherwise the old bindings come back before the deletes, because deleting
  // a bound object resets its binding to 0.
  ~ResolvedRead() {
    if (framebuffer_ == 0 && renderbuffer_ == 0) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_binding_));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_binding_));
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer_binding_));
    if (scissor_) glEnable(GL_SCISSOR_TEST);
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    if (renderbuffer_ != 0) glDeleteRenderbuffers(1, &renderbuffer_);
  }

  // Resolves (x, y, width, height) of the bound read framebuffer's colour
  // attachment 0 into the copy and binds the copy for reading.
  bool Begin(int32_t x, int32_t y, int32_t width, int32_t height) {
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_binding_);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_binding_);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer_binding_);
    GLint kind = GL_NONE;
    GLint source = 0;
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &kind);
    // A texture attachment, or none, ends here before any object is made or binding changed.
    if (kind != GL_RENDERBUFFER) return false;
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &source);
    GLint internal_format = 0;
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(source));
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &internal_format);
    glGenRenderbuffers(1, &renderbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    // A rectangle at x 10 with width 100 needs a copy 110 wide. The caller has ruled out negative
    // origins and sums beyond INT32_MAX.
    glRenderbufferStorage(GL_RENDERBUFFER, static_cast<GLenum>(internal_format), x + width, y + height);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
    if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    // The scissor test clips a blit.
    scissor_ = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    if (scissor_) glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(x, y, x + width, y + height, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Switched only after the blit, which has to read from the multisampled framebuffer. Reads now
    // come from the copy until the destructor runs.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    return glGetError() == GL_NO_ERROR;
  }

 private:
  GLint read_binding_ = 0;
  GLint draw_binding_ = 0;
  GLint renderbuffer_binding_ = 0;
  GLuint framebuffer_ = 0;
  GLuint renderbuffer_ = 0;
  bool scissor_ = false;
};

}  // namespace

// A result of 0 makes ReadPixels refuse the read. The packed 16-bit types hold a whole pixel in 2
// bytes, so their format is not looked at.
int32_t OGLReadPixelBytes(uint32_t format, uint32_t type) {
  switch (type) {
    case GL_UNSIGNED_BYTE:
      switch (format) {
        case GL_RGBA:
          return 4;
        case GL_RGB:
          return 3;
        case GL_LUMINANCE_ALPHA:
        case GL_RG:
          return 2;
        case GL_LUMINANCE:
        case GL_ALPHA:
        case GL_RED:
          return 1;
        default:
          return 0;
      }
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
      return 2;
    default:
      return 0;
  }
}

OGLTargetStack::OGLTargetStack(RenderSystemParameter& parameter, OGLExtFunctions& ext)
    : parameter_(parameter), ext_(ext) {}

bool OGLTargetStack::Push(RenderTarget* target) {
  if (target == nullptr) return false;
  const size_t depth = stack_.size();
  target->BeginRender(kCubeFaceAll, 0);
  // A target that called PushEntry from BeginRender has already raised the depth; pushing it again
  // would leave an entry behind after its Pop.
  if (stack_.size() == depth) stack_.push_back(target);
  return true;
}

void OGLTargetStack::Pop(RenderTarget* target) {
  RenderTarget* top = Current();
  if (top != target) VITREL_REPORT(kLogTagOgl, "EndTarget dissymmetry %p", static_cast<void*>(target));
  if (top == nullptr) return;
  stack_.pop_back();
  // The target that began rendering is the one that ends it, so its saved
  // framebuffer binding is restored even after an unbalanced pop.
  top->EndRender();
}

bool OGLTargetStack::PopEntry(RenderTarget* target) {
  if (stack_.empty() || stack_.back() != target) return false;
  stack_.pop_back();
  return true;
}

void OGLTargetStack::SetReadBuffer(uint32_t buffer) {
  const int32_t v = parameter_.m_version;
  if (v != kRenderSystemVersion1 && v != kRenderSystemGLES3) return;
  // The cache is 64 bits wide, so its unset value -1 equals no 32-bit buffer and the first call
  // goes through.
  if (read_buffer_ == static_cast<int64_t>(buffer)) return;
  ext_.glReadBuffer(buffer);
  read_buffer_ = buffer;
}

bool OGLTargetStack::ReadPixels(ReadPixelResult& result, TargetAttachmentType attachment, int32_t x, int32_t y,
                                int32_t width, int32_t height, int32_t stride, PixelFormat format) {
  result.ok = false;
  // Only colour attachments can be read with glReadPixels on OpenGL ES.
  if (attachment < kTargetAttachmentColor0 || attachment > kTargetAttachmentColor7) return false;
  if (width <= 0 || height <= 0 || stride < 0) return false;
  const GLESFunctions& gl = GLES();

  GLint framebuffer = 0;
  gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  SetReadBuffer(framebuffer == 0 ? GL_BACK : static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + attachment));

  // Reading the error clears it, so the check after the read is not misled by an older one.
  GLenum before = gl.GetError();
  VITREL_LOGI(kLogTagOgl, "glReadPixels Before error=%u", before);
  const bool es3 = parameter_.m_version == kRenderSystemVersion1 || parameter_.m_version == kRenderSystemGLES3;
  GLint sample_buffers = 0;
  // glReadPixels refuses multisampling only on framebuffer objects, so the default framebuffer is
  // read directly.
  if (es3 && framebuffer != 0) gl.GetIntegerv(GL_SAMPLE_BUFFERS, &sample_buffers);
  // Lives to the end of the function, so the copy stays bound for the format queries and the read,
  // and each return puts the bindings back.
  ResolvedRead resolved;
  // The range checks come first, since Begin adds x + width and y + height and its copy starts at
  // 0: x 2147483600 with width 100 is refused before the sum can overflow.
  if (sample_buffers > 0 && (attachment != kTargetAttachmentColor0 || x < 0 || y < 0 || x > INT32_MAX - width ||
                             y > INT32_MAX - height || !resolved.Begin(x, y, width, height))) {
    VITREL_LOGE(kLogTagOgl, "glReadPixels: the multisampled framebuffer %d cannot be resolved for reading",
                static_cast<int>(framebuffer));
    return false;
  }
  GLenum gl_format = GL_RGBA;
  GLenum gl_type = GL_UNSIGNED_BYTE;
  // For any other format the driver's own pair for the current read framebuffer is used, whatever
  // `format` asks for; gl_format and gl_type in the result tell the caller what the bytes are.
  if (format != kPixelFormatRGBA8) {
    GLint type = 0;
    gl.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
    VITREL_LOGI(kLogTagOgl, "glReadPixels GL_IMPLEMENTATION_COLOR_READ_TYPE type = %d error=%u", type, gl.GetError());
    GLint fmt = 0;
    gl.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &fmt);
    VITREL_LOGI(kLogTagOgl, "glReadPixels GL_IMPLEMENTATION_COLOR_READ_FORMAT format = %d error=%u", fmt,
                gl.GetError());
    gl_format = static_cast<GLenum>(fmt);
    gl_type = static_cast<GLenum>(type);
  }
  VITREL_LOGI(kLogTagOgl, "glReadPixels format=%d, type=%d", static_cast<int>(gl_format), static_cast<int>(gl_type));
  const int32_t bpp = OGLReadPixelBytes(gl_format, gl_type);
  if (bpp == 0) return false;

  const uint64_t row_bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(bpp);
  const uint64_t row_stride = stride == 0 ? row_bytes : static_cast<uint64_t>(stride);
  // A row has fewer than 2^33 bytes and there are fewer than 2^31 rows, so the 64-bit product
  // cannot wrap. The limit also keeps row_stride within the int32_t stored in the result.
  if (row_stride < row_bytes || row_stride * static_cast<uint64_t>(height) > kTargetStackMaxReadBytes) return false;
  result.pixels.resize(static_cast<size_t>(row_stride * static_cast<uint64_t>(height)));

  // Five RGB pixels make a row of 15 bytes; at alignment 4 GL would start rows every 16 bytes and
  // run past the packed layout expected below.
  const bool unaligned = (row_bytes % 4) != 0;
  if (unaligned) gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.ReadPixels(x, y, width, height, gl_format, gl_type, result.pixels.data());
  if (unaligned) gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  const GLenum error = gl.GetError();
  VITREL_LOGI(kLogTagOgl, "glReadPixels (%d, %d), (%d, %d), %d, (%d, %d) %u clearError=%u", x, y, width, height,
              static_cast<int>(row_stride), static_cast<int>(gl_format), static_cast<int>(gl_type), error, before);
  if (error != GL_NO_ERROR) {
    VITREL_LOGE(kLogTagOgl, "glReadPixels error = %d, (%d, %d), (%d, %d), %d, (%d, %d)", static_cast<int>(error), x, y,
                width, height, static_cast<int>(row_stride), static_cast<int>(gl_format), static_cast<int>(gl_type));
    return false;
  }
  // Rows were read tightly packed: spread them to the stride, last row first.
  if (row_stride != row_bytes) {
    uint8_t* base = result.pixels.data();
    // With 400 row bytes, stride 512 and 10 rows, row 9 moves first, from 3600 to 4608. Starting
    // at row 1 would write bytes 512 to 911 over row 2, which still waits at 800. A row can
    // overlap its own new place, hence memmove; row 0 is already in place.
    for (int32_t row = height - 1; row > 0; --row) {
      memmove(base + static_cast<uint64_t>(row) * row_stride, base + static_cast<uint64_t>(row) * row_bytes,
              static_cast<size_t>(row_bytes));
    }
  }
  result.x = x;
  result.y = y;
  result.width = width;
  result.height = height;
  result.stride = static_cast<int32_t>(row_stride);
  result.bytes_per_pixel = bpp;
  result.format = format;
  result.gl_format = gl_format;
  result.gl_type = gl_type;
  result.ok = true;
  return true;
}

void OGLTargetStack::DiscardFramebuffer(uint32_t target, const uint32_t* attachments, int32_t count) {
  if (attachments == nullptr || count <= 0) return;
  if (!ext_.IsSupportDiscardFramebuffer()) return;
  ext_.InvalidateFramebuffer(target, count, attachments);
}

// The contents are undefined afterwards, so the call belongs after the last draw that tests depth
// or stencil and before another framebuffer is bound.
void OGLTargetStack::DiscardDepthStencil() {
  GLint framebuffer = 0;
  GLES().GetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  // The default framebuffer names its buffers differently from objects.
  const GLenum object_points[2] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
  const GLenum default_points[2] = {GL_DEPTH, GL_STENCIL};
  DiscardFramebuffer(GL_FRAMEBUFFER, framebuffer != 0 ? object_points : default_points, 2);
}

}  // namespace vitrel
