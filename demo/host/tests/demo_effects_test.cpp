// The demo's effect option and its day configuration file.
#include "demo/host/demo_effects.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <fstream>
#include <sstream>
#include <string>

#include "map_base/core/config/default_map_config.h"
#include "qtk/tests/temp_dir.h"

namespace {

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

}  // namespace
