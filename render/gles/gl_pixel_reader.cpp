/*
 * Reads rectangles of pixels with glReadPixels, straight into the caller's memory or through a
 * kept pixel-pack buffer, and falls back to the direct way when the buffer way fails. A read first
 * compares the current EGL context with the remembered one, because the buffer name and the ES
 * major version hold for that context only. It then clears older GL errors, so that a later
 * glGetError speaks of this read. A scope object saves and restores the pack state, which covers
 * the early returns as well. Reading from a surface wraps the plain read in a switch to
 * framebuffer 0.
 */
#include "render/gles/gl_pixel_reader.h"

#ifndef EGL_NO_X11
#define EGL_NO_X11
#endif
#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <stdlib.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>

#include "platform/log.h"

namespace vitrel {
namespace {

const char kPixelReaderLogTag[] = "platform";
// "OpenGL ES N.M": the major version follows this prefix.
constexpr char kGlesVersionPrefix[] = "OpenGL ES ";
// Pack buffers, row length and skips came with ES 3, so below this version that state is neither
// queried nor set.
constexpr int kGlesPackBufferMajor = 3;
// Rows are width * 4 bytes, so any pack alignment gives tight rows.
constexpr GLint kPackAlignment = 4;

// Takes the one digit after the prefix: "OpenGL ES 3.2" gives 3. A null string or any other text
// gives 0, which the callers treat like ES 2.
int GlesMajorVersion() {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const size_t prefix = sizeof(kGlesVersionPrefix) - 1;
  if (version == nullptr || strncmp(version, kGlesVersionPrefix, prefix) != 0) return 0;
  const char digit = version[prefix];
  return digit >= '0' && digit <= '9' ? digit - '0' : 0;
}

void DrainGlErrors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

// The caller's pack state, put back when the read is over.
class PackStateScope {
 public:
  // Each value is saved before it is overwritten. Row length and skips go to 0 so that the pixels
  // land tightly packed from the first byte of the destination, and the pack buffer is unbound so
  // that a pointer given to glReadPixels means client memory.
  explicit PackStateScope(bool es3, GLint alignment = kPackAlignment) : es3_(es3) {
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment_);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    if (!es3_) return;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &buffer_);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &row_length_);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &skip_rows_);
    glGetIntegerv(GL_PACK_SKIP_PIXELS, &skip_pixels_);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  }
  ~PackStateScope() {
    glPixelStorei(GL_PACK_ALIGNMENT, alignment_);
    if (!es3_) return;
    glPixelStorei(GL_PACK_ROW_LENGTH, row_length_);
    glPixelStorei(GL_PACK_SKIP_ROWS, skip_rows_);
    glPixelStorei(GL_PACK_SKIP_PIXELS, skip_pixels_);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(buffer_));
  }
  PackStateScope(const PackStateScope&) = delete;
  PackStateScope& operator=(const PackStateScope&) = delete;

 private:
  bool es3_;
  GLint alignment_ = kPackAlignment;
  GLint buffer_ = 0;
  GLint row_length_ = 0;
  GLint skip_rows_ = 0;
  GLint skip_pixels_ = 0;
};

}  // namespace

uint8_t* AllocatePixelBuffer(size_t bytes) {
  if (bytes == 0 || bytes > kGlPixelReaderMaxBytes) return nullptr;
  auto* buffer = static_cast<uint8_t*>(malloc(bytes));
#ifdef MADV_HUGEPAGE
  // Only a hint, for the whole huge pages inside the buffer: memory the heap
  // hands out again is already resident and the hint costs one system call.
  const uintptr_t start = reinterpret_cast<uintptr_t>(buffer);
  // Rounds the start up and the end down to whole huge pages. With 2 MB pages, 0x800000 bytes at
  // 0x300000 give first = 0x400000 and end = 0xA00000, so three pages are marked and the partial
  // ones at both ends are left out.
  const uintptr_t first = (start + kGlPixelBufferHugePage - 1) / kGlPixelBufferHugePage * kGlPixelBufferHugePage;
  const uintptr_t end = (start + bytes) / kGlPixelBufferHugePage * kGlPixelBufferHugePage;
  // A buffer too small to hold a whole huge page has first >= end and gets no hint. The result is
  // ignored, since the buffer is usable either way.
  if (buffer != nullptr && first < end) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
  return buffer;
}

bool GlPixelReader::FollowCurrentContext() {
  EGLContext context = eglGetCurrentContext();
  if (context == EGL_NO_CONTEXT) return false;
  EGLDisplay display = eglGetCurrentDisplay();
  // The common case: same context and display, so the buffer and the cached version still hold and
  // no GL call is made.
  if (context == context_ && display == display_) return true;
  // The buffer named in another context is not ours to touch from this one:
  // it ends with that context.
  pack_buffer_ = 0;
  pack_capacity_ = 0;
  context_ = context;
  display_ = display;
  // Cached here so that the version string is parsed once per context change and not on each read.
  es_major_ = GlesMajorVersion();
  return true;
}

bool GlPixelReader::Read(uint8_t* out, int32_t x, int32_t y, int32_t width, int32_t height) {
  // Set before any check, so that every failing return below reports kNone.
  last_path_ = GlPixelReadPath::kNone;
  if (out == nullptr || x < 0 || y < 0 || width <= 0 || height <= 0) return false;
  // Computed in 64 bits: two positive 32-bit extents times 4 stay below 2^64, so the limit check
  // sees the true size.
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * kGlPixelReaderBytesPerPixel;
  if (bytes > kGlPixelReaderMaxBytes) return false;
  if (!FollowCurrentContext()) {
    platform::LogPrint(platform::kLogError, kPixelReaderLogTag, "pixel reader: no current GL context");
    return false;
  }
  const bool es3 = es_major_ >= kGlesPackBufferMajor;
  // Errors left by earlier GL work must not fail this read.
  DrainGlErrors();
  // Lives until Read returns, so it also undoes the buffer binding that ReadThroughPackBuffer
  // leaves behind.
  PackStateScope pack_state(es3);
  const bool through_buffer = es3 && mode_ == GlPixelReadMode::kPackBuffer;
  if (through_buffer && ReadThroughPackBuffer(out, x, y, width, height, static_cast<size_t>(bytes))) {
    last_path_ = GlPixelReadPath::kPackBuffer;
    return true;
  }
  // With a pack buffer bound, `out` would be taken for an offset into it.
  if (es3) glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // Errors from a failed attempt through the buffer would otherwise be taken for a failure of the
  // direct read.
  DrainGlErrors();
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    platform::LogPrint(platform::kLogError, kPixelReaderLogTag,
                       "pixel reader: glReadPixels of %dx%d at (%d, %d) failed (0x%x)", width, height, x, y, error);
    return false;
  }
  last_path_ = GlPixelReadPath::kDirect;
  return true;
}

// Reads directly whatever mode_ says. The value of bytes_per_pixel only serves the size check; GL
// writes as many bytes as format and type imply, so the caller must pass a matching value.
bool GlPixelReader::ReadInFormat(uint8_t* out, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                                 uint32_t type, uint32_t bytes_per_pixel) {
  last_path_ = GlPixelReadPath::kNone;
  if (out == nullptr || x < 0 || y < 0 || width <= 0 || height <= 0 || bytes_per_pixel == 0 ||
      bytes_per_pixel > kGlPixelReaderBytesPerPixel) {
    return false;
  }
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bytes_per_pixel;
  if (bytes > kGlPixelReaderMaxBytes) return false;
  if (!FollowCurrentContext()) {
    platform::LogPrint(platform::kLogError, kPixelReaderLogTag, "pixel reader: no current GL context");
    return false;
  }
  DrainGlErrors();
  // Byte alignment: rows of 2- and 3-byte pixels are tight too.
  PackStateScope pack_state(es_major_ >= kGlesPackBufferMajor, 1);
  glReadPixels(x, y, width, height, static_cast<GLenum>(format), static_cast<GLenum>(type), out);
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    platform::LogPrint(platform::kLogError, kPixelReaderLogTag,
                       "pixel reader: glReadPixels of %dx%d at (%d, %d) as 0x%x/0x%x failed (0x%x)", width, height, x,
                       y, format, type, error);
    return false;
  }
  last_path_ = GlPixelReadPath::kDirect;
  return true;
}

bool GlPixelReader::CanReadPixels() {
  // A context made current without a surface gives false here, even when a framebuffer object is
  // bound.
  return eglGetCurrentContext() != EGL_NO_CONTEXT && eglGetCurrentSurface(EGL_READ) != EGL_NO_SURFACE;
}

uintptr_t GlPixelReader::GetReadSurface() {
  if (eglGetCurrentContext() == EGL_NO_CONTEXT) return 0;
  EGLSurface surface = eglGetCurrentSurface(EGL_READ);
  return surface != EGL_NO_SURFACE ? reinterpret_cast<uintptr_t>(surface) : 0;
}

bool GlPixelReader::ReadSurface(uintptr_t surface, uint8_t* out, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (surface == 0) return Read(out, x, y, width, height);
  // The surface is only compared, never made current: the caller must already have it current for
  // reading on this thread.
  if (surface != GetReadSurface()) {
    platform::LogPrint(platform::kLogError, kPixelReaderLogTag, "pixel reader: the surface is not current here");
    return false;
  }
  // The surface is the context's default framebuffer; the caller's read
  // binding comes back after the read.
  const bool es3 = GlesMajorVersion() >= kGlesPackBufferMajor;
  // ES 3 has a read binding of its own, so the draw binding stays untouched; ES 2 has a single
  // framebuffer binding for both.
  const GLenum binding = es3 ? GL_READ_FRAMEBUFFER_BINDING : GL_FRAMEBUFFER_BINDING;
  const GLenum target = es3 ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
  GLint previous = 0;
  glGetIntegerv(binding, &previous);
  if (previous != 0) glBindFramebuffer(target, 0);
  const bool ok = Read(out, x, y, width, height);
  if (previous != 0) glBindFramebuffer(target, static_cast<GLuint>(previous));
  return ok;
}

// Needs an ES 3 context and a PackStateScope alive in the caller, since the buffer stays bound on
// return. False makes Read try the direct way.
bool GlPixelReader::ReadThroughPackBuffer(uint8_t* out, int32_t x, int32_t y, int32_t width, int32_t height,
                                          size_t bytes) {
  // A name of ours that the context no longer knows (deleted behind our
  // back) is made anew.
  if (pack_buffer_ != 0 && glIsBuffer(pack_buffer_) == GL_FALSE) {
    pack_buffer_ = 0;
    pack_capacity_ = 0;
  }
  if (pack_buffer_ == 0) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    if (name == 0) return false;
    pack_buffer_ = name;
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, pack_buffer_);
  // The store only grows. After a 1080x1920 read (8,294,400 bytes), a 100x100 read needs 40,000
  // and reuses it without a new allocation.
  if (pack_capacity_ < bytes) {
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_READ);
    if (glGetError() != GL_NO_ERROR) {
      platform::LogPrint(platform::kLogWarn, kPixelReaderLogTag,
                         "pixel reader: no pack buffer of %zu bytes; reading directly", bytes);
      // Deleting the bound buffer also sets the binding back to 0, and the next read starts with a
      // new name.
      Release();
      return false;
    }
    pack_capacity_ = bytes;
  }
  // With a pack buffer bound, the null pointer is offset 0 into that buffer.
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  if (glGetError() != GL_NO_ERROR) return false;
  // Maps just the bytes of this read, not the whole capacity. The call waits until the pixels have
  // arrived in the buffer.
  const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes), GL_MAP_READ_BIT);
  if (mapped == nullptr) {
    platform::LogPrint(platform::kLogWarn, kPixelReaderLogTag,
                       "pixel reader: pack buffer not mapped (0x%x); reading directly", glGetError());
    return false;
  }
  memcpy(out, mapped, bytes);
  // A buffer whose store was lost while mapped gives undefined bytes.
  return glUnmapBuffer(GL_PIXEL_PACK_BUFFER) == GL_TRUE;
}

void GlPixelReader::Release() {
  // A buffer name means something only in its own context; in another one the same number could be
  // somebody else's buffer. Without a match the name is just dropped.
  if (pack_buffer_ != 0 && context_ != nullptr && eglGetCurrentContext() == context_ &&
      eglGetCurrentDisplay() == display_) {
    GLuint name = pack_buffer_;
    glDeleteBuffers(1, &name);
  }
  pack_buffer_ = 0;
  pack_capacity_ = 0;
}

}  // namespace vitrel
