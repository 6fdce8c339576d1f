/*
 * Computes screen-space occlusion from the pre-pass depth and normals, then blurs the result and
 * puts it back in the same texture. Both stages only check their inputs, copy settings and camera
 * values and queue draw objects; the drawing happens later, in each object's Render. Both Render
 * methods take the same path: create the inputs, bind and clear the output, draw one screen pass,
 * end the frame buffer. The blur passes have to run in the order they are queued, because each one
 * reads what the one before it wrote.
 */
#include "render/pipeline/stages/ambient_occlusion_stage.h"

#include <string.h>

#include "render/math/camera.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_frame_targets.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/screen_pass.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"

namespace vitrel {

namespace {

// Occlusion and blur targets clear to "unoccluded" in red.
const Vector4f kOcclusionClear{1.0f, 0.0f, 0.0f, 1.0f};
constexpr int32_t kOcclusionClearMask = 1;
// Blur steps: half a texel below this factor, else a whole texel.
constexpr float kBlurFullStepFactor = 1.0f;
constexpr float kBlurHalfStep = 0.5f;
constexpr float kBlurFullStep = 1.0f;
// Work textures: linear, no mipmaps, clamped (sampler preset 7).
constexpr int32_t kWorkSamplerPreset = 7;
constexpr uint32_t kWorkTextureUsage = 4;
enum WorkTexture : int32_t { kWorkA = 0, kWorkB = 1, kWorkC = 2 };

// Binds `output` through `frame_buffer`, sets the viewport to its size and
// clears it; false when there is nothing to draw into.
bool OcclusionBeginTarget(RenderDrawParameter* parameter, RenderFrameBuffer* frame_buffer, RenderTexture* output) {
  // Nothing is bound yet at this point, so a caller that gets false must return without calling
  // EndRender.
  if (frame_buffer == nullptr || output == nullptr) return false;
  AttachmentSet set;
  set.Set(0, output, 0);
  frame_buffer->Bind(parameter, set, false);
  Viewport viewport;
  // The viewport takes 16-bit signed sizes, so a target wider or higher than 32767 would not fit.
  viewport.width = static_cast<int16_t>(output->GetWidth());
  viewport.height = static_cast<int16_t>(output->GetHeight());
  parameter->render_system->SetViewport(viewport);
  // The clear acts on the target bound above, so it has to follow Bind. It is rendered at once
  // from the stack instead of being queued, since this code already runs inside a draw object.
  ClearRenderObj clear(kOcclusionClearMask, kOcclusionClear, 0, 0, 1.0f);
  clear.Render(parameter);
  return true;
}

// Keeps `slot` a texture of `format` and the given size.
void KeepWorkTexture(SmartPtr<RenderTexture>* slot, uint32_t format, int32_t width, int32_t height) {
  // Only the size decides whether the held texture is reused. That is enough as long as each slot
  // is requested with one fixed format, as SsaoBlurStage::Run does: A in R8, B and C in RGBA8.
  RenderTexture* held = slot->Get();
  if (held != nullptr && held->GetWidth() == static_cast<uint16_t>(width) &&
      held->GetHeight() == static_cast<uint16_t>(height)) {
    return;
  }
  // Assigning the slot drops only the slot's own reference. Blur objects queued earlier hold
  // references of their own, so a resize does not take a texture away from them.
  const SamplerDesc& sampler = GetDefaultRenderStateDesc().sampler[kWorkSamplerPreset];
  *slot = MakeSmart<RenderTexture>(false, format, static_cast<uint16_t>(width), static_cast<uint16_t>(height), sampler,
                                   false, kWorkTextureUsage);
}

}  // namespace

uint64_t SsaoTechnique(int32_t algorithm, int32_t level) {
  // A level such as 3 or -1 lands in column 0, so a bad quality setting still draws.
  const int32_t column = level == 1 ? 1 : (level == 2 ? 2 : 0);
  if (algorithm == kSsaoAlgorithmDisk) {
    const uint64_t ids[3] = {builtin::TECH_SSAO_LOW, builtin::TECH_SSAO_MEDIUM, builtin::TECH_SSAO_HIGH};
    return ids[column];
  }
  if (algorithm == kSsaoAlgorithmHemisphere) {
    const uint64_t ids[3] = {builtin::TECH_SSAO_UNITY_LOW, builtin::TECH_SSAO_UNITY_MEDIUM,
                             builtin::TECH_SSAO_UNITY_HIGH};
    return ids[column];
  }
  // Zero means "no technique": Run queues nothing for it and Render returns before binding a
  // target.
  return 0;
}

// Fills the block in the layout of the chosen algorithm. Near, far, width and height must be
// non-zero, since they are used as divisors. An algorithm other than the hemisphere one takes the
// second layout, so callers reject unknown ones through SsaoTechnique first.
SsaoBlockValues SsaoValues(const SsaoSettings& s, const SsaoCamera& camera, float width, float height) {
  SsaoBlockValues v;
  const float n = camera.near_distance;
  const float f = camera.far_distance;
  if (s.algorithm == kSsaoAlgorithmHemisphere) {
    const float params[4] = {s.s0, s.s1, s.s10, s.s4};
    // The last two values are the first two divided by far. With near 0.5 and far 100 the result
    // is 199, 1, 1.99 and 0.01.
    const float buffer[4] = {f / n - 1.0f, 1.0f, (f - n) / (f * n), 1.0f / f};
    const float source[4] = {width, height, s.s2, 0.0f};
    memcpy(v.first, params, sizeof params);
    v.matrix = camera.projection;
    memcpy(v.third, buffer, sizeof buffer);
    memcpy(v.fourth, source, sizeof source);
  } else {
    const float screen[4] = {width, height, 1.0f / width, 1.0f / height};
    // The order is that of the shader block and not of the field numbers: s0 goes last here.
    const float radius[4] = {s.s1, s.s2, s.s3, s.s0};
    // s5 and s6 are scaled by the far distance, so 0.01 with far 100 becomes 1; s4 and s7 pass
    // through unchanged.
    const float params[4] = {s.s5 * f, s.s6 * f, s.s4, s.s7};
    memcpy(v.first, screen, sizeof screen);
    v.matrix = camera.inverse_projection;
    memcpy(v.third, radius, sizeof radius);
    memcpy(v.fourth, params, sizeof params);
  }
  return v;
}

// --- occlusion ----------------------------------------------------------------------

SsaoRenderObj::SsaoRenderObj(RenderTexture* output, RenderTexture* normal, RenderTexture* depth,
                             RenderFrameBuffer* frame_buffer, const SsaoSettings& settings, const SsaoCamera& camera)
    : output_(output),
      normal_(normal),
      depth_(depth),
      frame_buffer_(frame_buffer),
      settings_(settings),
      camera_(camera) {}

SsaoRenderObj::~SsaoRenderObj() = default;

void SsaoRenderObj::Render(RenderDrawParameter* parameter) {
  RenderSystem* render_system = parameter != nullptr ? parameter->render_system : nullptr;
  if (render_system == nullptr || output_ == nullptr || normal_ == nullptr || depth_ == nullptr) return;
  const uint64_t technique = SsaoTechnique(settings_.algorithm, settings_.level);
  if (technique == 0) return;
  if (!normal_->EnsureCreated(render_system) || !depth_->EnsureCreated(render_system)) return;
  // The slot order is fixed: normals in 0, depth in 1. The textures are fetched only after
  // EnsureCreated has succeeded for both.
  Texture* const textures[2] = {normal_->GetTexture(), depth_->GetTexture()};
  if (textures[0] == nullptr || textures[1] == nullptr) return;
  // Past this check frame_buffer_ is known to be non-null, which the EndRender call below relies
  // on.
  if (!OcclusionBeginTarget(parameter, frame_buffer_.Get(), output_.Get())) return;
  ScreenPass pass;
  if (pass.Begin(render_system, technique)) {
    const SsaoBlockValues v = SsaoValues(settings_, camera_, output_->GetWidth(), output_->GetHeight());
    // The writer fills the block from front to back, so these four calls must keep the member
    // order of SsaoBlockValues.
    PipelineTableWriter s(pass.PixelTable());
    s.Vec4(v.first);
    s.Mat4(v.matrix.m);
    s.Vec4(v.third);
    s.Vec4(v.fourth);
    pass.Draw(textures, 2);
  }
  // Runs even if the pass could not begin, to close the Bind above; the target then keeps its
  // clear value.
  frame_buffer_->EndRender();
}

AmbientOcclusionStage::AmbientOcclusionStage() = default;

AmbientOcclusionStage::~AmbientOcclusionStage() = default;

void AmbientOcclusionStage::Run() {
  PipelineContext* context = GetContext();
  RenderTexture* output = targets_ != nullptr ? targets_->GetColor(0) : nullptr;
  RenderTexture* depth = depth_ != nullptr ? depth_->Get() : nullptr;
  RenderTexture* normal = normal_ != nullptr ? normal_->Get() : nullptr;
  if (context == nullptr || settings_ == nullptr || output == nullptr || depth == nullptr || normal == nullptr) return;
  const SsaoSettings& s = *settings_;
  if (SsaoTechnique(s.algorithm, s.level) == 0) return;
  SsaoCamera camera;
  // Without a camera the defaults stay: near and far 1 and identity matrices. UpdateMatrices comes
  // first so that both projection getters return current values.
  if (Camera* frame_camera = context->GetCamera()) {
    frame_camera->UpdateMatrices();
    camera.near_distance = frame_camera->GetNear();
    camera.far_distance = frame_camera->GetFar();
    camera.projection = frame_camera->GetProjectionMatrix();
    camera.inverse_projection = frame_camera->GetInvProjectionMatrix();
  }
  RenderFrameBuffer* frame_buffer = targets_->GetFrameBuffer();
  if (s.algorithm == kSsaoAlgorithmHemisphere) {
    // Both classes draw with the same Render, which chooses technique and block from its own copy
    // of the settings. Later changes to the stage's settings do not reach a queued draw.
    SubmitCreated(MakeSmart<SsaoUnityRenderObj>(output, normal, depth, frame_buffer, s, camera));
  } else {
    SubmitCreated(MakeSmart<SsaoRenderObj>(output, normal, depth, frame_buffer, s, camera));
  }
}

// --- blur ---------------------------------------------------------------------------

SsaoBlurRenderObj::SsaoBlurRenderObj(Kind kind, RenderTexture* source, RenderTexture* destination,
                                     RenderFrameBuffer* frame_buffer, float blur_factor, uint64_t technique)
    : kind_(kind),
      source_(source),
      destination_(destination),
      frame_buffer_(frame_buffer),
      blur_factor_(blur_factor),
      technique_(kind == kFinal ? builtin::TECH_FINAL_BLUR : technique) {}

SsaoBlurRenderObj::~SsaoBlurRenderObj() = default;

// At 960 x 540 a horizontal pass with factor 0.5 gives 0.5 / 960 in out[0]; a final pass with
// factor 1 gives 1 / 960 and 1 / 540.
void SsaoBlurRenderObj::SampleStep(Kind kind, float blur_factor, float width, float height, float out[4]) {
  const float step = blur_factor < kBlurFullStepFactor ? kBlurHalfStep : kBlurFullStep;
  out[0] = kind == kVertical ? step / height : step / width;
  out[1] = kind == kFinal ? step / height : 0.0f;
  out[2] = 0.0f;
  out[3] = 0.0f;
}

void SsaoBlurRenderObj::Render(RenderDrawParameter* parameter) {
  RenderSystem* render_system = parameter != nullptr ? parameter->render_system : nullptr;
  if (render_system == nullptr || source_ == nullptr || destination_ == nullptr) return;
  if (!source_->EnsureCreated(render_system)) return;
  Texture* const textures[1] = {source_->GetTexture()};
  if (textures[0] == nullptr) return;
  if (!OcclusionBeginTarget(parameter, frame_buffer_.Get(), destination_.Get())) return;
  ScreenPass pass;
  if (pass.Begin(render_system, technique_)) {
    float step[4];
    SampleStep(kind_, blur_factor_, destination_->GetWidth(), destination_->GetHeight(), step);
    PipelineTableWriter s(pass.PixelTable());
    // The final technique reads a four-component step, the two directional ones a single float.
    if (kind_ == kFinal) {
      s.Vec4(step);
    } else {
      s.Float(step[0]);
    }
    pass.Draw(textures, 1);
  }
  frame_buffer_->EndRender();
}

SsaoBlurStage::SsaoBlurStage() = default;

SsaoBlurStage::~SsaoBlurStage() = default;

// Releases the slots from `from` to the end, so kWorkB drops B and C but keeps A.
void SsaoBlurStage::ReleaseWork(int32_t from) {
  for (int32_t i = from; i < 3; ++i) work_[i].Reset();
}

void SsaoBlurStage::OnDisable() { ReleaseWork(kWorkA); }

void SsaoBlurStage::Run() {
  RenderTexture* occlusion = targets_ != nullptr ? targets_->GetColor(0) : nullptr;
  if (occlusion == nullptr || settings_ == nullptr) {
    ReleaseWork(kWorkA);
    return;
  }
  const SsaoBlurSettings& s = *settings_;
  RenderFrameBuffer* frame_buffer = targets_->GetFrameBuffer();
  const Viewport viewport = targets_->GetViewport();
  const float factor = s.blur_factor;
  auto queue = [&](SsaoBlurRenderObj::Kind kind, RenderTexture* from, RenderTexture* to, uint64_t technique) {
    SubmitCreated(MakeSmart<SsaoBlurRenderObj>(kind, from, to, frame_buffer, factor, technique));
  };
  if (s.enabled != 0 && s.algorithm == kSsaoAlgorithmHemisphere) {
    KeepWorkTexture(&work_[kWorkA], kGraphicsFormatR8, viewport.width, viewport.height);
    KeepWorkTexture(&work_[kWorkB], kGraphicsFormatRGBA8, viewport.width, viewport.height);
    KeepWorkTexture(&work_[kWorkC], kGraphicsFormatRGBA8, viewport.width, viewport.height);
    // The chain is occlusion to B, B to C, C to occlusion, so no pass reads the texture it writes.
    // Four channels leave room for the encoded normal next to the amount.
    queue(SsaoBlurRenderObj::kHorizontal, occlusion, work_[kWorkB].Get(), builtin::TECH_HORIZONTAL_BLUR_UNITY);
    queue(SsaoBlurRenderObj::kVertical, work_[kWorkB].Get(), work_[kWorkC].Get(), builtin::TECH_VERTICAL_BLUR_UNITY);
    queue(SsaoBlurRenderObj::kFinal, work_[kWorkC].Get(), occlusion, builtin::TECH_FINAL_BLUR);
  } else if (s.enabled != 0 && s.algorithm == kSsaoAlgorithmDisk) {
    KeepWorkTexture(&work_[kWorkA], kGraphicsFormatR8, viewport.width, viewport.height);
    // Frees B and C, which may remain from frames that used the hemisphere algorithm.
    ReleaseWork(kWorkB);
    queue(SsaoBlurRenderObj::kHorizontal, occlusion, work_[kWorkA].Get(), builtin::TECH_HORIZONTAL_BLUR);
    // The second pass writes back into the occlusion texture, so one work texture is enough here.
    queue(SsaoBlurRenderObj::kVertical, work_[kWorkA].Get(), occlusion, builtin::TECH_VERTICAL_BLUR);
  } else {
    ReleaseWork(kWorkA);
  }
}

}  // namespace vitrel
