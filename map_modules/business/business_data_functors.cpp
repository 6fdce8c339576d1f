/*
 * Turns business-data messages of a map view into calls on the parts of that view. Most functors
 * take the same path: the untyped data is cast to a payload, the view's registered target is
 * looked up, the input is checked for its expected form, and the target does the work. The
 * completion notice comes last, so the observer hears of it after the target was called, and also
 * when the input was skipped. The default functor and the map mode functor bypass the target and
 * go to the view or its message manager. A table filled once by the registration function links
 * business types to functors; the functions keep no state of their own between messages.
 */
#include "map_modules/business/business_data_functors.h"

#include <stdint.h>

#include "map_modules/base_api/i_map_user_parameter.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "render/base/state_machine.h"

namespace veld {

namespace {

constexpr char kBizFunctorTag[] = "maps";

// Map modes and states in which subways may be highlighted.
constexpr int32_t kSubwayModeStandard = 0;
constexpr int32_t kSubwayModeB = 2;
constexpr int32_t kSubwayModeC = 3;
constexpr int32_t kSubwayStateA = 8;
constexpr int32_t kSubwayStateB = 10;
constexpr int32_t kSubwayStateRangeFirst = 1001;
constexpr int32_t kSubwayStateRangeLast = 1998;
// This state is checked together with kSubwayFreeFlag and not with the map mode, so it stays out
// of the state list above.
constexpr int32_t kSubwayStateFree = 0;
constexpr int32_t kSubwayFreeFlag = 1;

// The cast is unchecked: a functor must only be called with a MapBusinessDataPayload or null as
// its data.
MapBusinessDataPayload* PayloadOf(void* data) { return static_cast<MapBusinessDataPayload*>(data); }

// A null payload gives a null target. The functors rely on this: once the target is known to be
// non-null, payload may be dereferenced without a test of its own.
BusinessDataTarget* TargetOf(const MapBusinessDataPayload* payload) {
  return payload != nullptr ? FindBusinessDataTarget(payload->view) : nullptr;
}

// Every functor ends with the completion notice and answers true.
bool Complete(MapBusinessDataPayload* payload, void* context) {
  NotifyBusinessDataObserver(payload, context);
  return true;
}

// The host's byte buffer a message carries (null: none or empty).
const ByteBufferRef* BufferOf(const MapBusinessDataPayload* payload) {
  // With valueInWord set, valueIn holds a number in the pointer itself, so it must not be followed
  // as an address.
  if (payload == nullptr || payload->valueInWord || payload->valueIn == nullptr) return nullptr;
  const auto* buffer = static_cast<const ByteBufferRef*>(payload->valueIn);
  return buffer->data != nullptr && buffer->size != 0 ? buffer : nullptr;
}

// Views valueIn as a T, or answers null when there is no record or the value is a plain word.
// Nothing here verifies the type: the functor registered for a business type has to name the T
// that the message of that type carries. The result points into the payload and is not owned by
// the caller.
template <class T>
const T* RecordOf(const MapBusinessDataPayload* payload) {
  if (payload == nullptr || payload->valueInWord || payload->valueIn == nullptr) return nullptr;
  return static_cast<const T*>(payload->valueIn);
}

}  // namespace

BusinessDataTarget* FindBusinessDataTarget(IMapView* view) {
  // A null view does not return early; the lookup then runs with a null framework.
  vitrel::Framework* env = view != nullptr ? view->GetMapEnv() : nullptr;
  // The registry keeps the object alive for the view's life.
  return vitrel::ServiceTable(env).Find(kBusinessDataTargetService).Get();
}

// Two independent ways lead to true, and the second ignores the map mode. Mode 2 with state 1001
// passes, and state 1999 does not. Mode 1 with state 8 fails, yet mode 1 with state 0 passes when
// bResignActive is 1.
bool SubwayHighlightAllowed(const MapModeState& mode) {
  const bool modeOk =
      mode.mapMode == kSubwayModeStandard || mode.mapMode == kSubwayModeB || mode.mapMode == kSubwayModeC;
  const bool stateOk = mode.mapState == kSubwayStateA || mode.mapState == kSubwayStateB ||
                       (mode.mapState >= kSubwayStateRangeFirst && mode.mapState <= kSubwayStateRangeLast);
  return (modeOk && stateOk) || (mode.mapState == kSubwayStateFree && mode.bResignActive == kSubwayFreeFlag);
}

void ReadSubwayIds(const ByteBufferRef& buffer, std::vector<int64_t>* ids) {
  // Cleared before the null test, so the caller never keeps ids of an earlier call.
  ids->clear();
  if (buffer.data == nullptr) return;
  // Integer division drops an incomplete last id: 20 bytes give 2 ids, read at offsets 0 and 8,
  // and the last 4 bytes are left alone. Since i stays below count, the offset stays below the
  // buffer size and cannot overflow.
  const uint32_t count = buffer.size / kSubwayIdBytes;
  ids->reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    int64_t id = 0;
    // A refused read ends the loop; the ids read so far remain in the list.
    if (!BufferReadAt(buffer, i * kSubwayIdBytes, &id, kSubwayIdBytes)) break;
    ids->push_back(id);
  }
}

// --- open layers ------------------------------------------------------------

bool Append_OpenLayer_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = PayloadOf(data);
  BusinessDataTarget* target = TargetOf(payload);
  const ByteBufferRef* buffer = BufferOf(payload);
  if (target != nullptr && buffer != nullptr && target->hasSmartMapController()) {
    target->appendOpenLayer(buffer->data, buffer->size);
  }
  return Complete(payload, context);
}

bool Delete_OpenLayer_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = PayloadOf(data);
  BusinessDataTarget* target = TargetOf(payload);
  // This is the one functor here that requires valueInWord: the layer id travels in the pointer
  // value, not behind it.
  if (target != nullptr && payload->valueInWord) {
    // The step through intptr_t converts the pointer to an integer of its own width before it is
    // narrowed to 32 bits. A valueIn of 5 becomes layer id 5; id 0 is ignored below.
    const int32_t layerId = static_cast<int32_t>(reinterpret_cast<intptr_t>(payload->valueIn));
    if (layerId != 0 && target->hasSmartMapController()) target->deleteOpenLayer(layerId);
  }
  return Complete(payload, context);
}

bool Param_OpenLayer_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = PayloadOf(data);
  BusinessDataTarget* target = TargetOf(payload);
  // The record stays untyped and is passed on as it is; its layout is a matter between the sender
  // and the target.
  const void* record = RecordOf<void>(payload);
  if (target != nullptr && record != nullptr && target->hasSmartMapController()) target->setOpenLayerParam(record);
  return Complete(payload, context);
}

// --- custom labels and styles -----------------------------------------------

bool Add_CustomPoi_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = PayloadOf(data);
  BusinessDataTarget* target = TargetOf(payload);
  const MsgDataCustomPoiAdd* add = RecordOf<MsgDataCustomPoiAdd>(payload);
  // The set copied exactly `count` records.
  if (target != nullptr && add != nullptr && add->count > 0 && static_cast<size_t>(add->count) <= add->records.size()) {
    target->addCustomPoiData(*add);
  }
  return Complete(payload, context);
}

bool Remove_CustomPoi_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = PayloadOf(data);
  BusinessDataTarget* target = TargetOf(payload);
  const MsgDataCustomPoiRemove* remove = RecordOf<MsgDataCustomPoiRemove>(payload);
  if (target != nullptr && remove != nullptr) target->removeCustomPoiData(remove->id, remove->flag);
  return Complete(payload, context);
}

bool Clear_CustomPoiData_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = PayloadOf(data);
  BusinessDataTarget* target = TargetOf(payload);
  const MsgDataCustomPoiKeys* keys = RecordOf<MsgDataCustomPoiKeys>(payload);
  // The count is compared with the entries really held, so the target can rely on it. A count of 3
  // with 2 entries skips the whole message instead of removing two. Testing for a positive count
  // first keeps a negative one from reaching the cast to size_t.
  if (target != nullptr && keys != nullptr && keys->count > 0 &&
      static_cast<size_t>(keys->count) <= keys->entries.size()) {
    target->removeCustomPoiEntries(*keys);
  }
  return Complete(payload, context);
}

bool Update_CustomPoiData_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = PayloadOf(data);
  BusinessDataTarget* target = TargetOf(payload);
  const MsgDataCustomPoiVisibility* entries = RecordOf<MsgDataCustomPoiVisibility>(payload);
  if (target != nullptr && entries != nullptr && entries->count > 0 &&
      static_cast<size_t>(entries->count) <= entries->entries.size()) {
    target->updateCustomPoiVisibility(*entries);
  }
  return Complete(payload, context);
}

bool Add_CustomStyle_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = PayloadOf(data);
  BusinessDataTarget* target = TargetOf(payload);
  const MsgDataCustomStyle* style = RecordOf<MsgDataCustomStyle>(payload);
  if (target != nullptr && style != nullptr) target->addCustomStyle(*style);
  return Complete(payload, context);
}

bool Clear_CustomStyle_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = PayloadOf(data);
  // Clearing needs no record, so valueIn is not looked at.
  if (BusinessDataTarget* target = TargetOf(payload)) target->clearCustomStyle();
  return Complete(payload, context);
}

// --- subway selection -------------------------------------------------------

bool Highlight_Subways_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = PayloadOf(data);
  BusinessDataTarget* target = TargetOf(payload);
  const ByteBufferRef* buffer = BufferOf(payload);
  // At least one whole id is required, so an empty or too short buffer cannot clear the current
  // selection.
  if (target != nullptr && buffer != nullptr && buffer->size >= kSubwayIdBytes) {
    // Done before the mode and lock checks, so the labels are marked dirty even when the selection
    // is then refused.
    target->markLabelsDirty();
    IMapView* view = payload->view;
    IMapUserParameter* parameters = view->getUserParameter();
    // The null test must come first, because the mode state is read through the parameters. A
    // disallowed mode or a locked selection leaves the old selection and the boolean state
    // untouched.
    if (parameters != nullptr && SubwayHighlightAllowed(parameters->getMapModeState()) &&
        !target->isSubwaySelectionLocked()) {
      std::vector<int64_t> ids;
      ReadSubwayIds(*buffer, &ids);
      target->replaceSelectedSubways(ids.data(), static_cast<int32_t>(ids.size()));
      // Set only after the selection was replaced. Without a state machine the new selection still
      // stands and just this flag is skipped.
      if (vitrel::StateMachine* states = view->getStateMachine()) states->SetBool(kBoolStateSubwaySelected, true);
      VELD_LOGI(kBizFunctorTag, "[engineid=%d]subway selection of %d lines", view->getEngineId(),
                static_cast<int32_t>(ids.size()));
    }
  }
  return Complete(payload, context);
}

void RegisterBusinessMessageFunctors(std::unordered_map<int32_t, MsgFunctor>* table) {
  // Entries are assigned by key, so an existing functor of the same type is replaced while other
  // types in the table are kept.
  if (table == nullptr) return;
  (*table)[kBusinessAppendOpenLayer] = Append_OpenLayer_Msg_Functor;
  (*table)[kBusinessInsertOpenLayer] = Append_OpenLayer_Msg_Functor;
  (*table)[kBusinessDeleteOpenLayer] = Delete_OpenLayer_Msg_Functor;
  (*table)[kBusinessOpenLayerParam] = Param_OpenLayer_Msg_Functor;
  (*table)[kBusinessAddCustomPoi] = Add_CustomPoi_Msg_Functor;
  (*table)[kBusinessRemoveCustomPoi] = Remove_CustomPoi_Msg_Functor;
  (*table)[kBusinessClearCustomPoiData] = Clear_CustomPoiData_Msg_Functor;
  (*table)[kBusinessUpdateCustomPoiData] = Update_CustomPoiData_Msg_Functor;
  (*table)[kBusinessAddCustomStyle] = Add_CustomStyle_Msg_Functor;
  (*table)[kBusinessClearCustomStyle] = Clear_CustomStyle_Msg_Functor;
  (*table)[kBusinessHighlightSubways] = Highlight_Subways_Msg_Functor;
}

// Differs from the functors above on null data: it answers false at once and sends no completion
// notice.
bool DefaultBusinessData_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* payload = static_cast<MapBusinessDataPayload*>(data);
  if (payload == nullptr) return false;
  // The default payload is a MapParameter copy: its four values go to the
  // view's message consumer; without one it gets four zeros.
  int32_t values[4] = {0, 0, 0, 0};
  // The valueInParameter flag is what permits the cast to MapParameter; any other kind of value
  // leaves the four zeros in place.
  if (payload->valueIn != nullptr && payload->valueInParameter) {
    const auto* parameter = static_cast<const MapParameter*>(payload->valueIn);
    values[0] = parameter->value1;
    values[1] = parameter->value2;
    values[2] = parameter->value3;
    values[3] = parameter->value4;
    VELD_LOGI("maps", "[engineid=%d] type=%s value=[%d,%d,%d,%d]",
              payload->view != nullptr ? payload->view->getEngineId() : 0, payload->typeName.c_str(), values[0],
              values[1], values[2], values[3]);
  }
  // Runs even when no parameter came, with zeros. The array lives on this stack frame, so the
  // pointer is valid only during the call.
  if (payload->view != nullptr) payload->view->processBusinessCommand(payload->type, values);
  NotifyBusinessDataObserver(payload, context);
  return true;
}

bool MapModeState_Msg_Functor(void* data, void* context) {
  auto* record = static_cast<MapBusinessDataPayload*>(data);
  if (record == nullptr) return false;
  IMapView* view = record->view;
  CMapMessageManager* manager = view != nullptr ? view->getMessageManager() : nullptr;
  if (record->valueIn != nullptr && manager != nullptr) {
    // The cast relies on the manager keeping a Business_SetMapModeState under this type; a null
    // answer skips the update but not the notice below.
    auto* object = static_cast<Business_SetMapModeState*>(manager->getBusinessObject(kBusinessMapModeState));
    if (object != nullptr) object->set(view, *static_cast<const SetMapModeState*>(record->valueIn), nullptr);
  }
  NotifyBusinessDataObserver(record, context);
  return true;
}

}  // namespace veld
