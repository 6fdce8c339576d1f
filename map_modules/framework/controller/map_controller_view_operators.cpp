// The view operators of CZvOrvoController (the states and business-data
// operators, map_controller_states.h), read off the controller; declared below
// the controller, the bodies built on it.
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <utility>

#include "map_modules/base_api/map_state_types.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/business/event_track_manager.h"
#include "map_modules/business/facets/map_styles_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/business/messages/map_message_builder.h"
#include "map_modules/business/messages/map_message_factory.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/controller/map_controller_states.h"
#include "map_modules/framework/controller/map_controller_status.h"
#include "map_modules/framework/device/device_render_target.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/device/render_devices_manager.h"
#include "map_modules/framework/device/render_operator.h"
#include "map_modules/framework/view/map_view.h"
#include "qtk/dyobj.h"
#include "render/base/state_machine.h"

namespace veld {

namespace {

constexpr char kStatesTag[] = "maps";
constexpr char kStatesTagMsg[] = "msg";
constexpr char kStatesTagStyleUpdate[] = "style.update";

// The view state behind a controller state type (0 for other types).
int32_t ViewStateOf(MapControllerStatesType type) {
  switch (type) {
    case MAP_CONTROLLER_STATE_TRAFFIC:
      return MAP_STATE_IS_TRAFFIC_ON;
    case MAP_CONTROLLER_STATE_TRAFFIC_HIGHLIGHT:
      return MAP_STATE_IS_TRAFFIC_HIGHLIGHT_ON;
    case MAP_CONTROLLER_STATE_TRAFFIC_COLORBLIND:
      return MAP_STATE_IS_TRAFFIC_COLORBLIND_ON;
  }
  // Zero doubles as "no such state": setInner skips reading a current value for it and get refuses
  // the type, so a new controller type has to be added here as well as in setInner's switch.
  return 0;
}

bool OnLogicThreadOf(CMapView* view) {
  return view->getLogicThreadId() == orvo_app::GetMessageThreadFactory()->currentThreadId();
}

// The name goes into the payload's text as well as into the logs, so a changed string also reaches
// the message builder. Types without a case here, among them the handled
// kControllerBusinessCloudResource, are named by their number.
std::string BusinessTypeName(MapControllerBusinessDataType type) {
  switch (type) {
    case kControllerBusinessSetMapModeState:
      return "MAP_MAPCONTROLLER_BUSINESSDATA_SETMAPMODESTATE";
    case kControllerBusinessServerAddress:
      return "MAP_MAPCONTROLLER_BUSINESSDATA_SERVER_ADDRESS";
    case kControllerBusinessCacheCountFactor:
      return "MAP_MAPCONTROLLER_BUSINESSDATA_SET_CACHECOUNT_FACTOR";
    default:
      return std::to_string(static_cast<int32_t>(type));
  }
}

// Hands a built controller message to the view's logic queue and asks for a
// frame, or runs it here (a call made on the logic thread); false when the
// view has no queue to take it.
template <typename Message>
bool QueueOrRun(CMapView* view, std::unique_ptr<Message> message, bool queue) {
  // Run here, the message is finished and destroyed by the time this returns, and no frame is
  // asked for. When it is queued instead, true says that it was accepted, not that it took effect.
  if (!queue) {
    message->process(nullptr);
    return true;
  }
  CMapMessageManager* manager = view->getMessageManager();
  if (manager == nullptr) return false;
  // The message goes into the queue before the frame is requested; the other way round, that frame
  // could run before there is anything to process.
  manager->add(std::move(message));
  view->RequireMapRender(kControllerRenderReason);
  return true;
}

}  // namespace

// Tries the device slots in order and returns the first live view with this id. A view that has
// lost its resources is passed over: if slot 0 holds a dead view 7 and slot 2 a live one, slot 2's
// comes back. An unbound controller gives an empty result too, which is how the operators' calls
// turn into false after bind(nullptr).
vitrel::SmartPtr<CMapView> FindControllerView(CZvOrvoController* controller, uint32_t engineId) {
  if (controller == nullptr) return vitrel::SmartPtr<CMapView>();
  for (int32_t id = 0; id < kMaxRenderDevices; ++id) {
    RenderDeviceWrap device = controller->getDevicesManager().GetDevice(id);
    if (!device) continue;
    vitrel::SmartPtr<CMapView> view = device->views().findMapView(static_cast<int32_t>(engineId));
    if (view && view->isAlive()) return view;
  }
  return vitrel::SmartPtr<CMapView>();
}

// ---------------------------------------------------------------------------
// ControllerMessageLink

IMapView* ControllerMessageLink::getMapView(int32_t engineId) {
  // The device keeps the view while it is attached; the message that asks
  // runs on that view's logic thread.
  return FindControllerView(m_controller.load(std::memory_order_acquire), static_cast<uint32_t>(engineId)).Get();
}

IRenderOperator* ControllerMessageLink::getRenderOperator() {
  // One load into a local, so that the pointer tested for null is the one used, even when bind
  // runs in between.
  CZvOrvoController* controller = m_controller.load(std::memory_order_acquire);
  return controller != nullptr ? controller->getRenderOperator() : nullptr;
}

// Logs every notification but passes on just the two traffic mode style switches. A null record is
// logged as 0 and goes on to setModeStyleSwitch as null.
void ControllerMessageLink::notify(int32_t engineId, int32_t kind, const int32_t* record) {
  VELD_LOGI(kStatesTag, "[this=%p]controller notify engineid=%d kind=%d value=%d", static_cast<void*>(this), engineId,
            kind, record != nullptr ? *record : 0);
  CZvOrvoController* controller = m_controller.load(std::memory_order_acquire);
  CMapStylesOperatorImpl* styles = controller != nullptr ? controller->getStylesOperator() : nullptr;
  if (styles == nullptr || (kind != kModeStyleSwitchTrafficFirst && kind != kModeStyleSwitchTrafficSecond)) return;
  styles->setModeStyleSwitch(engineId, kind, record);
}

// ---------------------------------------------------------------------------
// CMapControllerStatesOperator

void CMapControllerStatesOperator::bind(CZvOrvoController* controller) {
  // The release store pairs with the acquire loads in the calls below, so a thread that sees the
  // pointer also sees what was written to the controller before it was bound.
  m_controller.store(controller, std::memory_order_release);
  // Messages are given the address of m_link, not of the controller. Rebinding the link along with
  // the operator lets a message that is still queued reach the controller bound at the time it
  // runs, or find null.
  m_link.bind(controller);
}

bool CMapControllerStatesOperator::set(uint32_t engineId, MapControllerStatesType type, int32_t value) {
  vitrel::SmartPtr<CMapView> view = FindControllerView(m_controller.load(std::memory_order_acquire), engineId);
  if (!view) return false;
  // On the view's logic thread the message may run inside this call; from other threads it is
  // queued. setInner can still turn the first case into the second.
  return setInner(view.Get(), type, value, !OnLogicThreadOf(view.Get()));
}

bool CMapControllerStatesOperator::setAsync(uint32_t engineId, MapControllerStatesType type, int32_t value) {
  vitrel::SmartPtr<CMapView> view = FindControllerView(m_controller.load(std::memory_order_acquire), engineId);
  if (!view) return false;
  return setInner(view.Get(), type, value, true);
}

// For the known types, compares the requested value with the view's present one and builds a
// message when they differ. False therefore also means "nothing changed": with traffic at 1,
// setting 1 returns false without a message, while setting 0 writes the state and goes on to a
// message with value 0.
bool CMapControllerStatesOperator::setInner(CMapView* view, MapControllerStatesType type, int32_t value, bool queue) {
  if (!view->isAlive()) {
    VELD_LOGI(kStatesTag, "[this=%p][MapControllerStates] type=%d, value=%d engineid=%d hasResDestroyed",
              static_cast<void*>(this), static_cast<int32_t>(type), value, view->getEngineId());
    return false;
  }
  vitrel::SmartPtr<CMapViewStatesOperatorImpl> states = GetMapViewStatesOperator(view);
  // Stays 0 when the view has no states operator: setting 0 then counts as unchanged, and setting
  // 1 goes on to the message.
  int32_t current = 0;
  const int32_t stateId = ViewStateOf(type);
  // This read has to come before the set in the switch; afterwards current could already hold the
  // new value and the change would go unnoticed.
  if (states && stateId != 0) states->get(stateId, &current);
  switch (type) {
    case MAP_CONTROLLER_STATE_TRAFFIC:
    case MAP_CONTROLLER_STATE_TRAFFIC_HIGHLIGHT:
      if (states) states->set(stateId, value, nullptr);
      if (current == value) return false;
      // Highlight goes through the queue even on the logic thread, whereas plain traffic keeps the
      // caller's choice.
      if (type == MAP_CONTROLLER_STATE_TRAFFIC_HIGHLIGHT) queue = true;
      break;
    case MAP_CONTROLLER_STATE_TRAFFIC_COLORBLIND:
      // Written by the message's functor in the logic frame.
      if (current == value) return false;
      // Until that frame has run, get still returns the old value, and a second call with the same
      // new value queues a second message.
      queue = true;
      break;
    default:
      VELD_LOGE(kStatesTag, "[this=%p]ERROR: CMapControllerStatesOperator::set unknow type: %d",
                static_cast<void*>(this), static_cast<int32_t>(type));
      break;
  }
  MapControllerPayload payload;
  payload.code = static_cast<int32_t>(type);
  payload.engineId = view->getEngineId();
  payload.value = value;
  payload.controller = &m_link;
  MapMessageBuilder* builder = view->getMessageBuilder();
  std::unique_ptr<CMapControllerMessage> message =
      builder != nullptr ? builder->buildControllerMessage(&payload) : nullptr;
  // True here says that there was nothing to send, so a caller can't take it as proof that a
  // message went out.
  if (message == nullptr) return true;
  return QueueOrRun(view, std::move(message), queue);
}

// Reads the state on the calling thread, without a message. out is written just before the true
// return; on the false paths the caller's variable keeps its value.
bool CMapControllerStatesOperator::get(uint32_t engineId, MapControllerStatesType type, int32_t& out) const {
  CZvOrvoController* controller = m_controller.load(std::memory_order_acquire);
  vitrel::SmartPtr<CMapView> view;
  if (controller != nullptr) {
    // Also a view whose resources are gone, to say so.
    for (int32_t id = 0; id < kMaxRenderDevices && !view; ++id) {
      RenderDeviceWrap device = controller->getDevicesManager().GetDevice(id);
      if (device) view = device->views().findMapView(static_cast<int32_t>(engineId));
    }
  }
  if (!view) return false;
  if (!view->isAlive()) {
    VELD_LOGI(kStatesTag, "[this=%p][MapControllerStates] type=%d engineid=%d hasResDestroyed",
              static_cast<const void*>(this), static_cast<int32_t>(type), static_cast<int32_t>(engineId));
    return false;
  }
  const int32_t stateId = ViewStateOf(type);
  if (stateId == 0) {
    VELD_LOGE(kStatesTag, "[this=%p]ERROR: CMapControllerStatesOperator::get unknow type: %d",
              static_cast<const void*>(this), static_cast<int32_t>(type));
    return false;
  }
  vitrel::SmartPtr<CMapViewStatesOperatorImpl> states = GetMapViewStatesOperator(view.Get());
  // Without a states operator the call still succeeds and gives 0.
  int32_t value = 0;
  if (states) states->get(stateId, &value);
  out = value;
  return true;
}

// ---------------------------------------------------------------------------
// CMapControllerBusinessDataOperator

void CMapControllerBusinessDataOperator::bind(CZvOrvoController* controller) {
  m_controller.store(controller, std::memory_order_release);
  m_link.bind(controller);
}

bool CMapControllerBusinessDataOperator::set(uint32_t engineId, MapControllerBusinessDataType type, const void* valueIn,
                                             void* valueOut, IMapBusinessDataObserver* observer) {
  vitrel::SmartPtr<CMapView> view = FindControllerView(m_controller.load(std::memory_order_acquire), engineId);
  const bool queue = !view || !view->isOnLogicThread();
  return setInner(engineId, type, valueIn, valueOut, observer, queue);
}

bool CMapControllerBusinessDataOperator::setAsync(uint32_t engineId, MapControllerBusinessDataType type,
                                                  const void* valueIn, void* valueOut,
                                                  IMapBusinessDataObserver* observer) {
  return setInner(engineId, type, valueIn, valueOut, observer, true);
}

// Map mode state and cloud resources are finished inside their cases; the other types leave the
// switch for the shared dispatch at the end. valueOut is used for the log line alone, so no result
// is written to it here.
bool CMapControllerBusinessDataOperator::setInner(uint32_t engineId, MapControllerBusinessDataType type,
                                                  const void* valueIn, void* valueOut,
                                                  IMapBusinessDataObserver* observer, bool queue) {
  CZvOrvoController* controller = m_controller.load(std::memory_order_acquire);
  vitrel::SmartPtr<CMapView> view = FindControllerView(controller, engineId);
  if (!view) return false;
  if (!view->isAlive()) {
    VELD_LOGI(kStatesTag, "[this=%p][MapControllerBusinessData] type=%d, valueIn=%p engineid=%d hasResDestroyed",
              static_cast<void*>(this), static_cast<int32_t>(type), valueIn, static_cast<int32_t>(engineId));
    return false;
  }
  const std::string name = BusinessTypeName(type);
  MapControllerBusinessDataPayload payload;
  payload.code = static_cast<int32_t>(type);
  payload.engineId = view->getEngineId();
  payload.controller = &m_link;
  payload.text = name;
  // Cleared when a type that needs input got a null valueIn. The call then still reaches the log
  // line after the switch before it returns false.
  bool dispatch = true;
  switch (type) {
    case kControllerBusinessSetMapModeState: {
      if (valueIn == nullptr) {
        dispatch = false;
        break;
      }
      SetMapModeState state;
      // The caller's block has to hold at least kControllerModeStateBytes bytes; its size can't be
      // checked through the void pointer.
      memcpy(&state, valueIn, kControllerModeStateBytes);
      CMapMessageManager* manager = view->getMessageManager();
      auto* modeState = manager != nullptr
                            ? dynamic_cast<Business_SetMapModeState*>(manager->getBusinessObject(kBusinessMapModeState))
                            : nullptr;
      if (modeState == nullptr) return false;
      // Runs on the calling thread whatever queue says, and no controller message is built.
      modeState->set(view.Get(), state, observer);
      return true;
    }
    case kControllerBusinessCacheCountFactor: {
      if (valueIn == nullptr) {
        dispatch = false;
        break;
      }
      // The message's functor takes the factor (the block's first value)
      // and frees it.
      float factor = 0.0f;
      memcpy(&factor, valueIn, sizeof factor);
      // A bare pointer owns the float until the unique_ptr after the switch picks it up, so an
      // early return between the two would leak it.
      payload.data = new float(factor);
      break;
    }
    case kControllerBusinessScreenshotNotice: {
      std::string status;
      // The status is gathered on the calling thread and logged whether or not the tracker gets
      // it; the type then goes on to the shared dispatch.
      getMapStatus(controller, view.Get(), &status);
      // The tracker takes the report only while the view lets screenshot
      // reports through.
      vitrel::StateMachine* machine = view->getStateMachine();
      if (machine != nullptr && machine->GetBool(kBoolStateScreenShotTrack)) {
        EventTrackManager::SendScreenShotInfo(view->getEngineId(), status, true);
      }
      VELD_LOGI(kStatesTag, "[this=%p]MAP_MAPCONTROLLER_BUSINESSDATA_NOTIFY_USER_SCREENSHOT %s",
                static_cast<void*>(this), status.c_str());
      break;
    }
    case kControllerBusinessCloudResource: {
      if (valueIn == nullptr) {
        dispatch = false;
        break;
      }
      const auto* input = static_cast<const MapControllerCloudResourceInput*>(valueIn);
      // payload.data is a bare pointer and the task may run after this call has returned, so the
      // record can't live on the stack. The text is copied into it because input->text belongs to
      // the caller.
      auto record = std::make_shared<MapCloudResourceRecord>();
      record->value1 = input->requestId;
      record->value2 = input->hostFlag;
      if (input->text != nullptr) record->text = input->text;
      VELD_LOGI(kStatesTagStyleUpdate, "[this=%p][cloudres] accept msg %s", static_cast<void*>(this),
                record->text.c_str());
      payload.data = record.get();
      MapMessageBuilder* builder = view->getMessageBuilder();
      // Ownership moves from the unique_ptr to a shared one because a lambda that captured a
      // unique_ptr couldn't be copied.
      std::shared_ptr<CMapControllerBusinessDataMessage> message(
          builder != nullptr ? builder->buildControllerBusinessDataMessage(&payload).release() : nullptr);
      if (message == nullptr) return true;
      // Set before the post, since the task may start on another thread at once.
      message->setObserver(observer);
      // The record lives as long as the task that processes its message.
      view->postTask(
          kExecutorLogical, [message, record]() { message->process(nullptr); }, 0, nullptr);
      // This path posts the task even when queue is false, so a call on the logic thread takes the
      // same way as any other.
      return true;
    }
    default:
      break;
  }
  VELD_LOGI(kStatesTag, "[this=%p]msg type=%s engineid=%u, isNeedDispatchToMsg=%d, isAsync=%d",
            static_cast<void*>(this), name.c_str(), engineId, dispatch ? 1 : 0, queue ? 1 : 0);
  if (!dispatch) return false;
  std::unique_ptr<float> factor(type == kControllerBusinessCacheCountFactor ? static_cast<float*>(payload.data)
                                                                            : nullptr);
  MapMessageBuilder* builder = view->getMessageBuilder();
  std::unique_ptr<CMapControllerBusinessDataMessage> message =
      builder != nullptr ? builder->buildControllerBusinessDataMessage(&payload) : nullptr;
  // Without a message the factor block is freed here; with one the message
  // owns it.
  if (message == nullptr) return true;
  factor.release();
  // Set before QueueOrRun, which may process and destroy the message inside the call or hand it to
  // the logic queue.
  message->setObserver(observer);
  VELD_LOGI(kStatesTagMsg, "[this=%p][engineid=%d]dispatch type=%d(%s) valueIn=%p valueOut=%p isAsync=%d msg=%p",
            static_cast<void*>(this), view->getEngineId(), static_cast<int32_t>(type), name.c_str(), valueIn, valueOut,
            queue ? 1 : 0, static_cast<void*>(message.get()));
  return QueueOrRun(view.Get(), std::move(message), queue);
}

// Serves map status alone, on the calling thread. The screenshot case of setInner hands
// getMapStatus a std::string, and valueOut goes to the same parameter, so it has to point to one
// too.
bool CMapControllerBusinessDataOperator::get(uint32_t engineId, MapControllerBusinessDataType type,
                                             const void* /*valueIn*/, void* valueOut) const {
  CZvOrvoController* controller = m_controller.load(std::memory_order_acquire);
  vitrel::SmartPtr<CMapView> view = FindControllerView(controller, engineId);
  if (!view) {
    MapLogReport(kStatesTag, __func__, __LINE__, "[this=%p]contrller business get engineId = %u, type = %d",
                 static_cast<const void*>(this), engineId, static_cast<int32_t>(type));
    return false;
  }
  if (type != kControllerBusinessMapStatus) return false;
  return getMapStatus(controller, view.Get(), valueOut);
}

}  // namespace veld
