// The records the map core's grids fill when they ask the labels binder
// for a label item (only the fields the binder reads), the numbers of the
// items it makes, and the binder component: the twelve operations the map
// core finds in the framework's object registry under the labels binder's
// component id.
//
// Threads: the view's logic thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_modules/framework/view_framework/zv_framework_parts.h"
#include "render/base/ref_counted.h"

namespace maco {
class LabelStyleProvider;
}  // namespace maco
namespace veld {
struct LineLabelLevelStyle;
}  // namespace veld
namespace veld {
class BaseLabelItem;
class LineLabelItem;
class PointLabelItem;
}  // namespace veld
struct MapCoreLocalizedName;
struct RoadNameLabelParams;
struct TextCardLabelRecord;

// ---------------------------------------------------------------------------
// Numbers of the binder's label items

// The order key's high byte: 0xB4 · 2^56 is added to the integer part of a
// record's value.
inline constexpr uint64_t kLabelOrderKeyBase = 0xB4ull << 56;
// The order key bits a level rule replaces (51 to 55), and the level the
// rule's value is taken from (32 - level).
inline constexpr int32_t kLabelOrderKeyRuleShift = 51;
inline constexpr uint64_t kLabelOrderKeyRuleMask = 0x1Full << kLabelOrderKeyRuleShift;
inline constexpr float kLabelOrderKeyRuleTop = 32.0f;
// Render kinds of the items (the label component's kind).
inline constexpr uint32_t kBinderRenderKindRanked = 1;
inline constexpr uint32_t kBinderRenderKindPoint = 2;
inline constexpr uint32_t kBinderRenderKindRankedPlain = 3;
inline constexpr uint32_t kBinderRenderKindStyled = 4;
// Most bytes of a point label's name.
inline constexpr size_t kPointNameMaxBytes = 128;
// Styled line labels: their label type, display levels and priority; the
// style element's style that carries their text style.
inline constexpr int32_t kStyledLineLabelType = 0x20020;
inline constexpr float kStyledLineMinLevel = 17.0f;
inline constexpr float kStyledLineMaxLevel = 20.0f;
inline constexpr uint16_t kStyledLinePriority = 51;
inline constexpr int32_t kStyledLineElementStyle = 17;
// The style element type of style element labels.
inline constexpr int32_t kStyleElementLabelElementType = 10008;
// Styled point labels: the bit set in their optional value, and the
// factor of their order key's value.
inline constexpr uint16_t kStyledPointValueBit = 1u << 1;
inline constexpr double kStyledPointOrderKeyFactor = 1000.0;
// Ranked point labels: the low-device size factor, the metres-to-world
// factor of their size, and the two label types that keep the low-device
// size.
inline constexpr float kRankedLowDeviceSizeFactor = 4.219f;
inline constexpr float kRankedPercentToFactor = 0.01f;
inline constexpr float kRankedWorldUnitsPerMetre = 6.698324f;
inline constexpr int32_t kRankedKeepSizeTypeA = 0x10008;
inline constexpr int32_t kRankedKeepSizeTypeB = 0x10800;
// Depth information labels: the value they are made with.
inline constexpr int32_t kDepthInfoLabelValue = 32;
// Engine parameters the binder reads beyond the shared state ids: the line
// label scale factor (float 96).
inline constexpr int32_t kFloatStateLineLabelScale = 96;

// The order key of a record value: the unsigned integer part of `value`
// plus kLabelOrderKeyBase, modulo 2^64. Negative and not-a-number values
// count as 0, values past 2^64 as the largest.
uint64_t LabelOrderKeyOf(double value);
// The order key with bits 51 to 55 replaced by the low five bits of the
// unsigned integer part of 32 - level (0 when that is negative).
uint64_t LabelOrderKeyWithLevelRule(uint64_t orderKey, float level);

// ---------------------------------------------------------------------------
// Request records

// A screen or world pair of the map core.
struct MapCorePair {
  int32_t x = 0;
  int32_t y = 0;
};

// The extra name list: each entry with its own localized names. A feature
// refers to an entry by a signed index; negative or out of range is none.
using MapCoreExtraNameList = std::vector<std::vector<MapCoreLocalizedName>>;

// What the POI, road and traffic records provide.
struct MapCoreLabelFeature {
  uint64_t orderKey = 0;
  float minLevel = 0.0f;
  float maxLevel = 0.0f;
  MapCorePair anchor;
  uint32_t subType = 0;
  int32_t extraIndex = -1;
  const std::vector<MapCoreLocalizedName>* names = nullptr;
};

// The extra entry a feature refers to in `list` (may be null), or null.
const std::vector<MapCoreLocalizedName>* ExtraNamesOf(const MapCoreExtraNameList* list, int32_t index);

// Point request (CreatePointLabel).
struct CreatePointLabelParam {
  maco::LabelStyleProvider* style = nullptr;
  // Null, or the second record's two screen pairs (x0, y0, x1, y1).
  const float* screenPairs = nullptr;
  const MapCoreLabelFeature* poi = nullptr;
  int32_t styleId = 0;
  int32_t styleSubId = 0;
  int32_t labelType = 0;
  uint16_t priority = 0;
  const MapCoreExtraNameList* extraNames = nullptr;
};

// A record with a POI table (CreatePoiListLabel): the POIs by their key.
struct MapCorePoiListRecord {
  uint64_t orderKey = 0;
  float minLevel = 0.0f;
  float maxLevel = 0.0f;
  // Null: the record has no table.
  const std::unordered_map<std::string, MapCoreLabelFeature>* pois = nullptr;
};

struct CreatePoiListLabelParam {
  maco::LabelStyleProvider* style = nullptr;
  const MapCorePoiListRecord* record = nullptr;
  int32_t styleId = 0;
  int32_t styleSubId = 0;
  int32_t labelType = 0;
  uint16_t priority = 0;
};

// A style element of the style service: its type and id, the label style
// (id and sub-id) it names, and its text style 17 (null: none).
struct MapCoreStyleElement {
  int32_t type = 0;
  int32_t elementId = 0;
  uint32_t styleId = 0;
  uint32_t styleSubId = 0;
  const veld::LineLabelLevelStyle* lineStyle = nullptr;
};

// The style service's look-up of style elements.
class MapCoreStyleElementSource {
 public:
  virtual ~MapCoreStyleElementSource() {}
  // The element of `type` and `elementId`; false when the style has none.
  virtual bool FindElement(int32_t type, int32_t elementId, MapCoreStyleElement* out) = 0;
};

// Line record (CreateStyledLineLabel).
struct StyledLineLabelRecord {
  // Null: the record has no style element.
  const MapCoreStyleElement* element = nullptr;
  int32_t labelType = 0;
  const std::vector<MapCoreLocalizedName>* names = nullptr;
  const std::vector<MapCoreLocalizedName>* extra = nullptr;
  // The record's own text (UTF-8), used without localized names.
  std::string text;
  double worldX = 0.0;
  double worldY = 0.0;
  float value = 0.0f;
  // The element's two text size values.
  uint16_t sizeA = 0;
  uint16_t sizeB = 0;
};

// Style element request (CreateStyleElementLabel).
struct StyleElementLabelParam {
  MapCoreStyleElementSource* styles = nullptr;
  maco::LabelStyleProvider* style = nullptr;
  const MapCoreLabelFeature* record = nullptr;
  // The element record: its type and the element id to look up.
  int32_t elementType = 0;
  int32_t elementId = 0;
  int32_t values[3] = {0, 0, 0};
  int32_t labelType = 0;
  uint16_t priority = 0;
};

// Styled point request (CreateStyledPointLabel).
struct StyledPointLabelParam {
  maco::LabelStyleProvider* style = nullptr;
  // Null: no label.
  const MapCoreStyleElement* element = nullptr;
  int32_t labelType = 0;
  uint16_t value = 0;
  uint16_t groupValue = 0;
  double worldX = 0.0;
  double worldY = 0.0;
  float value2 = 0.0f;
  // The label's size (world units) and the size of its card (pixels).
  float size = 0.0f;
  float cardWidth = 0.0f;
  float cardHeight = 0.0f;
  int32_t minLevel = 0;
  int32_t maxLevel = 0;
  uint32_t featureId = 0;
  bool visible = true;
  uint16_t priority = 0;
  // The card text (UTF-8); without one the label's card shows its card
  // key: the card data's "${cardKey}" bound to `cardKey` (no key: no label).
  bool hasText = false;
  std::string text;
  std::string cardKey;
};

// Ranked point request (CreateRankedPointLabel) and its record.
struct RankedPointRecord {
  uint16_t dataValue = 0;
  uint16_t optionalValue = 0;
  uint32_t subType = 0;
  float percent = 0.0f;
  float valueA = 0.0f;
  float valueB = 0.0f;
  bool visible = true;
  int64_t keptValue = 0;
  uint64_t orderKey = 0;
  float minLevel = 0.0f;
  float maxLevel = 0.0f;
  uint32_t featureId = 0;
  // The level rule the item's style names (0: none).
  int32_t levelRuleId = 0;
};

struct RankedPointLabelParam {
  maco::LabelStyleProvider* style = nullptr;
  const RankedPointRecord* record = nullptr;
  int32_t styleId = 0;
  int32_t styleSubId = 0;
  int32_t labelType = 0;
  bool grouped = false;
  uint16_t groupValue = 0;
  uint16_t priority = 0;
};

// The map core's level rules: the level of `ruleId` under a map mode state
// (integer engine parameter 45); false when the rule gives none.
using MapCoreLevelRuleProvider = std::function<bool(int32_t ruleId, int32_t modeState, float* level)>;

// Traffic depth record (CreateDepthInfoLabel).
struct DepthInfoLabelRecord {
  maco::LabelStyleProvider* style = nullptr;
  std::vector<std::string> texts;
  int32_t styleId = 0;
  int32_t styleSubId = 0;
  int32_t labelType = 0;
  float level = 0.0f;
  float value = 0.0f;
  uint32_t featureId = 0;
  uint16_t priority = 0;
};

// A group of line labels along one line (LayoutLineLabels): the line in
// world units relative to its origin, `stride` floats a point (2 or 3).
struct LineLabelGroup {
  std::vector<vitrel::SmartPtr<veld::LineLabelItem>> labels;
  std::vector<float> points;
  int32_t stride = 2;
  double originX = 0.0;
  double originY = 0.0;
  int32_t styleClass = 0;
};

// ---------------------------------------------------------------------------
// The binder component

namespace maco {

// The labels binder's operations, in their order. Each is empty once the
// binder went; callers test it first.
class LabelsBinderComponent : public CZvRegisteredComponent {
 public:
  LabelsBinderComponent(vitrel::Framework* framework, vitrel::ServiceKey<vitrel::RegistryObject> key)
      : CZvRegisteredComponent(framework, key, "OrvoLabelsBinder") {}

  std::function<vitrel::SmartPtr<veld::PointLabelItem>(const CreatePointLabelParam&)> CreatePointLabel;
  std::function<vitrel::SmartPtr<veld::PointLabelItem>(const CreatePoiListLabelParam&)> CreatePoiListLabel;
  std::function<vitrel::SmartPtr<veld::LineLabelItem>(const RoadNameLabelParams&)> CreateRoadNameLabel;
  std::function<vitrel::SmartPtr<veld::LineLabelItem>(const StyledLineLabelRecord&)> CreateStyledLineLabel;
  std::function<vitrel::SmartPtr<veld::PointLabelItem>(const StyleElementLabelParam&)> CreateStyleElementLabel;
  std::function<vitrel::SmartPtr<veld::PointLabelItem>(const StyledPointLabelParam&)> CreateStyledPointLabel;
  std::function<vitrel::SmartPtr<veld::PointLabelItem>(const RankedPointLabelParam&)> CreateRankedPointLabel;
  std::function<vitrel::SmartPtr<veld::PointLabelItem>(const DepthInfoLabelRecord&)> CreateDepthInfoLabel;
  std::function<vitrel::SmartPtr<veld::PointLabelItem>(const TextCardLabelRecord&)> CreateTextCardLabel;
  std::function<void()> RefreshLabels;
  std::function<bool()> IsLabelRefreshPending;
  std::function<int32_t(LineLabelGroup&)> LayoutLineLabels;

  // Empties every operation.
  void Clear();
};

// The component in `framework`'s registry; null without one.
LabelsBinderComponent* FindLabelsBinderComponent(vitrel::Framework* framework);

}  // namespace maco
