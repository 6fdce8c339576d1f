// The skeletal car of MapNaviOverlayController (NaviSkeletonPart), run on the
// navigation overlay set that holds it; the class is declared below the set,
// its body built on it.
#include "map_modules/base_api/i_map_view.h"
#include "overlay/navi/map_navi_overlay_controller.h"
#include "overlay/navi/navi_set_lock.h"
#include "overlay/navi/navi_skeleton_part.h"

namespace veld {

namespace {}  // namespace

// Both setSkeletonDataAndBound overloads end here, and this is where the lock is taken. Without a
// skeleton item or a main view nothing is loaded.
bool NaviSkeletonPart::setDataAndBound(const uint8_t* data, int32_t size, const std::string& uri,
                                       const Rect<int32_t>& bound) {
  NAVI_SET_LOCKED(m_set);
  MapSkeletonOverlayItem* s = m_set.skeletonItem();
  if (s == nullptr || m_set.mainView() == nullptr) return false;
  if (!s->setBinaryDataAndScreenBound(data, size, uri, bound)) return false;
  // A fresh load starts at bound scale 1, so a factor left from an earlier setSkeletonScale does
  // not carry over. It is reset only after the load succeeded; a refused load returns above with
  // the old factor in place.
  s->pose().setBoundScale(1.0f);
  return true;
}

bool NaviSkeletonPart::setSkeletonDataAndBound(const uint8_t* data, int32_t size, const std::string& uri) {
  return setDataAndBound(data, size, uri, Rect<int32_t>());
}

bool NaviSkeletonPart::setSkeletonDataAndBound(const uint8_t* data, int32_t size, const std::string& uri,
                                               const NaviItemRect& bound) {
  Rect<int32_t> rect;
  rect.left = bound.left;
  rect.top = bound.top;
  rect.right = bound.right;
  rect.bottom = bound.bottom;
  return setDataAndBound(data, size, uri, rect);
}

bool NaviSkeletonPart::SetSkeletonBinaryIbl(const uint8_t* data, int32_t size, const std::string& uri) {
  NAVI_SET_LOCKED(m_set);
  VELD_LOGI(navi::kNaviControllerLogTag, "[this=%p]SetSkeletonBinaryIbl dataSize = %i, uri = %s",
            static_cast<void*>(&m_set), size, uri.c_str());
  MapSkeletonOverlayItem* s = m_set.skeletonItem();
  // False means either that the set has no skeleton item or that the item refused the data; the
  // return value does not tell the two apart.
  return s != nullptr && s->SetBinaryIbl(data, size, uri);
}

bool NaviSkeletonPart::setSkeletonMaterial(const std::string& name, const uint8_t* data, uint32_t length,
                                           uint32_t width, uint32_t height) {
  NAVI_SET_LOCKED(m_set);
  // The unsigned sizes are narrowed for the log line only. A length above 2147483647 would print
  // as negative, while the item still gets the full value.
  VELD_LOGI(navi::kNaviControllerLogTag,
            "[this=%p]replaceTextures materialName = %s,dataLength = %i, width = %i, height = %i",
            static_cast<void*>(&m_set), name.c_str(), static_cast<int32_t>(length), static_cast<int32_t>(width),
            static_cast<int32_t>(height));
  MapSkeletonOverlayItem* s = m_set.skeletonItem();
  return s != nullptr && s->setSkeletonMaterial(name, data, length, width, height);
}

// Works like setSkeletonMaterial, but name picks a mesh instead of a material.
bool NaviSkeletonPart::setSkeletonMeshMaterial(const std::string& name, const uint8_t* data, uint32_t length,
                                               uint32_t width, uint32_t height) {
  NAVI_SET_LOCKED(m_set);
  VELD_LOGI(navi::kNaviControllerLogTag,
            "[this=%p]replaceTextures meshName = %s,dataLength = %i, width = %i, height = %i",
            static_cast<void*>(&m_set), name.c_str(), static_cast<int32_t>(length), static_cast<int32_t>(width),
            static_cast<int32_t>(height));
  MapSkeletonOverlayItem* s = m_set.skeletonItem();
  return s != nullptr && s->setSkeletonMeshMaterial(name, data, length, width, height);
}

void NaviSkeletonPart::setSkeletonScale(float scale, int32_t /*modelType*/) {
  NAVI_SET_LOCKED(m_set);
  VELD_LOGI(navi::kNaviControllerLogTag, "[this=%p]setSkeletonScale scale = %f", static_cast<void*>(&m_set), scale);
  MapSkeletonOverlayItem* s = m_set.skeletonItem();
  if (s == nullptr) return;
  // Two factors stand behind the one public scale, and the item's state at the time of the call
  // picks between them. Say the host sets 2.0 while the item has neither a bound nor pending data:
  // that goes to the scale ration. If the item has a bound after a later load, getSkeletonScale
  // reads the bound scale instead and gives the 1.0 set by setDataAndBound.
  if (s->hasScreenBoundOrPendingData()) {
    s->pose().setBoundScale(scale);
  } else {
    s->pose().setScaleRation(scale);
  }
}

float NaviSkeletonPart::getSkeletonScale() {
  NAVI_SET_LOCKED(m_set);
  MapSkeletonOverlayItem* s = m_set.skeletonItem();
  // 0 stands for no skeleton item. Keep the test below the same as in setSkeletonScale, or the
  // getter would read the factor that was not written.
  if (s == nullptr) return 0.0f;
  return s->hasScreenBoundOrPendingData() ? s->pose().getBoundScale() : s->pose().getScaleRation();
}

void NaviSkeletonPart::getSkeletonActions(std::vector<SkeletonActionItem>& out) {
  NAVI_SET_LOCKED(m_set);
  // Without an item, out is left as the caller passed it, old entries included.
  if (MapSkeletonOverlayItem* s = m_set.skeletonItem()) s->actions().getActionList(out);
}

bool NaviSkeletonPart::setSkeletonActionPlayList(const std::vector<SkeletonActionItem>& list) {
  NAVI_SET_LOCKED(m_set);
  MapSkeletonOverlayItem* s = m_set.skeletonItem();
  return s != nullptr && s->actions().setActionPlayList(list);
}

bool NaviSkeletonPart::getSkeletonActionPlayList(std::vector<SkeletonActionItem>& out) {
  NAVI_SET_LOCKED(m_set);
  MapSkeletonOverlayItem* s = m_set.skeletonItem();
  if (s == nullptr) return false;
  s->actions().queryActionList(out);
  // The result is judged by what out holds after the query, and nothing here empties it first, so
  // pass in an empty vector.
  return !out.empty();
}

// The play-list, value and component operations below hold the lock like
// every other: the skeleton's component is read by the logic thread.
bool NaviSkeletonPart::removeSkeletonPlaylist(int32_t nodeId, int32_t type) {
  NAVI_SET_LOCKED(m_set);
  MapSkeletonOverlayItem* s = m_set.skeletonItem();
  return s != nullptr && s->actions().removePlaylist(nodeId, type);
}

int32_t NaviSkeletonPart::addSkeletonAnimationPlaylist(const std::vector<SkeletonTrackItem>& tracks, int32_t nodeType,
                                                       int32_t nodeParam) {
  NAVI_SET_LOCKED(m_set);
  MapSkeletonOverlayItem* s = m_set.skeletonItem();
  // A result of -1 reports that there is no item to take the node.
  return s != nullptr ? s->actions().addAnimationNode(tracks, nodeType, nodeParam) : -1;
}

bool NaviSkeletonPart::removeSkeletonAnimationPlaylist(int32_t typeGroup, int32_t statusGroup) {
  NAVI_SET_LOCKED(m_set);
  MapSkeletonOverlayItem* s = m_set.skeletonItem();
  return s != nullptr && s->actions().removeAnimationNode(typeGroup, statusGroup);
}

void NaviSkeletonPart::setSkeletonItemValue(double value, int32_t which) {
  NAVI_SET_LOCKED(m_set);
  // Only selector 1 is served; another value drops the call without a log line or an error.
  if (which != 1) return;
  if (MapSkeletonOverlayItem* s = m_set.skeletonItem()) s->HostValues().setCustomValue(value);
}

void NaviSkeletonPart::setSkeletonParam(const NaviSkeletonAttr& attr) {
  NAVI_SET_LOCKED(m_set);
  VELD_LOGI(navi::kNaviControllerLogTag, "[this=%p]SkeletonParam bClear = %d, bConflict = %d",
            static_cast<void*>(&m_set), attr.bClear ? 1 : 0, attr.bConflict ? 1 : 0);
  MapSkeletonOverlayItem* s = m_set.skeletonItem();
  if (s == nullptr) return;
  // Both flags are set under one hold of the lock, so no other holder sees one changed without the
  // other.
  s->setIsClearZBuffer(attr.bClear);
  s->setResolveConflict(attr.bConflict);
}

bool NaviSkeletonPart::setRenderMode(int32_t mode) {
  NAVI_SET_LOCKED(m_set);
  VELD_LOGI(navi::kNaviControllerLogTag, "[this=%p]setRenderMode renderMode:%d.", static_cast<void*>(&m_set), mode);
  MapSkeletonOverlayItem* s = m_set.skeletonItem();
  if (s == nullptr) return false;
  // This looks at the mode being left, so it has to come before setRenderMode overwrites it.
  // Leaving frame mode, or setting it again, asks the view for a render; with no main view the
  // request is skipped and the mode is still set.
  if (s->getRenderMode() == navi::kSkeletonRenderModeFrame) {
    if (IMapView* view = m_set.mainView()) view->RequireMapRender(navi::kRenderReasonSkeleton);
  }
  return s->setRenderMode(mode);
}

void NaviSkeletonPart::setCollisionProperty(int32_t property) {
  NAVI_SET_LOCKED(m_set);
  VELD_LOGI(navi::kNaviControllerLogTag, "[this=%p]CollisionProperty: %d", static_cast<void*>(&m_set), property);
  if (MapSkeletonOverlayItem* s = m_set.skeletonItem()) s->setCollisionProperty(property);
}

void NaviSkeletonPart::setPickAreaDimensions(int16_t width, int16_t height) {
  NAVI_SET_LOCKED(m_set);
  VELD_LOGI(navi::kNaviControllerLogTag, "[this=%p]setPickAreaDimensions: %d, %d", static_cast<void*>(&m_set), width,
            height);
  if (MapSkeletonOverlayItem* s = m_set.skeletonItem()) s->setCustomBox(width, height);
}

// Needs no lock, as it reads nothing from the set: the text is empty for any argument.
std::string NaviSkeletonPart::getSkeletonText(int32_t /*which*/) { return std::string(); }

bool NaviSkeletonPart::isSkeletonActive() {
  NAVI_SET_LOCKED(m_set);
  MapSkeletonOverlayItem* s = m_set.skeletonItem();
  return s != nullptr && s->isRenderStateActive();
}

}  // namespace veld
