/*
 * Carries render-state changes and off-screen target work from layout to drawing. During layout a
 * command gets a draw-order token and goes to the committer or the layout parameter; later its
 * Render takes the render system from the draw parameter and acts on it. Viewport and scissor
 * commands can be committed twice, as begin and end, and a toggle inside the object tells the
 * first run from the second. Whatever a command points at without owning must stay alive until
 * Render has run.
 */
#include "map_base/core/node/render_commands.h"

#include "map_base/core/node/render_target_base.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/handoff/command_system.h"
#include "render/pipeline/quad_clear.h"
#include "render/pipeline/render_targets.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_manager.h"
#include "render/system/texture.h"

namespace maco {

namespace {

vitrel::RenderSystem* RenderSystemOf(vitrel::RenderDrawParameter* parameter) {
  return parameter != nullptr ? parameter->render_system : nullptr;
}

vitrel::Viewport ToViewport(const ViewportRect& rect) {
  vitrel::Viewport viewport;
  viewport.x = rect.x;
  viewport.y = rect.y;
  viewport.width = rect.width;
  viewport.height = rect.height;
  viewport.min_depth = rect.near_value;
  viewport.max_depth = rect.far_value;
  return viewport;
}

}  // namespace

bool RenderCommandObj::CommitWithKey(vitrel::RenderObjectCommiter* commiter, int64_t key) {
  if (commiter == nullptr) return true;
  // A begin/end pair commits the same object under two keys, so the token is overwritten right
  // before each commit. The result is true even for a null committer and does not prove that
  // anything was queued.
  SetCommandToken(vitrel::CommandToken(key));
  commiter->Commit(this);
  return true;
}

// --- clear --------------------------------------------------------------------

ClearRenderObj::ClearRenderObj(bool quad) : quad_clear(quad ? 1 : 0) {
  for (vitrel::Vector4f& color : colors) color = vitrel::Vector4f{0.0f, 0.0f, 0.0f, 0.0f};
}

void ClearRenderObj::Render(vitrel::RenderDrawParameter* parameter) {
  vitrel::RenderSystem* rs = RenderSystemOf(parameter);
  if (rs == nullptr) return;
  const int32_t count = target_count > kMaxClearTargets ? kMaxClearTargets : target_count;
  // The simple form passes on colors[0] alone. A depth-only clear (mask 2) of one target is not
  // simple and takes the multi-buffer call, as does a clear with the default count of 0.
  const bool simple = count == 1 && attachments[0] == 0 && (mask & kClearMaskColor) != 0;
  const uint32_t flags = static_cast<uint32_t>(mask);
  if (quad_clear != 0) {
    if (simple) {
      vitrel::ClearByQuad(rs, flags, colors[0], stencil, depth);
    } else {
      vitrel::ClearByQuad2(rs, flags, colors, attachments, count, stencil, depth);
    }
    return;
  }
  if (simple) {
    rs->Clear(flags, colors[0], stencil, depth);
  } else {
    rs->ClearBuffers(flags, colors, attachments, count, stencil, depth);
  }
}

bool ClearRenderObj::Commit(vitrel::RenderObjectCommiter* commiter, int64_t key) {
  return CommitWithKey(commiter, key);
}

// --- viewport -----------------------------------------------------------------

void ViewportRenderObj::Render(vitrel::RenderDrawParameter* parameter) {
  vitrel::RenderSystem* rs = RenderSystemOf(parameter);
  if (rs == nullptr) return;
  // The followed rectangle is read at draw time, so changes made after layout still count. With
  // follow x 100 and origin x 20 the viewport starts at 120.
  if (follow_ != nullptr) {
    viewport_ = *follow_;
    if (origin_ != nullptr) {
      viewport_.x = static_cast<int16_t>(follow_->x + origin_->x);
      viewport_.y = static_cast<int16_t>(follow_->y + origin_->y);
    }
  }
  if (fixed_ != 0) {
    rs->SetViewport(ToViewport(viewport_));
    return;
  }
  // The first run saves and sets, the second restores, and the toggle is back at 1 for the next
  // frame. Begin and End must therefore be committed in pairs; a lone one would leave the next run
  // doing the opposite half.
  if (toggle_ != 0) {
    saved_ = rs->GetViewport();
    rs->SetViewport(ToViewport(viewport_));
    toggle_ = 0;
  } else {
    rs->SetViewport(saved_);
    toggle_ = 1;
  }
}

bool ViewportRenderObj::Begin(vitrel::RenderObjectCommiter* commiter) {
  fixed_ = 0;
  return CommitWithKey(commiter, kViewportBeginKey);
}

bool ViewportRenderObj::End(vitrel::RenderObjectCommiter* commiter) { return CommitWithKey(commiter, kViewportEndKey); }

// --- scissor ------------------------------------------------------------------

void ScissorRenderObj::SetRect(const vitrel::ScissorRect* rect) {
  if (rect == nullptr) {
    rect_.reset();
    return;
  }
  if (!rect_) rect_ = std::make_unique<vitrel::ScissorRect>();
  *rect_ = *rect;
}

void ScissorRenderObj::Apply(vitrel::RenderSystem* rs) {
  // A followed rectangle replaces whatever SetRect stored before.
  if (follow_ != nullptr) {
    vitrel::ScissorRect rect;
    rect.x = follow_->x;
    rect.y = follow_->y;
    if (origin_ != nullptr) {
      rect.x = static_cast<int16_t>(rect.x + origin_->x);
      rect.y = static_cast<int16_t>(rect.y + origin_->y);
    }
    rect.width = follow_->width;
    rect.height = follow_->height;
    SetRect(&rect);
  }
  vitrel::RenderManager* manager = rs->GetRenderManager();
  vitrel::ScissorState* state = nullptr;
  // With no rectangle or no manager the state stays null, and that null is still set.
  if (rect_ && manager != nullptr) state = manager->GetSingleScissorState(*rect_);
  rs->SetScissorState(state);
}

void ScissorRenderObj::Render(vitrel::RenderDrawParameter* parameter) {
  vitrel::RenderSystem* rs = RenderSystemOf(parameter);
  if (rs == nullptr) return;
  if (fixed_ != 0) {
    Apply(rs);
    return;
  }
  if (toggle_ != 0) {
    // The push has to come before Apply, or the pop would bring back this command's own scissor.
    // The old state sits on the render system's stack, not in the object, so overlapping pairs
    // must close in reverse order.
    rs->PushState(kScissorPushMask);
    Apply(rs);
    toggle_ = 0;
  } else {
    rs->PopState();
    toggle_ = 1;
  }
}

bool ScissorRenderObj::Begin(vitrel::RenderObjectCommiter* commiter) {
  fixed_ = 0;
  return CommitWithKey(commiter, kScissorBeginKey);
}

bool ScissorRenderObj::End(vitrel::RenderObjectCommiter* commiter) { return CommitWithKey(commiter, kScissorEndKey); }

// --- reset state --------------------------------------------------------------

void ResetStateRenderObj::Render(vitrel::RenderDrawParameter* parameter) {
  vitrel::RenderSystem* rs = RenderSystemOf(parameter);
  if (rs != nullptr) rs->ResetState();
}

bool ResetStateRenderObj::Commit(vitrel::RenderObjectCommiter* commiter) {
  return CommitWithKey(commiter, kResetStateKey);
}

// --- target commands ----------------------------------------------------------

TargetRenderObj::TargetRenderObj() {}
TargetRenderObj::~TargetRenderObj() {}

void TargetRenderObj::SetTarget(RenderTargetBase* target) { target_ = target; }

bool TargetRenderObj::Commit(vitrel::RenderObjectCommiter* commiter) {
  // Begin and end commands committed here share this key, so the key alone does not order them.
  return CommitWithKey(commiter, kTargetBeginEndKey);
}

bool TargetRenderObj::CommitTo(vitrel::LayoutParameter* param) {
  if (param == nullptr) return true;
  SetCommandToken(vitrel::CommandToken(kTargetCommandKey));
  param->AddRenderer(this);
  return true;
}

void TargetBeginRenderObj::Render(vitrel::RenderDrawParameter* parameter) {
  if (target_) target_->Begin(RenderSystemOf(parameter));
}

void TargetEndRenderObj::Render(vitrel::RenderDrawParameter* parameter) {
  if (target_) target_->End(RenderSystemOf(parameter));
}

void TargetDrawRenderObj::Render(vitrel::RenderDrawParameter* parameter) {
  if (target_) target_->Draw(RenderSystemOf(parameter), opacity, flag);
}

void TargetReadRenderObj::Render(vitrel::RenderDrawParameter* parameter) {
  // A missing target counts as a failed read, so the fallback runs then too, directly inside
  // Render.
  const bool read = target_ && target_->Read(RenderSystemOf(parameter), result, x, y, width, height);
  if (!read && fallback) fallback();
}

void TargetResizeRenderObj::Render(vitrel::RenderDrawParameter* parameter) {
  if (!target_) return;
  auto* capture = dynamic_cast<CaptureTarget*>(target_.Get());
  // Only a CaptureTarget is resized, and its format word is passed back unchanged. End follows for
  // other targets and for a null source as well.
  if (capture != nullptr && viewport_source != nullptr) capture->Resize(*viewport_source, capture->GetFormatWord());
  target_->End(RenderSystemOf(parameter));
}

// --- textured quad ---------------------------------------------------------------

TextureQuadRenderObj::TextureQuadRenderObj() : matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

TextureQuadRenderObj::~TextureQuadRenderObj() = default;

void TextureQuadRenderObj::Render(vitrel::RenderDrawParameter* parameter) { Draw(RenderSystemOf(parameter)); }

bool TextureQuadRenderObj::Draw(vitrel::RenderSystem* render_system) {
  vitrel::Texture* gpu_texture = texture ? texture->GetTexture() : nullptr;
  // Checked on every draw, so a texture that becomes valid later starts to show without a new
  // setup.
  if (render_system == nullptr || gpu_texture == nullptr || !gpu_texture->IsValid() || !vertices) return false;
  return DrawTexturedQuad(render_system, gpu_texture, vertices.Get(), matrix, blend_preset);
}

}  // namespace maco
