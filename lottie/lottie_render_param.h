// What an update or draw of a Lottie animation is given by the renderer
// that drives it: the render system it draws through, the viewport its
// pixels map to, the render mode of the pass, the texture manager the
// contents hand to their draw objects and the image blend and tint values.
#pragma once

#include <stdint.h>

namespace vitrel {
class RenderSystem;
}  // namespace vitrel

namespace orvo {
namespace lottie {

class LottieTextureManager;

// Render modes. Collect: the record pass makes the frame's draw objects
// and nothing is drawn. Keep values: the record pass leaves the record's
// alpha and matrix unset. Draw: normal drawing.
inline constexpr int32_t kLottieRenderCollect = 1;
inline constexpr int32_t kLottieRenderKeepValues = 2;
inline constexpr int32_t kLottieRenderDraw = 3;
// The kind of the renderer's draws.
inline constexpr int32_t kLottieRenderKindMap = 2;
// The image blend mode of a new parameter record.
inline constexpr int32_t kLottieImageBlendDefault = 1;
// The tint switch that tints image draws toward the tint colour.
inline constexpr int32_t kLottieTintOn = 1;

struct LottieRenderParam {
  vitrel::RenderSystem* renderSystem = nullptr;
  int32_t kind = kLottieRenderKindMap;
  // The viewport the animation's pixels map to.
  float viewportX = 0.0f;
  float viewportY = 0.0f;
  float viewportWidth = 0.0f;
  float viewportHeight = 0.0f;
  int32_t renderMode = kLottieRenderDraw;
  // Put here by the contents before they prepare a draw object.
  LottieTextureManager* textureManager = nullptr;
  // The device draws with 32-bit indexes (ES 3, or OES_element_index_uint).
  bool wideIndexes = false;
  // Image blend mode (1, 2 or 3), the tint switch and the tint colour
  // (bytes a, r, g, b, lowest first).
  int32_t imageBlendMode = kLottieImageBlendDefault;
  int32_t tint = 0;
  uint32_t tintColor = 0;
};

}  // namespace lottie
}  // namespace orvo
