// The particle overlay (type code 20), built from the modules of
// shape/gl_particle_modules.h.
#pragma once

#include <stdint.h>

#include <memory>
#include <random>

#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_setter_log.h"
#include "OrvoCommon/shape/gl_particle_modules.h"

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
