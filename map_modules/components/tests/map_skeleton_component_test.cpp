// The skeleton component over a recording skeleton instance: how models
// arrive (raw bytes, bundle archives, raw bundles), what a frame hands the
// instance, and the requests that must be refused.
#include "map_modules/components/map_skeleton_component.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "glyph/resource/map_resource_cache.h"
#include "map_base/core/keys/frame_context.h"
#include "map_modules/components/animation_attribute.h"
#include "map_modules/components/map_skeleton_component_cache.h"
#include "qtk/codec/data_block.h"
#include "qtk/codec/tests/zip_fixtures.h"
#include "qtk/geo_converter.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"

namespace veld {
namespace {

// What the component did to its instance.
struct SkeletonTestLog {
  // keys and data grow together, one entry per SetData call, so the same index in both belongs to
  // one hand-over. Refused hand-overs are recorded too.
  std::vector<std::string> keys;
  std::vector<std::string> data;
  // A track's index here is also the id that AddAnimationTrack returned for it.
  std::vector<renderer::AnimationTrackInfo> tracks;
  int transforms = 0;
  int layouts = 0;
  int updates = 0;
  int destroyed = 0;
  renderer::ModelRenderParam param;
  vitrel::Vector4f border;
  // Starts at a value the tests do not set, so a frame that skips SetBorder would show up. The
  // collision mask below starts at -1 for the same reason.
  float borderWidth = -1.0f;
  int32_t collisionMask = -1;
  std::vector<int32_t> removedTracks;
};

// Stands in for the real instance and writes what it is told into a log it does not own. The
// destructor writes there as well, so the log, and with it the factory that holds it, must outlive
// the instance.
class SkeletonTestInstance : public renderer::ISkeleton {
 public:
  SkeletonTestInstance(SkeletonTestLog* log, bool acceptEmpty) : log_(log), acceptEmpty_(acceptEmpty) {}
  ~SkeletonTestInstance() override { ++log_->destroyed; }

  bool SetData(vitrel::Framework*, const std::string& key, vitrel::DataBlock& data) override {
    log_->keys.push_back(key);
    const auto* bytes = static_cast<const char*>(data.data());
    // A null block is logged as an empty string, because building a std::string from a null
    // pointer is undefined even when the size is 0.
    log_->data.push_back(bytes != nullptr ? std::string(bytes, data.size()) : std::string());
    // Empty data counts as a failed load unless acceptEmpty_ is set. The result is kept in
    // loaded_, which later decides what IsDataReady and GetBox answer.
    loaded_ = data.size() != 0 || acceptEmpty_;
    return loaded_;
  }
  void SetKeepEntity(bool) override {}
  bool IsDataReady(const std::string&) const override { return loaded_; }
  bool HasSharedData(const std::string&) const override { return false; }
  void Update(vitrel::Framework*) override { ++log_->updates; }
  bool SetIBL(vitrel::Framework*, const std::string&, vitrel::RefCounted*, vitrel::RefCounted*, vitrel::RefCounted*,
              int32_t) override {
    return false;
  }
  bool SetBorder(const vitrel::Vector4f& color, float width) override {
    log_->border = color;
    log_->borderWidth = width;
    return true;
  }
  bool SetRenderParam(const renderer::ModelRenderParam& param) override {
    log_->param = param;
    return true;
  }
  bool SetRenderMode(int32_t) override { return true; }
  bool SetTransform(const vitrel::Matrix4x4f&, const vitrel::Matrix4x4f&, const vitrel::Matrix4x4f&) override {
    // The matrices themselves are not kept; the tests just count how often a frame placed the
    // model.
    ++log_->transforms;
    return true;
  }
  void SetCollision(int32_t mode, float) override { log_->collisionMask = mode; }
  bool SetMeshMaterial(const std::string&, vitrel::RefCounted*) override { return false; }
  bool SetMaterial(const std::string&, vitrel::RefCounted*) override { return false; }
  bool RemoveAllMaterial() override { return false; }
  bool SetMeshPartDesc(const std::string&, bool, float) override { return false; }
  bool SetBlendColor(const vitrel::Vector4f&) override { return false; }
  int32_t AddAnimationTrack(const renderer::AnimationTrackInfo& info) override {
    log_->tracks.push_back(info);
    // Ids are the positions in the log: the first track gets 0, the second 1. They are thus 0 or
    // more and cannot be mistaken for the -1 that the component reports when it has no track.
    return static_cast<int32_t>(log_->tracks.size()) - 1;
  }
  bool PlayAnimationTrack(int32_t) override { return true; }
  bool PauseAnimationTrack(int32_t) override { return true; }
  bool StopAnimationTrack(int32_t) override { return true; }
  bool RemoveAnimationTrack(int32_t id) override {
    log_->removedTracks.push_back(id);
    return true;
  }
  bool StopAllAnimationTrack() override { return true; }
  bool RemoveAllAnimationTrack() override { return true; }
  // A fixed answer, which the replay test expects to find again in the component's statusCode
  // after a layout.
  int32_t GetLastPlayResult() const override { return renderer::kAnimationEmptyTrack; }
  std::string GetCurrentAnimation(int32_t) override { return std::string(); }
  bool GetAnimationInfo(std::vector<renderer::AnimationItemInfo>* out) override {
    // The same single "walk" entry whatever was loaded, so a test can see that the component
    // passes the instance's answer through.
    out->push_back({0, "walk", false, 1.0f});
    return true;
  }
  bool IsPlaying() override { return false; }
  bool GetBox(vitrel::AABBox3d& box, bool) override {
    // No box before a successful load, then a cube from -1 to 1. A valid localModelBox in the
    // component therefore shows that the model was accepted first.
    if (!loaded_) return false;
    box = vitrel::AABBox3d(vitrel::Vector3d(-1, -1, -1), vitrel::Vector3d(1, 1, 1));
    return true;
  }
  bool Layout(vitrel::LayoutParameter*) override {
    ++log_->layouts;
    return true;
  }

 private:
  SkeletonTestLog* log_;
  bool acceptEmpty_;
  bool loaded_ = false;
};

// Instances made by one factory share its log, so counts such as destroyed and tracks run on when
// the component replaces its instance.
class SkeletonTestFactory : public renderer::SkeletonFactory {
 public:
  std::unique_ptr<renderer::ISkeleton> CreateSkeletonInstance() override {
    // With false for acceptEmpty, an instance refuses empty data, which is how the archive test
    // gets a refused model.
    return std::make_unique<SkeletonTestInstance>(&log, false);
  }
  SkeletonTestLog log;
};

// A resource cache without downloads: a bundle "arrives" when the test calls Put. Polling the
// component before and after that call shows how it waits for its data.
class SkeletonBundleCache : public zrc::IMapResourceCache {
 public:
  void Init(vitrel::Framework*, orvo_app::IResourceLoader*, zrc::IMapTextureCache*, zrc::RenderRequestFunc,
            zrc::RenderTimeFunc, zrc::LoaderThreadHop, int32_t, int64_t, int64_t) override {}
  void Uninit() override {}
  vitrel::SmartPtr<zrc::MapEffectBundle> GenerateBundleAsync(const std::string& uri,
                                                             zrc::CZvBundleParams& params) override {
    // Kept so a test can check which bundle type the component asked for.
    lastType = params.bundleType;
    auto it = bundles.find(uri);
    // An empty pointer means the bundle has not arrived yet; the component is expected to ask
    // again on a later check.
    return it != bundles.end() ? it->second : vitrel::SmartPtr<zrc::MapEffectBundle>();
  }
  std::string ResolveUri(const std::string& uri, uint64_t*, std::shared_ptr<zrc::MapAsyncData>*) override {
    // Changing resolvedSuffix makes the same uri resolve to another name, which is how a test
    // announces a newer bundle. The two output arguments are left untouched.
    return uri + resolvedSuffix;
  }
  void AddAsyncData(const std::string&, const std::shared_ptr<zrc::MapAsyncData>&) override {}
  const AsyncDataRegistry& GetAsyncDataRegistry() const override { return registry; }
  void SetReclaimInterval(int32_t) override {}
  void Reclaim(zrc::ReclaimParameter*) override {}
  vitrel::SmartPtr<zrc::MapEffectBundle> GenerateBundle(const void*, size_t, const zrc::CZvBundleParams&) override {
    return vitrel::SmartPtr<zrc::MapEffectBundle>();
  }
  void OnLoadFailed(uint64_t) override {}

  // Replaces an earlier bundle under the same uri. The bundle is returned so that a test can still
  // change its state, for example with SetFailed, before the component sees it.
  vitrel::SmartPtr<zrc::MapEffectBundle> Put(const std::string& uri, const std::vector<uint8_t>& bytes) {
    auto bundle = vitrel::MakeSmart<zrc::MapCommonBinaryBundle>(kSkeletonBundleType, 0);
    // Without bytes the bundle is stored but SetData is not called on it.
    if (!bytes.empty()) bundle->SetData(bytes.data(), bytes.size());
    bundles[uri] = bundle;
    return bundle;
  }

  // Looked up by the uri exactly as it is passed in; resolvedSuffix plays no part here.
  std::map<std::string, vitrel::SmartPtr<zrc::MapEffectBundle>> bundles;
  AsyncDataRegistry registry;
  std::string resolvedSuffix;
  int32_t lastType = 0;
};

std::vector<uint8_t> SkeletonBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The test keeps its own shared pointer to the component, as a card place would. Unbinding must
// therefore destroy the instance itself instead of relying on the last reference going away.
TEST(SkeletonComponentTest, UnbindingTheCacheDestroysInstancesThatCardPlacesStillHold) {
  auto factory = std::make_unique<SkeletonTestFactory>();
  auto held = std::make_shared<CMapSkeletonComponent>();
  held->setSkeletonFactory(factory.get());
  const uint8_t model[] = {1, 2, 3};
  ASSERT_TRUE(held->setData(model, 3, "m"));
  // setData stores the bytes; the instance exists after prepareFrame, which is why hasSkeleton is
  // checked after this step.
  ASSERT_TRUE(held->prepareFrame(nullptr));
  ASSERT_TRUE(held->hasSkeleton());
  MapSkeletonComponentCache cache(false);
  cache.insert(7, held);
  // Has to happen while the factory is still alive. The instance's destructor writes to the
  // factory's log, so an instance left in the component would touch freed memory when held is
  // reset at the end.
  cache.unbind(nullptr);
  EXPECT_EQ(0u, cache.size());
  EXPECT_FALSE(held->hasSkeleton());
  // The factory goes with the view; the place's component goes later.
  factory.reset();
  held.reset();
}

TEST(SkeletonComponentTest, RawBytesWithoutANameGetADistinctKeyEachAndBadInputIsRefused) {
  SkeletonTestFactory factory;
  CMapSkeletonComponent component;
  component.setSkeletonFactory(&factory);
  const uint8_t model[] = {1, 2, 3};
  EXPECT_FALSE(component.setData(nullptr, 3, ""));
  EXPECT_FALSE(component.setData(model, 0, ""));
  // Both refusals above must leave nothing pending, so this frame has no data to hand over and
  // reports false.
  EXPECT_FALSE(component.prepareFrame(nullptr));
  EXPECT_TRUE(factory.log.keys.empty()) << "nothing pending, nothing handed over";

  // The same bytes go in twice without a name. Equal keys would make the second model look like
  // the first to anything that shares data by key, so the keys must differ even though the
  // contents do not.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(component.setData(model, 3, ""));
    EXPECT_TRUE(component.prepareFrame(nullptr));
    EXPECT_FALSE(component.hasPendingData());
  }
  ASSERT_EQ(2u, factory.log.keys.size());
  // rfind with start position 0 can match at the very beginning alone, so a result of 0 means the
  // key has this prefix.
  for (const std::string& key : factory.log.keys) EXPECT_EQ(0u, key.rfind("skeleton_uri_", 0)) << key;
  EXPECT_NE(factory.log.keys[0], factory.log.keys[1]);
  // The explicit length compares exactly three bytes and does not rely on a terminator.
  EXPECT_EQ(std::string("\x01\x02\x03", 3), factory.log.data[1]);

  ASSERT_TRUE(component.setData(model, 3, "named"));
  EXPECT_TRUE(component.prepareFrame(nullptr));
  EXPECT_EQ("named", factory.log.keys.back());
}

TEST(SkeletonComponentTest, BundleArchivesHandOverOnlyTheModelEntry) {
  const std::string ske = "SKE-MODEL-BYTES";
  // handed is what SetData must receive, and dataSet is whether the instance then accepts it. In
  // the first row both entries sit in a folder, so the model has to be found by its suffix. The
  // metadata row and the bare suffix row contain no usable model, and there the instance is handed
  // empty data.
  const struct Case {
    const char* what;
    std::vector<uint8_t> bundle;
    int32_t dataType;
    bool dataSet;
    std::string handed;
  } cases[] = {
      {"a configuration and a model", codec_test::BuildZip({{"a/config.json", "{}"}, {"a/figure.ske", ske}}), 0, true,
       ske},
      {"an old model", codec_test::BuildZip({{"figure.dat", "DAT"}}), 0, true, "DAT"},
      {"only mac metadata", codec_test::BuildZip({{"__MACOSX/figure.ske", ske}, {"__MACOSX/._figure.dat", "x"}}), 0,
       false, ""},
      {"a name that is only the suffix", codec_test::BuildZip({{".ske", ske}}), 0, false, ""},
      {"data type 1: the bundle is the model", SkeletonBytes("RAWMODEL"), 1, true, "RAWMODEL"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SkeletonTestFactory factory;
    SkeletonBundleCache cache;
    CMapSkeletonComponent component;
    component.setSkeletonFactory(&factory);
    component.setEffectBundleCache(&cache);
    ASSERT_TRUE(component.setZipDataHttpQuery("https://host/figure.zip?token=1", 7));
    // Set before the bundle arrives, because the data type decides whether the bytes are unpacked
    // or go to the instance unchanged. With type 1, "RAWMODEL" is no archive and still has to
    // arrive whole.
    if (k.dataType != 0) component.setConfigWithString("{\"dataType\":1}");
    EXPECT_FALSE(component.checkEffectBundleCacheStatus(nullptr)) << "not downloaded yet";
    cache.Put("https://host/figure.zip?token=1", k.bundle);
    // True says that the bundle was handed over, not that the instance took it: the rows with
    // dataSet false expect true here as well.
    EXPECT_TRUE(component.checkEffectBundleCacheStatus(nullptr));
    EXPECT_EQ(kSkeletonBundleType, cache.lastType);
    // One hand-over per bundle, also when the archive held no model; that one is logged as an
    // empty string.
    ASSERT_EQ(1u, factory.log.data.size());
    EXPECT_EQ(k.handed, factory.log.data[0]);
    EXPECT_EQ(k.dataSet, component.isDataSet());
    EXPECT_TRUE(component.isInitialised()) << "a refused model still counts as handed over";
    component.layout(nullptr);
    // isInitialised cannot tell the two outcomes apart, so the status after a layout does. A
    // refused model gives the no-model status and its instance's Layout is not called, hence the 0
    // on the next line.
    EXPECT_EQ(k.dataSet ? kSkeletonStatusLaidOut : kSkeletonStatusNoModel, component.statusCode);
    EXPECT_EQ(k.dataSet ? 1 : 0, factory.log.layouts);
  }
}

TEST(SkeletonComponentTest, BundlesThatFailOrAreNoArchiveGiveNoModel) {
  SkeletonTestFactory factory;
  SkeletonBundleCache cache;
  CMapSkeletonComponent component;
  component.setSkeletonFactory(&factory);
  // An empty query is turned down at once, so the component keeps having nothing to ask the cache
  // for.
  EXPECT_FALSE(component.setZipDataHttpQuery("", 0));
  ASSERT_TRUE(component.setZipDataHttpQuery("q", 0));
  EXPECT_FALSE(component.checkEffectBundleCacheStatus(nullptr)) << "no cache";
  component.setEffectBundleCache(&cache);
  // Unlike an archive that merely lacks a model, bytes that are no archive must not reach the
  // instance at all, not even as empty data. The last check of this test relies on that
  // difference.
  cache.Put("q", SkeletonBytes("not a zip archive"));
  EXPECT_FALSE(component.checkEffectBundleCacheStatus(nullptr));
  // Put stores a new bundle in place of the earlier one, and it is marked failed before the next
  // check. It does hold a byte, so the refusal cannot come from missing data.
  cache.Put("q", SkeletonBytes("x"))->SetFailed();
  EXPECT_FALSE(component.checkEffectBundleCacheStatus(nullptr));
  EXPECT_TRUE(factory.log.keys.empty());
}

TEST(SkeletonComponentTest, ANewerBundleRebuildsTheInstanceAndReplaysTheActions) {
  SkeletonTestFactory factory;
  SkeletonBundleCache cache;
  CMapSkeletonComponent component;
  component.setSkeletonFactory(&factory);
  component.setEffectBundleCache(&cache);
  ASSERT_TRUE(component.setZipDataHttpQuery("q", 0));
  // The second action has no repeatTimes, which reads as 0. The actions are parsed before a model
  // exists and have to wait until a layout finds an instance to play them on.
  ASSERT_TRUE(
      component.setConfigWithString(R"({"actions":[{"actionName":"walk","repeatTimes":3},{"actionName":"idle"}]})"));
  ASSERT_TRUE(component.actions().isActionsPending());
  cache.Put("q", codec_test::BuildZip({{"m.ske", "M1"}}));
  // The check creates the instance and hands over the model; the layout after it starts the
  // waiting actions. Both steps are needed before a track appears in the log.
  ASSERT_TRUE(component.checkEffectBundleCacheStatus(nullptr));
  component.layout(nullptr);
  ASSERT_EQ(1u, factory.log.tracks.size());
  // Refers into a vector that may reallocate when the next track is added, so it must not be read
  // after the rebuild further down.
  const renderer::AnimationTrackInfo& track = factory.log.tracks[0];
  ASSERT_EQ(2u, track.items.size());
  EXPECT_EQ("walk", track.items[0].name);
  // A repeat time above 0 becomes the play count with loop off: 3 gives count 3 and loop 0.
  EXPECT_EQ(3, track.items[0].count);
  EXPECT_EQ(0, track.items[0].loop);
  EXPECT_EQ("idle", track.items[1].name);
  EXPECT_EQ(1, track.items[1].loop) << "repeat time 0 plays for ever";
  EXPECT_EQ(renderer::kAnimationEmptyTrack, component.statusCode) << "the instance's play answer";
  EXPECT_FALSE(component.actions().isActionsPending());

  // The name still resolves to "q", so the running instance has to survive this call.
  component.checkResourceUpdate();
  EXPECT_EQ(0, factory.log.destroyed) << "same resolved name";
  cache.resolvedSuffix = "#2";
  component.checkResourceUpdate();
  // The old instance goes as soon as the new name is noticed, before the newer bundle is fetched.
  // Until the next successful check the component has no skeleton.
  EXPECT_EQ(1, factory.log.destroyed);
  EXPECT_FALSE(component.hasSkeleton());
  // The actions already played on the old instance are queued again, otherwise the rebuilt model
  // would stand still.
  EXPECT_TRUE(component.actions().isActionsPending());
  ASSERT_TRUE(component.checkEffectBundleCacheStatus(nullptr));
  component.layout(nullptr);
  // Both instances write to one log, so 2 means one track from before the rebuild and one after
  // it.
  EXPECT_EQ(2u, factory.log.tracks.size());
  // The instance's key follows the resolved name, while the bundle itself was found under plain
  // "q", the one name in the cache's map. A new key keeps the newer model apart from the older
  // one.
  EXPECT_EQ("q#2", factory.log.keys.back());
}

TEST(SkeletonComponentTest, AFrameHandsTheInstanceItsSettingsAndStopsRemoveTheTrack) {
  SkeletonTestFactory factory;
  CMapSkeletonComponent component;
  component.setSkeletonFactory(&factory);
  // A layout before any data has arrived must end with the no-model status and must not fail on
  // the missing instance.
  component.layout(nullptr);
  EXPECT_EQ(kSkeletonStatusNoModel, component.statusCode);
  EXPECT_EQ(0, factory.log.transforms) << "no instance is touched without a model";

  const uint8_t model[] = {9};
  ASSERT_TRUE(component.setData(model, 1, "m"));
  ASSERT_TRUE(component.prepareFrame(nullptr));
  // The local box is already there after prepareFrame; the world box is checked after the layout
  // below, once the model has been placed.
  EXPECT_TRUE(BoundingBox3d::isValid(component.localModelBox));
  // Plain fields: setting them does nothing by itself, and the next layout copies them to the
  // instance. The values differ from what the log starts with, so a skipped copy would be noticed.
  component.alpha = 0.5f;
  component.clearDepth = false;
  component.borderColor = {1, 0, 0, 1};
  component.borderWidth = 2.0f;
  component.setCollisionProperty(6);
  ASSERT_TRUE(component.actions().setActionPlayList({"walk"}, {2}));
  component.layout(nullptr);
  EXPECT_EQ(1, factory.log.transforms);
  EXPECT_FLOAT_EQ(0.5f, factory.log.param.alpha);
  // clearDepth was set to false, and it reaches the instance as override_pass.
  EXPECT_FALSE(factory.log.param.override_pass);
  EXPECT_FLOAT_EQ(1.0f, factory.log.border.x);
  EXPECT_FLOAT_EQ(2.0f, factory.log.borderWidth);
  EXPECT_EQ(6, factory.log.collisionMask);
  EXPECT_TRUE(BoundingBox3d::isValid(component.worldModelBox));
  std::vector<renderer::AnimationItemInfo> info;
  // The "walk" read here is the fixed entry of the recording instance, not the play list set
  // above, so this checks the forwarding and not the playing.
  ASSERT_TRUE(component.actions().getAnimationInfo(&info));
  EXPECT_EQ("walk", info[0].name);

  const int32_t track = component.actions().currentTrackId();
  ASSERT_GE(track, 0);
  // Just a request: the track is removed during the next layout, which is why the log is read
  // after that call.
  component.actions().requestStopActionPlayList();
  component.layout(nullptr);
  EXPECT_EQ(std::vector<int32_t>{track}, factory.log.removedTracks);
  // Back to -1, so a later layout cannot remove the same track twice.
  EXPECT_EQ(-1, component.actions().currentTrackId());
}

TEST(SkeletonComponentTest, ReplacementPixelsMustCoverTheImageAndARefusalKeepsTheEarlierRequest) {
  CMapSkeletonComponent component;
  // 8 * 8 * 4 = 256 bytes, the largest length passed below. The requests use the start of this
  // buffer with different sizes.
  std::vector<uint8_t> pixels(8 * 8 * 4, 7);
  // 4 * 4 pixels of 4 bytes need 64 bytes, exactly the length given. This accepted request is the
  // one that later refusals must leave in place.
  ASSERT_TRUE(component.looks().setSkeletonMaterial("skin", pixels.data(), 64, 4, 4));
  const struct Case {
    const char* what;
    uint32_t length, width, height;
  } refused[] = {
      {"width 0", 64, 0, 4},
      {"one byte short", 63, 4, 4},
      {"a side over 4096", 256, 4097, 1},
      {"a product that wraps in 32 bits", 256, 65536, 65536},
  };
  for (const Case& k : refused) {
    EXPECT_FALSE(component.looks().setSkeletonMeshMaterial("other", pixels.data(), k.length, k.width, k.height))
        << k.what;
    // Name and mesh flag are both checked, since a refusal that had written part of the new
    // request would leave a mix of the two.
    EXPECT_EQ("skin", component.looks().pendingTexture().name) << k.what;
    EXPECT_FALSE(component.looks().pendingTexture().forMesh) << k.what;
  }
  // A part is addressed by its mesh name, so an empty one is refused.
  EXPECT_FALSE(component.looks().setMeshPartDesc("", true, 1.0f));
  EXPECT_TRUE(component.looks().setMeshPartDesc("door", false, 0.5f));
  EXPECT_EQ("door", component.looks().pendingMeshPart().meshName);
}

TEST(SkeletonComponentTest, TheScreenBoundIsReturnedByValue) {
  CMapSkeletonComponent component;
  EXPECT_EQ(0.0, SkeletonScreenBoundOf(component, 100, 100).right) << "no box, no bound";
  // A cube from -0.5 to 0.5, half of the range -1 to 1 that spans the view.
  for (int i = 0; i < 3; ++i) {
    component.localModelBox.min[i] = -0.5;
    component.localModelBox.max[i] = 0.5;
  }
  // Expected values: left (-0.5 + 1) / 2 * 200 = 50 and right (0.5 + 1) / 2 * 200 = 150. The
  // height of 100 gives 25 and 75 in the same way.
  const SkeletonScreenBound a = SkeletonScreenBoundOf(component, 200, 100);
  EXPECT_DOUBLE_EQ(50.0, a.left);
  EXPECT_DOUBLE_EQ(150.0, a.right);
  EXPECT_DOUBLE_EQ(25.0, a.top);
  EXPECT_DOUBLE_EQ(75.0, a.bottom);
  // Another view size gives another answer: (-0.5 + 1) / 2 * 400 = 100. Were the bound kept in
  // shared storage, a.left would now read 100 as well.
  const SkeletonScreenBound b = SkeletonScreenBoundOf(component, 400, 400);
  EXPECT_DOUBLE_EQ(50.0, a.left) << "a second call leaves the first answer alone";
  EXPECT_DOUBLE_EQ(100.0, b.left);
}

// Builds a fresh record per call, so a test can hold two that are equal but independent. The
// position is longitude, latitude and height, and the configuration changes just the alpha.
vitrel::SmartPtr<SkeletonData> SceneRecord() {
  auto data = vitrel::MakeSmart<SkeletonData>();
  data->m_resourceUrl = "https://host/figure.zip";
  data->configuration = R"({"alpha":0.5})";
  data->position = {116.4, 39.9, 12.0};
  data->setZoomRange(15, 18);
  return data;
}

TEST(SkeletonComponentTest, ASceneRecordGivesQueryConfigurationPositionAndZoomRange) {
  vitrel::SmartPtr<SkeletonData> data = SceneRecord();
  CMapSkeletonComponent component(data);
  EXPECT_EQ(kComponentKindSkeleton, component.getKind());
  EXPECT_EQ("https://host/figure.zip", component.getQueryUri());
  // The record's configuration says nothing about scale, so the holder must carry the
  // configuration's own default.
  EXPECT_FLOAT_EQ(component.getConfig().scale(), component.holder()->scale);
  EXPECT_FLOAT_EQ(0.5f, component.holder()->alpha);
  double lon = 0, lat = 0, height = 0;
  component.getPosition(lon, lat, height);
  EXPECT_DOUBLE_EQ(116.4, lon);
  EXPECT_DOUBLE_EQ(12.0, height);
  // The upper level counts in full: 18.9 is still in view with a range of 15 to 18, and 19.0 is
  // the first zoom beyond it. The lower end is exact, so 14.9 is outside.
  const struct {
    float zoom;
    bool inView;
  } zooms[] = {{14.9f, false}, {15.0f, true}, {18.9f, true}, {19.0f, false}};
  for (const auto& z : zooms) EXPECT_EQ(z.inView, component.isInView(z.zoom)) << z.zoom;
  EXPECT_FALSE(CMapSkeletonComponent().isInView(16.0f)) << "no record";
}

TEST(SkeletonComponentTest, AnimationAttributesMoveTurnScaleAndFadeTheModel) {
  vitrel::SmartPtr<SkeletonData> data = SceneRecord();
  CMapSkeletonComponent component(data);
  // The attributes do not exist until this call, so it has to come before the lookups by key.
  component.createAnimationAttributes();
  AnimationAttribute* transform = component.findAnimationAttribute(kAnimAttrKeyTransform);
  AnimationAttribute* fade = component.findAnimationAttribute(kAnimAttrKeyScalarA);
  ASSERT_NE(nullptr, transform);
  ASSERT_NE(nullptr, fade);
  // The attribute starts at 1 although the record's alpha is 0.5. It has no effect until its flag
  // is set.
  EXPECT_FLOAT_EQ(1.0f, fade->getValue());

  // Only the scale bit: the mean of the three factors, nothing else moves.
  transform->setScale(1, 2, 3);
  transform->setTranslation(1, 1, 1);
  transform->setYaw(45);
  // Scale, translation and yaw all have new values by now, but the flags choose which of them are
  // applied.
  transform->setFlag(kAnimAttrFlagScale);
  component.applyAnimationAttributes();
  // The model has a single scale, so the factors are averaged: (1 + 2 + 3) / 3 = 2.
  EXPECT_FLOAT_EQ(2.0f, component.holder()->scale);
  EXPECT_FLOAT_EQ(0.0f, component.holder()->heading);
  EXPECT_DOUBLE_EQ(116.4, data->position.x);
  // Applying clears the flags, so a value takes effect once and has to be flagged again for the
  // next change.
  EXPECT_EQ(0, transform->getFlags());

  transform->setFlag(kAnimAttrFlagTranslation | kAnimAttrFlagYaw);
  fade->setValue(0.25f);
  fade->setFlag(kAnimAttrFlagScalarA);
  component.applyAnimationAttributes();
  // The translation replaces the position and is not added to it: 116.4 becomes 1.0, not 117.4.
  // Both the record and the holder are updated, as the next line checks for the height.
  EXPECT_DOUBLE_EQ(1.0, data->position.x);
  EXPECT_DOUBLE_EQ(1.0, component.holder()->position[2]);
  EXPECT_FLOAT_EQ(45.0f, component.holder()->heading);
  EXPECT_FLOAT_EQ(0.25f, component.holder()->alpha);
  EXPECT_EQ(0, fade->getFlags());
}

TEST(SkeletonComponentTest, DisplayStateIsCopiedFromAnotherComponentAndCommittedOnce) {
  vitrel::SmartPtr<SkeletonData> mine = SceneRecord();
  vitrel::SmartPtr<SkeletonData> theirs = SceneRecord();
  // Both values differ from those of the first record, so a copy can be told from no copy.
  theirs->popped = true;
  theirs->show = false;
  CMapSkeletonComponent component(mine);
  CMapSkeletonComponent previous(theirs);
  // A null source and the component itself must both be ignored; neither may leave a copy waiting
  // for the commit below.
  component.copyStateFrom(nullptr);
  component.copyStateFrom(&component);
  component.commitState(nullptr);
  EXPECT_FALSE(mine->popped) << "nothing was copied";
  EXPECT_TRUE(mine->show);

  component.copyStateFrom(&previous);
  EXPECT_TRUE(mine->show) << "the copy waits for the commit";
  component.commitState(nullptr);
  EXPECT_TRUE(mine->popped);
  EXPECT_FALSE(mine->show);
  // Changed by hand so that a second commit which applied the old copy again would be caught
  // turning it back to false.
  mine->show = true;
  component.commitState(nullptr);
  EXPECT_TRUE(mine->show) << "a commit without a new copy changes nothing";
}

TEST(SkeletonComponentTest, ThePlacementStandsTheModelUpAndTurnsItAboutTheVertical) {
  const double at[3] = {10.0, 20.0, 30.0};
  // x and z are angles in degrees. A model point "in" is scaled, turned and then moved to "at",
  // which gives "out". In the first row the point one unit along y ends 2 above the position: 30 +
  // 2 = 32.
  struct Case {
    float x, z, scale;
    float in[3];
    float out[3];
  } cases[] = {
      {90.0f, 0.0f, 2.0f, {0, 1, 0}, {10, 20, 32}},   // upright: the model's y becomes up
      {0.0f, 0.0f, 2.0f, {0, 1, 0}, {10, 22, 30}},    // lying on the map
      {90.0f, 90.0f, 1.0f, {1, 0, 0}, {10, 21, 30}},  // turned a quarter about z
  };
  for (const Case& k : cases) {
    const vitrel::Matrix4x4f m = SkeletonPlacementMatrix(at, k.x, k.z, k.scale);
    for (int row = 0; row < 3; ++row) {
      // The matrix is stored column by column, with the translation in elements 12 to 14. Row 2 of
      // the first case is m[6] * 1 + m[14] = 2 + 30 = 32.
      const float v = m.m[row] * k.in[0] + m.m[4 + row] * k.in[1] + m.m[8 + row] * k.in[2] + m.m[12 + row];
      EXPECT_NEAR(k.out[row], v, 1e-4) << "row " << row << " of x " << k.x << ", z " << k.z;
    }
  }
}

TEST(SkeletonComponentTest, ScenesDriveOnlyShownRecords) {
  vitrel::SmartPtr<SkeletonData> data = SceneRecord();
  SkeletonTestFactory factory;
  SkeletonBundleCache cache;
  CMapSkeletonComponent component(data);
  component.setSkeletonFactory(&factory);
  component.setEffectBundleCache(&cache);
  cache.Put("https://host/figure.zip", codec_test::BuildZip({{"m.ske", "M"}}));
  // A null layout has to be ignored. The record is still shown at this point and its bundle is
  // ready, so a load started here would appear in the log below.
  component.update(nullptr);
  data->showFlag2 = false;
  // Built without a framework, so there is a layout to drive the component but no camera to place
  // the model with.
  vitrel::LayoutParameter lp(nullptr);
  component.update(&lp);
  EXPECT_TRUE(factory.log.keys.empty()) << "a hidden record loads nothing";
  data->showFlag2 = true;
  component.update(&lp);
  // One update is enough to load, because the bundle was already in the cache.
  EXPECT_EQ(1u, factory.log.keys.size()) << "a shown record loads its model";
  EXPECT_EQ(0, factory.log.layouts) << "no camera, no placement";
}

// A started framework is active; constructed, initialised or stopped ones
// are not (the own-position model falls back to its 2D marker there).
TEST(SkeletonComponentTest, OnlyARunningFrameworkIsActive) {
  // The steps below follow the framework's life in order, since the answer depends on how far it
  // has come; a null framework counts as inactive.
  CMapSkeletonComponent component;
  EXPECT_FALSE(component.isFrameworkActive(nullptr));
  vitrel::Framework framework;
  EXPECT_FALSE(component.isFrameworkActive(&framework)) << "constructed";
  ASSERT_TRUE(framework.Init());
  EXPECT_FALSE(component.isFrameworkActive(&framework)) << "initialised";
  framework.Start();
  EXPECT_TRUE(component.isFrameworkActive(&framework)) << "running";
  framework.Stop();
  EXPECT_FALSE(component.isFrameworkActive(&framework)) << "stopped";
  framework.Uninit();
}

// The record's position against the ground its view showed in the frame
// the scenes last drove the component in; within its zoom range only.
TEST(SkeletonComponentTest, ARecordOutsideTheViewsBoundRectangleIsNotInView) {
  vitrel::SmartPtr<SkeletonData> data = SceneRecord();
  double x = 0, y = 0, z = 0;
  // The rectangles below are in the same flat pixel units as this result, not in degrees, so the
  // record's position has to be converted before it can be compared.
  LonLatToPixel20WithHeight(data->position.x, data->position.y, data->position.z, x, y, z);
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  maco::FrameContext frame;
  // The context is registered by address: the loop below edits frame directly and the component
  // sees the change without another update. It must stay alive until it is unregistered at the
  // end.
  ASSERT_TRUE(maco::SetFrameContext(&framework, &frame));
  CMapSkeletonComponent component(data);
  EXPECT_TRUE(component.isInView(16.0f)) << "before its first frame: the zoom range decides";
  vitrel::LayoutParameter lp(&framework);
  // From this update on the component knows which view it belongs to. The view has no known
  // rectangle yet, so the zoom range still decides alone.
  component.update(&lp);
  EXPECT_TRUE(component.isInView(16.0f)) << "the view has no ground yet";
  // The edge counts as inside. y grows towards the south, so a rectangle ending at y - 1 lies
  // north of the record. The last row shows that a matching rectangle does not help when the zoom
  // is below 15.
  const struct Case {
    const char* what;
    maco::RectD rect;
    float zoom;
    bool inView;
  } cases[] = {
      {"around it", {x - 100, y - 100, x + 100, y + 100}, 16.0f, true},
      {"on its edge", {x, y, x + 100, y + 100}, 16.0f, true},
      {"east of it", {x + 1, y - 100, x + 100, y + 100}, 16.0f, false},
      {"north of it", {x - 100, y - 200, x + 100, y - 1}, 16.0f, false},
      {"around it, below its range", {x - 100, y - 100, x + 100, y + 100}, 14.9f, false},
  };
  for (const Case& c : cases) {
    maco::FamilyView& view = frame.area.families[maco::kViewFamilyDefault];
    // Until this is set the rectangle is not used, which is the "no ground yet" case above.
    view.known = true;
    view.worldRect = c.rect;
    EXPECT_EQ(c.inView, component.isInView(c.zoom)) << c.what;
  }
  // Unregistered first, so the framework does not keep the address of a local variable.
  maco::SetFrameContext(&framework, nullptr);
  framework.Uninit();
}

vitrel::CameraViewport SkeletonViewport(int16_t width, int16_t height) {
  vitrel::CameraViewport viewport;
  viewport.width = width;
  viewport.height = height;
  return viewport;
}

// The perspective scale: 1 under a camera looking straight down and at the
// screen centre; above 1 towards the horizon of a pitched camera (a screen
// pixel covers more ground there) and below 1 nearer the viewer; 1 for a
// point behind the camera or without a camera.
TEST(SkeletonComponentTest, ThePerspectiveScaleGrowsTowardsTheHorizon) {
  vitrel::Camera flat(0);
  flat.SetViewport(SkeletonViewport(800, 600));
  flat.SetPerspective(0.8f, 800.0f / 600.0f, 1.0f, 10000.0f);
  // The eye is 1000 above the ground and looks along z, so the up vector has to be y; one parallel
  // to the view direction would define no camera.
  flat.LookAt(vitrel::Vector3f(0, 0, 1000), vitrel::Vector3f(0, 0, 0), vitrel::Vector3f(0, 1, 0));
  vitrel::Camera pitched(0);
  pitched.SetViewport(SkeletonViewport(800, 600));
  pitched.SetPerspective(0.8f, 800.0f / 600.0f, 1.0f, 10000.0f);
  // Equally far back and up, so the camera looks down at 45 degrees with its centre on the origin.
  pitched.LookAt(vitrel::Vector3f(0, -1000, 1000), vitrel::Vector3f(0, 0, 0), vitrel::Vector3f(0, 0, 1));
  // Depth along the pitched view explains the bounds: the centre is about 1414 deep, the point at
  // y 300 about 1626 (1.15 times) and the one at y -300 about 1202 (0.85 times). At y -3000 the
  // depth is about -707, behind the eye, where exactly 1 is expected. From the flat camera the
  // whole ground is equally deep.
  const struct Case {
    const char* what;
    vitrel::Camera* camera;
    double at[3];
    float low, high;
  } cases[] = {
      {"flat, off the centre", &flat, {250, -150, 0}, 0.999f, 1.001f},
      {"pitched, at the centre", &pitched, {0, 0, 0}, 0.999f, 1.001f},
      {"pitched, far", &pitched, {0, 300, 0}, 1.05f, 100.0f},
      {"pitched, near", &pitched, {0, -300, 0}, 0.1f, 0.95f},
      {"pitched, behind the eye", &pitched, {0, -3000, 0}, 1.0f, 1.0f},
      {"no camera", nullptr, {0, 0, 0}, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    const float scale = SkeletonPerspectiveScale(c.camera, c.at);
    EXPECT_GE(scale, c.low) << c.what;
    EXPECT_LE(scale, c.high) << c.what;
  }
}

}  // namespace
}  // namespace veld
