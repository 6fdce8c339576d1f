// The view's side of its gesture object: hit tests through the selector
// and the overlays facet, the view's states, the tap messages delivered to
// the observers, and the tap records.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/param/core_camera_angles.h"
#include "map_modules/business/event_track_manager.h"
#include "map_modules/business/exposure_manager.h"
#include "map_modules/business/facets/map_animations_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/messages/map_message.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "map_modules/framework/view/map_view_selector.h"
#include "map_modules/framework/view/map_view_switches.h"
#include "map_modules/framework/view/smart/map_view_smart_touch.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "overlay/core/map_tap_overlay_message.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/navi/facet/overlay_tap_focus.h"
#include "overlay/point/map_point_style_overlay_item.h"
#include "qtk/geo_converter.h"
#include "qtk/strings.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"

namespace veld {

namespace {

constexpr const char* kTapsTag = "gesture";
// Level of world coordinates.
constexpr int32_t kTapsWorldLevel = 20;
// The tolerance within which the camera still stands where a GIS focus
// left it.
constexpr double kTapsCameraTolerance = 1e-8;
// Keys of the restore request.
constexpr int32_t kTapsRestoreKeyFirst = 1;
// The keys run opposite to the saved array: restoreSavedCamera puts restore[0] under key 1 and
// restore[1] under key 0. Changing one key alone would make both values share a slot or land in
// the wrong one.
constexpr int32_t kTapsRestoreKeySecond = 0;

// Walks from the view through its framework and user parameters to the camera control set. A null
// at any link gives null, so callers test only the result.
CZvMapCameraControl* TapsCamera(IMapViewOwner* view) {
  CZvOrvoFramework* framework = view != nullptr ? view->getFramework() : nullptr;
  CZvMapUserParameter* user = framework != nullptr ? framework->GetUserParameter() : nullptr;
  CZvCameraControlSet* set = user != nullptr ? user->getCameraControlSet() : nullptr;
  return set != nullptr ? set->mapCamera() : nullptr;
}

// The view's label controller: the label side of the tap's selection.
CZvLabelControler* TapsLabelControler(IMapViewOwner* view) {
  // Only the view and the framework are tested. A framework that exists is expected to have its
  // controllers already, as GetViewControlers() is followed without a check.
  CZvOrvoFramework* framework = view != nullptr ? view->getFramework() : nullptr;
  return framework != nullptr ? framework->GetViewControlers()->GetLabelControler() : nullptr;
}

}  // namespace

// --- hit tests ----------------------------------------------------------------

std::unique_ptr<MapPoi> MapViewSelector::selectSmartPoi(int32_t x, int32_t y, int32_t radius, std::string* events,
                                                        bool* block) {
  // The gesture's events and block arrive in selectSmartMapPois as its name and isSmart
  // references, so both pointers must be non-null. The candidate count is not passed on.
  int32_t count = 0;
  return selectSmartMapPois(x, y, radius, *events, *block, &count);
}

std::unique_ptr<MapPoi> MapViewSelector::selectMapPoi(int32_t x, int32_t y, int32_t radius) {
  // selectMapPois needs somewhere to write its candidate count; the gesture interface has no use
  // for it, so it ends here.
  int32_t count = 0;
  return selectMapPois(x, y, radius, &count);
}

std::unique_ptr<MapPoi> MapViewSelector::selectOverlayPoi(float x, float y) {
  // The first hit among the point style overlays (and groups holding
  // them) answers as a POI when it is a point style item whose card
  // carries POI content.
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> overlays = GetMapOverlaysOperator(m_view);
  int32_t px = 0, py = 0;
  // Both coordinates must convert to whole pixels before the overlays are asked; one that TapPixel
  // refuses counts as a miss.
  if (!overlays || !TapPixel(x, px) || !TapPixel(y, py)) return nullptr;
  std::vector<OverlayFocusInfo> hits;
  // Collected without raising the overlays' click rules: a rule fires
  // once, and the overlay click that follows when no POI answers raises
  // them.
  if (!overlays->hitTestOverlays(kMapOverlayTypePointStyle, px, py, 0, hits, false)) return nullptr;
  // A true answer from hitTestOverlays has to come with at least one hit, since front() on an
  // empty vector is undefined. Later hits are not tried: if the first one is no POI, the whole
  // test answers null.
  const OverlayFocusInfo& first = hits.front();
  MapBaseOverlayItem* item = first.item ? first.item->getImpl() : nullptr;
  // The item type is a set of bits, so it is masked rather than compared. A missing item, a
  // missing bit or a failed cast all leave style null and share the refusal below.
  auto* style = (item != nullptr && (item->getItemType() & kMapOverlayItemTypePointStyle) != 0)
                    ? dynamic_cast<MapPointStyleOverlayItem*>(item)
                    : nullptr;
  auto poi = std::make_unique<MapPoi>();
  if (style == nullptr || !style->fillMapPoi(*poi)) {
    // The guid is read from the hit and not from the item, because item may be null on this path.
    VELD_LOGI(kTapsTag, "[this=%p]overlay item guid=%d carries no POI content", static_cast<void*>(this),
              first.itemGuid);
    return nullptr;
  }
  return poi;
}

std::shared_ptr<MapClickInfo> MapViewSelector::selectOverlayClick(float x, float y, float /*tolerance*/) {
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> overlays = GetMapOverlaysOperator(m_view);
  if (!overlays) return nullptr;
  // The point goes in as floats, without the pixel conversion selectOverlayPoi does, and the
  // tolerance of the interface is not used.
  std::unique_ptr<MapClickInfo> info = overlays->isClickedPointOverlay(x, y);
  // Ownership moves from the unique pointer to the shared one; a miss, being null, becomes an
  // empty shared pointer.
  return std::shared_ptr<MapClickInfo>(std::move(info));
}

// The same field is logged by sendOverlayMessage and tracked by trackOverlay as the main priority,
// so the three must stay in step.
int32_t MapViewSelector::overlayMainPriority(const MapClickInfo& info) const { return info.layer; }

std::unique_ptr<WiaSelectInfo> MapViewSelector::selectWia(float /*x*/, float /*y*/) {
  // The view creates no WIA facet (id 9), so nothing is hit.
  return nullptr;
}

std::unique_ptr<MapPoi> MapViewSelector::selectImmersivePoi(float x, float y, int32_t radius) {
  // The view's immersive interface, when its host gave one, answers the
  // point query.
  IMapInnerEnv* env = m_view != nullptr ? m_view->getInnerEnv() : nullptr;
  IMapImmersive* immersive = env != nullptr ? env->getImmersive() : nullptr;
  // No environment or no immersive interface reads as a miss, the same as a query that finds
  // nothing.
  if (immersive == nullptr) return nullptr;
  auto poi = std::make_unique<MapPoi>();
  // On a refusal the new record is dropped with whatever was written to it, so the caller gets
  // either an accepted POI or null.
  if (!immersive->selectPoi(x, y, radius, poi.get())) return nullptr;
  return poi;
}

// --- the view's states -------------------------------------------------------

int32_t MapViewSelector::engineId() const { return m_view != nullptr ? m_view->getEngineId() : 0; }

int32_t MapViewSelector::cameraMode() const {
  CZvOrvoFramework* framework = m_view != nullptr ? m_view->getFramework() : nullptr;
  // Without a framework the answer is 0, which is also a valid mode, so a caller cannot tell the
  // two cases apart.
  return framework != nullptr ? framework->GetUserParameter()->GetServiceLinks().GetCameraMode() : 0;
}

bool MapViewSelector::boolState(int32_t id) const {
  vitrel::StateMachine* states = m_view != nullptr ? m_view->getStateMachine() : nullptr;
  // A view without a state machine reports each state as false.
  return states != nullptr && states->GetBool(id);
}

int32_t MapViewSelector::mapState() const {
  return m_view != nullptr ? m_view->getMapModeTimeState(false).mapState : 0;
}

bool MapViewSelector::isPoiClickFiltered() {
  CZvOrvoFramework* framework = m_view != nullptr ? m_view->getFramework() : nullptr;
  // Without a framework the click counts as not filtered.
  return framework != nullptr && framework->GetUserParameter()->IsPoiClickFiltered(0, false);
}

bool MapViewSelector::screenToLonLat(float x, float y, double* lon, double* lat) {
  double wx = 0.0, wy = 0.0;
  // On failure lon and lat are not written. Callers that go on regardless, such as sendWiaMessage
  // and makeOverlayResult, therefore set them to 0 first.
  if (!screenToWorld(x, y, &wx, &wy)) return false;
  // The level given here has to be the one screenToWorld produces its pixels for; a mismatch would
  // scale the position wrongly.
  PixelToLonLat(kTapsWorldLevel, wx, wy, *lon, *lat);
  return true;
}

// --- the label side ------------------------------------------------------------

void MapViewSelector::clearLabelSelectionRecords() {
  // This method and the three after it reach the label controller through the same helper and
  // quietly do nothing when the view or its framework is missing, so the gesture need not check
  // first.
  if (CZvLabelControler* labels = TapsLabelControler(m_view)) labels->GetSelectionRecords().clear();
}

void MapViewSelector::keepLabelSelectionRecords(int32_t kind) {
  if (CZvLabelControler* labels = TapsLabelControler(m_view)) labels->GetSelectionRecords().keepOnly(kind);
}

void MapViewSelector::setLabelClickState(int32_t selectedType, bool clicked) {
  if (CZvLabelControler* labels = TapsLabelControler(m_view)) labels->GetClickState().set(selectedType, clicked);
}

void MapViewSelector::resetLabelClickState(bool flag) {
  if (CZvLabelControler* labels = TapsLabelControler(m_view)) labels->GetClickState().reset(flag);
}

bool MapViewSelector::takeSmartPoi(MapPoi* poi, const std::string& events) { return selectSmartMapPoi(poi, events); }

// --- messages -------------------------------------------------------------------

bool MapViewSelector::sendPoiMessage(float x, float y, MapPoi* poi, const std::string& events, int32_t userData,
                                     int32_t gestureType, bool lastSendResult) {
  // The GIS record belongs to the gesture and can be gone. Then nothing is sent and the false
  // return tells the caller so.
  MapGisSelection* record = gis();
  if (record == nullptr) return false;
  // The messenger is built for this one call. It gets this object as its sink, so the finished
  // message comes back through deliverTap, and the record as the GIS state it works on.
  MapTapMessenger messenger(this, record);
  return messenger.sendPoiMessage(x, y, poi, events, userData, gestureType, lastSendResult);
}

void MapViewSelector::sendOverlayMessage(float x, float y, MapClickInfo* info, int32_t userData, int32_t gestureType) {
  // An overlay without customFlag sends no message at all; trackOverlay reports the same field as
  // canClickPassed.
  if (info == nullptr || !info->customFlag) return;
  const int32_t id = engineId();
  qtk::shared_ptr<vitrel::Variants> list = BuildTapOverlayMessage(x, y, *info, userData, id);
  VELD_LOGI(kTapsTag,
            "[this=%p]overlay EMessageParamCount = %d, userData = %d, x = %f, y = %f, overlayGuid=%ld, itemGuid=%d, "
            "itemType=%ld, markerIndex=%d, areaID=%d, overlayType=%d, overlaySubType=%d, overlayMainPrio=%d, "
            "overlaySubPrio=%d, uEngineId=%d, extendInfo=%s, featureCode=%s, eventInfo = %s",
            static_cast<void*>(this), list->Count(), userData, static_cast<double>(x), static_cast<double>(y),
            static_cast<long>(info->overlayGuid), info->itemGuid, static_cast<long>(info->itemType), info->resultB,
            info->areaId, info->overlayType, info->overlayCode, info->layer, info->sub, id, info->textA.c_str(),
            info->trackCode.c_str(), info->events.c_str());
  // The null POI leads deliverTap into the branch that reports the tap point. Overlay taps
  // therefore leave the selected POI id as it was.
  deliverTap(TapNoticeFor(gestureType), kTapOverlayMessageCount, list, nullptr, x, y);
}

void MapViewSelector::sendWiaMessage(float x, float y, const WiaSelectInfo& wia, int32_t userData,
                                     int32_t gestureType) {
  // A WIA hit is turned into an overlay click record so that it can share the overlay's tracking
  // and message path, including the customFlag test in sendOverlayMessage.
  std::unique_ptr<MapClickInfo> info = NewWiaClickInfo(wia, true);
  double lon = 0.0, lat = 0.0;
  // The result is kept because a failed conversion leaves 0, 0, which looks like a real position.
  // The GIS position further down is written only when the conversion worked.
  const bool onMap = screenToLonLat(x, y, &lon, &lat);
  // Only a click is tracked here, other gestures just send their message. The position must be set
  // before trackOverlay, which copies it, and trackOverlay may in turn change the record's
  // function code before the message is built.
  if (gestureType == MapGestureTypeClick) {
    info->clickLon = lon;
    info->clickLat = lat;
    trackOverlay(info.get(), gestureType);
  }
  MapGisSelection* record = gis();
  if (record != nullptr && IsWiaGisSelection(wia)) {
    // The text has to be extended before sendOverlayMessage at the end, because the message is
    // built from this record.
    info->textA = TapExtendInfoWithGis(info->textA, wia.gisType, wia.gisId);
    record->gisPoiId = wia.gisId;
    record->gisPoiType = wia.gisType;
    record->isSendMessage = 1;
    if (onMap) {
      record->gisClickPosition[0] = lon;
      record->gisClickPosition[1] = lat;
      record->gisClickPosition[2] = 0.0;
      if (vitrel::StateMachine* states = m_view->getStateMachine()) {
        vitrel::Value value;
        // The position is stored as three doubles, 24 bytes, tagged kValueVec3d. gisPosition
        // checks both kind and size before reading, so a change of layout here must be made there
        // too.
        value.SetBytes(record->gisClickPosition, sizeof record->gisClickPosition, vitrel::kValueVec3d);
        states->SetValue(kTapParamGisPosition, value);
      }
    }
  }
  // Runs for GIS and plain WIA hits alike. The record stays owned here and is freed when this
  // method returns.
  sendOverlayMessage(x, y, info.get(), userData, gestureType);
}

void MapViewSelector::sendBlankMessage(float x, float y, int32_t userData, int32_t gestureType) {
  MapGisSelection* record = gis();
  // Without the GIS record the blank tap is not announced, so deliverTap is not reached from here.
  if (record == nullptr) return;
  MapTapMessenger messenger(this, record);
  messenger.sendBlankMessage(x, y, userData, gestureType);
}

void MapViewSelector::notifyGestureEvent(int32_t id, int32_t code) {
  MapViewObserverMgr* observers = m_view != nullptr ? m_view->parts().observerMgr.get() : nullptr;
  // Leaving before the list is allocated means there is nothing to free when the view has no
  // observers.
  if (observers == nullptr) return;
  auto* list = new vitrel::Variants();
  vitrel::Value value;
  // The order is what observers go by: the engine id is value 0 and the gesture code value 1.
  value.SetInt32(id);
  list->Add(value);
  value.SetInt32(code);
  list->Add(value);
  const qtk::shared_ptr<vitrel::Variants> event = vitrel::Variants::MakeShared(list);
  // The event is captured by reference, so the callbacks have to run before this method returns.
  observers->notifyObservers([id, &event](IMapViewObserver* observer) {
    // Each observer gets its own shared pointer, so one that resets or replaces it does not affect
    // the next. The list behind it is still common to all of them.
    const qtk::shared_ptr<vitrel::Variants> own = event;
    observer->onGestureEvent(id, own);
  });
}

void MapViewSelector::endGisFocus(bool clear) {
  MapGisSelection* record = gis();
  if (record == nullptr) return;
  MapTapMessenger messenger(this, record);
  messenger.endGisFocus(clear);
}

void MapViewSelector::restoreSavedCamera() {
  MapGisSelection* record = gis();
  if (record == nullptr) return;
  // A reference into the gesture's record, not a copy, so the reset at the end clears the record
  // itself.
  MapSavedCamera& saved = record->savedCamera;
  CZvMapCameraControl* camera = TapsCamera(m_view);
  maco::MapCoreCamera* render = camera != nullptr ? camera->getRenderCamera() : nullptr;
  if (saved.valid && render != nullptr) {
    const double pitch = maco::CameraPitchDegrees(*render);
    const double angle = maco::CameraElevationDegrees(*render);
    // Both angles must still be where the focus left them; otherwise the camera has moved since
    // and is left alone. With an expected pitch of 40, a current 40.000001 differs by 1e-6, more
    // than 1e-8, and no animation starts.
    if (fabs(pitch - saved.expected[0]) <= kTapsCameraTolerance &&
        fabs(angle - saved.expected[1]) <= kTapsCameraTolerance) {
      MapAnimationData data;
      data.token = kSmartEventTokenMove;
      data.duration = saved.duration;
      data.params[kTapsRestoreKeyFirst] = saved.restore[0];
      data.params[kTapsRestoreKeySecond] = saved.restore[1];
      addAnimation(data);
    }
  }
  // The saved camera is dropped whether or not it was restored, so that an old one cannot move the
  // map after a later tap.
  saved = MapSavedCamera();
}

void MapViewSelector::commitExposures() {
  // The notes seen before the tap go out first, under the page they were
  // seen on: the tapped POI's own note among them.
  CZvOrvoFramework* framework = m_view != nullptr ? m_view->getFramework() : nullptr;
  CZvMapUserParameter* user = framework != nullptr ? framework->GetUserParameter() : nullptr;
  ExposureManager* exposure = user != nullptr ? user->GetExposure().GetManager() : nullptr;
  // Does nothing when any link from the view to the exposure manager is missing.
  if (exposure != nullptr) exposure->commitAll();
}

// --- tracking ------------------------------------------------------------------

void MapViewSelector::trackBlank(int32_t gestureType, float x, float y) {
  EventTrackManager::OnGestureBlank(m_view, gestureType, x, y);
}

namespace {

// Copies a POI field by field for the tracker. trackPoi and trackSmartMap both use it, so a field
// added here reaches both kinds of record.
TrackPoiInfo TapsTrackPoiInfo(const MapPoi& poi) {
  TrackPoiInfo info;
  info.poiId = poi.poiId;
  info.functionKey = poi.functionKey;
  // Passed on unconverted: deliverTap reads these two fields as level-20 pixels, unlike clickLon
  // and clickLat below, which are already a longitude and latitude.
  info.mapx = poi.mapx;
  info.mapy = poi.mapy;
  info.poiType = poi.poiType;
  info.subType = poi.subType;
  info.entityType = poi.entityType;
  info.renderPriority = poi.renderPriority;
  // The POI keeps its flags as numbers; any nonzero value, 2 as well as 1, becomes true.
  info.isFocus = poi.isFocus != 0;
  info.isExposured = poi.isExposured != 0;
  info.featureCode = poi.featureCode;
  info.mainKey = poi.mainKey;
  info.subKey = poi.subKey;
  info.styleState = poi.styleState;
  info.extendParam = poi.extendParam;
  info.info = poi.info;
  info.clickLon = poi.clickLon;
  info.clickLat = poi.clickLat;
  return info;
}

}  // namespace

void MapViewSelector::trackPoi(const MapPoi& poi, int32_t gestureType) {
  // The tracker takes a pointer it may write through. Working on a local copy keeps such changes
  // away from the caller's POI.
  TrackPoiInfo info = TapsTrackPoiInfo(poi);
  EventTrackManager::OnGesturePoi(m_view, &info, gestureType);
}

void MapViewSelector::trackSmartMap(const MapPoi& poi, int32_t gestureType, const std::string& events) {
  TrackPoiInfo info = TapsTrackPoiInfo(poi);
  EventTrackManager::OnGestureSmartMap(m_view, &info, gestureType, events);
}

void MapViewSelector::trackOverlay(MapClickInfo* info, int32_t gestureType) {
  if (info == nullptr) return;
  TrackOverlayInfo track;
  track.overlayGuid = info->overlayGuid;
  track.itemGuid = info->itemGuid;
  // The click record and the tracker name the same values differently: resultB is the marker
  // index, overlayCode the subtype, layer and sub the two priorities. The log in
  // sendOverlayMessage pairs them the same way.
  track.markerIndex = info->resultB;
  track.areaId = info->areaId;
  track.overlayType = info->overlayType;
  track.overlaySubType = info->overlayCode;
  track.overlayMainPrio = info->layer;
  track.overlaySubPrio = info->sub;
  track.itemType = static_cast<int64_t>(info->itemType);
  track.canClickPassed = info->customFlag;
  track.featureCode = info->trackCode;
  track.functionCode = info->functionCode;
  track.trackEvent = info->trackEvent;
  track.extendParam = info->extendParam;
  track.clickLon = info->clickLon;
  track.clickLat = info->clickLat;
  // Only the function code is carried back to the caller afterwards; other changes made to track
  // are lost. Code that needs the final function code must run after this call.
  EventTrackManager::OnGestureOverlay(m_view, &track, gestureType);
  // The record gives an overlay without a function code the default one.
  info->functionCode = track.functionCode;
}

void MapViewSelector::trackRouteClick(const MapPoi& /*poi*/) {
  // The route-click record needs the route card an interesting POI belongs
  // to, looked up by the POI's route index. Neither exists in this engine:
  // the tap data gives a POI no route index and no component makes route
  // cards, so a tap on an interesting POI sends its POI message alone, as
  // every tap on a POI without a route does.
}

// --- selection results -------------------------------------------------------------

void* MapViewSelector::makePoiResult(const SelectPoiInfo& query, const MapPoi& poi) {
  // The cast to the base comes before the conversion to void*, because the receiver can only cast
  // back to the exact type that went in. A derived and a base pointer to one object need not hold
  // the same address.
  return static_cast<MapSelectResult*>(NewPoiSelectResult(query, poi, engineId()));
}

void* MapViewSelector::makeOverlayResult(const SelectPoiInfo& query, const MapClickInfo* info,
                                         const WiaSelectInfo* wia) {
  std::unique_ptr<MapClickInfo> converted;
  // An overlay hit wins when both are given; the WIA hit is converted only when there is no
  // overlay. The converted record dies with this method, so the result must not point into it.
  if (info == nullptr && wia != nullptr) {
    converted = NewWiaClickInfo(*wia, false);
    info = converted.get();
  }
  // With neither hit the answer is null, not an empty result; that one is made by makeEmptyResult.
  if (info == nullptr) return nullptr;
  double lon = 0.0, lat = 0.0;
  // The return value is not used: a point that cannot be converted gives a result at 0, 0.
  screenToLonLat(static_cast<float>(query.winx), static_cast<float>(query.winy), &lon, &lat);
  MapSelectOverlayResult* result = NewOverlaySelectResult(query, *info, engineId(), lon, lat);
  return static_cast<MapSelectResult*>(result);
}

void* MapViewSelector::makeEmptyResult(const SelectPoiInfo& query) { return NewEmptySelectResult(query, engineId()); }

// --- ITapMessageSink -------------------------------------------------------------------

void MapViewSelector::deliverTap(TapNotice notice, int32_t kind, const qtk::shared_ptr<vitrel::Variants>& list,
                                 const MapPoi* poi, float x, float y) {
  // A gesture without a notice stops here, before the selected POI id is touched.
  if (notice == kTapNoticeNone || m_view == nullptr) return;
  MapClickResult result;
  result.kind = kind;
  result.values = list;
  // The kind is the value count of the message and doubles as its type. A POI message that comes
  // without its POI falls to the else branch and reports only the tap point.
  if (kind == kTapPoiMessageCount && poi != nullptr) {
    MapClickPoi entry;
    // Values 3 and 4 of the message are the POI's id and name. A missing value becomes empty text,
    // which the steps below then replace from the POI itself: an empty id with poiId "B1" gives
    // "B1".
    entry.id = list->Get(3) != nullptr ? list->Get(3)->ToString() : std::string();
    entry.name = list->Get(4) != nullptr ? list->Get(4)->ToString() : std::string();
    // A POI whose message names none (a smart-map object) keeps its own.
    if (entry.id.empty()) entry.id = poi->poiId;
    // The POI holds its name as UTF-16 with a separate length, so a length of 0 leaves the entry's
    // name empty.
    if (entry.name.empty() && poi->nameLength > 0) {
      qtk::Utf16ToUtf8String(poi->name, poi->nameLength, &entry.name);
    }
    entry.poiType = poi->poiType;
    entry.subType = poi->subType;
    entry.mainKey = poi->mainKey;
    entry.subKey = poi->subKey;
    entry.extendInfo = poi->info;
    // Observers get the POI's own position as longitude and latitude in the entry; the window
    // point of the tap is not set in this branch.
    PixelToLonLat(kTapsWorldLevel, poi->mapx, poi->mapy, entry.x, entry.y);
    result.pois.push_back(std::move(entry));
    // The POI is the view's selected one until a blank tap or another POI.
    if (MapGisSelection* record = gis()) record->selectedPoiId = poi->poiId;
  } else {
    result.x = x;
    result.y = y;
    // Only a blank tap clears the selection; an overlay tap passes through this branch and keeps
    // it.
    if (kind == kTapBlankMessageCount) {
      if (MapGisSelection* record = gis()) record->selectedPoiId.clear();
    }
  }
  MapViewObserverMgr* observers = m_view->parts().observerMgr.get();
  // The selected POI id has been updated by now, so it stays right even for a view without
  // observers.
  if (observers == nullptr) return;
  const int32_t id = m_view->getEngineId();
  // Any notice other than a click is reported as a long press, so a new kind of notice needs its
  // own case here. Both callbacks capture the result by reference and must finish before this
  // method returns.
  if (notice == kTapNoticeClick) {
    observers->notifyObservers([id, &result](IMapViewObserver* observer) { observer->onMapClick(id, result); });
  } else {
    observers->notifyObservers([id, &result](IMapViewObserver* observer) { observer->onMapLongPress(id, result); });
  }
}

SmartEventCamera MapViewSelector::smartEventCamera() const {
  SmartEventCamera out;
  CZvMapCameraControl* camera = TapsCamera(m_view);
  maco::MapCoreCamera* render = camera != nullptr ? camera->getRenderCamera() : nullptr;
  // Without a camera the caller gets the default values of the struct.
  if (render == nullptr) return out;
  // restoreSavedCamera measures pitch and elevation with the same two functions; its tight
  // tolerance only works while both sides compute the angles alike.
  out.pitchDegrees = maco::CameraPitchDegrees(*render);
  out.elevationDegrees = maco::CameraElevationDegrees(*render);
  out.zoom = render->GetZoomLevel();
  out.viewportWidth = render->GetWindowWidth();
  out.viewportHeight = render->GetWindowHeight();
  return out;
}

void MapViewSelector::addAnimation(const MapAnimationData& data) {
  // The smart pointer holds the operator for the length of the call. Without an operator the
  // animation is dropped, and restoreSavedCamera still forgets its saved camera.
  if (vitrel::SmartPtr<CMapAnimationsOperatorImpl> animations = GetMapAnimationsOperator(m_view)) {
    animations->addAnimationData(data);
  }
}

float MapViewSelector::heightScale() const {
  vitrel::StateMachine* states = m_view != nullptr ? m_view->getStateMachine() : nullptr;
  // The fallback is 0 and not 1, so a caller that multiplies by the scale gets 0 when there is no
  // state machine.
  return states != nullptr ? states->GetFloat(kTapParamHeightScale) : 0.0f;
}

std::string MapViewSelector::gisText() const {
  vitrel::StateMachine* states = m_view != nullptr ? m_view->getStateMachine() : nullptr;
  return states != nullptr ? states->GetValue(kTapParamGisText).ToString() : std::string();
}

void MapViewSelector::gisPosition(double out[3]) const {
  // Zeros go in first, so that each way out leaves a defined position.
  out[0] = out[1] = out[2] = 0.0;
  vitrel::StateMachine* states = m_view != nullptr ? m_view->getStateMachine() : nullptr;
  if (states == nullptr) return;
  const vitrel::Value& value = states->GetValue(kTapParamGisPosition);
  // A state that was never set, or holds another kind, must not be copied as doubles. Kind, size
  // and data pointer are all checked before the 24 bytes are read.
  if (value.GetKind() == vitrel::kValueVec3d && value.GetSize() == 3 * sizeof(double) && value.Data() != nullptr) {
    memcpy(out, value.Data(), 3 * sizeof(double));
  }
}

void MapViewSelector::setGisState(int32_t type, bool focused, const std::string& id) {
  if (m_view == nullptr) return;
  MsgDataSetGISState state;
  state.value = type;
  state.flag = focused;
  state.name = id;
  // The state lives on the stack and is passed by address, so the pointer is good only until the
  // call returns.
  m_view->parts().switches.setGisState(&state, false);
}

void MapViewSelector::smartMapBlankTap() {
  // A tap on nothing drops the scenes' pending highlights and tweens and
  // the selected alias.
  MapViewSmartTouch touch(m_view);
  // Without a smart-map controller there is no selection to drop, and the tap passes with no
  // effect here.
  if (smartmap::CZvSmartMapController* controller = touch.controller()) controller->clearSelection();
}

}  // namespace veld
