/*
 * Queues the steps that draw a frame's two renderer lists: begin target, viewport, clear, pass
 * state, the renderers, end target. That sequence is the drawing order, so a moved step changes
 * the picture. Both stages read their targets through one helper whose defaults select the screen
 * path, where no begin or end is queued. The late stage borrows the main stage's list helpers and
 * pools, but queues nothing for an empty list and may first copy its source image into its target.
 */
#include "render/pipeline/scene_pass.h"

#include "render/framework/render_queue.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_targets.h"
#include "render/scene/renderer.h"

namespace vitrel {

namespace {

// What a scene pass reads from its targets, with the values it uses when it
// has none (the screen, a default viewport, opaque black).
struct ScenePassTargetValues {
  RenderFrameBuffer* frame_buffer = nullptr;
  Viewport viewport;
  Vector4f clear0{0.0f, 0.0f, 0.0f, 1.0f};
  PassRecord* record = nullptr;
};

// A null description leaves frame_buffer null, so a non-null frame_buffer proves that `targets`
// was given. MainScenePass::Run relies on this when it uses targets_ unchecked in its frame buffer
// branch.
ScenePassTargetValues ReadScenePassTargets(const PassTargetDesc* targets) {
  ScenePassTargetValues values;
  if (targets == nullptr) return values;
  values.frame_buffer = targets->GetFrameBuffer();
  values.viewport = targets->GetViewport();
  values.clear0 = targets->GetClearColor(0);
  values.record = targets->pass_record.Get();
  return values;
}

// Clear of colour attachment `attachment` to `color`.
ClearEntry ScenePassClearEntry(int32_t attachment, const Vector4f& color) {
  ClearEntry entry;
  entry.attachment = attachment;
  entry.color[0] = color.x;
  entry.color[1] = color.y;
  entry.color[2] = color.z;
  entry.color[3] = color.w;
  return entry;
}

}  // namespace

// --- main scene pass ------------------------------------------------------------

MainScenePass::MainScenePass() : LightPassStage(kStageMainScene) { SetId(kStageMainScene); }

MainScenePass::~MainScenePass() = default;

RefQueue<Renderer>* MainScenePass::RendererList(int32_t n) const {
  PipelineContext* context = GetFrameContext();
  return context != nullptr ? context->GetRendererList(n) : nullptr;
}

// The lock stays held from reading the size to the last dispatch, so nothing called from
// DispatchRenderer may wait for a thread that needs this list.
void MainScenePass::DispatchList(RefQueue<Renderer>* list) {
  if (list == nullptr) return;
  list->Lock();
  const size_t count = list->Size();
  for (size_t i = 0; i < count; ++i) DispatchRenderer(list->GetAt(i));
  list->Unlock();
}

// Only one level is opened: a part that is not a Renderer, even if it is another group, goes to
// Submit whole.
void MainScenePass::SubmitSceneObject(RenderObj* object) {
  auto* group = dynamic_cast<RenderObjGroup*>(object);
  if (group == nullptr) {
    Submit(object);
    return;
  }
  // A group's renderers take the pass's dispatch, in their place.
  for (size_t k = 0; k < group->Count(); ++k) {
    RenderObj* part = group->At(k);
    if (auto* renderer = dynamic_cast<Renderer*>(part)) {
      DispatchRenderer(renderer);
    } else {
      Submit(part);
    }
  }
}

void MainScenePass::DispatchSceneList() {
  RefQueue<Renderer>* list = RendererList(1);
  PipelineContext* context = GetFrameContext();
  if (context == nullptr) {
    DispatchList(list);
    return;
  }
  // The render objects laid out into the scene go where they came among the
  // renderers (objects submitted to the stage before this pass ran would be
  // drawn before its clear).
  RefQueue<RenderObj>* objects = context->GetSceneObjectList();
  const std::vector<size_t>& positions = context->GetSceneObjectPositions();
  // The renderer list is locked first, then the objects; code that holds both elsewhere must take
  // them in the same order, or two threads can deadlock.
  if (list != nullptr) list->Lock();
  objects->Lock();
  const size_t count = list != nullptr ? list->Size() : 0;
  size_t next = 0;
  // Runs one step past the last renderer so that objects laid out after it are still queued. With
  // 3 renderers and positions {0, 2, 3} the order is object 0, renderer 0, renderer 1, object 1,
  // renderer 2, object 2. Positions must not decrease, because a large one holds back the objects
  // behind it.
  for (size_t i = 0; i <= count; ++i) {
    while (next < objects->Size() && next < positions.size() && positions[next] <= i) {
      SubmitSceneObject(objects->GetAt(next++));
    }
    if (i < count) DispatchRenderer(list->GetAt(i));
  }
  objects->Unlock();
  if (list != nullptr) list->Unlock();
}

void MainScenePass::Run() {
  const ScenePassTargetValues t = ReadScenePassTargets(targets_);
  int32_t format = static_cast<int32_t>(kScreenFormat);
  if (t.frame_buffer != nullptr) {
    RenderTexture* color0 = targets_->GetColor(0);
    RenderTexture* color1 = targets_->GetColor(1);
    AttachmentSet set;
    set.Set(0, color0, -1);
    set.Set(1, color1, -1);
    set.Set(kAttachDepth, targets_->GetColor(kAttachDepth), -1);
    set.Set(kAttachStencil, targets_->GetColor(kAttachStencil), -1);
    SubmitBeginTarget(t.frame_buffer, set, kPassTag, 1);
    SubmitPooled(viewports_, t.viewport);
    ClearEntry entries[2];
    entries[0] = ScenePassClearEntry(0, t.clear0);
    int32_t count = 1;
    if (color1 != nullptr) {
      entries[1] = ScenePassClearEntry(1, targets_->GetClearColor(1));
      count = 2;
    }
    SubmitPooled(clears_, 7, entries, count, 0, 0, 1.0f);
    format = color0 != nullptr ? static_cast<int32_t>(color0->GetFormat()) : format;
  } else {
    SubmitPooled(viewports_, t.viewport);
    SubmitPooled(clears_, 7, t.clear0, 0, quad_clear_, 1.0f);
  }
  SubmitPooled(pass_states_, t.record, t.viewport, format);
  DispatchSceneList();
  if (t.frame_buffer != nullptr) SubmitPooled(end_targets_, t.frame_buffer, kPassTag);
}

// --- late scene pass --------------------------------------------------------------

LateScenePass::LateScenePass() {
  // The base constructor has already run with the main scene's stage id, so both ids are
  // overwritten here.
  pass_id_ = kStageLateScene;
  SetId(kStageLateScene);
}

LateScenePass::~LateScenePass() = default;

void LateScenePass::Run() {
  RefQueue<Renderer>* list = RendererList(2);
  if (list == nullptr || list->Empty()) return;
  const ScenePassTargetValues t = ReadScenePassTargets(targets_);
  int32_t format = static_cast<int32_t>(kScreenFormat);
  if (t.frame_buffer != nullptr) {
    RenderTexture* target = target_ != nullptr ? target_->Get() : nullptr;
    RenderTexture* source = source_ != nullptr ? source_->Get() : nullptr;
    AttachmentSet set;
    set.Set(0, target, -1);
    SubmitBeginTarget(t.frame_buffer, set, kLatePassTag, overlay_clear_);
    SubmitPooled(viewports_, t.viewport);
    // When target and source are the same texture, the image to draw on is already in place, so
    // the clear and the copy are skipped unless overlay clear is set and the frame buffer is
    // multisampled.
    if (target != source || (overlay_clear_ != 0 && t.frame_buffer->IsMultisample())) {
      SubmitPooled(clears_, 1, t.clear0, 0, quad_clear_, 1.0f);
      const int32_t w = t.viewport.width;
      const int32_t h = t.viewport.height;
      // For a 1280 by 720 viewport the region gets 0, 720, 1280 and 1440; only the viewport's size
      // enters, not its origin.
      const SmartPtr<RenderTextureRegion> region = MakeSmart<RenderTextureRegion>(0, h, w, 2 * h, nullptr, source);
      SubmitCreated(MakeSmart<CopyTextureRenderObj>(region.Get(), t.viewport, 0));
    }
    if (target != nullptr) format = static_cast<int32_t>(target->GetFormat());
  } else {
    SubmitPooled(viewports_, t.viewport);
    SubmitPooled(clears_, 6, t.clear0, 0, quad_clear_, 1.0f);
  }
  SubmitPooled(pass_states_, t.record, t.viewport, format);
  // DispatchSceneList would be wrong here: it would queue the objects laid out into the scene a
  // second time.
  DispatchList(list);
  if (t.frame_buffer != nullptr) SubmitPooled(end_targets_, t.frame_buffer, kLatePassTag);
}

}  // namespace vitrel
