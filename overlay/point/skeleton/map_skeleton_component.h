// The scene component that loads, animates and draws one skeletal model for
// a skeleton overlay item. It keeps what the item hands it (model data,
// resource URI, matrices, alpha, colours, switches, materials, play lists)
// and the model boxes and screen bound the item reads back.
//
// Placeholder: the component creates no skeleton instance yet. It records
// what it is given, and every step that needs a loaded skeleton (prepare,
// the data-loaded test, the model box, the bundle cache check) answers
// failure; playlist nodes are queued, inserted at the next layout and wait
// for a skeleton to start them.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map_modules/components/map_skeleton_config.h"
#include "map_modules/components/skeleton_playlists.h"
#include "model/animation_track_info.h"
#include "overlay/core/map_overlay_types.h"
#include "render/math/math.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace veld {

class IOverlayTexture;

// An axis-aligned box in double precision; a new box is empty (min FLT_MAX,
// max -FLT_MAX).
struct BoundingBox3d {
  double min[3] = {3.4028234663852886e38, 3.4028234663852886e38, 3.4028234663852886e38};
  double max[3] = {-3.4028234663852886e38, -3.4028234663852886e38, -3.4028234663852886e38};
  // min < max on all three axes.
  static bool isValid(const BoundingBox3d& box);
};

class CMapSkeletonComponent {
 public:
  // Called with (node id, answer): 2 when every track of an animation node
  // finished, 3 when it could not start, 0 when it was removed.
  using Listener = SkeletonPlaylists::Listener;
  using UnzipCallback = std::function<bool(const uint8_t*, uint32_t, std::vector<uint8_t>*)>;

  CMapSkeletonComponent();
  ~CMapSkeletonComponent();
  CMapSkeletonComponent(const CMapSkeletonComponent&) = delete;
  CMapSkeletonComponent& operator=(const CMapSkeletonComponent&) = delete;

  // True when `listener` was not registered yet.
  bool addEventListener(Listener* listener, int64_t id, void* owner);
  void removeEventListener(Listener* listener);
  size_t listenerCount() const;
  void clearDataAndSkeleton();

  void setEffectBundleCache(void* cache) { m_effectBundleCache = cache; }
  void* getEffectBundleCache() const { return m_effectBundleCache; }
  // False for an empty uri; otherwise clears the data and keeps uri and id.
  bool setZipDataHttpQuery(const std::string& uri, int64_t contextId);
  const std::string& getQueryUri() const { return m_queryUri; }
  int64_t getQueryContextId() const { return m_queryContextId; }
  // True once a skeleton exists (never here).
  bool checkEffectBundleCacheStatus(vitrel::Framework* framework);
  // False for null data or size 0; copies the data.
  bool setData(const uint8_t* data, uint32_t size, std::string uri);
  const std::vector<uint8_t>& getData() const { return m_data; }
  const std::string& getDataUri() const { return m_dataUri; }
  void setDataChanged(bool changed) { m_dataChanged = changed; }
  bool isDataChanged() const { return m_dataChanged; }
  // Applies pending data; true when the skeleton is ready (never here).
  bool prepare(vitrel::Framework* framework);
  bool isDataLoaded(const std::string& name) const;
  bool getModelBox(BoundingBox3d& out, bool world) const;

  // The configuration: false for an empty text; otherwise the configuration
  // is reset, read from the text and applied (alpha, border, actions and
  // the lighting URI).
  bool setConfigWithString(const std::string& json);
  bool setConfig(const CMapSkeletonConfig& config);
  const CMapSkeletonConfig& getConfig() const { return m_config; }
  float scaleAtZoom(double zoom) const { return m_config.scaleAtZoom(zoom); }
  // The action list and lighting URI the configuration named, and whether
  // the actions wait to be played.
  const std::vector<std::string>& getConfigActionNames() const { return m_actionNames; }
  const std::vector<int32_t>& getConfigRepeatTimes() const { return m_repeatTimes; }
  const std::string& getIblUri() const { return m_iblUri; }
  bool isActionsPending() const { return m_actionsPending; }

  bool setRenderMode(int32_t mode);
  int32_t getRenderMode() const { return m_renderMode; }
  bool setCollisionProperty(int32_t mask);
  int32_t getCollisionProperty() const { return m_collisionMask; }
  bool SetBinaryIbl(const uint8_t* data, int32_t size, const std::string& uri);
  bool setSkeletonMaterial(const std::string& name, const uint8_t* data, uint32_t length, uint32_t width,
                           uint32_t height);
  bool setSkeletonMeshMaterial(const std::string& name, const uint8_t* data, uint32_t length, uint32_t width,
                               uint32_t height);
  bool setSkeletonMaterialByOverlayTexture(const std::string& name, IOverlayTexture* texture, bool forMesh);
  bool setMeshPartDesc(const std::string& meshName, bool visible, float alpha);
  // False for no names or a count per name missing (the old list stays);
  // else the list replaces the action track at the next layout.
  bool setActionPlayList(const std::vector<std::string>& names, const std::vector<int32_t>& counts);
  void getActionList(std::vector<std::string>& names, std::vector<int32_t>& values) const;
  // As getActionList, only once the data was set successfully; true when
  // the list is not empty.
  bool getActionListIfReady(std::vector<std::string>& names, std::vector<int32_t>& values) const;
  void requestStopActionPlayList() { m_stopPlayListRequested = true; }
  bool isStopPlayListRequested() const { return m_stopPlayListRequested; }
  // Playlists (SkeletonPlaylists): nodes are inserted at the next layout
  // and start once a skeleton plays them.
  bool removePlaylist(int32_t nodeId);
  int32_t addAnimationPlaylist(const std::vector<renderer::AnimationTrackInfo>& tracks, int32_t nodeType,
                               int32_t nodeParam);
  bool removeAnimationPlaylist(int32_t typeGroup, int32_t statusGroup);
  const SkeletonPlaylists& playlists() const { return m_playlists; }
  const std::string& getDataName() const { return m_dataName; }
  // The local model box's 8 corners through model x view x projection on a
  // viewport of width x height: left, top, right, bottom (all 0 without a
  // valid box or when a corner does not project).
  const double* getScreenRect(double width, double height);
  bool isFrameworkActive(vitrel::Framework* framework) const;
  void setUnzipCallback(const UnzipCallback& callback) { m_unzip = callback; }
  bool hasUnzipCallback() const { return static_cast<bool>(m_unzip); }
  void layout(vitrel::LayoutParameter* layout);
  int32_t getLayoutCount() const { return m_layoutCount; }

  // The last material handed over (name and byte count), kept until the
  // skeleton can take it.
  const std::string& getLastMaterialName() const { return m_materialName; }
  uint32_t getLastMaterialLength() const { return m_materialLength; }
  // The track records of the last play list handed over, kept the same way.
  const std::vector<renderer::AnimationTrackInfo>& getLastPlaylist() const { return m_playlist; }

  // Fields the item reads and writes directly.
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
  bool clearDepth = false;
  bool resolveConflict = false;
  float conflictAlpha = 1.0f;

 private:
  SkeletonPlaylists m_playlists;
  void* m_effectBundleCache = nullptr;
  std::string m_queryUri;
  int64_t m_queryContextId = 0;
  std::vector<uint8_t> m_data;
  std::string m_dataUri;
  std::string m_dataName;
  bool m_dataChanged = false;
  int32_t m_renderMode = 0;
  int32_t m_collisionMask = 0;
  bool m_stopPlayListRequested = false;
  UnzipCallback m_unzip;
  int32_t m_layoutCount = 0;
  std::string m_materialName;
  uint32_t m_materialLength = 0;
  std::vector<renderer::AnimationTrackInfo> m_playlist;
  double m_screenRect[4] = {0, 0, 0, 0};
  CMapSkeletonConfig m_config;
  std::vector<std::string> m_actionNames;
  std::vector<int32_t> m_repeatTimes;
  std::string m_iblUri;
  bool m_actionsPending = false;
  bool m_replayActionsOnReload = false;

  void applyConfig();
};

}  // namespace veld
