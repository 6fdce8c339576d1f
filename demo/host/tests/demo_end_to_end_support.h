// What the end-to-end tests of the base map and of the scenes share
// (demo_end_to_end_test.cpp and its ThreadSanitizer run,
// demo_end_to_end_mt_test.cpp, the scene tests): mapdemo run as a child
// process over a scratch folder with two 512 x 512 maps (map 1 at night, as
// users run it; the tests read map 0), map 0 of a scene run against the same
// run with one and with four maps, the fixed
// views of the fixture city they draw, the geographic position of a point of
// the city, the screen positions mapdemo reports for probe points, and the
// comparison of a frame with its checked-in reference image.
//
// A frame matches its reference when at most 1 % of its pixels have a
// channel that differs from the reference by more than 8; on a mismatch a
// diff image (differing pixels red over a dimmed copy of the frame) and the
// frame itself are written to the build tree. With
// ENGINE_UPDATE_REFERENCE_IMAGES set the online frame of the plain test
// replaces the reference.
#pragma once

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "demo/host/tests/demo_run_support.h"
#include "devkit/egl/png_writer.h"
#include "devkit/egl/tests/reference_image.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_city_lonlat.h"
#include "map_base/core/keys/grid_key.h"
#include "qtk/geo_converter.h"

namespace e2e {

// The seed of the city the demo's tile server serves (demo_host's
// kDemoCitySeed; the tests only read its layout).
constexpr uint64_t kCitySeed = 23;
constexpr uint32_t kSide = 512;
constexpr char kSideText[] = "512";
// A run's own time-out: generous for a loaded machine; a view of the city
// completes in seconds.
constexpr char kRunTimeoutS[] = "240";
// The reference comparison: a pixel differs when a channel differs by more
// than this, and at most this share of the pixels may differ.
constexpr int kChannelTolerance = 8;
constexpr double kMaxDifferingShare = 0.01;
// The city's street grid: cells per side and world units per cell (of the
// city's world-grid tile, whose side is 2^(28 - 14) units).
constexpr int kCityCells = 16;
constexpr double kCityCellUnits = 1024.0;
constexpr int kLonLatDigits = 10;

// A fixed view of the fixture city: its centre in street-grid cells from the
// city's north-west corner, the camera, and the reference image (in
// DEMO_TEST_DATA_DIR).
struct View {
  const char* name;
  double centreCellX;
  double centreCellY;
  const char* zoom;
  const char* pitch;
  const char* rotate;
  const char* reference;
  // The reference of the offline run: the stored map without the live
  // traffic, which an offline run does not show.
  const char* offlineReference;
  // Whether the buildings stand up from the ground (pitched views).
  bool pitched;
};

// Straight down at zoom 15.5 from between the park's south-east corner and
// the river: the park's south-east part, the crossing of two main roads at
// its corner, blocks of buildings and the river. The view is 2.8 cells
// high: its centre lies nearer the park's last row of cells than the
// river's middle, so that both are in view.
constexpr View kFlatView = {"flat", 7.5, 8.75, "15.5", "0", "0", "city_flat.png", "city_flat_offline.png", false};
// Pitched 60 degrees and turned 20 degrees at zoom 16 from the blocks south
// of the river, looking north over them across the river to the park.
constexpr View kPitchedView = {"pitched", 8.0, 13.0, "16", "60", "20", "city_pitched.png", "city_pitched_offline.png",
                               true};

inline void PrintTo(const View& view, std::ostream* os) { *os << view.name << " view"; }

struct LonLat {
  double lon = 0.0;
  double lat = 0.0;
};

// Where the map shows a point of the fixture city (world units of the
// city's world-grid tile): tile contents are tile-relative, so the point
// lies at the same place of the longitude/latitude tile the city's tile is
// served as (the anchor tile), whose world rectangle the grid gives; that
// world point as longitude and latitude.
inline LonLat LonLatOf(double x, double y) {
  const bmd::LonLatAnchor anchor = bmd::CityLonLatAnchor();
  maco::GridRect rect{};
  LonLat out;
  if (!maco::GetGridKeyBounds(rect, maco::MakeGridKey(bmd::kLonLatAnchorLevel, anchor.x, anchor.y), true)) {
    return out;
  }
  const double span = ldexp(1.0, bmd::kWorldLevelBits - bmd::kCityLevel);
  const double fx = (x - double{bmd::kCityColumn14} * span) / span;
  const double fy = (y - double{bmd::kCityRow14} * span) / span;
  const double wx = rect.left + fx * (static_cast<double>(rect.right) - rect.left);
  const double wy = rect.top + fy * (static_cast<double>(rect.bottom) - rect.top);
  veld::Pixel20ToLonLat(wx, wy, false, out.lon, out.lat);
  return out;
}

// A point `cx` cells east and `cy` cells south of the city's north-west
// corner, in the city's world units.
inline bmd::FixtureCity::Point CityPointOfCell(double cx, double cy) {
  const double span = ldexp(1.0, bmd::kWorldLevelBits - bmd::kCityLevel);
  return {static_cast<int64_t>(double{bmd::kCityColumn14} * span + cx * kCityCellUnits),
          static_cast<int64_t>(double{bmd::kCityRow14} * span + cy * kCityCellUnits)};
}

inline LonLat LonLatOf(const bmd::FixtureCity::Point& p) {
  return LonLatOf(static_cast<double>(p.x), static_cast<double>(p.y));
}

inline std::string Degrees(double value) {
  char text[64];
  snprintf(text, sizeof(text), "%.*f", kLonLatDigits, value);
  return text;
}

// mapdemo's arguments for the view.
inline std::vector<std::string> ViewArgs(const View& view) {
  const LonLat centre = LonLatOf(CityPointOfCell(view.centreCellX, view.centreCellY));
  return {"--lon",   Degrees(centre.lon), "--lat",    Degrees(centre.lat), "--zoom",
          view.zoom, "--pitch",           view.pitch, "--rotate",          view.rotate};
}

// "--probe LON,LAT" for each point.
inline void AddProbeArgs(const std::vector<LonLat>& points, std::vector<std::string>* args) {
  for (const LonLat& p : points) {
    args->push_back("--probe");
    args->push_back(Degrees(p.lon) + "," + Degrees(p.lat));
  }
}

// mapdemo's arguments of a run of kSide x kSide maps: the defaults, then
// `args` (a later --maps, --timeout or size in `args` wins).
inline std::vector<std::string> SideArgs(std::vector<std::string> args) {
  args.insert(args.begin(), {"--width", kSideText, "--height", kSideText, "--timeout", kRunTimeoutS});
  return args;
}

// Runs mapdemo with the default two maps of kSide x kSide over `out` and
// waits for its end within the run bound (demo_run::RunDemo); its exit
// status, or -1. The base map alone unless `labels` asks for the labels.
inline int RunDemo(const std::string& out, std::vector<std::string> args,
                   demo_run::DemoLabels labels = demo_run::DemoLabels::kOff) {
  return demo_run::RunDemo(out, SideArgs(std::move(args)), {}, labels);
}

using demo_run::RunOutput;

// A probe's screen position as mapdemo reported it for a map.
struct ScreenPoint {
  bool shown = false;  // projects in front of the camera
  float x = 0.0f;
  float y = 0.0f;
};

// The probes of map `map` (0 unless given) from the run's output ("mapdemo:
// probe <map> <n> <x> <y>" or "... none"), by probe number; lines that do
// not parse are left out.
inline std::map<size_t, ScreenPoint> ReadProbes(const std::string& out, int map = 0) {
  std::map<size_t, ScreenPoint> probes;
  std::istringstream text(RunOutput(out));
  std::string line;
  const std::string prefix = "mapdemo: probe " + std::to_string(map) + " ";
  while (std::getline(text, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::istringstream fields(line.substr(prefix.size()));
    size_t n = 0;
    std::string x;
    if (!(fields >> n >> x)) continue;
    ScreenPoint point;
    if (x != "none") {
      float y = 0.0f;
      char* end = nullptr;
      point.x = strtof(x.c_str(), &end);
      if (end == x.c_str() || *end != '\0' || !(fields >> y)) continue;
      point.y = y;
      point.shown = true;
    }
    probes[n] = point;
  }
  return probes;
}

// A run's frame: DIR/map-<m>.png as top-down RGBA rows.
struct Frame {
  std::vector<uint8_t> rgba;
  uint32_t width = 0;
  uint32_t height = 0;
  // Map `map`'s frame of a run, `side` x `side` pixels (any size for a
  // side of 0).
  bool Read(const std::string& out, int map = 0, uint32_t side = kSide) {
    return devkit::testing::ReadPngRgba(out + "/map-" + std::to_string(map) + ".png", &rgba, &width, &height) &&
           (side == 0 || (width == side && height == side)) && rgba.size() == size_t{width} * height * 4;
  }
  // The pixel at (x, y) as 0xRRGGBB; the caller keeps (x, y) inside.
  uint32_t Pixel(int32_t x, int32_t y) const {
    const size_t at = (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4;
    return (uint32_t{rgba[at]} << 16) | (uint32_t{rgba[at + 1]} << 8) | rgba[at + 2];
  }
};

// How far map 0's picture may differ with other maps beside it: the
// determinism floor of two runs of one map (a pixel differs when a channel
// is off by more than kChannelTolerance).
constexpr double kApartMaxDifferingShare = 0.0001;

// The pixels of `a` and `b` (of one size) with a channel off by more than
// kChannelTolerance; with `diff`, those pixels red over a dimmed copy of `a`.
inline size_t DifferingPixels(const Frame& a, const Frame& b, std::vector<uint8_t>* diff = nullptr) {
  size_t differing = 0;
  if (diff != nullptr) diff->assign(a.rgba.size(), 255);
  for (size_t i = 0; i + 3 < a.rgba.size() && i + 3 < b.rgba.size(); i += 4) {
    bool differs = false;
    for (size_t c = 0; c < 3 && !differs; ++c) {
      differs = abs(static_cast<int>(a.rgba[i + c]) - static_cast<int>(b.rgba[i + c])) > kChannelTolerance;
    }
    if (differs) ++differing;
    if (diff == nullptr) continue;
    (*diff)[i] = differs ? 255 : static_cast<uint8_t>(a.rgba[i] / 4);
    (*diff)[i + 1] = differs ? 0 : static_cast<uint8_t>(a.rgba[i + 1] / 4);
    (*diff)[i + 2] = differs ? 0 : static_cast<uint8_t>(a.rgba[i + 2] / 4);
  }
  return differing;
}

// Map 0 of a finished scene run over `out` (two maps, `args` as given to
// RunDemo) against the same run with one map and with four maps (map 1 at
// night, maps 2 and 3 each in a style of their own), both run at once over
// `out`-1 and `out`-4: an empty answer when map 0's picture is the same in
// each within the determinism floor, what differs otherwise (a diff image of
// each mismatch is written to the build tree).
inline std::string CompareMapZeroApart(const std::string& out, const std::vector<std::string>& args,
                                       demo_run::DemoLabels labels = demo_run::DemoLabels::kOff) {
  Frame two;
  if (!two.Read(out, 0, 0)) return "the two-map run wrote no map 0";
  const char* const counts[] = {"1", "4"};
  pid_t runs[2];
  for (int i = 0; i < 2; ++i) {
    std::vector<std::string> more = args;
    more.insert(more.end(), {"--maps", counts[i]});
    runs[i] = demo_run::StartDemo(out + "-" + counts[i], SideArgs(std::move(more)), {}, labels);
  }
  std::ostringstream text;
  for (int i = 0; i < 2; ++i) {
    const std::string dir = out + "-" + counts[i];
    Frame other;
    if (demo_run::WaitDemo(runs[i]) != 0 || !other.Read(dir, 0, 0) || other.width != two.width ||
        other.height != two.height) {
      text << "the run with " << counts[i] << " map(s) failed: " << RunOutput(dir) << "\n";
      continue;
    }
    std::vector<uint8_t> pixels;
    const size_t differing = DifferingPixels(two, other, &pixels);
    if (static_cast<double>(differing) <= kApartMaxDifferingShare * static_cast<double>(two.rgba.size() / 4)) continue;
    const std::string diff = std::string(DEMO_TEST_OUTPUT_DIR) + "/apart_" + out.substr(out.find_last_of('/') + 1) +
                             "_" + counts[i] + ".png";
    devkit::WritePngRgba(diff.c_str(), pixels.data(), two.width, two.height, size_t{two.width} * 4,
                         devkit::PngRowOrder::kTopDown);
    text << "map 0 with " << counts[i] << " map(s) differs from map 0 with two in " << differing
         << " pixels; diff image " << diff << "\n";
  }
  return text.str();
}

// Compares the frame with the view's reference; `run` names the run in the
// names of the diff image and the frame written on a mismatch. An empty
// answer when they match, what differs otherwise. While the references are
// being updated (ENGINE_UPDATE_REFERENCE_IMAGES), only the run that
// `updates` writes the reference; the others are not compared.
inline std::string CompareWithReference(const Frame& frame, const View& view, const std::string& run,
                                        const char* reference, bool updates) {
  if (!updates && getenv("ENGINE_UPDATE_REFERENCE_IMAGES") != nullptr) return std::string();
  const std::string stem = std::string(DEMO_TEST_OUTPUT_DIR) + "/e2e_" + view.name + "_" + run;
  bool matches = false;
  const devkit::testing::ImageComparison c = devkit::testing::CompareWithReference(
      frame.rgba, frame.width, frame.height, std::string(DEMO_TEST_DATA_DIR) + "/" + reference, kChannelTolerance,
      kMaxDifferingShare, stem + "_diff.png", &matches);
  if (matches) return std::string();
  devkit::WritePngRgba((stem + ".png").c_str(), frame.rgba.data(), frame.width, frame.height, size_t{frame.width} * 4,
                       devkit::PngRowOrder::kTopDown);
  std::ostringstream text;
  if (!c.reference_read) text << "the reference " << reference << " was not read; ";
  text << c.differing << " of " << c.total << " pixels differ; diff image " << c.diff_path << ", frame " << stem
       << ".png";
  return text.str();
}

// The shown labels a run lists (--list-labels).

// Rectangles narrower or lower than this are not drawn glyphs (a glyph
// box the layout left empty).
constexpr double kMinRectSidePx = 0.5;

// A shown label's rectangle may stick out of the frame by less than this
// (the collision pass tests whole pixels).
constexpr double kFrameEdgePx = 1.0;

struct Rect {
  double left = 0, top = 0, right = 0, bottom = 0;
  double Width() const { return right - left; }
  double Height() const { return bottom - top; }
  double CentreX() const { return (left + right) / 2; }
  double CentreY() const { return (top + bottom) / 2; }
  bool Drawn() const { return Width() >= kMinRectSidePx && Height() >= kMinRectSidePx; }
  // Inside a frame of `side` x `side` pixels.
  bool InsideFrame(double side) const {
    return left > -kFrameEdgePx && top > -kFrameEdgePx && right < side + kFrameEdgePx && bottom < side + kFrameEdgePx;
  }
};

// Where a road name's glyph is placed on its road's line, and the line's
// direction there in degrees.
struct GlyphPlace {
  double x = 0, y = 0, degrees = 0;
};

// An element a point's card draws ("-" for one without an id) and its
// screen rectangle.
struct CardElement {
  std::string id;
  Rect rect;
};

struct ShownLabel {
  bool road = false;
  std::string key;
  std::string name;
  std::vector<Rect> rects;
  std::vector<GlyphPlace> glyphs;
  std::vector<CardElement> card;
  // A road name's reading direction (degrees, -180..180, y down).
  bool hasReading = false;
  double readingDegrees = 0;
  // A road name's alpha as drawn ("mapdemo: alpha"); 1 when not listed.
  double alpha = 1;
  // A point's card hidden by what stands in front of it ("mapdemo:
  // occlusion").
  bool occluded = false;
};

// A road name drawn at least this opaque is drawn whole: a tilted view's
// far fade draws the names beyond its start fainter, down to nothing.
constexpr double kWholeAlpha = 0.99;
inline bool DrawnWhole(const ShownLabel& label) { return label.alpha >= kWholeAlpha; }

// The "mapdemo: label <map> point|road <key> <n> <l> <t> <r> <b>...
// <name>" lines of map `map`, each road name with its "mapdemo: glyphs"
// and "mapdemo: reading" lines, each point with its "mapdemo: card" line.
inline std::vector<ShownLabel> ReadLabels(const std::string& output, int map = 0) {
  std::vector<ShownLabel> labels;
  std::istringstream lines(output);
  std::string line;
  const std::string m = std::to_string(map) + " ";
  const std::string prefix = "mapdemo: label " + m;
  const std::string glyphsPrefix = "mapdemo: glyphs " + m;
  const std::string readingPrefix = "mapdemo: reading " + m;
  const std::string cardPrefix = "mapdemo: card " + m;
  const std::string alphaPrefix = "mapdemo: alpha " + m;
  const std::string occlusionPrefix = "mapdemo: occlusion " + m;
  while (std::getline(lines, line)) {
    if (line.compare(0, glyphsPrefix.size(), glyphsPrefix) == 0 && !labels.empty()) {
      std::istringstream in(line.substr(glyphsPrefix.size()));
      std::string key;
      size_t count = 0;
      in >> key >> count;
      if (key != labels.back().key) continue;
      for (size_t i = 0; i < count; ++i) {
        GlyphPlace g;
        if (in >> g.x >> g.y >> g.degrees) labels.back().glyphs.push_back(g);
      }
      continue;
    }
    if (line.compare(0, readingPrefix.size(), readingPrefix) == 0 && !labels.empty()) {
      std::istringstream in(line.substr(readingPrefix.size()));
      std::string key;
      double degrees = 0;
      if (in >> key >> degrees && key == labels.back().key) {
        labels.back().hasReading = true;
        labels.back().readingDegrees = degrees;
      }
      continue;
    }
    if (line.compare(0, occlusionPrefix.size(), occlusionPrefix) == 0 && !labels.empty()) {
      std::istringstream in(line.substr(occlusionPrefix.size()));
      std::string key;
      std::string state;
      if (in >> key >> state && key == labels.back().key) labels.back().occluded = state == "hidden";
      continue;
    }
    if (line.compare(0, alphaPrefix.size(), alphaPrefix) == 0 && !labels.empty()) {
      std::istringstream in(line.substr(alphaPrefix.size()));
      std::string key;
      double alpha = 1;
      if (in >> key >> alpha && key == labels.back().key) labels.back().alpha = alpha;
      continue;
    }
    if (line.compare(0, cardPrefix.size(), cardPrefix) == 0 && !labels.empty()) {
      std::istringstream in(line.substr(cardPrefix.size()));
      std::string key;
      size_t count = 0;
      in >> key >> count;
      if (key != labels.back().key) continue;
      for (size_t i = 0; i < count; ++i) {
        CardElement e;
        if (in >> e.id >> e.rect.left >> e.rect.top >> e.rect.right >> e.rect.bottom) labels.back().card.push_back(e);
      }
      continue;
    }
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::istringstream in(line.substr(prefix.size()));
    ShownLabel label;
    std::string kind;
    size_t count = 0;
    in >> kind >> label.key >> count;
    label.road = kind == "road";
    for (size_t i = 0; i < count; ++i) {
      Rect r;
      in >> r.left >> r.top >> r.right >> r.bottom;
      label.rects.push_back(r);
    }
    std::getline(in >> std::ws, label.name);
    labels.push_back(label);
  }
  return labels;
}

}  // namespace e2e
