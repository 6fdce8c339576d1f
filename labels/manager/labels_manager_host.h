// What the labels manager reads and drives of its view beyond the filters'
// share: engine parameters, the user parameters' modes, the camera, the
// occlusion registry, the provider filters, the render events, the frame
// statistics and the launch of the label input/output task. The label
// scene implements it for its view; the view framework supplies what the
// scene cannot reach itself.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include "labels/manager/filters/label_filter_view.h"

namespace vitrel {
class Camera;
class Framework;
}  // namespace vitrel

namespace veld {

class LabelFilter;

// The camera's pose as the manager compares it between refreshes.
struct LabelCameraPose {
  float zoom = 0.0f;
  // Tilt and rotation in degrees.
  float tilt = 0.0f;
  float rotation = 0.0f;
  // The camera's orientation record for its rotation.
  float orientation[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// Receives the render events 0 (frame start) and 1 (frame end).
class ILabelRenderEventListener {
 public:
  virtual ~ILabelRenderEventListener() = default;
  virtual void OnRenderEvent(int32_t event) = 0;
};

class ILabelsManagerHost : public ILabelFilterView {
 public:
  virtual vitrel::Framework* GetFramework() const = 0;
  virtual vitrel::Camera* GetCamera() const = 0;
  virtual int32_t GetIntParam(int32_t id) const = 0;
  virtual void SetBoolParam(int32_t id, bool value) = 0;

  // User parameters: the special-mode test, the map state value, whether
  // other views are active, the first-frame mode.
  virtual bool IsSpecialMode() const = 0;
  virtual int32_t GetMapStateValue() const = 0;
  virtual bool HasActiveViews() const = 0;
  virtual bool IsFirstFrameMode() const = 0;

  // The camera: its pose (false without a camera), the label horizon
  // cut-off, and the conversions between screen pixels (y down) and world
  // units (level 20).
  virtual bool GetCameraPose(LabelCameraPose* pose) const = 0;
  virtual float GetLabelHorizonCutoff() const = 0;
  virtual bool ScreenToWorld(float x, float y, double* worldX, double* worldY) const = 0;
  virtual bool WorldToScreen(double worldX, double worldY, float* x, float* y) const = 0;
  // Copies the view's camera control into the manager's own camera and
  // lets it recompute its matrices for the viewport; false without one.
  virtual bool SnapshotCamera() = 0;

  // The occlusion registry component: registers or unregisters the
  // manager's id; false without the component.
  virtual bool SetOcclusionRegistration(uint32_t managerId, bool registered) = 0;

  // The label filters of the two label-filter provider components (index
  // 0 the first, 1 the second); null when absent.
  virtual LabelFilter* GetProviderLabelFilter(int32_t index) const = 0;

  // Render events of the framework's event registry.
  virtual bool AddRenderEventListener(ILabelRenderEventListener* listener) = 0;
  virtual void RemoveRenderEventListener(ILabelRenderEventListener* listener) = 0;

  // Frame statistic `id` gets `value`.
  virtual void RecordFrameStatistic(int32_t id, int64_t value) = 0;

  // Creates the label input/output task named `name` (from `nowMicros`)
  // and hands it to the framework's task proxy when it has work; true
  // when one was queued.
  virtual bool LaunchLabelIoTask(const char* name, uint64_t nowMicros) = 0;
};

}  // namespace veld
