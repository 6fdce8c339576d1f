// The traffic bar of a demo map asks for its car picture through the
// host's resource loader, as an app's widget does: the picture the app
// ships (packaged files, "asset://") is drawn where the bar lays the car
// out in the map's frame; a picture the app does not ship leaves the bar
// without a car, and the bar itself is drawn in both.
#include "demo/host/demo_widget_scene.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "demo/host/tests/demo_run_support.h"
#include "devkit/egl/tests/reference_image.h"
#include "qtk/tests/temp_dir.h"

// Named: the module's test files are built as one unit.
namespace demo_widget_scene_test {

constexpr char kWidgetSideText[] = "512";
constexpr uint32_t kWidgetSide = 512;
constexpr char kWidgetTimeoutS[] = "240";
// Channels within this of the colour count as it (the frame is blended and
// read back).
constexpr int kWidgetTolerance = 24;

struct CarRect {
  bool read = false;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// "mapdemo: map 0 traffic bar car <left> <top> <right> <bottom>".
CarRect ReadCarRect(const std::string& output) {
  CarRect rect;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (sscanf(line.c_str(), "mapdemo: map 0 traffic bar car %d %d %d %d", &rect.left, &rect.top, &rect.right,
               &rect.bottom) == 4) {
      rect.read = true;
    }
  }
  return rect;
}

bool Near(const std::vector<uint8_t>& rgba, int32_t x, int32_t y, uint32_t argb) {
  const size_t at = (static_cast<size_t>(y) * kWidgetSide + static_cast<size_t>(x)) * 4;
  const int want[3] = {static_cast<int>((argb >> 16) & 0xFFu), static_cast<int>((argb >> 8) & 0xFFu),
                       static_cast<int>(argb & 0xFFu)};
  for (int c = 0; c < 3; ++c) {
    if (abs(static_cast<int>(rgba[at + static_cast<size_t>(c)]) - want[c]) > kWidgetTolerance) return false;
  }
  return true;
}

std::string Describe(const std::vector<uint8_t>& rgba, int32_t x, int32_t y) {
  const size_t at = (static_cast<size_t>(y) * kWidgetSide + static_cast<size_t>(x)) * 4;
  char text[48];
  snprintf(text, sizeof text, "(%d, %d, %d)", rgba[at], rgba[at + 1], rgba[at + 2]);
  return text;
}

TEST(DemoWidgetSceneTest, TheTrafficBarsCarIsTheAppsShippedPicture) {
  qtk_test::TempDir dir("demo-widget");
  struct Case {
    const char* name;
    const char* uri;
    bool car;
  };
  const Case cases[] = {
      {"shipped", demo_host::kDemoWidgetCarUri, true},
      {"not shipped", "asset://widget/missing.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir / (c.car ? "shipped" : "missing");
    ASSERT_EQ(demo_run::RunDemo(out, {"--maps", "1", "--width", kWidgetSideText, "--height", kWidgetSideText,
                                      "--timeout", kWidgetTimeoutS, "--traffic-bar", c.uri}),
              0)
        << demo_run::RunOutput(out);
    const CarRect car = ReadCarRect(demo_run::RunOutput(out));
    ASSERT_TRUE(car.read) << demo_run::RunOutput(out);
    ASSERT_GT(car.right, car.left);
    ASSERT_GT(car.bottom, car.top);
    std::vector<uint8_t> rgba;
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_TRUE(devkit::testing::ReadPngRgba(out + "/map-0.png", &rgba, &width, &height));
    ASSERT_EQ(kWidgetSide, width);
    ASSERT_EQ(kWidgetSide, height);
    // The car picture stands in the car's rectangle: its body, windscreen
    // and wheels where the picture has them, and the map through its
    // transparent ground.
    struct Probe {
      const char* part;
      const int32_t* at;
      uint32_t color;
      bool shown;  // in the shipped run
    };
    const Probe probes[] = {
        {"roof", demo_host::kDemoWidgetCarRoof, demo_host::kDemoWidgetCarBodyColor, true},
        {"windscreen", demo_host::kDemoWidgetCarWindscreen, demo_host::kDemoWidgetCarGlassColor, true},
        {"wheel", demo_host::kDemoWidgetCarWheel, demo_host::kDemoWidgetCarWheelColor, true},
        {"ground", demo_host::kDemoWidgetCarGround, demo_host::kDemoWidgetCarBodyColor, false},
    };
    for (const Probe& p : probes) {
      const int32_t x =
          car.left + p.at[0] * (car.right - car.left) / static_cast<int32_t>(demo_host::kDemoWidgetCarSide);
      const int32_t y =
          car.top + p.at[1] * (car.bottom - car.top) / static_cast<int32_t>(demo_host::kDemoWidgetCarSide);
      ASSERT_TRUE(x >= 0 && y >= 0 && x < static_cast<int32_t>(kWidgetSide) && y < static_cast<int32_t>(kWidgetSide));
      EXPECT_EQ(c.car && p.shown, Near(rgba, x, y, p.color))
          << "the car's " << p.part << " at " << x << ", " << y << " is " << Describe(rgba, x, y);
    }
    // The bar's segment, above the car, in both runs.
    const int32_t bx = demo_host::kDemoTrafficBarLeft + demo_host::kDemoTrafficBarWidth / 2;
    const int32_t by = (demo_host::kDemoTrafficBarTop + car.top) / 2;
    EXPECT_TRUE(Near(rgba, bx, by, demo_host::kDemoTrafficBarSmoothColor))
        << "segment at " << bx << ", " << by << " is " << Describe(rgba, bx, by);
  }
}

}  // namespace demo_widget_scene_test
