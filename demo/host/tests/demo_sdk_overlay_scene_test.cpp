// The SDK overlay scene over the fixture city end to end: mapdemo (a child
// process) shows one flat 512 x 512 map with three markers, a turned and
// faded ground image, a field of mass points and the first marker's info
// window, drawn from map 0's overlay container in the host's GL slot. The
// frame is compared with a reference (at most 1 % of the pixels off by more
// than 8; a diff image on failure); independently of it, each marker's icon
// stands on the screen point the map state gives for the marker's
// position, the info window's card and band stand above the first marker,
// and a mass point's colour is at its position.
#include "demo/host/demo_sdk_overlay_scene.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace {

using e2e::LonLat;

constexpr e2e::View kSdkView = {"sdk", 8.0, 10.0, "15", "0", "0", "demo_sdk_overlay_scene.png", nullptr, false};
// The scene's pieces from its centre (degrees east, north), as the scene
// places them: the markers, and a mass point (the grid's column 10 of row
// 12, on an even row).
constexpr double kMarkerSpots[][2] = {{-0.0030, -0.0020}, {0.0035, -0.0040}, {0.0010, 0.0030}};
constexpr double kMassPointSpot[2] = {10 * 0.0150 / 20 - 0.0150 / 2, 12 * 0.0150 / 20 - 0.0150 / 2};
// Probe offsets above a marker's point (pixels): inside the icon, inside
// the card under its band and inside the band (the window's bottom edge
// stands 59 px above the point: the icon's height and the window pad).
constexpr int kIconProbeAbove = demo_host::kDemoMarkerHeight / 2;
constexpr int kWindowBottomAbove = demo_host::kDemoMarkerHeight - 1;
constexpr int kCardProbeAbove = kWindowBottomAbove + 20;
constexpr int kBandProbeAbove = kWindowBottomAbove + demo_host::kDemoPopupHeight - 9;
constexpr int kSdkSearchRadiusPx = 2;
constexpr int kSdkColourTolerance = 24;

bool InFrame(const e2e::Frame& frame, int x, int y) {
  return x >= 0 && y >= 0 && x < static_cast<int>(frame.width) && y < static_cast<int>(frame.height);
}

uint32_t SdkRgb(const uint8_t rgb[3]) { return (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2]; }

bool SdkNear(uint32_t pixel, uint32_t rgb) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int a = static_cast<int>((pixel >> shift) & 0xff);
    const int b = static_cast<int>((rgb >> shift) & 0xff);
    if (abs(a - b) > kSdkColourTolerance) return false;
  }
  return true;
}

bool SdkDrawnAround(const e2e::Frame& frame, float px, float py, uint32_t rgb) {
  const int cx = static_cast<int>(px);
  const int cy = static_cast<int>(py);
  for (int y = cy - kSdkSearchRadiusPx; y <= cy + kSdkSearchRadiusPx; ++y) {
    for (int x = cx - kSdkSearchRadiusPx; x <= cx + kSdkSearchRadiusPx; ++x) {
      if (!InFrame(frame, x, y)) continue;
      if (SdkNear(frame.Pixel(x, y), rgb)) return true;
    }
  }
  return false;
}

std::string SdkHex(uint32_t rgb) {
  std::ostringstream out;
  out << std::hex << rgb;
  return out.str();
}

TEST(DemoSdkOverlaySceneTest, MarkersGroundMassPointsAndAnInfoWindowOverTheCity) {
  qtk_test::TempDir dir("demo-sdk-overlays");
  const std::string out = dir / "out";
  const LonLat centre = e2e::LonLatOf(e2e::CityPointOfCell(kSdkView.centreCellX, kSdkView.centreCellY));
  std::vector<LonLat> probes;
  for (const auto& spot : kMarkerSpots) probes.push_back({centre.lon + spot[0], centre.lat + spot[1]});
  probes.push_back({centre.lon + kMassPointSpot[0], centre.lat + kMassPointSpot[1]});
  std::vector<std::string> args = e2e::ViewArgs(kSdkView);
  args.insert(args.end(), {"--scene", "sdk-overlays"});
  e2e::AddProbeArgs(probes, &args);
  ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);
  EXPECT_EQ("", e2e::CompareMapZeroApart(out, args));
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << e2e::RunOutput(out);
  const std::map<size_t, e2e::ScreenPoint> screen = e2e::ReadProbes(out);
  ASSERT_EQ(screen.size(), probes.size()) << e2e::RunOutput(out);

  const uint32_t red = SdkRgb(demo_host::kDemoMarkerRgb);
  for (size_t m = 0; m < 3; ++m) {
    const e2e::ScreenPoint at = screen.at(m);
    ASSERT_TRUE(at.shown) << "marker " << m;
    ASSERT_TRUE(InFrame(frame, static_cast<int>(at.x), static_cast<int>(at.y) + 3 * kSdkSearchRadiusPx))
        << "marker " << m << " at " << at.x << ", " << at.y;
    const float iconY = at.y - kIconProbeAbove;
    EXPECT_TRUE(SdkDrawnAround(frame, at.x, iconY, red))
        << "marker " << m << " at " << at.x << ", " << at.y << ": "
        << SdkHex(frame.Pixel(static_cast<int>(at.x), static_cast<int>(iconY)));
    // Nothing of the icon below its anchor.
    EXPECT_FALSE(SdkNear(frame.Pixel(static_cast<int>(at.x), static_cast<int>(at.y) + 3 * kSdkSearchRadiusPx), red))
        << "marker " << m;
  }
  const e2e::ScreenPoint first = screen.at(0);
  EXPECT_TRUE(SdkDrawnAround(frame, first.x, first.y - kCardProbeAbove, SdkRgb(demo_host::kDemoPopupRgb)))
      << "the window's card: "
      << SdkHex(frame.Pixel(static_cast<int>(first.x), static_cast<int>(first.y) - kCardProbeAbove));
  EXPECT_TRUE(SdkDrawnAround(frame, first.x, first.y - kBandProbeAbove, SdkRgb(demo_host::kDemoPopupBandRgb)))
      << "the window's band: "
      << SdkHex(frame.Pixel(static_cast<int>(first.x), static_cast<int>(first.y) - kBandProbeAbove));
  const e2e::ScreenPoint point = screen.at(3);
  ASSERT_TRUE(point.shown);
  EXPECT_TRUE(SdkDrawnAround(frame, point.x, point.y, SdkRgb(demo_host::kDemoMassPointRgb)))
      << "a mass point at " << point.x << ", " << point.y << ": "
      << SdkHex(frame.Pixel(static_cast<int>(point.x), static_cast<int>(point.y)));

  const std::string diff = e2e::CompareWithReference(frame, kSdkView, "online", kSdkView.reference, true);
  EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
