/*
 * Implements the steps every material renderer shares: set-up, parameter binding and release, plus
 * the plain colour kind and two shared records. Initialize must succeed once before drawing; it
 * takes a render command and applies the kind's stream count and technique. For a draw,
 * BindParameters resolves the pass, gets the record and hands both to the kind's BindMaterial,
 * which writes values through the MaterialSet functions.
 */
#include "techniques/materials/material_renderer.h"

#include "render/pipeline/stage_registry.h"
#include "render/system/render_geometry.h"
#include "render/system/render_system.h"
#include "render/system/technique.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {

// --- protocol -----------------------------------------------------------------------

MaterialRendererBase::MaterialRendererBase(const MaterialKind& kind, RefCounted* held) : kind_info_(kind), held_(held) {
  if (kind_info_.lit) SetFlagWord(kLitFlagWord);
}

MaterialRendererBase::~MaterialRendererBase() { held_.Reset(); }

void MaterialRendererBase::Release() {
  // A count at the bias is the caller's own reference, so this release is
  // the last: record the token while the renderer still lives, then let the
  // counted base delete it.
  if (GetRefCount() == kRefCountBias && kind_info_.recording_release && held_.Get() != nullptr) {
    StoreGlobalCommandToken(kDiagnosticReleasedToken, GetCommandToken());
  }
  // May delete this object, so no member may be touched after it; the token above has to be read
  // first.
  Renderer::Release();
}

// Everything that can fail is checked before any state of the renderer changes, so a call that
// returned false can be repeated later.
bool MaterialRendererBase::Initialize(RenderSystem* render_system) {
  if (IsInitialized()) return true;
  if (render_system == nullptr) return false;
  RenderCommand* command = render_system->CreateRenderObject();
  if (command == nullptr) return false;
  SetRenderCommand(command);
  command->GetOrCreateRenderGeometry()->Streams().Resize(kind_info_.stream_count);
  if (kind_info_.technique_id != nullptr) {
    // The id is read through the pointer here, not in the constructor, so the variable needs its
    // final value only by the time of this call.
    const uint64_t id = *kind_info_.technique_id;
    if (id != state_.GetTechniqueId()) state_.SetTechniqueId(id);
  }
  SetInitialized(true);
  return true;
}

// Returns true on every path: a missing technique or pass skips the binding and is not reported as
// a failure.
bool MaterialRendererBase::BindParameters(RenderDrawParameter* parameter) {
  Technique* technique = parameter != nullptr && parameter->technique_set != 0 ? parameter->technique : nullptr;
  TechniquePass* pass = technique != nullptr ? technique->GetPass(0) : nullptr;
  if (pass == nullptr) return true;
  // Makes the record if the creator never asked for it, in which case the defaults are bound.
  maco::MaterialParam* param = GetOrCreateRenderState();
  // Writes to the record itself, not to a copy, so z stays 0 after the flag is set again until
  // someone stores a new anchor. It has to run before BindMaterial reads the record.
  if (kind_info_.binds_far_fade && param->far_fade_flag == 0) param->far_fade_anchor[2] = 0.0f;
  BindMaterial(pass, param);
  return true;
}

bool MaterialRendererBase::IsReady(RenderDrawParameter* parameter) {
  (void)parameter;
  return true;
}

// --- setters --------------------------------------------------------------------------

void MaterialSetMatrix4(TechniquePass* pass, uint32_t block, uint32_t member, const float* value) {
  SetPassMat4(pass, block, member, value);
}

void MaterialSetVector(TechniquePass* pass, uint32_t block, uint32_t member, const float* value) {
  SetPassVec4(pass, block, member, value);
}

void MaterialSetVector2(TechniquePass* pass, uint32_t block, uint32_t member, const float* value) {
  SetPassVec2(pass, block, member, value);
}

void MaterialSetFloat(TechniquePass* pass, uint32_t block, uint32_t member, const float* value) {
  SetPassFloat(pass, block, member, value);
}

void MaterialSetInt(TechniquePass* pass, uint32_t block, uint32_t member, const int32_t* value) {
  SetPassInt(pass, block, member, value);
}

// The size is in bytes, not elements: three four-float vectors need 48.
void MaterialSetArray(TechniquePass* pass, uint32_t block, uint32_t member, const void* value, uint32_t byte_count) {
  SetPassArray(pass, block, member, value, byte_count);
}

// --- TECH_COLOR kind --------------------------------------------------------------------

namespace {

// The recording flag takes effect only with a held object, since Release tests both.
MaterialKind MaterialColorKind() {
  MaterialKind kind = StreamKind(1, &renderer_tech::TECH_COLOR);
  kind.recording_release = true;
  return kind;
}

}  // namespace

MaterialRenderer::MaterialRenderer(RefCounted* held) : ParamMaterialRenderer(MaterialColorKind(), held) {}

// Takes the caller's kind as it stands, so a derived kind records its release only if it sets that
// flag itself.
MaterialRenderer::MaterialRenderer(const MaterialKind& kind, RefCounted* held) : ParamMaterialRenderer(kind, held) {}

MaterialRenderer::~MaterialRenderer() {}

void MaterialRenderer::BindMaterial(TechniquePass* pass, maco::MaterialParam* param) {
  maco::ColorMaterialParam* color = static_cast<maco::ColorMaterialParam*>(param);
  MaterialSetMatrix4(pass, 0, 0, color->mvp_matrix);
  MaterialSetVector(pass, 1, 0, color->color);
  MaterialSetFloat(pass, 1, 1, &color->hdr_exponent);
}

// --- shared parameter classes ----------------------------------------------------------

LineMaterialParam::LineMaterialParam() {}

LineMaterialParam::~LineMaterialParam() {}

// The scale is folded into the first component, so the later terms move down one place: (6, 0.5,
// 2, 0.25) becomes (3, 2, 0.25, 0).
void LineMaterialParam::WidthUniform(float out[4]) const {
  out[0] = width_param[0] * width_param[1];
  out[1] = width_param[2];
  out[2] = width_param[3];
  out[3] = 0.0f;
}

// The matrix is the one field without a default initialiser; without this call its values would be
// indeterminate.
BuildingColorMaterialParam::BuildingColorMaterialParam() { maco::SetIdentityMatrix(matrix); }

BuildingColorMaterialParam::~BuildingColorMaterialParam() {}

}  // namespace vitrel
