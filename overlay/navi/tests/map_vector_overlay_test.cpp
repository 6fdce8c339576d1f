// The junction-view overlay without a GPU: package results and the viewport
// check, label-scale clamps, the guide-line mesh, the car size limits, the
// display mode through hiding, the operator's notices, and the screenshot
// row flip and completion.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/app_host_fakes.h"
#include "junction/cross_render_object_kinds.h"
#include "junction/cross_result_codes.h"
#include "junction/tests/junction_blob_writer.h"
#include "junction/vector_cross_plugin.h"
#include "overlay/navi/tests/vector_overlay_test_support.h"
#include "qtk/checksum.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "style/service/style_resource_utils.h"

namespace veld {
namespace vector_test {
namespace {

constexpr int32_t kScreen = 512;  // the flat posture's screen side

// Owns the framework, the view and the attached overlay for one test. Googletest builds a new
// fixture for each test, so modes, packages and recorded calls do not carry over from one test to
// the next.
class VectorOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion here is fatal: googletest skips the test body but still runs TearDown,
    // where resetting an empty attached_ does nothing.
    ASSERT_TRUE(framework_.Init());
    view_.framework = &framework_;
    attached_ = std::make_unique<AttachedVectorOverlay>(&view_, false);
  }
  void TearDown() override {
    // The overlay has to go while the framework is still initialised. Leaving it to the member
    // destructors would be too late, because they run after TearDown has already called Uninit.
    attached_.reset();
    framework_.Uninit();
  }
  // One layout pass of the overlay into a queue of its own.
  void Frame() {
    // Declared before the layout, so it outlives it. The same queue fills both queue slots, and
    // whatever the overlay puts there is dropped at the end instead of being rendered.
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(&framework_);
    layout.BeginFrame();
    layout.SetQueues(&queue, &queue);
    attached_->overlay->Layout(&layout);
    // The layout lets go of the queue before the queue is emptied, so it never points at cleared
    // contents.
    layout.SetQueues(nullptr, nullptr);
    queue.Clear();
  }
  // Sends the same six bytes each time, so packages sent this way differ only in their attributes
  // and in how the scene is set up, and share one checksum.
  int32_t Send(const VectorCrossAttr& attr, VectorCrossModelInfo* out = nullptr) {
    return attached_->overlay->setVectorData(attr, bytes_, sizeof bytes_, out);
  }

  vitrel::Framework framework_;
  VectorTestView view_;
  // Declared after the framework and the view, and so destroyed before them if TearDown has not
  // already released it.
  std::unique_ptr<AttachedVectorOverlay> attached_;
  const uint8_t bytes_[6] = {1, 2, 3, 4, 5, 6};
};

// In mode 0 the area must lie within the 512 pixel screen and must not be empty. The upper bound
// is inclusive: a maximum of 512 passes and 513 gives -5. A failure of the service comes back
// unchanged, here 7.
TEST_F(VectorOverlayTest, PackageResultsFollowTheViewportAndTheService) {
  struct Case {
    const char* name;
    int32_t mode;
    int32_t minX, minY, maxX, maxY;
    int32_t failure;
    int32_t want;
  };
  const Case cases[] = {
      {"inside the screen", 0, 0, 0, 400, 300, 0, 0},
      {"maxX one beyond the screen", 0, 0, 0, kScreen + 1, 300, 0, -5},
      {"maxY one beyond the screen", 0, 0, 0, 300, kScreen + 1, 0, -5},
      {"maxX at the screen edge", 0, 0, 0, kScreen, kScreen, 0, 0},
      {"empty width", 0, 10, 0, 10, 300, 0, -5},
      {"negative minY", 0, 0, -1, 300, 300, 0, -5},
      {"offscreen modes are not held to the screen", 1, 0, 0, 2 * kScreen, 300, 0, 0},
      {"the service's failure", 0, 0, 0, 400, 300, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A good package first: a refused one must clear it.
    attached_->overlay->setDisplayMode(0);
    // The scene keeps its failure value between sends, so it is cleared before the good package
    // that has to succeed.
    attached_->scene->failure = 0;
    ASSERT_EQ(Send(AreaAttr(64, 48)), 0);
    ASSERT_TRUE(attached_->inner()->hasData());
    attached_->overlay->setDisplayMode(c.mode);
    attached_->scene->failure = c.failure;
    VectorCrossAttr attr;
    attr.minX = c.minX;
    attr.minY = c.minY;
    attr.maxX = c.maxX;
    attr.maxY = c.maxY;
    EXPECT_EQ(Send(attr), c.want);
    // The good package sent just before makes this check meaningful: after a refusal hasData() can
    // only be false if the refused package removed the earlier one.
    EXPECT_EQ(attached_->inner()->hasData(), c.want == 0);
    // The id is the CRC-32 of the bytes and is expected in refused cases too, so a set id does not
    // mean that there is data.
    EXPECT_EQ(attached_->inner()->getId(), qtk::Crc32(bytes_, sizeof bytes_));
  }
}

TEST_F(VectorOverlayTest, BadInputAndMissingPartsAnswerMinusOne) {
  VectorCrossAttr attr = AreaAttr(64, 48);
  EXPECT_EQ(attached_->overlay->setVectorData(attr, nullptr, 6, nullptr), -1);
  EXPECT_EQ(attached_->overlay->setVectorData(attr, bytes_, 0, nullptr), -1);
  EXPECT_EQ(attached_->inner()->getId(), 0u) << "no bytes, no id";
  // Without the junction-view service, and without a view.
  attached_->install->Detach();
  // With the service detached, valid bytes and a valid area still give -1. Reattach then restores
  // the service for the sends further down.
  EXPECT_EQ(Send(attr), -1);
  attached_->install->Reattach();
  // This overlay comes straight from the factory and is never given a view. The wrapper stays in
  // scope while the raw pointer taken from it is used.
  MapOverlayWrap loose = CreateOverlayByType(kMapOverlayTypeVectorJunction, false);
  auto* unattached = static_cast<MapVectorOverLay*>(loose->getImpl());
  EXPECT_EQ(unattached->setVectorData(attr, bytes_, sizeof bytes_, nullptr), -1);
  // None of the four failed sends may have reached the scene. The check has to come before the
  // good package below, which does reach it.
  EXPECT_EQ(attached_->scene->dataCalls.load(), 0);
  // A good package reports the model type.
  VectorCrossModelInfo info;
  // A starting value that the scene does not return, so the later -3 proves that the overlay wrote
  // the field.
  info.modelType = 99;
  attached_->scene->modelType = -3;
  EXPECT_EQ(Send(attr, &info), 0);
  EXPECT_EQ(info.modelType, -3);
}

// The scale is held to the range 0.001 to 2, so 5 becomes 2 and -3 becomes 0.001. NaN has to end
// at the lower limit; it compares false with everything, so a rewrite of the clamp can easily let
// it through. The value passed to the service and the value the overlay keeps must agree.
TEST_F(VectorOverlayTest, LabelScalesAreClampedBeforeTheServiceSeesThem) {
  struct Case {
    float raw;
    float kept;
  };
  const Case cases[] = {{5.0f, 2.0f},     {2.0f, 2.0f},    {1.25f, 1.25f},
                        {0.0f, 0.001f},   {-3.0f, 0.001f}, {std::numeric_limits<float>::quiet_NaN(), 0.001f},
                        {INFINITY, 2.0f}, {0.001f, 0.001f}};
  for (const Case& c : cases) {
    VectorCrossAttr attr = AreaAttr(64, 48);
    attr.labelScale = c.raw;
    ASSERT_EQ(Send(attr), 0);
    EXPECT_FLOAT_EQ(attached_->scene->lastLabelScale, c.kept) << c.raw;
    EXPECT_FLOAT_EQ(attached_->inner()->getSceneData().attr.labelScale, c.kept) << c.raw;
  }
}

TEST_F(VectorOverlayTest, TheGuideLineMeshIsBuiltPerPackageAndDroppedByClearing) {
  ASSERT_EQ(Send(AreaAttr(64, 48)), 0);
  // Three points: two segments of four vertices and six indexes.
  EXPECT_EQ(attached_->inner()->getGuideVertexCount(), 8);
  EXPECT_EQ(attached_->inner()->getGuideIndexCount(), 12);
  attached_->overlay->clearAll();
  EXPECT_EQ(attached_->inner()->getGuideVertexCount(), 0);
  // Without a mesh the index count is -1 while the vertex count is 0, so the two need different
  // tests for emptiness.
  EXPECT_EQ(attached_->inner()->getGuideIndexCount(), -1);
  EXPECT_FALSE(attached_->inner()->hasData());
  EXPECT_EQ(attached_->inner()->getId(), 0u);
  // No mesh without a guide line or with a single point.
  attached_->scene->noGuideLine = 1;
  ASSERT_EQ(Send(AreaAttr(64, 48)), 0);
  EXPECT_EQ(attached_->inner()->getGuideIndexCount(), -1);
  attached_->scene->noGuideLine = 0;
  // One point makes no segment, hence no vertices. The guide line is switched on again first, so
  // that the missing mesh is due to the point count alone.
  attached_->scene->guidePoints.resize(1);
  ASSERT_EQ(Send(AreaAttr(64, 48)), 0);
  EXPECT_EQ(attached_->inner()->getGuideVertexCount(), 0);
}

// The render-resolution scale of mode 0 is the view camera's scale; a view
// whose camera keeps none (or a nonsensical one) and no view answer 1.
TEST(VectorRenderScaleTest, TheViewsCameraScaleOrOne) {
  struct ScaledPosture : point_test::FlatPosture {
    // Reads the field on each call, so the loop below can change the scale without building a new
    // view.
    float getCameraZoomScale() const override { return scale; }
    float scale = 1.0f;
  };
  struct ScaledView : VectorTestView {
    // The method is const but returns a mutable pointer, so the cast is needed. It is well defined
    // here because the view itself is not a const object.
    IMapViewPosture* getPosture() const override { return const_cast<ScaledPosture*>(&scaled); }
    ScaledPosture scaled;
  };
  ScaledView view;
  // Positive finite scales pass through, including 0.5, so 1 is a fallback and not a lower limit.
  // Zero, negative, NaN and infinite scales all give 1.
  for (const std::pair<float, float>& c : {std::pair<float, float>{2.0f, 2.0f},
                                           {0.5f, 0.5f},
                                           {-1.0f, 1.0f},
                                           {0.0f, 1.0f},
                                           {NAN, 1.0f},
                                           {INFINITY, 1.0f}}) {
    view.scaled.scale = c.first;
    EXPECT_FLOAT_EQ(VectorViewRenderScale(&view), c.second) << c.first;
  }
  EXPECT_FLOAT_EQ(VectorViewRenderScale(nullptr), 1.0f);
}

// The width starts at 4.4 times the line width and the height follows from the texture's
// proportions. The height is then held between 19.36 % and 24.38 % of the area, which for an area
// of 200 is 38.72 to 48.76. With a pixel ratio of 2 the floor is 77.44, above the unscaled
// ceiling, so that ceiling must not cut it down again.
TEST(VectorCarSizeTest, TheCarHeightStaysWithinItsShareOfTheArea) {
  struct Case {
    const char* name;
    float lineWidth;
    int32_t tw, th;
    float pixelRatio;
    int32_t area;
    float wantHeight;
  };
  const Case cases[] = {
      // 10 x 4.4 = 44 wide, 88 high: above 24.38 % of 200 = 48.76.
      {"too tall: shrunk to exactly the limit", 10.0f, 32, 64, 1.0f, 200, 200 * 0.2438f},
      // 2 x 4.4 = 8.8 wide and high: below 19.36 % of 200 = 38.72.
      {"too small: grown to the floor", 2.0f, 32, 32, 1.0f, 200, 200 * 0.1936f},
      {"in between: as the texture says", 10.0f, 40, 40, 1.0f, 200, 44.0f},
      {"a pixel ratio of 2 doubles the floor", 2.0f, 32, 32, 2.0f, 200, 2.0f * 200 * 0.1936f},
      {"a pixel ratio below 1 counts as 1", 2.0f, 32, 32, 0.5f, 200, 200 * 0.1936f},
  };
  for (const Case& c : cases) {
    float w = 0.0f;
    float h = 0.0f;
    ASSERT_TRUE(VectorCarSize(c.lineWidth, c.tw, c.th, c.pixelRatio, c.area, w, h)) << c.name;
    EXPECT_NEAR(h, c.wantHeight, 1e-3) << c.name;
    // A corrected height must change the width as well: in the first case 48.76 x 32 / 64 gives
    // 24.38. Multiplying by h first keeps this in floating point; 32 / 64 on its own would be 0.
    EXPECT_NEAR(w, h * c.tw / c.th, 1e-3) << c.name << ": the width follows the texture";
  }
  float w = 0.0f;
  float h = 0.0f;
  // A texture without width has no proportions to follow, so the function reports failure instead
  // of dividing by zero.
  EXPECT_FALSE(VectorCarSize(10.0f, 0, 32, 1.0f, 200, w, h));
}

TEST_F(VectorOverlayTest, AnAreaBeyondTheViewportsSixteenBitsIsNotDrawn) {
  // An offscreen mode is needed because mode 0 would already refuse a width of 40000 as larger
  // than the screen.
  attached_->overlay->setDisplayMode(kVectorDisplayOffscreen1);
  // 40000 is above the signed 16-bit maximum of 32767, though it would fit an unsigned one. The
  // package is still accepted with 0; only the drawing is left out. The width of 64 comes second,
  // which shows that drawing resumes afterwards.
  for (int32_t width : {40000, 64}) {
    ASSERT_EQ(Send(AreaAttr(width, 48)), 0);
    Frame();
    EXPECT_EQ(attached_->inner()->lastFrameCounts().commands > 0, width == 64) << width;
  }
}

// A tap goes to the junction scene in the area's own pixels (mode 0: less
// the area's corner on screen; offscreen: as given) and a hit reaches the
// callback; hidden, without data or with a rectangle beyond int32 nothing
// is asked.
TEST_F(VectorOverlayTest, TapsReachTheSceneInAreaPixelsAndHitsTheCallback) {
  view_.posture.width = view_.posture.height = 400;
  RecordingCrossScene* scene = attached_->scene;
  // Set before the first tap, so the scene would report a hit if it were asked. The early miss
  // therefore comes from the missing data.
  scene->hitPart = kCrossHitGuideBoard;
  std::vector<std::vector<int32_t>> calls;
  const VectorHitCallback callback = [&](const void* data, int32_t part, int32_t mode) {
    EXPECT_EQ(data, attached_->overlay);
    calls.push_back({part, mode});
  };
  const uint32_t tap[4] = {130, 70, 132, 72};
  EXPECT_EQ(attached_->overlay->hitTest(tap, callback), kCrossHitNone) << "no data";
  EXPECT_TRUE(scene->lastHitRect.empty());
  VectorCrossAttr attr = AreaAttr(164, 98);
  // The area's corner is at (100, 50), so the tap 130, 70, 132, 72 reaches the scene as 30, 20,
  // 32, 22.
  attr.minX = 100;
  attr.minY = 50;
  ASSERT_EQ(Send(attr), 0);
  EXPECT_EQ(attached_->overlay->hitTest(tap, callback), kCrossHitGuideBoard);
  EXPECT_EQ(scene->lastHitRect, (std::vector<int32_t>{30, 20, 32, 22}));
  attached_->overlay->setDisplayMode(kVectorDisplayOffscreen1);
  // An empty callback is allowed: the hit is still returned, and the list of calls keeps only the
  // entry from mode 0.
  EXPECT_EQ(attached_->overlay->hitTest(tap, VectorHitCallback()), kCrossHitGuideBoard);
  EXPECT_EQ(scene->lastHitRect, (std::vector<int32_t>{130, 70, 132, 72}));
  EXPECT_EQ(calls, (std::vector<std::vector<int32_t>>{{kCrossHitGuideBoard, kVectorDisplayNormal}}));
  scene->hitPart = kCrossHitNone;
  EXPECT_EQ(attached_->overlay->hitTest(tap, callback), kCrossHitNone);
  EXPECT_EQ(calls.size(), 1u) << "a miss calls nothing";
  scene->hitPart = kCrossHitCard;
  // Cleared so that the last check can show that neither the oversized, the null nor the hidden
  // tap reached the scene. The scene is set to report a hit again, so a miss cannot come from its
  // answer.
  scene->lastHitRect.clear();
  // 0x80000000 is one more than the largest int32 and would turn negative if it were simply
  // converted.
  const uint32_t huge[4] = {0x80000000u, 0, 0x80000001u, 1};
  EXPECT_EQ(attached_->overlay->hitTest(huge, callback), kCrossHitNone);
  EXPECT_EQ(attached_->overlay->hitTest(nullptr, callback), kCrossHitNone);
  attached_->overlay->setVisible(false);
  EXPECT_EQ(attached_->overlay->hitTest(tap, callback), kCrossHitNone) << "hidden";
  EXPECT_TRUE(scene->lastHitRect.empty());
}

// Hiding replaces the mode and does not remember it: mode 2 is lost, and showing the overlay again
// gives mode 0.
TEST_F(VectorOverlayTest, HidingAndShowingEndsInModeZero) {
  attached_->overlay->setDisplayMode(2);
  attached_->overlay->setVisible(false);
  EXPECT_EQ(attached_->overlay->getDisplayMode(), kVectorDisplayHidden);
  attached_->overlay->setVisible(true);
  EXPECT_EQ(attached_->overlay->getDisplayMode(), kVectorDisplayNormal);
}

TEST_F(VectorOverlayTest, TheOperatorHearsPositionsRectanglesAndTheDetach) {
  attached_->overlay->posEvent(42);
  EXPECT_EQ(attached_->op->count(kCrossSvcStatePostureEvent), 1);
  EXPECT_EQ(attached_->op->lastValue(kCrossSvcStatePostureEvent), 42);
  ASSERT_EQ(Send(AreaAttr(64, 48)), 0);
  // An empty rectangle is ignored; a new one reaches the operator at the
  // next frame, an unchanged one does not.
  VectorCrossAreaRect empty;
  empty.xmin = empty.xmax = 10;
  empty.ymax = 20;
  attached_->overlay->setViewRect(empty);
  Frame();
  EXPECT_EQ(attached_->op->count(kCrossSvcStateRefresh), 0);
  // The same 64 by 48 area as the package, so there is no change to report.
  VectorCrossAreaRect same;
  same.xmax = 64;
  same.ymax = 48;
  attached_->overlay->setViewRect(same);
  Frame();
  EXPECT_EQ(attached_->op->count(kCrossSvcStateRefresh), 0);
  VectorCrossAreaRect moved = same;
  moved.xmax = 80;
  attached_->overlay->setViewRect(moved);
  Frame();
  EXPECT_EQ(attached_->op->count(kCrossSvcStateRefresh), 1);
  EXPECT_EQ(attached_->inner()->getViewParams().areaRect.xmax, 80);
  // Detaching drops the package and tells the operator.
  attached_->overlay->setMapView(nullptr);
  EXPECT_EQ(attached_->op->count(kCrossSceneStateClear), 1);
  EXPECT_FALSE(attached_->inner()->hasData());
  // The overlay is detached by now; clearing the pointer keeps later code from reaching it through
  // the helper.
  attached_->overlay = nullptr;
}

TEST_F(VectorOverlayTest, AFinishedViewIsReportedOnceItIsNoLongerDrawn) {
  ASSERT_EQ(Send(AreaAttr(64, 48)), 0);
  attached_->overlay->notifyDrawFinish();
  // The finish notice alone is not enough: as long as the mode shows the view, a frame must not
  // send the clear.
  Frame();
  EXPECT_EQ(attached_->scene->count(kCrossSceneStateClear), 0) << "still shown";
  attached_->overlay->setDisplayMode(kVectorDisplayHidden);
  Frame();
  Frame();
  // The two hidden frames must give one clear in total. The test does not fix which of them sends
  // it.
  EXPECT_EQ(attached_->scene->count(kCrossSceneStateClear), 1);
}

// --- screenshots: the flip and the completion

std::vector<uint8_t> Rows(int32_t width, int32_t height) {
  // Fills row y with the byte y + 1, so a row's content tells where it came from. The values stay
  // distinct only up to 255 rows.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (int32_t y = 0; y < height; ++y) memset(&pixels[static_cast<size_t>(y) * width * 4], y + 1, width * 4);
  return pixels;
}

TEST(VectorScreenshotTest, RowsAreReversedAndAnOddHeightKeepsItsMiddleRow) {
  struct Case {
    int32_t width, height;
  };
  for (const Case& c : {Case{3, 5}, Case{2, 4}, Case{1, 1}, Case{4, 2}}) {
    std::vector<uint8_t> pixels = Rows(c.width, c.height);
    ASSERT_TRUE(FlipScreenshotRows(pixels.data(), pixels.size(), c.width, c.height));
    for (int32_t y = 0; y < c.height; ++y) {
      // After the flip, row y holds what was row height - 1 - y, whose bytes are height - y. With
      // five rows, row 0 reads 5 and the middle row 2 still reads 3.
      EXPECT_EQ(pixels[static_cast<size_t>(y) * c.width * 4 + 1], c.height - y)
          << c.width << "x" << c.height << " row " << y;
    }
  }
  // A buffer of another length is left alone.
  std::vector<uint8_t> pixels = Rows(3, 5);
  const std::vector<uint8_t> before = pixels;
  // One pixel too short, then one row of 3 x 4 = 12 bytes too long. The longer size is only
  // claimed, so the function must refuse on the numbers before it touches a byte beyond the
  // buffer.
  EXPECT_FALSE(FlipScreenshotRows(pixels.data(), pixels.size() - 4, 3, 5));
  EXPECT_FALSE(FlipScreenshotRows(pixels.data(), pixels.size() + 12, 3, 5));
  EXPECT_FALSE(FlipScreenshotRows(pixels.data(), pixels.size(), 0, 5));
  EXPECT_EQ(pixels, before);
}

// What the listener was told. The pixels are copied so they can be compared after the completion
// has returned, and hadPixels tells a null buffer from an empty one.
struct Heard {
  int32_t calls = 0;
  bool hadPixels = false;
  std::vector<uint8_t> pixels;
  int32_t width = 0, height = 0;
};

// The context must point to a live Heard. The copy length comes from the width and height alone,
// so a non-null buffer has to hold width x height x 4 bytes.
void Listen(uint8_t* pixels, int32_t width, int32_t height, void* context) {
  auto* heard = static_cast<Heard*>(context);
  ++heard->calls;
  heard->hadPixels = pixels != nullptr;
  heard->width = width;
  heard->height = height;
  if (pixels != nullptr) heard->pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
}

// The record only borrows heard, which must outlive the completion. Without a listener the context
// is still set, so a missing function pointer is the only difference.
std::unique_ptr<VectorCaptureRecord> Record(Heard* heard, int32_t w, int32_t h, bool listener = true) {
  auto record = std::make_unique<VectorCaptureRecord>();
  record->listener = listener ? &Listen : nullptr;
  record->context = heard;
  record->id = 77;
  record->width = w;
  record->height = h;
  return record;
}

TEST(VectorScreenshotTest, TheListenerGetsFlippedPixelsOrNoneForAReadBackOfTheWrongSize) {
  orvo_app::testing::RecordingStatisticsService tracker;
  tracker.enabled = true;
  // Declared after the tracker and so destroyed first, which ends the installation while the
  // tracker still exists.
  orvo_app::testing::ScopedStatisticsService installed(&tracker);
  vitrel::ReadPixelResult result;
  result.ok = true;
  result.pixels = Rows(2, 3);
  Heard heard;
  CompleteVectorScreenshot(result, Record(&heard, 2, 3));
  ASSERT_EQ(heard.calls, 1);
  ASSERT_TRUE(heard.hadPixels);
  // The expected picture goes through the same flip function; whether the flip itself is right is
  // covered by the row test above.
  EXPECT_EQ(heard.pixels, [] {
    std::vector<uint8_t> p = Rows(2, 3);
    FlipScreenshotRows(p.data(), p.size(), 2, 3);
    return p;
  }());
  ASSERT_EQ(tracker.submitted.size(), 1u);
  EXPECT_EQ(tracker.submitted[0]->texts.at(0).second, "piexl callback ok");
  EXPECT_EQ(tracker.submitted[0]->ints.at(0), (std::pair<std::string, int64_t>("id", 77)));

  // A short read-back (a region larger than what was read) reaches the
  // listener as no pixels, never as a buffer to overrun.
  result.pixels.resize(result.pixels.size() - 4);
  Heard shortRead;
  CompleteVectorScreenshot(result, Record(&shortRead, 2, 3));
  EXPECT_EQ(shortRead.calls, 1);
  EXPECT_FALSE(shortRead.hadPixels);

  // Without a listener nothing is called and no callback event recorded.
  const size_t events = tracker.submitted.size();
  result.pixels = Rows(2, 3);
  Heard none;
  CompleteVectorScreenshot(result, Record(&none, 2, 3, false));
  EXPECT_EQ(none.calls, 0);
  EXPECT_EQ(tracker.submitted.size(), events);
}

// Outside the offscreen modes the request is refused even with a package loaded. In an offscreen
// mode it still needs a drawn frame, and this test never runs one. A refusal is told by the return
// code alone; the listener is not called.
TEST_F(VectorOverlayTest, ScreenshotsAreRefusedOutsideTheOffscreenModesAndBeforeADrawnFrame) {
  ASSERT_EQ(Send(AreaAttr(64, 48)), 0);
  Heard heard;
  EXPECT_EQ(attached_->overlay->captureScreenshot(0, 0, 8, 8, &Listen, &heard), kScreenshotNotOffscreen);
  attached_->overlay->setDisplayMode(kVectorDisplayHidden);
  EXPECT_EQ(attached_->overlay->captureScreenshot(0, 0, 8, 8, &Listen, &heard), kScreenshotNotOffscreen);
  attached_->overlay->setDisplayMode(kVectorDisplayOffscreen1);
  EXPECT_EQ(attached_->overlay->captureScreenshot(0, 0, 8, 8, &Listen, &heard), kScreenshotNothingToRead);
  EXPECT_EQ(heard.calls, 0);
}

// The overlay on the real junction operator: the scene's checks come back
// through the overlay, and an accepted buffer loads the scene's service,
// whose posture the overlay's position events drive.
TEST_F(VectorOverlayTest, TheRealJunctionOperatorTakesTheOverlaysBuffers) {
  auto scene = vitrel::MakeSmart<CZvVectorCrossScene>();
  scene->Initialize(&framework_);
  int64_t now = 0;
  // Nothing changes now, so the scene's time stands still at 0 and the camera states checked below
  // do not depend on how fast the test runs.
  scene->SetClock([&] { return now; });
  attached_->install->Replace(std::make_unique<CZvVectorCrossSceneOperator>(scene.Get()));
  attached_->scene = attached_->op = nullptr;
  junction_test::BlobFrame f;
  f.bboxMin[0] = f.quantMin[0] = 12956000.0;
  f.bboxMin[1] = f.quantMin[1] = 4852000.0;
  f.bboxMax[0] = f.bboxMin[0] + 100;
  f.bboxMax[1] = f.bboxMin[1] + 100;
  f.quantMax[0] = f.quantMin[0] + 655.35;
  f.quantMax[1] = f.quantMin[1] + 655.35;
  // The first camera key repeats the common camera's 50, 40, 60, 0 and the second one differs,
  // which gives the camera somewhere to glide to.
  const std::vector<uint8_t> body = junction_test::Join(
      {junction_test::Chunk("CCFF", junction_test::CommonCamera(50, 40, 60, 0)),
       junction_test::Chunk("DCFF", junction_test::Line(8.0f, 1.0f, {{0, 5000, 0}, {10000, 5000, 0}})),
       junction_test::Chunk("FCFF", junction_test::CameraKeys({{0, 0, 50, 40, 60, 0}, {1, 0, 45, 50, 50, 0}}))});
  const std::vector<uint8_t> buffer = junction_test::SingleBuffer(junction_test::Blob(body, f));
  // Sends the same buffer each time, so the three different answers come only from what the scene
  // has been given in between.
  auto send = [&] {
    return attached_->overlay->setVectorData(AreaAttr(400, 300), buffer.data(), static_cast<int32_t>(buffer.size()),
                                             nullptr);
  };
  // The path manager is shared by the whole process. Paths left by another test would hide the
  // missing-resources answer.
  CCustomResPathManager::Instance().Clear();
  EXPECT_EQ(send(), kCrossResultNoResources);
  EXPECT_FALSE(attached_->inner()->hasData());
  // Has to be a writable array, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/vector_overlay_res_XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string file = dir + "/a.png";
  { std::ofstream(file) << "x"; }
  CCustomResPathManager::Instance().SetCusResPath(dir.c_str(), kCrossCloudResourceKind);
  // The resources are now found and the missing style is reported, which shows that resources are
  // checked before the style.
  EXPECT_EQ(send(), kCrossResultNoStyle);
  uint8_t style = 1;
  scene->UpdateState(kCrossSceneOpStyleFlag, &style);
  ASSERT_EQ(send(), kCrossResultOk);
  EXPECT_TRUE(attached_->inner()->hasData());
  // A plain pointer obtained from the scene. It is used again after the overlay is detached, while
  // the local scene reference is still held.
  CrossRoadsMapSvc* service = scene->GetService();
  ASSERT_NE(service, nullptr);
  EXPECT_TRUE(service->IsLoaded());
  EXPECT_EQ(attached_->inner()->getViewParams().areaRect.xmax, 400);
  // The overlay's tessellator made the navigation line's walls and top.
  EXPECT_EQ(service->GetGuideRouteItems(kCrossGroupNaviLine).size(), 2u);
  // The camera starts on the first key; the overlay's position event 4
  // reaches the posture and starts the glide.
  scene->LayoutCross(nullptr);
  // The first layout leaves the camera holding. The event alone is not checked; a second layout
  // runs before the state is expected to be animating.
  EXPECT_EQ(service->GetPosture().GetState(), kCrossStateHold);
  attached_->overlay->posEvent(kCrossPostureEventAdvance);
  scene->LayoutCross(nullptr);
  EXPECT_EQ(service->GetPosture().GetState(), kCrossStateAnimate);
  // Detaching the overlay clears the junction.
  attached_->overlay->setMapView(nullptr);
  attached_->overlay = nullptr;
  EXPECT_FALSE(service->IsLoaded());
  // Removes the path from the shared manager so that later tests do not find a deleted directory.
  // The file goes before its directory because rmdir only removes empty ones.
  CCustomResPathManager::Instance().Clear();
  unlink(file.c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace vector_test
}  // namespace veld
