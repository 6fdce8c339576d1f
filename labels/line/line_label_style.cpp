#include "labels/line/line_label_style.h"

#include <math.h>

#include <algorithm>

#include "glyph/engine/glyph_font.h"
#include "glyph/engine/glyph_records.h"
#include "labels/line/line_label_factory.h"
#include "labels/line/line_label_placement.h"
#include "labels/text/label_text.h"
#include "map_base/core/camera/map_core_camera.h"
#include "render/base/parameter_table.h"
#include "render/base/state_machine.h"

namespace veld {

namespace {

constexpr float kStyleLevelEpsilon = 1e-8f;
constexpr float kStylePercent = 100.0f;

bool IsThreeDRoadKind(int32_t kind) {
  constexpr int32_t kFirst = 12;
  constexpr int32_t kLast = 15;
  constexpr int32_t kExtra = 56;
  return (kind >= kFirst && kind <= kLast) || kind == kExtra;
}

const veld::LineLabelLevelStyle* UsableStyle(const veld::LineLabelLevelStyle* style) {
  return style != nullptr && style->fontSize > 0.0f ? style : nullptr;
}

// The level style of (level, mode), falling back to the normal mode.
const veld::LineLabelLevelStyle* FindLevelStyle(const veld::LineLabelStyleSet& set, int32_t level, int32_t mode) {
  const veld::LineLabelLevelStyle* style = set.LevelStyle(level, mode);
  if (style == nullptr && mode != kLineLabelStyleModeNormal) style = set.LevelStyle(level, kLineLabelStyleModeNormal);
  return style;
}

// The glyph engine's measurements of the label's glyphs (per-glyph metrics
// path); false when the label has no font to measure with.
bool MeasureGlyphs(LineLabelItem& item, LineTextMetrics& out) {
  LabelClusters* clusters = item.GetClusters();
  if (clusters == nullptr) return false;
  glyph::Font font = clusters->GetFont();
  out.fontOwnSize = font.getSize();
  out.fontAscent = font.getFontMetrics().at;
  const size_t n = item.Glyphs().glyphRecords.size();
  out.advances.assign(n, 0.0f);
  out.heights.assign(n, 0.0f);
  out.descents.assign(n, 0.0f);
  out.textWidth = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    glyph::GlyphMetrics m;
    if (!clusters->Measure(item.Glyphs().glyphRecords[i].character, &m)) continue;
    out.advances[i] = m.ad;
    out.heights[i] = m.h;
    // Below the baseline: the bitmap's bottom measured from the ascent line,
    // minus the ascent.
    out.descents[i] = m.t + m.h - out.fontAscent;
    out.textWidth += m.ad;
  }
  return true;
}

}  // namespace

vitrel::SmartPtr<LineLabelStyleService> FindLineLabelStyleService(vitrel::Framework* framework) {
  return vitrel::ServiceTable(framework).Find(kLineLabelStyleService);
}

LineLabelLayoutInputs ReadLineLabelLayoutInputs(vitrel::Framework* framework, const vitrel::Camera* camera) {
  LineLabelLayoutInputs inputs;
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
  if (set->type != table || UsableStyle(style) == nullptr) {
    item.Style().DropStyles();
    return false;
  }

  const bool textTable = table == kLineLabelStyleTableText;
  // Mountain names grow towards the next level's size and spacing.
  if (item.IsMountain()) {
    if (textTable && UsableStyle(next) != nullptr) {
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
  const LineLabelLayoutInputs inputs = ReadLineLabelLayoutInputs(update.framework, nullptr);
  item.SetTextScale(inputs.textScaleProduct);
  item.lastLevel = -1;
  item.layout_state = veld::kLineNeedsLayout;
  return true;
}

bool LineLabelStyler::NeedsRecompute(LineLabelItem& item, const LineLabelLayoutInputs& inputs,
                                     bool arraysJustAllocated) {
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

bool LineLabelStyler::CheckLayout(vitrel::Framework* framework, vitrel::Camera* camera, LineLabelItem& item) {
  // A collision pass's copy was checked as it was taken, on the logic
  // thread, with the camera the pass's own camera is cloned from.
  if (item.Options().pass.taken) return item.Glyphs().Allocated();
  bool allocated = false;
  if (!item.Glyphs().Allocated()) {
    const uint16_t* text = item.GetText();
    int32_t n = 0;
    while (text != nullptr && text[n] != 0) ++n;
    // The glyphs of the text laid out whole, where the label glyph engine
    // is up (stored glyphs keep the tile's one glyph per unit).
    const size_t visual =
        item.label_type != veld::kLineLabelTypeStoredGlyphs ? item.Glyphs().LayOutVisualGlyphs(item.GetText()) : 0;
    if (visual > 0) n = static_cast<int32_t>(visual);
    if (!item.AllocateGlyphArrays(n)) return false;
    allocated = true;
  }
  const LineLabelLayoutInputs inputs = ReadLineLabelLayoutInputs(framework, camera);
  if (!NeedsRecompute(item, inputs, allocated)) return true;
  const uint16_t* text = item.GetText();
  const int32_t size = LabelCalculatorNew::LabelFontSize(item, false) + item.fontSizeDelta;
  const int32_t n = item.Glyphs().Count();
  const bool visual = item.Glyphs().VisualGlyphCount() == static_cast<size_t>(n);
  for (int32_t i = 0; i < n; ++i) {
    veld::LineGlyphRecord& record = item.Glyphs().glyphRecords[static_cast<size_t>(i)];
    record.fontSize = static_cast<uint8_t>(std::min(std::max(size, 0), kLineLabelMaxFontSize));
    record.styleFontSize = item.GetFontSize();
    record.textScale = inputs.textScaleProduct;
    record.fillColor = item.Style().fillColor;
    record.borderColor = item.Style().borderColor;
    record.borderWidth = item.Style().borderWidth;
    record.perGlyphMetrics = item.Options().perGlyphMetrics;
    if (visual) {
      record.character = item.Glyphs().VisualCharacter(static_cast<size_t>(i));
    } else if (text != nullptr && text[i] != 0) {
      record.character = glyph::GlyphCharacter(&text[i], 1);
    }
    // Without a font the glyph's cell is its font size.
    record.advance = static_cast<float>(record.fontSize);
    record.height = static_cast<float>(record.fontSize);
    glyph::GlyphMetrics m;
    LabelClusters* clusters = item.GetClusters();
    if (clusters != nullptr && clusters->Measure(record.character, &m)) {
      const float own = clusters->GetFont().getSize();
      const float scale = own > 0.0f ? static_cast<float>(record.fontSize) / own : 0.0f;
      // A shaped cluster's advance stands even at 0 (a ligature's later
      // letters take no room).
      if ((m.ad > 0.0f || record.character.isShaped()) && scale > 0.0f) {
        record.advance = m.ad * scale;
        record.height = m.h * scale;
      }
    }
  }
  item.SetTextScale(inputs.textScaleProduct);
  const float pixelToWorld = ReadLineLabelCameraValues(camera).pixelToWorld;
  bool ok = false;
  if (item.Options().perGlyphMetrics) {
    LineTextMetrics metrics;
    ok = MeasureGlyphs(item, metrics) &&
         LabelCalculatorNew::ComputeGlyphOffsets(framework, item, pixelToWorld, &metrics);
  } else {
    ok = LabelCalculatorNew::ComputeGlyphOffsets(framework, item, pixelToWorld);
  }
  // Offsets that could not be computed leave the check due again.
  if (!ok) item.lastLevel = -1;
  return ok;
}

}  // namespace veld
