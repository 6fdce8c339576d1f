/*
 * Wraps the base builder's scene creation: road scenes are kept as they are made, and one later
 * call walks that list and registers their queries, so it has to come after the scenes.
 */
#include "map_base/plugins/map_core_startup_builder.h"

#include "map_base/roads/road/road_scene.h"
#include "map_base/roads/road/road_scene_queries.h"

namespace maco {

MapCoreStartupBuilder::~MapCoreStartupBuilder() = default;

MapCoreScene* MapCoreStartupBuilder::CreateScene(const char* type, const char* id) {
  MapCoreScene* scene = MapConfigBuilder::CreateScene(type, id);
  if (auto* road = dynamic_cast<RoadScene*>(scene)) road_scenes_.emplace_back(road);
  return scene;
}

int32_t MapCoreStartupBuilder::RegisterRoadSceneQueries(SceneOperationRegistry* registry) {
  if (registry == nullptr) return 0;
  int32_t registered = 0;
  for (const auto& kept : road_scenes_) {
    // The list holds plain counted objects, so the road type is recovered here.
    auto* scene = dynamic_cast<RoadScene*>(kept.Get());
    if (scene != nullptr && scene->RegisterQueries(registry) == 1) ++registered;
  }
  return registered;
}

}  // namespace maco
