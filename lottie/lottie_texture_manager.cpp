/*
 * Builds the small GPU textures that Lottie drawing samples and hands them out as raw pointers: a
 * white default and one ramp, a single texel high, for each gradient key. Both getters create on
 * first request through make() and keep the owning reference in the manager, so callers must not
 * hold a pointer past clear() or the manager's destruction.
 */
#include "lottie/lottie_texture_manager.h"

#include <string.h>

#include "lottie/lottie_log.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"

namespace orvo {
namespace lottie {

LottieTextureManager::~LottieTextureManager() = default;

vitrel::SmartPtr<vitrel::Texture> LottieTextureManager::make(uint16_t width, uint16_t height, const uint8_t* rgba) {
  vitrel::RenderSystem* rs = renderSystem();
  if (rs == nullptr) return vitrel::SmartPtr<vitrel::Texture>();
  vitrel::SmartPtr<vitrel::Texture> texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs->CreateTexture());
  if (!texture) return texture;
  vitrel::TextureDesc desc(width, height, vitrel::TextureDesc::kDefaultFormat);
  desc.trace_id = kLottieTraceId;
  if (texture->Create(desc, rgba) != vitrel::GPUOperateResult(0)) {
    LOTTIE_LOGW("texture of %u x %u not made", width, height);
    return vitrel::SmartPtr<vitrel::Texture>();
  }
  // The Lottie techniques sample with mipmaps.
  texture->GenerateMipmap();
  return texture;
}

vitrel::Texture* LottieTextureManager::getDefaultTexture() {
  // A failed make() leaves m_default empty, so the caller gets null and the next call tries again.
  if (!m_default) {
    uint8_t white[kLottieDefaultTextureSide * kLottieDefaultTextureSide * 4];
    memset(white, 0xFF, sizeof white);
    m_default = make(kLottieDefaultTextureSide, kLottieDefaultTextureSide, white);
  }
  return m_default.Get();
}

vitrel::Texture* LottieTextureManager::getGradientTexture(const GradientRampInput& gradient) {
  const uint32_t key = GradientRampKey(gradient);
  auto found = m_gradients.find(key);
  if (found != m_gradients.end()) return found->second.Get();
  uint8_t texels[kGradientRampBytes];
  // Failures are not stored, so a later request for the same gradient builds the ramp afresh.
  if (!BuildGradientRamp(gradient, texels)) return nullptr;
  vitrel::SmartPtr<vitrel::Texture> texture = make(static_cast<uint16_t>(kGradientRampTexels), 1, texels);
  if (!texture) return nullptr;
  // Taken before the move below empties the local reference; the map's reference then keeps the
  // texture alive.
  vitrel::Texture* raw = texture.Get();
  m_gradients.emplace(key, std::move(texture));
  return raw;
}

void LottieTextureManager::clear() {
  m_default.Reset();
  m_gradients.clear();
}

}  // namespace lottie
}  // namespace orvo
