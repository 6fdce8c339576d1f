/*
 * Queues the work of pipeline stages as render objects and caches heap blocks for reuse. A stage's
 * Run either forwards to a custom pass or, in the target stages, calls RunPass, which can bracket
 * its drawing with BeginTarget and EndTarget. Each step is made in a pool and goes through
 * SubmitCreated and Submit to the registry, which files it under the stage's node. The order of
 * the calls is thus the order in which steps are handed over. Shared inputs are held as pointers
 * and read when a target is opened or closed, so later changes to them are seen.
 */
#include "render/pipeline/pipeline_stage.h"

#include <stdlib.h>

#include <unordered_map>

#include "render/pipeline/render_targets.h"
#include "render/pipeline/stage_registry.h"
#include "render/scene/renderer.h"
#include "render/system/texture.h"

namespace vitrel {

// --- PipelineStage ------------------------------------------------------------

PipelineStage::PipelineStage() : node_(MakeSmart<StageNode>()) {}

PipelineStage::~PipelineStage() {
  // Passing null detaches and clears the node before the pools are cleared.
  SetNode(nullptr);
  begin_targets_.Clear();
  end_targets_.Clear();
  viewports_.Clear();
  clears_.Clear();
}

void PipelineStage::SubmitBeginTarget(RenderFrameBuffer* frame_buffer, const AttachmentSet& set, int32_t pass_tag,
                                      uint8_t allow_multisample) {
  SubmitCreated(begin_targets_.Make(frame_buffer, set, pass_tag, allow_multisample));
}

void PipelineStage::SetNode(SmartPtr<StageNode> node) {
  // The old node is moved out first, so the new one is in place with the stage's id before the old
  // one is cleared. Clear is called explicitly because another holder may keep the old node alive
  // after this reference goes.
  const SmartPtr<StageNode> old = std::move(node_);
  node_ = std::move(node);
  if (node_ != nullptr) node_->SetId(id_);
  if (old != nullptr) old->Clear();
}

void PipelineStage::SetId(int32_t id) {
  id_ = id;
  if (node_ != nullptr) node_->SetId(id);
}

void PipelineStage::SetEnabled(bool enabled) {
  // The hook runs before the new value is stored, so IsEnabled called from inside OnEnable still
  // answers false, and from inside OnDisable still true.
  if (enabled == (enabled_ != 0)) return;
  if (enabled) {
    OnEnable();
  } else {
    OnDisable();
  }
  enabled_ = enabled ? 1 : 0;
}

void PipelineStage::Submit(RenderObj* object) {
  // An object submitted before the registry is set is dropped silently, and the caller gets no
  // sign of it.
  if (object == nullptr || node_ == nullptr || registry_ == nullptr) return;
  registry_->Submit(node_.Get(), object);
}

void PipelineStage::SubmitCreated(SmartPtr<RenderObj> object) {
  // Submit is virtual, so a derived stage that overrides it also receives the pooled steps. The
  // local reference ends on return; from then on the queue's own reference keeps the object.
  if (object != nullptr) Submit(object.Get());
}

// --- DelegatingStage ----------------------------------------------------------

DelegatingStage::DelegatingStage(CustomPass* delegate) : delegate_(delegate) {}

DelegatingStage::~DelegatingStage() = default;

void DelegatingStage::OnEnable() {
  if (delegate_ != nullptr) delegate_->OnEnable();
}

void DelegatingStage::OnDisable() {
  if (delegate_ != nullptr) delegate_->OnDisable();
}

void DelegatingStage::Run() {
  if (delegate_ == nullptr) return;
  if (delegate_->GetKind() == CustomPass::kKindUpdate) {
    delegate_->Update();
    return;
  }
  // The map is set before Process so that the delegate has this run's value during the call. The
  // cast is unchecked: for these delegates the data pointer must be null or point to a map of
  // exactly this type.
  delegate_->SetOutputMap(static_cast<const std::unordered_map<uint32_t, void*>*>(data_));
  delegate_->Process(&input_, output_, nullptr);
}

void DelegatingStage::SetLinks(void* const* input, void* const* output, void* data) {
  // Null addresses also leave the member alone. The data pointer has no such exception: it is
  // overwritten on each call, with null too.
  if (input != nullptr && input != &input_) input_ = *input;
  if (output != nullptr && output != &output_) output_ = *output;
  data_ = data;
}

// --- RenderToTargetStage ------------------------------------------------------

namespace {

// Opaque black, made once for the whole process.
const Vector4f& StageOpaqueBlack() {
  static const Vector4f black{0.0f, 0.0f, 0.0f, 1.0f};
  return black;
}

}  // namespace

RenderToTargetStage::RenderToTargetStage() = default;

RenderToTargetStage::~RenderToTargetStage() = default;

void RenderToTargetStage::Run() {
  // Reset on every run, so a pass that wants its own viewport must set the flag again in RunPass
  // before BeginTarget. Otherwise a size chosen in an earlier frame would outlive a resized
  // target.
  explicit_viewport_ = 0;
  RunPass();
}

void RenderToTargetStage::SetSharedInputs(const ClearColorSlot* clear_color, const Viewport* screen_viewport,
                                          const GpuTextureSlot* white_texture, const FrameBufferSlot* frame_buffer,
                                          const uint8_t* quad_clear) {
  clear_color_ = clear_color;
  screen_viewport_ = screen_viewport;
  white_texture_ = white_texture;
  frame_buffer_ = frame_buffer;
  quad_clear_ = quad_clear;
}

Vector4f RenderToTargetStage::GetClearColor() const {
  // The first dereference reaches the slot, the second the colour inside the optional. A slot that
  // exists but holds no colour also falls back to black.
  if (clear_color_ != nullptr && clear_color_->has_value()) return **clear_color_;
  return StageOpaqueBlack();
}

void RenderToTargetStage::BeginTarget(const AttachmentSet& set) {
  const Vector4f color = GetClearColor();
  // The target is queued before the viewport and the clear, since both are meant for the newly
  // bound target.
  if (set.HasTextures()) {
    RenderFrameBuffer* frame_buffer = frame_buffer_ != nullptr ? frame_buffer_->Get() : nullptr;
    SubmitBeginTarget(frame_buffer, set, kPassTag, 1);
    if (explicit_viewport_ == 0) {
      RenderTexture* first = set.Get(0);
      viewport_.x = 0;
      viewport_.y = 0;
      // Sizes are narrowed to 16 bits, so they must not exceed 32767. An empty slot 0 gives a 0 x
      // 0 viewport even when other slots hold textures.
      viewport_.width = static_cast<int16_t>(first != nullptr ? first->GetWidth() : 0);
      viewport_.height = static_cast<int16_t>(first != nullptr ? first->GetHeight() : 0);
      viewport_.min_depth = 0.0f;
      viewport_.max_depth = 1.0f;
    }
    SubmitPooled(viewports_, viewport_);
    SubmitPooled(clears_, 7, color, 0, 0, 1.0f);
    return;
  }
  // No target is queued on this path, so drawing goes to whichever one is bound at that point.
  const Viewport screen = screen_viewport_ != nullptr ? *screen_viewport_ : Viewport();
  SubmitPooled(viewports_, screen);
  const uint8_t quad = quad_clear_ != nullptr ? *quad_clear_ : 0;
  SubmitPooled(clears_, 7, color, 0, quad, 1.0f);
  ScissorRect rect;
  rect.x = screen.x;
  rect.y = screen.y;
  rect.width = screen.width;
  rect.height = screen.height;
  SubmitPooled(push_scissors_, &rect);
}

void RenderToTargetStage::EndTarget(const AttachmentSet& set) {
  // The set must give the same HasTextures answer as the one passed to BeginTarget; otherwise a
  // pushed scissor stays on the stack or a pop has no matching push.
  if (set.HasTextures()) {
    RenderFrameBuffer* frame_buffer = frame_buffer_ != nullptr ? frame_buffer_->Get() : nullptr;
    SubmitPooled(end_targets_, frame_buffer, kPassTag);
    return;
  }
  SubmitPooled(pop_states_);
}

// --- RenderObjAllocator -------------------------------------------------------

RenderObjAllocator::RenderObjAllocator(uint16_t capacity) : capacity_(capacity) {}

RenderObjAllocator::~RenderObjAllocator() {
  FreeBlocks();
  free(blocks_);
}

bool RenderObjAllocator::CacheBlock(void* block) {
  // With capacity 4, the fifth block is refused because the count is already 4. On any false
  // answer, including a failed allocation of the array below, the block still belongs to the
  // caller.
  if (block == nullptr || capacity_ == 0 || block_count_ >= capacity_) return false;
  if (blocks_ == nullptr) {
    blocks_ = static_cast<void**>(calloc(capacity_, sizeof(void*)));
    if (blocks_ == nullptr) return false;
  }
  blocks_[block_count_++] = block;
  return true;
}

void RenderObjAllocator::FreeBlocks() {
  // Frees from the top down and keeps the pointer array for later blocks; only the destructor
  // releases that array.
  while (block_count_ > 0) {
    --block_count_;
    free(blocks_[block_count_]);
    blocks_[block_count_] = nullptr;
  }
}

int32_t RenderObjAllocator::Trim() {
  if (keep_ != 0) return 0;
  FreeBlocks();
  const int32_t counter = counter_;
  counter_ = 0;
  return counter;
}

}  // namespace vitrel
