// Helpers shared by the route data parsers: their log lines, the point
// conversion to world coordinates, reading little-endian words from a
// buffer, the distance accumulation and the road-name entry writer.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace veld {
namespace route_data {

// Writes one line to the engine logger (module "map", tag "RouteLine").
void RouteLog(uint32_t level, const char* function, int line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;
// RouteLog at the error level, also written to the host's application log
// sink.
void RouteLogError(const char* function, int line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

#define ROUTE_LOGI(...) ::veld::route_data::RouteLog(::veld::route_data::kLogInfo, __func__, __LINE__, __VA_ARGS__)
#define ROUTE_LOGW(...) ::veld::route_data::RouteLog(::veld::route_data::kLogWarn, __func__, __LINE__, __VA_ARGS__)
#define ROUTE_LOGE(...) ::veld::route_data::RouteLogError(__func__, __LINE__, __VA_ARGS__)

// A world coordinate made finite and held inside the int32 range (NaN
// reads 0), so that truncating it is defined.
inline double ClampCoordinate(double value) {
  constexpr double kInt32Min = -2147483648.0;
  constexpr double kInt32Max = 2147483647.0;
  if (value != value) return 0.0;
  if (value < kInt32Min) return kInt32Min;
  if (value > kInt32Max) return kInt32Max;
  return value;
}
// ClampCoordinate, truncated toward zero.
inline int32_t TruncateCoordinate(double value) { return static_cast<int32_t>(ClampCoordinate(value)); }

// Geographic integers to world coordinates, before truncation.
void GeoToWorld(int32_t lon, int32_t lat, double& x, double& y);
// Longitude and latitude in degrees to world coordinates, before
// truncation.
void LonLatToWorld(double lon, double lat, double& x, double& y);

// Height in world units of an altitude in centimetres.
int32_t AltitudeToHeight(int32_t centimetres);

// The int32 nearest to `value` toward zero, saturating; NaN reads 0.
int32_t SaturateToInt32(double value);

// Little-endian int32 at `at` (the caller has checked the bounds).
inline int32_t ReadInt32(const uint8_t* at) {
  const uint32_t v = static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
                     (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
  int32_t out;
  memcpy(&out, &v, sizeof out);
  return out;
}
inline uint32_t ReadUint32(const uint8_t* at) { return static_cast<uint32_t>(ReadInt32(at)); }

// Appends `value` little-endian.
void AppendInt32(std::vector<uint8_t>& blob, int32_t value);

// Appends one road-name entry: the name length word, the UTF-16LE name
// field and `tail` as int32 words. Returns false (and appends nothing)
// when the name has 0 or more than 255 UTF-8 bytes; the caller logs it.
bool AppendRoadNameEntry(std::vector<uint8_t>& blob, const std::string& name, const int32_t* tail, size_t tailCount);

}  // namespace route_data
}  // namespace veld
