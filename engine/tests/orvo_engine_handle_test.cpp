// The engine handle: every operation of the forwarding table reaches its
// target interface with its arguments and returns the target's result, or
// the default result when the engine or its map operations are missing; the
// handle list keeps creation order, finds engines by id, and deletes only
// the handles it holds.
#include "engine/orvo_engine_handle.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "OrvoCommon/core/gl_overlay_dispatcher.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "engine/map_view_entry.h"
#include "engine/object/orvo_engine_container_owner.h"
#include "engine/sdk/orvo_sdk_map_engine.h"
#include "engine/veld_orvo_engine.h"

namespace {

// Stand-in pointers that the fake answers and the handle passes on without
// looking at them.
template <class T>
T* HandleSentinel() {
  // The address is only compared, never read, so no object of type T has to exist. HandleResult
  // recognises it and writes "sentinel".
  return reinterpret_cast<T*>(static_cast<uintptr_t>(0x5000));
}

// As a non-template this wins over the pointer template below, so C strings are written as text
// and not as "ptr". They get no quotes, unlike std::string: setVectorOverlayPath(7,/tmp/v) against
// removeNativeOverlay(7,"arrow"). Null is handled apart because streaming a null const char* is
// undefined.
void HandlePut(std::ostream& os, const char* text) { os << (text != nullptr ? text : "(null)"); }
template <class T>
void HandlePut(std::ostream& os, T* pointer) {
  // Only null or non-null is written, because addresses of locals change from run to run and could
  // not stand in the table's expected text.
  os << (pointer != nullptr ? "ptr" : "null");
}
// Without this overload a bool would be promoted to int and written as 1, and a row such as
// setRenderFlags(true) would no longer match.
void HandlePut(std::ostream& os, bool value) { os << (value ? "true" : "false"); }
void HandlePut(std::ostream& os, int32_t value) { os << value; }
// Default stream formatting drops trailing zeros, so 1.0f is written as 1. The rows use short
// binary fractions such as 0.5 and 0.25, which print exactly.
void HandlePut(std::ostream& os, float value) { os << value; }
void HandlePut(std::ostream& os, double value) { os << value; }
void HandlePut(std::ostream& os, const std::string& text) { os << '"' << text << '"'; }
// Only the red part goes into the record, so kHandleColor appears as "rgba0.5".
void HandlePut(std::ostream& os, const OrvoColor4f& color) { os << "rgba" << color.red; }
// The number of points stands for the polygon: three points give "3pts".
void HandlePut(std::ostream& os, const std::vector<veld::MapHidePoint>& polygon) { os << polygon.size() << "pts"; }
// A shared_ptr does not match the raw pointer template, so it needs an overload of its own; an
// empty one is written as "noimg".
void HandlePut(std::ostream& os, const std::shared_ptr<orvo_app::IDecodedImage>& image) {
  os << (image != nullptr ? "img" : "noimg");
}

// Ends the recursion below. It is also what a call without arguments reaches, which leaves the
// brackets empty, as in "pushRendererState()".
void HandleJoin(std::ostream&) {}
template <class A, class... Rest>
void HandleJoin(std::ostream& os, const A& first, const Rest&... rest) {
  // The HandlePut overloads must stand above this template: for built-in types such as bool and
  // int32_t, the call finds only functions declared before it.
  HandlePut(os, first);
  // The comma depends on what is still to come, so there is none after the last argument: 7, 0.5f,
  // 0.25f become "7,0.5,0.25".
  if (sizeof...(rest) > 0) os << ",";
  HandleJoin(os, rest...);
}

// An engine that writes down each call as "name(arguments)" and answers
// results that differ from the handle's defaults.
class HandleFakeEngine : public IOrvoEngine, public IOrvoMapOperations, public IOrvoScreenShotProvider {
 public:
  // The flag is optional and belongs to the caller, who must keep it alive until the engine is
  // deleted.
  explicit HandleFakeEngine(bool* deleted = nullptr) : deleted_(deleted) {}
  // Reports the deletion through the caller's flag, since the engine itself can no longer be asked
  // afterwards.
  ~HandleFakeEngine() override {
    if (deleted_ != nullptr) *deleted_ = true;
  }

  // Filled by Note alone, in call order. Tests compare the whole vector, so an extra, missing or
  // reordered call makes them fail.
  std::vector<std::string> calls;
  // Read at each getMapOperations() call, so a test can withdraw the interface from an engine that
  // the handle already holds.
  bool offerMapOperations = true;
  bool offerScreenShots = true;
  // Lookups by FindEngineHandle match this number; a test sets it directly instead of creating a
  // frame.
  int32_t engineId = 0;

  template <class... A>
  void Note(const char* name, const A&... args) {
    // Note("render", 7) builds "render(7)", the same form as the record column of HandleTable.
    std::ostringstream os;
    os << name << "(";
    HandleJoin(os, args...);
    os << ")";
    calls.push_back(os.str());
  }

  // IOrvoEngine
  void init(EngineInitRecord* r) override { Note("init", r); }
  void initContourLineOptions(const OrvoContourLineOptions* o) override { Note("initContourLineOptions", o); }
  void setEngineCallback(IOrvoEngineCallback* c) override { Note("setEngineCallback", c); }
  IOrvoEngineCallback* getEngineCallback() override {
    Note("getEngineCallback");
    // Non-null, because null is what the handle answers without an engine; the two cases could not
    // be told apart otherwise.
    return HandleSentinel<IOrvoEngineCallback>();
  }
  // The table passes eight different numbers (7,1,2,3,4,5,6,8), so two swapped arguments would
  // change the record.
  void createEngineWithFrame(int32_t id, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int32_t a7,
                             int32_t a8) override {
    Note("createEngineWithFrame", id, a2, a3, a4, a5, a6, a7, a8);
  }
  void setRenderFlags(bool f) override { Note("setRenderFlags", f); }
  void render(int32_t id) override { Note("render", id); }
  void postRender(int32_t id) override { Note("postRender", id); }
  orvo_app::MapStateAccessor* newMapState(int32_t id) override {
    Note("newMapState", id);
    return HandleSentinel<orvo_app::MapStateAccessor>();
  }
  void destroyMapState(orvo_app::MapStateAccessor* s) override { Note("destroyMapState", s); }
  orvo_app::MapStateAccessor* getCurrentMapState(int32_t id) override {
    Note("getCurrentMapState", id);
    return HandleSentinel<orvo_app::MapStateAccessor>();
  }
  void setMapState(int32_t id, orvo_app::MapStateAccessor* s) override { Note("setMapState", id, s); }
  void pushRendererState() override { Note("pushRendererState"); }
  void popRenderState() override { Note("popRenderState"); }
  void setProjectionCenter(int32_t id, float x, float y) override { Note("setProjectionCenter", id, x, y); }
  void setServiceViewRect(int32_t id, const OrvoServiceViewRect* r) override { Note("setServiceViewRect", id, r); }
  GLOverlayContainer* getGlOverlayContainer() override {
    Note("getGlOverlayContainer");
    return HandleSentinel<GLOverlayContainer>();
  }
  // Methods that give a fixed answer without Note, such as this one, have no row in HandleTable.
  // An operation added to the table needs a Note call here first.
  bool isSdkEmbedded() override { return false; }
  bool getCurTileIds(std::vector<uint64_t>*, int32_t) override { return false; }
  OrvoSize2D getViewSize() override { return OrvoSize2D(); }
  float getDeviceFloat() override { return 0.0f; }
  OrvoRect2D getVisibleWorldRect() override { return OrvoRect2D(); }
  OrvoPoint2D getMapCenter() override { return OrvoPoint2D(); }
  float getMapZoomer() override { return 0.0f; }
  float getCameraDegree() override { return 0.0f; }
  float getMapAngle() override { return 0.0f; }
  OrvoMatrix4 getViewMatrix() override { return OrvoMatrix4(); }
  OrvoMatrix4 getProjectionMatrix() override { return OrvoMatrix4(); }
  OrvoMatrix4 getViewProjectionMatrix() override { return OrvoMatrix4(); }
  void screenToP20Point(float, float, double*, double*) override {}
  void p20ToScreenPoint(double, double, double, float*, float*) override {}
  float getGLUnitWithWin(int32_t, float) override { return 0.0f; }
  bool getTerrainElevation(float*, double, double, int32_t) override { return false; }
  void setTerrainAuth(bool f) override { Note("setTerrainAuth", f); }
  bool isEngineValid() override { return true; }
  OrvoQuad2D getVisibleWorldQuad() override { return OrvoQuad2D(); }
  void getTileItems(std::vector<const OrvoTileItem*>*, const std::vector<uint64_t>&) override {}
  void getCurrentTileItems(int32_t, std::vector<const OrvoTileItem*>*) override {}
  void setLabelEnable(int32_t id, bool f) override { Note("setLabelEnable", id, f); }
  void setIndoorEnable(int32_t id, bool f) override { Note("setIndoorEnable", id, f); }
  veld::CZvOrvoController* getNativeMapController() override {
    Note("getNativeMapController");
    return HandleSentinel<veld::CZvOrvoController>();
  }
  // Not recorded: the handle asks for this interface on its way to a map operation, and an extra
  // entry would break the comparison with a single record.
  IOrvoMapOperations* getMapOperations() override { return offerMapOperations ? this : nullptr; }
  // Withdrawn separately from the map operations, so each missing interface can be tested on its
  // own. It is left unrecorded for the same reason.
  IOrvoScreenShotProvider* getScreenShotProvider() override { return offerScreenShots ? this : nullptr; }
  orvo_common::VectorLayerStyleStore* getCustomLayerStyleHolder() override { return nullptr; }
  float getFieldOfView() override { return 0.0f; }
  // Answers without a record, so looking an engine up by id leaves the list of calls unchanged.
  int32_t getEngineId() override { return engineId; }
  void runMainThreadTasks() override { Note("runMainThreadTasks"); }
  void setCurrentLocation(double lat, double lon) override { Note("setCurrentLocation", lat, lon); }
  void switchLanguage(const std::string& l) override { Note("switchLanguage", l); }

  // IOrvoMapOperations
  void setMapCallback(void* c) override { Note("setMapCallback", c); }
  void getMapModeState(OrvoMapModeStateRecord* out, int32_t id, bool which) override {
    Note("getMapModeState", out, id, which);
  }
  bool setMapModeAndStyle(int32_t id, int32_t type, int32_t flag) override {
    Note("setMapModeAndStyle", id, type, flag);
    return true;
  }
  void setParameter(int32_t id, int32_t p, int32_t v1, int32_t v2, int32_t v3, int32_t v4) override {
    Note("setParameter", id, p, v1, v2, v3, v4);
  }
  void setMapBackgroundColor(int32_t id, float r, float g, float b, float a) override {
    Note("setMapBackgroundColor", id, r, g, b, a);
  }
  void setSrvViewStateBoolValue(int32_t id, int32_t s, bool v) override { Note("setSrvViewStateBoolValue", id, s, v); }
  void setControllerState(int32_t id, int32_t s, bool v) override { Note("setControllerState", id, s, v); }
  bool getSrvViewStateBoolValue(int32_t id, int32_t s) override {
    Note("getSrvViewStateBoolValue", id, s);
    return true;
  }
  // The out parameter is left as it is; the row checks that a non-null pointer arrives, not what
  // is stored through it.
  bool createTextureFromImage(int32_t id, const std::shared_ptr<orvo_app::IDecodedImage>& image, int32_t* t,
                              bool f) override {
    Note("createTextureFromImage", id, image, t, f);
    return true;
  }
  orvo_app::OverlayWrapper* createOverlay(int32_t id, int32_t type) override {
    Note("createOverlay", id, type);
    return HandleSentinel<orvo_app::OverlayWrapper>();
  }
  std::string addNativeOverlay(int32_t id) override {
    Note("addNativeOverlay", id);
    // Not empty, since the handle's own answer without map operations is an empty string.
    return "overlay-1";
  }
  bool updateNativeArrowOverlay(int32_t id, const std::string& name, const OrvoArrowOverlayOptions* p) override {
    Note("updateNativeArrowOverlay", id, name, p);
    // False, unlike the other bool operations in the table, because the handle's default for this
    // one is true; returning true would hide a call that was never forwarded.
    return false;
  }
  void removeNativeOverlay(int32_t id, const std::string& name) override { Note("removeNativeOverlay", id, name); }
  void removeNativeAllOverlay(int32_t id) override { Note("removeNativeAllOverlay", id); }
  void clearNativeOverlays(int32_t id) override { Note("clearNativeOverlays", id); }
  orvo_app::OverlayFacade* getGlOverlayMgrPtr(int32_t id) override {
    Note("getGlOverlayMgrPtr", id);
    return HandleSentinel<orvo_app::OverlayFacade>();
  }
  void setCustomStyleData(int32_t id, const uint8_t* b, int32_t n, int32_t k) override {
    Note("setCustomStyleData", id, b, n, k);
  }
  int32_t hideBuildings(const std::vector<veld::MapHidePoint>& polygon) override {
    Note("hideBuildings", polygon);
    // The handle's default is -1, so 5 can only have come from the engine.
    return 5;
  }
  void showHideBuildings(int32_t id) override { Note("showHideBuildings", id); }
  void setCustomThirdLayerStyle(const char* s, int32_t n) override { Note("setCustomThirdLayerStyle", s, n); }
  bool isEngineCreated(int32_t id) override {
    Note("isEngineCreated", id);
    return true;
  }
  bool setIndoorBuildingToBeActive(int32_t id, const char* a, int32_t v, const char* b) override {
    Note("setIndoorBuildingToBeActive", id, a, v, b);
    return true;
  }
  void setRoadArrowEnable(int32_t id, bool f) override { Note("setRoadArrowEnable", id, f); }
  void setStyleChangeGradualEnable(int32_t id, bool f) override { Note("setStyleChangeGradualEnable", id, f); }
  void setRenderListenerStatus(int32_t id, int32_t s) override { Note("setRenderListenerStatus", id, s); }
  void setSkyTexture(int32_t id, const uint8_t* b, int32_t n) override { Note("setSkyTexture", id, b, n); }
  void setTrafficTextureAllInOne(int32_t id, const uint8_t* b, int32_t n) override {
    Note("setTrafficTextureAllInOne", id, b, n);
  }
  void setTrafficTexture(int32_t id, uint8_t* b, int32_t n, const OrvoColor4f& c1, const OrvoColor4f& c2,
                         const OrvoColor4f& c3, const OrvoColor4f& c4, const OrvoColor4f& c5) override {
    Note("setTrafficTexture", id, b, n, c1, c2, c3, c4, c5);
  }
  void setCustomStyleTexture(int32_t id, const uint8_t* b, int32_t n) override {
    Note("setCustomStyleTexture", id, b, n);
  }
  bool checkCustomStyleData(const uint8_t* b, int32_t n) override {
    Note("checkCustomStyleData", b, n);
    return true;
  }
  void setBackgroundTexture(int32_t id, const uint8_t* b, int32_t n) override {
    Note("setBackgroundTexture", id, b, n);
  }
  void setTrafficEnable(int32_t id, bool f) override { Note("setTrafficEnable", id, f); }
  void setBuildingEnable(int32_t id, bool f) override { Note("setBuildingEnable", id, f); }
  void setViewState105(int32_t id, bool f) override { Note("setViewState105", id, f); }
  void setOfflineDataEnable(int32_t id, bool f) override { Note("setOfflineDataEnable", id, f); }
  veld::MapViewEntry* getMapView(int32_t id) override {
    Note("getMapView", id);
    return HandleSentinel<veld::MapViewEntry>();
  }
  void setHighlightSubwayEnable(int32_t id, bool f) override { Note("setHighlightSubwayEnable", id, f); }
  void setBuildingTextureEnable(int32_t id, bool f) override { Note("setBuildingTextureEnable", id, f); }
  void setAllContentEnable(int32_t id, bool f) override { Note("setAllContentEnable", id, f); }
  int32_t getRegisteredEngineId() override {
    Note("getRegisteredEngineId");
    // Differs from the handle's default of 0.
    return 7;
  }
  void clearMapCache() override { Note("clearMapCache"); }
  void initOpenLayer(int32_t id, const uint8_t* b, int32_t n) override { Note("initOpenLayer", id, b, n); }
  void setOpenLayerEnable(int32_t id, bool f) override { Note("setOpenLayerEnable", id, f); }
  void setVectorOverlayPath(int32_t id, const char* p) override { Note("setVectorOverlayPath", id, p); }
  void setNaviLabelEnable(int32_t id, bool f, int32_t a, int32_t b) override {
    Note("setNaviLabelEnable", id, f, a, b);
  }
  void addPoiFilter(int32_t id, int32_t t, const std::string& k, const OrvoPoiFilterRecord* r) override {
    Note("addPoiFilter", id, t, k, r);
  }
  void clearPoiFilter(int32_t id) override { Note("clearPoiFilter", id); }
  void removePoiFilter(int32_t id, int32_t t, const std::string& k) override { Note("removePoiFilter", id, t, k); }
  void addGestureMessage(int32_t id, const OrvoGestureTapRecord* tap) override { Note("addGestureMessage", id, tap); }

  // IOrvoScreenShotProvider
  OrvoScreenShot getScreenShot(double x, double y, double w, double h) override {
    Note("getScreenShot", x, y, w, h);
    // The four values set below are all non-zero, unlike the empty shot the handle answers by
    // default. The pixels are left alone, so the text ends in "nopx" in both cases.
    OrvoScreenShot shot;
    shot.valid = 1;
    shot.size = 16;
    shot.width = 2;
    shot.height = 2;
    return shot;
  }

 private:
  bool* deleted_;
};

// A result as text, so that the table can hold every result type.
std::string HandleResult() { return "-"; }
// Needed next to the int32_t overload, which would otherwise take a bool and answer "1" instead of
// "true".
std::string HandleResult(bool value) { return value ? "true" : "false"; }
std::string HandleResult(int32_t value) { return std::to_string(value); }
// The quotes keep an empty string visible: it becomes a pair of quotes and cannot be mistaken for
// "-", the text of an operation without a result.
std::string HandleResult(const std::string& text) { return "\"" + text + "\""; }
template <class T>
std::string HandleResult(T* pointer) {
  // "other" stands in no row of the table, so a pointer that the handle changed on the way fails
  // the comparison instead of passing as merely non-null.
  return pointer == nullptr ? "null" : (pointer == HandleSentinel<T>() ? "sentinel" : "other");
}
std::string HandleResult(const OrvoScreenShot& shot) {
  std::ostringstream os;
  // The fake's shot reads "1/16/2x2/nopx", a zeroed one "0/0/0x0/nopx".
  os << shot.valid << "/" << shot.size << "/" << shot.width << "x" << shot.height << "/"
     << (shot.pixels != nullptr ? "px" : "nopx");
  return os.str();
}

// Runs one handle operation and gives its result as text.
using HandleCall = std::function<std::string(OrvoEngineHandle&)>;
// The argument is the call as written after "h.". The lambda captures nothing, so it may use only
// literals and names of namespace scope such as kHandleBytes. Operations that need a local object
// have their lambda written out in the table.
#define HANDLE_VOID_CALL(expr) \
  [](OrvoEngineHandle& h) {    \
    h.expr;                    \
    return HandleResult();     \
  }
// The type returned by the operation picks the HandleResult overload, so one macro serves bools,
// numbers, strings, pointers and screen shots.
#define HANDLE_RET_CALL(expr) [](OrvoEngineHandle& h) { return HandleResult(h.expr); }

struct HandleRow {
  // Counts from 1, while the table index counts from 0; a separate test keeps the two in step.
  int order;
  // Names the interface the handle goes through: the engine itself, its map operations or its
  // screen-shot provider. Rows marked 'M' are the ones expected to fall back when
  // getMapOperations() gives null.
  char target;  // 'E', 'M' or 'S'
  HandleCall call;
  std::string record;    // what the engine wrote down
  std::string result;    // the engine's answer as the handle returns it
  // For an operation that returns something this must differ from result, or a call that never
  // reached the engine would pass. Operations without a result have "-" in both.
  std::string fallback;  // the handle's default result
};

// The contents are never compared; the records show a non-null pointer and the length 4.
const uint8_t kHandleBytes[4] = {1, 2, 3, 4};
const OrvoColor4f kHandleColor{0.5f, 0.0f, 0.0f, 1.0f};

// Each row ties a call to three texts. Row 36 hides three points: the fake notes
// "hideBuildings(3pts)" and answers "5", while a handle without map operations answers "-1". A new
// operation goes at the end with the next number, and the expected size in
// TableHasEveryOperationOnceInOrder has to grow with it.
std::vector<HandleRow> HandleTable() {
  return {
      {1, 'E',
       [](OrvoEngineHandle& h) {
         // A local record gives the call a non-null address, noted as "ptr". It lives only during
         // the call, which is enough because the fake does not keep it.
         EngineInitRecord r;
         h.init(&r);
         return HandleResult();
       },
       "init(ptr)", "-", "-"},
      {2, 'E', HANDLE_VOID_CALL(initContourLineOptions(nullptr)), "initContourLineOptions(null)", "-", "-"},
      {3, 'E', HANDLE_VOID_CALL(setEngineCallback(nullptr)), "setEngineCallback(null)", "-", "-"},
      {4, 'E', HANDLE_RET_CALL(getEngineCallback()), "getEngineCallback()", "sentinel", "null"},
      {5, 'E', HANDLE_VOID_CALL(createEngineWithFrame(7, 1, 2, 3, 4, 5, 6, 8)),
       "createEngineWithFrame(7,1,2,3,4,5,6,8)", "-", "-"},
      {6, 'E', HANDLE_VOID_CALL(setRenderFlags(true)), "setRenderFlags(true)", "-", "-"},
      {7, 'E', HANDLE_VOID_CALL(render(7)), "render(7)", "-", "-"},
      {8, 'E', HANDLE_VOID_CALL(postRender(7)), "postRender(7)", "-", "-"},
      {9, 'E', HANDLE_RET_CALL(newMapState(7)), "newMapState(7)", "sentinel", "null"},
      {10, 'E', HANDLE_VOID_CALL(destroyMapState(nullptr)), "destroyMapState(null)", "-", "-"},
      {11, 'E', HANDLE_RET_CALL(getCurrentMapState(7)), "getCurrentMapState(7)", "sentinel", "null"},
      {12, 'E', HANDLE_VOID_CALL(setMapState(7, nullptr)), "setMapState(7,null)", "-", "-"},
      {13, 'E', HANDLE_VOID_CALL(pushRendererState()), "pushRendererState()", "-", "-"},
      {14, 'E', HANDLE_VOID_CALL(popRenderState()), "popRenderState()", "-", "-"},
      {15, 'E', HANDLE_VOID_CALL(setProjectionCenter(7, 0.5f, 0.25f)), "setProjectionCenter(7,0.5,0.25)", "-", "-"},
      {16, 'E', HANDLE_RET_CALL(getNativeMapController()), "getNativeMapController()", "sentinel", "null"},
      {17, 'S', HANDLE_RET_CALL(getScreenShot(1.0, 2.0, 3.0, 4.0)), "getScreenShot(1,2,3,4)", "1/16/2x2/nopx",
       "0/0/0x0/nopx"},
      {18, 'M', HANDLE_VOID_CALL(setMapCallback(nullptr)), "setMapCallback(null)", "-", "-"},
      {19, 'M',
       [](OrvoEngineHandle& h) {
         // Serves only as a non-null output address; the fake writes nothing into it.
         OrvoMapModeStateRecord r;
         h.getMapModeState(&r, 7, true);
         return HandleResult();
       },
       "getMapModeState(ptr,7,true)", "-", "-"},
      {20, 'M', HANDLE_RET_CALL(setMapModeAndStyle(7, 1, 1)), "setMapModeAndStyle(7,1,1)", "true", "false"},
      {21, 'M', HANDLE_VOID_CALL(setParameter(7, 102, 1, 2, 3, 4)), "setParameter(7,102,1,2,3,4)", "-", "-"},
      {22, 'M', HANDLE_VOID_CALL(setMapBackgroundColor(7, 0.25f, 0.5f, 0.75f, 1.0f)),
       "setMapBackgroundColor(7,0.25,0.5,0.75,1)", "-", "-"},
      {23, 'M', HANDLE_VOID_CALL(setSrvViewStateBoolValue(7, 40, true)), "setSrvViewStateBoolValue(7,40,true)", "-",
       "-"},
      {24, 'M', HANDLE_VOID_CALL(setControllerState(7, 1, true)), "setControllerState(7,1,true)", "-", "-"},
      {25, 'M', HANDLE_RET_CALL(getSrvViewStateBoolValue(7, 2)), "getSrvViewStateBoolValue(7,2)", "true", "false"},
      {26, 'M',
       [](OrvoEngineHandle& h) {
         // The null image converts to an empty shared_ptr, noted as "noimg", while the address of
         // t is noted as "ptr".
         int32_t t = 0;
         return HandleResult(h.createTextureFromImage(7, nullptr, &t, true));
       },
       "createTextureFromImage(7,noimg,ptr,true)", "true", "false"},
      {27, 'E',
       [](OrvoEngineHandle& h) {
         OrvoServiceViewRect r;
         h.setServiceViewRect(7, &r);
         return HandleResult();
       },
       "setServiceViewRect(7,ptr)", "-", "-"},
      {28, 'M', HANDLE_RET_CALL(createOverlay(7, 16)), "createOverlay(7,16)", "sentinel", "null"},
      {29, 'M', HANDLE_RET_CALL(addNativeOverlay(7)), "addNativeOverlay(7)", "\"overlay-1\"", "\"\""},
      {30, 'M', HANDLE_RET_CALL(updateNativeArrowOverlay(7, "arrow", nullptr)),
       "updateNativeArrowOverlay(7,\"arrow\",null)", "false", "true"},
      {31, 'M', HANDLE_VOID_CALL(removeNativeOverlay(7, "arrow")), "removeNativeOverlay(7,\"arrow\")", "-", "-"},
      {32, 'M', HANDLE_VOID_CALL(removeNativeAllOverlay(7)), "removeNativeAllOverlay(7)", "-", "-"},
      {33, 'M', HANDLE_VOID_CALL(clearNativeOverlays(7)), "clearNativeOverlays(7)", "-", "-"},
      {34, 'M', HANDLE_RET_CALL(getGlOverlayMgrPtr(7)), "getGlOverlayMgrPtr(7)", "sentinel", "null"},
      {35, 'M', HANDLE_VOID_CALL(setCustomStyleData(7, kHandleBytes, 4, 5)), "setCustomStyleData(7,ptr,4,5)", "-", "-"},
      {36, 'M', HANDLE_RET_CALL(hideBuildings(std::vector<veld::MapHidePoint>(3))), "hideBuildings(3pts)", "5", "-1"},
      {37, 'M', HANDLE_VOID_CALL(showHideBuildings(5)), "showHideBuildings(5)", "-", "-"},
      {38, 'M', HANDLE_VOID_CALL(setCustomThirdLayerStyle("style", 5)), "setCustomThirdLayerStyle(style,5)", "-", "-"},
      {39, 'M', HANDLE_RET_CALL(isEngineCreated(7)), "isEngineCreated(7)", "true", "false"},
      {40, 'M', HANDLE_RET_CALL(setIndoorBuildingToBeActive(7, "a", 3, "b")), "setIndoorBuildingToBeActive(7,a,3,b)",
       "true", "false"},
      {41, 'M', HANDLE_VOID_CALL(setRoadArrowEnable(7, true)), "setRoadArrowEnable(7,true)", "-", "-"},
      {42, 'M', HANDLE_VOID_CALL(setStyleChangeGradualEnable(7, true)), "setStyleChangeGradualEnable(7,true)", "-",
       "-"},
      {43, 'M', HANDLE_VOID_CALL(setRenderListenerStatus(7, 1)), "setRenderListenerStatus(7,1)", "-", "-"},
      {44, 'M', HANDLE_VOID_CALL(setSkyTexture(7, kHandleBytes, 4)), "setSkyTexture(7,ptr,4)", "-", "-"},
      {45, 'M', HANDLE_VOID_CALL(setTrafficTextureAllInOne(7, kHandleBytes, 4)), "setTrafficTextureAllInOne(7,ptr,4)",
       "-", "-"},
      {46, 'M',
       [](OrvoEngineHandle& h) {
         // The engine takes these bytes through a non-const pointer, so the const kHandleBytes
         // cannot be passed here.
         uint8_t bytes[4] = {0, 0, 0, 0};
         h.setTrafficTexture(7, bytes, 4, kHandleColor, kHandleColor, kHandleColor, kHandleColor, kHandleColor);
         return HandleResult();
       },
       "setTrafficTexture(7,ptr,4,rgba0.5,rgba0.5,rgba0.5,rgba0.5,rgba0.5)", "-", "-"},
      {47, 'M', HANDLE_VOID_CALL(setCustomStyleTexture(7, kHandleBytes, 4)), "setCustomStyleTexture(7,ptr,4)", "-",
       "-"},
      {48, 'M', HANDLE_RET_CALL(checkCustomStyleData(kHandleBytes, 4)), "checkCustomStyleData(ptr,4)", "true", "false"},
      {49, 'M', HANDLE_VOID_CALL(setBackgroundTexture(7, kHandleBytes, 4)), "setBackgroundTexture(7,ptr,4)", "-", "-"},
      {50, 'M', HANDLE_VOID_CALL(setTrafficEnable(7, true)), "setTrafficEnable(7,true)", "-", "-"},
      {51, 'M', HANDLE_VOID_CALL(setBuildingEnable(7, false)), "setBuildingEnable(7,false)", "-", "-"},
      {52, 'E', HANDLE_VOID_CALL(setLabelEnable(7, true)), "setLabelEnable(7,true)", "-", "-"},
      {53, 'E', HANDLE_VOID_CALL(setIndoorEnable(7, false)), "setIndoorEnable(7,false)", "-", "-"},
      {54, 'M', HANDLE_VOID_CALL(setOfflineDataEnable(7, true)), "setOfflineDataEnable(7,true)", "-", "-"},
      {55, 'M', HANDLE_RET_CALL(getMapView(7)), "getMapView(7)", "sentinel", "null"},
      {56, 'M', HANDLE_VOID_CALL(setHighlightSubwayEnable(7, false)), "setHighlightSubwayEnable(7,false)", "-", "-"},
      {57, 'M', HANDLE_VOID_CALL(setBuildingTextureEnable(7, true)), "setBuildingTextureEnable(7,true)", "-", "-"},
      {58, 'M', HANDLE_VOID_CALL(setAllContentEnable(7, true)), "setAllContentEnable(7,true)", "-", "-"},
      {59, 'M', HANDLE_RET_CALL(getRegisteredEngineId()), "getRegisteredEngineId()", "7", "0"},
      {60, 'M', HANDLE_VOID_CALL(clearMapCache()), "clearMapCache()", "-", "-"},
      {61, 'M', HANDLE_VOID_CALL(initOpenLayer(7, kHandleBytes, 4)), "initOpenLayer(7,ptr,4)", "-", "-"},
      {62, 'M', HANDLE_VOID_CALL(setOpenLayerEnable(7, true)), "setOpenLayerEnable(7,true)", "-", "-"},
      {63, 'M', HANDLE_VOID_CALL(setVectorOverlayPath(7, "/tmp/v")), "setVectorOverlayPath(7,/tmp/v)", "-", "-"},
      {64, 'M', HANDLE_VOID_CALL(setNaviLabelEnable(7, true, 2, 3)), "setNaviLabelEnable(7,true,2,3)", "-", "-"},
      {65, 'M', HANDLE_VOID_CALL(addPoiFilter(7, 2, "cafe", nullptr)), "addPoiFilter(7,2,\"cafe\",null)", "-", "-"},
      {66, 'M', HANDLE_VOID_CALL(clearPoiFilter(7)), "clearPoiFilter(7)", "-", "-"},
      {67, 'M', HANDLE_VOID_CALL(removePoiFilter(7, 2, "cafe")), "removePoiFilter(7,2,\"cafe\")", "-", "-"},
      {68, 'E', HANDLE_VOID_CALL(setTerrainAuth(true)), "setTerrainAuth(true)", "-", "-"},
  };
}

// A handle over a fake engine, not in the handle list.
struct HandleOverFake {
  // Members are initialised in the order of their declaration, and this struct depends on it: the
  // raw pointer below must be taken while made still owns the engine.
  std::unique_ptr<HandleFakeEngine> made = std::make_unique<HandleFakeEngine>();
  HandleFakeEngine* engine = made.get();  // owned by the holder
  // Moves the engine into the holder and leaves made null. The raw pointer stays valid as long as
  // this struct, because the handle keeps the holder and the holder keeps the engine.
  OrvoEngineHandle handle{std::make_unique<OrvoEngineHolder>(std::move(made), 0)};
};

TEST(OrvoEngineHandleTest, TableHasEveryOperationOnceInOrder) {
  std::vector<HandleRow> table = HandleTable();
  // Fixes the number of operations, since the loop alone would not notice a row missing at the
  // end.
  ASSERT_EQ(68u, table.size());
  for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(static_cast<int>(i) + 1, table[i].order);
}

TEST(OrvoEngineHandleTest, EachOperationReachesItsTargetWithItsArgumentsAndResult) {
  for (const HandleRow& row : HandleTable()) {
    SCOPED_TRACE("operation " + std::to_string(row.order));
    // A new engine for each row, so the list of calls starts empty and must hold exactly this
    // row's record.
    HandleOverFake fake;
    // The call has to run before the record is compared; the result alone would not show a wrong
    // argument or an operation without a result that was never forwarded.
    EXPECT_EQ(row.result, row.call(fake.handle));
    EXPECT_EQ(std::vector<std::string>({row.record}), fake.engine->calls);
  }
}

TEST(OrvoEngineHandleTest, MapOperationsAnswerDefaultsWhenTheEngineOffersNone) {
  // Only the map-operation targets depend on getMapOperations: engine and
  // screen-shot targets still reach the engine.
  for (const HandleRow& row : HandleTable()) {
    SCOPED_TRACE("operation " + std::to_string(row.order));
    HandleOverFake fake;
    fake.engine->offerMapOperations = false;
    // Called once, ahead of the branch, because each call adds to the record; both branches then
    // judge the same call.
    const std::string result = row.call(fake.handle);
    if (row.target == 'M') {
      // For example, updateNativeArrowOverlay gives "true" here, where the fake would have
      // answered "false".
      EXPECT_EQ(row.fallback, result);
      // The default must come from the handle alone, without another method of the engine being
      // tried instead.
      EXPECT_TRUE(fake.engine->calls.empty());
    } else {
      EXPECT_EQ(row.result, result);
      EXPECT_EQ(std::vector<std::string>({row.record}), fake.engine->calls);
    }
  }
}

TEST(OrvoEngineHandleTest, EveryOperationAnswersItsDefaultWithoutAnEngine) {
  // Two ways of having no engine: a holder that contains none, and a handle without any holder.
  // Both must give the same defaults for all rows.
  OrvoEngineHandle emptyHolder(std::make_unique<OrvoEngineHolder>(nullptr, 0));
  OrvoEngineHandle noHolder(nullptr);
  for (const HandleRow& row : HandleTable()) {
    SCOPED_TRACE("operation " + std::to_string(row.order));
    EXPECT_EQ(row.fallback, row.call(emptyHolder));
    EXPECT_EQ(row.fallback, row.call(noHolder));
  }
  // The operations of single natives do nothing either.
  emptyHolder.addGestureSingleTapMessage(7, nullptr);
  emptyHolder.mainThreadTrigger();
  emptyHolder.setCurrentLocation(39.9, 116.4);
  emptyHolder.switchLanguage("en");
  EXPECT_EQ(nullptr, OrvoEngineHandle::GetEngine(&emptyHolder));
  // GetEngine is static and takes the handle as an argument, so even a null handle has a defined
  // answer.
  EXPECT_EQ(nullptr, OrvoEngineHandle::GetEngine(nullptr));
  EXPECT_EQ(nullptr, GetEngineGlOverlayContainer(&noHolder));
}

TEST(OrvoEngineHandleTest, ScreenShotIsAllZerosWithoutAProvider) {
  HandleOverFake fake;
  // Only the provider is withdrawn; the engine itself and its map operations are still there.
  fake.engine->offerScreenShots = false;
  const OrvoScreenShot shot = fake.handle.getScreenShot(0, 0, 8, 8);
  EXPECT_EQ("0/0/0x0/nopx", HandleResult(shot));
  // The empty shot is made up by the handle; nothing was asked of the engine instead.
  EXPECT_TRUE(fake.engine->calls.empty());
}

TEST(OrvoEngineHandleTest, SingleNativeOperationsForwardToTheEngine) {
  HandleOverFake fake;
  // Two of these operations have another name on the engine's side: this one arrives as
  // addGestureMessage, and mainThreadTrigger arrives as runMainThreadTasks.
  fake.handle.addGestureSingleTapMessage(7, nullptr);
  fake.handle.mainThreadTrigger();
  fake.handle.setCurrentLocation(39.5, 116.25);
  fake.handle.switchLanguage("en");
  EXPECT_EQ(std::vector<std::string>({"addGestureMessage(7,null)", "runMainThreadTasks()",
                                      "setCurrentLocation(39.5,116.25)", "switchLanguage(\"en\")"}),
            fake.engine->calls);
  EXPECT_EQ(fake.engine, OrvoEngineHandle::GetEngine(&fake.handle));
  // The fake records this lookup as well, so it comes after the comparison above, and the list is
  // cleared before the next part.
  EXPECT_EQ(HandleSentinel<GLOverlayContainer>(), GetEngineGlOverlayContainer(&fake.handle));

  // Without map operations the tap goes nowhere.
  fake.engine->calls.clear();
  fake.engine->offerMapOperations = false;
  fake.handle.addGestureSingleTapMessage(7, nullptr);
  EXPECT_TRUE(fake.engine->calls.empty());
}

TEST(OrvoEngineHandleTest, HolderDeletesItsEngineWithTheHandle) {
  // Declared before the handle so that it outlives the engine, whose destructor writes to it.
  bool deleted = false;
  auto handle = std::make_unique<OrvoEngineHandle>(
      std::make_unique<OrvoEngineHolder>(std::make_unique<HandleFakeEngine>(&deleted), 0));
  EXPECT_FALSE(deleted);
  // Deletion runs down the chain of ownership: the handle drops its holder, and the holder deletes
  // the engine.
  handle.reset();
  EXPECT_TRUE(deleted);
}

// ---------------------------------------------------------------------------
// The handle list, with the engines the holder makes itself.

class OrvoEngineHandleListTest : public ::testing::Test {
 protected:
  // The list is shared by the whole process, so a handle left by another test would distort counts
  // and lookups. A fatal failure here makes gtest skip the test body.
  void SetUp() override { ASSERT_EQ(0u, EngineHandleCount()); }
  void TearDown() override {
    // Results are ignored here; the count below tells whether a handle was left behind. A test
    // that destroys one of these handles itself takes it out of made_ first.
    for (OrvoEngineHandle* handle : made_) DestroyEngineHandle(handle);
    EXPECT_EQ(0u, EngineHandleCount());
  }

  // Creates a listed handle and remembers it for TearDown. With engineId 0 no frame is created,
  // and the engine goes on answering id 0.
  OrvoEngineHandle* Make(int32_t kind, int32_t engineId = 0) {
    OrvoEngineHandle* handle = CreateEngineHandle(kind);
    made_.push_back(handle);
    // Without init the engine only keeps the id.
    if (engineId != 0) handle->createEngineWithFrame(engineId, 0, 0, 64, 64, 64, 64, 4);
    return handle;
  }

  // Pointers for clean-up only: the handles are deleted through DestroyEngineHandle, not by this
  // vector.
  std::vector<OrvoEngineHandle*> made_;
};

TEST_F(OrvoEngineHandleListTest, KindZeroHoldsABareEngineAndOtherKindsTheSdkWrapper) {
  EXPECT_EQ(nullptr, FindEngineHandle(0)) << "empty list";
  // Made before the bare one on purpose: both answer id 0, and the lookup at the end must return
  // the earlier of the two.
  OrvoEngineHandle* sdk = Make(2);
  OrvoEngineHandle* bare = Make(0);

  EXPECT_EQ(0, GetEngineHolderKind(bare));
  EXPECT_EQ(2, GetEngineHolderKind(sdk));
  // A null handle reports the same kind as a bare engine, so kind 0 alone does not prove that
  // there is an engine.
  EXPECT_EQ(0, GetEngineHolderKind(nullptr));

  auto* engine = dynamic_cast<VeldOrvoEngine*>(OrvoEngineHandle::GetEngine(bare));
  ASSERT_NE(nullptr, engine);
  EXPECT_FALSE(engine->isSdkEmbedded());
  GLOverlayContainer* container = GetEngineGlOverlayContainer(bare);
  ASSERT_NE(nullptr, container);
  // Follows the way back from the container over its owner to the engine, which must be the very
  // one the handle holds.
  auto* owner = dynamic_cast<OrvoEngineContainerOwner*>(container->owner());
  ASSERT_NE(nullptr, owner);
  // The cast brings both sides to the same base type, so the addresses can be compared.
  EXPECT_EQ(static_cast<IOrvoEngine*>(engine), owner->engine());

  // Another kind holds the SDK map-engine wrapper over an SDK-embedded
  // inner engine; its overlay container is the dispatcher's own.
  auto* wrapper = dynamic_cast<OrvoSdkMapEngine*>(OrvoEngineHandle::GetEngine(sdk));
  ASSERT_NE(nullptr, wrapper);
  EXPECT_TRUE(wrapper->isSdkEmbedded());
  ASSERT_NE(nullptr, wrapper->getInnerEngine());
  EXPECT_TRUE(wrapper->getInnerEngine()->isSdkEmbedded());
  EXPECT_EQ(wrapper->Dispatcher()->OwnContainer(), GetEngineGlOverlayContainer(sdk));
  // Without a frame there is nothing to check in the result; the call must simply return and leave
  // the handle findable.
  sdk->render(0);
  EXPECT_EQ(sdk, FindEngineHandle(0)) << "engines without a frame answer id 0; the first made is found";
}

TEST_F(OrvoEngineHandleListTest, FindReturnsTheFirstHandleInCreationOrder) {
  // a and b share id 5 on purpose, so only the order of creation can decide between them.
  OrvoEngineHandle* a = Make(0, 5);
  OrvoEngineHandle* b = Make(0, 5);
  OrvoEngineHandle* c = Make(0, 9);
  // Shows that b really answers 5; otherwise finding a would prove nothing about the order.
  EXPECT_EQ(5, OrvoEngineHandle::GetEngine(b)->getEngineId());
  EXPECT_EQ(a, FindEngineHandle(5));
  EXPECT_EQ(c, FindEngineHandle(9));
  EXPECT_EQ(nullptr, FindEngineHandle(6));

  // Destroying the first exposes the second; the others keep their order.
  EXPECT_TRUE(DestroyEngineHandle(a));
  // a was made first and therefore sits at the front; it is dropped so that TearDown does not pass
  // on a deleted handle.
  made_.erase(made_.begin());
  EXPECT_EQ(2u, EngineHandleCount());
  EXPECT_EQ(b, FindEngineHandle(5));
  EXPECT_EQ(c, FindEngineHandle(9));
}

TEST_F(OrvoEngineHandleListTest, DestroyingTheMiddleHandleKeepsTheOthers) {
  OrvoEngineHandle* a = Make(0, 1);
  OrvoEngineHandle* b = Make(0, 2);
  OrvoEngineHandle* c = Make(0, 3);
  EXPECT_TRUE(DestroyEngineHandle(b));
  // Rebuilt without b, which no longer exists, so that TearDown destroys only the two that are
  // left.
  made_ = {a, c};
  EXPECT_EQ(2u, EngineHandleCount());
  EXPECT_EQ(a, FindEngineHandle(1));
  EXPECT_EQ(nullptr, FindEngineHandle(2));
  EXPECT_EQ(c, FindEngineHandle(3));
}

TEST_F(OrvoEngineHandleListTest, AHandleOverTheCallersHolderIsListedAndDeletedLikeTheOthers) {
  bool deleted = false;
  auto madeEngine = std::make_unique<HandleFakeEngine>(&deleted);
  // Has to be set before the engine is moved into its holder, since madeEngine is null afterwards.
  madeEngine->engineId = 12;
  // Bypasses Make, so TearDown does not know this handle and the test has to destroy it itself.
  // The kind 3 is the caller's choice and is reported back unchanged.
  OrvoEngineHandle* own = CreateEngineHandle(std::make_unique<OrvoEngineHolder>(std::move(madeEngine), 3));
  EXPECT_EQ(own, FindEngineHandle(12));
  EXPECT_EQ(3, GetEngineHolderKind(own));
  EXPECT_TRUE(DestroyEngineHandle(own));
  EXPECT_TRUE(deleted);

  // Without a holder the handle answers its defaults and is still listed.
  OrvoEngineHandle* empty = CreateEngineHandle(std::unique_ptr<OrvoEngineHolder>());
  // Counts just the empty handle: the one before it has already been destroyed, and lacking a
  // holder does not keep a handle off the list.
  EXPECT_EQ(1u, EngineHandleCount());
  EXPECT_EQ(nullptr, OrvoEngineHandle::GetEngine(empty));
  EXPECT_FALSE(empty->isEngineCreated(0));
  EXPECT_TRUE(DestroyEngineHandle(empty));
}

TEST_F(OrvoEngineHandleListTest, OnlyListedHandlesAreDeleted) {
  OrvoEngineHandle* listed = Make(0, 4);

  // A handle the list never held is left alone and stays usable.
  bool deleted = false;
  auto madeEngine = std::make_unique<HandleFakeEngine>(&deleted);
  HandleFakeEngine* engine = madeEngine.get();  // owned by the holder
  // Given the id of the listed handle, so either of them would answer a lookup for 4 if both were
  // in the list.
  engine->engineId = 4;
  // Built with plain new and not through CreateEngineHandle, so it never enters the list and the
  // test has to delete it.
  auto* stray = new OrvoEngineHandle(std::make_unique<OrvoEngineHolder>(std::move(madeEngine), 0));
  EXPECT_FALSE(DestroyEngineHandle(stray));
  EXPECT_FALSE(deleted);
  EXPECT_EQ(1u, EngineHandleCount());
  EXPECT_EQ(listed, FindEngineHandle(4)) << "the stray handle was never listed";
  // Calling it after the refused destroy shows that handle, holder and engine are all still there.
  stray->render(4);
  EXPECT_EQ(std::vector<std::string>({"render(4)"}), engine->calls);
  delete stray;
  EXPECT_TRUE(deleted);

  // A second destroy of the same handle finds nothing to delete.
  EXPECT_TRUE(DestroyEngineHandle(listed));
  made_.clear();
  // No handle is created in between, so a new one cannot sit at the old address and be matched by
  // mistake.
  EXPECT_FALSE(DestroyEngineHandle(listed));
  EXPECT_FALSE(DestroyEngineHandle(nullptr));
  EXPECT_EQ(0u, EngineHandleCount());
}

}  // namespace
