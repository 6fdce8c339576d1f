/*
 * Holds the state that a layout pass shares between nodes and layout objects, and decides which
 * queue a renderer ends up in. Context fields are saved and restored through parallel stacks that
 * share one depth index, while the renderer table outlives the frame and only its used marks are
 * reset. The depth base is kept per thread, outside the parameter, and changes only while the
 * framework's layout status is busy.
 */
#include "render/framework/layout/layout_parameter.h"

#include <cstddef>

#include "render/framework/frame_pipeline.h"
#include "render/framework/framework.h"
#include "render/scene/renderer.h"

namespace vitrel {

namespace {
// The frame depth base of the calling thread.
thread_local float tls_layout_depth_base = 0.0f;
}  // namespace

LayoutParameter::LayoutParameter(Framework* framework) : framework_(framework) {
  // The camera stays null until BeginFrame fetches it.
  if (framework_ != nullptr) render_system_ = framework_->GetRenderSystem();
}

LayoutParameter::~LayoutParameter() = default;

void LayoutParameter::BeginFrame() {
  for (void*& field : context_) field = nullptr;
  context_int_ = 0;
  frame_int_ = 0;
  stencil_record_ = nullptr;
  // Only the marks are cleared, so after a pass they tell which ids were looked up since this
  // call.
  for (RendererEntry& entry : renderer_entries_) entry.used = false;
  if (framework_ != nullptr) {
    render_system_ = framework_->GetRenderSystem();
    camera_ = framework_->GetCamera();
  }
}

RefCounted* LayoutParameter::FindRendererEntry(int32_t id) {
  for (RendererEntry& entry : renderer_entries_) {
    if (entry.id == id) {
      entry.used = true;
      return entry.data.Get();
    }
  }
  return nullptr;
}

void LayoutParameter::SetRendererEntry(int32_t id, RefCounted* data) {
  for (size_t i = 0; i < renderer_entries_.size(); ++i) {
    if (renderer_entries_[i].id != id) continue;
    if (data == nullptr) {
      // Erasing shifts the later entries, which is harmless because the function returns right
      // after the first match; ids are unique in the table.
      renderer_entries_.erase(renderer_entries_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      // Replacing the data leaves the used mark as it was, whereas a new entry starts unused.
      renderer_entries_[i].data = data;
    }
    return;
  }
  if (data != nullptr) renderer_entries_.push_back(RendererEntry{id, SmartPtr<RefCounted>(data), false});
}

bool LayoutParameter::IsRendererEntryUsed(int32_t id) const {
  for (const RendererEntry& entry : renderer_entries_) {
    if (entry.id == id) return entry.used;
  }
  return false;
}

void LayoutParameter::AddRenderer(Renderer* renderer) {
  if (renderer == nullptr) return;
  if (queues_[0] != nullptr || queues_[1] != nullptr) {
    // With only queue 0 set, a blended renderer finds no target here and goes on to the
    // framework's set.
    RefQueue<Renderer>* target = queues_[renderer->IsBlended() ? 1 : 0];
    if (target != nullptr) {
      target->Push(renderer);
      return;
    }
  }
  if (framework_ == nullptr) return;
  if (RefQueueSet* set = framework_->GetRenderQueueSet()) set->Push(renderer);
}

void LayoutParameter::PushState(uint32_t flags) {
  if (state_depth_ >= kMaxStateDepth) return;
  const bool all = flags == kPushAll;
  bool saved = false;
  for (int32_t field = 1; field < kContextPointerCount; ++field) {
    if (all || (flags & (1u << field)) != 0) {
      // Field 0 has no stack, hence the shift by one: flags 0x82 at depth 2 store field 1 in
      // pointer_stack_[0][2] and the int in int_stack_[2].
      pointer_stack_[field - 1][state_depth_] = context_[field];
      saved = true;
    }
  }
  if (all || (flags & kPushInt) != 0) {
    int_stack_[state_depth_] = context_int_;
    saved = true;
  }
  // A push that saves nothing leaves the depth alone, so a PopState paired with it would restore
  // an earlier state; the same holds for a push refused at depth 8.
  if (!saved) return;
  flag_stack_[state_depth_] = flags;
  ++state_depth_;
}

void LayoutParameter::PopState() {
  if (state_depth_ <= 0) return;
  // The depth names the next free slot, so it is lowered before reading. Fields that the push did
  // not select keep their current values.
  --state_depth_;
  const uint32_t flags = flag_stack_[state_depth_];
  const bool all = flags == kPushAll;
  for (int32_t field = 1; field < kContextPointerCount; ++field) {
    if (all || (flags & (1u << field)) != 0) context_[field] = pointer_stack_[field - 1][state_depth_];
  }
  if (all || (flags & kPushInt) != 0) context_int_ = int_stack_[state_depth_];
}

void LayoutParameter::CopyState(const LayoutParameter& from) {
  if (&from == this) return;
  for (int32_t i = 0; i < kContextPointerCount; ++i) context_[i] = from.context_[i];
  context_int_ = from.context_int_;
  frame_int_ = from.frame_int_;
  stencil_record_ = from.stencil_record_;
  framework_ = from.framework_;
  render_system_ = from.render_system_;
  camera_ = from.camera_;
  state_depth_ = from.state_depth_;
}

float LayoutParameter::GetFrameDepthBase() { return tls_layout_depth_base; }

void LayoutParameter::SetFrameDepthBase(Framework* framework, float depth_base) {
  if (framework == nullptr) return;
  // Outside a running layout the old value stays, so callers that save and restore the base must
  // do both within the pass.
  if (framework->GetFrameRecord().layout_status.load(std::memory_order_relaxed) != kFrameStatusBusy) return;
  tls_layout_depth_base = depth_base;
}

// A queue set flushes into a parameter; the body lives with the parameter,
// which the queue set names only.
void RefQueueSet::FlushTo(LayoutParameter* lp) {
  if (lp == nullptr) return;
  RefQueue<Renderer>* queue = GetQueue();
  // By index over the entries present now: the parameter may route the
  // renderers back into this very queue.
  const size_t count = queue->Size();
  // Nothing is removed from the queue here. Without the fixed count, renderers routed back into it
  // could keep the loop running forever.
  for (size_t i = 0; i < count; ++i) lp->AddRenderer(queue->GetAt(i));
}

}  // namespace vitrel
