/*
 * Drives the zoom fade scaler through a real framework: each test writes float states, enables a
 * scaler, runs logic frames and reads back the scale, keys and flags. The fixture brings the
 * framework up before each test and down after it, while the scalers live inside the test bodies
 * and so are gone before the teardown.
 */
#include "map_base/core/camera/zoom_fade_scaler.h"

#include <gtest/gtest.h>

#include "map_base/core/grid/grid_state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

using maco::ZoomFadeScaler;

class ZoomFadeScalerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    states()->SetupEntries();
    framework_.Start();
  }
  void TearDown() override {
    framework_.Stop();
    framework_.Uninit();
  }

  vitrel::StateMachine* states() { return framework_.GetStateMachine(); }
  // One logic frame: runs the first frame list.
  void Frame(float zoom) {
    // The zoom must be stored before the frame runs, because the callback reads it from the state
    // machine during PreLogic.
    states()->SetFloat(maco::kFloatStateStyleZoom, zoom);
    framework_.PreLogic();
  }

  vitrel::Framework framework_;
};

TEST_F(ZoomFadeScalerTest, DefaultsBeforeTheFirstEnable) {
  ZoomFadeScaler scaler;
  EXPECT_FALSE(scaler.IsConfigured());
  EXPECT_FALSE(scaler.IsOn());
  EXPECT_EQ(0.0f, scaler.GetZoomLevelScale());
  EXPECT_EQ(0.5f, scaler.GetLowKey());
  EXPECT_EQ(0.2f, scaler.GetSecondKey());
  EXPECT_EQ(0.2f, scaler.GetThirdKey());
  // The fourth key starts at 0, unlike the others; its 0.2 default applies only once Enable has
  // read the states.
  EXPECT_EQ(0.0f, scaler.GetFourthKey());
  EXPECT_EQ(-1, scaler.GetFadeMode());
  EXPECT_EQ(ZoomFadeScaler::GetShared(), ZoomFadeScaler::GetShared());
}

TEST_F(ZoomFadeScalerTest, ScaleFollowsTheZoomFraction) {
  ZoomFadeScaler scaler;
  scaler.Enable(&framework_, true, 1);
  struct Case {
    float zoom;
    float scale;
  };
  // With a low key of 0.5, 12.25 gives 0.25 / 0.5 = 0.5 and 12.5 just reaches 1. For -0.3 the
  // fraction is negative, so the scale is 1.
  const Case cases[] = {{12.25f, 0.5f}, {12.75f, 1.0f}, {12.0f, 0.0f}, {12.5f, 1.0f}, {3.1f, 0.2f}, {-0.3f, 1.0f}};
  for (const Case& c : cases) {
    Frame(c.zoom);
    EXPECT_NEAR(c.scale, scaler.GetZoomLevelScale(), 1e-5f) << c.zoom;
  }
  scaler.Disable(&framework_);
}

TEST_F(ZoomFadeScalerTest, KeysOutsideTheUnitRangeTakeTheirDefaults) {
  struct Case {
    float value;
    float low;
    float other;
  };
  // The accepted range excludes 0 and includes 1, so 1.0 is kept while 0.0 falls back.
  const Case cases[] = {
      {1.0f, 1.0f, 1.0f}, {0.0f, 0.5f, 0.2f}, {1.2f, 0.5f, 0.2f}, {0.3f, 0.3f, 0.3f}, {-1.0f, 0.5f, 0.2f}};
  for (const Case& c : cases) {
    for (int32_t id : {maco::kFloatStateZoomFadeLowKey, maco::kFloatStateZoomFadeSecondKey,
                       maco::kFloatStateZoomFadeThirdKey, maco::kFloatStateZoomFadeFourthKey}) {
      states()->SetFloat(id, c.value);
    }
    // A new scaler is needed for each value: a reused one would return early from Enable with the
    // same flag and mode, and would not read the keys again.
    ZoomFadeScaler scaler;
    scaler.Enable(&framework_, false, 2);
    EXPECT_EQ(c.low, scaler.GetLowKey()) << c.value;
    EXPECT_EQ(c.other, scaler.GetSecondKey()) << c.value;
    EXPECT_EQ(c.other, scaler.GetThirdKey()) << c.value;
    EXPECT_EQ(c.other, scaler.GetFourthKey()) << c.value;
    EXPECT_EQ(2, scaler.GetFadeMode());
    EXPECT_TRUE(scaler.IsConfigured());
  }
}

TEST_F(ZoomFadeScalerTest, EnablingTwiceRegistersOnceAndDisableStopsTheCallback) {
  ZoomFadeScaler scaler;
  scaler.Enable(&framework_, true, 1);
  scaler.Enable(&framework_, true, 1);
  Frame(7.25f);
  EXPECT_NEAR(0.5f, scaler.GetZoomLevelScale(), 1e-6f);
  // Another framework does not take it away.
  vitrel::Framework other;
  scaler.Disable(&other);
  EXPECT_TRUE(scaler.IsOn());
  scaler.Disable(&framework_);
  EXPECT_FALSE(scaler.IsOn());
  EXPECT_FALSE(scaler.IsConfigured());
  Frame(7.1f);
  // A callback still running would have set 0.1 / 0.5 = 0.2, so the kept 0.5 shows that it is out
  // of the list.
  EXPECT_NEAR(0.5f, scaler.GetZoomLevelScale(), 1e-6f);
}

TEST_F(ZoomFadeScalerTest, EnableOffTakesTheCallbackOutAndAMovedScalerLeavesItsOldFramework) {
  ZoomFadeScaler scaler;
  scaler.Enable(&framework_, true, 1);
  scaler.Enable(&framework_, false, 1);
  Frame(9.25f);
  EXPECT_EQ(0.0f, scaler.GetZoomLevelScale());

  scaler.Enable(&framework_, true, 1);
  vitrel::Framework second;
  ASSERT_TRUE(second.Init());
  second.GetStateMachine()->SetupEntries();
  // The mode changes from 1 to 3, which carries the call past the early return, as that compares
  // only the flag and the mode.
  scaler.Enable(&second, true, 3);
  // The first framework no longer runs it.
  Frame(9.1f);
  EXPECT_EQ(0.0f, scaler.GetZoomLevelScale());
  // The second framework is destroyed before the scaler, being declared later, so the scaler must
  // leave it here or its destructor would use a dead framework.
  scaler.Disable(&second);
  second.Uninit();
}

}  // namespace
