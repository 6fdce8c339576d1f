#include "model/model_half_resolution_pass.h"

#include "model/model_batch_effects.h"
#include "render/scene/renderer.h"

namespace renderer {

ModelHalfResolutionPass::ModelHalfResolutionPass(int32_t value) : value_(value) {}
ModelHalfResolutionPass::~ModelHalfResolutionPass() = default;

void ModelHalfResolutionPass::Record(vitrel::LayoutParameter* parameter, GLTFEntity* entity) {
  if (owner_ == nullptr) return;
  recorded_.clear();
  owner_->LayoutIntoPass(parameter, entity);
}

void ModelHalfResolutionPass::Composite(vitrel::LayoutParameter* parameter) { (void)parameter; }

void ModelHalfResolutionPass::Queue(vitrel::Renderer* renderer) {
  if (renderer != nullptr) recorded_.emplace_back(renderer);
}

void ModelHalfResolutionPass::Unregister() {}

}  // namespace renderer
