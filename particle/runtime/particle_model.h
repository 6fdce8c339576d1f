// Models of model nodes and of emission from model points. The runtime
// holds them by reference; the drawing side makes them from model files.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"

namespace particle {

class ParticleModel : public vitrel::RefCounted {
 public:
  ~ParticleModel() override = default;
};

using ParticleModelRef = vitrel::SmartPtr<ParticleModel>;

// A model from the bytes of one model file, or null.
// Placeholder: the model file reader belongs to the drawing side; until it
// lands no model is made, so model tables stay unresolved.
ParticleModelRef CreateParticleModel(const void* bytes, int32_t length);

}  // namespace particle
