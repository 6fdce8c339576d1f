// A host window as the devices facet hands it to a render device: the
// native display and window, the size in surface pixels and the surface
// options. A window of 0 or -1 means that there is no window.
#pragma once

#include <stdint.h>

namespace veld {

// Native window values that stand for "no window".
inline constexpr int64_t kNoNativeWindow = 0;
inline constexpr int64_t kInvalidNativeWindow = -1;

struct SurfaceAttr {
  int64_t display = 0;
  int64_t nativeWindow = kNoNativeWindow;
  int32_t width = 0;
  int32_t height = 0;
  // The device the record was made for (-1: not given).
  int32_t deviceId = -1;
  uint8_t flag = 0;
  // The render target's surface option.
  uint8_t surfaceOption = 1;
  // Create an off-screen pbuffer surface only.
  uint8_t isOnlyCreatePBSurface = 0;
  // Surface colour, ARGB (255, 245, 237, 232).
  int32_t surfaceColour = -659992;
  uint8_t reserved = 0;
};

// A window surface can be made for the record.
inline bool SurfaceHasWindow(const SurfaceAttr& surface) {
  return surface.nativeWindow != kNoNativeWindow && surface.nativeWindow != kInvalidNativeWindow &&
         surface.isOnlyCreatePBSurface == 0;
}

}  // namespace veld
