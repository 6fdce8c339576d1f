// What a map view gives its collision controller: the camera, engine states,
// label refresh flags and visible grids the controller reads each frame, the
// label mediator it owns; the label refresh controller's services; and,
// through its filter target part, the label service, controller, overlay
// mediator and trip proxy that the business messages act on.
//
// Threads: the view's logic thread (the functors that may run elsewhere
// only forward to objects that serialise themselves).
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_modules/business/map_filter_collision_functors.h"
#include "map_modules/collision/controller/map_collision_controller.h"
#include "map_modules/config/refresh_label_controller.h"
#include "map_modules/framework/view/collision/map_collision_view_host.h"
#include "map_modules/framework/view/collision/map_view_filter_target.h"
#include "render/base/observer_list.h"

class CZvMapUserParameter;
namespace veld {
class LabelScene;
}  // namespace veld

namespace veld {

class IMapViewOwner;
class CZvTripCollisionProxy;

class MapViewCollisionServices : public MapCollisionControllerHost,
                                 public ILabelRefreshServices,
                                 public IMapViewCollisionObjects {
 public:
  explicit MapViewCollisionServices(IMapViewOwner& view);
  ~MapViewCollisionServices() override;
  MapViewCollisionServices(const MapViewCollisionServices&) = delete;
  MapViewCollisionServices& operator=(const MapViewCollisionServices&) = delete;

  // The objects the functors act on (each may be null).
  void setController(MapCollisionController* controller) { m_controller = controller; }
  void setTripProxy(CZvTripCollisionProxy* proxy) { m_tripProxy = proxy; }
  void setViewSystemProxy(collision::MapCollisionSystemProxy* proxy) { m_viewProxy = proxy; }

  // --- MapCollisionControllerHost ---
  CollisionViewHost* collisionViewHost() override { return &m_viewHost; }
  vitrel::Framework* collisionMapEnv() override;
  vitrel::StateMachine* collisionStates() override;
  int32_t collisionSystemId() override;
  bool readCollisionCamera(CollisionCameraSample* out) override;
  void readVisibleGridKeys(std::vector<uint64_t>* keys) override;
  bool isCollisionEnabledAtLevel(int32_t level) override;
  int32_t currentMapStateValue() override;
  bool isRouteNameOverride() override;
  bool isLabelRefreshed() override;
  void clearLabelRefreshed() override;
  bool isCollectWindowClosed() override;
  bool isLabelCollectionComplete() override;
  void requestRestLabelRefresh() override;
  void syncProxyCamera(ViewCollisionSystemProxy* proxy) override;
  // The lines of the view's route and polyline overlays (group members
  // too), each under its overlay's id, with the current map state; nothing
  // while the route-aware offset is off.
  void publishRouteSnapshot() override;
  std::unique_ptr<CollisionBaseMediator> createLabelMediator() override;
  void labelLevelChanged(CollisionBaseMediator* label, float level) override;
  void refreshLabelMediator(CollisionBaseMediator* label, MapPreframeDataSource* preframe) override;
  size_t labelEntryCount(CollisionBaseMediator* label) override;
  bool addFrameNodeCallback(MapCollisionController* controller) override;
  void removeFrameNodeCallback(MapCollisionController* controller) override;

  // --- ILabelRefreshServices (the label refresh controller's) ---
  // The view's map-core label component (its point labels' component,
  // once the map core installed it). It is ready when it can make labels:
  // its style provider answers styles, so the features its grids expand
  // become labels; before that a collection would take grids without them.
  bool HasLabelComponent() override;
  bool IsLabelComponentReady() override;
  // The controller's answer with the component's mask bit, kept as the
  // component's last readiness.
  void AnswerLabelComponentReady(bool ready, uint32_t bit) override { m_labelComponentAnswer = ready ? bit : 0u; }
  uint32_t lastLabelComponentAnswer() const { return m_labelComponentAnswer; }
  // The visible grids of the view's extra label scene (scene type 31, the
  // lane tiles of the low-level navigation mode) for the current bounds:
  // the same grids the label collection walks. Null without the scene or
  // its source.
  vitrel::SmartPtr<maco::TileGroup> GetSceneLabelGrids() override;
  void SyncSmartComponents() override;

  // What the filter and collision functors act on (map_view_filter_target.h).
  MapViewFilterTarget& filterTarget() { return m_filterTarget; }
  MapCollisionController* controller() const override { return m_controller; }
  CZvTripCollisionProxy* tripProxy() const override { return m_tripProxy; }
  collision::MapCollisionSystemProxy* viewSystemProxy() const override { return m_viewProxy; }

  // Links the view's label scene to the label mediator once the scene
  // exists: a zoom-out that clears every label resets the mediator's
  // entries with them. Unlinked before the mediator goes.
  void linkLabelScene(CollisionBaseMediator* label);
  void unlinkLabelScene();
  LabelScene* getLinkedLabelScene() const { return m_linkedLabelScene; }

 private:
  CZvMapUserParameter* userParameters() const;
  void onNodeList(int32_t* list);

  IMapViewOwner& m_view;
  uint32_t m_labelComponentAnswer = 0;
  MapCollisionViewHost m_viewHost;
  MapCollisionController* m_controller = nullptr;
  CZvTripCollisionProxy* m_tripProxy = nullptr;
  collision::MapCollisionSystemProxy* m_viewProxy = nullptr;
  // The framework the node-list callback went into, and the callback.
  vitrel::Framework* m_nodeListFramework = nullptr;
  vitrel::StateObserver m_nodeListEntry;
  MapCollisionController* m_nodeListController = nullptr;
  MapViewFilterTarget m_filterTarget{m_view, *this};
  // The label scene that holds the mediator's reset handler.
  LabelScene* m_linkedLabelScene = nullptr;
};

}  // namespace veld
