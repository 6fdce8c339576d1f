#include "render/pipeline/scene_pass.h"

#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_targets.h"
#include "render/render_queue.h"

namespace vitrel {

// --- main scene pass ------------------------------------------------------------

MainScenePass::MainScenePass() : LightPassStage(kStageMainScene) { SetId(kStageMainScene); }

MainScenePass::~MainScenePass() = default;

RefQueue<Renderer>* MainScenePass::RendererList(int32_t n) const {
  PipelineContext* context = GetFrameContext();
  return context != nullptr ? context->GetRendererList(n) : nullptr;
}

void MainScenePass::DispatchList(RefQueue<Renderer>* list) {
  if (list == nullptr) return;
  list->Lock();
  const size_t count = list->Size();
  for (size_t i = 0; i < count; ++i) DispatchRenderer(list->GetAt(i));
  list->Unlock();
}

void MainScenePass::Run() {
  RenderFrameBuffer* frame_buffer = targets_ != nullptr ? targets_->GetFrameBuffer() : nullptr;
  const Viewport viewport = targets_ != nullptr ? targets_->GetViewport() : Viewport();
  const Vector4f clear0 = targets_ != nullptr ? targets_->GetClearColor(0) : Vector4f{0.0f, 0.0f, 0.0f, 1.0f};
  PassRecord* record = targets_ != nullptr ? targets_->pass_record.Get() : nullptr;
  int32_t format = static_cast<int32_t>(kScreenFormat);
  if (frame_buffer != nullptr) {
    RenderTexture* color0 = targets_->GetColor(0);
    RenderTexture* color1 = targets_->GetColor(1);
    AttachmentSet set;
    set.Set(0, color0, -1);
    set.Set(1, color1, -1);
    SubmitAndRelease(new BeginTargetRenderObj(frame_buffer, set, kPassTag, 1));
    SubmitAndRelease(new ViewportRenderObj(viewport));
    ClearEntry entries[2];
    entries[0].attachment = 0;
    const Vector4f c0 = clear0;
    entries[0].color[0] = c0.x;
    entries[0].color[1] = c0.y;
    entries[0].color[2] = c0.z;
    entries[0].color[3] = c0.w;
    int32_t count = 1;
    if (color1 != nullptr) {
      const Vector4f c1 = targets_->GetClearColor(1);
      entries[1].attachment = 1;
      entries[1].color[0] = c1.x;
      entries[1].color[1] = c1.y;
      entries[1].color[2] = c1.z;
      entries[1].color[3] = c1.w;
      count = 2;
    }
    SubmitAndRelease(new ClearRenderObj(7, entries, count, 0, 0, 1.0f));
    format = color0 != nullptr ? static_cast<int32_t>(color0->GetFormat()) : format;
  } else {
    SubmitAndRelease(new ViewportRenderObj(viewport));
    SubmitAndRelease(new ClearRenderObj(7, clear0, 0, quad_clear_, 1.0f));
  }
  SubmitAndRelease(new PassStateRenderObj(record, viewport, format));
  DispatchList(RendererList(1));
  if (frame_buffer != nullptr) SubmitAndRelease(new EndTargetRenderObj(frame_buffer, kPassTag));
}

// --- late scene pass --------------------------------------------------------------

LateScenePass::LateScenePass() {
  pass_id_ = kStageLateScene;
  SetId(kStageLateScene);
}

LateScenePass::~LateScenePass() = default;

void LateScenePass::Run() {
  RefQueue<Renderer>* list = RendererList(2);
  if (list == nullptr || list->Empty()) return;
  RenderFrameBuffer* frame_buffer = targets_ != nullptr ? targets_->GetFrameBuffer() : nullptr;
  const Viewport viewport = targets_ != nullptr ? targets_->GetViewport() : Viewport();
  const Vector4f clear0 = targets_ != nullptr ? targets_->GetClearColor(0) : Vector4f{0.0f, 0.0f, 0.0f, 1.0f};
  PassRecord* record = targets_ != nullptr ? targets_->pass_record.Get() : nullptr;
  int32_t format = static_cast<int32_t>(kScreenFormat);
  if (frame_buffer != nullptr) {
    RenderTexture* target = target_ != nullptr ? target_->Get() : nullptr;
    RenderTexture* source = source_ != nullptr ? source_->Get() : nullptr;
    AttachmentSet set;
    set.Set(0, target, -1);
    SubmitAndRelease(new BeginTargetRenderObj(frame_buffer, set, kLatePassTag, overlay_clear_));
    SubmitAndRelease(new ViewportRenderObj(viewport));
    if (target != source || (overlay_clear_ != 0 && frame_buffer->IsMultisample())) {
      SubmitAndRelease(new ClearRenderObj(1, clear0, 0, quad_clear_, 1.0f));
      const int32_t w = viewport.width;
      const int32_t h = viewport.height;
      RenderTextureRegion* region = new RenderTextureRegion(0, h, w, 2 * h, nullptr, source);
      SubmitAndRelease(new CopyTextureRenderObj(region, viewport, 0));
      region->Release();
    }
    if (target != nullptr) format = static_cast<int32_t>(target->GetFormat());
  } else {
    SubmitAndRelease(new ViewportRenderObj(viewport));
    SubmitAndRelease(new ClearRenderObj(6, clear0, 0, quad_clear_, 1.0f));
  }
  SubmitAndRelease(new PassStateRenderObj(record, viewport, format));
  DispatchList(list);
  if (frame_buffer != nullptr) SubmitAndRelease(new EndTargetRenderObj(frame_buffer, kLatePassTag));
}

}  // namespace vitrel
