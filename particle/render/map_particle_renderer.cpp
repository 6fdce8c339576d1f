/*
 * Keeps one effect entity behind calls that do nothing to it, or return null, false or -1, until
 * init has made it. Placement, camera and visibility go straight to the entity, so values set
 * before init are lost; kept here are the last settings, the pause flag and the time of the last
 * frame. A frame turns the clock's gap into an effect step, updates the entity and then has it
 * draw into the caller's layout parameter.
 */
#include "particle/render/map_particle_renderer.h"

#include "particle/render/particle_loaders.h"
#include "qtk/clock.h"

namespace particle {

CMapParticleRenderer::CMapParticleRenderer(ParticleClock clock) : clock_(std::move(clock)) {}

// Members go in reverse order of declaration, which would drop settings_ and its file sources
// before entity_. The explicit reset lets go of the entity first.
CMapParticleRenderer::~CMapParticleRenderer() { entity_.Reset(); }

int64_t CMapParticleRenderer::Now() const { return clock_ ? clock_() : qtk::WallClockMillis(); }

bool CMapParticleRenderer::loadEffectData(const uint8_t* bytes, int32_t length) {
  if (entity_ == nullptr || bytes == nullptr || length < 1) return false;
  vitrel::DataBlock block(vitrel::kDataBlockBorrow);
  void* data = const_cast<uint8_t*>(bytes);
  uint32_t size = static_cast<uint32_t>(length);
  block.Assign(data, size);
  return entity_->Load(block);
}

void CMapParticleRenderer::init(const ParticleRendererSettings& settings) {
  // A repeated init keeps an existing entity with the mode, capacity and axis it was made with;
  // only the loaders and the effect are applied again.
  if (entity_ == nullptr && settings.framework != nullptr && settings.maxInstances >= 1) {
    entity_ = vitrel::MakeSmart<ParticleEffectEntity>(settings.mode == kParticleModeWorld, settings.framework,
                                                      settings.context, settings.maxInstances, settings.nodeOption,
                                                      settings.referenceAxis, settings.followParent);
  }
  // The loaders go in before the effect is loaded below, so they are in place when the load runs.
  if (entity_ != nullptr) {
    if (settings.textureFiles != nullptr) {
      entity_->SetTextureLoader(std::make_unique<ParticleTextureLoader>(settings.framework, settings.textureFiles));
    }
    if (settings.modelFiles != nullptr) {
      entity_->SetModelLoader(std::make_unique<ParticleModelLoader>(settings.modelFiles));
    }
  }
  if (settings.effectData != nullptr && settings.effectSize >= 1) {
    loadEffectData(settings.effectData, settings.effectSize);
  }
  settings_ = settings;
  // The bytes were borrowed for the load only.
  settings_.effectData = nullptr;
  settings_.effectSize = 0;
}

// The pause flag, frame time and settings stay. A later init makes a fresh entity, which needs its
// camera and placement set again.
void CMapParticleRenderer::releaseEntity() { entity_.Reset(); }

void CMapParticleRenderer::setCameraMatrix(const float m[16]) {
  if (entity_ != nullptr) entity_->SetCameraMatrix(m);
}

void CMapParticleRenderer::setProjectionMatrix(const float m[16]) {
  if (entity_ != nullptr) entity_->SetProjectionMatrix(m);
}

int32_t CMapParticleRenderer::addVisibleArea(const Vector3& minimum, const Vector3& maximum) {
  return entity_ != nullptr ? entity_->AddVisibleArea(minimum, maximum) : -1;
}

void CMapParticleRenderer::removeVisibleArea(int32_t index) {
  if (entity_ != nullptr) entity_->RemoveVisibleArea(index);
}

void CMapParticleRenderer::setPosition(const float v[3]) {
  if (entity_ != nullptr) entity_->SetPosition(v);
}

const float* CMapParticleRenderer::getPosition() const { return entity_ != nullptr ? entity_->GetPosition() : nullptr; }

void CMapParticleRenderer::setRotation(const float v[3]) {
  if (entity_ != nullptr) entity_->SetRotation(v);
}

const float* CMapParticleRenderer::getRotation() const { return entity_ != nullptr ? entity_->GetRotation() : nullptr; }

void CMapParticleRenderer::setScale(const float v[3]) {
  if (entity_ != nullptr) entity_->SetScale(v);
}

const float* CMapParticleRenderer::getScale() const { return entity_ != nullptr ? entity_->GetScale() : nullptr; }

void CMapParticleRenderer::setSkipDepthClear(bool skip) {
  if (entity_ != nullptr) entity_->SetSkipDepthClear(skip);
}

void CMapParticleRenderer::pause() { paused_ = true; }

void CMapParticleRenderer::resume() {
  paused_ = false;
  // Without this the first frame after a one-second pause would step 1000 x 0.06 = 60 frames.
  lastFrameMs_ = Now();
}

void CMapParticleRenderer::showAll() {
  if (entity_ != nullptr) entity_->SetShownAll(true);
}

void CMapParticleRenderer::hideAll() {
  if (entity_ != nullptr) entity_->SetShownAll(false);
}

void CMapParticleRenderer::frame(vitrel::LayoutParameter* param) {
  if (entity_ == nullptr) return;
  if (paused_) {
    entity_->Update(0.0f);
  } else {
    const int64_t now = Now();
    // A clock going back gives a huge unsigned gap, hence no step.
    const uint64_t elapsed = static_cast<uint64_t>(now - lastFrameMs_);
    // A gap of 16 ms gives 0.96 frames; 1,666 ms gives 99.96 and still counts, while 1,667 ms
    // gives 100.02 and becomes 0. With the wall clock the first frame also steps 0, since
    // lastFrameMs_ starts at 0.
    float frames = static_cast<float>(elapsed) * timeFactor_;
    if (frames > kMaxFrameStep) frames = 0.0f;
    entity_->Update(frames);
    lastFrameMs_ = now;
  }
  entity_->Draw(param);
}

std::unique_ptr<CMapParticleRenderer> createParticleRenderer(ParticleClock clock) {
  return std::make_unique<CMapParticleRenderer>(std::move(clock));
}

}  // namespace particle
