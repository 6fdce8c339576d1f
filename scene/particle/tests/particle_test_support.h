// Effect packages and a resource cache for the particle tests.
#pragma once

#include <stdint.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "glyph/resource/map_resource_cache.h"
#include "qtk/codec/tests/zip_fixtures.h"

namespace veld {
namespace particle_test {

// A small effect package: the effect, its configuration (frame rate 30), a
// model, an image and a member of another kind.
inline std::vector<uint8_t> GoodPackage(const std::string& config = "{\"frameRate\":30}") {
  return codec_test::BuildZip({{"fx/effect.efk", "EFKEFKEFK"},
                               {"fx/config.json", config},
                               {"fx/shape.efkmodel", "MODEL"},
                               {"fx/spark.png", std::string(300, 'p')},
                               {"readme.txt", "not part of the effect"}});
}

// Rewrites the uncompressed size that the central directory declares for
// entry `index` (0-based); false when there is no such entry.
inline bool PatchDeclaredSize(std::vector<uint8_t>& zip, int index, uint32_t size) {
  constexpr uint8_t kCentral[] = {0x50, 0x4b, 0x01, 0x02};
  constexpr size_t kUncompressedAt = 24;
  int seen = 0;
  for (size_t i = 0; i + kUncompressedAt + 4 <= zip.size(); ++i) {
    if (memcmp(&zip[i], kCentral, sizeof kCentral) != 0) continue;
    if (seen++ != index) continue;
    memcpy(&zip[i + kUncompressedAt], &size, sizeof size);
    return true;
  }
  return false;
}

// A resource cache whose bundles a test hands out by URI; every request is
// recorded.
class FakeResourceCache : public zrc::IMapResourceCache {
 public:
  void Init(vitrel::Framework*, orvo_app::IResourceLoader*, zrc::IMapTextureCache*, zrc::RenderRequestFunc,
            zrc::RenderTimeFunc, zrc::LoaderThreadHop, int32_t, int64_t, int64_t) override {}
  void Uninit() override {}
  vitrel::SmartPtr<zrc::MapEffectBundle> GenerateBundleAsync(const std::string& uri,
                                                             zrc::CZvBundleParams& params) override {
    requests.push_back(uri);
    lastParams = params;
    auto it = bundles.find(uri);
    return it != bundles.end() ? it->second : vitrel::SmartPtr<zrc::MapEffectBundle>();
  }
  // The local path a test names for a URI, else the URI.
  std::string ResolveUri(const std::string& uri, uint64_t*, std::shared_ptr<zrc::MapAsyncData>*) override {
    auto it = paths.find(uri);
    return it != paths.end() ? it->second : uri;
  }
  void AddAsyncData(const std::string&, const std::shared_ptr<zrc::MapAsyncData>&) override {}
  const AsyncDataRegistry& GetAsyncDataRegistry() const override { return registry; }
  void SetReclaimInterval(int32_t) override {}
  void Reclaim(zrc::ReclaimParameter*) override {}
  vitrel::SmartPtr<zrc::MapEffectBundle> GenerateBundle(const void*, size_t, const zrc::CZvBundleParams&) override {
    return vitrel::SmartPtr<zrc::MapEffectBundle>();
  }
  void OnLoadFailed(uint64_t) override {}

  // A loaded binary bundle of `bytes` under `uri`.
  vitrel::SmartPtr<zrc::MapEffectBundle> Put(const std::string& uri, const std::vector<uint8_t>& bytes,
                                             int32_t type = zrc::kBundleBinaryFirst) {
    auto bundle = vitrel::MakeSmart<zrc::MapCommonBinaryBundle>(type, 0);
    if (!bytes.empty()) bundle->SetData(bytes.data(), bytes.size());
    bundles[uri] = bundle;
    return bundle;
  }

  std::map<std::string, vitrel::SmartPtr<zrc::MapEffectBundle>> bundles;
  std::vector<std::string> requests;
  std::map<std::string, std::string> paths;
  zrc::CZvBundleParams lastParams;
  AsyncDataRegistry registry;
};

}  // namespace particle_test
}  // namespace veld
