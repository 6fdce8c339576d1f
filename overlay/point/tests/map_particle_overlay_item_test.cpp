// The particle item and the particle overlay: the four ways effect data
// arrive (file, memory, URI through the view's resource cache, light
// description), the running state that guards position and placement, the
// layout pass with its camera hand-over, and the overlay's operations over
// its items. Also the level-range overlay of code 3.
#include "overlay/point/map_particle_overlay_item.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlay_kinds.h"
#include "overlay/point/map_particle_overlay.h"
#include "overlay/point/tests/overlay_kinds_test_support.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "qtk/geo_converter.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "scene/particle/tests/particle_test_support.h"

namespace veld {
namespace {

using particle_test::FakeResourceCache;
using particle_test::GoodPackage;

// Starts with no cache, so a test can lay an item out first without one and then with one by
// assigning `cache` in between.
class ParticleTestView : public point_test::PointTestView {
 public:
  zrc::IMapResourceCache* getMapResourceCache() const override { return cache; }
  zrc::IMapResourceCache* cache = nullptr;
};

// A file under /tmp holding `bytes`, removed with the object.
class TempFile {
 public:
  // setResource decides by the ending of the path, but mkstemp needs its pattern to end in XXXXXX.
  // So mkstemp supplies a unique name, that empty file is removed, and the bytes go to the name
  // plus suffix, such as the unique name followed by ".zip". The checks are EXPECT because gtest's
  // ASSERT macros return from the function, which a constructor does not allow.
  TempFile(const std::string& suffix, const std::vector<uint8_t>& bytes) {
    char pattern[] = "/tmp/particle_item_XXXXXX";
    const int fd = mkstemp(pattern);
    EXPECT_GE(fd, 0);
    close(fd);
    unlink(pattern);
    path = std::string(pattern) + suffix;
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
      fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
    }
  }
  ~TempFile() { unlink(path.c_str()); }
  std::string path;
};

// Gives each test one particle item in a particle overlay that is attached to a view. `item_` is a
// borrowed pointer into `wrap_` and stays valid after the item leaves the overlay, because the
// fixture still holds the wrap.
class ParticleItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_ = CreateOverlayByType(kMapOverlayTypeParticle, true);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
    wrap_ = CreateOverlayItemByType(kMapOverlayItemTypeParticle, 0, true);
    ASSERT_TRUE(wrap_);
    item_ = static_cast<MapParticleOverlayItem*>(wrap_->getImpl());
    ASSERT_TRUE(overlay_->addItem(wrap_));
  }
  void TearDown() override {
    // The result is not checked, because the removal test has already taken the item out by the
    // time this runs.
    overlay_->removeItem(wrap_);
    overlay_->getImpl()->setMapView(nullptr);
  }
  // Runs the item's own pass, not the overlay's, so what a test sees comes from the item alone.
  // The view is still the one set on the overlay.
  void Layout() {
    vitrel::LayoutParameter layout(&framework_);
    item_->Layout(&layout);
  }

  // Counts the frames the component's renderers draw.
  class FrameCounter : public ::particle::CMapParticleRenderer {
   public:
    explicit FrameCounter(int* frames) : frames_(frames) {}
    void init(const ::particle::ParticleRendererSettings&) override {}
    void frame(vitrel::LayoutParameter*) override { ++*frames_; }

   private:
    int* frames_;
  };
  // The count lives in the fixture and not in the renderer, so it carries on when the component
  // makes a new renderer. The tests call this before they give the item any data.
  void CountFrames() {
    item_->particleComponent()->setRendererFactory([this] { return std::make_unique<FrameCounter>(&frames_); });
  }

  vitrel::Framework framework_;
  int frames_ = 0;
  // The view and the cache are declared before the overlay and the item, so they are destroyed
  // after the objects that point to them.
  ParticleTestView view_;
  FakeResourceCache cache_;
  MapOverlayWrap overlay_;
  MapOverlayItemWrap wrap_;
  MapParticleOverlayItem* item_ = nullptr;
};

TEST_F(ParticleItemTest, FactoryMakesTheParticleKinds) {
  EXPECT_TRUE(item_->getItemType() & kMapOverlayItemTypeParticle);
  EXPECT_NE(dynamic_cast<MapParticleOverlayItemProxy*>(wrap_.Get()), nullptr);
  EXPECT_NE(dynamic_cast<MapParticleOverlayProxy*>(overlay_.Get()), nullptr);
  EXPECT_NE(dynamic_cast<MapParticleOverlay*>(overlay_->getImpl()), nullptr);
  EXPECT_FALSE(item_->reservedQuery());
  // -1 stands for no known rate: no package has been read yet.
  EXPECT_EQ(item_->getFrameRate(), -1);
}

TEST_F(ParticleItemTest, ResourceFilesAreReadOnlyForPackagePaths) {
  const std::vector<uint8_t> zip = GoodPackage();
  struct Case {
    const char* suffix;
    bool read;
  } cases[] = {
      {".data", true},     {".zip", true},   {".data.bak", false},  // the ending, not a part of the path, decides
      {".zip.png", false}, {".json", false},
  };
  for (const Case& c : cases) {
    // Without this the effect loaded by the ".zip" row would still be there in the ".data.bak" row
    // and hide a correct refusal. Clearing leaves the frame rate alone, which is why 30 can still
    // be read after the three refused rows.
    item_->clearData();
    TempFile file(c.suffix, zip);
    maptest::MapLogCapture log(true);
    item_->setResource(file.path);
    EXPECT_EQ(item_->particleComponent()->hasEffect(), c.read) << c.suffix;
    // The call is logged for refused paths too, with size 0, so the log separates a file that was
    // not read from one that was read.
    const std::string size = c.read ? std::to_string(zip.size()) : "0";
    EXPECT_TRUE(log.Contains("overlay.tinyparticle: [this=")) << c.suffix;
    EXPECT_TRUE(log.Contains("setResource: resPath=" + file.path + ", size=" + size)) << c.suffix;
  }
  // A package file is handed over as zip data and gives its frame rate.
  EXPECT_EQ(item_->getFrameRate(), 30);
  // Clears first, so that a missing effect afterwards speaks for the missing file.
  item_->clearData();
  item_->setResource("/tmp/particle_item_missing_file.data");
  EXPECT_FALSE(item_->particleComponent()->hasEffect());
}

TEST_F(ParticleItemTest, OversizedResourceFileIsNotRead) {
  TempFile file(".zip", std::vector<uint8_t>(16, 0));
  // Grows the 16-byte file to one byte over the limit without writing that much data. The content
  // is no package either, so the logged size of 0 is what shows that the file was not read.
  ASSERT_EQ(truncate(file.path.c_str(), MapParticleOverlayItem::kMaxResourceFileBytes + 1), 0);
  maptest::MapLogCapture log;
  item_->setResource(file.path);
  EXPECT_TRUE(log.Contains("size=0"));
  EXPECT_FALSE(item_->particleComponent()->hasEffect());
}

TEST_F(ParticleItemTest, DataSetDirectlyReplaceAnEarlierUri) {
  EXPECT_TRUE(item_->setParticleResourceUri("res://fx.zip", 42));
  EXPECT_TRUE(item_->isUriPending());
  // These three bytes are refused when announced as a zip but accepted further down as unpacked
  // data, where no package has to be parsed.
  const uint8_t junk[] = {1, 2, 3};
  // Data the component refuses change nothing.
  EXPECT_FALSE(item_->setData(junk, sizeof junk, true));
  EXPECT_FALSE(item_->setData(nullptr, 3, true));
  EXPECT_FALSE(item_->setData(junk, 0, false));
  // The three refused calls must leave both the URI and its context id in place, so the pending
  // load can still happen.
  EXPECT_EQ(item_->getResourceUri(), "res://fx.zip");
  EXPECT_EQ(item_->getContextId(), 42);

  maptest::MapLogCapture log(true);
  const std::vector<uint8_t> zip = GoodPackage();
  // Accepted data win over the waiting URI: the URI, the context id and the pending mark are all
  // reset. Otherwise the next layout pass would load the URI over the data just set.
  EXPECT_TRUE(item_->setData(zip.data(), static_cast<uint32_t>(zip.size()), true));
  EXPECT_TRUE(log.Contains("skeleton: [this="));
  EXPECT_TRUE(log.Contains("already has uir:res://fx.zip"));
  EXPECT_TRUE(log.Contains("particle: [this="));
  EXPECT_TRUE(log.Contains("setData: isZip:1 datasize:" + std::to_string(zip.size())));
  EXPECT_EQ(item_->getResourceUri(), "");
  EXPECT_EQ(item_->getContextId(), 0);
  EXPECT_FALSE(item_->isUriPending());
  EXPECT_EQ(item_->getFrameRate(), 30);

  // Unpacked data carry no frame rate: the one before stays.
  log.Clear();
  EXPECT_TRUE(item_->setData(junk, sizeof junk, false));
  EXPECT_FALSE(log.Contains("already has uir"));
  EXPECT_EQ(item_->getFrameRate(), 30);

  // With no URI left, the layout pass does not ask a cache.
  view_.cache = &cache_;
  // The view has a cache now, so the missing URI is the only reason for the empty request list.
  Layout();
  EXPECT_TRUE(cache_.requests.empty());
}

TEST_F(ParticleItemTest, LightConfigurationTable) {
  struct Case {
    const char* json;
    bool result;
    int32_t minZoom, maxZoom, height;
    bool in2D, in3D;
  } cases[] = {
      {"", false, 3, 20, 0, true, true},
      {"not json", false, 3, 20, 0, true, true},
      {"{\"other\":{}}", false, 3, 20, 0, true, true},
      {"{\"lightConfig\":{}}", true, 3, 20, 0, true, true},
      {"{\"lightConfig\":{\"minzoom\":5}}", true, 5, 20, 0, true, true},
      {"{\"lightConfig\":{\"maxzoom\":12,\"height\":30}}", true, 3, 12, 30, true, true},
      {"{\"lightConfig\":{\"visibleIn3DModel\":false}}", true, 3, 20, 0, true, false},
      {"{\"lightConfig\":{\"minzoom\":\"five\"}}", true, 0, 20, 0, true, true},
  };
  // The first three rows have no usable "lightConfig" object, so the call returns false and writes
  // nothing. In the others an absent key keeps its value, but a key of the wrong type is written
  // as 0: "five" turns the minimum zoom from 3 into 0.
  for (const Case& c : cases) {
    auto fresh = CreateOverlayItemByType(kMapOverlayItemTypeParticle, 0, false);
    auto* item = static_cast<MapParticleOverlayItem*>(fresh->getImpl());
    // A range written before shows which calls leave it alone.
    item->lightComponent()->setMinZoom(3);
    EXPECT_EQ(item->setLightData(c.json), c.result) << c.json;
    const LightComponentData& d = *item->lightComponent()->getLightData();
    EXPECT_EQ(d.minZoom, c.minZoom) << c.json;
    EXPECT_EQ(d.maxZoom, c.maxZoom) << c.json;
    EXPECT_EQ(d.height, c.height) << c.json;
    EXPECT_EQ(d.visibleIn2DModel, c.in2D) << c.json;
    EXPECT_EQ(d.visibleIn3DModel, c.in3D) << c.json;
    // None of the rows has a "lightStyle" key, and a style record is made only when there is one.
    EXPECT_EQ(item->lightStyle(), nullptr) << c.json;
  }
}

TEST_F(ParticleItemTest, LightStyleIsReadIntoOneRecordKeptAcrossCalls) {
  ASSERT_TRUE(
      item_->setLightData(R"({"lightConfig":{"lightStyle":{"type":"spot","color":"ff00ff00","shadowColor":"green",)"
                          R"("energy":2.5,"radius":"wide","angle":30,"main":true}}})"));
  const LightStyleRecord* style = item_->lightStyle();
  ASSERT_NE(style, nullptr);
  // The component holds the item's own record and not a copy, so the record has to be updated in
  // place; a replaced one would leave the component with the old pointer.
  EXPECT_EQ(item_->lightComponent()->getLightStyle(), style);
  EXPECT_EQ(style->type, "spot");
  EXPECT_EQ(style->color, 0xFF00FF00u);
  EXPECT_EQ(style->shadowColor, 0u);
  EXPECT_EQ(style->energy, 2.5f);
  EXPECT_EQ(style->radius, 0.0f);  // not a number
  EXPECT_EQ(style->angle, 30.0f);
  EXPECT_TRUE(style->main);
  EXPECT_FALSE(style->sparkling);

  // Only "att" is named, so the energy of 2.5 and the colour from the first call must survive this
  // one.
  ASSERT_TRUE(item_->setLightData(R"({"lightConfig":{"lightStyle":{"att":0.5}}})"));
  EXPECT_EQ(item_->lightStyle(), style);
  EXPECT_EQ(style->att, 0.5f);
  EXPECT_EQ(style->energy, 2.5f);
  EXPECT_EQ(style->color, 0xFF00FF00u);
}

TEST_F(ParticleItemTest, HexColourTexts) {
  struct Case {
    const char* text;
    uint32_t color;
  } cases[] = {{"ff00ff00", 0xFF00FF00u},
               {"0x80112233", 0x80112233u},
               {"FFFFFFFF", 0xFFFFFFFFu},
               {"green", 0u},
               {"12zz", 0u},
               {"1ffffffff", 0u},
               {"", 0u}};
  // All rows write to the same item, so a bad text is seen to overwrite the colour with 0: "green"
  // follows FFFFFFFF. The whole text must be hex and fit 32 bits, so "12zz" does not give 0x12,
  // and the nine digits of "1ffffffff" are refused.
  for (const Case& c : cases) {
    const std::string json = std::string(R"({"lightConfig":{"lightStyle":{"color":")") + c.text + R"("}}})";
    ASSERT_TRUE(item_->setLightData(json));
    EXPECT_EQ(item_->lightStyle()->color, c.color) << c.text;
  }
  // A JSON number is not taken as a colour, even though 255 would fit.
  ASSERT_TRUE(item_->setLightData(R"({"lightConfig":{"lightStyle":{"color":255}}})"));
  EXPECT_EQ(item_->lightStyle()->color, 0u);
}

TEST_F(ParticleItemTest, KeyFramesReadTheKeysOfTheFirstElement) {
  // The first element has colour and time, so only these two are read from every element. The
  // energy and radius of the second and the energy of the third are dropped.
  ASSERT_TRUE(item_->setLightData(
      R"({"lightConfig":{"lightStyle":{"sparkling":{"delayTime":100,"fadeoutTime":50,"keyFrames":[)"
      R"({"color":"ff0000ff","time":10},{"color":"ff00ff00","energy":3,"radius":4,"time":20},{"energy":5}]}}}})"));
  const SparklingConfig* s = item_->lightStyle()->sparkling.get();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->delayTime, 100);
  EXPECT_EQ(s->fadeinTime, 0);
  // The times have different defaults: an absent "sparklingTime" means without end, while an
  // absent "fadeinTime" is 0.
  EXPECT_EQ(s->sparklingTime, particle::kSparklingForever);
  EXPECT_EQ(s->fadeoutTime, 50);
  EXPECT_EQ(s->keyFrameFlags, particle::kKeyFrameColor | particle::kKeyFrameTime);
  ASSERT_EQ(s->keyFrames.size(), 3u);
  EXPECT_EQ(s->keyFrames[0].color, 0xFF0000FFu);
  EXPECT_EQ(s->keyFrames[1].color, 0xFF00FF00u);
  EXPECT_EQ(s->keyFrames[1].time, 20);
  for (const SparklingKeyFrame& k : s->keyFrames) {
    EXPECT_EQ(k.energy, 0.0f);
    EXPECT_EQ(k.radius, 0.0f);
    EXPECT_EQ(k.reserved, 0u);
  }
  EXPECT_EQ(s->keyFrames[2].color, 0u);

  // Flags only grow: a later first element with energy adds it.
  ASSERT_TRUE(item_->setLightData(R"({"lightConfig":{"lightStyle":{"sparkling":{"keyFrames":[{"energy":7}]}}}})"));
  // The flags are added to those of the earlier call, but the frames are replaced: three before,
  // one now. `s` is still read here, so the sparkling record must also be kept across calls.
  EXPECT_EQ(s->keyFrameFlags, particle::kKeyFrameColor | particle::kKeyFrameTime | particle::kKeyFrameEnergy);
  ASSERT_EQ(s->keyFrames.size(), 1u);
  EXPECT_EQ(s->keyFrames[0].energy, 7.0f);
}

TEST_F(ParticleItemTest, KeyFramesAreCapped) {
  std::string frames;
  // Each frame carries its index as time, so the last time shows which end was cut: of 1029
  // frames, 0 to 1023 stay. The log text below spells out both numbers and must follow a change of
  // the limit.
  for (uint32_t i = 0; i < particle::kMaxSparklingKeyFrames + 5; ++i) {
    frames += (i ? "," : "") + std::string("{\"time\":") + std::to_string(i) + "}";
  }
  maptest::MapLogCapture log;
  ASSERT_TRUE(item_->setLightData(R"({"lightConfig":{"lightStyle":{"sparkling":{"keyFrames":[)" + frames + "]}}}}"));
  const SparklingConfig* s = item_->lightStyle()->sparkling.get();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->keyFrames.size(), particle::kMaxSparklingKeyFrames);
  EXPECT_EQ(s->keyFrames.back().time, static_cast<int32_t>(particle::kMaxSparklingKeyFrames - 1));
  EXPECT_TRUE(log.Contains("keyFrames cut from 1029 to 1024"));
}

TEST_F(ParticleItemTest, RunningGuardsPositionAndPlacement) {
  // One call feeds two components in different units: the particle component gets world pixels,
  // the light component keeps longitude and latitude.
  item_->setPosition({116.4, 39.9, 15.0}, kOverlayCoordLonLat);
  double x = 0, y = 0, z = 0;
  item_->particleComponent()->getPosition(x, y, z);
  double wx = 0, wy = 0;
  LonLatToPixel20(116.4, 39.9, wx, wy);
  EXPECT_DOUBLE_EQ(x, wx);
  EXPECT_DOUBLE_EQ(y, wy);
  EXPECT_EQ(z, 15.0);
  EXPECT_EQ(item_->lightComponent()->getLightData()->position[0], 116.4);

  // The same point, now given in world pixels. The light component's latitude has to be converted
  // back, hence the tolerance, while the height passes through unchanged.
  item_->setPosition({wx, wy, 3.0}, kOverlayCoordWorld20);
  item_->particleComponent()->getPosition(x, y, z);
  EXPECT_EQ(x, wx);
  EXPECT_NEAR(item_->lightComponent()->getLightData()->position[1], 39.9, 1e-6);
  EXPECT_EQ(item_->lightComponent()->getLightData()->position[2], 3.0);

  item_->start();
  EXPECT_TRUE(item_->isRunning());
  EXPECT_EQ(item_->lightComponent()->getState(), particle::kLightStateStarted);
  EXPECT_GT(item_->lightComponent()->getStartTimeMs(), 0);
  EXPECT_TRUE(item_->lightComponent()->isVisible());
  {
    maptest::MapLogCapture log(true);
    // Both calls must be refused while the item runs. The logged flags tell the reason: the
    // component exists (0) and the item is running (1).
    item_->setPosition({1.0, 2.0, 3.0}, kOverlayCoordWorld20);
    item_->setPlacedMode(true);
    EXPECT_TRUE(log.Contains("overlay.particle: [this="));
    EXPECT_TRUE(log.Contains("set position failed for component is null: 0, is running: 1."));
    EXPECT_TRUE(log.Contains("set place mode failed for component is null: 0, is running: 1."));
  }
  item_->particleComponent()->getPosition(x, y, z);
  EXPECT_EQ(x, wx);
  EXPECT_EQ(item_->particleComponent()->getPlacementMode(), particle::kPlacementMap);

  item_->stop();
  EXPECT_FALSE(item_->isRunning());
  EXPECT_FALSE(item_->lightComponent()->isVisible());
  // The same call that was refused above takes effect once the item is stopped.
  item_->setPlacedMode(true);
  EXPECT_EQ(item_->particleComponent()->getPlacementMode(), particle::kPlacementCamera);
}

TEST_F(ParticleItemTest, UriWaitsForTheViewsCacheThenLoadsInLayout) {
  CountFrames();
  ASSERT_TRUE(item_->setParticleResourceUri("res://fx.zip", 7));
  // The item is started first, so a missing frame below can only come from the missing cache or
  // effect.
  item_->start();
  {
    maptest::MapLogCapture log;
    Layout();
    EXPECT_TRUE(log.Contains("getmapResourceCache is NULL"));
  }
  // A pass that finds no cache leaves the URI pending, so the next pass tries again.
  EXPECT_TRUE(item_->isUriPending());
  EXPECT_EQ(frames_, 0);  // the frame is skipped

  view_.cache = &cache_;
  {
    maptest::MapLogCapture log;
    Layout();
    EXPECT_TRUE(log.Contains("particle create from uri: uri:res://fx.zip,contextId:7"));
  }
  // The URI counts as handed over as soon as the component has the cache, even though the cache
  // had no bytes for it yet.
  EXPECT_FALSE(item_->isUriPending());
  EXPECT_EQ(item_->particleComponent()->getResourceCache(), &cache_);
  EXPECT_EQ(cache_.requests.size(), 1u);
  EXPECT_EQ(frames_, 0);  // nothing to draw yet
  EXPECT_FALSE(item_->particleComponent()->hasEffect());

  cache_.Put("res://fx.zip", GoodPackage());
  // The item no longer has a pending URI, yet this pass asks the cache a second time, finds the
  // package, and loads and draws it in the same pass.
  Layout();
  EXPECT_TRUE(item_->particleComponent()->hasEffect());
  EXPECT_EQ(frames_, 1);
  EXPECT_EQ(item_->getFrameRate(), 30);
  EXPECT_EQ(cache_.requests.size(), 2u);
}

TEST_F(ParticleItemTest, LayoutFollowsRunningVisibilityAndPlacement) {
  CountFrames();
  const std::vector<uint8_t> zip = GoodPackage();
  ASSERT_TRUE(item_->setData(zip.data(), static_cast<uint32_t>(zip.size()), true));
  Layout();
  EXPECT_EQ(frames_, 0);  // stopped
  item_->start();
  // Running alone is not enough: the item must also be visible to draw. Visibility can change
  // while it runs.
  wrap_->setItemVisible(false);
  Layout();
  EXPECT_EQ(frames_, 0);
  wrap_->setItemVisible(true);
  Layout();
  EXPECT_EQ(frames_, 1);
  EXPECT_EQ(item_->lightComponent()->getLayoutCount(), 0);  // no light style

  ASSERT_TRUE(item_->setLightData(R"({"lightConfig":{"lightStyle":{"type":"point"}}})"));
  // Placement can only change while the item is stopped, so the order stop, set, start matters.
  item_->stop();
  item_->setPlacedMode(true);
  item_->start();
  Layout();
  EXPECT_EQ(frames_, 2) << "the placed mode remakes the renderer, which draws at once";
  EXPECT_EQ(item_->particleComponent()->getPlacementMode(), particle::kPlacementCamera);
  EXPECT_EQ(item_->lightComponent()->getLayoutCount(), 1);
  double x = 0, y = 0, z = 0;
  // For camera placement the layout pass hands the view's map centre and both matrices to the
  // component. They are compared exactly, because they must arrive unaltered.
  item_->particleComponent()->getMapCenter(x, y, z);
  EXPECT_EQ(x, view_.posture.cx);
  EXPECT_EQ(y, view_.posture.cy);
  float view[16], projection[16];
  view_.posture.getViewMatrix(view);
  view_.posture.getProjectionMatrix(projection);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(item_->particleComponent()->getViewMatrix()[i], view[i]);
    EXPECT_EQ(item_->particleComponent()->getProjectionMatrix()[i], projection[i]);
  }
}

TEST_F(ParticleItemTest, RemovalClearsTheEffectButKeepsTheRest) {
  const std::vector<uint8_t> zip = GoodPackage();
  ASSERT_TRUE(item_->setData(zip.data(), static_cast<uint32_t>(zip.size()), true));
  ASSERT_TRUE(item_->setLightData(R"({"lightConfig":{"lightStyle":{"energy":1}}})"));
  item_->start();
  // Clearing drops the effect but does not stop the item. The data are then set again so that the
  // removal has an effect to clear.
  item_->clearData();
  EXPECT_FALSE(item_->particleComponent()->hasEffect());
  EXPECT_TRUE(item_->isRunning());
  ASSERT_TRUE(item_->setData(zip.data(), static_cast<uint32_t>(zip.size()), true));
  ASSERT_TRUE(overlay_->removeItem(wrap_));
  EXPECT_FALSE(item_->particleComponent()->hasEffect());
  EXPECT_NE(item_->lightStyle(), nullptr);
  EXPECT_TRUE(item_->isRunning());
}

// ---------------------------------------------------------------------------

TEST_F(ParticleItemTest, OverlayStartsStopsAndAsksItsItems) {
  auto* overlay = static_cast<MapParticleOverlayProxy*>(overlay_.Get());
  MapOverlayItemWrap second = CreateOverlayItemByType(kMapOverlayItemTypeParticle, 0, true);
  // An item of another kind in the list is passed over.
  MapOverlayItemWrap other = CreateOverlayItemByType(kMapOverlayItemTypeSector, 0, true);
  // Placed between the two particle items, so a walk that ended at a foreign kind would never
  // reach the second one.
  ASSERT_TRUE(overlay_->addItem(other));
  ASSERT_TRUE(overlay_->addItem(second));
  auto* secondItem = static_cast<MapParticleOverlayItem*>(second->getImpl());
  EXPECT_FALSE(overlay->isAnyRunning());
  // Only the last item runs, so the overlay must look past the stopped item and the foreign one to
  // answer true.
  secondItem->start();
  EXPECT_TRUE(overlay->isAnyRunning());
  overlay->stopAll();
  EXPECT_FALSE(item_->isRunning());
  EXPECT_FALSE(secondItem->isRunning());
  overlay->startAll();
  EXPECT_TRUE(item_->isRunning());
  EXPECT_TRUE(secondItem->isRunning());

  const std::vector<uint8_t> zip = GoodPackage();
  ASSERT_TRUE(secondItem->setData(zip.data(), static_cast<uint32_t>(zip.size()), true));
  // Detaching the view clears the items' effects, just as removing an item does.
  overlay_->getImpl()->setMapView(nullptr);
  EXPECT_FALSE(secondItem->particleComponent()->hasEffect());
  overlay_->getImpl()->setMapView(&view_);
  // TearDown removes only the fixture's own item, so the extra ones are taken out here.
  overlay_->removeItem(second);
  overlay_->removeItem(other);
}

TEST(ParticleOverlayTest, EmptyOverlayRunsNothing) {
  auto overlay = vitrel::MakeSmart<MapParticleOverlayProxy>(false);
  EXPECT_FALSE(overlay->isAnyRunning());
  // Starting an empty overlay leaves no running state behind: the answer comes from the items, and
  // there are none.
  overlay->startAll();
  EXPECT_FALSE(overlay->isAnyRunning());
}

// The level-range overlay of code 3 lays its items out, the focused one
// too, only inside its display levels (both ends included).
TEST(EagerLayoutOverlayTest, LaysOutInsideItsLevelRangeOnly) {
  kinds_test::KindsTestView view;
  MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeEagerLayout, false);
  ASSERT_TRUE(overlay);
  overlay->getImpl()->setMapView(&view);
  overlay->setDisplayLevels(10.0, 15.0);
  kinds_test::LayoutLog log;
  MapOverlayItemWrap a = kinds_test::MakeLogged<kinds_test::LoggedItem>(&log, "a", 0);
  MapOverlayItemWrap b = kinds_test::MakeLogged<kinds_test::LoggedItem>(&log, "b", 0);
  ASSERT_TRUE(overlay->addItem(a));
  ASSERT_TRUE(overlay->addItem(b));
  overlay->setFocus(b);
  struct Case {
    float zoom;
    std::vector<std::string> laidOut;
  } cases[] = {{15.0f, {"a", "b"}}, {15.01f, {}}, {10.0f, {"a", "b"}}, {9.99f, {}}, {12.5f, {"a", "b"}}};
  for (const Case& c : cases) {
    log.clear();
    // The level is read from the view's posture on each pass, so changing it here is enough. At
    // 15.0 both items are laid out, at 15.01 neither is.
    view.zoomPosture.zoom = c.zoom;
    overlay->getImpl()->Layout(nullptr);
    EXPECT_EQ(log, c.laidOut) << c.zoom;
  }
  overlay->getImpl()->setMapView(nullptr);
}

}  // namespace
}  // namespace veld
