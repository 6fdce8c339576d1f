/*
 * Turns queued renderers into light-pass render objects and later draws them with a technique
 * variant that exists. DispatchRenderer filters a renderer, then submits it directly when it isn't
 * lit or builds a phong, fake or full wrapper according to its technique key. The Setup methods
 * store the view distance first, because the pass selector is chosen from it, and the phong and
 * full ones then gather lights and input textures. At draw time the wrapper writes its selector
 * into the renderer's technique key, going through a lock-guarded fallback cache when it has a
 * resolver. Wrappers hold counted references to their renderer and allocator.
 */
#include "render/pipeline/lit_dispatch.h"

#include <math.h>
#include <string.h>

#include "render/math/camera.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/stage_registry.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"

namespace vitrel {

namespace {

// Fallback order of a missing pass variant: per-pixel, per-vertex, unlit,
// then the technique without a selector.
constexpr uint32_t kLitFallbackOrder[] = {kPassLightPS, kPassLightVS, kPassLightUnlit, 0};

// The function-local static lets a reference be returned that stays valid after the call, which
// Settings() relies on when its slot is unset or empty.
const LightStageSettings& LitDefaultSettings() {
  static const LightStageSettings settings;
  return settings;
}

// Closed-interval overlap on all three axes.
bool LitBoxesOverlap(const AABBox3d& a, const AABBox3d& b) {
  return a.minimum.x <= b.maximum.x && b.minimum.x <= a.maximum.x && a.minimum.y <= b.maximum.y &&
         b.minimum.y <= a.maximum.y && a.minimum.z <= b.maximum.z && b.minimum.z <= a.maximum.z;
}

// A light needs at least one layer bit in common with the mask: layer 4 against mask 6 gives 4 and
// passes, layer 1 against mask 6 gives 0 and is dropped. A light whose layer mask is 0 is never
// taken, not even with the mask -1.
bool LitTakesLight(LightObj* light, Renderer* renderer, int32_t light_mask) {
  (void)renderer;
  return light->IsVisible() != 0 && (light->GetLayerMask() & light_mask) != 0;
}

// Without state the mask is -1, which has all bits set and so lets through every nonzero layer
// mask.
int32_t LitLightMask(Renderer* renderer) {
  RendererPipelineState* state = PipelineStateOf(renderer);
  return state != nullptr ? state->light_mask : -1;
}

// A light without shadow data leaves the wrapper's earlier shadow inputs as they were.
void LitTakeShadow(LitWrapperBase* wrapper, DirectionalLightObj* light) {
  ShadowData* data = light->GetShadowData();
  if (data == nullptr) return;
  wrapper->SetShadowInputs(data->GetShadowTexture(), data->GetShadowColor());
}

// The phong variant keeps point lights and a single directional light. Spot lights match neither
// branch and are ignored. A directional light must be both main and active, and a later match
// replaces an earlier one. It skips the bounds test, which applies to point lights only.
void LitGatherOne(LightObj* light, PhongLightPassRenderObj* wrapper, Renderer* renderer, int32_t light_mask,
                  bool test_bounds, bool shadow) {
  if (!LitTakesLight(light, renderer, light_mask)) return;
  const AABBox3d& box = renderer->GetBoundingBox();
  if (light->GetKind() == kLightPoint) {
    if (test_bounds && !LitBoxesOverlap(light->GetBounds(), box)) return;
    wrapper->AddPointLight(light);
  } else if (light->GetKind() == kLightDirectional) {
    // The kind value alone doesn't prove the dynamic type, so the cast result is checked before
    // the directional members are used.
    DirectionalLightObj* directional = dynamic_cast<DirectionalLightObj*>(light);
    if (directional == nullptr || !directional->IsMain() || directional->GetState() != kLightActive) return;
    wrapper->SetDirectionalLight(directional);
    wrapper->shadow_flag = shadow ? 1 : 0;
    LitTakeShadow(wrapper, directional);
  }
}

// The full variant takes directional lights whether or not they are main, along with point and
// spot lights, and sorts them into separate arrays. Shadow inputs come only from active
// directional lights. The wrapper has one set of them, so the last such light with shadow data
// decides.
void LitGatherOne(LightObj* light, LightPassRenderObj* wrapper, Renderer* renderer, int32_t light_mask,
                  bool test_bounds, bool shadow) {
  if (!LitTakesLight(light, renderer, light_mask)) return;
  const AABBox3d& box = renderer->GetBoundingBox();
  switch (light->GetKind()) {
    case kLightDirectional: {
      wrapper->AddDirectionalLight(light);
      wrapper->shadow_flag = shadow ? 1 : 0;
      DirectionalLightObj* directional = dynamic_cast<DirectionalLightObj*>(light);
      if (directional != nullptr && directional->GetState() == kLightActive) LitTakeShadow(wrapper, directional);
      break;
    }
    case kLightPoint:
      // Touching boxes still count as overlapping: x ranges 0 to 2 and 2 to 5 pass on that axis.
      // With test_bounds off the light is taken wherever it is.
      if (test_bounds && !LitBoxesOverlap(light->GetBounds(), box)) return;
      wrapper->AddPointLight(light);
      break;
    case kLightSpot:
      if (test_bounds && !LitBoxesOverlap(light->GetBounds(), box)) return;
      wrapper->AddSpotLight(light);
      break;
    default:
      break;
  }
}

// The wrapper's static type picks the LitGatherOne overload, so one template serves both the phong
// and the full rules. The mask is read once before the walk, as it depends on the renderer and not
// on the light.
template <class Wrapper>
void LitGatherList(LightList* list, Wrapper* wrapper, Renderer* renderer, bool test_bounds, bool shadow) {
  if (list == nullptr || wrapper == nullptr || renderer == nullptr) return;
  const int32_t mask = LitLightMask(renderer);
  list->ForEach([&](LightObj* light) { LitGatherOne(light, wrapper, renderer, mask, test_bounds, shadow); });
}

// Same rules as the list form, for lights held in a plain vector. The vector is a reference, so
// only the wrapper and renderer need null checks.
template <class Wrapper>
void LitGatherVector(const std::vector<LightObj*>& lights, Wrapper* wrapper, Renderer* renderer, bool test_bounds,
                     bool shadow) {
  if (wrapper == nullptr || renderer == nullptr) return;
  const int32_t mask = LitLightMask(renderer);
  for (LightObj* light : lights) LitGatherOne(light, wrapper, renderer, mask, test_bounds, shadow);
}

// Each stored entry owns one reference, given back by LitReleaseLights. Once the array holds
// kMaxLights entries further lights are dropped silently, so lights gathered first have priority.
// Duplicates aren't detected: a light found in two gathered lists takes two entries.
void LitAddLight(LightObj** array, int32_t* count, LightObj* light) {
  if (light == nullptr || *count >= LightPassWrapperBase::kMaxLights) return;
  light->AddRef();
  array[(*count)++] = light;
}

// Setting the count to zero at the end makes a second call do nothing, so no reference is returned
// twice.
void LitReleaseLights(LightObj** array, int32_t* count) {
  for (int32_t i = 0; i < *count; ++i) {
    array[i]->Release();
    array[i] = nullptr;
  }
  *count = 0;
}

}  // namespace

// --- renderer state ---------------------------------------------------------------------

RendererPipelineState* PipelineStateOf(Renderer* renderer) {
  return renderer != nullptr ? &renderer->PipelineState() : nullptr;
}

uint32_t RendererFlagWord(Renderer* renderer) { return renderer != nullptr ? renderer->GetFlagWord() : 1u; }

// --- selection --------------------------------------------------------------------------

LightPassKind LightPassKindOf(uint64_t technique_key) {
  // The order of the tests matters: a key carrying both bits counts as fake. A key with neither
  // bit gets the full pass.
  if ((technique_key & kLightingFake) != 0) return kLightPassFake;
  if ((technique_key & kLightingPhong) != 0) return kLightPassPhong;
  return kLightPassFull;
}

// The unlit flag wins over everything else, and only bit 0 of lighting is looked at. Phong
// compares with > and the others with >=: at distance 30 and limit 30 phong stays per-pixel while
// fake and unclustered full go per-vertex. Clustered full passes ignore distance altogether.
uint32_t ChoosePassSelector(LightPassKind kind, uint32_t flags, uint8_t lighting, float distance, float limit,
                            bool clustered) {
  if ((flags & kRendererUnlitPass) != 0) return kPassLightUnlit;
  const bool per_vertex = (lighting & 1) != 0;
  switch (kind) {
    case kLightPassPhong:
      return (distance > limit || per_vertex) ? kPassLightVS : kPassLightPS;
    case kLightPassFake:
      return (distance >= limit || per_vertex) ? kPassLightVS : kPassLightPS;
    case kLightPassFull:
    default:
      if (clustered) return per_vertex ? kPassLightVS : kPassLightClustered;
      return (distance >= limit || per_vertex) ? kPassLightVS : kPassLightPS;
  }
}

// --- pass-variant fallback ---------------------------------------------------------------

uint64_t PassVariantResolver::Resolve(RenderManager* manager, uint64_t key) {
  // Without a manager there is nothing to look up, so the key goes back unchanged and uncached.
  if (manager == nullptr || key == RenderStateDescr::kNoTechnique) return key;
  const std::pair<RenderManager*, uint64_t> cache_key(manager, key);
  {
    // The lock covers only the cache lookup and is dropped before the technique search. Two
    // threads may therefore miss on the same key and both search.
    qtk::AutoLock lock(lock_);
    auto it = cache_.find(cache_key);
    if (it != cache_.end()) return it->second;
  }
  // Starting from the key itself means that a search which finds no variant returns the requested
  // key. That outcome is cached too, so techniques added later are not noticed for this key until
  // Forget is called.
  uint64_t result = key;
  if (manager->FindTechnique(key) == nullptr) {
    const uint32_t wanted = PassSelectorOf(key);
    // The selector already known to be missing is skipped. A missing per-vertex variant, for
    // example, tries per-pixel, then unlit, then selector 0, and the first technique found wins.
    for (uint32_t selector : kLitFallbackOrder) {
      if (selector == wanted) continue;
      const uint64_t candidate = WithPassSelector(key, selector);
      if (manager->FindTechnique(candidate) != nullptr) {
        result = candidate;
        break;
      }
    }
    VITREL_LOGI(kLogTagCore, "pass variant %u of technique %u missing, drawing variant %u", wanted,
                static_cast<unsigned>(key & 0xFFFFFFFFu), PassSelectorOf(result));
  }
  qtk::AutoLock lock(lock_);
  cache_[cache_key] = result;
  return result;
}

// Cache entries are keyed by the manager's address. They have to go when a manager does, or
// another manager later allocated at that address would be given the old answers.
void PassVariantResolver::Forget(RenderManager* manager) {
  qtk::AutoLock lock(lock_);
  for (auto it = cache_.begin(); it != cache_.end();) {
    if (it->first.first == manager) {
      // erase returns the next valid iterator, so the loop must not advance again after removing
      // an entry.
      it = cache_.erase(it);
    } else {
      ++it;
    }
  }
}

size_t PassVariantResolver::Size() {
  qtk::AutoLock lock(lock_);
  return cache_.size();
}

// --- wrappers ----------------------------------------------------------------------------

LightPassWrapperBase::LightPassWrapperBase(RenderObjAllocator* allocator) : allocator_(allocator) {
  // The counted reference keeps the allocator alive for as long as the wrapper exists, even after
  // the stage that created both has released its own.
  if (allocator_ != nullptr) allocator_->AddRef();
}

LightPassWrapperBase::~LightPassWrapperBase() {
  if (renderer_ != nullptr) renderer_->Release();
  renderer_ = nullptr;
  if (allocator_ != nullptr) allocator_->Release();
  allocator_ = nullptr;
}

void LightPassWrapperBase::Release() {
  // The command token is read before the base Release, because that call may destroy the object.
  if (GetRefCount() == kRefCountBias && allocator_ != nullptr) StoreGlobalCommandToken(4, GetCommandToken());
  RenderObj::Release();
}

// The new renderer is referenced before the old one is released, so nothing the new one depends on
// can vanish in between. Setting the same renderer again changes no count, and setting null leaves
// the command token as it was.
void LightPassWrapperBase::SetRenderer(Renderer* renderer) {
  if (renderer == renderer_) return;
  if (renderer != nullptr) renderer->AddRef();
  Renderer* old = renderer_;
  renderer_ = renderer;
  if (old != nullptr) old->Release();
  if (renderer != nullptr) SetCommandToken(renderer->GetCommandToken());
}

// The selector is applied at draw time by editing the renderer's own state descriptor in place.
// The key is therefore whatever the previous draw left, and its pass bits must be replaced, not
// merely added to. A renderer without a technique skips this step but is still drawn.
void LightPassWrapperBase::Render(RenderDrawParameter* parameter) {
  Renderer* renderer = renderer_;
  if (renderer == nullptr) return;
  RenderSystem* render_system = parameter != nullptr ? parameter->render_system : nullptr;
  RenderManager* manager = render_system != nullptr ? render_system->GetRenderManager() : nullptr;
  RenderStateDescr& descr = renderer->GetStateDescr();
  const uint64_t key = descr.GetTechniqueId();
  if (key != RenderStateDescr::kNoTechnique) {
    // Clearing the mask first prevents old and new selector bits from mixing; the rest of the key
    // is untouched. Without a resolver the wanted key is used with no check that the technique
    // exists.
    const uint64_t wanted = (key & ~kTechniquePassMask) | pass_selector_;
    const uint64_t resolved = resolver_ != nullptr ? resolver_->Resolve(manager, wanted) : wanted;
    // A new key marks the technique changed, so the descriptor resolves it.
    if (resolved != key) descr.SetTechniqueId(resolved);
  }
  renderer->Render(parameter);
}

LitWrapperBase::LitWrapperBase(RenderObjAllocator* allocator) : LightPassWrapperBase(allocator) {}

LitWrapperBase::~LitWrapperBase() = default;

// Slots outside 0 to 3 are ignored.
void LitWrapperBase::SetTexture(int32_t slot, RenderTexture* texture) {
  if (slot >= 0 && slot < 4) textures_[slot] = texture;
}

void LitWrapperBase::SetReflectionTexture(RenderTexture* texture) { reflection_texture_ = texture; }

void LitWrapperBase::SetShadowInputs(RenderTexture* texture, const float values[4]) {
  shadow_texture_ = texture;
  // Null values keep the earlier four numbers, although the texture has already been replaced.
  if (values != nullptr) memcpy(shadow_values_, values, sizeof shadow_values_);
}

PhongLightPassRenderObj::PhongLightPassRenderObj(RenderObjAllocator* allocator) : LitWrapperBase(allocator) {}

PhongLightPassRenderObj::~PhongLightPassRenderObj() { LitReleaseLights(point_, &point_count_); }

void PhongLightPassRenderObj::SetDirectionalLight(DirectionalLightObj* light) { directional_ = light; }

void PhongLightPassRenderObj::AddPointLight(LightObj* light) { LitAddLight(point_, &point_count_, light); }

FakeLightPassRenderObj::FakeLightPassRenderObj(RenderObjAllocator* allocator) : LightPassWrapperBase(allocator) {}

FakeLightPassRenderObj::~FakeLightPassRenderObj() = default;

LightPassRenderObj::LightPassRenderObj(RenderObjAllocator* allocator) : LitWrapperBase(allocator) {}

// Returns the references taken by LitAddLight for all three arrays.
LightPassRenderObj::~LightPassRenderObj() {
  LitReleaseLights(directional_, &directional_count_);
  LitReleaseLights(point_, &point_count_);
  LitReleaseLights(spot_, &spot_count_);
}

void LightPassRenderObj::AddDirectionalLight(LightObj* light) {
  LitAddLight(directional_, &directional_count_, light);
}
void LightPassRenderObj::AddPointLight(LightObj* light) { LitAddLight(point_, &point_count_, light); }
void LightPassRenderObj::AddSpotLight(LightObj* light) { LitAddLight(spot_, &spot_count_, light); }

// The index is bounded by the number of lights stored, not by the array capacity, and anything
// outside gives null. The point and spot getters follow the same rule.
LightObj* LightPassRenderObj::GetDirectionalLight(int32_t i) const {
  return i >= 0 && i < directional_count_ ? directional_[i] : nullptr;
}
LightObj* LightPassRenderObj::GetPointLight(int32_t i) const {
  return i >= 0 && i < point_count_ ? point_[i] : nullptr;
}
LightObj* LightPassRenderObj::GetSpotLight(int32_t i) const { return i >= 0 && i < spot_count_ ? spot_[i] : nullptr; }

// --- gathering ----------------------------------------------------------------------------

void GatherLights(LightList* list, PhongLightPassRenderObj* wrapper, Renderer* renderer, bool test_bounds,
                  bool shadow) {
  LitGatherList(list, wrapper, renderer, test_bounds, shadow);
}

void GatherLights(LightList* list, LightPassRenderObj* wrapper, Renderer* renderer, bool test_bounds, bool shadow) {
  LitGatherList(list, wrapper, renderer, test_bounds, shadow);
}

void GatherLights(const std::vector<LightObj*>& lights, PhongLightPassRenderObj* wrapper, Renderer* renderer,
                  bool test_bounds, bool shadow) {
  LitGatherVector(lights, wrapper, renderer, test_bounds, shadow);
}

void GatherLights(const std::vector<LightObj*>& lights, LightPassRenderObj* wrapper, Renderer* renderer,
                  bool test_bounds, bool shadow) {
  LitGatherVector(lights, wrapper, renderer, test_bounds, shadow);
}

// --- light-pass stage -----------------------------------------------------------------------

LightPassStage::LightPassStage(int32_t pass_id) : pass_id_(pass_id) {
  SetId(pass_id);
  // The array is indexed by LightPassKind in the Setup methods, so it needs an entry for every
  // kind.
  for (RenderObjAllocator*& allocator : allocators_) {
    allocator = new RenderObjAllocator(RenderObjAllocator::kLightPassCapacity);
  }
}

LightPassStage::~LightPassStage() {
  for (RenderObjAllocator*& allocator : allocators_) {
    // This gives up only the stage's own reference. Wrappers still alive hold theirs, so the
    // allocator stays until the last of them is gone.
    allocator->Release();
    allocator = nullptr;
  }
  frame_target_slot_ = nullptr;
  context_slot_ = nullptr;
  for (const TextureSlot*& input : inputs_) input = nullptr;
  settings_slot_ = nullptr;
}

// Keeps the address of the slot, not its texture. Input() reads the slot on each use, so a texture
// put there later is picked up, and the slot has to outlive its use by the stage.
void LightPassStage::SetInputSlot(int32_t input, const TextureSlot* slot) {
  if (input >= 0 && input < 4) inputs_[input] = slot;
}

// The slot is examined at call time. While it is unset or empty the stage's own context is used,
// which can also be null, so callers check the result.
PipelineContext* LightPassStage::GetFrameContext() const {
  if (context_slot_ != nullptr && *context_slot_ != nullptr) return *context_slot_;
  return GetContext();
}

RenderTexture* LightPassStage::Input(int32_t input) const {
  const TextureSlot* slot = input >= 0 && input < 4 ? inputs_[input] : nullptr;
  return slot != nullptr ? slot->Get() : nullptr;
}

const LightStageSettings& LightPassStage::Settings() const {
  if (settings_slot_ != nullptr && *settings_slot_ != nullptr) return **settings_slot_;
  return LitDefaultSettings();
}

// Stores the distance from the eye to the near side of the sphere around the renderer's box. With
// the centre 10 away and half extents (2, 2, 1), the half diagonal is 3 and the depth 7. An eye
// inside that sphere gives a negative depth. Without a camera, or with an empty box, the wrapper's
// depth is left alone.
void LightPassStage::SetViewDistance(RenderObj* wrapper, Renderer* renderer) const {
  PipelineContext* context = GetFrameContext();
  Camera* camera = context != nullptr ? context->GetCamera() : nullptr;
  if (camera == nullptr) return;
  const AABBox3d& box = renderer->GetBoundingBox();
  // An empty box has no centre to measure to.
  if (box.minimum.x > box.maximum.x || box.minimum.y > box.maximum.y || box.minimum.z > box.maximum.z) return;
  // The camera position is split into an origin and an eye offset. They are added before the
  // subtraction, and only the final distance is narrowed to float, so that large world coordinates
  // lose little precision.
  const Vector3d origin = camera->GetOrigin();
  const Vector3f& eye = camera->GetEyePosition();
  const Vector3d eye_world(origin.x + eye.x, origin.y + eye.y, origin.z + eye.z);
  const Vector3d centre((box.minimum.x + box.maximum.x) * 0.5, (box.minimum.y + box.maximum.y) * 0.5,
                        (box.minimum.z + box.maximum.z) * 0.5);
  const Vector3d half_diagonal((box.maximum.x - box.minimum.x) * 0.5, (box.maximum.y - box.minimum.y) * 0.5,
                               (box.maximum.z - box.minimum.z) * 0.5);
  const Vector3d d = centre - eye_world;
  const double distance = sqrt(Vector3d::Dot(d, d)) - sqrt(Vector3d::Dot(half_diagonal, half_diagonal));
  wrapper->SetDepth(static_cast<float>(distance));
}

// Decides whether and how a renderer is drawn. One flagged to skip the light pass is dropped, and
// so is a culled one, though the culled mark counts only while its state is enabled. Renderers
// that aren't lit are submitted directly, with no wrapper, lights or selector.
void LightPassStage::DispatchRenderer(Renderer* renderer) {
  if (renderer == nullptr) return;
  RendererPipelineState defaults;
  RendererPipelineState* held = PipelineStateOf(renderer);
  const RendererPipelineState& state = held != nullptr ? *held : defaults;
  if ((renderer->GetFlagWord() & kRendererNoLightPass) != 0) return;
  if (state.enabled != 0 && state.culled != 0) return;
  if ((renderer->GetFlagWord() & kRendererLit) == 0) {
    Submit(renderer);
    return;
  }
  switch (LightPassKindOf(renderer->GetStateDescr().GetTechniqueId())) {
    case kLightPassFake:
      SetupFake(renderer, state);
      break;
    case kLightPassPhong:
      SetupPhong(renderer, state);
      break;
    case kLightPassFull:
    default:
      SetupFull(renderer, state);
      break;
  }
}

// Does the setup common to all wrapper kinds. It has to run before the selector is chosen, because
// SetViewDistance stores the depth that ChoosePassSelector is then given.
void LightPassStage::BeginWrapper(LightPassWrapperBase* w, Renderer* renderer, const RendererPipelineState& state,
                                  PipelineContext* context) {
  w->SetRenderer(renderer);
  w->SetPassId(id_);
  w->SetFogIndex(state.fog_index);
  SetViewDistance(w, renderer);
  if (context != nullptr) w->SetResolver(context->GetPassVariantResolver());
}

// Must come last in a setup: the depth-normal selector overrides the one chosen earlier, and the
// wrapper must not be touched once it has been submitted and released.
void LightPassStage::FinishLitWrapper(LitWrapperBase* w, uint32_t flags) {
  if ((flags & kRendererDepthNormalInputs) != 0) {
    w->depth_normal_flag = 1;
    w->SetTexture(2, Input(kLightPassInputDepthNormal));
    w->SetTexture(3, Input(kLightPassInputDepthNormal2));
    w->SetPassSelector(kPassDepthNormal);
  }
  w->occlusion_flag = (flags & kRendererReceivesOcclusion) != 0 ? 1 : 0;
  SubmitAndRelease(w);
}

void LightPassStage::SetupPhong(Renderer* renderer, const RendererPipelineState& state) {
  PipelineContext* context = GetFrameContext();
  PhongLightPassRenderObj* w = allocators_[kLightPassPhong]->Create<PhongLightPassRenderObj>();
  BeginWrapper(w, renderer, state, context);
  const uint32_t flags = renderer->GetFlagWord();
  // Unlit passes take only the occlusion texture; the fog input and the lights are skipped.
  if ((flags & kRendererUnlitPass) != 0) {
    w->SetPassSelector(kPassLightUnlit);
    w->SetTexture(0, Input(kLightPassInputOcclusion));
  } else {
    w->SetPassSelector(ChoosePassSelector(kLightPassPhong, flags, state.lighting, w->GetDepth(),
                                          Settings().fragment_light_distance, false));
    // Planar reflection textures come from the reflection stage; without
    // one the wrapper keeps reflection mode 0.
    w->SetTexture(0, Input(kLightPassInputOcclusion));
    w->SetTexture(1, Input(kLightPassInputFog));
    if (context != nullptr) {
      const bool shadow = (flags & kRendererReceivesShadow) != 0;
      // The order of the lists sets priority when the point-light array fills up: configured
      // lights go in before sorted ones, so the sorted ones are the first to be dropped.
      GatherLights(context->GetDirectionalLights(), w, renderer, true, shadow);
      GatherLights(context->GetConfiguredLights(), w, renderer, true, shadow);
      GatherLights(context->GetSortedLights(), w, renderer, true, shadow);
    }
  }
  FinishLitWrapper(w, flags);
}

// The fake pass uses only the depth and selector. It binds no input textures and gathers no
// lights, so it submits without FinishLitWrapper.
void LightPassStage::SetupFake(Renderer* renderer, const RendererPipelineState& state) {
  PipelineContext* context = GetFrameContext();
  FakeLightPassRenderObj* w = allocators_[kLightPassFake]->Create<FakeLightPassRenderObj>();
  BeginWrapper(w, renderer, state, context);
  w->SetPassSelector(ChoosePassSelector(kLightPassFake, renderer->GetFlagWord(), state.lighting, w->GetDepth(),
                                        Settings().fragment_light_distance, false));
  SubmitAndRelease(w);
}

// Clustering changes both the selector and the gathered lists. An unclustered pass takes
// directional, configured and sorted lights. A clustered one takes directional lights alone, or
// directional and sorted lights when it falls to the per-vertex variant.
void LightPassStage::SetupFull(Renderer* renderer, const RendererPipelineState& state) {
  PipelineContext* context = GetFrameContext();
  const bool clustered = context != nullptr && context->IsClusterLighting();
  LightPassRenderObj* w = allocators_[kLightPassFull]->Create<LightPassRenderObj>();
  BeginWrapper(w, renderer, state, context);
  const uint32_t flags = renderer->GetFlagWord();
  if ((flags & kRendererUnlitPass) != 0) {
    w->SetPassSelector(kPassLightUnlit);
    w->SetTexture(0, Input(kLightPassInputOcclusion));
  } else {
    const uint32_t selector = ChoosePassSelector(kLightPassFull, flags, state.lighting, w->GetDepth(),
                                                 Settings().fragment_light_distance, clustered);
    w->SetPassSelector(selector);
    w->SetTexture(0, Input(kLightPassInputOcclusion));
    w->SetTexture(1, Input(kLightPassInputFog));
    if (context != nullptr) {
      const bool shadow = (flags & kRendererReceivesShadow) != 0;
      GatherLights(context->GetDirectionalLights(), w, renderer, true, shadow);
      if (!clustered) {
        GatherLights(context->GetConfiguredLights(), w, renderer, true, shadow);
        GatherLights(context->GetSortedLights(), w, renderer, true, shadow);
      } else if (selector != kPassLightClustered) {
        // Clustered frames bind the clustered light buffer for selector 16;
        // per-vertex variants take the sorted lights themselves.
        GatherLights(context->GetSortedLights(), w, renderer, true, shadow);
      }
    }
  }
  FinishLitWrapper(w, flags);
}

}  // namespace vitrel

namespace vitrel {

// --- custom lit pass stage -----------------------------------------------------------------

CustomLightPassStage::CustomLightPassStage(CustomPass* pass, RefQueue<Renderer>* renderers)
    : LightPassStage(0), pass_(pass), renderers_(renderers) {}

CustomLightPassStage::~CustomLightPassStage() {
  pass_ = nullptr;
  renderers_ = nullptr;
}

void CustomLightPassStage::OnEnable() {
  if (pass_ != nullptr) pass_->OnEnable();
}

void CustomLightPassStage::OnDisable() {
  if (pass_ != nullptr) pass_->OnDisable();
}

// The lock keeps the queue's items stable while they are walked, and null entries are skipped by
// DispatchRenderer. Clearing afterwards keeps the same entries from being dispatched again on the
// next run.
void CustomLightPassStage::Run() {
  if (renderers_ == nullptr) return;
  renderers_->Lock();
  for (Renderer* renderer : renderers_->Items()) DispatchRenderer(renderer);
  renderers_->Unlock();
  renderers_->Clear();
}

}  // namespace vitrel
