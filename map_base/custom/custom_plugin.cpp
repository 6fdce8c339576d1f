#include "map_base/custom/custom_plugin.h"

#include <string.h>

#include "map_base/core/grid/tile_source.h"
#include "map_base/custom/custom_constants.h"
#include "map_base/custom/custom_scene.h"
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
  return host_ != nullptr ? dynamic_cast<CustomScene*>(host_->GetScene()) : nullptr;
}

std::unique_ptr<MapSkeletonImp> CustomModelFactory::CreateSkeleton() {
  CustomScene* scene = Scene();
  if (scene == nullptr) return nullptr;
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

// --- component ------------------------------------------------------------------------

CustomComponent::CustomComponent() {
  Install(this, GetCustomModelFactoryKey(), std::make_unique<CustomModelFactory>(this));
  Install(this, GetCustomEmptyComponentKey(), std::make_unique<CustomEmptyComponent>());
  Install(this, GetCustomCollisionInterfaceKey(), std::make_unique<CustomCollisionInterface>(this));
}

CustomComponent::~CustomComponent() = default;

uint32_t GetCustomModelFactoryKey() {
  static const uint32_t key = NewKey();
  return key;
}

uint32_t GetCustomEmptyComponentKey() {
  static const uint32_t key = NewKey();
  return key;
}

uint32_t GetCustomCollisionInterfaceKey() {
  static const uint32_t key = NewKey();
  return key;
}

int32_t GetCustomComponentId() {
  static const int32_t id = static_cast<int32_t>(vitrel::NextUniqueId());
  return id;
}

}  // namespace maco
