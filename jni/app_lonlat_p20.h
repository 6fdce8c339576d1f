// The application layer's conversion of a geographic point to level-20
// world coordinates, as the contour and model readers use it: longitude
// wrapped into [-180, 180], latitude folded into [-90, 90], spherical Web
// Mercator, each coordinate clamped into [0, 2^28].
#pragma once

namespace orvo_app {

struct P20Point {
  double x = 0.0;
  double y = 0.0;
};

// Placeholder: the application layer's geographic conversions are not on
// this branch; this is the one the readers use, with that layer's
// algorithm, until it has its own home there. Non-finite input gives NaN
// coordinates (callers drop such points).
P20Point LonLatToP20(double latitude, double longitude);

}  // namespace orvo_app
