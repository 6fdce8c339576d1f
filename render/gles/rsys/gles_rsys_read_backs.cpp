// The asynchronous read-backs of the OpenGL ES render system: the queue of
// render/gles/rsys/gl_read_back_queue.h and the making of its units
// (render/gles/gl_read_back.h).
#include <GLES3/gl32.h>

#include <utility>

#include "render/base/log.h"
#include "render/gles/gl_caps.h"
#include "render/gles/gles_functions.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/rsys/gl_read_back_queue.h"
#include "render/gles/rsys/gl_target_stack.h"

namespace vitrel {

namespace {

// Largest read accepted, in bytes (a GL buffer size and the 32-bit size of
// a pack-buffer record).
constexpr uint64_t kReadBackMaxBytes = 0x7FFFFFFFull;

}  // namespace

// Calling this again keeps the existing pool, so pack-buffer records that pending units still
// point to stay valid. Until a pool exists, Request refuses each read.
void OGLReadBackQueue::Open() {
  if (!pool_) pool_ = std::make_unique<PboPool>();
}

// The units are dropped before the pool because they hold raw pointers to its records. Afterwards
// Request returns false and Step returns at once until Open makes a new pool.
void OGLReadBackQueue::Close() {
  // Each unit deletes its fence; its callback is never called.
  pending_.clear();
  pool_.reset();
  spare_.reset();
  spare_size_ = 0;
}

// Starts a read of the currently bound framebuffer and returns without waiting for the pixels.
// True means that a unit was queued and Step will finish it; false means that nothing was queued,
// so the callback will not run for this request.
bool OGLReadBackQueue::Request(const ReadBackRect& rect, PixelFormat format, ReadBackCallback callback,
                               void* user_data) {
  if (!pool_ || owner_.GetVersion() != kRenderSystemGLES3) return false;
  if (rect.x < 0 || rect.y < 0 || rect.width <= 0 || rect.height <= 0) return false;
  const GLESFunctions& gl = GLES();
  GLint framebuffer = 0;
  gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  // The default framebuffer has no colour attachments and a framebuffer object has no back buffer,
  // so the binding decides the name. This comes before the format queries below, whose answers
  // depend on the selected read buffer.
  owner_.Targets().SetReadBuffer(framebuffer == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0);

  // Errors left by earlier GL work must not fail this read.
  while (gl.GetError() != GL_NO_ERROR) {
  }
  GLenum gl_format = GL_RGBA;
  GLenum gl_type = GL_UNSIGNED_BYTE;
  // Formats other than RGBA8 are read in the pair the driver prefers, which may differ from
  // `format`. The pair actually used travels to the unit in ReadBackInfo.
  if (format != kPixelFormatRGBA8) {
    GLint value = 0;
    gl.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &value);
    gl_format = static_cast<GLenum>(value);
    gl.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &value);
    gl_type = static_cast<GLenum>(value);
  }
  const int32_t bpp = OGLReadPixelBytes(gl_format, gl_type);
  if (bpp == 0) return false;
  // The sizes are computed in 64 bits so that the limit check sees the true product: 65536 x 65536
  // pixels of 4 bytes are 17179869184 bytes, which would wrap to 0 in 32 bits.
  const uint64_t row_bytes = static_cast<uint64_t>(rect.width) * static_cast<uint64_t>(bpp);
  const uint64_t bytes = row_bytes * static_cast<uint64_t>(rect.height);
  if (bytes > kReadBackMaxBytes) return false;

  PboRecord* pbo = pool_->Acquire(static_cast<uint32_t>(bytes));
  if (pbo == nullptr) {
    VITREL_LOGI(kLogTagOgl, "read-back: no pack buffer of %u bytes", static_cast<unsigned>(bytes));
    return false;
  }
  // The buffer is bound to GL_PIXEL_PACK_BUFFER: the read goes into it.
  const bool unaligned = (row_bytes % 4) != 0;
  // Rows must be packed tightly to match row_bytes. With an alignment of 4, two rows of 6 bytes
  // would need 8 + 6 = 14 bytes, but the buffer was requested for 12.
  if (unaligned) gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.ReadPixels(rect.x, rect.y, rect.width, rect.height, gl_format, gl_type, nullptr);
  if (unaligned) gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  const GLenum error = gl.GetError();
  // Unbinding is needed on success and on failure: while a pack buffer is bound, GL takes the
  // pointer of later pixel reads as an offset into that buffer.
  gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  OGLExtFunctions& ext = owner_.GetExtFunctions();
  // A failed read gets no fence, so both kinds of failure share the path below, which returns the
  // buffer to the pool. If only the fence failed, the logged error is 0.
  GLsync fence = error == GL_NO_ERROR ? ext.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0) : nullptr;
  if (fence == nullptr) {
    VITREL_LOGE(kLogTagOgl, "read-back of (%d, %d), (%d, %d) failed, error = %d", rect.x, rect.y, rect.width,
                rect.height, static_cast<int>(error));
    pool_->Release(pbo);
    return false;
  }
  // The fence is polled without flushing: flush now so that it is sure to
  // signal.
  glFlush();

  ReadBackInfo info;
  info.x = rect.x;
  info.y = rect.y;
  info.width = rect.width;
  info.height = rect.height;
  info.row_bytes = static_cast<uint32_t>(row_bytes);
  info.bytes_per_pixel = static_cast<uint32_t>(bpp);
  info.gl_format = gl_format;
  info.gl_type = gl_type;
  auto unit = std::make_unique<OGLReadBackProcessUnit>(&owner_, pbo, fence, info, std::move(callback), user_data);
  // A large enough spare CPU block from a finished read moves into the new unit. A smaller one
  // stays with the queue for a later request.
  if (spare_ && spare_size_ >= bytes) {
    unit->SetCpuCopy(std::move(spare_), spare_size_);
    spare_size_ = 0;
  }
  pending_.push_back(std::move(unit));
  return true;
}

// Polls the pending units once and retires those that are done. A unit whose fence is not ready
// stays for the next call, so a later request can finish before an earlier one.
void OGLReadBackQueue::Step() {
  if (pending_.empty() && !pool_) return;
  for (auto it = pending_.begin(); it != pending_.end();) {
    OGLReadBackProcessUnit& unit = **it;
    if (!unit.CheckFenceAndHandle()) {
      ++it;
      continue;
    }
    if (pool_ && unit.GetPbo() != nullptr) pool_->Release(unit.GetPbo());
    unit.DeleteFence();
    const uint32_t size = unit.GetCpuCopySize();
    // Only the largest finished block is kept. With a spare of 4096 bytes, a finished block of
    // 1024 is freed with its unit, while one of 8192 replaces the spare.
    if (unit.GetCpuCopy() != nullptr && size >= spare_size_) {
      spare_ = unit.TakeCpuCopy();
      spare_size_ = size;
    }
    it = pending_.erase(it);
  }
  if (pool_) pool_->ReclaimIdle();
  // With nothing pending and no idle pack buffer left, the spare block goes too, so an unused
  // queue does not hold on to CPU memory.
  if (pending_.empty() && (!pool_ || pool_->IdleCount() == 0)) {
    spare_.reset();
    spare_size_ = 0;
  }
}

OGLReadBackProcessUnit::OGLReadBackProcessUnit(OGLRenderSystem* render_system, PboRecord* pbo, GLsync fence,
                                               const ReadBackInfo& info, ReadBackCallback callback, void* user_data)
    : user_data_(user_data),
      callback_(std::move(callback)),
      pbo_(pbo),
      ext_(render_system != nullptr ? &render_system->GetExtFunctions() : nullptr),
      fence_(fence),
      info_(info) {}

}  // namespace vitrel
