// The widget overlay with its canvas and shared pictures, the traffic bar
// and the scale line, checked through the commands they record.
#include "overlay/core/map_widget_overlay.h"

#include <gtest/gtest.h>
#include <math.h>

#include <map>
#include <string>
#include <vector>

#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_widget_scaleline_overlay_item.h"
#include "overlay/core/map_widget_tmcbar_overlay_item.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace {

using canvas_2d::CanvasCall;
using canvas_2d::CanvasOp;

// Drives the widget overlay without a GL context: each layout pass records canvas commands, and
// the tests read those commands and the widgets' computed rectangles. A base fixture owns the
// view, the picture source and the overlay, and notes when the canvas is created and destroyed;
// the traffic bar and scale line fixtures build on it, install the canvas and add their widget.
// The canvas is made by the first frame, so code that needs its context has to call frame()
// before. Zoom, ratio, day or night and both clocks are plain values that tests change between
// frames.
constexpr double kEquatorRow = 134217728.0;  // 2^27: the equator in level-20 world units

class WidgetPosture : public point_test::FlatPosture {
 public:
  void getViewport(int32_t& left, int32_t& top, int32_t& w, int32_t& h) const override {
    left = 0;
    top = 0;
    w = 1080;
    h = 1920;
  }
  float getMapZoomScale() const override { return ratio; }
  float getScreenLogicalScale() const override { return logical; }
  // Divides the scale line's length: doubling it halves the bar, and values that are not positive
  // and finite leave it undrawn.
  float ratio = 1.0f;
  float logical = 3.0f;
};

class WidgetView : public overlay_test::CountingMapView {
 public:
  // The 3 comes back as the engine id the canvas creator is called with.
  WidgetView() : CountingMapView(3) {}
  IMapViewPosture* getPosture() const override { return const_cast<WidgetPosture*>(&posture); }
  MapModeState getMapModeTimeState(bool) override {
    MapModeState s;
    // In this view a mapTime of 1 stands for night and 0 for day.
    s.mapTime = night ? 1 : 0;
    return s;
  }
  WidgetPosture posture;
  bool night = false;
};

// Pictures by URI: a w x h opaque image, counted per request.
struct PictureSource {
  std::map<std::string, std::pair<uint16_t, uint16_t>> sizes;
  int32_t requests = 0;
  WidgetImageRequest lastRequest;
  // Leaves the pixel data one byte short, 63 bytes for a 4 x 4 picture, so that the load succeeds
  // but the canvas refuses the image.
  bool shortPixels = false;
  vitrel::SmartPtr<WidgetImage> load(const WidgetTexParam& in, const WidgetImageRequest& request) {
    // Counted before the lookup, so a URI without a picture counts as a request too.
    ++requests;
    lastRequest = request;
    auto image = vitrel::MakeSmart<WidgetImage>();
    auto it = sizes.find(in.uri);
    if (it == sizes.end()) return image;  // not valid
    image->valid = true;
    image->width = it->second.first;
    image->height = it->second.second;
    image->pixels.assign(static_cast<size_t>(image->width) * image->height * 4 - (shortPixels ? 1 : 0), 255);
    return image;
  }
};

// The default context is not 0 because the overlay turns down a context of 0 before it reaches the
// loader.
WidgetTexParam Pic(const std::string& uri, int64_t ctx = 5) {
  WidgetTexParam p;
  p.uri = uri;
  p.jsCtx = ctx;
  return p;
}

// A widget that records the taps it is given.
class TapWidget : public MapWidgetOverlayItem {
 public:
  TapWidget(int32_t priority, bool lock) : MapWidgetOverlayItem(priority, lock) {}
  // Receives the position as the overlay passes it on, already cut to whole pixels.
  void onWidgetClick(float x, float y) override { taps.push_back({x, y}); }
  std::vector<std::pair<float, float>> taps;
};

// SetUp leaves out the canvas, so that a test can also check an overlay without one. Tests that
// draw call installCanvas before their first frame.
class WidgetOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_ = CreateOverlayByType(kMapOverlayTypeWidget, true);
    ASSERT_TRUE(overlay_);
    widgets_ = dynamic_cast<MapWidgetOverlay*>(overlay_->getImpl());
    ASSERT_NE(widgets_, nullptr);
    widgets_->setMapView(&view_);
    widgets_->setImageLoader(
        [this](const WidgetTexParam& in, const WidgetImageRequest& r) { return pictures_.load(in, r); });
  }
  void TearDown() override {
    // Makes a second call harmless for a test that runs TearDown by hand and then clears widgets_;
    // it also covers a SetUp that stopped early.
    if (widgets_ == nullptr) return;
    for (auto& item : items_) item->getImpl()->setOwner(nullptr);
    items_.clear();
    widgets_->setMapView(nullptr);
  }
  void installCanvas() {
    widgets_->setCanvasViewCreator([this](int32_t engine, int32_t size, const std::string& name) {
      created_.push_back({engine, size, name});
      return std::make_unique<canvas_2d::CanvasView>(engine, size, name);
    });
    // The overlay gives up ownership here, and the view is freed when the lambda returns. The
    // images are counted before that, which shows whether the overlay deleted them first.
    widgets_->setCanvasViewDestroyer([this](std::unique_ptr<canvas_2d::CanvasView> view) {
      ++destroyed_;
      auto* ctx = static_cast<canvas_2d::RecordingCanvasContext*>(view->getContext(0));
      imagesAtDestruction_ = static_cast<int32_t>(ctx->imageCount());
    });
  }
  template <class T>
  T* addWidget() {
    auto wrap = vitrel::MakeSmart<MapOverlayItemProxyOf<T>>(0, true);
    EXPECT_TRUE(widgets_->addItemInner(wrap));
    items_.push_back(wrap);
    return wrap->impl();
  }
  // One frame; the commands it recorded.
  std::vector<CanvasCall> frame() {
    widgets_->Layout(&layout_);
    // Returned by value, so the commands of one frame stay available after the next one is laid
    // out. Without a canvas the result is empty.
    return widgets_->getCanvasView() != nullptr ? widgets_->getCanvasView()->lastFrame() : std::vector<CanvasCall>();
  }
  canvas_2d::RecordingCanvasContext* context() {
    // Needs a canvas, so a frame has to come first.
    return static_cast<canvas_2d::RecordingCanvasContext*>(widgets_->getCanvasContext());
  }

  struct Creation {
    int32_t engine;
    int32_t size;
    std::string name;
  };
  WidgetView view_;
  PictureSource pictures_;
  MapOverlayWrap overlay_;
  MapWidgetOverlay* widgets_ = nullptr;
  std::vector<MapOverlayItemWrap> items_;
  std::vector<Creation> created_;
  int32_t destroyed_ = 0;
  // Starts at -1, so a destroyer that never ran cannot be mistaken for one that found no images.
  int32_t imagesAtDestruction_ = -1;
  // A layout pass without a framework: the frame is recorded, not drawn.
  vitrel::LayoutParameter layout_;
};

// Keeps the recorded order, which lets tests address a command by its position, such as the last
// image drawn.
std::vector<CanvasCall> Only(const std::vector<CanvasCall>& frame, CanvasOp op) {
  std::vector<CanvasCall> out;
  for (const CanvasCall& c : frame)
    if (c.op == op) out.push_back(c);
  return out;
}

TEST_F(WidgetOverlayTest, WithoutACreatorNothingIsMadeButSettersWork) {
  TapWidget* w = addWidget<TapWidget>();
  w->setShown(true);
  w->setWidgetSize(10, 20);
  // The layout pass runs without a canvas creator and records nothing; the widget's own state is
  // still kept.
  EXPECT_TRUE(frame().empty());
  EXPECT_EQ(widgets_->getCanvasView(), nullptr);
  EXPECT_TRUE(w->isShown());
}

TEST_F(WidgetOverlayTest, TheFirstFrameMakesTheCanvasAndEachFrameIsBracketed) {
  installCanvas();
  const std::vector<CanvasCall> f = frame();
  // The creator is called by the first frame, not when it is installed, and the second frame below
  // reuses the view.
  ASSERT_EQ(created_.size(), 1u);
  EXPECT_EQ(created_[0].engine, 3);
  EXPECT_EQ(created_[0].size, kWidgetCanvasSize);
  EXPECT_EQ(created_[0].name, "skarn");
  canvas_2d::CanvasView* canvas = widgets_->getCanvasView();
  // The colour is left alone so that what was drawn before stays visible under the widgets, while
  // depth and stencil start fresh.
  EXPECT_FALSE(canvas->clearsColor());
  EXPECT_TRUE(canvas->clearsDepth());
  EXPECT_TRUE(canvas->clearsStencil());
  EXPECT_EQ(canvas->getViewport().width, 1080);
  EXPECT_EQ(canvas->getViewport().height, 1920);
  // There are no widgets, so only the bracket remains: save, restore and flush.
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].op, CanvasOp::kSave);
  EXPECT_EQ(f[1].op, CanvasOp::kRestore);
  EXPECT_EQ(f[2].op, CanvasOp::kRenderFlush);
  frame();
  EXPECT_EQ(created_.size(), 1u);
  EXPECT_EQ(canvas->getFrameCount(), 2);
}

TEST_F(WidgetOverlayTest, PicturesAreLoadedOncePerUriAndRefusedWithoutContext) {
  installCanvas();
  frame();
  pictures_.sizes["car"] = {4, 2};
  canvas_2d::ICanvasContext* ctx = widgets_->getCanvasContext();
  MapWidgetTexParam a, b, none;
  // A context of 0 and an empty URI are both turned down before the loader is asked, so the
  // request count stays 0.
  EXPECT_FALSE(widgets_->getWidgetImg(ctx, Pic("car", 0), none));
  EXPECT_FALSE(widgets_->getWidgetImg(ctx, Pic("", 5), none));
  EXPECT_EQ(pictures_.requests, 0);
  ASSERT_TRUE(widgets_->getWidgetImg(ctx, Pic("car"), a));
  ASSERT_TRUE(widgets_->getWidgetImg(ctx, Pic("car"), b));
  EXPECT_EQ(pictures_.requests, 1);
  EXPECT_EQ(pictures_.lastRequest.firstWord, kWidgetRequestFirstWord);
  EXPECT_EQ(pictures_.lastRequest.option, kWidgetRequestOption);
  EXPECT_EQ(pictures_.lastRequest.kind, kWidgetRequestKind);
  EXPECT_EQ(pictures_.lastRequest.jsCtx, 5);
  EXPECT_EQ(a.textureID, 2);  // the first id
  EXPECT_EQ(b.textureID, a.textureID);
  EXPECT_EQ(a.imageWidth, 4);
  EXPECT_EQ(a.imageHeight, 2);
  EXPECT_NE(a.key, 0u);
  // A picture the loader cannot deliver, and one the canvas refuses.
  EXPECT_FALSE(widgets_->getWidgetImg(ctx, Pic("missing"), none));
  pictures_.sizes["short"] = {4, 4};
  pictures_.shortPixels = true;
  EXPECT_FALSE(widgets_->getWidgetImg(ctx, Pic("short"), none));
  EXPECT_EQ(none.textureID, 0);
  // Only "car" is cached; neither the missing picture nor the refused one leaves an entry behind.
  EXPECT_EQ(widgets_->getCachedImageCount(), 1u);
  pictures_.shortPixels = false;
  EXPECT_TRUE(widgets_->getWidgetImg(ctx, Pic("short"), none));
  // One request each for "car", "missing" and the short picture, and a fourth because the failed
  // one is loaded again. The second get of "car" came from the cache.
  EXPECT_EQ(pictures_.requests, 4);
}

TEST_F(WidgetOverlayTest, AnImageLivesUntilItsLastHolderGivesItBack) {
  installCanvas();
  frame();
  pictures_.sizes["logo"] = {8, 8};
  canvas_2d::ICanvasContext* ctx = widgets_->getCanvasContext();
  MapWidgetTexParam first, second;
  ASSERT_TRUE(widgets_->getWidgetImg(ctx, Pic("logo"), first));
  // Each successful get counts as one holder, so the same image now needs two calls of
  // delWidgetImg.
  ASSERT_TRUE(widgets_->getWidgetImg(ctx, Pic("logo"), second));
  const int32_t id = first.textureID;
  // Giving the image back clears the caller's id and key at once, but the image itself stays for
  // the second holder.
  widgets_->delWidgetImg(ctx, first);
  EXPECT_EQ(first.textureID, 0);
  EXPECT_EQ(first.key, 0u);
  EXPECT_NE(context()->findImage(id), nullptr);
  widgets_->delWidgetImg(ctx, second);
  EXPECT_EQ(context()->findImage(id), nullptr);
  EXPECT_EQ(widgets_->getCachedImageCount(), 0u);
  // Deleting again (id 0) changes nothing.
  widgets_->delWidgetImg(ctx, second);
  MapWidgetTexParam again;
  ASSERT_TRUE(widgets_->getWidgetImg(ctx, Pic("logo"), again));
  EXPECT_GT(again.textureID, id);  // ids are not reused
}

TEST_F(WidgetOverlayTest, UntakenTapsReachTheWidgetsInWholePixels) {
  TapWidget* a = addWidget<TapWidget>();
  TapWidget* b = addWidget<TapWidget>();
  std::vector<OverlayFocusInfo> results;
  // The tap is passed to both widgets and still reported as not taken. Positions are cut, not
  // rounded: 10.7 becomes 10.
  EXPECT_FALSE(widgets_->onScreenTap(10.7f, 20.2f, results));
  ASSERT_EQ(a->taps.size(), 1u);
  EXPECT_EQ(a->taps[0].first, 10.0f);
  EXPECT_EQ(a->taps[0].second, 20.0f);
  EXPECT_EQ(b->taps.size(), 1u);
  // A coordinate that is not a number reaches no widget, so the tap count stays at 1.
  EXPECT_FALSE(widgets_->onScreenTap(NAN, 1.0f, results));
  EXPECT_EQ(a->taps.size(), 1u);
}

TEST_F(WidgetOverlayTest, DestroyingTheOverlayDeletesItsImagesAndHandsTheCanvasBack) {
  installCanvas();
  frame();
  pictures_.sizes["x"] = {2, 2};
  MapWidgetTexParam tex;
  ASSERT_TRUE(widgets_->getWidgetImg(widgets_->getCanvasContext(), Pic("x"), tex));
  ASSERT_EQ(context()->imageCount(), 1u);
  // Called by hand to detach the view before the overlay goes. The test's image is deliberately
  // not given back, so the overlay has to delete it itself.
  TearDown();
  // Turns the TearDown that gtest runs later into a no-op.
  widgets_ = nullptr;
  overlay_ = nullptr;
  EXPECT_EQ(destroyed_, 1);
  EXPECT_EQ(imagesAtDestruction_, 0);
}

TEST(WidgetColorTest, ArgbComponentsInTheUnitRange) {
  // Red, green and blue go to x, y and z and alpha to w, each divided by 255: 0x33 is 51, which
  // gives 0.2.
  const canvas_2d::Vector4f c = MapWidgetOverlayItem::colorFromArgb(0x80FF3300u);
  EXPECT_FLOAT_EQ(c.x, 1.0f);
  EXPECT_FLOAT_EQ(c.y, 0x33 / 255.0f);
  EXPECT_FLOAT_EQ(c.z, 0.0f);
  EXPECT_FLOAT_EQ(c.w, 0x80 / 255.0f);
}

TEST(CanvasViewTest, SettingsAreClamped) {
  canvas_2d::CanvasView view(0, 512, "skarn");
  // A height of 0 is raised to 1, so the viewport is never empty.
  view.setViewport(0, 0, 1, 0);
  EXPECT_EQ(view.getViewport().width, 1);
  EXPECT_EQ(view.getViewport().height, 1);
  // Values close to either end snap to it: 0.005 becomes 0 and 0.995 becomes 1, while 0.5 is kept.
  view.setUnitValue(0.005f);
  EXPECT_EQ(view.getUnitValue(), 0.0f);
  view.setUnitValue(0.995f);
  EXPECT_EQ(view.getUnitValue(), 1.0f);
  view.setUnitValue(0.5f);
  EXPECT_EQ(view.getUnitValue(), 0.5f);
  // Index 1 has no context, while repeated calls for index 0 return the same one.
  EXPECT_EQ(view.getContext(1), nullptr);
  EXPECT_EQ(view.getContext(0), view.getContext(0));
  // Ids below 1, ids in use and short pixel data are refused.
  canvas_2d::ICanvasContext* ctx = view.getContext(0);
  // A 2 x 2 RGBA image needs 2 * 2 * 4 = 16 bytes, so 15 is one too few.
  unsigned char px[16] = {};
  EXPECT_FALSE(ctx->createImage(0, 2, 2, canvas_2d::kImageFormatRGBA8888, px, 16, true, true));
  EXPECT_FALSE(ctx->createImage(3, 2, 2, canvas_2d::kImageFormatRGBA8888, px, 15, true, true));
  EXPECT_TRUE(ctx->createImage(3, 2, 2, canvas_2d::kImageFormatRGBA8888, px, 16, true, true));
  EXPECT_FALSE(ctx->createImage(3, 1, 1, canvas_2d::kImageFormatRGBA8888, nullptr, 0, true, true));
  EXPECT_FALSE(view.DrawFrame(nullptr));
}

// ---------------------------------------------------------------------------
// Traffic bar

int64_t g_wall = 0;
// The bar takes its clocks as plain functions, which cannot capture a fixture, hence the globals.
// The label's display time follows the wall clock and the mode animation the monotonic one.
int64_t g_mono = 0;
int64_t WallClock() { return g_wall; }
int64_t MonoClock() { return g_mono; }

// Leaves the rectangle as it is; since it arrives by reference, a derived listener can move the
// segment area.
class RecordingBarListener : public TMCBarListener {
 public:
  void onBarRect(TMCBarRect& rect) override {
    ++rects;
    (void)rect;
  }
  void onCarPosition(int32_t x, int32_t y) override { car = {x, y}; }
  void onDisplayModeChanged(bool whole) override { modes.push_back(whole); }
  int32_t rects = 0;
  std::pair<int32_t, int32_t> car;
  std::vector<bool> modes;
};

class TMCBarTest : public WidgetOverlayTest {
 protected:
  void SetUp() override {
    WidgetOverlayTest::SetUp();
    installCanvas();
    // The clocks are globals, so they are set again here to keep one test's time out of the next.
    g_wall = 1000000;
    g_mono = 5000;
    bar_ = addWidget<MapWidgetTMCBarOverlayItem>();
    bar_->setClocks(&WallClock, &MonoClock);
    bar_->setWidgetPosition(1000, 200);
    bar_->setWidgetSize(16, 300);
    bar_->setShown(true);
    bar_->setListener(&listener_);
  }
  // Each segment is a status followed by its length, in the same unit as total and remain.
  void data(uint32_t total, uint32_t remain, std::vector<TMCSegment> segments) {
    TMCBarData d;
    d.total = total;
    d.remain = remain;
    d.segments = std::move(segments);
    bar_->setTMCData(d);
  }
  MapWidgetTMCBarOverlayItem* bar_ = nullptr;
  RecordingBarListener listener_;
};

TEST_F(TMCBarTest, DefaultsPlaceBarAndCar) {
  data(1000, 1000, {{1, 1000}});
  frame();
  const TMCBarRect bar = bar_->getBarRect();
  EXPECT_EQ(bar.left, 1000);
  EXPECT_EQ(bar.right, 1016);
  EXPECT_EQ(bar.top, 200);
  EXPECT_EQ(bar.bottom, 454);
  // The car is 64 wide and centred on the bar, 1008 - 32 to 1008 + 32. The listener is given that
  // centre, not the car's left edge.
  const TMCBarRect car = bar_->getCarRect();
  EXPECT_EQ(car.left, 976);
  EXPECT_EQ(car.right, 1040);
  EXPECT_EQ(listener_.car.first, 1008);
}

TEST_F(TMCBarTest, WholeModeFillsTheRemainingShare) {
  std::map<WidgetStyleMode, WidgetTMCBarParam> params;
  params[kWidgetStyleModeDefault].statusColors[2] = 0xFF00FF00u;
  bar_->setParam(params, true);
  data(1000, 250, {{2, 150}, {3, 100}});
  const std::vector<CanvasCall> f = frame();
  // 254 * 250 / 1000 = 63.5, cut to 63.
  EXPECT_EQ(bar_->getSegmentArea().bottom, 263);  // 200 + 254 / 4
  const std::vector<TMCSegmentRect> rects = bar_->getSegmentRects();
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].y0, 200);
  EXPECT_EQ(rects[0].y1, 237);  // 200 + 0.6 x 63
  EXPECT_EQ(rects[1].y0, 237);
  // The last segment ends exactly at the area's end, so cutting 37.8 to 37 for the first leaves no
  // gap.
  EXPECT_EQ(rects[1].y1, 263);
  EXPECT_FLOAT_EQ(rects[0].color.y, 1.0f);
  // A status without a colour gets alpha 0, so the background shows there.
  EXPECT_EQ(rects[1].color.w, 0.0f);  // no colour for status 3
  EXPECT_EQ(bar_->getCarRect().top, 263 - 38);
  // Background, the clipped segments and the outline.
  EXPECT_EQ(Only(f, CanvasOp::kRoundedRect).size(), 3u);
  EXPECT_EQ(Only(f, CanvasOp::kRect).size(), 2u);
  EXPECT_EQ(Only(f, CanvasOp::kClip).size(), 1u);
  EXPECT_EQ(Only(f, CanvasOp::kStroke).size(), 1u);
  // In the other mode the remaining route fills the bar, with no background.
  bar_->setDisplayMode(false, false);
  bar_->setTMCData({1000, 250, {{2, 150}, {3, 100}}});
  const std::vector<CanvasCall> other = frame();
  EXPECT_EQ(bar_->getSegmentArea().bottom, 454);
  EXPECT_EQ(Only(other, CanvasOp::kRoundedRect).size(), 2u);
}

TEST_F(TMCBarTest, TheCarInsetShortensTheBarAndTheCarStaysNearIt) {
  bar_->enableCarInset();
  data(1000, 1000, {{1, 1000}});
  frame();
  // 254 - 0.56 x 64 + 3 = 221.16; the car 0.22 x 64 - 3 above the end, then
  // held within 14.08 below the bar: bottom 468.
  EXPECT_EQ(bar_->getSegmentArea().bottom, 421);
  EXPECT_EQ(bar_->getCarRect().bottom, 468);
  EXPECT_EQ(bar_->getCarRect().top, 404);
  // The host may move the segment area.
  struct Shrink : RecordingBarListener {
    void onBarRect(TMCBarRect& rect) override { rect.top += 100; }
  } shrink;
  bar_->setListener(&shrink);
  bar_->setDisplayMode(false, false);
  data(1000, 500, {{1, 500}});
  frame();
  // Only the segment area follows the listener; the bar rectangle below keeps its top at 200.
  EXPECT_EQ(bar_->getSegmentArea().top, 300);
  EXPECT_EQ(bar_->getSegmentArea().bottom, 454);
  EXPECT_EQ(bar_->getBarRect().top, 200);
  // The listener is a local that goes away before the bar, which holds a plain pointer to it.
  bar_->setListener(nullptr);
}

TEST_F(TMCBarTest, NoTotalOrNoRemainDividesNothing) {
  data(0, 0, {{1, 10}});
  frame();
  EXPECT_TRUE(bar_->getSegmentRects().empty());
  bar_->setDisplayMode(false, true);  // a share of no total
  // The segments add up to 30 while remain is 0. Nothing is divided by it: both collapse at the
  // bar's top, y 200.
  data(1000, 0, {{1, 10}, {2, 20}});
  frame();
  for (const TMCSegmentRect& r : bar_->getSegmentRects()) {
    EXPECT_EQ(r.y0, 200);
    EXPECT_EQ(r.y1, 200);
  }
  // Long past the animation's end, so the area has settled on the full bar.
  g_mono += 1000;
  frame();
  EXPECT_FALSE(bar_->isAnimating());
  EXPECT_EQ(bar_->getSegmentArea().bottom, 454);
}

TEST_F(TMCBarTest, TheModeAnimationRunsOnTheMonotonicClock) {
  data(1000, 500, {{1, 500}});
  frame();
  EXPECT_EQ(bar_->getSegmentArea().bottom, 327);  // 200 + 254 / 2
  bar_->setDisplayMode(false, true);
  frame();  // starts at this frame's time
  EXPECT_TRUE(bar_->isAnimating());
  EXPECT_EQ(bar_->getSegmentArea().bottom, 327);
  // At exactly 225 the area has reached its final size but the animation still counts as running;
  // it ends in the first frame beyond that.
  g_mono += 225;
  frame();
  EXPECT_TRUE(bar_->isAnimating());
  EXPECT_EQ(bar_->getSegmentArea().bottom, 454);
  g_mono += 1;
  frame();
  EXPECT_FALSE(bar_->isAnimating());
  EXPECT_EQ(bar_->getSegmentArea().bottom, 454);
}

// Each hit reports the mode to the listener, whether it changed or not. A tap switches the mode
// only while the label is visible; otherwise it just brings the label up. A miss does neither.
TEST_F(TMCBarTest, TapsShowTheLabelThenSwitchTheMode) {
  data(1000, 500, {{1, 500}});
  frame();
  struct Step {
    int64_t after;
    float x, y;
    bool whole;
    // Total number of reports so far, not the number caused by this step.
    size_t reports;
  };
  const Step steps[] = {
      {0, 1008, 300, true, 1},       // shows the label
      {5000, 1008, 300, false, 2},   // switches
      {31000, 1008, 300, false, 3},  // the label had gone: shows it again
      {1000, 985, 300, true, 4},     // within the margin left of the bar
      {1000, 900, 300, true, 4},     // a miss
  };
  for (const Step& s : steps) {
    g_wall += s.after;
    bar_->onWidgetClick(s.x, s.y);
    EXPECT_EQ(bar_->isWholeMode(), s.whole) << s.after;
    EXPECT_EQ(listener_.modes.size(), s.reports) << s.after;
  }
  // The last hit was 1000 ago, well within the 30000 for which the label stays.
  EXPECT_TRUE(bar_->isWholeTextVisible());
}

TEST_F(TMCBarTest, TheLabelComesFromTheStripCellOfDayAndMode) {
  std::map<WidgetStyleMode, WidgetTMCBarParam> params;
  params[kWidgetStyleModeDefault].wholeTextImage = Pic("strip");
  bar_->setParam(params, true);
  pictures_.sizes["strip"] = {112, 20};  // four cells of 28
  data(1000, 500, {{1, 500}});
  struct Case {
    bool night;
    bool whole;
    float sx;
  };
  // The cell is 2 for night plus 1 for the mode that is not whole, times 28: night and whole gives
  // 56, night and not whole 84. The mixed order means each step has to pick its cell anew.
  const Case cases[] = {{true, true, 56.0f}, {false, false, 28.0f}, {false, true, 0.0f}, {true, false, 84.0f}};
  bar_->onWidgetClick(1008, 300);  // shows the label
  for (const Case& c : cases) {
    view_.night = c.night;
    bar_->setDisplayMode(c.whole, false);
    const std::vector<CanvasCall> images = Only(frame(), CanvasOp::kDrawImage);
    ASSERT_FALSE(images.empty());
    // The label is the last image of the frame. Its left edge is 1000 + 16 - 56 + 4 = 964, and the
    // 28 wide cell is stretched to 56.
    const CanvasCall& label = images.back();
    EXPECT_EQ(label.args[0], c.sx);
    EXPECT_EQ(label.args[2], 28.0f);
    EXPECT_EQ(label.args[4], 1000 + 16 - 56 + 4);
    EXPECT_EQ(label.args[5], 454 + 12);
    EXPECT_FLOAT_EQ(label.args[6], 56.0f);  // drawn textWidth wide
  }
  // The label is gone once exactly 30000 have passed. No car picture is set, so the frame draws no
  // image at all.
  g_wall += 30000;
  EXPECT_TRUE(Only(frame(), CanvasOp::kDrawImage).empty());
  EXPECT_FALSE(bar_->isWholeTextVisible());
}

TEST_F(TMCBarTest, AMissingStyleKeepsTheCurrentParameters) {
  std::map<WidgetStyleMode, WidgetTMCBarParam> params;
  params[kWidgetStyleModeDefault].borderWidth = 9;
  // The second argument decides whether the map is stored. Without it the lookup finds no entry
  // and the default border stays.
  bar_->setParam(params, false);  // not stored: nothing found
  EXPECT_EQ(bar_->getCurrentParam().borderWidth, kTMCBarDefaultBorderWidth);
  bar_->setParam(params, true);
  EXPECT_EQ(bar_->getCurrentParam().borderWidth, 9u);
  bar_->setStyleMode(4);
  params[4].borderWidth = 2;
  // Nothing is stored for style 4, so the bar keeps the parameters it last found, with a border of
  // 9.
  bar_->setParam({}, false);
  EXPECT_EQ(bar_->getCurrentParam().borderWidth, 9u);
}

TEST_F(TMCBarTest, TheCarIsSharedAndReloadedOnRequest) {
  std::map<WidgetStyleMode, WidgetTMCBarParam> params;
  params[kWidgetStyleModeDefault].carImage = Pic("car");
  bar_->setParam(params, true);
  pictures_.sizes["car"] = {64, 64};
  data(1000, 500, {{1, 500}});
  std::vector<CanvasCall> images = Only(frame(), CanvasOp::kDrawImage);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].args[4], 976.0f);
  EXPECT_EQ(images[0].args[7], 64.0f);
  // The second frame draws the car from the picture already loaded, so the count stays at 1 until
  // a reload is requested.
  frame();
  EXPECT_EQ(pictures_.requests, 1);
  bar_->requestCarTextureUpdate();
  frame();
  EXPECT_EQ(pictures_.requests, 2);
  bar_->setDrawCar(false);
  EXPECT_TRUE(Only(frame(), CanvasOp::kDrawImage).empty());
}

// ---------------------------------------------------------------------------
// Scale line

class ScaleLineTest : public WidgetOverlayTest {
 protected:
  void SetUp() override {
    WidgetOverlayTest::SetUp();
    installCanvas();
    // The digit picture of 50 x 20 holds ten cells of 10 x 10. The two units differ in width, so a
    // test can tell them apart by the source width of the draw call.
    pictures_.sizes = {{"digits", {50, 20}}, {"m", {12, 10}}, {"km", {14, 10}}, {"logo", {30, 20}}};
    line_ = addWidget<MapWidgetScaleLineOverlayItem>();
    WidgetScaleLineParam p;
    p.lineWidth = 2.0f;
    p.haloWidth = 4.0f;
    p.digitsDay = Pic("digits");
    p.digitsNight = Pic("digits");
    p.meterDay = Pic("m");
    p.meterNight = Pic("m");
    p.kilometerDay = Pic("km");
    p.kilometerNight = Pic("km");
    p.logoDay = Pic("logo");
    p.logoNight = Pic("logo");
    line_->setParam(p);
    line_->setLogoEnabled(false);
    line_->setWidgetPosition(20, 100);
    line_->setWidgetSize(30, 20);
    line_->setShown(true);
    view_.posture.cy = kEquatorRow;
    view_.posture.zoom = 15.0f;
  }
  MapWidgetScaleLineOverlayItem* line_ = nullptr;
};

TEST(ScaleLineIndexTest, ZoomLevelsPickTheirDistances) {
  // From zoom 1 on the index is the whole part of the zoom less one, capped at 21: 21.9 gives 20
  // and 25 gives 21. Zooms below 1 and NAN fall back to 2.
  const std::pair<float, int32_t> cases[] = {{0.5f, 2},   {1.0f, 0},   {2.5f, 1},   {3.0f, 2}, {15.0f, 14},
                                             {21.9f, 20}, {22.0f, 21}, {25.0f, 21}, {NAN, 2}};
  for (const auto& c : cases) EXPECT_EQ(ScaleLineIndex(c.first), c.second) << c.first;
  EXPECT_EQ(kScaleLineDistances[14], 200);
}

TEST(ScaleLineLengthTest, GroundDistancePerPixelFollowsLatitudeAndRatio) {
  // A pixel at zoom 15 covers 32 level-20 units of 0.1493 m each, 4.777 m in all, so 200 m take
  // 41.86 pixels.
  EXPECT_EQ(static_cast<int32_t>(ComputeScaleLineLength(200, 20.0f, kEquatorRow, 15.0f, 1.0f)), 41);
  // 60 degrees north: Mercator y = R ln tan(pi/4 + lat/2).
  const double mercator = 6378137.0 * log(tan(M_PI / 4 + (60.0 * M_PI / 180.0) / 2));
  // Rows count southwards from the top of the world, so the distance is taken from the northern
  // edge and divided by the metres of one unit.
  const double row = (20037508.342789244 - mercator) / (40075016.68557849 / 268435456.0);
  const float equator = ComputeScaleLineLength(200, 20.0f, kEquatorRow, 15.0f, 1.0f);
  // At 60 degrees the cosine is 0.5: a pixel covers half the ground, and the same distance takes
  // twice the pixels.
  EXPECT_NEAR(ComputeScaleLineLength(200, 20.0f, row, 15.0f, 1.0f) / equator, 2.0, 0.01);
  EXPECT_NEAR(ComputeScaleLineLength(200, 20.0f, kEquatorRow, 15.0f, 2.0f), equator / 2, 0.01);
  // A ratio that cannot be divided by gives a negative length, which tells the caller to draw
  // nothing.
  for (float ratio : {0.0f, -1.0f, NAN, INFINITY})
    EXPECT_LT(ComputeScaleLineLength(200, 20.0f, kEquatorRow, 15.0f, ratio), 0.0f) << ratio;
  EXPECT_LT(ComputeScaleLineLength(200, 20.0f, NAN, 15.0f, 1.0f), 0.0f);
}

TEST_F(ScaleLineTest, AtZoomFifteenOnTheEquatorTheBarIsTwoHundredMetres) {
  const std::vector<CanvasCall> f = frame();
  EXPECT_EQ(line_->getNiceDistance(), 200);
  EXPECT_EQ(line_->getScaleLineLength(), 41);
  const std::vector<CanvasCall> images = Only(f, CanvasOp::kDrawImage);
  ASSERT_EQ(images.size(), 4u);  // three digits and the unit
  // Digits 2, 0, 0 from their cells (10 x 10) of the digit picture.
  EXPECT_EQ(images[0].args[0], 20.0f);
  // The first argument is the source x: digit 2 comes from 2 * 10 = 20, both zeros from 0.
  EXPECT_EQ(images[1].args[0], 0.0f);
  EXPECT_EQ(images[2].args[0], 0.0f);
  EXPECT_EQ(images[3].args[2], 12.0f);  // the metre picture
  // Display scale 1 (display 3): the text (42 wide) is longer than the
  // bar (41), so it starts at the anchor instead of being centred.
  EXPECT_EQ(images[0].args[4], 20.0f);
  // Halo and main pass by day: six strokes, the bar from x 20 to 61.
  const std::vector<CanvasCall> moves = Only(f, CanvasOp::kMoveTo);
  // Each pass has three strokes, the bar and its two ticks. Indices 0 to 2 belong to the halo and
  // 3 to 5 to the main pass checked below.
  ASSERT_EQ(moves.size(), 6u);
  const std::vector<CanvasCall> lines = Only(f, CanvasOp::kLineTo);
  EXPECT_EQ(lines[5].args[0], 20.0f);
  EXPECT_EQ(moves[4].args[0], 61.0f);
  EXPECT_EQ(moves[3].args[1], 100 + 10 - 3.0f);
  // At night only the main pass.
  view_.night = true;
  EXPECT_EQ(Only(frame(), CanvasOp::kMoveTo).size(), 3u);
}

TEST_F(ScaleLineTest, TextAndUnitFollowTheTableDistance) {
  struct Case {
    float zoom;
    std::vector<float> digitOrigins;  // source x, y pairs
    const char* unit;
  };
  // 1,000,000 m as 1000 km; 500 m; 25 m (digit 5 on the second row).
  const Case cases[] = {
      {3.0f, {10, 0, 0, 0, 0, 0, 0, 0}, "km"}, {14.0f, {0, 10, 0, 0, 0, 0}, "m"}, {18.0f, {20, 0, 0, 10}, "m"}};
  for (const Case& c : cases) {
    view_.posture.zoom = c.zoom;
    const std::vector<CanvasCall> images = Only(frame(), CanvasOp::kDrawImage);
    const size_t digits = c.digitOrigins.size() / 2;
    // One image per digit and one for the unit, which is drawn last.
    ASSERT_EQ(images.size(), digits + 1) << c.zoom;
    for (size_t i = 0; i < digits; ++i) {
      EXPECT_EQ(images[i].args[0], c.digitOrigins[2 * i]) << c.zoom << " digit " << i;
      EXPECT_EQ(images[i].args[1], c.digitOrigins[2 * i + 1]) << c.zoom << " digit " << i;
    }
    EXPECT_EQ(images[digits].args[2], std::string(c.unit) == "km" ? 14.0f : 12.0f) << c.zoom;
  }
}

TEST_F(ScaleLineTest, NothingAtLowZoomsOrWithoutARatio) {
  struct Case {
    float zoom;
    float ratio;
  };
  // The first two cases fail on the zoom, the others on a ratio that gives no usable length.
  const Case cases[] = {{2.5f, 1.0f}, {1.0f, 1.0f}, {15.0f, 0.0f}, {15.0f, -2.0f}, {15.0f, NAN}};
  for (const Case& c : cases) {
    view_.posture.zoom = c.zoom;
    view_.posture.ratio = c.ratio;
    const std::vector<CanvasCall> f = frame();
    EXPECT_TRUE(Only(f, CanvasOp::kDrawImage).empty()) << c.zoom << " " << c.ratio;
    EXPECT_TRUE(Only(f, CanvasOp::kStroke).empty()) << c.zoom << " " << c.ratio;
    EXPECT_FALSE(line_->isTextDrawn());
  }
}

TEST_F(ScaleLineTest, LongBarsAreCappedBeforeTheyAreTruncated) {
  struct Case {
    float ratio;
    bool flipped;
    int32_t length;
  };
  // A ratio of 0.1 gives 418 px; 1e-30 a length far beyond int32.
  const Case cases[] = {{0.1f, false, 300}, {0.1f, true, 240}, {1e-30f, false, 300}, {1e-30f, true, 240}};
  for (const Case& c : cases) {
    view_.posture.ratio = c.ratio;
    line_->setFlipped(c.flipped);
    frame();
    EXPECT_EQ(line_->getScaleLineLength(), c.length) << c.ratio << " " << c.flipped;
    // The cap shortens the bar only; the distance written next to it stays the one from the table.
    EXPECT_EQ(line_->getNiceDistance(), 200);
  }
}

TEST_F(ScaleLineTest, TheLogoTakesRoomOnlyWhileEnabled) {
  line_->setLogoEnabled(true);
  std::vector<CanvasCall> images = Only(frame(), CanvasOp::kDrawImage);
  ASSERT_EQ(images.size(), 5u);
  EXPECT_EQ(images[0].args[4], 20.0f);  // the logo at the anchor
  // 20 + 30, the logo's width. Once it is disabled below, the text moves back to the anchor.
  EXPECT_EQ(images[1].args[4], 50.0f);  // text after the logo's width
  line_->setLogoEnabled(false);
  images = Only(frame(), CanvasOp::kDrawImage);
  ASSERT_EQ(images.size(), 4u);
  EXPECT_EQ(images[0].args[4], 20.0f);
}

}  // namespace
}  // namespace veld
