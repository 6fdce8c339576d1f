// The demo's sunshine provider: sunrise and sunset of a place and day from
// the usual solar position approximation (solar declination and equation of
// time by day of the year, sun's centre 0.833 degrees below the horizon for
// refraction and its radius). Polar day and night leave the times at -1.
#pragma once

#include <stdint.h>

#include "map_base/sky/env_scene.h"

namespace demo {

// Sunrise and sunset in wall-clock ms of the place's day of `nowMs` (the
// date of its mean solar time); false, times untouched, in polar day or
// night.
bool ComputeSunriseSunset(int64_t nowMs, double longitude, double latitude, double* sunriseMs, double* sunsetMs);

class DemoSunshineProvider : public maco::ISunshineProvider {
 public:
  void GetSunshine(int64_t nowMs, maco::SunshineInfo* info, double longitude, double latitude) override;
};

}  // namespace demo
