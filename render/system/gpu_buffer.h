// GPU buffer objects of the render system: vertex, index, storage, uniform
// and texture buffers, and the registered parameter (uniform) blocks.
//
// These are the API-neutral bases; the OpenGL ES back end implements them in
// render/gles/gl_buffer.h. Buffers are pooled objects (RecycleObject): the
// render system's factories hand them out empty, `Create` fills them, the
// last release returns them to their pool, which resets them with `Destroy`.
// Everything that touches the graphics API runs on the render thread.
#pragma once

#include <stdint.h>

#include <string>

#include "render/base/recycle_object.h"
#include "render/base/ref_counted.h"
#include "render/system/render_system.h"

namespace vitrel {

class Texture;
struct UniformBlockDesc;

// --- usage word of vertex and index buffers ----------------------------------

// Bits 0-3: update frequency; 2 is dynamic, any other value static.
inline constexpr uint32_t kBufferFrequencyMask = 0xF;
inline constexpr uint32_t kBufferFrequencyDynamic = 2;
// Bits 20-31: where the contents live.
inline constexpr uint32_t kBufferResidencyMask = 0xFFF00000u;
// A GPU buffer object.
inline constexpr uint32_t kBufferResidencyGpu = 0x200000;
// Client memory holding a copy of the caller's data.
inline constexpr uint32_t kBufferResidencyClientCopy = 0x800000;
// (Any other kind: client memory that takes over the caller's block.)
// Usage words below this are refused by the creating code.
inline constexpr uint32_t kBufferUsageMinimum = 0x100000;
// A static GPU buffer object.
inline constexpr uint32_t kBufferUsageGpuStatic = 0x200001;

// True when `usage` asks for a GPU buffer object.
inline bool IsGpuResidentUsage(uint32_t usage) { return (usage & kBufferResidencyMask) == kBufferResidencyGpu; }

// --- map access ----------------------------------------------------------------

inline constexpr uint32_t kBufferMapRead = 1;
inline constexpr uint32_t kBufferMapWrite = 2;
inline constexpr uint32_t kBufferMapReadWrite = 3;
// Orphans the old storage first (write access).
inline constexpr uint32_t kBufferMapDiscard = 4;

// --- storage buffer view flags ---------------------------------------------------

inline constexpr uint32_t kStorageViewVertex = 1;  // may be viewed as a vertex buffer
inline constexpr uint32_t kStorageViewIndex = 2;   // may be viewed as an index buffer

// Default trace id of a buffer that has none.
inline constexpr int32_t kBufferNoTraceId = 0x7FFFFFFF;

// --- descriptors -------------------------------------------------------------------

struct VertexBufferDesc {
  uint32_t size = 0;  // bytes
  uint32_t usage = kBufferUsageGpuStatic;
  int32_t trace_id = kBufferNoTraceId;
};

struct IndexBufferDesc {
  uint32_t size = 0;  // bytes
  uint32_t usage = kBufferUsageGpuStatic;
  uint32_t index_size = 2;  // bytes per index: 2 or 4
  int32_t trace_id = kBufferNoTraceId;
};

struct StorageBufferDesc {
  uint32_t size = 0;                         // bytes
  uint32_t view_flags = kStorageViewVertex;  // kStorageViewVertex | kStorageViewIndex
  int32_t trace_id = kBufferNoTraceId;
};

struct TextureBufferDesc {
  uint32_t format = 0x100814;  // GraphicsFormat of the texels
  uint32_t size = 0;           // bytes
  uint32_t element_count = 1;
  int32_t trace_id = kBufferNoTraceId;
};

// --- buffers -------------------------------------------------------------------------

// Vertex data in a GPU buffer object or in client memory (by usage word).
class VertexBuffer : public RecycleObject {
 public:
  VertexBuffer() = default;
  ~VertexBuffer() override = default;

  // `data` may be null or point to null. With a usage kind that takes over the
  // caller's block, *data (a block of at least desc.size bytes from MemAlloc)
  // is taken and set to null. 0 on success.
  virtual GPUOperateResult Create(const VertexBufferDesc& desc, uint8_t** data) = 0;
  // Pointer to the whole contents (kBufferMap*), or null.
  virtual void* Map(uint32_t access) = 0;
  virtual bool Unmap() = 0;
  // Copies `size` bytes to `offset`; the range must lie inside the buffer.
  virtual GPUOperateResult Write(uint32_t offset, const void* data, uint32_t size) = 0;
  virtual bool IsValid() const = 0;

  const VertexBufferDesc& GetDesc() const { return desc_; }
  uint32_t GetSize() const { return desc_.size; }
  uint32_t GetUsage() const { return desc_.usage; }
  bool IsGpuResident() const { return IsGpuResidentUsage(desc_.usage); }

 protected:
  VertexBufferDesc desc_;
};

// Index data in a GPU buffer object or in client memory (by usage word).
class IndexBuffer : public RecycleObject {
 public:
  IndexBuffer() = default;
  ~IndexBuffer() override = default;

  virtual GPUOperateResult Create(const IndexBufferDesc& desc, uint8_t** data) = 0;
  virtual void* Map(uint32_t access) = 0;
  virtual bool Unmap() = 0;
  virtual GPUOperateResult Write(uint32_t offset, const void* data, uint32_t size) = 0;
  virtual bool IsValid() const = 0;

  const IndexBufferDesc& GetDesc() const { return desc_; }
  uint32_t GetSize() const { return desc_.size; }
  uint32_t GetUsage() const { return desc_.usage; }
  uint32_t GetIndexSize() const { return desc_.index_size; }
  bool IsGpuResident() const { return IsGpuResidentUsage(desc_.usage); }

 protected:
  IndexBufferDesc desc_;
};

// Shader storage buffer; may also be viewed as a vertex or index buffer that
// shares its GPU storage.
class StorageBuffer : public RecycleObject {
 public:
  StorageBuffer() = default;
  ~StorageBuffer() override = default;

  virtual GPUOperateResult Create(const StorageBufferDesc& desc, uint8_t** data) = 0;
  virtual void* Map(uint32_t access) = 0;
  virtual bool Unmap() = 0;
  virtual GPUOperateResult Write(uint32_t offset, const void* data, uint32_t size) = 0;
  virtual bool IsValid() const = 0;
  // The same view on every call (owned by this buffer), or null.
  virtual VertexBuffer* AsVertexBuffer() = 0;
  virtual IndexBuffer* AsIndexBuffer(uint32_t index_size) = 0;

  const StorageBufferDesc& GetDesc() const { return desc_; }

 protected:
  StorageBufferDesc desc_;
};

// Uniform block buffer laid out as the registered block of the same id.
class UniformBuffer : public RecycleObject {
 public:
  UniformBuffer() = default;
  ~UniformBuffer() override = default;

  // `desc` describes the caller's tightly packed `data` (may be null); the
  // buffer takes the layout of the registered block with the same id.
  virtual GPUOperateResult Create(const UniformBlockDesc& desc, const uint8_t* data, int32_t trace_id) = 0;
  virtual GPUOperateResult Update(const UniformBlockDesc& desc, const uint8_t* data) = 0;
  virtual bool IsValid() const = 0;
};

// Buffer texture: a buffer read by shaders through a texture.
class TextureBuffer : public RecycleObject {
 public:
  TextureBuffer() = default;
  ~TextureBuffer() override = default;

  virtual GPUOperateResult Create(const TextureBufferDesc& desc, uint8_t** data) = 0;
  virtual GPUOperateResult Update(uint32_t offset, const uint8_t* data, uint32_t size) = 0;
  virtual bool IsValid() const = 0;
  // The texture view (owned by this buffer), or null.
  virtual Texture* GetTexture() = 0;
};

// A uniform block layout registered with the render manager under its id:
// its name and a copy of its description (offsets address the std140 block).
class ParameterBlock : public RefCounted {
 public:
  ParameterBlock() = default;
  ~ParameterBlock() override = default;

  virtual const std::string& GetName() const = 0;
  virtual const UniformBlockDesc& GetDesc() const = 0;
};

}  // namespace vitrel
