// Fixtures of the Lottie item and overlay tests: a flat view (one world
// unit a pixel, 512 x 512) whose display scale gives a display factor of 1
// and whose bundle cache answers a status set per URI, and a 64 x 32
// animation.
#pragma once

#include <stdint.h>

#include <map>
#include <string>

#include "glyph/resource/map_resource_cache.h"
#include "lottie/map_lottie_wrapper.h"
#include "overlay/point/tests/point_item_test_support.h"

namespace veld {
namespace lottie_test {

inline constexpr char kAnimation64x32[] = R"({"ip":0,"op":90,"fr":30,"w":64,"h":32})";

inline vitrel::SmartPtr<zrc::CMapLottieWrapper> MakeAnimation(const char* json = kAnimation64x32) {
  vitrel::SmartPtr<zrc::CMapLottieWrapper> animation = zrc::CMapLottieWrapper::Create();
  animation->LoadFromJson(json);
  return animation;
}

// Bundles by URI: absent (none), failed, or present without content
// (loading).
class FakeBundleCache : public zrc::IMapResourceCache {
 public:
  enum State { kAbsent, kFailed, kLoading };
  void Init(vitrel::Framework*, orvo_app::IResourceLoader*, zrc::IMapTextureCache*, zrc::RenderRequestFunc,
            zrc::RenderTimeFunc, zrc::LoaderThreadHop, int32_t, int64_t, int64_t) override {}
  void Uninit() override {}
  vitrel::SmartPtr<zrc::MapEffectBundle> GenerateBundleAsync(const std::string& uri, zrc::CZvBundleParams&) override {
    ++requests[uri];
    auto it = states.find(uri);
    if (it == states.end() || it->second == kAbsent) return nullptr;
    auto bundle = vitrel::MakeSmart<zrc::MapLottieBundle>(0, nullptr, 0, 0, 0);
    if (it->second == kFailed) bundle->SetFailed();
    return bundle;
  }
  std::string ResolveUri(const std::string& uri, uint64_t*, std::shared_ptr<zrc::MapAsyncData>*) override {
    return uri;
  }
  void AddAsyncData(const std::string&, const std::shared_ptr<zrc::MapAsyncData>&) override {}
  const AsyncDataRegistry& GetAsyncDataRegistry() const override { return registry; }
  void SetReclaimInterval(int32_t) override {}
  void Reclaim(zrc::ReclaimParameter*) override {}
  vitrel::SmartPtr<zrc::MapEffectBundle> GenerateBundle(const void*, size_t, const zrc::CZvBundleParams&) override {
    return nullptr;
  }
  void OnLoadFailed(uint64_t) override {}

  std::map<std::string, State> states;
  std::map<std::string, int32_t> requests;
  AsyncDataRegistry registry;
};

class LottieTestView : public point_test::PointTestView {
 public:
  float getScreenScale() const override { return 3.0f; }
  bool isAlive() override { return alive; }
  zrc::IMapResourceCache* getMapResourceCache() const override { return const_cast<FakeBundleCache*>(&bundles); }
  FakeBundleCache bundles;
  bool alive = true;
};

}  // namespace lottie_test
}  // namespace veld
