// The GPU-object holder of one custom model: the decoded textures, object
// records, vertex and index data and bounds that the OBJ observer stores,
// and, once created on the render thread, the vertex buffer, index buffer
// and textures the custom-model effects draw with.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <vector>

#include "model/model_data.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/framework/graphics_resource.h"
#include "render/system/gpu_buffer.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"

namespace vitrel {
class IndexBuffer;
class Texture;
class VertexBuffer;
}  // namespace vitrel

// How a model image is sampled, from its size alone (the rule that also
// holds on ES 2.0, where a texture whose sides are not powers of two is
// incomplete unless it clamps and has no mipmaps): power-of-two sides repeat
// with mipmaps; any other size clamps to its edges without them.
struct ModelImageSampler {
  uint32_t preset = 0;
  bool mipmaps = false;
};
ModelImageSampler ModelImageSamplerFor(int32_t width, int32_t height);

struct MqoTextureEntry {
  md::ModelBlock pixels;  // owned until upload
  int32_t byte_size = 0;
  int32_t width = 0;
  int32_t height = 0;
  vitrel::TextureDesc desc;
  // The sampler preset the texture takes once uploaded.
  uint32_t sampler_preset = 0;
  uint8_t sampler_flag = 0;
  vitrel::SmartPtr<vitrel::Texture> texture;
  int32_t trace_id = 0;
};

// The auxiliary data buffer: only its size word is read here.
struct MqoAuxBuffer {
  std::vector<uint8_t> data;
  int32_t size = 0;
};

class CZvMqoModelResource : public vitrel::GraphicsResource {
 public:
  CZvMqoModelResource();
  // Destroy without a parameter.
  ~CZvMqoModelResource() override;

  // Render thread. Creates the textures once and the buffers while there
  // are none, frees the CPU copies and reports the bytes freed as a negative
  // CPU delta; a second call creates nothing and reports 0. False only for
  // a null parameter.
  bool Create(vitrel::MemoryUsageParameter* parameter) override;
  // Releases the GPU objects and frees the CPU data; true.
  bool Destroy(vitrel::MemoryUsageParameter* parameter) override;

  std::map<uint32_t, MqoTextureEntry>& Textures() { return textures_; }
  std::map<int32_t, md::GModelObject>& Objects() { return objects_; }
  md::GModelVertexDesc& VertexDesc() { return vertex_; }
  MqoAuxBuffer* GetAuxBuffer() const { return aux_.get(); }
  bool IsCreated() const { return created_ != 0; }
  vitrel::VertexBuffer* GetVertexBuffer() const { return vertex_buffer_.Get(); }
  vitrel::IndexBuffer* GetIndexBuffer() const { return index_buffer_.Get(); }
  // Bounds rectangle: minimum x, minimum y, maximum x, maximum y.
  const float* GetBoundsRect() const { return bounds_rect_; }
  void SetBoundsRect(const float rect[4]);
  // Bounds box: minimum x, y, z, then maximum x, y, z.
  const double* GetBoundsBox() const { return bounds_box_; }
  void SetBoundsBox(const double box[6]);
  uint64_t GetModelKey() const { return model_key_; }
  void SetModelKey(uint64_t key) { model_key_ = key; }
  // Bytes the last Create freed (its memory size).
  int32_t GetMemorySize() const { return memory_size_; }
  int32_t GetKindWord() const { return kind_word_; }
  void SetKindWord(int32_t kind) { kind_word_ = kind; }
  qtk::Mutex& Lock() { return lock_; }

 private:
  std::map<uint32_t, MqoTextureEntry> textures_;
  std::map<int32_t, md::GModelObject> objects_;
  md::GModelVertexDesc vertex_;
  std::unique_ptr<MqoAuxBuffer> aux_;
  uint8_t created_ = 0;
  vitrel::SmartPtr<vitrel::VertexBuffer> vertex_buffer_;
  vitrel::SmartPtr<vitrel::IndexBuffer> index_buffer_;
  float bounds_rect_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  qtk::Mutex lock_;
  uint64_t model_key_ = static_cast<uint64_t>(-1);
  double bounds_box_[6];
  int32_t memory_size_ = 0;
  int32_t kind_word_ = 0;
};
