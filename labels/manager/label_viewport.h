// The viewport of a view's labels manager: the screen rect of the view, the
// rect widened by the label margins that the screen test and the fade-out
// walk use, the world rect the screen covered at the last rebuild of the
// previous map, the view's current zoom and the zoom of the last refresh
// (the label frame sets both), and the camera pose taken at the last
// preparation for collision (a change of pose starts a new label
// generation).
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include "labels/manager/labels_manager_constants.h"
#include "labels/manager/labels_manager_host.h"

namespace veld {

class LabelViewport {
 public:
  // The viewport (left, top, right, bottom) and the margins that widen it;
  // a null rect changes nothing.
  void SetScreenRect(const int32_t rect[4], int32_t marginX, int32_t marginY);
  const int32_t* GetScreenRect() const { return m_screenRect; }
  const int32_t* GetWidenedScreenRect() const { return m_widenedRect; }
  // Whether the widened rect has an area.
  bool HasWidenedArea() const;
  // The rect line labels are tested against: the widened rect, narrowed by
  // (marginX, marginY) once the camera snapshot is at or past `innerZoom`.
  void LineLabelRect(int32_t marginX, int32_t marginY, float innerZoom, int32_t out[4]) const;

  const int32_t* GetVisibleWorldRect() const { return m_visibleWorldRect; }
  // The world rect (min x, min y, max x, max y) the screen covers.
  void SetVisibleWorldRect(double minX, double minY, double maxX, double maxY);

  float GetCurrentZoom() const { return m_currentZoom; }
  void SetCurrentZoom(float zoom) { m_currentZoom = zoom; }
  float GetLastRefreshZoom() const { return m_lastRefreshZoom; }
  void SetLastRefreshZoom(float zoom) { m_lastRefreshZoom = zoom; }

  // Keeps `pose` (with its first angle) when it differs from the last one
  // kept; true when it did (or none was kept yet).
  bool TakeCameraSnapshot(const LabelCameraPose& pose, float firstAngle);

 private:
  int32_t m_widenedRect[4] = {0, 0, 0, 0};
  int32_t m_screenRect[4] = {0, 0, 0, 0};
  int32_t m_visibleWorldRect[4] = {0, 0, 0, 0};
  float m_currentZoom = veld::kInitialLabelZoom;
  float m_lastRefreshZoom = 0.0f;
  LabelCameraPose m_snapshot;
  float m_snapshotFirstAngle = 0.0f;
  bool m_snapshotValid = false;
};

}  // namespace veld
