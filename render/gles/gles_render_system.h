// The OpenGL ES render system: RenderSystem on OpenGL ES 2.0 to 3.2.
//
// It fixes the render thread at Initialize and refuses GL work from any
// other thread (CheckInThread logs, records error 5 and aborts), reads the
// device's limits and extensions, and keeps caches of the GL binding state so
// that redundant GL calls are skipped. ES 2.0 entry points are called through
// the table of render/gles/gles_functions.h, later ones through
// OGLExtFunctions.
//
// The class implements the slots of RenderSystem; the work is done by its
// parts (render/gles/rsys/), each with the state it keeps:
//   OGLObjectPools      the recycle pools of the pooled GL object kinds;
//   OGLDeviceInfo       extensions, attribute limit, PowerVR and Huawei marks;
//   OGLStateCache       render-state objects, viewport, state stack;
//   OGLBufferBindings   the buffer binding cache;
//   OGLTextureBindings  the texture and sampler binding cache;
//   OGLTargetStack      the render-target stack, read buffer, read-back and
//                       framebuffer discards;
//   OGLReadBackQueue    the asynchronous read-backs pending and the pool of
//                       their pack buffers;
//   OGLDrawPath         program binding and the draws of render commands;
//   OGLProgramBinaryCache  the linked programs' driver binaries, kept
//                       across starts through the pipeline cache slots.
// The GL object kinds reach the parts through the accessors below.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "render/gles/gl_caps.h"
#include "render/gles/gl_program_binary_cache.h"
#include "render/gles/gl_state_cache.h"
#include "render/gles/rsys/gl_buffer_bindings.h"
#include "render/gles/rsys/gl_device_info.h"
#include "render/gles/rsys/gl_draw_path.h"
#include "render/gles/rsys/gl_object_pools.h"
#include "render/gles/rsys/gl_read_back_queue.h"
#include "render/gles/rsys/gl_target_stack.h"
#include "render/gles/rsys/gl_texture_bindings.h"
#include "render/system/render_system.h"

namespace vitrel {

class OGLRenderSystem : public RenderSystem {
 public:
  // Largest number of saved state levels.
  static constexpr int32_t kStateStackDepth = 16;

  explicit OGLRenderSystem(RenderSystemVersion version);
  ~OGLRenderSystem() override;

  // --- slots of RenderSystem ---------------------------------------------------

  bool Initialize(const GraphicsConfig* settings, uint32_t count) override;
  void Destroy() override;
  bool ReadPixel(ReadPixelResult& result, int32_t x, int32_t y, int32_t width, int32_t height, int32_t stride,
                 PixelFormat format) override;
  bool ReadPixelAsync(ReadPixelResult& result, int32_t x, int32_t y, int32_t width, int32_t height,
                      PixelCallback callback, void* user_data, TargetAttachmentType attachment, int32_t stride,
                      PixelFormat format) override;
  bool IsSupport(int32_t feature) override;
  bool HasExtension(const char* name) override;
  void BeginFrame() override;
  void EndFrame() override;
  void ReclaimResources(int32_t budget_ms) override;
  bool PushRenderTarget(RenderTarget* target) override;
  void PopRenderTarget(RenderTarget* target) override;
  void SetViewport(const Viewport& viewport) override;
  const Viewport& GetViewport() override;
  void Clear(uint32_t flags, const Vector4f& color, int32_t stencil, float depth) override;
  // ES 3: a depth blit from the source's framebuffer.
  bool CopyDepthFrom(RenderTarget* source, const Viewport& from, const Viewport& to) override;
  void ClearBuffers(uint32_t flags, const Vector4f* colors, const int32_t* draw_buffers, int32_t count, int32_t stencil,
                    float depth) override;
  void SetScissorState(ScissorState* state) override;
  bool PushState(uint32_t flags) override;
  bool PopState() override;
  void ResetState() override;
  void ResetChangedState() override;
  GPUOperateResult Render(RenderCommand* command) override;
  ComputePass* BeginCompute(uint64_t id) override;
  void Dispatch(uint32_t groups_x, uint32_t groups_y, uint32_t groups_z) override;
  void EndCompute() override;
  VertexLayout* CreateVertexLayout(const VertexInputElement* elements, uint32_t count) override;
  RasterizerState* CreateRasterizerState(const RasterizerDesc& desc) override;
  DepthStencilState* CreateDepthStencilState(const DepthStencilDesc& desc) override;
  BlendState* CreateBlendState(const SimpleBlendDesc& desc) override;
  BlendState* CreateBlendStateFromPreset(const BlendDesc& desc) override;
  SamplerState* CreateSamplerState(const SamplerDesc& desc) override;
  ScissorState* CreateScissorState(const ScissorRect& rect) override;
  ScissorState* CreateScissorState(const ScissorRect* rects, uint32_t count) override;
  VertexBuffer* CreateVertexBuffer() override;
  IndexBuffer* CreateIndexBuffer() override;
  UniformBuffer* CreateUniformBuffer() override;
  StorageBuffer* CreateStorageBuffer() override;
  TextureBuffer* CreateTextureBuffer() override;
  Texture* CreateTexture() override;
  SharedTexture* CreateSharedTexture() override;
  ImageTexture* CreateImageTexture() override;
  VertexShader* CreateVertexShader(const char* source, uint32_t length, int32_t code_type, const char* name) override;
  PixelShader* CreatePixelShader(const char* source, uint32_t length, int32_t code_type, const char* name) override;
  ShaderProgram* CreateShaderProgram(VertexShader* vertex_shader, PixelShader* pixel_shader) override;
  RenderTarget* CreateRenderTarget() override;
  ParameterBlock* CreateParameterBlock(const char* name, const UniformBlockDesc& desc) override;
  ComputeShader* CreateComputeShader(const char* source, uint32_t length, int32_t code_type, const char* name) override;
  ComputeProgram* CreateComputeProgram(ComputeShader* shader) override;
  // The program binaries kept (OGLProgramBinaryCache's blob).
  bool ExportPipelineCache(std::vector<uint8_t>* out) override;
  bool ImportPipelineCache(const uint8_t* data, size_t size) override;
  bool PipelineCacheChangedSinceImport() const override { return program_binaries_.ChangedSinceImport(); }

  // --- further operations ------------------------------------------------------

  // Logs, records error 5 and aborts when called off the render thread.
  void CheckInThread();
  // Reads GL_EXTENSIONS into the extension set.
  void CollectionExtensions();
  // Reads `attachment` of the bound framebuffer into `result`. Reads are
  // synchronous (`async` is accepted and read at once).
  bool ActualReadPixel(ReadPixelResult& result, TargetAttachmentType attachment, int32_t x, int32_t y, int32_t width,
                       int32_t height, int32_t stride, PixelFormat format, bool async);
  // Reads `rect` of the bound framebuffer without waiting for the GPU: the
  // read goes into a pack buffer of the pool and is fenced, and `callback`
  // runs once, on the render thread, in the first BeginFrame after the fence
  // has passed, with the pixels in the unit's CPU copy (see
  // ReadBackCallback). False when nothing
  // was queued (see OGLReadBackQueue::Request); the callback is then never
  // called. Pending reads are dropped without their callbacks by Destroy.
  bool ReadPixelsAsync(const ReadBackRect& rect, PixelFormat format, ReadBackCallback callback, void* user_data);
  // The compute pass selected by BeginCompute; null when none.
  ComputePass* GetSelectedComputePass() const { return compute_pass_; }
  // True on devices whose maker is Huawei or one of its brands (cached).
  bool IsHuaweiDevice();
  // Binds the textures of a program's pipeline slots (always with the default
  // sampler) / of its own slots of one stage (with the stage's sampler of
  // the same index, else the default). The walk stops at the first missing,
  // invalid or wrong-kind texture; a negative unit skips its entry. Returns
  // the number of entries walked.
  int32_t SetPipelineTextures(Texture* const* textures, uint32_t count, const std::vector<OGLTextureActiveDesc>& descs);
  int32_t SetTextures(const std::vector<SmartPtr<Texture>>& textures, const std::vector<OGLTextureActiveDesc>& descs,
                      bool pixel_stage);

  // Deletion of GL objects for the object kinds: each checks the thread,
  // unbinds the name through the caches when it is the bound one, then
  // deletes it. Deleting a buffer also forgets the vertex-attribute records
  // that read it; deleting a sampler unbinds it from every unit (0-15).
  void DeleteBuffer(uint32_t target, uint32_t name);
  void DeleteTexture(uint32_t name);
  void DeleteProgram(uint32_t name);
  void DeleteSampler(uint32_t name);
  // After buffer `name` was deleted or a view of it dropped: the buffer
  // binding cache and the vertex-attribute records forget it.
  void ForgetDeletedBuffer(uint32_t name);

  // The parts.
  OGLExtFunctions& GetExtFunctions() { return ext_functions_; }
  OGLStateCache& GetStateCache() { return *state_cache_; }
  OGLDeviceInfo& Device() { return device_; }
  OGLBufferBindings& Buffers() { return buffers_; }
  OGLTextureBindings& Textures() { return textures_; }
  OGLTargetStack& Targets() { return targets_; }
  OGLDrawPath& DrawPath() { return draw_path_; }
  OGLReadBackQueue& ReadBacks() { return read_backs_; }
  OGLProgramBinaryCache& ProgramBinaries() { return program_binaries_; }

 private:
  // What both state resets do after their caches: binds 0 to the available
  // buffer targets, unbinds the samplers, forgets the texture bindings, the
  // clear values, the read buffer and the compute pass.
  void UnbindForHost();

  // Destroy: the shared textures this system made go to another member of
  // its share group that still draws, when there is one.
  void HandOverSharedTextures();

  std::unique_ptr<OGLStateCache> state_cache_;
  OGLExtFunctions ext_functions_;
  OGLObjectPools pools_;
  OGLDeviceInfo device_;
  OGLBufferBindings buffers_;
  OGLTextureBindings textures_;
  OGLTargetStack targets_;
  OGLDrawPath draw_path_;
  OGLReadBackQueue read_backs_;
  OGLProgramBinaryCache program_binaries_;
  // Borrowed from the render manager between BeginCompute and EndCompute.
  ComputePass* compute_pass_ = nullptr;
  // The last reset was a complete ResetState: since then only the engine
  // drew, through the caches, so they hold what GL holds (ResetChangedState
  // relies on it and clears it, as the host draws next).
  bool state_reset_ = false;
};

}  // namespace vitrel
