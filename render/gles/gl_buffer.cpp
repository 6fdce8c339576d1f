/*
 * Implements the OpenGL ES buffers of a render system: vertex, index, storage, uniform and texture
 * buffers. Vertex and index buffers work through OGLBufferStore, which keeps its contents either
 * in a GL buffer or in a block of client memory, depending on the usage flags. GL-backed creation
 * reserves accounted bytes first, then generates a name, binds and uploads, and records the
 * accounted size last; a failed name gives the reservation back. Storage and texture buffers lend
 * their GL objects to views that are destroyed before the objects themselves. Binding goes through
 * the render system's binding cache, so a deleted name must also be forgotten there.
 */
#include "render/gles/gl_buffer.h"

#include <GLES3/gl32.h>
#include <string.h>

#include <atomic>

#include "qtk/codec/pixel_format.h"
#include "render/base/breadcrumb.h"
#include "render/base/log.h"
#include "render/base/memory.h"
#include "render/gles/gl_caps.h"
#include "render/gles/gl_enum.h"
#include "render/gles/gl_texture.h"
#include "render/gles/gles_render_system.h"
#include "render/system/render_manager.h"

namespace vitrel {

namespace {

// What differs between the two users of OGLBufferStore. The last text is a printf format: Write
// passes offset, the store's own address, size and the described size in that order, so the
// placeholders here and in the index entry must keep matching those arguments.
const OGLBufferKind kGlBufferVertexKind = {GL_ARRAY_BUFFER,
                                           GPU_RES_VERTEX_BUFFER,
                                           Breadcrumb::kKindVertexBuffer,
                                           kVertexBufferBadRange,
                                           kVertexBufferCreateFailed,
                                           "Ogl VBO create Fail",
                                           "OGL VBO Write offset:%u, buffer:%p, size:%u, osize:%d"};

const OGLBufferKind kGlBufferIndexKind = {GL_ELEMENT_ARRAY_BUFFER,
                                          GPU_RES_INDEX_BUFFER,
                                          Breadcrumb::kKindIndexBuffer,
                                          kIndexBufferBadRange,
                                          kIndexBufferCreateFailed,
                                          "Ogl IBO create Fail",
                                          "OGL IBO Write offset:%u, buffer:%p, size:%u, osize:%d"};

// `offset` and `size` lie inside `capacity` (no 32-bit wrap).
bool GlBufferRangeFits(uint32_t offset, uint32_t size, uint32_t capacity) {
  // Subtracting from the capacity avoids the wrap that offset + size could have: offset 8 with
  // size 0xFFFFFFFC would sum to 4 and seem to fit 64 bytes, whereas the size is compared with 64
  // - 8 = 56 here and refused. The first test keeps the subtraction from going below zero.
  return offset <= capacity && size <= capacity - offset;
}

// Only the update-frequency bits choose the GL hint; the residency bits of the same word are
// masked off, since the mapping takes the frequency alone.
GLenum GlBufferUsage(uint32_t usage) { return OGLMapping::MapBufferUsage(usage & kBufferFrequencyMask); }

bool GlBufferIsEs3(const OGLRenderSystem* rs) { return rs->GetVersion() == kRenderSystemGLES3; }

// Bytes held as spare client blocks by every store of the process.
std::atomic<size_t> g_gl_buffer_spare_bytes{0};

// The name starts at 0, which GL never hands out for a buffer, so callers can test for 0 to detect
// a failed generation.
GLuint GlBufferGenName() {
  GLuint name = 0;
  glGenBuffers(1, &name);
  return name;
}

}  // namespace

// --- OGLBufferStore ---------------------------------------------------------------------

OGLBufferStore::OGLBufferStore(OGLRenderSystem* render_system, const OGLBufferKind& kind)
    : render_system_(render_system), kind_(kind), gl_usage_(GL_STATIC_DRAW) {}

// Releases client memory only. A GL name and its accounting need Destroy, which takes the usage
// and trace id, so the owner has to call it before the store goes away. The spare goes through
// FreeSpare so that the process-wide count drops with it.
OGLBufferStore::~OGLBufferStore() {
  MemFree(client_block_);
  FreeSpare();
  MemFree(shadow_);
}

// Relaxed order is enough because the number is only a tally: no other memory is published through
// it. With other threads at work the value may be outdated as soon as it is returned.
size_t OGLBufferStore::SpareBytes() { return g_gl_buffer_spare_bytes.load(std::memory_order_relaxed); }

// Returns a block whose first `size` bytes are copied from `source`, or zeroed without one. The
// store's spare is reused when it is large enough, and client_capacity_ then keeps the block's
// real size: a 4096-byte spare serving a request of 1000 still counts as 4096 when it is later put
// aside again. `source` must hold at least `size` bytes.
uint8_t* OGLBufferStore::TakeClientBlock(size_t size, const uint8_t* source) {
  uint8_t* block;
  if (spare_ != nullptr && client_capacity_ >= size) {
    block = spare_;
    spare_ = nullptr;
    // The spare becomes a block in use, so the budget gets back exactly the capacity reserved for
    // it in KeepOrFreeClientBlock.
    g_gl_buffer_spare_bytes.fetch_sub(client_capacity_, std::memory_order_relaxed);
  } else {
    // A spare that is too small is released before the new allocation; client_capacity_ describes
    // one block only and is overwritten below.
    FreeSpare();
    block = static_cast<uint8_t*>(MemAlloc(size));
    client_capacity_ = size;
  }
  if (source != nullptr) {
    memcpy(block, source, size);
  } else {
    memset(block, 0, size);  // nothing uninitialised is ever drawn from
  }
  return block;
}

// Ends the use of the client block: it becomes this store's spare if the process-wide budget has
// room, otherwise it is freed. client_capacity_ stays set for a kept spare, because
// TakeClientBlock and FreeSpare need it to undo the reservation.
void OGLBufferStore::KeepOrFreeClientBlock() {
  if (client_block_ == nullptr) return;
  FreeSpare();
  bool reserved = false;
  size_t kept = g_gl_buffer_spare_bytes.load(std::memory_order_relaxed);
  // Reserves room without a lock. The first comparison keeps the subtraction from wrapping, and
  // the second asks whether the whole block still fits. When another thread changed the count, the
  // failed exchange reloads `kept` and the test is repeated with the new value, so concurrent
  // stores cannot push the total past the budget together.
  while (!reserved && kept <= kSpareBlockBudget && client_capacity_ <= kSpareBlockBudget - kept) {
    reserved = g_gl_buffer_spare_bytes.compare_exchange_weak(kept, kept + client_capacity_, std::memory_order_relaxed);
  }
  if (reserved) {
    spare_ = client_block_;
  } else {
    MemFree(client_block_);
    client_capacity_ = 0;
  }
  client_block_ = nullptr;
}

// Takes the capacity off the shared count before clearing it; in the other order nothing would be
// subtracted and the budget would stay used up. Without a spare client_capacity_ is left alone, as
// it may describe the block in use.
void OGLBufferStore::FreeSpare() {
  if (spare_ == nullptr) return;
  g_gl_buffer_spare_bytes.fetch_sub(client_capacity_, std::memory_order_relaxed);
  MemFree(spare_);
  spare_ = nullptr;
  client_capacity_ = 0;
}

// OpenGL ES 2.0 core has no buffer mapping, so any version other than GLES3 edits a client copy
// that Unmap uploads.
bool OGLBufferStore::UsesShadow() const { return !GlBufferIsEs3(render_system_); }

// Fills an empty store. Usages that are not GPU resident get a client block and make no GL call;
// the others get a GL buffer. `recycle_mode` is set on both paths, but not when the call is
// refused before them. `data` may be null or point to null, which leaves a client block zeroed.
GPUOperateResult OGLBufferStore::Create(uint32_t size, uint32_t usage, int32_t trace_id, uint8_t** data,
                                        int32_t* recycle_mode) {
  if (wrapper_) return kBufferUnsupported;
  Breadcrumb::SetRange(kind_.breadcrumb_kind, 0u, size);
  // Sizes past the accounting's 32-bit range are refused like a size of 0.
  const int32_t request = size > 0x7FFFFFFFu ? 0 : static_cast<int32_t>(size);
  // The accounting answers with the byte count to use, or 0 to refuse. Everything after this works
  // with the answered size, not the requested one.
  const int32_t accounted =
      render_system_->AllocGraphicsMemory(request, static_cast<int32_t>(usage), kind_.resource_type, trace_id);
  if (accounted == 0) return kBufferNoMemory;
  gl_usage_ = GlBufferUsage(usage);
  const uint8_t* source = data != nullptr ? *data : nullptr;

  if (!IsGpuResidentUsage(usage)) {
    *recycle_mode = RecycleObject::kRecycleImmediate;
    // Unless the usage asks for a client copy, the caller's block itself becomes the client block
    // and the caller's pointer is cleared, so ownership moves. Such a block must hold the
    // accounted size and come from the allocator that MemFree releases to.
    if (source != nullptr && (usage & kBufferResidencyMask) != kBufferResidencyClientCopy) {
      FreeSpare();
      client_block_ = *data;  // taken over
      client_capacity_ = static_cast<size_t>(accounted);
      *data = nullptr;
    } else {
      client_block_ = TakeClientBlock(static_cast<size_t>(accounted), source);
    }
    client_dirty_ = true;
    accounted_size_ = accounted;
    return kBufferOk;
  }

  *recycle_mode = RecycleObject::kRecycleDeferred;
  // A GPU-resident buffer has no use for a spare client block, so its bytes return to the shared
  // budget now.
  FreeSpare();
  render_system_->CheckInThread();
  const GLuint name = GlBufferGenName();
  if (name == 0) {
    // accounted_size_ stays 0 after this, so a later Destroy does not return the same bytes a
    // second time.
    render_system_->FreeGraphicsMemory(accounted, kind_.resource_type, trace_id);
    accounted_size_ = 0;
    VITREL_REPORT(kLogTagOgl, "%s", kind_.create_failed_text);
    render_system_->RecordError(kind_.create_failed, "%s", kind_.create_failed_text);
    return kind_.create_failed;
  }
  render_system_->Buffers().Bind(kind_.target, name);
  glBufferData(kind_.target, accounted, source, gl_usage_);
  if (UsesShadow()) {
    // ES 2.0 cannot map or read a buffer back: keep the contents here.
    shadow_ = static_cast<uint8_t*>(MemCalloc(static_cast<size_t>(accounted)));
    MemCopy(shadow_, source, static_cast<size_t>(accounted));
  }
  gl_name_ = name;
  accounted_size_ = accounted;
  return kBufferOk;
}

// Gives the caller memory to edit until Unmap. A client block is returned as it is, whatever the
// access; a GL buffer is mapped, or replaced by the shadow copy on ES 2.0. Wrappers and stores
// without a GL name give null, so the result has to be tested.
void* OGLBufferStore::Map(uint32_t access, uint32_t desc_size, uint32_t usage) {
  if (wrapper_) return nullptr;
  if (!IsGpuResidentUsage(usage)) return client_block_;
  if (gl_name_ == 0) return nullptr;
  render_system_->CheckInThread();
  render_system_->Buffers().Bind(kind_.target, gl_name_);
  if (access == kBufferMapDiscard) glBufferData(kind_.target, desc_size, nullptr, gl_usage_);
  if (!UsesShadow()) {
    mapped_ = render_system_->GetExtFunctions().glMapBufferRange(kind_.target, 0, accounted_size_,
                                                                 OGLMapping::MapBufferAccess(access));
    return mapped_;
  }
  // ES 2.0: the caller edits the copy of the current contents; Unmap uploads
  // it whole, so bytes the caller leaves alone keep their value.
  if (shadow_ == nullptr) shadow_ = static_cast<uint8_t*>(MemCalloc(static_cast<size_t>(accounted_size_)));
  mapped_ = shadow_;
  return mapped_;
}

// Ends an edit begun with Map. For client memory it only marks the block dirty; for a GL buffer it
// unmaps, or uploads the shadow. The buffer is bound again first, because other buffers may have
// taken the target since Map.
bool OGLBufferStore::Unmap(uint32_t usage) {
  if (wrapper_) return false;
  if (!IsGpuResidentUsage(usage)) {
    client_dirty_ = true;
    return true;
  }
  if (gl_name_ != 0) {
    render_system_->CheckInThread();
    render_system_->Buffers().Bind(kind_.target, gl_name_);
    if (!UsesShadow()) {
      render_system_->GetExtFunctions().glUnmapBuffer(kind_.target);
    } else if (shadow_ != nullptr) {
      // The whole accounted size is sent, since the store does not know which bytes the caller
      // changed in the shadow.
      glBufferSubData(kind_.target, 0, accounted_size_, shadow_);
    }
  }
  mapped_ = nullptr;
  return true;
}

// Copies `size` bytes to `offset` after checking them against the described size. An empty or null
// write is an error here, not a no-op, and is recorded with the kind's own code. A store that
// holds no memory yet accepts a valid range and drops the data with kBufferOk.
GPUOperateResult OGLBufferStore::Write(uint32_t offset, const void* data, uint32_t size, uint32_t desc_size,
                                       uint32_t usage) {
  if (wrapper_) return kBufferUnsupported;
  if (data == nullptr || size == 0 || !GlBufferRangeFits(offset, size, desc_size)) {
    render_system_->RecordError(kind_.bad_range, kind_.write_failed_format, offset, static_cast<const void*>(this),
                                size, static_cast<int32_t>(desc_size));
    return kind_.bad_range;
  }
  Breadcrumb::SetRange(kind_.breadcrumb_kind, offset, size);
  if (!IsGpuResidentUsage(usage)) {
    if (client_block_ != nullptr) {
      memcpy(client_block_ + offset, data, size);
      client_dirty_ = true;
    }
    return kBufferOk;
  }
  if (gl_name_ != 0) {
    render_system_->CheckInThread();
    render_system_->Buffers().Bind(kind_.target, gl_name_);
    glBufferSubData(kind_.target, offset, size, data);
    // The shadow has to follow direct writes: the next Unmap uploads it whole and would otherwise
    // put the old bytes back. The range is tested again because the first check used the described
    // size, while the shadow is as long as the accounted size.
    if (shadow_ != nullptr && GlBufferRangeFits(offset, size, static_cast<uint32_t>(accounted_size_))) {
      memcpy(shadow_ + offset, data, size);
    }
  }
  return kBufferOk;
}

bool OGLBufferStore::IsValid(uint32_t usage) const {
  return IsGpuResidentUsage(usage) ? gl_name_ != 0 : client_block_ != nullptr;
}

// Returns the store to its empty state so that it can be created or wrapped again. `usage` and
// `trace_id` must be the ones it was created with, as they decide whether the GL name is deleted
// and which accounting entry shrinks.
void OGLBufferStore::Destroy(uint32_t usage, int32_t trace_id) {
  // A wrapper never reserved memory; its size belongs to the owner of the name, which returns it
  // itself.
  if (!wrapper_ && accounted_size_ > 0) {
    render_system_->FreeGraphicsMemory(accounted_size_, kind_.resource_type, trace_id);
  }
  accounted_size_ = 0;
  if (gl_name_ != 0 && IsGpuResidentUsage(usage)) {
    if (wrapper_) {
      // The owner deletes the name; only the cached binding is ours to drop.
      render_system_->CheckInThread();
      render_system_->ForgetDeletedBuffer(gl_name_);
    } else {
      render_system_->DeleteBuffer(kind_.target, gl_name_);
      render_system_->ForgetDeletedBuffer(gl_name_);
    }
  }
  gl_name_ = 0;
  KeepOrFreeClientBlock();
  FreeAndClear(reinterpret_cast<void**>(&shadow_));
  mapped_ = nullptr;
  gl_usage_ = GL_STATIC_DRAW;
  client_dirty_ = true;
  // Cleared last, because the steps above depend on it; while it is set, Create refuses the store.
  wrapper_ = false;
}

// Borrows a GL name owned by another buffer. No memory is accounted, and from here on Create, Map,
// Unmap and Write all refuse, so the contents change only through the owner. Sizes above
// 0x7FFFFFFF are capped to fit the signed field.
void OGLBufferStore::InitWrapper(uint32_t name, uint32_t size, uint32_t usage) {
  gl_name_ = name;
  gl_usage_ = GlBufferUsage(usage);
  accounted_size_ = size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(size);
  wrapper_ = true;
}

// --- OGLVertexBuffer -----------------------------------------------------------------------

OGLVertexBuffer::OGLVertexBuffer(OGLRenderSystem* render_system)
    : OGLStoredBuffer(render_system, kGlBufferVertexKind) {}

OGLVertexBuffer::~OGLVertexBuffer() { Destroy(); }

void OGLVertexBuffer::Destroy() { DestroyStore(); }

GPUOperateResult OGLVertexBuffer::Create(const VertexBufferDesc& desc, uint8_t** data) {
  return CreateStore(desc, data);
}

void OGLVertexBuffer::InitWrapper(uint32_t name, const VertexBufferDesc& desc) { WrapStore(name, desc); }

// --- OGLIndexBuffer ---------------------------------------------------------------------------

OGLIndexBuffer::OGLIndexBuffer(OGLRenderSystem* render_system)
    : OGLStoredBuffer(render_system, kGlBufferIndexKind), gl_index_type_(GL_UNSIGNED_SHORT) {}

OGLIndexBuffer::~OGLIndexBuffer() { Destroy(); }

void OGLIndexBuffer::Destroy() {
  DestroyStore();
  gl_index_type_ = GL_UNSIGNED_SHORT;
}

// Any other size leaves the type unchanged, which means GL_UNSIGNED_SHORT on a new or destroyed
// buffer.
void OGLIndexBuffer::TakeIndexSize(uint32_t index_size) {
  if (index_size == 2) gl_index_type_ = GL_UNSIGNED_SHORT;
  if (index_size == 4) gl_index_type_ = GL_UNSIGNED_INT;
}

// The index type is taken over only after the store succeeded, so a refused creation does not
// alter it.
GPUOperateResult OGLIndexBuffer::Create(const IndexBufferDesc& desc, uint8_t** data) {
  const GPUOperateResult result = CreateStore(desc, data);
  if (result == kBufferOk) TakeIndexSize(desc.index_size);
  return result;
}

void OGLIndexBuffer::InitWrapper(uint32_t name, const IndexBufferDesc& desc) {
  WrapStore(name, desc);
  TakeIndexSize(desc.index_size);
}

// --- OGLStorageBuffer ---------------------------------------------------------------------------

OGLStorageBuffer::OGLStorageBuffer(OGLRenderSystem* render_system) : render_system_(render_system) {
  SetRecycleMode(kRecycleDeferred);
}

OGLStorageBuffer::~OGLStorageBuffer() { Destroy(); }

// Storage buffers entered OpenGL ES with 3.1, hence the minor version test for GLES3; the other
// accepted version needs none.
bool OGLStorageBuffer::IsSupported() const {
  const int32_t version = render_system_->GetVersion();
  return version == kRenderSystemVersion0 || (version == kRenderSystemGLES3 && render_system_->GetMinorVersion() >= 1);
}

// The accounting goes first because it needs the trace id in desc_, which is reset at the end. The
// views go before the GL buffer since they carry its name: as wrappers they drop their binding but
// do not delete it.
void OGLStorageBuffer::Destroy() {
  if (accounted_size_ > 0) {
    render_system_->FreeGraphicsMemory(accounted_size_, GPU_RES_STORAGE_BUFFER, desc_.trace_id);
  }
  accounted_size_ = 0;
  if (vertex_view_ != nullptr) {
    vertex_view_->Destroy();
    vertex_view_.Reset();
  }
  if (index_view_ != nullptr) {
    index_view_->Destroy();
    index_view_.Reset();
  }
  if (gl_name_ != 0) {
    render_system_->DeleteBuffer(GL_SHADER_STORAGE_BUFFER, gl_name_);
    render_system_->ForgetDeletedBuffer(gl_name_);
  }
  gl_name_ = 0;
  desc_ = StorageBufferDesc();
}

// Replaces whatever the object held: the old buffer and its views are destroyed before the new
// size is even requested, so a refused allocation leaves the object empty. An unsupported version
// returns earlier and changes nothing. Pointers obtained from the As... methods end with the old
// buffer.
GPUOperateResult OGLStorageBuffer::Create(const StorageBufferDesc& desc, uint8_t** data) {
  if (!IsSupported()) return kBufferUnsupported;
  Destroy();
  const int32_t request = desc.size > 0x7FFFFFFFu ? 0 : static_cast<int32_t>(desc.size);
  const int32_t accounted =
      render_system_->AllocGraphicsMemory(request, kGPUAllocFlagBuffer, GPU_RES_STORAGE_BUFFER, desc.trace_id);
  if (accounted == 0) return kBufferNoMemory;
  desc_ = desc;
  render_system_->CheckInThread();
  const GLuint name = GlBufferGenName();
  if (name == 0) {
    render_system_->FreeGraphicsMemory(accounted, GPU_RES_STORAGE_BUFFER, desc.trace_id);
    desc_ = StorageBufferDesc();
    VITREL_REPORT(kLogTagOgl, "Ogl SSBO create Fail");
    render_system_->RecordError(kStorageBufferCreateFailed, "Ogl SSBO create Fail");
    return kStorageBufferCreateFailed;
  }
  Breadcrumb::SetRange(Breadcrumb::kKindStorageBuffer, 0u, desc.size);
  render_system_->Buffers().Bind(GL_SHADER_STORAGE_BUFFER, name);
  glBufferData(GL_SHADER_STORAGE_BUFFER, accounted, data != nullptr ? *data : nullptr, GL_DYNAMIC_DRAW);
  gl_name_ = name;
  accounted_size_ = accounted;
  return kBufferOk;
}

void* OGLStorageBuffer::Map(uint32_t access) {
  if (!IsSupported() || gl_name_ == 0) return nullptr;
  render_system_->CheckInThread();
  render_system_->Buffers().Bind(GL_SHADER_STORAGE_BUFFER, gl_name_);
  return render_system_->GetExtFunctions().glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, accounted_size_,
                                                            OGLMapping::MapBufferAccess(access));
}

bool OGLStorageBuffer::Unmap() {
  if (!IsSupported() || gl_name_ == 0) return false;
  render_system_->CheckInThread();
  render_system_->Buffers().Bind(GL_SHADER_STORAGE_BUFFER, gl_name_);
  render_system_->GetExtFunctions().glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
  return true;
}

// Before creation the accounted size is 0, so any write fails the range test and is recorded as an
// error.
GPUOperateResult OGLStorageBuffer::Write(uint32_t offset, const void* data, uint32_t size) {
  if (!IsSupported()) return kBufferUnsupported;
  if (data == nullptr || size == 0 || !GlBufferRangeFits(offset, size, static_cast<uint32_t>(accounted_size_))) {
    render_system_->RecordError(kStorageBufferBadRange, "OGL SSBO Write offset:%u, buffer:%p, size:%u, osize:%d",
                                offset, static_cast<const void*>(this), size, accounted_size_);
    return kBufferUnsupported;
  }
  if (gl_name_ == 0) return kBufferUnsupported;
  Breadcrumb::SetRange(Breadcrumb::kKindStorageBuffer, offset, size);
  render_system_->CheckInThread();
  render_system_->Buffers().Bind(GL_SHADER_STORAGE_BUFFER, gl_name_);
  glBufferSubData(GL_SHADER_STORAGE_BUFFER, offset, size, data);
  return kBufferOk;
}

bool OGLStorageBuffer::IsValid() const { return gl_name_ != 0; }

// Presents the storage buffer as a vertex buffer without copying, if it was created with the
// vertex view flag. The view is made on first use and kept; the returned pointer belongs to this
// object and lasts until Destroy or the next Create.
VertexBuffer* OGLStorageBuffer::AsVertexBuffer() {
  if (!IsSupported() || !IsValid() || (desc_.view_flags & kStorageViewVertex) == 0) return nullptr;
  if (vertex_view_ == nullptr) {
    VertexBuffer* view = render_system_->CreateVertexBuffer();
    if (view == nullptr) return nullptr;
    // The cast relies on the render system's CreateVertexBuffer producing an OGLVertexBuffer.
    vertex_view_ = SmartPtr<OGLVertexBuffer>::Adopt(static_cast<OGLVertexBuffer*>(view));
    VertexBufferDesc desc;
    desc.size = static_cast<uint32_t>(accounted_size_);
    desc.usage = kBufferUsageGpuStatic;
    desc.trace_id = desc_.trace_id;
    vertex_view_->InitWrapper(gl_name_, desc);
  }
  return vertex_view_.Get();
}

// Works like AsVertexBuffer, with its own flag and a view of its own, so one storage buffer can
// serve as both at once.
IndexBuffer* OGLStorageBuffer::AsIndexBuffer(uint32_t index_size) {
  if (!IsSupported() || !IsValid() || (desc_.view_flags & kStorageViewIndex) == 0) return nullptr;
  if (index_view_ == nullptr) {
    IndexBuffer* view = render_system_->CreateIndexBuffer();
    if (view == nullptr) return nullptr;
    index_view_ = SmartPtr<OGLIndexBuffer>::Adopt(static_cast<OGLIndexBuffer*>(view));
    // The index view has no byte size of its own: writes through it are
    // refused as out of range; the storage buffer is written directly.
    IndexBufferDesc desc;
    desc.size = 0;
    desc.usage = kBufferUsageGpuStatic;
    desc.index_size = index_size;
    desc.trace_id = desc_.trace_id;
    index_view_->InitWrapper(gl_name_, desc);
  }
  return index_view_.Get();
}

// --- OGLUniformBlock ------------------------------------------------------------------------------

OGLUniformBlock::OGLUniformBlock(const char* name, const UniformBlockDesc& desc)
    : name_(name != nullptr ? name : ""), desc_(desc) {}

OGLUniformBlock::~OGLUniformBlock() = default;

// --- OGLUniformBuffer -----------------------------------------------------------------------------

namespace {

// Bytes one element of a member reads from the caller's data, bytes it
// writes into the block, and the stride between elements in the block. 0
// for a type the packing does not know.
struct GlUniformPacking {
  uint32_t source_bytes;
  uint32_t block_stride;
  uint32_t columns;  // mat3: three 12-byte columns, each in a 16-byte slot
};

// Block strides follow the std140 array rule that each element starts on a 16-byte slot. A float
// therefore reads 4 bytes and advances 16, and a mat3 reads 36 bytes and fills three slots, 48 in
// all.
GlUniformPacking GlUniformPackingOf(int32_t type) {
  switch (type) {
    case kShaderParamFloat:
    case kShaderParamInt:
      return {4, 16, 1};
    case kShaderParamVec2:
      return {8, 16, 1};
    case kShaderParamVec3:
      return {12, 16, 1};
    case kShaderParamVec4:
    case kShaderParamInt4:
      return {16, 16, 1};
    case kShaderParamMat3:
      return {36, 48, 3};
    case kShaderParamMat4:
      return {64, 64, 1};
    default:
      return {0, 0, 0};
  }
}

// The member's bytes at `offset`, `count` elements of `bytes` each with
// `stride` between them (the last one counts only its bytes), fit
// `capacity`.
bool GlUniformMemberFits(int32_t offset, int32_t count, uint32_t stride, uint32_t bytes, uint32_t capacity) {
  if (offset < 0 || count < 0) return false;
  if (count == 0) return true;
  // Computed in 64 bits so large counts cannot wrap. Three vec3 elements at offset 16 with stride
  // 16 end at 16 + 2 * 16 + 12 = 60: the last element needs no padding after it.
  const uint64_t end = static_cast<uint64_t>(offset) + static_cast<uint64_t>(count - 1) * stride + bytes;
  return end <= capacity;
}

}  // namespace

OGLUniformBuffer::OGLUniformBuffer(OGLRenderSystem* render_system) : render_system_(render_system) {
  SetRecycleMode(kRecycleDeferred);
}

OGLUniformBuffer::~OGLUniformBuffer() { Destroy(); }

// Uniform blocks are core from OpenGL ES 3.0 on, so GLES3 needs no minor version test here.
bool OGLUniformBuffer::IsSupported() const {
  const int32_t version = render_system_->GetVersion();
  return version == kRenderSystemVersion1 || version == kRenderSystemGLES3;
}

// Rounds up to a multiple of 16, so 20 becomes 32 and 32 stays. Sizes above 0xFFFFFFF0 would wrap
// to 0 in the addition and are answered with 0 explicitly, which Create treats as a bad block.
uint32_t OGLUniformBuffer::BlockSize(const UniformBlockDesc& registered) {
  // GL reports block sizes in whole 16-byte slots; never allocate less.
  return registered.size > 0xFFFFFFF0u ? 0 : (registered.size + 15u) & ~15u;
}

// Decides whether data laid out by `desc` can be packed into the registered block. Members are
// paired by index and must agree in type and count; their offsets may differ, because each side is
// checked against its own size. Pack does no range checks, so it may only run after this returned
// true for the same descriptions.
bool OGLUniformBuffer::Matches(const UniformBlockDesc& desc, const UniformBlockDesc& registered, uint32_t block_size) {
  if (desc.members.size() != registered.members.size()) return false;
  for (size_t i = 0; i < desc.members.size(); ++i) {
    const UniformBlockMember& mine = desc.members[i];
    const UniformBlockMember& theirs = registered.members[i];
    if (mine.type != theirs.type || mine.count != theirs.count) return false;
    const GlUniformPacking packing = GlUniformPackingOf(mine.type);
    if (packing.source_bytes == 0) continue;  // Pack stops the process on it
    // The caller's data is tightly packed; the block uses 16-byte slots.
    if (!GlUniformMemberFits(mine.offset, mine.count, packing.source_bytes, packing.source_bytes, desc.size)) {
      return false;
    }
    // The third column of a mat3 starts at byte 32 and has 12 bytes, so the last element ends at
    // 44, not at its full stride of 48.
    const uint32_t last_bytes = packing.columns == 3 ? 44u : packing.source_bytes;
    if (!GlUniformMemberFits(theirs.offset, theirs.count, packing.block_stride, last_bytes, block_size)) {
      return false;
    }
  }
  return true;
}

// Moves each member from the caller's tight layout to the block's slots. Three floats at source
// bytes 0, 4 and 8 land at 0, 16 and 32 of the member. Padding bytes are not written, so their
// contents depend on what `block` held before.
void OGLUniformBuffer::Pack(const UniformBlockDesc& desc, const UniformBlockDesc& registered, const uint8_t* data,
                            uint8_t* block) {
  for (size_t i = 0; i < desc.members.size(); ++i) {
    const UniformBlockMember& member = desc.members[i];
    const GlUniformPacking packing = GlUniformPackingOf(member.type);
    if (packing.source_bytes == 0) {
      VITREL_FATAL(kLogTagOgl, "uniform block member type 0x%X cannot be packed", static_cast<uint32_t>(member.type));
    }
    const uint8_t* source = data + member.offset;
    uint8_t* destination = block + registered.members[i].offset;
    const int32_t count = member.count;
    // Source size and block stride are equal for these types, so the whole array can go in a
    // single copy.
    if (packing.source_bytes == 16 || packing.source_bytes == 64) {
      // vec4, ivec4 and mat4 arrays are already in block layout.
      memcpy(destination, source, static_cast<size_t>(count) * packing.source_bytes);
      continue;
    }
    for (int32_t e = 0; e < count; ++e) {
      if (packing.columns == 3) {
        // Columns read from bytes 0, 12 and 24 are written to 0, 16 and 32.
        for (int32_t c = 0; c < 3; ++c) memcpy(destination + c * 16, source + c * 12, 12);
      } else {
        memcpy(destination, source, packing.source_bytes);
      }
      source += packing.source_bytes;
      destination += packing.block_stride;
    }
  }
}

void OGLUniformBuffer::Destroy() {
  if (accounted_size_ > 0) {
    render_system_->FreeGraphicsMemory(accounted_size_, GPU_RES_UNIFORM_BUFFER, trace_id_);
  }
  accounted_size_ = 0;
  if (gl_name_ != 0) {
    render_system_->DeleteBuffer(GL_UNIFORM_BUFFER, gl_name_);
    render_system_->ForgetDeletedBuffer(gl_name_);
  }
  gl_name_ = 0;
  block_.Reset();
  trace_id_ = kBufferNoTraceId;
}

// Creates the buffer for the block registered under desc.id. Its size comes from the registered
// description, not from the caller's. The previous buffer is destroyed before any of the later
// checks, so every failure past the version test leaves the object empty. Null `data` allocates
// the buffer without defined contents.
GPUOperateResult OGLUniformBuffer::Create(const UniformBlockDesc& desc, const uint8_t* data, int32_t trace_id) {
  if (!IsSupported()) return kBufferUnsupported;
  Destroy();
  if (!desc.IsValid()) return kBufferBadBlock;
  trace_id_ = trace_id;
  RenderManager* manager = render_system_->GetRenderManager();
  // The block is held for as long as the buffer lives, because Update compares and packs against
  // its description without another lookup.
  block_ = manager != nullptr ? manager->FindUniformBlock(desc.id) : nullptr;
  if (!block_) {
    VITREL_LOGI(kLogTagOgl, "Ogl UBO create can't find [%ld] trace [%d]", static_cast<long>(desc.id), trace_id);
    return kBufferBadBlock;
  }
  const UniformBlockDesc& registered = block_->GetDesc();
  const uint32_t block_size = BlockSize(registered);
  if (block_size == 0 || !Matches(desc, registered, block_size)) {
    VITREL_LOGI(kLogTagOgl, "Ogl UBO create desc diff [%ld,%s] trace [%d]", static_cast<long>(desc.id),
                block_->GetName().c_str(), trace_id);
    block_.Reset();
    return kBufferBadBlock;
  }
  const int32_t accounted = block_size > 0x7FFFFFFFu ? 0
                                                     : render_system_->AllocGraphicsMemory(
                                                           static_cast<int32_t>(block_size), kGPUAllocFlagBuffer,
                                                           GPU_RES_UNIFORM_BUFFER, trace_id);
  if (accounted == 0) {
    block_.Reset();
    return kBufferNoMemory;
  }
  render_system_->CheckInThread();
  const GLuint name = GlBufferGenName();
  if (name == 0) {
    render_system_->FreeGraphicsMemory(accounted, GPU_RES_UNIFORM_BUFFER, trace_id);
    block_.Reset();
    VITREL_REPORT(kLogTagOgl, "Ogl UBO create Fail");
    render_system_->RecordError(kUniformBufferCreateFailed, "Ogl UBO create Fail");
    return kUniformBufferCreateFailed;
  }
  render_system_->Buffers().Bind(GL_UNIFORM_BUFFER, name);
  uint8_t* packed = nullptr;
  if (data != nullptr) {
    // Zeroed, so the padding of the slots carries no stale heap bytes.
    packed = static_cast<uint8_t*>(MemCalloc(block_size));
    Pack(desc, registered, data, packed);
  }
  glBufferData(GL_UNIFORM_BUFFER, accounted, packed, GL_DYNAMIC_DRAW);
  // glBufferData has copied the bytes by the time it returns, so the temporary block can go at
  // once.
  MemFree(packed);
  gl_name_ = name;
  accounted_size_ = accounted;
  return kBufferOk;
}

// Rewrites the whole block from `data`. Without a buffer it does nothing and still reports
// kBufferOk, so that result does not prove an upload took place.
GPUOperateResult OGLUniformBuffer::Update(const UniformBlockDesc& desc, const uint8_t* data) {
  if (!IsSupported()) return kBufferUnsupported;
  if (data == nullptr) return kBufferBadBlock;
  if (gl_name_ == 0 || !block_) return kBufferOk;
  const UniformBlockDesc& registered = block_->GetDesc();
  if (!Matches(desc, registered, static_cast<uint32_t>(accounted_size_))) return kBufferBadBlock;
  render_system_->CheckInThread();
  render_system_->Buffers().Bind(GL_UNIFORM_BUFFER, gl_name_);
  OGLExtFunctions& ext = render_system_->GetExtFunctions();
  void* mapped =
      ext.glMapBufferRange(GL_UNIFORM_BUFFER, 0, accounted_size_, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
  if (mapped != nullptr) Pack(desc, registered, data, static_cast<uint8_t*>(mapped));
  ext.glUnmapBuffer(GL_UNIFORM_BUFFER);
  return kBufferOk;
}

bool OGLUniformBuffer::IsValid() const { return gl_name_ != 0; }

// --- OGLTextureBuffer --------------------------------------------------------------------------------

OGLTextureBuffer::OGLTextureBuffer(OGLRenderSystem* render_system) : render_system_(render_system) {
  SetRecycleMode(kRecycleDeferred);
}

OGLTextureBuffer::~OGLTextureBuffer() { Destroy(); }

// Texture buffers became core in OpenGL ES 3.2, hence the higher minor version than for storage
// buffers.
bool OGLTextureBuffer::IsSupported() const {
  const int32_t version = render_system_->GetVersion();
  return version == kRenderSystemVersion0 || (version == kRenderSystemGLES3 && render_system_->GetMinorVersion() >= 2);
}

// Translates an engine pixel format into the sized format glTexBuffer expects. A format without a
// case is read as GL_RGBA8 and reports no error.
uint32_t OGLTextureBuffer::InternalFormat(uint32_t format) {
  switch (format) {
    case 0x100204:
      return GL_RGBA32F;
    case 0x100304:
      return GL_RGBA16F;
    case 0x100604:
      return GL_RGBA16UI;
    case 0x100704:
      return GL_RGBA16I;
    case 0x100804:
      return GL_RGBA8UI;
    case 0x100904:
      return GL_RGBA8I;
    case 0x100914:
      return GL_RGBA8_SNORM;
    case 0x200203:
      return GL_RGB32F;
    case 0x300202:
      return GL_RG32F;
    case 0x400201:
      return GL_R32F;
    case 0x400401:
      return GL_R32UI;
    default:
      return GL_RGBA8;
  }
}

void OGLTextureBuffer::Destroy() {
  // The view refers to gl_texture_, so it is taken down before the texture is deleted further on.
  if (texture_view_ != nullptr) {
    texture_view_->Destroy();
    texture_view_.Reset();
  }
  if (accounted_size_ > 0) {
    render_system_->FreeGraphicsMemory(accounted_size_, GPU_RES_TEXTURE_BUFFER, desc_.trace_id);
  }
  accounted_size_ = 0;
  if (gl_name_ != 0) {
    render_system_->DeleteBuffer(GL_TEXTURE_BUFFER, gl_name_);
    render_system_->ForgetDeletedBuffer(gl_name_);
  }
  gl_name_ = 0;
  if (gl_texture_ != 0) render_system_->DeleteTexture(gl_texture_);
  gl_texture_ = 0;
  desc_ = TextureBufferDesc();
}

// Needs two GL objects: a buffer with the bytes and a texture through which shaders read them. If
// either name cannot be made, both the objects and the reserved memory are released and the object
// is left empty.
GPUOperateResult OGLTextureBuffer::Create(const TextureBufferDesc& desc, uint8_t** data) {
  if (!IsSupported()) {
    VITREL_REPORT(kLogTagOgl, "Ogl TBO Api Support Fail");
    render_system_->RecordError(kTextureBufferFailed, "Ogl TBO Api Support Fail");
    return kBufferUnsupported;
  }
  Destroy();
  const int32_t request = desc.size > 0x7FFFFFFFu ? 0 : static_cast<int32_t>(desc.size);
  const int32_t accounted =
      render_system_->AllocGraphicsMemory(request, kGPUAllocFlagBuffer, GPU_RES_TEXTURE_BUFFER, desc.trace_id);
  if (accounted == 0) return kBufferNoMemory;
  desc_ = desc;
  render_system_->CheckInThread();
  GLuint buffer = GlBufferGenName();
  GLuint texture = 0;
  if (buffer != 0) {
    // Stored before the texture is generated, so that Destroy on the failure path below finds the
    // buffer and deletes it.
    gl_name_ = buffer;
    render_system_->Buffers().Bind(GL_TEXTURE_BUFFER, buffer);
    glBufferData(GL_TEXTURE_BUFFER, accounted, data != nullptr ? *data : nullptr, GL_DYNAMIC_DRAW);
    glGenTextures(1, &texture);
  }
  if (buffer == 0 || texture == 0) {
    Destroy();  // accounting is not ours yet: released below
    render_system_->FreeGraphicsMemory(accounted, GPU_RES_TEXTURE_BUFFER, desc.trace_id);
    VITREL_REPORT(kLogTagOgl, "Ogl TBO create Fail");
    render_system_->RecordError(kTextureBufferFailed, "Ogl TBO create Fail");
    return kTextureBufferFailed;
  }
  gl_texture_ = texture;
  render_system_->Textures().BindTexture(0, GL_TEXTURE_BUFFER, texture);
  // Attaches the buffer's storage to the texture just bound; nothing is copied. Later writes to
  // the buffer are therefore seen through the texture without attaching it again.
  render_system_->GetExtFunctions().glTexBuffer(GL_TEXTURE_BUFFER, InternalFormat(desc.format), buffer);
  accounted_size_ = accounted;
  return kBufferOk;
}

// Changes bytes in place, with `offset` and `size` counted in bytes rather than texels. An empty,
// null or out-of-range write returns kBufferBadBlock without recording an error.
GPUOperateResult OGLTextureBuffer::Update(uint32_t offset, const uint8_t* data, uint32_t size) {
  if (!IsSupported()) {
    VITREL_REPORT(kLogTagOgl, "Ogl TBO Api Support Fail");
    render_system_->RecordError(kTextureBufferFailed, "Ogl TBO Api Support Fail");
    return kBufferUnsupported;
  }
  if (!IsValid() || data == nullptr || size == 0 ||
      !GlBufferRangeFits(offset, size, static_cast<uint32_t>(accounted_size_))) {
    return kBufferBadBlock;
  }
  render_system_->CheckInThread();
  render_system_->Buffers().Bind(GL_TEXTURE_BUFFER, gl_name_);
  glBufferSubData(GL_TEXTURE_BUFFER, offset, size, data);
  return kBufferOk;
}

// The texture is the last name obtained, so having it implies that the buffer exists too.
bool OGLTextureBuffer::IsValid() const { return gl_texture_ != 0; }

// Wraps the GL texture in a Texture on first use and keeps it. The returned pointer belongs to
// this object and ends with Destroy or a new Create.
Texture* OGLTextureBuffer::GetTexture() {
  if (!IsValid()) return nullptr;
  if (texture_view_ == nullptr) {
    SmartPtr<Texture> texture = SmartPtr<Texture>::Adopt(render_system_->CreateTexture());
    if (texture == nullptr) return nullptr;
    TextureDesc desc;
    desc.resource_type = TextureDesc::kTypeTexture2D;
    desc.format = desc_.format;
    const uint32_t texel_bytes = GetFormatBytes(desc_.format);
    // The view is one row of texels: 4096 bytes of 16-byte texels give a width of 256. A format of
    // unknown size gives 0 instead of dividing by zero.
    const uint32_t width = texel_bytes != 0 ? desc_.size / texel_bytes : 0;
    // The width field has 16 bits, so 100000 texels are described as 65535; a plain cast would
    // leave 34464. Only the description is limited, the GL texture still covers the whole buffer.
    desc.width = static_cast<uint16_t>(width > 0xFFFFu ? 0xFFFFu : width);
    desc.height = 1;
    desc.unpack_alignment = 4;
    desc.level_count = 1;
    desc.trace_id = kBufferNoTraceId;
    // A nonzero result is a failure. texture_view_ is still unset then, so the next call tries
    // again with a new object.
    if (static_cast<OGLTexture*>(texture.Get())->Create(gl_texture_, kOGLTextureBufferView, desc) != 0) {
      return nullptr;
    }
    texture_view_ = std::move(texture);
  }
  return texture_view_.Get();
}

}  // namespace vitrel
