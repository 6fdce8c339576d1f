// Easing curves: map the linear progress of a timed animation (0 to 1) to the
// eased progress used to interpolate its values. One small reference-counted
// object per curve, identified by its type id; camera, template and overlay
// animations share the classes and the ids.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"

namespace Animation {

// Curve type ids.
enum InterpolatorType : int32_t {
  kInterpolatorLinear = 0,
  kInterpolatorTableBezier = 1,
  kInterpolatorAccelerate = 2,
  kInterpolatorAccelerateDecelerate = 3,
  kInterpolatorAnticipate = 4,
  kInterpolatorOvershoot = 5,
  kInterpolatorAnticipateOvershoot = 6,
  kInterpolatorBounce = 7,
  kInterpolatorCubicBezier = 8,
  kInterpolatorCycle = 9,
  kInterpolatorDip = 10,
  kInterpolatorUnitBezier = 11,
  kInterpolatorSine = 12,
  kInterpolatorFlyTo = 13,
  kInterpolatorLinearBounce = 14,
};

class Interpolator : public vitrel::RefCounted {
 public:
  Interpolator() = default;
  ~Interpolator() override {}
  Interpolator(const Interpolator&) = delete;
  Interpolator& operator=(const Interpolator&) = delete;

  virtual int32_t getType() const = 0;
  // The eased value for the progress x.
  virtual float getInterpolation(float x) const = 0;
};

// The bounce shape shared by types 7 and 14.
float BounceValue(float t);

// A curve of type `kType` shaped by one value: a factor, a tension, a cycle
// count or a split point, as the kind says.
template <InterpolatorType kType>
class ShapedInterpolator : public Interpolator {
 public:
  int32_t getType() const override { return kType; }

 protected:
  explicit ShapedInterpolator(float shape) : m_shape(shape) {}

  float m_shape;
};

class LinearInterpolator : public Interpolator {
 public:
  int32_t getType() const override { return kInterpolatorLinear; }
  float getInterpolation(float x) const override { return x; }
};

// A cubic Bezier ((0.175, 0.5), (0.35, 1.0)) tabulated at construction in
// steps of 0.01; evaluation interpolates the forward table.
class TableBezierInterpolator : public Interpolator {
 public:
  static constexpr int kTableSize = 101;
  TableBezierInterpolator();
  int32_t getType() const override { return kInterpolatorTableBezier; }
  float getInterpolation(float x) const override;
  const float* forwardTable() const { return m_forward; }
  const float* inverseTable() const { return m_inverse; }

 private:
  float m_forward[kTableSize];
  float m_inverse[kTableSize];
};

// pow(x, 2 f).
class AccelerateInterpolator : public ShapedInterpolator<kInterpolatorAccelerate> {
 public:
  explicit AccelerateInterpolator(float factor = 1.0f) : ShapedInterpolator(factor) {}
  float getInterpolation(float x) const override;
};

// cos((x + 1) pi) / 2 + 1/2.
class AccelerateDecelerateInterpolator : public Interpolator {
 public:
  int32_t getType() const override { return kInterpolatorAccelerateDecelerate; }
  float getInterpolation(float x) const override;
};

// Starts backwards, then flings forward.
class AnticipateInterpolator : public ShapedInterpolator<kInterpolatorAnticipate> {
 public:
  explicit AnticipateInterpolator(float tension = 2.0f) : ShapedInterpolator(tension) {}
  float getInterpolation(float x) const override;
};

// Flings past the end, then comes back.
class OvershootInterpolator : public ShapedInterpolator<kInterpolatorOvershoot> {
 public:
  explicit OvershootInterpolator(float tension = 2.0f) : ShapedInterpolator(tension) {}
  float getInterpolation(float x) const override;
};

class AnticipateOvershootInterpolator : public ShapedInterpolator<kInterpolatorAnticipateOvershoot> {
 public:
  explicit AnticipateOvershootInterpolator(float tension = 2.0f) : ShapedInterpolator(tension) {}
  float getInterpolation(float x) const override;
};

class BounceInterpolator : public Interpolator {
 public:
  int32_t getType() const override { return kInterpolatorBounce; }
  float getInterpolation(float x) const override { return BounceValue(x); }
};

// A cubic Bezier from (0, 0) to (1, 1) with the control points (x1, y1) and
// (x2, y2), solved through an 11-entry sample table with Newton steps or
// bisection.
class CubicBezierInterpolator : public Interpolator {
 public:
  static constexpr int kSampleCount = 11;
  CubicBezierInterpolator(float x1, float y1, float x2, float y2);
  int32_t getType() const override { return kInterpolatorCubicBezier; }
  float getInterpolation(float x) const override;

 private:
  double curveX(double t) const;
  double curveY(double t) const;
  double slopeX(double t) const;

  float m_x1;
  float m_y1;
  float m_x2;
  float m_y2;
  float m_samples[kSampleCount];
  bool m_linear;
};

// sin(2 c pi x).
class CycleInterpolator : public ShapedInterpolator<kInterpolatorCycle> {
 public:
  explicit CycleInterpolator(float cycles = 1.0f) : ShapedInterpolator(cycles) {}
  float getInterpolation(float x) const override;
};

// 1 at both ends, 0.8 in the middle.
class DipInterpolator : public Interpolator {
 public:
  int32_t getType() const override { return kInterpolatorDip; }
  float getInterpolation(float x) const override;
};

// A cubic Bezier from its polynomial coefficients, solved for x with Newton
// steps and a bisection fallback.
class UnitBezierInterpolator : public Interpolator {
 public:
  UnitBezierInterpolator(float x1, float y1, float x2, float y2);
  int32_t getType() const override { return kInterpolatorUnitBezier; }
  float getInterpolation(float x) const override;

 private:
  float solveCurveX(float x) const;
  float sampleX(float t) const { return ((m_ax * t + m_bx) * t + m_cx) * t; }
  float sampleY(float t) const { return ((m_ay * t + m_by) * t + m_cy) * t; }
  float sampleDerivativeX(float t) const { return (3.0f * m_ax * t + 2.0f * m_bx) * t + m_cx; }

  float m_ax;
  float m_bx;
  float m_cx;
  float m_ay;
  float m_by;
  float m_cy;
};

// a sin(b pi x + c) + d.
class SineInterpolator : public Interpolator {
 public:
  SineInterpolator(float a, float b, float c, float d) : m_a(a), m_b(b), m_c(c), m_d(d) {}
  int32_t getType() const override { return kInterpolatorSine; }
  float getInterpolation(float x) const override;

 private:
  float m_a;
  float m_b;
  float m_c;
  float m_d;
};

// Parameters of a smooth zoom-and-pan path (van Wijk and Nuij), computed by
// the camera animation that flies between two views.
struct FlyToPathParams {
  double w0 = 0.0;  // start width
  double w1 = 0.0;  // end width
  double r0 = 0.0;
  double u1 = 0.0;  // path length
  double rho = 0.0;
  double rho2 = 0.0;
  bool sameCenter = false;
  double S = 0.0;  // total path parameter
  double positionDivisor = 1.0;
  double zoomDivisor = 1.0;
  int32_t channel = 0;  // 1 position, 2 zoom
  int32_t mode = 0;     // 1 to 4
  double z0 = 0.0;      // start zoom
  double z1 = 0.0;      // end zoom
  double zmin = 0.0;    // lower zoom bound
};

enum FlyToChannel : int32_t {
  kFlyToChannelPosition = 1,
  kFlyToChannelZoom = 2,
};

// Eases through an inner curve, then maps the eased progress onto the fly-to
// path of one channel: the fraction of the way for the position, the zoom
// offset (as a fraction of z1 - z0, or the plain offset when the zooms are
// equal) for the zoom.
class FlyToInterpolator : public Interpolator {
 public:
  // Takes a reference to `inner` (may be null: the progress is used as is).
  explicit FlyToInterpolator(Interpolator* inner);
  int32_t getType() const override { return kInterpolatorFlyTo; }
  float getInterpolation(float x) const override;

  void setPathParams(const FlyToPathParams& params);
  bool hasPathParams() const { return m_hasPath; }
  const FlyToPathParams& getPathParams() const { return m_path; }
  Interpolator* getInner() const { return m_inner.Get(); }

 private:
  double width(double s) const;
  double position(double s) const;

  vitrel::SmartPtr<Interpolator> m_inner;
  FlyToPathParams m_path;
  bool m_hasPath = false;
};

// Linear up to the split, then a bounce.
class LinearBounceInterpolator : public ShapedInterpolator<kInterpolatorLinearBounce> {
 public:
  explicit LinearBounceInterpolator(float split = 0.5f) : ShapedInterpolator(split) {}
  float getInterpolation(float x) const override;
};

// The curve of `type` with the parameters the map and template animations
// use; null for a type outside 0, 1, 5, 8, 11, 13, 14 (callers then ease
// linearly).
vitrel::SmartPtr<Interpolator> createInterpolator(int32_t type);

}  // namespace Animation
