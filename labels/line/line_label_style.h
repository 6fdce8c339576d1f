// Styles of line labels: the font, colours, border and spacing of a road
// name for the current zoom level, taken from the map-core style record set
// of the label's source pair, and the layout check that decides whether the
// glyph records and glyph offsets must be recomputed before the glyphs are
// placed (a new zoom level, text scale or camera pitch).
//
// Threads: the view's logic thread; the item holds its mutex around the
// style update.
#pragma once

#include <stdint.h>

#include <map>
#include <utility>

#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

// Style service id of line label styles and the two style tables.
inline constexpr int32_t kLineLabelStyleServiceId = 20026;
inline constexpr int32_t kLineLabelStyleTableText = 1;
inline constexpr int32_t kLineLabelStyleTable3DRoad = 10;
// Sub-style kind of the text style in table 1 entries.
inline constexpr int32_t kLineLabelTextSubStyleKind = 4;
// A minimum display level this close to 3 counts as 1.
inline constexpr float kLineLabelLowestMinLevel = 3.0f;
inline constexpr float kLineLabelLowestMinLevelAs = 1.0f;
// Highest level whose next level is looked up for mountain labels.
inline constexpr int32_t kLineLabelMaxStyleLevel = 21;
// Engine parameters of the style update and layout check.
inline constexpr int32_t kBoolParamFontWeightRule = 311;
// The layout check recomputes beyond these changes.
inline constexpr float kLineLabelTextScaleTolerance = 0.01f;
inline constexpr float kLineLabelPitchTolerance = 0.1f;
// Font weights of a data record.
inline constexpr int32_t kLineLabelFontNormal = 0;
inline constexpr int32_t kLineLabelFontBold = 2;

// The text style of one level.
struct LineLabelTextStyle {
  float fontSize = 0.0f;
  uint32_t colours[2] = {0, 0};
  float borderWidth = 0.0f;
  float wordSpacingPercent = 0.0f;
  int32_t fontStyle = 0;
};

// One entry of a style record set: the text sub-style (kind 4 in table 1;
// table 10 carries the style data directly).
struct LineLabelStyleEntry {
  int32_t subStyleKind = 0;
  bool hasText = false;
  LineLabelTextStyle text;
};

// The style records of one source pair in one table: per level and style
// mode an entry.
class LineLabelStyleRecordSet : public vitrel::RefCounted {
 public:
  LineLabelStyleRecordSet(int32_t type, uint16_t value1, uint16_t value2) : type_(type), values_{value1, value2} {}
  ~LineLabelStyleRecordSet() override = default;

  void PutEntry(int32_t level, int32_t mode, const LineLabelStyleEntry& entry) { entries_[{level, mode}] = entry; }
  // The entry of (level, mode), falling back to mode 0; null without one.
  const LineLabelStyleEntry* FindEntry(int32_t level, int32_t mode) const;
  int32_t Type() const { return type_; }
  uint16_t Value(int32_t i) const { return values_[i & 1]; }

 private:
  int32_t type_;
  uint16_t values_[2];
  std::map<std::pair<int32_t, int32_t>, LineLabelStyleEntry> entries_;
};

// The map-core style service that answers record sets.
class LineLabelStyleService {
 public:
  virtual ~LineLabelStyleService() = default;
  // The record set of `serviceId` for the source pair in `table`; null when
  // there is none.
  virtual vitrel::SmartPtr<LineLabelStyleRecordSet> LookUp(int32_t serviceId, int32_t sourceA, int32_t sourceB,
                                                           int32_t table) = 0;
  // Whether the map shows 3D roads.
  virtual bool Is3DRoadMode() const = 0;
};

// A style update: framework, style kind, integer zoom level, forced look-up.
struct LineLabelStyleUpdate {
  vitrel::Framework* framework = nullptr;
  LineLabelStyleService* service = nullptr;
  int32_t styleKind = 0;
  int32_t level = 0;
  bool force = false;
  // Fractional zoom of the camera (mountain labels interpolate by it).
  float zoom = 0.0f;
};

// The style state of a line label that the update and the check keep.
struct LineLabelStyleState {
  int32_t sourceA = 0;
  int32_t sourceB = 0;
  float minLevel = 0.0f;
  float maxLevel = 0.0f;
  bool focus = false;
  bool mountain = false;
  bool perGlyphMetrics = false;
  int32_t styleLevel = 0;
  vitrel::SmartPtr<LineLabelStyleRecordSet> records;
  const LineLabelStyleEntry* levelStyle = nullptr;
  const LineLabelStyleEntry* nextLevelStyle = nullptr;
  uint16_t styleValues[2] = {0, 0};
  int32_t fontSizeDelta = 0;
  float mountainStretch = 0.0f;
  // What the style gives the data record.
  float fontSize = 0.0f;
  uint32_t colours[2] = {0, 0};
  float wordSpacingPercent = 0.0f;
  float borderWidth = 0.0f;
  int32_t fontWeight = kLineLabelFontNormal;
  // The layout check's memory.
  int32_t lastLevel = -1;
  bool lastTextScaleExt = false;
  float lastTextScaleProduct = 0.0f;
  float lastPitch = 0.0f;
  int32_t needsLayout = 0;

  bool HasStyles() const { return records && levelStyle != nullptr; }
  void DropStyles() {
    records = nullptr;
    levelStyle = nullptr;
    nextLevelStyle = nullptr;
  }
};

// What the layout check reads of the view.
struct LineLabelLayoutInputs {
  int32_t level = 0;
  bool textScaleExt = false;
  float textScaleProduct = 1.0f;
  float pitchDegrees = 0.0f;
  float internationalTextScale = 1.0f;
  float borderWidthFactor = 1.0f;
  bool fontWeightRule = false;
};

// Reads the text scale settings, the border factor and the weight rule of
// the view's engine parameters.
LineLabelLayoutInputs ReadLineLabelLayoutInputs(vitrel::Framework* framework);

struct LineLabelLayout;
struct LineLabelTraits;

// The label's side of a recomputation: its glyph records take the style,
// the font size and the text scale and measure themselves with the view's
// glyph engine, filling the layout's glyph infos.
class LineGlyphRefresher {
 public:
  virtual ~LineGlyphRefresher() = default;
  virtual bool RefreshGlyphRecords(int32_t fontSize, float textScaleProduct, LineLabelLayout& layout) = 0;
};

class LineLabelStyler {
 public:
  // The style update; false when the label ends without styles.
  static bool UpdateStyle(LineLabelStyleState& state, const LineLabelStyleUpdate& update,
                          const LineLabelLayoutInputs& inputs);
  // Whether the glyph records and offsets must be recomputed (and records
  // the inputs when they must).
  static bool NeedsRecompute(LineLabelStyleState& state, const LineLabelLayoutInputs& inputs, bool arraysJustAllocated);
  // The layout check: when NeedsRecompute says so, the glyph records are
  // refreshed (font size = label font size + delta) and the glyph offsets
  // computed again. True when the layout is current or was recomputed.
  static bool CheckLayout(LineLabelStyleState& state, const LineLabelLayoutInputs& inputs,
                          const LineLabelTraits& traits, LineLabelLayout& layout, bool arraysJustAllocated,
                          float pixelToWorld, float glyphMargin, LineGlyphRefresher& refresher);
  // Font weight of a style's font style value.
  static int32_t FontWeightOf(int32_t fontStyle, bool weightRule);
};
