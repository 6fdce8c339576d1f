// The replacement images of a Lottie component: image asset file names
// mapped to image URIs, resolved through the view's texture cache (a
// texture the cache holds under the key's hash or under the id it answered
// with before, else one it is asked to load by URI; a path URI needs a
// context id). Only ready textures are kept, with whether their pixels are
// premultiplied. Logic thread.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "lottie/lottie_play_context.h"

namespace zrc {
class IMapTextureCache;
}  // namespace zrc

namespace veld {

// What a replacement image's texture request carries: its GPU memory
// trace id, the value its texture resource is initialised with and its
// sampler preset.
inline constexpr int32_t kLottieImageTraceId = 2032;
inline constexpr int32_t kLottieImageResourceValue = 36;
inline constexpr int32_t kLottieImageSamplerPreset = 7;

// One replacement image: the asset's file name, the image's URI and the
// context id its request carries; the hash of the key is filled in by
// LottieReplacementImages::setUris.
struct LottieTextureUri {
  std::string key;
  std::string uri;
  int64_t contextId = 0;
  uint64_t hashKey = 0;
};

class LottieReplacementImages {
 public:
  // `owner` only names the component in the log lines.
  explicit LottieReplacementImages(const void* owner) : m_owner(owner) {}

  // The view's texture cache (not owned; null: nothing is resolved).
  void setProvider(zrc::IMapTextureCache* provider) { m_provider = provider; }
  zrc::IMapTextureCache* provider() const { return m_provider; }
  // The replacements from now on (each key's hash computed here).
  void setUris(const std::vector<LottieTextureUri>& uris);
  const std::vector<LottieTextureUri>& uris() const { return m_uris; }
  // Resolves every replacement again; the map changes (and allocates) only
  // when what was resolved changed.
  void resolve();
  // The textures the last resolution kept, by asset file name.
  orvo::lottie::LottieReplaceTextureMap& textures() { return m_textures; }
  const orvo::lottie::LottieReplaceTextureMap& textures() const { return m_textures; }

 private:
  const void* m_owner;
  zrc::IMapTextureCache* m_provider = nullptr;
  std::vector<LottieTextureUri> m_uris;
  // Per replacement, the id the texture cache keeps its texture under (0
  // before it answered).
  std::vector<uint64_t> m_textureIds;
  orvo::lottie::LottieReplaceTextureMap m_textures;
  // What one resolution found (kept for its capacity).
  std::vector<std::pair<const std::string*, orvo::lottie::LottieReplaceTexture>> m_resolved;
};

}  // namespace veld
