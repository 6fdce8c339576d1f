// The terrain's drawing: the grid mesh of a tile (two triangles per 16-pixel
// cell), the vertex templates made from it (one per level, process-wide),
// the per-tile render items (the tile's elevation texture and surface
// placement) and the renderer that draws every prepared tile of a mesh
// name as one command of the draw worker with "TerrainOverlayShader".
//
// Each template has one GPU buffer, made on its first draw and released
// with the renderer.
//
// Threads: preparing and drawing run on the overlay's render thread. The
// template cache is shared by the process and takes its own mutex when a
// template is made or first looked up; each renderer keeps the templates it
// uses, so drawing takes no lock.
#pragma once

#include <stdint.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/render/gl_draw_command.h"
#include "OrvoCommon/tile/gl_tile_loader.h"

class GLOverlayMapContext;
class GLTexture;
class TerrainTile;

// The terrain's one mesh and its geometry kinds.
inline constexpr char kTerrainMeshName[] = "Terrain";
inline constexpr int32_t kTerrainMeshKindPolygon = 4;
inline constexpr int32_t kTerrainMeshKindPolygons = 5;
// Pixels a grid cell spans; floats a template vertex has.
inline constexpr int32_t kTerrainCellStep = 16;
inline constexpr int32_t kTerrainFloatsPerVertex = 3;
inline constexpr int32_t kTerrainVertexStride = kTerrainFloatsPerVertex * 4;
// The hill shade: pixels the slope is measured across, the light's zenith
// (45 degrees, sine and cosine) and azimuth (315 degrees).
inline constexpr float kTerrainShadePixels = 8.0f;
inline constexpr float kTerrainZenithSin = 0.70710677f;
inline constexpr float kTerrainZenithCos = 0.70710677f;
inline constexpr float kTerrainAzimuthRad = 5.497787f;
// The program's height encoding that means 0.01 m steps.
inline constexpr float kTerrainCentimetreEncoding = 1.0f;
// The equator's length in metres and a tile's pixels.
inline constexpr double kTerrainEquatorMetres = 40075016.0;
inline constexpr double kTerrainTilePixels = 256.0;
// The surface texture's placement when the image covers the tile alone.
inline constexpr double kTerrainPlainPlacementSize = 256.0;
// The overlay back end that draws without textures of its own.
inline constexpr int32_t kTerrainFallbackBackend = 1;

struct TerrainGridMesh {
  std::string name = kTerrainMeshName;
  int32_t kind = kTerrainMeshKindPolygons;
  std::vector<std::vector<std::array<double, 3>>> polygons;

  // The grid of a width x height tile: per 16-pixel cell (columns outer,
  // rows inner) six points (x0,y0) (x0,y1) (x1,y1) (x0,y0) (x1,y1) (x1,y0),
  // z = 1; edge cells reach past a size that is not a multiple of 16.
  static TerrainGridMesh Grid(double width, double height);
};

// Makes the grid mesh once and hands the same one to every tile.
class TerrainMeshProvider {
 public:
  std::shared_ptr<const TerrainGridMesh> MeshFor(double width, double height);

 private:
  std::shared_ptr<const TerrainGridMesh> mesh_;
};

using TerrainTemplate = std::shared_ptr<const std::vector<float>>;

// The process-wide vertex templates by level.
class DemVertexTemplateCache {
 public:
  // Inserts unless the level has one; the template the level holds after.
  static TerrainTemplate Insert(int32_t level, TerrainTemplate vertices);
  // The level's template; without one and with `fallback`, the lowest
  // level's; else empty.
  static TerrainTemplate Find(int32_t level, bool fallback);
  static bool Has(int32_t level);
};

// The surface texture of a tile and where the tile lies in it.
using TexturePlacement = TileTextureRegion;

struct TerrainRenderItem {
  bool built = false;
  int32_t floatsPerVertex = kTerrainFloatsPerVertex;
  std::shared_ptr<GLTexture> elevation;
  std::shared_ptr<TexturePlacement> placement;

  // Appends the polygon's points as floats x, y, z.
  static void AppendPolygon(const std::vector<std::array<double, 3>>& polygon, std::vector<float>* out);
};

// The uniforms of one tile's draw that are worked out rather than copied.
struct TerrainTileUniforms {
  float demTransform[3] = {0, 0, 1};
  float metresPerPixel = 0.0f;
};

class TerrainTileRenderer {
 public:
  TerrainTileRenderer(std::string meshName, GLOverlayMapContext* context);
  ~TerrainTileRenderer();
  TerrainTileRenderer(const TerrainTileRenderer&) = delete;
  TerrainTileRenderer& operator=(const TerrainTileRenderer&) = delete;

  // Draws every prepared tile of the list that has an item of this mesh.
  void DrawTiles(const std::vector<std::shared_ptr<class GLStandardTile>>& tiles);
  // The tile's item of the mesh from its textures (ascending source ids:
  // the first the elevation, the second the surface); the level's
  // template is made once from the mesh.
  void PrepareRenderItem(TerrainTile* tile, const TerrainGridMesh& mesh, int32_t level);
  // Keeps the image and, when not empty, a texture made from it.
  void SetDefaultTerrainImage(orvo_common::ImageRef image);
  void SetTextureSourceMode(int32_t mode) { textureSourceMode_ = mode; }
  void SetLevels(int32_t minLevel, int32_t maxLevel) {
    minLevel_ = minLevel;
    maxLevel_ = maxLevel;
  }
  void SetHeightScale(double scale) { heightScale_ = scale; }
  // The GPU buffer of the template drawn last; -1 before the first draw.
  int32_t VertexBuffer() const { return command_.vertexBuffer; }
  size_t VertexBufferCount() const { return buffers_.size(); }
  const GLDrawCommand& Command() const { return command_; }

  // (column & (2^u - 1), row & (2^u - 1), 1 / 2^u), u = max(T - D, 0).
  static void DemTransform(int32_t column, int32_t row, int32_t tileLevel, int32_t dataLevel, float out[3]);
  // Ground metres per DEM pixel at map zoom Z over data level D.
  static float MetresPerPixel(float zoom, int32_t dataLevel, int32_t minLevel, int32_t maxLevel);

 private:
  void DrawTile(const TerrainRenderItem& item, double offsetX, double offsetY, int32_t column, int32_t row,
                int32_t tileLevel, double width, double height, int32_t dataLevel);
  TerrainTemplate TemplateOf(int32_t level);

  std::string meshName_;
  GLOverlayMapContext* context_;
  int32_t maxLevel_ = 10;
  int32_t minLevel_ = 3;
  double heightScale_ = 1.0;
  // One GPU buffer per template: a buffer drawn with another template's
  // vertex count would be read past its end.
  std::map<const std::vector<float>*, int32_t> buffers_;
  orvo_common::ImageRef defaultImage_;
  std::shared_ptr<GLTexture> defaultTexture_;
  int32_t textureSourceMode_ = 0;
  std::map<int32_t, TerrainTemplate> templates_;
  GLDrawCommand command_;
};
