/*
 * Builds the parts of scene type "env" from their configured type names: the scene, its layers,
 * its layouts and a component host. The view and the sky source are stored in the plugin and
 * passed on when a scene or layout is created, so replacing them later affects new objects only.
 * The sunshine provider takes another path: attaching a scene to the component host creates an
 * interface, which forwards the provider to that scene.
 */
#include "map_base/sky/env_scene_plugin.h"

#include <string.h>

#include <memory>

#include "map_base/core/config/map_config_text.h"
#include "map_base/core/config/map_core_layer.h"
#include "map_base/sky/env_scene.h"
#include "map_base/sky/sky_build_plane_layout.h"
#include "map_base/sky/sky_fog_layout.h"
#include "map_base/sky/sky_layouts.h"
#include "map_base/sky/sky_transparent_layout.h"
#include "render/system/technique.h"

namespace maco {

namespace {

struct SkyLayerRow {
  const char* name;
  int32_t code;
};

// CreateLayer looks names up here by exact, case-sensitive comparison. A layer's layout is matched
// separately in CreateLayoutNode.
constexpr SkyLayerRow kSkyLayers[] = {
    {"MapSkyLayer", kSkyLayerCode},
    {"MapTransparentSkyLayer", kTransparentSkyLayerCode},
    {"MapSkyFogLayer", kSkyFogLayerCode},
    {"MapSkyBuildPlaneLayer", kSkyBuildPlaneLayerCode},
};

}  // namespace

EnvSceneInterface::~EnvSceneInterface() = default;

void EnvSceneInterface::SetSunshineProvider(ISunshineProvider* provider) {
  if (scene_ != nullptr) scene_->SetSunshineProvider(provider);
}

EnvSceneComponentHost::~EnvSceneComponentHost() = default;

void EnvSceneComponentHost::AttachScene(vitrel::Scene* scene) {
  vitrel::ComponentHost::AttachScene(scene);
  auto* env = dynamic_cast<EnvScene*>(scene);
  if (env == nullptr) return;
  // A second attach keeps the first interface.
  if (GetComponent(EnvSceneInterface::kKey) != nullptr) return;
  // The interface holds a plain pointer to the scene, so it must not be used after that scene is
  // gone.
  std::unique_ptr<vitrel::Component> face = std::make_unique<EnvSceneInterface>(env);
  AddComponent(EnvSceneInterface::kKey, face);
}

EnvScenePlugin::~EnvScenePlugin() = default;

MapCoreScene* EnvScenePlugin::CreateScene(const char* type) {
  if (type == nullptr || strcmp(type, "env") != 0) return nullptr;
  auto* scene = new EnvScene();
  // The view has to be in place before Initialize, which copies the sky settings from it.
  scene->SetView(view_);
  return scene;
}

MapCoreLayerBase* EnvScenePlugin::CreateLayer(const char* type, const char*, const char* id, MapCoreScene*) {
  if (type == nullptr) return nullptr;
  for (const SkyLayerRow& row : kSkyLayers) {
    if (strcmp(type, row.name) != 0) continue;
    auto* layer = new MapCoreLayer(GetFramework());
    layer->SetId(ConfigTextToInt(id));
    layer->SetValue(row.code);
    return layer;
  }
  return nullptr;
}

vitrel::LayoutNode* EnvScenePlugin::CreateLayoutNode(const char* type, const char*, MapCoreLayerBase*) {
  if (type == nullptr) return nullptr;
  if (strcmp(type, "MapSkyLayout") == 0) return new MapSkyLayout(sky_source_);
  if (strcmp(type, "MapTransparentSkyLayout") == 0) return new MapTransparentSkyLayout(sky_source_);
  if (strcmp(type, "MapSkyFogLayout") == 0) return new MapSkyFogLayout(sky_source_);
  if (strcmp(type, "MapSkyBuildPlaneLayout") == 0) return new MapSkyBuildPlaneLayout(sky_source_);
  return nullptr;
}

// The type name is ignored: each call returns a new host, and the id is written only if the caller
// asks for it.
vitrel::ComponentHost* EnvScenePlugin::CreateComponent(const char*, int32_t* componentId) {
  if (componentId != nullptr) *componentId = GetEnvComponentId();
  return new EnvSceneComponentHost();
}

int32_t GetEnvComponentId() {
  // Drawn on the first call and then kept, so every host reports the same id for the life of the
  // process.
  static const int32_t id = static_cast<int32_t>(vitrel::NextUniqueId());
  return id;
}

bool RegisterEnvScenePlugin(MapCorePluginRegistry* registry, vitrel::Framework* framework, EnvSceneView* view,
                            SkyLayoutSource* skySource) {
  if (registry == nullptr) return false;
  vitrel::SmartPtr<EnvScenePlugin> plugin = vitrel::MakeSmart<EnvScenePlugin>();
  // Both are set before registering, so nothing can be created from the plugin while they are
  // still unset.
  plugin->SetView(view);
  plugin->SetSkyLayoutSource(skySource);
  return registry->Register(framework, "env", plugin.Get());
}

}  // namespace maco
