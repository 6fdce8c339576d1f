// A render system with only the API-independent base: every graphics
// operation is inert. Used by the tests of the base class.
#pragma once

#include "render/system/render_system.h"

namespace vitrel {
namespace testing_support {

// Gives the tests an object of the base class they can construct: the trace table, memory
// accounting, error record and retained-program list run as inherited, while the creators return
// null. Tests must therefore not dereference a created resource, and they reach the frame logic
// through BeginFrame and EndFrame.
class BareRenderSystem : public RenderSystem {
 public:
  // The kind passed here is what GetVersion reports afterwards, so a test that checks the version
  // depends on this constant.
  BareRenderSystem() : RenderSystem(kRenderSystemGLES3) {}
  bool ReadPixel(ReadPixelResult&, int32_t, int32_t, int32_t, int32_t, int32_t, PixelFormat) override { return false; }
  // Returns false without calling the callback, so code that waits for the pixel would wait
  // forever.
  bool ReadPixelAsync(ReadPixelResult&, int32_t, int32_t, int32_t, int32_t, PixelCallback, void*, TargetAttachmentType,
                      int32_t, PixelFormat) override {
    return false;
  }
  bool IsSupport(int32_t) override { return false; }
  bool HasExtension(const char*) override { return false; }
  // Forwards to the base so that frame tests see the frame number rise and the per-frame counters
  // return to zero.
  void BeginFrame() override { BeginFrameStatistics(); }
  void EndFrame() override {
    // Dropping the retained references comes first, so a program whose last reference was the
    // frame's is already destroyed when the statistics are closed.
    ReleaseRetainedPrograms();
    EndFrameStatistics();
  }
  void ReclaimResources(int32_t) override {}
  bool PushRenderTarget(RenderTarget*) override { return false; }
  void PopRenderTarget(RenderTarget*) override {}
  // The viewport is the one piece of state this class adds. It is copied in, so the caller's
  // object may go away.
  void SetViewport(const Viewport& v) override { viewport_ = v; }
  // Returns a reference to the member: it is valid as long as this object, and a later SetViewport
  // shows through it.
  const Viewport& GetViewport() override { return viewport_; }
  void Clear(uint32_t, const Vector4f&, int32_t, float) override {}
  void ClearBuffers(uint32_t, const Vector4f*, const int32_t*, int32_t, int32_t, float) override {}
  void SetScissorState(ScissorState*) override {}
  // No state stack is kept, so both push and pop report failure, whatever the order of calls.
  bool PushState(uint32_t) override { return false; }
  bool PopState() override { return false; }
  void ResetState() override {}
  // Nothing is drawn, yet the result is 0, the same value the error record uses for no error.
  GPUOperateResult Render(RenderCommand*) override { return 0; }
  ComputePass* BeginCompute(uint64_t) override { return nullptr; }
  void Dispatch(uint32_t, uint32_t, uint32_t) override {}
  void EndCompute() override {}
  VertexLayout* CreateVertexLayout(const VertexInputElement*, uint32_t) override { return nullptr; }
  RasterizerState* CreateRasterizerState(const RasterizerDesc&) override { return nullptr; }
  DepthStencilState* CreateDepthStencilState(const DepthStencilDesc&) override { return nullptr; }
  BlendState* CreateBlendState(const SimpleBlendDesc&) override { return nullptr; }
  BlendState* CreateBlendStateFromPreset(const BlendDesc&) override { return nullptr; }
  SamplerState* CreateSamplerState(const SamplerDesc&) override { return nullptr; }
  ScissorState* CreateScissorState(const ScissorRect&) override { return nullptr; }
  ScissorState* CreateScissorState(const ScissorRect*, uint32_t) override { return nullptr; }
  VertexBuffer* CreateVertexBuffer() override { return nullptr; }
  IndexBuffer* CreateIndexBuffer() override { return nullptr; }
  UniformBuffer* CreateUniformBuffer() override { return nullptr; }
  StorageBuffer* CreateStorageBuffer() override { return nullptr; }
  TextureBuffer* CreateTextureBuffer() override { return nullptr; }
  Texture* CreateTexture() override { return nullptr; }
  SharedTexture* CreateSharedTexture() override { return nullptr; }
  ImageTexture* CreateImageTexture() override { return nullptr; }
  VertexShader* CreateVertexShader(const char*, uint32_t, int32_t, const char*) override { return nullptr; }
  PixelShader* CreatePixelShader(const char*, uint32_t, int32_t, const char*) override { return nullptr; }
  ShaderProgram* CreateShaderProgram(VertexShader*, PixelShader*) override { return nullptr; }
  RenderTarget* CreateRenderTarget() override { return nullptr; }
  ParameterBlock* CreateParameterBlock(const char*, const UniformBlockDesc&) override { return nullptr; }
  ComputeShader* CreateComputeShader(const char*, uint32_t, int32_t, const char*) override { return nullptr; }
  ComputeProgram* CreateComputeProgram(ComputeShader*) override { return nullptr; }

 private:
  Viewport viewport_;
};

}  // namespace testing_support
}  // namespace vitrel
