// Render commands of the map core: small render objects committed during
// layout that change the render system's state at their place in the frame
// (clear, viewport, scissor, state reset) or drive an off-screen target
// (begin, end, draw, read, resize). They ride the render queues as renderers
// whose Render talks to the render system directly.
//
// Commands are made and committed on the logic thread; Render runs on the
// render thread in draw-order key order. A viewport or scissor command
// committed with Begin and End sets its state for the commands between the
// two and restores the previous state afterwards; one that was never begun
// (fixed flag still set) applies its state every time and restores nothing.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>

#include "map_base/core/node/render_command_keys.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/node/viewport_rect.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"
#include "render/scene/renderer.h"
#include "render/system/render_system.h"

namespace vitrel {
class LayoutParameter;
class RenderTexture;
class VertexBuffer;
}  // namespace vitrel

namespace maco {

class RenderTargetBase;

// The base of the commands: a renderer that draws no geometry.
class RenderCommandObj : public vitrel::Renderer {
 public:
  RenderCommandObj() = default;
  ~RenderCommandObj() override {}

 protected:
  // Sets the command token of `key` and commits through `commiter`; a null
  // committer does nothing. True.
  bool CommitWithKey(vitrel::RenderObjectCommiter* commiter, int64_t key);
};

class ClearRenderObj : public RenderCommandObj {
 public:
  explicit ClearRenderObj(bool quad_clear = false);
  ~ClearRenderObj() override {}

  // A simple clear (one target, attachment 0, colour bit set) goes to the
  // quad clear or the native clear; any other to the multi-buffer form.
  void Render(vitrel::RenderDrawParameter* parameter) override;
  // Commits with the draw-order key `key`.
  bool Commit(vitrel::RenderObjectCommiter* commiter, int64_t key);

  int32_t mask = 0;
  vitrel::Vector4f colors[kMaxClearTargets];
  int32_t attachments[kMaxClearTargets] = {};
  uint8_t target_count = 0;
  float depth = 1.0f;
  int32_t stencil = 0;
  uint8_t quad_clear = 0;
};

class ViewportRenderObj : public RenderCommandObj {
 public:
  ViewportRenderObj() = default;
  ~ViewportRenderObj() override {}

  void Render(vitrel::RenderDrawParameter* parameter) override;
  // Clears the fixed flag and commits with the begin key.
  bool Begin(vitrel::RenderObjectCommiter* commiter);
  // Commits with the end key.
  bool End(vitrel::RenderObjectCommiter* commiter);

  void SetViewport(const ViewportRect& viewport) { viewport_ = viewport; }
  const ViewportRect& GetViewport() const { return viewport_; }
  // Not owned; null stops following.
  void SetFollow(const ViewportRect* follow, const RectOrigin* origin) {
    follow_ = follow;
    origin_ = origin;
  }
  bool IsFixed() const { return fixed_ != 0; }

 private:
  ViewportRect viewport_;
  vitrel::Viewport saved_;
  uint8_t fixed_ = 1;
  uint8_t toggle_ = 1;
  const ViewportRect* follow_ = nullptr;
  const RectOrigin* origin_ = nullptr;
};

class ScissorRenderObj : public RenderCommandObj {
 public:
  ScissorRenderObj() = default;
  ~ScissorRenderObj() override {}

  void Render(vitrel::RenderDrawParameter* parameter) override;
  bool Begin(vitrel::RenderObjectCommiter* commiter);
  bool End(vitrel::RenderObjectCommiter* commiter);

  // Copies the rectangle (creating the owned block on first use); null frees
  // the block.
  void SetRect(const vitrel::ScissorRect* rect);
  const vitrel::ScissorRect* GetRect() const { return rect_.get(); }
  // Width and height follow `follow`, x and y are its plus `origin`'s.
  void SetFollow(const ViewportRect* follow, const RectOrigin* origin) {
    follow_ = follow;
    origin_ = origin;
  }
  bool IsFixed() const { return fixed_ != 0; }

 private:
  void Apply(vitrel::RenderSystem* render_system);

  std::unique_ptr<vitrel::ScissorRect> rect_;
  const ViewportRect* follow_ = nullptr;
  const RectOrigin* origin_ = nullptr;
  uint8_t fixed_ = 1;
  uint8_t toggle_ = 1;
};

class ResetStateRenderObj : public RenderCommandObj {
 public:
  ResetStateRenderObj() = default;
  ~ResetStateRenderObj() override {}
  void Render(vitrel::RenderDrawParameter* parameter) override;
  bool Commit(vitrel::RenderObjectCommiter* commiter);
};

// A command on an off-screen target.
class TargetRenderObj : public RenderCommandObj {
 public:
  TargetRenderObj();
  ~TargetRenderObj() override;

  // Counted assignment.
  void SetTarget(RenderTargetBase* target);
  RenderTargetBase* GetTarget() const { return target_.Get(); }

  // Commits with the begin/end key.
  bool Commit(vitrel::RenderObjectCommiter* commiter);
  // Sets the target-command token and hands the object to `param` directly.
  bool CommitTo(vitrel::LayoutParameter* param);

 protected:
  vitrel::SmartPtr<RenderTargetBase> target_;
};

class TargetBeginRenderObj : public TargetRenderObj {
 public:
  void Render(vitrel::RenderDrawParameter* parameter) override;
};

class TargetEndRenderObj : public TargetRenderObj {
 public:
  void Render(vitrel::RenderDrawParameter* parameter) override;
};

class TargetDrawRenderObj : public TargetRenderObj {
 public:
  void Render(vitrel::RenderDrawParameter* parameter) override;
  float opacity = 1.0f;
  uint8_t flag = 0;
};

// Reads a rectangle of the target; when the read fails, runs the fallback.
class TargetReadRenderObj : public TargetRenderObj {
 public:
  void Render(vitrel::RenderDrawParameter* parameter) override;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  // Filled by a successful read.
  vitrel::ReadPixelResult result;
  std::function<void()> fallback;
};

// Resizes the target from a viewport record, then ends it.
class TargetResizeRenderObj : public TargetRenderObj {
 public:
  void Render(vitrel::RenderDrawParameter* parameter) override;
  // Not owned; null leaves the size alone.
  const ViewportRect* viewport_source = nullptr;
};

// Draws a texture over a textured quad of the caller's (the vertex layout of
// DrawTexturedQuad in render_target_base.h) through the targets' screen-quad
// draw: layout nodes fill it on the logic thread and queue it; Render draws
// on the render thread. Nothing is drawn while the texture has no valid GPU
// texture or the vertex buffer is missing.
class TextureQuadRenderObj : public RenderCommandObj {
 public:
  TextureQuadRenderObj();
  ~TextureQuadRenderObj() override;

  void Render(vitrel::RenderDrawParameter* parameter) override;
  // What Render does, on `render_system`; true when it drew.
  bool Draw(vitrel::RenderSystem* render_system);

  vitrel::SmartPtr<vitrel::RenderTexture> texture;
  vitrel::SmartPtr<vitrel::VertexBuffer> vertices;
  // Column-major; identity until set.
  float matrix[16];
  // The render manager's blend preset (0: opaque).
  uint32_t blend_preset = 0;
};

}  // namespace maco
