#include "render/framework/scenes/shock_wave_control.h"

#include <string.h>

#include <atomic>

namespace vitrel {

namespace {
std::atomic<ShockWaveControlFactory> g_shock_wave_factory{nullptr};
}  // namespace

void SetShockWaveControlFactory(ShockWaveControlFactory factory) { g_shock_wave_factory.store(factory); }

ShockWaveControlFactory GetShockWaveControlFactory() { return g_shock_wave_factory.load(); }

bool HandleShockWaveMessage(Framework* framework, const void* bytes, size_t length) {
  if (framework == nullptr || bytes == nullptr || length < kShockWaveMessageBytes) return false;
  ServiceTable services(framework);
  ShockWaveControlFactory factory = GetShockWaveControlFactory();
  if (!services.IsOpen() || factory == nullptr) return false;
  ShockWaveParams params;
  memcpy(&params, bytes, kShockWaveRecordBytes);
  const uint8_t enable = static_cast<const uint8_t*>(bytes)[kShockWaveRecordBytes];
  SmartPtr<ShockWaveControl> control =
      services.FindOrAdd(kShockWaveService, [framework, factory] { return factory(framework); });
  if (control == nullptr) return false;
  // A wave without a duration (or a NaN one) would never run: off.
  if (enable == 0 || !(params.duration_ms > 0.0f)) {
    control->Disable();
    return true;
  }
  control->Enable(kShockWaveNoiseId, kShockWaveNoiseCategory);
  control->SetParameters(params);
  control->Update();
  return true;
}

}  // namespace vitrel
