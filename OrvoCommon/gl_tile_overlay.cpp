/*
 * Keeps the set of tiles the current view needs, loads their data through the app's provider and
 * draws them as textured quads. Outside a fling, Draw picks the wanted coordinates, by plain level
 * or in bands, and ApplyVisibleTiles compares them by hash with the active tiles, dropping,
 * keeping or adding tiles before LoadActiveTiles fills in their layers. tileListMutex_ guards
 * activeTiles_, while tileCache_ lets a tile that left the view return. Derived kinds supply hooks
 * for creating, loading and removing a tile, which run with the list lock held and must not take
 * it again; DrawTiles takes it itself.
 */
#include "OrvoCommon/gl_tile_overlay.h"

#include <algorithm>
#include <cmath>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_render_device.h"
#include "OrvoCommon/render/gl_shader_manager.h"
#include "OrvoCommon/render/gl_texture.h"
#include "app/geo_conversions.h"

GLTileOverlayOptions::GLTileOverlayOptions()
    : GLOverlayOptions(orvo_common::kTypeTile, orvo_common::kTileOverlayLevel) {}

GLMVTTileOptions::GLMVTTileOptions() : GLTileOverlayOptions(orvo_common::kTypeVectorTile) {}

GL3DModelTileOptions::GL3DModelTileOptions() : GLTileOverlayOptions(orvo_common::kTypeModelTile) {}

void GLTileOverlay::ApplyOptions(GLOverlayOptions* options) {
  if (options == nullptr) return;
  ++applied_;
  SetOptions(options);
  provider_ = options->TileProvider();
  // A provider that reports a size of zero or less leaves the earlier size in force. A null
  // provider is passed on to the loader as well, and stops Draw from updating the tiles.
  if (provider_) {
    const int32_t width = provider_->TileWidth();
    const int32_t height = provider_->TileHeight();
    if (width > 0) tileWidth_ = width;
    if (height > 0) tileHeight_ = height;
  }
  loader_->SetProvider(provider_);
  if (options->TileSources()) SetTileSources(options->TileSources());
  RequestRedraw();
}

// ---------------------------------------------------------------------------
// GLTileOverlay

namespace {

// A coordinate of a band's tile: its hash also carries the band's ordinal.
class BandTileCoord : public TileCoord {
 public:
  BandTileCoord(int32_t x, int32_t y, int32_t z, int32_t ordinal) : TileCoord(x, y, z), ordinal(ordinal) {}
  int64_t GetHash() const override { return TileCodeOf(ordinal, *this); }
  // MakeRequestKey copies coordinates through Clone; a copy made as a plain TileCoord would lose
  // the ordinal, and its hash would no longer be that of the band's tile.
  std::shared_ptr<TileCoord> Clone() const override { return std::make_shared<BandTileCoord>(*this); }
  int32_t ordinal;
};

int32_t ClampTileLevel(int32_t level) { return std::min(std::max(level, kTileMinLevel), kTileMaxLevel); }

}  // namespace

GLTileOverlay::GLTileOverlay()
    : loader_(std::make_unique<OverlayTileLoader>()),
      tileCache_(kTileOverlayTileCacheCapacity, kTileOverlayTileCacheElasticity) {}

GLTileOverlay::~GLTileOverlay() = default;

void GLTileOverlay::ClearTileCache() {
  ++cacheClears_;
  loader_->ClearResults();
  tileCache_.Clear();
}

// During a fling the tile set is left alone and only drawn again; image tiles still move, as their
// corners are worked out from the current map centre.
void GLTileOverlay::Draw() {
  if (IsHidden()) return;
  GLOverlayMapContext* context = GetMapContext();
  if (context == nullptr || context->GetRenderContext() == nullptr ||
      context->GetRenderContext()->GetShaderManager() == nullptr) {
    return;
  }
  if (released_.load(std::memory_order_acquire)) return;
  // Without a provider nothing is requested: the tile set stays.
  if (!flinging_.load() && provider_ != nullptr) UpdateTiles();
  DrawTiles();
}

void GLTileOverlay::Release() {
  // Set before the tiles go, so that a Draw starting afterwards stops at its check and does not
  // fill the list again.
  released_.store(true);
  RemoveAllTiles();
}

void GLTileOverlay::CollectVisibleTiles(int32_t level, int32_t tileWidth, int32_t tileHeight, int32_t /*levelHint*/,
                                        std::vector<std::shared_ptr<TileCoord>>* out) {
  GLOverlayMapContext* context = GetMapContext();
  if (context == nullptr || out == nullptr) return;
  const double* b = context->GetVisibleBounds();
  const std::vector<double> q = context->GetVisibleQuad();
  TileQuad quad;
  for (size_t i = 0; i < 4 && 2 * i + 1 < q.size(); ++i) {
    quad.x[i] = q[2 * i];
    quad.y[i] = q[2 * i + 1];
  }
  // The free function is called with a leading :: because the plain name would find this method
  // instead.
  std::vector<TileCoord> tiles;
  ::CollectVisibleTiles(level, tileWidth, tileHeight, TileRect{b[0], b[1], b[2], b[3]}, quad, &tiles);
  for (const TileCoord& tile : tiles) out->push_back(std::make_shared<TileCoord>(tile));
}

std::shared_ptr<TileRequestKey> GLTileOverlay::MakeRequestKey(int32_t sourceId, const TileCoord& coord) {
  auto key = std::make_shared<TileRequestKey>();
  key->sourceId = sourceId;
  key->coord = coord.Clone();
  return key;
}

void GLTileOverlay::SelectBands(std::vector<std::shared_ptr<TileCoord>>* wanted) {
  GLOverlayMapContext* context = GetMapContext();
  TileBandView view;
  // The camera sample: the centre on the ground and the eye height.
  float originX = 0.0f;
  float originY = 0.0f;
  int32_t height = 0;
  context->GetViewportOrigin(&originX, &originY, &height);
  view.centreX = originX;
  view.centreY = originY;
  view.mapAngle = context->GetMapAngle();
  view.stableZoom = context->GetStableZoom();
  view.pitch = context->GetCameraDegree();
  const std::vector<double> q = context->GetVisibleQuad();
  for (size_t i = 0; i < 4 && 2 * i + 1 < q.size(); ++i) {
    view.quad.x[i] = q[2 * i];
    view.quad.y[i] = q[2 * i + 1];
  }
  view.unit = [context](float, float level) { return static_cast<double>(context->GetGLUnitWithWin(1.0f, level)); };
  // The terrain below the centre, under the screen centre and the horizon
  // seen from the eye over it.
  float below = 0.0f;
  if (!context->GetTerrainAltitude(&below, originX, originY, 0)) below = 0.0f;
  double screenW = 0.0;
  double screenH = 0.0;
  context->GetViewportSize(&screenW, &screenH);
  double groundX = 0.0;
  double groundY = 0.0;
  context->ScreenToWorld(static_cast<float>(screenW * 0.5), static_cast<float>(screenH * 0.5), &groundX, &groundY);
  float under = 0.0f;
  if (context->GetTerrainAltitude(&under, static_cast<float>(groundX), static_cast<float>(groundY), 0)) {
    view.centreAltitude = under;
  }
  const double latitude = orvo_app::P20ToLonLat(originX, originY).latitude;
  view.unitsPerMetre = orvo_app::P20PerMetre(latitude);
  view.horizonMetres = orvo_app::HorizonDistance(originX, originY, height, below);
  // Both are zeroed if either is not finite, so that no NaN or infinity reaches the band selection
  // through them.
  if (!std::isfinite(view.unitsPerMetre) || !std::isfinite(view.horizonMetres)) {
    view.unitsPerMetre = 0.0;
    view.horizonMetres = 0.0;
  }
  const TileBandSelection selection = SelectTileBands(view);
  bandLevelCount_ = selection.levelCount;
  bandCount_ = static_cast<int32_t>(selection.bands.size());
  bands_ = selection.bands;
  for (const TileBand& band : selection.bands) {
    for (const TileBandEntry& entry : RasteriseTileBand(band)) {
      const TileCoord& c = entry.coord;
      // Size of one tile pixel in level-20 world units: at z 18 it is 4, so a 256-wide tile spans
      // 1024 units and column 3 starts at 3072. Unlike a shift, ldexp also serves z above 20,
      // giving 0.5 at 21.
      const double span = std::ldexp(1.0, 20 - c.z);
      const TileRect rect{c.x * span * tileWidth_, c.y * span * tileHeight_, tileWidth_ * span, tileHeight_ * span};
      // Level z has 2^z tiles along each axis, 0 to 7 at z 3. Coordinates outside are dropped, not
      // wrapped to the other side of the world.
      const int64_t count = int64_t{1} << c.z;
      if (c.x < 0 || c.y < 0 || c.x >= count || c.y >= count) continue;
      if (!TileRectMeetsQuad(rect, view.quad, true)) continue;
      wanted->push_back(std::make_shared<BandTileCoord>(c.x, c.y, c.z, band.ordinal));
    }
  }
}

void GLTileOverlay::UpdateTiles() {
  GLOverlayMapContext* context = GetMapContext();
  if (context == nullptr) return;
  std::vector<std::shared_ptr<TileCoord>> wanted;
  if (bandMode_) {
    SelectBands(&wanted);
  } else {
    CollectVisibleTiles(static_cast<int32_t>(context->GetStableZoom()), tileWidth_, tileHeight_, levelHint_, &wanted);
  }
  // An empty selection leaves the active tiles as they are instead of removing them all.
  if (!wanted.empty()) ApplyVisibleTiles(std::move(wanted));
}

// Tiles already active are taken out of `wanted`, so what is left after the first pass is only
// what must be added. With A and B active and B and C wanted, A is removed, B stays and C is
// added. Returns whether any tile is active.
bool GLTileOverlay::ApplyVisibleTiles(std::vector<std::shared_ptr<TileCoord>> wanted) {
  {
    // removalMutex_ is taken before tileListMutex_; code that needs both must keep this order, or
    // two threads can deadlock.
    std::lock_guard<std::mutex> removal(removalMutex_);
    std::lock_guard<std::mutex> list(tileListMutex_);
    for (auto it = activeTiles_.begin(); it != activeTiles_.end();) {
      GLStandardTile* tile = it->get();
      const int64_t hash = tile->Coord()->GetHash();
      auto found = std::find_if(wanted.begin(), wanted.end(),
                                [hash](const std::shared_ptr<TileCoord>& c) { return c->GetHash() == hash; });
      if (found != wanted.end()) {
        wanted.erase(found);
        tileCache_.Get(hash);  // the most recent again
        ++it;
        continue;
      }
      if (cancelOnRemoval_) {
        for (int32_t id : tile->LayerIds()) loader_->Cancel(MakeRequestKey(id, *tile->Coord()));
      }
      // The hook runs before Reset, while the tile still has what it must let go, such as an image
      // tile's texture.
      OnTileRemoved(tile);
      tile->Reset();
      it = activeTiles_.erase(it);
    }
  }
  std::lock_guard<std::mutex> list(tileListMutex_);
  for (const std::shared_ptr<TileCoord>& coord : wanted) {
    const int64_t hash = coord->GetHash();
    std::shared_ptr<GLStandardTile> tile = tileCache_.Get(hash);
    if (tile == nullptr) {
      tile = CreateTile();
      if (tile == nullptr) continue;
      tile->SetCoord(coord);
      if (sources_ != nullptr && !sources_->empty()) {
        for (const auto& source : *sources_) {
          if (source == nullptr) continue;
          auto layer = std::make_shared<TileLayerData>();
          layer->flags = source->values[2];
          // The sync flag sets `refresh`, which makes LoadActiveTiles visit the tile even when all
          // its layers are valid and it is ready.
          if ((layer->flags & kTileRequestFlagSync) != 0) tile->refresh = true;
          tile->SetLayer(source->id(), layer);
        }
      } else {
        // Without sources the tile gets a single layer, id 0, with no data; LoadActiveTiles finds
        // null there and asks for it with the cached flag.
        tile->SetLayer(0, nullptr);
      }
      tile->width = tileWidth_;
      tile->height = tileHeight_;
      tileCache_.Put(hash, tile);
    }
    activeTiles_.push_back(tile);
  }
  LoadActiveTiles();
  return !activeTiles_.empty();
}

void GLTileOverlay::LoadActiveTiles() {
  for (const std::shared_ptr<GLStandardTile>& tile : activeTiles_) {
    if (tile->AllLayersValid() && tile->IsReady() && !tile->refresh) continue;
    for (int32_t id : tile->LayerIds()) {
      const std::shared_ptr<TileLayerData> old = tile->Layer(id);
      int32_t flags = kTileRequestFlagCached;
      if (old != nullptr) {
        // An invalid or synchronous layer is asked for again with its own flags. A valid one is
        // skipped once the tile is ready, and otherwise asked for again too. A layer without data
        // keeps the cached flag set above.
        if (!old->IsValid() || (old->flags & kTileRequestFlagSync) != 0) {
          flags = old->flags;
        } else if (tile->IsReady()) {
          continue;
        } else {
          flags = old->flags;
        }
      }
      std::shared_ptr<TileRequestKey> key = MakeRequestKey(id, *tile->Coord());
      key->flags = flags;
      std::shared_ptr<TileLayerData> data = LoadTileLayer(tile.get(), key);
      // Loaded data takes over the old layer's flags; otherwise a synchronous source would lose
      // its mode after the first load.
      if (data != nullptr && old != nullptr) data->flags = old->flags;
      tile->ReplaceLayer(id, data);
      OnTileLayerLoaded(tile.get(), data, key);
    }
  }
}

std::shared_ptr<TileLayerData> GLTileOverlay::LoadTileLayer(GLStandardTile* tile,
                                                            const std::shared_ptr<TileRequestKey>& key) {
  if ((key->flags & kTileRequestFlagSync) != 0) return loader_->GetSync(key);
  if ((key->flags & kTileRequestFlagCached) != 0) {
    if (std::shared_ptr<TileLayerData> hit = loader_->CachedResult(*key)) {
      if (!tile->IsReady()) tile->SetBuilt(false);
      tile->SetLayerExact(true);
      return hit;
    }
  }
  // On a miss the exact tile is requested, and data cached for an ancestor serves meanwhile,
  // marked as not exact. Null means that neither is there yet.
  loader_->Request(key);
  const int32_t z = key->coord->z;
  for (int32_t delta : kTileOverlayAncestorDeltas) {
    // Past the deepest data level each delta is shifted by the difference: at z 20 with data down
    // to level 18, by -2. `delta` is a copy, so the table stays as it is.
    if (z > MaxDataLevel()) delta += MaxDataLevel() - z;
    std::shared_ptr<TileRequestKey> ancestor;
    if (!MakeAncestorKey(&ancestor, key->sourceId, *key->coord, delta) || ancestor == nullptr) continue;
    if (std::shared_ptr<TileLayerData> found = loader_->CachedResult(*ancestor)) {
      if (!tile->IsReady()) tile->SetBuilt(false);
      tile->SetLayerExact(false);
      return found;
    }
  }
  return nullptr;
}

void GLTileOverlay::RemoveAllTiles() {
  std::lock_guard<std::mutex> list(tileListMutex_);
  for (const std::shared_ptr<GLStandardTile>& tile : activeTiles_) OnTileRemoved(tile.get());
  activeTiles_.clear();
}

std::vector<std::shared_ptr<GLStandardTile>> GLTileOverlay::ActiveTiles() const {
  std::lock_guard<std::mutex> list(tileListMutex_);
  return activeTiles_;
}

// ---------------------------------------------------------------------------
// GLImageTileOverlay

void ImageTile::Reset() {
  // `image` is not cleared here, so DrawTiles can make the texture again when the tile comes back
  // from the cache.
  GLStandardTile::Reset();
  drawable = false;
  texture.reset();
}

std::shared_ptr<GLStandardTile> GLImageTileOverlay::CreateTile() { return std::make_shared<ImageTile>(); }

void GLImageTileOverlay::OnTileLayerLoaded(GLStandardTile* tile, const std::shared_ptr<TileLayerData>& layer,
                                           const std::shared_ptr<TileRequestKey>& /*key*/) {
  auto* image = dynamic_cast<ImageTile*>(tile);
  if (image == nullptr || layer == nullptr) return;
  // Data that is not a bitmap leaves the earlier image in place; with several layers, the last
  // bitmap loaded wins.
  auto* bitmap = dynamic_cast<const BitmapTileData*>(layer->data.get());
  if (bitmap != nullptr) image->image = bitmap->Image();
}

void GLImageTileOverlay::OnTileRemoved(GLStandardTile* tile) {
  auto* image = dynamic_cast<ImageTile*>(tile);
  if (image != nullptr && image->texture != nullptr && GetMapContext() != nullptr) {
    image->texture.reset();
    image->drawable = false;
  }
}

void GLImageTileOverlay::TileQuad(const TileCoord& coord, int32_t tileWidth, int32_t tileHeight, double centreX,
                                  double centreY, float out[18]) {
  // 64-bit: (x << s) · w passes 2^31 from level 4 on with 256-pixel tiles.
  const int32_t s = 20 - ClampTileLevel(coord.z);
  const int64_t x0 = (static_cast<int64_t>(coord.x) << s) * tileWidth;
  // Rows grow southward, so the south edge is the start of row y + 1: at level 18 with 256-pixel
  // tiles, row 5 has its south edge at 6 * 4 * 256 = 6144 and its north edge at 5120.
  const int64_t south = (static_cast<int64_t>(coord.y + 1) << s) * tileHeight;
  const double w = static_cast<double>(static_cast<int64_t>(tileWidth) << s);
  const double h = static_cast<double>(static_cast<int64_t>(tileHeight) << s);
  // The centre is subtracted in double; only the small remainder becomes a float, which could not
  // hold large world coordinates exactly.
  const double X = static_cast<double>(x0) - centreX;
  const double Y = static_cast<double>(south) - centreY;
  const double corners[kTileQuadVertices][2] = {{X, Y}, {X + w, Y}, {X + w, Y - h}, {X, Y}, {X + w, Y - h}, {X, Y - h}};
  for (int32_t i = 0; i < kTileQuadVertices; ++i) {
    out[3 * i] = static_cast<float>(corners[i][0]);
    out[3 * i + 1] = static_cast<float>(corners[i][1]);
    out[3 * i + 2] = 0.0f;
  }
}

void GLImageTileOverlay::DrawTiles() {
  // Follows the corner order of TileQuad: v is 1 along the south edge and 0 along the north.
  static const float kTextureCoords[kTileQuadVertices * 2] = {0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0};
  std::lock_guard<std::mutex> list(tileListMutex_);
  GLOverlayMapContext* context = GetMapContext();
  GLRenderContext* render = context != nullptr ? context->GetRenderContext() : nullptr;
  for (const std::shared_ptr<GLStandardTile>& entry : activeTiles_) {
    auto* tile = dynamic_cast<ImageTile*>(entry.get());
    if (tile == nullptr) continue;
    // Textures are made here on first need. When none can be had, the tile is not drawn and is
    // tried again on the next draw.
    if (tile->texture == nullptr && tile->image != nullptr && render != nullptr) {
      std::shared_ptr<GLTextureManager> textures = render->GetTextureManager();
      if (textures != nullptr) tile->texture = textures->GetImageTexture(tile->image);
      if (tile->texture != nullptr) tile->drawable = true;
    }
    if (!tile->drawable || render == nullptr) continue;
    GLShaderManager* shaders = render->GetShaderManager();
    GLRenderDevice* device = render->GetRenderDevice();
    const float* mvp = context->GetViewProjectionMatrix();
    if (shaders == nullptr || device == nullptr || mvp == nullptr) continue;
    shaders->GetProgram(kTileOverlayShaderName);
    const double* centre = context->GetMapCenter();
    TileQuad(*tile->Coord(), TileWidth(), TileHeight(), centre[0], centre[1], vertices_);
    const float alpha = GetAlpha();
    command_ = GLDrawCommand();
    command_.primitive = kGLPrimitiveTriangles;
    command_.vertexCount = kTileQuadVertices;
    command_.programName = kTileOverlayShaderName;
    command_.texture0 = tile->texture.get();
    command_.SetAttribute("aVertex", vertices_, 0);
    command_.SetAttribute("aTextureCoord", kTextureCoords, 0);
    command_.SetMat4("aMVP", mvp);
    command_.SetSampler("aTextureUnit0", 0);
    // An alpha of 0.5 gives 0.5 in all four components, which scales colour and opacity alike, as
    // premultiplied colour requires.
    command_.SetVec4("uColor", alpha, alpha, alpha, alpha);
    device->draw(command_);
  }
}
