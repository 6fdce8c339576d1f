/*
 * Holds the state of one particle draw and writes its shader values when the draw runs.
 * CreateDrawRenderer picks the renderer kind from the technique id; ResolveTechnique must then
 * succeed before streams or textures are set, since those go into the geometry of the render
 * command it obtains. SetDrawParameters copies the caller's values into the renderer, and
 * BindParameters later looks each one up by name in pass 0 of the technique. Because of that copy,
 * the caller's parameter object may be gone by the time the draw runs.
 */
#include "particle/render/draw_renderers.h"

#include <string.h>

#include "particle/render/particle_techniques.h"
#include "render/system/render_geometry.h"
#include "render/system/render_system.h"
#include "render/system/technique.h"

namespace particle {

namespace {

constexpr uint32_t kVertexStage = 0;
constexpr uint32_t kPixelStage = 1;

// Writes a member by name; a table or member the stage lacks drops it.
enum class MemberKind { kMat4, kVec4, kVec3 };

// `value` must point to 16, 4 or 3 floats, as `kind` says. The name is looked up in the given
// stage on each call, so one BindParameters can serve techniques whose tables differ, such as
// those with and without a texture.
void SetMember(vitrel::TechniquePass* pass, uint32_t stage, const char* name, MemberKind kind, const float* value) {
  vitrel::ShaderParameter* table = pass->GetStageParameter(stage);
  if (table == nullptr) return;
  const int32_t index = table->FindMember(name);
  if (index < 0) return;
  const uint32_t member = static_cast<uint32_t>(index);
  switch (kind) {
    case MemberKind::kMat4:
      vitrel::SetPassMat4(pass, stage, member, value);
      break;
    case MemberKind::kVec4:
      vitrel::SetPassVec4(pass, stage, member, value);
      break;
    case MemberKind::kVec3:
      vitrel::SetPassVec3(pass, stage, member, value);
      break;
  }
}

// Null when the draw carries no technique; the BindParameters overrides then write nothing and
// still return true.
vitrel::TechniquePass* PassOf(vitrel::RenderDrawParameter* parameter) {
  if (parameter == nullptr || parameter->technique == nullptr) return nullptr;
  return parameter->technique->GetPass(0);
}

// The part both kinds share, taken over even when the caller passes parameters of the other kind.
void CopyCommon(const ParticleDrawParameters& from, ParticleDrawParameters* to) {
  to->distortion = from.distortion;
  memcpy(to->uvInversion, from.uvInversion, sizeof to->uvInversion);
  memcpy(to->distortionScale, from.distortionScale, sizeof to->distortionScale);
  memcpy(to->backgroundUvInversion, from.backgroundUvInversion, sizeof to->backgroundUvInversion);
}

// Needs a pass that is not null, which both callers check first. For a draw without distortion
// neither member is written.
void BindDistortion(vitrel::TechniquePass* pass, const ParticleDrawParameters& p) {
  if (!p.distortion) return;
  SetMember(pass, kPixelStage, "g_scale", MemberKind::kVec4, p.distortionScale);
  SetMember(pass, kPixelStage, "mUVInversedBack", MemberKind::kVec4, p.backgroundUvInversion);
}

}  // namespace

ParticleDrawRenderer::~ParticleDrawRenderer() = default;

void ParticleDrawRenderer::ResolveTechnique(vitrel::RenderSystem* renderSystem) {
  if (IsInitialized() || renderSystem == nullptr) return;
  SetRenderCommand(renderSystem->CreateRenderObject());
  // The render system gave no command: the renderer stays uninitialised, so a later call tries
  // again.
  if (command_ == nullptr) return;
  command_->GetOrCreateRenderGeometry()->Streams().Resize(1);
  state_.SetTechniqueId(techniqueId_);
  SetInitialized(true);
}

bool ParticleDrawRenderer::Initialize(vitrel::RenderSystem* renderSystem) {
  ResolveTechnique(renderSystem);
  return IsInitialized();
}

bool ParticleDrawRenderer::BindParameters(vitrel::RenderDrawParameter* parameter) {
  (void)parameter;
  return true;
}

void ParticleDrawRenderer::SetDrawParameters(const ParticleDrawParameters& parameters) { (void)parameters; }

void ParticleDrawRenderer::SetVertexStreams(vitrel::VertexBuffer* const* buffers, const uint32_t* sizes,
                                            const uint32_t* strides, const uint32_t* offsets, uint8_t count) {
  // Being initialised implies a command_ that is not null, so this check also guards the access
  // below.
  if (!IsInitialized()) return;
  command_->GetOrCreateRenderGeometry()->SetSizedVertexStreams(buffers, sizes, strides, offsets, count);
}

void ParticleDrawRenderer::SetTextures(vitrel::Texture* const* textures, uint32_t count) {
  if (!IsInitialized()) return;
  command_->GetOrCreateRenderGeometry()->SetPartTextures(textures, count, 0);
}

bool SpriteDrawRenderer::BindParameters(vitrel::RenderDrawParameter* parameter) {
  vitrel::TechniquePass* pass = PassOf(parameter);
  if (pass == nullptr) return true;
  SetMember(pass, kVertexStage, "uMatCamera", MemberKind::kMat4, parameters_.cameraMatrix);
  SetMember(pass, kVertexStage, "uMatProjection", MemberKind::kMat4, parameters_.projectionMatrix);
  if (parameters_.textured) SetMember(pass, kVertexStage, "mUVInversed", MemberKind::kVec4, parameters_.uvInversion);
  BindDistortion(pass, parameters_);
  return true;
}

void SpriteDrawRenderer::SetDrawParameters(const ParticleDrawParameters& parameters) {
  CopyCommon(parameters, &parameters_);
  // Parameters of another kind update only the common part; the textured flag and both matrices
  // keep their earlier values.
  if (const auto* sprite = dynamic_cast<const SpriteDrawParameters*>(&parameters)) {
    parameters_.textured = sprite->textured;
    memcpy(parameters_.cameraMatrix, sprite->cameraMatrix, sizeof parameters_.cameraMatrix);
    memcpy(parameters_.projectionMatrix, sprite->projectionMatrix, sizeof parameters_.projectionMatrix);
  }
}

bool ModelDrawRenderer::BindParameters(vitrel::RenderDrawParameter* parameter) {
  vitrel::TechniquePass* pass = PassOf(parameter);
  if (pass == nullptr) return true;
  const ModelDrawParameters& p = parameters_;
  SetMember(pass, kVertexStage, "ProjectionMatrix", MemberKind::kMat4, p.projectionMatrix);
  SetMember(pass, kVertexStage, "ModelMatrix", MemberKind::kMat4, p.modelMatrix);
  SetMember(pass, kVertexStage, "UVOffset", MemberKind::kVec4, p.uvOffset);
  SetMember(pass, kVertexStage, "ModelColor", MemberKind::kVec4, p.modelColor);
  SetMember(pass, kVertexStage, "mUVInversed", MemberKind::kVec4, p.uvInversion);
  BindDistortion(pass, p);
  // The light values are offered to both stages because SetMember drops a name that a stage does
  // not have, so it does not matter which stage computes the lighting.
  if (p.lit) {
    for (uint32_t stage : {kVertexStage, kPixelStage}) {
      SetMember(pass, stage, "LightDirection", MemberKind::kVec3, p.lightDirection);
      SetMember(pass, stage, "LightColor", MemberKind::kVec4, p.lightColor);
      SetMember(pass, stage, "LightAmbient", MemberKind::kVec4, p.lightAmbient);
    }
  }
  return true;
}

void ModelDrawRenderer::SetDrawParameters(const ParticleDrawParameters& parameters) {
  CopyCommon(parameters, &parameters_);
  // Replaces the whole struct, common part included. For any other kind only what CopyCommon took
  // is updated.
  if (const auto* model = dynamic_cast<const ModelDrawParameters*>(&parameters)) parameters_ = *model;
}

// The list an id stands in decides which set of members gets written for it. A new technique must
// join the list whose renderer knows its members; in neither list it yields null, and
// DrawBatchChunk then skips the draw.
vitrel::SmartPtr<ParticleDrawRenderer> CreateDrawRenderer(uint64_t techniqueId) {
  const uint64_t sprites[] = {PARTICLE_TECH_NOMAL, PARTICLE_TECH_NOMAL_NO_TEX, PARTICLE_TECH_DISTORTION,
                              PARTICLE_TECH_DISTORTION_NO_TEX};
  const uint64_t models[] = {MODEL_TECH_LTN, MODEL_TECH_LN, MODEL_TECH_LT,     MODEL_TECH_L,
                             MODEL_TECH_T,   MODEL_TECH,    MODEL_TECH_DIST_T, MODEL_TECH_DIST};
  for (uint64_t id : sprites) {
    if (id == techniqueId) return vitrel::MakeSmart<SpriteDrawRenderer>(techniqueId);
  }
  for (uint64_t id : models) {
    if (id == techniqueId) return vitrel::MakeSmart<ModelDrawRenderer>(techniqueId);
  }
  return nullptr;
}

}  // namespace particle
