/*
 * Answers the smart map's touch questions for one map view: what lies under a point, where a point
 * is on screen, which POI a tap selects, and which labels the smart scenes add to the label frame.
 * MapViewSmartTouch keeps only the view pointer and looks up controller, scenes, camera and state
 * machine anew on each call, so it is built on the stack where needed and a missing link ends in
 * null or false. MapViewSmartSelection runs the gesture and message-proxy code over such a host.
 * MapViewSmartLabelSource collects the dynamic scene's components for one call, but keeps the card
 * labels it made across calls.
 */
#include "map_modules/framework/view/smart/map_view_smart_touch.h"

#include <atomic>

#include "labels/manager/sources/smart_map_label_set.h"
#include "labels/point/view_label_component.h"
#include "labels/scene/label_scene.h"
#include "labels/scene/label_scene_smart_map_host.h"
#include "map_modules/base_api/i_map_inner_env.h"
#include "map_modules/base_api/map_gesture.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/messages/map_message.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/components/map_standard_card_component.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "map_modules/framework/view/smart/map_view_smart_scenes.h"
#include "map_modules/framework/view_framework/controllers/zv_view_controlers.h"
#include "map_modules/framework/view_framework/scene_points/zv_smart_point_components.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "qtk/geo_converter.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"
#include "smartmap/dynamic_scene.h"
#include "smartmap/service/smart_map_controller.h"

namespace veld {

namespace {

constexpr const char* kTouchTag = "gesture";
// The template value of a scene POI's card label that carries its name.
constexpr const char* kSceneCardNameParam = "${poiName}";

// Follows view, framework, user parameter and control set to the camera. The first null link makes
// the result null, so both coordinate conversions below need just one test.
CZvMapCameraControl* TouchCamera(IMapViewOwner* view) {
  CZvOrvoFramework* framework = view != nullptr ? view->getFramework() : nullptr;
  CZvMapUserParameter* user = framework != nullptr ? framework->GetUserParameter() : nullptr;
  CZvCameraControlSet* set = user != nullptr ? user->getCameraControlSet() : nullptr;
  return set != nullptr ? set->mapCamera() : nullptr;
}

}  // namespace

smartmap::CZvSmartMapController* MapViewSmartTouch::controller() {
  IMapViewSmartSide* smart = m_view != nullptr ? m_view->getSmartSide() : nullptr;
  return smart != nullptr ? smart->controller() : nullptr;
}

// The hit test runs on the render framework, while the component manager is found through the user
// services, so both links are required. A view lacking either of them, or a registry without a
// dynamic scene API, gives the same empty result as a miss.
MapDataPtr MapViewSmartTouch::componentPick(int32_t mode, float x, float y) {
  vitrel::Framework* framework = m_view != nullptr ? m_view->GetMapEnv() : nullptr;
  CZvOrvoFramework* orvo = m_view != nullptr ? m_view->getFramework() : nullptr;
  CZvUserParamServices* services = orvo != nullptr ? orvo->GetUserServices() : nullptr;
  if (framework == nullptr || services == nullptr) return MapDataPtr();
  // The scene component manager through the view's service registry.
  vitrel::SmartPtr<smartmap::DynamicSceneApi> components =
      smartmap::FindDynamicSceneApi(services->serviceRegistry.get());
  if (!components) return MapDataPtr();
  return components->HitTest(framework, mode, x, y);
}

MapDataPtr MapViewSmartTouch::labelPick(int32_t x, int32_t y, int32_t radius) {
  LabelScene* labels = m_view != nullptr ? FindViewLabelScene(m_view->GetMapEnv()) : nullptr;
  BaseLabelItemRef picked;
  MapDataPtr item =
      PickSmartMapLabel(labels, static_cast<float>(x), static_cast<float>(y), static_cast<float>(radius), &picked);
  // The hit label is the tap's smart-POI selection record on the label side
  // (kept when the tap selects the smart POI).
  CZvOrvoFramework* owner = item && picked ? m_view->getFramework() : nullptr;
  // owner is null unless the picker gave both an item and its label, so a miss runs through these
  // lookups and leaves the selection records as they were. The item is returned even when there is
  // no label controller to record it.
  CZvViewControlers* controllers = owner != nullptr ? owner->GetViewControlers() : nullptr;
  if (CZvLabelControler* controller = controllers != nullptr ? controllers->GetLabelControler() : nullptr) {
    controller->GetSelectionRecords().add(kLabelSelectionSmartPoi, picked.Get());
  }
  return item;
}

// wx and wy are written only on success. The height of the converted point is dropped.
bool MapViewSmartTouch::screenToWorld(float x, float y, double& wx, double& wy) {
  CZvMapCameraControl* camera = TouchCamera(m_view);
  vitrel::Vector3d world;
  if (camera == nullptr || !camera->screenToWorld(x, y, world)) return false;
  wx = world.x;
  wy = world.y;
  return true;
}

// Like screenToWorld, this leaves its outputs untouched when it returns false, so callers must
// look at the result before using x and y.
bool MapViewSmartTouch::worldToScreen(double wx, double wy, double wz, float& x, float& y) {
  CZvMapCameraControl* camera = TouchCamera(m_view);
  vitrel::Vector3f screen;
  if (camera == nullptr || !camera->worldToScreen(vitrel::Vector3d(wx, wy, wz), screen)) return false;
  x = screen.x;
  y = screen.y;
  return true;
}

// Anchor and source are written on each successful call, the POI id only when it is not empty.
// False means that there was no state machine and nothing was written.
bool MapViewSmartTouch::setTapValues(const double lonLatHeight[3], const std::string& featureCode,
                                     const std::string& id) {
  vitrel::StateMachine* states = m_view != nullptr ? m_view->getStateMachine() : nullptr;
  if (states == nullptr) return false;
  vitrel::Value anchor;
  // The value takes the three doubles as one block of 3 * 8 = 24 bytes, in the order longitude,
  // latitude, height.
  anchor.SetBytes(lonLatHeight, 3 * sizeof(double), vitrel::kValueVec3d);
  states->SetValue(kSelectorValueAnchor, anchor);
  vitrel::Value source;
  source.SetString(featureCode);
  states->SetValue(kSelectorValueSource, source);
  if (!id.empty()) {
    vitrel::Value poiId;
    poiId.SetString(id);
    states->SetValue(kSelectorValuePoiId, poiId);
  }
  return true;
}

// Without a user parameter no click counts as filtered, so the tap goes on. Any non-zero `second`
// becomes true.
bool MapViewSmartTouch::isPoiClickFiltered(int32_t first, int32_t second) {
  CZvOrvoFramework* framework = m_view != nullptr ? m_view->getFramework() : nullptr;
  CZvMapUserParameter* user = framework != nullptr ? framework->GetUserParameter() : nullptr;
  return user != nullptr && user->IsPoiClickFiltered(first, second != 0);
}

// Asks for the scenes that exist and does not create them. Callers must expect null and treat it
// as nothing to do, as postPosture and setSelectedAliasId do by returning false.
MapViewSmartScenes* MapViewSmartTouch::scenes() {
  IMapViewSmartSide* smart = m_view != nullptr ? m_view->getSmartSide() : nullptr;
  return smart != nullptr ? smart->existingScenes() : nullptr;
}

bool MapViewSmartTouch::postPosture(uint32_t engineId, const SmartPostureDesc& posture) {
  MapViewSmartScenes* smartScenes = scenes();
  return smartScenes != nullptr && smartScenes->posture(engineId, posture);
}

// True means that the id was handed to the render object service, not that an object with this id
// was found.
bool MapViewSmartTouch::setSelectedAliasId(const std::string& placemarkId) {
  MapViewSmartScenes* smartScenes = scenes();
  if (smartScenes == nullptr) return false;
  smartScenes->renderObjectService().setSelectedAliasId(placemarkId);
  return true;
}

// The touch host lives on the stack and only for this call, so the proxy can use it while it runs
// but must not keep its address.
bool MapViewSmartSelection::handleSelectedPoi(const MapPoi* poi, const std::string& mapEvents) {
  MapViewSmartTouch touch(m_view);
  smartmap::CZvSmartMapController* controller = touch.controller();
  if (controller == nullptr) return false;
  smartmap::CZvSmartMapInterfaceMessageProxy proxy;
  return proxy.handleSelectedPoi(poi, mapEvents, &touch, controller, controller->getEngineId());
}

namespace {

// Clones refresh the labels of the view's smart scenes.
class SceneLabelRefresh : public smartmap::SmartCloneHost {
 public:
  explicit SceneLabelRefresh(IMapViewOwner* view) : m_view(view) {}
  // Looks the scenes up at each refresh, because this host is kept for as long as its selection
  // object and can be older than the scenes. Without scenes the refresh does nothing.
  void refreshLabels() override {
    MapViewSmartTouch touch(m_view);
    if (MapViewSmartScenes* scenes = touch.smartScenes()) scenes->refreshLabels();
  }

 private:
  IMapViewOwner* m_view;
};

}  // namespace

std::shared_ptr<smartmap::CZvSmartMapCloneObject> MapViewSmartSelection::pickClone(smartmap::SmartSceneNode& node,
                                                                                   int32_t x, int32_t y,
                                                                                   int32_t radius) {
  MapViewSmartTouch touch(m_view);
  smartmap::CZvSmartMapGestureImpl gesture;
  // The clone keeps its host for its life: one per view.
  if (!m_cloneHost) m_cloneHost = std::make_unique<SceneLabelRefresh>(m_view);
  // The touch host and the gesture end with this call, but the clone host stays owned by this
  // selection object. A clone gets it as a plain pointer, so the selection object has to outlive
  // the clones it hands out.
  return smartmap::PickPackageClone(gesture, &touch, m_cloneHost.get(), &node, x, y, radius);
}

// Picks in two passes: the gesture's own selection over all guids first, and the package scenes
// one by one only if that finds nothing. The first hit ends the search. poi is null when the
// method returns false after both passes.
bool MapViewSmartSelection::selectRenderObjs(const std::vector<int32_t>& guids, int32_t winx, int32_t winy,
                                             int32_t radius, std::string& mapEvents, bool& isClicked, int32_t* outIndex,
                                             std::unique_ptr<MapPoi>& poi) {
  MapViewSmartTouch touch(m_view);
  smartmap::CZvSmartMapController* controller = touch.controller();
  if (controller == nullptr) return false;
  smartmap::CZvSmartMapGestureImpl gesture;
  poi = gesture.onTouchToSelectRenderObjs(&touch, guids, winx, winy, radius, mapEvents, isClicked, outIndex);
  if (poi != nullptr) return true;
  // Nothing of the tap candidates: the package scenes' own picks, in
  // scene order.
  for (int32_t guid : guids) {
    smartmap::SmartSceneNode* node = controller->findSceneByGuid(guid);
    // Guids without a scene and scenes of other types are passed over. With guids {7, 9, 12},
    // where 7 has no scene and 9 is not a package scene, only 12 is tried.
    if (node == nullptr || node->config().sceneType != smartmap::kSceneTypePackage) continue;
    // Each candidate scene gets a fresh, reset MapPoi, so values left by a failed pick cannot
    // reach the next one. The caller's poi is set only after a hit.
    auto picked = std::make_unique<MapPoi>();
    smartmap::CZvSmartMapGestureImpl::resetMapPoi(picked.get());
    if (!gesture.pickInScene(&touch, node, picked.get(), winx, winy, radius)) continue;
    if (outIndex != nullptr) *outIndex = 1;
    poi = std::move(picked);
    return true;
  }
  return false;
}

bool MapViewSmartTouch::notifyImmersiveClick(const std::string& poiId) {
  IMapInnerEnv* env = m_view != nullptr ? m_view->getInnerEnv() : nullptr;
  IMapImmersive* immersive = env != nullptr ? env->getImmersive() : nullptr;
  if (immersive == nullptr) {
    static std::atomic<bool> logged{false};
    // exchange returns the previous value, so even with several threads only the first caller sees
    // false and logs. The flag is static and thus shared by all views: one line per process, not
    // per view.
    if (!logged.exchange(true)) {
      VELD_LOGI(kTouchTag, "immersive click of poi %s: the view has no immersive interface", poiId.c_str());
    }
    return false;
  }
  return immersive->clickPoi(poiId);
}

// Appends to `out` without clearing it, so labels already gathered by the caller stay. Standard
// cards come first, then the labels of scene POIs picked by name.
void MapViewSmartLabelSource::AppendLabels(bool shownOnly, std::vector<BaseLabelItemRef>* out) {
  vitrel::Framework* framework = m_view != nullptr ? m_view->GetMapEnv() : nullptr;
  vitrel::SceneManager* manager = framework != nullptr ? framework->GetSceneManager() : nullptr;
  if (manager == nullptr || out == nullptr) return;
  vitrel::SmartPtr<vitrel::Scene> scene = manager->FindScene(kViewDynamicSceneId);
  // dynamic_cast of a null pointer gives null, so a missing scene and a scene of another type both
  // end at the next test.
  auto* dynamic = dynamic_cast<smartmap::DynamicScene*>(scene.Get());
  if (dynamic == nullptr) return;
  m_components.clear();
  dynamic->manager().CollectLabelComponents(m_components);
  for (const auto& entry : m_components) {
    auto* card = dynamic_cast<MapStandardCardComponent*>(entry.second.get());
    BaseLabelItem* label = card != nullptr ? card->getLabelItem() : nullptr;
    if (label == nullptr) continue;
    const MapData* item = card->getData();
    // With shownOnly a card without a data item counts as hidden. Without shownOnly its label is
    // taken all the same.
    if (shownOnly && (item == nullptr || !item->isVisible())) continue;
    out->push_back(BaseLabelItemRef(label));
  }
  AppendSceneCardLabels(framework, shownOnly, out);
  // AppendSceneCardLabels reads m_components, so the list may be emptied only after it. Clearing
  // it here gives up the shared ownership, and components the scene has dropped are not held until
  // the next call.
  m_components.clear();
}

// Expects m_components to be filled by AppendLabels. A label is made once per placemark id, kept
// in m_sceneCards and only placed anew on later calls, so the label set meets the same object each
// time.
void MapViewSmartLabelSource::AppendSceneCardLabels(vitrel::Framework* framework, bool shownOnly,
                                                    std::vector<BaseLabelItemRef>* out) {
  LabelScene* labels = FindViewLabelScene(framework);
  SmartMapLabelSet* set = labels != nullptr ? labels->GetSmartMapLabelSet() : nullptr;
  IStandardCardLabels* maker = StandardCardLabelsOf(framework);
  // The labels of names the set no longer asks for go.
  for (auto it = m_sceneCards.begin(); it != m_sceneCards.end();) {
    // erase returns the next entry, which is why the loop header has no increment. If the cache
    // holds A and B and the set selects only B, A goes and B stays; without a set all entries go.
    it = set != nullptr && set->isSelected(it->first) ? std::next(it) : m_sceneCards.erase(it);
  }
  // This test comes after the clean-up above, so that an empty selection still releases the labels
  // made earlier.
  if (set == nullptr || maker == nullptr || set->selectedCount() == 0) return;
  vitrel::StateMachine* states = framework->GetStateMachine();
  // The cast drops the fraction, so zoom 16.8 becomes level 16; -1 stands for no state machine.
  // The level is used only when a label is created.
  const int32_t level = states != nullptr ? static_cast<int32_t>(states->GetFloat(vitrel::kFloatStateZoom)) : -1;
  for (const auto& entry : m_components) {
    auto* point = dynamic_cast<ScenePointComponent*>(entry.second.get());
    const MapData* item = point != nullptr ? point->getData() : nullptr;
    if (item == nullptr || item->placemarkId.empty() || !set->isSelected(item->placemarkId)) continue;
    if (shownOnly && !item->isVisible()) continue;
    BaseLabelItemRef& label = m_sceneCards[item->placemarkId];
    if (!label) {
      // The POI's card as the view's standard cards make theirs: named by
      // the point's name, answering to its placemark id.
      CardItemRecord record;
      record.poiId = item->placemarkId;
      record.hashPoiId = true;
      record.text = item->getName();
      record.minZoom = item->getMinZoom();
      record.maxZoom = item->getMaxZoom();
      record.params = {{kSceneCardNameParam, item->getName()}};
      label = maker->createCardLabel(framework, record, level);
      if (!label) {
        // The lookup with [] has already put an empty entry into the map, and it is taken out
        // again here. `label` refers into that entry and must not be used after this line.
        m_sceneCards.erase(item->placemarkId);
        continue;
      }
      // Set once at creation, since the kept label carries them along. The placemark id is the
      // name under which the set asks for the POI, so it serves as both record name and POI id.
      label->SetLabelType(kSmartMapLabelType);
      label->smart_map.recordName = item->placemarkId;
      label->smart_map.poiIdText = item->placemarkId;
    }
    double lon = 0.0, lat = 0.0, height = 0.0;
    // Position and placement are done on every call, also for a kept label, because the point may
    // have moved. When placing fails the label stays in the cache but is left out of this frame.
    point->getPosition(lon, lat, height);
    vitrel::Vector3d world;
    LonLatToPixel20WithHeight(lon, lat, height, world.x, world.y, world.z);
    if (!maker->placeCardLabel(framework, *label, world)) continue;
    out->push_back(label);
  }
}

}  // namespace veld
