// What the label filters read of their view: engine parameters, the camera
// control, the 3D occlusion component and the style of the current zoom.
// The view (through the label scene) implements it; the filters never keep
// more than this pointer.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

namespace veld {

class ILabelFilterView {
 public:
  virtual ~ILabelFilterView() = default;

  // Boolean engine parameter `id` (false outside the table).
  virtual bool GetBoolParam(int32_t id) const = 0;

  // The camera: whether the view has one, its zoom, and the camera
  // control's 3D-state value (false without a camera control).
  virtual bool HasCamera() const = 0;
  virtual float GetCameraZoom() const = 0;
  virtual bool GetCamera3DState(int32_t* state) const = 0;

  // The 3D occlusion component: whether the view has one; its query 74
  // (occlusion in use); the occlusion of a world anchor (mode, tolerance);
  // its state refresh (it reads its state again).
  virtual bool HasOcclusionComponent() const = 0;
  virtual bool QueryOcclusionInUse() = 0;
  virtual int32_t QueryAnchorOcclusion(double x, double y, double z, int32_t mode, float tolerance) = 0;
  virtual void RefreshOcclusionState() = 0;

  // The style: whether the style provider has a current style object; the
  // data level of `dataType` at `level`; the style entry of `styleKey` at
  // `zoomLevel`: false without one, else `*visible` tells whether it is
  // visible at `dataLevel`.
  virtual bool HasCurrentStyle() const = 0;
  virtual int32_t GetDataLevel(int32_t dataType, int32_t level) const = 0;
  virtual bool GetStyleEntryVisibility(uint64_t styleKey, int32_t zoomLevel, int32_t dataLevel,
                                       bool* visible) const = 0;
};

}  // namespace veld
