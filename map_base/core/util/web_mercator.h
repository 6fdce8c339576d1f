// Web Mercator conversions of the map core's plugins: a pixel of the world
// at a level back to latitude and longitude, and latitude and longitude to
// Mercator metres.
#pragma once

#include <stdint.h>

namespace maco {

// Latitude limit of LonLatToMercator, in degrees.
inline constexpr double kMercatorLatitudeLimit = 85.0511287798;

// The pixel (x, y) of a world 256 x 2^level pixels wide, y growing
// southwards, as latitude and longitude in degrees.
void PixelToLonLat(int32_t x, int32_t y, int32_t level, double* latitude, double* longitude);

// Latitude and longitude in degrees to Mercator metres (y growing
// northwards); the longitude is held to [-180, 180] and the latitude to
// +-kMercatorLatitudeLimit.
void LonLatToMercator(double* x, double* y, double latitude, double longitude);

}  // namespace maco
