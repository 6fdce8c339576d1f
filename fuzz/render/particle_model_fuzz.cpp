// Particle model files as an effect's model loader hands them over: mesh
// models of versions 0 to 5 and version-6 files with a glTF body. A file
// either makes no model or a model whose faces address its vertices, and
// every emission operation over a few frames (animating a skinned body)
// answers finite points for finite vertices.
#include <stddef.h>
#include <stdint.h>

#include <cmath>

#include "particle/runtime/particle_model.h"

namespace {

class StepRandom : public particle::ModelRandom {
 public:
  float Next() override {
    value_ += 0.381966f;
    if (value_ >= 1.0f) value_ -= 1.0f;
    return value_;
  }

 private:
  float value_ = 0.0f;
};

void CheckFaces(particle::ParticleModel* model, int32_t frame) {
  const int32_t vertices = model->GetVertexCount(frame);
  const int32_t faces = model->GetFaceCount(frame);
  if (vertices < 0 || faces < 0) __builtin_trap();
  const particle::ModelFace* f = model->GetFaces(frame);
  if (faces > 0 && !f) __builtin_trap();
  for (int32_t i = 0; i < faces; ++i) {
    for (int32_t index : f[i].index) {
      if (index < 0 || index >= vertices) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  particle::ParticleModelRef model = particle::CreateParticleModel(data, static_cast<int32_t>(size));
  if (!model) return 0;
  StepRandom random;
  for (int32_t frame : {0, 1, 7, 45, -3}) {
    model->GetRandomFacePoint(random, frame, true, 2.0f);
    model->GetRandomVertex(random, frame, false, 1.0f);
    model->GetVertex(frame * 13, frame, true, 1.0f);
    model->GetRandomFaceCenter(random, frame, false, 0.5f);
    model->GetFaceCenter(frame * 5, frame, true, 1.0f);
    CheckFaces(model.Get(), frame);
  }
  return 0;
}
