/*
 * Checks the three classifiers and the plain-kind test against tables of codes. Most codes come
 * from a helper that fixes the kind at 2, so the rows that need another kind build theirs with
 * MakeFeatureCode. The order of the rules matters as much as the rules, and many rows differ from
 * a neighbour in one flag or one part only.
 */
#include "map_base/core/effect/road_feature_classifier.h"

#include <gtest/gtest.h>

#include "map_base/core/effect/feature_code_constants.h"

namespace maco {
namespace {

// A kind-2 road code of class `letter`, major part `c` and middle part `s`.
uint32_t Road(char letter, uint32_t c, uint32_t s) { return MakeFeatureCode(2, letter, c * 10000 + s * 100); }

TEST(RoadFeatureClassifierTest, ClassifyRoadFeatureTable) {
  // The decimal forms of the table's codes.
  EXPECT_EQ(Road('A', 1, 1), 605038452u);
  // 608184180 is 2 * 2^28 + 68 * 2^20 + 10100, where 68 is the letter D.
  EXPECT_EQ(Road('D', 1, 1), 608184180u);
  struct Case {
    uint32_t code;
    bool a;
    bool b;
    int32_t expected;
  };
  // The rows follow the order of the rules: class C and D010100, then b, then the branch codes,
  // then the class rules that depend on a. A 1/1 therefore gives 8 while b is false and 7 once it
  // is true, and A 4/0 gives 0 or 1 depending on a.
  const Case cases[] = {
      // Class C 2/4/5/6 and D010100 come before the b test.
      {Road('C', 2, 0), false, false, 10},
      {Road('C', 6, 3), true, true, 10},
      {Road('C', 3, 0), true, true, 0},
      {Road('D', 1, 1), false, false, 11},
      {Road('A', 1, 1), false, false, 8},
      {Road('A', 1, 1), false, true, 7},
      {Road('A', 1, 7), true, true, 7},
      {Road('A', 2, 1), false, true, 5},
      {Road('A', 2, 7), false, true, 5},
      {Road('A', 3, 1), false, true, 6},
      {Road('A', 4, 7), false, true, 3},
      {Road('A', 5, 1), false, true, 2},
      {Road('A', 8, 3), false, true, 2},
      {Road('A', 9, 7), true, true, 2},
      // A 8/6 is no branch code: the class rules decide.
      {Road('A', 8, 6), false, true, 1},
      {Road('A', 8, 6), true, true, 0},
      {Road('A', 1, 0), true, true, 4},
      {Road('A', 3, 6), true, true, 4},
      {Road('A', 4, 0), true, true, 0},
      {Road('A', 4, 0), false, true, 1},
      {Road('A', 2, 0), false, true, 1},
      {Road('A', 9, 0), false, true, 1},
      {Road('A', 6, 0), true, true, 0},
      // The branch codes compare the kind too.
      {MakeFeatureCode(3, 'A', 10100), false, true, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyRoadFeature(FeatureCodeOf(c.code), c.a, c.b), c.expected)
        << std::hex << c.code << " a=" << c.a << " b=" << c.b;
  }
}

// The second argument can outweigh the first: type 1 gives 1 with kind 0 but 4 with kind 18, and
// type 6 has a result with kind 10 and none with kind 0.
TEST(RoadFeatureClassifierTest, ClassifyFeatureKinds) {
  EXPECT_EQ(ClassifyFeatureKinds(19, 3), 5);
  EXPECT_EQ(ClassifyFeatureKinds(21, 0), 5);
  EXPECT_EQ(ClassifyFeatureKinds(12, 0), 4);
  EXPECT_EQ(ClassifyFeatureKinds(1, 18), 4);
  EXPECT_EQ(ClassifyFeatureKinds(1, 0), 1);
  EXPECT_EQ(ClassifyFeatureKinds(22, 0), 3);
  EXPECT_EQ(ClassifyFeatureKinds(6, 10), 3);
  EXPECT_EQ(ClassifyFeatureKinds(6, 0), -1);
}

TEST(RoadFeatureClassifierTest, PlainKind3AndFeatureGroup) {
  // The kind tested is the argument, not the one in the key: these keys all carry kind 2.
  EXPECT_TRUE(IsPlainKind3(FeatureCodeOf(Road('A', 1, 1)), 3));
  EXPECT_FALSE(IsPlainKind3(FeatureCodeOf(Road('A', 1, 1)), 2));
  EXPECT_FALSE(IsPlainKind3(FeatureCodeOf(Road('C', 4, 0)), 3));
  EXPECT_TRUE(IsPlainKind3(FeatureCodeOf(Road('C', 3, 0)), 3));

  // D010100 is also a kind 2 code of class D, so its group 6 must be decided before the general
  // group 5.
  EXPECT_EQ(GetFeatureGroup(FeatureCodeOf(608184180u)), 6);
  EXPECT_EQ(GetFeatureGroup(FeatureCodeOf(Road('D', 2, 0))), 5);
  EXPECT_EQ(GetFeatureGroup(FeatureCodeOf(MakeFeatureCode(3, 'D', 20000))), 4);
  EXPECT_EQ(GetFeatureGroup(FeatureCodeOf(Road('A', 1, 1))), 4);
}

}  // namespace
}  // namespace maco
