#include "scene/animation/json_animation_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qtk/geo_converter.h"

namespace {

using qtk::dyobj::Dyobj;

Dyobj Parse(const std::string& text) {
  Dyobj value(new qtk::dyobj::details::DyobjAllocator());
  EXPECT_TRUE(value.ParseJson(text.c_str())) << text;
  return value;
}

TEST(JsonAnimationDocumentTest, StepsAreReadInOrderWithTheirObjectText) {
  const std::string text = R"({"animations":[{"name":"a","posture":{"zoomto":12}},{"x":1},{"name":7}]})";
  std::vector<veld::JsonAnimationStep> steps;
  // The length bounds the text: no NUL is needed after it.
  ASSERT_TRUE(veld::ReadAnimationSteps(text.data(), text.size(), &steps));
  ASSERT_EQ(3u, steps.size());
  EXPECT_EQ("a", steps[0].name);
  EXPECT_EQ(R"({"name":"a","posture":{"zoomto":12}})", steps[0].json);
  EXPECT_EQ("", steps[1].name);
  EXPECT_EQ("", steps[2].name);  // a name of another type is empty
}

TEST(JsonAnimationDocumentTest, DocumentsWithoutStepsAreRejected) {
  const std::vector<std::string> rejected = {
      "",
      "not json",
      "[]",
      R"({"animations":[]})",
      R"({"animations":{"name":"a"}})",
      R"({"steps":[{}]})",
      R"({"animations":[{}])",
  };
  for (const std::string& text : rejected) {
    std::vector<veld::JsonAnimationStep> steps(1);
    EXPECT_FALSE(veld::ReadAnimationSteps(text.data(), text.size(), &steps)) << text;
    EXPECT_TRUE(steps.empty()) << text;
  }
  std::vector<veld::JsonAnimationStep> steps;
  EXPECT_FALSE(veld::ReadAnimationSteps(nullptr, 10, &steps));
  // A document cut short by its length is not valid JSON.
  const std::string whole = R"({"animations":[{}]})";
  EXPECT_FALSE(veld::ReadAnimationSteps(whole.data(), whole.size() - 1, &steps));
}

TEST(JsonAnimationDocumentTest, MoveToNeedsTwoOrThreePieces) {
  double x0 = 0;
  double y0 = 0;
  double z0 = 0;
  veld::LonLatToP20(static_cast<float>(116.4), static_cast<float>(39.9), 0, 20, x0, y0, z0);
  struct Case {
    const char* text;
    bool moves;
  };
  const Case cases[] = {
      {"116.4,39.9", true},
      {"116.4, 39.9", true},
      {" 116.4 ,39.9,100", true},
      {"116.4", false},
      {"116.4,39.9,1,2", false},
      {"", false},
      // Spaces go before the pieces are read, within a number too; a text
      // longer than the short-text buffer reads the same.
      {"11 6.4,3 9.9", true},
      {"116.4000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000,"
       "39.9000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
       true},
      {"116.4,39.9,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,"
       "36,37,38,39,40",
       false},
  };
  for (const Case& c : cases) {
    double x = -1;
    double y = -1;
    EXPECT_EQ(c.moves, veld::ReadMoveTo(c.text, &x, &y)) << c.text;
    if (c.moves) {
      EXPECT_EQ(x0, x) << c.text;
      EXPECT_EQ(y0, y) << c.text;
    } else {
      EXPECT_EQ(-1, x) << c.text;
    }
  }
  // A piece without a leading number reads 0.
  double x = -1;
  double y = -1;
  ASSERT_TRUE(veld::ReadMoveTo("east,0", &x, &y));
  veld::LonLatToP20(0, 0, 0, 20, x0, y0, z0);
  EXPECT_EQ(x0, x);
  EXPECT_EQ(y0, y);
}

TEST(JsonAnimationDocumentTest, PostureKeysDefaultToTheCurrentPosture) {
  veld::MapCurrentPosture current;
  current.centerX = 100;
  current.centerY = 200;
  current.zoom = 15;
  current.pitch = 30;
  current.heading = 45;

  veld::MapPostureRecord record;
  uint32_t keys = 0;
  // Only a delay: a move to the current values with duration 0.
  ASSERT_TRUE(veld::ReadPosture(Parse(R"({"delay":300})"), current, &record, &keys));
  EXPECT_EQ(veld::kPostureKeyDelay, keys);
  EXPECT_TRUE(record.hasPosture);
  EXPECT_EQ(0, record.duration);
  EXPECT_EQ(300, record.delay);
  EXPECT_EQ(15, record.zoom);
  EXPECT_EQ(30, record.pitch);
  EXPECT_EQ(45, record.heading);
  EXPECT_EQ(100, record.centerX);
  EXPECT_EQ(200, record.centerY);

  // A present key of another type reads 0; a "moveto" that is no string
  // counts as missing.
  ASSERT_TRUE(veld::ReadPosture(Parse(R"({"zoomto":"12","heading":true,"moveto":5,"duration":1500.5})"), current,
                                &record, &keys));
  EXPECT_EQ(0, record.zoom);
  EXPECT_EQ(0, record.heading);
  EXPECT_EQ(1500.5, record.duration);
  EXPECT_EQ(100, record.centerX);
  EXPECT_EQ(0u, keys & veld::kPostureKeyMoveTo);

  // No known key: nothing stored.
  veld::MapPostureRecord untouched;
  EXPECT_FALSE(veld::ReadPosture(Parse(R"({"speed":3})"), current, &untouched, &keys));
  EXPECT_FALSE(untouched.hasPosture);
  EXPECT_EQ(0u, keys);
}

TEST(JsonAnimationDocumentTest, OverlayEntriesReadExactGuidsAndOptionalParts) {
  veld::OverlayOptions entry;
  ASSERT_TRUE(veld::ReadOverlayEntry(
      Parse(R"({"overlayGuid":9007199254740993,"itemGuid":4000000000,"animationType":6,"delay":250.5,)"
            R"("duration":1000,"value":{"from":0.5},"afterend":2,"animationstyle":3,"advisefps":25})"),
      &entry));
  EXPECT_EQ(9007199254740993LL, entry.overlayGuid);  // above 2^53: exact
  EXPECT_EQ(4000000000u, entry.itemGuid);
  EXPECT_EQ(6, entry.animationType);
  EXPECT_FLOAT_EQ(250.5f, entry.delay);
  EXPECT_FLOAT_EQ(1000.0f, entry.duration);
  EXPECT_TRUE(entry.hasValue);
  EXPECT_DOUBLE_EQ(0.5, entry.from);
  EXPECT_EQ(0, entry.to);
  EXPECT_TRUE(entry.hasAfterEnd);
  EXPECT_EQ(2, entry.afterEnd);
  EXPECT_EQ(3, entry.animationStyle);
  EXPECT_TRUE(entry.hasFps);
  EXPECT_EQ(25, entry.advisedFps);

  // Only a reference overlay and type 11: accepted, the reference item 0.
  veld::OverlayOptions path;
  ASSERT_TRUE(veld::ReadOverlayEntry(Parse(R"({"referenceOverlay":77,"animationType":11})"), &path));
  EXPECT_EQ(77, path.referenceOverlayGuid);
  EXPECT_EQ(0u, path.referenceItemGuid);
  EXPECT_FALSE(path.hasValue);
  EXPECT_FALSE(path.hasFps);
  EXPECT_EQ(10, path.advisedFps);
  EXPECT_FLOAT_EQ(1.0f, path.savedScale);

  // A guid of another type reads 0; an entry without any core key is skipped.
  veld::OverlayOptions typed;
  ASSERT_TRUE(veld::ReadOverlayEntry(Parse(R"({"overlayGuid":"12","duration":null})"), &typed));
  EXPECT_EQ(0, typed.overlayGuid);
  veld::OverlayOptions skipped;
  EXPECT_FALSE(veld::ReadOverlayEntry(Parse(R"({"referenceOverlay":77,"value":{}})"), &skipped));

  // A key named twice reads its first member; the reference item is read
  // with its overlay, in either order.
  veld::OverlayOptions twice;
  ASSERT_TRUE(veld::ReadOverlayEntry(
      Parse(R"({"referenceItem":5,"delay":1,"animationType":3,"delay":2,"referenceOverlay":77,"animationType":4})"),
      &twice));
  EXPECT_FLOAT_EQ(1.0f, twice.delay);
  EXPECT_EQ(3, twice.animationType);
  EXPECT_EQ(77, twice.referenceOverlayGuid);
  EXPECT_EQ(5u, twice.referenceItemGuid);
}

}  // namespace
