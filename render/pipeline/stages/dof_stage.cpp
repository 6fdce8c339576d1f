/*
 * Blurs the scene colour by its distance from the focus band. RunPass queues a mask pass, a setup
 * pass, four blur passes and a recombine pass; later passes read what earlier ones wrote, so the
 * order of the submits is the data flow. They share seven work textures, which KeepTargets sizes
 * after the scene colour and OnDisable drops. The draw objects take their inputs and a copy of the
 * focus values on the logic thread, then create missing GPU textures and draw on the render
 * thread; without one of its inputs an object draws nothing.
 */
#include "render/pipeline/stages/dof_stage.h"

#include <string.h>

#include "render/math/camera.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/screen_pass.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace vitrel {

namespace {

constexpr uint32_t kDofTextureUsage = 4;
constexpr float kDofQuarter = 0.25f;
constexpr float kDofHalf = 0.5f;
// The mask value of a pixel in focus (neither the far nor the near layer
// takes it).
constexpr float kDofMaskInFocus = 0.5f;
constexpr float kDofMaskAlpha = 1.0f;
constexpr float kDofClearDepth = 1.0f;

// The viewport's fields are signed 16-bit values, so neither size may exceed 32767.
void DofViewport(RenderSystem* render_system, int32_t width, int32_t height) {
  Viewport viewport;
  viewport.width = static_cast<int16_t>(width);
  viewport.height = static_cast<int16_t>(height);
  render_system->SetViewport(viewport);
}

// Gets the GPU texture behind a render texture, creating it on first use. A missing texture, a
// missing render system and a failed creation all give null, so callers test only the result. In
// the mask and setup objects that test also proves that the parameter is not null before it is
// cast.
Texture* DofGpu(RenderTexture* texture, RenderSystem* render_system) {
  if (texture == nullptr || render_system == nullptr) return nullptr;
  if (texture->GetTexture() == nullptr && !texture->EnsureCreated(render_system)) return nullptr;
  return texture->GetTexture();
}

}  // namespace

// RunPass calls this once per run and hands the same four values to the mask, setup and recombine
// objects, so all three work from one focus band.
void DofFocusValues(const DepthOfFieldSettings& s, float out[4]) {
  out[0] = s.focus_distance;
  out[1] = s.focus_range;
  out[2] = s.far_transition;
  out[3] = s.near_transition;
}

// --- draw objects -------------------------------------------------------------------

void DofMaskRenderObj::Set(RenderTexture* depth, const float focus[4]) {
  depth_ = depth;
  // The caller's array lives on RunPass's stack and is gone when the render thread draws, so the
  // values are copied. The size is taken from the member because the array parameter is only a
  // pointer.
  memcpy(focus_, focus, sizeof focus_);
}

void DofMaskRenderObj::Render(RenderDrawParameter* parameter) {
  RenderSystem* rs = parameter != nullptr ? parameter->render_system : nullptr;
  Texture* depth = DofGpu(depth_.Get(), rs);
  if (depth == nullptr) return;
  ScreenPass pass;
  if (!pass.Begin(rs, builtin::TECH_DOF_SUNMASK_EFFECT)) return;
  // These distances serve when the parameter has no camera. Neither may be zero, as the terms
  // below divide by both.
  float near_distance = 1.0f;
  float far_distance = 1000.0f;
  if (Camera* camera = static_cast<RenderParameter*>(parameter)->camera) {
    near_distance = camera->GetNear();
    far_distance = camera->GetFar();
  }
  // The mask is as large as the scene colour, the depth only as large as
  // the part of it the scene drew into (smaller when the frame is upscaled):
  // the rest of the mask is in focus, so that neither blurred layer carries
  // the colour beyond the drawn part into its edges.
  rs->Clear(kClearColor, Vector4f{kDofMaskInFocus, kDofMaskInFocus, kDofMaskInFocus, kDofMaskAlpha}, 0, kDofClearDepth);
  DofViewport(rs, depth_->GetWidth(), depth_->GetHeight());
  // The last two terms turn a depth d into a distance as 1 / (z * d + w), with d = 1 at the near
  // plane and d = 0 at the far one. Near 1 and far 1000 give (999, 1, 0.999, 0.001): d = 1 yields
  // 1 / 1 = 1 and d = 0 yields 1 / 0.001 = 1000.
  const float buffer[4] = {far_distance / near_distance - 1.0f, 1.0f,
                           (far_distance - near_distance) / (far_distance * near_distance), 1.0f / far_distance};
  // Values go into the table in sequence and without names, so this order has to match the
  // shader's block. The same holds for the setup and recombine objects.
  PipelineTableWriter s(pass.PixelTable());
  s.Vec4(buffer);
  s.Vec4(focus_);
  pass.Draw(&depth, 1);
}

void DofSetupRenderObj::Set(RenderTexture* color, RenderTexture* mask, const float focus[4], float blur_amount,
                            float maximum_distance) {
  color_ = color;
  mask_ = mask;
  memcpy(focus_, focus, sizeof focus_);
  blur_amount_ = blur_amount;
  maximum_distance_ = maximum_distance;
}

void DofSetupRenderObj::Render(RenderDrawParameter* parameter) {
  RenderSystem* rs = parameter != nullptr ? parameter->render_system : nullptr;
  // A colour of zero size would make the reciprocals below divide by zero.
  if (color_ == nullptr || color_->GetWidth() == 0 || color_->GetHeight() == 0) return;
  Texture* const textures[2] = {DofGpu(color_.Get(), rs), DofGpu(mask_.Get(), rs)};
  if (textures[0] == nullptr || textures[1] == nullptr) return;
  ScreenPass pass;
  if (!pass.Begin(rs, builtin::TECH_DOF_SETUP_EFFECT)) return;
  const float w = color_->GetWidth();
  const float h = color_->GetHeight();
  // Truncated in the same way as the quarter-size textures in KeepTargets: a colour of 1366 by 768
  // gives 341 by 192 in both places.
  const int32_t qw = static_cast<int32_t>(w * kDofQuarter);
  const int32_t qh = static_cast<int32_t>(h * kDofQuarter);
  DofViewport(rs, qw, qh);
  Matrix4x4f projection = Matrix4x4f::Identity();
  if (Camera* camera = static_cast<RenderParameter*>(parameter)->camera) {
    // Brings the matrices up to date before the projection is read; without a camera the identity
    // is passed on.
    camera->UpdateMatrices();
    projection = camera->GetProjectionMatrix();
  }
  const float scale[4] = {blur_amount_, 0.0f, 0.0f, maximum_distance_};
  // Full and quarter size, each followed by its reciprocals: 1920 by 1080 gives (1920, 1080,
  // 1/1920, 1/1080) here and (480, 270, 1/480, 1/270) in the next vector.
  const float buffer[4] = {w, h, 1.0f / w, 1.0f / h};
  const float view[4] = {w * kDofQuarter, h * kDofQuarter, 4.0f / w, 4.0f / h};
  PipelineTableWriter s(pass.PixelTable());
  s.Vec4(focus_);
  s.Vec4(scale);
  s.Vec4(buffer);
  s.Vec4(view);
  s.Mat4(projection.m);
  pass.Draw(textures, 2);
}

void DofRecombineRenderObj::Set(RenderTexture* color, RenderTexture* mask, RenderTexture* blur_f, RenderTexture* blur_e,
                                const float focus[4], float blur_amount) {
  color_ = color;
  mask_ = mask;
  blur_f_ = blur_f;
  blur_e_ = blur_e;
  memcpy(focus_, focus, sizeof focus_);
  blur_amount_ = blur_amount;
}

void DofRecombineRenderObj::Render(RenderDrawParameter* parameter) {
  RenderSystem* rs = parameter != nullptr ? parameter->render_system : nullptr;
  Texture* const textures[4] = {DofGpu(color_.Get(), rs), DofGpu(mask_.Get(), rs), DofGpu(blur_f_.Get(), rs),
                                DofGpu(blur_e_.Get(), rs)};
  // One missing input cancels the whole draw. The test also covers color_, whose size sets the
  // viewport below.
  for (Texture* t : textures) {
    if (t == nullptr) return;
  }
  ScreenPass pass;
  if (!pass.Begin(rs, builtin::TECH_DOF_RECOMBINE_EFFECT)) return;
  DofViewport(rs, color_->GetWidth(), color_->GetHeight());
  const float amount[4] = {blur_amount_, 0.0f, 0.0f, 0.0f};
  PipelineTableWriter s(pass.PixelTable());
  s.Vec4(focus_);
  s.Vec4(amount);
  pass.Draw(textures, 4);
}

// --- stage --------------------------------------------------------------------------

DofStage::DofStage()
    : mask_factory_(MakeSmart<RenderObjAllocator>(RenderObjAllocator::kPostEffectCapacity)),
      setup_factory_(MakeSmart<RenderObjAllocator>(RenderObjAllocator::kPostEffectCapacity)),
      blur_factory_(MakeSmart<RenderObjAllocator>(RenderObjAllocator::kPostEffectCapacity)),
      recombine_factory_(MakeSmart<RenderObjAllocator>(RenderObjAllocator::kPostEffectCapacity)) {}

DofStage::~DofStage() = default;

// Drops only the stage's own references; draw objects still queued hold theirs to the textures
// they read. The empty mask entry makes the next KeepTargets build the full set again.
void DofStage::OnDisable() {
  for (SmartPtr<RenderTexture>& texture : work_) texture.Reset();
}

// Compares only the mask, because the seven textures are made together and dropped together, so
// its size speaks for the set. For 1920 by 1080 the quarter images are 480 by 270 and the eighth
// images 240 by 135.
void DofStage::KeepTargets(int32_t w, int32_t h) {
  RenderTexture* mask = work_[kMask].Get();
  if (mask != nullptr && mask->GetWidth() == w && mask->GetHeight() == h) return;
  const SamplerDesc& sampler = GetDefaultRenderStateDesc().sampler[kPostSamplerPreset];
  auto make = [&sampler](int32_t tw, int32_t th) {
    // A side that truncates to zero is raised to one: a colour 3 pixels wide has a quarter width
    // of 0, which is created as 1.
    return MakeSmart<RenderTexture>(false, kGraphicsFormatRGBA16F, static_cast<uint16_t>(tw < 1 ? 1 : tw),
                                    static_cast<uint16_t>(th < 1 ? 1 : th), sampler, false, kDofTextureUsage);
  };
  const int32_t qw = static_cast<int32_t>(w * kDofQuarter);
  const int32_t qh = static_cast<int32_t>(h * kDofQuarter);
  const int32_t ew = static_cast<int32_t>(qw * kDofHalf);
  const int32_t eh = static_cast<int32_t>(qh * kDofHalf);
  work_[kMask] = make(w, h);
  work_[kQuarterC] = make(qw, qh);
  work_[kQuarterD] = make(qw, qh);
  work_[kEighthA] = make(ew, eh);
  work_[kEighthB] = make(ew, eh);
  work_[kQuarterE] = make(qw, qh);
  work_[kQuarterF] = make(qw, qh);
}

// Queues one complete pass: begin the target, blur in one direction, end the target. The two
// textures must differ, since one is read while the other is the attachment.
void DofStage::QueueBlur(RenderTexture* from, RenderTexture* to, uint8_t direction, float radius) {
  RenderFrameBuffer* frame_buffer = frame_buffer_ != nullptr ? frame_buffer_->Get() : nullptr;
  AttachmentSet set;
  set.Set(0, to, 0);
  SubmitBeginTarget(frame_buffer, set, kDofPassTag, 0);
  SmartPtr<BloomHighBlurRenderObj> blur = blur_factory_->Create<BloomHighBlurRenderObj>();
  blur->Set(from, direction, radius, 1.0f);
  blur->SetBlendFlag(0);
  blur->SetMinAlpha(0.0f);
  SubmitCreated(std::move(blur));
  SubmitPooled(end_targets_, frame_buffer, kDofPassTag);
}

void DofStage::RunPass() {
  RenderTexture* depth = depth_ != nullptr ? depth_->Get() : nullptr;
  RenderTexture* color = scene_color_ != nullptr ? scene_color_->Get() : nullptr;
  // Without depth, colour or settings no pass is queued at all, and the work textures stay as they
  // are.
  if (depth == nullptr || color == nullptr || settings_ == nullptr) return;
  const DepthOfFieldSettings& s = *settings_;
  KeepTargets(color->GetWidth(), color->GetHeight());
  float focus[4];
  DofFocusValues(s, focus);
  RenderFrameBuffer* frame_buffer = frame_buffer_ != nullptr ? frame_buffer_->Get() : nullptr;

  AttachmentSet mask_set;
  mask_set.Set(0, work_[kMask].Get(), 0);
  SubmitBeginTarget(frame_buffer, mask_set, kDofPassTag, 0);
  SmartPtr<DofMaskRenderObj> mask = mask_factory_->Create<DofMaskRenderObj>();
  mask->Set(depth, focus);
  SubmitCreated(std::move(mask));
  SubmitPooled(end_targets_, frame_buffer, kDofPassTag);

  AttachmentSet setup_set;
  // The two attachments start the two blur chains below, so swapping them would swap the radii and
  // the recombine inputs as well.
  setup_set.Set(0, work_[kQuarterD].Get(), 0);
  setup_set.Set(1, work_[kQuarterC].Get(), 0);
  SubmitBeginTarget(frame_buffer, setup_set, kDofPassTag, 0);
  SmartPtr<DofSetupRenderObj> setup = setup_factory_->Create<DofSetupRenderObj>();
  setup->Set(color, work_[kMask].Get(), focus, s.blur_amount, s.maximum_distance);
  SubmitCreated(std::move(setup));
  SubmitPooled(end_targets_, frame_buffer, kDofPassTag);

  // Caps each radius on its own: 3.5 becomes 2, while 1.25 stays as it is.
  const float r1 = s.first_blur_radius < kDofMaxBlurRadius ? s.first_blur_radius : kDofMaxBlurRadius;
  const float r2 = s.second_blur_radius < kDofMaxBlurRadius ? s.second_blur_radius : kDofMaxBlurRadius;
  // The first chain runs from C through B to E, the second from D through A to F. Each goes down
  // to eighth size in direction 1 and back up to quarter size in direction 0, so the second call
  // of a pair must follow the first.
  QueueBlur(work_[kQuarterC].Get(), work_[kEighthB].Get(), 1, r1);
  QueueBlur(work_[kEighthB].Get(), work_[kQuarterE].Get(), 0, r1);
  QueueBlur(work_[kQuarterD].Get(), work_[kEighthA].Get(), 1, r2);
  QueueBlur(work_[kEighthA].Get(), work_[kQuarterF].Get(), 0, r2);

  AttachmentSet out;
  if (output_ != nullptr && output_->Get() != nullptr) out.Set(0, output_->Get(), 0);
  BeginTarget(out);
  SmartPtr<DofRecombineRenderObj> recombine = recombine_factory_->Create<DofRecombineRenderObj>();
  // The parameters take F before E, so the result of the second chain comes first here.
  recombine->Set(color, work_[kMask].Get(), work_[kQuarterF].Get(), work_[kQuarterE].Get(), focus, s.blur_amount);
  SubmitCreated(std::move(recombine));
  EndTarget(out);
}

}  // namespace vitrel
