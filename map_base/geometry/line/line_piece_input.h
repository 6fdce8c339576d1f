// Point input of the line meshes whose points may lie on the globe or be
// cut into pieces: a segment from the last raw input point to the new one
// is subdivided into equal pieces no longer than the maximum piece length
// (when the subdivision switch is on), and in globe mode every produced
// point is converted from level-20 world units to earth-centred metres
// (the sphere of radius 6378137, the point's z, plus the altitude when its
// switch is on, as the height). The meshes append the produced points and
// interpolate their own per-point values with the pieces' parameters.
// Points may come relative to a level-20 world origin (a build origin near
// the camera, which keeps them exact as floats): the globe conversion adds
// the origin back in double precision first.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/math/math.h"

namespace maco {

// Coordinate modes of the line meshes.
inline constexpr int32_t kLineCoordPlane = 0;
inline constexpr int32_t kLineCoordGlobe = 1;
// A maximum piece length at or below this cuts nothing.
inline constexpr double kLineMinPieceLength = 0.001;
// At most this many pieces per segment: a tiny maximum against a long
// segment cannot ask for millions of points.
inline constexpr int32_t kLineMaxPieces = 4096;
// The world level of the plane coordinates the globe conversion reads.
inline constexpr int32_t kLineWorldLevel = 20;

// The earth-centred point of level-20 world point (x, y) at height z
// metres.
vitrel::Vector3f LineGlobePoint(double x, double y, double z);

// The turn test of earth-centred points: with U the unit up direction at
// `last`, n1 = U x unit(last - before), n2 = U x unit(next - last); answers
// n1 . n2 (not finite for degenerate input).
float LineGlobeTurnCosine(const vitrel::Vector3f& before, const vitrel::Vector3f& last, const vitrel::Vector3f& next);

// Each channel of two 0xAARRGGBB colours interpolated, last x (1 - t) +
// next x t, truncated.
uint32_t LineLerpColor(uint32_t last, uint32_t next, double t);

class LinePieceInput {
 public:
  // True when LineTo must go through the pieces (globe mode or
  // subdivision on); false: the plane input as it is.
  bool Active() const { return coord_mode != kLineCoordPlane || Subdivides(); }
  bool Subdivides() const { return subdivide && max_piece_length > kLineMinPieceLength; }
  bool Globe() const { return coord_mode == kLineCoordGlobe; }

  // Starts at raw point (x, y, z); `stored` is the point to append (the
  // converted one in globe mode). False for an unknown coordinate mode.
  bool Begin(float x, float y, float z, vitrel::Vector3f& stored);
  // The last raw point is (x, y) within `tolerance`.
  bool IsDuplicate(float x, float y, float tolerance) const;
  // The pieces of the segment from the last raw point to (x, y, z):
  // `points` the points to append (converted in globe mode), `params`
  // their parameters along the segment (k / (n + 1), the last exactly 1).
  // The last raw point moves only with Commit.
  void Pieces(float x, float y, float z, std::vector<vitrel::Vector3f>& points, std::vector<double>& params) const;
  void Commit(float x, float y, float z) { last_raw_ = vitrel::Vector3f(x, y, z); }

  int32_t coord_mode = kLineCoordPlane;
  bool subdivide = false;
  double max_piece_length = 0;
  bool altitude_on = false;
  double altitude = 0;
  // The level-20 world point the raw input is relative to (globe mode).
  double origin_x = 0;
  double origin_y = 0;

 private:
  vitrel::Vector3f Stored(double x, double y, double z) const;
  vitrel::Vector3f last_raw_;
};

}  // namespace maco
