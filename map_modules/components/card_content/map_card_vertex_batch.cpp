#include "map_modules/components/card_content/map_card_vertex_batch.h"

#include <string.h>

#include "map_modules/components/card_content/map_image_marker.h"
#include "map_modules/components/card_content/map_shape_marker.h"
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

}  // namespace

MapCardVertexBatch::MapCardVertexBatch() {}
MapCardVertexBatch::~MapCardVertexBatch() {}

MapCardVertexBatch::Segment& MapCardVertexBatch::startSegment() {
  if (m_used == m_segments.size()) {
    Segment fresh;
    fresh.batch = vitrel::MakeSmart<zrc::TextRenderBatch>();
    fresh.batch->setVertexKind(kCardVertexKind);
    m_segments.push_back(std::move(fresh));
  }
  Segment& segment = m_segments[m_used++];
  segment.batch->clear();
  segment.texture.Reset();
  segment.premultiplied = false;
  segment.colorsFixed = false;
  return segment;
}

float* MapCardVertexBatch::reserve(uint32_t vertexCount, const uint16_t* indexes, uint32_t indexCount,
                                   vitrel::Texture* texture, CardBatchColors colors) {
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
  if (segment == nullptr || full || otherTexture || otherColors) segment = &startSegment();
  if (texture != nullptr && !segment->texture) segment->texture = texture;
  // The first record fixes the segment's colours; shapes write straight
  // ones into a segment nothing fixed yet.
  if (!segment->colorsFixed) {
    segment->premultiplied = premultiplied;
    segment->colorsFixed = true;
  }
  zrc::TextRenderBatch& batch = *segment->batch;
  const uint16_t base = static_cast<uint16_t>(batch.vertexCount());
  uint8_t* slots = batch.reserveVertices(vertexCount);
  batch.appendIndices(indexes, indexCount, base);
  return reinterpret_cast<float*>(slots);
}

bool MapCardVertexBatch::drawsAsBefore(const Segment& segment, vitrel::Texture* texture, int32_t blend) {
  const zrc::TextRenderBatch& batch = *segment.batch;
  return segment.renderer && segment.drawnTexture.Get() == texture && segment.drawnBlend == blend &&
         segment.drawnVertices.size() == batch.vertexBytes() && segment.drawnIndexes.size() == batch.indexCount() &&
         memcmp(segment.drawnVertices.data(), batch.vertexData(), batch.vertexBytes()) == 0 &&
         memcmp(segment.drawnIndexes.data(), batch.indexData(), batch.indexCount() * sizeof(uint16_t)) == 0;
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
      vitrel::Texture* textures[kCardBatchTextureSlots];
      for (vitrel::Texture*& slot : textures) slot = texture;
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
      const zrc::TextRenderBatch& batch = *segment.batch;
      segment.drawnVertices.assign(batch.vertexData(), batch.vertexData() + batch.vertexBytes());
      segment.drawnIndexes.assign(batch.indexData(), batch.indexData() + batch.indexCount());
      ++m_renderersMade;
    }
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
  for (size_t i = 0; i < m_used; ++i) {
    m_segments[i].batch->clear();
    m_segments[i].texture.Reset();
    m_segments[i].premultiplied = false;
    m_segments[i].colorsFixed = false;
  }
  m_used = 0;
}

}  // namespace veld
