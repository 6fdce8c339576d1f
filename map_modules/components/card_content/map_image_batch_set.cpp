/*
 * Collects textured triangles during a layout pass and turns them into renderers at its end. Added
 * quads are checked, then appended to the last open batch of their depth key and texture; flushing
 * walks the keys from highest to lowest, builds one renderer with its own buffers per batch, and
 * recycles the emptied arrays. The render states must be set before a flush can draw, and each
 * completed flush clears them, so every pass sets them again. Public methods that touch the
 * batches take the optional lock for their whole run, and the renderer building runs under the
 * flush's hold.
 */
#include "map_modules/components/card_content/map_image_batch_set.h"

#include <string.h>

#include <iterator>

#include "canvas/card_renderers.h"
#include "map_modules/components/card_content/card_content_constants.h"
#include "map_modules/components/card_content/card_render_utils.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/handoff/command_system.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace veld {
namespace {

constexpr uint8_t kCardBatchIndexSize = 2;
constexpr uint32_t kCardTriangleIndexes = 3;
// Stream offsets of position, texcoord, colour, blend mode and blend alpha.
constexpr uint32_t kCardBatchStreamOffsets[] = {0, 12, 20, 36, 40};

// The set's lock when it has one.
class BatchGuard {
 public:
  // A null lock makes the guard do nothing, so the same code serves sets made with and without a
  // lock.
  explicit BatchGuard(qtk::Mutex* lock) : lock_(lock) {
    if (lock_ != nullptr) lock_->Lock();
  }
  ~BatchGuard() {
    if (lock_ != nullptr) lock_->Unlock();
  }
  // A copy would unlock the same mutex a second time.
  BatchGuard(const BatchGuard&) = delete;
  BatchGuard& operator=(const BatchGuard&) = delete;

 private:
  qtk::Mutex* lock_;
};

// Copies the bits instead of converting the number, so that BitsFloat gives back exactly the same
// float: 1.0 becomes 0x3F800000 and returns as 1.0.
uint32_t FloatBits(float value) {
  uint32_t bits = 0;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

float BitsFloat(uint32_t bits) {
  float value = 0.0f;
  memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

MapImageBatchSet::MapImageBatchSet(bool withLock) : m_lock(withLock ? std::make_unique<qtk::Mutex>() : nullptr) {}

MapImageBatchSet::~MapImageBatchSet() {}

void MapImageBatchSet::setRenderStates(const vitrel::RasterizerDesc& raster, const vitrel::BlendDesc& blend,
                                       const vitrel::DepthStencilDesc& depthStencil) {
  // The flag is tested and set under one hold of the lock, so of two threads arriving together
  // only one writes the states.
  BatchGuard guard(m_lock.get());
  if (m_statesSet) return;
  m_rasterState = raster;
  m_blendState = blend;
  m_depthStencilState = depthStencil;
  m_statesSet = true;
}

void MapImageBatchSet::addQuads(vitrel::Texture* texture, const CardBatchVertex* vertices, uint32_t vertexCount,
                                const uint16_t* indexes, uint32_t indexCount, uint32_t group, int32_t rasterPreset,
                                int32_t blendPreset) {
  // All checks come before the lock and before any change, so a refused call leaves no entry and
  // no partial triangles behind.
  if (texture == nullptr || vertices == nullptr || indexes == nullptr || vertexCount == 0 || indexCount == 0) return;
  if (indexCount % kCardTriangleIndexes != 0 || vertexCount > kCardBatchMaxVertices) return;
  for (uint32_t i = 0; i < indexCount; ++i) {
    if (indexes[i] >= vertexCount) return;
  }
  BatchGuard guard(m_lock.get());
  // The group fills the high 32 bits and the depth base the low 32, so the group decides the order
  // first. Group 2 at depth 1.0 gives 0x000000023F800000, which flush draws before any key of
  // group 1.
  const uint64_t key = (static_cast<uint64_t>(group) << 32) | FloatBits(vitrel::LayoutParameter::GetFrameDepthBase());
  // Most quads of a pass share their depth key: the entry of the last key
  // is kept (map entries stay where they are until the flush).
  if (m_lastEntry == nullptr || key != m_lastKey) {
    m_lastEntry = &m_batches[key];
    m_lastKey = key;
  }
  std::vector<QuadBatch>& list = (*m_lastEntry)[texture];
  // Only the last batch is considered, so quads keep the order they were added in. With 65,533
  // vertices held, a quad of 4 would reach 65,537 and starts a new batch.
  if (list.empty() || list.back().vertices.size() + vertexCount > kCardBatchMaxVertices) {
    // A new batch: the first of its key and texture, or the last one is full.
    // Arrays of earlier passes are taken again before new ones are made.
    if (m_spare.empty()) {
      list.emplace_back();
    } else {
      list.push_back(std::move(m_spare.back()));
      m_spare.pop_back();
    }
    // Counts batches, not calls; flush returns early while it is zero.
    ++m_pending;
    QuadBatch& fresh = list.back();
    fresh.vertices.reserve(kCardBatchInitialVertices);
    fresh.indexes.reserve(kCardBatchInitialIndexes);
    // The presets come from the call that starts the batch; later calls that join it do not change
    // them.
    fresh.rasterPreset = rasterPreset;
    fresh.blendPreset = blendPreset;
    // The batch holds the reference to the texture; the map's key is only its address.
    fresh.texture = texture;
  }
  QuadBatch& batch = list.back();
  // Read before the new vertices are appended, as it is the place of the first of them. With 4
  // vertices held, the indexes 0, 1, 2 become 4, 5, 6. The vertex limit keeps every sum within 16
  // bits.
  const uint16_t base = static_cast<uint16_t>(batch.vertices.size());
  const size_t first = batch.indexes.size();
  batch.indexes.resize(first + indexCount);
  uint16_t* out = batch.indexes.data() + first;
  for (uint32_t i = 0; i < indexCount; ++i) out[i] = static_cast<uint16_t>(indexes[i] + base);
  batch.vertices.insert(batch.vertices.end(), vertices, vertices + vertexCount);
}

// A texture used under two keys counts twice, and entries whose lists are empty count too.
size_t MapImageBatchSet::keptEntries() const {
  BatchGuard guard(m_lock.get());
  size_t n = 0;
  for (const auto& entry : m_batches) n += entry.second.size();
  return n;
}

size_t MapImageBatchSet::batchCount() const {
  BatchGuard guard(m_lock.get());
  size_t n = 0;
  for (const auto& entry : m_batches) {
    for (const auto& textures : entry.second) n += textures.second.size();
  }
  return n;
}

// Builds the renderer of one batch, and returns false as soon as a piece it needs cannot be had.
// The caller empties the batch either way, so a failed one is not tried again.
bool MapImageBatchSet::emit(vitrel::Framework* framework, vitrel::LayoutParameter* layout, int64_t orderKey,
                            uint64_t key, QuadBatch* batch) {
  vitrel::RenderSystem* rs = framework->GetRenderSystem();
  if (rs == nullptr) return false;
  vitrel::SmartPtr<canvas_2d::CardImageBatchRenderer> renderer = vitrel::MakeSmart<canvas_2d::CardImageBatchRenderer>();
  if (!renderer->Initialize(rs) || renderer->GetRenderCommand() == nullptr) return false;
  vitrel::RenderGeometry* geometry = renderer->GetRenderCommand()->GetOrCreateRenderGeometry();
  if (geometry == nullptr) return false;
  const uint32_t vertexBytes = static_cast<uint32_t>(batch->vertices.size()) * kCardBatchVertexStride;
  const uint32_t indexBytes = static_cast<uint32_t>(batch->indexes.size()) * kCardBatchIndexSize;
  auto vb = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(vitrel::CreateVertexBufferResource(
      rs, batch->vertices.data(), vertexBytes, kCardBufferUsage, kCardBufferTraceId));
  auto ib = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(vitrel::CreateIndexBufferResource(
      rs, batch->indexes.data(), indexBytes, kCardBufferUsage, kCardBatchIndexSize, kCardBufferTraceId));
  if (!vb || !ib) return false;

  vitrel::RenderStateDescr& states = renderer->GetStateDescr();
  if (batch->rasterPreset != kCardBatchNoPreset) {
    states.SetRasterizerPreset(batch->rasterPreset);
  } else {
    states.SetRasterizerDesc(m_rasterState);
  }
  if (batch->blendPreset != kCardBatchNoPreset) {
    states.SetBlendPreset(batch->blendPreset);
  } else {
    states.SetBlendDesc(m_blendState);
  }
  states.SetDepthStencilDesc(m_depthStencilState);

  if (geometry->Streams().Count() < canvas_2d::kCardImageBatchStreams) {
    geometry->Streams().Resize(canvas_2d::kCardImageBatchStreams);
  }
  // All streams read the same interleaved buffer, each from its own offset. The offset table has
  // five entries, so the stream count must not exceed five.
  for (uint8_t s = 0; s < canvas_2d::kCardImageBatchStreams; ++s) {
    geometry->Streams().SetStream(vb.Get(), kCardBatchVertexStride, kCardBatchStreamOffsets[s], s);
  }
  geometry->Indices().SetIndexBuffer(ib.Get());
  if (geometry->PartCount() == 0) return false;
  geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, 0,
                          static_cast<uint32_t>(batch->indexes.size()) / kCardTriangleIndexes, 0);
  vitrel::Texture* textures[1] = {batch->texture.Get()};
  geometry->SetPartTextures(textures, 1, 0);

  // The low half of the key is the depth base in force when the quads were added; it is set again
  // before the renderer joins the layout.
  vitrel::LayoutParameter::SetFrameDepthBase(framework, BitsFloat(static_cast<uint32_t>(key)));
  renderer->SetCommandToken(vitrel::CommandToken(orderKey));
  renderer->SetBlended(true);
  if (layout != nullptr) layout->AddRenderer(renderer.Get());
  CountCardImageDraw(true);
  return true;
}

int32_t MapImageBatchSet::flush(vitrel::Framework* framework, vitrel::LayoutParameter* layout, int64_t orderKey) {
  BatchGuard guard(m_lock.get());
  if (framework == nullptr || !m_statesSet || m_pending == 0) return 0;
  // Each emitted batch changes the frame's depth base, so the caller's value is saved here and put
  // back after the loop.
  const float depthBase = vitrel::LayoutParameter::GetFrameDepthBase();
  int32_t queued = 0;
  for (auto entry = m_batches.rbegin(); entry != m_batches.rend(); ++entry) {
    for (auto& textures : entry->second) {
      for (QuadBatch& batch : textures.second) {
        if (emit(framework, layout, orderKey, entry->first, &batch)) ++queued;
      }
    }
  }
  vitrel::LayoutParameter::SetFrameDepthBase(framework, depthBase);
  // The batches' arrays are kept, emptied, for the next passes, and so are
  // the entries of the keys and textures this pass drew: a steady frame
  // makes no map entries. Entries this pass left empty go.
  for (auto entry = m_batches.begin(); entry != m_batches.end();) {
    TextureBatches& textures = entry->second;
    for (auto list = textures.begin(); list != textures.end();) {
      // A list still empty here got no quads in this pass. A texture drawn in one pass but not in
      // the next thus loses its entry at the second flush.
      if (list->second.empty()) {
        list = textures.erase(list);
        continue;
      }
      for (QuadBatch& batch : list->second) {
        // Batches beyond the spare limit stay in the list and are freed, with their texture
        // references, by the clear below.
        if (m_spare.size() >= kCardBatchSpareLimit) break;
        batch.vertices.clear();
        batch.indexes.clear();
        batch.texture.Reset();
        m_spare.push_back(std::move(batch));
      }
      list->second.clear();
      ++list;
    }
    entry = textures.empty() ? m_batches.erase(entry) : std::next(entry);
  }
  m_pending = 0;
  // The entry it points to may have just been erased. The null also forces a new lookup, so the
  // last key needs no reset.
  m_lastEntry = nullptr;
  m_statesSet = false;
  return queued;
}

}  // namespace veld
