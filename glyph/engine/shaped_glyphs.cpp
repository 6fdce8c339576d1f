/*
 * Packs two kinds of record into the 16-bit units of a GlyphCharacter and reads them back: a
 * cluster with its placed glyphs, and a character with a window of the text around it. Writers and
 * readers share one layout, so a change to either side of a pair must be made to both.
 * SetRequestCharacter and OwnUnitsOfRecord unwrap such characters for callers that want plain
 * units. What they hand out are pointers into the character's units, not copies.
 */
#include "glyph/engine/shaped_glyphs.h"

#include <algorithm>

namespace glyph {
namespace {

constexpr uint32_t kHalfBits = 16;
constexpr uint32_t kHalfMask = 0xFFFF;

}  // namespace

GlyphCharacter MakeShapedCharacter(const ShapedCluster& cluster) {
  const size_t n = std::min(cluster.glyphs.size(), kMaxShapedGlyphs);
  std::vector<uint16_t> units;
  units.reserve(kShapedHeaderUnits + n * kShapedUnitsPerGlyph);
  units.push_back(static_cast<uint16_t>(cluster.sourceCodePoint >> kHalfBits));
  units.push_back(static_cast<uint16_t>(cluster.sourceCodePoint & kHalfMask));
  units.push_back(cluster.face);
  units.push_back(cluster.size);
  units.push_back(cluster.advance);
  // Stores the clipped count, not glyphs.size(), because ReadShapedCluster refuses a record whose
  // length does not match this unit.
  units.push_back(static_cast<uint16_t>(n));
  for (size_t i = 0; i < n; ++i) {
    const ShapedClusterGlyph& g = cluster.glyphs[i];
    units.push_back(g.id);
    units.push_back(static_cast<uint16_t>(g.dx));
    units.push_back(static_cast<uint16_t>(g.dy));
  }
  return GlyphCharacter::Shaped(units.data(), units.size());
}

bool ReadShapedCluster(const uint16_t* units, size_t count, ShapedCluster* out) {
  if (units == nullptr || out == nullptr || count < kShapedHeaderUnits) return false;
  const size_t n = units[5];
  // The length must match exactly: two glyphs need 6 + 2 * 3 = 12 units. All checks come before
  // the first write, so a refused record leaves out unchanged.
  if (n > kMaxShapedGlyphs || count != kShapedHeaderUnits + n * kShapedUnitsPerGlyph) return false;
  out->sourceCodePoint = (static_cast<uint32_t>(units[0]) << kHalfBits) | units[1];
  out->face = units[2];
  out->size = units[3];
  out->advance = units[4];
  out->glyphs.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const uint16_t* g = units + kShapedHeaderUnits + i * kShapedUnitsPerGlyph;
    out->glyphs[i].id = g[0];
    out->glyphs[i].dx = static_cast<int16_t>(g[1]);
    out->glyphs[i].dy = static_cast<int16_t>(g[2]);
  }
  return true;
}

uint16_t ShapedSizeUnits(float size) {
  const float units = size * kShapedUnitsPerPixel + 0.5f;
  // Written as a negation so that NaN also gives 0, the value for an unknown size. The half added
  // above rounds to the nearest unit: 16 pixels give 1024.5, cut to 1024.
  if (!(units >= 1.0f)) return 0;
  return units >= static_cast<float>(UINT16_MAX) ? UINT16_MAX : static_cast<uint16_t>(units);
}

// A cluster shaped at 16 pixels has size 1024, so drawing it at 24 gives 24 * 64 / 1024 = 1.5.
float ShapedScaleTo(const ShapedCluster& cluster, float size) {
  if (cluster.size == 0 || !(size > 0.0f)) return 1.0f;
  return size * kShapedUnitsPerPixel / static_cast<float>(cluster.size);
}

uint32_t ShapedSourceCodePoint(const GlyphCharacter& character) {
  if (!character.isShaped() || character.count() < kShapedHeaderUnits) return 0;
  const uint16_t* units = character.units();
  return (static_cast<uint32_t>(units[0]) << kHalfBits) | units[1];
}

GlyphCharacter MakeInContextCharacter(const GlyphCharacter& own, const uint16_t* text, size_t runStart, size_t runEnd,
                                      size_t start, size_t length, bool rightToLeft) {
  // A character that is already a record is returned as it is, so records never nest. The order
  // runStart <= start and start + length <= runEnd keeps the unsigned subtractions below from
  // wrapping.
  if (text == nullptr || own.isShaped() || own.isInContext() || runStart > start || start + length > runEnd ||
      length == 0) {
    return own;
  }
  const size_t from = start - std::min(start - runStart, kMaxContextSideUnits);
  // For a run [0, 100) and one unit at 50, the window is [18, 83): 65 units with the character at
  // offset 32. Up to a length of 32 the window stays within the 96 units of
  // kRequestMaxContextUnits.
  const size_t to = start + length + std::min(runEnd - start - length, kMaxContextSideUnits);
  const size_t window = to - from;
  const size_t total = kInContextHeaderUnits + own.count() + window;
  if (total > UINT16_MAX || own.count() > UINT16_MAX) return own;
  std::vector<uint16_t> units;
  units.reserve(total);
  units.push_back(static_cast<uint16_t>(own.count()));
  units.push_back(static_cast<uint16_t>(start - from));
  // This is the length of the character's source text. The window's size is not stored;
  // ReadCharacterContext takes it as what remains after the header and the own units.
  units.push_back(static_cast<uint16_t>(length));
  units.push_back(rightToLeft ? 1 : 0);
  units.insert(units.end(), own.units(), own.units() + own.count());
  units.insert(units.end(), text + from, text + to);
  return GlyphCharacter::InContext(units.data(), units.size());
}

bool ReadCharacterContext(const GlyphCharacter& character, CharacterContext* out) {
  if (!character.isInContext() || out == nullptr || character.count() < kInContextHeaderUnits) return false;
  const uint16_t* units = character.units();
  const size_t ownCount = units[0];
  if (ownCount == 0 || kInContextHeaderUnits + ownCount > character.count()) return false;
  const size_t windowCount = character.count() - kInContextHeaderUnits - ownCount;
  const size_t start = units[1];
  const size_t length = units[2];
  if (length == 0 || start + length > windowCount) return false;
  out->own = units + kInContextHeaderUnits;
  out->ownCount = ownCount;
  out->window = out->own + ownCount;
  out->windowCount = windowCount;
  out->start = start;
  out->length = length;
  out->rightToLeft = units[3] != 0;
  return true;
}

void SetRequestCharacter(const GlyphCharacter& character, GlyphDataRequest* request) {
  request->units = character.units();
  request->count = static_cast<uint32_t>(character.count());
  request->shaped = character.isShaped() ? 1 : 0;
  // Clears the run before the early return below, so that a request used again does not keep the
  // run of its previous character.
  request->context = nullptr;
  request->contextCount = request->contextStart = request->contextLength = 0;
  request->rightToLeft = 0;
  CharacterContext context;
  if (!ReadCharacterContext(character, &context)) return;
  request->units = context.own;
  request->count = static_cast<uint32_t>(context.ownCount);
  request->context = context.window;
  request->contextCount = static_cast<uint32_t>(context.windowCount);
  request->contextStart = static_cast<uint32_t>(context.start);
  request->contextLength = static_cast<uint32_t>(context.length);
  request->rightToLeft = context.rightToLeft ? 1 : 0;
}

const uint16_t* OwnUnitsOfRecord(const GlyphCharacter& character, size_t* count) {
  // Callers must go by the count: the pointer returned here still leads to the record's header,
  // which is not text.
  if (character.isShaped()) {
    *count = 0;
    return character.units();
  }
  CharacterContext context;
  if (ReadCharacterContext(character, &context)) {
    *count = context.ownCount;
    return context.own;
  }
  *count = character.count();
  return character.units();
}

}  // namespace glyph
