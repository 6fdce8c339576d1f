// Image batches: textured triangles that labels, point overlays and card
// images add over a layout pass, grouped by a draw-depth key (the frame
// depth base when added, and a group value of the caller's) and by
// texture. A flush turns every group into one TECH_CARD_IMAGE_BATCH
// renderer, highest key first, and empties the set (keeping the entries
// and arrays of the groups it drew for the next pass).
//
// A group never passes 65,535 vertices (16-bit indexes): quads that would
// take it past start a new batch of the same key and texture.
//
// Without a lock the set belongs to one thread (the view's logic thread);
// made with a lock it may be filled from several threads, and the lock
// covers adding, state setting and flushing.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <vector>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/system/render_states.h"

namespace vitrel {
class Framework;
class LayoutParameter;
class Texture;
}  // namespace vitrel

namespace veld {

// One vertex of the batch technique (44 bytes).
struct CardBatchVertex {
  float position[3];
  float texcoord[2];
  float color[4];
  float blendMode;
  float blendAlpha;
};
static_assert(sizeof(CardBatchVertex) == 44, "the batch technique reads 44-byte vertices");

inline constexpr uint32_t kCardBatchVertexStride = sizeof(CardBatchVertex);
inline constexpr uint32_t kCardBatchMaxVertices = 65535;
inline constexpr uint32_t kCardBatchInitialVertices = 100;
inline constexpr uint32_t kCardBatchInitialIndexes = 150;
// Emptied batches kept for later passes.
inline constexpr size_t kCardBatchSpareLimit = 64;
// A preset of -1 uses the set's description.
inline constexpr int32_t kCardBatchNoPreset = -1;

class MapImageBatchSet {
 public:
  explicit MapImageBatchSet(bool withLock);
  ~MapImageBatchSet();
  MapImageBatchSet(const MapImageBatchSet&) = delete;
  MapImageBatchSet& operator=(const MapImageBatchSet&) = delete;

  // The first caller of a pass decides the states of the whole pass.
  void setRenderStates(const vitrel::RasterizerDesc& raster, const vitrel::BlendDesc& blend,
                       const vitrel::DepthStencilDesc& depthStencil);
  // Appends the triangles (indexes into `vertices`) under the current frame
  // depth base and `group`. Nothing for a null texture, no vertices or
  // indexes, an index count that is no multiple of 3, an index past the
  // vertices or more vertices than one batch holds.
  void addQuads(vitrel::Texture* texture, const CardBatchVertex* vertices, uint32_t vertexCount,
                const uint16_t* indexes, uint32_t indexCount, uint32_t group, int32_t rasterPreset,
                int32_t blendPreset);
  // Queues one renderer per batch into `layout` with `orderKey` and empties
  // the set; nothing (the batches stay) without a framework, before the
  // states were set or without batches. Returns the renderers queued.
  int32_t flush(vitrel::Framework* framework, vitrel::LayoutParameter* layout, int64_t orderKey);

  size_t batchCount() const;
  // The depth keys and textures the set keeps entries for: a flush keeps
  // those of its pass, emptied, for the next pass (which then adds to them
  // without making map entries again) and drops those its pass left unused.
  size_t keptEntries() const;
  bool statesSet() const { return m_statesSet; }

 private:
  struct QuadBatch {
    std::vector<CardBatchVertex> vertices;
    std::vector<uint16_t> indexes;
    int32_t rasterPreset = kCardBatchNoPreset;
    int32_t blendPreset = kCardBatchNoPreset;
    vitrel::SmartPtr<vitrel::Texture> texture;
  };
  // Batches of one texture, in the order they were started.
  using TextureBatches = std::map<vitrel::Texture*, std::vector<QuadBatch>>;

  bool emit(vitrel::Framework* framework, vitrel::LayoutParameter* layout, int64_t orderKey, uint64_t key,
            QuadBatch* batch);

  std::map<uint64_t, TextureBatches> m_batches;
  // Emptied batches whose arrays the next passes take again.
  std::vector<QuadBatch> m_spare;
  // Batches started since the last flush.
  size_t m_pending = 0;
  TextureBatches* m_lastEntry = nullptr;
  uint64_t m_lastKey = 0;
  vitrel::RasterizerDesc m_rasterState;
  vitrel::BlendDesc m_blendState;
  vitrel::DepthStencilDesc m_depthStencilState;
  bool m_statesSet = false;
  std::unique_ptr<qtk::Mutex> m_lock;
};

}  // namespace veld
