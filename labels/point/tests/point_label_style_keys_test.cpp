/*
 * Runs one table of label entry lists through Pick3rdLabelKeys and checks the returned flag and
 * both output keys. Rows cover pairs that yield a key of their own, the fall back to the name
 * entry, and rejected input.
 */
#include "labels/point/point_label_style_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

veld::PointLabelDepthInfo Entry(veld::ELabelInfoType type, int32_t code, int32_t subCode) {
  veld::PointLabelDepthInfo info;
  info.type = type;
  info.code = code;
  info.subCode = subCode;
  return info;
}

TEST(PointLabelStyleKeysTest, PairTableNameEntryAndRejections) {
  using veld::kLabelInfoDepth;
  using veld::kLabelInfoName;
  struct Case {
    const char* what;
    std::vector<veld::PointLabelDepthInfo> items;
    int32_t level;
    // Expected return value; the keys below are compared even when this is false.
    bool ok;
    int32_t keyA;
    int32_t keyB;
  };
  // Rows are filled by position, so they must follow the field order of Case. Levels 1 and 20 are
  // accepted while 0 and 21 are rejected. In the first row sub-code 19 paired with 80001/2 gives
  // keyB 25, not 19.
  const Case cases[] = {
      {"pair in the table", {Entry(kLabelInfoName, 10024, 19), Entry(kLabelInfoDepth, 80001, 2)}, 12, true, 10024, 25},
      {"last table row", {Entry(kLabelInfoName, 10026, 5), Entry(kLabelInfoDepth, 80001, 2)}, 20, true, 10026, 25},
      {"pair with the second sub-code swapped",
       {Entry(kLabelInfoName, 10024, 19), Entry(kLabelInfoDepth, 80001, 1)},
       1,
       true,
       10024,
       19},
      {"pair not in the table: the name entry",
       {Entry(kLabelInfoName, 10024, 3), Entry(kLabelInfoDepth, 80001, 1)},
       5,
       true,
       10024,
       3},
      {"name entry found after a depth entry",
       {Entry(kLabelInfoDepth, 7, 7), Entry(kLabelInfoDepth, 8, 8), Entry(kLabelInfoName, 30, 4)},
       5,
       true,
       30,
       4},
      {"no name entry", {Entry(kLabelInfoDepth, 10024, 3), Entry(kLabelInfoDepth, 80001, 1)}, 5, false, 0, 0},
      {"name entry with a zero sub-code", {Entry(kLabelInfoName, 10024, 0)}, 5, false, 10024, 0},
      {"level 0", {Entry(kLabelInfoName, 10024, 19), Entry(kLabelInfoDepth, 80001, 2)}, 0, false, 0, 0},
      {"level 21", {Entry(kLabelInfoName, 10024, 19), Entry(kLabelInfoDepth, 80001, 2)}, 21, false, 0, 0},
      {"empty", {}, 10, false, 0, 0},
  };
  for (const Case& c : cases) {
    // No row expects -7, so a call that leaves a key unwritten fails, including on rejection,
    // where most rows expect 0.
    int32_t keyA = -7;
    int32_t keyB = -7;
    EXPECT_EQ(c.ok, veld::Pick3rdLabelKeys(c.items, c.level, &keyA, &keyB)) << c.what;
    EXPECT_EQ(c.keyA, keyA) << c.what;
    EXPECT_EQ(c.keyB, keyB) << c.what;
  }
}

}  // namespace
