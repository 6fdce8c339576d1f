// Render commands and render geometry.
//
// Every draw that a renderer submits is a RenderCommand: a pooled object of
// the render system carrying a RenderGeometry (where vertices and index
// values come from, how the vertex streams are laid out, which primitive
// ranges to draw with which textures, and a bounding box) and a
// ShaderParameterSet (the technique and render states resolved for the
// command). The render system's draw walks the parts of the geometry and
// issues one draw per part.
//
// Geometries are filled on the thread that builds the command (the logic
// side) and read by the render thread after the frame hand-off. Parts and
// stream records are reused: SetPartCount and Resize allocate only when the
// capacity is too small.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "render/base/recycle_object.h"
#include "render/base/ref_counted.h"
#include "render/handoff/command_system.h"
#include "render/math/math.h"

namespace vitrel {

class BlendState;
class DepthStencilState;
class IndexBuffer;
class RasterizerState;
class RenderSystem;
class SamplerState;
class ScissorState;
class ShaderProgram;
class Technique;
class Texture;
class VertexBuffer;
class VertexLayout;
struct TextureDesc;

// Source of a vertex stream list or an index stream.
inline constexpr uint8_t kStreamSourceNone = 0;
inline constexpr uint8_t kStreamSourceBuffer = 1;
inline constexpr uint8_t kStreamSourceClient = 16;

// Primitive types of a draw part and the vertex or index count drawn for a
// primitive count n.
enum PrimitiveType : int32_t {
  kPrimitiveTriangles = 0,      // 3n
  kPrimitiveTriangleStrip = 1,  // n + 2
  kPrimitiveLines = 2,          // 2n
  kPrimitiveLineLoop = 3,       // n
  kPrimitiveLineStrip = 4,      // n + 1
  kPrimitivePoints = 5,         // n
};

// Vertices (or index values) drawn for `primitive_count` primitives of
// `type`; 0 for an unknown type. Saturates instead of wrapping.
uint32_t PrimitiveElementCount(int32_t type, uint32_t primitive_count);

// One vertex stream: a vertex buffer (or client memory) with the layout of
// its elements.
struct VertexStream {
  VertexBuffer* buffer = nullptr;  // held by the owning stream list
  const void* data = nullptr;      // client memory
  uint32_t element[4] = {0, 0, 0, 0};
  uint32_t size = 0;    // bytes
  uint32_t offset = 0;  // bytes to the first element
  uint32_t stride = 0;  // bytes
  int32_t state = 0;    // 0 with a buffer or pointer, -1 after ClearStream
};

class VertexStreamList {
 public:
  VertexStreamList() = default;
  ~VertexStreamList() = default;
  VertexStreamList(const VertexStreamList&) = delete;
  VertexStreamList& operator=(const VertexStreamList&) = delete;

  // Grows the record array when its capacity is below `count` (releasing old
  // buffers and zeroing records first); sets the stream count.
  void Resize(uint8_t count);
  // Stream `stream` reads `buffer` (one reference taken); its size is the
  // buffer's byte size.
  void SetStream(VertexBuffer* buffer, uint32_t stride, uint32_t offset, uint8_t stream);
  // The same with the size given: for a buffer whose creation is still
  // queued for the render thread, which writes its description.
  void SetSizedStream(VertexBuffer* buffer, uint32_t size, uint32_t stride, uint32_t offset, uint8_t stream);
  // Size, stride and offset of a stream, its buffer kept.
  void SetStreamLayout(uint32_t size, uint32_t stride, uint32_t offset, uint8_t stream);
  // Stream `stream` reads client memory.
  void SetClientStream(const void* data, uint32_t size, uint32_t stride, uint32_t offset, uint8_t stream);
  // Releases the stream's buffer, clears its pointer and stores `element`
  // (four words) with size 16, offset 0, stride 16 and state -1.
  void ClearStream(const uint32_t* element, uint8_t stream);
  // Releases the buffers (when they are buffers), zeroes the records, clears
  // count and source.
  void Reset();

  uint8_t Count() const { return count_; }
  uint8_t Capacity() const { return capacity_; }
  uint8_t Source() const { return source_; }
  // Stream `i` (callers stay below Count()).
  const VertexStream& Get(uint8_t i) const { return streams_[i]; }

 private:
  void ReleaseBuffers();

  // Releases the buffer of stream `i` and clears its record's pointer.
  void ReleaseBuffer(uint8_t i);

  // The records (copied by the draw path) and, beside them, the list's
  // reference to each record's buffer.
  std::unique_ptr<VertexStream[]> streams_;
  std::unique_ptr<SmartPtr<VertexBuffer>[]> held_;
  uint8_t capacity_ = 0;
  uint8_t count_ = 0;
  uint8_t source_ = kStreamSourceNone;
};

class IndexStream {
 public:
  IndexStream() = default;
  ~IndexStream() = default;
  IndexStream(const IndexStream&) = delete;
  IndexStream& operator=(const IndexStream&) = delete;

  // With a buffer: one reference, its byte size and index size; count =
  // size / index size. Null clears the stream (index size 2).
  void SetIndexBuffer(IndexBuffer* buffer);
  // The same with the byte and index sizes given: for a buffer whose
  // creation is still queued for the render thread, which writes its
  // description.
  void SetSizedIndexBuffer(IndexBuffer* buffer, uint32_t size, uint8_t index_size);
  // Size and index size of the bound buffer.
  void SetIndexFormat(uint32_t size, uint8_t index_size);
  // Client index values; a null pointer or size 0 clears the stream.
  void SetIndexData(const void* data, uint32_t size, uint8_t index_size);
  // As SetIndexData with an explicit index count.
  void SetIndexDataCount(const void* data, uint32_t size, uint8_t index_size, uint32_t count);
  // Releases the buffer (when the source is a buffer); clears pointer, size
  // and count; index size 2.
  void Reset();

  IndexBuffer* GetBuffer() const { return buffer_.Get(); }
  const void* GetData() const { return data_; }
  uint32_t GetSize() const { return size_; }
  uint32_t GetCount() const { return count_; }
  uint8_t GetIndexSize() const { return index_size_; }
  uint8_t GetSource() const { return source_; }

 private:
  void ReleaseBuffer();

  SmartPtr<IndexBuffer> buffer_;
  const void* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t count_ = 0;
  uint8_t index_size_ = 2;
  uint8_t source_ = kStreamSourceNone;
};

// One primitive range of a geometry: drawn from vertices (arrays) or from
// index values, with its own textures.
struct DrawPart {
  static constexpr size_t kListReserve = 16;

  DrawPart();
  ~DrawPart();
  DrawPart(const DrawPart&) = delete;
  DrawPart& operator=(const DrawPart&) = delete;

  // Every field 0, instance count 1, both lists emptied (capacity kept).
  void Reset();

  uint8_t arrays = 0;  // 1 without index data, 0 with index data
  int32_t primitive_type = 0;
  uint32_t first_vertex = 0;  // arrays; the base value with index data
  uint32_t first_index = 0;   // index data
  uint32_t primitive_count = 0;
  uint32_t instance_count = 1;
  std::vector<uint32_t> values;  // spare per-part values of the caller
  std::vector<SmartPtr<Texture>> textures;
};

class RenderGeometry : public RefCounted {
 public:
  // Count 1 (at least), capacity max(part_count, 1); no streams; empty box.
  explicit RenderGeometry(uint16_t part_count = 1);
  ~RenderGeometry() override;
  RenderGeometry(const RenderGeometry&) = delete;
  RenderGeometry& operator=(const RenderGeometry&) = delete;

  // SetPartCount, then clears the head field, the layout override, the
  // streams, the index stream and the box.
  void Reset(uint16_t part_count);
  // Reallocates (losing every part) when the capacity is below `count`, else
  // resets the parts in use; the count becomes `count`.
  void SetPartCount(uint16_t count);

  // Streams over buffers; `offsets` may be null (all 0).
  void SetVertexStreamsSimple(VertexBuffer* const* buffers, const uint32_t* strides, const uint32_t* offsets,
                              uint8_t count);
  // Streams over buffers of the sizes given (buffers the render thread may
  // still be creating); `offsets` may be null (all 0).
  void SetSizedVertexStreams(VertexBuffer* const* buffers, const uint32_t* sizes, const uint32_t* strides,
                             const uint32_t* offsets, uint8_t count);
  // Streams over client memory; `offsets` may be null (all 0).
  void SetVertexStreams(const void* const* data, const uint32_t* sizes, const uint32_t* strides,
                        const uint32_t* offsets, uint8_t count);
  // Part `part` draws `primitive_count` primitives from `first_vertex`
  // without index data.
  void SetArrayRange(int32_t primitive_type, uint32_t first_vertex, uint32_t primitive_count, uint16_t part);
  // Part `part` draws from index data; `base` is kept with the part.
  void SetIndexRange(int32_t primitive_type, uint32_t base, uint32_t first_index, uint32_t primitive_count,
                     uint16_t part);
  // Replaces the part's texture list (one reference per non-null texture).
  void SetPartTextures(Texture* const* textures, uint32_t count, uint16_t part);

  // Layout used instead of the one of the technique's vertex stage (null:
  // the technique's).
  void SetVertexLayout(VertexLayout* layout);
  VertexLayout* GetVertexLayout() const { return layout_.Get(); }

  VertexStreamList& Streams() { return streams_; }
  const VertexStreamList& Streams() const { return streams_; }
  IndexStream& Indices() { return indices_; }
  const IndexStream& Indices() const { return indices_; }

  uint16_t PartCount() const { return part_count_; }
  uint16_t PartCapacity() const { return part_capacity_; }
  DrawPart& Part(uint16_t i) { return parts_[i]; }
  const DrawPart& Part(uint16_t i) const { return parts_[i]; }

  AABBox3d& Box() { return box_; }
  const AABBox3d& Box() const { return box_; }

  uint32_t GetField() const { return field_; }
  void SetField(uint32_t value) { field_ = value; }

 private:
  uint32_t field_ = 0;
  SmartPtr<VertexLayout> layout_;
  VertexStreamList streams_;
  IndexStream indices_;
  AABBox3d box_;
  std::unique_ptr<DrawPart[]> parts_;
  uint16_t part_count_ = 0;
  uint16_t part_capacity_ = 0;
};

// The technique and render states resolved for one render command
// (RenderStateDescr::Update fills it), and the textures set on the command.
// Created with the command on first use and reused by the command pool.
class ShaderParameterSet : public RefCounted {
 public:
  static constexpr uint16_t kMaxTextures = 16;

  ShaderParameterSet();
  ~ShaderParameterSet() override;
  ShaderParameterSet(const ShaderParameterSet&) = delete;
  ShaderParameterSet& operator=(const ShaderParameterSet&) = delete;

  // Everything back to empty (capacities kept).
  void Clear();

  // Borrowed from the render manager, which keeps them alive.
  Technique* technique = nullptr;
  BlendState* blend = nullptr;
  VertexLayout* layout = nullptr;
  RasterizerState* rasterizer = nullptr;
  DepthStencilState* depth_stencil = nullptr;
  std::vector<SamplerState*> samplers;
  std::vector<SamplerState*> pipeline_samplers;
  uint8_t dirty = 0;
  SmartPtr<Texture> pixel_textures[kMaxTextures];
  uint16_t pixel_texture_count = 0;
  SmartPtr<Texture> vertex_textures[kMaxTextures];
  uint16_t vertex_texture_count = 0;
};

// One draw of a renderer: geometry, resolved parameter set, draw mode and,
// for mode 2, the program. Pooled by the render system (CreateRenderObject).
class RenderCommand : public RecycleObject {
 public:
  // Draw modes: the passes of the technique, or one program.
  static constexpr int32_t kModeTechnique = 1;
  static constexpr int32_t kModeProgram = 2;

  RenderCommand();
  ~RenderCommand() override;

  // Pool reset: a geometry or parameter set nobody else holds is cleared in
  // place for reuse (the geometry with one part); one still held elsewhere
  // is released and forgotten. Mode, program, scissor and token are cleared.
  void Destroy() override;

  // The command's parameter set, created on first use.
  ShaderParameterSet* GetShaderParameterSet();
  ShaderParameterSet* PeekShaderParameterSet() const { return parameters_.Get(); }
  // The command's geometry, created with one part on first use.
  RenderGeometry* GetOrCreateRenderGeometry();
  RenderGeometry* GetRenderGeometry() const { return geometry_.Get(); }
  // Shares `geometry` (one reference) instead of the command's own.
  void SetRenderGeometry(RenderGeometry* geometry) { geometry_ = geometry; }

  // Textures of the pixel or the vertex stage (one reference each); more
  // than 16 at once stops the process.
  void SetPixelTextures(Texture* const* textures, uint32_t count);
  void SetVertexTextures(Texture* const* textures, uint32_t count);

  int32_t GetMode() const { return mode_; }
  void SetMode(int32_t mode) { mode_ = mode; }
  // Program drawn in mode 2 (one reference).
  void SetProgram(ShaderProgram* program);
  ShaderProgram* GetProgram() const { return program_.Get(); }
  // Scissor state of the draw (one reference); null: the render system's
  // fallback.
  void SetScissorState(ScissorState* state);
  ScissorState* GetScissorState() const { return scissor_.Get(); }

  // Draw-order token of the renderer that owns the command.
  const CommandToken& GetCommandToken() const { return token_; }
  void SetCommandToken(const CommandToken& token) { token_ = token; }

 private:
  SmartPtr<RenderGeometry> geometry_;
  SmartPtr<ShaderParameterSet> parameters_;
  int32_t mode_ = kModeTechnique;
  SmartPtr<ShaderProgram> program_;
  SmartPtr<ScissorState> scissor_;
  CommandToken token_;
};

// A texture bound by kind (the lighting passes). Copying adds a reference to
// the new texture and releases the old one.
struct TextureBinding {
  int32_t kind = 6;
  SmartPtr<Texture> texture;
  int32_t value_a = 0;
  int32_t value_b = 0;

  TextureBinding();
  ~TextureBinding();
  TextureBinding(const TextureBinding& other);
  TextureBinding& operator=(const TextureBinding& other);
};

// Buffer creation over a render system. A usage below 0x100000 creates
// nothing and returns null; otherwise the render system's empty buffer is
// created from the description and returned whatever its Create answered
// (the caller holds the one reference).
VertexBuffer* CreateVertexBufferResource(RenderSystem* render_system, const void* data, uint32_t size, uint32_t usage,
                                         int32_t trace_id);
VertexBuffer* CreateVertexBufferResource(RenderSystem* render_system, uint32_t size, uint32_t usage, int32_t trace_id);
IndexBuffer* CreateIndexBufferResource(RenderSystem* render_system, const void* data, uint32_t size, uint32_t usage,
                                       uint8_t index_size, int32_t trace_id);
IndexBuffer* CreateIndexBufferResource(RenderSystem* render_system, uint32_t size, uint32_t usage, uint8_t index_size,
                                       int32_t trace_id);
// The render system's texture created from `desc` and `data`; null when the
// creation fails (the texture is released).
Texture* CreateTextureResource(RenderSystem* render_system, const void* data, const TextureDesc& desc);

}  // namespace vitrel
