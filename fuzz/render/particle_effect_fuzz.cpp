// Particle effect files from outside bytes, as a particle package hands them
// to the runtime. Whatever the bytes, the load either fails or gives an
// effect with a root whose tree can be walked, and its curves and fades
// evaluate over 30 effect frames; the effect then plays for 30 simulated
// frames into counting builders; nothing is read outside a buffer (ASan).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "particle/runtime/effect.h"
#include "particle/runtime/effect_manager.h"
#include "particle/runtime/nodes/node_builders.h"

namespace {

constexpr size_t kEffectFuzzMaxBytes = 1 << 18;
constexpr int32_t kEffectFuzzFrames = 30;
// A small pool keeps the simulation cheap whatever the file asks.
constexpr int32_t kEffectFuzzPool = 256;

class CountingSprites : public particle::SpriteBuilder {
 public:
  void BeginBuild(void*, const particle::SpriteNodeParams&, int32_t, void*) override {}
  void BuildInstance(const particle::SpriteNodeParams&, const particle::SpriteInstanceParams&, void*) override {}
  void EndBuild(void*, const particle::SpriteNodeParams&, void*) override {}
};

class CountingModels : public particle::ModelBuilder {
 public:
  void BeginBuild(void*, const particle::ModelNodeParams&, int32_t, void*) override {}
  void BuildInstance(const particle::ModelNodeParams&, const particle::ModelInstanceParams&, void*) override {}
  void EndBuild(void*, const particle::ModelNodeParams&, void*) override {}
};

void CheckParticleEffect(bool ok) {
  if (!ok) abort();
}

void Walk(const particle::EmitterNode* node, int32_t frame) {
  if (!node) return;
  const particle::NodeParameters& p = node->params;
  p.translation.curves.x.Evaluate(frame);
  p.rotation.curves.y.Evaluate(frame);
  p.scale.curves.z.Evaluate(frame);
  p.renderCommon.uv.curvePosition.x.Evaluate(frame);
  node->GetFadeAlpha(particle::FadeTimes{static_cast<float>(frame), static_cast<float>(kEffectFuzzFrames)});
  CheckParticleEffect(node->GetChild(node->GetChildCount()) == nullptr);
  for (int32_t i = 0; i < node->GetChildCount(); ++i) {
    const particle::EmitterNode* child = node->GetChild(i);
    CheckParticleEffect(child != nullptr && child->GetEffect() == node->GetEffect());
    Walk(child, frame);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kEffectFuzzMaxBytes) return 0;
  // A copy of exactly the input's size, so that ASan sees any overrun.
  const std::vector<uint8_t> bytes(data, data + size);
  const particle::EffectRef effect =
      particle::LoadEffect(particle::CreateEffectSettings(), bytes.data(), bytes.size(), nullptr, 1.0f, 0);
  if (!effect) return 0;
  CheckParticleEffect(effect->GetRoot() != nullptr);
  for (int32_t frame = 0; frame < kEffectFuzzFrames; ++frame) Walk(effect->GetRoot(), frame);
  for (int32_t i = -1; i <= effect->GetColourImageCount(); ++i) effect->GetNormalImage(i);

  particle::EffectManagerRef manager = vitrel::MakeSmart<particle::EffectManager>(kEffectFuzzPool, true);
  manager->functions().clock = [] { return int64_t{0}; };
  manager->builders().sprite = std::make_unique<CountingSprites>();
  manager->builders().model = std::make_unique<CountingModels>();
  const particle::EffectRef played = manager->LoadEffect(bytes.data(), bytes.size(), nullptr, 1.0f);
  CheckParticleEffect(played.Get() != nullptr);
  const particle::EffectHandle handle = manager->Play(played, particle::Vector3{}, 0);
  CheckParticleEffect(handle == 0);
  for (int32_t frame = 0; frame < kEffectFuzzFrames; ++frame) {
    manager->Update(1.0f);
    manager->drawSet().DrawAll(nullptr);
  }
  manager->Stop(handle);
  for (int32_t i = 0; i < 3; ++i) manager->Flip();
  CheckParticleEffect(manager->pool().GetFreeCount() == kEffectFuzzPool);
  return 0;
}
