// The tables of the overlay definition templates: the collision sets and
// rule of every definition type, the default placement animation block, and
// what each animation subtype changes in it.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace veld {

// One template's varying part. `type` becomes the map key when the templates are built, so a
// second row with the same type would silently replace the first.
struct OverlayTemplateRow {
  int32_t type;
  uint32_t collisionSets;
  int32_t collisionRule;
};

// Types 1001 to 1010 come in pairs that share their collision sets: the odd type has rule 0 and
// the even one after it rule 3. The sets differ by single bits: 1003 is 1001 plus 0x4000, 1005 is
// 1001 plus 0x0400, 1009 is 1001 without 0x2000, and 1013 is 1002 without 0x20.
inline constexpr OverlayTemplateRow kOverlayTemplateRows[] = {
    {1001, 0xA2F7u, 0}, {1002, 0xA2F7u, 3}, {1003, 0xE2F7u, 0}, {1004, 0xE2F7u, 3}, {1005, 0xA6F7u, 0},
    {1006, 0xA6F7u, 3}, {1007, 0x0097u, 0}, {1008, 0x0097u, 3}, {1009, 0x82F7u, 0}, {1010, 0x82F7u, 3},
    {1011, 0xE6F7u, 3}, {1012, 0xE6D7u, 3}, {1013, 0xA2D7u, 3},
};

// The default block: its integer words, its float words and its bytes.
inline constexpr int32_t kAnimationDefaultWords[32] = {
    15, 150, 15, 25, 65, 0, 25, 0,  // words 0-7
    15, 150, 15, 25, 65, 0, 25, 0,  // words 8-15
    15, 150, 15, 25, 20, 0, 25, 0,  // words 16-23
    15, 150, 15, 25, 20, 0, 25, 0,  // words 24-31
};
// Words 33, 35, 36 and 37 hold floats, so they are written and read through the float accessors. A
// plain integer write would store a bit pattern that reads back as a different number.
inline constexpr size_t kAnimationFloatWord33 = 33;
inline constexpr float kAnimationDefaultWord33 = 0.1f;
// Word 34 covers bytes 136 to 139, so `kAnimationByte136` is its first byte. Writing the word
// replaces whatever was set through the byte.
inline constexpr size_t kAnimationWord34 = 34;
inline constexpr size_t kAnimationFloatWord35 = 35;
inline constexpr float kAnimationDefaultWord35 = 0.1f;
inline constexpr size_t kAnimationFloatWord36 = 36;
inline constexpr float kAnimationDefaultWord36 = 0.2f;
inline constexpr size_t kAnimationFloatWord37 = 37;
inline constexpr float kAnimationDefaultWord37 = 0.2f;
// Word 38 takes the item definition's value; -1 by default.
inline constexpr size_t kAnimationWord38 = 38;
inline constexpr int32_t kAnimationDefaultWord38 = -1;
inline constexpr size_t kAnimationWord40 = 40;
inline constexpr int32_t kAnimationDefaultWord40 = 1000;
inline constexpr size_t kAnimationWord41 = 41;
inline constexpr int32_t kAnimationDefaultWord41 = 3000;
// Byte constants are offsets from the start of the block, not word indexes. 128 / 4 = 32, so bytes
// 128 to 130 lie in word 32, just past the table of words 0 to 31.
inline constexpr size_t kAnimationByte128 = 128;
inline constexpr size_t kAnimationByte129 = 129;
inline constexpr size_t kAnimationByte130 = 130;
inline constexpr size_t kAnimationByte136 = 136;
// Bytes 156 to 159 together are word 39 (39 * 4 = 156). An integer write to that word would
// overwrite all four flags.
inline constexpr size_t kAnimationByte156 = 156;
inline constexpr size_t kAnimationByte157 = 157;
inline constexpr size_t kAnimationByte158 = 158;
inline constexpr size_t kAnimationByte159 = 159;
inline constexpr uint8_t kAnimationDefaultByte128 = 1;
inline constexpr uint8_t kAnimationDefaultByte158 = 1;

// One change of a subtype: an integer word or a byte set to a value.
enum AnimationChangeKind : int32_t { kAnimationSetWord = 0, kAnimationSetByte = 1 };
// `index` counts words for a word change and bytes for a byte change: word 6 is bytes 24 to 27,
// while byte 130 is a single byte. A byte change keeps only the low eight bits of `value`. Neither
// kind writes a float.
struct AnimationChange {
  AnimationChangeKind kind;
  size_t index;
  int32_t value;
};

// Bounds the array in each row; the longest row, 2011, uses 13 entries. A row with more changes
// than this does not compile.
inline constexpr size_t kMaxAnimationChanges = 14;
// `count` must equal the number of changes listed. Unlisted entries are zeroed, which reads as
// "set word 0 to 0", so a count that is too high would wipe word 0, and one that is too low would
// drop the last changes.
struct AnimationSubtypeRow {
  int32_t subtype;
  size_t count;
  AnimationChange changes[kMaxAnimationChanges];
};

// What each subtype changes in the default block.
inline constexpr AnimationSubtypeRow kAnimationSubtypeRows[] = {
    {2001, 0, {}},
    {2002, 1, {{kAnimationSetWord, 3, 15}}},
    {2004, 2, {{kAnimationSetWord, 3, 15}, {kAnimationSetWord, 6, 32}}},
    {2005, 2, {{kAnimationSetWord, 3, 15}, {kAnimationSetByte, kAnimationByte130, 1}}},
    {2003, 1, {{kAnimationSetByte, kAnimationByte130, 1}}},
    {2009, 2, {{kAnimationSetByte, kAnimationByte130, 1}, {kAnimationSetWord, 4, 15}}},
    {2010, 2, {{kAnimationSetByte, kAnimationByte130, 1}, {kAnimationSetWord, 4, 100}}},
    {2006, 1, {{kAnimationSetWord, 6, 40}}},
    {2008,
     3,
     {{kAnimationSetWord, 6, 40},
      {kAnimationSetWord, kAnimationWord40, 3000},
      {kAnimationSetWord, kAnimationWord41, 10000}}},
    {2007,
     7,
     {{kAnimationSetWord, 3, 15},
      {kAnimationSetWord, 4, 16},
      {kAnimationSetWord, 5, 15},
      {kAnimationSetWord, 6, 25},
      {kAnimationSetByte, kAnimationByte156, 1},
      {kAnimationSetByte, kAnimationByte157, 1},
      {kAnimationSetByte, kAnimationByte158, 0}}},
    {2012,
     8,
     {{kAnimationSetWord, 3, 15},
      {kAnimationSetWord, 4, 16},
      {kAnimationSetWord, 5, 15},
      {kAnimationSetWord, 6, 25},
      {kAnimationSetByte, kAnimationByte156, 1},
      {kAnimationSetByte, kAnimationByte157, 1},
      {kAnimationSetByte, kAnimationByte158, 0},
      {kAnimationSetByte, kAnimationByte130, 1}}},
    {2011,
     13,
     {{kAnimationSetWord, 3, 15},
      {kAnimationSetWord, 4, 30},
      {kAnimationSetWord, 5, 0},
      {kAnimationSetWord, 6, 40},
      {kAnimationSetWord, 11, 15},
      {kAnimationSetWord, 12, 30},
      {kAnimationSetWord, 14, 40},
      {kAnimationSetByte, kAnimationByte156, 1},
      {kAnimationSetByte, kAnimationByte157, 1},
      {kAnimationSetByte, kAnimationByte158, 0},
      {kAnimationSetByte, kAnimationByte159, 1},
      {kAnimationSetByte, kAnimationByte129, 1},
      {kAnimationSetByte, kAnimationByte136, 1}}},
};

}  // namespace veld
