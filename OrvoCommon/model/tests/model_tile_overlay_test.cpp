// The 3D model tile overlay: the level-15 keys under the view, the load
// task's outcomes, the items built from decoded tiles with their model
// files fetched once per URL, the order the items draw in, the registry
// that keeps late resource answers from callbacks that are gone, and the
// glTF items drawn in instance batches on a real context.
#include "OrvoCommon/model/model_tile_overlay.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_model_overlays.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/model/model_tile_items.h"
#include "OrvoCommon/model/model_tile_mesh_item.h"
#include "OrvoCommon/model/model_tile_model_item.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"
#include "OrvoEngineOpenAdapter/open_storage/gl_matrix_array.h"
#include "devkit/model_fixture/model_tile_fixture.h"
#include "devkit/model_fixture/skinned_gltf.h"
#include "platform/log.h"

namespace model_tile_overlay_test {
namespace {

// An upper limit only: a wait ends as soon as its condition holds, so a passing test does not
// spend this time.
constexpr auto kPatience = std::chrono::seconds(60);
constexpr char kModelUrl[] = "https://models.test/bar.glb";

// Waits (without a fixed window that a loaded machine could miss) until
// `done` holds or the patience runs out.
template <typename Done>
bool WaitFor(Done done) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The host's resource loading: keeps the requests for the test to answer.
class RecordingResourceLoader : public orvo_app::IResourceLoader {
 public:
  // With `answerAtOnce` the callback runs before this call has returned, so the caller is answered
  // under an id it has not been given yet. `nextId` goes up only afterwards, which keeps the
  // answered id and the returned id the same.
  int32_t requestAsync(const orvo_app::ResourceRequest& request) override {
    requests.push_back(request);
    if (answerAtOnce) Answer(nextId, request.callback, answerBytes);
    return nextId++;
  }
  bool loadSync(const orvo_app::ResourceRequest&, orvo_app::ResourceItem*, std::string*) override { return false; }
  int32_t scaleTier() override { return 2; }

  // Plays the host's side of a finished request. The buffer is released as soon as `OnSuccess`
  // returns, so a receiver that kept only the pointer would be left with freed memory; the tests
  // read the bytes after that point.
  static void Answer(int32_t id, zrc::MapResourceLoaderCallBack* callback, const std::string& bytes,
                     int32_t type = kModelResourceType) {
    orvo_app::ResourceItem item;
    item.resourceType = type;
    item.data = malloc(bytes.size());
    memcpy(item.data, bytes.data(), bytes.size());
    item.size = static_cast<int64_t>(bytes.size());
    callback->OnSuccess(id, item);
    orvo_app::FreeResourceItemData(&item);
  }

  std::vector<orvo_app::ResourceRequest> requests;
  int32_t nextId = 7000;
  bool answerAtOnce = false;
  std::string answerBytes;
};

// Hands its own recording loader to whatever runs on this view, so a test can count the requests
// an overlay makes and answer them when it chooses.
class LoaderOwner : public orvo_owner_test::FlatViewOwner {
 public:
  explicit LoaderOwner(const orvo_owner_test::FlatView& view) : FlatViewOwner(view) {}
  orvo_app::IResourceLoader* GetResourceLoader() override { return &loader; }
  RecordingResourceLoader loader;
};

// An item that notes its draws in a shared log.
class NotingItem : public GLOverlay {
 public:
  // The log is borrowed, so it has to outlive the item. Items sharing one log leave their names in
  // the order they were drawn.
  NotingItem(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  void Draw() override { log_->push_back(name_); }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

// One message holding `count` buildings of one category, each 0.001 degrees of longitude east of
// the last, so that every building has a position of its own.
std::string Buildings(const std::string& category, size_t count) {
  std::vector<model_fixture::FixtureBuilding> buildings;
  for (size_t i = 0; i < count; ++i) buildings.push_back({120.0 + 0.001 * static_cast<double>(i), 30.0, 2.0f, 5.0f});
  return model_fixture::MakeBuildingTileMessage(buildings, category);
}

// Places `count` instances of one model a degree apart. Positions go in longitude first, while the
// built options give them back latitude first; altitude 3 and scale 2 are the values the placement
// test looks for.
std::string ModelInstances(const std::string& url, size_t count) {
  model_fixture::FixtureModelPlacement placement;
  for (size_t i = 0; i < count; ++i) placement.positions.emplace_back(100.25 + static_cast<double>(i), 20.5);
  placement.altitude = 3.0f;
  placement.scale = 2.0f;
  return model_fixture::MakeModelUrlTileMessage(url, placement);
}

std::shared_ptr<GLByteString> ByteStringOf(const std::string& bytes) {
  auto out = std::make_shared<GLByteString>(bytes.size());
  memcpy(out->data(), bytes.data(), bytes.size());
  return out;
}

TEST(ModelTileKeysTest, CornersMapToLevelFifteenTilesColumnByColumn) {
  // Columns and rows both number 32768 at this level, so a tile spans equal steps of longitude and
  // of latitude, and is twice as wide as it is high in degrees.
  const double w = 360.0 / 32768;  // a level-15 tile's width
  const double h = 180.0 / 32768;
  // The inverse of the tile numbering: column 0 starts at longitude -180 and row 0 at latitude 90,
  // with rows counted southwards. A fraction of .5 is the middle of a tile, where rounding cannot
  // tip the point into a neighbour.
  auto lon = [&](double column) { return -180.0 + column * w; };
  auto lat = [&](double row) { return 90.0 - row * h; };
  // Below zoom 15 no key; the view's corner tiles at level 15.
  EXPECT_TRUE(ModelTileKeysBetween(14, lon(100.5), lat(7.5), lon(102.5), lat(8.5)).empty());
  const std::vector<TileCoord> six = ModelTileKeysBetween(15, lon(100.5), lat(7.5), lon(102.5), lat(8.5));
  // The order matters to the comparison: x changes slowest, and within a column the rows run from
  // north to south.
  const std::vector<TileCoord> expected = {{100, 7, 15}, {100, 8, 15}, {101, 7, 15},
                                           {101, 8, 15}, {102, 7, 15}, {102, 8, 15}};
  EXPECT_EQ(six, expected);
  // The grid's edges and the equator; one column and row is one key.
  EXPECT_EQ(ModelTileKeysBetween(15, -180.0, 90.0, -180.0, 90.0), (std::vector<TileCoord>{{0, 0, 15}}));
  // The point lies on a corner shared by four tiles: 180 / w and 90 / h are both exactly 16384, so
  // it belongs to the tile to its east and south.
  EXPECT_EQ(ModelTileKeysBetween(15, 0.0, 0.0, 0.0, 0.0), (std::vector<TileCoord>{{16384, 16384, 15}}));
  // At zoom 17 the level-17 column 4c + 3 lies in the level-15 column c.
  const double w17 = w / 4;
  // 403.5 columns of level 17 are 100.875 columns of level 15, which is still column 100. The
  // latitude stays in the middle of level-15 row 7.
  const std::vector<TileCoord> deep =
      ModelTileKeysBetween(17, -180.0 + (4 * 100 + 3.5) * w17, lat(7.5), -180.0 + (4 * 100 + 3.5) * w17, lat(7.5));
  EXPECT_EQ(deep, (std::vector<TileCoord>{{100, 7, 15}}));
  // A tilted view that reaches the horizon asks for a bounded run around
  // its middle, not for thousands of tiles.
  const std::vector<TileCoord> wide = ModelTileKeysBetween(15, lon(0.5), lat(7.5), lon(5000.5), lat(7.5));
  ASSERT_EQ(wide.size(), 16u);
  // The view spans columns 0 to 5000 with 2500 in the middle, and a run of 16 that begins eight
  // columns before it starts at 2492.
  EXPECT_EQ(wide.front().x, 2492);
  // A longitude that is not a number gets no promised key; the test asks only that it cannot grow
  // into a long run.
  EXPECT_TRUE(ModelTileKeysBetween(15, NAN, lat(7.5), NAN, lat(7.5)).size() <= 1u);
}

class ModelTileOverlayTest : public ::testing::Test {
 protected:
  ModelTileOverlayTest() : owner_(orvo_owner_test::FlatView(1e8, 1e8, 64.0)), context_(&owner_, nullptr, nullptr) {}
  void SetUp() override {
    context_.UpdateMapState();
    // The upper zoom comes first: the built items report 19 as their maximum and 16 as their
    // minimum.
    options_.SetZoomRange(19.0f, 16.0f);
    ModelTileCustomStyles styles;
    // Keyed by building category. Tiles made with category "3001" should carry this red in their
    // options.
    styles.colors["3001"] = {1, 0, 0, 1};
    options_.SetCustomStyles(styles);
    overlay_.SetOptions(&options_);
    overlay_.SetMapContext(&context_);
  }

  // The order of these members matters. They are destroyed from last to first, so the overlay goes
  // before the options and the context it was given pointers to, and the context before its owner.
  LoaderOwner owner_;
  GLOverlayMapContext context_;
  GL3DModelTileOptions options_;
  GL3DModelTileOverlay overlay_;
};

TEST_F(ModelTileOverlayTest, ALoadTaskPublishesItemsOrLeavesTheTileAsTheBytesSay) {
  platform::LogCapture log;
  struct Case {
    const char* what;
    std::string bytes;
    bool loaded;
    size_t meshItems;
    size_t modelItems;
  };
  const std::string buildings = Buildings("3001", 2);
  const std::string models = ModelInstances(kModelUrl, 2);
  // Each part of a bundle stands alone: one that is empty or does not decode costs only its own
  // items. Undecodable bytes still mark the tile loaded, with no items, while a bundle without
  // parts leaves it not loaded.
  const Case cases[] = {
      {"one message", buildings, true, 1, 0},
      {"a bundle of two parts", model_fixture::MakeModelTileBundle({buildings, models}), true, 1, 1},
      {"a bundle of no parts", model_fixture::MakeModelTileBundle({}), false, 0, 0},
      {"a second part that does not decode", model_fixture::MakeModelTileBundle({buildings, "\xff\xff junk"}), true, 1,
       0},
      {"an empty part", model_fixture::MakeModelTileBundle({std::string(), buildings}), true, 1, 0},
      {"junk", "\xff\xff\xff junk", true, 0, 0},
  };
  for (const Case& c : cases) {
    GL3DModelTile tile;
    overlay_.LoadTileBytes(c.bytes, &tile);
    EXPECT_EQ(tile.loaded.load(), c.loaded) << c.what;
    size_t meshes = 0;
    size_t modelItems = 0;
    for (const auto& [options, item] : tile.items) {
      // Items are keyed by their options, so the type code of the key tells which kind of item to
      // expect.
      if (options->TypeCode() == orvo_common::kTypeModelTileAuxB) {
        ++meshes;
        EXPECT_NE(dynamic_cast<GL3DTileMeshItem*>(item.get()), nullptr);
        EXPECT_EQ(item->GetMapContext(), &context_);
        // The item points at the very options that form its key, so the map entry keeps alive what
        // the item reads.
        EXPECT_EQ(item->GetOptions(), options.get());
      } else {
        ++modelItems;
        EXPECT_NE(dynamic_cast<GL3DTileModelItem*>(item.get()), nullptr);
      }
    }
    EXPECT_EQ(meshes, c.meshItems) << c.what;
    EXPECT_EQ(modelItems, c.modelItems) << c.what;
  }
  EXPECT_TRUE(log.Contains(kModelTileLogTag, kModelTileMsgParseFailed));
  // Once released a task leaves its tile as it was.
  overlay_.Release();
  GL3DModelTile tile;
  // The same bytes gave a loaded tile in the first case above, so only the release can account for
  // the untouched tile here.
  overlay_.LoadTileBytes(buildings, &tile);
  EXPECT_FALSE(tile.loaded.load());
  EXPECT_TRUE(tile.items.empty());
}

TEST_F(ModelTileOverlayTest, ItemsTakeTheirPlacementAndTheOverlaysLooksAndAskForEachModelOnce) {
  const GL3DModelTile::ItemMap first =
      overlay_.BuildTileItems({ParseModelTile(Buildings("3001", 3)), ParseModelTile(ModelInstances(kModelUrl, 2)),
                               ParseModelTile(ModelInstances("https://models.test/tree.gltf", 1)),
                               ParseModelTile(ModelInstances("https://models.test/TREE.GLB", 1))});
  ASSERT_EQ(first.size(), 4u);
  // These pointers, and those gathered below, point into `first` and are valid only while that map
  // lives.
  const GL3DTileMeshOptions* mesh = nullptr;
  std::map<std::string, const GL3DTileModelOptions*> models;
  std::vector<const GL3DTileMeshOptions*> meshes;
  for (const auto& [options, item] : first) {
    if (const auto* m = dynamic_cast<const GL3DTileModelOptions*>(options.get())) models[m->GetName()] = m;
    if (const auto* m = dynamic_cast<const GL3DTileMeshOptions*>(options.get())) meshes.push_back(m);
  }
  // The upper-case extension names no model file: a mesh item.
  ASSERT_EQ(meshes.size(), 2u);
  ASSERT_EQ(models.size(), 2u);
  for (const GL3DTileMeshOptions* m : meshes) {
    if (m->Category() == "3001") mesh = m;
  }
  ASSERT_NE(mesh, nullptr);
  // The three buildings share one item: they become three parts of a single mesh, each with its
  // own position.
  EXPECT_EQ(mesh->MeshParts().size(), 3u);
  EXPECT_EQ(mesh->Positions().size(), 3u);
  EXPECT_EQ(mesh->BuildingColours().at("3001")[0], 1.0f);
  EXPECT_EQ(mesh->MaxZoom(), 19.0f);
  EXPECT_EQ(mesh->MinZoom(), 16.0f);
  const GL3DTileModelOptions& glb = *models.at(kModelUrl);
  EXPECT_TRUE(glb.GlbFormat());
  EXPECT_FALSE(models.at("https://models.test/tree.gltf")->GlbFormat());
  ASSERT_EQ(glb.Positions().size(), 2u);
  EXPECT_DOUBLE_EQ(glb.Positions()[0].first, 20.5);  // latitude first
  EXPECT_DOUBLE_EQ(glb.Positions()[0].second, 100.25);
  EXPECT_EQ(glb.Scale(), 2.0);
  EXPECT_EQ(glb.Altitude(), 3.0);
  EXPECT_EQ(glb.Rotation()[0], 90.0);
  EXPECT_EQ(glb.MinZoom(), 16.0f);
  // The request has been made but not answered, so the item exists with its placement and without
  // bytes.
  EXPECT_EQ(glb.ModelData(), nullptr);
  // Four tiles lead to two requests: the two instances of the first model share one, the second
  // model has its own, and the mesh items ask for nothing.
  ASSERT_EQ(owner_.loader.requests.size(), 2u);
  EXPECT_EQ(owner_.loader.requests[0].uri, kModelUrl);
  EXPECT_EQ(owner_.loader.requests[0].resourceType, kModelResourceType);

  // The answer reaches the cache through the registry; a second tile with
  // the same URL asks nothing more and takes the bytes at once.
  RecordingResourceLoader::Answer(owner_.loader.nextId - 2, owner_.loader.requests[0].callback, "glb bytes");
  EXPECT_EQ(overlay_.CachedModel(kModelUrl)->GetData(), "glb bytes");
  const GL3DModelTile::ItemMap second = overlay_.BuildTileItems({ParseModelTile(ModelInstances(kModelUrl, 1))});
  ASSERT_EQ(second.size(), 1u);
  const auto* again = dynamic_cast<const GL3DTileModelOptions*>(second.begin()->first.get());
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again->ModelData(), nullptr);
  EXPECT_EQ(std::string(again->ModelData()->view()), "glb bytes");
  EXPECT_EQ(owner_.loader.requests.size(), 2u);
  // The second model counts as well although it was never answered: an entry is there from the
  // request on, which is what stops a repeated request.
  EXPECT_EQ(overlay_.ModelCacheSize(), 2u);
}

TEST_F(ModelTileOverlayTest, ModelItemsDrawBeforeMeshItemsAndWaitForTheirBytes) {
  std::vector<std::string> drawn;
  // The model's URL is in the cache with no bytes yet.
  overlay_.BuildTileItems({ParseModelTile(ModelInstances(kModelUrl, 1))});
  auto mesh = std::make_shared<GL3DTileMeshOptions>();
  auto model = std::make_shared<GL3DTileModelOptions>();
  model->SetName(kModelUrl);
  auto ready = std::make_shared<GL3DTileModelOptions>();
  // This item brings its own bytes and has no name, so it can draw without the cache.
  ready->SetModelData(ByteStringOf("x"));
  auto other = std::make_shared<GLOverlayOptions>(orvo_common::kTypeMarker);
  overlay_.ApplyVisibleTiles({std::make_shared<TileCoord>(1, 1, 15)});
  auto active = std::static_pointer_cast<GL3DModelTile>(overlay_.ActiveTiles().front());
  // The mesh is listed first although it has to draw last, and the marker options belong to
  // neither kind of item, so theirs must not draw at all.
  active->items = {{mesh, std::make_shared<NotingItem>(&drawn, "mesh")},
                   {model, std::make_shared<NotingItem>(&drawn, "model")},
                   {ready, std::make_shared<NotingItem>(&drawn, "ready")},
                   {other, std::make_shared<NotingItem>(&drawn, "other")}};
  overlay_.DrawTiles();
  EXPECT_TRUE(drawn.empty());  // not loaded yet
  // Set by hand in place of a load task, since the items were put in directly.
  active->loaded.store(true);
  overlay_.DrawTiles();
  EXPECT_EQ(drawn, (std::vector<std::string>{"ready", "mesh"}));
  // Once the model's bytes are in the cache the item takes them and draws.
  RecordingResourceLoader::Answer(owner_.loader.nextId - 1, owner_.loader.requests.at(0).callback, "glb");
  drawn.clear();
  overlay_.DrawTiles();
  // The two model items may come in either order, so only their number and the mesh at the end are
  // checked. Stopping here on a wrong count also keeps `back()` off an empty list.
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn.back(), "mesh");
  // Drawing stored the cached bytes in the options, so the item has them from then on.
  ASSERT_NE(model->ModelData(), nullptr);
  EXPECT_EQ(std::string(model->ModelData()->view()), "glb");
}

TEST_F(ModelTileOverlayTest, TheLoadHookQueuesOnlyReadyDataOfTilesNotLoaded) {
  overlay_.ApplyVisibleTiles({std::make_shared<TileCoord>(3, 4, 15)});
  auto tile = std::static_pointer_cast<GL3DModelTile>(overlay_.ActiveTiles().front());
  const std::string bytes = Buildings("3001", 1);
  auto raw = std::make_shared<RawTileData>();
  ASSERT_TRUE(raw->Allocate(static_cast<int32_t>(bytes.size())));
  memcpy(raw->Buffer(), bytes.data(), bytes.size());
  auto ready = std::make_shared<TileLayerData>(raw);
  // Its raw data has no buffer allocated, unlike `ready`, so it stands for a layer that arrived
  // without bytes.
  auto empty = std::make_shared<TileLayerData>(std::make_shared<RawTileData>());
  auto key = std::make_shared<TileRequestKey>();
  overlay_.OnTileLayerLoaded(tile.get(), nullptr, key);
  overlay_.OnTileLayerLoaded(tile.get(), empty, key);
  EXPECT_EQ(overlay_.TileLoader().Pending(), 0u);
  EXPECT_FALSE(tile->loaded.load());
  overlay_.OnTileLayerLoaded(tile.get(), ready, key);
  // The load runs on another thread. The items are read without a lock, so that has to wait until
  // the flag is seen.
  ASSERT_TRUE(WaitFor([&] { return tile->loaded.load(); }));
  EXPECT_EQ(tile->items.size(), 1u);
  // A loaded tile is not loaded again.
  tile->items.clear();
  overlay_.OnTileLayerLoaded(tile.get(), ready, key);
  EXPECT_EQ(overlay_.TileLoader().Pending(), 0u);
  // The list was emptied while the flag stayed true, so a second load would show up as a refilled
  // list.
  EXPECT_TRUE(tile->items.empty());
}

TEST(GltfResourceRegistryTest, AnswersReachOnlyCallbacksStillAlive) {
  platform::LogCapture log;
  GltfResourceRegistry& registry = GltfResourceRegistry::Get();
  RecordingResourceLoader loader;
  auto kept = std::make_shared<GltfResourceCallback>();
  // The loader is given the registry itself as its callback, as checked below, so an answer finds
  // its `GltfResourceCallback` only through the request id.
  const int32_t keptId = registry.Request(&loader, "https://a.test/kept.glb", kept);
  auto gone = std::make_shared<GltfResourceCallback>();
  const int32_t goneId = registry.Request(&loader, "https://a.test/gone.glb", gone);
  ASSERT_EQ(loader.requests.size(), 2u);
  EXPECT_EQ(loader.requests[0].callback, &registry);
  gone.reset();
  // An answer for a freed callback, or for a cancelled request, finds
  // nothing (the sanitizer sees any touch of freed memory).
  RecordingResourceLoader::Answer(goneId, &registry, "late");
  auto cancelled = std::make_shared<GltfResourceCallback>();
  const int32_t cancelledId = registry.Request(&loader, "https://a.test/c.glb", cancelled);
  registry.Cancel(cancelledId);
  RecordingResourceLoader::Answer(cancelledId, &registry, "late");
  EXPECT_TRUE(cancelled->GetData().empty());
  // Another type is ignored (and ends the request); the model type lands.
  RecordingResourceLoader::Answer(keptId, &registry, "image", orvo_app::kResourceTypeImage);
  EXPECT_TRUE(kept->GetData().empty());
  auto second = std::make_shared<GltfResourceCallback>();
  const int32_t secondId = registry.Request(&loader, "https://a.test/second.glb", second);
  RecordingResourceLoader::Answer(secondId, &registry, "model");
  EXPECT_EQ(second->GetData(), "model");
  // A failure logs once and leaves the bytes.
  auto failing = std::make_shared<GltfResourceCallback>();
  const int32_t failingId = registry.Request(&loader, "https://a.test/f.glb", failing);
  registry.OnFailed(failingId, "404");
  EXPECT_TRUE(log.Contains(kGltfResourceLogTag, "GltfResourceCallback OnFailed: 404"));
  EXPECT_TRUE(failing->GetData().empty());
  // A host that answers inside the request reaches the callback too.
  loader.answerAtOnce = true;
  loader.answerBytes = "at once";
  int loads = 0;
  auto atOnce = std::make_shared<GltfResourceCallback>([&loads] { ++loads; });
  // The answer arrives inside this call, before the loader has returned the id. The registry
  // therefore has to deliver bytes for an id it could not have recorded yet.
  registry.Request(&loader, "https://a.test/now.glb", atOnce);
  EXPECT_EQ(atOnce->GetData(), "at once");
  EXPECT_EQ(loads, 1);
  // Without a loader no request can be made, and -1 is returned in place of an id.
  EXPECT_EQ(registry.Request(nullptr, "https://a.test/x.glb", atOnce), -1);
  // Every request above was answered, cancelled, failed or refused, and an answer of the wrong
  // type or for a freed callback ends its request too, so none may remain.
  EXPECT_EQ(registry.LiveRequests(), 0u);
}

// The glTF items on a real context: the first frame with bytes queues the
// load; then one draw per primitive and batch of instances.
TEST(TileModelItemTest, InstancesDrawInBatchesOncePerPrimitive) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  orvo_owner_test::FlatViewOwner owner(
      orvo_owner_test::FlatView(1e8, 1e8, 64.0).AllMatrices(orvo_render_test::kIdentity));
  GLOverlayMapContext context(&owner, nullptr, nullptr);
  GLRenderContext render;
  context.SetRenderContext(&render);
  context.UpdateMapState();
  // The expected counts hold for a batch limit of 55 to 59 instances: 55 must fit into one batch,
  // and 120 must not fit into two.
  struct Case {
    size_t instances;
    size_t batches;
  } cases[] = {{1, 1}, {55, 1}, {120, 3}};
  for (const Case& c : cases) {
    GL3DTileModelOptions options;
    // All instances share one place, since only their number decides the batches.
    options.SetPositions(std::vector<GeoPosition>(c.instances, GeoPosition(30.0, 120.0)));
    options.SetZoomRange(20.0f, 3.0f);
    options.SetGlbFormat(true);
    GL3DTileModelItem item;
    item.SetOptions(&options);
    item.SetMapContext(&context);
    item.Draw();  // no bytes yet: nothing
    EXPECT_EQ(item.loader()->scene().GetState(), kGltfSceneNew);
    options.SetModelData(ByteStringOf(model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain)));
    item.Draw();
    ASSERT_TRUE(WaitFor([&] { return item.loader()->scene().GetState() != kGltfSceneQueued; }));
    ASSERT_EQ(item.loader()->scene().GetState(), kGltfSceneLoaded);
    // The scene is loaded, but the frame that queued it drew nothing; the next `Draw` is the first
    // that can.
    EXPECT_EQ(item.Draws(), 0);
    item.Draw();
    const auto primitives = static_cast<int64_t>(item.loader()->scene().primitives().size());
    // With no primitives the expected number of draws would be 0 and the check below would prove
    // nothing.
    ASSERT_GT(primitives, 0);
    EXPECT_EQ(item.BatchCount(), c.batches) << c.instances;
    EXPECT_EQ(item.Draws(), primitives * static_cast<int64_t>(c.batches)) << c.instances;
  }
  // Each primitive takes its own node's transform: a second primitive moved
  // along x draws with the instances' placements times that move.
  {
    GL3DTileModelOptions options;
    options.SetPositions({GeoPosition(30.0, 120.0), GeoPosition(30.001, 120.001)});
    options.SetZoomRange(20.0f, 3.0f);
    options.SetGlbFormat(true);
    options.SetRotation(90.0, 0.0, 30.0);
    options.SetModelData(ByteStringOf(model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain)));
    GL3DTileModelItem item;
    item.SetOptions(&options);
    item.SetMapContext(&context);
    item.Draw();
    ASSERT_TRUE(WaitFor([&] { return item.loader()->scene().GetState() != kGltfSceneQueued; }));
    std::vector<GLTFPrimitiveRecord>& records = item.loader()->scene().primitives();
    ASSERT_FALSE(records.empty());
    // Has to be a copy: `push_back` may move the records, which would leave a reference to the
    // first one dangling.
    GLTFPrimitiveRecord moved = records.front();
    // Stored column by column, so the translation sits in elements 12 to 14; here it is 2.5 along
    // x.
    std::vector<float> shift = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2.5f, 0, 0, 1};
    moved.nodeTransform = shift;
    records.push_back(moved);
    item.Draw();
    const std::vector<float>& placed = item.BatchPlacements(0);
    const std::vector<float>& drawn = item.BatchMatrices(0);
    // Two instances of 16 floats each. These are the matrices of one primitive, the appended one
    // that is drawn last.
    ASSERT_EQ(drawn.size(), 32u);
    for (size_t k = 0; k < 2; ++k) {
      float expected[16];
      // The placement is the left factor, so the node's move happens in the model's own space and
      // is then turned and scaled with the instance. Swapping the factors would shift along the
      // world's x axis instead.
      GLMatrixArray::Multiply(expected, 0, &placed[k * 16], 0, shift.data(), 0);
      for (int e = 0; e < 16; ++e) EXPECT_FLOAT_EQ(drawn[k * 16 + e], expected[e]) << k << " " << e;
    }
  }
  // Bytes that do not load leave the item without draws for good.
  GL3DTileModelOptions broken;
  broken.SetPositions({GeoPosition(30.0, 120.0)});
  broken.SetZoomRange(20.0f, 3.0f);
  broken.SetModelData(ByteStringOf("not a model"));
  GL3DTileModelItem item;
  item.SetOptions(&broken);
  item.SetMapContext(&context);
  item.Draw();
  ASSERT_TRUE(WaitFor([&] { return item.loader()->scene().GetState() != kGltfSceneQueued; }));
  EXPECT_EQ(item.loader()->scene().GetState(), kGltfSceneFailed);
  // A further frame with the same bytes must not draw the failed scene.
  item.Draw();
  EXPECT_EQ(item.Draws(), 0);
}

}  // namespace
}  // namespace model_tile_overlay_test
