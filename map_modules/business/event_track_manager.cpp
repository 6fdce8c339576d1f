/*
 * Taps, skin choices and route taps become flat text records that go synchronously to the
 * installed behaviour tracker. A typical tap function checks its pointers, fetches the tracker
 * through Active(), starts from AddCommonValues, adds its own keys and sends one or two events.
 * The tracker pointer and the view-text source are process-wide, so they must be installed before
 * the first record that should use them. The behaviour-log channel is separate: it keeps a sink
 * under a lock and does not use the tracker. The statistics functions end in the log.
 */
#include "map_modules/business/event_track_manager.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/track_utilities.h"
#include "qtk/dyobj.h"
#include "qtk/geo_converter.h"
#include "render/base/state_machine.h"

namespace veld {

namespace {

constexpr char kTrackTag[] = "maps";
constexpr char kSmartTag[] = "smart";

// Values of the "action" key.
constexpr char kActionClick[] = "click";
constexpr char kActionClickEmpty[] = "clickEmpty";
constexpr char kActionLongPress[] = "longPress";
constexpr char kActionLongPressEmpty[] = "longPressEmpty";
constexpr char kActionClose[] = "close";
constexpr char kEntityTypeBase[] = "0";
constexpr char kFeatureCodeOverlayPrefix[] = "Overlay_";
constexpr char kAigcOperation[] = "clickPoi";

// Smart-map events that close a card, and the card-id event.
constexpr char kSmartEventClickDiv[] = "smartmap_clickDivId";
constexpr char kSmartEventClickCard[] = "smartmap_clickCardId";
constexpr char kSmartCloseButton[] = "smart_closebutton";
constexpr char kSmartCloseWord[] = "close";
// Doubles as the reported value: a smart-map record without a card event carries this number under
// "cardId".
constexpr int64_t kSmartNoCard = -1;

// The statistics channels' screenshot entry.
constexpr char kScreenShotPageId[] = "P00063";
constexpr char kScreenShotButtonId[] = "D106";

// Not owned, so whoever installs a tracker must keep it alive while records may still use it. The
// release store and acquire load make a tracker's construction visible to a thread that sees the
// pointer.
std::atomic<IBehaviorTracker*> g_tracker{nullptr};

// Built on first use, so installing a source does not depend on the initialization order of other
// globals. The reference serves for both reading and assigning, and no lock guards it.
EventTrackManager::ViewTextSource& TextSource() {
  static EventTrackManager::ViewTextSource source;
  return source;
}

// Fixed notation with six decimals, so 121.5 becomes "121.500000". The buffer leaves ample room
// for degrees and zoom levels; snprintf would cut a longer text rather than overrun it.
std::string SixDigits(double value) {
  char text[64];
  snprintf(text, sizeof text, "%.6f", value);
  return text;
}

// Keys 12 and 3 joined by '-' give "12-3".
std::string StyleText(int32_t mainKey, int32_t subKey, char join) {
  return TrackDecimal(mainKey) + join + TrackDecimal(subKey);
}

// Reads the state at the moment of the call and gives an empty text without a state machine. The
// view must not be null.
std::string CurrentPageId(IMapView* view) {
  std::string page;
  vitrel::StateMachine* states = view->getStateMachine();
  if (states != nullptr) ReadTextState(*states, kTrackPageIdState, &page);
  return page;
}

// Kept apart from the camera values because the skin record needs the mode but not the camera.
void AddModeValues(IMapView* view, TrackRecord* record) {
  const MapModeState mode = view->getMapModeTimeState(false);
  (*record)["mapMode"] = TrackDecimal(mode.mapMode);
  (*record)["mapState"] = TrackDecimal(mode.mapState);
  (*record)["mapTime"] = TrackDecimal(mode.mapTime);
}

// Callers without a position pass a default Entry, so the three keys are present either way.
void AddAdminCodes(const AdcodeStatus::Entry& codes, TrackRecord* record) {
  (*record)["regionCode"] = TrackDecimal(codes.country);
  (*record)["cityAdCode"] = TrackDecimal(codes.city);
  (*record)["adCode"] = TrackDecimal(codes.district);
}

// Whatever is not a long press counts as a click, including gesture types other than
// kTrackGestureClick.
const char* ActionOf(int32_t gestureType) {
  return gestureType == kTrackGestureLongPress ? kActionLongPress : kActionClick;
}

// A member of a parsed object as text (strings as they are, numbers and
// booleans written out); empty for anything else.
std::string MemberText(const qtk::dyobj::Dyobj& object, const char* name) {
  std::string text;
  // An absent member and a JSON null both read as empty text, so callers cannot tell them apart.
  if (!object.HasMember(name)) return text;
  const qtk::dyobj::Dyobj member = object.GetMember(name);
  if (member.Kind() == qtk::dyobj::kDyobjString) {
    member.GetString(text);
  } else if (member.Kind() != qtk::dyobj::kDyobjNull) {
    member.ToText(text);
  }
  return text;
}

}  // namespace

// --- the host's tracker -----------------------------------------------------

IBehaviorTracker* IBehaviorTracker::Installed() { return g_tracker.load(std::memory_order_acquire); }

// A record already being built keeps the pointer it loaded, so a replaced tracker has to outlive
// the calls still running on it.
void IBehaviorTracker::Install(IBehaviorTracker* tracker) { g_tracker.store(tracker, std::memory_order_release); }

// Loads the pointer once, so the null test, the enabled test and the result concern the same
// tracker even if Install runs in between. Callers likewise hold on to the result for the whole
// record.
IBehaviorTracker* IBehaviorTracker::Active() {
  IBehaviorTracker* tracker = Installed();
  return tracker != nullptr && tracker->isEnabled() ? tracker : nullptr;
}

// --- common values ----------------------------------------------------------

void EventTrackManager::SetViewTextSource(ViewTextSource source) { TextSource() = std::move(source); }

// Overwrites these keys if the record already has them. The view must not be null; the callers
// here test it first.
void EventTrackManager::AddCommonValues(IMapView* view, TrackRecord* record) {
  std::string styleVersion, skinStyle;
  // Without a source both texts stay empty, but their keys are still written.
  if (TextSource()) TextSource()(view, &styleVersion, &skinStyle);
  (*record)["styleversion"] = styleVersion;
  AddModeValues(view, record);
  float zoom = 0.0f, pitch = 0.0f;
  double lon = 0.0, lat = 0.0, height = 0.0;
  // Without a posture the camera keys are still written from the zeros above, for example
  // "0.000000" for the centre.
  if (IMapViewPosture* posture = view->getPosture()) {
    zoom = posture->getZoomLevel();
    pitch = posture->getPitchAngle();
    posture->getMapCenterLonLat(lon, lat, height);
  }
  (*record)["scale"] = ShortFloatText(zoom, kBehaviourFloatChars);
  (*record)["tilt"] = ShortFloatText(pitch, kBehaviourFloatChars);
  (*record)["center_lon"] = SixDigits(lon);
  (*record)["center_lat"] = SixDigits(lat);
  (*record)["currPageId"] = CurrentPageId(view);
  (*record)["engineId"] = TrackDecimal(view->getEngineId());
  (*record)["skinStyle"] = skinStyle;
}

// Goes from the screen point to a level-20 world pixel and from there to degrees. Also returns
// false, with the outputs untouched, when the posture cannot project the point or the view is
// null.
bool EventTrackManager::ScreenToDegrees(IMapView* view, float x, float y, double* lon, double* lat) {
  IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return false;
  double wx = 0.0, wy = 0.0;
  if (!posture->screenToP20(x, y, wx, wy)) return false;
  PixelToLonLat(kTrackWorldLevel, wx, wy, *lon, *lat);
  return true;
}

// --- tap records ------------------------------------------------------------

void EventTrackManager::OnGestureBlank(IMapView* view, int32_t gestureType, float x, float y) {
  // The guards come before the record is built, so a tap costs almost nothing while tracking is
  // off.
  if (view == nullptr) return;
  IBehaviorTracker* tracker = IBehaviorTracker::Active();
  if (tracker == nullptr) return;
  TrackRecord record;
  AddCommonValues(view, &record);
  // A blank tap carries no page id.
  record.erase("currPageId");
  double wx = 0.0, wy = 0.0, lon = 0.0, lat = 0.0;
  IMapViewPosture* posture = view->getPosture();
  // The world pixel is kept here instead of calling ScreenToDegrees, because the administrative
  // codes are looked up from the pixel and not from degrees. If the projection fails the tap is
  // still reported, with zero degrees and default codes.
  const bool placed = posture != nullptr && posture->screenToP20(x, y, wx, wy);
  if (placed) PixelToLonLat(kTrackWorldLevel, wx, wy, lon, lat);
  AddAdminCodes(placed ? AdminCodesOfWorldPoint(wx, wy) : AdcodeStatus::Entry(), &record);
  record["action"] = gestureType == kTrackGestureLongPress ? kActionLongPressEmpty : kActionClickEmpty;
  record["function"] = kTrackFunctionBlank;
  record["click_lon"] = SixDigits(lon);
  record["click_lat"] = SixDigits(lat);
  tracker->trackAction(kTrackEventMapClick, record);
}

// `info` is both input and output: its function code may be filled in while the record is built.
// With no active tracker the function returns earlier and leaves it as it was.
void EventTrackManager::OnGestureOverlay(IMapView* view, TrackOverlayInfo* info, int32_t gestureType) {
  if (view == nullptr || info == nullptr) return;
  IBehaviorTracker* tracker = IBehaviorTracker::Active();
  if (tracker == nullptr) return;
  TrackRecord record;
  AddCommonValues(view, &record);
  record["entitytype"] = kEntityTypeBase;
  // Takes the address so that an empty code is replaced in `info` itself, for the caller to copy
  // back.
  record["function"] = EnsureFunctionCode(&info->functionCode);
  record["action"] = ActionOf(gestureType);
  record["overlaytype"] = TrackDecimal(info->overlayType);
  record["overlaysubtype"] = TrackDecimal(info->overlaySubType);
  record["layerpriority"] = TrackDecimal(info->overlayMainPrio);
  record["subpriority"] = TrackDecimal(info->overlaySubPrio);
  record["itemtype"] = TrackDecimal(info->itemType);
  record["canclickpassed"] = info->canClickPassed ? "1" : "0";
  record["overlayguid"] = TrackDecimal(info->overlayGuid);
  record["itemguid"] = TrackDecimal(info->itemGuid);
  record["markerindex"] = TrackDecimal(info->markerIndex);
  record["areaid"] = TrackDecimal(info->areaId);
  // The click position comes from the caller, not from a projection here.
  record["click_lon"] = SixDigits(info->clickLon);
  record["click_lat"] = SixDigits(info->clickLat);
  record["extend_param"] = info->extendParam;
  // Feature code "7" becomes "Overlay_7"; an empty code leaves the bare prefix.
  record["featureCode"] = kFeatureCodeOverlayPrefix + info->featureCode;
  tracker->trackAction(kTrackEventMapClick, record);
  // An overlay with its own event name sends the identical record a second time under that name.
  if (!info->trackEvent.empty()) tracker->trackAction(info->trackEvent, record);
}

// One tap sends two records. The values they share (encoded id, style, codes, action) are computed
// once up front, so both records agree.
void EventTrackManager::OnGesturePoi(IMapView* view, TrackPoiInfo* poi, int32_t gestureType) {
  if (view == nullptr || poi == nullptr) return;
  IBehaviorTracker* tracker = IBehaviorTracker::Active();
  if (tracker == nullptr) return;
  const std::string encodedId = PercentEncode(poi->poiId);
  const std::string style = StyleText(poi->mainKey, poi->subKey, '-');
  const AdcodeStatus::Entry codes = AdminCodesOfWorldPoint(poi->mapx, poi->mapy);
  const char* action = ActionOf(gestureType);
  TrackRecord common;
  // Collected apart from the first record because the second one takes just the mode values and
  // the page id from it.
  AddCommonValues(view, &common);

  TrackRecord first;
  // These are the keys AddCommonValues writes. A key added there reaches this record only if it is
  // added to this list too, and a key listed here but not written there would go out empty.
  for (const char* key : {"styleversion", "mapMode", "mapState", "mapTime", "scale", "tilt", "center_lon", "center_lat",
                          "currPageId", "engineId", "skinStyle"}) {
    first[key] = common[key];
  }
  first["ID"] = encodedId;
  first["entitytype"] = kEntityTypeBase;
  first["function"] = EnsureFunctionCode(&poi->functionKey);
  first["action"] = action;
  double lon = 0.0, lat = 0.0;
  // The reported position is that of the POI itself, not the finger's: it comes from the level-20
  // position and not from clickLon and clickLat.
  PixelToLonLat(kTrackWorldLevel, poi->mapx, poi->mapy, lon, lat);
  first["click_lon"] = SixDigits(lon);
  first["click_lat"] = SixDigits(lat);
  AddAdminCodes(codes, &first);
  first["poitype"] = TrackDecimal(poi->poiType);
  first["subtype"] = TrackDecimal(poi->subType);
  first["isexposured"] = poi->isExposured ? "1" : "0";
  first["openlayerfeaturecode"] = PercentEncode(poi->featureCode);
  first["style"] = style;
  first["state"] = TrackDecimal(poi->styleState);
  tracker->trackAction(kTrackEventMapClick, first);

  TrackRecord second;
  second["poiid"] = encodedId;
  second["mapMode"] = common["mapMode"];
  second["mapState"] = common["mapState"];
  second["mapTime"] = common["mapTime"];
  float zoom = 0.0f;
  // Read again from the posture because "scale" holds the shortened text, while this record writes
  // the zoom with six decimals. It stays 0 without a posture.
  if (IMapViewPosture* posture = view->getPosture()) zoom = posture->getZoomLevel();
  second["zoomer"] = SixDigits(zoom);
  second["poitype"] = first["poitype"];
  second["subtype"] = first["subtype"];
  second["style"] = style;
  second["mainkey_subkey"] = style;
  AddAdminCodes(codes, &second);
  second["action"] = action;
  second["extend_param"] = poi->extendParam;
  // The page id is part of the event name: page "P1" gives "orvo.P1.map_poi.show&click".
  tracker->trackAction(kTrackEventPrefix + common["currPageId"] + kTrackEventPoiShowClickSuffix, second);
}

// Both outputs are set first, so an early return leaves "not closed, no card"; neither pointer may
// be null. For one entry named "smartmap_clickCardId" with parameter "42", the result is not
// closed and card id 42.
void ReadSmartMapEvents(const std::string& events, bool* closed, int64_t* cardId) {
  *closed = false;
  *cardId = kSmartNoCard;
  if (events.empty()) return;
  qtk::dyobj::Dyobj parsed(new qtk::dyobj::details::DyobjAllocator());
  if (!parsed.ParseJson(events.c_str()) || parsed.Kind() != qtk::dyobj::kDyobjObject ||
      !parsed.HasMember("mapEvents")) {
    return;
  }
  const qtk::dyobj::Dyobj list = parsed.GetMember("mapEvents");
  if (list.Kind() != qtk::dyobj::kDyobjArray) return;
  for (int32_t i = 0; i < list.Size(); ++i) {
    const qtk::dyobj::Dyobj element = list.At(static_cast<uint32_t>(i));
    // An unusable entry is skipped on its own, and the entries after it still count.
    if (element.Kind() != qtk::dyobj::kDyobjObject || !element.HasMember("name") || !element.HasMember("parameter")) {
      continue;
    }
    const std::string name = MemberText(element, "name");
    // Going through MemberText lets the host send the card id as a number or as a string: 42 and
    // "42" both parse to 42. A parameter without leading digits parses to 0, which differs from
    // the -1 of no card event.
    const std::string parameter = MemberText(element, "parameter");
    // The search is case-sensitive and matches anywhere in the parameter, so "btn_close_2" closes
    // the card too. Once set, the flag is not taken back by later entries.
    if (name == kSmartEventClickDiv &&
        (parameter == kSmartCloseButton || parameter.find(kSmartCloseWord) != std::string::npos)) {
      *closed = true;
    } else if (name == kSmartEventClickCard) {
      *cardId = strtoll(parameter.c_str(), nullptr, 10);
    }
  }
}

void EventTrackManager::OnGestureSmartMap(IMapView* view, TrackPoiInfo* poi, int32_t gestureType,
                                          const std::string& events) {
  if (view == nullptr || poi == nullptr) return;
  if (poi->poiType != kTrackSmartPoiTypeA && poi->poiType != kTrackSmartPoiTypeB &&
      poi->poiType != kTrackSmartPoiTypeC) {
    return;
  }
  if (poi->info.empty()) return;
  IBehaviorTracker* tracker = IBehaviorTracker::Active();
  if (tracker == nullptr) return;
  // Logged before the "tracked" test below, so the log also shows smart-map taps that produce no
  // record.
  VELD_LOGI(kSmartTag, " smartmap placemarkID: %s ,extend: %s ,mapevents: %s\n", poi->poiId.c_str(), poi->info.c_str(),
            events.c_str());

  qtk::dyobj::Dyobj info(new qtk::dyobj::details::DyobjAllocator());
  // Text that is not a JSON object is replaced by an empty object. The member tests below then
  // work as usual and the tap ends at the missing "tracked" entry.
  if (!info.ParseJson(poi->info.c_str()) || info.Kind() != qtk::dyobj::kDyobjObject) {
    info.SetKind(qtk::dyobj::kDyobjObject);
  }
  // The content itself opts in: without a true "tracked" entry the tap is not reported.
  if (!info.HasMember("tracked") || !info.GetMember("tracked").IsTrue()) return;

  bool closed = false;
  int64_t cardId = kSmartNoCard;
  ReadSmartMapEvents(events, &closed, &cardId);

  TrackRecord record;
  AddCommonValues(view, &record);
  record["entitytype"] = TrackDecimal(poi->entityType);
  record["function"] = EnsureFunctionCode(&poi->functionKey);
  record["poitype"] = TrackDecimal(poi->poiType);
  record["subtype"] = TrackDecimal(poi->subType);
  record["renderpriority"] = TrackDecimal(poi->renderPriority);
  record["isfocus"] = poi->isFocus ? "1" : "0";
  record["isexposured"] = poi->isExposured ? "1" : "0";
  // Entries missing from the info text become empty values; the keys stay in the record.
  record["scenekey"] = MemberText(info, "scenekey");
  record["datasourceId"] = MemberText(info, "datasourceid");
  record["placemarkId"] = PercentEncode(poi->poiId);
  record["styleId"] = MemberText(info, "styleid");
  record["cardInfo"] = MemberText(info, "cardInfo");
  record["cardId"] = TrackDecimal(cardId);
  record["styleState"] = TrackDecimal(poi->styleState);
  // Positions below 1 carry no look-up.
  const bool placed = poi->mapx >= 1 && poi->mapy >= 1;
  AddAdminCodes(placed ? AdminCodesOfWorldPoint(poi->mapx, poi->mapy) : AdcodeStatus::Entry(), &record);
  // Closing a card takes precedence over the gesture, so even a long press is reported as "close".
  record["action"] = closed ? kActionClose : ActionOf(gestureType);
  record["operationFlag"] = TrackDecimal(poi->operationFlag);
  record["click_lon"] = SixDigits(poi->clickLon);
  record["click_lat"] = SixDigits(poi->clickLat);
  record["style"] = StyleText(poi->mainKey, poi->subKey, '-');
  // This id goes out unencoded, unlike "placemarkId" above, and the key is left out when the id is
  // empty.
  if (!poi->poiId.empty()) record["ID"] = poi->poiId;
  tracker->trackAction(kTrackEventMapClick, record);
}

// The skin style comes from the argument, not from the view-text source, so the record names the
// skin that the caller just set.
void EventTrackManager::OnUserSkinSet(IMapView* view, const std::string& skinFrom, const std::string& skinStyle) {
  if (view == nullptr) return;
  IBehaviorTracker* tracker = IBehaviorTracker::Active();
  if (tracker == nullptr) return;
  TrackRecord record;
  AddModeValues(view, &record);
  record["currPageId"] = CurrentPageId(view);
  record["skinFrom"] = skinFrom;
  record["skinStyle"] = skinStyle;
  tracker->trackAction(kTrackEventUserSet, record);
}

// The POI id is passed on as given, without percent-encoding.
void EventTrackManager::OnAigcClickPoi(IMapView* view, const std::string& poiId, const TrackRouteInfo* route,
                                       int64_t timeMs) {
  if (view == nullptr || route == nullptr) return;
  IBehaviorTracker* tracker = IBehaviorTracker::Active();
  if (tracker == nullptr) return;
  TrackRecord record;
  record["poi"] = poiId;
  record["trackInfo"] = route->trackInfo;
  record["route"] = route->routeId;
  record["timeStamp"] = TrackDecimal(timeMs);
  record["operation"] = kAigcOperation;
  tracker->trackAction(kTrackEventAigcClickPoi, record);
}

// The parameter order differs from the order in the name: middle "0", last "show" and first "P1"
// give "orvo.P1.0.show". The event goes to trackExposure, not trackAction.
void EventTrackManager::SendEvent(const std::string& middle, const std::string& last, const std::string& first,
                                  const TrackRecord& record) {
  IBehaviorTracker* tracker = IBehaviorTracker::Active();
  if (tracker == nullptr) return;
  tracker->trackExposure(kTrackEventPrefix + first + "." + middle + "." + last, record);
}

// --- statistics messages ----------------------------------------------------

void EventTrackManager::SendGenerateMapInfo(int32_t engineId, const std::string& text) {
  // The text ends here, in the log; the common tail receives just the engine id and the channel.
  // The three functions that follow work the same way and differ in the code they log.
  VELD_LOGI(kTrackTag, "Yq_onSendBehaviroLog[P00063-D125], message:%s", text.c_str());
  onSendBehaviorLog(engineId, kBehaviorLogChannel);
}

void EventTrackManager::SendShowMapInfo(int32_t engineId, const std::string& text) {
  VELD_LOGI(kTrackTag, "Yq_onSendBehaviroLog[P00063-D126], message:%s", text.c_str());
  onSendBehaviorLog(engineId, kBehaviorLogChannel);
}

void EventTrackManager::SendES3Info(int32_t engineId, const std::string& text) {
  VELD_LOGI(kTrackTag, "Yq_onSendBehaviroLog[P00063-D001], message:%s", text.c_str());
  onSendBehaviorLog(engineId, kBehaviorLogChannel);
}

void EventTrackManager::SendFirstFrameDuration(int32_t engineId, const std::string& text) {
  VELD_LOGI(kTrackTag, "Yq_onSendBehaviroLog[P00063-B005], message:%s", text.c_str());
  onSendBehaviorLog(engineId, kBehaviorLogChannel);
}

// The caller reads the view's state and passes it in. This message takes its own way through
// YqBehaviorLog::send, whose result is ignored, instead of the common tail.
void EventTrackManager::SendScreenShotInfo(int32_t engineId, const std::string& text, bool stateSet) {
  if (!stateSet) return;
  VELD_LOGI(kTrackTag, "Yq_onSendBehaviroLog[P00063-D106], message:%s", text.c_str());
  YqBehaviorLog::send(engineId, kScreenShotPageId, kScreenShotButtonId, text);
}

// Shares its name with the six-argument member below but not its behaviour: this overload is
// static and does not touch the sink.
void EventTrackManager::onSendBehaviorLog(int32_t engineId, int32_t channel) {
  VELD_LOGI(kTrackTag, "[engineid=%d]onSendBehaviroLog, channel:%d", engineId, channel);
}

// The result is true in all cases. The screenshot message passes its engine id as `type`.
bool YqBehaviorLog::send(int32_t type, const std::string& pageId, const std::string& buttonId,
                         const std::string& params) {
  VELD_LOGI(kTrackTag, "type:{%d} pageId:{%s} buttonId:{%s} params:{%s}", type, pageId.c_str(), buttonId.c_str(),
            params.c_str());
  return true;
}

// --- behaviour-log channel --------------------------------------------------

EventTrackManager& EventTrackManager::Instance() {
  // Initialization of a local static is thread-safe, which the channel needs because its first
  // call may come from any thread.
  static EventTrackManager manager;
  return manager;
}

void EventTrackManager::setSink(Sink sink) {
  // An empty function becomes a null pointer, so senders have a single test for "no sink". The
  // allocation happens before the lock is taken.
  std::shared_ptr<Sink> made = sink ? std::make_shared<Sink>(std::move(sink)) : nullptr;
  qtk::AutoLock lock(&m_mutex);
  m_sink = std::move(made);
}

bool EventTrackManager::onSendBehaviorLog(int32_t engineId, const std::string& first, const std::string& second,
                                          const std::string& third, int32_t valueA, int32_t valueB) {
  // The local reference keeps the sink alive through the call even if setSink replaces it
  // meanwhile. Since the call is made outside the lock, a sink may itself use this channel or
  // setSink without deadlock; a replaced sink may still receive a record that was under way.
  std::shared_ptr<Sink> sink;
  {
    qtk::AutoLock lock(&m_mutex);
    sink = m_sink;
  }
  if (!sink) return false;
  BehaviorLogRecord record;
  record.engineId = engineId;
  record.first = first;
  record.second = second;
  record.third = third;
  record.valueA = valueA;
  record.valueB = valueB;
  (*sink)(record);
  // Says that a sink was called, not that the record was delivered anywhere.
  return true;
}

}  // namespace veld
