// The demo's maps show what their map profile lists: with a profile whose
// content table lists the indoor maps, a view over the fixture mall has
// them on (its show-option word holds the indoor content and its
// show-indoor state is set); with the same profile without that content it
// has not. The profile is a document in the map data directory (mapdemo
// --map-profile), read by the engine as a host's own profile; nothing
// switches indoor maps on by itself. (Whether they are active also depends
// on the map language: the demo's maps are in English, for which the
// runtime state keeps indoor maps inactive; the test reads that state only
// to see that it does not turn on without the content.)
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>

#include <sstream>
#include <string>
#include <vector>

#include "demo/host/tests/demo_run_support.h"
#include "devkit/fixture/fixture_indoor.h"
#include "map_modules/base_api/state_machine_controller.h"
#include "map_modules/config/default_map_profile_document.h"
#include "qtk/tests/temp_dir.h"

// Named: the module's test files are built as one unit.
namespace demo_map_profile_test {

constexpr char kProfileSideText[] = "128";
constexpr char kProfileTimeoutS[] = "240";
constexpr double kMallUnitsPerDegree = 3600000.0;
// Above the zoom from which indoor maps show.
constexpr char kProfileZoom[] = "17.5";

bool WriteText(const std::string& path, const std::string& text) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
  return fclose(file) == 0 && written;
}

struct ViewContent {
  bool read = false;
  uint32_t word = 0;
  int shown = -1;
  int active = -1;
};

// "mapdemo: map 0 content 0x<word> indoor shown <0|1> active <0|1>".
ViewContent ReadContent(const std::string& output) {
  ViewContent content;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    unsigned word = 0;
    int shown = -1;
    int active = -1;
    if (sscanf(line.c_str(), "mapdemo: map 0 content 0x%x indoor shown %d active %d", &word, &shown, &active) == 3) {
      content.read = true;
      content.word = word;
      content.shown = shown;
      content.active = active;
    }
  }
  return content;
}

std::string Degrees(double value) {
  char text[32];
  snprintf(text, sizeof text, "%.7f", value);
  return text;
}

TEST(DemoMapProfileTest, IndoorMapsAreOnWhenTheMapProfileListsThem) {
  qtk_test::TempDir dir("demo-map-profile");
  const double half = bmd::kFixtureMallSide / 2.0;
  const std::string lon = Degrees((bmd::kFixtureMallOriginX + half) / kMallUnitsPerDegree);
  const std::string lat = Degrees((bmd::kFixtureMallOriginY + half) / kMallUnitsPerDegree);
  struct Case {
    const char* name;
    const char* out;   // the run's folder
    bool profile;      // whether the run has a profile of its own
    bool keepData;     // over the data folder of the run before
    uint32_t content;  // the profile's content table
    int shown;
    int active;  // -1: not checked
  };
  const uint32_t indoor = veld::DefaultProfileContent() | veld::kShowOptionIndoor;
  const Case cases[] = {
      {"with indoor", "out-a", true, false, indoor, 1, -1},
      {"without indoor", "out-b", true, false, veld::DefaultProfileContent(), 0, 0},
      // The profile of the first run is not left to a later run without one.
      {"no profile over the first run's data", "out-a", false, true, veld::DefaultProfileContent(), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir / c.out;
    std::vector<std::string> args = {"--maps",         "1",         "--width",        kProfileSideText, "--height",
                                     kProfileSideText, "--timeout", kProfileTimeoutS, "--lon",          lon,
                                     "--lat",          lat,         "--zoom",         kProfileZoom};
    if (c.profile) {
      const std::string profile = dir / (std::string(c.out) + ".json");
      ASSERT_TRUE(WriteText(profile, veld::MapProfileDocumentWithContent(c.content)));
      args.insert(args.end(), {"--map-profile", profile});
    }
    if (c.keepData) args.push_back("--keep-data");
    ASSERT_EQ(demo_run::RunDemo(out, args), 0) << demo_run::RunOutput(out);
    const ViewContent content = ReadContent(demo_run::RunOutput(out));
    ASSERT_TRUE(content.read) << demo_run::RunOutput(out);
    EXPECT_EQ(c.content & veld::kShowOptionIndoor, content.word & veld::kShowOptionIndoor);
    EXPECT_EQ(c.shown, content.shown);
    if (c.active != -1) {
      EXPECT_EQ(c.active, content.active);
    }
  }
}

}  // namespace demo_map_profile_test
