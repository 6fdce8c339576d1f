/*
 * Walks tables of uniform rows and writes each row's value from the render state into a technique
 * pass. A material row passes its blocks in order to the table binder, which resolves each row's
 * member by name in its stage's table, reads the value and picks the setter by form. Nothing is
 * cached between calls, so names are looked up on every bind.
 */
#include "map_base/core/item/material_uniforms.h"

#include "render/system/shader_parameter.h"
#include "render/system/technique.h"

namespace maco {

namespace {

// EffectKind fills the kind in its field order.
constexpr vitrel::MaterialKind kKindCheck = EffectKind(nullptr, 3, true, true);
// The kind is filled by position, so reordered bools would still compile; the false between two
// trues exposes a shifted recording_release.
static_assert(kKindCheck.stream_count == 3 && kKindCheck.technique_id == nullptr && kKindCheck.lit &&
                  !kKindCheck.recording_release && kKindCheck.binds_far_fade,
              "the kind's fields in order");

void BindRow(vitrel::TechniquePass* pass, const MaterialParam& state, const UniformRow& row) {
  vitrel::ShaderParameter* table = pass->GetStageParameter(row.stage);
  if (table == nullptr) return;
  const int32_t found = table->FindMember(row.name);
  // Tested before the unsigned cast, which would turn a negative result into a huge index.
  if (found < 0) return;
  const uint32_t member = static_cast<uint32_t>(found);
  UniformScratch scratch;
  // The value may point into scratch, so it is valid only until this row returns.
  const void* value = row.read(state, &scratch);
  const float* floats = static_cast<const float*>(value);
  switch (row.form) {
    case UniformForm::kMatrix4:
      vitrel::MaterialSetMatrix4(pass, row.stage, member, floats);
      return;
    case UniformForm::kVector4:
      vitrel::MaterialSetVector(pass, row.stage, member, floats);
      return;
    case UniformForm::kVector2:
      vitrel::MaterialSetVector2(pass, row.stage, member, floats);
      return;
    case UniformForm::kArray:
      vitrel::MaterialSetArray(pass, row.stage, member, value, row.bytes);
      return;
    case UniformForm::kScalar:
      if (table->GetMember(member).type == vitrel::kShaderParamInt) {
        // Scalars arrive as floats: a switch's 1.0f becomes integer 1, and 2.7f would truncate to
        // 2.
        const int32_t n = static_cast<int32_t>(*floats);
        vitrel::MaterialSetInt(pass, row.stage, member, &n);
      } else {
        vitrel::MaterialSetFloat(pass, row.stage, member, floats);
      }
      return;
  }
}

}  // namespace

void BindUniforms(vitrel::TechniquePass* pass, const MaterialParam& state, const UniformTable& table) {
  if (pass == nullptr) return;
  for (size_t i = 0; i < table.count; ++i) BindRow(pass, state, table.rows[i]);
}

void BindMaterialRow(vitrel::TechniquePass* pass, const MaterialParam& state, const MaterialRow& row) {
  for (const UniformTable& block : row.blocks) BindUniforms(pass, state, block);
}

}  // namespace maco
