// The particle scene component: one particle effect of a particle item. It
// unpacks an effect package (a zip holding ".efk", ".efkmodel", ".json" and
// ".png" members) or takes unpacked effect data, reads the effect's
// configuration, fetches a package by URI through the view's resource
// cache, and plays the effect through a map particle renderer that it
// creates at the first layout pass with data: in screen mode with the
// camera of its configuration, in placed mode at its position with the map
// camera of the frame.
//
// Not locked: its owner item calls it under the item lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/map_component.h"
#include "map_modules/components/map_data_items.h"
#include "particle/render/map_particle_renderer.h"
#include "particle/render/particle_file_source.h"
#include "scene/particle/particle_config.h"
#include "scene/particle/particle_constants.h"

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

// The package's files as the renderer's loaders read them: a path the
// effect names is looked up as given and then beside the effect member
// (members in a folder of the archive), with '\\' read as '/'.
class ParticlePackageFiles : public ::particle::ParticleFileSource {
 public:
  explicit ParticlePackageFiles(ParticleEffectPackage package) : m_package(std::move(package)) {}
  bool Read(const char16_t* path, std::vector<uint8_t>* bytes) override;
  const ParticleEffectPackage& package() const { return m_package; }
  // The effect member's bytes, null without one.
  const std::vector<uint8_t>* effect() const;

 private:
  ParticleEffectPackage m_package;
};

// Converts a path of 16-bit code units to UTF-8; false for a path that is
// not well-formed or longer than `capacity` bytes.
bool ParticlePathToUtf8(const char16_t* path, size_t capacity, std::string* out);

class CMapParticleComponent : public MapComponent {
 public:
  using RendererFactory = std::function<std::unique_ptr<::particle::CMapParticleRenderer>()>;
  // Monotonic milliseconds.
  using Clock = std::function<int64_t()>;

  CMapParticleComponent();
  // A particle item of a smart-map scene: its package URI is fetched
  // through the resource cache given before the first update, its
  // configuration text is read, and it stands at the item's longitude,
  // latitude and height with the configuration's scale. Such a component
  // restarts its effect when it comes back after more than
  // kParticleRestartSeconds off screen or unseen.
  explicit CMapParticleComponent(const vitrel::SmartPtr<ParticleData>& data);
  ~CMapParticleComponent() override;

  // Unpacks a package and takes its effect and configuration (defaults
  // without a ".json" member); false (and the effect kept as it was) when
  // the package is refused.
  bool setZipData(const uint8_t* data, uint32_t size);
  // Takes unpacked effect data (kept whole as the effect, with the default
  // configuration); false for no data.
  bool setData(const uint8_t* data, uint32_t size);
  // Parses a configuration over the current one; false for empty text or
  // text that is not a JSON object.
  bool setConfigWithString(const std::string& text);
  const ParticleConfig& getConfig() const { return m_config; }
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

  // Drops the effect, its renderer and a running query; the configuration
  // returns to its defaults.
  void clearData() override;
  bool hasEffect() const { return m_files != nullptr; }
  const ParticleEffectPackage& getEffect() const;
  // The configuration's frame rate, kFrameRateUnset without one.
  int32_t getFrameRate() const { return m_config.frameRate; }

  // Creates the renderer at the first pass with an effect, hands it the
  // camera (screen or placed) and the placement, and lets it draw the
  // frame into `layout`.
  void layout(vitrel::LayoutParameter* layout) override;
  // The owner's layout pass: outside the configuration's pitch range
  // nothing is laid out; the "animateTime" limit stops emission; the map
  // camera is taken for particle types 1 and 2; then `layout`, and while
  // the effect plays, continuous frames at its frame rate (none for 0).
  void update(vitrel::LayoutParameter* layout) override;
  // Whether the integer zoom lies in the item's zoom range (false without
  // an item).
  bool isInView(float zoom) const override;
  // Whether the effect shows in this frame: the item's zoom range and the
  // configuration's pitch range; particle type 1 also needs the item's
  // position on the screen.
  bool isInScreen(vitrel::LayoutParameter* layout);
  // A replacing component keeps playing (or stopped) as the one it replaces.
  void copyStateFrom(MapComponent* previous) override;
  // When the cache now names another local path for the package's URI, the
  // effect and its renderer go and the package is fetched again.
  void checkResourceUpdate() override;
  // For tests: the whole-second clock of the restart checks.
  using SecondsClock = std::function<int64_t()>;
  void setSecondsClock(SecondsClock clock) { m_secondsClock = std::move(clock); }
  // Stops emission (particles alive play out).
  void stopEmission();
  // The effect starts over at the next layout pass: its particles go, its
  // emission and its "animateTime" limit begin again.
  void restartEmission() { m_restartRequested = true; }
  bool isRestartPending() const { return m_restartRequested; }
  bool isEmitting() const { return m_active; }

  // The renderer, null until the first layout pass with an effect.
  ::particle::CMapParticleRenderer* getRenderer() const { return m_renderer.get(); }
  // For tests: how renderers are made (createParticleRenderer by default)
  // and the monotonic clock of the "animateTime" limit.
  void setRendererFactory(RendererFactory factory) { m_factory = std::move(factory); }
  void setClock(Clock clock) { m_clock = std::move(clock); }
  // The screen-mode camera last computed.
  const float* getScreenViewMatrix() const { return m_screenView; }
  const float* getScreenProjectionMatrix() const { return m_screenProjection; }

  // With `convert` (x, y) are longitude and latitude converted to level-20
  // world coordinates, else they are taken as world coordinates; z is the
  // height.
  void setPosition(double x, double y, double z, bool convert);
  void getPosition(double& x, double& y, double& z) const override;
  // Marks the component changed only when the mode changes.
  void setPlacementMode(int32_t mode);
  void setScale(float x, float y, float z);
  void setRotation(float x, float y, float z);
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
  void createRenderer(vitrel::LayoutParameter* layout, float aspect);
  void computeScreenCamera(float aspect);
  bool animateTimeExpired();
  int64_t now() const;
  int64_t nowSeconds() const;
  // The scene case's restart of an effect that was off screen or unseen.
  void checkPlayTime();
  void startOver();

  vitrel::SmartPtr<ParticlePackageFiles> m_files;
  ParticleConfig m_config;
  std::unique_ptr<::particle::CMapParticleRenderer> m_renderer;
  RendererFactory m_factory;
  Clock m_clock;
  zrc::IMapResourceCache* m_cache = nullptr;
  std::string m_queryUri;
  int64_t m_queryContextId = 0;
  double m_position[3] = {0.0, 0.0, 0.0};
  int32_t m_placementMode = particle::kPlacementMap;
  bool m_changed = false;
  double m_mapCenter[3] = {0.0, 0.0, 0.0};
  float m_viewMatrix[16] = {};
  float m_projectionMatrix[16] = {};
  bool m_parametersSet = false;
  float m_scale[3] = {1.0f, 1.0f, 1.0f};
  float m_rotation[3] = {0.0f, 0.0f, 0.0f};
  float m_screenView[16] = {};
  float m_screenProjection[16] = {};
  bool m_landscape = false;
  int32_t m_boundsHandle = -1;
  int64_t m_playStartMs = -1;
  bool m_active = true;
  // Scene items only.
  bool m_sceneItem = false;
  // The URI of the package taken from the cache and the cache's local path
  // of it then.
  std::string m_loadedUri;
  std::string m_localPath;
  SecondsClock m_secondsClock;
  int64_t m_playCheckSeconds = 0;
  bool m_onScreen = true;
  bool m_restartRequested = false;
  int64_t m_offScreenSince = 0;
};

}  // namespace veld
