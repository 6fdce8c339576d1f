/*
 * Carries a frame of pipeline state from the layout side to the render side. Layout picks the
 * camera, applies light overrides, evaluates feature bits, chooses the lights and culls renderers;
 * Publish then hands the results over and EndLayout drops the frame's references. On the render
 * side, Prepare acquires the published copies and uploads them. Fog and fake lights go through
 * double-sided buffers, so the two sides do not write the same copy. The small reflection record
 * at the end only pairs a plane with its texture.
 */
#include "render/pipeline/pipeline_frame_context.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "render/base/log.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/cluster_light_manager.h"
#include "render/pipeline/lighting/renderer_flags.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/stage_registry.h"
#include "render/resources/texture_resource.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace vitrel {

namespace {

// Render-target usage of the reflection texture.
constexpr uint32_t kReflectionTextureUsage = 4;
// The reflection texture has one level: it is read bilinear (filter code
// 11) and clamped to its edges (wrap code 3). A mipmapped filter on it would
// leave it incomplete, and an incomplete texture reads opaque black.
constexpr uint32_t kReflectionTextureFilter = 11;
constexpr uint32_t kReflectionTextureWrap = 3;

// Apart from cluster lighting, one of these frame flags must be set for EvaluateFeatures to scan
// the renderers. Within the scan 0x2, 0x400, 0x800 and 0x8000 are also tested one by one, while
// 0x1 and 0x10 only help to start it.
constexpr uint32_t kContextFeatureRenderers = 0x8c13;
constexpr int32_t kContextTextureTraceId = 10;
constexpr int32_t kContextSamplerPreset = 5;
constexpr GPUResourceType kContextCubeType = static_cast<GPUResourceType>(9);

// Frustum test of a world box: 0 outside, 1 inside, 2 intersecting. Per
// plane the corner farthest along the normal decides "outside", the
// opposite corner "intersecting".
int ContextTestBox(const Frustum& frustum, const AABBox3d& box) {
  // Bit 0, 1 or 2 of a plane's corner mask picks the box maximum on x, y or z. With plane (1, 0,
  // 0, -5), mask 1 and a box from x = 3 to x = 8, the far corner gives 8 - 5 = 3 and passes, the
  // near one 3 - 5 = -2, so the result becomes 2. The loop still goes on, since a later plane may
  // put the whole box outside.
  int result = 1;
  for (int i = 0; i < 6; ++i) {
    const double* p = frustum.planes[i];
    const uint8_t c = frustum.corners[i];
    const double fx = (c & 1) ? box.maximum.x : box.minimum.x;
    const double fy = (c & 2) ? box.maximum.y : box.minimum.y;
    const double fz = (c & 4) ? box.maximum.z : box.minimum.z;
    if (p[0] * fx + p[1] * fy + p[2] * fz + p[3] < 0.0) return 0;
    const double nx = (c & 1) ? box.minimum.x : box.maximum.x;
    const double ny = (c & 2) ? box.minimum.y : box.maximum.y;
    const double nz = (c & 4) ? box.minimum.z : box.maximum.z;
    if (p[0] * nx + p[1] * ny + p[2] * nz + p[3] < 0.0) result = 2;
  }
  return result;
}

// Wraps `texture` in a texture wrapper holding `bytes`, queues it for
// creation and drops the wrapper.
void ContextQueueTexture(Framework* framework, Texture* texture, const uint8_t* bytes, uint32_t size, uint16_t width,
                         uint16_t height, GPUResourceType type, const SamplerDesc* sampler) {
  const SmartPtr<TextureResource> resource = MakeSmart<TextureResource>();
  ImageData image;
  // The image is given the caller's pointer, not a buffer made here. The callers in this file pass
  // static arrays, which stay valid however late the queue reads them.
  image.data.Attach(const_cast<uint8_t*>(bytes), size);
  image.width = width;
  image.height = height;
  image.format = kPixelFormatRGBA8;
  resource->Initialize(texture, image, false, kContextTextureTraceId, type);
  if (sampler != nullptr) {
    resource->SetSampler(*sampler);
  } else {
    resource->SetSamplerPreset(kContextSamplerPreset);
  }
  ResourceQueue* queue = framework != nullptr ? framework->GetResourceQueue() : nullptr;
  if (queue != nullptr) queue->Commit(resource.Get(), true);
}

}  // namespace

// --- FogParameters -------------------------------------------------------------------------

FogParameters::FogParameters()
    : buffers_(kFrameBuffersLocked), block_(MakeFogParamBlockDesc(builtin::PIPELINE_FOG_PARAM)) {}

FogParameters::~FogParameters() { SetTexture(nullptr); }

// Copies the whole value set on every call, so setters need no dirty flag.
void FogParameters::Publish() {
  buffers_.Write() = values_;
  buffers_.Publish();
}

void FogParameters::Prepare(RenderDrawParameter* parameter) {
  const bool fresh = buffers_.Acquire();
  RenderSystem* render_system = parameter != nullptr ? parameter->render_system : nullptr;
  if (render_system == nullptr) return;
  // The upload is skipped only if nothing new was published and a buffer exists. When creation
  // failed the buffer is still null, so the next call copies the data and tries again.
  if (!fresh && block_.GetBuffer() != nullptr) return;
  memcpy(block_.GetData(), &buffers_.Render(), std::min(sizeof(FogBlockData), block_.GetDataSize()));
  block_.Update(render_system);
}

void FogParameters::SetTexture(Texture* texture) { texture_ = texture; }

// --- FakeLightParameters ---------------------------------------------------------------------

FakeLightValues::FakeLightValues() {
  // Seven groups of four floats. The first three are unit vectors with w = 0, which
  // FakeLightParameters::Prepare turns into view space; the other four have w = 1 and are left as
  // they are.
  static const float kDefaults[28] = {-0.83205f, 0.0f,      0.5547f,   0.0f,   0.189737f, -0.252982f, 0.948683f,
                                      0.0f,      0.928477f, 0.371391f, 0.0f,   0.0f,      0.135f,     0.135f,
                                      0.135f,    1.0f,      0.108f,    0.108f, 0.108f,    1.0f,       0.108f,
                                      0.108f,    0.108f,    1.0f,      0.81f,  0.81f,     0.81f,      1.0f};
  memcpy(values, kDefaults, sizeof values);
}

FakeLightParameters::FakeLightParameters() : buffers_(kFrameBuffersLocked) {}

FakeLightParameters::~FakeLightParameters() = default;

void FakeLightParameters::Publish() {
  // The write side gets the untransformed values again at each publication. Prepare changes only
  // the render copy, so the view transform cannot pile up from frame to frame.
  buffers_.Write() = values_;
  buffers_.Publish();
}

void FakeLightParameters::Prepare(RenderDrawParameter* parameter) {
  // Each acquired copy is transformed once; a copy that is kept (no new
  // publication) is already in view space.
  if (!buffers_.Acquire()) return;
  // The downcast requires that callers pass a RenderParameter, as PipelineContext::Prepare does; a
  // null pointer stays null through the cast.
  RenderParameter* pipeline_parameter = static_cast<RenderParameter*>(parameter);
  if (pipeline_parameter == nullptr) return;
  FakeLightValues& render = buffers_.Render();
  // Because w is 0 in the default vectors, an affine view matrix rotates them without adding its
  // translation.
  for (int d = 0; d < 3; ++d) {
    Vector4f in{render.values[d * 4], render.values[d * 4 + 1], render.values[d * 4 + 2], render.values[d * 4 + 3]};
    Vector4f out;
    Matrix4x4f::MultiplyVector4f(out, pipeline_parameter->view_matrix, in);
    render.values[d * 4] = out.x;
    render.values[d * 4 + 1] = out.y;
    render.values[d * 4 + 2] = out.z;
    render.values[d * 4 + 3] = out.w;
  }
}

// --- PipelineContext ---------------------------------------------------------------------------

PipelineContext::PipelineContext(Framework* framework, bool threaded)
    : framework_(framework),
      parameter_(std::make_unique<RenderParameter>(framework, threaded)),
      registry_(MakeSmart<StageRegistry>(threaded)),
      renderers_{RefQueue<Renderer>(true), RefQueue<Renderer>(true)},
      directional_lights_(true, nullptr),
      configured_lights_(true, &grid_),
      content_lights_(true, &grid_),
      fog_(MakeSmart<FogParameters>()),
      default_ibl_(ibl_.CreateDefault()),
      default_color_adjustment_(color_adjustment_.Create()),
      fake_lights_(MakeSmart<FakeLightParameters>()),
      resolver_(std::make_unique<PassVariantResolver>()),
      cluster_lights_(std::make_unique<ClusterLightManager>()) {
  sorted_lights_.reserve(64);
}

PipelineContext::~PipelineContext() {
  // Torn down in this order.
  white_texture_.Reset();
  white_cube_.Reset();
  // The sorted list and the grid's visible set go before the queues that list the lights. The
  // configured and content queues were built with a pointer to grid_, so they are emptied while
  // that member is still alive.
  ClearSortedLights();
  grid_.ResetVisible();
  directional_lights_.Clear();
  configured_lights_.Clear();
  content_lights_.Clear();
  default_direct_block_.reset();
  cluster_lights_.reset();
  resolver_.reset();
  fake_lights_.Reset();
  default_color_adjustment_.Reset();
  fog_.Reset();
  renderers_[0].Clear();
  renderers_[1].Clear();
  ClearSceneObjects();
  registry_.Reset();
  parameter_.reset();
}

// Null is ignored, so a render system once set can be replaced but not unset here.
void PipelineContext::SetRenderContext(RenderSystem* render_system) {
  if (render_system == nullptr || render_system == render_system_) return;
  render_system_ = render_system;
  RenderManager* manager = render_system->GetRenderManager();
  if (manager != nullptr) InstallTechniqueLibrary(manager);
}

void PipelineContext::InstallTechniqueLibrary(RenderManager* manager) {
  const uint32_t session = manager->GetSession();
  // The plain load is the cheap path for the usual case; the exchange below picks the winner. If
  // the session moves from 3 to 4 and two threads both load 3, the first exchange returns 3 and
  // registers, the second returns 4 and leaves.
  if (library_session_.load(std::memory_order_acquire) == session) return;
  // One registration per session, also when both threads get here at once.
  if (library_session_.exchange(session, std::memory_order_acq_rel) == session) return;
  manager->AddTechniqueLibrary(MakeSmart<BuiltinTechniqueLibrary>().Get());
}

int32_t PipelineContext::GetRenderSystemVersion() const {
  return render_system_ != nullptr ? static_cast<int32_t>(render_system_->GetVersion()) : 0;
}

// The list number starts at 1: 1 gives renderers_[0], the list that is scanned for features and
// culled, and 2 gives renderers_[1]. Other numbers give null.
RefQueue<Renderer>* PipelineContext::GetRendererList(int n) { return n == 1 || n == 2 ? &renderers_[n - 1] : nullptr; }

float PipelineContext::GetFogEnabledValue() const { return fog_->Values().fog_color_enabled[3]; }

uint32_t PipelineContext::GetFogSuppress() const { return fog_->GetSuppress(); }

void PipelineContext::CreateDefaultTextures() {
  RenderSystem* render_system = render_system_;
  if (render_system == nullptr && framework_ != nullptr) render_system = framework_->GetRenderSystem();
  // Returning here leaves defaults_created_ at 0, so the next Layout tries again.
  if (render_system == nullptr) return;
  // Six RGBA8 texels, one for each face of the 1x1 cube (6 * 4 = 24 bytes). The 2D white texture
  // uses only the first four bytes.
  static const uint8_t kWhite[24] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                     255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  static const uint8_t kBlack[4] = {0, 0, 0, 255};
  white_texture_ = SmartPtr<Texture>::Adopt(render_system->CreateTexture());
  white_cube_ = SmartPtr<Texture>::Adopt(render_system->CreateTexture());
  const SmartPtr<Texture> fog_texture = SmartPtr<Texture>::Adopt(render_system->CreateTexture());
  if (white_texture_ != nullptr) {
    ContextQueueTexture(framework_, white_texture_.Get(), kWhite, 4, 1, 1, GPU_RES_TEXTURE, nullptr);
  }
  if (white_cube_ != nullptr) {
    ContextQueueTexture(framework_, white_cube_.Get(), kWhite, 24, 1, 1, kContextCubeType, nullptr);
  }
  if (fog_texture != nullptr) {
    ContextQueueTexture(framework_, fog_texture.Get(), kBlack, 4, 1, 1, GPU_RES_TEXTURE, nullptr);
    const SamplerDesc sampler;
    ContextQueueTexture(framework_, fog_texture.Get(), kBlack, 4, 1, 1, GPU_RES_TEXTURE, &sampler);
    fog_->SetTexture(fog_texture.Get());
  }
  defaults_created_ = 1;
}

// The step order matters. EvaluateFeatures may still switch cluster lighting off, QueryLightGrid
// acts on that final choice, and UpdateClusterLights and CollectLights read what the grid
// collected. Renderers must already be in the list, and Publish has to follow, because it sends
// the light records updated here.
void PipelineContext::Layout(Camera* camera) {
  feature_word_ = 0;
  if (defaults_created_ == 0) CreateDefaultTextures();
  // The result may still be null; light tests then accept every light that passes the flags, and
  // renderer culling is skipped.
  camera_ = camera != nullptr ? camera : (framework_ != nullptr ? framework_->GetCamera() : nullptr);
  // The vectors keep their room from frame to frame.
  frame_directional_lights_.clear();
  directional_lights_.ForEach([this](LightObj* light) { frame_directional_lights_.emplace_back(light); });
  frame_configured_lights_.clear();
  configured_lights_.ForEach([this](LightObj* light) { frame_configured_lights_.emplace_back(light); });
  // These ids are what SetLightValues accepts until the next Layout. Stored overrides are applied
  // again each frame, so a value set once keeps its effect.
  frame_light_ids_.clear();
  for (const auto* lights : {&frame_directional_lights_, &frame_configured_lights_}) {
    for (const SmartPtr<LightObj>& light : *lights) {
      frame_light_ids_.push_back(light->GetId());
      for (const LightValues& entry : light_values_) {
        if (entry.id == light->GetId()) light->SetValues(entry.values);
      }
    }
  }
  // The shadow stage places this frame's light camera again.
  shadow_light_camera_.valid = false;
  const uint32_t flags = settings_.frame_flags;
  // Only a provisional choice: EvaluateFeatures can set it back to 0 when no renderer asks for it.
  cluster_lighting_ = 0;
  if ((flags & kFrameFlagLighting) != 0) {
    directional_lights_.ForEach([this](LightObj* light) {
      if (light->GetState() == kLightActive) {
        light->SetVisible(1);
        light->UpdateRecord(GetCamera());
      } else {
        light->SetVisible(0);
      }
    });
    if (settings_.cluster_lighting != 0 && render_system_ != nullptr && render_system_->IsSupport(4)) {
      cluster_lighting_ = 1;
    }
  }
  EvaluateFeatures();
  QueryLightGrid();
  UpdateClusterLights();
  CollectLights();
  CullRenderers();
}

void PipelineContext::EvaluateFeatures() {
  memset(features_, 0, sizeof features_);
  const uint32_t flags = settings_.frame_flags;
  // Neighbouring floats near the largest finite value lie far more than 1e-8 apart, so this is in
  // effect an exact test for that value as "no limit".
  const bool unlimited = fabsf(settings_.renderer_feature_limit - 3.4028235e38f) <= 1e-8f;
  // If this condition fails, the features stay zero, but cluster_lighting_ keeps the value Layout
  // gave it.
  if ((unlimited || settings_.renderer_feature_switch != 0) &&
      ((flags & kContextFeatureRenderers) != 0 || cluster_lighting_ != 0)) {
    bool found = false;
    RefQueue<Renderer>& list = renderers_[0];
    list.Lock();
    for (const SmartPtr<Renderer>& renderer : list.Items()) {
      const uint32_t w = RendererFlagWord(renderer.Get());
      if ((flags & 0x2) != 0) features_[0] |= (w & 0x10) != 0;
      if ((flags & 0x800) != 0) {
        features_[1] |= (w & 0x100) != 0;
        features_[2] |= (w & 0x200) != 0;
      }
      if ((flags & 0x400) != 0) {
        features_[3] |= (w & 0x400) != 0;
        features_[4] |= (w & 0x800) != 0;
      }
      if ((flags & 0x8000) != 0) {
        features_[5] |= (w & 0x10000) != 0;
        features_[6] |= (w & 0x20000) != 0;
      }
      // One lit renderer whose technique id has either bit is enough to keep cluster lighting;
      // after that the key is no longer looked up.
      if (cluster_lighting_ != 0 && !found && (w & kRendererLit) != 0) {
        const uint64_t key = renderer->GetStateDescr().GetTechniqueId();
        found = (key & (kLightingFullBit41 | kLightingFullBit40)) != 0;
      }
    }
    list.Unlock();
    cluster_lighting_ = cluster_lighting_ != 0 && found ? 1 : 0;
  }
  // The paired features need both halves, though different renderers may supply them. With frame
  // flag 0x800, one renderer with 0x100 and another with 0x200 set bit 0x800; either alone leaves
  // it clear.
  feature_word_ = (feature_word_ & ~0x8c02u) | (features_[0] ? 0x2u : 0u) |
                  (features_[5] && features_[6] ? 0x8000u : 0u) | (features_[1] && features_[2] ? 0x800u : 0u) |
                  (features_[3] && features_[4] ? 0x400u : 0u);
  // Bits 4 to 7 come straight from the frame flags, whatever the renderers hold.
  feature_word_ = (feature_word_ & ~0xF0u) | (flags & 0xF0u);
}

void PipelineContext::QueryLightGrid() {
  // Done before the early return, so that lights collected for an earlier frame do not linger once
  // cluster lighting is off.
  grid_.ResetVisible();
  grid_light_count_ = 0;
  if (cluster_lighting_ == 0) return;
  const Vector3d origin = camera_ != nullptr ? camera_->GetOrigin() : Vector3d();
  float quad[4][3];
  for (int i = 0; i < 4; ++i) {
    // The stored quad is relative to the camera. Adding the origin in double means the sum is
    // rounded to float only once, at the end.
    quad[i][0] = static_cast<float>(static_cast<double>(settings_.view_quad[i][0]) + origin.x);
    quad[i][1] = static_cast<float>(static_cast<double>(settings_.view_quad[i][1]) + origin.y);
    quad[i][2] = static_cast<float>(static_cast<double>(settings_.view_quad[i][2]) + origin.z);
  }
  grid_.Query(quad, GetCamera(), settings_.frame_flags);
  grid_light_count_ = static_cast<int32_t>(grid_.GetCollected().size());
}

void PipelineContext::UpdateClusterLights() {
  // Also runs with cluster lighting off, which leaves the manager with an empty light set and a
  // current frame for Publish to send.
  cluster_lights_->ClearLights();
  if (cluster_lighting_ == 0) {
    cluster_lights_->SetFrameFromCamera(GetCamera(), false, false);
    return;
  }
  cluster_lights_->SetLights(grid_.GetCollected());
  cluster_lights_->SetFrameFromCamera(GetCamera(), grid_.IsChanged(), true);
}

void PipelineContext::ClearSortedLights() { sorted_lights_.clear(); }

// With `updated` set, as for lights from the grid, the record and the visibility are left alone
// and the light is only tested and sorted. A null `target` means test without sorting. A kind
// other than point is checked against the spot light flag.
void PipelineContext::TestLight(LightObj* light, bool updated, std::vector<SmartPtr<LightObj>>* target) {
  const uint32_t flags = settings_.frame_flags;
  const uint32_t kind_flag = light->GetKind() == kLightPoint ? kFrameFlagPointLights : kFrameFlagSpotLights;
  if (light->GetState() != kLightActive || (flags & kFrameFlagLighting) == 0 || (flags & kind_flag) == 0) {
    if (!updated) light->SetVisible(0);
    return;
  }
  // Must come before the test, which reads the bounds, and before GetCameraDistance is used for
  // sorting.
  light->UpdateBounds(camera_);
  const int result = camera_ != nullptr ? ContextTestBox(camera_->GetFrustum(), light->GetBounds()) : 1;
  if (result != 0) {
    if (!updated) light->UpdateRecord(GetCamera());
    if (target != nullptr) {
      // Before the first light that is not nearer: equal distances put the
      // newer light first.
      const double distance = light->GetCameraDistance();
      auto it = std::find_if(target->begin(), target->end(), [distance](const SmartPtr<LightObj>& held) {
        return !(held->GetCameraDistance() < distance);
      });
      target->insert(it, SmartPtr<LightObj>(light));
    }
  }
  // An intersecting box (2) counts as visible, just like one fully inside (1).
  if (!updated) light->SetVisible(result != 0 ? 1 : 0);
}

void PipelineContext::CollectLights() {
  // Cleared before the flag test, so a frame without lighting ends with an empty list.
  ClearSortedLights();
  if ((settings_.frame_flags & kFrameFlagLighting) == 0) return;
  if (camera_ != nullptr) camera_->UpdateMatrices();
  if (cluster_lighting_ != 0) {
    for (const SmartPtr<LightObj>& light : grid_.GetCollected()) TestLight(light.Get(), true, &sorted_lights_);
    return;
  }
  // Configured lights are tested and get their visibility, but the null target keeps them out of
  // sorted_lights_; only content lights are sorted on this path.
  configured_lights_.ForEach([this](LightObj* light) { TestLight(light, false, nullptr); });
  content_lights_.ForEach([this](LightObj* light) { TestLight(light, false, &sorted_lights_); });
}

void PipelineContext::CullRenderers() {
  if (camera_ == nullptr) return;
  const float s = settings_.min_screen_size;
  const bool size_test = fabsf(s) > 1e-8f;
  const CameraViewport& viewport = camera_->GetViewport();
  // Turns a size in pixels into normalised device units, where the viewport is 2 wide. A minimum
  // of 4 pixels on a width of 1600 gives 2 * 4 / 1600 = 0.005. A zero viewport side gives a
  // threshold of 0, which culls nothing.
  const float tx = size_test && viewport.width != 0 ? 2.0f * s / static_cast<float>(viewport.width) : 0.0f;
  const float ty = size_test && viewport.height != 0 ? 2.0f * s / static_cast<float>(viewport.height) : 0.0f;
  camera_->UpdateMatrices();
  const Frustum& frustum = camera_->GetFrustum();
  const Matrix4x4f& view_proj = camera_->GetViewProjMatrix();
  const Vector3d origin = camera_->GetOrigin();
  RefQueue<Renderer>& list = renderers_[0];
  list.Lock();
  for (const SmartPtr<Renderer>& renderer : list.Items()) {
    RendererPipelineState* state = PipelineStateOf(renderer.Get());
    if (state == nullptr || state->enabled == 0) continue;
    state->culled = 0;
    const AABBox3d& box = renderer->GetBoundingBox();
    // The 1e-8 margin lets flat boxes through: equal minimum and maximum give 1e-8 > 0. An
    // inverted box, or one with NaN, fails the test and its renderer stays unculled, since there
    // is no usable box to judge it by.
    if (!(box.maximum.x - box.minimum.x + 1e-8 > 0.0 && box.maximum.y - box.minimum.y + 1e-8 > 0.0 &&
          box.maximum.z - box.minimum.z + 1e-8 > 0.0)) {
      continue;
    }
    if (ContextTestBox(frustum, box) == 0) {
      state->culled = 1;
      continue;
    }
    if (!size_test) continue;
    float min_x = 3.4028235e38f, max_x = -3.4028235e38f, min_y = 3.4028235e38f, max_y = -3.4028235e38f;
    for (int c = 0; c < 8; ++c) {
      // The origin is subtracted in double before narrowing to float, which keeps small offsets
      // exact enough far from the world origin. The matrix is therefore applied to camera-relative
      // positions, while the frustum test above uses world coordinates.
      const Vector4f corner{static_cast<float>(((c & 1) ? box.maximum.x : box.minimum.x) - origin.x),
                            static_cast<float>(((c & 2) ? box.maximum.y : box.minimum.y) - origin.y),
                            static_cast<float>(((c & 4) ? box.maximum.z : box.minimum.z) - origin.z), 1.0f};
      Vector4f p;
      Matrix4x4f::MultiplyVector4f(p, view_proj, corner);
      // Guards the perspective divide; a corner with w close to zero keeps its undivided x and y.
      if (fabsf(p.w) > 1e-13f) {
        p.x /= p.w;
        p.y /= p.w;
      }
      min_x = std::min(min_x, p.x);
      max_x = std::max(max_x, p.x);
      min_y = std::min(min_y, p.y);
      max_y = std::max(max_y, p.y);
    }
    // Being too small on one axis is enough, so a long but very thin box is culled as well.
    if (max_x - min_x < tx || max_y - min_y < ty) state->culled = 1;
  }
  list.Unlock();
}

void PipelineContext::Publish() {
  // CommitAll drops objects that only the registry holds. The default colour adjustment survives
  // because default_color_adjustment_ holds a reference too.
  color_adjustment_.CommitAll();
  environment_.CommitAll();
  ibl_.Publish();
  fog_->Publish();
  distance_fade_.Commit();
  auto publish = [](LightObj* light) {
    // Hidden lights are not published again, so this frame's Layout has to have settled visibility
    // first.
    if (light->IsVisible() != 0) light->PublishRecord();
  };
  directional_lights_.ForEach(publish);
  configured_lights_.ForEach(publish);
  content_lights_.ForEach(publish);
  cluster_lights_->Publish();
  registry_->EndLayout();
  fake_lights_->Publish();
}

void PipelineContext::AddSceneObject(RenderObj* object) {
  if (object == nullptr) return;
  // Remembers how many renderers were listed before this object. With five already present the
  // position is 5, which places the object ahead of the renderer at index 5. Objects and positions
  // are parallel lists, so both have to grow and be cleared together.
  const size_t position = renderers_[0].Size();
  scene_objects_.Push(object);
  scene_objects_.Lock();
  scene_object_positions_.push_back(position);
  scene_objects_.Unlock();
}

void PipelineContext::ClearSceneObjects() {
  scene_objects_.Clear();
  scene_objects_.Lock();
  scene_object_positions_.clear();
  scene_objects_.Unlock();
}

bool PipelineContext::SetLightValues(int32_t id, const float values[4]) {
  // Only directional and configured lights seen by the latest Layout are accepted; content lights
  // are not in this list. The new values reach the light at the next Layout.
  if (std::find(frame_light_ids_.begin(), frame_light_ids_.end(), id) == frame_light_ids_.end()) return false;
  for (LightValues& entry : light_values_) {
    if (entry.id != id) continue;
    std::copy(values, values + 4, entry.values);
    return true;
  }
  // Reached only when the id has no entry yet, so ids stay unique and Layout finds at most one
  // match per light.
  LightValues entry{id, {values[0], values[1], values[2], values[3]}};
  light_values_.push_back(entry);
  return true;
}

// Empties the lists that callers must fill again before the next Layout. frame_light_ids_ is kept,
// so SetLightValues still works between frames.
void PipelineContext::EndLayout() {
  renderers_[0].Clear();
  renderers_[1].Clear();
  ClearSceneObjects();
  frame_directional_lights_.clear();
  frame_configured_lights_.clear();
}

void PipelineContext::Prepare(RenderParameter* parameter) {
  RenderSystem* render_system = parameter != nullptr ? parameter->render_system : nullptr;
  RenderManager* manager = render_system != nullptr ? render_system->GetRenderManager() : nullptr;
  // Needed here as well, because SetRenderContext returns early for a render system it already
  // knows and would not notice a new session of it.
  if (manager != nullptr) InstallTechniqueLibrary(manager);
  RenderDrawParameter* draw = parameter;
  auto acquire = [draw](LightObj* light) { light->AcquireRecord(draw); };
  directional_lights_.ForEach(acquire);
  configured_lights_.ForEach(acquire);
  content_lights_.ForEach(acquire);
  environment_.UploadAll(draw);
  ibl_.Prepare(parameter);
  fog_->Prepare(draw);
  distance_fade_.Acquire();
  cluster_lights_->Prepare(parameter);
  color_adjustment_.UploadAll(draw);
  fake_lights_->Prepare(draw);
}

UniformBuffer* PipelineContext::GetDefaultDirectLightBuffer() {
  if (default_direct_block_ == nullptr) {
    default_direct_block_ = std::make_unique<BlockHolder>(MakeDirectLightBlockDesc());
    LightRecord record;
    // Set apart from the record's other defaults, and before the copy, because the block is filled
    // only once.
    record.shadow_factor = -1.0f;
    memcpy(default_direct_block_->GetData(), &record,
           std::min<size_t>(kDirectLightBlockSize, default_direct_block_->GetDataSize()));
  }
  // The contents never change, so Update is called only while the buffer is missing. That retries
  // a failed creation, and without a render system the result is null.
  if (default_direct_block_->GetBuffer() == nullptr && render_system_ != nullptr) {
    default_direct_block_->Update(render_system_);
  }
  return default_direct_block_->GetBuffer();
}

// --- reflection record ---------------------------------------------------------------

ReflectionRecord::ReflectionRecord() = default;

ReflectionRecord::~ReflectionRecord() = default;

// Returns the address of the texture slot, so the caller can read or replace the texture in place.
// The address is valid only as long as this record lives. `plane` must supply as many bytes as
// plane_ holds.
SmartPtr<RenderTexture>* ReflectionRecord::Publish(const float plane[4]) {
  memcpy(plane_, plane, sizeof plane_);
  return &texture_;
}

SmartPtr<RenderTexture>* ReflectionRecord::Create(const float plane[4], uint16_t width, uint16_t height) {
  Publish(plane);
  SamplerDesc sampler;
  sampler.filter = kReflectionTextureFilter;
  sampler.wrap_s = kReflectionTextureWrap;
  sampler.wrap_t = kReflectionTextureWrap;
  // Assigning to the slot lets go of the record's reference to any earlier texture; pointers to
  // the slot that were handed out before now see the new one.
  texture_ =
      MakeSmart<RenderTexture>(false, kGraphicsFormatRGBA8, width, height, sampler, false, kReflectionTextureUsage);
  return &texture_;
}

void ReflectionRecord::Clear() {
  memset(plane_, 0, sizeof plane_);
  texture_.Reset();
}

RenderTexture* ReflectionRecord::GetTexture() const { return texture_.Get(); }

}  // namespace vitrel
