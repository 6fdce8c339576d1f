// The windows the host hands to the render devices' surface natives, by id.
// The host's surface side enters the window behind one of its surfaces
// (GLMapDevice.nativeAcquireWindow: the registry holds a reference for as
// long as the id is registered), hands the id to the surface natives, and
// lets it go again (nativeReleaseWindow); a device that has the window
// attached keeps a reference of its own. An id removed, or made up, finds
// nothing.
#pragma once

#include <jni.h>
#include <stdint.h>

#include <memory>

namespace platform {
struct NativeWindow;
}  // namespace platform

namespace orvo_jni {

// One registered window and the reference the registry holds on it.
class NativeWindowHold {
 public:
  explicit NativeWindowHold(platform::NativeWindow* window);
  ~NativeWindowHold();
  NativeWindowHold(const NativeWindowHold&) = delete;
  NativeWindowHold& operator=(const NativeWindowHold&) = delete;
  platform::NativeWindow* window() const { return window_; }

 private:
  platform::NativeWindow* window_;
};

// A new id for `window` (a reference is taken); 0 for null.
int64_t addNativeWindow(platform::NativeWindow* window);
// A new id for the window behind the host's surface (an android.view.Surface
// with the size and format of its buffers): 0, with nothing registered, for
// a null environment or surface, an object that is not a surface, a size
// outside 1..kNativeWindowMaxDimension or a format the windows do not know.
// A Java exception raised while the surface is read is cleared.
int64_t addSurfaceWindow(JNIEnv* env, jobject surface);
// The window of `id` while it is registered (the hold keeps it alive while
// the caller uses it); null otherwise.
std::shared_ptr<NativeWindowHold> findNativeWindow(int64_t id);
// False for an id that is not registered.
bool removeNativeWindow(int64_t id);

}  // namespace orvo_jni
