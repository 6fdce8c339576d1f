// The map-core resource component of a view's environment, as the
// navigation effect items use it: built-in textures looked up by resource
// kind and id (the explore and shield textures are kind 66, ids 13000 to
// 13002).
//
// Placeholder: the component only serves the textures that were
// registered with it (tests and whoever loads the built-in set); it loads
// nothing itself, and answers null for anything not registered, so the
// items that need a texture draw nothing until it is there.
#pragma once

#include <stdint.h>

#include <map>
#include <mutex>
#include <utility>

#include "render/base/ref_counted.h"
#include "render/framework/framework.h"

namespace vitrel {
class Texture;
}  // namespace vitrel

namespace maco {

class MapCoreResourceComponent : public vitrel::RegistryObject {
 public:
  MapCoreResourceComponent();
  ~MapCoreResourceComponent() override;

  // The id the component is registered under in the framework's object
  // registry (drawn once, on first use).
  static int32_t RegistryId();

  // Null removes the entry.
  void setResource(int32_t kind, int32_t id, vitrel::Texture* texture);
  // A new reference, or null when nothing is registered under (kind, id).
  vitrel::SmartPtr<vitrel::Texture> getResource(int32_t kind, int32_t id);

 private:
  std::mutex m_mutex;
  std::map<std::pair<int32_t, int32_t>, vitrel::SmartPtr<vitrel::Texture>> m_resources;
};

// The component in `framework`'s object registry; null without framework,
// registry or component.
vitrel::SmartPtr<MapCoreResourceComponent> GetMapCoreComponent(vitrel::Framework* framework);

}  // namespace maco
