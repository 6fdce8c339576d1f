// The standard plugin: the factory of the scene type "standard" (scene,
// source, loader, layers, component and the "Polygon" style).
#pragma once

#include <stdint.h>

#include "map_base/core/config/map_core_plugin.h"
#include "render/base/ref_counted.h"
#include "render/framework/scenes/component_table.h"

namespace maco {

class StandardScene;

// The style made for the style name "Polygon"; only the colour comes from
// the document.
class StandardPolygonStyle : public vitrel::RefCounted {
 public:
  StandardPolygonStyle() = default;
  ~StandardPolygonStyle() override {}

  uint32_t word = 0;
  float value = 0.0f;
  float width_a = 10.0f;
  float width_b = 10.0f;
  uint8_t byte_a = 0;
  uint16_t half = 0;
  uint8_t byte_b = 0;
  uint32_t color = 0xFFFFFFFFu;
  int32_t index = -1;
  float scale = 1.0f;
  uint64_t key = 0;
};

// The interface of a standard scene that other components find in the
// scene component's host.
class StandardSceneInterface : public vitrel::Component {
 public:
  static constexpr uint32_t kKey = 0x4D430204u;

  explicit StandardSceneInterface(StandardScene* scene);
  ~StandardSceneInterface() override;

  void SetCacheCapacity(int32_t capacity);
  int32_t GetGridCount() const;
  // The key group's count, and 0.
  void GetCacheCount(int32_t* count, int32_t* other) const;
  // True when the tile group is not empty and every grid's resource is
  // ready or has no data.
  bool AreAllGridsReady() const;

 private:
  vitrel::SmartPtr<StandardScene> scene_;
};

// The scene component of the plugin.
class StandardSceneComponent : public vitrel::ComponentHost {
 public:
  StandardSceneComponent() = default;
  ~StandardSceneComponent() override {}
  // For a standard scene (type code 1) only: adds the scene's interface,
  // then adds a render-layer node to the view's render-layer table at index
  // 4 and, when the table takes it, binds it to the scene and starts it.
  void AttachScene(vitrel::Scene* scene) override;
};

class StandardPlugin : public MapCorePlugin {
 public:
  // The component type id handed out by CreateComponent.
  static int32_t ComponentTypeId();

  StandardPlugin() = default;
  ~StandardPlugin() override;

  MapCoreScene* CreateScene(const char* type) override;
  MapCoreLayerBase* CreateLayer(const char* type, const char* layerInfo, const char* id, MapCoreScene* scene) override;
  TileSource* CreateSource(const char* type, MapCoreScene* scene, const char* levels, const char* indexInfo) override;
  void SetupSource(const char* type, TileSource* source) override;
  TileLoader* CreateLoader(const char* type, const char* id, TileSource* source) override;
  // "polygon", "otherline" and "otherline_boundary" through the installed
  // layout-node factory (standard_hooks.h); null without one.
  vitrel::LayoutNode* CreateLayoutNode(const char* type, const char* id, MapCoreLayerBase* layer) override;
  vitrel::ComponentHost* CreateComponent(const char* type, int32_t* componentId) override;
  vitrel::RefCounted* CreateStyle(const char* name, const MapConfigStylePairs& pairs) override;
};

// Registers the class names "standard" (a new standard scene) and
// "standard_source_attr" (a new tile source attribute record).
void RegisterStandardClasses();

}  // namespace maco
