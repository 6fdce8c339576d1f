// The host's font loader as a desktop host provides it: FreeType over
// Debian's fonts. Glyphs come from the regular or bold face of the
// request's style (bold from weight 600), else from the CJK face, else from
// the fallback faces (Thai, Devanagari), else from the colour emoji face
// (emoji requests try it first); a character no face has is drawn with the
// regular face's missing-glyph box. A request whose font name is a font
// file uses that file first.
//
// Runs are shaped whole (shapeRun) on the faces that draw them, and a
// request may carry a shaped cluster's glyph ids instead of text
// (glyph/engine/shaped_glyphs.h): those glyphs are drawn at their places.
//
// A character of several code points (a base with its marks, a Thai or
// Devanagari cluster, a letter with the joiners of its joining form) is
// shaped by HarfBuzz on the FreeType face that has its base
// (hb_ft_font_create): the font's substitutions and mark positions place
// every glyph, and the glyphs are drawn into one bitmap.
//
// Metrics, as every loader reports them: at and dt positive, ht = at + dt +
// ld, t = the y-down distance from the ascent line of the request's face to
// the bitmap top, l = left bearing, ad = advance; w, h are the bitmap's
// size. Plain glyphs are coverage bitmaps (pixel mode 0); colour emoji come
// from the font's bitmap strike, scaled to the size asked for, as R, G, B, A
// with straight alpha (pixel mode 2).
//
// Threads: one loader serves any thread; its faces are used under its own
// mutex.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "glyph/engine/glyph_records.h"

namespace platform {

// The font files of the loader; empty paths are skipped.
struct FontFiles {
  std::string regular;
  std::string bold;
  std::string cjk;
  std::string emoji;
  // Faces tried after the CJK face, in order (Thai, Devanagari).
  std::vector<std::string> fallbacks;

  // Debian's paths of fonts-dejavu-core, fonts-wqy-microhei,
  // fonts-noto-color-emoji, fonts-thai-tlwg (Garuda) and fonts-lohit-deva,
  // below `root` ("/usr/share/fonts/truetype").
  static FontFiles Debian(const std::string& root = "/usr/share/fonts/truetype");
  // Debian's paths, with the root taken from ENGINE_FONT_ROOT when set and
  // each file from ENGINE_FONT_REGULAR, ENGINE_FONT_BOLD, ENGINE_FONT_CJK,
  // ENGINE_FONT_EMOJI when set (ENGINE_FONT_FALLBACKS: a colon-separated
  // list).
  static FontFiles FromEnvironment();
};

class FreeTypeFontLoader : public glyph::FontLoader {
 public:
  explicit FreeTypeFontLoader(const FontFiles& files);
  ~FreeTypeFontLoader() override;
  FreeTypeFontLoader(const FreeTypeFontLoader&) = delete;
  FreeTypeFontLoader& operator=(const FreeTypeFontLoader&) = delete;

  // True when the regular face opened (without it every load fails).
  bool ready() const;

  bool loadGlyphMetrics(const glyph::GlyphDataRequest& request, glyph::GlyphMetrics& metrics) override;
  bool loadGlyphRaster(const glyph::GlyphDataRequest& request, glyph::GlyphRasterData& raster) override;
  bool loadFontMetrics(const glyph::FontMetricsRequest& request, glyph::FontMetrics& metrics) override;
  // Shapes a run by HarfBuzz on the faces that draw it: pieces of the run
  // by the face that has their code points, each shaped on that face with
  // the run's direction and language and the paragraph as context.
  bool shapeRun(const glyph::ShapeRunRequest& request, std::vector<glyph::ShapedRunGlyph>& glyphs) override;

  // The glyph indices a request's character is drawn with, in drawing
  // order (0: the face's missing glyph); empty when no face opened.
  std::vector<uint32_t> glyphIndices(const glyph::GlyphDataRequest& request);

  // The files the creator's loaders use (FontFiles::FromEnvironment until
  // set). Set before engines are made.
  static void SetDefaultFiles(const FontFiles& files);
  // FontLoader::Creator and FontLoader::Destructor of the glyph engine.
  static glyph::FontLoader* Create();
  static void Destroy(glyph::FontLoader* loader);

 private:
  struct Faces;
  std::mutex mutex_;
  std::unique_ptr<Faces> faces_;
};

// Registers the FreeType loader and the ICU break-iterator factory with the
// glyph engine (once per process; later calls do nothing), for engines
// constructed afterwards.
void RegisterHostFontLoader();

}  // namespace platform
