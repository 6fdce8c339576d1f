#include "model/gltf_resource.h"

#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"

namespace md {

namespace {

int32_t GltfEngineWrap(int32_t wrap) {
  return wrap == kGltfWrapMirrored || wrap == kGltfWrapClamp ? wrap : kGltfWrapRepeat;
}

}  // namespace

bool GltfFilterIsMipmapped(int32_t filter) { return filter >= 0 && filter < kGltfFilterNearest; }

vitrel::SamplerDesc GltfImageSampler(const GLTFImage& image) {
  vitrel::SamplerDesc sampler;
  sampler.filter = static_cast<uint32_t>(image.filter >= 0 && image.filter <= 11 ? image.filter : kGltfFilterNearest);
  sampler.wrap_s = static_cast<uint32_t>(GltfEngineWrap(image.wrap_s));
  sampler.wrap_t = static_cast<uint32_t>(GltfEngineWrap(image.wrap_t));
  return sampler;
}

const GLTFVertexElement* GLTFRenderBatch::FindElement(uint32_t semantic) const {
  for (const GLTFVertexElement& element : elements) {
    if (element.semantic == semantic) return &element;
  }
  return nullptr;
}

GLTFResource::GLTFResource() = default;

GLTFResource::~GLTFResource() = default;

bool GLTFResource::Create(vitrel::MemoryUsageParameter* parameter) {
  if (parameter == nullptr) return false;
  qtk::AutoLock guard(&lock_);
  if (created_) return true;
  vitrel::RenderSystem* rs = RenderSystemOf(parameter);
  int32_t freed = 0;
  for (GLTFRenderBatch& batch : batches_) {
    if (!batch.vertex_buffer && !batch.vertex_data.empty()) {
      batch.vertex_buffer = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(vitrel::CreateVertexBufferResource(
          rs, batch.vertex_data.data(), static_cast<uint32_t>(batch.vertex_data.size()), kGltfBufferUsage,
          GetTraceId()));
      freed += static_cast<int32_t>(batch.vertex_data.size());
      std::vector<uint8_t>().swap(batch.vertex_data);
    }
    if (!batch.stored_position_buffer && !batch.stored_position.Empty()) {
      std::vector<uint8_t>& stored = batch.stored_position.data;
      batch.stored_position_buffer = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(vitrel::CreateVertexBufferResource(
          rs, stored.data(), static_cast<uint32_t>(stored.size()), kGltfBufferUsage, GetTraceId()));
      freed += static_cast<int32_t>(stored.size());
      std::vector<uint8_t>().swap(stored);
    }
    const size_t skin_values = static_cast<size_t>(batch.vertex_count) * kGltfJointsPerVertex;
    if (!batch.joint_buffer && batch.joints.size() == skin_values && batch.weights.size() == skin_values &&
        skin_values > 0) {
      const std::vector<float> joints(batch.joints.begin(), batch.joints.end());
      const auto bytes = static_cast<uint32_t>(skin_values * sizeof(float));
      batch.joint_buffer = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
          vitrel::CreateVertexBufferResource(rs, joints.data(), bytes, kGltfBufferUsage, GetTraceId()));
      batch.weight_buffer = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
          vitrel::CreateVertexBufferResource(rs, batch.weights.data(), bytes, kGltfBufferUsage, GetTraceId()));
    }
    if (!batch.index_buffer && !batch.indexes.empty()) {
      // The parser chose one index size for the whole model; 16-bit
      // indexes are narrowed here (every value fits, the parser checked
      // them against the vertex count).
      std::vector<uint16_t> narrow;
      const void* data = batch.indexes.data();
      uint32_t bytes = static_cast<uint32_t>(batch.indexes.size() * sizeof(uint32_t));
      if (index_size_ == kGltfIndexSize16) {
        narrow.reserve(batch.indexes.size());
        for (uint32_t index : batch.indexes) narrow.push_back(static_cast<uint16_t>(index));
        data = narrow.data();
        bytes = static_cast<uint32_t>(narrow.size() * sizeof(uint16_t));
      }
      batch.index_buffer = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(vitrel::CreateIndexBufferResource(
          rs, data, bytes, kGltfBufferUsage, static_cast<uint8_t>(index_size_), GetTraceId()));
      freed += static_cast<int32_t>(batch.indexes.size() * sizeof(uint32_t));
      std::vector<uint32_t>().swap(batch.indexes);
    }
  }
  vitrel::RenderManager* manager = rs != nullptr ? rs->GetRenderManager() : nullptr;
  for (GLTFImage& image : images_) {
    if (image.texture || image.pixels.empty()) continue;
    const vitrel::SamplerDesc sampler = GltfImageSampler(image);
    vitrel::TextureDesc desc(static_cast<uint16_t>(image.width), static_cast<uint16_t>(image.height),
                             vitrel::TextureDesc::kDefaultFormat);
    // A mipmapped minification filter samples levels the texture must have.
    if (GltfFilterIsMipmapped(sampler.filter)) desc.usage |= vitrel::TextureDesc::kUsageMipmaps;
    desc.trace_id = GetTraceId();
    image.texture =
        vitrel::SmartPtr<vitrel::Texture>::Adopt(vitrel::CreateTextureResource(rs, image.pixels.data(), desc));
    // The image's own sampler, so that the drawing technique's preset does
    // not replace the model's filter and wraps.
    if (image.texture && manager != nullptr) image.texture->SetSamplerState(manager->GetSamplerState(sampler));
    freed += static_cast<int32_t>(image.pixels.size());
    std::vector<uint8_t>().swap(image.pixels);
  }
  created_ = true;
  parameter->cpu_delta -= freed;
  return true;
}

bool GLTFResource::Destroy(vitrel::MemoryUsageParameter* parameter) {
  (void)parameter;
  qtk::AutoLock guard(&lock_);
  for (GLTFRenderBatch& batch : batches_) {
    batch.vertex_buffer = nullptr;
    batch.index_buffer = nullptr;
    batch.stored_position_buffer = nullptr;
    batch.joint_buffer = nullptr;
    batch.weight_buffer = nullptr;
  }
  for (GLTFImage& image : images_) image.texture = nullptr;
  return true;
}

void GLTFResource::GetBounds(float min[3], float max[3]) const {
  for (int i = 0; i < 3; ++i) {
    min[i] = min_[i];
    max[i] = max_[i];
  }
}

void GLTFResource::SetBounds(const float min[3], const float max[3]) {
  for (int i = 0; i < 3; ++i) {
    min_[i] = min[i];
    max_[i] = max[i];
  }
}

}  // namespace md
