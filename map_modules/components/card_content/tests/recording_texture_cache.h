// A card image source for tests: a texture cache that records every
// request and never has a texture ready.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "glyph/resource/map_image.h"
#include "glyph/resource/map_texture_cache.h"

namespace veld {

// Records every texture request; nothing ever becomes ready.
class RecordingTextureCache : public zrc::IMapTextureCache {
 public:
  void Init(vitrel::Framework*, zrc::MapTextureResourceManager*, orvo_app::IResourceLoader*, zrc::RenderRequestFunc,
            zrc::RenderTimeFunc, zrc::LoaderThreadHop) override {}
  void Uninit() override {}
  // Material requests enter none of the lists and get an empty pointer back, so a test can't see
  // them through this class.
  vitrel::SmartPtr<zrc::CZvMapTexture> GenerateMaterialTextureAsync(zrc::CZvTexParamsEx&, int32_t, int32_t,
                                                                    const LoadTextureFunc&) override {
    return vitrel::SmartPtr<zrc::CZvMapTexture>();
  }
  // The answer is whatever the test put in `decoded`; until then it is null, which callers see as
  // an image that isn't there yet.
  std::shared_ptr<zrc::CZvMapImage> GenerateImageAsync(const std::string& uri, const zrc::CZvTexParamsEx& params,
                                                       ResType) override {
    imageUris.push_back(uri);
    requests.push_back(params);
    return decoded;
  }
  // The result is a real object carrying the requested id, not null, so callers have to test
  // readiness rather than the pointer.
  vitrel::SmartPtr<zrc::CZvMapTexture> GenerateTextureAsync(const std::string& uri, zrc::CZvTexParamsEx& params,
                                                            ResType) override {
    uris.push_back(uri);
    requests.push_back(params);
    return vitrel::MakeSmart<zrc::CZvMapTexture>(params.textureId, 0);
  }
  vitrel::SmartPtr<zrc::CZvMapTexture> FindTexture(uint64_t) override { return vitrel::SmartPtr<zrc::CZvMapTexture>(); }
  void SetMemoryLimit(int32_t, int32_t) override {}
  void Reclaim(zrc::ReclaimParameter*, int32_t) override {}
  void AddLocalImage(const std::shared_ptr<zrc::CZvMapImage>&) override {}
  void RemoveLocalImage(const std::string&) override {}
  void RemoveImage(uint64_t) override {}
  size_t GetImageCount() override { return 0; }
  // Looks only at what a test stored in localImages directly, since AddLocalImage drops its
  // argument. HasLocalImage answers false even for a name found here.
  std::shared_ptr<zrc::CZvMapImage> GetLocalImage(const std::string& name) override {
    const auto it = localImages.find(name);
    return it != localImages.end() ? it->second : nullptr;
  }
  bool HasLocalImage(const std::string&) override { return false; }
  void ReclaimLocalImages(int64_t, int64_t) override {}
  void OnLoadFailed(uint64_t) override {}

  // Decoded images by name (GetLocalImage).
  std::map<std::string, std::shared_ptr<zrc::CZvMapImage>> localImages;
  std::vector<std::string> uris;
  std::vector<std::string> imageUris;
  // Both request kinds append here in call order, so an index matches uris or imageUris only while
  // a single kind is used. An image request followed by a texture request leaves two entries, and
  // uris[0] then belongs to requests[1].
  std::vector<zrc::CZvTexParamsEx> requests;
  std::shared_ptr<zrc::CZvMapImage> decoded;  // what decoded-image requests get
};

}  // namespace veld
