// Makes the map views of the map module tests: a base view with its
// framework, state tables and map state, on threads the test chooses.
#pragma once

#include <stdint.h>

#include <string>

#include "map_modules/base_api/device_attr.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/base_api/map_view_init_param.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "render/base/ref_counted.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {
namespace maptest {

// The init parameters of view `engineId` of device `deviceId`, `width` x
// `height` pixels on a screen of the same size, whose logic and GL thread is
// the calling thread.
inline MapViewInitParam SameThreadViewInit(int32_t engineId, int32_t deviceId, int32_t width, int32_t height) {
  MapViewInitParam param;
  param.engineId = engineId;
  param.deviceId = deviceId;
  param.width = width;
  param.height = height;
  param.screenWidth = width;
  param.screenHeight = height;
  const uint64_t self = orvo_app::GetMessageThreadFactory()->currentThreadId();
  param.logicThreadId = self;
  param.glThreadId = self;
  return param;
}

// A base view made from `param` with no render context, operator or
// controller, its state table entries set up and its map state and
// resources initialised from an empty document.
inline vitrel::SmartPtr<MapBaseViewImpl> MakeTestView(const MapViewInitParam& param, MapViewResourceManager* resources,
                                                      IMapThreadMessageProxy* proxy = nullptr) {
  DeviceAttr attr;
  vitrel::SmartPtr<MapBaseViewImpl> view = vitrel::SmartPtr<MapBaseViewImpl>::Adopt(
      new MapBaseViewImpl(nullptr, &attr, &param, resources, proxy, nullptr, nullptr));
  vitrel::StateMachine* states = view->GetFramework()->GetStateMachine();
  if (!states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateMapRunning)) states->SetupEntries();
  std::string document;
  view->getMapView().parts().setup.InitMapStateAndRes(document);
  return view;
}

}  // namespace maptest
}  // namespace veld
