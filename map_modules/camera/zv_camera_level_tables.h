// The per-level tables of a view's engine parameters as the camera controls
// read them, and the control's link to the view framework that holds them:
// world units per pixel by level (kValueStateLevelScales or the built-in
// map-core scale table), and the landscape, portrait and dynamic-scale camera
// tables (maximum pitch, field of view and far value per level). A table
// entry is read at clamp(level, 0, count - 1); a missing table, or one
// shorter than one entry, reads as 0.
#pragma once

#include <stdint.h>

#include "map_modules/camera/zv_camera_types.h"

namespace vitrel {
class Framework;
class StateMachine;
}  // namespace vitrel

class CamLevelTables {
 public:
  // Columns of a camera table entry.
  static constexpr int32_t kColumnPitch = 0;
  static constexpr int32_t kColumnFieldOfView = 1;
  static constexpr int32_t kColumnFar = 2;

  void bind(vitrel::Framework* framework) { m_framework = framework; }
  vitrel::Framework* framework() const { return m_framework; }
  // The engine parameters of the bound framework (null when unbound).
  vitrel::StateMachine* stateMachine() const;

  // The camera table of an orientation, and its dynamic-scale form.
  static int32_t cameraTable(bool landscape);
  static int32_t dynamicTable(bool landscape);
  // Column `column` of a camera table at level clamp(level); 0 when missing
  // or short.
  float entry(int32_t valueId, int32_t level, int32_t column) const;
  // The same, interpolated linearly between floor(level) and the next level.
  float interpolated(int32_t valueId, float level, int32_t column) const;

  // World units per pixel at an integer level.
  double unitsPerPixel(int32_t level) const;
  // Interpolated units per pixel at a fractional level and scale; a level
  // that is not finite reads as `fallbackLevel`.
  double unitsPerPixelAt(float level, float scale, float fallbackLevel) const;
  // Fractional zoom at which one pixel covers `units` at `scale`, clamped to
  // the zoom limits of `param` (its zoom when the result is not finite).
  float zoomForUnitsPerPixel(double units, float scale, const CameraControlParam& param) const;

  // The table's field of view at a fractional level for the orientation of
  // `param`; its current field of view without a usable table.
  float fieldOfViewAtLevel(const CameraControlParam& param, float level) const;
  // logicalZoomScale x viewport height x far factor x the table's far value.
  double farValueAtLevel(const CameraControlParam& param, float level) const;

  // Changes whenever the framework's per-level tables are replaced.
  uint64_t token() const;
  // 1 when kIntStateMapState is a navigation state, 0 otherwise.
  int32_t navigationClass() const;

 private:
  vitrel::Framework* m_framework = nullptr;
};
