/*
 * Turns model data given to the custom layer into entities in the layer's registry and changes
 * them on request. ModelImp and MapSkeletonImp take the same path through CustomEntityHolder:
 * SetData looks its name up among the shared resources, settles the type, lets TakeEntityFor keep
 * or replace the entity, fills a resource that has no data, and registers a new entity near the
 * end, because the frame passes see it from then on. Later calls work on the entity and state held
 * in the slot, and casts decide which entity classes an operation reaches. UvAnimationEntity
 * unpacks UV packs and keeps its own timers beside the glTF tracks.
 */
#include "map_base/custom/custom_model_objects.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <utility>

#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/effect/render_effect_base.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/core/keys/world_tile_index.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/custom/custom_constants.h"
#include "map_base/models/model_constants.h"
#include "map_base/models/model_render_effect.h"
#include "model/dat_parser.h"
#include "model/gltf_parser.h"
#include "model/model_batch_effects.h"
#include "model/model_image_based_light.h"
#include "model/model_log.h"
#include "model/model_names.h"
#include "model/uv_pack.h"
#include "qtk/clock.h"
#include "qtk/geo_converter.h"
#include "qtk/host_hooks.h"
#include "render/base/engine_types.h"
#include "render/base/log.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/math/camera.h"
#include "render/resources/texture_resource.h"
#include "render/system/maco_render_helpers.h"
#include "render/system/texture.h"

namespace maco {

namespace {

constexpr char kCustomLogModule[] = "mapcore";
constexpr char kCustomLogTag[] = "custom";
constexpr uint32_t kCustomLogGroup = 2;
constexpr size_t kCustomLogLineSize = 512;
constexpr int32_t kCustomPickId = 0;

// Formats once into a local buffer and gives both sinks the finished text: a va_list cannot be
// read twice, and passing the text through "%s" keeps a percent sign inside a name or url from
// being taken as a conversion. vsnprintf cuts longer messages, so at most 511 characters and the
// terminator remain.
void CustomLogV(uint32_t level, bool report, const char* function, int line, const char* format, va_list args) {
  char text[kCustomLogLineSize];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  vsnprintf(text, sizeof text, format, args);
#pragma GCC diagnostic pop
  if (vitrel::EngineLogger* logger = vitrel::GetLogger())
    logger->Log(level, 0, kCustomLogGroup, kCustomLogModule, kCustomLogTag, function, line, "%s", text);
  if (report) {
    if (qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink())
      sink->Log(kCustomLogModule, kCustomLogTag, function, line, 0, vitrel::kLogSinkLevelError, "%s", text);
  }
}

// The attribute lets the compiler check the arguments against the format, which is parameter 3,
// with the values from parameter 4 on. It sits on a separate declaration because GCC does not
// accept it in this place on a definition.
void CustomLogInfo(const char* function, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
void CustomLogInfo(const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  CustomLogV(vitrel::kLogLevelInfo, false, function, line, format, args);
  va_end(args);
}

// An error line that also goes to the host's log sink.
void CustomReport(const char* function, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
void CustomReport(const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  CustomLogV(vitrel::kLogLevelError, true, function, line, format, args);
  va_end(args);
}

// These are macros so that the function name and line number expand where the message is written
// and not inside the helper.
#define CUSTOM_LOGI(...) CustomLogInfo(__PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define CUSTOM_REPORT(...) CustomReport(__PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)

// Counts from 1, which leaves 0 for the empty slot that UnregisterEntity writes. The counter is
// atomic, so calls from several threads get different ids, and model and skeleton objects draw
// from the same sequence.
uint64_t NextEntityId() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1);
}

// The texture of a texture resource the host handed in (null for other
// objects or while the render thread has not made it).
vitrel::SmartPtr<vitrel::Texture> TextureOfResource(vitrel::RefCounted* object) {
  auto* resource = dynamic_cast<vitrel::TextureResource*>(object);
  return resource != nullptr ? resource->GetTexture() : vitrel::SmartPtr<vitrel::Texture>();
}

// The model type of a shared resource's code.
int32_t ModelTypeOfCode(int32_t code) {
  switch (code) {
    case kCustomResourceCodeGltf:
      return kCustomModelTypeGltf;
    case kCustomResourceCodeObj:
      return kCustomModelTypeObj;
    case kCustomResourceCodeGltfUv:
      return kCustomModelTypeGltfUv;
    default:
      return kCustomModelTypeNone;
  }
}

// The reverse of ModelTypeOfCode for the three types that ModelImp can make. SetData stores this
// code beside the shared resource, and a later object that finds the name turns it back into the
// type without reading any data.
int32_t ResourceCodeOfModelType(int32_t type) {
  switch (type) {
    case kCustomModelTypeGltf:
      return kCustomResourceCodeGltf;
    case kCustomModelTypeObj:
      return kCustomResourceCodeObj;
    case kCustomModelTypeGltfUv:
      return kCustomResourceCodeGltfUv;
    default:
      return 0;
  }
}

// Skeleton layer codes are the data types themselves.
int32_t SkeletonTypeOfCode(int32_t code) {
  // Other codes become the none type, which MakeEntity then refuses with a report.
  return code == kCustomModelTypeGltf || code == kCustomModelTypeSkeleton || code == kCustomModelTypeGltfUv
             ? code
             : kCustomModelTypeNone;
}

bool ResourceReady(renderer::ModelEntity* entity) {
  vitrel::SmartPtr<vitrel::GraphicsResource> resource = entity->GetResource();
  return resource && resource->IsReady();
}

// Serves the log line of PrepareEntityLayout; -1 means that the entity has no resource at all.
int32_t ResourceStateOf(renderer::ModelEntity* entity) {
  vitrel::SmartPtr<vitrel::GraphicsResource> resource = entity->GetResource();
  return resource ? resource->GetState() : -1;
}

int32_t HiddenState(const CustomEntityState* state) {
  return state->hidden_by_collision.load() ? state->record.state : kCollisionHit;
}

// What the entity accepted of its placement (a refused position or scale
// keeps the last).
CustomPlacement PlacementOf(renderer::ModelEntity* entity) {
  CustomPlacement placement;
  // An entity without a transform leaves position and rotation at the defaults of the struct; the
  // scale is read either way.
  if (const renderer::TransformController* transform = entity->GetTransform()) {
    const double* position = transform->GetPosition();
    for (int i = 0; i < 3; ++i) placement.position[i] = position[i];
    const vitrel::Vector3f& rotation = transform->GetRotation();
    placement.rotation[0] = rotation.x;
    placement.rotation[1] = rotation.y;
    placement.rotation[2] = rotation.z;
  }
  placement.scale = entity->GetScale();
  return placement;
}

// Registers `entity` under a fresh id in the layer's registry, where the
// frame passes see it; it must be set up completely before. Its state
// starts with the collision settings and the visible switch of `previous`
// (the object's earlier entity) and with `placement` (when given).
bool RegisterEntity(CustomLayerBase* layer, renderer::ModelEntity* entity, const CustomEntityState* previous,
                    const CustomPlacement* placement, CustomEntitySlot* slot) {
  CustomModelRegistry* registry = layer != nullptr ? layer->GetRegistry() : nullptr;
  if (registry == nullptr) return false;
  const uint64_t id = NextEntityId();
  vitrel::SmartPtr<CustomEntityState> state = vitrel::MakeSmart<CustomEntityState>();
  if (previous != nullptr) {
    state->mode.store(previous->mode.load());
    state->priority.store(previous->priority.load());
    state->visible.store(previous->visible.load());
    state->ibl_set = previous->ibl_set;
  }
  if (placement != nullptr) state->PublishPlacement(*placement);
  // The slot is written only after the registry has accepted the entity. After a refusal it stays
  // as it was, so the object does not claim an entity that the frame passes never see.
  if (!registry->AddEntity(id, entity, state.Get())) return false;
  slot->entity = entity;
  slot->state = state;
  slot->id = id;
  return true;
}

void UnregisterEntity(CustomLayerBase* layer, CustomEntitySlot* slot) {
  // The registry keeps the entity until it expires; the API object only
  // lets its own references go.
  (void)layer;
  slot->entity.Reset();
  slot->state.Reset();
  slot->id = 0;
}

// The entity's effect laid out with `lp`: the layer's record and the entity
// as the current item, both restored afterwards.
bool LayoutEntity(CustomLayerBase* layer, renderer::ModelEntity* entity, vitrel::LayoutParameter* lp, int32_t kind) {
  if (lp == nullptr) return false;
  // The layout's framework comes first and the entity's own is the fallback, for a layout
  // parameter that carries none.
  vitrel::Framework* framework = lp->GetFramework() != nullptr ? lp->GetFramework() : entity->GetFramework();
  vitrel::SmartPtr<vitrel::RefCounted> made = entity->CreateRenderEffects(framework, kCustomPickId);
  auto* effect = dynamic_cast<RenderEffectBase*>(made.Get());
  ModelBatchEffect* model_effect = ModelBatchEffectOf(made.Get());
  // An entity may bring either kind of effect. With neither, the function leaves here, before
  // anything in the layout parameter has been changed and would need restoring.
  if (effect == nullptr && model_effect == nullptr) return false;
  // The record, the fields and the item below live on this stack frame while the layout parameter
  // points at them. That is why the earlier pointers must be put back before returning: a pointer
  // left behind would dangle as soon as the call ends.
  MapCoreLayoutRecord record;
  record.layer_id = kind;
  record.flag_a = layer != nullptr && layer->IsPreZ() ? 1 : 0;
  void* previous_record = lp->GetContext(kLayoutRecordSlot);
  lp->SetContext(kLayoutRecordSlot, &record);
  // The effects find the entity as the current item of the layout fields; a
  // layout that brings none (an overlay's) gets fields of its own for the
  // call, whose items go to the layout parameter's queues.
  EffectLayoutFields own_fields;
  EffectLayoutFields* fields = GetEffectLayoutFields(lp);
  const bool own = fields == nullptr;
  if (own) {
    own_fields.framework = framework;
    own_fields.render_system = framework != nullptr ? framework->GetRenderSystem() : lp->GetRenderSystem();
    fields = &own_fields;
    SetEffectLayoutFields(lp, fields);
  }
  ModelLayoutItem item;
  item.entity = entity;
  EffectLayoutItem* previous_item = fields->current_item;
  fields->current_item = &item;
  if (model_effect != nullptr) {
    model_effect->LayoutItem(lp);
  } else {
    effect->Layout(lp);
  }
  // Restored also when the fields belong to the caller, since a layout that is running through its
  // own items still needs the one it had set.
  fields->current_item = previous_item;
  if (own) SetEffectLayoutFields(lp, nullptr);
  lp->SetContext(kLayoutRecordSlot, previous_record);
  return true;
}

// Runs the checks in a fixed order and logs the first that fails: entity present, switched
// visible, not hidden, resource ready. The entity test has to come first, because the state is
// dereferenced right after it and an empty slot has neither; the slot's entity and state are set
// and cleared together.
bool PrepareEntityLayout(const void* self, renderer::ModelEntity* entity, const CustomEntityState* state,
                         const char* what) {
  if (entity == nullptr) {
    CUSTOM_LOGI("[this=%p]Custom %s need SetData!", self, what);
    return false;
  }
  if (!state->visible.load()) {
    CUSTOM_LOGI("[this=%p]Custom %s is not visible!", self, what);
    return false;
  }
  if (state->IsHidden()) {
    CUSTOM_LOGI("[this=%p]Custom %s collision %s: %d!", self, what, strcmp(what, "Model") == 0 ? "State" : "state",
                HiddenState(state));
    return false;
  }
  if (!ResourceReady(entity)) {
    CUSTOM_LOGI("[this=%p]Custom %s resource state: %d!", self, what, ResourceStateOf(entity));
    return false;
  }
  return true;
}

// True when `slot` holds an entity; otherwise logs (reports when `error`)
// that the object, a custom `noun`, needs its data first.
bool SlotHasEntity(const CustomEntitySlot& slot, const char* noun, const void* self, const char* operation, int line,
                   bool error) {
  if (slot.entity) return true;
  if (error) {
    // Calls the log functions directly and not through the macros, so the line carries the name
    // and number of the operation that asked and not those of this helper.
    CustomReport(operation, line, "[this=%p]Custom %s need SetData!", self, noun);
  } else {
    CustomLogInfo(operation, line, "[this=%p]Custom %s need SetData!", self, noun);
  }
  return false;
}

}  // namespace

// --- the entity holder -------------------------------------------------------------------

CustomEntityHolder::CustomEntityHolder(CustomLayerBase* layer) : layer_(layer) {}
CustomEntityHolder::~CustomEntityHolder() = default;

void CustomEntityHolder::ReleaseEntity() { UnregisterEntity(layer_.Get(), &slot_); }

// Decides whether the held entity can stay. It stays only if the type is unchanged, it was
// registered, and it already uses the very resource that the name was found under; otherwise
// `fresh` is set and a new one is made. Setting a shared name again on the same object therefore
// keeps the entity, while a name the registry does not know gives a null `shared` and always a new
// entity.
bool CustomEntityHolder::TakeEntityFor(int32_t type, const vitrel::GraphicsResource* shared, DataTarget* target) {
  if (type != type_) created_ = false;
  target->entity = slot_.entity;
  // Taken before ReleaseEntity empties the slot. This reference lets RegisterFresh hand the
  // collision settings, the visible switch and the light set on to the next entity.
  target->previous = slot_.state;
  target->fresh = !created_ || !target->entity || shared == nullptr || target->entity->GetResource().Get() != shared;
  if (!target->fresh) return true;
  // From here until RegisterFresh succeeds the slot is empty. A SetData that returns in between
  // leaves the object without an entity, and its setters then log that data is needed.
  ReleaseEntity();
  type_ = kCustomModelTypeNone;
  created_ = false;
  target->entity = MakeEntity(type);
  return static_cast<bool>(target->entity);
}

bool CustomEntityHolder::HasSharedResource(const std::string& name) const {
  CustomModelRegistry* registry = GetRegistry();
  return registry != nullptr && registry->FindResource(name);
}

// The slot must hold an entity, because the local branch dereferences it without a test. Both
// GetBox methods ensure this by putting their entity check on the left of the &&. The world box
// also needs the state, whereas the local one comes from the entity alone.
bool CustomEntityHolder::EntityBox(vitrel::AABBox3d* box, bool world) const {
  if (world) return CustomWorldBox(slot_.entity.Get(), slot_.state.Get(), box);
  double lo[3];
  double hi[3];
  if (!slot_.entity->GetBoundingBox(lo, hi, false)) return false;
  *box = vitrel::AABBox3d(vitrel::Vector3d(lo[0], lo[1], lo[2]), vitrel::Vector3d(hi[0], hi[1], hi[2]));
  return true;
}

bool CustomEntityHolder::LayoutHeldEntity(vitrel::LayoutParameter* lp, const void* self, const char* noun,
                                          int32_t layer_kind) {
  // The update comes before the checks, even for an entity that is hidden or not ready, so
  // PrepareEntityLayout judges the state that the update leaves. Without a framework in the layout
  // parameter the entity's own is used.
  if (slot_.entity)
    slot_.entity->Update(lp != nullptr && lp->GetFramework() != nullptr ? lp->GetFramework()
                                                                        : slot_.entity->GetFramework());
  if (!PrepareEntityLayout(self, slot_.entity.Get(), slot_.state.Get(), noun)) return false;
  return LayoutEntity(layer_.Get(), slot_.entity.Get(), lp, layer_kind);
}

// An entity that was kept is in the registry already, so there is nothing to do and the answer is
// true. For a new one, type_ and created_ change only after registration has worked, since
// TakeEntityFor and the type check of ModelImp::SetData rely on them to describe a registered
// entity.
bool CustomEntityHolder::RegisterFresh(const DataTarget& target, int32_t type, const CustomPlacement* placement) {
  if (!target.fresh) return true;
  if (!RegisterEntity(layer_.Get(), target.entity.Get(), target.previous.Get(), placement, &slot_)) return false;
  type_ = type;
  created_ = true;
  return true;
}

// Only the first entry counts: a container with a glTF entry followed by others is treated as
// glTF. Data that cannot be read as a container, or that has no entries, gives the none type.
int32_t CustomContainerType(const vitrel::DataBlock& data) {
  std::vector<int32_t> types;
  if (!md::ReadContainerEntryTypes(data, &types) || types.empty()) return kCustomModelTypeNone;
  return types.front();
}

// --- model transform ----------------------------------------------------------------

void ModelTransform::SetPosition(const vitrel::Vector3d& position) {
  position_ = position;
  dirty_ = true;
}

void ModelTransform::SetScale(const vitrel::Vector3f& scale) {
  scale_ = scale;
  dirty_ = true;
}

void ModelTransform::SetRotation(const vitrel::Vector3f& degrees) {
  rotation_ = degrees;
  dirty_ = true;
}

void ModelTransform::SetCoordMode(int32_t mode, const vitrel::Vector3d& origin) {
  mode_ = mode;
  origin_ = origin;
  dirty_ = true;
}

void ModelTransform::SetOrigin(const vitrel::Vector3d& origin) {
  origin_ = origin;
  dirty_ = true;
}

// Gives the position in the units of the current mode. In the longitude and latitude mode the
// result is in world units, so the factor from metres to world units comes with it and the callers
// multiply the scale by it. The sphere mode and the remaining modes have the factor 1, and the
// remaining modes pass the position through unchanged. The factor pointer may be null.
vitrel::Vector3d ModelTransform::ConvertedPosition(double* unit_factor) const {
  double x = position_.x;
  double y = position_.y;
  double z = position_.z;
  double factor = 1.0;
  if (mode_ == kModelCoordLonLat) {
    veld::LonLatToP20(position_.x, position_.y, position_.z, 20, x, y, z);
    factor = kModelWorldUnitsPerMetre;
  } else if (mode_ == kModelCoordSphere) {
    veld::LonLatToSphere(position_.x, position_.y, position_.z, kModelEarthRadius, x, y, z);
  }
  if (unit_factor != nullptr) *unit_factor = factor;
  return vitrel::Vector3d(x, y, z);
}

// Returns the stored matrix when nothing was set since the last call and the unit is exactly the
// same. Update(1) called twice builds at most once, while Update(2) after it builds again,
// although no setter ran, because the unit goes into the scale.
const vitrel::Matrix4x4f& ModelTransform::Update(float u) {
  if (!dirty_ && u == unit_) return matrix_;
  double factor = 1.0;
  const vitrel::Vector3d at = ConvertedPosition(&factor);
  unit_ = u;
  scale_factor_ = static_cast<float>(factor * u);

  vitrel::Matrix4x4f scale = vitrel::Matrix4x4f::Identity();
  scale.m[0] = scale_.x * scale_factor_;
  scale.m[5] = scale_.y * scale_factor_;
  scale.m[10] = scale_.z * scale_factor_;

  const vitrel::Matrix4x4f rotation = maco::QuaternionToMatrix(
      maco::QuaternionFromEuler(rotation_.x * kModelDegreesToRadians, rotation_.y * kModelDegreesToRadians,
                                rotation_.z * kModelDegreesToRadians));

  vitrel::Matrix4x4f translation = vitrel::Matrix4x4f::Identity();
  // The origin is subtracted in double and only the difference is narrowed to float. With a
  // position of 200000000.5 and an origin of 200000000 this keeps 0.5; narrowing first would lose
  // the half, since floats of that size are 16 apart.
  translation.m[12] = static_cast<float>(at.x - origin_.x);
  translation.m[13] = static_cast<float>(at.y - origin_.y);
  translation.m[14] = static_cast<float>(at.z - origin_.z);

  vitrel::Matrix4x4f scaled_rotation;
  // Matrix products do not commute, so the order of scale, rotation and translation is part of the
  // result and must stay.
  vitrel::Matrix4x4f::Multiply(scaled_rotation, scale, rotation);
  vitrel::Matrix4x4f::Multiply(matrix_, scaled_rotation, translation);
  dirty_ = false;
  return matrix_;
}

}  // namespace maco

namespace renderer {

namespace {

// The first bytes of a zip archive (a local file header).
constexpr uint8_t kZipMagic[4] = {'P', 'K', 3, 4};

#define UV_ENTITY_LOG(...) MD_LOGI(kUvLogModule, kUvLogTag, __VA_ARGS__)

// Ensures that clock_ can be called without a test: an empty function is replaced by the monotonic
// millisecond clock.
TrackClock ClockOrMonotonic(TrackClock clock) {
  if (clock) return clock;
  return [] { return qtk::MonotonicMillis(); };
}

// The size is tested before the comparison, so a block shorter than the four bytes is never read
// past its end. Null or short data simply counts as no pack.
bool IsZipPack(const uint8_t* data, size_t size) {
  return data != nullptr && size >= sizeof(kZipMagic) && memcmp(data, kZipMagic, sizeof(kZipMagic)) == 0;
}

}  // namespace

// The base class is initialised first and takes a copy of the clock; only then is the parameter
// moved into the member. Moving it in the base's argument would leave the member with a moved-from
// function.
UvAnimationEntity::UvAnimationEntity(TrackClock clock)
    : maco::MapGLTFEntity(ClockOrMonotonic(clock)), clock_(ClockOrMonotonic(std::move(clock))) {
  SetUvAnimation(true);
  UV_ENTITY_LOG("UvAnimationEntity Create");
}

UvAnimationEntity::~UvAnimationEntity() { UV_ENTITY_LOG("UvAnimationEntity Destroy"); }

vitrel::SmartPtr<vitrel::Parser> UvAnimationEntity::CreateParser() {
  auto parser = vitrel::MakeSmart<md::DATParser>();
  auto gltf = vitrel::MakeSmart<md::GLTFParser>(0);
  parser->RegisterParser(md::kSegmentGltf, gltf.Get());
  parser->RegisterParser(md::kSegmentGltfExt1, gltf.Get());
  parser->RegisterParser(md::kSegmentGltfUv, gltf.Get());
  return parser;
}

vitrel::SmartPtr<vitrel::GraphicsResource> UvAnimationEntity::CreateResource() {
  return vitrel::MakeSmart<UvEntityResource>();
}

// Looks at current_ alone, so a resource still waiting in pending_ is not seen. The result is null
// without a current resource or with one of another class, and the callers test for that.
UvEntityResource* UvAnimationEntity::CurrentUv() const { return dynamic_cast<UvEntityResource*>(current_.Get()); }

// Takes three forms of data: a zip pack, a container whose first segment wraps such a pack, and a
// plain model container. The first two are split into UV configuration, textures and an inner
// model, and only that model goes on to the base class. The data goes to the resource in pending_
// when there is one, otherwise to the current one.
bool UvAnimationEntity::SetData(vitrel::Framework* framework, vitrel::DataBlock* data) {
  vitrel::GraphicsResource* target = pending_ ? pending_.Get() : current_.Get();
  auto* uv = dynamic_cast<UvEntityResource*>(target);
  if (uv == nullptr) {
    UV_ENTITY_LOG("SetData uvResource is null");
    return false;
  }
  // A resource that holds data keeps it and its UV records.
  if (uv->GetState() != maco::kModelStateNoData || data == nullptr || data->data() == nullptr || data->size() == 0) {
    UV_ENTITY_LOG("SetData no data or the resource has data, state:%d", uv->GetState());
    return false;
  }
  // The pack as given, or as the payload of a container's UV segment (the
  // form the custom layer recognises as a UV-animated model).
  const auto* bytes_in = static_cast<const uint8_t*>(data->data());
  size_t length_in = data->size();
  // Declared outside the branch because bytes_in may point into one of its segments below, and the
  // pack is parsed from that memory after the branch has ended.
  md::DatContainer container;
  if (!IsZipPack(bytes_in, length_in)) {
    // The order of the tests matters: front() may only be called once the container is known to
    // have a segment. The zip signature is checked inside the segment too, so the segment name
    // alone is not enough.
    const bool wrapped =
        container.Parse(bytes_in, length_in) && !container.segments.empty() &&
        container.segments.front().name == md::kSegmentGltfUv &&
        IsZipPack(container.segments.front().default_data.data(), container.segments.front().default_data.size());
    if (!wrapped) {
      // A bare model container: a model without UV data.
      uv->ResetUvData();
      return MapGLTFEntity::SetData(framework, data);
    }
    bytes_in = container.segments.front().default_data.data();
    length_in = container.segments.front().default_data.size();
  }
  UvZipDataResult pack;
  if (!UvZipDataParser::Parser(bytes_in, length_in, &pack)) {
    UV_ENTITY_LOG("SetData Parser zip faild");
    return false;
  }
  UvConfig config;
  if (!UvConfigDataParser::Parser(pack.json, &config)) {
    UV_ENTITY_LOG("SetData Parser config faild");
    return false;
  }
  vitrel::DataBlock model(vitrel::kDataBlockCopy);
  void* bytes = pack.dat.data();
  uint32_t length = static_cast<uint32_t>(pack.dat.size());  // entries are capped far below 4 GiB
  if (pack.dat.empty() || !model.Assign(bytes, length)) {
    UV_ENTITY_LOG("SetData pack has no model");
    return false;
  }
  // Configuration and textures go in only after the pack, its configuration and its model bytes
  // have passed their checks. The earlier failures therefore return with the UV records of the
  // resource untouched, and only a failing model needs the reset below.
  uv->SetConfig(config);
  uv->GetCustomTextureHandle().AttachTextureData(pack.textures);
  if (MapGLTFEntity::SetData(framework, &model)) return true;
  // The model did not parse: no UV records without their model.
  uv->ResetUvData();
  return false;
}

void UvAnimationEntity::Update(vitrel::Framework* framework) {
  // The base goes first, so the UV step works with the current resource and the track states as
  // the base leaves them.
  MapGLTFEntity::Update(framework);
  UpdateUvAnimations();
}

void UvAnimationEntity::StartAnimations() {
  UvEntityResource* uv = CurrentUv();
  if (uv == nullptr) {
    UV_ENTITY_LOG("SetData uvResource is null");
    return;
  }
  for (size_t i = 0; i < uv->GetAnimationHandle().ContinuousCount(); ++i) {
    UV_ENTITY_LOG("SetData StartAnimation:%i", static_cast<int32_t>(i));
  }
  // Only a start from rest takes the time. SetData also calls this for an entity that was kept,
  // and its running animations go on from where they are and do not jump back to the beginning.
  if (!running_) continuous_start_ms_ = clock_();
  running_ = true;
}

// Readings of two clocks cannot be compared, so the stored times are moved to the new clock's
// present. If the old clock stood at 50000 and the new one at 100, the tracks would otherwise gain
// no time until the new clock had passed 50000. Tracks keep the time they have gathered, while the
// continuous animations begin again at zero.
void UvAnimationEntity::SetClock(TrackClock clock) {
  clock_ = ClockOrMonotonic(std::move(clock));
  const int64_t now = clock_();
  if (running_) continuous_start_ms_ = now;
  for (auto& entry : uv_tracks_) entry.second.last_ms = now;
}

// Starts a track on both sides: its UV items get a timer here, and the track itself is played by
// the shared track list. An unknown id returns before either is touched.
int32_t UvAnimationEntity::PlayAnimationTrack(int32_t id) {
  const AnimationTrack* track = GetTracks().FindTrack(id);
  if (track == nullptr) return kAnimationNoTrack;
  UvEntityResource* uv = CurrentUv();
  UvTrack items;
  items.last_ms = clock_();
  for (const GLTFAnimationInfo& item : track->items) {
    // An item of the either kind counts as UV only if the current resource has a named animation
    // of that name. Without a UV resource only the items marked as UV are collected.
    const bool named = uv != nullptr && uv->GetAnimationHandle().IsNamedAnimation(item.name);
    if (item.type == kAnimationItemUv || (item.type == kAnimationItemEither && named)) items.items.push_back(item.name);
  }
  // emplace leaves an existing entry alone, so playing a track again keeps its gathered time and
  // its list of items. ReStartAnimationTrack is the call that sets the time back to zero.
  uv_tracks_.emplace(id, std::move(items));
  return GetTracks().PlayTrack(id);
}

// Works only on tracks that have been played and not removed since; other ids give false. last_ms
// is renewed together with the elapsed time, because the span before the restart would otherwise
// be added at the next update.
bool UvAnimationEntity::ReStartAnimationTrack(int32_t id) {
  auto found = uv_tracks_.find(id);
  if (found == uv_tracks_.end()) return false;
  found->second.elapsed_ms = 0;
  found->second.last_ms = clock_();
  GetTracks().RestartTrack(id);
  return true;
}

bool UvAnimationEntity::RemoveAnimationTrack(int32_t id) {
  // The erase doubles as the membership test: an id that was never played returns false and the
  // track list is not asked to remove it.
  if (uv_tracks_.erase(id) == 0) return false;
  GetTracks().RemoveTrack(id);
  return true;
}

bool UvAnimationEntity::RemoveAllAnimationTrack() {
  uv_tracks_.clear();
  GetTracks().RemoveAll();
  return true;
}

// Lists the items of every entry in uv_tracks_, paused and stopped tracks included, because
// entries leave the map only on removal. A name used by two tracks appears twice. The caller's
// earlier content is cleared.
void UvAnimationEntity::CollectActiveUvItems(std::vector<std::string>* items) const {
  if (items == nullptr) return;
  items->clear();
  for (const auto& entry : uv_tracks_)
    items->insert(items->end(), entry.second.items.begin(), entry.second.items.end());
}

std::vector<std::string> UvAnimationEntity::GetUvAnimationNames() const {
  UvEntityResource* uv = CurrentUv();
  const int32_t state = uv != nullptr ? uv->GetState() : maco::kModelStateNoData;
  // The range test relies on the numeric order of the state constants: names are given from parsed
  // up to ready, and states below or above give an empty list.
  if (state < maco::kModelStateParsed || state > maco::kModelStateReady) return {};
  return uv->GetAnimationHandle().NamedAnimationNames();
}

// Rebuilds the UV state of the meshes from the clock. Continuous animations are computed from
// their start time, while tracks add up the time between updates, because a track can pause and a
// fixed start time could not leave the pause out.
void UvAnimationEntity::UpdateUvAnimations() {
  const int64_t now = clock_();
  UvEntityResource* uv = CurrentUv();
  if (uv == nullptr) return;
  UvAnimationHandle& handle = uv->GetAnimationHandle();
  // The states start empty at each update, so a track that was stopped or removed leaves no offset
  // behind on its meshes.
  handle.ClearStates();
  if (running_) {
    // A clock that steps back adds no time.
    const int64_t ms = now > continuous_start_ms_ ? now - continuous_start_ms_ : 0;
    handle.UpdateContinuous(static_cast<float>(static_cast<double>(ms) / kAnimationMillisPerSecond));
  }
  for (auto& [id, track] : uv_tracks_) {
    const int64_t delta = now > track.last_ms ? now - track.last_ms : 0;
    // Moved forward before the state is looked at, so paused time is never added. A track played
    // at 1000 and updated at 1016 and 1032 has 32 ms; if it is paused at the update at 1048, it
    // stays at 32, and when it runs again at 1064 only 16 are added, which makes 48.
    track.last_ms = now;
    const AnimationTrack* played = GetTracks().FindTrack(id);
    if (played == nullptr || played->state == kAnimationStopped) continue;
    // A paused track gains no time but is still applied below, so its meshes hold their pose. A
    // stopped one was skipped above.
    if (played->state == kAnimationRunning) track.elapsed_ms += delta;
    const float local = static_cast<float>(static_cast<double>(track.elapsed_ms) / kAnimationMillisPerSecond);
    for (const std::string& name : track.items) handle.UpdateNamed(name, local);
  }
}

bool UvAnimationEntity::GetMeshUvState(const std::string& mesh, UvTransformState* state) const {
  UvEntityResource* uv = CurrentUv();
  if (uv == nullptr) {
    if (state != nullptr) *state = UvTransformState();
    return false;
  }
  return uv->GetAnimationHandle().GetMeshUvState(mesh, state);
}

bool UvAnimationEntity::GetMeshUvMapping(const std::string& mesh, UvMappingState* state) const {
  UvEntityResource* uv = CurrentUv();
  if (uv == nullptr) {
    if (state != nullptr) *state = UvMappingState();
    return false;
  }
  // The result true means that there is a UV resource, not that the mesh has a mapping; what the
  // handle found is in `state` alone.
  uv->GetMappingHandle().GetMeshUvMapping(mesh, state);
  return true;
}

// Collects what the drawing of one mesh needs: the UV vectors from transform and mapping, and at
// most one light texture. Whether the mesh is animated only influences the texture lookup and not
// the result, which is true whenever there is a UV resource and a place to write to. Without a
// layout parameter the texture lookup gets null for the render system and the queue.
bool UvAnimationEntity::GetMeshUvParams(vitrel::LayoutParameter* parameter, const std::string& mesh,
                                        MeshUvParams* params) {
  UvEntityResource* uv = CurrentUv();
  if (uv == nullptr || params == nullptr) return false;
  UvTransformState transform;
  UvMappingState mapping;
  const bool animated = uv->GetAnimationHandle().GetMeshUvState(mesh, &transform);
  uv->GetMappingHandle().GetMeshUvMapping(mesh, &mapping);
  *params = MeshUvParams();
  FillUvVectors(transform, mapping, params->vectors);
  vitrel::Framework* framework = parameter != nullptr ? parameter->GetFramework() : nullptr;
  uv->GetCustomTextureHandle().GetMeshCustomTextures(parameter != nullptr ? parameter->GetRenderSystem() : nullptr,
                                                     framework != nullptr ? framework->GetResourceQueue() : nullptr,
                                                     mesh, animated, &mesh_textures_);
  // The first texture of the custom light kind lights the mesh.
  for (size_t i = 0; i < mesh_textures_.types.size(); ++i) {
    if (mesh_textures_.types[i] != kUvCustomLightTexture) continue;
    params->texture = mesh_textures_.textures[i];
    params->texture_set = mesh_textures_.channels[i];
    // The lists for types, textures, channels and factors are parallel, so one index serves them
    // all. The copy takes its size from the destination, and each factor entry must hold at least
    // that many bytes.
    memcpy(params->texture_factor, mesh_textures_.factors[i].data(), sizeof params->texture_factor);
    break;
  }
  return true;
}

#undef UV_ENTITY_LOG

}  // namespace renderer

namespace maco {

// Adds a frustum test to the base class's test. The box is moved by the entity's position in
// double before it is tested: a lower edge of -2 at position 1000 becomes 998. A missing camera or
// an entity that cannot give its box counts as not visible.
bool CustomUvAnimationEntity::IsVisible(vitrel::Framework* framework) {
  if (!MapGLTFEntity::IsVisible(framework)) return false;
  vitrel::Camera* camera = framework->GetCamera();
  double lo[3];
  double hi[3];
  if (camera == nullptr || !GetBoundingBox(lo, hi, true)) return false;
  EnsureTransform();
  const double* at = GetTransform()->GetPosition();
  const vitrel::AABBox3d box(vitrel::Vector3d(lo[0] + at[0], lo[1] + at[1], lo[2] + at[2]),
                             vitrel::Vector3d(hi[0] + at[0], hi[1] + at[1], hi[2] + at[2]));
  // Has to run before the frustum is built, since the frustum is taken from the camera's matrix
  // and a stale one would cull against an earlier view.
  camera->UpdateMatrices();
  vitrel::Frustum frustum;
  frustum.FromWorld(camera->GetViewProjMatrix(), camera->GetOrigin());
  return FrustumBoxTest(frustum, box) != kBoxOutside;
}

void CustomSkeletonEntity::OnResourceState(vitrel::Framework* framework, vitrel::GraphicsResource* resource) {
  HandleModelResourceState(this, framework, resource);
}

namespace {

class CustomSkeletonRenderEffect : public RenderEffectBase {
 public:
  // With a committer in the layout fields (the map's layers) the items go
  // to it, as the map-core effects' items do; otherwise to the layout
  // parameter's queues.
  void Layout(vitrel::LayoutParameter* parameter) override {
    ModelLayoutItem* item = ModelLayoutItemOf(parameter);
    auto* entity = item != nullptr ? dynamic_cast<renderer::SkeletonEntity*>(item->entity) : nullptr;
    if (entity == nullptr) return;
    EffectLayoutFields* fields = GetEffectLayoutFields(parameter);
    if (fields == nullptr || fields->committer == nullptr) {
      entity->LayoutModel(parameter);
      return;
    }
    // LayoutModel writes into the queues of the layout parameter, so two local queues take their
    // place while it runs. The earlier ones are put back before committing, as the local queues
    // end with this call, and the plain items are committed before the blended ones.
    vitrel::RefQueue<vitrel::Renderer>* previous[2] = {parameter->GetQueue(0), parameter->GetQueue(1)};
    vitrel::RefQueue<vitrel::Renderer> plain;
    vitrel::RefQueue<vitrel::Renderer> blended;
    parameter->SetQueues(&plain, &blended);
    entity->LayoutModel(parameter);
    parameter->SetQueues(previous[0], previous[1]);
    for (vitrel::RefQueue<vitrel::Renderer>* queue : {&plain, &blended}) {
      for (size_t i = 0; i < queue->Size(); ++i) fields->committer->Commit(queue->GetAt(i));
    }
  }
};

// Lays a glTF entity out through its batch effect, whose model stages read
// the entity's UV values; the items go where CustomSkeletonRenderEffect's
// go.
class CustomGltfBatchRenderEffect : public RenderEffectBase {
 public:
  void Layout(vitrel::LayoutParameter* parameter) override {
    ModelLayoutItem* item = ModelLayoutItemOf(parameter);
    auto* entity = item != nullptr ? dynamic_cast<renderer::GLTFEntity*>(item->entity) : nullptr;
    renderer::ModelGLTFRenderEffect* effect =
        entity != nullptr ? entity->GetModelRenderer(parameter->GetFramework()) : nullptr;
    // Covers a missing item, an entity of another class and a glTF entity that has no renderer to
    // give; nothing is laid out in these cases.
    if (effect == nullptr) return;
    EffectLayoutFields* fields = GetEffectLayoutFields(parameter);
    if (fields == nullptr || fields->committer == nullptr) {
      effect->Layout(parameter, entity);
      return;
    }
    // The same exchange of queues as in the skeleton effect: collect locally, restore the
    // parameter, then commit plain before blended.
    vitrel::RefQueue<vitrel::Renderer>* previous[2] = {parameter->GetQueue(0), parameter->GetQueue(1)};
    vitrel::RefQueue<vitrel::Renderer> plain;
    vitrel::RefQueue<vitrel::Renderer> blended;
    parameter->SetQueues(&plain, &blended);
    effect->Layout(parameter, entity);
    parameter->SetQueues(previous[0], previous[1]);
    for (vitrel::RefQueue<vitrel::Renderer>* queue : {&plain, &blended}) {
      for (size_t i = 0; i < queue->Size(); ++i) fields->committer->Commit(queue->GetAt(i));
    }
  }
};

}  // namespace

vitrel::SmartPtr<vitrel::RefCounted> CustomUvAnimationEntity::CreateRenderEffects(vitrel::Framework* framework,
                                                                                  int32_t pick_id) {
  (void)framework;
  (void)pick_id;
  // Made on the first call and kept by the entity. The effect holds no entity of its own but finds
  // it through the layout item, and the arguments are not used, so it does not matter which call
  // came first.
  if (!effect_) effect_ = vitrel::MakeSmart<CustomGltfBatchRenderEffect>();
  return effect_;
}

vitrel::SmartPtr<vitrel::RefCounted> CustomSkeletonEntity::CreateRenderEffects(vitrel::Framework* framework,
                                                                               int32_t pick_id) {
  (void)framework;
  (void)pick_id;
  if (!effect_) effect_ = vitrel::MakeSmart<CustomSkeletonRenderEffect>();
  return effect_;
}

// --- model object -----------------------------------------------------------------------

ModelImp::ModelImp(CustomLayerBase* layer) : CustomEntityHolder(layer) {}

ModelImp::~ModelImp() { ReleaseEntity(); }

// Has the slot name this object as a model in the log. With `error` set the message also reaches
// the host's log sink, otherwise only the engine's logger.
bool ModelImp::CheckEntity(const char* operation, int line, bool error) const {
  return SlotHasEntity(slot_, "Model", this, operation, line, error);
}

#define MODEL_NEEDS_ENTITY(error) CheckEntity(__PRETTY_FUNCTION__, __LINE__, error)

// Runs `set` on the held entity if it is a glTF one and gives false for the OBJ kind. The value is
// not remembered in this object, so a setting made this way belongs to the entity and does not
// pass to one that a later SetData makes.
template <typename Set>
bool ModelImp::SetOnGltf(const char* operation, int line, Set set) {
  if (!CheckEntity(operation, line, false)) return false;
  auto* gltf = dynamic_cast<renderer::GLTFEntity*>(slot_.entity.Get());
  if (gltf == nullptr) return false;
  set(gltf);
  return true;
}

#define MODEL_SET_ON_GLTF(set) SetOnGltf(__PRETTY_FUNCTION__, __LINE__, set)

// Skeleton data has no entity here and ends in the report; MapSkeletonImp is the class that takes
// it.
vitrel::SmartPtr<renderer::ModelEntity> ModelImp::MakeEntity(int32_t type) {
  switch (type) {
    case kCustomModelTypeObj: {
      auto custom = vitrel::MakeSmart<CustomModelEntity>();
      custom->SetResourceTraceId(kCustomModelTraceId);
      return custom;
    }
    case kCustomModelTypeGltf:
      return vitrel::MakeSmart<MapGLTFEntity>();
    case kCustomModelTypeGltfUv:
      return vitrel::MakeSmart<CustomUvAnimationEntity>();
    default:
      CUSTOM_REPORT("[this=%p]Custom Model Invalid model type!", static_cast<void*>(this));
      return nullptr;
  }
}

// A resource already shared under the name wins over the data: its type comes from the stored
// code, and the length and type of `data` are not checked. Only for an unknown name is the data
// examined, and its resource is then made by the entity itself, so that the two classes fit. The
// resource is offered to the registry last.
bool ModelImp::SetData(const std::string& name, vitrel::DataBlock& data) {
  CustomModelRegistry* registry = GetRegistry();
  if (registry == nullptr) return false;
  int32_t code = 0;
  vitrel::SmartPtr<vitrel::GraphicsResource> resource = registry->FindResource(name, &code);
  const bool shared = static_cast<bool>(resource);
  int32_t type = kCustomModelTypeNone;
  if (shared) {
    type = ModelTypeOfCode(code);
  } else {
    if (data.size() <= kCustomMinDataLength) {
      CUSTOM_REPORT("[this=%p]Custom Model data length invalid!", static_cast<void*>(this));
      return false;
    }
    type = CustomContainerType(data);
    // An object with a registered entity accepts new data of the same type only. This holds for
    // data under an unknown name; a shared resource of another type goes on to TakeEntityFor,
    // which replaces the entity.
    if (type == kCustomModelTypeNone || (created_ && type != type_)) {
      CUSTOM_REPORT("[this=%p]Custom Model type error!", static_cast<void*>(this));
      return false;
    }
  }
  DataTarget target;
  if (!TakeEntityFor(type, resource.Get(), &target)) return false;
  renderer::ModelEntity* entity = target.entity.Get();
  if (!resource) {
    resource = entity->CreateResource();
    if (!resource) return false;
    resource->SetTraceId(kCustomModelTraceId);
  }
  entity->SetResource(resource.Get());
  if (auto* custom = dynamic_cast<CustomModelResource*>(resource.Get())) {
    custom->SetName(name);
    if (auto* owner = dynamic_cast<CustomModelEntity*>(entity)) custom->AttachEntity(owner);
  }
  vitrel::Framework* framework = layer_->GetFramework();
  entity->SetFramework(framework);
  bool ok = true;
  // Only an empty resource is filled. A shared one that has data already is used as it is, which
  // saves parsing the same model again for each object.
  if (resource->GetState() == kModelStateNoData) ok = entity->SetData(framework, &data);
  // The cast needs no test: MakeEntity creates this class for the type, and an entity that was
  // kept has the same type as before.
  if (type == kCustomModelTypeGltfUv) static_cast<CustomUvAnimationEntity*>(entity)->StartAnimations();
  // The placement is applied before the entity is registered, so the first frame pass that sees it
  // finds it in its place. The slot has no state at this point, so the publishing inside
  // ApplyPlacement does nothing; that is why the placement is read back here and handed to the
  // registration.
  if (target.fresh) {
    ApplyPlacement(entity);
    const CustomPlacement placement = PlacementOf(entity);
    if (!RegisterFresh(target, type, &placement)) return false;
  }
  // Shared only once parsed: an object that finds it never sees it half
  // filled.
  if (!shared && ok && !registry->AddResource(name, resource.Get(), ResourceCodeOfModelType(type))) {
    CUSTOM_LOGI("[this=%p]Custom Model data key taken, not shared: %s", static_cast<void*>(this), name.c_str());
  }
  return ok;
}

bool ModelImp::SetAlphaParam(float alpha) {
  if (!MODEL_NEEDS_ENTITY(true)) return false;
  // Written as a negated range so that NaN is refused too: comparisons with NaN are false, and a
  // test for below 0 or above 1 would let it pass.
  if (!(alpha >= 0.0f && alpha <= 1.0f)) return false;
  slot_.entity->SetOpacity(alpha);
  return true;
}

// Computes the whole placement again from transform_ and gives it to the entity, whichever part
// has changed. The origin is subtracted after the conversion, so both must be in the same units.
void ModelImp::ApplyPlacement(renderer::ModelEntity* entity) {
  if (entity == nullptr) return;
  double factor = 1.0;
  const vitrel::Vector3d at = transform_.ConvertedPosition(&factor);
  const vitrel::Vector3d& origin = transform_.GetOrigin();
  const double position[3] = {at.x - origin.x, at.y - origin.y, at.z - origin.z};
  // Converted here already (the origin is taken off in world units): the
  // entity keeps it as given.
  entity->UpdateRenderParam(kModelCoordWorld, position);
  const vitrel::Vector3f& scale = transform_.GetScale();
  // The entity has one scale for all axes, and x supplies it; y and z count only in the matrix of
  // GetTransform. The factor turns metres into world units in the longitude and latitude mode and
  // is 1 otherwise.
  entity->SetScale(static_cast<float>(scale.x * factor));
  entity->SetRotation(transform_.GetRotation());
  PublishPlacement(entity);
}

// Publishes what the entity reports and not what was asked for, since it may have refused a value.
// The flag goes up last: raised first, it could lead a frame pass to read the earlier placement
// and take the move as handled.
void ModelImp::PublishPlacement(renderer::ModelEntity* entity) {
  if (entity == nullptr || !slot_.state) return;
  slot_.state->PublishPlacement(PlacementOf(entity));
  slot_.state->moved.store(true);
}

// Without an entity the value is dropped and not stored for later. Once accepted it stays in
// transform_, which belongs to this object, so a new entity from a later SetData starts at the
// same place. SetScale, SetRotation and SetOrigin behave alike.
void ModelImp::SetPosition(const vitrel::Vector3d& position) {
  if (!MODEL_NEEDS_ENTITY(true)) return;
  transform_.SetPosition(position);
  ApplyPlacement(slot_.entity.Get());
}

void ModelImp::SetScale(const vitrel::Vector3f& scale) {
  if (!MODEL_NEEDS_ENTITY(true)) return;
  transform_.SetScale(scale);
  ApplyPlacement(slot_.entity.Get());
}

void ModelImp::SetRotation(const vitrel::Vector3f& degrees) {
  if (!MODEL_NEEDS_ENTITY(true)) return;
  transform_.SetRotation(degrees);
  ApplyPlacement(slot_.entity.Get());
}

bool ModelImp::SetMeshMaterial(const std::string& mesh, vitrel::RefCounted* material) {
  if (!MODEL_NEEDS_ENTITY(true)) return false;
  return slot_.entity->SetMeshMaterial(mesh.c_str(), material);
}

bool ModelImp::SetRenderMode(int32_t mode) {
  return MODEL_SET_ON_GLTF([&](renderer::GLTFEntity* gltf) { gltf->SetRenderMode(mode); });
}

bool ModelImp::SetRenderUnit(int32_t unit) {
  if (!MODEL_NEEDS_ENTITY(true)) return false;
  slot_.entity->SetRenderUnit(unit);
  return true;
}

bool ModelImp::SetDepthStencilDesc(const vitrel::DepthStencilDesc& desc) {
  return MODEL_SET_ON_GLTF([&](renderer::GLTFEntity* gltf) { gltf->SetDepthStencilDesc(desc); });
}

bool ModelImp::SetBlendSeparateDesc(const vitrel::BlendDesc& desc) {
  return MODEL_SET_ON_GLTF([&](renderer::GLTFEntity* gltf) { gltf->SetBlendDesc(desc); });
}

bool ModelImp::SetVisibleScenes(const std::vector<std::string>& names) {
  return MODEL_SET_ON_GLTF([&](renderer::GLTFEntity* gltf) { gltf->SetVisibleScenes(names); });
}

bool ModelImp::SetUnlitPipeline(bool unlit) {
  if (!MODEL_NEEDS_ENTITY(false)) return false;
  auto* gltf = dynamic_cast<renderer::GLTFEntity*>(slot_.entity.Get());
  // An entity without model batches is refused, and the wish is not stored; the caller has to ask
  // again later.
  if (gltf == nullptr || !gltf->HasModelBatches()) return false;
  gltf->SetPipelineUnlitModeEnable(unlit);
  return true;
}

void ModelImp::SetCoordMode(int32_t mode, const vitrel::Vector3d& origin) {
  if (!MODEL_NEEDS_ENTITY(true)) return;
  transform_.SetCoordMode(mode, origin);
  if (auto* uv = dynamic_cast<CustomUvAnimationEntity*>(slot_.entity.Get())) uv->SetCoordMode(mode, origin);
  ApplyPlacement(slot_.entity.Get());
}

void ModelImp::SetOrigin(const vitrel::Vector3d& origin) {
  if (!MODEL_NEEDS_ENTITY(true)) return;
  transform_.SetOrigin(origin);
  ApplyPlacement(slot_.entity.Get());
}

void ModelImp::SetCollision(int32_t mode, float priority) {
  if (!MODEL_NEEDS_ENTITY(true)) return;
  // Mode and priority live in the shared state and not in the entity. The frame passes can read
  // them there, and RegisterEntity copies them when the object gets a new entity.
  slot_.state->mode.store(mode);
  slot_.state->priority.store(priority);
}

// Builds with unit 1, so the scale contains only the factor of the coordinate mode, and the
// translation is relative to the origin. Without an entity the result is the identity, even if
// transform_ still holds values from before.
vitrel::Matrix4x4f ModelImp::GetTransform() {
  if (!slot_.entity) return vitrel::Matrix4x4f::Identity();
  return transform_.Update(1.0f);
}

bool ModelImp::GetBox(vitrel::AABBox3d& box, bool world) { return MODEL_NEEDS_ENTITY(false) && EntityBox(&box, world); }

bool ModelImp::HasSharedData(const std::string& name) const { return HasSharedResource(name); }

bool ModelImp::HasResource() const { return slot_.entity && slot_.entity->GetResource(); }

bool ModelImp::IsResourceReady() const { return slot_.entity && ResourceReady(slot_.entity.Get()); }

bool ModelImp::IsVisibleInView(vitrel::Framework* framework) {
  return slot_.entity && slot_.entity->IsVisible(framework);
}

bool ModelImp::PassesScreenTest(vitrel::Framework* framework) {
  if (!slot_.entity) return false;
  // The qualified name bypasses the override in CustomUvAnimationEntity, so a UV model gets the
  // base test here without the frustum test that IsVisibleInView includes. Entities that are not
  // MapGLTFEntity have their own IsVisible called.
  if (auto* gltf = dynamic_cast<MapGLTFEntity*>(slot_.entity.Get())) return gltf->MapGLTFEntity::IsVisible(framework);
  return slot_.entity->IsVisible(framework);
}

// Without an entity there is no state to write to, and the call has no effect and logs nothing.
// The switch is copied to the next entity by RegisterEntity.
void ModelImp::SetVisible(bool visible) {
  if (slot_.state) slot_.state->visible.store(visible);
}

bool ModelImp::Layout(vitrel::LayoutParameter* lp) {
  return LayoutHeldEntity(lp, this, "Model", kCustomModelLayerKind);
}

#undef MODEL_SET_ON_GLTF
#undef MODEL_NEEDS_ENTITY

// --- skeleton object --------------------------------------------------------------------

MapSkeletonImp::MapSkeletonImp(CustomLayerBase* layer) : CustomEntityHolder(layer) {
  CUSTOM_LOGI("[this=%p]Custom Skeleton instance is create!", static_cast<void*>(this));
}

MapSkeletonImp::~MapSkeletonImp() {
  CUSTOM_LOGI("[this=%p]Custom Skeleton instance is destory!", static_cast<void*>(this));
  ReleaseEntity();
}

bool MapSkeletonImp::CheckEntity(const char* operation, int line, bool error) const {
  return SlotHasEntity(slot_, "Skeleton", this, operation, line, error);
}

#define SKELETON_NEEDS_ENTITY(error) CheckEntity(__PRETTY_FUNCTION__, __LINE__, error)

// Null for an empty slot and for the glTF kinds. Many operations below apply to skeleton entities
// only and turn this null into false, -1 or an empty string.
renderer::SkeletonEntity* MapSkeletonImp::Skeleton() const {
  return dynamic_cast<renderer::SkeletonEntity*>(slot_.entity.Get());
}

// OBJ models are refused here with a report, in contrast to ModelImp. The skeleton kind is the one
// that exists only in this class.
vitrel::SmartPtr<renderer::ModelEntity> MapSkeletonImp::MakeEntity(int32_t type) {
  switch (type) {
    case kCustomModelTypeGltf: {
      auto gltf = vitrel::MakeSmart<MapGLTFEntity>();
      gltf->SetParseOption(gltf_option_);
      return gltf;
    }
    case kCustomModelTypeSkeleton:
      return vitrel::MakeSmart<CustomSkeletonEntity>();
    case kCustomModelTypeGltfUv:
      return vitrel::MakeSmart<CustomUvAnimationEntity>();
    default:
      CUSTOM_REPORT("[this=%p]Custom Skeleton Invalid model type!", static_cast<void*>(this));
      return nullptr;
  }
}

// Follows the same steps as ModelImp::SetData with other rules for the type. Data of a new type is
// accepted on an object that already has an entity, and TakeEntityFor then replaces it. The
// caller's framework is preferred, and the layer's is used when none is given.
bool MapSkeletonImp::SetData(vitrel::Framework* framework, const std::string& url, vitrel::DataBlock& data) {
  CustomModelRegistry* registry = GetRegistry();
  if (registry == nullptr) return false;
  int32_t code = 0;
  vitrel::SmartPtr<vitrel::GraphicsResource> resource = registry->FindResource(url, &code);
  CUSTOM_LOGI("[this=%p]Custom Skeleton SetData url: %s", static_cast<void*>(this), url.c_str());
  int32_t type = kCustomModelTypeNone;
  if (resource) {
    type = SkeletonTypeOfCode(code);
    CUSTOM_LOGI("[this=%p]Custom Skeleton data is shared!", static_cast<void*>(this));
  } else {
    if (data.size() <= kCustomMinDataLength) {
      CUSTOM_REPORT("[this=%p]Custom Skeleton data length invalid!", static_cast<void*>(this));
      return false;
    }
    std::vector<int32_t> types;
    // Data that cannot be read as a container, or that has no entries, is taken to be skeleton
    // data. A readable container must begin with a glTF or UV glTF entry; one that begins with
    // another type leaves the type at none and is refused below.
    if (!md::ReadContainerEntryTypes(data, &types) || types.empty()) {
      type = kCustomModelTypeSkeleton;
    } else if (types.front() == kCustomModelTypeGltf || types.front() == kCustomModelTypeGltfUv) {
      type = types.front();
    }
    if (type == kCustomModelTypeNone) {
      CUSTOM_REPORT("[this=%p]Custom Skeleton data invalid!", static_cast<void*>(this));
      return false;
    }
    CUSTOM_LOGI("[this=%p]Custom Skeleton data is new!", static_cast<void*>(this));
  }
  const bool shared = static_cast<bool>(resource);
  DataTarget target;
  if (!TakeEntityFor(type, resource.Get(), &target)) return false;
  renderer::ModelEntity* entity = target.entity.Get();
  if (!resource) {
    resource = entity->CreateResource();
    if (!resource) return false;
    // Lifetime and trace id are set only on a resource made here; a shared one keeps what it was
    // given at first.
    resource->SetLifetime(kCustomSkeletonResourceLifetime);
    resource->SetTraceId(kCustomSkeletonTraceId);
  }
  entity->SetResource(resource.Get());
  resource_name_ = url;
  vitrel::Framework* owner = framework != nullptr ? framework : layer_->GetFramework();
  entity->SetFramework(owner);
  bool ok = true;
  if (resource->GetState() == kModelStateNoData) {
    // Parsing is kept inside the call, so `ok` can speak for the parse when the resource is
    // offered to the registry below.
    entity->SetAsyncParse(false);
    // Must come before SetData, which does the parsing. The cast also matches the UV entity, which
    // got no option when it was made.
    if (auto* gltf = dynamic_cast<MapGLTFEntity*>(entity)) gltf->SetParseOption(parse_option_ ? 1 : gltf_option_);
    ok = entity->SetData(owner, &data);
  }
  if (type == kCustomModelTypeGltfUv) static_cast<CustomUvAnimationEntity*>(entity)->StartAnimations();
  if (target.fresh) {
    // No placement is passed, because these objects are placed by the matrices of SetTransform and
    // not by position and scale.
    if (!RegisterFresh(target, type, nullptr)) return false;
    CUSTOM_LOGI("[this=%p]Custom Skeleton new entity type: %d", static_cast<void*>(this), type);
  }
  // A refusal by the registry is no error: the entity keeps its resource, which is then just not
  // found by other objects.
  if (!shared && ok && registry->AddResource(url, resource.Get(), type)) {
    CUSTOM_LOGI("[this=%p]Custom Skeleton create new resource!", static_cast<void*>(this));
  }
  CUSTOM_LOGI("[this=%p]Custom Skeleton set data status: %d", static_cast<void*>(this), ok ? 1 : 0);
  return ok;
}

// For glTF entities the textures form a set that is shared by name. The first call under a name
// decides its textures and mode; later calls with that name get the existing set, and their own
// textures are not used. Skeleton entities take the textures directly, and the name plays no part.
bool MapSkeletonImp::SetIBL(vitrel::Framework* framework, const std::string& name, vitrel::RefCounted* a,
                            vitrel::RefCounted* b, vitrel::RefCounted* c, int32_t mode) {
  (void)framework;
  if (!SKELETON_NEEDS_ENTITY(true)) return false;
  bool ok = false;
  if (type_ == kCustomModelTypeGltf || type_ == kCustomModelTypeGltfUv) {
    CustomModelRegistry* registry = GetRegistry();
    vitrel::SmartPtr<vitrel::RefCounted> set = registry->FindIblSet(name);
    if (!set) {
      auto made = vitrel::MakeSmart<CustomIblSet>();
      made->textures[0] = a;
      made->textures[1] = b;
      made->textures[2] = c;
      made->mode = mode;
      auto light = vitrel::MakeSmart<renderer::ModelImageBasedLight>();
      if (light->SetTextures(TextureOfResource(a).Get(), TextureOfResource(b).Get(), TextureOfResource(c).Get(),
                             mode)) {
        made->light = light;
      }
      registry->AddIblSet(name, made.Get());
      // Looked up again after adding, so that all objects use the registered set even if another
      // one got in first under the name. If the registry has none, the set just made is used for
      // this object alone.
      set = registry->FindIblSet(name);
      if (!set) set = made;
    }
    // The state holds a reference to the set, and RegisterEntity passes that reference on to the
    // object's next entity.
    slot_.state->ibl_set = set;
    // The set's light draws the glTF entity in the image-based-light mode.
    auto* held = dynamic_cast<CustomIblSet*>(set.Get());
    auto* gltf = dynamic_cast<renderer::GLTFEntity*>(slot_.entity.Get());
    if (held != nullptr && held->light && gltf != nullptr) gltf->SetImageBasedLight(held->light.Get());
    ok = true;
  } else if (renderer::SkeletonEntity* skeleton = Skeleton()) {
    ok = skeleton->SetIBLTextures(a, b, c, mode);
  }
  CUSTOM_LOGI("[this=%p]Custom Skeleton set ibl status: %d", static_cast<void*>(this), ok ? 1 : 0);
  return ok;
}

bool MapSkeletonImp::SetRenderMode(int32_t mode) {
  if (!SKELETON_NEEDS_ENTITY(true)) return false;
  auto* gltf = dynamic_cast<renderer::GLTFEntity*>(slot_.entity.Get());
  if (gltf == nullptr) return false;
  gltf->SetRenderMode(mode);
  return true;
}

bool MapSkeletonImp::SetTransform(const vitrel::Matrix4x4f& model, const vitrel::Matrix4x4f& a,
                                  const vitrel::Matrix4x4f& b) {
  if (!SKELETON_NEEDS_ENTITY(true)) return false;
  const float* m = model.m;
  CUSTOM_LOGI(
      "[this=%p]Custom Skeleton set model matrix: %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f",
      static_cast<void*>(this), m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13],
      m[14], m[15]);
  // A skeleton takes all three matrices. A glTF entity takes the model matrix as its override and
  // leaves `a` and `b` unused.
  if (renderer::SkeletonEntity* skeleton = Skeleton()) return skeleton->SetTransform(model, a, b);
  auto* gltf = dynamic_cast<renderer::GLTFEntity*>(slot_.entity.Get());
  return gltf != nullptr && gltf->SetOverrideMatrix(model.m);
}

// The mode reaches skeleton and UV entities. A plain glTF entity ignores the call, and the object
// keeps no copy, so an entity made later has to be told again.
void MapSkeletonImp::SetCoordMode(int32_t mode, const vitrel::Vector3d& origin) {
  if (!SKELETON_NEEDS_ENTITY(true)) return;
  if (auto* skeleton = dynamic_cast<CustomSkeletonEntity*>(slot_.entity.Get())) skeleton->SetCoordMode(mode, origin);
  if (auto* uv = dynamic_cast<CustomUvAnimationEntity*>(slot_.entity.Get())) uv->SetCoordMode(mode, origin);
}

bool MapSkeletonImp::SetMeshMaterial(const std::string& mesh, vitrel::RefCounted* material) {
  if (!SKELETON_NEEDS_ENTITY(true)) return false;
  return slot_.entity->SetMeshMaterial(mesh.c_str(), material);
}

bool MapSkeletonImp::SetBorder(const vitrel::Vector4f& color, float width) {
  if (!SKELETON_NEEDS_ENTITY(false)) return false;
  renderer::SkeletonEntity* skeleton = Skeleton();
  const float rgba[4] = {color.x, color.y, color.z, color.w};
  return skeleton != nullptr && skeleton->SetBorder(rgba, width);
}

bool MapSkeletonImp::SetRenderParam(const renderer::ModelRenderParam& param) {
  if (!SKELETON_NEEDS_ENTITY(false)) return false;
  renderer::SkeletonEntity* skeleton = Skeleton();
  return skeleton != nullptr && skeleton->SetAlpha(param.alpha, param.override_pass, param.outline_pass);
}

bool MapSkeletonImp::SetMaterial(const std::string& material, vitrel::RefCounted* value) {
  if (!SKELETON_NEEDS_ENTITY(true)) return false;
  renderer::SkeletonEntity* skeleton = Skeleton();
  return skeleton != nullptr && skeleton->SetMaterial(material, value);
}

int32_t MapSkeletonImp::AddAnimationTrack(const renderer::AnimationTrackInfo& info) {
  // -1 stands for no track: the slot is empty or the entity is not a skeleton.
  if (!SKELETON_NEEDS_ENTITY(true)) return -1;
  renderer::SkeletonEntity* skeleton = Skeleton();
  const int32_t id = skeleton != nullptr ? skeleton->AddAnimationTrack(info) : -1;
  CUSTOM_LOGI("[this=%p]Custom Skeleton instance AddAnimationTrack name:%d!", static_cast<void*>(this), id);
  return id;
}

// The bool only tells whether the track plays; last_play_result_ keeps the reason. An empty slot
// gives the no-entity code, an entity that is not a skeleton gives the unknown-track code, and
// otherwise it is the skeleton's own answer. Each call overwrites it.
bool MapSkeletonImp::PlayAnimationTrack(int32_t id) {
  last_play_result_ = renderer::kAnimationPlayed;
  if (!SKELETON_NEEDS_ENTITY(true)) {
    last_play_result_ = renderer::kAnimationNoEntity;
    return false;
  }
  CUSTOM_LOGI("[this=%p]Custom Skeleton instance PlayAnimationTrack name:%d!", static_cast<void*>(this), id);
  renderer::SkeletonEntity* skeleton = Skeleton();
  last_play_result_ = skeleton != nullptr ? skeleton->PlayAnimationTrack(id) : renderer::kAnimationUnknownTrack;
  return last_play_result_ == renderer::kAnimationPlayed;
}

// Defines one operation on a single track. Name serves as the method here and as the one called on
// the skeleton, so the two must be spelled alike. The message is joined to the prefix as a literal
// and needs exactly one %d, for the id.
#define SKELETON_TRACK_OP(Name, message)                                                     \
  bool MapSkeletonImp::Name(int32_t id) {                                                    \
    if (!SKELETON_NEEDS_ENTITY(true)) return false;                                          \
    CUSTOM_LOGI("[this=%p]Custom Skeleton instance " message, static_cast<void*>(this), id); \
    renderer::SkeletonEntity* skeleton = Skeleton();                                         \
    return skeleton != nullptr && skeleton->Name(id);                                        \
  }
// The form without an id: its messages must not contain a conversion, because the object pointer
// is the only argument.
#define SKELETON_ALL_OP(Name, message)                                                   \
  bool MapSkeletonImp::Name() {                                                          \
    if (!SKELETON_NEEDS_ENTITY(true)) return false;                                      \
    CUSTOM_LOGI("[this=%p]Custom Skeleton instance " message, static_cast<void*>(this)); \
    renderer::SkeletonEntity* skeleton = Skeleton();                                     \
    return skeleton != nullptr && skeleton->Name();                                      \
  }

SKELETON_TRACK_OP(ResumeAnimationTrack, "ResumeAnimationTrack name:%d!")
SKELETON_TRACK_OP(PauseAnimationTrack, "PauseAnimationTrack name:%d!")
SKELETON_TRACK_OP(ReStartAnimationTrack, "ReStartAnimationTrack name:%d!")
SKELETON_TRACK_OP(StopAnimationTrack, "StopAnimationTrack name:%d!")
SKELETON_TRACK_OP(RemoveAnimationTrack, "RemoveAnimationTrack name:%d!")
SKELETON_ALL_OP(ResumeAllAnimationTrack, "Resume All Animation Track!")
SKELETON_ALL_OP(PauseAllAnimationTrack, "Pause All Animation Track")
SKELETON_ALL_OP(StopAllAnimationTrack, "StopAllAnimationTrack")
SKELETON_ALL_OP(RemoveAllAnimationTrack, "RemoveAllAnimationTrack")

#undef SKELETON_TRACK_OP
#undef SKELETON_ALL_OP

std::string MapSkeletonImp::GetCurrentAnimation(int32_t id) {
  if (!SKELETON_NEEDS_ENTITY(false)) return std::string();
  renderer::SkeletonEntity* skeleton = Skeleton();
  return skeleton != nullptr ? skeleton->GetCurrentAnimation(id) : std::string();
}

bool MapSkeletonImp::GetAnimationInfo(std::vector<renderer::AnimationItemInfo>* out) {
  if (!SKELETON_NEEDS_ENTITY(false)) return false;
  renderer::SkeletonEntity* skeleton = Skeleton();
  return skeleton != nullptr && skeleton->GetAnimationInfo(out);
}

bool MapSkeletonImp::IsPlaying() {
  if (!SKELETON_NEEDS_ENTITY(false)) return false;
  if (renderer::SkeletonEntity* skeleton = Skeleton()) return skeleton->IsPlaying();
  // Reached for entities without a skeleton. A UV entity answers for its own animations, and a
  // plain glTF entity fails the cast and counts as not playing.
  auto* uv = dynamic_cast<renderer::UvAnimationEntity*>(slot_.entity.Get());
  return uv != nullptr && uv->AnimationsRunning();
}

bool MapSkeletonImp::GetBox(vitrel::AABBox3d& box, bool world) {
  return SKELETON_NEEDS_ENTITY(false) && EntityBox(&box, world);
}

bool MapSkeletonImp::HasSharedData(const std::string& url) const { return HasSharedResource(url); }

// An empty url asks only whether the held resource is ready. A given url must be the one of the
// last SetData, and the registry must still keep this very resource under it. After SetData with
// "a", asking for "b" gives false, and so does "a" once the registry has dropped or replaced that
// entry.
bool MapSkeletonImp::IsDataReady(const std::string& url) const {
  if (!slot_.entity) return false;
  vitrel::SmartPtr<vitrel::GraphicsResource> resource = slot_.entity->GetResource();
  if (!url.empty()) {
    CustomModelRegistry* registry = GetRegistry();
    if (url != resource_name_ || registry == nullptr) return false;
    vitrel::SmartPtr<vitrel::GraphicsResource> held = registry->FindResource(url);
    if (!held || held.Get() != resource.Get()) return false;
  }
  return resource && resource->IsReady();
}

void MapSkeletonImp::SetCollision(int32_t mode, float priority) {
  if (!SKELETON_NEEDS_ENTITY(true)) return;
  slot_.state->mode.store(mode);
  slot_.state->priority.store(priority);
}

// The values belong to the layer, so objects on the same layer share them. On a layer that is not
// a CustomSkeletonLayer the search finds nothing, and EnsureLayerValue does nothing.
bool MapSkeletonImp::FindLayerValue(uint64_t key, int32_t* out) const {
  auto* layer = dynamic_cast<CustomSkeletonLayer*>(layer_.Get());
  return layer != nullptr && layer->FindValue(key, out);
}

void MapSkeletonImp::EnsureLayerValue(uint64_t key, int32_t value) {
  if (auto* layer = dynamic_cast<CustomSkeletonLayer*>(layer_.Get())) layer->EnsureValue(key, value);
}

int32_t MapSkeletonImp::GetDatType() const {
  if (!SKELETON_NEEDS_ENTITY(false)) return kModelDatNone;
  switch (type_) {
    case kCustomModelTypeGltf:
      return kModelDatGltf;
    case kCustomModelTypeSkeleton: {
      renderer::SkeletonEntity* skeleton = Skeleton();
      // Skeleton data has two possible answers, and only the entity knows which applies, so the
      // type alone does not decide here.
      return skeleton != nullptr && skeleton->HasFormatFlag() ? kModelDatSkeletonFlagged : kModelDatSkeleton;
    }
    case kCustomModelTypeGltfUv:
      return kModelDatGltfUv;
    case kCustomModelTypeObj:
      return kModelDatObj;
    default:
      return kModelDatNone;
  }
}

vitrel::SmartPtr<vitrel::GraphicsResource> MapSkeletonImp::GetResource() const {
  return slot_.entity ? slot_.entity->GetResource() : vitrel::SmartPtr<vitrel::GraphicsResource>();
}

void MapSkeletonImp::SetVisible(bool visible) {
  if (slot_.state) slot_.state->visible.store(visible);
}

// Tells the state of the switch alone: an entity hidden by collision or not ready yet still counts
// as visible. An empty slot gives false.
bool MapSkeletonImp::IsVisible() const { return slot_.state && slot_.state->visible.load(); }

void MapSkeletonImp::SetFramework(vitrel::Framework* framework) {
  if (slot_.entity) slot_.entity->SetFramework(framework);
}

void MapSkeletonImp::Update(vitrel::Framework* framework) {
  if (slot_.entity) slot_.entity->Update(framework != nullptr ? framework : slot_.entity->GetFramework());
}

// LayoutHeldEntity updates the entity itself, so no call to Update is needed before this one.
bool MapSkeletonImp::Layout(vitrel::LayoutParameter* lp) {
  return LayoutHeldEntity(lp, this, "Skeleton", kCustomSkeletonLayerKind);
}

#undef SKELETON_NEEDS_ENTITY

}  // namespace maco
