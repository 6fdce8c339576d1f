// Fonts of the glyph engine: a face (name and style word), a size and a
// stroke width, bound to one engine through its context and identified by a
// packed 32-bit uid from which the font can be rebuilt; the per-engine font
// face table that turns face names into small indices and caches the font
// metrics the host's font loader reports.
//
// Threads: fonts are plain values, not shared while they change. The face
// table is shared by every thread that makes fonts of its engine: faces and
// metrics each have a read-write lock.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "glyph/engine/glyph_metrics.h"
#include "qtk/lock.h"

namespace glyph {

class Engine;
class FontFaceTable;
class GlyphCharacter;
struct TextLayoutGlyph;

// One style word: weight in bits 0-15, width class in bits 16-23 (5 is
// normal), slant in bits 24-31 (0 upright).
struct FontStyle {
  static constexpr uint32_t kDefault = 328080;  // weight 400, width 5, upright
  // Weights of this and more count as bold where two faces are chosen from.
  static constexpr uint32_t kBoldWeight = 600;

  uint32_t word = kDefault;

  FontStyle() = default;
  explicit FontStyle(uint32_t value) : word(value) {}
  uint32_t weight() const { return word & 0xFFFFu; }
  uint32_t widthClass() const { return (word >> 16) & 0xFFu; }
  uint32_t slant() const { return word >> 24; }
  bool operator==(const FontStyle& other) const { return word == other.word; }
  bool operator!=(const FontStyle& other) const { return word != other.word; }
};

// What FontLoader::loadFontMetrics is asked: the stroke width travels as
// `width`; `name` is null for an unnamed font.
struct FontMetricsRequest {
  float size = 0.0f;
  float width = 0.0f;
  const FontStyle* style = nullptr;
  const char* name = nullptr;
  char text[32] = {};
};

// One engine as fonts, layouts and renderers reach it.
struct Context {
  Engine* engine = nullptr;
};

// The 32-bit hash of a name's bytes with a code (the glyph key of named
// fonts; with the style word as the code, the face hash of the face table).
uint32_t GlyphNameHash(const std::string& name, uint32_t code);

class Font {
 public:
  static constexpr float kMinSize = 4.0f;
  static constexpr float kMaxSize = 500.0f;
  // The largest stroke a uid holds (its 8 bits of half units).
  static constexpr float kMaxStroke = 127.5f;
  // The largest face index a uid holds.
  static constexpr uint32_t kMaxFaceIndex = 1023;

  // Size 4, style 328080, no stroke, no name, uid 0, no engine.
  Font() = default;
  // The font a uid stands for: size and stroke from the uid in half units,
  // name and style from the face table of the context's engine (an unknown
  // face gives no name and style 328080). The uid is kept as given.
  Font(const Context* context, uint32_t uid);
  Font(const Context* context, float size);
  Font(const Context* context, FontStyle style, float size);
  Font(const Context* context, FontStyle style, float size, float stroke);
  Font(const Context* context, const std::string& name, FontStyle style, float size);
  Font(const Context* context, const std::string& name, FontStyle style, float size, float stroke);
  Font(const Font&) = default;
  Font& operator=(const Font&) = default;

  // A new font of this one's engine, name, style, size and stroke (uid
  // recomputed, metrics not loaded).
  Font clone() const;

  float getSize() const { return size_; }
  float getStroke() const { return stroke_; }
  const std::string& getName() const { return name_; }
  const FontStyle& getFaceWord() const { return style_; }
  uint32_t getUid() const { return uid_; }
  Engine* getEngine() const { return engine_; }
  bool hasFontMetrics() const { return metricsValid_; }

  // Clamps the size (the integer part to 4..500), stores it and writes it
  // into the uid; the metrics stay as they are. Returns the clamped size.
  float setSize(float size);
  // Stores the stroke (clamped to 0..127.5) and writes it into the uid.
  void setStroke(float stroke);
  // Stores the name and writes its face index for the font's style into the
  // uid; returns the index.
  uint32_t setName(const std::string& name);

  // The font's metrics, loaded from the engine on first use (zero when the
  // load failed; they are not asked for again by this font).
  const FontMetrics& getFontMetrics();
  // The glyph key of `code` in this font: the code itself for an unnamed
  // font, else the name hash with the code.
  uint32_t hashWithCode(uint32_t code) const;
  // The metrics of `character` in this font from the glyph caches of the
  // font's engine (a span's glyph look-up through that engine), copied into
  // `metrics`; false, leaving `metrics` as it was, when the font has no
  // engine or the engine no caches.
  bool getGlyphMetrics(const GlyphCharacter& character, GlyphMetrics& metrics) const;
  // Every glyph whose fontCode is 0 gets this font's uid.
  void applyFontCode(std::vector<TextLayoutGlyph>& glyphs) const;

  // The size clamp of every constructor and setSize.
  static float ClampSize(float size);
  // The stroke clamp (0..127.5, which fits the uid's 8 bits).
  static float ClampStroke(float stroke);
  // The uid of a face index, size and stroke.
  static uint32_t MakeUid(uint32_t faceIndex, float size, float stroke);

 private:
  void init(const Context* context, const std::string& name, FontStyle style, float size, float stroke);
  uint32_t faceIndexOf(const std::string& name) const;
  // The face table of `engine`; null without an engine or caches.
  static FontFaceTable* faceTableOf(Engine* engine);

  FontStyle style_;
  float size_ = kMinSize;
  float stroke_ = 0.0f;
  std::string name_;
  FontMetrics metrics_;
  bool metricsValid_ = false;
  uint32_t uid_ = 0;
  Engine* engine_ = nullptr;
};

// The faces and font metrics of one engine. Only grows.
class FontFaceTable {
 public:
  FontFaceTable();
  ~FontFaceTable();
  FontFaceTable(const FontFaceTable&) = delete;
  FontFaceTable& operator=(const FontFaceTable&) = delete;

  // The index of the face (name, style), added at the end when new. Two
  // threads adding the same new face may both append it; the first entry is
  // the one found afterwards.
  uint32_t getFaceIndex(const std::string& name, const FontStyle& style);
  // Name and style of the face at `index` (its low 16 bits): the name is
  // copied when known, the style is the stored one or 328080.
  void getFace(uint32_t index, std::string* name, FontStyle* style);
  size_t faceCount();

  // The cached metrics of `key`; `found` tells whether there were any.
  FontMetrics getFontMetrics(uint32_t key, bool* found);
  void putFontMetrics(uint32_t key, const FontMetrics& metrics);
  // The key of a font's metrics: the unit hash of its size and width in half
  // units and its face index.
  uint32_t fontMetricsKey(const FontStyle& style, const std::string& name, float size, float width);

 private:
  qtk::RWLock facesLock_;
  std::vector<uint32_t> faceHashes_;
  std::vector<std::string> faceNames_;
  std::vector<FontStyle> faceStyles_;
  qtk::RWLock metricsLock_;
  std::map<uint32_t, FontMetrics> metrics_;
};

}  // namespace glyph
