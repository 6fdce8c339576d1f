// The particle scene component: one particle effect of a particle item. It
// unpacks an effect package (a zip holding ".efk", ".efkmodel", ".json" and
// ".png" members) or takes unpacked effect data, reads the effect's frame
// rate from the package's configuration, fetches a package by URI through
// the view's resource cache, and keeps the effect's position, placement
// mode and, for the placed mode, the camera state of the frame.
//
// Not locked: its owner item calls it under the item lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "map_modules/components/map_component.h"
#include "particle/particle_constants.h"

namespace zrc {
class IMapResourceCache;
}  // namespace zrc

namespace veld {

// An unpacked effect: its members by name.
struct ParticleEffectPackage {
  std::map<std::string, std::vector<uint8_t>> members;
  int32_t frameRate = particle::kFrameRateUnset;

  bool empty() const { return members.empty(); }
  // The member of that name, null when there is none.
  const std::vector<uint8_t>* find(const std::string& name) const;
};

// Why a package was refused (kPackageOk when it was taken).
enum ParticlePackageResult : int32_t {
  kPackageOk = 0,
  kPackageNoData = 1,
  kPackageNotZip = 2,
  kPackageTooManyEntries = 3,
  kPackageEntryTooLarge = 4,
  kPackageTotalTooLarge = 5,
  kPackageDamaged = 6,
  kPackageNoEffect = 7,
};

// Unpacks `size` bytes at `data` into `out` (replaced only on success).
// Members with other endings are skipped; a package without an ".efk"
// member is refused. Every declared size is checked against the limits of
// particle_constants.h before anything is read, and the bytes read are
// checked against the declared size.
ParticlePackageResult UnpackParticlePackage(const uint8_t* data, uint32_t size, ParticleEffectPackage* out);

class CMapParticleComponent : public MapComponent {
 public:
  CMapParticleComponent();
  ~CMapParticleComponent() override;

  // Unpacks a package and loads its effect; false (and the effect kept as
  // it was) when the package is refused.
  bool setZipData(const uint8_t* data, uint32_t size);
  // Loads unpacked effect data (kept whole as the effect); false for no
  // data.
  bool setData(const uint8_t* data, uint32_t size);
  // Records a package to fetch through the resource cache given before;
  // false for an empty URI or without a cache.
  bool setZipDataHttpQuery(const std::string& uri, int64_t contextId);
  void setResourceCache(zrc::IMapResourceCache* cache) { m_cache = cache; }
  zrc::IMapResourceCache* getResourceCache() const { return m_cache; }
  // Called every frame while a URI is set: looks the request up in the
  // cache and, once the cache has the package, unpacks it. True when data
  // were taken this call; a failed or refused package ends the query.
  bool checkResourceCache();
  bool hasPendingQuery() const { return !m_queryUri.empty(); }
  const std::string& getQueryUri() const { return m_queryUri; }
  int64_t getQueryContextId() const { return m_queryContextId; }

  // Drops the effect (and a running query).
  void clearData() override;
  bool hasEffect() const { return !m_effect.empty(); }
  const ParticleEffectPackage& getEffect() const { return m_effect; }
  // The configuration's frame rate, kFrameRateUnset without one.
  int32_t getFrameRate() const { return m_effect.frameRate; }

  // Placeholder: no particle renderer is wired to the component yet; the
  // effect is not simulated or drawn. `layout` counts the frames it was
  // asked to lay out.
  void layout(vitrel::LayoutParameter* layout) override;
  int32_t getLayoutCount() const { return m_layoutCount; }
  // The owner's layout pass lays the effect out.
  void update(vitrel::LayoutParameter* layout) override { this->layout(layout); }

  // With `convert` (x, y) are longitude and latitude converted to level-20
  // world coordinates, else they are taken as world coordinates; z is the
  // height.
  void setPosition(double x, double y, double z, bool convert);
  void getPosition(double& x, double& y, double& z) const override;
  // Marks the component changed only when the mode changes.
  void setPlacementMode(int32_t mode);
  int32_t getPlacementMode() const { return m_placementMode; }
  bool isChanged() const { return m_changed; }
  void clearChanged() { m_changed = false; }

  // Camera state of the frame, used in placement mode 1.
  void setMapCenter(double x, double y, double z);
  void getMapCenter(double& x, double& y, double& z) const;
  void setViewMatrix(const float matrix[16]);
  void setProjectionMatrix(const float matrix[16]);
  const float* getViewMatrix() const { return m_viewMatrix; }
  const float* getProjectionMatrix() const { return m_projectionMatrix; }

 private:
  ParticleEffectPackage m_effect;
  zrc::IMapResourceCache* m_cache = nullptr;
  std::string m_queryUri;
  int64_t m_queryContextId = 0;
  double m_position[3] = {0.0, 0.0, 0.0};
  int32_t m_placementMode = particle::kPlacementMap;
  bool m_changed = false;
  double m_mapCenter[3] = {0.0, 0.0, 0.0};
  float m_viewMatrix[16] = {};
  float m_projectionMatrix[16] = {};
  int32_t m_layoutCount = 0;
};

}  // namespace veld
