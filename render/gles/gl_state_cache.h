// The GL state cache of the OpenGL ES render system: the blend,
// depth-stencil, rasterizer, vertex input and scissor state objects
// currently applied to the context, the viewport and line width, the sampler
// lists of the current draw and the default objects; a stack of 16 levels
// saves chosen parts of that state. Every change is applied as a difference from the current
// object, so repeated settings cost no GL call. Render thread only.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"

namespace vitrel {

class OGLStateCache {
 public:
  static constexpr int32_t kStackDepth = 16;
  static constexpr int32_t kMaxSamplers = 16;

  OGLStateCache();
  ~OGLStateCache();
  OGLStateCache(const OGLStateCache&) = delete;
  OGLStateCache& operator=(const OGLStateCache&) = delete;

  // Creates the default states (blending off, one / zero, add, every channel
  // written; depth and stencil tests off, masks 0xFFFF, compare always,
  // keep; no culling, CCW fronts, no bias; no vertex layouts; the sampler of
  // SamplerDesc()) and makes them current. Nothing is applied: a fresh
  // context already holds the GL defaults they describe.
  void Initialize();
  bool IsInitialized() const { return default_blend_ != nullptr; }

  // glViewport only when the rectangle differs from the cached one (the
  // depth range alone is then not taken either).
  void SetViewport(const Viewport& viewport);
  const Viewport& GetViewport() const { return viewport_; }
  // glLineWidth only when the width differs by more than 0.01.
  void SetLineWidth(float width);
  float GetLineWidth() const { return line_width_; }

  // Null means the default. Applied as a difference from the current object.
  void SetBlendState(BlendState* state);
  void SetDepthStencilState(DepthStencilState* state);
  void SetRasterizerState(RasterizerState* state);
  // Null means the override when one is set, else the default.
  void SetVertexInputState(VertexInputState* state);
  // Replaces the default vertex input override (null clears it).
  void SetDefaultVertexInput(VertexInputState* state);
  // Null means the fallback scissor state.
  void SetScissorState(ScissorState* state);
  // The state used when a draw brings no scissor state; applied at once.
  void SetFallbackScissorState(ScissorState* state);

  // Stores up to `count` (at most 16) sampler pointers into the pipeline or
  // the material list; a null list stores only the count.
  void SetSamplerList(SamplerState* const* samplers, uint32_t count, bool pipeline);

  // Saves the parts named by `flags` (kPush* of render_system.h): 0x01
  // viewport, 0x02 blend, 0x04 rasterizer, 0x08 depth-stencil, 0x10 scissor
  // and vertex input with its override, 0x20 line width, 0x40 framebuffer
  // binding (GL_FRAMEBUFFER_BINDING); 0xFFFFFFFF everything but the
  // framebuffer binding. False on a full stack or when nothing is named.
  bool PushState(uint32_t flags);
  // Restores the last saved parts. False on an empty stack.
  bool PopState();
  int32_t GetStackDepth() const { return depth_; }

  // Applies every default completely and makes it current, clears the vertex
  // input override, forgets the line width, glViewport with the cached
  // rectangle.
  void Reset();
  // The same end state as Reset, reached with the GL calls of what differs
  // from the defaults only. Sound only while GL holds what the cache says
  // (every change since the last Reset made through the cache); with the
  // cache off it is Reset.
  void ResetChanged();

  // Measurement switch: with the cache off every Set*State call applies its
  // state completely instead of as a difference (on by default).
  void SetCacheEnabled(bool enabled) { cache_enabled_ = enabled; }
  bool IsCacheEnabled() const { return cache_enabled_; }

  BlendState* GetBlendState() const { return blend_.Get(); }
  DepthStencilState* GetDepthStencilState() const { return depth_stencil_.Get(); }
  RasterizerState* GetRasterizerState() const { return rasterizer_.Get(); }
  VertexInputState* GetVertexInputState() const { return vertex_input_.Get(); }
  ScissorState* GetScissorState() const { return scissor_.Get(); }
  BlendState* GetDefaultBlendState() const { return default_blend_.Get(); }
  DepthStencilState* GetDefaultDepthStencilState() const { return default_depth_stencil_.Get(); }
  RasterizerState* GetDefaultRasterizerState() const { return default_rasterizer_.Get(); }
  VertexInputState* GetDefaultVertexInputState() const { return default_vertex_input_.Get(); }
  VertexInputState* GetDefaultVertexInput() const { return vertex_input_override_.Get(); }
  ScissorState* GetFallbackScissorState() const { return fallback_scissor_.Get(); }
  // The sampler used when a texture comes without one (no GL sampler object:
  // the texture carries its parameters).
  SamplerState* GetDefaultSamplerState() const { return default_sampler_.Get(); }
  SamplerState* const* GetSamplers(bool pipeline, uint32_t* count) const;

 private:
  // A sampler state without a render system (it keeps no GL sampler object).
  // Its body is in gl_sampler_state.cpp, with the sampler kind it makes.
  static SmartPtr<SamplerState> MakeDefaultSampler();

  struct Level {
    uint32_t flags = 0;
    Viewport viewport;
    SmartPtr<BlendState> blend;
    SmartPtr<DepthStencilState> depth_stencil;
    SmartPtr<RasterizerState> rasterizer;
    SmartPtr<ScissorState> scissor;
    SmartPtr<ScissorState> fallback_scissor;
    SmartPtr<VertexInputState> vertex_input;
    SmartPtr<VertexInputState> vertex_input_override;
    float line_width = 0.0f;
    int32_t framebuffer = -1;
  };

  void RestoreScissor(Level& level);

  SmartPtr<BlendState> blend_;
  SmartPtr<DepthStencilState> depth_stencil_;
  SmartPtr<RasterizerState> rasterizer_;
  SmartPtr<VertexInputState> vertex_input_;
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
  SmartPtr<VertexInputState> default_vertex_input_;
  SmartPtr<VertexInputState> vertex_input_override_;
  SmartPtr<ScissorState> fallback_scissor_;
  SmartPtr<SamplerState> default_sampler_;
  Level stack_[kStackDepth];
  int32_t depth_ = 0;
  bool cache_enabled_ = true;
};

}  // namespace vitrel
