#include "map_modules/components/card_content/map_card_vertex_batch.h"

#include <string.h>

#include <atomic>
#include <utility>

#include "glyph/atlas/render_rs.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/handoff/command_system.h"
#include "render/math/math.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace veld {
namespace {

constexpr int kCardVertexKind = 4;
constexpr uint32_t kTriangleIndexes = 3;
constexpr uint32_t kCardBatchTextureSlots = 7;

std::atomic<uint64_t> g_nextRecordKey{kCardRecordNoKey + 1};

}  // namespace

uint64_t NextCardRecordKey() { return g_nextRecordKey.fetch_add(1, std::memory_order_relaxed); }

CardTextRecords::CardTextRecords() {}
CardTextRecords::~CardTextRecords() {}

void CardTextRecords::forget() {
  key = kCardRecordNoKey;
  raster = nullptr;
  parts.clear();
  indexes.clear();
}

MapCardVertexBatch::MapCardVertexBatch() {}
MapCardVertexBatch::~MapCardVertexBatch() {}

MapCardVertexBatch::Segment& MapCardVertexBatch::startSegment() {
  // Without clears the flushed segments would pile up frame after frame.
  if (m_used == m_first && m_used >= kCardBatchSegmentLimit) {
    m_used = 0;
    m_first = 0;
  }
  if (m_used == m_segments.size()) {
    Segment fresh;
    fresh.batch = vitrel::MakeSmart<zrc::TextRenderBatch>();
    fresh.batch->setVertexKind(kCardVertexKind);
    m_segments.push_back(std::move(fresh));
  }
  Segment& segment = m_segments[m_used++];
  emptySegment(segment);
  return segment;
}

void MapCardVertexBatch::emptySegment(Segment& segment) {
  segment.batch->clear();
  segment.texture.Reset();
  for (uint32_t i = 0; i < segment.pageCount; ++i) segment.pages[i].Reset();
  segment.pageCount = 0;
  segment.premultiplied = false;
  segment.colorsFixed = false;
  // The records stay where they are: the reservations of the next frame
  // that match the log take them back.
  segment.reservations = 0;
  segment.intact = true;
  segment.unkeyed = false;
}

float* MapCardVertexBatch::reserve(uint32_t vertexCount, const uint16_t* indexes, uint32_t indexCount,
                                   vitrel::Texture* texture, CardBatchColors colors, uint64_t key, bool* kept) {
  return reserveRecords(vertexCount, indexes, indexCount, texture, colors, nullptr, nullptr, key, kept,
                        key == kCardRecordNoKey);
}

float* MapCardVertexBatch::reserveRecords(uint32_t vertexCount, const uint16_t* indexes, uint32_t indexCount,
                                          vitrel::Texture* texture, CardBatchColors colors, vitrel::Texture* page,
                                          float* type, uint64_t key, bool* kept, bool zero) {
  if (kept != nullptr) *kept = false;
  if (vertexCount == 0 || indexes == nullptr || indexCount == 0 || indexCount % kTriangleIndexes != 0) return nullptr;
  if (vertexCount > kCardVertexMaxPerSegment) return nullptr;
  for (uint32_t i = 0; i < indexCount; ++i) {
    if (indexes[i] >= vertexCount) return nullptr;
  }
  Segment* segment = m_used > m_first ? &m_segments[m_used - 1] : nullptr;
  const bool full = segment != nullptr && (segment->batch->vertexCount() + vertexCount > kCardVertexMaxPerSegment ||
                                           !segment->batch->canAppendIndices(indexCount));
  const bool otherTexture =
      segment != nullptr && texture != nullptr && segment->texture && segment->texture.Get() != texture;
  const bool premultiplied = colors == CardBatchColors::kPremultiplied;
  const bool otherColors = segment != nullptr && colors != CardBatchColors::kAny && segment->colorsFixed &&
                           segment->premultiplied != premultiplied;
  const auto pageIndex = [page](const Segment& s) -> uint32_t {
    for (uint32_t i = 0; i < s.pageCount; ++i) {
      if (s.pages[i].Get() == page) return i;
    }
    return kCardBatchGlyphPages;
  };
  const bool noPage = segment != nullptr && page != nullptr && segment->pageCount == kCardBatchGlyphPages &&
                      pageIndex(*segment) == kCardBatchGlyphPages;
  if (segment == nullptr || full || otherTexture || otherColors || noPage) segment = &startSegment();
  if (texture != nullptr && !segment->texture) segment->texture = texture;
  if (page != nullptr) {
    uint32_t slot = pageIndex(*segment);
    if (slot == kCardBatchGlyphPages) {
      slot = segment->pageCount++;
      segment->pages[slot] = page;
    }
    if (type != nullptr) *type = static_cast<float>(slot + 1);
  }
  // The first record fixes the segment's colours; shapes write straight
  // ones into a segment nothing fixed yet.
  if (!segment->colorsFixed) {
    segment->premultiplied = premultiplied;
    segment->colorsFixed = true;
  }
  zrc::TextRenderBatch& batch = *segment->batch;
  // The same reservation at the same place as in the frame before, every
  // one before it kept too: its records and indexes are still there.
  const size_t at = segment->reservations;
  if (key != kCardRecordNoKey && segment->intact && at < segment->log.size()) {
    const Segment::Reservation& before = segment->log[at];
    uint8_t* records = before.key == key && before.vertices == vertexCount && before.indexes == indexCount
                           ? batch.keepNext(vertexCount, indexCount)
                           : nullptr;
    if (records != nullptr) {
      ++segment->reservations;
      m_recordsKept += vertexCount;
      if (kept != nullptr) *kept = true;
      return reinterpret_cast<float*>(records);
    }
  }
  // From here on the segment holds other records than before.
  segment->intact = false;
  segment->log.resize(at);
  segment->log.push_back(Segment::Reservation{key, vertexCount, indexCount});
  ++segment->reservations;
  segment->written = true;
  if (key == kCardRecordNoKey) segment->unkeyed = true;
  m_recordsWritten += vertexCount;
  const uint16_t base = static_cast<uint16_t>(batch.vertexCount());
  uint8_t* slots = batch.reserveVertices(vertexCount, zero);
  batch.appendIndices(indexes, indexCount, base);
  return reinterpret_cast<float*>(slots);
}

bool MapCardVertexBatch::drawsAsBefore(const Segment& segment, vitrel::Texture* texture, int32_t blend) {
  const zrc::TextRenderBatch& batch = *segment.batch;
  for (uint32_t i = 0; i < kCardBatchGlyphPages; ++i) {
    if (segment.drawnPages[i] != (i < segment.pageCount ? segment.pages[i].Get() : nullptr)) return false;
  }
  if (!segment.renderer || segment.drawnTexture.Get() != texture || segment.drawnBlend != blend) return false;
  if (batch.vertexCount() != segment.drawnVertexCount || batch.indexCount() != segment.drawnIndexCount) return false;
  // Records of no key are compared with the bytes drawn; keyed ones are
  // what was drawn when nothing was written since and every reservation
  // drawn was kept.
  if (segment.unkeyed) {
    return segment.drawnBytesKept && segment.drawnVertices.size() == batch.vertexBytes() &&
           segment.drawnIndexes.size() == batch.indexCount() &&
           memcmp(segment.drawnVertices.data(), batch.vertexData(), batch.vertexBytes()) == 0 &&
           memcmp(segment.drawnIndexes.data(), batch.indexData(), batch.indexCount() * sizeof(uint16_t)) == 0;
  }
  return !segment.written && segment.reservations == segment.drawnReservations;
}

int32_t MapCardVertexBatch::flush(vitrel::LayoutParameter* layout, bool fboMode) {
  vitrel::RenderSystem* rs = layout != nullptr ? layout->GetRenderSystem() : nullptr;
  int32_t queued = 0;
  for (size_t i = m_first; rs != nullptr && i < m_used; ++i) {
    Segment& segment = m_segments[i];
    if (segment.batch->triangleCount() == 0) continue;
    // The technique samples seven textures: the image's first, the glyph
    // pages after it (no glyph records here). A segment of shapes alone
    // samples nothing, but every slot needs a texture.
    vitrel::Texture* texture = segment.texture ? segment.texture.Get() : blankTexture(rs);
    if (texture == nullptr) continue;
    // Premultiplied colours add their own share (into a frame buffer too:
    // its target starts transparent, so colour and alpha compose alike).
    const int32_t blend = segment.premultiplied ? kCardImageBlendPremultiplied
                          : fboMode             ? kCardShapeBlendPresetFbo
                                                : kCardShapeBlendPreset;
    if (!drawsAsBefore(segment, texture, blend)) {
      segment.renderer.Reset();
      auto renderer = vitrel::SmartPtr<zrc::IconTextRenderer>::Adopt(new zrc::IconTextRenderer());
      if (!renderer->Initialize(rs)) continue;
      // Records are in clip space; only glyph records would use the matrix.
      renderer->setMatrix(vitrel::Matrix4x4f::Identity().m);
      if (!renderer->bindBatch(rs, *segment.batch)) continue;
      // The image in slot 0, the glyph pages after it; unused slots sample
      // the image.
      vitrel::Texture* textures[kCardBatchTextureSlots];
      for (uint32_t t = 0; t < kCardBatchTextureSlots; ++t) {
        textures[t] = t > 0 && t <= segment.pageCount ? segment.pages[t - 1].Get() : texture;
      }
      renderer->setTextures(textures, kCardBatchTextureSlots);
      renderer->setRenderStateWord(zrc::kTextRenderStateWord);
      renderer->GetStateDescr().SetBlendPreset(blend);
      renderer->GetStateDescr().SetDepthStencilPreset(0);
      renderer->SetBlended(true);
      vitrel::CommandToken token(kCardShapeOrderKey);
      token.key = kCardShapeTokenKey;
      token.flags = static_cast<int64_t>(reinterpret_cast<uintptr_t>(renderer.Get()));
      renderer->SetCommandToken(token);
      segment.renderer = renderer;
      segment.drawnTexture = texture;
      segment.drawnBlend = blend;
      for (uint32_t t = 0; t < kCardBatchGlyphPages; ++t) {
        segment.drawnPages[t] = t < segment.pageCount ? segment.pages[t].Get() : nullptr;
      }
      const zrc::TextRenderBatch& batch = *segment.batch;
      segment.drawnReservations = segment.reservations;
      segment.drawnVertexCount = batch.vertexCount();
      segment.drawnIndexCount = batch.indexCount();
      segment.drawnBytesKept = segment.unkeyed;
      if (segment.unkeyed) {
        segment.drawnVertices.assign(batch.vertexData(), batch.vertexData() + batch.vertexBytes());
        segment.drawnIndexes.assign(batch.indexData(), batch.indexData() + batch.indexCount());
      }
      ++m_renderersMade;
    }
    segment.written = false;
    layout->AddRenderer(segment.renderer.Get());
    ++queued;
  }
  m_first = m_used;
  return queued;
}

vitrel::Texture* MapCardVertexBatch::blankTexture(vitrel::RenderSystem* rs) {
  if (m_blank) return m_blank.Get();
  static const uint8_t kWhite[4] = {255, 255, 255, 255};
  auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs->CreateTexture());
  if (!texture || texture->Create(vitrel::TextureDesc(1, 1, vitrel::kFormatCodeRGBA8), kWhite) != 0) return nullptr;
  m_blank = texture;
  return m_blank.Get();
}

void MapCardVertexBatch::clear() {
  m_first = 0;
  for (size_t i = 0; i < m_used; ++i) emptySegment(m_segments[i]);
  m_used = 0;
}

void MapCardVertexBatch::setGlyphSource(int32_t engineId, glyph::RenderRS* raster) {
  // The glyph places found so far hold while the source and its atlas
  // version do (a new version empties them at the next build).
  if (raster == m_raster && engineId == m_glyphEngine && m_glyphSourceSet) return;
  m_raster = raster;
  m_glyphEngine = engineId;
  m_glyphSourceSet = true;
  m_glyphs.setEngine(engineId, raster);
}

void MapCardVertexBatch::buildText(const glyph::TextLayoutSpan& span, const zrc::CardTextStyle& style,
                                   const vitrel::Matrix4x4f& transform, const int32_t fillOffsets[4],
                                   const int32_t borderOffsets[4], float alpha) {
  m_glyphs.buildSpanInto(span, &style, transform, fillOffsets, borderOffsets, alpha, m_haloBatches, m_letterBatches,
                         m_colorBatches);
  ++m_textBuilds;
}

bool MapCardVertexBatch::addText(const glyph::TextLayoutSpan& span, const zrc::CardTextStyle& style,
                                 const vitrel::Matrix4x4f& transform, const int32_t fillOffsets[4],
                                 const int32_t borderOffsets[4], float alpha, uint64_t key, CardTextRecords* records) {
  if (m_raster == nullptr) return false;
  const int32_t version = m_raster->getCacheVersion();
  const bool keyed = key != kCardRecordNoKey && records != nullptr;
  if (keyed && records->key == key && records->raster == m_raster && records->engineId == m_glyphEngine &&
      records->atlasVersion == version) {
    return replayText(span, style, transform, fillOffsets, borderOffsets, alpha, *records);
  }
  if (records != nullptr) records->forget();
  buildText(span, style, transform, fillOffsets, borderOffsets, alpha);
  // Records are kept only of a text the atlas placed whole, under the
  // version it was built with.
  CardTextRecords* noted =
      keyed && m_glyphs.lastBuildPlacedAll() && m_raster->getCacheVersion() == version ? records : nullptr;
  // Every halo under every letter, as the text renderers draw them.
  for (const auto& entry : m_haloBatches) {
    if (!addGlyphPart(*entry.second, noted, true, entry.first)) return false;
  }
  for (const auto& entry : m_letterBatches) {
    if (!addGlyphPart(*entry.second, noted, false, entry.first)) return false;
  }
  for (const auto& entry : m_colorBatches) {
    if (!addColorGlyphRecords(*entry.second, alpha)) return false;
  }
  if (noted != nullptr) {
    noted->key = key;
    noted->raster = m_raster;
    noted->engineId = m_glyphEngine;
    noted->atlasVersion = version;
  }
  return true;
}

bool MapCardVertexBatch::replayText(const glyph::TextLayoutSpan& span, const zrc::CardTextStyle& style,
                                    const vitrel::Matrix4x4f& transform, const int32_t fillOffsets[4],
                                    const int32_t borderOffsets[4], float alpha, CardTextRecords& records) {
  bool built = false;
  for (const CardTextRecords::Part& part : records.parts) {
    bool kept = false;
    float type = 0.0f;
    float* out = reserveRecords(part.vertexCount, records.indexes.data() + part.firstIndex, part.indexCount, nullptr,
                                CardBatchColors::kPremultiplied, part.page.Get(), &type, part.key, &kept, false);
    if (out == nullptr) {
      records.forget();
      return false;
    }
    if (kept) continue;
    // The records moved in the batch: the same inputs build the same
    // glyphs, written at their new place.
    if (!built) {
      buildText(span, style, transform, fillOffsets, borderOffsets, alpha);
      built = true;
    }
    const zrc::OwnedTextBatchMap& map = part.halo ? m_haloBatches : m_letterBatches;
    const auto found = map.find(part.texId);
    const zrc::TextRenderBatch* glyphs = found != map.end() ? found->second.Get() : nullptr;
    if (glyphs == nullptr || glyphs->vertexCount() != part.vertexCount || glyphs->indexCount() != part.indexCount ||
        glyphs->getTexture() != part.page.Get()) {
      // The atlas answered otherwise than for the kept records: nothing is
      // drawn from the reservation, and the next frame builds anew.
      memset(out, 0, size_t{part.vertexCount} * kCardVertexBytes);
      records.forget();
      return false;
    }
    writeGlyphRecords(out, *glyphs, type);
  }
  return true;
}

namespace {

// Where a record's elements are: the kind-2 glyph records and the card's.
struct GlyphRecord {
  uint32_t position, color, texCoord, border, sdf;
};
constexpr GlyphRecord kGlyphIn = {0, 12, 16, 24, 28};
// Card records: position, colour, uv, halo colour, distance parameters
// (base size, size, halo width, halo share), edge parameters (fill edge,
// fill offset), type.
constexpr uint32_t kCardPositionFloat = 0;
constexpr uint32_t kCardColorFloat = 3;
constexpr uint32_t kCardUvFloat = 4;
constexpr uint32_t kCardBorderFloat = 6;
constexpr uint32_t kCardSdfFloat = 7;
constexpr uint32_t kCardEdgeFloat = 11;
constexpr uint32_t kCardTypeFloat = 13;
// A glyph's distance field has its outline at 0.5 of the atlas's 48 px.
constexpr float kGlyphAtlasSize = 48.0f;
constexpr float kGlyphFillEdge = 0.5f;
constexpr uint32_t kColorGlyphStride = 20;
constexpr uint32_t kColorGlyphTexCoord = 12;

}  // namespace

bool MapCardVertexBatch::addGlyphRecords(const zrc::TextRenderBatch& glyphs) {
  return addGlyphPart(glyphs, nullptr, false, 0);
}

bool MapCardVertexBatch::addGlyphPart(const zrc::TextRenderBatch& glyphs, CardTextRecords* records, bool halo,
                                      uint32_t texId) {
  if (glyphs.triangleCount() == 0) return true;
  if (glyphs.getTexture() == nullptr || glyphs.vertexKind() != 2) return false;
  const uint32_t vertexCount = static_cast<uint32_t>(glyphs.vertexCount());
  const uint32_t indexCount = static_cast<uint32_t>(glyphs.indexCount());
  const uint64_t key = records != nullptr ? NextCardRecordKey() : kCardRecordNoKey;
  float type = 0.0f;
  float* out = reserveRecords(vertexCount, glyphs.indexData(), indexCount, nullptr, CardBatchColors::kPremultiplied,
                              glyphs.getTexture(), &type, key, nullptr, false);
  if (out == nullptr) {
    if (records != nullptr) records->forget();
    return false;
  }
  writeGlyphRecords(out, glyphs, type);
  if (records != nullptr) {
    CardTextRecords::Part part;
    part.key = key;
    part.halo = halo;
    part.texId = texId;
    part.page = glyphs.getTexture();
    part.vertexCount = vertexCount;
    part.firstIndex = static_cast<uint32_t>(records->indexes.size());
    part.indexCount = indexCount;
    records->indexes.insert(records->indexes.end(), glyphs.indexData(), glyphs.indexData() + indexCount);
    records->parts.push_back(std::move(part));
  }
  return true;
}

void MapCardVertexBatch::writeGlyphRecords(float* out, const zrc::TextRenderBatch& glyphs, float type) {
  const uint8_t* in = glyphs.vertexData();
  for (size_t v = 0; v < glyphs.vertexCount(); ++v, in += glyphs.stride(), out += kCardVertexFloats) {
    float sdf[3];
    memcpy(out + kCardPositionFloat, in + kGlyphIn.position, 3 * sizeof(float));
    memcpy(out + kCardColorFloat, in + kGlyphIn.color, 4);
    memcpy(out + kCardUvFloat, in + kGlyphIn.texCoord, 2 * sizeof(float));
    memcpy(out + kCardBorderFloat, in + kGlyphIn.border, 4);
    memcpy(sdf, in + kGlyphIn.sdf, sizeof sdf);
    // (weight offset, size, halo width) become the atlas size, the size,
    // the halo width and a whole halo, and the fill edge with its offset.
    out[kCardSdfFloat] = kGlyphAtlasSize;
    out[kCardSdfFloat + 1] = sdf[1];
    out[kCardSdfFloat + 2] = sdf[2];
    out[kCardSdfFloat + 3] = 1.0f;
    out[kCardEdgeFloat] = kGlyphFillEdge;
    out[kCardEdgeFloat + 1] = sdf[0];
    out[kCardTypeFloat] = type;
  }
}

bool MapCardVertexBatch::addColorGlyphRecords(const zrc::TextRenderBatch& glyphs, float alpha) {
  if (glyphs.triangleCount() == 0) return true;
  if (glyphs.getTexture() == nullptr || glyphs.vertexKind() != 3 || glyphs.stride() != kColorGlyphStride) return false;
  float* out = reserveRecords(static_cast<uint32_t>(glyphs.vertexCount()), glyphs.indexData(),
                              static_cast<uint32_t>(glyphs.indexCount()), glyphs.getTexture(),
                              CardBatchColors::kStraight, nullptr, nullptr, kCardRecordNoKey, nullptr, false);
  if (out == nullptr) return false;
  const uint8_t* in = glyphs.vertexData();
  for (size_t v = 0; v < glyphs.vertexCount(); ++v, in += glyphs.stride(), out += kCardVertexFloats) {
    memcpy(out + kCardPositionFloat, in, 3 * sizeof(float));
    out[kCardColorFloat] = 0.0f;
    memcpy(out + kCardUvFloat, in + kColorGlyphTexCoord, 2 * sizeof(float));
    out[kCardBorderFloat] = 0.0f;
    // The colour raster's texels times (1, 1, 1, alpha).
    out[kCardSdfFloat] = 1.0f;
    out[kCardSdfFloat + 1] = 1.0f;
    out[kCardSdfFloat + 2] = 1.0f;
    out[kCardSdfFloat + 3] = alpha;
    out[kCardEdgeFloat] = 0.0f;
    out[kCardEdgeFloat + 1] = 0.0f;
    out[kCardTypeFloat] = kCardVertexTypeImage;
  }
  return true;
}

}  // namespace veld
