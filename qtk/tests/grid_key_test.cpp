#include "qtk/grid_key.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qtk::GridKey;

struct Fields {
  int32_t level, rawX, y, styleLevel;
  uint32_t dataType;
};

Fields FieldsOf(GridKey key) {
  return Fields{qtk::GridKeyLevel(key), qtk::GridKeyRawX(key), qtk::GridKeyY(key), qtk::GridKeyStyleLevel(key),
                qtk::GridKeyDataType(key)};
}

void ExpectFields(GridKey key, const Fields& want) {
  const Fields got = FieldsOf(key);
  EXPECT_EQ(got.level, want.level);
  EXPECT_EQ(got.rawX, want.rawX);
  EXPECT_EQ(got.y, want.y);
  EXPECT_EQ(got.styleLevel, want.styleLevel);
  EXPECT_EQ(got.dataType, want.dataType);
}

// Keys that stores and requests already hold: the exact 64-bit values must
// not change, and each reads back field by field.
TEST(QtkGridKey, StoredKeysKeepTheirBitsAndReadBack) {
  struct Case {
    uint64_t bits;
    Fields fields;
    int32_t wrappedX;
  };
  const Case cases[] = {
      {0x000E0018400034B1ull, {14, 13489, 6208, 0, 0}, 13489},             // the fixture city's tile
      {0x0003000005FFFFFFull, {3, -1, 5, 0, 0}, 7},                        // a world copy west
      {0xFFF4ABCDEF123456ull, {20, 0x123456, 0xABCDEF, 31, 63}, 0x23456},  // every field at its widest
      {0x1A2F000000800000ull, {15, -0x800000, 0, 17, 6}, 0},               // the most negative column
      {0x0001000000000000ull, {1, 0, 0, 0, 0}, 0},                         // the world tree's root
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.bits);
    ExpectFields(c.bits, c.fields);
    EXPECT_EQ(qtk::MakeGridKeyEx(c.fields.level, c.fields.rawX, c.fields.y, c.fields.dataType, c.fields.styleLevel),
              c.bits);
    EXPECT_EQ(qtk::WrapGridKeyX(c.bits), c.wrappedX);
    int32_t level = -1, x = -1, y = -1, styleLevel = -1;
    uint32_t dataType = 99;
    qtk::DecodeGridKeyEx(c.bits, level, x, y, dataType, styleLevel);
    EXPECT_EQ(level, c.fields.level);
    EXPECT_EQ(x, c.wrappedX);
    EXPECT_EQ(y, c.fields.y);
    EXPECT_EQ(dataType, c.fields.dataType);
    EXPECT_EQ(styleLevel, c.fields.styleLevel);
    EXPECT_EQ(c.bits & qtk::kBareGridKeyMask, qtk::MakeGridKey(c.fields.level, c.fields.rawX, c.fields.y));
  }
}

// Each replacement touches its own field only, keeps the low bits of the
// new value and leaves every other field as it was.
TEST(QtkGridKey, ReplacingAFieldKeepsTheOthers) {
  const GridKey keys[] = {qtk::MakeGridKeyEx(20, 0x123456, 0xABCDEF, 63, 31), qtk::MakeGridKeyEx(3, -1, 5, 0, 0),
                          qtk::MakeGridKey(0, 0, 0), qtk::kNoGridKey};
  for (GridKey key : keys) {
    SCOPED_TRACE(testing::Message() << std::hex << key);
    const Fields before = FieldsOf(key);

    Fields want = before;
    want.rawX = -64;
    ExpectFields(qtk::GridKeyWithX(key, -64), want);
    want.rawX = 5;
    ExpectFields(qtk::GridKeyWithX(key, 0x7000005), want);  // above 24 bits: dropped

    want = before;
    want.dataType = 19;
    ExpectFields(qtk::GridKeyWithDataType(key, 19), want);
    want.dataType = 1;
    ExpectFields(qtk::GridKeyWithDataType(key, 65), want);

    want = before;
    want.dataType = 41;
    want.styleLevel = 9;
    ExpectFields(qtk::GridKeyWithStyle(key, 41, 9), want);
    want.dataType = 0;
    want.styleLevel = 3;
    ExpectFields(qtk::GridKeyWithStyle(key, 64, 35), want);
    EXPECT_EQ(qtk::GridKeyWithStyle(key, 41, 9) & qtk::kBareGridKeyMask, key & qtk::kBareGridKeyMask);
  }
  // Keys of the same tile and data type match without their style level.
  EXPECT_EQ(qtk::GridKeyWithStyle(0x1234, 2, 12) & qtk::kGridKeyStyleFreeMask,
            qtk::GridKeyWithStyle(0x1234, 2, 13) & qtk::kGridKeyStyleFreeMask);
  EXPECT_NE(qtk::GridKeyWithStyle(0x1234, 2, 12) & qtk::kGridKeyStyleFreeMask,
            qtk::GridKeyWithStyle(0x1234, 3, 12) & qtk::kGridKeyStyleFreeMask);
}

// The text that requests and logs carry: "%X-%X-%X" or the quadtree path,
// always inside the buffer and terminated.
TEST(QtkGridKey, TextFormsStayInsideTheBuffer) {
  struct Case {
    uint32_t level, x, y;
    bool quadPath;
    size_t length;
    const char* text;
  };
  const Case cases[] = {
      {20, 0xABCDE, 0x12345, false, 32, "ABCDE-12345-14"},
      {20, 0xABCDE, 0x12345, false, 9, "ABCDE-12"},  // cut to length - 1
      {12, 0xAB, 0x1F, false, 4, "AB-"},
      {0xFFFFFFFDu, 1, 2, false, 32, "1-2-FFFFFFFD"},
      {3, 5, 3, true, 16, "123"},  // digit = x bit + 2 * y bit
      {3, 5, 3, true, 3, "12"},
      {2, 2, 3, true, 8, "32"},
      {0, 5, 3, true, 8, ""},
      {34, 0xFFFFFFFF, 0xFFFFFFFF, true, 8, "0033333"},  // bits beyond 32 are 0
      {3, 0xFFFFFFFF, 0, true, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << " " << c.x << " " << c.y << " " << c.quadPath << " " << c.length);
    std::string buffer(c.length + 4, '#');
    const size_t n = qtk::FormatGridKeyText(&buffer[0], c.length, c.level, c.x, c.y, c.quadPath);
    EXPECT_EQ(std::string(buffer.c_str()), c.text);
    EXPECT_EQ(n, std::string(c.text).size());
    // The whole buffer is cleared behind the text, and nothing beyond it is
    // touched.
    for (size_t i = n; i < c.length; ++i) EXPECT_EQ(buffer[i], '\0') << i;
    EXPECT_EQ(buffer.substr(c.length), "####");
  }
  char one = 'x';
  EXPECT_EQ(qtk::FormatGridKeyText(&one, 0, 3, 1, 1, true), 0u);
  EXPECT_EQ(one, 'x');
  EXPECT_EQ(qtk::FormatGridKeyText(nullptr, 16, 3, 1, 1, false), 0u);
}

}  // namespace
