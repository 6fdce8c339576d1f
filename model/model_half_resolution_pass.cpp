/*
 * Draws one entity into an offscreen target and lays the result back over the view, all as one
 * recorded list of commands. Record sizes the target, takes a free frame object and calls the
 * owner, whose renderers come back through Queue and land between the clear and the end command.
 * Composite appends to that same frame and hands it to the pipeline, so it has to follow Record.
 * Both reuse kept commands and rebuild them when the values they were made from change.
 */
#include "model/model_half_resolution_pass.h"

#include <string.h>

#include "model/model_log.h"
#include "render/framework/frame_pipeline.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"
#include "render/pipeline/render_targets.h"

namespace renderer {

namespace {

constexpr const char* kPassLogModule = "model";
constexpr const char* kPassLogTag = "half resolution pass";

// The frame buffer: no multisampling, a 16-bit depth buffer of its own and
// no stencil buffer, the colour kept, option 10.
constexpr bool kPassMultisample = false;
constexpr int32_t kPassDepth16 = 2;
// The low byte holds the depth choice and the bits above it the stencil mode.
constexpr int32_t kPassDepthStencilMode = (vitrel::kStencilModeNone << 8) | kPassDepth16;
constexpr int32_t kPassKeepStore = vitrel::kKeepColor;
constexpr int32_t kPassOption = 10;
// Pass tag of the binding commands and the colour attachment's value.
constexpr int32_t kPassTag = 14;
constexpr int32_t kColorAttachmentValue = 1;
// Clear of colour, depth and stencil.
constexpr int32_t kClearAll = 7;
constexpr float kClearDepth = 1.0f;
// Sampler of the target: linear magnification and minification, clamp.
constexpr uint32_t kTargetFilterLinear = 11;
constexpr uint32_t kTargetWrapClamp = 3;

vitrel::CommandToken CompositeToken() {
  vitrel::CommandToken token;
  token.order = kHalfResolutionCompositeOrder;
  return token;
}

}  // namespace

// The id of the constructing thread is taken here, and Record and Unregister compare against it,
// so construct the pass on the thread that will record it.
ModelHalfResolutionPass::ModelHalfResolutionPass(int32_t value, vitrel::RenderPipelineBase* registry)
    : value_(value),
      frame_buffer_(vitrel::MakeSmart<vitrel::RenderFrameBuffer>(kPassMultisample, kPassDepthStencilMode,
                                                                 kPassKeepStore, kPassOption)),
      owner_thread_(std::this_thread::get_id()),
      registry_(registry) {}

ModelHalfResolutionPass::~ModelHalfResolutionPass() = default;

// Null keeps the current colour. The kept clear command is not touched here; Record notices the
// difference from made_clear_ and rebuilds it.
void ModelHalfResolutionPass::SetClearColor(const float rgba[4]) {
  if (rgba != nullptr) memcpy(clear_, rgba, sizeof clear_);
}

void ModelHalfResolutionPass::Record(vitrel::LayoutParameter* parameter, GLTFEntity* entity) {
  // A deferred unregister is finished before anything is recorded, so the Composite that follows
  // finds no registry and does not hand this frame over.
  if (unregister_deferred_.load(std::memory_order_acquire) && std::this_thread::get_id() == owner_thread_) {
    FinishUnregister();
  }
  if (owner_ == nullptr || parameter == nullptr || parameter->GetCamera() == nullptr) return;
  const vitrel::CameraViewport& view = parameter->GetCamera()->GetViewport();
  // Halves round down but never reach zero: a width of 1081 gives 540, and 1 or 0 gives 1.
  const auto width = static_cast<uint16_t>(view.width > 1 ? view.width / 2 : 1);
  const auto height = static_cast<uint16_t>(view.height > 1 ? view.height / 2 : 1);
  framework_ = parameter->GetFramework();
  if (!color_target_ || color_target_->GetWidth() != width || color_target_->GetHeight() != height) {
    // Sampled without mipmaps, clamped to its edges.
    vitrel::SamplerDesc sampler;
    sampler.filter = kTargetFilterLinear;
    sampler.wrap_s = sampler.wrap_t = sampler.wrap_r = kTargetWrapClamp;
    color_target_ = vitrel::MakeSmart<vitrel::RenderTexture>(false, vitrel::kGraphicsFormatRGBA8, width, height,
                                                             sampler, false, vitrel::kRenderTextureUsageColor);
    // Both commands were built on the old target. Clearing them makes the block below and
    // Composite build new ones; the clear command does not refer to the target and stays.
    begin_command_ = nullptr;
    copy_command_ = nullptr;
  }
  if (!begin_command_) {
    vitrel::AttachmentSet set;
    set.Set(0, color_target_.Get(), kColorAttachmentValue);
    begin_command_ = vitrel::MakeSmart<vitrel::BeginTargetRenderObj>(frame_buffer_.Get(), set, kPassTag, 0);
    vitrel::Viewport target;
    target.width = static_cast<int16_t>(width);
    target.height = static_cast<int16_t>(height);
    target_viewport_command_ = vitrel::MakeSmart<vitrel::ViewportRenderObj>(target);
    end_command_ = vitrel::MakeSmart<vitrel::EndTargetRenderObj>(frame_buffer_.Get(), kPassTag);
  }
  // made_clear_ starts as zeros, so the null test is what builds the first command even when the
  // chosen colour is all zeros.
  if (!clear_command_ || memcmp(made_clear_, clear_, sizeof clear_) != 0) {
    const vitrel::Vector4f clear{clear_[0], clear_[1], clear_[2], clear_[3]};
    clear_command_ = vitrel::MakeSmart<vitrel::ClearRenderObj>(kClearAll, clear, 0, 0, kClearDepth);
    memcpy(made_clear_, clear_, sizeof made_clear_);
  }
  frame_ = NextFrame();
  frame_->SetCommandToken(CompositeToken());
  frame_->Append(begin_command_.Get());
  frame_->Append(target_viewport_command_.Get());
  frame_->Append(clear_command_.Get());
  // frame_ must already be set here, because Queue appends to it directly. After the end command
  // the owner's renderers would no longer fall between bind and unbind.
  owner_->LayoutIntoPass(parameter, entity, this);
  frame_->Append(end_command_.Get());
}

// During the search frame_ still refers to the last recorded frame, so that one has a second
// holder and is passed over. When all the slots are held, the extra frame is not stored in one and
// goes away with its last holder.
vitrel::SmartPtr<HalfResolutionFrame> ModelHalfResolutionPass::NextFrame() {
  for (vitrel::SmartPtr<HalfResolutionFrame>& kept : frames_) {
    if (!kept) {
      kept = vitrel::MakeSmart<HalfResolutionFrame>();
      return kept;
    }
    // Held by the pass alone: the pipeline has let it go.
    if (kept->GetRefCount() == vitrel::kRefCountBias) {
      kept->Clear();
      return kept;
    }
  }
  return vitrel::MakeSmart<HalfResolutionFrame>();
}

// Call it once for each Record: it appends to the frame without checking whether a composite is
// already there.
void ModelHalfResolutionPass::Composite(vitrel::LayoutParameter* parameter) {
  if (!color_target_ || !frame_ || parameter == nullptr || parameter->GetCamera() == nullptr) return;
  // The camera's viewport is in the render system's window coordinates.
  const vitrel::CameraViewport& view = parameter->GetCamera()->GetViewport();
  vitrel::Viewport rect;
  rect.x = view.x;
  rect.y = view.y;
  rect.width = view.width;
  rect.height = view.height;
  const int16_t made[4] = {rect.x, rect.y, rect.width, rect.height};
  // The null test catches a new target, the other two a moved view or changed blending. If the
  // view grows from 1080 to 1081 wide, the half stays 540, so the target is kept and just these
  // composite commands are rebuilt.
  if (!copy_command_ || memcmp(made, made_rect_, sizeof made) != 0 || made_blend_ != composite_blend_) {
    composite_viewport_command_ = vitrel::MakeSmart<vitrel::ViewportRenderObj>(rect);
    composite_viewport_command_->SetCommandToken(CompositeToken());
    auto region = vitrel::MakeSmart<vitrel::RenderTextureRegion>(0, rect.height, rect.width, 2 * rect.height, nullptr,
                                                                 color_target_.Get());
    copy_command_ = vitrel::MakeSmart<vitrel::CopyTextureRenderObj>(region.Get(), rect, composite_blend_ ? 1 : 0);
    copy_command_->SetCommandToken(CompositeToken());
    memcpy(made_rect_, made, sizeof made_rect_);
    made_blend_ = composite_blend_;
  }
  frame_->Append(composite_viewport_command_.Get());
  frame_->Append(copy_command_.Get());
  // Handed over last, when the frame is complete. Without a registry it stays reachable through
  // GetLastFrame.
  if (registry_) registry_->AddRenderObject(frame_.Get());
}

// Before the first recording there is no frame, and the renderer is dropped silently.
void ModelHalfResolutionPass::Queue(vitrel::Renderer* renderer) {
  if (frame_) frame_->Append(renderer);
}

void ModelHalfResolutionPass::Unregister() {
  if (std::this_thread::get_id() != owner_thread_) {
    MD_LOGI(kPassLogModule, kPassLogTag, "pass %d unregistered from another thread; left to its owner's thread",
            value_);
    // Only the atomic flag is written from a foreign thread, because registry_ and enabled_ are
    // plain members the owner's thread may be using. The release store pairs with the acquire load
    // in Record, and IsRegistered stays true until that thread finishes the job.
    unregister_deferred_.store(true, std::memory_order_release);
    return;
  }
  FinishUnregister();
}

// Runs on the owner's thread. Clearing the flag keeps later recordings from repeating the work.
void ModelHalfResolutionPass::FinishUnregister() {
  registry_ = nullptr;
  enabled_ = false;
  unregister_deferred_.store(false, std::memory_order_release);
}

}  // namespace renderer
