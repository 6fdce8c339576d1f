// The view's texture binder: the application layer's answer to the map
// core's texture needs. Map-core code asks it for a texture by common
// texture type, by type and name, as an icon of an icon pack, as a solid
// colour or as a cube, and gets a counted texture wrapper back at once. The
// binder names and keys the request (a 64-bit guid), finds the wrapper in
// the view's texture manager, and when it is missing or out of date
// registers a placeholder wrapper and starts the decode; the wrapper handed
// out first is the one that later receives the pixels, so callers keep it
// and read its load state (orvo_texture_binder_tables.h).
//
// Threads: requests on the view's logic thread; decodes finish on the
// view's task pool (or inline when asynchronous decoding is off). Only the
// version table is read from other threads, under its lock.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "map_base/core/style/framework_resources.h"
#include "map_modules/framework/view_framework/binders/orvo_texture_binder_tables.h"
#include "map_modules/framework/view_framework/binders/orvo_texture_manager_adapter.h"
#include "map_modules/framework/view_framework/binders/shared_texture_manager.h"
#include "map_modules/framework/view_framework/binders/zv_texture_tool_set.h"
#include "map_modules/framework/view_framework/zv_framework_parts.h"
#include "qtk/lock.h"
#include "render/resources/texture_resource.h"

namespace zrc {
class MapTextureResourceManager;
}  // namespace zrc

class OrvoTextureBinder;

namespace maco {

using TextureResourceRef = vitrel::SmartPtr<vitrel::TextureResource>;

// Describes one texture; copied into decode tasks.
struct TextureFeature {
  uint8_t mipmap = 0;
  uint8_t reclaim = 0;
  uint8_t cube = 0;
  uint32_t color = 0;  // ARGB of solid colour textures
  int32_t texid = 0;   // entry id inside an icon pack
  int32_t maxAnisotropy = 1;
  int32_t commonType = 0;
  int32_t type = 0;
  int32_t restype = kResTypeHost;
  int32_t filter = kFilterLinear;
  int32_t wrapS = kWrapRepeat;
  int32_t wrapT = kWrapRepeat;
  zrc::MapTextureResourceManager* textureManager = nullptr;
  // Set for the first requester of a shared texture: the decode fills it.
  vitrel::SmartPtr<vitrel::SharedTexture> sharedTexture;
  uint64_t shareKey = 0;
  uint64_t guid = 0;
  uint16_t variant = 0;
  std::string name;
};

// Starts the decode of a missing texture (a binder member).
using TextureDecodeFn = void (OrvoTextureBinder::*)(const TextureFeature& feature, std::vector<uint8_t>* data);

// One request.
struct TextureDecodeInfo {
  uint8_t load = 1;  // 0: a pure look-up
  uint8_t checkVersion = 0;
  uint8_t shareable = 0;
  uint8_t checkResourceSet = 0;
  TextureFeature feature;
  std::vector<uint8_t> data;  // encoded bytes (may be empty)
  TextureDecodeFn decode = nullptr;
};

// Icon parameters of the icon requests.
struct IconTextureParams {
  std::string uri;
  int32_t iconId = 0;
  int32_t anisotropy = 0;  // 0 = none
  uint8_t mipmap = 0;
};

}  // namespace maco

namespace veld {

// What the texture binder asks its view's engine proxy for (the binder
// events' MapResourceRequest is the proxy binder's own request).
struct TextureResourceRequest {
  int32_t type = 0;
  int32_t restype = 0;
  const char* name = nullptr;
  uint64_t version = 0;  // out: data version of the bytes (0: none)
  uint16_t variant = 0;
  std::string reserved;
};

}  // namespace veld

// The view services the binder reads: resource bytes, the mode state, the
// resource set and the traffic styles.
class OrvoTextureBinderHost : public veld::TextureToolEnvironment {
 public:
  // The bytes of `request` (the version is filled in); false: none.
  virtual bool RequestResource(veld::TextureResourceRequest* request, std::vector<uint8_t>* bytes) = 0;
  // Hash of the active resource-set name (0 = none).
  virtual int32_t GetResourceSetHash() = 0;
  // The traffic texture name of the user parameters.
  virtual std::string GetTrafficTextureName() = 0;
  // Runs `work` on the view's logic thread after `delayMillis`; false when
  // it cannot be posted.
  virtual bool PostToLogicThread(std::function<void()> work, int32_t delayMillis) {
    (void)work;
    (void)delayMillis;
    return false;
  }
};

class OrvoTextureBinder : public CZvRegisteredComponent, public maco::FrameworkResources, public StyleTextureSource {
 public:
  // Registers with the framework's object registry and observes the map
  // mode state (integer 45) and the traffic palette switch (boolean 257).
  OrvoTextureBinder(vitrel::Framework* framework, zrc::MapTextureResourceManager* textures);
  ~OrvoTextureBinder() override;

  // The view's services (not owned; may be null: no bytes, no styles, mode
  // state from integer 45, resource set 0, no shared binds).
  void SetHost(OrvoTextureBinderHost* host) { m_host = host; }
  // The textures shared with the other views of the map controller (not
  // owned; null: none are shared).
  void SetSharedTextureManager(veld::SharedTextureManager* shared) { m_shared = shared; }
  veld::SharedTextureManager* GetSharedTextureManager() const { return m_shared; }

  // --- the component's operations ---
  maco::TextureResourceRef SetTexture(int32_t type, const std::string& name, const uint8_t* data, size_t size,
                                      bool tagWithResourceSet);
  void SetTextureBatch(int32_t type, const std::string& name, const uint8_t* data, size_t size);
  maco::TextureResourceRef FindTexture(int32_t commonType, const char* name);
  maco::TextureResourceRef FindIconTexture(int32_t commonType, const maco::IconTextureParams& icon);
  maco::TextureResourceRef RequireTexture(int32_t commonType, const char* name);
  maco::TextureResourceRef RequireTextureVariant(int32_t commonType, const char* name, int32_t variant);
  maco::TextureResourceRef RequireIconTexture(int32_t commonType, const maco::IconTextureParams& icon);
  maco::TextureResourceRef RequireCommonTexture(int32_t commonType);
  // Decoded at once from the icon pack, not cached; null on failure.
  std::unique_ptr<vitrel::ImageData> LoadIconImage(int32_t commonType, int32_t iconId);
  void UpdateVersion(int32_t commonType, uint64_t version);
  uint64_t GetVersion(int32_t commonType);
  maco::TextureResourceRef RequireColorTypeTexture(int32_t index);
  maco::TextureResourceRef RequireColorTexture(int32_t color);
  maco::TextureResourceRef RequireCubeColorTexture(int32_t color);
  maco::TextureResourceRef RequireCubeTextureData(int32_t commonType, const char* name);
  void ReleaseTexture(vitrel::TextureResource* texture);
  // The wrapper kept under `guid` in the view's texture manager (null when
  // none); never starts a load.
  maco::TextureResourceRef FindByGuid(uint64_t guid) override;
  // RequireTexture of the style texture type (the caller's name).
  maco::TextureResourceRef RequireStyleTexture(const std::string& name) override;
  // The framework's resource service: a texture (type 13) named by a style
  // texture key is the style texture of that name (RequireTexture); other
  // types and empty names answer null.
  vitrel::SmartPtr<vitrel::GraphicsResource> FindResource(int32_t type, const maco::StyleTextureKey& key) override;
  void ClearTypeKeyCache() { m_typeKeyCache.clear(); }
  // After each rendered frame (GL thread): the shared textures published
  // since are created on the view's context.
  void OnFrameEnd();
  // Unhooks the observers, then leaves the object registry (once).
  void ReleaseRegistration();

  // --- naming ---
  // Sampler, sharing and the built-in name of `info`'s texture type; the
  // name is also stored in the feature.
  std::string ResolveTextureName(maco::TextureDecodeInfo* info, const char* name);
  // The icon id of `commonType` in the current mode state (0: none).
  int32_t ResolveIconId(int32_t commonType, int32_t iconId);
  // The guid (and share key) of a key text.
  uint64_t MakeTextureGuid(const std::string& keyText, maco::TextureDecodeInfo* info);

  // --- decoding ---
  void DecodeTextureByAsyncTask(const maco::TextureFeature& feature, std::vector<uint8_t>* data);
  void DecodeTextureByAutoGen(const maco::TextureFeature& feature, std::vector<uint8_t>* data);
  void DecodeColorTexture(const maco::TextureFeature& feature, std::vector<uint8_t>* data);
  void DecodeCubeTextureData(const maco::TextureFeature& feature, std::vector<uint8_t>* data);
  // Completion of a decode (null: nothing decoded); any thread.
  void OnDecodeTexture(const maco::TextureFeature& feature, vitrel::ImageData* image);
  // The shared path of a request: the first requester decodes into the
  // shared texture; every requester binds a wrapper of its own to it.
  maco::TextureResourceRef RequireSharedTexture(maco::TextureDecodeInfo* info);
  // Binds `texture` to `shared` once it is created; while it is not, asks
  // again on the logic thread (pass `pass` of kSharedBindMaxPasses). A
  // shared texture given up, no host or the last pass leave `texture` in
  // state 0.
  void doExecuteBindSharedTexture(const maco::TextureResourceRef& texture,
                                  const vitrel::SmartPtr<vitrel::SharedTexture>& shared,
                                  const maco::TextureFeature& feature, int32_t pass);

  // Decodes the entry named by `id` (read as a decimal number) of a zip
  // icon pack. False for no bytes, id 0, no such entry, an entry above
  // kMaxIconPackEntryBytes or one that does not decode; `missing` (may be
  // null) tells that the pack opened but has no entry of the id.
  static bool LoadIconPackEntry(vitrel::ImageData* image, const uint8_t* bytes, size_t length, int32_t id,
                                bool keepCompressed, bool* missing);
  // Decodes encoded bytes (gzip, PNG, JPEG, texture containers) into
  // `image`. False when nothing decodes.
  static bool DecodeImageBytes(vitrel::ImageData* image, const uint8_t* bytes, size_t length, bool keepCompressed);
  // Reads a cube container and reorders it face-major (face 0 levels 0..L-1,
  // face 1, ...). False for a container that is not six square faces per
  // level, a format whose size is not known, or data shorter than the
  // levels need.
  static bool ReorderCubeData(const uint8_t* bytes, size_t length, vitrel::ImageData* image);

  int32_t GetTextureType(int32_t commonType) const;
  size_t GetTypeKeyCacheSize() const { return m_typeKeyCache.size(); }

 private:
  maco::TextureResourceRef GetTextureFromCache(maco::TextureDecodeInfo* info);
  void RemoveTexture(const maco::TextureDecodeInfo& info);
  bool IsTextureStale(vitrel::TextureResource* texture, int32_t commonType);
  maco::TextureResourceRef RequireNamed(int32_t commonType, const char* name, int32_t variant, uint8_t load);
  maco::TextureResourceRef RequireIcon(int32_t commonType, const maco::IconTextureParams& icon, uint8_t load);
  maco::TextureResourceRef RequireColor(const std::string& keyText, uint32_t color, bool cube);
  veld::MapModeState GetModeState();
  int32_t GetResourceSetHash();
  bool GetBoolParam(int32_t id) const;
  int32_t GetIntParam(int32_t id) const;
  bool SharingOn() const { return m_shared != nullptr && m_shared->IsEnabled(); }
  // The filter and mipmaps a decoded image gets (compressed images without
  // levels lose their mipmaps).
  static int32_t DecideFilter(const maco::TextureFeature& feature, bool compressed, uint16_t mipLevels, bool* mipmap);
  static vitrel::SamplerDesc MakeSampler(const maco::TextureFeature& feature, int32_t filter);
  // A new texture of the framework's render system (null without one). A
  // wrapper made on it takes its sampler before the render thread creates
  // the texture.
  vitrel::SmartPtr<vitrel::Texture> NewRenderTexture() const;
  // Finishes a decoded image on the wrapper (mipmaps, sampler, queue).
  void HandOver(const maco::TextureFeature& feature, vitrel::TextureResource* texture, const vitrel::ImageData& image);
  void OnMapStyleStateChanged(int32_t* value);
  void OnTmcSwitchChanged(bool* value);

  vitrel::Framework* m_framework;
  zrc::MapTextureResourceManager* m_textures;
  OrvoTextureBinderHost* m_host = nullptr;
  veld::SharedTextureManager* m_shared = nullptr;
  int32_t m_graphId = maco::kBinderGraphId;
  qtk::Mutex m_versionLock;
  std::vector<uint64_t> m_versions;
  int32_t m_typeTable[maco::kCommonTextureTypeCount];
  std::unordered_map<int32_t, std::pair<uint64_t, uint64_t>> m_typeKeyCache;
  std::unordered_map<uint64_t, uint64_t> m_tmcKeyMap;
  bool m_observing = false;
};
