// The junction camera's posture: it rests on one of the junction's camera
// keys or glides along the guided route to the last key, driven by the
// advance event (4). The data service makes one posture, hands it each
// junction (SetData), steps it once per logic frame (Update) and forwards
// the posture events; the posture fits the service's camera and writes the
// matrices into the view parameters.
//
// States: 1 start, 2 glide to the last key, 3 hold. The glide's clock is
// injectable.
#pragma once

#include <stdint.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "junction/vector_cross_types.h"

class CrossViewService;

// A millisecond clock.
using CrossClock = std::function<int64_t()>;
// The steady clock in milliseconds.
int64_t CrossSteadyMillis();

inline constexpr int32_t kCrossStateNone = 0;
inline constexpr int32_t kCrossStateStart = 1;
inline constexpr int32_t kCrossStateAnimate = 2;
inline constexpr int32_t kCrossStateHold = 3;
// Show types of the posture (not those of CrossViewParams).
inline constexpr int32_t kPostureShowNone = 0;
inline constexpr int32_t kPostureShowDynamic = 1;
inline constexpr int32_t kPostureShowStatic = 2;
// The posture event that starts (or ends) the glide.
inline constexpr int32_t kCrossPostureEventAdvance = 4;
inline constexpr int64_t kCrossGlideMillis = 1660;
inline constexpr int64_t kCrossFadeMillis = 500;
// Statistics category of the junction view.
inline constexpr int32_t kCrossStatisticsMainType = 12;
inline constexpr int32_t kCrossStatisticsSubType = 10;

// A linear 0-to-1 animation over a duration on a clock.
class VectorCrossLinearAnimation {
 public:
  VectorCrossLinearAnimation(int64_t durationMillis, CrossClock clock)
      : duration_(durationMillis), clock_(std::move(clock)) {}
  // Starts from 0 at the clock's present time.
  void Restart();
  void Stop() { running_ = false; }
  // The value at the present time (1 after the duration).
  float Step();
  bool IsFinished() const;
  float GetValue() const { return value_; }

 private:
  int64_t duration_;
  CrossClock clock_;
  int64_t start_ = 0;
  bool running_ = false;
  float value_ = 0.0f;
};

class VectorCrossPostureImpl {
 public:
  explicit VectorCrossPostureImpl(CrossViewService* service);
  virtual ~VectorCrossPostureImpl();
  VectorCrossPostureImpl(const VectorCrossPostureImpl&) = delete;
  VectorCrossPostureImpl& operator=(const VectorCrossPostureImpl&) = delete;

  virtual void Reset();
  virtual void SetData(VectorCrossOverlayData* overlay, CrossViewParams* params);
  virtual void Update() = 0;
  virtual void SetViewPostureEvent(int32_t event) = 0;
  virtual void RequestRefresh() { refreshRequested_ = true; }
  virtual int32_t GetCrossIndex() const { return crossIndex_; }
  virtual float GetRouteDistance();
  float GetAngle() const { return angle_; }
  float GetPitch() const { return pitch_; }
  virtual void MoveAlongRoute(int32_t key, double value) = 0;

  // Under the service's mutex.
  void SetActionState(int32_t state);
  int32_t GetState() const { return state_; }
  int32_t GetShowType() const { return showType_; }
  bool IsAnimatingToLastKey() const { return animating_ && state_ == kCrossStateAnimate; }
  // The point `distance` (world units) ahead of sample `start`: false when
  // it is off the route.
  bool PointAtDistance(int32_t start, double distance, double out[3], int32_t* index) const;
  const double* GetCentre() const { return centre_; }
  const double* GetBounds() const { return bounds_; }
  float GetFov() const { return fov_; }
  float GetCameraHeight() const { return cameraHeight_; }

  // Per route point: distance, normalised distance, heading (degrees).
  std::vector<std::array<double, 3>> routeSamples;

 protected:
  void CalculateGuideRouteInfo();
  // Foot point of (x, y) on the route: segment, fraction.
  bool ProjectOntoRoute(double x, double y, int32_t* segment, double* fraction) const;
  void ApplyCamera();
  // Records the statistics event with up to two integer keys when the
  // junction view's category is enabled.
  static void Track(const char* key1, int64_t value1, const char* key2 = nullptr, int64_t value2 = 0);

  CrossViewService* service_;
  VectorCrossOverlayData* overlay_ = nullptr;
  CrossViewParams* params_ = nullptr;
  std::vector<std::array<double, 3>> routePoints_;
  std::vector<float> keyPositions_;
  float unitProgress_ = 0.0f;
  int32_t showType_ = kPostureShowNone;
  int32_t state_ = kCrossStateNone;
  bool stateEntered_ = false;
  double bounds_[4] = {};
  double centre_[2] = {};
  float angle_ = 0.0f, fov_ = 0.0f, pitch_ = 0.0f, cameraHeight_ = 0.0f;
  double startBounds_[4] = {};
  double startCentre_[2] = {};
  float startAngle_ = 0.0f, startFov_ = 0.0f, startPitch_ = 0.0f, startCameraHeight_ = 0.0f;
  bool refreshRequested_ = false;
  bool animating_ = false;
  int32_t routeSegment_ = 0;
  double routeFraction_ = 0.0;
  float startProgress_ = 0.0f, midProgress_ = 0.0f, endProgress_ = 0.0f;
  int32_t crossIndex_ = -1;
  bool advanceRequested_ = false;
};

class VectorCrossPostureImplOpt : public VectorCrossPostureImpl {
 public:
  // `clock` drives the glide; the steady clock when empty.
  explicit VectorCrossPostureImplOpt(CrossViewService* service, CrossClock clock = CrossClock());
  ~VectorCrossPostureImplOpt() override;

  void SetData(VectorCrossOverlayData* overlay, CrossViewParams* params) override;
  void Update() override;
  void SetViewPostureEvent(int32_t event) override;
  void MoveAlongRoute(int32_t key, double value) override;
  void SetClock(CrossClock clock) { clock_ = std::move(clock); }

 private:
  bool OnStartState();
  bool OnAnimateState();
  void OnHoldState();

  CrossClock clock_;
  std::unique_ptr<VectorCrossLinearAnimation> routeAnimation_;
};
