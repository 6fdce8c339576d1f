// The codes of card style values and the process-wide keyword tables that
// map style keywords to them. The tables are built once on first use and
// only read afterwards, from any thread; look-ups are case-sensitive.
#pragma once

#include <stdint.h>

#include <utility>
#include <vector>

#include "map_modules/components/card/text_slice.h"

namespace veld {
namespace card {

// Length units of sizes, paddings, margins and positions.
enum LengthUnit : int32_t {
  kUnitUndefined = 0,
  kUnitAuto = 1,
  kUnitPercent = 2,
  kUnitPoint = 3,
};

// Edges of paddings, margins, borders and positions.
enum Edge : int32_t {
  kEdgeAll = 0,
  kEdgeStart = 1,
  kEdgeEnd = 2,
  kEdgeTop = 3,
  kEdgeBottom = 4,
  kEdgeLeft = 5,
  kEdgeRight = 6,
};

// Flex directions (the style codes; the layout node stores code minus 1).
inline constexpr int32_t kFlexDirectionColumn = 1;
inline constexpr int32_t kFlexDirectionColumnReverse = 2;
inline constexpr int32_t kFlexDirectionRow = 3;
inline constexpr int32_t kFlexDirectionRowReverse = 4;

// Justify-content codes; space-evenly has no keyword but stays settable.
inline constexpr int32_t kJustifyFlexStart = 0;
inline constexpr int32_t kJustifyCenter = 1;
inline constexpr int32_t kJustifyFlexEnd = 2;
inline constexpr int32_t kJustifySpaceBetween = 3;
inline constexpr int32_t kJustifySpaceAround = 4;
inline constexpr int32_t kJustifySpaceEvenly = 5;

// Align codes of align-content, align-items and align-self.
inline constexpr int32_t kAlignAuto = 0;
inline constexpr int32_t kAlignFlexStart = 1;
inline constexpr int32_t kAlignCenter = 2;
inline constexpr int32_t kAlignFlexEnd = 3;
inline constexpr int32_t kAlignStretch = 4;
inline constexpr int32_t kAlignBaseline = 5;

inline constexpr int32_t kDisplayNone = 0;
inline constexpr int32_t kDisplayFlex = 1;

inline constexpr int32_t kPositionRelative = 0;
inline constexpr int32_t kPositionAbsolute = 1;

// Transform kinds of "transform" and "backgroundtransform".
inline constexpr int32_t kTransformTranslate = 0;
inline constexpr int32_t kTransformScale = 1;
inline constexpr int32_t kTransformRotate = 2;
inline constexpr int32_t kTransformMatrix = 3;

// Style texts of this many bytes or more are refused.
inline constexpr int32_t kMaxStyleTextBytes = 32768;

enum class KeywordTable {
  kFlexDirection,
  kJustify,
  kAlign,
  kAlignTranslation,
  kColorName,
  kDisplay,
  kPaddingName,
  kMarginName,
  kBorderStyle,
  kCornerRadiusName,
  kFontWeight,
  kTextAlign,
  kPositionType,
  kPositionEdge,
  kTextOverflow,
  kGradientDirection,
  kTextDecoration,
  kTransformKind,
  kObjectFit,
};

class StyleKeywords {
 public:
  // The process-wide tables.
  static const StyleKeywords& instance();

  // Writes the keyword's value to `out` and answers true; false (and `out`
  // untouched) when the table does not hold the keyword.
  bool lookup(KeywordTable table, const TextSlice& keyword, int32_t* out) const;

 private:
  // A handful of keywords each: found by a scan that compares lengths
  // first (cheaper than a tree of string comparisons).
  using Table = std::vector<std::pair<TextSlice, int32_t>>;
  StyleKeywords();
  const Table& table(KeywordTable which) const;

  static constexpr int kTableCount = static_cast<int>(KeywordTable::kObjectFit) + 1;
  Table m_tables[kTableCount];
};

}  // namespace card
}  // namespace veld
