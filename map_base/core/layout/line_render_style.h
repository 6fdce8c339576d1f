// The render style of the line batches and of the line data types 500 to
// 508: the inner (fill) and outer (casing) colours and widths that the line
// effects interpolate during a style change, the second colours and widths
// of the colour-mode logic, the stencil settings and the line textures.
#pragma once

#include <stdint.h>

#include "map_base/core/layout/layout_render_style.h"
#include "render/base/ref_counted.h"

namespace maco {

// The line entry of a style record as the line style reads it (widths and
// packed 0xAARRGGBB colour words; an alternate word of 0 is absent).
struct LineStyleEntry {
  float inner_width = 0;
  float outer_width = 0;
  uint32_t inner_color = 0;
  uint32_t outer_color = 0;
  uint32_t alternate_inner_color = 0;
  uint32_t alternate_outer_color = 0;
  float highlight_factor = 1.0f;
  // The two entry words the style copies.
  int32_t entry_word = 0;
  uint8_t entry_byte = 0;
};

// The line style's own inputs of a style update. The shared update
// context (RenderStyleUpdateContext::line) carries them; its sort keys,
// level, mode byte and source and opacity replace the ones here when the
// style is updated through it.
struct LineStyleUpdate {
  const LineStyleEntry* entry = nullptr;  // null: no line entry (type 4)
  float level = 0;
  int32_t sort_key_a = 0;
  int32_t sort_key_b = 0;
  // The mode-2 test of the user parameters for the context level.
  bool mode2 = false;
  // The style's feature class is in the class test's set.
  bool class_in_set = false;
  // Engine values 18 and 19 (inner and outer replacement colours).
  RgbaColor engine_value18;
  RgbaColor engine_value19;
  // Colour-mode logic: run it when set, with its mode source.
  uint8_t mode_byte = 0;
  int32_t mode_source = 0;
  // Source 1: the record at level + 1 (or the level), null when none.
  const LineStyleEntry* next_record = nullptr;
  // Source 0: the table's minimum level, opacity and ratio words.
  int32_t minimum_level = 0;
  float opacity_word = 0;
  float ratio_word = 0;
};

class LineRenderStyle : public LayoutRenderStyle {
 public:
  explicit LineRenderStyle(uint64_t style_key = 0);
  // Releases the second texture, then the default texture, then the base.
  ~LineRenderStyle() override;

  // The layout rules' update: the width shift from a line record (inner =
  // its width, outer = its second width), then the light update.
  void UpdateFromParameter(const MapStyleParameter& parameter) override;
  float GetWidth() const { return inner_width; }
  float GetSecondWidth() const { return outer_width; }
  float GetPreviousWidth() const { return previous_inner_width; }
  float GetPreviousSecondWidth() const { return previous_outer_width; }

  // The shared update: with line inputs, UpdateLine with the context's sort
  // keys, level, mode byte and source and opacity; nothing without them.
  void Update(const RenderStyleUpdateContext& context) override;
  // Sort keys and entry words, ApplyWidths, the colour mode when asked,
  // ApplyColors, then the highlight widths (30, 40).
  virtual void UpdateLine(const LineStyleUpdate& update);
  // Settles both colour transitions when either current colour is set
  // (ready then), with `color` at 1.0 as the new current colour when given;
  // then the previous widths take the positive current ones.
  void MarkReady(const ColorTransition* color = nullptr) override;

  // With a line entry: the width shift (previous = current, current = the
  // entry's) for the inner and the outer width.
  virtual void ApplyWidths(const LineStyleUpdate& update);
  // With a line entry: both colours shifted in, from the engine values, the
  // alternate or the normal colour words (see the rules in the source).
  virtual void ApplyColors(const LineStyleUpdate& update);
  // The second colours and widths of colour mode 1 (source 1) or 0 (source 0).
  virtual void ApplyColorMode(const LineStyleUpdate& update, bool highlight);

  // The context level, truncated.
  int32_t level_word = 0;

  // Own members, in the order the effects read them.
  int32_t entry_word = 0;
  uint8_t entry_byte = 0;
  float highlight_width_inner = 0;
  float highlight_width_outer = 0;
  float width_factor = 0;
  ColorTransition inner_color;
  ColorTransition outer_color;
  float inner_width = 0;
  float previous_inner_width = 0;
  float outer_width = 0;
  float previous_outer_width = 0;
  uint16_t stencil_reference = 0;
  uint8_t stencil_switch = 0;
  float second_width_ratio = 0;
  // The default line texture (type 504: the inner part's texture) and the
  // second texture (type 504: the outer part's).
  vitrel::SmartPtr<vitrel::RefCounted> default_texture;
  vitrel::SmartPtr<vitrel::RefCounted> second_texture;
  int32_t color_mode = -1;
  float second_inner_width = 0;
  float second_outer_width = 0;
  RgbaColor second_inner_color{1, 1, 1, 1};
  RgbaColor second_outer_color{1, 1, 1, 1};

 protected:
  // The record's widths when it is a line record.
  virtual void UpdateWidths(const MapStyleParameter& parameter);
  // The fill and casing colours of a line record that carries them; a
  // changed colour takes effect at once.
  void UpdateColors(const MapStyleParameter& parameter);
  virtual void UpdateLight(const MapStyleParameter& parameter) { (void)parameter; }
};

}  // namespace maco
