/*
 * Advances a particle simulation by one frame per Step call: the clock gives the elapsed time,
 * Emit drops dead particles and starts new ones, and Update moves what is live. The pool owns the
 * particles while the live list holds plain pointers into it; growing the pool moves the owning
 * pointers, not the particles, so those pointers stay valid. Clear empties the live list together
 * with the pool for the same reason. Times are kept in milliseconds, but dt is in seconds.
 */
#include "OrvoCommon/shape/gl_particle_system.h"

#include <math.h>

#include <algorithm>

#include "OrvoCommon/core/gl_steady_clock.h"

GLParticleSystem::GLParticleSystem() : clock_(orvo_common::SteadyClockMillis) {}

void GLParticleSystem::Configure(const GLParticleSettings& settings) {
  settings_ = settings;
  remainingMs_ = settings.durationMs > 0 ? settings.durationMs : kDefaultParticleDurationMs;
}

void GLParticleSystem::Clear() {
  live_.clear();
  pool_.clear();
}

int32_t GLParticleSystem::MaxParticles() const { return std::clamp(settings_.maxParticles, 0, kMaxParticlesCap); }

bool GLParticleSystem::Step(int32_t width, int32_t height) {
  const int64_t now = clock_();
  // The first frame has no predecessor, so dt is 0 and nothing moves or ages.
  const float dt = lastFrame_ < 0 ? 0.0f : static_cast<float>(now - lastFrame_) / 1000.0f;
  lastFrame_ = now;
  remainingMs_ -= static_cast<int64_t>(dt * 1000.0f);
  if (remainingMs_ < 0) {
    if (!settings_.loop) return false;
    // A looping system is pinned just below zero and carries on; its settings and live particles
    // are not restarted.
    remainingMs_ = -1;
  }
  Emit(now, dt, width, height);
  Update(dt);
  return true;
}

void GLParticleSystem::Emit(int64_t now, float dt, int32_t width, int32_t height) {
  // Dead particles must leave the live list before the pool search below revives one, or the same
  // pointer would be listed twice. This also precedes the early returns, so the list is pruned
  // even when nothing is emitted.
  live_.erase(std::remove_if(live_.begin(), live_.end(), [](const GLParticle* p) { return !p->Alive(); }), live_.end());
  const int32_t maximum = MaxParticles();
  if (LiveCount() >= maximum) return;
  int64_t count = 0;
  float interval = kDefaultEmissionIntervalMs;
  if (settings_.emission) {
    // Rate 0 (or less): never; a rate time of 0 or less: every frame.
    if (settings_.emission->Rate() <= 0) return;
    interval = settings_.emission->RateTime() > 0 ? settings_.emission->Interval() : 0.0f;
  }
  if (interval > 0.0f) {
    // Rounds up: a 250 ms frame at a 100 ms interval asks for 3 particles, a 16 ms frame for 1.
    // The count is 0 when dt is 0, which puts off the first emission to a later frame.
    count = static_cast<int64_t>(ceilf(dt * 1000.0f / interval));
    if (count == 0) return;
    // Short frames are held back here until a full interval has passed since the last emission.
    if (lastEmission_ >= 0 && static_cast<float>(now - lastEmission_) < interval) return;
  } else {
    count = 1;
  }
  lastEmission_ = now;
  count = std::min<int64_t>(count, maximum - LiveCount());
  for (int64_t i = 0; i < count; ++i) {
    GLParticle* particle = nullptr;
    for (const auto& pooled : pool_) {
      if (!pooled->Alive()) {
        particle = pooled.get();
        break;
      }
    }
    if (particle == nullptr) {
      pool_.push_back(std::make_unique<GLParticle>());
      particle = pool_.back().get();
    }
    Initialise(particle, width, height);
    live_.push_back(particle);
    ++emitted_;
  }
}

void GLParticleSystem::Initialise(GLParticle* particle, int32_t width, int32_t height) {
  float point[3];
  if (settings_.shape && settings_.shape->StartPoint(point)) {
    if (settings_.shape->UseRatio()) {
      point[0] *= static_cast<float>(width);
      point[1] *= static_cast<float>(height);
    }
    for (int i = 0; i < 3; ++i) particle->position[i] = point[i];
  }
  particle->life = static_cast<float>(settings_.lifeTimeMs);
  // Four floats are read from the colour generator and three from the speed generator, so each
  // must supply that many.
  const float* color = settings_.startColor ? settings_.startColor->Generate() : nullptr;
  for (int i = 0; i < 4; ++i) particle->color[i] = color != nullptr ? color[i] : 1.0f;
  const float* speed = settings_.startSpeed ? settings_.startSpeed->Generate() : nullptr;
  for (int i = 0; i < 3; ++i) particle->velocity[i] = speed != nullptr ? speed[i] : 1.0f;
  particle->size[0] = settings_.startWidth;
  particle->size[1] = settings_.startHeight > 0.0f ? settings_.startHeight : settings_.startWidth;
  particle->size[2] = settings_.startDepth;
  particle->rotation = settings_.startRotation;
}

void GLParticleSystem::Update(float dt) {
  GLParticleOverLifeModule* overLife = settings_.overLife.get();
  for (GLParticle* p : live_) {
    // Generate runs for each particle on each frame, so a random generator gives a fresh value
    // every time.
    const float* extra = overLife != nullptr && overLife->velocity ? overLife->velocity->Generate() : nullptr;
    for (int i = 0; i < 3; ++i) p->position[i] += (p->velocity[i] + (extra != nullptr ? extra[i] : 0.0f)) * dt;
    if (overLife != nullptr) {
      const float* rate = overLife->rotation ? overLife->rotation->Generate() : nullptr;
      if (rate != nullptr && *rate != 0.0f) p->rotation += *rate * dt;
      const float* grow = overLife->size ? overLife->size->Generate() : nullptr;
      if (grow != nullptr) {
        for (int i = 0; i < 3; ++i) p->size[i] += grow[i] * dt;
      }
      const float* color = overLife->color ? overLife->color->Generate() : nullptr;
      if (color != nullptr) {
        // Colour is replaced outright, whereas size and rotation accumulate by rate times dt.
        for (int i = 0; i < 4; ++i) p->color[i] = color[i];
      }
    }
    // A particle that runs out here stays in the live list until the next Emit.
    p->life -= dt * 1000.0f;
  }
}
