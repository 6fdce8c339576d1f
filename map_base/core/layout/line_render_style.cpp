/*
 * Holds a line's inner and outer colours and widths as current and previous pairs, so a style
 * change has a start and an end value to run between. Values arrive either from a layout record
 * through UpdateFromParameter or from the shared context through Update, which hands a completed
 * copy to UpdateLine. On both paths the widths shift from current to previous, while the record
 * path replaces both colour ends at once. MarkReady later closes the change by bringing the
 * previous values up to the current ones. Missing input leaves the values it would have set as
 * they were.
 */
#include "map_base/core/layout/line_render_style.h"

#include <algorithm>

#include "map_base/core/grid/common_grid.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/layout/layout_style_record.h"

namespace maco {

namespace {

// Highlight widths every style update sets.
constexpr float kLineHighlightWidthInner = 30.0f;
constexpr float kLineHighlightWidthOuter = 40.0f;
// The width factor of a line record whose layer gives none.
constexpr float kLineRecordWidthFactor = 1.0f;

}  // namespace

LineRenderStyle::LineRenderStyle(uint64_t style_key) : LayoutRenderStyle(style_key) {}

void LineRenderStyle::UpdateFromParameter(const MapStyleParameter& parameter) {
  UpdateWidths(parameter);
  UpdateColors(parameter);
  UpdateLight(parameter);
}

// Works only on line records. When both colour words are 0 the record counts as carrying no
// colours and the present ones stay. One non-zero word is enough to replace both, so a record with
// a fill and a casing word of 0 also overwrites the outer colour.
void LineRenderStyle::UpdateColors(const MapStyleParameter& parameter) {
  const LayoutStyleRecord* record = parameter.record;
  if (record == nullptr || record->style_kind != kStyleKindLine) return;
  if (record->fill_color == 0 && record->casing_color == 0) return;
  const RgbaColor inner = ColorFromArgbWithIntensity(record->fill_color, 0.0f);
  const RgbaColor outer = ColorFromArgbWithIntensity(record->casing_color, 0.0f);
  // Setting both ends to the same colour leaves nothing to interpolate, unlike the width shift in
  // UpdateWidths.
  inner_color.current = inner_color.previous = inner;
  outer_color.current = outer_color.previous = outer;
}

void LineRenderStyle::UpdateWidths(const MapStyleParameter& parameter) {
  const LayoutStyleRecord* record = parameter.record;
  if (record == nullptr || record->style_kind != kStyleKindLine) return;
  // The old widths must be saved before the new ones are written. Going from width 10 to 12 gives
  // previous 10 and current 12; a second call with the same record gives 12 and 12, which ends the
  // width change.
  previous_inner_width = inner_width;
  previous_outer_width = outer_width;
  inner_width = record->width;
  outer_width = record->second_width;
  // The width factor of the record's layer: a line record draws a casing
  // under its fill, so its fill narrows by the casing's share (the line
  // effects' fill width); a record of a layer whose attributes give no
  // factor keeps the line records' own factor.
  width_factor = record->width_factor > 0 ? record->width_factor : kLineRecordWidthFactor;
}

LineRenderStyle::~LineRenderStyle() {
  second_texture = nullptr;
  default_texture = nullptr;
}

void LineRenderStyle::Update(const RenderStyleUpdateContext& context) {
  if (context.line == nullptr) return;
  // The context's line inputs are const and shared, so the fields the context overrides are
  // replaced in a local copy.
  LineStyleUpdate update = *context.line;
  update.sort_key_a = context.sort_key_a;
  update.sort_key_b = context.sort_key_b;
  update.level = static_cast<float>(context.level);
  update.mode_byte = context.mode_byte;
  update.mode_source = context.mode_source;
  update.opacity_word = context.opacity;
  UpdateLine(update);
}

// The order of the steps matters: the colour mode reads inner_color and outer_color before
// ApplyColors shifts the new ones in, so with mode source 0 the second colours are taken from the
// style that is being left. Without an entry the sort keys, the level and the highlight widths are
// still set.
void LineRenderStyle::UpdateLine(const LineStyleUpdate& update) {
  SetSortKey(update.sort_key_a, update.sort_key_b);
  // The cast drops the fraction, so a level of 17.9 is stored as 17.
  level_word = static_cast<int32_t>(update.level);
  if (update.entry) {
    entry_word = update.entry->entry_word;
    entry_byte = update.entry->entry_byte;
  }
  ApplyWidths(update);
  if (update.mode_byte) ApplyColorMode(update, update.mode2);
  ApplyColors(update);
  highlight_width_inner = kLineHighlightWidthInner;
  highlight_width_outer = kLineHighlightWidthOuter;
}

void LineRenderStyle::ApplyWidths(const LineStyleUpdate& update) {
  if (!update.entry) return;
  previous_inner_width = inner_width;
  inner_width = update.entry->inner_width;
  previous_outer_width = outer_width;
  outer_width = update.entry->outer_width;
}

// Picks one source for both colours. Outside mode 2 these are the entry's normal words. In mode 2
// the alternate words win if both are present; otherwise a class in the set takes the engine
// values, if either is set, and everything else falls back on the normal words.
void LineRenderStyle::ApplyColors(const LineStyleUpdate& update) {
  const LineStyleEntry* entry = update.entry;
  if (!entry) return;
  // Alternates count only as a pair: with an alternate inner word of 0xFF102030 and an alternate
  // outer word of 0, neither is used, so an alternate colour is not mixed with a normal one.
  const bool both_alternates = entry->alternate_inner_color != 0 && entry->alternate_outer_color != 0;
  RgbaColor inner;
  RgbaColor outer;
  bool from_engine = false;
  if (update.mode2 && !both_alternates && update.class_in_set) {
    if (!update.engine_value19.IsZero()) {
      inner = update.engine_value18;  // zero when value 18 is all zero
      outer = update.engine_value19;
      from_engine = true;
    } else if (!update.engine_value18.IsZero()) {
      inner = update.engine_value18;
      // Value 18 alone still replaces both colours; the outer one becomes zero rather than keeping
      // the entry's casing colour.
      outer = RgbaColor{};
      from_engine = true;
    }
  }
  if (!from_engine) {
    const bool alternate = update.mode2 && both_alternates;
    inner = ColorFromArgbWithIntensity(alternate ? entry->alternate_inner_color : entry->inner_color, 0.0f);
    outer = ColorFromArgbWithIntensity(alternate ? entry->alternate_outer_color : entry->outer_color, 0.0f);
  }
  inner_color.Set(inner, true);
  outer_color.Set(outer, true);
}

// A mode source other than 0 or 1 changes nothing, so color_mode and the second values keep what
// an earlier update gave them.
void LineRenderStyle::ApplyColorMode(const LineStyleUpdate& update, bool highlight) {
  if (update.mode_source == 1) {
    color_mode = -1;
    const LineStyleEntry* record = update.next_record;
    if (!record) {
      // Mode 1 is set even without a record; the second colours and widths then stay as they were.
      color_mode = 1;
      return;
    }
    second_inner_color = ColorFromArgbWithIntensity(record->inner_color, 0.0f);
    second_outer_color = ColorFromArgbWithIntensity(record->outer_color, 0.0f);
    // The factor scales both widths: an inner width of 8 with a highlight factor of 1.5 gives 12,
    // and without highlight it stays 8.
    const float factor = highlight ? record->highlight_factor : 1.0f;
    second_inner_width = record->inner_width * factor;
    second_outer_width = record->outer_width * factor;
    color_mode = 1;
    return;
  }
  if (update.mode_source == 0) {
    color_mode = 0;
    const int32_t context_level = static_cast<int32_t>(update.level);
    const int32_t level = std::max(context_level, update.minimum_level);
    // Passes only when the context level has reached the minimum. Level 12 with a minimum of 14
    // gives 14, which differs, so the method stops with color_mode already 0 and the second values
    // untouched; level 15 gives 15 and goes on.
    if (level != context_level) return;
    SetPatternByte(static_cast<uint8_t>(level));
    SetSecondOpacity(update.opacity_word);
    second_width_ratio = update.ratio_word;
    second_inner_color = inner_color.Evaluate(1.0f);
    second_outer_color = outer_color.Evaluate(1.0f);
  }
}

namespace {

// Makes the colour shown so far the start of the transition and, if a colour is given, its value
// at 1.0 the end. The alpha is cleared after the copy, so previous keeps the alpha that current
// had.
void Settle(ColorTransition* transition, const ColorTransition* color) {
  transition->previous = transition->current;
  if (color) transition->current = color->Evaluate(1.0f);
  transition->current.a = 0;
}

}  // namespace

void LineRenderStyle::MarkReady(const ColorTransition* color) {
  // Readiness has to be judged first, because Settle rewrites the current colours it is judged by.
  // One colour that is set is enough to settle both.
  ready_ = (!inner_color.current.IsZero() || !outer_color.current.IsZero()) ? 1 : 0;
  if (ready_) {
    Settle(&inner_color, color);
    Settle(&outer_color, color);
  }
  // A width of 0 or less does not overwrite the previous one: with inner 6 and outer 0, the
  // previous inner width becomes 6 and the previous outer width stays.
  if (inner_width > 0) previous_inner_width = inner_width;
  if (outer_width > 0) previous_outer_width = outer_width;
}

}  // namespace maco
