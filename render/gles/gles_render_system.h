// The OpenGL ES render system: RenderSystem on OpenGL ES 2.0 to 3.2.
//
// It fixes the render thread at Initialize and refuses GL work from any
// other thread (CheckInThread logs, records error 5 and aborts), reads the
// device's limits and extensions, and keeps caches of the GL binding state
// (viewport, clear values, render states, buffers, program, read buffer) so
// that redundant GL calls are skipped. ES 2.0 entry points are called through
// the table of render/gles/gles_functions.h, later ones through
// OGLExtFunctions.
#pragma once

#include <stdint.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "render/gles/gl_caps.h"
#include "render/base/recycle_object.h"
#include "render/gles/gl_state_cache.h"
#include "render/system/render_system.h"

namespace vitrel {

// Texture unit of a pipeline or material texture; a negative unit is skipped.
struct OGLTextureActiveDesc {
  int32_t unit = -1;
  // The texture must be of the kind the texture object reports as 2.
  bool require_kind2 = false;
};

class OGLRenderSystem : public RenderSystem {
 public:
  // Largest number of saved state levels.
  static constexpr int32_t kStateStackDepth = 16;

  explicit OGLRenderSystem(RenderSystemVersion version);
  ~OGLRenderSystem() override;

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
  void ClearBuffers(uint32_t flags, const Vector4f* colors, const int32_t* draw_buffers, int32_t count,
                    int32_t stencil, float depth) override;
  void SetScissorState(ScissorState* state) override;
  bool PushState(uint32_t flags) override;
  bool PopState() override;
  void ResetState() override;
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
  VertexShader* CreateVertexShader(const char* source, uint32_t length, int32_t code_type,
                                   const char* name) override;
  PixelShader* CreatePixelShader(const char* source, uint32_t length, int32_t code_type, const char* name) override;
  ShaderProgram* CreateShaderProgram(VertexShader* vertex_shader, PixelShader* pixel_shader) override;
  RenderTarget* CreateRenderTarget() override;
  ParameterBlock* CreateParameterBlock(const char* name, const UniformBlockDesc& desc) override;
  ComputeShader* CreateComputeShader(const char* source, uint32_t length, int32_t code_type,
                                     const char* name) override;
  ComputeProgram* CreateComputeProgram(ComputeShader* shader) override;

  // Logs, records error 5 and aborts when called off the render thread.
  void CheckInThread();
  // Reads GL_EXTENSIONS into the extension set.
  void CollectionExtensions();
  // Reads `attachment` of the bound framebuffer into `result`. Reads are
  // synchronous (`async` is accepted and read at once).
  bool ActualReadPixel(ReadPixelResult& result, TargetAttachmentType attachment, int32_t x, int32_t y,
                       int32_t width, int32_t height, int32_t stride, PixelFormat format, bool async);
  // True on devices whose maker is Huawei or one of its brands (cached).
  bool IsHuaweiDevice();

  // Buffer binding through the cache: binds `name` to one of the five
  // buffer targets unless it is bound already; counts the bind. Uniform,
  // storage and texture buffers are bound only where the version has them.
  void BindBuffer(uint32_t target, uint32_t name);
  // Deletion of GL objects for the object kinds: unbinds the name through
  // the caches when it is the bound one, then deletes it.
  void DeleteBuffer(uint32_t target, uint32_t name);
  void DeleteTexture(uint32_t name);
  void DeleteProgram(uint32_t name);

  OGLExtFunctions& GetExtFunctions() { return ext_functions_; }
  OGLStateCache& GetStateCache() { return *state_cache_; }
  const std::set<std::string, std::less<>>& GetExtensions() const { return extensions_; }
  bool IsPowerVR() const { return is_power_vr_; }
  size_t GetRenderTargetDepth() const { return render_target_stack_.size(); }
  RenderTarget* GetCurrentRenderTarget() const {
    return render_target_stack_.empty() ? nullptr : render_target_stack_.back();
  }

 private:
  // Index of a buffer target in the bind caches, or -1.
  static int32_t BufferTargetIndex(uint32_t target);
  bool BufferTargetAvailable(int32_t index) const;
  void ResetBufferCaches();
  void ResetTextureCaches();
  void SetReadBuffer(uint32_t buffer);

  std::unique_ptr<OGLStateCache> state_cache_;
  // Bound GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_UNIFORM_BUFFER,
  // GL_SHADER_STORAGE_BUFFER, GL_TEXTURE_BUFFER names (-1 = unset).
  int64_t bound_buffers_[5];
  int32_t active_texture_unit_ = -1;
  int64_t bound_textures_2d_[16];
  int64_t bound_textures_other_[16];
  int64_t bound_samplers_[16];
  int64_t read_buffer_ = -1;
  uint32_t bound_program_ = 0;
  std::set<std::string, std::less<>> extensions_;
  OGLExtFunctions ext_functions_;
  // Pools of the GL object kinds: render targets (32), vertex, index,
  // uniform, storage and texture buffers, image textures, textures, shared
  // textures (128 each).
  SmartPtr<RecycleObjectPool> render_target_pool_;
  SmartPtr<RecycleObjectPool> vertex_buffer_pool_;
  SmartPtr<RecycleObjectPool> index_buffer_pool_;
  SmartPtr<RecycleObjectPool> uniform_buffer_pool_;
  SmartPtr<RecycleObjectPool> storage_buffer_pool_;
  SmartPtr<RecycleObjectPool> texture_buffer_pool_;
  SmartPtr<RecycleObjectPool> image_texture_pool_;
  SmartPtr<RecycleObjectPool> texture_pool_;
  SmartPtr<RecycleObjectPool> shared_texture_pool_;
  int32_t vertex_attrib_limit_ = 16;
  bool is_power_vr_ = false;
  std::vector<RenderTarget*> render_target_stack_;
  uint8_t huawei_answer_ = 255;  // 255 unset, 0 no, 1 yes

  // Members of the object kinds, each group kept by the code of its kind
  // (gles_rsys_<kind>.cpp).
  // [render states, state stack, shaders]
 public:
  // Deletes GL sampler `name` after unbinding it from every texture unit
  // (0-15) that holds it.
  void DeleteSampler(uint32_t name);
  // Sampler states make GL sampler objects (version 1 or 3 only) while
  // enabled (the default); otherwise textures carry the sampler parameters.
  bool IsSamplerObjectsEnabled() const { return sampler_objects_enabled_; }
  void SetSamplerObjectsEnabled(bool enabled) { sampler_objects_enabled_ = enabled; }

 private:
  bool sampler_objects_enabled_ = true;
  // [textures, render targets]
 public:
  // Texture binding through the per-unit cache (units 0-15; higher units
  // are bound without it): activates `unit` and binds `name` to `target`
  // unless it is bound already; counts the bind. GL_TEXTURE_2D and the other
  // targets are cached apart.
  void BindTexture(int32_t unit, uint32_t target, uint32_t name);
  // Binds sampler object `sampler` on `unit` (ES 3 only) through the cache.
  void BindSampler(int32_t unit, uint32_t sampler);
  // Discards `count` attachments of the framebuffer bound to `target` where
  // the device supports it.
  void DiscardFramebuffer(uint32_t target, const uint32_t* attachments, int32_t count);
  // Discards the depth and stencil contents of the bound framebuffer.
  void DiscardDepthStencil();
  // The render-target stack as targets maintain it from BeginRender and
  // EndRender: push `target`; pop `target` when it is on top (true).
  void PushTargetStack(RenderTarget* target);
  bool PopTargetStack(RenderTarget* target);

 private:
  // [buffers, parameter blocks]
 public:
  // After `name` was deleted or a view of it dropped: every cached buffer
  // binding that still names it becomes unset, so the next bind of that
  // target (also of 0, or of a new buffer reusing the name) reaches GL.
  void ForgetDeletedBuffer(uint32_t name);

 private:
  // [draws, compute]
 public:
  // Binds the textures of a program's pipeline slots (always with the default
  // sampler) / of its own slots of one stage (with the stage's sampler of
  // the same index, else the default). The walk stops at the first missing,
  // invalid or wrong-kind texture; a negative unit skips its entry. Returns
  // the number of entries walked.
  int32_t SetPipelineTextures(Texture* const* textures, uint32_t count,
                              const std::vector<OGLTextureActiveDesc>& descs);
  int32_t SetTextures(const std::vector<SmartPtr<Texture>>& textures, const std::vector<OGLTextureActiveDesc>& descs,
                      bool pixel_stage);
  // Makes `program` current for drawing (null unbinds): enabled attribute
  // arrays follow the program's attributes, its parameters are uploaded.
  void BindProgram(ShaderProgram* program);
  // After GL buffer `name` was deleted: attribute records that read it are
  // forgotten, so the next draw sets its pointers again.
  void ForgetVertexAttribBuffer(uint32_t name);

 private:
  struct OGLVertexAttribRecord {
    int64_t buffer = -1;  // -1 unset
    const void* pointer = nullptr;
    float constant[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool has_constant = false;
    uint8_t components = 0;
    uint8_t normalized = 0;
    uint16_t stride = 0;
    uint32_t type = 0;
  };
  GPUOperateResult DrawCommand(RenderCommand* command, ShaderProgram* program);
  void ApplyCommandStates(RenderCommand* command);
  void ResetVertexAttribRecords(int32_t count);
  void SetAttribArray(uint32_t location, bool enabled);

  ShaderProgram* draw_program_ = nullptr;   // compared only, never followed
  uint32_t draw_program_name_ = 0;
  uint32_t draw_attrib_mask_ = 0;
  OGLVertexAttribRecord attrib_records_[16];
  uint8_t attrib_enabled_[16] = {};
  // ResetState disabled the arrays below the attribute limit and no program
  // was bound through BindProgram since: they need not be disabled again.
  bool attribs_reset_ = false;
  uint64_t attrib_frame_ = 0;
  // Index data of the current draw.
  const uint8_t* index_base_ = nullptr;
  uint32_t index_element_size_ = 2;
  uint32_t index_type_ = 0x1403;  // GL_UNSIGNED_SHORT
  // Scratch lists of the texture binding (capacity kept between draws).
  std::vector<OGLTextureActiveDesc> draw_descs_;
};

}  // namespace vitrel
