// A frame measurement of a render device as its views see it: started and
// ended around an activity, it yields the fluency figures of the frames the
// device ran in between. The render device makes them (its frame
// statistics); the views reach them through the device link.
#pragma once

#include <stdint.h>

#include <memory>

namespace veld {

// The figures of one measurement; the comment names the key a fluency
// record reports a field under.
struct FluencyResult {
  uint64_t wallTime = 0;  // wt, ms
  uint64_t beginTime = 0;
  uint64_t endTime = 0;
  uint64_t validTime = 0;  // vt, ms
  uint64_t firstRenderStart = 0;
  uint64_t lastNextRenderStart = 0;
  int64_t wholeFrames = 0;  // wfn
  uint64_t beginFrameIndex = 0;
  uint64_t endFrameIndex = 0;
  int64_t countedFrames = 0;  // vfn
  uint64_t firstCountedIndex = 0;
  uint64_t lastCountedIndex = 0;
  int32_t status = 0;                   // s
  float lostFrameRatio = 0.0f;          // lfr
  float jankTimeRatio = 0.0f;           // sr
  uint32_t jankCount = 0;               // jn
  uint32_t bigJankCount = 0;            // bjn
  float frameRate = 0.0f;               // r
  float minTargetRate = -1.0f;          // minwf
  float maxTargetRate = -1.0f;          // maxwf
  float avgTargetRate = -1.0f;          // awf
  float minDeviceRate = -1.0f;          // minwdf
  float maxDeviceRate = -1.0f;          // maxwdf
  float avgDeviceRate = -1.0f;          // awdf
  float lostFrameRatioAtTarget = 0.0f;  // lfrrf
  float smallJankTimeRatio = 0.0f;      // ssr
  float onePercentLowRate = 0.0f;       // fp1l
  float averageOvershoot = 0.0f;        // ppv, ms
};

class IFrameMeasurement {
 public:
  virtual ~IFrameMeasurement() {}
  virtual void Start() = 0;
  // Stop with results.
  virtual void End() = 0;
  virtual void Stop(bool abort) = 0;
  // False (output untouched) until the measurement finished; else copies
  // the result and answers whether it is valid.
  virtual bool GetResult(FluencyResult* out) const = 0;
  // Stops with abort and unregisters; the object is freed by its owner.
  virtual void Destroy() = 0;
};

// The render device side a view's fluency statistics measure through.
class IFrameMeasurementSource {
 public:
  virtual ~IFrameMeasurementSource() {}
  // A new measurement; null when the device has no frame statistics.
  virtual std::unique_ptr<IFrameMeasurement> createFrameMeasurement() = 0;
  // The device frame controller's target rate and frame loss rate.
  virtual int32_t getDeviceTargetFrameRate() = 0;
  virtual float getDeviceFrameLossRate() { return 0.0f; }
};

}  // namespace veld
