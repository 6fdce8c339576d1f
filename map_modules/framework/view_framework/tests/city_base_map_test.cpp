// The base map of the fixture city drawn by a map view through its real
// path: the view's culls make the grids, the tiles come from the loopback
// tile server, the standard plugin's expansion turns them into area batches
// styled by the view's default day style (the view's feature style
// look-ups), the scenes' style pass applies the styles, the layout tree's
// polygon node lays the tiles out through the map-core area effects into
// the view's render pipeline, and the pipeline draws them into a 512 x 512
// headless surface.
#include <stdint.h>
#include <stdlib.h>

#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "map_modules/framework/view_framework/tests/city_view_support.h"

namespace {

using cityview::CityView;

constexpr int32_t kBaseMapSide = 512;
constexpr auto kBaseMapBound = std::chrono::seconds(240);
constexpr auto kBaseMapPause = std::chrono::milliseconds(1);
// Frames drawn after every visible tile arrived, so that the last one
// shows the settled view.
constexpr int32_t kBaseMapSettleFrames = 3;
// A drawn pixel has a style colour within this much per channel.
constexpr int kBaseMapColourTolerance = 3;
// The colours of the default day style (style/framework/default_styles).
constexpr uint32_t kBaseMapWater = 0xA8D4F5;
constexpr uint32_t kBaseMapPark = 0xCDE8C4;

bool BaseMapSameColour(uint32_t a, uint32_t b) {
  for (int shift : {16, 8, 0}) {
    if (abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > kBaseMapColourTolerance) {
      return false;
    }
  }
  return true;
}

class CityBaseMapTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(view_.Open(kBaseMapSide, kBaseMapSide, 2, true)) << view_.error(); }
  void TearDown() override { view_.Close(); }

  // Runs and draws frames until every visible tile of the view's level is
  // complete; false when the bound passed first.
  bool RunUntilSettled() {
    const auto end = std::chrono::steady_clock::now() + kBaseMapBound;
    while (std::chrono::steady_clock::now() < end) {
      view_.Frame(false);
      view_.DrawFrame();
      size_t complete = 0;
      const size_t count = view_.CountAtViewLevel(&complete);
      if (count > 0 && complete == count) return true;
      std::this_thread::sleep_for(kBaseMapPause);
    }
    return false;
  }

  CityView view_;
};

// The city's centre at the view's zoom: the park and the river of the city
// come out of the view's pipeline in the colours of the view's style, so
// the tiles went the whole way from the server through the style look-ups,
// the style pass, the polygon layout and the area effects to the GPU.
TEST_F(CityBaseMapTest, TheViewsPipelineDrawsTheCitysAreasInTheirStyleColours) {
  const cityview::Anchor& anchor = view_.anchor();
  view_.Look(anchor.lon, anchor.lat, cityview::kViewZoom);
  view_.Frame(true);
  ASSERT_TRUE(RunUntilSettled());
  for (int32_t i = 0; i < kBaseMapSettleFrames; ++i) {
    view_.Frame(false);
    view_.DrawFrame();
  }
  const std::vector<uint8_t> image = view_.ReadSurface();
  ASSERT_EQ(image.size(), static_cast<size_t>(kBaseMapSide) * kBaseMapSide * 4);
  size_t water = 0;
  size_t park = 0;
  for (size_t at = 0; at + 3 < image.size(); at += 4) {
    const uint32_t rgb = (uint32_t{image[at]} << 16) | (uint32_t{image[at + 1]} << 8) | image[at + 2];
    water += BaseMapSameColour(rgb, kBaseMapWater) ? 1 : 0;
    park += BaseMapSameColour(rgb, kBaseMapPark) ? 1 : 0;
  }
  EXPECT_GT(water, 0u) << "no pixel in the water colour";
  EXPECT_GT(park, 0u) << "no pixel in the park colour";
}

}  // namespace
