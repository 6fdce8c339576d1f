// Batched drawing of scene components: a draw list that items of one
// overlay fill with their coloured meshes and that goes into a frame as one
// batched draw, and a card batch that collects the cards of one draw pass
// and draws their images together.
//
// Draw list meshes: vertices of 28 bytes (position x, y, z and colour r, g,
// b, a as floats), placed against the list's camera (positions relative to
// its origin) and 16-bit indexes into each mesh. The list merges them into
// batches of at most 65,535 vertices; submitting queues one renderer per
// batch (one for up to 2,730 boxes) drawn with the per-vertex colour
// technique, and empties the list.
//
// Card batches: the cards an overlay draws in one pass put their images
// into the batch's image set (MapImageBatchSet: the image quads of every
// card, grouped by depth key and texture); submitting draws them through
// CardImageBatchRenderer, one draw call per texture (and depth key), and
// empties the set. Everything else of a card draws as the card draws it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace veld {

class MapImageBatchSet;

// One draw record of a draw list: the drawing item and what it asks for.
struct DrawRecord {
  const void* source = nullptr;
  int32_t kind = 0;
};

class DrawList {
 public:
  // The only vertex layout the list draws: position and colour, floats.
  static constexpr uint32_t kVertexStride = 28;
  static constexpr uint32_t kMaxBatchVertices = 65535;
  // Buffer usage (client copy) of the per-frame batch buffers and the trace
  // id of the index buffers.
  static constexpr uint32_t kBufferUsage = 0x800000;
  static constexpr int32_t kIndexTraceId = 22;

  DrawList();
  ~DrawList();
  DrawList(const DrawList&) = delete;
  DrawList& operator=(const DrawList&) = delete;

  // The camera the meshes are placed against: its origin (what the meshes'
  // positions are relative to) and the view-projection (column-major) of
  // points relative to it.
  void setCamera(const double origin[3], const float viewProjection[16]);
  bool hasCamera() const { return m_hasCamera; }
  const double* getOrigin() const { return m_origin; }

  void add(const DrawRecord& record) { m_records.push_back(record); }
  const std::vector<DrawRecord>& records() const { return m_records; }

  // Appends one mesh: `vertexCount` vertices of `stride` bytes and
  // `indexCount` indexes into them (three per triangle). False, nothing
  // added, for missing data, a stride other than kVertexStride, an index
  // count that is no multiple of 3, an index past the mesh's vertices or a
  // mesh larger than one batch.
  bool addMesh(const void* vertices, uint32_t vertexCount, uint32_t stride, const uint16_t* indexes,
               uint32_t indexCount);
  size_t getBatchCount() const { return m_batches.size(); }
  uint32_t getVertexCount() const;
  uint32_t getIndexCount() const;

  // Queues one renderer per batch into `layout` (command token
  // `renderKey`, vertex buffers traced under `code`) and empties the list.
  // False, nothing queued, without a layout, its render system, a camera
  // or meshes, or when a buffer cannot be made.
  bool submit(vitrel::LayoutParameter* layout, int32_t renderKey, int32_t code);
  // Renderers the last submit queued.
  int32_t getSubmittedDraws() const { return m_submittedDraws; }

 private:
  struct Batch {
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indexes;
    uint32_t vertexCount = 0;
  };

  std::vector<DrawRecord> m_records;
  std::vector<Batch> m_batches;
  double m_origin[3] = {0.0, 0.0, 0.0};
  float m_viewProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool m_hasCamera = false;
  int32_t m_submittedDraws = 0;
};

// One card drawn into a batch: the drawing item and its pass.
struct CardBatchEntry {
  const void* source = nullptr;
  int32_t pass = 0;
};

class CardBatch {
 public:
  CardBatch();
  ~CardBatch();
  CardBatch(const CardBatch&) = delete;
  CardBatch& operator=(const CardBatch&) = delete;

  // Opens the batch: its entries and images of an earlier pass go.
  void begin();
  void add(const CardBatchEntry& entry) {
    if (m_open) m_entries.push_back(entry);
  }
  void end() { m_open = false; }
  bool isOpen() const { return m_open; }
  const std::vector<CardBatchEntry>& entries() const { return m_entries; }
  // Where the cards of the pass put their images while the batch is open
  // (MapMarkerRenderCtx::imageBatch); null while it is closed.
  MapImageBatchSet* images() { return m_open ? m_images.get() : nullptr; }
  // Queues the images the batch's cards put in: one CardImageBatchRenderer
  // per texture into `layout` under the order key `renderKey`. True when
  // it drew; false for a batch without images, and without a layout or its
  // framework (the images are dropped: they were for this pass).
  bool submit(vitrel::LayoutParameter* layout, int32_t renderKey);
  // Draw calls the last submit queued.
  int32_t getSubmittedDraws() const { return m_submittedDraws; }

 private:
  std::vector<CardBatchEntry> m_entries;
  std::unique_ptr<MapImageBatchSet> m_images;
  bool m_open = false;
  int32_t m_submittedDraws = 0;
};

}  // namespace veld
