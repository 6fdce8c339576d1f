// The business message functors that change what the label and collision
// machinery of a map view may show: POI filters on the label service,
// overlay collision definitions and group states on the collision
// controller, view filters, screen bounds, direction configuration, view
// offset, algorithm and map-area filters of the overlay collision mediator
// and the route-aware trip collision proxy, the POI collision attribute,
// and the screen rectangles that labels keep clear of.
//
// The label service, the collision controller and its mediators stand
// above the messages; the functors reach them through
// MapFilterCollisionTarget, which the map view implements
// (IMapView::getFilterCollisionTarget).
//
// Threads: the POI filter functors touch the label service only on the
// view's logic thread; elsewhere they hand the message back to the
// business-data facet, which queues it for the logic frame. The others act
// on the thread that processes the message.
#pragma once

#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/messages/map_message.h"

namespace veld {

namespace collision {
class MapCollisionSystemProxy;
}  // namespace collision

// Level-20 pixels (world units) per metre, as a single-precision constant,
// and centimetres to metres: a POI filter's z becomes z x 0.01 x that.
inline constexpr float kPoiFilterWorldUnitsPerMetre = 6.698324203491211f;
inline constexpr double kPoiFilterCentimetre = 0.01;
// A POI filter point is converted only when |lon| and |lat| both exceed
// this (single precision).
inline constexpr float kPoiFilterPointEpsilon = 1e-8f;
// The view change kind of the filter rectangles.
inline constexpr int32_t kFilterRectChangeKind = 8;

// What the functors act on in a map view. Operations on something the
// view lacks (no collision controller, no overlay mediator, no trip proxy)
// are skipped by the functors after asking.
class MapFilterCollisionTarget {
 public:
  virtual ~MapFilterCollisionTarget() {}

  // The view's own collision system proxy (null when it has none), handed
  // to the systems the collision facet makes.
  virtual collision::MapCollisionSystemProxy* viewCollisionSystemProxy() = 0;

  // --- the label service (logic thread) ---
  virtual void addPoiFilter(const PoiFilterRecord& record) = 0;
  virtual void removePoiFilter(const std::string& name, int32_t filterType) = 0;
  virtual void clearPoiFilters(int32_t filterType, int32_t group) = 0;
  // The user parameters' label recollection.
  virtual void requestLabelRecollect() = 0;

  // --- the collision controller ---
  virtual bool hasCollisionController() = 0;
  virtual void setLayerDefinitions(const MapOverlayCollisionGroupDef& group,
                                   const std::vector<const MapOverlayCollisionLayerDef*>& definitions) = 0;
  virtual void setItemDefinitions(const MapOverlayCollisionGroupDef& group,
                                  const std::vector<const MapOverlayCollisionItemDef*>& items) = 0;
  virtual void removeDefinition(int32_t groupId, int32_t layerId, int32_t itemCategory, int32_t markerIndex) = 0;
  virtual void setGroupActive(int32_t groupId, bool active) = 0;
  virtual void setPoiCollisionAttribute(int32_t state, int32_t type, int32_t size) = 0;

  // --- the overlay collision mediator of the controller ---
  virtual bool hasOverlayMediator() = 0;
  virtual void overlaySetViewFilter(const MapOverlayViewFilterList& areas) = 0;
  virtual void overlayRemoveViewFilter(const MapOverlayViewIdList& viewIds) = 0;
  virtual void overlayClearViewFilter() = 0;
  virtual void overlaySetScreenBound(const MapOverlayGroupIdSet& groupIds, int32_t left, int32_t top, int32_t right,
                                     int32_t bottom) = 0;

  // --- the route-aware trip collision proxy of the view ---
  virtual bool hasTripProxy() = 0;
  virtual void tripSetViewFilter(const MapOverlayViewFilterList& areas) = 0;
  virtual void tripRemoveViewFilter(const MapOverlayViewIdList& viewIds) = 0;
  virtual void tripClearViewFilter() = 0;
  virtual void tripSetScreenBound(int32_t w0, int32_t w1, int32_t w2, int32_t w3) = 0;
  virtual void tripSetDirectionConfig(const MapOverlayDirectionConfigValues& config) = 0;
  virtual void tripSetViewOffset(float offset) = 0;
  virtual void tripSetAlgorithm(int32_t algorithm) = 0;
  virtual void tripSetMapAreaFilter(const std::vector<MapCollisionMapArea>& areas) = 0;
  virtual void tripRemoveMapAreaFilter(const MapOverlayViewIdList& viewIds) = 0;
  virtual void tripClearMapAreaFilter() = 0;

  // --- the filter rectangles (steps of the user parameters and the label
  // refresh controller) ---
  // The change notifier tells its kind-8 listeners and keeps a copy.
  virtual void notifyFilterRects(const std::vector<MapFilterRect>& rects) = 0;
  // The largest free screen rectangle becomes value engine parameter 45.
  virtual void updateFreeViewport(const std::vector<MapFilterRect>& rects) = 0;
  // The label refresh controller: the bottom panel height from the
  // rectangles (a change beyond its threshold refreshes the labels at once,
  // reason 13).
  virtual void refreshLabelsForFilterRects(const std::vector<MapFilterRect>& rects) = 0;
};

// A POI filter's points in level-20 pixels: a point is converted only when
// |lon| and |lat| both exceed kPoiFilterPointEpsilon, the others become (0,
// 0, 0).
void ConvertPoiFilterPoints(PoiFilterRecord* record);

bool Add_PoiFilter_Msg_Functor(void* data, void* context);
bool Add_PoiFilter_By_Group_Msg_Functor(void* data, void* context);
bool Remove_PoiFilter_Msg_Functor(void* data, void* context);
bool Remove_PoiFilter_By_Group_Msg_Functor(void* data, void* context);
bool Clear_PoiFilter_Msg_Functor(void* data, void* context);
bool Set_Overlay_Collision_Definition_Msg_Functor(void* data, void* context);
bool Set_Overlay_Collision_Definition_Batch_Msg_Functor(void* data, void* context);
bool Remove_Overlay_Collision_Definition_Msg_Functor(void* data, void* context);
bool Remove_Overlay_Collision_Definition_Batch_Msg_Functor(void* data, void* context);
bool Set_Overlay_Collision_Group_Active_Msg_Functor(void* data, void* context);
bool Set_Overlay_Collision_Group_Active_Batch_Msg_Functor(void* data, void* context);
bool Set_POI_Collision_Attribute_Msg_Functor(void* data, void* context);
bool Set_Overlay_Collision_View_Filter_Msg_functor(void* data, void* context);
bool Remove_Overlay_Collision_View_Filter_Msg_functor(void* data, void* context);
bool Clear_Overlay_Collision_View_Filter_Msg_functor(void* data, void* context);
bool Set_Overlay_Collision_Screen_Bound_Msg_functor(void* data, void* context);
bool Set_Overlay_Collision_Direction_Config_Msg_functor(void* data, void* context);
bool Set_Overlay_Collision_View_Offset_Msg_functor(void* data, void* context);
bool Set_Overlay_Collision_Algorithm(void* data, void* context);
bool Set_Overlay_Collision_Map_Area_Filter_Msg_Functor(void* data, void* context);
bool Remove_Overlay_Collision_Map_Area_Filter_Msg_Functor(void* data, void* context);
bool Clear_Overlay_Collision_Map_Area_Filter_Msg_Functor(void* data, void* context);
bool Update_Filter_Rect_Msg_Functor(void* data, void* context);

// Adds the functors above to the business-data functor table.
void RegisterFilterCollisionFunctors(std::unordered_map<int32_t, MsgFunctor>* table);

}  // namespace veld
