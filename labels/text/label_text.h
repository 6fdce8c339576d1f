// The text of a text label: LabelText, the counted record of the label's
// UTF-16 text with its hash, font size values and the text cut into
// user-perceived characters (LabelClusters); and GlyphPreloadBatch, through
// which the labels manager has glyph engine 1 render the glyphs of newly
// shown labels before they are drawn.
//
// Texts are measured at the reference size 32 and glyphs preloaded at 48.
// A label text holds at most 255 UTF-16 units (its count is 8-bit): longer
// texts are cut there (before a surrogate pair that would be split).
//
// Threads: every LabelClusters operation holds the record's own recursive
// mutex (a copy holds the destination's while it reads the source); the
// rest runs on the view's logic thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "glyph/engine/glyph_character.h"
#include "glyph/engine/glyph_font.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace glyph {
struct GlyphMetrics;
}

namespace veld {
class PoiLayoutCache;
}

namespace veld {

// The hash of a label text: seed 5139, then h = h ^ c ^ (h << 5) for every
// unit up to the terminating 0 (32 bits); a result of 5381 becomes 5381 plus
// the first unit. Null and the empty text give 5139.
uint32_t TextHash(const uint16_t* units);

// Size at which label texts are measured, and at which glyphs are
// preloaded.
inline constexpr float kLabelMeasureFontSize = 32.0f;
inline constexpr float kLabelPreloadFontSize = 48.0f;
// The most UTF-16 units a label text holds.
inline constexpr size_t kMaxLabelTextUnits = 255;

class LabelClusters {
 public:
  // Empty; the font is made in the glyph context of engine 1 (no engine
  // when there is none yet) with the default face word and size 32.
  LabelClusters();
  ~LabelClusters();
  LabelClusters(const LabelClusters&) = delete;
  LabelClusters& operator=(const LabelClusters&) = delete;

  // Replaces the text and its clusters. With `breaks` (ascending positions
  // within 0..length) each pair of successive positions that increases adds
  // one cluster, and the first pair that does not ends the walk; a position
  // past the text ends it too. Without, the text (up to `length` units or
  // its first 0) is cut by engine 1's character iterator when it holds a
  // complex unit, else into one cluster per unit.
  void SetText(const uint16_t* text, size_t length, const std::vector<int32_t>* breaks);
  size_t ClusterCount();
  // A copy of cluster `i`; the empty character when out of range.
  glyph::GlyphCharacter Cluster(size_t i);
  // The metrics of a character in the record's font from the glyph engine;
  // false (and `metrics` untouched) when none came back.
  bool Measure(const glyph::GlyphCharacter& character, glyph::GlyphMetrics* metrics);
  bool MeasureAt(size_t i, glyph::GlyphMetrics* metrics);
  glyph::Font GetFont();
  float GetFontSize();
  // The sum of the measured clusters' box widths, each truncated; cached
  // until the text changes.
  int32_t TotalWidth();
  // The text (terminated) and its length; null without text. Valid until
  // the text changes.
  const uint16_t* Units();
  uint16_t Length();
  // Takes the other's text, a copy of each cluster and a new font of the
  // other font's key.
  void CopyFrom(LabelClusters& other);
  void Clear();

 private:
  void ClearLocked();
  void AddCluster(size_t from, size_t to);

  qtk::Mutex mutex_;
  std::unique_ptr<uint16_t[]> text_;
  uint16_t length_ = 0;
  int32_t totalWidth_ = -1;
  std::vector<glyph::GlyphCharacter> clusters_;
  glyph::Font font_;
};

class LabelText : public vitrel::RefCounted {
 public:
  static constexpr uint8_t kFontClassBold = 2;

  LabelText() = default;
  ~LabelText() override;

  // Nothing for null; otherwise the whole text, without explicit breaks.
  void SetPlainText(const uint16_t* text);
  // Text length = `length` (at most 255); a length of 0 changes nothing
  // else. Otherwise the clusters are set and the hash recomputed.
  void SetTextWithBreaks(const uint16_t* text, size_t length, const std::vector<int32_t>* breaks);
  // Takes the other clusters as they are (explicit breaks).
  void SetFromClusters(LabelText& other);
  // The clusters' text; null without one.
  const uint16_t* GetUnits();
  LabelClusters* GetClusters() { return clusters_.get(); }
  // Every field back to its construction value; the clusters go.
  void Reset();
  // With a font size and the dirty flag set: clears the flag, remembers the
  // font size, and from the first cluster's advance in the view's text
  // width cache (low 8 bits, minus 2 for a single CJK ideograph) sets the
  // scaled size to advance x font size / 32. Nothing without a cache.
  void UpdateScaledSize(veld::PoiLayoutCache* textWidths);
  // Class 2 (bold) when (byNumber ? value > 5 : value == 1), else 0.
  void SetBold(int32_t value, bool byNumber);
  bool IsBold() const { return fontClass == kFontClassBold; }
  // The other's base font size (dirty when it changes), percentage, scale
  // and second and third word; its font class becomes 0.
  void CopyTextStyleTo(LabelText* other) const;
  void CopyFrom(LabelText& other);
  // Sets the hash of `text`; dirty when it changed.
  void SetTextHash(const uint16_t* text);
  void SetFontSize(uint8_t size);
  void SetBaseFontSize(uint8_t size);

  uint32_t textHash = 0;
  uint32_t words[4] = {0, 0, 0, 0};
  uint8_t percentage = 100;
  uint8_t dirty = 0;
  int64_t featureId = 0;
  uint8_t explicitBreaks = 0;
  uint16_t scaledSize = 1;
  uint16_t sizeAtLastScaling = 1;
  uint8_t textLength = 0;
  uint8_t fontSize = 0;
  uint8_t baseFontSize = 0;
  float scale = 1.0f;
  uint8_t fontClass = 0;

 private:
  LabelClusters* EnsureClusters();

  std::unique_ptr<LabelClusters> clusters_;
};

// Font key -> the characters to render in that font, per frame.
class GlyphPreloadBatch {
 public:
  GlyphPreloadBatch();
  // Adds a copy of `character` to the set of `fontKey`; a character of an
  // equal code is kept.
  void Add(uint32_t fontKey, const glyph::GlyphCharacter& character);
  // Asks glyph engine 1, for every font key, for the distance-field raster
  // of every character of its set in that font at size 48. Answers the
  // number of characters asked for (0 without engine 1).
  size_t Preload();
  void Clear() { fonts_.clear(); }
  size_t CharacterCount() const;

 private:
  using CharacterSet = std::unordered_map<uint32_t, glyph::GlyphCharacter>;
  std::unordered_map<uint32_t, CharacterSet> fonts_;
};

}  // namespace veld
