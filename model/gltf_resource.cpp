/*
 * Turns a parsed model into render-engine objects: one vertex buffer and at most one index buffer
 * shared by all batches, plus one texture per distinct pair of image and sampler.
 * CalculateMemoryInfo has to run first, because Create takes its byte counts and UploadBuffers
 * refuses records that no longer match them. Create then uploads the buffers, makes the textures
 * and releases the CPU copies as it goes, so the vertex, index and pixel data can be uploaded once
 * only. Create and Destroy take the same lock; the other methods take none.
 */
#include "model/gltf_resource.h"

#include <string.h>

#include <limits>

#include "model/model_log.h"
#include "model/model_names.h"
#include "qtk/codec/pixel_format.h"
#include "render/base/log.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"

namespace md {

namespace {

// Applies to the total size of a buffer only; the pieces inside it are packed without gaps.
constexpr uint32_t kBufferAlignment = 4;

// Any value other than mirrored or clamp, an unset or unknown one included, becomes repeat.
int32_t GltfEngineWrap(uint32_t wrap) {
  return wrap == static_cast<uint32_t>(kGltfWrapMirrored) || wrap == static_cast<uint32_t>(kGltfWrapClamp)
             ? static_cast<int32_t>(wrap)
             : kGltfWrapRepeat;
}

// 5 gives (5 + 3) / 4 * 4 = 8, and 8 stays 8. The sum wraps for inputs within 3 of the 32-bit
// limit, so callers must keep below that.
uint32_t RoundUp4(uint32_t bytes) { return (bytes + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment; }

// Bytes of the joint or the weight stream of a skinned batch (four floats a
// vertex), 0 for a batch without both.
uint32_t SkinStreamBytes(const GLTFRenderBatch& batch) {
  // 100 vertices need exactly 400 joints and 400 weights, and each stream is then 1600 bytes. Any
  // other length counts as no skin, so the copy in UploadBuffers can't read past either array.
  const size_t values = static_cast<size_t>(batch.vertex_count) * kGltfJointsPerVertex;
  if (values == 0 || batch.joints.size() != values || batch.weights.size() != values) return 0;
  return static_cast<uint32_t>(values * sizeof(float));
}

// A sum of byte counts that stops at the largest 32-bit value (a model that
// large is refused by the buffer creation, never wrapped).
void AddBytes(uint32_t* total, size_t bytes) {
  // Added in 64 bits so that the overflow is visible before narrowing: 4294967290 + 10 is stored
  // as 4294967295. Once there, the total stays there.
  const uint64_t sum = static_cast<uint64_t>(*total) + bytes;
  *total =
      sum > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(sum);
}

}  // namespace

// The mipmapped filters are the values below kGltfFilterNearest. The parameter is signed, so an
// unsigned slot value too large for it arrives negative and counts as not mipmapped.
bool GltfFilterIsMipmapped(int32_t filter) { return filter >= 0 && filter < kGltfFilterNearest; }

uint32_t GltfFilterWithoutMipmaps(uint32_t filter) {
  if (filter >= static_cast<uint32_t>(kGltfFilterNearest)) return filter;
  // 0, 1 -> 8; 2, 3 -> 9; 4, 5 -> 10; 6, 7 -> 11.
  return static_cast<uint32_t>(kGltfFilterNearest) + filter / 2;
}

// Compares the slot's raw values, not those GltfEngineSampler makes of them: two unknown wraps
// that both end as repeat still count as different samplers.
bool GltfSameSampler(const vitrel::SamplerDesc& a, const vitrel::SamplerDesc& b) {
  return a.filter == b.filter && a.wrap_s == b.wrap_s && a.wrap_t == b.wrap_t;
}

// Maps whatever the asset gave to values the engine knows: a filter past the last known one
// becomes nearest, and each wrap goes through GltfEngineWrap.
vitrel::SamplerDesc GltfEngineSampler(const vitrel::SamplerDesc& slot) {
  vitrel::SamplerDesc sampler;
  sampler.filter =
      slot.filter <= static_cast<uint32_t>(kGltfFilterLast) ? slot.filter : static_cast<uint32_t>(kGltfFilterNearest);
  sampler.wrap_s = static_cast<uint32_t>(GltfEngineWrap(slot.wrap_s));
  sampler.wrap_t = static_cast<uint32_t>(GltfEngineWrap(slot.wrap_t));
  return sampler;
}

// Null when the batch lacks the semantic. The pointer leads into the batch's own list, so it holds
// only while that list is unchanged.
const GLTFVertexElement* GLTFRenderBatch::FindElement(uint32_t semantic) const {
  for (const GLTFVertexElement& element : elements) {
    if (element.semantic == semantic) return &element;
  }
  return nullptr;
}

GLTFResource::GLTFResource() = default;

GLTFResource::~GLTFResource() = default;

// Keeps the attributes that every batch has: masks 0b0111 and 0b0101 leave 0b0101. Without batches
// all bits stay set.
void GLTFResource::UpdateCommonAttributeMask() {
  uint32_t mask = ~0u;
  for (const GLTFRenderBatch& batch : batches_) mask &= batch.semantics;
  semantics_ = mask;
}

void GLTFResource::SetRootMatrix(const float matrix[16]) { memcpy(root_matrix_, matrix, sizeof root_matrix_); }

// Must run while the CPU data is still present: after Create the vertex, index, tangent and pixel
// arrays are empty and would count as nothing.
void GLTFResource::CalculateMemoryInfo() {
  uint32_t vertex = 0;
  uint32_t index = 0;
  for (const GLTFRenderBatch& batch : batches_) {
    AddBytes(&vertex, batch.vertex_data.size());
    AddBytes(&vertex, batch.stored_position.data.size());
    // Twice, for the joints and the weights, which have the same size.
    AddBytes(&vertex, 2 * static_cast<size_t>(SkinStreamBytes(batch)));
    AddBytes(&index, batch.indexes.size() * index_size_);
  }
  for (const GLTFTangents& tangents : tangents_) AddBytes(&vertex, tangents.values.size() * sizeof(float));
  // One level of each image, once per distinct (image, sampler) pair.
  uint32_t texture = 0;
  // The pairs are told apart just as in CreateTextures, so an image used with two samplers counts
  // twice, as it becomes two textures.
  std::vector<GLTFTexture> counted;
  for (const GLTFRenderBatch& batch : batches_) {
    for (const GLTFTextureSlot& slot : batch.textures) {
      if (slot.image < 0 || static_cast<size_t>(slot.image) >= images_.size()) continue;
      bool seen = false;
      for (const GLTFTexture& pair : counted)
        seen = seen || (pair.image == slot.image && GltfSameSampler(pair.sampler, slot.sampler));
      if (seen) continue;
      GLTFTexture pair;
      pair.image = slot.image;
      pair.sampler = slot.sampler;
      counted.push_back(pair);
      const GLTFImage& image = images_[static_cast<size_t>(slot.image)];
      // An image without pixels gets no texture, so it adds no bytes.
      if (image.pixels.empty()) continue;
      AddBytes(&texture, static_cast<size_t>(vitrel::CalcImageSize2D(image.format, static_cast<uint32_t>(image.width),
                                                                     static_cast<uint32_t>(image.height), 0)));
    }
  }
  vertex_bytes_ = vertex;
  index_bytes_ = index;
  texture_bytes_ = texture;
  MD_LOGI(kModelLogModule, kModelLogTagGltf, "[this=%p]GLTF Resource MemoryInfo:[%d, %d, %d]", static_cast<void*>(this),
          static_cast<int32_t>(vertex), static_cast<int32_t>(index), static_cast<int32_t>(texture));
}

void GLTFResource::GetBufferSizes(uint32_t* vertex_bytes, uint32_t* index_bytes) const {
  if (vertex_bytes != nullptr) *vertex_bytes = vertex_bytes_;
  if (index_bytes != nullptr) *index_bytes = index_bytes_;
}

bool GLTFResource::Create(vitrel::MemoryUsageParameter* parameter) {
  if (parameter == nullptr) return false;
  qtk::AutoLock guard(&lock_);
  // A repeated call succeeds without changing the parameter. Uploading again would fail the count
  // check, since the first upload emptied the records.
  if (created_) return true;
  uint32_t vertex_bytes = 0;
  uint32_t index_bytes = 0;
  GetBufferSizes(&vertex_bytes, &index_bytes);
  MD_LOGI(kModelLogModule, kModelLogTagGltf, "[this=%p]gltf %lu vbo %d ibo %d\n", static_cast<void*>(this),
          static_cast<unsigned long>(GetKey()), static_cast<int32_t>(vertex_bytes),  // NOLINT(runtime/int)
          static_cast<int32_t>(index_bytes));
  if (vertex_bytes == 0) return false;
  vitrel::RenderSystem* rs = RenderSystemOf(parameter);
  int32_t freed = 0;
  // On failure created_ stays unset and the CPU data is still whole, so a later call can try
  // again. A failed texture, by contrast, doesn't fail Create; its slots just stay without one.
  if (!UploadBuffers(rs, &freed)) return false;
  CreateTextures(rs, &freed);
  created_ = true;
  parameter->cpu_delta -= freed;
  return true;
}

bool GLTFResource::UploadBuffers(vitrel::RenderSystem* rs, int32_t* freed) {
  // The records as they lie now, against the counts of the parse: a buffer
  // is never written past its size.
  uint32_t vertex_total = 0;
  uint32_t index_total = 0;
  for (const GLTFRenderBatch& batch : batches_) {
    AddBytes(&vertex_total, batch.vertex_data.size());
    AddBytes(&vertex_total, batch.stored_position.data.size());
    AddBytes(&vertex_total, 2 * static_cast<size_t>(SkinStreamBytes(batch)));
    AddBytes(&index_total, batch.indexes.size() * index_size_);
  }
  for (const GLTFTangents& tangents : tangents_) AddBytes(&vertex_total, tangents.values.size() * sizeof(float));
  // The last condition leaves room for RoundUp4, which would wrap on a total just under the 32-bit
  // limit.
  if (vertex_total == 0 || vertex_total != vertex_bytes_ || index_total != index_bytes_ ||
      vertex_total > std::numeric_limits<uint32_t>::max() - kBufferAlignment) {
    MD_REPORT(kModelLogModule, kModelLogTagGltf, "[this=%p]gltf buffers differ from their counts: %u, %u",
              static_cast<void*>(this), vertex_total, index_total);
    return false;
  }
  std::vector<uint8_t> vertices(RoundUp4(vertex_total), 0);
  uint32_t at = 0;
  // Appends a piece and returns its byte offset. The order is, for each batch, vertex data, stored
  // positions, joints, weights, and after all batches the tangents. These are the same pieces as
  // summed above, so the writes end exactly at vertex_total; a piece added here must be added to
  // both sums too.
  auto put = [&](const void* data, size_t bytes) {
    const uint32_t offset = at;
    if (bytes != 0) memcpy(vertices.data() + at, data, bytes);
    at += static_cast<uint32_t>(bytes);
    return offset;
  };
  std::vector<float> joint_floats;
  for (GLTFRenderBatch& batch : batches_) {
    batch.vertex_offset = put(batch.vertex_data.data(), batch.vertex_data.size());
    batch.has_stored_position = !batch.stored_position.Empty();
    if (batch.has_stored_position) {
      batch.stored_position_offset = put(batch.stored_position.data.data(), batch.stored_position.data.size());
    }
    const uint32_t skin_bytes = SkinStreamBytes(batch);
    batch.has_skin_streams = skin_bytes != 0;
    if (batch.has_skin_streams) {
      // The stream holds floats, so the joint numbers are converted before the raw copy; the
      // weights are copied as they are.
      joint_floats.assign(batch.joints.begin(), batch.joints.end());
      batch.joint_offset = put(joint_floats.data(), skin_bytes);
      batch.weight_offset = put(batch.weights.data(), skin_bytes);
    }
  }
  for (GLTFTangents& tangents : tangents_) {
    tangents.offset = put(tangents.values.data(), tangents.values.size() * sizeof(float));
  }
  auto vertex_buffer = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(vitrel::CreateVertexBufferResource(
      rs, vertices.data(), static_cast<uint32_t>(vertices.size()), kGltfBufferUsage, GetTraceId()));
  // Batches receive their buffers only after both exist, so a failure here or at the index buffer
  // leaves no batch with half a set.
  if (!vertex_buffer) return false;
  vertex_buffer_size_ = static_cast<uint32_t>(vertices.size());
  vitrel::SmartPtr<vitrel::IndexBuffer> index_buffer;
  if (index_total != 0) {
    // One index size for the whole model: 16-bit indexes are narrowed here
    // (every value fits, the parser checked them against the vertex count).
    std::vector<uint8_t> indexes(RoundUp4(index_total), 0);
    uint32_t first = 0;
    for (GLTFRenderBatch& batch : batches_) {
      // Counted in indexes, not bytes: after a batch of 6 16-bit indexes the next has first_index
      // 6 and is written at byte 12. With 3 indexes in that second batch the total is 18 bytes,
      // padded to 20.
      batch.first_index = first;
      uint8_t* out = indexes.data() + static_cast<size_t>(first) * index_size_;
      if (index_size_ == kGltfIndexSize16) {
        for (size_t i = 0; i < batch.indexes.size(); ++i) {
          const auto narrow = static_cast<uint16_t>(batch.indexes[i]);
          memcpy(out + i * sizeof narrow, &narrow, sizeof narrow);
        }
      } else {
        memcpy(out, batch.indexes.data(), batch.indexes.size() * sizeof(uint32_t));
      }
      first += static_cast<uint32_t>(batch.indexes.size());
    }
    index_buffer = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(
        vitrel::CreateIndexBufferResource(rs, indexes.data(), static_cast<uint32_t>(indexes.size()), kGltfBufferUsage,
                                          static_cast<uint8_t>(index_size_), GetTraceId()));
    if (!index_buffer) return false;
    index_buffer_size_ = static_cast<uint32_t>(indexes.size());
  }
  for (GLTFRenderBatch& batch : batches_) {
    batch.vertex_buffer = vertex_buffer;
    // Has to be decided before the indexes are released below, or every batch would look
    // unindexed.
    batch.index_buffer = batch.indexes.empty() ? nullptr : index_buffer;
    *freed += static_cast<int32_t>(batch.vertex_data.size() + batch.stored_position.data.size() +
                                   batch.indexes.size() * sizeof(uint32_t));
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    // The freed sum counts 4 bytes per index, the CPU size, even if the buffer holds 16-bit ones.
    std::vector<uint8_t>().swap(batch.vertex_data);
    std::vector<uint8_t>().swap(batch.stored_position.data);
    std::vector<uint32_t>().swap(batch.indexes);
  }
  for (GLTFTangents& tangents : tangents_) {
    *freed += static_cast<int32_t>(tangents.values.size() * sizeof(float));
    std::vector<float>().swap(tangents.values);
  }
  return true;
}

// Returns null for an image without pixels or size, and when the engine can't create the texture.
// The pixels are only read here, since another sampler may need the same image again.
vitrel::SmartPtr<vitrel::Texture> GLTFResource::CreateTextureByImageData(vitrel::RenderSystem* rs,
                                                                         const GLTFImage& image,
                                                                         const vitrel::SamplerDesc& slot) {
  if (image.pixels.empty() || image.width <= 0 || image.height <= 0) return nullptr;
  const bool compressed = vitrel::IsBlockCompressed(image.format);
  vitrel::TextureDesc desc(static_cast<uint16_t>(image.width), static_cast<uint16_t>(image.height), image.format);
  desc.resource_type = vitrel::TextureDesc::kTypeTexture2D;
  desc.level_count = image.levels;
  // A mipmapped minification filter samples levels the texture must have:
  // generated, except for compressed data (its stored levels or none).
  const bool mipmapped = GltfFilterIsMipmapped(static_cast<int32_t>(slot.filter));
  if (mipmapped && !compressed) desc.usage |= vitrel::TextureDesc::kUsageMipmaps;
  desc.trace_id = GetTraceId();
  auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(vitrel::CreateTextureResource(rs, image.pixels.data(), desc));
  if (!texture) {
    MD_LOGI(kModelLogModule, kModelLogTagGltf, "[this=%p]Create gltf texture failed!", static_cast<void*>(this));
    return nullptr;
  }
  // The slot's own sampler, so that the drawing technique's preset does not
  // replace the model's filter and wraps; a compressed image of one level
  // samples without mipmaps.
  vitrel::SamplerDesc sampler = GltfEngineSampler(slot);
  // Levels can't be generated for compressed data, so a filter that expects them is replaced by
  // its counterpart without mipmaps: 5 becomes 8 + 5 / 2 = 10.
  if (mipmapped && compressed && image.levels == 0) sampler.filter = GltfFilterWithoutMipmaps(sampler.filter);
  vitrel::RenderManager* manager = rs != nullptr ? rs->GetRenderManager() : nullptr;
  if (manager != nullptr) texture->SetSamplerState(manager->GetSamplerState(sampler));
  return texture;
}

// Gives each slot with a valid image index its texture, shared between slots with equal image and
// sampler. A slot with index -1 is left as it is.
void GLTFResource::CreateTextures(vitrel::RenderSystem* rs, int32_t* freed) {
  for (GLTFRenderBatch& batch : batches_) {
    for (GLTFTextureSlot& slot : batch.textures) {
      if (slot.image < 0 || static_cast<size_t>(slot.image) >= images_.size()) continue;
      const GLTFTexture* found = nullptr;
      for (const GLTFTexture& made : textures_) {
        if (made.image == slot.image && GltfSameSampler(made.sampler, slot.sampler)) found = &made;
      }
      if (found == nullptr) {
        GLTFTexture made;
        made.image = slot.image;
        made.sampler = slot.sampler;
        made.texture = CreateTextureByImageData(rs, images_[static_cast<size_t>(slot.image)], slot.sampler);
        // Recorded even when the texture is null, so a failed image isn't tried again for each
        // slot that uses it.
        textures_.push_back(std::move(made));
        // Valid only until the next push_back, which may move the elements; it is used right below
        // and looked up anew for each slot.
        found = &textures_.back();
      }
      slot.texture = found->texture;
    }
  }
  // Only after all slots are done, because one image may be uploaded several times with different
  // samplers.
  for (GLTFImage& image : images_) {
    *freed += static_cast<int32_t>(image.pixels.size());
    std::vector<uint8_t>().swap(image.pixels);
  }
}

bool GLTFResource::Destroy(vitrel::MemoryUsageParameter* parameter) {
  (void)parameter;
  qtk::AutoLock guard(&lock_);
  // Batches and slots hold their own references beside the textures_ list, so both must be dropped
  // for the resource to let go of its buffers and textures.
  for (GLTFRenderBatch& batch : batches_) {
    batch.vertex_buffer = nullptr;
    batch.index_buffer = nullptr;
    for (GLTFTextureSlot& slot : batch.textures) slot.texture = nullptr;
  }
  textures_.clear();
  return true;
}

void GLTFResource::GetBounds(float min[3], float max[3]) const {
  for (int i = 0; i < 3; ++i) {
    min[i] = min_[i];
    max[i] = max_[i];
  }
}

// Stored as given, with no check that min lies below max.
void GLTFResource::SetBounds(const float min[3], const float max[3]) {
  for (int i = 0; i < 3; ++i) {
    min_[i] = min[i];
    max_[i] = max[i];
  }
}

}  // namespace md
