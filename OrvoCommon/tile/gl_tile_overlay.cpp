/*
 * Chooses the tiles in view, loads their layers and draws them, as flat images or as terrain with
 * heights that can be queried. Each Draw runs UpdateTiles, which selects coordinates by bands or
 * by one flat level; ApplyVisibleTiles then retires and adds tiles, LoadActiveTiles fetches
 * layers, and the virtual DrawTiles renders the result. Subclasses join in through CreateTile,
 * MakeRequestKey, LoadTileLayer and OnTileLayerLoaded. The active list is guarded by
 * tileListMutex_, which is held while layers load and while tiles are drawn, so code called from
 * there must not lock it again. Tiles that leave the view can remain in tileCache_, where they are
 * found on return and by altitude queries.
 */
#include "OrvoCommon/tile/gl_tile_overlay.h"

#include <math.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_kinds_factory.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_render_device.h"
#include "OrvoCommon/render/gl_shader_manager.h"
#include "OrvoCommon/render/gl_texture.h"
#include "OrvoCommon/tile/gl_contour_line_overlay.h"
#include "app/geo_conversions.h"

// Takes over the provider, its tile size and the sources. A null options pointer changes nothing,
// while options without a provider clear the loader's provider and writer.
void GLTileOverlay::ApplyOptions(GLOverlayOptions* options) {
  if (options == nullptr) return;
  ++applied_;
  SetOptions(options);
  provider_ = options->TileProvider();
  if (provider_) {
    const int32_t width = provider_->TileWidth();
    const int32_t height = provider_->TileHeight();
    // A size of zero or less from the provider keeps the size in use, since the tile geometry is
    // computed from these values.
    if (width > 0) tileWidth_ = width;
    if (height > 0) tileHeight_ = height;
  }
  loader_->SetProvider(provider_);
  // The cast gives null for a provider that is not a writer, which also removes the writer of an
  // earlier provider.
  loader_->SetStoreWriter(std::dynamic_pointer_cast<TileStoreWriter>(provider_));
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
  // The same column, row and level in two bands must give two tiles, so the ordinal goes into the
  // cache key. GetAltitude builds the same key with TileCodeOf and has to stay in step with this.
  int64_t GetHash() const override { return TileCodeOf(ordinal, *this); }
  // Cloning through the base type would lose the ordinal, and with it the hash.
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
  // The flag is raised before the list is emptied, so that a later Draw returns early instead of
  // filling the list again.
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
  // A quad with fewer than four points fills only the corners it has; the bound check keeps the
  // reads inside the vector.
  for (size_t i = 0; i < 4 && 2 * i + 1 < q.size(); ++i) {
    quad.x[i] = q[2 * i];
    quad.y[i] = q[2 * i + 1];
  }
  std::vector<TileCoord> tiles;
  ::CollectVisibleTiles(level, tileWidth, tileHeight, TileRect{b[0], b[1], b[2], b[3]}, quad, &tiles);
  // Each coordinate gets its own shared object because a new tile keeps it beyond this pass.
  for (const TileCoord& tile : tiles) out->push_back(std::make_shared<TileCoord>(tile));
}

std::shared_ptr<TileRequestKey> GLTileOverlay::MakeRequestKey(int32_t sourceId, const TileCoord& coord) {
  auto key = std::make_shared<TileRequestKey>();
  key->sourceId = sourceId;
  // The key owns a clone, so an override can move it to another level without moving the tile
  // itself.
  key->coord = coord.Clone();
  return key;
}

// Samples the camera, asks SelectTileBands for the bands and lists their tiles in wanted, filling
// bands_ and bandNodes_ on the way. The map context is used unchecked: UpdateTiles calls this only
// with a context that has a viewport.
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
  // Where the terrain has no answer yet, as before the first tiles are loaded, the ground counts
  // as altitude 0.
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
  // Either value being infinite or not a number would spread through the band geometry, so both
  // are set to 0 together.
  if (!std::isfinite(view.unitsPerMetre) || !std::isfinite(view.horizonMetres)) {
    view.unitsPerMetre = 0.0;
    view.horizonMetres = 0.0;
  }
  const TileBandSelection selection = SelectTileBands(view);
  bandLevelCount_ = selection.levelCount;
  bandCount_ = static_cast<int32_t>(selection.bands.size());
  bands_ = selection.bands;
  // The nodes of the last pass are filled again: a steady view makes none.
  size_t used = 0;
  for (const TileBand& band : selection.bands) {
    if (used == bandNodes_.size()) bandNodes_.push_back(std::make_shared<TileBandNode>());
    TileBandNode* node = bandNodes_[used++].get();
    node->band = band;
    // Corner 0 is shared by both edges: the width runs from corner 0 to 1 and the depth from
    // corner 0 to 3.
    node->width = std::hypot(band.px[1] - band.px[0], band.py[1] - band.py[0]);
    node->depth = std::hypot(band.px[3] - band.px[0], band.py[3] - band.py[0]);
    node->entries.clear();
    for (const TileBandEntry& entry : RasteriseTileBand(band)) {
      const TileCoord& c = entry.coord;
      // World units per tile pixel, with one unit per pixel at level 20. At level 18 this is 4, so
      // a 256-pixel tile is 1024 units wide.
      const double span = std::ldexp(1.0, 20 - c.z);
      const TileRect rect{c.x * span * tileWidth_, c.y * span * tileHeight_, tileWidth_ * span, tileHeight_ * span};
      const int64_t count = int64_t{1} << c.z;
      // Level z has 2^z columns and rows, for example 0 to 7 at level 3. A band reaching over the
      // world's edge yields indices outside that range, which name no tile.
      if (c.x < 0 || c.y < 0 || c.x >= count || c.y >= count) continue;
      // Rasterising a band can give tiles beyond the part that is really in reach; they are
      // dropped before they cost a request.
      if (!TileRectMeetsQuad(rect, selection.reach, true)) continue;
      // The node's entries and the wanted list get the same tiles, so what the provider is told
      // about a band matches what will be requested for it.
      node->entries.push_back(entry);
      wanted->push_back(std::make_shared<BandTileCoord>(c.x, c.y, c.z, band.ordinal));
    }
  }
  // Nodes left over from a pass with more bands are dropped, since the whole vector goes to
  // NotifyBands.
  bandNodes_.resize(used);
}

void GLTileOverlay::UpdateTiles() {
  GLOverlayMapContext* context = GetMapContext();
  if (context == nullptr) return;
  std::vector<std::shared_ptr<TileCoord>> wanted;
  // Band selection starts from the camera sample of the wrapper's
  // viewport; without one the footprint would lie about the world's corner
  // and meet nothing in view, so such a view takes the flat selection.
  if (bandMode_ && context->HasViewport()) {
    SelectBands(&wanted);
  } else {
    // Stale bands would send GetAltitude into its band search, whose keys do not match the tiles
    // of the flat selection. An empty band list is what switches it to the flat lookup.
    bands_.clear();
    bandNodes_.clear();
    bandCount_ = 0;
    bandLevelCount_ = 0;
    CollectVisibleTiles(static_cast<int32_t>(context->GetStableZoom()), tileWidth_, tileHeight_, levelHint_, &wanted);
  }
  // An empty selection leaves the previous tiles active rather than blanking the overlay.
  if (!wanted.empty()) ApplyVisibleTiles(std::move(wanted));
}

// Turns the active list into the wanted one in three steps: keep or retire the active tiles, tell
// the provider about the bands, then add the missing tiles and load layers. Returns whether any
// tile is active afterwards.
bool GLTileOverlay::ApplyVisibleTiles(std::vector<std::shared_ptr<TileCoord>> wanted) {
  // Every tile in view stays in the tile cache, where the height queries
  // find them: a view of more tiles than its capacity would otherwise push
  // the first ones out while they are drawn.
  tileCache_.SetLimit(std::max(wanted.size(), kTileOverlayTileCacheCapacity));
  {
    // Both locks end with this block, so the provider is notified with neither held. Where both
    // are needed, removalMutex_ comes first.
    std::lock_guard<std::mutex> removal(removalMutex_);
    std::lock_guard<std::mutex> list(tileListMutex_);
    for (auto it = activeTiles_.begin(); it != activeTiles_.end();) {
      GLStandardTile* tile = it->get();
      const int64_t hash = tile->Coord()->GetHash();
      auto found = std::find_if(wanted.begin(), wanted.end(),
                                [hash](const std::shared_ptr<TileCoord>& c) { return c->GetHash() == hash; });
      if (found != wanted.end()) {
        // Matched coordinates leave the list, so what remains after the loop is exactly the set of
        // tiles to add.
        wanted.erase(found);
        // The most recent again; back in after the cache was cleared.
        if (tileCache_.Get(hash) == nullptr) tileCache_.Put(hash, *it);
        ++it;
        continue;
      }
      if (cancelOnRemoval_) {
        // The key must come from the same virtual MakeRequestKey that made the request. Terrain
        // moves elevation keys to another level, and a key built by hand would have a different
        // code and cancel nothing.
        for (int32_t id : tile->LayerIds()) loader_->Cancel(MakeRequestKey(id, *tile->Coord()));
      }
      // The hook runs before Reset, while the tile still has its layers and resources.
      OnTileRemoved(tile);
      tile->Reset();
      it = activeTiles_.erase(it);
    }
  }
  // The provider lays out what it keeps per band (the terrain's map
  // textures) before the tiles ask for their layers.
  loader_->NotifyBands(bandNodes_);
  std::lock_guard<std::mutex> list(tileListMutex_);
  for (const std::shared_ptr<TileCoord>& coord : wanted) {
    const int64_t hash = coord->GetHash();
    // A tile seen earlier may still be cached; it is reused with its coordinate and layer ids, so
    // only a miss goes through the setup below.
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
          // A synchronous source has to be asked in each pass, so its tile is marked for refresh
          // and LoadActiveTiles will not skip it as finished.
          if ((layer->flags & kTileRequestFlagSync) != 0) tile->refresh = true;
          tile->SetLayer(source->id(), layer);
        }
      } else {
        // Without sources the tile gets a single layer under id 0, which still gives the provider
        // one request for the tile.
        tile->SetLayer(0, nullptr);
      }
      tile->width = tileWidth_;
      tile->height = tileHeight_;
      tileCache_.Put(hash, tile);
    }
    activeTiles_.push_back(tile);
  }
  // The load runs with tileListMutex_ held, as it walks activeTiles_ without locking.
  LoadActiveTiles();
  return !activeTiles_.empty();
}

// Goes through the active tiles, loads each layer that is missing, invalid, synchronous or not
// final, and passes the outcome to OnTileLayerLoaded. The caller must hold tileListMutex_.
void GLTileOverlay::LoadActiveTiles() {
  // Every layer in view may be answered between two passes: the result
  // cache keeps them all until their tiles look.
  const std::shared_ptr<const TileSourceList>& sources = Sources();
  // With 100 tiles and 2 sources this asks for room for 200 results; without a source list each
  // tile counts as one.
  loader_->KeepResultsFor(activeTiles_.size() * (sources != nullptr ? sources->size() : 1));
  for (const std::shared_ptr<GLStandardTile>& tile : activeTiles_) {
    if (tile->AllLayersValid() && tile->IsReady() && !tile->refresh) continue;
    for (int32_t id : tile->LayerIds()) {
      const std::shared_ptr<TileLayerData> old = tile->Layer(id);
      int32_t flags = kTileRequestFlagCached;
      if (old != nullptr) {
        // An invalid or synchronous layer is loaded with its own flags. A valid one is skipped
        // once the tile is ready and loaded again while it is not, which lets exact data take the
        // place of an ancestor's.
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
      // A fresh record starts with the initial flags only. Without this copy, a synchronous or
      // stored source would lose its flags after the first answer and be loaded differently from
      // then on.
      if (data != nullptr && old != nullptr) data->flags = old->flags;
      tile->ReplaceLayer(id, data);
      // The hook is also called when nothing was found, so an override has to accept a null layer.
      OnTileLayerLoaded(tile.get(), data, key);
    }
  }
}

// Looks for a layer in order of quality: the provider's synchronous answer, the cached result, a
// new request that may be answered at once, and last a cached ancestor to show meanwhile. Null
// means there is nothing to show yet.
std::shared_ptr<TileLayerData> GLTileOverlay::LoadTileLayer(GLStandardTile* tile,
                                                            const std::shared_ptr<TileRequestKey>& key) {
  // A synchronous answer is returned as it is, even when empty; no request is filed and no
  // ancestor is tried.
  if ((key->flags & kTileRequestFlagSync) != 0) return loader_->GetSync(key);
  std::shared_ptr<TileLayerData> hit;
  if ((key->flags & kTileRequestFlagCached) != 0) hit = loader_->CachedResult(*key);
  if (hit == nullptr) hit = loader_->RequestAndLook(key);
  if (hit != nullptr) {
    if (!tile->IsReady()) tile->SetBuilt(false);
    // Exact means that the layer was loaded under the tile's own request key; the ancestor path
    // below sets false.
    tile->SetLayerExact(true);
    return hit;
  }
  const int32_t z = key->coord->z;
  for (int32_t delta : kTileOverlayAncestorDeltas) {
    // Above the data's deepest level the step is counted from that level. With z 20, a deepest
    // level of 18 and a step of -1, delta becomes -3 and the ancestor is at 17. The loop variable
    // is a copy, so the table keeps its values.
    if (z > MaxDataLevel()) delta += MaxDataLevel() - z;
    std::shared_ptr<TileRequestKey> ancestor;
    if (!MakeAncestorKey(&ancestor, key->sourceId, *key->coord, delta) || ancestor == nullptr) continue;
    // Ancestors are only looked up, never requested, so a pass does not send extra requests for
    // coarser tiles.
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
  // Only the removal hook runs here: pending requests are not cancelled and the tile cache keeps
  // its entries. A caller that wants the tiles rebuilt must clear the cache too.
  for (const std::shared_ptr<GLStandardTile>& tile : activeTiles_) OnTileRemoved(tile.get());
  activeTiles_.clear();
}

std::vector<std::shared_ptr<GLStandardTile>> GLTileOverlay::ActiveTiles() const {
  std::lock_guard<std::mutex> list(tileListMutex_);
  // The caller gets a copy made under the lock, and the shared pointers keep its tiles alive after
  // the list changes.
  return activeTiles_;
}

// ---------------------------------------------------------------------------
// GLImageTileOverlay

void ImageTile::Reset() {
  GLStandardTile::Reset();
  drawable = false;
  texture.reset();
}

std::shared_ptr<GLStandardTile> GLImageTileOverlay::CreateTile() { return std::make_shared<ImageTile>(); }

void GLImageTileOverlay::OnTileLayerLoaded(GLStandardTile* tile, const std::shared_ptr<TileLayerData>& layer,
                                           const std::shared_ptr<TileRequestKey>& /*key*/) {
  auto* image = dynamic_cast<ImageTile*>(tile);
  if (image == nullptr || layer == nullptr) return;
  auto* bitmap = dynamic_cast<const BitmapTileData*>(layer->data.get());
  // Only decoded bitmaps bring an image; for other data the tile keeps the image it has. The
  // texture is made later, in DrawTiles.
  if (bitmap != nullptr) image->image = bitmap->Image();
}

void GLImageTileOverlay::OnTileRemoved(GLStandardTile* tile) {
  auto* image = dynamic_cast<ImageTile*>(tile);
  if (image != nullptr && image->texture != nullptr && GetMapContext() != nullptr) {
    // RemoveAllTiles calls this hook without Reset, so the texture and the drawable flag are
    // cleared here as a pair.
    image->texture.reset();
    image->drawable = false;
  }
}

// Writes two triangles for one tile, as x, y, z triples relative to the map centre. Y grows
// northwards in the output while rows are counted as the code takes them: the edge at row + 1 is
// the starting one and the other lies h below it.
void GLImageTileOverlay::TileQuad(const TileCoord& coord, int32_t tileWidth, int32_t tileHeight, double centreX,
                                  double centreY, float out[18]) {
  // 64-bit: (x << s) · w passes 2^31 from level 4 on with 256-pixel tiles.
  const int32_t s = 20 - ClampTileLevel(coord.z);
  const int64_t x0 = (static_cast<int64_t>(coord.x) << s) * tileWidth;
  const int64_t south = (static_cast<int64_t>(coord.y + 1) << s) * tileHeight;
  const double w = static_cast<double>(static_cast<int64_t>(tileWidth) << s);
  const double h = static_cast<double>(static_cast<int64_t>(tileHeight) << s);
  // The centre is subtracted in double and only the small difference becomes a float. World
  // coordinates reach 2^28, beyond the 24 bits of a float's mantissa, so converting first would
  // make tiles jitter.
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
  // Pairs match the vertex order of TileQuad: the corners at Y take 1 as their second coordinate
  // and those at Y - h take 0. Changing one order without the other would turn or mirror the
  // image.
  static const float kTextureCoords[kTileQuadVertices * 2] = {0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0};
  std::lock_guard<std::mutex> list(tileListMutex_);
  GLOverlayMapContext* context = GetMapContext();
  GLRenderContext* render = context != nullptr ? context->GetRenderContext() : nullptr;
  for (const std::shared_ptr<GLStandardTile>& entry : activeTiles_) {
    auto* tile = dynamic_cast<ImageTile*>(entry.get());
    if (tile == nullptr) continue;
    if (tile->texture == nullptr && tile->image != nullptr && render != nullptr) {
      std::shared_ptr<GLTextureManager> textures = render->GetTextureManager();
      // The texture is made at the first draw that has an image and a texture manager. If that
      // fails, the tile stays undrawable and the next frame tries again.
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
    // One vertex array serves all tiles, which works because each tile is drawn before the next
    // one overwrites it.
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
    // Alpha also scales the three colour components, which is the form premultiplied blending
    // needs.
    command_.SetVec4("uColor", alpha, alpha, alpha, alpha);
    device->draw(command_);
  }
}

// ---------------------------------------------------------------------------
// Terrain: the grid mesh, templates and renderer

namespace {

// The metres-per-pixel exponent's knots over the level and its values.
constexpr double kShadeKnots[] = {0, 3.999, 4, 4.999, 5, 5.999, 6, 6.999, 7, 7.999, 8, 8.999, 9, 9.999, 10, 28};
// The values pair up with the knots. Inside a level the exponent falls from 0.1 to 0.05, or to
// 0.04 in the last two ranges, and returns to 0.1 in the final thousandth before the next level.
constexpr double kShadeValues[] = {0.1, 0.05, 0.1, 0.05, 0.1, 0.05, 0.1, 0.05,
                                   0.1, 0.05, 0.1, 0.05, 0.1, 0.04, 0.1, 0.04};
constexpr int32_t kShadeKnotCount = static_cast<int32_t>(sizeof(kShadeKnots) / sizeof(kShadeKnots[0]));
constexpr double kTerrainDegreesToRadians = 3.141592653589793 / 180.0;

std::mutex& TemplateMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<int32_t, TerrainTemplate>& Templates() {
  static auto* templates = new std::map<int32_t, TerrainTemplate>();  // lives for the process
  return *templates;
}

}  // namespace

// Covers the given size with square cells of two triangles each, sharing the diagonal from (x0,
// y0) to (x1, y1). A size that is no multiple of the step is rounded up, so the last cells reach
// past the edge. A size of zero or less gives no polygons.
TerrainGridMesh TerrainGridMesh::Grid(double width, double height) {
  TerrainGridMesh mesh;
  for (double x0 = 0; x0 < width; x0 += kTerrainCellStep) {
    const double x1 = x0 + kTerrainCellStep;
    for (double y0 = 0; y0 < height; y0 += kTerrainCellStep) {
      const double y1 = y0 + kTerrainCellStep;
      mesh.polygons.push_back(
          {{{x0, y0, 1.0}, {x0, y1, 1.0}, {x1, y1, 1.0}, {x0, y0, 1.0}, {x1, y1, 1.0}, {x1, y0, 1.0}}});
    }
  }
  return mesh;
}

std::shared_ptr<const TerrainGridMesh> TerrainMeshProvider::MeshFor(double width, double height) {
  // The grid is built at the first size asked for and then shared, so later calls get that same
  // grid whatever size they pass.
  if (mesh_ == nullptr) mesh_ = std::make_shared<const TerrainGridMesh>(TerrainGridMesh::Grid(width, height));
  return mesh_;
}

TerrainTemplate DemVertexTemplateCache::Insert(int32_t level, TerrainTemplate vertices) {
  std::lock_guard<std::mutex> lock(TemplateMutex());
  // An existing template is kept and returned, and the new one is discarded. Renderers key their
  // vertex buffers by the template's address, which relies on entries staying in place once
  // inserted.
  auto inserted = Templates().emplace(level, std::move(vertices));
  return inserted.first->second;
}

TerrainTemplate DemVertexTemplateCache::Find(int32_t level, bool fallback) {
  std::lock_guard<std::mutex> lock(TemplateMutex());
  const auto& templates = Templates();
  auto it = templates.find(level);
  if (it != templates.end()) return it->second;
  if (fallback && !templates.empty()) return templates.begin()->second;
  return nullptr;
}

bool DemVertexTemplateCache::Has(int32_t level) {
  std::lock_guard<std::mutex> lock(TemplateMutex());
  return Templates().count(level) != 0;
}

// Flattens the points to three floats each, the layout that DrawTile's vertex count is computed
// from.
void TerrainRenderItem::AppendPolygon(const std::vector<std::array<double, 3>>& polygon, std::vector<float>* out) {
  for (const auto& p : polygon) {
    out->push_back(static_cast<float>(p[0]));
    out->push_back(static_cast<float>(p[1]));
    out->push_back(static_cast<float>(p[2]));
  }
}

TerrainTileRenderer::TerrainTileRenderer(std::string meshName, GLOverlayMapContext* context)
    : meshName_(std::move(meshName)), context_(context) {}

TerrainTileRenderer::~TerrainTileRenderer() {
  GLRenderContext* render = context_ != nullptr ? context_->GetRenderContext() : nullptr;
  GLRenderDevice* device = render != nullptr ? render->GetRenderDevice() : nullptr;
  if (device != nullptr) {
    // The vertex buffers belong to this renderer and are released through the device, so the
    // context it points to must outlive it.
    for (const auto& buffer : buffers_) device->DeleteVertexBuffer(buffer.second);
  }
  buffers_.clear();
}

void TerrainTileRenderer::SetDefaultTerrainImage(orvo_common::ImageRef image) {
  defaultImage_ = std::move(image);
  // An empty image returns before the texture is touched, so the texture made from an earlier
  // image stays in use.
  if (defaultImage_ == nullptr || defaultImage_->empty()) return;
  GLRenderContext* render = context_ != nullptr ? context_->GetRenderContext() : nullptr;
  std::shared_ptr<GLTextureManager> textures = render != nullptr ? render->GetTextureManager() : nullptr;
  if (textures != nullptr) defaultTexture_ = textures->GetImageTexture(defaultImage_);
}

// Fills the tile's draw item for this mesh from its layers, by position: the first layer id is the
// elevation and the second the surface. What is not available yet leaves the item's earlier value
// in place.
void TerrainTileRenderer::PrepareRenderItem(TerrainTile* tile, const TerrainGridMesh& mesh, int32_t level) {
  if (tile == nullptr) return;
  TerrainRenderItem& item = tile->items[meshName_];
  const std::vector<int32_t> ids = tile->LayerIds();
  if (!ids.empty()) {
    auto first = tile->textures.find(ids[0]);
    if (first != tile->textures.end() && first->second != nullptr) {
      item.elevation = first->second;
    } else {
      GLRenderContext* render = context_ != nullptr ? context_->GetRenderContext() : nullptr;
      GLRenderDevice* device = render != nullptr ? render->GetRenderDevice() : nullptr;
      // The default texture stands in for missing elevation on this one backend; on others the
      // elevation stays as it was.
      if (device != nullptr && device->backendKind() == kTerrainFallbackBackend) item.elevation = defaultTexture_;
    }
  }
  if (ids.size() > 1) {
    const std::shared_ptr<TileLayerData> surface = tile->Layer(ids[1]);
    // In a non-zero mode the surface is a region of a texture supplied by the provider. In mode 0
    // the tile's own surface texture is used, with a placement of fixed size.
    if (textureSourceMode_ != 0) {
      if (surface != nullptr && surface->region != nullptr) item.placement = surface->region;
    } else {
      auto found = tile->textures.find(ids[1]);
      if (found != tile->textures.end() && found->second != nullptr) {
        auto placement = std::make_shared<TexturePlacement>(found->second);
        placement->width = kTerrainPlainPlacementSize;
        placement->height = kTerrainPlainPlacementSize;
        item.placement = std::move(placement);
      }
    }
  }
  // The level comes from the request key, which may have been moved into the data's range, so the
  // tile's own level can be left without a template. TemplateOf covers that with its fallback.
  if (!item.built && !DemVertexTemplateCache::Has(level)) {
    if (mesh.kind == kTerrainMeshKindPolygon || mesh.kind == kTerrainMeshKindPolygons) {
      auto vertices = std::make_shared<std::vector<float>>();
      for (const auto& polygon : mesh.polygons) TerrainRenderItem::AppendPolygon(polygon, vertices.get());
      DemVertexTemplateCache::Insert(level, std::move(vertices));
      item.built = true;
    }
  }
}

TerrainTemplate TerrainTileRenderer::TemplateOf(int32_t level) {
  auto it = templates_.find(level);
  if (it != templates_.end()) return it->second;
  TerrainTemplate found = DemVertexTemplateCache::Find(level, true);
  if (found != nullptr && DemVertexTemplateCache::Has(level)) templates_.emplace(level, found);
  return found;
}

// Tells where the tile lies inside the data tile it is drawn from: column and row within it, and
// the scale. Tile 1001/502 at level 18 over data of level 16 gives u = 2 and mask 3, so the result
// is 1, 2 and 0.25.
void TerrainTileRenderer::DemTransform(int32_t column, int32_t row, int32_t tileLevel, int32_t dataLevel,
                                       float out[3]) {
  // Data at the tile's level or deeper gives 0, hence offset 0 and scale 1. The upper bound keeps
  // the shift inside 32 bits.
  const int32_t u = std::min(std::max(tileLevel - dataLevel, 0), 30);
  const int32_t mask = (1 << u) - 1;
  out[0] = static_cast<float>(column & mask);
  out[1] = static_cast<float>(row & mask);
  out[2] = static_cast<float>(1.0 / static_cast<double>(1 << u));
}

// Ground metres per pixel for the shading, taken at the data's level plus the fraction of the zoom
// and damped by an exponent from the knot table. Zoom 16.5 over level 14 gives z = 14.5, if the
// level range allows it.
float TerrainTileRenderer::MetresPerPixel(float zoom, int32_t dataLevel, int32_t minLevel, int32_t maxLevel) {
  double z = dataLevel + (zoom - truncf(zoom));
  z = std::min(std::max(z, static_cast<double>(minLevel)), static_cast<double>(maxLevel));
  double k = 0.0;
  for (int32_t i = 1; i < kShadeKnotCount; ++i) {
    // The first knot above z ends the segment. For z = 14.5 it runs from 10 to 28, so k = 0.1 -
    // 0.06 * 4.5 / 18 = 0.085. From 28 on no knot lies above, and k stays 0.
    if (kShadeKnots[i] > z) {
      k = kShadeValues[i - 1] +
          (kShadeValues[i] - kShadeValues[i - 1]) * (z - kShadeKnots[i - 1]) / (kShadeKnots[i] - kShadeKnots[i - 1]);
      break;
    }
  }
  return static_cast<float>(kTerrainEquatorMetres / (exp2(z) * kTerrainTilePixels) * exp2((z - 20.0) * k));
}

void TerrainTileRenderer::DrawTiles(const std::vector<std::shared_ptr<GLStandardTile>>& tiles) {
  if (context_ == nullptr) return;
  const double* centre = context_->GetMapCenter();
  for (const std::shared_ptr<GLStandardTile>& entry : tiles) {
    auto* tile = dynamic_cast<TerrainTile*>(entry.get());
    if (tile == nullptr || !tile->prepared || tile->Coord() == nullptr) continue;
    auto item = tile->items.find(meshName_);
    if (item == tile->items.end()) continue;
    const TileCoord& c = *tile->Coord();
    // The world is 2^28 units wide, so a tile at level 18 spans 2^10 of them and column 1001
    // starts at 1,025,024. The 64-bit cast gives the shift room before the centre is subtracted in
    // double.
    const int32_t shift = 28 - std::min(std::max(c.z, 0), 28);
    const double originX = static_cast<double>(static_cast<int64_t>(c.x) << shift);
    const double originY = static_cast<double>(static_cast<int64_t>(c.y) << shift);
    DrawTile(item->second, originX - centre[0], originY - centre[1], c.x, c.y, c.z, tile->width, tile->height,
             tile->dataKey.z);
  }
}

// Draws one prepared item; it returns without drawing when the device, matrix, program, template
// or vertex buffer is missing. The command is a member used again for each tile, so fields that
// depend on the tile must be set or cleared on each call.
void TerrainTileRenderer::DrawTile(const TerrainRenderItem& item, double offsetX, double offsetY, int32_t column,
                                   int32_t row, int32_t tileLevel, double width, double height, int32_t dataLevel) {
  GLRenderContext* render = context_->GetRenderContext();
  GLShaderManager* shaders = render != nullptr ? render->GetShaderManager() : nullptr;
  GLRenderDevice* device = render != nullptr ? render->GetRenderDevice() : nullptr;
  const float* mvp = context_->GetViewProjectionMatrix();
  if (shaders == nullptr || device == nullptr || mvp == nullptr) return;
  if (shaders->GetProgram(gl_program_name::kTerrainOverlay) == nullptr) return;
  const TerrainTemplate vertices = TemplateOf(tileLevel);
  if (vertices == nullptr || vertices->empty()) return;
  const float zoom = context_->GetZoom();

  command_.primitive = kGLPrimitiveTriangles;
  command_.attributes.clear();
  command_.SetAttribute("demVertexTemplate", vertices->data(), kTerrainVertexStride);
  // A buffer is made once per template and found by the template's address. That address stays
  // unique because the process-wide cache never drops a template.
  auto buffer = buffers_.find(vertices.get());
  if (buffer == buffers_.end()) {
    command_.vertexBuffer = kGLNoVertexBuffer;
    command_.bufferData = vertices->data();
    command_.bufferSize = static_cast<int32_t>((vertices->size() * sizeof(float)) & ~size_t{3});
    const int32_t made = device->CreateVertexBuffer(command_);
    // A failed creation is not recorded, so the next draw tries again.
    if (made == kGLNoVertexBuffer) return;
    buffer = buffers_.emplace(vertices.get(), made).first;
  }
  command_.vertexBuffer = buffer->second;
  command_.texture0 = item.elevation.get();
  command_.texture1 = item.placement != nullptr ? item.placement->texture.get() : nullptr;

  TerrainTileUniforms derived;
  DemTransform(column, row, tileLevel, dataLevel, derived.demTransform);
  derived.metresPerPixel = MetresPerPixel(zoom, dataLevel, minLevel_, maxLevel_);
  // The surface uniforms further down are set only with a surface texture; without this clearing,
  // a tile that has none would carry those of the tile before.
  command_.uniforms.clear();
  command_.SetMat4("uMVPMatrix", mvp);
  command_.SetVec4("tileToCenterOffset", static_cast<float>(offsetX), static_cast<float>(offsetY), 0, 0);
  command_.SetVec4("tileSize", static_cast<float>(width), static_cast<float>(height), 0, 0);
  command_.SetVec4("zoomInfo", zoom, static_cast<float>(tileLevel), 0, 0);
  command_.SetVec4("tileToDemTransform", derived.demTransform[0], derived.demTransform[1], derived.demTransform[2], 0);
  command_.SetFloat("u_meterPerPixel", derived.metresPerPixel);
  command_.SetFloat("u_pixelCount", kTerrainShadePixels);
  command_.SetVec4("u_zenith", kTerrainZenithSin, kTerrainZenithCos, 0, 0);
  command_.SetFloat("u_azimuth_rad", kTerrainAzimuthRad);
  command_.SetVec4("aTileSourceInfo", static_cast<float>(dataLevel), static_cast<float>(heightScale_),
                   kTerrainCentimetreEncoding, static_cast<float>(textureSourceMode_));
  command_.SetSampler("aTextureUnit0", 0);
  command_.SetSampler("aTextureUnit1", 1);
  if (command_.texture1 != nullptr) {
    double textureWidth = 0.0;
    double textureHeight = 0.0;
    command_.texture1->GetSize(&textureWidth, &textureHeight);
    const TexturePlacement& placement = *item.placement;
    // The share of the texture that the tile covers: 256 pixels of a 1024-pixel texture give 0.25.
    // A texture that reports no size gives 0 instead of a division by zero.
    const float scaleX = textureWidth > 0 ? static_cast<float>(placement.width / textureWidth) : 0.0f;
    const float scaleY = textureHeight > 0 ? static_cast<float>(placement.height / textureHeight) : 0.0f;
    command_.SetVec4("texture_unit_1_offset", scaleX, scaleY, static_cast<float>(placement.offsetX),
                     static_cast<float>(placement.offsetY));
    const double r = placement.rotation * kTerrainDegreesToRadians;
    command_.SetVec4("texture_unit_1_rotate", static_cast<float>(sin(r)), static_cast<float>(cos(r)), 0, 0);
    command_.SetFloat("u_demTextureValid", command_.texture0 != nullptr ? 1.0f : 0.0f);
  }
  command_.depthTest = true;
  command_.depthWrite = true;
  command_.depthFunction = kGLDepthLess;
  command_.blend = false;
  command_.vertexCount = static_cast<int32_t>(vertices->size() / kTerrainFloatsPerVertex);
  command_.programName = gl_program_name::kTerrainOverlay;
  device->draw(command_);
}

// ---------------------------------------------------------------------------
// TerrainTileOverlay

namespace {

constexpr int32_t kTerrainRgbaBytes = 4;

TerrainKey TerrainKeyOf(const TileCoord& coord) { return TerrainKey{coord.x, coord.y, coord.z}; }

// Shifts a column or row by a level offset: left going deeper, arithmetic
// right going up.
int32_t ShiftTerrainLevels(int32_t value, int32_t offset) {
  // Column 5 goes to 20 two levels deeper, and to 2 one level up. The limits on the shift keep
  // large offsets defined for the integer types.
  if (offset >= 0) return static_cast<int32_t>(static_cast<int64_t>(value) << std::min(offset, 30));
  return value >> std::min(-offset, 31);
}

// The elevation image's pixels are whole: width x height x 4 bytes at least.
bool TerrainImageCovers(const orvo_common::SharedImage& image) {
  // Written as negated comparisons so that a size that is not a number is refused as well. A 256 x
  // 256 image needs 262,144 bytes.
  if (image.empty() || !(image.width > 0) || !(image.height > 0)) return false;
  const double needed = image.width * image.height * kTerrainRgbaBytes;
  return static_cast<double>(image.length) >= needed;
}

}  // namespace

TerrainTileOverlay::TerrainTileOverlay() { SetBandMode(true); }

TerrainTileOverlay::~TerrainTileOverlay() {
  listeners_.clear();
  defaultImage_.reset();
  {
    std::lock_guard<std::mutex> lock(meshMutex_);
    meshProvider_.reset();
  }
  std::lock_guard<std::mutex> lock(rendererMutex_);
  // Renderers release their vertex buffers through the map context when the last reference goes,
  // so the context must still exist at this point.
  renderers_.clear();
}

void TerrainTileOverlay::SetMeshProviderKind(int32_t kind) {
  std::lock_guard<std::mutex> lock(meshMutex_);
  // OnTileLayerLoaded calls this for each new tile; keeping the provider for an unchanged kind is
  // what lets the tiles share one grid.
  if (kind == meshProviderKind_ && meshProvider_ != nullptr) return;
  meshProviderKind_ = kind;
  meshProvider_ = std::make_shared<TerrainMeshProvider>();
}

// Reads the data's level range from the first elevation source before the base class takes the
// list, because elevation keys are clamped to that range. Without such a source the earlier range
// stays.
void TerrainTileOverlay::SetTileSources(std::shared_ptr<const TileSourceList> sources) {
  if (sources != nullptr) {
    for (const auto& source : *sources) {
      if (source == nullptr || source->type() != kTerrainSourceElevation) continue;
      minLevel_ = source->values[kTileSourceMinLevelValue];
      maxLevel_ = source->values[kTileSourceMaxLevelValue];
      break;
    }
  }
  GLTileOverlay::SetTileSources(std::move(sources));
}

const TileSourceRecord* TerrainTileOverlay::SourceWithId(int32_t id) const {
  const std::shared_ptr<const TileSourceList>& sources = Sources();
  if (sources == nullptr) return nullptr;
  for (const auto& source : *sources) {
    if (source != nullptr && source->id() == id) return source.get();
  }
  return nullptr;
}

// Moves elevation keys into the level range that has data; keys of other source types keep the
// tile's coordinate. A tile 1001 at level 20 with data up to 18 asks for column 250 at 18.
std::shared_ptr<TileRequestKey> TerrainTileOverlay::MakeRequestKey(int32_t sourceId, const TileCoord& coord) {
  std::shared_ptr<TileRequestKey> key = GLTileOverlay::MakeRequestKey(sourceId, coord);
  const TileSourceRecord* source = SourceWithId(sourceId);
  if (source == nullptr || source->type() != kTerrainSourceElevation) return key;
  TileCoord& c = *key->coord;
  if (c.z < minLevel_) {
    const int32_t d = minLevel_ - c.z;
    // Going deeper, one tile has several children, and the shift picks the one with the lowest
    // column and row.
    c.x = ShiftTerrainLevels(c.x, d);
    c.y = ShiftTerrainLevels(c.y, d);
    c.z = minLevel_;
  } else if (c.z > maxLevel_) {
    const int32_t d = c.z - maxLevel_;
    c.x = ShiftTerrainLevels(c.x, -d);
    c.y = ShiftTerrainLevels(c.y, -d);
    c.z = maxLevel_;
  }
  return key;
}

// Builds the key of a tile levelDelta levels away, starting from the already clamped key: column
// 1001 at level 16 with -2 becomes 250 at level 14. A target outside the data's range returns
// false and leaves out untouched.
bool TerrainTileOverlay::MakeAncestorKey(std::shared_ptr<TileRequestKey>* out, int32_t sourceId, const TileCoord& coord,
                                         int32_t levelDelta) {
  std::shared_ptr<TileRequestKey> key = MakeRequestKey(sourceId, coord);
  const int32_t level = key->coord->z + levelDelta;
  if (level < minLevel_ || level > maxLevel_) return false;
  key->coord->x = ShiftTerrainLevels(key->coord->x, levelDelta);
  key->coord->y = ShiftTerrainLevels(key->coord->y, levelDelta);
  key->coord->z = level;
  *out = std::move(key);
  return true;
}

// Follows the base class's order of sources, and also records on the tile whether its data is its
// own and which data tile it came from. The grid and the shader need that key to find the tile's
// part of an ancestor's image.
std::shared_ptr<TileLayerData> TerrainTileOverlay::LoadTileLayer(GLStandardTile* tile,
                                                                 const std::shared_ptr<TileRequestKey>& key) {
  if ((key->flags & kTerrainRequestSync) != 0) return GLTileOverlay::LoadTileLayer(tile, key);
  auto* terrain = dynamic_cast<TerrainTile*>(tile);
  std::shared_ptr<TileLayerData> result;
  if ((key->flags & kTerrainRequestCached) != 0) result = Loader().CachedResult(*key);
  TerrainKey used = TerrainKeyOf(*key->coord);
  if (result != nullptr) {
    if (terrain != nullptr) {
      // A tile that showed an ancestor now has its own data, so its grid must be built again. The
      // test has to come before SetComplete, which overwrites the old state.
      if (!terrain->IsComplete()) terrain->SetGridReady(false);
      terrain->SetComplete(true);
    }
  } else {
    result = Loader().RequestAndLook(key);
    if (result != nullptr && terrain != nullptr) {
      if (!terrain->IsComplete()) terrain->SetGridReady(false);
      terrain->SetComplete(true);
    }
  }
  if (result == nullptr) {
    const int32_t z = key->coord->z;
    for (int32_t delta : kTileOverlayAncestorDeltas) {
      if (MaxDataLevel() < z) delta -= z - MaxDataLevel();
      std::shared_ptr<TileRequestKey> ancestor;
      if (!MakeAncestorKey(&ancestor, key->sourceId, *key->coord, delta) || ancestor == nullptr) continue;
      result = Loader().CachedResult(*ancestor);
      if (result == nullptr) continue;
      // The key follows the data actually found. With no hit at all it stays the requested one.
      used = TerrainKeyOf(*ancestor->coord);
      if (terrain != nullptr) {
        // The opposite change also makes the grid stale: it was built from the tile's own image,
        // and an ancestor's now takes over.
        if (terrain->IsComplete()) terrain->SetGridReady(false);
        terrain->SetComplete(false);
      }
      break;
    }
  }
  if (terrain != nullptr && (key->flags & (kTerrainRequestCached | kTerrainRequestLoad)) != 0) {
    terrain->dataKey = used;
  }
  return result;
}

std::shared_ptr<GLStandardTile> TerrainTileOverlay::CreateTile() { return std::make_shared<TerrainTile>(); }

void TerrainTileOverlay::SetTextureSourceMode(int32_t mode) {
  textureSourceMode_ = mode;
  std::lock_guard<std::mutex> lock(rendererMutex_);
  // Existing renderers are told here; those made later read the stored mode in Renderer.
  for (const auto& renderer : renderers_) renderer.second->SetTextureSourceMode(mode);
}

void TerrainTileOverlay::SetDefaultTerrainImage(orvo_common::ImageRef image) {
  defaultImage_ = std::move(image);
  std::lock_guard<std::mutex> lock(rendererMutex_);
  for (const auto& renderer : renderers_) renderer.second->SetDefaultTerrainImage(defaultImage_);
}

void TerrainTileOverlay::SetTerrainRenderMode(int32_t mode) {
  if (mode == textureSourceMode_) return;
  SetTextureSourceMode(mode);
  // The tiles' items hold the surface the old mode chose.
  RemoveAllTiles();
  ClearTileCache();
}

// Finds the renderer of a mesh name, or makes one with the overlay's current settings. Null comes
// back only when none exists and create is false.
std::shared_ptr<TerrainTileRenderer> TerrainTileOverlay::Renderer(const std::string& meshName, bool create) {
  std::lock_guard<std::mutex> lock(rendererMutex_);
  auto it = renderers_.find(meshName);
  if (it != renderers_.end()) return it->second;
  if (!create) return nullptr;
  auto renderer = std::make_shared<TerrainTileRenderer>(meshName, GetMapContext());
  renderer->SetTextureSourceMode(textureSourceMode_);
  renderer->SetLevels(minLevel_, maxLevel_);
  renderer->SetHeightScale(heightScale_);
  renderer->SetDefaultTerrainImage(defaultImage_);
  renderers_.emplace(meshName, renderer);
  return renderer;
}

// Runs after each layer load, with a null layer too, and looks at all the sources again rather
// than just the one loaded. It builds the tile's mesh once, then textures and the height grid as
// their data becomes valid, and finally refreshes the draw items.
void TerrainTileOverlay::OnTileLayerLoaded(GLStandardTile* tile, const std::shared_ptr<TileLayerData>& /*layer*/,
                                           const std::shared_ptr<TileRequestKey>& key) {
  auto* terrain = dynamic_cast<TerrainTile*>(tile);
  if (terrain == nullptr || terrain->Coord() == nullptr) return;
  if (!terrain->prepared) {
    terrain->meshes.clear();
    SetMeshProviderKind(kTerrainMeshProviderGrid);
    std::shared_ptr<TerrainMeshProvider> provider;
    {
      std::lock_guard<std::mutex> lock(meshMutex_);
      provider = meshProvider_;
    }
    if (provider != nullptr) terrain->meshes.push_back(provider->MeshFor(terrain->width, terrain->height));
    terrain->prepared = true;
  }
  GLOverlayMapContext* context = GetMapContext();
  GLRenderContext* render = context != nullptr ? context->GetRenderContext() : nullptr;
  std::shared_ptr<GLTextureManager> textures = render != nullptr ? render->GetTextureManager() : nullptr;
  const std::shared_ptr<const TileSourceList>& sources = Sources();
  if (sources != nullptr) {
    for (const auto& source : *sources) {
      if (source == nullptr) continue;
      const std::shared_ptr<TileLayerData> item = terrain->Layer(source->id());
      if (item == nullptr || !item->IsValid()) continue;
      auto* bitmap = dynamic_cast<const BitmapTileData*>(item->data.get());
      const orvo_common::ImageRef image = bitmap != nullptr ? bitmap->Image() : nullptr;
      // The lookup inserts an empty entry for a new source id; PrepareRenderItem treats such an
      // entry as having no texture.
      std::shared_ptr<GLTexture>& texture = terrain->textures[source->id()];
      if (source->type() == kTerrainSourceSurface) {
        if (image != nullptr && texture == nullptr && textures != nullptr) texture = textures->GetImageTexture(image);
      } else if (source->type() == kTerrainSourceElevation && !terrain->IsGridReady()) {
        // A short image would be read past its end by the sampler and the
        // texture upload: it builds no grid.
        if (image == nullptr || !TerrainImageCovers(*image)) continue;
        // The texture follows the grid's image: a tile that drew its
        // parent's data while its own loaded draws its own from now on.
        if (textures != nullptr && (texture == nullptr || texture->GetImageId() != image->id))
          texture = textures->GetImageTexture(image);
        DemGrid& grid = terrain->grid;
        // Both keys are stored with the image: SampleHeight uses their difference to convert a
        // position in the tile to one in the data tile.
        grid.tileKey = TerrainKeyOf(*terrain->Coord());
        grid.dataKey = terrain->dataKey;
        grid.width = image->width;
        grid.height = image->height;
        grid.image = image;
        grid.scale = heightScale_;
        terrain->SetGridReady(true);
        // Listeners run after the grid is complete and marked ready. LoadActiveTiles gets here
        // with tileListMutex_ held, so a listener that calls ActiveTiles or AddTileListener would
        // block on it.
        for (auto& listener : listeners_) listener.second(grid.tileKey, terrain);
      }
    }
  }
  // The template is filed under the level of the loaded key, or under the tile's own when there is
  // no key.
  const int32_t level = key != nullptr && key->coord != nullptr ? key->coord->z : terrain->Coord()->z;
  for (const std::shared_ptr<const TerrainGridMesh>& mesh : terrain->meshes) {
    if (mesh == nullptr) continue;
    std::shared_ptr<TerrainTileRenderer> renderer = Renderer(mesh->name, true);
    renderer->PrepareRenderItem(terrain, *mesh, level);
  }
}

void TerrainTileOverlay::DrawTiles() {
  std::lock_guard<std::mutex> list(tileListMutex_);
  std::vector<std::shared_ptr<TerrainTileRenderer>> renderers;
  {
    std::lock_guard<std::mutex> lock(rendererMutex_);
    // The renderers are copied so that rendererMutex_ is free during the drawing. The tile list
    // stays locked, as it is passed on by reference.
    for (const auto& entry : renderers_) renderers.push_back(entry.second);
  }
  for (const auto& renderer : renderers) renderer->DrawTiles(activeTiles_);
}

void TerrainTileOverlay::AddTileListener(const std::string& name, TileListener listener) {
  std::lock_guard<std::mutex> list(tileListMutex_);
  const auto added = listeners_.emplace(name, std::move(listener));
  // A name already in use keeps its first listener, and the new one is neither stored nor called.
  if (!added.second) return;
  // Tiles whose grid is already built are reported at once, as they would not be announced again
  // until their grid is rebuilt.
  for (const std::shared_ptr<GLStandardTile>& tile : CachedTiles()) {
    auto* terrain = dynamic_cast<TerrainTile*>(tile.get());
    if (terrain != nullptr && terrain->IsGridReady()) added.first->second(terrain->grid.tileKey, terrain);
  }
}

double TerrainTileOverlay::DecodeHeight(const uint8_t* rgba) {
  // The three bytes form one big-endian count of height steps, and the fourth is ignored. Bytes 1,
  // 2, 3 give 65536 + 512 + 3 = 66051 steps, from which the offset is then taken.
  return (rgba[0] * 65536.0 + rgba[1] * 256.0 + rgba[2]) * kTerrainHeightStep - kTerrainHeightOffset;
}

// Interpolates the height at a pixel position of the tile. False means that the point lies outside
// the grid or its image; a grid without a usable image answers true with height 0.
bool TerrainTileOverlay::SampleHeight(const DemGrid& grid, double px, double py, float* out) {
  if (!(px >= 0) || !(py >= 0) || px >= grid.width || py >= grid.height) return false;
  if (grid.image == nullptr || !TerrainImageCovers(*grid.image)) {
    *out = 0.0f;
    return true;
  }
  double sx = px;
  double sy = py;
  const int32_t d = grid.tileKey.z - grid.dataKey.z;
  if (d != 0) {
    const double f = ldexp(1.0, d);
    // Converts to the data tile's pixels. Tile column 1001 at level 18 over column 250 at level 16
    // has f = 4, so with a width of 256 pixel 100 becomes 25 + (1001 - 1000) * 64 = 89.
    sx = px / f + (grid.tileKey.x - grid.dataKey.x * f) * grid.width / f;
    sy = py / f + (grid.tileKey.y - grid.dataKey.y * f) * grid.height / f;
  }
  const int64_t w = static_cast<int64_t>(grid.image->width);
  const int64_t h = static_cast<int64_t>(grid.image->height);
  // A grid whose keys place the point outside the ancestor's image answers
  // nothing rather than reading outside it.
  if (!(sx >= 0) || !(sy >= 0) || sx >= static_cast<double>(w) || sy >= static_cast<double>(h)) return false;
  const int64_t x0 = static_cast<int64_t>(floor(sx));
  const int64_t y0 = static_cast<int64_t>(floor(sy));
  // In the last column or row the neighbour is the pixel itself. Reading one further would take
  // the next row's first pixel, or leave the image on the last row.
  const int64_t x1 = x0 + 1 == w ? x0 : x0 + 1;
  const int64_t y1 = y0 + 1 == h ? y0 : y0 + 1;
  const double u = sx - x0;
  const double v = sy - y0;
  const uint8_t* p = grid.image->pixels.get();
  auto at = [&](int64_t x, int64_t y) { return DecodeHeight(p + (y * w + x) * kTerrainRgbaBytes); };
  // Each corner weighs by its closeness: u = 0.25 and v = 0 give three quarters of the left pixel
  // and one quarter of the right.
  double height =
      (1 - u) * (1 - v) * at(x0, y0) + u * (1 - v) * at(x1, y0) + (1 - u) * v * at(x0, y1) + u * v * at(x1, y1);
  // Heights above the ceiling count as 0. The test comes before the scale, so it works on the
  // decoded value.
  if (height > kTerrainHeightCeiling) height = 0.0;
  *out = static_cast<float>(height * grid.scale);
  return true;
}

// Answers from tiles already cached and never starts a request, so false can mean that the place
// is not loaded yet. Coordinates are in units of the 2^28-wide world, and only level 0 is
// answered.
bool TerrainTileOverlay::GetAltitude(float* out, int64_t x, int64_t y, int32_t level) {
  if (out == nullptr || level != 0 || x < 0 || y < 0) return false;
  if (Bands().empty()) {
    // The flat selection: the tiles of the stable zoom's level.
    GLOverlayMapContext* context = GetMapContext();
    if (context == nullptr) return false;
    // The upper bound of 20 keeps the pixel shift 20 - z below from going negative.
    const int32_t z = std::clamp(static_cast<int32_t>(context->GetStableZoom()), 3, 20);
    const int32_t shift = 28 - z;
    const TileCoord coord(static_cast<int32_t>(x >> shift), static_cast<int32_t>(y >> shift), z);
    auto* terrain = dynamic_cast<TerrainTile*>(CachedTile(coord.GetHash()).get());
    if (terrain == nullptr) return false;
    const int64_t span = int64_t{1} << shift;
    // At level 18 a tile spans 1024 units and 4 units make a pixel. X = 1,025,500 lies in column
    // 1001 with 476 left over, which is pixel 119.
    return SampleHeight(terrain->grid, static_cast<double>((x % span) >> (20 - z)),
                        static_cast<double>((y % span) >> (20 - z)), out);
  }
  for (const TileBand& band : Bands()) {
    const int32_t z = TileBandTileLevel(band.level);
    const int32_t shift = 28 - z;
    const TileCoord coord(static_cast<int32_t>(x >> shift), static_cast<int32_t>(y >> shift), z);
    // Band tiles are cached under a hash with their band's ordinal, so the plain coordinate hash
    // of the flat lookup would not find them.
    std::shared_ptr<GLStandardTile> tile = CachedTile(TileCodeOf(band.ordinal, coord));
    auto* terrain = dynamic_cast<TerrainTile*>(tile.get());
    if (terrain == nullptr) continue;
    const int64_t span = int64_t{1} << shift;
    const double px = static_cast<double>((x % span) >> (20 - z));
    const double py = static_cast<double>((y % span) >> (20 - z));
    // The first band with a cached tile at this place decides, even when its sample fails; later
    // bands are tried only if the tile is absent.
    return SampleHeight(terrain->grid, px, py, out);
  }
  return false;
}

// Makes the overlay kinds that are built on tiles and leaves other codes to
// CreateOverlayOfTypeCode, whose result is returned unchanged.
std::unique_ptr<GLOverlay> CreateTileOverlayOfTypeCode(int32_t typeCode) {
  switch (typeCode) {
    case orvo_common::kTypeTile:
      return std::make_unique<GLImageTileOverlay>();
    case orvo_common::kTypeTerrain:
      return std::make_unique<TerrainTileOverlay>();
    case orvo_common::kTypeVectorTile:
      return std::make_unique<GLMVTTileOverlay>();
    case orvo_common::kTypeContourLine:
      return std::make_unique<GLContourLineOverlay>();
    default:
      return CreateOverlayOfTypeCode(typeCode);
  }
}
