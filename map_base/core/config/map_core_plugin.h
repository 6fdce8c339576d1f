// Map-core plugins: the factory of one scene type. Given the type names and
// attribute texts of the map configuration document, a plugin makes the
// scene, its tile source, layers, loaders, filters, layer layout nodes,
// component and styles. The configuration builder picks the plugin of each
// "scene" element from a plugin registry by the element's "type".
//
// Each view's framework owns one registry for its whole life; the builders
// of that view register the built-in plugins into it (a name keeps its first
// plugin), so one plugin per scene type serves the view.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "map_base/core/grid/grid_table.h"
#include "map_base/core/style/style_ids.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class ComponentHost;
class Framework;
class LayoutNode;
class Visitor;
}  // namespace vitrel

namespace maco {

class MapCoreLayerBase;
class MapCoreScene;
class TileLoader;
class TileSource;

// Name/value texts of a layer's "style" element, in document order.
using MapConfigStylePairs = std::vector<std::pair<std::string, std::string>>;

// The style name the builder asks for with a layer's "style" pairs is
// kLightShadowStyleName (map_base/core/style/style_ids.h).

// Texts are attribute values, null when the attribute is absent. Every made
// object goes to the caller with one reference; null means nothing was made.
class MapCorePlugin : public vitrel::RefCounted {
 public:
  MapCorePlugin() = default;
  ~MapCorePlugin() override;
  MapCorePlugin(const MapCorePlugin&) = delete;
  MapCorePlugin& operator=(const MapCorePlugin&) = delete;

  // The scene of a "scene" element; the builder sets its id, initialises it
  // with the framework and adds it to the scene manager.
  virtual MapCoreScene* CreateScene(const char* type);
  // A layer of `scene`; the builder records it and adds it to the scene.
  virtual MapCoreLayerBase* CreateLayer(const char* type, const char* layerInfo, const char* id, MapCoreScene* scene);
  // The tile source of a "source" element; the builder initialises it and
  // makes it the scene's source.
  virtual TileSource* CreateSource(const char* type, MapCoreScene* scene, const char* levels, const char* indexInfo);
  // Called once per new source after its levels, index info and id are set.
  virtual void SetupSource(const char* type, TileSource* source);
  // A tile loader; the builder registers it with the loader loop and gives
  // it to the source.
  virtual TileLoader* CreateLoader(const char* type, const char* id, TileSource* source);
  // A filter (in practice a cull visitor) of a source or layer.
  virtual vitrel::Visitor* CreateFilter(const char* type);
  // A layer's layout node; when null the builder tries the class registry.
  virtual vitrel::LayoutNode* CreateLayoutNode(const char* type, const char* id, MapCoreLayerBase* layer);
  // A scene component; the plugin writes the component's static id into
  // `componentId` (preset to vitrel::kInvalidIndex).
  virtual vitrel::ComponentHost* CreateComponent(const char* type, int32_t* componentId);
  // A style object for `name` made from the pairs (one reference for the
  // caller). The base answers "LightShadowStyle" with a light-shadow style
  // whose light kinds come from the lights of the framework's render
  // settings, and null for any other name; plugins may answer further names
  // first and fall back to it.
  virtual vitrel::RefCounted* CreateStyle(const char* name, const MapConfigStylePairs& pairs);
  // An interface of the plugin's own that the view's service registry hands
  // out under the plugin's service id (one reference for the caller); the
  // base offers none (null).
  virtual vitrel::RefCounted* CreateInterface(uint32_t interfaceId) {
    (void)interfaceId;
    return nullptr;
  }

  vitrel::Framework* GetFramework() const { return framework_; }
  void SetFramework(vitrel::Framework* framework) { framework_ = framework; }
  // The plugin's tile cache, which the view's service registry hands out
  // and which the builder binds every source of the plugin to; null for a
  // plugin that keeps no tiles.
  TileCache* GetTileCache() const;
  void SetTileCache(TileCache* cache);

 private:
  vitrel::Framework* framework_ = nullptr;
  vitrel::SmartPtr<TileCache> tile_cache_;
};

// Plugins by scene-type name, one counted reference per name. One plugin
// object may be registered under several names.
class MapCorePluginRegistry {
 public:
  // `locked` makes the registry with a read-write lock, for registries that
  // threads share; a builder's registry needs none.
  explicit MapCorePluginRegistry(bool locked = false);
  ~MapCorePluginRegistry();
  MapCorePluginRegistry(const MapCorePluginRegistry&) = delete;
  MapCorePluginRegistry& operator=(const MapCorePluginRegistry&) = delete;

  // False for a null name or plugin or a name already registered (nothing
  // changes, no reference is taken). Otherwise the registry takes a
  // reference, the plugin serves `framework` from now on, and true.
  bool Register(vitrel::Framework* framework, const char* name, MapCorePlugin* plugin);
  // The table operation behind Register: inserts with a reference unless the
  // name is taken; false for a null name or plugin.
  bool Insert(const char* name, MapCorePlugin* plugin);
  // The plugin of `name` with a new reference, or null.
  vitrel::SmartPtr<MapCorePlugin> Find(const char* name) const;
  size_t Count() const;
  // The registered names in the order they were registered.
  std::vector<std::string> Names() const;

 private:
  class ReadGuard;
  class WriteGuard;

  mutable std::unique_ptr<qtk::RWLock> lock_;  // null without locking
  std::unordered_map<std::string, MapCorePlugin*> plugins_;
  std::vector<std::string> order_;
};

// The built-in plugins of a view (the base map's ten scene types, each by
// its own plugin) are registered by the view's configuration:
// maco::RegisterMapCorePlugins (map_modules/config/zv_map_core_plugins.h).
// The scene types of the view's own modules ("vmcross", "label", "overlay",
// "dynamic", "env") are registered by those modules. A document scene of a
// type nobody registers is skipped.

}  // namespace maco
