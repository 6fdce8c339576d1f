// The frame driver of a canvas view: it owns the view's command system and
// its device, keeps the viewport, the density and the clear settings, and
// once a frame hands the commands submitted since the last frame (pages,
// image and render-target commands, in submission order) to the render
// thread in one render object, or replays them at once when it is called
// on the render thread itself.
//
// Nothing here allocates once warm: commands travel through the command
// system's recycled nodes, the frame's command list and the render objects
// are reused, each keeping its storage.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

#include "canvas/device/canvas_device.h"
#include "canvas/device/canvas_frame.h"
#include "render/base/ref_counted.h"
#include "render/handoff/command_system.h"
#include "render/scene/renderer.h"

namespace vitrel {
class RenderObjectCommiter;
class RenderSystem;
}  // namespace vitrel

namespace canvas_2d {

// Render objects a frame driver keeps for reuse across frames.
inline constexpr size_t kCanvasRendererPoolCapacity = 64;
inline constexpr int32_t kCanvasMinViewportSide = 2;
// Unrun frames a new frame may be chained behind; beyond, the oldest ones
// are let go of unrun (a pipeline that draws none of them).
inline constexpr int32_t kCanvasMaxChainedFrames = 8;

// The render object of one frame: replays it when the pipeline draws it,
// then lets go of its commands (keeping the list's storage). A frame is
// chained to the one committed before it while that one has not run: when
// the pipeline draws it, the older frames of its chain that never ran are
// replayed first, oldest first, so that no submitted command is lost or
// runs out of order.
class CanvasReplayRenderer : public vitrel::Renderer {
 public:
  CanvasReplayRenderer();
  ~CanvasReplayRenderer() override;
  void Render(vitrel::RenderDrawParameter* parameter) override;
  // Takes `frame`: the two frames swap, and what `frame` then holds (an
  // earlier frame, already replayed) is let go of, its storage kept.
  // `previous` is the frame committed before, when it has not run yet.
  void Set(const vitrel::SmartPtr<CanvasDevice>& device, CanvasFrame* frame,
           vitrel::SmartPtr<CanvasReplayRenderer> previous = nullptr);
  // Gives a frame that was never committed back into `frame`.
  void GiveBack(CanvasFrame* frame);
  size_t CommandCount() const { return frame_.commands.size(); }
  const CanvasFrame& Frame() const { return frame_; }
  // Whether the frame was replayed (any thread).
  bool Executed() const { return executed_.load(std::memory_order_acquire); }
  // Unrun frames it was chained behind when it was set (the setting
  // thread's).
  int32_t ChainDepth() const { return chain_depth_; }

 private:
  // Replays this frame once.
  void ReplayOnce(vitrel::RenderSystem* rs);

  vitrel::SmartPtr<CanvasDevice> device_;
  CanvasFrame frame_;
  vitrel::SmartPtr<CanvasReplayRenderer> previous_;
  std::atomic<bool> executed_{false};
  int32_t chain_depth_ = 0;
};

class Canvas2dFramework {
 public:
  explicit Canvas2dFramework(std::string name);
  ~Canvas2dFramework();
  Canvas2dFramework(const Canvas2dFramework&) = delete;
  Canvas2dFramework& operator=(const Canvas2dFramework&) = delete;

  vitrel::CommandSystem* Commands() const { return commands_.Get(); }
  CanvasDevice* Device() const { return device_.Get(); }

  // Render thread: the render system frames without a committer draw with
  // (the device's drawing state is made for it). False when it cannot be.
  bool Init(vitrel::RenderSystem* rs);
  // Render thread: drops the device's render side and forgets the render
  // system; frames still on their way are not replayed until Init again.
  void Uninit();
  vitrel::RenderSystem* GetRenderSystem() const { return rs_; }

  // Width and height below 2 count as 1.
  void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
  const CanvasViewport& Viewport() const { return viewport_; }
  // Device pixels per logical pixel; below 0.001 ignored (any thread).
  void SetDensity(float density);
  float Density() const { return density_.load(std::memory_order_relaxed); }
  void SetClearBeforeDraw(bool enable, bool through_render_pass);
  // Any thread (a view's host sets them on the render thread when it
  // attaches the view).
  bool ClearBeforeDraw() const { return clear_before_draw_.load(std::memory_order_relaxed); }
  bool ClearThroughRenderPass() const { return clear_through_pass_.load(std::memory_order_relaxed); }
  void SetClearContentType(bool color, bool depth, bool stencil);
  // Colour 1 | depth 2 | stencil 4.
  int32_t GetClearFlag() const;

  // One frame. With a committer (the logic thread): the commands submitted
  // since the last frame go to the render thread in one render object; a
  // frame without commands that draws straight into the framebuffer commits
  // nothing and only updates the density. Without a committer (the render
  // thread, after Init): the commands are replayed at once. True when a
  // render object was committed or the frame was replayed.
  bool DrawFrame(vitrel::RenderObjectCommiter* commiter);

  // The parts of DrawFrame for callers that decide themselves whether a
  // frame is sent: TakeFrame takes the submitted commands; then either
  // CommitFrame sends them (false, with the frame dropped, when the
  // committer refuses it) or DropFrame gives them back (pages to the pool
  // unread, image and render-target commands ahead of the next frame).
  const CanvasFrame& TakeFrame();
  bool CommitFrame(vitrel::RenderObjectCommiter* commiter);
  void DropFrame();

  // Render objects kept for reuse.
  size_t PooledRendererCount() const { return renderers_.size(); }

 private:
  vitrel::SmartPtr<CanvasReplayRenderer> AcquireRenderer();

  vitrel::SmartPtr<vitrel::CommandSystem> commands_;
  vitrel::SmartPtr<CanvasDevice> device_;
  vitrel::RenderSystem* rs_ = nullptr;
  CanvasViewport viewport_;
  float clear_colour_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Set from any thread, read when a frame is taken.
  std::atomic<float> density_{1.0f};
  std::atomic<bool> clear_before_draw_{true};
  std::atomic<bool> clear_through_pass_{false};
  bool clear_color_ = true;
  bool clear_depth_ = true;
  bool clear_stencil_ = true;
  // The frame being taken: its command list keeps its storage across frames
  // (swapped with a render object's when it is sent).
  CanvasFrame frame_;
  std::vector<vitrel::SmartPtr<CanvasReplayRenderer>> renderers_;
  // The frame committed last, while it has not run.
  vitrel::SmartPtr<CanvasReplayRenderer> retained_;
};

}  // namespace canvas_2d
