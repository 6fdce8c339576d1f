/*
 * Runs custom and glTF model entities from raw bytes to drawable, pickable objects. SetData copies
 * the bytes into a holder and moves the target resource from no data to data ready; parsing then
 * happens at once or in a task queued by HandleModelResourceState, which also commits parsed
 * resources to the framework's queue. A pending resource takes precedence over the current one for
 * new data, and the custom entity promotes it once it is ready. Effects are created on demand and
 * kept per entity. Bounding boxes feed the visibility test, which in turn gates hit testing.
 */
#include "map_base/models/map_model_entity.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "map_base/common/common_scene.h"
#include "map_base/core/effect/view_parameters.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/core/layout/effect_creator_tables.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/custom_model_api.h"
#include "map_base/core/param/view_services.h"
#include "map_base/core/style/light_shadow_style.h"
#include "map_base/models/custom_model_parser.h"
#include "map_base/models/model_async_task.h"
#include "map_base/models/model_constants.h"
#include "map_base/models/model_renderers.h"
#include "map_base/pick/pick_controler.h"
#include "model/dat_parser.h"
#include "model/gltf_parser.h"
#include "model/gltf_resource.h"
#include "model/model_log.h"
#include "model/model_names.h"
#include "model/model_parser_param.h"
#include "qtk/geo_converter.h"
#include "render/base/log.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/math/camera.h"
#include "render/math/math.h"

namespace maco {

namespace {

// Framework mode values under which glTF models use the plain looks.
bool IsPlainMode(int32_t mode) { return mode == 0 || mode == 2 || mode == 7; }

// The light style the pick controller holds for `pick_id` at the current
// zoom, when the lit effects are on; else null.
vitrel::SmartPtr<LightShadowStyle> LitPickStyle(vitrel::Framework* framework, int32_t pick_id) {
  // Tested first so that no controller lookup is made while the lit effects are off.
  if ((FrameworkIntState(framework, kStateRenderEffectWord) & kRenderEffectLitBit) == 0) return nullptr;
  vitrel::SmartPtr<PickControler> picker = PickControler::Find(framework);
  if (!picker) return nullptr;
  // The zoom is cut to a whole level, so 17.9 asks for the style of level 17.
  return picker->GetPickResult(pick_id, static_cast<int32_t>(FrameworkFloatState(framework, kStateZoomLevel)));
}

// Creates the effect of (key, kind) once through the view's effect factory.
vitrel::SmartPtr<vitrel::RefCounted> EnsureEffect(vitrel::Framework* framework, int32_t key, int32_t kind,
                                                  vitrel::SmartPtr<vitrel::RefCounted>* slot) {
  if (*slot) return *slot;
  vitrel::SmartPtr<StyleObjectCreator> factory = StyleObjectCreator::Find(FindComponentTable(framework));
  // Without a factory the slot stays null and null is returned; a later call then tries again.
  if (factory) *slot = factory->CreateEffect(key, kind, 0);
  return *slot;
}

// Gives 0 for a null resource or one that is not a custom model.
int32_t ResourceKind(vitrel::GraphicsResource* resource) {
  auto* custom = dynamic_cast<CustomModelResource*>(resource);
  return custom != nullptr ? custom->GetKindWord() : 0;
}

void TransformPoint(const double m[16], const double in[3], double out[3]) {
  // The matrix is read column by column with the translation in m[12] to m[14], and the point's
  // fourth component is taken as 1. `in` and `out` must be different arrays, since `in` is still
  // read after out[0] is written.
  for (int i = 0; i < 3; ++i) out[i] = m[i] * in[0] + m[4 + i] * in[1] + m[8 + i] * in[2] + m[12 + i];
}

// Ray against box (slab test), in floats.
bool RayHitsBox(const float origin[3], const float direction[3], const float min[3], const float max[3]) {
  float t_near = -3.4e38f;
  float t_far = 3.4e38f;
  for (int i = 0; i < 3; ++i) {
    // A ray nearly parallel to this pair of planes would divide by almost zero. It can hit only if
    // its origin already lies between them, and the axis then sets no limit on t.
    if (fabsf(direction[i]) < 1e-12f) {
      if (origin[i] < min[i] || origin[i] > max[i]) return false;
      continue;
    }
    float t0 = (min[i] - origin[i]) / direction[i];
    float t1 = (max[i] - origin[i]) / direction[i];
    // A negative direction meets the far plane first. From origin 5 with direction -1, a box from
    // 1 to 2 gives 4 and 3, which must become 3 and 4.
    if (t0 > t1) std::swap(t0, t1);
    t_near = std::max(t_near, t0);
    t_far = std::min(t_far, t1);
    // The spans of the axes no longer overlap, so the ray leaves one slab before it enters
    // another.
    if (t_near > t_far) return false;
  }
  // A box wholly behind the origin has a negative t_far and is a miss. An origin inside the box is
  // a hit, since t_far is then not negative.
  return t_far >= 0.0f;
}

// Runs `parser` over the entity's held data into `resource`.
bool ParseHeldData(vitrel::Framework* framework, vitrel::GraphicsResource* resource, ModelDataHolder* holder,
                   vitrel::Parser* parser, md::ModelParserParam* options) {
  vitrel::ParserParameter param;
  param.framework = framework;
  param.resource = resource;
  const vitrel::DataBlock& block = holder->Block();
  // An empty block reaches the parser as a null pointer with count 0, never as one without the
  // other.
  const bool has_bytes = block.data() != nullptr && block.size() != 0;
  // The parameter points into the held block, so the holder must keep its bytes until Parse
  // returns.
  param.bytes = has_bytes ? static_cast<const uint8_t*>(block.data()) : nullptr;
  param.byte_count = has_bytes ? static_cast<int32_t>(block.size()) : 0;
  param.auxiliary = options;
  return parser->Parse(&param) != nullptr;
}

// Parses the held data (`holder`, may be null) into `target` at once with
// the entity's parser: state parsed, else no data (`failure` logged); the
// held block is let go either way. True when parsed.
bool ParseHeldDataNow(renderer::ModelEntity* entity, vitrel::Framework* framework, vitrel::GraphicsResource* target,
                      ModelDataHolder* holder, md::ModelParserParam* options, const char* failure) {
  vitrel::SmartPtr<vitrel::Parser> parser = entity->CreateParser();
  const bool ok = holder != nullptr && ParseHeldData(framework, target, holder, parser.Get(), options);
  if (ok) {
    target->SetState(kModelStateParsed);
  } else {
    // Going back to no data lets KeepModelData accept a new block for this resource after a
    // failure.
    target->SetState(kModelStateNoData);
    MD_REPORT(kModelLogModule, kModelLogTagCustom, "[this=%p]%s", static_cast<void*>(entity), failure);
  }
  // Must follow the parse, which reads these bytes. The holder object itself stays with the
  // entity.
  if (holder != nullptr) holder->Block().Release();
  return ok;
}

}  // namespace

int32_t ModelFrameworkMode(vitrel::Framework* framework) {
  const CoreUserParameter* parameter = GetCoreUserParameter(framework);
  // Callers get the default view kind when there is no user parameter, so they need no null check.
  return parameter != nullptr ? parameter->GetSceneValue() : CoreUserParameter::kDefaultViewKind;
}

// Acts on two states, parsed and data ready, and leaves a resource in another state alone.
void HandleModelResourceState(renderer::ModelEntity* entity, vitrel::Framework* framework,
                              vitrel::GraphicsResource* resource) {
  if (resource == nullptr || framework == nullptr) return;
  const int32_t state = resource->GetState();
  if (state == kModelStateParsed) {
    if (vitrel::ResourceQueue* queue = framework->GetResourceQueue()) queue->Commit(resource, false);
    // Asks for one more frame along with the commit, so the view does not stay idle after new
    // content arrives.
    if (CoreUserParameter* parameter = GetCoreUserParameter(framework)) parameter->RequireRenderFrames(1);
  } else if (state == kModelStateDataReady) {
    zrc::AsyncTaskProxyTable* table = framework->GetTaskProxyTable();
    vitrel::SmartPtr<vitrel::Task> proxy = table != nullptr ? table->getProxy(kModelTaskProxyKey) : nullptr;
    ModelDataHolder* holder = entity->GetDataHolder();
    // Checked before a task is built. The resource stays in the data ready state, so a later call
    // can try again once a proxy and bytes are there.
    if (!proxy || holder == nullptr || holder->Block().data() == nullptr || holder->Block().size() == 0) return;
    auto task = vitrel::SmartPtr<ModelAsyncTask>::Adopt(
        new ModelAsyncTask(ResourceKind(resource), framework, kModelTaskPriority));
    task->AddResource(resource);
    // The task is handed the holder and not the caller's block, which may already be gone when the
    // task runs.
    task->SetDataHolder(holder);
    vitrel::SmartPtr<vitrel::Parser> parser = entity->CreateParser();
    task->SetParser(parser.Get());
    zrc::AsyncTaskProxy::addTaskIfRunning(proxy.Get(), task.Get());
  }
}

bool ModelPositionToWorld(int32_t mode, const double in[3], double out[3]) {
  // NaN and infinity are refused first, because NaN would pass the range comparisons below.
  if (in == nullptr || !(isfinite(in[0]) && isfinite(in[1]) && isfinite(in[2]))) return false;
  const bool geographic = mode == kModelCoordLonLat || mode == kModelCoordSphere;
  // Range limits apply to the two longitude/latitude modes; world coordinates may take any finite
  // value.
  if (geographic && (fabs(in[0]) > kModelMaxLongitude || fabs(in[1]) > kModelMaxLatitude)) return false;
  switch (mode) {
    case kModelCoordLonLat:
      veld::GeoConverter::Instance()->LonLatToPixel20(in[0], in[1], out[0], out[1]);
      // The height is scaled separately because the pixel conversion covers x and y alone.
      out[2] = in[2] * kModelCentimetre * kModelWorldUnitsPerMetre;
      break;
    case kModelCoordSphere:
      veld::LonLatToSphere(in[0], in[1], in[2], kModelEarthRadius, out[0], out[1], out[2]);
      break;
    case kModelCoordWorld:
      for (int i = 0; i < 3; ++i) out[i] = in[i];
      break;
    default:
      return false;
  }
  // Finite input can still overflow in the conversion. `out` may have been written when this
  // returns false, so callers must not use it then.
  return isfinite(out[0]) && isfinite(out[1]) && isfinite(out[2]);
}

// Keeps the position as given in `given_` beside the converted one passed to the base class. A
// later change of mode therefore starts from the caller's numbers and not from an already
// converted result.
bool ModelTransformController::Set(int32_t mode, const double* position) {
  if (position == nullptr) {
    // The mode alone: the given position is read again in the new mode.
    double world[3];
    // The numbers are reinterpreted, not converted: a given (10, 20, 0) becomes world point (10,
    // 20, 0) when the mode changes to world.
    if (!ModelPositionToWorld(mode, given_, world)) return false;
    return renderer::TransformController::Set(mode, world);
  }
  double world[3];
  if (!ModelPositionToWorld(mode, position, world)) return false;
  if (!renderer::TransformController::Set(mode, world)) return false;
  // Stored last, so a position refused by the conversion or by the base class leaves the earlier
  // one in place.
  for (int i = 0; i < 3; ++i) given_[i] = position[i];
  return true;
}

// Returns the resource that new data is meant for, or null if there is none. A non-null result
// does not mean the data was taken: callers must check for the data ready state.
vitrel::GraphicsResource* KeepModelData(vitrel::SmartPtr<vitrel::GraphicsResource>* current,
                                        vitrel::SmartPtr<vitrel::GraphicsResource>* pending,
                                        vitrel::SmartPtr<ModelDataHolder>* holder, vitrel::DataBlock* data) {
  vitrel::GraphicsResource* target = *pending ? pending->Get() : current->Get();
  if (target == nullptr) return nullptr;
  // A resource that already has data or is past that stage keeps it, and the new block is ignored.
  if (target->GetState() != kModelStateNoData || data == nullptr || data->data() == nullptr || data->size() == 0) {
    return target;
  }
  // The held copy is the entity's own: a parse task may run long after the
  // caller's block is gone.
  auto fresh = vitrel::SmartPtr<ModelDataHolder>::Adopt(new ModelDataHolder());
  // If the copy fails, the old holder and the no data state are both left as they were.
  if (!fresh->Block().SetData(data->data(), data->size(), vitrel::kDataBlockCopy)) return target;
  *holder = fresh;
  // Set after the holder is in place, because this state tells later steps that there are bytes to
  // parse.
  target->SetState(kModelStateDataReady);
  return target;
}

vitrel::GraphicsResource* MapModelEntityBase::KeepData(vitrel::DataBlock* data) {
  return KeepModelData(&current_, &pending_, &data_holder_, data);
}

// --- custom models -------------------------------------------------------------

CustomModelEntity::CustomModelEntity() : style_(vitrel::SmartPtr<ModelStyleState>::Adopt(new ModelStyleState())) {}

// Resources are reference counted and may outlive the entity, so a back pointer to it has to be
// cleared here. One that already points to another entity is left alone.
CustomModelEntity::~CustomModelEntity() {
  for (vitrel::GraphicsResource* r : {current_.Get(), pending_.Get()}) {
    if (auto* custom = dynamic_cast<CustomModelResource*>(r)) {
      if (custom->GetAttachedEntity() == this) custom->AttachEntity(nullptr);
    }
  }
}

vitrel::SmartPtr<vitrel::GraphicsResource> CustomModelEntity::CreateResource() {
  auto resource = vitrel::SmartPtr<CustomModelResource>::Adopt(new CustomModelResource());
  // ResourceKind reads this word back when a parse task is created for the resource.
  resource->SetKindWord(kCustomModelResourceKind);
  resource->SetTraceId(trace_id_);
  return resource;
}

// One material serves the whole entity: the mesh name is ignored and a second call replaces the
// first material.
bool CustomModelEntity::SetMeshMaterial(const char* name, vitrel::RefCounted* material) {
  (void)name;
  material_ = material;
  return true;
}

vitrel::SmartPtr<vitrel::RefCounted> CustomModelEntity::CreateRenderEffects(vitrel::Framework* framework,
                                                                            int32_t pick_id) {
  // A lit style for the pick id selects the light effect; if that effect cannot be created, the
  // plain one is used. Each has its own slot, so switching between them creates nothing anew.
  if (LitPickStyle(framework, pick_id)) {
    if (vitrel::SmartPtr<vitrel::RefCounted> effect =
            EnsureEffect(framework, kCustomModelEffectKey, kCustomModelLightEffectKind, &light_effect_)) {
      return effect;
    }
  }
  return EnsureEffect(framework, kCustomModelEffectKey, kCustomModelPlainEffectKind, &plain_effect_);
}

void CustomModelEntity::Update(vitrel::Framework* framework) {
  renderer::ModelEntity::Update(framework);
  if (!pending_) return;
  // Runs before the state test, so a resource that becomes ready during this call is promoted in
  // the same update.
  OnResourceState(framework, pending_.Get());
  if (pending_->GetState() == kModelStateReady) {
    // Until this point `current_` stays in use, which keeps the old model available while its
    // replacement loads.
    current_ = pending_;
    pending_ = nullptr;
  }
}

// Builds a new parser on each call, so a queued task and an immediate parse do not share one.
vitrel::SmartPtr<vitrel::Parser> CustomModelEntity::CreateParser() {
  auto parser = vitrel::SmartPtr<md::DATParser>::Adopt(new md::DATParser());
  auto obj = vitrel::SmartPtr<CustomModelParser>::Adopt(new CustomModelParser());
  parser->RegisterParser(md::kSegmentObj, obj.Get());
  return parser;
}

bool CustomModelEntity::SetData(vitrel::Framework* framework, vitrel::DataBlock* data) {
  (void)framework;
  vitrel::GraphicsResource* target = KeepData(data);
  // With asynchronous parsing this returns false even though the data was kept. True means the
  // data was parsed during this call.
  if (IsAsyncParse() || target == nullptr || target->GetState() != kModelStateDataReady) return false;
  md::ModelParserParam options;
  options.generate_tangents = true;
  options.keep_compressed_textures = true;
  // The parse is run without a framework, so the parameter's framework field is null for custom
  // models.
  return ParseHeldDataNow(this, nullptr, target, data_holder_.Get(), &options, "CustomModelParser::DoParse error.");
}

bool CustomModelEntity::GetBoundingBox(double min[3], double max[3], bool world) {
  auto* resource = dynamic_cast<CustomModelResource*>(current_.Get());
  if (resource == nullptr) return false;
  // The box starts inverted so that the first object replaces both ends. If no object has groups,
  // these starting values are returned, together with true.
  double lo[3] = {kModelBoxEmpty, kModelBoxEmpty, kModelBoxEmpty};
  double hi[3] = {-kModelBoxEmpty, -kModelBoxEmpty, -kModelBoxEmpty};
  double matrix[16];
  if (world) {
    // Needed before `transform_` is read on the next line.
    EnsureTransform();
    transform_->GetWorldMatrix(scale_, matrix);
  }
  CZvMqoModelResource* model = resource->EnsureModelResource();
  for (const auto& [index, object] : model->Objects()) {
    (void)index;
    // Objects without groups are left out so that their bounds do not stretch the box.
    if (object.groups.empty()) continue;
    double a[3] = {object.min[0], object.min[1], object.min[2]};
    double b[3] = {object.max[0], object.max[1], object.max[2]};
    if (world) {
      double ta[3];
      double tb[3];
      TransformPoint(matrix, a, ta);
      TransformPoint(matrix, b, tb);
      // The transform can swap the ends of an axis. If it negates x, the ends 1 and 3 become -1
      // and -3, and sorting restores -3 as the minimum.
      for (int i = 0; i < 3; ++i) {
        a[i] = std::min(ta[i], tb[i]);
        b[i] = std::max(ta[i], tb[i]);
      }
    }
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], a[i]);
      hi[i] = std::max(hi[i], b[i]);
    }
  }
  for (int i = 0; i < 3; ++i) {
    min[i] = lo[i];
    max[i] = hi[i];
  }
  return true;
}

// Refreshes the light style, flags and day or night state that the entity's style object carries.
// It accepts a null parameter, falling back to the entity's own framework and skipping what needs
// a record.
void CustomModelEntity::UpdateEstate(vitrel::LayoutParameter* parameter) {
  if (!style_) return;
  EffectLayoutFields* fields = parameter != nullptr ? GetEffectLayoutFields(parameter) : nullptr;
  vitrel::Framework* framework = fields != nullptr && fields->framework != nullptr ? fields->framework : framework_;
  TileBatchRecord* record = fields != nullptr ? fields->record : nullptr;
  if ((FrameworkIntState(framework, kStateRenderEffectWord) & kRenderEffectLitBit) == 0) {
    // Dropping the style while the lit bit is off also makes the branch below look it up afresh
    // when the bit returns.
    style_->SetLightStyle(nullptr);
  } else if (style_->GetLightStyle() == nullptr) {
    vitrel::SmartPtr<LightShadowStyle> style;
    if (record != nullptr) {
      vitrel::SmartPtr<PickControler> picker = PickControler::Find(framework);
      if (picker) {
        style =
            picker->GetPickResult(record->id, static_cast<int32_t>(FrameworkFloatState(framework, kStateZoomLevel)));
      }
    }
    // May store null when there is no record, controller or result; the lookup is then repeated on
    // the next call.
    style_->SetLightStyle(style.Get());
  }
  // This adds the lit bit to the flags and does not clear it when the record's flag is 0.
  if (record != nullptr && record->flag != 0) style_->SetFlags(style_->GetFlags() | kRenderEffectLitBit);
  const CoreUserParameter* user = GetCoreUserParameter(framework);
  style_->night = user != nullptr && user->GetRenderRequestValue(RenderRequestComponent::kQueryNightTime) ? 1 : 0;
  style_->estate = style_->night == 1 ? kEstateNight : kEstateDay;
}

// --- glTF models ---------------------------------------------------------------

MapGLTFEntity::MapGLTFEntity(renderer::TrackClock clock) : MapEntitySteps(std::move(clock)) {}

MapGLTFEntity::~MapGLTFEntity() {
  // Render objects are released one node at a time while the map still holds them; clearing it
  // first would leave nothing to pass to the release call.
  for (auto& [key, objects] : node_objects_) {
    (void)key;
    ReleaseNodeRenderObjects(&objects);
  }
  node_objects_.clear();
  held_objects_.clear();
}

vitrel::SmartPtr<vitrel::GraphicsResource> MapGLTFEntity::CreateResource() {
  return vitrel::SmartPtr<md::GLTFResource>::Adopt(new md::GLTFResource());
}

vitrel::SmartPtr<renderer::PooledModelRenderEffect> MapGLTFEntity::CreateRenderEffect(uint32_t type) {
  // Just the material effect is replaced by the quantised renderer; the other types come from the
  // base class.
  if (type != renderer::kRenderEffectMaterial) return renderer::GLTFEntity::CreateRenderEffect(type);
  auto effect = vitrel::MakeSmart<ModelQuantRenderer>();
  // The new effect is given the entity's effect pool here, before it is handed out.
  effect->SetPool(GetRenderEffectPool());
  return effect;
}

vitrel::RefCounted* MapGLTFEntity::GetEffect(int32_t kind) const {
  // An out-of-range kind gives null, and so does a valid kind whose effect has not been created
  // yet.
  return kind >= 0 && kind < kGltfEffectKindCount ? effects_[kind].Get() : nullptr;
}

// Picks the effect for the render mode, with the plain effect as the way out whenever a condition
// or a creation fails. In framework mode 7, for example, toon, PBR and highlight all end up plain.
vitrel::SmartPtr<vitrel::RefCounted> MapGLTFEntity::CreateRenderEffects(vitrel::Framework* framework, int32_t pick_id) {
  const int32_t w = GetRenderMode();
  auto* resource = dynamic_cast<md::GLTFResource*>(current_.Get());
  const uint32_t wanted = md::kGltfSemanticTexcoord | md::kGltfSemanticNormal;
  // Comparing with `wanted` demands both texture coordinates and normals; a test for non-zero
  // would accept a model with one of them.
  const bool a = resource != nullptr && resource->IsReady() && (resource->GetVertexSemantics() & wanted) == wanted;
  const bool b = IsPlainMode(ModelFrameworkMode(framework));
  if (w == kGltfRenderModeToon && a && !b) {
    if (auto effect =
            EnsureEffect(framework, kGltfModelEffectKey, kGltfToonEffectKind, &effects_[kGltfToonEffectKind])) {
      return effect;
    }
  } else if (w == kGltfRenderModePbr && a) {
    // PBR needs skin data in addition to the vertex semantics that toon asks for.
    if (!b && GetSkin().HasData()) {
      if (auto effect =
              EnsureEffect(framework, kGltfModelEffectKey, kGltfPbrEffectKind, &effects_[kGltfPbrEffectKind])) {
        return effect;
      }
    }
  } else if (w == kGltfRenderModeHighlight && !b) {
    if (LitPickStyle(framework, pick_id)) {
      if (auto effect = EnsureEffect(framework, kGltfModelEffectKey, kGltfHighlightEffectKind,
                                     &effects_[kGltfHighlightEffectKind])) {
        return effect;
      }
    }
  }
  return EnsureEffect(framework, kGltfModelEffectKey, kGltfPlainEffectKind, &effects_[kGltfPlainEffectKind]);
}

vitrel::SmartPtr<vitrel::Parser> MapGLTFEntity::CreateParser() {
  auto parser = vitrel::SmartPtr<md::DATParser>::Adopt(new md::DATParser());
  auto gltf = vitrel::SmartPtr<md::GLTFParser>::Adopt(new md::GLTFParser(0));
  // One glTF parser is registered for two segment types, so both are handled by the same object.
  parser->RegisterParser(md::kSegmentGltf, gltf.Get());
  parser->RegisterParser(md::kSegmentGltfExt1, gltf.Get());
  return parser;
}

bool MapGLTFEntity::SetData(vitrel::Framework* framework, vitrel::DataBlock* data) {
  vitrel::GraphicsResource* target = KeepModelData(&current_, &pending_, &data_holder_, data);
  if (target == nullptr || target->GetState() != kModelStateDataReady) return false;
  // Here true means the data is held and waiting to be parsed, unlike the custom entity, which
  // returns false in this case. The options below are built for the immediate parse alone.
  if (IsAsyncParse()) return true;
  // The caller's framework is preferred; the entity's own one supplies the option states when null
  // is passed.
  vitrel::Framework* owner = framework != nullptr ? framework : framework_;
  md::ModelParserParam options;
  options.generate_tangents = true;
  options.gpu_dequant = FrameworkBoolState(owner, kStateParseOptionA);
  options.gpu_support_integer3 = ModelFrameworkMode(owner) != kFrameworkModeNoOptionB;
  options.keep_compressed_textures = FrameworkBoolState(owner, kStateParseOptionC);
  options.skip_root_transform = parse_option_;
  return ParseHeldDataNow(this, owner, target, data_holder_.Get(), &options, "GLTFEntity parse data failed!");
}

bool MapGLTFEntity::GetBoundingBox(double min[3], double max[3], bool world) {
  auto* resource = dynamic_cast<md::GLTFResource*>(current_.Get());
  // A resource not parsed yet has no box.
  if (resource == nullptr || resource->GetBatches().empty()) return false;
  float lo[3];
  float hi[3];
  resource->GetBounds(lo, hi);
  // For glTF, `world` applies the scale but neither rotation nor position; PlacedBox adds the
  // position afterwards.
  const double scale = world ? scale_ : 1.0;
  for (int i = 0; i < 3; ++i) {
    min[i] = lo[i] * scale;
    max[i] = hi[i] * scale;
  }
  return true;
}

// The returned camera doubles as the success sign: null means no camera or no box, and the box
// must not be used then. Bounds of -1 to 1 with scale 2 at position 10 give 8 to 12.
vitrel::Camera* MapGLTFEntity::PlacedBox(vitrel::Framework* framework, double lo[3], double hi[3]) {
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  if (camera == nullptr || !GetBoundingBox(lo, hi, true)) return nullptr;
  EnsureTransform();
  const double* at = transform_->GetPosition();
  for (int i = 0; i < 3; ++i) {
    lo[i] += at[i];
    hi[i] += at[i];
  }
  return camera;
}

bool MapGLTFEntity::HitTest(vitrel::Framework* framework, const double point[3]) {
  // An entity that is off screen or fully hidden cannot be hit, even if the ray would cross its
  // box.
  if (!IsVisible(framework)) return false;
  double lo[3];
  double hi[3];
  vitrel::Camera* camera = PlacedBox(framework, lo, hi);
  if (camera == nullptr) return false;
  float box_min[3];
  float box_max[3];
  for (int i = 0; i < 3; ++i) {
    box_min[i] = static_cast<float>(lo[i]);
    box_max[i] = static_cast<float>(hi[i]);
  }
  // The camera keeps its eye relative to its pose's origin.
  const vitrel::Vector3d eye = camera->LocalToWorld(camera->GetEyePosition());
  const float origin[3] = {static_cast<float>(eye.x), static_cast<float>(eye.y), static_cast<float>(eye.z)};
  // The ray runs from the eye through `point` and on past it, so the point need not lie on the
  // model.
  float direction[3] = {static_cast<float>(point[0] - eye.x), static_cast<float>(point[1] - eye.y),
                        static_cast<float>(point[2] - eye.z)};
  const float length = sqrtf(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
  // A point at the eye gives no direction, and the division below would be by zero or nearly so.
  if (length < 1e-8f) return false;
  for (float& d : direction) d /= length;
  return RayHitsBox(origin, direction, box_min, box_max);
}

bool MapGLTFEntity::IsVisible(vitrel::Framework* framework) {
  double lo[3];
  double hi[3];
  vitrel::Camera* camera = PlacedBox(framework, lo, hi);
  if (camera == nullptr) return false;
  // Four of the eight corners, chosen so that no two share an edge; together they still touch all
  // six faces of the box.
  const double corners[4][3] = {
      {lo[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]}, {hi[0], lo[1], hi[2]}, {lo[0], hi[1], hi[2]}};
  const vitrel::CameraViewport& viewport = camera->GetViewport();
  constexpr float kEdge = 1e-7f;
  bool on_screen = false;
  for (const auto& corner : corners) {
    vitrel::Vector3f screen{};
    vitrel::Vector3d world{corner[0], corner[1], corner[2]};
    // A corner that cannot be projected is skipped, and the others may still put the model on
    // screen.
    if (!camera->WorldToScreen(screen, world, false)) continue;
    // The small margin absorbs rounding at the border: a screen x of -0.00000005 still counts as
    // inside.
    if (screen.x >= -kEdge && screen.y >= -kEdge && screen.x <= viewport.width + kEdge &&
        screen.y <= viewport.height + kEdge) {
      on_screen = true;
      break;
    }
  }
  // Leaving here saves the occlusion queries for models that are off screen.
  if (!on_screen) return false;
  // A corner on screen: visible unless the view's occlusion service (when
  // it has an active one) finds all four corners hidden.
  vitrel::SmartPtr<OcclusionService> occlusion = vitrel::ServiceTable(framework).Find(kOcclusionService);
  if (!occlusion || !occlusion->IsActive()) return true;
  for (const auto& corner : corners) {
    // One corner that is not reported as occluded is enough, whatever other answer the service
    // gives. The query covers corners outside the viewport too.
    if (occlusion->Query(corner) != OcclusionService::kOccluded) return true;
  }
  return false;
}

void MapGLTFEntity::OnAnimationFrame(vitrel::Framework* framework) {
  CoreUserParameter* parameter = GetCoreUserParameter(framework);
  if (parameter == nullptr) return;
  // The single extra frame is tied to render mode 1, while the animation request below is made in
  // every mode.
  if (GetAnimationRenderMode() == 1) parameter->RequireRenderFrames(1);
  parameter->RequireRenderEx(kRenderRequestAnimation, -1);
}

}  // namespace maco
