// The texture cache of a map view: textures for icons, card images, overlay
// and line textures by a 64-bit texture id. A request answers at once with
// the cached texture or a placeholder whose image the cache's resource
// loader fetches from the host; when the image arrives the placeholder gets
// its GPU texture and a render is requested (reason 10001). The cache counts
// the bytes of its textures against a memory limit, frees textures that
// have not been used for a while, keeps the local images that cards supply
// by name and the image list (id to image) from which the image atlas packs
// small images.
//
// Threads: requests and deliveries run on the view's logic thread, where the
// local-image registry belongs (checked; a teardown may empty it from
// elsewhere). Textures and the image list have their own locks, the used
// bytes are atomic, and Reclaim may run on the render thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "glyph/resource/lru_cache.h"
#include "glyph/resource/map_image.h"
#include "glyph/resource/map_image_list.h"
#include "glyph/resource/map_resource_loader.h"
#include "glyph/resource/resource_params.h"
#include "glyph/resource/thread_affinity.h"
#include "render/base/ref_counted.h"
#include "render/resources/texture_resource.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace zrc {

class MapTextureResourceManager;

// Render reasons the caches ask for.
inline constexpr int32_t kRenderReasonTexture = 10001;
inline constexpr int32_t kRenderReasonBundle = 10002;

// Observers of a cache: a render request with its reason, the render-time
// value of server URLs and the wall clock in milliseconds.
using RenderRequestFunc = std::function<void(int32_t reason)>;
using RenderTimeFunc = std::function<int32_t()>;
using ClockFunc = std::function<int64_t()>;

// What a reclaim reads and writes: now (the context's time, milliseconds),
// and the interval and the last-reclaim time the cache reports.
struct ReclaimParameter {
  int64_t nowMs = 0;
  int32_t interval = 0;
  int32_t flag = 0;
  int64_t* lastReclaim = nullptr;
};

// When a cache may reclaim next: open between its Init and Uninit, and due
// once `interval` milliseconds have passed since the last reclaim. Its
// mutex serialises the logic thread and the render thread.
class ReclaimGate {
 public:
  void Open(int64_t now) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_last = now;
  }
  void Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = false;
  }
  // Tells `parameter` (when given) the interval and where the last reclaim
  // time lives; true, with `now` kept as the last reclaim, when one is due.
  bool Due(int64_t now, int32_t interval, ReclaimParameter* parameter) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (parameter != nullptr) {
      parameter->interval = interval;
      parameter->lastReclaim = &m_last;
    }
    if (!m_open || !(interval < now - m_last)) return false;
    m_last = now;
    return true;
  }

 private:
  std::mutex m_mutex;
  bool m_open = false;
  int64_t m_last = 0;
};

// A map texture: the GPU texture resource once made, its bytes, use time
// and nine-patch record. Engine reference counting.
class CZvMapTexture : public vitrel::RefCounted, public NinePatchReceiver {
 public:
  CZvMapTexture(uint64_t textureId, int64_t nowMs);
  ~CZvMapTexture() override;

  // True once the GPU texture exists (false while loading, after a failure
  // and once reclaimed).
  bool IsTextureReady() const;
  void Touch(int64_t nowMs) { m_lastUse.store(nowMs, std::memory_order_relaxed); }
  // Replaces the texture resource (null drops it).
  void SetTexture(vitrel::TextureResource* texture);
  vitrel::SmartPtr<vitrel::TextureResource> GetTexture() const;
  void SetNinePatch(std::unique_ptr<NinePatchInfo> record) override;
  // A copy of the nine-patch record (null without one).
  std::unique_ptr<NinePatchInfo> GetNinePatch() const;
  // Premultiplied pixels.
  uint8_t GetStateFlag() const { return m_premultiplied.load(std::memory_order_relaxed); }
  void SetPremultiplied(bool on) { m_premultiplied.store(on ? 1 : 0, std::memory_order_relaxed); }
  bool IsFailed() const { return m_failed.load(std::memory_order_acquire) != 0; }
  void SetFailed() { m_failed.store(1, std::memory_order_release); }
  uint8_t GetAttribute() const { return m_attribute.load(std::memory_order_relaxed); }
  void SetAttribute(uint8_t attribute) { m_attribute.store(attribute, std::memory_order_relaxed); }
  // The decoded image's pixel ratio: the display scale its source was
  // loaded at (2 for an "@2x" file, 3 for "@3x", 1 otherwise).
  int8_t GetPixelRatio() const { return m_pixelRatio.load(std::memory_order_relaxed); }
  void SetPixelRatio(int8_t ratio) { m_pixelRatio.store(ratio, std::memory_order_relaxed); }
  int64_t GetLastUse() const { return m_lastUse.load(std::memory_order_relaxed); }
  uint64_t GetTextureId() const { return m_textureId; }
  int32_t GetDataSize() const { return m_dataSize.load(std::memory_order_relaxed); }
  void SetDataSize(int32_t bytes) { m_dataSize.store(bytes, std::memory_order_relaxed); }

  // Copies the image's pixels into a new texture resource on `framework`'s
  // render system, initialised with the parameters, and registers it with
  // `manager` under the texture id. False (nothing changed) without pixels.
  bool CreateGpuTexture(vitrel::Framework* framework, MapTextureResourceManager* manager, const CZvMapImage& image,
                        const CZvTexParamsEx& params);

 private:
  std::atomic<uint8_t> m_premultiplied{0};
  std::atomic<uint8_t> m_failed{0};
  std::atomic<uint8_t> m_attribute{1};
  std::atomic<int8_t> m_pixelRatio{1};
  mutable std::mutex m_mutex;  // the texture and the nine-patch record
  vitrel::SmartPtr<vitrel::TextureResource> m_texture;
  std::unique_ptr<NinePatchInfo> m_ninePatch;
  std::atomic<int64_t> m_lastUse;
  const uint64_t m_textureId;
  std::atomic<int32_t> m_dataSize{0};
};

class IMapTextureCache {
 public:
  // Loader user data types of texture requests.
  enum ResType : int32_t {
    kResTypeImage = kUserDataTexture,
    kResTypeImageData = kUserDataTextureImageData,
  };
  // Makes the render texture of a material texture (null: not now).
  using LoadTextureFunc = std::function<vitrel::SmartPtr<vitrel::TextureResource>(
      vitrel::Framework*, const CZvTexParamsEx&, int32_t, int32_t)>;

  virtual ~IMapTextureCache() {}
  virtual void Init(vitrel::Framework* framework, MapTextureResourceManager* textureManager,
                    orvo_app::IResourceLoader* hostLoader, RenderRequestFunc renderRequest, RenderTimeFunc renderTime,
                    LoaderThreadHop loaderThreadHop) = 0;
  virtual void Uninit() = 0;
  virtual vitrel::SmartPtr<CZvMapTexture> GenerateMaterialTextureAsync(CZvTexParamsEx& params, int32_t a, int32_t b,
                                                                       const LoadTextureFunc& load) = 0;
  virtual std::shared_ptr<CZvMapImage> GenerateImageAsync(const std::string& name, const CZvTexParamsEx& params,
                                                          ResType resType) = 0;
  virtual vitrel::SmartPtr<CZvMapTexture> GenerateTextureAsync(const std::string& uri, CZvTexParamsEx& params,
                                                               ResType resType) = 0;
  virtual vitrel::SmartPtr<CZvMapTexture> FindTexture(uint64_t textureId) = 0;
  virtual void SetMemoryLimit(int32_t memoryLimitKB, int32_t reclaimTimeMS) = 0;
  virtual void Reclaim(ReclaimParameter* parameter, int32_t intervalMS) = 0;
  virtual void AddLocalImage(const std::shared_ptr<CZvMapImage>& image) = 0;
  virtual void RemoveLocalImage(const std::string& name) = 0;
  virtual void RemoveImage(uint64_t id) = 0;
  virtual size_t GetImageCount() = 0;
  virtual std::shared_ptr<CZvMapImage> GetLocalImage(const std::string& name) = 0;
  virtual bool HasLocalImage(const std::string& name) = 0;
  virtual void ReclaimLocalImages(int64_t nowMs, int64_t intervalMs) = 0;
  virtual void OnLoadFailed(uint64_t key) = 0;
};

class MapTextureCache : public IMapTextureCache, public IMapResourceLoaderListener {
 public:
  static constexpr int32_t kDefaultReclaimTimeMs = 15000;
  static constexpr int32_t kDefaultMemoryLimitKB = 1048576;
  // Interval of the reclaim a texture over the memory limit tries first.
  static constexpr int32_t kEmergencyReclaimMs = 5000;

  MapTextureCache();
  ~MapTextureCache() override;
  MapTextureCache(const MapTextureCache&) = delete;
  MapTextureCache& operator=(const MapTextureCache&) = delete;

  // `textureManager` is the view framework's registry of texture resources;
  // null: the cache makes one on the framework's resource queue and owns it.
  void Init(vitrel::Framework* framework, MapTextureResourceManager* textureManager,
            orvo_app::IResourceLoader* hostLoader, RenderRequestFunc renderRequest, RenderTimeFunc renderTime,
            LoaderThreadHop loaderThreadHop) override;
  void Uninit() override;
  vitrel::SmartPtr<CZvMapTexture> GenerateMaterialTextureAsync(CZvTexParamsEx& params, int32_t a, int32_t b,
                                                               const LoadTextureFunc& load) override;
  std::shared_ptr<CZvMapImage> GenerateImageAsync(const std::string& name, const CZvTexParamsEx& params,
                                                  ResType resType) override;
  vitrel::SmartPtr<CZvMapTexture> GenerateTextureAsync(const std::string& uri, CZvTexParamsEx& params,
                                                       ResType resType) override;
  // Refreshes the last use of a texture that has not failed.
  vitrel::SmartPtr<CZvMapTexture> FindTexture(uint64_t textureId) override;
  // Takes the reclaim time within 5001..59999 ms and the limit within
  // 5121..1048576 KB; other values are ignored.
  void SetMemoryLimit(int32_t memoryLimitKB, int32_t reclaimTimeMS) override;
  // At most once per interval (intervalMS, or the reclaim time for 0):
  // erases the textures unused for longer than the interval.
  void Reclaim(ReclaimParameter* parameter, int32_t intervalMS) override;
  void AddLocalImage(const std::shared_ptr<CZvMapImage>& image) override;
  void RemoveLocalImage(const std::string& name) override;
  void RemoveImage(uint64_t id) override;
  size_t GetImageCount() override;
  std::shared_ptr<CZvMapImage> GetLocalImage(const std::string& name) override;
  bool HasLocalImage(const std::string& name) override;
  void ReclaimLocalImages(int64_t nowMs, int64_t intervalMs) override;
  void OnLoadFailed(uint64_t key) override;
  // Empties the image list, the textures and the local images.
  void Clear();

  // Listener of the loader.
  void onLoaderCallBack(CZvMapImage& image, const CZvTexParamsEx* params) override;
  void onBundleLoaderCallBack(vitrel::DataBlock* block, const CZvBundleParams* params) override;
  void onLoaderFailed(int32_t userDataType, uint64_t key) override;

  // The wall clock (milliseconds) of last-use stamps; tests inject theirs.
  void SetClock(ClockFunc clock) { m_clock = std::move(clock); }
  int64_t Now() const { return m_clock(); }
  uint32_t GetUsedBytes() const { return m_usedBytes.load(std::memory_order_acquire); }
  int32_t GetMemoryLimitKB() const { return m_memoryLimitKB.load(std::memory_order_relaxed); }
  int32_t GetReclaimTime() const { return m_reclaimTime.load(std::memory_order_relaxed); }
  size_t GetTextureCount() const { return m_textures.Size(); }
  MapImageList& GetImageList() { return m_imageList; }
  MapTextureResourceManager* GetTextureResourceManager() const { return m_textureManager; }
  MapResourceLoader* GetLoader() const { return m_loader.get(); }
  bool IsInitialised() const { return m_loader != nullptr; }

 private:
  vitrel::SmartPtr<CZvMapTexture> generateTexture(const CZvMapImage& image, const CZvTexParamsEx& params);
  void generateImage(CZvMapImage& image, const CZvTexParamsEx& params);
  bool checkOutofTexMemoryLimit() const;
  void FreeTextureMemory();
  void EraseStrategy(CZvMapTexture* texture);
  // The texture of `id`, refreshed unless failed (null when absent).
  vitrel::SmartPtr<CZvMapTexture> FindAndTouch(uint64_t id);
  void RequestRender();

  MapImageList m_imageList{true};
  std::unique_ptr<MapTextureResourceManager> m_ownedManager;
  MapTextureResourceManager* m_textureManager = nullptr;
  LRUCache<CZvMapTexture> m_textures{true};
  std::atomic<uint32_t> m_usedBytes{0};
  RenderRequestFunc m_renderRequest;
  RenderTimeFunc m_renderTime;
  std::atomic<int32_t> m_reclaimTime{kDefaultReclaimTimeMs};
  std::atomic<int32_t> m_memoryLimitKB{kDefaultMemoryLimitKB};
  ReclaimGate m_reclaimGate;
  std::unique_ptr<MapResourceLoader> m_loader;
  vitrel::Framework* m_framework = nullptr;
  mutable std::mutex m_localMutex;
  std::unordered_map<std::string, std::shared_ptr<CZvMapImage>> m_localImages;
  ThreadAffinity m_localThread;
  ClockFunc m_clock;
};

// Premultiplies RGBA pixels in place: each colour channel of a pixel whose
// alpha is not 255 becomes channel x alpha / 255, truncated.
void PremultiplyRgba(uint8_t* pixels, size_t pixelCount);

}  // namespace zrc
