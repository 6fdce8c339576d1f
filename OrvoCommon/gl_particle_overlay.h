// The particle overlay (type code 20) and the modules it is built from:
// emission, shape, start speed and colour generators and the over-life
// module.
#pragma once

#include <stdint.h>

#include <memory>
#include <random>

#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_setter_log.h"

class GLParticleSystem;
class GLTexture;

// Change-mask bits of the particle overlay's properties.
inline constexpr uint32_t kParticleChangeMaxParticles = 0x1;
inline constexpr uint32_t kParticleChangeDuration = 0x2;
inline constexpr uint32_t kParticleChangeLoop = 0x4;
inline constexpr uint32_t kParticleChangeLifeTime = 0x8;
inline constexpr uint32_t kParticleChangeStartSize = 0x10;
inline constexpr uint32_t kParticleChangeStartSpeed = 0x20;
inline constexpr uint32_t kParticleChangeEmission = 0x40;
inline constexpr uint32_t kParticleChangeShape = 0x80;
inline constexpr uint32_t kParticleChangeStartColor = 0x100;
inline constexpr uint32_t kParticleChangeOverLife = 0x200;
inline constexpr uint32_t kParticleChangeTexture = 0x800;

// The random values of one module: a generator of its own with a fixed
// seed, so that a module's particles do not depend on what other modules,
// overlays or maps drew before (and no module shares a generator with
// another thread).
class GLParticleRandom {
 public:
  static constexpr uint32_t kSeed = 0x5EED1234u;
  // A value in [low, high); `high` itself when the bounds are equal (no
  // value is drawn then).
  float Between(float low, float high);

 private:
  std::minstd_rand engine_{kSeed};
};

// How many particles to emit per rate time (ms).
class GLParticleEmissionModule {
 public:
  GLParticleEmissionModule(int32_t rate, int32_t rateTime)
      : rate_(rate), rateTime_(rateTime), interval_(rate != 0 ? static_cast<float>(rateTime) / rate : 0.0f) {}
  int32_t Rate() const { return rate_; }
  int32_t RateTime() const { return rateTime_; }
  // Milliseconds between two particles (0 for a rate of 0).
  float Interval() const { return interval_; }

 private:
  int32_t rate_;
  int32_t rateTime_;
  float interval_;
};

// Where particles start.
class GLParticleShapeModule {
 public:
  explicit GLParticleShapeModule(bool useRatio) : useRatio_(useRatio) {}
  virtual ~GLParticleShapeModule() = default;
  // Whether the shape's values are ratios of the overlay's size.
  virtual bool UseRatio() const { return useRatio_; }
  // A start point (x, y, z) for a new particle; false when the shape gives none.
  virtual bool StartPoint(float point[3]) {
    (void)point;
    return false;
  }

 private:
  bool useRatio_;
};

class GLRectParticleShape : public GLParticleShapeModule {
 public:
  GLRectParticleShape(bool useRatio, float left, float top, float right, float bottom)
      : GLParticleShapeModule(useRatio), left_(left), top_(top), right_(right), bottom_(bottom) {}
  float Left() const { return left_; }
  float Top() const { return top_; }
  float Right() const { return right_; }
  float Bottom() const { return bottom_; }
  // Random between left and right, and between bottom and top; z 0.
  bool StartPoint(float point[3]) override;

 private:
  float left_, top_, right_, bottom_;
  GLParticleRandom random_;
};

// A value per particle (a velocity, a colour, a rotation, a size).
class GLParticleGenerator {
 public:
  virtual ~GLParticleGenerator() = default;
  // The generated values (the kind's own count), or null when it has none.
  virtual const float* Generate() = 0;
};

class GLRandomVelocity : public GLParticleGenerator {
 public:
  GLRandomVelocity(float x1, float y1, float z1, float x2, float y2, float z2) : low_{x1, y1, z1}, high_{x2, y2, z2} {}
  const float* Generate() override;
  const float* Low() const { return low_; }
  const float* High() const { return high_; }

 private:
  float low_[3];
  float high_[3];
  float out_[3] = {0.0f, 0.0f, 0.0f};
  GLParticleRandom random_;
};

class GLConstantRotationOverLife : public GLParticleGenerator {
 public:
  explicit GLConstantRotationOverLife(float rotate) : rotate_(rotate) {}
  const float* Generate() override { return &rotate_; }
  float Rotate() const { return rotate_; }

 private:
  float rotate_;
};

class GLCurveSizeOverLife : public GLParticleGenerator {
 public:
  GLCurveSizeOverLife(float x, float y, float z) : size_{x, y, z} {}
  const float* Generate() override { return size_; }

 private:
  float size_[3];
};

// The generators applied over a particle's life; a new module has three
// factors 1.0 and no generators.
struct GLParticleOverLifeModule {
  float factors[3] = {1.0f, 1.0f, 1.0f};
  std::shared_ptr<GLParticleGenerator> velocity;
  std::shared_ptr<GLParticleGenerator> rotation;
  std::shared_ptr<GLParticleGenerator> size;
  std::shared_ptr<GLParticleGenerator> color;
};

// The particle overlay (type code 20): a particle system in screen space
// (shape/gl_particle_system.h) drawn one textured quad per particle. Its
// setters store a changed value and mark it in the change mask; the next
// frame hands the settings to the simulation.
class GLParticleOverlay : public GLOverlay, public GLSetterLog {
 public:
  GLParticleOverlay();
  ~GLParticleOverlay() override;
  // Steps the simulation by the time since the last frame and draws the
  // live particles in screen space.
  void Draw() override;
  // Drops the particles, the modules and the texture.
  void Release() override;
  // The simulation (its clock can be replaced).
  GLParticleSystem& System() { return *system_; }

  void SetMaxParticles(int32_t count);
  void SetDuration(int64_t duration);
  void SetLoop(bool loop);
  void SetParticleLifeTime(int64_t lifeTime);
  void SetStartParticleSize(double width, double height);
  // The module, generator and texture setters ignore an empty reference and
  // the one they hold already.
  void SetStartSpeed(std::shared_ptr<GLParticleGenerator> speed);
  void SetEmission(std::shared_ptr<GLParticleEmissionModule> emission);
  void SetShape(std::shared_ptr<GLParticleShapeModule> shape);
  void SetStartColor(std::shared_ptr<GLParticleGenerator> color);
  void SetOverLife(std::shared_ptr<GLParticleOverLifeModule> overLife);
  void SetTexture(orvo_common::ImageRef texture);

  int32_t MaxParticles() const { return maxParticles_; }
  int64_t Duration() const { return duration_; }
  bool Loop() const { return loop_; }
  int64_t ParticleLifeTime() const { return lifeTime_; }
  float StartWidth() const { return startWidth_; }
  float StartHeight() const { return startHeight_; }
  const std::shared_ptr<GLParticleGenerator>& StartSpeed() const { return startSpeed_; }
  const std::shared_ptr<GLParticleEmissionModule>& Emission() const { return emission_; }
  const std::shared_ptr<GLParticleShapeModule>& Shape() const { return shape_; }
  const std::shared_ptr<GLParticleGenerator>& StartColor() const { return startColor_; }
  const std::shared_ptr<GLParticleOverLifeModule>& OverLife() const { return overLife_; }
  const orvo_common::ImageRef& Texture() const { return texture_; }
  uint32_t ChangeMask() const { return changes_; }
  void ClearChangeMask() { changes_ = 0; }

 private:
  void Changed(uint32_t bit) {
    changes_ |= bit;
    RequestRedraw();
  }

  int32_t maxParticles_ = 0;
  int64_t duration_ = 0;
  bool loop_ = false;
  int64_t lifeTime_ = 0;
  float startWidth_ = 0.0f;
  float startHeight_ = 0.0f;
  std::shared_ptr<GLParticleGenerator> startSpeed_;
  std::shared_ptr<GLParticleEmissionModule> emission_;
  std::shared_ptr<GLParticleShapeModule> shape_;
  std::shared_ptr<GLParticleGenerator> startColor_;
  std::shared_ptr<GLParticleOverLifeModule> overLife_;
  orvo_common::ImageRef texture_;
  uint32_t changes_ = 0;
  std::unique_ptr<GLParticleSystem> system_;
  std::shared_ptr<GLTexture> glTexture_;
  bool configured_ = false;
};
