/*
 * Feeds render requests into a device's frame statistics and hands out measurements made on them.
 * The target rate comes from the same source that the statistics use.
 */
#include "map_modules/framework/device/pacing/device_frame_figures.h"

#include <utility>

#include "map_modules/framework/device/pacing/frame_rate_controller.h"

namespace veld {

// `rate` is copied into m_rate before it is moved into the statistics; m_rate must stay declared
// before m_statistics.
DeviceFrameFigures::DeviceFrameFigures(FrameStatistics::RateSource rate, FrameStatistics::Clock clock, LossSource loss)
    : m_rate(rate),
      m_loss(std::move(loss)),
      m_statistics(std::make_shared<FrameStatistics>(std::move(clock), std::move(rate))) {}

DeviceFrameFigures::~DeviceFrameFigures() = default;

void DeviceFrameFigures::onRenderRequest(IRenderFrameController* controller) {
  if (!m_statistics->isRecording()) return;
  if (controller == nullptr) {
    m_statistics->OnRenderRequest(0, 0, true);
    return;
  }
  const int32_t maxFps = controller->getMaxFps();
  // A negative maximum becomes 0, as the unsigned cast would make it huge.
  m_statistics->OnRenderRequest(controller->getFps(), maxFps > 0 ? static_cast<uint64_t>(maxFps) : 0,
                                !controller->isRunning());
}

std::unique_ptr<IFrameMeasurement> DeviceFrameFigures::createFrameMeasurement() {
  return std::unique_ptr<IFrameMeasurement>(m_statistics->CreateMeasurement().release());
}

int32_t DeviceFrameFigures::getDeviceTargetFrameRate() { return m_rate ? m_rate() : 0; }

}  // namespace veld
