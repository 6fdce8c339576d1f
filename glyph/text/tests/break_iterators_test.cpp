#include "glyph/text/break_iterators.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

namespace glyph {
namespace {

using Units = std::vector<uint16_t>;
using Boundaries = std::vector<int32_t>;

// Every boundary the iterator gives: first(), then next() until -1, and
// one more next() that must stay at -1.
Boundaries Walk(BreakIterator* it) {
  Boundaries out = {it->first()};
  for (int32_t b = it->next(); b != -1; b = it->next()) {
    out.push_back(b);
    if (out.size() > 1000) break;
  }
  EXPECT_EQ(it->next(), -1);
  return out;
}

Boundaries DefaultBoundaries(const Units& units) {
  DefaultBreakIterator it;
  it.setText(units.data(), units.size());
  return Walk(&it);
}

// U+1F468 MAN, U+1F469 WOMAN, U+1F600, U+1F3FD (skin tone 4).
constexpr uint16_t kManHigh = 0xD83D, kManLow = 0xDC68;
constexpr uint16_t kWomanHigh = 0xD83D, kWomanLow = 0xDC69;
constexpr uint16_t kFaceHigh = 0xD83D, kFaceLow = 0xDE00;
constexpr uint16_t kToneHigh = 0xD83C, kToneLow = 0xDFFD;
constexpr uint16_t kJoiner = 0x200D;

TEST(DefaultBreakIteratorTest, BoundariesOfCodePointsModifiersAndJoiners) {
  const struct {
    const char* name;
    Units units;
    Boundaries boundaries;
  } cases[] = {
      {"letters", {'a', 'b'}, {0, 1, 2}},
      {"one emoji", {kFaceHigh, kFaceLow}, {0, 2}},
      {"emoji with skin tone", {kFaceHigh, kFaceLow, kToneHigh, kToneLow}, {0, 4}},
      {"letter then toned emoji", {'a', kFaceHigh, kFaceLow, kToneHigh, kToneLow}, {0, 1, 5}},
      {"man joiner woman", {kManHigh, kManLow, kJoiner, kWomanHigh, kWomanLow}, {0, 3, 5}},
      {"lone high surrogate at the end", {'a', 'b', 0xD83D}, {0, 1, 3}},
      {"lone low surrogate", {'a', 0xDC00, 'b'}, {0, 2, 3}},
      {"reversed pair", {'a', 0xDE00, 0xD83D}, {0, 3}},
      {"high surrogate before a letter", {0xD83D, 'x'}, {0, 1, 2}},
      {"combining mark stands alone", {'e', 0x0301}, {0, 1, 2}},
      // Nothing before the first unit to join: the text still starts at 0.
      {"leading joiner", {kJoiner, 'a'}, {0, 1, 2}},
      {"only a joiner", {kJoiner}, {0, 1}},
      {"leading skin tone", {kToneHigh, kToneLow, 'a'}, {0, 2, 3}},
      {"leading low surrogate", {0xDC00}, {0, 1}},
      {"carriage return with its line feed", {'a', '\r', '\n', '\n', 'b'}, {0, 1, 3, 4, 5}},
      {"line feed before a carriage return", {'\n', '\r'}, {0, 1, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultBoundaries(c.units), c.boundaries) << c.name;
}

TEST(DefaultBreakIteratorTest, EmptyTextKeepsTheLastListAndFirstRestarts) {
  DefaultBreakIterator it;
  EXPECT_EQ(Walk(&it), Boundaries({0}));  // nothing set yet
  const Units ab = {'a', 'b'};
  it.setText(ab.data(), ab.size());
  EXPECT_EQ(it.first(), 0);
  EXPECT_EQ(it.next(), 1);
  it.setText(nullptr, 4);
  it.setText(ab.data(), 0);
  EXPECT_EQ(it.next(), 2);  // the same list, the same place
  EXPECT_EQ(it.next(), -1);
  EXPECT_EQ(Walk(&it), Boundaries({0, 1, 2}));
  const Units abc = {'x', 'y', 'z'};
  it.next();
  it.setText(abc.data(), abc.size());  // a new text starts again
  EXPECT_EQ(it.next(), 1);
}

TEST(PresetBreakIteratorTest, WalksTheCallersListWhateverTheText) {
  const Boundaries list = {0, 2, 5, 6};
  PresetBreakIterator it(&list);
  const Units text = {'a', 'b', 'c'};
  it.setText(text.data(), text.size());
  EXPECT_EQ(Walk(&it), list);
  EXPECT_EQ(Walk(&it), list);

  PresetBreakIterator none(nullptr);
  EXPECT_EQ(Walk(&none), Boundaries({0}));
  const Boundaries empty;
  PresetBreakIterator emptyList(&empty);
  EXPECT_EQ(Walk(&emptyList), Boundaries({0}));
}

// Without a host the engine's factory still breaks by Unicode's rules:
// characters are grapheme clusters (a base with its marks, CR LF, an emoji
// with its modifier), line breaks fall after spaces and ideographs, never
// before closing punctuation, and after every mandatory break.
TEST(DefaultBreakIteractorFactoryTest, BoundariesFollowUnicodeRules) {
  DefaultBreakIteractorFactory factory;
  struct Case {
    const char* name;
    Units text;
    Boundaries characters;
    Boundaries lines;
  } cases[] = {
      {"words and an emoji", {'H', 'i', ' ', kFaceHigh, kFaceLow}, {0, 1, 2, 3, 5}, {0, 3, 5}},
      {"base and combining acute", {'C', 'a', 'f', 'e', 0x0301, ' ', 'x'}, {0, 1, 2, 3, 5, 6, 7}, {0, 6, 7}},
      {"carriage return and line feed", {'a', '\r', '\n', 'b'}, {0, 1, 3, 4}, {0, 3, 4}},
      {"line and paragraph separators", {'a', 0x2028, 'b', 0x2029, 'c'}, {0, 1, 2, 3, 4, 5}, {0, 2, 4, 5}},
      {"ideographs and a full stop", {0x4E2D, 0x6587, 0x3002, 0x5B57}, {0, 1, 2, 3, 4}, {0, 1, 3, 4}},
      {"no break before a closing bracket", {'(', 'a', ' ', ')', ' ', 'b'}, {0, 1, 2, 3, 4, 5, 6}, {0, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<BreakIterator> lines = factory.createLineBreakIterator();
    std::unique_ptr<BreakIterator> chars = factory.createCharacterIterator();
    ASSERT_NE(lines, nullptr);
    ASSERT_NE(chars, nullptr);
    lines->setText(c.text.data(), c.text.size());
    chars->setText(c.text.data(), c.text.size());
    EXPECT_EQ(Walk(chars.get()), c.characters);
    EXPECT_EQ(Walk(lines.get()), c.lines);
  }
}

}  // namespace
}  // namespace glyph
