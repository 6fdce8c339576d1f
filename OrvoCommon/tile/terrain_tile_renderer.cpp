/*
 * Draws terrain tiles as a flat triangle grid with the elevation and surface textures bound,
 * leaving the relief to the terrain shader program. PrepareRenderItem collects a tile's textures
 * and puts the grid's vertices into a process-wide cache by level; DrawTiles later skips tiles
 * that have no such item. Each renderer uploads a vertex template once and reuses the buffer for
 * all tiles that share it. What differs between tiles, such as the offset from the map centre and
 * the part of an ancestor's elevation to use, travels in uniforms.
 */
#include "OrvoCommon/tile/terrain_tile_renderer.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_render_device.h"
#include "OrvoCommon/render/gl_shader_manager.h"
#include "OrvoCommon/render/gl_texture.h"
#include "OrvoCommon/tile/terrain_tile_overlay.h"

namespace {

// The metres-per-pixel exponent's knots over the level and its values.
constexpr double kShadeKnots[] = {0, 3.999, 4, 4.999, 5, 5.999, 6, 6.999, 7, 7.999, 8, 8.999, 9, 9.999, 10, 28};
// Pairs with kShadeKnots by index, so both tables must keep the same length. The value falls
// across each level and jumps back just before the next: 0.1 at 4, 0.05 at 4.999 and 0.1 again at
// 5.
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

TerrainGridMesh TerrainGridMesh::Grid(double width, double height) {
  TerrainGridMesh mesh;
  // Each cell gives two triangles, six vertices, that share the diagonal from (x0, y0) to (x1,
  // y1). Cells start at every step below the size, so a size that is not a multiple of the step
  // gets a last cell reaching past the edge, and a size of 0 gives no polygons.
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
  // The first call's size fixes the mesh and later calls get the same one whatever they pass, so
  // one provider serves tiles of one size.
  if (mesh_ == nullptr) mesh_ = std::make_shared<const TerrainGridMesh>(TerrainGridMesh::Grid(width, height));
  return mesh_;
}

TerrainTemplate DemVertexTemplateCache::Insert(int32_t level, TerrainTemplate vertices) {
  std::lock_guard<std::mutex> lock(TemplateMutex());
  // A level already present keeps its first template and the caller gets that one back. Entries
  // are never replaced or removed, which the renderers rely on when they key vertex buffers by a
  // template's address.
  auto inserted = Templates().emplace(level, std::move(vertices));
  return inserted.first->second;
}

TerrainTemplate DemVertexTemplateCache::Find(int32_t level, bool fallback) {
  std::lock_guard<std::mutex> lock(TemplateMutex());
  const auto& templates = Templates();
  auto it = templates.find(level);
  if (it != templates.end()) return it->second;
  // The map is ordered, so the fallback is the template of the lowest level stored.
  if (fallback && !templates.empty()) return templates.begin()->second;
  return nullptr;
}

bool DemVertexTemplateCache::Has(int32_t level) {
  std::lock_guard<std::mutex> lock(TemplateMutex());
  return Templates().count(level) != 0;
}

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
    for (const auto& buffer : buffers_) device->DeleteVertexBuffer(buffer.second);
  }
  buffers_.clear();
}

void TerrainTileRenderer::SetDefaultTerrainImage(orvo_common::ImageRef image) {
  defaultImage_ = std::move(image);
  // An empty image leaves the texture made from an earlier one in place.
  if (defaultImage_ == nullptr || defaultImage_->empty()) return;
  GLRenderContext* render = context_ != nullptr ? context_->GetRenderContext() : nullptr;
  std::shared_ptr<GLTextureManager> textures = render != nullptr ? render->GetTextureManager() : nullptr;
  if (textures != nullptr) defaultTexture_ = textures->GetImageTexture(defaultImage_);
}

void TerrainTileRenderer::PrepareRenderItem(TerrainTile* tile, const TerrainGridMesh& mesh, int32_t level) {
  if (tile == nullptr) return;
  // The item is created on the first call and updated on later ones, when further layers arrive.
  TerrainRenderItem& item = tile->items[meshName_];
  const std::vector<int32_t> ids = tile->LayerIds();
  // The order of the layer ids carries meaning: the first is taken as elevation and the second as
  // surface.
  if (!ids.empty()) {
    auto first = tile->textures.find(ids[0]);
    if (first != tile->textures.end() && first->second != nullptr) {
      item.elevation = first->second;
    } else {
      GLRenderContext* render = context_ != nullptr ? context_->GetRenderContext() : nullptr;
      GLRenderDevice* device = render != nullptr ? render->GetRenderDevice() : nullptr;
      // Only on this backend does the default texture stand in for missing elevation. On others
      // the item keeps the elevation it had, possibly none.
      if (device != nullptr && device->backendKind() == kTerrainFallbackBackend) item.elevation = defaultTexture_;
    }
  }
  if (ids.size() > 1) {
    const std::shared_ptr<TileLayerData> surface = tile->Layer(ids[1]);
    // In a non-zero mode the layer data brings its own placement within a texture. In mode 0 the
    // surface has a texture of its own, and a placement of fixed size is made for it.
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
  // One tile builds the template for a level and all others at that level use it, so their built
  // flag stays false. The check and the insert lock separately, but Insert keeps the first
  // template, so a second builder does no harm.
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
  // Only a level's own template is remembered, which spares the shared lock on later draws. A
  // fallback is not, so the right one is picked up as soon as it has been inserted.
  if (found != nullptr && DemVertexTemplateCache::Has(level)) templates_.emplace(level, found);
  return found;
}

void TerrainTileRenderer::DemTransform(int32_t column, int32_t row, int32_t tileLevel, int32_t dataLevel,
                                       float out[3]) {
  // The low bits of column and row say which part of the ancestor the tile covers. Tile (5, 6) at
  // level 12 with data from level 10 gives u = 2, mask 3 and the result (1, 2, 0.25). With its own
  // data a tile gets (0, 0, 1).
  const int32_t u = std::min(std::max(tileLevel - dataLevel, 0), 30);
  const int32_t mask = (1 << u) - 1;
  out[0] = static_cast<float>(column & mask);
  out[1] = static_cast<float>(row & mask);
  out[2] = static_cast<float>(1.0 / static_cast<double>(1 << u));
}

float TerrainTileRenderer::MetresPerPixel(float zoom, int32_t dataLevel, int32_t minLevel, int32_t maxLevel) {
  // Takes the data's level plus only the fraction of the zoom, then keeps it within the elevation
  // levels. Data level 4 at zoom 6.4995 gives 4.4995.
  double z = dataLevel + (zoom - truncf(zoom));
  z = std::min(std::max(z, static_cast<double>(minLevel)), static_cast<double>(maxLevel));
  double k = 0.0;
  for (int32_t i = 1; i < kShadeKnotCount; ++i) {
    // Finds the first knot above z and interpolates from the one before it. For 4.4995 that lies
    // halfway between 4 and 4.999, so k is 0.075. From 28 upwards no knot matches and k stays 0.
    if (kShadeKnots[i] > z) {
      k = kShadeValues[i - 1] +
          (kShadeValues[i] - kShadeValues[i - 1]) * (z - kShadeKnots[i - 1]) / (kShadeKnots[i] - kShadeKnots[i - 1]);
      break;
    }
  }
  // The last factor shrinks the ground size of a pixel at levels below 20: at z = 10, k is 0.1 and
  // the factor is exp2(-1), one half.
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
    const int32_t shift = 28 - std::min(std::max(c.z, 0), 28);
    // Widened to 64 bits before the shift, because a column times its tile span can leave the
    // 32-bit range. The centre is subtracted in double and only the small difference becomes a
    // float: near 2^28 neighbouring floats are 16 units apart, which would make tiles jump.
    const double originX = static_cast<double>(static_cast<int64_t>(c.x) << shift);
    const double originY = static_cast<double>(static_cast<int64_t>(c.y) << shift);
    DrawTile(item->second, originX - centre[0], originY - centre[1], c.x, c.y, c.z, tile->width, tile->height,
             tile->dataKey.z);
  }
}

void TerrainTileRenderer::DrawTile(const TerrainRenderItem& item, double offsetX, double offsetY, int32_t column,
                                   int32_t row, int32_t tileLevel, double width, double height, int32_t dataLevel) {
  GLRenderContext* render = context_->GetRenderContext();
  GLShaderManager* shaders = render != nullptr ? render->GetShaderManager() : nullptr;
  GLRenderDevice* device = render != nullptr ? render->GetRenderDevice() : nullptr;
  const float* mvp = context_->GetViewProjectionMatrix();
  if (shaders == nullptr || device == nullptr || mvp == nullptr) return;
  // Without the program nothing is drawn and no buffer is made. The next draw checks again.
  if (shaders->GetProgram(gl_program_name::kTerrainOverlay) == nullptr) return;
  const TerrainTemplate vertices = TemplateOf(tileLevel);
  if (vertices == nullptr || vertices->empty()) return;
  const float zoom = context_->GetZoom();

  command_.primitive = kGLPrimitiveTriangles;
  // The command is reused from tile to tile, so the attributes here and the uniforms below are
  // cleared to keep the previous tile's values out.
  command_.attributes.clear();
  command_.SetAttribute("demVertexTemplate", vertices->data(), kTerrainVertexStride);
  // Keyed by the template's address, so tiles with the same template share one buffer.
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
  // Plain pointers borrowed from the item, which keeps both textures alive until the draw call
  // returns.
  command_.texture0 = item.elevation.get();
  command_.texture1 = item.placement != nullptr ? item.placement->texture.get() : nullptr;

  TerrainTileUniforms derived;
  DemTransform(column, row, tileLevel, dataLevel, derived.demTransform);
  derived.metresPerPixel = MetresPerPixel(zoom, dataLevel, minLevel_, maxLevel_);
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
    // The scale is the share of the texture that the placement covers: 256 of 1024 pixels gives
    // 0.25. A texture without a size gives 0 instead of a division by zero.
    const float scaleX = textureWidth > 0 ? static_cast<float>(placement.width / textureWidth) : 0.0f;
    const float scaleY = textureHeight > 0 ? static_cast<float>(placement.height / textureHeight) : 0.0f;
    command_.SetVec4("texture_unit_1_offset", scaleX, scaleY, static_cast<float>(placement.offsetX),
                     static_cast<float>(placement.offsetY));
    // The rotation is held in degrees and sent as sine and cosine, so 90 degrees arrives as (1,
    // 0).
    const double r = placement.rotation * kTerrainDegreesToRadians;
    command_.SetVec4("texture_unit_1_rotate", static_cast<float>(sin(r)), static_cast<float>(cos(r)), 0, 0);
    command_.SetFloat("u_demTextureValid", command_.texture0 != nullptr ? 1.0f : 0.0f);
  }
  command_.depthTest = true;
  command_.depthWrite = true;
  // With depth written and no blending, nearer slopes hide those behind them whatever order the
  // tiles come in. At equal depth the one drawn first stays.
  command_.depthFunction = kGLDepthLess;
  command_.blend = false;
  // kTerrainFloatsPerVertex has to match the three floats AppendPolygon writes for each point: a
  // single cell is 18 floats, hence 6 vertices.
  command_.vertexCount = static_cast<int32_t>(vertices->size() / kTerrainFloatsPerVertex);
  command_.programName = gl_program_name::kTerrainOverlay;
  device->draw(command_);
}
