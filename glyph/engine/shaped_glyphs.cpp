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
  units.push_back(cluster.advance);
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
  const size_t n = units[4];
  if (n > kMaxShapedGlyphs || count != kShapedHeaderUnits + n * kShapedUnitsPerGlyph) return false;
  out->sourceCodePoint = (static_cast<uint32_t>(units[0]) << kHalfBits) | units[1];
  out->face = units[2];
  out->advance = units[3];
  out->glyphs.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const uint16_t* g = units + kShapedHeaderUnits + i * kShapedUnitsPerGlyph;
    out->glyphs[i].id = g[0];
    out->glyphs[i].dx = static_cast<int16_t>(g[1]);
    out->glyphs[i].dy = static_cast<int16_t>(g[2]);
  }
  return true;
}

uint32_t ShapedSourceCodePoint(const GlyphCharacter& character) {
  if (!character.isShaped() || character.count() < kShapedHeaderUnits) return 0;
  const uint16_t* units = character.units();
  return (static_cast<uint32_t>(units[0]) << kHalfBits) | units[1];
}

}  // namespace glyph
