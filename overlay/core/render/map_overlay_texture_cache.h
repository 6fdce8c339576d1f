// The overlay texture cache of one map view: its icon textures by 64-bit
// id, at most `capacity` of them. A destroyed texture is reset and waits in
// the pending list, still referenced, until the owner releases the list
// (at the end of each logic frame) so that a texture a frame still draws
// with outlives that frame. The upper 32 bits of an id name a group that
// destroyTextures removes at once. Every operation but the two getters runs
// under the cache's recursive lock.
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "map_modules/business/overlay_texture_types.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class RenderSystem;
}  // namespace vitrel

namespace veld {

class CMapOverLayTextureCache : public IMapOverLayTextureCache {
 public:
  // Without a render system the cache refuses to create textures.
  CMapOverLayTextureCache(vitrel::RenderSystem* renderSystem, uint32_t capacity, bool useLock = true);
  ~CMapOverLayTextureCache() override;
  CMapOverLayTextureCache(const CMapOverLayTextureCache&) = delete;
  CMapOverLayTextureCache& operator=(const CMapOverLayTextureCache&) = delete;

  // An id below 1 stands for the param's resID. A texture that exists under
  // the id is destroyed first. When the new texture's data does not decode
  // the id is freed again and -1 answered.
  int32_t createTexture(OverlayTextureParam& param, int64_t uniqueResID) override;
  // The decoder's result for the texture of the id; false without one.
  bool updateTexture(OverlayTextureParam& param, int64_t uniqueResID) override;
  bool destroyTexture(int64_t uniqueResID) override;
  vitrel::SmartPtr<IOverlayTexture> findTexture(int64_t uniqueResID) override;
  void destroyTextures(int32_t group) override;
  void uploadTextures(IMapView* view) override;
  uint32_t getCapacity() const override { return m_capacity; }
  uint32_t getTextureCount() const override;
  void releasePendingTextures() override;

  size_t getPendingCount() const;
  // Forgets the render system (the view tore its render resources down):
  // later creations are refused.
  void detachRenderSystem();

 private:
  using Guard = qtk::OptionalAutoLock;

  bool m_useLock;
  std::unique_ptr<qtk::Mutex> m_lock;
  std::unordered_map<int64_t, vitrel::SmartPtr<CMapOverlayTexture>> m_textures;
  std::vector<vitrel::SmartPtr<CMapOverlayTexture>> m_pending;
  uint32_t m_capacity;
  vitrel::RenderSystem* m_renderSystem;
};

}  // namespace veld
