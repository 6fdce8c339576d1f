// What a material renderer binds, as data: a table of uniform rows (stage,
// member name, form and where the value comes from in the render state)
// that one binder walks, and the material row of a renderer (its technique
// family, vertex streams, light and far-fade switches and its uniforms).
//
// Members are bound by name: a row whose member the pass's stage table does
// not have binds nothing. Scalars are written in the member's own type
// (switches are floats in some techniques and integers in others).
//
// Rows are made with the makers below from pointers to members, so a row
// names the field it reads and its form is checked against the field's type
// when the table is compiled:
//
//   constexpr UniformRow kRows[] = {
//       Vec4<&ColorMaterialParam::color>(kPixelStage, "m_g_color"),
//       Scalar<&ColorMaterialParam::hdr_exponent>(kPixelStage, "m_g_hdrExponent"),
//   };
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include "render/scene/material_param.h"
#include "techniques/materials/material_renderer.h"

namespace maco {

// The stage tables of a pass.
inline constexpr uint32_t kVertexStage = 0;
inline constexpr uint32_t kPixelStage = 1;

// The largest table a row computes (64 entries).
inline constexpr size_t kUniformScratchWords = 64;

enum class UniformForm : uint8_t { kMatrix4, kVector4, kVector2, kScalar, kArray };

// Room for a value a row computes from the state instead of pointing into it.
union UniformScratch {
  float floats[kUniformScratchWords];
  int32_t ints[kUniformScratchWords];
};

// Where a row's value is: a pointer into `state` or into `scratch`.
// Scalar rows point at one float.
using UniformReader = const void* (*)(const MaterialParam& state, UniformScratch* scratch);

struct UniformRow {
  uint32_t stage;
  const char* name;
  UniformForm form;
  UniformReader read;
  // Array rows: the bytes written.
  uint32_t bytes;
};

// A table of rows (a view of a constant array).
struct UniformTable {
  const UniformRow* rows = nullptr;
  size_t count = 0;
};

template <size_t N>
constexpr UniformTable Uniforms(const UniformRow (&rows)[N]) {
  return UniformTable{rows, N};
}

// Binds every row of `table` into `pass`.
void BindUniforms(vitrel::TechniquePass* pass, const MaterialParam& state, const UniformTable& table);

// The kind of a member of `family` over `streams` vertex streams. `lit`:
// the member goes through the pipeline's light passes; `far_fade`: the
// far-fade rule applies before binding.
// (The recording release is the renderer's to set: it depends on the held
// material.)
constexpr vitrel::MaterialKind EffectKind(const uint64_t* family, uint8_t streams, bool lit, bool far_fade = false) {
  return vitrel::MaterialKind{streams, family, lit, /*recording_release=*/false, far_fade};
}

// What one material renderer is: its kind, the blocks of uniforms it binds
// (its own and blocks it shares with others; unused blocks are empty) and
// the switches of its family's refresh (the family's kRefresh* bits).
inline constexpr size_t kMaterialRowBlocks = 3;
struct MaterialRow {
  vitrel::MaterialKind kind;
  UniformTable blocks[kMaterialRowBlocks];
  uint32_t refresh = 0;
};

// Binds the row's blocks in order.
void BindMaterialRow(vitrel::TechniquePass* pass, const MaterialParam& state, const MaterialRow& row);

// --- row makers ---------------------------------------------------------------------------

namespace uniform_detail {

template <class M>
struct Member;
template <class C, class T>
struct Member<T C::*> {
  using Class = C;
  using Type = T;
};

template <auto M>
const auto& Field(const MaterialParam& state) {
  using Class = typename Member<decltype(M)>::Class;
  static_assert(std::is_base_of<MaterialParam, Class>::value, "a uniform row reads a render state");
  return static_cast<const Class&>(state).*M;
}

template <auto M>
const void* PointAt(const MaterialParam& state, UniformScratch*) {
  return &Field<M>(state);
}

template <auto M>
const void* AsFloat(const MaterialParam& state, UniformScratch* scratch) {
  scratch->floats[0] = static_cast<float>(Field<M>(state));
  return scratch->floats;
}

template <auto M>
const void* AsSwitch(const MaterialParam& state, UniformScratch* scratch) {
  scratch->floats[0] = Field<M>(state) != 0 ? 1.0f : 0.0f;
  return scratch->floats;
}

template <const float* V>
const void* Constant(const MaterialParam&, UniformScratch*) {
  return V;
}

// A row pointing at a field of `N` floats.
template <auto M, size_t N>
constexpr UniformRow FloatsRow(uint32_t stage, const char* name, UniformForm form) {
  static_assert(std::is_same<typename Member<decltype(M)>::Type, float[N]>::value, "the field has the form's size");
  return UniformRow{stage, name, form, &PointAt<M>, 0};
}

}  // namespace uniform_detail

// Fields of 16, 4 and 2 floats.
template <auto M>
constexpr UniformRow Mat4(uint32_t stage, const char* name) {
  return uniform_detail::FloatsRow<M, 16>(stage, name, UniformForm::kMatrix4);
}
template <auto M>
constexpr UniformRow Vec4(uint32_t stage, const char* name) {
  return uniform_detail::FloatsRow<M, 4>(stage, name, UniformForm::kVector4);
}
template <auto M>
constexpr UniformRow Vec2(uint32_t stage, const char* name) {
  return uniform_detail::FloatsRow<M, 2>(stage, name, UniformForm::kVector2);
}

// A numeric field as a float.
template <auto M>
constexpr UniformRow Scalar(uint32_t stage, const char* name) {
  using Type = typename uniform_detail::Member<decltype(M)>::Type;
  static_assert(std::is_arithmetic<Type>::value, "a scalar row reads a number");
  if constexpr (std::is_same<Type, float>::value) {
    return UniformRow{stage, name, UniformForm::kScalar, &uniform_detail::PointAt<M>, 0};
  } else {
    return UniformRow{stage, name, UniformForm::kScalar, &uniform_detail::AsFloat<M>, 0};
  }
}

// A numeric field as 1 (non-zero) or 0.
template <auto M>
constexpr UniformRow Switch(uint32_t stage, const char* name) {
  return UniformRow{stage, name, UniformForm::kScalar, &uniform_detail::AsSwitch<M>, 0};
}

// A whole array field.
template <auto M>
constexpr UniformRow Array(uint32_t stage, const char* name) {
  using Type = typename uniform_detail::Member<decltype(M)>::Type;
  static_assert(std::is_array<Type>::value, "an array row reads an array");
  return UniformRow{stage, name, UniformForm::kArray, &uniform_detail::PointAt<M>, static_cast<uint32_t>(sizeof(Type))};
}

// A value that does not come from the state (`V` lives as long as the program).
template <const float* V>
constexpr UniformRow Fixed(uint32_t stage, const char* name, UniformForm form) {
  return UniformRow{stage, name, form, &uniform_detail::Constant<V>, 0};
}

// A value computed from the state by `read`; `bytes` for arrays.
constexpr UniformRow Computed(uint32_t stage, const char* name, UniformForm form, UniformReader read,
                              uint32_t bytes = 0) {
  return UniformRow{stage, name, form, read, bytes};
}

// The far-fade block: the four vectors of the vertex stage, then the
// colour faded to in the pixel stage. Kinds without that colour bind the
// vectors alone (kFarFadeVectors).
inline constexpr UniformRow kFarFadeRows[] = {
    Vec4<&MaterialParam::far_fade_anchor>(kVertexStage, "m_far_fade_anchor"),
    Vec4<&MaterialParam::far_fade_vec>(kVertexStage, "m_far_fade_vec"),
    Vec4<&MaterialParam::far_fade_param>(kVertexStage, "m_far_fade_param"),
    Vec4<&MaterialParam::far_fade_color_param>(kVertexStage, "m_far_fade_color_param"),
    Vec4<&MaterialParam::far_fade_color>(kPixelStage, "m_far_fade_color"),
};
inline constexpr UniformTable kFarFade = Uniforms(kFarFadeRows);
inline constexpr UniformTable kFarFadeVectors = {kFarFadeRows, 4};

}  // namespace maco
