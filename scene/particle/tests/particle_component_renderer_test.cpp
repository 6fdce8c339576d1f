// The particle component and its renderer: when the renderer is made and
// dropped, what it is given (settings, package files, cameras, placement),
// and the pitch, "animateTime" and frame-rate rules of the layout pass.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/map_data_items.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "scene/particle/map_particle_component.h"
#include "scene/particle/tests/particle_test_support.h"

namespace veld {
namespace {

// What the renderers made for one component were given.
struct RendererLog {
  // Counts add up over all renderers that share the log, so made rises to 2 when a dropped
  // renderer is replaced.
  int made = 0;
  int inits = 0;
  int frames = 0;
  int areas = 0;
  int removedAreas = 0;
  ::particle::ParticleRendererSettings settings;
  // A copy of the bytes, because the settings hold only a pointer to them and the tests compare
  // after the component's data may have been replaced.
  std::vector<uint8_t> effect;
  float view[16] = {};
  float projection[16] = {};
  float position[3] = {};
  float scale[3] = {};
  // Tells a position that was never given from one that happens to be zero.
  bool positionSet = false;
};

// Stands in for the real renderer and writes what it is given into a log it does not own. The log
// has to outlive it, because the component may drop the renderer while the test goes on reading.
class RecordingRenderer : public ::particle::CMapParticleRenderer {
 public:
  explicit RecordingRenderer(RendererLog* log) : log_(log) { ++log_->made; }
  void init(const ::particle::ParticleRendererSettings& s) override {
    ++log_->inits;
    log_->settings = s;
    log_->effect.assign(s.effectData, s.effectData + s.effectSize);
  }
  void setCameraMatrix(const float m[16]) override { std::copy(m, m + 16, log_->view); }
  void setProjectionMatrix(const float m[16]) override { std::copy(m, m + 16, log_->projection); }
  void setPosition(const float v[3]) override {
    std::copy(v, v + 3, log_->position);
    log_->positionSet = true;
  }
  void setScale(const float v[3]) override { std::copy(v, v + 3, log_->scale); }
  // The count before the increment doubles as the area's id: the first area gets 0, the next 1.
  int32_t addVisibleArea(const ::particle::Vector3&, const ::particle::Vector3&) override { return log_->areas++; }
  void removeVisibleArea(int32_t) override { ++log_->removedAreas; }
  void frame(vitrel::LayoutParameter*) override { ++log_->frames; }

 private:
  RendererLog* log_;
};

class ParticleRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    states_ = framework_.GetStateMachine();
    ASSERT_NE(states_, nullptr);
    states_->SetupEntries();
    // 30 degrees lies inside the default range of 0 to 90, so the pitch rule hides nothing unless
    // a test narrows the range or moves the camera.
    states_->SetFloat(vitrel::kFloatStateCameraPitch, 30.0f);
    component_.setRendererFactory([this] { return std::make_unique<RecordingRenderer>(&log_); });
    // The clock reads the fixture's field at each call, so a test moves time by adding to nowMs_
    // and nothing depends on real time.
    component_.setClock([this] { return nowMs_; });
  }
  // Each call counts as new data even with the same configuration: the component drops its
  // renderer and animateTime counts from a new start.
  void SetPackage(const std::string& config = "{\"frameRate\":30}") {
    const std::vector<uint8_t> zip = particle_test::GoodPackage(config);
    ASSERT_TRUE(component_.setZipData(zip.data(), static_cast<uint32_t>(zip.size())));
  }

  // Members are destroyed in reverse order, so component_ and the renderer it owns go before the
  // log, the clock value and the framework they refer to. Keep component_ last.
  vitrel::Framework framework_;
  vitrel::StateMachine* states_ = nullptr;
  RendererLog log_;
  int64_t nowMs_ = 1000;
  CMapParticleComponent component_;
};

TEST_F(ParticleRendererTest, TheFirstPassWithAnEffectMakesOneRendererOverThePackage) {
  vitrel::LayoutParameter layout(&framework_);
  component_.update(&layout);
  component_.layout(&layout);
  // A pass without layout parameters is accepted too.
  component_.layout(nullptr);
  EXPECT_EQ(log_.made, 0) << "no effect, no renderer";

  SetPackage(R"({"maxParticleCount": 500})");
  // Two passes make and initialise one renderer but draw two frames; the renderer is kept between
  // passes.
  component_.update(&layout);
  component_.update(&layout);
  ASSERT_NE(component_.getRenderer(), nullptr);
  EXPECT_EQ(log_.made, 1);
  EXPECT_EQ(log_.inits, 1);
  EXPECT_EQ(log_.frames, 2);
  EXPECT_EQ(log_.settings.mode, 0) << "screen mode";
  EXPECT_EQ(log_.settings.framework, &framework_);
  EXPECT_EQ(log_.settings.context, &layout);
  EXPECT_EQ(log_.settings.maxInstances, 500);
  EXPECT_EQ(std::string(log_.effect.begin(), log_.effect.end()), "EFKEFKEFK");
  EXPECT_EQ(log_.areas, 1) << "the screen camera's culling box";

  // The loaders read the package's members by the effect's relative names.
  ASSERT_NE(log_.settings.textureFiles, nullptr);
  std::vector<uint8_t> bytes;
  // The effect lies in fx/, and its name for the image is relative to that folder, so spark.png
  // finds the member fx/spark.png.
  EXPECT_TRUE(log_.settings.textureFiles->Read(u"spark.png", &bytes));
  EXPECT_EQ(bytes.size(), 300u);
  // A backslash in a name separates folders just as a slash does.
  EXPECT_TRUE(log_.settings.modelFiles->Read(u"fx\\shape.efkmodel", &bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "MODEL");
  EXPECT_FALSE(log_.settings.textureFiles->Read(u"missing.png", &bytes));
  EXPECT_FALSE(log_.settings.textureFiles->Read(u"readme.txt", &bytes)) << "not a package member";
  // 0xD800 is the first half of a surrogate pair with no second half after it, so the name has no
  // valid UTF-8 form and cannot match a member.
  const char16_t broken[] = {u's', 0xD800, u'.', u'p', 0};
  EXPECT_FALSE(log_.settings.textureFiles->Read(broken, &bytes));
  // 300 ASCII characters are 300 bytes in UTF-8, above the limit of 255.
  const std::u16string tooLong(300, u'a');
  EXPECT_FALSE(log_.settings.textureFiles->Read(tooLong.c_str(), &bytes));

  // The screen camera is what the renderer sees.
  for (int i = 0; i < 16; ++i) {
    // Exact comparison is right here because the renderer receives the component's own matrix
    // values, not recomputed ones.
    EXPECT_EQ(log_.view[i], component_.getScreenViewMatrix()[i]);
    EXPECT_EQ(log_.projection[i], component_.getScreenProjectionMatrix()[i]);
  }

  // A refused package keeps the renderer; new data or clearing drop it.
  const uint8_t junk[] = {1, 2, 3};
  EXPECT_FALSE(component_.setZipData(junk, sizeof junk));
  EXPECT_NE(component_.getRenderer(), nullptr);
  ASSERT_TRUE(component_.setData(junk, sizeof junk));
  EXPECT_EQ(component_.getRenderer(), nullptr);
  // The package had set 500; setData puts the whole configuration back to its defaults, so
  // settings from the previous effect do not carry over.
  EXPECT_EQ(component_.getConfig().maxParticleCount, 3000) << "unpacked data come with the defaults";
  // layout alone is enough to make the missing renderer; it does not need a preceding update.
  component_.layout(&layout);
  EXPECT_EQ(log_.made, 2);
  EXPECT_EQ(log_.effect, std::vector<uint8_t>(junk, junk + sizeof junk));
  component_.clearData();
  EXPECT_EQ(component_.getRenderer(), nullptr);
}

// kPlacementCamera (1) places the effect in the map and gives the renderer's world mode, while
// kPlacementMap (0) is the screen mode with the configuration's own camera.
TEST_F(ParticleRendererTest, PlacedModeGivesTheMapCameraAndThePositionFromTheCentre) {
  SetPackage(R"({"scale": {"x": 2, "y": 2, "z": 2}})");
  component_.setPlacementMode(particle::kPlacementCamera);
  component_.setPosition(1010.0, 2020.0, 5.0, false);
  // The renderer gets the position relative to this centre: 1010 - 1000 = 10, 2020 - 2000 = 20, 5
  // - 0 = 5. Level-20 coordinates can exceed 1e8, where neighbouring floats are 8 apart, so the
  // subtraction has to be done in double before the narrowing.
  component_.setMapCenter(1000.0, 2000.0, 0.0);
  float view[16] = {}, projection[16] = {};
  for (int i = 0; i < 16; ++i) {
    // Every element differs, within and between the two matrices, so a swapped matrix or a shifted
    // index would show in the checks of element 5.
    view[i] = static_cast<float>(i);
    projection[i] = static_cast<float>(100 + i);
  }
  component_.setViewMatrix(view);
  component_.setProjectionMatrix(projection);
  vitrel::LayoutParameter layout(&framework_);
  component_.update(&layout);
  ASSERT_EQ(log_.made, 1);
  EXPECT_EQ(log_.settings.mode, ::particle::kParticleModeWorld);
  EXPECT_EQ(log_.areas, 0) << "the map camera culls, not the screen box";
  ASSERT_TRUE(log_.positionSet);
  EXPECT_FLOAT_EQ(log_.position[0], 10.0f);
  EXPECT_FLOAT_EQ(log_.position[1], 20.0f);
  EXPECT_FLOAT_EQ(log_.position[2], 5.0f);
  EXPECT_FLOAT_EQ(log_.scale[0], 2.0f);
  EXPECT_EQ(log_.view[5], 5.0f);
  EXPECT_EQ(log_.projection[5], 105.0f);

  // A mode change remakes the renderer in the new mode.
  component_.setPlacementMode(particle::kPlacementMap);
  // The old renderer goes as soon as the mode changes; its replacement waits for the next pass.
  EXPECT_EQ(component_.getRenderer(), nullptr);
  component_.update(&layout);
  EXPECT_EQ(log_.made, 2);
  EXPECT_EQ(log_.settings.mode, 0);
}

// The upper bound includes its whole last degree: with a maximum of 40, a pitch of 40.9 still
// draws and 41.0 does not. At the lower bound of 10, 9.5 is hidden and 10.0 draws.
TEST_F(ParticleRendererTest, PitchOutsideTheRangeHidesTheEffect) {
  SetPackage(R"({"minPitchAngle": 10, "maxPitchAngle": 40})");
  vitrel::LayoutParameter layout(&framework_);
  struct Case {
    float pitch;
    bool drawn;
  } cases[] = {{30.0f, true}, {40.9f, true}, {41.0f, false}, {9.5f, false}, {10.0f, true}};
  for (const Case& c : cases) {
    states_->SetFloat(vitrel::kFloatStateCameraPitch, c.pitch);
    const int before = log_.frames;
    component_.update(&layout);
    EXPECT_EQ(log_.frames - before, c.drawn ? 1 : 0) << c.pitch;
  }
}

// The first pass runs at 1000 ms, so with a limit of 2000 the effect still emits at 3000 and stops
// at 3001. Stopping ends only the emission: frames go on being laid out.
TEST_F(ParticleRendererTest, AnimateTimeStopsEmissionOnceItHasPassed) {
  SetPackage(R"({"animateTime": 2000})");
  vitrel::LayoutParameter layout(&framework_);
  component_.update(&layout);
  EXPECT_TRUE(component_.isEmitting());
  nowMs_ += 2000;
  component_.update(&layout);
  EXPECT_TRUE(component_.isEmitting()) << "the limit holds up to and with its last millisecond";
  nowMs_ += 1;
  component_.update(&layout);
  EXPECT_FALSE(component_.isEmitting());
  EXPECT_EQ(log_.frames, 3) << "particles alive still play out";
  // New data play again from their own start.
  SetPackage(R"({"animateTime": 2000})");
  component_.update(&layout);
  EXPECT_TRUE(component_.isEmitting());

  // A restart drops the renderer (its particles) at the next pass and the
  // limit counts from there again.
  nowMs_ += 5000;
  // The new package started at 3001, so at 8001 its 2000 ms have long passed.
  component_.update(&layout);
  ASSERT_FALSE(component_.isEmitting());
  const int made = log_.made;
  // This call only marks the restart as pending. The next update carries it out at 8001, so
  // emission lasts up to 10001 and ends at 10002.
  component_.restartEmission();
  EXPECT_TRUE(component_.isRestartPending());
  component_.update(&layout);
  EXPECT_FALSE(component_.isRestartPending());
  EXPECT_TRUE(component_.isEmitting());
  EXPECT_EQ(log_.made, made + 1) << "the effect starts over with a new renderer";
  nowMs_ += 2000;
  component_.update(&layout);
  EXPECT_TRUE(component_.isEmitting());
  nowMs_ += 1;
  component_.update(&layout);
  EXPECT_FALSE(component_.isEmitting());

  // Without a limit the effect never stops.
  SetPackage();
  // This package names no animateTime, so the limit is back at -1 and the 2000 of the one before
  // no longer applies, even after 3,000,000 ms.
  for (int i = 0; i < 3; ++i) {
    nowMs_ += 1000000;
    component_.update(&layout);
  }
  EXPECT_TRUE(component_.isEmitting());
}

// A smart-map scene's particle item: the package of its URI from the cache,
// its configuration and place, its zoom range, and a restart after it was
// unseen for more than particle::kParticleRestartSeconds.
TEST_F(ParticleRendererTest, ASceneItemFetchesItsPackageAndStartsOverAfterAWhileUnseen) {
  auto item = vitrel::MakeSmart<ParticleData>();
  item->m_resourceUrl = "https://effects.example/sparks.zip";
  item->configuration = R"({"scale": {"x": 3, "y": 3, "z": 3}, "maxPitchAngle": 60})";
  item->position = {116.4, 39.9, 12.0};
  item->setZoomRange(10, 18);
  CMapParticleComponent scene(item);
  EXPECT_EQ(scene.getKind(), kComponentKindParticle);
  EXPECT_EQ(scene.getQueryUri(), item->m_resourceUrl);
  EXPECT_EQ(scene.getConfig().maxPitchAngle, 60);
  double x = 0, y = 0, z = 0;
  scene.getPosition(x, y, z);
  // Unconverted, x would still be 116.4, so the bound shows that the item's position was taken as
  // longitude and latitude.
  EXPECT_GT(x, 1e8) << "longitude and latitude go to level-20 world units";
  EXPECT_EQ(z, 12.0);

  particle_test::FakeResourceCache cache;
  int64_t seconds = 100;
  scene.setResourceCache(&cache);
  scene.setRendererFactory([this] { return std::make_unique<RecordingRenderer>(&log_); });
  // The restart rule runs on this clock in seconds, separate from the millisecond clock that
  // animateTime uses.
  scene.setSecondsClock([&seconds] { return seconds; });
  states_->SetFloat(vitrel::kFloatStateZoom, 15.0f);
  vitrel::LayoutParameter layout(&framework_);
  scene.update(&layout);
  EXPECT_EQ(log_.made, 0) << "the cache has nothing yet";
  cache.Put(item->m_resourceUrl, particle_test::GoodPackage(R"({"frameRate": 20})"));
  scene.update(&layout);
  ASSERT_EQ(log_.made, 1);
  // The package's configuration is laid over the item's key by key: it names only frameRate, so
  // the item's maxPitchAngle of 60 survives.
  EXPECT_EQ(scene.getConfig().frameRate, 20) << "the package's configuration over the item's";
  EXPECT_EQ(scene.getConfig().maxPitchAngle, 60);

  struct Case {
    float zoom, pitch;
    bool shown;
  } cases[] = {{15.0f, 30.0f, true},  {9.9f, 30.0f, false},  {18.5f, 30.0f, true},
               {19.0f, 30.0f, false}, {15.0f, 61.0f, false}, {15.0f, 60.0f, true}};
  // The zoom range 10 to 18 includes the whole last level, so 18.5 is shown and 19.0 is not. The
  // seconds clock stands still in this loop, so the hidden frames do not add up to a restart.
  for (const Case& c : cases) {
    states_->SetFloat(vitrel::kFloatStateZoom, c.zoom);
    states_->SetFloat(vitrel::kFloatStateCameraPitch, c.pitch);
    EXPECT_EQ(scene.isInScreen(&layout), c.shown) << c.zoom << " " << c.pitch;
    // isInView looks at the zoom alone: at zoom 15 and pitch 61 it is true although isInScreen is
    // false.
    EXPECT_EQ(scene.isInView(c.zoom), c.zoom >= 10.0f && c.zoom < 19.0f);
    const int before = log_.frames;
    scene.update(&layout);
    EXPECT_EQ(log_.frames - before, c.shown ? 1 : 0) << c.zoom << " " << c.pitch;
  }
  EXPECT_EQ(log_.made, 1) << "seen every frame: the effect plays on";
  // The last shown frame was at second 100. At 104 the gap of 4 exceeds the limit of 3 and the
  // effect restarts; the next gap, from 104 to 107, is exactly 3 and does not.
  seconds += particle::kParticleRestartSeconds + 1;
  scene.update(&layout);
  EXPECT_EQ(log_.made, 2) << "back after a while unseen: the effect starts over";
  seconds += particle::kParticleRestartSeconds;
  scene.update(&layout);
  EXPECT_EQ(log_.made, 2) << "within the while it plays on";

  // The cache names another local path of the URI: the package is taken
  // again and a new renderer plays it.
  scene.checkResourceUpdate();
  EXPECT_TRUE(scene.hasEffect()) << "the same path keeps the effect";
  // Only a changed local path counts as an update. The component then drops effect and renderer at
  // once and fetches the package again at its next update.
  cache.paths[item->m_resourceUrl] = "/cache/sparks-2.zip";
  scene.checkResourceUpdate();
  EXPECT_FALSE(scene.hasEffect());
  EXPECT_EQ(scene.getRenderer(), nullptr);
  scene.update(&layout);
  EXPECT_TRUE(scene.hasEffect());
  EXPECT_EQ(log_.made, 3);

  // A map-camera effect without a camera to project with is not on screen.
  auto placed = vitrel::MakeSmart<ParticleData>();
  placed->configuration = R"({"particleType": 1})";
  CMapParticleComponent mapCamera(placed);
  states_->SetFloat(vitrel::kFloatStateZoom, 15.0f);
  states_->SetFloat(vitrel::kFloatStateCameraPitch, 30.0f);
  // Zoom and pitch are both in range here, so the result rests on the view and projection matrices
  // that were not set.
  EXPECT_FALSE(mapCamera.isInScreen(&layout));
  CMapParticleComponent noItem;
  // A component without a scene item has no range to test against and reports itself as not
  // visible.
  EXPECT_FALSE(noItem.isInScreen(&layout));
  EXPECT_FALSE(noItem.isInView(15.0f));
}

// The state moves without the effect: next has no package and has made no pass, yet it takes over
// that emission has stopped. Null and the component itself are accepted as sources and change
// nothing.
TEST_F(ParticleRendererTest, AReplacementKeepsTheStoppedOrPlayingState) {
  SetPackage(R"({"animateTime": 10})");
  vitrel::LayoutParameter layout(&framework_);
  component_.update(&layout);
  nowMs_ += 11;
  component_.update(&layout);
  ASSERT_FALSE(component_.isEmitting());
  CMapParticleComponent next;
  next.copyStateFrom(nullptr);
  next.copyStateFrom(&next);
  EXPECT_TRUE(next.isEmitting()) << "nothing to take over";
  next.copyStateFrom(&component_);
  EXPECT_FALSE(next.isEmitting()) << "a stopped effect stays stopped";
}

}  // namespace
}  // namespace veld
