#include "particle/runtime/particle_model.h"

namespace particle {

ParticleModelRef CreateParticleModel(const void* bytes, int32_t length) {
  (void)bytes;
  (void)length;
  return ParticleModelRef();
}

}  // namespace particle
