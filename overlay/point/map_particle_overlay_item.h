// The particle item: one particle effect at a map position, with an
// optional point or spot light. The effect comes from a package file, from
// memory, or by URI through the view's resource cache; the light from a
// JSON light description. The item owns both components and lays them out
// while it runs.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/map_overlay_types.h"
#include "scene/light/map_light_component.h"
#include "scene/particle/map_particle_component.h"

namespace zrc {
class IMapResourceCache;
}  // namespace zrc

namespace veld {

class MapParticleOverlayItem : public MapBaseOverlayItem {
 public:
  static constexpr uint64_t kItemTypeBit = kMapOverlayItemTypeParticle;
  // Package files larger than this are not read.
  static constexpr int64_t kMaxResourceFileBytes = 32 * 1024 * 1024;

  MapParticleOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapParticleOverlayItem() override;

  // Reads a package file whose path ends in ".data" or ".zip" and sets it
  // as zip data.
  void setResource(const std::string& path);
  // Effect data from memory: a package when `isZip`, else unpacked data.
  // Data taken here replace a URI given before; data the component
  // refuses give false and change nothing.
  bool setData(const uint8_t* data, uint32_t size, bool isZip);
  // Configures the light from a JSON light description; true when it holds
  // "lightConfig".
  bool setLightData(const std::string& json);
  bool reservedQuery() const { return false; }
  // Records a package URI; it is fetched in the layout pass. Always true.
  bool setParticleResourceUri(const std::string& uri, int64_t contextId);
  void clearData();
  void start();
  void stop();
  bool isRunning() const;
  // The effect starts over at the next layout pass (a scripted step that
  // hid it shows it from its first particle).
  void restartEmission();
  // Refused while running.
  void setPosition(const Coord3D<double>& pos, OverlayCoordType type);
  // Refused while running.
  void setPlacedMode(bool placed);

  void Layout(vitrel::LayoutParameter* layout) override;
  // Leaving the owner clears the effect data first.
  void setOwner(MapBaseOverlay* owner) override;

  // The effect's frame rate once data with a configured rate were set,
  // else -1.
  int32_t getFrameRate() const;

  // What the item holds, for its owner and its tests (read under the lock).
  CMapParticleComponent* particleComponent() const { return m_particle.get(); }
  CMapLightComponent* lightComponent() const { return m_light.get(); }
  const LightStyleRecord* lightStyle() const { return m_lightStyle.get(); }
  std::string getResourceUri() const;
  int64_t getContextId() const;
  bool isUriPending() const;

 protected:
  // The cache through which a URI is fetched: the view's.
  virtual zrc::IMapResourceCache* resourceCacheOf(IMapView* view) const;

 private:
  IMapView* ownerView() const;
  void stepAnimation(IMapView* view);

  std::unique_ptr<CMapParticleComponent> m_particle;
  std::unique_ptr<CMapLightComponent> m_light;
  std::unique_ptr<LightStyleRecord> m_lightStyle;
  bool m_running = false;
  std::string m_resourceUri;
  int64_t m_contextId = 0;
  bool m_uriPending = false;
  int32_t m_frameRate = -1;
};

class MapParticleOverlayItemProxy : public MapOverlayItemProxyOf<MapParticleOverlayItem> {
 public:
  using MapOverlayItemProxyOf<MapParticleOverlayItem>::MapOverlayItemProxyOf;

  void setResource(const std::string& path) { impl()->setResource(path); }
  bool setData(const uint8_t* data, uint32_t size, bool isZip) { return impl()->setData(data, size, isZip); }
  bool setLightData(const std::string& json) { return impl()->setLightData(json); }
  bool reservedQuery() const { return impl()->reservedQuery(); }
  bool setParticleResourceUri(const std::string& uri, int64_t contextId) {
    return impl()->setParticleResourceUri(uri, contextId);
  }
  void clearData() { impl()->clearData(); }
  void start() { impl()->start(); }
  void stop() { impl()->stop(); }
  bool isRunning() const { return impl()->isRunning(); }
  void setPosition(const Coord3D<double>& pos, OverlayCoordType type) { impl()->setPosition(pos, type); }
  void setPlacedMode(bool placed) { impl()->setPlacedMode(placed); }
};

}  // namespace veld
