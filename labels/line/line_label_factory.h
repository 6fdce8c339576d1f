// Creation of line labels (the application's label binder, the highlighted
// route names) and the application of a level style and a text scale to
// one: what makes an item from a text and a style.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include "labels/line/line_label_item.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

// Engine parameters the creation reads: the float of the density that
// scales border widths and glyph sizes, and the bool that makes font
// styles above 5 bold (else style 1).
inline constexpr int32_t kLineLabelDensityParam = 10;
inline constexpr int32_t kLineLabelBoldByNumberParam = 311;

// Null for a null text or one that converts to no UTF-16 unit; the text is
// kept to at most 128 units.
vitrel::SmartPtr<LineLabelItem> CreateLineLabelFromText(const char* utf8, int32_t type);
// Whether a road name of `text` (terminated UTF-16) is laid out by its
// glyphs' own metrics: a text of ideographs only takes one font size per
// glyph along its line; any other (Latin, Hebrew, digits among ideographs)
// its glyphs' advances, or narrow glyphs would stand a font size apart.
// False for null.
bool LineLabelNeedsGlyphMetrics(const uint16_t* text);
// Null unless the style's font size is above 0.
vitrel::SmartPtr<LineLabelItem> CreateLineLabelFromStyle(vitrel::Framework* framework, const LineLabelLevelStyle& style,
                                                         bool flag, int32_t level, int32_t type, float value);
vitrel::SmartPtr<LineLabelItem> CreateLineLabelFromTextAndStyle(vitrel::Framework* framework, const char* utf8,
                                                                const LineLabelLevelStyle& style, bool flag,
                                                                int32_t level, int32_t type, float value);
// Gives `item` a level style: font size, colours, border width (times the
// density parameter), font weight (the bold-by-number parameter) and the
// identity text. Font size and border width are style units, taken at the
// view's pixel ratio (LineLabelPixelRatio).
void ApplyLineLabelLevelStyle(LineLabelItem& item, vitrel::Framework* framework, const LineLabelLevelStyle& style,
                              float fontSize, float spacingPercent);
// Pixels per style unit: the view's density (float state
// kFloatStateDensity), 1 without a view or a density.
float LineLabelPixelRatio(vitrel::Framework* framework);
// The text scale of `item`: the text's scale, and its scaled size =
// min(255, trunc(font size x scale x 0.5)), the text marked changed when
// that size changes (the flag is not used). The font size itself stays.
void ApplyLineLabelTextScale(LineLabelItem& item, bool flag, float scale);
// The float engine parameter `id` of the view (0 without one).
float LineLabelEngineFloat(vitrel::Framework* framework, int32_t id);
// The boolean engine state `id` of the view (false without one).
bool LineLabelEngineBool(vitrel::Framework* framework, int32_t id);

}  // namespace veld
