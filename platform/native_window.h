// Offscreen stand-in for the native window that the host hands to the engine
// for a map view. It has a size and a pixel format and is reference counted;
// the render engine makes an offscreen surface of the window's size where a
// device would make a window surface.
#pragma once

#include <cstdint>

namespace platform {

// Pixel formats of a window's buffers (the numbers the device uses).
enum WindowFormat : int32_t {
  kWindowFormatRgba8888 = 1,
  kWindowFormatRgbx8888 = 2,
  kWindowFormatRgb565 = 4,
};

// Largest width or height of a window.
inline constexpr int32_t kNativeWindowMaxDimension = 16384;

struct NativeWindow;

// Makes a window of the given size and format holding one reference. Returns
// nullptr for a size outside [1, kNativeWindowMaxDimension] or an unknown
// format.
NativeWindow* CreateNativeWindow(int32_t width, int32_t height, int32_t format);

// Adds a reference. Null is ignored.
void NativeWindowAcquire(NativeWindow* window);

// Drops a reference; the last one frees the window. Null is ignored.
void NativeWindowRelease(NativeWindow* window);

// Width, height and format of the window's buffers: the geometry last set
// with NativeWindowSetBuffersGeometry, else the window's own. -EINVAL for a
// null window.
int32_t NativeWindowGetWidth(const NativeWindow* window);
int32_t NativeWindowGetHeight(const NativeWindow* window);
int32_t NativeWindowGetFormat(const NativeWindow* window);

// Sets the size and format of the window's buffers. A width and height of 0
// restore the window's own size, a format of 0 its own format. Returns 0, or
// -EINVAL (changing nothing) for a null window, only one of width and height
// 0, a size outside the window limits or an unknown format.
int32_t NativeWindowSetBuffersGeometry(NativeWindow* window, int32_t width, int32_t height, int32_t format);

}  // namespace platform
