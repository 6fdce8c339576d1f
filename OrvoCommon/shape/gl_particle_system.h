// The simulation of the particle overlay: particles emitted at screen
// positions at the emission module's rate, moved, turned, grown and
// recoloured over their life, pooled and reused once dead. Time comes from
// a clock the owner may replace (tests step it by hand).
//
// Threads: the thread that draws the overlay layer; the owner serialises
// setters with frames.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <vector>

#include "OrvoCommon/shape/gl_particle_modules.h"

// Defaults and bounds of a particle system.
inline constexpr int32_t kDefaultMaxParticles = 100;
// The most particles one system keeps alive (and pools), whatever it is given.
inline constexpr int32_t kMaxParticlesCap = 10000;
inline constexpr int64_t kDefaultParticleDurationMs = 5000;
inline constexpr int64_t kDefaultParticleLifeMs = 5000;
// Milliseconds between emissions without an emission module.
inline constexpr float kDefaultEmissionIntervalMs = 100.0f;

struct GLParticle {
  float life = 0.0f;                       // remaining, ms
  float position[3] = {0.0f, 0.0f, 0.0f};  // screen pixels
  float velocity[3] = {0.0f, 0.0f, 0.0f};  // pixels per second
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float rotation = 0.0f;
  float size[3] = {1.0f, 1.0f, 1.0f};
  bool Alive() const { return life > 0.0f; }
};

// What a system is made of; the owner fills it from its setters.
struct GLParticleSettings {
  int32_t maxParticles = kDefaultMaxParticles;
  // 0 or less: the default duration.
  int64_t durationMs = kDefaultParticleDurationMs;
  int64_t lifeTimeMs = kDefaultParticleLifeMs;
  bool loop = true;
  float startWidth = 1.0f;
  // 0 or less: the width sizes y too.
  float startHeight = 0.0f;
  float startDepth = 1.0f;
  float startRotation = 0.0f;
  std::shared_ptr<GLParticleEmissionModule> emission;
  std::shared_ptr<GLParticleShapeModule> shape;
  std::shared_ptr<GLParticleGenerator> startSpeed;
  std::shared_ptr<GLParticleGenerator> startColor;
  std::shared_ptr<GLParticleOverLifeModule> overLife;
};

class GLParticleSystem {
 public:
  using Clock = std::function<int64_t()>;
  GLParticleSystem();

  void SetClock(Clock clock) { clock_ = std::move(clock); }
  // New settings; the remaining time restarts from their duration.
  void Configure(const GLParticleSettings& settings);
  // One frame on a screen of width x height pixels; false once a system
  // without loop has run out (nothing to draw from then on).
  bool Step(int32_t width, int32_t height);
  void Clear();

  const std::vector<GLParticle*>& Live() const { return live_; }
  int32_t LiveCount() const { return static_cast<int32_t>(live_.size()); }
  // Particles ever made (the pool).
  int32_t PoolSize() const { return static_cast<int32_t>(pool_.size()); }
  int64_t EmittedCount() const { return emitted_; }

 private:
  void Emit(int64_t now, float dt, int32_t width, int32_t height);
  void Initialise(GLParticle* particle, int32_t width, int32_t height);
  void Update(float dt);
  int32_t MaxParticles() const;

  Clock clock_;
  GLParticleSettings settings_;
  int64_t remainingMs_ = kDefaultParticleDurationMs;
  int64_t lastFrame_ = -1;
  int64_t lastEmission_ = -1;
  int64_t emitted_ = 0;
  std::vector<std::unique_ptr<GLParticle>> pool_;
  std::vector<GLParticle*> live_;
};
