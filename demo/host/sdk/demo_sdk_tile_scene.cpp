/*
 * Sets up a demo scene of two tile overlays, one of images and one of vector tiles, in a map's
 * overlay container. The tile data is built in memory: one function encodes the vector tile,
 * another paints the picture, and a provider for each hands it out inside the request call itself.
 * Setup first walks from the map's handle to the engine's layer style store and stops there if a
 * link is null, before it has changed anything. It then stores the style document, fills a shared
 * scene object, adds both overlays to the container and passes the scene to HookSceneToMap. Taking
 * the scene down undoes these registrations, but the style document stays in the store.
 */
#include "demo/host/sdk/demo_sdk_tile_scene.h"

#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/gl_tile_data.h"
#include "OrvoCommon/gl_tile_sources.h"
#include "OrvoCommon/tile/gl_tile_loader.h"
#include "OrvoCommon/tile/gl_tile_overlay.h"
#include "OrvoCommon/tile/vector_layer_style.h"
#include "demo/host/demo_sdk_scene_support.h"
#include "devkit/fixture/mvt_tile_writer.h"
#include "engine/orvo_engine_handle.h"

namespace demo_host {
namespace {

// The passes in the overlay layer's order, after the task pass.
constexpr int32_t kTilePasses[] = {1, 2, 4, 7, 8, 9, 5, 6};
// Serves both as the style document's top-level key and as the vector options' layer id, so the
// two have to change together. The layer name inside the tile, "city", is a separate string.
constexpr char kTileLayerId[] = "demo-city";
// Image ids of the scene's line images and its image tile, after them (the
// texture cache keys on them).
constexpr uint64_t kTileImageIdBase = 0x5d600000u;
// Keeps the image tile's id clear of the line images' ids: they start at 0x5d600000 and the image
// tile takes 0x5d600002. Raise it if the line images come to need more than two ids.
constexpr uint64_t kTileImageIds = 2;
// MVT geometry types.
constexpr uint32_t kMvtLine = 2;
constexpr uint32_t kMvtPolygon = 3;

// Eight hex digits with a fixed leading ff: the park's {60, 170, 80} gives "ff3caa50".
std::string Hex(const uint8_t rgb[3]) {
  char text[16];
  snprintf(text, sizeof(text), "ff%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
  return text;
}

}  // namespace

// The layer style: parks and blocks by their "kind", roads 6 px wide.
std::string DemoSdkTileStyleDocument() {
  return std::string("{\"") + kTileLayerId + "\":{\"line\":{\"name\":\"roads\",\"visible\":true,\"color\":\"" +
         Hex(kDemoTileRoadRgb) +
         "\",\"lineWidth\":6},\"polygon\":{\"name\":\"areas\",\"visible\":true,\"color\":{\"conditional\":\"prop\",\"value\":\"" +
         Hex(kDemoTileParkRgb) +
         "\",\"nodes\":[{\"key\":\"kind\",\"operation\":\"==\",\"value\":\"block\",\"style\":\"" +
         Hex(kDemoTileBlockRgb) + "\"}]},\"borderColor\":\"ff303030\",\"borderWidth\":2}}}";
}

namespace {

// A closed MVT ring from corners (x0, y0, x1, y1). After the first move each pair is a step from
// the previous point, not a position: the park moves to (256, 256), then steps (1536, 0), (0,
// 3584) and (-1536, 0) before the close command. With y pointing south this runs clockwise, which
// MVT reads as an outer ring; the other direction would make it a hole.
std::vector<uint32_t> Rect(const int32_t box[4]) {
  using mvt_test::Command;
  using mvt_test::ZigZag;
  const int32_t w = box[2] - box[0];
  const int32_t h = box[3] - box[1];
  return {Command(1, 1), ZigZag(box[0]), ZigZag(box[1]), Command(2, 3), ZigZag(w), 0, 0, ZigZag(h), ZigZag(-w), 0,
          Command(7, 1)};
}

// Answers every request at once with the scene's tile.
class DemoVectorTileProvider : public GLTileProvider {
 public:
  int32_t TileWidth() override { return kTileOverlayDefaultTileSize; }
  int32_t TileHeight() override { return kTileOverlayDefaultTileSize; }
  void RequestTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) override {
    // Without a key or coordinate the request ends here and the handle is never called.
    if (key == nullptr || key->coord == nullptr) return;
    auto raw = std::make_shared<RawTileData>();
    if (!raw->Allocate(static_cast<int32_t>(bytes_.size()))) {
      handle.OnLoaded(nullptr, kTileStatusFailed);
      return;
    }
    memcpy(raw->Buffer(), bytes_.data(), bytes_.size());
    handle.OnLoaded(std::make_shared<TileLayerData>(raw), kTileStatusLoaded);
  }

 private:
  // Encoded once per provider; each request copies it into a buffer of its own.
  const std::string bytes_ = DemoSdkVectorTileBytes();
};

// Answers every request at once with the scene's image tile.
class DemoImageTileProvider : public GLTileProvider {
 public:
  explicit DemoImageTileProvider(uint64_t imageId) : image_(MakeSceneImage(imageId, kSide, kSide)) {
    const std::vector<uint8_t> pixels = DemoSdkImageTilePixels();
    // Copies 256 * 256 * 4 = 262144 bytes, so the scene image's buffer must hold at least that
    // many.
    memcpy(image_->pixels.get(), pixels.data(), pixels.size());
  }
  int32_t TileWidth() override { return kSide; }
  int32_t TileHeight() override { return kSide; }
  void RequestTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) override {
    if (key == nullptr || key->coord == nullptr) return;
    handle.OnLoaded(std::make_shared<TileLayerData>(std::make_shared<BitmapTileData>(image_)), kTileStatusLoaded);
  }

 private:
  static constexpr int32_t kSide = kDemoImageTileSide;
  orvo_common::ImageRef image_;
};

// The container is given the addresses of the options and overlays in here, so the scene must stay
// in place until TakeDown has removed them.
struct SdkTileScene {
  GLOverlayContainer* container = nullptr;
  SceneListener listener;
  std::shared_ptr<SceneLineImages> lineImages;
  GLTileOverlayOptions imageOptions;
  GLImageTileOverlay images;
  GLMVTTileOptions options;
  GLMVTTileOverlay tiles;

  void Draw() {
    container->Draw(orvo_common::kTaskPass);
    for (int32_t pass : kTilePasses) container->Draw(pass);
  }
  void TakeDown() {
    container->Remove(&options);
    tiles.Release();
    container->Remove(&imageOptions);
    images.Release();
    // lineImages is set only when this scene installed the provider, so one the host already had
    // is left alone.
    if (lineImages != nullptr) container->GetStyleConfig()->SetResourceProvider({});
    if (container->GetListener() == &listener) container->SetListener(nullptr);
  }
};

}  // namespace

std::vector<uint8_t> DemoSdkImageTilePixels() {
  constexpr int32_t side = kDemoImageTileSide;
  std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 4, 0);
  const int32_t* pond = kDemoImageTilePond;
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 0; x < side; ++x) {
      // Only the west and north edges are painted; since neighbouring tiles show the same picture,
      // their frames close the other two sides.
      const bool frame = x < kDemoImageTileFrame || y < kDemoImageTileFrame;
      // The far edges are exclusive: the pond covers columns 150 to 235 and rows 166 to 243.
      const bool inPond = x >= pond[0] && x < pond[2] && y >= pond[1] && y < pond[3];
      if (!frame && !inPond) continue;
      uint8_t* p = &pixels[(static_cast<size_t>(y) * side + x) * 4];
      p[0] = kDemoImageTileRgb[0];
      p[1] = kDemoImageTileRgb[1];
      p[2] = kDemoImageTileRgb[2];
      p[3] = kSceneOpaque;
    }
  }
  return pixels;
}

std::string DemoSdkVectorTileBytes() {
  using mvt_test::Command;
  using mvt_test::Feature;
  using mvt_test::ZigZag;
  // Runs the full extent, so roads of neighbouring tiles meet. Its y of 3072 out of 4096 falls on
  // row 192 of the 256 pixel image tile, inside the pond.
  const std::vector<uint32_t> road = {Command(1, 1),           ZigZag(0), ZigZag(kDemoTileRoadY), Command(2, 1),
                                      ZigZag(kDemoTileExtent), 0};
  // Each feature's tag pair indexes the key and value lists at the end: {0, 1} is "kind" =
  // "block", which the style's condition tests. Reordering the values would recolour the areas.
  return mvt_test::Tile({mvt_test::Layer(
      "city",
      {Feature(1, kMvtPolygon, {0, 0}, Rect(kDemoTilePark)), Feature(2, kMvtPolygon, {0, 1}, Rect(kDemoTileBlock)),
       Feature(3, kMvtLine, {0, 2}, road)},
      {"kind"}, {mvt_test::StringValue("park"), mvt_test::StringValue("block"), mvt_test::StringValue("road")})});
}

bool DemoSetUpSdkTileScene(DemoMap* map) {
  GLOverlayContainer* container = map->handle != nullptr ? GetEngineGlOverlayContainer(map->handle) : nullptr;
  OverlayContainerOwner* owner = container != nullptr && container->GetMapContext() != nullptr
                                     ? container->GetMapContext()->GetOwnerEngine()
                                     : nullptr;
  orvo_common::VectorLayerStyleStore* styles = owner != nullptr ? owner->GetVectorLayerStyles() : nullptr;
  if (styles == nullptr) {
    fprintf(stderr, "demo host: map %d has no overlay container with layer styles for the SDK tiles\n", map->index);
    return false;
  }
  const std::string document = DemoSdkTileStyleDocument();
  orvo_common::SetVectorLayerStyles(styles, document.data(), document.size());
  auto scene = std::make_shared<SdkTileScene>();
  scene->container = container;
  // A listener already in place is kept; TakeDown clears the listener only if it is still this
  // scene's.
  if (container->GetListener() == nullptr) container->SetListener(&scene->listener);
  // The roads and outlines take the host's line images when it has none.
  if (container->GetStyleConfig()->ResourceProvider() == nullptr) {
    uint64_t nextId = kTileImageIdBase;
    scene->lineImages = std::make_shared<SceneLineImages>(&nextId);
    container->GetStyleConfig()->SetResourceProvider(scene->lineImages);
  }
  const uint64_t imageId = kTileImageIdBase + kTileImageIds;
  scene->imageOptions.SetZIndex(kDemoImageTileZIndex);
  scene->imageOptions.SetTileProvider(std::make_shared<DemoImageTileProvider>(imageId));
  scene->images.ApplyOptions(&scene->imageOptions);
  scene->options.SetZIndex(kDemoVectorTileZIndex);
  scene->options.SetLayerId(kTileLayerId);
  scene->options.SetTileProvider(std::make_shared<DemoVectorTileProvider>());
  scene->tiles.ApplyOptions(&scene->options);
  // The vector overlay is added only if the image overlay was; HookSceneToMap gets the scene and
  // the result in either case.
  const bool ok =
      container->Add(&scene->imageOptions, &scene->images) && container->Add(&scene->options, &scene->tiles);
  return HookSceneToMap(map, scene, ok, "tile");
}

}  // namespace demo_host
