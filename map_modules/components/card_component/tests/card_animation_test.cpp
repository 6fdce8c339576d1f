/*
 * Checks card animations from their text form to the values of a frame. A specification is parsed
 * into a CardAnimation, which is then applied at chosen times to a fresh CardAnimFrame whose
 * property bits and values are compared. The frame's own bit mask and restrictions and the timing
 * curve are also tested by themselves.
 */
#include "map_modules/components/card_component/card_animation.h"

#include <gtest/gtest.h>

namespace veld {
namespace {

TEST(CardAnimationTest, ASpecificationGivesItsTimingCurveAndBothEnds) {
  CardAnimation a;
  ASSERT_TRUE(ParseCardAnimation(
      "fade", "type:0;duration:300;delay:100;count:2;curve:0.25 0.1 0.25 1;from:0 0 0 1 0;to:0 0 0 1 1", a));
  EXPECT_EQ("fade", a.name);
  EXPECT_EQ(kCardAnimAlpha, a.type);
  EXPECT_FLOAT_EQ(300.0f, a.duration);
  EXPECT_FLOAT_EQ(100.0f, a.delay);
  EXPECT_EQ(2, a.count);
  EXPECT_FLOAT_EQ(0.25f, a.curve[0]);
  EXPECT_FLOAT_EQ(0.1f, a.curve[1]);
  EXPECT_FLOAT_EQ(1.0f, a.curve[3]);
  // The ends list three offsets, then scale, then alpha, so the fourth number is the 1 of both
  // scales and the fifth tells the two ends apart.
  EXPECT_FLOAT_EQ(0.0f, a.from.alpha);
  EXPECT_FLOAT_EQ(1.0f, a.to.alpha);
  EXPECT_FLOAT_EQ(1.0f, a.from.scale);
  EXPECT_FLOAT_EQ(1.0f, a.to.scale);
}

TEST(CardAnimationTest, MalformedPartsAndShortValuesChangeNothing) {
  struct Case {
    const char* spec;
    int32_t type;
    int32_t x;
    float scale;
    float opacity;
    int32_t rotation;
    float curve0;
  };
  // An end needs at least three numbers and a curve four, or the part is skipped whole. Parts
  // without exactly one colon and unknown keys are skipped too, while later parts still count:
  // "from:5 6 7" is read after two bad types. A doubled space is no empty value.
  const Case cases[] = {
      {"from:5 6", -1, 0, 1.0f, 1.0f, 0, 0.0f},
      {"from:5 6 7", -1, 5, 1.0f, 1.0f, 0, 0.0f},
      {"from:5 6 7 2 0.5 90 11 12", -1, 5, 2.0f, 0.5f, 90, 0.0f},
      {"type 1;type:2:3;from:5 6 7", -1, 5, 1.0f, 1.0f, 0, 0.0f},
      {"curve:1 2 3;type:3", 3, 0, 1.0f, 1.0f, 0, 0.0f},
      {"curve:0.5  0 1 1;unknown:4", -1, 0, 1.0f, 1.0f, 0, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    CardAnimation a;
    ASSERT_TRUE(ParseCardAnimation("a", c.spec, a));
    EXPECT_EQ(c.type, a.type);
    EXPECT_EQ(c.x, a.from.offset[0]);
    EXPECT_FLOAT_EQ(c.scale, a.from.scale);
    EXPECT_FLOAT_EQ(c.opacity, a.from.alpha);
    EXPECT_EQ(c.rotation, a.from.intValue);
    EXPECT_FLOAT_EQ(c.curve0, a.curve[0]);
  }
  CardAnimation empty;
  // An empty specification fails, unlike one whose parts are all skipped.
  EXPECT_FALSE(ParseCardAnimation("a", "", empty));
}

TEST(CardAnimationTest, FramePropertiesAndRestrictions) {
  CardAnimFrame frame;
  frame.setProperty(-1);
  EXPECT_EQ(0u, frame.mask);
  // Property numbers wrap at 32 bits, so 33 sets bit 1; a negative number sets none.
  frame.setProperty(33);
  EXPECT_TRUE(frame.hasProperty(1));
  EXPECT_FALSE(frame.hasProperty(-1));
  EXPECT_FALSE(frame.isPropertyExcluded(0, false));
  struct Case {
    int32_t value;
    bool sub;
    bool excluded;
  };
  // Value 0 excludes nothing, 1 excludes the property for sub elements, and 2 excludes it for the
  // rest.
  const Case cases[] = {{0, false, false}, {0, true, false}, {1, false, false},
                        {1, true, true},   {2, true, false}, {2, false, true}};
  for (const Case& c : cases) {
    frame.setRestriction(0, c.value);
    EXPECT_EQ(c.excluded, frame.isPropertyExcluded(0, c.sub)) << c.value << c.sub;
  }
}

TEST(CardAnimationTest, RecordsHoldTheirStartBeforeTheDelayAndTheirEndAfterTheLastRepeat) {
  CardAnimation a;
  ASSERT_TRUE(ParseCardAnimation("m", "type:2;duration:100;delay:50;count:2;curve:0 0 1 1;from:10 20 0;to:0 0 4", a));
  // The delay of 50 plus two runs of 100.
  EXPECT_DOUBLE_EQ(250.0, CardAnimationLength(a));
  struct Sample {
    double at;
    float x;
    float z;
  };
  // At 100 the first run is half done: x is 5 and z is 2. At 175 the second run is a quarter done,
  // so x has gone from 10 to 7.5. At 400 the record has ended and holds its end.
  const Sample samples[] = {{0.0, 10.0f, 0.0f}, {100.0, 5.0f, 2.0f}, {175.0, 7.5f, 1.0f}, {400.0, 0.0f, 4.0f}};
  for (const Sample& s : samples) {
    CardAnimFrame frame;
    ASSERT_TRUE(ApplyCardAnimation(a, s.at, frame));
    EXPECT_TRUE(frame.hasProperty(kCardAnimOffset));
    EXPECT_NEAR(s.x, frame.translation[0], 1e-4f) << s.at;
    EXPECT_NEAR(s.z, frame.translation[2], 1e-4f) << s.at;
  }
  CardAnimation none;
  CardAnimFrame frame;
  EXPECT_FALSE(ApplyCardAnimation(none, 0.0, frame));
  // A type beyond the table sets its bit and no value.
  none.type = 20;
  ASSERT_TRUE(ApplyCardAnimation(none, 0.0, frame));
  EXPECT_TRUE(frame.hasProperty(20));
  EXPECT_FLOAT_EQ(1.0f, frame.opacity);
}

// A frame strip's record moves the strip one frame each repetition: the
// frame index counts the repetitions done and the progress runs within
// the current one; once all ran the strip rests on the frame reached.
TEST(CardAnimationTest, AFrameStripRecordStepsOneFrameEachRepetition) {
  CardAnimation a;
  ASSERT_TRUE(ParseCardAnimation("strip", "type:5;duration:100;delay:20;count:3;curve:0 0 1 1", a));
  struct Sample {
    double at;
    int32_t index;
    float progress;
  };
  // Time counts from the delay of 20: at 195, 175 have passed, which is one whole repetition and
  // 0.75 of the next. From 320 on, all three are done and the index rests at 3 with progress 1.
  const Sample samples[] = {
      {0.0, 0, 0.0f},    {20.0, 0, 0.0f},  {70.0, 0, 0.5f},  {120.0, 1, 0.0f},
      {195.0, 1, 0.75f}, {270.0, 2, 0.5f}, {320.0, 3, 1.0f}, {900.0, 3, 1.0f},
  };
  for (const Sample& s : samples) {
    CardAnimFrame frame;
    ASSERT_TRUE(ApplyCardAnimation(a, s.at, frame));
    EXPECT_TRUE(frame.hasProperty(kCardAnimFrameStrip));
    EXPECT_EQ(s.index, frame.frameIndex) << s.at;
    EXPECT_NEAR(s.progress, frame.progress, 1e-4f) << s.at;
  }
  // Other progress types leave the frame index alone.
  CardAnimation scroll;
  ASSERT_TRUE(ParseCardAnimation("scroll", "type:4;duration:100;count:3", scroll));
  CardAnimFrame frame;
  ASSERT_TRUE(ApplyCardAnimation(scroll, 250.0, frame));
  EXPECT_EQ(0, frame.frameIndex);
}

TEST(CardAnimationTest, CurvesRunFromZeroToOne) {
  const float linear[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // The control points mirror each other about the middle, hence 0.5 maps to itself and the values
  // at 0.2 and 0.8 add up to 1.
  const float eased[4] = {0.33f, 0.0f, 0.67f, 1.0f};
  const float flat[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (float t : {0.1f, 0.25f, 0.5f, 0.9f}) EXPECT_NEAR(t, CardCurveValue(linear, t), 1e-4f);
  EXPECT_NEAR(0.5f, CardCurveValue(eased, 0.5f), 1e-4f);
  EXPECT_LT(CardCurveValue(eased, 0.2f), 0.2f);
  EXPECT_NEAR(1.0f, CardCurveValue(eased, 0.2f) + CardCurveValue(eased, 0.8f), 1e-4f);
  // Times outside 0 to 1 give the end values even for this curve of zeros.
  EXPECT_FLOAT_EQ(0.0f, CardCurveValue(flat, -1.0f));
  EXPECT_FLOAT_EQ(1.0f, CardCurveValue(flat, 2.0f));
  float last = 0.0f;
  for (int i = 1; i <= 20; ++i) {
    const float v = CardCurveValue(eased, i / 20.0f);
    EXPECT_GE(v, last);
    last = v;
  }
}

}  // namespace
}  // namespace veld
