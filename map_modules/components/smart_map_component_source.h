// What the smart-map service of a view offers the view side of collision:
// the current map components of its scenes, by group key. The view's
// smart-map service implements it; the smart-map collision mediator reads
// it through its view.
//
// Threads: the view's logic thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/map_component.h"

namespace veld {

using MapComponentList = std::vector<std::shared_ptr<MapComponent>>;
// Group key -> the components of that group, in scene order.
using MapComponentGroups = std::map<std::string, MapComponentList>;

// The group key under which the smart-map scenes are read.
inline constexpr const char* kSmartMapSceneGroupKey = "0";

class SmartMapComponentSource {
 public:
  virtual ~SmartMapComponentSource() {}
  // Brings the service up to date before it is read.
  virtual void prepareComponents() = 0;
  // Fills `out` with the current components of the scenes of `groupKey`,
  // by their group keys.
  virtual void fillComponents(const std::string& groupKey, MapComponentGroups& out) = 0;
};

}  // namespace veld
