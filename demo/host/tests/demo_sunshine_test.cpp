#include "demo/host/demo_sunshine.h"

#include <gtest/gtest.h>

namespace {

constexpr double kMsPerMinute = 60000.0;
// 00:00 UTC of 2026-03-20, 2026-06-21 and 2026-12-21.
constexpr int64_t kMarch20 = 1773964800000;
constexpr int64_t kJune21 = 1782000000000;
constexpr int64_t kDecember21 = 1797811200000;

TEST(DemoSunshineTest, SunriseAndSunsetOfKnownPlacesAndDays) {
  struct Case {
    const char* place;
    int64_t day;
    int64_t localOffsetMinutes;  // the clock reading, local morning
    double longitude;
    double latitude;
    double noonUtcMinutes;  // solar noon after UTC midnight of the date
    double dayMinutes;      // sunrise to sunset
  };
  const Case cases[] = {
      // Beijing at the June solstice: noon 04:16 UTC, about 15 h of day.
      {"Beijing June", kJune21, 0, 116.4, 39.9, 256.0, 899.0},
      // The same day asked at 06:00 local time (22:00 UTC the day before).
      {"Beijing June, local morning", kJune21, -120, 116.4, 39.9, 256.0, 899.0},
      // Quito at the March equinox: noon 17:21 UTC, a little over 12 h.
      {"Quito March", kMarch20, 600, -78.5, -0.2, 1041.5, 729.0},
      // Greenwich in December: noon 11:58 UTC, about 7 h 50 min.
      {"Greenwich December", kDecember21, 720, 0.0, 51.48, 718.0, 470.0},
  };
  for (const Case& c : cases) {
    double sunrise = -1.0;
    double sunset = -1.0;
    const int64_t now = c.day + static_cast<int64_t>(c.localOffsetMinutes * kMsPerMinute);
    ASSERT_TRUE(demo::ComputeSunriseSunset(now, c.longitude, c.latitude, &sunrise, &sunset)) << c.place;
    const double noon = ((sunrise + sunset) / 2.0 - static_cast<double>(c.day)) / kMsPerMinute;
    EXPECT_NEAR(noon, c.noonUtcMinutes, 3.0) << c.place;
    EXPECT_NEAR((sunset - sunrise) / kMsPerMinute, c.dayMinutes, 6.0) << c.place;
  }
}

TEST(DemoSunshineTest, PolarDayAndNightLeaveTheTimesUnset) {
  const int64_t days[] = {kJune21, kDecember21};
  for (int64_t day : days) {
    maco::SunshineInfo info;
    demo::DemoSunshineProvider provider;
    provider.GetSunshine(day + 12 * 3600000, &info, 19.0, 78.2);
    EXPECT_EQ(info.sunrise, -1.0);
    EXPECT_EQ(info.sunset, -1.0);
  }
  maco::SunshineInfo info;
  demo::DemoSunshineProvider provider;
  provider.GetSunshine(kJune21, &info, 0.0, 51.48);
  EXPECT_GT(info.sunrise, 0.0);
  EXPECT_GT(info.sunset, info.sunrise);
}

}  // namespace
