// The map core's image and texture components of a view: images (the road
// arrow is image 20) and textures (the default line texture is texture 3)
// by number, each decoded once from the view's resource source and made on
// the render thread through the framework's resource queue.
//
// The resource source answers the encoded bytes (PNG, JPEG, or the other
// containers the image decoder reads) of a kind and number; by default it
// reads the engine's default resources (resources/ beside this file, built
// into the library). A number that neither the source nor the defaults
// have answers "none", and so does one whose bytes do not decode: the
// caller draws nothing with it (no substitute is made).
//
// Threads: Get runs on the threads that lay the view out; the bytes are
// outside data and decoded with the decoder's caps. Callers keep the texture once they have it, so the lookup runs only
// until an image is on the GPU.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"
#include "render/system/render_states.h"

namespace vitrel {
class RenderTexture;
class TextureResource;
}  // namespace vitrel

namespace maco {

// Kinds of the map core's resources.
inline constexpr int32_t kMapCoreResourceImage = 1;
inline constexpr int32_t kMapCoreResourceTexture = 2;
// Numbers of the default resources.
inline constexpr int32_t kRoadArrowImageId = 20;
inline constexpr int32_t kLineTextureId = 3;

// The engine's default resource of (kind, id): its bytes (static, not to be
// freed); false when there is none.
bool FindDefaultMapCoreResource(int32_t kind, int32_t id, const uint8_t** bytes, size_t* length);

// Answers the encoded bytes of (kind, id); false when it has none.
using MapCoreResourceSource = std::function<bool(int32_t kind, int32_t id, std::vector<uint8_t>* bytes)>;

// What a resource number is now.
enum class MapCoreImageState : int32_t {
  kLoading = 0,  // being made: ask again next frame
  kReady = 1,
  kNone = 2,  // no such resource, undecodable bytes or a failed upload
};

class MapCoreTextureTable : public vitrel::RegistryObject {
 public:
  // Commits of an upload the render side dropped before it counts as
  // failed.
  static constexpr int32_t kCreateAttempts = 3;

  // `kind`: kMapCoreResourceImage or kMapCoreResourceTexture; `sampler`
  // the sampler of every texture of the table.
  MapCoreTextureTable(int32_t kind, const vitrel::SamplerDesc& sampler);
  ~MapCoreTextureTable() override;
  MapCoreTextureTable(const MapCoreTextureTable&) = delete;
  MapCoreTextureTable& operator=(const MapCoreTextureTable&) = delete;

  // Replaces the default resources (null: back to them). Numbers already
  // asked for keep what they have.
  void SetSource(MapCoreResourceSource source);

  // The state of `id`, and on kReady the texture in `*texture` (a new
  // reference: a render texture over the GPU texture, RGBA). The first call
  // decodes the bytes and commits the upload to `framework`'s resource
  // queue.
  MapCoreImageState Get(vitrel::Framework* framework, int32_t id, vitrel::SmartPtr<vitrel::RenderTexture>* texture);

 private:
  struct Entry {
    vitrel::SmartPtr<vitrel::TextureResource> resource;
    vitrel::SmartPtr<vitrel::RenderTexture> texture;
    uint16_t width = 0;
    uint16_t height = 0;
    int32_t attempts = 0;
    bool sampler_set = false;
    bool none = false;
  };
  bool Load(int32_t id, Entry* entry);
  static bool Commit(vitrel::Framework* framework, Entry* entry);

  const int32_t kind_;
  const vitrel::SamplerDesc sampler_;
  std::mutex mutex_;
  MapCoreResourceSource source_;
  std::map<int32_t, Entry> entries_;
};

// The two components of a view.
class MapCoreImageComponent : public MapCoreTextureTable {
 public:
  MapCoreImageComponent();
};
class MapCoreTextureComponent : public MapCoreTextureTable {
 public:
  MapCoreTextureComponent();
};

inline constexpr vitrel::ServiceKey<MapCoreImageComponent> kMapCoreImageService{vitrel::ServiceSlot::kMapCoreImages};
inline constexpr vitrel::ServiceKey<MapCoreTextureComponent> kMapCoreTextureService{
    vitrel::ServiceSlot::kMapCoreTextures};

// The components of `framework`, made and registered on first use; null
// without a framework or object registry.
vitrel::SmartPtr<MapCoreImageComponent> GetMapCoreImages(vitrel::Framework* framework);
vitrel::SmartPtr<MapCoreTextureComponent> GetMapCoreTextures(vitrel::Framework* framework);

}  // namespace maco
