/*
 * Turns the bytes of tiles into render items and draws them. A delivered tile becomes a task on
 * the worker, which decodes the bytes, groups the instances into items and then sets the tile's
 * loaded flag, which the draw checks first. Items of model files can be published before their
 * file has arrived: the model cache ties a URL to the callback that receives the bytes, and the
 * draw hands them to the item once they are there. The release lock guards the cache, the request
 * ids and the items, and it is recursive because a load task takes it again while building.
 */
#include "OrvoCommon/model/model_tile_overlay.h"

#include <cmath>
#include <utility>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_model_overlays.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/model/model_tile_items.h"
#include "OrvoCommon/model/model_tile_mesh_item.h"
#include "OrvoCommon/model/model_tile_model_item.h"
#include "app/geo_conversions.h"

namespace {

constexpr char kModelTileGlbExtension[] = ".glb";
// A tilted view sees to the horizon: beyond this many level-15 tiles a
// side the view is cut around its centre.
constexpr int64_t kModelTileMaxSpan = 16;

std::vector<GeoPosition> GroupGeoPositions(const TileItemGroup& group) {
  std::vector<GeoPosition> out;
  out.reserve(group.positions.size());
  // Stored as (longitude, latitude); the options take latitude first.
  for (const auto& p : group.positions) out.emplace_back(p[1], p[0]);
  return out;
}

// Casting a NaN or an infinity to an integer is undefined, so those become 0. Other values are cut
// towards zero.
int64_t ModelTileGridIndex(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int64_t>(value);
}

// The level-15 run [first, last] of a corner pair, cut to the grid and to
// the span around its middle.
void CutModelTileRun(int64_t* first, int64_t* last) {
  // 2^15 = 32768 tiles a side, so valid indexes run from 0 to 32767.
  const int64_t count = int64_t{1} << kModelTileLevel;
  // The corners may come in either order.
  if (*first > *last) std::swap(*first, *last);
  *first = std::max<int64_t>(*first, 0);
  *last = std::min<int64_t>(*last, count - 1);
  if (*last - *first + 1 > kModelTileMaxSpan) {
    // The run 100 to 139 has its middle at 119 and becomes 111 to 126, which is 16 tiles. As the
    // run is already cut to the grid and longer than 16, the result stays inside it.
    const int64_t middle = *first + (*last - *first) / 2;
    *first = middle - kModelTileMaxSpan / 2;
    *last = *first + kModelTileMaxSpan - 1;
  }
}

}  // namespace

std::vector<TileCoord> ModelTileKeysBetween(int32_t zoom, double westLon, double northLat, double eastLon,
                                            double southLat) {
  std::vector<TileCoord> keys;
  if (zoom < kModelTileLevel || zoom > kTileMaxLevel) return keys;
  const double tiles = std::ldexp(1.0, zoom);
  // Grid indexes are worked out at the view's zoom and then scaled down to level 15: at zoom 17
  // the factor is 2^-2 = 0.25.
  const double f = std::ldexp(1.0, kModelTileLevel - zoom);
  // Longitude 116 at zoom 17 gives 296 / 360 * 131072 = 107770.3, cut to 107770, and times 0.25
  // this is column 26942.
  auto column = [&](double lon) {
    return static_cast<int64_t>(std::floor(static_cast<double>(ModelTileGridIndex((lon + 180.0) / 360.0 * tiles)) * f));
  };
  // Rows count from the north pole and are linear in latitude: latitude 40 at zoom 17 gives 50 /
  // 180 * 131072 = 36408.9, cut to 36408, which is row 9102.
  auto row = [&](double lat) {
    return static_cast<int64_t>(
        std::floor(static_cast<double>(ModelTileGridIndex(std::fabs(lat - 90.0) / 180.0 * tiles)) * f));
  };
  int64_t c1 = column(westLon);
  int64_t c2 = column(eastLon);
  int64_t r1 = row(northLat);
  int64_t r2 = row(southLat);
  if (c1 < 0 && c2 < 0) return keys;
  CutModelTileRun(&c1, &c2);
  CutModelTileRun(&r1, &r2);
  for (int64_t c = c1; c <= c2; ++c) {
    for (int64_t r = r1; r <= r2; ++r)
      keys.emplace_back(static_cast<int32_t>(c), static_cast<int32_t>(r), kModelTileLevel);
  }
  return keys;
}

// The lock is held during the call, so the context cannot be replaced or cleared until the request
// is done.
void ModelTileRedrawLink::RequestRedraw() {
  std::lock_guard<std::mutex> hold(lock);
  if (context != nullptr) context->RequestRedraw();
}

GL3DModelTileOverlay::GL3DModelTileOverlay() : loader_(std::make_unique<GL3DModelTileLoader>(kModelTileLoaderName)) {}

// The order matters: once the worker is gone no task can add to requests_, so the list cancelled
// next is complete. The callbacks share ownership of the redraw link, so one that answers later
// still finds it, with a null context.
GL3DModelTileOverlay::~GL3DModelTileOverlay() {
  // The tasks hold this overlay by plain pointer: none may run past here.
  loader_.reset();
  {
    std::lock_guard<std::recursive_mutex> hold(releaseLock_);
    for (int32_t id : requests_) GltfResourceRegistry::Get().Cancel(id);
  }
  // A callback answering right now finishes its redraw request first.
  std::lock_guard<std::mutex> hold(redraw_->lock);
  redraw_->context = nullptr;
}

void GL3DModelTileOverlay::SetMapContext(GLOverlayMapContext* context) {
  GLTileOverlay::SetMapContext(context);
  std::lock_guard<std::mutex> hold(redraw_->lock);
  redraw_->context = context;
}

// A load task holds this lock for its whole run, so this waits for a running one before the flag
// is set. The lock is let go again before the base class releases.
void GL3DModelTileOverlay::Release() {
  {
    std::lock_guard<std::recursive_mutex> hold(releaseLock_);
    released_.store(true);
  }
  GLTileOverlay::Release();
}

void GL3DModelTileOverlay::CollectVisibleTiles(int32_t level, int32_t /*tileWidth*/, int32_t /*tileHeight*/,
                                               int32_t /*levelHint*/, std::vector<std::shared_ptr<TileCoord>>* out) {
  GLOverlayMapContext* context = GetMapContext();
  if (context == nullptr || out == nullptr || level < kModelTileLevel) return;
  // The bounds are read as x, y, width and height. Which corner is really the northern one does
  // not matter, as the runs are put in order later.
  const double* b = context->GetVisibleBounds();
  const orvo_app::LatLonDegrees nw = orvo_app::P20ToLonLat(b[0], b[1]);
  const orvo_app::LatLonDegrees se = orvo_app::P20ToLonLat(b[0] + b[2], b[1] + b[3]);
  for (const TileCoord& key : ModelTileKeysBetween(level, nw.longitude, nw.latitude, se.longitude, se.latitude))
    out->push_back(std::make_shared<TileCoord>(key));
}

void GL3DModelTileOverlay::OnTileLayerLoaded(GLStandardTile* tile, const std::shared_ptr<TileLayerData>& layer,
                                             const std::shared_ptr<TileRequestKey>& /*key*/) {
  auto* model = dynamic_cast<GL3DModelTile*>(tile);
  if (model == nullptr || layer == nullptr || !layer->IsValid() || model->loaded.load(std::memory_order_acquire))
    return;
  auto raw = std::dynamic_pointer_cast<RawTileData>(layer->data);
  // A negative length would turn into a huge size in the cast below.
  if (raw == nullptr || !raw->HasData() || raw->Length() < 0) return;
  // The task keeps the tile (found again in the list) and the data alive.
  std::shared_ptr<GL3DModelTile> shared;
  // The task needs shared ownership but the caller passes a plain pointer. A tile no longer in the
  // active list gets no task.
  for (const std::shared_ptr<GLStandardTile>& active : activeTiles_) {
    if (active.get() == tile) shared = std::static_pointer_cast<GL3DModelTile>(active);
  }
  if (shared == nullptr) return;
  // The bytes are copied into a string inside the task, so that cost falls on the worker.
  loader_->Post([this, raw, shared]() {
    LoadTileBytes(std::string(reinterpret_cast<const char*>(raw->Buffer()), static_cast<size_t>(raw->Length())),
                  shared.get());
  });
}

// Returning early leaves the loaded flag unset, so the tile stays undrawn and a later delivery can
// queue it again. An empty part of a bundle becomes an empty list and yields no items.
void GL3DModelTileOverlay::LoadTileBytes(const std::string& bytes, GL3DModelTile* tile) {
  std::lock_guard<std::recursive_mutex> hold(releaseLock_);
  if (released_.load() || tile == nullptr) return;
  std::vector<std::vector<TileModelRecord>> lists;
  if (IsModelTileBundle(bytes)) {
    ModelTileBundle bundle;
    if (!ReadModelTileBundle(bytes, &bundle) || bundle.count == 0) return;
    for (const std::string& part : bundle.parts)
      lists.push_back(part.empty() ? std::vector<TileModelRecord>{} : ParseModelTile(part));
  } else {
    lists.push_back(ParseModelTile(bytes));
  }
  // The items must be in place before the flag: the release store pairs with the acquire load in
  // DrawTiles.
  tile->items = BuildTileItems(std::move(lists));
  tile->loaded.store(true, std::memory_order_release);
}

GL3DModelTile::ItemMap GL3DModelTileOverlay::BuildTileItems(std::vector<std::vector<TileModelRecord>> lists) {
  std::lock_guard<std::recursive_mutex> hold(releaseLock_);
  GL3DModelTile::ItemMap items;
  const auto* tileOptions = dynamic_cast<const GL3DModelTileOptions*>(GetOptions());
  const float maxZoom = tileOptions != nullptr ? tileOptions->MaxZoom() : kModelTileDefaultMaxZoom;
  const float minZoom = tileOptions != nullptr ? tileOptions->MinZoom() : kModelTileDefaultMinZoom;
  GLOverlayMapContext* context = GetMapContext();
  for (std::vector<TileModelRecord>& records : lists) {
    for (TileItemGroup& group : GroupTileInstances(std::move(records))) {
      const std::string& text = group.meshType;
      std::shared_ptr<GLOverlayOptions> options;
      std::shared_ptr<GLOverlay> item;
      // A mesh type that names a model file leads to a model item; otherwise the parts come with
      // the tile itself and need no fetch.
      if (!IsModelFileMeshType(text)) {
        auto mesh = std::make_shared<GL3DTileMeshOptions>();
        mesh->SetMeshType(text);
        mesh->SetMeshParts(std::move(group.parts));
        mesh->SetPositions(GroupGeoPositions(group));
        if (tileOptions != nullptr) {
          mesh->SetBuildingColours(tileOptions->CustomStyles().colors);
          mesh->SetBuildingMaterials(tileOptions->CustomStyles().materials);
        }
        mesh->SetZoomRange(maxZoom, minZoom);
        options = mesh;
        item = std::make_shared<GL3DTileMeshItem>();
      } else {
        auto model = std::make_shared<GL3DTileModelOptions>();
        // There are three cases. Bytes already here are copied into the options now; a URL asked
        // for but not answered leaves them empty for DrawTiles to fill; an unknown URL is
        // requested.
        auto cached = modelCache_.find(text);
        if (cached != modelCache_.end()) {
          const std::string data = cached->second->GetData();
          if (!data.empty()) {
            auto bytes = std::make_shared<GLByteString>(data.size());
            std::copy(data.begin(), data.end(), bytes->data());
            model->SetModelData(std::move(bytes));
          }
        } else {
          // The redraw request does not wait for the GL thread.
          std::shared_ptr<ModelTileRedrawLink> redraw = redraw_;
          auto callback = std::make_shared<GltfResourceCallback>([redraw]() { redraw->RequestRedraw(); });
          // Entered before the request goes out, so another group with the same URL finds the
          // entry and does not ask again.
          modelCache_.emplace(text, callback);
          const int32_t id = GltfResourceRegistry::Get().Request(
              context != nullptr ? context->GetResourceLoader() : nullptr, text, callback);
          // A negative id is not kept, so the destructor has nothing to cancel for it.
          if (id >= 0) requests_.push_back(id);
        }
        model->SetName(text);
        model->SetPositions(GroupGeoPositions(group));
        model->SetZoomRange(maxZoom, minZoom);
        // The first component of the scale serves for all axes.
        model->SetScale(group.scale[0]);
        model->SetRotation(group.rotation[0], group.rotation[1], group.rotation[2]);
        model->SetAltitude(group.altitude);
        // Found anywhere in the text, so a name such as house.glb?v=2 counts too. The match is
        // case-sensitive.
        model->SetGlbFormat(text.find(kModelTileGlbExtension) != std::string::npos);
        options = model;
        item = std::make_shared<GL3DTileModelItem>();
      }
      // The item receives a plain pointer to its options. The map entry holds both, so the options
      // live as long as the entry or a copy of it.
      item->SetOptions(options.get());
      item->SetMapContext(context);
      // The key is the options' address, so groups with equal content stay apart and the map's
      // order carries no meaning.
      items.emplace(std::move(options), std::move(item));
    }
  }
  return items;
}

// The tile list stays locked for the whole draw, but the release lock is taken just for short
// copies, so it is not held while items draw.
void GL3DModelTileOverlay::DrawTiles() {
  std::lock_guard<std::mutex> list(tileListMutex_);
  for (const std::shared_ptr<GLStandardTile>& active : activeTiles_) {
    auto* tile = static_cast<GL3DModelTile*>(active.get());
    if (!tile->loaded.load(std::memory_order_acquire)) continue;
    GL3DModelTile::ItemMap items;
    {
      std::lock_guard<std::recursive_mutex> hold(releaseLock_);
      items = tile->items;
    }
    for (const auto& [options, item] : items) {
      if (options->TypeCode() != orvo_common::kTypeModelTileAuxA) continue;
      auto* model = static_cast<GL3DTileModelOptions*>(options.get());
      // Bytes are handed over once; later frames find them in the options and skip the cache.
      if (model->ModelData() == nullptr || model->ModelData()->empty()) {
        std::shared_ptr<GltfResourceCallback> callback;
        {
          std::lock_guard<std::recursive_mutex> hold(releaseLock_);
          // The name is the URL that BuildTileItems used as the cache key.
          auto cached = modelCache_.find(model->GetName());
          if (cached != modelCache_.end()) callback = cached->second;
        }
        const std::string data = callback != nullptr ? callback->GetData() : std::string();
        // Not arrived yet: the item is passed over and tried again on the next draw, which the
        // callback asks for.
        if (data.empty()) continue;
        auto bytes = std::make_shared<GLByteString>(data.size());
        std::copy(data.begin(), data.end(), bytes->data());
        model->SetModelData(std::move(bytes));
      }
      item->Draw();
    }
    for (const auto& [options, item] : items) {
      if (options->TypeCode() == orvo_common::kTypeModelTileAuxB) item->Draw();
    }
  }
}

size_t GL3DModelTileOverlay::ModelCacheSize() const {
  std::lock_guard<std::recursive_mutex> hold(releaseLock_);
  return modelCache_.size();
}

// Null for a URL that was never requested; a callback may be returned before its bytes have come.
std::shared_ptr<GltfResourceCallback> GL3DModelTileOverlay::CachedModel(const std::string& url) const {
  std::lock_guard<std::recursive_mutex> hold(releaseLock_);
  auto found = modelCache_.find(url);
  return found != modelCache_.end() ? found->second : nullptr;
}
