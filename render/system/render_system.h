// The render system: the abstract graphics device of the render engine.
//
// Every GPU object, render state, draw and read-back goes through the
// virtual operations of RenderSystem; the OpenGL ES back end
// (render/gles/gles_render_system.h) is its implementation. The base class
// owns what does not depend on the graphics API: the render context slot,
// the limits and caches of m_parameter, the accounting of GPU memory by
// resource kind and by trace id and the frame statistics (its part
// GpuMemoryLedger, render/system/gpu_memory_ledger.h), the last-error
// record and the set of shader programs retained until the end of the
// frame.
//
// Threads: AllocGraphicsMemory, FreeGraphicsMemory, SetGraphTraceInfo and
// the error record may be used from any thread; the current pass id belongs
// to the thread that lays the view out; everything else belongs to the
// render thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "qtk/codec/pixel_format.h"
#include "render/base/recycle_object.h"
#include "render/base/ref_counted.h"
#include "render/base/render_error.h"
#include "render/base/render_error_codes.h"
#include "render/math/math.h"
#include "render/system/gpu_memory_ledger.h"
#include "render/system/render_pass_ids.h"
#include "render/system/texture_desc.h"

namespace vitrel {

// Types of other parts of the engine that the operations below hand out or
// take; their definitions live with them.
class MemoryTable;
class RenderContext;
class RenderManager;
class RenderTarget;
class RenderCommand;
class VertexLayout;
class RasterizerState;
class DepthStencilState;
class BlendState;
class SamplerState;
class ScissorState;
class VertexBuffer;
class IndexBuffer;
class UniformBuffer;
class StorageBuffer;
class TextureBuffer;
class Texture;
class SharedTexture;
class ImageTexture;
class VertexShader;
class PixelShader;
class ShaderProgram;
class ComputeShader;
class ComputeProgram;
class ComputePass;
class ParameterBlock;
struct VertexInputElement;
struct RasterizerDesc;
struct DepthStencilDesc;
struct BlendDesc;
struct SimpleBlendDesc;
struct SamplerDesc;
struct ScissorRect;
struct UniformBlockDesc;

// Graphics API version of a render system: 2 an OpenGL ES 2.0 context, 3 an
// OpenGL ES 3.x context (the minor version is kept beside it). Feature tests
// also accept 0 and 1.
enum RenderSystemVersion : int32_t {
  kRenderSystemVersion0 = 0,
  kRenderSystemVersion1 = 1,
  kRenderSystemGLES2 = 2,
  kRenderSystemGLES3 = 3,
};

// Kinds of GPU memory that are accounted. Other values change only the
// used-bytes total.
enum GPUResourceType : int32_t {
  GPU_RES_PROGRAM_VERTEX = 0,
  GPU_RES_VERTEX_SHADER = 1,
  GPU_RES_PROGRAM_PIXEL = 2,
  GPU_RES_PIXEL_SHADER = 3,
  GPU_RES_COMPUTE = 5,
  GPU_RES_TEXTURE = 7,
  GPU_RES_VERTEX_BUFFER = 11,
  GPU_RES_INDEX_BUFFER = 12,
  GPU_RES_RENDER_TARGET = 13,
  GPU_RES_UNIFORM_BUFFER = 14,
  GPU_RES_STORAGE_BUFFER = 16,
  GPU_RES_TEXTURE_BUFFER = 17,
  GPU_RES_IMAGE_TEXTURE = 18,
};

// Flags that GL objects pass with their allocations (written to the log only).
inline constexpr int32_t kGPUAllocFlagShader = 0x100000;
inline constexpr int32_t kGPUAllocFlagBuffer = 0x200000;

// Well-known trace ids.
inline constexpr int32_t kTraceIdOther = 0;
inline constexpr int32_t kTraceIdPipeline = 10;
inline constexpr int32_t kTraceIdSystem = 11;
// Number of trace ids (0 to 62).
inline constexpr int32_t kGraphTraceCount = 63;

// One key/value pair of a render context's settings (keys of the render
// context: 0 native display, 1 native window, 2 requested version, ...).
struct GraphicsConfig {
  int32_t key;
  int64_t value;
};

// Viewport: rectangle in pixels and depth range.
struct Viewport {
  int16_t x = 0;
  int16_t y = 0;
  int16_t width = 1;
  int16_t height = 1;
  float min_depth = 0.0f;
  float max_depth = 1.0f;
};

// Attachment a read-back reads from.
enum TargetAttachmentType : int32_t {
  kTargetAttachmentColor0 = 0,  // colour attachments 0 to 7
  kTargetAttachmentColor7 = 7,
  kTargetAttachmentDepth = 8,
  kTargetAttachmentStencil = 9,
};

// Result of a pixel read. `pixels` is resized to stride * height (its
// capacity is reused when the same result is read into again).
struct ReadPixelResult {
  std::vector<uint8_t> pixels;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;  // bytes per row in `pixels`
  int32_t bytes_per_pixel = 0;
  PixelFormat format = kPixelFormatRGBA8;
  uint32_t gl_format = 0;  // GL format and type the pixels were read with
  uint32_t gl_type = 0;
  bool ok = false;
};

// Called after a successful asynchronous read with the result and the
// caller's pointer.
typedef void (*PixelCallback)(const ReadPixelResult& result, void* user_data);

// Flags of Clear and ClearBuffers.
inline constexpr uint32_t kClearColor = 1;
inline constexpr uint32_t kClearDepth = 2;
inline constexpr uint32_t kClearStencil = 4;

// Flags of PushState.
inline constexpr uint32_t kPushViewport = 0x01;
inline constexpr uint32_t kPushBlend = 0x02;
inline constexpr uint32_t kPushRasterizer = 0x04;
inline constexpr uint32_t kPushDepthStencil = 0x08;
inline constexpr uint32_t kPushScissor = 0x10;
inline constexpr uint32_t kPushStateWord = 0x20;
inline constexpr uint32_t kPushFramebuffer = 0x40;
inline constexpr uint32_t kPushAll = 0xFFFFFFFFu;

// Counters of one accounted kind, all signed 32-bit.
struct GPUStatisticsGroup {
  std::atomic<int32_t> allocated{0};       // bytes allocated (this frame for reset groups)
  std::atomic<int32_t> freed{0};           // bytes freed
  std::atomic<int32_t> max_allocation{0};  // largest single allocation
  std::atomic<int32_t> max_free{0};        // largest single free
  std::atomic<int32_t> current{0};         // bytes alive
  std::atomic<int32_t> binds{0};           // binds by the render system's caches
};

// Statistics groups, in memory order.
enum GPUStatisticsKind : int32_t {
  kStatVertexBuffer = 0,
  kStatIndexBuffer = 1,
  kStatUniformBuffer = 2,
  kStatStorageBuffer = 3,
  kStatTextureBuffer = 4,
  kStatTexture = 5,
  kStatRenderTarget = 6,
  kStatImageTexture = 7,
  kStatGroupCount = 8,
};

// One entry of the trace table: current bytes of one part of the map engine
// per accounted kind (same order as GPUStatisticsKind).
struct GraphTraceInfo {
  explicit GraphTraceInfo(const std::string& trace_name) : name(trace_name) {}

  std::string name;
  std::atomic<int32_t> current[kStatGroupCount] = {};
  // "<name>.created.vbo", ".ibo", ".tbo", ".fbo"; filled only for the
  // entries the render system creates itself.
  std::string labels[4];
};

// Limits, caches and statistics of a render system.
struct RenderSystemParameter {
  int32_t m_version = kRenderSystemGLES3;
  int32_t m_minorVersion = 0;
  int32_t m_memoryBudget = 838860800;  // 800 MiB: warning threshold
  int32_t m_maxTextureUnits = 16;
  int32_t m_maxTextureSize = 1024;
  int32_t m_maxAnisotropy = 16;
  int32_t m_maxVertexAttributes = 16;
  int32_t m_maxMsaaSamples = 4;
  uint64_t m_threadID = UINT64_MAX;  // render thread; -1 until Initialize
  std::string m_rendererName;
  std::atomic<int32_t> m_usedBytes{0};
  uint64_t m_frameNumber = 0;
  Vector4f m_clearColor{-1.0f, -1.0f, -1.0f, -1.0f};
  float m_clearDepth = -1.0f;
  int32_t m_clearStencil = -1;
  std::atomic<int32_t> m_drawCount{0};
  std::atomic<int32_t> m_vertexCount{0};
  int64_t m_frameTime = 0;  // ms at BeginFrame; the frame's duration after EndFrame
  GPUStatisticsGroup m_groups[kStatGroupCount];
  // Current bytes of the shader kinds 0, 2, 1, 3, 5 (in this order).
  std::atomic<int32_t> m_shaderBytes[5] = {};
  // Trace entries indexed by trace id; filled by compare-and-swap, never
  // replaced before the render system is destroyed.
  std::atomic<GraphTraceInfo*> m_traceTable[kGraphTraceCount] = {};
};

class RenderSystem : public RefCounted {
 public:
  explicit RenderSystem(RenderSystemVersion version);
  ~RenderSystem() override;
  RenderSystem(const RenderSystem&) = delete;
  RenderSystem& operator=(const RenderSystem&) = delete;

  // --- virtual operations, in slot order -----------------------------------

  // Base: sets up the render manager (created on the first call, with the
  // built-in clear technique library) and marks the system initialised; true.
  virtual bool Initialize(const GraphicsConfig* settings, uint32_t count);
  // Base: releases retained programs, empties the render manager (its GL
  // objects go while the context is still there), destroys the render
  // context's API context.
  virtual void Destroy();
  // Synchronous read of colour attachment 0 into `result`. `stride` 0 means
  // tightly packed rows.
  virtual bool ReadPixel(ReadPixelResult& result, int32_t x, int32_t y, int32_t width, int32_t height, int32_t stride,
                         PixelFormat format) = 0;
  // Reads `attachment` (colour only), then calls `callback` with the result.
  virtual bool ReadPixelAsync(ReadPixelResult& result, int32_t x, int32_t y, int32_t width, int32_t height,
                              PixelCallback callback, void* user_data, TargetAttachmentType attachment, int32_t stride,
                              PixelFormat format) = 0;
  // Feature query by number 0 to 8.
  virtual bool IsSupport(int32_t feature) = 0;
  // True when the API's extension list holds `name`.
  virtual bool HasExtension(const char* name) = 0;
  virtual void BeginFrame() = 0;
  virtual void EndFrame() = 0;
  // Reclaim step of the object pools, each with `budget_ms`.
  virtual void ReclaimResources(int32_t budget_ms) = 0;
  virtual bool PushRenderTarget(RenderTarget* target) = 0;
  virtual void PopRenderTarget(RenderTarget* target) = 0;
  virtual void SetViewport(const Viewport& viewport) = 0;
  virtual const Viewport& GetViewport() = 0;
  // flags: kClearColor, kClearDepth, kClearStencil.
  virtual void Clear(uint32_t flags, const Vector4f& color, int32_t stencil, float depth) = 0;
  // Copies the depth of `source` (a target of this render system) within
  // `from` into the depth of the target being drawn (the surface when none
  // is pushed) within `to`, pixel for pixel (the two rectangles of one
  // size). False, with nothing copied, where the back end cannot (no copy
  // between framebuffers, sizes, depth formats or sample counts that
  // differ, no depth on either side). Base: false.
  virtual bool CopyDepthFrom(RenderTarget* source, const Viewport& from, const Viewport& to) {
    (void)source;
    (void)from;
    (void)to;
    return false;
  }
  // Per-attachment clear: colours[i] goes to draw buffer draw_buffers[i].
  virtual void ClearBuffers(uint32_t flags, const Vector4f* colors, const int32_t* draw_buffers, int32_t count,
                            int32_t stencil, float depth) = 0;
  virtual void SetScissorState(ScissorState* state) = 0;
  virtual bool PushState(uint32_t flags) = 0;
  virtual bool PopState() = 0;
  virtual void ResetState() = 0;
  // ResetState's end state for a caller that knows every GL change since
  // the last ResetState went through this render system (the engine drew
  // last): a back end with state caches may then set only what differs.
  virtual void ResetChangedState() { ResetState(); }
  virtual GPUOperateResult Render(RenderCommand* command) = 0;
  virtual ComputePass* BeginCompute(uint64_t id) = 0;
  virtual void Dispatch(uint32_t groups_x, uint32_t groups_y, uint32_t groups_z) = 0;
  virtual void EndCompute() = 0;
  virtual VertexLayout* CreateVertexLayout(const VertexInputElement* elements, uint32_t count) = 0;
  virtual RasterizerState* CreateRasterizerState(const RasterizerDesc& desc) = 0;
  virtual DepthStencilState* CreateDepthStencilState(const DepthStencilDesc& desc) = 0;
  virtual BlendState* CreateBlendState(const SimpleBlendDesc& desc) = 0;
  virtual BlendState* CreateBlendStateFromPreset(const BlendDesc& desc) = 0;
  virtual SamplerState* CreateSamplerState(const SamplerDesc& desc) = 0;
  virtual ScissorState* CreateScissorState(const ScissorRect& rect) = 0;
  virtual ScissorState* CreateScissorState(const ScissorRect* rects, uint32_t count) = 0;
  virtual VertexBuffer* CreateVertexBuffer() = 0;
  virtual IndexBuffer* CreateIndexBuffer() = 0;
  virtual UniformBuffer* CreateUniformBuffer() = 0;
  virtual StorageBuffer* CreateStorageBuffer() = 0;
  virtual TextureBuffer* CreateTextureBuffer() = 0;
  virtual Texture* CreateTexture() = 0;
  virtual SharedTexture* CreateSharedTexture() = 0;
  virtual ImageTexture* CreateImageTexture() = 0;
  virtual VertexShader* CreateVertexShader(const char* source, uint32_t length, int32_t code_type,
                                           const char* name) = 0;
  virtual PixelShader* CreatePixelShader(const char* source, uint32_t length, int32_t code_type, const char* name) = 0;
  virtual ShaderProgram* CreateShaderProgram(VertexShader* vertex_shader, PixelShader* pixel_shader) = 0;
  virtual RenderTarget* CreateRenderTarget() = 0;
  virtual ParameterBlock* CreateParameterBlock(const char* name, const UniformBlockDesc& desc) = 0;
  // Reserved; nothing in the engine calls them.
  virtual void* ReservedOperationA() { return nullptr; }
  virtual bool ReservedOperationB() { return false; }
  virtual ComputeShader* CreateComputeShader(const char* source, uint32_t length, int32_t code_type,
                                             const char* name) = 0;
  virtual ComputeProgram* CreateComputeProgram(ComputeShader* shader) = 0;
  // A render command from the command pool (a new one, given to the pool,
  // when the pool has none free), with the caller's reference.
  virtual RenderCommand* CreateRenderObject();
  // The driver's compiled pipeline states as one blob, to be kept across
  // starts. Base: none (false, `out` emptied).
  virtual bool ExportPipelineCache(std::vector<uint8_t>* out);
  // Takes a blob that ExportPipelineCache gave on an earlier start (read
  // from a file: every length in it is checked). True when it was accepted.
  // Base: refused.
  virtual bool ImportPipelineCache(const uint8_t* data, size_t size);
  // Whether the pipeline states changed since the last accepted import (the
  // driver refused some and they were built again), so that the imported
  // blob is stale. Base: false.
  virtual bool PipelineCacheChangedSinceImport() const { return false; }

  // --- GPU memory accounting (any thread) ----------------------------------

  // Adds `size` bytes of `type` under `trace_id` and returns `size` (0 when
  // size < 1). Crossing the memory budget is reported once per process
  // (log, host log sink, error code 1); the allocation is never refused.
  int32_t AllocGraphicsMemory(int32_t size, int32_t flag, GPUResourceType type, int32_t trace_id);
  // Removes `size` bytes; a negative total is reported once per process
  // (error code 5).
  void FreeGraphicsMemory(int32_t size, GPUResourceType type, int32_t trace_id);
  // Names `trace_id` (1 to 62). False for an id out of range or one that
  // already has another name.
  bool SetGraphTraceInfo(uint16_t trace_id, const std::string& name);
  // The entry of `trace_id` or null.
  const GraphTraceInfo* GetGraphTraceInfo(int32_t trace_id) const;
  // The GPU memory alive now by kind and by trace entry
  // (GpuMemoryLedger::AddRows); any thread.
  void AddMemoryRows(MemoryTable* table) const { ledger_.AddRows(table); }

  // Byte estimate of a texture of `desc` (by its texture kind: a row, a
  // volume, six faces, `depth` layers, else one image; mipmapped x 1.333).
  static int32_t CalcTextureMemorySize(const TextureDesc& desc);

  // --- render thread --------------------------------------------------------

  // Keeps `program` alive until the end of the frame (one reference the
  // first time it is added).
  void RetainProgram(RefCounted* program);
  size_t RetainedProgramCount() const { return retained_programs_.size(); }
  void ReleaseRetainedPrograms();

  void BeginFrameStatistics();
  void EndFrameStatistics();

  // Error record: stores code and formatted message (code 0 does nothing).
  void RecordError(int32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));
  int32_t GetLastErrorCode() { return error_record_.GetCode(); }
  RenderErrorRecord& GetErrorRecord() { return error_record_; }

  bool IsInitialized() const { return m_bInit; }
  RenderSystemVersion GetVersion() const { return static_cast<RenderSystemVersion>(m_parameter.m_version); }
  int32_t GetMinorVersion() const { return m_parameter.m_minorVersion; }
  // Written by the render context with what the context obtained.
  void SetContextVersion(RenderSystemVersion version, int32_t minor) {
    m_parameter.m_version = version;
    m_parameter.m_minorVersion = minor;
  }
  RenderSystemParameter& GetParameter() { return m_parameter; }
  const RenderSystemParameter& GetParameter() const { return m_parameter; }
  RenderContext* GetRenderContext() const { return render_context_.Get(); }
  // Created by Initialize; null before.
  RenderManager* GetRenderManager() const { return render_manager_.get(); }

  // --- layout thread ----------------------------------------------------------

  // The pass the view is laying out now (render/system/render_pass_ids.h):
  // kRenderPassMain unless a RenderPassScope names another one.
  int32_t GetCurrentPassId() const { return current_pass_id_.load(std::memory_order_relaxed); }
  void SetCurrentPassId(int32_t id) { current_pass_id_.store(id, std::memory_order_relaxed); }

 protected:
  bool m_bInit = false;
  // Created by the implementation's Initialize when it owns its context;
  // released by the destructor.
  SmartPtr<RenderContext> render_context_;
  void* reserved_ = nullptr;
  RenderSystemParameter m_parameter;
  // Programs retained until the end of the frame, one reference each (looked
  // up by address, so that a program bound again costs no count change).
  std::unordered_map<const RefCounted*, SmartPtr<RefCounted>> retained_programs_;
  // Pool of render commands (capacity 2,048), from the constructor to the
  // destructor.
  SmartPtr<RecycleObjectPool> render_command_pool_;
  RenderErrorRecord error_record_;
  std::atomic<int32_t> current_pass_id_{kRenderPassMain};
  // The accounting of GPU memory and the frame statistics (over m_parameter).
  GpuMemoryLedger ledger_;
  // Created by Initialize with the built-in clear techniques; emptied by
  // Destroy. Declared last so that it goes first when the system is
  // destroyed.
  std::unique_ptr<RenderManager> render_manager_;
};

// Names the pass of `render_system` (may be null) for the scope's life and
// then restores the pass it replaced.
class RenderPassScope {
 public:
  RenderPassScope(RenderSystem* render_system, int32_t pass_id)
      : render_system_(render_system),
        previous_(render_system != nullptr ? render_system->GetCurrentPassId() : kRenderPassMain) {
    if (render_system_ != nullptr) render_system_->SetCurrentPassId(pass_id);
  }
  ~RenderPassScope() {
    if (render_system_ != nullptr) render_system_->SetCurrentPassId(previous_);
  }
  RenderPassScope(const RenderPassScope&) = delete;
  RenderPassScope& operator=(const RenderPassScope&) = delete;

 private:
  RenderSystem* render_system_;
  int32_t previous_;
};

// Process-wide "reported once" flags of the memory accounting (tests reset
// them).
void ResetGraphicsMemoryWarnings();

}  // namespace vitrel
