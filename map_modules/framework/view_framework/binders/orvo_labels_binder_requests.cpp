// The labels binder's label requests: point, POI list, styled line, style
// element, styled point, ranked point and depth information labels, and
// the line label groups laid along their line; the binder component.
#include <math.h>

#include <limits>
#include <string>

#include "labels/line/line_label_factory.h"
#include "labels/line/line_label_item.h"
#include "labels/point/point_card_names.h"
#include "labels/point/point_label_factory.h"
#include "labels/point/point_label_item.h"
#include "labels/point/view_label_component.h"
#include "map_base/common/common_scene.h"
#include "map_base/core/param/core_state_queries.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/binders/orvo_labels_binder.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

// The unsigned integer part of `value`: 0 for negative and not-a-number
// values, the largest for values past the range.
uint64_t LabelsUnsignedPart(double value) {
  // Written as a negated comparison so that a not-a-number value also lands here. Both tests come
  // before the cast because converting a double outside the uint64_t range is undefined behaviour.
  if (!(value > 0.0)) return 0;
  // The literal has no exact double and rounds up to 2^64, so a value that gets past this test is
  // below 2^64 and the cast only drops its fraction: 12.7 becomes 12.
  if (value >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(value);
}

// The name's first `limit` bytes, cut before a character that would not
// fit whole.
std::string LabelsCutName(const std::string& text, size_t limit) {
  // `limit` counts bytes, not characters. The early return also guarantees that text[limit] exists
  // for the loop below.
  if (text.size() <= limit) return text;
  // Index of the first byte to drop. While it sits on a UTF-8 continuation byte (10xxxxxx) it
  // moves back to the character's lead byte, so the whole character goes. With limit 128 and a
  // three-byte character at bytes 127 to 129, the cut moves from 128 to 127 and the result has 127
  // bytes.
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

vitrel::SmartPtr<veld::PointLabelItem> LabelsNoPoint() { return vitrel::SmartPtr<veld::PointLabelItem>(); }

}  // namespace

// Values below 2^56 leave the high byte at 0xB4, so 12.7 gives 0xB40000000000000C. Larger ones
// carry into that byte, and the unsigned sum wraps instead of overflowing.
uint64_t LabelOrderKeyOf(double value) { return LabelsUnsignedPart(value) + kLabelOrderKeyBase; }

// A higher level gives a smaller rule value: level 17 gives 32 - 17 = 15 and level 17.5 gives 14.
// Level 0 gives 32, whose low five bits are 0, the same as for levels above 31.
uint64_t LabelOrderKeyWithLevelRule(uint64_t orderKey, float level) {
  const uint64_t rule = LabelsUnsignedPart(static_cast<double>(kLabelOrderKeyRuleTop - level)) & 0x1Full;
  // The old five bits are cleared before the new ones are put in; without that the two values
  // would be ORed together. The bits above 55, which hold the key's base, and those below 51 stay
  // as they were.
  return (orderKey & ~kLabelOrderKeyRuleMask) | (rule << kLabelOrderKeyRuleShift);
}

// The result points into `list` and holds no copy, so it is valid only while the list lives and is
// not changed. The sign is tested before the cast, which would turn a negative index into a huge
// one.
const std::vector<MapCoreLocalizedName>* ExtraNamesOf(const MapCoreExtraNameList* list, int32_t index) {
  if (list == nullptr || index < 0 || static_cast<size_t>(index) >= list->size()) return nullptr;
  return &(*list)[static_cast<size_t>(index)];
}

namespace maco {

// An emptied std::function tests false, which is what callers rely on, since calling an empty one
// throws std::bad_function_call. Emptying also destroys whatever the functions captured. An
// operation added to the component needs its line here, or it stays callable after the binder
// went.
void LabelsBinderComponent::Clear() {
  CreatePointLabel = nullptr;
  CreatePoiListLabel = nullptr;
  CreateRoadNameLabel = nullptr;
  CreateStyledLineLabel = nullptr;
  CreateStyleElementLabel = nullptr;
  CreateStyledPointLabel = nullptr;
  CreateRankedPointLabel = nullptr;
  CreateDepthInfoLabel = nullptr;
  CreateTextCardLabel = nullptr;
  RefreshLabels = nullptr;
  IsLabelRefreshPending = nullptr;
  LayoutLineLabels = nullptr;
}

// The cast also gives null when the registry entry is of another type. The returned raw pointer
// holds no reference of its own, so it should be used at once and not kept.
LabelsBinderComponent* FindLabelsBinderComponent(vitrel::Framework* framework) {
  return dynamic_cast<LabelsBinderComponent*>(vitrel::ServiceTable(framework).Find(kLabelsBinderService).Get());
}

}  // namespace maco

// The language is empty when the framework has no user parameter object of this type, so callers
// have to cope with an empty string.
std::string OrvoLabelsBinder::ViewLanguage() const {
  auto* params = dynamic_cast<CZvMapUserParameter*>(maco::GetCoreUserParameter(framework_));
  return params != nullptr ? params->GetSetupRecord().getLanguage() : std::string();
}

bool OrvoLabelsBinder::PrefersExtraNames() const {
  // Without a framework or a state machine the answer is false, the same as for the default
  // language.
  vitrel::StateMachine* states = framework_ != nullptr ? framework_->GetStateMachine() : nullptr;
  // A language other than the default one prefers the extra names.
  return states != nullptr && states->GetInt(vitrel::kIntStateLanguage) != 0;
}

// Two formulas share this method. The two keep-size types take their size from the percentage, and
// only on low devices: 50 percent gives 4.219 * 0.5 = 2.1095, while other devices give 0. Every
// other type ignores the percentage and the device: scale 2, valueA 3 and valueB 1 give 6.698324 *
// 7 = 46.888268.
float OrvoLabelsBinder::RankedLabelSize(bool lowDevice, int32_t labelType, float percent, float scale, float valueA,
                                        float valueB) {
  float size = lowDevice ? kRankedLowDeviceSizeFactor * (percent * kRankedPercentToFactor) : 0.0f;
  // For the other types this overwrites the low-device size computed above, so the order of the
  // two steps matters.
  if (labelType != kRankedKeepSizeTypeA && labelType != kRankedKeepSizeTypeB) {
    size = kRankedWorldUnitsPerMetre * (scale * valueA + valueB);
  }
  return size;
}

vitrel::SmartPtr<veld::PointLabelItem> OrvoLabelsBinder::CreatePointLabel(const CreatePointLabelParam& request) {
  if (request.poi == nullptr) return LabelsNoPoint();
  const MapCoreLabelFeature& poi = *request.poi;
  // The factory gets the POI's subtype here as well as the item's data record at the end of this
  // method; the two should stay the same value.
  vitrel::SmartPtr<veld::PointLabelItem> item = veld::PointLabelFactory::Create(
      framework_, request.style, static_cast<uint32_t>(request.styleId), static_cast<uint32_t>(request.styleSubId),
      poi.subType, static_cast<uint32_t>(request.labelType), veld::kMapCoreLabelBaseState, nullptr, 0, -1, -1, -1);
  // A failed creation is handed on as an empty pointer, so callers test the result before using
  // it. The same holds for the other requests below.
  if (!item) return item;
  item->component()->labelKind = kBinderRenderKindPoint;
  item->SetWorldPosition(poi.anchor.x, poi.anchor.y, 0.0f);
  // Two different priorities are in play: the item's `priority` field takes the record's 64-bit
  // order key, while the request's own 16-bit priority goes to SetBoundEntryValue further down.
  item->priority = poi.orderKey;
  // The screen pairs switch on both the icon bounds and the name. A request without them leaves
  // the text alone even when the POI has names.
  if (request.screenPairs != nullptr) {
    const float* pairs = request.screenPairs;
    item->placement().SetIconBounds(pairs[0], pairs[1], pairs[2], pairs[3]);
    // The extra names are found through the POI's own index; an index that refers to no entry
    // passes null, and the choice is made from the POI's own names.
    const MapCoreLocalizedName* name = SelectLocalizedName(poi.names, ExtraNamesOf(request.extraNames, poi.extraIndex),
                                                           ViewLanguage(), PrefersExtraNames(), nullptr);
    // Without a name the label keeps its style's text.
    if (name != nullptr)
      item->SetUtf8Text(LabelsCutName(name->text, kPointNameMaxBytes).c_str(), nullptr, false, nullptr);
  }
  item->SetStyleKeys(static_cast<uint32_t>(request.styleId), static_cast<uint32_t>(request.styleSubId), request.style);
  item->SetMinZoom(poi.minLevel);
  item->SetMaxZoom(poi.maxLevel);
  item->SetBoundEntryValue(request.priority);
  item->poi().subclassCode = poi.subType;
  return item;
}

vitrel::SmartPtr<veld::PointLabelItem> OrvoLabelsBinder::CreatePoiListLabel(const CreatePoiListLabelParam& request) {
  // A missing table makes no label, but an empty table does: the text step is skipped and the item
  // keeps the text it was created with.
  if (request.record == nullptr || request.record->pois == nullptr) return LabelsNoPoint();
  const MapCorePoiListRecord& record = *request.record;
  vitrel::SmartPtr<veld::PointLabelItem> item = veld::PointLabelFactory::Create(
      framework_, request.style, static_cast<uint32_t>(request.styleId), static_cast<uint32_t>(request.styleSubId), 0,
      static_cast<uint32_t>(request.labelType), veld::kMapCoreLabelBaseState, nullptr, 0, -1, -1, -1);
  if (!item) return item;
  item->component()->labelKind = kBinderRenderKindPoint;
  if (!record.pois->empty()) {
    // The names of the POIs, in the table's order.
    const std::string language = ViewLanguage();
    const bool preferExtra = PrefersExtraNames();
    // The names are joined without a separator and without the byte limit of single names, so
    // "Park" and "Gate" give "ParkGate". The table is a hash map, so the order is its iteration
    // order and not the order of insertion.
    std::string joined;
    for (const auto& entry : *record.pois) {
      // The request carries no extra name list, hence the null. A POI for which no name is chosen
      // adds nothing to the text.
      const MapCoreLocalizedName* name =
          SelectLocalizedName(entry.second.names, nullptr, language, preferExtra, nullptr);
      if (name != nullptr) joined += name->text;
    }
    // When no POI gave a name the text is not set, so an empty string does not replace the item's
    // present text.
    if (!joined.empty()) item->SetUtf8Text(joined.c_str(), nullptr, false, nullptr);
  }
  item->priority = record.orderKey;
  item->SetMinZoom(record.minLevel);
  item->SetMaxZoom(record.maxLevel);
  item->SetBoundEntryValue(request.priority);
  return item;
}

vitrel::SmartPtr<veld::LineLabelItem> OrvoLabelsBinder::CreateStyledLineLabel(const StyledLineLabelRecord& record) {
  vitrel::SmartPtr<veld::LineLabelItem> none;
  // The label type is checked against the one constant that is also passed to the factory below; a
  // record of another type gets no label.
  if (record.element == nullptr || record.labelType != kStyledLineLabelType) return none;
  const veld::LineLabelLevelStyle* style = record.element->lineStyle;
  // The negated comparison also turns away a font size that is not a number, besides zero and
  // negative ones.
  if (style == nullptr || !(style->fontSize > 0.0f)) return none;
  vitrel::StateMachine* states = framework_ != nullptr ? framework_->GetStateMachine() : nullptr;
  // Both engine factors multiply, so a text scale of 1.5 and a line scale of 2 give 3. Without a
  // state machine the factory is given 0.
  const float scale = states != nullptr
                          ? states->GetFloat(vitrel::kFloatStateTextScale) * states->GetFloat(kFloatStateLineLabelScale)
                          : 0.0f;
  const bool flag = states != nullptr && states->GetBool(vitrel::kBoolStateExternalTextScale);
  const int32_t level = static_cast<int32_t>(kStyledLineMaxLevel);
  vitrel::SmartPtr<veld::LineLabelItem> item;
  // One of the two lists is enough to take the localized path. On that path the record's own text
  // is no fallback: if no name is chosen the result is empty.
  if (record.names != nullptr || record.extra != nullptr) {
    // Filled by the selection with the language of the chosen name, which can differ from the
    // view's language; the glyph choice below depends on it.
    std::string language;
    const MapCoreLocalizedName* name =
        SelectLocalizedName(record.names, record.extra, ViewLanguage(), PrefersExtraNames(), &language);
    if (name == nullptr) return none;
    const std::string text = LabelsCutName(name->text, kPointNameMaxBytes);
    // Null as well for a text that converts to no UTF-16 unit. The item's
    // text key (its identity text: the text, "," and the fill colour, ","
    // and the font size) is built with its text and style.
    item = veld::CreateLineLabelFromTextAndStyle(framework_, text.c_str(), *style, flag, level, kStyledLineLabelType,
                                                 scale);
    if (!item) return item;
    // The name's language gives the direction of a name without letters.
    item->Glyphs().SetLanguage(language);
    // A cut name no longer matches the glyph information of the whole name.
    const std::vector<uint8_t>& glyphs = UsesSecondGlyphs(language) ? name->secondGlyphs : name->glyphs;
    // The cut returns either the whole name or a shorter prefix, so equal sizes mean that nothing
    // was dropped. A name of 130 bytes fails this test and falls to the branch below, as does a
    // name without glyph information.
    if (text.size() == name->text.size() && !glyphs.empty()) {
      item->Options().textGlyphInfo = glyphs;
    } else if (name->hasPosition || PrefersExtraNames()) {
      item->Options().textAlongLine = true;
    }
  } else {
    // The record's own text goes to the factory whole: no byte limit, language or glyph
    // information is applied on this path.
    item = veld::CreateLineLabelFromTextAndStyle(framework_, record.text.c_str(), *style, flag, level,
                                                 kStyledLineLabelType, scale);
    if (!item) return item;
  }
  // From here on both paths share the same steps, so everything the record sets regardless of its
  // naming belongs below this point.
  item->SetFramework(framework_);
  item->world_x = record.worldX;
  item->world_y = record.worldY;
  // Only the integer part counts, so records with values 3.2 and 3.9 get the same order key.
  item->priority = LabelOrderKeyOf(record.value);
  item->SetMinZoom(kStyledLineMinLevel);
  item->SetMaxZoom(kStyledLineMaxLevel);
  item->Style().styleValue1 = record.sizeA;
  item->Style().styleValue2 = record.sizeB;
  item->Style().priority = kStyledLinePriority;
  return item;
}

vitrel::SmartPtr<veld::PointLabelItem> OrvoLabelsBinder::CreateStyleElementLabel(
    const StyleElementLabelParam& request) {
  // The element type is compared with the constant that is also used for the look-up below, so the
  // two cannot differ.
  if (request.record == nullptr || request.styles == nullptr || request.elementType != kStyleElementLabelElementType) {
    return LabelsNoPoint();
  }
  MapCoreStyleElement element;
  // The request names an element and not a label style. The style id and sub-id for the factory
  // come from the element found here, so an unknown element ends the request.
  if (!request.styles->FindElement(kStyleElementLabelElementType, request.elementId, &element)) return LabelsNoPoint();
  vitrel::SmartPtr<veld::PointLabelItem> item = veld::PointLabelFactory::Create(
      framework_, request.style, element.styleId, element.styleSubId, 0, static_cast<uint32_t>(request.labelType),
      veld::kMapCoreLabelBaseState, nullptr, 0, -1, -1, -1);
  if (!item) return item;
  item->component()->labelKind = kBinderRenderKindPoint;
  // The label's data record: the three values.
  item->poi().classCode = static_cast<uint32_t>(request.values[0]);
  // Negative values are kept modulo 2^32 by the unsigned casts: -1 is stored as 0xFFFFFFFF. The
  // third value is stored without such a cast.
  item->poi().subclassCode = static_cast<uint32_t>(request.values[1]);
  item->poi().extraValue = request.values[2];
  item->priority = request.record->orderKey;
  item->SetMinZoom(request.record->minLevel);
  item->SetMaxZoom(request.record->maxLevel);
  item->SetBoundEntryValue(request.priority);
  return item;
}

vitrel::SmartPtr<veld::PointLabelItem> OrvoLabelsBinder::CreateStyledPointLabel(const StyledPointLabelParam& request) {
  if (request.element == nullptr) return LabelsNoPoint();
  // With a text the card shows it (an empty one makes no label); without
  // one the card shows its card key, and without either there is no label.
  if (request.hasText ? request.text.empty() : !veld::IsUsableCardKey(request.cardKey)) return LabelsNoPoint();
  // The bit is added whatever the request holds, so a value of 4 is passed as 6 and 0 as 2. The
  // cast to a signed type is for the factory's parameter.
  const int16_t optional = static_cast<int16_t>(request.value | kStyledPointValueBit);
  vitrel::SmartPtr<veld::PointLabelItem> item =
      veld::PointLabelFactory::Create(framework_, request.style, request.element->styleId, request.element->styleSubId,
                                      0, static_cast<uint32_t>(request.labelType), veld::kMapCoreLabelBaseState,
                                      &optional, request.groupValue, -1, -1, -1);
  if (!item) return item;
  vitrel::StateMachine* states = framework_ != nullptr ? framework_->GetStateMachine() : nullptr;
  // The card's width and height are in pixels, so the card is scaled by the view's density;
  // without a state machine the scale is 1.
  item->cardScale = states != nullptr ? states->GetFloat(vitrel::kFloatStateViewDpi) : 1.0f;
  item->component()->labelKind = kBinderRenderKindStyled;
  item->SetWorldPosition(request.worldX, request.worldY, 0.0f);
  item->ownHeight = request.size;
  item->cardWidth = request.cardWidth;
  item->cardHeight = request.cardHeight;
  // The factor is applied before the fraction is dropped, so three decimals still count in the
  // order: 1.2345 becomes 1234. The widening to double comes first so that the product is not
  // rounded to float.
  item->priority = LabelOrderKeyOf(static_cast<double>(request.value2) * kStyledPointOrderKeyFactor);
  item->SetMinZoom(static_cast<float>(request.minLevel));
  item->SetMaxZoom(static_cast<float>(request.maxLevel));
  item->SetFeatureId(static_cast<int64_t>(request.featureId));
  item->SetVisibleRequested(request.visible);
  item->SetBoundEntryValue(request.priority);
  // This follows the same `hasText` choice as the test at the top, which already turned away an
  // empty text and an unusable card key. The two must change together.
  if (request.hasText) {
    item->SetUtf8Text(request.text.c_str(), nullptr, false, nullptr);
  } else {
    veld::BindCardKey(item.Get(), request.cardKey);
  }
  return item;
}

vitrel::SmartPtr<veld::PointLabelItem> OrvoLabelsBinder::CreateRankedPointLabel(const RankedPointLabelParam& request) {
  if (request.record == nullptr) return LabelsNoPoint();
  const RankedPointRecord& record = *request.record;
  // A local copy, because the factory takes the optional value by pointer; here the value goes in
  // without the extra bit of styled point labels.
  const int16_t optional = static_cast<int16_t>(record.optionalValue);
  vitrel::SmartPtr<veld::PointLabelItem> item = veld::PointLabelFactory::Create(
      framework_, request.style, static_cast<uint32_t>(request.styleId), static_cast<uint32_t>(request.styleSubId),
      record.subType, static_cast<uint32_t>(request.labelType), veld::kMapCoreLabelBaseState, &optional,
      request.grouped ? request.groupValue : 0, -1, -1, -1);
  if (!item) return item;
  // An ungrouped request also passes 0 as its group value above, so a group value left in the
  // request has no effect.
  item->component()->labelKind = request.grouped ? kBinderRenderKindRanked : kBinderRenderKindRankedPlain;
  item->SetFirstSmallValue(record.dataValue);
  vitrel::StateMachine* states = framework_ != nullptr ? framework_->GetStateMachine() : nullptr;
  const bool lowDevice = CoreStateQueries(framework_).IsLowDeviceMode();
  // Without a state machine the scale is 0, which leaves just valueB in the size of the types that
  // use it.
  const float scale = states != nullptr ? states->GetFloat(vitrel::kFloatStateBuildingScaleX) : 0.0f;
  item->ownHeight = RankedLabelSize(lowDevice, request.labelType, record.percent, scale, record.valueA, record.valueB);
  item->SetVisibleRequested(record.visible);
  item->SetBoundEntryValue(request.priority);
  item->poi().extraValue = record.keptValue;
  // Working copies: a level rule may replace the order key and the lowest level together, while
  // the request's record stays unchanged.
  uint64_t orderKey = record.orderKey;
  float minLevel = record.minLevel;
  float ruleLevel = 0.0f;
  const int32_t modeState = states != nullptr ? states->GetInt(vitrel::kIntStateMapModeTimeState) : 0;
  // The order of the tests matters. Rule id 0 and an empty provider are ruled out before the call,
  // which would throw on an empty function, and ruleLevel is compared after the provider has
  // reported success.
  if (record.levelRuleId != 0 && levelRules_ && levelRules_(record.levelRuleId, modeState, &ruleLevel) &&
      ruleLevel > record.minLevel) {
    // A rule can raise the lowest level but not lower it. With a record level of 14, a rule level
    // of 17 sets 17 and puts 15 into bits 51 to 55 of the order key; a rule level of 14 or less
    // changes neither.
    minLevel = ruleLevel;
    orderKey = LabelOrderKeyWithLevelRule(orderKey, ruleLevel);
  }
  item->priority = orderKey;
  item->SetMinZoom(minLevel);
  item->SetMaxZoom(record.maxLevel);
  item->SetFeatureId(static_cast<int64_t>(record.featureId));
  item->poi().subclassCode = record.subType;
  return item;
}

vitrel::SmartPtr<veld::PointLabelItem> OrvoLabelsBinder::CreateDepthInfoLabel(const DepthInfoLabelRecord& record) {
  std::string text;
  for (const std::string& part : record.texts) text += part;
  // Tested after joining, so a list of empty strings makes no label either. The parts are joined
  // in their order without a separator.
  if (text.empty()) return LabelsNoPoint();
  vitrel::SmartPtr<veld::PointLabelItem> item = veld::PointLabelFactory::Create(
      framework_, record.style, static_cast<uint32_t>(record.styleId), static_cast<uint32_t>(record.styleSubId), 0,
      static_cast<uint32_t>(record.labelType), veld::kMapCoreLabelBaseState, nullptr, 0, -1, -1, -1);
  if (!item) return item;
  item->SetUtf8Text(text.c_str(), nullptr, false, nullptr);
  item->depthInfoShown = 1;
  item->depthInfoValue = kDepthInfoLabelValue;
  item->SetLabelType(static_cast<uint32_t>(record.labelType));
  // Both ends get the same whole level: 17.6 gives 17 for the lowest and the highest. truncf
  // rounds towards zero, so -0.5 gives 0 and not -1.
  const float level = truncf(record.level);
  item->SetMinZoom(level);
  item->SetMaxZoom(level);
  item->priority = LabelOrderKeyOf(record.value);
  item->SetFeatureId(static_cast<int64_t>(record.featureId));
  item->SetBoundEntryValue(record.priority);
  return item;
}

int32_t OrvoLabelsBinder::LayoutLineLabels(LineLabelGroup& group) {
  // Also keeps the stride from being 0 in the division below. A refused group is left untouched.
  if (group.stride != 2 && group.stride != 3) return 0;
  const size_t stride = static_cast<size_t>(group.stride);
  // The division drops an incomplete last point: seven floats with stride 3 count as two points.
  const size_t count = group.points.size() / stride;
  int32_t placed = 0;
  for (const vitrel::SmartPtr<veld::LineLabelItem>& label : group.labels) {
    if (!label) continue;
    // The points are relative to the group's origin, so each label gets that origin, and the
    // framework, before it is anchored.
    label->SetOrigin(group.originX, group.originY);
    label->SetFramework(framework_);
    // A label that cannot be anchored stays in the group with its new origin and is just not
    // counted, so the result can be smaller than the number of labels.
    if (AnchorAlongLine(label.Get(), framework_, group.points.data(), count, group.stride, group.originX, group.originY,
                        group.styleClass)) {
      ++placed;
    }
  }
  return placed;
}
