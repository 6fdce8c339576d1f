// The plugin of scene type "env": the environment scene, its four sky layers
// and the component host through which the host installs the sunshine
// provider.
#pragma once

#include <stdint.h>

#include "map_base/core/config/map_core_plugin.h"
#include "render/framework/scenes/component_table.h"

namespace maco {

class EnvScene;
class EnvSceneView;
class ISunshineProvider;
class SkyLayoutSource;

// Layer codes of the sky layers.
inline constexpr int32_t kSkyLayerCode = 109;
inline constexpr int32_t kTransparentSkyLayerCode = 110;
inline constexpr int32_t kSkyFogLayerCode = 111;
inline constexpr int32_t kSkyBuildPlaneLayerCode = 112;

// The environment scene's interface component: forwards to its scene.
class EnvSceneInterface : public vitrel::Component {
 public:
  // Its key in the environment scene's component host.
  static constexpr uint32_t kKey = 0x4D430206u;

  explicit EnvSceneInterface(EnvScene* scene) : scene_(scene) {}
  ~EnvSceneInterface() override;

  // Stores the provider (not owned) in the scene; it stays until replaced.
  void SetSunshineProvider(ISunshineProvider* provider);

 private:
  EnvScene* scene_;
};

// The component host of the environment scene: attaching it to an
// environment scene makes the scene's interface and keeps it under
// EnvSceneInterface::kKey.
class EnvSceneComponentHost : public vitrel::ComponentHost {
 public:
  EnvSceneComponentHost() = default;
  ~EnvSceneComponentHost() override;
  void AttachScene(vitrel::Scene* scene) override;
};

class EnvScenePlugin : public MapCorePlugin {
 public:
  EnvScenePlugin() = default;
  ~EnvScenePlugin() override;

  // "env" gives a new environment scene reading the plugin's view; any
  // other name null.
  MapCoreScene* CreateScene(const char* type) override;
  // "MapSkyLayer", "MapTransparentSkyLayer", "MapSkyFogLayer" and
  // "MapSkyBuildPlaneLayer" give a plain map-core layer with layer code 109,
  // 110, 111 and 112 (kept as the layer's value); any other name null.
  MapCoreLayerBase* CreateLayer(const char* type, const char* layerInfo, const char* id, MapCoreScene* scene) override;
  // "MapSkyLayout", "MapTransparentSkyLayout", "MapSkyFogLayout" and
  // "MapSkyBuildPlaneLayout" give a new sky, transparent sky, fog or ground
  // plane layout reading the plugin's sky source; any other name null.
  vitrel::LayoutNode* CreateLayoutNode(const char* type, const char* id, MapCoreLayerBase* layer) override;
  // The environment scene's component host; its static id to `componentId`.
  vitrel::ComponentHost* CreateComponent(const char* type, int32_t* componentId) override;

  // The view the scenes read (not owned; it outlives the scenes).
  void SetView(EnvSceneView* view) { view_ = view; }
  // The frame inputs and textures of the sky layouts (not owned; it
  // outlives the layouts).
  void SetSkyLayoutSource(SkyLayoutSource* source) { sky_source_ = source; }

 private:
  EnvSceneView* view_ = nullptr;
  SkyLayoutSource* sky_source_ = nullptr;
};

// The static id of the environment scene's component host.
int32_t GetEnvComponentId();

// Registers a new environment plugin under "env" (a name already taken keeps
// its plugin) whose scenes read `view` and whose sky layouts read
// `skySource` (neither owned; both may be null). Register it before the
// view's stand-in scene plugins.
bool RegisterEnvScenePlugin(MapCorePluginRegistry* registry, vitrel::Framework* framework, EnvSceneView* view = nullptr,
                            SkyLayoutSource* skySource = nullptr);

}  // namespace maco
