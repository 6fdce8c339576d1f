/*
 * Recycles pixel-pack buffers through two lists and finishes the reads whose fence has passed.
 * Acquire hands out a record bound and sized, CheckFenceAndHandle later maps that record's `size`
 * bytes, and Release puts it back on the idle list for ReclaimIdle to age. Records move between
 * the lists by splice, so a PboRecord pointer stays good until its record is erased.
 * CheckFenceAndHandle does not return the buffer to the pool; whoever removes a finished unit has
 * to call Release.
 */
#include "render/gles/gl_read_back.h"

#include <GLES3/gl32.h>
#include <string.h>

#include <utility>

#include "render/base/log.h"
#include "render/gles/gl_caps.h"
#include "render/gles/gl_pixel_reader.h"
#include "render/gles/gles_functions.h"

namespace vitrel {

// --- PboPool ---------------------------------------------------------------------

PboPool::~PboPool() {
  const GLESFunctions& gl = GLES();
  gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  for (std::unique_ptr<PboRecord>& pbo : idle_) {
    // Errors left by earlier calls are drained first, so the code logged below belongs to this
    // delete.
    while (gl.GetError() != GL_NO_ERROR) {
    }
    gl.DeleteBuffers(1, &pbo->buffer);
    const GLenum error = gl.GetError();
    if (error != GL_NO_ERROR) VITREL_LOGI(kLogTagOgl, "PboPool glDeleteBuffers error:%d", static_cast<int>(error));
  }
  for (std::unique_ptr<PboRecord>& pbo : busy_) gl.DeleteBuffers(1, &pbo->buffer);
  idle_.clear();
  busy_.clear();
}

PboRecord* PboPool::Acquire(uint32_t size) {
  if (size == 0) return nullptr;
  auto found = idle_.end();
  for (auto it = idle_.begin(); it != idle_.end(); ++it) {
    if ((*it)->capacity >= size) {
      found = it;
      break;
    }
  }
  // No idle buffer is large enough: the oldest is taken and its store grown, which keeps the
  // number of buffers down. With idle capacities 100 and 400, a request for 200 takes the second
  // and one for 900 enlarges the first.
  if (found == idle_.end() && !idle_.empty()) found = idle_.begin();
  const GLESFunctions& gl = GLES();
  if (found == idle_.end()) {
    auto made = std::make_unique<PboRecord>();
    glGenBuffers(1, &made->buffer);
    if (made->buffer == 0) return nullptr;
    idle_.push_front(std::move(made));
    found = idle_.begin();
  }
  PboRecord* pbo = found->get();
  gl.BindBuffer(GL_PIXEL_PACK_BUFFER, pbo->buffer);
  if (pbo->capacity < size) {
    // An old error would otherwise be taken for a failed glBufferData.
    while (gl.GetError() != GL_NO_ERROR) {
    }
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(size), nullptr, GL_STREAM_READ);
    if (gl.GetError() != GL_NO_ERROR) {
      // The buffer stays idle with the store it had (none for a new one).
      gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
      return nullptr;
    }
    pbo->capacity = size;
  }
  pbo->size = size;
  pbo->frames_left = kIdleFrames;
  busy_.splice(busy_.end(), idle_, found);
  return pbo;
}

void PboPool::Release(PboRecord* pbo) {
  for (auto it = busy_.begin(); it != busy_.end(); ++it) {
    if (it->get() != pbo) continue;
    idle_.splice(idle_.end(), busy_, it);
    return;
  }
}

void PboPool::ReclaimIdle() {
  bool unbound = false;
  const GLESFunctions& gl = GLES();
  for (auto it = idle_.begin(); it != idle_.end();) {
    PboRecord& pbo = **it;
    // A buffer released with 3 frames left survives two calls (3 to 2, 2 to 1) and is deleted by
    // the third.
    if (--pbo.frames_left > 0) {
      ++it;
      continue;
    }
    if (!unbound) {
      gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
      unbound = true;
    }
    gl.DeleteBuffers(1, &pbo.buffer);
    it = idle_.erase(it);
  }
}

// --- OGLReadBackProcessUnit ------------------------------------------------------

OGLReadBackProcessUnit::~OGLReadBackProcessUnit() { DeleteFence(); }

bool OGLReadBackProcessUnit::CheckFenceInner() {
  const GLenum error = GLES().GetError();
  if (error != GL_NO_ERROR) VITREL_LOGI(kLogTagOgl, "OGLReadBackProcessUnit error:%d", static_cast<int>(error));
  // Preset to unsignalled, so a query that writes nothing counts as not finished yet.
  GLint status = GL_UNSIGNALED;
  ext_->glGetSynciv(fence_, GL_SYNC_STATUS, 1, nullptr, &status);
  if (status == GL_UNSIGNALED) {
    VITREL_LOGI(kLogTagOgl, "glGetSynciv get fence GL_UNSIGNALED");
    return false;
  }
  return true;
}

bool OGLReadBackProcessUnit::CheckFenceAndHandle() {
  if (fence_ == nullptr || pbo_ == nullptr) {
    VITREL_LOGI(kLogTagOgl, "glFence is NULL");
    return true;
  }
  if (!CheckFenceInner()) return false;
  const uint32_t size = pbo_->size;
  // A copy smaller than the read would be written past its end: it is
  // replaced by one of the read's size.
  if (!cpu_copy_ || cpu_copy_size_ < size) {
    // The copy is released with free(), so AllocatePixelBuffer has to hand out malloc memory.
    cpu_copy_.reset(AllocatePixelBuffer(size));
    if (!cpu_copy_) VITREL_FATAL(kLogTagOgl, "read-back copy of %u bytes not allocated", size);
    cpu_copy_size_ = size;
  }
  const GLESFunctions& gl = GLES();
  OGLExtFunctions& ext = *ext_;
  gl.BindBuffer(GL_PIXEL_PACK_BUFFER, pbo_->buffer);
  const void* mapped = ext.glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(size), GL_MAP_READ_BIT);
  if (mapped != nullptr) {
    memcpy(cpu_copy_.get(), mapped, size);
    ext.glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  }
  gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // The buffer is unmapped and unbound before the callback, which may issue GL calls of its own or
  // take the copy away with TakeCpuCopy.
  if (callback_) callback_(*this, user_data_);
  if (gl.GetError() != GL_NO_ERROR) VITREL_LOGI(kLogTagOgl, "get fence error");
  return true;
}

void OGLReadBackProcessUnit::DeleteFence() {
  if (fence_ == nullptr) return;
  ext_->glDeleteSync(fence_);
  fence_ = nullptr;
}

}  // namespace vitrel
