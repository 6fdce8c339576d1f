/*
 * Keeps the custom scene's layers and model registries and turns them into lists of visible models
 * and collision results. A layer's Setup creates its registry and enters it in the scene's update
 * list; Cull then has the visitor fill the layer's group, and the collision pass reads copies of
 * the groups. Setup therefore has to come before Cull, and Cull before the pass that uses its
 * result. The update list is guarded by a lock and a version counter, while the frame works on its
 * own copy.
 */
#include "map_base/custom/custom_scene.h"

#include <algorithm>
#include <utility>

#include "map_base/common/common_plugin.h"
#include "map_base/core/keys/world_tile_index.h"
#include "map_base/core/layout/effect_creator_tables.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/custom/custom_constants.h"
#include "render/base/locked_object_array.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"
#include "render/system/render_system.h"

namespace maco {

CustomSceneState::~CustomSceneState() = default;

// --- cull visitor ---------------------------------------------------------------------

bool ModelCullVisitor::DoVisit(vitrel::VisitorParameter* param) {
  ModelGroup* group = VisibleGroupOf(param);
  CustomModelRegistry* registry = RegistryOf(param);
  if (group == nullptr || registry == nullptr) return true;
  vitrel::Camera* camera = param->GetCamera();
  if (camera == nullptr && param->GetFramework() != nullptr) camera = param->GetFramework()->GetCamera();
  if (camera == nullptr) return true;

  // The frustum in world coordinates and the box of its eight corners.
  camera->UpdateMatrices();
  // UpdateMatrices has to run before this: the origin, the matrix and the corners are all read
  // from the camera afterwards.
  const vitrel::Vector3d origin = camera->GetOrigin();
  struct {
    vitrel::Frustum frustum;
    vitrel::AABBox3d box;
  } view;
  view.frustum.FromWorld(camera->GetViewProjMatrix(), origin);
  vitrel::Vector3f corners[8];
  camera->GetFrustumCorners(corners, camera->GetNear(), camera->GetFar());
  // The box encloses the whole view volume but also space beside it, which is why the frustum is
  // tested as well.
  for (const vitrel::Vector3f& corner : corners) view.box.ExpandByPoint(camera->LocalToWorld(corner));

  registry->ForEachFrameEntity([this, &view](const CustomFrameEntity& frame) {
    renderer::ModelEntity* entity = frame.entity;
    CustomEntityState* state = frame.state;
    vitrel::AABBox3d box;
    // The box of the last frame while the entity stays where it was.
    if (!CustomFrameWorldBox(entity, state, &box)) return;
    // The cheap box test goes first and spares the frustum test for distant models: with a view
    // box from 0 to 100 on x, a model from 150 to 160 is dropped at once.
    if (!BoxesOverlap(box, view.box) || FrustumBoxTest(view.frustum, box) == kBoxOutside) return;
    if (!entity->GetResource()) return;
    // The registry's own reference alone means no API object shows it.
    if (entity->GetRefCount() == vitrel::kRefCountBias) return;
    VisibleModel model;
    model.id = frame.id;
    model.entity = entity;
    model.state = state;
    // The frame's collision work tests the box the entity was found with.
    model.has_box = true;
    model.box = box;
    model.tiles = state != nullptr ? CustomFrameTiles(state) : CustomCoveredTiles(box);
    found_.push_back(std::move(model));
  });
  group->AppendAll(&found_);
  return true;
}

// --- layers ---------------------------------------------------------------------------

CustomLayerBase::CustomLayerBase(vitrel::Framework* framework, int32_t trace_id, const char* trace_name)
    : MapCoreLayer(framework), trace_id_(trace_id), trace_name_(trace_name), group_(vitrel::MakeSmart<ModelGroup>()) {}

CustomLayerBase::~CustomLayerBase() = default;

bool CustomLayerBase::Setup(CustomScene* scene) {
  // The registry doubles as the mark that Setup has run: a second call returns false and leaves
  // the first registry and its list entry in place.
  if (scene == nullptr || registry_) return false;
  // The layer relies on SetFilter holding a reference, since the temporary made here ends with the
  // statement and Cull uses the visitor later.
  SetFilter(vitrel::MakeSmart<ModelCullVisitor>().Get());
  registry_ = vitrel::MakeSmart<CustomModelRegistry>(scene);
  // The entity's queued word keeps it from being queued twice; the list is
  // held while the registry may still remove entities (a list closed by
  // the framework's teardown takes nothing: the registry's release ends the
  // entity then). Without a list (a framework not initialised) the registry
  // has no hook and releases removed entities at once.
  vitrel::Framework* owner = scene->GetOwner();
  vitrel::SmartPtr<vitrel::ReclaimList> reclaim(owner != nullptr ? owner->GetReclaimList() : nullptr);
  if (reclaim != nullptr) {
    registry_->SetRemovalHook([reclaim](renderer::ModelEntity* entity) { reclaim->AddOnce(entity); });
  }
  scene->AddToUpdateList(registry_.Get());
  // The trace entry goes to the layer's own framework, while the reclaim list came from the
  // scene's owner; either may be null without failing Setup.
  vitrel::Framework* framework = GetFramework();
  vitrel::RenderSystem* render_system = framework != nullptr ? framework->GetRenderSystem() : nullptr;
  if (render_system != nullptr) render_system->SetGraphTraceInfo(static_cast<uint16_t>(trace_id_), trace_name_);
  return true;
}

void CustomLayerBase::Cull(vitrel::VisitorParameter* param) {
  // Emptied before the checks, so a cull that cannot run leaves no stale models for the collision
  // pass.
  group_->Clear();
  vitrel::Visitor* visitor = GetFilter();
  if (param == nullptr || visitor == nullptr || !registry_) return;
  // PopState undoes the two slot changes for the caller, so no early return may be put between the
  // pair.
  param->PushState(vitrel::VisitorParameter::kSlotA | vitrel::VisitorParameter::kSlotC);
  param->SetSlotA(group_.Get());
  param->SetSlotC(registry_.Get());
  visitor->Visit(param);
  param->PopState();
}

void CustomLayerBase::SubmitLayout(vitrel::VisitorParameter* param) { (void)param; }

CustomSkeletonLayer::CustomSkeletonLayer(vitrel::Framework* framework)
    : CustomLayerBase(framework, kCustomSkeletonTraceId, kCustomSkeletonTraceName) {
  // The kind serves as the layer's id, by which FindCustomLayer finds it again.
  SetId(kCustomSkeletonLayerKind);
}

CustomModelLayer::CustomModelLayer(vitrel::Framework* framework)
    : CustomLayerBase(framework, kCustomModelTraceId, kCustomModelTraceName) {
  SetId(kCustomModelLayerKind);
}

// --- scene ----------------------------------------------------------------------------

CustomScene::CustomScene() { SetLayerLock(vitrel::MakeMutexArrayLock()); }

CustomScene::~CustomScene() {
  // The layers' registries hand their entities to the reclaim list.
  ClearLayers();
  {
    // Both lists hold references, so both must be emptied before the scene lets the registries go.
    // The lock covers the shared list; the frame's copy has none.
    std::lock_guard<std::mutex> guard(update_lock_);
    update_list_.clear();
  }
  frame_update_list_.clear();
}

bool CustomScene::Initialize(vitrel::Framework* framework) {
  // If the base fails, state, filter and registrar stay null; UpdateState and RunCollisionPass
  // test for that.
  if (!MapCoreScene::Initialize(framework)) return false;
  return SetOwner(framework);
}

bool CustomScene::SetOwner(vitrel::Framework* owner) {
  owner_ = owner;
  state_ = vitrel::MakeSmart<CustomSceneState>();
  filter_ = std::make_unique<CustomCollisionFilter>(owner);
  registrar_ = std::make_unique<CustomCollisionRegistrar>(this);
  return true;
}

// The argument is read only for kCustomOpSetEnabled and must then point to a byte: 0 disables, any
// other value enables. Unknown codes do nothing.
void CustomScene::UpdateState(int32_t op, void* argument) {
  switch (op) {
    case kCustomOpSetEnabled: {
      if (argument == nullptr || !state_) return;
      const bool enabled = *static_cast<const uint8_t*>(argument) != 0;
      // A disabled scene gets no further pass from the collision interface, so Sync could not
      // withdraw the registrar's entries later. Clearing happens only on the step from enabled to
      // disabled.
      if (state_->IsEnabled() && !enabled && registrar_) registrar_->ClearAll();
      state_->SetEnabled(enabled);
      return;
    }
    case kCustomOpFirstHookA:
    case kCustomOpFirstHookB:
      ForEachLayer([](MapCoreLayer* layer, void*) { layer->OnResetState(); }, nullptr);
      return;
    case kCustomOpSecondHookA:
    case kCustomOpSecondHookB:
      ForEachLayer([](MapCoreLayer* layer, void*) { layer->OnStyleChanged(); }, nullptr);
      return;
    default:
      return;
  }
}

const std::vector<vitrel::SmartPtr<CustomModelRegistry>>& CustomScene::FrameUpdateList() {
  // An unchanged version returns the copy without locking. If the copy was made at version 3 and
  // two registries were added since, the version is 5 and one copy catches up with both. The copy
  // itself has no lock, so callers must stay on one thread.
  if (update_version_.load(std::memory_order_acquire) != frame_update_version_) {
    std::lock_guard<std::mutex> guard(update_lock_);
    frame_update_list_ = update_list_;
    // AddToUpdateList raises the version under this same lock, so a relaxed load matches the list
    // just copied.
    frame_update_version_ = update_version_.load(std::memory_order_relaxed);
  }
  return frame_update_list_;
}

void CustomScene::UpdateMarks() {
  // All marks are lowered first and then raised for enabled layers, so the registry of a disabled
  // or removed layer ends up unmarked.
  for (const auto& registry : FrameUpdateList()) registry->SetFrameMark(false);
  ForEachLayer(
      [](MapCoreLayer* layer, void*) {
        auto* custom = dynamic_cast<CustomLayerBase*>(layer);
        if (custom != nullptr && custom->IsEnabled() && custom->GetRegistry() != nullptr)
          custom->GetRegistry()->SetFrameMark(true);
      },
      nullptr);
}

void CustomScene::UpdateRegistries(int64_t now_ms) {
  for (const auto& registry : FrameUpdateList()) registry->Update(now_ms);
  ForEachLayer([](MapCoreLayer* layer, void*) { layer->OnHousekeeping(nullptr); }, nullptr);
}

vitrel::SmartPtr<CustomLayerBase> CustomScene::FindCustomLayer(int32_t kind) const {
  vitrel::SmartPtr<MapCoreLayer> layer = FindLayer(kind);
  return vitrel::SmartPtr<CustomLayerBase>(dynamic_cast<CustomLayerBase*>(layer.Get()));
}

vitrel::SmartPtr<CustomLayerBase> CustomScene::EnsureLayer(int32_t kind) {
  if (kind != kCustomSkeletonLayerKind && kind != kCustomModelLayerKind) return nullptr;
  // The lock spans lookup and insertion; otherwise two threads could both miss the layer and each
  // add one.
  std::lock_guard<std::mutex> guard(ensure_lock_);
  vitrel::SmartPtr<CustomLayerBase> layer = FindCustomLayer(kind);
  if (layer) return layer;
  if (kind == kCustomSkeletonLayerKind) {
    layer = vitrel::MakeSmart<CustomSkeletonLayer>(owner_);
  } else {
    layer = vitrel::MakeSmart<CustomModelLayer>(owner_);
  }
  AddLayer(layer.Get());
  layer->Setup(this);
  return layer;
}

CommonCollisionImp* CustomScene::GetCommonCollision() const {
  vitrel::ComponentTable* table = table_ != nullptr ? table_ : FindComponentTable(owner_);
  if (table == nullptr) return nullptr;
  // The table keeps the host, and so the dispatch, for the view's life.
  vitrel::SmartPtr<vitrel::ComponentHost> host = table->Find(GetCommonComponentId());
  return host ? dynamic_cast<CommonCollisionImp*>(host->GetComponent(GetCommonCollisionKey())) : nullptr;
}

void CustomScene::AddToUpdateList(CustomModelRegistry* registry) {
  if (registry == nullptr) return;
  // Entry and version change under one lock. Duplicates are not filtered: a registry added twice
  // would be updated twice per round.
  std::lock_guard<std::mutex> guard(update_lock_);
  update_list_.emplace_back(registry);
  update_version_.fetch_add(1, std::memory_order_release);
}

size_t CustomScene::UpdateListCount() const {
  std::lock_guard<std::mutex> guard(update_lock_);
  return update_list_.size();
}

bool CustomSkeletonLayer::FindValue(uint64_t key, int32_t* out) const {
  std::lock_guard<std::mutex> guard(values_lock_);
  auto it = values_.find(key);
  if (it == values_.end()) return false;
  if (out != nullptr) *out = it->second;
  return true;
}

void CustomSkeletonLayer::EnsureValue(uint64_t key, int32_t value) {
  std::lock_guard<std::mutex> guard(values_lock_);
  // An existing key keeps its value: after EnsureValue(5, 1), EnsureValue(5, 2) changes nothing
  // and FindValue still reports 1.
  values_.emplace(key, value);
}

void CustomScene::RunCollisionPass() {
  // The groups' lists for this pass; their references go at its end, their
  // room stays for the next.
  struct PassLists {
    std::vector<VisibleModel>* skeletons;
    std::vector<VisibleModel>* models;
    // As a destructor this also runs on the early returns below.
    ~PassLists() {
      skeletons->clear();
      models->clear();
    }
  } lists{&pass_skeletons_, &pass_models_};
  vitrel::SmartPtr<CustomLayerBase> skeletons = FindCustomLayer(kCustomSkeletonLayerKind);
  vitrel::SmartPtr<CustomLayerBase> models = FindCustomLayer(kCustomModelLayerKind);
  if (skeletons) skeletons->GetGroup()->CopyTo(lists.skeletons);
  if (models) models->GetGroup()->CopyTo(lists.models);
  const std::vector<VisibleModel>& skeleton_list = *lists.skeletons;
  const std::vector<VisibleModel>& model_list = *lists.models;

  if (registrar_) {
    // Done ahead of the settled check, so the registrar follows the lists even on passes where the
    // filter rests.
    overlaps_.Resolve(skeleton_list, model_list);
    registrar_->Sync(skeleton_list, model_list);
  }

  CustomCollisionFilter* filter = filter_.get();
  if (filter == nullptr) return;
  vitrel::StateMachine* states = owner_ != nullptr ? owner_->GetStateMachine() : nullptr;
  // Without a usable state the count is 0, as if the view had just changed.
  const int32_t frames_since_change =
      states != nullptr && states->IsValidId(vitrel::kStateTableInt, vitrel::kIntStateFramesSinceChange)
          ? states->GetInt(vitrel::kIntStateFramesSinceChange)
          : 0;
  // The filter rests once nothing has changed for the set number of frames, unless the previous
  // pass left unfinished work. With a limit of 10, a count of 9 still runs and 10 stops if the
  // flag is down.
  if (frames_since_change >= kCollisionSettledFrames && !filter->GetPassFlag()) return;

  CoreUserParameter* user = owner_ != nullptr ? GetCoreUserParameter(owner_) : nullptr;
  const int32_t view_mode = user != nullptr ? user->GetCustomCollisionMode() : 0;

  filter->UpdateCameraState();
  // The lists taken above: the groups change only at the next cull.
  const bool skeletons_done = !skeletons || filter->DoCollision(skeleton_list, view_mode);
  // Each result is stored separately, so the models are tested even when the skeletons are
  // unfinished. A missing layer counts as done.
  const bool models_done = !models || filter->DoCollision(model_list, view_mode);
  // One unfinished list is enough to raise the flag: !(true && false) is true, which carries the
  // next pass beyond the settled check.
  filter->SetPassFlag(!(skeletons_done && models_done));
}

// The enabled state is not tested here; the collision interface does that before calling.
void RunCustomCollisionPass(CustomScene* scene) {
  if (scene != nullptr) scene->RunCollisionPass();
}

}  // namespace maco
