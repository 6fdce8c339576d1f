// The map business factory: what the engine's generic map machinery obtains
// for a map view of this product — the view object, the view's message
// factory, the default map profile and layout registrations, the built-in
// map configuration document, the overlay texture handler and the view's
// init and destroy tasks. Stateless; usable from any thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

class CZvOrvoFramework;

namespace vitrel {
class Framework;
}

namespace veld {

class CMapView;
class IMapView;
class CRenderDeviceTask;
class IMapThreadMessageProxy;
class IRenderContext;
class IRenderOperator;
class MapBaseViewImpl;
class MapMessageFactory;
class MapMessageFunctorRegistrar;
class MapViewResourceManager;
class OverlayTextureHandler;
struct DeviceAttr;
struct MapViewInitParam;

// Writes the default engine parameters of a new view.
typedef void (*MapProfileSetupFunc)(CZvOrvoFramework* framework, const MapViewInitParam* initParam);

// The profile function the business factory hands out: the default map
// profile on the states of the framework's view and the framework's inner map
// environment.
void SetupDefaultMapProfile(CZvOrvoFramework* framework, const MapViewInitParam* initParam);
// Installs layout node creators into a view's framework; returns its argument.
typedef vitrel::Framework* (*MapEffectRegistrationFunc)(vitrel::Framework* framework);
// Runs on a view when it is bound to or destroyed on its device.
typedef void (*MapViewHookFunc)(CMapView* view);

inline constexpr char kMapEngineVersion[] = "16.10.0.5396";
// Kinds of the view tasks the factory makes.
inline constexpr int32_t kMapViewInitTaskKind = 512;
inline constexpr int32_t kMapViewDestroyTaskKind = 1024;

class MapBusinessFactory {
 public:
  MapBusinessFactory() {}
  virtual ~MapBusinessFactory() {}
  MapBusinessFactory(const MapBusinessFactory&) = delete;
  MapBusinessFactory& operator=(const MapBusinessFactory&) = delete;

  // The base view that holds the new map view, with the engine id of the
  // init parameters (one reference for the caller).
  virtual MapBaseViewImpl* createMapView(IRenderContext* renderContext, const DeviceAttr* deviceAttr,
                                         const MapViewInitParam* initParam, MapViewResourceManager* resourceManager,
                                         IMapThreadMessageProxy* messageProxy, IRenderOperator* renderOperator);
  // A new message factory (the caller owns it).
  virtual MapMessageFactory* createMessageFactory();
  // No extension of the message manager: null.
  virtual MapMessageFunctorRegistrar* createMessageExtension() { return nullptr; }
  // No hooks: null.
  virtual MapViewHookFunc getViewBindHook() { return nullptr; }
  virtual MapViewHookFunc getViewDestroyHook() { return nullptr; }
  // Layout node registrations of framework services 8, 7, 14 and 15 (null:
  // this engine registers no layout node creators), and the one that does
  // nothing.
  virtual MapEffectRegistrationFunc getEffectRegistration8() { return nullptr; }
  virtual MapEffectRegistrationFunc getEffectRegistration7() { return nullptr; }
  virtual MapEffectRegistrationFunc getEffectRegistration14() { return nullptr; }
  virtual MapEffectRegistrationFunc getEffectRegistrationNone();
  virtual MapEffectRegistrationFunc getEffectRegistration15() { return nullptr; }
  // The default map profile function.
  virtual MapProfileSetupFunc getProfileSetup();
  // A copy of the built-in map configuration document (the map core's
  // default), which a view uses when its resource directory holds none.
  virtual std::string getMapConfigDocument();
  // The overlay-texture handler of `view` for the engine id (one reference
  // for the caller): its first request makes the view's texture cache over
  // the view's render system. Without a view every texture operation fails.
  virtual OverlayTextureHandler* createOverlayTextureHandler(IMapView* view, int32_t engineId);
  // Logic tasks of kind 512 (with a counted reference to the view) and 1024.
  virtual CRenderDeviceTask* createViewInitTask(CMapView* view, int32_t deviceId);
  virtual CRenderDeviceTask* createViewDestroyTask(int32_t engineId, int32_t deviceId);
};

// The business factory of a render vendor (every vendor shares one
// process-wide factory; never null).
MapBusinessFactory* GetMapBusinessFactory(int32_t vendor);

// The engine version text into a buffer of 16-bit code units: -1 for a null
// buffer or a count of 0; otherwise at most count - 1 units and a 0, and 0.
int32_t GetMapEngineVersion(char16_t* buffer, int32_t count);

}  // namespace veld
