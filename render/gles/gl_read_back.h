// Asynchronous read-back on OpenGL ES 3: a read is issued into a
// pixel-pack buffer (PBO) and a fence is placed behind it; on later frames
// the render system polls the fence without waiting, and once the GPU has
// passed it the buffer is mapped, its bytes copied into client memory and
// handed to the unit's callback.
//
// OGLReadBackProcessUnit is one pending read; PboPool keeps the pack buffers
// for reuse (busy while a unit reads into one, idle after) and deletes those
// that stay idle for their frames-left count. The render system owns the
// pool and the list of pending units (OGLReadBackQueue,
// render/gles/rsys/gl_read_back_queue.h).
//
// Render thread only: buffers, fences and units are created, polled and
// deleted on the thread that owns the GL context; callbacks run there too.
#pragma once

#include <GLES3/gl32.h>
#include <stdint.h>
#include <stdlib.h>

#include <functional>
#include <list>
#include <memory>

namespace vitrel {

class OGLExtFunctions;
class OGLRenderSystem;

// One pixel-pack buffer.
struct PboRecord {
  uint32_t buffer = 0;      // GL buffer name
  uint32_t capacity = 0;    // bytes of the buffer's store
  uint32_t size = 0;        // bytes the pending (or last) read placed in the buffer
  int32_t frames_left = 0;  // reclaims an idle buffer still waits for reuse
};

class PboPool {
 public:
  // Frames an idle buffer waits for reuse before it is deleted; given to a
  // buffer whenever a read takes it.
  static constexpr int32_t kIdleFrames = 3;

  PboPool() = default;
  // Deletes every buffer of both lists (the context must be current).
  ~PboPool();
  PboPool(const PboPool&) = delete;
  PboPool& operator=(const PboPool&) = delete;

  // A buffer of at least `size` bytes, moved to the busy list with its size
  // set and kIdleFrames frames left: the first idle one that is large
  // enough, else the first idle one given a larger store, else a new one.
  // Leaves the buffer bound to GL_PIXEL_PACK_BUFFER. Null when GL gives no
  // buffer or no store.
  PboRecord* Acquire(uint32_t size);
  // Moves `pbo` from the busy list to the end of the idle list; nothing when
  // it is not on the busy list. Its frames-left value is kept.
  void Release(PboRecord* pbo);
  // Ages every idle buffer by one frame and deletes those with none left.
  void ReclaimIdle();

  size_t IdleCount() const { return idle_.size(); }
  size_t BusyCount() const { return busy_.size(); }
  // The idle buffers, oldest first.
  const std::list<std::unique_ptr<PboRecord>>& Idle() const { return idle_; }

 private:
  std::list<std::unique_ptr<PboRecord>> idle_;
  std::list<std::unique_ptr<PboRecord>> busy_;
};

// What a read-back read: the rectangle, its rows and the GL format and type.
struct ReadBackInfo {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t row_bytes = 0;  // tightly packed rows, bottom row first
  uint32_t bytes_per_pixel = 0;
  uint32_t gl_format = 0;
  uint32_t gl_type = 0;
};

class OGLReadBackProcessUnit;
// Invoked once with the completed unit and the caller's pointer; the pixels
// are at the start of the unit's CPU copy, GetInfo().row_bytes times height
// bytes (the copy may be larger). The copy is valid during the call;
// TakeCpuCopy keeps it.
using ReadBackCallback = std::function<void(OGLReadBackProcessUnit& unit, void* user_data)>;

class OGLReadBackProcessUnit {
 public:
  struct FreeDeleter {
    void operator()(uint8_t* p) const { free(p); }
  };
  using CpuCopy = std::unique_ptr<uint8_t, FreeDeleter>;

  // Reads through the extension entry points of `render_system`, which
  // outlive the unit (the render system drops its units first). The body is
  // in gles_rsys_read_backs.cpp, with the queue that makes the units.
  OGLReadBackProcessUnit(OGLRenderSystem* render_system, PboRecord* pbo, GLsync fence, const ReadBackInfo& info,
                         ReadBackCallback callback, void* user_data);
  // Deletes a fence that is still held.
  ~OGLReadBackProcessUnit();
  OGLReadBackProcessUnit(const OGLReadBackProcessUnit&) = delete;
  OGLReadBackProcessUnit& operator=(const OGLReadBackProcessUnit&) = delete;

  // True once the fence is signalled (never waits).
  bool CheckFenceInner();
  // True when the unit is finished and may be removed: its fence passed and
  // the callback ran, or it has no fence or buffer (dropped without a
  // callback). False while the fence is unsignalled.
  bool CheckFenceAndHandle();
  // Deletes the fence, when there is one.
  void DeleteFence();

  // A CPU copy to fill instead of allocating one at completion (taken over;
  // replaced by a new one when it is smaller than the read).
  void SetCpuCopy(CpuCopy copy, uint32_t size) {
    cpu_copy_ = std::move(copy);
    cpu_copy_size_ = cpu_copy_ ? size : 0;
  }
  const uint8_t* GetCpuCopy() const { return cpu_copy_.get(); }
  uint32_t GetCpuCopySize() const { return cpu_copy_size_; }
  // The CPU copy, taken out of the unit.
  CpuCopy TakeCpuCopy() {
    cpu_copy_size_ = 0;
    return std::move(cpu_copy_);
  }
  const ReadBackInfo& GetInfo() const { return info_; }
  PboRecord* GetPbo() const { return pbo_; }
  GLsync GetFence() const { return fence_; }
  void* GetUserData() const { return user_data_; }

 private:
  CpuCopy cpu_copy_;
  uint32_t cpu_copy_size_ = 0;
  void* user_data_;
  ReadBackCallback callback_;
  PboRecord* pbo_;
  OGLExtFunctions* ext_;
  GLsync fence_;
  ReadBackInfo info_;
};

}  // namespace vitrel
