// The vertex and index accumulator of text quads. Glyph quads of one atlas
// page go into one batch; its vertices and 16-bit indices become one vertex
// buffer, one index buffer and one draw.
//
// Vertices are interleaved records of one of four kinds (stride in bytes):
//   1  position (3 floats), colour (4 bytes), texture coordinate (2 floats)  24
//   2  kind 1 + border colour (4 bytes), distance-field parameters (3 floats) 40
//   3  position, texture coordinate                                           20
//   4  kind 2 with 4 distance-field floats, weights (2 floats), type (1 float) 56
// Each quad is four vertices (top-left, bottom-left, bottom-right, top-right)
// and the indices 0, 1, 2, 0, 2, 3 from its first vertex. Callers keep a
// batch at kMaxIndices indices at most and start a new one before that.
//
// Not thread-safe: a batch is built on the logic thread and read there when
// its buffers are made.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace vitrel {
class Texture;
}  // namespace vitrel

namespace zrc {

class TextRenderBatch : public vitrel::RefCounted {
 public:
  // The most indices one batch may hold (16-bit indices).
  static constexpr size_t kMaxIndices = 65534;
  static constexpr size_t kMaxElements = 7;
  static constexpr uint8_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

  // The element codes of the vertex kinds.
  enum ElementCode : uint8_t {
    kElementPosition = 0,    // 3 floats
    kElementTexCoord = 1,    // 2 floats
    kElementColor = 2,       // 4 bytes r, g, b, a
    kElementSdfParams4 = 3,  // 4 floats
    kElementType = 4,        // 1 float
    kElementSdfParams3 = 5,  // 3 floats
  };

  // Growth mode 0 suits small per-label batches, 1 large shared ones.
  explicit TextRenderBatch(int growthMode = 0);
  ~TextRenderBatch() override;

  // Empties the vertices and indices, keeping their capacity, kind and
  // texture (a batch reused from frame to frame).
  void clear();

  // Kinds 1 to 4; other values are refused (false, nothing changes). A
  // filled batch switched to a kind of another stride is emptied: its
  // records would no longer read right.
  bool setVertexKind(int kind);
  // Kind 2 when `sdf`, else kind 1.
  void setSdfVertexKind(bool sdf) { setVertexKind(sdf ? 2 : 1); }
  int vertexKind() const { return kind_; }

  // One vertex at a time: begin (a zeroed record), set its attributes, end.
  // Every fourth end appends the quad's six indices.
  void beginVertex();
  void setPosition(float x, float y, float z);
  void setTexCoord(float u, float v);
  void endVertex();
  // Four kind-2 records and the quad's indices at once; the records (4 x 40
  // bytes, zeroed unless `zero` is false, for callers that write every
  // byte) are written through the returned pointer, valid until the next
  // append. Null unless the batch is of kind 2.
  uint8_t* reserveQuad(bool zero = true) {
    if (kind_ != 2) return nullptr;
    if (vertexCount_ + 4 > vertexCapacity_) growVertices(4, true);
    uint8_t* quad = vertexAt(vertexCount_);
    if (zero) memset(quad, 0, 4 * stride_);
    appendQuadIndices(vertexCount_);
    vertexCount_ += 4;
    return quad;
  }
  // `n` records of the batch's kind, written by the caller through the
  // returned pointer (valid until the next append); no indices. Zeroed
  // unless `zero` is false (callers that write every byte).
  uint8_t* reserveVertices(size_t n, bool zero = true);
  // Takes the next `vertices` records and `indices` indices back as the
  // batch held them before its last clear, unwritten (for a caller that
  // knows they hold what it would write): the first of those records.
  // Null, with nothing changed, past the records and indices the batch has
  // room for.
  uint8_t* keepNext(size_t vertices, size_t indices);
  // Appends the vertices and indices of `other`, its indices raised by the
  // vertices held before. False (nothing changes) for another kind.
  bool appendBatch(const TextRenderBatch& other);

  const uint8_t* vertexData() const { return vertices_.data(); }
  size_t vertexBytes() const { return vertexCount_ * stride_; }
  size_t vertexCount() const { return vertexCount_; }
  size_t vertexCapacity() const { return vertexCapacity_; }
  const uint16_t* indexData() const { return indices_.data(); }
  size_t indexBytes() const { return indexCount_ * sizeof(uint16_t); }
  size_t indexCount() const { return indexCount_; }
  size_t indexCapacity() const { return indexCapacity_; }
  size_t triangleCount() const { return indexCount_ / 3; }
  // Whether `n` more indices still fit the 16-bit budget.
  bool canAppendIndices(size_t n) const { return indexCount_ + n <= kMaxIndices; }

  size_t elementCount() const { return elementCount_; }
  const uint32_t* elementOffsets() const { return offsets_; }
  const uint8_t* elementCodes() const { return codes_; }
  uint32_t stride() const { return stride_; }

  // Not owned.
  void setTexture(vitrel::Texture* texture) { texture_ = texture; }
  vitrel::Texture* getTexture() const { return texture_; }

  // Writes `color` into element 1 and `borderColor` into element 3 of every
  // vertex (bytes r, g, b, a); kinds 2 and 4 only.
  void recolor(const uint8_t color[4], const uint8_t borderColor[4]);
  // Writes positions (3 floats each) and texture coordinates (2 floats
  // each) of every vertex from arrays of vertexCount() entries (either may
  // be null), and, for kind 4, `type` into each vertex's type element.
  void writeVertices(const float* positions, const float* texCoords, float type);
  // Every position becomes m x position (affine) minus `origin`; the
  // bounding box is recomputed from the results (empty batch: all 0).
  void transformPositions(const vitrel::Matrix4x4f& m, const vitrel::Vector3f& origin);

  // min x, y, z, max x, y, z.
  const float* bounds() const { return bounds_; }
  void setReferencePosition(double x, double y, double z);
  const double* referencePosition() const { return reference_; }

  // Indices with `base` added to each (16 bits, wrapping like the GPU's).
  void appendIndices(const uint16_t* indices, size_t n, uint16_t base);

 private:
  void growVertices(size_t n, bool block);
  void growIndices(size_t n);
  uint8_t* vertexAt(size_t i) { return vertices_.data() + i * stride_; }
  void appendQuadIndices(size_t firstVertex) {
    if (indexCount_ + 6 > indexCapacity_) growIndices(6);
    uint16_t* out = indices_.data() + indexCount_;
    indexCount_ += 6;
    const uint16_t base = static_cast<uint16_t>(firstVertex);
    for (size_t i = 0; i < 6; ++i) out[i] = static_cast<uint16_t>(kQuadIndices[i] + base);
  }
  int texCoordElement() const { return kind_ == 3 ? 1 : 2; }

  int growthMode_;
  int kind_ = 0;
  size_t elementCount_ = 0;
  uint8_t codes_[kMaxElements] = {};
  uint32_t offsets_[kMaxElements] = {};
  uint32_t stride_ = 0;

  std::vector<uint8_t> vertices_;  // vertexCapacity_ records, vertexCount_ used
  size_t vertexCount_ = 0;
  size_t vertexCapacity_ = 0;
  int quadVertex_ = 0;  // vertices of the current quad ended so far (0..3)
  bool inVertex_ = false;

  std::vector<uint16_t> indices_;  // indexCapacity_ entries, indexCount_ used
  size_t indexCount_ = 0;
  size_t indexCapacity_ = 0;

  vitrel::Texture* texture_ = nullptr;
  double reference_[3] = {0.0, 0.0, 0.0};
  float bounds_[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace zrc
