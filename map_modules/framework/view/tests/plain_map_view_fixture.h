// A test fixture holding a map view on a plain base view: no device, no
// executors, only the view's state tables and what it reads and applies.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include "map_modules/base_api/device_attr.h"
#include "map_modules/base_api/map_view_init_param.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "render/base/ref_counted.h"
#include "render/base/state_machine.h"
#include "render/pipeline/base_view.h"

namespace veld {
namespace maptest {

class PlainMapViewTest : public ::testing::Test {
 protected:
  // Starts the base view with its state table entries set up, then makes the
  // map view of engine `engineId` on it. False when the base view does not
  // start (no map view is made then).
  bool MakeView(int32_t engineId) {
    base_ = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
    base_->GetFramework()->GetStateMachine()->SetupEntries();
    if (!base_->Init()) return false;
    param_.engineId = engineId;
    view_ = vitrel::SmartPtr<CMapView>::Adopt(
        new CMapView(base_.Get(), nullptr, &attr_, &param_, &resources_, nullptr, nullptr, nullptr));
    return true;
  }
  // Destroys the map view, then shuts the base view down.
  void ReleaseView() {
    view_ = nullptr;
    base_->Shutdown();
    base_ = nullptr;
  }
  vitrel::StateMachine* states() { return base_->GetFramework()->GetStateMachine(); }

  vitrel::SmartPtr<vitrel::BaseView> base_;
  MapViewInitParam param_;
  DeviceAttr attr_;
  MapViewResourceManager resources_;
  vitrel::SmartPtr<CMapView> view_;
};

}  // namespace maptest
}  // namespace veld
