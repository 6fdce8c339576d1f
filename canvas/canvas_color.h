// Canvas colours: colour texts (hexadecimal, "rgb"/"rgba" and colour names)
// turned into four floats, and the colour helpers of the drawing state and
// gradient ramps.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace canvas_2d {

// Four floats in 0..1; values read from "rgb" texts are not clamped.
struct CanvasColor {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
};

// Total lengths ("#" included) of the hexadecimal colour forms.
inline constexpr size_t kHexColorShortLength = 4;  // #rgb
inline constexpr size_t kHexColorLength = 7;       // #rrggbb
inline constexpr size_t kHexColorAlphaLength = 9;  // #rrggbbaa
// Where the components of an "rgb(" / "rgba(" text start.
inline constexpr size_t kRgbTextFirstComponent = 4;
// Characters of the alpha number an "rgba" text may hold.
inline constexpr size_t kRgbTextAlphaChars = 7;
// Colour names: the CSS level 3 extended keywords and the canvas's own two.
inline constexpr size_t kCssNamedColorCount = 147;
inline constexpr size_t kNamedColorCount = kCssNamedColorCount + 2;

// Hex forms "#rgb", "#rrggbb", "#rrggbbaa"; texts beginning "rgb" (so also
// "rgba"); otherwise a colour name. Non-hexadecimal characters end a hex
// number early (smaller values, still true). Null text: false. `out` is
// written only when the answer is true.
bool ParseColorString(const char* text, CanvasColor* out);
// Exact, case-sensitive name lookup; `out` is written only on success.
bool LookupNamedColor(const char* name, CanvasColor* out);
// Entries of the colour-name table (built once, read-only afterwards).
size_t NamedColorTableSize();

// Each argument's low 8 bits divided by 255.
CanvasColor ColorFromBytes(uint32_t r, uint32_t g, uint32_t b, uint32_t a);
inline CanvasColor MakeColor(float r, float g, float b, float a) { return CanvasColor{r, g, b, a}; }
inline CanvasColor MakeColorRGB(float r, float g, float b) { return CanvasColor{r, g, b, 1.0f}; }
// t clamped to 0..1; each component c0*(1 - t) + c1*t.
CanvasColor LerpColor(const CanvasColor& c0, const CanvasColor& c1, float t);

}  // namespace canvas_2d
