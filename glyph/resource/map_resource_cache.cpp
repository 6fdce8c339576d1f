/*
 * Turns a URI and a bundle type into effect content that callers poll for by bundle id. A request
 * resolves the URI to an id and looks in the LRU cache; on a miss it either builds the bundle from
 * registered data or files an empty bundle and asks the loader. The loader answers through the
 * listener callbacks, which fill that same bundle and ask for a render, or mark it failed. Reclaim
 * later sweeps the cache by last use, and each bundle type guards its content with its own mutex
 * because users and the sweep may be on different threads.
 */
#include "glyph/resource/map_resource_cache.h"

#include <string.h>

#include <utility>

#include "glyph/resource/resource_log.h"
#include "glyph/resource/uri.h"
#include "glyph/text/string_hash_key.h"
#include "qtk/clock.h"

namespace zrc {

namespace {

#define BUNDLE_LOGI(...) ZRC_RES_LOGI(kResourceLogTagCache, __VA_ARGS__)

bool IsBinaryType(int32_t type) { return type >= kBundleBinaryFirst && type <= kBundleBinaryLast; }

}  // namespace

// ---------------------------------------------------------------------------
// Bundles

void MapCommonBinaryBundle::SetData(const void* bytes, size_t length) {
  // The block takes a 32-bit length, so a longer input is refused instead of cut: 4294967297 would
  // become 1. Refused input leaves the earlier content in place.
  if (bytes == nullptr || length == 0 || length > UINT32_MAX) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_block.SetData(const_cast<void*>(bytes), static_cast<uint32_t>(length), vitrel::kDataBlockCopy);
}

void MapCommonBinaryBundle::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_block.Release();
}

bool MapCommonBinaryBundle::HasData() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_block.data() != nullptr;
}

// The lock covers only the reading of the pointer, so the caller must not use the bytes across a
// later SetData or Reset of this bundle.
const uint8_t* MapCommonBinaryBundle::GetData() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_block.data() != nullptr && m_block.size() != 0 ? static_cast<const uint8_t*>(m_block.data()) : nullptr;
}

size_t MapCommonBinaryBundle::GetSize() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_block.size();
}

namespace {

// The built animation's play state, read only where the live state may be
// read (not thread-safe, or on its update thread).
void TakeSavedState(CMapLottieWrapper& wrapper, orvo::lottie::LottieState* out, bool* taken) {
  orvo::lottie::LottieImpl* player = wrapper.player();
  // On this early return `taken` stays as the caller set it, so a player that is not ready yet can
  // be asked again later.
  if (player == nullptr || !player->actsAtOnce() || !(player->getFlags() & orvo::lottie::kLottieFlagLoaded)) return;
  *out = player->getLottieState();
  *taken = true;
}

}  // namespace

// Fills a local wrapper outside the mutex and publishes it only once `load` succeeded, so readers
// see no wrapper or a loaded one. The old content goes first, which is why a failed load leaves
// the bundle empty.
void MapLottieBundle::Load(const std::function<bool(CMapLottieWrapper&)>& load) {
  Reset();
  vitrel::SmartPtr<CMapLottieWrapper> wrapper = CMapLottieWrapper::Create();
  wrapper->Configure(m_framework, m_lottieValue, m_lottieSettings[0], m_lottieSettings[1]);
  if (!load(*wrapper)) {
    BUNDLE_LOGI("[this=%p]Lottie bundle %lu: no animation loaded", static_cast<void*>(this),
                static_cast<unsigned long>(GetBundleId()));
    SetFailed();
    return;
  }
  const zrc::LottieFrameInfo state = wrapper->GetFrameInfo(0);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_wrapper = wrapper;
  m_state = state;
  // The flag is cleared before the attempt because a player that may not be read yet leaves it
  // false; GetSavedState then tries again.
  m_hasSavedState = false;
  TakeSavedState(*wrapper, &m_savedState, &m_hasSavedState);
}

bool MapLottieBundle::GetSavedState(orvo::lottie::LottieState* out) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Once taken, the state is kept, so later callers get the same starting point however far the
  // shared animation has played since.
  if (!m_hasSavedState && m_wrapper) TakeSavedState(*m_wrapper, &m_savedState, &m_hasSavedState);
  if (m_hasSavedState && out != nullptr) *out = m_savedState;
  return m_hasSavedState;
}

void MapLottieBundle::SetData(const void* bytes, size_t length) {
  if (bytes == nullptr || length == 0) return;
  // Load runs the function before it returns, so capturing the arguments by reference is fine
  // here.
  Load([&](CMapLottieWrapper& wrapper) {
    return wrapper.LoadFromData(static_cast<const uint8_t*>(bytes), length, nullptr);
  });
}

void MapLottieBundle::SetDataFromJson(const std::string& text, orvo::lottie::LottieResourceSource* provider) {
  if (text.empty() || provider == nullptr) return;
  Load([&](CMapLottieWrapper& wrapper) {
    // The provider is attached only to an animation that parsed; on false Load drops the wrapper
    // and marks the bundle failed.
    if (!wrapper.LoadFromJson(text)) return false;
    wrapper.SetResourceSource(provider);
    return true;
  });
}

void MapLottieBundle::Reset() {
  // Declared before the lock and so destroyed after it: if this was the last reference, the
  // wrapper is torn down with the mutex already free.
  vitrel::SmartPtr<CMapLottieWrapper> dropped;
  std::lock_guard<std::mutex> lock(m_mutex);
  dropped = std::move(m_wrapper);
  m_state = zrc::LottieFrameInfo();
  m_hasSavedState = false;
}

bool MapLottieBundle::HasData() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_wrapper != nullptr;
}

vitrel::SmartPtr<CMapLottieWrapper> MapLottieBundle::GetWrapper() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_wrapper;
}

zrc::LottieFrameInfo MapLottieBundle::GetFrameInfo() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_state;
}

void MapAsyncData::SetData(void* bytes, size_t length, bool takeOver) {
  // Refused bytes are not taken over even with `takeOver` set, so they still belong to the caller.
  if (bytes == nullptr || length == 0 || length > UINT32_MAX) return;
  block.SetData(bytes, static_cast<uint32_t>(length), takeOver ? vitrel::kDataBlockTakeOver : vitrel::kDataBlockCopy);
}

void LottieImageProvider::Detach() {
  // GetImage holds the same mutex for its whole run, so Detach waits for a lookup in progress and
  // the texture cache is not used through this provider after it returns.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_images = nullptr;
}

std::shared_ptr<orvo::lottie::LottieImageAsset> LottieImageProvider::GetImage(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_images == nullptr) return nullptr;
  std::shared_ptr<CZvMapImage> image = m_images->GetLocalImage(name);
  if (!image || !image->HasPixels()) return nullptr;
  const int32_t format = image->Pixels().format;
  // Formats other than 0 and 1 have no asset format to map to below, so they count as no image.
  if (format != 0 && format != 1) return nullptr;
  auto asset = std::make_shared<orvo::lottie::LottieImageAsset>();
  asset->name = name;
  asset->width = image->Width();
  asset->height = image->Height();
  const uint8_t* bytes = image->PixelBytes();
  // The asset gets its own copy of the pixels, so it does not depend on the cached image staying
  // alive or unchanged.
  asset->pixels.assign(bytes, bytes + image->Pixels().data.size());
  asset->format =
      format == 0 ? orvo::lottie::LottieImageAsset::kFormatRGBA : orvo::lottie::LottieImageAsset::kFormatRGB;
  return asset;
}

bool bundle_gc_op(MapEffectBundle* bundle, int64_t nowMs, int32_t interval) {
  if (bundle == nullptr) return false;
  if (bundle->IsReclaimImmediately()) {
    BUNDLE_LOGI("MapResourceCache ReclaimImmediately release bundle = %p bundleId = %ld", static_cast<void*>(bundle),
                static_cast<long>(bundle->GetBundleId()));
    return true;
  }
  // The limit itself still counts as in use: with an interval of 15000 and a last use at 1000, the
  // bundle stays at 16000 and goes at 16001.
  if (nowMs - bundle->GetLastUse() > interval) {
    BUNDLE_LOGI("MapResourceCache OnReclaim release bundle = %p bundleId = %ld", static_cast<void*>(bundle),
                static_cast<long>(bundle->GetBundleId()));
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// MapResourceCache

MapResourceCache::MapResourceCache() : m_clock([]() { return qtk::WallClockMillis(); }) {}

MapResourceCache::~MapResourceCache() {
  ZRC_RES_LOGI("lifecycle", "[this=%p]~MapResourceCache", static_cast<void*>(this));
  // Uninit runs while the erase callback is still bound; the callback points at this object, so it
  // is unbound before the members are destroyed.
  Uninit();
  m_bundles.SetEraseCallback(vitrel::StateObserver());
  m_bundles.Clear();
  // The plain pointer is cleared before the reference that keeps the provider alive, so it is not
  // left dangling.
  m_imageProvider = nullptr;
  m_imageProviderRef.Reset();
}

void MapResourceCache::Init(vitrel::Framework* framework, orvo_app::IResourceLoader* hostLoader,
                            IMapTextureCache* imageSource, RenderRequestFunc renderRequest, RenderTimeFunc renderTime,
                            LoaderThreadHop loaderThreadHop, int32_t lottieValue, int64_t lottieSetting1,
                            int64_t lottieSetting2) {
  m_loader = std::make_unique<MapResourceLoader>(framework);
  // This object becomes the loader's listener, so Uninit has to take the loader down before the
  // state its deliveries use.
  m_loader->Init(hostLoader, this, std::move(loaderThreadHop));
  m_framework = framework;
  m_bundles.SetEraseCallback(vitrel::StateObserver::Bind(this, &MapResourceCache::EraseBundle));
  m_reclaimGate.Open(Now());
  m_imageSource = imageSource;
  m_renderRequest = std::move(renderRequest);
  m_renderTime = std::move(renderTime);
  m_lottieValue = lottieValue;
  m_lottieSettings[0] = lottieSetting1;
  m_lottieSettings[1] = lottieSetting2;
}

void MapResourceCache::Uninit() {
  // The loader goes first because its callbacks reach into the bundle cache and call the render
  // request.
  if (m_loader) {
    m_loader->Uninit();
    m_loader.reset();
  }
  m_reclaimInterval.store(0, std::memory_order_relaxed);
  m_reclaimGate.Close();
  m_framework = nullptr;
  m_bundles.Clear();
  m_asyncData.clear();
  m_imageSource = nullptr;
  // Animations handed out earlier may outlive this cache and still hold the provider, so its link
  // to the texture cache is cut here.
  if (m_imageProvider != nullptr) m_imageProvider->Detach();
}

void MapResourceCache::EraseBundle(MapEffectBundle* bundle) {
  // Other holders may keep the bundle object after it left the cache; they then find it without
  // content, while a Lottie wrapper they fetched before stays theirs.
  if (bundle != nullptr) bundle->Reset();
}

// The bundle is stamped with the current time, so one still waiting for its data has a full
// interval before it counts as unused.
vitrel::SmartPtr<MapEffectBundle> MapResourceCache::MakeBundle(int32_t type) {
  if (type == kBundleLottie) {
    return vitrel::MakeSmart<MapLottieBundle>(Now(), m_framework, m_lottieValue, m_lottieSettings[0],
                                              m_lottieSettings[1]);
  }
  if (IsBinaryType(type)) return vitrel::MakeSmart<MapCommonBinaryBundle>(type, Now());
  return nullptr;
}

std::string MapResourceCache::ResolveUri(const std::string& uri, uint64_t* outBundleId,
                                         std::shared_ptr<MapAsyncData>* outAsyncData) {
  std::string result = uri;
  // A registered name stands for the URI in its record, so the checks below work on that URI and
  // not on the name.
  auto it = m_asyncData.find(uri);
  if (it != m_asyncData.end()) {
    result = it->second->uri;
    if (outAsyncData != nullptr) *outAsyncData = it->second;
  }
  if (UriIsHttpOrGlobalImage(result)) {
    result = ReplaceRenderTime(result, m_renderTime ? m_renderTime() : 0);
    // The id is the hash of the text after the render time was put in. For other kinds of URI the
    // output is not written, and the caller's own id stays in force.
    if (outBundleId != nullptr) *outBundleId = veld::StringToHashKey(result);
  }
  return result;
}

void MapResourceCache::AddAsyncData(const std::string& name, const std::shared_ptr<MapAsyncData>& data) {
  if (!data) return;
  m_asyncData.emplace(name, data);
}

vitrel::SmartPtr<MapEffectBundle> MapResourceCache::FindBundle(uint64_t bundleId) {
  vitrel::SmartPtr<MapEffectBundle> bundle = m_bundles.Find(bundleId);
  // A failed bundle is still answered but not refreshed, so polling cannot keep it alive: it ages
  // out after the interval, and the next request then tries afresh.
  if (bundle && !bundle->IsFailed()) bundle->Touch(Now());
  return bundle;
}

vitrel::SmartPtr<MapEffectBundle> MapResourceCache::GenerateBundleAsync(const std::string& uri,
                                                                        CZvBundleParams& params) {
  std::shared_ptr<MapAsyncData> asyncData;
  // Resolving may overwrite `params.bundleId`, so it must come before the lookup, which uses that
  // id.
  const std::string resolved = ResolveUri(uri, &params.bundleId, &asyncData);
  if (vitrel::SmartPtr<MapEffectBundle> found = FindBundle(params.bundleId)) return found;
  if (asyncData) {
    if (IsBinaryType(params.bundleType)) {
      ConstructCommonBinaryBundle(*asyncData, params, resolved);
    } else if (params.bundleType == kBundleLottie) {
      ConstructLottieBundle(*asyncData, params, resolved);
    }
  } else {
    // This files an empty bundle before the request goes out, so the next frame's poll finds it
    // and does not ask the loader again.
    GenerateBundleAsyncInner(resolved, params);
  }
  return nullptr;
}

void MapResourceCache::ConstructCommonBinaryBundle(const MapAsyncData& data, const CZvBundleParams& params,
                                                   const std::string& uri) {
  // A record without bytes only renames a URI, so the content is fetched as for an unregistered
  // one.
  if (!data.HasData()) {
    if (!uri.empty()) GenerateBundleAsyncInner(uri, params);
    return;
  }
  vitrel::SmartPtr<MapEffectBundle> bundle = MakeBundle(params.bundleType);
  if (!bundle) return;
  bundle->SetBundleId(params.bundleId);
  // Filled before it is inserted, so a lookup does not meet it half made. The bytes are copied,
  // and the record can build the bundle again after a reclaim.
  bundle->SetData(data.block.data(), data.block.size());
  if (!m_bundles.Insert(params.bundleId, bundle.Get())) BUNDLE_LOGI("add to LRUCache faild!");
}

void MapResourceCache::ConstructLottieBundle(const MapAsyncData& data, const CZvBundleParams& params,
                                             const std::string& uri) {
  // Filed bytes (a zip archive) or filed JSON build the animation here;
  // with neither the host is asked.
  if (!data.HasData() && data.json.empty()) {
    if (!uri.empty()) GenerateBundleAsyncInner(uri, params);
    return;
  }
  // Made as the concrete type and not through MakeBundle, since the JSON loader is not part of the
  // base class.
  auto bundle =
      vitrel::MakeSmart<MapLottieBundle>(Now(), m_framework, m_lottieValue, m_lottieSettings[0], m_lottieSettings[1]);
  // The id is set before loading because Load logs it when no animation comes out.
  bundle->SetBundleId(params.bundleId);
  // Bytes win over JSON when a record holds both.
  if (data.HasData()) {
    bundle->SetData(data.block.data(), data.block.size());
  } else if (!data.json.empty()) {
    // Created at the first JSON animation and shared by the later ones; Make returns the owning
    // reference and sets the plain pointer.
    if (m_imageProvider == nullptr || m_imageProviderRef.Get() == nullptr) {
      m_imageProviderRef = orvo::lottie::LottieSourceRef::Make(&m_imageProvider, m_imageSource);
    }
    bundle->SetDataFromJson(data.json, m_imageProvider);
  } else {
    return;
  }
  if (!m_bundles.Insert(params.bundleId, bundle.Get())) BUNDLE_LOGI("add to LRUCache faild!");
}

vitrel::SmartPtr<MapEffectBundle> MapResourceCache::GenerateBundleAsyncInner(const std::string& uri,
                                                                             const CZvBundleParams& params) {
  if (uri.empty()) return nullptr;
  vitrel::SmartPtr<MapEffectBundle> bundle = MakeBundle(params.bundleType);
  if (!bundle) return nullptr;
  BUNDLE_LOGI("gen async bundle = %p bundleId = %ld bundleName = %s", static_cast<void*>(bundle.Get()),
              static_cast<long>(params.bundleId), UriForLog(uri).c_str());
  bundle->SetBundleId(params.bundleId);
  // Inserted before the request so that the delivery finds this bundle by id. When the insert
  // fails the request still goes out, and GenerateBundle makes a new bundle on arrival.
  if (!m_bundles.Insert(params.bundleId, bundle.Get())) {
    BUNDLE_LOGI("add to LRUCache faild!");
    bundle.Reset();
  }
  if (m_loader) {
    ResourceLoadParameter load;
    load.name = uri;
    load.userDataType = kUserDataBundle;
    // The load owns a copy of the parameters, since the caller's may be gone when the answer
    // arrives.
    load.bundleParams = std::make_unique<CZvBundleParams>(params);
    m_loader->RequestData(&load);
  }
  return bundle;
}

vitrel::SmartPtr<MapEffectBundle> MapResourceCache::GenerateBundle(const void* bytes, size_t length,
                                                                   const CZvBundleParams& params) {
  // Usually finds the empty bundle filed with the request, so callers who already hold it see the
  // content arrive. The plain Find leaves the last-use time alone.
  vitrel::SmartPtr<MapEffectBundle> bundle = m_bundles.Find(params.bundleId);
  if (!bundle) {
    bundle = MakeBundle(params.bundleType);
    if (!bundle) return nullptr;
    bundle->SetBundleId(params.bundleId);
    if (!m_bundles.Insert(params.bundleId, bundle.Get())) {
      BUNDLE_LOGI("add to MapResourceCache LRUCache faild!");
      return nullptr;
    }
  }
  bundle->SetData(bytes, length);
  // Content is picked up by polling in a frame, so without this request an idle view might not
  // show what just arrived.
  if (m_renderRequest) {
    BUNDLE_LOGI("EffectBundle Required for Render");
    m_renderRequest(kRenderReasonBundle);
  }
  return bundle;
}

void MapResourceCache::OnLoadFailed(uint64_t key) {
  // An id whose bundle was already reclaimed is ignored.
  if (vitrel::SmartPtr<MapEffectBundle> bundle = m_bundles.Find(key)) bundle->SetFailed();
}

void MapResourceCache::Reclaim(ReclaimParameter* parameter) {
  // Read once, so the gate and the sweep work with the same interval even if another thread
  // changes it meanwhile.
  const int32_t interval = m_reclaimInterval.load(std::memory_order_relaxed);
  const int64_t now = Now();
  if (!m_reclaimGate.Due(now, interval, parameter)) return;
  BUNDLE_LOGI("on MapResourceCache Reclaim time interval = %d ", interval);
  // `now` and `interval` are handed on to bundle_gc_op for each bundle tested.
  m_bundles.EraseIf(&bundle_gc_op, now, interval);
}

// Required by the listener interface; this cache requests bundle data only, so an image delivery
// has nothing to fill.
void MapResourceCache::onLoaderCallBack(CZvMapImage& /*image*/, const CZvTexParamsEx* /*params*/) {}

void MapResourceCache::onBundleLoaderCallBack(vitrel::DataBlock* block, const CZvBundleParams* params) {
  if (block == nullptr || params == nullptr) return;
  GenerateBundle(block->data(), block->size(), *params);
}

// The type is ignored because this cache's loader is asked for bundles only, and the key is taken
// as a bundle id.
void MapResourceCache::onLoaderFailed(int32_t /*userDataType*/, uint64_t key) { OnLoadFailed(key); }

}  // namespace zrc
