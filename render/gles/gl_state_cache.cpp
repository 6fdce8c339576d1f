/*
 * Tracks which render state objects the GL context holds and turns each change into the GL calls
 * that separate the old object from the new one. The setters share one pattern: substitute a
 * default for null, return early if the object is already current, otherwise apply against the
 * current object and then record the new one. Push copies the chosen current values into a stack
 * level, and pop feeds them back mostly through the same setters. The cache is right only while GL
 * changes go through it; Reset applies the defaults without relying on the cached objects.
 */
#include "render/gles/gl_state_cache.h"

#include <math.h>

#include "render/gles/gl_render_states.h"
#include "render/gles/gles_functions.h"

namespace vitrel {

namespace {

// With the values 0x01 to 0x40 this mask is 0x7F; PushState drops every bit outside it.
constexpr uint32_t kGlStateCacheKnownFlags =
    kPushViewport | kPushBlend | kPushRasterizer | kPushDepthStencil | kPushScissor | kPushStateWord | kPushFramebuffer;

}  // namespace

OGLStateCache::OGLStateCache() {}

OGLStateCache::~OGLStateCache() {}

void OGLStateCache::Initialize() {
  default_blend_ = MakeSmart<OGLBlendState>(BlendDesc());
  default_depth_stencil_ = MakeSmart<OGLDepthStencilState>(DepthStencilDesc());
  default_rasterizer_ = MakeSmart<OGLRasterizerState>(RasterizerDesc());
  default_vertex_input_ = MakeSmart<VertexInputState>();
  // A second call recreates the other defaults but keeps this sampler.
  if (!default_sampler_) default_sampler_ = MakeDefaultSampler();
  blend_ = default_blend_;
  depth_stencil_ = default_depth_stencil_;
  rasterizer_ = default_rasterizer_;
  vertex_input_ = default_vertex_input_;
}

void OGLStateCache::SetViewport(const Viewport& v) {
  if (v.x == viewport_.x && v.y == viewport_.y && v.width == viewport_.width && v.height == viewport_.height) {
    return;
  }
  GLES().Viewport(v.x, v.y, v.width, v.height);
  viewport_ = v;
}

void OGLStateCache::SetLineWidth(float width) {
  // The comparison is with the last width sent, so small steps add up: after 1.000, a request for
  // 1.008 is skipped and the cache stays at 1.000, then 1.016 differs by 0.016 and reaches GL.
  if (fabsf(width - line_width_) <= 0.01f) return;
  GLES().LineWidth(width);
  line_width_ = width;
}

void OGLStateCache::SetBlendState(BlendState* state) {
  BlendState* next = state != nullptr ? state : default_blend_.Get();
  if (!cache_enabled_ && next != nullptr) {
    next->Apply();
    blend_ = next;
    return;
  }
  // Null is possible here only while the default does not exist, that is before Initialize.
  if (next == nullptr || next == blend_.Get()) return;
  // Must run before the assignment below; afterwards blend_ would be the new state, which would be
  // compared with itself and the difference lost. The depth-stencil, rasterizer and scissor
  // setters depend on the same order.
  next->ApplyFrom(blend_.Get());
  blend_ = next;
}

void OGLStateCache::SetDepthStencilState(DepthStencilState* state) {
  DepthStencilState* next = state != nullptr ? state : default_depth_stencil_.Get();
  if (!cache_enabled_ && next != nullptr) {
    next->Apply();
    depth_stencil_ = next;
    return;
  }
  if (next == nullptr || next == depth_stencil_.Get()) return;
  next->ApplyFrom(depth_stencil_.Get());
  depth_stencil_ = next;
}

void OGLStateCache::SetRasterizerState(RasterizerState* state) {
  RasterizerState* next = state != nullptr ? state : default_rasterizer_.Get();
  if (!cache_enabled_ && next != nullptr) {
    next->Apply();
    rasterizer_ = next;
    return;
  }
  if (next == nullptr || next == rasterizer_.Get()) return;
  next->ApplyFrom(rasterizer_.Get());
  rasterizer_ = next;
}

void OGLStateCache::SetVertexInputState(VertexInputState* state) {
  VertexInputState* next = state;
  if (next == nullptr) next = vertex_input_override_ ? vertex_input_override_.Get() : default_vertex_input_.Get();
  // A vertex input state holds no GL state of its own: becoming current is
  // all there is to applying it.
  vertex_input_ = next;
}

// Only stored: the current vertex input stays until the next SetVertexInputState(nullptr) picks
// the override up.
void OGLStateCache::SetDefaultVertexInput(VertexInputState* state) { vertex_input_override_ = state; }

void OGLStateCache::SetScissorState(ScissorState* state) {
  ScissorState* next = state != nullptr ? state : fallback_scissor_.Get();
  if (!cache_enabled_ && next != nullptr) {
    next->Apply();
    scissor_ = next;
    return;
  }
  // Unlike the other states, null is a legal current value here, meaning that neither a scissor
  // state nor a fallback is set.
  if (next == scissor_.Get()) return;
  if (next == nullptr) {
    // No scissor at all: the test is off.
    GLES().Disable(GL_SCISSOR_TEST);
  } else {
    next->ApplyDiff(scissor_.Get());
  }
  scissor_ = next;
}

// Also replaces a scissor state set by an earlier draw, so a following SetScissorState(nullptr)
// finds the fallback current and, with the cache on, makes no GL call.
void OGLStateCache::SetFallbackScissorState(ScissorState* state) {
  fallback_scissor_ = state;
  if (state != nullptr) {
    state->Apply();
  } else {
    GLES().Disable(GL_SCISSOR_TEST);
  }
  scissor_ = state;
}

void OGLStateCache::SetSamplerList(SamplerState* const* samplers, uint32_t count, bool pipeline) {
  SamplerState** list = pipeline ? pipeline_samplers_ : material_samplers_;
  uint32_t& stored = pipeline ? pipeline_sampler_count_ : material_sampler_count_;
  // The lists are fixed arrays of 16 entries, so a count of 20 is stored as 16.
  if (count > static_cast<uint32_t>(kMaxSamplers)) count = kMaxSamplers;
  if (samplers != nullptr) {
    // Plain pointers are kept, without a reference: the samplers must outlive their use through
    // GetSamplers. Entries past the count keep their earlier values.
    for (uint32_t i = 0; i < count; ++i) list[i] = samplers[i];
  }
  stored = count;
}

SamplerState* const* OGLStateCache::GetSamplers(bool pipeline, uint32_t* count) const {
  if (count != nullptr) *count = pipeline ? pipeline_sampler_count_ : material_sampler_count_;
  return pipeline ? pipeline_samplers_ : material_samplers_;
}

bool OGLStateCache::PushState(uint32_t flags) {
  if (depth_ >= kStackDepth) return false;
  uint32_t saved = flags;
  // Tested before masking, because the all-ones value would otherwise select the framebuffer too
  // and cost a GL query. Flags of 0x41 save viewport and framebuffer; 0x80 alone names nothing and
  // leaves the depth unchanged.
  if (flags == kPushAll) {
    saved = kGlStateCacheKnownFlags & ~kPushFramebuffer;
  } else if ((flags & kGlStateCacheKnownFlags) == 0) {
    return false;
  }
  saved &= kGlStateCacheKnownFlags;
  Level& level = stack_[depth_];
  if (saved & kPushViewport) level.viewport = viewport_;
  if (saved & kPushBlend) level.blend = blend_;
  if (saved & kPushRasterizer) level.rasterizer = rasterizer_;
  if (saved & kPushDepthStencil) level.depth_stencil = depth_stencil_;
  if (saved & kPushScissor) {
    level.scissor = scissor_;
    level.fallback_scissor = fallback_scissor_;
    level.vertex_input = vertex_input_;
    level.vertex_input_override = vertex_input_override_;
  }
  if (saved & kPushStateWord) level.line_width = line_width_;
  // -1 marks "not saved", since 0 is a valid binding, the default framebuffer.
  level.framebuffer = -1;
  if (saved & kPushFramebuffer) {
    GLint bound = 0;
    GLES().GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    level.framebuffer = bound;
  }
  level.flags = saved;
  ++depth_;
  return true;
}

// Does not go through SetScissorState, which would replace a null state with the fallback.
void OGLStateCache::RestoreScissor(Level& level) {
  // The fallback comes back first, so that a saved "no scissor" state falls
  // back to the fallback that was in force when it was saved.
  fallback_scissor_ = level.fallback_scissor;
  ScissorState* next = level.scissor.Get();
  if (next != scissor_.Get()) {
    if (next == nullptr) {
      GLES().Disable(GL_SCISSOR_TEST);
    } else {
      next->ApplyDiff(scissor_.Get());
    }
    scissor_ = next;
  }
}

bool OGLStateCache::PopState() {
  if (depth_ == 0) return false;
  Level& level = stack_[depth_ - 1];
  const uint32_t f = level.flags;
  if ((f & kPushFramebuffer) && level.framebuffer != -1) {
    // Binding to GL_FRAMEBUFFER sets both the draw and the read framebuffer.
    GLES().BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(level.framebuffer));
  }
  level.framebuffer = -1;
  if (f & kPushViewport) SetViewport(level.viewport);
  if (f & kPushBlend) SetBlendState(level.blend.Get());
  if (f & kPushRasterizer) SetRasterizerState(level.rasterizer.Get());
  if (f & kPushDepthStencil) SetDepthStencilState(level.depth_stencil.Get());
  if (f & kPushScissor) {
    // Set before the vertex input, because SetVertexInputState resolves null through the override.
    vertex_input_override_ = level.vertex_input_override;
    SetVertexInputState(level.vertex_input.Get());
    RestoreScissor(level);
  }
  if (f & kPushStateWord) SetLineWidth(level.line_width);
  // The level stays in the array after the pop, so its references are dropped here, once the
  // setters have taken over the objects; otherwise it would hold them until the slot is reused.
  level.blend.Reset();
  level.rasterizer.Reset();
  level.depth_stencil.Reset();
  level.scissor.Reset();
  level.fallback_scissor.Reset();
  level.vertex_input.Reset();
  level.vertex_input_override.Reset();
  level.flags = 0;
  --depth_;
  return true;
}

// Leaves the push stack, the sampler lists and the fallback scissor state as they are.
void OGLStateCache::Reset() {
  if (default_blend_) {
    default_blend_->Apply();
    blend_ = default_blend_;
  }
  if (default_depth_stencil_) {
    default_depth_stencil_->Apply();
    depth_stencil_ = default_depth_stencil_;
  }
  if (default_rasterizer_) {
    default_rasterizer_->Apply();
    rasterizer_ = default_rasterizer_;
  }
  vertex_input_ = default_vertex_input_;
  vertex_input_override_.Reset();
  if (fallback_scissor_) {
    fallback_scissor_->Apply();
  } else {
    GLES().Disable(GL_SCISSOR_TEST);
  }
  scissor_ = fallback_scissor_;
  // Zero makes the next SetLineWidth with a width above 0.01 reach GL, whatever width the context
  // has.
  line_width_ = 0.0f;
  GLES().Viewport(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
}

void OGLStateCache::ResetChanged() {
  if (!cache_enabled_) {
    Reset();
    return;
  }
  SetBlendState(nullptr);
  SetDepthStencilState(nullptr);
  SetRasterizerState(nullptr);
  vertex_input_ = default_vertex_input_;
  vertex_input_override_.Reset();
  // Null resolves to the fallback, or turns the scissor test off when there is none.
  SetScissorState(nullptr);
  line_width_ = 0.0f;
  GLES().Viewport(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
}

}  // namespace vitrel
