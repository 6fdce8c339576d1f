// The smart-map scene's highlight and its tap end to end, with two maps
// (mapdemo, a child process, its labels listed): the host highlights a
// scene POI on map 0 by its placemark id; the label set's kept label of
// that POI is drawn on map 0 (it takes precedence over the names around
// it) and on no other map, and the host's tap at its place is answered as a
// smart-map POI whose picked label is the kept one, naming the POI.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

// Named: the module's test files are built as one unit.
namespace demo_smart_highlight_test {

constexpr char kHighlightLine[] = "mapdemo: map 0: smart-map highlight: POI ";
constexpr char kKeptMark[] = "kept by the label set and shown (label ";
constexpr char kTapLine[] = "mapdemo: map 0: smart-map tap at (";
// The answer of a smart-map object (the touch selection's POI type).
constexpr char kSmartPoiType[] = "\"poiType\":7,";

std::string LineAfter(const std::string& output, const std::string& start) {
  const size_t at = output.find(start);
  if (at == std::string::npos) return std::string();
  const size_t end = output.find('\n', at);
  return output.substr(at + start.size(), end == std::string::npos ? std::string::npos : end - at - start.size());
}

const e2e::ShownLabel* FindLabel(const std::vector<e2e::ShownLabel>& labels, const std::string& key) {
  for (const e2e::ShownLabel& label : labels) {
    if (label.key == key) return &label;
  }
  return nullptr;
}

TEST(DemoSmartHighlightTest, TheKeptLabelShowsOnTheMapThatAskedAndTheTapPicksItsPoi) {
  qtk_test::TempDir dir("demo-smart-highlight");
  const std::string out = dir / "out";
  ASSERT_EQ(e2e::RunDemo(out, {"--scene", "smart-map", "--maps", "2", "--list-labels"}, demo_run::DemoLabels::kOn), 0)
      << e2e::RunOutput(out);
  const std::string output = e2e::RunOutput(out);

  // The highlighted POI (its placemark id) and the frame key of the label
  // the set keeps for it.
  const std::string highlight = LineAfter(output, kHighlightLine);
  const std::string poi = highlight.substr(0, highlight.find(' '));
  ASSERT_EQ(0u, poi.find("poi-")) << output;
  const size_t kept = highlight.find(kKeptMark);
  ASSERT_NE(std::string::npos, kept) << output;
  const std::string key = highlight.substr(kept + sizeof kKeptMark - 1, 16);

  // Drawn on map 0, which asked, and on no other map.
  const std::vector<e2e::ShownLabel> map0 = e2e::ReadLabels(output, 0);
  const e2e::ShownLabel* shown = FindLabel(map0, key);
  ASSERT_NE(nullptr, shown) << key << "\n" << output;
  ASSERT_FALSE(shown->road);
  ASSERT_FALSE(shown->rects.empty());
  EXPECT_EQ(nullptr, FindLabel(e2e::ReadLabels(output, 1), key)) << output;
  EXPECT_EQ(std::string::npos, output.find("mapdemo: map 1: smart-map")) << output;

  // The host tapped inside the drawn label; the answer is a smart-map POI
  // and the picked label is the kept one, naming the highlighted POI.
  const std::string tap = LineAfter(output, kTapLine);
  float x = 0.0f, y = 0.0f;
  ASSERT_EQ(2, sscanf(tap.c_str(), "%f, %f)", &x, &y)) << output;
  const e2e::Rect& rect = shown->rects.front();
  EXPECT_TRUE(x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom) << tap;
  EXPECT_NE(std::string::npos, tap.find("picked label " + key + ", POI id " + poi + ";")) << output;
  EXPECT_NE(std::string::npos, tap.find(kSmartPoiType)) << output;
}

}  // namespace demo_smart_highlight_test
