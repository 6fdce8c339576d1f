/*
 * Turns a tap, a long press or a selection query into one selected type and acts on it. Each entry
 * point has the hit tests fill a set of candidates that the current gesture type's data mask
 * allows, then compares their priorities. A tap next passes the selection gate and is dispatched
 * to the host; a long press skips the gate and does its own focus handling; a query builds a
 * record instead of sending. The gesture type must be set before the hit tests, and the last send
 * result is stored after the dispatch, which still passes on the previous one.
 */
#include "map_modules/base_api/map_gesture.h"

#include <math.h>

#include <utility>

namespace veld {

namespace {

constexpr const char* kGestureTag = "gesture";

struct OverlayWeight {
  int32_t priority;
  int32_t weight;
};
// Matched exactly, not by range: 60 weighs 295, but 61 is not listed and gets the fallback of
// 1000, above every listed weight.
constexpr OverlayWeight kOverlayWeights[] = {
    {0, 40}, {50, 250}, {55, 283}, {60, 295}, {80, 390}, {100, 390}, {120, 410}, {140, 410}, {1000, 410}, {65535, 899},
};
constexpr int32_t kOverlayWeightOther = 1000;

// Screen coordinates truncated toward zero for the tests that take integers.
int32_t GestureTapPixel(float v) {
  // Converting a float outside the int32 range is undefined in C++. The negated test also catches
  // NaN, for which both comparisons are false, so such input becomes pixel 0.
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
  return static_cast<int32_t>(v);
}

bool GestureSameId(const MapPoi* poi, const std::string& id) {
  return poi != nullptr && poi->hasId() && poi->poiId == id;
}

}  // namespace

// Puts overlays on the same scale as the render priorities of POIs, so that Decide can compare the
// two directly.
int32_t OverlayPriorityWeight(int32_t mainPriority) {
  for (const OverlayWeight& w : kOverlayWeights) {
    if (w.priority == mainPriority) return w.weight;
  }
  return kOverlayWeightOther;
}

CMapGesture::CMapGesture(IMapGestureHost* host) : m_host(host) {
  for (int32_t type = kMapGestureTypeFirst; type <= kMapGestureTypeLast; ++type)
    m_dataTypeMasks[type] = kMapGestureDataAll;
}

CMapGesture::~CMapGesture() { VELD_LOGI("lifecycle", "[this=%p]~CMapGesture", static_cast<void*>(this)); }

void CMapGesture::enableDataType(MapGestureType type, MapGestureDataType dataType, bool enable) {
  auto it = m_dataTypeMasks.find(type);
  // A type without an entry counts as fully enabled here: clearing the overlay bit (4) stores
  // 0xfffb. getDataTypeMask reads the same missing entry as 0, so until this method is called for
  // such a type, its masked hit tests stay off.
  const int32_t last = it != m_dataTypeMasks.end() ? it->second : kMapGestureDataAll;
  const int32_t current = enable ? (last | dataType) : (last & ~dataType);
  m_dataTypeMasks[type] = current;
  VELD_LOGI(
      kGestureTag, "[this=%p]gestureType = %d, dataType = %d, enable = %d, lastDataType = %d, curDataType = %d \n",
      static_cast<void*>(this), static_cast<int>(type), static_cast<int>(dataType), enable ? 1 : 0, last, current);
}

int32_t CMapGesture::getDataTypeMask(int32_t type) const {
  auto it = m_dataTypeMasks.find(type);
  return it != m_dataTypeMasks.end() ? it->second : 0;
}

bool CMapGesture::isDataTypeEnabled(MapGestureDataType dataType) const {
  return (getDataTypeMask(m_gestureType) & dataType) != 0;
}

void CMapGesture::notifyGestureEvent(int32_t code) {
  // Kept even after the host is dropped; only the notice needs a host.
  m_lastGestureEvent = code;
  if (m_host != nullptr) m_host->notifyGestureEvent(m_host->engineId(), code);
}

// Fills the candidates for the current gesture type. The smart POI test must run first, because
// its function key can rule out the map POI test.
void CMapGesture::runHitTests(float x, float y, float tolerance, int32_t radius, bool all, MapGestureCandidates* c) {
  const int32_t px = GestureTapPixel(x);
  const int32_t py = GestureTapPixel(y);
  if (isDataTypeEnabled(MapGestureDataTypeSmartPoi)) {
    c->smartPoi = m_host->selectSmartPoi(px, py, radius, &c->smartEvents, &c->smartBlock);
  }
  if (isDataTypeEnabled(MapGestureDataTypeMapPoi)) {
    // A smart POI with this key stands in for the map POI under it, so the map POI is not looked
    // up and cannot compete in the decision.
    if (c->smartPoi && c->smartPoi->functionKey == kMapPoiFunctionHookMainMap) {
      VELD_LOGI(kGestureTag, "[this=%p]HookPoi Has Clicked", static_cast<void*>(this));
    } else {
      c->mapPoi = m_host->selectMapPoi(px, py, radius);
    }
  }
  if (all && isDataTypeEnabled(MapGestureDataTypeOverlay)) c->overlayPoi = m_host->selectOverlayPoi(x, y);
  // The overlay click is a fallback for when no overlay POI was hit. A long press does not test
  // for overlay POIs, so it gets here whenever the overlay bit is set.
  if (isDataTypeEnabled(MapGestureDataTypeOverlay) && !c->overlayPoi) {
    c->overlayClick = m_host->selectOverlayClick(x, y, tolerance);
  }
  if (all && isDataTypeEnabled(MapGestureDataTypeWia)) c->wia = m_host->selectWia(x, y);
  // This test has no bit in the data mask, so masking cannot turn it off. It also keeps the fixed
  // radius when a query brings its own.
  if (all) c->immersivePoi = m_host->selectImmersivePoi(x, y, kMapGestureTapRadius);
}

// An immersive POI wins outright, then a smart POI with a nonzero isClickType; the rest compete by
// priority. Ties depend on the kind: a smart POI or a WIA hit must be strictly higher than the
// best so far, while an overlay click wins on an equal weight.
MapGestureSelectedType CMapGesture::Decide(const MapGestureCandidates& c, int32_t cameraMode, bool cameraModeTaps,
                                           int32_t overlayPriority) {
  if (c.immersivePoi) return MapGestureSelectedTypeImmersivePoi;
  // Camera modes 1 to 3 select nothing unless state 95 is on. The immersive test stands above this
  // line, so those POIs can be tapped in these modes too.
  if (cameraMode >= 1 && cameraMode != kMapGestureCameraModeFree && !cameraModeTaps) return MapGestureSelectedTypeNone;
  if (c.smartPoi && c.smartPoi->isClickType != 0) return MapGestureSelectedTypeSmartPoi;
  MapGestureSelectedType type = MapGestureSelectedTypeNone;
  // Starting at -1 lets a candidate of priority 0 win when nothing else was hit.
  int32_t best = -1;
  if (c.mapPoi) {
    type = MapGestureSelectedTypeMapPoi;
    best = c.mapPoi->renderPriority;
  }
  if (c.smartPoi && c.smartPoi->renderPriority > best) {
    type = c.smartPoi->functionKey == kMapPoiFunctionInteresting ? MapGestureSelectedTypeInterestingPoi
                                                                 : MapGestureSelectedTypeSmartPoi;
    best = c.smartPoi->renderPriority;
  }
  // An overlay POI replaces the earlier choice whatever its priority, and its own priority becomes
  // the bar for WIA. With a map POI at 500, an overlay POI at 100 and a WIA hit at 200, WIA is
  // selected.
  if (c.overlayPoi) {
    type = MapGestureSelectedTypeOverlayPoi;
    best = c.overlayPoi->renderPriority;
  } else if (c.overlayClick) {
    // Against a map POI of priority 390, main priority 80 weighs 390 and takes the tap on the tie,
    // while 60 weighs 295 and loses.
    const int32_t p = OverlayPriorityWeight(overlayPriority);
    if (p >= best) type = MapGestureSelectedTypeOverlay;
    if (p > best) best = p;
  }
  if (c.wia && c.wia->priority > best) return MapGestureSelectedTypeWia;
  return type;
}

MapGestureSelectedType CMapGesture::decide(const MapGestureCandidates& c) const {
  // Without an overlay click the 0 is a filler that Decide does not read.
  const int32_t priority = c.overlayClick ? m_host->overlayMainPriority(*c.overlayClick) : 0;
  return Decide(c, m_host->cameraMode(), m_host->boolState(kMapGestureBoolCameraModeTaps), priority);
}

// Leaves the POI's click position as it was when the point is not on the map.
void CMapGesture::setClickPosition(MapPoi* poi, float x, float y) {
  double lon = 0.0, lat = 0.0;
  if (poi != nullptr && m_host->screenToLonLat(x, y, &lon, &lat)) {
    poi->clickLon = lon;
    poi->clickLat = lat;
  }
}

bool CMapGesture::isSendMessage(MapPoi* mapPoi, MapPoi* smartPoi, MapGestureSelectedType type) {
  if (m_host == nullptr) return false;
  MapGisSelection& gis = m_gis;
  const bool isClickGisPoi = (type == MapGestureSelectedTypeMapPoi && mapPoi != nullptr && mapPoi->isGisPoi()) ||
                             (type == MapGestureSelectedTypeSmartPoi && smartPoi != nullptr && smartPoi->isGisPoi());
  const int32_t currState = m_host->mapState();
  // The focus belongs to another map state and the hit is no GIS POI, so the message goes out and
  // the focus is left untouched.
  if (gis.dataState != currState && !isClickGisPoi) {
    VELD_LOGI(kGestureTag, "[this=%p]sendPoiMessage dataState = %d, currState = %d, isClickGisPoi = %d",
              static_cast<void*>(this), gis.dataState, currState, isClickGisPoi ? 1 : 0);
    return true;
  }
  if (m_host->boolState(kMapGestureBoolPassAll) || (smartPoi != nullptr && smartPoi->passFlag != 0) ||
      m_host->boolState(kMapGestureBoolPassAllSecond)) {
    return true;
  }
  // A copy, so that the test near the end still compares with the id this tap started with,
  // whatever the calls in between do to the record.
  const std::string sel = gis.selectedPoiId;
  bool checkSelected = false;
  if (!gis.gisPoiId.empty() || !sel.empty()) {
    // Both POI candidates are compared, not just the one that won the decision, so a focused POI
    // lying under an overlay still counts as a tap on the focus.
    const bool onFocus =
        (!gis.gisPoiId.empty() && (GestureSameId(mapPoi, gis.gisPoiId) || GestureSameId(smartPoi, gis.gisPoiId))) ||
        (!sel.empty() && (GestureSameId(mapPoi, sel) || GestureSameId(smartPoi, sel)));
    if (onFocus) {
      checkSelected = true;
    } else if (gis.isSendMessage != 0) {
      // While messages may pass during a focus, a hit on something other than a GIS POI ends it
      // without the clear flag; a blank tap or another GIS POI ends it with the flag.
      if (type != MapGestureSelectedTypeNone && !isClickGisPoi) {
        m_host->endGisFocus(false);
      } else {
        gis.gisHighlightIds.clear();
        m_host->endGisFocus(true);
      }
    } else if (type == MapGestureSelectedTypeNone) {
      // A tap on nothing ends the selection with the focus; the tap after
      // it is a blank tap again.
      gis.selectedPoiId.clear();
      m_host->restoreSavedCamera();
      m_host->endGisFocus(true);
      VELD_LOGI(kGestureTag, "[this=%p]sendPoiMessage failed-0-1 eSelectedType == MapGestureSelectedTypeNone ",
                static_cast<void*>(this));
      return false;
    } else {
      m_host->endGisFocus(true);
    }
  }
  // A second tap on the POI already selected sends nothing. A smart POI counts here only if it
  // stands in for a map POI; other smart POIs with the selected id are sent again.
  if (checkSelected && !sel.empty() &&
      (GestureSameId(mapPoi, sel) ||
       (smartPoi != nullptr && smartPoi->functionKey == kMapPoiFunctionHookMainMap && GestureSameId(smartPoi, sel)))) {
    VELD_LOGI(kGestureTag, "[this=%p]sendPoiMessage failed-0-2", static_cast<void*>(this));
    return false;
  }
  if (type == MapGestureSelectedTypeNone) {
    m_host->restoreSavedCamera();
    m_host->endGisFocus(true);
  }
  return true;
}

// Relies on the decision: a type is selected only when its candidate exists, so the pointers are
// used unchecked. The result steers the label records and the next gesture's last send result.
// Blank and immersive taps report false even though their message was handed to the host.
bool CMapGesture::dispatch(MapGestureSelectedType type, float x, float y, int32_t userData, MapGestureCandidates* c) {
  const bool tap = m_gestureType == MapGestureTypeClick;
  switch (type) {
    case MapGestureSelectedTypeNone:
      if (isDataTypeEnabled(MapGestureDataTypeBlank)) m_host->sendBlankMessage(x, y, userData, m_gestureType);
      return false;
    case MapGestureSelectedTypeMapPoi:
      setClickPosition(c->mapPoi.get(), x, y);
      m_host->trackPoi(*c->mapPoi, m_gestureType);
      return m_host->sendPoiMessage(x, y, c->mapPoi.get(), c->smartEvents, userData, m_gestureType, m_lastSendResult);
    case MapGestureSelectedTypeSmartPoi:
      setClickPosition(c->smartPoi.get(), x, y);
      m_host->trackSmartMap(*c->smartPoi, m_gestureType, c->smartEvents);
      // The host's take call stands first so that it runs for a blocked POI too; either condition
      // stops the message.
      if (m_host->takeSmartPoi(c->smartPoi.get(), c->smartEvents) || c->smartBlock) return false;
      return m_host->sendPoiMessage(x, y, c->smartPoi.get(), c->smartEvents, userData, m_gestureType, m_lastSendResult);
    case MapGestureSelectedTypeOverlay:
      if (tap) m_host->trackOverlay(c->overlayClick.get(), m_gestureType);
      m_host->sendOverlayMessage(x, y, c->overlayClick.get(), userData, m_gestureType);
      return true;
    case MapGestureSelectedTypeWia:
      m_host->sendWiaMessage(x, y, *c->wia, userData, m_gestureType);
      return true;
    case MapGestureSelectedTypeImmersivePoi:
      setClickPosition(c->immersivePoi.get(), x, y);
      m_host->trackSmartMap(*c->immersivePoi, m_gestureType, std::string());
      // Set after the tracking call, which therefore sees the POI's own type, and before the
      // message, which carries the immersive one.
      c->immersivePoi->poiType = kMapPoiTypeImmersive;
      c->immersivePoi->subType = 0;
      m_host->sendPoiMessage(x, y, c->immersivePoi.get(), std::string(), 0, m_gestureType, m_lastSendResult);
      return false;
    case MapGestureSelectedTypeInterestingPoi: {
      setClickPosition(c->smartPoi.get(), x, y);
      bool sent = false;
      if (!m_host->takeSmartPoi(c->smartPoi.get(), c->smartEvents) && !c->smartBlock) {
        sent =
            m_host->sendPoiMessage(x, y, c->smartPoi.get(), c->smartEvents, userData, m_gestureType, m_lastSendResult);
      }
      // The route click is tracked whether or not the message was sent.
      m_host->trackRouteClick(*c->smartPoi);
      return sent;
    }
    case MapGestureSelectedTypeOverlayPoi:
      setClickPosition(c->overlayPoi.get(), x, y);
      m_host->trackSmartMap(*c->overlayPoi, m_gestureType, c->smartEvents);
      return m_host->sendPoiMessage(x, y, c->overlayPoi.get(), c->smartEvents, userData, m_gestureType,
                                    m_lastSendResult);
  }
  return false;
}

bool CMapGesture::isClicked(float x, float y, float tolerance, int32_t userData) {
  if (m_host == nullptr) return false;
  // Must precede the hit tests, which look up their data mask by this type.
  m_gestureType = MapGestureTypeClick;
  // Old records go before the hit tests, so the pruning after the dispatch does not meet those of
  // an earlier tap.
  m_host->clearLabelSelectionRecords();
  MapGestureCandidates c;
  runHitTests(x, y, tolerance, kMapGestureTapRadius, true, &c);
  const MapGestureSelectedType type = decide(c);
  m_host->setLabelClickState(type, true);
  if (c.wia && type != MapGestureSelectedTypeWia) m_host->resetLabelClickState(true);
  // A tap stopped by the gate leaves the last send result unchanged and is not tracked as blank.
  if (!isSendMessage(c.mapPoi.get(), c.smartPoi.get(), type)) return false;
  if (c.wia && !m_host->isPoiClickFiltered()) c.wia->gisType = 0;
  const bool sent = dispatch(type, x, y, userData, &c);
  // Stored only now, because the dispatch hands the previous gesture's value to the POI messages.
  m_lastSendResult = sent;
  if (!sent) {
    m_host->clearLabelSelectionRecords();
  } else if (type == MapGestureSelectedTypeWia) {
    m_host->keepLabelSelectionRecords(kLabelSelectionWia);
  } else if (type == MapGestureSelectedTypeSmartPoi) {
    m_host->keepLabelSelectionRecords(kLabelSelectionSmartPoi);
  } else if (type == MapGestureSelectedTypeMapPoi) {
    m_host->keepLabelSelectionRecords(kLabelSelectionMapPoi);
  } else {
    // Overlay, overlay POI and interesting POI taps have no record kind of their own, so nothing
    // is kept for them.
    m_host->clearLabelSelectionRecords();
  }
  VELD_LOGI(kGestureTag,
            "[this=%p]bIsClicked = %d, eSelectedType = %d, x = %f, y = %f, uEngineId = %u, pMapPois = %p, "
            "pSmartPois = %p, pOverlayClickInfo = %p, pWiaClickInfo = %p, strSmartEvents = %s, bSmartBlock = %d \n",
            static_cast<void*>(this), sent ? 1 : 0, static_cast<int>(type), static_cast<double>(x),
            static_cast<double>(y), static_cast<unsigned>(m_host->engineId()), static_cast<void*>(c.mapPoi.get()),
            static_cast<void*>(c.smartPoi.get()), static_cast<void*>(c.overlayClick.get()),
            static_cast<void*>(c.wia.get()), c.smartEvents.c_str(), c.smartBlock ? 1 : 0);
  if (type == MapGestureSelectedTypeNone) m_host->trackBlank(m_gestureType, x, y);
  return sent;
}

bool CMapGesture::isLongPress(float x, float y, int32_t userData) {
  if (m_host == nullptr) return false;
  m_gestureType = MapGestureTypeLongPress;
  MapGestureCandidates c;
  runHitTests(x, y, 0.0f, kMapGestureTapRadius, false, &c);
  const MapGestureSelectedType type = decide(c);
  const bool hitIsGisPoi = (type == MapGestureSelectedTypeMapPoi && c.mapPoi && c.mapPoi->isGisPoi()) ||
                           (type == MapGestureSelectedTypeSmartPoi && c.smartPoi && c.smartPoi->isGisPoi());
  // Stands in for the gate, which a long press does not call: an active focus ends but the message
  // is not held back. The clear flag is left off only when messages may pass and the hit is
  // something other than a GIS POI.
  if (!m_gis.gisPoiId.empty() && (m_gis.dataState == m_host->mapState() || hitIsGisPoi)) {
    const bool keep = m_gis.isSendMessage != 0 && type != MapGestureSelectedTypeNone && !hitIsGisPoi;
    m_host->endGisFocus(!keep);
  }
  // A long press runs the smart POI's events with none of its own.
  c.smartEvents.clear();
  const bool sent = dispatch(type, x, y, userData, &c);
  VELD_LOGI(
      kGestureTag, "[this=%p]isLongPress = %d, eSelectedType = %d, x = %f, y = %f, uEngineId = %u, pClickInfo = %p \n",
      static_cast<void*>(this), sent ? 1 : 0, static_cast<int>(type), static_cast<double>(x), static_cast<double>(y),
      static_cast<unsigned>(m_host->engineId()), static_cast<void*>(c.overlayClick.get()));
  m_lastSendResult = sent;
  if (type == MapGestureSelectedTypeNone) m_host->trackBlank(m_gestureType, x, y);
  return sent;
}

// Reads the mask of the last gesture, or of a click before any gesture, and leaves the gate and
// the last send result alone.
MapGestureSelectedType CMapGesture::getSelectMapPoi(const SelectPoiInfo* info, void** result) {
  if (result != nullptr) *result = nullptr;
  if (m_host == nullptr || info == nullptr || result == nullptr) return MapGestureSelectedTypeNone;
  const float x = static_cast<float>(info->winx);
  const float y = static_cast<float>(info->winy);
  MapGestureCandidates c;
  // The query's radius doubles as the overlay tolerance.
  runHitTests(x, y, static_cast<float>(info->radius), info->radius, true, &c);
  const MapGestureSelectedType type = decide(c);
  m_host->commitExposures();
  void* built = nullptr;
  switch (type) {
    case MapGestureSelectedTypeMapPoi:
      built = m_host->makePoiResult(*info, *c.mapPoi);
      break;
    case MapGestureSelectedTypeSmartPoi:
      // The answer is ignored here: a POI the host takes still yields a record, and only the block
      // flag prevents it.
      m_host->takeSmartPoi(c.smartPoi.get(), c.smartEvents);
      if (!c.smartBlock) built = m_host->makePoiResult(*info, *c.smartPoi);
      break;
    case MapGestureSelectedTypeImmersivePoi:
      c.immersivePoi->poiType = kMapPoiTypeImmersive;
      c.immersivePoi->subType = 0;
      c.immersivePoi->functionKey = "QXT100100";
      built = m_host->makePoiResult(*info, *c.immersivePoi);
      m_host->trackSmartMap(*c.immersivePoi, m_gestureType, std::string());
      break;
    case MapGestureSelectedTypeOverlay:
      built = m_host->makeOverlayResult(*info, c.overlayClick.get(), nullptr);
      break;
    case MapGestureSelectedTypeWia:
      built = m_host->makeOverlayResult(*info, nullptr, c.wia.get());
      break;
    // Interesting and overlay POIs build no record, so like a miss they end in the empty record
    // and the type None.
    default:
      break;
  }
  VELD_LOGI(kGestureTag, "[this=%p]selectedType:%d bIsClicked:%d", static_cast<void*>(this), static_cast<int>(type),
            built != nullptr ? 1 : 0);
  if (built == nullptr) {
    *result = m_host->makeEmptyResult(*info);
    return MapGestureSelectedTypeNone;
  }
  *result = built;
  return type;
}

}  // namespace veld
