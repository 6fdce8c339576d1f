// What a view's environment scene reads of the view: the map centre of the
// current camera control and its conversion to degrees, the map mode state
// of the user parameters, and the sky settings the view starts from.
#pragma once

#include "map_base/sky/env_scene.h"

class CZvMapUserParameter;

namespace vitrel {
class Framework;
}  // namespace vitrel

class CZvEnvSceneView : public maco::EnvSceneView {
 public:
  // `user` (not owned) outlives this object.
  explicit CZvEnvSceneView(CZvMapUserParameter* user) : m_user(user) {}
  ~CZvEnvSceneView() override;

  bool GetMapCenter(double center[3]) override;
  void WorldToLonLat(const double center[3], double* longitude, double* latitude) override;
  maco::MapModeState GetMapModeState() override;
  // The sky settings of the cloud configuration applied to the view; before
  // any apply, what the cloud configuration starts from.
  maco::ScrollSkyConfig GetScrollSkyConfig() override;
  maco::TransparentSkyConfig GetTransparentSkyConfig() override;

  // Once per logic frame, before the scenes cull: when the view's map mode
  // state changed since the last call, the environment scene of
  // `framework` takes it at once (its own check runs only when the map
  // centre moved far or its sync period passed). True when it did.
  bool SyncMapModeState(vitrel::Framework* framework);

 private:
  CZvMapUserParameter* m_user;
  bool m_synced = false;
  maco::MapModeState m_lastState;
};
