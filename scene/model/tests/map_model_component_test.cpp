// The model component over a recording model object, its factory and a
// resource cache of its own: the passes each layout draws, the collision
// bits of the settings, a bundle the model layer already parsed, a cache
// that names another local path, a missing factory and refused data, and
// the scene case's frame (shown item, zoom range, coordinate mode, origin).
#include "scene/model/map_model_component.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "glyph/resource/map_resource_cache.h"
#include "map_base/core/param/custom_model_api.h"
#include "qtk/codec/data_block.h"
#include "render/base/engine_types.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/system/render_manager.h"

namespace veld {
namespace {

// What one Layout call drew with.
struct Pass {
  float alpha;
  uint32_t depthStencil;
  uint32_t blend;
  // The alphas are compared exactly, with no tolerance, so an expected value has to be computed
  // the way the component computes it.
  bool operator==(const Pass& o) const {
    return alpha == o.alpha && depthStencil == o.depthStencil && blend == o.blend;
  }
};

// Kept outside the model because the destroyed count and the data names have to be readable after
// a model is gone. All models of one factory write into the same log.
struct ModelLog {
  std::vector<Pass> passes;
  std::vector<std::string> dataNames;
  std::vector<uint32_t> dataSizes;
  std::vector<int32_t> coordModes;
  std::vector<vitrel::Vector3d> origins;
  // Stays at -1 as long as SetCollision has not been called.
  int32_t collisionMode = -1;
  float collisionRank = 0.0f;
  int destroyed = 0;
};

// Holds the state the component sets between draws and writes it down at each Layout, so a pass
// shows what was in force at that moment, whichever earlier call set it.
class RecordingModel : public maco::ModelApi {
 public:
  explicit RecordingModel(ModelLog* log) : log_(log) {}
  ~RecordingModel() override { ++log_->destroyed; }
  bool SetData(const std::string& name, vitrel::DataBlock& data) override {
    log_->dataNames.push_back(name);
    // Refused data is logged too; only the return value differs.
    log_->dataSizes.push_back(data.size());
    return acceptData;
  }
  bool SetAlphaParam(float a) override {
    alpha_ = a;
    return true;
  }
  void SetPosition(const vitrel::Vector3d&) override {}
  void SetScale(const vitrel::Vector3f&) override {}
  void SetRotation(const vitrel::Vector3f&) override {}
  void SetCoordMode(int32_t mode, const vitrel::Vector3d& origin) override {
    log_->coordModes.push_back(mode);
    log_->origins.push_back(origin);
  }
  void SetCollision(int32_t mode, float priority) override {
    log_->collisionMode = mode;
    log_->collisionRank = priority;
  }
  void SetVisible(bool) override {}
  bool GetBox(vitrel::AABBox3d& box, bool) override {
    // A fixed box with some extent on each axis, so an invalid box from the component means that
    // it did not ask the model for one.
    box.minimum = vitrel::Vector3d(-1.0, -2.0, 0.0);
    box.maximum = vitrel::Vector3d(1.0, 2.0, 3.0);
    return true;
  }
  bool HasResource() const override { return true; }
  bool IsResourceReady() const override { return true; }
  bool Layout(vitrel::LayoutParameter*) override {
    log_->passes.push_back(Pass{alpha_, depth_, blend_});
    return true;
  }
  bool SetDepthStencilDesc(const vitrel::DepthStencilDesc& desc) override {
    // Turns the description back into its preset number, so that the expected passes can be listed
    // as plain numbers.
    depth_ = vitrel::FindDepthStencilPreset(desc);
    return true;
  }
  bool SetBlendSeparateDesc(const vitrel::BlendDesc& desc) override {
    blend_ = vitrel::FindBlendPreset(desc);
    return true;
  }
  bool HasSharedData(const std::string& name) const override { return shared.count(name) != 0; }

  bool acceptData = true;
  // Only the keys count; the mapped number is not read.
  std::map<std::string, int> shared;

 private:
  ModelLog* log_;
  // No expected pass uses these start values, so a draw made before the component has set all
  // three shows up as a mismatch.
  float alpha_ = -1.0f;
  uint32_t depth_ = 999;
  uint32_t blend_ = 999;
};

// The switches are copied into a model when it is made, so a test has to set acceptData and shared
// before the component creates its model; a later change reaches only later models. The log lives
// here and outlasts the models that write to it.
class RecordingFactory : public maco::ModelApiFactory {
 public:
  std::unique_ptr<maco::ModelApi> CreateModelApi() override {
    ++created;
    auto model = std::make_unique<RecordingModel>(&log);
    model->acceptData = acceptData;
    model->shared = shared;
    last = model.get();
    return model;
  }
  ModelLog log;
  int created = 0;
  bool acceptData = true;
  std::map<std::string, int> shared;
  RecordingModel* last = nullptr;
};

// Answers at once from two maps, so no loader or thread takes part. A URI without a bundle gives
// an empty pointer, which the component treats as not there yet; after Put the next request
// succeeds.
class ModelCache : public zrc::IMapResourceCache {
 public:
  void Init(vitrel::Framework*, orvo_app::IResourceLoader*, zrc::IMapTextureCache*, zrc::RenderRequestFunc,
            zrc::RenderTimeFunc, zrc::LoaderThreadHop, int32_t, int64_t, int64_t) override {}
  void Uninit() override {}
  vitrel::SmartPtr<zrc::MapEffectBundle> GenerateBundleAsync(const std::string& uri, zrc::CZvBundleParams&) override {
    // Counted before the lookup, so misses are included.
    ++requests;
    auto it = bundles.find(uri);
    return it != bundles.end() ? it->second : vitrel::SmartPtr<zrc::MapEffectBundle>();
  }
  std::string ResolveUri(const std::string& uri, uint64_t*, std::shared_ptr<zrc::MapAsyncData>*) override {
    auto it = paths.find(uri);
    // Without an entry the URI is its own local path and so stays the same from one check to the
    // next.
    return it != paths.end() ? it->second : uri;
  }
  void AddAsyncData(const std::string&, const std::shared_ptr<zrc::MapAsyncData>&) override {}
  const AsyncDataRegistry& GetAsyncDataRegistry() const override { return registry; }
  void SetReclaimInterval(int32_t) override {}
  void Reclaim(zrc::ReclaimParameter*) override {}
  vitrel::SmartPtr<zrc::MapEffectBundle> GenerateBundle(const void*, size_t, const zrc::CZvBundleParams&) override {
    return vitrel::SmartPtr<zrc::MapEffectBundle>();
  }
  void OnLoadFailed(uint64_t) override {}

  void Put(const std::string& uri, size_t size) {
    auto bundle = vitrel::MakeSmart<zrc::MapCommonBinaryBundle>(kModelBundleType, 0);
    // The content is arbitrary, since the recording model notes only the size.
    const std::vector<uint8_t> bytes(size, 7);
    bundle->SetData(bytes.data(), bytes.size());
    bundles[uri] = bundle;
  }

  std::map<std::string, vitrel::SmartPtr<zrc::MapEffectBundle>> bundles;
  std::map<std::string, std::string> paths;
  int requests = 0;
  AsyncDataRegistry registry;
};

// The query part is there for the log test. The cache is keyed by the full string, query included.
constexpr char kUri[] = "https://models.example/house.dat?token=secret";

// The engine's log lines while it lives.
class LogLines : public vitrel::EngineLogger {
 public:
  // Takes over the engine's logger for its lifetime and puts the former one back at the end, so
  // that the engine is not left with a pointer to a dead object.
  LogLines() : previous_(vitrel::GetLogger()) { vitrel::SetLogger(this); }
  ~LogLines() override { vitrel::SetLogger(previous_); }
  void Log(uint32_t, int, uint32_t, const char*, const char*, const char*, int, const char* format, ...) override {
    char text[1024];
    va_list args;
    va_start(args, format);
    // A line longer than 1023 characters is cut here, and the text is terminated even then.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.push_back(text);
  }
  bool Contains(const std::string& part) const {
    // The part has to lie within a single line; text spread over two log calls is not found.
    for (const std::string& line : lines) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> lines;

 private:
  vitrel::EngineLogger* previous_;
};

class ModelComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The state table is set up before a test writes the zoom or globe state.
    framework_.GetStateMachine()->SetupEntries();
    factory_ = std::make_unique<RecordingFactory>();
    cache_.Put(kUri, 64);
  }
  void Wire(CMapModelComponent* component) {
    // A component without a host counts no references: the test owns it.
    RecordingFactory* factory = factory_.get();
    // The lambda captures the bare pointer, so a component must not outlive the fixture. The
    // components are locals of the test bodies and are destroyed before the fixture's members.
    component->setFactoryFinder(
        [factory](vitrel::Framework*) { return vitrel::SmartPtr<maco::ModelApiFactory>(factory); });
    component->setResourceCache(&cache_);
  }
  // A loaded component of the overlay case.
  std::unique_ptr<CMapModelComponent> Loaded() {
    auto component = std::make_unique<CMapModelComponent>();
    Wire(component.get());
    // These expectations report a failure but still return the component. SetUp has already put
    // the bundle into the cache, so a single check is enough to load it.
    EXPECT_TRUE(component->setDataHttpQuery(kUri, 3));
    EXPECT_TRUE(component->checkEffectBundleCacheStatus(&framework_));
    return component;
  }

  vitrel::Framework framework_;
  std::unique_ptr<RecordingFactory> factory_;
  ModelCache cache_;
};

TEST_F(ModelComponentTest, EachLayoutDrawsItsPassesByOpacityAndConflict) {
  struct Case {
    float opacity;
    bool resolveConflict;
    std::vector<Pass> passes;
  };
  // Resolving the conflict adds three passes after the plain ones, so 1 becomes 4 and 2 become 5.
  // The last of them multiplies the two alphas: kModelConflictAlpha at opacity 1, half of it at
  // 0.5.
  const float faint = kModelConflictAlpha * 0.5f;
  const Case cases[] = {
      {1.0f, false, {{1.0f, 7, 9}}},
      {0.5f, false, {{0.5f, 7, 1}, {0.5f, 7, 9}}},
      {1.0f, true, {{1.0f, 7, 9}, {1.0f, 8, 1}, {1.0f, 7, 1}, {kModelConflictAlpha, 7, 9}}},
      {0.5f, true, {{0.5f, 7, 1}, {0.5f, 7, 9}, {0.5f, 8, 1}, {0.5f, 7, 1}, {faint, 7, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "opacity " << c.opacity << ", conflict " << c.resolveConflict);
    std::unique_ptr<CMapModelComponent> component = Loaded();
    // The log belongs to the factory and still holds the passes of the case before.
    factory_->log.passes.clear();
    component->setAlpha(c.opacity);
    component->setResolveConflict(c.resolveConflict);
    vitrel::LayoutParameter layout(&framework_);
    component->layout(&layout);
    EXPECT_EQ(factory_->log.passes, c.passes);
  }
}

TEST_F(ModelComponentTest, OverlapSettingsGiveTheCollisionBits) {
  struct Case {
    bool overlap, mapOverlap;
    int32_t bits;
  };
  // The bits start at 4; refusing overlap adds 1 and refusing mapOverlap adds 2, so refusing both
  // gives 4 + 1 + 2 = 7.
  const Case cases[] = {{true, true, 4}, {false, true, 5}, {true, false, 6}, {false, false, 7}};
  CMapModelComponent component;
  for (const Case& c : cases) {
    component.setCollisionParam(c.overlap, c.mapOverlap, 12.0f);
    EXPECT_EQ(component.getCollisionBits(), c.bits) << c.overlap << c.mapOverlap;
  }
  EXPECT_EQ(component.getKind(), kComponentKindModel);

  // The scene case reads them from the item's configuration.
  auto item = vitrel::MakeSmart<ModelData>();
  item->m_resourceUrl = kUri;
  item->position = {116.4, 39.9, 5.0};
  item->configuration = R"({"overlap": false, "mapOverlap": false, "rank": 3, "scale": 2.5, "headingAngle": 30})";
  // Built from the item alone, with neither factory nor cache: the configuration is already read
  // in the constructor.
  CMapModelComponent scene(item);
  EXPECT_EQ(scene.getCollisionBits(), 7);
  EXPECT_FLOAT_EQ(scene.getCollisionRank(), 3.0f);
  EXPECT_EQ(scene.getUri(), kUri);
  const float* scale = scene.getScale();
  const float* rotation = scene.getRotation();
  // The single scale value fills all three axes.
  EXPECT_EQ((std::vector<float>{scale[0], scale[1], scale[2]}), (std::vector<float>{2.5f, 2.5f, 2.5f}));
  // The heading becomes the third angle, while the first is 90 although the configuration says
  // nothing about it.
  EXPECT_EQ((std::vector<float>{rotation[0], rotation[1], rotation[2]}), (std::vector<float>{90.0f, 0.0f, 30.0f}));
  EXPECT_DOUBLE_EQ(scene.getPosition()[0], 116.4);

  // An item without configuration text keeps the defaults of ModelConfig, the rank included.
  CMapModelComponent defaults(vitrel::MakeSmart<ModelData>());
  EXPECT_EQ(defaults.getCollisionBits(), 4) << "no configuration: the defaults overlap";
  EXPECT_FLOAT_EQ(defaults.getCollisionRank(), 999999.0f);
}

TEST_F(ModelComponentTest, LogLinesNameTheUriWithoutItsQuery) {
  // Declared before the component so that it is in place during loading and outlives it, as locals
  // are destroyed in reverse order.
  LogLines log;
  std::unique_ptr<CMapModelComponent> component = Loaded();
  // The 3 is the context id that Loaded passes.
  EXPECT_TRUE(log.Contains("httpQuery:https://models.example/house.dat,contextId:3"));
  EXPECT_TRUE(log.Contains("uri:https://models.example/house.dat,"));
  EXPECT_FALSE(log.Contains("secret")) << "the query may carry tokens";
}

TEST_F(ModelComponentTest, ABundleTheModelLayerParsedIsSetWithEmptyData) {
  // No local path is registered for kUri, so the name the model is asked about is the URI itself.
  factory_->shared[kUri] = 1;
  std::unique_ptr<CMapModelComponent> component = Loaded();
  EXPECT_EQ(cache_.requests, 0) << "the cache is not asked for the bytes";
  ASSERT_EQ(factory_->log.dataSizes.size(), 1u);
  EXPECT_EQ(factory_->log.dataSizes[0], 0u);
  EXPECT_TRUE(component->hasModelData());
  EXPECT_TRUE(component->getBoundingBox(false).isValid()) << "the box is read once the data is set";
}

TEST_F(ModelComponentTest, AnotherLocalPathOfTheUriReloadsTheModel) {
  // The model receives the resolved path as its data name, which is how the log tells the two
  // files apart.
  cache_.paths[kUri] = "/cache/house-1.dat";
  std::unique_ptr<CMapModelComponent> component = Loaded();
  ASSERT_EQ(factory_->log.dataNames, std::vector<std::string>{"/cache/house-1.dat"});
  component->checkResourceUpdate();
  EXPECT_EQ(factory_->log.destroyed, 0) << "the same path keeps the model";

  cache_.paths[kUri] = "/cache/house-2.dat";
  // The changed path drops the model at once; a second one is made only by the status check that
  // follows, under the new name.
  component->checkResourceUpdate();
  EXPECT_EQ(factory_->log.destroyed, 1);
  EXPECT_EQ(component->getModel(), nullptr);
  EXPECT_TRUE(component->checkEffectBundleCacheStatus(&framework_));
  EXPECT_EQ(factory_->created, 2);
  EXPECT_EQ(factory_->log.dataNames, (std::vector<std::string>{"/cache/house-1.dat", "/cache/house-2.dat"}));
}

TEST_F(ModelComponentTest, NoFactoryNoCacheAndRefusedDataDrawNothing) {
  CMapModelComponent noFactory;
  noFactory.setFactoryFinder([](vitrel::Framework*) { return vitrel::SmartPtr<maco::ModelApiFactory>(); });
  noFactory.setResourceCache(&cache_);
  noFactory.setDataHttpQuery(kUri, 0);
  EXPECT_FALSE(noFactory.checkEffectBundleCacheStatus(&framework_));
  EXPECT_EQ(noFactory.getModel(), nullptr);

  CMapModelComponent noCache;
  Wire(&noCache);
  // Takes back the cache that Wire has set but leaves the factory, so the count of 0 below shows
  // that no model is made without a cache.
  noCache.setResourceCache(nullptr);
  noCache.setDataHttpQuery(kUri, 0);
  EXPECT_FALSE(noCache.checkEffectBundleCacheStatus(&framework_));
  EXPECT_EQ(factory_->created, 0);
  EXPECT_FALSE(noCache.setDataHttpQuery("", 0));

  // Pending in the cache: asked again at the next check.
  CMapModelComponent pending;
  Wire(&pending);
  // Nothing is stored under this URI yet, so the first check fails. After Put the same request
  // succeeds without another setDataHttpQuery.
  pending.setDataHttpQuery("https://models.example/late.dat", 0);
  EXPECT_FALSE(pending.checkEffectBundleCacheStatus(&framework_));
  cache_.Put("https://models.example/late.dat", 8);
  EXPECT_TRUE(pending.checkEffectBundleCacheStatus(&framework_));

  factory_->acceptData = false;
  CMapModelComponent refused;
  Wire(&refused);
  refused.setDataHttpQuery(kUri, 0);
  EXPECT_FALSE(refused.checkEffectBundleCacheStatus(&framework_));
  EXPECT_NE(refused.getModel(), nullptr) << "the model stays";
  // The request counts as made although the model turned the data down.
  EXPECT_TRUE(refused.isDataRequested());
  // Measured as a difference, because the components of this test share one log.
  const size_t before = factory_->log.passes.size();
  vitrel::LayoutParameter layout(&framework_);
  refused.layout(&layout);
  EXPECT_EQ(factory_->log.passes.size(), before) << "refused data is not laid out";
  EXPECT_FALSE(refused.getBoundingBox(true).isValid());
}

TEST_F(ModelComponentTest, TheSceneFrameLoadsAShownItemInItsZoomRangeWithItsCoordinateMode) {
  auto item = vitrel::MakeSmart<ModelData>();
  item->m_resourceUrl = kUri;
  // Levels 12 to 18 are in range: 10.0 and 10.9 below fall short of it, and 15.0 lies inside.
  item->setZoomRange(12, 18);
  CMapModelComponent component(item);
  Wire(&component);
  vitrel::StateMachine* states = framework_.GetStateMachine();
  vitrel::LayoutParameter layout(&framework_);

  item->show = false;
  // 15 is within the range, so the hidden flag alone is what keeps the item from loading.
  states->SetFloat(vitrel::kFloatStateZoom, 15.0f);
  component.update(&layout);
  EXPECT_EQ(factory_->created, 0) << "a hidden item loads nothing";

  item->show = true;
  states->SetFloat(vitrel::kFloatStateZoom, 10.0f);
  component.update(&layout);
  EXPECT_EQ(factory_->created, 1) << "loaded while out of range";
  EXPECT_TRUE(factory_->log.passes.empty()) << "but not drawn";
  EXPECT_FALSE(component.isInView(10.9f));

  // With the globe state on, the transform is expected in sphere mode.
  states->SetBool(vitrel::kBoolStateGlobe, true);
  states->SetFloat(vitrel::kFloatStateZoom, 15.0f);
  component.setOrigin(100.0, 200.0, 0.0);
  component.update(&layout);
  EXPECT_EQ(factory_->log.passes.size(), 1u);
  ASSERT_EQ(factory_->log.coordModes.size(), 1u);
  EXPECT_EQ(factory_->log.coordModes[0], maco::kModelCoordSphere);
  EXPECT_DOUBLE_EQ(factory_->log.origins[0].x, 100.0);

  component.update(&layout);
  EXPECT_EQ(factory_->log.coordModes.size(), 1u) << "an unchanged transform is not handed over again";
  // Moving the origin by a single unit is enough for a second hand-over.
  component.setOrigin(101.0, 200.0, 0.0);
  component.update(&layout);
  ASSERT_EQ(factory_->log.origins.size(), 2u);
  EXPECT_DOUBLE_EQ(factory_->log.origins[1].x, 101.0);
  // The item has no configuration, so the default bits reach the model.
  EXPECT_EQ(factory_->log.collisionMode, 4);
}

}  // namespace
}  // namespace veld
