// Behaviour tracking of the map.
//
// - The host's behaviour tracker: a process-wide hook the application layer
//   may install (IBehaviorTracker::Install). Without one, or while it is
//   disabled, no record is built.
// - The tap records: taps and long presses on POIs, overlays, smart-map
//   content and empty map, the user's skin choice and taps on route POIs
//   become an event name and a flat key/value record handed to the tracker.
// - The behaviour-log channel of map-core layers and views: behaviour
//   records (three texts and two values) passed on to the sink the host
//   installed.
// - The statistics messages (map generation, show-map, first frame, ES 3,
//   screenshot), which this engine writes to its log.
//
// Threads: the tap records run on the view's logic thread and call the
// tracker synchronously there. The sink of the behaviour-log channel may be
// used from any thread (one lock; the sink is called outside it). The
// tracker and the view-text source are installed once at start (or by a
// test) and read without a lock afterwards.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/param/map_mode_state.h"
#include "qtk/lock.h"

namespace qtk {
namespace dyobj {
class Dyobj;
}  // namespace dyobj
}  // namespace qtk

namespace veld {

class IMapView;
struct ExposureNoteInfo;

// One behaviour record: text keys to text values, one value per key.
using TrackRecord = std::map<std::string, std::string>;

// The host's behaviour tracker.
class IBehaviorTracker {
 public:
  virtual ~IBehaviorTracker() = default;
  // False: no record is built.
  virtual bool isEnabled() = 0;
  // The tap, skin and route-POI records.
  virtual void trackAction(const std::string& eventName, const TrackRecord& record) = 0;
  // The exposure records and SendEvent.
  virtual void trackExposure(const std::string& eventName, const TrackRecord& record) = 0;

  // The installed tracker (null: none).
  static IBehaviorTracker* Installed();
  // Installs `tracker` (not owned; null removes it).
  static void Install(IBehaviorTracker* tracker);
  // The installed tracker when it is enabled, else null.
  static IBehaviorTracker* Active();
};

// Event names of the records.
inline constexpr char kTrackEventPrefix[] = "orvo.";
inline constexpr char kTrackEventMapClick[] = "orvo.P00063.0.mapClick";
inline constexpr char kTrackEventUserSet[] = "orvo.P00063.0.mapUserSet";
inline constexpr char kTrackEventAigcClickPoi[] = "orvo.P00063.0.aigcClickPoi";
// The second POI record goes under "orvo." + page id + this suffix.
inline constexpr char kTrackEventPoiShowClickSuffix[] = ".map_poi.show&click";
// Function code of a blank tap.
inline constexpr char kTrackFunctionBlank[] = "QXT100098";

// Gesture types of the tap records.
inline constexpr int32_t kTrackGestureLongPress = 7;
inline constexpr int32_t kTrackGestureClick = 8;

// POI types whose taps the smart-map record covers.
inline constexpr int32_t kTrackSmartPoiTypeA = 4;
inline constexpr int32_t kTrackSmartPoiTypeB = 7;
inline constexpr int32_t kTrackSmartPoiTypeC = 10;

// Value state holding the host's current page id.
inline constexpr int32_t kTrackPageIdState = 31;

// What the tap records read of a tapped POI (base-map, smart-map,
// immersive or overlay POI). The gesture code fills it from its POI record
// and copies `functionKey` back afterwards: a record sets an empty one to
// kDefaultFunctionCode.
struct TrackPoiInfo {
  std::string poiId;
  std::string functionKey;
  // Level-20 world position.
  int32_t mapx = 0;
  int32_t mapy = 0;
  int32_t poiType = 0;
  int32_t subType = 0;
  int32_t entityType = 0;
  int32_t renderPriority = 0;
  bool isFocus = false;
  bool isExposured = false;
  std::string featureCode;
  int32_t mainKey = 0;
  int32_t subKey = 0;
  int32_t styleState = 0;
  std::string extendParam;
  int32_t operationFlag = 0;
  // The smart-map info text (JSON).
  std::string info;
  // The tap position in degrees (set by the gesture code).
  double clickLon = 0.0;
  double clickLat = 0.0;
};

// What the tap records read of an overlay tap (a click info). As for POIs,
// `functionCode` is copied back by the caller.
struct TrackOverlayInfo {
  int64_t overlayGuid = -1;
  int32_t itemGuid = -1;
  int32_t markerIndex = -1;
  int32_t areaId = -1;
  int32_t overlayType = 28;
  int32_t overlaySubType = -1;
  int32_t overlayMainPrio = 0;
  int32_t overlaySubPrio = -1;
  int64_t itemType = -1;
  bool canClickPassed = true;
  std::string featureCode;
  std::string functionCode;
  std::string trackEvent;
  std::string extendParam;
  double clickLon = 0.0;
  double clickLat = 0.0;
};

// A route card that an interesting POI belongs to.
struct TrackRouteInfo {
  std::string trackInfo;
  // The route's "aigc_route_id" entry; empty when absent.
  std::string routeId;
};

// Reads a smart events text (the host's JSON): whether a "mapEvents" entry
// closes a card, and the card id of the last card event (-1: none).
// Invalid JSON reads as no events.
void ReadSmartMapEvents(const std::string& events, bool* closed, int64_t* cardId);

// One behaviour record of the behaviour-log channel.
struct BehaviorLogRecord {
  int32_t engineId = 0;
  std::string first;
  std::string second;
  std::string third;
  int32_t valueA = 0;
  int32_t valueB = 0;
};

class EventTrackManager {
 public:
  using Sink = std::function<void(const BehaviorLogRecord& record)>;
  // Gives the version text of the view's current style and the skin style
  // text of its user parameters (the view side installs it; without it
  // both values are empty).
  using ViewTextSource = std::function<void(IMapView* view, std::string* styleVersion, std::string* skinStyle)>;

  static EventTrackManager& Instance();

  // --- tap records (logic thread) ------------------------------------------

  // A tap or long press that selected nothing at screen point (x, y).
  static void OnGestureBlank(IMapView* view, int32_t gestureType, float x, float y);
  // An overlay tap: "mapClick", then the click's `trackEvent` when set.
  static void OnGestureOverlay(IMapView* view, TrackOverlayInfo* info, int32_t gestureType);
  // A base-map POI tap: "mapClick", then the page's "map_poi.show&click".
  static void OnGesturePoi(IMapView* view, TrackPoiInfo* poi, int32_t gestureType);
  // Smart, immersive and overlay POIs (types 4, 7 and 10 with an info
  // text); `events` is the smart events text.
  static void OnGestureSmartMap(IMapView* view, TrackPoiInfo* poi, int32_t gestureType, const std::string& events);
  // The view's skin was set.
  static void OnUserSkinSet(IMapView* view, const std::string& skinFrom, const std::string& skinStyle);
  // A tap on an interesting POI of a route card (`route` null: no record).
  static void OnAigcClickPoi(IMapView* view, const std::string& poiId, const TrackRouteInfo* route, int64_t timeMs);
  // A label's record under "orvo." + first + "." + middle + "." + last.
  static void SendEvent(const std::string& middle, const std::string& last, const std::string& first,
                        const TrackRecord& record);

  // --- exposure records (logic thread) --------------------------------------

  // Writes note `index` of an exposure record into `object`.
  using ExposureNoteWriter = std::function<void(size_t index, qtk::dyobj::Dyobj& object)>;

  // The POI notes under `eventName` (nothing without a name), in records of
  // at most 32 notes, with the view's recommendation figures.
  static void SendExposurePoiInfo(IMapView* view, const std::string& eventName,
                                  const std::vector<const ExposureNoteInfo*>& notes, const MapModeState& modeState);
  // `count` overlay notes written by `writer`, in records of at most 32.
  static void SendExposureOverlayInfo(IMapView* view, const std::string& eventName, size_t count,
                                      const ExposureNoteWriter& writer, const MapModeState& modeState);

  // The common values of a view's records: "styleversion", "mapMode",
  // "mapState", "mapTime", "scale", "tilt", "center_lon", "center_lat",
  // "currPageId", "engineId", "skinStyle".
  static void AddCommonValues(IMapView* view, TrackRecord* record);
  // The tap point (x, y) in degrees, through the camera's level-20 pixels;
  // false (outputs untouched) without a posture.
  static bool ScreenToDegrees(IMapView* view, float x, float y, double* lon, double* lat);
  static void SetViewTextSource(ViewTextSource source);

  // --- behaviour-log channel (any thread) ----------------------------------

  // The host's sink (empty: none; records are then dropped).
  void setSink(Sink sink);
  // Hands the record to the sink; false when none is installed.
  // Placeholder: the engine has no behaviour-log uploader of its own; only
  // an installed sink receives records.
  bool onSendBehaviorLog(int32_t engineId, const std::string& first, const std::string& second,
                         const std::string& third, int32_t valueA, int32_t valueB);

  // --- statistics messages (log only) --------------------------------------

  // A fluency record of the view `engineId` (map generation).
  static void SendGenerateMapInfo(int32_t engineId, const std::string& text);
  // The show-map record of the view `engineId`.
  static void SendShowMapInfo(int32_t engineId, const std::string& text);
  // "ES3:TRUE,%d" or "ES3:FALSE".
  static void SendES3Info(int32_t engineId, const std::string& text);
  // "text:%lu" with the first-frame time in milliseconds.
  static void SendFirstFrameDuration(int32_t engineId, const std::string& text);
  // The screenshot text, logged when boolean state 340 of the view is set
  // (`stateSet`), then through YqBehaviorLog::send.
  static void SendScreenShotInfo(int32_t engineId, const std::string& text, bool stateSet);
  // The common tail of the statistics messages; delivers nothing.
  static void onSendBehaviorLog(int32_t engineId, int32_t channel);

 private:
  mutable qtk::Mutex m_mutex;
  std::shared_ptr<Sink> m_sink;  // guarded by m_mutex
};

// The behaviour log of screenshots: logged, nothing delivered.
class YqBehaviorLog {
 public:
  static bool send(int32_t type, const std::string& pageId, const std::string& buttonId, const std::string& params);
};

// Behaviour-log channel of the statistics messages.
inline constexpr int32_t kBehaviorLogChannel = 1;
// Boolean view state that lets screenshot texts through.
inline constexpr int32_t kBoolStateScreenShotTrack = 340;

}  // namespace veld
