// The map-core resource component of a view's environment, as the
// navigation effect items and the raised arrows use it: built-in textures
// looked up by resource kind and id (the explore and shield textures are
// kind 66, ids 13000 to 13002), and textures kept by a 64-bit key (the
// built-in arrow textures, under the key of their URI).
//
// Placeholder: the component only serves the textures that were
// registered with it (tests, the host's images and the arrow textures that
// arrow_textures.cpp generates on first request); it loads no resource
// file itself, and answers null for anything not registered, so the items
// that need a texture draw nothing until it is there.
#pragma once

#include <stdint.h>

#include <map>
#include <mutex>
#include <utility>

#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"
#include "render/system/texture.h"

namespace vitrel {
class ResourceQueue;
class Texture;
class TextureResource;
}  // namespace vitrel

namespace maco {

// The kind of the textures looked up by id alone (the flat arrow's built-in
// flow texture, id 17).
inline constexpr int32_t kMapCoreTextureKind = 0;

class MapCoreResourceComponent : public vitrel::RegistryObject {
 public:
  MapCoreResourceComponent();
  ~MapCoreResourceComponent() override;

  // Null removes the entry.
  void setResource(int32_t kind, int32_t id, vitrel::Texture* texture);
  // A new reference, or null when nothing is registered under (kind, id).
  vitrel::SmartPtr<vitrel::Texture> getResource(int32_t kind, int32_t id);

  // The texture of id `id` (kind kMapCoreTextureKind), or null.
  vitrel::SmartPtr<vitrel::Texture> getTexture(int32_t id) { return getResource(kMapCoreTextureKind, id); }

  // The texture kept under `key`, or null.
  vitrel::SmartPtr<vitrel::Texture> findTexture(uint64_t key);
  // Keeps `texture` under `key` unless one is kept there already; answers
  // the texture kept (so two racing creators end with one texture). Null
  // keeps nothing and answers what is there.
  vitrel::SmartPtr<vitrel::Texture> addTexture(uint64_t key, vitrel::Texture* texture);
  // Forgets the texture under `key` (and its upload).
  void removeTexture(uint64_t key);

  // The upload that creates the texture under `key`, committed to the
  // view's resource queue: kept until the queue has created it.
  void keepUpload(uint64_t key, vitrel::TextureResource* upload);
  // The queue drops an upload it did not create before a newer batch came
  // (or whose creation failed) with state 7: such an upload of the texture
  // under `key` is committed to `queue` again; a created one is forgotten.
  void recommitDroppedUpload(uint64_t key, vitrel::ResourceQueue* queue);

 private:
  std::mutex m_mutex;
  std::map<std::pair<int32_t, int32_t>, vitrel::SmartPtr<vitrel::Texture>> m_resources;
  std::map<uint64_t, vitrel::SmartPtr<vitrel::Texture>> m_keyed;
  std::map<uint64_t, vitrel::SmartPtr<vitrel::TextureResource>> m_uploads;
};

// The component's key in the framework's service table.
inline constexpr vitrel::ServiceKey<MapCoreResourceComponent> kMapCoreResourcesService{
    vitrel::ServiceSlot::kMapCoreResources};

// The component in `framework`'s object registry; null without framework,
// registry or component.
vitrel::SmartPtr<MapCoreResourceComponent> GetMapCoreComponent(vitrel::Framework* framework);

}  // namespace maco
