// The default shock wave controller's factory (ShockWaveController,
// shock_wave.h), which the render pipeline installs as the engine's
// ShockWaveControlFactory when its library is loaded.
#pragma once

#include "render/base/ref_counted.h"
#include "render/framework/scenes/shock_wave_control.h"

namespace vitrel {

class Framework;

// A ShockWaveController of `framework` (ShockWaveController::Create).
SmartPtr<ShockWaveControl> MakeShockWaveController(Framework* framework);

}  // namespace vitrel
