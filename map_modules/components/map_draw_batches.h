// Batched drawing of scene components: a draw list that items of one
// overlay fill with their coloured meshes and that goes into a frame as one
// batched draw, and a card batch that collects the cards of one draw pass.
//
// Draw list meshes: vertices of 28 bytes (position x, y, z and colour r, g,
// b, a as floats), placed against the list's camera (positions relative to
// its origin) and 16-bit indexes into each mesh. The list merges them into
// batches of at most 65,535 vertices; submitting queues one renderer per
// batch (one for up to 2,730 boxes) drawn with the per-vertex colour
// technique, and empties the list.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace veld {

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

// Placeholder: no card renderer takes batches yet; the entries stay with
// the batch so that its owner can see what one draw pass collected.
class CardBatch {
 public:
  void begin() {
    m_entries.clear();
    m_open = true;
  }
  void add(const CardBatchEntry& entry) {
    if (m_open) m_entries.push_back(entry);
  }
  void end() { m_open = false; }
  bool isOpen() const { return m_open; }
  const std::vector<CardBatchEntry>& entries() const { return m_entries; }
  // Placeholder: no card renderer takes batches; answers false.
  bool submit(vitrel::LayoutParameter* layout, int32_t renderKey) {
    (void)layout;
    (void)renderKey;
    return false;
  }

 private:
  std::vector<CardBatchEntry> m_entries;
  bool m_open = false;
};

}  // namespace veld
