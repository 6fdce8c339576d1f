/*
 * Keeps pending fences in a small ring: first_ is the oldest, count_ the number held. Ending a
 * frame adds one and, when the ring is full, first waits for the oldest.
 */
#include "render/gles/gl_frame_throttle.h"

#include "render/base/log.h"

namespace vitrel {

const GlFrameThrottleFunctions& DefaultGlFrameThrottleFunctions() {
  static const GlFrameThrottleFunctions functions = {glFlush, glFinish, glFenceSync, glClientWaitSync, glDeleteSync};
  return functions;
}

GlFrameThrottle::GlFrameThrottle(const GlFrameThrottleFunctions* functions)
    : functions_(functions != nullptr ? functions : &DefaultGlFrameThrottleFunctions()) {}

// Requires count_ > 0. The slot is emptied before the wait, so a timeout still frees it for the
// next fence.
bool GlFrameThrottle::WaitOldest() {
  GLsync oldest = fences_[first_];
  fences_[first_] = nullptr;
  first_ = (first_ + 1) % kFramesInFlight;
  --count_;
  const GLenum status = functions_->ClientWaitSync(oldest, 0, kWaitTimeoutNanos);
  functions_->DeleteSync(oldest);
  if (status == GL_ALREADY_SIGNALED || status == GL_CONDITION_SATISFIED) return true;
  VITREL_LOGW(kLogTagOgl, "frame throttle: wait for an old frame answered 0x%x", static_cast<unsigned>(status));
  return false;
}

bool GlFrameThrottle::EndFrame(bool fences) {
  GLsync fence = fences ? functions_->FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0) : nullptr;
  if (fence == nullptr) {
    // No fence to wait on later: the frame is finished now, which bounds
    // the queue just the same.
    functions_->Finish();
    return true;
  }
  // The wait passes no flush flag, so the fence must be flushed here or it might never signal.
  functions_->Flush();
  bool ok = true;
  if (count_ == kFramesInFlight) ok = WaitOldest();
  // Frames 1 and 2 fill slots 0 and 1; frame 3 waits on slot 0 and reuses it.
  fences_[(first_ + count_) % kFramesInFlight] = fence;
  ++count_;
  return ok;
}

void GlFrameThrottle::Release() {
  while (count_ > 0) {
    functions_->DeleteSync(fences_[first_]);
    fences_[first_] = nullptr;
    first_ = (first_ + 1) % kFramesInFlight;
    --count_;
  }
  first_ = 0;
}

void GlFrameThrottle::Abandon() {
  for (GLsync& fence : fences_) fence = nullptr;
  first_ = 0;
  count_ = 0;
}

}  // namespace vitrel
