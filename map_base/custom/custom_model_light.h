// The light operations of the custom component: a controller that moves
// the view's active directional light, and point and spot lights that
// clients of the custom models add to and take from the view's light list.
#pragma once

#include <stdint.h>

#include <memory>

#include "render/base/ref_counted.h"
#include "render/framework/scenes/component_table.h"

namespace vitrel {
class Framework;
class LightList;
class LightObj;
}  // namespace vitrel

namespace maco {

class ModelLightInterface;

class ModelLightController {
 public:
  explicit ModelLightController(ModelLightInterface* owner) : owner_(owner) {}
  // Moves the first active directional light of the view; false without
  // one.
  bool SetLightPosition(double x, double y, double z);

 private:
  ModelLightInterface* owner_;
};

class ModelLightInterface : public vitrel::Component {
 public:
  // The framework comes from the host's scene owner until one is set.
  explicit ModelLightInterface(vitrel::ComponentHost* host) : host_(host) {}
  ~ModelLightInterface() override;

  void SetFramework(vitrel::Framework* framework) { framework_ = framework; }
  vitrel::Framework* GetFramework() const;

  // Made on first use and kept.
  ModelLightController* GetLightController();
  // A point (A) or spot (B) light with a fresh light id in the view's light
  // list; null when there is no list or the list refuses it.
  vitrel::SmartPtr<vitrel::LightObj> CreateLightA();
  vitrel::SmartPtr<vitrel::LightObj> CreateLightB();
  // Takes the light out of the list; false when it was not listed.
  bool DestroyLightA(vitrel::LightObj* light);
  bool DestroyLightB(vitrel::LightObj* light);

  // The view's list of point and spot lights, and of directional lights.
  vitrel::LightList* GetLightList() const;
  vitrel::LightList* GetDirectionalLights() const;

 private:
  vitrel::SmartPtr<vitrel::LightObj> CreateLight(int32_t kind);
  bool DestroyLight(vitrel::LightObj* light, int32_t kind);

  vitrel::ComponentHost* host_;
  vitrel::Framework* framework_ = nullptr;
  std::unique_ptr<ModelLightController> controller_;
};

// The static key of the light interface in the custom component.
uint32_t GetModelLightInterfaceKey();

}  // namespace maco
