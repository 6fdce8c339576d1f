// The main map's frame-buffer control on the fixture city, drawn on Mesa in
// a small surface: the still count decides the states, the captured frame
// drawn back instead of the base map gives the frame drawn directly, and a
// camera change, a resize and the no-capture switch act as the control's
// rules say.
#include "map_modules/framework/view_framework/controllers/zv_main_map_fbo_control.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace {

using cityview::CityView;

constexpr int32_t kFboTestSide = 96;
constexpr auto kFboTestBound = std::chrono::seconds(120);
constexpr auto kFboTestPause = std::chrono::milliseconds(1);
constexpr int kFboTestCalmFrames = 3;
// A captured pixel drawn back may differ from the directly drawn one by
// this much per colour channel (the copy is 1:1; nothing is filtered).
constexpr int kFboTestChannelTolerance = 2;
// A camera move of this many world units is far below a pixel and well
// above the control's tolerance.
constexpr double kFboTestSubPixelPan = 1e-4;

class MainMapFboControlTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(view_.Open(kFboTestSide, kFboTestSide, 2, true)) << view_.error(); }
  void TearDown() override { view_.Close(); }

  CZvMainMapFBOControl* control() { return view_.view()->GetUserServices()->mapFBOControl.get(); }

  // The capture switch: option bit 0, the switch state, map state 0 in
  // mode 0, neither globe state.
  void SwitchCapture(bool on) {
    vitrel::StateMachine* states = view_.states();
    states->SetInt(vitrel::kIntStateOptionMask, on ? 1 : 0);
    states->SetBool(vitrel::kBoolStateFboControl, on);
    states->SetInt(vitrel::kIntStateMapMode, 0);
    states->SetInt(vitrel::kIntStateMapState, 0);
  }

  // Draws frames until the visible tiles of the view's level are complete
  // and the roads laid out, then a few calm frames.
  bool Settle() {
    const auto end = std::chrono::steady_clock::now() + kFboTestBound;
    bool settled = false;
    while (!settled && std::chrono::steady_clock::now() < end) {
      view_.Frame(false);
      view_.DrawFrame();
      size_t complete = 0;
      const size_t count = view_.CountAtViewLevel(&complete);
      settled = count > 0 && complete == count && view_.RoadTilesLaidOut();
      if (!settled) std::this_thread::sleep_for(kFboTestPause);
    }
    for (int i = 0; i < kFboTestCalmFrames; ++i) {
      view_.Frame(false);
      view_.DrawFrame();
    }
    return settled;
  }

  // Looks at the city's anchor and settles the view.
  bool LookAndSettle() {
    const cityview::Anchor& anchor = view_.anchor();
    view_.Look(anchor.lon, anchor.lat, cityview::kViewZoom);
    view_.Frame(true);
    return Settle();
  }

  // Switches the capture on and runs frames until the control took the
  // viewport (its count then drops to the resize value); a sub-pixel move
  // makes the next frame the first still one.
  bool EnterCaptureMode() {
    SwitchCapture(true);
    for (int i = 0; i < kFboTestCalmFrames && control()->GetViewport()[2] != kFboTestSide; ++i) StillFrame();
    if (control()->GetViewport()[2] != kFboTestSide || control()->GetViewport()[3] != kFboTestSide) return false;
    if (control()->GetStillCount() > kFboStillAfterResize + 1) return false;
    view_.PanBy(kFboTestSubPixelPan);
    return true;
  }

  // One frame through the control: its still count and state.
  std::pair<int32_t, int32_t> StillFrame() {
    view_.Frame(false);
    view_.DrawFrame();
    return {control()->GetStillCount(), control()->GetLastState()};
  }

  // The largest channel difference of the colour channels and the number of
  // pixels beyond `tolerance`.
  static int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance,
                               size_t* beyond) {
    int largest = 0;
    *beyond = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
      int pixel = 0;
      for (size_t c = 0; c < 3; ++c) pixel = std::max(pixel, abs(int{a[i + c]} - int{b[i + c]}));
      if (pixel > tolerance) ++*beyond;
      largest = std::max(largest, pixel);
    }
    return largest;
  }

  CityView view_;
};

// With the camera still, counts 1 to 5 give the states none, none, enter,
// draw, draw; the drawn-back frame (no base map laid out) is the frame
// drawn directly, and the capture-state integer follows.
TEST_F(MainMapFboControlTest, StillFramesCaptureOnceAndDrawTheCapturedFrameAsDrawnDirectly) {
  ASSERT_NE(control(), nullptr);
  ASSERT_TRUE(LookAndSettle());
  const std::vector<uint8_t> direct = view_.ReadSurface();
  ASSERT_EQ(direct.size(), static_cast<size_t>(kFboTestSide) * kFboTestSide * 4);
  EXPECT_EQ(control()->GetLastState(), kFboStateNone);
  EXPECT_FALSE(control()->HasCapturedFrame());

  ASSERT_TRUE(EnterCaptureMode());
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {1, kFboStateNone}, {2, kFboStateNone}, {3, kFboStateEnterMain}, {4, kFboStateDrawMain}, {5, kFboStateDrawMain}};
  const int32_t published[] = {0, 0, 1, 2, 2};
  std::vector<uint8_t> entered;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(StillFrame(), expected[i]) << "frame " << i;
    EXPECT_EQ(view_.states()->GetInt(kFboIntStateCapture), published[i]) << "frame " << i;
    EXPECT_EQ(control()->IsCaptureActive(), expected[i].second != kFboStateNone) << "frame " << i;
    if (expected[i].second == kFboStateEnterMain) entered = view_.ReadSurface();
  }
  EXPECT_TRUE(control()->HasCapturedFrame());
  const std::vector<uint8_t> drawn = view_.ReadSurface();

  size_t beyond = 0;
  // The capturing frame is laid out as a normal one.
  EXPECT_LE(LargestDifference(entered, direct, kFboTestChannelTolerance, &beyond), kFboTestChannelTolerance);
  // The frame drawn from the capture.
  const int largest = LargestDifference(drawn, direct, kFboTestChannelTolerance, &beyond);
  EXPECT_EQ(beyond, 0u) << "largest channel difference " << largest;

  // Switched off: the captured frame goes and the map is laid out again.
  SwitchCapture(false);
  StillFrame();
  EXPECT_EQ(control()->GetLastState(), kFboStateNone);
  EXPECT_FALSE(control()->HasCapturedFrame());
  EXPECT_FALSE(control()->IsCaptureActive());
  EXPECT_EQ(view_.states()->GetInt(kFboIntStateCapture), 0);
}

// A camera change above the tolerance sets the count back to 1, a smaller
// one does not; a resize releases the capture and lowers the count to -2,
// so the next capture comes on the fifth still frame after it; the
// no-capture switch keeps state 0 whatever the count.
TEST_F(MainMapFboControlTest, CameraChangesResizesAndTheNoCaptureSwitchHoldTheCapture) {
  ASSERT_NE(control(), nullptr);
  ASSERT_TRUE(LookAndSettle());
  ASSERT_TRUE(EnterCaptureMode());
  for (int i = 0; i < 4; ++i) StillFrame();
  ASSERT_EQ(control()->GetLastState(), kFboStateDrawMain);

  // Below the tolerance: still.
  view_.PanBy(kFboCameraTolerance / 4.0);
  EXPECT_EQ(StillFrame(), std::make_pair(5, kFboStateDrawMain));
  // Above it, in each compared value.
  struct Change {
    const char* name;
    std::function<void(CZvMapCameraControl*)> apply;
  };
  const Change changes[] = {
      {"centre", [](CZvMapCameraControl* c) { c->mutableParam().center.y += 3.0 * kFboCameraTolerance; }},
      {"zoom", [](CZvMapCameraControl* c) { c->mutableParam().zoomLevel += 1e-6f; }},
      {"pitch", [](CZvMapCameraControl* c) { c->mutableParam().pitch += 1e-4f; }},
      {"roll", [](CZvMapCameraControl* c) { c->mutableParam().rollAngle += 1e-4f; }},
      {"projection centre", [](CZvMapCameraControl* c) { c->mutableParam().nx += 1e-6f; }},
  };
  for (const Change& change : changes) {
    StillFrame();
    ASSERT_GT(control()->GetStillCount(), 1) << change.name;
    change.apply(view_.camera());
    EXPECT_EQ(StillFrame(), std::make_pair(1, kFboStateNone)) << change.name;
    EXPECT_FALSE(control()->IsCaptureActive()) << change.name;
  }

  // Resize: the capture goes; -2, then the fifth still frame captures.
  for (int i = 0; i < 4; ++i) StillFrame();
  ASSERT_EQ(control()->GetLastState(), kFboStateDrawMain);
  view_.camera()->setViewport(0, 0, kFboTestSide, kFboTestSide / 2, 1.0f);
  EXPECT_EQ(StillFrame(), std::make_pair(kFboStillAfterResize, kFboStateNone));
  EXPECT_FALSE(control()->HasCapturedFrame());
  EXPECT_EQ(control()->GetViewport()[3], kFboTestSide / 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(StillFrame().second, kFboStateNone) << "frame " << i;
  EXPECT_EQ(StillFrame(), std::make_pair(control()->GetStillThreshold(), kFboStateEnterMain));

  // The no-capture switch (it also turns the capture switch off): state 0,
  // the captured frame goes; cleared, the next still frame captures anew
  // and the one after draws from it.
  for (int i = 0; i < 2; ++i) StillFrame();
  ASSERT_EQ(control()->GetLastState(), kFboStateDrawMain);
  view_.states()->SetBool(kFboBoolStateNoCapture, true);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(StillFrame().second, kFboStateNone) << "frame " << i;
  EXPECT_FALSE(control()->HasCapturedFrame());
  view_.states()->SetBool(kFboBoolStateNoCapture, false);
  EXPECT_EQ(StillFrame().second, kFboStateEnterMain);
  EXPECT_EQ(StillFrame().second, kFboStateDrawMain);

  // A frame request lowers the count; the threshold can be raised.
  view_.view()->GetUserParameter()->GetFrameRequests().RequireRenderFrames(kFboStillHold);
  EXPECT_EQ(control()->GetStillCount(), kFboStillHold);
  control()->SetFrameThreshold(5);
  EXPECT_EQ(control()->GetStillThreshold(), 5);
}

}  // namespace
