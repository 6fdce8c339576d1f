/*
 * Checks a look-up in two parts: the type selects the layer settings, the subtype selects an
 * animation block, and findTemplate joins them in a copy it returns. An unknown type gives the
 * default definition even with a known subtype, while an unknown subtype leaves the type's
 * template plain. The animation block is 176 bytes, read either as 44 words or as single bytes, so
 * a word index and a byte index can address the same storage. Expected blocks are built from the
 * default one and compared whole, so a change that is not listed fails too.
 */
#include "collision/mediator/overlay_collision_templates.h"

#include <gtest/gtest.h>

namespace veld {
namespace {

TEST(OverlayCollisionTemplatesTest, Type1012WithSubtype2008) {
  OverlayCollisionTemplates templates;
  const OverlayCollisionDefinition d = templates.findTemplate(1012, 2008);
  // Sets, rule and ratio table come from type 1012; the animation words and dataType 2 come from
  // subtype 2008.
  EXPECT_EQ(0xE6D7u, d.layer.collisionSets);
  EXPECT_EQ(3, d.layer.collisionRule);
  EXPECT_EQ(2, d.dataType);
  EXPECT_EQ(3000, d.animation.word(40));
  EXPECT_EQ(10000, d.animation.word(41));
  EXPECT_EQ(40, d.animation.word(6));
  EXPECT_EQ(2u, d.layer.ratioTable.size());
  EXPECT_FLOAT_EQ(0.2f, d.layer.ratioTable.at(64));
  EXPECT_FLOAT_EQ(0.3f, d.layer.ratioTable.at(512));
}

// Callers get a copy: neither a look-up nor changes to what it returned
// reach the stored templates.
TEST(OverlayCollisionTemplatesTest, LookUpsNeverChangeTheStoredTemplates) {
  OverlayCollisionTemplates templates;
  OverlayCollisionDefinition d = templates.findTemplate(1012, 2008);
  d.layer.collisionSets = 1;
  d.animation.setWord(40, 5);

  const OverlayCollisionDefinition* stored = templates.storedTemplate(1012);
  ASSERT_NE(nullptr, stored);
  // Still 0 although the look-up returned 2, so the subtype was applied to the copy and not to the
  // stored template.
  EXPECT_EQ(0, stored->dataType);
  EXPECT_EQ(0xE6D7u, stored->layer.collisionSets);
  EXPECT_EQ(CollisionAnimationBlock(), stored->animation);
  EXPECT_EQ(10000, templates.animationBlock(2008)->word(41));

  // The same type without a subtype is the plain template again.
  const OverlayCollisionDefinition plain = templates.findTemplate(1012, 0);
  EXPECT_EQ(0, plain.dataType);
  // 1000 is the default block's value, where subtype 2008 had 3000.
  EXPECT_EQ(1000, plain.animation.word(40));
}

TEST(OverlayCollisionTemplatesTest, TypesWithoutTemplateGiveTheDefaultDefinitionUnchanged) {
  OverlayCollisionTemplates templates;
  // 1000 and 1014 lie just outside the known range 1001 to 1013. The subtype is a valid one, to
  // show that it is not applied without a type.
  for (int32_t type : {0, 1000, 1014, -1}) {
    SCOPED_TRACE(type);
    const OverlayCollisionDefinition d = templates.findTemplate(type, 2008);
    EXPECT_EQ(0, d.dataType);
    EXPECT_EQ(0u, d.layer.collisionSets);
    EXPECT_TRUE(d.layer.ratioTable.empty());
    EXPECT_EQ(CollisionAnimationBlock(), d.animation);
    EXPECT_EQ(0xFFFFFFFFu, d.layer.layerId);
  }
}

TEST(OverlayCollisionTemplatesTest, UnknownSubtypeLeavesTheTemplatePlain) {
  OverlayCollisionTemplates templates;
  // 2000 and 2013 lie just outside the known subtypes 2001 to 2012.
  for (int32_t subtype : {2000, 2013, 1}) {
    const OverlayCollisionDefinition d = templates.findTemplate(1001, subtype);
    EXPECT_EQ(0, d.dataType);
    EXPECT_EQ(CollisionAnimationBlock(), d.animation);
  }
}

TEST(OverlayCollisionTemplatesTest, SetsAndRulesOfEveryType) {
  struct Row {
    int32_t type;
    uint32_t sets;
    int32_t rule;
  };
  // Types 1001 to 1010 come in pairs that share their sets and differ in the rule, 0 then 3. The
  // last three types have rule 3 alone.
  const Row rows[] = {{1001, 0xA2F7, 0}, {1002, 0xA2F7, 3}, {1003, 0xE2F7, 0}, {1004, 0xE2F7, 3}, {1005, 0xA6F7, 0},
                      {1006, 0xA6F7, 3}, {1007, 0x0097, 0}, {1008, 0x0097, 3}, {1009, 0x82F7, 0}, {1010, 0x82F7, 3},
                      {1011, 0xE6F7, 3}, {1012, 0xE6D7, 3}, {1013, 0xA2D7, 3}};
  OverlayCollisionTemplates templates;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    const OverlayCollisionDefinition d = templates.findTemplate(r.type, 0);
    EXPECT_EQ(r.sets, d.layer.collisionSets);
    EXPECT_EQ(r.rule, d.layer.collisionRule);
    EXPECT_EQ(2u, d.layer.ratioTable.size());
  }
}

TEST(OverlayCollisionTemplatesTest, DefaultAnimationBlock) {
  const CollisionAnimationBlock b;
  // The first 32 words are four groups of eight. The first two groups are equal, and the last two
  // differ from them in the fifth value, 20 in place of 65.
  const int32_t first[8] = {15, 150, 15, 25, 65, 0, 25, 0};
  const int32_t third[8] = {15, 150, 15, 25, 20, 0, 25, 0};
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(first[i], b.word(i));
    EXPECT_EQ(first[i], b.word(8 + i));
    EXPECT_EQ(third[i], b.word(16 + i));
    EXPECT_EQ(third[i], b.word(24 + i));
  }
  // Byte 128 is the first byte of word 32, since a word takes four bytes.
  EXPECT_EQ(1, b.byteAt(128));
  EXPECT_EQ(0, b.byteAt(130));
  EXPECT_FLOAT_EQ(0.1f, b.floatWord(33));
  EXPECT_EQ(0, b.word(34));
  EXPECT_FLOAT_EQ(0.1f, b.floatWord(35));
  EXPECT_FLOAT_EQ(0.2f, b.floatWord(36));
  EXPECT_FLOAT_EQ(0.2f, b.floatWord(37));
  EXPECT_EQ(-1, b.word(38));
  // Bytes 156 to 159 together are word 39, which is why the word checks go from 38 to 40.
  EXPECT_EQ(0, b.byteAt(156));
  EXPECT_EQ(0, b.byteAt(157));
  EXPECT_EQ(1, b.byteAt(158));
  EXPECT_EQ(0, b.byteAt(159));
  EXPECT_EQ(1000, b.word(40));
  EXPECT_EQ(3000, b.word(41));
  EXPECT_EQ(0, b.word(42));
  EXPECT_EQ(0, b.word(43));
}

// Each subtype differs from the default block in exactly its listed values.
TEST(OverlayCollisionTemplatesTest, SubtypesDifferFromTheDefaultBlockOnlyWhereListed) {
  struct Change {
    // Tells how to read index: as a byte offset if true, as a word index if not. Byte 130, for
    // example, lies inside word 32.
    bool isByte;
    size_t index;
    int32_t value;
  };
  struct Row {
    int32_t subtype;
    std::vector<Change> changes;
  };
  // Several rows build on others: 2012 is 2007 plus byte 130, and 2011 repeats its words 3, 4 and
  // 6 in the second group as words 11, 12 and 14. An entry may equal the default, such as word 6 =
  // 25 in 2007, and then changes nothing.
  const std::vector<Row> rows = {
      {2001, {}},
      {2002, {{false, 3, 15}}},
      {2004, {{false, 3, 15}, {false, 6, 32}}},
      {2005, {{false, 3, 15}, {true, 130, 1}}},
      {2003, {{true, 130, 1}}},
      {2009, {{true, 130, 1}, {false, 4, 15}}},
      {2010, {{true, 130, 1}, {false, 4, 100}}},
      {2006, {{false, 6, 40}}},
      {2008, {{false, 6, 40}, {false, 40, 3000}, {false, 41, 10000}}},
      {2007,
       {{false, 3, 15},
        {false, 4, 16},
        {false, 5, 15},
        {false, 6, 25},
        {true, 156, 1},
        {true, 157, 1},
        {true, 158, 0}}},
      {2012,
       {{false, 3, 15},
        {false, 4, 16},
        {false, 5, 15},
        {false, 6, 25},
        {true, 156, 1},
        {true, 157, 1},
        {true, 158, 0},
        {true, 130, 1}}},
      {2011,
       {{false, 3, 15},
        {false, 4, 30},
        {false, 5, 0},
        {false, 6, 40},
        {false, 11, 15},
        {false, 12, 30},
        {false, 14, 40},
        {true, 156, 1},
        {true, 157, 1},
        {true, 158, 0},
        {true, 159, 1},
        {true, 129, 1},
        {true, 136, 1}}},
  };
  OverlayCollisionTemplates templates;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.subtype);
    const CollisionAnimationBlock* block = templates.animationBlock(row.subtype);
    ASSERT_NE(nullptr, block);
    CollisionAnimationBlock expected;
    for (const Change& c : row.changes) {
      if (c.isByte) {
        expected.setByte(c.index, static_cast<uint8_t>(c.value));
      } else {
        expected.setWord(c.index, c.value);
      }
    }
    EXPECT_EQ(expected, *block);
    const OverlayCollisionDefinition d = templates.findTemplate(1005, row.subtype);
    EXPECT_EQ(expected, d.animation);
    // Holds for 2001 as well, whose block equals the default: dataType tells that a subtype was
    // found, not that its values differ.
    EXPECT_EQ(2, d.dataType);
  }
}

TEST(OverlayCollisionTemplatesDeathTest, BlockIndexesOutsideTheBlockAbort) {
  CollisionAnimationBlock b;
  // Both indexes are one past the end, as 44 words of four bytes are 176 bytes. The empty pattern
  // accepts whatever message the abort prints.
  EXPECT_DEATH(b.setWord(44, 1), "");
  EXPECT_DEATH(b.byteAt(176), "");
}

}  // namespace
}  // namespace veld
