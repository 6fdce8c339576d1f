/*
 * Tracks tile requests from the moment they are sent to a provider until the answer, and keeps the
 * answers in a result cache. Request files the key in the registry and hands the provider a handle
 * with the new id; OnLoaded takes that entry out, caches the layer and may pass its bytes to the
 * store writer. Cancel removes the entry by code instead, so a late answer finds no id. The two
 * maps, byId and byCode, describe the same set of requests and change together under the
 * registry's mutex.
 */
#include "OrvoCommon/tile/gl_tile_loader.h"

#include <algorithm>
#include <utility>

#include "OrvoCommon/render/gl_texture.h"

bool TileLayerData::IsValid() const {
  // With a region set, the region alone decides: data beside it is not looked at.
  if (region != nullptr) return region->texture != nullptr;
  return data != nullptr && data->HasData();
}

// The loader's pending requests and results, shared with the handles
// through weak references so that an answer never reaches a loader that is
// gone.
class TileRequestRegistry {
 public:
  TileRequestRegistry() : results(kTileResultCacheCapacity, kTileResultCacheElasticity) {}

  struct Pending {
    int64_t code = 0;
    std::shared_ptr<TileRequestKey> key;
  };

  // Files the key under a new id; 0 when closed or a request of the code
  // is pending.
  int64_t Open(const std::shared_ptr<TileRequestKey>& key) {
    std::lock_guard<std::mutex> lock(mutex);
    if (closed) return 0;
    const int64_t code = key->Code();
    // The code carries the source and the coordinate but not the flags, so a second request with
    // other flags is dropped while the first is pending, and the first one's flags decide about
    // storing.
    if (byCode.count(code) != 0) return 0;
    const int64_t id = nextId++;
    byId[id] = Pending{code, key};
    byCode[code] = id;
    return id;
  }

  // Takes out the request of `id`; false when there is none.
  bool TakeId(int64_t id, Pending* out) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = byId.find(id);
    if (found == byId.end()) return false;
    *out = std::move(found->second);
    byId.erase(found);
    // The entry in byId is already erased here, so the code comes from the copy moved to out.
    byCode.erase(out->code);
    return true;
  }

  // Takes out the pending request of `code`; its id, or 0.
  int64_t TakeCode(int64_t code) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = byCode.find(code);
    if (found == byCode.end()) return 0;
    const int64_t id = found->second;
    byCode.erase(found);
    byId.erase(id);
    return id;
  }

  void Close() {
    std::lock_guard<std::mutex> lock(mutex);
    closed = true;
    byId.clear();
    byCode.clear();
    store.reset();
  }

  mutable std::mutex mutex;
  bool closed = false;
  int64_t nextId = 1;  // ids are never 0 and never reused
  std::map<int64_t, Pending> byId;
  std::map<int64_t, int64_t> byCode;
  std::shared_ptr<TileStoreWriter> store;
  mutable LruCache<int64_t, TileLayerData> results;
};

bool TileRequestHandle::OnLoaded(const std::shared_ptr<TileLayerData>& layer, int32_t /*status*/) const {
  std::shared_ptr<TileRequestRegistry> registry = registry_.lock();
  if (registry == nullptr) return false;
  TileRequestRegistry::Pending pending;
  if (!registry->TakeId(id_, &pending)) return false;
  // An empty or invalid answer still uses up the request. Nothing is cached, so the key is free to
  // be asked for again.
  if (layer == nullptr || !layer->IsValid()) return true;
  registry->results.Put(pending.code, layer);
  if ((pending.key->flags & kTileRequestFlagStore) != 0 && layer->data != nullptr) {
    std::shared_ptr<TileStoreWriter> store;
    {
      // The writer is copied under the lock and called after it, so a slow Write does not hold up
      // other requests.
      std::lock_guard<std::mutex> lock(registry->mutex);
      store = registry->store;
    }
    // Encoded bytes as they came; a bitmap as its RGBA pixels.
    const RawTileData* raw = dynamic_cast<const RawTileData*>(layer->data.get());
    const BitmapTileData* bitmap = dynamic_cast<const BitmapTileData*>(layer->data.get());
    const orvo_common::SharedImage* image = bitmap != nullptr ? bitmap->Image().get() : nullptr;
    if (store != nullptr && raw != nullptr && raw->Length() > 0) {
      store->Write(pending.code, raw->Buffer(), static_cast<size_t>(raw->Length()));
    } else if (store != nullptr && image != nullptr && !image->empty() && image->length > 0) {
      store->Write(pending.code, image->pixels.get(), static_cast<size_t>(image->length));
    }
  }
  return true;
}

OverlayTileLoader::OverlayTileLoader() : registry_(std::make_shared<TileRequestRegistry>()) {}

OverlayTileLoader::~OverlayTileLoader() { registry_->Close(); }

void OverlayTileLoader::SetProvider(std::shared_ptr<GLTileProvider> provider) { provider_ = std::move(provider); }

void OverlayTileLoader::SetStoreWriter(std::shared_ptr<TileStoreWriter> writer) {
  std::lock_guard<std::mutex> lock(registry_->mutex);
  registry_->store = std::move(writer);
}

void OverlayTileLoader::Request(const std::shared_ptr<TileRequestKey>& key) {
  if (key == nullptr || key->coord == nullptr) return;
  // The entry must exist before the provider is called, because the provider may answer inside
  // RequestTile and the handle would otherwise find no id.
  const int64_t id = registry_->Open(key);
  if (id == 0 || provider_ == nullptr) return;
  provider_->RequestTile(key, TileRequestHandle(registry_, id));
}

std::shared_ptr<TileLayerData> OverlayTileLoader::RequestAndLook(const std::shared_ptr<TileRequestKey>& key) {
  if (key == nullptr || key->coord == nullptr) return nullptr;
  Request(key);
  return CachedResult(*key);
}

void OverlayTileLoader::Cancel(const std::shared_ptr<TileRequestKey>& key) {
  if (key == nullptr || key->coord == nullptr) return;
  const int64_t id = registry_->TakeCode(key->Code());
  if (id == 0 || provider_ == nullptr) return;
  provider_->CancelTile(key, TileRequestHandle(registry_, id));
}

std::shared_ptr<TileLayerData> OverlayTileLoader::CachedResult(const TileRequestKey& key) const {
  if (key.coord == nullptr) return nullptr;
  return registry_->results.Get(key.Code());
}

std::shared_ptr<TileLayerData> OverlayTileLoader::GetSync(const std::shared_ptr<TileRequestKey>& key) const {
  return provider_ != nullptr ? provider_->GetTileSync(key) : nullptr;
}

void OverlayTileLoader::NotifyBands(const std::vector<std::shared_ptr<TileBandNode>>& bands) const {
  if (provider_ != nullptr) provider_->BandsChanged(bands);
}

void OverlayTileLoader::KeepResultsFor(size_t layers) {
  // The limit is clamped between the two capacities: 50 layers give 128, 300 give 300 and 5000
  // give 4096.
  registry_->results.SetLimit(std::min(std::max(layers, kTileResultCacheCapacity), kTileResultCacheMaxCapacity));
}

void OverlayTileLoader::ClearResults() { registry_->results.Clear(); }

bool OverlayTileLoader::IsPending(const TileRequestKey& key) const {
  if (key.coord == nullptr) return false;
  // byCode is read directly, so the registry's mutex has to be taken here; the result cache calls
  // need no such lock.
  std::lock_guard<std::mutex> lock(registry_->mutex);
  return registry_->byCode.count(key.Code()) != 0;
}

size_t OverlayTileLoader::PendingCount() const {
  std::lock_guard<std::mutex> lock(registry_->mutex);
  return registry_->byId.size();
}

size_t OverlayTileLoader::CachedCount() const { return registry_->results.Size(); }
