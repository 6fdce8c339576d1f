// Textures shared between the map views of one map controller. A texture
// request that may be shared asks for the shared texture of its share key:
// the first requester decodes into it and publishes a wrapper over it; the
// next frame end of a view (on a GL context that shares its objects with
// the other views') creates the shared texture from the published image;
// every requester, the first among them, then binds a wrapper of its own to
// it. A failed decode gives the shared texture up: the binds waiting for it
// end and the next request starts over.
//
// Threads: any (one lock); Flush on a GL thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <unordered_map>
#include <vector>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/resources/texture_resource.h"
#include "render/system/texture.h"

namespace vitrel {
class RenderSystem;
}  // namespace vitrel

namespace veld {

class SharedTextureManager {
 public:
  SharedTextureManager() {}
  ~SharedTextureManager() {}
  SharedTextureManager(const SharedTextureManager&) = delete;
  SharedTextureManager& operator=(const SharedTextureManager&) = delete;

  // Whether views share their shareable textures (off until the host
  // switches it on).
  bool IsEnabled() const;
  void SetEnabled(bool enabled);

  // The shared texture of `shareKey`, made by `renderSystem` on the first
  // request (null when sharing is off, without a render system or when it
  // makes none). `first` (may be null) tells whether the caller is the
  // first requester of a texture not created yet, the one that decodes it.
  vitrel::SmartPtr<vitrel::SharedTexture> Get(uint64_t shareKey, vitrel::RenderSystem* renderSystem, bool* first);
  // Forgets the shared texture of `shareKey` (views keep their binds).
  void Remove(uint64_t shareKey);
  // A wrapper initialised over the shared texture of its guid (the share
  // key), kept until a Flush creates it.
  void Publish(vitrel::TextureResource* wrapper);
  // The decode for `shareKey` gave no image: the shared texture is given up.
  void MarkFailed(uint64_t shareKey);

  // What a waiting bind finds for `shared`: created (bind now), waiting
  // (ask again later) or given up (failed or removed; stop).
  enum class BindState { kWaiting, kCreated, kGivenUp };
  BindState GetBindState(uint64_t shareKey, const vitrel::SharedTexture* shared) const;

  // Creates the published wrappers' shared textures on the calling GL
  // thread's context; a wrapper that fails gives its texture up. Without a
  // render system (a view letting go) nothing is created.
  void Flush(vitrel::RenderSystem* renderSystem);

  size_t GetTextureCount() const;
  size_t GetPublishedCount() const;

 private:
  struct Entry {
    vitrel::SmartPtr<vitrel::SharedTexture> texture;
    bool decoding = false;  // a first requester decodes it
    bool created = false;
  };

  mutable qtk::Mutex m_mutex;
  bool m_enabled = false;
  std::unordered_map<uint64_t, Entry> m_entries;
  std::vector<vitrel::SmartPtr<vitrel::TextureResource>> m_published;
};

}  // namespace veld
