/*
 * Picks the level style of a line label from its style set and decides when the label's glyph
 * layout has gone stale. A style update runs first: it checks the level range, finds the set,
 * chooses the style for level and mode, applies it and marks the item for layout. Every failed
 * step drops the item's styles and returns false, leaving the layout state as it was. The layout
 * inputs read from camera and framework are then compared with those remembered in the item, and
 * the update resets the remembered level so that the next comparison reports a change.
 */
#include "labels/line/line_label_style.h"

#include <math.h>

#include <algorithm>

#include "glyph/engine/glyph_font.h"
#include "glyph/engine/glyph_records.h"
#include "labels/line/line_label_factory.h"
#include "labels/text/label_text.h"
#include "map_base/core/camera/map_core_camera.h"
#include "render/base/parameter_table.h"
#include "render/base/state_machine.h"

namespace veld {

namespace {

constexpr float kStyleLevelEpsilon = 1e-8f;
constexpr float kStylePercent = 100.0f;

// These kinds take their style from the 3D road table and are styled only while the service
// reports 3D road mode.
bool IsThreeDRoadKind(int32_t kind) {
  constexpr int32_t kFirst = 12;
  constexpr int32_t kLast = 15;
  constexpr int32_t kExtra = 56;
  return (kind >= kFirst && kind <= kLast) || kind == kExtra;
}

// Folds a missing style and one without a positive font size into null, so callers need a single
// test.
const veld::LineLabelLevelStyle* UsableStyle(const veld::LineLabelLevelStyle* style) {
  return style != nullptr && style->fontSize > 0.0f ? style : nullptr;
}

// The level style of (level, mode), falling back to the normal mode.
const veld::LineLabelLevelStyle* FindLevelStyle(const veld::LineLabelStyleSet& set, int32_t level, int32_t mode) {
  const veld::LineLabelLevelStyle* style = set.LevelStyle(level, mode);
  if (style == nullptr && mode != kLineLabelStyleModeNormal) style = set.LevelStyle(level, kLineLabelStyleModeNormal);
  return style;
}

}  // namespace

vitrel::SmartPtr<LineLabelStyleService> FindLineLabelStyleService(vitrel::Framework* framework) {
  return vitrel::ServiceTable(framework).Find(kLineLabelStyleService);
}

LineLabelLayoutInputs ReadLineLabelLayoutInputs(vitrel::Framework* framework, const vitrel::Camera* camera) {
  LineLabelLayoutInputs inputs;
  // A null camera or one of another type fails the cast and leaves level and pitch at their
  // defaults. The zoom is truncated, so 15.9 gives level 15.
  if (const auto* map = dynamic_cast<const maco::MapCoreCamera*>(camera)) {
    inputs.level = static_cast<int32_t>(map->GetZoomLevel());
    inputs.pitchDegrees = map->GetOrbitPitchDegrees();
  }
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (states == nullptr) return inputs;
  vitrel::ParameterTable params(states);
  inputs.textScaleExt = states->GetBool(kBoolParamTextScaleExt);
  inputs.textScaleProduct = params.GetFloat(kFloatParamTextScale) * params.GetFloat(kFloatParamTextNameScale);
  return inputs;
}

bool LineLabelStyler::UpdateStyle(LineLabelItem& item, const veld::LabelStyleContext& update,
                                  LineLabelStyleService* service, float zoom) {
  item.Style().styleLevel = update.level;
  item.Options().firstSuppression = false;
  float minLevel = static_cast<float>(item.GetStyleValue1());
  // One particular minimum level stands for another value and is swapped before the range test,
  // which includes both ends.
  if (fabsf(minLevel - kLineLabelLowestMinLevel) <= kStyleLevelEpsilon) minLevel = kLineLabelLowestMinLevelAs;
  const float level = static_cast<float>(update.level);
  if (!(minLevel <= level && level <= static_cast<float>(item.GetStyleValue2()))) {
    item.Style().DropStyles();
    return false;
  }
  const bool threeD = IsThreeDRoadKind(update.styleKind);
  if (threeD && (service == nullptr || !service->Is3DRoadMode())) {
    item.Style().DropStyles();
    return false;
  }
  const int32_t table = threeD ? kLineLabelStyleTable3DRoad : kLineLabelStyleTableText;
  // A text set already held is reused until an update is forced, while the 3D road set is looked
  // up on every update.
  if (!item.Style().styleSet || update.force != 0 || table == kLineLabelStyleTable3DRoad) {
    const int32_t* pair = item.Style().sourcePair;
    item.Style().styleSet =
        service != nullptr ? service->LookUp(pair[0], pair[1], table) : veld::LineLabelStyleSetRef();
  }
  const veld::LineLabelStyleSetRef set = item.Style().styleSet;
  if (!set) {
    item.Style().DropStyles();
    return false;
  }
  const int32_t mode = item.Options().focus ? kLineLabelStyleModeFocus : kLineLabelStyleModeNormal;
  const veld::LineLabelLevelStyle* style = FindLevelStyle(*set, update.level, mode);
  // The level is capped before adding one, so the lookup goes at most one past the maximum style
  // level.
  const veld::LineLabelLevelStyle* next =
      item.IsMountain() ? FindLevelStyle(*set, std::min(update.level, kLineLabelMaxStyleLevel) + 1, mode) : nullptr;
  if (style == nullptr) {
    item.Style().DropStyles();
    return false;
  }
  item.Style().levelStyle = style;
  item.Style().nextLevelStyle = next;
  item.Style().styleValue1 = set->value1;
  item.Style().styleValue2 = set->value2;
  // A held set may come from the other table, so its type is checked as well as the font size.
  if (set->type != table || UsableStyle(style) == nullptr) {
    item.Style().DropStyles();
    return false;
  }

  const bool textTable = table == kLineLabelStyleTableText;
  // Mountain names grow towards the next level's size and spacing.
  if (item.IsMountain()) {
    if (textTable && UsableStyle(next) != nullptr) {
      // The fraction of the zoom blends the two levels. At zoom 14.25, sizes 20 and 28 give a
      // delta of 2, and spacings 100 and 140 give a stretch of 1.1. The cast drops any part of a
      // pixel.
      const float f = zoom - floorf(zoom);
      item.fontSizeDelta = static_cast<int32_t>(f * (next->fontSize - style->fontSize));
      item.mountainStretch =
          (style->spacingPercent + (next->spacingPercent - style->spacingPercent) * f) / kStylePercent;
    } else {
      item.mountainStretch = style->spacingPercent / kStylePercent;
    }
  }
  float size = style->fontSize;
  if (textTable) {
    size += static_cast<float>(item.IsMountain() ? item.fontSizeDelta : 0);
  }
  const float spacing = (textTable && item.IsMountain()) ? 1.0f : style->spacingPercent;
  ApplyLineLabelLevelStyle(item, update.framework, *style, size, spacing);
  // Only the text scale product is used here, so no camera is needed.
  const LineLabelLayoutInputs inputs = ReadLineLabelLayoutInputs(update.framework, nullptr);
  item.SetTextScale(inputs.textScaleProduct);
  item.lastLevel = -1;
  item.layout_state = veld::kLineNeedsLayout;
  return true;
}

bool LineLabelStyler::NeedsRecompute(LineLabelItem& item, const LineLabelLayoutInputs& inputs,
                                     bool arraysJustAllocated) {
  // The comparison is with the values of the last accepted change, not of the last call, so a slow
  // pitch drift adds up until it passes the tolerance.
  const bool changed = arraysJustAllocated || inputs.level != item.lastLevel ||
                       inputs.textScaleExt != item.lastTextScaleExt ||
                       fabsf(inputs.textScaleProduct - item.lastTextScaleProduct) > kLineLabelTextScaleTolerance ||
                       fabsf(inputs.pitchDegrees - item.lastPitchAngle) > kLineLabelPitchTolerance;
  if (!changed) return false;
  item.lastLevel = inputs.level;
  item.lastTextScaleExt = inputs.textScaleExt;
  item.lastTextScaleProduct = inputs.textScaleProduct;
  item.lastPitchAngle = inputs.pitchDegrees;
  return true;
}

}  // namespace veld
