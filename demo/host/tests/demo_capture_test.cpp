// The views' periodic debug capture over the fixture city: a host turns it
// on with the business-data switch (mapdemo --capture), and the view writes
// what it rendered as PNG files into "debugpicture/map-screen" below the
// map log directory that the host's path document names. The pictures have
// the map's size, and once every visible tile is ready they show the frame
// the host's own screen shot shows. A build that compiles the capture out
// refuses the option.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "demo/host/tests/demo_run_support.h"
#include "devkit/egl/tests/reference_image.h"
#include "map_modules/framework/view_framework/debug_save_picture_manager.h"
#include "qtk/tests/temp_dir.h"

// Named: the module's test files are built as one unit.
namespace demo_capture_test {

constexpr char kCaptureSideText[] = "256";
constexpr uint32_t kCaptureSide = 256;
constexpr char kCaptureTimeoutS[] = "240";
// Every rendered frame may be captured.
constexpr char kCaptureEveryFrame[] = "0";
// The folder below the run's data folder: the path document's log
// directory, then the capture folders.
constexpr char kCaptureFolder[] = "/data/log/debugpicture/map-screen";
constexpr char kCaptureSuffix[] = "-engineid-1.png";
// mapdemo's exit status for a refused option.
constexpr int kCaptureRefusedStatus = 2;
// The same frame read back twice: equal but for rounding.
constexpr int kCaptureChannelTolerance = 2;
constexpr double kCaptureMaxDifferingShare = 0.001;

std::vector<std::string> CaptureFiles(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > sizeof kCaptureSuffix &&
        name.compare(name.size() - (sizeof kCaptureSuffix - 1), std::string::npos, kCaptureSuffix) == 0) {
      names.push_back(name);
    }
  }
  closedir(dir);
  return names;
}

// The monotonic microsecond count in a capture's name
// ("<date>-<time>-<micros>-engineid-<id>.png").
long long CaptureMicros(const std::string& name) {
  const size_t second_dash = name.find('-', name.find('-') + 1);
  if (second_dash == std::string::npos) return -1;
  return strtoll(name.c_str() + second_dash + 1, nullptr, 10);
}

TEST(DemoCaptureTest, PeriodicCaptureWritesTheRenderedFrameAsPictures) {
  qtk_test::TempDir dir("demo-capture");
  const std::string out = dir / "out";
  if (!kDebugCaptureCompiled) {
    // A build without the capture (ENGINE_DEBUG_CAPTURE off, a release
    // build's default) refuses the option instead of writing nothing.
    EXPECT_EQ(demo_run::RunDemo(out, {"--maps", "1", "--capture", kCaptureEveryFrame}), kCaptureRefusedStatus);
    EXPECT_NE(demo_run::RunOutput(out).find("mapdemo: --capture: this build compiles the views' debug picture "
                                            "capture out"),
              std::string::npos)
        << demo_run::RunOutput(out);
    EXPECT_TRUE(CaptureFiles(out + kCaptureFolder).empty());
    return;
  }
  ASSERT_EQ(demo_run::RunDemo(out, {"--maps", "1", "--width", kCaptureSideText, "--height", kCaptureSideText,
                                    "--timeout", kCaptureTimeoutS, "--no-labels", "--capture", kCaptureEveryFrame}),
            0)
      << demo_run::RunOutput(out);
  const std::string folder = out + kCaptureFolder;
  const std::vector<std::string> names = CaptureFiles(folder);
  ASSERT_FALSE(names.empty()) << "no capture in " << folder << "\n" << demo_run::RunOutput(out);

  std::string newest;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_GT(CaptureMicros(name), 0);
    if (newest.empty() || CaptureMicros(name) > CaptureMicros(newest)) newest = name;
    std::vector<uint8_t> rgba;
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_TRUE(devkit::testing::ReadPngRgba(folder + "/" + name, &rgba, &width, &height));
    EXPECT_EQ(width, kCaptureSide);
    EXPECT_EQ(height, kCaptureSide);
  }

  // The last written capture comes from a frame after every visible tile
  // was ready: the city as the host's screen shot shows it, not a blank
  // clear colour.
  std::vector<uint8_t> capture;
  uint32_t width = 0;
  uint32_t height = 0;
  ASSERT_TRUE(devkit::testing::ReadPngRgba(folder + "/" + newest, &capture, &width, &height));
  size_t unlike_first = 0;
  for (size_t i = 0; i + 4 <= capture.size(); i += 4) {
    unlike_first += capture[i] != capture[0] || capture[i + 1] != capture[1] || capture[i + 2] != capture[2];
  }
  EXPECT_GT(unlike_first, capture.size() / 4 / 10) << newest << " is nearly one colour";
  bool matches = false;
  const devkit::testing::ImageComparison c =
      devkit::testing::CompareWithReference(capture, width, height, out + "/map-0.png", kCaptureChannelTolerance,
                                            kCaptureMaxDifferingShare, out + "/capture_diff.png", &matches);
  EXPECT_TRUE(matches) << newest << ": " << c.differing << " of " << c.total << " pixels differ from map-0.png";
}

}  // namespace demo_capture_test
