/*
 * Gives techniques, passes and libraries their out-of-line behaviour. A technique owns its passes
 * through counted pointers and finds them by name, while a compute pass borrows its program and
 * table and sizes its slots once, at construction. A library reads its language level on its first
 * initialisation.
 */
#include "render/system/technique.h"

#include <string.h>

#include <atomic>

#include "render/base/log.h"
#include "render/system/render_system.h"
#include "render/system/shader.h"

namespace vitrel {

namespace {

// Constant-initialised, so static initialisers of any unit may use it.
std::atomic<uint32_t> g_technique_unique_id{0};

}  // namespace

// fetch_add returns the old value, so the + 1 makes the first id 1; 0 comes up only when the
// 32-bit counter wraps.
uint32_t NextUniqueId() { return g_technique_unique_id.fetch_add(1, std::memory_order_relaxed) + 1; }

// --- passes and techniques ----------------------------------------------------------

TechniquePass::~TechniquePass() {}

void TechniquePass::SetSamplerStates(SamplerState* const* states, uint32_t count) {
  if (states == nullptr) count = 0;
  samplers_.assign(states, states + count);
}

int32_t Technique::AddPass(TechniquePass* pass, bool replace) {
  return AddPass(SmartPtr<TechniquePass>::Adopt(pass), replace);
}

int32_t Technique::AddPass(SmartPtr<TechniquePass> pass, bool replace) {
  if (pass == nullptr) return -1;
  // The reference in `pass` is kept by the list, or dropped on return when
  // the pass is not taken (or is the one listed already).
  for (size_t i = 0; i < passes_.size(); ++i) {
    if (passes_[i]->GetName() != pass->GetName()) continue;
    // Replacing keeps the position: with passes A and B listed, a new B returns 1 and the count
    // stays 2.
    if (replace && passes_[i] != pass) passes_[i] = std::move(pass);
    return static_cast<int32_t>(i);
  }
  passes_.push_back(std::move(pass));
  return static_cast<int32_t>(passes_.size() - 1);
}

// --- compute passes ---------------------------------------------------------------------

ComputePass::ComputePass(const std::string& name, ComputeProgram* program) : name_(name), program_(program) {
  if (program_ != nullptr && program_->IsValid()) {
    ComputeShader* stage = program_->GetComputeShader();
    if (stage != nullptr) parameter_ = stage->GetParameter(kShaderSetOwn);
  }
  // Without a valid program there are no slots, so SetTexture ignores every index.
  const uint32_t slots = parameter_ != nullptr ? parameter_->GetTextureSlotCount() : 0;
  textures_.assign(slots, nullptr);
  samplers_.assign(slots, nullptr);
}

void ComputePass::SetTexture(uint32_t slot, RecycleObject* texture) {
  if (slot < textures_.size()) textures_[slot] = texture;
}

void ComputePass::Reset() {
  for (SmartPtr<RecycleObject>& texture : textures_) texture.Reset();
  for (SamplerState*& sampler : samplers_) sampler = nullptr;
  // The table is the stage's, so this also drops objects that others bound through it.
  if (parameter_ != nullptr) parameter_->ReleaseBoundObjects();
}

// --- libraries -------------------------------------------------------------------------

TechniqueLibrary::TechniqueLibrary() : data_(std::make_unique<TechniqueLibraryData>()) {}

TechniqueLibrary::~TechniqueLibrary() {}

void TechniqueLibrary::Initialize() {
  if (initialized_ != 0) return;
  initialized_ = 1;
  // The flag is already set here: with no render system the level stays 2 and later calls return
  // early, so SetRenderSystem must come first.
  if (render_system_ != nullptr) language_level_ = static_cast<int32_t>(render_system_->GetVersion());
}

}  // namespace vitrel
