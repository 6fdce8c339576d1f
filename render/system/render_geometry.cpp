/*
 * Keeps what a draw needs (vertex streams, index data, draw parts, textures and state) and creates
 * the buffers and textures behind it. A render command makes its geometry and parameter set on
 * first request, and Destroy either empties them for reuse or lets them go. Stream and index data
 * come from buffers, which are held by reference, or from client memory, which is only pointed at
 * and must stay alive while in use. Counts are set before contents: the stream and part setters
 * expect a number within the arrays already sized, and growing those arrays discards what they
 * held.
 */
#include "render/system/render_geometry.h"

#include <string.h>

#include "render/base/log.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"
#include "render/system/shader.h"
#include "render/system/texture.h"

namespace vitrel {

namespace {

// Clamps at the maximum because a wrapped sum would turn a huge count into a tiny one: UINT32_MAX
// - 1 plus 2 gives UINT32_MAX here, not 0.
uint32_t GeometrySaturatedAdd(uint32_t a, uint32_t b) { return a > UINT32_MAX - b ? UINT32_MAX : a + b; }

}  // namespace

// Number of vertices or indices that `n` primitives consume. Five triangles take 15, a strip of
// five takes 7, and a line strip of five takes 6; a line loop closes itself and takes 5. Products
// are tested by division first so that they clamp instead of wrapping. An unknown type gives 0.
uint32_t PrimitiveElementCount(int32_t type, uint32_t n) {
  switch (type) {
    case kPrimitiveTriangles:
      return n > UINT32_MAX / 3 ? UINT32_MAX : n * 3;
    case kPrimitiveTriangleStrip:
      return GeometrySaturatedAdd(n, 2);
    case kPrimitiveLines:
      return n > UINT32_MAX / 2 ? UINT32_MAX : n * 2;
    case kPrimitiveLineLoop:
      return n;
    case kPrimitiveLineStrip:
      return GeometrySaturatedAdd(n, 1);
    case kPrimitivePoints:
      return n;
    default:
      return 0;
  }
}

// --- VertexStreamList --------------------------------------------------------

void VertexStreamList::ReleaseBuffer(uint8_t i) {
  // The stream's plain pointer is cleared before the reference is dropped, so it is not left
  // naming a buffer that may be gone.
  streams_[i].buffer = nullptr;
  held_[i].Reset();
}

void VertexStreamList::ReleaseBuffers() {
  for (uint8_t i = 0; i < capacity_; ++i) ReleaseBuffer(i);
}

// The arrays only grow. Growing replaces them, so streams set earlier are lost and have to be set
// again. Shrinking changes just the count: going from 8 to 3 leaves entries 3 to 7 in place, with
// their buffer references, until they are overwritten, reallocated or reset.
void VertexStreamList::Resize(uint8_t count) {
  if (capacity_ < count) {
    ReleaseBuffers();
    streams_ = std::make_unique<VertexStream[]>(count);
    held_ = std::make_unique<SmartPtr<VertexBuffer>[]>(count);
    capacity_ = count;
  }
  count_ = count;
}

void VertexStreamList::SetStream(VertexBuffer* buffer, uint32_t stride, uint32_t offset, uint8_t stream) {
  SetSizedStream(buffer, buffer != nullptr ? buffer->GetSize() : 0, stride, offset, stream);
}

void VertexStreamList::SetSizedStream(VertexBuffer* buffer, uint32_t size, uint32_t stride, uint32_t offset,
                                      uint8_t stream) {
  VertexStream& s = streams_[stream];
  // The reference is kept here, while the stream itself carries a plain pointer to the same
  // buffer; the two must change together.
  held_[stream] = buffer;
  s.buffer = buffer;
  s.data = nullptr;
  s.size = buffer != nullptr ? size : 0;
  s.stride = stride;
  s.offset = offset;
  s.state = 0;
  // One marker serves the whole list, so the last setter that writes it decides its value.
  source_ = kStreamSourceBuffer;
}

// Updates the numbers only. The stream's buffer, client pointer and state stay as they were, which
// lets a layout change without touching the reference.
void VertexStreamList::SetStreamLayout(uint32_t size, uint32_t stride, uint32_t offset, uint8_t stream) {
  VertexStream& s = streams_[stream];
  s.size = size;
  s.stride = stride;
  s.offset = offset;
  source_ = kStreamSourceBuffer;
}

void VertexStreamList::SetClientStream(const void* data, uint32_t size, uint32_t stride, uint32_t offset,
                                       uint8_t stream) {
  VertexStream& s = streams_[stream];
  // A stream has one source at a time, so the buffer reference goes before the client pointer is
  // stored.
  ReleaseBuffer(stream);
  s.data = data;
  s.size = size;
  s.stride = stride;
  s.offset = offset;
  s.state = 0;
  source_ = kStreamSourceClient;
}

// Leaves the stream with no memory behind it, only its inline element with a size and stride of
// 16. State -1 tells it apart from streams given a buffer or client data, which store 0. A null
// `element` keeps the previous value, and the list's source marker is not touched.
void VertexStreamList::ClearStream(const uint32_t* element, uint8_t stream) {
  VertexStream& s = streams_[stream];
  ReleaseBuffer(stream);
  s.data = nullptr;
  if (element != nullptr) memcpy(s.element, element, sizeof(s.element));
  s.size = 16;
  s.offset = 0;
  s.stride = 16;
  s.state = -1;
}

void VertexStreamList::Reset() {
  // Buffers are released whatever the marker says: a list that mixed client
  // streams with buffer streams still holds references.
  ReleaseBuffers();
  // Runs over the capacity, not the count, because a list that was shrunk still has old entries
  // past its count.
  for (uint8_t i = 0; i < capacity_; ++i) streams_[i] = VertexStream();
  count_ = 0;
  source_ = kStreamSourceNone;
}

// --- IndexStream -------------------------------------------------------------

void IndexStream::ReleaseBuffer() { buffer_.Reset(); }

void IndexStream::SetIndexBuffer(IndexBuffer* buffer) {
  if (buffer == nullptr) {
    SetSizedIndexBuffer(nullptr, 0, 2);
    return;
  }
  SetSizedIndexBuffer(buffer, buffer->GetSize(), static_cast<uint8_t>(buffer->GetIndexSize()));
}

void IndexStream::SetSizedIndexBuffer(IndexBuffer* buffer, uint32_t size, uint8_t index_size) {
  buffer_ = buffer;
  data_ = nullptr;
  if (buffer == nullptr) {
    size_ = 0;
    index_size_ = 2;
    count_ = 0;
    source_ = kStreamSourceNone;
    return;
  }
  size_ = size;
  index_size_ = index_size;
  // Leftover bytes are dropped: 7 bytes of 2-byte indices count as 3. An index size of 0 gives a
  // count of 0 instead of a division by zero.
  count_ = index_size_ != 0 ? size_ / index_size_ : 0;
  source_ = kStreamSourceBuffer;
}

// Changes the size, index width and derived count but leaves the held buffer and client pointer
// alone.
void IndexStream::SetIndexFormat(uint32_t size, uint8_t index_size) {
  size_ = size;
  index_size_ = index_size;
  count_ = index_size != 0 ? size / index_size : 0;
  source_ = kStreamSourceBuffer;
}

void IndexStream::SetIndexData(const void* data, uint32_t size, uint8_t index_size) {
  SetIndexDataCount(data, size, index_size, index_size != 0 ? size / index_size : 0);
}

// The caller's count is stored as given, so it may cover fewer indices than the block holds;
// SetIndexData derives it from the size instead. Null or empty data leaves the stream in the same
// state as Reset.
void IndexStream::SetIndexDataCount(const void* data, uint32_t size, uint8_t index_size, uint32_t count) {
  ReleaseBuffer();
  if (data == nullptr || size == 0) {
    data_ = nullptr;
    size_ = 0;
    index_size_ = 2;
    count_ = 0;
    source_ = kStreamSourceNone;
    return;
  }
  data_ = data;
  size_ = size;
  index_size_ = index_size;
  count_ = count;
  source_ = kStreamSourceClient;
}

void IndexStream::Reset() {
  ReleaseBuffer();
  data_ = nullptr;
  size_ = 0;
  count_ = 0;
  index_size_ = 2;
  source_ = kStreamSourceNone;
}

// --- DrawPart ----------------------------------------------------------------

DrawPart::DrawPart() {
  // Storage is reserved up front, and Reset clears the lists without giving it back, so a reused
  // part can be refilled without allocating again.
  values.reserve(kListReserve);
  textures.reserve(kListReserve);
}

DrawPart::~DrawPart() {}

void DrawPart::Reset() {
  arrays = 0;
  primitive_type = 0;
  first_vertex = 0;
  first_index = 0;
  primitive_count = 0;
  instance_count = 1;
  values.clear();
  textures.clear();
}

// --- RenderGeometry ----------------------------------------------------------

RenderGeometry::RenderGeometry(uint16_t part_count) {
  // At least one part is allocated and counted, so part 0 exists even when 0 is asked for. A
  // larger argument only reserves room; the count still starts at 1.
  part_capacity_ = part_count > 1 ? part_count : 1;
  parts_ = std::make_unique<DrawPart[]>(part_capacity_);
  part_count_ = 1;
}

RenderGeometry::~RenderGeometry() = default;

// Earlier part contents do not survive in either branch. Without growth only the first `count`
// parts are reset; those beyond keep old values, which is harmless to later use because raising
// the count again resets them first.
void RenderGeometry::SetPartCount(uint16_t count) {
  if (part_capacity_ < count) {
    parts_ = std::make_unique<DrawPart[]>(count);
    part_capacity_ = count;
  } else {
    for (uint16_t i = 0; i < count; ++i) parts_[i].Reset();
  }
  part_count_ = count;
}

// Besides the parts, this drops the layout, streams, indices and box. The part and stream arrays
// keep their capacity, so refilling a geometry of similar size needs no new arrays.
void RenderGeometry::Reset(uint16_t part_count) {
  SetPartCount(part_count);
  field_ = 0;
  layout_.Reset();
  streams_.Reset();
  indices_.Reset();
  box_ = AABBox3d();
}

void RenderGeometry::SetVertexStreamsSimple(VertexBuffer* const* buffers, const uint32_t* strides,
                                            const uint32_t* offsets, uint8_t count) {
  streams_.Resize(count);
  for (uint8_t i = 0; i < count; ++i) {
    // A null offset array means that each stream starts at byte 0; strides are always read.
    streams_.SetStream(buffers[i], strides[i], offsets != nullptr ? offsets[i] : 0, i);
  }
}

void RenderGeometry::SetSizedVertexStreams(VertexBuffer* const* buffers, const uint32_t* sizes, const uint32_t* strides,
                                           const uint32_t* offsets, uint8_t count) {
  streams_.Resize(count);
  for (uint8_t i = 0; i < count; ++i) {
    streams_.SetSizedStream(buffers[i], sizes[i], strides[i], offsets != nullptr ? offsets[i] : 0, i);
  }
}

void RenderGeometry::SetVertexStreams(const void* const* data, const uint32_t* sizes, const uint32_t* strides,
                                      const uint32_t* offsets, uint8_t count) {
  streams_.Resize(count);
  for (uint8_t i = 0; i < count; ++i) {
    streams_.SetClientStream(data[i], sizes[i], strides[i], offsets != nullptr ? offsets[i] : 0, i);
  }
}

void RenderGeometry::SetArrayRange(int32_t primitive_type, uint32_t first_vertex, uint32_t primitive_count,
                                   uint16_t part) {
  DrawPart& p = parts_[part];
  p.arrays = 1;
  p.primitive_type = primitive_type;
  p.first_vertex = first_vertex;
  p.primitive_count = primitive_count;
  p.instance_count = 1;
}

void RenderGeometry::SetIndexRange(int32_t primitive_type, uint32_t base, uint32_t first_index,
                                   uint32_t primitive_count, uint16_t part) {
  DrawPart& p = parts_[part];
  p.arrays = 0;
  p.primitive_type = primitive_type;
  // For indexed draws the first_vertex field carries the base, and first_index says where reading
  // of the indices begins.
  p.first_vertex = base;
  p.first_index = first_index;
  p.primitive_count = primitive_count;
  p.instance_count = 1;
}

void RenderGeometry::SetPartTextures(Texture* const* textures, uint32_t count, uint16_t part) {
  DrawPart& p = parts_[part];
  p.textures.clear();
  for (uint32_t i = 0; i < count; ++i) {
    // Null entries are left out, so later textures move down: a, null, b is stored as a, b.
    // Positions in this list therefore need not match those in the caller's array.
    if (textures[i] != nullptr) p.textures.emplace_back(textures[i]);
  }
}

void RenderGeometry::SetVertexLayout(VertexLayout* layout) { layout_ = layout; }

// --- ShaderParameterSet ------------------------------------------------------

ShaderParameterSet::ShaderParameterSet() {}

ShaderParameterSet::~ShaderParameterSet() {}

void ShaderParameterSet::Clear() {
  technique = nullptr;
  blend = nullptr;
  layout = nullptr;
  rasterizer = nullptr;
  depth_stencil = nullptr;
  samplers.clear();
  pipeline_samplers.clear();
  dirty = 0;
  // Releasing up to the count is enough because GeometrySetTextureList empties the slots beyond it
  // whenever a list gets shorter.
  for (uint16_t i = 0; i < pixel_texture_count; ++i) pixel_textures[i].Reset();
  pixel_texture_count = 0;
  for (uint16_t i = 0; i < vertex_texture_count; ++i) vertex_textures[i].Reset();
  vertex_texture_count = 0;
}

// --- RenderCommand -----------------------------------------------------------

RenderCommand::RenderCommand() {}

RenderCommand::~RenderCommand() {}

// Decides by reference count what happens to the parameter set and the geometry. At kRefCountBias
// the object is emptied in place and kept, so the next fill reuses its storage. At any other count
// the command only drops its own reference and leaves the contents untouched, since another holder
// may still be reading them.
void RenderCommand::Destroy() {
  if (parameters_) {
    if (parameters_->GetRefCount() == kRefCountBias) {
      parameters_->Clear();
    } else {
      parameters_.Reset();
    }
  }
  if (geometry_) {
    if (geometry_->GetRefCount() == kRefCountBias) {
      geometry_->Reset(1);
    } else {
      geometry_.Reset();
    }
  }
  mode_ = kModeTechnique;
  program_.Reset();
  scissor_.Reset();
  token_ = CommandToken();
}

// Created on first request and then returned again until Destroy lets it go. The command keeps the
// reference; the caller gets a plain pointer.
ShaderParameterSet* RenderCommand::GetShaderParameterSet() {
  if (!parameters_) parameters_ = MakeSmart<ShaderParameterSet>();
  return parameters_.Get();
}

RenderGeometry* RenderCommand::GetOrCreateRenderGeometry() {
  if (!geometry_) geometry_ = MakeSmart<RenderGeometry>(1);
  return geometry_.Get();
}

namespace {

void GeometrySetTextureList(SmartPtr<Texture>* list, uint16_t* list_count, Texture* const* textures, uint32_t count,
                            const char* stage) {
  // Tested before any slot is written, since the limit is the number of textures a stage's list
  // may hold.
  if (count > ShaderParameterSet::kMaxTextures) {
    VITREL_FATAL(kLogTagCore, "RenderCommand: %u %s-stage textures, at most %u", count, stage,
                 static_cast<unsigned>(ShaderParameterSet::kMaxTextures));
  }
  // Unlike the part textures, null entries keep their slot, so texture numbers stay aligned with
  // the caller's array. A null array gives `count` empty slots.
  for (uint32_t i = 0; i < count; ++i) list[i] = textures != nullptr ? textures[i] : nullptr;
  // Slots left over from a longer list are released: going from 5 textures to 2 resets slots 2, 3
  // and 4. This must run before the count is overwritten.
  for (uint32_t i = count; i < *list_count; ++i) list[i].Reset();
  *list_count = static_cast<uint16_t>(count);
}

}  // namespace

void RenderCommand::SetPixelTextures(Texture* const* textures, uint32_t count) {
  ShaderParameterSet* set = GetShaderParameterSet();
  GeometrySetTextureList(set->pixel_textures, &set->pixel_texture_count, textures, count, "pixel");
}

void RenderCommand::SetVertexTextures(Texture* const* textures, uint32_t count) {
  ShaderParameterSet* set = GetShaderParameterSet();
  GeometrySetTextureList(set->vertex_textures, &set->vertex_texture_count, textures, count, "vertex");
}

void RenderCommand::SetProgram(ShaderProgram* program) { program_ = program; }

void RenderCommand::SetScissorState(ScissorState* state) { scissor_ = state; }

// --- TextureBinding ----------------------------------------------------------

TextureBinding::TextureBinding() {}
TextureBinding::~TextureBinding() {}
TextureBinding::TextureBinding(const TextureBinding& other)
    : kind(other.kind), texture(other.texture), value_a(other.value_a), value_b(other.value_b) {}
TextureBinding& TextureBinding::operator=(const TextureBinding& other) {
  kind = other.kind;
  texture = other.texture;
  value_a = other.value_a;
  value_b = other.value_b;
  return *this;
}

// --- buffer creation ---------------------------------------------------------

namespace {

// Creates `buffer` from `desc` with the caller's `data`. The caller's block
// is borrowed (it is const here): a GPU buffer uploads it and the copying
// client class copies it, but the client class that takes over the block it
// is given would adopt memory it does not own, so that class is created
// empty and the data written into its own block.
template <class Buffer, class Desc>
GPUOperateResult GeometryCreateBuffer(Buffer* buffer, const Desc& desc, const void* data, uint32_t size) {
  const uint32_t residency = desc.usage & kBufferResidencyMask;
  if (data == nullptr || residency == kBufferResidencyGpu || residency == kBufferResidencyClientCopy) {
    uint8_t* bytes = const_cast<uint8_t*>(static_cast<const uint8_t*>(data));
    // Create takes the address of the block pointer. Without data it gets null itself, not the
    // address of a null pointer.
    return buffer->Create(desc, data != nullptr ? &bytes : nullptr);
  }
  GPUOperateResult result = buffer->Create(desc, nullptr);
  // A failed Create returns its own result and nothing is written; an empty buffer has nothing to
  // write.
  if (result != 0 || size == 0) return result;
  return buffer->Write(0, data, size);
}

}  // namespace

// Returns null without a render system, for a usage below kBufferUsageMinimum, or when no buffer
// object can be made. The plain pointer returned carries a reference that the caller has to take
// over, as MeshData::BuildGeometry does with Adopt.
VertexBuffer* CreateVertexBufferResource(RenderSystem* render_system, const void* data, uint32_t size, uint32_t usage,
                                         int32_t trace_id) {
  if (render_system == nullptr || usage < kBufferUsageMinimum) return nullptr;
  VertexBuffer* buffer = render_system->CreateVertexBuffer();
  if (buffer == nullptr) return nullptr;
  VertexBufferDesc desc;
  desc.size = size;
  desc.usage = usage;
  desc.trace_id = trace_id;
  GeometryCreateBuffer(buffer, desc, data, size);
  return buffer;
}

// Sizes the buffer without initial contents: null data goes straight to Create, and no write
// follows.
VertexBuffer* CreateVertexBufferResource(RenderSystem* render_system, uint32_t size, uint32_t usage, int32_t trace_id) {
  return CreateVertexBufferResource(render_system, nullptr, size, usage, trace_id);
}

// Follows the same rules as the vertex version. The index width goes into the description, from
// where the buffer can report it to IndexStream::SetIndexBuffer.
IndexBuffer* CreateIndexBufferResource(RenderSystem* render_system, const void* data, uint32_t size, uint32_t usage,
                                       uint8_t index_size, int32_t trace_id) {
  if (render_system == nullptr || usage < kBufferUsageMinimum) return nullptr;
  IndexBuffer* buffer = render_system->CreateIndexBuffer();
  if (buffer == nullptr) return nullptr;
  IndexBufferDesc desc;
  desc.size = size;
  desc.usage = usage;
  desc.index_size = index_size;
  desc.trace_id = trace_id;
  GeometryCreateBuffer(buffer, desc, data, size);
  return buffer;
}

IndexBuffer* CreateIndexBufferResource(RenderSystem* render_system, uint32_t size, uint32_t usage, uint8_t index_size,
                                       int32_t trace_id) {
  return CreateIndexBufferResource(render_system, nullptr, size, usage, index_size, trace_id);
}

Texture* CreateTextureResource(RenderSystem* render_system, const void* data, const TextureDesc& desc) {
  if (render_system == nullptr) return nullptr;
  Texture* texture = render_system->CreateTexture();
  if (texture == nullptr) return nullptr;
  // The smart pointer owns the new texture while it is being created, so a nonzero result from
  // Create releases it on return. On success Detach hands that reference to the caller.
  SmartPtr<Texture> created = SmartPtr<Texture>::Adopt(texture);
  if (created->Create(desc, data) != 0) return nullptr;
  return created.Detach();
}

}  // namespace vitrel
