// The camera controls of one map view: the flat map camera, the globe camera
// and two further registered kinds. The set knows which one is current,
// switches between them carrying the camera state over, and can be cloned
// so that the posture can compute on private copies.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_modules/camera/zv_map_camera_control.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

// Camera kinds of the registry.
inline constexpr int32_t kCameraRegistryMap = 0;
inline constexpr int32_t kCameraRegistryGlobe = 2;
inline constexpr int32_t kCameraRegistryAux3 = 3;
inline constexpr int32_t kCameraRegistryAux4 = 4;

// Switch types of the set: 0 and 1 the map camera, 2 the registry-3 kind,
// 3 the globe, 4 the registry-4 kind.
inline constexpr int32_t kCameraSwitchMap = 0;
inline constexpr int32_t kCameraSwitchMapPlain = 1;
inline constexpr int32_t kCameraSwitchAux2 = 2;
inline constexpr int32_t kCameraSwitchGlobe = 3;
inline constexpr int32_t kCameraSwitchAux4 = 4;

// The camera controls of a view by registry kind (0..4), one reference
// each. Logic thread.
class CZvCameraRegistry {
 public:
  static constexpr int32_t kKinds = 5;

  CZvCameraRegistry() = default;
  ~CZvCameraRegistry() = default;
  CZvCameraRegistry(const CZvCameraRegistry&) = delete;
  CZvCameraRegistry& operator=(const CZvCameraRegistry&) = delete;

  // Creates the map control (kind 0) and the globe control (kind 2), both
  // bound to `framework`. Existing entries are replaced.
  void createDefaultControls(vitrel::Framework* framework);
  // Stores a control under a kind (a reference of its own); false for a
  // kind outside 0..4.
  bool add(int32_t kind, CZvMapCameraControl* control);
  // The control of a kind, or null.
  CZvMapCameraControl* find(int32_t kind) const;
  void clear();

 private:
  vitrel::SmartPtr<CZvMapCameraControl> m_controls[kKinds];
};

class CZvCameraControlSet {
 public:
  CZvCameraControlSet() = default;
  // Releases the controls it holds.
  ~CZvCameraControlSet();
  CZvCameraControlSet(const CZvCameraControlSet&) = delete;
  CZvCameraControlSet& operator=(const CZvCameraControlSet&) = delete;

  // Takes the controls of kinds 0, 2, 3 and 4 from the registry and
  // switches to the map camera, applying it to the render view.
  void bind(vitrel::Framework* framework, const CZvCameraRegistry& registry);
  // Makes the control of `type` current, carrying the camera state over;
  // `apply` makes the render view draw through its render camera. A type
  // whose control is missing changes nothing.
  void switchTo(int32_t type, bool apply);
  // A new set with private copies of the map, globe and registry-4 controls
  // (not the registry-3 one).
  std::unique_ptr<CZvCameraControlSet> clone() const;
  // Copies every control's state from the other set's control of the same
  // position, then framework, requested zoom, type and carryPitch.
  void copyFrom(const CZvCameraControlSet& other);
  // Registry-3 control for 2, globe for 3, else the map control.
  CZvMapCameraControl* getByType(int32_t type) const;
  // Scene switch (0, 1 or 3) followed by publishGlobeState.
  void switchScene(int32_t type);
  // kBoolStateGlobe := the current control is the globe.
  void publishGlobeState();
  void setNakeEyeEnabled(bool on);
  void setNakeEyeState(int32_t state, int32_t param);

  CZvMapCameraControl* current() const { return m_current; }
  CZvMapCameraControl* mapCamera() const { return m_mapCamera.Get(); }
  CZvMapCameraControl* globeCamera() const { return m_globeCamera.Get(); }
  int32_t getCurrentType() const { return m_currentType; }
  float getRequestedZoom() const { return m_requestedZoom; }
  void setRequestedZoom(float zoom) { m_requestedZoom = zoom; }
  bool getCarryPitch() const { return m_carryPitch; }
  void setCarryPitch(bool carry) { m_carryPitch = carry; }
  vitrel::Framework* getFramework() const { return m_framework; }

 private:
  // The control that switch type `type` selects (null when missing).
  CZvMapCameraControl* controlOfType(int32_t type) const;
  // Makes the control of the current type current without carrying state
  // (the map camera when that control is missing).
  void selectCurrentByType();
  void applyToRenderView(CZvMapCameraControl* control);

  vitrel::SmartPtr<CZvMapCameraControl> m_mapCamera;
  CZvMapCameraControl* m_current = nullptr;  // one of the controls below
  vitrel::SmartPtr<CZvMapCameraControl> m_globeCamera;
  vitrel::SmartPtr<CZvMapCameraControl> m_auxCamera2;
  vitrel::SmartPtr<CZvMapCameraControl> m_auxCamera4;
  vitrel::Framework* m_framework = nullptr;
  float m_requestedZoom = 20.0f;
  int32_t m_currentType = 0;
  bool m_carryPitch = true;
};
