/*
 * Moves typed business data between callers and a map view. The set calls count the request,
 * choose between queueing and running in place by the calling thread, and meet in setInner, where
 * a prepare step refuses the request, sends it to a business handler or lets it become a message.
 * A message is either added to the view's message manager or processed before the call returns.
 * Reads go another way: get copies current state straight into the caller's buffer, while getAsync
 * answers through a message's observer. The per-type request counts are shared between callers and
 * guarded by a mutex.
 */
#include "map_modules/business/facets/map_business_data_operator_impl.h"

#include <string.h>

#include <memory>
#include <string>
#include <utility>

#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/map_mode_state.h"
#include "map_modules/base_api/i_map_user_parameter.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/business/map_engine_dumps.h"
#include "map_modules/business/messages/map_message_builder.h"
#include "map_modules/business/messages/map_message_factory.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"

namespace veld {

namespace {

constexpr char kBdoTagMaps[] = "maps";
constexpr char kBdoTagMsg[] = "msg";

// Render request reason of a queued business message.
constexpr int32_t kBdoRenderReason = 2004;
// Bytes of the async input of type 1025.
constexpr size_t kBdoFineModelInputSize = 24;

// The map mode state record a get of types 27 and 28 writes (13 bytes).
constexpr size_t kBdoModeStateSize = 13;

// Frees the bytes a record's valueIn took over from a unique_ptr.
void BdoReleaseBytes(void** valueIn) {
  // The unique_ptr takes the raw bytes back and frees them at scope end. With the pointer nulled
  // afterwards, a second call deletes null, which does nothing.
  std::unique_ptr<uint8_t[]> bytes(static_cast<uint8_t*>(*valueIn));
  *valueIn = nullptr;
}

}  // namespace

// A null view is accepted: the engine id becomes 0, and set, get and getAsync then return false.
CMapBusinessDataOperatorImpl::CMapBusinessDataOperatorImpl(IMapView* view)
    : m_view(view), m_engineId(view != nullptr ? static_cast<uint32_t>(view->getEngineId()) : 0u) {}

CMapBusinessDataOperatorImpl::~CMapBusinessDataOperatorImpl() {}

bool CMapBusinessDataOperatorImpl::logOn() const { return m_view != nullptr && m_view->getViewLogFlag(); }

// The lock lets callers on different threads count at once without losing an increment. A type's
// first request inserts 0 and raises it to 1.
void CMapBusinessDataOperatorImpl::countRequest(int32_t type) {
  qtk::AutoLock lock(&m_countMutex);
  ++m_sent[type];
}

// Uses find rather than operator[], so asking about a type that was not sent adds no entry.
// Refused requests are included, since counting comes before setInner.
int32_t CMapBusinessDataOperatorImpl::getSentCount(int32_t type) const {
  qtk::AutoLock lock(&m_countMutex);
  auto found = m_sent.find(type);
  return found == m_sent.end() ? 0 : found->second;
}

bool CMapBusinessDataOperatorImpl::set(int32_t type, const void* valueIn, void* valueOut,
                                       IMapBusinessDataObserver* observer) {
  countRequest(type);
  // Only a caller already on the logic thread may run the request in place. Without a view the
  // flag is true but plays no part, because setInner returns before reading it.
  const bool isAsync = m_view == nullptr || !m_view->isOnLogicThread();
  return setInner(type, valueIn, valueOut, observer, isAsync);
}

// Takes the same path as set, but hands the byte size of the caller's record down to
// PrepareBusinessRecord; the other callers leave it at setInner's default.
bool CMapBusinessDataOperatorImpl::setRecord(int32_t type, const void* valueIn, size_t valueInSize, void* valueOut,
                                             IMapBusinessDataObserver* observer) {
  countRequest(type);
  const bool isAsync = m_view == nullptr || !m_view->isOnLogicThread();
  return setInner(type, valueIn, valueOut, observer, isAsync, valueInSize);
}

// Asks for the queue even on the logic thread, so true then means accepted, not processed. The
// prepare step can still choose a handler or force processing in place.
bool CMapBusinessDataOperatorImpl::setAsync(int32_t type, const void* valueIn, void* valueOut,
                                            IMapBusinessDataObserver* observer) {
  countRequest(type);
  return setInner(type, valueIn, valueOut, observer, true);
}

int32_t CMapBusinessDataOperatorImpl::sendBusinessMessage(int32_t type, const void* record) {
  countRequest(type);
  const bool isAsync = m_view == nullptr || !m_view->isOnLogicThread();
  bool done = false;
  if (type == MAP_BUSINESSDATA_MAPMODESTATE) {
    // The request record travels as it is (a SetMapModeState, copied by the
    // type's attach step).
    done = setInner(type, record, nullptr, nullptr, isAsync);
  } else if (record != nullptr) {
    // For other types the record is read as a bare value: its first sizeof value1 bytes go into a
    // MapParameter, so it must hold at least that many. Copying by memcpy puts no alignment demand
    // on it.
    MapParameter parameter;
    memcpy(&parameter.value1, record, sizeof parameter.value1);
    done = setInner(type, &parameter, nullptr, nullptr, isAsync);
  } else {
    // A null record is not rejected here; the prepare step decides whether the type can do without
    // input.
    done = setInner(type, nullptr, nullptr, nullptr, isAsync);
  }
  // For a queued request 0 only says that it was accepted; its processing may still lie ahead.
  return done ? 0 : -1;
}

// From PrepareBusinessRecord on, the record may own a copy of the input. An exit on failure before
// a message exists has to release it; once built, the message owns the payload and frees it with
// itself.
bool CMapBusinessDataOperatorImpl::setInner(int32_t type, const void* valueIn, void* valueOut,
                                            IMapBusinessDataObserver* observer, bool isAsync, size_t valueInSize) {
  const int32_t engineId = static_cast<int32_t>(m_engineId);
  if (m_view == nullptr || !m_view->isAlive()) {
    // A view that is no longer alive is logged only if its log flag is on; a null view has no flag
    // to ask, so it is logged regardless.
    if (logOn() || m_view == nullptr) {
      VELD_LOGI(kBdoTagMaps, "[this=%p][engineid=%d][BusinessData] type=%d, valueIn=%p engineid=%d hasResDestroyed",
                static_cast<void*>(this), engineId, type, valueIn,
                m_view != nullptr ? m_view->getEngineId() : engineId);
    }
    return false;
  }
  MapBusinessDataPayload record;
  record.type = type;
  record.valueOut = valueOut;
  record.view = m_view;
  record.typeName = GetBusinessDataTypeName(type);
  const MapBusinessDispatch dispatch =
      PrepareBusinessRecord(this, m_view, type, valueIn, observer, isAsync, &record, valueInSize);
  switch (dispatch.kind) {
    // Refused ends silently, while Failed also logs when logging is on. Both free the record and
    // return false.
    case kBusinessDispatchRefused:
      ReleaseBusinessRecord(&record);
      return false;
    case kBusinessDispatchFailed:
      ReleaseBusinessRecord(&record);
      if (logOn()) {
        VELD_LOGI(kBdoTagMaps, "[this=%p][engineid=%d][msg] type=%s, isNeedDispatchToMsg=false, isAsync=%d",
                  static_cast<void*>(this), engineId, record.typeName.c_str(), isAsync ? 1 : 0);
      }
      return false;
    // The handler reads the caller's valueIn directly and on this thread, so no copy has to
    // outlive the call. True means that the request was handed over.
    case kBusinessDispatchHandler:
      RunBusinessHandler(m_view, dispatch.handler, valueIn);
      return true;
    case kBusinessDispatchMessage:
      break;
  }
  // The dispatch path outranks the thread choice: queued sends the message to the manager even
  // from the logic thread, now processes it on the calling thread, and any other path keeps
  // isAsync as given.
  if (dispatch.path == kBusinessPathQueued) isAsync = true;
  if (dispatch.path == kBusinessPathNow) isAsync = false;

  // The message takes the payload; without one nothing may stay allocated.
  vitrel::SmartPtr<MapMessageBuilder> builder(m_view->getMessageBuilder());
  std::unique_ptr<CMapBusinessDataMessage> message = builder ? builder->buildBusinessDataMessage(&record) : nullptr;
  // Covers both a view without a builder and a builder that made nothing.
  if (message == nullptr) {
    ReleaseBusinessRecord(&record);
    return false;
  }
  // The observer has to be set before the message is queued: add takes the only pointer to it, and
  // another thread may process it from then on.
  message->setObserver(observer);
  if (logOn()) {
    VELD_LOGI(kBdoTagMsg, "[this=%p][engineid=%d]need dispatch type=%d(%s) valueIn=%p valueOut=%p isAsync=%d msg=%p",
              static_cast<void*>(this), engineId, type, record.typeName.c_str(), record.valueIn, record.valueOut,
              isAsync ? 1 : 0, static_cast<void*>(message.get()));
  }
  if (isAsync) {
    CMapMessageManager* manager = m_view->getMessageManager();
    if (manager == nullptr) return false;  // the message (and its payload) is freed on return
    manager->add(std::move(message));
    // Asked for after the add, so that the frame it brings can already find the message in the
    // manager.
    m_view->RequireMapRender(kBdoRenderReason);
    return true;
  }
  bool result = message->process(nullptr);
  // This type is judged by its output pointer instead of by process: a null valueOut in the
  // payload gives false even if process returned true, and a non-null one gives true.
  if (type == MAP_BUSINESSDATA_QUERY_MAP_ITEMS) result = message->getPayload().valueOut != nullptr;
  return result;
}

// Writes through valueOut without knowing its size, so the caller's buffer must fit the type: 16
// bytes for the background colour, 13 for a mode state, 4 for each word written by writeInt.
bool CMapBusinessDataOperatorImpl::get(int32_t type, const void* valueIn, void* valueOut) {
  if (m_view == nullptr || !m_view->isAlive() || valueOut == nullptr) return false;
  const int32_t engineId = static_cast<int32_t>(m_engineId);
  // May be null, so the cases that read it test it first.
  vitrel::StateMachine* states = m_view->getStateMachine();
  // Writes one 32-bit word at a word index, so index 2 lands at byte 8; memcpy works whatever the
  // buffer's alignment.
  const auto writeInt = [valueOut](size_t index, int32_t value) {
    memcpy(static_cast<uint8_t*>(valueOut) + index * sizeof(int32_t), &value, sizeof value);
  };
  switch (type) {
    case MAP_BUSINESSDATA_PARAM_OPENLAYER:
      // No open-layer service in this view: nothing is written.
      return valueIn != nullptr;
    case MAP_BUSINESSDATA_BACKGROUND_COLOR: {
      // All 16 bytes are written in the end. A 12-byte value leaves four zeros behind it, a longer
      // one is cut at 16, and a missing one gives all zeros.
      uint8_t color[16] = {};
      if (states != nullptr) {
        const vitrel::Value& value = states->GetValue(vitrel::kValueStateBackgroundColor);
        const void* data = value.Data();
        if (data != nullptr) memcpy(color, data, value.GetSize() < sizeof color ? value.GetSize() : sizeof color);
      }
      memcpy(valueOut, color, sizeof color);
      return true;
    }
    case MAP_BUSINESSDATA_MAPMODESTATE:
    case MAP_BUSINESSDATA_RESTORED_MAPMODESTATE: {
      // The caller's record: mode, time and state, then the flag as one byte.
      const MapModeState state = m_view->getMapModeTimeState(type == MAP_BUSINESSDATA_RESTORED_MAPMODESTATE);
      // Packed by hand: three 4-byte words fill bytes 0 to 11 and the flag takes byte 12, 13 in
      // all. Copying the struct itself could run past the caller's record through padding or a
      // wider flag.
      uint8_t bytes[kBdoModeStateSize] = {};
      const int32_t words[3] = {state.mapMode, state.mapTime, state.mapState};
      memcpy(bytes, words, sizeof words);
      bytes[12] = state.bResignActive != 0 ? 1 : 0;
      memcpy(valueOut, bytes, sizeof bytes);
      return true;
    }
    // These types read into a whole MapParameter, so valueOut must point to one and not to a bare
    // integer.
    case MAP_BUSINESSDATA_OPENLAYER_ON:
    case MAP_BUSINESSDATA_SCENIC_WIDGET_ICON_MAX:
    case MAP_BUSINESSDATA_MAPMODE_NIGHT:
    case MAP_BUSINESSDATA_MAPMODE_SATELLITE:
    case MAP_BUSINESSDATA_FORCE_NAVI_LABEL:
    case MAP_BUSINESSDATA_TEXTSCALE:
    case MAP_BUSINESSDATA_NETWORK_TYPE:
    case MAP_BUSINESSDATA_SHOW_OPTION:
    case MAP_BUSINESSDATA_TEXTSCALEEXT:
    case MAP_BUSINESSDATA_GESTURE_TYPE:
    case MAP_BUSINESSDATA_TYPE_96:
      // The framework keeps the last value its messages applied; a view
      // without a framework writes nothing and the read fails.
      return m_view->getBusinessParameter(type, static_cast<MapParameter*>(valueOut));
    case MAP_BUSINESSDATA_VIEW_DPI: {
      const float dpi = states != nullptr ? states->GetFloat(vitrel::kFloatStateViewDpi) : 0.0f;
      memcpy(valueOut, &dpi, sizeof dpi);
      return true;
    }
    case MAP_BUSINESSDATA_BUILDING_ANIMATE_ALPHA:
      writeInt(0, states != nullptr && states->GetBool(vitrel::kBoolStateBuildingAnimateAlphaA) ? 1 : 0);
      writeInt(1, states != nullptr && states->GetBool(vitrel::kBoolStateBuildingAnimateAlphaB) ? 1 : 0);
      // The cast truncates, so 0.001 is added first to lift values just under a hundredth: 0.2999
      // becomes 30.09 and is reported as 30, where 29.99 would give 29. An exact 1.0 becomes 100.1
      // and stays 100.
      writeInt(2,
               static_cast<int32_t>(
                   ((states != nullptr ? states->GetFloat(vitrel::kFloatStateBuildingAnimateAlpha) : 0.0f) + 0.001f) *
                   100.0f));
      return true;
    case MAP_BUSINESSDATA_TYPE_89:
      writeInt(0, states != nullptr && states->GetBool(vitrel::kBoolStateStyleChangeGradual) ? 1 : 0);
      // The duration loses its fraction in the cast: 250.9 is reported as 250.
      writeInt(
          1, static_cast<int32_t>(states != nullptr ? states->GetFloat(vitrel::kFloatStateTransitionDuration) : 0.0f));
      return true;
    case MAP_BUSINESSDATA_LOWMEMORYMODE_ON:
      writeInt(0, states != nullptr ? states->GetInt(vitrel::kIntStateLowMemory) : 0);
      return true;
    case MAP_BUSINESSDATA_SET_ROAD_FADE:
      writeInt(0, states != nullptr && states->GetBool(vitrel::kBoolStateRoadFade) ? 1 : 0);
      writeInt(1, states != nullptr ? states->GetInt(vitrel::kIntStateRoadFade) : 0);
      return false;
    // Here valueOut must be a constructed std::string, because it is assigned to and not filled
    // with raw bytes. Without a state machine it becomes empty.
    case MAP_BUSINESSDATA_UPDATE_SPM_PAGEID:
      *static_cast<std::string*>(valueOut) =
          states != nullptr ? states->GetValue(vitrel::kValueStateSpmPageId).ToString() : "";
      return true;
    case MAP_BUSINESSDATA_TYPE_1015:
      writeInt(0, states != nullptr && states->GetBool(vitrel::kBoolStateDynamicLight) ? 1 : 0);
      return true;
    case MAP_BUSINESSDATA_SET_FOG_TYPE: {
      // A missing state machine is treated like a stored -1, and both lead to the published fog
      // type. If the user parameter is not a CoreUserParameter, the cast yields null and -1 itself
      // is reported.
      int32_t fog = states != nullptr ? states->GetInt(vitrel::kIntStateFogType) : -1;
      if (fog == -1) {
        // -1: the fog type of the view's fog settings, as the light style
        // last published it (this read runs on the caller's thread).
        auto* user = dynamic_cast<CoreUserParameter*>(m_view->getUserParameter());
        if (user != nullptr) fog = user->GetViewTables().GetPublishedFogType();
      }
      writeInt(0, fog);
      if (logOn()) {
        VELD_LOGI(kBdoTagMaps, "[this=%p][engineid=%d][BusinessData] Get Fog Type type=%d", static_cast<void*>(this),
                  engineId, fog);
      }
      return false;
    }
    case MAP_BUSINESSDATA_BMD_MAP_STYLE_TYPE:
      writeInt(0, states != nullptr ? states->GetInt(vitrel::kIntStateBmdStyle) : 0);
      return false;
    case MAP_BUSINESSDATA_I18N_POI_SHOW_LOC_LANG:
      // Nothing is written without a state machine, so a value the caller put there beforehand
      // stays as it was.
      if (states != nullptr) writeInt(0, states->GetBool(vitrel::kBoolStatePoiLocLang) ? 1 : 0);
      return true;
    case MAP_BUSINESSDATA_GET_ENGINE_PARAM_DUMP:
      return StoreEngineParamDump(BuildEngineParamDump(m_view), static_cast<EngineParamDumpOut*>(valueOut));
    case MAP_BUSINESSDATA_MAP_CUSTOM_STYLE_PATH:
    case MAP_BUSINESSDATA_TYPE_106:
    case MAP_BUSINESSDATA_SET_ARRIVAL_SCENE_ON:
      return false;
    default:
      if (logOn()) {
        VELD_LOGI(kBdoTagMaps, "[this=%p][engineid=%d]ERROR: CMapBusinessDataOperatorImpl::get unknow type: %d",
                  static_cast<void*>(this), engineId, type);
      }
      return false;
  }
}

// Serves two types: render statistics through a posted task and fine model existence through a
// queued message. Any other type, or a fine model request with null input, ends with no payload
// and returns false. Requests made here are not counted.
bool CMapBusinessDataOperatorImpl::getAsync(int32_t type, const void* valueIn, IMapBusinessDataObserver* observer) {
  if (m_view == nullptr || !m_view->isAlive()) return false;
  const int32_t engineId = static_cast<int32_t>(m_engineId);
  MapBusinessDataPayload record;
  record.type = type;
  record.view = m_view;
  record.typeName = GetBusinessDataTypeName(type);
  vitrel::SmartPtr<MapMessageBuilder> builder(m_view->getMessageBuilder());
  // Run on the logic thread, where the message is processed and deleted.
  if (type == MAP_BUSINESSDATA_GET_RENDER_STATISTICS_INFO) {
    std::unique_ptr<CMapBusinessDataMessage> made = builder ? builder->buildBusinessDataMessage(&record) : nullptr;
    if (made != nullptr) {
      made->setObserver(observer);
      // A std::function needs a copyable target, which a lambda holding a unique_ptr is not.
      // Shared ownership allows the copies and keeps the message alive until the last of them is
      // gone.
      std::shared_ptr<CMapBusinessDataMessage> message(std::move(made));
      m_view->postTask(
          kExecutorLogical, [message]() { message->process(nullptr); }, 0, nullptr);
    }
    return true;
  }
  if (type == MAP_BUSINESSDATA_FINE_MODEL_EXIST && valueIn != nullptr) {
    // Copied because the queued message may be processed after the caller's buffer is gone;
    // valueIn must offer at least 24 readable bytes.
    auto bytes = std::make_unique<uint8_t[]>(kBdoFineModelInputSize);
    memcpy(bytes.get(), valueIn, kBdoFineModelInputSize);
    record.valueIn = bytes.release();  // freed by BdoReleaseBytes
    // Belongs with the release above: the record holds a plain pointer, and without this hook
    // nothing would tell it how to free the bytes.
    record.releaseValueIn = &BdoReleaseBytes;
  }
  const bool hasPayload = record.valueIn != nullptr;
  if (logOn()) {
    VELD_LOGI(kBdoTagMaps, "[this=%p][engineid=%d][msg]type=%s, engineid=%u, isNeedDispatchToMsg=%d",
              static_cast<void*>(this), engineId, record.typeName.c_str(), static_cast<unsigned>(m_view->getEngineId()),
              hasPayload ? 1 : 0);
  }
  if (!hasPayload) return false;
  std::unique_ptr<CMapBusinessDataMessage> message = builder ? builder->buildBusinessDataMessage(&record) : nullptr;
  CMapMessageManager* manager = m_view->getMessageManager();
  if (message == nullptr || manager == nullptr) {
    // A built message releases the payload when it is freed on return.
    if (message == nullptr) ReleaseBusinessRecord(&record);
    return false;
  }
  message->setObserver(observer);
  manager->add(std::move(message));
  return true;
}

// Runs on the calling thread and does nothing without a view, a manager or an object for the
// handler. The static casts are unchecked, so the handler id must match both the object's class
// and the type behind valueIn. Except for the refresh request, valueIn is dereferenced and must
// not be null.
void RunBusinessHandler(IMapView* view, int32_t handler, const void* valueIn) {
  CMapMessageManager* manager = view != nullptr ? view->getMessageManager() : nullptr;
  if (manager == nullptr) return;
  MapBusinessObject* object = manager->getBusinessObject(handler);
  if (object == nullptr) return;
  switch (handler) {
    case kBusinessRefreshRequest:
      static_cast<Business_RefreshRequest*>(object)->set(view);
      break;
    case kBusinessDynamicSky:
      static_cast<Business_SetDynamicSky*>(object)->set(view, *static_cast<const MsgDataDynamicSky*>(valueIn));
      break;
    case kBusinessCustomPath:
      static_cast<Business_SetCustomPath*>(object)->set(view, *static_cast<const CustomStylePath*>(valueIn));
      break;
    case kBusiness3DFilter:
      static_cast<Business_Set3DFilter*>(object)->set(view, *static_cast<const MsgData3DFilter*>(valueIn));
      break;
    case kBusinessInternalTexture:
      static_cast<Business_SetInternalTexture*>(object)->set(view,
                                                             *static_cast<const MsgDataInternalTexture*>(valueIn));
      break;
    // An object whose handler id has no case above is left untouched.
    default:
      break;
  }
}

}  // namespace veld
