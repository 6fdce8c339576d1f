// The modules a particle system is built from: emission, shape, start speed
// and colour generators and the over-life module. The particle overlay
// takes them from its setters and hands them to its system.
#pragma once

#include <stdint.h>

#include <memory>
#include <random>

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
