// The overlay texture cache of a render device: overlay textures of all its
// views by 64-bit resource id (the engine id in the upper 32 bits). Locked;
// usable from any thread.
#pragma once

#include <stdint.h>

#include <map>
#include <vector>

#include "qtk/lock.h"

namespace veld {

struct OverlayTextureData {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

class CMapOverLayTextureCache {
 public:
  CMapOverLayTextureCache() {}
  ~CMapOverLayTextureCache() {}
  CMapOverLayTextureCache(const CMapOverLayTextureCache&) = delete;
  CMapOverLayTextureCache& operator=(const CMapOverLayTextureCache&) = delete;

  // False when the id is taken.
  bool createTexture(uint64_t resourceId, const OverlayTextureData& data);
  // False when the id is unknown.
  bool updateTexture(uint64_t resourceId, const OverlayTextureData& data);
  bool destroyTexture(uint64_t resourceId);
  // A copy of the texture; false when the id is unknown.
  bool getTexture(uint64_t resourceId, OverlayTextureData* out);
  // Drops every texture whose upper 32 bits hold `engineId`; the count.
  int32_t destroyEngineTextures(int32_t engineId);
  size_t size();

 private:
  qtk::Mutex m_lock;
  std::map<uint64_t, OverlayTextureData> m_textures;
};

}  // namespace veld
