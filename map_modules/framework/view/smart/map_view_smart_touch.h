// The view's side of its smart map's touch handling: the touch selection's
// and the message proxy's host over the view's smart-map controller, its
// dynamic scene's components, its camera, tap values and POI-click filter.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "labels/manager/sources/smart_map_label_component.h"
#include "map_modules/framework/smart_touch/smart_clone_registry.h"
#include "map_modules/framework/smart_touch/smart_map_gesture.h"
#include "map_modules/framework/smart_touch/smart_message_proxy.h"
#include "smartmap/service/smart_interface.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

class IMapViewOwner;
class MapViewSmartScenes;

// Value states the view's selector and the smart map's taps write for a
// picked point: its anchor (longitude, latitude, height), the source text
// and the POI id.
inline constexpr int32_t kSelectorValueAnchor = 38;
inline constexpr int32_t kSelectorValueSource = 39;
inline constexpr int32_t kSelectorValuePoiId = 40;

// What the touch side reads of the view's smart map (MapViewSmartController,
// which the view's resources own): the smart-map controller, and the smart
// scenes when they exist (null before the first scene).
class IMapViewSmartSide {
 public:
  virtual smartmap::CZvSmartMapController* controller() = 0;
  virtual MapViewSmartScenes* existingScenes() const = 0;

 protected:
  ~IMapViewSmartSide() = default;
};

class MapViewSmartTouch : public smartmap::SmartTouchHost, public smartmap::SmartProxyHost {
 public:
  // `view` outlives this object.
  explicit MapViewSmartTouch(IMapViewOwner* view) : m_view(view) {}

  // smartmap::SmartTouchHost
  smartmap::CZvSmartMapController* controller() override;
  MapDataPtr componentPick(int32_t mode, float x, float y) override;
  // The label scene's smart-map label picker: the kept smart-map label
  // under the point (null when none is hit).
  MapDataPtr labelPick(int32_t x, int32_t y, int32_t radius) override;
  bool screenToWorld(float x, float y, double& wx, double& wy) override;
  bool worldToScreen(double wx, double wy, double wz, float& x, float& y) override;
  bool setTapValues(const double lonLatHeight[3], const std::string& featureCode, const std::string& id) override;
  bool isPoiClickFiltered(int32_t first, int32_t second) override;

  // smartmap::SmartProxyHost
  // The posture goes to the view's observers as the scenes' postures do
  // (false without the view's smart scenes).
  bool postPosture(uint32_t engineId, const SmartPostureDesc& posture) override;
  // The view's smart-grid render objects take the alias (false without
  // the view's smart scenes).
  bool setSelectedAliasId(const std::string& placemarkId) override;
  // The view's immersive interface takes the click; without one, false
  // (logged once).
  bool notifyImmersiveClick(const std::string& poiId) override;

  // The view's smart scenes (null before the view made them).
  MapViewSmartScenes* smartScenes() { return scenes(); }

 private:
  MapViewSmartScenes* scenes();
  IMapViewOwner* m_view;
};

// The smart-map interface's handler of selected POIs: the message proxy
// over the view's touch host and controller.
class MapViewSmartSelection : public smartmap::SmartSelectionHandler {
 public:
  // `view` outlives this object.
  explicit MapViewSmartSelection(IMapViewOwner* view) : m_view(view) {}
  bool handleSelectedPoi(const MapPoi* poi, const std::string& mapEvents) override;
  // The package scene's clone pick over the view's touch host; the clones
  // refresh the view's labels.
  std::shared_ptr<smartmap::CZvSmartMapCloneObject> pickClone(smartmap::SmartSceneNode& node, int32_t x, int32_t y,
                                                              int32_t radius) override;
  // The view's touch selection over the scenes, then the package scenes'
  // own picks.
  bool selectRenderObjs(const std::vector<int32_t>& guids, int32_t winx, int32_t winy, int32_t radius,
                        std::string& mapEvents, bool& isClicked, int32_t* outIndex,
                        std::unique_ptr<MapPoi>& poi) override;

 private:
  IMapViewOwner* m_view;
  std::unique_ptr<smartmap::SmartCloneHost> m_cloneHost;
};

// The labels of the view's smart-map scenes for the label scene's
// smart-map label component: the label items of the dynamic scene's shown
// standard cards (`shownOnly`: those whose data item is visible), and the
// smart-map labels (type kSmartMapLabelType) of the scene POIs the label
// set asks for by name: a card label named by the POI's name whose record
// name and POI id are its placemark id, stood where the point stands. The
// scene draws its POIs itself; only the POIs picked by name enter the
// label frame, so that the set can keep and highlight them.
class MapViewSmartLabelSource : public SmartMapLabelSource {
 public:
  // `view` outlives this object.
  explicit MapViewSmartLabelSource(IMapViewOwner* view) : m_view(view) {}
  void AppendLabels(bool shownOnly, std::vector<BaseLabelItemRef>* out) override;

 private:
  void AppendSceneCardLabels(vitrel::Framework* framework, bool shownOnly, std::vector<BaseLabelItemRef>* out);

  IMapViewOwner* m_view;
  std::unordered_map<int32_t, std::shared_ptr<MapComponent>> m_components;
  // The smart-map labels made for scene POIs, by placemark id.
  std::unordered_map<std::string, BaseLabelItemRef> m_sceneCards;
};

}  // namespace veld
