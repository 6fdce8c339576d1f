/*
 * Measures and draws glyphs with FreeType for the glyph engine, choosing among regular, bold, CJK,
 * emoji and request-named font files. Metrics and raster loads both go through Faces::render,
 * which picks a face, sets its size, renders the glyph and fills a FreeTypeGlyph for the caller to
 * copy from. Faces keep their last size and FreeType reuses one glyph slot per face, so a load
 * holds the loader's mutex from start to end. RegisterHostFontLoader hands Create and Destroy to
 * the engine, and files given to SetDefaultFiles reach only loaders created afterwards.
 */
#include "platform/font_loader/freetype_font_loader.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <math.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <vector>

#include "glyph/engine/glyph_engine.h"
#include "glyph/text/glyph_bitmap.h"
#include "glyph/text/glyph_log.h"
#include "platform/font_loader/icu_break_iterators.h"

namespace platform {

namespace {

constexpr float kFixedOne = 64.0f;  // FreeType's 26.6 fixed point
constexpr size_t kMaxNamedFaces = 8;
// Caps both sides of a glyph bitmap, which also keeps the values passed to setData in range: 2048
// * 2048 * 4 is 16777216 bytes, and each side fits 16 bits.
constexpr uint32_t kMaxBitmapSide = 2048;

// 26.6 values count 64ths of a pixel, so 96 becomes 1.5.
float FromFixed(FT_Pos value) { return static_cast<float>(value) / kFixedOne; }

bool Readable(const std::string& path) { return !path.empty() && access(path.c_str(), R_OK) == 0; }

// A function-local static is built on first use, so the mutex is ready even for a call made during
// static initialization.
std::mutex& DefaultFilesMutex() {
  static std::mutex mutex;
  return mutex;
}

// Null until SetDefaultFiles is called, which tells Create to read the environment instead. Touch
// it only with DefaultFilesMutex held.
std::unique_ptr<FontFiles>& DefaultFiles() {
  static std::unique_ptr<FontFiles> files;
  return files;
}

// The first code point of a character's units.
uint32_t FirstCodePoint(const uint16_t* units, uint32_t count) {
  if (units == nullptr || count == 0) return 0;
  const uint32_t first = units[0];
  if (first >= 0xD800 && first < 0xDC00 && count >= 2 && units[1] >= 0xDC00 && units[1] < 0xE000) {
    // Joins a surrogate pair: 0xD83D, 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate
    // without its partner falls through and is returned unchanged.
    return 0x10000 + ((first - 0xD800) << 10) + (units[1] - 0xDC00);
  }
  return first;
}

// Copies a FreeType coverage bitmap (gray or 1-bit) into tight rows.
vitrel::SmartPtr<glyph::GlyphBitmap> CoverageBitmap(const FT_Bitmap& source) {
  const uint32_t w = source.width;
  const uint32_t h = source.rows;
  if (w == 0 || h == 0 || w > kMaxBitmapSide || h > kMaxBitmapSide) return nullptr;
  std::unique_ptr<uint8_t[]> pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(w) * h);
  for (uint32_t y = 0; y < h; ++y) {
    // The pitch is signed and may include padding, so the row offset is computed in signed
    // arithmetic and not from the width.
    const uint8_t* row = source.buffer + static_cast<ptrdiff_t>(y) * source.pitch;
    uint8_t* out = pixels.get() + static_cast<size_t>(y) * w;
    if (source.pixel_mode == FT_PIXEL_MODE_GRAY) {
      for (uint32_t x = 0; x < w; ++x) out[x] = row[x];
    } else if (source.pixel_mode == FT_PIXEL_MODE_MONO) {
      // One-bit rows are packed with the leftmost pixel in the highest bit: x 10 reads byte 1 with
      // mask 0x20. Set bits become 255, so the result has the same range as gray coverage.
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
  // Written as a negated comparison so that a NaN scale is refused along with zero and negative
  // ones.
  if (sw == 0 || sh == 0 || !(scale > 0.0f)) return nullptr;
  // Rounds to the nearest pixel but keeps at least one, so a tiny scale still gives a bitmap and
  // the steps below never divide by zero.
  const uint32_t w = static_cast<uint32_t>(fmaxf(1.0f, roundf(static_cast<float>(sw) * scale)));
  const uint32_t h = static_cast<uint32_t>(fmaxf(1.0f, roundf(static_cast<float>(sh) * scale)));
  if (w > kMaxBitmapSide || h > kMaxBitmapSide) return nullptr;
  std::unique_ptr<uint8_t[]> pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(w) * h * 4);
  const float stepX = static_cast<float>(sw) / static_cast<float>(w);
  const float stepY = static_cast<float>(sh) / static_cast<float>(h);
  for (uint32_t y = 0; y < h; ++y) {
    // Each output pixel averages the source pixels its box touches, rounded outwards. Scaling 5
    // rows to 2 gives a step of 2.5, so output row 0 reads rows 0 to 2 and row 1 reads rows 2 to
    // 4; the shared row counts fully in both.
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
      // The average is taken while colours are still premultiplied, so transparent pixels do not
      // tint the edges. An average blue of 64 with alpha 128 is then scaled by 255 / 128 to 127.5
      // and rounds to 128.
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
  // Negative until a size has been set, which setSize uses to select a strike just once.
  float sizeSet = -1.0f;
};

// What rendering one glyph gives, before it is copied into the records.
struct FreeTypeGlyph {
  // All in pixels: w and h are the bitmap's size, l is its left offset, t runs down from the
  // line's ascent to the bitmap's top, and ad is the advance.
  float w = 0.0f;
  float h = 0.0f;
  float l = 0.0f;
  float t = 0.0f;
  float ad = 0.0f;
  vitrel::SmartPtr<glyph::GlyphBitmap> bitmap;
};

// ---------------------------------------------------------------------------
// FontFiles

FontFiles FontFiles::Debian(const std::string& root) {
  FontFiles files;
  files.regular = root + "/dejavu/DejaVuSans.ttf";
  files.bold = root + "/dejavu/DejaVuSans-Bold.ttf";
  files.cjk = root + "/wqy/wqy-microhei.ttc";
  files.emoji = root + "/noto/NotoColorEmoji.ttf";
  return files;
}

FontFiles FontFiles::FromEnvironment() {
  const char* root = getenv("ENGINE_FONT_ROOT");
  // An unset or empty root falls back to the system font directory. The single-file overrides
  // below are applied afterwards and so win over the root.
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
  std::map<std::string, FreeTypeFace> named;  // font files named by requests

  // Faces are closed before the library, because FT_Done_FreeType destroys the faces it still owns
  // and their pointers would then dangle.
  ~Faces() {
    for (FreeTypeFace* face : {&regular, &bold, &cjk, &emoji}) {
      if (face->face != nullptr) FT_Done_Face(face->face);
    }
    for (auto& entry : named) {
      if (entry.second.face != nullptr) FT_Done_Face(entry.second.face);
    }
    if (library != nullptr) FT_Done_FreeType(library);
  }

  // Opens the first face of the file, also when the file is a collection. On failure the face
  // pointer stays null, which the other methods take as the sign of an absent font.
  bool open(const std::string& path, FreeTypeFace* face) {
    if (library == nullptr || !Readable(path)) return false;
    if (FT_New_Face(library, path.c_str(), 0, &face->face) != 0) {
      face->face = nullptr;
      GLYPH_LOGE(glyph::kGlyphLogTagEngine, "font file %s cannot be opened", path.c_str());
      return false;
    }
    // A face without outlines can only offer its fixed sizes; the first is used, and render scales
    // its bitmaps to the requested size.
    if (!FT_IS_SCALABLE(face->face) && face->face->num_fixed_sizes > 0) {
      face->strike = true;
      face->strikePpem = FromFixed(face->face->available_sizes[0].y_ppem);
      // render divides by this size, so the strike's height stands in when the font gives no
      // usable ppem.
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
    // An unreadable name is not recorded and is looked up again next time. Once the map is full,
    // new names get null and the caller falls back to the primary face.
    if (named.size() >= kMaxNamedFaces || !Readable(name)) return nullptr;
    // The entry is made before opening, so a file that fails to open stays as a null face and is
    // not tried again. Map nodes do not move, so returned pointers survive later insertions.
    FreeTypeFace& face = named[name];
    open(name, &face);
    return face.face != nullptr ? &face : nullptr;
  }

  FreeTypeFace* primary(const glyph::FontStyle& style) {
    // Bold text falls back to the regular face when no bold file was opened.
    if (style.weight() >= glyph::FontStyle::kBoldWeight && bold.face != nullptr) return &bold;
    return regular.face != nullptr ? &regular : nullptr;
  }

  // Sets a scalable face to `size` pixels; strikes keep their one size.
  bool setSize(FreeTypeFace* face, float size) {
    if (face->strike) {
      // A strike's size never changes after the first selection, so later calls return at once
      // whatever size they ask for.
      if (face->sizeSet < 0.0f) {
        if (FT_Select_Size(face->face, 0) != 0) return false;
        face->sizeSet = face->strikePpem;
      }
      return true;
    }
    if (face->sizeSet == size) return true;
    // At 72 dpi one point is one pixel, so the size only needs converting to 26.6: 16.5 pixels is
    // passed as 1056.
    if (FT_Set_Char_Size(face->face, 0, static_cast<FT_F26Dot6>(lroundf(size * kFixedOne)), 72, 72) != 0) {
      return false;
    }
    face->sizeSet = size;
    return true;
  }

  // The face and glyph index that draw `codePoint`: the named face, the
  // primary face, the CJK face, the emoji face (emoji first for emoji); the
  // primary face's missing glyph when none has it.
  FreeTypeFace* pick(uint32_t codePoint, bool emojiFirst, FreeTypeFace* namedFirst, FreeTypeFace* primaryFace,
                     FT_UInt* index) {
    FreeTypeFace* order[5] = {};
    size_t n = 0;
    // The order matters for characters that several fonts contain: with the flag the emoji face
    // wins, without it the text faces do.
    if (emojiFirst) order[n++] = &emoji;
    order[n++] = namedFirst;
    order[n++] = primaryFace;
    order[n++] = &cjk;
    if (!emojiFirst) order[n++] = &emoji;
    for (size_t i = 0; i < n; ++i) {
      FreeTypeFace* face = order[i];
      if (face == nullptr || face->face == nullptr) continue;
      // Index 0 is FreeType's answer for a character the face lacks, so the search moves on to the
      // next face.
      const FT_UInt glyph = FT_Get_Char_Index(face->face, codePoint);
      if (glyph != 0) {
        *index = glyph;
        return face;
      }
    }
    *index = 0;
    return namedFirst != nullptr ? namedFirst : primaryFace;
  }

  // The ascent of the request's face at `size`, the line every glyph's top
  // is measured from.
  float ascent(FreeTypeFace* face, float size) {
    if (face == nullptr || !setSize(face, size)) return 0.0f;
    return FromFixed(face->face->size->metrics.ascender);
  }

  // Both kinds of load run the same steps, so metrics agree with the bitmap drawn later. A false
  // return can leave out partly filled, so callers copy from it only on success.
  bool render(const glyph::GlyphDataRequest& request, bool wantBitmap, FreeTypeGlyph* out) {
    const float size = request.font.getSize();
    FreeTypeFace* namedFirst = namedFace(request.font.getName());
    FreeTypeFace* primaryFace = primary(request.font.getFaceWord());
    FreeTypeFace* lineFace = namedFirst != nullptr ? namedFirst : primaryFace;
    if (lineFace == nullptr) return false;
    // Measured on the request's own face before a fallback is picked, so a glyph from the CJK or
    // emoji face lines up with its neighbours. With an ascent of 15 and a bitmap top of 12, t is
    // 3.
    const float top = ascent(lineFace, size);
    FT_UInt index = 0;
    FreeTypeFace* face =
        pick(FirstCodePoint(request.units, request.count), request.emoji != 0, namedFirst, primaryFace, &index);
    if (face == nullptr || !setSize(face, size)) return false;
    if (face->strike) {
      if (FT_Load_Glyph(face->face, index, FT_LOAD_COLOR) != 0) return false;
      const FT_GlyphSlot slot = face->face->glyph;
      // The bitmap has the strike's size, so offsets and advance shrink with it: at size 24 on a
      // 96 pixel strike the scale is 0.25 and a left offset of 8 becomes 2.
      const float scale = size / face->strikePpem;
      out->l = static_cast<float>(slot->bitmap_left) * scale;
      out->t = top - static_cast<float>(slot->bitmap_top) * scale;
      out->ad = FromFixed(slot->advance.x) * scale;
      if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_BGRA) return false;
      uint32_t w = 0;
      uint32_t h = 0;
      // Scaled even when only metrics are wanted, because the reported width and height are the
      // rounded ones of the result.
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
    // A glyph without pixels, such as a space, still succeeds: it keeps its advance and leaves the
    // bitmap null.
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
    // With a null library open is never reached, so all faces stay absent and loads return false.
    faces_->library = nullptr;
    GLYPH_LOGE(glyph::kGlyphLogTagEngine, "FreeType did not start");
    return;
  }
  if (!faces_->open(files.regular, &faces_->regular)) {
    GLYPH_LOGE(glyph::kGlyphLogTagEngine, "regular font %s missing: every glyph load fails", files.regular.c_str());
  }
  // These results are ignored because the three fonts are optional: a face that stays null is
  // passed over when glyphs are picked.
  faces_->open(files.bold, &faces_->bold);
  faces_->open(files.cjk, &faces_->cjk);
  faces_->open(files.emoji, &faces_->emoji);
}

// Defaulted here, where Faces is a complete type, as the unique_ptr needs in order to delete it.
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
  raster.drawingMode = request.drawingMode;
  raster.rasterType = glyph::kRasterTypeBitmap;
  return true;
}

bool FreeTypeFontLoader::loadFontMetrics(const glyph::FontMetricsRequest& request, glyph::FontMetrics& metrics) {
  std::lock_guard<std::mutex> guard(mutex_);
  const glyph::FontStyle style = request.style != nullptr ? *request.style : glyph::FontStyle();
  FreeTypeFace* face = request.name != nullptr ? faces_->namedFace(request.name) : nullptr;
  if (face == nullptr) face = faces_->primary(style);
  // A strike has one fixed size, so its line metrics would not match the requested one and the
  // call fails instead.
  if (face == nullptr || face->strike || !faces_->setSize(face, request.size)) return false;
  const FT_Size_Metrics& size = face->face->size->metrics;
  metrics.at = FromFixed(size.ascender);
  // FreeType's descender is negative below the baseline, so it is negated. Ascender 15, descender
  // -4 and height 21 give at 15, dt 4, ld 2 and ht 21; a height below at + dt gives ld 0, not a
  // negative gap.
  metrics.dt = -FromFixed(size.descender);
  metrics.ld = fmaxf(0.0f, FromFixed(size.height) - metrics.at - metrics.dt);
  metrics.ht = metrics.at + metrics.dt + metrics.ld;
  return true;
}

void FreeTypeFontLoader::SetDefaultFiles(const FontFiles& files) {
  std::lock_guard<std::mutex> guard(DefaultFilesMutex());
  DefaultFiles() = std::make_unique<FontFiles>(files);
}

glyph::FontLoader* FreeTypeFontLoader::Create() {
  FontFiles files;
  {
    std::lock_guard<std::mutex> guard(DefaultFilesMutex());
    // The lock covers only the copy of the paths; the font files are opened after it is released.
    files = DefaultFiles() != nullptr ? *DefaultFiles() : FontFiles::FromEnvironment();
  }
  return std::make_unique<FreeTypeFontLoader>(files).release();  // the engine's, freed by Destroy
}

void FreeTypeFontLoader::Destroy(glyph::FontLoader* loader) { std::default_delete<glyph::FontLoader>()(loader); }

void RegisterHostFontLoader() {
  static std::once_flag once;
  // Repeated calls, also from several threads, register the creators and the break iterator
  // factory just once.
  std::call_once(once, [] {
    glyph::GlyphEngine::registerGlobalFontCreator(FreeTypeFontLoader::Create, FreeTypeFontLoader::Destroy);
    glyph::GlyphEngine::registerGlobalBreakIteratorFactory(IcuBreakIteractorFactory::Global());
  });
}

}  // namespace platform
