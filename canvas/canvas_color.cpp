/*
 * Turns colour texts into four-float colours and mixes them. ParseColorString picks one of three
 * routes by how the text begins: hexadecimal digits, an "rgb" component list, or a lookup in a
 * name table that the first lookup builds from the constant rows below. The parsers are private
 * helpers that rely on their caller for the null checks. Bytes become floats by division by 255,
 * so 255 maps to exactly 1.
 */
#include "canvas/canvas_color.h"

#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>

namespace canvas_2d {

namespace {

constexpr float kByteScale = 255.0f;
constexpr int kHexBase = 16;
constexpr int kDecimalBase = 10;

// Plain constant data, with the name as a literal pointer, so the rows can be constexpr; the
// string keys are made only when the lookup map is built.
struct NamedColorRow {
  const char* name;
  uint8_t r, g, b;
};

// The CSS Color Module Level 3 extended colour keywords with their sRGB
// values.
constexpr NamedColorRow kCssNamedColors[] = {
    {"aliceblue", 0xf0, 0xf8, 0xff},
    {"antiquewhite", 0xfa, 0xeb, 0xd7},
    {"aqua", 0x00, 0xff, 0xff},
    {"aquamarine", 0x7f, 0xff, 0xd4},
    {"azure", 0xf0, 0xff, 0xff},
    {"beige", 0xf5, 0xf5, 0xdc},
    {"bisque", 0xff, 0xe4, 0xc4},
    {"black", 0x00, 0x00, 0x00},
    {"blanchedalmond", 0xff, 0xeb, 0xcd},
    {"blue", 0x00, 0x00, 0xff},
    {"blueviolet", 0x8a, 0x2b, 0xe2},
    {"brown", 0xa5, 0x2a, 0x2a},
    {"burlywood", 0xde, 0xb8, 0x87},
    {"cadetblue", 0x5f, 0x9e, 0xa0},
    {"chartreuse", 0x7f, 0xff, 0x00},
    {"chocolate", 0xd2, 0x69, 0x1e},
    {"coral", 0xff, 0x7f, 0x50},
    {"cornflowerblue", 0x64, 0x95, 0xed},
    {"cornsilk", 0xff, 0xf8, 0xdc},
    {"crimson", 0xdc, 0x14, 0x3c},
    {"cyan", 0x00, 0xff, 0xff},
    {"darkblue", 0x00, 0x00, 0x8b},
    {"darkcyan", 0x00, 0x8b, 0x8b},
    {"darkgoldenrod", 0xb8, 0x86, 0x0b},
    {"darkgray", 0xa9, 0xa9, 0xa9},
    {"darkgreen", 0x00, 0x64, 0x00},
    {"darkgrey", 0xa9, 0xa9, 0xa9},
    {"darkkhaki", 0xbd, 0xb7, 0x6b},
    {"darkmagenta", 0x8b, 0x00, 0x8b},
    {"darkolivegreen", 0x55, 0x6b, 0x2f},
    {"darkorange", 0xff, 0x8c, 0x00},
    {"darkorchid", 0x99, 0x32, 0xcc},
    {"darkred", 0x8b, 0x00, 0x00},
    {"darksalmon", 0xe9, 0x96, 0x7a},
    {"darkseagreen", 0x8f, 0xbc, 0x8f},
    {"darkslateblue", 0x48, 0x3d, 0x8b},
    {"darkslategray", 0x2f, 0x4f, 0x4f},
    {"darkslategrey", 0x2f, 0x4f, 0x4f},
    {"darkturquoise", 0x00, 0xce, 0xd1},
    {"darkviolet", 0x94, 0x00, 0xd3},
    {"deeppink", 0xff, 0x14, 0x93},
    {"deepskyblue", 0x00, 0xbf, 0xff},
    {"dimgray", 0x69, 0x69, 0x69},
    {"dimgrey", 0x69, 0x69, 0x69},
    {"dodgerblue", 0x1e, 0x90, 0xff},
    {"firebrick", 0xb2, 0x22, 0x22},
    {"floralwhite", 0xff, 0xfa, 0xf0},
    {"forestgreen", 0x22, 0x8b, 0x22},
    {"fuchsia", 0xff, 0x00, 0xff},
    {"gainsboro", 0xdc, 0xdc, 0xdc},
    {"ghostwhite", 0xf8, 0xf8, 0xff},
    {"gold", 0xff, 0xd7, 0x00},
    {"goldenrod", 0xda, 0xa5, 0x20},
    {"gray", 0x80, 0x80, 0x80},
    {"grey", 0x80, 0x80, 0x80},
    {"green", 0x00, 0x80, 0x00},
    {"greenyellow", 0xad, 0xff, 0x2f},
    {"honeydew", 0xf0, 0xff, 0xf0},
    {"hotpink", 0xff, 0x69, 0xb4},
    {"indianred", 0xcd, 0x5c, 0x5c},
    {"indigo", 0x4b, 0x00, 0x82},
    {"ivory", 0xff, 0xff, 0xf0},
    {"khaki", 0xf0, 0xe6, 0x8c},
    {"lavender", 0xe6, 0xe6, 0xfa},
    {"lavenderblush", 0xff, 0xf0, 0xf5},
    {"lawngreen", 0x7c, 0xfc, 0x00},
    {"lemonchiffon", 0xff, 0xfa, 0xcd},
    {"lightblue", 0xad, 0xd8, 0xe6},
    {"lightcoral", 0xf0, 0x80, 0x80},
    {"lightcyan", 0xe0, 0xff, 0xff},
    {"lightgoldenrodyellow", 0xfa, 0xfa, 0xd2},
    {"lightgray", 0xd3, 0xd3, 0xd3},
    {"lightgreen", 0x90, 0xee, 0x90},
    {"lightgrey", 0xd3, 0xd3, 0xd3},
    {"lightpink", 0xff, 0xb6, 0xc1},
    {"lightsalmon", 0xff, 0xa0, 0x7a},
    {"lightseagreen", 0x20, 0xb2, 0xaa},
    {"lightskyblue", 0x87, 0xce, 0xfa},
    {"lightslategray", 0x77, 0x88, 0x99},
    {"lightslategrey", 0x77, 0x88, 0x99},
    {"lightsteelblue", 0xb0, 0xc4, 0xde},
    {"lightyellow", 0xff, 0xff, 0xe0},
    {"lime", 0x00, 0xff, 0x00},
    {"limegreen", 0x32, 0xcd, 0x32},
    {"linen", 0xfa, 0xf0, 0xe6},
    {"magenta", 0xff, 0x00, 0xff},
    {"maroon", 0x80, 0x00, 0x00},
    {"mediumaquamarine", 0x66, 0xcd, 0xaa},
    {"mediumblue", 0x00, 0x00, 0xcd},
    {"mediumorchid", 0xba, 0x55, 0xd3},
    {"mediumpurple", 0x93, 0x70, 0xdb},
    {"mediumseagreen", 0x3c, 0xb3, 0x71},
    {"mediumslateblue", 0x7b, 0x68, 0xee},
    {"mediumspringgreen", 0x00, 0xfa, 0x9a},
    {"mediumturquoise", 0x48, 0xd1, 0xcc},
    {"mediumvioletred", 0xc7, 0x15, 0x85},
    {"midnightblue", 0x19, 0x19, 0x70},
    {"mintcream", 0xf5, 0xff, 0xfa},
    {"mistyrose", 0xff, 0xe4, 0xe1},
    {"moccasin", 0xff, 0xe4, 0xb5},
    {"navajowhite", 0xff, 0xde, 0xad},
    {"navy", 0x00, 0x00, 0x80},
    {"oldlace", 0xfd, 0xf5, 0xe6},
    {"olive", 0x80, 0x80, 0x00},
    {"olivedrab", 0x6b, 0x8e, 0x23},
    {"orange", 0xff, 0xa5, 0x00},
    {"orangered", 0xff, 0x45, 0x00},
    {"orchid", 0xda, 0x70, 0xd6},
    {"palegoldenrod", 0xee, 0xe8, 0xaa},
    {"palegreen", 0x98, 0xfb, 0x98},
    {"paleturquoise", 0xaf, 0xee, 0xee},
    {"palevioletred", 0xdb, 0x70, 0x93},
    {"papayawhip", 0xff, 0xef, 0xd5},
    {"peachpuff", 0xff, 0xda, 0xb9},
    {"peru", 0xcd, 0x85, 0x3f},
    {"pink", 0xff, 0xc0, 0xcb},
    {"plum", 0xdd, 0xa0, 0xdd},
    {"powderblue", 0xb0, 0xe0, 0xe6},
    {"purple", 0x80, 0x00, 0x80},
    {"red", 0xff, 0x00, 0x00},
    {"rosybrown", 0xbc, 0x8f, 0x8f},
    {"royalblue", 0x41, 0x69, 0xe1},
    {"saddlebrown", 0x8b, 0x45, 0x13},
    {"salmon", 0xfa, 0x80, 0x72},
    {"sandybrown", 0xf4, 0xa4, 0x60},
    {"seagreen", 0x2e, 0x8b, 0x57},
    {"seashell", 0xff, 0xf5, 0xee},
    {"sienna", 0xa0, 0x52, 0x2d},
    {"silver", 0xc0, 0xc0, 0xc0},
    {"skyblue", 0x87, 0xce, 0xeb},
    {"slateblue", 0x6a, 0x5a, 0xcd},
    {"slategray", 0x70, 0x80, 0x90},
    {"slategrey", 0x70, 0x80, 0x90},
    {"snow", 0xff, 0xfa, 0xfa},
    {"springgreen", 0x00, 0xff, 0x7f},
    {"steelblue", 0x46, 0x82, 0xb4},
    {"tan", 0xd2, 0xb4, 0x8c},
    {"teal", 0x00, 0x80, 0x80},
    {"thistle", 0xd8, 0xbf, 0xd8},
    {"tomato", 0xff, 0x63, 0x47},
    {"turquoise", 0x40, 0xe0, 0xd0},
    {"violet", 0xee, 0x82, 0xee},
    {"wheat", 0xf5, 0xde, 0xb3},
    {"white", 0xff, 0xff, 0xff},
    {"whitesmoke", 0xf5, 0xf5, 0xf5},
    {"yellow", 0xff, 0xff, 0x00},
    {"yellowgreen", 0x9a, 0xcd, 0x32},
};
// Adding or dropping a row without changing the constant in the header stops the build here, which
// keeps kNamedColorCount in step with the rows.
static_assert(sizeof(kCssNamedColors) / sizeof(kCssNamedColors[0]) == kCssNamedColorCount,
              "the CSS level 3 colour keywords");

using NamedColorTable = std::map<std::string, CanvasColor>;

// Built once by the first lookup (any thread); read-only afterwards.
const NamedColorTable& NamedColors() {
  // A function-local static is initialised exactly once even when several threads arrive together,
  // so lookups need no lock as long as nothing changes the map later.
  static const NamedColorTable table = [] {
    NamedColorTable built;
    for (const NamedColorRow& row : kCssNamedColors) {
      built.emplace(row.name, ColorFromBytes(row.r, row.g, row.b, 0xFF));
    }
    // Both extra names have zero alpha and differ in the hidden colour, which shows once they are
    // mixed: halfway to opaque white, LerpColor gives grey 0.5 from "transparent" but keeps 1.0
    // from "transparent_white", each with alpha 0.5.
    built.emplace("transparent", CanvasColor{0.0f, 0.0f, 0.0f, 0.0f});
    built.emplace("transparent_white", CanvasColor{1.0f, 1.0f, 1.0f, 0.0f});
    return built;
  }();
  return table;
}

// "#rgb", "#rrggbb" and "#rrggbbaa". The colour digits are read as one
// number from a buffer ordered blue, green, red so that red is the low
// byte; a non-hexadecimal character ends the number there.
bool ParseHexColor(const char* text, size_t length, CanvasColor* out) {
  // Six digits and a zero that ends the string for strtol; the short form must fill all six as
  // well.
  char digits[7] = {};
  switch (length) {
    case kHexColorShortLength:
      // Each short digit is doubled: "#f80" becomes "0088ff", which reads as red 0xff, green 0x88
      // and blue 0x00.
      digits[0] = digits[1] = text[3];
      digits[2] = digits[3] = text[2];
      digits[4] = digits[5] = text[1];
      break;
    case kHexColorLength:
    // Both long forms have their colour digits in the same places; the alpha pair is read
    // separately further down.
    case kHexColorAlphaLength:
      digits[0] = text[5];
      digits[1] = text[6];
      digits[2] = text[3];
      digits[3] = text[4];
      digits[4] = text[1];
      digits[5] = text[2];
      break;
    default:
      // A text of another length is refused before `out` is touched.
      return false;
  }
  // Six hexadecimal digits reach at most 0xFFFFFF, which fits even a 32-bit long.
  const long n = strtol(digits, nullptr, kHexBase);
  CanvasColor color;
  color.r = static_cast<float>(n & 0xFF) / kByteScale;
  color.g = static_cast<float>((n >> 8) & 0xFF) / kByteScale;
  color.b = static_cast<float>((n >> 16) & 0xFF) / kByteScale;
  color.a = 1.0f;
  if (length == kHexColorAlphaLength) {
    // The alpha pair is the end of the text, so strtol can read it in place without a copy: "80"
    // gives 128 / 255, about 0.502.
    color.a = static_cast<float>(strtol(text + kHexColorLength, nullptr, kHexBase)) / kByteScale;
  }
  *out = color;
  return true;
}

// "rgb(r, g, b)" and "rgba(r, g, b, a)": decimal digits build each of the
// three components, a "," or ")" closes one; every other character is
// skipped. After the third, up to seven characters (never the text's last)
// are the alpha number.
bool ParseRgbColor(const char* text, size_t length, CanvasColor* out) {
  float component[3] = {0.0f, 0.0f, 0.0f};
  // Stays opaque when the text ends with the third component, as "rgb(1, 2, 3)" does.
  float alpha = 1.0f;
  size_t i = 0;
  // For "rgb(" this position is the first character after the bracket; for "rgba(" it is the
  // bracket itself, which is skipped like any other character that is not a digit or a closer.
  for (size_t pos = kRgbTextFirstComponent; pos < length; ++pos) {
    const char ch = text[pos];
    if (i < 3) {
      if (ch >= '0' && ch <= '9') {
        // Builds the number digit by digit: "128" goes through 1, 12 and 128.
        component[i] = component[i] * kDecimalBase + static_cast<float>(ch - '0');
      } else if (ch == ',' || ch == ')') {
        // Scaling waits for the closing character, when the number is complete. Nothing limits it
        // to 1: 300 becomes about 1.18.
        component[i] /= kByteScale;
        ++i;
      }
      continue;
    }
    // Alpha: the characters from here up to the last one (excluded).
    size_t count = length - 1 - pos;
    // In "rgba(255, 128, 0, 0.5)" the third comma is at 16 and the length is 22, so pos is 17 and
    // count is 22 - 1 - 17 = 4, giving " 0.5"; atof skips the leading space. The cap keeps the
    // copy within `number`, whose extra zero byte ends the string.
    if (count > kRgbTextAlphaChars) count = kRgbTextAlphaChars;
    if (count > 0) {
      char number[kRgbTextAlphaChars + 1] = {};
      memcpy(number, text + pos, count);
      alpha = static_cast<float>(atof(number));
    }
    // The alpha number is taken in one go, so the scan ends here whether or not there was one.
    break;
  }
  *out = CanvasColor{component[0], component[1], component[2], alpha};
  return true;
}

}  // namespace

// The prefix tests are case-sensitive and come before the name lookup. No name in the table starts
// with "rgb", so none is hidden by the second test, while a text such as "RGB(1, 2, 3)" falls
// through to the lookup and fails there.
bool ParseColorString(const char* text, CanvasColor* out) {
  if (text == nullptr || out == nullptr) return false;
  const size_t length = strlen(text);
  if (text[0] == '#') return ParseHexColor(text, length, out);
  if (strncmp(text, "rgb", 3) == 0) return ParseRgbColor(text, length, out);
  return LookupNamedColor(text, out);
}

bool LookupNamedColor(const char* name, CanvasColor* out) {
  // The name must be checked before the search, because find builds a std::string key from it and
  // that is undefined for a null pointer.
  if (name == nullptr || out == nullptr) return false;
  const NamedColorTable& table = NamedColors();
  const auto it = table.find(name);
  if (it == table.end()) return false;
  *out = it->second;
  return true;
}

// Builds the table if no lookup has done so yet.
size_t NamedColorTableSize() { return NamedColors().size(); }

// The mask drops the higher bits instead of saturating: 256 gives 0, not 1.
CanvasColor ColorFromBytes(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return CanvasColor{static_cast<float>(r & 0xFF) / kByteScale, static_cast<float>(g & 0xFF) / kByteScale,
                     static_cast<float>(b & 0xFF) / kByteScale, static_cast<float>(a & 0xFF) / kByteScale};
}

// Mixes the four components independently, alpha included, without weighting the colour by alpha.
CanvasColor LerpColor(const CanvasColor& c0, const CanvasColor& c1, float t) {
  const float u = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  // Using two weights returns c0 exactly at t = 0 and c1 at t = 1 for finite components; at t =
  // 0.25, a red going from 0 to 1 is 0.25.
  const float v = 1.0f - u;
  return CanvasColor{c0.r * v + c1.r * u, c0.g * v + c1.g * u, c0.b * v + c1.b * u, c0.a * v + c1.a * u};
}

}  // namespace canvas_2d
