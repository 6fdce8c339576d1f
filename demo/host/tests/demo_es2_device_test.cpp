// The demo on an OpenGL ES 2.0 device end to end: mapdemo runs its default
// two maps with Mesa's OpenGL ES version held at 2.0, so that every context
// a device makes is a true ES 2 context. The devices take the render system
// that context supports instead of refusing it: the run ends well, no
// device reports the refusal, and both maps are drawn (map 0 as the ES 3
// run draws the flat view's reference, but for the edges that the ES 2
// render system draws without multisampling).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace {

using e2e::Frame;

// The variable Mesa reads for the highest OpenGL ES version it offers.
constexpr char kEs2VersionEnv[] = "MESA_GLES_VERSION_OVERRIDE";
constexpr char kEs2Refusal[] = "opengl context version not surpport 3.0!";
constexpr char kEs2NoSurface[] = "no GL surface";
// The share of map 0's pixels that may differ from the flat view's
// reference (a channel off by more than 8): its edges, drawn without
// multisampling, about 1.4 %.
constexpr double kEs2MaxDifferingShare = 0.025;

TEST(DemoEs2DeviceTest, TheDefaultDemoDrawsOnAnEs2Context) {
  qtk_test::TempDir dir("demo-es2-device");
  const std::string out = dir.path() + "/run";
  const int rc = demo_run::RunDemo(out, e2e::SideArgs(e2e::ViewArgs(e2e::kFlatView)), {{kEs2VersionEnv, "2.0"}});
  const std::string output = e2e::RunOutput(out);
  ASSERT_EQ(0, rc) << output;
  EXPECT_EQ(std::string::npos, output.find(kEs2Refusal)) << output;
  EXPECT_EQ(std::string::npos, output.find(kEs2NoSurface)) << output;
  Frame frames[2];
  for (int map = 0; map < 2; ++map) {
    SCOPED_TRACE(map);
    ASSERT_TRUE(frames[map].Read(out, map)) << output;
  }
  // The ES 2 render system draws without multisampling: only the edges of
  // areas and buildings may differ from the (multisampled) reference.
  Frame reference;
  ASSERT_TRUE(devkit::testing::ReadPngRgba(std::string(DEMO_TEST_DATA_DIR) + "/" + e2e::kFlatView.reference,
                                           &reference.rgba, &reference.width, &reference.height));
  ASSERT_EQ(reference.width, frames[0].width);
  ASSERT_EQ(reference.height, frames[0].height);
  const size_t differing = e2e::DifferingPixels(frames[0], reference);
  EXPECT_LE(static_cast<double>(differing), kEs2MaxDifferingShare * reference.width * reference.height)
      << differing << " pixels differ from " << e2e::kFlatView.reference;
  // Map 1 (the night map) is drawn too: not one colour.
  size_t other = 0;
  for (uint32_t y = 0; y < frames[1].height; ++y) {
    for (uint32_t x = 0; x < frames[1].width; ++x) {
      if (frames[1].Pixel(static_cast<int32_t>(x), static_cast<int32_t>(y)) != frames[1].Pixel(0, 0)) ++other;
    }
  }
  EXPECT_GT(other, size_t{frames[1].width} * frames[1].height / 10) << "map 1 is one colour";
}

}  // namespace
