// The open-layer scene end to end: mapdemo (a child process) makes map 0
// the engine's main view, its smart map takes the fixture city's tiled
// layer, streams the layer's tiles from the loopback map service, and the
// host's single tap on the icon of the layer's first placemark is answered
// with that placemark's POI: its JSON as the host receives it (golden, in
// DEMO_TEST_DATA_DIR).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace open_layer_scene_test {

constexpr char kGolden[] = "demo_open_layer_tap.json";
constexpr char kTapLine[] = "mapdemo: map 0: open layer tap at (";
constexpr char kPoiMark[] = "): POI ";
constexpr char kLayerLine[] = "mapdemo: map 0: open layer 9100: ";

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

TEST(DemoOpenLayerSceneTest, TheTapOnTheLayersFirstPlacemarkAnswersItsPoi) {
  qtk_test::TempDir dir("demo-open-layer");
  const std::string out = dir / "out";
  const std::vector<std::string> args = {"--scene", "open-layer", "--pitch", "0"};
  ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);
  // Not compared with one and four maps yet: the placemark's label glyphs
  // are lost now and then in this scene, with one map too, which a
  // comparison would report as the other maps' doing.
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
  std::ifstream picture(out + "/scenes/open-layer.png");
  EXPECT_TRUE(picture.good()) << "the scene's picture";
}

}  // namespace open_layer_scene_test
