// The map component that loads, animates and draws one skeletal model: a
// skeleton overlay item, a smart-map scene record or a card place owns one.
// The model arrives as raw bytes (setData) or as a resource query that the
// view's effect-bundle cache downloads (a zip archive holding a ".ske" or
// ".dat" model, or the model itself for data type 1). The component makes
// a skeleton instance through the view's skeleton factory, hands it the
// model, transform, render settings, materials and animation tracks, and
// lays it out every frame.
//
// Threads: created, configured, laid out and destroyed on the logic thread
// of its view; only the playlist listeners are guarded (SkeletonPlaylists).
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/map_component.h"
#include "map_modules/components/map_data_items.h"
#include "map_modules/components/map_skeleton_config.h"
#include "map_modules/components/placemark_data.h"
#include "map_modules/components/skeleton_component_parts.h"
#include "map_modules/components/skeleton_playlists.h"
#include "model/animation_track_info.h"
#include "model/skeleton/skeleton_api.h"
#include "qtk/codec/data_block.h"
#include "qtk/screen_rect.h"
#include "render/math/math.h"

namespace vitrel {
class Camera;
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace zrc {
class IMapResourceCache;
}  // namespace zrc

namespace veld {

class IOverlayTexture;

// Status words of the component's layout.
inline constexpr int32_t kSkeletonStatusLaidOut = 0;
inline constexpr int32_t kSkeletonStatusNoModel = 1;
inline constexpr int32_t kSkeletonStatusNotReady = 2;
inline constexpr int32_t kSkeletonStatusUnknownAnimation = 3;
inline constexpr int32_t kSkeletonStatusTrackFailed = 4;
// The bundle type of skeleton archives in the effect-bundle cache.
inline constexpr int32_t kSkeletonBundleType = 3;
// Model entries of an archive larger than this are not read.
inline constexpr uint32_t kSkeletonMaxEntryBytes = 64u << 20;
// An axis-aligned box in double precision; a new box is empty (min FLT_MAX,
// max -FLT_MAX).
struct BoundingBox3d {
  double min[3] = {3.4028234663852886e38, 3.4028234663852886e38, 3.4028234663852886e38};
  double max[3] = {-3.4028234663852886e38, -3.4028234663852886e38, -3.4028234663852886e38};
  // min < max on all three axes.
  static bool isValid(const BoundingBox3d& box);
};

// A screen rectangle in pixels.
struct SkeletonScreenBound {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
};

// The kind's resource holder: the display flags
// (copied from the data record: popped, auto-popped, shown and the second
// shown flag), the position (longitude, latitude, height), heading
// (degrees), scale and alpha.
class SkeletonResourceHolder : public ComponentResourceHolder {
 public:
  bool flags[4] = {false, false, true, true};
  bool pending = false;
  double position[3] = {0.0, 0.0, 0.0};
  float heading = 0.0f;
  float scale = 1.0f;
  float alpha = 1.0f;
};

class CMapSkeletonComponent : public MapComponent {
 public:
  using Listener = SkeletonActions::Listener;
  // Reads the model out of downloaded bundle bytes.
  using UnzipCallback = std::function<bool(const uint8_t*, uint32_t, std::vector<uint8_t>*)>;

  CMapSkeletonComponent();
  // Of a scene's skeleton record: its resource query, configuration and
  // position.
  explicit CMapSkeletonComponent(const vitrel::SmartPtr<SkeletonData>& data);
  ~CMapSkeletonComponent() override;
  CMapSkeletonComponent(const CMapSkeletonComponent&) = delete;
  CMapSkeletonComponent& operator=(const CMapSkeletonComponent&) = delete;

  // The animation side (action list, tracks, playlists and their
  // listeners) and the look requests (lighting, textures, mesh parts).
  SkeletonActions& actions() { return m_actions; }
  const SkeletonActions& actions() const { return m_actions; }
  SkeletonLookRequests& looks() { return m_looks; }
  const SkeletonLookRequests& looks() const { return m_looks; }

  // Where instances come from: the given factory, else the skeleton
  // factory of the view's custom component.
  void setSkeletonFactory(renderer::SkeletonFactory* factory) { m_factory = factory; }
  bool hasSkeleton() const { return static_cast<bool>(m_skeleton); }

  void setEffectBundleCache(zrc::IMapResourceCache* cache) { m_effectBundleCache = cache; }
  zrc::IMapResourceCache* getEffectBundleCache() const { return m_effectBundleCache; }
  // False for an empty query; otherwise clears the data and keeps query
  // and context id.
  bool setZipDataHttpQuery(const std::string& uri, int64_t contextId);
  const std::string& getQueryUri() const { return m_queryUri; }
  int64_t getQueryContextId() const { return m_queryContextId; }
  // The bundle path: true once an instance took its model (owners call it
  // every frame until then).
  bool checkEffectBundleCacheStatus(vitrel::Framework* framework);
  // A newer bundle behind the query destroys the instance; the next
  // checkEffectBundleCacheStatus builds it again (and replays the actions).
  void checkResourceUpdate() override;
  // False for null data or size 0; copies the data (handed over at the next
  // prepareFrame). An empty uri keys the model "skeleton_uri_<n>".
  bool setData(const uint8_t* data, uint32_t size, std::string uri);
  bool hasPendingData() const { return !m_pending.empty(); }
  const std::vector<uint8_t>& getPendingData() const { return m_pending; }
  const std::string& getDataUri() const { return m_dataUri; }
  void setDataChanged(bool changed) { m_dataChanged = changed; }
  bool isDataChanged() const { return m_dataChanged; }
  // Hands pending bytes over; true when the instance can draw this frame.
  bool prepareFrame(vitrel::Framework* framework);
  bool isDataSet() const { return m_dataSet; }
  bool isInitialised() const { return m_initialised; }
  // The instance's model-ready answer for `name` (false without one).
  bool isDataLoaded(const std::string& name) const;
  bool getModelBox(BoundingBox3d& out, bool world) const;
  void clearData() override;
  void clearDataAndSkeleton();
  void resetData() override { clearDataAndSkeleton(); }
  void destroySkeleton();

  // The configuration: false for an empty text; otherwise the configuration
  // is reset, read from the text and applied (alpha, border, actions and
  // the lighting URI).
  bool setConfigWithString(const std::string& json);
  bool setConfig(const CMapSkeletonConfig& config);
  const CMapSkeletonConfig& getConfig() const { return m_config; }
  float scaleAtZoom(double zoom) const { return m_config.scaleAtZoom(zoom); }
  bool hasLightingSetup() const;

  bool setRenderMode(int32_t mode);
  int32_t getRenderMode() const { return m_renderMode; }
  bool setCollisionProperty(int32_t mask);
  void setKeepEntity(bool keep) { m_keepEntity = keep; }
  void setBlendColor(const vitrel::Vector4f& color);
  void pauseCurrentAction() { m_actions.pauseCurrent(); }
  // The key the model was handed over under.
  const std::string& getDataName() const { return m_dataName; }
  // The local model box's 8 corners through model x view x projection on a
  // viewport of width x height: left, top, right, bottom (all 0 without a
  // valid box or when a corner does not project).
  const double* getScreenRect(double width, double height);
  bool isFrameworkActive(vitrel::Framework* framework) const;
  // Drives the instance once per frame (status in statusCode).
  void layout(vitrel::LayoutParameter* layout) override;
  // The scenes' driver: places the model from the holder's position,
  // heading and scale, the configuration and the view's camera, then lays
  // it out (only while the record's two shown flags are set).
  void update(vitrel::LayoutParameter* layout) override;
  // False without a record or outside its zoom range (the zoom truncated);
  // else whether its position lies in the view's bound rectangle (the
  // ground the camera showed in the last frame it was driven in; in view
  // before the first).
  bool isInView(float zoom) const override;
  bool CanCollision(vitrel::Framework*) const override { return true; }
  void copyStateFrom(MapComponent* previous) override;
  void commitState(vitrel::Framework* framework) override;
  void getPosition(double& lon, double& lat, double& height) const override;
  // Transform (translation, yaw, scale) and alpha records.
  void applyAnimationAttributes() override;
  void createAnimationAttributes() override;
  SkeletonResourceHolder* holder() const { return m_holder; }
  int32_t getLayoutCount() const { return m_layoutCount; }

  // Fields the owner reads and writes directly.
  BoundingBox3d localModelBox;
  BoundingBox3d worldModelBox;
  Rect<int32_t> screenBound;
  int32_t statusCode = 0;
  vitrel::Matrix4x4f modelMatrix = vitrel::Matrix4x4f::Identity();
  vitrel::Matrix4x4f viewMatrix = vitrel::Matrix4x4f::Identity();
  vitrel::Matrix4x4f projectionMatrix = vitrel::Matrix4x4f::Identity();
  float alpha = 1.0f;
  vitrel::Vector4f blendColor;
  vitrel::Vector4f borderColor;
  float borderWidth = 0.0f;
  bool clearDepth = true;
  bool resolveConflict = false;
  float conflictAlpha = 0.45f;
  float collisionParam = 100.0f;

 private:
  renderer::SkeletonFactory* findFactory(vitrel::Framework* framework) const;
  void createSkeleton(vitrel::Framework* framework);
  void initSkeleton(vitrel::Framework* framework, const std::string& key, vitrel::DataBlock& block);
  void doSetData(vitrel::Framework* framework);
  void applyConfig();

  SkeletonResourceHolder* m_holder = nullptr;
  SkeletonActions m_actions;
  SkeletonLookRequests m_looks;
  renderer::SkeletonFactory* m_factory = nullptr;
  renderer::SkeletonFactory* m_usedFactory = nullptr;
  std::unique_ptr<renderer::ISkeleton> m_skeleton;
  bool m_initialised = false;
  bool m_infoPending = false;
  bool m_dataSet = false;
  zrc::IMapResourceCache* m_effectBundleCache = nullptr;
  std::string m_queryUri;
  int64_t m_queryContextId = 0;
  std::string m_resolvedName;
  std::vector<uint8_t> m_pending;
  std::string m_dataUri;
  std::string m_dataName;
  bool m_dataChanged = false;
  int32_t m_renderMode = 0;
  int32_t m_collisionMask = 0;
  bool m_keepEntity = false;
  UnzipCallback m_unzip;
  int32_t m_layoutCount = 0;
  double m_screenRect[4] = {0, 0, 0, 0};
  CMapSkeletonConfig m_config;
  std::string m_currentAnimation;
  bool m_playing = true;
  // The view the scenes drove the component in last (not owned).
  vitrel::Framework* m_lastFramework = nullptr;

 public:
  void setUnzipCallback(const UnzipCallback& callback) { m_unzip = callback; }
};

// Reads the model entry (".ske" or ".dat", not under "__MACOSX/") of a
// bundle archive into `out` (the entry's bytes, a later model entry
// replacing an earlier one; entries over kSkeletonMaxEntryBytes or not read
// whole are skipped); false for no data, no output or no archive, true also
// when no model entry was found (`out` then stays empty).
bool UnzipSkeletonModel(const uint8_t* data, uint32_t size, vitrel::DataBlock* out);
// The component's local box through its model x view x projection on a
// viewport of width x height, by value; a corner with w near 0 counts as
// (-1000, -1000, -1000).
SkeletonScreenBound SkeletonScreenBoundOf(const CMapSkeletonComponent& component, double width, double height);
// The camera's perspective scale at a world point (level-20 pixels): the
// world length of a screen pixel at the point's screen position over that
// at the screen centre, both on the point's height; 1.0 when the point
// does not project or a length is not positive.
float SkeletonPerspectiveScale(vitrel::Camera* camera, const double world[3]);
// The model matrix a scene's component is placed with: translation
// (relative to the camera's origin) x rotation about z by `zDegrees` x
// rotation about x by `xDegrees` x uniform `scale` (column-major).
vitrel::Matrix4x4f SkeletonPlacementMatrix(const double translation[3], float xDegrees, float zDegrees, float scale);

}  // namespace veld
