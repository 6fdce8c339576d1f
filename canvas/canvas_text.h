// Canvas text: CSS-like font texts parsed into a font descriptor, the glyph
// cache shared by the recording thread (measuring) and the render thread
// (drawing), and the layout of a text into positioned glyphs. Glyphs come
// from the engine's font loader (the host's glyph renderer): one bitmap per
// character and font, made at the largest size asked for, serves every
// smaller size.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "render/base/ref_counted.h"

namespace glyph {
class FontLoader;
}  // namespace glyph

namespace canvas_2d {

// Font styles, variants and weights as descriptor codes.
inline constexpr int32_t kFontStyleNormal = 1;
inline constexpr int32_t kFontStyleItalic = 2;
inline constexpr int32_t kFontStyleOblique = 4;
inline constexpr int32_t kFontVariantNormal = 8;
inline constexpr int32_t kFontVariantSmallCaps = 16;
inline constexpr int32_t kFontWeightNormal = 512;
inline constexpr int32_t kFontWeightBold = 4096;
// A font text has at most this many tokens; later ones are ignored.
inline constexpr int kFontTokens = 5;
// Texts are laid out up to this many characters.
inline constexpr size_t kLayoutMaxUnits = 1023;
// Sizes closer than this are one size.
inline constexpr float kFontSizeEpsilon = 0.01f;

struct FontDescriptor {
  bool stroke = false;
  int32_t stroke_width = 0;  // x 1000
  int32_t style = kFontStyleNormal;
  int32_t variant = kFontVariantNormal;
  int32_t weight = kFontWeightNormal;
  std::string family = "sans-serif";
  float size = 10.0f;
};

// Updates `font` from a font text such as "italic bold 16px serif": a
// default descriptor (keeping the stroke flag) with what the tokens say.
// Nothing for null.
void ParseFontString(FontDescriptor* font, const char* text);

// Order of the style fields and then the family; ignores the size.
int FontDescriptorCompare(const FontDescriptor& a, const FontDescriptor& b);

// The bitmap and metrics of one character at one font and size.
class CanvasGlyph : public vitrel::RefCounted {
 public:
  uint16_t code = 0;
  float render_size = 0.0f;     // the size the bitmap was made at
  std::vector<uint8_t> bitmap;  // width x height, one byte a pixel; empty for blanks
  uint32_t width = 0;
  uint32_t height = 0;
  float left = 0.0f;  // from the pen to the bitmap's left edge
  float top = 0.0f;   // from the baseline up to the bitmap's top edge
  float advance = 0.0f;
};

// One laid-out text: a glyph (or none) and its place per character,
// relative to the text origin on the baseline; the extents above and below
// the baseline and the total advance.
struct CanvasTextLayout {
  struct Entry {
    vitrel::SmartPtr<CanvasGlyph> glyph;
    float x = 0.0f;
    float y = 0.0f;
  };
  std::vector<Entry> entries;
  float above = 0.0f;
  float below = 0.0f;
  float advance = 0.0f;
};

class GlyphCache {
 public:
  GlyphCache() = default;
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  // The font loader glyphs come from (not owned; null: no glyphs).
  void SetSource(glyph::FontLoader* source);
  glyph::FontLoader* Source() const;
  // The glyph of `code` at `font` (its size rounded to whole pixels): one
  // made at that size or larger, else made now, trying smaller sizes when
  // the source fails. Null below size 0.01 or when every size fails.
  vitrel::SmartPtr<CanvasGlyph> GetGlyph(uint16_t code, const FontDescriptor& font);
  void Clear();
  size_t Size() const;
  // Sizes the source was asked for so far (for tests and logs).
  int32_t SourceCalls() const { return source_calls_.load(std::memory_order_relaxed); }

 private:
  struct Key {
    uint16_t code;
    FontDescriptor font;
  };
  struct KeyLess {
    bool operator()(const Key& a, const Key& b) const {
      if (a.code != b.code) return a.code < b.code;
      return FontDescriptorCompare(a.font, b.font) < 0;
    }
  };
  // Made at `size`, or smaller down to above `floor`; null when none.
  vitrel::SmartPtr<CanvasGlyph> Rasterise(uint16_t code, const FontDescriptor& font, float size, float floor);

  mutable std::shared_mutex mutex_;
  glyph::FontLoader* source_ = nullptr;
  std::map<Key, vitrel::SmartPtr<CanvasGlyph>, KeyLess> glyphs_;
  std::atomic<int32_t> source_calls_{0};
};

// The text (UTF-8, `length` bytes or up to a zero byte) in `font` x
// `scale`: one entry per character of the first 1023 (characters beyond
// U+FFFF and bytes that start no character are skipped). False (layout
// left empty) without a text or cache.
bool LayoutText(const char* text, size_t length, const FontDescriptor& font, GlyphCache* cache, float scale,
                CanvasTextLayout* layout);

// Moves the origin by the text align (1 and 4 right, 3 centre) and the
// baseline (2 and 3 top, 1 middle, 4 bottom) of `layout`, its advance x k.
void AlignTextOrigin(int32_t align, int32_t baseline, const CanvasTextLayout& layout, float* x, float* y, float k);

}  // namespace canvas_2d
