// Reads rectangles of the current OpenGL ES framebuffer into client memory as
// RGBA bytes, 4 per pixel, rows tightly packed, bottom row first (as
// glReadPixels returns them): straight into the caller's memory, or on an
// ES 3 context through a pixel-pack buffer kept for the next read.
//
// A read that is waited for at once gains nothing from the pack buffer: the
// driver copies the pixels into it and they are copied once more out of it.
// On Mesa llvmpipe, 1080x1920, the kept buffer costs about 10-30% more per
// read than a straight read, and its first read ~100 ms more for the 8 MB
// store the driver allocates. Hence kDirect is the default; kPackBuffer is
// for callers that read the same size again and again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vitrel {

// Largest rectangle read, in bytes: its size must fit a GL buffer size and
// the 32-bit size of a screen-shot record.
inline constexpr uint64_t kGlPixelReaderMaxBytes = 0xFFFFFFFFull;
inline constexpr uint32_t kGlPixelReaderBytesPerPixel = 4;

// The huge page size the read-back buffers are marked for.
inline constexpr size_t kGlPixelBufferHugePage = size_t{2} << 20;

// A buffer (malloc) for `bytes` of read-back pixels, which the receiver frees
// with free(); nullptr when there is no memory, or `bytes` is 0 or above
// kGlPixelReaderMaxBytes. The whole huge pages inside it are marked for
// transparent huge pages, so a fresh 8 MB buffer is mostly faulted in as
// 2 MB pages instead of 4 KB ones. That matters where first touches of
// memory are dear (in a VM, 60-210 ms for a fresh 8 MB: most of a first
// screen shot's time); memory the heap hands out again costs only the
// hint's system call. Whole huge-page blocks of their own would fault in
// faster still, but come from a new mapping on every shot, which costs more
// per shot than the read itself (measured).
uint8_t* AllocatePixelBuffer(size_t bytes);

// How reads are made.
enum class GlPixelReadMode {
  kDirect,      // glReadPixels into the caller's memory
  kPackBuffer,  // through a kept pixel-pack buffer on ES 3; kDirect on ES 2
};

// How the last successful read was made.
enum class GlPixelReadPath {
  kNone,        // nothing read yet, or the last read failed
  kPackBuffer,  // through the kept pixel-pack buffer (ES 3)
  kDirect,      // glReadPixels into the caller's memory (ES 2, or no buffer)
};

// One reader per GL user; use it on the thread that has the context current.
// It leaves the caller's pack state (pack buffer binding, alignment, row
// length and skips) as it found it.
class GlPixelReader {
 public:
  explicit GlPixelReader(GlPixelReadMode mode = GlPixelReadMode::kDirect) : mode_(mode) {}
  // Makes no GL call: call Release on the GL thread while the context is
  // still current to free the pack buffer sooner than the context's end.
  ~GlPixelReader() = default;
  GlPixelReader(const GlPixelReader&) = delete;
  GlPixelReader& operator=(const GlPixelReader&) = delete;

  // Reads (x, y, width, height) of the bound read framebuffer into `out`,
  // which holds at least width * height * 4 bytes. False (logged when GL
  // failed) for a null `out`, a negative origin, a non-positive size, a
  // rectangle above kGlPixelReaderMaxBytes, no current context or a GL error;
  // `out` is then left alone.
  bool Read(uint8_t* out, int32_t x, int32_t y, int32_t width, int32_t height);

  // The same from the surface `surface` (a GetReadSurface token): its
  // framebuffer is bound for the read and the caller's read binding put
  // back afterwards. False, `out` left alone, when `surface` is not the
  // read surface current on this thread or Read fails; 0 reads the bound
  // read framebuffer, as Read does.
  bool ReadSurface(uintptr_t surface, uint8_t* out, int32_t x, int32_t y, int32_t width, int32_t height);

  // Reads (x, y, width, height) of the bound read framebuffer in the GL
  // `format` and `type` (one the context accepts, such as its implementation
  // read format) into `out`, rows tightly packed at `bytes_per_pixel` (1 to
  // 4); `out` holds at least width * height * bytes_per_pixel bytes. Fails
  // as Read does, and for a pixel size outside 1 to 4.
  bool ReadInFormat(uint8_t* out, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format, uint32_t type,
                    uint32_t bytes_per_pixel);

  // Whether this thread can read pixels now: a GL context and a read
  // surface are current on it.
  static bool CanReadPixels();
  // The read surface current on this thread as a token; 0 when there is
  // none.
  static uintptr_t GetReadSurface();

  // Deletes the pack buffer when the context it was made in is current on
  // this thread; otherwise only forgets it (it then ends with its context).
  void Release();

  GlPixelReadPath last_path() const { return last_path_; }
  // Bytes of the kept pack buffer; 0 when there is none.
  size_t pack_buffer_capacity() const { return pack_capacity_; }

 private:
  // Notes the current context; forgets what belonged to an earlier one.
  bool FollowCurrentContext();
  bool ReadThroughPackBuffer(uint8_t* out, int32_t x, int32_t y, int32_t width, int32_t height, size_t bytes);

  GlPixelReadMode mode_;
  void* display_ = nullptr;  // EGLDisplay of context_
  void* context_ = nullptr;  // EGLContext the pack buffer and es_major_ belong to
  int es_major_ = 0;
  uint32_t pack_buffer_ = 0;
  size_t pack_capacity_ = 0;
  GlPixelReadPath last_path_ = GlPixelReadPath::kNone;
};

}  // namespace vitrel
