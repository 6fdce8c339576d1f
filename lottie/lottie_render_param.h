// What an update or draw of a Lottie animation is given by the renderer
// that drives it: the render system it draws through and the render mode.
//
// Placeholder: the least form the player needs until the Lottie renderer
// and its render context exist (no view, queue or technique library yet).
#pragma once

#include <stdint.h>

namespace vitrel {
class RenderSystem;
}  // namespace vitrel

namespace orvo {
namespace lottie {

// Render modes.
inline constexpr int32_t kLottieRenderDraw = 0;
// Record the frame's draw items without drawing.
inline constexpr int32_t kLottieRenderCollect = 1;

struct LottieRenderParam {
  vitrel::RenderSystem* renderSystem = nullptr;
  int32_t renderMode = kLottieRenderDraw;
  // The viewport the animation's pixels map to.
  float viewportX = 0.0f;
  float viewportY = 0.0f;
  float viewportWidth = 0.0f;
  float viewportHeight = 0.0f;
  // The device draws with 32-bit indexes (ES 3, or OES_element_index_uint).
  bool wideIndexes = false;
  // Image blend mode (1, 2 or 3), the tint switch and the tint colour
  // (bytes a, r, g, b, lowest first).
  int32_t imageBlendMode = 0;
  int32_t tint = 0;
  uint32_t tintColor = 0;
};

}  // namespace lottie
}  // namespace orvo
