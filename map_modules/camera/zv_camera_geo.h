// Coordinate forms of a camera centre: world (level-20 units, y southwards),
// geographic (longitude and latitude in degrees, height in metres) and
// earth-centred (metres, sphere of radius kCamEarthRadius; y towards
// longitude 0 on the equator, z towards the north pole).
#pragma once

#include "render/math/math.h"

vitrel::Vector3d CamWorldToLonLat(const vitrel::Vector3d& world);
// Exact inverse of CamWorldToLonLat; longitudes past +-180 continue the
// world linearly, latitudes are held to the square Mercator world.
vitrel::Vector3d CamLonLatToWorld(const vitrel::Vector3d& lonLat);
vitrel::Vector3d CamLonLatToEcef(const vitrel::Vector3d& lonLat);
// Latitude clamped to +-90 degrees; height above the sphere.
vitrel::Vector3d CamEcefToLonLat(const vitrel::Vector3d& ecef);
