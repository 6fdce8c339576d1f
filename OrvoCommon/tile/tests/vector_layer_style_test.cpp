#include "OrvoCommon/tile/vector_layer_style.h"

#include <gtest/gtest.h>
#include <string.h>

#include <limits>
#include <string>
#include <vector>

namespace orvo_common {
namespace {

std::vector<VectorLayerStyle> Parse(const std::string& text) {
  return ParseVectorLayerStyles(text.data(), text.size());
}

std::vector<VectorFeatureProperty> Props(std::initializer_list<VectorFeatureProperty> list) { return list; }

TEST(VectorLayerStyleTest, ConstantsAndTheirWrongTypes) {
  std::vector<VectorLayerStyle> styles =
      Parse(R"({"roads":{"sourceName":"src","url":"http://u","line":{"name":"road","lineWidth":3,"color":"ff0000ff"},
               "point":{"radius":2.5,"visible":"true","color":7,"content":3},
               "polygon":{"borderWidth":99999999999,"visible":true,"name":12},
               "polyhedron":[1]},
               "water":5})");
  ASSERT_EQ(styles.size(), 2u);
  const VectorLayerStyle& roads = styles[0];
  EXPECT_EQ(roads.name, "roads");
  EXPECT_EQ(roads.sourceName, "src");
  EXPECT_EQ(roads.url, "http://u");
  EXPECT_TRUE(roads.line.lineWidth.isConstant);
  EXPECT_EQ(roads.line.lineWidth.value, 3);
  EXPECT_EQ(roads.line.color.value, "ff0000ff");
  EXPECT_EQ(roads.line.name, "road");
  // A fraction, a quoted true, a number for a text: 0, false, empty.
  EXPECT_EQ(roads.point.radius.value, 0);
  EXPECT_FALSE(roads.point.visible.value);
  EXPECT_EQ(roads.point.color.value, "");
  EXPECT_EQ(roads.point.label.content, "");
  EXPECT_TRUE(roads.point.name.empty());  // the consumer's built-in point style
  // An integer beyond 32 bits is 0; a name takes any scalar's text.
  EXPECT_EQ(roads.polygon.borderWidth.value, 0);
  EXPECT_TRUE(roads.polygon.visible.value);
  EXPECT_EQ(roads.polygon.name, "12");
  // A geometry member that is no object, a layer that is no object: defaults.
  EXPECT_TRUE(roads.polyhedron.name.empty());
  EXPECT_TRUE(roads.polyhedron.topColor.isConstant);
  EXPECT_EQ(styles[1].name, "water");
  EXPECT_TRUE(styles[1].line.name.empty());
}

TEST(VectorLayerStyleTest, RuleSetsPickTheFirstMatchingRule) {
  std::vector<VectorLayerStyle> styles = Parse(R"({"l":{"polygon":{
      "color":{"conditional":"prop","value":"A","nodes":[{"key":"kind","operation":"==","value":"river","style":"B"}]},
      "borderWidth":{"conditional":"preset","value":1,"nodes":[{"key":"h","operation":">=","value":"12","style":5},
                                                                {"key":"h","operation":"<","value":"3","style":7},
                                                                {"operation":"~"}, 4]},
      "dash":{"conditional":"other","nodes":{"key":"k"}}}}})");
  ASSERT_EQ(styles.size(), 1u);
  const VectorPolygonStyle& polygon = styles[0].polygon;
  EXPECT_FALSE(polygon.color.isConstant);
  EXPECT_EQ(polygon.color.conditional, kStyleConditionalProp);
  EXPECT_EQ(ResolveStyledValue(polygon.color, Props({{"kind", "river"}})), "B");
  EXPECT_EQ(ResolveStyledValue(polygon.color, Props({{"kind", "lake"}})), "A");
  EXPECT_EQ(ResolveStyledValue(polygon.color, Props({})), "A");

  EXPECT_EQ(polygon.borderWidth.conditional, kStyleConditionalPreset);
  ASSERT_EQ(polygon.borderWidth.rules.size(), 4u);
  EXPECT_EQ(polygon.borderWidth.rules[2].operation, kStyleRuleNone);
  EXPECT_TRUE(polygon.borderWidth.rules[3].key.empty());
  struct {
    VectorFeatureProperty property;
    int32_t width;
  } cases[] = {
      {{"h", "12"}, 5},                    // digits count as a number: 12 >= 12
      {{"h", "12a"}, 1},                   // a text never orders
      {{"h", "2"}, 7},                     // 2 < 3 as integers, not as texts
      {{"h", "99999999999999999999"}, 1},  // beyond 64 bits: no number
      {{"h", "-4", kVectorPropertyNumber}, 7},
      {{"h", "true"}, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveStyledValue(polygon.borderWidth, Props({c.property})), c.width) << c.property.value;
  }
  // A "nodes" that is no array means no rules; an unknown conditional is 0.
  EXPECT_FALSE(polygon.dash.isConstant);
  EXPECT_EQ(polygon.dash.conditional, kStyleConditionalNone);
  EXPECT_TRUE(polygon.dash.rules.empty());
}

TEST(VectorLayerStyleTest, StoreReplacesAndFindsTheFirstOfAName) {
  VectorLayerStyleStore store;
  const std::string twice = R"({"a":{"url":"one"},"a":{"url":"two"},"b":{}})";
  SetVectorLayerStyles(&store, twice.data(), twice.size());
  EXPECT_EQ(store.size(), 3u);
  EXPECT_EQ(FindVectorLayerStyle(store, "a").url, "one");
  VectorLayerStyle missing = FindVectorLayerStyle(store, "c");
  EXPECT_TRUE(missing.name.empty());
  EXPECT_TRUE(missing.line.visible.isConstant);

  for (const char* emptying : {"[{\"a\":{}}]", "{\"a\":", "", "\"a\""}) {
    SetVectorLayerStyles(&store, twice.data(), twice.size());
    SetVectorLayerStyles(&store, emptying, strlen(emptying));
    EXPECT_EQ(store.size(), 0u) << emptying;
  }
  SetVectorLayerStyles(&store, nullptr, 3);
  EXPECT_EQ(store.size(), 0u);
}

// Every operation on the kinds of values a tile's properties have: the
// orderings compare whole integers (never texts, so "12" > "9"), equality
// and containment compare texts, and a property the feature lacks or an
// operation outside 1..8 never matches.
TEST(VectorLayerStyleTest, EachOperationMatchesTheValuesItIsMeantFor) {
  struct Case {
    VectorFeatureProperty property;
    int32_t operation;
    const char* operand;
    bool matches;
  };
  const VectorFeatureProperty twelve{"h", "12"};
  const VectorFeatureProperty oneAndAHalf{"h", "1.5"};
  const VectorFeatureProperty tileTrue{"h", "1", kVectorPropertyBool};
  const Case cases[] = {
      {twelve, kStyleRuleGreater, "9", true},
      {twelve, kStyleRuleGreaterOrEqual, "12", true},
      {twelve, kStyleRuleLess, "9", false},
      {twelve, kStyleRuleLessOrEqual, "-3", false},
      {{"h", "-12", kVectorPropertyNumber}, kStyleRuleLess, "-3", true},
      {twelve, kStyleRuleGreater, "9.5", false},  // an operand that is no integer
      {oneAndAHalf, kStyleRuleGreater, "1", false},
      {oneAndAHalf, kStyleRuleGreaterOrEqual, "1", false},
      {oneAndAHalf, kStyleRuleLess, "2", false},
      {oneAndAHalf, kStyleRuleLessOrEqual, "2", false},
      {oneAndAHalf, kStyleRuleEqual, "1.5", true},
      {tileTrue, kStyleRuleEqual, "true", false},
      {tileTrue, kStyleRuleEqual, "1", true},
      {tileTrue, kStyleRuleGreaterOrEqual, "1", false},  // a bool has no order
      {{"h", "true"}, kStyleRuleGreater, "0", false},
      {{"h", "river bank"}, kStyleRuleContains, "river", true},
      {{"h", "river bank"}, kStyleRuleNotContains, "river", false},
      {{"h", "lake"}, kStyleRuleNotContains, "river", true},
      {{"h", "lake"}, kStyleRuleNotEqual, "river", true},
      {{"other", "12"}, kStyleRuleGreater, "9", false},  // the feature lacks the key
      {{"other", "12"}, kStyleRuleNotEqual, "9", false},
      {twelve, kStyleRuleNone, "12", false},
      {twelve, 9, "12", false},
      {twelve, -1, "12", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.matches, StyleRuleMatches("h", c.operation, c.operand, Props({{"k", "x"}, c.property})))
        << c.property.key << "=" << c.property.value << " op " << c.operation << " " << c.operand;
  }
}

// A border width scaled past what 32 bits hold, or by a scale that is not a
// number, is no width rather than an overflowed one.
TEST(VectorLayerStyleTest, APolygonBorderBeyondThirtyTwoBitsIsNoWidth) {
  VectorPolygonStyle rule = DefaultPolygonRule();
  rule.borderWidth.value = 3;
  struct Case {
    float scale;
    int32_t width;
  };
  for (const Case& c :
       {Case{1.0f, 3}, Case{2.0f, 6}, Case{1.0e10f, 0}, Case{-1.0e10f, 0},
        Case{std::numeric_limits<float>::quiet_NaN(), 0}, Case{std::numeric_limits<float>::infinity(), 0}}) {
    EXPECT_EQ(EvaluatePolygonStyle(nullptr, rule, c.scale).borderWidthPixels, c.width) << c.scale;
  }
}

}  // namespace
}  // namespace orvo_common
