#include "render/pipeline/render_pipeline.h"

#include "render/camera.h"
#include "render/framework.h"
#include "render/layout_parameter.h"
#include "render/render_view.h"
#include "render/renderer.h"

namespace vitrel {

namespace {

template <class T>
void RenderPipelineReleaseAll(std::vector<T*>* list) {
  for (T* item : *list) item->Release();
  list->clear();
}

// The pipeline library installs its factory when it is loaded into the
// engine library; programs that link it statically call RegisterFactory.
struct RenderPipelineAutoRegister {
  RenderPipelineAutoRegister() {
    if (GetRenderPipelineFactory() == nullptr) RenderPipeline::RegisterFactory();
  }
};
RenderPipelineAutoRegister g_render_pipeline_auto_register;

}  // namespace

RenderPipeline::RenderPipeline(Framework* framework, bool flag)
    : RenderPipelineBase(framework ? framework->GetRenderView() : nullptr),
      framework_(framework),
      flag_(flag),
      buffers_(kFrameBuffersLocked) {
  for (auto& queue : queues_) queue.reserve(kReserve);
  objects_.reserve(8);
  for (int i = 0; i < 3; ++i) {
    Frame& frame = buffers_.SlotAt(i);
    for (auto& queue : frame.queues) queue.reserve(kReserve);
    frame.objects.reserve(8);
  }
}

RenderPipeline::~RenderPipeline() {
  for (auto& queue : queues_) RenderPipelineReleaseAll(&queue);
  RenderPipelineReleaseAll(&objects_);
  for (int i = 0; i < 3; ++i) ClearFrame(&buffers_.SlotAt(i));
}

void RenderPipeline::RegisterFactory() { SetRenderPipelineFactory(&RenderPipeline::CreateForFramework); }

RenderPipelineBase* RenderPipeline::CreateForFramework(Framework* framework, bool flag) {
  return new RenderPipeline(framework, flag);
}

void RenderPipeline::ClearFrame(Frame* frame) {
  for (auto& queue : frame->queues) RenderPipelineReleaseAll(&queue);
  RenderPipelineReleaseAll(&frame->objects);
  frame->camera = nullptr;
}

void RenderPipeline::Setup() { set_up_ = true; }

void RenderPipeline::AddRenderer(Renderer* renderer) {
  if (renderer == nullptr) return;
  float depth_base = LayoutParameter::GetFrameDepthBase();
  renderer->SetDepth(depth_base);
  renderer->AddRef();
  // In double precision: a depth base equal to the split order goes to the
  // second queue (in float the 1e-8 would vanish).
  int index = static_cast<double>(depth_base) > static_cast<double>(split_order_) - 1e-8 ? 1 : 0;
  queues_[index].push_back(renderer);
}

void RenderPipeline::AddRenderObject(RenderObj* object) {
  if (object == nullptr) return;
  object->AddRef();
  objects_.push_back(object);
}

void RenderPipeline::Layout(Camera* camera) {
  // The write frame holds a frame the render thread never took (or gave
  // back): drop it, then move what was queued since the last layout in.
  Frame& frame = buffers_.Write();
  ClearFrame(&frame);
  for (int i = 0; i < 2; ++i) frame.queues[i].swap(queues_[i]);
  frame.objects.swap(objects_);
  frame.camera = camera;
  buffers_.Publish();
}

void RenderPipeline::Prepare() { buffers_.Acquire(); }

void RenderPipeline::Render() {
  Frame& frame = buffers_.Render();
  // Render objects run once, in the first rendered frame that holds them.
  for (RenderObj* object : frame.objects) {
    DrawObject(object);
    object->Release();
  }
  frame.objects.clear();
  for (auto& queue : frame.queues) {
    for (Renderer* renderer : queue) DrawRenderer(renderer);
  }
}

void RenderPipeline::DrawObject(RenderObj* object) { (void)object; }

void RenderPipeline::DrawRenderer(Renderer* renderer) { (void)renderer; }

}  // namespace vitrel
