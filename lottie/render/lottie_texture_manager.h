// The textures a Lottie animation draws with that it makes itself: the
// 4 x 4 opaque white texture of solid fills and strokes, the colour ramps
// of gradients (one per ramp key) and the images of its image layers (one
// per file name). Textures are made on the render thread the first time a
// draw asks for them and kept for the animation's life. During a draw it
// also answers the textures that the animation's owner resolved to stand
// in for image assets (by file name).
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>
#include <unordered_map>

#include "lottie/lottie_gradient_ramp.h"
#include "lottie/lottie_play_context.h"
#include "lottie/lottie_render_param.h"
#include "render/base/ref_counted.h"
#include "render/system/texture.h"

namespace vitrel {
class RenderSystem;
}  // namespace vitrel

namespace orvo {
namespace lottie {

// Trace id and name of Lottie GPU resources.
inline constexpr uint16_t kLottieTraceId = 28;
inline constexpr char kLottieTraceName[] = "lottie";
// Side of the default white texture.
inline constexpr uint16_t kLottieDefaultTextureSide = 4;
// The largest side of an image texture.
inline constexpr uint32_t kLottieMaxImageSide = 4096;

struct LottieImageAsset;

class LottieTextureManager {
 public:
  LottieTextureManager() = default;
  ~LottieTextureManager();
  LottieTextureManager(const LottieTextureManager&) = delete;
  LottieTextureManager& operator=(const LottieTextureManager&) = delete;

  // The render system the animation was bound to (once).
  void setRenderSystem(vitrel::RenderSystem* rs) { m_renderSystem.store(rs, std::memory_order_release); }
  vitrel::RenderSystem* renderSystem() const { return m_renderSystem.load(std::memory_order_acquire); }

  // Render thread only. Null without a render system or when the texture
  // cannot be made.
  vitrel::Texture* getDefaultTexture();
  vitrel::Texture* getGradientTexture(const GradientRampInput& gradient);
  // The texture of a decoded image (RGBA or RGB, sides up to
  // kLottieMaxImageSide) under `key`; null when it cannot be made.
  vitrel::Texture* getImageTexture(const std::string& key, const LottieImageAsset& image);
  size_t imageCount() const { return m_images.size(); }
  // Render thread: the owner's replacements for the draw running (kept by
  // the caller until it hands null back after the draw).
  void setReplaceTextures(const LottieReplaceTextureMap* textures) { m_replaced = textures; }
  // The replacement of the asset file `name` whose texture is valid; null
  // without one.
  vitrel::Texture* findReplaceTexture(const std::string& name, bool* premultiplied) const;
  // Drops every texture (render thread).
  void clear();
  size_t gradientCount() const { return m_gradients.size(); }

 private:
  vitrel::SmartPtr<vitrel::Texture> make(uint16_t width, uint16_t height, const uint8_t* rgba);

  std::atomic<vitrel::RenderSystem*> m_renderSystem{nullptr};
  vitrel::SmartPtr<vitrel::Texture> m_default;
  std::unordered_map<uint32_t, vitrel::SmartPtr<vitrel::Texture>> m_gradients;
  std::unordered_map<std::string, vitrel::SmartPtr<vitrel::Texture>> m_images;
  const LottieReplaceTextureMap* m_replaced = nullptr;
};

// What the layer tree draws with: the textures, and the play state's alpha
// and anchor of the draw running (render side).
struct LottieDrawContext {
  LottieTextureManager textures;
  float alpha = 1.0f;
  float anchorX = 0.0f;
  float anchorY = 0.0f;
};

// Binds an animation's textures to the render system of `params` once: its
// memory trace name and the Lottie technique library (under one
// process-wide id); logs "pRenderSystem is null" without one.
void InitLottieRenderContext(LottieTextureManager* textures, const LottieRenderParam* params);

}  // namespace lottie
}  // namespace orvo
