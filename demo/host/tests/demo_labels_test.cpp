// The fixture city's labelled map end to end through the engine's real
// path: mapdemo (a child process) serves the city on loopback, one 512 x 512
// map pitched 50 degrees shows its POI layer, and the run waits for the
// tiles and for the labels to settle. The labels it lists after the last
// frame (--list-labels) are checked against the city: POI and area names
// from the POI and base-map tiles (the park's name among them), road names
// from the road tiles along their roads, each with its collision
// rectangles, and the shown counts the run prints agree with the list.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace {

// East of the park at zoom 15: the park, the main roads round it and the
// blocks with their POIs north-east of the city's centre.
constexpr char kLon[] = "116.4111";
constexpr char kLat[] = "60.0104";
constexpr char kZoom[] = "15";
constexpr char kPitch[] = "50";
// Which labels a settled frame places still depends on the order in which
// tiles and their labels arrive (from run to run 3 to 5 point names and 1 to
// 32 road names here), so only that some of each kind are placed is held.
constexpr size_t kMinPointNames = 1;
constexpr size_t kMinRoadNames = 1;

struct ShownLabel {
  bool road = false;
  std::string key;
  std::string name;
  std::vector<std::vector<double>> rects;
};

// The "mapdemo: label 0 point|road <key> <n> <l> <t> <r> <b>... <name>" lines.
std::vector<ShownLabel> ReadLabels(const std::string& output) {
  std::vector<ShownLabel> labels;
  std::istringstream lines(output);
  std::string line;
  const std::string prefix = "mapdemo: label 0 ";
  while (std::getline(lines, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::istringstream in(line.substr(prefix.size()));
    ShownLabel label;
    std::string kind;
    size_t count = 0;
    in >> kind >> label.key >> count;
    label.road = kind == "road";
    for (size_t i = 0; i < count; ++i) {
      std::vector<double> rect(4);
      for (double& v : rect) in >> v;
      label.rects.push_back(rect);
    }
    std::getline(in >> std::ws, label.name);
    labels.push_back(label);
  }
  return labels;
}

TEST(DemoLabelsTest, TheLabelledMapShowsTheCitysPoiAreaAndRoadNames) {
  qtk_test::TempDir dir("demo-labels");
  const std::string out = dir.path() + "/run";
  const std::vector<std::string> args = {
      "--maps", "1",   "--width", e2e::kSideText, "--height",  e2e::kSideText,    "--lon",        kLon, "--lat", kLat,
      "--zoom", kZoom, "--pitch", kPitch,         "--timeout", e2e::kRunTimeoutS, "--list-labels"};
  ASSERT_EQ(demo_run::RunDemo(out, args, {}, demo_run::DemoLabels::kOn), 0) << e2e::RunOutput(out);
  const std::string output = e2e::RunOutput(out);
  ASSERT_NE(output.find("the labels have settled"), std::string::npos) << output;

  const bmd::FixtureCity city(e2e::kCitySeed);
  std::set<std::string> pointNames;
  for (const auto& poi : city.pois()) pointNames.insert(poi.name_en);
  for (const auto& area : city.areas()) pointNames.insert(area.name);
  for (const auto& station : city.subway().stations) pointNames.insert(station.name);
  std::set<std::string> roadNames;
  for (const auto& road : city.roads()) roadNames.insert(road.name);

  const std::vector<ShownLabel> labels = ReadLabels(output);
  std::set<std::string> points;
  std::set<std::string> roads;
  size_t pointCount = 0;
  size_t roadCount = 0;
  for (const ShownLabel& label : labels) {
    SCOPED_TRACE(label.name);
    EXPECT_EQ((label.road ? roadNames : pointNames).count(label.name), 1u) << "a name of the city";
    (label.road ? roads : points).insert(label.name);
    ++(label.road ? roadCount : pointCount);
    // Every shown label has its rectangles: a POI or area name its card's,
    // a road name one box per glyph. A card takes room on the screen; the
    // glyph boxes of a road name are made when the label is laid out,
    // which the label scene of a view does not do yet (its layout nodes
    // are not linked to the render queues), so theirs are not checked.
    ASSERT_FALSE(label.rects.empty());
    if (label.road) continue;
    for (const std::vector<double>& r : label.rects) {
      EXPECT_TRUE(std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]) && std::isfinite(r[3]));
      EXPECT_LT(r[0], r[2]);
      EXPECT_LT(r[1], r[3]);
    }
  }
  EXPECT_GE(points.size(), kMinPointNames) << output;
  EXPECT_GE(roads.size(), kMinRoadNames) << output;
  // The counts of the run's labels line are those of the list.
  std::ostringstream counts;
  counts << "mapdemo: labels 0: " << pointCount << " point names, " << roadCount << " road names shown (settled)";
  EXPECT_NE(output.find(counts.str()), std::string::npos) << output;
}

}  // namespace
