/*
 * Turns the renderers of a frame into draws with the right lighting variant, in two phases. In the
 * first, DispatchRenderer sorts a renderer by its technique key, takes a wrapper from a pool,
 * picks a pass selector from the view distance, gathers lights and submits the wrapper. In the
 * second, the wrapper's Render resolves that selector to a technique that exists, fills the shader
 * tables through BindPipeline, draws and puts the borrowed render states back. The tables are
 * filled by position, so the order of the writer calls must match the member order the shader
 * declares.
 */
#include "render/pipeline/lighting/lit_dispatch.h"

#include <math.h>
#include <string.h>

#include "render/math/camera.h"
#include "render/pipeline/lighting/cluster_light_manager.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/stage_registry.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/shader.h"

namespace vitrel {

namespace {

// Fallback order of a missing pass variant: per-pixel, per-vertex, unlit,
// then the technique without a selector.
constexpr uint32_t kLitFallbackOrder[] = {kPassLightPS, kPassLightVS, kPassLightUnlit, 0};

// Function-local static, so the reference handed out by Settings() stays valid when no settings
// slot is connected.
const LightStageSettings& LitDefaultSettings() {
  static const LightStageSettings settings;
  return settings;
}

// Closed-interval overlap on all three axes.
bool LitBoxesOverlap(const AABBox3d& a, const AABBox3d& b) {
  // Boxes that merely touch count as overlapping: x ranges [0, 10] and [10, 20] pass because 0 <=
  // 20 and 10 <= 10. A box whose minimum lies above its maximum at the far limits, as an empty one
  // does, fails against finite boxes.
  return a.minimum.x <= b.maximum.x && b.minimum.x <= a.maximum.x && a.minimum.y <= b.maximum.y &&
         b.minimum.y <= a.maximum.y && a.minimum.z <= b.maximum.z && b.minimum.z <= a.maximum.z;
}

// Decides by visibility and layer alone; kind, state and bounds are left to the LitGatherOne
// overloads. A light starts with visible_ at 0, so it is not gathered until SetVisible has been
// called on it.
bool LitTakesLight(LightObj* light, Renderer* renderer, int32_t light_mask) {
  (void)renderer;
  // One shared bit is enough: layer mask 0x6 against light mask 0x2 gives 0x2 and passes, against
  // 0x1 gives 0 and fails. The default layer mask of -1 has each bit set and matches any nonzero
  // light mask.
  return light->IsVisible() != 0 && (light->GetLayerMask() & light_mask) != 0;
}

// A renderer without pipeline state gets -1, all bits set, so it takes visible lights of any
// nonzero layer mask.
int32_t LitLightMask(Renderer* renderer) {
  RendererPipelineState* state = PipelineStateOf(renderer);
  return state != nullptr ? state->light_mask : -1;
}

// Copies the light's shadow texture and colour into the wrapper. A light without shadow data
// leaves the wrapper's inputs as they are; a shadow texture that is still null at draw time is
// replaced by the white one in LitListTextures.
void LitTakeShadow(LitWrapperBase* wrapper, DirectionalLightObj* light) {
  ShadowData* data = light->GetShadowData();
  if (data == nullptr) return;
  wrapper->SetShadowInputs(data->GetShadowTexture(), data->GetShadowColor());
}

// The Phong wrapper takes point lights and one main directional light; spot lights fall through
// both branches and are ignored. SetDirectionalLight overwrites, so if several active main lights
// pass, the last one visited stays.
void LitGatherOne(LightObj* light, PhongLightPassRenderObj* wrapper, Renderer* renderer, int32_t light_mask,
                  bool test_bounds, bool shadow) {
  if (!LitTakesLight(light, renderer, light_mask)) return;
  const AABBox3d& box = renderer->GetBoundingBox();
  if (light->GetKind() == kLightPoint) {
    // Only point lights are tested against the renderer's box here, since a directional light
    // reaches everything regardless of position.
    if (test_bounds && !LitBoxesOverlap(light->GetBounds(), box)) return;
    wrapper->AddPointLight(light);
  } else if (light->GetKind() == kLightDirectional) {
    // The kind is a plain number that any LightObj can carry, so the cast confirms the real class
    // before IsMain is called.
    DirectionalLightObj* directional = dynamic_cast<DirectionalLightObj*>(light);
    if (directional == nullptr || !directional->IsMain() || directional->GetState() != kLightActive) return;
    wrapper->SetDirectionalLight(directional);
    wrapper->shadow_flag = shadow ? 1 : 0;
    LitTakeShadow(wrapper, directional);
  }
}

// Unlike the Phong overload, this one also keeps spot lights and directional lights that are not
// the main one. They are only collected here; LightPassRenderObj::BindPipeline later splits the
// directional ones into the main light and the auxiliary lights.
void LitGatherOne(LightObj* light, LightPassRenderObj* wrapper, Renderer* renderer, int32_t light_mask,
                  bool test_bounds, bool shadow) {
  if (!LitTakesLight(light, renderer, light_mask)) return;
  const AABBox3d& box = renderer->GetBoundingBox();
  switch (light->GetKind()) {
    case kLightDirectional: {
      wrapper->AddDirectionalLight(light);
      wrapper->shadow_flag = shadow ? 1 : 0;
      DirectionalLightObj* directional = dynamic_cast<DirectionalLightObj*>(light);
      // Shadow inputs come from an active directional light that has shadow data. If more than one
      // qualifies, the last one visited provides them.
      if (directional != nullptr && directional->GetState() == kLightActive) LitTakeShadow(wrapper, directional);
      break;
    }
    case kLightPoint:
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

// The wrapper type picks the LitGatherOne overload at compile time. The visitor runs with the
// list's lock held when the list has one, so work added to it lengthens the time other users of
// the list wait.
template <class Wrapper>
void LitGatherList(LightList* list, Wrapper* wrapper, Renderer* renderer, bool test_bounds, bool shadow) {
  if (list == nullptr || wrapper == nullptr || renderer == nullptr) return;
  // Read once before the loop, as the mask belongs to the renderer and is the same for each light.
  const int32_t mask = LitLightMask(renderer);
  list->ForEach([&](LightObj* light) { LitGatherOne(light, wrapper, renderer, mask, test_bounds, shadow); });
}

// Same gathering as LitGatherList for a plain vector, which has no lock of its own: the caller
// must make sure that nothing changes the vector during the loop.
template <class Wrapper>
void LitGatherVector(const std::vector<SmartPtr<LightObj>>& lights, Wrapper* wrapper, Renderer* renderer,
                     bool test_bounds, bool shadow) {
  if (wrapper == nullptr || renderer == nullptr) return;
  const int32_t mask = LitLightMask(renderer);
  for (const SmartPtr<LightObj>& light : lights)
    LitGatherOne(light.Get(), wrapper, renderer, mask, test_bounds, shadow);
}

// Appends until the array is full, then drops further lights without a message. With a count of 3
// the light goes to index 3 and the count becomes 4; the next one is refused. Which lights survive
// therefore depends on the order of gathering.
void LitAddLight(SmartPtr<LightObj>* array, int32_t* count, LightObj* light) {
  if (light == nullptr || *count >= LightPassWrapperBase::kMaxLights) return;
  array[(*count)++] = light;
}

// Pass ids whose draws are shadow or reflection draws.
constexpr int32_t kShadowPassId = 1006;
constexpr int32_t kReflectionPassId = 1008;

// The blend preset a generating reflection draw uses when its blend state is
// not overridden.
constexpr uint32_t kReflectionBlendPreset = 10;

// Asks for all of `bits`, not for one of them: features 0x5 with bits 0x3 leave 0x1 and give
// false. The plain `(f & bit) != 0` tests in the BindPipeline methods ask for any of the bits.
bool LitHas(uint32_t features, uint32_t bits) { return (features & bits) == bits; }

// The renderer's world matrix (its parameter record's first matrix).
Matrix4x4f LitRendererWorld(Renderer* renderer) {
  // Identity stays in place when the renderer has no parameter record, so callers get a usable
  // matrix either way.
  Matrix4x4f world = Matrix4x4f::Identity();
  maco::MaterialParam* record = renderer->GetOrCreateRenderState();
  if (record != nullptr) memcpy(world.m, record->world_matrix, sizeof world.m);
  return world;
}

const DistanceFadeRecord& LitFadeRecord(PipelineContext* context, int32_t index) {
  return context->GetDistanceFadeList()->Get(index);
}

// Accepts null, because the dynamic_cast of a null pointer is null. A light of another class, or
// one whose block has not been uploaded yet, also ends at the context's default buffer.
UniformBuffer* LitDirectLightBuffer(LightObj* light, PipelineContext* context) {
  DirectionalLightObj* directional = dynamic_cast<DirectionalLightObj*>(light);
  if (directional != nullptr && directional->GetDirectLightBuffer() != nullptr) {
    return directional->GetDirectLightBuffer();
  }
  return context->GetDefaultDirectLightBuffer();
}

// Records (the first 64 bytes of each light's render-side record), index
// list and count of up to four lights; records and indices only with at
// least one light.
void LitWriteLightArray(PipelineTableWriter* w, const SmartPtr<LightObj>* lights, int32_t count) {
  // Reads the render side of the hand-off, so it belongs on the render thread. The arrays are
  // zeroed first, which keeps unused index entries at 0.
  float records[LightPassWrapperBase::kMaxLights][16] = {};
  int32_t indices[LightPassWrapperBase::kMaxLights] = {0, 0, 0, 0};
  for (int32_t i = 0; i < count; ++i) {
    // Copies 64 of the record's 76 bytes; the layer mask, kind and state at its end are not part
    // of the shader's entry.
    memcpy(records[i], &lights[i]->RenderRecord(), kDirectLightBlockSize);
    indices[i] = i;
  }
  // Three lights upload 3 * 64 = 192 bytes of records but the full 16 bytes of indices (0, 1, 2,
  // 0). With no light both members are skipped, not left out, so that the count below still lands
  // on the third member.
  if (count > 0) {
    w->Data(records, static_cast<uint32_t>(count) * kDirectLightBlockSize);
    w->Data(indices, sizeof indices);
  } else {
    w->Skip();
    w->Skip();
  }
  w->Int(count);
}

float LitEmissiveForBloom(Renderer* renderer) {
  return (renderer->GetFlagWord() & kRendererCustomBloom) != 0 ? 1.0f : 0.0f;
}

Texture* LitTextureOf(RenderTexture* texture) { return texture != nullptr ? texture->GetTexture() : nullptr; }

// Two steps of fallback: no fog parameters, or fog parameters without a texture, both give the
// white texture.
Texture* LitFogTexture(PipelineContext* context) {
  FogParameters* fog = context->GetFogParameters();
  Texture* texture = fog != nullptr ? fog->GetTexture() : nullptr;
  return texture != nullptr ? texture : context->GetWhiteTexture();
}
}  // namespace

// The renderer's own environment is used only if its flag is set, the object has the expected
// class and its buffer exists. When one of these fails the shared registry buffer takes its place.
UniformBuffer* LitEnvironmentBuffer(Renderer* renderer, PipelineContext* context) {
  if ((renderer->GetFlagWord() & kRendererOwnEnvironment) != 0) {
    EnvironmentParam* own = dynamic_cast<EnvironmentParam*>(renderer->GetEnvironmentObject());
    if (own != nullptr && own->GetBuffer() != nullptr) return own->GetBuffer();
  }
  return context->GetEnvironmentRegistry()->GetBuffer();
}

// Fills eight consecutive members: five matrices, two 2-vectors and the time. Both stages of the
// fake-lit pass open with this run, so a change of order here must be matched in both shader
// tables.
void LitWriteFakeLitCamera(PipelineTableWriter* w, const VPMatrixBlockData& vp, const ViewportBlockData& viewport,
                           const float world[16]) {
  w->Mat4(vp.projection_matrix);
  w->Mat4(vp.inv_projection_matrix);
  w->Mat4(vp.camera_inverse_matrix);
  w->Mat4(vp.camera_matrix);
  w->Mat4(world);
  w->Vec2(viewport.viewport_size[0], viewport.viewport_size[1]);
  w->Vec2(viewport.screen_pixel_size[0], viewport.screen_pixel_size[1]);
  w->Float(viewport.time);
}

// Switches the renderer's descriptor to the variant with `selector` when that variant exists, with
// no fallback to another. On false the descriptor is unchanged and `out` may be filled only in
// part. On true `out->key` holds the earlier key, with which a caller can switch back.
bool LitSelectPassVariant(Renderer* renderer, RenderDrawParameter* parameter, uint32_t selector,
                          SelectedPassVariant* out) {
  RenderSystem* render_system = parameter->render_system;
  out->manager = render_system != nullptr ? render_system->GetRenderManager() : nullptr;
  out->command = renderer->GetRenderCommand();
  if (out->manager == nullptr || out->command == nullptr) return false;
  RenderStateDescr& descr = renderer->GetStateDescr();
  out->key = descr.GetTechniqueId();
  if (out->key == RenderStateDescr::kNoTechnique) return false;
  out->wanted = WithPassSelector(out->key, selector);
  // Looked up before the descriptor is touched, so a missing variant leaves the renderer's
  // technique as it was.
  if (out->manager->FindTechnique(out->wanted) == nullptr) return false;
  if (out->wanted != out->key) descr.SetTechniqueId(out->wanted);
  return true;
}

// Packs each switch value into the unused fourth component of a 3-vector, so position and
// direction with their switches take two members and the distances a third.
void LitWriteFadeVertex(PipelineTableWriter* w, const DistanceFadeRecord& r) {
  const float anchor[4] = {r.position[0], r.position[1], r.position[2], r.first_switch};
  const float look[4] = {r.direction[0], r.direction[1], r.direction[2], r.second_switch};
  w->Vec4(anchor);
  w->Vec4(look);
  w->Vec4(r.first_distances);
}

// The pixel stage takes two members for the fade, the integer first; the vertex stage's three are
// written by LitWriteFadeVertex from the same record.
void LitWriteFadePixel(PipelineTableWriter* w, const DistanceFadeRecord& r) {
  w->Int(r.value);
  w->Vec4(r.second_distances);
}

// --- selection --------------------------------------------------------------------------

LightPassKind LightPassKindOf(uint64_t technique_key) {
  // The fake bit is tested first, so a key that carries both bits counts as fake. A key with
  // neither is treated as full lighting.
  if ((technique_key & kLightingFake) != 0) return kLightPassFake;
  if ((technique_key & kLightingPhong) != 0) return kLightPassPhong;
  return kLightPassFull;
}

// Picks the variant by cost: unlit if flagged, per-vertex when far away or when bit 0 of
// `lighting` asks for it, else per-pixel. `distance` is the wrapper's depth from SetViewDistance,
// which is negative when the eye is inside the box's bounding sphere and then counts as near for a
// limit of 0 or more.
uint32_t ChoosePassSelector(LightPassKind kind, uint32_t flags, uint8_t lighting, float distance, float limit,
                            bool clustered) {
  if ((flags & kRendererUnlitPass) != 0) return kPassLightUnlit;
  const bool per_vertex = (lighting & 1) != 0;
  switch (kind) {
    case kLightPassPhong:
      // The comparison is strict here and not in the other kinds: at a distance of 100 with a
      // limit of 100, Phong stays per-pixel while fake and full lighting go per-vertex.
      return (distance > limit || per_vertex) ? kPassLightVS : kPassLightPS;
    case kLightPassFake:
      return (distance >= limit || per_vertex) ? kPassLightVS : kPassLightPS;
    case kLightPassFull:
    default:
      // Clustered frames ignore the distance, so a far renderer keeps the clustered variant unless
      // per-vertex lighting is asked for.
      if (clustered) return per_vertex ? kPassLightVS : kPassLightClustered;
      return (distance >= limit || per_vertex) ? kPassLightVS : kPassLightPS;
  }
}

// --- pass-variant fallback ---------------------------------------------------------------

uint64_t PassVariantResolver::Resolve(RenderManager* manager, uint64_t key) {
  // Answers from the cache when it can; a miss costs up to five technique lookups. A null manager
  // or a missing technique returns the key at once and is not cached.
  if (manager == nullptr || key == RenderStateDescr::kNoTechnique) return key;
  const std::pair<RenderManager*, uint64_t> cache_key(manager, key);
  auto it = cache_.find(cache_key);
  if (it != cache_.end()) return it->second;
  uint64_t result = key;
  if (manager->FindTechnique(key) == nullptr) {
    const uint32_t wanted = PassSelectorOf(key);
    for (uint32_t selector : kLitFallbackOrder) {
      // The wanted selector has just failed, so it is not tried again. If the per-vertex variant
      // is missing, the search goes per-pixel, unlit, then no selector, and stops at the first
      // that exists.
      if (selector == wanted) continue;
      const uint64_t candidate = WithPassSelector(key, selector);
      if (manager->FindTechnique(candidate) != nullptr) {
        result = candidate;
        break;
      }
    }
    if (result == key) {
      // No variant at all: the renderer draws nothing (a library the view
      // never registered, say); once per key, as the answer is kept.
      VITREL_LOGW(kLogTagCore, "technique %u has no pass variant %u nor any other: not drawn",
                  static_cast<unsigned>(key & 0xFFFFFFFFu), wanted);
    } else {
      VITREL_LOGI(kLogTagCore, "pass variant %u of technique %u missing, drawing variant %u", wanted,
                  static_cast<unsigned>(key & 0xFFFFFFFFu), PassSelectorOf(result));
    }
  }
  // Failures are stored as well as hits. A variant registered after this point is therefore not
  // noticed for this key until Forget drops the manager's entries.
  cache_[cache_key] = result;
  return result;
}

// Drops the answers of one manager. The cache is keyed by the bare pointer, so entries left behind
// after a manager is destroyed could be matched by a new one at the same address.
void PassVariantResolver::Forget(RenderManager* manager) {
  for (auto it = cache_.begin(); it != cache_.end();) {
    if (it->first.first == manager) {
      // erase returns the next valid iterator; incrementing the erased one would be undefined
      // behaviour.
      it = cache_.erase(it);
    } else {
      ++it;
    }
  }
}

size_t PassVariantResolver::Size() const { return cache_.size(); }

// --- wrappers ----------------------------------------------------------------------------

LightPassWrapperBase::LightPassWrapperBase(RenderObjAllocator* allocator) : allocator_(allocator) {}

LightPassWrapperBase::~LightPassWrapperBase() {
  renderer_.Reset();
  allocator_.Reset();
}

// Stores the wrapper's command token when the reference count shows that its last user is letting
// go. The threshold is kRefCountBias + 1 while a pool holds the wrapper, since the pool's own
// reference is counted too, and kRefCountBias otherwise, then only with an allocator. Both count
// and token must be read before the base Release, after which the object may no longer be this
// caller's to touch.
void LightPassWrapperBase::Release() {
  const int32_t count = GetRefCount();
  if (IsPoolHeld() ? count == kRefCountBias + 1 : count == kRefCountBias && allocator_ != nullptr) {
    StoreGlobalCommandToken(4, GetCommandToken());
  }
  PooledRenderObj::Release();
}

// Gives up the references taken for one draw. Overrides call their base version first and then
// reset their own, so a new member that holds a reference needs a Reset in its class's override or
// it keeps its target alive.
void LightPassWrapperBase::DropHeld() {
  renderer_.Reset();
  context_.Reset();
}

// Takes over the renderer's command token along with the renderer, which the error log in Render
// and Release read later. Setting the same renderer again copies nothing, and null leaves the old
// token in place.
void LightPassWrapperBase::SetRenderer(Renderer* renderer) {
  if (renderer == renderer_.Get()) return;
  renderer_ = renderer;
  if (renderer != nullptr) SetCommandToken(renderer->GetCommandToken());
}

void LightPassWrapperBase::SetFrameContext(PipelineContext* context) { context_ = context; }

// Draws the renderer once with this wrapper's pass variant. The order is fixed: settle the
// technique, update the descriptor, bind the renderer's parameters, bind the pipeline's, override
// states, draw, restore. The early returns lie before the first state override, so they have
// nothing to restore.
void LightPassWrapperBase::Render(RenderDrawParameter* parameter) {
  Renderer* renderer = renderer_.Get();
  if (renderer == nullptr || parameter == nullptr) return;
  RenderSystem* render_system = parameter->render_system;
  RenderManager* manager = render_system != nullptr ? render_system->GetRenderManager() : nullptr;
  RenderCommand* command = renderer->GetRenderCommand();
  if (manager == nullptr || command == nullptr) return;
  RenderStateDescr& descr = renderer->GetStateDescr();
  const uint64_t key = descr.GetTechniqueId();
  if (key != RenderStateDescr::kNoTechnique) {
    // Clears the pass bits of the key and puts this wrapper's selector there. The key may still
    // carry the selector of an earlier pass, as the descriptor belongs to the renderer and is
    // shared by its wrappers.
    const uint64_t wanted = (key & ~kTechniquePassMask) | pass_selector_;
    const uint64_t resolved = resolver_ != nullptr ? resolver_->Resolve(manager, wanted) : wanted;
    // A new key marks the technique changed, so the descriptor resolves it.
    if (resolved != key) descr.SetTechniqueId(resolved);
  }
  // Must follow the key change above, since the parameter set read next has to belong to the
  // resolved technique.
  if (!descr.Update(manager, command)) return;
  ShaderParameterSet* set = command->GetShaderParameterSet();
  parameter->technique_set = 1;
  parameter->technique = set->technique;
  PipelineContext* context = context_.Get();
  RenderParameter* frame = context != nullptr ? context->GetRenderParameter() : nullptr;
  // Written for each draw, in both directions, because the frame's parameter object is shared:
  // without the normal case a draw after a shadow or reflection draw would inherit its pass kind.
  if (frame != nullptr) {
    frame->pass_kind = (pass_id_ == kShadowPassId || pass_id_ == kReflectionPassId)
                           ? RenderParameter::kPassShadowOrReflection
                           : RenderParameter::kPassNormal;
  }
  if (!renderer->IsReady(parameter) || !renderer->BindParameters(parameter)) return;

  // BindPipeline fills the entries from the front and returns how many it used; the rest stay null
  // and are not passed on.
  Texture* textures[ShaderParameterSet::kMaxTextures] = {};
  uint32_t texture_count = 0;
  TechniquePass* pass = set->technique != nullptr ? set->technique->GetPass(0) : nullptr;
  ShaderProgram* program = pass != nullptr ? pass->GetProgram() : nullptr;
  if (program != nullptr && frame != nullptr) {
    texture_count = BindPipeline(frame, context, program, textures);
    command->SetPixelTextures(textures, texture_count);
  }
  // The set lives on the renderer's command and outlasts this draw, so the three states are
  // remembered here and written back at the end.
  BlendState* const held_blend = set->blend;
  RasterizerState* const held_rasterizer = set->rasterizer;
  DepthStencilState* const held_depth_stencil = set->depth_stencil;
  if (override_rasterizer != 0) {
    RasterizerDesc desc;
    if (held_rasterizer != nullptr) {
      desc = held_rasterizer->GetDesc();
      // Swaps which winding counts as the front and keeps the rest of the held description, cull
      // mode included: 0 becomes 1 and any other value becomes 0.
      desc.front_face = desc.front_face != 0 ? 0 : 1;
    } else {
      desc.cull_mode = 0;
      desc.front_face = 1;
    }
    set->rasterizer = manager->GetRasterizerState(desc);
  }
  // An explicit blend override wins over the reflection preset, which applies only in its absence.
  if (override_blend != 0) {
    BlendDesc desc;
    if (held_blend != nullptr) desc = held_blend->GetDesc();
    desc.enable = 0;
    set->blend = manager->GetBlendState(desc);
  } else if (DrawReflectionMode() == kReflectionGenerate) {
    set->blend = manager->GetBlendStateByIndex(kReflectionBlendPreset);
  }
  if (override_depth_stencil != 0) {
    DepthStencilDesc desc;
    if (held_depth_stencil != nullptr) desc = held_depth_stencil->GetDesc();
    // Turns off the stencil test of both faces; the depth fields of the held state are carried
    // over.
    desc.front.enable = 0;
    desc.back.enable = 0;
    set->depth_stencil = manager->GetDepthStencilState(desc);
  }
  const GPUOperateResult code = render_system->Render(command);
  // A failed draw is logged and nothing more. There is no return here, so the clean-up below also
  // runs after an error.
  if (code != 0) {
    const CommandToken& token = GetCommandToken();
    VITREL_LOGI(kLogTagCore, "%s render error code:%d id:%llu,tag:%llu,flag:%llu", LogName(), code,
                static_cast<unsigned long long>(token.key), static_cast<unsigned long long>(token.order),
                static_cast<unsigned long long>(token.flags));
  }
  // The pipeline textures and the overrides are this draw's only.
  command->SetPixelTextures(nullptr, 0);
  command->SetVertexTextures(nullptr, 0);
  // Without this step the next draw of the renderer would start from the overridden states. A
  // flipped front face, for example, would be flipped again from 1 back to 0.
  set->blend = held_blend;
  set->rasterizer = held_rasterizer;
  set->depth_stencil = held_depth_stencil;
}

LitWrapperBase::LitWrapperBase(RenderObjAllocator* allocator) : LightPassWrapperBase(allocator) {}

LitWrapperBase::~LitWrapperBase() = default;

void LitWrapperBase::DropHeld() {
  LightPassWrapperBase::DropHeld();
  for (SmartPtr<RenderTexture>& texture : textures_) texture.Reset();
  reflection_texture_.Reset();
  shadow_texture_.Reset();
}

// The stage uses slot 0 for occlusion, 1 for fog, 2 and 3 for the depth-normal inputs. An index
// outside 0-3 is ignored.
void LitWrapperBase::SetTexture(int32_t slot, RenderTexture* texture) {
  if (slot >= 0 && slot < 4) textures_[slot] = texture;
}

void LitWrapperBase::SetReflectionTexture(RenderTexture* texture) { reflection_texture_ = texture; }

// The texture is replaced even by null, while null `values` keep the colour set before.
void LitWrapperBase::SetShadowInputs(RenderTexture* texture, const float values[4]) {
  shadow_texture_ = texture;
  if (values != nullptr) memcpy(shadow_values_, values, sizeof shadow_values_);
}

PhongLightPassRenderObj::PhongLightPassRenderObj(RenderObjAllocator* allocator) : LitWrapperBase(allocator) {}

PhongLightPassRenderObj::~PhongLightPassRenderObj() = default;

void PhongLightPassRenderObj::DropHeld() {
  LitWrapperBase::DropHeld();
  directional_.Reset();
  for (SmartPtr<LightObj>& light : point_) light.Reset();
}

// Holds one light, so a second call replaces the first, unlike the Add methods, which append.
void PhongLightPassRenderObj::SetDirectionalLight(DirectionalLightObj* light) { directional_ = light; }

void PhongLightPassRenderObj::AddPointLight(LightObj* light) { LitAddLight(point_, &point_count_, light); }

FakeLightPassRenderObj::FakeLightPassRenderObj(RenderObjAllocator* allocator) : LightPassWrapperBase(allocator) {}

FakeLightPassRenderObj::~FakeLightPassRenderObj() = default;

LightPassRenderObj::LightPassRenderObj(RenderObjAllocator* allocator) : LitWrapperBase(allocator) {}

LightPassRenderObj::~LightPassRenderObj() = default;

void LightPassRenderObj::DropHeld() {
  LitWrapperBase::DropHeld();
  for (SmartPtr<LightObj>& light : directional_) light.Reset();
  for (SmartPtr<LightObj>& light : point_) light.Reset();
  for (SmartPtr<LightObj>& light : spot_) light.Reset();
}

void LightPassRenderObj::AddDirectionalLight(LightObj* light) { LitAddLight(directional_, &directional_count_, light); }
void LightPassRenderObj::AddPointLight(LightObj* light) { LitAddLight(point_, &point_count_, light); }
void LightPassRenderObj::AddSpotLight(LightObj* light) { LitAddLight(spot_, &spot_count_, light); }

// Checked against the number of lights gathered and not against the array size, so an index past
// the last one gives null instead of a stale entry.
LightObj* LightPassRenderObj::GetDirectionalLight(int32_t i) const {
  return i >= 0 && i < directional_count_ ? directional_[i].Get() : nullptr;
}
LightObj* LightPassRenderObj::GetPointLight(int32_t i) const {
  return i >= 0 && i < point_count_ ? point_[i].Get() : nullptr;
}
LightObj* LightPassRenderObj::GetSpotLight(int32_t i) const {
  return i >= 0 && i < spot_count_ ? spot_[i].Get() : nullptr;
}

// While a reflection is being generated the world matrix is multiplied with reflection_matrix; in
// other modes it is returned unchanged. Both shader stages are given this result, so they agree on
// positions.
Matrix4x4f LitWrapperBase::WorldTransform() const {
  const Matrix4x4f world = LitRendererWorld(renderer_.Get());
  if (reflection_.mode != kReflectionGenerate) return world;
  Matrix4x4f out;
  Matrix4x4f::Multiply(out, world, reflection_matrix);
  return out;
}

void LitWrapperBase::ReflectionConfig(float out[4]) const {
  float mode = 0.5f;
  if (reflection_.mode == kReflectionGenerate) {
    mode = 0.0f;
  } else if (reflection_.mode == kReflectionUse) {
    mode = reflection_texture_.Get() != nullptr ? 1.0f : 0.5f;
  }
  out[0] = mode;
  out[1] = reflection_.strength;
  out[2] = reflection_.height_range;
  out[3] = reflection_.fade;
}

// Reflection generation gets four zeros. Otherwise the fourth value is the wrapper's shadow flag
// as 0 or 1, so a renderer that receives no shadow passes the colour with a fourth value of 0.
void LitWrapperBase::ShadowColor(float out[4]) const {
  if (reflection_.mode == kReflectionGenerate) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    return;
  }
  // The shadow data's colour (r, g, b); its fourth value is not a channel.
  out[0] = shadow_values_[0];
  out[1] = shadow_values_[1];
  out[2] = shadow_values_[2];
  out[3] = shadow_flag != 0 ? 1.0f : 0.0f;
}

// Covers both an empty slot and a render texture that has no texture behind it.
Texture* LitWrapperBase::TextureOr(int32_t slot, Texture* fallback) const {
  Texture* texture = LitTextureOf(GetTexture(slot));
  return texture != nullptr ? texture : fallback;
}

namespace {

// The pipeline textures every lit wrapper lists in the same order: fog,
// shadow, occlusion, reflection atlas; `shadow` false binds the fallback
// for the shadow texture.
uint32_t LitListTextures(uint32_t f, PipelineContext* context, Texture* fog, Texture* shadow_texture,
                         bool shadow_wanted, Texture* occlusion, Texture* reflection, Texture** out) {
  // Packs textures without gaps: fog and occlusion alone take indices 0 and 1, and a wanted shadow
  // texture moves occlusion to 2. A wanted but missing texture is replaced by white, because
  // leaving it out would shift the ones after it.
  Texture* white = context->GetWhiteTexture();
  uint32_t n = 0;
  // The stage's fog input comes first, then the context's fog texture, then white.
  if ((f & kLitFeatureFog) != 0) out[n++] = fog != nullptr ? fog : LitFogTexture(context);
  if (shadow_wanted) out[n++] = shadow_texture != nullptr ? shadow_texture : white;
  if ((f & kLitFeatureSSAO) != 0) out[n++] = occlusion != nullptr ? occlusion : white;
  if ((f & kLitFeaturePlaneReflection) != 0) out[n++] = reflection != nullptr ? reflection : white;
  return n;
}

// The image-based lighting object of a renderer: its own when it carries
// one, else the frame's default.
IblShParameters* LitIblOf(Renderer* r, PipelineContext* context) {
  // The cast yields null for a renderer that carries no such object or one of another class. The
  // default may be null as well, which is why the BindPipeline methods test the result.
  IblShParameters* own = r != nullptr ? dynamic_cast<IblShParameters*>(r->GetIblObject()) : nullptr;
  return own != nullptr ? own : context->GetDefaultIbl();
}

// The frame's view and viewport blocks every lit stage opens with.
void LitWriteFrameBlocks(PipelineTableWriter* w, RenderParameter* p) {
  w->Block(p->GetVPMatrixBlock().GetBuffer());
  w->Block(p->GetViewportBlock().GetBuffer());
}

}  // namespace

// Vertex-stage end shared by the lit wrappers. A feature the program lacks has no member in its
// table, so its values are left out completely; a Skip here would push later values off by one.
void LitWrapperBase::WriteVertexReflectionFade(PipelineTableWriter* v, uint32_t f, const float reflection_config[4],
                                               const DistanceFadeRecord& fade) const {
  if ((f & kLitFeaturePlaneReflection) != 0) {
    v->Vec4(reflection_config);
    v->Float(reflection_.plane_height);
  }
  if ((f & kLitFeatureFadeAway) != 0) LitWriteFadeVertex(v, fade);
}

// Writes one member, and only for programs that LitDeclaresShadow accepts; the same test decides
// in ListInputTextures whether a shadow texture is listed.
void LitWrapperBase::WriteShadowColor(PipelineTableWriter* s, uint32_t f) const {
  if (!LitDeclaresShadow(f)) return;
  float shadow_color[4];
  ShadowColor(shadow_color);
  s->Vec4(shadow_color);
}

// Pixel-stage end shared by the lit wrappers: reflection, fade, the matrix for depth-normal input,
// then the bloom switch. It relies on a renderer being set, which Render checks before it calls
// BindPipeline.
void LitWrapperBase::WritePixelTail(PipelineTableWriter* s, uint32_t f, const float reflection_config[4],
                                    const DistanceFadeRecord& fade) const {
  Renderer* r = renderer_.Get();
  if ((f & kLitFeaturePlaneReflection) != 0) {
    s->Vec4(reflection_config);
    s->Vec2(reflection_.exponent, reflection_alpha_factor);
  }
  if ((f & kLitFeatureFadeAway) != 0) LitWriteFadePixel(s, fade);
  if (depth_normal_flag != 0) s->Mat4(r->GetOrCreateRenderState()->mvp_matrix);
  s->Float(LitEmissiveForBloom(r));
}

// Gathers the inputs LitListTextures packs. A reflection being generated passes no shadow texture,
// and occlusion is passed only when FinishLitWrapper raised the flag; the list then holds white in
// those places.
uint32_t LitWrapperBase::ListInputTextures(uint32_t f, PipelineContext* context, Texture** out) const {
  Texture* shadow_texture = reflection_.mode != kReflectionGenerate ? LitTextureOf(shadow_texture_.Get()) : nullptr;
  return LitListTextures(f, context, LitTextureOf(GetTexture(1)), shadow_texture, LitDeclaresShadow(f),
                         occlusion_flag != 0 ? LitTextureOf(GetTexture(0)) : nullptr,
                         LitTextureOf(reflection_texture_.Get()), out);
}

// Fills the vertex table, then the pixel table, then the texture list. Light data goes to one
// stage only: to the vertex table when the program has kLitFeatureLightVS, else to the pixel
// table. The feature mask comes from the program actually chosen, so a fallback variant is bound
// by its own layout and not by the one first wanted.
uint32_t PhongLightPassRenderObj::BindPipeline(RenderParameter* p, PipelineContext* context, ShaderProgram* program,
                                               Texture** textures) {
  const uint32_t f = program->GetPipelineFeatureMask();
  Renderer* r = renderer_.Get();
  const Matrix4x4f world = WorldTransform();
  float reflection_config[4];
  ReflectionConfig(reflection_config);
  UniformBuffer* direct = LitDirectLightBuffer(directional_.Get(), context);
  const DistanceFadeRecord& fade = LitFadeRecord(context, fade_index_);

  PipelineTableWriter v(LitPipelineTable(program, kVertexStage));
  LitWriteFrameBlocks(&v, p);
  IblShParameters* ibl = LitIblOf(r, context);
  UniformBuffer* sh_buffer = ibl != nullptr ? ibl->GetShBuffer() : nullptr;
  // The spherical-harmonics block follows its own feature bit, not the light one: it goes to the
  // vertex stage with kLitFeatureSHInVertex and otherwise to the pixel stage below.
  if (LitHas(f, kLitFeatureSHInVertex | kLitFeatureSHAmbient)) v.Block(sh_buffer);
  if (LitHas(f, kLitFeatureLightVS | kLitFeatureDirectLight)) v.Block(direct);
  v.Mat4(world.m);
  if (LitHas(f, kLitFeatureLightVS | kLitFeaturePointLights)) LitWriteLightArray(&v, point_, point_count_);
  WriteVertexReflectionFade(&v, f, reflection_config, fade);

  PipelineTableWriter s(LitPipelineTable(program, kPixelStage));
  LitWriteFrameBlocks(&s, p);
  s.Block(LitEnvironmentBuffer(r, context));
  if ((f & kLitFeatureSHAmbient) != 0 && (f & kLitFeatureSHInVertex) == 0) s.Block(sh_buffer);
  if ((f & kLitFeatureDirectLight) != 0 && (f & kLitFeatureLightVS) == 0) s.Block(direct);
  s.Mat4(world.m);
  // Written whenever ambient lighting is on, even if the harmonics block itself went to the vertex
  // stage. Without a lighting object the contribution is a neutral 1.
  if ((f & kLitFeatureSHAmbient) != 0) s.Float(ibl != nullptr ? ibl->GetAmbientContribution() : 1.0f);
  WriteShadowColor(&s, f);
  if ((f & kLitFeaturePointLights) != 0 && (f & kLitFeatureLightVS) == 0) LitWriteLightArray(&s, point_, point_count_);
  WritePixelTail(&s, f, reflection_config, fade);

  uint32_t n = ListInputTextures(f, context, textures);
  // These textures follow the shared ones, so their indices depend on how many of those the
  // program uses: with fog and shadow at 0 and 1, the first lands at 2.
  if (depth_normal_flag != 0) {
    textures[n++] = TextureOr(2, context->GetWhiteTexture());
    if ((f & kLitFeatureDepthNormal2) != 0) textures[n++] = TextureOr(3, context->GetWhiteTexture());
  }
  return n;
}

// Binds uniforms only and returns 0 textures. It uses the plain world matrix, as this wrapper does
// not derive from LitWrapperBase and has no reflection state.
uint32_t FakeLightPassRenderObj::BindPipeline(RenderParameter* p, PipelineContext* context, ShaderProgram* program,
                                              Texture** textures) {
  (void)textures;
  const uint32_t f = program->GetPipelineFeatureMask();
  const VPMatrixBlockData& vp = p->GetVPMatrixData();
  const ViewportBlockData& viewport = p->GetViewportData();
  const Matrix4x4f world = LitRendererWorld(renderer_.Get());
  FakeLightParameters* fake = context->GetFakeLightParameters();
  const FakeLightValues values = fake != nullptr ? fake->GetRenderValues() : FakeLightValues();
  // Three directions (four floats each), then the four colours: the colours
  // are the columns of "lightMatrix".
  const float* directions = values.values;
  // The three directions take 3 * 4 = 12 floats, so the matrix is read from floats 12 to 27.
  const float* light_matrix = values.values + 12;
  const DistanceFadeRecord& fade = LitFadeRecord(context, fade_index_);

  for (int32_t stage = kVertexStage; stage <= kPixelStage; ++stage) {
    PipelineTableWriter w(LitPipelineTable(program, stage));
    LitWriteFakeLitCamera(&w, vp, viewport, world.m);
    // The two stages place the fade differently: before the light matrix in the pixel table, after
    // the directions in the vertex table. Merging the two tests would misplace the values of one
    // stage.
    if (stage == kPixelStage && (f & kLitFeatureFadeAway) != 0) LitWriteFadePixel(&w, fade);
    w.Mat4(light_matrix);
    w.Vec4(directions);
    w.Vec4(directions + 4);
    w.Vec4(directions + 8);
    if (stage == kVertexStage && (f & kLitFeatureFadeAway) != 0) LitWriteFadeVertex(&w, fade);
  }
  return 0;
}

// The widest binding: several directional lights, point and spot lights, colour adjustment,
// image-based lighting and clustered buffers. As in the Phong version, the light arrays go to the
// stage that does the lighting, but the main light's block is also written to the pixel table when
// the vertex stage lights.
uint32_t LightPassRenderObj::BindPipeline(RenderParameter* p, PipelineContext* context, ShaderProgram* program,
                                          Texture** textures) {
  const uint32_t f = program->GetPipelineFeatureMask();
  Renderer* r = renderer_.Get();
  const Matrix4x4f world = WorldTransform();
  float reflection_config[4];
  ReflectionConfig(reflection_config);
  const DistanceFadeRecord& fade = LitFadeRecord(context, fade_index_);

  // The first main light feeds "PipelineDirectLight"; every other one (a
  // second main light too) is an auxiliary light, at most three.
  UniformBuffer* direct = nullptr;
  float aux[kMaxLights - 1][16] = {};
  int32_t aux_count = 0;
  if ((f & kLitFeatureDirectLight) != 0) {
    bool have_main = false;
    for (int32_t i = 0; i < directional_count_; ++i) {
      DirectionalLightObj* light = dynamic_cast<DirectionalLightObj*>(directional_[i].Get());
      // Take lights A, main M, main N and B in that order: M supplies the block, and A, N and B
      // become auxiliary records 0, 1 and 2. With four lights and no main one, the fourth finds
      // the three places taken and is dropped.
      if (!have_main && light != nullptr && light->IsMain()) {
        have_main = true;
        direct = LitDirectLightBuffer(light, context);
      } else if (aux_count < kMaxLights - 1) {
        memcpy(aux[aux_count++], &directional_[i]->RenderRecord(), kDirectLightBlockSize);
      }
    }
    // Reached when no main light was gathered, so the declared block still gets a buffer.
    if (direct == nullptr) direct = context->GetDefaultDirectLightBuffer();
  }
  // Fills two members, records and count. Two lights send 2 * 64 = 128 bytes; with none the record
  // member is skipped so that the count keeps its place.
  auto write_aux = [&](PipelineTableWriter* w) {
    if (aux_count > 0) {
      w->Data(aux, static_cast<uint32_t>(aux_count) * kDirectLightBlockSize);
    } else {
      w->Skip();
    }
    w->Int(aux_count);
  };
  // Up to six members: records, indices and count for point lights, then the same for spot lights,
  // each group only if the program declares it.
  auto write_arrays = [&](PipelineTableWriter* w) {
    if ((f & kLitFeaturePointLights) != 0) LitWriteLightArray(w, point_, point_count_);
    if ((f & kLitFeatureSpotLights) != 0) LitWriteLightArray(w, spot_, spot_count_);
  };

  PipelineTableWriter v(LitPipelineTable(program, kVertexStage));
  LitWriteFrameBlocks(&v, p);
  if (LitHas(f, kLitFeatureLightVS | kLitFeatureDirectLight)) v.Block(direct);
  v.Mat4(world.m);
  if ((f & kLitFeatureLightVS) != 0) {
    if (LitHas(f, kLitFeatureDirectLight | kLitFeatureAuxLights)) write_aux(&v);
    if ((f & kLitFeatureExtraLights) != 0) write_arrays(&v);
  }
  WriteVertexReflectionFade(&v, f, reflection_config, fade);

  PipelineTableWriter s(LitPipelineTable(program, kPixelStage));
  LitWriteFrameBlocks(&s, p);
  s.Block(LitEnvironmentBuffer(r, context));
  // The renderer's own colour adjustment has priority over the frame's default. While generating a
  // reflection the unit-exposure buffer of the same object is bound instead of the normal one.
  ColorAdjustmentParam* adjustment = dynamic_cast<ColorAdjustmentParam*>(r->GetColorAdjustmentObject());
  if (adjustment == nullptr) adjustment = context->GetDefaultColorAdjustment();
  if (adjustment != nullptr) {
    s.Block(reflection_.mode == kReflectionGenerate ? adjustment->GetUnitExposureBuffer() : adjustment->GetBuffer());
  } else {
    s.Skip();
  }
  if ((f & kLitFeatureDirectLight) != 0) s.Block(direct);
  IblShParameters* ibl = LitIblOf(r, context);
  if ((f & (kLitFeatureSHAmbient | kLitFeatureIBL | kLitFeatureIBLAlt)) != 0) {
    // A null buffer is passed on purpose: Block still moves past the member, so the values after
    // it stay in line.
    s.Block(ibl != nullptr ? ibl->GetIblBuffer() : nullptr);
    if ((f & (kLitFeatureIBL | kLitFeatureIBLAlt)) != 0 && (f & kLitFeatureThreeChannelSH) != 0) {
      s.Block(ibl != nullptr ? ibl->GetThreeChannelShBuffer() : nullptr);
    }
  }
  s.Mat4(world.m);
  s.Vec4(r->GetOrCreateRenderState()->light_material);
  if (LitHas(f, kLitFeatureDirectLight | kLitFeatureAuxLights) && (f & kLitFeatureLightVS) == 0) write_aux(&s);
  WriteShadowColor(&s, f);
  if ((f & kLitFeatureExtraLights) != 0 && (f & kLitFeatureLightVS) == 0) {
    // With clustering the per-renderer arrays are not written, and the light mask goes in their
    // place. The buffers cannot follow right here, because the table has the members of
    // WritePixelTail in between.
    if ((f & kLitFeatureClustered) != 0) {
      // Clustered shading: the light mask here, the clustered light
      // manager's three buffers after the bloom switch.
      if ((f & (kLitFeaturePointLights | kLitFeatureSpotLights)) != 0) s.Int(r->PipelineState().light_mask);
    } else {
      write_arrays(&s);
    }
  }
  WritePixelTail(&s, f, reflection_config, fade);
  // Same condition as the clustered branch above and it must stay so, or the mask and the buffers
  // would disagree about the layout. Without a manager the three members are passed over with
  // null.
  if ((f & kLitFeatureExtraLights) != 0 && (f & kLitFeatureLightVS) == 0 && (f & kLitFeatureClustered) != 0) {
    const ClusterLightManager* clusters = context->GetClusterLightManager();
    s.Storage(clusters != nullptr ? clusters->GetLightBuffer() : nullptr);
    s.Storage(clusters != nullptr ? clusters->GetIndexBuffer() : nullptr);
    s.Storage(clusters != nullptr ? clusters->GetParameterBuffer() : nullptr);
  }

  uint32_t n = ListInputTextures(f, context, textures);
  // The image-based light's cube maps (irradiance, then radiance), else the
  // frame's default cube map.
  Texture* cube = context->GetWhiteCubeTexture();
  // Used in place of a missing cube map; the plain white texture is the last resort when there is
  // no default cube.
  if (cube == nullptr) cube = context->GetWhiteTexture();
  // Ambient harmonics reserve two cube places and fill both with the default. Image-based lighting
  // uses two as well, except with three-channel harmonics, where the irradiance map is left out
  // and radiance moves up to the first place.
  if ((f & kLitFeatureSHAmbient) != 0) {
    textures[n++] = cube;
    textures[n++] = cube;
  } else if ((f & (kLitFeatureIBL | kLitFeatureIBLAlt)) != 0) {
    Texture* irradiance = ibl != nullptr && ibl->GetIrradianceCube() != nullptr ? ibl->GetIrradianceCube() : cube;
    Texture* radiance = ibl != nullptr && ibl->GetRadianceCube() != nullptr ? ibl->GetRadianceCube() : cube;
    if ((f & kLitFeatureThreeChannelSH) == 0) textures[n++] = irradiance;
    textures[n++] = radiance;
  }
  if (depth_normal_flag != 0) {
    textures[n++] = TextureOr(2, context->GetWhiteTexture());
    if ((f & kLitFeatureDepthNormal2) != 0) textures[n++] = TextureOr(3, context->GetWhiteTexture());
  }
  return n;
}

// --- gathering ----------------------------------------------------------------------------

void GatherLights(LightList* list, PhongLightPassRenderObj* wrapper, Renderer* renderer, bool test_bounds,
                  bool shadow) {
  // The public overloads name the two wrapper types, which lets the gathering templates stay
  // private to this source.
  LitGatherList(list, wrapper, renderer, test_bounds, shadow);
}

void GatherLights(LightList* list, LightPassRenderObj* wrapper, Renderer* renderer, bool test_bounds, bool shadow) {
  LitGatherList(list, wrapper, renderer, test_bounds, shadow);
}

void GatherLights(const std::vector<SmartPtr<LightObj>>& lights, PhongLightPassRenderObj* wrapper, Renderer* renderer,
                  bool test_bounds, bool shadow) {
  LitGatherVector(lights, wrapper, renderer, test_bounds, shadow);
}

void GatherLights(const std::vector<SmartPtr<LightObj>>& lights, LightPassRenderObj* wrapper, Renderer* renderer,
                  bool test_bounds, bool shadow) {
  LitGatherVector(lights, wrapper, renderer, test_bounds, shadow);
}

// --- light-pass stage -----------------------------------------------------------------------

LightPassStage::LightPassStage(int32_t pass_id) : pass_id_(pass_id) {
  SetId(pass_id);
  // One allocator for each light pass kind; the Setup methods index the array with the
  // LightPassKind value.
  for (SmartPtr<RenderObjAllocator>& allocator : allocators_) {
    allocator = MakeSmart<RenderObjAllocator>(RenderObjAllocator::kLightPassCapacity);
  }
}

LightPassStage::~LightPassStage() {
  // Pools are cleared before the allocators are let go, because the pooled wrappers were made with
  // them. The slots below are borrowed pointers and are merely forgotten.
  full_pool_.Clear();
  phong_pool_.Clear();
  fake_pool_.Clear();
  for (SmartPtr<RenderObjAllocator>& allocator : allocators_) allocator.Reset();
  frame_target_slot_ = nullptr;
  context_slot_ = nullptr;
  for (const TextureSlot*& input : inputs_) input = nullptr;
  settings_slot_ = nullptr;
}

// Stores the address of the slot, not the texture in it. Input reads the slot anew on each call
// and so sees a texture that was exchanged later, but the slot must live as long as the stage uses
// it.
void LightPassStage::SetInputSlot(int32_t input, const TextureSlot* slot) {
  if (input >= 0 && input < 4) inputs_[input] = slot;
}

// The connected slot has priority; an unconnected or empty one falls back to the stage's own
// context, which may be null and is tested by the callers.
PipelineContext* LightPassStage::GetFrameContext() const {
  if (context_slot_ != nullptr && *context_slot_ != nullptr) return context_slot_->Get();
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

// Sets the wrapper's depth to the distance from the eye to the box's bounding sphere. With the eye
// at the origin and a box from (7, -4, 0) to (13, 4, 0), the centre is 10 away and the half
// diagonal is 5, so the depth is 5. Inside the sphere it is negative. With no camera or an empty
// box the depth is left unchanged.
void LightPassStage::SetViewDistance(RenderObj* wrapper, Renderer* renderer) const {
  PipelineContext* context = GetFrameContext();
  Camera* camera = context != nullptr ? context->GetCamera() : nullptr;
  if (camera == nullptr) return;
  const AABBox3d& box = renderer->GetBoundingBox();
  // An empty box has no centre to measure to.
  if (box.minimum.x > box.maximum.x || box.minimum.y > box.maximum.y || box.minimum.z > box.maximum.z) return;
  const Vector3d origin = camera->GetOrigin();
  const Vector3f& eye = camera->GetEyePosition();
  // The sum is formed in double because the origin can be large; the result is narrowed to float
  // only once it is a distance.
  const Vector3d eye_world(origin.x + eye.x, origin.y + eye.y, origin.z + eye.z);
  const Vector3d centre((box.minimum.x + box.maximum.x) * 0.5, (box.minimum.y + box.maximum.y) * 0.5,
                        (box.minimum.z + box.maximum.z) * 0.5);
  const Vector3d half_diagonal((box.maximum.x - box.minimum.x) * 0.5, (box.maximum.y - box.minimum.y) * 0.5,
                               (box.maximum.z - box.minimum.z) * 0.5);
  const Vector3d d = centre - eye_world;
  const double distance = sqrt(Vector3d::Dot(d, d)) - sqrt(Vector3d::Dot(half_diagonal, half_diagonal));
  wrapper->SetDepth(static_cast<float>(distance));
}

// Routes one renderer: skip it, submit it directly, or wrap it by technique kind. A renderer that
// is not flagged as lit is submitted as it is, without a wrapper. `defaults` stands in for missing
// pipeline state and lives until the Setup call returns.
void LightPassStage::DispatchRenderer(Renderer* renderer) {
  if (renderer == nullptr) return;
  RendererPipelineState defaults;
  RendererPipelineState* held = PipelineStateOf(renderer);
  const RendererPipelineState& state = held != nullptr ? *held : defaults;
  if ((renderer->GetFlagWord() & kRendererNoLightPass) != 0) return;
  // The culling result counts only while `enabled` is set; a stale `culled` value is ignored
  // otherwise.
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

// Common start of the three wrapper kinds. It must run before a selector is chosen, because
// SetViewDistance stores the depth that ChoosePassSelector compares with the limit.
void LightPassStage::BeginWrapper(LightPassWrapperBase* w, Renderer* renderer, const RendererPipelineState& state,
                                  PipelineContext* context) {
  w->SetRenderer(renderer);
  w->SetPassId(id_);
  w->SetFogIndex(state.fog_index);
  SetViewDistance(w, renderer);
  if (context != nullptr) {
    w->SetResolver(context->GetPassVariantResolver());
    w->SetFrameContext(context);
  }
}

// Adds the inputs that depend on renderer flags and then submits. It takes the wrapper by value
// and moves it on, so callers must not use theirs afterwards.
void LightPassStage::FinishLitWrapper(SmartPtr<LitWrapperBase> w, uint32_t flags) {
  // A reflecting renderer samples the frame's planar reflection, when the
  // reflection stage made one (not in the reflection pass itself, nor for
  // the unlit variant).
  PipelineContext* context = GetFrameContext();
  if ((flags & kRendererReceivesReflection) != 0 && (flags & kRendererUnlitPass) == 0 && id_ != kReflectionPassId &&
      context != nullptr) {
    const LightStageSettings& settings = Settings();
    ReflectionRecord& record = context->GetReflectionRecord();
    // The plane is published even when no reflection texture exists yet; only the wrapper's setup
    // below depends on the texture.
    record.Publish(settings.reflection_plane);
    if (RenderTexture* texture = record.GetTexture()) {
      RendererPipelineState* state = PipelineStateOf(w->GetRenderer());
      LightPassReflection& r = w->Reflection();
      w->SetReflectionTexture(texture);
      r.mode = kReflectionUse;
      r.strength = state != nullptr ? state->reflection_strength : 0.0f;
      r.height_range = settings.reflection_height_range;
      r.plane_height = settings.reflection_plane[3];
      // The setting is a percentage here: 50 becomes a fade of 0.5.
      r.fade = settings.reflection_strength * 0.01f;
      r.exponent = settings.reflection_exponent;
    }
  }
  if ((flags & kRendererDepthNormalInputs) != 0) {
    w->depth_normal_flag = 1;
    w->SetTexture(2, Input(kLightPassInputDepthNormal));
    w->SetTexture(3, Input(kLightPassInputDepthNormal2));
    // Replaces the selector that SelectLitPass chose, the unlit one included, so this step has to
    // come after it.
    w->SetPassSelector(kPassDepthNormal);
  }
  // Only a frame that runs the occlusion stage has drawn its texture: in
  // others a receiver samples none (white, no occlusion).
  const bool occlusion_drawn = context != nullptr && (*context->GetFeatureWord() & kPipelineFeatureOcclusion) != 0;
  w->occlusion_flag = (flags & kRendererReceivesOcclusion) != 0 && occlusion_drawn ? 1 : 0;
  SubmitCreated(std::move(w));
}

// Sets the early textures and the selector; the result says whether lights should be gathered. For
// an unlit renderer it returns false and leaves `*selector` untouched, which is why SetupLit
// starts it at 0.
bool LightPassStage::SelectLitPass(LitWrapperBase* w, LightPassKind kind, uint32_t flags,
                                   const RendererPipelineState& state, bool clustered, uint32_t* selector) {
  w->SetTexture(0, Input(kLightPassInputOcclusion));
  if ((flags & kRendererUnlitPass) != 0) {
    w->SetPassSelector(kPassLightUnlit);
    return false;
  }
  *selector =
      ChoosePassSelector(kind, flags, state.lighting, w->GetDepth(), Settings().fragment_light_distance, clustered);
  w->SetPassSelector(*selector);
  // Planar reflection textures come from the reflection stage; without
  // one the wrapper keeps reflection mode 0.
  w->SetTexture(1, Input(kLightPassInputFog));
  return true;
}

namespace {

// The frame's lights a lit wrapper gathers: the directional ones, then the
// configured and sorted ones; a clustered frame binds the clustered light
// buffer for selector 16 instead, and per-vertex variants take the sorted
// lights themselves.
template <class Wrapper>
void LitGatherFrameLights(PipelineContext* context, Wrapper* w, Renderer* renderer, uint32_t flags, bool clustered,
                          uint32_t selector) {
  // The gathering order is also the priority: each light array holds four, so directional lights
  // come first, and configured point lights take places before sorted ones.
  const bool shadow = (flags & kRendererReceivesShadow) != 0;
  GatherLights(context->GetFrameDirectionalLights(), w, renderer, true, shadow);
  if (!clustered) {
    GatherLights(context->GetFrameConfiguredLights(), w, renderer, true, shadow);
    GatherLights(context->GetSortedLights(), w, renderer, true, shadow);
  } else if (selector != kPassLightClustered) {
    GatherLights(context->GetSortedLights(), w, renderer, true, shadow);
  }
}

}  // namespace

// Shared path of the Phong and full kinds: make, begin, select, gather, finish. Each step uses
// results of the one before. `w` is a plain pointer into `made` and must not be used after the
// move at the end.
template <class Wrapper>
void LightPassStage::SetupLit(RenderObjPool<Wrapper>& pool, LightPassKind kind, Renderer* renderer,
                              const RendererPipelineState& state, bool clustered) {
  PipelineContext* context = GetFrameContext();
  SmartPtr<Wrapper> made = pool.Make(allocators_[kind]->MarkUsed());
  Wrapper* w = made.Get();
  BeginWrapper(w, renderer, state, context);
  const uint32_t flags = renderer->GetFlagWord();
  uint32_t selector = 0;
  if (SelectLitPass(w, kind, flags, state, clustered, &selector) && context != nullptr) {
    LitGatherFrameLights(context, w, renderer, flags, clustered, selector);
  }
  FinishLitWrapper(std::move(made), flags);
}

// Passes false for clustering even in a clustered frame, so Phong renderers gather the configured
// and sorted lights themselves.
void LightPassStage::SetupPhong(Renderer* renderer, const RendererPipelineState& state) {
  SetupLit(phong_pool_, kLightPassPhong, renderer, state, false);
}

// Needs neither lights nor input textures, since its light values come from the context's
// fake-light parameters at draw time. It therefore skips SelectLitPass and FinishLitWrapper.
void LightPassStage::SetupFake(Renderer* renderer, const RendererPipelineState& state) {
  PipelineContext* context = GetFrameContext();
  SmartPtr<FakeLightPassRenderObj> w = fake_pool_.Make(allocators_[kLightPassFake]->MarkUsed());
  BeginWrapper(w.Get(), renderer, state, context);
  w->SetPassSelector(ChoosePassSelector(kLightPassFake, renderer->GetFlagWord(), state.lighting, w->GetDepth(),
                                        Settings().fragment_light_distance, false));
  SubmitCreated(std::move(w));
}

void LightPassStage::SetupFull(Renderer* renderer, const RendererPipelineState& state) {
  PipelineContext* context = GetFrameContext();
  // A missing context counts as not clustered; SetupLit then gathers no lights at all.
  SetupLit(full_pool_, kLightPassFull, renderer, state, context != nullptr && context->IsClusterLighting());
}

}  // namespace vitrel

namespace vitrel {

// --- custom lit pass stage -----------------------------------------------------------------

CustomLightPassStage::CustomLightPassStage(CustomPass* pass, RefQueue<Renderer>* renderers)
    : LightPassStage(0), pass_(pass), renderers_(renderers) {}

// Both pointers are borrowed, so they are cleared and not released.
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

// Dispatches the queued renderers with the queue locked, then empties the queue, so a renderer has
// to be queued again for the next run. Null entries are tolerated by DispatchRenderer.
void CustomLightPassStage::Run() {
  if (renderers_ == nullptr) return;
  renderers_->Lock();
  for (const SmartPtr<Renderer>& renderer : renderers_->Items()) DispatchRenderer(renderer.Get());
  renderers_->Unlock();
  renderers_->Clear();
}

// Any stage value other than kVertexStage selects the pixel shader. A missing shader gives a null
// table, with which the writer's calls do nothing.
ShaderParameter* LitPipelineTable(ShaderProgram* program, int32_t stage) {
  Shader* shader = stage == kVertexStage ? static_cast<Shader*>(program->GetVertexShader())
                                         : static_cast<Shader*>(program->GetPixelShader());
  return shader != nullptr ? shader->GetParameter(kShaderSetPipeline) : nullptr;
}

// Next runs before the checks, so the cursor moves on even if nothing is bound. cursor_ - 1 is
// thus the member just visited. A null buffer leaves the table's earlier reference in place.
void PipelineTableWriter::Block(UniformBuffer* buffer) {
  const ShaderMember* m = Next();
  if (m == nullptr || m->type != kShaderParamTexture || m->object_index < 0 || buffer == nullptr) return;
  table_->SetBlockReference(cursor_ - 1, buffer);
}

void PipelineTableWriter::Storage(RecycleObject* buffer) {
  const ShaderMember* m = Next();
  if (m == nullptr || m->type != kShaderParamBuffer || m->object_index < 0 || buffer == nullptr) return;
  // Addressed by the member's object index, whereas blocks and plain values use the member's
  // position.
  table_->SetBoundBuffer(static_cast<uint32_t>(m->object_index), buffer);
}

void PipelineTableWriter::Data(const void* value, uint32_t bytes) {
  const ShaderMember* m = Next();
  // Refuses the two object types, so that plain bytes do not end up in a member that stands for a
  // buffer or texture.
  if (m == nullptr || m->type == kShaderParamTexture || m->type == kShaderParamBuffer) return;
  table_->SetMember(cursor_ - 1, value, bytes);
}

// Advances by one on each call with a table, even past the end: with three members the fourth call
// gets index 3 and returns null, which the callers treat as nothing to write. Values are matched
// by position alone, so one forgotten call shifts everything after it.
const ShaderMember* PipelineTableWriter::Next() {
  if (table_ == nullptr) return nullptr;
  const uint32_t index = cursor_++;
  return index < table_->GetMemberCount() ? &table_->GetMember(index) : nullptr;
}

}  // namespace vitrel
