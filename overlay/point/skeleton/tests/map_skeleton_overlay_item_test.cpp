#include "overlay/point/skeleton/map_skeleton_overlay_item.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "model/animation_track_info.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/navi/facet/map_overlay_kinds.h"
#include "overlay/point/tests/lottie_test_support.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "qtk/geo_converter.h"
#include "render/base/engine_types.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace veld {
namespace {

using SkeletonWrap = vitrel::SmartPtr<MapSkeletonOverlayItemProxy>;

// The flat test posture with a map rotation and a camera pitch, an identity
// view matrix and an orthographic projection of camera-relative world
// units (one unit a pixel, screen y downward).
class SkeletonPosture : public point_test::FlatPosture {
 public:
  float mapAngle = 0.0f;
  float pitch = 0.0f;
  float getRollAngle() const override { return mapAngle; }
  float getPitchAngle() const override { return pitch; }
  void getViewMatrix(float out[16]) const override {
    const vitrel::Matrix4x4f identity = vitrel::Matrix4x4f::Identity();
    for (int i = 0; i < 16; ++i) out[i] = identity.m[i];
  }
  void getProjectionMatrix(float out[16]) override { getViewProjectionMatrix(out); }
  // The globe camera's eye in earth-centred metres (none unless set).
  bool hasEye = false;
  double eye[3] = {0.0, 0.0, 0.0};
  bool getCameraEcef(double out[3]) const override {
    if (!hasEye) return false;
    for (int i = 0; i < 3; ++i) out[i] = eye[i];
    return true;
  }
};

// A view whose render-thread test and task posting the test controls.
class SkeletonTestView : public point_test::PointTestView {
 public:
  bool isOnGLThread() const override { return onRenderThread; }
  void postTask(EMsgExecutorThreadType type, const ExcectorFunc& task, unsigned long delay,
                CancelableHolderPtr* handle) override {
    posted.push_back({type, task, delay, handle != nullptr});
  }
  IMapViewPosture* getPosture() const override { return const_cast<SkeletonPosture*>(&skeletonPosture); }
  vitrel::StateMachine* getStateMachine() override { return &states; }
  zrc::IMapResourceCache* getMapResourceCache() const override { return bundleCache; }
  void runPosted() {
    std::vector<Posted> tasks;
    tasks.swap(posted);
    for (Posted& p : tasks) p.task();
  }

  struct Posted {
    EMsgExecutorThreadType type;
    ExcectorFunc task;
    unsigned long delay;
    bool withHandle;
  };
  bool onRenderThread = false;
  std::vector<Posted> posted;
  SkeletonPosture skeletonPosture;
  zrc::IMapResourceCache* bundleCache = nullptr;
  vitrel::StateMachine states;
};

class SkeletonItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
    proxy_ = vitrel::MakeSmart<MapSkeletonOverlayItemProxy>(0, false);
    item_ = proxy_->impl();
    item_->setOwner(overlay_->getImpl());
  }
  void TearDown() override {
    if (proxy_) item_->setOwner(nullptr);
    view_.runPosted();
    overlay_->getImpl()->setMapView(nullptr);
  }

  // The item at the map centre with a flat 100 x 100 x 2 model box around
  // its position; model coordinates are camera-relative world units.
  void PlaceModelAtCentre() {
    const SkeletonPosture& p = view_.skeletonPosture;
    item_->setPosition({p.cx, p.cy, 0.0}, kOverlayCoordWorld20, false);
    CMapSkeletonComponent* c = item_->getComponent();
    c->localModelBox.min[0] = c->localModelBox.min[1] = -50.0;
    c->localModelBox.max[0] = c->localModelBox.max[1] = 50.0;
    c->localModelBox.min[2] = -1.0;
    c->localModelBox.max[2] = 1.0;
    c->worldModelBox = c->localModelBox;
    SkeletonPosture& posture = view_.skeletonPosture;
    posture.getViewMatrix(c->viewMatrix.m);
    posture.getProjectionMatrix(c->projectionMatrix.m);
  }

  SkeletonTestView view_;
  MapOverlayWrap overlay_;
  SkeletonWrap proxy_;
  MapSkeletonOverlayItem* item_ = nullptr;
};

TEST_F(SkeletonItemTest, NewItemDefaults) {
  float pitch = 0, roll = 1, yaw = 1;
  item_->pose().getRotateAngles(pitch, roll, yaw);
  EXPECT_FLOAT_EQ(90.0f, pitch);
  EXPECT_FLOAT_EQ(0.0f, roll);
  EXPECT_FLOAT_EQ(0.0f, yaw);
  EXPECT_FLOAT_EQ(50.0f, item_->pose().getScaleRation());
  EXPECT_FLOAT_EQ(1.0f, item_->pose().getBoundScale());
  double sx = 0, sy = 0, sz = 0;
  item_->pose().getScale3D(sx, sy, sz);
  EXPECT_EQ(1.0, sx);
  EXPECT_EQ(1.0, sy);
  EXPECT_EQ(1.0, sz);
  Coord3D<double> p, p3;
  item_->getPosition(p, kOverlayCoordWorld20, false);
  item_->getPosition3D(p3, kOverlayCoordWorld20);
  for (const Coord3D<double>& c : {p, p3}) {
    EXPECT_EQ(0.0, c.x);
    EXPECT_EQ(0.0, c.y);
    EXPECT_EQ(100.0, c.z);
  }
  int16_t w = 0, h = 0;
  item_->getCustomBox(w, h);
  EXPECT_EQ(-1, w);
  EXPECT_EQ(-1, h);
  EXPECT_FALSE(item_->pose().isRotateWithMap());
  EXPECT_TRUE(item_->pose().isScaleWithMap());
  EXPECT_NE(0u, item_->getItemType() & kMapOverlayItemTypeSkeleton);
  EXPECT_TRUE(item_->ZoomState().isShowInStateMode());
  ASSERT_NE(nullptr, item_->getComponent());
  EXPECT_EQ(1u, item_->getComponent()->actions().listenerCount());
}

TEST_F(SkeletonItemTest, AnglesScalesAndPositions) {
  item_->pose().setRotateAngles(10.0f, 20.0f, 0.0f);
  proxy_->setRotateAngle(30.0);
  float pitch = 0, roll = 0, yaw = 0;
  item_->pose().getRotateAngles(pitch, roll, yaw);
  EXPECT_FLOAT_EQ(10.0f, pitch);
  EXPECT_FLOAT_EQ(20.0f, roll);
  EXPECT_FLOAT_EQ(30.0f, yaw);
  item_->pose().setRollAngle(45.0);
  item_->pose().getRotateAngles(pitch, roll, yaw);
  EXPECT_FLOAT_EQ(10.0f, pitch);
  EXPECT_FLOAT_EQ(45.0f, roll);
  EXPECT_FLOAT_EQ(30.0f, yaw);

  item_->pose().setScaleRation(0.0f);
  item_->pose().setBoundScale(-2.0f);
  EXPECT_FLOAT_EQ(50.0f, item_->pose().getScaleRation());
  EXPECT_FLOAT_EQ(1.0f, item_->pose().getBoundScale());

  // A world position with x at 0 is ignored.
  item_->setPosition({0.0, 39.9, 10.0}, kOverlayCoordWorld20, false);
  Coord3D<double> p;
  item_->getPosition(p, kOverlayCoordWorld20, false);
  EXPECT_EQ(0.0, p.x);
  EXPECT_EQ(100.0, p.z);

  item_->setPosition({116.4, 39.9, 10.0}, kOverlayCoordLonLat, false);
  double wx = 0, wy = 0;
  LonLatToPixel20(116.4, 39.9, wx, wy);
  item_->getPosition(p, kOverlayCoordWorld20, false);
  EXPECT_EQ(wx, p.x);
  EXPECT_EQ(wy, p.y);
  EXPECT_DOUBLE_EQ(item_->convertLength(10.0, kOverlayCoordLonLat), p.z);
  item_->getPosition(p, kOverlayCoordLonLat, false);
  EXPECT_NEAR(116.4, p.x, 1e-5);
  EXPECT_NEAR(39.9, p.y, 1e-5);
  EXPECT_DOUBLE_EQ(item_->convertLength(10.0, kOverlayCoordLonLat), p.z);
}

TEST_F(SkeletonItemTest, ModelDataAndUris) {
  CMapSkeletonComponent* c = item_->getComponent();
  EXPECT_TRUE(item_->setSkeletonResourceUri("https://res.example/a.zip", 7));
  EXPECT_TRUE(c->isDataChanged());
  c->setDataChanged(false);
  // The same URI again and an empty one start nothing.
  EXPECT_TRUE(item_->setSkeletonResourceUri("https://res.example/a.zip", 7));
  EXPECT_TRUE(item_->setSkeletonResourceUri("", 8));
  EXPECT_FALSE(c->isDataChanged());

  const uint8_t bytes[] = {1, 2, 3, 4};
  EXPECT_TRUE(item_->setBinaryDataAndScreenBound(bytes, 4, "", {0, 100, 0, 80}));
  const std::string first = c->getDataUri();
  EXPECT_EQ(0u, first.rfind(MapSkeletonOverlayItem::kUnnamedDataPrefix, 0)) << first;
  EXPECT_TRUE(item_->hasScreenBoundOrPendingData());
  EXPECT_TRUE(item_->setBinaryDataAndScreenBound(bytes, 4, "", {0, 100, 0, 80}));
  EXPECT_NE(first, c->getDataUri());

  // Plain binary data drops the pending name and both bounds.
  EXPECT_TRUE(item_->setBinaryData(bytes, 4, "plain"));
  EXPECT_FALSE(item_->hasScreenBoundOrPendingData());
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), c->getPendingData());
  EXPECT_FALSE(item_->setBinaryData(nullptr, 4, "none"));
  EXPECT_FALSE(item_->setBinaryData(bytes, -1, "negative"));
}

TEST_F(SkeletonItemTest, AResourceUriGoesToTheComponentOnceTheViewHasABundleCache) {
  CMapSkeletonComponent* c = item_->getComponent();
  ASSERT_TRUE(item_->setSkeletonResourceUri("https://res.example/figure.zip?token=1", 4));
  item_->preloadData();
  EXPECT_TRUE(c->getQueryUri().empty()) << "no cache: the uri stays with the item";
  lottie_test::FakeBundleCache cache;
  view_.bundleCache = &cache;
  item_->preloadData();
  EXPECT_EQ("https://res.example/figure.zip?token=1", c->getQueryUri());
  EXPECT_EQ(4, c->getQueryContextId());
  EXPECT_EQ(&cache, c->getEffectBundleCache());
}

TEST_F(SkeletonItemTest, MaterialNeedsAFullImageOfPixels) {
  std::vector<uint8_t> pixels(4 * 4 * 4, 255);
  struct Case {
    const char* what;
    std::string name;
    const uint8_t* data;
    uint32_t length, width, height;
    bool forwarded;
  } cases[] = {
      {"full image", "body", pixels.data(), 64, 4, 4, true},
      {"longer buffer", "body", pixels.data(), 64, 4, 2, true},
      {"one byte short", "body", pixels.data(), 63, 4, 4, false},
      {"width far beyond the buffer", "body", pixels.data(), 64, 4096, 4096, false},
      {"zero width", "body", pixels.data(), 64, 0, 4, false},
      {"zero length", "body", pixels.data(), 0, 4, 4, false},
      {"null data", "body", nullptr, 64, 4, 4, false},
      {"empty name", "", pixels.data(), 64, 4, 4, false},
  };
  CMapSkeletonComponent* c = item_->getComponent();
  for (const Case& k : cases) {
    for (bool mesh : {false, true}) {
      // A marker request shows whether the call replaced it.
      ASSERT_TRUE(c->looks().setSkeletonMaterial("marker", pixels.data(), 4, 1, 1));
      const bool ok = mesh ? item_->setSkeletonMeshMaterial(k.name, k.data, k.length, k.width, k.height)
                           : item_->setSkeletonMaterial(k.name, k.data, k.length, k.width, k.height);
      EXPECT_EQ(k.forwarded, ok) << k.what;
      const ReplaceTextureInfo& pending = c->looks().pendingTexture();
      const bool replaced = pending.name == k.name && pending.forMesh == mesh &&
                            pending.data.size() == static_cast<size_t>(k.width) * k.height * 4;
      EXPECT_EQ(k.forwarded, replaced) << k.what << (mesh ? " (mesh)" : "");
    }
  }
}

TEST_F(SkeletonItemTest, AnimationNodeTracksReachTheComponentFieldByField) {
  CMapSkeletonComponent* c = item_->getComponent();
  ASSERT_NE(nullptr, c);
  // Every field carries a value of its own, so that a swapped pair (the two
  // modes, an item's mode and times) shows.
  struct Case {
    const char* what;
    std::vector<SkeletonTrackItem> tracks;
  };
  const Case cases[] = {
      {"one track, two items",
       {{{{"walk", 0, 0, 3}, {"wave", 2, 1, 5}}, renderer::kFinishRestPose, renderer::kPlayForever, 4}}},
      {"two tracks, the second without items",
       {{{{"jump", 1, 1, 7}}, renderer::kFinishFirstFrame, renderer::kPlayRepeat, 2}, {{}, 6, 8, 9}}},
      {"an empty list", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c->actions().addAnimationPlaylist({renderer::AnimationTrackInfo()}, 0, 0);  // something to replace
    // A node is made for every non-empty track list (it waits for a
    // skeleton to play it).
    const int32_t node = item_->actions().addAnimationNode(k.tracks, 1, 0);
    if (k.tracks.empty()) {
      EXPECT_EQ(-1, node);
    } else {
      EXPECT_NE(-1, node);
    }
    const std::vector<renderer::AnimationTrackInfo>& records = c->actions().getLastPlaylist();
    ASSERT_EQ(k.tracks.size(), records.size());
    for (size_t t = 0; t < records.size(); ++t) {
      const SkeletonTrackItem& track = k.tracks[t];
      EXPECT_EQ(track.finishMode, records[t].finishMode) << "track " << t;
      EXPECT_EQ(track.playMode, records[t].playMode) << "track " << t;
      EXPECT_EQ(track.times, records[t].loopCount) << "track " << t;
      ASSERT_EQ(track.animations.size(), records[t].items.size()) << "track " << t;
      for (size_t i = 0; i < track.animations.size(); ++i) {
        const SkeletonAnimationItem& a = track.animations[i];
        const renderer::AnimationItemDesc& item = records[t].items[i];
        EXPECT_EQ(a.name, item.name) << "track " << t << " item " << i;
        EXPECT_EQ(a.type, item.type) << "track " << t << " item " << i;
        EXPECT_EQ(a.mode, item.loop) << "track " << t << " item " << i;
        EXPECT_EQ(a.times, item.count) << "track " << t << " item " << i;
      }
    }
  }
}

TEST_F(SkeletonItemTest, OperationsWithoutComponentAnswerTheirNoComponentResult) {
  EXPECT_FALSE(item_->actions().removePlaylist(7, 4));
  item_->releaseSkeleton();
  view_.runPosted();
  ASSERT_EQ(nullptr, item_->getComponent());
  std::vector<SkeletonActionItem> actions = {{"keep", 1}};
  item_->actions().getActionList(actions);
  EXPECT_TRUE(actions.empty());
  actions = {{"keep", 1}};
  EXPECT_FALSE(item_->actions().queryActionList(actions));
  EXPECT_EQ(1u, actions.size());
  EXPECT_EQ(-1, item_->actions().addAnimationNode({SkeletonTrackItem()}, 1, 0));
  EXPECT_FALSE(item_->actions().setActionPlayList({{"walk", 2}}));
  EXPECT_EQ("", item_->getSkeletonDataUri());
  double box[6];
  EXPECT_FALSE(item_->getGeoBoundingBox(box));
  EXPECT_FALSE(item_->isIntersectCircle(256, 256, 0));
  EXPECT_FALSE(item_->intersectWithCustomBox(256, 256));
  EXPECT_FALSE(item_->updateMatrices(&view_));
  EXPECT_FALSE(item_->recalculate(&view_, false));
}

TEST_F(SkeletonItemTest, ReleaseDestroysOnTheRenderThreadOrPostsThere) {
  // On the render thread: gone before the call returns, nothing posted.
  view_.onRenderThread = true;
  item_->releaseSkeleton();
  EXPECT_EQ(nullptr, item_->getComponent());
  EXPECT_TRUE(view_.posted.empty());

  // Elsewhere: the destruction is one task for the render thread's executor.
  auto other = vitrel::MakeSmart<MapSkeletonOverlayItemProxy>(0, false);
  other->impl()->setOwner(overlay_->getImpl());
  view_.onRenderThread = false;
  other->releaseSkeleton();
  EXPECT_EQ(nullptr, other->impl()->getComponent());
  ASSERT_EQ(1u, view_.posted.size());
  EXPECT_EQ(kExecutorGL, view_.posted[0].type);
  EXPECT_EQ(0u, view_.posted[0].delay);
  EXPECT_FALSE(view_.posted[0].withHandle);
  view_.runPosted();

  // Leaving the overlay releases the component the same way.
  auto third = vitrel::MakeSmart<MapSkeletonOverlayItemProxy>(0, false);
  third->impl()->setOwner(overlay_->getImpl());
  third->impl()->setOwner(nullptr);
  EXPECT_EQ(nullptr, third->impl()->getComponent());
  EXPECT_EQ(1u, view_.posted.size());
  view_.runPosted();
}

TEST_F(SkeletonItemTest, DestroyingAnOwnedItemPostsItsComponentToTheRenderThread) {
  auto other = vitrel::MakeSmart<MapSkeletonOverlayItemProxy>(0, false);
  other->impl()->setOwner(overlay_->getImpl());
  view_.onRenderThread = false;
  other.Reset();
  ASSERT_EQ(1u, view_.posted.size());
  EXPECT_EQ(kExecutorGL, view_.posted[0].type);
  // The task outlives the item.
  view_.runPosted();

  // An item without a view deletes its component at once.
  auto loose = vitrel::MakeSmart<MapSkeletonOverlayItemProxy>(0, false);
  loose.Reset();
  EXPECT_TRUE(view_.posted.empty());
}

TEST_F(SkeletonItemTest, TiltFollowsTiltAngleOrCustomLimit) {
  struct Case {
    float tiltAngle;
    double customLimit;
    float cameraDegree;
    float expected;
  } cases[] = {
      {0.0f, -1.0, 55.0f, 0.0f},   {0.0f, 40.0, 55.0f, -15.0f}, {0.0f, 60.0, 55.0f, 0.0f},
      {12.0f, 40.0, 55.0f, 12.0f}, {0.0f, 40.0, 40.0f, 0.0f},
  };
  for (const Case& c : cases) {
    item_->pose().setTiltAngle(c.tiltAngle);
    item_->HostValues().setCustomLimit(c.customLimit);
    EXPECT_FLOAT_EQ(c.expected, item_->pose().tiltFor(c.cameraDegree))
        << c.tiltAngle << " " << c.customLimit << " " << c.cameraDegree;
  }
}

TEST_F(SkeletonItemTest, ModelMatrixFollowsMapRotationScaleAndWrap) {
  SkeletonPosture& posture = view_.skeletonPosture;
  CMapSkeletonComponent* c = item_->getComponent();
  item_->pose().setRotateAngles(0.0f, 0.0f, 0.0f);
  // One world width east of the camera centre wraps onto it.
  item_->setPosition({posture.cx + 268435456.0, posture.cy + 20.0, 0.0}, kOverlayCoordWorld20, false);
  ASSERT_TRUE(item_->updateMatrices(&view_));
  const vitrel::Matrix4x4f& m = c->modelMatrix;
  EXPECT_NEAR(0.0f, m.m[12], 1e-3f);
  EXPECT_NEAR(20.0f, m.m[13], 1e-3f);
  // Without a screen bound the scale ratio sizes the model.
  EXPECT_NEAR(50.0f, m.m[0], 1e-3f);
  EXPECT_NEAR(50.0f, m.m[5], 1e-3f);

  // rotateWithMap false: the map's 30 degrees add to the yaw.
  posture.mapAngle = 30.0f;
  ASSERT_TRUE(item_->updateMatrices(&view_));
  const vitrel::Matrix4x4f rotated = c->modelMatrix;
  posture.mapAngle = 0.0f;
  item_->pose().setRotateAngles(0.0f, 0.0f, 30.0f);
  ASSERT_TRUE(item_->updateMatrices(&view_));
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(c->modelMatrix.m[i], rotated.m[i], 1e-3f) << i;
  EXPECT_GT(fabsf(rotated.m[1]), 1.0f);  // really turned

  // rotateWithMap true: the map angle leaves the yaw alone.
  item_->pose().setRotateWithMap(true);
  posture.mapAngle = 30.0f;
  ASSERT_TRUE(item_->updateMatrices(&view_));
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(c->modelMatrix.m[i], rotated.m[i], 1e-3f) << i;
}

// On the globe the model stands at its point on the sphere, upright along
// the local vertical, placed relative to the globe camera's eye; beyond the
// horizon, or without a globe camera, nothing is laid out.
TEST_F(SkeletonItemTest, OnTheGlobeTheModelStandsAtItsGlobePoint) {
  view_.states.SetupEntries();
  ASSERT_TRUE(view_.states.SetBool(vitrel::kBoolStateGlobe, true));
  SkeletonPosture& posture = view_.skeletonPosture;
  CMapSkeletonComponent* c = item_->getComponent();
  item_->pose().setRotateAngles(0.0f, 0.0f, 0.0f);
  item_->pose().setScaleWithMap(true);
  item_->setPosition({posture.cx, posture.cy, 0.0}, kOverlayCoordWorld20, false);
  EXPECT_FALSE(item_->updateMatrices(&view_)) << "no globe camera";

  double lon = 0.0, lat = 0.0;
  PixelToLonLat(20, posture.cx, posture.cy, lon, lat);
  double at[3];
  LonLatToSphere(lon, lat, 0.0, 6378137.0, at[0], at[1], at[2]);
  const double r = sqrt(at[0] * at[0] + at[1] * at[1] + at[2] * at[2]);
  const double up[3] = {at[0] / r, at[1] / r, at[2] / r};
  // The eye 1000 m above the point.
  posture.hasEye = true;
  for (int i = 0; i < 3; ++i) posture.eye[i] = at[i] + 1000.0 * up[i];
  ASSERT_TRUE(item_->updateMatrices(&view_));
  const vitrel::Matrix4x4f& m = c->modelMatrix;
  // Placed relative to the eye: 1000 m below it.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.m[12 + i], -1000.0 * up[i], 1e-2) << i;
  // The model's z axis is the local vertical, its x axis level.
  const double zLen = sqrt(m.m[8] * m.m[8] + m.m[9] * m.m[9] + m.m[10] * m.m[10]);
  ASSERT_GT(zLen, 0.0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.m[8 + i] / zLen, up[i], 1e-4) << i;
  EXPECT_NEAR(m.m[0] * up[0] + m.m[1] * up[1] + m.m[2] * up[2], 0.0, 1e-3);
  // The view hands over its turn only.
  EXPECT_EQ(0.0f, c->viewMatrix.m[12]);

  // The eye on the far side of the globe.
  for (int i = 0; i < 3; ++i) posture.eye[i] = -at[i] - 1000.0 * up[i];
  EXPECT_FALSE(item_->updateMatrices(&view_));
}

TEST_F(SkeletonItemTest, FittedModeWithoutBoundLaysNothingOut) {
  const uint8_t bytes[] = {1, 2, 3, 4};
  item_->setPosition({view_.skeletonPosture.cx, view_.skeletonPosture.cy, 0.0}, kOverlayCoordWorld20, false);
  // Named data waiting for its load with an invalid bound.
  ASSERT_TRUE(item_->setBinaryDataAndScreenBound(bytes, 4, "model", {0, 0, 0, 0}));
  EXPECT_FALSE(item_->updateMatrices(&view_));
  EXPECT_FALSE(item_->updateMatrices(&view_));
  // A resource URI keeps the item fitted as well.
  ASSERT_TRUE(item_->setBinaryData(bytes, 4, "plain"));
  EXPECT_TRUE(item_->updateMatrices(&view_));
  item_->setSkeletonResourceUri("https://res.example/b.zip", 1);
  EXPECT_FALSE(item_->updateMatrices(&view_));
}

TEST_F(SkeletonItemTest, CustomBoxOrModelBoxDecidesTheTap) {
  PlaceModelAtCentre();
  // The model box spans 100 x 100 pixels around the centre (256, 256); the
  // custom box 30 x 40.
  struct Case {
    int16_t w, h;
    double x, y;
    bool expected;
  } cases[] = {
      {-1, 40, 256 + 40, 256, true},   // model box
      {-1, 40, 256 + 60, 256, false},  // beside the model box
      {30, -1, 256 + 40, 256, true},   // either dimension unset: model box
      {30, 40, 256 + 40, 256, false},  // beside the custom box, inside the model box
      {30, 40, 256 + 10, 256 + 15, true}, {30, 40, 256, 256 + 25, false},
  };
  for (const Case& c : cases) {
    item_->setCustomBox(c.w, c.h);
    for (int32_t radius : {0, 500}) {
      EXPECT_EQ(c.expected, proxy_->isIntersectCircle(c.x, c.y, radius))
          << c.w << " x " << c.h << " at " << c.x << ", " << c.y << " radius " << radius;
    }
  }
}

TEST_F(SkeletonItemTest, CustomBoxTurnsWithTheYaw) {
  PlaceModelAtCentre();
  item_->setCustomBox(20, 80);
  // Tall and narrow: (256 + 30, 256) is beside it until it turns by 90.
  EXPECT_FALSE(item_->intersectWithCustomBox(256 + 30, 256));
  item_->pose().setRotateAngles(90.0f, 0.0f, 90.0f);
  EXPECT_TRUE(item_->intersectWithCustomBox(256 + 30, 256));
  EXPECT_FALSE(item_->intersectWithCustomBox(256, 256 + 30));
}

TEST_F(SkeletonItemTest, InvalidBoxesNeverHit) {
  PlaceModelAtCentre();
  CMapSkeletonComponent* c = item_->getComponent();
  c->localModelBox = BoundingBox3d();
  c->worldModelBox = BoundingBox3d();
  item_->setCustomBox(-1, -1);
  EXPECT_FALSE(item_->isIntersectCircle(256, 256, 0));
  item_->setCustomBox(30, 40);
  EXPECT_FALSE(item_->isIntersectCircle(256, 256, 0));
  // A singular camera gives no hit either.
  PlaceModelAtCentre();
  c->projectionMatrix = vitrel::Matrix4x4f::Zero();
  item_->setCustomBox(-1, -1);
  EXPECT_FALSE(item_->isIntersectCircle(256, 256, 0));
  item_->setCustomBox(30, 40);
  EXPECT_FALSE(item_->isIntersectCircle(256, 256, 0));
}

int64_t g_blendNow = 0;
int64_t BlendTestNow() { return g_blendNow; }

TEST_F(SkeletonItemTest, BlendColourAfterTheAnimationEndsIsZeroOnceMore) {
  item_->blend().SetBlendColor(0xff336699u);
  bool pending = false;
  EXPECT_EQ(0xff336699u, item_->blend().getBlendColor(&pending));
  EXPECT_TRUE(pending);

  SetAnimationClock(&BlendTestNow);
  g_blendNow = 1000;
  item_->blend().startBlendAnimation(1500.7f, 2, 0xffff0000u);
  ASSERT_TRUE(item_->blend().hasBlendAnimation());
  EXPECT_EQ(0u, item_->blend().getBlendColor(nullptr));
  // Half way through the first cycle (at 750 ms) the colour is the blend
  // colour itself; white at the cycle's ends.
  item_->blend().updateBlendAnimation(&view_);  // one frame in
  g_blendNow = 1000 + 750 - 16;
  item_->blend().updateBlendAnimation(&view_);
  EXPECT_EQ(0xffff0000u, item_->blend().getBlendColor(nullptr));
  // Stepping until the two cycles of 1500 ms end hands colour 0 over and
  // drops it.
  int frames = 0;
  for (; frames < 100 && item_->blend().hasBlendAnimation(); ++frames) {
    g_blendNow += 100;
    item_->blend().updateBlendAnimation(&view_);
  }
  EXPECT_EQ(23, frames) << "ends once 3000 ms have passed";
  SetAnimationClock(nullptr);
  EXPECT_FALSE(item_->blend().hasBlendAnimation());
  EXPECT_EQ(0u, item_->blend().getBlendColor(&pending));
  EXPECT_TRUE(pending);
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

TEST(SkeletonComponentConfigTest, AConfigurationTextIsReadWholeAndApplied) {
  CMapSkeletonComponent component;
  EXPECT_FALSE(component.setConfigWithString(""));
  ASSERT_TRUE(component.setConfigWithString(
      R"({"alpha":0.25,"borderColor":"FF0000FF","borderWidth":3,"iblUri":"res://ibl.zip",)"
      R"("actions":[{"actionName":"walk","repeatTimes":2}],"scaleDesc":"10,10,2"})"));
  EXPECT_FLOAT_EQ(component.alpha, 0.25f);
  EXPECT_FLOAT_EQ(component.borderColor.x, 1.0f);
  EXPECT_FLOAT_EQ(component.borderColor.w, 1.0f);
  EXPECT_FLOAT_EQ(component.borderWidth, 3.0f);
  EXPECT_EQ(component.looks().getIblUri(), "res://ibl.zip");
  EXPECT_EQ(component.actions().getConfigActionNames(), std::vector<std::string>{"walk"});
  EXPECT_EQ(component.actions().getConfigRepeatTimes(), std::vector<int32_t>{2});
  EXPECT_TRUE(component.actions().isActionsPending());
  EXPECT_FLOAT_EQ(component.scaleAtZoom(10.5), 1.5f);

  // A new text starts from the defaults: what it leaves out is gone.
  ASSERT_TRUE(component.setConfigWithString(R"({"frameRate":24})"));
  EXPECT_FLOAT_EQ(component.alpha, 1.0f);
  EXPECT_TRUE(component.looks().getIblUri().empty());
  EXPECT_FALSE(component.actions().isActionsPending());
  EXPECT_FLOAT_EQ(component.scaleAtZoom(10.5), 1.0f);
  EXPECT_EQ(component.getConfig().frameRate(), 24);
}

// The engine logger: keeps the level and text of every line while it
// lives.
class SkeletonLogCapture : public vitrel::EngineLogger {
 public:
  SkeletonLogCapture() : previous_(vitrel::GetLogger()) { vitrel::SetLogger(this); }
  ~SkeletonLogCapture() override { vitrel::SetLogger(previous_); }
  SkeletonLogCapture(const SkeletonLogCapture&) = delete;
  SkeletonLogCapture& operator=(const SkeletonLogCapture&) = delete;
  void Log(uint32_t level, int, uint32_t, const char*, const char*, const char*, int, const char* format,
           ...) override {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.emplace_back(level, text);
  }
  std::vector<std::pair<uint32_t, std::string>> lines;

 private:
  vitrel::EngineLogger* previous_;
};

TEST(SkeletonComponentConfigTest, ResourceQueriesAreLoggedWithoutTheirQueryStringAtDetailLevel) {
  SkeletonLogCapture log;
  CMapSkeletonComponent component;
  ASSERT_TRUE(component.setZipDataHttpQuery("https://res.example/model.zip?token=secret&user=7", 3));
  EXPECT_EQ(component.getQueryUri(), "https://res.example/model.zip?token=secret&user=7");
  bool logged = false;
  for (const auto& line : log.lines) {
    EXPECT_EQ(line.second.find("secret"), std::string::npos) << line.second;
    if (line.second.find("res.example/model.zip") != std::string::npos) {
      logged = true;
      EXPECT_EQ(line.first, kMapLogDetail);
    }
  }
  EXPECT_TRUE(logged);
}

// A model kept at its size on the screen (not scaled with the map) spans
// the same pixels on a globe view as on a plane view: 2 model units along
// its x axis cover 2 pixels times the model's scale ratio through the
// matrices handed to the component, at the point each view's camera shows
// it.
TEST(SkeletonGlobeTest, AModelKeptAtScreenSizeSpansItsPixelsOnGlobeAndPlaneViews) {
  struct Map {
    point_test::RigPointView view;
    MapOverlayWrap overlay;
    SkeletonWrap proxy;
  };
  Map globe, plane;
  globe.view.ShowGlobe();
  ASSERT_TRUE(globe.view.rig.states()->GetBool(vitrel::kBoolStateGlobe));
  double cx = 0.0, cy = 0.0;
  ASSERT_TRUE(plane.view.rig->getMapCenter(cx, cy));
  const Coord3D<double> at{cx + 3000.0, cy - 2000.0, 0.0};
  for (Map* m : {&globe, &plane}) {
    SCOPED_TRACE(m == &globe ? "globe" : "plane");
    m->overlay = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(m->overlay);
    m->overlay->getImpl()->setMapView(&m->view);
    m->proxy = vitrel::MakeSmart<MapSkeletonOverlayItemProxy>(0, false);
    MapSkeletonOverlayItem* item = m->proxy->impl();
    item->setOwner(m->overlay->getImpl());
    item->pose().setRotateAngles(0.0f, 0.0f, 0.0f);
    item->pose().setScaleWithMap(false);
    item->setPosition(at, kOverlayCoordWorld20, false);
    ASSERT_TRUE(item->updateMatrices(&m->view));
    const CMapSkeletonComponent* c = item->getComponent();
    // Model first, then the view, then the projection.
    vitrel::Matrix4x4f modelView, mvp;
    vitrel::Matrix4x4f::Multiply(modelView, c->modelMatrix, c->viewMatrix);
    vitrel::Matrix4x4f::Multiply(mvp, modelView, c->projectionMatrix);
    auto toScreen = [&](double x, float& sx, float& sy) {
      const float* a = mvp.m;
      const double px = a[0] * x + a[12], py = a[1] * x + a[13], pw = a[3] * x + a[15];
      if (!(pw > 0.0)) return false;
      sx = static_cast<float>((px / pw + 1.0) * 0.5 * 800.0);
      sy = static_cast<float>((1.0 - py / pw) * 0.5 * 600.0);
      return true;
    };
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    ASSERT_TRUE(toScreen(0.0, x0, y0));
    ASSERT_TRUE(toScreen(2.0, x1, y1));
    float px = 0.0f, py = 0.0f;
    ASSERT_TRUE(m->view.rig->p20ToScreen3D(at.x, at.y, 0.0, px, py));
    EXPECT_NEAR(px, x0, 1.0);
    EXPECT_NEAR(py, y0, 1.0);
    const double ratio = item->pose().scaleRation();
    EXPECT_NEAR(2.0 * ratio, hypot(x1 - x0, y1 - y0), 0.02 * ratio);
    item->setOwner(nullptr);
    m->overlay->getImpl()->setMapView(nullptr);
  }
}

}  // namespace
}  // namespace veld
