#include "devkit/font_loader/freetype_font_loader.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>
#include <math.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <map>
#include <vector>

#include "devkit/font_loader/icu_break_iterators.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/shaped_glyphs.h"
#include "glyph/text/glyph_bitmap.h"
#include "glyph/text/glyph_log.h"

namespace platform {

namespace {

constexpr float kFixedOne = 64.0f;  // FreeType's 26.6 fixed point
constexpr size_t kMaxNamedFaces = 8;
constexpr uint32_t kMaxBitmapSide = 2048;
// The joiners that ask for a letter's joining form; they draw nothing.
constexpr uint32_t kZeroWidthNonJoiner = 0x200C;
constexpr uint32_t kZeroWidthJoiner = 0x200D;
// Separator of the ENGINE_FONT_FALLBACKS list.
constexpr char kPathListSeparator = ':';
// Face ids of shaped glyphs: the four faces, then the fallbacks.
constexpr uint16_t kFaceIdRegular = 0;
constexpr uint16_t kFaceIdBold = 1;
constexpr uint16_t kFaceIdCjk = 2;
constexpr uint16_t kFaceIdEmoji = 3;
constexpr uint16_t kFaceIdFirstFallback = 4;
// The font file the request names (the only named face a run is shaped
// on, so the id means the same file in every loader).
constexpr uint16_t kFaceIdRequestNamed = 32;
// Entries of the cache of faces picked for code points (a power of two).
constexpr uint32_t kPickCacheEntries = 1024;
// Glyph ids a shaped record can carry (16 bits).
constexpr hb_codepoint_t kMaxRecordGlyph = 0xFFFF;

float FromFixed(FT_Pos value) { return static_cast<float>(value) / kFixedOne; }

bool Readable(const std::string& path) { return !path.empty() && access(path.c_str(), R_OK) == 0; }

std::mutex& DefaultFilesMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unique_ptr<FontFiles>& DefaultFiles() {
  static std::unique_ptr<FontFiles> files;
  return files;
}

// The code points of a character's units (a lone surrogate as itself).
std::vector<uint32_t> CodePoints(const uint16_t* units, uint32_t count) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; units != nullptr && i < count; ++i) {
    const uint32_t u = units[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      out.push_back(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      out.push_back(u);
    }
  }
  return out;
}

// The code point a face is picked for: the first one that is no joiner.
uint32_t BaseCodePoint(const std::vector<uint32_t>& codePoints) {
  for (uint32_t c : codePoints) {
    if (c != kZeroWidthJoiner && c != kZeroWidthNonJoiner) return c;
  }
  return codePoints.empty() ? 0 : codePoints[0];
}

// Copies a FreeType coverage bitmap (gray or 1-bit) into tight rows.
vitrel::SmartPtr<glyph::GlyphBitmap> CoverageBitmap(const FT_Bitmap& source) {
  const uint32_t w = source.width;
  const uint32_t h = source.rows;
  if (w == 0 || h == 0 || w > kMaxBitmapSide || h > kMaxBitmapSide) return nullptr;
  std::unique_ptr<uint8_t[]> pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(w) * h);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* row = source.buffer + static_cast<ptrdiff_t>(y) * source.pitch;
    uint8_t* out = pixels.get() + static_cast<size_t>(y) * w;
    if (source.pixel_mode == FT_PIXEL_MODE_GRAY) {
      for (uint32_t x = 0; x < w; ++x) out[x] = row[x];
    } else if (source.pixel_mode == FT_PIXEL_MODE_MONO) {
      for (uint32_t x = 0; x < w; ++x) out[x] = (row[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0;
    } else {
      return nullptr;
    }
  }
  vitrel::SmartPtr<glyph::GlyphBitmap> bitmap = vitrel::MakeSmart<glyph::GlyphBitmap>();
  if (!bitmap->setData(std::move(pixels), w * h, static_cast<uint16_t>(w), static_cast<uint16_t>(h),
                       glyph::kPixelModeCoverage)) {
    return nullptr;
  }
  return bitmap;
}

// Scales a premultiplied B, G, R, A strike bitmap by `scale` with a box
// filter into straight-alpha R, G, B, A.
vitrel::SmartPtr<glyph::GlyphBitmap> ScaledColourBitmap(const FT_Bitmap& source, float scale, uint32_t* outW,
                                                        uint32_t* outH) {
  const uint32_t sw = source.width;
  const uint32_t sh = source.rows;
  if (sw == 0 || sh == 0 || !(scale > 0.0f)) return nullptr;
  const uint32_t w = static_cast<uint32_t>(fmaxf(1.0f, roundf(static_cast<float>(sw) * scale)));
  const uint32_t h = static_cast<uint32_t>(fmaxf(1.0f, roundf(static_cast<float>(sh) * scale)));
  if (w > kMaxBitmapSide || h > kMaxBitmapSide) return nullptr;
  std::unique_ptr<uint8_t[]> pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(w) * h * 4);
  const float stepX = static_cast<float>(sw) / static_cast<float>(w);
  const float stepY = static_cast<float>(sh) / static_cast<float>(h);
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t y0 = static_cast<uint32_t>(static_cast<float>(y) * stepY);
    uint32_t y1 = static_cast<uint32_t>(ceilf(static_cast<float>(y + 1) * stepY));
    if (y1 > sh) y1 = sh;
    if (y1 <= y0) y1 = y0 + 1;
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t x0 = static_cast<uint32_t>(static_cast<float>(x) * stepX);
      uint32_t x1 = static_cast<uint32_t>(ceilf(static_cast<float>(x + 1) * stepX));
      if (x1 > sw) x1 = sw;
      if (x1 <= x0) x1 = x0 + 1;
      float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      for (uint32_t sy = y0; sy < y1; ++sy) {
        const uint8_t* row = source.buffer + static_cast<ptrdiff_t>(sy) * source.pitch;
        for (uint32_t sx = x0; sx < x1; ++sx) {
          for (int c = 0; c < 4; ++c) sum[c] += row[sx * 4 + c];
        }
      }
      const float n = static_cast<float>((y1 - y0) * (x1 - x0));
      const float alpha = sum[3] / n;
      uint8_t* out = pixels.get() + (static_cast<size_t>(y) * w + x) * 4;
      // Premultiplied B, G, R back to straight R, G, B.
      const float unpremultiply = alpha > 0.0f ? 255.0f / alpha : 0.0f;
      out[0] = static_cast<uint8_t>(fminf(255.0f, sum[2] / n * unpremultiply + 0.5f));
      out[1] = static_cast<uint8_t>(fminf(255.0f, sum[1] / n * unpremultiply + 0.5f));
      out[2] = static_cast<uint8_t>(fminf(255.0f, sum[0] / n * unpremultiply + 0.5f));
      out[3] = static_cast<uint8_t>(fminf(255.0f, alpha + 0.5f));
    }
  }
  vitrel::SmartPtr<glyph::GlyphBitmap> bitmap = vitrel::MakeSmart<glyph::GlyphBitmap>();
  if (!bitmap->setData(std::move(pixels), w * h * 4, static_cast<uint16_t>(w), static_cast<uint16_t>(h),
                       glyph::kPixelModeRgba)) {
    return nullptr;
  }
  *outW = w;
  *outH = h;
  return bitmap;
}

}  // namespace

// One opened face; `sizeSet` remembers the last size set on it.
struct FreeTypeFace {
  FT_Face face = nullptr;
  bool strike = false;      // a colour bitmap strike, not scalable
  float strikePpem = 0.0f;  // its pixel size
  float sizeSet = -1.0f;
  hb_font_t* shaper = nullptr;  // HarfBuzz on this face, made on first use
  float shaperSize = -1.0f;     // the size the shaper was last told of
  // HarfBuzz on the face's tables less GPOS (its fallback mark positioning
  // applies there), made on first use, at the shaper's scale.
  hb_font_t* markShaper = nullptr;
  float markShaperSize = -1.0f;
};

// The tables of a face with GPOS left out.
hb_blob_t* TableWithoutGpos(hb_face_t*, hb_tag_t tag, void* userData) {
  if (tag == HB_TAG('G', 'P', 'O', 'S')) return nullptr;
  return hb_face_reference_table(static_cast<hb_face_t*>(userData), tag);
}

void DestroyFaceReference(void* userData) { hb_face_destroy(static_cast<hb_face_t*>(userData)); }

// One glyph of a shaped character: its coverage and place (x from the pen
// origin, top above the baseline, in pixels).
struct ShapedPiece {
  int32_t x = 0;
  int32_t top = 0;
  uint32_t w = 0;
  uint32_t h = 0;
  std::vector<uint8_t> coverage;
};

// A glyph at its place (26.6, y up, from the pen origin).
struct PlacedGlyph {
  hb_codepoint_t id = 0;
  hb_position_t x = 0;
  hb_position_t y = 0;
};

// Owns a HarfBuzz buffer.
struct HbBufferDeleter {
  void operator()(hb_buffer_t* buffer) const { hb_buffer_destroy(buffer); }
};

// What rendering one glyph gives, before it is copied into the records.
struct FreeTypeGlyph {
  float w = 0.0f;
  float h = 0.0f;
  float l = 0.0f;
  float t = 0.0f;
  float ad = 0.0f;
  vitrel::SmartPtr<glyph::GlyphBitmap> bitmap;
};

// Drawing modes of outlined and stroked glyphs: their rasters are the
// glyph's coverage grown by the stroke width on every side.
constexpr uint8_t kDrawingModeOutline = 2;
constexpr uint8_t kDrawingModeStroke = 3;
constexpr float kMaxStrokeRadius = 32.0f;

// The coverage of `source` grown by `stroke` pixels (a disc of that radius
// around every covered pixel keeps the highest coverage it reaches); the
// raster gains ceil(stroke) pixels on each side.
vitrel::SmartPtr<glyph::GlyphBitmap> StrokedBitmap(const glyph::GlyphBitmap& source, float stroke) {
  if (source.pixelMode() != glyph::kPixelModeCoverage || !source.hasData()) return nullptr;
  const float radius = std::min(stroke, kMaxStrokeRadius);
  const int32_t grow = static_cast<int32_t>(ceilf(radius));
  const int32_t sw = source.width();
  const int32_t sh = source.height();
  const int32_t w = sw + 2 * grow;
  const int32_t h = sh + 2 * grow;
  if (w > static_cast<int32_t>(kMaxBitmapSide) || h > static_cast<int32_t>(kMaxBitmapSide)) return nullptr;
  std::unique_ptr<uint8_t[]> pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(w) * h);
  std::fill(pixels.get(), pixels.get() + static_cast<size_t>(w) * h, uint8_t{0});
  const float limit = radius * radius;
  for (int32_t y = 0; y < sh; ++y) {
    for (int32_t x = 0; x < sw; ++x) {
      const uint8_t c = source.data()[static_cast<size_t>(y) * sw + x];
      if (c == 0) continue;
      for (int32_t dy = -grow; dy <= grow; ++dy) {
        for (int32_t dx = -grow; dx <= grow; ++dx) {
          if (static_cast<float>(dx * dx + dy * dy) > limit) continue;
          uint8_t& out = pixels[static_cast<size_t>(y + grow + dy) * w + (x + grow + dx)];
          out = std::max(out, c);
        }
      }
    }
  }
  vitrel::SmartPtr<glyph::GlyphBitmap> bitmap = vitrel::MakeSmart<glyph::GlyphBitmap>();
  if (!bitmap->setData(std::move(pixels), static_cast<uint32_t>(w * h), static_cast<uint16_t>(w),
                       static_cast<uint16_t>(h), glyph::kPixelModeCoverage)) {
    return nullptr;
  }
  return bitmap;
}

// ---------------------------------------------------------------------------
// FontFiles

FontFiles FontFiles::Debian(const std::string& root) {
  FontFiles files;
  files.regular = root + "/dejavu/DejaVuSans.ttf";
  files.bold = root + "/dejavu/DejaVuSans-Bold.ttf";
  files.cjk = root + "/wqy/wqy-microhei.ttc";
  files.emoji = root + "/noto/NotoColorEmoji.ttf";
  files.fallbacks = {root + "/tlwg/Garuda.ttf", root + "/lohit-devanagari/Lohit-Devanagari.ttf"};
  return files;
}

FontFiles FontFiles::FromEnvironment() {
  const char* root = getenv("ENGINE_FONT_ROOT");
  FontFiles files = Debian(root != nullptr && root[0] != '\0' ? root : "/usr/share/fonts/truetype");
  const struct {
    const char* name;
    std::string* path;
  } overrides[] = {{"ENGINE_FONT_REGULAR", &files.regular},
                   {"ENGINE_FONT_BOLD", &files.bold},
                   {"ENGINE_FONT_CJK", &files.cjk},
                   {"ENGINE_FONT_EMOJI", &files.emoji}};
  for (const auto& entry : overrides) {
    const char* value = getenv(entry.name);
    if (value != nullptr) *entry.path = value;
  }
  const char* fallbacks = getenv("ENGINE_FONT_FALLBACKS");
  if (fallbacks != nullptr) {
    files.fallbacks.clear();
    std::string list = fallbacks;
    for (size_t start = 0; start <= list.size();) {
      size_t end = list.find(kPathListSeparator, start);
      if (end == std::string::npos) end = list.size();
      if (end > start) files.fallbacks.push_back(list.substr(start, end - start));
      start = end + 1;
    }
  }
  return files;
}

// ---------------------------------------------------------------------------
// Faces

struct FreeTypeFontLoader::Faces {
  FT_Library library = nullptr;
  FreeTypeFace regular;
  FreeTypeFace bold;
  FreeTypeFace cjk;
  FreeTypeFace emoji;
  // Opened once at the start; never resized, so pointers into it stay.
  std::vector<FreeTypeFace> fallbacks;
  std::map<std::string, FreeTypeFace> named;  // font files named by requests
  // The buffer runs are shaped in (made on first use), a run's pieces by
  // face and its code points' nominal glyphs: kept between runs, used
  // under the loader's mutex.
  std::unique_ptr<hb_buffer_t, HbBufferDeleter> runBuffer;
  struct Piece {
    uint32_t start;
    uint32_t end;
    FreeTypeFace* face;
  };
  std::vector<Piece> pieces;
  std::vector<FT_UInt> nominal;
  // Scratch of placeUnattachedMarks.
  std::vector<uint8_t> unattached;
  std::vector<hb_codepoint_t> markGlyphs;
  // Faces picked for code points, direct-mapped by the code point's low
  // bits (the faces never close while the loader lives).
  struct PickEntry {
    uint32_t codePoint = UINT32_MAX;
    FreeTypeFace* named = nullptr;
    FreeTypeFace* primary = nullptr;
    FreeTypeFace* face = nullptr;
    FT_UInt index = 0;
  };
  std::vector<PickEntry> pickCache = std::vector<PickEntry>(kPickCacheEntries);

  static void Close(FreeTypeFace* face) {
    if (face->markShaper != nullptr) hb_font_destroy(face->markShaper);
    if (face->shaper != nullptr) hb_font_destroy(face->shaper);
    if (face->face != nullptr) FT_Done_Face(face->face);
  }

  ~Faces() {
    for (FreeTypeFace* face : {&regular, &bold, &cjk, &emoji}) Close(face);
    for (FreeTypeFace& face : fallbacks) Close(&face);
    for (auto& entry : named) Close(&entry.second);
    if (library != nullptr) FT_Done_FreeType(library);
  }

  bool open(const std::string& path, FreeTypeFace* face) {
    if (library == nullptr || !Readable(path)) return false;
    if (FT_New_Face(library, path.c_str(), 0, &face->face) != 0) {
      face->face = nullptr;
      GLYPH_LOGE(glyph::kGlyphLogTagEngine, "font file %s cannot be opened", path.c_str());
      return false;
    }
    if (!FT_IS_SCALABLE(face->face) && face->face->num_fixed_sizes > 0) {
      face->strike = true;
      face->strikePpem = FromFixed(face->face->available_sizes[0].y_ppem);
      if (face->strikePpem <= 0.0f) face->strikePpem = static_cast<float>(face->face->available_sizes[0].height);
    }
    return true;
  }

  // The face of a font file named by a request (opened on first use; at
  // most a few are kept), or null.
  FreeTypeFace* namedFace(const std::string& name) {
    if (name.empty()) return nullptr;
    auto found = named.find(name);
    if (found != named.end()) return found->second.face != nullptr ? &found->second : nullptr;
    if (named.size() >= kMaxNamedFaces || !Readable(name)) return nullptr;
    FreeTypeFace& face = named[name];
    open(name, &face);
    return face.face != nullptr ? &face : nullptr;
  }

  FreeTypeFace* primary(const glyph::FontStyle& style) {
    if (style.weight() >= glyph::FontStyle::kBoldWeight && bold.face != nullptr) return &bold;
    return regular.face != nullptr ? &regular : nullptr;
  }

  // Sets a scalable face to `size` pixels; strikes keep their one size.
  bool setSize(FreeTypeFace* face, float size) {
    if (face->strike) {
      if (face->sizeSet < 0.0f) {
        if (FT_Select_Size(face->face, 0) != 0) return false;
        face->sizeSet = face->strikePpem;
      }
      return true;
    }
    if (face->sizeSet == size) return true;
    if (FT_Set_Char_Size(face->face, 0, static_cast<FT_F26Dot6>(lroundf(size * kFixedOne)), 72, 72) != 0) {
      return false;
    }
    face->sizeSet = size;
    return true;
  }

  // The face and glyph index that draw `codePoint`: the named face, the
  // primary face, the CJK face, the fallback faces, the emoji face (emoji
  // first for emoji); the primary face's missing glyph when none has it.
  FreeTypeFace* pick(uint32_t codePoint, bool emojiFirst, FreeTypeFace* namedFirst, FreeTypeFace* primaryFace,
                     FT_UInt* index) {
    std::vector<FreeTypeFace*> order;
    order.reserve(5 + fallbacks.size());
    if (emojiFirst) order.push_back(&emoji);
    order.push_back(namedFirst);
    order.push_back(primaryFace);
    order.push_back(&cjk);
    for (FreeTypeFace& face : fallbacks) order.push_back(&face);
    if (!emojiFirst) order.push_back(&emoji);
    for (FreeTypeFace* face : order) {
      if (face == nullptr || face->face == nullptr) continue;
      const FT_UInt glyph = FT_Get_Char_Index(face->face, codePoint);
      if (glyph != 0) {
        *index = glyph;
        return face;
      }
    }
    *index = 0;
    return namedFirst != nullptr ? namedFirst : primaryFace;
  }

  // HarfBuzz on a face set to its size (made on first use; told of every
  // size change).
  hb_font_t* shaperOf(FreeTypeFace* face) {
    if (face->shaper == nullptr) {
      face->shaper = hb_ft_font_create_referenced(face->face);
    } else if (face->shaperSize != face->sizeSet) {
      hb_ft_font_changed(face->shaper);
    }
    face->shaperSize = face->sizeSet;
    return face->shaper;
  }

  // HarfBuzz on the face without GPOS, at the shaper's scale (the shaper
  // made and told of the face's size first).
  hb_font_t* markShaperOf(FreeTypeFace* face) {
    hb_font_t* shaper = shaperOf(face);
    if (shaper == nullptr) return nullptr;
    if (face->markShaper == nullptr) {
      hb_face_t* tables = hb_font_get_face(shaper);
      hb_face_t* withoutGpos =
          hb_face_create_for_tables(TableWithoutGpos, hb_face_reference(tables), DestroyFaceReference);
      hb_face_set_upem(withoutGpos, hb_face_get_upem(tables));
      hb_face_set_glyph_count(withoutGpos, hb_face_get_glyph_count(tables));
      face->markShaper = hb_font_create(withoutGpos);
      hb_face_destroy(withoutGpos);
    }
    if (face->markShaperSize != face->shaperSize) {
      int x = 0;
      int y = 0;
      hb_font_get_scale(shaper, &x, &y);
      hb_font_set_scale(face->markShaper, x, y);
      unsigned int xPpem = 0;
      unsigned int yPpem = 0;
      hb_font_get_ppem(shaper, &xPpem, &yPpem);
      hb_font_set_ppem(face->markShaper, xPpem, yPpem);
      face->markShaperSize = face->shaperSize;
    }
    return face->markShaper;
  }

  // Combining marks the font's positioning left where they stand: a face
  // with GPOS places a mark only on a base it has an anchor for (DejaVu has
  // none for U+1E68, so U+0303 after it would sit inside the letter at its
  // own default place). Those marks (GDEF's mark class, or the nominal
  // glyph of a non-spacing or enclosing mark of the text, not moved, after
  // a glyph of their cluster) take the places HarfBuzz's fallback
  // positioning gives them on the face without GPOS (above or below the
  // base's box by their combining class). `fill` puts the text, its
  // properties and flags into a buffer as for `shaped`.
  template <typename Fill>
  void placeUnattachedMarks(FreeTypeFace* face, hb_buffer_t* shaped, const Fill& fill) {
    hb_font_t* shaper = shaperOf(face);
    if (shaper == nullptr) return;
    hb_face_t* tables = hb_font_get_face(shaper);
    if (!hb_ot_layout_has_positioning(tables)) return;  // fallback positioning applied already
    unsigned int n = 0;
    hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(shaped, &n);
    hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(shaped, nullptr);
    if (positions == nullptr || n < 2) return;
    const bool classes = hb_ot_layout_has_glyph_classes(tables);
    const auto isMark = [&](hb_codepoint_t glyph) {
      if (classes) return hb_ot_layout_get_glyph_class(tables, glyph) == HB_OT_LAYOUT_GLYPH_CLASS_MARK;
      return std::find(markGlyphs.begin(), markGlyphs.end(), glyph) != markGlyphs.end();
    };
    if (!classes) {
      // The nominal glyphs of the text's marks (without classes to say).
      markGlyphs.clear();
      unsigned int length = 0;
      std::unique_ptr<hb_buffer_t, HbBufferDeleter> text(hb_buffer_create());
      fill(text.get());
      const hb_glyph_info_t* chars = hb_buffer_get_glyph_infos(text.get(), &length);
      for (unsigned int i = 0; i < length; ++i) {
        const hb_unicode_general_category_t category =
            hb_unicode_general_category(hb_unicode_funcs_get_default(), chars[i].codepoint);
        if (category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
            category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK) {
          markGlyphs.push_back(FT_Get_Char_Index(face->face, chars[i].codepoint));
        }
      }
    }
    bool any = false;
    unattached.assign(n, 0);
    for (unsigned int i = 1; i < n; ++i) {
      if (infos[i].cluster != infos[i - 1].cluster || positions[i].x_offset != 0 || positions[i].y_offset != 0) {
        continue;
      }
      if (infos[i].codepoint == 0 || !isMark(infos[i].codepoint)) continue;
      unattached[i] = 1;
      any = true;
    }
    if (!any) return;
    hb_font_t* fallback = markShaperOf(face);
    if (fallback == nullptr) return;
    std::unique_ptr<hb_buffer_t, HbBufferDeleter> again(hb_buffer_create());
    fill(again.get());
    hb_shape(fallback, again.get(), nullptr, 0);
    unsigned int m = 0;
    const hb_glyph_info_t* otherInfos = hb_buffer_get_glyph_infos(again.get(), &m);
    const hb_glyph_position_t* otherPositions = hb_buffer_get_glyph_positions(again.get(), nullptr);
    if (m != n || otherPositions == nullptr) return;
    for (unsigned int i = 0; i < n; ++i) {
      // The same glyphs (GSUB is the same); else nothing is taken.
      if (otherInfos[i].codepoint != infos[i].codepoint || otherInfos[i].cluster != infos[i].cluster) return;
    }
    for (unsigned int i = 0; i < n; ++i) {
      if (unattached[i] == 0) continue;
      positions[i].x_offset = otherPositions[i].x_offset;
      positions[i].y_offset = otherPositions[i].y_offset;
      positions[i].x_advance = otherPositions[i].x_advance;
    }
  }

  // Shapes a character of several code points on `face` (set to its size):
  // the glyph indices and positions of the font, the joiners' glyphs left
  // out, marks the font does not place placed by HarfBuzz's fallback. Null
  // buffer when HarfBuzz has no font.
  std::unique_ptr<hb_buffer_t, HbBufferDeleter> shape(FreeTypeFace* face, const uint16_t* units, uint32_t count) {
    hb_font_t* font = shaperOf(face);
    if (font == nullptr || count > static_cast<uint32_t>(INT32_MAX)) return nullptr;
    const auto fill = [units, count](hb_buffer_t* buffer) {
      hb_buffer_add_utf16(buffer, units, static_cast<int>(count), 0, static_cast<int>(count));
      hb_buffer_guess_segment_properties(buffer);
      hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
    };
    std::unique_ptr<hb_buffer_t, HbBufferDeleter> buffer(hb_buffer_create());
    fill(buffer.get());
    hb_shape(font, buffer.get(), nullptr, 0);
    placeUnattachedMarks(face, buffer.get(), fill);
    return buffer;
  }

  // The face that draws a request's character, set to the request's size,
  // with the glyph index of its base code point.
  FreeTypeFace* faceOf(const glyph::GlyphDataRequest& request, const std::vector<uint32_t>& codePoints,
                       FT_UInt* index) {
    FreeTypeFace* namedFirst = namedFace(request.font.getName());
    FreeTypeFace* primaryFace = primary(request.font.getFaceWord());
    FreeTypeFace* face = pick(BaseCodePoint(codePoints), request.emoji != 0, namedFirst, primaryFace, index);
    if (face == nullptr || face->face == nullptr || !setSize(face, request.font.getSize())) return nullptr;
    return face;
  }

  // Whether a request's character is shaped (several code points, not an
  // emoji sequence, a scalable face).
  static bool Shaped(const glyph::GlyphDataRequest& request, const std::vector<uint32_t>& codePoints,
                     const FreeTypeFace* face) {
    return request.emoji == 0 && codePoints.size() > 1 && !face->strike;
  }

  // The glyph of an emoji sequence on a colour strike (a base with its
  // variation selector, people joined by joiners, a flag's two letters):
  // the one glyph the font's substitutions make of the whole sequence, else
  // `base` (the base's own picture, for a sequence the font has none for).
  FT_UInt sequenceGlyph(FreeTypeFace* face, const glyph::GlyphDataRequest& request,
                        const std::vector<uint32_t>& codePoints, FT_UInt base) {
    if (!face->strike || codePoints.size() < 2) return base;
    std::unique_ptr<hb_buffer_t, HbBufferDeleter> buffer = shape(face, request.units, request.count);
    if (buffer == nullptr) return base;
    unsigned int n = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &n);
    return n == 1 && infos[0].codepoint != 0 ? infos[0].codepoint : base;
  }

  std::vector<uint32_t> glyphIndices(const glyph::GlyphDataRequest& request) {
    if (request.shaped != 0) {
      glyph::ShapedCluster cluster;
      if (!glyph::ReadShapedCluster(request.units, request.count, &cluster)) return {};
      std::vector<uint32_t> ids;
      for (const glyph::ShapedClusterGlyph& g : cluster.glyphs) ids.push_back(g.id);
      return ids;
    }
    const std::vector<uint32_t> codePoints = CodePoints(request.units, request.count);
    FT_UInt index = 0;
    FreeTypeFace* face = faceOf(request, codePoints, &index);
    if (face == nullptr) return {};
    if (!Shaped(request, codePoints, face)) return {sequenceGlyph(face, request, codePoints, index)};
    std::unique_ptr<hb_buffer_t, HbBufferDeleter> buffer = shape(face, request.units, request.count);
    if (buffer == nullptr) return {};
    unsigned int n = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &n);
    std::vector<uint32_t> out;
    for (unsigned int i = 0; i < n; ++i) out.push_back(infos[i].codepoint);
    return out;
  }

  // The id of a face of this loader (shaped glyphs name their face by it).
  uint16_t faceId(const FreeTypeFace* face) const {
    if (face == &regular) return kFaceIdRegular;
    if (face == &bold) return kFaceIdBold;
    if (face == &cjk) return kFaceIdCjk;
    if (face == &emoji) return kFaceIdEmoji;
    for (size_t i = 0; i < fallbacks.size(); ++i) {
      if (face == &fallbacks[i]) return static_cast<uint16_t>(kFaceIdFirstFallback + i);
    }
    for (const auto& entry : named) {
      if (face == &entry.second) return kFaceIdRequestNamed;
    }
    return kFaceIdRegular;
  }

  // The face of an id for a request naming `name`, or null.
  FreeTypeFace* faceById(uint16_t id, const std::string& name) {
    FreeTypeFace* face = nullptr;
    if (id == kFaceIdRegular) face = &regular;
    if (id == kFaceIdBold) face = &bold;
    if (id == kFaceIdCjk) face = &cjk;
    if (id == kFaceIdEmoji) face = &emoji;
    if (id >= kFaceIdFirstFallback && id < kFaceIdRequestNamed &&
        static_cast<size_t>(id - kFaceIdFirstFallback) < fallbacks.size()) {
      face = &fallbacks[id - kFaceIdFirstFallback];
    }
    if (id == kFaceIdRequestNamed) face = namedFace(name);
    return face != nullptr && face->face != nullptr ? face : nullptr;
  }

  // Renders a shaped character: every glyph at its shaped place, drawn
  // into one coverage bitmap; the advance is the glyphs' advances summed.
  bool renderShaped(const glyph::GlyphDataRequest& request, FreeTypeFace* face, float top, bool wantBitmap,
                    FreeTypeGlyph* out) {
    std::unique_ptr<hb_buffer_t, HbBufferDeleter> buffer = shape(face, request.units, request.count);
    if (buffer == nullptr) return false;
    unsigned int n = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &n);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), nullptr);
    if (positions == nullptr && n > 0) return false;
    std::vector<PlacedGlyph> placed;
    hb_position_t pen = 0;
    for (unsigned int i = 0; i < n; ++i) {
      placed.push_back({infos[i].codepoint, pen + positions[i].x_offset, positions[i].y_offset});
      pen += positions[i].x_advance;
    }
    return renderPlaced(face, placed, pen, top, wantBitmap, out);
  }

  // Renders a shaped cluster's record: its glyphs at their places on the
  // face it names.
  bool renderRecord(const glyph::GlyphDataRequest& request, float top, bool wantBitmap, FreeTypeGlyph* out) {
    glyph::ShapedCluster cluster;
    if (!glyph::ReadShapedCluster(request.units, request.count, &cluster)) return false;
    FreeTypeFace* face = faceById(cluster.face, request.font.getName());
    if (face == nullptr || face->strike || !setSize(face, request.font.getSize())) return false;
    // The places of the size shaped at, at the size asked for.
    const float scale = glyph::ShapedScaleTo(cluster, request.font.getSize());
    const auto at = [scale](int32_t v) { return static_cast<hb_position_t>(lroundf(static_cast<float>(v) * scale)); };
    std::vector<PlacedGlyph> placed;
    placed.reserve(cluster.glyphs.size());
    for (const glyph::ShapedClusterGlyph& g : cluster.glyphs) placed.push_back({g.id, at(g.dx), at(g.dy)});
    return renderPlaced(face, placed, at(cluster.advance), top, wantBitmap, out);
  }

  // Draws glyphs at their places (26.6, y up, from the pen origin) into one
  // coverage bitmap; `advance` (26.6) is the cluster's.
  bool renderPlaced(FreeTypeFace* face, const std::vector<PlacedGlyph>& placed, hb_position_t advance, float top,
                    bool wantBitmap, FreeTypeGlyph* out) {
    std::vector<ShapedPiece> pieces;
    for (const PlacedGlyph& glyph : placed) {
      const hb_position_t x = glyph.x;
      const hb_position_t y = glyph.y;
      if (FT_Load_Glyph(face->face, glyph.id, FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot slot = face->face->glyph;
      const FT_Bitmap& bitmap = slot->bitmap;
      if (bitmap.width == 0 || bitmap.rows == 0) continue;
      if (bitmap.width > kMaxBitmapSide || bitmap.rows > kMaxBitmapSide) return false;
      if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) continue;
      ShapedPiece piece;
      piece.x = static_cast<int32_t>(lroundf(FromFixed(x))) + slot->bitmap_left;
      piece.top = static_cast<int32_t>(lroundf(FromFixed(y))) + slot->bitmap_top;
      piece.w = bitmap.width;
      piece.h = bitmap.rows;
      piece.coverage.resize(static_cast<size_t>(piece.w) * piece.h);
      for (uint32_t row = 0; row < piece.h; ++row) {
        const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        uint8_t* target = piece.coverage.data() + static_cast<size_t>(row) * piece.w;
        for (uint32_t col = 0; col < piece.w; ++col) {
          target[col] = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY
                            ? source[col]
                            : ((source[col >> 3] & (0x80 >> (col & 7))) != 0 ? 255 : 0);
        }
      }
      pieces.push_back(std::move(piece));
    }
    out->ad = FromFixed(advance);
    if (pieces.empty()) {
      out->w = out->h = out->l = out->t = 0.0f;
      return true;
    }
    int32_t left = pieces[0].x;
    int32_t right = pieces[0].x + static_cast<int32_t>(pieces[0].w);
    int32_t high = pieces[0].top;
    int32_t low = pieces[0].top - static_cast<int32_t>(pieces[0].h);
    for (const ShapedPiece& p : pieces) {
      left = std::min(left, p.x);
      right = std::max(right, p.x + static_cast<int32_t>(p.w));
      high = std::max(high, p.top);
      low = std::min(low, p.top - static_cast<int32_t>(p.h));
    }
    const uint32_t w = static_cast<uint32_t>(right - left);
    const uint32_t h = static_cast<uint32_t>(high - low);
    if (w > kMaxBitmapSide || h > kMaxBitmapSide) return false;
    out->w = static_cast<float>(w);
    out->h = static_cast<float>(h);
    out->l = static_cast<float>(left);
    out->t = top - static_cast<float>(high);
    if (!wantBitmap) return true;
    std::unique_ptr<uint8_t[]> pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(w) * h);
    for (const ShapedPiece& p : pieces) {
      const uint32_t ox = static_cast<uint32_t>(p.x - left);
      const uint32_t oy = static_cast<uint32_t>(high - p.top);
      for (uint32_t row = 0; row < p.h; ++row) {
        uint8_t* target = pixels.get() + static_cast<size_t>(oy + row) * w + ox;
        const uint8_t* source = p.coverage.data() + static_cast<size_t>(row) * p.w;
        for (uint32_t col = 0; col < p.w; ++col) target[col] = std::max(target[col], source[col]);
      }
    }
    vitrel::SmartPtr<glyph::GlyphBitmap> result = vitrel::MakeSmart<glyph::GlyphBitmap>();
    if (!result->setData(std::move(pixels), w * h, static_cast<uint16_t>(w), static_cast<uint16_t>(h),
                         glyph::kPixelModeCoverage)) {
      return false;
    }
    out->bitmap = result;
    return true;
  }

  // Whether a code point goes with the face of the one before it: marks,
  // format characters (joiners) and variation selectors.
  static bool Attaches(uint32_t codePoint) {
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), codePoint)) {
      case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
      case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
      case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
      case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
        return true;
      default:
        return false;
    }
  }

  // The code point at unit `i` (a lone surrogate as itself) and its units.
  static uint32_t CodePointAt(const uint16_t* units, uint32_t end, uint32_t i, uint32_t* step) {
    const uint32_t u = units[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < end && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      *step = 2;
      return 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
    }
    *step = 1;
    return u;
  }

  // pickForRun through a small cache of the answers by code point (runs of
  // a map's names share most of their code points).
  FreeTypeFace* pickForRunCached(uint32_t codePoint, FreeTypeFace* namedFirst, FreeTypeFace* primaryFace,
                                 FT_UInt* index) {
    PickEntry& entry = pickCache[codePoint & (kPickCacheEntries - 1)];
    if (entry.codePoint == codePoint && entry.named == namedFirst && entry.primary == primaryFace) {
      *index = entry.index;
      return entry.face;
    }
    FreeTypeFace* face = pickForRun(codePoint, namedFirst, primaryFace, index);
    entry = PickEntry{codePoint, namedFirst, primaryFace, face, *index};
    return face;
  }

  // The face that has `codePoint` in pick's order without emoji first, and
  // its glyph index; `fallback` with index 0 when none has it.
  FreeTypeFace* pickForRun(uint32_t codePoint, FreeTypeFace* namedFirst, FreeTypeFace* primaryFace, FT_UInt* index) {
    auto has = [codePoint, index](FreeTypeFace* face) {
      if (face == nullptr || face->face == nullptr) return false;
      *index = FT_Get_Char_Index(face->face, codePoint);
      return *index != 0;
    };
    if (has(namedFirst)) return namedFirst;
    if (has(primaryFace)) return primaryFace;
    if (has(&cjk)) return &cjk;
    for (FreeTypeFace& face : fallbacks) {
      if (has(&face)) return &face;
    }
    if (has(&emoji)) return &emoji;
    *index = 0;
    return namedFirst != nullptr ? namedFirst : primaryFace;
  }

  // Shapes a run: split into pieces by the face that has each code point
  // (as the single glyphs are picked), each piece shaped by HarfBuzz on
  // its face with the paragraph around it as context.
  bool shapeRun(const glyph::ShapeRunRequest& request, std::vector<glyph::ShapedRunGlyph>& out) {
    if (request.units == nullptr || request.start >= request.end || request.end > request.count ||
        request.count > static_cast<uint32_t>(INT32_MAX)) {
      return false;
    }
    FreeTypeFace* namedFirst = namedFace(request.font.getName());
    FreeTypeFace* primaryFace = primary(request.font.getFaceWord());
    if (namedFirst == nullptr && primaryFace == nullptr) return false;
    pieces.clear();
    // The nominal glyph of the code point at each unit of the run.
    nominal.assign(request.end - request.start, 0);
    for (uint32_t i = request.start; i < request.end;) {
      uint32_t step = 1;
      const uint32_t cp = CodePointAt(request.units, request.end, i, &step);
      FreeTypeFace* face = nullptr;
      FT_UInt index = 0;
      if (!pieces.empty() && Attaches(cp)) {
        face = pieces.back().face;
        index = face->face != nullptr ? FT_Get_Char_Index(face->face, cp) : 0;
      } else {
        face = pickForRunCached(cp, namedFirst, primaryFace, &index);
      }
      nominal[i - request.start] = index;
      if (face == nullptr || face->face == nullptr) return false;
      if (!pieces.empty() && pieces.back().face == face) {
        pieces.back().end = i + step;
      } else {
        pieces.push_back({i, i + step, face});
      }
      i += step;
    }
    const float size = request.font.getSize();
    const hb_language_t language = request.language != nullptr && request.language[0] != '\0'
                                       ? hb_language_from_string(request.language, -1)
                                       : HB_LANGUAGE_INVALID;
    for (const Piece& piece : pieces) {
      const uint16_t id = faceId(piece.face);
      if (piece.face->strike) {
        // Colour strikes are drawn a character at a time.
        for (uint32_t i = piece.start; i < piece.end;) {
          uint32_t step = 1;
          CodePointAt(request.units, piece.end, i, &step);
          glyph::ShapedRunGlyph g;
          g.cluster = i;
          g.face = id;
          g.nominal = true;
          out.push_back(g);
          i += step;
        }
        continue;
      }
      if (!setSize(piece.face, size)) return false;
      hb_font_t* font = shaperOf(piece.face);
      if (font == nullptr) return false;
      if (runBuffer == nullptr) runBuffer.reset(hb_buffer_create());
      hb_buffer_t* buffer = runBuffer.get();
      hb_buffer_clear_contents(buffer);
      const auto fill = [&request, &piece, language](hb_buffer_t* into) {
        hb_buffer_add_utf16(into, request.units, static_cast<int>(request.count),
                            static_cast<unsigned int>(piece.start), static_cast<int>(piece.end - piece.start));
        hb_buffer_set_direction(into, request.rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        if (language != HB_LANGUAGE_INVALID) hb_buffer_set_language(into, language);
        hb_buffer_guess_segment_properties(into);
      };
      fill(buffer);
      hb_shape(font, buffer, nullptr, 0);
      placeUnattachedMarks(piece.face, buffer, fill);
      unsigned int n = 0;
      const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &n);
      const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
      if (positions == nullptr && n > 0) return false;
      for (unsigned int i = 0; i < n; ++i) {
        if (infos[i].codepoint > kMaxRecordGlyph) return false;
        const uint32_t cluster = infos[i].cluster;
        glyph::ShapedRunGlyph g;
        g.cluster = cluster;
        g.face = id;
        g.glyph = static_cast<uint16_t>(infos[i].codepoint);
        g.xAdvance = positions[i].x_advance;
        g.xOffset = positions[i].x_offset;
        g.yOffset = positions[i].y_offset;
        const bool alone =
            (i == 0 || infos[i - 1].cluster != cluster) && (i + 1 >= n || infos[i + 1].cluster != cluster);
        if (alone && g.xOffset == 0 && g.yOffset == 0 && cluster >= request.start && cluster < request.end) {
          g.nominal = nominal[cluster - request.start] == infos[i].codepoint;
        }
        out.push_back(g);
      }
    }
    return true;
  }

  // The ascent of the request's face at `size`, the line every glyph's top
  // is measured from.
  float ascent(FreeTypeFace* face, float size) {
    if (face == nullptr || !setSize(face, size)) return 0.0f;
    return FromFixed(face->face->size->metrics.ascender);
  }

  bool render(const glyph::GlyphDataRequest& request, bool wantBitmap, FreeTypeGlyph* out) {
    const float size = request.font.getSize();
    FreeTypeFace* namedFirst = namedFace(request.font.getName());
    FreeTypeFace* primaryFace = primary(request.font.getFaceWord());
    FreeTypeFace* lineFace = namedFirst != nullptr ? namedFirst : primaryFace;
    if (lineFace == nullptr) return false;
    const float top = ascent(lineFace, size);
    if (request.shaped != 0) return renderRecord(request, top, wantBitmap, out);
    const std::vector<uint32_t> codePoints = CodePoints(request.units, request.count);
    FT_UInt index = 0;
    FreeTypeFace* face = faceOf(request, codePoints, &index);
    if (face == nullptr) return false;
    if (Shaped(request, codePoints, face)) return renderShaped(request, face, top, wantBitmap, out);
    if (face->strike) {
      index = sequenceGlyph(face, request, codePoints, index);
      if (FT_Load_Glyph(face->face, index, FT_LOAD_COLOR) != 0) return false;
      const FT_GlyphSlot slot = face->face->glyph;
      const float scale = size / face->strikePpem;
      out->l = static_cast<float>(slot->bitmap_left) * scale;
      out->t = top - static_cast<float>(slot->bitmap_top) * scale;
      out->ad = FromFixed(slot->advance.x) * scale;
      if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_BGRA) return false;
      uint32_t w = 0;
      uint32_t h = 0;
      vitrel::SmartPtr<glyph::GlyphBitmap> bitmap = ScaledColourBitmap(slot->bitmap, scale, &w, &h);
      if (bitmap == nullptr) return false;
      out->w = static_cast<float>(w);
      out->h = static_cast<float>(h);
      if (wantBitmap) out->bitmap = bitmap;
      return true;
    }
    if (FT_Load_Glyph(face->face, index, FT_LOAD_RENDER) != 0) return false;
    const FT_GlyphSlot slot = face->face->glyph;
    out->w = static_cast<float>(slot->bitmap.width);
    out->h = static_cast<float>(slot->bitmap.rows);
    out->l = static_cast<float>(slot->bitmap_left);
    out->t = top - static_cast<float>(slot->bitmap_top);
    out->ad = FromFixed(slot->advance.x);
    if (wantBitmap && slot->bitmap.width > 0 && slot->bitmap.rows > 0) {
      out->bitmap = CoverageBitmap(slot->bitmap);
      if (out->bitmap == nullptr) return false;
    }
    return true;
  }
};

// ---------------------------------------------------------------------------
// FreeTypeFontLoader

FreeTypeFontLoader::FreeTypeFontLoader(const FontFiles& files) : faces_(std::make_unique<Faces>()) {
  if (FT_Init_FreeType(&faces_->library) != 0) {
    faces_->library = nullptr;
    GLYPH_LOGE(glyph::kGlyphLogTagEngine, "FreeType did not start");
    return;
  }
  if (!faces_->open(files.regular, &faces_->regular)) {
    GLYPH_LOGE(glyph::kGlyphLogTagEngine, "regular font %s missing: every glyph load fails", files.regular.c_str());
  }
  faces_->open(files.bold, &faces_->bold);
  faces_->open(files.cjk, &faces_->cjk);
  faces_->open(files.emoji, &faces_->emoji);
  faces_->fallbacks.reserve(files.fallbacks.size());
  for (const std::string& path : files.fallbacks) {
    FreeTypeFace face;
    if (faces_->open(path, &face)) faces_->fallbacks.push_back(face);
  }
}

FreeTypeFontLoader::~FreeTypeFontLoader() = default;

bool FreeTypeFontLoader::ready() const { return faces_->regular.face != nullptr; }

bool FreeTypeFontLoader::loadGlyphMetrics(const glyph::GlyphDataRequest& request, glyph::GlyphMetrics& metrics) {
  std::lock_guard<std::mutex> guard(mutex_);
  FreeTypeGlyph rendered;
  if (!faces_->render(request, false, &rendered)) return false;
  metrics.w = rendered.w;
  metrics.h = rendered.h;
  metrics.l = rendered.l;
  metrics.t = rendered.t;
  metrics.ad = rendered.ad;
  metrics.ld = 0.0f;
  return true;
}

bool FreeTypeFontLoader::loadGlyphRaster(const glyph::GlyphDataRequest& request, glyph::GlyphRasterData& raster) {
  std::lock_guard<std::mutex> guard(mutex_);
  FreeTypeGlyph rendered;
  if (!faces_->render(request, true, &rendered)) return false;
  raster.bitmap = rendered.bitmap;  // null for a glyph without pixels
  const bool stroked = request.drawingMode == kDrawingModeOutline || request.drawingMode == kDrawingModeStroke;
  if (stroked && request.stroke > 0.0f && raster.bitmap != nullptr) {
    vitrel::SmartPtr<glyph::GlyphBitmap> grown = StrokedBitmap(*raster.bitmap, request.stroke);
    if (grown != nullptr) raster.bitmap = grown;
  }
  raster.drawingMode = request.drawingMode;
  raster.rasterType = glyph::kRasterTypeBitmap;
  return true;
}

bool FreeTypeFontLoader::loadFontMetrics(const glyph::FontMetricsRequest& request, glyph::FontMetrics& metrics) {
  std::lock_guard<std::mutex> guard(mutex_);
  const glyph::FontStyle style = request.style != nullptr ? *request.style : glyph::FontStyle();
  FreeTypeFace* face = request.name != nullptr ? faces_->namedFace(request.name) : nullptr;
  if (face == nullptr) face = faces_->primary(style);
  if (face == nullptr || face->strike || !faces_->setSize(face, request.size)) return false;
  const FT_Size_Metrics& size = face->face->size->metrics;
  metrics.at = FromFixed(size.ascender);
  metrics.dt = -FromFixed(size.descender);
  metrics.ld = fmaxf(0.0f, FromFixed(size.height) - metrics.at - metrics.dt);
  metrics.ht = metrics.at + metrics.dt + metrics.ld;
  return true;
}

bool FreeTypeFontLoader::shapeRun(const glyph::ShapeRunRequest& request, std::vector<glyph::ShapedRunGlyph>& glyphs) {
  std::lock_guard<std::mutex> guard(mutex_);
  return faces_->shapeRun(request, glyphs);
}

std::vector<uint32_t> FreeTypeFontLoader::glyphIndices(const glyph::GlyphDataRequest& request) {
  std::lock_guard<std::mutex> guard(mutex_);
  return faces_->glyphIndices(request);
}

void FreeTypeFontLoader::SetDefaultFiles(const FontFiles& files) {
  std::lock_guard<std::mutex> guard(DefaultFilesMutex());
  DefaultFiles() = std::make_unique<FontFiles>(files);
}

glyph::FontLoader* FreeTypeFontLoader::Create() {
  FontFiles files;
  {
    std::lock_guard<std::mutex> guard(DefaultFilesMutex());
    files = DefaultFiles() != nullptr ? *DefaultFiles() : FontFiles::FromEnvironment();
  }
  return std::make_unique<FreeTypeFontLoader>(files).release();  // the engine's, freed by Destroy
}

void FreeTypeFontLoader::Destroy(glyph::FontLoader* loader) { std::default_delete<glyph::FontLoader>()(loader); }

void RegisterHostFontLoader() {
  static std::once_flag once;
  std::call_once(once, [] {
    glyph::GlyphEngine::registerGlobalFontCreator(FreeTypeFontLoader::Create, FreeTypeFontLoader::Destroy);
    glyph::GlyphEngine::registerGlobalBreakIteratorFactory(IcuBreakIteractorFactory::Global());
  });
}

}  // namespace platform
