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
// frame. Its value types (versions, resource kinds, the parameter block and
// the statistics) are in render/system/render_system_types.h.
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
#include "render/system/render_system_types.h"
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
