#include "render/pipeline/stages/shock_wave.h"

#include <math.h>
#include <string.h>

#include <random>

#include "qtk/clock.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_pipeline.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/stages/shock_wave_factory.h"
#include "render/resources/texture_resource.h"
#include "render/shading/technique_ids.h"
#include "render/system/texture.h"

namespace vitrel {

namespace {

// The time parameter wraps every 100 s.
constexpr int64_t kShockWaveTimeWrapMs = 100000;
constexpr int32_t kShockWaveOption = 10;
constexpr int32_t kShockWaveTraceId = 10;
// The quad of the draw (clip space, at the far plane).
const float kShockWaveQuad[12] = {-1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

ShockWaveFrameValues ShockWaveValuesAt(const ShockWaveParams& p, int64_t elapsed_ms) {
  ShockWaveFrameValues v;
  v.time = static_cast<float>(elapsed_ms % kShockWaveTimeWrapMs) / 1000.0f * p.time_scale;
  memcpy(v.color, p.color, sizeof v.color);
  v.dark = p.dark_intensity;
  v.offset = p.offset_intensity;
  const float fade = p.fade_ms;
  const float k = fade - p.duration_ms + static_cast<float>(elapsed_ms);
  if (fade > 1.0f && k > 0.0f) {
    const float f = 1.0f - k / fade;
    for (float& c : v.color) c *= f * f;
    v.dark = v.dark + (k / fade) * (1.0f - v.dark);
    v.offset = f * f * v.offset;
  }
  return v;
}

// --- renderer -----------------------------------------------------------------------

ShockWaveRenderObj::ShockWaveRenderObj(RenderTexture* color, RenderTexture* pre_z, Texture* noise,
                                       const ShockWaveParams& params, int64_t elapsed_ms)
    : color_(color), pre_z_(pre_z), noise_(noise), params_(params), elapsed_ms_(elapsed_ms) {}

ShockWaveRenderObj::~ShockWaveRenderObj() = default;

void ShockWaveRenderObj::Render(RenderDrawParameter* parameter) {
  PostScreenDraw draw(parameter, renderer_tech::TECH_SHOCK_WAVE_EFFECT, 0, &record_);
  Texture* textures[3] = {PostGpuTexture(pre_z_.Get(), draw.System()), PostGpuTexture(color_.Get(), draw.System()),
                          noise_.Get()};
  if (!draw.Ok() || textures[0] == nullptr || textures[1] == nullptr || textures[2] == nullptr) return;
  draw.UsePositionStream(kShockWaveQuad);
  Matrix4x4f inverse_projection = Matrix4x4f::Identity();
  if (Camera* camera = static_cast<RenderParameter*>(parameter)->camera) {
    camera->UpdateMatrices();
    inverse_projection = camera->GetInvProjectionMatrix();
  }
  const ShockWaveFrameValues v = ShockWaveValuesAt(params_, elapsed_ms_);
  const float radius[4] = {v.time + params_.radius_offsets[0], v.time + params_.radius_offsets[1],
                           v.time + params_.radius_offsets[2], 0.0f};
  const float attenuation[4] = {params_.attenuation[0], params_.attenuation[1], params_.attenuation[2], 0.0f};
  PipelineTableWriter s(draw.Table());
  s.Mat4(inverse_projection.m);
  s.Vec4(radius);
  s.Vec4(v.color);
  s.Vec4(attenuation);
  s.Float(v.time);
  s.Float(params_.glitch_time);
  s.Float(params_.glitch_value);
  s.Vec2(params_.glitch_density[0], params_.glitch_density[1]);
  s.Float(v.offset);
  s.Float(v.dark);
  s.Float(params_.glitch_intensity);
  s.Float(params_.warp_intensity);
  draw.Draw(textures, 3);
}

// --- node ---------------------------------------------------------------------------

ShockWaveNode::ShockWaveNode(Framework* framework)
    : CustomPass(kShockWaveOrder),
      frame_buffer_(MakeSmart<RenderFrameBuffer>(false, kDepthStencilNone, kKeepColor, kShockWaveOption)) {
  (void)framework;
}

ShockWaveNode::~ShockWaveNode() = default;

int64_t ShockWaveNode::Now() const { return clock_ != nullptr ? clock_() : qtk::WallClockMillis(); }

void ShockWaveNode::Restart(const ShockWaveParams& params, const Viewport& viewport) {
  params_ = params;
  viewport_ = viewport;
  dirty_ = 1;
}

void ShockWaveNode::SetNoise(TextureResource* noise) { noise_ = noise; }

void ShockWaveNode::SetNoiseTexture(Texture* noise) { noise_texture_ = noise; }

// A target pass: it always draws the chain's next colour.
bool ShockWaveNode::Update() { return true; }

void ShockWaveNode::QueueCopy(RenderTexture* input, RenderTexture* output) {
  const int32_t w = input->GetWidth();
  const int32_t h = input->GetHeight();
  Viewport viewport = viewport_;
  if (output != nullptr) {
    viewport = Viewport();
    viewport.width = static_cast<int16_t>(output->GetWidth());
    viewport.height = static_cast<int16_t>(output->GetHeight());
  }
  SmartPtr<RenderTextureRegion> region = MakeSmart<RenderTextureRegion>(0, h, w, 2 * h, nullptr, input);
  SmartPtr<CopyTextureRenderObj> copy = MakeSmart<CopyTextureRenderObj>(region.Get(), viewport, 0);
  Submit(copy.Get());
}

void ShockWaveNode::Process(void* input_slot, void* output_slot, void* frame_arguments) {
  (void)frame_arguments;
  drew_wave_ = false;
  const TextureSlot* in =
      input_slot != nullptr ? static_cast<const TextureSlot*>(*static_cast<void**>(input_slot)) : nullptr;
  const TextureSlot* out = static_cast<const TextureSlot*>(output_slot);
  RenderTexture* input = in != nullptr ? in->Get() : nullptr;
  RenderTexture* output = out != nullptr ? out->Get() : nullptr;
  if (input == nullptr) return;
  const int64_t now = Now();
  if (dirty_ != 0 || start_ms_ == 0) {
    start_ms_ = now;
    dirty_ = 0;
  }
  const int64_t elapsed = now - start_ms_;
  last_elapsed_ms_ = elapsed;
  const TextureSlot* pre_z_slot = static_cast<const TextureSlot*>(FindStageOutput(kStageDepthNormal));
  RenderTexture* pre_z = pre_z_slot != nullptr ? pre_z_slot->Get() : nullptr;
  SmartPtr<Texture> noise = noise_texture_;
  if (noise == nullptr && noise_ != nullptr && noise_->GetState() == kResourceCreated) noise = noise_->GetTexture();

  AttachmentSet set;
  if (output != nullptr) set.Set(0, output, 0);
  if (output != nullptr) {
    SmartPtr<BeginTargetRenderObj> begin =
        MakeSmart<BeginTargetRenderObj>(frame_buffer_.Get(), set, kShockWavePassTag, 0);
    Submit(begin.Get());
  }
  // Past the duration the node goes off; this frame, like one without
  // depth or noise, passes the picture on unchanged (the chain's next
  // colour must be drawn).
  if (static_cast<float>(elapsed) > params_.duration_ms) SetEnabled(false);
  if (!IsEnabled() || pre_z == nullptr || noise == nullptr) {
    QueueCopy(input, output);
  } else {
    Viewport viewport = viewport_;
    if (output != nullptr) {
      viewport = Viewport();
      viewport.width = static_cast<int16_t>(output->GetWidth());
      viewport.height = static_cast<int16_t>(output->GetHeight());
    }
    SmartPtr<ViewportRenderObj> vp = MakeSmart<ViewportRenderObj>(viewport);
    Submit(vp.Get());
    SmartPtr<ShockWaveRenderObj> wave = MakeSmart<ShockWaveRenderObj>(input, pre_z, noise.Get(), params_, elapsed);
    Submit(wave.Get());
    drew_wave_ = true;
  }
  if (output != nullptr) {
    SmartPtr<EndTargetRenderObj> end = MakeSmart<EndTargetRenderObj>(frame_buffer_.Get(), kShockWavePassTag);
    Submit(end.Get());
  }
}

// --- controller ---------------------------------------------------------------------

ShockWaveController::ShockWaveController(Framework* framework) : framework_(framework) {}

ShockWaveController::~ShockWaveController() {
  if (node_ != nullptr) {
    if (RenderPipeline* pipeline = Pipeline()) pipeline->RemoveCustomPass(node_.Get());
    node_.Reset();
  }
}

SmartPtr<ShockWaveControl> ShockWaveController::Create(Framework* framework) {
  return MakeSmart<ShockWaveController>(framework);
}

SmartPtr<ShockWaveControl> MakeShockWaveController(Framework* framework) {
  return ShockWaveController::Create(framework);
}

RenderPipeline* ShockWaveController::Pipeline() const {
  if (pipeline_ != nullptr) return pipeline_;
  RenderView* view = framework_ != nullptr ? framework_->GetRenderView() : nullptr;
  return view != nullptr ? dynamic_cast<RenderPipeline*>(view->GetMainPipeline()) : nullptr;
}

void ShockWaveController::SetClock(int64_t (*clock_ms)()) {
  clock_ = clock_ms;
  if (node_ != nullptr) node_->SetClock(clock_ms);
}

void ShockWaveController::Enable(int32_t resource_id, int32_t category) {
  if (node_ != nullptr) return;
  values_[0] = resource_id;
  values_[1] = category;
  RenderPipeline* pipeline = Pipeline();
  if (pipeline == nullptr) return;
  node_ = MakeSmart<ShockWaveNode>(framework_);
  node_->SetEnabled(false);
  node_->SetClock(clock_);
  // The noise: white noise made through the framework's resource queue.
  ResourceQueue* queue = framework_ != nullptr ? framework_->GetResourceQueue() : nullptr;
  if (queue != nullptr) {
    ImageData image;
    image.width = kShockWaveNoiseSize;
    image.height = kShockWaveNoiseSize;
    image.format = kPixelFormatRGBA8;
    const uint32_t bytes = static_cast<uint32_t>(kShockWaveNoiseSize * kShockWaveNoiseSize * 4);
    SmartPtr<TextureResource> noise = MakeSmart<TextureResource>();
    if (image.data.Resize(bytes)) {
      std::minstd_rand random(static_cast<uint32_t>(resource_id));
      uint8_t* texels = static_cast<uint8_t*>(image.data.data());
      for (uint32_t i = 0; i < bytes; ++i) texels[i] = static_cast<uint8_t>(random() >> 7);
      if (noise->Initialize(nullptr, image, false, kShockWaveTraceId) && queue->Commit(noise.Get(), true)) {
        node_->SetNoise(noise.Get());
      }
    }
  }
  pipeline->AddCustomPass(node_.Get());
}

void ShockWaveController::Update() {
  if (node_ == nullptr) return;
  Viewport viewport;
  RenderPipeline* pipeline = Pipeline();
  if (pipeline != nullptr && pipeline->GetContext() != nullptr && pipeline->GetContext()->GetCamera() != nullptr) {
    const CameraViewport& c = pipeline->GetContext()->GetCamera()->GetViewport();
    viewport.x = c.x;
    viewport.y = c.y;
    viewport.width = c.width;
    viewport.height = c.height;
  }
  node_->Restart(params_, viewport);
  node_->SetEnabled(true);
}

void ShockWaveController::Disable() {
  if (node_ != nullptr) node_->SetEnabled(false);
}

}  // namespace vitrel
