// The per-frame capture hook of a render device: pending screenshots for
// the host's observer, and frame captures to PNG files.
#include <string>

#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/screen_shot_manager.h"
#include "qtk/clock.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {

namespace {

// Boolean state of a framework asking for frame captures, and the integer
// state with the milliseconds between two of them.
constexpr int32_t kCaptureBoolStateFrameCapture = 268;
constexpr int32_t kCaptureIntStateInterval = 77;
constexpr int64_t kCaptureMicrosPerMilli = 1000;

}  // namespace

void CGLRenderDevice::captureFrame(const std::string& path, vitrel::Framework* framework, bool force) {
  vitrel::RenderSystem* renderSystem = m_surface->getRenderSystem();
  if (renderSystem == nullptr) return;
  const bool b565 = m_surface->pixelFormat() == kEGLColorBits565;
  const int32_t deviceId = m_identity->getDeviceId();
  // The mode is checked first so that a frame without a shot pending logs
  // nothing.
  if (m_screenShots->getShotMode() != kScreenShotOff && m_screenShots->isNeedScreenCapture()) {
    m_screenShots->postScreenShot(deviceId, renderSystem, b565);
  }
  if (framework == nullptr) return;
  const int64_t now = qtk::WallClockMicros();
  if (!force) {
    vitrel::StateMachine* states = framework->GetStateMachine();
    if (states == nullptr || !states->GetBool(kCaptureBoolStateFrameCapture)) return;
    const int64_t interval = static_cast<int64_t>(states->GetInt(kCaptureIntStateInterval)) * kCaptureMicrosPerMilli;
    if (now - m_lastCaptureMicros < interval) return;
  }
  if (CGBLScreenShotManager::doScreenCaptureToPng(deviceId, renderSystem, framework, now, path, b565) == 1) {
    m_lastCaptureMicros = now;
  }
}

}  // namespace veld
