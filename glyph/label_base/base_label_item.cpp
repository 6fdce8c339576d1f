/*
 * Supplies the answers a label kind gets for operations it does not override, along with a few
 * rules that the kinds share. The role accessors return static default objects, so callers can use
 * the result without a null test. Collision results are kept in the item's own fields, and a
 * change is reported by comparing with what was stored before. The level test goes through the
 * virtual getters, so a kind that overrides one changes that test too, while the type and business
 * tests read the fields directly.
 */
#include "glyph/label_base/base_label_item.h"

#include <limits>

namespace veld {

namespace {

// Truncation towards zero, held within the 32-bit range (NaN gives 0).
int32_t TruncatedCoordinate(double value) {
  // NaN is the one value that differs from itself. It has to be caught before the cast, which is
  // undefined for NaN and for values out of range. In range, -2.7 gives -2; 3e9 is held at
  // 2147483647.
  if (!(value == value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace

BaseLabelItem::~BaseLabelItem() = default;

LabelAlongLine& BaseLabelItem::AlongLine() const {
  // The defaults: stateless, one for every label and thread.
  static LabelAlongLine none;
  return none;
}

// The part's default answer lives here, with the item it would copy: a
// label without an along-line part has no collision copy.
vitrel::SmartPtr<BaseLabelItem> LabelAlongLine::TakeCollisionCopy(vitrel::Framework* framework) {
  (void)framework;
  return vitrel::SmartPtr<BaseLabelItem>();
}

const LabelStyleRecord& BaseLabelItem::StyleRecord() const {
  static const LabelStyleRecord none;
  return none;
}

bool BaseLabelItem::IsSameText(const BaseLabelItem* other) const {
  (void)other;
  return false;
}

void BaseLabelItem::SetText(const uint16_t* text_a, const uint16_t* text_b) {
  (void)text_a;
  (void)text_b;
}

float BaseLabelItem::ScaleFontSize(float factor) {
  (void)factor;
  return 0.0f;
}

void BaseLabelItem::SetTextHash(const uint16_t* text) { (void)text; }

uint16_t BaseLabelItem::GetPriorityChecked(bool layerIsZero, int32_t level, int32_t layerValue, float zoom) const {
  (void)layerIsZero;
  (void)level;
  (void)layerValue;
  (void)zoom;
  return 0;
}

bool BaseLabelItem::SelectCandidateAnchors(vitrel::Framework* framework, vitrel::Camera* camera, const int32_t rect[4],
                                           uint32_t generation, float cutoff) {
  (void)framework;
  (void)camera;
  (void)rect;
  (void)generation;
  (void)cutoff;
  return false;
}

// Either pointer may be null when the caller wants just one coordinate.
void BaseLabelItem::GetAnchor(int32_t* x, int32_t* y) const {
  if (x != nullptr) *x = TruncatedCoordinate(world_x);
  if (y != nullptr) *y = TruncatedCoordinate(world_y);
}

bool BaseLabelItem::ApplyCollisionResult(bool visible, int32_t resultKind, bool inLevelRange, int64_t value) {
  const uint8_t shown = visible ? 1 : 0;
  // Compared before the field is overwritten. Only a flip of visibility counts as a change; the
  // kind, range and value are stored either way. A new label starts at 0, so a first hidden result
  // reports no change.
  const bool changed = shown != collision_visible;
  collision_visible = shown;
  collision_result_kind = resultKind;
  in_level_range = inLevelRange ? 1 : 0;
  collision_result_value = value;
  return changed;
}

bool BaseLabelItem::IsShownAtLevel(float level) const {
  const float minimum = GetMinDisplayZoom() == kLabelMinZoomAlias ? 1.0f : GetMinDisplayZoom();
  // Minimums are compared with the exact level and maximums with its whole part. With a maximum of
  // 17, level 17.9 still shows and 18.0 does not; with a minimum of 17, 16.9 does not show.
  const float whole = static_cast<float>(static_cast<int32_t>(level));
  if (level < minimum || GetMaxDisplayZoom() < whole) return false;
  return level >= static_cast<float>(GetStyleValue1()) && static_cast<float>(GetStyleValue2()) >= whole;
}

bool BaseLabelItem::GetCollisionShapes(vitrel::Framework* framework, std::vector<LabelCollisionShape>* shapes) {
  (void)framework;
  // Emptied even though the answer is false, so a reused list keeps no shapes of another label.
  if (shapes != nullptr) shapes->clear();
  return false;
}

bool BaseLabelItem::MatchesTypeClass(int32_t mode) const {
  if (kind == kLabelKindPoint) {
    if (label_type == kLabelTypeClassExcluded) return false;
    if (mode == kLabelTypeClassScreen) return true;
    // The group byte matters in this mode alone; a mode other than the two known ones gives false.
    return mode == kLabelTypeClassGroup && no_group_filter == 0;
  }
  if (kind == kLabelKindLine) {
    return mode == kLabelTypeClassScreen && (label_type == kLabelTypeRoadNameA || label_type == kLabelTypeRoadNameB);
  }
  return false;
}

bool BaseLabelItem::IsExternalBusinessLabel() const {
  if (label_type != kLabelTypeCompositePoint && label_type != kLabelTypeExternalPoint) return false;
  // Both ends count: 90000 and 99999 pass, while 100000 and the default id 0 do not.
  return business_id >= kExternalBusinessIdFirst && business_id <= kExternalBusinessIdLast;
}

}  // namespace veld
