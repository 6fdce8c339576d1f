/*
 * Checks three kinds of free helpers with literal inputs and results: sorting an anchor point of
 * the unit square into a numbered class, packing an id and an index into 64 bits, and filling
 * placeholders in a text.
 */
#include "collision/core/collision_utils.h"

#include <gtest/gtest.h>

namespace veld {
namespace collision {
namespace {

TEST(CollisionUtilsTest, ClassifiesAnchorsInTableOrder) {
  struct Case {
    float x, y;
    int32_t expected;
  };
  // On the middle line x = 0.5 only y = 0, 0.5 and 1 have a class; at 0.7 the point falls through
  // to 0.
  const Case cases[] = {
      {0.0f, 0.5f, 6},
      {1.0f, 0.5f, 5},
      {0.5f, 1.0f, 7},
      {0.5f, 0.0f, 8},
      {0.2f, 0.9f, 2},
      {0.6f, 0.6f, 1},
      {0.9f, 0.1f, 4},
      {0.1f, 0.1f, 3},
      {0.5f, 0.5f, 9},
      {0.5f, 0.7f, 0},
      // Mid-edge points win over the corner quadrants they also lie near.
      {0.0f, 0.5f + 1e-9f, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classifyAnchor(c.x, c.y), c.expected) << c.x << ", " << c.y;
  }
  EXPECT_TRUE(isSameAnchorClass(0.1f, 0.9f, 0.3f, 0.6f));
  EXPECT_FALSE(isSameAnchorClass(0.5f, 0.5f, 0.5f, 0.7f));
}

TEST(CollisionUtilsTest, PacksIndexIntoHighHalf) {
  EXPECT_EQ(makeCollisionItemId(7, 0), 7u);
  EXPECT_EQ(makeCollisionItemId(7, 3), (uint64_t{3} << 32) + 7);
  // A negative index packs like 0 and leaves the high half empty.
  EXPECT_EQ(makeCollisionItemId(7, -2), 7u);
  // The id may fill all 32 low bits without spilling into the index above it.
  EXPECT_EQ(makeCollisionItemId(0xFFFFFFFFu, 1), 0x1FFFFFFFFull);
  EXPECT_EQ(identityCollisionId(0x123456789ull), 0x123456789ull);
}

TEST(CollisionUtilsTest, SubstitutesPlaceholders) {
  // The dollar form takes precedence: where it occurs, a bare {name} stays as text. Bare braces
  // are filled only when, as in the next text, there is no dollar form.
  std::string text = "${name} at {name}, ${city} ${city}";
  EXPECT_TRUE(substitutePlaceholders(text, {{"name", "Ash"}, {"city", "Rye"}}));
  EXPECT_EQ(text, "Ash at {name}, Rye Rye");

  std::string braces = "{name} and {name}";
  EXPECT_TRUE(substitutePlaceholders(braces, {{"name", "Elm"}}));
  EXPECT_EQ(braces, "Elm and Elm");

  // A value holding its own placeholder is inserted once, not without end.
  std::string self = "x ${a} y ${a}";
  EXPECT_TRUE(substitutePlaceholders(self, {{"a", "<${a}>"}}));
  EXPECT_EQ(self, "x <${a}> y <${a}>");
  // Nor does a later key expand what an earlier one inserted.
  std::string cross = "${a}|${b}";
  EXPECT_TRUE(substitutePlaceholders(cross, {{"a", "${b}"}, {"b", "B"}}));
  EXPECT_EQ(cross, "${b}|B");

  std::string empty;
  EXPECT_FALSE(substitutePlaceholders(empty, {{"a", "b"}}));
  std::string untouched = "${a}";
  EXPECT_FALSE(substitutePlaceholders(untouched, {}));
  EXPECT_EQ(untouched, "${a}");
}

}  // namespace
}  // namespace collision
}  // namespace veld
