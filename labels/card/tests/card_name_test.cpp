#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "glyph/text/break_iterators.h"
#include "labels/card/map_label_card_data.h"

namespace {

using veld::CardTextLine;
using veld::MapLabelCardData;
using Breaks = std::vector<int32_t>;

// The view configuration's table: index 7 names "Alt", 8 an empty name.
class FakeMultiNames : public veld::MultiNameProvider {
 public:
  bool getMultiName(int32_t index, std::string& out) const override {
    if (index == 7) out = "Alt";
    if (index == 8) out = "";
    return index == 7 || index == 8;
  }
};

TEST(CardNameTest, SetNameSplitsAtTheCaret) {
  struct Case {
    const char* text;
    const char* suffix;
    bool keepWhole;
    std::string name;
    std::vector<std::string> descriptions;
    Breaks lineEnds;  // {-1}: no layout
  };
  const Case cases[] = {
      {"Cafe^Bar", nullptr, false, "Cafe", {"old", "Bar"}, {-1}},
      {"Cafe^Bar", nullptr, true, "CafeBar", {"old"}, {-1}},
      {"Cafe^B^ar", "", false, "Cafe", {"old", "Bar"}, {-1}},
      {"Cafe", " (2)", false, "Cafe (2)", {"old"}, {4}},
      {"Ca^fe", "!", false, "Ca!", {"old", "fe"}, {2}},
      {"^Bar", nullptr, false, "", {"old", "Bar"}, {-1}},
      {"", "x", false, "untouched", {"old"}, {-1}},
      {nullptr, "x", false, "untouched", {"old"}, {-1}},
  };
  for (const Case& c : cases) {
    MapLabelCardData data;
    data.name = "untouched";
    data.appendDescription("old");
    data.setName(c.text, c.suffix, c.keepWhole);
    const char* label = c.text != nullptr ? c.text : "<null>";
    EXPECT_EQ(c.name, data.name) << label;
    EXPECT_EQ(c.descriptions, data.descriptions) << label;
    if (c.lineEnds == Breaks{-1}) {
      EXPECT_FALSE(data.nameLayout) << label;
    } else {
      ASSERT_TRUE(data.nameLayout) << label;
      EXPECT_EQ(c.lineEnds, data.nameLayout->lineEnds) << label;
    }
  }

  // At most 63 UTF-16 units are kept.
  MapLabelCardData data;
  data.setName(std::string(100, 'n').c_str(), nullptr, false);
  EXPECT_EQ(std::string(63, 'n'), data.name);
  data.setName("\xE5\x92\x96\xE5\x95\xA1^X", nullptr, false);
  EXPECT_EQ("\xE5\x92\x96\xE5\x95\xA1", data.name);
  data.clearName();
  EXPECT_EQ("", data.name);
  EXPECT_TRUE(data.descriptions.empty());
}

bool Build(MapLabelCardData& data, const std::vector<CardTextLine>& lines, const std::vector<std::string>& languages,
           bool appendSecondLine, bool chineseBreaks, glyph::BreakIteractorFactory* factory) {
  return data.buildNameLayout(lines, languages, nullptr, nullptr, false, 0, false, appendSecondLine, chineseBreaks,
                              factory);
}

TEST(CardNameTest, LayoutOfOneAndTwoLines) {
  glyph::DefaultBreakIteractorFactory factory;

  // Two lines with character boundaries; the word lists come from the
  // iterators (Unicode's line breaks: none inside "AB" or "CD").
  MapLabelCardData two;
  ASSERT_TRUE(Build(two, {{"AB", {0, 1, 2}, {}}, {"CD", {0, 1, 2}, {}}}, {}, true, false, &factory));
  EXPECT_EQ("ABCD", two.name);
  EXPECT_EQ((Breaks{1, 3}), two.nameLayout->lineEnds);
  EXPECT_EQ((Breaks{0, 1, 2, 3, 4}), two.nameLayout->charBreaks);
  EXPECT_EQ((Breaks{0, 2, 4}), two.nameLayout->wordBreaks);

  // Without appendSecondLine, or with the same text twice, one line stays
  // and its single line end is dropped.
  for (bool append : {false, true}) {
    MapLabelCardData data;
    const std::string second = append ? "AB" : "CD";
    ASSERT_TRUE(Build(data, {{"AB", {0, 1, 2}, {}}, {second, {0, 1, 2}, {}}}, {}, append, false, &factory));
    EXPECT_EQ("AB", data.name);
    EXPECT_TRUE(data.nameLayout->lineEnds.empty());
    EXPECT_EQ((Breaks{0, 1, 2}), data.nameLayout->charBreaks);
  }

  // One English line with both lists: copies, no line end, no filling.
  MapLabelCardData english;
  ASSERT_TRUE(Build(english, {{"Park", {0, 1, 2, 3, 4}, {0, 4}}}, {"en"}, false, false, &factory));
  EXPECT_EQ((Breaks{0, 1, 2, 3, 4}), english.nameLayout->charBreaks);
  EXPECT_EQ((Breaks{0, 4}), english.nameLayout->wordBreaks);
  EXPECT_TRUE(english.nameLayout->lineEnds.empty());
  EXPECT_TRUE(english.nameLayout->cjkBreaks.empty());

  // A single Chinese line with the map-wide setting gets its CJK breaks.
  MapLabelCardData chinese;
  ASSERT_TRUE(Build(chinese, {{"\xE5\x85\xAC\xE5\x9B\xAD\xE5\x85\xAC\xE5\x9B\xAD", {0, 1, 2, 3, 4}, {0, 2, 4}}},
                    {"zh-Hans-CN"}, false, true, &factory));
  EXPECT_EQ((Breaks{2, 4}), chinese.nameLayout->cjkBreaks);
  MapLabelCardData off;
  ASSERT_TRUE(Build(off, {{"\xE5\x85\xAC\xE5\x9B\xAD", {0, 1, 2}, {0, 2}}}, {"zh-Hans"}, false, false, &factory));
  EXPECT_TRUE(off.nameLayout->cjkBreaks.empty());
}

TEST(CardNameTest, ComplexScriptCharactersFromWords) {
  // "ab " then a Hebrew word of two letters: the character list (3 entries)
  // does not match the 7 bytes, so it is rebuilt from the words: one
  // boundary per ASCII unit, the end alone for the Hebrew word.
  MapLabelCardData data;
  ASSERT_TRUE(Build(data, {{"ab \xD7\xA9\xD7\x9C", {0, 3, 5}, {0, 3, 5}}}, {"he"}, false, false, nullptr));
  EXPECT_EQ((Breaks{0, 1, 2, 3, 5}), data.nameLayout->charBreaks);
  EXPECT_EQ((Breaks{0, 3, 5}), data.nameLayout->wordBreaks);

  // Without one tag per line the given list is kept.
  MapLabelCardData untagged;
  ASSERT_TRUE(Build(untagged, {{"ab \xD7\xA9\xD7\x9C", {0, 3, 5}, {0, 3, 5}}}, {}, false, false, nullptr));
  EXPECT_EQ((Breaks{0, 3, 5}), untagged.nameLayout->charBreaks);
}

TEST(CardNameTest, LineCountsAndMultiNames) {
  MapLabelCardData data;
  data.name = "keep";
  data.appendDescription("old");
  EXPECT_FALSE(Build(data, {{"a", {}, {}}, {"b", {}, {}}, {"c", {}, {}}}, {}, true, false, nullptr));
  EXPECT_FALSE(Build(data, {}, {}, true, false, nullptr));
  EXPECT_EQ("keep", data.name);
  EXPECT_FALSE(data.nameLayout);

  FakeMultiNames config;
  const int marker = 0;
  struct Case {
    bool mode;
    bool enabled;
    const void* keyGroup;
    int32_t index;
    std::vector<std::string> descriptions;
  };
  const Case cases[] = {
      {true, true, &marker, 7, {"Alt"}}, {false, true, &marker, 7, {"old"}}, {true, false, &marker, 7, {"old"}},
      {true, true, nullptr, 7, {"old"}}, {true, true, &marker, 8, {"old"}},  {true, true, &marker, 9, {"old"}},
  };
  for (const Case& c : cases) {
    MapLabelCardData named;
    named.appendDescription("old");
    ASSERT_TRUE(named.buildNameLayout({{"Park", {}, {}}}, {}, &config, c.keyGroup, c.mode, c.index, c.enabled, false,
                                      false, nullptr));
    EXPECT_EQ(c.descriptions, named.descriptions) << c.index;
    EXPECT_EQ("Park", named.name);
  }
}

}  // namespace
