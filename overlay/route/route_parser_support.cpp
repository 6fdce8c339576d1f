#include "overlay/route/route_parser_support.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>

#include "overlay/route/route_data_constants.h"
#include "qtk/geo_converter.h"
#include "qtk/host_hooks.h"
#include "qtk/strings.h"
#include "render/base/engine_types.h"

namespace veld {
namespace route_data {

namespace {
constexpr size_t kLogLineBytes = 1024;
}  // namespace

void RouteLog(uint32_t level, const char* function, int line, const char* format, ...) {
  vitrel::EngineLogger* logger = vitrel::GetLogger();
  if (logger == nullptr || format == nullptr) return;
  char text[kLogLineBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  logger->Log(level, 0, kLogGroup, kLogModule, kLogTag, function, line, "%s", text);
}

void RouteLogError(const char* function, int line, const char* format, ...) {
  if (format == nullptr) return;
  char text[kLogLineBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (vitrel::EngineLogger* logger = vitrel::GetLogger()) {
    logger->Log(kLogError, 0, kLogGroup, kLogModule, kLogTag, function, line, "%s", text);
  }
  if (qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink()) {
    sink->Log(kLogModule, kLogTag, function, line, 0, kHostSinkErrorLevel, "%s", text);
  }
}

int32_t SaturateToInt32(double value) { return static_cast<int32_t>(ClampCoordinate(value)); }

void GeoToWorld(int32_t lon, int32_t lat, double& x, double& y) {
  // LonLatToWorld of the degrees, its steps written out for level 20 with
  // the same operations in the same order, so the results are the same
  // bits: an int32 of geographic units is less than 600 degrees, never the
  // "no position" marker, and the world is 2^28 units wide (no ldexp).
  const double lonRad = lon / kGeoUnitsPerDegree * kDegToRad;
  double latRad = lat / kGeoUnitsPerDegree * kDegToRad;
  if (latRad > kMaxLatitudeRad) latRad = kMaxLatitudeRad;
  if (latRad < -kMaxLatitudeRad) latRad = -kMaxLatitudeRad;
  const double mx = lonRad * kEarthRadius;
  const double my = log(tan((latRad + kGeoHalfPi) * 0.5)) * kEarthRadius;
  constexpr double k = kWorldSizeP20 * kUnitsPerMetreScale;
  x = ClampCoordinate((mx + kHalfWorldMetres) * k + kPixelRoundingHalf);
  y = ClampCoordinate(kWorldSizeP20 - k * (my + kHalfWorldMetres) + kPixelRoundingHalf);
}

void LonLatToWorld(double lon, double lat, double& x, double& y) {
  veld::LonLatToPixel20(lon, lat, x, y);
  x = ClampCoordinate(x);
  y = ClampCoordinate(y);
}

int32_t AltitudeToHeight(int32_t centimetres) {
  const float metres = static_cast<float>(centimetres / static_cast<double>(kCentimetresPerMetre));
  return static_cast<int32_t>(metres * kWorldUnitsPerMetre);
}

void AppendInt32(std::vector<uint8_t>& blob, int32_t value) {
  uint32_t v;
  memcpy(&v, &value, sizeof v);
  const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                            static_cast<uint8_t>(v >> 24)};
  blob.insert(blob.end(), bytes, bytes + sizeof bytes);
}

bool AppendRoadNameEntry(std::vector<uint8_t>& blob, const std::string& name, const int32_t* tail, size_t tailCount) {
  const size_t length = name.size();
  if (length < kRoadNameMinBytes || length > kRoadNameMaxBytes) return false;
  // L code units, one more zero unit when L is odd; UTF-8 never needs more
  // units than it has bytes.
  const size_t units = length + (length % 2);
  std::u16string field(units + 1, u'\0');
  qtk::Utf8ToUtf16(name.c_str(), &field[0], static_cast<int>(length + 1), u'\uFFFD');
  AppendInt32(blob, static_cast<int32_t>(units * 2));
  for (size_t i = 0; i < units; ++i) {
    const char16_t unit = i < length ? field[i] : u'\0';
    blob.push_back(static_cast<uint8_t>(unit & 0xFF));
    blob.push_back(static_cast<uint8_t>(unit >> 8));
  }
  for (size_t i = 0; i < tailCount; ++i) AppendInt32(blob, tail[i]);
  return true;
}

}  // namespace route_data
}  // namespace veld
