// The SDK map-engine wrapper over an inner engine of a test hub: the frame
// sizes of the inner view and the wrapper, its own map state, the host's
// provider list deciding whether the inner map is rendered, the base-map
// switch, and what of the inner engine's callback reaches the host; the
// engine container drawn once per frame whoever asks for its passes, and
// image tiles and a ground image filed into it drawn on OpenGL ES 3 at the
// wrapper's camera and read back.
#include "engine/sdk/orvo_sdk_map_engine.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/core/gl_overlay_dispatcher.h"
#include "OrvoCommon/core/gl_terrain_heights.h"
#include "OrvoCommon/core/gl_tile_keys.h"
#include "OrvoCommon/gl_ground_overlay.h"
#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_kinds_factory.h"
#include "OrvoCommon/gl_tile_data.h"
#include "OrvoCommon/gl_tile_overlay_options.h"
#include "OrvoCommon/line/gl_line_constants.h"
#include "OrvoCommon/render/gl_texture.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "OrvoCommon/screen/gl_sprite_overlay.h"
#include "OrvoCommon/style/gl_overlay_image_cache.h"
#include "OrvoCommon/style/sdk_map_state.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"
#include "OrvoCommon/tests/gl_point_test_support.h"
#include "OrvoCommon/tile/gl_contour_line_layer.h"
#include "OrvoCommon/tile/gl_tile_loader.h"
#include "OrvoCommon/tile/gl_tile_overlay.h"
#include "OrvoEngineOpenAdapter/open_storage/open_storage.h"
#include "app/geo_conversions.h"
#include "devkit/egl/png_writer.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_dem.h"
#include "engine/map_state_accessor.h"
#include "engine/map_view_entry.h"
#include "engine/orvo_controller_hub.h"
#include "engine/sdk/orvo_sdk_map_state.h"
#include "engine/sdk/terrain_map_texture_manager.h"
#include "engine/sdk/terrain_tile_provider.h"
#include "engine/tests/engine_callback_fakes.h"
#include "engine/veld_orvo_engine.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/view/map_view.h"
#include "qtk/tests/temp_dir.h"
#include "qtk/thread/executor.h"
#include "qtk/tile_math.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

constexpr int32_t kWrapperTestEngineId = 1;

// The host: its provider list, and the stages and clicks it hears.
class WrapperHost : public engine_test::ListeningEngineCallback {
 public:
  std::vector<OrvoTileProviderEntry> getTileProviderList() override {
    ++listAsked;
    return providers;
  }
  void onMapRender(int32_t, int32_t stage) override { stages.push_back(stage); }
  void onMapPOIClick(int32_t, const std::vector<ClickedPoiInfo>&) override { ++poiClicks; }
  void onMapBlandClick(int32_t, double, double) override { ++blankClicks; }
  std::vector<orvo_common::ImageRef> getSkyBoxImages() override {
    ++skyAsked;
    return sky;
  }
  orvo_common::ImageRef getDefaultTerrainImage() override {
    ++terrainImageAsked;
    return terrainImage;
  }
  std::shared_ptr<GLTileProvider> getTerrainTileProvider() override { return terrain; }
  bool getStorageInitParam(OrvoStorageInitParam* out) override {
    if (storage.path.empty()) return false;
    *out = storage;
    return true;
  }

  std::vector<OrvoTileProviderEntry> providers;
  std::vector<int32_t> stages;
  int32_t listAsked = 0;
  int32_t poiClicks = 0;
  int32_t blankClicks = 0;
  std::vector<orvo_common::ImageRef> sky;
  int32_t skyAsked = 0;
  orvo_common::ImageRef terrainImage;
  int32_t terrainImageAsked = 0;
  std::shared_ptr<GLTileProvider> terrain;
  OrvoStorageInitParam storage;
};

class SdkMapEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(hub_.getController()->initialize(veld::MapEnv())); }

  // A wrapper whose inner engine has a view of the test hub.
  std::unique_ptr<OrvoSdkMapEngine> MakeWrapper(int32_t width, int32_t height) {
    auto wrapper = std::make_unique<OrvoSdkMapEngine>(true);
    wrapper->getInnerEngine()->viewBinding().setHubForTest(&hub_);
    wrapper->setEngineCallback(&host_);
    EngineInitRecord record;
    record.deviceFloat = 2.5f;
    wrapper->init(&record);
    wrapper->createEngineWithFrame(kWrapperTestEngineId, 0, 0, width, height, width, height, 2);
    return wrapper;
  }

  // A wrapper over the host's terrain (its DEM provider and the terrain's
  // sources) whose overlay images come from `images` (the caller keeps them).
  std::unique_ptr<OrvoSdkMapEngine> MakeTerrainWrapper(int32_t side,
                                                       const std::shared_ptr<GLOverlayResourceProvider>& images);

  // A headless context of the size given; false without OpenGL ES 3.
  static bool StartEgl(devkit::HeadlessEgl* egl, int width, int height) {
    devkit::HeadlessEglOptions options;
    options.width = width;
    options.height = height;
    return egl->Init(options) && egl->es_major_version() >= 3;
  }

  // `frames` wrapper frames of `side` pixels square over the clear colour
  // (magenta).
  static void RenderFrames(OrvoSdkMapEngine* wrapper, int side, int frames) {
    for (int pass = 0; pass < frames; ++pass) {
      glViewport(0, 0, side, side);
      orvo_render_test::ClearTo(1.0f, 0.0f, 1.0f, 1.0f);
      wrapper->render(kWrapperTestEngineId);
    }
  }

  veld::maptest::MapLogCapture log_;
  OrvoControllerHub hub_;
  WrapperHost host_;
};

TEST_F(SdkMapEngineTest, TheInnerViewIs256SquareWhileTheWrapperKeepsTheHostsSize) {
  std::unique_ptr<OrvoSdkMapEngine> wrapper = MakeWrapper(1080, 1920);
  const OrvoSize2D inner = wrapper->getInnerEngine()->getViewSize();
  EXPECT_EQ(256.0, inner.width);
  EXPECT_EQ(256.0, inner.height);
  const OrvoSize2D own = wrapper->getViewSize();
  EXPECT_EQ(1080.0, own.width);
  EXPECT_EQ(1920.0, own.height);
  EXPECT_EQ(1080.0, wrapper->MapTextureManager()->SurfaceWidth());
  EXPECT_EQ(kWrapperTestEngineId, wrapper->MapTextureManager()->EngineId());
  EXPECT_EQ(1080, wrapper->Style()->viewportWidth());
  EXPECT_FLOAT_EQ(2.5f, wrapper->getDeviceFloat());
  EXPECT_EQ(kWrapperTestEngineId, wrapper->getEngineId());
}

TEST_F(SdkMapEngineTest, TheOwnMapStateServesEveryIdAndNewStatesAreCopies) {
  std::unique_ptr<OrvoSdkMapEngine> wrapper = MakeWrapper(64, 64);
  orvo_app::MapStateAccessor* own = wrapper->getCurrentMapState(0);
  ASSERT_NE(nullptr, own);
  EXPECT_EQ(own, wrapper->getCurrentMapState(77));
  EXPECT_EQ(nullptr, own->posture());
  wrapper->destroyMapState(own);  // nothing
  own->setMapZoomer(12.0f);
  EXPECT_FLOAT_EQ(12.0f, wrapper->getMapZoomer());

  orvo_app::MapStateAccessor* copy = wrapper->newMapState(0);
  ASSERT_NE(nullptr, copy);
  EXPECT_NE(own, copy);
  EXPECT_FLOAT_EQ(12.0f, copy->getMapZoomer());
  copy->setMapZoomer(15.0f);
  EXPECT_FLOAT_EQ(12.0f, wrapper->getMapZoomer());
  wrapper->destroyMapState(copy);
  // A state the wrapper did not make is left to its owner.
  OrvoSdkMapState foreign(wrapper->Style());
  wrapper->destroyMapState(&foreign);
  EXPECT_FLOAT_EQ(12.0f, foreign.getMapZoomer());
}

TEST_F(SdkMapEngineTest, AHostProviderOfKindFourKeepsTheInnerMapFromRendering) {
  struct Case {
    const char* name;
    std::vector<OrvoTileProviderEntry> providers;
    bool labels;
    int32_t mode;
    bool innerFollows;
  };
  const Case cases[] = {
      {"no provider of kind 4", {{2, 1}}, true, kSdkProviderModeNone, true},
      {"a provider of kind 4", {{2, 1}, {kTileProviderKindSdkDrawn, 2}}, true, kSdkProviderModeGles, false},
      {"base map switched off", {}, false, kSdkProviderModeNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_ = WrapperHost();
    host_.providers = c.providers;
    std::unique_ptr<OrvoSdkMapEngine> wrapper = MakeWrapper(64, 64);
    if (!c.labels) wrapper->setLabelEnable(kWrapperTestEngineId, false);
    orvo_app::MapStateAccessor* inner = wrapper->getInnerEngine()->getCurrentMapState(kSdkInnerMapStateId);
    ASSERT_NE(nullptr, inner);
    const orvo_app::MapStatePoint before = inner->getMapCenter();
    wrapper->getCurrentMapState(0)->setMapCenter(before.x + 4096.0, before.y + 2048.0);
    wrapper->getCurrentMapState(0)->setMapZoomer(14.0f);
    wrapper->render(kWrapperTestEngineId);
    wrapper->render(kWrapperTestEngineId);
    EXPECT_EQ(c.mode, wrapper->ProviderMode());
    auto* terrain = dynamic_cast<TerrainTileOverlay*>(wrapper->Dispatcher()->TerrainOverlay());
    ASSERT_NE(nullptr, terrain);
    EXPECT_EQ(c.mode, terrain->TextureSourceMode()) << "the terrain draws in the wrapper's mode";
    EXPECT_EQ(1, host_.listAsked) << "the list is asked once per wrapper";
    const orvo_app::MapStatePoint after = inner->getMapCenter();
    EXPECT_EQ(c.innerFollows, after.x == before.x + 4096.0) << after.x - before.x;
    // The host hears stages 4 to 7 and 13 of each frame either way.
    EXPECT_EQ(std::vector<int32_t>({4, 5, 6, 7, 13, 4, 5, 6, 7, 13}), host_.stages);
  }
}

// The first frame makes the auxiliary overlays of the SDK tiles' kinds: the
// terrain answers height queries and takes the host's default terrain
// image, and the sky box takes the host's faces, each asked once.
TEST_F(SdkMapEngineTest, TheFirstFrameMakesTheTerrainAndTheSkyBoxWithTheHostsFaces) {
  for (int i = 0; i < 6; ++i) host_.sky.push_back(orvo_render_test::WhiteImage(9100 + i));
  host_.terrainImage = orvo_render_test::WhiteImage(9200);
  std::unique_ptr<OrvoSdkMapEngine> wrapper = MakeWrapper(64, 64);
  GLOverlayDispatcher* dispatcher = wrapper->Dispatcher();
  ASSERT_NE(nullptr, dispatcher);
  EXPECT_EQ(nullptr, dispatcher->SkyBox());
  wrapper->render(kWrapperTestEngineId);
  wrapper->render(kWrapperTestEngineId);
  auto* terrain = dynamic_cast<TerrainTileOverlay*>(dispatcher->TerrainOverlay());
  ASSERT_NE(nullptr, terrain);
  EXPECT_EQ(host_.terrainImage, terrain->DefaultTerrainImage());
  EXPECT_EQ(1, host_.terrainImageAsked);
  ASSERT_NE(nullptr, dispatcher->SkyBox());
  EXPECT_EQ(6u, dispatcher->SkyBox()->FaceCount());
  EXPECT_EQ(1, host_.skyAsked);
}

TEST_F(SdkMapEngineTest, TheLabelSwitchReachesTheDispatcherOncePerChange) {
  std::unique_ptr<OrvoSdkMapEngine> wrapper = MakeWrapper(64, 64);
  EXPECT_TRUE(wrapper->Dispatcher()->SpriteSwitch());
  wrapper->Dispatcher()->SetSpriteSwitch(true);
  wrapper->setLabelEnable(kWrapperTestEngineId, true);  // unchanged: nothing
  wrapper->Dispatcher()->SetSpriteSwitch(false);
  wrapper->setLabelEnable(kWrapperTestEngineId, true);
  EXPECT_FALSE(wrapper->Dispatcher()->SpriteSwitch()) << "the same flag is not passed on";
  wrapper->setLabelEnable(kWrapperTestEngineId, false);
  wrapper->setLabelEnable(kWrapperTestEngineId, true);
  EXPECT_TRUE(wrapper->Dispatcher()->SpriteSwitch());
}

TEST_F(SdkMapEngineTest, TheInnerCallbackForwardsToTheHostExceptWhatTheWrapperDrops) {
  std::unique_ptr<OrvoSdkMapEngine> wrapper = MakeWrapper(64, 64);
  IOrvoEngineCallback* asInner = wrapper->getInnerEngine()->getEngineCallback();
  ASSERT_EQ(static_cast<IOrvoEngineCallback*>(wrapper.get()), asInner);
  asInner->onMapBlandClick(kWrapperTestEngineId, 1.0, 2.0);
  asInner->onMapPOIClick(kWrapperTestEngineId, {});
  asInner->onMapRender(kWrapperTestEngineId, 8);
  asInner->onMapRender(kWrapperTestEngineId, 5);
  EXPECT_EQ(1, host_.blankClicks);
  EXPECT_EQ(0, host_.poiClicks);
  EXPECT_TRUE(host_.stages.empty()) << "inner stages are the wrapper's";
  EXPECT_EQ(host_.listener, asInner->getResourceListener());
  wrapper->setEngineCallback(nullptr);
  EXPECT_TRUE(asInner->getTileProviderList().empty());
}

// An overlay that counts its draws.
class CountingOverlay : public GLOverlay {
 public:
  void Draw() override { ++draws; }
  int draws = 0;
};

// The levels the overlay layer's five render types draw, in its order.
constexpr int32_t kLayerLevels[] = {1, 2, 4, 7, 8, 9, 5, 6};
// The inner map's stages at which the wrapper draws the engine container.
constexpr int32_t kInnerOverlayStages[] = {4, 5, 6, 7};

TEST_F(SdkMapEngineTest, TheEngineContainerIsDrawnOncePerFrameWhoeverAsksForItsPasses) {
  struct Case {
    const char* name;
    std::vector<OrvoTileProviderEntry> providers;  // kind 4: the inner map is not rendered
    bool innerStages;
    bool layerPasses;
  };
  const Case cases[] = {
      {"the inner map's stages, then the layer's passes", {}, true, true},
      {"the layer's passes alone", {{kTileProviderKindSdkDrawn, 1}}, false, true},
      {"the inner map's stages alone", {}, true, false},
  };
  constexpr int kFrames = 3;
  const double world[4] = {0.0, 0.0, orvo_common::kWorldWidthLevel20, orvo_common::kWorldWidthLevel20};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_ = WrapperHost();
    host_.providers = c.providers;
    std::unique_ptr<OrvoSdkMapEngine> wrapper = MakeWrapper(64, 64);
    GLOverlayDispatcher* dispatcher = wrapper->Dispatcher();
    ASSERT_NE(nullptr, dispatcher->EngineContainer());
    orvo_owner_test::NoOverlaysListener listener;
    dispatcher->SetListener(&listener);
    std::unique_ptr<GLOverlayOptions> line = CreateOptionsOfTypeCode(orvo_common::kTypePolyline);
    std::unique_ptr<GLOverlayOptions> point = CreateOptionsOfTypeCode(orvo_common::kTypeMarker);
    CountingOverlay lineOverlay;
    CountingOverlay pointOverlay;
    for (GLOverlayOptions* o : {line.get(), point.get()}) o->SetPoints(world, 2, true);
    ASSERT_TRUE(dispatcher->Add(line.get(), &lineOverlay));
    ASSERT_TRUE(dispatcher->Add(point.get(), &pointOverlay));
    ASSERT_EQ(&lineOverlay, dispatcher->EngineContainer()->Find(line.get()));
    ASSERT_EQ(&pointOverlay, dispatcher->OwnContainer()->Find(point.get()));

    for (int frame = 1; frame <= kFrames; ++frame) {
      wrapper->render(kWrapperTestEngineId);
      // As the inner map's render calls its callback.
      if (c.innerStages) {
        for (int32_t stage : kInnerOverlayStages) wrapper->onMapRender(kWrapperTestEngineId, stage);
      }
      if (c.layerPasses) {
        for (int32_t level : kLayerLevels) dispatcher->Draw(level);
      }
      EXPECT_EQ(frame, lineOverlay.draws) << "frame " << frame;
      // The point kinds are the layer's to draw.
      EXPECT_EQ(c.layerPasses ? frame : 0, pointOverlay.draws) << "frame " << frame;
    }
    dispatcher->Remove(line.get());
    dispatcher->Remove(point.get());
    dispatcher->SetListener(nullptr);
  }
}

// Answers every tile at once with one pixel whose colour tells the parity
// of the tile's column and row, so the four tiles about a corner differ.
class ParityTileProvider : public GLTileProvider {
 public:
  static orvo_render_test::Rgba ColourOf(int64_t x, int64_t y) {
    const bool oddX = (x & 1) != 0;
    const bool oddY = (y & 1) != 0;
    if (oddX && oddY) return {255, 255, 255, 255};
    if (oddX) return {0, 255, 0, 255};
    if (oddY) return {0, 0, 255, 255};
    return {255, 0, 0, 255};
  }
  int32_t TileWidth() override { return 256; }
  int32_t TileHeight() override { return 256; }
  void RequestTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) override {
    const orvo_render_test::Rgba c = ColourOf(key->coord->x, key->coord->y);
    orvo_common::ImageRef image = orvo_point_test::SolidImage(
        131000 + static_cast<uint64_t>(((key->coord->x & 1) << 1) | (key->coord->y & 1)), 1, 1, c.r, c.g, c.b);
    handle.OnLoaded(std::make_shared<TileLayerData>(std::shared_ptr<TileData>(std::make_shared<BitmapTileData>(image))),
                    kTileStatusLoaded);
  }
};

// What the app files through the wrapper into the engine container, image
// tiles and a ground image, lands where the wrapper's camera (the camera
// the app reads and its markers follow) puts it, also far from the centre
// of a frame that is neither the inner view's size nor square.
TEST_F(SdkMapEngineTest, TheEngineContainersTilesAndGroundImagesStandWhereTheWrappersCameraPutsThem) {
  constexpr int kWidth = 512;
  constexpr int kHeight = 384;
  devkit::HeadlessEgl egl;
  if (!StartEgl(&egl, kWidth, kHeight)) GTEST_SKIP() << "no OpenGL ES 3 context";
  std::unique_ptr<OrvoSdkMapEngine> wrapper = MakeWrapper(kWidth, kHeight);
  GLOverlayDispatcher* dispatcher = wrapper->Dispatcher();
  orvo_owner_test::NoOverlaysListener listener;
  dispatcher->SetListener(&listener);
  // Level-17 tiles; the centre 150 px east and 100 px south of a tile
  // corner, so the corner stands in the frame's north-west quarter.
  constexpr float kZoom = 17.0f;
  constexpr int32_t kLevel = 17;
  const double tile = ldexp(256.0, 20 - kLevel);
  const int64_t column = static_cast<int64_t>(floor(orvo_point_test::kCentreX / tile));
  const int64_t row = static_cast<int64_t>(floor(orvo_point_test::kCentreY / tile));
  const double cornerX = static_cast<double>(column) * tile;
  const double cornerY = static_cast<double>(row) * tile;
  orvo_app::MapStateAccessor* state = wrapper->getCurrentMapState(0);
  state->setMapZoomer(kZoom);
  const double unit = wrapper->getGLUnitWithWin(1, kZoom);
  ASSERT_GT(unit, 0.0);
  state->setMapCenter(cornerX + 150.0 * unit, cornerY + 100.0 * unit);

  std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 4);
  // A frame as the host draws it: the wrapper's render, then the overlay
  // layer's passes.
  auto drawFrames = [&](int count) {
    for (int i = 0; i < count; ++i) {
      glViewport(0, 0, kWidth, kHeight);
      orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
      wrapper->render(kWrapperTestEngineId);
      for (int32_t level : kLayerLevels) dispatcher->Draw(level);
    }
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
  };
  // Screen points, y down the screen.
  auto pixel = [&](float x, float y) {
    const int col = static_cast<int>(floorf(x));
    const int glRow = kHeight - 1 - static_cast<int>(floorf(y));
    const uint8_t* p = &frame[(static_cast<size_t>(glRow) * kWidth + col) * 4];
    return orvo_render_test::Rgba{p[0], p[1], p[2], p[3]};
  };

  {
    SCOPED_TRACE("image tiles");
    GLTileOverlayOptions tileOptions;
    tileOptions.SetTileProvider(std::make_shared<ParityTileProvider>());
    GLImageTileOverlay tiles;
    tiles.ApplyOptions(&tileOptions);
    ASSERT_TRUE(dispatcher->Add(&tileOptions, &tiles));
    ASSERT_EQ(&tiles, dispatcher->EngineContainer()->Find(&tileOptions));
    drawFrames(2);  // the first frame asks for the tiles
    float sx = 0.0f, sy = 0.0f;
    wrapper->p20ToScreenPoint(cornerX, cornerY, 0.0, &sx, &sy);
    EXPECT_NEAR(kWidth / 2 - 150, sx, 1.0f);
    EXPECT_NEAR(kHeight / 2 - 100, sy, 1.0f);
    constexpr float kStep = 4.0f;
    struct Probe {
      float dx, dy;
      int64_t column, row;
      const char* where;
    };
    const Probe probes[] = {{-kStep, -kStep, column - 1, row - 1, "north-west of the corner"},
                            {kStep, -kStep, column, row - 1, "north-east"},
                            {-kStep, kStep, column - 1, row, "south-west"},
                            {kStep, kStep, column, row, "south-east"}};
    for (const Probe& p : probes) {
      const orvo_render_test::Rgba want = ParityTileProvider::ColourOf(p.column, p.row);
      const orvo_render_test::Rgba got = pixel(sx + p.dx, sy + p.dy);
      EXPECT_TRUE(want.r == got.r && want.g == got.g && want.b == got.b)
          << p.where << ": " << int(got.r) << "," << int(got.g) << "," << int(got.b);
    }
    dispatcher->Remove(&tileOptions);
    tiles.Release();
  }
  {
    SCOPED_TRACE("a ground image");
    constexpr float kLeft = 320, kTop = 220, kRight = 448, kBottom = 320;
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    wrapper->screenToP20Point(kLeft, kTop, &x1, &y1);
    wrapper->screenToP20Point(kRight, kBottom, &x2, &y2);
    GLGroundOverlayOptions groundOptions;
    groundOptions.SetBounds(x1, y1, x2, y2);
    GLGroundOverlay ground;
    ground.SetOptions(&groundOptions);
    ground.SetImage(orvo_point_test::SolidImage(121200, 4, 4, 255, 0, 0));
    ASSERT_TRUE(dispatcher->Add(&groundOptions, &ground));
    ASSERT_EQ(&ground, dispatcher->EngineContainer()->Find(&groundOptions)) << "a ground image is not a point kind";
    drawFrames(1);
    int left = kWidth, right = -1, top = kHeight, bottom = -1, red = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const orvo_render_test::Rgba p = pixel(static_cast<float>(x), static_cast<float>(y));
        if (p.r != 255 || p.g != 0 || p.b != 0) continue;
        ++red;
        left = std::min(left, x);
        right = std::max(right, x + 1);
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
      }
    }
    EXPECT_NEAR(kLeft, left, 1);
    EXPECT_NEAR(kRight, right, 1);
    EXPECT_NEAR(kTop, top, 1);
    EXPECT_NEAR(kBottom, bottom, 1);
    EXPECT_EQ((right - left) * (bottom - top), red) << "a solid rectangle";
    dispatcher->Remove(&groundOptions);
    ground.ReleaseTexture();
  }
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
  dispatcher->SetListener(nullptr);
}

// Records the zoom and the screen width of its container's camera at
// each draw.
class CameraRecordingOverlay : public GLOverlay {
 public:
  void Draw() override {
    const GLOverlayMapContext* context = GetMapContext();
    seen.push_back({context->GetZoom(), context->GetScreenSize()[0]});
  }
  struct Seen {
    float zoom;
    double width;
  };
  std::vector<Seen> seen;
};

// An engine whose every render ends with its container's passes drawn as
// the wrapper draws them at the engine's stages.
class StagedEngine : public VeldOrvoEngine {
 public:
  StagedEngine() : VeldOrvoEngine(true) {}
  void render(int32_t engineId) override {
    VeldOrvoEngine::render(engineId);
    ++renders;
    for (int32_t level : kLayerLevels) getGlOverlayContainer()->Draw(level);
  }
  int renders = 0;
};

// The terrain's map textures show the engine's map at each layer's own
// camera, and what its container draws into them follows that camera even
// while the container takes another map's camera for that map's frames;
// that camera is back once the textures are drawn.
TEST_F(SdkMapEngineTest, TheMapTexturesTakeTheEngineContainerAtTheLayersCamera) {
  devkit::HeadlessEgl egl;
  if (!StartEgl(&egl, 256, 256)) GTEST_SKIP() << "no OpenGL ES 3 context";
  StagedEngine engine;
  engine.viewBinding().setHubForTest(&hub_);
  EngineInitRecord record;
  engine.init(&record);
  engine.createEngineWithFrame(kWrapperTestEngineId, 0, 0, 256, 256, 256, 256, 2);
  GLOverlayContainer* container = engine.getGlOverlayContainer();
  ASSERT_NE(nullptr, container);
  orvo_owner_test::NoOverlaysListener listener;
  container->SetListener(&listener);
  std::unique_ptr<GLOverlayOptions> line = CreateOptionsOfTypeCode(orvo_common::kTypePolyline);
  const double world[4] = {0.0, 0.0, orvo_common::kWorldWidthLevel20, orvo_common::kWorldWidthLevel20};
  line->SetPoints(world, 2, true);
  CameraRecordingOverlay recording;
  ASSERT_TRUE(container->Add(line.get(), &recording));
  const double cx = orvo_point_test::kCentreX, cy = orvo_point_test::kCentreY;
  // The other map's camera: 512 pixels at zoom 15.5.
  orvo_owner_test::FlatView frameView(cx, cy, 512.0, 2.0);
  frameView.zoom = 15.5f;
  orvo_owner_test::FlatViewOwner frameCamera(frameView);
  OverlayContainerOwner* owner = container->GetMapContext()->GetOwnerEngine();
  owner->SetFrameCamera(&frameCamera);
  container->Draw(line->GetLevel());
  ASSERT_EQ(1u, recording.seen.size());
  EXPECT_FLOAT_EQ(15.5f, recording.seen[0].zoom) << "the frame camera's";
  EXPECT_EQ(512.0, recording.seen[0].width);

  // A layer of 64 x 32 level-12 pixels about the centre.
  constexpr float kLayerZoom = 12.0f;
  auto layer = std::make_shared<TerrainLayer>();
  const double unit = ldexp(1.0, 20 - static_cast<int32_t>(kLayerZoom));
  const double halfW = 32.0 * unit, halfH = 16.0 * unit;
  const double xs[4] = {cx - halfW, cx + halfW, cx + halfW, cx - halfW};
  const double ys[4] = {cy - halfH, cy - halfH, cy + halfH, cy + halfH};
  for (int32_t c = 0; c < 4; ++c) {
    layer->cornerX[c] = xs[c];
    layer->cornerY[c] = ys[c];
  }
  layer->width = 2.0 * halfW;
  layer->height = 2.0 * halfH;
  layer->zoom = kLayerZoom;
  layer->type = kTerrainTextureLayerType;
  TerrainMapTextureManager manager(&engine);
  manager.SetEngineId(kWrapperTestEngineId);
  recording.seen.clear();
  manager.Update({layer});
  ASSERT_EQ(1, engine.renders) << "the layer's texture is drawn";
  ASSERT_EQ(1u, manager.Textures().size());
  double textureWidth = 0.0, textureHeight = 0.0;
  manager.Textures()[0]->GetSize(&textureWidth, &textureHeight);
  ASSERT_FALSE(recording.seen.empty());
  for (const CameraRecordingOverlay::Seen& seen : recording.seen) {
    EXPECT_FLOAT_EQ(kLayerZoom, seen.zoom) << "the engine's own camera, at the layer's zoom";
    EXPECT_EQ(static_cast<double>(static_cast<uint32_t>(textureWidth)), seen.width) << "over the texture";
  }
  EXPECT_EQ(&frameCamera, owner->FrameCamera()) << "back for the next frame";
  owner->SetFrameCamera(nullptr);
  container->Remove(line.get());
  container->SetListener(nullptr);
}

// A terrain that covers the frame in blue and stands at height 0
// everywhere, made by the dispatcher on the first frame.
class WrapperFlatTerrain : public GLOverlay, public GLTerrainHeights {
 public:
  void Draw() override { orvo_render_test::ClearTo(0.0f, 0.0f, 1.0f, 1.0f); }
  bool GetAltitude(float* out, int64_t, int64_t, int32_t) override {
    *out = 0.0f;
    return true;
  }
};

std::unique_ptr<GLOverlay> MakeWrapperFrameOverlay(int32_t typeCode) {
  if (typeCode == orvo_common::kTypeTerrain) return std::make_unique<WrapperFlatTerrain>();
  return CreateTileOverlayOfTypeCode(typeCode);
}

// The host's icons: "peak" is green; no text.
class WrapperIcons : public GLHostIconSource {
 public:
  std::shared_ptr<GLOverlayImage> GetIconImage(const std::string& name) override {
    if (name != "peak") return nullptr;
    std::vector<uint8_t> green;
    for (int i = 0; i < 4; ++i) green.insert(green.end(), {0, 255, 0, 255});
    return orvo_common::MakeSharedImage(2, 2, green);
  }
};

// The container's images come from the host's service.
class WrapperNoImages : public GLOverlayResourceProvider {
 public:
  std::shared_ptr<GLOverlayImage> GetBuiltInImage(int32_t) override { return nullptr; }
  std::shared_ptr<GLOverlayImage> GetImageForRequest(const GLImageRequest&) override { return nullptr; }
  bool RequestResource(const GLResourceRequest&, uint64_t) override { return false; }
};

// Category 700 drawn as a square "peak" icon of `side` pixels at every zoom.
orvo_common::PoiIconStyleTable WrapperPeakStyles(int side) {
  auto style = std::make_shared<orvo_common::PoiIconStyleEntry>();
  style->mainKey = 700;
  orvo_common::PoiIconStyle peak;
  peak.iconId = 1;
  peak.iconName = "peak";
  peak.iconWidth = peak.iconHeight = side;
  peak.iconBaseSize = orvo_common::kPoiIconBaseSize;
  style->styles.push_back(peak);
  style->zoomIndex.fill(0);
  orvo_common::PoiIconStyleTable styles;
  styles[orvo_common::poiCategoryKey(700, 0)] = style;
  return styles;
}

class WrapperPois : public PoiFeatureSource {
 public:
  bool QueryPoiFeatures(PoiFeatureList* out, const std::vector<uint64_t>&) override {
    out->insert(out->end(), features.begin(), features.end());
    return !features.empty();
  }
  PoiFeatureList features;
};

// The wrapper's own frame: the terrain in pass 0, then, after the host's
// stages 4 and 5, pass 3 with the sprites of the map-texture manager's
// view, lifted by that terrain and projected by the wrapper's camera.
TEST_F(SdkMapEngineTest, TheWrappersFrameDrawsThePoiSpritesOverItsTerrain) {
  constexpr int kSide = 256;
  constexpr int kIconSide = 16;
  devkit::HeadlessEgl egl;
  if (!StartEgl(&egl, kSide, kSide)) GTEST_SKIP() << "no OpenGL ES 3 context";
  auto icons = std::make_shared<WrapperIcons>();
  SetGLHostIconSource(icons);
  std::unique_ptr<OrvoSdkMapEngine> wrapper = MakeWrapper(kSide, kSide);
  GLOverlayDispatcher* dispatcher = wrapper->Dispatcher();
  GLSpriteOverlay* sprites = dispatcher->Sprites();
  ASSERT_NE(nullptr, sprites);
  EXPECT_EQ(static_cast<PoiFeatureSource*>(wrapper->getInnerEngine()), sprites->PoiSource())
      << "the sprites take the inner map's POIs";
  dispatcher->SetOverlayMaker(MakeWrapperFrameOverlay);
  auto images = std::make_shared<WrapperNoImages>();  // the style keeps it weakly
  dispatcher->GetStyleConfig()->SetResourceProvider(images);
  // The inner map of the test hub has no POI data: the frame's POIs are
  // the test's.
  WrapperPois pois;
  sprites->SetPoiSource(&pois);
  orvo_common::PoiIconStyleTable styles = WrapperPeakStyles(kIconSide);
  sprites->SetPoiStyles(&styles);

  const double cx = orvo_point_test::kCentreX, cy = orvo_point_test::kCentreY;
  wrapper->getCurrentMapState(0)->setMapCenter(cx, cy);
  wrapper->getCurrentMapState(0)->setMapZoomer(14.0f);
  auto poi = std::make_shared<PoiFeature>();
  poi->x = cx;
  poi->y = cy;
  poi->key = PoiFeatureKey(cx, cy);
  poi->type = 700;
  poi->priority = 1;
  poi->maxZoom = 20.0f;
  pois.features.push_back(poi);
  glViewport(0, 0, kSide, kSide);
  wrapper->render(kWrapperTestEngineId);  // makes the terrain

  // One terrain layer about the centre gives the manager its view.
  auto layer = std::make_shared<TerrainLayer>();
  layer->width = layer->height = 2.0e5;
  const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int c = 0; c < 4; ++c) {
    layer->cornerX[c] = cx + corners[c][0] * 1.0e5;
    layer->cornerY[c] = cy + corners[c][1] * 1.0e5;
  }
  layer->zoom = 14.0f;
  struct Case {
    const char* what;
    bool layers;
    bool spriteSwitch;
    bool iconDrawn;
  };
  const Case cases[] = {
      {"no terrain layer: no view, no sprite", false, true, false},
      {"the layer's view: the icon over the terrain", true, true, true},
      {"the label switch off: no sprite", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.layers) wrapper->MapTextureManager()->Update({layer});
    wrapper->setLabelEnable(kWrapperTestEngineId, c.spriteSwitch);
    glViewport(0, 0, kSide, kSide);
    orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
    wrapper->render(kWrapperTestEngineId);
    float sx = 0.0f, sy = 0.0f;
    wrapper->p20ToScreenPoint(cx, cy, 0.0, &sx, &sy);
    ASSERT_GT(sx, kIconSide);
    ASSERT_LT(sx, kSide - kIconSide);
    ASSERT_GT(sy, 2 * kIconSide);
    ASSERT_LT(sy, kSide - kIconSide);
    std::vector<uint8_t> frame(static_cast<size_t>(kSide) * kSide * 4);
    glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    // (x, y) down the screen.
    auto at = [&frame](int x, int y) { return &frame[(static_cast<size_t>(kSide - 1 - y) * kSide + x) * 4]; };
    // The icon stands on its point: its middle is half its side above.
    const uint8_t* icon = at(static_cast<int>(sx), static_cast<int>(sy) - kIconSide / 2);
    EXPECT_EQ(c.iconDrawn ? 255 : 0, icon[1]) << "green icon at " << sx << ", " << sy;
    EXPECT_EQ(c.iconDrawn ? 0 : 255, icon[2]);
    const uint8_t* beside = at(static_cast<int>(sx), static_cast<int>(sy) + kIconSide);
    EXPECT_EQ(255, beside[2]) << "the terrain below the point";
    EXPECT_EQ(0, beside[1]);
  }
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
  wrapper.reset();
  SetGLHostIconSource(nullptr);
}

TEST(SdkFitZoomTest, TheZoomComesDownOnlyWhenTheTerrainNearsTheCamera) {
  OrvoSdkMapEngine wrapper(true);
  orvo_common::SdkMapState* style = wrapper.Style();
  style->setViewport(512, 512);
  style->setMapCenter(134217728.0, 134217728.0);
  style->setMapZoomer(14.0f);
  EXPECT_FLOAT_EQ(15.0f, wrapper.getFitZoom(15.0f)) << "flat ground";
  // This camera rises with the ground: its height c is the elevation e
  // plus its distance d, so the zoom comes down by log2(1.1 e / c) once d
  // is below a tenth of e, and by less than log2(1.1) at most.
  float a = 0.0f, b = 0.0f, c = 0.0f;
  style->getCameraPosition(&a, &b, &c);
  const float d = c;
  style->setGroundHeight(d);
  EXPECT_FLOAT_EQ(15.0f, wrapper.getFitZoom(15.0f)) << "the camera well above the margin";
  style->setGroundHeight(40.0f * d);
  style->getCameraPosition(&a, &b, &c);
  const float lowered = wrapper.getFitZoom(15.0f);
  EXPECT_NEAR(15.0f - log2f(1.1f * 40.0f * d / c), lowered, 1e-3f);
  EXPECT_LT(lowered, 15.0f);
  EXPECT_GT(lowered, 15.0f - log2f(1.1f) - 1e-3f);
}

TEST(SdkFitZoomTest, SetMapStateTakesCentreAnglesAndZoomOfTheGivenState) {
  OrvoSdkMapEngine wrapper(true);
  wrapper.Style()->setViewport(512, 512);
  orvo_app::MapStateAccessor* given = wrapper.newMapState(0);
  given->setMapCenter(134217728.0, 134217728.0);
  given->setMapZoomer(12.5f);
  given->setMapAngle(30.0f);
  given->setCameraDegree(40.0f);
  wrapper.setMapState(0, given);
  EXPECT_EQ(134217728.0, wrapper.getMapCenter().x);
  EXPECT_FLOAT_EQ(12.5f, wrapper.getMapZoomer());
  EXPECT_FLOAT_EQ(30.0f, wrapper.getMapAngle());
  EXPECT_FLOAT_EQ(40.0f, wrapper.getCameraDegree());
  wrapper.destroyMapState(given);
  wrapper.setMapState(0, nullptr);  // nothing
  EXPECT_FLOAT_EQ(12.5f, wrapper.getMapZoomer());
}

TEST(SdkMapStateAdapterTest, SkyHeightIsZeroWhenFlatAndAtLeastTwentyWhenSteep) {
  orvo_common::SdkMapState style;
  style.setViewport(512, 512);
  style.setMapCenter(134217728.0, 134217728.0);
  style.setMapZoomer(14.0f);
  OrvoSdkMapState state(&style);
  EXPECT_EQ(0.0f, state.getSkyHeight());
  state.setCameraDegree(60.0f);
  EXPECT_GE(state.getSkyHeight(), kSdkSkyHeightFloor);
  OrvoSdkMapState none(nullptr);
  EXPECT_EQ(20.0f, none.getMaxZoomer());
  EXPECT_EQ(3.0f, none.getMinZoomer());
  EXPECT_EQ(0.0f, none.getSkyHeight());
}

TEST(SdkMapStateAdapterTest, FitZoomTakesTheTighterAxisWithinTheZoomLimits) {
  orvo_common::SdkMapState style;
  style.setViewport(512, 512);
  style.setMapZoomer(10.0f);
  OrvoSdkMapState state(&style);
  const double small[4] = {116.30, 39.90, 116.31, 39.91};
  const double wide[4] = {100.0, 39.90, 130.0, 39.91};
  const float close = state.fitZoom(512, 512, small);
  const float far = state.fitZoom(512, 512, wide);
  EXPECT_GT(close, far);
  EXPECT_LE(close, 20.0f);
  EXPECT_GE(far, 3.0f);
  EXPECT_EQ(0.0f, state.fitZoom(512, 0, small));
  EXPECT_EQ(0.0f, state.fitZoom(0, 512, small));
  float zoom = 0.0f;
  double lon = 0.0, lat = 0.0;
  EXPECT_TRUE(state.fitBounds(512, 512, 10, 10, 10, 10, small, &zoom, &lon, &lat));
  EXPECT_NEAR(116.305, lon, 0.01);
  EXPECT_NEAR(39.905, lat, 0.01);
  EXPECT_FALSE(state.fitBounds(0, 512, 0, 0, 0, 0, small, &zoom, &lon, &lat));
}

}  // namespace

namespace {

// The host's terrain provider: every request gets the fixture hill's
// elevation tile, at once or, while holding, later through the handles it
// keeps (answered from another thread).
class WrapperDemProvider : public GLTileProvider {
 public:
  int32_t TileWidth() override { return 256; }
  int32_t TileHeight() override { return 256; }
  void RequestTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) override {
    std::unique_lock<std::mutex> lock(mutex_);
    sources.push_back(key->sourceId);
    if (hold) {
      held.push_back(handle);
      return;
    }
    lock.unlock();
    handle.OnLoaded(DemLayer(), kTileStatusLoaded);
  }
  void CancelTile(const std::shared_ptr<TileRequestKey>&, const TileRequestHandle&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++cancels;
  }
  static std::shared_ptr<TileLayerData> DemLayer() {
    return std::make_shared<TileLayerData>(std::shared_ptr<TileData>(
        std::make_shared<BitmapTileData>(orvo_common::MakeSharedImage(256, 256, bmd::MakeFixtureDemPixels(256)))));
  }
  // Answers the held requests on a thread of their own; how many reached
  // a pending request.
  int32_t AnswerHeldElsewhere() {
    std::vector<TileRequestHandle> answering;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      answering.swap(held);
    }
    int32_t reached = 0;
    std::thread([&] {
      for (const TileRequestHandle& handle : answering)
        reached += handle.OnLoaded(DemLayer(), kTileStatusLoaded) ? 1 : 0;
    }).join();
    return reached;
  }
  size_t Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sources.size();
  }

  bool hold = false;
  std::vector<int32_t> sources;
  std::vector<TileRequestHandle> held;
  int32_t cancels = 0;

 private:
  std::mutex mutex_;
};

// The host's terrain sources: elevation (id 1, levels 3 to 14) and the
// map textures the wrapper draws itself (id 2, asked at once).
constexpr int32_t kWrapperElevationId = 1;
constexpr int32_t kWrapperTexturesId = 2;
std::vector<OrvoTileProviderEntry> WrapperTerrainSources() {
  OrvoTileProviderEntry elevation;
  elevation.kind = kTerrainSourceElevation;
  elevation.id = kWrapperElevationId;
  elevation.minZoom = 3;
  elevation.maxZoom = 14;
  OrvoTileProviderEntry textures;
  textures.kind = kTileProviderKindSdkDrawn;
  textures.id = kWrapperTexturesId;
  textures.flags = kTileRequestFlagSync;
  return {elevation, textures};
}

std::unique_ptr<OrvoSdkMapEngine> SdkMapEngineTest::MakeTerrainWrapper(
    int32_t side, const std::shared_ptr<GLOverlayResourceProvider>& images) {
  host_.terrain = std::make_shared<WrapperDemProvider>();
  host_.providers = WrapperTerrainSources();
  std::unique_ptr<OrvoSdkMapEngine> wrapper = MakeWrapper(side, side);
  wrapper->Dispatcher()->GetStyleConfig()->SetResourceProvider(images);
  return wrapper;
}

}  // namespace

// A tilted wrapper frame with the host's terrain provider: the dispatcher
// makes the terrain provider over it, the terrain's bands become the
// map-texture manager's layers and views (and its texture tiles' regions),
// elevation requests go to the host, a late answer from another thread
// lifts the ground on the next frame, and tiles that leave the view are
// cancelled, their late answers dropped.
TEST_F(SdkMapEngineTest, TheHostsTerrainProviderFeedsTheTerrainAndItsBandsTheMapTextures) {
  constexpr int kSide = 256;
  devkit::HeadlessEgl egl;
  if (!StartEgl(&egl, kSide, kSide)) GTEST_SKIP() << "no OpenGL ES 3 context";
  auto dem = std::make_shared<WrapperDemProvider>();
  dem->hold = true;
  host_.terrain = dem;
  host_.providers = WrapperTerrainSources();
  std::unique_ptr<OrvoSdkMapEngine> wrapper = MakeWrapper(kSide, kSide);
  GLOverlayDispatcher* dispatcher = wrapper->Dispatcher();
  auto images = std::make_shared<WrapperNoImages>();
  dispatcher->GetStyleConfig()->SetResourceProvider(images);
  const double cx = orvo_point_test::kCentreX, cy = orvo_point_test::kCentreY;
  orvo_app::MapStateAccessor* state = wrapper->getCurrentMapState(0);
  state->setMapCenter(cx, cy);
  state->setMapZoomer(14.0f);
  state->setCameraDegree(40.0f);
  glViewport(0, 0, kSide, kSide);
  wrapper->render(kWrapperTestEngineId);

  auto* provider = dynamic_cast<TerrainTileProvider*>(dispatcher->TerrainProvider().get());
  ASSERT_NE(nullptr, provider) << "the terrain's provider is over the host's";
  auto* terrain = dynamic_cast<TerrainTileOverlay*>(dispatcher->TerrainOverlay());
  ASSERT_NE(nullptr, terrain);
  EXPECT_EQ(provider, terrain->Loader().Provider().get());
  const int32_t bands = terrain->BandCount();
  ASSERT_GT(bands, 0) << "a tilted view has bands";
  TerrainMapTextureManager* manager = wrapper->MapTextureManager();
  EXPECT_EQ(static_cast<size_t>(bands), manager->Textures().size()) << "one map texture a band";
  EXPECT_EQ(std::min<size_t>(bands, kTerrainVisibleTileSets), manager->TerrainViews().size());
  size_t bandTiles = 0;
  for (const auto& node : terrain->BandNodes()) bandTiles += node->entries.size();
  EXPECT_GT(manager->PlacementCount(), 0u);
  EXPECT_LE(manager->PlacementCount(), bandTiles);
  // The texture tiles were answered at once from the manager's placements.
  size_t placed = 0;
  for (const auto& tile : terrain->ActiveTiles()) {
    const std::shared_ptr<TileLayerData> surface = tile->Layer(kWrapperTexturesId);
    placed += surface != nullptr && surface->IsValid() ? 1 : 0;
  }
  EXPECT_GT(placed, 0u);
  const size_t asked = dem->Requests();
  ASSERT_GT(asked, 0u);
  EXPECT_EQ(std::vector<int32_t>(asked, kWrapperElevationId), dem->sources) << "only elevation goes to the host";
  float altitude = 0.0f;
  EXPECT_FALSE(dispatcher->GetTerrainAltitude(&altitude, static_cast<int32_t>(cx), static_cast<int32_t>(cy), 0))
      << "no elevation yet";

  // The answers come late, from another thread: the next frame has the hill.
  EXPECT_EQ(static_cast<int32_t>(asked), dem->AnswerHeldElsewhere());
  wrapper->render(kWrapperTestEngineId);
  ASSERT_TRUE(dispatcher->GetTerrainAltitude(&altitude, static_cast<int32_t>(cx), static_cast<int32_t>(cy), 0));
  // The relief is drawn exaggerated.
  EXPECT_GE(altitude, bmd::kFixtureDemBaseMetres * kTerrainHeightExaggeration - 1.0);
  EXPECT_LE(altitude, bmd::kFixtureDemPeakMetres * kTerrainHeightExaggeration + 1.0);

  // Far away the new tiles wait; back again, they leave the view: cancelled,
  // and their answers find nothing.
  state->setMapCenter(cx + 3.0e6, cy);
  wrapper->render(kWrapperTestEngineId);
  ASSERT_GT(dem->Requests(), asked);
  state->setMapCenter(cx, cy);
  wrapper->render(kWrapperTestEngineId);
  EXPECT_GT(dem->cancels, 0);
  EXPECT_EQ(0, dem->AnswerHeldElsewhere()) << "answers after the cancel reach nothing";
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
  wrapper.reset();
}

// The same frame drawn and read back: the host's hill as terrain (its
// pixels differ from the clear colour over most of the frame) and the POI
// sprites of the views the terrain's bands gave the map-texture manager,
// with no layer handed in by the test; none with the label switch off.
TEST_F(SdkMapEngineTest, TheWrappersTiltedFrameDrawsTheHostsTerrainAndTheSpritesOfItsBands) {
  constexpr int kSide = 256;
  constexpr int kIconSide = 16;
  devkit::HeadlessEgl egl;
  if (!StartEgl(&egl, kSide, kSide)) GTEST_SKIP() << "no OpenGL ES 3 context";
  auto icons = std::make_shared<WrapperIcons>();
  SetGLHostIconSource(icons);
  host_.terrain = std::make_shared<WrapperDemProvider>();
  host_.providers = WrapperTerrainSources();
  std::unique_ptr<OrvoSdkMapEngine> wrapper = MakeWrapper(kSide, kSide);
  GLOverlayDispatcher* dispatcher = wrapper->Dispatcher();
  auto images = std::make_shared<WrapperNoImages>();
  dispatcher->GetStyleConfig()->SetResourceProvider(images);
  GLSpriteOverlay* sprites = dispatcher->Sprites();
  WrapperPois pois;
  sprites->SetPoiSource(&pois);
  orvo_common::PoiIconStyleTable styles = WrapperPeakStyles(kIconSide);
  sprites->SetPoiStyles(&styles);
  const double cx = orvo_point_test::kCentreX, cy = orvo_point_test::kCentreY;
  orvo_app::MapStateAccessor* state = wrapper->getCurrentMapState(0);
  state->setMapCenter(cx, cy);
  state->setMapZoomer(14.0f);
  state->setCameraDegree(40.0f);
  auto poi = std::make_shared<PoiFeature>();
  poi->x = cx;
  poi->y = cy;
  poi->key = PoiFeatureKey(cx, cy);
  poi->type = 700;
  poi->priority = 1;
  poi->maxZoom = 20.0f;
  pois.features.push_back(poi);

  for (const bool labels : {true, false}) {
    SCOPED_TRACE(labels ? "labels on" : "labels off");
    wrapper->setLabelEnable(kWrapperTestEngineId, labels);
    std::vector<uint8_t> frame(static_cast<size_t>(kSide) * kSide * 4);
    // The first frame asks for the tiles; the hill is there from the next.
    RenderFrames(wrapper.get(), kSide, 2);
    glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    if (const char* out = getenv("ORVO_TEST_IMAGE_DIR")) {
      const std::string path =
          std::string(out) + (labels ? "/wrapper_tilted_frame.png" : "/wrapper_tilted_nolabels.png");
      devkit::WritePngRgba(path.c_str(), frame.data(), kSide, kSide, kSide * 4, devkit::PngRowOrder::kBottomUp);
    }
    EXPECT_FALSE(wrapper->MapTextureManager()->TerrainViews().empty()) << "the bands' views";
    int green = 0;
    int clear = 0;
    for (size_t i = 0; i < frame.size(); i += 4) {
      const uint8_t* p = &frame[i];
      if (p[0] == 0 && p[1] == 255 && p[2] == 0) ++green;
      if (p[0] == 255 && p[1] == 0 && p[2] == 255) ++clear;
    }
    EXPECT_EQ(labels, green >= kIconSide * kIconSide / 2) << green << " icon pixels";
    if (!labels) EXPECT_EQ(0, green);
    EXPECT_LT(clear, kSide * kSide / 2) << "the terrain covers most of the frame";
  }
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
  wrapper.reset();
  SetGLHostIconSource(nullptr);
}

// The wrapper as the SDK makes it (its inner engine's device on the hub,
// no window of its own): its frame renders the inner map into each band's
// map texture in the wrapper's context, so the texture read back is the
// inner map's opaque ground, never the empty (transparent) target.
TEST_F(SdkMapEngineTest, TheWrappersFrameRendersItsInnerMapIntoTheMapTextures) {
  constexpr int kSide = 256;
  devkit::HeadlessEgl egl;
  if (!StartEgl(&egl, kSide, kSide)) GTEST_SKIP() << "no OpenGL ES 3 context";
  auto images = std::make_shared<WrapperNoImages>();
  std::unique_ptr<OrvoSdkMapEngine> wrapper = MakeTerrainWrapper(kSide, images);
  orvo_app::MapStateAccessor* state = wrapper->getCurrentMapState(0);
  state->setMapCenter(orvo_point_test::kCentreX, orvo_point_test::kCentreY);
  state->setMapZoomer(14.0f);
  state->setCameraDegree(40.0f);
  RenderFrames(wrapper.get(), kSide, 2);
  const std::vector<std::shared_ptr<GLTexture>>& textures = wrapper->MapTextureManager()->Textures();
  ASSERT_FALSE(textures.empty()) << "a tilted frame has bands, each its map texture";
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  for (size_t i = 0; i < textures.size(); ++i) {
    SCOPED_TRACE("map texture " + std::to_string(i));
    double width = 0.0, height = 0.0;
    textures[i]->GetSize(&width, &height);
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           static_cast<GLuint>(textures[i]->glName()), 0);
    ASSERT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    if (const char* out = getenv("ORVO_TEST_IMAGE_DIR")) {
      const std::string path = std::string(out) + "/wrapper_map_texture_" + std::to_string(i) + ".png";
      devkit::WritePngRgba(path.c_str(), pixels.data(), w, h, w * 4, devkit::PngRowOrder::kBottomUp);
    }
    int opaque = 0;
    int hostClear = 0;
    for (size_t p = 0; p < pixels.size(); p += 4) {
      if (pixels[p + 3] == 255) ++opaque;
      if (pixels[p] == 255 && pixels[p + 1] == 0 && pixels[p + 2] == 255) ++hostClear;
    }
    EXPECT_EQ(w * h, opaque) << "the inner map covers its whole texture";
    EXPECT_EQ(0, hostClear) << "nothing of the wrapper's own frame";
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
  wrapper.reset();
}

// A flat frame without the host's map textures draws the inner map straight
// into the host's frame, every frame: after the wrapper's own overlays drew
// with GL calls of theirs, the inner map's render system does not go by
// the GL state it remembers from its last frame.
TEST_F(SdkMapEngineTest, AFlatFrameDrawsTheInnerMapEveryFrameNotOnlyTheFirst) {
  constexpr int kSide = 128;
  constexpr int kFrames = 4;
  devkit::HeadlessEgl egl;
  if (!StartEgl(&egl, kSide, kSide)) GTEST_SKIP() << "no OpenGL ES 3 context";
  std::unique_ptr<OrvoSdkMapEngine> wrapper = MakeWrapper(kSide, kSide);
  std::vector<uint8_t> frame(static_cast<size_t>(kSide) * kSide * 4);
  for (int pass = 0; pass < kFrames; ++pass) {
    SCOPED_TRACE("frame " + std::to_string(pass));
    RenderFrames(wrapper.get(), kSide, 1);
    glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    int hostClear = 0;
    for (size_t p = 0; p < frame.size(); p += 4) {
      hostClear += frame[p] == 255 && frame[p + 1] == 0 && frame[p + 2] == 255 ? 1 : 0;
    }
    EXPECT_EQ(0, hostClear) << "pixels of the host's clear colour: the inner map covers the frame";
  }
  EXPECT_EQ(kSdkProviderModeNone, wrapper->ProviderMode()) << "no map textures of the host's";
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
  wrapper.reset();
}

// A flat frame draws the inner map straight into the host's frame: the
// inner view takes the frame's size, whatever its own 256, and in the very
// frame of a zoom change its camera puts a point where the wrapper's camera
// puts it (the two cameras count a zoom in pixels of their own, by a factor
// that changes with the zoom: whole levels and levels between).
TEST_F(SdkMapEngineTest, AFlatFrameGivesTheInnerViewTheFramesSizeAndTheWrappersScale) {
  constexpr int kSurfaceWidth = 512;
  constexpr int kSurfaceHeight = 384;
  // The zoom of the frame before each case's: every zoom of a case is a
  // change.
  constexpr float kFirstZoom = 10.0f;
  devkit::HeadlessEgl egl;
  if (!StartEgl(&egl, kSurfaceWidth, kSurfaceHeight)) GTEST_SKIP() << "no OpenGL ES 3 context";
  const struct {
    const char* name;
    int width, height;
    float zoom;
  } cases[] = {{"smaller than the inner view's own", 128, 128, 15.0f},
               {"wider and taller", 512, 384, 14.0f},
               {"wider and taller, between levels", 512, 384, 12.3f},
               {"taller than wide, close", 200, 360, 18.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<OrvoSdkMapEngine> wrapper = MakeWrapper(c.width, c.height);
    veld::MapViewEntry* entry = wrapper->getInnerEngine()->viewBinding().findEntry(kWrapperTestEngineId);
    ASSERT_NE(nullptr, entry);
    ASSERT_NE(nullptr, entry->getView());
    const veld::MapViewViewportState& viewport = entry->getView()->parts().viewportState;
    orvo_app::MapStateAccessor* state = wrapper->getCurrentMapState(0);
    state->setMapCenter(orvo_point_test::kCentreX, orvo_point_test::kCentreY);
    state->setCameraDegree(0.0f);
    state->setMapZoomer(kFirstZoom);
    glViewport(0, 0, c.width, c.height);
    orvo_render_test::ClearTo(1.0f, 0.0f, 1.0f, 1.0f);
    wrapper->render(kWrapperTestEngineId);
    for (float zoom : {c.zoom, c.zoom - 1.5f, c.zoom - 0.7f}) {
      SCOPED_TRACE("zoom " + std::to_string(zoom));
      state->setMapZoomer(zoom);
      glViewport(0, 0, c.width, c.height);
      orvo_render_test::ClearTo(1.0f, 0.0f, 1.0f, 1.0f);
      wrapper->render(kWrapperTestEngineId);
      const veld::MapViewportParam now = viewport.getViewport();
      EXPECT_EQ(c.width, now.width);
      EXPECT_EQ(c.height, now.height);
      EXPECT_EQ(c.width, now.screenWidth) << "the frame is the view's whole screen";
      EXPECT_EQ(c.height, now.screenHeight);
      orvo_app::MapStateAccessor* inner = wrapper->getInnerEngine()->getCurrentMapState(kSdkInnerMapStateId);
      ASSERT_NE(nullptr, inner);
      // A point near the frame's corner: a wrong centre or scale moves it.
      const double units = state->getGLUnitWithWin(1);
      const double x = orvo_point_test::kCentreX - units * c.width * 0.4;
      const double y = orvo_point_test::kCentreY + units * c.height * 0.4;
      float sx = 0.0f, sy = 0.0f;
      wrapper->p20ToScreenPoint(x, y, 0.0, &sx, &sy);
      EXPECT_NEAR(c.width * 0.1, sx, 0.5);
      EXPECT_NEAR(c.height * 0.9, sy, 0.5);
      const orvo_app::MapStatePoint drawn = inner->p20ToScreenPoint(x, y, 0.0);
      EXPECT_NEAR(sx, drawn.x, 1.0) << "where the inner view draws the point";
      EXPECT_NEAR(sy, drawn.y, 1.0);
    }
    wrapper.reset();
  }
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// Each band's map texture is drawn by the inner view at the band's own
// pixel size: the view takes the service rectangle the map textures set
// (its whole screen, so it draws straight into the texture's target), from
// the wrapper's first frame on and again on every frame after, though the
// bands' sizes differ within each frame.
TEST_F(SdkMapEngineTest, TheInnerViewTakesEachMapTexturesSizeForItsFrame) {
  constexpr int kSide = 256;
  devkit::HeadlessEgl egl;
  if (!StartEgl(&egl, kSide, kSide)) GTEST_SKIP() << "no OpenGL ES 3 context";
  auto images = std::make_shared<WrapperNoImages>();
  std::unique_ptr<OrvoSdkMapEngine> wrapper = MakeTerrainWrapper(kSide, images);
  veld::MapViewEntry* entry = wrapper->getInnerEngine()->viewBinding().findEntry(kWrapperTestEngineId);
  ASSERT_NE(nullptr, entry);
  ASSERT_NE(nullptr, entry->getView());
  const veld::MapViewViewportState& viewport = entry->getView()->parts().viewportState;
  EXPECT_EQ(kSide, viewport.getViewport().width) << "the inner view's own frame before any band";
  orvo_app::MapStateAccessor* state = wrapper->getCurrentMapState(0);
  state->setMapCenter(orvo_point_test::kCentreX, orvo_point_test::kCentreY);
  state->setMapZoomer(14.0f);
  state->setCameraDegree(40.0f);
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE("frame " + std::to_string(pass));
    glViewport(0, 0, kSide, kSide);
    orvo_render_test::ClearTo(1.0f, 0.0f, 1.0f, 1.0f);
    wrapper->render(kWrapperTestEngineId);
    const std::vector<std::shared_ptr<GLTexture>>& textures = wrapper->MapTextureManager()->Textures();
    ASSERT_GE(textures.size(), 2u) << "a tilted frame's bands";
    // The last band drawn is the last texture: the view has its size.
    double width = 0.0, height = 0.0;
    textures.back()->GetSize(&width, &height);
    const veld::MapViewportParam now = viewport.getViewport();
    EXPECT_EQ(0, now.x);
    EXPECT_EQ(0, now.y);
    EXPECT_EQ(static_cast<int32_t>(width), now.width);
    EXPECT_EQ(static_cast<int32_t>(height), now.height);
    EXPECT_EQ(now.width, now.screenWidth) << "the rectangle is the view's whole screen";
    EXPECT_EQ(now.height, now.screenHeight);
    EXPECT_NE(kSide, now.width) << "not the inner view's own 256";
  }
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
  wrapper.reset();
}

// The bands of a tilted frame place the inner view's camera at each band's
// centre, far apart, several times a frame: that is no flight over the map,
// so the inner view's centre change rate stays 0 and its tiles load (a
// view in flight holds back the tiles of its own level).
TEST_F(SdkMapEngineTest, TheBandsOfATiltedFrameLeaveTheInnerViewOutOfFlight) {
  constexpr int kSide = 256;
  devkit::HeadlessEgl egl;
  if (!StartEgl(&egl, kSide, kSide)) GTEST_SKIP() << "no OpenGL ES 3 context";
  auto images = std::make_shared<WrapperNoImages>();
  std::unique_ptr<OrvoSdkMapEngine> wrapper = MakeTerrainWrapper(kSide, images);
  veld::MapViewEntry* entry = wrapper->getInnerEngine()->viewBinding().findEntry(kWrapperTestEngineId);
  ASSERT_NE(nullptr, entry);
  ASSERT_NE(nullptr, entry->getView());
  vitrel::Framework* framework = entry->getView()->GetMapEnv();
  ASSERT_NE(nullptr, framework);
  orvo_app::MapStateAccessor* state = wrapper->getCurrentMapState(0);
  state->setMapCenter(orvo_point_test::kCentreX, orvo_point_test::kCentreY);
  state->setMapZoomer(14.0f);
  state->setCameraDegree(60.0f);
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE("frame " + std::to_string(pass));
    RenderFrames(wrapper.get(), kSide, 1);
    ASSERT_GE(wrapper->MapTextureManager()->Textures().size(), 2u) << "a tilted frame's bands";
    EXPECT_EQ(0.0f, framework->GetStateMachine()->GetFloat(vitrel::kFloatStateCenterRate));
  }
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
  wrapper.reset();
}

// A steep frame over raised ground: ground that rises between the camera's
// foot and the near edge of the view's footprint (where the frame's lower
// edge meets the plane of the ground under the camera) shows in the
// frame's lowest rows; the terrain's tiles reach back to the camera's
// foot, so none of those rows shows the clear colour.
TEST_F(SdkMapEngineTest, TheTerrainReachesTheLowerEdgeOfASteepFrameOverRaisedGround) {
  constexpr int kSide = 512;
  // The lowest rows of the frame: the ground nearest the eye.
  constexpr int kBottomRows = 24;
  devkit::HeadlessEgl egl;
  if (!StartEgl(&egl, kSide, kSide)) GTEST_SKIP() << "no OpenGL ES 3 context";
  auto images = std::make_shared<WrapperNoImages>();
  std::unique_ptr<OrvoSdkMapEngine> wrapper = MakeTerrainWrapper(kSide, images);
  // A level-12 tile: every tile holds the hill, its peak at the middle.
  constexpr double kTile12 = 65536.0;
  struct Case {
    const char* name;
    double x, y;
    float zoom;
    float pitch;
  };
  const Case cases[] = {
      // The camera's foot on the hill's southern flank, the peak ahead.
      {"up the hill", 3372.5 * kTile12, 1189.33 * kTile12, 13.0f, 60.0f},
      {"closer", orvo_point_test::kCentreX, orvo_point_test::kCentreY, 14.0f, 60.0f},
      {"less steep", orvo_point_test::kCentreX, orvo_point_test::kCentreY, 13.0f, 50.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orvo_app::MapStateAccessor* state = wrapper->getCurrentMapState(0);
    state->setMapCenter(c.x, c.y);
    state->setMapZoomer(c.zoom);
    state->setCameraDegree(c.pitch);
    std::vector<uint8_t> frame(static_cast<size_t>(kSide) * kSide * 4);
    // The first frames ask for the tiles and lift the ground; the camera
    // follows the ground under it.
    RenderFrames(wrapper.get(), kSide, 3);
    glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    if (const char* out = getenv("ORVO_TEST_IMAGE_DIR")) {
      const std::string path = std::string(out) + "/wrapper_steep_" + std::to_string(&c - cases) + ".png";
      devkit::WritePngRgba(path.c_str(), frame.data(), kSide, kSide, kSide * 4, devkit::PngRowOrder::kBottomUp);
    }
    float altitude = 0.0f;
    ASSERT_TRUE(wrapper->getTerrainElevation(&altitude, c.x, c.y, 0));
    ASSERT_GT(altitude, bmd::kFixtureDemBaseMetres) << "raised ground";
    // Read back bottom row first.
    int clear = 0;
    for (int y = 0; y < kBottomRows; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const uint8_t* p = &frame[(static_cast<size_t>(y) * kSide + x) * 4];
        clear += p[0] == 255 && p[1] == 0 && p[2] == 255 ? 1 : 0;
      }
    }
    EXPECT_EQ(0, clear) << "pixels of the lowest " << kBottomRows << " rows without terrain";
  }
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
  wrapper.reset();
}

namespace {

// The host's line images: a white solid line for kinds 0 and 1.
class WrapperLineImages : public WrapperNoImages {
 public:
  std::shared_ptr<GLOverlayImage> GetLineImage(int32_t kind) override {
    if (kind != orvo_common::kLineImageSolidWide && kind != orvo_common::kLineImageSolidThin) return nullptr;
    if (solid_ == nullptr) solid_ = orvo_common::MakeSharedImage(2, 1, std::vector<uint8_t>(2 * 4, 255));
    return solid_;
  }

 private:
  std::shared_ptr<GLOverlayImage> solid_;
};

}  // namespace

// The height lines of a tilted wrapper frame at zoom 13: made by the
// contour switch, they choose their tiles and draw at the wrapper's camera,
// over the terrain in the wrapper's own frame (grey pixels in the
// read-back); without the switch there are none.
TEST_F(SdkMapEngineTest, TheHeightLinesDrawOverTheWrappersTerrainAtItsCamera) {
  constexpr int kSide = 256;
  // The lines' grey over the white line image.
  constexpr int kGrey = 0x88;
  constexpr int kGreyTolerance = 24;
  constexpr int kMinLinePixels = 200;
  // Frames the layer's worker gets to build the lines (the loop stops once
  // they are built).
  constexpr int kMaxFrames = 2000;
  devkit::HeadlessEgl egl;
  if (!StartEgl(&egl, kSide, kSide)) GTEST_SKIP() << "no OpenGL ES 3 context";
  host_.terrain = std::make_shared<WrapperDemProvider>();
  host_.providers = WrapperTerrainSources();
  auto images = std::make_shared<WrapperLineImages>();
  for (const bool contours : {true, false}) {
    SCOPED_TRACE(contours ? "contour switch on" : "contour switch off");
    std::unique_ptr<OrvoSdkMapEngine> wrapper = MakeWrapper(kSide, kSide);
    GLOverlayDispatcher* dispatcher = wrapper->Dispatcher();
    dispatcher->GetStyleConfig()->SetResourceProvider(images);
    OrvoContourLineOptions switched;
    switched.enabled = contours ? 1 : 0;
    wrapper->initContourLineOptions(&switched);
    orvo_app::MapStateAccessor* state = wrapper->getCurrentMapState(0);
    state->setMapCenter(orvo_point_test::kCentreX, orvo_point_test::kCentreY);
    state->setMapZoomer(13.0f);
    state->setCameraDegree(60.0f);
    auto built = [&] {
      auto* layer = dynamic_cast<ContourLineLayerRenderer*>(dispatcher->ContourLayer());
      if (layer == nullptr) return !contours;
      const std::vector<std::shared_ptr<GLStandardTile>> tiles = layer->ActiveTiles();
      for (const std::shared_ptr<GLStandardTile>& tile : tiles) {
        if (!tile->IsBuilt()) return false;
      }
      return !tiles.empty();
    };
    bool done = false;
    for (int frame = 0; frame < kMaxFrames && !done; ++frame) {
      glViewport(0, 0, kSide, kSide);
      orvo_render_test::ClearTo(1.0f, 0.0f, 1.0f, 1.0f);
      wrapper->render(kWrapperTestEngineId);
      done = frame > 0 && built();
      if (!done) std::this_thread::yield();
    }
    ASSERT_TRUE(done) << "the lines were built";
    glViewport(0, 0, kSide, kSide);
    orvo_render_test::ClearTo(1.0f, 0.0f, 1.0f, 1.0f);
    wrapper->render(kWrapperTestEngineId);
    std::vector<uint8_t> frame(static_cast<size_t>(kSide) * kSide * 4);
    glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    int grey = 0;
    for (size_t i = 0; i < frame.size(); i += 4) {
      const uint8_t* p = &frame[i];
      grey += p[0] == p[1] && p[1] == p[2] && std::abs(p[0] - kGrey) <= kGreyTolerance ? 1 : 0;
    }
    if (contours) {
      EXPECT_GE(grey, kMinLinePixels);
      EXPECT_EQ(dispatcher->OwnContainer()->GetMapContext(), dispatcher->ContourLayer()->GetMapContext());
    } else {
      EXPECT_EQ(0, grey);
      EXPECT_EQ(nullptr, dispatcher->ContourLayer());
    }
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
  }
}

// The views' tile ids (the inner engine's terrain tile ids, mode 3) are the
// POI tiles of the longitude/latitude grid under each view's area: 2^L
// columns from 180 degrees west, 2^L rows from the north pole, whatever the
// level. The web-mercator tile of the area's centre (another row away from
// the equator) is not among them.
TEST_F(SdkMapEngineTest, TheViewsTileIdsAreTheLonLatTilesUnderTheirArea) {
  constexpr int kSide = 256;
  // How far (in tiles) a listed tile may lie outside the area's tiles.
  constexpr int32_t kNearTiles = 1;
  devkit::HeadlessEgl egl;
  if (!StartEgl(&egl, kSide, kSide)) GTEST_SKIP() << "no OpenGL ES 3 context";
  auto images = std::make_shared<WrapperNoImages>();
  std::unique_ptr<OrvoSdkMapEngine> wrapper = MakeTerrainWrapper(kSide, images);
  orvo_app::MapStateAccessor* state = wrapper->getCurrentMapState(0);
  struct Case {
    const char* name;
    double lon, lat;
    float zoom;
  };
  const Case cases[] = {
      {"the fixture city, close", 116.4, 60.005, 18.0f},
      {"the fixture city, far", 116.4, 60.005, 14.0f},
      {"south and east", 151.2, -33.9, 16.0f},
      {"north and west", -73.95, 40.75, 17.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const orvo_app::P20Point at = orvo_app::LonLatToP20(c.lat, c.lon);
    state->setMapCenter(at.x, at.y);
    state->setMapZoomer(c.zoom);
    state->setCameraDegree(40.0f);
    glViewport(0, 0, kSide, kSide);
    wrapper->render(kWrapperTestEngineId);
    ASSERT_FALSE(wrapper->MapTextureManager()->TerrainViews().empty());
    for (const TerrainView& view : wrapper->MapTextureManager()->TerrainViews()) {
      SCOPED_TRACE(view.zoom);
      ASSERT_FALSE(view.tileKeys.empty());
      // The area's corners and centre in degrees.
      double west = 180.0, east = -180.0, south = 90.0, north = -90.0, cx = 0.0, cy = 0.0;
      for (int k = 0; k < 4; ++k) {
        const orvo_app::LatLonDegrees corner = orvo_app::P20ToLonLat(view.quad[2 * k], view.quad[2 * k + 1]);
        west = std::min(west, corner.longitude);
        east = std::max(east, corner.longitude);
        south = std::min(south, corner.latitude);
        north = std::max(north, corner.latitude);
        cx += view.quad[2 * k] / 4.0;
        cy += view.quad[2 * k + 1] / 4.0;
      }
      const orvo_app::LatLonDegrees centre = orvo_app::P20ToLonLat(cx, cy);
      bool under = false;
      for (uint64_t key : view.tileKeys) {
        uint32_t level = 0, x = 0, y = 0;
        UnpackTileKey(key, &level, &x, &y);
        SCOPED_TRACE(testing::Message() << level << "/" << x << "/" << y);
        const int l = static_cast<int>(level);
        int32_t left = 0, top = 0, right = 0, bottom = 0, column = 0, row = 0;
        qtk::geo::TileOfLonLat(l, north, west, left, top);
        qtk::geo::TileOfLonLat(l, south, east, right, bottom);
        qtk::geo::TileOfLonLat(l, centre.latitude, centre.longitude, column, row);
        EXPECT_GE(static_cast<int32_t>(x), left - kNearTiles);
        EXPECT_LE(static_cast<int32_t>(x), right + kNearTiles);
        EXPECT_GE(static_cast<int32_t>(y), top - kNearTiles);
        EXPECT_LE(static_cast<int32_t>(y), bottom + kNearTiles);
        const double mercatorRow = cy / std::ldexp(1.0, bmd::kWorldLevelBits - l);
        EXPECT_GT(std::abs(static_cast<double>(y) - mercatorRow), kNearTiles) << "a web-mercator row";
        under = under || (static_cast<int32_t>(x) == column && static_cast<int32_t>(y) == row);
      }
      EXPECT_TRUE(under) << "the tile under the area's centre";
    }
  }
  wrapper.reset();
}

// The host's elevation tiles with the store flag go to the process-wide
// disk tile store in the directory the host's settings give; a later
// wrapper (a later run) over the same store lifts its ground from there
// without asking its host.
TEST_F(SdkMapEngineTest, ALaterWrapperTakesTheStoredElevationTilesWithoutAskingTheHost) {
  constexpr int kSide = 256;
  devkit::HeadlessEgl egl;
  if (!StartEgl(&egl, kSide, kSide)) GTEST_SKIP() << "no OpenGL ES 3 context";
  // The program's store keeps its first settings: one directory for the
  // whole program.
  static qtk_test::TempDir* dir = new qtk_test::TempDir("wrapper-store");
  ASSERT_FALSE(dir->path().empty());
  host_.storage.version = 1;
  host_.storage.maxFileCount = 256;
  host_.storage.maxFileSize = 1 << 20;
  host_.storage.path = dir->path();
  host_.providers = WrapperTerrainSources();
  host_.providers[0].flags |= kTileRequestFlagStore;
  const double cx = orvo_point_test::kCentreX, cy = orvo_point_test::kCentreY;
  auto frame = [&](OrvoSdkMapEngine* wrapper) {
    glViewport(0, 0, kSide, kSide);
    wrapper->render(kWrapperTestEngineId);
  };
  auto place = [&](OrvoSdkMapEngine* wrapper) {
    orvo_app::MapStateAccessor* state = wrapper->getCurrentMapState(0);
    state->setMapCenter(cx, cy);
    state->setMapZoomer(14.0f);
    state->setCameraDegree(40.0f);
  };
  auto images = std::make_shared<WrapperNoImages>();
  float altitude = 0.0f;

  auto first = std::make_shared<WrapperDemProvider>();
  host_.terrain = first;
  {
    std::unique_ptr<OrvoSdkMapEngine> wrapper = MakeWrapper(kSide, kSide);
    wrapper->Dispatcher()->GetStyleConfig()->SetResourceProvider(images);
    place(wrapper.get());
    frame(wrapper.get());
    frame(wrapper.get());
    ASSERT_TRUE(
        wrapper->Dispatcher()->GetTerrainAltitude(&altitude, static_cast<int32_t>(cx), static_cast<int32_t>(cy), 0));
  }
  // The store's own thread has written what was posted before this.
  std::promise<void> written;
  qtk::Scheduler::GetExecutor(kOpenStorageExecutorId)
      ->Post(new qtk::FunctionClosure([&written] { written.set_value(); }), 0);
  ASSERT_EQ(std::future_status::ready, written.get_future().wait_for(std::chrono::seconds(60)));
  // (A repeated run finds them stored already and asks nothing.)
  const size_t stored = OpenStorage::instance().entries().size();
  ASSERT_GT(stored, 0u);
  EXPECT_GE(stored, first->Requests()) << "every elevation tile stored";

  auto later = std::make_shared<WrapperDemProvider>();
  host_.terrain = later;
  std::unique_ptr<OrvoSdkMapEngine> wrapper = MakeWrapper(kSide, kSide);
  wrapper->Dispatcher()->GetStyleConfig()->SetResourceProvider(images);
  place(wrapper.get());
  // The store's reads answer on the provider's worker: frames go on until
  // the ground is lifted (or the bound passes).
  bool lifted = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    frame(wrapper.get());
    lifted =
        wrapper->Dispatcher()->GetTerrainAltitude(&altitude, static_cast<int32_t>(cx), static_cast<int32_t>(cy), 0);
    if (!lifted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (!lifted && std::chrono::steady_clock::now() < end);
  ASSERT_TRUE(lifted);
  EXPECT_GE(altitude, bmd::kFixtureDemBaseMetres * kTerrainHeightExaggeration - 1.0);
  EXPECT_LE(altitude, bmd::kFixtureDemPeakMetres * kTerrainHeightExaggeration + 1.0);
  EXPECT_EQ(0u, later->Requests()) << "the host is not asked for stored tiles";
  wrapper.reset();
}
