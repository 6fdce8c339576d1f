// The built-in functors of a map view's messages and the registrar that puts
// them into the view's message builder. Gesture and posture functors change
// the posture of the frame; the navigation functor applies the camera state
// of route guidance; controller functors act on the view of an engine id.
#pragma once

#include <stdint.h>

#include "map_modules/business/business_data_functors.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/messages/map_message_builder.h"

namespace veld {

// Gesture types (keys of the gesture table). Type 4 has no functor.
enum MapViewGestureType : int32_t {
  MapViewGestureTypeMove = 0,
  MapViewGestureTypeScale = 1,
  MapViewGestureTypeRotate = 2,
  MapViewGestureTypeTilt = 3,
  MapViewGestureTypeClick = 5,
  MapViewGestureTypeLongPress = 6,
  MapViewGestureTypeBegin = 7,
  MapViewGestureTypeEnd = 8,
};

// Posture setters (keys of the posture table). Setter 6 has no functor.
enum MapViewPostureType : int32_t {
  MapViewPostureTypeMapCenter = 0,
  MapViewPostureTypeZoomLevel = 1,
  MapViewPostureTypeCameraAngle = 2,
  MapViewPostureTypeMapAngle = 3,
  MapViewPostureTypeScreenCenter = 4,
  MapViewPostureTypeScreenCenterPercent = 5,
  MapViewPostureTypeUpdatePosture = 7,
  MapViewPostureTypeMovableArea = 8,
  MapViewPostureTypeMaxZoomLevel = 9,
  MapViewPostureTypeMinZoomLevel = 10,
  MapViewPostureTypeMaxMinZoomLevel = 11,
  MapViewPostureTypeScreenAdapter = 12,
  MapViewPostureTypeWinSkyHight = 13,
  MapViewPostureTypeNakeEyeProjectCenter = 14,
  MapViewPostureTypeCameraPosAnchor = 15,
  MapViewPostureTypeCameraSwitch = 16,
  MapViewPostureTypeMapCenterLonLat = 17,
  MapViewPostureScenceTypeChange = 18,
  MapViewPostureTypeMapZoomScale = 19,
};

// Controller functors (context: the view).
bool TrafficState_Msg_Functor(void* data, void* context);
bool TrafficHighlightState_Msg_Functor(void* data, void* context);
bool TrafficColorBlindState_Msg_Functor(void* data, void* context);
// Controller business-data functors (context: the view).
bool CacheCountFactor_Msg_Functor(void* data, void* context);
bool Set_Cloud_Resource_Data_Msg_Functor(void* data, void* context);
// Gesture functors (context: MapGestureContext).
bool Move_Msg_Functor(void* data, void* context);
bool Scale_Msg_Functor(void* data, void* context);
bool Rotate_Msg_Functor(void* data, void* context);
bool Tilt_Msg_Functor(void* data, void* context);
bool Click_Msg_Functor(void* data, void* context);
bool LongPress_Msg_Functor(void* data, void* context);
bool GestureBegin_Msg_Functor(void* data, void* context);
bool GestureEnd_Msg_Functor(void* data, void* context);
// Touch functor (context: MapGestureContext).
bool GestureData_Msg_Functor(void* data, void* context);
// Posture functors (context: MapPostureContext).
bool MapCenter_Msg_Functor(void* data, void* context);
bool ZoomLevel_Msg_Functor(void* data, void* context);
bool CameraAngle_Msg_Functor(void* data, void* context);
bool MapAngle_Msg_Functor(void* data, void* context);
bool ScreenCenter_Msg_Functor(void* data, void* context);
bool ScreenCenterPercent_Msg_Functor(void* data, void* context);
bool UpdatePosture_Msg_Functor(void* data, void* context);
bool MovableArea_Msg_Functor(void* data, void* context);
bool MaxZoomLevel_Msg_Functor(void* data, void* context);
bool MinZoomLevel_Msg_Functor(void* data, void* context);
bool MaxMinZoomLevel_Msg_Functor(void* data, void* context);
bool ScreenAdapter_Msg_Functor(void* data, void* context);
bool SetWinSkyHight_Msg_Functor(void* data, void* context);
bool NakeEyeProjectCenter_Msg_Functor(void* data, void* context);
bool CameraPosAnchor_Msg_Functor(void* data, void* context);
bool CameraSwitch_Msg_Functor(void* data, void* context);
bool MapCenterLonlat_Msg_Fuctor(void* data, void* context);
bool MapViewScenceTypeChange_Msg_Fuctor(void* data, void* context);
bool MapZoomScale_Msg_Fuctor(void* data, void* context);
// Navigation functor (context: MapNaviContext).
bool DefaultNaviState_Msg_Functor(void* data, void* context);

// Installs the functors above into the seven tables.
class MapBuiltinFunctorRegistrar : public MapMessageFunctorRegistrar {
 public:
  MapBuiltinFunctorRegistrar() {}
  ~MapBuiltinFunctorRegistrar() override {}

  void registerControllerFunctors(IMapView* view, MapFunctorTable* table) override;
  void registerControllerBusinessFunctors(IMapView* view, MapFunctorTable* table) override;
  void registerGestureFunctors(IMapView* view, MapFunctorTable* table) override;
  void registerGestureDataFunctors(IMapView* view, MapFunctorTable* table) override;
  void registerBusinessDataFunctors(IMapView* view, MapFunctorTable* table) override;
  void registerPostureFunctors(IMapView* view, MapFunctorTable* table) override;
  void registerNaviFunctors(IMapView* view, MapFunctorTable* table) override;
};

}  // namespace veld
