// Two parts of the skeleton component (CMapSkeletonComponent): the look
// requests its owners record (lighting pack, replacement texture, mesh part)
// and the animation side (the action list, the current track and the
// playlists), which plays on the component's skeleton instance.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_modules/components/skeleton_playlists.h"
#include "model/animation_track_info.h"
#include "model/skeleton/skeleton_api.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace vitrel {
class Framework;
class GraphicsResource;
class Texture;
}  // namespace vitrel

namespace veld {

class IOverlayTexture;

// Log levels of the skeleton component's lines (engine logger, module
// "map"): URIs and parameters at the detail level.
inline constexpr uint32_t kSkeletonLogInfo = 8;
inline constexpr uint32_t kSkeletonLogDetail = 16;
inline constexpr uint32_t kSkeletonLogError = 64;
// One line of the skeleton component to the engine logger (nothing while
// no logger is installed).
void SkeletonComponentLog(uint32_t level, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// An error line to the engine logger and to the host's log sink.
void SkeletonComponentReport(const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// A URI without its query string: queries may carry the host's tokens.
std::string SkeletonUriForLog(const std::string& uri);

// Replacement pixels: at most this many pixels on a side.
inline constexpr uint32_t kSkeletonMaxTextureSide = 4096;

// The texture cache keys of a lighting pack's textures: these prefixes
// followed by the pack's uri (hashed with veld::StringToHashKey).
inline constexpr char kSkeletonIblSpecularPrefix[] = "specular_";
inline constexpr char kSkeletonIblDiffusePrefix[] = "diffuse_";
inline constexpr char kSkeletonIblBrdfPrefix[] = "bdrf_";
// The held textures of a lighting pack, in this order.
inline constexpr size_t kSkeletonIblSpecular = 0;
inline constexpr size_t kSkeletonIblDiffuse = 1;
inline constexpr size_t kSkeletonIblBrdf = 2;
inline constexpr size_t kSkeletonIblTextures = 3;

// One pending texture replacement: pixels (RGBA, width x height) or an
// overlay texture (with the render texture its owner resolved, the overlay
// texture's kind being above this one), for a mesh or a material.
struct ReplaceTextureInfo {
  bool forMesh = false;
  std::string name;
  std::vector<uint8_t> data;
  uint32_t width = 0;
  uint32_t height = 0;
  IOverlayTexture* texture = nullptr;
  vitrel::SmartPtr<vitrel::Texture> renderTexture;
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

// One image of a custom material: its encoded bytes and the text of its
// texture cache key (hashed with veld::StringToHashKey).
struct SkeletonMaterialImage {
  std::vector<uint8_t> bytes;
  std::string key;
};

// The images of a custom material, in this order.
inline constexpr size_t kSkeletonMaterialBaseColor = 0;
inline constexpr size_t kSkeletonMaterialNormal = 1;
inline constexpr size_t kSkeletonMaterialMetallicRoughness = 2;
inline constexpr size_t kSkeletonMaterialEmissive = 3;
inline constexpr size_t kSkeletonMaterialOcclusion = 4;
inline constexpr size_t kSkeletonMaterialImages = 5;

// A custom material for the mesh or the material of `name`: images without
// bytes leave their slot to the model.
struct SkeletonMaterialItem {
  std::string name;
  SkeletonMaterialImage images[kSkeletonMaterialImages];
};

// What owners ask of the model's look; each request is applied once, at
// the next layout. A refused request keeps the earlier one.
class SkeletonLookRequests {
 public:
  // The lighting pack: a private copy, keyed `uri` or "skeleton_ibl_uri_<n>".
  bool SetBinaryIbl(const uint8_t* data, int32_t size, const std::string& uri);
  // Replacement pixels need width x height x 4 bytes, sides 1..4096.
  bool setSkeletonMaterial(const std::string& name, const uint8_t* data, uint32_t length, uint32_t width,
                           uint32_t height) {
    return setTexture(false, name, data, length, width, height);
  }
  bool setSkeletonMeshMaterial(const std::string& name, const uint8_t* data, uint32_t length, uint32_t width,
                               uint32_t height) {
    return setTexture(true, name, data, length, width, height);
  }
  // `renderTexture` is the overlay texture's render texture (its owner's
  // IOverlayTexture::GetTexture); without it the request draws nothing.
  bool setSkeletonMaterialByOverlayTexture(const std::string& name, IOverlayTexture* texture, bool forMesh,
                                           vitrel::Texture* renderTexture = nullptr);
  bool setMeshPartDesc(const std::string& meshName, bool visible, float alpha);
  // Custom materials by mesh name and by material name (they replace the
  // pending lists), applied at the next layout; and the removal of every
  // material set so far, after them.
  void setCustomMaterials(std::vector<SkeletonMaterialItem> meshMaterials, std::vector<SkeletonMaterialItem> materials);
  void requestRemoveAllMaterial() { m_removeAllMaterials = true; }
  bool isCustomMaterialPending() const { return m_customMaterialsPending; }
  void setIblUri(const std::string& uri) { m_iblUri = uri; }
  const std::string& getIblUri() const { return m_iblUri; }
  bool hasIblPack() const { return !m_iblPack.empty(); }
  bool isIblApplied() const { return m_iblApplied; }
  const ReplaceTextureInfo& pendingTexture() const { return m_texture; }
  const ReplaceMeshPartDescInfo& pendingMeshPart() const { return m_meshPart; }
  // Hands the pending requests to `instance`, in this order, and consumes
  // them: the lighting pack (updateIbl), the replacement texture, the mesh
  // part, the custom materials, the removal of all materials. `framework`
  // gives the texture cache, the render system and the
  // resource queue the textures are made with.
  void apply(vitrel::Framework* framework, renderer::ISkeleton* instance);
  void clearPack();
  void setApplied(bool applied) { m_iblApplied = applied; }
  // The held texture of the lighting pack (kSkeletonIbl*), or null.
  vitrel::GraphicsResource* heldIblTexture(size_t which) const;

 private:
  bool setTexture(bool forMesh, const std::string& name, const uint8_t* data, uint32_t length, uint32_t width,
                  uint32_t height);
  // The lighting pack's three textures, from the framework's texture cache
  // under the pack uri's keys, or made from the parsed pack (and cached);
  // then the instance's image-based light. False (logged) for a pack that
  // does not parse or textures that cannot be made.
  bool updateIbl(vitrel::Framework* framework, renderer::ISkeleton* instance);
  void updateReplaceTexture(vitrel::Framework* framework, renderer::ISkeleton* instance);
  void updateCustomMaterial(vitrel::Framework* framework, renderer::ISkeleton* instance);
  // The material of an item (its images' textures from the framework's
  // texture cache, decoded and cached when missing); null (logged) when an
  // image does not decode.
  vitrel::SmartPtr<vitrel::RefCounted> buildMaterial(vitrel::Framework* framework, const SkeletonMaterialItem& item);

  std::vector<uint8_t> m_iblPack;
  std::string m_iblUri;
  bool m_iblApplied = false;
  vitrel::SmartPtr<vitrel::GraphicsResource> m_iblTextures[kSkeletonIblTextures];
  uint64_t m_iblKeys[kSkeletonIblTextures] = {0, 0, 0};
  // The last replacement texture made from pixels (until the next one).
  vitrel::SmartPtr<vitrel::GraphicsResource> m_replacement;
  std::vector<SkeletonMaterialItem> m_meshMaterials;
  std::vector<SkeletonMaterialItem> m_materials;
  bool m_customMaterialsPending = false;
  bool m_removeAllMaterials = false;
  ReplaceTextureInfo m_texture;
  ReplaceMeshPartDescInfo m_meshPart;
};

// The animation side of the component: the configured action list (played
// as one track), the current track and the playlists, over the instance
// the component hands in.
class SkeletonActions : private SkeletonTrackHost {
 public:
  // Called with (node id, answer): 2 when every track of an animation node
  // finished, 3 when it could not start, 0 when it was removed.
  using Listener = SkeletonPlaylists::Listener;

  // True when `listener` was not registered yet.
  bool addEventListener(Listener* listener, int64_t id, void* owner);
  void removeEventListener(Listener* listener) { m_playlists.removeNodeListener(listener); }
  size_t listenerCount() const { return m_playlists.listenerCount(); }

  // The configuration's list; it plays at the next layout when `play`.
  void configure(const std::vector<std::string>& names, const std::vector<int32_t>& repeats, bool play);
  // False for no names or a count per name missing (the old list stays);
  // else the list replaces the action track at the next layout.
  bool setActionPlayList(const std::vector<std::string>& names, const std::vector<int32_t>& counts);
  void getActionList(std::vector<std::string>& names, std::vector<int32_t>& values) const;
  // The instance's animations (names and whole seconds), once known; false
  // when there are none.
  bool getActionListIfReady(std::vector<std::string>& names, std::vector<int32_t>& values) const;
  bool getAnimationInfo(std::vector<renderer::AnimationItemInfo>* out) const;
  const std::vector<std::string>& getConfigActionNames() const { return m_names; }
  const std::vector<int32_t>& getConfigRepeatTimes() const { return m_repeats; }
  bool isActionsPending() const { return m_pending; }
  // A newer model plays the configured list again.
  void replayOnReload() { m_pending = m_replayOnReload; }
  void requestStopActionPlayList() { m_stopPending = true; }
  bool isStopPlayListRequested() const { return m_stopPending; }
  int32_t currentTrackId() const { return m_currentTrack; }

  bool removePlaylist(int32_t nodeId) { return m_playlists.removePlaylist(nodeId); }
  int32_t addAnimationPlaylist(const std::vector<renderer::AnimationTrackInfo>& tracks, int32_t nodeType,
                               int32_t nodeParam);
  bool removeAnimationPlaylist(int32_t typeGroup, int32_t statusGroup) {
    return m_playlists.removeAnimationPlaylist(typeGroup, statusGroup);
  }
  const SkeletonPlaylists& playlists() const { return m_playlists; }
  // The track records of the last playlist handed over.
  const std::vector<renderer::AnimationTrackInfo>& getLastPlaylist() const { return m_lastPlaylist; }
  // The instance's report on a track (status 0: playing; else finished).
  void onTrackStatusChanged(int32_t trackId, int32_t trackStatus) {
    m_playlists.onTrackStatusChanged(trackId, trackStatus);
  }

  // The instance and its animations (null / empty while there is none).
  void attach(renderer::ISkeleton* instance);
  void setAnimations(std::vector<renderer::AnimationItemInfo> animations, bool known);
  // The layout step: the configured list, a stop, the queued playlist
  // tasks and, once the animations are known, the playlists; `status`
  // takes the play states.
  void layout(int32_t& status);
  void pauseCurrent();
  void discardTasks() { m_playlists.clearTasks(); }
  void forgetTrack() { m_currentTrack = -1; }

 private:
  bool isTrackHostReady() const override { return m_instance != nullptr && m_known; }
  bool hasAnimation(const std::string& name, int32_t type) const override;
  int32_t addTrack(const renderer::AnimationTrackInfo& track) override;
  int32_t playTrack(int32_t trackId) override;
  bool stopTrack(int32_t trackId) override;
  bool removeTrack(int32_t trackId) override;
  void playConfigured(int32_t& status);

  renderer::ISkeleton* m_instance = nullptr;
  bool m_known = false;
  std::vector<renderer::AnimationItemInfo> m_animations;
  std::vector<std::string> m_names;
  std::vector<int32_t> m_repeats;
  bool m_pending = false;
  bool m_replayOnReload = false;
  bool m_stopPending = false;
  int32_t m_currentTrack = -1;
  SkeletonPlaylists m_playlists;
  std::vector<renderer::AnimationTrackInfo> m_lastPlaylist;
};

}  // namespace veld
