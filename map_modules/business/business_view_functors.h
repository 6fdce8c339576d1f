// The business-data functors of a view's features other than open layers,
// custom labels, POI filters and overlay collision: the sun's position,
// screenshots, hidden buildings, the immersive mode, the POI selection,
// the texture-memory budget, device profiles, style data, indoor buildings
// and the smaller switches; and the table of all business-data functors of
// a view (96 entries: 95 business types and the fallback under -1).
//
// Each functor takes the message's business record (MapBusinessDataPayload)
// and the address of the message's observer pointer, acts on the view
// (through IMapView, its framework and states, or the view's
// BusinessDataTarget), tells the observer once and answers true, unless
// said otherwise below.
//
// Threads: the view's logic thread (queued messages), or the caller's for
// a synchronous set.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <unordered_map>

#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/messages/map_message.h"

namespace veld {

// Render request reason of the business functors.
inline constexpr int32_t kBusinessFunctorRenderReason = 2004;

// The time zone (whole hours east of UTC) the sun functor takes for a
// longitude in degrees: lon = trunc(longitude + 0.5), 360 added below
// -172, then 360 taken off above 187, zone = trunc((lon + 7.5) / 15). The
// longitude must be finite and within +-1e6 (false otherwise).
bool SunZoneHours(double longitude, int32_t* zone);
// Whether the date fields are a date and time the sun record takes: year
// 1..9999, month 1..12, day 1..31, hour 0..23, minute and second 0..59.
bool SunDateInRange(const MsgDataSunDirection& sun);
// Moves the record's date and time by `zone` hours back to UTC through the
// base library's local date conversion; false (the record unchanged) when
// the date is out of range.
bool ShiftSunDateToUtc(MsgDataSunDirection* sun, int32_t zone);

// The screenshot's rectangle (x0, y0, x1, y1): the viewport, or the region
// (left, top, right, bottom) when all four are at least 0 and it is at
// least one pixel wide and high and no wider and higher than the
// viewport's right and bottom edges; then, with `scaleByDensity`, every
// coordinate times `density`, truncated toward zero (and kept within 32
// bits).
void ScreenShotRectOf(const int32_t viewport[4], const ScreenShotRegion& region, bool scaleByDensity, float density,
                      int32_t rect[4]);

// A host-visible record of the map item query (type 24), made by the
// engine allocator (vitrel::MemCalloc); the receiver frees it and its two
// blocks with vitrel::MemFree.
struct MapItemRecord {
  uint8_t reserved[20];
  int32_t winx;
  int32_t winy;
  int32_t category;
  char poiId[20];
  uint8_t nameLength;
  char16_t name[256];
  int32_t labelCode;
  double longitude;
  double latitude;
  double height;
  int32_t iconXMin;
  int32_t iconXMax;
  int32_t iconYMin;
  int32_t iconYMax;
  int32_t poiType;
  int32_t subType;
  uint8_t styleFlag;
  uint8_t* secondText;
  uint32_t secondTextSize;
  int32_t mainKey;
  int32_t subKey;
  int32_t recordConstant;
  uint8_t* dataText;
  uint32_t dataTextSize;
};
// The record of a picked POI.
void FillMapItemRecord(const MapPoi& poi, MapItemRecord* record);
// Frees the array of `count` records of a map item query.
void FreeMapItemRecords(MapItemRecord* records, int32_t count);

// --- the named functors
bool Can_Highlight_Subways_Msg_Functor(void* data, void* context);
bool Update_Spm_PageID_Msg_Functor(void* data, void* context);
bool Set_Immersive_Style_Msg_Functor(void* data, void* context);
bool Set_Immersive_Command_Msg_Functor(void* data, void* context);
bool Set_Current_MapProfile_Scene_Msg_Functor(void* data, void* context);
bool Set_Standard_Layer_OnOff_Msg_Functor(void* data, void* context);
bool Set_Sun_Direction_Msg_Functor(void* data, void* context);
bool Screen_Shot_Msg_Functor(void* data, void* context);
bool Remove_NaviRouteNameGroup_Msg_Functor(void* data, void* context);
bool Set_POI_Liner_Gradient_Msg_Functor(void* data, void* context);
bool Set_Texmem_Limit_Msg_Functor(void* data, void* context);
bool Fine_Model_Exist_Msg_Functor(void* data, void* context);
bool Set_Navi_View_Status_Msg_Functor(void* data, void* context);
bool Select_All_Poi_Msg_Functor(void* data, void* context);
bool Buildings_Hidden_Msg_Functor(void* data, void* context);

// --- the functors of the other types (named after their type)
bool Label_Named_Entry_Msg_Functor(void* data, void* context);            // 204
bool Mask_Color_Msg_Functor(void* data, void* context);                   // 17
bool Active_IndoorBuilding_Msg_Functor(void* data, void* context);        // 18
bool Indoor_Parking_Preload_Msg_Functor(void* data, void* context);       // 103
bool Indoor_Parking_Active_Param_Msg_Functor(void* data, void* context);  // 104
bool Senior_Indoor_Apply_Msg_Functor(void* data, void* context);          // 1018
bool Senior_Indoor_Reset_Msg_Functor(void* data, void* context);          // 1019
bool Indoor_Info_Level_Msg_Functor(void* data, void* context);            // 108
bool Nake_Eye_View_Msg_Functor(void* data, void* context);                // 47
bool Immersive_Switch_Msg_Functor(void* data, void* context);             // 1024
bool Ar_Setting_Msg_Functor(void* data, void* context);                   // 86
bool Notify_Only_Msg_Functor(void* data, void* context);                  // 106, 45, 202, 29
bool Style_Data_Msg_Functor(void* data, void* context);                   // 8
bool Query_Map_Items_Msg_Functor(void* data, void* context);              // 24
bool Restored_MapModeState_Msg_Functor(void* data, void* context);        // 28
bool Style_Icon_Update_Msg_Functor(void* data, void* context);            // 87
bool Custom_MapProfile_Msg_Functor(void* data, void* context);            // 97
bool Custom_Res_Path_Msg_Functor(void* data, void* context);              // 98
bool Custom_Style_Path_Msg_Functor(void* data, void* context);            // 93
bool Lane_Avoid_Info_Msg_Functor(void* data, void* context);              // 1014
bool Bool_State_275_Msg_Functor(void* data, void* context);               // 1015
bool Scene_Stub_Msg_Functor(void* data, void* context);                   // 1027, 1028, 1031, 1032: false
bool Style_Switch_Msg_Functor(void* data, void* context);                 // 1016
bool Bmd_Style_Type_Msg_Functor(void* data, void* context);               // 1030
bool Gis_State_Msg_Functor(void* data, void* context);                    // 206
bool Silent_Msg_Functor(void* data, void* context);                       // 1042, 1050-1053, 1055
bool Page_Id_Msg_Functor(void* data, void* context);                      // 1057

// Puts the functors above into the table under their business types.
void RegisterBusinessViewFunctors(std::unordered_map<int32_t, MsgFunctor>* table);

// Fills `table` with the whole business-data table of a view, 96 entries:
// the 95 business types in registration order and the fallback under -1.
void RegisterAllBusinessDataFunctors(std::unordered_map<int32_t, MsgFunctor>* table);

}  // namespace veld
