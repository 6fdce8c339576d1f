/*
 * Constructs and destroys the shared settings; each loader getter answers null until its setter
 * has supplied one.
 */
#include "particle/runtime/effect_settings.h"

#include "particle/runtime/particle_runtime_constants.h"

namespace particle {

EffectSettings::EffectSettings() : coordinateSystem_(kCoordinateRightHanded) {}

EffectSettings::~EffectSettings() = default;

EffectSettingsRef CreateEffectSettings() { return vitrel::MakeSmart<EffectSettings>(); }

}  // namespace particle
