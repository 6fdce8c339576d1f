/*
 * Creates textures on first request and caches them, after InitLottieRenderContext has bound the
 * manager to a render system. Until that binding, make returns an empty pointer and the getters
 * have nothing new to hand out. Each getter looks in its cache, prepares four-channel texels on a
 * miss and stores only a texture that was really made, so a failure is tried again on the next
 * request. The getters return plain pointers while the manager keeps the references.
 */
#include "lottie/render/lottie_texture_manager.h"

#include <string.h>

#include <atomic>
#include <vector>

#include "lottie/lottie_log.h"
#include "lottie/lottie_resource_source.h"
#include "lottie/lottie_techniques.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"

namespace orvo {
namespace lottie {

LottieTextureManager::~LottieTextureManager() = default;

// Every failure, from a missing render system to a refused Create, comes back as an empty pointer,
// so callers need just one test.
vitrel::SmartPtr<vitrel::Texture> LottieTextureManager::make(uint16_t width, uint16_t height, const uint8_t* rgba) {
  vitrel::RenderSystem* rs = renderSystem();
  if (rs == nullptr) return vitrel::SmartPtr<vitrel::Texture>();
  vitrel::SmartPtr<vitrel::Texture> texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs->CreateTexture());
  if (!texture) return texture;
  vitrel::TextureDesc desc(width, height, vitrel::TextureDesc::kDefaultFormat);
  desc.trace_id = kLottieTraceId;
  // Result 0 is success. On any other result the half-made texture is dropped here and never
  // reaches a cache.
  if (texture->Create(desc, rgba) != vitrel::GPUOperateResult(0)) {
    LOTTIE_LOGW("texture of %u x %u not made", width, height);
    return vitrel::SmartPtr<vitrel::Texture>();
  }
  return texture;
}

vitrel::Texture* LottieTextureManager::getDefaultTexture() {
  if (!m_default) {
    // 4 x 4 texels of 4 bytes make 64 bytes, and 0xFF in each gives white with full alpha.
    uint8_t white[kLottieDefaultTextureSide * kLottieDefaultTextureSide * 4];
    memset(white, 0xFF, sizeof white);
    m_default = make(kLottieDefaultTextureSide, kLottieDefaultTextureSide, white);
  }
  return m_default.Get();
}

vitrel::Texture* LottieTextureManager::getGradientTexture(const GradientRampInput& gradient) {
  // The key alone identifies a ramp in the cache, so whatever changes the texels has to change the
  // key as well.
  const uint32_t key = GradientRampKey(gradient);
  auto found = m_gradients.find(key);
  if (found != m_gradients.end()) return found->second.Get();
  uint8_t texels[kGradientRampBytes];
  if (!BuildGradientRamp(gradient, texels)) return nullptr;
  vitrel::SmartPtr<vitrel::Texture> texture = make(static_cast<uint16_t>(kGradientRampTexels), 1, texels);
  if (!texture) return nullptr;
  // Taken before the move, which hands the reference to the map and leaves `texture` unfit for
  // reading.
  vitrel::Texture* raw = texture.Get();
  m_gradients.emplace(key, std::move(texture));
  return raw;
}

vitrel::Texture* LottieTextureManager::getImageTexture(const std::string& key, const LottieImageAsset& image) {
  auto found = m_images.find(key);
  // A hit ignores `image`, so new pixels under a known key are not picked up until clear() has
  // run.
  if (found != m_images.end()) return found->second.Get();
  const size_t texels = static_cast<size_t>(image.width) * image.height;
  // The format value doubles as the bytes per texel, so an RGB image of 100 x 50 must hold exactly
  // 15000 bytes. The exact match keeps the copy below within the buffer, and the side limit of
  // 4096 lets the casts to uint16_t lose nothing.
  if (image.width == 0 || image.height == 0 || image.width > kLottieMaxImageSide ||
      image.height > kLottieMaxImageSide || image.pixels.size() != texels * static_cast<size_t>(image.format)) {
    return nullptr;
  }
  vitrel::SmartPtr<vitrel::Texture> texture;
  if (image.format == LottieImageAsset::kFormatRGBA) {
    texture = make(static_cast<uint16_t>(image.width), static_cast<uint16_t>(image.height), image.pixels.data());
  } else if (image.format == LottieImageAsset::kFormatRGB) {
    std::vector<uint8_t> rgba(texels * 4);
    // Widens three bytes to four with full alpha: texel 2 is read from bytes 6 to 8 and written to
    // bytes 8 to 11.
    for (size_t i = 0; i < texels; ++i) {
      rgba[4 * i] = image.pixels[3 * i];
      rgba[4 * i + 1] = image.pixels[3 * i + 1];
      rgba[4 * i + 2] = image.pixels[3 * i + 2];
      rgba[4 * i + 3] = 0xFF;
    }
    texture = make(static_cast<uint16_t>(image.width), static_cast<uint16_t>(image.height), rgba.data());
  }
  // Also reached with an empty pointer when the format is neither RGBA nor RGB.
  if (!texture) return nullptr;
  vitrel::Texture* raw = texture.Get();
  m_images.emplace(key, std::move(texture));
  return raw;
}

vitrel::Texture* LottieTextureManager::findReplaceTexture(const std::string& name, bool* premultiplied) const {
  if (m_replaced == nullptr || m_replaced->empty()) return nullptr;
  auto found = m_replaced->find(name);
  if (found == m_replaced->end() || !found->second.texture || !found->second.texture->IsValid()) return nullptr;
  // Written only when a replacement is found, so the caller has to set its own default first.
  if (premultiplied != nullptr) *premultiplied = found->second.premultiplied;
  return found->second.texture.Get();
}

// Pointers handed out earlier must not be used after this unless someone else holds a reference.
// The render system stays bound, so later requests make the textures anew.
void LottieTextureManager::clear() {
  m_default.Reset();
  m_gradients.clear();
  m_images.clear();
}

void InitLottieRenderContext(LottieTextureManager* textures, const LottieRenderParam* params) {
  // A bound manager returns at once, which makes it cheap to call repeatedly; a call without a
  // render system leaves it unbound, so a later one can still bind it.
  if (textures == nullptr || textures->renderSystem() != nullptr) return;
  if (params == nullptr || params->renderSystem == nullptr) {
    LOTTIE_LOGI("pRenderSystem is null");
    return;
  }
  vitrel::RenderSystem* rs = params->renderSystem;
  rs->SetGraphTraceInfo(kLottieTraceId, kLottieTraceName);
  static std::atomic<int32_t> s_libraryId{0};
  int32_t id = s_libraryId.load(std::memory_order_acquire);
  if (id == 0) {
    const int32_t made = static_cast<int32_t>(vitrel::NextUniqueId()) + kLottieLibraryIdBase;
    // If two threads get here together, one exchange wins and the loser's `id` is overwritten with
    // the winner's value, so both go on with the same id.
    id = s_libraryId.compare_exchange_strong(id, made, std::memory_order_acq_rel) ? made : id;
  }
  vitrel::SmartPtr<LottieEffectCreator> library = vitrel::MakeSmart<LottieEffectCreator>();
  library->SetLibraryId(static_cast<uint64_t>(id));
  vitrel::RenderManager* manager = rs->GetRenderManager();
  // A missing render manager counts as a failure to add, which is logged but does not stop the
  // binding.
  const bool added = manager != nullptr && manager->AddTechniqueLibrary(library.Get());
  LOTTIE_LOGI(added ? "RenderSystem[%p] AddRenderEffectCreator Guid:%d Sucess"
                    : "RenderSystem[%p] AddRenderEffectCreator Guid:%d Failure",
              static_cast<void*>(rs), id);
  // Stored last, so a thread that sees the render system also sees the setup above as finished. It
  // is stored even if the library was not added, and later calls then return early.
  textures->setRenderSystem(rs);
}

}  // namespace lottie
}  // namespace orvo
