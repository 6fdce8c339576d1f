// The touch selection of a smart-map view: a tap asks every scene of the
// view, the view's component manager and its label scene for the object
// under the finger, keeps the best candidate and turns it into the tap
// result (veld::MapPoi) with its identity, positions, types, the extend
// information JSON (styles, properties, events, keys) and the map-events
// JSON that the message proxy later acts on. The object keeps no state.
//
// Threads: the view's logic thread (the tap resolution).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/base_api/map_poi.h"
#include "smartmap/service/smart_click_data.h"
#include "smartmap/service/smart_map_controller.h"

namespace smartmap {

// The pick mode of taps and of the package scene's clone pick.
inline constexpr int32_t kTouchPickModeTap = 2;
inline constexpr int32_t kTouchPickModePackage = 5;
// The smart POI types: a scene object, and the open-layer clicks (a point,
// a line, an area).
inline constexpr int32_t kSmartPoiTypeObject = 7;
inline constexpr int32_t kSmartPoiTypeOpenLayerPoint = 4;
inline constexpr int32_t kSmartPoiTypeOpenLayerLine = 5;
inline constexpr int32_t kSmartPoiTypeOpenLayerArea = 6;
// The sub-layer whose open-layer point clicks carry no POI id.
inline constexpr int32_t kSmartSubLayerNoPoiId = 1102;
// A point's default priority and what its POI gets instead.
inline constexpr int32_t kSmartPointDefaultPriority = 400;
inline constexpr int32_t kSmartPointPoiPriority = 405;
// Longest POI name of a smart object in 16-bit units.
inline constexpr int32_t kSmartPoiNameUnits = 64;
// The POI's defaults (resetMapPoi).
inline constexpr uint8_t kSmartPoiFlagDefault = 1;
inline constexpr int32_t kSmartPoiStateDefault = -1;
// Business kinds of the two business paths and the item flags they test.
inline constexpr int32_t kSmartBusinessKindFirst = 3;
inline constexpr int32_t kSmartBusinessKindSecond = 6;
inline constexpr uint16_t kSmartBusinessFlagFirst = 1u << 3;
inline constexpr uint16_t kSmartBusinessFlagSecond = 1u << 4;
// Names of the event tables.
inline constexpr char kSmartEventClickDivId[] = "smartmap_clickDivId";
inline constexpr char kSmartEventCloseButton[] = "smart_closebutton";
inline constexpr char kSmartEventClickPreserved[] = "smart_clickPreserved";
inline constexpr char kSmartEventCloseDiv[] = "smart_closeDiv";
inline constexpr char kSmartPropertyImmersive[] = "immersiveEntrace";
inline constexpr char kSmartPropertyCardInfo[] = "cardInfo";
inline constexpr char kSmartStylePairHighlight[] = "highlight";
// World level of POI positions.
inline constexpr int32_t kSmartPoiWorldLevel = 20;

// What the touch selection needs of its view.
class SmartTouchHost {
 public:
  virtual ~SmartTouchHost() = default;
  // The view's smart-map controller (its scenes by guid); null: none.
  virtual CZvSmartMapController* controller() = 0;
  // The view's component manager: the item hit at (mode, x, y).
  virtual veld::MapDataPtr componentPick(int32_t mode, float x, float y) = 0;
  // The label scene's smart-map label picker.
  virtual veld::MapDataPtr labelPick(int32_t x, int32_t y, int32_t radius) = 0;
  // The view's camera: screen to world (level 20) and back; false without
  // a camera.
  virtual bool screenToWorld(float x, float y, double& wx, double& wy) = 0;
  virtual bool worldToScreen(double wx, double wy, double wz, float& x, float& y) = 0;
  // The view's tagged tap values (position, feature code, id); false when
  // the view has none.
  virtual bool setTapValues(const double lonLatHeight[3], const std::string& featureCode, const std::string& id) = 0;
  // The view's POI-click filter.
  virtual bool isPoiClickFiltered(int32_t first, int32_t second) = 0;
};

class CZvSmartMapGestureImpl {
 public:
  // The POI of the best candidate at (x, y), owned by the caller; null
  // without a host, scenes or candidate. `isClosed` is set when the map
  // events close a card, `*result` to 1 when a POI was filled.
  std::unique_ptr<veld::MapPoi> onTouchToSelectRenderObjs(SmartTouchHost* host, const std::vector<int32_t>& guids,
                                                          int32_t x, int32_t y, int32_t radius, std::string& mapEvents,
                                                          bool& isClosed, int32_t* result);
  // The candidate that wins (the last in the candidate order); null for
  // none.
  static const ClickData* chooseCandidate(std::vector<ClickData>& candidates);
  void fillMapPoi(const ClickData& click, veld::MapPoi* poi, SmartTouchHost* host, float x, float y,
                  const std::vector<int32_t>& guids, std::string& mapEvents, bool& isClosed, int32_t* result);
  std::string getExtendInfo(const ClickData& click, int32_t subType, uint8_t& immersive);
  std::string getMapEventInfo(const veld::MapDataPtr& item, bool& isClosed);
  // The package scene's pick of one scene (mode 5); false on no hit.
  bool pickInScene(SmartTouchHost* host, SmartSceneNode* scene, veld::MapPoi* poi, int32_t x, int32_t y,
                   int32_t radius);
  static int32_t subTypeOf(const veld::MapData* item);
  static void resetMapPoi(veld::MapPoi* poi);
};

class SmartCloneHost;
class CZvSmartMapCloneObject;

// The package scene's clone pick: the placemark touched in the package
// scene of `node` (mode 5) gives the clone its registry already holds, or
// a new clone of its standard card (with a copy of the touch's POI) that
// joins the registry, which the scene gets on its first pick. Empty when
// nothing was touched, the node holds no package scene, or the touched
// component is no standard card.
std::shared_ptr<CZvSmartMapCloneObject> PickPackageClone(CZvSmartMapGestureImpl& gesture, SmartTouchHost* host,
                                                         SmartCloneHost* cloneHost, SmartSceneNode* node, int32_t x,
                                                         int32_t y, int32_t radius);

}  // namespace smartmap
