// The custom POI scene end to end: mapdemo (a child process) runs its two
// maps, map 0 flat at zoom 16 over the city POI nearest the city's centre,
// and hands map 0's view the host's custom POIs and a hidden block as
// business data. What the settled view shows is held by a reference (at
// most 1 % of the pixels off by more than 8; a diff image on failure), and
// the lines the run prints say what the view did with the business data:
// the two POIs left (the third taken away by its id) as labels at their
// places, the second at the place it moved to; buildings hidden; the frame
// read through the screenshot business data equal to a direct read-back;
// the selection of all POIs at the city POI's window point finding it; the
// sun record moved to UTC by the longitude's zone.
#include "demo/host/business/demo_custom_poi_scene.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace custom_poi_scene_test {

constexpr e2e::View kCustomPoiView = {"custom-poi", 0.0,  0.0, "16", "0", "0", "demo_custom_poi_scene.png",
                                      nullptr,      false};
constexpr char kDensity[] = "1.5";
// Where the two POIs stand in map 0's frame (the scene's places at zoom 16
// around the centre) and how far a label's anchor may lie from them.
constexpr double kNorthAt[2] = {109.0, 146.0};
constexpr double kEastAt[2] = {403.0, 366.0};
constexpr double kPlaceTolerance = 3.0;

// The first line of the output that starts with `start`, without it;
// empty without one.
std::string LineAfter(const std::string& output, const std::string& start) {
  const size_t at = output.find(start);
  if (at == std::string::npos) return std::string();
  const size_t end = output.find('\n', at);
  return output.substr(at + start.size(), end == std::string::npos ? std::string::npos : end - at - start.size());
}

// "<name> (business id <id>) at (<x>, <y>)" of a custom POI line.
bool ReadPoi(const std::string& output, const char* name, int* id, double* x, double* y) {
  const std::string line = LineAfter(output, std::string("mapdemo: map 0: custom POI ") + name + " ");
  return sscanf(line.c_str(), "(business id %d) at (%lf, %lf)", id, x, y) == 3;
}

TEST(DemoCustomPoiSceneTest, TheViewShowsTheCustomPoisAndActsOnTheOtherBusinessData) {
  qtk_test::TempDir dir("demo-custom-poi");
  const std::string out = dir / "out";
  const std::vector<std::string> args = {"--maps",          "2",       "--width",   e2e::kSideText, "--height",
                                         e2e::kSideText,    "--zoom",  "16",        "--pitch",      "0",
                                         "--rotate",        "0",       "--density", kDensity,       "--timeout",
                                         e2e::kRunTimeoutS, "--scene", "custom-poi"};
  ASSERT_EQ(demo_run::RunDemo(out, args, {}, demo_run::DemoLabels::kOn), 0) << e2e::RunOutput(out);
  const std::string output = e2e::RunOutput(out);

  int id = 0;
  double x = 0.0;
  double y = 0.0;
  ASSERT_TRUE(ReadPoi(output, "North", &id, &x, &y)) << output;
  EXPECT_EQ(demo_host::kDemoCustomPoiFirstId, id);
  EXPECT_NEAR(kNorthAt[0], x, kPlaceTolerance);
  EXPECT_NEAR(kNorthAt[1], y, kPlaceTolerance);
  ASSERT_TRUE(ReadPoi(output, "East", &id, &x, &y)) << output;
  EXPECT_EQ(demo_host::kDemoCustomPoiFirstId + 1, id);
  EXPECT_NEAR(kEastAt[0], x, kPlaceTolerance) << "the second POI stands where it moved to";
  EXPECT_NEAR(kEastAt[1], y, kPlaceTolerance);
  EXPECT_EQ(std::string::npos, output.find("mapdemo: map 0: custom POI South")) << "taken away by its business id";

  int hidden = 0;
  ASSERT_EQ(1, sscanf(LineAfter(output, "mapdemo: map 0: hiding polygon hides ").c_str(), "%d", &hidden)) << output;
  EXPECT_GT(hidden, 0);
  EXPECT_EQ("512 x 512 (alpha 1) equals the direct read-back",
            LineAfter(output, "mapdemo: map 0: screenshot business data "));
  EXPECT_EQ("Pharmacy 20 (255, 255): type 1, Pharmacy 20", LineAfter(output, "mapdemo: map 0: select all POIs at "));
  // The city lies at 116.42 degrees east: zone 8, noon local is 04:00 UTC.
  EXPECT_EQ("2024-06-01 04:00:00 UTC", LineAfter(LineAfter(output, "mapdemo: map 0: sun record at longitude "), ": "));

  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << output;
  const std::string diff = e2e::CompareWithReference(frame, kCustomPoiView, "online", kCustomPoiView.reference, true);
  EXPECT_TRUE(diff.empty()) << diff;
  EXPECT_TRUE(e2e::Frame().Read(out, 1)) << "map 1 drew its own frame";
}

}  // namespace custom_poi_scene_test
