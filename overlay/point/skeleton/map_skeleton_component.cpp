/*
 * Keeps a skeleton model's data, configuration, action lists and drawing values, and forwards
 * listeners and animation playlists to one shared playlist object, whose tasks the layout call
 * runs. Configuration arrives as text or as an object and is spread over the members by one common
 * step. The screen rectangle is worked out on request from the local model box and the model, view
 * and projection matrices.
 */
#include "overlay/point/skeleton/map_skeleton_component.h"

#include <math.h>

#include <algorithm>

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

namespace {
constexpr char kLogTag[] = "skeleton";
}  // namespace

// Each axis needs a strictly positive extent, so a box that is flat on one axis is invalid, and so
// is one with a NaN bound.
bool BoundingBox3d::isValid(const BoundingBox3d& box) {
  return box.min[0] < box.max[0] && box.min[1] < box.max[1] && box.min[2] < box.max[2];
}

CMapSkeletonComponent::CMapSkeletonComponent() { VELD_LOGI(kLogTag, "[this=%p]CMapSkeletonComponent new", this); }

CMapSkeletonComponent::~CMapSkeletonComponent() = default;

// Listeners are held by the playlist object, which the remove and count calls also ask. The id and
// owner arguments are ignored, so removal goes by the listener pointer alone.
bool CMapSkeletonComponent::addEventListener(Listener* listener, int64_t /*id*/, void* /*owner*/) {
  return m_playlists.addNodeListener(listener);
}

void CMapSkeletonComponent::removeEventListener(Listener* listener) { m_playlists.removeNodeListener(listener); }

size_t CMapSkeletonComponent::listenerCount() const { return m_playlists.listenerCount(); }

// Drops the model bytes, their names, both boxes and the playlist tasks. The configuration, the
// action lists and the stored query address stay as they are.
void CMapSkeletonComponent::clearDataAndSkeleton() {
  VELD_LOGI(kLogTag, "[this=%p]clearDataAndSkeleton", this);
  m_playlists.clearTasks();
  m_data.clear();
  m_dataUri.clear();
  m_dataName.clear();
  localModelBox = BoundingBox3d();
  worldModelBox = BoundingBox3d();
}

// Records the address and context only; no request is started here. Bytes held from an earlier
// setData are dropped, so they cannot be taken for the result of the new query. An empty address
// is refused before anything changes.
bool CMapSkeletonComponent::setZipDataHttpQuery(const std::string& uri, int64_t contextId) {
  if (uri.empty()) return false;
  // The query string may carry the host's tokens: it stays out of the log.
  const std::string logged = uri.substr(0, uri.find('?'));
  MapLogPrint(kMapLogDetail, kLogTag, __func__, __LINE__, "[this=%p]setZipDataHttpQuery url:%s",
              static_cast<void*>(this), logged.c_str());
  m_data.clear();
  m_dataUri.clear();
  m_queryUri = uri;
  m_queryContextId = contextId;
  return true;
}

bool CMapSkeletonComponent::checkEffectBundleCacheStatus(vitrel::Framework* /*framework*/) {
  // Placeholder: no skeleton can be created without the model runtime.
  return false;
}

// Copies the bytes, so the caller may free its buffer after the return. Null or empty input is
// refused and leaves the earlier data in place.
bool CMapSkeletonComponent::setData(const uint8_t* data, uint32_t size, std::string uri) {
  if (data == nullptr || size == 0) return false;
  m_data.assign(data, data + size);
  m_dataUri = std::move(uri);
  return true;
}

bool CMapSkeletonComponent::prepare(vitrel::Framework* /*framework*/) {
  // Placeholder: pending data stays pending; there is never a ready skeleton.
  return false;
}

bool CMapSkeletonComponent::isDataLoaded(const std::string& /*name*/) const { return false; }

bool CMapSkeletonComponent::getModelBox(BoundingBox3d& /*out*/, bool /*world*/) const { return false; }

bool CMapSkeletonComponent::setConfigWithString(const std::string& json) {
  if (json.empty()) return false;
  MapLogPrint(kMapLogDetail, kLogTag, __func__, __LINE__, "[this=%p]setConfigWithString %zu bytes",
              static_cast<void*>(this), json.size());
  // Reset comes before parsing so that settings of an earlier configuration do not linger where
  // the new text is silent. The true result means that the text was not empty, not that it could
  // be parsed.
  m_config.reset();
  m_config.parseJson(json);
  applyConfig();
  return true;
}

bool CMapSkeletonComponent::setConfig(const CMapSkeletonConfig& config) {
  MapLogPrint(kMapLogDetail, kLogTag, __func__, __LINE__, "[this=%p]setConfig", static_cast<void*>(this));
  m_config = config;
  applyConfig();
  return true;
}

// Overwrites the members with the configuration's values, including action names and counts given
// earlier through setActionPlayList, even when the new configuration has no actions.
void CMapSkeletonComponent::applyConfig() {
  alpha = m_config.alpha();
  const float* border = m_config.borderColor();
  borderColor.x = border[0];
  borderColor.y = border[1];
  borderColor.z = border[2];
  borderColor.w = border[3];
  borderWidth = m_config.borderWidth();
  m_actionNames = m_config.actionNames();
  m_repeatTimes = m_config.repeatTimes();
  m_iblUri = m_config.iblUri();
  // Both flags follow the configuration here, whereas setActionPlayList raises only the pending
  // one and leaves the replay flag alone.
  m_actionsPending = m_config.hasActions();
  m_replayActionsOnReload = m_config.hasActions();
}

bool CMapSkeletonComponent::setRenderMode(int32_t mode) {
  VELD_LOGI(kLogTag, "[this=%p]Render Mode: %d", this, mode);
  m_renderMode = mode;
  return true;
}

bool CMapSkeletonComponent::setCollisionProperty(int32_t mask) {
  VELD_LOGI(kLogTag, "[this=%p]Collision Mask: %d", this, mask);
  m_collisionMask = mask;
  return true;
}

bool CMapSkeletonComponent::SetBinaryIbl(const uint8_t* /*data*/, int32_t /*size*/, const std::string& /*uri*/) {
  // Placeholder: nothing can apply the lighting data.
  return false;
}

bool CMapSkeletonComponent::setSkeletonMaterial(const std::string& name, const uint8_t* /*data*/, uint32_t length,
                                                uint32_t /*width*/, uint32_t /*height*/) {
  // Placeholder: recorded only; there is no skeleton to take the texture.
  m_materialName = name;
  m_materialLength = length;
  return false;
}

bool CMapSkeletonComponent::setSkeletonMeshMaterial(const std::string& name, const uint8_t* /*data*/, uint32_t length,
                                                    uint32_t /*width*/, uint32_t /*height*/) {
  // Placeholder: recorded only, as setSkeletonMaterial.
  m_materialName = name;
  m_materialLength = length;
  return false;
}

bool CMapSkeletonComponent::setSkeletonMaterialByOverlayTexture(const std::string& /*name*/,
                                                                IOverlayTexture* /*texture*/, bool /*forMesh*/) {
  return false;
}

bool CMapSkeletonComponent::setMeshPartDesc(const std::string& /*meshName*/, bool /*visible*/, float /*alpha*/) {
  return false;
}

// Names and counts are paired by index: names "a", "b" with counts 1, 3 give "b" the count 3.
// Empty or unequal lists are refused, and the earlier list then stays in force.
bool CMapSkeletonComponent::setActionPlayList(const std::vector<std::string>& names,
                                              const std::vector<int32_t>& counts) {
  VELD_LOGI(kLogTag, "[this=%p]setActionPlayList actionNames size:%lu, repeatTimes size:%lu", this,
            static_cast<unsigned long>(names.size()), static_cast<unsigned long>(counts.size()));
  if (names.empty() || names.size() != counts.size()) return false;
  m_actionNames = names;
  m_repeatTimes = counts;
  m_actionsPending = true;
  for (size_t i = 0; i < names.size(); ++i) {
    VELD_LOGI(kLogTag, "[this=%p]actionName:%s, repeatTime:%i", this, names[i].c_str(), counts[i]);
  }
  return true;
}

void CMapSkeletonComponent::getActionList(std::vector<std::string>& /*names*/, std::vector<int32_t>& /*values*/) const {
}

bool CMapSkeletonComponent::getActionListIfReady(std::vector<std::string>& /*names*/,
                                                 std::vector<int32_t>& /*values*/) const {
  // Placeholder: data is never set successfully without the model runtime.
  return false;
}

bool CMapSkeletonComponent::removePlaylist(int32_t nodeId) { return m_playlists.removePlaylist(nodeId); }

// The member copy holds the tracks of the latest call only, while the playlist object is handed
// the tracks of every call.
int32_t CMapSkeletonComponent::addAnimationPlaylist(const std::vector<renderer::AnimationTrackInfo>& tracks,
                                                    int32_t nodeType, int32_t nodeParam) {
  m_playlist = tracks;
  return m_playlists.addAnimationPlaylist(tracks, nodeType, nodeParam);
}

bool CMapSkeletonComponent::removeAnimationPlaylist(int32_t typeGroup, int32_t statusGroup) {
  return m_playlists.removeAnimationPlaylist(typeGroup, statusGroup);
}

// Returns left, top, right, bottom in pixels of a width by height view, with y growing downwards.
// The pointer refers to a member array that the next call overwrites, so a caller that keeps the
// values must copy them. Four zeros mean that no rectangle could be formed. The result is not
// clipped, so edges may lie outside the view.
const double* CMapSkeletonComponent::getScreenRect(double width, double height) {
  for (double& v : m_screenRect) v = 0.0;
  if (!BoundingBox3d::isValid(localModelBox)) return m_screenRect;
  vitrel::Matrix4x4f mvp;
  vitrel::Matrix4x4f::Multiply(mvp, modelMatrix, viewMatrix);
  vitrel::Matrix4x4f::Multiply(mvp, mvp, projectionMatrix);
  double left = 0, top = 0, right = 0, bottom = 0;
  // The three low bits of the counter choose min or max for x, y and z: corner 5, binary 101, is
  // max x, min y, max z.
  for (int corner = 0; corner < 8; ++corner) {
    const float p[4] = {static_cast<float>((corner & 1) ? localModelBox.max[0] : localModelBox.min[0]),
                        static_cast<float>((corner & 2) ? localModelBox.max[1] : localModelBox.min[1]),
                        static_cast<float>((corner & 4) ? localModelBox.max[2] : localModelBox.min[2]), 1.0f};
    const vitrel::Vector4f c = vitrel::Matrix4x4f::TransformVector4(p, mvp);
    // A corner with w at or below zero has no usable projection, and the negated test catches NaN
    // as well. One such corner gives up the whole rectangle, which is still all zeros because the
    // edges are stored only after the loop.
    if (!(c.w > 0.0f) || !isfinite(c.w)) return m_screenRect;
    // Maps -1..1 to pixels and flips y: in an 800 by 600 view, 0.5 on both axes becomes x 600 and
    // y 150.
    const double sx = (c.x / c.w + 1.0) * 0.5 * width;
    const double sy = (1.0 - c.y / c.w) * 0.5 * height;
    // The first corner seeds all four edges. Without that the initial zeros would count as a
    // point, and a model spanning 100 to 200 would get a left edge of 0.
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

bool CMapSkeletonComponent::isFrameworkActive(vitrel::Framework* framework) const {
  // Placeholder: the framework's state word is not readable here yet.
  (void)framework;
  return false;
}

void CMapSkeletonComponent::layout(vitrel::LayoutParameter* /*layout*/) {
  // Placeholder: nothing is drawn; the count lets callers see the call.
  ++m_layoutCount;
  // Playlist nodes are inserted; without a skeleton none starts (the
  // groups advance once a skeleton reports its animations).
  m_playlists.runTasks();
}

}  // namespace veld
