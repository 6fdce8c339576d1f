// The controller hub: the process-wide owner of the map controller. Every
// per-map engine object registers with it, gets a render device from it,
// has it create and destroy its map view and renders its device through it.
// The hub keeps the view entry of every engine id.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include "render/base/ref_counted.h"

namespace veld {
class CMapView;
class CZvOrvoController;
class MapViewEntry;
struct DeviceAttr;
struct MapEnv;
struct SetMapModeState;
}  // namespace veld

namespace data_engine {
class DataProvider;
}  // namespace data_engine

namespace orvo_app {
class ResourceRequestHandler;
class MapStateAccessor;
}  // namespace orvo_app

class IOrvoEngine;
class IOrvoEngineCallback;
struct EngineInitRecord;
struct EngineFrameRecord;
struct EngineInitParams;

// Makes the hub's controller and writes the engine version.
class OrvoControllerFactory {
 public:
  virtual ~OrvoControllerFactory() {}
  // A new controller, owned by the caller.
  virtual std::unique_ptr<veld::CZvOrvoController> createController();
  // Writes the engine version as UTF-16 (NUL-terminated, cut to fit) into
  // `buffer` of `length` units; 0, or -1 for a null buffer or zero length.
  virtual int32_t getEngineVersion(uint16_t* buffer, int32_t length);
  virtual int32_t getEngineVersion2(uint16_t* buffer, int32_t length);
};

class OrvoControllerHub {
 public:
  OrvoControllerHub();
  // Destroys the resource request handler, un-initialises the controller,
  // destroys it and the factory, then frees the view entries.
  ~OrvoControllerHub();
  OrvoControllerHub(const OrvoControllerHub&) = delete;
  OrvoControllerHub& operator=(const OrvoControllerHub&) = delete;

  // Builds the engine environment from `params` and the engine
  // application's data provider `dataService` and initialises the
  // controller with it. False (controller left uninitialised) when the
  // provider has no map data path.
  bool initialize(const EngineInitParams& params, data_engine::DataProvider* dataService);

  // With `enabled`, records (callback non-null) or removes (null) the
  // engine's callback in the resource request handler (made on the first
  // call); then hands the handler to the controller.
  void registerEngine(IOrvoEngine* engine, IOrvoEngineCallback* callback, bool enabled);

  // A render device in any free slot for the engine's initialisation
  // record; -1 when all nine slots are taken.
  // A device of an engine inside a host's own GL frame (`inHostContext`)
  // makes no EGL context or surface of its own: it draws in the context the
  // host has current when it renders, into the framebuffer bound then.
  int32_t allocateDevice(const EngineInitRecord& record, bool inHostContext = false);
  // Destroys the device; true.
  bool releaseDevice(int32_t deviceId);

  // Creates the map view of an engine on `deviceId` and returns its view
  // entry, owned by the caller (who hands it back to destroyMapView and then
  // deletes it). Null when the controller refused the view: nothing is
  // entered then. The first view made while no other view of the hub is the
  // main view becomes the main view (the map with the host's smart map,
  // themes and cloud resources); the others are not, and take the extend
  // configuration below ("needSmartMap" asks for a smart map of their own).
  std::unique_ptr<veld::MapViewEntry> createMapView(int32_t deviceId, IOrvoEngineCallback* callback,
                                                    const EngineFrameRecord& record);
  // The extend configuration (JSON text) handed to every view made from now
  // on; empty (the default) hands none.
  void setViewExtendConfig(const std::string& config);
  // The engine id of the hub's main view; 0 while there is none.
  int32_t mainEngineId() const;
  // With false, no view made from now on is the main view (true, the
  // default, makes the first live view the main view).
  void setFirstViewIsMain(bool on);

  // Removes the entry from the hub, detaches it and releases its view, then
  // has the controller destroy the view; the controller's result. The entry
  // itself stays with the caller. Once the main view is destroyed, the next
  // view made is the main view.
  bool destroyMapView(veld::MapViewEntry* entry);

  // Logic frame, then render, of the device.
  void render(int32_t deviceId);

  // The view entry of an engine id, or null. The look-up is safe from any
  // thread; the entry belongs to its engine and stays valid only until the
  // engine destroys its view.
  veld::MapViewEntry* findEntry(int32_t engineId) const;
  // The map-state object of the engine's entry, or null.
  orvo_app::MapStateAccessor* findMapState(int32_t engineId) const;

  // Around host GL drawing: hands the device's render context a render
  // state change; nothing for a device that does not exist. With
  // `engineDrewLast` (the host is about to draw after the engine's own
  // frame, so every GL change since the last reset went through the render
  // system) only what differs from the reset state is set again; after the
  // host's drawing the reset is complete.
  void toggleRenderState(int32_t deviceId, bool engineDrewLast = false);
  // Pauses (false) or resumes (true) the rendering of a device.
  void setRenderFlags(int32_t deviceId, bool flag);

  veld::CZvOrvoController* getController() const { return m_controller.get(); }
  OrvoControllerFactory* getFactory() const { return m_factory.get(); }
  // Null until the first registerEngine.
  orvo_app::ResourceRequestHandler* getResourceHandler() const { return m_resourceHandler.load(); }
  void clearCache();
  void switchLanguage(const char* language);

  // Applies a map mode change of `type` (1, 2 or 3) to the engine's view
  // (its business data); false for an engine id without an entry or view,
  // or when the view refuses it.
  bool setMapModeState(int32_t engineId, int32_t type, int32_t flag);
  // The controller states 2 (traffic highlight), 3 (colour-blind traffic)
  // and 17 go to the controller's states operator, which has no state 17;
  // other states go to the view-states facet.
  void setControllerState(int32_t engineId, int32_t stateType, bool value);
  // False for an engine id without an entry. Types 2, 3 and 17 are read
  // from the controller's states operator (17 is no controller state and
  // reads false), all others from the view-states facet.
  bool getControllerState(int32_t engineId, int32_t stateType) const;

  // Number of view entries (tests and diagnostics).
  size_t entryCount() const;

  // The record a device is created from, as allocateDevice fills it.
  static void FillDeviceAttr(const EngineInitRecord& record, veld::DeviceAttr* attr);
  // The environment initialize hands the controller: the host's setting
  // (low byte), mode and language, the cloud configuration switched on, the
  // context's network and cloud-configuration services and at most 255
  // bytes of `mapDataPath`.
  static veld::MapEnv BuildMapEnv(const EngineInitParams& params, const std::string& mapDataPath);
  // The mode record setMapModeState hands the view: mode 1 for type 1 and 2
  // for type 3, time 1 for flag 1, state 4 for type 2, always forced.
  static veld::SetMapModeState MakeModeState(int32_t type, int32_t flag);

 private:
  std::unique_ptr<OrvoControllerFactory> m_factory;
  std::unique_ptr<veld::CZvOrvoController> m_controller;
  // The view of an engine's entry (empty when the entry has none), read
  // under the entries lock; false without an entry.
  bool viewOf(int32_t engineId, vitrel::SmartPtr<veld::CMapView>* view) const;

  // Made once, by the first registerEngine of any thread; owned.
  std::once_flag m_resourceHandlerOnce;
  // Owner of the handler made once; readers on any thread load the atomic
  // observer, which is cleared before the handler goes.
  std::unique_ptr<orvo_app::ResourceRequestHandler> m_resourceHandlerOwner;
  std::atomic<orvo_app::ResourceRequestHandler*> m_resourceHandler{nullptr};
  // Read by findEntry on every thread, written when maps come and go.
  mutable std::shared_mutex m_entriesLock;
  std::map<int32_t, veld::MapViewEntry*> m_entries;
  // The main view: claimed by a creation under way, then its engine id.
  mutable std::mutex m_mainViewLock;
  bool m_mainViewClaimed = false;
  bool m_firstViewIsMain = true;
  int32_t m_mainEngineId = 0;
  std::string m_viewExtendConfig;
};
