// What a view keeps about its camera's motion: the zoom fade scaler (a
// callback in the framework's first frame list while enabled), the camera
// speed classifier with its scale, and the centre change rate between two
// calls. The core user parameters own it.
//
// Threads: the view's logic thread; the zoom fade callback runs in the
// framework's frame list.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_base/core/camera/zoom_fade_scaler.h"
#include "map_base/core/param/camera_speed_classifier.h"

namespace vitrel {
class Framework;
class StateMachine;
}  // namespace vitrel

class CoreCameraMotion {
 public:
  CoreCameraMotion();

  // The zoom fade scaler on `framework` on or off in `mode`.
  void SetZoomFade(vitrel::Framework* framework, bool on, int32_t mode) { m_zoomFade->Enable(framework, on, mode); }
  // Out of `framework`'s frame list.
  void DisableZoomFade(vitrel::Framework* framework) { m_zoomFade->Disable(framework); }
  maco::ZoomFadeScaler* GetZoomFadeScaler() const { return m_zoomFade.get(); }

  // classifier scale := (float 75 * value) / 0.0254 * 0.5235988 / 1000.
  void SetCameraSpeedScale(const vitrel::StateMachine* states, float value);
  CameraSpeedClassifier& GetCameraSpeedClassifier() { return m_speedClassifier; }

  // Centre change in screen pixels per second since the previous call
  // (negative when there is no previous call or no time passed).
  float CalcCenterChangeRate(double x, double y, int64_t nowMicros, float pixelUnit);
  // The next rate is measured from (x, y) at `nowMicros`: the centre given
  // is taken without a rate (the camera was placed there, not moved).
  void RestartCenterChangeRate(double x, double y, int64_t nowMicros);

 private:
  std::unique_ptr<maco::ZoomFadeScaler> m_zoomFade;
  CameraSpeedClassifier m_speedClassifier;
  bool m_hasLastCenter = false;
  double m_lastCenterX = 0.0;
  double m_lastCenterY = 0.0;
  int64_t m_lastCenterMicros = 0;
};
