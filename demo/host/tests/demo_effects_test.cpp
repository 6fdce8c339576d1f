// The demo's effect option, its day configuration file and the effects it
// writes into a view's main pipeline.
#include "demo/host/demo_effects.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "map_base/core/config/default_map_config.h"
#include "qtk/tests/temp_dir.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/framework/scenes/shock_wave_control.h"
#include "render/pipeline/pipeline_settings.h"
#include "render/pipeline/render_pipeline.h"

namespace {

// The framework's shock-wave controller: records what the host's messages
// ask of it.
class DemoWaveRecorder : public vitrel::ShockWaveControl {
 public:
  void Enable(int32_t, int32_t) override {}
  void SetParameters(const vitrel::ShockWaveParams&) override {}
  void Update() override { calls.push_back("start"); }
  void Disable() override { calls.push_back("stop"); }
  std::vector<std::string> calls;
};

vitrel::SmartPtr<vitrel::ShockWaveControl> DemoMakeWaveRecorder(vitrel::Framework*) {
  return vitrel::MakeSmart<DemoWaveRecorder>();
}

TEST(DemoEffectsTest, TheOptionTakesNamesAliasesAllAndNoneAndRefusesTheRest) {
  using namespace demo_host;
  constexpr uint32_t kUntouched = 0xdead;
  struct Case {
    const char* text;
    bool ok;
    uint32_t mask;
  };
  const Case cases[] = {
      {"all", true, kDemoEffectsAll},
      {"none", true, 0},
      {"shadow,ssao,fog,reflection", true, kDemoEffectsLighting},
      {"shadows,ao,fog", true, kDemoEffectsDay},
      {"ssao,ao", true, kDemoEffectAo},
      {"bloom,fxaa", true, kDemoEffectBloom | kDemoEffectFxaa},
      {"fog,", false, kUntouched},
      {",fog", false, kUntouched},
      {"fog,smoke", false, kUntouched},
      {"Fog", false, kUntouched},
      {"", false, kUntouched},
  };
  for (const Case& c : cases) {
    uint32_t mask = kUntouched;
    EXPECT_EQ(DemoParseEffects(c.text, &mask), c.ok) << c.text;
    EXPECT_EQ(mask, c.mask) << c.text;
  }
  uint32_t mask = kUntouched;
  EXPECT_FALSE(DemoParseEffects(nullptr, &mask));
  EXPECT_EQ(mask, kUntouched);
  // The printed list names the bits by their own names.
  EXPECT_EQ(DemoEffectsText(kDemoEffectsLighting), "shadows,ao,fog,reflection");
  EXPECT_EQ(DemoEffectsText(0), "none");
}

TEST(DemoEffectsTest, TheDayConfigurationSwitchesTheLightConfigurationAndTheEffectOn) {
  using namespace demo_host;
  const std::string builtin(maco::GetDefaultMapConfigDocument(), maco::GetDefaultMapConfigDocumentLength());
  const std::string day = DemoDayMapConfig(builtin);
  ASSERT_FALSE(day.empty());
  EXPECT_NE(day.find("enable_light_config=\"true\""), std::string::npos);
  EXPECT_NE(day.find("<effect enable=\"true\" type=\"4\" prez=\"1\""), std::string::npos);
  EXPECT_EQ(day.find("enable=\"false\" type=\"4\""), std::string::npos);
  // Only the two switches differ from the built-in document.
  EXPECT_EQ(day.size() + 2, builtin.size());  // "false" to "true", twice
  // A document without either switch gives nothing.
  EXPECT_EQ(DemoDayMapConfig("<mapconfig enable_light_config=\"false\"/>"), "");
  EXPECT_EQ(DemoDayMapConfig("<mapconfig><effect enable=\"false\" type=\"4\"/></mapconfig>"), "");

  // Written into a map data directory that does not exist yet.
  qtk_test::TempDir dir("demo-day-config");
  ASSERT_FALSE(dir.path().empty());
  const std::string mapDir = dir / "data/map";
  ASSERT_TRUE(DemoWriteDayMapConfig(mapDir));
  std::ifstream in(mapDir + "/" + kDemoMapConfigFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), day);
  // Written again over the first; refused without a directory.
  EXPECT_TRUE(DemoWriteDayMapConfig(mapDir));
  EXPECT_FALSE(DemoWriteDayMapConfig(""));
}

// A later mask replaces the first one in the next Apply: the frame flags and
// the post settings follow it, the shock wave stops when the mask drops it
// and starts again when it comes back, and every Apply is counted.
TEST(DemoEffectsTest, ALaterMaskSwitchesTheEffectsAndTheShockWave) {
  using namespace demo_host;
  const vitrel::ShockWaveControlFactory installed = vitrel::GetShockWaveControlFactory();
  vitrel::SetShockWaveControlFactory(&DemoMakeWaveRecorder);
  {
    vitrel::Framework framework;
    ASSERT_TRUE(framework.Init());
    auto pipeline = vitrel::SmartPtr<vitrel::RenderPipeline>::Adopt(new vitrel::RenderPipeline(&framework, false));
    framework.GetRenderView()->SetMainPipeline(pipeline.Get());
    vitrel::PipelineSettings& s = pipeline->GetSettings();

    DemoEffects effects;
    ASSERT_TRUE(effects.Start(&framework, kDemoEffectFxaa | kDemoEffectShockWave | kDemoEffectShadows));
    EXPECT_EQ(effects.AppliedFrames(), 0);
    effects.Apply();
    EXPECT_EQ(effects.AppliedFrames(), 1);
    EXPECT_TRUE(s.post_effects.GetFxaa());
    EXPECT_NE(s.frame_flags & vitrel::kPipelineFlagShadow, 0u);
    EXPECT_EQ(s.frame_flags & vitrel::kPipelineFlagRaindrop, 0u);
    auto* wave =
        dynamic_cast<DemoWaveRecorder*>(vitrel::ServiceTable(&framework).Find(vitrel::kShockWaveService).Get());
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->calls, std::vector<std::string>{"start"});

    // Nothing changes before the next Apply; a frame with the same mask
    // does not start the wave again.
    effects.SetMask(kDemoEffectRaindrop | kDemoEffectShadows);
    EXPECT_TRUE(s.post_effects.GetFxaa());
    effects.Apply();
    EXPECT_FALSE(s.post_effects.GetFxaa());
    EXPECT_NE(s.frame_flags & vitrel::kPipelineFlagRaindrop, 0u);
    EXPECT_NE(s.frame_flags & vitrel::kPipelineFlagShadow, 0u);
    effects.Apply();
    EXPECT_EQ(wave->calls, (std::vector<std::string>{"start", "stop"}));

    effects.SetMask(kDemoEffectShockWave | kDemoEffectFsr1);
    effects.Apply();
    effects.Apply();
    EXPECT_TRUE(s.post_effects.GetFsr1());
    EXPECT_EQ(s.frame_flags & (vitrel::kPipelineFlagRaindrop | vitrel::kPipelineFlagShadow), 0u);
    EXPECT_EQ(wave->calls, (std::vector<std::string>{"start", "stop", "start"}));
    EXPECT_EQ(effects.AppliedFrames(), 5);

    effects.Stop();
    framework.GetRenderView()->SetMainPipeline(nullptr);
    framework.Uninit();
  }
  vitrel::SetShockWaveControlFactory(installed);
}

}  // namespace
