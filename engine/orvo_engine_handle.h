// The engine handle: the one native pointer the host bridge keeps for a map.
// A handle owns a holder, the holder owns the map's engine object, and every
// operation of the handle forwards to one of the engine's three interfaces
// (IOrvoEngine, IOrvoMapOperations reached through getMapOperations, or the
// getScreenShot of getScreenShotProvider). When the engine, or the interface
// an operation needs, is missing, the operation returns its default result:
// false, 0, null, nothing, -1 for hideBuildings, true for
// updateNativeArrowOverlay, an empty text for addNativeOverlay, an all-zero
// screen shot for getScreenShot.
//
// All handles of the process sit in one list in creation order, so that code
// knowing only an engine id can find its handle (FindEngineHandle). The list
// is guarded by its own mutex: handles come and go on the threads that
// create and destroy maps while other threads look engines up.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/orvo_engine_interfaces.h"

class GLOverlayDispatcher;

// Owns the engine object of one handle.
class OrvoEngineHolder {
 public:
  // Kind 0 makes a bare VeldOrvoEngine (not SDK-embedded); any other kind
  // the SDK map-engine wrapper (OrvoSdkMapEngine), SDK-embedded.
  explicit OrvoEngineHolder(int32_t kind);
  // Adopts `engine` (may be null) as the holder's engine of `kind`.
  OrvoEngineHolder(std::unique_ptr<IOrvoEngine> engine, int32_t kind);
  // Destroys the engine.
  virtual ~OrvoEngineHolder();
  OrvoEngineHolder(const OrvoEngineHolder&) = delete;
  OrvoEngineHolder& operator=(const OrvoEngineHolder&) = delete;

  IOrvoEngine* engine() const { return m_engine.get(); }
  int32_t kind() const { return m_kind; }

 private:
  std::unique_ptr<IOrvoEngine> m_engine;
  int32_t m_kind = 0;
};

class OrvoEngineHandle {
 public:
  // Adopts `holder` (may be null: every operation answers its default).
  // Handles of the bridge come from CreateEngineHandle only.
  explicit OrvoEngineHandle(std::unique_ptr<OrvoEngineHolder> holder);
  // Deletes the holder, and with it the engine.
  virtual ~OrvoEngineHandle();
  OrvoEngineHandle(const OrvoEngineHandle&) = delete;
  OrvoEngineHandle& operator=(const OrvoEngineHandle&) = delete;

  // The forwarding table, in its order ("E" engine, "M" map operations,
  // "S" screen shot).
  virtual void init(EngineInitRecord* record);                                 // 1 E
  virtual void initContourLineOptions(const OrvoContourLineOptions* options);  // 2 E
  virtual void setEngineCallback(IOrvoEngineCallback* callback);               // 3 E
  virtual IOrvoEngineCallback* getEngineCallback();                            // 4 E
  virtual void createEngineWithFrame(int32_t engineId, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6,
                                     int32_t a7, int32_t a8);                               // 5 E
  virtual void setRenderFlags(bool flag);                                                   // 6 E
  virtual void render(int32_t engineId);                                                    // 7 E
  virtual void postRender(int32_t engineId);                                                // 8 E
  virtual orvo_app::MapStateAccessor* newMapState(int32_t engineId);                        // 9 E
  virtual void destroyMapState(orvo_app::MapStateAccessor* state);                          // 10 E
  virtual orvo_app::MapStateAccessor* getCurrentMapState(int32_t engineId);                 // 11 E
  virtual void setMapState(int32_t engineId, orvo_app::MapStateAccessor* state);            // 12 E
  virtual void pushRendererState();                                                         // 13 E
  virtual void popRenderState();                                                            // 14 E
  virtual void setProjectionCenter(int32_t engineId, float x, float y);                     // 15 E
  virtual veld::CZvOrvoController* getNativeMapController();                                // 16 E
  virtual OrvoScreenShot getScreenShot(double x, double y, double width, double height);    // 17 S
  virtual void setMapCallback(void* callback);                                              // 18 M
  virtual void getMapModeState(OrvoMapModeStateRecord* out, int32_t engineId, bool which);  // 19 M
  virtual bool setMapModeAndStyle(int32_t engineId, int32_t type, int32_t flag);            // 20 M
  virtual void setParameter(int32_t engineId, int32_t parameterId, int32_t value1, int32_t value2, int32_t value3,
                            int32_t value4);                                                              // 21 M
  virtual void setMapBackgroundColor(int32_t engineId, float red, float green, float blue, float alpha);  // 22 M
  virtual void setSrvViewStateBoolValue(int32_t engineId, int32_t stateId, bool value);                   // 23 M
  virtual void setControllerState(int32_t engineId, int32_t stateType, bool value);                       // 24 M
  virtual bool getSrvViewStateBoolValue(int32_t engineId, int32_t stateType);                             // 25 M
  virtual bool createTextureFromImage(int32_t engineId, const std::shared_ptr<orvo_app::IDecodedImage>& image,
                                      int32_t* textureId, bool flag);                      // 26 M
  virtual void setServiceViewRect(int32_t engineId, const OrvoServiceViewRect* rect);      // 27 E
  virtual orvo_app::OverlayWrapper* createOverlay(int32_t engineId, int32_t overlayType);  // 28 M
  virtual std::string addNativeOverlay(int32_t engineId);                                  // 29 M
  virtual bool updateNativeArrowOverlay(int32_t engineId, const std::string& name,
                                        const OrvoArrowOverlayOptions* parameters);                       // 30 M
  virtual void removeNativeOverlay(int32_t engineId, const std::string& name);                            // 31 M
  virtual void removeNativeAllOverlay(int32_t engineId);                                                  // 32 M
  virtual void clearNativeOverlays(int32_t engineId);                                                     // 33 M
  virtual orvo_app::OverlayFacade* getGlOverlayMgrPtr(int32_t engineId);                                  // 34 M
  virtual void setCustomStyleData(int32_t engineId, const uint8_t* bytes, int32_t length, int32_t kind);  // 35 M
  virtual int32_t hideBuildings(const std::vector<veld::MapHidePoint>& polygon);                          // 36 M
  virtual void showHideBuildings(int32_t id);                                                             // 37 M
  virtual void setCustomThirdLayerStyle(const char* style, int32_t length);                               // 38 M
  virtual bool isEngineCreated(int32_t engineId);                                                         // 39 M
  virtual bool setIndoorBuildingToBeActive(int32_t engineId, const char* textA, int32_t value,
                                           const char* textB);                                     // 40 M
  virtual void setRoadArrowEnable(int32_t engineId, bool flag);                                    // 41 M
  virtual void setStyleChangeGradualEnable(int32_t engineId, bool flag);                           // 42 M
  virtual void setRenderListenerStatus(int32_t engineId, int32_t status);                          // 43 M
  virtual void setSkyTexture(int32_t engineId, const uint8_t* bytes, int32_t length);              // 44 M
  virtual void setTrafficTextureAllInOne(int32_t engineId, const uint8_t* bytes, int32_t length);  // 45 M
  virtual void setTrafficTexture(int32_t engineId, uint8_t* bytes, int32_t length, const OrvoColor4f& c1,
                                 const OrvoColor4f& c2, const OrvoColor4f& c3, const OrvoColor4f& c4,
                                 const OrvoColor4f& c5);                                       // 46 M
  virtual void setCustomStyleTexture(int32_t engineId, const uint8_t* bytes, int32_t length);  // 47 M
  virtual bool checkCustomStyleData(const uint8_t* bytes, int32_t length);                     // 48 M
  virtual void setBackgroundTexture(int32_t engineId, const uint8_t* bytes, int32_t length);   // 49 M
  virtual void setTrafficEnable(int32_t engineId, bool flag);                                  // 50 M
  virtual void setBuildingEnable(int32_t engineId, bool flag);                                 // 51 M
  virtual void setLabelEnable(int32_t engineId, bool flag);                                    // 52 E
  virtual void setIndoorEnable(int32_t engineId, bool flag);                                   // 53 E
  virtual void setOfflineDataEnable(int32_t engineId, bool flag);                              // 54 M
  virtual veld::MapViewEntry* getMapView(int32_t engineId);                                    // 55 M
  virtual void setHighlightSubwayEnable(int32_t engineId, bool flag);                          // 56 M
  virtual void setBuildingTextureEnable(int32_t engineId, bool flag);                          // 57 M
  virtual void setAllContentEnable(int32_t engineId, bool flag);                               // 58 M
  virtual int32_t getRegisteredEngineId();                                                     // 59 M
  virtual void clearMapCache();                                                                // 60 M
  virtual void initOpenLayer(int32_t engineId, const uint8_t* bytes, int32_t length);          // 61 M
  virtual void setOpenLayerEnable(int32_t engineId, bool flag);                                // 62 M
  virtual void setVectorOverlayPath(int32_t engineId, const char* path);                       // 63 M
  virtual void setNaviLabelEnable(int32_t engineId, bool flag, int32_t a, int32_t b);          // 64 M
  virtual void addPoiFilter(int32_t engineId, int32_t filterType, const std::string& keyword,
                            const OrvoPoiFilterRecord* record);                                    // 65 M
  virtual void clearPoiFilter(int32_t engineId);                                                   // 66 M
  virtual void removePoiFilter(int32_t engineId, int32_t filterType, const std::string& keyword);  // 67 M
  virtual void setTerrainAuth(bool flag);                                                          // 68 E

  // Operations of single natives.
  // The engine's addGestureMessage; nothing without map operations.
  void addGestureSingleTapMessage(int32_t engineId, const OrvoGestureTapRecord* tap);
  // The engine's runMainThreadTasks.
  void mainThreadTrigger();
  void setCurrentLocation(double latitude, double longitude);
  void switchLanguage(const std::string& language);

  // The holder's engine; null for a null handle or an empty holder.
  static IOrvoEngine* GetEngine(const OrvoEngineHandle* handle);

  OrvoEngineHolder* holder() const { return m_holder.get(); }

 private:
  IOrvoEngine* engine() const;
  IOrvoMapOperations* mapOperations() const;

  std::unique_ptr<OrvoEngineHolder> m_holder;
};

// Makes a handle whose holder is built with `kind`, appends it to the
// handle list and returns it.
OrvoEngineHandle* CreateEngineHandle(int32_t kind);
// The same over a holder the caller made (a host bringing its own engine
// object, or a test); a null holder gives a handle without engine.
OrvoEngineHandle* CreateEngineHandle(std::unique_ptr<OrvoEngineHolder> holder);
// Removes the handle from the list (the first entry equal to it; the ones
// behind it move up) and deletes it. A handle that is not in the list (never
// made by CreateEngineHandle, or destroyed already) is left alone: false.
bool DestroyEngineHandle(OrvoEngineHandle* handle);
// The first handle in list order whose engine answers `engineId`; null when
// none does.
OrvoEngineHandle* FindEngineHandle(int32_t engineId);
// The holder's kind; 0 for a null handle.
int32_t GetEngineHolderKind(const OrvoEngineHandle* handle);
// The engine's GL overlay container; null without an engine.
GLOverlayContainer* GetEngineGlOverlayContainer(const OrvoEngineHandle* handle);
// The host's own GL drawing inside the 3D scene of the map of `engineId`,
// on the thread that renders the map, during its render (for 3D content
// such as the overlay container's models: drawn after the map's buildings
// with the scene's depth, before the labels); null takes it off, waiting
// for a drawing under way (not to be called from the drawing). The host's
// GL slot between push and pop draws after the whole frame instead. False
// without an engine that draws a scene of its own (the SDK map-engine
// wrapper draws its frame in the host's slot) or without a view of
// `engineId`.
bool SetEngineHostSceneDraw(const OrvoEngineHandle* handle, int32_t engineId, std::function<void()> draw);
// The overlay dispatcher of a map made through the SDK map-engine wrapper;
// null for a bare engine (kind 0), an adopted engine of another class, or
// no engine.
GLOverlayDispatcher* GetEngineOverlayDispatcher(const OrvoEngineHandle* handle);
// The map's visible rectangle in level-20 world units (left, top, width,
// height); zeros without an engine.
OrvoRect2D GetMapBound(const OrvoEngineHandle* handle);
// Handles in the list (tests and diagnostics).
size_t EngineHandleCount();
