/*
 * Keeps a reference-counted window record made of a fixed own geometry and an optional buffer
 * geometry laid over it. The own values are written once, before the window is handed out. The
 * buffer values change under the window's mutex, and the getters fall back to the own value
 * wherever the buffer value is 0.
 */
#include "platform/native_window.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>

namespace platform {

struct NativeWindow {
  // Starts at 1: the creator owns the first reference and must release it.
  std::atomic<int32_t> refs{1};
  int32_t own_width = 0;
  int32_t own_height = 0;
  int32_t own_format = 0;
  mutable std::mutex mutex;
  int32_t buffer_width = 0;   // guarded by mutex; 0 = own size
  int32_t buffer_height = 0;  // guarded by mutex
  int32_t buffer_format = 0;  // guarded by mutex; 0 = own format
};

namespace {

bool WindowFormatKnown(int32_t format) {
  return format == kWindowFormatRgba8888 || format == kWindowFormatRgbx8888 || format == kWindowFormatRgb565;
}

bool WindowDimensionValid(int32_t value) { return value >= 1 && value <= kNativeWindowMaxDimension; }

}  // namespace

NativeWindow* CreateNativeWindow(int32_t width, int32_t height, int32_t format) {
  if (!WindowDimensionValid(width) || !WindowDimensionValid(height) || !WindowFormatKnown(format)) {
    return nullptr;
  }
  NativeWindow* window = new (std::nothrow) NativeWindow;
  if (window == nullptr) return nullptr;
  window->own_width = width;
  window->own_height = height;
  window->own_format = format;
  return window;
}

void NativeWindowAcquire(NativeWindow* window) {
  if (window == nullptr) return;
  // Relaxed order is enough: the caller already holds a reference, so the count cannot drop to
  // zero meanwhile.
  window->refs.fetch_add(1, std::memory_order_relaxed);
}

void NativeWindowRelease(NativeWindow* window) {
  if (window == nullptr) return;
  // Release order publishes this thread's writes, and acquire order lets the thread that deletes
  // see those of the others.
  int32_t before = window->refs.fetch_sub(1, std::memory_order_acq_rel);
  if (before == 1) delete window;
}

int32_t NativeWindowGetWidth(const NativeWindow* window) {
  if (window == nullptr) return -EINVAL;
  std::lock_guard<std::mutex> lock(window->mutex);
  return window->buffer_width != 0 ? window->buffer_width : window->own_width;
}

int32_t NativeWindowGetHeight(const NativeWindow* window) {
  if (window == nullptr) return -EINVAL;
  std::lock_guard<std::mutex> lock(window->mutex);
  return window->buffer_height != 0 ? window->buffer_height : window->own_height;
}

int32_t NativeWindowGetFormat(const NativeWindow* window) {
  if (window == nullptr) return -EINVAL;
  std::lock_guard<std::mutex> lock(window->mutex);
  return window->buffer_format != 0 ? window->buffer_format : window->own_format;
}

int32_t NativeWindowSetBuffersGeometry(NativeWindow* window, int32_t width, int32_t height, int32_t format) {
  if (window == nullptr) return -EINVAL;
  // Width and height are set or reset together: 0 x 0 passes, 640 x 0 is refused.
  if ((width == 0) != (height == 0)) return -EINVAL;
  if (width != 0 && (!WindowDimensionValid(width) || !WindowDimensionValid(height))) {
    return -EINVAL;
  }
  if (format != 0 && !WindowFormatKnown(format)) return -EINVAL;
  std::lock_guard<std::mutex> lock(window->mutex);
  // All checks are done by now, so a refused call leaves the old geometry whole.
  window->buffer_width = width;
  window->buffer_height = height;
  window->buffer_format = format;
  return 0;
}

}  // namespace platform
