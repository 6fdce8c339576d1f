// What the configuration acts on in a map view: the view's typed engine
// states, its framework's user parameters and the style service that loads
// its map profiles. The map view answers it with a part of its own, which
// it adds to its framework's service table under kMapConfigViewService; the
// cloud configuration and the configuration manager reach a view only
// through it, so the configuration builds below the view.
#pragma once

#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace vitrel {
class StateMachine;
}  // namespace vitrel

class CZvMapUserParameter;
class COrvoSrvStyleBase;

namespace veld {

class IMapConfigView : public vitrel::RegistryObject {
 public:
  ~IMapConfigView() override {}
  // The view's typed engine states (null without a framework).
  virtual vitrel::StateMachine* getStateMachine() = 0;
  // The framework's user parameters (null without a framework).
  virtual CZvMapUserParameter* GetFrameworkEnv() const = 0;
  // The style service that loads the view's map profiles (null when none is
  // attached; not owned).
  virtual COrvoSrvStyleBase* getStyleService() const = 0;
  // Asks for the cloud shader package when the light settings want it (the
  // view's cloud resources decide).
  virtual void triggerCloudShaderResDownload() = 0;
};

// The configuration's side of a view in its framework's service table.
inline constexpr vitrel::ServiceKey<IMapConfigView> kMapConfigViewService{vitrel::ServiceSlot::kMapConfigView};

}  // namespace veld
