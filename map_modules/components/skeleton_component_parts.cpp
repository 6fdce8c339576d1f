#include "map_modules/components/skeleton_component_parts.h"

#include <stdarg.h>
#include <stdio.h>

#include <algorithm>
#include <utility>

#include "render/base/engine_types.h"
#include "render/system/technique.h"

namespace veld {

namespace {

constexpr char kSkeletonComponentTag[] = "overlay.sksleton";
constexpr char kSkeletonLogModule[] = "map";
constexpr uint32_t kSkeletonLogGroup = 2;
constexpr size_t kSkeletonLogLineBytes = 1024;
constexpr uint32_t kRgbaBytes = 4;

}  // namespace

void SkeletonComponentLog(uint32_t level, const char* function, int line, const char* format, ...) {
  vitrel::EngineLogger* logger = vitrel::GetLogger();
  if (logger == nullptr) return;
  char text[kSkeletonLogLineBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  logger->Log(level, 0, kSkeletonLogGroup, kSkeletonLogModule, kSkeletonComponentTag, function, line, "%s", text);
}

std::string SkeletonUriForLog(const std::string& uri) { return uri.substr(0, uri.find('?')); }

#define PARTS_LOG(...) SkeletonComponentLog(kSkeletonLogInfo, __func__, __LINE__, __VA_ARGS__)
#define PARTS_DETAIL(...) SkeletonComponentLog(kSkeletonLogDetail, __func__, __LINE__, __VA_ARGS__)
#define PARTS_ERROR(...) SkeletonComponentLog(kSkeletonLogError, __func__, __LINE__, __VA_ARGS__)

// --- look requests ----------------------------------------------------------------------

bool SkeletonLookRequests::SetBinaryIbl(const uint8_t* data, int32_t size, const std::string& uri) {
  PARTS_DETAIL("[this=%p]SetBinaryIbl data:%p,dataSize:%i,uri:%s", static_cast<void*>(this),
               static_cast<const void*>(data), size, SkeletonUriForLog(uri).c_str());
  if (data == nullptr || size <= 0) return false;
  m_iblPack.assign(data, data + size);
  m_iblUri = uri.empty() ? "skeleton_ibl_uri_" + std::to_string(vitrel::NextUniqueId()) : uri;
  return true;
}

bool SkeletonLookRequests::setTexture(bool forMesh, const std::string& name, const uint8_t* data, uint32_t length,
                                      uint32_t width, uint32_t height) {
  PARTS_DETAIL("[this=%p]SetReplaceTexture %s:%s,dalaLength:%u,width:%u,height:%u", static_cast<void*>(this),
               forMesh ? "meshName" : "materialName", name.c_str(), length, width, height);
  if (data == nullptr || name.empty() || length == 0 || width == 0 || height == 0) return false;
  // The pixels are read as width x height RGBA: a shorter buffer would be
  // read past its end.
  if (width > kSkeletonMaxTextureSide || height > kSkeletonMaxTextureSide) return false;
  const uint64_t needed = static_cast<uint64_t>(width) * height * kRgbaBytes;
  if (length < needed) return false;
  m_texture.reset();
  m_texture.forMesh = forMesh;
  m_texture.name = name;
  m_texture.data.assign(data, data + needed);
  m_texture.width = width;
  m_texture.height = height;
  return true;
}

bool SkeletonLookRequests::setSkeletonMaterialByOverlayTexture(const std::string& name, IOverlayTexture* texture,
                                                               bool forMesh) {
  PARTS_LOG("[this=%p]SetReplaceTexture materialName:%s fomesh:%d", static_cast<void*>(this), name.c_str(),
            forMesh ? 1 : 0);
  if (texture == nullptr || name.empty()) return false;
  m_texture.reset();
  m_texture.forMesh = forMesh;
  m_texture.name = name;
  m_texture.texture = texture;
  return true;
}

bool SkeletonLookRequests::setMeshPartDesc(const std::string& meshName, bool visible, float alpha) {
  if (meshName.empty()) return false;
  m_meshPart.reset();
  m_meshPart.meshName = meshName;
  m_meshPart.visible = visible;
  m_meshPart.alpha = alpha;
  return true;
}

void SkeletonLookRequests::clearPack() {
  m_iblPack.clear();
  m_iblPack.shrink_to_fit();
}

void SkeletonLookRequests::apply(renderer::ISkeleton* instance) {
  if (!m_iblPack.empty()) {
    // Placeholder: the lighting pack is not turned into textures yet; it
    // is consumed without lighting the model (the pack counts as not
    // applied).
    PARTS_ERROR("[this=%p]lighting pack not applied: %s", static_cast<void*>(this),
                SkeletonUriForLog(m_iblUri).c_str());
    clearPack();
    m_iblUri.clear();
  }
  if (m_texture.isPending()) {
    // Placeholder: replacement textures are not uploaded yet; the request
    // is consumed and the model keeps its own texture.
    PARTS_ERROR("[this=%p]replacement texture not applied: %s", static_cast<void*>(this), m_texture.name.c_str());
    m_texture.reset();
  }
  if (m_meshPart.isPending()) {
    if (instance == nullptr || !instance->SetMeshPartDesc(m_meshPart.meshName, m_meshPart.visible, m_meshPart.alpha)) {
      PARTS_ERROR("[this=%p]mesh part not changed: %s", static_cast<void*>(this), m_meshPart.meshName.c_str());
    }
    m_meshPart.reset();
  }
}

// --- actions ----------------------------------------------------------------------------

bool SkeletonActions::addEventListener(Listener* listener, int64_t /*id*/, void* /*owner*/) {
  return m_playlists.addNodeListener(listener);
}

void SkeletonActions::configure(const std::vector<std::string>& names, const std::vector<int32_t>& repeats, bool play) {
  m_names = names;
  m_repeats = repeats;
  m_pending = play;
  m_replayOnReload = play;
}

bool SkeletonActions::setActionPlayList(const std::vector<std::string>& names, const std::vector<int32_t>& counts) {
  PARTS_LOG("[this=%p]setActionPlayList actionNames size:%zu, repeatTimes size:%zu", static_cast<void*>(this),
            names.size(), counts.size());
  if (names.empty() || names.size() != counts.size()) return false;
  m_names = names;
  m_repeats = counts;
  m_pending = true;
  return true;
}

void SkeletonActions::getActionList(std::vector<std::string>& names, std::vector<int32_t>& values) const {
  names = m_names;
  values = m_repeats;
}

bool SkeletonActions::getActionListIfReady(std::vector<std::string>& names, std::vector<int32_t>& values) const {
  names.clear();
  values.clear();
  if (!m_known) return false;
  for (const renderer::AnimationItemInfo& info : m_animations) {
    names.push_back(info.name);
    values.push_back(static_cast<int32_t>(info.duration));
  }
  return !names.empty();
}

bool SkeletonActions::getAnimationInfo(std::vector<renderer::AnimationItemInfo>* out) const {
  if (out == nullptr || !m_known || m_animations.empty()) return false;
  *out = m_animations;
  return true;
}

int32_t SkeletonActions::addAnimationPlaylist(const std::vector<renderer::AnimationTrackInfo>& tracks, int32_t nodeType,
                                              int32_t nodeParam) {
  m_lastPlaylist = tracks;
  return m_playlists.addAnimationPlaylist(tracks, nodeType, nodeParam);
}

void SkeletonActions::attach(renderer::ISkeleton* instance) {
  m_instance = instance;
  if (instance == nullptr) {
    m_known = false;
    m_animations.clear();
    m_currentTrack = -1;
  }
}

void SkeletonActions::setAnimations(std::vector<renderer::AnimationItemInfo> animations, bool known) {
  m_animations = std::move(animations);
  m_known = known;
}

void SkeletonActions::pauseCurrent() {
  if (m_instance != nullptr && m_currentTrack >= 0) m_instance->PauseAnimationTrack(m_currentTrack);
}

void SkeletonActions::playConfigured(int32_t& status) {
  if (m_currentTrack >= 0) {
    m_instance->RemoveAnimationTrack(m_currentTrack);
    m_currentTrack = -1;
  }
  renderer::AnimationTrackInfo track;
  for (size_t i = 0; i < m_names.size(); ++i) {
    renderer::AnimationItemDesc item;
    item.name = m_names[i];
    item.type = renderer::kAnimationItemEither;
    const int32_t repeat = i < m_repeats.size() ? m_repeats[i] : 1;
    item.loop = repeat == 0 ? 1 : 0;
    item.count = repeat;
    track.items.push_back(item);
  }
  m_currentTrack = m_instance->AddAnimationTrack(track);
  m_instance->PlayAnimationTrack(m_currentTrack);
  status = m_instance->GetLastPlayResult();
  m_pending = false;
}

void SkeletonActions::layout(int32_t& status) {
  if (m_instance == nullptr) return;
  if (m_pending && !m_names.empty()) playConfigured(status);
  if (m_stopPending) {
    if (m_currentTrack >= 0) m_instance->RemoveAnimationTrack(m_currentTrack);
    m_currentTrack = -1;
    m_stopPending = false;
  }
  m_playlists.runTasks();
  if (m_known) m_playlists.advance(this, status);
}

bool SkeletonActions::hasAnimation(const std::string& name, int32_t /*type*/) const {
  // The skeleton runtime has one kind of animation: any type matches.
  return std::any_of(m_animations.begin(), m_animations.end(),
                     [&](const renderer::AnimationItemInfo& info) { return info.name == name; });
}

int32_t SkeletonActions::addTrack(const renderer::AnimationTrackInfo& track) {
  return m_instance != nullptr ? m_instance->AddAnimationTrack(track) : -1;
}

int32_t SkeletonActions::playTrack(int32_t trackId) {
  if (m_instance == nullptr) return renderer::kAnimationNoEntity;
  m_instance->PlayAnimationTrack(trackId);
  return m_instance->GetLastPlayResult();
}

bool SkeletonActions::stopTrack(int32_t trackId) {
  return m_instance != nullptr && m_instance->StopAnimationTrack(trackId);
}

bool SkeletonActions::removeTrack(int32_t trackId) {
  return m_instance != nullptr && m_instance->RemoveAnimationTrack(trackId);
}

#undef PARTS_LOG
#undef PARTS_DETAIL
#undef PARTS_ERROR

}  // namespace veld
