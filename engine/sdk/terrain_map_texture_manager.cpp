/*
 * Renders each terrain layer's patch of map into its own texture and works out where the layer's
 * tiles lie in it. An update keeps the layers, adds textures as needed, then walks the layers in
 * order: render, list the view, place the tiles. Textures are matched to layers by index, and
 * placements are keyed by tile hash for later lookup. A flag decides whether an update renders or
 * just refreshes views and placements; layers kept that way wait for a later call to render them.
 * The engine is borrowed and is still used on destruction, so it must outlive the manager.
 */
#include "engine/sdk/terrain_map_texture_manager.h"

#include <math.h>

#include <mutex>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_texture.h"
#include "engine/map_state_accessor.h"
#include "engine/orvo_engine_interfaces.h"

namespace {

constexpr double kTerrainPi = 3.141592653589793;
constexpr float kMapTextureTilePixels = 256.0f;
constexpr int32_t kTerrainP20Level = 20;

double Distance(double ax, double ay, double bx, double by) { return hypot(bx - ax, by - ay); }

}  // namespace

TerrainMapTextureManager::TerrainMapTextureManager(IOrvoEngine* engine) : engine_(engine) {
  GLOverlayContainer* container = Container();
  if (container != nullptr && container->GetRenderContext() != nullptr) {
    // Taken once, here. If the container or its render context does not exist yet, the factory
    // stays null and Update creates no textures.
    textureFactory_ = container->GetRenderContext()->GetTextureManager();
  }
}

TerrainMapTextureManager::~TerrainMapTextureManager() {
  GLOverlayContainer* container = Container();
  // A framebuffer of 0 means there is none to delete. Deletion goes through the render device, so
  // it needs the container's render context.
  if (offscreen_.framebuffer != 0 && container != nullptr && container->GetRenderContext() != nullptr) {
    container->GetRenderContext()->GetRenderDevice()->DeleteFrameBuffer(&offscreen_);
  }
}

GLOverlayContainer* TerrainMapTextureManager::Container() const {
  return engine_ != nullptr ? engine_->getGlOverlayContainer() : nullptr;
}

void TerrainMapTextureManager::SetSurfaceSize(double width, double height) {
  surfaceWidth_ = width;
  surfaceHeight_ = height;
}

float TerrainMapTextureManager::TileWorldSize(int32_t level) {
  // Level 18 gives 2^2 · 256 = 1024 units. ldexp also takes a negative exponent, so level 21 gives
  // 128.
  return static_cast<float>(ldexp(1.0, kTerrainP20Level - level) * kMapTextureTilePixels);
}

void TerrainMapTextureManager::PlaceTiles(const TerrainLayer& layer, const std::shared_ptr<GLTexture>& texture,
                                          double textureWidth, double textureHeight,
                                          std::map<int64_t, TerrainPlacement>* out) {
  // Both sizes are divisors below, so a layer without an area places nothing.
  if (out == nullptr || layer.width <= 0.0 || layer.height <= 0.0) return;
  for (const TerrainLayerTile& t : layer.tiles) {
    const double s = TileWorldSize(t.z);
    const double a = t.angle * kTerrainPi / 180.0;
    TerrainPlacement placement;
    placement.texture = texture;
    placement.coord = TerrainTileCoord(t.x, t.y, t.z, layer.type);
    placement.angle = t.angle;
    // The tile's width in texture pixels: a tile of 1024 units in a layer 2048 wide, drawn into
    // 512 pixels, gives 256. A texture size of 0 gives a scale of 0.
    placement.scaleX = textureWidth * s / layer.width;
    placement.scaleY = textureHeight * s / layer.height;
    // Turns the offset back by the tile's angle and then divides by the layer's size. At 90
    // degrees with dx = 0 and dy = 100, a layer 400 wide gives offsetX = 0.25 and offsetY = 0, up
    // to rounding.
    placement.offsetX = (cos(a) * t.dx + sin(a) * t.dy) / layer.width;
    placement.offsetY = (cos(a) * t.dy - sin(a) * t.dx) / layer.height;
    (*out)[placement.coord.GetHash()] = placement;
  }
}

void TerrainMapTextureManager::RenderKept() {
  if (!drawn_ || !layersWaiting_) return;
  // Update assigns layers_ from its argument, so it gets a separate copy rather than the member
  // itself. It also clears the waiting flag, so a second call does nothing until layers wait
  // again.
  const std::vector<std::shared_ptr<TerrainLayer>> layers = layers_;
  Update(layers);
}

void TerrainMapTextureManager::Update(const std::vector<std::shared_ptr<TerrainLayer>>& layers) {
  layers_ = layers;
  // Set before the branch, so an undrawn update marks its layers for RenderKept and a drawn one
  // clears the mark.
  layersWaiting_ = !drawn_;
  if (!drawn_) {
    // The views and placements only: no layer is rendered.
    Rebuild();
    return;
  }
  // The list grows but does not shrink, so textures are reused when there are fewer layers later
  // on.
  while (textures_.size() < layers_.size()) {
    std::shared_ptr<GLTexture> texture = textureFactory_ != nullptr ? textureFactory_->CreateRenderTexture() : nullptr;
    // Leaving the loop is needed for it to end when no texture can be made. The remaining layers
    // then get a null texture: they are not rendered, and their placements are not valid().
    if (texture == nullptr) break;
    textures_.push_back(std::move(texture));
  }
  GLOverlayContainer* container = Container();
  GLOverlayMapContext* context = container != nullptr ? container->GetMapContext() : nullptr;
  // Opens the bracket around the layer renders. The steps after Rebuild close it in reverse order:
  // frame camera, renderer state, then the pass.
  if (context != nullptr) context->BeforePass(true);
  if (engine_ != nullptr) engine_->popRenderState();
  // The textures show the map at each layer's own camera: the container's
  // overlays drawn into them follow the engine's camera, not the frame's.
  OverlayContainerOwner* owner = context != nullptr ? context->GetOwnerEngine() : nullptr;
  OverlayContainerOwner* frameCamera = owner != nullptr ? owner->FrameCamera() : nullptr;
  if (owner != nullptr) owner->SetFrameCamera(nullptr);
  Rebuild();
  // Puts back the camera saved above, which may itself be null, so what is drawn after this update
  // follows the frame again.
  if (owner != nullptr) owner->SetFrameCamera(frameCamera);
  if (engine_ != nullptr) engine_->pushRendererState();
  if (context != nullptr) context->AfterPass(false);
  if (container != nullptr && container->GetRenderContext() != nullptr) {
    // Layer renders work at their own sizes, so the viewport is set back to the whole surface. The
    // size comes from SetSurfaceSize and is 0 x 0 until that has been called.
    GLViewportRecord viewport;
    viewport.width = static_cast<float>(surfaceWidth_);
    viewport.height = static_cast<float>(surfaceHeight_);
    container->GetRenderContext()->GetRenderDevice()->SetViewport(viewport);
  }
}

void TerrainMapTextureManager::Rebuild() {
  placements_.clear();
  views_.clear();
  for (size_t i = 0; i < layers_.size(); ++i) {
    // The layer pointer is followed unchecked, so callers must not pass null entries.
    const TerrainLayer& layer = *layers_[i];
    const std::shared_ptr<GLTexture> texture = i < textures_.size() ? textures_[i] : nullptr;
    // Textures from an earlier drawn update can still exist while drawing is off, so the flag is
    // tested as well. Such a texture is not redrawn but is still used for the placements.
    if (texture != nullptr && drawn_) RenderLayer(layer, texture);
    if (i < kTerrainVisibleTileSets) {
      TerrainView view;
      view.zoom = layer.zoom;
      for (int32_t c = 0; c < 4; ++c) {
        view.quad[2 * c] = layer.cornerX[c];
        view.quad[2 * c + 1] = layer.cornerY[c];
      }
      // Asked after the render, when RenderLayer may have moved the engine's current map state to
      // this layer. In an undrawn update the ids belong to whatever state the engine has.
      if (engine_ != nullptr) engine_->getCurTileIds(&view.tileKeys, kTerrainTileIdsMode);
      views_.push_back(std::move(view));
    }
    double width = 0.0;
    double height = 0.0;
    // Read after the render because RenderLayer sets the size. Without a texture both stay 0.
    if (texture != nullptr) texture->GetSize(&width, &height);
    // All layers share one map, so where two tiles have the same hash the later layer's placement
    // replaces the earlier one.
    PlaceTiles(layer, texture, width, height, &placements_);
  }
}

void TerrainMapTextureManager::RenderLayer(const TerrainLayer& layer, const std::shared_ptr<GLTexture>& texture) {
  if (engine_ == nullptr) return;
  // Corners 0 to 1 span the width and 0 to 3 the height. Taking distances keeps the sizes right
  // for a turned layer: from (0, 0) to (300, 400) is 500.
  const float w = static_cast<float>(Distance(layer.cornerX[1], layer.cornerY[1], layer.cornerX[0], layer.cornerY[0]));
  const float h = static_cast<float>(Distance(layer.cornerX[3], layer.cornerY[3], layer.cornerX[0], layer.cornerY[0]));
  float unitsPerPixel = 0.0f;
  // A temporary state, set flat and to the layer's angle and zoom, tells how many world units one
  // pixel covers. The engine made it, so it goes back to the engine.
  if (orvo_app::MapStateAccessor* probe = engine_->newMapState(engineId_)) {
    probe->setCameraDegree(0.0f);
    probe->setMapAngle(layer.angle);
    probe->setMapZoomer(layer.zoom);
    probe->recalculate();
    unitsPerPixel = probe->getGLUnitWithWin(1);
    engine_->destroyMapState(probe);
  }
  // Also catches the case where no probe was made, and protects the divisions below. At 4 units a
  // pixel, a width of 2048 becomes 512 pixels.
  if (unitsPerPixel <= 0.0f) return;
  const float pixelWidth = w / unitsPerPixel;
  const float pixelHeight = h / unitsPerPixel;
  if (orvo_app::MapStateAccessor* state = engine_->getCurrentMapState(engineId_)) {
    state->setCameraDegree(0.0f);
    state->setMapZoomer(layer.zoom);
    OrvoServiceViewRect rect;
    // The cast drops the fraction, so 512.7 becomes 512 here, while the projection centre and the
    // texture size use the unrounded value.
    rect.width = static_cast<uint32_t>(pixelWidth);
    rect.height = static_cast<uint32_t>(pixelHeight);
    engine_->setServiceViewRect(engineId_, &rect);
    state->setProjectionCenter(pixelWidth * 0.5f, pixelHeight * 0.5f);
    // Corners 0 and 2 are opposite, so their midpoint is the layer's centre at any angle.
    state->setMapCenter((layer.cornerX[0] + layer.cornerX[2]) * 0.5, (layer.cornerY[0] + layer.cornerY[2]) * 0.5);
    state->setMapAngle(layer.angle);
  }
  texture->SetSize(pixelWidth, pixelHeight);
  currentTexture_ = texture;
  GLOverlayContainer* container = Container();
  GLRenderDevice* device = container != nullptr && container->GetRenderContext() != nullptr
                               ? container->GetRenderContext()->GetRenderDevice()
                               : nullptr;
  // The record holds a raw pointer for the length of this pass. It is cleared after
  // EndFrameBuffer, because the same record serves the next layer and is handed to the device
  // again on destruction.
  offscreen_.colorTexture = texture.get();
  if (device != nullptr) device->BeginFrameBuffer(&offscreen_);
  // The switches are set before the render call so that they apply to this frame.
  if (IOrvoMapOperations* ops = engine_->getMapOperations()) {
    ops->setViewState105(engineId_, false);
    ops->setBuildingEnable(engineId_, false);
    for (int32_t state : kTerrainOffscreenViewStates) ops->setSrvViewStateBoolValue(engineId_, state, false);
    ops->setNaviLabelEnable(engineId_, true, 0, 1);
  }
  engine_->render(engineId_);
  if (device != nullptr) device->EndFrameBuffer(&offscreen_);
  offscreen_.colorTexture = nullptr;
}

std::shared_ptr<TerrainPlacement> TerrainMapTextureManager::FindPlacement(const TileCoord& tile) const {
  static std::once_flag once;
  static const TerrainPlacement* empty = nullptr;
  // The pointer is set inside the guard, so callers arriving together wait until the shared empty
  // placement is complete.
  std::call_once(once, [] {
    static const TerrainPlacement made = [] {
      TerrainPlacement p;
      p.coord = TerrainTileCoord(0, 0, kTerrainEmptyPlacementLevel, 0);
      return p;
    }();
    empty = &made;
  });
  auto found = placements_.find(tile.GetHash());
  // Returning a copy keeps the answer usable after Rebuild clears the map, and its shared pointer
  // keeps the texture alive. The result is not null even for an unknown tile, so callers test
  // valid() instead.
  return std::make_shared<TerrainPlacement>(found != placements_.end() ? found->second : *empty);
}
