// The configuration builder: turns the elements of a view's map
// configuration document into the view's objects (scenes, tile sources with
// their filters, loaders and attributes, layers with their layout nodes,
// reference layers, filters, styles, scene components and the nodes of the
// layout tree). Everything type-specific comes from the plugin registered for
// the current scene's type; what no plugin makes comes from the render
// engine's class-name registry. The builder records what it made under the
// document's ids so that later elements can refer to it.
//
// One builder lives on the stack of a view's creation, on the thread that
// creates the view, from plugin registration until the document is built.
// A missing plugin, class name or id leaves the object out and the build
// goes on; only a scene type without plugin is logged, once per type.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "map_base/core/config/map_core_plugin.h"
#include "map_base/core/style/environment_settings.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class ComponentHost;
class ComponentTable;
class Framework;
class LayoutNode;
class Visitor;
}  // namespace vitrel

namespace maco {

class MapCoreLayerBase;
class MapCoreScene;
class TileLoader;
class TileSource;

// Creates an object by its registered class name through the render
// engine's class-name registry: the new object (one reference), or null for
// a null name or a name without creator.
vitrel::RefCounted* CreateByClassName(const char* name);

// The attribute texts of a "light" element: MapConfigLightAttributes
// (map_base/core/style/environment_settings.h).

// The operations take attribute texts, null when the attribute is absent.
// Results are plain pointers to objects others own; null means nothing was
// made. The operations are virtual so that the document walk can be watched.
class MapConfigBuilder {
 public:
  // `registry` is the plugin registry of the view's framework (not owned);
  // without one the builder keeps a registry of its own for its life.
  MapConfigBuilder(vitrel::Framework* framework, bool createComponentTable, MapCorePluginRegistry* registry = nullptr);
  virtual ~MapConfigBuilder();
  MapConfigBuilder(const MapConfigBuilder&) = delete;
  MapConfigBuilder& operator=(const MapConfigBuilder&) = delete;

  vitrel::Framework* GetFramework() const { return framework_; }
  MapCorePluginRegistry* GetPluginRegistry() const { return registry_; }
  // The plugin of the scene being built (null before the first scene and
  // after a scene type without plugin).
  MapCorePlugin* GetCurrentPlugin() const { return currentPlugin_.Get(); }
  bool GetLightConfig() const { return lightConfig_; }
  // Sets the light-configuration flag; switching it on also sets the
  // framework's light-configuration state.
  virtual void SetLightConfig(bool enabled);
  vitrel::ComponentTable* GetComponentTable() const { return componentTable_.Get(); }

  // "view": makes the view's component table when the builder was asked to.
  virtual void SetupComponentTable();

  // Scenes. CreateScene's result carries one reference that the caller
  // hands back with ReleaseScene.
  virtual MapCoreScene* CreateScene(const char* type, const char* id);
  virtual void ReleaseScene(MapCoreScene* scene);
  // Appends the scene ids of a comma-separated list to the scene's
  // referenced scenes, in order.
  virtual void AddSceneReferences(MapCoreScene* scene, const char* ids);

  // Sources and what hangs below them; `source` may be null when no source
  // was made, and then nothing is attached.
  virtual TileSource* CreateSource(const char* type, MapCoreScene* scene, const char* levels, const char* indexInfo);
  virtual vitrel::RefCounted* CreateSourceAttribute(const char* type, TileSource* source);
  // "url" and "req" children of a source attribute element.
  virtual void SetSourceAttributeUrl(vitrel::RefCounted* attribute, const char* host, const char* param);
  virtual void SetSourceAttributeRequest(vitrel::RefCounted* attribute, const char* batch, const char* groupId,
                                         const char* businessId);
  virtual vitrel::Visitor* CreateFilter(const char* type, const char* id, const char* ref, TileSource* source);
  virtual TileLoader* CreateLoader(const char* type, const char* id, TileSource* source);

  // Filters shared by the whole document.
  virtual vitrel::Visitor* CreateGlobalFilter(const char* type, const char* id, const char* ref);
  // Appends the recorded filters of a comma-separated id list to the
  // filter's children, in order; unknown ids are passed over.
  virtual void LinkFilterReferences(const char* ref, vitrel::Visitor* filter);

  // Layers.
  virtual MapCoreLayerBase* CreateLayer(const char* layerInfo, const char* type, const char* id, MapCoreScene* scene);
  virtual void SetLayerSource(MapCoreLayerBase* layer, TileSource* source);
  virtual void SetLayerFlags(MapCoreLayerBase* layer, bool preZ, bool depth);
  virtual vitrel::Visitor* CreateLayerFilter(const char* type, const char* id, const char* ref,
                                             MapCoreLayerBase* layer);
  virtual MapCoreLayerBase* SetLayerReference(const char* id, MapCoreLayerBase* layer);
  virtual vitrel::LayoutNode* CreateLayerLayout(const char* type, const char* id, MapCoreLayerBase* layer);
  virtual bool ApplyLayerStyle(const MapConfigStylePairs& pairs, MapCoreLayerBase* layer);
  // The end of a "layer" element.
  virtual void FinishLayer(MapCoreLayerBase* layer, MapCoreScene* scene);

  // Nodes of the layout tree.
  virtual vitrel::LayoutNode* CreateLayoutNode(const char* type, const char* id, const char* order, const char* thread,
                                               const char* dispatch, const char* excuteGroup, const char* sortType,
                                               vitrel::LayoutNode* parent);

  // The scene's component.
  virtual vitrel::ComponentHost* CreateComponent(const char* type, MapCoreScene* scene);

  // Light configuration settings of the "environment", "fog", "light" and
  // "effect" elements: written into the render settings of the framework's
  // main pipeline, its state machine and (the effect's initial render
  // effect) the view's core user parameters, through
  // EnvironmentSettingsWriter.
  virtual void SetEnvironmentColors(const char* ambientColor, const char* ambientEnergy, const char* bgColor,
                                    const char* bgEnergy);
  virtual void SetReflection(const char* multiplier, const char* distance, const char* minPercent, const char* height);
  virtual void SetIbl(const char* enable, const char* ambientContrib);
  virtual void SetSky(const char* enable, const char* skyType);
  virtual void SetShadow(const char* mapSize, const char* depthBias, const char* normalBias, const char* distance);
  virtual void SetFragmentLightDistance(const char* distance);
  virtual void SetFogColors(const char* fog, const char* sun);
  virtual void SetDepthFog(const char* enable, const char* begin, const char* end, const char* density,
                           const char* curve);
  virtual void SetTransmitFog(const char* enable, const char* curve);
  virtual void SetHeightFog(const char* enable, const char* min, const char* max, const char* curve);
  virtual bool AddLight(const MapConfigLightAttributes& attributes);
  virtual void ApplyEffect(const char* type, const char* prez, const char* bloom);

 private:
  vitrel::Framework* framework_;
  bool createComponentTable_;
  bool lightConfig_ = false;
  std::unique_ptr<MapCorePluginRegistry> ownRegistry_;
  MapCorePluginRegistry* registry_;
  vitrel::SmartPtr<MapCorePlugin> currentPlugin_;
  vitrel::SmartPtr<vitrel::ComponentTable> componentTable_;
  // Records by the document's id texts. The tables hold counted references
  // while the build runs, so an object whose owner let it go (a scene the
  // scene manager refused, with its layers, layouts and loaders) never
  // leaves a dangling entry behind. Insertion never replaces.
  std::unordered_map<std::string, vitrel::SmartPtr<TileLoader>> loaders_;
  std::unordered_map<std::string, vitrel::SmartPtr<vitrel::Visitor>> filters_;
  std::unordered_map<std::string, vitrel::SmartPtr<vitrel::LayoutNode>> layouts_;
  // Layers of the current scene only; emptied at every "scene".
  std::unordered_map<std::string, vitrel::SmartPtr<MapCoreLayerBase>> layers_;
  // The scene types without plugin that were logged.
  std::unordered_set<std::string> skippedSceneTypes_;
};

}  // namespace maco
