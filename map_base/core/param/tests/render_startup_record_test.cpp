/*
 * Checks the startup record, the camera speed classifier, the zoom-keyed colours and the string
 * hash, with one fixture-free group of tests for each. The record and classifier tests drive one
 * object through a sequence, so their steps depend on order: each expectation rests on the flags,
 * counters and times left by the calls before it. Time is passed in as plain numbers, which lets
 * the tests hit exact boundaries without waiting.
 */
#include "map_base/core/param/render_startup_record.h"

#include <gtest/gtest.h>

#include "map_base/core/param/camera_speed_classifier.h"
#include "map_base/core/param/zoom_keyed_colors.h"
#include "map_base/core/util/hash_std_string.h"

namespace {

TEST(RenderStartupRecordTest, FeaturesWhileActive) {
  RenderStartupRecord record;
  // An inactive record holds nothing back, so even -1 passes here; 46, 47 and -1 are refused once
  // the record is active.
  for (int32_t index : {0, 5, 30, 46, 47, -1}) EXPECT_EQ(1, record.IsFeatureAllowed(index)) << index;
  record.Activate(true, 1000);
  for (int32_t index : {0, 1, 2, 3, 8, 16, 19, 20, 21, 22, 27, 30})
    EXPECT_EQ(1, record.IsFeatureAllowed(index)) << index;
  for (int32_t index : {4, 7, 23, 31, 46, 47, -1}) EXPECT_EQ(0, record.IsFeatureAllowed(index)) << index;
}

TEST(RenderStartupRecordTest, OneShotFlagsArmOnActivationAndFireOnce) {
  RenderStartupRecord record;
  EXPECT_FALSE(record.ConsumeFlag(1));
  record.Activate(true, 0);
  EXPECT_TRUE(record.ConsumeFlag(1));
  EXPECT_FALSE(record.ConsumeFlag(1));
  EXPECT_TRUE(record.ConsumeFlag(15));
  EXPECT_FALSE(record.ConsumeFlag(16));
  EXPECT_FALSE(record.ConsumeFlag(-1));
  // Flag 2 was armed above and never consumed, so its false answer below comes from the
  // deactivation.
  record.Activate(false, 0);
  EXPECT_FALSE(record.ConsumeFlag(2));
}

TEST(RenderStartupRecordTest, RequestTimeoutCountEventsAndFrameRate) {
  RenderStartupRecord record;
  record.Request(true, 5000);
  EXPECT_TRUE(record.IsRequested());
  EXPECT_TRUE(record.IsActive());
  EXPECT_FALSE(record.IsComplete());
  EXPECT_EQ(5000, record.GetStartTime());
  // The limit is strict: with the start at 5000, 7000 is exactly 2000 later and still within it,
  // while 7001 completes the record.
  record.CheckTimeout(7000);
  EXPECT_FALSE(record.IsComplete());
  record.CheckTimeout(7001);
  EXPECT_TRUE(record.IsComplete());

  // Zero does not count as a first value, so 12 is stored and the later 30 is ignored.
  record.SetItemCount(0);
  record.SetItemCount(12);
  record.SetItemCount(30);
  EXPECT_EQ(12, record.GetItemCount());

  record.NoteEvent(2);
  EXPECT_FALSE(record.IsEventSeen());
  record.NoteEvent(4);
  EXPECT_TRUE(record.IsEventSeen());

  int32_t rate = 30;
  // The record is already complete here but still active, and the rate is still raised from 30 to
  // 120; ending the request is what stops that.
  record.ForceFrameRate(&rate);
  EXPECT_EQ(120, rate);
  record.Request(false, 9000);
  EXPECT_TRUE(record.IsComplete());
  rate = 30;
  record.ForceFrameRate(&rate);
  EXPECT_EQ(30, rate);
  // Inactive: no timeout, no events.
  RenderStartupRecord idle;
  idle.CheckTimeout(1000000);
  idle.NoteEvent(3);
  EXPECT_FALSE(idle.IsComplete());
  EXPECT_FALSE(idle.IsEventSeen());
}

TEST(CameraSpeedClassifierTest, SlowAndFastMovementSettleIntoClasses) {
  CameraSpeedClassifier classifier;
  classifier.SetScale(1.0f);
  vitrel::Vector3d point(0, 0, 0);
  int64_t time = 1000;
  // The first call only remembers.
  EXPECT_EQ(-1.0f, classifier.UpdateWithPoint(point, time, 9.0f).threshold);
  // Still: one and two slow frames give (0.04, 0.08), the third (0, value).
  CameraSpeedClassifier::Result r = classifier.UpdateWithPoint(point, time += 100, 9.0f);
  EXPECT_FLOAT_EQ(0.04f, r.threshold);
  EXPECT_FLOAT_EQ(0.08f, r.value);
  classifier.UpdateWithPoint(point, time += 100, 9.0f);
  r = classifier.UpdateWithPoint(point, time += 100, 9.0f);
  EXPECT_FLOAT_EQ(0.0f, r.threshold);
  EXPECT_FLOAT_EQ(9.0f, r.value);
  // Same time: nothing changes.
  EXPECT_EQ(-1.0f, classifier.UpdateWithPoint(point, time, 9.0f).threshold);
  // 0.18 units per second: at or above threshold 1 (0.15), so counters 1
  // and 2 climb; after six frames counter 2 answers threshold 1.
  for (int i = 0; i < 5; ++i) {
    point.x += 0.018;
    r = classifier.UpdateWithPoint(point, time += 100, 9.0f);
    EXPECT_EQ(-1.0f, r.threshold) << i;
  }
  point.x += 0.018;
  r = classifier.UpdateWithPoint(point, time += 100, 9.0f);
  EXPECT_FLOAT_EQ(0.15f, r.threshold);
  EXPECT_FLOAT_EQ(9.0f, r.value);
  // Exactly the six moving frames are counted; the still frames before them added nothing.
  EXPECT_EQ(6, classifier.GetCounter(2));
  EXPECT_EQ(0, classifier.GetCounter(3));
  // No positive scale: no answer.
  classifier.SetScale(0.0f);
  // Time moves on here, so the missing answer is due to the scale and not to a repeated time.
  EXPECT_EQ(-1.0f, classifier.UpdateWithPoint(point, time += 100, 9.0f).threshold);
}

TEST(ZoomKeyedColorsTest, InterpolatesBetweenLevels) {
  ZoomKeyedColors colors;
  float out[4] = {0, 0, 0, 0};
  EXPECT_FALSE(colors.Interpolate(3.0f, out));
  colors.enabled = 1;
  colors.table[10].v[0] = 1.0f;
  colors.table[11].v[0] = 3.0f;
  colors.fallback.v[0] = 5.0f;
  struct Case {
    float zoom;
    float value;
  };
  // Zoom 10.25 gives 1 + 0.25 * (3 - 1) = 1.5. Level 12 is unset and takes the fallback, so 11.5
  // gives 3 + 0.5 * (5 - 3) = 4; at 2.5 both neighbours are the fallback.
  for (const Case& c :
       {Case{10.0f, 1.0f}, Case{10.25f, 1.5f}, Case{11.0f, 3.0f}, Case{11.5f, 4.0f}, Case{2.5f, 5.0f}}) {
    ASSERT_TRUE(colors.Interpolate(c.zoom, out));
    EXPECT_FLOAT_EQ(c.value, out[0]) << c.zoom;
  }
}

TEST(HashStdStringTest, StableAndSpreading) {
  EXPECT_EQ(0xbc9f1d34u, veld::HashStdString(""));
  EXPECT_EQ(veld::HashStdString("zh-Hans"), veld::HashBytes("zh-Hans", 7));
  const char* texts[] = {"a", "b", "ab", "abc", "abcd", "abcde", "zh-Hans", "en"};
  for (const char* x : texts) {
    for (const char* y : texts) {
      // Compares addresses, not text: both loops walk the same array, so an entry is skipped only
      // against itself.
      if (x != y) {
        EXPECT_NE(veld::HashStdString(x), veld::HashStdString(y)) << x << " " << y;
      }
    }
  }
}

}  // namespace
