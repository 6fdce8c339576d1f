// The open-layer scene end to end: mapdemo (a child process) makes map 0
// the engine's main view, its smart map takes the fixture city's tiled
// layer, streams the layer's tiles from the loopback map service, and the
// host's single tap on the icon of the layer's first placemark is answered
// with that placemark's POI: its JSON as the host receives it (golden, in
// DEMO_TEST_DATA_DIR). Map 0's labels settle with every glyph of their
// texts drawn: its frame shows text ink at every glyph of every road name
// it lists and in every point name's rectangles, with two maps and with one.
//
// The smart-map scene end to end (two maps, labels on): the host installs
// its smart-map services and highlight settings on map 0's view and
// highlights a POI of the scene by its placemark id, which the view's label
// set keeps and reports hooked (mapdemo says which POI it highlighted, or
// why none), and map 0's frame of the
// scene (its cards and heat over the park) is held to a reference (at most
// 1 % of the pixels off by more than 8; a diff image on failure).
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "devkit/egl/tests/reference_image.h"
#include "qtk/tests/temp_dir.h"

namespace open_layer_scene_test {

constexpr char kGolden[] = "demo_open_layer_tap.json";
constexpr char kTapLine[] = "mapdemo: map 0: open layer tap at (";
constexpr char kPoiMark[] = "): POI ";
constexpr char kLayerLine[] = "mapdemo: map 0: open layer 9100: ";
constexpr char kLabelsLine[] = "mapdemo: labels 0: ";
constexpr char kGlyphTextLine[] = "mapdemo: glyph text 0 ";
// Text ink of the day style: the names' dark grey fill (every channel
// below this, the channels within kInkGreyness of each other); no road,
// building, park or water of the city is drawn in it.
constexpr int kInkChannelBelow = 110;
constexpr int kInkGreyness = 25;
// Around a glyph's cell centre, a square of this share of the glyph box's
// shorter side either way (inside the glyph's own cell) holds at least
// kGlyphInk ink pixels.
constexpr double kGlyphSquareShare = 0.35;
constexpr int kGlyphSquareMinHalf = 2;
constexpr size_t kGlyphInk = 3;
// A point name's rectangles hold at least this many ink pixels per
// character that is not a space (a whole name has 100 to 150).
constexpr size_t kPointInkPerGlyph = 75;

// The rest of the first output line that starts with `start`; empty
// without one.
std::string LineAfter(const std::string& output, const std::string& start) {
  const size_t at = output.find(start);
  if (at == std::string::npos) return std::string();
  const size_t end = output.find('\n', at);
  return output.substr(at + start.size(), end == std::string::npos ? std::string::npos : end - at - start.size());
}

std::string Golden() {
  std::ifstream in(std::string(DEMO_TEST_DATA_DIR) + "/" + kGolden);
  std::stringstream text;
  text << in.rdbuf();
  std::string golden = text.str();
  while (!golden.empty() && (golden.back() == '\n' || golden.back() == '\r')) golden.pop_back();
  return golden;
}

// One glyph box of a road name (DemoGlyphTextLine).
struct BoxGlyph {
  uint32_t unit = 0;
  double x = 0, y = 0, side = 0;
};

struct RoadGlyphs {
  std::string key;
  std::vector<BoxGlyph> boxes;
};

// The "mapdemo: glyph text 0 <key> <n> <unit> <x> <y> <side>..." lines.
std::vector<RoadGlyphs> ReadGlyphText(const std::string& output) {
  std::vector<RoadGlyphs> roads;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, sizeof(kGlyphTextLine) - 1, kGlyphTextLine) != 0) continue;
    std::istringstream in(line.substr(sizeof(kGlyphTextLine) - 1));
    RoadGlyphs road;
    size_t count = 0;
    in >> road.key >> count;
    for (size_t i = 0; i < count; ++i) {
      BoxGlyph g;
      if (!(in >> std::hex >> g.unit >> std::dec >> g.x >> g.y >> g.side)) break;
      road.boxes.push_back(g);
    }
    roads.push_back(road);
  }
  return roads;
}

bool IsSpace(uint32_t unit) { return unit == 0x20 || unit == 0xA0 || unit == 0x3000; }

class Picture {
 public:
  bool Read(const std::string& path) { return devkit::testing::ReadPngRgba(path, &rgba_, &width_, &height_); }
  // Ink pixels in [left, right) x [top, bottom), clipped to the picture.
  size_t Ink(double left, double top, double right, double bottom) const {
    size_t ink = 0;
    const int64_t x0 = std::max<int64_t>(0, static_cast<int64_t>(left));
    const int64_t y0 = std::max<int64_t>(0, static_cast<int64_t>(top));
    const int64_t x1 = std::min<int64_t>(width_, static_cast<int64_t>(right));
    const int64_t y1 = std::min<int64_t>(height_, static_cast<int64_t>(bottom));
    for (int64_t y = y0; y < y1; ++y) {
      for (int64_t x = x0; x < x1; ++x) {
        const uint8_t* p = &rgba_[(static_cast<size_t>(y) * width_ + static_cast<size_t>(x)) * 4];
        const int r = p[0], g = p[1], b = p[2];
        if (r < kInkChannelBelow && g < kInkChannelBelow && b < kInkChannelBelow && abs(r - g) < kInkGreyness &&
            abs(g - b) < kInkGreyness) {
          ++ink;
        }
      }
    }
    return ink;
  }

 private:
  std::vector<uint8_t> rgba_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
};

// One run of the scene with `args` (after the scene's own): the tap's
// answer, the layer's tiles, and map 0's labels settled with every glyph
// of their texts in its frame; `pointNames`: the frame shows the POI cards
// north of the park.
//
// Not compared with one and four maps (CompareMapZeroApart): whether the
// tapped placemark's icon shows in the captured frame varies from run to
// run with any number of maps.
void ExpectTheScene(const std::vector<std::string>& runArgs, bool pointNames) {
  qtk_test::TempDir dir("demo-open-layer");
  const std::string out = dir / "out";
  std::vector<std::string> args = {"--scene", "open-layer", "--list-labels"};
  args.insert(args.end(), runArgs.begin(), runArgs.end());
  ASSERT_EQ(e2e::RunDemo(out, args, demo_run::DemoLabels::kOn), 0) << e2e::RunOutput(out);
  const std::string output = e2e::RunOutput(out);
  // The layer's tiles in view came whole through its stream.
  const std::string layer = LineAfter(output, kLayerLine);
  EXPECT_NE(std::string::npos, layer.find("all built")) << output;
  EXPECT_NE(std::string::npos, layer.find(" 0 dropped tiles")) << output;
  const std::string tap = LineAfter(output, kTapLine);
  const size_t poi = tap.find(kPoiMark);
  ASSERT_NE(std::string::npos, poi) << "the tap answered no POI: " << output;
  const std::string golden = Golden();
  ASSERT_FALSE(golden.empty()) << kGolden;
  EXPECT_EQ(golden, tap.substr(poi + sizeof(kPoiMark) - 1));
  std::ifstream scenePicture(out + "/scenes/open-layer.png");
  EXPECT_TRUE(scenePicture.good()) << "the scene's picture";

  // The labels settled, and the frame shows every glyph of their texts.
  EXPECT_NE(std::string::npos, LineAfter(output, kLabelsLine).find("(settled)")) << output;
  Picture picture;
  ASSERT_TRUE(picture.Read(out + "/map-0.png"));
  const std::vector<RoadGlyphs> roads = ReadGlyphText(output);
  EXPECT_GE(roads.size(), 5u) << output;
  // The names the view's far fade draws faint show little ink.
  std::set<std::string> faded;
  for (const e2e::ShownLabel& label : e2e::ReadLabels(output)) {
    if (label.road && !e2e::DrawnWhole(label)) faded.insert(label.key);
  }
  size_t glyphs = 0;
  for (const RoadGlyphs& road : roads) {
    ASSERT_FALSE(road.boxes.empty()) << road.key;
    if (faded.count(road.key) != 0) continue;
    for (size_t i = 0; i < road.boxes.size(); ++i) {
      const BoxGlyph& g = road.boxes[i];
      if (IsSpace(g.unit)) continue;
      ++glyphs;
      const double half = std::max<double>(kGlyphSquareMinHalf, kGlyphSquareShare * g.side);
      EXPECT_GE(picture.Ink(g.x - half, g.y - half, g.x + half + 1, g.y + half + 1), kGlyphInk)
          << "road " << road.key << " glyph " << i << " (U+" << std::hex << g.unit << std::dec << ") at " << g.x << ", "
          << g.y;
    }
  }
  EXPECT_GT(glyphs, 0u);
  size_t points = 0;
  for (const e2e::ShownLabel& label : e2e::ReadLabels(output)) {
    if (label.road) continue;
    ++points;
    const size_t characters =
        static_cast<size_t>(std::count_if(label.name.begin(), label.name.end(), [](char c) { return c != ' '; }));
    size_t ink = 0;
    for (const e2e::Rect& r : label.rects) ink += picture.Ink(r.left, r.top, r.right, r.bottom);
    EXPECT_GE(ink, kPointInkPerGlyph * characters) << "point name " << label.name;
  }
  if (pointNames) EXPECT_GE(points, 3u) << output;
}

// Two maps, as users run them.
TEST(DemoOpenLayerSceneTest, WithTwoMapsTheTapAnswersTheLayersPoiAndMap0DrawsEveryGlyph) {
  ExpectTheScene({"--maps", "2", "--width", "720", "--height", "1280"}, false);
}

// One map in the demo's default frame, with the POI cards north of the
// park. A suite of its own: the repeat gate (.ci/repeat_tests.txt) runs the
// two-map suite above five times alone and five times together, and this
// run (more pixels than both maps there) would nearly double its time.
TEST(DemoOpenLayerOneMapTest, TheTapAnswersTheLayersPoiAndMap0DrawsEveryGlyph) {
  ExpectTheScene({"--maps", "1", "--width", "1080", "--height", "1920"}, true);
}

constexpr e2e::View kSmartMapView = {"smart-map", 0.0, 0.0, "16", "0", "0", "demo_smart_map_scene.png", nullptr, false};
constexpr char kHighlightLine[] = "mapdemo: map 0: smart-map highlight: ";

TEST(DemoSmartMapSceneTest, TheHostsServicesAreInstalledAndMap0DrawsTheSceneAsItsReference) {
  qtk_test::TempDir dir("demo-smart-map");
  const std::string out = dir / "out";
  ASSERT_EQ(e2e::RunDemo(out, {"--scene", "smart-map"}, demo_run::DemoLabels::kOn), 0) << e2e::RunOutput(out);
  const std::string output = e2e::RunOutput(out);
  // The services were in the view's user parameters while the map ran, and
  // left before it went (an installed service freed with the host would be
  // a use after free under the sanitizers at the view's last collection).
  const std::string highlight = LineAfter(output, kHighlightLine);
  EXPECT_NE(std::string::npos, highlight.find("services: ")) << output;
  // A POI of the scene, named by its placemark id, reached the label set:
  // the set keeps the smart-map label of its card and reports it hooked.
  EXPECT_EQ(0u, highlight.find("POI poi-")) << output;
  EXPECT_NE(std::string::npos, highlight.find("kept by the label set")) << output;
  EXPECT_NE(std::string::npos, highlight.find("(the highlighted one among them)")) << output;
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << output;
  const std::string diff = e2e::CompareWithReference(frame, kSmartMapView, "online", kSmartMapView.reference, true);
  EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace open_layer_scene_test
