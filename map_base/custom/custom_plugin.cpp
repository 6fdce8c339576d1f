/*
 * Connects the custom scene type to the map core: the plugin builds scenes, layers and a component
 * host, and the host's sub-components reach the scene again through that host. The lookup asks the
 * host for its scene at call time and casts it, so factory and collision calls yield null, false
 * or nothing until a CustomScene is attached. Models and skeletons are made on layers the scene
 * provides on demand, while box items go straight to the scene's collision filter.
 */
#include "map_base/custom/custom_plugin.h"

#include <string.h>

#include "map_base/core/grid/tile_source.h"
#include "map_base/core/node/common_component_host.h"
#include "map_base/custom/custom_constants.h"
#include "map_base/custom/custom_model_light.h"
#include "map_base/custom/custom_scene.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene.h"
#include "render/system/render_system.h"
#include "render/system/technique.h"

namespace maco {

namespace {

bool Is(const char* type, const char* name) { return type != nullptr && strcmp(type, name) == 0; }

uint32_t NewKey() { return static_cast<uint32_t>(vitrel::NextUniqueId()); }

// The host takes the component over; a refused one goes with the pointer.
void Install(vitrel::ComponentHost* host, uint32_t key, std::unique_ptr<vitrel::Component> component) {
  host->AddComponent(key, component);
}

}  // namespace

CustomModelPlugin::CustomModelPlugin() {
  // This may draw the interface key before any component exists; the static in its getter makes
  // the CustomComponent constructor install under the same value.
  RegisterCollisionKind(kCollisionKindCustomModels, {GetCustomComponentId(), GetCustomCollisionInterfaceKey()});
}

CustomModelPlugin::~CustomModelPlugin() = default;

MapCoreScene* CustomModelPlugin::CreateScene(const char* type) {
  (void)type;
  return new CustomScene();
}

MapCoreLayerBase* CustomModelPlugin::CreateLayer(const char* type, const char* layerInfo, const char* id,
                                                 MapCoreScene* scene) {
  (void)layerInfo;
  (void)id;
  CustomLayerBase* layer = nullptr;
  if (Is(type, kCustomSkeletonLayerType)) {
    layer = new CustomSkeletonLayer(GetFramework());
  } else if (Is(type, kCustomModelLayerType)) {
    layer = new CustomModelLayer(GetFramework());
  } else {
    return nullptr;
  }
  // With another scene, or null, the layer is returned without Setup: it has no registry and its
  // Cull only empties the group.
  if (auto* custom = dynamic_cast<CustomScene*>(scene)) layer->Setup(custom);
  return layer;
}

void CustomModelPlugin::SetupSource(const char* type, TileSource* source) {
  (void)type;
  if (source != nullptr) source->SetTraceInfo(kCustomSourceTraceId, kCustomSourceTraceName);
}

vitrel::ComponentHost* CustomModelPlugin::CreateComponent(const char* type, int32_t* componentId) {
  (void)type;
  if (componentId != nullptr) *componentId = GetCustomComponentId();
  return new CustomComponent();
}

// --- factory --------------------------------------------------------------------------

CustomScene* CustomModelFactory::Scene() const {
  // Looked up on each call and not stored, because the CustomComponent constructor builds the
  // factory before a scene can be attached.
  return host_ != nullptr ? dynamic_cast<CustomScene*>(host_->GetScene()) : nullptr;
}

std::unique_ptr<MapSkeletonImp> CustomModelFactory::CreateSkeleton() {
  CustomScene* scene = Scene();
  if (scene == nullptr) return nullptr;
  // Makes the layer if the scene has none of this kind, so the first skeleton needs no earlier
  // CreateLayer call.
  vitrel::SmartPtr<CustomLayerBase> layer = scene->EnsureLayer(kCustomSkeletonLayerKind);
  return std::make_unique<MapSkeletonImp>(layer.Get());
}

std::unique_ptr<ModelImp> CustomModelFactory::CreateModel() {
  CustomScene* scene = Scene();
  if (scene == nullptr) return nullptr;
  vitrel::SmartPtr<CustomLayerBase> layer = scene->EnsureLayer(kCustomModelLayerKind);
  return std::make_unique<ModelImp>(layer.Get());
}

CustomScene* CustomCollisionInterface::GetScene() const {
  return host_ != nullptr ? dynamic_cast<CustomScene*>(host_->GetScene()) : nullptr;
}

CustomCollisionFilter* CustomCollisionInterface::GetFilter() const {
  CustomScene* scene = GetScene();
  return scene != nullptr ? scene->GetCollisionFilter() : nullptr;
}

namespace {

vitrel::AABBox3d ToBox(const CollisionBox& box) {
  return vitrel::AABBox3d(vitrel::Vector3d(box.min[0], box.min[1], box.min[2]),
                          vitrel::Vector3d(box.max[0], box.max[1], box.max[2]));
}

}  // namespace

bool CustomCollisionInterface::AddBoxItem(const CollisionBox& box, const CollisionItemDescriptor& item, float priority,
                                          int64_t* id) {
  CustomCollisionFilter* filter = GetFilter();
  if (filter == nullptr) return false;
  // A negative result means the filter refused the item: the caller gets false and *id keeps its
  // old value. Zero is a valid id.
  const int64_t made = filter->AddItem(ToBox(box), priority, item.on_visibility);
  if (made < 0) return false;
  if (id != nullptr) *id = made;
  return true;
}

void CustomCollisionInterface::UpdateBoxItem(int64_t id, const CollisionBox& box) {
  if (CustomCollisionFilter* filter = GetFilter()) filter->UpdateItem(id, ToBox(box));
}

void CustomCollisionInterface::RemoveBoxItem(int64_t id) {
  if (CustomCollisionFilter* filter = GetFilter()) filter->RemoveItem(id);
}

void CustomCollisionInterface::RunCollisionPass(CollisionPassContext* context) {
  (void)context;
  CustomScene* scene = GetScene();
  // The null test covers a scene whose SetOwner has not yet made the state; a disabled scene runs
  // no pass.
  if (scene == nullptr || scene->GetState() == nullptr || !scene->GetState()->IsEnabled()) return;
  RunCustomCollisionPass(scene);
}

// --- component ------------------------------------------------------------------------

CustomComponent::CustomComponent() {
  // The factory and the collision interface keep this host as a raw pointer. The host owns them,
  // so the pointer serves for as long as they live.
  Install(this, GetCustomModelFactoryKey(), std::make_unique<CustomModelFactory>(this));
  Install(this, GetCustomEmptyComponentKey(), std::make_unique<CustomEmptyComponent>());
  Install(this, GetCustomCollisionInterfaceKey(), std::make_unique<CustomCollisionInterface>(this));
  Install(this, GetModelLightInterfaceKey(), std::make_unique<ModelLightInterface>(this));
}

CustomComponent::~CustomComponent() = default;

void CustomComponent::AttachScene(vitrel::Scene* scene) {
  // A null scene still reaches the base call; the lookups below then end in null and nothing is
  // registered.
  vitrel::ComponentHost::AttachScene(scene);
  vitrel::Framework* framework = scene != nullptr ? scene->GetFramework() : nullptr;
  vitrel::RenderSystem* render_system = framework != nullptr ? framework->GetRenderSystem() : nullptr;
  if (render_system != nullptr) CommonComponentHost::RegisterTechniqueLibraries(render_system->GetRenderManager());
}

uint32_t GetCustomEmptyComponentKey() {
  // A function-local static is initialised once, even when several threads call together. The
  // value depends on the order of first calls, so it holds for one run only and must not be saved.
  static const uint32_t key = NewKey();
  return key;
}

uint32_t GetCustomCollisionInterfaceKey() {
  static const uint32_t key = NewKey();
  return key;
}

}  // namespace maco
