// The shock-wave screen effect as the framework sees it: the host's
// parameter record, the per-framework controller's interface (a service of
// the framework's service table) and the handler of the host's message.
//
// The controller itself lives with the render pipeline (render/pipeline/
// shock_wave.h), which installs its factory; this library only finds or
// makes it through the factory.
//
// Logic thread only.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace vitrel {

// The noise texture's resource id and category.
inline constexpr int32_t kShockWaveNoiseId = 614;
inline constexpr int32_t kShockWaveNoiseCategory = 71;
// The host's record: 21 floats, then the enable byte.
inline constexpr size_t kShockWaveRecordBytes = 84;
inline constexpr size_t kShockWaveMessageBytes = kShockWaveRecordBytes + 1;

// The parameter record, field by field (defaults of the effect).
struct ShockWaveParams {
  float color[4] = {0.0f, 0.6f, 2.0f, 0.0f};
  float radius_offsets[3] = {0.1f, 0.2f, 0.1f};
  float attenuation[3] = {10.0f, 20.0f, 10.0f};
  float glitch_density[2] = {1000.0f, 1000.0f};
  float glitch_time = 4.0f;
  float glitch_value = 0.1f;
  float glitch_intensity = 1.0f;
  float warp_intensity = 1.0f;
  float dark_intensity = 0.9f;
  float offset_intensity = 0.2f;
  float time_scale = 1.0f;
  float duration_ms = 1200.0f;
  float fade_ms = 0.0f;
};
static_assert(sizeof(ShockWaveParams) == kShockWaveRecordBytes, "the host's record is 21 floats");

class ShockWaveControl : public RegistryObject {
 public:
  ~ShockWaveControl() override = default;
  // Makes the node (off) and adds it to the pipeline; nothing when it
  // exists.
  virtual void Enable(int32_t resource_id, int32_t category) = 0;
  // The record the next Update hands the node.
  virtual void SetParameters(const ShockWaveParams& params) = 0;
  // Hands the node the record and the camera's viewport, switches it on and
  // restarts the wave.
  virtual void Update() = 0;
  // The registry's Update(budget) stays callable beside this one.
  using RegistryObject::Update;
  // Switches the node off (it stays in the pipeline).
  virtual void Disable() = 0;
};

// The controller's key in the framework's service table.
inline constexpr ServiceKey<ShockWaveControl> kShockWaveService{ServiceSlot::kShockWave};

typedef SmartPtr<ShockWaveControl> (*ShockWaveControlFactory)(Framework* framework);
void SetShockWaveControlFactory(ShockWaveControlFactory factory);
ShockWaveControlFactory GetShockWaveControlFactory();

// The host's message: `length` bytes of the record followed by the enable
// byte. A shorter message is refused (false, nothing changes). With the
// byte set and a positive duration the wave starts (again); a cleared byte
// or a duration of 0 or less switches it off.
bool HandleShockWaveMessage(Framework* framework, const void* bytes, size_t length);

}  // namespace vitrel
