// Buffers, textures and a render system without a graphics API, for the tests
// of render geometry, mesh data and renderers. The buffers remember what
// Create and Write were given; live objects are counted so that tests see
// leaks and early releases.
#pragma once

#include <string.h>

#include <vector>

#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/tests/render_system_stub.h"
#include "render/system/texture.h"

namespace vitrel {
namespace geometry_fakes {

inline int& LiveBuffers() {
  static int live = 0;
  return live;
}

// What a fake buffer's Create received.
struct CreateRecord {
  bool called = false;
  bool data_slot = false;  // a data slot was passed
  const uint8_t* data = nullptr;
  bool took_over = false;  // the caller's pointer was taken (and nulled)
};

class FakeVertexBuffer : public VertexBuffer {
 public:
  FakeVertexBuffer() { ++LiveBuffers(); }
  ~FakeVertexBuffer() override { --LiveBuffers(); }
  void Destroy() override {}
  GPUOperateResult Create(const VertexBufferDesc& desc, uint8_t** data) override {
    desc_ = desc;
    record.called = true;
    record.data_slot = data != nullptr;
    record.data = data != nullptr ? *data : nullptr;
    contents.assign(desc.size, 0);
    if (data != nullptr && *data != nullptr) {
      memcpy(contents.data(), *data, desc.size);
      const uint32_t residency = desc.usage & kBufferResidencyMask;
      if (residency != kBufferResidencyGpu && residency != kBufferResidencyClientCopy) {
        // The taking-over class adopts the caller's block.
        record.took_over = true;
        *data = nullptr;
      }
    }
    return create_result;
  }
  void* Map(uint32_t) override { return nullptr; }
  bool Unmap() override { return true; }
  GPUOperateResult Write(uint32_t offset, const void* data, uint32_t size) override {
    if (data == nullptr || !RangeFits(offset, size, static_cast<uint32_t>(contents.size()))) return 18;
    memcpy(contents.data() + offset, data, size);
    return 0;
  }
  bool IsValid() const override { return true; }

  CreateRecord record;
  std::vector<uint8_t> contents;
  GPUOperateResult create_result = 0;

 private:
  static bool RangeFits(uint32_t offset, uint32_t size, uint32_t cap) { return offset <= cap && size <= cap - offset; }
};

class FakeIndexBuffer : public IndexBuffer {
 public:
  FakeIndexBuffer() { ++LiveBuffers(); }
  ~FakeIndexBuffer() override { --LiveBuffers(); }
  void Destroy() override {}
  GPUOperateResult Create(const IndexBufferDesc& desc, uint8_t** data) override {
    desc_ = desc;
    record.called = true;
    record.data_slot = data != nullptr;
    record.data = data != nullptr ? *data : nullptr;
    return 0;
  }
  void* Map(uint32_t) override { return nullptr; }
  bool Unmap() override { return true; }
  GPUOperateResult Write(uint32_t, const void*, uint32_t) override { return 0; }
  bool IsValid() const override { return true; }

  CreateRecord record;
};

class FakeTexture : public Texture {
 public:
  FakeTexture() { ++LiveBuffers(); }
  ~FakeTexture() override { --LiveBuffers(); }
  void Destroy() override {}
  void Clear() override {}
  GPUOperateResult Create(SharedTexture*) override { return 3; }
  GPUOperateResult Create(const TextureDesc& desc, const void*) override {
    desc_ = desc;
    return create_result;
  }
  bool IsValid() override { return true; }
  GPUOperateResult CopyTexImage2D(const TextureDesc&, bool, uint32_t) override { return 0; }
  bool Update(TextureUpdate&, uint32_t, uint32_t, const TextureRegion*, uint32_t) override { return false; }
  bool CommitUpdate() override { return false; }
  void GenerateMipmap() override {}
  void Bind(int32_t, SamplerState*) override {}
  void SetSamplerState(SamplerState*) override {}

  GPUOperateResult create_result = 0;
};

// A render system whose buffer and texture factories hand out fakes and keep
// (borrowed) pointers to the last ones made.
class FakeBufferRenderSystem : public testing_support::BareRenderSystem {
 public:
  VertexBuffer* CreateVertexBuffer() override {
    vertex_buffers.push_back(new FakeVertexBuffer());
    return vertex_buffers.back();
  }
  IndexBuffer* CreateIndexBuffer() override {
    index_buffers.push_back(new FakeIndexBuffer());
    return index_buffers.back();
  }
  Texture* CreateTexture() override {
    FakeTexture* texture = new FakeTexture();
    texture->create_result = texture_result;
    textures.push_back(texture);
    return texture;
  }

  std::vector<FakeVertexBuffer*> vertex_buffers;
  std::vector<FakeIndexBuffer*> index_buffers;
  std::vector<FakeTexture*> textures;
  GPUOperateResult texture_result = 0;
};

}  // namespace geometry_fakes
}  // namespace vitrel
