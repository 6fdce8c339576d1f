// The uniform rows of the material renderers: what one binder writes into
// a pass's stage tables for each form of row.
#include "map_base/core/item/material_uniforms.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map_base/core/item/effect_material_renderers.h"
#include "render/base/ref_counted.h"
#include "render/system/shader_parameter.h"
#include "render/system/technique.h"

namespace maco {
namespace {

// A pass whose two stage tables hold the named members given.
class NamedMemberPass {
 public:
  using Member = std::pair<std::string, std::pair<int32_t, uint16_t>>;

  // A stage whose member list is empty gets no table and nothing is set on the pass for it, which
  // is how a test obtains a pass that lacks a stage. `vertex` feeds stage 0 and `pixel` stage 1,
  // the order of `lists`.
  NamedMemberPass(const std::vector<Member>& vertex, const std::vector<Member>& pixel)
      : pass_(vitrel::MakeSmart<vitrel::TechniquePass>("PassTEST")) {
    const std::vector<Member>* lists[2] = {&vertex, &pixel};
    for (uint32_t stage = 0; stage < 2; ++stage) {
      if (lists[stage]->empty()) continue;
      tables_[stage] = std::make_unique<vitrel::ShaderParameter>(nullptr, vitrel::kShaderSetOwn);
      vitrel::ShaderParamBlock desc("TEST_PARA", vitrel::kShaderSetOwn);
      // The members must exist before the loop fills them by index, and the block is filled
      // completely before the table takes it.
      desc.Resize(static_cast<uint32_t>(lists[stage]->size()));
      for (size_t i = 0; i < lists[stage]->size(); ++i) {
        desc.members[i].name = (*lists[stage])[i].first;
        desc.members[i].type = (*lists[stage])[i].second.first;
        desc.members[i].array_count = (*lists[stage])[i].second.second;
      }
      tables_[stage]->AddParameterBlock(desc);
      pass_->SetStageParameter(stage, tables_[stage].get());
    }
  }
  // The pass is given raw pointers to the tables. Members are destroyed in reverse order, so the
  // tables go before `pass_`; detaching them first keeps the pass from holding pointers to freed
  // tables during its own release.
  ~NamedMemberPass() {
    pass_->SetStageParameter(0, nullptr);
    pass_->SetStageParameter(1, nullptr);
  }

  vitrel::TechniquePass* Get() { return pass_.Get(); }

  // Copies a member's raw bytes out as `count` values of T, so T has to match the member's type
  // and `count` has to fit its storage. The stage must have a table, since the pointer is used
  // without a check. A name that is not found fails the test and yields zeros.
  template <class T>
  std::vector<T> Read(uint32_t stage, const char* name, size_t count) const {
    const int32_t member = tables_[stage]->FindMember(name);
    EXPECT_GE(member, 0) << name;
    std::vector<T> out(count);
    if (member >= 0)
      memcpy(out.data(), tables_[stage]->GetMemberData(static_cast<uint32_t>(member)), count * sizeof(T));
    return out;
  }

 private:
  vitrel::SmartPtr<vitrel::TechniquePass> pass_;
  std::unique_ptr<vitrel::ShaderParameter> tables_[2];
};

constexpr std::pair<int32_t, uint16_t> kMat4 = {vitrel::kShaderParamMat4, 1};
constexpr std::pair<int32_t, uint16_t> kVec4 = {vitrel::kShaderParamVec4, 1};
constexpr std::pair<int32_t, uint16_t> kVec2 = {vitrel::kShaderParamVec2, 1};
constexpr std::pair<int32_t, uint16_t> kFloat = {vitrel::kShaderParamFloat, 1};
constexpr std::pair<int32_t, uint16_t> kInt = {vitrel::kShaderParamInt, 1};

// Passed to Fixed as a template argument, which requires an object with static storage duration;
// an automatic array would not compile there.
constexpr float kFixedPair[2] = {7.0f, 8.0f};

const void* Doubled(const MaterialParam& state, UniformScratch* scratch) {
  const auto& texture = static_cast<const TextureMaterial&>(state);
  for (int i = 0; i < 4; ++i) scratch->floats[i] = 2.0f * texture.color[i];
  return scratch->floats;
}

// `discard_alpha` and `use_extra_coord` are each read by two rows whose target members differ in
// type, so the conversion has to follow the member found in the pass. No pass in these tests has a
// member named `absent`, so that row must be skipped without harm to the others.
constexpr UniformRow kTestRows[] = {
    Mat4<&TextureMaterial::mvp_matrix>(kVertexStage, "matrix"),
    Vec2<&TextureMaterial::tex_scale>(kVertexStage, "pair"),
    Scalar<&TextureMaterial::discard_alpha>(kVertexStage, "as_int"),
    Scalar<&TextureMaterial::discard_alpha>(kVertexStage, "as_float"),
    Vec4<&TextureMaterial::color>(kPixelStage, "colour"),
    Switch<&TextureMaterial::use_extra_coord>(kPixelStage, "switch_float"),
    Switch<&TextureMaterial::use_extra_coord>(kPixelStage, "switch_int"),
    Scalar<&TextureMaterial::use_extra_mix_factor>(kPixelStage, "count"),
    Fixed<kFixedPair>(kPixelStage, "fixed", UniformForm::kVector2),
    Computed(kPixelStage, "doubled", UniformForm::kVector4, &Doubled),
    Vec4<&TextureMaterial::bloom_color>(kPixelStage, "absent"),
};

TextureMaterial TestState() {
  TextureMaterial state;
  for (int i = 0; i < 16; ++i) state.mvp_matrix[i] = static_cast<float>(i);
  state.tex_scale[0] = 0.5f;
  state.tex_scale[1] = 0.25f;
  state.discard_alpha = 3.0f;
  const float colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  memcpy(state.color, colour, sizeof colour);
  // Both fields hold 5 so that the results tell the row forms apart: a switch row gives 1, a
  // scalar row gives 5.
  state.use_extra_coord = 5;
  state.use_extra_mix_factor = 5;
  return state;
}

TEST(MaterialUniformsTest, EachFormWritesItsMemberByName) {
  NamedMemberPass pass({{"matrix", kMat4}, {"pair", kVec2}, {"as_int", kInt}, {"as_float", kFloat}},
                       {{"colour", kVec4},
                        {"switch_float", kFloat},
                        {"switch_int", kInt},
                        {"count", kFloat},
                        {"fixed", kVec2},
                        {"doubled", kVec4}});
  const TextureMaterial state = TestState();
  BindUniforms(pass.Get(), state, Uniforms(kTestRows));

  EXPECT_EQ(pass.Read<float>(kVertexStage, "matrix", 16), std::vector<float>(state.mvp_matrix, state.mvp_matrix + 16));
  EXPECT_EQ(pass.Read<float>(kVertexStage, "pair", 2), (std::vector<float>{0.5f, 0.25f}));
  // Scalars are written in the member's type: an integer member gets the
  // number, not the float's bits.
  EXPECT_EQ(pass.Read<int32_t>(kVertexStage, "as_int", 1), std::vector<int32_t>{3});
  EXPECT_EQ(pass.Read<float>(kVertexStage, "as_float", 1), std::vector<float>{3.0f});
  EXPECT_EQ(pass.Read<float>(kPixelStage, "colour", 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
  // A switch is 1 for any non-zero value, a scalar keeps the value.
  EXPECT_EQ(pass.Read<float>(kPixelStage, "switch_float", 1), std::vector<float>{1.0f});
  EXPECT_EQ(pass.Read<int32_t>(kPixelStage, "switch_int", 1), std::vector<int32_t>{1});
  EXPECT_EQ(pass.Read<float>(kPixelStage, "count", 1), std::vector<float>{5.0f});
  EXPECT_EQ(pass.Read<float>(kPixelStage, "fixed", 2), (std::vector<float>{7.0f, 8.0f}));
  EXPECT_EQ(pass.Read<float>(kPixelStage, "doubled", 4), (std::vector<float>{0.2f, 0.4f, 0.6f, 0.8f}));
}

TEST(MaterialUniformsTest, MissingPassStageOrMemberBindsNothing) {
  const TextureMaterial state = TestState();
  // No pass at all.
  BindUniforms(nullptr, state, Uniforms(kTestRows));
  // A pass with a vertex table only: the pixel rows find no table, the
  // vertex rows without a member of their name nothing to write.
  NamedMemberPass pass({{"pair", kVec2}}, {});
  BindUniforms(pass.Get(), state, Uniforms(kTestRows));
  // The one row with a matching member still binds although the rows around it are skipped.
  EXPECT_EQ(pass.Read<float>(kVertexStage, "pair", 2), (std::vector<float>{0.5f, 0.25f}));
}

TEST(MaterialUniformsTest, ArraysWriteTheWholeFieldAndRowBlocksBindInTurn) {
  NamedMemberPass pass({{"m_far_fade_anchor", kVec4},
                        {"m_far_fade_vec", kVec4},
                        {"m_far_fade_param", kVec4},
                        {"m_far_fade_color_param", kVec4},
                        {"colours", {vitrel::kShaderParamVec4, 4}}},
                       {{"m_far_fade_color", kVec4}});
  ColorTableMaterial state;
  // Marks each entry with its index in the first component, so that a read-back shows which entry
  // landed where.
  for (int i = 0; i < kColorTableSize; ++i) state.colors[i][0] = static_cast<float>(i);
  const float anchor[4] = {1, 2, 3, 4};
  const float faded[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  memcpy(state.far_fade_anchor, anchor, sizeof anchor);
  memcpy(state.far_fade_color, faded, sizeof faded);
  static constexpr UniformRow kColours[] = {Array<&ColorTableMaterial::colors>(kVertexStage, "colours")};
  // One row made of two blocks, the test's own array and the far-fade vectors. Both have to take
  // effect: the first is checked through `colours`, the second through `m_far_fade_anchor`.
  const MaterialRow row = {EffectKind(nullptr, 1, false), {Uniforms(kColours), kFarFadeVectors}};
  // Read before the bind, because the check below is that the state's fade colour does not reach
  // the pixel table.
  const std::vector<float> colour_before = pass.Read<float>(kPixelStage, "m_far_fade_color", 4);
  BindMaterialRow(pass.Get(), state, row);

  // At most the member's four entries of the 64.
  const std::vector<float> colours = pass.Read<float>(kVertexStage, "colours", 16);
  // Each entry is four floats, so entry 3 is found at float 12 and must read 3.0.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(colours[static_cast<size_t>(i) * 4], static_cast<float>(i));
  EXPECT_EQ(pass.Read<float>(kVertexStage, "m_far_fade_anchor", 4), std::vector<float>(anchor, anchor + 4));
  // The vectors alone: the pixel stage's fade colour stays as it was.
  EXPECT_EQ(pass.Read<float>(kPixelStage, "m_far_fade_color", 4), colour_before);
  // Guards the check above: if the earlier value equalled the state's colour, an unwanted write
  // would go unnoticed.
  EXPECT_NE(colour_before, std::vector<float>(faded, faded + 4));
}

}  // namespace
}  // namespace maco
