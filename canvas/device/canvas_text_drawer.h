// Text drawing on the render thread: the text commands of a page laid out
// with the device's glyph cache, each glyph bitmap made a one-channel
// texture once per character, font and size and drawn as a glyph quad in
// the state's fill or stroke brush. Idle glyph textures are let go after
// a batch.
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
  size_t TextureCount() const { return textures_.size(); }
  // Glyph textures made so far.
  int32_t TexturesMade() const { return made_; }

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
  };

  GlyphCache* cache_;
  CanvasContextInner* inner_ = nullptr;
  const Canvas2dExecutor* executor_ = nullptr;
  std::function<int64_t()> clock_;
  std::map<Key, Entry, KeyLess> textures_;
  std::vector<int32_t> doomed_;
  FontDescriptor font_;
  // The last font text parsed and what it gave.
  const std::string default_font_ = "10px sans-serif";
  std::string parsed_font_;
  FontDescriptor parsed_;
  CanvasTextLayout layout_;
  int32_t made_ = 0;
};

}  // namespace canvas_2d
