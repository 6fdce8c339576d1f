// The view's resource cache as the Lottie component's bundle cache: a
// Lottie bundle of the URI, requested under the context id, with the play
// state saved with it. The overlay's Lottie items and the smart-map
// scene's Lottie objects hand one to their components.
#pragma once

#include <stdint.h>

#include <string>

#include "map_modules/components/lottie/map_lottie_component.h"

namespace zrc {
class IMapResourceCache;
}  // namespace zrc

namespace veld {

class LottieResourceCacheBundles : public ILottieBundleCache {
 public:
  // `cache` (may be null: every bundle answers none) outlives the adapter.
  explicit LottieResourceCacheBundles(zrc::IMapResourceCache* cache) : m_cache(cache) {}
  uint8_t findLottieBundle(const std::string& uri, int64_t contextId,
                           vitrel::SmartPtr<zrc::CMapLottieWrapper>* out) override;
  bool savedLottieState(const std::string& uri, int64_t contextId, orvo::lottie::LottieState* out) override;
  zrc::IMapResourceCache* cache() const { return m_cache; }

 private:
  zrc::IMapResourceCache* m_cache;
};

}  // namespace veld
