// The engine handle, its holder and the process-wide handle list.
#include "engine/orvo_engine_handle.h"

#include <algorithm>
#include <memory>

#include "engine/sdk/orvo_sdk_map_engine.h"
#include "engine/veld_orvo_engine.h"
#include "platform/log.h"
#include "qtk/lock.h"

namespace {

const char kHandleLogTag[] = "mapcore";

// The handle list: every live handle in creation order.
struct HandleList {
  // Covers the vector only. The handles' own operations run without it, so the lock does not order
  // two calls into the same engine.
  qtk::Mutex mutex;
  std::vector<std::unique_ptr<OrvoEngineHandle>> handles;  // guarded by mutex
};

// Made on first use and never freed: handles may be looked up while the
// process exits.
HandleList& HandleListInstance() {
  // Initialization of a function-local static is thread-safe, so two threads making the first
  // handles share one list. Because the static is a plain pointer, no list destructor runs at
  // exit.
  static HandleList* list = new HandleList();
  return *list;
}

}  // namespace

// ---------------------------------------------------------------------------
// OrvoEngineHolder

OrvoEngineHolder::OrvoEngineHolder(int32_t kind) : m_kind(kind) {
  // Only 0 selects the bare engine: kinds 1, 2 and -1 all fall through to the wrapper below, and
  // m_kind keeps the number as it was passed.
  if (kind == 0) {
    m_engine = std::make_unique<VeldOrvoEngine>(false);
    return;
  }
  m_engine = std::make_unique<OrvoSdkMapEngine>(true);
}

// The kind is stored as given and is not compared with the class of the engine. Code that needs a
// particular class therefore has to cast, as SetEngineHostSceneDraw and GetEngineOverlayDispatcher
// do.
OrvoEngineHolder::OrvoEngineHolder(std::unique_ptr<IOrvoEngine> engine, int32_t kind)
    : m_engine(std::move(engine)), m_kind(kind) {}

OrvoEngineHolder::~OrvoEngineHolder() = default;

// ---------------------------------------------------------------------------
// OrvoEngineHandle

OrvoEngineHandle::OrvoEngineHandle(std::unique_ptr<OrvoEngineHolder> holder) : m_holder(std::move(holder)) {}

OrvoEngineHandle::~OrvoEngineHandle() = default;

// The holder is null when CreateEngineHandle was given a null one, and a holder may itself have
// adopted a null engine. Both cases end here as a null engine, so callers need a single check.
IOrvoEngine* OrvoEngineHandle::engine() const { return m_holder != nullptr ? m_holder->engine() : nullptr; }

// Asked of the engine on each call and not cached in the handle. Null covers two cases, no engine
// and an engine that returns no map operations, and the M macros treat them alike.
IOrvoMapOperations* OrvoEngineHandle::mapOperations() const {
  IOrvoEngine* e = engine();
  return e != nullptr ? e->getMapOperations() : nullptr;
}

// Static so that the free functions at the end can pass on a null handle without testing it first.
IOrvoEngine* OrvoEngineHandle::GetEngine(const OrvoEngineHandle* handle) {
  return handle != nullptr ? handle->engine() : nullptr;
}

// Forwarding: E to the engine, M to its map operations; the default result
// when the target is missing.
#define HANDLE_E_VOID(call)    \
  do {                         \
    IOrvoEngine* e = engine(); \
    if (e != nullptr) e->call; \
  } while (0)
// Expands to a return statement, so it has to be the last thing in a method. The arguments inside
// call are evaluated only when the target exists. The target sits in a local named e, which would
// hide a method parameter of that name.
#define HANDLE_E_RET(call, fallback)            \
  do {                                          \
    IOrvoEngine* e = engine();                  \
    return e != nullptr ? e->call : (fallback); \
  } while (0)
// mapOperations() is called once and its result kept, so the pointer that was tested is the one
// that is used. As with e above, a parameter named m would be hidden by this local.
#define HANDLE_M_VOID(call)                  \
  do {                                       \
    IOrvoMapOperations* m = mapOperations(); \
    if (m != nullptr) m->call;               \
  } while (0)
// Both branches of the conditional must convert to a common type, which is why the fallbacks are
// written as nullptr for pointers and std::string() for text.
#define HANDLE_M_RET(call, fallback)            \
  do {                                          \
    IOrvoMapOperations* m = mapOperations();    \
    return m != nullptr ? m->call : (fallback); \
  } while (0)

// None of the forwarding methods takes the list's lock. The caller has to make sure that no other
// thread passes this handle to DestroyEngineHandle while a call is running, since that deletes the
// engine under it.
void OrvoEngineHandle::init(EngineInitRecord* record) { HANDLE_E_VOID(init(record)); }

void OrvoEngineHandle::initContourLineOptions(const OrvoContourLineOptions* options) {
  HANDLE_E_VOID(initContourLineOptions(options));
}

void OrvoEngineHandle::setEngineCallback(IOrvoEngineCallback* callback) { HANDLE_E_VOID(setEngineCallback(callback)); }

IOrvoEngineCallback* OrvoEngineHandle::getEngineCallback() { HANDLE_E_RET(getEngineCallback(), nullptr); }

void OrvoEngineHandle::createEngineWithFrame(int32_t engineId, int32_t a2, int32_t a3, int32_t a4, int32_t a5,
                                             int32_t a6, int32_t a7, int32_t a8) {
  HANDLE_E_VOID(createEngineWithFrame(engineId, a2, a3, a4, a5, a6, a7, a8));
}

void OrvoEngineHandle::setRenderFlags(bool flag) { HANDLE_E_VOID(setRenderFlags(flag)); }

void OrvoEngineHandle::render(int32_t engineId) { HANDLE_E_VOID(render(engineId)); }

void OrvoEngineHandle::postRender(int32_t engineId) { HANDLE_E_VOID(postRender(engineId)); }

orvo_app::MapStateAccessor* OrvoEngineHandle::newMapState(int32_t engineId) {
  HANDLE_E_RET(newMapState(engineId), nullptr);
}

// Without an engine this does nothing and the state is not released. A state should come back
// through the handle that made it, while that handle still exists.
void OrvoEngineHandle::destroyMapState(orvo_app::MapStateAccessor* state) { HANDLE_E_VOID(destroyMapState(state)); }

orvo_app::MapStateAccessor* OrvoEngineHandle::getCurrentMapState(int32_t engineId) {
  HANDLE_E_RET(getCurrentMapState(engineId), nullptr);
}

void OrvoEngineHandle::setMapState(int32_t engineId, orvo_app::MapStateAccessor* state) {
  HANDLE_E_VOID(setMapState(engineId, state));
}

// The holder never swaps its engine, so a push and its matching pop on one handle either both
// reach the engine or are both skipped. The pairing cannot be broken by a fallback.
void OrvoEngineHandle::pushRendererState() { HANDLE_E_VOID(pushRendererState()); }

void OrvoEngineHandle::popRenderState() { HANDLE_E_VOID(popRenderState()); }

void OrvoEngineHandle::setProjectionCenter(int32_t engineId, float x, float y) {
  HANDLE_E_VOID(setProjectionCenter(engineId, x, y));
}

veld::CZvOrvoController* OrvoEngineHandle::getNativeMapController() { HANDLE_E_RET(getNativeMapController(), nullptr); }

OrvoScreenShot OrvoEngineHandle::getScreenShot(double x, double y, double width, double height) {
  // Written out because the target is a third interface, reached through the engine, that the E
  // and M macros do not cover. A missing engine and a missing provider take the same early return.
  IOrvoEngine* e = engine();
  IOrvoScreenShotProvider* provider = e != nullptr ? e->getScreenShotProvider() : nullptr;
  if (provider == nullptr) return OrvoScreenShot();
  return provider->getScreenShot(x, y, width, height);
}

void OrvoEngineHandle::setMapCallback(void* callback) { HANDLE_M_VOID(setMapCallback(callback)); }

// Without map operations nothing is written to out, and there is no result to tell the caller so.
// Fill the record with defaults before the call if it is read afterwards.
void OrvoEngineHandle::getMapModeState(OrvoMapModeStateRecord* out, int32_t engineId, bool which) {
  HANDLE_M_VOID(getMapModeState(out, engineId, which));
}

bool OrvoEngineHandle::setMapModeAndStyle(int32_t engineId, int32_t type, int32_t flag) {
  HANDLE_M_RET(setMapModeAndStyle(engineId, type, flag), false);
}

void OrvoEngineHandle::setParameter(int32_t engineId, int32_t parameterId, int32_t value1, int32_t value2,
                                    int32_t value3, int32_t value4) {
  HANDLE_M_VOID(setParameter(engineId, parameterId, value1, value2, value3, value4));
}

void OrvoEngineHandle::setMapBackgroundColor(int32_t engineId, float red, float green, float blue, float alpha) {
  HANDLE_M_VOID(setMapBackgroundColor(engineId, red, green, blue, alpha));
}

void OrvoEngineHandle::setSrvViewStateBoolValue(int32_t engineId, int32_t stateId, bool value) {
  HANDLE_M_VOID(setSrvViewStateBoolValue(engineId, stateId, value));
}

void OrvoEngineHandle::setControllerState(int32_t engineId, int32_t stateType, bool value) {
  HANDLE_M_VOID(setControllerState(engineId, stateType, value));
}

// False can mean that the state is off or that there are no map operations. A caller that must
// tell them apart has to check for the engine first.
bool OrvoEngineHandle::getSrvViewStateBoolValue(int32_t engineId, int32_t stateType) {
  HANDLE_M_RET(getSrvViewStateBoolValue(engineId, stateType), false);
}

// When the target is missing, false comes back and textureId is left untouched, so read it only
// after a true result.
bool OrvoEngineHandle::createTextureFromImage(int32_t engineId, const std::shared_ptr<orvo_app::IDecodedImage>& image,
                                              int32_t* textureId, bool flag) {
  HANDLE_M_RET(createTextureFromImage(engineId, image, textureId, flag), false);
}

// Goes to the engine itself, unlike the map operations around it. An engine without map operations
// still receives this call.
void OrvoEngineHandle::setServiceViewRect(int32_t engineId, const OrvoServiceViewRect* rect) {
  HANDLE_E_VOID(setServiceViewRect(engineId, rect));
}

orvo_app::OverlayWrapper* OrvoEngineHandle::createOverlay(int32_t engineId, int32_t overlayType) {
  HANDLE_M_RET(createOverlay(engineId, overlayType), nullptr);
}

std::string OrvoEngineHandle::addNativeOverlay(int32_t engineId) {
  HANDLE_M_RET(addNativeOverlay(engineId), std::string());
}

// The fallback here is true, unlike the other bool operations, so a true result does not prove
// that an overlay was updated. Changing it to false would make callers see a failure on a handle
// without an engine.
bool OrvoEngineHandle::updateNativeArrowOverlay(int32_t engineId, const std::string& name,
                                                const OrvoArrowOverlayOptions* parameters) {
  HANDLE_M_RET(updateNativeArrowOverlay(engineId, name, parameters), true);
}

void OrvoEngineHandle::removeNativeOverlay(int32_t engineId, const std::string& name) {
  HANDLE_M_VOID(removeNativeOverlay(engineId, name));
}

void OrvoEngineHandle::removeNativeAllOverlay(int32_t engineId) { HANDLE_M_VOID(removeNativeAllOverlay(engineId)); }

void OrvoEngineHandle::clearNativeOverlays(int32_t engineId) { HANDLE_M_VOID(clearNativeOverlays(engineId)); }

orvo_app::OverlayFacade* OrvoEngineHandle::getGlOverlayMgrPtr(int32_t engineId) {
  HANDLE_M_RET(getGlOverlayMgrPtr(engineId), nullptr);
}

void OrvoEngineHandle::setCustomStyleData(int32_t engineId, const uint8_t* bytes, int32_t length, int32_t kind) {
  HANDLE_M_VOID(setCustomStyleData(engineId, bytes, length, kind));
}

// The fallback is -1 where getRegisteredEngineId below uses 0. Test for -1 before keeping the
// result as an id for showHideBuildings.
int32_t OrvoEngineHandle::hideBuildings(const std::vector<veld::MapHidePoint>& polygon) {
  HANDLE_M_RET(hideBuildings(polygon), -1);
}

void OrvoEngineHandle::showHideBuildings(int32_t id) { HANDLE_M_VOID(showHideBuildings(id)); }

void OrvoEngineHandle::setCustomThirdLayerStyle(const char* style, int32_t length) {
  HANDLE_M_VOID(setCustomThirdLayerStyle(style, length));
}

bool OrvoEngineHandle::isEngineCreated(int32_t engineId) { HANDLE_M_RET(isEngineCreated(engineId), false); }

bool OrvoEngineHandle::setIndoorBuildingToBeActive(int32_t engineId, const char* textA, int32_t value,
                                                   const char* textB) {
  HANDLE_M_RET(setIndoorBuildingToBeActive(engineId, textA, value, textB), false);
}

void OrvoEngineHandle::setRoadArrowEnable(int32_t engineId, bool flag) {
  HANDLE_M_VOID(setRoadArrowEnable(engineId, flag));
}

void OrvoEngineHandle::setStyleChangeGradualEnable(int32_t engineId, bool flag) {
  HANDLE_M_VOID(setStyleChangeGradualEnable(engineId, flag));
}

void OrvoEngineHandle::setRenderListenerStatus(int32_t engineId, int32_t status) {
  HANDLE_M_VOID(setRenderListenerStatus(engineId, status));
}

void OrvoEngineHandle::setSkyTexture(int32_t engineId, const uint8_t* bytes, int32_t length) {
  HANDLE_M_VOID(setSkyTexture(engineId, bytes, length));
}

void OrvoEngineHandle::setTrafficTextureAllInOne(int32_t engineId, const uint8_t* bytes, int32_t length) {
  HANDLE_M_VOID(setTrafficTextureAllInOne(engineId, bytes, length));
}

void OrvoEngineHandle::setTrafficTexture(int32_t engineId, uint8_t* bytes, int32_t length, const OrvoColor4f& c1,
                                         const OrvoColor4f& c2, const OrvoColor4f& c3, const OrvoColor4f& c4,
                                         const OrvoColor4f& c5) {
  HANDLE_M_VOID(setTrafficTexture(engineId, bytes, length, c1, c2, c3, c4, c5));
}

void OrvoEngineHandle::setCustomStyleTexture(int32_t engineId, const uint8_t* bytes, int32_t length) {
  HANDLE_M_VOID(setCustomStyleTexture(engineId, bytes, length));
}

bool OrvoEngineHandle::checkCustomStyleData(const uint8_t* bytes, int32_t length) {
  HANDLE_M_RET(checkCustomStyleData(bytes, length), false);
}

void OrvoEngineHandle::setBackgroundTexture(int32_t engineId, const uint8_t* bytes, int32_t length) {
  HANDLE_M_VOID(setBackgroundTexture(engineId, bytes, length));
}

void OrvoEngineHandle::setTrafficEnable(int32_t engineId, bool flag) {
  HANDLE_M_VOID(setTrafficEnable(engineId, flag));
}

void OrvoEngineHandle::setBuildingEnable(int32_t engineId, bool flag) {
  HANDLE_M_VOID(setBuildingEnable(engineId, flag));
}

// Labels and the indoor switch below go to the engine, while traffic and buildings above go to the
// map operations. Moving one to the other macro changes which object must exist for the call to
// have an effect.
void OrvoEngineHandle::setLabelEnable(int32_t engineId, bool flag) { HANDLE_E_VOID(setLabelEnable(engineId, flag)); }

void OrvoEngineHandle::setIndoorEnable(int32_t engineId, bool flag) { HANDLE_E_VOID(setIndoorEnable(engineId, flag)); }

void OrvoEngineHandle::setOfflineDataEnable(int32_t engineId, bool flag) {
  HANDLE_M_VOID(setOfflineDataEnable(engineId, flag));
}

veld::MapViewEntry* OrvoEngineHandle::getMapView(int32_t engineId) { HANDLE_M_RET(getMapView(engineId), nullptr); }

void OrvoEngineHandle::setHighlightSubwayEnable(int32_t engineId, bool flag) {
  HANDLE_M_VOID(setHighlightSubwayEnable(engineId, flag));
}

void OrvoEngineHandle::setBuildingTextureEnable(int32_t engineId, bool flag) {
  HANDLE_M_VOID(setBuildingTextureEnable(engineId, flag));
}

void OrvoEngineHandle::setAllContentEnable(int32_t engineId, bool flag) {
  HANDLE_M_VOID(setAllContentEnable(engineId, flag));
}

// A 0 is also the answer when there are no map operations, so it does not by itself show that an
// engine is registered under 0.
int32_t OrvoEngineHandle::getRegisteredEngineId() { HANDLE_M_RET(getRegisteredEngineId(), 0); }

void OrvoEngineHandle::clearMapCache() { HANDLE_M_VOID(clearMapCache()); }

void OrvoEngineHandle::initOpenLayer(int32_t engineId, const uint8_t* bytes, int32_t length) {
  HANDLE_M_VOID(initOpenLayer(engineId, bytes, length));
}

void OrvoEngineHandle::setOpenLayerEnable(int32_t engineId, bool flag) {
  HANDLE_M_VOID(setOpenLayerEnable(engineId, flag));
}

void OrvoEngineHandle::setVectorOverlayPath(int32_t engineId, const char* path) {
  HANDLE_M_VOID(setVectorOverlayPath(engineId, path));
}

void OrvoEngineHandle::setNaviLabelEnable(int32_t engineId, bool flag, int32_t a, int32_t b) {
  HANDLE_M_VOID(setNaviLabelEnable(engineId, flag, a, b));
}

void OrvoEngineHandle::addPoiFilter(int32_t engineId, int32_t filterType, const std::string& keyword,
                                    const OrvoPoiFilterRecord* record) {
  HANDLE_M_VOID(addPoiFilter(engineId, filterType, keyword, record));
}

void OrvoEngineHandle::clearPoiFilter(int32_t engineId) { HANDLE_M_VOID(clearPoiFilter(engineId)); }

void OrvoEngineHandle::removePoiFilter(int32_t engineId, int32_t filterType, const std::string& keyword) {
  HANDLE_M_VOID(removePoiFilter(engineId, filterType, keyword));
}

void OrvoEngineHandle::setTerrainAuth(bool flag) { HANDLE_E_VOID(setTerrainAuth(flag)); }

void OrvoEngineHandle::addGestureSingleTapMessage(int32_t engineId, const OrvoGestureTapRecord* tap) {
  HANDLE_M_VOID(addGestureMessage(engineId, tap));
}

void OrvoEngineHandle::mainThreadTrigger() { HANDLE_E_VOID(runMainThreadTasks()); }

void OrvoEngineHandle::setCurrentLocation(double latitude, double longitude) {
  HANDLE_E_VOID(setCurrentLocation(latitude, longitude));
}

void OrvoEngineHandle::switchLanguage(const std::string& language) { HANDLE_E_VOID(switchLanguage(language)); }

#undef HANDLE_E_VOID
#undef HANDLE_E_RET
#undef HANDLE_M_VOID
#undef HANDLE_M_RET

// ---------------------------------------------------------------------------
// The handle list

OrvoEngineHandle* CreateEngineHandle(int32_t kind) {
  // The holder, and with it the engine, is built before the other overload takes the list's lock.
  // A slow engine start therefore does not hold up lookups on other threads.
  return CreateEngineHandle(std::make_unique<OrvoEngineHolder>(kind));
}

OrvoEngineHandle* CreateEngineHandle(std::unique_ptr<OrvoEngineHolder> holder) {
  // The host holds the handle through this plain pointer and gives it back
  // with DestroyEngineHandle; the list owns it until then.
  auto owned = std::make_unique<OrvoEngineHandle>(std::move(holder));
  // Taken before the move below, which leaves owned null. Calling owned.get() after push_back
  // would return null to the host.
  OrvoEngineHandle* handle = owned.get();
  HandleList& list = HandleListInstance();
  qtk::AutoLock lock(list.mutex);
  // When the vector grows, it moves the unique_ptrs and not the handles they point to, so pointers
  // given out earlier stay valid.
  list.handles.push_back(std::move(owned));
  return handle;
}

bool DestroyEngineHandle(OrvoEngineHandle* handle) {
  if (handle == nullptr) return false;
  HandleList& list = HandleListInstance();
  // Declared outside the inner block so that it outlives the lock. Declared inside, it would be
  // destroyed before the lock is released, and the engine with it.
  std::unique_ptr<OrvoEngineHandle> owned;
  {
    qtk::AutoLock lock(list.mutex);
    // Compares addresses only and never reads through handle, so a pointer whose handle is already
    // gone can be looked up without touching its memory.
    auto it =
        std::find_if(list.handles.begin(), list.handles.end(),
                     [handle](const std::unique_ptr<OrvoEngineHandle>& listed) { return listed.get() == handle; });
    // Destroying the same handle twice in a row gives true and then false: the first call erased
    // the entry, so the second finds nothing to match and only logs.
    if (it == list.handles.end()) {
      platform::LogPrint(platform::kLogError, kHandleLogTag, "DestroyEngineHandle: %p is no listed handle, kept",
                         static_cast<void*>(handle));
      return false;
    }
    // Ownership leaves the slot before the erase. Erasing a slot that still owned its handle would
    // run the engine's destructor with the list locked.
    owned = std::move(*it);
    // Erasing keeps the order of the rest: A, B, C without B becomes A, C. FindEngineHandle relies
    // on that order when ids repeat, so do not replace this with a swap with the last entry.
    list.handles.erase(it);
  }
  // The engine dies outside the list's lock: its last queue drain may run
  // tasks that look handles up.
  owned.reset();
  return true;
}

// The lock is released on return, so the caller must make sure the handle is not destroyed while
// it uses the pointer. With engine ids 5, 7, 5 in the list, a search for 5 gives the first handle,
// and the third only once the first is destroyed.
OrvoEngineHandle* FindEngineHandle(int32_t engineId) {
  HandleList& list = HandleListInstance();
  qtk::AutoLock lock(list.mutex);
  for (const std::unique_ptr<OrvoEngineHandle>& handle : list.handles) {
    // Handles without an engine stay in the list and are skipped here. getEngineId runs with the
    // list locked, so it should be quick and must not create, destroy or look up handles.
    IOrvoEngine* e = OrvoEngineHandle::GetEngine(handle.get());
    if (e != nullptr && e->getEngineId() == engineId) return handle.get();
  }
  return nullptr;
}

int32_t GetEngineHolderKind(const OrvoEngineHandle* handle) {
  // A handle without a holder also answers 0, the number of the bare engine. Kind 0 is therefore
  // no proof that an engine exists.
  if (handle == nullptr || handle->holder() == nullptr) return 0;
  return handle->holder()->kind();
}

GLOverlayContainer* GetEngineGlOverlayContainer(const OrvoEngineHandle* handle) {
  IOrvoEngine* e = OrvoEngineHandle::GetEngine(handle);
  return e != nullptr ? e->getGlOverlayContainer() : nullptr;
}

bool SetEngineHostSceneDraw(const OrvoEngineHandle* handle, int32_t engineId, std::function<void()> draw) {
  // dynamic_cast of a null pointer gives null, so a missing engine and an engine of another class
  // both end in false. In that case draw is dropped when the function returns.
  auto* engine = dynamic_cast<VeldOrvoEngine*>(OrvoEngineHandle::GetEngine(handle));
  return engine != nullptr && engine->setHostSceneDraw(engineId, std::move(draw));
}

GLOverlayDispatcher* GetEngineOverlayDispatcher(const OrvoEngineHandle* handle) {
  // The kind is tested before the class. An OrvoSdkMapEngine adopted under kind 0 gets null here,
  // although the cast below would succeed, so a host that adopts one has to pass a nonzero kind to
  // reach its dispatcher.
  if (GetEngineHolderKind(handle) == 0) return nullptr;
  auto* wrapper = dynamic_cast<OrvoSdkMapEngine*>(OrvoEngineHandle::GetEngine(handle));
  return wrapper != nullptr ? wrapper->Dispatcher() : nullptr;
}

OrvoRect2D GetMapBound(const OrvoEngineHandle* handle) {
  IOrvoEngine* e = OrvoEngineHandle::GetEngine(handle);
  // A rectangle of zeros is a normal return value here, so check its width and height before
  // dividing by them.
  return e != nullptr ? e->getVisibleWorldRect() : OrvoRect2D();
}

size_t EngineHandleCount() {
  HandleList& list = HandleListInstance();
  // Even a read of the size needs the lock, because another thread may be changing the vector. The
  // count can be out of date as soon as it is returned.
  qtk::AutoLock lock(list.mutex);
  return list.handles.size();
}
