// The host's lane engine as the map view sees it: the lane geometry that the
// host draws, asked how much of a screen rectangle it covers.
#pragma once

namespace lane {

// Screen pixels, y downwards.
struct LaneScreenRect {
  double left = 0.0;
  double right = 0.0;
  double top = 0.0;
  double bottom = 0.0;
};

// Placeholder: only the overlap query of the lane engine is declared; the
// host's lane engine and its service adapter are not built, so nothing
// implements it outside the tests and a view has no service to attach.
class ILaneEngineService {
 public:
  virtual ~ILaneEngineService() {}
  // True when `rect` overlaps the lane geometry; `area` takes the overlapped
  // area in square pixels (0 when nothing overlaps).
  virtual bool queryLaneOverlap(const LaneScreenRect& rect, double* area) = 0;
};

}  // namespace lane
