/*
 * Keeps a view's pipelines with their cameras and carries each frame's list of them from layout to
 * rendering through a three-slot buffer. CollectPipelines gathers the list and PublishFrame hands
 * it over; on the other side AcquireFrame picks up a list and prepares it before Render draws it.
 * The lists hold references, so a pipeline stays alive while a slot names it.
 */
#include "render/framework/render_view.h"

#include "render/base/log.h"
#include "render/framework/framework.h"

namespace vitrel {

RenderView::RenderView(Framework* framework) : framework_(framework), buffers_(kFrameBuffersLocked) {
  for (int i = 0; i < 3; ++i) buffers_.SlotAt(i).reserve(8);
  pending_.reserve(8);
}

RenderView::~RenderView() {
  for (int i = 0; i < 3; ++i) buffers_.SlotAt(i).clear();
  pending_.clear();
  bindings_.clear();
}

RenderPipelineBase* RenderView::CreatePipeline() {
  RenderPipelineFactory factory = GetRenderPipelineFactory();
  if (factory == nullptr) {
    VITREL_LOGE(kLogTagCore, "no render pipeline factory installed");
    return nullptr;
  }
  bool flag = framework_ != nullptr && framework_->GetFrameRecord().threading_mode != kThreadingOneThread;
  SmartPtr<RenderPipelineBase> pipeline = SmartPtr<RenderPipelineBase>::Adopt(factory(framework_, flag));
  if (pipeline == nullptr) return nullptr;
  // Set before Setup, so that Setup can already reach the render system.
  pipeline->SetRenderSystem(framework_ ? framework_->GetRenderSystem() : nullptr);
  pipeline->Setup();
  // Taken before the move below empties the smart pointer; the caller gets a borrowed pointer and
  // the binding keeps the reference.
  RenderPipelineBase* created = pipeline.Get();
  bindings_.emplace_back();
  bindings_.back().pipeline = std::move(pipeline);
  // Room for every bound pipeline, so that publishing never grows a list.
  for (int i = 0; i < 3; ++i) buffers_.SlotAt(i).reserve(bindings_.size());
  pending_.reserve(bindings_.size());
  return created;
}

RenderView::Binding* RenderView::Find(const RenderPipelineBase* pipeline) {
  for (Binding& binding : bindings_) {
    if (binding.pipeline.Get() == pipeline) return &binding;
  }
  return nullptr;
}

// The view's camera changes even for an unknown pipeline, but then no binding does and the default
// pipeline is cleared.
void RenderView::SetCamera(Camera* camera, RenderPipelineBase* pipeline) {
  camera_ = camera;
  Binding* binding = Find(pipeline);
  if (binding == nullptr) {
    default_pipeline_ = nullptr;
    return;
  }
  binding->camera = camera;
  default_pipeline_ = pipeline;
}

void RenderView::SetEnabled(RenderPipelineBase* pipeline, bool enabled) {
  if (Binding* binding = Find(pipeline)) binding->enabled = enabled;
}

void RenderView::SetRenderSystem(RenderSystem* render_system) {
  for (Binding& binding : bindings_) binding.pipeline->SetRenderSystem(render_system);
}

const RenderView::Binding* RenderView::FindBinding(RenderPipelineBase* pipeline) const {
  for (const Binding& binding : bindings_) {
    if (binding.pipeline.Get() == pipeline) return &binding;
  }
  return nullptr;
}

// Only appends, in binding order, so PublishFrame must run between two collections or pipelines
// would be listed twice.
void RenderView::CollectPipelines() {
  for (Binding& binding : bindings_) {
    if (!binding.enabled || !binding.camera) continue;
    binding.pipeline->Layout(binding.camera.Get());
    pending_.push_back(binding.pipeline);
  }
}

void RenderView::PublishFrame() {
  PipelineList& write = buffers_.Write();
  // Clearing first means the swap hands back an empty pending list. Storage moves between the
  // lists this way, which is why CreatePipeline reserves room in all of them.
  write.clear();
  // The pending references move into the write slot.
  write.swap(pending_);
  buffers_.Publish();
}

void RenderView::AcquireFrame() {
  buffers_.Acquire();
  for (const SmartPtr<RenderPipelineBase>& pipeline : buffers_.Render()) pipeline->Prepare();
}

// Leaves the list in place, so another call without AcquireFrame draws the same pipelines again.
void RenderView::Render() {
  for (const SmartPtr<RenderPipelineBase>& pipeline : buffers_.Render()) {
    current_pipeline_ = pipeline.Get();
    pipeline->Render();
  }
  current_pipeline_ = nullptr;
}

// The queue set keys its queues by its owner's camera; the body lives with
// the owner, which the queue set names only.
const Camera* RefQueueSet::CurrentCamera() const { return owner_ != nullptr ? owner_->GetCamera() : nullptr; }

}  // namespace vitrel
