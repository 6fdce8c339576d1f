/*
 * Keeps the host's windows in one process-wide registry under ids. Each entry acquires its window
 * when it is made and releases it when the last share goes, so a window found before its removal
 * stays usable until the finder drops its share.
 */
#include "jni/native_windows.h"

#include "jni/handle_registry.h"
#include "platform/native_window.h"

namespace orvo_jni {

namespace {

HandleRegistry<NativeWindowHold>& WindowRegistry() {
  static HandleRegistry<NativeWindowHold> registry;
  return registry;
}

}  // namespace

NativeWindowHold::NativeWindowHold(platform::NativeWindow* window) : window_(window) {
  platform::NativeWindowAcquire(window_);
}

NativeWindowHold::~NativeWindowHold() { platform::NativeWindowRelease(window_); }

int64_t addNativeWindow(platform::NativeWindow* window) {
  if (window == nullptr) return 0;
  return WindowRegistry().add(std::make_shared<NativeWindowHold>(window));
}

std::shared_ptr<NativeWindowHold> findNativeWindow(int64_t id) { return WindowRegistry().find(id); }

bool removeNativeWindow(int64_t id) { return WindowRegistry().remove(id) != nullptr; }

}  // namespace orvo_jni
