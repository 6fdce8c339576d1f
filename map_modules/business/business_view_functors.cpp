/*
 * Carries out business messages that change or query one map view. A handler receives an untyped
 * payload and an observer slot, takes the typed record out of the payload, finds the view's
 * target, framework, state machine or immersive interface, and hands the record over. Answers
 * travel back through the payload's output fields, so they are set before the observer is told;
 * some point at a handler's locals, others at heap blocks that change owner. A missing view,
 * record or target skips the work but usually not the notice, and a few handlers send no notice at
 * all. The two registration functions at the end bind message types to handlers and fix which
 * binding wins.
 */
#include "map_modules/business/business_view_functors.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "glyph/resource/map_resource_cache.h"
#include "glyph/resource/map_texture_cache.h"
#include "map_modules/base_api/i_map_inner_env.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_gesture.h"
#include "map_modules/base_api/map_poi.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/business_data_functors.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/business/map_filter_collision_functors.h"
#include "map_modules/business/map_view_element_collector.h"
#include "map_modules/business/messages/map_message_builder.h"
#include "map_modules/business/messages/map_tap_messages.h"
#include "qtk/clock.h"
#include "qtk/geo_converter.h"
#include "render/base/memory.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/framework.h"
#include "render/math/color.h"

namespace veld {

namespace {

constexpr char kBvfTagMaps[] = "maps";
constexpr char kBvfTagConfig[] = "config";

// Framework change notices the functors send: (target, reason).
constexpr int32_t kBvfIndoorInfoTarget = 24;
// The notice goes out with the message's own input as its argument, see
// Indoor_Info_Level_Msg_Functor.
constexpr int32_t kBvfIndoorInfoReason = 52;
constexpr int32_t kBvfStandardLayerTarget = 1;
constexpr int32_t kBvfStandardLayerReason = 50;
// Sent in addition to reason 50, and only when the switch value is 0, together with the fixed
// argument below.
constexpr int32_t kBvfStandardLayerOffReason = 51;
constexpr int32_t kBvfStandardLayerOffArgument = 0x30001;
// The sun: the longitude wrap limits and the zone width.
constexpr double kBvfSunWrapLow = -172.0;
// Between the two limits lie 360 whole degrees, -172 to 187 inclusive, so each rounded longitude
// has exactly one place in the range.
constexpr double kBvfSunWrapHigh = 187.0;
// Adding half a zone before the division centres a zone on its meridian. Going east, 8 to 22
// degrees give zone 1: (8 + 7.5) / 15 = 1.03 and (22 + 7.5) / 15 = 1.97, while 23 degrees already
// give 2.03.
constexpr double kBvfSunZoneHalf = 7.5;
constexpr double kBvfSunZoneWidth = 15.0;
// Keeps the zone far inside 32 bits before the cast: a million degrees divided by 15 is about
// 66667.
constexpr double kBvfSunLongitudeLimit = 1e6;
// Needs 64 bits, as a single hour in microseconds already exceeds the 32-bit range.
constexpr int64_t kBvfMicrosPerHour = 3600000000LL;
// Also keeps the year within the 16 bits of the date type used for the shift.
constexpr int32_t kBvfSunYearMax = 9999;
// The map item query's text field and its last unit.
constexpr size_t kBvfItemIdChars = sizeof(MapItemRecord::poiId);
// A style parse error code the observers see (1..10, else 0).
constexpr int32_t kBvfStyleCodeMax = 10;
// The value that turns the subway highlight on.
constexpr int32_t kBvfHighlightOn = 1;

// The cast is unchecked; a functor must be registered only for messages whose data is this payload
// type.
MapBusinessDataPayload* BvfPayloadOf(void* data) { return static_cast<MapBusinessDataPayload*>(data); }

// A null answer covers a missing payload as well as a view for which the lookup finds nothing, so
// callers need a single test before using the target.
BusinessDataTarget* BvfTargetOf(const MapBusinessDataPayload* payload) {
  return payload != nullptr ? FindBusinessDataTarget(payload->view) : nullptr;
}

// Used for log lines only, so 0 for a missing view does no more than mark the line.
int32_t BvfEngineIdOf(const MapBusinessDataPayload* payload) {
  return payload != nullptr && payload->view != nullptr ? payload->view->getEngineId() : 0;
}

// The record the message carries (null without one, or for a value
// carried in the record itself).
template <class T>
T* BvfRecordOf(MapBusinessDataPayload* payload) {
  // With valueInWord set, the pointer field holds a plain number, and following it as an address
  // would read arbitrary memory.
  if (payload == nullptr || payload->valueInWord || payload->valueIn == nullptr) return nullptr;
  // Nothing in the payload is compared with T. The handler has to name the very type that the
  // sender stored for this message.
  return static_cast<T*>(payload->valueIn);
}

// The default payload's values (the types whose input is a MapParameter).
const MapParameter* BvfParameterOf(MapBusinessDataPayload* payload) { return BvfRecordOf<const MapParameter>(payload); }

// Tells the observer first and returns afterwards. The caller's locals are still alive during the
// notice, which is why handlers may let valueOut point at them.
bool BvfNotified(MapBusinessDataPayload* payload, void* context, bool result = true) {
  NotifyBusinessDataObserver(payload, context);
  return result;
}

// The observer in a functor's observer slot (null: none).
IMapBusinessDataObserver* BvfObserverOf(void* context) {
  // The context is the address of an observer pointer, not the observer itself, so there are two
  // ways to have none: a null context, or a slot that holds null.
  return context != nullptr ? *static_cast<IMapBusinessDataObserver**>(context) : nullptr;
}

// Goes through the view directly, so handlers that only need the framework also work for a view
// without a registered target.
vitrel::Framework* BvfFrameworkOf(const MapBusinessDataPayload* payload) {
  return payload != nullptr && payload->view != nullptr ? payload->view->GetMapEnv() : nullptr;
}

// State values written through this pointer bypass the business target as well, so a view without
// one still takes them.
vitrel::StateMachine* BvfStatesOf(const MapBusinessDataPayload* payload) {
  return payload != nullptr && payload->view != nullptr ? payload->view->getStateMachine() : nullptr;
}

// Walks from the view to its inner environment and on to the immersive interface; a null at any
// step ends the walk with null.
IMapImmersive* BvfImmersiveOf(const MapBusinessDataPayload* payload) {
  IMapInnerEnv* env = payload != nullptr && payload->view != nullptr ? payload->view->getInnerEnv() : nullptr;
  return env != nullptr ? env->getImmersive() : nullptr;
}

// A host's unsigned 32-bit count as the texture cache's signed one.
int32_t BvfClampToInt(uint32_t value) {
  // A host's -1 arrives here as 4294967295 and becomes 2147483647, the largest value, instead of
  // turning into a negative limit or interval.
  return value > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(value);
}

// Copies `text` into a new block of the engine allocator (null for none).
uint8_t* BvfCopyText(const std::string& text, uint32_t* size) {
  *size = 0;
  // The size was set to 0 before this test, so a null block always comes with size 0, also when
  // the allocation below fails.
  if (text.empty() || text.size() > UINT32_MAX) return nullptr;
  // The block has exactly the text's length and no terminating zero, so readers must go by the
  // size. It has to be released with vitrel::MemFree, as FreeMapItemRecords does.
  auto* block = static_cast<uint8_t*>(vitrel::MemCalloc(text.size()));
  if (block == nullptr) return nullptr;
  memcpy(block, text.data(), text.size());
  *size = static_cast<uint32_t>(text.size());
  return block;
}

}  // namespace

// ---------------------------------------------------------------------------
// The sun.

bool SunZoneHours(double longitude, int32_t* zone) {
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // along with the infinities.
  if (!(longitude > -kBvfSunLongitudeLimit && longitude < kBvfSunLongitudeLimit)) return false;
  // Brings the longitude to a whole degree before the wrap and the zone division: 116.4 becomes
  // 116.9 and then 116, which gives 123.5 / 15 = 8.23 and so zone 8.
  double lon = trunc(longitude + 0.5);
  // A rounded -175 moves to 185, and (185 + 7.5) / 15 = 12.83 puts it in zone 12.
  if (lon < kBvfSunWrapLow) lon += 360.0;
  // The other direction: a rounded 190 moves to -170, and (-170 + 7.5) / 15 = -10.83 puts it in
  // zone -10.
  if (lon > kBvfSunWrapHigh) lon -= 360.0;
  *zone = static_cast<int32_t>(trunc((lon + kBvfSunZoneHalf) / kBvfSunZoneWidth));
  // The zone is written only on the way to this return; after a refusal the caller's variable
  // keeps its old value.
  return true;
}

// These ranges are what makes the narrowing casts in ShiftSunDateToUtc lossless: month, day, hour,
// minute and second fit a byte and the year fits 16 bits. A leap second, 60, is refused.
bool SunDateInRange(const MsgDataSunDirection& sun) {
  return sun.year >= 1 && sun.year <= kBvfSunYearMax && sun.month >= 1 && sun.month <= 12 && sun.day >= 1 &&
         sun.day <= 31 && sun.hour >= 0 && sun.hour <= 23 && sun.minute >= 0 && sun.minute <= 59 && sun.second >= 0 &&
         sun.second <= 59;
}

// Goes through a count of microseconds so that a shift over midnight carries into day, month and
// year. With zone 8, 03:00 on 1 January becomes 19:00 on 31 December of the year before. A null or
// out-of-range date returns false and is not touched.
bool ShiftSunDateToUtc(MsgDataSunDirection* sun, int32_t zone) {
  if (sun == nullptr || !SunDateInRange(*sun)) return false;
  qtk::DateTime date = {};
  date.year = static_cast<uint16_t>(sun->year);
  date.month = static_cast<uint8_t>(sun->month);
  date.day = static_cast<uint8_t>(sun->day);
  date.hour = static_cast<uint8_t>(sun->hour);
  date.minute = static_cast<uint8_t>(sun->minute);
  date.second = static_cast<uint8_t>(sun->second);
  // East zones are positive and ahead of UTC, hence the subtraction. The zone is widened before
  // the multiplication, since even one hour would overflow 32 bits.
  const int64_t micros = qtk::LocalMicrosOf(date) - static_cast<int64_t>(zone) * kBvfMicrosPerHour;
  qtk::DateTime shifted = date;
  qtk::LocalDateTimeOf(micros, &shifted);
  sun->year = shifted.year;
  sun->month = shifted.month;
  sun->day = shifted.day;
  sun->hour = shifted.hour;
  sun->minute = shifted.minute;
  sun->second = shifted.second;
  return true;
}

// On success the payload's own record is rewritten with the shifted date, so running the same
// payload through here twice would shift it twice.
bool Set_Sun_Direction_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  MsgDataSunDirection* sun = BvfRecordOf<MsgDataSunDirection>(payload);
  if (sun != nullptr) {
    int32_t zone = 0;
    // The shift works on a copy, and the payload's record changes only once both the longitude and
    // the date have been accepted.
    MsgDataSunDirection shifted = *sun;
    // The order matters: the first call supplies the zone that the second one uses, and a refused
    // longitude keeps the second from running.
    if (SunZoneHours(sun->longitude, &zone) && ShiftSunDateToUtc(&shifted, zone)) {
      *sun = shifted;
      // The target receives the record after the shift, never the local time the host sent.
      if (BusinessDataTarget* target = BvfTargetOf(payload)) target->setSunRecord(*sun);
      if (payload->view != nullptr) payload->view->RequireMapRender(kBusinessFunctorRenderReason);
      VELD_LOGI(kBvfTagMaps, "setSunDirection success.");
    } else {
      // A date or longitude no conversion takes leaves the sun record as
      // it was.
      VELD_LOGE(kBvfTagMaps, "[engineid=%d]setSunDirection refused: %d-%d-%d %d:%d:%d longitude %f",
                BvfEngineIdOf(payload), sun->year, sun->month, sun->day, sun->hour, sun->minute, sun->second,
                sun->longitude);
    }
  }
  // Refused input is reported through the log alone; the observer is told and the result is true
  // in either case.
  return BvfNotified(payload, context);
}

// ---------------------------------------------------------------------------
// Labels, the user parameters and the view's switches.

bool Can_Highlight_Subways_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const MapParameter* parameter = BvfParameterOf(payload);
  if (parameter != nullptr) {
    VELD_LOGI(kBvfTagMaps, "[msg - MAP_BUSINESSDATA_Can_Highlight_SUBWAYS] type=%s", payload->typeName.c_str());
    // Any value other than 1 means off, so 2 or -1 switch the highlight off too.
    const bool on = parameter->value1 == kBvfHighlightOn;
    BusinessDataTarget* target = BvfTargetOf(payload);
    // A request for the state already in force never reaches the setter.
    if (target != nullptr && on != target->isSubwayHighlightOn()) target->setSubwayHighlight(on);
  }
  return BvfNotified(payload, context);
}

bool Label_Named_Entry_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const MsgDataSetGISState* entry = BvfRecordOf<const MsgDataSetGISState>(payload);
  BusinessDataTarget* target = BvfTargetOf(payload);
  // An entry with an empty name is dropped, as the name is what the entry is stored with; the
  // observer hears of the message all the same.
  if (entry != nullptr && target != nullptr && !entry->name.empty()) {
    target->setLabelNamedEntry(entry->value, entry->flag, entry->name);
  }
  return BvfNotified(payload, context);
}

bool Update_Spm_PageID_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const std::string* pageId = BvfRecordOf<const std::string>(payload);
  vitrel::StateMachine* states = BvfStatesOf(payload);
  if (pageId != nullptr && states != nullptr) {
    vitrel::Value value;
    value.SetString(*pageId);
    // The page id goes into the view's state machine, while Page_Id_Msg_Functor hands its id to
    // the business target; the two are set independently.
    states->SetValue(vitrel::kValueStateSpmPageId, value);
    VELD_LOGW(kBvfTagMaps, "Now updated spmid: %s.", pageId->c_str());
  }
  return BvfNotified(payload, context);
}

bool Mask_Color_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  // Only a colour carried in the word itself is accepted. A payload with a real pointer is left as
  // it is and just leads to the notice.
  if (payload->valueInWord) {
    // The number is read back through uintptr_t, which has the width of a pointer; the cast then
    // keeps the low 32 bits, a full ARGB colour.
    const uint32_t argb = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(payload->valueIn));
    float color[4];
    ColorARGBToVector4f(argb, color);
    if (BusinessDataTarget* target = BvfTargetOf(payload)) target->setMaskColor(color);
    // The colour was the word itself: nothing to free.
    payload->valueIn = nullptr;
    // Cleared together with valueIn: with the flag still set, the null would read as colour 0
    // instead of as no input.
    payload->valueInWord = false;
  }
  return BvfNotified(payload, context);
}

bool Set_Standard_Layer_OnOff_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const MapParameter* parameter = BvfParameterOf(payload);
  if (parameter != nullptr && payload->view != nullptr) {
    // A local copy, because the parameter is const while the notice takes the address of a
    // writable value. That address is good only during the call.
    int32_t value = parameter->value1;
    VELD_LOGI(kBvfTagMaps, "[engineid=%d]type=%s value=[%d]", BvfEngineIdOf(payload), payload->typeName.c_str(), value);
    if (vitrel::Framework* framework = BvfFrameworkOf(payload)) {
      // The switch value is announced first and the off notice follows it, so receivers get reason
      // 50 before reason 51.
      framework->NotifyChange(kBvfStandardLayerTarget, kBvfStandardLayerReason, &value);
      if (value == 0) {
        int32_t argument = kBvfStandardLayerOffArgument;
        framework->NotifyChange(kBvfStandardLayerTarget, kBvfStandardLayerOffReason, &argument);
      }
    }
    // The redraw is requested for both switch values, and also when the view has no framework to
    // notify.
    payload->view->RequireMapRender(kBusinessFunctorRenderReason);
  }
  return BvfNotified(payload, context);
}

bool Set_POI_Liner_Gradient_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const MapPoiLinearGradient* gradient = BvfRecordOf<const MapPoiLinearGradient>(payload);
  BusinessDataTarget* target = BvfTargetOf(payload);
  if (gradient != nullptr && target != nullptr) {
    target->setPoiGradient(*gradient);
    VELD_LOGI(kBvfTagMaps, "set value success. %f", static_cast<double>(gradient->value));
  }
  return BvfNotified(payload, context);
}

bool Set_Navi_View_Status_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const MapParameter* parameter = BvfParameterOf(payload);
  BusinessDataTarget* target = BvfTargetOf(payload);
  if (parameter != nullptr && target != nullptr) {
    const auto status = static_cast<BusinessNaviViewStatus>(parameter->value1);
    BusinessNaviViewStatus old = 0;
    // The filter follows the status only when the setter answers true. It runs after the setter,
    // so by then the target has already been given the new status.
    if (target->setNaviViewStatus(status, &old)) {
      VELD_LOGI(kBvfTagMaps, "view status=%d", static_cast<int32_t>(status));
      target->updateViewStatusFilter(status);
    }
  }
  return BvfNotified(payload, context);
}

// The record travels as bare bytes without a length, so its size is an agreement between sender
// and target that nothing here can verify. The same holds for the other handlers that read a
// uint8_t record.
bool Restored_MapModeState_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const uint8_t* record = BvfRecordOf<const uint8_t>(payload);
  BusinessDataTarget* target = BvfTargetOf(payload);
  if (record != nullptr && target != nullptr) target->setRestoredMapModeState(record);
  return BvfNotified(payload, context);
}

bool Bool_State_275_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const int32_t* words = BvfRecordOf<const int32_t>(payload);
  BusinessDataTarget* target = BvfTargetOf(payload);
  // Only the word 1 means true; 0 and any other number mean false.
  if (words != nullptr && target != nullptr) target->setBoolState275(words[0] == 1);
  return BvfNotified(payload, context);
}

bool Style_Switch_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const int32_t* words = BvfRecordOf<const int32_t>(payload);
  BusinessDataTarget* target = BvfTargetOf(payload);
  // A first word other than 1 is ignored and does not switch anything off. The second word is read
  // only after the first has matched, so a sender that passes 1 must supply two words.
  if (words != nullptr && target != nullptr && words[0] == 1) target->setStyleSwitch(words[0], words[1]);
  return BvfNotified(payload, context);
}

// Sends no notice to the observer and returns true even when there was no parameter or no state
// machine to write to.
bool Bmd_Style_Type_Msg_Functor(void* data, void* /*context*/) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const MapParameter* parameter = BvfParameterOf(payload);
  vitrel::StateMachine* states = BvfStatesOf(payload);
  if (parameter != nullptr && states != nullptr) states->SetInt(vitrel::kIntStateBmdStyle, parameter->value1);
  return true;
}

bool Gis_State_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  MsgDataSetGISState* state = BvfRecordOf<MsgDataSetGISState>(payload);
  BusinessDataTarget* target = BvfTargetOf(payload);
  // The target gets the payload's record by writable reference, so changes it makes are in the
  // payload by the time the observer is told.
  if (state != nullptr && target != nullptr) target->setGisState(*state);
  return BvfNotified(payload, context);
}

// Like the style type above, this one is silent: the id is stored when there is a target, and the
// result is true either way.
bool Page_Id_Msg_Functor(void* data, void* /*context*/) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const std::string* pageId = BvfRecordOf<const std::string>(payload);
  BusinessDataTarget* target = BvfTargetOf(payload);
  if (pageId != nullptr && target != nullptr) target->setPageId(*pageId);
  return true;
}

bool Lane_Avoid_Info_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  MsgDataLaneAvoidInfo* info = BvfRecordOf<MsgDataLaneAvoidInfo>(payload);
  BusinessDataTarget* target = BvfTargetOf(payload);
  // Passed by writable reference for the duration of the call; ownership of the record stays with
  // the payload.
  if (info != nullptr && target != nullptr) target->onLaneAvoidInfo(*info);
  return BvfNotified(payload, context);
}

// ---------------------------------------------------------------------------
// Indoor buildings.

bool Active_IndoorBuilding_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const MsgDataIndoorBuilding* building = BvfRecordOf<const MsgDataIndoorBuilding>(payload);
  BusinessDataTarget* target = BvfTargetOf(payload);
  if (building != nullptr && target != nullptr) target->setActiveIndoorBuilding(*building);
  return BvfNotified(payload, context);
}

bool Indoor_Parking_Preload_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const std::vector<std::string>* ids = BvfRecordOf<const std::vector<std::string>>(payload);
  BusinessDataTarget* target = BvfTargetOf(payload);
  bool result = false;
  if (target != nullptr) {
    const std::vector<std::string> none;
    // A message without a list is passed on as an empty list and not skipped. When the target
    // reports failure the answer is forced back to false, whatever it wrote there before.
    if (!target->setIndoorParkingPreload(ids != nullptr ? *ids : none, &result)) result = false;
  }
  // The answer lives until the observer was told.
  payload->valueOut = &result;
  return BvfNotified(payload, context);
}

bool Indoor_Parking_Active_Param_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const auto* parkings = BvfRecordOf<const std::map<std::string, int32_t>>(payload);
  BusinessDataTarget* target = BvfTargetOf(payload);
  bool result = false;
  if (target != nullptr) {
    const std::map<std::string, int32_t> none;
    // Follows the preload handler: no map counts as an empty map, and a failed call answers false.
    if (!target->setIndoorParkingActive(parkings != nullptr ? *parkings : none, &result)) result = false;
  }
  // Points at a local, so the observer has to read the answer inside the notice and must not keep
  // the address.
  payload->valueOut = &result;
  return BvfNotified(payload, context);
}

bool Senior_Indoor_Apply_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  BusinessDataTarget* target = BvfTargetOf(payload);
  // The record may be null here and is passed on like that, leaving the decision to the target.
  // Without a target the answer is false.
  bool found = target != nullptr && target->applySeniorIndoorParam(BvfRecordOf<const std::vector<uint8_t>>(payload));
  payload->valueOut = &found;
  return BvfNotified(payload, context);
}

bool Senior_Indoor_Reset_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  BusinessDataTarget* target = BvfTargetOf(payload);
  // Needs no input record; the answer is whatever the target reports, or false without one.
  bool found = target != nullptr && target->resetSeniorIndoor();
  payload->valueOut = &found;
  return BvfNotified(payload, context);
}

bool Indoor_Info_Level_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  vitrel::Framework* framework = BvfFrameworkOf(payload);
  // The input is forwarded without naming its type, so the tests BvfRecordOf would make are
  // spelled out here.
  if (payload->valueIn != nullptr && !payload->valueInWord && framework != nullptr) {
    framework->NotifyChange(kBvfIndoorInfoTarget, kBvfIndoorInfoReason, payload->valueIn);
  }
  return BvfNotified(payload, context);
}

// ---------------------------------------------------------------------------
// The view's records, the framework and the style service.

bool Nake_Eye_View_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const uint8_t* record = BvfRecordOf<const uint8_t>(payload);
  BusinessDataTarget* target = BvfTargetOf(payload);
  if (record != nullptr && target != nullptr) target->setNakeEyeView(record);
  return BvfNotified(payload, context);
}

bool Immersive_Switch_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const uint8_t* record = BvfRecordOf<const uint8_t>(payload);
  BusinessDataTarget* target = BvfTargetOf(payload);
  if (record != nullptr && target != nullptr) target->setImmersiveSwitch(record);
  return BvfNotified(payload, context);
}

bool Ar_Setting_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  BusinessDataTarget* target = BvfTargetOf(payload);
  // Taking the block depends on the target being there; without one it stays in the payload,
  // unlike in Remove_NaviRouteNameGroup_Msg_Functor. The pointer is cast back to the base type
  // first, because a void pointer must return to the type it was made from before it can be cast
  // down to the copy type.
  if (payload->valueIn != nullptr && !payload->valueInWord && target != nullptr) {
    // The framework keeps the block from here on.
    std::unique_ptr<MapBusinessDataBlockCopy> block(
        static_cast<MapBusinessDataBlockCopy*>(static_cast<MapBusinessDataBlock*>(payload->valueIn)));
    // Cleared before the hand-over, so that the payload and the unique pointer never both hold the
    // block as theirs.
    payload->valueIn = nullptr;
    target->setArSetting(std::move(block));
  }
  return BvfNotified(payload, context);
}

// For message types that need no work in this table but whose observer still expects to hear of
// them.
bool Notify_Only_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  return BvfNotified(payload, context);
}

// Accepts the message without work and without a notice; only a null payload gives false.
bool Silent_Msg_Functor(void* data, void* /*context*/) { return data != nullptr; }

// Answers false for any input, so the caller sees the message as not handled, and the observer
// hears nothing.
bool Scene_Stub_Msg_Functor(void* /*data*/, void* /*context*/) { return false; }

bool Set_Current_MapProfile_Scene_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const MsgDeviceRatingProfileParam* param = BvfRecordOf<const MsgDeviceRatingProfileParam>(payload);
  BusinessDataTarget* target = BvfTargetOf(payload);
  if (param != nullptr && target != nullptr) {
    // A refused switch leads to a log line and nothing more in this handler; the observer is told
    // in the same way after either outcome.
    if (target->switchDeviceRatingProfile(*param)) {
      VELD_LOGW(kBvfTagConfig, "switch profile success. type:%d, profileName:%s defaultProfileName:%s", param->type,
                param->profileName.c_str(), param->defaultProfileName.c_str());
    } else {
      VELD_LOGW(kBvfTagConfig, "lane set profile failed,use map profile. defaultProfile:%s, prefereProfile:%s",
                param->defaultProfileName.c_str(), param->profileName.c_str());
    }
  }
  return BvfNotified(payload, context);
}

bool Style_Data_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const MsgDataStyleData* style = BvfRecordOf<const MsgDataStyleData>(payload);
  BusinessDataTarget* target = BvfTargetOf(payload);
  if (style != nullptr && target != nullptr) {
    const int32_t result = target->applyStyleData(*style);
    // Result 0 is success and sends no error. Codes 1 to 10 go out unchanged, and others, such as
    // 11 or -3, go out as 0, so a 0 in this notice stands for an error without a known code.
    if (result != 0) target->notifyStyleParseError(result >= 1 && result <= kBvfStyleCodeMax ? result : 0);
  }
  return BvfNotified(payload, context);
}

bool Style_Icon_Update_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const uint8_t* record = BvfRecordOf<const uint8_t>(payload);
  BusinessDataTarget* target = BvfTargetOf(payload);
  if (record != nullptr && target != nullptr) target->updateStyleIcons(record);
  return BvfNotified(payload, context);
}

bool Custom_MapProfile_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const MsgDataCustomMapProfile* profile = BvfRecordOf<const MsgDataCustomMapProfile>(payload);
  BusinessDataTarget* target = BvfTargetOf(payload);
  if (profile != nullptr && target != nullptr) target->setCustomMapProfile(*profile);
  return BvfNotified(payload, context);
}

bool Custom_Res_Path_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const MsgDataCustomResPath* path = BvfRecordOf<const MsgDataCustomResPath>(payload);
  BusinessDataTarget* target = BvfTargetOf(payload);
  if (path != nullptr && target != nullptr) target->setCustomResPath(path->value, path->path);
  return BvfNotified(payload, context);
}

bool Custom_Style_Path_Msg_Functor(void* data, void* /*context*/) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const CustomStylePath* path = BvfRecordOf<const CustomStylePath>(payload);
  // The path goes straight to the view, so no business target is needed; no observer is told.
  if (path != nullptr && payload->view != nullptr) payload->view->setCustomStylePath(path->path);
  return true;
}

bool Remove_NaviRouteNameGroup_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  if (payload->valueIn != nullptr && !payload->valueInWord) {
    VELD_LOGI(kBvfTagMaps, "高亮路名：删除高亮路名消息, _msgData.valueIn=%p", payload->valueIn);
    // The receiver owns the record from here on; without one it goes.
    std::unique_ptr<MapBusinessDataBlockCopy> record(
        static_cast<MapBusinessDataBlockCopy*>(static_cast<MapBusinessDataBlock*>(payload->valueIn)));
    // The record is out of the payload before the target is looked up, so from this point only the
    // unique pointer can free it.
    payload->valueIn = nullptr;
    // The target receives the address of the unique pointer and may move the record out of it.
    // What it leaves behind, or the whole record when there is no target, is freed at the end of
    // this block.
    if (BusinessDataTarget* target = BvfTargetOf(payload)) target->removeRouteNameGroup(&record);
  }
  return BvfNotified(payload, context);
}

bool Fine_Model_Exist_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  // Without a key there is no question to answer: the function returns true, the observer is not
  // told and valueOut stays as it was.
  if (payload->valueIn == nullptr || payload->valueInWord) return true;
  uint64_t key[3];
  // Copying the 24 bytes avoids relying on the alignment of the sender's block, which must be at
  // least that long.
  memcpy(key, payload->valueIn, sizeof key);
  bool framework = false;
  bool exists = false;
  BusinessDataTarget* target = BvfTargetOf(payload);
  // With no target the call is skipped and the framework flag is still false, so the log below
  // names the framework as the missing part.
  if (target == nullptr || !target->fineModelExists(key, &framework, &exists)) {
    if (!framework) {
      VELD_LOGI(kBvfTagMaps, "CZvOrvoFramework is null!");
    } else {
      VELD_LOGI(kBvfTagMaps, "interface is null!");
    }
    // Resets the answer in case the target wrote one before it reported failure.
    exists = false;
  }
  payload->valueOut = &exists;
  return BvfNotified(payload, context);
}

// ---------------------------------------------------------------------------
// The immersive mode.

bool Set_Immersive_Style_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const MsgDataImmersiveStyle* style = BvfRecordOf<const MsgDataImmersiveStyle>(payload);
  if (style != nullptr) {
    IMapImmersive* immersive = BvfImmersiveOf(payload);
    // Model types other than 0 and 1 are not applied.
    if (static_cast<uint32_t>(style->modelType) <= kImmersiveModelTypeMax && immersive != nullptr) {
      // Negative model types do not get here either: the cast to unsigned turns -1 into
      // 4294967295, which is above the maximum. A style that is not applied is still logged and
      // the observer is still told.
      immersive->setImmersiveStyle(*style);
    }
    // The view keeps no panorama mode: its flag is off.
    VELD_LOGI(kBvfTagMaps,
              "setImmersiveStyle m_pInterfaceImmersive:%p action:%d modelID:%lu style:%d weather:%d modelType:%d "
              "from:%d poiid:%s panoEnable:%d",
              static_cast<void*>(immersive), style->action, static_cast<unsigned long>(style->modelId), style->style,
              style->weather, style->modelType, style->from, style->poiId.c_str(), 0);
  }
  return BvfNotified(payload, context);
}

bool Set_Immersive_Command_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const MsgDataImmersiveCommand* command = BvfRecordOf<const MsgDataImmersiveCommand>(payload);
  if (command != nullptr) {
    IMapImmersive* immersive = BvfImmersiveOf(payload);
    // Commands are not filtered by type as styles are by model type; whatever arrives is passed on
    // when the interface exists.
    if (immersive != nullptr) immersive->setImmersiveCommand(*command);
    VELD_LOGI(kBvfTagMaps, "setImmersiveCommand m_pInterfaceImmersive:%p type:%d param:%s",
              static_cast<void*>(immersive), command->type, command->param.c_str());
  }
  return BvfNotified(payload, context);
}

// ---------------------------------------------------------------------------
// Texture memory.

bool Set_Texmem_Limit_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const MapParameter* parameter = BvfParameterOf(payload);
  IMapView* view = payload->view;
  if (parameter != nullptr && view != nullptr) {
    // The parameter is signed but is treated as an unsigned count, which gives negative values a
    // meaning: -1 ends up as the largest limit once it is clamped.
    const auto memLimitKB = static_cast<uint32_t>(parameter->value1);
    const auto reclaimMs = static_cast<uint32_t>(parameter->value2);
    if (zrc::MapTextureCache* textures = view->getTextureCache()) {
      VELD_LOGI(kBvfTagMaps, "[SET_TEXMEM_LIMIT] memLimitKB=%d, reclaimMs=%d ", BvfClampToInt(memLimitKB),
                BvfClampToInt(reclaimMs));
      // Limit and interval are set in one call, so a message that wants to change only one of them
      // must repeat the other.
      textures->SetMemoryLimit(BvfClampToInt(memLimitKB), BvfClampToInt(reclaimMs));
    }
    // The resource cache takes the interval even without a texture cache.
    if (zrc::IMapResourceCache* resources = view->getMapResourceCache()) {
      // The same interval as for the textures; the memory limit concerns the texture cache only.
      resources->SetReclaimInterval(BvfClampToInt(reclaimMs));
    }
  }
  return BvfNotified(payload, context);
}

// ---------------------------------------------------------------------------
// POI selection and the map item query.

bool Select_All_Poi_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  // -1 tells the observer that no selection was run, whereas 0 means that one ran and the gesture
  // code answered 0.
  payload->auxValue = -1;
  bool result = false;
  void* selected = nullptr;
  // The record is writable on purpose, since the window position may be filled in below before the
  // selection reads it.
  SelectPoiInfo* info = BvfRecordOf<SelectPoiInfo>(payload);
  if (info != nullptr) {
    VELD_LOGI(kBvfTagMaps,
              "[engineid=%u] type=%s value=[engineId:%u requestID:%lu win:%d,%d, radius:%d, mapCoord:%f,%f,%f]",
              static_cast<unsigned>(BvfEngineIdOf(payload)), payload->typeName.c_str(), info->engineId,
              static_cast<unsigned long>(info->requestId), info->winx, info->winy, info->radius, info->mapX, info->mapY,
              info->mapZ);
    CMapGesture* gesture = payload->view != nullptr ? payload->view->getMapGesture() : nullptr;
    // The posture is looked up only when there is a gesture object. Both are required even if the
    // message already has a window position.
    vitrel::SmartPtr<IMapPosture> posture =
        gesture != nullptr ? GetTypedMapFacet<IMapPosture>(payload->view, kFacetPosture) : nullptr;
    if (gesture != nullptr && posture) {
      // A map point of three exact zeros counts as not given.
      const bool noMapPoint = info->mapX == 0.0 && info->mapY == 0.0 && info->mapZ == 0.0;
      // The map point is used only when the window position is 0,0. A position such as 0,5 is
      // taken as given and the map point is ignored.
      if (info->winx == 0 && info->winy == 0 && !noMapPoint) {
        float sx = 0.0f;
        float sy = 0.0f;
        // The projection uses height 0 and not the record's mapZ. The finite and range tests come
        // before the casts below, because casting NaN or an oversized float to int is undefined.
        // If a test fails, the position stays 0,0 and the selection still runs.
        if (posture->worldToScreen(info->mapX, info->mapY, 0.0, sx, sy) && isfinite(sx) && isfinite(sy) &&
            fabsf(sx) < static_cast<float>(INT32_MAX) && fabsf(sy) < static_cast<float>(INT32_MAX)) {
          info->winx = static_cast<int32_t>(sx);
          info->winy = static_cast<int32_t>(sy);
        }
      }
      // The gesture code may also hand back a heap object through the second argument; who frees
      // it is settled after the notice.
      payload->auxValue = static_cast<int32_t>(gesture->getSelectMapPoi(info, &selected));
      payload->valueOut = selected;
      // Any answer other than 0 counts as a result, and the function's return value is the only
      // place where that is reported as a bool.
      result = payload->auxValue != 0;
    }
  }
  // Set on all paths, so the observer can read the -1 of a message for which nothing ran.
  payload->auxOut = &payload->auxValue;
  NotifyBusinessDataObserver(payload, context);
  // The observer takes the selection result; with none to take it, it goes
  // here.
  if (selected != nullptr && BvfObserverOf(context) == nullptr) {
    // Deleted through its real type, since deleting a void pointer would run no destructor.
    // Clearing valueOut afterwards keeps the payload from pointing at the freed object.
    delete static_cast<MapSelectResult*>(selected);
    payload->valueOut = nullptr;
  }
  return result;
}

// Writes into a record that holds no texts yet: clearing it drops any pointers it had without
// freeing them, so filling a record twice would lose its blocks.
void FillMapItemRecord(const MapPoi& poi, MapItemRecord* record) {
  memset(record, 0, sizeof *record);
  record->winx = poi.winx;
  record->winy = poi.winy;
  record->category = poi.category;
  // One unit of the field is held back, so the zero left by the memset always ends the id; a
  // longer id is cut.
  const size_t idChars = std::min(poi.poiId.size(), kBvfItemIdChars - 1);
  memcpy(record->poiId, poi.poiId.data(), idChars);
  record->nameLength = poi.nameLength;
  // Copies the whole field with the record's size, so the source array must be at least as large;
  // the valid part is given by nameLength.
  memcpy(record->name, poi.name, sizeof record->name);
  record->labelCode = poi.labelCode;
  double lon = 0.0;
  double lat = 0.0;
  // The point is stored in the map's pixel units and the record carries degrees, hence the
  // conversion. The height is copied as it is.
  Pixel20ToLonLat(static_cast<double>(poi.mapx), static_cast<double>(poi.mapy), true, lon, lat);
  record->longitude = lon;
  record->latitude = lat;
  record->height = static_cast<double>(poi.mapz);
  record->iconXMin = poi.iconXMin;
  record->iconXMax = poi.iconXMax;
  record->iconYMin = poi.iconYMin;
  record->iconYMax = poi.iconYMax;
  record->poiType = poi.poiType;
  record->subType = poi.subType;
  record->styleFlag = poi.styleFlag;
  // The texts are copied into blocks of their own because the source item is destroyed once the
  // query ends. The record owns them until FreeMapItemRecords runs.
  record->secondText = BvfCopyText(poi.secondText, &record->secondTextSize);
  record->mainKey = poi.mainKey;
  record->subKey = poi.subKey;
  record->recordConstant = poi.recordConstant;
  record->dataText = BvfCopyText(poi.dataText, &record->dataTextSize);
}

// Counterpart of the query below. The count must be the one delivered with the array; a smaller
// one would leave the texts of the remaining records allocated.
void FreeMapItemRecords(MapItemRecord* records, int32_t count) {
  if (records == nullptr) return;
  // The texts go before the array, as their addresses are stored inside it.
  for (int32_t i = 0; i < count; ++i) {
    vitrel::MemFree(records[i].secondText);
    vitrel::MemFree(records[i].dataText);
  }
  vitrel::MemFree(records);
}

bool Query_Map_Items_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const SelectPoiInfo* info = BvfRecordOf<const SelectPoiInfo>(payload);
  BusinessDataTarget* target = BvfTargetOf(payload);
  // Starts at 0 and is raised only when an array really exists, so count and array cannot
  // disagree.
  payload->auxValue = 0;
  MapItemRecord* items = nullptr;
  if (info != nullptr && target != nullptr) {
    int32_t count = 0;
    // The found items belong to this scope and go with it, which is why they are turned into
    // records and not passed on themselves.
    std::unique_ptr<MapPoi[]> found = target->selectMapItems(info->winx, info->winy, info->radius, &count);
    if (found && count > 0) {
      // The count is widened before the multiplication so that the byte size is computed in
      // size_t. If the allocation fails, the observer sees the same as for an empty result.
      items = static_cast<MapItemRecord*>(vitrel::MemCalloc(static_cast<size_t>(count) * sizeof(MapItemRecord)));
      if (items != nullptr) {
        for (int32_t i = 0; i < count; ++i) FillMapItemRecord(found[static_cast<size_t>(i)], &items[i]);
        payload->auxValue = count;
      }
    }
  }
  if (items != nullptr) {
    // The receiver owns the array from here on.
    payload->auxOut = &payload->auxValue;
    payload->valueOut = items;
  } else {
    // Both outputs are cleared, so that values left in the payload from before cannot pass for an
    // answer.
    payload->auxOut = nullptr;
    payload->valueOut = nullptr;
  }
  return BvfNotified(payload, context);
}

// ---------------------------------------------------------------------------
// Hidden buildings.

bool Buildings_Hidden_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = BvfPayloadOf(data);
  if (payload == nullptr) return false;
  const MsgDataBuildingsHidden* request = BvfRecordOf<const MsgDataBuildingsHidden>(payload);
  BuildingHidingService* service = FindBuildingHidingService(BvfFrameworkOf(payload));
  if (request != nullptr && service != nullptr) {
    // All kinds share one record, but each reads different parts of it: hiding by id does not use
    // the polygon, the other two do.
    switch (request->kind) {
      case kBuildingsHiddenById:
        service->hideBy(request->value, request->id);
        break;
      case kBuildingsHiddenApplyBody:
        service->applyBody(request->polygon, request->value, request->id);
        break;
      case kBuildingsHiddenAddPolygon:
        // Here valueOut is supplied by the sender: it must point at a vector of building ids for
        // the service to work with. The other kinds do not need it.
        if (payload->valueOut == nullptr) {
          VELD_LOGI(kBvfTagMaps, "onBuildingsHiddenOperate result is NULL when add polygon.");
          break;
        }
        // The callback captures the engine id by value and not the payload, so it does not depend
        // on the payload still existing when it is called.
        service->addHidingPolygon(
            static_cast<std::vector<MapBuildingId>*>(payload->valueOut), request->polygon,
            [engineId = BvfEngineIdOf(payload)](int32_t polygonId, int32_t hidden) {
              VELD_LOGI(kBvfTagMaps, "[engineid=%d]hiding polygon %d hides %d buildings", engineId, polygonId, hidden);
            },
            request->id, request->value);
        break;
      // An unknown kind changes nothing, yet the observer is told as for the known ones.
      default:
        break;
    }
  }
  return BvfNotified(payload, context);
}

// ---------------------------------------------------------------------------

void RegisterBusinessViewFunctors(std::unordered_map<int32_t, MsgFunctor>* table) {
  if (table == nullptr) return;
  // Assigning through the index operator replaces a handler that is already in the table for that
  // type, so a later registration wins over an earlier one.
  auto& t = *table;
  t[MAP_BUSINESSDATA_CAN_HIGHLIGHT_SUBWAYS] = Can_Highlight_Subways_Msg_Functor;
  t[MAP_BUSINESSDATA_TYPE_204] = Label_Named_Entry_Msg_Functor;
  t[MAP_BUSINESSDATA_UPDATE_SPM_PAGEID] = Update_Spm_PageID_Msg_Functor;
  t[MAP_BUSINESSDATA_MASK_COLOR] = Mask_Color_Msg_Functor;
  t[MAP_BUSINESSDATA_ACTIVE_INDOORBUILDING] = Active_IndoorBuilding_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_INDOOR_PARKING_PRELOAD] = Indoor_Parking_Preload_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_INDOOR_PARKING_ACTIVE_PARAM] = Indoor_Parking_Active_Param_Msg_Functor;
  t[MAP_BUSINESSDATA_TYPE_1018] = Senior_Indoor_Apply_Msg_Functor;
  t[MAP_BUSINESSDATA_TYPE_1019] = Senior_Indoor_Reset_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_INDOOR_INFO_LEVEL] = Indoor_Info_Level_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_NAKE_EYE_VIEW] = Nake_Eye_View_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_IMMERSIVE_STYLE] = Set_Immersive_Style_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_IMMERSIVE_COMMAND] = Set_Immersive_Command_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_IMMERSIVE_SWITCH] = Immersive_Switch_Msg_Functor;
  t[MAP_BUSINESSDATA_AR_SETTING] = Ar_Setting_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_CURRENT_MAPPROFILE_SCENE] = Set_Current_MapProfile_Scene_Msg_Functor;
  // Message types without work of their own still need an entry, and the choice of handler decides
  // what the sender sees: this one notifies and returns true.
  t[MAP_BUSINESSDATA_TYPE_106] = Notify_Only_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_STANDARD_LAYER_ONOFF] = Set_Standard_Layer_OnOff_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_SUN_DIRECTION] = Set_Sun_Direction_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_STYLE_DATA] = Style_Data_Msg_Functor;
  t[MAP_BUSINESSDATA_SCREEN_SHOT] = Screen_Shot_Msg_Functor;
  t[MAP_BUSINESSDATA_TYPE_45] = Notify_Only_Msg_Functor;
  t[MAP_BUSINESSDATA_QUERY_MAP_ITEMS] = Query_Map_Items_Msg_Functor;
  t[MAP_BUSINESSDATA_RESTORED_MAPMODESTATE] = Restored_MapModeState_Msg_Functor;
  t[MAP_BUSINESSDATA_REMOVE_NAVIROUTENAMEGROUP] = Remove_NaviRouteNameGroup_Msg_Functor;
  t[MAP_BUSINESSDATA_STYLE_ICON_UPDATE] = Style_Icon_Update_Msg_Functor;
  t[MAP_BUSINESSDATA_STYLE_ICON_PART_UPDATE] = Notify_Only_Msg_Functor;
  t[MAP_BUSINESSDATA_HIGHLIGHT_BUILDING] = Notify_Only_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_CUSTOM_MAPPROFILE] = Custom_MapProfile_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_CUSTOM_RES_PATH] = Custom_Res_Path_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_POI_LINEAR_GRADIENT] = Set_POI_Liner_Gradient_Msg_Functor;
  t[MAP_BUSINESSDATA_MAP_CUSTOM_STYLE_PATH] = Custom_Style_Path_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_TEXMEM_LIMIT] = Set_Texmem_Limit_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_LANE_AVOID_INFO] = Lane_Avoid_Info_Msg_Functor;
  t[MAP_BUSINESSDATA_TYPE_1015] = Bool_State_275_Msg_Functor;
  // The scene types share a handler that returns false and sends no notice, so their observers
  // must not wait for an answer.
  t[MAP_BUSINESSDATA_SET_ARRIVAL_SCENE_ON] = Scene_Stub_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_ARRIVAL_SCENE_PARAM] = Scene_Stub_Msg_Functor;
  t[MAP_BUSINESSDATA_TYPE_1016] = Style_Switch_Msg_Functor;
  t[MAP_BUSINESSDATA_FINE_MODEL_EXIST] = Fine_Model_Exist_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_NAVI_VIEW_STATUS] = Set_Navi_View_Status_Msg_Functor;
  t[MAP_BUSINESSDATA_SELECT_ALL_POI] = Select_All_Poi_Msg_Functor;
  t[MAP_BUSINESSDATA_BMD_MAP_STYLE_TYPE] = Bmd_Style_Type_Msg_Functor;
  t[MAP_BUSINESSDATA_BUILDINGS_HIDDEN] = Buildings_Hidden_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_GIS_STATE] = Gis_State_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_FOCUS_SCENE_ON] = Scene_Stub_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_FOCUS_SCENE_PARAM] = Scene_Stub_Msg_Functor;
  // These types return true but are equally silent towards the observer.
  t[MAP_BUSINESSDATA_SET_TRACK_RECORD_SCENE] = Silent_Msg_Functor;
  t[MAP_BUSINESSDATA_CHECKIN_SHOW_DYNAMIC_CONTENT] = Silent_Msg_Functor;
  t[MAP_BUSINESSDATA_CHECKIN_PRELOAD_CHECKINDATA] = Silent_Msg_Functor;
  t[MAP_BUSINESSDATA_CHECKIN_ENTER] = Silent_Msg_Functor;
  t[MAP_BUSINESSDATA_CHECKIN_EXIT] = Silent_Msg_Functor;
  t[MAP_BUSINESSDATA_CHECKIN_POI_ACTIVE_GROW] = Silent_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_PAGEID] = Page_Id_Msg_Functor;
}

// The order of the calls is part of the result, because entries made later replace earlier ones
// with the same key. Moving a line can change which handler a message type gets.
void RegisterAllBusinessDataFunctors(std::unordered_map<int32_t, MsgFunctor>* table) {
  if (table == nullptr) return;
  RegisterBusinessMessageFunctors(table);
  RegisterFilterCollisionFunctors(table);
  RegisterBusinessDataTypeFunctors(table);
  (*table)[MAP_BUSINESSDATA_MAPMODESTATE] = MapModeState_Msg_Functor;
  (*table)[MAP_BUSINESSDATA_SET_ELEMENT_COLLECTOR_TRIGGER] = SetElementCollectorTrigger_Msg_Functor;
  // Runs after the other groups, so for a message type that several of them register, the handlers
  // of this table are the ones that stay.
  RegisterBusinessViewFunctors(table);
  (*table)[kMapBusinessDataDefaultKey] = DefaultBusinessData_Msg_Functor;
}

}  // namespace veld
