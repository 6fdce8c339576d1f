#include "demo/host/demo_sunshine.h"

#include <math.h>

namespace demo {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
constexpr int64_t kMsPerDay = 86400000;
// The sun's centre at sunrise and sunset: refraction and the sun's radius.
constexpr double kSunriseAltitude = -0.833;

}  // namespace

bool ComputeSunriseSunset(int64_t nowMs, double longitude, double latitude, double* sunriseMs, double* sunsetMs) {
  // The date of the place's mean solar time, so that the answer is the
  // place's own day wherever it lies from Greenwich.
  const int64_t solarNow = nowMs + static_cast<int64_t>(longitude * 240000.0);
  const int64_t dayStart = (solarNow >= 0 ? solarNow / kMsPerDay : (solarNow - kMsPerDay + 1) / kMsPerDay) * kMsPerDay;
  // Day of the year from the days since 1970-01-01 (civil calendar).
  const int64_t days = dayStart / kMsPerDay;
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doyMarch = doe - (365 * yoe + yoe / 4 - yoe / 100);  // 0 = March 1st
  const int64_t mp = (5 * doyMarch + 2) / 153;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int64_t dayOfYear = month <= 2 ? doyMarch - 305 : doyMarch + 59 + (leap ? 1 : 0);  // 0-based

  // Fractional year at noon (radians), then the equation of time (minutes)
  // and the solar declination (radians).
  const double gamma = 2.0 * kPi / (leap ? 366.0 : 365.0) * (static_cast<double>(dayOfYear) + 0.5);
  const double eqTime = 229.18 * (0.000075 + 0.001868 * cos(gamma) - 0.032077 * sin(gamma) - 0.014615 * cos(2 * gamma) -
                                  0.040849 * sin(2 * gamma));
  const double decl = 0.006918 - 0.399912 * cos(gamma) + 0.070257 * sin(gamma) - 0.006758 * cos(2 * gamma) +
                      0.000907 * sin(2 * gamma) - 0.002697 * cos(3 * gamma) + 0.00148 * sin(3 * gamma);
  const double lat = latitude * kDegree;
  const double cosHa = (sin(kSunriseAltitude * kDegree) - sin(lat) * sin(decl)) / (cos(lat) * cos(decl));
  if (!(cosHa >= -1.0 && cosHa <= 1.0)) return false;
  const double haDegrees = acos(cosHa) / kDegree;
  // Minutes after UTC midnight.
  const double noon = 720.0 - 4.0 * longitude - eqTime;
  *sunriseMs = static_cast<double>(dayStart) + (noon - 4.0 * haDegrees) * 60000.0;
  *sunsetMs = static_cast<double>(dayStart) + (noon + 4.0 * haDegrees) * 60000.0;
  return true;
}

void DemoSunshineProvider::GetSunshine(int64_t nowMs, maco::SunshineInfo* info, double longitude, double latitude) {
  if (info == nullptr) return;
  double sunrise = -1.0;
  double sunset = -1.0;
  if (!ComputeSunriseSunset(nowMs, longitude, latitude, &sunrise, &sunset)) return;
  info->sunrise = sunrise;
  info->sunset = sunset;
}

}  // namespace demo
