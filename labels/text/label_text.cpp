/*
 * Holds a label's UTF-16 text with its cut into characters, measures those characters and requests
 * glyph rasters ahead of drawing. SetPlainText and SetTextWithBreaks cap the text and pass it to a
 * LabelClusters made on first use, which copies and cuts it; the hash is then taken from that
 * copy. A changed hash or font size raises the dirty flag, and UpdateScaledSize works only while
 * it is up. GlyphPreloadBatch stands apart: Add collects characters by font key and Preload
 * requests them.
 */
#include "labels/text/label_text.h"

#include <string.h>

#include <algorithm>
#include <cmath>

#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/glyph_records.h"
#include "glyph/layout/text_layout_span.h"
#include "glyph/text/break_iterators.h"
#include "glyph/text/char_classes.h"
#include "labels/poi_layout/poi_layout_cache.h"

namespace veld {

namespace {

constexpr uint32_t kTextHashSeed = 5139;
constexpr uint32_t kTextHashCollision = 5381;
constexpr int32_t kLabelGlyphEngine = 1;

// Judges a single unit, so an ideograph written as a surrogate pair does not match.
bool IsCjkIdeographUnit(uint16_t u) {
  return (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FBF) || (u >= 0xF900 && u <= 0xFAFF);
}

bool IsHighSurrogate(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

// At most 255 units, one less when the last would be the first half of a
// surrogate pair.
size_t CappedLength(const uint16_t* text, size_t length) {
  if (length <= kMaxLabelTextUnits) return length;
  size_t n = kMaxLabelTextUnits;
  // With 300 units, text[254] would be the last one kept; if it is a high surrogate, 254 units
  // remain. The null test is needed because SetTextWithBreaks caps the length before it checks the
  // pointer.
  if (text != nullptr && IsHighSurrogate(text[n - 1])) --n;
  return n;
}

glyph::Context* LabelGlyphContext() { return glyph::GlyphEngine::getContext(kLabelGlyphEngine); }

}  // namespace

// For the one-unit text "A" (65) this gives 5139 ^ 65 ^ 164448 = 169522. The collision branch
// needs at least one unit, since the seed itself is not 5381, so units[0] is non-zero there and
// the result does move away from 5381.
uint32_t TextHash(const uint16_t* units) {
  if (units == nullptr) return kTextHashSeed;
  uint32_t h = kTextHashSeed;
  for (const uint16_t* p = units; *p != 0; ++p) h = h ^ *p ^ (h << 5);
  if (h == kTextHashCollision) h = kTextHashCollision + units[0];
  return h;
}

// ---------------------------------------------------------------------------
// LabelClusters

LabelClusters::LabelClusters()
    : font_(LabelGlyphContext(), glyph::FontStyle(glyph::FontStyle::kDefault), kLabelMeasureFontSize) {}

LabelClusters::~LabelClusters() = default;

// The caller must hold the mutex. The width goes to -1 because 0 is a valid cached sum, for
// example of a text without clusters.
void LabelClusters::ClearLocked() {
  text_.reset();
  length_ = 0;
  totalWidth_ = -1;
  clusters_.clear();
}

void LabelClusters::Clear() {
  qtk::AutoLock lock(mutex_);
  ClearLocked();
}

void LabelClusters::AddCluster(size_t from, size_t to) { clusters_.emplace_back(text_.get() + from, to - from); }

// `text` must not point into this record's own buffer, which is released before the copy is made.
void LabelClusters::SetText(const uint16_t* text, size_t length, const std::vector<int32_t>* breaks) {
  qtk::AutoLock lock(mutex_);
  ClearLocked();
  if (text == nullptr) return;
  size_t count = 0;
  if (breaks != nullptr) {
    count = length;
  } else {
    while (count < length && text[count] != 0) ++count;
  }
  count = CappedLength(text, count);
  // One unit more than the text, for the terminating 0 at which TextHash stops.
  text_.reset(new uint16_t[count + 1]);
  memcpy(text_.get(), text, count * sizeof(uint16_t));
  text_[count] = 0;
  length_ = static_cast<uint16_t>(count);

  if (breaks != nullptr) {
    const std::vector<int32_t>& p = *breaks;
    for (size_t i = 0; i + 1 < p.size(); ++i) {
      // With breaks {0, 2, 5} and 4 units the clusters are [0, 2) and [2, 4): the second end is
      // clamped to the text and the walk stops there. The tests run before the casts to size_t, so
      // a negative position never becomes a huge offset.
      if (p[i] < 0 || static_cast<size_t>(p[i]) >= count || p[i] >= p[i + 1]) break;
      const size_t to = std::min(static_cast<size_t>(p[i + 1]), count);
      AddCluster(static_cast<size_t>(p[i]), to);
      if (to == count) break;
    }
    return;
  }

  std::unique_ptr<glyph::BreakIterator> iterator;
  // A result below `count` means a complex unit was found. Without an engine or factory, or when
  // the factory yields no iterator, the default iterator takes over, so `iterator` is set on every
  // path.
  if (glyph::findFirstComplexUnit(text_.get(), count) < count) {
    glyph::GlyphEngine* engine = glyph::GlyphEngine::getEngine(kLabelGlyphEngine);
    glyph::BreakIteractorFactory* factory = engine != nullptr ? engine->getBreakIteratorFactory() : nullptr;
    if (factory != nullptr) iterator = factory->createCharacterIterator();
    if (!iterator) iterator = std::make_unique<glyph::DefaultBreakIterator>();
  } else {
    iterator = std::make_unique<glyph::UnitBreakIterator>();
  }
  iterator->setText(text_.get(), count);
  int32_t g = iterator->first();
  while (g >= 0) {
    const int32_t h = iterator->next();
    // A boundary that does not advance, including a negative one, ends the cut. This keeps
    // clusters non-empty and inside the text and guarantees that the loop finishes.
    if (h <= g || static_cast<size_t>(h) > count) break;
    AddCluster(static_cast<size_t>(g), static_cast<size_t>(h));
    g = h;
  }
}

size_t LabelClusters::ClusterCount() {
  qtk::AutoLock lock(mutex_);
  return clusters_.size();
}

glyph::GlyphCharacter LabelClusters::Cluster(size_t i) {
  qtk::AutoLock lock(mutex_);
  return i < clusters_.size() ? clusters_[i] : glyph::GlyphCharacter();
}

bool LabelClusters::Measure(const glyph::GlyphCharacter& character, glyph::GlyphMetrics* metrics) {
  if (metrics == nullptr) return false;
  qtk::AutoLock lock(mutex_);
  glyph::GlyphMetrics out;
  // The result goes through a local, so the caller's metrics stay as they were on failure.
  if (!font_.getGlyphMetrics(character, out)) return false;
  *metrics = out;
  return true;
}

bool LabelClusters::MeasureAt(size_t i, glyph::GlyphMetrics* metrics) {
  qtk::AutoLock lock(mutex_);
  if (i >= clusters_.size()) return false;
  // Measure locks the same mutex again, which works only because it is recursive. Holding it here
  // keeps the cluster reference valid during the measurement.
  return Measure(clusters_[i], metrics);
}

glyph::Font LabelClusters::GetFont() {
  qtk::AutoLock lock(mutex_);
  return font_;
}

float LabelClusters::GetFontSize() {
  qtk::AutoLock lock(mutex_);
  return font_.getSize();
}

int32_t LabelClusters::TotalWidth() {
  qtk::AutoLock lock(mutex_);
  if (totalWidth_ >= 0) return totalWidth_;
  int64_t total = 0;
  for (const glyph::GlyphCharacter& c : clusters_) {
    glyph::GlyphMetrics m;
    // Characters without metrics or with a non-finite width add nothing. The others are truncated
    // one by one, so two widths of 10.9 sum to 20, not 21.
    if (!font_.getGlyphMetrics(c, m) || !std::isfinite(m.w)) continue;
    const double w = std::trunc(static_cast<double>(m.w));
    if (w > 0 && w < 1e9) total += static_cast<int64_t>(w);
  }
  totalWidth_ = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
  return totalWidth_;
}

const uint16_t* LabelClusters::Units() {
  qtk::AutoLock lock(mutex_);
  return text_.get();
}

uint16_t LabelClusters::Length() {
  qtk::AutoLock lock(mutex_);
  return length_;
}

void LabelClusters::CopyFrom(LabelClusters& other) {
  // Copying onto itself would otherwise clear the text before reading it.
  if (&other == this) return;
  qtk::AutoLock lock(mutex_);
  ClearLocked();
  qtk::AutoLock source(other.mutex_);
  if (other.text_) {
    text_.reset(new uint16_t[other.length_ + 1]);
    memcpy(text_.get(), other.text_.get(), (other.length_ + 1) * sizeof(uint16_t));
    length_ = other.length_;
  }
  clusters_ = other.clusters_;
  totalWidth_ = other.totalWidth_;
  font_ = glyph::Font(LabelGlyphContext(), other.font_.getUid());
}

// ---------------------------------------------------------------------------
// LabelText

LabelText::~LabelText() = default;

LabelClusters* LabelText::EnsureClusters() {
  if (!clusters_) clusters_ = std::make_unique<LabelClusters>();
  return clusters_.get();
}

void LabelText::SetPlainText(const uint16_t* text) {
  if (text == nullptr) return;
  size_t length = 0;
  while (text[length] != 0) ++length;
  SetTextWithBreaks(text, length, nullptr);
  // Must follow the call above, which sets the flag to 1.
  explicitBreaks = 0;
}

void LabelText::SetTextWithBreaks(const uint16_t* text, size_t length, const std::vector<int32_t>* breaks) {
  const size_t capped = CappedLength(text, length);
  textLength = static_cast<uint8_t>(capped);
  explicitBreaks = 1;
  if (capped == 0 || text == nullptr) return;
  LabelClusters* clusters = EnsureClusters();
  clusters->SetText(text, capped, breaks);
  // Read back because, without breaks, a 0 unit ends the text early: 10 units with a 0 at index 4
  // give a length of 4.
  textLength = static_cast<uint8_t>(clusters->Length());
  SetTextHash(clusters->Units());
}

void LabelText::SetFromClusters(LabelText& other) {
  textLength = other.textLength;
  explicitBreaks = 1;
  if (other.clusters_) EnsureClusters()->CopyFrom(*other.clusters_);
}

const uint16_t* LabelText::GetUnits() { return clusters_ ? clusters_->Units() : nullptr; }

void LabelText::SetTextHash(const uint16_t* text) {
  const uint32_t h = TextHash(text);
  if (h != textHash) dirty = 1;
  textHash = h;
}

void LabelText::SetFontSize(uint8_t size) {
  if (size != fontSize) dirty = 1;
  fontSize = size;
}

void LabelText::SetBaseFontSize(uint8_t size) {
  if (size != baseFontSize) dirty = 1;
  baseFontSize = size;
}

void LabelText::Reset() {
  // Zero differs from the hash of an empty text, 5139, so passing even an empty text to
  // SetTextHash afterwards marks the record dirty.
  textHash = 0;
  for (uint32_t& w : words) w = 0;
  percentage = 100;
  dirty = 0;
  featureId = 0;
  explicitBreaks = 0;
  scaledSize = 1;
  sizeAtLastScaling = 1;
  textLength = 0;
  fontSize = 0;
  baseFontSize = 0;
  scale = 1.0f;
  fontClass = 0;
  clusters_.reset();
}

void LabelText::UpdateScaledSize(veld::PoiLayoutCache* textWidths) {
  if (fontSize == 0 || dirty == 0 || textWidths == nullptr) return;
  // Cleared before the cluster check, so a label without clusters is not tried again until
  // something marks it dirty.
  dirty = 0;
  sizeAtLastScaling = fontSize;
  if (!clusters_ || clusters_->ClusterCount() == 0) return;
  const glyph::GlyphCharacter first = clusters_->Cluster(0);
  int32_t advance = textWidths->TextAdvance(first) & 0xFF;
  if (first.count() == 1 && IsCjkIdeographUnit(first.firstUnit())) advance = advance >= 2 ? advance - 2 : 0;
  // An ideograph with advance 32 counts as 30; at font size 24 that is 720 / 32, truncated to 22.
  // With both factors at most 255 the result stays below 2048 and fits 16 bits.
  scaledSize = static_cast<uint16_t>(advance * fontSize / 32);
}

void LabelText::SetBold(int32_t value, bool byNumber) {
  fontClass = (byNumber ? value > 5 : value == 1) ? kFontClassBold : 0;
}

void LabelText::CopyTextStyleTo(LabelText* other) const {
  if (other == nullptr) return;
  // Only the base size goes through a setter, so a change of percentage, scale or words alone does
  // not mark the other record dirty.
  other->SetBaseFontSize(baseFontSize);
  other->percentage = percentage;
  other->scale = scale;
  other->words[1] = words[1];
  other->words[2] = words[2];
  other->fontClass = 0;
}

void LabelText::CopyFrom(LabelText& other) {
  if (&other == this) return;
  textHash = other.textHash;
  for (int i = 0; i < 4; ++i) words[i] = other.words[i];
  percentage = other.percentage;
  textLength = other.textLength;
  explicitBreaks = other.explicitBreaks;
  if (other.clusters_) {
    EnsureClusters()->CopyFrom(*other.clusters_);
  } else if (clusters_) {
    // The emptied object is kept for reuse; GetUnits then answers null, as it does without
    // clusters.
    clusters_->Clear();
  }
  scaledSize = other.scaledSize;
  sizeAtLastScaling = other.sizeAtLastScaling;
  fontSize = other.fontSize;
  featureId = other.featureId;
  baseFontSize = other.baseFontSize;
  scale = other.scale;
  // Set whatever the source's flag was, so the next UpdateScaledSize with a font size and a cache
  // recomputes the copied scaled size.
  dirty = 1;
  fontClass = 0;
}

// ---------------------------------------------------------------------------
// GlyphPreloadBatch

GlyphPreloadBatch::GlyphPreloadBatch() { fonts_.max_load_factor(1.0f); }

void GlyphPreloadBatch::Add(uint32_t fontKey, const glyph::GlyphCharacter& character) {
  auto it = fonts_.find(fontKey);
  if (it == fonts_.end()) {
    it = fonts_.emplace(fontKey, CharacterSet()).first;
    it->second.max_load_factor(1.0f);
  }
  // An equal code is merged only within one font key; the same character under two keys is counted
  // and requested twice.
  it->second.emplace(character.getCode(), character);
}

size_t GlyphPreloadBatch::CharacterCount() const {
  size_t n = 0;
  for (const auto& f : fonts_) n += f.second.size();
  return n;
}

// Leaves the sets filled, so without Clear the next call requests the same characters again.
size_t GlyphPreloadBatch::Preload() {
  glyph::Context* context = LabelGlyphContext();
  if (context == nullptr) return 0;
  size_t asked = 0;
  for (const auto& f : fonts_) {
    glyph::Font font(context, f.first);
    font.setSize(kLabelPreloadFontSize);
    for (const auto& c : f.second) {
      // Called for its effect in the engine; the result is dropped, and the count covers requests,
      // not successes.
      glyph::TextLayoutSpan::getGlyphRaster(*context, c.second, font);
      ++asked;
    }
  }
  return asked;
}

}  // namespace veld
