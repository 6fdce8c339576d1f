/*
 * Feeds each terrain tile with elevation and surface layers and answers height queries from the
 * elevation image the tile keeps. Request keys for elevation are clamped to the source's level
 * range, and LoadTileLayer then takes the tile's own cached data or, while that loads, an
 * ancestor's, noting the supplier in dataKey. OnTileLayerLoaded copies that key into the grid
 * beside the tile's own key, tells the listeners and has the mesh's renderer prepare the tile for
 * DrawTiles. SampleHeight compares the two keys to find the part of an ancestor's image that
 * belongs to the tile. Tile sources must be set before the first renderer is made, because a
 * renderer receives the level range only at creation.
 */
#include "OrvoCommon/tile/terrain_tile_overlay.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_texture.h"

namespace {

constexpr int32_t kTerrainRgbaBytes = 4;

TerrainKey TerrainKeyOf(const TileCoord& coord) { return TerrainKey{coord.x, coord.y, coord.z}; }

// Shifts a column or row by a level offset: left going deeper, arithmetic
// right going up.
int32_t ShiftTerrainLevels(int32_t value, int32_t offset) {
  // Shifting in 64 bits keeps a large column from overflowing the shift itself, and the caps keep
  // the count below the operand's width. For example, 5 shifted by 2 gives 20 and 5 shifted by -2
  // gives 1.
  if (offset >= 0) return static_cast<int32_t>(static_cast<int64_t>(value) << std::min(offset, 30));
  return value >> std::min(-offset, 31);
}

// The elevation image's pixels are whole: width x height x 4 bytes at least.
bool TerrainImageCovers(const orvo_common::SharedImage& image) {
  if (image.empty() || !(image.width > 0) || !(image.height > 0)) return false;
  // A 256 x 256 image needs 262144 bytes. A longer buffer passes, a shorter one does not.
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
  // A renderer whose last reference goes here deletes its vertex buffers through the map context,
  // so the context must still be alive at this point.
  renderers_.clear();
}

void TerrainTileOverlay::SetMeshProviderKind(int32_t kind) {
  std::lock_guard<std::mutex> lock(meshMutex_);
  // OnTileLayerLoaded calls this for every tile it prepares. Keeping the provider when the kind is
  // unchanged also keeps its cached mesh, which all those tiles then share.
  if (kind == meshProviderKind_ && meshProvider_ != nullptr) return;
  meshProviderKind_ = kind;
  meshProvider_ = std::make_shared<TerrainMeshProvider>();
}

void TerrainTileOverlay::SetTileSources(std::shared_ptr<const TileSourceList> sources) {
  if (sources != nullptr) {
    for (const auto& source : *sources) {
      // The first elevation source decides the levels. Without one the previous range stays.
      if (source == nullptr || source->type() != kTerrainSourceElevation) continue;
      minLevel_ = source->values[kTileSourceMinLevelValue];
      maxLevel_ = source->values[kTileSourceMaxLevelValue];
      break;
    }
  }
  // The list is moved away here, so the levels have to be read from it beforehand.
  GLTileOverlay::SetTileSources(std::move(sources));
}

const TileSourceRecord* TerrainTileOverlay::SourceWithId(int32_t id) const {
  const std::shared_ptr<const TileSourceList>& sources = Sources();
  if (sources == nullptr) return nullptr;
  for (const auto& source : *sources) {
    // The pointer is borrowed from the source list and is good only as long as that list is held.
    if (source != nullptr && source->id() == id) return source.get();
  }
  return nullptr;
}

std::shared_ptr<TileRequestKey> TerrainTileOverlay::MakeRequestKey(int32_t sourceId, const TileCoord& coord) {
  std::shared_ptr<TileRequestKey> key = GLTileOverlay::MakeRequestKey(sourceId, coord);
  const TileSourceRecord* source = SourceWithId(sourceId);
  if (source == nullptr || source->type() != kTerrainSourceElevation) return key;
  // Elevation exists only between minLevel_ and maxLevel_, so a key outside that range is moved to
  // the nearest level. With levels 3 to 10, tile (5, 6, 12) asks for (1, 1, 10), and tile (1, 1,
  // 2) asks for (2, 2, 3), the first of its four children.
  TileCoord& c = *key->coord;
  if (c.z < minLevel_) {
    const int32_t d = minLevel_ - c.z;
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

bool TerrainTileOverlay::MakeAncestorKey(std::shared_ptr<TileRequestKey>* out, int32_t sourceId,
                                         const TileCoord& coord, int32_t levelDelta) {
  std::shared_ptr<TileRequestKey> key = MakeRequestKey(sourceId, coord);
  // The delta counts from the level MakeRequestKey settled on, not from the caller's. With levels
  // 3 to 10, an elevation tile at level 12 and a delta of -1 leads to level 9. The output is
  // written only on success.
  const int32_t level = key->coord->z + levelDelta;
  if (level < minLevel_ || level > maxLevel_) return false;
  key->coord->x = ShiftTerrainLevels(key->coord->x, levelDelta);
  key->coord->y = ShiftTerrainLevels(key->coord->y, levelDelta);
  key->coord->z = level;
  *out = std::move(key);
  return true;
}

std::shared_ptr<TileLayerData> TerrainTileOverlay::LoadTileLayer(GLStandardTile* tile,
                                                                 const std::shared_ptr<TileRequestKey>& key) {
  if ((key->flags & kTerrainRequestSync) != 0) return GLTileOverlay::LoadTileLayer(tile, key);
  auto* terrain = dynamic_cast<TerrainTile*>(tile);
  std::shared_ptr<TileLayerData> result;
  if ((key->flags & kTerrainRequestCached) != 0) result = Loader().CachedResult(*key);
  TerrainKey used = TerrainKeyOf(*key->coord);
  if (result != nullptr) {
    if (terrain != nullptr) {
      // The tile was showing an ancestor's data or nothing yet, so its grid is marked for
      // rebuilding and OnTileLayerLoaded takes the tile's own image. A tile that was already
      // complete keeps its grid.
      if (!terrain->IsComplete()) terrain->SetGridReady(false);
      terrain->SetComplete(true);
    }
  } else {
    Loader().Request(key);
    const int32_t z = key->coord->z;
    for (int32_t delta : kTileOverlayAncestorDeltas) {
      // A key deeper than the data range has its delta enlarged by the excess, so the search
      // starts from the deepest level with data. At level 12 with a maximum of 10, a delta of -1
      // becomes -3 and reaches level 9. The loop variable is a copy, so the table is unchanged.
      if (MaxDataLevel() < z) delta -= z - MaxDataLevel();
      std::shared_ptr<TileRequestKey> ancestor;
      if (!MakeAncestorKey(&ancestor, key->sourceId, *key->coord, delta) || ancestor == nullptr) continue;
      result = Loader().CachedResult(*ancestor);
      if (result == nullptr) continue;
      used = TerrainKeyOf(*ancestor->coord);
      if (terrain != nullptr) {
        // A complete tile that falls back to an ancestor needs a new grid, since the old one was
        // built from another tile's data.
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

std::shared_ptr<TerrainTileRenderer> TerrainTileOverlay::Renderer(const std::string& meshName, bool create) {
  std::lock_guard<std::mutex> lock(rendererMutex_);
  auto it = renderers_.find(meshName);
  if (it != renderers_.end()) return it->second;
  if (!create) return nullptr;
  // The renderer copies these settings once, when it is made. The lock is held throughout, so two
  // callers asking for the same name get the same renderer.
  auto renderer = std::make_shared<TerrainTileRenderer>(meshName, GetMapContext());
  renderer->SetTextureSourceMode(textureSourceMode_);
  renderer->SetLevels(minLevel_, maxLevel_);
  renderer->SetHeightScale(heightScale_);
  renderer->SetDefaultTerrainImage(defaultImage_);
  renderers_.emplace(meshName, renderer);
  return renderer;
}

void TerrainTileOverlay::OnTileLayerLoaded(GLStandardTile* tile, const std::shared_ptr<TileLayerData>& /*layer*/,
                                           const std::shared_ptr<TileRequestKey>& key) {
  auto* terrain = dynamic_cast<TerrainTile*>(tile);
  if (terrain == nullptr || terrain->Coord() == nullptr) return;
  if (!terrain->prepared) {
    terrain->meshes.clear();
    SetMeshProviderKind(kTerrainMeshProviderGrid);
    std::shared_ptr<TerrainMeshProvider> provider;
    {
      // SetMeshProviderKind takes this same non-recursive mutex, so it has to return before the
      // lock is taken here. The copied pointer keeps the provider alive once the lock is released.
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
      // The lookup adds an empty entry for a source without a texture yet, so readers of the map
      // must check the pointer as well as the key.
      std::shared_ptr<GLTexture>& texture = terrain->textures[source->id()];
      if (source->type() == kTerrainSourceSurface) {
        if (image != nullptr && texture == nullptr && textures != nullptr) texture = textures->GetImageTexture(image);
      } else if (source->type() == kTerrainSourceElevation && !terrain->IsGridReady()) {
        // A short image would be read past its end by the sampler and the
        // texture upload: it builds no grid.
        if (image == nullptr || !TerrainImageCovers(*image)) continue;
        if (texture == nullptr && textures != nullptr) texture = textures->GetImageTexture(image);
        DemGrid& grid = terrain->grid;
        grid.tileKey = TerrainKeyOf(*terrain->Coord());
        grid.dataKey = terrain->dataKey;
        grid.width = image->width;
        grid.height = image->height;
        grid.image = image;
        // The scale is 1.5 / 0.149291, about 10.05, so a height of 100 metres becomes about 1005
        // world units.
        grid.scale = heightScale_;
        // The grid is marked ready and announced only after all its fields are filled, because
        // listeners may read it through the tile pointer.
        terrain->SetGridReady(true);
        for (auto& listener : listeners_) listener.second(grid.tileKey, terrain);
      }
    }
  }
  const int32_t level = key != nullptr && key->coord != nullptr ? key->coord->z : terrain->Coord()->z;
  for (const std::shared_ptr<const TerrainGridMesh>& mesh : terrain->meshes) {
    if (mesh == nullptr) continue;
    std::shared_ptr<TerrainTileRenderer> renderer = Renderer(mesh->name, true);
    renderer->PrepareRenderItem(terrain, *mesh, level);
  }
}

void TerrainTileOverlay::DrawTiles() {
  std::lock_guard<std::mutex> list(tileListMutex_);
  // Copying the shared pointers lets the drawing run without rendererMutex_ while still keeping
  // each renderer alive. The tile list stays locked because the renderers read activeTiles_
  // directly.
  std::vector<std::shared_ptr<TerrainTileRenderer>> renderers;
  {
    std::lock_guard<std::mutex> lock(rendererMutex_);
    for (const auto& entry : renderers_) renderers.push_back(entry.second);
  }
  for (const auto& renderer : renderers) renderer->DrawTiles(activeTiles_);
}

void TerrainTileOverlay::AddTileListener(const std::string& name, TileListener listener) {
  listeners_.emplace(name, std::move(listener));
}

double TerrainTileOverlay::DecodeHeight(const uint8_t* rgba) {
  // One step is a centimetre and zero lies 10000 metres below sea level: the pixel (15, 66, 64)
  // encodes 1000000 and gives 0 metres. Alpha is ignored.
  return (rgba[0] * 65536.0 + rgba[1] * 256.0 + rgba[2]) * kTerrainHeightStep - kTerrainHeightOffset;
}

bool TerrainTileOverlay::SampleHeight(const DemGrid& grid, double px, double py, float* out) {
  // The negated comparisons also turn away NaN. A grid that was never filled has width 0, so every
  // point counts as outside.
  if (!(px >= 0) || !(py >= 0) || px >= grid.width || py >= grid.height) return false;
  if (grid.image == nullptr || !TerrainImageCovers(*grid.image)) {
    *out = 0.0f;
    return true;
  }
  double sx = px;
  double sy = py;
  const int32_t d = grid.tileKey.z - grid.dataKey.z;
  if (d != 0) {
    // Maps the tile's pixel into the ancestor's image. For tile (5, 6, 12) on data (1, 1, 10) with
    // 256 pixels, f is 4 and px 100 becomes 100 / 4 + (5 - 4) * 256 / 4 = 89.
    const double f = ldexp(1.0, d);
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
  // In the last column or row the pixel serves as its own neighbour, so nothing past the image is
  // read: at 255.5 of 256, x0 and x1 are both 255.
  const int64_t x1 = x0 + 1 == w ? x0 : x0 + 1;
  const int64_t y1 = y0 + 1 == h ? y0 : y0 + 1;
  const double u = sx - x0;
  const double v = sy - y0;
  const uint8_t* p = grid.image->pixels.get();
  auto at = [&](int64_t x, int64_t y) { return DecodeHeight(p + (y * w + x) * kTerrainRgbaBytes); };
  double height = (1 - u) * (1 - v) * at(x0, y0) + u * (1 - v) * at(x1, y0) + (1 - u) * v * at(x0, y1) +
                  u * v * at(x1, y1);
  // The ceiling is compared in metres, so this has to come before the scaling.
  if (height > kTerrainHeightCeiling) height = 0.0;
  *out = static_cast<float>(height * grid.scale);
  return true;
}

bool TerrainTileOverlay::GetAltitude(float* out, int64_t x, int64_t y, int32_t level) {
  if (out == nullptr || level != 0 || x < 0 || y < 0) return false;
  for (const TileBand& band : Bands()) {
    const int32_t z = TileBandTileLevel(band.level);
    const int32_t shift = 28 - z;
    const TileCoord coord(static_cast<int32_t>(x >> shift), static_cast<int32_t>(y >> shift), z);
    std::shared_ptr<GLStandardTile> tile = CachedTile(TileCodeOf(band.ordinal, coord));
    auto* terrain = dynamic_cast<TerrainTile*>(tile.get());
    if (terrain == nullptr) continue;
    const int64_t span = int64_t{1} << shift;
    // The remainder within the tile becomes a whole pixel from 0 to 255, which needs z to be at
    // most 20. At z 10 a tile spans 262144 units, so x = 300000 lies in column 1 with remainder
    // 37856, and 37856 >> 10 is pixel 36.
    const double px = static_cast<double>((x % span) >> (20 - z));
    const double py = static_cast<double>((y % span) >> (20 - z));
    return SampleHeight(terrain->grid, px, py, out);
  }
  return false;
}
