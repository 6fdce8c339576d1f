// What the style resolution of a line label (LineLabelStyler, the labels
// binder) leaves on the item: the style records of its source pair and the
// level styles taken from them, the colours and border width of its text,
// its style level, resolved style id and auxiliary list, its show priority
// and layer value, its own level range, its source pair and its identity
// text. The item holds
// it (LineLabelItem::Style) and answers its style record from it: a line
// label has one once its style set is there.
//
// Threads: as the item's.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "glyph/label_base/base_label_item.h"
#include "glyph/label_base/label_records.h"
#include "render/base/ref_counted.h"

namespace veld {

// The show priority of a new item, and the style id of one whose source
// pair resolved to none.
inline constexpr uint16_t kLineLabelDefaultPriority = 50;
inline constexpr int32_t kLineLabelNoStyleId = 0x7fffffff;

// The text style of one zoom level: what the style tables give a line
// label.
struct LineLabelLevelStyle {
  float fontSize = 0.0f;
  uint32_t fillColor = 0;
  uint32_t borderColor = 0;
  float borderWidth = 0.0f;
  // Word spacing in percent.
  float spacingPercent = 0.0f;
  int32_t fontStyle = 0;
};

// The style records of a line label's source pair: its table type, the
// label's own minimum and maximum level, and a level style per level and
// style mode. The style look-up of the map core fills it.
class LineLabelStyleSet : public vitrel::RefCounted {
 public:
  // The level style of (level, mode); null when there is none.
  virtual const LineLabelLevelStyle* LevelStyle(int32_t level, int32_t mode) const = 0;

  int32_t type = 0;
  uint16_t value1 = 0;
  uint16_t value2 = 0;
};
using LineLabelStyleSetRef = vitrel::SmartPtr<LineLabelStyleSet>;

class LineLabelStyleState final : public LabelStyleRecord {
 public:
  bool HasStyleRecord() const override { return static_cast<bool>(styleSet); }
  // Forgets the style set and the level styles taken from it.
  void DropStyles() {
    styleSet.Reset();
    levelStyle = nullptr;
    nextLevelStyle = nullptr;
  }

  LineLabelStyleSetRef styleSet;
  // The level styles of the current and the next level (null: none).
  const LineLabelLevelStyle* levelStyle = nullptr;
  const LineLabelLevelStyle* nextLevelStyle = nullptr;
  uint32_t fillColor = 0;
  uint32_t borderColor = 0;
  float borderWidth = 0.0f;
  int32_t styleLevel = 0;
  int32_t resolvedStyleId = kLineLabelNoStyleId;
  std::vector<int32_t> auxList;
  uint16_t priority = kLineLabelDefaultPriority;
  uint16_t layerValue = 0;
  // The label's own minimum and maximum level.
  uint16_t styleValue1 = kLabelNoMinLevel;
  uint16_t styleValue2 = kLabelNoMaxLevel;
  int32_t sourcePair[4] = {0, 0, 0, 0};
  // The identity text of the level style: the text followed by
  // ",<colour>,<size>".
  std::u16string identityText;
};

}  // namespace veld
