// The skeleton configuration document: keys read over the current values,
// the value reading rules, the scale table and its interpolation.
#include "map_modules/components/map_skeleton_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veld {
namespace {

TEST(SkeletonConfigTest, ActionsKeepOnlyNamedElementsAndALaterTextWithoutThemKeepsTheLists) {
  CMapSkeletonConfig config;
  config.parseJson(R"({"actions":[{"actionName":"walk","repeatTimes":3},{"repeatTimes":2},{"actionName":"idle"}]})");
  EXPECT_EQ(config.actionNames(), (std::vector<std::string>{"walk", "idle"}));
  // Names and repeat times are parallel lists, so the unnamed element must drop its 2 from here
  // too; otherwise "idle" would be paired with it. A missing repeat time is stored as 0.
  EXPECT_EQ(config.repeatTimes(), (std::vector<int32_t>{3, 0}));
  EXPECT_TRUE(config.hasActions());

  config.parseJson(R"({"alpha":0.5})");
  EXPECT_EQ(config.actionNames().size(), 2u);
  // hasActions speaks of the latest text alone, while the lists keep what an earlier text gave
  // them.
  EXPECT_FALSE(config.hasActions());
  EXPECT_FLOAT_EQ(config.alpha(), 0.5f);

  // An empty array is not the same as a missing key: it clears both lists.
  config.parseJson(R"({"actions":[]})");
  EXPECT_TRUE(config.actionNames().empty());
  EXPECT_TRUE(config.repeatTimes().empty());
  EXPECT_FALSE(config.hasActions());
}

TEST(SkeletonConfigTest, IntegersFloatsAndBooleansFollowTheValueReadingRules) {
  // Fractions are cut towards zero, so 12.9 gives 12 and -7.9 gives -7. A string or an array reads
  // as 0, even the digits "30", while null leaves the default of -1 in place.
  struct Case {
    const char* json;
    int32_t frameRate;
  } cases[] = {
      {R"({"frameRate":12.9})", 12}, {R"({"frameRate":true})", 1},  {R"({"frameRate":"30"})", 0},
      {R"({"frameRate":-7.9})", -7}, {R"({"frameRate":null})", -1}, {R"({"frameRate":[1]})", 0},
  };
  for (const Case& c : cases) {
    CMapSkeletonConfig config;
    config.parseJson(c.json);
    EXPECT_EQ(config.frameRate(), c.frameRate) << c.json;
  }
  CMapSkeletonConfig config;
  config.parseJson(
      R"({"alpha":true,"rotate":45,"borderWidth":"2","scaleWithMap":1,"rotateWithMap":0.5,)"
      R"("pitchWithMap":"","overlap":false,"mapOverlap":null,"endFrame":20,"dataType":1,)"
      R"("pauseStateBegin":4,"pauseStateStop":9,"needResolveConflict":2,"needReplayAnimation":0,"renderMode":3})");
  EXPECT_FLOAT_EQ(config.alpha(), 1.0f);
  EXPECT_FLOAT_EQ(config.rotate(), 45.0f);
  // The string "2" is not converted and reads as 0. For booleans a number other than 0 is true,
  // even 0.5, and an empty string is false.
  EXPECT_FLOAT_EQ(config.borderWidth(), 0.0f);
  EXPECT_TRUE(config.scaleWithMap());
  EXPECT_TRUE(config.rotateWithMap());
  EXPECT_FALSE(config.pitchWithMap());
  EXPECT_FALSE(config.overlap());
  // null keeps the current value, here the default true, whereas the explicit false for overlap is
  // taken.
  EXPECT_TRUE(config.mapOverlap());
  EXPECT_EQ(config.endFrame(), 20);
  EXPECT_EQ(config.dataType(), 1);
  EXPECT_EQ(config.pauseStateBegin(), 4);
  EXPECT_EQ(config.pauseStateStop(), 9);
  const SkeletonPosture posture = config.posture();
  EXPECT_TRUE(posture.needResolveConflict);
  EXPECT_FALSE(posture.needReplayAnimation);
  EXPECT_EQ(posture.renderMode, 3);
}

TEST(SkeletonConfigTest, BorderColourIsReadAsHexadecimalRgba) {
  // Two digits per channel in the order written: 80 is 128, so the first value is 128 / 255, about
  // 0.502. A leading 0x is skipped. A JSON number and text that is not hexadecimal both give four
  // zeros and not the default colour.
  struct Case {
    const char* json;
    float rgba[4];
  } cases[] = {
      {R"({"borderColor":"80FF0000"})", {128.0f / 255.0f, 1.0f, 0.0f, 0.0f}},
      {R"({"borderColor":"FF0000FF"})", {1.0f, 0.0f, 0.0f, 1.0f}},
      {R"({"borderColor":"0x00FF00FF"})", {0.0f, 1.0f, 0.0f, 1.0f}},
      {R"({"borderColor":255})", {0.0f, 0.0f, 0.0f, 0.0f}},
      {R"({"borderColor":"zz"})", {0.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    CMapSkeletonConfig config;
    config.parseJson(c.json);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(config.borderColor()[i], c.rgba[i], 1e-6) << c.json << " " << i;
  }
  CMapSkeletonConfig defaults;
  EXPECT_NEAR(defaults.borderColor()[0], 0.337f, 1e-6);
  EXPECT_NEAR(defaults.borderColor()[3], 1.0f, 1e-6);
}

TEST(SkeletonConfigTest, ScaleRangesFillTheTableWithinTheMapsLevels) {
  CMapSkeletonConfig config;
  // "5,7,2" gives levels 5, 6 and 7 the scale 2. The second range runs backwards and the third has
  // no scale, so neither adds a level.
  config.parseJson(R"({"scaleDesc":"5,7,2;9,8,3;11,12"})");
  EXPECT_EQ(config.zoomScale(), (std::map<int32_t, float>{{5, 2.0f}, {6, 2.0f}, {7, 2.0f}}));

  // A later text overwrites its own levels and keeps the others.
  config.parseJson(R"({"scaleDesc":"7,8,4"})");
  EXPECT_EQ(config.zoomScale(), (std::map<int32_t, float>{{5, 2.0f}, {6, 2.0f}, {7, 4.0f}, {8, 4.0f}}));

  // Huge or negative ranges are clamped to the levels a map has.
  CMapSkeletonConfig wide;
  // The clamp has to come before the levels are filled in; otherwise this range would mean over
  // four billion entries. What remains is 0 to 30, both included, which makes 31.
  wide.parseJson(R"({"scaleDesc":"-2147483648,2147483647,1.5"})");
  ASSERT_EQ(wide.zoomScale().size(), 31u);
  EXPECT_EQ(wide.zoomScale().begin()->first, 0);
  EXPECT_EQ(wide.zoomScale().rbegin()->first, 30);

  // A number is read through its text form: one part, ignored.
  CMapSkeletonConfig number;
  number.parseJson(R"({"scaleDesc":3})");
  EXPECT_TRUE(number.zoomScale().empty());
}

TEST(SkeletonConfigTest, ScaleAtAFractionalZoomInterpolatesBetweenTheTwoLevels) {
  CMapSkeletonConfig empty;
  // With no table the scale is 1, so the model keeps its size.
  EXPECT_FLOAT_EQ(empty.scaleAtZoom(12.3), 1.0f);

  CMapSkeletonConfig config;
  config.parseJson(R"({"scaleDesc":"10,10,2;11,11,4"})");
  EXPECT_FLOAT_EQ(config.scaleAtZoom(10.0), 2.0f);
  // A quarter of the way from level 10 to level 11: 2 + 0.25 * (4 - 2) = 2.5.
  EXPECT_FLOAT_EQ(config.scaleAtZoom(10.25), 2.5f);
  EXPECT_FLOAT_EQ(config.scaleAtZoom(11.0), 4.0f);
  // Level 12 is absent: 1.0.
  EXPECT_FLOAT_EQ(config.scaleAtZoom(11.5), 2.5f);
  // Level 9 is absent too and counts as 1.0: halfway to 2 is 1.5.
  EXPECT_FLOAT_EQ(config.scaleAtZoom(9.5), 1.5f);
}

TEST(SkeletonConfigTest, PostureMembersAreReadOneByOne) {
  CMapSkeletonConfig config;
  config.parseJson(R"({"posture":{"pitch":10,"roll":20,"yaw":30,)"
                   R"("Interpolation":{"startPitch":40,"startValue":1.5,"endPitch":60,"endValue":0.5}}})");
  // A second posture object changes the members it names. The others, including those of the
  // nested Interpolation, stay as the first text set them.
  config.parseJson(R"({"posture":{"pitch":15}})");
  const SkeletonPosture p = config.posture();
  EXPECT_FLOAT_EQ(p.pitch, 15.0f);
  EXPECT_FLOAT_EQ(p.roll, 20.0f);
  EXPECT_FLOAT_EQ(p.yaw, 30.0f);
  EXPECT_FLOAT_EQ(p.startPitch, 40.0f);
  EXPECT_FLOAT_EQ(p.startValue, 1.5f);
  EXPECT_FLOAT_EQ(p.endPitch, 60.0f);
  EXPECT_FLOAT_EQ(p.endValue, 0.5f);
}

TEST(SkeletonConfigTest, TextThatIsNotJsonChangesNothingAndResetRestoresTheDefaults) {
  CMapSkeletonConfig config;
  config.parseJson(
      R"({"frameRate":24,"iblUri":"http://h/ibl.zip","scaleDesc":"3,4,2","actions":[{"actionName":"a"}]})");
  EXPECT_EQ(config.iblUri(), "http://h/ibl.zip");
  const CMapSkeletonConfig before = config;
  // Two of these are easy to miss: "null" is valid JSON but no object, and the last text has a
  // complete object followed by a stray x. Its frameRate of 1 must not be applied, so the whole
  // text has to parse before a value is changed.
  for (const char* bad : {"", "{", R"({"frameRate":1,)", "null", R"({"frameRate":1} x)"}) {
    config.parseJson(bad);
    EXPECT_EQ(config.frameRate(), 24) << bad;
    EXPECT_EQ(config.actionNames(), before.actionNames()) << bad;
    EXPECT_TRUE(config.hasActions()) << bad;
    EXPECT_EQ(config.zoomScale(), before.zoomScale()) << bad;
  }
  CMapSkeletonConfig copy;
  copy = config;
  EXPECT_EQ(copy.iblUri(), config.iblUri());
  EXPECT_EQ(copy.zoomScale(), config.zoomScale());
  // Assigning an object to itself through a reference must leave its contents intact.
  const CMapSkeletonConfig& same = copy;
  copy = same;
  EXPECT_EQ(copy.frameRate(), 24);

  // reset goes back to the defaults, not to empty values: frameRate returns to -1, endFrame to -2
  // and overlap to true, while the lists and the scale table become empty.
  config.reset();
  EXPECT_EQ(config.frameRate(), -1);
  EXPECT_TRUE(config.actionNames().empty());
  EXPECT_TRUE(config.zoomScale().empty());
  EXPECT_TRUE(config.iblUri().empty());
  EXPECT_EQ(config.endFrame(), -2);
  EXPECT_TRUE(config.overlap());
  EXPECT_FLOAT_EQ(config.posture().startPitch, -1.0f);
}

}  // namespace
}  // namespace veld
