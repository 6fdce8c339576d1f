/*
 * Defines what each message does when it runs and what it releases when it is destroyed, and the
 * factory that makes them. A message is constructed, given its functor, then processed; without a
 * functor, process returns false. The functor receives the address of the message's own payload
 * copy, so its changes are seen by the destructor: one that takes over an owned object must clear
 * the payload's pointer, or the object is released again. Controller messages look up their view
 * at run time, gesture messages carry it, and posture and navigation messages hand on the posture
 * given to process.
 */
#include "map_modules/business/messages/map_message_factory.h"

#include "map_modules/base_api/i_map_inner_env.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/map_business_object.h"
#include "qtk/clock.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {

namespace {

// Calls slower than this are logged by the cost scope.
constexpr int64_t kMmfSlowCallMs = 100;
// Payload objects owned by their message: the snapshot of posture setter 7
// and the factor of controller business-data code 4.
constexpr int32_t kMmfUpdatePostureSetter = 7;
constexpr int32_t kMmfCacheCountFactorCode = 4;
// Log level of the business-data message's destruction line.
constexpr uint32_t kMmfLogVerbose = 256;

// Used only as text in the slow-call log line, joined with the number given to the cost scope, as
// in "...controllermessage:131".
constexpr char kMmfControllerCodePoint[] =
    "../../../../../../modules/map_modules/business/message/veld_map_controllermessage";
constexpr char kMmfGestureCodePoint[] =
    "../../../../../../modules/map_modules/business/message/veld_map_gesturemessage_impl";

// Cost measurement of a call into a listener or observer: logs the code point
// when the call took over 100 ms.
class MmfCostScope {
 public:
  MmfCostScope(const char* file, int line) : file_(file), line_(line), start_(qtk::WallClockMillis()) {}
  // Logging from the destructor also covers early returns out of the measured block. A cost of
  // exactly 100 ms stays silent; 101 ms is logged.
  ~MmfCostScope() {
    const int64_t cost = qtk::WallClockMillis() - start_;
    if (cost <= kMmfSlowCallMs) return;
    MapLogPrint(kMapLogInfo, "duration", __func__, __LINE__, "{\"code\":\"%s:%d\", \"cost\":\"%d\", \"mess\":\"%s\"}",
                file_, line_, static_cast<int>(cost), "none");
  }
  MmfCostScope(const MmfCostScope&) = delete;
  MmfCostScope& operator=(const MmfCostScope&) = delete;

 private:
  // Borrowed, not copied: the string must outlive the scope, as the static arrays above do.
  const char* file_;
  int line_;
  int64_t start_;
};

// Resolving the id when the message runs, not when it is built, means the message holds no view
// pointer while it waits. Callers treat null as nothing to run on.
IMapView* MmfFindView(IMapMessageController* controller, int32_t engineId) {
  if (controller == nullptr) return nullptr;
  return controller->getMapView(engineId);
}

// Gesture and gesture data messages: the listener's before-hook (false stops
// the message), the functor with {view, posture}, the after-hook.
bool MmfRunGesture(IMapMessage* message, IMapMessageListener* listener, MsgFunctor functor, void* payload,
                   IMapView* view, IMapViewPosture* posture, int beforeLine, int afterLine) {
  if (listener != nullptr) {
    MmfCostScope cost(kMmfGestureCodePoint, beforeLine);
    // A refusal skips the functor and the after-hook too, so a listener cannot count on an after
    // for each before. The scope ends with this block, which keeps the functor's own time out of
    // the measurement.
    if (!listener->before(message)) return false;
  }
  bool result = false;
  if (functor != nullptr) {
    MapGestureContext context;
    context.view = view;
    context.posture = posture;
    result = functor(payload, &context);
  }
  if (listener != nullptr) {
    MmfCostScope cost(kMmfGestureCodePoint, afterLine);
    // Runs whenever the before-hook agreed, even if the functor returned false or is null; it does
    // not alter the result.
    listener->after(message);
  }
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------

CMapControllerMessage::CMapControllerMessage(const MapControllerPayload& payload) : m_payload(payload) {
  // The base's data pointer refers to a member of this object, so the message must stay at its
  // address: a copied message's pointer would still lead to the source's payload. The other
  // constructors set up the same link.
  m_data = &m_payload;
}

CMapControllerMessage::~CMapControllerMessage() {}

bool CMapControllerMessage::process(IMapViewPosture* /*posture*/) {
  IMapView* view = MmfFindView(m_payload.controller, m_payload.engineId);
  if (view == nullptr || m_functor == nullptr) return false;
  return m_functor(&m_payload, view);
}

CMapControllerBusinessDataMessage::CMapControllerBusinessDataMessage(const MapControllerBusinessDataPayload& payload)
    : m_payload(payload) {
  m_data = &m_payload;
}

CMapControllerBusinessDataMessage::~CMapControllerBusinessDataMessage() {
  // The observer is only forgotten, not deleted: the message does not own it.
  m_observer = nullptr;
  // A cache count factor that never reached its functor (the message was
  // dropped) still belongs to the message.
  if (m_payload.code == kMmfCacheCountFactorCode && m_payload.data != nullptr) {
    // The factor is freed with delete, so it must come from a plain new float. For other codes the
    // data pointer is left alone.
    std::unique_ptr<float> factor(static_cast<float*>(m_payload.data));
    m_payload.data = nullptr;
  }
}

bool CMapControllerBusinessDataMessage::process(IMapViewPosture* /*posture*/) {
  IMapView* view = MmfFindView(m_payload.controller, m_payload.engineId);
  if (view == nullptr || m_functor == nullptr) return false;
  // A false result ends here, so the observer hears only of commands that succeeded.
  if (!m_functor(&m_payload, view)) return false;
  if (m_observer != nullptr) {
    MmfCostScope cost(kMmfControllerCodePoint, 131);
    VELD_LOGI("style.update", "[this=%p][engineid=%d]on Controller BusinessDataObserver before",
              static_cast<void*>(this), m_payload.engineId);
    m_observer->onBusinessData(m_payload.code, 0, 0);
    VELD_LOGI("style.update", "[this=%p][engineid=%d]on Controller BusinessDataObserver after",
              static_cast<void*>(this), m_payload.engineId);
  }
  return true;
}

CMapGestureMessage::CMapGestureMessage(const MapGesturePayload& payload, IMapView* context)
    : m_payload(payload), m_context(context) {
  m_data = &m_payload;
}

CMapGestureMessage::~CMapGestureMessage() {}

bool CMapGestureMessage::process(IMapViewPosture* posture) {
  if (m_context != nullptr) {
    IMapInnerEnv* env = m_context->getInnerEnv();
    // Happens before the listener is asked, so flag 0 is cleared even for a gesture that the
    // before-hook then refuses.
    if (env != nullptr) env->clearOneShotFlag(0);
  }
  return MmfRunGesture(this, m_listener, m_functor, &m_payload, m_context, posture, 28, 42);
}

CMapGestureDataMessage::CMapGestureDataMessage(const MapGestureDataPayload& payload, IMapView* context)
    : m_payload(payload), m_context(context) {
  m_data = &m_payload;
}

CMapGestureDataMessage::~CMapGestureDataMessage() {}

// Same path as a gesture, but without touching the one-shot flag.
bool CMapGestureDataMessage::process(IMapViewPosture* posture) {
  return MmfRunGesture(this, m_listener, m_functor, &m_payload, m_context, posture, 54, 68);
}

CMapBusinessDataMessage::CMapBusinessDataMessage(const MapBusinessDataPayload& payload) : m_payload(payload) {
  m_data = &m_payload;
}

CMapBusinessDataMessage::~CMapBusinessDataMessage() {
  MapLogPrint(kMmfLogVerbose, "maps", __func__, __LINE__,
              "[this=%p]type=%d, name=%s, _msgData.valueIn=%p, _msgData.releaseValueIn=%p", static_cast<void*>(this),
              m_payload.type, m_payload.typeName.c_str(), m_payload.valueIn,
              reinterpret_cast<void*>(m_payload.releaseValueIn));
  // A value without a release function is not owned by the message and is left alone. A functor
  // that keeps the value must null valueIn to prevent the release.
  if (m_payload.valueIn != nullptr && m_payload.releaseValueIn != nullptr) {
    // The address of the pointer is passed, so the release function can also clear the field.
    m_payload.releaseValueIn(&m_payload.valueIn);
  }
}

bool CMapBusinessDataMessage::process(IMapViewPosture* /*posture*/) {
  // The view serves only the log line here: without one the id is logged as 0 and the functor
  // still runs.
  const int32_t engineId = m_payload.view != nullptr ? m_payload.view->getEngineId() : 0;
  VELD_LOGI("maps", "[this=%p][engineid=%d]type=%s", static_cast<void*>(this), engineId, m_payload.typeName.c_str());
  if (m_functor == nullptr) return false;
  // The slot's address is passed, so the functor can read or replace the user value. setUserValue
  // and setObserver write this same slot, and the later call wins.
  return m_functor(&m_payload, &m_userValue);
}

CMapPostureFuncMessage::CMapPostureFuncMessage(const MapPosturePayload& payload) : m_payload(payload) {
  m_data = &m_payload;
}

// Only setter 7 passes ownership of its object; for other setters the pointer is not released. The
// object must have been stored as an IMapViewPosture pointer, since the cast from void pointer
// adjusts nothing.
CMapPostureFuncMessage::~CMapPostureFuncMessage() {
  // A posture snapshot that never reached its functor (the message was
  // dropped) still belongs to the message.
  if (m_payload.setter == kMmfUpdatePostureSetter && m_payload.object != nullptr) {
    // The creator's reference: released here.
    vitrel::SmartPtr<IMapViewPosture> snapshot =
        vitrel::SmartPtr<IMapViewPosture>::Adopt(static_cast<IMapViewPosture*>(m_payload.object));
    m_payload.object = nullptr;
  }
}

bool CMapPostureFuncMessage::computeSkipFlag(const IMapViewPosture* posture) {
  if (posture == nullptr) return false;
  const int32_t state = posture->getState();
  bool skip = state == 1 || state == 4;
  vitrel::Framework* framework = posture->getFramework();
  // A framework without a state machine counts like no framework, and skip stays true. State 1
  // with the flag on gives false, with it off true; state 2 gives false without asking the
  // framework.
  if (skip && framework != nullptr && framework->GetStateMachine() != nullptr) {
    skip = !framework->GetStateMachine()->GetBool(vitrel::kBoolStatePostureApplyWhileBusy);
  }
  return skip;
}

int32_t CMapPostureFuncMessage::replaceKind() const {
  // The kind is the setter's own number, so only messages of the same setter replace each other: a
  // second zoom level (1) replaces the first, but a centre by longitude and latitude (17) does not
  // replace a centre (0).
  switch (m_payload.setter) {
    case 0:   // centre
    case 1:   // zoom level
    case 2:   // pitch
    case 3:   // roll
    case 4:   // projection centre
    case 5:   // projection centre percent
    case 8:   // movable area
    case 9:   // maximum zoom level
    case 10:  // minimum zoom level
    case 11:  // zoom limits
    case 13:  // sky height
    case 14:  // naked-eye projection centre
    case 15:  // camera position anchor
    case 16:  // camera switch
    case 17:  // centre by longitude / latitude
    case 19:  // map zoom scale
      return m_payload.setter;
    // Setters 6, 7, 12 and 18 and unknown numbers end here, so a new setter keeps all its messages
    // until it is listed above.
    default:
      return kMapMessageNoReplaceKind;
  }
}

bool CMapPostureFuncMessage::process(IMapViewPosture* posture) {
  if (posture == nullptr) return false;
  MapPostureContext context;
  context.posture = posture;
  // Taken from the posture's state at run time, not when the message was queued. The flag does not
  // stop the call; it is handed to the functor, which decides what to do with it.
  context.skip = computeSkipFlag(posture);
  if (m_functor == nullptr) return false;
  return m_functor(&m_payload, &context);
}

CMapNaviMessage::CMapNaviMessage(const MapNaviPayload& payload) : m_payload(payload) { m_data = &m_payload; }

CMapNaviMessage::~CMapNaviMessage() {}

bool CMapNaviMessage::process(IMapViewPosture* posture) {
  if (m_functor == nullptr) return false;
  MapNaviContext context;
  // The posture is not checked, unlike in the posture message, so the functor may receive null.
  // The context lives on the stack and is valid only during the call.
  context.posture = posture;
  context.observer = m_listener;
  context.message = this;
  return m_functor(&m_payload, &context);
}

// ---------------------------------------------------------------------------

std::unique_ptr<CMapControllerMessage> MapMessageFactory::createControllerMessage(const MapControllerPayload& payload) {
  return std::make_unique<CMapControllerMessage>(payload);
}

// The copy is shallow for pointers: two messages made from one code 4 record would both delete the
// same factor, so such a record may become only one message. The same holds for a setter 7
// snapshot and a business-data value with a release function.
std::unique_ptr<CMapControllerBusinessDataMessage> MapMessageFactory::createControllerBusinessDataMessage(
    const MapControllerBusinessDataPayload& payload) {
  return std::make_unique<CMapControllerBusinessDataMessage>(payload);
}

// A null context is accepted here, and process then passes a null view to the functor; the builder
// refuses that case before it calls.
std::unique_ptr<CMapGestureMessage> MapMessageFactory::createGestureMessage(const MapGesturePayload& payload,
                                                                            IMapView* context) {
  return std::make_unique<CMapGestureMessage>(payload, context);
}

std::unique_ptr<CMapGestureDataMessage> MapMessageFactory::createGestureDataMessage(
    const MapGestureDataPayload& payload, IMapView* context) {
  return std::make_unique<CMapGestureDataMessage>(payload, context);
}

std::unique_ptr<CMapBusinessDataMessage> MapMessageFactory::createBusinessDataMessage(
    const MapBusinessDataPayload& payload) {
  return std::make_unique<CMapBusinessDataMessage>(payload);
}

std::unique_ptr<CMapPostureFuncMessage> MapMessageFactory::createPostureFuncMessage(const MapPosturePayload& payload) {
  return std::make_unique<CMapPostureFuncMessage>(payload);
}

std::unique_ptr<CMapNaviMessage> MapMessageFactory::createNaviMessage(const MapNaviPayload& payload) {
  return std::make_unique<CMapNaviMessage>(payload);
}

std::unique_ptr<MapBusinessObject> MapMessageFactory::createBusinessMessage(int32_t type) {
  // The range test relies on refresh request being the lowest type and internal texture the
  // highest: 5 and 7 are created, 6, 8 and -1 give null. A type added beyond the end needs the
  // upper bound moved.
  if (type < kBusinessRefreshRequest || type > kBusinessInternalTexture || type == kBusinessSkyBox) return nullptr;
  return CreateMapBusinessObject(type);
}

}  // namespace veld
