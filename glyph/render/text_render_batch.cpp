/*
 * Builds indexed quad geometry in two growable lists: packed vertex records and 16-bit indices.
 * The vertex kind fixes the element offsets and the stride through which the writers reach a
 * record. Vertices arrive one at a time between beginVertex() and endVertex(), which adds indices
 * after four of them, or as blocks whose indices are supplied separately. Later passes recolor,
 * rewrite or transform the counted records in place. Counts and capacities are separate, so
 * clear() empties the batch but keeps its storage.
 */
#include "glyph/render/text_render_batch.h"

#include <string.h>

#include <algorithm>

#include "qtk/engine_assert.h"

namespace zrc {

namespace {

// Growth steps of the two lists.
constexpr size_t kIndexStepMode0 = 96;
// The steps match at six indices per four vertices: 8192 vertices are 2048 quads, hence 12288
// indices, and 64 vertices give 96.
constexpr size_t kIndexStepMode1 = 12288;
constexpr size_t kVertexStepMode1 = 8192;
constexpr size_t kVertexStep = 64;
constexpr int kGrowSmall = 0;
constexpr int kGrowLarge = 1;

// Byte size of each element code.
constexpr uint32_t kElementSize[] = {12, 8, 4, 16, 4, 12};

struct KindTable {
  uint8_t count;
  uint8_t codes[TextRenderBatch::kMaxElements];
};

// Elements of kinds 1 to 4.
constexpr KindTable kKinds[] = {
    {3, {0, 2, 1}},
    {5, {0, 2, 1, 2, 5}},
    {2, {0, 1}},
    {7, {0, 2, 1, 2, 3, 1, 4}},
};

constexpr size_t kPositionElement = 0;
constexpr size_t kColorElement = 1;
constexpr size_t kBorderElement = 3;
constexpr size_t kTypeElement = 6;
constexpr size_t kQuadVertices = 4;

}  // namespace

// Before C++17 a static constexpr array needs this definition outside the class once its address
// is used.
constexpr uint8_t TextRenderBatch::kQuadIndices[6];

TextRenderBatch::TextRenderBatch(int growthMode) : growthMode_(growthMode) { setVertexKind(1); }

TextRenderBatch::~TextRenderBatch() = default;

bool TextRenderBatch::setVertexKind(int kind) {
  if (kind < 1 || kind > 4) return false;
  const KindTable& table = kKinds[kind - 1];
  kind_ = kind;
  elementCount_ = table.count;
  uint32_t offset = 0;
  for (size_t i = 0; i < kMaxElements; ++i) {
    codes_[i] = i < table.count ? table.codes[i] : 0;
    offsets_[i] = i < table.count ? offset : 0;
    // Offsets are running sums of the element sizes. Kind 1 has codes 0, 2, 1, so offsets 0, 12,
    // 16 and stride 24; the other strides are 40, 20 and 56.
    if (i < table.count) offset += kElementSize[table.codes[i]];
  }
  if (offset != stride_ && vertexCount_ != 0) {
    // The records already written no longer match the stride; a batch
    // switched while filled starts over rather than reading them wrongly.
    vertexCount_ = 0;
    quadVertex_ = 0;
    indexCount_ = 0;
  }
  stride_ = offset;
  vertices_.resize(vertexCapacity_ * stride_);
  return true;
}

void TextRenderBatch::clear() {
  vertexCount_ = 0;
  quadVertex_ = 0;
  inVertex_ = false;
  indexCount_ = 0;
  std::fill(bounds_, bounds_ + 6, 0.0f);
}

// Ensures room for n more records without changing the count. Growth may move the storage, so
// record pointers obtained earlier must not be used afterwards. In small mode, a block of 10 at
// count 60 and capacity 64 raises the capacity to 128.
void TextRenderBatch::growVertices(size_t n, bool block) {
  if (vertexCount_ + n <= vertexCapacity_) return;
  size_t step = n;
  if (!block) {
    step = growthMode_ == kGrowLarge ? kVertexStepMode1 : kVertexStep;
  } else if (growthMode_ == kGrowLarge && n <= kVertexStepMode1) {
    step = kVertexStepMode1;
  } else if (growthMode_ == kGrowSmall) {
    step = std::max(n, kVertexStep);
  }
  vertexCapacity_ += std::max(step, vertexCount_ + n - vertexCapacity_);
  vertices_.resize(vertexCapacity_ * stride_);
}

void TextRenderBatch::growIndices(size_t n) {
  if (indexCount_ + n <= indexCapacity_) return;
  size_t step = n;
  if (growthMode_ == kGrowSmall) {
    step = std::max(n, kIndexStepMode0);
  } else if (growthMode_ == kGrowLarge) {
    step = n > kIndexStepMode1 ? n : kIndexStepMode1;
  }
  indexCapacity_ += std::max(step, indexCount_ + n - indexCapacity_);
  indices_.resize(indexCapacity_);
}

void TextRenderBatch::appendIndices(const uint16_t* indices, size_t n, uint16_t base) {
  if (n == 0) return;
  growIndices(n);
  uint16_t* out = indices_.data() + indexCount_;
  indexCount_ += n;
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint16_t>(indices[i] + base);
}

void TextRenderBatch::beginVertex() {
  growVertices(1, false);
  // Clears the record so that elements without a setter call read as zero. It stays uncounted
  // until endVertex().
  memset(vertexAt(vertexCount_), 0, stride_);
  inVertex_ = true;
}

void TextRenderBatch::setPosition(float x, float y, float z) {
  ENGINE_ASSERT(inVertex_);
  const float p[3] = {x, y, z};
  memcpy(vertexAt(vertexCount_) + offsets_[kPositionElement], p, sizeof(p));
}

void TextRenderBatch::setTexCoord(float u, float v) {
  ENGINE_ASSERT(inVertex_);
  const float t[2] = {u, v};
  memcpy(vertexAt(vertexCount_) + offsets_[texCoordElement()], t, sizeof(t));
}

void TextRenderBatch::endVertex() {
  ENGINE_ASSERT(inVertex_);
  inVertex_ = false;
  ++vertexCount_;
  if (++quadVertex_ == static_cast<int>(kQuadVertices)) {
    quadVertex_ = 0;
    // The quad is taken to be the last four records, so its vertices must be contiguous; the
    // eighth vertex gives base 4.
    appendQuadIndices(vertexCount_ - kQuadVertices);
  }
}

// Counts the n records at once and leaves filling them, and adding indices, to the caller. Without
// zero they hold whatever bytes were there.
uint8_t* TextRenderBatch::reserveVertices(size_t n, bool zero) {
  growVertices(n, true);
  uint8_t* first = vertexAt(vertexCount_);
  if (n != 0 && zero) memset(first, 0, n * stride_);
  vertexCount_ += n;
  return first;
}

// Counts records and indices already in storage, such as those left by clear(), without writing
// them. If either list lacks room, neither count changes.
uint8_t* TextRenderBatch::keepNext(size_t vertices, size_t indices) {
  if (vertices > vertexCapacity_ - vertexCount_ || indices > indexCapacity_ - indexCount_) return nullptr;
  uint8_t* first = vertexAt(vertexCount_);
  vertexCount_ += vertices;
  indexCount_ += indices;
  return first;
}

bool TextRenderBatch::appendBatch(const TextRenderBatch& other) {
  if (other.kind_ != kind_ || &other == this) return false;
  // Taken before the copy, since the other batch's indices start at its own vertex 0: with base 4,
  // index 2 becomes 6.
  const size_t base = vertexCount_;
  if (other.vertexCount_ != 0) {
    growVertices(other.vertexCount_, true);
    memcpy(vertexAt(vertexCount_), other.vertices_.data(), other.vertexCount_ * stride_);
    vertexCount_ += other.vertexCount_;
  }
  appendIndices(other.indices_.data(), other.indexCount_, static_cast<uint16_t>(base));
  return true;
}

void TextRenderBatch::recolor(const uint8_t color[4], const uint8_t borderColor[4]) {
  // Only these kinds have a border color. Elsewhere element 3 is absent or unused with offset 0,
  // and the write would land on the position.
  if (kind_ != 2 && kind_ != 4) return;
  for (size_t i = 0; i < vertexCount_; ++i) {
    uint8_t* v = vertexAt(i);
    memcpy(v + offsets_[kColorElement], color, 4);
    memcpy(v + offsets_[kBorderElement], borderColor, 4);
  }
}

void TextRenderBatch::writeVertices(const float* positions, const float* texCoords, float type) {
  for (size_t i = 0; i < vertexCount_; ++i) {
    uint8_t* v = vertexAt(i);
    if (positions != nullptr) memcpy(v + offsets_[kPositionElement], positions + 3 * i, 3 * sizeof(float));
    if (texCoords != nullptr) memcpy(v + offsets_[texCoordElement()], texCoords + 2 * i, 2 * sizeof(float));
    if (kind_ == 4) memcpy(v + offsets_[kTypeElement], &type, sizeof(float));
  }
}

void TextRenderBatch::transformPositions(const vitrel::Matrix4x4f& m, const vitrel::Vector3f& origin) {
  std::fill(bounds_, bounds_ + 6, 0.0f);
  for (size_t i = 0; i < vertexCount_; ++i) {
    uint8_t* v = vertexAt(i) + offsets_[kPositionElement];
    vitrel::Vector3f p;
    memcpy(&p.x, v, sizeof(float));
    memcpy(&p.y, v + 4, sizeof(float));
    memcpy(&p.z, v + 8, sizeof(float));
    // The origin is subtracted after the transform, so it is in the target space. Results replace
    // the stored positions, and a second call transforms them again.
    p = vitrel::Vector3f::TransformAffine(p, m) - origin;
    memcpy(v, &p.x, sizeof(float));
    memcpy(v + 4, &p.y, sizeof(float));
    memcpy(v + 8, &p.z, sizeof(float));
    const float c[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      // The first vertex seeds both minimum and maximum, keeping the initial zeros out of the box;
      // an empty batch keeps all zeros.
      bounds_[k] = i == 0 ? c[k] : std::min(bounds_[k], c[k]);
      bounds_[k + 3] = i == 0 ? c[k] : std::max(bounds_[k + 3], c[k]);
    }
  }
}

void TextRenderBatch::setReferencePosition(double x, double y, double z) {
  reference_[0] = x;
  reference_[1] = y;
  reference_[2] = z;
}

}  // namespace zrc
