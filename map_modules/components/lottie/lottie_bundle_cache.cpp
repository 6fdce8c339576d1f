/*
 * Answers the Lottie component's questions from the resource cache by requesting the bundle for
 * the URI and reading the state it is in. Both queries issue the same asynchronous request, so
 * merely asking for a saved state also asks the cache for the bundle.
 */
#include "map_modules/components/lottie/lottie_bundle_cache.h"

#include "glyph/resource/map_resource_cache.h"
#include "glyph/resource/resource_params.h"

namespace veld {

namespace {

vitrel::SmartPtr<zrc::MapEffectBundle> LottieBundleOf(zrc::IMapResourceCache* cache, const std::string& uri,
                                                      int64_t contextId) {
  zrc::CZvBundleParams params;
  params.requestTag = contextId;
  params.bundleType = zrc::kBundleLottie;
  return cache->GenerateBundleAsync(uri, params);
}

}  // namespace

uint8_t LottieResourceCacheBundles::findLottieBundle(const std::string& uri, int64_t contextId,
                                                     vitrel::SmartPtr<zrc::CMapLottieWrapper>* out) {
  if (m_cache == nullptr) return kLottieBundleNone;
  vitrel::SmartPtr<zrc::MapEffectBundle> bundle = LottieBundleOf(m_cache, uri, contextId);
  if (!bundle) return kLottieBundleNone;
  // Failure is tested before type and data, so a failed bundle that has no data is not reported as
  // loading forever.
  if (bundle->IsFailed()) return kLottieBundleFailed;
  // The type test also guards the static_cast below, which checks nothing itself.
  if (bundle->GetType() != zrc::kBundleLottie || !bundle->HasData()) return kLottieBundleLoading;
  vitrel::SmartPtr<zrc::CMapLottieWrapper> wrapper = static_cast<zrc::MapLottieBundle*>(bundle.Get())->GetWrapper();
  if (!wrapper) return kLottieBundleLoading;
  if (out != nullptr) *out = wrapper;
  return kLottieBundleReady;
}

bool LottieResourceCacheBundles::savedLottieState(const std::string& uri, int64_t contextId,
                                                  orvo::lottie::LottieState* out) {
  if (m_cache == nullptr) return false;
  vitrel::SmartPtr<zrc::MapEffectBundle> bundle = LottieBundleOf(m_cache, uri, contextId);
  // Data is not required here, unlike in findLottieBundle: a bundle of the right type is asked for
  // its state even before it has loaded.
  if (!bundle || bundle->GetType() != zrc::kBundleLottie) return false;
  return static_cast<zrc::MapLottieBundle*>(bundle.Get())->GetSavedState(out);
}

}  // namespace veld
