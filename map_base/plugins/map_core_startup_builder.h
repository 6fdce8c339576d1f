// The map configuration builder of a view's map-core start: the base
// builder that also keeps the road scenes the document makes, so that the
// view can register their named queries once the document is read.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/config/map_config_builder.h"
#include "render/base/ref_counted.h"

namespace maco {

class SceneOperationRegistry;

class MapCoreStartupBuilder : public MapConfigBuilder {
 public:
  using MapConfigBuilder::MapConfigBuilder;
  ~MapCoreStartupBuilder() override;

  // The base's scene; a road scene is also kept (with a reference).
  MapCoreScene* CreateScene(const char* type, const char* id) override;

  // Registers the queries of every road scene made so far in `registry`;
  // returns how many scenes registered (0 without a registry).
  int32_t RegisterRoadSceneQueries(SceneOperationRegistry* registry);
  size_t RoadSceneCount() const { return road_scenes_.size(); }

 private:
  // The road scenes, held as counted objects (the scene type is complete
  // only in the .cpp).
  std::vector<vitrel::SmartPtr<vitrel::RefCounted>> road_scenes_;
};

}  // namespace maco
