// The effect bundle cache of a map view: packaged effect content (a zip or
// model file's bytes, or a Lottie animation) by a 64-bit bundle id. Callers
// poll GenerateBundleAsync each frame until it answers a bundle with
// content; missing bundles are fetched through the cache's resource loader
// or built at once from data registered in advance (MapAsyncData). Bundles
// not used for longer than the reclaim interval, or marked for immediate
// reclaim by the consumer that took their content over, go at the next
// reclaim.
//
// Threads: requests and deliveries run on the view's logic thread (the
// loader's executor); the bundle cache has its own lock, so a reclaim may
// run elsewhere. A Lottie bundle's wrapper takes the view's thread ids:
// one loaded off the logic thread answers its header at once and is built
// by the logic thread's next update of it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "glyph/resource/lru_cache.h"
#include "glyph/resource/map_resource_loader.h"
#include "glyph/resource/map_texture_cache.h"
#include "glyph/resource/resource_params.h"
#include "lottie/lottie_impl.h"
#include "lottie/lottie_resource_source.h"
#include "lottie/map_lottie_wrapper.h"
#include "qtk/codec/data_block.h"
#include "render/base/ref_counted.h"

namespace zrc {

// Bundle types.
enum MapBundleType : int32_t {
  kBundleLottie = 1,
  kBundleBinaryFirst = 2,
  kBundleBinaryLast = 5,
};

class MapEffectBundle : public vitrel::RefCounted {
 public:
  MapEffectBundle(int32_t type, int64_t nowMs) : m_lastUse(nowMs), m_type(type) {}
  ~MapEffectBundle() override {}

  virtual void SetData(const void* bytes, size_t length) = 0;
  virtual void Reset() = 0;
  virtual bool HasData() const = 0;

  uint64_t GetBundleId() const { return m_bundleId; }
  void SetBundleId(uint64_t id) { m_bundleId = id; }
  int64_t GetLastUse() const { return m_lastUse.load(std::memory_order_relaxed); }
  void Touch(int64_t nowMs) { m_lastUse.store(nowMs, std::memory_order_relaxed); }
  bool IsFailed() const { return m_failed.load(std::memory_order_acquire) != 0; }
  void SetFailed() { m_failed.store(1, std::memory_order_release); }
  int32_t GetType() const { return m_type; }
  // The consumer took the content over: the next reclaim removes the bundle.
  void SetReclaimImmediately() { m_reclaimImmediately.store(1, std::memory_order_release); }
  bool IsReclaimImmediately() const { return m_reclaimImmediately.load(std::memory_order_acquire) != 0; }

 private:
  uint64_t m_bundleId = 0;
  std::atomic<int64_t> m_lastUse;
  std::atomic<uint8_t> m_failed{0};
  const int32_t m_type;
  std::atomic<uint8_t> m_reclaimImmediately{0};
};

// Types 2..5: the bytes as they came.
class MapCommonBinaryBundle : public MapEffectBundle {
 public:
  MapCommonBinaryBundle(int32_t type, int64_t nowMs) : MapEffectBundle(type, nowMs) {}

  // Copies non-empty bytes.
  void SetData(const void* bytes, size_t length) override;
  void Reset() override;
  bool HasData() const override;
  // The bytes while both pointer and length are set, else null.
  const uint8_t* GetData() const;
  size_t GetSize() const;

 private:
  mutable std::mutex m_mutex;
  vitrel::DataBlock m_block{vitrel::kDataBlockCopy};
};

// Type 1: a Lottie animation, loaded by the engine's wrapper of the player
// and configured for the view's resource queue. It has content while it
// holds a wrapper, that is, after an animation was loaded.
class MapLottieBundle : public MapEffectBundle {
 public:
  MapLottieBundle(int64_t nowMs, vitrel::Framework* framework, int32_t lottieValue, int64_t lottieSetting1,
                  int64_t lottieSetting2)
      : MapEffectBundle(kBundleLottie, nowMs),
        m_framework(framework),
        m_lottieValue(lottieValue),
        m_lottieSettings{lottieSetting1, lottieSetting2} {}

  // Loads the animation of a zip archive; nothing for null bytes or a zero
  // length. Bytes without an animation leave the bundle without content and
  // mark it failed.
  void SetData(const void* bytes, size_t length) override;
  // Loads the animation of a JSON text whose images `provider` serves;
  // nothing for an empty text or a null provider. Text without an animation
  // leaves the bundle without content and marks it failed.
  void SetDataFromJson(const std::string& text, orvo::lottie::LottieResourceSource* provider);
  void Reset() override;
  bool HasData() const override;

  vitrel::SmartPtr<CMapLottieWrapper> GetWrapper() const;
  // The state of the animation as it was loaded.
  zrc::LottieFrameInfo GetFrameInfo() const;
  // The play state the animation had when it was built (taken at the load,
  // or, for a load handed to the view's logic thread, at the first ask on
  // that thread once built), which a new user of the shared animation
  // starts from; false while there is none.
  bool GetSavedState(orvo::lottie::LottieState* out) const;

 private:
  // A configured wrapper after `load` answered true, else none.
  void Load(const std::function<bool(CMapLottieWrapper&)>& load);

  vitrel::Framework* const m_framework;
  const int32_t m_lottieValue;
  const int64_t m_lottieSettings[2];
  mutable std::mutex m_mutex;
  vitrel::SmartPtr<CMapLottieWrapper> m_wrapper;
  zrc::LottieFrameInfo m_state;
  mutable orvo::lottie::LottieState m_savedState;
  mutable bool m_hasSavedState = false;
};

// Data registered in advance under a name: a URI, a JSON text and bytes.
struct MapAsyncData {
  std::string uri;
  std::string json;
  vitrel::DataBlock block{vitrel::kDataBlockCopy};

  // Takes the bytes over (`takeOver`, C allocator) or copies them; nothing
  // for null bytes or a zero length.
  void SetData(void* bytes, size_t length, bool takeOver);
  bool HasData() const { return block.data() != nullptr && block.size() != 0; }
};

// Lottie image assets from the texture cache's local images.
class LottieImageProvider : public orvo::lottie::LottieResourceSource {
 public:
  explicit LottieImageProvider(IMapTextureCache* images) : m_images(images) {}
  // The local image of `name` (its access time stamped) as an asset (RGBA
  // for pixel format 0, RGB for 1); null without pixels or in another
  // pixel format.
  std::shared_ptr<orvo::lottie::LottieImageAsset> GetImage(const std::string& name) override;
  // The texture cache is going away: the animations that still hold the
  // provider get no more images from it.
  void Detach();

 protected:
  ~LottieImageProvider() override {}

 private:
  std::mutex m_mutex;
  IMapTextureCache* m_images;
};

class IMapResourceCache {
 public:
  using AsyncDataRegistry = std::unordered_map<std::string, std::shared_ptr<MapAsyncData>>;

  virtual ~IMapResourceCache() {}
  virtual void Init(vitrel::Framework* framework, orvo_app::IResourceLoader* hostLoader, IMapTextureCache* imageSource,
                    RenderRequestFunc renderRequest, RenderTimeFunc renderTime, LoaderThreadHop loaderThreadHop,
                    int32_t lottieValue, int64_t lottieSetting1, int64_t lottieSetting2) = 0;
  virtual void Uninit() = 0;
  virtual vitrel::SmartPtr<MapEffectBundle> GenerateBundleAsync(const std::string& uri, CZvBundleParams& params) = 0;
  virtual std::string ResolveUri(const std::string& uri, uint64_t* outBundleId,
                                 std::shared_ptr<MapAsyncData>* outAsyncData) = 0;
  virtual void AddAsyncData(const std::string& name, const std::shared_ptr<MapAsyncData>& data) = 0;
  virtual const AsyncDataRegistry& GetAsyncDataRegistry() const = 0;
  // Removes the registered data of `name`; false when there was none (the
  // base: no registry to remove from).
  virtual bool RemoveAsyncData(const std::string& name) {
    (void)name;
    return false;
  }
  virtual void SetReclaimInterval(int32_t milliseconds) = 0;
  virtual void Reclaim(ReclaimParameter* parameter) = 0;
  virtual vitrel::SmartPtr<MapEffectBundle> GenerateBundle(const void* bytes, size_t length,
                                                           const CZvBundleParams& params) = 0;
  virtual void OnLoadFailed(uint64_t key) = 0;
};

class MapResourceCache : public IMapResourceCache, public IMapResourceLoaderListener {
 public:
  static constexpr int32_t kDefaultReclaimIntervalMs = 15000;

  MapResourceCache();
  ~MapResourceCache() override;
  MapResourceCache(const MapResourceCache&) = delete;
  MapResourceCache& operator=(const MapResourceCache&) = delete;

  void Init(vitrel::Framework* framework, orvo_app::IResourceLoader* hostLoader, IMapTextureCache* imageSource,
            RenderRequestFunc renderRequest, RenderTimeFunc renderTime, LoaderThreadHop loaderThreadHop,
            int32_t lottieValue, int64_t lottieSetting1, int64_t lottieSetting2) override;
  void Uninit() override;
  // The bundle of the resolved id (failed or not; refreshed unless failed),
  // else null: a request goes out or the bundle is built from registered
  // data, and a later call finds it.
  vitrel::SmartPtr<MapEffectBundle> GenerateBundleAsync(const std::string& uri, CZvBundleParams& params) override;
  std::string ResolveUri(const std::string& uri, uint64_t* outBundleId,
                         std::shared_ptr<MapAsyncData>* outAsyncData) override;
  // A null pointer is ignored; a known name keeps its data.
  void AddAsyncData(const std::string& name, const std::shared_ptr<MapAsyncData>& data) override;
  const AsyncDataRegistry& GetAsyncDataRegistry() const override { return m_asyncData; }
  bool RemoveAsyncData(const std::string& name) override { return m_asyncData.erase(name) != 0; }
  void SetReclaimInterval(int32_t milliseconds) override {
    m_reclaimInterval.store(milliseconds, std::memory_order_relaxed);
  }
  // At most once per interval: removes (and resets) the bundles marked for
  // immediate reclaim and those unused for longer than the interval.
  void Reclaim(ReclaimParameter* parameter) override;
  // Content for the bundle of `params` (made anew when absent), then a
  // render request with reason 10002.
  vitrel::SmartPtr<MapEffectBundle> GenerateBundle(const void* bytes, size_t length,
                                                   const CZvBundleParams& params) override;
  void OnLoadFailed(uint64_t key) override;
  // The bundle of `bundleId`, refreshed unless failed.
  vitrel::SmartPtr<MapEffectBundle> FindBundle(uint64_t bundleId);

  void onLoaderCallBack(CZvMapImage& image, const CZvTexParamsEx* params) override;
  void onBundleLoaderCallBack(vitrel::DataBlock* block, const CZvBundleParams* params) override;
  void onLoaderFailed(int32_t userDataType, uint64_t key) override;

  void SetClock(ClockFunc clock) { m_clock = std::move(clock); }
  int64_t Now() const { return m_clock(); }
  size_t GetBundleCount() const { return m_bundles.Size(); }
  MapResourceLoader* GetLoader() const { return m_loader.get(); }
  bool IsInitialised() const { return m_loader != nullptr; }

 private:
  // A new empty bundle of `type` (null for other types).
  vitrel::SmartPtr<MapEffectBundle> MakeBundle(int32_t type);
  vitrel::SmartPtr<MapEffectBundle> GenerateBundleAsyncInner(const std::string& uri, const CZvBundleParams& params);
  void ConstructCommonBinaryBundle(const MapAsyncData& data, const CZvBundleParams& params, const std::string& uri);
  void ConstructLottieBundle(const MapAsyncData& data, const CZvBundleParams& params, const std::string& uri);
  void EraseBundle(MapEffectBundle* bundle);

  LRUCache<MapEffectBundle> m_bundles{true};
  RenderRequestFunc m_renderRequest;
  RenderTimeFunc m_renderTime;
  std::atomic<int32_t> m_reclaimInterval{kDefaultReclaimIntervalMs};
  ReclaimGate m_reclaimGate;
  std::unique_ptr<MapResourceLoader> m_loader;
  vitrel::Framework* m_framework = nullptr;
  int32_t m_lottieValue = 0;
  int64_t m_lottieSettings[2] = {0, 0};
  AsyncDataRegistry m_asyncData;
  IMapTextureCache* m_imageSource = nullptr;
  // The provider (held by m_imageProviderRef and by the animations given it).
  LottieImageProvider* m_imageProvider = nullptr;
  orvo::lottie::LottieSourceRef m_imageProviderRef;
  ClockFunc m_clock;
};

// The reclaim test of a bundle: marked for immediate reclaim, or unused for
// longer than `interval` at `nowMs`.
bool bundle_gc_op(MapEffectBundle* bundle, int64_t nowMs, int32_t interval);

}  // namespace zrc
