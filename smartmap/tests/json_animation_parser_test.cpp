/*
 * Feeds JSON tween animation text to a parser that appends its results to a data cache, then reads
 * the records back and compares them. One test follows how entry, set and animation fields combine
 * into a record; the other covers null, malformed and incomplete input. Both read through one
 * accessor and assert the record count before they index with it.
 */
#include "smartmap/animation/json_animation_parser.h"

#include <gtest/gtest.h>

namespace smartmap {
namespace {

const CZvSmartMapAnimationData& At(const CZvSmartMapDataCache& data, size_t index) {
  return *static_cast<const CZvSmartMapAnimationData*>(data.m_animations.at(index).Get());
}

TEST(JsonAnimationParserTest, OneSetWithThreeKindsAddsThreeItemsInOrderForEveryPlacemark) {
  CZvSmartMapDataCache data;
  JsonAnimationParser parser(&data);
  // Outer fields are defaults for inner ones: repeatCount 3 holds until scale gives 9, and
  // fillBefore true until alpha gives false. The empty string and the number 7 in placemarkIDs are
  // dropped, leaving A and B as targets.
  const char* text = R"({"tweenanimation":[{"placemarkID":"A","animationObject":{"placemarkIDs":["B","",7]},)"
                     R"("initStatus":2,"startOffset":100,"repeatCount":3,"fillBefore":true,)"
                     R"("set":[{"startOffset":50,"duration":400,"repeatMode":2,)"
                     R"("translate":{"name":"t","fromXDelta":1,"toYDelta":4},)"
                     R"("alpha":{"name":"a","duration":250.9,"fromAlpha":1,"toAlpha":0.5,"fillBefore":false},)"
                     R"("scale":{"name":"s","fromXScale":1,"toXScale":2,"repeatCount":9}}]}]})";
  ASSERT_TRUE(parser.Parser(text));
  ASSERT_EQ(3u, data.m_animations.size());
  struct Case {
    const char* name;
    int32_t kind;
    int32_t duration;
    int32_t repeatCount;
    int32_t fillMode;
  };
  const Case cases[] = {
      {"t", kTemplateAnimationTranslate, 400, 3, kTemplateFillBefore},
      {"a", kTemplateAnimationValue, 250, 3, kTemplateFillAfter},
      {"s", kTemplateAnimationValue, 400, 9, kTemplateFillBefore},
  };
  for (size_t i = 0; i < 3; ++i) {
    const CZvSmartMapAnimationData& item = At(data, i);
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(cases[i].name, item.m_strName);
    EXPECT_EQ(cases[i].kind, item.m_nAnimKind);
    EXPECT_EQ(cases[i].duration, item.m_nDuration);
    EXPECT_EQ(cases[i].repeatCount, item.m_nRepeatCount);
    EXPECT_EQ(cases[i].fillMode, item.m_nFillMode);
    // Start offsets add up instead of overriding each other: 100 from the entry plus 50 from the
    // set.
    EXPECT_EQ(150, item.m_nStartOffset);
    EXPECT_EQ(2, item.m_nRepeatMode);
    EXPECT_EQ(2, item.m_nStatus);
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), item.getTargets());
  }
  EXPECT_DOUBLE_EQ(1.0, At(data, 0).m_mapParams.at("fromPosX"));
  EXPECT_DOUBLE_EQ(4.0, At(data, 0).m_mapParams.at("toPosY"));
  // toXDelta is absent from the text, yet its key has to exist with 0, or at() throws.
  EXPECT_DOUBLE_EQ(0.0, At(data, 0).m_mapParams.at("toPosX"));
  EXPECT_DOUBLE_EQ(0.5, At(data, 1).m_mapParams.at("toAlpha"));
  EXPECT_DOUBLE_EQ(2.0, At(data, 2).m_mapParams.at("toScale"));
}

TEST(JsonAnimationParserTest, VanishingEntriesEntriesWithoutPlacemarksAndBadText) {
  CZvSmartMapDataCache data;
  JsonAnimationParser parser(&data);
  EXPECT_FALSE(parser.Parser(nullptr));
  // Text without usable entries still counts as parsed; it just adds nothing.
  EXPECT_TRUE(parser.Parser("not json"));
  EXPECT_TRUE(parser.Parser(R"({"tweenanimation":7})"));
  EXPECT_TRUE(data.m_animations.empty());
  ASSERT_TRUE(parser.Parser(R"({"tweenanimation":[{"placemarkID":"","set":[{"alpha":{}}]},)"
                            R"({"placemarkID":"A","vanishAfterEnd":true,"set":[{"fillBefore":true,"alpha":{}}]}]})"));
  ASSERT_EQ(1u, data.m_animations.size());
  // vanishAfterEnd on the entry wins over fillBefore in its set.
  EXPECT_EQ(kTemplateFillVanish, At(data, 0).m_nFillMode);
}

}  // namespace
}  // namespace smartmap
