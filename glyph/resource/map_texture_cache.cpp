/*
 * Turns requests for textures and images into cache entries, starts the loads that fill them, and
 * keeps the byte count that decides when textures are freed. A request first looks in m_textures
 * or m_imageList, and on a miss it inserts a placeholder before asking the loader, so that the
 * delivery can find it by id. Deliveries enter through onLoaderCallBack, where makeTexture picks
 * generateTexture or generateImage. generateTexture adds to m_usedBytes and EraseStrategy, the
 * erase callback of m_textures, takes the same amount off again, so each texture's data size must
 * match what was added for it. Init must run before loads can start, since the loader is made
 * there, and Uninit drops the loader before it empties the containers.
 */
#include "glyph/resource/map_texture_cache.h"

#include <utility>

#include "glyph/resource/resource_log.h"
#include "glyph/resource/texture_resource_manager.h"
#include "glyph/resource/uri.h"
#include "glyph/text/string_hash_key.h"
#include "qtk/clock.h"
#include "render/framework/framework.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace zrc {

namespace {

constexpr char kTagTextureCache[] = "texture_cache";
// Only decides whether a local image is logged as large: a side of 1000 passes silently, 1001 is
// logged, and the texture is made in both cases.
constexpr int32_t kTexCacheLargeSide = 1000;
constexpr int32_t kRedirectTraceId = 10001;
// Accepted ranges of SetMemoryLimit.
constexpr int32_t kMinReclaimTimeMs = 5001;
constexpr int32_t kMaxReclaimTimeMs = 59999;
constexpr int32_t kMinMemoryLimitKB = 5121;
constexpr int32_t kMaxMemoryLimitKB = 1048576;

#define TEXCACHE_LOGI(...) ZRC_RES_LOGI(kTagTextureCache, __VA_ARGS__)
#define TEXCACHE_LOGE(...) ZRC_RES_REPORT(kTagTextureCache, __VA_ARGS__)

double KB(uint32_t bytes) { return bytes / 1024.0; }

}  // namespace

// The buffer must hold pixelCount * 4 bytes. With alpha 128 a channel of 200 becomes 200 * 128 /
// 255 = 100, and alpha 0 turns all three colours to 0. Running it twice darkens the pixels again,
// so callers keep a premultiplied flag.
void PremultiplyRgba(uint8_t* pixels, size_t pixelCount) {
  if (pixels == nullptr) return;
  for (size_t i = 0; i < pixelCount; ++i) {
    uint8_t* p = pixels + i * 4;
    const uint32_t alpha = p[3];
    // Opaque pixels would come out unchanged, as c * 255 / 255 is c.
    if (alpha == 255) continue;
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(p[c] * alpha / 255);
  }
}

// ---------------------------------------------------------------------------
// CZvMapTexture

CZvMapTexture::CZvMapTexture(uint64_t textureId, int64_t nowMs) : m_lastUse(nowMs), m_textureId(textureId) {}

CZvMapTexture::~CZvMapTexture() {}

// GetTexture hands out its own reference, so IsReady runs without m_mutex held and the resource
// cannot go away during the call.
bool CZvMapTexture::IsTextureReady() const {
  vitrel::SmartPtr<vitrel::TextureResource> texture = GetTexture();
  return texture && texture->IsReady();
}

void CZvMapTexture::SetTexture(vitrel::TextureResource* texture) {
  // Declared before the lock guard on purpose: locals are destroyed in reverse order, so the mutex
  // is unlocked first and the old resource is let go after that.
  vitrel::SmartPtr<vitrel::TextureResource> old;
  std::lock_guard<std::mutex> lock(m_mutex);
  old = std::move(m_texture);  // released outside the lock
  m_texture = texture;
}

// The reference is taken under the lock, so a caller can go on using the resource while another
// thread replaces it through SetTexture.
vitrel::SmartPtr<vitrel::TextureResource> CZvMapTexture::GetTexture() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_texture;
}

void CZvMapTexture::SetNinePatch(std::unique_ptr<NinePatchInfo> record) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_ninePatch = std::move(record);
}

// Returns a deep copy because a pointer to the member could dangle as soon as another thread calls
// SetNinePatch.
std::unique_ptr<NinePatchInfo> CZvMapTexture::GetNinePatch() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_ninePatch ? std::make_unique<NinePatchInfo>(*m_ninePatch) : nullptr;
}

// The new resource is built completely before SetTexture publishes it, so when Initialize fails
// the texture keeps the resource it had. Byte counting is left to the caller, generateTexture.
bool CZvMapTexture::CreateGpuTexture(vitrel::Framework* framework, MapTextureResourceManager* manager,
                                     const CZvMapImage& image, const CZvTexParamsEx& params) {
  const MapImagePixels& pixels = image.Pixels();
  if (!image.HasPixels() || pixels.data.data() == nullptr) return false;
  SetPremultiplied(image.IsPremultiplied());
  // A missing framework or render system is not an error here: renderTexture stays null and
  // Initialize is called with a null texture.
  vitrel::RenderSystem* renderSystem = framework != nullptr ? framework->GetRenderSystem() : nullptr;
  vitrel::SmartPtr<vitrel::Texture> renderTexture;
  if (renderSystem != nullptr) renderTexture = vitrel::SmartPtr<vitrel::Texture>::Adopt(renderSystem->CreateTexture());
  vitrel::ImageData data;
  // Initialize keeps a copy of its own.
  data.data.SetData(pixels.data.data(), pixels.data.size(), vitrel::kDataBlockBorrow);
  data.width = pixels.width;
  data.height = pixels.height;
  data.format = vitrel::kPixelFormatRGBA8;
  auto resource = vitrel::MakeSmart<vitrel::TextureResource>(0);
  resource->SetTraceId(params.traceId);
  if (!resource->Initialize(renderTexture.Get(), data, params.mipmaps != 0, params.resourceValue,
                            vitrel::GPU_RES_TEXTURE)) {
    return false;
  }
  resource->SetSamplerPreset(params.samplerPreset);
  if (manager != nullptr) manager->Register(m_textureId, resource.Get());
  SetTexture(resource.Get());
  return true;
}

// ---------------------------------------------------------------------------
// MapTextureCache

MapTextureCache::MapTextureCache() : m_clock([]() { return qtk::WallClockMillis(); }) {
  m_localImages.max_load_factor(1.0f);
}

MapTextureCache::~MapTextureCache() {
  ZRC_RES_LOGI("lifecycle", "[this=%p]~MapTextureCache", static_cast<void*>(this));
  Uninit();
  // The observer is bound to this. Members are destroyed in reverse order of declaration, so
  // m_usedBytes is gone before m_textures; an empty observer keeps a late erase from calling
  // EraseStrategy on a half-destroyed cache.
  m_textures.SetEraseCallback(vitrel::StateObserver());
}

// The framework, and the texture manager if one is given, are kept as plain pointers, so they must
// stay alive until Uninit.
void MapTextureCache::Init(vitrel::Framework* framework, MapTextureResourceManager* textureManager,
                           orvo_app::IResourceLoader* hostLoader, RenderRequestFunc renderRequest,
                           RenderTimeFunc renderTime, LoaderThreadHop loaderThreadHop) {
  m_loader = std::make_unique<MapResourceLoader>(framework);
  m_loader->Init(hostLoader, this, std::move(loaderThreadHop));
  m_framework = framework;
  m_textures.SetEraseCallback(vitrel::StateObserver::Bind(this, &MapTextureCache::EraseStrategy));
  // Opening the gate with the present time makes the first reclaim wait a full interval: opened at
  // 0 with 15000 ms, it is due from 15001.
  m_reclaimGate.Open(Now());
  m_renderRequest = std::move(renderRequest);
  m_renderTime = std::move(renderTime);
  if (textureManager != nullptr) {
    m_textureManager = textureManager;
  } else {
    m_ownedManager =
        std::make_unique<MapTextureResourceManager>(framework != nullptr ? framework->GetResourceQueue() : nullptr);
    m_textureManager = m_ownedManager.get();
  }
}

// May run without an Init before it, or twice, as the destructor calls it again: the owned
// pointers are checked before use.
void MapTextureCache::Uninit() {
  // The loader has this cache as its listener, so it goes first, before the containers its
  // deliveries write to are emptied.
  if (m_loader) {
    m_loader->Uninit();
    m_loader.reset();
  }
  if (m_ownedManager) m_ownedManager->Clear();
  m_reclaimTime.store(0, std::memory_order_relaxed);
  m_reclaimGate.Close();
  m_framework = nullptr;
  Clear();
  // EraseStrategy may still reach the owned manager through RegistryOf while textures are erased,
  // so it is destroyed only after Clear.
  m_ownedManager.reset();
  m_textureManager = nullptr;
}

// The two values are judged separately: (4096, 20000) leaves the limit as it was and sets the
// reclaim time to 20000 ms.
void MapTextureCache::SetMemoryLimit(int32_t memoryLimitKB, int32_t reclaimTimeMS) {
  if (reclaimTimeMS >= kMinReclaimTimeMs && reclaimTimeMS <= kMaxReclaimTimeMs) {
    m_reclaimTime.store(reclaimTimeMS, std::memory_order_relaxed);
  }
  if (memoryLimitKB >= kMinMemoryLimitKB && memoryLimitKB <= kMaxMemoryLimitKB) {
    m_memoryLimitKB.store(memoryLimitKB, std::memory_order_relaxed);
  }
  TEXCACHE_LOGE("setMemoryLimit memoryLimitKB = %d, reclaimTimeMS = %d", memoryLimitKB, reclaimTimeMS);
}

// A failed texture is returned but not refreshed, so its age keeps growing until Reclaim erases
// it; a request after that starts a new load.
vitrel::SmartPtr<CZvMapTexture> MapTextureCache::FindAndTouch(uint64_t id) {
  vitrel::SmartPtr<CZvMapTexture> texture = m_textures.Find(id);
  if (texture && !texture->IsFailed()) texture->Touch(Now());
  return texture;
}

vitrel::SmartPtr<CZvMapTexture> MapTextureCache::FindTexture(uint64_t textureId) { return FindAndTouch(textureId); }

void MapTextureCache::RequestRender() {
  if (!m_renderRequest) return;
  TEXCACHE_LOGI("EffectBundle Required for Render");
  m_renderRequest(kRenderReasonTexture);
}

// Order of attempts: the cached entry, then a local image registered under the name, then a
// placeholder filled by the loader. Returns null for an empty uri or when the cache refuses the
// new entry.
vitrel::SmartPtr<CZvMapTexture> MapTextureCache::GenerateTextureAsync(const std::string& uri, CZvTexParamsEx& params,
                                                                      ResType resType) {
  if (uri.empty()) return nullptr;
  std::string name = uri;
  const bool http = UriIsHttpOrGlobalImage(name);
  if (http) {
    name = ReplaceRenderTime(name, m_renderTime ? m_renderTime() : 0);
    // Hashed after the render time is put in, so the id follows the final URL. This overwrites the
    // caller's params.textureId; for other kinds of uri the caller's id is used as it stands.
    params.textureId = veld::StringToHashKey(name);
  }
  if (vitrel::SmartPtr<CZvMapTexture> found = FindAndTouch(params.textureId)) return found;

  if (!http && !UriIsAssetOrFile(name) && !UriIsPath(name)) {
    m_localThread.Check("MapTextureCache local images");
    // The shared pointer is copied out so that m_localMutex is not held during logging and texture
    // creation below.
    std::shared_ptr<CZvMapImage> local;
    {
      std::lock_guard<std::mutex> lock(m_localMutex);
      auto it = m_localImages.find(name);
      if (it != m_localImages.end()) local = it->second;
    }
    if (local && !local->GetRedirectName().empty()) {
      // A redirect only changes the name that is loaded. The texture id stays that of the request,
      // so later requests for the local name find this entry.
      name = local->GetRedirectName();
      params.hasNinePatch = local->HasNinePatchFlag() ? 1 : 0;
      if (params.traceId == 0) params.traceId = kRedirectTraceId;
    } else if (local && local->HasPixels()) {
      if (local->Width() > kTexCacheLargeSide || local->Height() > kTexCacheLargeSide) {
        TEXCACHE_LOGE("[this=%p]SmartMapCardTexRes localTextureName = %s datalen = %d image[%d,%d,%d] textureId = %ld",
                      static_cast<void*>(this), UriForLog(name).c_str(),
                      static_cast<int32_t>(local->Pixels().data.size()), local->Width(), local->Height(),
                      local->IsPremultiplied() ? 1 : 0, static_cast<long>(params.textureId));
      }
      params.hasNinePatch = local->HasNinePatchFlag() ? 1 : 0;
      // The texture is made under the request's id.
      CZvMapImage image;
      image.Assign(*local);
      image.SetName(image.GetName(), params.textureId);
      // A null or failed result, as when memory is over the limit, falls through to the
      // placeholder and the loader below.
      if (vitrel::SmartPtr<CZvMapTexture> texture = generateTexture(image, params)) {
        if (!texture->IsFailed()) {
          local->ReleasePixels();
          return texture;
        }
      }
    }
  }

  auto texture = vitrel::MakeSmart<CZvMapTexture>(params.textureId, Now());
  TEXCACHE_LOGI("gen async tex = %p texId = %lu texName = %s", static_cast<void*>(texture.Get()),
                static_cast<unsigned long>(params.textureId), UriForLog(name).c_str());
  // Inserted before RequestData, so that generateTexture finds this same object by id and the
  // caller's pointer receives the GPU texture.
  if (!m_textures.Insert(params.textureId, texture.Get())) {
    TEXCACHE_LOGE("add to LRUCache faild 键值冲突!");
    return nullptr;
  }
  // Without a loader, before Init or after Uninit, the placeholder is still returned but nothing
  // is requested for it.
  if (m_loader) {
    ResourceLoadParameter load;
    load.name = name;
    load.userDataType = resType;
    // The load gets its own copy of the parameters, taken after the id, nine-patch and trace
    // changes above.
    load.texParams = std::make_unique<CZvTexParamsEx>(params);
    m_loader->RequestData(&load);
  }
  return texture;
}

// Unlike the other requests, this one calls the load function directly, before returning, and does
// not use the resource loader.
vitrel::SmartPtr<CZvMapTexture> MapTextureCache::GenerateMaterialTextureAsync(CZvTexParamsEx& params, int32_t a,
                                                                              int32_t b, const LoadTextureFunc& load) {
  if (vitrel::SmartPtr<CZvMapTexture> found = FindAndTouch(params.textureId)) return found;
  auto texture = vitrel::MakeSmart<CZvMapTexture>(params.textureId, Now());
  TEXCACHE_LOGI("gen async tex = %p texId = %lu", static_cast<void*>(texture.Get()),
                static_cast<unsigned long>(params.textureId));
  if (!m_textures.Insert(params.textureId, texture.Get())) {
    TEXCACHE_LOGE("add to LRUCache faild 键值冲突!");
    return nullptr;
  }
  if (load) {
    vitrel::SmartPtr<vitrel::TextureResource> made = load(m_framework, params, a, b);
    // The data size is not set here, so a material texture made this way adds nothing to
    // m_usedBytes and takes 0 off when erased.
    if (made) texture->SetTexture(made.Get());
  }
  return texture;
}

std::shared_ptr<CZvMapImage> MapTextureCache::GenerateImageAsync(const std::string& name, const CZvTexParamsEx& params,
                                                                 ResType resType) {
  if (name.empty()) return nullptr;
  if (std::shared_ptr<CZvMapImage> found = m_imageList.Find(params.textureId)) return found;
  auto image = std::make_shared<CZvMapImage>();
  image->SetName(name, params.textureId);
  m_imageList.InsertIfAbsent(image);
  if (m_loader) {
    ResourceLoadParameter load;
    load.name = name;
    load.userDataType = resType;
    load.texParams = std::make_unique<CZvTexParamsEx>(params);
    // Sends the delivery to generateImage instead of generateTexture; only the copy is changed,
    // not the caller's parameters.
    load.texParams->makeTexture = 0;
    m_loader->RequestData(&load);
  }
  return image;
}

// Looks at the bytes already counted, not at the size of the texture about to be made, so one
// texture may carry the total past the limit. With 5121 KB the limit is 5243904 bytes, and the
// check reports true from 5243905.
bool MapTextureCache::checkOutofTexMemoryLimit() const {
  const uint64_t used = m_usedBytes.load(std::memory_order_acquire);
  const uint64_t limit = static_cast<uint64_t>(m_memoryLimitKB.load(std::memory_order_relaxed)) * 1024;
  if (used <= limit) return false;
  TEXCACHE_LOGI("gen tex usedTexMemoryKB = %f > m_MemoryLimitKB %d ", KB(static_cast<uint32_t>(used)),
                m_memoryLimitKB.load(std::memory_order_relaxed));
  return true;
}

// Uses the shorter emergency interval but the same gate as the regular reclaim, so it frees
// nothing if any reclaim ran within the last 5000 ms.
void MapTextureCache::FreeTextureMemory() {
  ReclaimParameter parameter;
  parameter.nowMs = Now();
  Reclaim(&parameter, kEmergencyReclaimMs);
}

// Serves both loader deliveries and local images. Fills the entry already stored under the
// source's id, or makes one if there is none. The result can be null, marked failed, or an entry
// whose GPU texture could not be created, so callers must check it.
vitrel::SmartPtr<CZvMapTexture> MapTextureCache::generateTexture(const CZvMapImage& source,
                                                                 const CZvTexParamsEx& params) {
  const uint64_t id = source.GetId();
  const std::string logName = UriForLog(source.GetName());
  const int32_t dataSize = static_cast<int32_t>(source.Pixels().data.size());
  if (checkOutofTexMemoryLimit()) {
    FreeTextureMemory();
    if (checkOutofTexMemoryLimit()) {
      TEXCACHE_LOGE("gen tex texId = %lu texName = %s datasize = %d usedTexMemoryKB = %f out of mem",
                    static_cast<unsigned long>(id), logName.c_str(), dataSize, KB(GetUsedBytes()));
      // Still over the limit after the reclaim: a waiting placeholder is marked failed and stays
      // in the cache, and without one the result is null.
      vitrel::SmartPtr<CZvMapTexture> texture = m_textures.Find(id);
      if (texture) texture->SetFailed();
      return texture;
    }
  }
  vitrel::SmartPtr<CZvMapTexture> texture = m_textures.Find(id);
  if (!texture) {
    texture = vitrel::MakeSmart<CZvMapTexture>(id, Now());
    texture->SetAttribute(source.GetAttribute());
    if (!m_textures.Insert(id, texture.Get())) {
      TEXCACHE_LOGE("insert failed texId = %lu texName = %s datasize = %d usedTexMemoryKB = %f ",
                    static_cast<unsigned long>(id), logName.c_str(), dataSize, KB(GetUsedBytes()));
      return nullptr;
    }
  }
  // A nine-patch source loses its border on the way: that works on a copy.
  CZvMapImage stripped;
  const CZvMapImage* made = &source;
  if (source.HasNinePatchFlag()) {
    // A record that came with the image is copied and the pixels are used as they are. Otherwise
    // the record is extracted from a copy, with the texture as receiver; if that fails, the source
    // is used unchanged.
    if (const NinePatchInfo* record = source.GetNinePatch()) {
      texture->SetNinePatch(std::make_unique<NinePatchInfo>(*record));
    } else {
      stripped.Assign(source);
      if (CZvMapImage::ExtractNinePatch(&stripped, texture.Get())) made = &stripped;
    }
  }
  const CZvMapImage& image = *made;
  // A texture made again gives back the bytes of its old one.
  const bool hadTexture = static_cast<bool>(texture->GetTexture());
  const int32_t oldSize = texture->GetDataSize();
  if (!texture->CreateGpuTexture(m_framework, m_textureManager, image, params)) return texture;
  // Taken off only after the new texture exists, so a failed remake leaves the old bytes counted.
  // Replacing 4096 bytes by 16384 raises the total by 12288.
  if (hadTexture && oldSize > 0) m_usedBytes.fetch_sub(static_cast<uint32_t>(oldSize), std::memory_order_acq_rel);
  const int32_t madeSize = static_cast<int32_t>(image.Pixels().data.size());
  texture->SetAttribute(image.GetAttribute());
  // The ratio from the source as loaded: the copy that loses a nine-patch
  // border does not keep the source's attribute.
  texture->SetPixelRatio(static_cast<int8_t>(source.GetAttribute()));
  // EraseStrategy later subtracts this value, so it must equal what is added to m_usedBytes on the
  // next step.
  texture->SetDataSize(madeSize);
  // fetch_add returns the total before the addition, so madeSize is added once more to log the new
  // total.
  const uint32_t used = m_usedBytes.fetch_add(static_cast<uint32_t>(madeSize), std::memory_order_acq_rel) + madeSize;
  TEXCACHE_LOGI("sucess gen tex texId = %lu texName = %s datasize = %d usedTexMemoryKB = %f ",
                static_cast<unsigned long>(id), logName.c_str(), madeSize, KB(used));
  return texture;
}

void MapTextureCache::generateImage(CZvMapImage& image, const CZvTexParamsEx& params) {
  // The flag is checked and then set so that the pixels are multiplied by alpha only once;
  // keepStraightAlpha leaves them as loaded.
  if (!image.IsPremultiplied() && params.keepStraightAlpha == 0 && image.HasPixels()) {
    PremultiplyRgba(image.MutablePixelBytes(), static_cast<size_t>(image.Width()) * image.Height());
    image.SetPremultiplied(true);
  }
  std::shared_ptr<CZvMapImage> entry = m_imageList.Put(image);
  // Stored in whole seconds, 1700000000123 ms giving 1700000000, while GetLocalImage stamps local
  // images in milliseconds.
  entry->SetTime(static_cast<uint64_t>(Now() / 1000));
  TEXCACHE_LOGI("generateImage texId = %lu, texName = %s, datasize = %d, m_imageList = %lu \n",
                static_cast<unsigned long>(image.GetId()), UriForLog(image.GetName()).c_str(),
                static_cast<int32_t>(image.Pixels().data.size()), static_cast<unsigned long>(m_imageList.Count()));
}

// Without parameters the delivery is dropped and no render is asked for. Otherwise a render is
// requested even if no texture could be made.
void MapTextureCache::onLoaderCallBack(CZvMapImage& image, const CZvTexParamsEx* params) {
  if (params == nullptr) return;
  if (params->makeTexture != 0) {
    generateTexture(image, *params);
  } else {
    generateImage(image, *params);
  }
  RequestRender();
}

void MapTextureCache::onBundleLoaderCallBack(vitrel::DataBlock* /*block*/, const CZvBundleParams* /*params*/) {}

void MapTextureCache::onLoaderFailed(int32_t /*userDataType*/, uint64_t key) { OnLoadFailed(key); }

void MapTextureCache::OnLoadFailed(uint64_t key) {
  // Marked before the erase, so that holders of the placeholder can see the failure after the
  // cache has let go of it. As the id is then free, the next request loads again.
  if (vitrel::SmartPtr<CZvMapTexture> texture = m_textures.Find(key)) texture->SetFailed();
  m_textures.Erase(key);
}

// nowMs is compared with last-use stamps taken from Now(), so the caller's time must count from
// the same origin.
void MapTextureCache::Reclaim(ReclaimParameter* parameter, int32_t intervalMS) {
  if (parameter == nullptr) return;
  const int32_t interval = intervalMS != 0 ? intervalMS : m_reclaimTime.load(std::memory_order_relaxed);
  const int64_t now = parameter->nowMs;
  if (!m_reclaimGate.Due(now, interval, parameter)) return;
  // The comparison is strict: with 15000 ms and a last use at 100000, a texture stays at 115000
  // and goes at 115001. A stamp later than now gives a negative age and is kept.
  m_textures.EraseIf([](CZvMapTexture* texture, int64_t at,
                        int64_t age) { return texture != nullptr && age < at - texture->GetLastUse(); },
                     now, static_cast<int64_t>(interval));
}

// Runs as the erase callback of m_textures. Holders of the erased texture keep the object but lose
// its GPU resource, so IsTextureReady turns false for them.
void MapTextureCache::EraseStrategy(CZvMapTexture* texture) {
  if (texture == nullptr) return;
  vitrel::SmartPtr<vitrel::TextureResource> resource = texture->GetTexture();
  // A placeholder still waiting for its image has no resource, and so nothing to unregister or
  // subtract.
  if (!resource) return;
  if (MapTextureResourceManager* manager = MapTextureResourceManager::RegistryOf(resource.Get())) {
    manager->Unregister(texture->GetTextureId());
  }
  const uint32_t size = static_cast<uint32_t>(texture->GetDataSize());
  uint32_t used = m_usedBytes.load(std::memory_order_acquire);
  // Stops at 0 instead of wrapping: 3000 used minus 4096 would otherwise become 4294966200 and
  // look far over the limit. A failed exchange reloads used, so the difference is worked out anew
  // on each try.
  while (!m_usedBytes.compare_exchange_weak(used, used >= size ? used - size : 0, std::memory_order_acq_rel)) {
  }
  TEXCACHE_LOGI("pMapTexture = %p textureId = %lu erase tex usedTexMemoryKB = %f m_MemoryLimitKB %d ",
                static_cast<void*>(texture), static_cast<unsigned long>(texture->GetTextureId()), KB(GetUsedBytes()),
                m_memoryLimitKB.load(std::memory_order_relaxed));
  texture->SetTexture(nullptr);
}

void MapTextureCache::Clear() {
  m_imageList.Clear();
  m_textures.Clear();
  {
    std::lock_guard<std::mutex> lock(m_localMutex);
    m_localImages.clear();
  }
  // Set after the textures are cleared, because an erase callback may still subtract from the
  // count.
  m_usedBytes.store(0, std::memory_order_release);
  TEXCACHE_LOGI("clear all tex usedTexMemoryKB = %f m_MemoryLimitKB %d ", 0.0,
                m_memoryLimitKB.load(std::memory_order_relaxed));
}

// ---------------------------------------------------------------------------
// Local images and the image list

void MapTextureCache::AddLocalImage(const std::shared_ptr<CZvMapImage>& image) {
  // Null must not enter the map: GetLocalImage and ReclaimLocalImages use the entries without
  // checking them.
  if (!image) return;
  m_localThread.Check("MapTextureCache local images");
  std::lock_guard<std::mutex> lock(m_localMutex);
  // An image of the same name is replaced. The object is shared with the caller, so
  // GenerateTextureAsync releasing its pixels affects the caller's image too.
  m_localImages[image->GetName()] = image;
}

void MapTextureCache::RemoveLocalImage(const std::string& name) {
  m_localThread.Check("MapTextureCache local images");
  std::lock_guard<std::mutex> lock(m_localMutex);
  m_localImages.erase(name);
}

std::shared_ptr<CZvMapImage> MapTextureCache::GetLocalImage(const std::string& name) {
  m_localThread.Check("MapTextureCache local images");
  std::lock_guard<std::mutex> lock(m_localMutex);
  auto it = m_localImages.find(name);
  if (it == m_localImages.end()) return nullptr;
  // Renews the stamp that ReclaimLocalImages measures from; HasLocalImage leaves it alone.
  it->second->SetTime(static_cast<uint64_t>(Now()));
  return it->second;
}

bool MapTextureCache::HasLocalImage(const std::string& name) {
  m_localThread.Check("MapTextureCache local images");
  std::lock_guard<std::mutex> lock(m_localMutex);
  return m_localImages.count(name) != 0;
}

// nowMs must be on the same clock as Now(), in milliseconds. An image whose age equals the
// interval is kept.
void MapTextureCache::ReclaimLocalImages(int64_t nowMs, int64_t intervalMs) {
  m_localThread.Check("MapTextureCache local images");
  std::lock_guard<std::mutex> lock(m_localMutex);
  for (auto it = m_localImages.begin(); it != m_localImages.end();) {
    if (intervalMs < nowMs - static_cast<int64_t>(it->second->GetTime())) {
      // erase returns the next element, so the iterator is advanced only when the entry is kept.
      it = m_localImages.erase(it);
    } else {
      ++it;
    }
  }
}

// Acts on the image list alone; a texture cached under the same id is not touched.
void MapTextureCache::RemoveImage(uint64_t id) { m_imageList.Erase(id); }

size_t MapTextureCache::GetImageCount() { return m_imageList.Count(); }

}  // namespace zrc
