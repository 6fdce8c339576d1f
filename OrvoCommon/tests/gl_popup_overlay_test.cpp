// The info-window pop-up: what it asks of the host, where its window lands
// and what a tap hits, its refresh interval on an injected clock, finding
// its point by id, and the window drawn on OpenGL ES 3 and read back over
// the flat map of the point tests.
#include "OrvoCommon/gl_popup_overlay.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_point_overlay.h"
#include "OrvoCommon/tests/gl_point_test_support.h"

namespace {

using orvo_point_test::kCentreX;
using orvo_point_test::kCentreY;
using orvo_point_test::PointFrame;
using orvo_point_test::SolidImage;

// Answers a window image, a contents image or none, and counts the asks.
class CountingProvider : public GLInfoWindowProvider {
 public:
  std::shared_ptr<GLOverlayImage> GetInfoWindow(GLOverlay*) override {
    ++windowAsks;
    if (!giveWindow) return nullptr;
    return windowImage != nullptr ? windowImage : SolidImage(nextId++, 4, 4, 0, 0, 255);
  }
  std::shared_ptr<GLOverlayImage> GetInfoContents(GLOverlay*) override {
    ++contentsAsks;
    return giveContents ? SolidImage(nextId++, 4, 4, 0, 255, 0) : nullptr;
  }
  bool GetInfoWindowUpdateOffsetTime(GLOverlay*, int64_t* millis) override {
    *millis = interval;
    return answersInterval;
  }

  bool giveWindow = false;
  bool giveContents = false;
  bool answersInterval = false;
  int64_t interval = 0;
  // A fixed window image (same id every time); null makes a new one per ask.
  std::shared_ptr<GLOverlayImage> windowImage;
  uint64_t nextId = 131000;
  int windowAsks = 0;
  int contentsAsks = 0;
};

// A point overlay at a fixed world place, with its window offset.
class FixedPoint : public GLPointOverlay {
 public:
  explicit FixedPoint(const char* id, double x = kCentreX, double y = kCentreY)
      : options_(orvo_common::kTypeMarker), x_(x), y_(y) {
    options_.SetName(id);
    SetOptions(&options_);
  }
  void GetPosition(double* x, double* y) const override {
    *x = x_;
    *y = y_;
  }
  void SetWindowOffset(int32_t x, int32_t y) { SetInfoWindowOffset(x, y); }
  GLOverlayOptions& options() { return options_; }

 private:
  GLOverlayOptions options_;
  double x_;
  double y_;
};

TEST(GLPopupOverlayTest, OptionsAreThePopupsCodeAndLevelAndInViewOnlyWhileShown) {
  GLPopupOverlayOptions options;
  EXPECT_EQ(orvo_common::kTypePopup, options.TypeCode());
  EXPECT_EQ(orvo_common::kPopupOverlayLevel, options.GetLevel());
  const GLOverlayOptions::Rect view{0, 0, 100, 100};
  EXPECT_FALSE(options.IntersectsView(view));
  GLPopupOverlay popup;
  popup.SetOptions(&options);
  FixedPoint point("p");
  popup.ShowFor(&point);
  EXPECT_TRUE(options.IntersectsView(view));
  EXPECT_TRUE(point.IsInfoWindowShown());
  popup.Hide();
  EXPECT_FALSE(options.IntersectsView(view));
}

TEST(GLPopupOverlayTest, ShowingAsksForTheWindowThenTheContents) {
  struct Case {
    const char* what;
    bool window;
    bool contents;
    int contentsAsks;
    bool image;
  };
  const Case cases[] = {
      {"a whole window", true, false, 0, true},
      {"contents only", false, true, 1, true},
      {"nothing from the host", false, false, 1, false},
  };
  for (const Case& c : cases) {
    auto provider = std::make_shared<CountingProvider>();
    provider->giveWindow = c.window;
    provider->giveContents = c.contents;
    FixedPoint point("m");
    GLPopupOverlay popup;
    popup.SetInfoWindowProvider(provider);
    popup.ShowFor(&point);
    EXPECT_EQ(1, provider->windowAsks) << c.what;
    EXPECT_EQ(c.contentsAsks, provider->contentsAsks) << c.what;
    EXPECT_EQ(c.image, popup.HasWindowImage()) << c.what;
    EXPECT_EQ("m", popup.BoundId()) << c.what;
    EXPECT_TRUE(popup.Shown()) << c.what;
  }
  // Without a provider the window is shown but has no image; a null point
  // and a point whose window is disabled show nothing.
  FixedPoint point("m");
  GLPopupOverlay popup;
  popup.ShowFor(nullptr);
  EXPECT_FALSE(popup.Shown());
  point.SetInfoWindowEnabled(false);
  popup.ShowFor(&point);
  EXPECT_FALSE(popup.Shown());
  EXPECT_FALSE(point.IsInfoWindowShown());
  point.SetInfoWindowEnabled(true);
  popup.ShowFor(&point);
  EXPECT_TRUE(popup.Shown());
  EXPECT_FALSE(popup.HasWindowImage());
}

TEST(GLPopupOverlayTest, RemovingUpdatingAndHiding) {
  auto provider = std::make_shared<CountingProvider>();
  provider->giveWindow = true;
  FixedPoint a("a");
  FixedPoint b("b");
  GLPopupOverlay popup;
  popup.SetInfoWindowProvider(provider);
  popup.ShowFor(&a);

  popup.OnOverlayRemoved("b");  // another overlay: the point stays
  EXPECT_EQ(&a, popup.BoundOverlay());
  const int64_t redraws = popup.RedrawRequests();
  popup.Update();
  EXPECT_EQ(2, provider->windowAsks);
  EXPECT_GT(popup.RedrawRequests(), redraws);

  popup.Hide();
  EXPECT_FALSE(popup.Shown());
  EXPECT_FALSE(popup.HasWindowImage());
  popup.ShowFor(&a);
  EXPECT_TRUE(popup.Shown());
  popup.ShowFor(&b);  // moves to b
  EXPECT_EQ(&b, popup.BoundOverlay());

  popup.OnOverlayRemoved("b");
  EXPECT_EQ(nullptr, popup.BoundOverlay());
  EXPECT_FALSE(popup.Shown());
  const int asks = provider->windowAsks;
  popup.Update();  // no point: nothing asked
  EXPECT_EQ(asks, provider->windowAsks);
}

TEST(GLPopupOverlayTest, ThePointIsFoundByIdSoOneRemovedBehindItsBackIsNeverUsed) {
  std::map<std::string, GLPointOverlay*> filed;
  auto point = std::make_unique<FixedPoint>("m");
  filed["m"] = point.get();
  GLPopupOverlay popup;
  popup.SetPointFinder([&filed](const std::string& id) -> GLPointOverlay* {
    auto it = filed.find(id);
    return it != filed.end() ? it->second : nullptr;
  });
  popup.ShowFor(point.get());
  popup.SetScreenRect(0, 0, 10, 10);
  EXPECT_TRUE(popup.HitTest(5, 5));
  // The point goes without the pop-up being told: it is not reached again
  // (under ASan a use would be a use after free).
  filed.erase("m");
  point.reset();
  EXPECT_EQ(nullptr, popup.BoundOverlay());
  EXPECT_FALSE(popup.Shown());
  EXPECT_FALSE(popup.HitTest(5, 5));
  popup.Update();
  popup.Draw();
}

TEST(GLPopupOverlayTest, TapsLandInsideTheShownWindowOnly) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  FixedPoint point("m");
  GLPopupOverlay popup;
  popup.SetScreenRect(10, 20, 5, 5);
  EXPECT_FALSE(popup.HitTest(12, 22));  // not shown yet
  popup.ShowFor(&point);
  struct Case {
    int32_t x;
    int32_t y;
    bool hit;
  };
  for (const Case& c : {Case{10, 20, true}, Case{14, 24, true}, Case{15, 22, false}, Case{12, 25, false},
                        Case{9, 22, false}, Case{12, 19, false}}) {
    EXPECT_EQ(c.hit, popup.HitTest(c.x, c.y)) << c.x << "," << c.y;
  }
  // A negative size is an empty window; one at the edge of the int range
  // does not wrap around.
  popup.SetScreenRect(10, 20, -5, 5);
  EXPECT_FALSE(popup.HitTest(10, 20));
  popup.SetScreenRect(kMax - 2, kMax - 2, 10, 10);
  EXPECT_TRUE(popup.HitTest(kMax, kMax));
  EXPECT_FALSE(popup.HitTest(0, 0));
  popup.Hide();
  EXPECT_FALSE(popup.HitTest(kMax, kMax));
}

TEST(GLPopupOverlayTest, TheWindowStandsAboveItsPointAndFarOffScreenIsNotPlaced) {
  struct Case {
    const char* what;
    double sx, sy;
    int32_t offsetX, offsetY;
    bool placed;
    int32_t left, top;
  };
  // A 200 x 80 window on a 1080 x 1920 screen, anchor (0.5, 1).
  const Case cases[] = {
      {"the point at (300, 500), offset (0, -40)", 300, 500, 0, -40, true, 200, 380},
      {"fractions truncate", 300.75, 500.75, 0, -40, true, 200, 380},
      {"bottom 160 px above the top edge", 300, -120, 0, -40, true, 200, -240},
      {"bottom 161 px above the top edge", 300, -121, 0, -40, false, 0, 0},
      {"left 400 px off the left edge", -300, 500, 0, 0, true, -400, 420},
      {"left 401 px off the left edge", -301, 500, 0, 0, false, 0, 0},
      {"left edge one window past the right edge", 1380, 500, 0, 0, true, 1280, 420},
      {"one pixel further", 1381, 500, 0, 0, false, 0, 0},
      {"a projection beyond the int range", 1e300, 500, 0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    GLPopupWindowRect rect;
    const bool placed = PlacePopupWindow(c.sx, c.sy, c.offsetX, c.offsetY, 0.5f, 1.0f, 200, 80, 1080, 1920, &rect);
    EXPECT_EQ(c.placed, placed) << c.what;
    if (!placed || !c.placed) continue;
    EXPECT_EQ(c.left, rect.left) << c.what;
    EXPECT_EQ(c.top, rect.top) << c.what;
    EXPECT_EQ(200, rect.width) << c.what;
    EXPECT_EQ(80, rect.height) << c.what;
  }
  GLPopupWindowRect rect;
  EXPECT_FALSE(PlacePopupWindow(300, 500, 0, 0, 0.5f, 1.0f, 0, 0, 1080, 1920, &rect));
  // (399, 459) is the window's last pixel, (400, 459) is
  // past its right edge.
  ASSERT_TRUE(PlacePopupWindow(300, 500, 0, -40, 0.5f, 1.0f, 200, 80, 1080, 1920, &rect));
  FixedPoint point("m");
  GLPopupOverlay popup;
  popup.ShowFor(&point);
  popup.SetScreenRect(rect.left, rect.top, rect.width, rect.height);
  EXPECT_TRUE(popup.HitTest(399, 459));
  EXPECT_FALSE(popup.HitTest(400, 459));
}

int64_t g_popupNowMs = 0;
int64_t PopupTestClock() { return g_popupNowMs; }

TEST(GLPopupOverlayTest, TheHostsIntervalDecidesWhenTheWindowIsFetchedAgain) {
  struct Interval {
    bool answered;
    int64_t millis;
    int64_t expected;
  };
  for (const Interval& c :
       {Interval{false, 500, orvo_common::kPopupNeverRefreshMs}, Interval{true, 0, orvo_common::kPopupNeverRefreshMs},
        Interval{true, -5, orvo_common::kPopupNeverRefreshMs}, Interval{true, 1, 100}, Interval{true, 50, 100},
        Interval{true, 100, 100}, Interval{true, 250, 250}}) {
    EXPECT_EQ(c.expected, PopupRefreshIntervalMs(c.answered, c.millis)) << c.answered << " " << c.millis;
  }

  struct Run {
    const char* what;
    int64_t interval;
    std::vector<std::pair<int64_t, int>> frames;  // time, asks after the draw
  };
  const Run runs[] = {
      {"50 refreshes every 100 ms", 50, {{1000, 1}, {1050, 1}, {1100, 1}, {1101, 2}, {1150, 2}, {1201, 2}, {1202, 3}}},
      {"250 every 250 ms", 250, {{1000, 1}, {1200, 1}, {1251, 2}, {1400, 2}, {1502, 3}}},
      {"0 never", 0, {{1000, 1}, {5000, 1}, {100000, 1}}},
  };
  for (const Run& run : runs) {
    auto provider = std::make_shared<CountingProvider>();
    provider->giveWindow = true;
    provider->answersInterval = true;
    provider->interval = run.interval;
    FixedPoint point("m");
    GLPopupOverlay popup;
    popup.SetClock(PopupTestClock);
    popup.SetInfoWindowProvider(provider);
    popup.ShowFor(&point);
    for (const auto& frame : run.frames) {
      g_popupNowMs = frame.first;
      popup.Draw();  // no map: only the refresh check runs
      EXPECT_EQ(frame.second, provider->windowAsks) << run.what << " at " << frame.first;
    }
  }
}

// A pop-up in its own container over the flat map; the point at the map
// centre, so at screen (64, 64).
class PopupFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
    ASSERT_TRUE(scene_.Open()) << "the frame is incomplete";
    provider_ = std::make_shared<CountingProvider>();
    provider_->giveWindow = true;
    provider_->windowImage = SolidImage(131500, 20, 10, 0, 255, 0);
    popup_.SetInfoWindowProvider(provider_);
    ASSERT_TRUE(scene_.container->Add(&options_, &popup_));
  }
  void TearDown() override {
    if (scene_.container != nullptr) scene_.container->Remove(&options_);
  }
  void DrawFrame() { scene_.DrawFrame(orvo_common::kPopupOverlayLevel); }

  orvo_point_test::FlatMapScene scene_;
  std::shared_ptr<CountingProvider> provider_;
  GLPopupOverlayOptions options_;
  GLPopupOverlay popup_;
};

bool IsWindowGreen(const orvo_render_test::Rgba& p) { return p.r == 0 && p.g == 255 && p.b == 0 && p.a == 255; }
bool IsWindowClear(const orvo_render_test::Rgba& p) { return p.r == 0 && p.g == 0 && p.b == 0 && p.a == 0; }

TEST_F(PopupFixture, TheWindowIsDrawnUprightAboveItsPointAndTapsHitWhatIsDrawn) {
  FixedPoint point("m");
  point.SetWindowOffset(0, -12);  // with the 2 px pad the window sits 10 px up
  DrawFrame();
  EXPECT_TRUE(IsWindowClear(PointFrame::At(64, 50)));  // nothing shown: not drawn
  popup_.ShowFor(&point);
  DrawFrame();
  // 20 x 10 at anchor (0.5, 1) with its bottom 10 px above the point: x 54..73,
  // y 44..53.
  struct Probe {
    int x, y;
    bool covered;
  };
  const Probe probes[] = {{54, 44, true},  {73, 53, true},  {64, 48, true},  {53, 48, false},
                          {74, 48, false}, {64, 43, false}, {64, 54, false}, {64, 64, false}};
  for (const Probe& p : probes) {
    EXPECT_EQ(p.covered, IsWindowGreen(PointFrame::At(p.x, p.y))) << p.x << "," << p.y;
    EXPECT_EQ(p.covered, popup_.HitTest(p.x, p.y)) << p.x << "," << p.y;
  }
  const GLPopupWindowRect r = popup_.HitRect();
  EXPECT_EQ((std::vector<int32_t>{54, 44, 20, 10}), (std::vector<int32_t>{r.left, r.top, r.width, r.height}));

  // The same image (same id) again keeps its texture; a new one makes one.
  EXPECT_EQ(1, popup_.TexturesMade());
  popup_.Update();
  DrawFrame();
  EXPECT_EQ(1, popup_.TexturesMade());
  provider_->windowImage = SolidImage(131501, 20, 10, 0, 255, 0);
  popup_.Update();
  DrawFrame();
  EXPECT_EQ(2, popup_.TexturesMade());

  // Hidden, nothing is drawn and nothing is hit.
  popup_.Hide();
  DrawFrame();
  EXPECT_TRUE(IsWindowClear(PointFrame::At(64, 48)));
  EXPECT_FALSE(popup_.HitTest(64, 48));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
