/*
 * Fills one keyword list per KeywordTable value in the constructor and answers look-ups by
 * scanning the chosen list. The enum value is the index into m_tables, so enum, array size and
 * fill calls have to change together. Codes come from the header's constants where these exist and
 * are plain numbers otherwise, and code that reads a looked-up value has to agree with those
 * numbers.
 */
#include "map_modules/components/card/style_keywords.h"

#include <stdint.h>

namespace veld {
namespace card {

namespace {

// A plain pair of literals, used only to write the lists below compactly.
struct Entry {
  const char* keyword;
  int32_t value;
};

// ARGB colours of the colour names.
constexpr uint32_t kColorWhite = 0xFFFFFFFFu;
constexpr uint32_t kColorBlack = 0xFF000000u;
constexpr uint32_t kColorRed = 0xFFFF0000u;
constexpr uint32_t kColorYellow = 0xFFFFFF00u;
constexpr uint32_t kColorBlue = 0xFF0000FFu;
constexpr uint32_t kColorGreen = 0xFF00FF00u;
constexpr uint32_t kColorPink = 0xFFFFC0CBu;
constexpr uint32_t kColorPurple = 0xFFA020F0u;

// Colours share the signed value type of the other tables, so opaque ones turn negative: red,
// 0xFFFF0000, is stored as -65536. Casting back to uint32_t restores the same bits.
int32_t Argb(uint32_t colour) { return static_cast<int32_t>(colour); }

}  // namespace

const StyleKeywords& StyleKeywords::instance() {
  // The language guarantees that a function-local static is initialised once, even when several
  // threads arrive together, so no lock is needed.
  static const StyleKeywords keywords;
  return keywords;
}

StyleKeywords::StyleKeywords() {
  // Appends to the table rather than replacing it. If a keyword were listed twice, the earlier
  // entry would win, because lookup() stops at the first match.
  auto fill = [this](KeywordTable which, std::initializer_list<Entry> entries) {
    Table& t = m_tables[static_cast<int>(which)];
    // The slices point at string literals, which live as long as the process, so the tables never
    // hold dangling text.
    for (const Entry& e : entries) t.emplace_back(TextSlice(e.keyword), e.value);
  };
  // The listing order is free, since the code is stored beside the keyword: "row" comes first here
  // but has code 3.
  fill(KeywordTable::kFlexDirection, {{"row", kFlexDirectionRow},
                                      {"row-reverse", kFlexDirectionRowReverse},
                                      {"column", kFlexDirectionColumn},
                                      {"column-reverse", kFlexDirectionColumnReverse}});
  fill(KeywordTable::kJustify, {{"flex-start", kJustifyFlexStart},
                                {"center", kJustifyCenter},
                                {"flex-end", kJustifyFlexEnd},
                                {"space-between", kJustifySpaceBetween},
                                {"space-around", kJustifySpaceAround}});
  fill(KeywordTable::kAlign, {{"auto", kAlignAuto},
                              {"flex-start", kAlignFlexStart},
                              {"center", kAlignCenter},
                              {"flex-end", kAlignFlexEnd},
                              {"stretch", kAlignStretch},
                              {"baseline", kAlignBaseline}});
  // Here the keyword is the align code itself written as a digit, so "2" gives the same value as
  // "center" in the table above.
  fill(KeywordTable::kAlignTranslation, {{"0", kAlignAuto},
                                         {"1", kAlignFlexStart},
                                         {"2", kAlignCenter},
                                         {"3", kAlignFlexEnd},
                                         {"4", kAlignStretch},
                                         {"5", kAlignBaseline}});
  // Fully opaque colours. Purple, for example, is red 160, green 32, blue 240.
  fill(KeywordTable::kColorName, {{"white", Argb(kColorWhite)},
                                  {"black", Argb(kColorBlack)},
                                  {"red", Argb(kColorRed)},
                                  {"yellow", Argb(kColorYellow)},
                                  {"blue", Argb(kColorBlue)},
                                  {"green", Argb(kColorGreen)},
                                  {"pink", Argb(kColorPink)},
                                  {"purple", Argb(kColorPurple)}});
  fill(KeywordTable::kDisplay, {{"flex", kDisplayFlex}, {"none", kDisplayNone}});
  // Left shares a code with start, and right with end, so after the look-up the two spellings can
  // no longer be told apart. The margin table does the same.
  fill(KeywordTable::kPaddingName, {{"padding", kEdgeAll},
                                    {"padding-left", kEdgeStart},
                                    {"padding-start", kEdgeStart},
                                    {"padding-top", kEdgeTop},
                                    {"padding-right", kEdgeEnd},
                                    {"padding-end", kEdgeEnd},
                                    {"padding-bottom", kEdgeBottom}});
  fill(KeywordTable::kMarginName, {{"margin", kEdgeAll},
                                   {"margin-left", kEdgeStart},
                                   {"margin-start", kEdgeStart},
                                   {"margin-top", kEdgeTop},
                                   {"margin-right", kEdgeEnd},
                                   {"margin-end", kEdgeEnd},
                                   {"margin-bottom", kEdgeBottom}});
  // The codes do not follow the listing: dashed is 4, while dotted is 2 and double is 3.
  fill(KeywordTable::kBorderStyle, {{"solid", 1}, {"dashed", 4}, {"dotted", 2}, {"double", 3}});
  // Code 0 is the shorthand without a named corner; 1 to 4 each name a single corner.
  fill(KeywordTable::kCornerRadiusName, {{"border-radius", 0},
                                         {"border-top-left-radius", 1},
                                         {"border-top-right-radius", 2},
                                         {"border-bottom-left-radius", 3},
                                         {"border-bottom-right-radius", 4}});
  // Numeric weights are matched as text, not parsed, so "450" is not found although it lies
  // between two entries.
  fill(KeywordTable::kFontWeight, {{"normal", 400},
                                   {"bold", 700},
                                   {"bolder", 800},
                                   {"lighter", 300},
                                   {"100", 100},
                                   {"200", 200},
                                   {"300", 300},
                                   {"400", 400},
                                   {"500", 500},
                                   {"600", 600},
                                   {"700", 700},
                                   {"800", 800},
                                   {"900", 900},
                                   {"1000", 1000}});
  fill(KeywordTable::kTextAlign, {{"left", 2}, {"center", 3}, {"right", 4}});
  fill(KeywordTable::kPositionType, {{"relative", kPositionRelative}, {"absolute", kPositionAbsolute}});
  // Left and right have codes of their own here (5 and 6), unlike the padding and margin names,
  // which fold them into start and end.
  fill(KeywordTable::kPositionEdge,
       {{"left", kEdgeLeft}, {"right", kEdgeRight}, {"top", kEdgeTop}, {"bottom", kEdgeBottom}});
  fill(KeywordTable::kTextOverflow, {{"ellipsis", 0}, {"ellipsis-head", 1}, {"ellipsis-middle", 2}, {"clip", 3}});
  // These keywords contain a space and have to match as a whole: "left" alone is not found.
  fill(KeywordTable::kGradientDirection, {{"to left", 1}, {"to right", 2}, {"to bottom", 3}, {"to top", 4}});
  fill(KeywordTable::kTextDecoration, {{"line-through", 1}, {"overline", 2}, {"underline", 3}});
  fill(KeywordTable::kTransformKind, {{"translate", kTransformTranslate},
                                      {"scale", kTransformScale},
                                      {"rotate", kTransformRotate},
                                      {"matrix", kTransformMatrix}});
  // kTableCount is derived from kObjectFit, so this has to stay the last enum value; one added
  // after it would index past the end of m_tables.
  fill(KeywordTable::kObjectFit, {{"fill", 0}, {"contain", 1}, {"cover", 2}});
}

const StyleKeywords::Table& StyleKeywords::table(KeywordTable which) const { return m_tables[static_cast<int>(which)]; }

bool StyleKeywords::lookup(KeywordTable which, const TextSlice& keyword, int32_t* out) const {
  // Lists are short and unsorted, so an unknown keyword costs one full pass.
  for (const auto& entry : table(which)) {
    if (!entry.first.equals(keyword)) continue;
    // A null `out` is allowed and turns the call into a plain membership test.
    if (out != nullptr) *out = entry.second;
    return true;
  }
  return false;
}

}  // namespace card
}  // namespace veld
