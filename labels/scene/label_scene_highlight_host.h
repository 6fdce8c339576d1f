// What the label scene gives its highlighted route-name manager: the view's
// camera as a route-name view, the navigation road style through the line
// label style service, the labels manager and the refresh controller.
//
// Threads: the view's logic thread.
#pragma once

#include "labels/manager/sources/zv_highlight_label_mgr.h"
#include "render/base/ref_counted.h"

namespace veld {

class LabelScene;

}  // namespace veld
class CZvMapCameraControl;

namespace veld {

class LabelSceneHighLightHost : public HighLightLabelHost {
 public:
  explicit LabelSceneHighLightHost(LabelScene* scene) : m_scene(scene) {}

  vitrel::Framework* GetFramework() override;
  bool ReadRouteNameView(RouteNameView* out) override;
  float GetWorldUnitsPerPixel() override;
  veld::LineLabelStyleSetRef LookUpNaviRoadStyle(int32_t styleClass, int32_t subId) override;
  float GetCurrentZoom() override;
  void RemoveLabelsOfType(uint32_t type) override;
  void RefreshLabelImmediately(int32_t source) override;
  void SetRouteNameOverride(bool on) override;
  // The view's language and its English text factor.
  NaviLabelTextOptions GetTextOptions() override;
  // The view's engine id and log switch, from its user parameters.
  int32_t GetEngineId() override;
  bool IsLogOn() override;

 private:
  CZvMapCameraControl* Camera() const;
  // The camera the route names are seen through: the view's current
  // control when it is the standard map camera, else a private copy of the
  // map camera at the current control's zoom (made on first use).
  CZvMapCameraControl* NameCamera();

  LabelScene* m_scene;
  vitrel::SmartPtr<CZvMapCameraControl> m_privateCamera;
};

}  // namespace veld
