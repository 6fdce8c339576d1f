// The GL state cache of the OpenGL ES render system: the blend,
// depth-stencil, rasterizer and scissor state objects currently applied to
// the context, the viewport and line width, the sampler lists of the current
// draw and the default objects; a stack of 16 levels saves chosen parts of
// that state. Every change is applied as a difference from the current
// object, so repeated settings cost no GL call. Render thread only.
#pragma once

#include <stdint.h>

#include "render/ref_counted.h"
#include "render/render_states.h"
#include "render/render_system.h"

namespace vitrel {

class OGLStateCache {
 public:
  static constexpr int32_t kStackDepth = 16;
  static constexpr int32_t kMaxSamplers = 16;

  OGLStateCache();
  ~OGLStateCache();
  OGLStateCache(const OGLStateCache&) = delete;
  OGLStateCache& operator=(const OGLStateCache&) = delete;

  // Creates the default states and makes them current (nothing is applied:
  // a fresh context already holds GL's defaults, which they describe).
  void Initialize();
  bool IsInitialized() const { return default_blend_ != nullptr; }

  // glViewport only when the rectangle differs from the cached one.
  void SetViewport(const Viewport& viewport);
  const Viewport& GetViewport() const { return viewport_; }
  // glLineWidth only when the width differs by more than 0.01.
  void SetLineWidth(float width);

  // Null means the default. Applied as a difference from the current object.
  void SetBlendState(BlendState* state);
  void SetDepthStencilState(DepthStencilState* state);
  void SetRasterizerState(RasterizerState* state);
  // Null means the fallback scissor state.
  void SetScissorState(ScissorState* state);
  // The state used when a draw brings no scissor state; applied at once.
  void SetFallbackScissorState(ScissorState* state);

  void SetSamplerList(SamplerState* const* samplers, uint32_t count, bool pipeline);

  // Saves the parts named by `flags` (kPush* of render_system.h; 0x40 reads
  // GL_FRAMEBUFFER_BINDING). False on a full stack or when nothing is named.
  bool PushState(uint32_t flags);
  // Restores the last saved parts. False on an empty stack.
  bool PopState();
  int32_t GetStackDepth() const { return depth_; }

  // Applies every default completely and makes it current; glViewport with
  // the cached rectangle.
  void Reset();

  BlendState* GetBlendState() const { return blend_.Get(); }
  DepthStencilState* GetDepthStencilState() const { return depth_stencil_.Get(); }
  RasterizerState* GetRasterizerState() const { return rasterizer_.Get(); }
  ScissorState* GetScissorState() const { return scissor_.Get(); }
  BlendState* GetDefaultBlendState() const { return default_blend_.Get(); }
  DepthStencilState* GetDefaultDepthStencilState() const { return default_depth_stencil_.Get(); }
  RasterizerState* GetDefaultRasterizerState() const { return default_rasterizer_.Get(); }
  SamplerState* GetDefaultSamplerState() const { return nullptr; }
  SamplerState* const* GetSamplers(bool pipeline, uint32_t* count) const;

 private:
  struct Level {
    uint32_t flags = 0;
    Viewport viewport;
    SmartPtr<BlendState> blend;
    SmartPtr<DepthStencilState> depth_stencil;
    SmartPtr<RasterizerState> rasterizer;
    SmartPtr<ScissorState> scissor;
    float line_width = 0.0f;
    int32_t framebuffer = -1;
  };

  SmartPtr<BlendState> blend_;
  SmartPtr<DepthStencilState> depth_stencil_;
  SmartPtr<RasterizerState> rasterizer_;
  SmartPtr<ScissorState> scissor_;
  SamplerState* pipeline_samplers_[kMaxSamplers] = {};
  uint32_t pipeline_sampler_count_ = 0;
  SamplerState* material_samplers_[kMaxSamplers] = {};
  uint32_t material_sampler_count_ = 0;
  Viewport viewport_;
  float line_width_ = 0.0f;
  SmartPtr<BlendState> default_blend_;
  SmartPtr<DepthStencilState> default_depth_stencil_;
  SmartPtr<RasterizerState> default_rasterizer_;
  SmartPtr<ScissorState> fallback_scissor_;
  Level stack_[kStackDepth];
  int32_t depth_ = 0;
};

}  // namespace vitrel
