/*
 * Carries out map messages. A functor receives an untyped payload and context, casts them to the
 * types it expects and acts on the posture, view, gesture object, business data or controller.
 * Camera gestures and all but one of the posture functors hand a lambda to a shared template that
 * holds the null checks and the camera refreshes. The registrar at the end enters the functors
 * into tables by message key, and the builder runs it whenever a factory is set. Nothing checks
 * the casts, so a key must belong to messages that bring exactly the types its functor expects.
 */
#include "map_modules/business/messages/map_message_functors.h"

#include <math.h>

#include <memory>

#include "map_modules/base_api/i_map_inner_env.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/i_render_operator.h"
#include "map_modules/base_api/map_gesture.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/business_data_functors.h"
#include "map_modules/business/business_view_functors.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/business/map_filter_collision_functors.h"
#include "qtk/clock.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {

namespace {

// Tags of the functors' log lines.
constexpr char kMsgfTagGesture[] = "gesture";
constexpr char kMsgfTagPosture[] = "MapPosture";
constexpr char kMsgfTagMsg[] = "msg";

// Render-framework change notification of a raw touch event (all targets).
constexpr int32_t kMsgfTouchNotification = 44;
constexpr int32_t kMsgfAllTargets = -1;
// Touch action that may resolve a tap (while vitrel::kBoolStateTouchTap is
// set) and the tap tolerance in pixels.
constexpr int32_t kMsgfTouchActionTap = 8;
constexpr float kMsgfTouchTapTolerance = 25.0f;
// Camera switches are on above this magnitude (the float64 nearest 1e-8 as
// the camera stores it).
constexpr double kMsgfSwitchThreshold = 9.99999993922529e-9;
// Navigation: the "keep" marker of the map angle and its tolerance, and the
// latitude limit of a valid centre.
constexpr float kMsgfKeepAngle = -9999.0f;
// Floats near -9999 lie about 0.001 apart, so with this tolerance only -9999 itself counts as the
// marker.
constexpr double kMsgfKeepTolerance = 1e-8;
constexpr double kMsgfMaxLatitude = 85.0511287798;
// Render durations the traffic state sets (ms).
constexpr int32_t kMsgfTrafficMaxDuration = 10000;

// Calls into a navigation observer slower than this are logged.
constexpr int64_t kMsgfSlowCallMs = 100;

// Cost measurement of an observer call, named after this file and line.
class MsgfCostScope {
 public:
  // Keeps the file pointer without copying the text, so the text must outlive the scope, as the
  // literal from __FILE__ does. The clock starts here and counts everything up to the end of the
  // enclosing block.
  MsgfCostScope(const char* file, int line) : file_(file), line_(line), start_(qtk::WallClockMillis()) {}
  // The limit itself is not reported: 100 ms stays silent, 101 ms is logged.
  ~MsgfCostScope() {
    const int64_t cost = qtk::WallClockMillis() - start_;
    if (cost <= kMsgfSlowCallMs) return;
    MapLogPrint(kMapLogInfo, "duration", __func__, __LINE__, "{\"code\":\"%s:%d\", \"cost\":\"%d\", \"mess\":\"%s\"}",
                file_, line_, static_cast<int>(cost), "none");
  }
  // One scope stands for one call; a copy would log the same call again from its own destructor.
  MsgfCostScope(const MsgfCostScope&) = delete;
  MsgfCostScope& operator=(const MsgfCostScope&) = delete;

 private:
  const char* file_;
  int line_;
  int64_t start_;
};

// 0 stands for a missing view, so log lines can ask for the id without a check of their own.
int32_t MsgfEngineIdOfView(const IMapView* view) { return view != nullptr ? view->getEngineId() : 0; }

int32_t MsgfEngineIdOfPosture(const IMapViewPosture* posture) {
  return posture != nullptr ? MsgfEngineIdOfView(posture->getOwnerView()) : 0;
}

// A double truncated toward zero into a 32-bit integer, saturated at the
// ends of the range (0 for NaN).
int32_t MsgfTruncToInt(double value) {
  // NaN has to be caught first: it fails both comparisons below, and converting it to an integer
  // is undefined behaviour.
  if (isnan(value)) return 0;
  // The limits are tested before the cast because an out-of-range conversion is undefined too.
  // 19.7 gives 19 and -3.9 gives -3, while 3e9 does not fit and gives 2147483647.
  if (value >= 2147483647.0) return 2147483647;
  // The minimum is written as a subtraction because the literal 2147483648 does not fit a 32-bit
  // int, even with a minus sign in front.
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(value);
}

// Null when the posture, its framework or the framework's state machine is missing, so callers
// must check the result.
vitrel::StateMachine* MsgfPostureStates(const IMapViewPosture* posture) {
  vitrel::Framework* framework = posture != nullptr ? posture->getFramework() : nullptr;
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

// Copies a posture value into the render state machine. Without a state machine the value is
// dropped silently.
void MsgfSetPostureInt(const IMapViewPosture* posture, int32_t id, int32_t value) {
  vitrel::StateMachine* states = MsgfPostureStates(posture);
  if (states != nullptr) states->SetInt(id, value);
}

// Reports a gesture type through the view's gesture object (when both exist).
void MsgfNotifyGesture(IMapView* view, int32_t type) {
  // A null view is accepted because camera gestures require only a posture.
  if (view == nullptr) return;
  CMapGesture* gesture = view->getMapGesture();
  if (gesture != nullptr) gesture->notifyGestureEvent(type);
}

// Hands a gesture to the view's immersive interface when one is installed.
void MsgfSetImmersiveGesture(IMapView* view, const MapImmersiveGesture& record) {
  // View, environment and interface are tested in turn. If one is missing the gesture is not
  // handed on, and the caller is not told.
  if (view == nullptr) return;
  IMapInnerEnv* env = view->getInnerEnv();
  IMapImmersive* immersive = env != nullptr ? env->getImmersive() : nullptr;
  if (immersive == nullptr) return;
  VELD_LOGI(kMsgfTagGesture, "setImmersiveGesture m_pInterfaceImmersive:%p gesture%p, type:%d, v1:%f, v2%f, v3%f, v4%f",
            static_cast<void*>(immersive), static_cast<const void*>(&record), record.type,
            static_cast<double>(record.value1), static_cast<double>(record.value2), static_cast<double>(record.value3),
            static_cast<double>(record.value4));
  immersive->setImmersiveGesture(record);
}

// Camera gestures: `apply(posture, payload)` between two camera refreshes,
// then `report(view, payload)` and the gesture type to the view; false when
// the payload or the posture is missing.
template <typename Apply, typename Report>
bool MsgfCameraGesture(void* data, void* context, int32_t type, Apply apply, Report report) {
  const MapGesturePayload* payload = static_cast<MapGesturePayload*>(data);
  MapGestureContext* ctx = static_cast<MapGestureContext*>(context);
  // Only the posture is required, not the view. With a null view the gesture still changes the
  // camera, while the notification and the immersive hand-over do nothing and the log shows engine
  // id 0.
  if (payload == nullptr || ctx == nullptr || ctx->posture == nullptr) return false;
  IMapViewPosture* posture = ctx->posture;
  // This refresh comes before the lambda reads zoom, angle, pitch or world coordinates from the
  // posture; the second one follows what the lambda has set.
  posture->refreshCamera();
  apply(posture, payload);
  posture->refreshCamera();
  // The report and the gesture notification come last, once the camera has been refreshed with the
  // new values.
  report(ctx->view, payload);
  MsgfNotifyGesture(ctx->view, type);
  return true;
}

// Screen gestures: `call(gesture, payload)` on the view's gesture object,
// which then hears of the gesture type; false when the payload or the view
// is missing.
template <typename Call>
bool MsgfViewGesture(void* data, void* context, int32_t type, Call call) {
  const MapGesturePayload* payload = static_cast<MapGesturePayload*>(data);
  MapGestureContext* ctx = static_cast<MapGestureContext*>(context);
  // Here the view is required and the posture may be null, the reverse of the camera gestures. No
  // camera refresh is made.
  if (payload == nullptr || ctx == nullptr || ctx->view == nullptr) return false;
  CMapGesture* gesture = ctx->view->getMapGesture();
  // Without a gesture object nothing is called, yet the message counts as handled and the result
  // is true.
  if (gesture != nullptr) {
    call(gesture, payload);
    gesture->notifyGestureEvent(type);
  }
  return true;
}

// The immersive record of a gesture: its type, the payload's first three
// values, then `value4` and `extra`.
MapImmersiveGesture MsgfGestureRecord(int32_t type, const MapGesturePayload& payload, float value4, int32_t extra) {
  // The values are placed by position, so they depend on the member order of the struct. Scale
  // sends 0 and its userData in the last two places, tilt sends the new pitch and 0.
  return MapImmersiveGesture{type, payload.value1, payload.value2, payload.value3, value4, extra};
}

// Posture functors: the payload, the context and whether the functor may
// act. Every posture functor refreshes the camera and answers true.
struct MsgfPostureCall {
  // These fields have no defaults. MsgfPostureBegin writes all three on every path and must run
  // before one of them is read.
  MapPosturePayload* payload;
  IMapViewPosture* posture;
  bool skip;
};

// Fills the call even when it answers false; the payload, the posture or both are then null. A
// null context counts as not skipping.
bool MsgfPostureBegin(void* data, void* context, MsgfPostureCall* call) {
  MapPostureContext* ctx = static_cast<MapPostureContext*>(context);
  call->payload = static_cast<MapPosturePayload*>(data);
  call->posture = ctx != nullptr ? ctx->posture : nullptr;
  call->skip = ctx != nullptr && ctx->skip;
  return call->payload != nullptr && call->posture != nullptr;
}

// Whether a posture functor's change waits on the context's skip flag.
constexpr bool kMsgfSkippable = true;
constexpr bool kMsgfAlways = false;

// Applies a posture message (not when it is skippable and the context
// skips it) and refreshes the camera; false when the payload or the
// posture is missing.
template <typename Apply>
bool MsgfPostureRun(void* data, void* context, bool skippable, Apply apply) {
  MsgfPostureCall c;
  if (!MsgfPostureBegin(data, context, &c)) return false;
  // With the context's skip flag set, a map centre message is left out here, while a maximum zoom
  // message, which is sent with kMsgfAlways, is still applied.
  if (!(skippable && c.skip)) apply(c.posture, c.payload);
  // The refresh and the true result follow a skipped change as well, so the caller cannot tell
  // from the result whether the change was made.
  c.posture->refreshCamera();
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Controller functors.

bool TrafficState_Msg_Functor(void* data, void* context) {
  MapControllerPayload* payload = static_cast<MapControllerPayload*>(data);
  // For the controller functors the context is the map view itself, not a struct that holds one as
  // with gestures and postures.
  IMapView* view = static_cast<IMapView*>(context);
  if (payload == nullptr || view == nullptr) return false;
  vitrel::SmartPtr<CMapViewStatesOperatorImpl> states = GetMapViewStatesOperator(view);
  if (!states) return false;
  // Starts at 0, so traffic counts as off if getState writes nothing.
  int32_t on = 0;
  states->getState(MAP_STATE_IS_TRAFFIC_ON, &on);
  IRenderOperator* renderOperator = payload->controller != nullptr ? payload->controller->getRenderOperator() : nullptr;
  if (renderOperator == nullptr) return false;
  // The limit is set under the view's device id: a non-zero state gives 10000, state 0 gives 0.
  renderOperator->setMaxDuration(view->getDeviceId(), on != 0 ? kMsgfTrafficMaxDuration : 0);
  return true;
}

// Takes the highlight state from the view's states operator, not from the payload, and tells the
// controller under notification 1.
bool TrafficHighlightState_Msg_Functor(void* data, void* context) {
  MapControllerPayload* payload = static_cast<MapControllerPayload*>(data);
  IMapView* view = static_cast<IMapView*>(context);
  if (payload == nullptr || view == nullptr) return false;
  vitrel::SmartPtr<CMapViewStatesOperatorImpl> states = GetMapViewStatesOperator(view);
  if (!states) return false;
  int32_t value = 0;
  states->getState(MAP_STATE_IS_TRAFFIC_HIGHLIGHT_ON, &value);
  if (payload->controller == nullptr) return false;
  // The record is the inverse of the state: 0 or below sends 1, and 1 or above sends 0. It lives
  // on the stack, so the pointer given to notify is valid only until this functor returns.
  const int32_t record = value < 1 ? 1 : 0;
  payload->controller->notify(payload->engineId, 1, &record);
  return true;
}

bool TrafficColorBlindState_Msg_Functor(void* data, void* context) {
  MapControllerPayload* payload = static_cast<MapControllerPayload*>(data);
  IMapView* view = static_cast<IMapView*>(context);
  if (payload == nullptr || view == nullptr) return false;
  vitrel::SmartPtr<CMapViewStatesOperatorImpl> states = GetMapViewStatesOperator(view);
  if (!states) return false;
  // The state is stored before the controller is tested. With a null controller the functor
  // therefore answers false although setState has already been called.
  states->setState(MAP_STATE_IS_TRAFFIC_COLORBLIND_ON, payload->value, 0);
  if (payload->controller == nullptr) return false;
  // Unlike the highlight record, the payload's value goes out as it is, under notification 2.
  const int32_t record = payload->value;
  payload->controller->notify(payload->engineId, 2, &record);
  return true;
}

// ---------------------------------------------------------------------------
// Controller business-data functors.

bool CacheCountFactor_Msg_Functor(void* data, void* context) {
  MapControllerBusinessDataPayload* payload = static_cast<MapControllerBusinessDataPayload*>(data);
  IMapView* view = static_cast<IMapView*>(context);
  if (payload == nullptr || view == nullptr) return false;
  vitrel::SmartPtr<CMapBusinessDataOperatorImpl> business = GetMapBusinessDataOperator(view);
  if (!business) return false;
  const int32_t off = 0;
  const int32_t on = 1;
  // The factor is set between switching this setting off and on again. The order matters, and both
  // switches are made even when the record brings no factor.
  business->setBusinessData(MAP_BUSINESSDATA_ON_OFF_DBLITE, &off);
  if (payload->data != nullptr) {
    // The record owned the factor; it is freed after use.
    std::unique_ptr<float> factor(static_cast<float*>(payload->data));
    // Cleared before use, so that running the same record again finds null and does not free the
    // factor twice.
    payload->data = nullptr;
    // The float is freed at the end of this block, so the pointer passed here is valid only during
    // the call.
    business->setBusinessData(MAP_BUSINESSDATA_SET_CACHECOUNTFACTOR, factor.get());
  }
  business->setBusinessData(MAP_BUSINESSDATA_ON_OFF_DBLITE, &on);
  return true;
}

bool Set_Cloud_Resource_Data_Msg_Functor(void* data, void* context) {
  MapControllerBusinessDataPayload* payload = static_cast<MapControllerBusinessDataPayload*>(data);
  IMapView* view = static_cast<IMapView*>(context);
  if (payload == nullptr || view == nullptr || payload->data == nullptr) return false;
  // The record is only read; unlike the cache count factor it is neither freed nor cleared here.
  const MapCloudResourceRecord* record = static_cast<const MapCloudResourceRecord*>(payload->data);
  VELD_LOGI("style.update", "[cloudres] create msg procees task!");
  // The view's answer becomes the functor's result, so false can come from a missing pointer or
  // from the view itself.
  return view->processCloudResMessage(record->text, record->value1, record->value2);
}

// ---------------------------------------------------------------------------
// Gesture functors.

bool Move_Msg_Functor(void* data, void* context) {
  // Drags the map by making the world point that lies the drag distance away from the middle of
  // the screen the new centre.
  return MsgfCameraGesture(
      data, context, MapViewGestureTypeMove,
      [](IMapViewPosture* posture, const MapGesturePayload* payload) {
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
        // Only z is used further on. It goes back into setMapCenter unchanged, so a drag supplies
        // new values for x and y alone.
        posture->getMapCenter(x, y, z);
        float w = 0.0f;
        float h = 0.0f;
        posture->getScreenSize(w, h);
        double wx = 0.0;
        double wy = 0.0;
        // Subtracting makes the map follow the drag. On a 1080 by 1920 screen a move of (100, 40)
        // takes the point (440, 920) as the new centre instead of the middle (540, 960).
        posture->screenToWorld(w * 0.5 - payload->value1, h * 0.5 - payload->value2, wx, wy);
        posture->setMapCenter(wx, wy, z);
      },
      [](IMapView* view, const MapGesturePayload* payload) {
        VELD_LOGI(kMsgfTagGesture, "[engineid=%d] gestureType=MapViewGestureTypeMove=[%f,%f]", MsgfEngineIdOfView(view),
                  static_cast<double>(payload->value1), static_cast<double>(payload->value2));
      });
}

bool Scale_Msg_Functor(void* data, void* context) {
  return MsgfCameraGesture(
      data, context, MapViewGestureTypeScale,
      [](IMapViewPosture* posture, const MapGesturePayload* payload) {
        // value1 is a change, not a level: at zoom 15 a value of 0.5 asks for 15.5, anchored at
        // (value2, value3).
        const float zoom = posture->getZoomLevel() + payload->value1;
        posture->SetZoomerWithAnchor(zoom, payload->value2, payload->value3);
      },
      [](IMapView* view, const MapGesturePayload* payload) {
        // Of the camera gestures, scale and tilt are also handed to the immersive interface; move
        // and rotate are not.
        MsgfSetImmersiveGesture(view, MsgfGestureRecord(MapViewGestureTypeScale, *payload, 0.0f, payload->userData));
        VELD_LOGI(kMsgfTagGesture, "[engineid=%d] gestureType=MapViewGestureTypeScale=[%f]", MsgfEngineIdOfView(view),
                  static_cast<double>(payload->value1));
      });
}

bool Rotate_Msg_Functor(void* data, void* context) {
  return MsgfCameraGesture(
      data, context, MapViewGestureTypeRotate,
      [](IMapViewPosture* posture, const MapGesturePayload* payload) {
        // This is a change as well: an angle of 30 and a turn of 15 give 45. The sum is passed on
        // without being wrapped to a full circle here.
        const float angle = posture->getMapAngle() + payload->value1;
        posture->SetHeadingWithAnchor(angle, payload->value2, payload->value3);
      },
      [](IMapView* view, const MapGesturePayload* payload) {
        VELD_LOGI(kMsgfTagGesture, "[engineid=%d] gestureType=MapViewGestureTypeRotate=[%f]", MsgfEngineIdOfView(view),
                  static_cast<double>(payload->value1));
      });
}

bool Tilt_Msg_Functor(void* data, void* context) {
  // Shared by both lambdas through reference captures: the first writes the new pitch, the second
  // reads it. That works because MsgfCameraGesture runs them in this order before it returns. If a
  // pointer is missing, neither runs.
  float pitch = 0.0f;
  return MsgfCameraGesture(
      data, context, MapViewGestureTypeTilt,
      [&pitch](IMapViewPosture* posture, const MapGesturePayload* payload) {
        pitch = posture->getCameraPitch() + payload->value1;
        // Only a userData of 1 marks the tilt as the user's. The flag is set before the angle, so
        // it is in place when setPitchAngle runs.
        posture->setUserTilt(payload->userData == 1);
        posture->setPitchAngle(pitch);
      },
      [&pitch](IMapView* view, const MapGesturePayload* payload) {
        // The record carries both the change and the result: a pitch of 30 tilted by 5 sends 5 as
        // the first value and 35 as the fourth.
        MsgfSetImmersiveGesture(view, MsgfGestureRecord(MapViewGestureTypeTilt, *payload, pitch, 0));
        VELD_LOGI(kMsgfTagGesture, "[engineid=%d] gestureType=MapViewGestureTypeTilt=[%f] userData=[%d]",
                  MsgfEngineIdOfView(view), static_cast<double>(payload->value1), payload->userData);
      });
}

bool Click_Msg_Functor(void* data, void* context) {
  return MsgfViewGesture(data, context, MapViewGestureTypeClick,
                         [](CMapGesture* gesture, const MapGesturePayload* payload) {
                           // The point comes first and then the tolerance, in the order
                           // GestureData_Msg_Functor uses for a tap; value1 is not used.
                           gesture->isClicked(payload->value2, payload->value3, payload->value4, payload->userData);
                         });
}

bool LongPress_Msg_Functor(void* data, void* context) {
  return MsgfViewGesture(data, context, MapViewGestureTypeLongPress,
                         [](CMapGesture* gesture, const MapGesturePayload* payload) {
                           // A long press passes no tolerance, only the point and userData.
                           gesture->isLongPress(payload->value2, payload->value3, payload->userData);
                         });
}

// Begin and end merely tell the posture. They ignore the payload and are followed by neither a
// camera refresh nor a gesture notification.
bool GestureBegin_Msg_Functor(void* /*data*/, void* context) {
  MapGestureContext* ctx = static_cast<MapGestureContext*>(context);
  if (ctx == nullptr || ctx->posture == nullptr) return false;
  ctx->posture->OnGestureBegin();
  return true;
}

bool GestureEnd_Msg_Functor(void* /*data*/, void* context) {
  MapGestureContext* ctx = static_cast<MapGestureContext*>(context);
  if (ctx == nullptr || ctx->posture == nullptr) return false;
  ctx->posture->OnGestureEnd();
  return true;
}

// Passes one raw touch event to the posture, then to the render framework, and finally checks it
// for a tap. Posture and view are independent: if one is missing, the other is still served.
bool GestureData_Msg_Functor(void* data, void* context) {
  MapGestureDataPayload* payload = static_cast<MapGestureDataPayload*>(data);
  MapGestureContext* ctx = static_cast<MapGestureContext*>(context);
  // A missing payload or context is answered with true here, while the other gesture functors
  // answer false for a missing context.
  if (payload == nullptr || ctx == nullptr) return true;
  if (ctx->posture != nullptr) {
    ctx->posture->handleTouch(payload);
    ctx->posture->refreshCamera();
  }
  IMapView* view = ctx->view;
  if (view != nullptr) {
    vitrel::Framework* framework = view->GetMapEnv();
    // Sent for each touch action, not just for taps, and with the payload pointer itself as the
    // record.
    if (framework != nullptr) framework->NotifyChange(kMsgfAllTargets, kMsgfTouchNotification, payload);
    vitrel::StateMachine* states = view->getStateMachine();
    // Action 8 alone is not enough; the tap flag must be set as well. The flag is read after the
    // posture and the framework have handled the event.
    if (payload->action == kMsgfTouchActionTap && states != nullptr && states->GetBool(vitrel::kBoolStateTouchTap)) {
      CMapGesture* gesture = view->getMapGesture();
      if (gesture != nullptr) {
        gesture->isClicked(payload->x, payload->y, kMsgfTouchTapTolerance, 0);
        // Sent straight after isClicked without looking at a result, so this event does not tell
        // whether something was hit.
        gesture->notifyGestureEvent(MapViewGestureTypeClick);
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Posture functors.

bool MapCenter_Msg_Functor(void* data, void* context) {
  // The three values go to setMapCenter as they are. A centre given as longitude and latitude has
  // a message of its own, handled by MapCenterLonlat_Msg_Fuctor.
  return MsgfPostureRun(data, context, kMsgfSkippable, [](IMapViewPosture* posture, MapPosturePayload* payload) {
    const double* v = payload->values;
    VELD_LOGI(kMsgfTagPosture, "[engineid=%d] MapViewPostureTypeMapCenter=[%f,%f,%f]", MsgfEngineIdOfPosture(posture),
              v[0], v[1], v[2]);
    posture->setMapCenter(v[0], v[1], v[2]);
  });
}

bool ZoomLevel_Msg_Functor(void* data, void* context) {
  return MsgfPostureRun(data, context, kMsgfSkippable, [](IMapViewPosture* posture, MapPosturePayload* payload) {
    const double* v = payload->values;
    VELD_LOGI(kMsgfTagPosture, "[engineid=%d] MapViewPostureTypeZoomLevel=[%f]", MsgfEngineIdOfPosture(posture), v[0]);
    // This is an absolute level, whereas the scale gesture adds to the current one.
    posture->setZoomLevel(static_cast<float>(v[0]));
  });
}

bool CameraAngle_Msg_Functor(void* data, void* context) {
  return MsgfPostureRun(data, context, kMsgfSkippable, [](IMapViewPosture* posture, MapPosturePayload* payload) {
    const double* v = payload->values;
    VELD_LOGI(kMsgfTagPosture, "[engineid=%d] MapViewPostureTypeCameraAngle=[%f]", MsgfEngineIdOfPosture(posture),
              v[0]);
    // The camera angle of the message is the posture's pitch, while the map angle is set through
    // setRollAngle.
    posture->setPitchAngle(static_cast<float>(v[0]));
  });
}

bool MapAngle_Msg_Functor(void* data, void* context) {
  return MsgfPostureRun(data, context, kMsgfSkippable, [](IMapViewPosture* posture, MapPosturePayload* payload) {
    const double* v = payload->values;
    VELD_LOGI(kMsgfTagPosture, "[engineid=%d] MapViewPostureTypeMapAngle=[%f]", MsgfEngineIdOfPosture(posture), v[0]);
    posture->setRollAngle(static_cast<float>(v[0]));
  });
}

bool ScreenCenter_Msg_Functor(void* data, void* context) {
  // The projection centre is set even while the context asks to skip; the map centre, zoom level
  // and angle messages above are held back then.
  return MsgfPostureRun(data, context, kMsgfAlways, [](IMapViewPosture* posture, MapPosturePayload* payload) {
    const double* v = payload->values;
    VELD_LOGI(kMsgfTagPosture, "[engineid=%d] MapViewPostureTypeScreenCenter=[%f,%f]", MsgfEngineIdOfPosture(posture),
              v[0], v[1]);
    posture->setProjectionCenter(static_cast<float>(v[0]), static_cast<float>(v[1]));
  });
}

bool ScreenCenterPercent_Msg_Functor(void* data, void* context) {
  return MsgfPostureRun(data, context, kMsgfAlways, [](IMapViewPosture* posture, MapPosturePayload* payload) {
    const double* v = payload->values;
    VELD_LOGI(kMsgfTagPosture, "[engineid=%d] MapViewPostureTypeScreenCenterPercent=[%f,%f]",
              MsgfEngineIdOfPosture(posture), v[0], v[1]);
    // The values are passed on without scaling, so the sender must supply them in the range that
    // setProjectionCenterPercent expects.
    posture->setProjectionCenterPercent(static_cast<float>(v[0]), static_cast<float>(v[1]));
  });
}

bool UpdatePosture_Msg_Functor(void* data, void* context) {
  MapPosturePayload* payload = static_cast<MapPosturePayload*>(data);
  MsgfPostureCall c;
  // MsgfPostureBegin is called directly instead of MsgfPostureRun because the snapshot has to be
  // adopted even when the context or the posture is missing.
  const bool ok = MsgfPostureBegin(data, context, &c);
  // The record holds the creator's reference to the snapshot: adopted here,
  // it goes whether it was applied or not.
  vitrel::SmartPtr<IMapViewPosture> snapshot = vitrel::SmartPtr<IMapViewPosture>::Adopt(
      payload != nullptr ? static_cast<IMapViewPosture*>(payload->object) : nullptr);
  // The reference now belongs to the smart pointer; a pointer left in the payload could be adopted
  // and released a second time.
  if (payload != nullptr) payload->object = nullptr;
  if (ok && !c.skip && snapshot) {
    VELD_LOGI(kMsgfTagPosture, "[engineid=%d] MapViewPostureTypeUpdatePosture", MsgfEngineIdOfPosture(c.posture));
    c.posture->applyPostureSnapshot(*snapshot, false);
  }
  // Gives the reference up before the early return and the camera refresh, not at the end of the
  // function.
  snapshot = nullptr;
  if (!ok) return false;
  c.posture->refreshCamera();
  return true;
}

bool MovableArea_Msg_Functor(void* data, void* context) {
  return MsgfPostureRun(data, context, kMsgfSkippable, [](IMapViewPosture* posture, MapPosturePayload* payload) {
    const double* v = payload->values;
    VELD_LOGI(kMsgfTagPosture, "[engineid=%d] MapViewPostureTypeMovableArea=[%f,%f,%f,%f]",
              MsgfEngineIdOfPosture(posture), v[0], v[1], v[2], v[3]);
    MapPostureRect area;
    // The values arrive in the order left, top, right, bottom: 10, 40, 20, 30 gives left 10, top
    // 40, right 20 and bottom 30.
    area.left = v[0];
    area.top = v[1];
    area.right = v[2];
    area.bottom = v[3];
    // The extra word carries the sender's coordinate type (0, the default:
    // longitude / latitude).
    posture->setMovableArea(area, static_cast<int32_t>(reinterpret_cast<intptr_t>(payload->object)));
  });
}

bool MaxZoomLevel_Msg_Functor(void* data, void* context) {
  return MsgfPostureRun(data, context, kMsgfAlways, [](IMapViewPosture* posture, MapPosturePayload* payload) {
    const double* v = payload->values;
    VELD_LOGI(kMsgfTagPosture, "[engineid=%d] MapViewPostureTypeMaxZoomLevel=[%f]", MsgfEngineIdOfPosture(posture),
              v[0]);
    posture->setMaxZoomLevel(static_cast<float>(v[0]));
    // The posture keeps the fraction while the state machine holds a whole number: 19.6 is set as
    // 19.6 above and stored as 19 here.
    MsgfSetPostureInt(posture, vitrel::kIntStateMaxZoom, MsgfTruncToInt(v[0]));
  });
}

bool MinZoomLevel_Msg_Functor(void* data, void* context) {
  return MsgfPostureRun(data, context, kMsgfAlways, [](IMapViewPosture* posture, MapPosturePayload* payload) {
    const double* v = payload->values;
    VELD_LOGI(kMsgfTagPosture, "[engineid=%d] MapViewPostureTypeMinZoomLevel=[%f]", MsgfEngineIdOfPosture(posture),
              v[0]);
    posture->setMinZoomLevel(static_cast<float>(v[0]));
    // Truncated in the same way: a minimum of 3.7 is stored as 3.
    MsgfSetPostureInt(posture, vitrel::kIntStateMinZoom, MsgfTruncToInt(v[0]));
  });
}

bool MaxMinZoomLevel_Msg_Functor(void* data, void* context) {
  return MsgfPostureRun(data, context, kMsgfAlways, [](IMapViewPosture* posture, MapPosturePayload* payload) {
    const double* v = payload->values;
    VELD_LOGI(kMsgfTagPosture, "[engineid=%d] MapViewPostureTypeMaxMinZoomLevel=[%f, %f]",
              MsgfEngineIdOfPosture(posture), v[0], v[1]);
    // values[0] is the maximum and values[1] the minimum. Both reach the posture in one call, and
    // each is then copied to its own integer state.
    posture->setMaxMinZoomLevel(static_cast<float>(v[0]), static_cast<float>(v[1]));
    MsgfSetPostureInt(posture, vitrel::kIntStateMaxZoom, MsgfTruncToInt(v[0]));
    MsgfSetPostureInt(posture, vitrel::kIntStateMinZoom, MsgfTruncToInt(v[1]));
  });
}

bool ScreenAdapter_Msg_Functor(void* data, void* context) {
  return MsgfPostureRun(data, context, kMsgfAlways, [](IMapViewPosture* posture, MapPosturePayload* payload) {
    IMapScreenAdapterSource* source = static_cast<IMapScreenAdapterSource*>(payload->object);
    // A null source changes nothing on the posture; the camera refresh still follows.
    if (source != nullptr) {
      MapScreenAdapter adapter;
      source->getScreenAdapter(&adapter);
      VELD_LOGI(kMsgfTagPosture, "[engineid=%d] MapViewPostureTypeScreenAdapter type:%d x:%f y:%f w:%d h:%d",
                MsgfEngineIdOfPosture(posture), adapter.type, static_cast<double>(adapter.x),
                static_cast<double>(adapter.y), adapter.width, adapter.height);
      posture->setScreenAdapter(adapter);
      // The adapter's x and y serve as the projection centre too. This call comes after
      // setScreenAdapter, so its values are the last ones set.
      posture->setProjectionCenter(adapter.x, adapter.y);
    }
  });
}

bool SetWinSkyHight_Msg_Functor(void* data, void* context) {
  return MsgfPostureRun(data, context, kMsgfAlways, [](IMapViewPosture* posture, MapPosturePayload* payload) {
    const double* v = payload->values;
    VELD_LOGI(kMsgfTagPosture, "[engineid=%d]setWinSkyHight=[%f]", MsgfEngineIdOfPosture(posture), v[0]);
    posture->setWinSkyHight(static_cast<float>(v[0]));
  });
}

bool NakeEyeProjectCenter_Msg_Functor(void* data, void* context) {
  return MsgfPostureRun(data, context, kMsgfAlways, [](IMapViewPosture* posture, MapPosturePayload* payload) {
    const double* v = payload->values;
    VELD_LOGI(kMsgfTagPosture, "[engineid=%d] MapViewPostureTypeNakeEyeProjectCenter=[%f,%f,%f,%f]",
              MsgfEngineIdOfPosture(posture), v[0], v[1], v[2], v[3]);
    posture->setNakeEyeProjectCenter(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                                     static_cast<float>(v[3]));
  });
}

bool CameraPosAnchor_Msg_Functor(void* data, void* context) {
  return MsgfPostureRun(data, context, kMsgfAlways, [](IMapViewPosture* posture, MapPosturePayload* payload) {
    // The sign does not matter: 1 and -1 both switch on, while 0 and 1e-9 switch off. NaN fails
    // the comparison and also gives off.
    const bool on = fabs(payload->values[0]) > kMsgfSwitchThreshold;
    VELD_LOGI(kMsgfTagPosture, "[engineid=%d] MapViewPostureTypeCameraPosAnchor=[%d]", MsgfEngineIdOfPosture(posture),
              on ? 1 : 0);
    posture->setCameraPosAnchor(on);
  });
}

bool CameraSwitch_Msg_Functor(void* data, void* context) {
  return MsgfPostureRun(data, context, kMsgfAlways, [](IMapViewPosture* posture, MapPosturePayload* payload) {
    posture->setCameraSwitch(fabs(payload->values[0]) > kMsgfSwitchThreshold);
  });
}

bool MapCenterLonlat_Msg_Fuctor(void* data, void* context) {
  return MsgfPostureRun(data, context, kMsgfSkippable, [](IMapViewPosture* posture, MapPosturePayload* payload) {
    const double* v = payload->values;
    VELD_LOGI(kMsgfTagPosture, "[engineid=%d] MapViewPostureTypeMapCenterLonLat=[%f,%f,%f]",
              MsgfEngineIdOfPosture(posture), v[0], v[1], v[2]);
    posture->setMapCenterByLonLat(v[0], v[1], v[2]);
  });
}

bool MapViewScenceTypeChange_Msg_Fuctor(void* data, void* context) {
  return MsgfPostureRun(data, context, kMsgfSkippable, [](IMapViewPosture* posture, MapPosturePayload* payload) {
    // The fraction is cut off, so 3.9 gives 3 and -0.5 gives 0. -1 and NaN fail the range test,
    // which avoids an undefined conversion, and give 0xFFFFFFFF, shown as -1 in the log.
    const double v = payload->values[0];
    // Values that do not truncate into an unsigned integer name no scene.
    const uint32_t type = (v > -1.0 && v < 4294967296.0) ? static_cast<uint32_t>(v) : 0xFFFFFFFFu;
    VELD_LOGI(kMsgfTagPosture, "[engineid=%d] MapViewPostureScenceTypeChange=[%d]", MsgfEngineIdOfPosture(posture),
              static_cast<int32_t>(type));
    posture->changeSceneType(type);
  });
}

bool MapZoomScale_Msg_Fuctor(void* data, void* context) {
  return MsgfPostureRun(data, context, kMsgfSkippable, [](IMapViewPosture* posture, MapPosturePayload* payload) {
    const double* v = payload->values;
    VELD_LOGI(kMsgfTagPosture, "[engineid=%d] MapViewPostureTypeMapZoomScale=[%f]", MsgfEngineIdOfPosture(posture),
              v[0]);
    posture->setMapZoomScale(static_cast<float>(v[0]));
  });
}

// ---------------------------------------------------------------------------
// Navigation functor.

bool DefaultNaviState_Msg_Functor(void* data, void* context) {
  MapNaviPayload* p = static_cast<MapNaviPayload*>(data);
  MapNaviContext* ctx = static_cast<MapNaviContext*>(context);
  if (p == nullptr || ctx == nullptr || ctx->posture == nullptr) return false;
  IMapViewPosture* posture = ctx->posture;
  const int32_t engineId = MsgfEngineIdOfPosture(posture);
  if (ctx->observer != nullptr) {
    bool accepted = false;
    {
      // The inner block ends the measurement right after the observer call, so the logging below
      // is not counted.
      MsgfCostScope cost(__FILE__, __LINE__);
      accepted = ctx->observer->before(ctx->message);
    }
    // A refusal ends the message here: the setters are not reached, after() is not called and the
    // result is false.
    if (!accepted) {
      VELD_LOGI(kMsgfTagMsg,
                "[engineid=%d] do nothing, observer return false. carInfo[angle=%f,3dAngle=%f,pitch=%f,pos[%f,%f,%f],"
                "pos3D[%f,%f,%f]], mapInfo[angle=%f,pitch=%f,level=%f,pos=[%f,%f,%f]],projectionCenter=[%f,%f],"
                "isMessageEffectiveForMa=%d",
                engineId, static_cast<double>(p->carAngle), static_cast<double>(p->car3DAngle),
                static_cast<double>(p->carPitch), p->carX, p->carY, p->carZ, p->car3DX, p->car3DY, p->car3DZ,
                static_cast<double>(p->fMapAngle), static_cast<double>(p->fCameraPitch),
                static_cast<double>(p->fMapZoomer), p->longitude, p->latitude, p->height,
                static_cast<double>(p->projectionCenterX), static_cast<double>(p->projectionCenterY),
                p->isMessageEffectiveForMap);
      return false;
    }
  }
  // The bounds are inclusive and the centre is judged as a whole: latitude 85.0 passes, while 85.1
  // also keeps a valid longitude from being applied.
  const bool centerValid = p->longitude >= -180.0 && p->longitude <= 180.0 && p->latitude >= -kMsgfMaxLatitude &&
                           p->latitude <= kMsgfMaxLatitude;
  VELD_LOGI(kMsgfTagMsg,
            "[msg] navistate, message=%p, engineid=%d, fMapZoomer=%f, fMapAngle=%f, fCameraPitch=%f, center=[%f,%f], "
            "projectionCenter=[%f,%f], isMessageEffectiveForMap=%d",
            static_cast<void*>(ctx->message), engineId, static_cast<double>(p->fMapZoomer),
            static_cast<double>(p->fMapAngle), static_cast<double>(p->fCameraPitch), p->longitude, p->latitude,
            static_cast<double>(p->projectionCenterX), static_cast<double>(p->projectionCenterY),
            p->isMessageEffectiveForMap);
  // For a message not effective for the map, or a posture in mode 1, the setters and the refresh
  // are left out. The observer's after() still runs and the result is still true.
  if (p->isMessageEffectiveForMap != 0 && posture->getMode() != 1) {
    // Other negative values are real angles: -90 is set, and only the marker keeps the current
    // angle.
    if (fabs(static_cast<double>(p->fMapAngle) - static_cast<double>(kMsgfKeepAngle)) > kMsgfKeepTolerance) {
      posture->setRollAngle(p->fMapAngle);
    }
    // One negative coordinate is enough to keep the current projection centre; (0, 0) is a real
    // position and is set.
    if (p->projectionCenterX >= 0.0f && p->projectionCenterY >= 0.0f) {
      posture->setProjectionCenter(p->projectionCenterX, p->projectionCenterY);
    }
    // A level outside the posture's limits is ignored, not clamped: with limits of 3 and 20, a
    // level of 21 leaves the zoom as it is.
    if (p->fMapZoomer >= posture->getMinZoomLevel() && p->fMapZoomer <= posture->getMaxZoomLevel()) {
      posture->setZoomLevel(p->fMapZoomer);
    }
    // A negative pitch keeps the current one, while 0 is applied.
    if (p->fCameraPitch >= 0.0f) posture->setPitchAngle(p->fCameraPitch);
    if (centerValid) posture->setMapCenterByLonLat(p->longitude, p->latitude, p->height);
    // One refresh after all the setters, so the camera takes in the update as a whole.
    posture->refreshCamera();
  }
  // Reached only when before() accepted the message, so an observer sees after() just for messages
  // it let through.
  if (ctx->observer != nullptr) {
    MsgfCostScope cost(__FILE__, __LINE__);
    ctx->observer->after(ctx->message);
  }
  return true;
}

// ---------------------------------------------------------------------------

// The builder takes its factory and the built-in functors together.
bool MapMessageBuilder::setFactory(MapMessageFactory* factory) {
  // A different pointer replaces the held factory, while passing the one already held leaves it in
  // place. The functors are registered again in both cases.
  if (factory != m_factory.get()) m_factory.reset(factory);
  // Lives only until this method returns, so registerFunctors must not keep the pointer. The
  // functors it enters are free functions and do not depend on it.
  MapBuiltinFunctorRegistrar builtin;
  registerFunctors(&builtin);
  return true;
}

// Entries already stored under keys 1, 2 or 3 are replaced. These functors expect a
// MapControllerPayload and the view as context.
void MapBuiltinFunctorRegistrar::registerControllerFunctors(IMapView* /*view*/, MapFunctorTable* table) {
  if (table == nullptr) return;
  (*table)[1] = TrafficState_Msg_Functor;
  (*table)[2] = TrafficHighlightState_Msg_Functor;
  (*table)[3] = TrafficColorBlindState_Msg_Functor;
}

// The context is the view here too, but the payload is a MapControllerBusinessDataPayload, so
// these functors cannot stand in for those of keys 1 to 3.
void MapBuiltinFunctorRegistrar::registerControllerBusinessFunctors(IMapView* /*view*/, MapFunctorTable* table) {
  if (table == nullptr) return;
  (*table)[4] = CacheCountFactor_Msg_Functor;
  (*table)[8] = Set_Cloud_Resource_Data_Msg_Functor;
}

// A functor added here must take a MapGestureContext, and a MapGesturePayload if it reads the
// payload at all; begin and end do not.
void MapBuiltinFunctorRegistrar::registerGestureFunctors(IMapView* /*view*/, MapFunctorTable* table) {
  if (table == nullptr) return;
  (*table)[MapViewGestureTypeMove] = Move_Msg_Functor;
  (*table)[MapViewGestureTypeScale] = Scale_Msg_Functor;
  (*table)[MapViewGestureTypeRotate] = Rotate_Msg_Functor;
  (*table)[MapViewGestureTypeTilt] = Tilt_Msg_Functor;
  (*table)[MapViewGestureTypeClick] = Click_Msg_Functor;
  (*table)[MapViewGestureTypeLongPress] = LongPress_Msg_Functor;
  (*table)[MapViewGestureTypeBegin] = GestureBegin_Msg_Functor;
  (*table)[MapViewGestureTypeEnd] = GestureEnd_Msg_Functor;
}

// Raw touch events have their own key because their payload is a MapGestureDataPayload, which the
// functors for single gestures would misread.
void MapBuiltinFunctorRegistrar::registerGestureDataFunctors(IMapView* /*view*/, MapFunctorTable* table) {
  if (table == nullptr) return;
  (*table)[kMapGestureDataFunctorKey] = GestureData_Msg_Functor;
}

// The keys are chosen inside RegisterAllBusinessDataFunctors; this method adds only the null
// check.
void MapBuiltinFunctorRegistrar::registerBusinessDataFunctors(IMapView* /*view*/, MapFunctorTable* table) {
  if (table == nullptr) return;
  RegisterAllBusinessDataFunctors(table);
}

// The functors entered here share MapPosturePayload and MapPostureContext. Whether a message obeys
// the skip flag is settled inside its functor, so changing an entry can change that behaviour too.
void MapBuiltinFunctorRegistrar::registerPostureFunctors(IMapView* /*view*/, MapFunctorTable* table) {
  if (table == nullptr) return;
  (*table)[MapViewPostureTypeMapCenter] = MapCenter_Msg_Functor;
  (*table)[MapViewPostureTypeZoomLevel] = ZoomLevel_Msg_Functor;
  (*table)[MapViewPostureTypeCameraAngle] = CameraAngle_Msg_Functor;
  (*table)[MapViewPostureTypeMapAngle] = MapAngle_Msg_Functor;
  (*table)[MapViewPostureTypeScreenCenter] = ScreenCenter_Msg_Functor;
  (*table)[MapViewPostureTypeScreenCenterPercent] = ScreenCenterPercent_Msg_Functor;
  (*table)[MapViewPostureTypeUpdatePosture] = UpdatePosture_Msg_Functor;
  (*table)[MapViewPostureTypeMovableArea] = MovableArea_Msg_Functor;
  (*table)[MapViewPostureTypeMaxZoomLevel] = MaxZoomLevel_Msg_Functor;
  (*table)[MapViewPostureTypeMinZoomLevel] = MinZoomLevel_Msg_Functor;
  (*table)[MapViewPostureTypeMaxMinZoomLevel] = MaxMinZoomLevel_Msg_Functor;
  (*table)[MapViewPostureTypeScreenAdapter] = ScreenAdapter_Msg_Functor;
  (*table)[MapViewPostureTypeWinSkyHight] = SetWinSkyHight_Msg_Functor;
  (*table)[MapViewPostureTypeNakeEyeProjectCenter] = NakeEyeProjectCenter_Msg_Functor;
  (*table)[MapViewPostureTypeCameraPosAnchor] = CameraPosAnchor_Msg_Functor;
  (*table)[MapViewPostureTypeCameraSwitch] = CameraSwitch_Msg_Functor;
  (*table)[MapViewPostureTypeMapCenterLonLat] = MapCenterLonlat_Msg_Fuctor;
  (*table)[MapViewPostureScenceTypeChange] = MapViewScenceTypeChange_Msg_Fuctor;
  (*table)[MapViewPostureTypeMapZoomScale] = MapZoomScale_Msg_Fuctor;
}

// One functor serves this key, with MapNaviPayload and MapNaviContext as its types; the observer
// in that context is the way to veto an update.
void MapBuiltinFunctorRegistrar::registerNaviFunctors(IMapView* /*view*/, MapFunctorTable* table) {
  if (table == nullptr) return;
  (*table)[kMapNaviFunctorKey] = DefaultNaviState_Msg_Functor;
}

}  // namespace veld
