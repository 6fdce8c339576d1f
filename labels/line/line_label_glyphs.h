// The glyphs of a line label: the record of each glyph, its offsets and
// the two placements (current and candidate) along the line, the glyph
// boxes that are drawn, the advances stored with type 0x800000, and the
// shaping of the text: its glyphs laid out whole in visual order (once per
// text and language) and the shaped run of each glyph. The item owns it
// (LineLabelItem::Glyphs); the placement along lines and the line label
// styles write its arrays.
//
// Threads: as the item's (the logic thread); a collision pass works on the
// glyphs of its own copy of the item.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "glyph/engine/glyph_character.h"
#include "glyph/engine/text_layout_glyph.h"
#include "render/math/math.h"

namespace veld {

// Font weights of a line label's text.
inline constexpr uint8_t kLineFontWeightNormal = 0;
inline constexpr uint8_t kLineFontWeightBold = 2;
// The glyph engine that lays out and draws line label glyphs.
inline constexpr int32_t kLineLabelGlyphEngine = 1;

// One glyph's record: its character, font size, text scale, metrics and
// style, made when the glyph arrays are allocated.
struct LineGlyphRecord {
  glyph::GlyphCharacter character;
  uint8_t fontSize = 0;
  uint8_t styleFontSize = 0;
  float textScale = 1.0f;
  uint32_t fillColor = 0;
  uint32_t borderColor = 0;
  float borderWidth = 0.0f;
  uint8_t fontWeight = kLineFontWeightNormal;
  // The glyph has its own metrics (international text).
  bool perGlyphMetrics = false;
  // Measured advance and height (pixels), stored advance of type 0x800000.
  float advance = 0.0f;
  float height = 0.0f;
  // The record asks for the lower text anchor (0.57).
  bool lowAnchor = false;
  // Reference length of the perspective check of the glyph.
  float referenceLength = 0.0f;
  bool perspectiveFlag = false;
};

// The glyph arrays of one placement: world offsets from the label origin,
// screen points (x, y, depth) and angles in degrees, forward and in the
// reversed glyph order.
struct LineGlyphPlacement {
  std::vector<vitrel::Vector3f> worldOffsets;
  std::vector<vitrel::Vector3f> worldOffsetsReversed;
  std::vector<vitrel::Vector3f> screenPoints;
  std::vector<vitrel::Vector3f> screenPointsReversed;
  std::vector<float> angles;
  std::vector<float> anglesReversed;
  bool hasReversedScreenPoints = false;

  void Allocate(int32_t n);
  void Free();
  void CopyFrom(const LineGlyphPlacement& other);
};

// The oriented screen box of one glyph: four corners (x, y, 0).
struct LineGlyphBox {
  vitrel::Vector3f corners[4];
};

// The shaped run of one glyph: its character laid out by the label glyph
// engine at the measuring size (kLabelPreloadFontSize), with its font key,
// advance, width and height there.
struct LineGlyphRun {
  uint32_t fontKey = 0;
  glyph::GlyphCharacter character;
  float advance = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  // The laid-out glyph (valid when laidOut).
  glyph::TextLayoutGlyph glyph;
  bool laidOut = false;
};

class LineLabelGlyphs {
 public:
  LineLabelGlyphs() = default;
  // A copy carries every array and the shaping (a collision pass's copy of
  // the item).
  LineLabelGlyphs(const LineLabelGlyphs&) = default;
  LineLabelGlyphs& operator=(const LineLabelGlyphs&) = default;

  // --- the per-glyph arrays
  // Allocates every array for `n` glyphs (the records with `borderWidth`
  // and normal weight; advances only with `storedAdvances`); false for
  // n < 1.
  bool Allocate(int32_t n, float borderWidth, bool storedAdvances);
  void Free();
  int32_t Count() const { return count_; }
  bool Allocated() const { return allocated_; }
  // Copies the arrays of `other` (freed when it has none).
  void CopyArraysFrom(const LineLabelGlyphs& other, float borderWidth, bool storedAdvances);

  // --- shaping
  // The text laid out whole in the label glyph engine (bidi-resolved and
  // shaped on one line: right-to-left runs in their visual order, letters
  // in their joined forms, clusters whole), once per text: the number of
  // its glyphs, which the label's glyphs are from the left along the
  // line; 0 without an engine (the glyphs are then the text's units).
  size_t LayOutVisualGlyphs(const uint16_t* text);
  size_t VisualGlyphCount() const;
  // The character of visual glyph `i` (the empty character out of range).
  glyph::GlyphCharacter VisualCharacter(size_t i) const;
  // The language of the name (a BCP 47 tag, empty when unknown): the
  // direction of a name without a strong character.
  void SetLanguage(const std::string& language);
  const std::string& GetLanguage() const { return language_; }
  // Shapes the run of each glyph record (from the visual glyphs when they
  // match the records).
  void BuildRuns();
  bool RunsBuilt() const { return runsBuilt_; }
  // The text changed: its runs and visual glyphs are shaped again and its
  // glyph arrays made again for them.
  void ForgetShaping();
  // Takes the language and visual glyphs of `other`.
  void CopyShapingFrom(const LineLabelGlyphs& other);

  // Per-glyph arrays (Count entries once allocated).
  std::vector<vitrel::Vector2f> glyphOffsets;
  std::vector<vitrel::Vector2f> glyphOffsetsReversed;
  std::vector<LineGlyphRecord> glyphRecords;
  LineGlyphPlacement currentSet;
  LineGlyphPlacement candidateSet;
  std::vector<uint8_t> glyphAdvances;
  std::vector<LineGlyphBox> glyphBoxes;
  std::vector<vitrel::Vector2f> glyphBoxSizes;
  // The across offset each glyph box was moved by, in box order.
  std::vector<float> glyphBoxAcross;
  // Box i shows glyph n - 1 - i (a flipped label placed in the reversed
  // order of its per-glyph metrics); else glyph i.
  bool glyphBoxesReversed = false;
  std::vector<LineGlyphRun> glyphRuns;
  // The alpha the glyphs were last handed to the text batch with (the
  // distance fade, the node's factor, the fade and the placement alpha
  // together); 1 before the first draw.
  float drawnAlpha = 1.0f;

 private:
  int32_t count_ = 0;
  bool allocated_ = false;
  bool runsBuilt_ = false;
  // The text's glyphs laid out whole, in visual order from the left, each
  // with its x from its own pen origin; built once per text.
  std::vector<glyph::TextLayoutGlyph> visualGlyphs_;
  bool visualGlyphsBuilt_ = false;
  std::string language_;
};

}  // namespace veld
