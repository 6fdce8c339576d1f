/*
 * Turns linear progress into eased progress, by closed formulas for the simple curves and by root
 * finding for the Bezier ones. Progress is the x coordinate of a Bezier, so its parameter t must
 * be found from x(t) = x before y(t) can be read. One class does this solving once at construction
 * and then only reads a table, another stores coarse samples as starting guesses, and a third
 * starts from x itself on each call. The fly-to curve eases first and then maps the result onto a
 * camera path, which has to be set beforehand. Evaluation changes no state, and results may leave
 * 0 to 1.
 */
#include "map_modules/base_api/animation/interpolator.h"

#include <math.h>

#include <algorithm>

namespace Animation {

namespace {

constexpr double kInterpPi = 3.1415926535898;
constexpr double kInterpEpsilon = 1e-8;

// The table curve's cubic Bezier, control points (0.175, 0.5), (0.35, 1.0).
double InterpTableCurveX(double g) {
  const double h = 1.0 - g;
  return 3.0 * g * h * h * 0.175 + 3.0 * g * g * h * 0.35 + g * g * g;
}
double InterpTableCurveY(double g) {
  const double h = 1.0 - g;
  return 3.0 * g * h * h * 0.5 + 3.0 * g * g * h * 1.0 + g * g * g;
}

// The parameter in [*lo, 1] at which curve(g) is within 1e-5 of c, found by
// bisection; *lo keeps the lower bound for the next (larger) c.
template <class Curve>
double InterpTableSolve(Curve curve, double c, double* lo) {
  double a = *lo;
  double b = 1.0;
  double g = (a + b) * 0.5;
  for (int round = 0; round < 64; ++round) {
    const double v = curve(g);
    if (fabs(v - c) < 1e-5) break;
    if (v < c) {
      a = g;
    } else {
      b = g;
    }
    g = (a + b) * 0.5;
  }
  *lo = a;
  return g;
}

// Coefficients of the sampled Bezier over the control values (a1, a2).
double InterpBezierA(double a1, double a2) { return 1.0 - 3.0 * a2 + 3.0 * a1; }
double InterpBezierB(double a1, double a2) { return 3.0 * a2 - 6.0 * a1; }
double InterpBezierC(double a1) { return 3.0 * a1; }
double InterpBezierCurve(double t, double a1, double a2) {
  return ((InterpBezierA(a1, a2) * t + InterpBezierB(a1, a2)) * t + InterpBezierC(a1)) * t;
}

}  // namespace

// Four parabolas of equal steepness, joined where neighbours nearly agree: at the first seam both
// give about 1.0. The scale 1.1226 makes t = 1 land at 1.1226 - 1.0435 = 0.0791 in the last one,
// so the result is 8 * 0.0791^2 + 0.95, about 1.
float BounceValue(float t) {
  t *= 1.1226f;
  if (t < 0.3535f) return 8.0f * t * t;
  if (t < 0.7408f) {
    const float u = t - 0.54719f;
    return 8.0f * u * u + 0.7f;
  }
  if (t < 0.9644f) {
    const float u = t - 0.8526f;
    return 8.0f * u * u + 0.9f;
  }
  const float u = t - 1.0435f;
  return 8.0f * u * u + 0.95f;
}

// ---------------------------------------------------------------------------

TableBezierInterpolator::TableBezierInterpolator() {
  double forwardLo = 0.0;
  double inverseLo = 0.0;
  // Both tables are filled in rising order of c, each with its own lower bound, because the x and
  // y curves reach c at different parameters. The solver stops within 1e-5, so entry 0 is about
  // 0.00002, not exactly 0.
  for (int i = 0; i < kTableSize - 1; ++i) {
    const double c = i / 100.0;
    const double g = InterpTableSolve(InterpTableCurveX, c, &forwardLo);
    m_forward[i] = static_cast<float>(InterpTableCurveY(g));
    const double h = InterpTableSolve(InterpTableCurveY, c, &inverseLo);
    m_inverse[i] = static_cast<float>(InterpTableCurveX(h));
  }
  // The end is set directly rather than solved, so the tables close on exactly 1.
  m_forward[kTableSize - 1] = 1.0f;
  m_inverse[kTableSize - 1] = 1.0f;
}

float TableBezierInterpolator::getInterpolation(float x) const {
  // Progress is clamped by the callers; anything below 0 (or NaN) reads the
  // first entry instead of indexing before the table.
  if (!(x >= 0.0f)) return m_forward[0];
  if (x >= 1.0f) return 1.0f;
  const int k = static_cast<int>(x * 100.0f);
  // Just below 1 the float product can round up to 100, and entry k + 1 would then lie past the
  // table.
  if (k > 99) return 1.0f;
  const float x0 = k / 100.0f;
  const float f = (x - x0) * 100.0f;
  return m_forward[k] + (m_forward[k + 1] - m_forward[k]) * f;
}

float AccelerateInterpolator::getInterpolation(float x) const {
  return static_cast<float>(pow(static_cast<double>(x), 2.0 * static_cast<double>(m_shape)));
}

float AccelerateDecelerateInterpolator::getInterpolation(float x) const {
  const float angle = static_cast<float>((static_cast<double>(x) + 1.0) * kInterpPi);
  return static_cast<float>(cos(static_cast<double>(angle)) * 0.5 + 0.5);
}

float AnticipateInterpolator::getInterpolation(float x) const { return x * x * ((m_shape + 1.0f) * x - m_shape); }

// The anticipate curve turned by half a turn, 1 - f(1 - x): with tension 2, x = 0.5 gives 1.125.
float OvershootInterpolator::getInterpolation(float x) const {
  const float u = x - 1.0f;
  return u * u * ((m_shape + 1.0f) * u + m_shape) + 1.0f;
}

float AnticipateOvershootInterpolator::getInterpolation(float x) const {
  const float t = m_shape;
  // Each half runs on its own doubled time. Both formulas give 0.5 at x = 0.5 whatever the
  // tension, so the halves join.
  if (x < 0.5f) {
    const float u = 2.0f * x;
    return 0.5f * u * u * ((t + 1.0f) * u - t);
  }
  const float u = 2.0f * x - 2.0f;
  return 0.5f * (u * u * ((t + 1.0f) * u + t) + 2.0f);
}

// ---------------------------------------------------------------------------

CubicBezierInterpolator::CubicBezierInterpolator(float x1, float y1, float x2, float y2)
    : m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2), m_samples{}, m_linear(false) {
  // With y1 = x1 and y2 = x2 both coordinates follow the same polynomial, so y equals x. The
  // samples then stay zero, and evaluation must return before reading them.
  m_linear =
      fabs(static_cast<double>(y1) - x1) <= kInterpEpsilon && fabs(static_cast<double>(y2) - x2) <= kInterpEpsilon;
  if (!m_linear) {
    for (int i = 0; i < kSampleCount; ++i) m_samples[i] = static_cast<float>(curveX(i * 0.1));
  }
}

double CubicBezierInterpolator::curveX(double t) const { return InterpBezierCurve(t, m_x1, m_x2); }

double CubicBezierInterpolator::curveY(double t) const { return InterpBezierCurve(t, m_y1, m_y2); }

double CubicBezierInterpolator::slopeX(double t) const {
  return 3.0 * InterpBezierA(m_x1, m_x2) * t * t + 2.0 * InterpBezierB(m_x1, m_x2) * t + InterpBezierC(m_x1);
}

float CubicBezierInterpolator::getInterpolation(float x) const {
  if (m_linear) return x;
  if (x < 0.0f || fabs(static_cast<double>(x)) <= kInterpEpsilon) return 0.0f;
  if (x > 1.0f || fabs(1.0 - static_cast<double>(x)) <= kInterpEpsilon) return 1.0f;

  // The sample interval that holds x.
  double start = 0.0;
  int k = 1;
  // Stops at the last sample at the latest, so j + 1 stays inside the table.
  for (; k < kSampleCount - 1 && m_samples[k] <= x; ++k) start += 0.1;
  const int j = k - 1;
  const double span = static_cast<double>(m_samples[j + 1]) - m_samples[j];
  double t = start;
  // First guess by linear interpolation between samples. For (0.33, 0.1, 0.4, 1.0) and x = 0.5 the
  // samples 0.484 and 0.582 enclose x, so t starts near 0.6165.
  if (span != 0.0) t = start + 0.1 * (static_cast<double>(x) - m_samples[j]) / span;

  // The slope at the guess picks the solver: Newton divides by it, so a small slope uses bisection
  // within the sample interval instead. If it is practically zero, the guess is kept.
  const double slope = slopeX(t);
  if (slope >= 0.001) {
    for (int i = 0; i < 4; ++i) {
      const double s = slopeX(t);
      if (fabs(s) <= kInterpEpsilon) break;
      t -= (curveX(t) - x) / s;
    }
  } else if (fabs(slope) > kInterpEpsilon) {
    double lo = start;
    double hi = start + 0.1;
    for (int i = 0; i < 10; ++i) {
      t = lo + (hi - lo) * 0.5;
      const double v = curveX(t);
      if (fabs(v - x) <= 1e-7) break;
      if (v > x) {
        hi = t;
      } else {
        lo = t;
      }
    }
  }
  return static_cast<float>(curveY(t));
}

float CycleInterpolator::getInterpolation(float x) const {
  const float arg = static_cast<float>(2.0 * m_shape * kInterpPi * x);
  return static_cast<float>(sin(static_cast<double>(arg)));
}

float DipInterpolator::getInterpolation(float x) const {
  const float u = 2.0f * x - 1.0f;
  return 0.8f + 0.2f * u * u;
}

// ---------------------------------------------------------------------------

UnitBezierInterpolator::UnitBezierInterpolator(float x1, float y1, float x2, float y2) {
  m_cx = 3.0f * x1;
  m_bx = 3.0f * (x2 - x1) - m_cx;
  // The three coefficients sum to 1, which puts the curve at 1 for t = 1; the missing constant
  // term puts it at 0 for t = 0.
  m_ax = 1.0f - m_cx - m_bx;
  m_cy = 3.0f * y1;
  m_by = 3.0f * (y2 - y1) - m_cy;
  m_ay = 1.0f - m_cy - m_by;
}

float UnitBezierInterpolator::solveCurveX(float x) const {
  if (x < 0.0f) return 0.0f;
  if (x > 1.0f) return 1.0f;
  float t = x;
  for (int i = 0; i < 8; ++i) {
    const float err = sampleX(t) - x;
    if (fabsf(err) < 1e-7f) return t;
    const float d = sampleDerivativeX(t);
    if (fabsf(d) < 1e-6f) break;
    t -= err / d;
  }
  float lo = 0.0f;
  float hi = 1.0f;
  // Newton may have stepped far from the root, so bisection restarts from x with the full range
  // instead of the last t.
  t = x;
  for (int i = 0; i < 20; ++i) {
    const float v = sampleX(t);
    if (fabsf(v - x) < 1e-7f) return t;
    if (v < x) {
      lo = t;
    } else {
      hi = t;
    }
    t = lo + (hi - lo) * 0.5f;
  }
  return t;
}

float UnitBezierInterpolator::getInterpolation(float x) const { return sampleY(solveCurveX(x)); }

float SineInterpolator::getInterpolation(float x) const {
  const float arg = static_cast<float>(m_b * kInterpPi * x + m_c);
  return static_cast<float>(m_a * sin(static_cast<double>(arg)) + m_d);
}

float LinearBounceInterpolator::getInterpolation(float x) const {
  // Each part is rescaled to its own 0 to 1. With a split of 0.5, x = 0.25 gives 0.5, and x = 0.75
  // enters the bounce at 0.5, giving about 0.70.
  if (x < m_shape) return x / m_shape;
  return BounceValue((x - m_shape) / (1.0f - m_shape));
}

// ---------------------------------------------------------------------------

FlyToInterpolator::FlyToInterpolator(Interpolator* inner) : m_inner(inner) {}

void FlyToInterpolator::setPathParams(const FlyToPathParams& params) {
  m_path = params;
  m_hasPath = true;
}

// View width relative to the start width, hence 1 at s = 0. For equal centres it is a plain
// exponential, shrinking when w1 < w0.
double FlyToInterpolator::width(double s) const {
  if (m_path.sameCenter) {
    const double sign = m_path.w1 < m_path.w0 ? -1.0 : 1.0;
    return exp(sign * m_path.rho * s);
  }
  return cosh(m_path.r0) / cosh(m_path.rho * s + m_path.r0);
}

// Fraction of the path length u1 covered at s, 0 at s = 0. Equal centres return early, which also
// avoids dividing by a zero length.
double FlyToInterpolator::position(double s) const {
  if (m_path.sameCenter) return 0.0;
  return (cosh(m_path.r0) * tanh(m_path.rho * s + m_path.r0) - sinh(m_path.r0)) * m_path.w0 / m_path.rho2 / m_path.u1;
}

float FlyToInterpolator::getInterpolation(float x) const {
  const float p = m_inner ? m_inner->getInterpolation(x) : x;
  if (!m_hasPath) return p;
  const double s = m_path.S * p;

  if (m_path.channel == kFlyToChannelPosition) {
    // Full progress gives exactly 1 instead of the rounded path formula; outside mode 1 the
    // divisor still applies afterwards.
    double base = fabs(1.0 - static_cast<double>(p)) <= kInterpEpsilon ? 1.0 : position(s);
    if (m_path.mode != 1) base /= m_path.positionDivisor;
    if (m_path.mode == 3 && m_path.z1 > m_path.z0) {
      // A negative base has no real power of 1.5, so it becomes 0. The power delays the pan while
      // zooming in: 0.25 becomes 0.125.
      base = (base < 0.0 || fabs(base) <= kInterpEpsilon) ? 0.0 : pow(base, 1.5);
    }
    return static_cast<float>(base);
  }
  if (m_path.channel != kFlyToChannelZoom) return p;

  // Zoom levels are powers of two: a view twice as wide gives k = -1, one level out.
  double k = log2(1.0 / width(s));
  double z = 0.0;
  switch (m_path.mode) {
    case 1:
      z = m_path.z0 + k;
      if (z < 3.0 && m_path.zmin >= 3.0) z = 3.0001;
      break;
    case 2:
      z = std::max(m_path.z0 + k, m_path.zmin);
      break;
    case 3:
      if (m_path.z1 > m_path.z0 && !m_path.sameCenter) {
        // Before the widest point of the path the start zoom is held. For a negative r0 the sum
        // below is 0 at that point, since k is then -log2(cosh(r0)), so the zoom-in begins without
        // a jump.
        if (m_path.rho * s + m_path.r0 < 0.0) {
          k = 0.0;
        } else {
          k = (fabs(log2(1.0 / cosh(m_path.r0))) + k) / m_path.zoomDivisor * (m_path.z1 - m_path.z0);
        }
      }
      z = std::max(m_path.z0 + k, m_path.zmin);
      break;
    case 4:
      z = m_path.z0 + k;
      if (z < 18.01) z = 18.01;
      break;
    default:
      z = m_path.z0 + k;
      break;
  }
  // Tested after the switch because a NaN passes through the lower bounds above: its comparisons
  // are false.
  if (isnan(z)) z = m_path.z1;
  const double span = m_path.z1 - m_path.z0;
  // Equal zooms leave no span to divide by, so the caller gets levels instead of a fraction.
  // Otherwise z0 = 10, z1 = 14 and z = 9 give -0.25, a dip below the start.
  if (fabs(span) <= kInterpEpsilon) return static_cast<float>(z - m_path.z0);
  return static_cast<float>((z - m_path.z0) / span);
}

// ---------------------------------------------------------------------------

vitrel::SmartPtr<Interpolator> createInterpolator(int32_t type) {
  switch (type) {
    case kInterpolatorLinear:
      return vitrel::MakeSmart<LinearInterpolator>();
    case kInterpolatorTableBezier:
      return vitrel::MakeSmart<TableBezierInterpolator>();
    case kInterpolatorOvershoot:
      return vitrel::MakeSmart<OvershootInterpolator>(2.0f);
    case kInterpolatorCubicBezier:
      return vitrel::MakeSmart<CubicBezierInterpolator>(0.33f, 0.1f, 0.4f, 1.0f);
    case kInterpolatorUnitBezier:
      return vitrel::MakeSmart<UnitBezierInterpolator>(0.0f, 0.0f, 0.3f, 1.0f);
    case kInterpolatorFlyTo: {
      vitrel::SmartPtr<Interpolator> inner = vitrel::MakeSmart<CubicBezierInterpolator>(0.33f, 0.1f, 0.4f, 1.0f);
      // The new curve holds its own reference to the inner one, which therefore outlives the local
      // pointer. Until path parameters are set it eases exactly like that inner curve.
      return vitrel::MakeSmart<FlyToInterpolator>(inner.Get());
    }
    case kInterpolatorLinearBounce:
      return vitrel::MakeSmart<LinearBounceInterpolator>(0.5f);
    default:
      return nullptr;
  }
}

}  // namespace Animation
