// Text drawing on the render thread: the text commands of a page laid out
// with the device's glyph cache, each glyph bitmap placed once per
// character, font and size in a one-channel atlas texture (shelves of
// glyphs a texel apart; a glyph too large for a page gets a texture of its
// own) and drawn as a glyph quad in the state's fill or stroke brush, so
// that the glyphs of a text draw together. Idle glyphs are let go after a
// batch, and a page none of whose glyphs is held any more goes with them;
// when every page is full, the page drawn from least recently is emptied
// for the new glyphs (a clear empties them all).
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "canvas/canvas_context_inner.h"
#include "canvas/canvas_executor.h"
#include "canvas/canvas_text.h"

namespace canvas_2d {

// Glyph textures are only let go once more than this many are held, and
// then those not drawn for more than kGlyphIdleSeconds.
inline constexpr size_t kGlyphTexturesKeep = 50;
inline constexpr int64_t kGlyphIdleSeconds = 5;
// The glyph cache is cleared after a batch that leaves more entries.
inline constexpr size_t kGlyphCacheKeep = 500;
// Atlas pages: side in texels, texels between glyphs, pages at most.
inline constexpr int32_t kGlyphAtlasSide = 512;
inline constexpr int32_t kGlyphAtlasPadding = 1;
inline constexpr size_t kGlyphAtlasPages = 4;

class CanvasGlyphTextures : public CanvasTextDrawer {
 public:
  explicit CanvasGlyphTextures(GlyphCache* cache);
  ~CanvasGlyphTextures() override;

  // Where the next batch draws (both outlive it).
  void Begin(CanvasContextInner* inner, const Canvas2dExecutor* executor);
  void DrawText(const char* text, size_t length, float x, float y, float max_width, bool stroke) override;
  // Every glyph texture is deleted after the batch; the glyph cache is cleared.
  void ClearTextCache() override;
  // After a batch: deletes the textures queued by a clear, then the idle
  // ones (all when forced), and clears a glyph cache grown past its keep.
  void EndBatch(bool force);

  // Wall clock in whole seconds (replaceable for tests).
  void SetClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }
  // Glyphs held (each in an atlas page or a texture of its own).
  size_t TextureCount() const { return textures_.size(); }
  // Glyphs placed so far.
  int32_t TexturesMade() const { return made_; }
  size_t AtlasPageCount() const { return pages_.size(); }

 private:
  struct Key {
    uint16_t code;
    FontDescriptor font;
  };
  // By code, then the style fields and family, then the size (sizes closer
  // than 0.01 are one).
  struct KeyLess {
    bool operator()(const Key& a, const Key& b) const;
  };
  struct Entry {
    int32_t texture = 0;
    int64_t last_use = 0;
    bool own = false;  // a texture of its own, not an atlas page
    float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  };
  struct AtlasPage {
    int32_t texture = 0;
    int32_t x = kGlyphAtlasPadding;
    int32_t y = kGlyphAtlasPadding;
    int32_t shelf = 0;  // height of the current shelf
    int32_t held = 0;   // glyphs placed on it and still held
  };
  // Places `g`'s bitmap: in the atlas, else in a texture of its own. False
  // when no texture could take it.
  bool Place(const CanvasGlyph& g, Entry* entry);
  bool PlaceInAtlas(const CanvasGlyph& g, Entry* entry);
  // Every glyph and atlas page goes after the batch (draws of this batch
  // may still name them).
  void StartOver();
  // The page whose glyphs were drawn least recently goes after the batch,
  // with its glyphs.
  void DropOldestPage();
  AtlasPage* FindPage(int32_t texture);

  GlyphCache* cache_;
  CanvasContextInner* inner_ = nullptr;
  const Canvas2dExecutor* executor_ = nullptr;
  std::function<int64_t()> clock_;
  std::map<Key, Entry, KeyLess> textures_;
  std::vector<int32_t> doomed_;
  std::vector<AtlasPage> pages_;
  FontDescriptor font_;
  // The last font text parsed and what it gave.
  const std::string default_font_ = "10px sans-serif";
  std::string parsed_font_;
  FontDescriptor parsed_;
  CanvasTextLayout layout_;
  int32_t made_ = 0;
};

}  // namespace canvas_2d
