#include "labels/line/line_label_style.h"

#include <math.h>

#include <algorithm>

#include "labels/line/line_label_placement.h"
#include "render/base/parameter_table.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

constexpr float kLevelEpsilon = 1e-8f;
constexpr float kStylePercent = 100.0f;
// Font style values that make a bold font under the weight rule, and the
// one value that does without it.
constexpr int32_t kBoldFontStyleAbove = 5;
constexpr int32_t kBoldFontStyleClassic = 1;
// Style modes: 0 normal, 1 focused.
constexpr int32_t kStyleModeNormal = 0;
constexpr int32_t kStyleModeFocus = 1;

bool IsThreeDRoadKind(int32_t kind) {
  constexpr int32_t kFirst = 12;
  constexpr int32_t kLast = 15;
  constexpr int32_t kExtra = 56;
  return (kind >= kFirst && kind <= kLast) || kind == kExtra;
}

bool HasTextStyle(const LineLabelStyleEntry* entry, bool needKind) {
  return entry != nullptr && entry->hasText && (!needKind || entry->subStyleKind == kLineLabelTextSubStyleKind) &&
         entry->text.fontSize > 0.0f;
}

}  // namespace

const LineLabelStyleEntry* LineLabelStyleRecordSet::FindEntry(int32_t level, int32_t mode) const {
  auto found = entries_.find({level, mode});
  if (found == entries_.end() && mode != kStyleModeNormal) found = entries_.find({level, kStyleModeNormal});
  return found == entries_.end() ? nullptr : &found->second;
}

LineLabelLayoutInputs ReadLineLabelLayoutInputs(vitrel::Framework* framework) {
  LineLabelLayoutInputs inputs;
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (states == nullptr) return inputs;
  vitrel::ParameterTable params(states);
  inputs.textScaleExt = states->GetBool(kBoolParamTextScaleExt);
  inputs.textScaleProduct = params.GetFloat(kFloatParamTextScale) * params.GetFloat(kFloatParamTextNameScale);
  inputs.borderWidthFactor = params.GetFloat(kFloatParamGlyphMargin);
  inputs.fontWeightRule = states->GetBool(kBoolParamFontWeightRule);
  return inputs;
}

int32_t LineLabelStyler::FontWeightOf(int32_t fontStyle, bool weightRule) {
  const bool bold = weightRule ? fontStyle > kBoldFontStyleAbove : fontStyle == kBoldFontStyleClassic;
  return bold ? kLineLabelFontBold : kLineLabelFontNormal;
}

bool LineLabelStyler::UpdateStyle(LineLabelStyleState& state, const LineLabelStyleUpdate& update,
                                  const LineLabelLayoutInputs& inputs) {
  state.styleLevel = update.level;
  float minLevel = state.minLevel;
  if (fabsf(minLevel - kLineLabelLowestMinLevel) <= kLevelEpsilon) minLevel = kLineLabelLowestMinLevelAs;
  const float level = static_cast<float>(update.level);
  if (!(minLevel <= level && level <= state.maxLevel)) {
    state.DropStyles();
    return false;
  }
  const bool threeD = IsThreeDRoadKind(update.styleKind);
  if (threeD && (update.service == nullptr || !update.service->Is3DRoadMode())) {
    state.DropStyles();
    return false;
  }
  const int32_t table = threeD ? kLineLabelStyleTable3DRoad : kLineLabelStyleTableText;

  if (!state.records || update.force || table == kLineLabelStyleTable3DRoad) {
    state.records = update.service != nullptr
                        ? update.service->LookUp(kLineLabelStyleServiceId, state.sourceA, state.sourceB, table)
                        : vitrel::SmartPtr<LineLabelStyleRecordSet>();
  }
  if (!state.records) {
    state.DropStyles();
    return false;
  }
  const int32_t mode = state.focus ? kStyleModeFocus : kStyleModeNormal;
  state.levelStyle = state.records->FindEntry(update.level, mode);
  state.nextLevelStyle = nullptr;
  if (state.mountain) {
    state.nextLevelStyle = state.records->FindEntry(std::min(update.level, kLineLabelMaxStyleLevel) + 1, mode);
  }
  if (state.levelStyle == nullptr) {
    state.DropStyles();
    return false;
  }
  state.styleValues[0] = state.records->Value(0);
  state.styleValues[1] = state.records->Value(1);

  const bool textTable = table == kLineLabelStyleTableText;
  const int32_t wantType = textTable ? kLineLabelStyleTableText : kLineLabelStyleTable3DRoad;
  if (state.records->Type() != wantType || !HasTextStyle(state.levelStyle, textTable)) {
    state.DropStyles();
    return false;
  }
  const LineLabelTextStyle& style = state.levelStyle->text;

  // Mountain names grow towards the next level's size and spacing.
  if (state.mountain) {
    if (textTable && HasTextStyle(state.nextLevelStyle, true)) {
      const LineLabelTextStyle& next = state.nextLevelStyle->text;
      const float f = update.zoom - floorf(update.zoom);
      state.fontSizeDelta = static_cast<int32_t>(f * (next.fontSize - style.fontSize));
      state.mountainStretch =
          (style.wordSpacingPercent + (next.wordSpacingPercent - style.wordSpacingPercent) * f) / kStylePercent;
    } else {
      state.mountainStretch = style.wordSpacingPercent / kStylePercent;
    }
  }

  float size = style.fontSize;
  if (textTable) {
    size += static_cast<float>(state.mountain ? state.fontSizeDelta : 0);
    if (state.perGlyphMetrics) size *= inputs.internationalTextScale;
  }
  state.fontSize = size;
  state.colours[0] = style.colours[0];
  state.colours[1] = style.colours[1];
  state.wordSpacingPercent = (textTable && state.mountain) ? 1.0f : style.wordSpacingPercent;
  state.borderWidth = inputs.borderWidthFactor * style.borderWidth;
  state.fontWeight = FontWeightOf(style.fontStyle, inputs.fontWeightRule);
  state.lastLevel = -1;
  state.needsLayout = 1;
  return true;
}

bool LineLabelStyler::NeedsRecompute(LineLabelStyleState& state, const LineLabelLayoutInputs& inputs,
                                     bool arraysJustAllocated) {
  const bool changed = arraysJustAllocated || inputs.level != state.lastLevel ||
                       inputs.textScaleExt != state.lastTextScaleExt ||
                       fabsf(inputs.textScaleProduct - state.lastTextScaleProduct) > kLineLabelTextScaleTolerance ||
                       fabsf(inputs.pitchDegrees - state.lastPitch) > kLineLabelPitchTolerance;
  if (!changed) return false;
  state.lastLevel = inputs.level;
  state.lastTextScaleExt = inputs.textScaleExt;
  state.lastTextScaleProduct = inputs.textScaleProduct;
  state.lastPitch = inputs.pitchDegrees;
  return true;
}

bool LineLabelStyler::CheckLayout(LineLabelStyleState& state, const LineLabelLayoutInputs& inputs,
                                  const LineLabelTraits& traits, LineLabelLayout& layout, bool arraysJustAllocated,
                                  float pixelToWorld, float glyphMargin, LineGlyphRefresher& refresher) {
  if (!NeedsRecompute(state, inputs, arraysJustAllocated)) return true;
  const int32_t size = LabelCalculatorNew::LabelFontSize(traits, layout.Count(), false) + state.fontSizeDelta;
  if (!refresher.RefreshGlyphRecords(size, inputs.textScaleProduct, layout)) return false;
  if (LabelCalculatorNew::ComputeGlyphOffsets(traits, layout, pixelToWorld, glyphMargin)) return true;
  // Offsets that could not be computed leave the check due again.
  state.lastLevel = -1;
  return false;
}
