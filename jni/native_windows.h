// The windows the host hands to the render devices' surface natives, by id.
// The host's surface side enters a window it made (holding a reference of
// its own for as long as the id is registered) and hands Java the id; the
// natives resolve it. An id removed, or made up, finds nothing.
#pragma once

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
// The window of `id` while it is registered (the hold keeps it alive while
// the caller uses it); null otherwise.
std::shared_ptr<NativeWindowHold> findNativeWindow(int64_t id);
// False for an id that is not registered.
bool removeNativeWindow(int64_t id);

}  // namespace orvo_jni
