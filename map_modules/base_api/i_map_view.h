// The map-view interface: what the host side, the map's messages, facets,
// animations, business objects and the view's postures see of a map view.
// The map view (CMapView) implements it; code below the view holds and calls
// a view through it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "map_base/core/param/map_mode_state.h"
#include "map_modules/base_api/map_device_event.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/base_api/map_view_init_param.h"
#include "map_modules/base_api/map_viewport_param.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class StateMachine;
class Variants;
}  // namespace vitrel
namespace zrc {
class MapTextureCache;
class IMapResourceCache;
class LocalFileProvider;
}  // namespace zrc

namespace Animation {
class MapAnimationController;
}  // namespace Animation

namespace veld {
namespace collision {
class IMapCollisionListener;
}  // namespace collision
}  // namespace veld
using veld::collision::IMapCollisionListener;
namespace lane {
class ILaneEngineService;
}  // namespace lane

namespace veld {

class ExposureItemSource;
class IInterfaceBase;
class IMapCardPlaceFactory;
class IStandardCardLabels;
class IMapViewProxy;
class IMapViewObserver;
class IMapViewPosture;
class IMapInnerEnv;
class IMapUserParameter;
class IRenderOperator;
class CStateMachineController;
class CMapMessageManager;
class MapMessageBuilder;
class CMapGesture;
class CMapViewMessageQueue;
class IMapOverlaySceneInterface;
class ThemeHandlerFactory;
class MapFilterCollisionTarget;
class MapViewElementCollector;
struct MapParameter;
struct MsgData3DFilter;

class IMapView : public vitrel::RefCounted {
 public:
  // getRenderFps of a view that cannot tell its render rate.
  static constexpr int32_t kRenderFpsUnknown = -1;

  ~IMapView() override {}

  virtual void setMapViewProxy(IMapViewProxy* proxy) = 0;
  virtual IMapViewProxy* getMapViewProxy() = 0;
  virtual void addObserver(IMapViewObserver* observer) = 0;
  virtual void removeObserver(IMapViewObserver* observer) = 0;
  // The first element of the observer list and its count (null and 0 when
  // there is none): a snapshot that stays valid until the calling thread
  // asks again. Its observers may be removed and destroyed meanwhile, so it
  // is for looking at the list, not for calling observers.
  virtual IMapViewObserver* const* getObservers(int32_t* count) = 0;
  virtual zrc::MapTextureCache* getTextureCache() = 0;
  // The view's cache of resources fetched by URI (effect packages, Lottie
  // bundles); null for a view without one.
  virtual zrc::IMapResourceCache* getMapResourceCache() const { return nullptr; }
  // The reader of the view's "local" resources (files inside the app's
  // resource directory only); null for a view without one. It lives as
  // long as the view.
  virtual const zrc::LocalFileProvider* getLocalFileProvider() const { return nullptr; }
  // What makes the places of the view's card elements (Lottie animations
  // and skeletal models); null for a view without one. It lives as long as
  // the view.
  virtual IMapCardPlaceFactory* getCardPlaceFactory() { return nullptr; }
  // What makes the labels of the view's standard cards; null for a view
  // without labels. It lives as long as the view.
  virtual IStandardCardLabels* getStandardCardLabels() { return nullptr; }
  virtual float calculateMapDpiScale(int32_t width, int32_t height) = 0;
  virtual float calculateMapTextScale(int32_t width, int32_t height) = 0;
  virtual int32_t getEngineId() const = 0;
  virtual int32_t getInnerEnvValue() = 0;
  virtual int32_t getDeviceId() const = 0;
  virtual uint64_t getGLThreadId() = 0;
  virtual uint64_t getLogicThreadId() = 0;
  virtual void refresh(int32_t needFrames, int32_t adviseFPS, bool needResetFBO, int32_t useFlag) = 0;
  virtual void dispatchFrameworkEvent(void* object, int32_t kind) = 0;
  virtual void startTransitionOut(int32_t durationMs) = 0;
  virtual void startTransitionIn(int32_t durationMs) = 0;
  virtual bool isTransitionFinished() = 0;
  virtual float getTransitionValue() = 0;
  virtual const MapViewInitParam& getInitParam() const = 0;
  // Alive and not being destroyed (read by both threads).
  virtual bool isAlive() = 0;
  // The render rate the view asks its device for (frames per second), or
  // kRenderFpsUnknown when it cannot tell; such a view asks for no rate.
  virtual int32_t getRenderFps() = 0;
  // The host's lane engine (null detaches it).
  virtual void attachLaneEngineService(lane::ILaneEngineService* service) = 0;
  virtual void addCollisionListener(IMapCollisionListener* listener) = 0;
  virtual void removeCollisionListener(IMapCollisionListener* listener) = 0;
  virtual void setTouchBuffer(void* data, int32_t size, int32_t capacity) = 0;
  virtual bool isImmersive() = 0;
  virtual void onNaviEvent(bool event) = 0;
  virtual void setViewLogFlag(bool flag) = 0;
  virtual bool getViewLogFlag() = 0;
  // The facet of `id` with a new reference for the caller (null for an
  // empty entry or an id outside the table).
  virtual IInterfaceBase* getInterfaceInner(int32_t id) = 0;

  // --- what the map's messages, facets and business objects call ---------
  // The posture the view's frames draw with, its inner environment and its
  // framework's user parameters (null when the view has none).
  virtual IMapViewPosture* getPosture() const = 0;
  virtual IMapInnerEnv* getInnerEnv() const = 0;
  virtual IMapUserParameter* getUserParameter() const = 0;
  // The base view's environment (null for a bare view) and the view's typed
  // engine states (null without a framework).
  virtual vitrel::Framework* GetMapEnv() const = 0;
  virtual vitrel::StateMachine* getStateMachine() = 0;
  virtual CStateMachineController* getStateRegistry() const = 0;
  // The message manager (null before the facets exist) and the builder.
  virtual CMapMessageManager* getMessageManager() const = 0;
  virtual MapMessageBuilder* getMessageBuilder() const = 0;
  virtual CMapGesture* getMapGesture() const = 0;
  virtual IRenderOperator* getRenderOperator() const = 0;
  virtual ::Animation::MapAnimationController* getAnimationController() const = 0;
  virtual bool isOnGLThread() const = 0;
  virtual bool isOnLogicThread() const = 0;
  // Posts `task` to the device's executor (nothing without a thread message
  // proxy); with `outHandle` the post is cancelable.
  virtual void postTask(EMsgExecutorThreadType type, const ExcectorFunc& task, unsigned long delayMillis,
                        CancelableHolderPtr* outHandle) = 0;
  // A render request of `reason`.
  virtual void RequireMapRender(int32_t reason) = 0;
  // Hands a device event of `kind` to the view's render device, with the
  // view's device id; false (the event dropped) for a view without a
  // render device. `done` (may be empty) is told once what came of it.
  virtual bool postDeviceEvent(int32_t kind, const MapDeviceEventRecord& record, int32_t flags,
                               const MapDeviceEventDone& done) {
    (void)kind;
    (void)record;
    (void)flags;
    (void)done;
    return false;
  }
  virtual MapModeState getMapModeTimeState(bool resignActive) = 0;
  virtual void InitLanguage(const std::string& language, int32_t langType) = 0;
  virtual void setCustomStylePath(const std::string& path) = 0;
  virtual void onMapStateChanged(int32_t mode, int32_t state) = 0;
  // The map mode state message: the view's style applies the whole request
  // (logic thread).
  virtual void onMapModeStateSet(const SetMapModeState& /*request*/) {}
  // The screen scale the view applied to its framework.
  virtual float getScreenScale() const = 0;
  // The view's rectangle inside its screen (the view-rectangle business
  // data): the view and its posture take the new size at the current scale.
  virtual void setMapViewport(const MapViewportParam& viewport) = 0;
  // Logic thread: the host's cloud-resource message `text` for request
  // `requestId` (with the host's flag) goes to the view's cloud-resource
  // operator. False when the view has no operator to take it.
  virtual bool processCloudResMessage(const std::string& text, int32_t requestId, int32_t hostFlag) = 0;
  // Logic thread: a business-data command of a type without a functor of
  // its own goes to the view's framework (nothing for a view without one).
  virtual void processBusinessCommand(int32_t type, const int32_t values[4]) {
    (void)type;
    (void)values;
  }
  // The business value the host last set for `type` as the view's framework
  // keeps it (zeros before any set; any thread); false, nothing written,
  // for a view without a framework or a type it does not keep.
  virtual bool getBusinessParameter(int32_t type, MapParameter* out) {
    (void)type;
    (void)out;
    return false;
  }
  // Logic thread: a point-light record of `size` bytes for the view's
  // framework (nothing for a view without one).
  virtual void processPointLightRecord(const uint8_t* bytes, size_t size) {
    (void)bytes;
    (void)size;
  }
  // Logic thread: the 3D filter settings for the view's framework, kept
  // only when `isOn` (nothing for a view without one). The record's colour
  // tables are not kept; they come as internal textures of their own.
  virtual void set3DFilter(bool isOn, const MsgData3DFilter& filter) {
    (void)isOn;
    (void)filter;
  }
  // Logic thread: an internal texture (its texture type, name, `size` bytes
  // and flag) for the view's framework. False when the view has no
  // framework or the framework did not take the bytes.
  virtual bool setInternalTexture(int32_t type, const std::string& name, const uint8_t* bytes, size_t size, bool flag) {
    (void)type;
    (void)name;
    (void)bytes;
    (void)size;
    (void)flag;
    return false;
  }

  // --- the element collector -----------------------------------------
  // The view's element collector, made on first use (null for a view that
  // has none).
  virtual MapViewElementCollector* GetElementCollector() { return nullptr; }
  // Delivers an event record to the view's observers (nothing for a view
  // without observers).
  virtual void notifyEventData(int32_t /*engineId*/, const vitrel::Variants& /*event*/) {}

  // --- what the overlays facet calls -----------------------------------
  // The view's typed message queue, drained once per culling step (null for
  // a view without one).
  virtual CMapViewMessageQueue* getViewMessageQueue() const { return nullptr; }
  // The interface of the view's overlay scene (null until the view's map
  // core has made the scene).
  virtual IMapOverlaySceneInterface* getOverlayScene() const { return nullptr; }
  // The theme name and mode the view's overlays were last given.
  virtual void getCurrentTheme(std::string* theme, int32_t* mode) const {
    if (theme) theme->clear();
    if (mode) *mode = 0;
  }
  virtual void setCurrentTheme(const std::string& /*theme*/, int32_t /*mode*/) {}
  // The theme service that resolves the overlays' theme tokens (null when
  // the host installed none).
  virtual ThemeHandlerFactory* getThemeHandlerFactory() const { return nullptr; }
  // Where the view's overlays keep their exposure notes until the view's
  // exposure manager commits them (null for a view without overlays).
  // Logic thread.
  virtual ExposureItemSource* getOverlayExposureSource() const { return nullptr; }

  // --- what the filter and collision functors act on --------------------
  // The view's label service, collision controller, overlay collision
  // mediator and trip collision proxy as the functors see them (null for a
  // view without them).
  virtual MapFilterCollisionTarget* getFilterCollisionTarget() const { return nullptr; }

  // --- what the overlay items read while they draw ----------------------
  // Whether the view draws faded ghost copies of its markers this frame
  // (false for a plain view; a map view answers from its states).
  virtual bool isGhostDrawState() const { return false; }
  // The scale the view's icons are rendered with (1 for a plain view).
  virtual float getRenderScale() const { return 1.0f; }
};

}  // namespace veld
