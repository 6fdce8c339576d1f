// The vertex batch of one card: the card's shapes (and images) written as
// 56-byte records of the atlas-text vertex kind, already in clip space, so
// that a card draws with a few draws of the icon text technique instead of
// one renderer per element. Records of shapes end in type -1, of images in
// type 0. A segment holds at most 65,535 vertices and one image texture; a
// new one starts before either would be passed. Logic thread only.
#pragma once

#include <stdint.h>

#include <vector>

#include "glyph/render/text_render_batch.h"
#include "glyph/render/text_renderers.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class LayoutParameter;
class RenderSystem;
class Texture;
}  // namespace vitrel

namespace veld {

// One record of the batch (the atlas-text kind 4).
inline constexpr uint32_t kCardVertexFloats = 14;
inline constexpr uint32_t kCardVertexBytes = kCardVertexFloats * sizeof(float);
inline constexpr uint32_t kCardVertexMaxPerSegment = 65535;
// The record's type: a shape vertex or an image vertex.
inline constexpr float kCardVertexTypeShape = -1.0f;
inline constexpr float kCardVertexTypeImage = 0.0f;

class MapCardVertexBatch {
 public:
  MapCardVertexBatch();
  ~MapCardVertexBatch();
  MapCardVertexBatch(const MapCardVertexBatch&) = delete;
  MapCardVertexBatch& operator=(const MapCardVertexBatch&) = delete;

  // Room for `vertexCount` zeroed records and the triangles `indexes`
  // (indexes into those records; the batch adds the vertices before them).
  // Images pass their texture: a segment keeps one. Null, with nothing
  // changed, for no vertices or indexes, an index count that is no multiple
  // of 3, an index past the vertices or more vertices than a segment holds.
  // The pointer stays valid until the next reserve.
  float* reserve(uint32_t vertexCount, const uint16_t* indexes, uint32_t indexCount, vitrel::Texture* texture);

  // One renderer per filled segment into `layout`, in the order of the
  // card's elements (the shapes' command order, blended as the shapes are:
  // into a frame buffer when `fboMode`); empties the batch, keeping its
  // arrays. Returns the renderers queued.
  int32_t flush(vitrel::LayoutParameter* layout, bool fboMode);

  size_t segmentCount() const { return m_used; }
  // The segment `i` (< segmentCount()).
  const zrc::TextRenderBatch& segment(size_t i) const { return *m_segments[i].batch; }
  vitrel::Texture* segmentTexture(size_t i) const { return m_segments[i].texture.Get(); }
  bool empty() const { return m_used == 0; }
  void clear();

 private:
  struct Segment {
    vitrel::SmartPtr<zrc::TextRenderBatch> batch;
    vitrel::SmartPtr<vitrel::Texture> texture;
  };
  Segment& startSegment();
  // A 1 × 1 white texture for segments without an image (made once).
  vitrel::Texture* blankTexture(vitrel::RenderSystem* rs);

  std::vector<Segment> m_segments;
  size_t m_used = 0;
  vitrel::SmartPtr<vitrel::Texture> m_blank;
};

}  // namespace veld
