// The three interfaces through which a map's engine object is reached (the
// engine handle forwards to them), and the records that travel with them:
// the initialisation record the bridge fills for `init`, the frame record
// that `createEngineWithFrame` hands to the controller hub, the screen-shot
// record, and the small value records of the map operations.
//
// The slot order of the virtual operations is a binary contract with the
// host bridge, which calls them by vtable slot (the destructors take slots 0
// and 1); engine/tests/interface_slots_test.cpp checks every slot. Do not
// reorder, add or remove operations.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace orvo_app {
class IDecodedImage;
class ITaskTarget;
class MapStateAccessor;
class OverlayFacade;
class OverlayWrapper;
}  // namespace orvo_app

namespace veld {
class CZvOrvoController;
class IThreadExecutorProxy;
class MapViewEntry;
struct MapHidePoint;
}  // namespace veld

// The callback object of the host bridge (engine/orvo_engine_callback.h):
// one per engine, not owned by the engine.
class IOrvoEngineCallback;

namespace orvo_common {
class VectorLayerStyleStore;
struct TileLabel;
}  // namespace orvo_common
class GLOverlayContainer;
class IOrvoMapOperations;
class IOrvoScreenShotProvider;

// Records whose content belongs to the operations that read them.
struct OrvoContourLineOptions;
struct OrvoGestureTapRecord;
struct OrvoPoiFilterRecord;
struct OrvoArrowOverlayOptions;
// The items of a tile that getTileItems answers: the SDK style layer's
// tile labels (OrvoCommon/labels/tile_label.h).
using OrvoTileItem = orvo_common::TileLabel;

// ---------------------------------------------------------------------------
// Records

// The initialisation record that the bridge fills and passes to `init`; the
// hub's `allocateDevice` turns a copy of it into a device description. The
// bridge's defaults are the member initialisers.
struct EngineInitRecord {
  uint64_t displayHandle = 0;
  uint64_t surfaceHandle = 0;
  // The bridge's second float argument; the engine keeps it.
  float deviceFloat = 0.0f;
  // The bridge's first and third float arguments.
  float firstFloat = 0.0f;
  float thirdFloat = 0.0f;
  uint16_t reserved16 = 0;
  uint8_t needAntialiasing = 1;
  int32_t sampleCount = 4;
  int32_t sampleExtra = 0;
  int32_t signedValue = -1;
  uint64_t value64 = 0;
  int32_t deviceThreadMode = 2;
  // Written by `init`: the engine's timed task queue, the thread it
  // recorded, and the engine's function task queue.
  orvo_app::ITaskTarget* executor = nullptr;
  uint64_t threadId = 0;
  veld::IThreadExecutorProxy* threadProxy = nullptr;
  // The bridge's boolean argument: the engine's callback serves resource
  // requests.
  uint8_t resourceCallbackEnabled = 0;
};

// The record of `initContourLineOptions`: whether contour lines are drawn.
struct OrvoContourLineOptions {
  uint8_t enabled = 0;
};

// Built by `createEngineWithFrame` and handed to the hub's `createMapView`.
struct EngineFrameRecord {
  int32_t deviceValue = 0;
  int32_t engineId = 0;
  uint64_t value64 = 0;
  // The eighth argument of `createEngineWithFrame` (the view's task-thread
  // count).
  int32_t taskThreadCount = 4;
  uint8_t wholeSurface = 0;
  float cacheCount = 2.0f;
  // The second to seventh arguments in argument order: view x, view y, view
  // width, view height, screen width, screen height.
  int32_t viewX = 0;
  int32_t viewY = 0;
  int32_t viewWidth = 0;
  int32_t viewHeight = 0;
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
};

// A screen shot, returned by value. All zeros: no screen shot. The receiver
// owns `pixels` and frees it with free().
struct OrvoScreenShot {
  int32_t valid = 0;
  uint32_t size = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* pixels = nullptr;
};

// The service view rectangle: six unsigned values, the third and fourth
// being the view width and height.
struct OrvoServiceViewRect {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t screenWidth = 0;
  uint32_t screenHeight = 0;
};

// The out record of `getMapModeState` (the bridge passes five zeros; the
// first three receive mode values).
struct OrvoMapModeStateRecord {
  int32_t values[5] = {0, 0, 0, 0, 0};
};

struct OrvoPoint2D {
  double x = 0.0;
  double y = 0.0;
};

struct OrvoSize2D {
  double width = 0.0;
  double height = 0.0;
};

struct OrvoRect2D {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
};

struct OrvoQuad2D {
  OrvoPoint2D points[4];
};

// The smallest axis-aligned rectangle that holds the quad's four points.
OrvoRect2D BoundingRectOf(const OrvoQuad2D& quad);

// A 4x4 matrix returned by value; `valid` is false (and the matrix all
// zeros) when there was no map state to read it from.
struct OrvoMatrix4 {
  bool valid = false;
  float m[16] = {};
};

// A valid copy of the 16 values at `values`.
OrvoMatrix4 MatrixOf(const float* values);
// The product a x b; invalid (all zeros) when either is.
OrvoMatrix4 ProductOf(const OrvoMatrix4& a, const OrvoMatrix4& b);

struct OrvoColor4f {
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
  float alpha = 0.0f;
};

// ---------------------------------------------------------------------------
// The engine interface.

class IOrvoEngine {
 public:
  virtual ~IOrvoEngine() {}
  virtual void init(EngineInitRecord* record) = 0;
  virtual void initContourLineOptions(const OrvoContourLineOptions* options) = 0;
  virtual void setEngineCallback(IOrvoEngineCallback* callback) = 0;
  virtual IOrvoEngineCallback* getEngineCallback() = 0;
  virtual void createEngineWithFrame(int32_t engineId, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6,
                                     int32_t a7, int32_t a8) = 0;
  virtual void setRenderFlags(bool flag) = 0;
  virtual void render(int32_t engineId) = 0;
  virtual void postRender(int32_t engineId) = 0;
  virtual orvo_app::MapStateAccessor* newMapState(int32_t engineId) = 0;
  virtual void destroyMapState(orvo_app::MapStateAccessor* state) = 0;
  virtual orvo_app::MapStateAccessor* getCurrentMapState(int32_t engineId) = 0;
  virtual void setMapState(int32_t engineId, orvo_app::MapStateAccessor* state) = 0;
  virtual void pushRendererState() = 0;
  virtual void popRenderState() = 0;
  virtual void setProjectionCenter(int32_t engineId, float x, float y) = 0;
  virtual void setServiceViewRect(int32_t engineId, const OrvoServiceViewRect* rect) = 0;
  virtual GLOverlayContainer* getGlOverlayContainer() = 0;
  virtual bool isSdkEmbedded() = 0;
  virtual bool getCurTileIds(std::vector<uint64_t>* keys, int32_t mode) = 0;
  virtual OrvoSize2D getViewSize() = 0;
  virtual float getDeviceFloat() = 0;
  virtual OrvoRect2D getVisibleWorldRect() = 0;
  virtual OrvoPoint2D getMapCenter() = 0;
  virtual float getMapZoomer() = 0;
  virtual float getCameraDegree() = 0;
  virtual float getMapAngle() = 0;
  virtual OrvoMatrix4 getViewMatrix() = 0;
  virtual OrvoMatrix4 getProjectionMatrix() = 0;
  virtual OrvoMatrix4 getViewProjectionMatrix() = 0;
  virtual void screenToP20Point(float screenX, float screenY, double* outX, double* outY) = 0;
  virtual void p20ToScreenPoint(double x, double y, double z, float* outX, float* outY) = 0;
  virtual float getGLUnitWithWin(int32_t pixels, float zoom) = 0;
  virtual bool getTerrainElevation(float* out, double x, double y, int32_t level) = 0;
  virtual void setTerrainAuth(bool flag) = 0;
  virtual bool isEngineValid() = 0;
  virtual OrvoQuad2D getVisibleWorldQuad() = 0;
  virtual void getTileItems(std::vector<const OrvoTileItem*>* items, const std::vector<uint64_t>& keys) = 0;
  virtual void getCurrentTileItems(int32_t engineId, std::vector<const OrvoTileItem*>* items) = 0;
  virtual void setLabelEnable(int32_t engineId, bool flag) = 0;
  virtual void setIndoorEnable(int32_t engineId, bool flag) = 0;
  virtual veld::CZvOrvoController* getNativeMapController() = 0;
  virtual IOrvoMapOperations* getMapOperations() = 0;
  virtual IOrvoScreenShotProvider* getScreenShotProvider() = 0;
  virtual orvo_common::VectorLayerStyleStore* getCustomLayerStyleHolder() = 0;
  virtual float getFieldOfView() = 0;
  virtual int32_t getEngineId() = 0;
  virtual void runMainThreadTasks() = 0;
  virtual void setCurrentLocation(double latitude, double longitude) = 0;
  virtual void switchLanguage(const std::string& language) = 0;
};

// ---------------------------------------------------------------------------
// The per-map operations on the view of an engine id.

class IOrvoMapOperations {
 public:
  virtual ~IOrvoMapOperations() {}
  virtual void setMapCallback(void* callback) = 0;
  virtual void getMapModeState(OrvoMapModeStateRecord* out, int32_t engineId, bool which) = 0;
  virtual bool setMapModeAndStyle(int32_t engineId, int32_t type, int32_t flag) = 0;
  virtual void setParameter(int32_t engineId, int32_t parameterId, int32_t value1, int32_t value2, int32_t value3,
                            int32_t value4) = 0;
  virtual void setMapBackgroundColor(int32_t engineId, float red, float green, float blue, float alpha) = 0;
  virtual void setSrvViewStateBoolValue(int32_t engineId, int32_t stateId, bool value) = 0;
  virtual void setControllerState(int32_t engineId, int32_t stateType, bool value) = 0;
  virtual bool getSrvViewStateBoolValue(int32_t engineId, int32_t stateType) = 0;
  virtual bool createTextureFromImage(int32_t engineId, const std::shared_ptr<orvo_app::IDecodedImage>& image,
                                      int32_t* textureId, bool flag) = 0;
  virtual void setServiceViewRect(int32_t engineId, const OrvoServiceViewRect* rect) = 0;
  virtual orvo_app::OverlayWrapper* createOverlay(int32_t engineId, int32_t overlayType) = 0;
  virtual std::string addNativeOverlay(int32_t engineId) = 0;
  virtual bool updateNativeArrowOverlay(int32_t engineId, const std::string& name,
                                        const OrvoArrowOverlayOptions* parameters) = 0;
  virtual void removeNativeOverlay(int32_t engineId, const std::string& name) = 0;
  virtual void removeNativeAllOverlay(int32_t engineId) = 0;
  virtual void clearNativeOverlays(int32_t engineId) = 0;
  virtual orvo_app::OverlayFacade* getGlOverlayMgrPtr(int32_t engineId) = 0;
  virtual void setCustomStyleData(int32_t engineId, const uint8_t* bytes, int32_t length, int32_t kind) = 0;
  virtual int32_t hideBuildings(const std::vector<veld::MapHidePoint>& polygon) = 0;
  virtual void showHideBuildings(int32_t id) = 0;
  virtual void setCustomThirdLayerStyle(const char* style, int32_t length) = 0;
  virtual bool isEngineCreated(int32_t engineId) = 0;
  virtual bool setIndoorBuildingToBeActive(int32_t engineId, const char* textA, int32_t value, const char* textB) = 0;
  virtual void setRoadArrowEnable(int32_t engineId, bool flag) = 0;
  virtual void setStyleChangeGradualEnable(int32_t engineId, bool flag) = 0;
  virtual void setRenderListenerStatus(int32_t engineId, int32_t status) = 0;
  virtual void setSkyTexture(int32_t engineId, const uint8_t* bytes, int32_t length) = 0;
  virtual void setTrafficTextureAllInOne(int32_t engineId, const uint8_t* bytes, int32_t length) = 0;
  virtual void setTrafficTexture(int32_t engineId, uint8_t* bytes, int32_t length, const OrvoColor4f& c1,
                                 const OrvoColor4f& c2, const OrvoColor4f& c3, const OrvoColor4f& c4,
                                 const OrvoColor4f& c5) = 0;
  virtual void setCustomStyleTexture(int32_t engineId, const uint8_t* bytes, int32_t length) = 0;
  virtual bool checkCustomStyleData(const uint8_t* bytes, int32_t length) = 0;
  virtual void setBackgroundTexture(int32_t engineId, const uint8_t* bytes, int32_t length) = 0;
  virtual void setTrafficEnable(int32_t engineId, bool flag) = 0;
  virtual void setBuildingEnable(int32_t engineId, bool flag) = 0;
  virtual void setViewState105(int32_t engineId, bool flag) = 0;
  virtual void setOfflineDataEnable(int32_t engineId, bool flag) = 0;
  virtual veld::MapViewEntry* getMapView(int32_t engineId) = 0;
  virtual void setHighlightSubwayEnable(int32_t engineId, bool flag) = 0;
  virtual void setBuildingTextureEnable(int32_t engineId, bool flag) = 0;
  virtual void setAllContentEnable(int32_t engineId, bool flag) = 0;
  virtual int32_t getRegisteredEngineId() = 0;
  virtual void clearMapCache() = 0;
  virtual void initOpenLayer(int32_t engineId, const uint8_t* bytes, int32_t length) = 0;
  virtual void setOpenLayerEnable(int32_t engineId, bool flag) = 0;
  virtual void setVectorOverlayPath(int32_t engineId, const char* path) = 0;
  virtual void setNaviLabelEnable(int32_t engineId, bool flag, int32_t a, int32_t b) = 0;
  virtual void addPoiFilter(int32_t engineId, int32_t filterType, const std::string& keyword,
                            const OrvoPoiFilterRecord* record) = 0;
  virtual void clearPoiFilter(int32_t engineId) = 0;
  virtual void removePoiFilter(int32_t engineId, int32_t filterType, const std::string& keyword) = 0;
  virtual void addGestureMessage(int32_t engineId, const OrvoGestureTapRecord* tap) = 0;
};

// ---------------------------------------------------------------------------
// The screen-shot interface.

// Where a screen shot is read into, for a receiver that keeps the pixels
// in memory of its own (a Java array): asked once the shot's size is known.
class IOrvoScreenShotSink {
 public:
  virtual ~IOrvoScreenShotSink() {}
  // Room for `width` x `height` pixels of 4 bytes: the memory and, in
  // `capacity`, its size in bytes; null refuses the shot.
  virtual uint8_t* reserve(int32_t width, int32_t height, size_t* capacity) = 0;
};

class IOrvoScreenShotProvider {
 public:
  virtual ~IOrvoScreenShotProvider() {}
  // Reads the rectangle of the current surface; all zeros when nothing
  // could be read.
  virtual OrvoScreenShot getScreenShot(double x, double y, double width, double height) = 0;
  // Reads the rectangle straight into the memory `sink` gives; the record
  // tells the size read and its `pixels` stay null. All zeros when nothing
  // could be read or the sink gave too little room. This form reads into
  // a screen shot of its own and copies it.
  virtual OrvoScreenShot getScreenShotInto(double x, double y, double width, double height, IOrvoScreenShotSink* sink);
};
