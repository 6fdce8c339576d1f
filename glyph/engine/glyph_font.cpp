/*
 * Builds fonts, packs face index, size and stroke into a 32-bit uid, and keeps the tables those
 * indices point into. The constructors that take a size run through init, which clamps the inputs,
 * asks the face table for an index and packs the result; the setters later rewrite just their own
 * bit field. The uid constructor goes the other way, unpacking the numbers and reading name and
 * style back from the table. The two directions agree because faces are appended and never removed
 * or reordered, so an index stays valid once given out.
 */
#include "glyph/engine/glyph_font.h"

#include <math.h>

#include "glyph/engine/text_layout_glyph.h"
#include "glyph/text/glyph_log.h"
#include "glyph/text/unit_hash.h"

namespace glyph {

namespace {

constexpr uint32_t kHashMultiplier = 0xc6a4a793u;
constexpr uint32_t kHashSeed = 0xbc9f1d34u;

// From the top: face in bits 22-31, size in half units in 12-21, stroke in half units in 4-11, the
// mark in bit 0. The mark keeps every MakeUid result nonzero, so applyFontCode can read a fontCode
// of 0 as not set.
constexpr uint32_t kUidMark = 1u;
constexpr uint32_t kUidStrokeShift = 4;
constexpr uint32_t kUidStrokeMask = 0xFFu;
constexpr uint32_t kUidSizeShift = 12;
constexpr uint32_t kUidSizeMask = 0x3FFu;
constexpr uint32_t kUidFaceShift = 22;

// Truncates to steps of 0.5: 12.3 becomes 24, which a uid gives back as 12.0.
uint32_t HalfUnits(float value) { return static_cast<uint32_t>(value * 2.0f); }

uint32_t MixWord(uint32_t h, uint32_t k) {
  k *= kHashMultiplier;
  k ^= k >> 24;
  k *= kHashMultiplier;
  return (h * kHashMultiplier) ^ k;
}

}  // namespace

uint32_t GlyphNameHash(const std::string& name, uint32_t code) {
  const size_t length = name.size();
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(name.data());
  // The code is hashed as four bytes ahead of the name, hence length + 4.
  uint32_t h = kHashSeed ^ (static_cast<uint32_t>(length + 4) * kHashMultiplier);
  h = MixWord(h, code);
  size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    // Assembled byte by byte, so the hash does not depend on the machine's byte order or on the
    // alignment of the name.
    const uint32_t k = static_cast<uint32_t>(bytes[i]) | (static_cast<uint32_t>(bytes[i + 1]) << 8) |
                       (static_cast<uint32_t>(bytes[i + 2]) << 16) | (static_cast<uint32_t>(bytes[i + 3]) << 24);
    h = MixWord(h, k);
  }
  // A 6-byte name leaves two bytes here: case 2 mixes in the second, then falls into case 1 for
  // the first and the multiply.
  switch (length - i) {
    case 3:
      h ^= static_cast<uint32_t>(bytes[i + 2]) << 16;
      [[fallthrough]];
    case 2:
      h ^= static_cast<uint32_t>(bytes[i + 1]) << 8;
      [[fallthrough]];
    case 1:
      h ^= bytes[i];
      h *= kHashMultiplier;
      break;
    default:
      break;
  }
  h ^= h >> 13;
  h *= kHashMultiplier;
  h ^= h >> 15;
  return h;
}

// ---------------------------------------------------------------------------
// Font

float Font::ClampSize(float size) {
  // NaN fails both comparisons below and would pass through unclamped. Sizes between 500 and 501
  // are kept as they are: 500.7 packs as 1001, which still fits the ten size bits.
  if (isnan(size)) return kMinSize;
  if (size >= kMaxSize + 1.0f) return kMaxSize;  // the integer part exceeds 500
  if (size < kMinSize) return kMinSize;          // the integer part is below 4
  return size;
}

float Font::ClampStroke(float stroke) {
  if (!(stroke > 0.0f)) return 0.0f;  // also NaN
  return stroke > kMaxStroke ? kMaxStroke : stroke;
}

uint32_t Font::MakeUid(uint32_t faceIndex, float size, float stroke) {
  // Face 2, size 16.5 and stroke 1.5 give (2 << 22) | (33 << 12) | (3 << 4) | 1 = 0x821031. The
  // face index is not masked, so it must be at most kMaxFaceIndex.
  return (faceIndex << kUidFaceShift) | ((HalfUnits(size) & kUidSizeMask) << kUidSizeShift) |
         ((HalfUnits(stroke) & kUidStrokeMask) << kUidStrokeShift) | kUidMark;
}

// Takes the bits as they come, without ClampSize: a size field of 0 gives size 0.
Font::Font(const Context* context, uint32_t uid)
    : size_(static_cast<float>((uid >> kUidSizeShift) & kUidSizeMask) / 2.0f),
      stroke_(static_cast<float>((uid >> kUidStrokeShift) & kUidStrokeMask) / 2.0f),
      uid_(uid),
      engine_(context != nullptr ? context->engine : nullptr) {
  if (FontFaceTable* faces = faceTableOf(engine_)) faces->getFace(uid >> kUidFaceShift, &name_, &style_);
}

Font::Font(const Context* context, float size) { init(context, std::string(), FontStyle(), size, 0.0f); }

Font::Font(const Context* context, FontStyle style, float size) { init(context, std::string(), style, size, 0.0f); }

Font::Font(const Context* context, FontStyle style, float size, float stroke) {
  init(context, std::string(), style, size, stroke);
}

Font::Font(const Context* context, const std::string& name, FontStyle style, float size) {
  init(context, name, style, size, 0.0f);
}

Font::Font(const Context* context, const std::string& name, FontStyle style, float size, float stroke) {
  init(context, name, style, size, stroke);
}

void Font::init(const Context* context, const std::string& name, FontStyle style, float size, float stroke) {
  // Engine and style are stored before faceIndexOf runs, because it reads both from the members.
  engine_ = context != nullptr ? context->engine : nullptr;
  name_ = name;
  style_ = style;
  size_ = ClampSize(size);
  stroke_ = ClampStroke(stroke);
  metricsValid_ = false;
  uid_ = MakeUid(faceIndexOf(name_), size_, stroke_);
}

Font Font::clone() const {
  // A local context is enough: the font keeps the engine pointer, not the context.
  Context context;
  context.engine = engine_;
  return Font(&context, name_, style_, size_, stroke_);
}

uint32_t Font::faceIndexOf(const std::string& name) const {
  FontFaceTable* faces = faceTableOf(engine_);
  if (faces == nullptr) return 0;
  // May add a face to the table, also for an unnamed font, whose entry then stands for its style.
  const uint32_t index = faces->getFaceIndex(name, style_);
  if (index > kMaxFaceIndex) {
    // The uid has 10 bits for the face: later faces share face 0's key.
    GLYPH_LOGI(kGlyphLogTagEngine, "[this=%p]face index %u of %s does not fit a font key: face 0 used",
               static_cast<const void*>(this), index, name.c_str());
    return 0;
  }
  return index;
}

float Font::setSize(float size) {
  size_ = ClampSize(size);
  // The old field is cleared first; otherwise old and new size bits would be ORed together.
  uid_ = (uid_ & ~(kUidSizeMask << kUidSizeShift)) | ((HalfUnits(size_) & kUidSizeMask) << kUidSizeShift);
  return size_;
}

void Font::setStroke(float stroke) {
  stroke_ = ClampStroke(stroke);
  uid_ = (uid_ & ~(kUidStrokeMask << kUidStrokeShift)) | ((HalfUnits(stroke_) & kUidStrokeMask) << kUidStrokeShift);
}

uint32_t Font::setName(const std::string& name) {
  name_ = name;
  const uint32_t index = faceIndexOf(name_);
  // The mask keeps bits 0-21, so size, stroke and mark survive the new face.
  uid_ = (uid_ & ((1u << kUidFaceShift) - 1)) | (index << kUidFaceShift);
  return index;
}

uint32_t Font::hashWithCode(uint32_t code) const { return name_.empty() ? code : GlyphNameHash(name_, code); }

void Font::applyFontCode(std::vector<TextLayoutGlyph>& glyphs) const {
  for (TextLayoutGlyph& glyph : glyphs) {
    if (glyph.fontCode == 0) glyph.fontCode = uid_;
  }
}

// ---------------------------------------------------------------------------
// FontFaceTable

FontFaceTable::FontFaceTable() {
  qtk::RWLockInit(&facesLock_);
  qtk::RWLockInit(&metricsLock_);
}

FontFaceTable::~FontFaceTable() {
  qtk::RWLockDestroy(&facesLock_);
  qtk::RWLockDestroy(&metricsLock_);
}

uint32_t FontFaceTable::getFaceIndex(const std::string& name, const FontStyle& style) {
  const uint32_t h = GlyphNameHash(name, style.word);
  {
    // The read lock ends with this block, since taking the write lock while still holding it would
    // block the thread on itself.
    qtk::RWLockReadGuard guard(&facesLock_);
    for (size_t i = 0; i < faceHashes_.size(); ++i) {
      if (faceHashes_[i] == h) return static_cast<uint32_t>(i);
    }
  }
  qtk::RWLockWriteGuard guard(&facesLock_);
  // The three vectors are parallel and grow under one write lock, so an index means the same face
  // in each.
  faceHashes_.push_back(h);
  faceNames_.push_back(name);
  faceStyles_.push_back(style);
  return static_cast<uint32_t>(faceHashes_.size() - 1);
}

void FontFaceTable::getFace(uint32_t index, std::string* name, FontStyle* style) {
  const size_t i = index & 0xFFFFu;
  qtk::RWLockReadGuard guard(&facesLock_);
  // An unknown index leaves the caller's name untouched, while the style is overwritten either
  // way.
  if (name != nullptr && i < faceNames_.size()) *name = faceNames_[i];
  if (style != nullptr) *style = i < faceStyles_.size() ? faceStyles_[i] : FontStyle();
}

size_t FontFaceTable::faceCount() {
  qtk::RWLockReadGuard guard(&facesLock_);
  return faceHashes_.size();
}

FontMetrics FontFaceTable::getFontMetrics(uint32_t key, bool* found) {
  qtk::RWLockReadGuard guard(&metricsLock_);
  auto it = metrics_.find(key);
  // A miss returns a zero record too; `found` is what tells it from a stored one.
  if (found != nullptr) *found = it != metrics_.end();
  return it != metrics_.end() ? it->second : FontMetrics();
}

void FontFaceTable::putFontMetrics(uint32_t key, const FontMetrics& metrics) {
  qtk::RWLockWriteGuard guard(&metricsLock_);
  metrics_[key] = metrics;
}

uint32_t FontFaceTable::fontMetricsKey(const FontStyle& style, const std::string& name, float size, float width) {
  // getFaceIndex takes facesLock_ itself and may add the face, so this must not be called with
  // that lock held. Sizes in the same half unit share a key: 12.0 and 12.4 both give 24.
  const uint16_t values[3] = {static_cast<uint16_t>(HalfUnits(size)), static_cast<uint16_t>(HalfUnits(width)),
                              static_cast<uint16_t>(getFaceIndex(name, style))};
  return HashUtf16Units(values, 3);
}

}  // namespace glyph
