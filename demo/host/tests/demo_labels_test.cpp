// The fixture city's labelled map end to end through the engine's real
// path: mapdemo (a child process) serves the city on loopback, one 512 x 512
// map pitched 50 degrees shows its POI layer, and the run waits for the
// tiles and for the labels to settle, takes its screen shot, renders a few
// more frames and takes it again (--again). One run serves every check:
// - the labels it lists after the last frame (--list-labels) are the city's:
//   POI and area names from the POI and base-map tiles (the park's name
//   among them), road names from the road tiles, each with its collision
//   rectangles, and the shown counts the run prints agree with the list;
// - every shown label lies inside the frame;
// - no two shown labels take the same room: their rectangles are pairwise
//   disjoint (a shown label may keep the collision pass's small overlap);
// - every glyph of a road name lies on a road of that name as the camera
//   shows it (mapdemo's --probe of the road's points), turned along it;
// - the two settled frames are identical;
// - a second run with --offline, from the stores the first one left, shows
//   the same labels.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace {

// East of the park at zoom 15: the park's east edge, the main roads and
// the blocks north-east of the city's centre, with a POI whose card lies
// whole inside the frame.
constexpr char kLon[] = "116.4200";
constexpr char kLat[] = "60.0104";
constexpr char kZoom[] = "15";
constexpr char kPitch[] = "50";
// Frames between the two screen shots of the settled labels.
constexpr char kAgainFrames[] = "10";
// At least this many names of each kind are shown at this camera.
constexpr size_t kMinPointNames = 1;
constexpr size_t kMinRoadNames = 1;
// Two shown labels' rectangles may overlap by this much in both directions
// (the collision pass lets a label that is already shown keep a small
// overlap).
constexpr double kShownOverlapPx = 2.0;
// A road-name glyph is placed this close to its road's projected centre
// line and turned along it, its direction off the road's by at most this
// angle.
constexpr double kGlyphOffRoadPx = 4.0;
constexpr double kGlyphTurnDegrees = 10.0;
// Roads are probed at points this far apart (city world units; a street
// cell is 1024), so that the part of a road in front of the camera has
// probes even where its ends are behind it.
constexpr double kRoadProbeStepUnits = 128.0;
// A card without an icon stands this close to centred on its point.
constexpr double kCentredPx = 2.0;

using e2e::GlyphPlace;
using e2e::ReadLabels;
using e2e::Rect;
using e2e::ShownLabel;

// How far apart two rectangles' insides overlap: the smaller of the
// overlap's width and height, 0 or less when they do not overlap.
double Overlap(const Rect& a, const Rect& b) {
  const double w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const double h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return std::min(w, h);
}

struct Vec {
  double x, y;
};

double DistanceToSegment(const Vec& p, const Vec& a, const Vec& b, double* along) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
  t = std::max(0.0, std::min(1.0, t));
  *along = t;
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The angle in degrees between two directions, as lines (0..90).
double LineAngle(const Vec& a, const Vec& b) {
  const double cross = a.x * b.y - a.y * b.x;
  const double dot = a.x * b.x + a.y * b.y;
  const double degrees = std::atan2(std::fabs(cross), dot) * 180.0 / M_PI;
  return degrees > 90.0 ? 180.0 - degrees : degrees;
}

// A road's points every kRoadProbeStepUnits along it, its own points among
// them.
std::vector<bmd::FixtureCity::Point> RoadProbePoints(const bmd::FixtureCity::Road& road) {
  std::vector<bmd::FixtureCity::Point> out;
  for (size_t i = 0; i < road.points.size(); ++i) {
    if (i > 0) {
      const auto& a = road.points[i - 1];
      const auto& b = road.points[i];
      const double length = std::hypot(static_cast<double>(b.x - a.x), static_cast<double>(b.y - a.y));
      const int steps = static_cast<int>(std::ceil(length / kRoadProbeStepUnits));
      for (int s = 1; s < steps; ++s) {
        const double t = static_cast<double>(s) / steps;
        out.push_back({a.x + static_cast<int64_t>(std::llround(t * static_cast<double>(b.x - a.x))),
                       a.y + static_cast<int64_t>(std::llround(t * static_cast<double>(b.y - a.y)))});
      }
    }
    out.push_back(road.points[i]);
  }
  return out;
}

// The city's roads on the screen: each road's probe points as mapdemo
// placed them (a point behind the camera ends a stretch).
struct ScreenRoad {
  std::string name;
  std::vector<std::vector<Vec>> stretches;
};

class DemoLabelsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<qtk_test::TempDir>("demo-labels");
    out_ = dir_->path() + "/run";
    city_ = std::make_unique<bmd::FixtureCity>(e2e::kCitySeed);
    std::vector<e2e::LonLat> points;
    for (const auto& road : city_->roads()) {
      for (const auto& p : RoadProbePoints(road)) points.push_back(e2e::LonLatOf(p));
    }
    std::vector<std::string> args = {"--maps",        "1",
                                     "--width",       e2e::kSideText,
                                     "--height",      e2e::kSideText,
                                     "--lon",         kLon,
                                     "--lat",         kLat,
                                     "--zoom",        kZoom,
                                     "--pitch",       kPitch,
                                     "--timeout",     e2e::kRunTimeoutS,
                                     "--list-labels", "--again",
                                     kAgainFrames};
    e2e::AddProbeArgs(points, &args);
    rc_ = demo_run::RunDemo(out_, args, {}, demo_run::DemoLabels::kOn);
    output_ = e2e::RunOutput(out_);
    labels_ = ReadLabels(output_);
    const std::map<size_t, e2e::ScreenPoint> probes = e2e::ReadProbes(out_);
    framesRead_ = first_.Read(out_) &&
                  devkit::testing::ReadPngRgba(out_ + "/map-0-again.png", &again_.rgba, &again_.width, &again_.height);
    // The offline run draws over the same folder (its stores); it needs
    // neither probes nor a second shot.
    if (rc_ == 0) {
      const std::vector<std::string> offline = {"--maps",        "1",
                                                "--width",       e2e::kSideText,
                                                "--height",      e2e::kSideText,
                                                "--lon",         kLon,
                                                "--lat",         kLat,
                                                "--zoom",        kZoom,
                                                "--pitch",       kPitch,
                                                "--timeout",     e2e::kRunTimeoutS,
                                                "--list-labels", "--offline"};
      offlineRc_ = demo_run::RunDemo(out_, offline, {}, demo_run::DemoLabels::kOn);
      offlineOutput_ = e2e::RunOutput(out_);
    }
    size_t n = 0;
    for (const auto& road : city_->roads()) {
      ScreenRoad screen;
      screen.name = road.name;
      screen.stretches.emplace_back();
      const size_t count = RoadProbePoints(road).size();
      for (size_t i = 0; i < count; ++i, ++n) {
        auto probe = probes.find(n);
        if (probe == probes.end() || !probe->second.shown) {
          if (!screen.stretches.back().empty()) screen.stretches.emplace_back();
          continue;
        }
        screen.stretches.back().push_back({probe->second.x, probe->second.y});
      }
      roads_.push_back(screen);
    }
  }

  static void TearDownTestSuite() {
    roads_.clear();
    labels_.clear();
    city_.reset();
    dir_.reset();
  }

  void SetUp() override {
    ASSERT_EQ(rc_, 0) << output_;
    ASSERT_NE(output_.find("the labels have settled"), std::string::npos) << output_;
  }

  static std::unique_ptr<qtk_test::TempDir> dir_;
  static std::string out_;
  static std::unique_ptr<bmd::FixtureCity> city_;
  static int rc_;
  static std::string output_;
  static std::vector<ShownLabel> labels_;
  static std::vector<ScreenRoad> roads_;
  // The online run's two settled frames, read before the offline run draws
  // over the folder.
  static bool framesRead_;
  static e2e::Frame first_;
  static e2e::Frame again_;
  static int offlineRc_;
  static std::string offlineOutput_;
};

std::unique_ptr<qtk_test::TempDir> DemoLabelsTest::dir_;
std::string DemoLabelsTest::out_;
std::unique_ptr<bmd::FixtureCity> DemoLabelsTest::city_;
int DemoLabelsTest::rc_ = -1;
std::string DemoLabelsTest::output_;
std::vector<ShownLabel> DemoLabelsTest::labels_;
std::vector<ScreenRoad> DemoLabelsTest::roads_;
bool DemoLabelsTest::framesRead_ = false;
e2e::Frame DemoLabelsTest::first_;
e2e::Frame DemoLabelsTest::again_;
int DemoLabelsTest::offlineRc_ = -1;
std::string DemoLabelsTest::offlineOutput_;

TEST_F(DemoLabelsTest, TheLabelledMapShowsTheCitysPoiAreaAndRoadNames) {
  std::set<std::string> pointNames;
  for (const auto& poi : city_->pois()) pointNames.insert(poi.name_en);
  for (const auto& area : city_->areas()) pointNames.insert(area.name);
  for (const auto& station : city_->subway().stations) pointNames.insert(station.name);
  std::set<std::string> roadNames;
  for (const auto& road : city_->roads()) roadNames.insert(road.name);

  std::set<std::string> points;
  std::set<std::string> roads;
  std::set<std::string> keys;
  size_t pointCount = 0;
  size_t roadCount = 0;
  for (const ShownLabel& label : labels_) {
    SCOPED_TRACE(label.name);
    EXPECT_EQ((label.road ? roadNames : pointNames).count(label.name), 1u) << "a name of the city";
    // The key names the label: 16 hexadecimal digits, one label each.
    EXPECT_EQ(label.key.size(), 16u);
    EXPECT_EQ(label.key.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(keys.insert(label.key).second) << "a second label under key " << label.key;
    (label.road ? roads : points).insert(label.name);
    ++(label.road ? roadCount : pointCount);
    // Every shown label has its rectangles: a POI or area name its card's,
    // a road name one box per glyph.
    ASSERT_FALSE(label.rects.empty());
    for (const Rect& r : label.rects) {
      EXPECT_TRUE(std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom));
      EXPECT_TRUE(r.Drawn()) << r.left << " " << r.top << " " << r.right << " " << r.bottom;
    }
  }
  EXPECT_GE(points.size(), kMinPointNames) << output_;
  EXPECT_GE(roads.size(), kMinRoadNames) << output_;
  // The counts of the run's labels line are those of the list.
  std::ostringstream counts;
  counts << "mapdemo: labels 0: " << pointCount << " point names, " << roadCount << " road names shown (settled)";
  EXPECT_NE(output_.find(counts.str()), std::string::npos) << output_;
}

TEST_F(DemoLabelsTest, ShownLabelsDoNotOverlap) {
  ASSERT_FALSE(labels_.empty());
  for (size_t i = 0; i < labels_.size(); ++i) {
    for (size_t j = i + 1; j < labels_.size(); ++j) {
      for (const Rect& a : labels_[i].rects) {
        for (const Rect& b : labels_[j].rects) {
          if (!a.Drawn() || !b.Drawn()) continue;
          EXPECT_LE(Overlap(a, b), kShownOverlapPx)
              << labels_[i].name << " (" << a.left << ", " << a.top << ", " << a.right << ", " << a.bottom << ") and "
              << labels_[j].name << " (" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << ")";
        }
      }
    }
  }
}

// Every shown label lies inside the frame: a POI's card or a road name's
// placement that would cross the frame's edge is not shown (nor does it
// take the room of a label that fits).
TEST_F(DemoLabelsTest, ShownLabelsLieInsideTheFrame) {
  ASSERT_FALSE(labels_.empty());
  const double side = static_cast<double>(e2e::kSide);
  for (const ShownLabel& label : labels_) {
    for (const Rect& r : label.rects) {
      EXPECT_TRUE(r.InsideFrame(side)) << label.name << " (" << r.left << ", " << r.top << ", " << r.right << ", "
                                       << r.bottom << ")";
    }
  }
}

TEST_F(DemoLabelsTest, RoadNameGlyphsLieAlongTheirRoads) {
  size_t checked = 0;
  for (const ShownLabel& label : labels_) {
    if (!label.road) continue;
    SCOPED_TRACE(label.name);
    // One place per glyph box.
    ASSERT_EQ(label.glyphs.size(), label.rects.size());
    for (size_t g = 0; g < label.glyphs.size(); ++g) {
      const Vec at{label.glyphs[g].x, label.glyphs[g].y};
      // The nearest stretch of a road of this name, and its direction there.
      double best = INFINITY;
      Vec direction{0, 0};
      for (const ScreenRoad& road : roads_) {
        if (road.name != label.name) continue;
        for (const std::vector<Vec>& stretch : road.stretches) {
          for (size_t s = 1; s < stretch.size(); ++s) {
            double along = 0;
            const double d = DistanceToSegment(at, stretch[s - 1], stretch[s], &along);
            if (d < best) {
              best = d;
              direction = {stretch[s].x - stretch[s - 1].x, stretch[s].y - stretch[s - 1].y};
            }
          }
        }
      }
      EXPECT_LE(best, kGlyphOffRoadPx) << "glyph " << g << " at (" << at.x << ", " << at.y << ")";
      const double radians = label.glyphs[g].degrees * M_PI / 180.0;
      EXPECT_LE(LineAngle({std::cos(radians), std::sin(radians)}, direction), kGlyphTurnDegrees)
          << "glyph " << g << " turned " << label.glyphs[g].degrees << " degrees";
      ++checked;
    }
  }
  EXPECT_GT(checked, 0u) << output_;
}

TEST_F(DemoLabelsTest, TwoSettledFramesAreIdentical) {
  ASSERT_TRUE(framesRead_);
  ASSERT_EQ(again_.width, first_.width);
  ASSERT_EQ(again_.height, first_.height);
  ASSERT_EQ(again_.rgba.size(), first_.rgba.size());
  size_t differing = 0;
  for (size_t i = 0; i < again_.rgba.size(); i += 4) {
    if (!std::equal(again_.rgba.begin() + i, again_.rgba.begin() + i + 4, first_.rgba.begin() + i)) ++differing;
  }
  EXPECT_EQ(differing, 0u) << "pixels that changed between the two settled frames";
}

// The labelled frame against its reference (at most 1 % of the pixels with a
// channel off by more than 8); a mismatch writes the frame and a diff image.
TEST_F(DemoLabelsTest, TheLabelledFrameMatchesItsReference) {
  ASSERT_TRUE(framesRead_);
  const e2e::View view = {"labels", 0.0, 0.0, kZoom, kPitch, "0", "demo_labels_pitch50.png", nullptr, true};
  const std::string diff = e2e::CompareWithReference(first_, view, "online", view.reference, true);
  EXPECT_TRUE(diff.empty()) << diff;
}

TEST_F(DemoLabelsTest, AnOfflineRunShowsTheSameLabels) {
  ASSERT_EQ(offlineRc_, 0) << offlineOutput_;
  ASSERT_NE(offlineOutput_.find("the labels have settled"), std::string::npos) << offlineOutput_;
  auto keys = [](const std::vector<ShownLabel>& labels) {
    std::multiset<std::string> out;
    for (const ShownLabel& label : labels) out.insert((label.road ? "road " : "point ") + label.key + " " + label.name);
    return out;
  };
  const std::multiset<std::string> online = keys(labels_);
  const std::multiset<std::string> offline = keys(ReadLabels(offlineOutput_));
  EXPECT_FALSE(online.empty());
  EXPECT_EQ(offline, online) << offlineOutput_;
}

// Far out over the city (zoom 12), where its tiles give no labels: nothing
// is collected and no collision pass is ever sent, yet the view rests after
// the host's refresh and the run settles its (empty) labels instead of
// waiting until its time-out.
TEST(DemoNoLabelsInViewTest, AViewWithoutLabelsSettlesWithNoneShown) {
  const qtk_test::TempDir dir("demo-no-labels");
  const std::string out = dir.path() + "/run";
  const std::vector<std::string> args = {"--maps",       "1",      "--width", e2e::kSideText, "--height",
                                         e2e::kSideText, "--zoom", "12",      "--timeout",    e2e::kRunTimeoutS};
  const int rc = demo_run::RunDemo(out, args, {}, demo_run::DemoLabels::kOn);
  const std::string output = e2e::RunOutput(out);
  EXPECT_EQ(rc, 0) << output;
  EXPECT_NE(output.find("the labels have settled"), std::string::npos) << output;
  EXPECT_NE(output.find("mapdemo: labels 0: 0 point names, 0 road names shown (settled)"), std::string::npos) << output;
}

// A tilted view fades its far road names (the view's far fade, counted
// from the ground under the frame's bottom edge): in both maps of a pitched
// run at zoom 16.5 the nearest name is drawn whole, the farthest fainter,
// and a name higher up the frame is never drawn more opaque than one below
// it.
TEST(DemoFarFadeLabelsTest, FarRoadNamesOfATiltedViewDrawFainterThanNearOnes) {
  constexpr char kFadeZoom[] = "16.5";
  // The farthest name is at least this much fainter than the nearest.
  constexpr double kFarFainterBy = 0.1;
  // Rows of two names' glyphs this close count as the same distance.
  constexpr double kSameRowPx = 24.0;
  constexpr double kAlphaSlack = 0.02;
  const qtk_test::TempDir dir("demo-far-fade");
  const std::string out = dir.path() + "/run";
  const std::vector<std::string> args = {
      "--maps",       "2",  "--width", e2e::kSideText, "--height", e2e::kSideText, "--lon",     kLon,
      "--lat",        kLat, "--zoom",  kFadeZoom,      "--pitch",  kPitch,         "--timeout", e2e::kRunTimeoutS,
      "--list-labels"};
  const int rc = demo_run::RunDemo(out, args, {}, demo_run::DemoLabels::kOn);
  const std::string output = e2e::RunOutput(out);
  ASSERT_EQ(rc, 0) << output;
  for (int map : {0, 1}) {
    SCOPED_TRACE(map);
    struct Name {
      double row;
      double alpha;
      std::string name;
    };
    std::vector<Name> names;
    for (const ShownLabel& label : ReadLabels(output, map)) {
      if (!label.road || label.glyphs.empty()) continue;
      double row = 0;
      for (const GlyphPlace& g : label.glyphs) row += g.y;
      names.push_back({row / static_cast<double>(label.glyphs.size()), label.alpha, label.name});
    }
    ASSERT_GE(names.size(), 2u) << output;
    std::sort(names.begin(), names.end(), [](const Name& a, const Name& b) { return a.row > b.row; });
    EXPECT_GE(names.front().alpha, e2e::kWholeAlpha) << names.front().name << " is the nearest";
    EXPECT_LT(names.back().alpha, names.front().alpha - kFarFainterBy) << names.back().name << " is the farthest";
    for (size_t i = 1; i < names.size(); ++i) {
      if (names[i - 1].row - names[i].row < kSameRowPx) continue;
      EXPECT_LE(names[i].alpha, names[i - 1].alpha + kAlphaSlack) << names[i].name << " above " << names[i - 1].name;
    }
  }
}

// Depth of field blurs the scene by its depth, which screen-space labels
// have none of: on a pitched map whose near and far rows are blurred, every
// shown label keeps its glyphs sharp, the dark fill beside the light halo
// within its rectangles (a blurred label there was a grey smear, or gone).
TEST(DemoDepthOfFieldLabelsTest, LabelsStaySharpWhereTheSceneIsBlurred) {
  // Below the zoom of 3D buildings, where the far fade leaves the names
  // whole.
  constexpr char kDofZoom[] = "15.5";
  // The least luminance range of a sharp label's rectangles: its fill and
  // halo, some 190 levels apart when drawn sharp.
  constexpr int kMinGlyphContrast = 120;
  const qtk_test::TempDir dir("demo-dof-labels");
  const std::string out = dir.path() + "/run";
  const int rc = demo_run::RunDemo(
      out, e2e::SideArgs({"--maps", "1", "--zoom", kDofZoom, "--pitch", "60", "--effects", "dof", "--list-labels"}), {},
      demo_run::DemoLabels::kOn);
  const std::string output = e2e::RunOutput(out);
  ASSERT_EQ(rc, 0) << output;
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << output;
  const std::vector<e2e::ShownLabel> labels = e2e::ReadLabels(output);
  ASSERT_GE(labels.size(), 3u) << output;
  size_t checked = 0;
  for (const e2e::ShownLabel& label : labels) {
    // A far name the view's far fade draws faint has little contrast of
    // its own.
    if (!e2e::DrawnWhole(label)) continue;
    int low = 255;
    int high = 0;
    // Every glyph rectangle, within the frame (a name may run off an edge).
    for (const Rect& r : label.rects) {
      if (!r.Drawn()) continue;
      for (int32_t y = static_cast<int32_t>(r.top); y < static_cast<int32_t>(r.bottom); ++y) {
        for (int32_t x = static_cast<int32_t>(r.left); x < static_cast<int32_t>(r.right); ++x) {
          if (x < 0 || y < 0 || x >= static_cast<int32_t>(frame.width) || y >= static_cast<int32_t>(frame.height)) {
            continue;
          }
          const uint32_t p = frame.Pixel(x, y);
          const int luminance = static_cast<int>(((p >> 16) & 0xFFu) * 3 + ((p >> 8) & 0xFFu) * 6 + (p & 0xFFu)) / 10;
          low = std::min(low, luminance);
          high = std::max(high, luminance);
        }
      }
    }
    ++checked;
    EXPECT_GE(high - low, kMinGlyphContrast) << "\"" << label.name << "\" is blurred";
  }
  EXPECT_GE(checked, 3u) << output;
}

// The city as real data gives it (mapdemo --real-road-names: every second
// point without an icon code, no point with an opening state or a rating):
// the labelled view settles (no card waits for an image that never comes),
// and a card without an icon is its name alone, centred on its point (no
// empty room for an icon beside it in its collision rectangle).
TEST(DemoIconlessPointsTest, CardsOfPointsWithoutIconsSettleAndStandOnTheirPoints) {
  const qtk_test::TempDir dir("demo-iconless-points");
  const std::string out = dir.path() + "/run";
  const bmd::FixtureCity city(e2e::kCitySeed, bmd::FixtureNameScripts::kThree, bmd::kFixtureSixLanguages[0],
                              bmd::FixturePoiNames::kShort, bmd::FixtureRoadNames::kReal);
  std::vector<std::string> args;
  for (const char* a :
       {"--maps", "1", "--width", e2e::kSideText, "--height", e2e::kSideText, "--lon", kLon, "--lat", kLat, "--zoom",
        "15", "--pitch", "0", "--timeout", e2e::kRunTimeoutS, "--list-labels", "--real-road-names"}) {
    args.push_back(a);
  }
  std::vector<e2e::LonLat> points;
  for (const auto& poi : city.pois()) points.push_back(e2e::LonLatOf(poi.at));
  e2e::AddProbeArgs(points, &args);
  ASSERT_EQ(demo_run::RunDemo(out, args, {}, demo_run::DemoLabels::kOn), 0) << e2e::RunOutput(out);
  const std::string output = e2e::RunOutput(out);
  ASSERT_NE(output.find("the labels have settled"), std::string::npos) << output;
  const std::map<size_t, e2e::ScreenPoint> probes = e2e::ReadProbes(out);
  size_t iconless = 0;
  for (const ShownLabel& label : ReadLabels(output)) {
    if (label.road || label.rects.empty()) continue;
    size_t index = city.pois().size();
    for (size_t i = 0; i < city.pois().size(); ++i) {
      if (bmd::FixtureCity::NameIn(city.pois()[i], "en") == label.name) index = i;
    }
    ASSERT_LT(index, city.pois().size()) << label.name;
    if (city.pois()[index].icon != 0) continue;
    ++iconless;
    const auto probe = probes.find(index);
    ASSERT_NE(probe, probes.end()) << label.name;
    ASSERT_TRUE(probe->second.shown) << label.name;
    // The card (its collision rectangle) is centred on its point: no
    // empty icon room on one side.
    const Rect& r = label.rects.front();
    EXPECT_NEAR(0.5 * (r.left + r.right), probe->second.x, kCentredPx) << label.name;
    EXPECT_NEAR(0.5 * (r.top + r.bottom), probe->second.y, kCentredPx) << label.name;
  }
  EXPECT_GE(iconless, 1u) << output;
}

}  // namespace

// The city as real data gives it (--real-road-names: long road names, names
// ending in an emoji, every second point without an icon code, no point
// with an opening state or a rating) on two maps, the second by night, as
// users run them, in views that crowd the labels: the city's centre at zoom
// 16 and 17 pitched 50 degrees, and at zoom 16 flat and turned a few
// degrees either way, so that the north-south streets run just off the
// vertical (their data runs them both ways). On each map of each view the
// labels settle, and:
// - no two shown labels take the same room: a card's rectangle meets no
//   other label's rectangle at all (road names' glyph boxes may keep the
//   collision pass's small overlap among themselves), and the rectangle is
//   the card as drawn: the elements it draws fill it, none reaches out;
// - a card draws only what its point has: the name, the icon only for a
//   point with an icon code, no badge;
// - every road name reads left to right, one within 20 degrees of the
//   vertical bottom to top: its reading direction lies in [-110, 70).
struct RealStyleView {
  const char* what;
  const char* lon;
  const char* lat;
  const char* zoom;
  const char* pitch;
  const char* rotate;
};

constexpr RealStyleView kRealStyleViews[] = {
    // Cards and a street near the vertical east of the park.
    {"zoom 15 pitched", kLon, kLat, "15", "50", "0"},
    // Two north-south streets either side of the centre, fanned out by
    // the perspective.
    {"zoom 16 pitched", "116.4140", "60.0073", "16", "50", "0"},
    {"zoom 17 pitched", "116.4200", "60.0104", "17", "50", "0"},
    // A card with an icon, pitched.
    {"zoom 15.5 north", "116.4125", "60.0180", "15.5", "40", "0"},
    // North-south streets just off the vertical, either way.
    {"zoom 15.5 turned left", "116.4110", "60.0073", "15.5", "0", "3"},
    {"zoom 15.5 turned right", "116.4110", "60.0073", "15.5", "0", "-3"},
};
// Card elements may reach past their card's rectangle by this much (the
// rectangle is rounded to the collision pass's whole pixels).
constexpr double kCardElementSlackPx = 1.0;
// The reading directions of road names: left to right, within 20 degrees
// of the vertical bottom to top.
constexpr double kReadingFrom = -110.0;
constexpr double kReadingTo = 70.0;
// Ids of the card elements a point's data gives: its name and its icon.
constexpr char kCardNameId[] = "name";
constexpr char kCardIconId[] = "icon";

std::string RectText(const Rect& r) {
  std::ostringstream text;
  text << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
  return text.str();
}

// What the views of a real-style city showed.
struct RealStyleTally {
  size_t iconCards = 0;
  size_t plainCards = 0;
  size_t roads = 0;
  size_t upright = 0;
};

// The checks of one map's labels in a real-style city (above), counted
// into `tally`; `pointHasIcon` tells each point's English name whether its
// data has an icon.
void CheckRealStyleLabels(const std::vector<ShownLabel>& labels, const std::map<std::string, bool>& pointHasIcon,
                          RealStyleTally* tally) {
  for (const ShownLabel& label : labels) {
    SCOPED_TRACE(label.name);
    if (label.road) {
      ++tally->roads;
      ASSERT_TRUE(label.hasReading);
      EXPECT_GE(label.readingDegrees, kReadingFrom);
      EXPECT_LT(label.readingDegrees, kReadingTo);
      if (std::fabs(std::fabs(label.readingDegrees) - 90.0) < 20.0) {
        ++tally->upright;
        EXPECT_LT(label.readingDegrees, 0.0) << "a near-vertical name reads bottom to top";
      }
      continue;
    }
    ASSERT_EQ(label.rects.size(), 1u);
    const Rect& card = label.rects.front();
    ASSERT_FALSE(label.card.empty());
    bool named = false;
    bool iconShown = false;
    Rect drawn = label.card.front().rect;
    for (const e2e::CardElement& e : label.card) {
      drawn.left = std::min(drawn.left, e.rect.left);
      drawn.top = std::min(drawn.top, e.rect.top);
      drawn.right = std::max(drawn.right, e.rect.right);
      drawn.bottom = std::max(drawn.bottom, e.rect.bottom);
      EXPECT_GE(e.rect.left, card.left - kCardElementSlackPx) << e.id << " " << RectText(card);
      EXPECT_GE(e.rect.top, card.top - kCardElementSlackPx) << e.id << " " << RectText(card);
      EXPECT_LE(e.rect.right, card.right + kCardElementSlackPx) << e.id << " " << RectText(card);
      EXPECT_LE(e.rect.bottom, card.bottom + kCardElementSlackPx) << e.id << " " << RectText(card);
      if (e.id == kCardNameId) named = true;
      if (e.id == kCardIconId) iconShown = true;
      EXPECT_TRUE(e.id == kCardNameId || e.id == kCardIconId) << "shows " << e.id;
    }
    EXPECT_TRUE(named);
    // A point's icon is shown when its data has one (an area's or a
    // station's name has none).
    const auto point = pointHasIcon.find(label.name);
    EXPECT_EQ(iconShown, point != pointHasIcon.end() && point->second);
    ++(iconShown ? tally->iconCards : tally->plainCards);
    // Nor is there room in the rectangle that the card does not draw.
    EXPECT_NEAR(drawn.left, card.left, kCardElementSlackPx) << RectText(drawn) << " in " << RectText(card);
    EXPECT_NEAR(drawn.top, card.top, kCardElementSlackPx) << RectText(drawn) << " in " << RectText(card);
    EXPECT_NEAR(drawn.right, card.right, kCardElementSlackPx) << RectText(drawn) << " in " << RectText(card);
    EXPECT_NEAR(drawn.bottom, card.bottom, kCardElementSlackPx) << RectText(drawn) << " in " << RectText(card);
  }
  for (size_t i = 0; i < labels.size(); ++i) {
    for (size_t j = i + 1; j < labels.size(); ++j) {
      const double allowed = labels[i].road && labels[j].road ? kShownOverlapPx : 0.0;
      for (const Rect& a : labels[i].rects) {
        for (const Rect& b : labels[j].rects) {
          if (!a.Drawn() || !b.Drawn()) continue;
          EXPECT_LE(Overlap(a, b), allowed)
              << labels[i].name << " " << RectText(a) << " and " << labels[j].name << " " << RectText(b);
        }
      }
    }
  }
}

std::map<std::string, bool> PointIcons(const bmd::FixtureCity& city) {
  std::map<std::string, bool> pointHasIcon;
  for (const auto& poi : city.pois()) pointHasIcon[bmd::FixtureCity::NameIn(poi, "en")] = poi.icon != 0;
  return pointHasIcon;
}

// Whether map `map`'s labels settled in the run's output.
bool LabelsSettled(const std::string& output, int map) {
  const size_t counts = output.find("mapdemo: labels " + std::to_string(map) + ": ");
  return counts != std::string::npos &&
         output.substr(counts, output.find('\n', counts) - counts).find("(settled)") != std::string::npos;
}

TEST(DemoRealStyleLabelsTest, CardsAndRoadNamesOverlapNothingShowTheirDataAndReadUpright) {
  const bmd::FixtureCity city(e2e::kCitySeed, bmd::FixtureNameScripts::kThree, bmd::kFixtureSixLanguages[0],
                              bmd::FixturePoiNames::kShort, bmd::FixtureRoadNames::kReal);
  const std::map<std::string, bool> pointHasIcon = PointIcons(city);
  const qtk_test::TempDir dir("demo-real-style-labels");
  RealStyleTally tally;
  for (const RealStyleView& view : kRealStyleViews) {
    SCOPED_TRACE(view.what);
    const std::string out = dir.path() + "/" + std::to_string(&view - kRealStyleViews);
    const std::vector<std::string> args = {
        "--maps",   "2",         "--width",   e2e::kSideText,    "--height",      e2e::kSideText,     "--lon",
        view.lon,   "--lat",     view.lat,    "--zoom",          view.zoom,       "--pitch",          view.pitch,
        "--rotate", view.rotate, "--timeout", e2e::kRunTimeoutS, "--list-labels", "--real-road-names"};
    ASSERT_EQ(demo_run::RunDemo(out, args, {}, demo_run::DemoLabels::kOn), 0) << e2e::RunOutput(out);
    const std::string output = e2e::RunOutput(out);
    for (int map = 0; map < 2; ++map) {
      SCOPED_TRACE("map " + std::to_string(map));
      EXPECT_TRUE(LabelsSettled(output, map)) << output;
      const std::vector<ShownLabel> labels = ReadLabels(output, map);
      ASSERT_FALSE(labels.empty()) << output;
      CheckRealStyleLabels(labels, pointHasIcon, &tally);
    }
  }
  // The views show cards with and without an icon, road names and
  // near-vertical road names.
  EXPECT_GT(tally.iconCards, 0u);
  EXPECT_GT(tally.plainCards, 0u);
  EXPECT_GT(tally.roads, 0u);
  EXPECT_GT(tally.upright, 0u);
}

// The real-style city as crowded as real data (--real-style-city: a named
// lane down the middle of every block, three times the points, every
// second without an icon) on two maps at zoom 16, flat and pitched, and
// at zoom 17 pitched, where cards crowd round the school and their first
// layout is not the one drawn: every view settles; no card meets another
// label, each card's rectangle is the card as drawn, none shows a field
// its point lacks, and road names read upright (the checks above); and at
// zoom 16 each map shows at least kDenseRoadNames road names and
// kDensePointNames point names. The counts and the time the labels took
// to settle are written to the test's record.
struct DenseView {
  const char* what;
  const char* zoom;
  const char* pitch;
  bool counted;
};
constexpr DenseView kDenseViews[] = {
    {"zoom 16 flat", "16", "0", true},
    {"zoom 16 pitched", "16", "50", true},
    {"zoom 17 pitched", "17", "50", false},
};
constexpr size_t kDenseRoadNames = 9;
constexpr size_t kDensePointNames = 3;
// The maps' side: at zoom 16 a frame of some 15 blocks, as a phone shows.
constexpr char kDenseSideText[] = "1024";

// The seconds of the first progress line that shows every map's labels
// settled; -1 without one.
double SecondsToSettle(const std::string& output, int maps) {
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("mapdemo: ", 0) != 0 || line.find(" s: tiles requested") == std::string::npos) continue;
    size_t settled = 0;
    for (size_t at = line.find("(settled)"); at != std::string::npos; at = line.find("(settled)", at + 1)) ++settled;
    if (settled >= static_cast<size_t>(maps)) return atof(line.c_str() + strlen("mapdemo: "));
  }
  return -1.0;
}

TEST(DemoRealStyleCityTest, CrowdedViewsSettleOverlapNothingShowTheirDataAndNameDensely) {
  const bmd::FixtureCity city(e2e::kCitySeed, bmd::FixtureNameScripts::kThree, bmd::kFixtureSixLanguages[0],
                              bmd::FixturePoiNames::kShort, bmd::FixtureRoadNames::kRealDense);
  const std::map<std::string, bool> pointHasIcon = PointIcons(city);
  const qtk_test::TempDir dir("demo-real-style-city");
  RealStyleTally tally;
  for (const DenseView& view : kDenseViews) {
    SCOPED_TRACE(view.what);
    const std::string out = dir.path() + "/" + std::to_string(&view - kDenseViews);
    const std::vector<std::string> args = {"--maps",        "2",
                                           "--width",       kDenseSideText,
                                           "--height",      kDenseSideText,
                                           "--lon",         kLon,
                                           "--lat",         kLat,
                                           "--zoom",        view.zoom,
                                           "--pitch",       view.pitch,
                                           "--timeout",     e2e::kRunTimeoutS,
                                           "--list-labels", "--real-style-city"};
    ASSERT_EQ(demo_run::RunDemo(out, args, {}, demo_run::DemoLabels::kOn), 0) << e2e::RunOutput(out);
    const std::string output = e2e::RunOutput(out);
    ::testing::Test::RecordProperty(std::string(view.what) + " settled after s",
                                    std::to_string(SecondsToSettle(output, 2)));
    for (int map = 0; map < 2; ++map) {
      SCOPED_TRACE("map " + std::to_string(map));
      EXPECT_TRUE(LabelsSettled(output, map)) << output;
      const std::vector<ShownLabel> labels = ReadLabels(output, map);
      ASSERT_FALSE(labels.empty()) << output;
      CheckRealStyleLabels(labels, pointHasIcon, &tally);
      size_t roads = 0;
      for (const ShownLabel& label : labels) roads += label.road ? 1 : 0;
      const size_t points = labels.size() - roads;
      ::testing::Test::RecordProperty(std::string(view.what) + " map " + std::to_string(map) + " road/point names",
                                      std::to_string(roads) + "/" + std::to_string(points));
      if (!view.counted) continue;
      EXPECT_GE(roads, kDenseRoadNames) << output;
      EXPECT_GE(points, kDensePointNames) << output;
    }
  }
  EXPECT_GT(tally.iconCards, 0u);
  EXPECT_GT(tally.plainCards, 0u);
}

// The depth information of a congested stretch over the city's traffic:
// with the traffic tiles carrying it (--traffic-depth), the first congested
// stretch of a main road, in the middle of both maps at zoom 17, shows its
// distance and duration as a label, and the label's text is drawn: inside
// its rectangles the frame differs from the same frame of a run whose
// traffic tiles carry no depth information, which shows no such label.
TEST(DemoTrafficDepthTest, ACongestedStretchShowsItsDistanceAndDurationOnBothMaps) {
  // The text of the fixture's depth information (1,500 m, 7 minutes).
  const std::string text = "1.5公里, 7分钟";
  // Text pixels of the label at least (a glyph of the 14-character text
  // alone is more than this).
  constexpr size_t kMinTextPixels = 40;
  const bmd::FixtureCity city(e2e::kCitySeed);
  const bmd::FixtureCity::Road* road = nullptr;
  const bmd::FixtureCity::TrafficStretch* stretch = nullptr;
  for (const auto& candidate : city.roads()) {
    if (!candidate.main || stretch != nullptr) continue;
    for (const auto& s : candidate.traffic) {
      if (s.state < 1 || s.state > 2 || s.to_point >= candidate.points.size()) continue;
      road = &candidate;
      stretch = &s;
      break;
    }
  }
  ASSERT_NE(stretch, nullptr) << "the city has no congested stretch";
  const auto& from = road->points[stretch->from_point];
  const auto& to = road->points[stretch->to_point];
  const e2e::LonLat centre = e2e::LonLatOf((from.x + to.x) / 2.0, (from.y + to.y) / 2.0);
  const std::vector<std::string> view = {
      "--lon", e2e::Degrees(centre.lon), "--lat", e2e::Degrees(centre.lat), "--zoom", "17", "--pitch",
      "0",     "--list-labels"};
  qtk_test::TempDir dir("demo-traffic-depth");
  const std::string withDepth = dir.path() + "/depth";
  const std::string withoutDepth = dir.path() + "/plain";
  std::vector<std::string> depthArgs = view;
  depthArgs.push_back("--traffic-depth");
  const pid_t depthRun = demo_run::StartDemo(withDepth, e2e::SideArgs(depthArgs), {}, demo_run::DemoLabels::kOn);
  const pid_t plainRun = demo_run::StartDemo(withoutDepth, e2e::SideArgs(view), {}, demo_run::DemoLabels::kOn);
  const int depthRc = demo_run::WaitDemo(depthRun);
  const int plainRc = demo_run::WaitDemo(plainRun);
  ASSERT_EQ(depthRc, 0) << e2e::RunOutput(withDepth);
  ASSERT_EQ(plainRc, 0) << e2e::RunOutput(withoutDepth);
  const std::string depthOutput = e2e::RunOutput(withDepth);
  const std::string plainOutput = e2e::RunOutput(withoutDepth);
  for (int map = 0; map < 2; ++map) {
    SCOPED_TRACE("map " + std::to_string(map));
    const e2e::ShownLabel* label = nullptr;
    const std::vector<e2e::ShownLabel> shown = e2e::ReadLabels(depthOutput, map);
    for (const e2e::ShownLabel& candidate : shown) {
      if (candidate.name == text) label = &candidate;
    }
    ASSERT_NE(label, nullptr) << depthOutput;
    for (const e2e::ShownLabel& other : e2e::ReadLabels(plainOutput, map)) {
      EXPECT_EQ(other.name.find("公里"), std::string::npos) << other.name;
    }
    e2e::Frame a;
    e2e::Frame b;
    ASSERT_TRUE(a.Read(withDepth, map));
    ASSERT_TRUE(b.Read(withoutDepth, map));
    size_t textPixels = 0;
    for (const e2e::Rect& rect : label->rects) {
      EXPECT_TRUE(rect.InsideFrame(e2e::kSide))
          << rect.left << " " << rect.top << " " << rect.right << " " << rect.bottom;
      const int32_t left = std::max(0, static_cast<int32_t>(rect.left));
      const int32_t top = std::max(0, static_cast<int32_t>(rect.top));
      const int32_t right = std::min(static_cast<int32_t>(e2e::kSide), static_cast<int32_t>(rect.right));
      const int32_t bottom = std::min(static_cast<int32_t>(e2e::kSide), static_cast<int32_t>(rect.bottom));
      for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; ++x) {
          const uint32_t p = a.Pixel(x, y);
          const uint32_t q = b.Pixel(x, y);
          bool differs = false;
          for (int shift = 0; shift < 24 && !differs; shift += 8) {
            differs = abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) >
                      e2e::kChannelTolerance;
          }
          if (differs) ++textPixels;
        }
      }
    }
    EXPECT_GE(textPixels, kMinTextPixels);
  }
}
