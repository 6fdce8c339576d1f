#include "map_modules/components/card/card_text_layout.h"

#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <string>
#include <vector>

#include "devkit/font_loader/freetype_font_loader.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/layout/text_layout_builder.h"
#include "glyph/layout/text_layout_cache.h"
#include "map_modules/components/card/card.h"
#include "map_modules/components/card/card_views.h"
#include "map_modules/components/card/layout_inflator.h"
#include "map_modules/components/card/map_card_wrapper.h"
#include "map_modules/components/card/style_keywords.h"

namespace {

using veld::card::ApplyLineRules;
using veld::card::Card;
using veld::card::Label;
using veld::card::LineRuleInput;
using veld::card::RichText;
using veld::card::View;

std::string Repeat(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// Wrap width of `perLine` characters of size 20 with letter spacing 1.
float PerLine(int perLine) { return (perLine + 0.5f) * 20.0f + (perLine - 0.5f) * 1.0f; }

struct OrvoCase {
  const char* name;
  std::string text;
  int32_t perLineSetting;
  int32_t lineClamp;
  float maxWidth;
};

// The balancing picks characters per line from the text's length and kind.
TEST(CardLineRulesTest, OrvoWrapWidths) {
  const std::string cjk = "\xE5\x9C\xB0";  // U+5730
  const std::vector<OrvoCase> cases = {
      {"6 CJK stay at 8", Repeat(cjk, 6), 0, 0, PerLine(8)},
      {"12 CJK on two lines of 6", Repeat(cjk, 12), 0, 0, PerLine(6)},
      {"13 CJK: the longer line holds 7", Repeat(cjk, 13), 0, 0, PerLine(7)},
      {"20 CJK on three lines of 7", Repeat(cjk, 20), 0, 0, PerLine(7)},
      {"30 CJK keep 8", Repeat(cjk, 30), 0, 0, PerLine(8)},
      {"14 letters: 10, then two lines of 7", "abcdefghijklmn", 0, 0, PerLine(7)},
      {"8 CJK at line clamp 2", Repeat(cjk, 8), 0, 2, 20.0f * 4.5f + 1.0f * 3.5f},
      {"8 CJK on one line", Repeat(cjk, 8), 0, 1, PerLine(8)},
      {"a newline", "ab\ncd", 0, 0, veld::card::kUnboundedWrapWidth},
      {"a setting of 3 is kept for 12 CJK", Repeat(cjk, 12), 3, 0, PerLine(3)},
      {"a setting of 9 counts as unset", Repeat(cjk, 12), 9, 0, PerLine(6)},
      {"half the punctuation counts", Repeat(cjk, 12) + "!!!!", 0, 0, PerLine(7)},
      {"digits count seven tenths", Repeat(cjk, 10) + "123456", 0, 0, PerLine(7)},
      {"one line clamp ignores balancing", Repeat(cjk, 12), 0, 1, PerLine(8)},
  };
  for (const OrvoCase& c : cases) {
    glyph::TextLayoutParam param;
    param.kerning = 1.0f;
    param.lineClamp = c.lineClamp;
    LineRuleInput input;
    input.fontSize = 20.0f;
    input.orvo = true;
    input.perLineSetting = c.perLineSetting;
    ApplyLineRules(c.text, input, param);
    EXPECT_FLOAT_EQ(param.maxWidth, c.maxWidth) << c.name;
  }
}

// Outside the balancing only a per-line setting sets a wrap width.
TEST(CardLineRulesTest, PlainLayoutWidthsAndWordBreaking) {
  LineRuleInput input;
  input.fontSize = 20.0f;
  glyph::TextLayoutParam plain;
  plain.kerning = 1.0f;
  ApplyLineRules("abcdefghijklmn", input, plain);
  EXPECT_FLOAT_EQ(plain.maxWidth, -1.0f);
  // Words break at word boundaries; only balanced lines may stretch.
  EXPECT_EQ(plain.textBreak, 1);
  EXPECT_FALSE(plain.adjustMaxWidth);

  input.perLineSetting = 3;
  glyph::TextLayoutParam set;
  set.kerning = 1.0f;
  ApplyLineRules("abc", input, set);
  EXPECT_FLOAT_EQ(set.maxWidth, PerLine(3));

  LineRuleInput orvo;
  orvo.fontSize = 20.0f;
  orvo.orvo = true;
  glyph::TextLayoutParam words;
  ApplyLineRules("Main Street", orvo, words);
  EXPECT_EQ(words.textBreak, 1);
  EXPECT_TRUE(words.adjustMaxWidth);
  EXPECT_FLOAT_EQ(words.maxWidthPadding, 30.0f);
  // A single letter is no word.
  glyph::TextLayoutParam single;
  ApplyLineRules("a\xE5\x9C\xB0", orvo, single);
  EXPECT_EQ(single.textBreak, 0);
}

// A Latin name of 7 to 14 letters and spaces before a local name gets a
// break position after it; the last character and closing parentheses never
// start a line, except on custom cards.
TEST(CardLineRulesTest, LeadingNameBreaksAndLineStarts) {
  LineRuleInput orvo;
  orvo.fontSize = 20.0f;
  orvo.orvo = true;
  glyph::TextLayoutParam param;
  ApplyLineRules("Central \xE5\x9C\xB0\xE5\x9C\xB0", orvo, param);
  EXPECT_EQ(param.breakPositions, std::vector<int32_t>({8}));
  EXPECT_EQ(param.noBreakCodes, std::vector<int32_t>({0x5730, 0x29, 0xFF09}));

  glyph::TextLayoutParam shortName;
  ApplyLineRules("Cafe \xE5\x9C\xB0", orvo, shortName);
  EXPECT_TRUE(shortName.breakPositions.empty());
  // A leading space does not start a name.
  glyph::TextLayoutParam spaced;
  ApplyLineRules(" Central \xE5\x9C\xB0", orvo, spaced);
  EXPECT_TRUE(spaced.breakPositions.empty());

  orvo.customCard = true;
  glyph::TextLayoutParam custom;
  ApplyLineRules("Central \xE5\x9C\xB0", orvo, custom);
  EXPECT_TRUE(custom.noBreakCodes.empty());

  glyph::TextLayoutParam centred;
  centred.textAlign = veld::card::kEngineAlignCenter;
  ApplyLineRules("ab", orvo, centred);
  EXPECT_TRUE(centred.keepLeftLayoutForHeadLine);
}

struct ScanCase {
  const char* name;
  std::string text;
  // What the scan of the UTF-16 units shows: the wrap width (from their
  // count and kinds), the last unit, the leading-name break and whether
  // words break.
  float maxWidth;
  int32_t lastUnit;
  std::vector<int32_t> breakPositions;
  int32_t textBreak;
};

// The rules read the text as its UTF-16 units: a malformed byte or a NUL
// ends it, four bytes are a surrogate pair, five a replacement unit; letters,
// CJK and Thai by their ranges.
TEST(CardLineRulesTest, TextIsReadAsItsUtf16Units) {
  const std::string cjk = "\xE5\x9C\xB0";         // U+5730
  const std::string extA = "\xE3\x90\x80";        // U+3400, the first of extension A
  const std::string pastExtA = "\xE4\xB7\x80";    // U+4DC0, just past it
  const std::string hangulLast = "\xED\x9E\xAF";  // U+D7AF
  const float pair = 20.0f * 4.5f + 1.0f * 3.5f;
  const std::vector<ScanCase> cases = {
      {"a malformed byte ends the text",
       "abc\xFF"
       "defghijk",
       PerLine(10),
       'c',
       {},
       1},
      {"a cut sequence ends the text", "abcdefghijk\xE5\x9C", PerLine(6), 'k', {11}, 1},
      {"a NUL ends the text", std::string("ab\0cdefghijklm", 15), PerLine(10), 'b', {}, 1},
      {"four bytes are a surrogate pair", "\xF0\x9F\x98\x80", PerLine(8), 0xDE00, {}, 0},
      {"five bytes are one replacement unit", "\xF8\x88\x80\x80\x80", PerLine(8), 0xFFFD, {}, 0},
      {"two-byte letters count as letters", "\xC3\xA9\xC3\xA8", PerLine(10), 0xE8, {}, 1},
      {"Hebrew is no letter of the rules", "\xD7\x90\xD7\x91", PerLine(8), 0x5D1, {}, 0},
      {"eight units of extension A pair up", Repeat(extA, 8), pair, 0x3400, {}, 0},
      {"past extension A is no CJK", Repeat(pastExtA, 8), PerLine(8), 0x4DC0, {}, 0},
      {"the last Hangul syllable is CJK", Repeat(hangulLast, 8), pair, 0xD7AF, {}, 0},
      {"Thai breaks at words", "\xE0\xB8\x81", PerLine(8), 0x0E01, {}, 1},
      {"punctuation inside a word keeps it", "a.b" + cjk, PerLine(10), 0x5730, {}, 1},
      {"a space ends a one-letter run", "a b" + cjk, PerLine(10), 0x5730, {}, 0},
      {"CJK ends a one-letter run", "a" + cjk + "b", PerLine(10), 'b', {}, 0},
      {"a leading name with accents",
       "Cr\xC3\xA8me Br\xC3\xBBl\xC3\xA9"
       "e " +
           cjk,
       PerLine(7),
       0x5730,
       {13},
       1},
      {"digits stop the leading name", "Central9 Park " + cjk, PerLine(8), 0x5730, {7}, 1},
  };
  for (const ScanCase& c : cases) {
    glyph::TextLayoutParam param;
    param.kerning = 1.0f;
    LineRuleInput input;
    input.fontSize = 20.0f;
    input.orvo = true;
    ApplyLineRules(c.text, input, param);
    EXPECT_FLOAT_EQ(param.maxWidth, c.maxWidth) << c.name;
    ASSERT_FALSE(param.noBreakCodes.empty()) << c.name;
    EXPECT_EQ(param.noBreakCodes.front(), c.lastUnit) << c.name;
    EXPECT_EQ(param.breakPositions, c.breakPositions) << c.name;
    EXPECT_EQ(param.textBreak, c.textBreak) << c.name;
  }
}

struct StrokeCase {
  const char* name;
  float kerning;
  float stroke;
  float density;
  bool strokeMode;
  float label;
  float richText;
};

TEST(CardLineRulesTest, StrokedTextLetterSpacing) {
  const std::vector<StrokeCase> cases = {
      {"stroke 2 at density 1", 0.0f, 2.0f, 1.0f, false, 2.0f, 0.0f},
      {"stroke 3 at density 1", 0.0f, 3.0f, 1.0f, false, 3.0f, 3.0f},
      {"stroke of one point", 0.0f, 2.0f, 2.0f, false, 0.0f, 0.0f},
      {"spacing of 1 or more stays", 1.0f, 3.0f, 1.0f, false, 1.0f, 1.0f},
      {"no density", 0.0f, 3.0f, 0.0f, false, 0.0f, 0.0f},
      {"outlined: two 48ths of the font size more", 1.0f, 2.0f, 1.0f, true, 3.0f, 1.0f},
  };
  for (const StrokeCase& c : cases) {
    EXPECT_FLOAT_EQ(veld::card::LabelStrokeKerning(c.kerning, c.stroke, c.density, c.strokeMode, 48.0f), c.label)
        << c.name;
    EXPECT_FLOAT_EQ(veld::card::RichTextStrokeKerning(c.kerning, c.stroke, c.density), c.richText) << c.name;
  }
}

// Cards measuring their labels with a glyph engine over the host fonts.
class CardLabelLayoutTest : public ::testing::Test {
 protected:
  static constexpr int32_t kEngineId = 7201;
  static void SetUpTestSuite() {
    platform::RegisterHostFontLoader();
    engine_ = new glyph::GlyphEngine(glyph::GlyphEngine::Param(), kEngineId);
  }
  static void TearDownTestSuite() {
    delete engine_;
    engine_ = nullptr;
  }

  // The label "l" of a one-label card laid out.
  Label* LayOut(Card& card, const std::string& style, const std::string& text) {
    card.setGlyphEngineId(kEngineId);
    const std::string layout =
        "<div style='align-items:flex-start'><label id='l' style='" + style + "'>" + text + "</label></div>";
    if (!card.setLayout(layout)) return nullptr;
    card.layout();
    return static_cast<Label*>(card.getRoot()->findViewById("l"));
  }

  // The glyph engine's layout alone.
  static glyph::TextLayoutSpan Direct(const std::string& text, float size, const glyph::TextLayoutParam& param) {
    glyph::TextLayoutSpan span;
    const glyph::Font font(glyph::GlyphEngine::getContext(kEngineId), size);
    glyph::TextLayoutBuilder(kEngineId).layoutText(text.c_str(), param, font, span);
    return span;
  }

  static float ContentWidth(const Label* label) {
    return label->getContentView()->getLayoutNode()->getStyleWidth().value;
  }
  static float ContentHeight(const Label* label) {
    return label->getContentView()->getLayoutNode()->getStyleHeight().value;
  }

  static glyph::GlyphEngine* engine_;
};

glyph::GlyphEngine* CardLabelLayoutTest::engine_ = nullptr;

TEST_F(CardLabelLayoutTest, LabelsTakeTheirTextSize) {
  Card card;
  Label* label = LayOut(card, "font-size:20px", "Hello");
  ASSERT_NE(label, nullptr);
  const glyph::TextLayoutSpan direct = Direct("Hello", 20.0f, glyph::TextLayoutParam());
  ASSERT_GT(direct.w, 0.0f);
  EXPECT_FLOAT_EQ(label->getSpan().w, direct.w);
  EXPECT_FLOAT_EQ(ContentWidth(label), direct.w);
  // Text nodes round up to whole pixels.
  EXPECT_FLOAT_EQ(label->getLayoutWidth(), ceilf(direct.w));
  EXPECT_FLOAT_EQ(label->getLayoutHeight(), ceilf(direct.h));

  // A new text is measured at the next layout; so is a new inherited size.
  label->setText("Hello world");
  card.layout();
  EXPECT_GT(label->getSpan().w, direct.w);
  const float before = label->getSpan().w;
  label->setFontSize(false, 40.0f);
  card.layout();
  EXPECT_GT(label->getSpan().w, before);

  // A copied card measures again with its own engine.
  Card copy;
  copy.copyFrom(card);
  copy.layout();
  const auto* copied = static_cast<Label*>(copy.getRoot()->findViewById("l"));
  ASSERT_NE(copied, nullptr);
  EXPECT_FLOAT_EQ(copied->getLayoutWidth(), label->getLayoutWidth());
}

// Labels of the same text, font and parameters hold the glyph engine's
// kept layout itself; one label measuring a new text, a copy, or a label
// shrinking its font never changes what the others hold.
TEST_F(CardLabelLayoutTest, LabelsShareKeptLayoutsWithoutChangingThem) {
  Card first;
  Card second;
  Label* a = LayOut(first, "font-size:20px", "Harbour Road");
  const Label* b = LayOut(second, "font-size:20px", "Harbour Road");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const glyph::TextLayoutSpan direct = Direct("Harbour Road", 20.0f, a->getLayoutParam());
  ASSERT_FALSE(direct.glyphs.empty());
  EXPECT_EQ(&a->getSpan(), &b->getSpan());
  const float width = b->getSpan().w;
  EXPECT_FLOAT_EQ(width, direct.w);

  a->setText("Harbour Road North");
  first.layout();
  EXPECT_GT(a->getSpan().w, width);
  EXPECT_FLOAT_EQ(b->getSpan().w, width);
  ASSERT_EQ(b->getSpan().glyphs.size(), direct.glyphs.size());
  EXPECT_FLOAT_EQ(b->getSpan().glyphs.back().x, direct.glyphs.back().x);

  Card copy;
  copy.copyFrom(second);
  copy.layout();
  const auto* copied = static_cast<const Label*>(copy.getRoot()->findViewById("l"));
  ASSERT_NE(copied, nullptr);
  EXPECT_FLOAT_EQ(copied->getSpan().w, width);
  EXPECT_EQ(copied->getSpan().glyphs.size(), direct.glyphs.size());

  // Shrunk glyphs are moved in the label's own span: a second label that
  // shrinks the same text lands where the first did, not lower again.
  const std::string style = "font-size:20px;max-width:50px;adjusts-font-size:true";
  Card shrinking;
  Card again;
  const Label* once = LayOut(shrinking, style, "Hello world");
  const Label* twice = LayOut(again, style, "Hello world");
  ASSERT_NE(once, nullptr);
  ASSERT_NE(twice, nullptr);
  ASSERT_FALSE(once->getSpan().glyphs.empty());
  ASSERT_EQ(twice->getSpan().glyphs.size(), once->getSpan().glyphs.size());
  EXPECT_FLOAT_EQ(twice->getSpan().glyphs[0].y, once->getSpan().glyphs[0].y);
  // The kept layout of the unshrunk size is still what a fresh one gives.
  const glyph::TextLayoutSpan kept = Direct("Hello world", 20.0f, once->getLayoutParam());
  glyph::TextLayoutCache* cache = glyph::TextLayoutCache::Acquire();
  ASSERT_NE(cache, nullptr);
  cache->clear();
  cache->release();
  const glyph::TextLayoutSpan fresh = Direct("Hello world", 20.0f, once->getLayoutParam());
  ASSERT_EQ(kept.glyphs.size(), fresh.glyphs.size());
  ASSERT_FALSE(fresh.glyphs.empty());
  EXPECT_FLOAT_EQ(kept.glyphs[0].y, fresh.glyphs[0].y);
  EXPECT_FLOAT_EQ(kept.w, fresh.w);
}

// A card that keeps empty sizes, answering the text rules.
class KeepingCard : public Card {
 public:
  bool keepsEmptyTextSize() const override { return true; }
};

TEST_F(CardLabelLayoutTest, EmptyTextsAndCardsWithoutAnEngine) {
  Card card;
  const Label* empty = LayOut(card, "font-size:20px", "");
  ASSERT_NE(empty, nullptr);
  EXPECT_FLOAT_EQ(ContentWidth(empty), veld::card::kEmptyTextSize);
  EXPECT_FLOAT_EQ(ContentHeight(empty), veld::card::kEmptyTextSize);

  KeepingCard keeping;
  const Label* kept = LayOut(keeping, "font-size:20px", "");
  ASSERT_NE(kept, nullptr);
  EXPECT_FLOAT_EQ(ContentWidth(kept), 0.0f);
  EXPECT_FLOAT_EQ(ContentHeight(kept), 0.0f);

  // No engine under the card's id: the label keeps its style size.
  Card unmeasured;
  ASSERT_TRUE(unmeasured.setLayout("<div><label id='l' style='width:30px;height:12px'>Hello</label></div>"));
  unmeasured.layout();
  const View* label = unmeasured.getRoot()->findViewById("l");
  EXPECT_FLOAT_EQ(label->getLayoutWidth(), 30.0f);
  EXPECT_FLOAT_EQ(label->getLayoutHeight(), 12.0f);
  EXPECT_TRUE(static_cast<const Label*>(label)->getSpan().glyphs.empty());
}

TEST_F(CardLabelLayoutTest, BalancedNamesWrapIntoEvenLines) {
  const std::string cjk = "\xE5\x9C\xB0";
  Card card;
  const Label* label = LayOut(card, "font-size:20px;text-layout-orvo:yes", Repeat(cjk, 12));
  ASSERT_NE(label, nullptr);
  EXPECT_FLOAT_EQ(label->getLayoutParam().maxWidth, 6.5f * 20.0f);
  ASSERT_EQ(label->getSpan().lines.size(), 2u);
  EXPECT_EQ(label->getSpan().lines[0].count, 6u);
  EXPECT_EQ(label->getSpan().lines[1].count, 6u);

  // A newline: the text's own lines.
  Card broken;
  const Label* lines = LayOut(broken, "font-size:20px;text-layout-orvo:yes", Repeat(cjk, 12) + "\n" + cjk);
  ASSERT_NE(lines, nullptr);
  EXPECT_FLOAT_EQ(lines->getLayoutParam().maxWidth, veld::card::kUnboundedWrapWidth);
  EXPECT_EQ(lines->getSpan().lines.size(), 2u);

  // A balanced label grows its max width to its laid-out width.
  Card narrow;
  const Label* grown = LayOut(narrow, "font-size:20px;text-layout-orvo:yes;max-width:40px", Repeat(cjk, 6));
  ASSERT_NE(grown, nullptr);
  EXPECT_FLOAT_EQ(grown->getLayoutNode()->getStyleMaxWidth().value, grown->getSpan().w);
  EXPECT_GT(grown->getSpan().w, 40.0f);
}

TEST_F(CardLabelLayoutTest, FontsShrinkToTheMaxWidthDownToTheSmallestSize) {
  Card card;
  const Label* fitted = LayOut(card, "font-size:20px;max-width:50px;adjusts-font-size:true", "Hello world");
  ASSERT_NE(fitted, nullptr);
  EXPECT_LT(fitted->getLaidOutFontSize(), 20.0f);
  EXPECT_GT(fitted->getLaidOutFontSize(), glyph::Font::kMinSize);
  EXPECT_EQ(fitted->getLayoutParam().lineClamp, 1);

  Card tiny;
  const std::string text = Repeat("Hello world ", 8);
  const Label* smallest = LayOut(tiny, "font-size:20px;max-width:1px;adjusts-font-size:true", text);
  ASSERT_NE(smallest, nullptr);
  EXPECT_FLOAT_EQ(smallest->getLaidOutFontSize(), glyph::Font::kMinSize);
  const glyph::TextLayoutSpan direct = Direct(text, glyph::Font::kMinSize, smallest->getLayoutParam());
  EXPECT_FLOAT_EQ(smallest->getSpan().w, direct.w);
  // The shrunk glyphs sit lower by half the size lost.
  ASSERT_FALSE(direct.glyphs.empty());
  EXPECT_FLOAT_EQ(smallest->getSpan().glyphs[0].y, direct.glyphs[0].y + (20.0f - glyph::Font::kMinSize) * 0.5f);
}

TEST_F(CardLabelLayoutTest, StrokesWidenLettersForTheLayoutOnly) {
  Card plain;
  const Label* unstroked = LayOut(plain, "font-size:20px", "Hello");
  Card stroked;
  const Label* label = LayOut(stroked, "font-size:20px;text-stroke:2px #FF000000", "Hello");
  ASSERT_NE(unstroked, nullptr);
  ASSERT_NE(label, nullptr);
  glyph::TextLayoutParam spaced;
  spaced.kerning = 2.0f;
  EXPECT_FLOAT_EQ(label->getSpan().w, Direct("Hello", 20.0f, spaced).w);
  EXPECT_GT(label->getSpan().w, unstroked->getSpan().w);
  EXPECT_FLOAT_EQ(label->getLayoutParam().kerning, 0.0f);
}

TEST_F(CardLabelLayoutTest, ClippedTextsAndTheMarquee) {
  Card card;
  const Label* clipped = LayOut(card, "font-size:20px;max-width:30px;text-overflow:clip", "Hello world");
  ASSERT_NE(clipped, nullptr);
  EXPECT_FLOAT_EQ(ContentWidth(clipped), 30.0f);

  Card marquee;
  Label* label = LayOut(marquee, "font-size:20px;text-overflow:clip", "Hello");
  ASSERT_NE(label, nullptr);
  const float whole = ContentWidth(label);
  label->setMarquee(2);
  marquee.layout();
  EXPECT_FLOAT_EQ(ContentWidth(label), label->getSpan().glyphs[2].x);
  EXPECT_LT(ContentWidth(label), whole);
  // An index beyond the glyphs does not limit the width.
  label->setMarquee(5);
  marquee.layout();
  EXPECT_FLOAT_EQ(ContentWidth(label), whole);
}

// A label keeps its font between measurings; a new family, or a new engine
// under the card's id (whose face table numbers the families afresh), gives
// the font of the engine it lays out with.
TEST_F(CardLabelLayoutTest, KeptFontsFollowTheFamilyAndTheEngine) {
  constexpr int32_t kOwnEngineId = 7202;
  auto first = std::make_unique<glyph::GlyphEngine>(glyph::GlyphEngine::Param(), kOwnEngineId);
  const glyph::Context* firstContext = glyph::GlyphEngine::getContext(kOwnEngineId);
  ASSERT_NE(firstContext, nullptr);
  // Two families ahead of the label's in the first engine's face table.
  veld::card::MakeLabelFont(firstContext, "Before One", 400, 20.0f);
  veld::card::MakeLabelFont(firstContext, "Before Two", 400, 20.0f);

  Card card;
  card.setGlyphEngineId(kOwnEngineId);
  ASSERT_TRUE(card.setLayout("<div><label id='l' style='font-size:20px;font-family:Sans Kept'>Hello</label></div>"));
  card.layout();
  auto* label = static_cast<Label*>(card.getRoot()->findViewById("l"));
  ASSERT_NE(label, nullptr);
  auto uidOf = [&](const glyph::Context* context, const std::string& family) {
    return veld::card::MakeLabelFont(context, family, label->getFontWeight(), 20.0f).getUid();
  };
  ASSERT_FALSE(label->getSpan().glyphs.empty());
  const uint32_t firstUid = uidOf(firstContext, "Sans Kept");
  EXPECT_EQ(label->getSpan().glyphs[0].fontCode, firstUid);

  label->setFontFamily("Sans Other");
  card.layout();
  ASSERT_FALSE(label->getSpan().glyphs.empty());
  EXPECT_EQ(label->getSpan().glyphs[0].fontCode, uidOf(firstContext, "Sans Other"));
  label->setFontFamily("Sans Kept");
  card.layout();

  first.reset();
  auto second = std::make_unique<glyph::GlyphEngine>(glyph::GlyphEngine::Param(), kOwnEngineId);
  const glyph::Context* secondContext = glyph::GlyphEngine::getContext(kOwnEngineId);
  ASSERT_NE(secondContext, nullptr);
  label->setText("Hello again");
  card.layout();
  ASSERT_FALSE(label->getSpan().glyphs.empty());
  const uint32_t secondUid = uidOf(secondContext, "Sans Kept");
  EXPECT_NE(secondUid, firstUid);
  EXPECT_EQ(label->getSpan().glyphs[0].fontCode, secondUid);
}

// A styled rich text "r" with the spans of `markup` in a card, laid out.
RichText* LayOutRich(Card& card, const std::string& style, const std::string& markup) {
  card.setGlyphEngineId(7201);
  if (!card.setLayout("<div id='d' style='align-items:flex-start'/>")) return nullptr;
  auto* group = static_cast<veld::card::ViewGroup*>(card.getRoot()->findViewById("d"));
  auto* rich = static_cast<RichText*>(veld::card::createView(group, veld::card::kViewRichText, false));
  rich->setId("r");
  card.applyStyle(rich, style, nullptr, nullptr, veld::card::ImageChangeCallback());
  rich->setText(markup);
  veld::card::LayoutInflator(&card).parseRichTextMarkup(markup, rich);
  card.layout();
  return rich;
}

TEST_F(CardLabelLayoutTest, RichTextsLayTheirSpansOutAsOneParagraph) {
  Card card;
  const RichText* rich = LayOutRich(card, "font-size:20px", "ab<font size='30'>cd</font>e");
  ASSERT_NE(rich, nullptr);
  ASSERT_EQ(rich->getSpans().size(), 3u);
  ASSERT_EQ(rich->getSpanLayouts().size(), 3u);
  const glyph::TextLayoutSpan& whole = rich->getSpan();
  ASSERT_EQ(whole.glyphs.size(), 5u);
  const std::vector<int32_t> firsts = {0, 2, 4};
  const std::vector<int32_t> counts = {2, 2, 1};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rich->getSpanLayouts()[i].firstGlyph, firsts[i]) << i;
    EXPECT_EQ(rich->getSpanLayouts()[i].glyphCount, counts[i]) << i;
    ASSERT_NE(rich->getSpanLayout(static_cast<int32_t>(i)), nullptr);
    EXPECT_EQ(rich->getSpanLayout(static_cast<int32_t>(i))->glyphs.size(), static_cast<size_t>(counts[i]));
  }
  EXPECT_EQ(rich->getSpanLayout(-1), nullptr);
  EXPECT_EQ(rich->getSpanLayout(3), nullptr);
  // The larger span is wider per glyph than the same letters at 20.
  const float cdWidth = whole.glyphs[4].x - whole.glyphs[2].x;
  const glyph::TextLayoutSpan small = Direct("cd", 20.0f, glyph::TextLayoutParam());
  EXPECT_GT(cdWidth, small.w);
  EXPECT_FLOAT_EQ(ContentWidth(rich), whole.w);
  EXPECT_FLOAT_EQ(ContentHeight(rich), whole.h);

  // A copy holds new spans with the same texts and the same span layouts.
  Card copy;
  copy.copyFrom(card);
  const auto* copied = static_cast<const RichText*>(copy.getRoot()->findViewById("r"));
  ASSERT_NE(copied, nullptr);
  ASSERT_EQ(copied->getSpans().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NE(copied->getSpans()[i].get(), rich->getSpans()[i].get());
    EXPECT_EQ(copied->getSpans()[i]->getText(), rich->getSpans()[i]->getText());
    EXPECT_EQ(copied->getSpans()[i]->getFontWeight(), rich->getSpans()[i]->getFontWeight());
  }
  ASSERT_EQ(copied->getSpanLayouts().size(), 3u);
  EXPECT_EQ(copied->getSpanLayouts()[1].firstGlyph, 2);
}

TEST_F(CardLabelLayoutTest, RichTextsWidenLettersOnlyForWideStrokesAndHaveNoMinimumSize) {
  Card two;
  const RichText* stroke2 = LayOutRich(two, "font-size:20px;text-stroke:2px #FF000000", "<b>ab</b>");
  Card three;
  const RichText* stroke3 = LayOutRich(three, "font-size:20px;text-stroke:3px #FF000000", "<b>ab</b>");
  ASSERT_NE(stroke2, nullptr);
  ASSERT_NE(stroke3, nullptr);
  EXPECT_FLOAT_EQ(stroke2->getLayoutParam().kerning, 0.0f);
  EXPECT_FLOAT_EQ(stroke3->getLayoutParam().kerning, 3.0f);
  EXPECT_GT(stroke3->getSpan().w, stroke2->getSpan().w);

  Card empty;
  const RichText* none = LayOutRich(empty, "font-size:20px", "");
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->getSpanLayouts().empty());
  EXPECT_FLOAT_EQ(ContentWidth(none), 0.0f);
  EXPECT_FLOAT_EQ(ContentHeight(none), 0.0f);
}

// The map card wrapper hands its glyph engine to its card: the measured
// content is the label's text size.
TEST_F(CardLabelLayoutTest, WrappedCardsMeasureTheirLabels) {
  auto wrapper = vitrel::MakeSmart<veld::card::MapCardWrapper>();
  wrapper->setGlyphEngineId(kEngineId);
  ASSERT_TRUE(
      wrapper->inflate("<div style='align-items:flex-start'><label id='l' style='font-size:20px'>Hello</label></div>",
                       {}, nullptr, nullptr));
  wrapper->measure();
  const glyph::TextLayoutSpan direct = Direct("Hello", 20.0f, glyph::TextLayoutParam());
  ASSERT_GT(direct.w, 1.0f);
  // Within the whole-pixel rounding of the frames.
  EXPECT_NEAR(wrapper->getContentWidth(nullptr), direct.w, 1.0f);
}

}  // namespace
