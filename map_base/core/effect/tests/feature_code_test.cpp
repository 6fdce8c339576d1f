/*
 * Checks the packing of feature codes, the two text parsers and the predicates over decoded
 * records. A code holds the kind from bit 28 up, the class letter in bits 20 to 27 and a number in
 * the low 20 bits, whose decimal pairs are major, middle and minor. Set, FromCode and Parse all
 * fill the same record, so the tests also pin which fields each of them leaves alone. The
 * predicate table then pairs a code that matches with a near miss.
 */
#include "map_base/core/effect/feature_code.h"

#include <gtest/gtest.h>

#include "map_base/core/effect/feature_code_constants.h"

namespace maco {
namespace {

TEST(FeatureCodeTest, SetDecodesKindClassAndParts) {
  FeatureCode f;
  f.zero = 7;
  // 605108552 is 2 * 2^28 + 65 * 2^20 + 80200, and 80200 splits as 08, 02, 00. The second byte was
  // set to 7 first, to show that Set does not touch it.
  f.Set(605108552u);
  EXPECT_EQ(f.kind, 2);
  EXPECT_EQ(f.featureClass, 'A');
  EXPECT_EQ(f.code & kFeatureNumberMask, 80200u);
  EXPECT_EQ(f.major, 8);
  EXPECT_EQ(f.middle, 2);
  EXPECT_EQ(f.minor, 0);
  EXPECT_EQ(f.code, 605108552u);
  EXPECT_EQ(f.code, kFeatureK2A080200);
  // Set leaves the second byte; FromCode clears the record first.
  EXPECT_EQ(f.zero, 7);
  f.FromCode(kFeatureK3C440200);
  EXPECT_EQ(f.zero, 0);
  EXPECT_EQ(f.kind, 3);
  EXPECT_EQ(f.major, 44);
  EXPECT_EQ(f.middle, 2);
}

TEST(FeatureCodeTest, ParseReadsSevenAndEightCharacterTexts) {
  FeatureCode f;
  // Seven characters are one class letter and six digits. The text carries no kind, so Parse
  // supplies 1.
  f.Parse("A010100");
  EXPECT_EQ(f.kind, 1);
  EXPECT_EQ(f.featureClass, 65);
  EXPECT_EQ(f.code & kFeatureNumberMask, 10100u);
  EXPECT_EQ(f.major, 1);
  EXPECT_EQ(f.middle, 1);
  EXPECT_EQ(f.minor, 0);

  FeatureCode g;
  // With eight characters the two leading letters give class 0, while the last six digits are
  // still read as 10100.
  g.Parse("AB010100");
  EXPECT_EQ(g.kind, 1);
  EXPECT_EQ(g.featureClass, 0);
  EXPECT_EQ(g.code, (1u << kFeatureKindShift) | 10100u);

  // Any other length changes the kind only.
  FeatureCode h;
  // Starts from a filled record, because the six-character text must leave code and parts as they
  // were and replace the kind alone.
  h.FromCode(kFeatureK2A080200);
  h.Parse("010100");
  EXPECT_EQ(h.kind, 1);
  EXPECT_EQ(h.code, kFeatureK2A080200);
  EXPECT_EQ(h.major, 8);

  // Digits that cannot be read give number 0.
  FeatureCode u;
  u.Parse("Axxxxxx");
  EXPECT_EQ(u.code, MakeFeatureCode(1, 'A', 0));
}

TEST(FeatureCodeTest, ParseBase36) {
  EXPECT_EQ(ParseBase36("z"), 35);
  EXPECT_EQ(ParseBase36("Z"), 35);
  EXPECT_EQ(ParseBase36("10"), 36);
  // The skipped minus sign still takes a position.
  EXPECT_EQ(ParseBase36("1-0"), 1296);
  EXPECT_EQ(ParseBase36(""), 0);
  // Very long texts wrap instead of overflowing.
  (void)ParseBase36(std::string(40, 'z'));
}

TEST(FeatureCodeTest, Predicates) {
  struct Case {
    bool (*predicate)(const FeatureCode&);
    uint32_t trueCode;
    uint32_t falseCode;
  };
  // Several false codes differ from a matching one in the kind alone, such as D010100 with kind 3,
  // which shows that those predicates compare the kind as well. IsClassA1 accepts a kind 3 code.
  const Case cases[] = {
      {IsAreaClassA1OrA2, kFeatureK3A020000, kFeatureK2A020000},
      {IsClassT5, kFeatureK1T050000, MakeFeatureCode(1, 'T', 60000)},
      {IsClassAMain, kFeatureK2A060000, kFeatureK2A070000},
      {IsKind2ClassD, MakeFeatureCode(2, 'D', 990000), MakeFeatureCode(3, 'D', 10100)},
      {IsCodeD010100, kFeatureK2D010100, MakeFeatureCode(3, 'D', 10100)},
      {IsCodeD010100Alt, kFeatureK2D010100, MakeFeatureCode(2, 'D', 10101)},
      {IsClassF2, kFeatureK2F020002, kFeatureK2F010000},
      {IsCodeF020001, kFeatureK2F020001, kFeatureK2F020002},
      {IsCodeF020002, kFeatureK2F020002, kFeatureK2F020001},
      {IsClassE1, kFeatureK2E010701, MakeFeatureCode(2, 'E', 20000)},
      {IsCodeE010701, kFeatureK2E010701, kFeatureK2E010000},
      {IsClassF1, kFeatureK2F010000, kFeatureK2F020000},
      {IsCodeA01Branch, kFeatureK2A010700, kFeatureK2A010600},
      {IsCodeA02Branch, kFeatureK2A020100, MakeFeatureCode(3, 'A', 20100)},
      {IsCodeA03Branch, kFeatureK2A030700, kFeatureK2A030000},
      {IsCodeA04Branch, kFeatureK2A040100, kFeatureK2A040600},
      {IsCodeA05To09Branch, kFeatureK2A090500, kFeatureK2A090000},
      {IsClassA1, kFeatureK3A010000, kFeatureK2A020000},
      {IsClassA2, kFeatureK2A020600, kFeatureK2A030000},
      {IsClassA3, kFeatureK2A030000, kFeatureK2A040000},
      {IsClassA4, kFeatureK2A040000, kFeatureK2A050000},
      {IsClassA5A8A9, kFeatureK2A080700, kFeatureK2A060000},
      {IsClassC2456, kFeatureK2C060000, MakeFeatureCode(2, 'C', 30000)},
      {IsClassA7A10, kFeatureK2A100000, kFeatureK2A090000},
  };
  for (const Case& c : cases) {
    // The code is printed in hex on failure, since the loop line is the same for each row.
    EXPECT_TRUE(c.predicate(FeatureCodeOf(c.trueCode))) << std::hex << c.trueCode;
    EXPECT_FALSE(c.predicate(FeatureCodeOf(c.falseCode))) << std::hex << c.falseCode;
  }
  EXPECT_EQ(GetFeatureCodeArea1().code, kFeatureK3A010000);
}

}  // namespace
}  // namespace maco
