// The frame figures of a render device: its frame statistics, shared with
// the measurements made on them, and the measurement source its views'
// fluency statistics reach through the device link.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>

#include "map_modules/framework/device/pacing/frame_statistics.h"
#include "map_modules/framework/view/frame/frame_measurement.h"

namespace veld {

class IRenderFrameController;

class DeviceFrameFigures : public IFrameMeasurementSource {
 public:
  // `rate`: the device frame controller's target rate (read on the logic
  // thread); `clock`: null for the engine wall clock.
  using LossSource = std::function<float()>;
  explicit DeviceFrameFigures(FrameStatistics::RateSource rate, FrameStatistics::Clock clock = {},
                              LossSource loss = {});
  ~DeviceFrameFigures() override;
  DeviceFrameFigures(const DeviceFrameFigures&) = delete;
  DeviceFrameFigures& operator=(const DeviceFrameFigures&) = delete;

  FrameStatistics* statistics() const { return m_statistics.get(); }
  std::unique_ptr<FrameMeasurement> CreateMeasurement() { return m_statistics->CreateMeasurement(); }

  // The render-request hook with the controller's figures: target rate,
  // maximum rate, and whether rendering is paused (not running, or no
  // controller).
  void onRenderRequest(IRenderFrameController* controller);

  std::unique_ptr<IFrameMeasurement> createFrameMeasurement() override;
  int32_t getDeviceTargetFrameRate() override;
  float getDeviceFrameLossRate() override { return m_loss ? m_loss() : 0.0f; }

 private:
  FrameStatistics::RateSource m_rate;
  LossSource m_loss;
  std::shared_ptr<FrameStatistics> m_statistics;
};

}  // namespace veld
