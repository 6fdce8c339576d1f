// A host's own polyline over the labelled fixture city end to end: mapdemo
// (a child process) shows one 512 x 512 map from straight above with its
// labels, once without a line and once with a short line (--polyline)
// drawn across the middle glyph of a road name the first run showed, its
// collision layer defined by the host through the business-data facet.
// The line's collision item comes from its own points and is placed before
// the labels, so in the second run:
// - no shown label's rectangle lies across the line or within half its
//   drawn width of it (the name under it went elsewhere along its road or
//   is hidden);
// - a label that the first run showed well away from the line is still
//   shown;
// - the line itself is drawn in its colour.
// The ground points of the line come from the first run's probes (the view
// looks straight down, unturned, so screen and ground are related by one
// scale per axis near the centre).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "demo/host/demo_polyline_scene.h"
#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace demo_polyline_labels_test {

constexpr char kLon[] = "116.4111";
constexpr char kLat[] = "60.0104";
constexpr double kLonValue = 116.4111;
constexpr double kLatValue = 60.0104;
constexpr char kZoom[] = "15";
constexpr char kPitch[] = "0";
// The probes that give the screen scale: the centre and points this far
// east and north of it.
constexpr double kScaleProbeDegrees = 0.001;
// A label counts as on the screen when its rectangles lie this far inside
// the edges.
constexpr double kOnScreenMarginPx = 8.0;
// The line crosses the chosen glyph this far to either side of it.
constexpr double kLineHalfLengthPx = 50.0;
// A shown label may keep the collision pass's small overlap with the line
// (its rectangles are shrunk by this much before the crossing test).
constexpr double kShownOverlapPx = 1.0;
// A label at least this far from the line is not pushed by it.
constexpr double kBesideDistancePx = 60.0;
constexpr int kLineColourTolerance = 24;
constexpr int kLineSearchRadiusPx = 2;

using e2e::Rect;
using e2e::ShownLabel;

struct Vec {
  double x = 0, y = 0;
};

// Liang-Barsky: does the segment cross the rectangle's inside?
bool SegmentCrosses(const Vec& a, const Vec& b, const Rect& r) {
  double t0 = 0.0, t1 = 1.0;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - r.left, r.right - a.x, a.y - r.top, r.bottom - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] <= 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  return true;
}

Rect Shrunk(const Rect& r, double by) { return {r.left + by, r.top + by, r.right - by, r.bottom - by}; }

double DistanceToSegment(const Vec& p, const Vec& a, const Vec& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
  t = std::max(0.0, std::min(1.0, t));
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The nearest a rectangle's corners and centre come to the segment (0 when
// it crosses it).
double RectDistance(const Rect& r, const Vec& a, const Vec& b) {
  if (SegmentCrosses(a, b, r)) return 0.0;
  double best = DistanceToSegment({r.CentreX(), r.CentreY()}, a, b);
  for (const Vec& c : {Vec{r.left, r.top}, Vec{r.right, r.top}, Vec{r.left, r.bottom}, Vec{r.right, r.bottom}}) {
    best = std::min(best, DistanceToSegment(c, a, b));
  }
  return best;
}

// Whether every drawn rectangle of the label (a space leaves an empty one)
// lies on the screen, and it has one.
bool OnScreen(const ShownLabel& label) {
  bool drawn = false;
  for (const Rect& r : label.rects) {
    if (!r.Drawn()) continue;
    if (r.left < kOnScreenMarginPx || r.top < kOnScreenMarginPx || r.right > e2e::kSide - kOnScreenMarginPx ||
        r.bottom > e2e::kSide - kOnScreenMarginPx) {
      return false;
    }
    drawn = true;
  }
  return drawn;
}

// Whether a drawn rectangle of the label lies on the screen.
bool PartlyOnScreen(const ShownLabel& label) {
  return std::any_of(label.rects.begin(), label.rects.end(), [](const Rect& r) {
    return r.Drawn() && r.right > 0 && r.bottom > 0 && r.left < e2e::kSide && r.top < e2e::kSide;
  });
}

bool LabelCrosses(const ShownLabel& label, const Vec& a, const Vec& b, double shrink) {
  for (const Rect& r : label.rects) {
    if (r.Drawn() && SegmentCrosses(a, b, Shrunk(r, shrink))) return true;
  }
  return false;
}

std::vector<std::string> ViewArgs() {
  return {"--maps",       "1",  "--width", e2e::kSideText, "--height", e2e::kSideText, "--lon",     kLon,
          "--lat",        kLat, "--zoom",  kZoom,          "--pitch",  kPitch,         "--timeout", e2e::kRunTimeoutS,
          "--list-labels"};
}

class DemoPolylineLabelsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<qtk_test::TempDir>("demo-polyline");
    // The first run: the labels without the line, and the screen scale.
    const std::string plain = dir_->path() + "/plain";
    std::vector<std::string> args = ViewArgs();
    e2e::AddProbeArgs({{kLonValue, kLatValue},
                       {kLonValue + kScaleProbeDegrees, kLatValue},
                       {kLonValue, kLatValue + kScaleProbeDegrees}},
                      &args);
    plainRc_ = demo_run::RunDemo(plain, args, {}, demo_run::DemoLabels::kOn);
    plainOutput_ = e2e::RunOutput(plain);
    if (plainRc_ != 0) return;
    before_ = e2e::ReadLabels(plainOutput_);
    const std::map<size_t, e2e::ScreenPoint> scale = e2e::ReadProbes(plain);
    if (scale.size() != 3 || !scale.at(0).shown || !scale.at(1).shown || !scale.at(2).shown) return;
    const double pxPerLon = (scale.at(1).x - scale.at(0).x) / kScaleProbeDegrees;
    const double pxPerLat = (scale.at(2).y - scale.at(0).y) / kScaleProbeDegrees;
    if (std::fabs(pxPerLon) < 1.0 || std::fabs(pxPerLat) < 1.0) return;

    // The road name to cross: the first one wholly on the screen, at its
    // middle glyph, across the road's direction there.
    for (const ShownLabel& label : before_) {
      if (!label.road || !OnScreen(label) || label.glyphs.size() != label.rects.size()) continue;
      const e2e::GlyphPlace& glyph = label.glyphs[label.glyphs.size() / 2];
      const double radians = glyph.degrees * M_PI / 180.0;
      const Vec across{-std::sin(radians), std::cos(radians)};
      a_ = {glyph.x - kLineHalfLengthPx * across.x, glyph.y - kLineHalfLengthPx * across.y};
      b_ = {glyph.x + kLineHalfLengthPx * across.x, glyph.y + kLineHalfLengthPx * across.y};
      crossed_ = label;
      break;
    }
    if (crossed_.key.empty()) return;
    auto ground = [&](const Vec& p) {
      return e2e::LonLat{kLonValue + (p.x - scale.at(0).x) / pxPerLon, kLatValue + (p.y - scale.at(0).y) / pxPerLat};
    };
    const e2e::LonLat from = ground(a_);
    const e2e::LonLat to = ground(b_);

    // The second run: the same view with the line; its ends probed where
    // this run projects them.
    const std::string lined = dir_->path() + "/lined";
    args = ViewArgs();
    for (const e2e::LonLat& p : {from, to}) {
      args.push_back("--polyline");
      args.push_back(e2e::Degrees(p.lon) + "," + e2e::Degrees(p.lat));
    }
    e2e::AddProbeArgs({from, to}, &args);
    linedRc_ = demo_run::RunDemo(lined, args, {}, demo_run::DemoLabels::kOn);
    linedOutput_ = e2e::RunOutput(lined);
    if (linedRc_ != 0) return;
    after_ = e2e::ReadLabels(linedOutput_);
    const std::map<size_t, e2e::ScreenPoint> ends = e2e::ReadProbes(lined);
    if (ends.size() == 2 && ends.at(0).shown && ends.at(1).shown) {
      linedA_ = {ends.at(0).x, ends.at(0).y};
      linedB_ = {ends.at(1).x, ends.at(1).y};
      endsRead_ = true;
    }
    framesRead_ = lined_.Read(lined);
  }

  static void TearDownTestSuite() {
    before_.clear();
    after_.clear();
    dir_.reset();
  }

  void SetUp() override {
    ASSERT_EQ(plainRc_, 0) << plainOutput_;
    ASSERT_FALSE(crossed_.key.empty()) << "no road name wholly on the screen\n" << plainOutput_;
    ASSERT_EQ(linedRc_, 0) << linedOutput_;
    ASSERT_NE(linedOutput_.find("the labels have settled"), std::string::npos) << linedOutput_;
    ASSERT_TRUE(endsRead_) << linedOutput_;
  }

  static std::unique_ptr<qtk_test::TempDir> dir_;
  static int plainRc_;
  static std::string plainOutput_;
  static std::vector<ShownLabel> before_;
  static ShownLabel crossed_;
  // The line on the screen as the first run placed it and as the second
  // run projects its ground points.
  static Vec a_, b_, linedA_, linedB_;
  static bool endsRead_;
  static int linedRc_;
  static std::string linedOutput_;
  static std::vector<ShownLabel> after_;
  static bool framesRead_;
  static e2e::Frame lined_;
};

std::unique_ptr<qtk_test::TempDir> DemoPolylineLabelsTest::dir_;
int DemoPolylineLabelsTest::plainRc_ = -1;
std::string DemoPolylineLabelsTest::plainOutput_;
std::vector<ShownLabel> DemoPolylineLabelsTest::before_;
ShownLabel DemoPolylineLabelsTest::crossed_;
Vec DemoPolylineLabelsTest::a_, DemoPolylineLabelsTest::b_, DemoPolylineLabelsTest::linedA_,
    DemoPolylineLabelsTest::linedB_;
bool DemoPolylineLabelsTest::endsRead_ = false;
int DemoPolylineLabelsTest::linedRc_ = -1;
std::string DemoPolylineLabelsTest::linedOutput_;
std::vector<ShownLabel> DemoPolylineLabelsTest::after_;
bool DemoPolylineLabelsTest::framesRead_ = false;
e2e::Frame DemoPolylineLabelsTest::lined_;

TEST_F(DemoPolylineLabelsTest, LabelsUnderTheLineGiveWayWhileOnesBesideItShow) {
  // Where the second run projects the line is where the first run's screen
  // scale put it.
  EXPECT_LE(std::hypot(linedA_.x - a_.x, linedA_.y - a_.y), 1.5);
  EXPECT_LE(std::hypot(linedB_.x - b_.x, linedB_.y - b_.y), 1.5);
  // Without the line the chosen name lies across it.
  ASSERT_TRUE(LabelCrosses(crossed_, a_, b_, kShownOverlapPx)) << crossed_.name;

  // With it, no shown label comes within the line's drawn half width.
  const double halfWidth = std::max(demo_host::kDemoPolylineWidth, demo_host::kDemoPolylineBorderWidth) / 2.0;
  for (const ShownLabel& label : after_) {
    EXPECT_FALSE(LabelCrosses(label, linedA_, linedB_, kShownOverlapPx - halfWidth))
        << label.name << " (" << label.key << ") is shown across the line from (" << linedA_.x << ", " << linedA_.y
        << ") to (" << linedB_.x << ", " << linedB_.y << ")";
  }

  // A label well away from the line is still shown. (Not every one: the
  // name that gave way may take another label's place along its road.)
  size_t beside = 0;
  size_t kept = 0;
  std::string gone;
  for (const ShownLabel& label : before_) {
    if (!PartlyOnScreen(label) || label.key == crossed_.key) continue;
    double nearest = INFINITY;
    for (const Rect& r : label.rects) {
      if (r.Drawn()) nearest = std::min(nearest, RectDistance(r, a_, b_));
    }
    if (nearest < kBesideDistancePx) continue;
    ++beside;
    if (std::any_of(after_.begin(), after_.end(), [&](const ShownLabel& l) { return l.key == label.key; })) {
      ++kept;
    } else {
      gone += " " + label.name;
    }
  }
  ASSERT_GT(beside, 0u) << "no label of the first run lies away from the line\n" << plainOutput_;
  EXPECT_GT(kept, 0u) << "every label away from the line went:" << gone;
}

TEST_F(DemoPolylineLabelsTest, TheLineIsDrawnInItsColour) {
  ASSERT_TRUE(framesRead_);
  const Vec mid{(linedA_.x + linedB_.x) / 2, (linedA_.y + linedB_.y) / 2};
  bool found = false;
  for (int y = static_cast<int>(mid.y) - kLineSearchRadiusPx;
       y <= static_cast<int>(mid.y) + kLineSearchRadiusPx && !found; ++y) {
    for (int x = static_cast<int>(mid.x) - kLineSearchRadiusPx; x <= static_cast<int>(mid.x) + kLineSearchRadiusPx;
         ++x) {
      if (x < 0 || y < 0 || x >= static_cast<int>(lined_.width) || y >= static_cast<int>(lined_.height)) continue;
      const uint32_t pixel = lined_.Pixel(x, y);
      bool near = true;
      for (int shift = 0; shift <= 16; shift += 8) {
        near =
            near && std::abs(static_cast<int>((pixel >> shift) & 0xff) -
                             static_cast<int>((demo_host::kDemoPolylineColor >> shift) & 0xff)) <= kLineColourTolerance;
      }
      if (near) {
        found = true;
        break;
      }
    }
  }
  EXPECT_TRUE(found) << "no line colour around (" << mid.x << ", " << mid.y << ")";
}

}  // namespace demo_polyline_labels_test
