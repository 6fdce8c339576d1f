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

#include "map_modules/components/map_skeleton_config.h"
#include "map_modules/components/skeleton_playlists.h"
#include "model/animation_track_info.h"
#include "model/skeleton/skeleton_api.h"
#include "qtk/codec/data_block.h"
#include "qtk/screen_rect.h"
#include "render/math/math.h"

namespace vitrel {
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
// Replacement pixels: at most this many pixels on a side.
inline constexpr uint32_t kSkeletonMaxTextureSide = 4096;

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

// One pending texture replacement: pixels (RGBA, width x height) or an
// overlay texture, for a mesh or a material.
struct ReplaceTextureInfo {
  bool forMesh = false;
  std::string name;
  std::vector<uint8_t> data;
  uint32_t width = 0;
  uint32_t height = 0;
  IOverlayTexture* texture = nullptr;
  bool isPending() const {
    return !name.empty() && ((!data.empty() && width != 0 && height != 0) || texture != nullptr);
  }
  void reset() { *this = ReplaceTextureInfo(); }
};

// One pending mesh part change.
struct ReplaceMeshPartDescInfo {
  std::string meshName;
  float alpha = 1.0f;
  bool visible = true;
  bool isPending() const { return !meshName.empty(); }
  void reset() { *this = ReplaceMeshPartDescInfo(); }
};

class CMapSkeletonComponent : private SkeletonTrackHost {
 public:
  // Called with (node id, answer): 2 when every track of an animation node
  // finished, 3 when it could not start, 0 when it was removed.
  using Listener = SkeletonPlaylists::Listener;
  // Reads the model out of downloaded bundle bytes.
  using UnzipCallback = std::function<bool(const uint8_t*, uint32_t, std::vector<uint8_t>*)>;

  CMapSkeletonComponent();
  ~CMapSkeletonComponent() override;
  CMapSkeletonComponent(const CMapSkeletonComponent&) = delete;
  CMapSkeletonComponent& operator=(const CMapSkeletonComponent&) = delete;

  // True when `listener` was not registered yet.
  bool addEventListener(Listener* listener, int64_t id, void* owner);
  void removeEventListener(Listener* listener);
  size_t listenerCount() const;

  // Where instances come from: the given factory, else the skeleton
  // factory of the view's custom component.
  void setSkeletonFactory(renderer::SkeletonFactory* factory) { m_factory = factory; }
  bool hasSkeleton() const { return static_cast<bool>(m_skeleton); }
  renderer::ISkeleton* skeleton() const { return m_skeleton.get(); }

  void setEffectBundleCache(zrc::IMapResourceCache* cache) { m_effectBundleCache = cache; }
  zrc::IMapResourceCache* getEffectBundleCache() const { return m_effectBundleCache; }
  // False for an empty query; otherwise clears the data and keeps query
  // and context id.
  bool setZipDataHttpQuery(const std::string& uri, int64_t contextId);
  const std::string& getQueryUri() const { return m_queryUri; }
  int64_t getQueryContextId() const { return m_queryContextId; }
  const std::string& getResolvedName() const { return m_resolvedName; }
  // The bundle path: true once an instance took its model (owners call it
  // every frame until then).
  bool checkEffectBundleCacheStatus(vitrel::Framework* framework);
  // A newer bundle behind the query destroys the instance; the next
  // checkEffectBundleCacheStatus builds it again (and replays the actions).
  void checkResourceUpdate();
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
  // Reads the model entry (".ske" or ".dat", not under "__MACOSX/") of an
  // archive; true also when no model entry was found (`out` stays empty).
  bool unzipSkeletonFile(const uint8_t* data, uint32_t size, vitrel::DataBlock* out) const;
  void clearData();
  void clearDataAndSkeleton();
  void destroySkeleton();

  // The configuration: false for an empty text; otherwise the configuration
  // is reset, read from the text and applied (alpha, border, actions and
  // the lighting URI).
  bool setConfigWithString(const std::string& json);
  bool setConfig(const CMapSkeletonConfig& config);
  const CMapSkeletonConfig& getConfig() const { return m_config; }
  float scaleAtZoom(double zoom) const { return m_config.scaleAtZoom(zoom); }
  const std::vector<std::string>& getConfigActionNames() const { return m_actionNames; }
  const std::vector<int32_t>& getConfigRepeatTimes() const { return m_repeatTimes; }
  const std::string& getIblUri() const { return m_iblUri; }
  bool isActionsPending() const { return m_actionsPending; }
  bool hasLightingSetup() const;

  bool setRenderMode(int32_t mode);
  int32_t getRenderMode() const { return m_renderMode; }
  bool setCollisionProperty(int32_t mask);
  int32_t getCollisionProperty() const { return m_collisionMask; }
  void setKeepEntity(bool keep) { m_keepEntity = keep; }
  // The lighting pack: a private copy, keyed `uri` or "skeleton_ibl_uri_<n>".
  bool SetBinaryIbl(const uint8_t* data, int32_t size, const std::string& uri);
  // Replacement pixels need width x height x 4 bytes, sides 1..4096; a
  // refused request keeps the earlier one.
  bool setSkeletonMaterial(const std::string& name, const uint8_t* data, uint32_t length, uint32_t width,
                           uint32_t height);
  bool setSkeletonMeshMaterial(const std::string& name, const uint8_t* data, uint32_t length, uint32_t width,
                               uint32_t height);
  bool setSkeletonMaterialByOverlayTexture(const std::string& name, IOverlayTexture* texture, bool forMesh);
  bool setMeshPartDesc(const std::string& meshName, bool visible, float alpha);
  const ReplaceTextureInfo& pendingTexture() const { return m_replaceTexture; }
  const ReplaceMeshPartDescInfo& pendingMeshPart() const { return m_replaceMeshPart; }
  void setBlendColor(const vitrel::Vector4f& color);

  // False for no names or a count per name missing (the old list stays);
  // else the list replaces the action track at the next layout.
  bool setActionPlayList(const std::vector<std::string>& names, const std::vector<int32_t>& counts);
  void getActionList(std::vector<std::string>& names, std::vector<int32_t>& values) const;
  // The instance's animations (names and durations), once its model was
  // accepted; false when there are none.
  bool getActionListIfReady(std::vector<std::string>& names, std::vector<int32_t>& values) const;
  bool getAnimationInfo(std::vector<renderer::AnimationItemInfo>* out) const;
  void requestStopActionPlayList() { m_stopPending = true; }
  bool isStopPlayListRequested() const { return m_stopPending; }
  void pauseCurrentAction();
  int32_t currentTrackId() const { return m_currentTrack; }
  const std::string& currentAnimation() const { return m_currentAnimation; }
  bool isPlaying() const { return m_playing; }
  // Playlists (SkeletonPlaylists): nodes are inserted at the next layout
  // and start once the instance knows its animations.
  bool removePlaylist(int32_t nodeId);
  int32_t addAnimationPlaylist(const std::vector<renderer::AnimationTrackInfo>& tracks, int32_t nodeType,
                               int32_t nodeParam);
  bool removeAnimationPlaylist(int32_t typeGroup, int32_t statusGroup);
  const SkeletonPlaylists& playlists() const { return m_playlists; }
  // The track records of the last playlist handed over.
  const std::vector<renderer::AnimationTrackInfo>& getLastPlaylist() const { return m_lastPlaylist; }
  // The instance's report on a track (status 0: playing; else finished).
  void onTrackStatusChanged(int32_t trackId, int32_t trackStatus) {
    m_playlists.onTrackStatusChanged(trackId, trackStatus);
  }
  // The key the model was handed over under.
  const std::string& getDataName() const { return m_dataName; }
  // The local model box's 8 corners through model x view x projection on a
  // viewport of width x height: left, top, right, bottom (all 0 without a
  // valid box or when a corner does not project).
  const double* getScreenRect(double width, double height);
  // The same rectangle by value; a corner with w near 0 counts as
  // (-1000, -1000, -1000).
  SkeletonScreenBound getScreenBound(double width, double height) const;
  bool isFrameworkActive(vitrel::Framework* framework) const;
  // Drives the instance once per frame (status in statusCode).
  void layout(vitrel::LayoutParameter* layout);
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
  // SkeletonTrackHost over the instance.
  bool isTrackHostReady() const override;
  bool hasAnimation(const std::string& name, int32_t type) const override;
  int32_t addTrack(const renderer::AnimationTrackInfo& track) override;
  int32_t playTrack(int32_t trackId) override;
  bool stopTrack(int32_t trackId) override;
  bool removeTrack(int32_t trackId) override;

  renderer::SkeletonFactory* findFactory(vitrel::Framework* framework) const;
  void createSkeleton(vitrel::Framework* framework);
  void initSkeleton(vitrel::Framework* framework, const std::string& key, vitrel::DataBlock& block);
  void doSetData(vitrel::Framework* framework);
  bool setReplaceTexture(bool forMesh, const std::string& name, const uint8_t* data, uint32_t length,
                         uint32_t width, uint32_t height);
  void applyPendingRequests();
  void playConfiguredActions();
  void applyConfig();

  SkeletonPlaylists m_playlists;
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
  bool m_stopPending = false;
  UnzipCallback m_unzip;
  int32_t m_layoutCount = 0;
  double m_screenRect[4] = {0, 0, 0, 0};
  CMapSkeletonConfig m_config;
  std::vector<std::string> m_actionNames;
  std::vector<int32_t> m_repeatTimes;
  bool m_actionsPending = false;
  bool m_replayActionsOnReload = false;
  int32_t m_currentTrack = -1;
  std::string m_currentAnimation;
  bool m_playing = true;
  std::vector<renderer::AnimationItemInfo> m_animations;
  std::vector<uint8_t> m_iblPack;
  std::string m_iblUri;
  bool m_iblApplied = false;
  ReplaceTextureInfo m_replaceTexture;
  ReplaceMeshPartDescInfo m_replaceMeshPart;
  std::vector<renderer::AnimationTrackInfo> m_lastPlaylist;

 public:
  void setUnzipCallback(const UnzipCallback& callback) { m_unzip = callback; }
  bool hasUnzipCallback() const { return static_cast<bool>(m_unzip); }
};

}  // namespace veld
