// The scenes of the demo that have no end-to-end test of their own draw
// map 0 alike with one, two and four maps (the other scenes' tests check
// the same after their own two-map run): mapdemo runs each with the
// default two maps, then with one and with four, and map 0's pictures
// agree within the determinism floor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace {

struct ApartScene {
  const char* name;
  std::vector<std::string> args;
};

class DemoScenesApartTest : public ::testing::TestWithParam<ApartScene> {};

TEST_P(DemoScenesApartTest, MapZeroDrawsTheSceneAloneOrBesideOtherMaps) {
  const ApartScene& scene = GetParam();
  const std::string prefix = std::string("demo-apart-") + scene.name;
  qtk_test::TempDir dir(prefix.c_str());
  const std::string out = dir / "out";
  ASSERT_EQ(e2e::RunDemo(out, scene.args), 0) << e2e::RunOutput(out);
  EXPECT_EQ("", e2e::CompareMapZeroApart(out, scene.args));
}

INSTANTIATE_TEST_SUITE_P(Scenes, DemoScenesApartTest,
                         ::testing::Values(ApartScene{"telemetry", {"--scene", "telemetry"}},
                                           ApartScene{"models", {"--scene", "models"}},
                                           ApartScene{"smart_map", {"--scene", "smart-map"}}),
                         [](const ::testing::TestParamInfo<ApartScene>& info) { return info.param.name; });

}  // namespace
