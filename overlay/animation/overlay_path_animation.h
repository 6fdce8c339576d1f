// The path move: an item carried along a polyline at constant speed over
// the animation's duration, optionally turned to the heading of the segment
// it is on. Long skeleton paths have their heading smoothed.
#pragma once

#include <stdint.h>

#include <vector>

#include "overlay/core/map_overlay_animation.h"

namespace veld {

// The path of a move: points in world units (z kept), their cumulative 2D
// lengths and the total.
struct AnimationPath {
  std::vector<Coord3D<double>> points;
  std::vector<double> lengths;
  double total = 0.0;
  int32_t duration = 0;  // ms
  bool followHeading = false;
  bool keepMode = true;

  // False (the path left empty) for null points or fewer than 2.
  // Longitude/latitude points are converted unless `worldCoordinates`.
  bool build(const Coord3D<double>* source, int32_t count, bool worldCoordinates);
};

class AnimationOverlayPathMove : public OverlayAnimation {
 public:
  // `path` must hold at least 2 points.
  AnimationOverlayPathMove(const InterpolatorDesc& curve, AnimationPath path);

  const AnimationPath& getPath() const { return m_path; }
  int32_t getLastIndex() const { return m_lastIndex; }
  // The position and segment (index of its end point) at normalised time
  // `t`; false when no segment applies. Moves `lastIndex` forward.
  bool locate(double t, Coord3D<double>& position, int32_t& segmentEnd, double& fraction);
  // The heading (degrees) of the segment (a, b); `current` when the two
  // points coincide.
  static double HeadingOf(const Coord3D<double>& a, const Coord3D<double>& b, double current);
  // The smoothed heading of a skeleton path around segment end `end` (the
  // last 2w + 1 points at the path's end when `atEnd`); `current` when the
  // smoothing cannot run.
  double smoothedHeading(int32_t end, bool atEnd, double current) const;

 protected:
  void onDoAnimation(void* userData, double t) override;

 private:
  AnimationPath m_path;
  int32_t m_lastIndex = 0;
};

}  // namespace veld
