/*
 * Turns one directional light's shadow map and the scene depth into a screen-sized shadow texture.
 * Run picks the light, finds or makes the texture in that light's shadow data and queues a target
 * pass around one ScreenShadowRenderObj, which later draws on the render thread. The object holds
 * references to the light and both textures, so they outlive the gap between the threads. OnEnable
 * must come before Run, since it makes the frame buffer the pass uses. On frames with nothing to
 * resolve, Run requests a zero-sized storage and queues no objects.
 */
#include "render/pipeline/stages/screen_shadow_stage.h"

#include "render/math/camera.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_frame_targets.h"
#include "render/pipeline/pipeline_settings.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/screen_pass.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/render_manager.h"
#include "render/system/texture.h"

namespace vitrel {

namespace {

// Cleared to fully lit.
const Vector4f kFullyLit{1.0f, 1.0f, 1.0f, 1.0f};
constexpr int32_t kScreenShadowClearMask = 1;
// The stage's frame buffer: no depth or stencil of its own, colour kept.
constexpr int32_t kScreenShadowFrameBufferOption = 10;
// Sampler preset of the shadow texture: linear, no mipmaps, clamped.
constexpr int32_t kScreenShadowSamplerPreset = 7;
constexpr uint32_t kScreenShadowTextureUsage = 4;
// Sampler comparison of "g_depthTexture_s": less or equal.
constexpr uint32_t kShadowSamplerCompareLessEqual = 2;

}  // namespace

// The column is 0 for one cascade, 1 for two and 2 for any other count, so PCSS with 4 cascades
// gives TECH_PRE_SHADOW_PCSS. An unknown type gives 0, which Render takes as a reason not to draw.
uint64_t ScreenShadowTechnique(int32_t shadow_type, int32_t cascade_count) {
  const int32_t column = cascade_count == 1 ? 0 : (cascade_count == 2 ? 1 : 2);
  switch (shadow_type) {
    case kShadowTypePcf: {
      const uint64_t ids[3] = {builtin::TECH_PRE_SHADOW_PCF_PSSM1, builtin::TECH_PRE_SHADOW_PCF_PSSM2,
                               builtin::TECH_PRE_SHADOW_PCF};
      return ids[column];
    }
    case kShadowTypePcss: {
      const uint64_t ids[3] = {builtin::TECH_PRE_SHADOW_PCSS_PSSM1, builtin::TECH_PRE_SHADOW_PCSS_PSSM2,
                               builtin::TECH_PRE_SHADOW_PCSS};
      return ids[column];
    }
    case kShadowTypeDpcf: {
      const uint64_t ids[3] = {builtin::TECH_PRE_SHADOW_DPCF_PSSM1, builtin::TECH_PRE_SHADOW_DPCF_PSSM2,
                               builtin::TECH_PRE_SHADOW_DPCF};
      return ids[column];
    }
    default:
      return 0;
  }
}

ScreenShadowRenderObj::ScreenShadowRenderObj(RenderTexture* shadow_map, RenderTexture* scene_depth,
                                             DirectionalLightObj* light, int32_t shadow_type, int32_t cascade_count,
                                             const float distance[2])
    : shadow_map_(shadow_map),
      scene_depth_(scene_depth),
      light_(light),
      shadow_type_(shadow_type),
      cascade_count_(cascade_count) {
  // Copied by value, because the caller's array is a local that is gone by the time the object
  // draws.
  distance_[0] = distance[0];
  distance_[1] = distance[1];
}

ScreenShadowRenderObj::~ScreenShadowRenderObj() = default;

// Checks its inputs before touching any render state. An early return leaves the target as the
// queued clear made it, fully lit, so a missing resource removes shadows instead of darkening the
// screen.
void ScreenShadowRenderObj::Render(RenderDrawParameter* parameter) {
  RenderSystem* render_system = parameter != nullptr ? parameter->render_system : nullptr;
  if (render_system == nullptr || light_ == nullptr || shadow_map_ == nullptr || scene_depth_ == nullptr) return;
  UniformBuffer* shadow_block = light_->GetShadowBuffer();
  if (shadow_block == nullptr) return;
  if (!shadow_map_->EnsureCreated(render_system) || !scene_depth_->EnsureCreated(render_system)) return;
  Texture* map = shadow_map_->GetTexture();
  Texture* depth = scene_depth_->GetTexture();
  if (map == nullptr || depth == nullptr) return;
  const uint64_t technique = ScreenShadowTechnique(shadow_type_, cascade_count_);
  if (technique == 0) return;
  ScreenPass pass;
  if (!pass.Begin(render_system, technique)) return;

  Matrix4x4f inverse_projection = Matrix4x4f::Identity();
  Camera* camera = static_cast<RenderParameter*>(parameter)->camera;
  if (camera != nullptr) {
    // The matrices are brought up to date before the inverse projection is read from them.
    camera->UpdateMatrices();
    inverse_projection = camera->GetInvProjectionMatrix();
  }
  PipelineTableWriter s(pass.PixelTable());
  // The shadow block, the matrix and the distances go into the table in the order the shader
  // declares them, so a new value cannot be inserted between them without changing the shader.
  s.Block(shadow_block);
  s.Mat4(inverse_projection.m);
  const float distance[4] = {distance_[0], distance_[1], 0.0f, 0.0f};
  s.Vec4(distance);

  // "g_depthTexture_s" compares (less or equal); PCF reads the map only
  // through it, the searching filters also read the raw depths.
  SamplerDesc plain = kBuiltinSamplerC;
  SamplerDesc compare = kBuiltinSamplerC;
  compare.compare = kShadowSamplerCompareLessEqual;
  // The atlas keeps the sampler it was made with and would bind that in
  // place of the draw's: read through it, "g_depthTexture_s" compares
  // nothing and every pixel comes out shadowed. For this draw the atlas
  // takes the draw's samplers (the searching filters read it both ways);
  // its own sampler is given back afterwards.
  map->SetSamplerState(nullptr);
  // Textures and samplers pair up by index. PCF binds the map once, with comparison, and the depth
  // second. The other types bind the map twice, plain and then comparing, which moves the depth to
  // the third place.
  if (shadow_type_ == kShadowTypePcf) {
    Texture* const textures[2] = {map, depth};
    const SamplerDesc samplers[2] = {compare, plain};
    pass.SetSamplers(samplers, 2);
    pass.Draw(textures, 2);
  } else {
    Texture* const textures[3] = {map, map, depth};
    const SamplerDesc samplers[3] = {plain, compare, plain};
    pass.SetSamplers(samplers, 3);
    pass.Draw(textures, 3);
  }
  // Both branches reach this point. A return added between clearing the map's sampler state and
  // this line would leave the map without its own sampler for later draws.
  RenderManager* manager = render_system->GetRenderManager();
  map->SetSamplerState(manager != nullptr ? manager->GetSamplerState(shadow_map_->GetSampler()) : nullptr);
}

ScreenShadowStage::ScreenShadowStage() = default;

ScreenShadowStage::~ScreenShadowStage() = default;

// The frame buffer lasts from enable to disable, while the texture attached to it is chosen anew
// on each Run that resolves a light.
void ScreenShadowStage::OnEnable() {
  frame_buffer_ = MakeSmart<RenderFrameBuffer>(false, kDepthStencilNone, kKeepColor, kScreenShadowFrameBufferOption);
}

void ScreenShadowStage::OnDisable() {
  frame_buffer_.Reset();
  // The pool's storage goes back while nothing is resolved.
  if (targets_ != nullptr) {
    targets_->StageStorage(kFrameTargetScreenShadow, kGraphicsFormatR8, 0, 0, kScreenShadowTextureUsage);
  }
}

// Has three outcomes: no depth, no suitable light, or a resolved light. The first two hand the
// pool's storage back and return before anything is queued.
void ScreenShadowStage::Run() {
  PipelineContext* context = GetContext();
  RenderTexture* depth = scene_depth_ != nullptr ? scene_depth_->Get() : nullptr;
  if (context == nullptr) return;
  if (depth == nullptr) {
    // Nothing is resolved this frame: a shadow texture on a pool's storage
    // holds another pipeline's by now, and the scene pass must not read it.
    context->GetDirectionalLights()->ForEach([](LightObj* candidate) {
      auto* directional = dynamic_cast<DirectionalLightObj*>(candidate);
      ShadowData* data = directional != nullptr ? directional->GetShadowData() : nullptr;
      RenderTexture* held = data != nullptr ? data->GetShadowTexture() : nullptr;
      // A texture without pool storage is left in place. The data pointer needs no test of its
      // own, because held is non-null only when data is.
      if (held != nullptr && held->GetStorage() != nullptr) data->SetShadowTexture(nullptr);
    });
    if (targets_ != nullptr) {
      targets_->StageStorage(kFrameTargetScreenShadow, kGraphicsFormatR8, 0, 0, kScreenShadowTextureUsage);
    }
    return;
  }
  // Only the first active light with a shadow map is resolved.
  SmartPtr<DirectionalLightObj> light;
  context->GetDirectionalLights()->ForEach([&light](LightObj* candidate) {
    // The walk is not stopped after a match, so later lights are skipped by testing the captured
    // pointer. State 0 marks an active light.
    if (light != nullptr || candidate->GetState() != 0) return;
    auto* directional = dynamic_cast<DirectionalLightObj*>(candidate);
    if (directional == nullptr) return;
    ShadowData* data = directional->GetShadowData();
    if (data != nullptr && data->GetDepthTexture() != nullptr) light = directional;
  });
  if (light == nullptr) {
    if (targets_ != nullptr) {
      targets_->StageStorage(kFrameTargetScreenShadow, kGraphicsFormatR8, 0, 0, kScreenShadowTextureUsage);
    }
    return;
  }
  ShadowData* data = light->GetShadowData();
  const float* colour = light->GetShadowColor();
  // The light supplies three components, and alpha is fixed at 1.
  const float shadow_colour[4] = {colour[0], colour[1], colour[2], 1.0f};
  data->SetShadowColor(shadow_colour);

  const Viewport viewport = viewport_ != nullptr ? *viewport_ : Viewport();
  // A null result means the texture gets memory of its own. That happens without frame targets,
  // with an empty viewport, or when StageStorage returns none.
  RenderTextureStorage* storage =
      targets_ != nullptr && viewport.width > 0 && viewport.height > 0
          ? targets_->StageStorage(kFrameTargetScreenShadow, kGraphicsFormatR8, viewport.width, viewport.height,
                                   kScreenShadowTextureUsage)
          : nullptr;
  RenderTexture* texture = data->GetShadowTexture();
  // Comparing the storage as well as the size catches a move between pool storage and own memory,
  // or to another storage, at an unchanged resolution. A texture that still matches is reused from
  // frame to frame.
  if (texture == nullptr || texture->GetWidth() != static_cast<uint16_t>(viewport.width) ||
      texture->GetHeight() != static_cast<uint16_t>(viewport.height) || texture->GetStorage() != storage) {
    const SamplerDesc& sampler = GetDefaultRenderStateDesc().sampler[kScreenShadowSamplerPreset];
    data->SetShadowTexture(storage != nullptr
                               ? MakeSmart<RenderTexture>(storage, sampler).Get()
                               : MakeSmart<RenderTexture>(false, kGraphicsFormatR8, viewport.width, viewport.height,
                                                          sampler, false, kScreenShadowTextureUsage)
                                     .Get());
    // The smart pointer made above ends with its statement, so the texture is read back from the
    // shadow data, which has to hold its own reference.
    texture = data->GetShadowTexture();
  }

  AttachmentSet set;
  set.Set(0, texture, 0);
  // The queue runs in submission order, so the clear must follow the target and the viewport and
  // come before the shadow draw.
  SubmitBeginTarget(frame_buffer_.Get(), set, kScreenShadowPassTag, 0);
  SubmitPooled(viewports_, viewport);
  SubmitPooled(clears_, kScreenShadowClearMask, kFullyLit, 0, 0, 1.0f);
  Camera* camera = context->GetCamera();
  const float far_distance = camera != nullptr ? camera->GetFar() : 0.0f;
  const float d0 = settings_ != nullptr ? settings_->distance_scale[0] : 1.0f;
  const float d1 = settings_ != nullptr ? settings_->distance_scale[1] : 1.0f;
  // Scales are fractions of the camera's far distance, and entry 1 goes first. With a far distance
  // of 1000 and scales {0.8, 0.6} the pair is {600, 800}. Without settings both equal the far
  // distance, and without a camera both are 0.
  const float distance[2] = {d1 * far_distance, d0 * far_distance};
  SubmitPooled(shadows_, data->GetDepthTexture(), depth, light.Get(), light->GetShadowType(), data->GetCascadeCount(),
               distance);
  // Closes the target with the same frame buffer and tag it was opened with, so the scene pass can
  // then sample the texture.
  SubmitPooled(end_targets_, frame_buffer_.Get(), kScreenShadowPassTag);
}

}  // namespace vitrel
