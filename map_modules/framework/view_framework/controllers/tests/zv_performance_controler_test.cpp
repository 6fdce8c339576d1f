// The performance controller on a view framework of its own: which devices
// may light, the light, immersive and performance sections in the engine
// parameters, the render-effect flag word and the user parameters, and the
// LOD records of the LOD controller.
#include "map_modules/framework/view_framework/controllers/zv_performance_controler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/core/param/render_effect_settings.h"
#include "map_modules/base_api/lifecycle_trace.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/controllers/zv_lod_controler.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "platform/properties.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/system/tests/render_system_stub.h"

namespace {

// The render-effect flag word, kept here.
class PerfCtlEffectSettings : public maco::RenderEffectSettings {
 public:
  // The flag word is borrowed, not copied. The framework owns this object through the unique_ptr
  // handed over in Make, so the fixture's flags_ must stay alive until the framework is released,
  // which TearDown sees to.
  explicit PerfCtlEffectSettings(uint32_t* flags) : flags_(flags) {}
  uint32_t GetEffectFlags() override { return *flags_; }
  void SetEffectFlags(uint32_t flags) override { *flags_ = flags; }
  void ClearLights() override {}
  float GetRadianceMapSwitch() override { return 0.0f; }
  void SetIblTexturePair(vitrel::RefCounted*, vitrel::RefCounted*, bool) override {}
  int32_t GetIblMipCount() override { return 0; }
  void SetIblMipCount(int32_t) override {}
  bool HasDefaultIblTexture() override { return false; }
  void SetDefaultIblTexture(vitrel::RefCounted*) override {}

 private:
  uint32_t* flags_;
};

// Returned by value, so each test can switch off single options in its own copy and compare the
// outcome with that of the full profile.
veld::LightCloudConfig PerfCtlFullLight() {
  veld::LightCloudConfig light;
  light.enable = light.point = light.spot = light.shadow = light.reflection = light.bloom = light.prez = true;
  light.fog = light.ssao = true;
  light.minValidLevel = 14;
  return light;
}

class PerformanceControlerTest : public ::testing::Test {
 protected:
  // System properties are cleared here and again in TearDown, so a renderer or SDK case of one
  // test can't decide the lighting of the next. The render system has to exist before Make, which
  // hands it to the render framework.
  void SetUp() override {
    platform::ClearSystemProperties();
    system_ = vitrel::MakeSmart<vitrel::testing_support::BareRenderSystem>();
    Make(3);
  }
  void TearDown() override {
    Release();
    system_ = nullptr;
    platform::ClearSystemProperties();
  }
  // The order matters: the render system is detached while the render framework still exists, then
  // the view framework goes, and last the render framework, whose raw pointer the view framework
  // was given. The null check covers the first Make, when there is nothing to release yet.
  void Release() {
    if (render_ != nullptr) render_->SetRenderSystem(nullptr);
    framework_.reset();
    render_.reset();
  }

  // A framework whose render context is of `kind`, a device that may light
  // (boolean 130, SDK 29) and an effect word with every bit set.
  void Make(int32_t kind) {
    // Make may be called repeatedly within a test. Releasing first means a new view framework
    // never shares states, flag word or controllers with the one before.
    Release();
    render_ = std::make_unique<vitrel::Framework>();
    render_->GetStateMachine()->SetupEntries();
    CZvFrameworkStartParam start;
    // Engine id 31 comes back as the first argument of the resolution listener in the device
    // configuration test, so the two numbers must change together.
    start.engineId = 31;
    start.renderSystemKind = kind;
    framework_ = std::make_unique<CZvOrvoFramework>(start, "", render_.get(), nullptr);
    // The renderer text comes from the render system.
    render_->SetRenderSystem(system_.Get());
    // Starting from all ones makes every cleared bit visible, and shows as well that bits outside
    // kPerfEffectBitsAll are left alone. A test that wants to see bits being set has to zero the
    // word after Make.
    flags_ = 0xFFFFFFFFu;
    framework_->GetUserParameter()->GetRenderEffects().SetRenderEffectSettings(
        std::make_unique<PerfCtlEffectSettings>(&flags_));
    // Both switches belong to the baseline in which the full profile lights everything. Tests take
    // one away afterwards to see what depends on it.
    states()->SetBool(vitrel::kBoolStateLight, true);
    states()->SetBool(vitrel::kBoolStateSsao, true);
    platform::SetSystemProperty("ro.build.version.sdk", "29");
    system_->GetParameter().m_rendererName = "Mali-G76";
  }
  // Looked up in the registry on each call instead of being kept, because Make replaces the
  // framework and a pointer taken before it would dangle.
  PerformanceControler* controler() {
    return framework_->GetControlerRegistry()->FindAs<PerformanceControler>(kControlerPerformance);
  }
  maco::LodControler* lod() { return framework_->GetControlerRegistry()->FindAs<maco::LodControler>(kControlerLod); }
  vitrel::StateMachine* states() { return render_->GetStateMachine(); }

  // Members are destroyed in reverse order, so the view framework goes before the render framework
  // and that one before the render system. Keep this order, as each one uses those above it.
  vitrel::SmartPtr<vitrel::testing_support::BareRenderSystem> system_;
  std::unique_ptr<vitrel::Framework> render_;
  std::unique_ptr<CZvOrvoFramework> framework_;
  uint32_t flags_ = 0;
};

TEST_F(PerformanceControlerTest, OnlyContextKindsOneThreeFourAndSixMayLight) {
  for (int32_t kind = 0; kind <= 8; ++kind) {
    // Each kind gets a new framework with the flag word back at all ones. For kind 0 the light bit
    // therefore has to be cleared by SetLightConfig, while for kind 1 it has to survive the call.
    Make(kind);
    const bool expected = kind == 1 || kind == 3 || kind == 4 || kind == 6;
    EXPECT_EQ(expected, controler()->CheckLightEnable()) << kind;
    controler()->SetLightConfig(PerfCtlFullLight());
    EXPECT_EQ(expected, (flags_ & kPerfEffectBitLight) != 0) << kind;
  }
  // The schedule's lighting switch off: no kind lights.
  Make(3);
  // Kind 3 was accepted in the loop, so the refusal here can only come from the lighting state
  // that was just switched off.
  states()->SetBool(vitrel::kBoolStateLight, false);
  EXPECT_FALSE(controler()->CheckLightEnable());
}

// Two rules show in the rows. One renderer family, matched in any letter case, needs SDK 29 or
// higher, and the other lights at 28 too. Apart from that, a certain model and system build
// together are refused: the last row has the same build as the refused one but another model, and
// lights.
TEST_F(PerformanceControlerTest, GpuAndSystemRulesDecideLighting) {
  struct Case {
    const char* renderer;
    const char* sdk;
    const char* model;
    const char* build;
    bool lights;
  };
  const Case cases[] = {
      {"Adreno (TM) 640", "28", "", "", false},
      {"Qualcomm ADRENO", "28", "", "", false},  // any letter case
      {"aDrEnO", "", "", "", false},             // unknown SDK counts as old
      {"Adreno (TM) 640", "-3", "", "", false},
      {"Adreno (TM) 640", "29", "", "", true},
      {"Mali-G76", "28", "", "", true},
      {"Mali-G76", "30", "Mi 10 Pro", "V12.0.3.0", false},
      {"Mali-G76", "30", "Mi 10", "V12.5", true},
      {"Mali-G76", "30", "Mi 1", "V12.0.3.0", true},
  };
  for (const Case& c : cases) {
    // Clearing for each row keeps a model or build of the row before from leaking in. A field that
    // starts with the terminator leaves its property unset, which is how the unknown SDK case is
    // made.
    platform::ClearSystemProperties();
    if (c.sdk[0] != '\0') platform::SetSystemProperty("ro.build.version.sdk", c.sdk);
    if (c.model[0] != '\0') platform::SetSystemProperty("ro.product.model", c.model);
    if (c.build[0] != '\0') platform::SetSystemProperty("ro.build.version.incremental", c.build);
    // The framework is not rebuilt between rows, so CheckLightEnable has to read the properties
    // and the renderer name anew on each call. A result cached at the first row would fail the
    // fifth, the first one that lights.
    system_->GetParameter().m_rendererName = c.renderer;
    EXPECT_EQ(c.lights, controler()->CheckLightEnable()) << c.renderer << " sdk " << c.sdk << " " << c.model;
  }
  platform::ClearSystemProperties();
  platform::SetSystemProperty("ro.build.version.sdk", "28");
  system_->GetParameter().m_rendererName = "Adreno 650";
  EXPECT_FALSE(controler()->CheckLightEnable());
  // A find result of 0 means the trace begins with this text; text found further on, or not at
  // all, fails. The SDK 28 and the renderer name set just above fill the second and third
  // brackets.
  EXPECT_EQ(0u, veld::GetLifecycleTrace(kPerfRendererTraceSlot).find("renderer_string:[0][28][Adreno 650]-"));
}

TEST_F(PerformanceControlerTest, ALightProfileSetsItsEffectBitsAndStates) {
  // Begins at zero, unlike the baseline, so that the comparison with kPerfEffectBitsAll proves
  // both that each of those bits is set and that no other bit is.
  flags_ = 0;
  controler()->SetLightConfig(PerfCtlFullLight());
  EXPECT_EQ(kPerfEffectBitsAll, flags_);
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStatePointLight));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateSpotLight));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStatePreZ));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateBloom));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateSsaoSwitch));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateLightConfigEnable));
  EXPECT_EQ(14, states()->GetInt(vitrel::kIntStateMinValidLevel));
  // The values add up to 0x9E12. The integer is a separate encoding from the flag word, so a
  // change to one set of bits doesn't carry over to the other.
  EXPECT_EQ(0x10 | 0x800 | 0x400 | 0x1000 | 0x2 | 0x200 | 0x8000, states()->GetInt(maco::kIntStateInitRenderEffect));

  // Without the render engine's screen-space switch ssao stays off; the
  // options that are off clear their bits.
  states()->SetBool(vitrel::kBoolStateSsao, false);
  veld::LightCloudConfig some = PerfCtlFullLight();
  some.point = some.fog = false;
  controler()->SetLightConfig(some);
  // The word still holds all the bits from the first profile, so the three missing ones were
  // actively cleared: point and fog by the profile, ssao by the render engine's switch.
  EXPECT_EQ(kPerfEffectBitsAll & ~(kPerfEffectBitSsao | kPerfEffectBitPoint | kPerfEffectBitFog), flags_);
  EXPECT_FALSE(states()->GetBool(vitrel::kBoolStateSsaoSwitch));
  EXPECT_FALSE(states()->GetBool(vitrel::kBoolStatePointLight));
  // Now 0xE12: against the first profile 0x1000 and 0x8000 are gone, although three options went
  // off. Don't expect one bit here for each option.
  EXPECT_EQ(0x10 | 0x800 | 0x400 | 0x2 | 0x200, states()->GetInt(maco::kIntStateInitRenderEffect));
}

TEST_F(PerformanceControlerTest, LightingOffClearsEveryEffectBitAndOnlyThose) {
  struct Case {
    const char* name;
    bool enable;
    bool shaderSwitch;
    bool cloudShaders;
  };
  // Two separate ways to lose lighting: the profile itself is disabled, or light shaders are in
  // use while their cloud resources are not ready. The second row keeps the profile enabled.
  const Case cases[] = {
      {"enable false", false, false, false},
      {"light shaders without cloud shaders", true, true, false},
  };
  for (const Case& c : cases) {
    // A new framework brings the flag word back to all ones; otherwise the second row would start
    // with the bits the first one had already cleared.
    Make(3);
    states()->SetBool(vitrel::kBoolStateLightShaderSwitch, c.shaderSwitch);
    states()->SetBool(vitrel::kBoolStateCloudShaderReady, c.cloudShaders);
    veld::LightCloudConfig light = PerfCtlFullLight();
    light.enable = c.enable;
    controler()->SetLightConfig(light);
    // From 0xFFFFFFFF only the bits of kPerfEffectBitsAll may go. The rest of the word belongs to
    // other effects and must survive.
    EXPECT_EQ(~kPerfEffectBitsAll, flags_) << c.name;
    EXPECT_EQ(kPerfInitEffectsOff, states()->GetInt(maco::kIntStateInitRenderEffect)) << c.name;
    EXPECT_FALSE(states()->GetBool(vitrel::kBoolStatePointLight)) << c.name;
    EXPECT_FALSE(states()->GetBool(vitrel::kBoolStateBloom)) << c.name;
    // This state records what the profile asked for, not whether lighting is in force: in the
    // second row it is true while the effect bits are all cleared.
    EXPECT_EQ(c.enable, states()->GetBool(vitrel::kBoolStateLightConfigEnable)) << c.name;
  }
  // Light shaders with their cloud resources ready light again.
  states()->SetBool(vitrel::kBoolStateCloudShaderReady, true);
  controler()->SetLightConfig(PerfCtlFullLight());
  // The shader switch is still on from the last row, so readiness alone makes the difference. The
  // effect bits are added back to the untouched rest, which gives all ones again.
  EXPECT_EQ(0xFFFFFFFFu, flags_);
}

TEST_F(PerformanceControlerTest, ADeviceConfigurationReachesStatesTablesAndTheResolutionListener) {
  std::vector<std::pair<int32_t, float>> resolutions;
  // The listener writes to a local vector by reference, so a configuration may be applied to this
  // framework only while the test body is running.
  framework_->GetUserParameter()->GetPerfTables().resolutionHandler = [&resolutions](int32_t engine, float scale) {
    resolutions.emplace_back(engine, scale);
  };
  // Entry 99 is not part of the configuration below. It is there to vanish, which tells replacing
  // the tree table from merging into it.
  framework_->GetUserParameter()->GetPerfTables().trees[99] = veld::TreeCloudConfig();

  veld::DevicePerfConfig config;
  // The mask names the sections the configuration carries. Light and LOD are left out on purpose,
  // and the checks at the end show what their absence does.
  config.sectionMask = veld::kPerfSectionPerformance | veld::kPerfSectionTrees | veld::kPerfSectionImmersive;
  config.performance.lowMemory = true;
  config.performance.fps = 35;
  config.performance.resolution = 0.75f;
  config.performance.farPlane = 1.5f;
  config.performance.msaa = false;
  config.performance.pbr = true;
  config.performance.poiDepthCulling = true;
  // The key joins the two arguments, and for mode 0 the view's table holds the entry under the
  // second one: (0, 4) is read back at 4 and, for the trees, (0, 22) at 22.
  config.performance.ignorePixels[veld::PerfModeStateKey(0, 4)] = veld::IgnorePixelConfig{4, 0, 4, 2.0f, 3.0f};
  config.trees[veld::PerfModeStateKey(0, 22)] = veld::TreeCloudConfig();
  config.immersive.enable = true;
  config.immersive.gaussianEnable = true;
  EXPECT_TRUE(controler()->SetDevicePerfConfig(config));

  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStatePerfConfigArrived));
  EXPECT_EQ(1, states()->GetInt(vitrel::kIntStateLowMemory));
  EXPECT_EQ(35, states()->GetInt(vitrel::kIntStateMaxFps));
  EXPECT_FLOAT_EQ(1.5f, states()->GetFloat(vitrel::kFloatStateFarPlane));
  EXPECT_FALSE(states()->GetBool(vitrel::kBoolStateMsaa));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStatePbr));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateModeRules));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateIndexModel));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateImmersiveCloudEnabled));
  // The configuration only enables the immersive section and its gaussian part, so compression
  // must not come on along with them.
  EXPECT_FALSE(states()->GetBool(vitrel::kBoolStateImmersiveCompress));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateImmersiveGaussianEnable));
  // One configuration gives exactly one resolution report. The size is asserted fatally because
  // the next lines index the first element.
  ASSERT_EQ(1u, resolutions.size());
  EXPECT_EQ(31, resolutions[0].first);
  EXPECT_FLOAT_EQ(0.75f, resolutions[0].second);
  const veld::PerfViewTables& tables = framework_->GetUserParameter()->GetPerfTables();
  ASSERT_EQ(1u, tables.ignorePixels.size());
  EXPECT_FLOAT_EQ(3.0f, tables.ignorePixels.at(4).tileIgnorePixel);
  // The tree table is replaced, not merged.
  ASSERT_EQ(1u, tables.trees.size());
  EXPECT_EQ(1u, tables.trees.count(22));
  // A configuration without light section switches lighting off.
  EXPECT_EQ(~kPerfEffectBitsAll, flags_);
  // No LOD entries: the LOD controller stays unconfigured.
  EXPECT_FALSE(lod()->IsConfigured());

  // Applying the same configuration again with one field changed shows that low memory is written
  // in both directions: 1 after the first call, back to 0 now.
  config.performance.lowMemory = false;
  controler()->SetDevicePerfConfig(config);
  EXPECT_EQ(0, states()->GetInt(vitrel::kIntStateLowMemory));
}

TEST_F(PerformanceControlerTest, LodEntriesReachTheLodControlerTheLaterOfAKindWinning) {
  veld::DisplayLodCloudConfig first;
  first.enable = true;
  first.lod1 = 0.5f;
  // A copy of the first entry, so both are of the same kind. The one listed later replaces the
  // earlier as a whole: lod1 reads 0.6, not 0.5.
  veld::DisplayLodCloudConfig second = first;
  second.lod1 = 0.6f;
  second.maxLevel = 18.0f;
  controler()->SetLodConfig({first, second});
  ASSERT_TRUE(lod()->IsConfigured());
  EXPECT_TRUE(lod()->IsChanged());
  EXPECT_FLOAT_EQ(0.6f, lod()->GetDisplay().lod1);
  EXPECT_FLOAT_EQ(18.0f, lod()->GetDisplay().maxLevel);
  EXPECT_TRUE(lod()->GetDisplay().enable);
  // No precision entry: the precision record keeps its defaults.
  EXPECT_FALSE(lod()->GetPrecision().enable);
  EXPECT_FLOAT_EQ(0.3f, lod()->GetPrecision().lod1);
  EXPECT_FLOAT_EQ(0.15f, lod()->GetPrecision().lod2);

  // Recomputed on the next update only, and again once marked dirty.
  controler()->UpdateLod();
  controler()->UpdateLod();
  EXPECT_EQ(1, lod()->GetRecomputeCount());
  controler()->MarkLodDirty();
  controler()->UpdateLod();
  EXPECT_EQ(2, lod()->GetRecomputeCount());
}

}  // namespace
