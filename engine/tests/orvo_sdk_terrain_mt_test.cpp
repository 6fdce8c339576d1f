// The terrain provider's worker pool under load: two threads post while a
// third grows and shrinks the pool; a drain runs every task posted before
// it, and a store read answering on the worker meets a loader that goes.
// And the wrapper's tilted frames over a host terrain provider that answers
// from four threads of its own while the frames run, move and cancel, and
// the host's base-map switch from its own thread meeting the frames.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "OrvoCommon/core/gl_overlay_dispatcher.h"
#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/tile/gl_tile_loader.h"
#include "OrvoCommon/tile/gl_tile_overlay.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/fixture/fixture_dem.h"
#include "engine/map_state_accessor.h"
#include "engine/orvo_controller_hub.h"
#include "engine/sdk/orvo_sdk_map_engine.h"
#include "engine/sdk/terrain_map_texture_manager.h"
#include "engine/sdk/terrain_tile_provider.h"
#include "engine/veld_orvo_engine.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/framework/controller/map_controller.h"
#include "platform/tests/wait_until.h"

namespace {

constexpr int32_t kPoolMtPosts = 500;

TEST(TileWorkerPoolMtTest, PostsFromTwoThreadsWhileThePoolResizesAllRunBeforeTheDrainEnds) {
  auto pool = std::make_unique<TileWorkerPool>(1);
  std::atomic<int32_t> ran{0};
  std::atomic<int32_t> posted{0};
  std::atomic<bool> stopResizing{false};
  std::thread resizer([&] {
    size_t size = 1;
    while (!stopResizing.load()) {
      size = size % 3 + 1;
      pool->Resize(size);
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> posters;
  for (int t = 0; t < 2; ++t) {
    posters.emplace_back([&] {
      for (int i = 0; i < kPoolMtPosts; ++i) {
        if (pool->Post([&](size_t) { ran.fetch_add(1); })) posted.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : posters) thread.join();
  stopResizing.store(true);
  resizer.join();
  pool->Resize(1);  // at least one thread serves the rest
  pool->Stop(true);
  EXPECT_EQ(2 * kPoolMtPosts, posted.load());
  EXPECT_EQ(posted.load(), ran.load());
}

// A host that answers on a thread of its own, after the request returned.
class LateHost : public GLTileProvider {
 public:
  ~LateHost() override {
    for (std::thread& thread : threads_) thread.join();
  }
  int32_t TileWidth() override { return 256; }
  int32_t TileHeight() override { return 256; }
  void RequestTile(const std::shared_ptr<TileRequestKey>&, const TileRequestHandle& handle) override {
    threads_.emplace_back([handle] {
      auto bytes = std::make_shared<RawTileData>();
      bytes->Allocate(4);
      handle.OnLoaded(std::make_shared<TileLayerData>(std::shared_ptr<TileData>(bytes)), kTileStatusLoaded);
    });
  }

 private:
  std::vector<std::thread> threads_;
};

TEST(TerrainProviderMtTest, AnswersFromTheHostsThreadsMeetALoaderThatGoes) {
  auto host = std::make_shared<LateHost>();
  auto sources = std::make_shared<TileSourceList>();
  auto source = std::make_shared<TileSourceRecord>();
  source->values[1] = 3;
  sources->push_back(source);
  auto provider = std::make_shared<TerrainTileProvider>(host, sources, nullptr, nullptr);
  for (int round = 0; round < 20; ++round) {
    auto loader = std::make_unique<OverlayTileLoader>();
    loader->SetProvider(provider);
    for (int32_t i = 0; i < 8; ++i) {
      auto key = std::make_shared<TileRequestKey>();
      key->sourceId = 3;
      key->coord = std::make_shared<TileCoord>(i, round, 12);
      loader->Request(key);
    }
    loader.reset();  // answers still on their way find nothing
  }
  provider.reset();
  host.reset();  // joins the answering threads
  SUCCEED();
}

// The host's terrain provider: each request's handle goes to one of four
// answering threads, which answer with the fixture hill's elevation tile.
class FourThreadDemHost : public GLTileProvider {
 public:
  static constexpr int kThreads = 4;
  FourThreadDemHost() {
    for (int i = 0; i < kThreads; ++i) threads_.emplace_back([this, i] { Answer(i); });
  }
  ~FourThreadDemHost() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  int32_t TileWidth() override { return 256; }
  int32_t TileHeight() override { return 256; }
  void RequestTile(const std::shared_ptr<TileRequestKey>&, const TileRequestHandle& handle) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queues_[next_++ % kThreads].push_back(handle);
    }
    wake_.notify_all();
  }
  // A cancelled handle stays queued: its answer finds nothing.
  void CancelTile(const std::shared_ptr<TileRequestKey>&, const TileRequestHandle&) override {}

  std::atomic<int32_t> answered{0};

 private:
  void Answer(int index) {
    const orvo_common::ImageRef hill = orvo_common::MakeSharedImage(256, 256, bmd::MakeFixtureDemPixels(256));
    for (;;) {
      TileRequestHandle handle;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || !queues_[index].empty(); });
        if (queues_[index].empty()) return;
        handle = queues_[index].front();
        queues_[index].pop_front();
      }
      auto layer = std::make_shared<TileLayerData>(std::shared_ptr<TileData>(std::make_shared<BitmapTileData>(hill)));
      if (handle.OnLoaded(layer, kTileStatusLoaded)) answered.fetch_add(1);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<TileRequestHandle> queues_[kThreads];
  size_t next_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

class TerrainHost : public IOrvoEngineCallback {
 public:
  std::shared_ptr<GLTileProvider> getTerrainTileProvider() override { return provider; }
  std::vector<OrvoTileProviderEntry> getTileProviderList() override {
    OrvoTileProviderEntry elevation;
    elevation.kind = kTerrainSourceElevation;
    elevation.id = 1;
    elevation.maxZoom = 14;
    OrvoTileProviderEntry textures;
    textures.kind = kTileProviderKindSdkDrawn;
    textures.id = 2;
    textures.flags = kTileRequestFlagSync;
    return {elevation, textures};
  }
  std::shared_ptr<FourThreadDemHost> provider = std::make_shared<FourThreadDemHost>();
};

// The wrapper's frames on a headless OpenGL ES 3 context kWrapperSide
// pixels square: the wrapper over a hub of its own, with `callback` (when
// given) as its host, and one engine filling the context.
constexpr int kWrapperSide = 128;
constexpr int32_t kWrapperEngineId = 1;
struct WrapperFrames {
  devkit::HeadlessEgl egl;
  OrvoControllerHub hub;
  std::unique_ptr<OrvoSdkMapEngine> wrapper;
  EngineInitRecord record;

  // False when there is no OpenGL ES 3 context (the test skips).
  bool OpenContext() {
    devkit::HeadlessEglOptions options;
    options.width = options.height = kWrapperSide;
    return egl.Init(options) && egl.es_major_version() >= 3;
  }
  // False when the hub's controller does not start.
  bool OpenWrapper(IOrvoEngineCallback* callback) {
    if (!hub.getController()->initialize(veld::MapEnv())) return false;
    wrapper = std::make_unique<OrvoSdkMapEngine>(true);
    wrapper->getInnerEngine()->viewBinding().setHubForTest(&hub);
    if (callback != nullptr) wrapper->setEngineCallback(callback);
    wrapper->init(&record);
    wrapper->createEngineWithFrame(kWrapperEngineId, 0, 0, kWrapperSide, kWrapperSide, kWrapperSide, kWrapperSide, 2);
    return true;
  }
};

TEST(SdkTerrainFrameMtTest, HostAnswersFromFourThreadsMeetTheFramesTheirMovesAndTheWrappersEnd) {
  constexpr int32_t kEngineId = kWrapperEngineId;
  constexpr int kFrames = 24;
  constexpr int kMaxFramesToLift = 100000;
  veld::maptest::MapLogCapture log;
  TerrainHost host;  // outlives the wrapper
  WrapperFrames wrapperFrames;
  if (!wrapperFrames.OpenContext()) GTEST_SKIP() << "no OpenGL ES 3 context";
  ASSERT_TRUE(wrapperFrames.OpenWrapper(&host));
  std::unique_ptr<OrvoSdkMapEngine>& wrapper = wrapperFrames.wrapper;
  orvo_app::MapStateAccessor* state = wrapper->getCurrentMapState(0);
  const double cx = 50000000.0, cy = 60000000.0;
  state->setMapZoomer(14.0f);
  state->setCameraDegree(40.0f);
  // Frames until the answers lifted the ground under the centre (bounded,
  // no clock: the answering threads need only be scheduled).
  state->setMapCenter(cx, cy);
  bool lifted = false;
  for (int frame = 0; frame < kMaxFramesToLift && !lifted; ++frame) {
    wrapper->render(kEngineId);
    float altitude = 0.0f;
    lifted = wrapper->getTerrainElevation(&altitude, cx, cy, 0);
    if (!lifted) std::this_thread::yield();
  }
  EXPECT_TRUE(lifted);
  // Then the view jumps every few frames: tiles leave while their answers
  // may be on the way (and are cancelled then).
  for (int frame = 0; frame < kFrames; ++frame) {
    state->setMapCenter(cx + (frame / 4 % 3 + 1) * 4.0e5, cy);
    wrapper->render(kEngineId);
  }
  EXPECT_GT(host.provider->answered.load(), 0);
  EXPECT_FALSE(wrapper->MapTextureManager()->TerrainViews().empty());
  wrapper.reset();  // answers still queued find nothing
  host.provider.reset();
}

// The host turns the base map off and on from a thread of its own while the
// render thread draws the wrapper's frames: the frames read the switch as
// the host last set it. Off, the wrapper's frame leaves the host's clear
// colour (magenta) where the inner map draws; on, the inner map is there.
TEST(SdkWrapperLabelSwitchMtTest, TheBaseMapSwitchFromTheHostsThreadMeetsTheFrames) {
  constexpr int kSide = kWrapperSide;
  constexpr int32_t kEngineId = kWrapperEngineId;
  constexpr int kSwitches = 200;
  constexpr int kSwitchesPerFrame = 4;
  constexpr int kMaxFrames = 1000000;
  veld::maptest::MapLogCapture log;
  WrapperFrames wrapperFrames;
  if (!wrapperFrames.OpenContext()) GTEST_SKIP() << "no OpenGL ES 3 context";
  ASSERT_TRUE(wrapperFrames.OpenWrapper(nullptr));
  std::unique_ptr<OrvoSdkMapEngine>& wrapper = wrapperFrames.wrapper;
  // One frame over the host's clear colour: whether its centre keeps it.
  auto clearAtCentre = [&] {
    glViewport(0, 0, kSide, kSide);
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    wrapper->render(kEngineId);
    uint8_t p[4] = {};
    glReadPixels(kSide / 2, kSide / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return p[0] == 255 && p[1] == 0 && p[2] == 255;
  };
  EXPECT_FALSE(clearAtCentre()) << "the inner map before any switch";
  std::atomic<int> switched{0};
  std::atomic<int> frames{0};
  std::thread host([&] {
    for (int i = 0; i < kSwitches; ++i) {
      // A few switches a frame, so that they meet the frames.
      engine_test::WaitUntil([&] { return frames.load() >= i / kSwitchesPerFrame || frames.load() >= kMaxFrames; });
      wrapper->setLabelEnable(kEngineId, (kSwitches - 1 - i) % 2 != 0);
      switched.store(i + 1);
    }
  });
  // Frames while the host switches (the last switch turns the map off).
  for (int f = 0; f < kMaxFrames && switched.load() < kSwitches; ++f) {
    clearAtCentre();
    frames.store(f + 1);
  }
  frames.store(kMaxFrames);
  host.join();
  EXPECT_EQ(kSwitches, switched.load());
  EXPECT_FALSE(wrapper->Dispatcher()->SpriteSwitch());
  EXPECT_TRUE(clearAtCentre()) << "off: the host's clear colour where the inner map draws";
  std::thread([&] { wrapper->setLabelEnable(kEngineId, true); }).join();
  EXPECT_TRUE(wrapper->Dispatcher()->SpriteSwitch());
  EXPECT_FALSE(clearAtCentre()) << "on again: the inner map";
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
  wrapper.reset();
}

}  // namespace
