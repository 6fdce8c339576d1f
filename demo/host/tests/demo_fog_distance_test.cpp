// Fog by distance end to end: mapdemo draws its default two maps (day and
// night) at its default size (1080 x 1920, pitched 50 degrees) with the fog
// pass on, once through --effects and once through --fog 0 (the map
// configuration's fog), each against the same lit frame unfogged: the same
// effects without fog, and the default run (whose fog plane stands beyond
// the default camera's view). The fog
// veils the distance, the frame's top rows, and leaves the near ground at
// the bottom of the frame in its colours, by day and by night. A tall view
// stands its camera farther off than a small one: the fog's depth range
// must follow it, or the whole ground lies beyond the range's end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace {

using e2e::Frame;

// The rows compared, as shares of the frame's height.
constexpr double kFogFarRows[2] = {0.0, 0.05};
constexpr double kFogNearRows[2] = {0.85, 1.0};
// The mean channel difference the fog makes in the far rows at least, and
// in the near rows at most.
constexpr double kFogFarMinDifference = 4.0;
constexpr double kFogNearMaxDifference = 1.0;

// The mean absolute channel difference of `a` and `b` over the rows from
// `from` to `to` (shares of the height).
double FogRowsDifference(const Frame& a, const Frame& b, const double (&rows)[2]) {
  const uint32_t first = static_cast<uint32_t>(rows[0] * a.height);
  const uint32_t last = static_cast<uint32_t>(rows[1] * a.height);
  double sum = 0.0;
  size_t n = 0;
  for (uint32_t y = first; y < last; ++y) {
    for (uint32_t x = 0; x < a.width; ++x) {
      const size_t at = (size_t{y} * a.width + x) * 4;
      for (size_t c = 0; c < 3; ++c) sum += abs(static_cast<int>(a.rgba[at + c]) - static_cast<int>(b.rgba[at + c]));
      n += 3;
    }
  }
  return n > 0 ? sum / static_cast<double>(n) : 0.0;
}

struct FogCase {
  const char* name;
  std::vector<std::string> fog;
  std::vector<std::string> clear;
};

TEST(DemoFogDistanceTest, FogVeilsTheDistanceAndLeavesTheNearGround) {
  qtk_test::TempDir dir("demo-fog-distance");
  const FogCase cases[] = {
      {"effects", {"--effects", "shadows,fog"}, {"--effects", "shadows"}},
      {"configuration", {"--fog", "0"}, {}},
  };
  for (const FogCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fogOut = dir.path() + "/" + c.name + "-fog";
    const std::string clearOut = dir.path() + "/" + c.name + "-clear";
    // Both runs at once.
    const pid_t fogRun = demo_run::StartDemo(fogOut, c.fog);
    const pid_t clearRun = demo_run::StartDemo(clearOut, c.clear);
    const int fogRc = demo_run::WaitDemo(fogRun);
    const int clearRc = demo_run::WaitDemo(clearRun);
    ASSERT_EQ(0, fogRc) << demo_run::RunOutput(fogOut);
    ASSERT_EQ(0, clearRc) << demo_run::RunOutput(clearOut);
    for (int map = 0; map < 2; ++map) {
      SCOPED_TRACE(map == 0 ? "day map" : "night map");
      Frame fog, clear;
      ASSERT_TRUE(fog.Read(fogOut, map, 0));
      ASSERT_TRUE(clear.Read(clearOut, map, 0));
      ASSERT_EQ(fog.width, clear.width);
      ASSERT_EQ(fog.height, clear.height);
      EXPECT_GT(FogRowsDifference(fog, clear, kFogFarRows), kFogFarMinDifference) << "the distance is veiled";
      EXPECT_LT(FogRowsDifference(fog, clear, kFogNearRows), kFogNearMaxDifference)
          << "the near ground keeps its colours";
    }
  }
}

}  // namespace
