// The application layer's level-20 conversion as the readers use it:
// wrapping, folding and clamping.
#include <gtest/gtest.h>
#include <math.h>

#include "jni/app_lonlat_p20.h"

namespace {

// The centre and the far edge fix the scale: the world is 268435456 units wide, so longitude 0
// lies at half of it, 134217728.
TEST(AppLonLatP20Test, WrapsLongitudeFoldsLatitudeAndClampsToTheWorld) {
  const orvo_app::P20Point centre = orvo_app::LonLatToP20(0.0, 0.0);
  EXPECT_EQ(134217728.0, centre.x);
  EXPECT_EQ(134217728.0, centre.y);
  struct Case {
    double latitude, longitude;
    double sameLatitude, sameLongitude;  // the point it must land on
  };
  const Case cases[] = {
      {10.0, 190.0, 10.0, -170.0},
      {10.0, -540.0, 10.0, -180.0},
      {100.0, 5.0, -80.0, 5.0},
      {-95.0, 5.0, 85.0, 5.0},
  };
  // Longitudes shift by 360 (190 - 360 = -170) and latitudes by 180 with the longitude kept (100 -
  // 180 = -80, -95 + 180 = 85).
  for (const Case& c : cases) {
    const orvo_app::P20Point a = orvo_app::LonLatToP20(c.latitude, c.longitude);
    const orvo_app::P20Point b = orvo_app::LonLatToP20(c.sameLatitude, c.sameLongitude);
    EXPECT_NEAR(b.x, a.x, 1e-6) << c.latitude << "," << c.longitude;
    EXPECT_NEAR(b.y, a.y, 1e-6) << c.latitude << "," << c.longitude;
  }
  EXPECT_EQ(0.0, orvo_app::LonLatToP20(89.9, 0.0).y);
  EXPECT_EQ(268435456.0, orvo_app::LonLatToP20(-90.0, 0.0).y);
  // A NaN latitude has to spoil x too, not only y.
  EXPECT_TRUE(isnan(orvo_app::LonLatToP20(NAN, 0.0).x));
}

}  // namespace
