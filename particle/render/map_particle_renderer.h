// The particle renderer of the map: the one object through which the rest
// of the engine uses the particle runtime. The particle component creates
// one per effect, hands it the effect bytes, the package's files and its
// placement, calls `frame` once per layout pass and destroys it when its
// data go. It owns one effect entity; its own logic is the creation
// settings, wall-clock milliseconds turned into effect frames (0.06 per
// millisecond, 60 per second) and pausing. Everything runs on the thread of
// the component's layout pass.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>

#include "particle/render/particle_effect_entity.h"
#include "particle/render/particle_file_source.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace particle {

// Placement modes: the effect placed in the world by position, rotation
// and scale; any other value is screen mode (the effect's own coordinates).
inline constexpr int32_t kParticleModeWorld = 1;
inline constexpr int32_t kDefaultMaxInstances = 3000;
// Effect frames per wall-clock millisecond, and the largest step a frame
// takes (a longer gap advances nothing).
inline constexpr float kEffectFramesPerMillisecond = 0.06f;
inline constexpr float kMaxFrameStep = 100.0f;

struct ParticleRendererSettings {
  int32_t mode = 0;
  // The map view's render framework; without it no entity is made.
  vitrel::Framework* framework = nullptr;
  // The layout parameter of the frame in which the renderer is made.
  vitrel::LayoutParameter* context = nullptr;
  // At least 1 for an entity to be made.
  int32_t maxInstances = kDefaultMaxInstances;
  // The effect file, borrowed.
  const uint8_t* effectData = nullptr;
  int32_t effectSize = 0;
  // The package's ".png" and ".efkmodel" files the effect's images and
  // models are read from.
  ParticleFileSourceRef textureFiles;
  ParticleFileSourceRef modelFiles;
  int32_t nodeOption = 1;
  // The reference axis of world mode (screen mode uses (0, 1, 0)).
  Vector3 referenceAxis{0.0f, 0.0f, 1.0f};
  bool followParent = true;
};

// Wall-clock milliseconds.
using ParticleClock = std::function<int64_t()>;

class CMapParticleRenderer {
 public:
  // Default settings, no entity; `clock` (the wall clock when empty) gives
  // the frame times.
  explicit CMapParticleRenderer(ParticleClock clock = ParticleClock());
  virtual ~CMapParticleRenderer();
  CMapParticleRenderer(const CMapParticleRenderer&) = delete;
  CMapParticleRenderer& operator=(const CMapParticleRenderer&) = delete;

  // Loads and plays the effect; false without an entity or for bytes that
  // are not a readable effect.
  virtual bool loadEffectData(const uint8_t* bytes, int32_t length);
  // Makes the entity once (with a framework and a capacity of at least 1),
  // gives it loaders over the settings' files, and loads the settings'
  // effect when it has one.
  virtual void init(const ParticleRendererSettings& settings);
  virtual void releaseEntity();
  virtual void setCameraMatrix(const float m[16]);
  virtual void setProjectionMatrix(const float m[16]);
  // The index of the new area, -1 without an entity.
  virtual int32_t addVisibleArea(const Vector3& minimum, const Vector3& maximum);
  virtual void removeVisibleArea(int32_t index);
  virtual void setPosition(const float v[3]);
  // Null without an entity (as the other getters).
  virtual const float* getPosition() const;
  virtual void setRotation(const float v[3]);
  virtual const float* getRotation() const;
  virtual void setScale(const float v[3]);
  virtual const float* getScale() const;
  virtual void setSkipDepthClear(bool skip);
  virtual void pause();
  // Time spent paused does not count.
  virtual void resume();
  virtual void showAll();
  virtual void hideAll();
  // Advances the effect by the wall-clock time since the last frame (0
  // while paused, for a gap of over 100 frames or a clock going back), then
  // queues its draws into `param`.
  virtual void frame(vitrel::LayoutParameter* param);

  ParticleEffectEntity* getEntity() const { return entity_.Get(); }
  const ParticleRendererSettings& getSettings() const { return settings_; }
  bool isPaused() const { return paused_; }

 private:
  int64_t Now() const;

  ParticleEffectEntityRef entity_;
  ParticleRendererSettings settings_;
  int64_t lastFrameMs_ = 0;
  float timeFactor_ = kEffectFramesPerMillisecond;
  bool paused_ = false;
  ParticleClock clock_;
};

// A renderer with the default settings and no entity; destroying it (the
// pointer's reset) drops the entity.
std::unique_ptr<CMapParticleRenderer> createParticleRenderer(ParticleClock clock = ParticleClock());

}  // namespace particle
