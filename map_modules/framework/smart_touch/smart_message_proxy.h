// The interface message proxy of a smart-map view: it turns what the host
// hands the smart map as text into calls on the controller, a scene and
// the view's camera-posture messages. A tap on a smart POI closes cards or
// card sections when its events ask for it, marks the placemark as the
// selected one and runs the listed map events (camera moves, highlights,
// recorded clicks, tween actions, immersive notices); content pushed into a
// scene applies its merge rule, animations and feedback. The proxy keeps
// nothing between calls.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <string>

#include "map_modules/base_api/map_poi.h"
#include "qtk/dyobj.h"
#include "smartmap/service/smart_map_controller.h"
#include "smartmap/smart_posture.h"
#include "smartmap/smart_scene_records.h"

namespace smartmap {

// Posture attribute masks of the proxy's posture messages.
inline constexpr int32_t kProxyPostureCenterZoom = 5;
inline constexpr int32_t kProxyPostureCenter = 1;
inline constexpr int32_t kProxyPosturePitch = 128;
// Scene event of a tween moved to the tapped marker.
inline constexpr int32_t kProxySceneEventMoveTween = 10004;
// The card placemark's sub-type.
inline constexpr int32_t kProxyCardSubType = 4;
// The label refresh source of the proxy's changes.
inline constexpr int32_t kProxyLabelRefreshSource = 1;
// Map events the proxy handles.
inline constexpr char kProxyEventZoomTo[] = "smart_zoomTo";
inline constexpr char kProxyEventCamera[] = "smart_camera";
inline constexpr char kProxyEventMoveTo[] = "smart_moveTo";
inline constexpr char kProxyEventHighlight[] = "smart_highlight";
inline constexpr char kProxyEventRecordClick[] = "smart_recordClick";
inline constexpr char kProxyEventPlayTween[] = "smart_playTween";
inline constexpr char kProxyEventNotifyImmersive[] = "smart_clickNotifyImmersive";
inline constexpr char kProxyEventClickDivId[] = "smartmap_clickDivId";
inline constexpr char kProxyEventClickCardId[] = "smartmap_clickCardId";
inline constexpr char kProxyEventCloseDiv[] = "smart_closeDiv";
inline constexpr char kProxyCloseButton[] = "smart_closebutton";
inline constexpr char kProxyRecordSceneKey[] = "kvdb_scenekey";

// The view services the proxy reaches.
class SmartProxyHost {
 public:
  virtual ~SmartProxyHost() = default;
  // The host-message sink's posture operation; false without a sink.
  virtual bool postPosture(uint32_t engineId, const veld::SmartPostureDesc& posture) = 0;
  // The smart-grid render objects' selected alias; false without the
  // service.
  virtual bool setSelectedAliasId(const std::string& placemarkId) = 0;
  // The immersive-click service; false without it.
  virtual bool notifyImmersiveClick(const std::string& poiId) = 0;
};

class CZvSmartMapInterfaceMessageProxy {
 public:
  // True when a close-card tap or a map event took effect.
  bool handleSelectedPoi(const veld::MapPoi* poi, const std::string& mapEvents, SmartProxyHost* host,
                         CZvSmartMapController* controller, uint32_t engineId);
  bool handleCloseCardEvent(const qtk::dyobj::Dyobj& events, CZvSmartMapController* controller, uint32_t engineId,
                            const std::string& sceneKey, const std::string& dataSourceId,
                            const std::string& featureCode, const std::string& placemarkId);
  bool handleMapEvents(const qtk::dyobj::Dyobj& events, SmartProxyHost* host, const std::string& sceneKey,
                       CZvSmartMapController* controller, const std::string& placemarkId);
  // The scene-independent pass over the zoom-to events.
  bool handleZoomToEvents(const qtk::dyobj::Dyobj& events, SmartProxyHost* host, uint32_t engineId);
  void handleMapPostureUpdate(SmartProxyHost* host, uint32_t engineId, const std::string& sceneKey, int32_t mask,
                              float zoomLevel, const double mapCenter[3]);
  void handleMapPostureUpdate(SmartProxyHost* host, uint32_t engineId, const std::string& sceneKey, int32_t mask,
                              CZvSmartMapPostureData& posture);
  void notifyImmersiveClick(SmartProxyHost* host, const std::string& poiId);
  // Applies a content text to a scene; `controller` refreshes the labels.
  // True when something of it took effect: its merge rule reached a
  // placemark, its animations were taken, or its feedback was posted.
  bool setKMLContent(SmartSceneNode* scene, CZvSmartMapController* controller, uint32_t guid,
                     const std::string& kmlJson);
  // The selected-content hook of a command without a scene key: nothing.
  void defaultSelection() {}
};

}  // namespace smartmap
