// The plugin of the scene type "custom": it makes the custom scene, its two
// layers and the custom component, whose factory creates and destroys the
// model and skeleton API objects.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_base/common/common_collision.h"
#include "map_base/core/config/map_core_plugin.h"
#include "map_base/core/param/custom_model_api.h"
#include "map_base/custom/custom_model_objects.h"
#include "render/framework/scenes/component_table.h"

namespace maco {

class CustomScene;

class CustomModelPlugin : public MapCorePlugin {
 public:
  // Registers the custom collision interface as collision kind 4.
  CustomModelPlugin();
  ~CustomModelPlugin() override;

  // A new custom scene, whatever the type.
  MapCoreScene* CreateScene(const char* type) override;
  // "skeletonLayer" -> kind 77, "modelLayer" -> kind 78, each bound to the
  // plugin's framework and set up with `scene` when it is a custom scene;
  // null for another type.
  MapCoreLayerBase* CreateLayer(const char* type, const char* layerInfo, const char* id, MapCoreScene* scene) override;
  // Trace id 37, "custom.indexedData".
  void SetupSource(const char* type, TileSource* source) override;
  // A new custom component; its static id goes to `componentId`.
  vitrel::ComponentHost* CreateComponent(const char* type, int32_t* componentId) override;
};

// Creates and destroys the model and skeleton API objects of the scene the
// component host serves.
class CustomModelFactory : public ModelApiFactory, public renderer::SkeletonFactory {
 public:
  explicit CustomModelFactory(vitrel::ComponentHost* host) : host_(host) {}

  // Null while the host serves no custom scene.
  std::unique_ptr<MapSkeletonImp> CreateSkeleton();
  void DestroySkeleton(std::unique_ptr<MapSkeletonImp> object) { object.reset(); }
  std::unique_ptr<ModelImp> CreateModel();
  void DestroyModel(std::unique_ptr<ModelImp> object) { object.reset(); }
  // CreateModel for clients that know the model object by its interface.
  std::unique_ptr<ModelApi> CreateModelApi() override { return CreateModel(); }
  // CreateSkeleton for clients that know the skeleton object by its
  // interface.
  std::unique_ptr<renderer::ISkeleton> CreateSkeletonInstance() override { return CreateSkeleton(); }
  renderer::SkeletonFactory* GetSkeletonFactory() override { return this; }

 private:
  CustomScene* Scene() const;

  vitrel::ComponentHost* host_;
};

// A sub-component without operations of its own; only its registration is
// observable.
class CustomEmptyComponent : public vitrel::Component {};

// Collision kind 4's interface: box items go to the scene's collision
// filter; its collision pass runs the scene's pass while the scene is
// enabled.
class CustomCollisionInterface : public CollisionKindInterface {
 public:
  explicit CustomCollisionInterface(vitrel::ComponentHost* host) : host_(host) {}
  CustomScene* GetScene() const;
  CustomCollisionFilter* GetFilter() const;

  bool AddBoxItem(const CollisionBox& box, const CollisionItemDescriptor& item, float priority, int64_t* id) override;
  void UpdateBoxItem(int64_t id, const CollisionBox& box) override;
  void RemoveBoxItem(int64_t id) override;
  void RunCollisionPass(CollisionPassContext* context) override;

 private:
  vitrel::ComponentHost* host_;
};

// The component host made for <com type="custom"/>. Attached to a scene of
// a framework with a render system, it registers the shared technique
// libraries with that system's render manager: the image-based-lit model
// family lives in the skeleton library, which the view may not have from
// another component (without it the light pass found no technique and the
// models drew nothing). A library already registered is kept.
class CustomComponent : public vitrel::ComponentHost {
 public:
  CustomComponent();
  ~CustomComponent() override;

  void AttachScene(vitrel::Scene* scene) override;
};

// Static keys of the sub-components, drawn once per process from the
// engine's unique id counter (the component's id and the factory's key are
// those of the model interface).
uint32_t GetCustomEmptyComponentKey();
uint32_t GetCustomCollisionInterfaceKey();

}  // namespace maco
