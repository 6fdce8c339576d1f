// The map-core resource component of a view's environment, as the
// navigation effect items and the raised arrows use it: built-in textures
// looked up by resource kind and id (the explore and shield textures are
// kind 66, ids 13000 to 13002), and textures kept by a 64-bit key (the
// built-in arrow textures, under the key of their URI).
//
// A texture of (kind, id) that nobody registered is loaded on its first
// request from the view's resource file "mapcore/<kind>_<id>.png" (through
// the resource file source the view installs), created once and kept; an
// image registered first (by the host, under the same kind and id or URI
// key) wins, and a file that is missing or does not decode is not asked
// for again. Until a texture is there the items that need it draw nothing.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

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
// The folder of the map-core resource files in the view's resources, and
// the largest such file read.
inline constexpr char kMapCoreResourceFolder[] = "mapcore/";
inline constexpr size_t kMapCoreResourceMaxFileBytes = 4u * 1024u * 1024u;

class MapCoreResourceComponent : public vitrel::RegistryObject {
 public:
  // Fills `bytes` with the resource file `name`; false when there is none.
  using ResourceFileSource = std::function<bool(const std::string& name, std::vector<uint8_t>* bytes)>;

  MapCoreResourceComponent();
  ~MapCoreResourceComponent() override;

  // Where textures not registered are loaded from, and the framework whose
  // render system and resource queue create them (not owned; it outlives
  // the component's use). Either null: nothing is loaded.
  void setResourceFiles(vitrel::Framework* framework, ResourceFileSource source);
  // The resource file of (kind, id): "mapcore/<kind>_<id>.png".
  static std::string ResourceFileName(int32_t kind, int32_t id);

  // Null removes the entry.
  void setResource(int32_t kind, int32_t id, vitrel::Texture* texture);
  // A new reference: the texture registered under (kind, id), else the one
  // loaded from its resource file (on the first request); null when there
  // is neither.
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
  // Loads and creates the texture of (kind, id) from its file; null on
  // failure. Called without the mutex.
  vitrel::SmartPtr<vitrel::Texture> loadResourceFile(int32_t kind, int32_t id, vitrel::Framework* framework,
                                                     const ResourceFileSource& source);

  std::mutex m_mutex;
  std::map<std::pair<int32_t, int32_t>, vitrel::SmartPtr<vitrel::Texture>> m_resources;
  vitrel::Framework* m_framework = nullptr;
  ResourceFileSource m_fileSource;
  // (kind, id) whose file was asked for already.
  std::set<std::pair<int32_t, int32_t>> m_fileTried;
  std::map<std::pair<int32_t, int32_t>, vitrel::SmartPtr<vitrel::TextureResource>> m_fileUploads;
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
