// The framework's render view: its render pipelines with their cameras. On
// the logic thread it lets every enabled pipeline with a camera lay out its
// frame and publishes the list of laid-out pipelines; on the render thread
// it takes the newest published list, prepares and draws it. The lists
// cross through three-slot frame buffers, so neither thread waits. The
// pipelines are laid out and drawn in the order they were created, never in
// the order of their addresses, so that a frame does not depend on where the
// heap put them.
#pragma once

#include <stdint.h>

#include <deque>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/framework/frame_pipeline.h"
#include "render/handoff/frame_buffers.h"
#include "render/math/camera.h"

namespace vitrel {

class Framework;
class RenderSystem;

class RenderView {
 public:
  struct Binding {
    // The view's creation reference (declared first, so that it goes after
    // the camera).
    SmartPtr<RenderPipelineBase> pipeline;
    bool enabled = true;
    SmartPtr<Camera> camera;
  };
  using PipelineList = std::vector<SmartPtr<RenderPipelineBase>>;

  explicit RenderView(Framework* framework);
  // Releases every pipeline (frame slots, pending list, bindings).
  ~RenderView();
  RenderView(const RenderView&) = delete;
  RenderView& operator=(const RenderView&) = delete;

  // Creates a pipeline through the installed factory (with the framework's
  // pipeline flag), gives it the framework's render system, runs its setup
  // and binds it (enabled, no camera). The view keeps the creation
  // reference; the result is borrowed. Null when no factory is installed or
  // the factory fails.
  RenderPipelineBase* CreatePipeline();
  // Current camera := camera; a bound pipeline gets the camera (reference)
  // and becomes the default pipeline; an unbound one clears the default.
  void SetCamera(Camera* camera, RenderPipelineBase* pipeline);
  // Enables or disables a bound pipeline (unbound: nothing).
  void SetEnabled(RenderPipelineBase* pipeline, bool enabled);
  // Hands `render_system` to every bound pipeline.
  void SetRenderSystem(RenderSystem* render_system);

  void SetMainPipeline(RenderPipelineBase* pipeline) { main_pipeline_ = pipeline; }
  RenderPipelineBase* GetMainPipeline() const { return main_pipeline_; }
  Camera* GetCamera() const { return camera_; }
  RenderPipelineBase* GetRenderQueueSet() const { return default_pipeline_; }
  // Render thread: the pipeline being drawn, null outside Render.
  RenderPipelineBase* GetCurrentPipeline() const { return current_pipeline_; }
  // The binding of `pipeline`, or null.
  const Binding* FindBinding(RenderPipelineBase* pipeline) const;
  size_t GetPipelineCount() const { return bindings_.size(); }
  // The pipeline bound `index`-th in creation order, or null past the end.
  RenderPipelineBase* GetPipelineAt(size_t index) const {
    return index < bindings_.size() ? bindings_[index].pipeline.Get() : nullptr;
  }

  // Logic thread: Layout of every enabled pipeline with a camera (in
  // creation order), each appended to the pending list with a reference.
  void CollectPipelines();
  // Logic thread: the pending list becomes the published frame.
  void PublishFrame();
  // Render thread: takes the newest frame (or keeps the last) and prepares
  // each of its pipelines.
  void AcquireFrame();
  // Render thread: draws each pipeline of the frame in order.
  void Render();

  // The pipelines of the render slot (render thread only).
  const PipelineList& GetRenderList() { return buffers_.Render(); }

 private:
  // The binding of `pipeline`, or null.
  Binding* Find(const RenderPipelineBase* pipeline);

  Framework* framework_;
  // In creation order (a deque: a binding stays where it is while others
  // are added).
  std::deque<Binding> bindings_;
  Camera* camera_ = nullptr;
  RenderPipelineBase* main_pipeline_ = nullptr;
  RenderPipelineBase* default_pipeline_ = nullptr;
  RenderPipelineBase* current_pipeline_ = nullptr;
  FrameBuffers<PipelineList> buffers_;
  PipelineList pending_;
};

}  // namespace vitrel
