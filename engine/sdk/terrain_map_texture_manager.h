// The map textures of the SDK terrain: for each terrain layer the manager
// renders the base map of the layer's area, at the layer's level and
// angle, into an offscreen texture through the wrapped engine, and records
// for each tile of the layer where the tile lies in that texture. The
// terrain tile provider answers the terrain overlay's synchronous tile
// requests from these placements. It is the wrapper's tile-provider
// manager: each update lists the views over the first layers (level, area
// and the engine's terrain tiles) whose POIs the sprites draw.
//
// Threads: Update and FindPlacement on the SDK's GL thread (Update between
// the map's GL-binding restore and save); the process-wide empty placement
// is made once under a once-only guard.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <vector>

#include "OrvoCommon/render/gl_render_device.h"
#include "OrvoCommon/screen/gl_sprite_overlay.h"
#include "OrvoCommon/tile/gl_tile_coord.h"

class GLOverlayContainer;
class GLTexture;
class GLTextureManager;
class IOrvoEngine;

// Mode of the engine's terrain tile ids (getCurTileIds).
inline constexpr int32_t kTerrainTileIdsMode = 3;
// Layers whose views are listed.
inline constexpr size_t kTerrainVisibleTileSets = 3;
// View states switched off for the offscreen frame (setSrvViewStateBoolValue).
inline constexpr int32_t kTerrainOffscreenViewStates[] = {40, 59, 108};
// The empty placement's tile.
inline constexpr int32_t kTerrainEmptyPlacementLevel = 3;

// One tile of a terrain layer: its coordinate, its north-west corner's
// offset from the layer's origin (world units) and its rotation (degrees).
struct TerrainLayerTile {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  double dx = 0.0;
  double dy = 0.0;
  float angle = 0.0f;
};

// A terrain layer as the terrain overlay lays it out: its size in world
// units, the corners (origin, along the width, opposite, along the height),
// its level and map angle, its layer type and its tiles.
struct TerrainLayer {
  double width = 0.0;
  double height = 0.0;
  double cornerX[4] = {0, 0, 0, 0};
  double cornerY[4] = {0, 0, 0, 0};
  float zoom = 0.0f;
  float angle = 0.0f;
  int32_t type = 0;
  std::vector<TerrainLayerTile> tiles;
};

// Where one tile lies in its layer's texture: offset and scale normalised to
// the layer's size, and the rotation.
struct TerrainPlacement {
  std::shared_ptr<GLTexture> texture;
  TerrainTileCoord coord;
  float angle = 0.0f;
  double offsetX = 0.0;
  double offsetY = 0.0;
  double scaleX = 0.0;
  double scaleY = 0.0;

  bool valid() const { return texture != nullptr; }
};

class TerrainMapTextureManager : public SdkTileProviderManager {
 public:
  // Over `engine` (not owned; may be null) and the texture manager of its
  // GL overlay container's render context.
  explicit TerrainMapTextureManager(IOrvoEngine* engine);
  // Releases the offscreen target.
  ~TerrainMapTextureManager() override;
  TerrainMapTextureManager(const TerrainMapTextureManager&) = delete;
  TerrainMapTextureManager& operator=(const TerrainMapTextureManager&) = delete;

  void SetEngineId(int32_t engineId) { engineId_ = engineId; }
  int32_t EngineId() const { return engineId_; }
  void SetSurfaceSize(double width, double height);
  void NotifyFrame() {}

  // Keeps the layers, grows the textures to one per layer, renders every
  // layer and rebuilds the views and placements. While the map textures are
  // not drawn (a flat frame: the inner map draws straight into the host's
  // frame, and the terrain takes its tiles' own textures) no layer is
  // rendered, only the views (with the inner map's tile ids of the frame)
  // and placements are: each render of a layer is a whole frame of the
  // inner map, and the wrapper's render call runs one frame of it, the
  // host's.
  void Update(const std::vector<std::shared_ptr<TerrainLayer>>& layers);
  // Whether the terrain draws the map textures (the wrapper's frame of a
  // drawn provider, set by its render call each frame); true at the start.
  // Set drawn with layers kept meanwhile, the next RenderKept renders them.
  void SetMapTexturesDrawn(bool drawn) { drawn_ = drawn; }
  bool MapTexturesDrawn() const { return drawn_; }
  // Renders the layers kept while the textures were not drawn (nothing
  // when none are waiting or the textures are not drawn).
  void RenderKept();
  // A copy of the placement under the tile's hash (a TerrainTileCoord's,
  // or a band tile's: band number · 10^10 + Morton id), or of the empty one
  // (no texture).
  std::shared_ptr<TerrainPlacement> FindPlacement(const TileCoord& tile) const;

  const std::vector<std::shared_ptr<GLTexture>>& Textures() const { return textures_; }
  // One a layer of the first kTerrainVisibleTileSets: the layer's level,
  // its four corners and the engine's terrain tile ids at the update.
  const std::vector<TerrainView>& TerrainViews() const override { return views_; }
  size_t PlacementCount() const { return placements_.size(); }
  double SurfaceWidth() const { return surfaceWidth_; }
  double SurfaceHeight() const { return surfaceHeight_; }

  // The placements of `layer`'s tiles in a texture of `textureWidth` x
  // `textureHeight` pixels, inserted (or overwritten) in `out`.
  static void PlaceTiles(const TerrainLayer& layer, const std::shared_ptr<GLTexture>& texture, double textureWidth,
                         double textureHeight, std::map<int64_t, TerrainPlacement>* out);
  // The world size of a tile of level z: 2^(20 - z) · 256.
  static float TileWorldSize(int32_t level);

 private:
  bool drawn_ = true;
  // Layers kept by an Update while the textures were not drawn.
  bool layersWaiting_ = false;
  void Rebuild();
  void RenderLayer(const TerrainLayer& layer, const std::shared_ptr<GLTexture>& texture);
  GLOverlayContainer* Container() const;

  IOrvoEngine* engine_;
  std::shared_ptr<GLTextureManager> textureFactory_;
  int32_t engineId_ = 0;
  std::vector<std::shared_ptr<TerrainLayer>> layers_;
  std::vector<std::shared_ptr<GLTexture>> textures_;
  std::map<int64_t, TerrainPlacement> placements_;
  GLFrameBufferRecord offscreen_;
  std::shared_ptr<GLTexture> currentTexture_;
  double surfaceWidth_ = 0.0;
  double surfaceHeight_ = 0.0;
  std::vector<TerrainView> views_;
};
