/*
 * Exercises the view's parameters against a real framework and state machine, with recording fakes
 * in place of the services they call. A test writes state values or fills a fake, calls the
 * parameters, and then reads the result from the state machine, from a fake's log or from the
 * parameters' own records. The fixture brings the framework up before the parameters and takes the
 * parameters down first, since they work through a pointer to it. Tests that need no framework, or
 * control its Init and Uninit themselves, build everything locally instead.
 */
#include "map_base/core/param/core_user_parameter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/param/core_camera_angles.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_provider.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/core/util/hash_std_string.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"

namespace {

// Render settings that remember what the switch wrote.
struct FakeSettingsLog {
  // Starts with all bits set, so a switch that clears its own bits shows up as exactly those bits
  // missing, and any other bit it touched would show too.
  uint32_t flags = 0xFFFFFFFFu;
  // Counts calls rather than changes; writing the same flags twice gives 2, which is how the tests
  // tell a skipped write from a repeated one.
  int32_t flagWrites = 0;
  int32_t lightClears = 0;
  float radiance = 1.0f;
  // The settings hold their textures.
  std::vector<vitrel::SmartPtr<vitrel::RefCounted>> primary;
  std::vector<vitrel::SmartPtr<vitrel::RefCounted>> secondary;
  vitrel::SmartPtr<vitrel::RefCounted> defaultTexture;
  int32_t mipCount = 0;
};

// The parameters own this object through a unique_ptr, so the tests keep no handle on it. What it
// records goes to a log that lives outside and must outlive it.
class FakeSettings : public maco::RenderEffectSettings {
 public:
  explicit FakeSettings(FakeSettingsLog* log) : log_(log) {}
  uint32_t GetEffectFlags() override { return log_->flags; }
  void SetEffectFlags(uint32_t flags) override {
    log_->flags = flags;
    ++log_->flagWrites;
  }
  void ClearLights() override { ++log_->lightClears; }
  float GetRadianceMapSwitch() override { return log_->radiance; }
  void SetIblTexturePair(vitrel::RefCounted* first, vitrel::RefCounted* second, bool secondary) override {
    auto& pair = secondary ? log_->secondary : log_->primary;
    // The whole pair is replaced, and even two null textures leave a vector of size 2. An empty
    // vector therefore means that no pair has arrived since the log was made or last cleared.
    pair = {vitrel::SmartPtr<vitrel::RefCounted>(first), vitrel::SmartPtr<vitrel::RefCounted>(second)};
  }
  int32_t GetIblMipCount() override { return log_->mipCount; }
  void SetIblMipCount(int32_t count) override { log_->mipCount = count; }
  bool HasDefaultIblTexture() override { return static_cast<bool>(log_->defaultTexture); }
  void SetDefaultIblTexture(vitrel::RefCounted* texture) override {
    log_->defaultTexture = vitrel::SmartPtr<vitrel::RefCounted>(texture);
  }

 private:
  FakeSettingsLog* log_;
};

// It is a registry object so that the framework's service table can hold it. Requests are only
// recorded, never carried out, and a test chooses the answers to queries by writing into the
// array.
class FakeRenderRequests : public vitrel::RegistryObject, public maco::RenderRequestComponent {
 public:
  void RequireRender(int32_t reason) override { reasons.push_back(reason); }
  void RequireFrameRate(int32_t key, int32_t rate) override { rates.push_back({key, rate}); }
  // Slots 1 to 3 are answered from the array and every other number gives false; slot 0 exists
  // only to keep the index equal to the argument.
  bool Query(int32_t which) override { return which >= 1 && which <= 3 && answers[which]; }

  std::vector<int32_t> reasons;
  std::vector<std::pair<int32_t, int32_t>> rates;
  bool answers[4] = {false, false, false, false};
};

class FakeFrameControl : public maco::MainMapFrameControl {
 public:
  // Keeps the whole sequence instead of the last value, so a test can see that a call made before
  // this control was set has not been delivered later.
  void LowerFrameCount(int32_t value) override { lowered.push_back(value); }
  void SetFrameThreshold(int32_t value) override { threshold = value; }
  std::vector<int32_t> lowered;
  int32_t threshold = 0;
};

class FakeLightStyle : public maco::LightStyleControler {
 public:
  void Clear() override { ++clears; }
  int32_t clears = 0;
};

class FakeTexture : public vitrel::RefCounted {
 public:
  // The data mark is fixed at creation. Changing the factory's setting afterwards affects only
  // textures requested from then on.
  FakeTexture(int32_t kind, int32_t variant, bool data) : kind(kind), variant(variant), data(data) {}
  int32_t kind;
  int32_t variant;
  bool data;
};

class FakeTextures : public maco::TextureManagerComponent {
 public:
  vitrel::SmartPtr<vitrel::RefCounted> RequestTexture(int32_t kind, const maco::TextureRequest& request) override {
    // Every request makes a new texture that remembers the kind and variant asked for; reading
    // these back from an installed texture shows what was requested.
    return vitrel::MakeSmart<FakeTexture>(kind, request.variant, withData);
  }
  bool HasSourceData(const vitrel::RefCounted* texture) override {
    // The cast is unchecked, so only textures made by this fake may be passed in.
    return static_cast<const FakeTexture*>(texture)->data;
  }
  bool withData = true;
};

// Member order matters as well as TearDown: the framework is declared first and so is destroyed
// last, and the settings log outlives the parameters that own the object writing to it.
class CoreUserParameterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    states()->SetupEntries();
    framework_.Start();
    requests_ = vitrel::MakeSmart<FakeRenderRequests>();
    // A failed assertion here ends SetUp and skips the test body, but TearDown still runs, with
    // the parameters not yet created.
    ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kRenderRequestComponentKey, requests_.Get()));
    params_ = std::make_unique<CoreUserParameter>(&framework_);
    // Ownership of the fake passes to the parameters; the tests look at settings_ from here on.
    params_->GetRenderEffects().SetRenderEffectSettings(std::make_unique<FakeSettings>(&settings_));
  }
  void TearDown() override {
    // The parameters must go while the framework is still up. The reset does nothing when a test
    // has already destroyed them or SetUp stopped early.
    params_.reset();
    framework_.Stop();
    framework_.Uninit();
  }

  vitrel::StateMachine* states() { return framework_.GetStateMachine(); }

  vitrel::Framework framework_;
  vitrel::SmartPtr<FakeRenderRequests> requests_;
  FakeSettingsLog settings_;
  std::unique_ptr<CoreUserParameter> params_;
};

TEST_F(CoreUserParameterTest, DefaultsOfANewView) {
  EXPECT_EQ(&framework_, params_->GetFramework());
  EXPECT_EQ("device_grade_low0", params_->GetViewTexts().GetDeviceGrade());
  EXPECT_EQ("zh-Hans", params_->GetViewTexts().GetLanguage());
  // The language code is the hash of the language text, so the default text and the default code
  // have to agree without any SetLanguage call.
  EXPECT_EQ(veld::HashStdString("zh-Hans"), params_->GetViewTexts().GetLanguageCode());
  EXPECT_EQ(3, params_->GetSceneValue());
  EXPECT_EQ(CoreUserParameter::kNoComponentTable, params_->GetPointLights().GetComponentTableId());
  EXPECT_EQ(-1000000.0f, params_->QueryScalar());
  EXPECT_EQ(1u, params_->GetViewTables().GetShadowSplits().size());
  EXPECT_EQ(1, params_->GetRenderEffects().GetStartupRecord().GetInitRenderEffect());
  EXPECT_FALSE(params_->HasRenderEffect());
  const ColorPickEntry* pick = params_->GetViewTables().FindColorPick(276);
  // Fatal on purpose: the checks below read through the pointer.
  ASSERT_NE(nullptr, pick);
  EXPECT_EQ(262, pick->layoutNodeId);
  EXPECT_FLOAT_EQ(0.3f, pick->rgba[3]);
  EXPECT_NE(nullptr, params_->GetCullResults());
  const SixFloatRecord& six = params_->GetViewTables().GetSixFloatRecord();
  EXPECT_FLOAT_EQ(0.45f, six.values[0]);
  EXPECT_FLOAT_EQ(1.5f, six.values[3]);
  EXPECT_FLOAT_EQ(0.4f, params_->GetViewTables().GetTimingRecord().factor);
  EXPECT_EQ(5000, params_->GetViewTables().GetTimingRecord().values[2]);
}

// The record keeps the requested 0x810 and its scene-effect bit in all three cases. Only the
// values in the state machine give way, to 1 and false, and only when start-up mode and bool 240
// are both on; either one alone lets the request through.
TEST_F(CoreUserParameterTest, InitRenderEffectFollowsStartupMode) {
  struct Case {
    const char* name;
    bool startup;
    bool forceOff;
    int32_t stored;
    bool sceneLight;
  };
  const Case cases[] = {
      {"start-up mode with bool 240", true, true, 1, false},
      {"start-up mode without bool 240", true, false, 0x810, true},
      {"bool 240 outside start-up mode", false, true, 0x810, true},
  };
  for (const Case& c : cases) {
    // The explicit time 0 keeps the wall clock out of the test. Both inputs are written for every
    // case, so no case inherits them from the one before.
    params_->GetRenderEffects().GetStartupRecord().Activate(c.startup, 0);
    states()->SetBool(maco::kBoolStateStartupNoEffect, c.forceOff);
    params_->SetInitRenderEffect(0x810);
    EXPECT_EQ(0x810, params_->GetRenderEffects().GetStartupRecord().GetInitRenderEffect()) << c.name;
    EXPECT_TRUE(params_->GetRenderEffects().GetStartupRecord().GetSceneEffectBit()) << c.name;
    EXPECT_EQ(c.stored, states()->GetInt(maco::kIntStateInitRenderEffect)) << c.name;
    EXPECT_EQ(c.sceneLight, states()->GetBool(maco::kBoolStateSceneLight)) << c.name;
  }
}

// The effect in force is the initial effect when both the argument and the scene-effect bool are
// true, otherwise 1. The flag word is written when that value changes or when the call is forced.
TEST_F(CoreUserParameterTest, SwitchRenderEffectWritesOnlyChanges) {
  states()->SetInt(maco::kIntStateInitRenderEffect, 0xC10);
  // Without the scene effect on: no effect (1), written once.
  params_->SwitchRenderEffect(true, false);
  EXPECT_EQ(1, states()->GetInt(maco::kIntStateRenderEffect));
  // Only the bits of the switch mask are cleared; the rest of the pipeline's flags must survive,
  // as they belong to others.
  EXPECT_EQ(0xFFFFFFFFu & ~maco::kRenderEffectSwitchMask, settings_.flags);
  EXPECT_EQ(1, settings_.flagWrites);
  params_->SwitchRenderEffect(true, false);
  // The value is still 1, so the count stays at 1.
  EXPECT_EQ(1, settings_.flagWrites);
  // Forced, the same value goes out again.
  params_->SwitchRenderEffect(true, true);
  EXPECT_EQ(2, settings_.flagWrites);

  states()->SetBool(maco::kBoolStateSceneEffect, true);
  params_->SwitchRenderEffect(true, false);
  EXPECT_EQ(0xC10, states()->GetInt(maco::kIntStateRenderEffect));
  // Going from 1 to 0xC10 sets the mask bits again, and the word is back to all ones.
  EXPECT_EQ(0xFFFFFFFFu, settings_.flags);
  // The scene-effect bool is still true here, so the false argument alone is what brings the
  // effect back to 1.
  params_->SwitchRenderEffect(false, false);
  EXPECT_EQ(1, states()->GetInt(maco::kIntStateRenderEffect));
  EXPECT_EQ(0xFFFFFFFFu & ~maco::kRenderEffectSwitchMask, settings_.flags);
}

TEST_F(CoreUserParameterTest, SceneRenderEffectNeedsTheLightingBitAndClearsLightsWhenOff) {
  FakeLightStyle lightStyle;
  params_->GetRenderEffects().SetLightStyleControler(&lightStyle);
  // 0x800 lacks the lighting bit 0x10, so the request to switch on is refused before anything is
  // written: the bool stays false and no flags go out.
  states()->SetInt(maco::kIntStateInitRenderEffect, 0x800);
  params_->SetSceneRenderEffect(true, false, false);
  EXPECT_FALSE(states()->GetBool(maco::kBoolStateSceneEffect));
  EXPECT_EQ(0, settings_.flagWrites);

  // 0x410 contains 0x10 and is accepted. Init effect and effect in force are separate integers:
  // this one is the wish, and kIntStateRenderEffect receives it once the scene effect is on.
  states()->SetInt(maco::kIntStateInitRenderEffect, 0x410);
  params_->SetSceneRenderEffect(true, false, false);
  EXPECT_TRUE(states()->GetBool(maco::kBoolStateSceneEffect));
  EXPECT_EQ(0x410, states()->GetInt(maco::kIntStateRenderEffect));
  // Lights are cleared on the way out only; clearing them on the way in would make the first
  // expectation here fail.
  EXPECT_EQ(0, settings_.lightClears);
  params_->SetSceneRenderEffect(false, false, false);
  EXPECT_FALSE(states()->GetBool(maco::kBoolStateSceneEffect));
  EXPECT_EQ(1, states()->GetInt(maco::kIntStateRenderEffect));
  // Switching off empties both the pipeline's light lists and the light style, once each, so that
  // no light of the scene effect stays behind.
  EXPECT_EQ(1, settings_.lightClears);
  EXPECT_EQ(1, lightStyle.clears);
}

TEST_F(CoreUserParameterTest, IblTexturesFollowTheCreationOption) {
  vitrel::SmartPtr<FakeTextures> textures = vitrel::MakeSmart<FakeTextures>();
  ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kTextureManagerComponentKey, textures.Get()));
  // Without the lighting bit in int 25 nothing is loaded.
  params_->LoadIblTextures();
  EXPECT_TRUE(settings_.primary.empty());

  // 0x10 is the lighting bit by itself, in the effect in force rather than in the initial effect.
  states()->SetInt(maco::kIntStateRenderEffect, 0x10);
  struct Case {
    int32_t option;
    int32_t firstVariant;
  };
  // The option picks the first variant and the second texture takes the next one: options 6 and 8
  // give variants 3 and 4, while 0 and 9 give 1 and 2.
  for (const Case& c : {Case{0, 1}, Case{6, 3}, Case{8, 3}, Case{9, 1}}) {
    states()->SetInt(maco::kIntStateCreationOption, c.option);
    params_->LoadIblTextures();
    // The size check is fatal because the next lines index both entries.
    ASSERT_EQ(2u, settings_.primary.size());
    const FakeTexture* first = static_cast<const FakeTexture*>(settings_.primary[0].Get());
    const FakeTexture* second = static_cast<const FakeTexture*>(settings_.primary[1].Get());
    EXPECT_EQ(23, first->kind) << c.option;
    EXPECT_EQ(c.firstVariant, first->variant) << c.option;
    EXPECT_EQ(24, second->kind) << c.option;
    EXPECT_EQ(c.firstVariant + 1, second->variant) << c.option;
  }
  // Textures without their source data are not installed; the radiance map
  // switch must be on.
  settings_.primary.clear();
  textures->withData = false;
  params_->LoadIblTextures();
  EXPECT_TRUE(settings_.primary.empty());
  textures->withData = true;
  // Exactly 0.5 is the edge. The switch counts as on only above it, so textures that do have their
  // data are still not installed.
  settings_.radiance = 0.5f;
  params_->LoadIblTextures();
  EXPECT_TRUE(settings_.primary.empty());

  // A secondary pair brings the default texture (variant 7) first.
  settings_.radiance = 1.0f;
  // The pair passed is null, yet the default texture is fetched from the texture service and the
  // mip count 5 is handed on. Installing the default does not depend on what the pair holds.
  params_->SetIblTextures(nullptr, nullptr, true, 5);
  ASSERT_TRUE(settings_.defaultTexture);
  EXPECT_EQ(7, static_cast<const FakeTexture*>(settings_.defaultTexture.Get())->variant);
  EXPECT_EQ(5, settings_.mipCount);
  // The fixture does not know about this service, so the test that added it takes it out again.
  vitrel::ServiceTable(&framework_).Remove(maco::kTextureManagerComponentKey);
}

// Maps data types to the switches that show them. Several types may share a switch, such as 2 and
// 40, and type 1 stands in two rows because either of its switches is enough by itself.
TEST_F(CoreUserParameterTest, DataTypeVisibilityTable) {
  struct Case {
    uint32_t type;
    int32_t switchId;
  };
  const Case cases[] = {
      {1, maco::kBoolStateShowBuilding},    {41, maco::kBoolStateShowRegion},    {1, maco::kBoolStateShowOption126},
      {2, maco::kBoolStateShowRoad},        {40, maco::kBoolStateShowRoad},      {3, maco::kBoolStateShowPoi},
      {4, maco::kBoolStateShowSatellite},   {5, maco::kBoolStateShowTraffic},    {6, maco::kBoolStateShowIndoor},
      {7, maco::kBoolStateShowScenicHdMap}, {8, maco::kBoolStateRangeContent},   {45, maco::kBoolStateRangeContent},
      {46, maco::kBoolStateRangeContent},   {9, maco::kBoolStateShowOption122},  {10, maco::kBoolStateShowOption109},
      {12, maco::kBoolStateShowOption121},  {15, maco::kBoolStateShowOption121}, {56, maco::kBoolStateShowOption121},
      {17, maco::kBoolStateShowOption125},  {19, maco::kBoolStateShowBuilding},  {36, maco::kBoolStateTerrainContent},
      {38, maco::kBoolStateShowOption102},
  };
  for (const Case& c : cases) {
    // Relies on every switch being off at this point, which holds for a new state machine and is
    // restored at the end of each round.
    EXPECT_FALSE(params_->IsDataTypeVisible(c.type)) << c.type;
    states()->SetBool(c.switchId, true);
    EXPECT_TRUE(params_->IsDataTypeVisible(c.type)) << c.type << " with " << c.switchId;
    // Without this the next row could start with its switch already on: the row for type 40
    // follows type 2 and uses the same road switch, so its first expectation would fail.
    states()->SetBool(c.switchId, false);
  }
  // Types outside the table, or outside 1..56, are always shown.
  for (uint32_t type : {0u, 11u, 18u, 55u, 57u, 63u}) EXPECT_TRUE(params_->IsDataTypeVisible(type)) << type;
}

// Covers the small queries in one run. States and answers set early stay set for the later parts,
// so a new check added here has to take the earlier values into account.
TEST_F(CoreUserParameterTest, IndoorTrafficLabelLaneAndModeQueries) {
  states()->SetBool(maco::kBoolStateShowIndoor, true);
  // With the indoor switch alone, argument 0 is visible and argument 2 is not; 2 also needs the
  // indoor-shown bool.
  EXPECT_TRUE(params_->IsIndoorVisible(0));
  EXPECT_FALSE(params_->IsIndoorVisible(2));
  states()->SetBool(maco::kBoolStateIndoorShown, true);
  EXPECT_TRUE(params_->IsIndoorVisible(2));
  // Answer 1 of the render-request service overrides both bools for argument 2.
  requests_->answers[1] = true;
  EXPECT_FALSE(params_->IsIndoorVisible(2));

  states()->SetBool(maco::kBoolStateShowTraffic, true);
  states()->SetBool(maco::kBoolStateTrafficShown, true);
  // For a first argument of 2 the second one decides: 6 is visible and 5 is not. With a first
  // argument of 0, a second of 1 is already enough.
  EXPECT_TRUE(params_->IsTrafficVisible(2, 6));
  EXPECT_FALSE(params_->IsTrafficVisible(2, 5));
  EXPECT_TRUE(params_->IsTrafficVisible(0, 1));

  states()->SetBool(maco::kBoolStateLabelSwitch, true);
  // The label switch by itself does not count; it reads as on only together with the
  // refresh-expired-data bool.
  EXPECT_FALSE(params_->GetLabelSwitch());
  states()->SetBool(maco::kBoolStateRefreshExpiredData, true);
  EXPECT_TRUE(params_->GetLabelSwitch());

  EXPECT_FALSE(params_->IsLaneFeatureOn());
  states()->SetBool(maco::kBoolStateLaneFirst, true);
  EXPECT_TRUE(params_->IsLaneFeatureOn());

  // Bit 0x10 has to be set and bit 0x4 clear. 0x14 has both and fails, 0x30 has an extra bit that
  // does not matter and passes, and 0x4 alone fails.
  for (const auto& c : std::vector<std::pair<int32_t, bool>>{{0x10, true}, {0x14, false}, {0x30, true}, {0x4, false}}) {
    states()->SetInt(maco::kIntStateLaneRender, c.first);
    EXPECT_EQ(c.second, params_->IsLowDeviceMode()) << c.first;
  }

  EXPECT_TRUE(params_->IsDefaultModeTime());
  states()->SetInt(vitrel::kIntStateMapTime, 1);
  EXPECT_FALSE(params_->IsDefaultModeTime());
  EXPECT_TRUE(params_->IsStateFlagOff());
  states()->SetInt(maco::kIntStateMapCoreFlag, 3);
  EXPECT_FALSE(params_->IsStateFlagOff());

  states()->SetBool(maco::kBoolStateGatedValue, true);
  // The state bool is true but is reported only while the render-request service answers true to
  // query 3.
  EXPECT_FALSE(params_->GetStateValueIfEnabled());
  requests_->answers[3] = true;
  EXPECT_TRUE(params_->GetStateValueIfEnabled());
  // Answers 1 and 3 are true by now and 2 is not, so a query that passed on the wrong number would
  // be noticed here.
  EXPECT_FALSE(params_->GetRenderRequestValue(2));
}

// A filter matches when it is enabled, the current mode is in its mode list and the current time
// is in its time list. The steps change one condition at a time, so each expectation depends on a
// single cause.
TEST_F(CoreUserParameterTest, ModeTimeFilters) {
  ModeTimeFilter filter;
  filter.modes = {0, 2};
  filter.times = {1};
  params_->GetViewTables().SetFilterA(filter);
  EXPECT_FALSE(CoreStateQueries(params_->GetFramework()).IsFilterMatched(params_->GetViewTables().GetFilterA()));
  filter.enabled = true;
  params_->GetViewTables().SetFilterA(filter);
  // Enabled now, but the map time is not yet 1, the only time listed.
  EXPECT_FALSE(CoreStateQueries(params_->GetFramework()).IsFilterMatched(params_->GetViewTables().GetFilterA()));
  states()->SetInt(vitrel::kIntStateMapTime, 1);
  // Time 1 is listed, and the mode, which the test has not touched, is one of 0 and 2.
  EXPECT_TRUE(CoreStateQueries(params_->GetFramework()).IsFilterMatched(params_->GetViewTables().GetFilterA()));
  states()->SetInt(vitrel::kIntStateMapMode, 1);
  // Mode 1 is missing from the list, which is enough to lose the match although the time still
  // fits.
  EXPECT_FALSE(CoreStateQueries(params_->GetFramework()).IsFilterMatched(params_->GetViewTables().GetFilterA()));
  // Filter B was never set; it must neither match nor pick up what was stored as filter A.
  EXPECT_FALSE(CoreStateQueries(params_->GetFramework()).IsFilterMatched(params_->GetViewTables().GetFilterB()));
}

TEST_F(CoreUserParameterTest, FrameRequestsReachTheirServices) {
  params_->RequireRender(204);
  params_->RequireRenderEx(201, 30);
  // The second call carries a rate and goes to the other method of the service, so 201 must not
  // turn up among the plain reasons.
  EXPECT_EQ(std::vector<int32_t>{204}, requests_->reasons);
  ASSERT_EQ(1u, requests_->rates.size());
  EXPECT_EQ(201, requests_->rates[0].first);
  EXPECT_EQ(30, requests_->rates[0].second);

  // Without a frame control nothing happens; with one the values arrive.
  params_->RequireRenderFrames(-10);
  FakeFrameControl control;
  params_->GetFrameRequests().SetFrameBufferControl(&control);
  params_->RequireRenderFrames(-10);
  params_->GetFrameRequests().RequireFrameValue(7);
  // One entry, not two: the call made before the control was set is dropped and not kept for
  // later.
  EXPECT_EQ(std::vector<int32_t>{-10}, control.lowered);
  EXPECT_EQ(7, control.threshold);
  // The control is a local that dies with the test body, before TearDown destroys the parameters,
  // so the raw pointer is taken back first.
  params_->GetFrameRequests().SetFrameBufferControl(nullptr);

  states()->SetInt(vitrel::kIntStateFramesSinceChange, 40);
  // Reporting a change restarts the count of frames since the last one, here from 40 to 0.
  params_->NotifyStateChanged();
  EXPECT_EQ(0, states()->GetInt(vitrel::kIntStateFramesSinceChange));

  // The fixture's own smart pointer keeps the fake alive after its removal, so its log can still
  // show that the request for 211 did not reach it.
  vitrel::ServiceTable(&framework_).Remove(maco::kRenderRequestComponentKey);
  params_->RequireRender(211);
  EXPECT_EQ(1u, requests_->reasons.size());
  EXPECT_FALSE(params_->GetRenderRequestValue(1));
}

TEST_F(CoreUserParameterTest, CameraAnglesGiveBackTheOrbit) {
  maco::MapCoreCamera camera;
  // The values differ so that a mix-up would show: the first argument comes back as the pitch and
  // the second as the elevation. The angles are derived from the camera with float arithmetic,
  // hence the tolerances.
  camera.SetOrbit(30.0f, 40.0f, 0.0f, 1234.0f);
  EXPECT_NEAR(40.0f, maco::CameraElevationDegrees(camera), 1e-4f);
  EXPECT_NEAR(30.0f, maco::CameraPitchDegrees(camera), 1e-4f);
  EXPECT_NEAR(0.0f, maco::CameraRotationDegrees(camera), 1e-6f);
}

TEST_F(CoreUserParameterTest, ZoomBandsAndModelScale) {
  states()->SetFloat(maco::kFloatStateZoomBandFirst, 10.0f);
  states()->SetFloat(maco::kFloatStateZoomBandSecond, 14.0f);
  states()->SetFloat(maco::kFloatStateZoomBandThird, 17.0f);
  struct Case {
    float zoom;
    int32_t band;
  };
  // A band begins strictly above its threshold, so a threshold belongs to the band below it: 10
  // gives -1, 14 gives 0 and 14.01 gives 1. Above the last threshold the band is 2.
  for (const Case& c : {Case{10.0f, -1}, Case{9.0f, -1}, Case{10.5f, 0}, Case{14.0f, 0}, Case{14.01f, 1},
                        Case{17.0f, 1}, Case{18.0f, 2}}) {
    EXPECT_EQ(c.band, params_->GetZoomBand(c.zoom)) << c.zoom;
  }

  float out[3];
  // With the state floats untouched, the built-in defaults come out.
  params_->GetModelScaleParams(out);
  EXPECT_FLOAT_EQ(0.15f, out[0]);
  EXPECT_FLOAT_EQ(0.15f, out[1]);
  EXPECT_FLOAT_EQ(15.0f, out[2]);
  states()->SetFloat(maco::kFloatStateModelScaleSlope, 0.5f);
  // A negative limit is not taken over. The slope 0.5 replaces the first value, while the second
  // and third keep their defaults 0.15 and 15.
  states()->SetFloat(maco::kFloatStateModelScaleLimit, -2.0f);
  params_->GetModelScaleParams(out);
  EXPECT_FLOAT_EQ(0.5f, out[0]);
  EXPECT_FLOAT_EQ(0.15f, out[1]);
  EXPECT_FLOAT_EQ(15.0f, out[2]);

  // Slope, offset and upper limit. The 3-4-5 vectors give a length of 5, so the value is 0.5 * 5 +
  // 1 = 3.5, under the limit 4. Vectors ten times as long give 0.5 * 50 + 1 = 26, which is held at
  // 4.
  const float params[3] = {0.5f, 1.0f, 4.0f};
  int32_t level = 0;
  float value = 0.0f;
  CoreStateQueries::ComputeModelClamp(vitrel::Vector2f{3, 4}, vitrel::Vector2f{6, 8}, params, &level, &value);
  EXPECT_EQ(3, level);
  EXPECT_FLOAT_EQ(3.5f, value);
  CoreStateQueries::ComputeModelClamp(vitrel::Vector2f{30, 40}, vitrel::Vector2f{60, 80}, params, &level, &value);
  EXPECT_FLOAT_EQ(4.0f, value);
}

TEST_F(CoreUserParameterTest, RecordsTablesAndLookups) {
  EXPECT_FALSE(params_->ContainsView(5));
  EXPECT_FALSE(params_->HasActiveViews());

  KeyedRecordB b;
  // The lookup chains both maps: 1 leads to 10 and 10 to 100. Key 2 leads to 20, which the second
  // map lacks, and key 3 is missing from the first; both dead ends give -1.
  b.firstStep = {{1, 10}, {2, 20}};
  b.secondStep = {{10, 100}};
  params_->GetViewTables().SetKeyedRecordB(b);
  EXPECT_EQ(100, params_->GetViewTables().LookupTwoStep(1));
  EXPECT_EQ(-1, params_->GetViewTables().LookupTwoStep(2));
  EXPECT_EQ(-1, params_->GetViewTables().LookupTwoStep(3));

  CloudSwitchRecord cloud{true, 0.25f, 0.75f};
  params_->SetCloudSwitch(cloud);
  EXPECT_TRUE(states()->GetBool(maco::kBoolStateCloudSwitch));
  EXPECT_FLOAT_EQ(0.75f, states()->GetFloat(maco::kFloatStateCloudSecond));
  // A default record turns the switch off in the state machine as well; the state follows each
  // record that is set.
  params_->SetCloudSwitch(CloudSwitchRecord{});
  EXPECT_FALSE(states()->GetBool(maco::kBoolStateCloudSwitch));

  SixFloatRecord six;
  six.values[0] = 0.9f;
  params_->SetSixFloatRecord(six);
  EXPECT_FLOAT_EQ(0.9f, states()->GetFloat(maco::kFloatStateSixFloatFirst));
  params_->SetMountainLabel(true);
  EXPECT_TRUE(states()->GetBool(maco::kBoolStateMountainLabel));

  params_->GetViewTexts().SetLanguage("en");
  EXPECT_EQ(veld::HashStdString("en"), params_->GetViewTexts().GetLanguageCode());
  EXPECT_NE(veld::HashStdString("zh-Hans"), params_->GetViewTexts().GetLanguageCode());

  states()->SetFloat(maco::kFloatStateCameraSpeedScale, 2.0f);
  params_->SetCameraSpeedScale(3.0f);
  // The factor 2 from the state and the argument 3 multiply to 6, which makes the expected scale
  // about 0.1237.
  EXPECT_NEAR(6.0f / 0.0254f * 0.5235988f / 1000.0f, params_->GetCameraMotion().GetCameraSpeedClassifier().GetScale(),
              1e-6f);

  params_->GetZoomColorStore().ResetZoomColors();
  const ZoomColorTables& colors = params_->GetZoomColorStore().GetZoomColors();
  // The colour tables are indexed by the level itself. A reset gives 0 below level 3 and 0.95 from
  // level 3 on.
  EXPECT_FLOAT_EQ(0.0f, colors.first[2].current[0]);
  EXPECT_FLOAT_EQ(0.95f, colors.first[3].current[0]);
  EXPECT_FLOAT_EQ(1.0f, colors.first[22].current[3]);
  params_->GetZoomColorStore().ResetZoomColors();
  // A reset moves the current colour into previous before writing the default, so after the second
  // one previous holds the 0.95 of the first.
  EXPECT_FLOAT_EQ(0.95f, colors.first[22].previous[1]);
}

namespace {

// Returns null until a test assigns a style. The provider holds the reference, and replacing the
// pointer is how the tests switch styles.
class FakeStyleProvider : public maco::StyleProvider {
 public:
  maco::StyleManager* GetCurrentStyle() const override { return style.Get(); }
  vitrel::SmartPtr<maco::StyleManager> style;
};

// A style file record (styleId, 1) of `kind` with one level item per
// {level, fill, stroke}.
struct LevelColors {
  int16_t level;
  // Colours are written as 0xAARRGGBB: 0xFF336699 is opaque with red 0x33, green 0x66 and blue
  // 0x99. The fill ends up in the first colour table and the stroke in the second.
  uint32_t fill;
  uint32_t stroke;
  float fillIntensity = 0.0f;
  uint8_t flag = 0;
  int32_t firstValue = 0;
  int32_t secondValue = 0;
};
vitrel::SmartPtr<maco::StyleRecord> ColorTable(int32_t styleId, int32_t kind, const std::vector<LevelColors>& levels) {
  vitrel::SmartPtr<maco::StyleFileRecord> record = vitrel::MakeSmart<maco::StyleFileRecord>();
  record->SetId(maco::MakeStyleRecordId(styleId, 1));
  record->SetType(kind);
  for (const LevelColors& entry : levels) {
    vitrel::SmartPtr<maco::StyleLevelItem> item = vitrel::MakeSmart<maco::StyleLevelItem>();
    // Lower and upper level are the same, so each item covers exactly one level and the levels in
    // between have none.
    item->SetLevels(entry.level, entry.level);
    item->fillColor = entry.fill;
    item->strokeColor = entry.stroke;
    item->fillIntensity = entry.fillIntensity;
    item->levelFlag = entry.flag;
    item->firstValue = entry.firstValue;
    item->secondValue = entry.secondValue;
    record->MergeRecord(item.Get());
  }
  return record;
}

void ExpectColor(const float* color, float r, float g, float b, float a) {
  // The tolerance is far below one step of an 8-bit channel, 1/255 or about 0.0039, so a channel
  // that is off by one fails. The pointer must lead to four floats.
  EXPECT_NEAR(r, color[0], 1e-5f);
  EXPECT_NEAR(g, color[1], 1e-5f);
  EXPECT_NEAR(b, color[2], 1e-5f);
  EXPECT_NEAR(a, color[3], 1e-5f);
}

}  // namespace

TEST_F(CoreUserParameterTest, ZoomColorsFollowTheCurrentStyle) {
  FakeStyleProvider provider;
  // No provider, then a provider without a current style: the tables stay.
  params_->RefreshZoomColors();
  params_->GetZoomColorStore().SetStyleProvider(&provider);
  params_->RefreshZoomColors();
  const ZoomColorTables& colors = params_->GetZoomColorStore().GetZoomColors();
  // Both refreshes ended early, so the entry is still all zeros and not even the grey default has
  // been written.
  ExpectColor(colors.first[5].current, 0.0f, 0.0f, 0.0f, 0.0f);

  provider.style = vitrel::MakeSmart<maco::StyleManager>(7, "day", nullptr, 1);
  provider.style->ReplaceRecords(
      maco::kStyleRecordSetMain,
      {ColorTable(30001, 2, {{1, 0xFF336699u, 0x80FF0000u}, {5, 0xFFFFFFFFu, 0xFF000000u}})});
  params_->RefreshZoomColors();
  // 0x33 is 51, and 51 / 255 is 0.2; 0x66 and 0x99 give 0.4 and 0.6 in the same way.
  ExpectColor(colors.first[1].current, 0.2f, 0.4f, 0.6f, 1.0f);
  ExpectColor(colors.second[1].current, 1.0f, 0.0f, 0.0f, 128.0f / 255.0f);
  ExpectColor(colors.first[5].current, 1.0f, 1.0f, 1.0f, 1.0f);
  // The first colour read replaces zeros, and those zeros become the previous colour.
  ExpectColor(colors.first[5].previous, 0.0f, 0.0f, 0.0f, 0.0f);
  // Levels without a colour item: black below level 3, grey from there on;
  // their second colour stays.
  ExpectColor(colors.first[2].current, 0.0f, 0.0f, 0.0f, 1.0f);
  ExpectColor(colors.first[4].current, 0.95f, 0.95f, 0.95f, 1.0f);
  ExpectColor(colors.second[4].current, 0.0f, 0.0f, 0.0f, 0.0f);

  // A table of another kind counts as absent: levels 3 to 22 go grey (the
  // old colour kept as previous), levels 1 and 2 stay.
  provider.style->ReplaceRecords(maco::kStyleRecordSetMain, {ColorTable(30001, 1, {{5, 0xFF000000u, 0u}})});
  params_->RefreshZoomColors();
  // The rejected table holds black for level 5, so grey here shows that its items were not read at
  // all.
  ExpectColor(colors.first[5].current, 0.95f, 0.95f, 0.95f, 1.0f);
  ExpectColor(colors.first[5].previous, 1.0f, 1.0f, 1.0f, 1.0f);
  ExpectColor(colors.first[1].current, 0.2f, 0.4f, 0.6f, 1.0f);
  ExpectColor(colors.second[1].current, 1.0f, 0.0f, 0.0f, 128.0f / 255.0f);

  // No table at all: the same defaults.
  provider.style->ReplaceRecords(maco::kStyleRecordSetMain, {ColorTable(30002, 2, {{5, 0xFF000000u, 0u}})});
  params_->RefreshZoomColors();
  ExpectColor(colors.first[5].current, 0.95f, 0.95f, 0.95f, 1.0f);
  ExpectColor(colors.first[1].current, 0.2f, 0.4f, 0.6f, 1.0f);
  // The provider is a local and goes away before the parameters do, so the pointer is withdrawn
  // first.
  params_->GetZoomColorStore().SetStyleProvider(nullptr);
}

// A style change blends the zoom colours from what was shown before it: the
// switch re-reads the style several times, and while the change runs a
// colour that is already current keeps the one the blend starts from; once
// it is over a re-read settles the colour, and a change about to start
// settles every entry.
TEST_F(CoreUserParameterTest, ZoomColorsKeepTheBlendStartWhileAStyleChangeRuns) {
  FakeStyleProvider provider;
  params_->GetZoomColorStore().SetStyleProvider(&provider);
  const ZoomColorTables& colors = params_->GetZoomColorStore().GetZoomColors();
  // Puts a new style in place whose colour table covers level 5 only. Nothing reaches the colour
  // tables until the next refresh.
  auto install = [&](uint32_t fill) {
    provider.style = vitrel::MakeSmart<maco::StyleManager>(7, "style", nullptr, 1);
    provider.style->ReplaceRecords(maco::kStyleRecordSetMain, {ColorTable(30001, 2, {{5, fill, 0xFF000000u}})});
  };
  install(0xFFFFFFFFu);  // day: white
  params_->RefreshZoomColors();
  // The first refresh left the zeros as previous. With no change running, reading the same white
  // again makes previous equal to current.
  params_->RefreshZoomColors();
  ExpectColor(colors.first[5].previous, 1.0f, 1.0f, 1.0f, 1.0f);

  // Settling comes before the change is marked as running, so the blend starts from the colour on
  // screen.
  params_->GetZoomColorStore().SettleZoomColors();
  states()->SetBool(vitrel::kBoolStateTransitionRuns, true);
  install(0xFF000000u);  // night: black, read three times in the switch
  // The first read moves white to previous and makes black current. The other two find black
  // already current and must leave previous alone; if they settled it, both ends would be black
  // and the blend would be lost.
  for (int i = 0; i < 3; ++i) params_->RefreshZoomColors();
  ExpectColor(colors.first[5].current, 0.0f, 0.0f, 0.0f, 1.0f);
  ExpectColor(colors.first[5].previous, 1.0f, 1.0f, 1.0f, 1.0f);

  states()->SetBool(vitrel::kBoolStateTransitionRuns, false);
  // The same black is read once more, but now no change runs, so previous follows to black.
  params_->RefreshZoomColors();
  ExpectColor(colors.first[5].previous, 0.0f, 0.0f, 0.0f, 1.0f);

  // A later change that keeps the colour starts from it, not from the day.
  install(0xFFFFFFFFu);
  // A different colour moves the old one to previous even outside a change: white becomes current
  // and black previous.
  params_->RefreshZoomColors();
  ExpectColor(colors.first[5].previous, 0.0f, 0.0f, 0.0f, 1.0f);
  // Without this call the refresh below would find white already current during a change and keep
  // the black previous, and an unchanged colour would blend up from black.
  params_->GetZoomColorStore().SettleZoomColors();
  states()->SetBool(vitrel::kBoolStateTransitionRuns, true);
  params_->RefreshZoomColors();
  ExpectColor(colors.first[5].previous, 1.0f, 1.0f, 1.0f, 1.0f);
  ExpectColor(colors.first[5].current, 1.0f, 1.0f, 1.0f, 1.0f);
}

TEST_F(CoreUserParameterTest, ZoomColorLevelsCarryIntensityFlagAndValue) {
  FakeStyleProvider provider;
  provider.style = vitrel::MakeSmart<maco::StyleManager>(7, "day", nullptr, 1);
  // Intensity -1 halves the colour's red, green and blue (not its alpha), +1
  // doubles them; level 3 carries the table's style light value.
  provider.style->ReplaceRecords(
      maco::kStyleRecordSetMain,
      {ColorTable(30001, 2,
                  {{3, 0xFF808080u, 0u, -1.0f, 7, 42}, {4, 0x80404040u, 0u, 1.0f, 1}, {6, 0xFF808080u, 0u}})});
  params_->GetZoomColorStore().SetStyleProvider(&provider);
  // A preset that differs from the table's 42, so the check below shows that the refresh wrote the
  // value.
  states()->SetInt(maco::kIntStateStyleLightValue, -5);
  params_->RefreshZoomColors();
  const ZoomColorTables& colors = params_->GetZoomColorStore().GetZoomColors();
  // 0x80 is 128, and half of it is 64. The doubled 0x40 gives 128 again, so levels 4 and 6 expect
  // the same red, green and blue from different inputs.
  const float half = 64.0f / 255.0f;
  ExpectColor(colors.first[3].current, half, half, half, 1.0f);
  ExpectColor(colors.first[4].current, 2 * half, 2 * half, 2 * half, 128.0f / 255.0f);
  ExpectColor(colors.first[6].current, 2 * half, 2 * half, 2 * half, 1.0f);
  // Flags are indexed by level minus one, unlike the colours, which use the level directly.
  EXPECT_EQ(7, colors.flags[3 - 1]);
  EXPECT_EQ(1, colors.flags[4 - 1]);
  EXPECT_EQ(0, colors.flags[6 - 1]);
  EXPECT_EQ(42, states()->GetInt(maco::kIntStateStyleLightValue));

  // Without a level-3 item the state integer keeps what it had, and the
  // flags of levels without an item are cleared.
  provider.style->ReplaceRecords(maco::kStyleRecordSetMain, {ColorTable(30001, 2, {{5, 0xFF000000u, 0u}})});
  params_->RefreshZoomColors();
  EXPECT_EQ(42, states()->GetInt(maco::kIntStateStyleLightValue));
  // The flag of level 3 was 7. Flags are rewritten on every refresh, whereas the state integer is
  // written only when a level-3 item exists.
  EXPECT_EQ(0, colors.flags[3 - 1]);
  params_->GetZoomColorStore().SetStyleProvider(nullptr);
}

TEST_F(CoreUserParameterTest, StyleLightValuesNeedTheirSwitchAndTable) {
  FakeStyleProvider provider;
  provider.style = vitrel::MakeSmart<maco::StyleManager>(7, "day", nullptr, 1);
  provider.style->ReplaceRecords(maco::kStyleRecordSetMain,
                                 {ColorTable(20021, 1, {{3, 0xFFFF0000u, 0x800000FFu, 0.0f, 0, 11, -12}})});
  params_->GetZoomColorStore().SetStyleProvider(&provider);
  // Reads the raw bytes of a state value as floats, so it may be used only once the value holds
  // four of them; the size check of 16 bytes below comes first for that reason.
  auto value = [&](int32_t id) { return static_cast<const float*>(states()->GetValue(id).Data()); };

  // The table and its level-3 item are present, so the switch alone keeps the value from being
  // written: it stays empty rather than zero.
  states()->SetBool(vitrel::kBoolStateTmc, false);
  params_->RefreshZoomColors();
  EXPECT_TRUE(states()->GetValue(maco::kValueStateStyleLightFirst).IsEmpty());

  states()->SetBool(vitrel::kBoolStateTmc, true);
  params_->RefreshZoomColors();
  ASSERT_EQ(16u, states()->GetValue(maco::kValueStateStyleLightFirst).GetSize());
  // These values are scaled by 0.00392 and not by 1/255: a full channel gives 0.9996, which the
  // tolerance of ExpectColor tells apart from 1.
  ExpectColor(value(maco::kValueStateStyleLightFirst), 255 * 0.00392f, 0.0f, 0.0f, 255 * 0.00392f);
  ExpectColor(value(maco::kValueStateStyleLightSecond), 0.0f, 0.0f, 255 * 0.00392f, 128 * 0.00392f);
  EXPECT_EQ(11, states()->GetInt(maco::kIntStateStyleLightFirst));
  EXPECT_EQ(-12, states()->GetInt(maco::kIntStateStyleLightSecond));

  // Without a level-3 item zeros are written.
  provider.style->ReplaceRecords(maco::kStyleRecordSetMain, {ColorTable(20021, 1, {{4, 0xFFFF0000u, 0u}})});
  params_->RefreshZoomColors();
  // The switch is still on and the table is found, so the old colours and the integers 11 and -12
  // are overwritten and no stale light remains.
  ExpectColor(value(maco::kValueStateStyleLightFirst), 0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(0, states()->GetInt(maco::kIntStateStyleLightFirst));
  EXPECT_EQ(0, states()->GetInt(maco::kIntStateStyleLightSecond));
  params_->GetZoomColorStore().SetStyleProvider(nullptr);
}

TEST_F(CoreUserParameterTest, RegionFades) {
  RegionFade out;
  // Set beforehand to show that a failed lookup still writes the output: it returns a disabled
  // default with its distances filled in, not the caller's old content.
  out.enabled = 1;
  EXPECT_FALSE(params_->GetRegionFades().GetRegionFade(6, &out));
  EXPECT_EQ(0, out.enabled);
  EXPECT_FLOAT_EQ(300.0f, out.first.startDistance);
  EXPECT_FLOAT_EQ(600.0f, out.second.endDistance);
  // With no region set nothing is faded, so the factor is 1.
  EXPECT_FLOAT_EQ(1.0f, params_->GetRegionFades().GetRegionFadeFactor(vitrel::Vector3d(0, 0, 0)));

  RegionFade fade;
  fade.enabled = 1;
  fade.mainCentre[0] = 100.0f;
  params_->GetRegionFades().SetRegionFade(6, fade);
  ASSERT_TRUE(params_->GetRegionFades().GetRegionFade(6, &out));
  EXPECT_FLOAT_EQ(100.0f, out.mainCentre[0]);
  struct Case {
    double x;
    float factor;
  };
  // The centre is at x = 100, and the fade runs from distance 300 to 600. At x = 550 the distance
  // is 450, and (600 - 450) / (600 - 300) = 0.5. At 400 the factor is still 1, and from 700 on it
  // is 0.
  for (const Case& c : {Case{100, 1.0f}, Case{400, 1.0f}, Case{550, 0.5f}, Case{700, 0.0f}, Case{2000, 0.0f}}) {
    EXPECT_NEAR(c.factor, params_->GetRegionFades().GetRegionFadeFactor(vitrel::Vector3d(c.x, 0, 0)), 1e-6f) << c.x;
  }
  // Projected on +y, x does not count.
  fade.projected = 1;
  fade.direction[1] = 1.0f;
  params_->GetRegionFades().SetRegionFade(6, fade);
  // The distance now counts along the direction only: y = 450 gives 0.5 as before, although x is
  // 4900 away from the centre.
  EXPECT_NEAR(0.5f, params_->GetRegionFades().GetRegionFadeFactor(vitrel::Vector3d(5000, 450, 0)), 1e-6f);

  // The two boxes differ only in how far they reach along +y, 100 against 400, and only the second
  // passes the start distance 300.
  vitrel::AABBox3d near(vitrel::Vector3d(90, 0, 0), vitrel::Vector3d(110, 100, 0));
  vitrel::AABBox3d far(vitrel::Vector3d(90, 0, 0), vitrel::Vector3d(110, 400, 0));
  EXPECT_FALSE(params_->GetRegionFades().IsBoxBeyondRegion(near, 6, false));
  EXPECT_TRUE(params_->GetRegionFades().IsBoxBeyondRegion(far, 6, false));
  // A default-made box is never beyond a region, and neither is any box when the region number is
  // unknown, as with 7 below.
  EXPECT_FALSE(params_->GetRegionFades().IsBoxBeyondRegion(vitrel::AABBox3d(), 6, false));
  EXPECT_FALSE(params_->GetRegionFades().IsBoxBeyondRegion(far, 7, false));
}

TEST_F(CoreUserParameterTest, ZoomFadeRunsWhileTheParametersLive) {
  params_->GetCameraMotion().SetZoomFade(params_->GetFramework(), true, 1);
  states()->SetFloat(maco::kFloatStateStyleZoom, 12.25f);
  // The scaler is updated by the framework's frame step and not by SetZoomFade, so the zoom has to
  // be in the state before this call.
  framework_.PreLogic();
  EXPECT_NEAR(0.5f, params_->GetCameraMotion().GetZoomFadeScaler()->GetZoomLevelScale(), 1e-6f);
  // Gone with the parameters: later frames do not reach the scaler.
  params_.reset();
  // The parameters must have unhooked their scaler when they went; otherwise this frame would call
  // into a destroyed object.
  framework_.PreLogic();
}

class FakeLightFactory : public maco::LightFactory {
 public:
  // Only records the call. The handles in the test are addresses of local integers, so nothing
  // here may free them.
  void ReleaseLight(int32_t lightType, void* handle) override { released.push_back({lightType, handle}); }
  std::vector<std::pair<int32_t, void*>> released;
};

TEST_F(CoreUserParameterTest, PointLightsAreReleasedThroughTheFactory) {
  int a = 0;
  int b = 0;
  int c = 0;
  CoreUserParameter::PointLightEntry first;
  first.lightId = 1;
  first.handles[0] = &a;
  first.handles[1] = &b;
  CoreUserParameter::PointLightEntry second;
  second.lightId = 2;
  // Slot 0 stays null in this entry, so only one of its two slots has something to release.
  second.handles[1] = &c;
  params_->GetPointLights().AddPointLight(first);
  params_->GetPointLights().AddPointLight(second);

  vitrel::SmartPtr<vitrel::ComponentTable> table = vitrel::MakeSmart<vitrel::ComponentTable>(true);
  vitrel::SmartPtr<FakeLightFactory> factory = vitrel::MakeSmart<FakeLightFactory>();
  ASSERT_TRUE(table->Add(maco::LightFactoryComponentKey(), factory.Get()));
  // The table has to be set before the release, since the light factory is found through it.
  params_->GetPointLights().SetComponentTable(17, table.Get());
  EXPECT_EQ(17, params_->GetPointLights().GetComponentTableId());
  params_->GetPointLights().ReleasePointLights();
  // Three calls for four slots: null handles are skipped. The slot number is passed as the light
  // type, so &a goes out with 0 and &b with 1.
  ASSERT_EQ(3u, factory->released.size());
  EXPECT_EQ(0, factory->released[0].first);
  EXPECT_EQ(&a, factory->released[0].second);
  EXPECT_EQ(1, factory->released[1].first);
  EXPECT_EQ(&c, factory->released[2].second);
  // The entries are dropped together with their handles, so a second release has nothing left to
  // hand out twice.
  EXPECT_EQ(0u, params_->GetPointLights().GetPointLightCount());
}

// Unbound parameters must answer every call without a state machine. Type 11 has no switch and
// stays visible, type 2 cannot read its switch and counts as hidden, and the writing calls simply
// do nothing.
TEST(CoreUserParameterUnboundTest, WorksWithoutAFramework) {
  CoreUserParameter params;
  EXPECT_EQ(nullptr, params.GetStateMachine());
  EXPECT_EQ(nullptr, params.GetCullResults());
  EXPECT_TRUE(params.IsDataTypeVisible(11));
  EXPECT_FALSE(params.IsDataTypeVisible(2));
  params.SetInitRenderEffect(0x10);
  params.SwitchRenderEffect(true, true);
  params.RequireRender(1);
  EXPECT_FALSE(params.InstallCullServices());
}

TEST(CoreUserParameterUnboundTest, AttachesOnceAndServesTheCulls) {
  vitrel::Framework framework;
  {
    // Bound before the framework's Init: no user slots to install into yet.
    CoreUserParameter early(&framework);
    EXPECT_FALSE(early.InstallCullServices());
  }
  ASSERT_TRUE(framework.Init());
  {
    // The inner scope destroys the parameters while the framework is still initialised, which lets
    // the test look at the slot afterwards.
    CoreUserParameter params;
    EXPECT_TRUE(params.AttachFramework(&framework));
    // Attaching works once: a second call is refused even for the same framework, and so is null.
    EXPECT_FALSE(params.AttachFramework(&framework));
    EXPECT_FALSE(params.AttachFramework(nullptr));
    EXPECT_TRUE(params.InstallCullServices());
    EXPECT_EQ(&params, maco::GetCullServices(&framework));
    // Asked through the installed slot, the way a cull would reach the results.
    EXPECT_NE(nullptr, maco::GetCullServices(&framework)->GetCullResults());
    // The published frame context is the one the frame's culls read, a copy
    // kept by the parameters.
    maco::FrameContext context;
    context.area = maco::MakeVisibleArea(maco::ViewQuad{}, maco::RectD{}, maco::RectD{}, 13.5f);
    context.mapState.mapState = 22;
    params.PublishFrameContext(context);
    // Changes the caller's context after publishing. The 13.5 expected below shows that readers
    // see the parameters' copy; its integer zoom is the whole part, 13.
    context.area.styleZoom = 2.0f;
    EXPECT_EQ(13.5f, params.GetCameraZoom());
    EXPECT_EQ(13, params.GetFrameContext().area.integerZoom);
    EXPECT_EQ(&params.GetFrameContext(), maco::GetFrameContext(&framework));
    // The visitor parameter is the other way to the same context, so both routes are checked
    // against the published values.
    const vitrel::VisitorParameter* frameParam = framework.GetSceneManager()->GetVisitorParameter();
    EXPECT_EQ(13.5f, maco::GetVisibleArea(frameParam).styleZoom);
    EXPECT_EQ(22, maco::GetFrameContext(frameParam).mapState.mapState);
  }
  // The slot is emptied when the parameters go, and the frame's parameter
  // no longer points at their area.
  EXPECT_EQ(nullptr, maco::GetCullServices(&framework));
  EXPECT_EQ(nullptr, maco::GetFrameContext(&framework));
  framework.Uninit();
}

// Every language tag the view takes reaches the map worker whole through
// the published frame, long tags with extensions included; a tag longer
// than the frame can carry is refused where the view's language is set, so
// the frame never carries a tag other than the view's.
TEST(CoreUserParameterUnboundTest, ThePublishedFrameCarriesTheViewsLanguage) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  CoreUserParameter params(&framework);
  ASSERT_TRUE(params.InstallCullServices());
  // Exactly as long as the limit allows; one more byte, as in the row that adds "b", is refused.
  const std::string longest(CoreViewTexts::kMaxLanguageBytes, 'a');
  struct Case {
    std::string tag;
    bool taken;
    std::string view;  // the view's language afterwards
  } cases[] = {
      {"en", true, "en"},
      {"zh-Hant-HK", true, "zh-Hant-HK"},
      {"zh-Hans-CN-u-ca-chinese-nu-hanidec", true, "zh-Hans-CN-u-ca-chinese-nu-hanidec"},
      {"en-US-u-ca-gregory-fw-mon-mu-celsius-nu-latn", true, "en-US-u-ca-gregory-fw-mon-mu-celsius-nu-latn"},
      {longest, true, longest},
      {longest + "b", false, longest},
      {"", true, ""},
  };
  // The rows build on each other: the refused tag expects the language of the row before it,
  // because a refusal leaves the view's language unchanged. An empty tag is accepted and does
  // clear it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(c.taken, params.GetViewTexts().SetLanguage(c.tag));
    EXPECT_EQ(c.view, params.GetViewTexts().GetLanguage());
    // The context passed in carries no language, so what the frame shows afterwards was filled in
    // from the view's own texts during publishing.
    params.PublishFrameContext(maco::FrameContext());
    EXPECT_EQ(c.view, std::string(maco::LoadFrameMapState(&framework).language.View()));
  }
  params.UninstallCullServices();
  framework.Uninit();
}

TEST(CoreUserParameterUnboundTest, UninstallEmptiesOnlyItsOwnSlot) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  CoreUserParameter first(&framework);
  // Bound to the same framework but never installed, which is the case this test is about.
  CoreUserParameter second(&framework);
  ASSERT_TRUE(first.InstallCullServices());
  maco::FrameContext context;
  context.area = maco::MakeVisibleArea(maco::ViewQuad{}, maco::RectD{}, maco::RectD{}, 7.0f);
  first.PublishFrameContext(context);
  // Parameters that are not installed leave the installed ones (and the
  // area they published) alone, on uninstall and when they go.
  second.UninstallCullServices();
  // Detaching goes further than uninstalling, yet it too may clear the slot only when the slot
  // holds the caller.
  second.DetachFramework();
  EXPECT_EQ(&first, maco::GetCullServices(&framework));
  EXPECT_EQ(&first.GetFrameContext(), maco::GetFrameContext(&framework));
  // From the owner, the same call empties the slot and withdraws the published frame context with
  // it.
  first.UninstallCullServices();
  EXPECT_EQ(nullptr, maco::GetCullServices(&framework));
  EXPECT_EQ(nullptr, maco::GetFrameContext(&framework));
  // Still bound: it can go back in.
  EXPECT_EQ(&framework, first.GetFramework());
  EXPECT_TRUE(first.InstallCullServices());
  EXPECT_EQ(&first, maco::GetCullServices(&framework));
  // Detaching while installed also empties the slot, so no separate uninstall is needed before it.
  first.DetachFramework();
  EXPECT_EQ(nullptr, maco::GetCullServices(&framework));
  framework.Uninit();
}

}  // namespace
