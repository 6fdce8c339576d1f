#include <math.h>

#include <functional>
#include <vector>

#include "gtest/gtest.h"
#include "map_modules/base_api/animation/interpolator.h"

namespace {

using Animation::Interpolator;

// y on a cubic Bezier from (0, 0) to (1, 1) at the point whose x is `x`,
// solved by plain bisection to full precision (the reference the curves are
// checked against).
double BezierReferenceY(double x, double x1, double y1, double x2, double y2) {
  auto axis = [](double t, double a1, double a2) {
    const double u = 1.0 - t;
    return 3.0 * t * u * u * a1 + 3.0 * t * t * u * a2 + t * t * t;
  };
  double lo = 0.0;
  double hi = 1.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (axis(mid, x1, x2) < x) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return axis(0.5 * (lo + hi), y1, y2);
}

struct CurveCase {
  const char* name;
  std::function<vitrel::SmartPtr<Interpolator>()> make;
  int32_t type;
  float x;
  float expected;
};

vitrel::SmartPtr<Interpolator> Curve(Interpolator* created) {
  return vitrel::SmartPtr<Interpolator>(created, vitrel::AdoptRef());
}

TEST(AnimInterpolatorTest, FormulasGiveTheTabledValues) {
  const float bounceAtOne = 8.0f * (1.1226f - 1.0435f) * (1.1226f - 1.0435f) + 0.95f;
  const std::vector<CurveCase> cases = {
      {"linear", [] { return Curve(new Animation::LinearInterpolator()); }, 0, 0.3f, 0.3f},
      {"accelerate f=1", [] { return Curve(new Animation::AccelerateInterpolator(1.0f)); }, 2, 0.5f, 0.25f},
      {"accelerate f=1.5", [] { return Curve(new Animation::AccelerateInterpolator(1.5f)); }, 2, 0.5f, 0.125f},
      {"accel-decel 0", [] { return Curve(new Animation::AccelerateDecelerateInterpolator()); }, 3, 0.0f, 0.0f},
      {"accel-decel 0.5", [] { return Curve(new Animation::AccelerateDecelerateInterpolator()); }, 3, 0.5f, 0.5f},
      {"accel-decel 1", [] { return Curve(new Animation::AccelerateDecelerateInterpolator()); }, 3, 1.0f, 1.0f},
      {"anticipate", [] { return Curve(new Animation::AnticipateInterpolator(2.0f)); }, 4, 0.5f, -0.125f},
      {"overshoot", [] { return Curve(new Animation::OvershootInterpolator(2.0f)); }, 5, 0.5f, 1.125f},
      {"overshoot end", [] { return Curve(new Animation::OvershootInterpolator(2.0f)); }, 5, 1.0f, 1.0f},
      {"antic-over first half", [] { return Curve(new Animation::AnticipateOvershootInterpolator(2.0f)); }, 6, 0.25f,
       -0.0625f},
      // x = 0.5 takes the second branch, which meets the first there: 0.5 for
      // any tension; the end is 1.
      {"antic-over middle t=2", [] { return Curve(new Animation::AnticipateOvershootInterpolator(2.0f)); }, 6, 0.5f,
       0.5f},
      {"antic-over middle t=7", [] { return Curve(new Animation::AnticipateOvershootInterpolator(7.0f)); }, 6, 0.5f,
       0.5f},
      {"antic-over second half", [] { return Curve(new Animation::AnticipateOvershootInterpolator(2.0f)); }, 6, 0.75f,
       1.0625f},
      {"antic-over end", [] { return Curve(new Animation::AnticipateOvershootInterpolator(7.0f)); }, 6, 1.0f, 1.0f},
      {"bounce 0", [] { return Curve(new Animation::BounceInterpolator()); }, 7, 0.0f, 0.0f},
      {"bounce 1", [] { return Curve(new Animation::BounceInterpolator()); }, 7, 1.0f, bounceAtOne},
      {"cycle quarter", [] { return Curve(new Animation::CycleInterpolator(1.0f)); }, 9, 0.25f, 1.0f},
      {"cycle two", [] { return Curve(new Animation::CycleInterpolator(2.0f)); }, 9, 0.125f, 1.0f},
      {"dip 0", [] { return Curve(new Animation::DipInterpolator()); }, 10, 0.0f, 1.0f},
      {"dip 0.5", [] { return Curve(new Animation::DipInterpolator()); }, 10, 0.5f, 0.8f},
      {"dip 1", [] { return Curve(new Animation::DipInterpolator()); }, 10, 1.0f, 1.0f},
      {"sine", [] { return Curve(new Animation::SineInterpolator(2.0f, 1.0f, 0.0f, 0.5f)); }, 12, 0.5f, 2.5f},
      {"sine phase", [] { return Curve(new Animation::SineInterpolator(1.0f, 1.0f, 1.5707963f, 0.0f)); }, 12, 0.0f,
       1.0f},
      {"linear-bounce linear part", [] { return Curve(new Animation::LinearBounceInterpolator(0.5f)); }, 14, 0.25f,
       0.5f},
      {"linear-bounce end", [] { return Curve(new Animation::LinearBounceInterpolator(0.5f)); }, 14, 1.0f, bounceAtOne},
      {"linear-bounce split", [] { return Curve(new Animation::LinearBounceInterpolator(0.5f)); }, 14, 0.5f, 0.0f},
  };
  for (const CurveCase& c : cases) {
    SCOPED_TRACE(c.name);
    vitrel::SmartPtr<Interpolator> curve = c.make();
    EXPECT_EQ(c.type, curve->getType());
    EXPECT_NEAR(c.expected, curve->getInterpolation(c.x), 2e-6);
  }
}

TEST(AnimInterpolatorTest, SampledCubicBezierEndsAndFollowsTheCurve) {
  Animation::CubicBezierInterpolator curve(0.33f, 0.1f, 0.4f, 1.0f);
  EXPECT_EQ(0.0f, curve.getInterpolation(0.0f));
  EXPECT_EQ(1.0f, curve.getInterpolation(1.0f));
  EXPECT_EQ(0.0f, curve.getInterpolation(1e-9f));
  EXPECT_EQ(0.0f, curve.getInterpolation(-0.2f));
  EXPECT_EQ(1.0f, curve.getInterpolation(1.5f));
  float previous = 0.0f;
  for (int i = 1; i < 100; ++i) {
    const float x = i / 100.0f;
    SCOPED_TRACE(x);
    const float y = curve.getInterpolation(x);
    EXPECT_NEAR(BezierReferenceY(x, 0.33, 0.1, 0.4, 1.0), y, 2e-4);
    EXPECT_GE(y, previous);
    previous = y;
  }
  // A steep start: the slope at small t is below 0.001 for x1 = 0.0001, so
  // the first interval is bisected instead of Newton-stepped.
  Animation::CubicBezierInterpolator steep(0.0001f, 0.9f, 1.0f, 0.1f);
  for (float x : {5e-8f, 0.0005f, 0.02f, 0.3f, 0.7f, 0.95f}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(BezierReferenceY(x, 0.0001, 0.9, 1.0, 0.1), steep.getInterpolation(x), 5e-3);
  }
}

TEST(AnimInterpolatorTest, LinearCubicBezierReturnsTheInputEvenOutsideTheRange) {
  Animation::CubicBezierInterpolator curve(0.2f, 0.2f, 0.7f, 0.7f);
  for (float x : {-0.5f, 0.0f, 0.37f, 1.0f, 1.5f}) EXPECT_EQ(x, curve.getInterpolation(x));
}

TEST(AnimInterpolatorTest, UnitBezierSolvesForX) {
  Animation::UnitBezierInterpolator curve(0.0f, 0.0f, 0.3f, 1.0f);
  EXPECT_NEAR(0.0f, curve.getInterpolation(0.0f), 1e-6);
  EXPECT_NEAR(1.0f, curve.getInterpolation(1.0f), 1e-6);
  EXPECT_NEAR(0.0f, curve.getInterpolation(-1.0f), 1e-6);
  EXPECT_NEAR(1.0f, curve.getInterpolation(2.0f), 1e-6);
  for (int i = 1; i < 20; ++i) {
    const float x = i / 20.0f;
    SCOPED_TRACE(x);
    EXPECT_NEAR(BezierReferenceY(x, 0.0, 0.0, 0.3, 1.0), curve.getInterpolation(x), 1e-4);
  }
  // Control points that make the Newton slope vanish fall back to bisection.
  Animation::UnitBezierInterpolator flat(1.0f, 0.0f, 0.0f, 1.0f);
  for (float x : {0.1f, 0.5f, 0.9f}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(BezierReferenceY(x, 1.0, 0.0, 0.0, 1.0), flat.getInterpolation(x), 1e-3);
  }
}

TEST(AnimInterpolatorTest, TableCurveMatchesItsBezierAndEndsAtOne) {
  Animation::TableBezierInterpolator curve;
  const float* forward = curve.forwardTable();
  const float* inverse = curve.inverseTable();
  EXPECT_EQ(1.0f, forward[100]);
  EXPECT_EQ(1.0f, inverse[100]);
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(BezierReferenceY(i / 100.0, 0.175, 0.5, 0.35, 1.0), forward[i], 1e-4);
    // The inverse table swaps the roles of x and y.
    EXPECT_NEAR(BezierReferenceY(i / 100.0, 0.5, 0.175, 1.0, 0.35), inverse[i], 1e-4);
  }
  EXPECT_EQ(1.0f, curve.getInterpolation(1.0f));
  EXPECT_EQ(1.0f, curve.getInterpolation(3.0f));
  EXPECT_NEAR(forward[99] + 0.5f * (1.0f - forward[99]), curve.getInterpolation(0.995f), 1e-5);
  EXPECT_NEAR(forward[42], curve.getInterpolation(0.42f), 1e-5);
  // Below the range (callers clamp) the first entry is read, never memory
  // before the table.
  EXPECT_EQ(forward[0], curve.getInterpolation(-0.5f));
  EXPECT_EQ(forward[0], curve.getInterpolation(NAN));
}

TEST(AnimInterpolatorTest, FactoryKnowsOnlyTheMapCurves) {
  for (int32_t type : {0, 1, 5, 8, 11, 13, 14}) {
    SCOPED_TRACE(type);
    vitrel::SmartPtr<Interpolator> curve = Animation::createInterpolator(type);
    ASSERT_TRUE(curve);
    EXPECT_EQ(type, curve->getType());
    EXPECT_EQ(vitrel::kRefCountBias, curve->GetRefCount());
  }
  for (int32_t type : {-1, 2, 3, 4, 6, 7, 9, 10, 12, 15, 2003}) {
    SCOPED_TRACE(type);
    EXPECT_FALSE(Animation::createInterpolator(type));
  }
  // The parameters the map uses.
  EXPECT_NEAR(1.125f, Animation::createInterpolator(5)->getInterpolation(0.5f), 1e-6);
  Animation::CubicBezierInterpolator ease(0.33f, 0.1f, 0.4f, 1.0f);
  EXPECT_EQ(ease.getInterpolation(0.37f), Animation::createInterpolator(8)->getInterpolation(0.37f));
  Animation::UnitBezierInterpolator out(0.0f, 0.0f, 0.3f, 1.0f);
  EXPECT_EQ(out.getInterpolation(0.37f), Animation::createInterpolator(11)->getInterpolation(0.37f));
  EXPECT_NEAR(0.5f, Animation::createInterpolator(14)->getInterpolation(0.25f), 1e-6);
  // The fly-to curve eases through the map's cubic Bezier until it has a path.
  vitrel::SmartPtr<Interpolator> flyTo = Animation::createInterpolator(13);
  EXPECT_EQ(ease.getInterpolation(0.37f), flyTo->getInterpolation(0.37f));
  auto* fly = static_cast<Animation::FlyToInterpolator*>(flyTo.Get());
  ASSERT_NE(nullptr, fly->getInner());
  EXPECT_EQ(8, fly->getInner()->getType());
  EXPECT_FALSE(fly->hasPathParams());
}

// A same-centre path zooming out by two levels: w(s) = exp(-s), S = ln 4, so
// log2(1 / w) = 2 p and the zoom channel follows the eased progress.
Animation::FlyToPathParams AnimFlyToZoomOut(int32_t channel, int32_t mode) {
  Animation::FlyToPathParams path;
  path.sameCenter = true;
  path.w0 = 1.0;
  path.w1 = 0.25;
  path.rho = 1.0;
  path.rho2 = 1.0;
  path.S = log(4.0);
  path.channel = channel;
  path.mode = mode;
  path.z0 = 10.0;
  path.z1 = 12.0;
  path.zmin = 0.0;
  path.positionDivisor = 2.0;
  path.zoomDivisor = 1.0;
  return path;
}

TEST(AnimInterpolatorTest, FlyToZoomChannelByMode) {
  Animation::FlyToInterpolator fly(nullptr);
  EXPECT_EQ(0.3f, fly.getInterpolation(0.3f));  // no path yet

  fly.setPathParams(AnimFlyToZoomOut(Animation::kFlyToChannelZoom, 2));
  ASSERT_TRUE(fly.hasPathParams());
  for (float x : {0.0f, 0.25f, 0.5f, 1.0f}) EXPECT_NEAR(x, fly.getInterpolation(x), 1e-5) << x;

  // Mode 4 never goes below level 18.01.
  fly.setPathParams(AnimFlyToZoomOut(Animation::kFlyToChannelZoom, 4));
  EXPECT_NEAR((18.01 - 10.0) / 2.0, fly.getInterpolation(0.5f), 1e-5);

  // Mode 1 lifts a zoom below 3 to 3.0001 when the lower bound is at least 3.
  Animation::FlyToPathParams low = AnimFlyToZoomOut(Animation::kFlyToChannelZoom, 1);
  low.z0 = 1.0;
  low.z1 = 2.0;
  low.zmin = 3.0;
  fly.setPathParams(low);
  EXPECT_NEAR(2.0001, fly.getInterpolation(0.25f), 1e-5);

  // Equal start and end zoom: the plain offset (the zoom track adds it).
  Animation::FlyToPathParams same = AnimFlyToZoomOut(Animation::kFlyToChannelZoom, 1);
  same.z1 = same.z0;
  fly.setPathParams(same);
  EXPECT_NEAR(2.0, fly.getInterpolation(1.0f), 1e-5);
  EXPECT_NEAR(1.0, fly.getInterpolation(0.5f), 1e-5);

  // A path that overflows gives NaN: the end zoom is taken.
  Animation::FlyToPathParams broken = AnimFlyToZoomOut(Animation::kFlyToChannelZoom, 1);
  broken.sameCenter = false;
  broken.r0 = 1000.0;
  fly.setPathParams(broken);
  EXPECT_NEAR(1.0, fly.getInterpolation(0.5f), 1e-6);

  // A channel other than position or zoom returns the eased progress.
  fly.setPathParams(AnimFlyToZoomOut(7, 1));
  EXPECT_EQ(0.4f, fly.getInterpolation(0.4f));
}

TEST(AnimInterpolatorTest, FlyToPositionChannel) {
  Animation::FlyToInterpolator fly(nullptr);
  // Same centre: no way to go until the end.
  fly.setPathParams(AnimFlyToZoomOut(Animation::kFlyToChannelPosition, 1));
  EXPECT_EQ(0.0f, fly.getInterpolation(0.5f));
  EXPECT_EQ(1.0f, fly.getInterpolation(1.0f));
  // Outside mode 1 the base is divided by the position divisor.
  fly.setPathParams(AnimFlyToZoomOut(Animation::kFlyToChannelPosition, 2));
  EXPECT_NEAR(0.5f, fly.getInterpolation(1.0f), 1e-6);
  // Mode 3 zooming in raises it to the power 1.5.
  fly.setPathParams(AnimFlyToZoomOut(Animation::kFlyToChannelPosition, 3));
  EXPECT_NEAR(pow(0.5, 1.5), fly.getInterpolation(1.0f), 1e-6);

  // A real path starts at 0 and is monotonic up to 1.
  Animation::FlyToPathParams path;
  path.channel = Animation::kFlyToChannelPosition;
  path.mode = 1;
  path.w0 = 1.0;
  path.w1 = 1.0;
  path.rho = 1.42;
  path.rho2 = path.rho * path.rho;
  path.r0 = -0.7;
  const double r1 = 0.7;
  path.S = (r1 - path.r0) / path.rho;
  path.u1 = (cosh(path.r0) * tanh(path.rho * path.S + path.r0) - sinh(path.r0)) * path.w0 / path.rho2;
  fly.setPathParams(path);
  float previous = -1.0f;
  for (int i = 0; i <= 10; ++i) {
    const float u = fly.getInterpolation(i / 10.0f);
    EXPECT_GT(u, previous);
    previous = u;
  }
  EXPECT_NEAR(0.0f, fly.getInterpolation(0.0f), 1e-6);
  EXPECT_NEAR(1.0f, fly.getInterpolation(0.999999f), 1e-4);
}

}  // namespace
