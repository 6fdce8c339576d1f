// Hands each finished frame to the driver and bounds how many frames the
// driver holds queued.
//
// A frame drawn into a pbuffer is not submitted by eglSwapBuffers (the call
// presents nothing for a pbuffer), and a deferred renderer such as Mesa's
// llvmpipe then keeps binning frame after frame into its queue until the
// queue is full: it holds the memory of every queued frame, and the next
// frames' draws touch freshly allocated memory. The throttle flushes each
// frame and, where fence objects exist (OpenGL ES 3), fences it and waits
// for the frame kFramesInFlight back, as a window's swap chain would; on
// OpenGL ES 2 it finishes each frame.
#pragma once

#include <GLES3/gl3.h>
#include <stddef.h>
#include <stdint.h>

namespace vitrel {

// The GL entry points the throttle calls (the driver's unless a test
// passes others).
struct GlFrameThrottleFunctions {
  void (*Flush)(void);
  void (*Finish)(void);
  GLsync (*FenceSync)(GLenum condition, GLbitfield flags);
  GLenum (*ClientWaitSync)(GLsync sync, GLbitfield flags, GLuint64 timeout);
  void (*DeleteSync)(GLsync sync);
};

const GlFrameThrottleFunctions& DefaultGlFrameThrottleFunctions();

class GlFrameThrottle {
 public:
  // Frames the driver may hold queued behind the one being drawn.
  static constexpr size_t kFramesInFlight = 2;
  // A wait for an old frame gives up after this long (the frame is then
  // treated as done); a driver that takes longer is stuck, not slow.
  static constexpr GLuint64 kWaitTimeoutNanos = 10ull * 1000 * 1000 * 1000;

  explicit GlFrameThrottle(const GlFrameThrottleFunctions* functions = nullptr);
  ~GlFrameThrottle() = default;
  GlFrameThrottle(const GlFrameThrottle&) = delete;
  GlFrameThrottle& operator=(const GlFrameThrottle&) = delete;

  // Ends the frame drawn on the current context. `fences` says whether the
  // context has fence objects. False when waiting for an old frame failed
  // or timed out (the frame itself is submitted either way).
  bool EndFrame(bool fences);
  // Deletes the fences still pending; call with the context (or one of its
  // share group) current.
  void Release();
  // Forgets the pending fences without calling GL: their context is gone.
  void Abandon();

  size_t Pending() const { return count_; }

 private:
  bool WaitOldest();

  const GlFrameThrottleFunctions* functions_;
  GLsync fences_[kFramesInFlight] = {};
  size_t first_ = 0;
  size_t count_ = 0;
};

}  // namespace vitrel
