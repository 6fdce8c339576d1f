#include "OrvoCommon/gl_particle_overlay.h"

#include <stdlib.h>

#include <utility>

namespace {

// A value in [low, high); `high` itself when the bounds are equal.
float Between(float low, float high) {
  if (low == high) return high;
  return low + static_cast<float>(rand()) / (static_cast<float>(RAND_MAX) + 1.0f) * (high - low);
}

}  // namespace

const float* GLRandomVelocity::Generate() {
  for (int i = 0; i < 3; ++i) out_[i] = Between(low_[i], high_[i]);
  return out_;
}

void GLParticleOverlay::SetMaxParticles(int32_t count) {
  Note("SetMaxParticles");
  if (count == maxParticles_) return;
  maxParticles_ = count;
  Changed(kParticleChangeMaxParticles);
}

void GLParticleOverlay::SetDuration(int64_t duration) {
  Note("SetDuration");
  if (duration == duration_) return;
  duration_ = duration;
  Changed(kParticleChangeDuration);
}

void GLParticleOverlay::SetLoop(bool loop) {
  Note("SetLoop");
  if (loop == loop_) return;
  loop_ = loop;
  Changed(kParticleChangeLoop);
}

void GLParticleOverlay::SetParticleLifeTime(int64_t lifeTime) {
  Note("SetParticleLifeTime");
  if (lifeTime == lifeTime_) return;
  lifeTime_ = lifeTime;
  Changed(kParticleChangeLifeTime);
}

void GLParticleOverlay::SetStartParticleSize(double width, double height) {
  Note("SetStartParticleSize");
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  if (w == startWidth_ && h == startHeight_) return;
  startWidth_ = w;
  startHeight_ = h;
  Changed(kParticleChangeStartSize);
}

void GLParticleOverlay::SetStartSpeed(std::shared_ptr<GLParticleGenerator> speed) {
  Note("SetStartSpeed");
  if (!speed || speed == startSpeed_) return;
  startSpeed_ = std::move(speed);
  Changed(kParticleChangeStartSpeed);
}

void GLParticleOverlay::SetEmission(std::shared_ptr<GLParticleEmissionModule> emission) {
  Note("SetEmission");
  if (!emission || emission == emission_) return;
  emission_ = std::move(emission);
  Changed(kParticleChangeEmission);
}

void GLParticleOverlay::SetShape(std::shared_ptr<GLParticleShapeModule> shape) {
  Note("SetShape");
  if (!shape || shape == shape_) return;
  shape_ = std::move(shape);
  Changed(kParticleChangeShape);
}

void GLParticleOverlay::SetStartColor(std::shared_ptr<GLParticleGenerator> color) {
  Note("SetStartColor");
  if (!color || color == startColor_) return;
  startColor_ = std::move(color);
  Changed(kParticleChangeStartColor);
}

void GLParticleOverlay::SetOverLife(std::shared_ptr<GLParticleOverLifeModule> overLife) {
  Note("SetOverLife");
  if (!overLife || overLife == overLife_) return;
  overLife_ = std::move(overLife);
  Changed(kParticleChangeOverLife);
}

void GLParticleOverlay::SetTexture(orvo_common::ImageRef texture) {
  Note("SetTexture");
  if (!texture || texture->empty() || texture == texture_) return;
  texture_ = std::move(texture);
  Changed(kParticleChangeTexture);
}
