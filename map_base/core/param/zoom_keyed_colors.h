// Four-float values keyed by integer zoom, interpolated linearly between the
// two zoom levels around a fractional zoom.
#pragma once

#include <stdint.h>

#include <map>

struct ZoomKeyedColors {
  struct Value {
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  };

  std::map<int32_t, Value> table;
  // The value of a zoom level the table lacks.
  Value fallback;
  uint8_t enabled = 0;

  // False when disabled; otherwise out = the value at `zoom`.
  bool Interpolate(float zoom, float out[4]) const;
};
