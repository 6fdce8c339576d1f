// The record builders of the style files: the state map builder, the
// builders that turn a style container (one kind of a style file) into
// table entries and style records, and the resolver of the lane-render and
// heat records in a style manager's context.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_base/core/style/map_style_file.pb.h"
#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_record.h"
#include "map_base/core/style/style_table.h"
#include "render/base/ref_counted.h"

namespace maco {

class StyleManager;

// One style item of a style file record.
class StyleLevelItem : public StyleItem {
 public:
  StyleLevelItem() = default;
  ~StyleLevelItem() override {}

  uint32_t fillColor = 0;
  uint32_t strokeColor = 0;
  // Each colour's intensity: its red, green and blue are scaled by 2 to
  // this power (ColorFromArgbWithIntensity); 0 leaves the colour as it is.
  float fillIntensity = 0.0f;
  float strokeIntensity = 0.0f;
  // The level's flag byte and its two integer values.
  uint8_t levelFlag = 0;
  int32_t firstValue = 0;
  int32_t secondValue = 0;
  float width = 0.0f;
  float strokeWidth = 0.0f;
  int32_t textureId = 0;
  int32_t styleRef = 0;
  int32_t propertyRef = 0;
  int32_t fontRef = 0;
  int32_t materialRef = 0;
  // Filled by the resolver from the manager's style table (null when the
  // reference is 0 or unknown).
  std::shared_ptr<const StyleTableEntry> property;
  std::shared_ptr<const StyleTableEntry> material;
  std::shared_ptr<const StyleTableEntry> style;
  std::shared_ptr<const StyleTableEntry> font;
};

// The building part style of a style file level (item kind 6): a level
// item that also carries the five colours of a building part, packed
// 0xAARRGGBB (the indoor shop batches and the shop style overrides read
// them). The record builders make one for a level of a building record
// that lists part colours.
inline constexpr int32_t kStylePartColorCount = 5;
class IndoorPartStyle : public StyleLevelItem {
 public:
  static constexpr int32_t kKind = 6;
  IndoorPartStyle() = default;
  ~IndoorPartStyle() override;
  uint32_t colors[kStylePartColorCount] = {0, 0, 0, 0, 0};
};

// The lane render style of a level of a lane render record (kind 5): the
// level item's fill colour is the lane key's first colour and its stroke
// colour the second (packed 0xAARRGGBB); with them the highest device lane
// grade that still draws the key (a device draws the records whose grade is
// at least its own), a flag byte, the reflection switches and parameters,
// and the texture's resource key (a texture named without a key in the file
// gets an id made from its name). The record builders make one for every
// level of a lane render record.
inline constexpr int32_t kLaneReflectionCount = 3;
struct StyleTextureKey {
  std::string name;
  uint32_t id = 0;
};
class CMapLaneRenderStyle : public StyleLevelItem {
 public:
  CMapLaneRenderStyle() = default;
  ~CMapLaneRenderStyle() override;
  uint32_t firstColor() const { return fillColor; }
  uint32_t secondColor() const { return strokeColor; }

  uint8_t grade = 0;
  uint8_t flag = 0;
  uint8_t reflectionSwitches[kLaneReflectionCount] = {0, 0, 0};
  float reflection[kLaneReflectionCount] = {0.0f, 0.0f, 0.0f};
  StyleTextureKey texture;
};

// The heat style of a level of a heat record (kind 9): the radius and
// height of a heat point, the weight scale, the intensity below which
// nothing is drawn and the opacity, the gradient stops (a position, a
// packed 0xAARRGGBB colour and an intensity each), the four height curve
// values and the overall opacity. Values a level leaves out keep these
// defaults. The record builders make one for every level of a heat record.
inline constexpr int32_t kHeatHeightCurveCount = 4;
struct HeatGradientStopValue {
  float position = 0.0f;
  uint32_t color = 0;
  float intensity = 0.0f;
};
class CMapHeatStyle : public StyleLevelItem {
 public:
  CMapHeatStyle() = default;
  ~CMapHeatStyle() override;

  int32_t radius = 0;
  int32_t height = 0;
  float weightScale = 1.0f;
  float lowSlopeAlpha = 0.0f;
  float topSlopeAlpha = 1.0f;
  std::vector<HeatGradientStopValue> stops;
  float heightCurve[kHeatHeightCurveCount] = {0.0f, 0.0f, 0.0f, 0.0f};
  float alpha = 1.0f;
};

// A record built from a style file: a record table of one kind whose items
// are StyleLevelItems, with the caller's stamp (the custom style key).
class StyleFileRecord : public StyleRecordTable {
 public:
  StyleFileRecord() = default;
  ~StyleFileRecord() override {}

  int32_t GetKind() const { return GetType(); }
  int32_t GetStamp() const { return stamp_; }
  void SetStamp(int32_t stamp) { stamp_ = stamp; }
  bool IsResolved() const { return resolved_; }
  void SetResolved(bool resolved) { resolved_ = resolved; }

 private:
  int32_t stamp_ = 0;
  bool resolved_ = false;
};

// Appends the state records of the entries to `out` under their feature
// codes (entries of a code already present are added after its earlier
// ones).
void BuildStateMap(const MapStyle_StateMap* entries, size_t count, StyleStateMap* out);

// Registers the table fields of the container (featureMaterials,
// lutContainer, styleProperties, styles, fonts) in `table` (when not null)
// and appends the records of styleRecords and styleMap as records of
// `kind` to `out`. A styleMap entry whose target is not among the
// container's records is skipped. Answers the number of records appended.
int32_t BuildContainerRecords(const MapStyle_StyleContainer& container, int32_t kind, StyleTable* table,
                              std::vector<vitrel::SmartPtr<StyleRecord>>* out);

// The look-ups in a style manager's context below are defined in
// style_record_lookup.cpp.
// The style manager's record of (styleId, subId) when it is a style file
// record of `kind`; null otherwise. A kind the manager keeps raw until its
// records are first needed is decoded for the look-up alone, leaving the
// manager's sets as they are.
vitrel::SmartPtr<StyleFileRecord> FindStyleFileRecord(StyleManager* style, int32_t styleId, int32_t subId,
                                                      int32_t kind);
// The level item of a style file record at `level`, or null.
StyleLevelItem* StyleLevelItemAt(StyleFileRecord* record, int32_t level);

// Decodes `data` as a style container and builds it as above. False (and
// nothing appended or registered) when it does not decode.
bool DecodeContainerRecords(const uint8_t* data, size_t length, int32_t kind, StyleTable* table,
                            std::vector<vitrel::SmartPtr<StyleRecord>>* out);

// Decodes `data` as a style container and appends its featureMaterials to
// `out` (a style material file). False when it does not decode.
bool DecodeStyleMaterials(const uint8_t* data, size_t length, std::vector<StyleTableEntry>* out);

// Resolves a record of kind 5 (lane render) or 10 (lane label) in the manager's context: every item
// gets the entries its references name from the manager's style table (or
// its group table) and, for materials, from the manager's material data.
// Null record or manager: nothing.
void ResolveStyleRecord(StyleRecord* record, StyleManager* context);

}  // namespace maco
