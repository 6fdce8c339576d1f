#include "map_modules/components/map_skeleton_component.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include <stdarg.h>
#include <stdio.h>

#include "glyph/resource/map_resource_cache.h"
#include "glyph/text/string_hash_key.h"
#include "map_base/core/param/custom_model_api.h"
#include "qtk/codec/zip_archive.h"
#include "render/base/engine_types.h"
#include "render/system/technique.h"

namespace veld {

namespace {

constexpr char kSkeletonComponentTag[] = "overlay.sksleton";
// Lines go to the engine logger, module "map", group 2; URIs and
// parameters at the detail level.
constexpr char kSkeletonLogModule[] = "map";
constexpr uint32_t kSkeletonLogGroup = 2;
constexpr uint32_t kSkeletonLogInfo = 8;
constexpr uint32_t kSkeletonLogDetail = 16;
constexpr uint32_t kSkeletonLogError = 64;
constexpr size_t kSkeletonLogLineBytes = 1024;
constexpr char kMacMetadataDir[] = "__MACOSX/";
constexpr size_t kModelSuffixLength = 4;
constexpr uint32_t kUnzipChunkBytes = 64u << 10;
constexpr uint32_t kRgbaBytes = 4;
// The corner a point with w near 0 stands for.
constexpr double kUnprojectedCorner = -1000.0;
constexpr double kProjectedWEpsilon = 1e-13;

void SkeletonLog(uint32_t level, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

void SkeletonLog(uint32_t level, const char* function, int line, const char* format, ...) {
  vitrel::EngineLogger* logger = vitrel::GetLogger();
  if (logger == nullptr) return;
  char text[kSkeletonLogLineBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  logger->Log(level, 0, kSkeletonLogGroup, kSkeletonLogModule, kSkeletonComponentTag, function, line, "%s", text);
}

#define SKELETON_LOG(...) SkeletonLog(kSkeletonLogInfo, __func__, __LINE__, __VA_ARGS__)
#define SKELETON_DETAIL(...) SkeletonLog(kSkeletonLogDetail, __func__, __LINE__, __VA_ARGS__)
#define SKELETON_ERROR(...) SkeletonLog(kSkeletonLogError, __func__, __LINE__, __VA_ARGS__)

// The URI without its query string: queries may carry the host's tokens.
std::string WithoutQuery(const std::string& uri) { return uri.substr(0, uri.find('?')); }

bool EndsWith(const std::string& text, const char* suffix) {
  const size_t n = strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

bool IsModelEntry(const std::string& name) {
  if (name.find(kMacMetadataDir) != std::string::npos) return false;
  return name.size() > kModelSuffixLength && (EndsWith(name, ".dat") || EndsWith(name, ".ske"));
}

// Reads the entry `name` whole into `out` (the block takes a C allocation
// over); false when it cannot be allocated, on a read error or checksum
// failure, and when the entry's bytes differ from its listed size.
void CopyBox(const vitrel::AABBox3d& box, BoundingBox3d* out) {
  out->min[0] = box.minimum.x;
  out->min[1] = box.minimum.y;
  out->min[2] = box.minimum.z;
  out->max[0] = box.maximum.x;
  out->max[1] = box.maximum.y;
  out->max[2] = box.maximum.z;
}

bool ReadEntry(vitrel::ZipArchive& archive, const char* name, uint32_t expected, vitrel::DataBlock* out) {
  if (expected == 0 || expected > kSkeletonMaxEntryBytes) return false;
  if (!archive.LocateFile(name)) return false;
  std::unique_ptr<vitrel::ZipReadStream> stream = archive.OpenCurrentFile();
  if (!stream) return false;
  std::unique_ptr<uint8_t, decltype(&free)> buffer(static_cast<uint8_t*>(malloc(expected)), &free);
  if (!buffer) {
    stream->FinishedReading();
    return false;
  }
  uint32_t filled = 0;
  for (;;) {
    const uint32_t room = expected - filled;
    uint8_t extra = 0;
    // One byte of room past the listed size shows an entry that is longer.
    const int32_t n = room != 0 ? stream->ReadDataWithBuffer(buffer.get() + filled, std::min(room, kUnzipChunkBytes))
                                : stream->ReadDataWithBuffer(&extra, 1);
    if (n < 0 || (room == 0 && n > 0)) {
      stream->FinishedReading();
      return false;
    }
    if (n == 0) break;
    filled += static_cast<uint32_t>(n);
  }
  if (stream->FinishedReading() != 0 || filled != expected) return false;
  void* bytes = buffer.release();
  uint32_t length = filled;
  // SetData frees an earlier model entry the block held.
  if (!out->SetData(bytes, length, vitrel::kDataBlockTakeOver)) {
    free(bytes);
    return false;
  }
  return true;
}

}  // namespace

bool BoundingBox3d::isValid(const BoundingBox3d& box) {
  return box.min[0] < box.max[0] && box.min[1] < box.max[1] && box.min[2] < box.max[2];
}

CMapSkeletonComponent::CMapSkeletonComponent() {
  borderColor = {0.337f, 0.514f, 0.91f, 1.0f};
  SKELETON_LOG("[this=%p]CMapSkeletonComponent new", static_cast<void*>(this));
}

CMapSkeletonComponent::~CMapSkeletonComponent() {
  SKELETON_LOG("[this=%p]CMapSkeletonComponent delete", static_cast<void*>(this));
  clearDataAndSkeleton();
  m_playlists.clearTasks();
}

bool CMapSkeletonComponent::addEventListener(Listener* listener, int64_t /*id*/, void* /*owner*/) {
  return m_playlists.addNodeListener(listener);
}

void CMapSkeletonComponent::removeEventListener(Listener* listener) { m_playlists.removeNodeListener(listener); }

size_t CMapSkeletonComponent::listenerCount() const { return m_playlists.listenerCount(); }

// --- the instance -----------------------------------------------------------------------

renderer::SkeletonFactory* CMapSkeletonComponent::findFactory(vitrel::Framework* framework) const {
  if (m_factory != nullptr) return m_factory;
  if (framework == nullptr) return nullptr;
  vitrel::SmartPtr<maco::ModelApiFactory> models = maco::FindModelApiFactory(framework);
  // The view's custom component owns the factory for the view's life.
  return models ? models->GetSkeletonFactory() : nullptr;
}

void CMapSkeletonComponent::createSkeleton(vitrel::Framework* framework) {
  if (m_skeleton) return;
  renderer::SkeletonFactory* factory = findFactory(framework);
  SKELETON_DETAIL("[this=%p]create m_skeletonFactory:%p", static_cast<void*>(this), static_cast<void*>(factory));
  if (factory == nullptr) return;
  m_skeleton = factory->CreateSkeletonInstance();
  m_usedFactory = m_skeleton ? factory : nullptr;
  SKELETON_LOG("[this=%p]createSkeleton m_skeleton:%p", static_cast<void*>(this), static_cast<void*>(m_skeleton.get()));
  m_initialised = false;
}

void CMapSkeletonComponent::initSkeleton(vitrel::Framework* framework, const std::string& key,
                                         vitrel::DataBlock& block) {
  if (!m_skeleton) return;
  SKELETON_LOG("[this=%p]initSkeleton", static_cast<void*>(this));
  m_skeleton->SetKeepEntity(m_keepEntity);
  m_dataSet = m_skeleton->SetData(framework, key, block);
  if (m_dataSet) m_skeleton->SetRenderMode(m_renderMode);
  SKELETON_LOG("[this=%p]m_setSkeletonDataSuccess:%i", static_cast<void*>(this), m_dataSet ? 1 : 0);
  if (m_dataSet) {
    m_infoPending = true;
    m_dataName = key;
  }
  m_currentAnimation.clear();
  m_initialised = true;
}

void CMapSkeletonComponent::destroySkeleton() {
  if (!m_skeleton) return;
  SKELETON_LOG("[this=%p]destroySkeleton m_skeleton:%p", static_cast<void*>(this),
               static_cast<void*>(m_skeleton.get()));
  if (m_usedFactory != nullptr) {
    m_usedFactory->DestroySkeletonInstance(std::move(m_skeleton));
  }
  m_skeleton.reset();
  m_usedFactory = nullptr;
  m_initialised = m_dataSet = m_iblApplied = false;
  m_infoPending = false;
  m_currentTrack = -1;
  m_animations.clear();
}

// --- model data -------------------------------------------------------------------------

bool CMapSkeletonComponent::setZipDataHttpQuery(const std::string& uri, int64_t contextId) {
  if (uri.empty()) return false;
  SKELETON_DETAIL("[this=%p]setZipDataHttpQuery url:%s", static_cast<void*>(this), WithoutQuery(uri).c_str());
  clearData();
  m_queryUri = uri;
  m_queryContextId = contextId;
  return true;
}

bool CMapSkeletonComponent::setData(const uint8_t* data, uint32_t size, std::string uri) {
  if (data == nullptr || size == 0) return false;
  SKELETON_DETAIL("[this=%p]setData dataSize:%i,uri:%s", static_cast<void*>(this), static_cast<int>(size),
                  WithoutQuery(uri).c_str());
  clearData();
  m_pending.assign(data, data + size);
  m_dataUri = std::move(uri);
  return true;
}

bool CMapSkeletonComponent::unzipSkeletonFile(const uint8_t* data, uint32_t size, vitrel::DataBlock* out) const {
  if (data == nullptr || size == 0 || out == nullptr) return false;
  SKELETON_LOG("[this=%p]UnzipSkeletonFile dataSize:%i", static_cast<const void*>(this), static_cast<int>(size));
  vitrel::ZipArchive archive(data, size);
  if (archive.GetOpenError() != 0) return false;
  uint32_t count = 0;
  vitrel::ZipEntryInfo* entries = archive.ListEntries(&count);
  std::unique_ptr<vitrel::ZipEntryInfo, std::function<void(vitrel::ZipEntryInfo*)>> listing(
      entries, [count](vitrel::ZipEntryInfo* e) { vitrel::ZipArchive::FreeEntryList(e, count); });
  SKELETON_LOG("[this=%p]unFileCount:%u", static_cast<const void*>(this), count);
  for (uint32_t i = 0; entries != nullptr && i < count; ++i) {
    if (entries[i].name == nullptr) continue;
    const std::string name(entries[i].name);
    if (!IsModelEntry(name)) continue;
    if (entries[i].uncompressed_size > kSkeletonMaxEntryBytes) {
      SKELETON_ERROR("[this=%p]model entry too large: %u", static_cast<const void*>(this),
                     entries[i].uncompressed_size);
      continue;
    }
    if (!ReadEntry(archive, entries[i].name, entries[i].uncompressed_size, out)) {
      SKELETON_ERROR("[this=%p]model entry unreadable", static_cast<const void*>(this));
    }
  }
  archive.Close();
  return true;
}

bool CMapSkeletonComponent::checkEffectBundleCacheStatus(vitrel::Framework* framework) {
  if (m_skeleton && m_initialised) return true;
  if (m_effectBundleCache == nullptr || m_queryUri.empty()) return false;
  if (!m_skeleton) createSkeleton(framework);
  if (!m_skeleton) return false;
  m_resolvedName = m_effectBundleCache->ResolveUri(m_queryUri, nullptr, nullptr);
  if (m_skeleton->HasSharedData(m_resolvedName)) {
    // Another instance of the view holds the model: no download.
    vitrel::DataBlock empty;
    initSkeleton(framework, m_resolvedName, empty);
    return true;
  }
  zrc::CZvBundleParams params;
  params.bundleType = kSkeletonBundleType;
  params.requestTag = m_queryContextId;
  vitrel::SmartPtr<zrc::MapEffectBundle> bundle = m_effectBundleCache->GenerateBundleAsync(m_queryUri, params);
  if (!bundle || bundle->IsFailed()) return false;
  auto* binary = dynamic_cast<zrc::MapCommonBinaryBundle*>(bundle.Get());
  if (binary == nullptr || !binary->HasData()) return false;
  const uint8_t* bytes = binary->GetData();
  const size_t size = binary->GetSize();
  if (bytes == nullptr || size == 0 || size > UINT32_MAX) return false;
  vitrel::DataBlock block(vitrel::kDataBlockTakeOver);
  const uint32_t length = static_cast<uint32_t>(size);
  if (m_unzip) {
    std::vector<uint8_t> model;
    if (!m_unzip(bytes, length, &model)) {
      SKELETON_ERROR("[this=%p]UnzipSkeletonFile Falid. dataSize:%i", static_cast<void*>(this),
                     static_cast<int>(length));
      return false;
    }
    if (!model.empty() && model.size() <= UINT32_MAX) {
      block.SetData(model.data(), static_cast<uint32_t>(model.size()), vitrel::kDataBlockCopy);
    }
  } else if (m_config.dataType() != 0) {
    // The bundle is the model itself.
    block.SetData(const_cast<uint8_t*>(bytes), length, vitrel::kDataBlockCopy);
  } else if (!unzipSkeletonFile(bytes, length, &block)) {
    SKELETON_ERROR("[this=%p]UnzipSkeletonFile Falid. dataSize:%i", static_cast<void*>(this),
                   static_cast<int>(length));
    return false;
  }
  initSkeleton(framework, m_resolvedName, block);
  bundle->SetReclaimImmediately();
  return true;
}

void CMapSkeletonComponent::checkResourceUpdate() {
  if (m_effectBundleCache == nullptr || m_queryUri.empty() || m_resolvedName.empty()) return;
  const std::string now = m_effectBundleCache->ResolveUri(m_queryUri, nullptr, nullptr);
  if (now == m_resolvedName) return;
  destroySkeleton();
  m_actionsPending = m_replayActionsOnReload;
  m_resolvedName = now;
}

void CMapSkeletonComponent::doSetData(vitrel::Framework* framework) {
  if (m_pending.empty()) return;
  if (m_skeleton) {
    m_skeleton->StopAllAnimationTrack();
    m_skeleton->RemoveAllAnimationTrack();
    m_currentTrack = -1;
  }
  SKELETON_LOG("[this=%p]doSetData m_dataSize:%zu", static_cast<void*>(this), m_pending.size());
  createSkeleton(framework);
  if (!m_skeleton) return;
  std::string key = m_dataUri;
  if (key.empty()) key = "skeleton_uri_" + std::to_string(vitrel::NextUniqueId());
  vitrel::DataBlock block(vitrel::kDataBlockCopy);
  block.SetData(m_pending.data(), static_cast<uint32_t>(m_pending.size()), vitrel::kDataBlockCopy);
  initSkeleton(framework, key, block);
  m_pending.clear();
  m_pending.shrink_to_fit();
}

bool CMapSkeletonComponent::prepareFrame(vitrel::Framework* framework) {
  doSetData(framework);
  if (!m_skeleton || !m_initialised || !m_dataSet) return false;
  if (!m_skeleton->IsDataReady(std::string())) {
    // A parsed model still needs its buffers made on the render side.
    m_skeleton->Update(framework);
    if (!m_skeleton->IsDataReady(std::string())) return false;
  }
  vitrel::AABBox3d box;
  if (m_skeleton->GetBox(box, false)) CopyBox(box, &localModelBox);
  m_currentAnimation = m_skeleton->GetCurrentAnimation(m_currentTrack);
  m_playing = m_skeleton->IsPlaying();
  return true;
}

bool CMapSkeletonComponent::isDataLoaded(const std::string& name) const {
  return m_skeleton && m_skeleton->IsDataReady(name);
}

bool CMapSkeletonComponent::getModelBox(BoundingBox3d& out, bool world) const {
  if (!m_skeleton) return false;
  vitrel::AABBox3d box;
  if (!m_skeleton->GetBox(box, world)) return false;
  CopyBox(box, &out);
  return true;
}

void CMapSkeletonComponent::clearData() {
  SKELETON_LOG("[this=%p]clearData", static_cast<void*>(this));
  m_config.reset();
  m_pending.clear();
  m_pending.shrink_to_fit();
  m_dataUri.clear();
  localModelBox = BoundingBox3d();
  worldModelBox = BoundingBox3d();
  m_playlists.clearTasks();
}

void CMapSkeletonComponent::clearDataAndSkeleton() {
  SKELETON_LOG("[this=%p]clearDataAndSkeleton", static_cast<void*>(this));
  clearData();
  m_iblPack.clear();
  m_dataName.clear();
  destroySkeleton();
}

// --- configuration ----------------------------------------------------------------------

bool CMapSkeletonComponent::setConfigWithString(const std::string& json) {
  if (json.empty()) return false;
  SKELETON_DETAIL("[this=%p]setConfigWithString %zu bytes", static_cast<void*>(this), json.size());
  m_config.reset();
  m_config.parseJson(json);
  applyConfig();
  return true;
}

bool CMapSkeletonComponent::setConfig(const CMapSkeletonConfig& config) {
  SKELETON_LOG("[this=%p]setConfig", static_cast<void*>(this));
  m_config = config;
  applyConfig();
  return true;
}

void CMapSkeletonComponent::applyConfig() {
  alpha = m_config.alpha();
  const float* border = m_config.borderColor();
  borderColor = {border[0], border[1], border[2], border[3]};
  borderWidth = m_config.borderWidth();
  m_actionNames = m_config.actionNames();
  m_repeatTimes = m_config.repeatTimes();
  m_iblUri = m_config.iblUri();
  m_actionsPending = m_config.hasActions();
  m_replayActionsOnReload = m_config.hasActions();
}

bool CMapSkeletonComponent::hasLightingSetup() const {
  return m_renderMode != 0 || !m_iblPack.empty() || !m_iblUri.empty() || m_iblApplied;
}

bool CMapSkeletonComponent::setRenderMode(int32_t mode) {
  SKELETON_LOG("[this=%p]Render Mode: %d", static_cast<void*>(this), mode);
  m_renderMode = mode;
  return true;
}

bool CMapSkeletonComponent::setCollisionProperty(int32_t mask) {
  SKELETON_LOG("[this=%p]Collision Mask: %d", static_cast<void*>(this), mask);
  m_collisionMask = mask;
  return true;
}

// --- lighting and materials -------------------------------------------------------------

bool CMapSkeletonComponent::SetBinaryIbl(const uint8_t* data, int32_t size, const std::string& uri) {
  SKELETON_DETAIL("[this=%p]SetBinaryIbl data:%p,dataSize:%i,uri:%s", static_cast<void*>(this),
                  static_cast<const void*>(data), size, WithoutQuery(uri).c_str());
  if (data == nullptr || size <= 0) return false;
  m_iblPack.assign(data, data + size);
  m_iblUri = uri.empty() ? "skeleton_ibl_uri_" + std::to_string(vitrel::NextUniqueId()) : uri;
  return true;
}

bool CMapSkeletonComponent::setReplaceTexture(bool forMesh, const std::string& name, const uint8_t* data,
                                              uint32_t length, uint32_t width, uint32_t height) {
  SKELETON_DETAIL("[this=%p]SetReplaceTexture %s:%s,dalaLength:%u,width:%u,height:%u", static_cast<void*>(this),
                  forMesh ? "meshName" : "materialName", name.c_str(), length, width, height);
  if (data == nullptr || name.empty() || length == 0 || width == 0 || height == 0) return false;
  // The pixels are read as width x height RGBA: a shorter buffer would be
  // read past its end.
  if (width > kSkeletonMaxTextureSide || height > kSkeletonMaxTextureSide) return false;
  const uint64_t needed = static_cast<uint64_t>(width) * height * kRgbaBytes;
  if (length < needed) return false;
  m_replaceTexture.reset();
  m_replaceTexture.forMesh = forMesh;
  m_replaceTexture.name = name;
  m_replaceTexture.data.assign(data, data + needed);
  m_replaceTexture.width = width;
  m_replaceTexture.height = height;
  return true;
}

bool CMapSkeletonComponent::setSkeletonMaterial(const std::string& name, const uint8_t* data, uint32_t length,
                                                uint32_t width, uint32_t height) {
  return setReplaceTexture(false, name, data, length, width, height);
}

bool CMapSkeletonComponent::setSkeletonMeshMaterial(const std::string& name, const uint8_t* data, uint32_t length,
                                                    uint32_t width, uint32_t height) {
  return setReplaceTexture(true, name, data, length, width, height);
}

bool CMapSkeletonComponent::setSkeletonMaterialByOverlayTexture(const std::string& name, IOverlayTexture* texture,
                                                                bool forMesh) {
  SKELETON_LOG("[this=%p]SetReplaceTexture materialName:%s fomesh:%d", static_cast<void*>(this), name.c_str(),
               forMesh ? 1 : 0);
  if (texture == nullptr || name.empty()) return false;
  m_replaceTexture.reset();
  m_replaceTexture.forMesh = forMesh;
  m_replaceTexture.name = name;
  m_replaceTexture.texture = texture;
  return true;
}

bool CMapSkeletonComponent::setMeshPartDesc(const std::string& meshName, bool visible, float partAlpha) {
  if (meshName.empty()) return false;
  m_replaceMeshPart.reset();
  m_replaceMeshPart.meshName = meshName;
  m_replaceMeshPart.visible = visible;
  m_replaceMeshPart.alpha = partAlpha;
  return true;
}

void CMapSkeletonComponent::setBlendColor(const vitrel::Vector4f& color) {
  blendColor = color;
  if (m_skeleton) m_skeleton->SetBlendColor(color);
}

void CMapSkeletonComponent::applyPendingRequests() {
  if (!m_iblPack.empty()) {
    // Placeholder: the lighting pack is not turned into textures yet; it
    // is consumed without lighting the model (iblApplied stays false).
    SKELETON_ERROR("[this=%p]lighting pack not applied: %s", static_cast<void*>(this),
                   WithoutQuery(m_iblUri).c_str());
    m_iblPack.clear();
    m_iblUri.clear();
  }
  if (m_replaceTexture.isPending()) {
    // Placeholder: replacement textures are not uploaded yet; the request
    // is consumed and the model keeps its own texture.
    SKELETON_ERROR("[this=%p]replacement texture not applied: %s", static_cast<void*>(this),
                   m_replaceTexture.name.c_str());
    m_replaceTexture.reset();
  }
  if (m_replaceMeshPart.isPending()) {
    if (!m_skeleton->SetMeshPartDesc(m_replaceMeshPart.meshName, m_replaceMeshPart.visible,
                                     m_replaceMeshPart.alpha)) {
      SKELETON_ERROR("[this=%p]mesh part not changed: %s", static_cast<void*>(this),
                     m_replaceMeshPart.meshName.c_str());
    }
    m_replaceMeshPart.reset();
  }
}

// --- animation --------------------------------------------------------------------------

bool CMapSkeletonComponent::setActionPlayList(const std::vector<std::string>& names,
                                              const std::vector<int32_t>& counts) {
  SKELETON_LOG("[this=%p]setActionPlayList actionNames size:%zu, repeatTimes size:%zu", static_cast<void*>(this),
               names.size(), counts.size());
  if (names.empty() || names.size() != counts.size()) return false;
  m_actionNames = names;
  m_repeatTimes = counts;
  m_actionsPending = true;
  return true;
}

void CMapSkeletonComponent::getActionList(std::vector<std::string>& names, std::vector<int32_t>& values) const {
  names = m_actionNames;
  values = m_repeatTimes;
}

bool CMapSkeletonComponent::getActionListIfReady(std::vector<std::string>& names,
                                                 std::vector<int32_t>& values) const {
  names.clear();
  values.clear();
  if (!m_dataSet || m_infoPending) return false;
  for (const renderer::AnimationItemInfo& info : m_animations) {
    names.push_back(info.name);
    values.push_back(static_cast<int32_t>(info.duration));
  }
  return !names.empty();
}

bool CMapSkeletonComponent::getAnimationInfo(std::vector<renderer::AnimationItemInfo>* out) const {
  if (out == nullptr || !m_dataSet || m_animations.empty()) return false;
  *out = m_animations;
  return true;
}

void CMapSkeletonComponent::pauseCurrentAction() {
  if (m_skeleton && m_currentTrack >= 0) m_skeleton->PauseAnimationTrack(m_currentTrack);
}

void CMapSkeletonComponent::playConfiguredActions() {
  if (m_currentTrack >= 0) {
    m_skeleton->RemoveAnimationTrack(m_currentTrack);
    m_currentTrack = -1;
  }
  renderer::AnimationTrackInfo track;
  for (size_t i = 0; i < m_actionNames.size(); ++i) {
    renderer::AnimationItemDesc item;
    item.name = m_actionNames[i];
    item.type = renderer::kAnimationItemEither;
    const int32_t repeat = i < m_repeatTimes.size() ? m_repeatTimes[i] : 1;
    item.loop = repeat == 0 ? 1 : 0;
    item.count = repeat;
    track.items.push_back(item);
  }
  m_currentTrack = m_skeleton->AddAnimationTrack(track);
  m_skeleton->PlayAnimationTrack(m_currentTrack);
  statusCode = m_skeleton->GetLastPlayResult();
  m_actionsPending = false;
}

bool CMapSkeletonComponent::removePlaylist(int32_t nodeId) { return m_playlists.removePlaylist(nodeId); }

int32_t CMapSkeletonComponent::addAnimationPlaylist(const std::vector<renderer::AnimationTrackInfo>& tracks,
                                                    int32_t nodeType, int32_t nodeParam) {
  m_lastPlaylist = tracks;
  return m_playlists.addAnimationPlaylist(tracks, nodeType, nodeParam);
}

bool CMapSkeletonComponent::removeAnimationPlaylist(int32_t typeGroup, int32_t statusGroup) {
  return m_playlists.removeAnimationPlaylist(typeGroup, statusGroup);
}

bool CMapSkeletonComponent::isTrackHostReady() const { return m_skeleton && m_dataSet && !m_infoPending; }

bool CMapSkeletonComponent::hasAnimation(const std::string& name, int32_t /*type*/) const {
  // The skeleton runtime has one kind of animation: any type matches.
  return std::any_of(m_animations.begin(), m_animations.end(),
                     [&](const renderer::AnimationItemInfo& info) { return info.name == name; });
}

int32_t CMapSkeletonComponent::addTrack(const renderer::AnimationTrackInfo& track) {
  return m_skeleton ? m_skeleton->AddAnimationTrack(track) : -1;
}

int32_t CMapSkeletonComponent::playTrack(int32_t trackId) {
  if (!m_skeleton) return renderer::kAnimationNoEntity;
  m_skeleton->PlayAnimationTrack(trackId);
  return m_skeleton->GetLastPlayResult();
}

bool CMapSkeletonComponent::stopTrack(int32_t trackId) { return m_skeleton && m_skeleton->StopAnimationTrack(trackId); }

bool CMapSkeletonComponent::removeTrack(int32_t trackId) {
  return m_skeleton && m_skeleton->RemoveAnimationTrack(trackId);
}

// --- frame ------------------------------------------------------------------------------

const double* CMapSkeletonComponent::getScreenRect(double width, double height) {
  for (double& v : m_screenRect) v = 0.0;
  if (!BoundingBox3d::isValid(localModelBox)) return m_screenRect;
  vitrel::Matrix4x4f mvp;
  vitrel::Matrix4x4f::Multiply(mvp, modelMatrix, viewMatrix);
  vitrel::Matrix4x4f::Multiply(mvp, mvp, projectionMatrix);
  double left = 0, top = 0, right = 0, bottom = 0;
  for (int corner = 0; corner < 8; ++corner) {
    const float p[4] = {static_cast<float>((corner & 1) ? localModelBox.max[0] : localModelBox.min[0]),
                        static_cast<float>((corner & 2) ? localModelBox.max[1] : localModelBox.min[1]),
                        static_cast<float>((corner & 4) ? localModelBox.max[2] : localModelBox.min[2]), 1.0f};
    const vitrel::Vector4f c = vitrel::Matrix4x4f::TransformVector4(p, mvp);
    if (!(c.w > 0.0f) || !isfinite(c.w)) return m_screenRect;
    const double sx = (c.x / c.w + 1.0) * 0.5 * width;
    const double sy = (1.0 - c.y / c.w) * 0.5 * height;
    if (corner == 0 || sx < left) left = sx;
    if (corner == 0 || sx > right) right = sx;
    if (corner == 0 || sy < top) top = sy;
    if (corner == 0 || sy > bottom) bottom = sy;
  }
  m_screenRect[0] = left;
  m_screenRect[1] = top;
  m_screenRect[2] = right;
  m_screenRect[3] = bottom;
  return m_screenRect;
}

SkeletonScreenBound CMapSkeletonComponent::getScreenBound(double width, double height) const {
  SkeletonScreenBound out;
  if (!BoundingBox3d::isValid(localModelBox)) return out;
  vitrel::Matrix4x4f mvp;
  vitrel::Matrix4x4f::Multiply(mvp, modelMatrix, viewMatrix);
  vitrel::Matrix4x4f::Multiply(mvp, mvp, projectionMatrix);
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int corner = 0; corner < 8; ++corner) {
    const float p[4] = {static_cast<float>((corner & 1) ? localModelBox.max[0] : localModelBox.min[0]),
                        static_cast<float>((corner & 2) ? localModelBox.max[1] : localModelBox.min[1]),
                        static_cast<float>((corner & 4) ? localModelBox.max[2] : localModelBox.min[2]), 1.0f};
    const vitrel::Vector4f c = vitrel::Matrix4x4f::TransformVector4(p, mvp);
    double x = kUnprojectedCorner;
    double y = kUnprojectedCorner;
    if (fabs(c.w) > kProjectedWEpsilon) {
      x = c.x / c.w;
      y = c.y / c.w;
    }
    if (corner == 0 || x < minX) minX = x;
    if (corner == 0 || x > maxX) maxX = x;
    if (corner == 0 || y < minY) minY = y;
    if (corner == 0 || y > maxY) maxY = y;
  }
  out.left = (0.5 * minX + 0.5) * width;
  out.top = (0.5 - 0.5 * maxY) * height;
  out.right = (0.5 * maxX + 0.5) * width;
  out.bottom = (0.5 - 0.5 * minY) * height;
  return out;
}

bool CMapSkeletonComponent::isFrameworkActive(vitrel::Framework* framework) const {
  // Placeholder: the framework's state word is not readable here yet.
  (void)framework;
  return false;
}

void CMapSkeletonComponent::layout(vitrel::LayoutParameter* layout) {
  ++m_layoutCount;
  statusCode = kSkeletonStatusLaidOut;
  if (!m_dataSet || !m_skeleton) {
    statusCode = kSkeletonStatusNoModel;
    return;
  }
  if (m_infoPending && m_skeleton->IsDataReady(m_dataUri)) {
    m_animations.clear();
    m_skeleton->GetAnimationInfo(&m_animations);
    m_infoPending = false;
  }
  applyPendingRequests();
  m_skeleton->SetTransform(modelMatrix, viewMatrix, projectionMatrix);
  renderer::ModelRenderParam param;
  param.alpha = alpha;
  param.override_pass = clearDepth;
  param.outline_pass = resolveConflict;
  param.outline_alpha = conflictAlpha;
  m_skeleton->SetRenderParam(param);
  m_skeleton->SetBorder(borderColor, borderWidth);
  m_skeleton->SetCollision(m_collisionMask, collisionParam);
  vitrel::AABBox3d world;
  if (m_skeleton->GetBox(world, true)) CopyBox(world, &worldModelBox);
  if (m_actionsPending && !m_actionNames.empty()) playConfiguredActions();
  if (m_stopPending) {
    if (m_currentTrack >= 0) m_skeleton->RemoveAnimationTrack(m_currentTrack);
    m_currentTrack = -1;
    m_stopPending = false;
  }
  m_playlists.runTasks();
  if (!m_infoPending) m_playlists.advance(this, statusCode);
  m_skeleton->SetRenderMode(m_renderMode);
  m_skeleton->Layout(layout);
}

#undef SKELETON_LOG
#undef SKELETON_DETAIL
#undef SKELETON_ERROR

}  // namespace veld
