// OpenGL ES buffer objects: vertex, index, storage, uniform and texture
// buffers, and the registered uniform blocks.
//
// Vertex and index buffers live either in a GL buffer object or in client
// memory, as the residency bits of their usage word say (render/system/gpu_buffer.h).
// A storage buffer can hand out vertex and index views that share its GL
// buffer ("wrappers": they never delete the name nor touch the memory
// accounting). On OpenGL ES 2.0, which cannot map or read back buffers, a GL
// buffer keeps a CPU copy of its contents so that a Map / Unmap round trip
// hands out and uploads the current contents rather than a blank block.
//
// Client-memory buffers are made anew every frame by the text and label
// renderers; their pools recycle the objects, and a recycled store keeps its
// client block as a spare that the next Create of at most its capacity
// fills in place instead of allocating (at most kSpareBlockBudget bytes are
// kept over all stores of the process).
//
// Every operation that touches GL runs on the render thread
// (OGLRenderSystem::CheckInThread); client-memory buffers hold no GL object
// and may be reset by their pool on any thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "render/base/ref_counted.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_system.h"
#include "render/system/technique.h"

namespace vitrel {

class OGLRenderSystem;
class Texture;

// State and operations shared by the GL vertex and index buffers; the kind
// supplies the GL target, accounting type, breadcrumb kind and its codes.
struct OGLBufferKind {
  uint32_t target;
  GPUResourceType resource_type;
  int32_t breadcrumb_kind;
  GPUOperateResult bad_range;
  GPUOperateResult create_failed;
  const char* create_failed_text;
  const char* write_failed_format;
};

class OGLBufferStore {
 public:
  // The bytes of spare client blocks kept over all stores.
  static constexpr size_t kSpareBlockBudget = size_t{4} << 20;

  OGLBufferStore(OGLRenderSystem* render_system, const OGLBufferKind& kind);
  ~OGLBufferStore();
  OGLBufferStore(const OGLBufferStore&) = delete;
  OGLBufferStore& operator=(const OGLBufferStore&) = delete;

  // `size`, `usage` and `trace_id` of the caller's descriptor; `desc_usage`
  // receives the stored usage. Returns the kind's result code.
  GPUOperateResult Create(uint32_t size, uint32_t usage, int32_t trace_id, uint8_t** data, int32_t* recycle_mode);
  void* Map(uint32_t access, uint32_t desc_size, uint32_t usage);
  bool Unmap(uint32_t usage);
  GPUOperateResult Write(uint32_t offset, const void* data, uint32_t size, uint32_t desc_size, uint32_t usage);
  bool IsValid(uint32_t usage) const;
  // Releases accounting, GL name and client memory (usage and trace id of
  // the descriptor being reset).
  void Destroy(uint32_t usage, int32_t trace_id);
  // View of a GL name owned by someone else.
  void InitWrapper(uint32_t name, uint32_t size, uint32_t usage);

  OGLRenderSystem* render_system() const { return render_system_; }
  uint32_t gl_name() const { return gl_name_; }
  int32_t accounted_size() const { return accounted_size_; }
  uint32_t gl_usage() const { return gl_usage_; }
  const uint8_t* client_block() const { return client_block_; }
  bool client_dirty() const { return client_dirty_; }
  void set_client_dirty(bool dirty) { client_dirty_ = dirty; }
  bool is_wrapper() const { return wrapper_; }
  // The ES 2.0 copy of a GL buffer's contents (null elsewhere).
  const uint8_t* shadow() const { return shadow_; }
  // The capacity of the client block in use, or of the spare kept for the
  // next Create.
  size_t client_capacity() const { return client_capacity_; }
  // The bytes currently kept as spares over all stores.
  static size_t SpareBytes();

 private:
  bool UsesShadow() const;
  // A client block of at least `size` bytes holding `source` (zero-filled
  // past it, or entirely without a source): the spare when it is large
  // enough, else a new block.
  uint8_t* TakeClientBlock(size_t size, const uint8_t* source);
  // Keeps the client block as the spare while the budget allows, else frees
  // it.
  void KeepOrFreeClientBlock();
  void FreeSpare();

  OGLRenderSystem* render_system_;
  const OGLBufferKind& kind_;
  uint32_t gl_name_ = 0;
  int32_t accounted_size_ = 0;
  uint32_t gl_usage_;
  uint8_t* client_block_ = nullptr;  // client-memory contents (owned)
  uint8_t* spare_ = nullptr;         // recycled client block (owned)
  size_t client_capacity_ = 0;       // bytes of client_block_, else of spare_
  uint8_t* shadow_ = nullptr;        // ES 2.0: copy of the GL buffer (owned)
  void* mapped_ = nullptr;           // ES 3.x mapping or the shadow while mapped
  bool client_dirty_ = true;
  bool wrapper_ = false;
};

// What the vertex and index buffers share: their store, and the operations
// that go to it with the descriptor's size and usage.
template <typename Interface>
class OGLStoredBuffer : public Interface {
 public:
  void* Map(uint32_t access) override { return store_.Map(access, this->desc_.size, this->desc_.usage); }
  bool Unmap() override { return store_.Unmap(this->desc_.usage); }
  GPUOperateResult Write(uint32_t offset, const void* data, uint32_t size) override {
    return store_.Write(offset, data, size, this->desc_.size, this->desc_.usage);
  }
  bool IsValid() const override { return store_.IsValid(this->desc_.usage); }

  uint32_t GetGLName() const { return store_.gl_name(); }
  uint32_t GetGLUsage() const { return store_.gl_usage(); }
  // Client-memory contents (null for GL buffers).
  const uint8_t* GetClientData() const { return store_.client_block(); }
  int32_t GetAccountedSize() const { return store_.accounted_size(); }
  bool IsClientDirty() const { return store_.client_dirty(); }
  void SetClientDirty(bool dirty) { store_.set_client_dirty(dirty); }
  bool IsWrapper() const { return store_.is_wrapper(); }
  const uint8_t* GetShadow() const { return store_.shadow(); }

 protected:
  OGLStoredBuffer(OGLRenderSystem* render_system, const OGLBufferKind& kind) : store_(render_system, kind) {
    this->SetRecycleMode(Interface::kRecycleDeferred);
  }

  // Frees the store and forgets the descriptor.
  void DestroyStore() {
    store_.Destroy(this->desc_.usage, this->desc_.trace_id);
    this->desc_ = decltype(this->desc_)();
  }

  // Makes the store for `desc` (dropping the one held first) and keeps `desc`
  // once it is made. A view of another buffer cannot be made again.
  template <typename Desc>
  GPUOperateResult CreateStore(const Desc& desc, uint8_t** data) {
    if (store_.is_wrapper()) return kBufferUnsupported;
    if (store_.accounted_size() > 0) this->Destroy();
    int32_t mode = this->GetRecycleMode();
    const GPUOperateResult result = store_.Create(desc.size, desc.usage, desc.trace_id, data, &mode);
    if (result == kBufferOk) {
      this->desc_ = desc;
      this->SetRecycleMode(mode);
    }
    return result;
  }

  // Makes this buffer a view of `name` with `desc`, resident on the GPU.
  template <typename Desc>
  void WrapStore(uint32_t name, const Desc& desc) {
    this->SetRecycleMode(Interface::kRecycleDeferred);
    this->desc_ = desc;
    this->desc_.usage |= kBufferResidencyGpu;
    store_.InitWrapper(name, this->desc_.size, this->desc_.usage);
  }

  OGLBufferStore store_;
};

class OGLVertexBuffer : public OGLStoredBuffer<VertexBuffer> {
 public:
  explicit OGLVertexBuffer(OGLRenderSystem* render_system);
  ~OGLVertexBuffer() override;

  void Destroy() override;
  GPUOperateResult Create(const VertexBufferDesc& desc, uint8_t** data) override;

  // Makes this buffer a view of `name` (owned by a storage buffer).
  void InitWrapper(uint32_t name, const VertexBufferDesc& desc);
};

class OGLIndexBuffer : public OGLStoredBuffer<IndexBuffer> {
 public:
  explicit OGLIndexBuffer(OGLRenderSystem* render_system);
  ~OGLIndexBuffer() override;

  void Destroy() override;
  GPUOperateResult Create(const IndexBufferDesc& desc, uint8_t** data) override;

  void InitWrapper(uint32_t name, const IndexBufferDesc& desc);

  // GL_UNSIGNED_SHORT or GL_UNSIGNED_INT.
  uint32_t GetGLIndexType() const { return gl_index_type_; }

 private:
  void TakeIndexSize(uint32_t index_size);

  uint32_t gl_index_type_;
};

// Shader storage buffer (OpenGL ES 3.1 and later).
class OGLStorageBuffer : public StorageBuffer {
 public:
  explicit OGLStorageBuffer(OGLRenderSystem* render_system);
  ~OGLStorageBuffer() override;

  void Destroy() override;
  GPUOperateResult Create(const StorageBufferDesc& desc, uint8_t** data) override;
  void* Map(uint32_t access) override;
  bool Unmap() override;
  GPUOperateResult Write(uint32_t offset, const void* data, uint32_t size) override;
  bool IsValid() const override;
  VertexBuffer* AsVertexBuffer() override;
  IndexBuffer* AsIndexBuffer(uint32_t index_size) override;

  bool IsSupported() const;
  uint32_t GetGLName() const { return gl_name_; }
  int32_t GetAccountedSize() const { return accounted_size_; }

 private:
  OGLRenderSystem* render_system_;
  int32_t accounted_size_ = 0;
  uint32_t gl_name_ = 0;
  SmartPtr<OGLVertexBuffer> vertex_view_;
  SmartPtr<OGLIndexBuffer> index_view_;
};

// A uniform block layout registered with the render manager.
class OGLUniformBlock : public ParameterBlock {
 public:
  OGLUniformBlock(const char* name, const UniformBlockDesc& desc);
  ~OGLUniformBlock() override;

  const std::string& GetName() const override { return name_; }
  const UniformBlockDesc& GetDesc() const override { return desc_; }

 private:
  std::string name_;
  UniformBlockDesc desc_;
};

// Uniform block buffer (OpenGL ES 3.x) in the std140 layout of its
// registered block.
class OGLUniformBuffer : public UniformBuffer {
 public:
  explicit OGLUniformBuffer(OGLRenderSystem* render_system);
  ~OGLUniformBuffer() override;

  void Destroy() override;
  GPUOperateResult Create(const UniformBlockDesc& desc, const uint8_t* data, int32_t trace_id) override;
  GPUOperateResult Update(const UniformBlockDesc& desc, const uint8_t* data) override;
  bool IsValid() const override;

  bool IsSupported() const;
  uint32_t GetGLName() const { return gl_name_; }
  int32_t GetAccountedSize() const { return accounted_size_; }
  int32_t GetTraceId() const { return trace_id_; }
  ParameterBlock* GetBlock() const { return block_.Get(); }

  // True when `desc` has the registered block's members (same count, and
  // member by member the same type and element count; offsets may differ)
  // and every member fits both the caller's data (`desc.size` bytes) and the
  // GL block of `block_size` bytes.
  static bool Matches(const UniformBlockDesc& desc, const UniformBlockDesc& registered, uint32_t block_size);
  // Packs the caller's tightly packed `data` into the std140 `block`
  // (member by member; a matching description is assumed).
  static void Pack(const UniformBlockDesc& desc, const UniformBlockDesc& registered, const uint8_t* data,
                   uint8_t* block);
  // Bytes of the GL block of a registered block (its size rounded up to 16).
  static uint32_t BlockSize(const UniformBlockDesc& registered);

 private:
  OGLRenderSystem* render_system_;
  int32_t accounted_size_ = 0;
  int32_t trace_id_ = kBufferNoTraceId;
  uint32_t gl_name_ = 0;
  SmartPtr<ParameterBlock> block_;
};

// Buffer texture (OpenGL ES 3.2).
class OGLTextureBuffer : public TextureBuffer {
 public:
  explicit OGLTextureBuffer(OGLRenderSystem* render_system);
  ~OGLTextureBuffer() override;

  void Destroy() override;
  GPUOperateResult Create(const TextureBufferDesc& desc, uint8_t** data) override;
  GPUOperateResult Update(uint32_t offset, const uint8_t* data, uint32_t size) override;
  bool IsValid() const override;
  Texture* GetTexture() override;

  bool IsSupported() const;
  uint32_t GetGLName() const { return gl_name_; }
  uint32_t GetGLTexture() const { return gl_texture_; }
  int32_t GetAccountedSize() const { return accounted_size_; }
  const TextureBufferDesc& GetDesc() const { return desc_; }

  // Sized internal format of a texel format (GL_RGBA8 for unknown ones).
  static uint32_t InternalFormat(uint32_t format);

 private:
  OGLRenderSystem* render_system_;
  int32_t accounted_size_ = 0;
  TextureBufferDesc desc_;
  uint32_t gl_name_ = 0;
  uint32_t gl_texture_ = 0;
  SmartPtr<Texture> texture_view_;
};

}  // namespace vitrel
