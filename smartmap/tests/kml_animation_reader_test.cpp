// The animation readers of the document walk: animated objects with their
// items and scale animations, the timeline steps with their move-to texts
// and host JSON, and template animations with their timing defaults.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "smartmap/kml_parser.h"
#include "smartmap/smart_scene_records.h"
#include "smartmap/tests/smartmap_fixtures.h"

namespace smartmap {
namespace animation_reader_tests {

// Walks the same scene file into a fresh cache before each test, since gtest builds a new fixture
// object per test. The parser is gone once SetUp returns, so the tests see just what it left in
// the cache.
class SceneAnimationsWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> bytes = ReadFixture("scene_animations");
    // An empty read is taken as a fixture that was not built. Skipping inside SetUp also keeps the
    // test body from running, so the bodies may rely on a filled cache.
    if (bytes.empty()) GTEST_SKIP() << "fixtures not built (no protoc)";
    KmlParser parser(cache.Get(), nullptr, 0, 0, KmlParseSceneContext());
    ASSERT_TRUE(parser.Parser(bytes.data(), static_cast<int32_t>(bytes.size()), "scene"));
  }
  CZvSmartMapAnimationData* Animation(size_t index) {
    // The expectation reports the bad index and the size but does not stop the test; at() then
    // throws instead of reading past the end.
    EXPECT_LT(index, cache->m_animations.size());
    return static_cast<CZvSmartMapAnimationData*>(cache->m_animations.at(index).Get());
  }
  SmartDataCachePtr cache = vitrel::MakeSmart<CZvSmartMapDataCache>();
};

TEST_F(SceneAnimationsWalkTest, AnimatedObjectsBuildTheirItemsAndAScaleAnimation) {
  // The objects' items: without resolved styles, by their object.
  ASSERT_EQ(2u, cache->m_vecItems.size());
  const veld::MapData& lottie = *cache->m_vecItems[0];
  EXPECT_EQ(veld::kMapDataLottie, lottie.GetType());
  EXPECT_EQ("bloom", lottie.placemarkId);
  EXPECT_EQ("F1", lottie.featureCode);
  EXPECT_EQ(12, lottie.getMinZoom());
  EXPECT_EQ(veld::kMapDataParticle, cache->m_vecItems[1]->GetType());

  // Animated objects first, then the templates, in record order.
  ASSERT_EQ(6u, cache->m_animations.size());
  const CZvSmartMapAnimationData& pop = *Animation(0);
  EXPECT_EQ(std::vector<std::string>{"bloom"}, pop.getTargets());
  EXPECT_EQ("pop", pop.m_strName);
  EXPECT_EQ(1003, pop.m_nAnimKind);
  EXPECT_EQ(0, pop.m_nFillMode);
  EXPECT_EQ(0, pop.m_nStatus);
  // The second keyframe has no timing: its start offset, the first's rest.
  EXPECT_EQ(20, pop.m_nStartOffset);
  EXPECT_EQ(500, pop.m_nDuration);
  EXPECT_EQ(1, pop.m_nRepeatMode);
  EXPECT_EQ(3, pop.m_nRepeatCount);
  // The expected value goes through float because the scale is held in single precision before it
  // is widened. 0.9f becomes about 0.89999998, which would not compare equal to the double 0.9.
  EXPECT_DOUBLE_EQ(static_cast<double>(0.9f), pop.m_mapParams.at("fromScale"));
  EXPECT_EQ(1.0, pop.m_mapParams.at("toScale"));

  const CZvSmartMapAnimationData& spark = *Animation(1);
  EXPECT_EQ(750, spark.m_nDuration);
  EXPECT_EQ(2, spark.m_nFillMode);
  EXPECT_EQ(1, spark.m_nRepeatCount);
  EXPECT_EQ("", spark.m_strName);
}

TEST_F(SceneAnimationsWalkTest, TemplateTimingsMapTheirFieldsAndKeepTheirDefaults) {
  struct Case {
    const char* name;
    int32_t kind;
    int32_t status;
    int32_t fill;
    int32_t duration;
    int32_t start;
    int32_t repeatCount;
    int32_t repeatMode;
  };
  // "untimed" keeps the record's construction values.
  const CZvSmartMapAnimationData constructed;
  // "defaults" and "plain" share the timing fallbacks: status 4, fill 2, duration 2000, start 0,
  // one repeat, mode 0. "set" replaces these except for the status.
  const Case cases[] = {
      {"defaults", 0, 4, 2, 2000, 0, 1, 0},
      {"set", 7, 4, 1, 300, 50, 4, 2},
      {"plain", 8, 4, 2, 2000, 0, 1, 0},
      {"untimed", 9, constructed.m_nStatus, constructed.m_nFillMode, constructed.m_nDuration,
       constructed.m_nStartOffset, constructed.m_nRepeatCount, constructed.m_nRepeatMode},
  };
  for (size_t i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    // The first two of the six animations come from the animated objects, so the templates take
    // indexes 2 to 5.
    const CZvSmartMapAnimationData& animation = *Animation(2 + i);
    EXPECT_EQ(c.name, animation.m_strName);
    EXPECT_EQ(c.kind, animation.m_nAnimKind) << c.name;
    EXPECT_EQ(c.status, animation.m_nStatus) << c.name;
    EXPECT_EQ(c.fill, animation.m_nFillMode) << c.name;
    EXPECT_EQ(c.duration, animation.m_nDuration) << c.name;
    EXPECT_EQ(c.start, animation.m_nStartOffset) << c.name;
    EXPECT_EQ(c.repeatCount, animation.m_nRepeatCount) << c.name;
    EXPECT_EQ(c.repeatMode, animation.m_nRepeatMode) << c.name;
  }
  const CZvSmartMapAnimationData& defaults = *Animation(2);
  EXPECT_EQ((std::vector<std::string>{"t1", "t2"}), defaults.getTargets());
  // Parameters with an empty name or value are left out.
  ASSERT_EQ(1u, defaults.m_mapParams.size());
  EXPECT_EQ(1.5, defaults.m_mapParams.at("a"));
}

TEST_F(SceneAnimationsWalkTest, TimelineStepsKeepTheirIndexStepAndShortMoveToText) {
  ASSERT_EQ(2u, cache->m_timelines.size());
  const auto& fly = static_cast<const CZvSmartMapTimelineData&>(*cache->m_timelines[0]);
  EXPECT_EQ(0, fly.m_nIndex);
  EXPECT_EQ("fly", fly.m_strName);
  EXPECT_EQ(100, fly.m_pStep->m_nDelay);
  EXPECT_EQ(2000, fly.m_pStep->m_nDuration);
  EXPECT_EQ(40, fly.m_pStep->m_nPitch);
  EXPECT_EQ(17, fly.m_pStep->m_nZoomTo);
  EXPECT_EQ(90.5, fly.m_pStep->m_fHeading);
  EXPECT_EQ("x", fly.m_strExtendInfo);
  // Longitude and latitude are written with six decimals and the altitude as a bare 0.
  EXPECT_EQ("116.500000,39.250000,0", fly.m_strMoveTo);

  const auto& far = static_cast<const CZvSmartMapTimelineData&>(*cache->m_timelines[1]);
  EXPECT_EQ(1, far.m_nIndex);
  EXPECT_EQ(0, far.m_pStep->m_nDelay);
  // Two coordinates of twelve characters, two commas and the 0 make 27 characters, so the cap must
  // be at least 27 for the text below to stay whole.
  EXPECT_LE(far.m_strMoveTo.size(), kMoveToTextChars);
  EXPECT_EQ("-2147.483643,-2147.483643,0", far.m_strMoveTo);
}

TEST_F(SceneAnimationsWalkTest, ATimelineStepBecomesTheHostsPostureJson) {
  // The first timeline is dereferenced right after this, so an empty list has to end the test
  // here.
  ASSERT_FALSE(cache->m_timelines.empty());
  const std::string json =
      BuildTimelinePostureJson(static_cast<const CZvSmartMapTimelineData&>(*cache->m_timelines[0]));
  // The whole text is compared, which fixes the order of the keys and the absence of spaces as
  // well as the values. The move-to position stays one quoted string, while the heading is a
  // number.
  EXPECT_EQ(
      "{\"name\":\"fly\",\"posture\":{\"delay\":100,\"duration\":2000,\"pitch\":40,\"heading\":90.5,"
      "\"zoomto\":17,\"moveto\":\"116.500000,39.250000,0\",\"extendinfo\":\"x\"}}",
      json);
}

// Builds its timeline by hand, so it runs even where the scene fixture is missing. A new timeline
// already has a step to write to.
TEST(TimelinePostureJsonTest, TextsAreEscapedAndAnUnwritableHeadingIsZero) {
  CZvSmartMapTimelineData timeline;
  timeline.m_strName = "a\"b";
  // JSON has no way to write NaN, so putting the value out unchanged would make the whole text
  // unreadable to a JSON parser.
  timeline.m_pStep->m_fHeading = std::numeric_limits<double>::quiet_NaN();
  const std::string json = BuildTimelinePostureJson(timeline);
  EXPECT_NE(std::string::npos, json.find("\"name\":\"a\\\"b\"")) << json;
  EXPECT_NE(std::string::npos, json.find("\"heading\":0.0")) << json;
}

}  // namespace animation_reader_tests
}  // namespace smartmap
