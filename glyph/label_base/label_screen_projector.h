// Where a world position of a label or card lies on the screen of a view's
// camera, for the code that places labels and the map cards.
//
// Logic thread (the camera's).
#pragma once

namespace vitrel {
class Camera;
}  // namespace vitrel

namespace veld {

// x moved to the copy of the repeating world (period 2^28) nearest to the
// camera origin's x.
double NearestWorldCopyX(double x, double cameraX);

// A Web Mercator point in metres (x east, y north of the map's centre,
// height in metres) in engine world units (level 20, origin north-west,
// y south; the height by the same scale).
void MercatorMetresToWorld(const double metres[3], double world[3]);

class LabelScreenProjector {
 public:
  // `world` (engine world units) on `camera`'s screen: out x, y in pixels
  // (y down from the viewport's top) and the depth. With `nearestCopy` x is
  // first moved to the world copy nearest the camera. False without a
  // camera and for a point outside the camera's depth range (out is then
  // left alone). With `inMetres` `world` is a spherical Web Mercator point
  // in metres (x east and y north of the map's centre, the height in
  // metres) and is converted to world units first.
  static bool project(vitrel::Camera* camera, const double world[3], float out[3], bool inMetres, bool nearestCopy);
};

}  // namespace veld
