/*
 * Builds the objects and hands out the functions that set up a map view, keeping no state of its
 * own. Objects come back as raw pointers from new, so the caller takes over what it receives. The
 * profile and effect getters return plain function pointers that run later, when the caller has a
 * framework to pass. The texture handler likewise gets a creator that runs on demand.
 */
#include "map_modules/framework/device/map_business_factory.h"

#include <memory>
#include <utility>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_view_init_param.h"
#include "map_modules/business/default_map_profile.h"
#include "map_modules/business/messages/map_message_factory.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/framework/device/render_device_tasks.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "map_modules/framework/view_framework/zv_view_host_settings.h"
#include "overlay/core/render/map_overlay_texture_cache.h"
#include "qtk/strings.h"
#include "render/framework/framework.h"

namespace veld {

namespace {

// An identity function, so that the caller gets something it can call, where the other effect
// registrations are null.
vitrel::Framework* MbfRegisterNothing(vitrel::Framework* framework) { return framework; }

}  // namespace

MapBaseViewImpl* MapBusinessFactory::createMapView(IRenderContext* renderContext, const DeviceAttr* deviceAttr,
                                                   const MapViewInitParam* initParam,
                                                   MapViewResourceManager* resourceManager,
                                                   IMapThreadMessageProxy* messageProxy,
                                                   IRenderOperator* renderOperator) {
  // The view makes its own camera control and takes its engine id from the
  // init parameters.
  return new MapBaseViewImpl(renderContext, deviceAttr, initParam, resourceManager, messageProxy, renderOperator,
                             nullptr);
}

MapMessageFactory* MapBusinessFactory::createMessageFactory() { return new MapMessageFactory(); }

MapEffectRegistrationFunc MapBusinessFactory::getEffectRegistrationNone() { return MbfRegisterNothing; }

void SetupDefaultMapProfile(CZvOrvoFramework* framework, const MapViewInitParam* initParam) {
  if (framework == nullptr) return;
  // A framework without a view still gets its profile applied, with a null state machine and the
  // inner environment.
  IMapView* view = framework->GetView();
  ApplyDefaultMapProfile(view != nullptr ? view->getStateMachine() : nullptr, initParam, framework->GetInnerMapEnv());
}

MapProfileSetupFunc MapBusinessFactory::getProfileSetup() { return SetupDefaultMapProfile; }

// The map core's own default document: the one a view uses when its
// resource directory holds none.
std::string MapBusinessFactory::getMapConfigDocument() {
  return std::string(CZvViewHostSettings::GetBuiltinMapConfig());
}

OverlayTextureHandler* MapBusinessFactory::createOverlayTextureHandler(IMapView* view, int32_t engineId) {
  // Without a view the creator stays an empty std::function, and the handler is still created.
  OverlayTextureHandler::CacheCreator creator;
  if (view != nullptr) {
    // The handler is a facet of the view: the view outlives it.
    creator = [view](uint32_t capacity) -> std::unique_ptr<IMapOverLayTextureCache> {
      // The environment is looked up when the creator runs, not when the handler is made, so the
      // cache uses the render system the view has at that moment. Without an environment it gets a
      // null one.
      vitrel::Framework* env = view->GetMapEnv();
      return std::make_unique<CMapOverLayTextureCache>(env != nullptr ? env->GetRenderSystem() : nullptr, capacity);
    };
  }
  return new OverlayTextureHandler(std::move(creator), engineId);
}

CRenderDeviceTask* MapBusinessFactory::createViewInitTask(CMapView* view, int32_t deviceId) {
  return new CMapViewInitTaskExecuteInLogical(deviceId, view);
}

CRenderDeviceTask* MapBusinessFactory::createViewDestroyTask(int32_t engineId, int32_t deviceId) {
  // The task takes the device id first, the reverse of this method's parameters. Both are int32_t,
  // so a swap would compile: engine 7 on device 2 has to be passed as (2, 7).
  return new CMapViewDestroyTaskExecuteInLogical(deviceId, engineId);
}

MapBusinessFactory* GetMapBusinessFactory(int32_t /*vendor*/) {
  // Initialised once even when threads race for the first call, and never deleted, so the pointer
  // stays valid until the process ends.
  static MapBusinessFactory* factory = new MapBusinessFactory();
  return factory;
}

int32_t GetMapEngineVersion(char16_t* buffer, int32_t count) {
  if (buffer == nullptr || count <= 0) return -1;
  // The version text has 12 characters, so a count of 13 holds it whole. A count of 6 leaves
  // "16.10" and the result is still 0.
  qtk::Utf8Decode(kMapEngineVersion, buffer, count);
  return 0;
}

}  // namespace veld
