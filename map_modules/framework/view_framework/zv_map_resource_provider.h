// The map core's resource provider of a view: the textures the map core
// asks for by resource kind and id. It serves the sky textures (kind 71):
// ids 1201-1204 (day, night, dawn, dusk), 1205-1208 (the fog planes of day,
// night, dawn and dusk), 1209 and 1210 (the transparent skies of day and
// night) and 1221 and 1222. Each is an image file that the
// image source answers by name ("sky/<id>.png"); the provider decodes it and
// hands it to the render side as a texture with mipmaps (the sky samples
// through them).
//
// Threads: RequireTexture and Recycle on the view's logic thread (which
// commits to the framework's resource queue); SetImageSource from any
// thread.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class Texture;
class TextureResource;
}  // namespace vitrel

// The resource kind of the sky textures.
inline constexpr int32_t kMapResourceKindSky = 71;
// The resource group of the junction view's named images.
inline constexpr int32_t kMapResourceGroupJunction = 10;

class CZvMapResourceProvider {
 public:
  // Fills `bytes` with the file `name`; false when there is none. Called on
  // the logic thread.
  using ImageSource = std::function<bool(const std::string& name, std::vector<uint8_t>* bytes)>;

  // How often a texture the render side could not create is committed again
  // before its id counts as failed.
  static constexpr int32_t kCreateAttempts = 3;

  CZvMapResourceProvider() = default;
  ~CZvMapResourceProvider();
  CZvMapResourceProvider(const CZvMapResourceProvider&) = delete;
  CZvMapResourceProvider& operator=(const CZvMapResourceProvider&) = delete;

  // The framework whose resource queue creates the textures (not owned; it
  // outlives the provider's use). Null: nothing is loaded.
  void SetFramework(vitrel::Framework* framework) { m_framework = framework; }
  // Replaces the image source. Ids whose image was missing are asked for
  // again from the new source.
  void SetImageSource(ImageSource source);
  // The source of a view whose host installed none: kept only while no
  // source is set.
  void SetDefaultImageSource(ImageSource source);
  // Reads the images from the files below `directory` (nothing for an empty
  // directory).
  static ImageSource DirectoryImageSource(const std::string& directory);

  // The file `name` of resource group `group` from the image source (the
  // junction view's images, group 10); false for another group or a name
  // the source does not hold.
  bool ReadResourceFile(int32_t group, const std::string& name, std::vector<uint8_t>* bytes) const;

  // Whether the provider serves `id` of `kind`.
  static bool Serves(int32_t kind, int32_t id);
  // The file name of a served id ("sky/1201.png").
  static std::string ImageName(int32_t id);

  // The ready texture of `id` of `kind` (no new reference; it lives until
  // recycled or the provider goes), or null: not served, no image, an image
  // that does not decode, no framework, or still being created (the first
  // call starts it; a later call answers it once the render side made it).
  vitrel::Texture* RequireTexture(int32_t kind, int32_t id);
  // The texture of `id` is no longer shown: the provider drops it (the next
  // RequireTexture loads it again).
  void Recycle(int32_t kind, int32_t id);
  // Drops every texture and the framework: nothing is loaded any more.
  void Clear();

  // Why an id has no texture, for the tests and the logs.
  enum class EntryState { kNone, kMissing, kCreating, kReady, kFailed };
  EntryState GetEntryState(int32_t kind, int32_t id) const;

 private:
  struct Entry {
    EntryState state = EntryState::kNone;
    vitrel::SmartPtr<vitrel::TextureResource> resource;
    // The image source generation that had no image.
    uint64_t missingIn = 0;
    int32_t attempts = 0;
  };

  // Loads and commits the image of `id`; the entry's new state.
  EntryState Load(int32_t id, Entry* entry);
  bool Commit(Entry* entry);

  vitrel::Framework* m_framework = nullptr;
  mutable std::mutex m_sourceLock;
  ImageSource m_source;
  uint64_t m_sourceGeneration = 0;
  // Logic thread only.
  std::map<int32_t, Entry> m_entries;
};
