// Arrow style texts: the JSON styles of twisted, winged and 3D turn arrows
// and the record they parse into.
//
// A style is a JSON array of objects; each object is one entry with the
// arrow's sizes (and colours) and a "level" array of the zoom levels or
// camera distances it serves. Member names match without regard to ASCII
// case. The record keeps the entries in document order, the listed levels
// sorted, and a map from trunc(level x 10) to the entry's index.
//
// A record is counted: the overlay's operator and the items it hands the
// style to share it, so a later failed parse or a destroyed overlay never
// frees a record an item still holds. A parsed record is not changed after
// it is handed over; a new style parses into a new record.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <vector>

#include "overlay/arrow/arrow_style_constants.h"
#include "render/base/ref_counted.h"

struct cJSON;

namespace veld {

// Deletes a parsed JSON document.
struct ArrowStyleJsonDeleter {
  void operator()(cJSON* json) const;
};

// The members all three entry kinds share, in the order of their tables.
struct ArrowStyleEntry {
  explicit ArrowStyleEntry(ArrowStyleKind entryKind) : kind(entryKind) {}
  virtual ~ArrowStyleEntry() = default;
  // A copy of this entry of the same kind.
  virtual std::unique_ptr<ArrowStyleEntry> clone() const = 0;

  ArrowStyleKind kind;
  int32_t type = kTwistStyleDefaultType;
  float width = 0.0f;
  float headWidthRate = 0.0f;
  float headAngle = 0.0f;
  float hang = 0.0f;
  float height = 0.0f;
};

struct TwistArrowStyleEntry : ArrowStyleEntry {
  TwistArrowStyleEntry();
  std::unique_ptr<ArrowStyleEntry> clone() const override;

  float purfleWidthRatio = kTwistStyleDefaultPurfleWidthRatio;
  float tailArrowLengthRatio = kTwistStyleDefaultTailArrowLengthRatio;
  float headFittleScale = kTwistStyleDefaultHeadFittleScale;
  float bodyInnerFittleScale = kTwistStyleDefaultBodyInnerFittleScale;
  float bodyOuterFittleScale = kTwistStyleDefaultBodyOuterFittleScale;
  float rotateStepRatio = kTwistStyleDefaultRotateStepRatio;
  float gradientStartRatioBeforeAnchorPoint = kTwistStyleDefaultGradientStartRatio;
  float gradientEndRatioAfterAnchorPoint = kTwistStyleDefaultGradientEndRatio;
  float tailFittleScale = kTwistStyleDefaultTailFittleScale;
};

struct WingArrowStyleEntry : ArrowStyleEntry {
  WingArrowStyleEntry();
  std::unique_ptr<ArrowStyleEntry> clone() const override;

  uint32_t surfaceColor = kWingStyleDefaultSurfaceColor;
  uint32_t wallColor = kWingStyleDefaultWallColor;
};

struct Arrow3DStyleEntry : ArrowStyleEntry {
  Arrow3DStyleEntry();
  std::unique_ptr<ArrowStyleEntry> clone() const override;

  float purfleWidthRatio1 = kArrow3DStyleDefaultPurfleWidthRatio1;
  float purfleWidthRatio2 = kArrow3DStyleDefaultPurfleWidthRatio2;
  float shadowPurfleWidthRatio = kArrow3DStyleDefaultShadowPurfleWidthRatio;
  uint32_t surfaceColor = kArrow3DStyleDefaultSurfaceColor;
  uint32_t purfleColor1 = kArrow3DStyleDefaultPurfleColor1;
  uint32_t purfleColor2 = kArrow3DStyleDefaultPurfleColor2;
  uint32_t wallColor = kArrow3DStyleDefaultWallColor;
  uint32_t shadowColor = kArrow3DStyleDefaultShadowColor;
  float shadowAngle = kArrow3DStyleDefaultShadowAngle;
  float shadowOffsetRate = kArrow3DStyleDefaultShadowOffsetRate;
  float headFittleScale = kArrow3DStyleDefaultHeadFittleScale;
  float bodyInnerFittleScale = kArrow3DStyleDefaultBodyInnerFittleScale;
  float bodyOuterFittleScale = kArrow3DStyleDefaultBodyOuterFittleScale;
};

// The level key of a listed level: trunc(level x 10), clamped to the int32
// range first (NaN gives 0).
int32_t ArrowStyleLevelKey(double level);

// The listed level for integer level `level` in the ascending list `levels`:
// the greatest listed level not above it, clamped to the first and the last.
// False when the list is empty or no listed level pairs with it (the caller
// then falls back to the entry of the smallest key).
bool FindStyleLevel(int32_t level, const std::vector<float>& levels, float* taken);

class ArrowStyleRecord : public vitrel::RefCounted {
 public:
  ArrowStyleRecord() = default;
  ~ArrowStyleRecord() override = default;
  ArrowStyleRecord(const ArrowStyleRecord&) = delete;
  ArrowStyleRecord& operator=(const ArrowStyleRecord&) = delete;

  // Deletes the entries and empties the level list and map.
  void clear();
  // Clears this record, then takes over the other's entries, map and list
  // (the other is left empty).
  void swap(ArrowStyleRecord& other);
  // A deep copy of `other` (each entry copied into a new one).
  void copyFrom(const ArrowStyleRecord& other);
  // Multiplies every entry's width by `factor`, unless factor <= 0 (or not
  // a number) or the first entry is a distance style.
  void scaleWidths(float factor);

  // The entry for integer level `level`: the entry of the listed level that
  // FindStyleLevel takes; a key the map lacks gives the entry of the
  // largest key; no listed level pairing with it gives the entry of the
  // smallest key. Null with an empty level list.
  const ArrowStyleEntry* selectEntry(int32_t level) const;
  // The entry of the smallest key; null without keys.
  const ArrowStyleEntry* firstKeyEntry() const;

  size_t entryCount() const { return m_entries.size(); }
  const ArrowStyleEntry* entryAt(size_t index) const;
  const std::vector<float>& levels() const { return m_levels; }
  const std::map<int32_t, size_t>& levelMap() const { return m_levelMap; }

  // Appends an entry with its listed levels (used by the parsers).
  void addEntry(std::unique_ptr<ArrowStyleEntry> entry, const std::vector<double>& listed);
  // Sorts the level list ascending (after the last addEntry).
  void sortLevels();

 private:
  const ArrowStyleEntry* entryOfIndex(size_t index) const;

  std::vector<std::unique_ptr<ArrowStyleEntry>> m_entries;
  std::vector<float> m_levels;
  std::map<int32_t, size_t> m_levelMap;
};

// Parse a style document root into `record`. A root that is missing or not
// an array fails and leaves the record untouched; otherwise the record is
// cleared and filled, and the parse succeeds when any entry listed a level.
bool parseTwistArrowStyle(const cJSON* root, ArrowStyleRecord* record);
bool parseWingArrowStyle(const cJSON* root, ArrowStyleRecord* record);
bool parseArrow3DStyle(const cJSON* root, ArrowStyleRecord* record);

// Parse `length` bytes of style text of `kind` (no NUL needed) into a new
// record; null when the text is not JSON or the style fails.
vitrel::SmartPtr<ArrowStyleRecord> ParseArrowStyleText(ArrowStyleKind kind, const uint8_t* text, size_t length);

}  // namespace veld
