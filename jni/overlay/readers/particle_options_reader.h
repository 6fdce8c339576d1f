// The particle reader (type code 20): builds the particle modules the Java
// side flags as changed, pushes everything into the particle overlay and
// clears the five module flags in the Java object after every read. Also
// the two module classes only this reader builds: the single-point shape
// and the random colour between two constants.
#pragma once

#include <jni.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "OrvoCommon/gl_particle_overlay.h"
#include "jni/overlay/readers/options_reader_registry.h"
#include "jni/values/java_ref_holders.h"

namespace orvo_jni {

// Particles start at one point (x, y, z).
class GLSinglePointShape : public GLParticleShapeModule {
 public:
  GLSinglePointShape(bool useRatio, float x, float y, float z);
  const float* Point() const { return point_.get(); }
  bool StartPoint(float point[3]) override {
    for (int i = 0; i < 3; ++i) point[i] = point_[i];
    return true;
  }

 private:
  std::unique_ptr<float[]> point_;
};

// A colour per particle, each channel between its two constants.
class GLRandomColor : public GLParticleGenerator {
 public:
  GLRandomColor(float r, float g, float b, float a, float r1, float g1, float b1, float a1);
  // Red, green, blue, alpha.
  const float* Generate() override;

 private:
  float low_[4];
  float high_[4];
  std::unique_ptr<float[]> out_;
  GLParticleRandom random_;
};

// Defaults of the particle record.
inline constexpr int32_t kParticleDefaultMaxParticles = 100;
inline constexpr int64_t kParticleDefaultDuration = 5000;
inline constexpr int64_t kParticleDefaultLifeTime = 5000;
inline constexpr int32_t kParticleDefaultStartSize = 32;

// Module selectors of the Java classes.
inline constexpr int32_t kParticleShapeSinglePoint = 0;
inline constexpr int32_t kParticleShapeRect = 1;
inline constexpr int32_t kParticleGeneratorConstants = 0;
// Values of a single-point shape's point_3.
inline constexpr int32_t kParticlePointValues = 3;

struct ParticleRecord {
  float zIndex = 0.0f;
  bool visible = true;
  LocalRefHolder textureBitmap;
  std::string textureId;
  int32_t maxParticles = kParticleDefaultMaxParticles;
  bool loop = true;
  int64_t duration = kParticleDefaultDuration;
  int64_t particleLifeTime = kParticleDefaultLifeTime;
  int32_t startParticleW = kParticleDefaultStartSize;
  int32_t startParticleH = kParticleDefaultStartSize;
  std::shared_ptr<GLParticleEmissionModule> emission;
  std::shared_ptr<GLParticleShapeModule> shape;
  std::shared_ptr<GLParticleGenerator> startSpeed;
  std::shared_ptr<GLParticleGenerator> startColor;
  std::shared_ptr<GLParticleOverLifeModule> overLife;
};

// False (record untouched) for a null object or one of another class.
bool ReadParticleOptions(jobject options, ParticleRecord& record);
// Each builds one module from a Java module object; a null object, another
// selector value or (for the single point) a point_3 of fewer than three
// values leaves `out` as it was.
void ReadParticleShape(jobject shape, std::shared_ptr<GLParticleShapeModule>& out);
void ReadVelocityGenerate(jobject velocity, std::shared_ptr<GLParticleGenerator>& out);
void ReadColorGenerate(jobject color, std::shared_ptr<GLParticleGenerator>& out);
// Fills the four generators of `module` from a ParticleOverLifeModule.
bool ReadOverLifeModule(jobject overLife, GLParticleOverLifeModule& module);

class ParticleOptionsReader : public OptionsReader {
 public:
  ParticleOptionsReader();
  // A null Java object hands nothing over.
  void Read(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) override;
};

}  // namespace orvo_jni
