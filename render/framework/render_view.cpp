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
  bool flag = framework_ != nullptr && framework_->GetFrameRecord().pipeline_flag != 0;
  SmartPtr<RenderPipelineBase> pipeline = SmartPtr<RenderPipelineBase>::Adopt(factory(framework_, flag));
  if (pipeline == nullptr) return nullptr;
  pipeline->SetRenderSystem(framework_ ? framework_->GetRenderSystem() : nullptr);
  pipeline->Setup();
  RenderPipelineBase* created = pipeline.Get();
  Binding& binding = bindings_[created];
  binding = Binding();
  binding.pipeline = std::move(pipeline);
  // Room for every bound pipeline, so that publishing never grows a list.
  for (int i = 0; i < 3; ++i) buffers_.SlotAt(i).reserve(bindings_.size());
  pending_.reserve(bindings_.size());
  return created;
}

void RenderView::SetCamera(Camera* camera, RenderPipelineBase* pipeline) {
  camera_ = camera;
  auto it = bindings_.find(pipeline);
  if (it == bindings_.end()) {
    default_pipeline_ = nullptr;
    return;
  }
  it->second.camera = camera;
  default_pipeline_ = pipeline;
}

void RenderView::SetEnabled(RenderPipelineBase* pipeline, bool enabled) {
  auto it = bindings_.find(pipeline);
  if (it != bindings_.end()) it->second.enabled = enabled;
}

void RenderView::SetRenderSystem(RenderSystem* render_system) {
  for (auto& entry : bindings_) entry.first->SetRenderSystem(render_system);
}

const RenderView::Binding* RenderView::FindBinding(RenderPipelineBase* pipeline) const {
  auto it = bindings_.find(pipeline);
  return it == bindings_.end() ? nullptr : &it->second;
}

void RenderView::CollectPipelines() {
  for (auto& entry : bindings_) {
    if (!entry.second.enabled || !entry.second.camera) continue;
    entry.first->Layout(entry.second.camera.Get());
    pending_.push_back(entry.second.pipeline);
  }
}

void RenderView::PublishFrame() {
  PipelineList& write = buffers_.Write();
  write.clear();
  // The pending references move into the write slot.
  write.swap(pending_);
  buffers_.Publish();
}

void RenderView::AcquireFrame() {
  buffers_.Acquire();
  for (const SmartPtr<RenderPipelineBase>& pipeline : buffers_.Render()) pipeline->Prepare();
}

void RenderView::Render() {
  for (const SmartPtr<RenderPipelineBase>& pipeline : buffers_.Render()) {
    current_pipeline_ = pipeline.Get();
    pipeline->Render();
  }
  current_pipeline_ = nullptr;
}

}  // namespace vitrel
