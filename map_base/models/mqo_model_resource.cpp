/*
 * Moves a model's decoded images, vertices and indexes from CPU memory into GPU objects and
 * accounts for the bytes released. Data is filled in through the accessors first, Create then
 * uploads it, and Destroy drops whatever either stage left. Both take the same mutex, and created_
 * tells them which stage the textures are in.
 */
#include "map_base/models/mqo_model_resource.h"

#include "map_base/models/model_constants.h"
#include "model/model_log.h"
#include "render/base/log.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"

CZvMqoModelResource::CZvMqoModelResource() : aux_(std::make_unique<MqoAuxBuffer>()) {
  for (int i = 0; i < 3; ++i) {
    bounds_box_[i] = maco::kModelBoxEmpty;
    bounds_box_[i + 3] = -maco::kModelBoxEmpty;
  }
}

// A virtual call made in a destructor runs this class's own version, which ignores its parameter,
// so null is accepted here.
CZvMqoModelResource::~CZvMqoModelResource() { Destroy(nullptr); }

void CZvMqoModelResource::SetBoundsRect(const float rect[4]) {
  for (int i = 0; i < 4; ++i) bounds_rect_[i] = rect[i];
}

namespace {

// A power of two has one bit set: 8 & 7 is 0, but 6 & 5 is 4. Zero would pass that test, so the
// sign check comes first.
bool IsPowerOfTwoSide(int32_t side) { return side > 0 && (side & (side - 1)) == 0; }

}  // namespace

ModelImageSampler ModelImageSamplerFor(int32_t width, int32_t height) {
  ModelImageSampler sampler;
  // Both sides must qualify: 256 by 128 repeats with mipmaps, 256 by 100 clamps.
  sampler.mipmaps = IsPowerOfTwoSide(width) && IsPowerOfTwoSide(height);
  sampler.preset = sampler.mipmaps ? maco::kModelSamplerRepeatMipmapped : maco::kModelSamplerClamped;
  return sampler;
}

void CZvMqoModelResource::SetBoundsBox(const double box[6]) {
  for (int i = 0; i < 6; ++i) bounds_box_[i] = box[i];
}

bool CZvMqoModelResource::Create(vitrel::MemoryUsageParameter* parameter) {
  if (parameter == nullptr) return false;
  qtk::AutoLock guard(&lock_);
  int32_t freed = 0;
  if (created_ == 0) {
    // The parameter carries no trace id of its own: 0.
    const int32_t trace = 0;
    vitrel::RenderSystem* rs = RenderSystemOf(parameter);
    if (aux_) {
      // A non-zero auxiliary size stands for the whole texture share. Only when it is 0 are the
      // entries added one by one, so entries of 400 and 100 bytes give 500.
      freed = aux_->size;
      const bool aux_empty = aux_->size == 0;
      for (auto& [id, entry] : textures_) {
        (void)id;
        if (!entry.pixels) continue;
        vitrel::TextureDesc desc = entry.desc;
        desc.trace_id = trace;
        entry.texture =
            vitrel::SmartPtr<vitrel::Texture>::Adopt(vitrel::CreateTextureResource(rs, entry.pixels.get(), desc));
        entry.trace_id = trace;
        // The flag stays 0 when there is no texture or no render manager to take a sampler state
        // from.
        if (entry.texture && entry.sampler_flag == 0 && rs != nullptr && rs->GetRenderManager() != nullptr) {
          entry.texture->SetSamplerState(rs->GetRenderManager()->GetSamplerStateByIndex(entry.sampler_preset));
          entry.sampler_flag = 1;
        }
        if (aux_empty) freed += entry.byte_size;
        entry.pixels.reset();
      }
      aux_->data.clear();
      aux_->data.shrink_to_fit();
      created_ = 1;
    }
    if (!vertex_buffer_) {
      if (vertex_.vertex_data) {
        vertex_buffer_ = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(vitrel::CreateVertexBufferResource(
            rs, vertex_.vertex_data.get(), static_cast<uint32_t>(vertex_.vertex_size), maco::kModelBufferUsage, trace));
        vertex_.vertex_data.reset();
        freed += vertex_.vertex_size;
      }
      // Nested under the vertex buffer test, so an existing vertex buffer also skips index
      // creation.
      if (!index_buffer_ && vertex_.index_data) {
        index_buffer_ = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(
            vitrel::CreateIndexBufferResource(rs, vertex_.index_data.get(), static_cast<uint32_t>(vertex_.index_size),
                                              maco::kModelBufferUsage, maco::kModelIndexSize, trace));
        vertex_.index_data.reset();
        freed += vertex_.index_size;
      }
    }
  }
  memory_size_ = freed;
  parameter->cpu_delta -= freed;
  return true;
}

bool CZvMqoModelResource::Destroy(vitrel::MemoryUsageParameter* parameter) {
  (void)parameter;
  qtk::AutoLock guard(&lock_);
  for (auto& [id, entry] : textures_) {
    (void)id;
    // Uploaded entries give up their textures. Before that they hold pixels, which are freed here
    // only if the auxiliary size is 0. The entries themselves stay in the map.
    if (created_ != 0) {
      entry.texture = nullptr;
    } else if (aux_ && aux_->size == 0) {
      entry.pixels.reset();
    }
  }
  vertex_buffer_ = nullptr;
  index_buffer_ = nullptr;
  MD_LOGI(maco::kModelLogModule, maco::kModelLogTagBmd, "[this=%p]m_vertexData=%p, m_nVertexSize=%d",
          static_cast<void*>(this), static_cast<void*>(vertex_.vertex_data.get()), vertex_.vertex_size);
  vertex_.vertex_data.reset();
  vertex_.index_data.reset();
  vertex_.extra_data.reset();
  aux_.reset();
  return true;
}
