// The render-view side of a render pipeline: what the framework and its
// render view call on the per-view render pipelines. The pipelines
// themselves (render/pipeline/render_pipeline.h) implement this interface;
// the render view makes them through the factory that the pipeline library
// installs, so that this library does not depend on it.
#pragma once

#include "render/base/ref_counted.h"
#include "render/framework/render_queue.h"

namespace vitrel {

class Camera;
class Framework;
class GradingTableRequest;
class RenderObj;
class RenderSystem;
class Renderer;

class RenderPipelineBase : public RefCounted, public RefQueueSet {
 public:
  explicit RenderPipelineBase(RenderView* owner) : RefQueueSet(owner) {}
  ~RenderPipelineBase() override {}

  // Logic thread, after construction: the render system to draw with, then
  // the one-time setup.
  virtual void SetRenderSystem(RenderSystem* render_system) = 0;
  virtual void Setup() = 0;
  // Logic thread, once per frame for an enabled pipeline with a camera: turns
  // what was queued since the last layout into the pipeline's next frame.
  virtual void Layout(Camera* camera) = 0;
  // Render thread, after the frame was acquired.
  virtual void Prepare() = 0;
  // Render thread: draws the pipeline's newest frame.
  virtual void Render() = 0;
  // The default render-queue set's add: stamps the renderer with the calling
  // thread's frame depth base and queues it (with a reference).
  virtual void AddRenderer(Renderer* renderer) = 0;
  // Queues a render object (with a reference) that runs once in the next
  // rendered frame.
  virtual void AddRenderObject(RenderObj* object) = 0;

  // Logic thread: hands a colour-grading table to the pipeline's bake node
  // (a reference is taken); false when the pipeline bakes no tables.
  virtual bool AddGradingTableRequest(GradingTableRequest* request) {
    (void)request;
    return false;
  }

  // Queue-set add of the layout pass.
  void Push(Renderer* renderer) override { AddRenderer(renderer); }
};

// Makes a pipeline for `framework` (count at the bias: the caller holds the
// creation reference). `flag` is the framework's pipeline flag.
using RenderPipelineFactory = RenderPipelineBase* (*)(Framework* framework, bool flag);

// Installs the factory the render views use (the pipeline library installs
// its own; tests may install theirs). Set before views create pipelines.
void SetRenderPipelineFactory(RenderPipelineFactory factory);
RenderPipelineFactory GetRenderPipelineFactory();

}  // namespace vitrel
