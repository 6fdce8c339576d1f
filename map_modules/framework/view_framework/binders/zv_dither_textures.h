// The dithering noise textures of a view: ids 101 to 164, each a 64 x 64
// texture of white noise (one independent value per channel, the same
// values for an id in every run). The final composite adds one of them,
// rotating every frame, to break up banding in gradients.
//
// Request answers the map core's state controller: status 9 with the
// texture resource once the render side made it, a status below 9 while it
// is being made (ask again next frame), -1 for an id outside the set or a
// texture that could not be made.
//
// Threads: the view's logic thread (which commits to the framework's
// resource queue).
#pragma once

#include <stdint.h>

#include <unordered_map>

#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class RefCounted;
class TextureResource;
}  // namespace vitrel

class CZvDitherTextures {
 public:
  static constexpr int32_t kFirstId = 101;
  static constexpr int32_t kCount = 64;
  static constexpr int32_t kSize = 64;
  static constexpr int32_t kReady = 9;
  static constexpr int32_t kCreating = 0;
  static constexpr int32_t kFailed = -1;
  // Commits of a texture the render side did not make before it counts as
  // failed.
  static constexpr int32_t kCreateAttempts = 3;

  explicit CZvDitherTextures(vitrel::Framework* framework);
  ~CZvDitherTextures();
  CZvDitherTextures(const CZvDitherTextures&) = delete;
  CZvDitherTextures& operator=(const CZvDitherTextures&) = delete;

  // On status 9 `*texture` is the resource (no new reference; it lives as
  // long as this object).
  int32_t Request(int32_t id, vitrel::RefCounted** texture);

  // The RGBA texels of `id` (kSize * kSize * 4 bytes).
  static void FillNoise(int32_t id, uint8_t* rgba);

 private:
  struct Entry {
    vitrel::SmartPtr<vitrel::TextureResource> resource;
    int32_t attempts = 0;
    bool failed = false;
  };
  bool Commit(Entry* entry);

  vitrel::Framework* m_framework;  // not owned
  std::unordered_map<int32_t, Entry> m_entries;
};
