// The per-frame work of a view's user parameters on its camera: the
// comparison of the current camera set with the previous frame's copy and
// the rest counters it publishes (frames since the last change, the rest
// flag, the frame counter), the centre change rate, the start's end after
// the first changed frames, the transition progress and the free viewport
// left by covering rectangles. It owns the previous frame's camera set and
// tells the map-rest service when the camera is about to rest.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_modules/camera/zv_camera_control_set.h"

class CoreUserParameter;

// Told once when the camera is about to come to rest.
class IMapRestService {
 public:
  virtual ~IMapRestService() {}
  virtual void onMapAboutToRest() = 0;
};

class CZvMapStateCompare {
 public:
  struct ViewportRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
  };

  // `logOwner` is the address the log lines show.
  explicit CZvMapStateCompare(const void* logOwner) : m_logOwner(logOwner) {}

  // The previous frame's set starts as a copy of `current`.
  void BindCameras(const CZvCameraControlSet& current) { m_prevSet = current.clone(); }
  void ReleaseCameras() { m_prevSet.reset(); }
  CZvCameraControlSet* GetPreviousCameraControlSet() { return m_prevSet.get(); }
  void SetMapRestService(IMapRestService* service) { m_mapRest = service; }

  // Compares `current` with the previous frame's set, publishes the rest
  // counters through `core`'s state machine, and copies `current` over the
  // previous set; counted.
  void CompareMapState(CoreUserParameter& core, const CZvCameraControlSet& current);
  // Float 53 := the centre change rate of (x, y) when it is not negative and
  // differs from the stored one.
  void CompareMapCenterChangeRate(CoreUserParameter& core, CZvMapCameraControl* camera, double x, double y);
  // The next rate is measured from (x, y); float 53 := 0.
  void RestartMapCenterChangeRate(CoreUserParameter& core, double x, double y);
  // Int 68 counts changed frames until the start has finished; at 32 the
  // start-up record's flag 1 is taken, the record completes and the start
  // ends.
  void CountChangedFrames(CoreUserParameter& core);
  // Bool 41 := true, once.
  void FinishStart(CoreUserParameter& core);
  void UpdateTransitionProgress(CoreUserParameter& core);
  // The free-viewport value state := the largest band of the map camera's viewport that
  // the rectangles leave free.
  void UpdateFreeViewport(CoreUserParameter& core, CZvMapCameraControl* mapCamera,
                          const std::vector<ViewportRect>& rectangles);
  int32_t GetCompareCount() const { return m_mapStateCompares; }

 private:
  const void* m_logOwner;
  std::unique_ptr<CZvCameraControlSet> m_prevSet;
  IMapRestService* m_mapRest = nullptr;  // not owned
  int32_t m_mapStateCompares = 0;
};
