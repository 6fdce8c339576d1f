/*
 * Turns a line's style, batch data and layout input into a list of pass items that describe what
 * to draw, without drawing anything. PlanLayout picks a path by line type: textured parts, a thin
 * line, or the wide passes that Passes selects. The textured and wide paths need a positive width
 * and a texture, which is fetched on first need and kept in the style. PlanLayout refreshes
 * highlight_ before the colour and transition helpers read it, and the textured path likewise sets
 * width_scale_ first. Without a style the plan is empty.
 */
#include "map_base/line_effect/line_render_effect.h"

#include <algorithm>

#include "map_base/line_effect/line_effect_constants.h"

namespace maco {

namespace {

// Texture code -> texture id of a 504 part (code - 2 in 0..16 and not in
// the excluded set).
struct TextureCodeEntry {
  int32_t code;
  int32_t id;
};
constexpr TextureCodeEntry kTextureCodes[] = {{2, 3},  {3, 5},  {4, 4},  {5, 7},   {8, 6},
                                              {9, 6},  {11, 6}, {12, 6}, {17, 16}, {18, 15}};

// The colour of an out-of-table pattern entry.
constexpr LineColor kPatternFallbackColor{0.95f, 0.95f, 0.95f, 1.0f};

// t is not clamped, so a value outside 0..1 extrapolates.
float Lerp(float from, float to, float t) { return from + (to - from) * t; }

// The fill width rule on inner and outer widths: 0 when inner <= 0;
// else m x 0.1 / (1 + 2 x min(g, 0.2)) x s.
float FillWidth(float w_in, float w_out, float factor, float s) {
  if (w_in <= 0) return 0;
  const float m = std::max(w_in, w_out);
  float g = 0;
  // The gap counts only when the outer width is the larger, so m is then w_out. Widths 8 and 10
  // give g = 2 / 20 = 0.1 and a fill of 10 x 0.1 / 1.2 = 0.833 at s = 1. The factor only switches
  // this step on; its size does not matter.
  if (w_in < w_out && w_out > 0 && factor > 0) g = (w_out - w_in) / (2.0f * m);
  // The cap keeps the divisor at 1.4 or less: widths 2 and 10 give g = 0.4, which is cut to 0.2.
  return m * kLineWidthUnit / (1.0f + 2.0f * std::min(g, kLineFillGapLimit)) * s;
}

// Takes the larger width as FillWidth does but without the gap divisor, so an inner width of 12
// over an outer one of 10 gives 1.2 for both at s = 1.
float CasingWidth(float w_in, float w_out, float s) {
  if (w_out <= 0) return 0;
  return std::max(w_in, w_out) * kLineWidthUnit * s;
}

}  // namespace

// A code without an entry gives -1, which EnsureTexture refuses unless the slot already holds a
// texture.
int32_t TexturedLineTextureId(int32_t code) {
  for (const TextureCodeEntry& entry : kTextureCodes) {
    if (entry.code == code) return entry.id;
  }
  return -1;
}

LineRenderEffect::LineRenderEffect(int32_t type, bool lit) : type_(type), lit_(lit) {}

LineRenderEffect::~LineRenderEffect() = default;

void LineRenderEffect::Layout(vitrel::LayoutParameter* parameter) { (void)parameter; }

// engine_float5 moves the widths from the previous style (0) to the current one (1), before the
// width rule applies: an outer width going from 0 to 20 is 10 halfway, a casing of 1.0 at s = 1.
// Without a style the result is 0, which PlanWidePass takes as nothing to draw.
float LineRenderEffect::ComputeWidth(const LineLayoutInput& input, bool casing) const {
  const LineRenderStyle* style = style_.Get();
  if (!style) return 0;
  const float t = input.engine_float5;
  const float s = input.engine_float2;
  const float w_in = Lerp(style->previous_inner_width, style->inner_width, t);
  const float w_out = Lerp(style->previous_outer_width, style->outer_width, t);
  return casing ? CasingWidth(w_in, w_out, s) : FillWidth(w_in, w_out, style->width_factor, s);
}

void LineRenderEffect::Colors(const LineLayoutInput& input, LineColor* inner, LineColor* outer) const {
  const LineRenderStyle* style = style_.Get();
  // Both outputs stay as they were here, so callers must have a style or start from usable
  // colours.
  if (!style) return;
  *inner = style->inner_color.At(input.engine_float5);
  *outer = style->outer_color.At(input.engine_float5);
  // The highlight replaces only the alpha; an input alpha of 0 or less keeps the one from the
  // style.
  if (type_ == kLineTypeHighlight && highlight_ && input.highlight_alpha > 0) {
    inner->a = input.highlight_alpha;
    outer->a = input.highlight_alpha;
  }
}

// Describes the change between the current look and the style's second one. mode is written before
// some of the early returns, so a reader must test filled before using the other fields.
void LineRenderEffect::FillLineTransition(const LineLayoutInput& input, LineTransition* out,
                                          const LineColor& current, bool casing, float width) const {
  const LineRenderStyle* style = style_.Get();
  if (!style || !out) return;
  if (type_ == kLineTypeHighlight && highlight_) return;
  const float s = input.engine_float2;
  out->mode = style->color_mode;
  if (type_ == kLineTypeTextured) {
    if (style->color_mode == 1) {
      // The second widths are scaled by width_scale_ alone, without the fill rule, to match how
      // PlanTexturedParts gets its widths. That method must therefore have set width_scale_
      // already.
      out->width_target = (casing ? style->second_outer_width : style->second_inner_width) * width_scale_;
      out->width_source = width;
      out->from_color = current;
      out->to_color = casing ? style->second_outer_color : style->second_inner_color;
      out->filled = true;
    } else if (style->color_mode == 0) {
      // Only the opacity of the start colour differs from the current colour, and the width goes
      // from second_width_ratio times the current width to the current width.
      out->from_color = current;
      out->from_color.a = style->second_opacity;
      out->width_target = width;
      out->width_source = width * style->second_width_ratio;
      out->filled = true;
    }
    return;
  }
  if (style->color_mode == 1) {
    out->to_color = casing ? style->second_outer_color : style->second_inner_color;
    // The same rules as in ComputeWidth, so the target can be compared with the current width; the
    // second widths have no previous values to interpolate from.
    out->width_target = casing ? CasingWidth(style->second_inner_width, style->second_outer_width, s)
                               : FillWidth(style->second_inner_width, style->second_outer_width, style->width_factor, s);
    out->width_source = width;
  } else if (style->color_mode == 0) {
    const int32_t pattern = style->pattern_byte;
    // A pattern outside the range ends the method with filled untouched, so no transition is
    // reported.
    if (pattern < kLinePatternFirst || pattern > kLinePatternLast) return;
    out->state_number = static_cast<uint8_t>(pattern);
    // The index must lie within both the caller's stated size and the fixed table size; a null
    // table or a failed check takes the fallback colour.
    out->to_color = (input.color_table && pattern < input.color_table_size && pattern < kLineColorTableSize)
                        ? input.color_table[pattern]
                        : kPatternFallbackColor;
    out->width_target = width;
    out->width_source = width * style->second_width_ratio;
  } else {
    return;
  }
  out->alpha_target = current.a;
  out->alpha_source = style->second_opacity;
  out->from_color = current;
  out->filled = true;
}

// When a line needs both passes the casing comes first, so that the fill lies over it. An empty
// result means the line has nothing to draw in this layout pass.
std::vector<int32_t> LineRenderEffect::Passes(const LineLayoutInput& input) const {
  const int32_t kind = data_.line_kind;
  const int32_t pass = input.pass_kind;
  const bool cased_pass = pass == kLinePassCasing || pass == kLinePassFill;
  if (type_ == kLineTypeFixed) {
    if (kind == kLineKindSingle0 || kind == kLineKindCased4) return {pass};
    // A fixed line gives its casing and fill pair in just one layout pass: the fill pass for kind
    // 2, the casing pass for kind 1.
    if (kind == kLineKindCased2 && pass == kLinePassFill) return {kLinePassCasing, kLinePassFill};
    if (kind == kLineKindSingle1 && pass == kLinePassCasing) return {kLinePassCasing, kLinePassFill};
    return {};
  }
  if (kind == kLineKindSingle0 || kind == kLineKindSingle1) return {pass};
  // Here either the casing or the fill pass asks for the whole pair.
  if ((kind == kLineKindCased2 || kind == kLineKindCased4) && cased_pass) return {kLinePassCasing, kLinePassFill};
  return {};
}

// Packs the word from bit 0 up: low_bit, two bits of layout flags, two of state 7, four of the
// layer, then two zero bits, with the token word from bit 11. Layer 3, state 2, flags 1 and low
// bit 0 give 0x60 + 0x10 + 0x02 = 0x72.
int64_t LineRenderEffect::TokenFlags(const LineLayoutInput& input, uint32_t low_bit) const {
  constexpr uint32_t kTokenLowBits = 0x7FF;
  const uint32_t flags = (input.token_word & ~kTokenLowBits) | (input.layer_word & 0xF) << 5 |
                         (static_cast<uint32_t>(input.engine_state7) & 3) << 3 | (input.layout_flags & 3) << 1 |
                         (low_bit & 1);
  // Going through int32_t extends the sign, so a token word with bit 31 set gives a negative
  // result.
  return static_cast<int64_t>(static_cast<int32_t>(flags));
}

// A filled slot wins before the id is looked at, so a later id does not replace its texture. A
// failed fetch leaves the slot null, and the next call tries again.
bool LineRenderEffect::EnsureTexture(vitrel::SmartPtr<vitrel::RefCounted>* slot, int32_t id) {
  if (slot->Get()) return true;
  if (id < 0 || !textures_) return false;
  *slot = textures_(id);
  return slot->Get() != nullptr;
}

// The checks come before the first write to item, so false leaves it untouched. The style must not
// be null, which PlanLayout has checked.
bool LineRenderEffect::PlanWidePass(const LineLayoutInput& input, int32_t pass, LinePassItem* item) {
  LineRenderStyle* style = style_.Get();
  const bool casing = pass == kLinePassCasing;
  const float width = ComputeWidth(input, casing);
  if (width <= 0) return false;
  if (!EnsureTexture(&style->default_texture, kDefaultLineTextureId)) return false;
  if (data_.vertex_stride != kLineStride3D && data_.vertex_stride != kLineStrideFlat) return false;
  item->pass_kind = pass;
  item->casing = casing;
  item->width = width;
  item->vertex_stride = data_.vertex_stride;
  item->vertex_offset = data_.vertex_offset;
  item->primitive = 0;
  const int32_t size = data_.index_size;
  // Bytes become index positions: start 120 and length 600 with 2-byte indexes give first 60 and
  // count 300. An unset size gives an empty range instead of a division by zero.
  item->first = size > 0 ? data_.indexes.byte_start / size : 0;
  item->count = size > 0 ? data_.indexes.byte_count / size : 0;
  if (type_ == kLineTypeFixed && input.engine_state136) {
    if (input.engine_state63 == 0) {
      item->count = data_.lod_counts[0];
    } else if (input.engine_state63 == 1) {
      // The second level begins two times the first level's count further on: from 60 with a count
      // of 12 it starts at 84. States other than 0 and 1 keep the whole range.
      item->first += 2 * data_.lod_counts[0];
      item->count = data_.lod_counts[1];
    }
  }
  item->texture_id = kDefaultLineTextureId;
  item->stencil = style->stencil_switch != 0;
  LineColor inner, outer;
  Colors(input, &inner, &outer);
  item->color = casing ? outer : inner;
  FillLineTransition(input, &item->transition, item->color, casing, width);
  const int64_t base = type_ == kLineTypeFixed ? kLineOrderBaseFixed : kLineOrderBase;
  // The key is widened before the shift so that its high bits survive; the base then orders line
  // types within one key.
  item->order = (static_cast<int64_t>(style->sort_key_a) << kLineSortKeyShift) + base;
  item->level = style->sort_key_b;
  item->token_flags = TokenFlags(input, casing ? 0u : 1u);
  return true;
}

void LineRenderEffect::PlanTexturedParts(const LineLayoutInput& input, std::vector<LinePassItem>* items) {
  LineRenderStyle* style = style_.Get();
  // A zero width_factor plans nothing here, whereas in FillWidth it only turns the gap reduction
  // off.
  if (input.pass_kind != kLinePassFill || style->width_factor == 0) return;
  float inner, outer;
  if (highlight_) {
    // Highlight widths replace the interpolated ones, so engine_float5 does not affect them.
    inner = style->highlight_width_inner * kHighlightWidthScale;
    outer = style->highlight_width_outer * kHighlightWidthScale;
  } else {
    const float t = input.engine_float5;
    inner = Lerp(style->previous_inner_width, style->inner_width, t);
    outer = Lerp(style->previous_outer_width, style->outer_width, t);
  }
  if (inner <= 0 && outer <= 0) return;
  // Must be set before the loop, since FillLineTransition reads it. A base of 2 with engine_float2
  // at 1 gives 0.2.
  width_scale_ = data_.width_scale_base * input.engine_float2 * kLineWidthUnit;
  LineColor inner_color, outer_color;
  Colors(input, &inner_color, &outer_color);
  // Part 0 is the outer line and goes into the list first. A part without width or texture is
  // skipped without dropping the other.
  for (int part = 0; part < 2; ++part) {
    const bool outer_part = part == 0;
    const float width = (outer_part ? outer : inner) * width_scale_;
    if (width <= 0) continue;
    const int32_t code = data_.texture_code[part];
    auto* slot = outer_part ? &style->second_texture : &style->default_texture;
    if (!EnsureTexture(slot, TexturedLineTextureId(code))) continue;
    const LineIndexRange& range = outer_part ? data_.casing_part : data_.fill_part;
    LinePassItem item;
    item.pass_kind = input.pass_kind;
    item.casing = outer_part;
    item.width = width;
    item.vertex_stride = data_.vertex_stride;
    item.vertex_offset = data_.vertex_offset;
    const int32_t size = data_.index_size;
    item.first = size > 0 ? range.byte_start / size : 0;
    item.count = size > 0 ? range.byte_count / size : 0;
    item.texture_id = TexturedLineTextureId(code);
    if (code == kPlainTextureCode) {
      item.v_scale = 0;
      item.v_offset = kPlainTextureVOffset;
    } else {
      // Width factor 1 and engine float 10 of 5 give a divisor of 100 and a v scale of 10.
      const float divisor = style->width_factor * kPatternVScaleFactor * input.engine_float10;
      // A zero divisor (engine float 10 unset) gives an unscaled pattern
      // instead of an infinite one.
      item.v_scale = divisor != 0 ? kPatternVScaleNumerator / divisor : 0.0f;
      item.v_offset = 0;
    }
    item.color = outer_part ? outer_color : inner_color;
    FillLineTransition(input, &item.transition, item.color, outer_part, width);
    item.order = (static_cast<int64_t>(style->sort_key_a) << kLineSortKeyShift) + kLineOrderBaseTextured;
    item.level = style->sort_key_b;
    item.token_flags = TokenFlags(input, code != kPlainTextureCode ? 1u : 0u);
    items->push_back(item);
  }
}

bool LineRenderEffect::PlanThin(const LineLayoutInput& input, LinePassItem* item) {
  LineRenderStyle* style = style_.Get();
  if (input.pass_kind == kLinePassCasing) return false;
  item->pass_kind = input.pass_kind;
  item->primitive = 2;
  item->vertex_stride = kThinLineStride;
  item->vertex_offset = data_.vertex_offset;
  // The indexes are taken as two bytes each whatever index_size says: byte range 8, 40 becomes
  // first 4 and count 20.
  item->first = data_.indexes.byte_start / 2;
  item->count = data_.indexes.byte_count / 2;
  item->stencil = style->stencil_switch != 0;
  item->color = style->inner_color.At(input.engine_float5);
  item->order = (static_cast<int64_t>(style->sort_key_a) << kLineSortKeyShift) + kLineOrderBaseThin;
  item->level = style->sort_key_b;
  item->token_flags = TokenFlags(input, 1u);
  return true;
}

std::vector<LinePassItem> LineRenderEffect::PlanLayout(const LineLayoutInput& input) {
  std::vector<LinePassItem> items;
  if (!style_.Get()) return items;
  // Refreshed on each call for these two types, because the widths, colours and transitions
  // planned below depend on it.
  if (type_ == kLineTypeHighlight || type_ == kLineTypeTextured) highlight_ = input.highlighted ? 1 : 0;
  if (type_ == kLineTypeTextured) {
    PlanTexturedParts(input, &items);
    return items;
  }
  if (type_ == kLineTypeThin) {
    LinePassItem item;
    if (PlanThin(input, &item)) items.push_back(item);
    return items;
  }
  for (int32_t pass : Passes(input)) {
    // Each pass starts from a new item, so nothing carries over from the casing to the fill.
    LinePassItem item;
    if (PlanWidePass(input, pass, &item)) items.push_back(item);
  }
  return items;
}

}  // namespace maco
