// A one-pass test technique for the material renderers without GL: its two
// stage tables are made from member lists (block 0 the vertex stage's,
// block 1 the pixel stage's), each member named "m<index>", and read back
// as floats by (block, member). With the expected bindings, the value
// patterns the renderer tests compare against and the fixture that
// initialises a recording render system around each test.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/system/render_geometry.h"
#include "render/system/technique.h"
#include "render/system/tests/render_system_stub.h"

namespace vitrel {
namespace testing_support {

// A member of a test stage table: type and array length.
using TableMember = std::pair<int32_t, uint16_t>;
inline constexpr TableMember kTableMat4 = {kShaderParamMat4, 1};
inline constexpr TableMember kTableVec4 = {kShaderParamVec4, 1};
inline constexpr TableMember kTableVec2 = {kShaderParamVec2, 1};
inline constexpr TableMember kTableFloat = {kShaderParamFloat, 1};

class MemberTableTechnique {
 public:
  MemberTableTechnique(const std::vector<TableMember>& vertex, const std::vector<TableMember>& pixel) {
    technique_ = new Technique();
    TechniquePass* pass = new TechniquePass("PassTEST");
    const std::vector<TableMember>* lists[2] = {&vertex, &pixel};
    for (uint32_t block = 0; block < 2; ++block) {
      tables_[block] = std::make_unique<ShaderParameter>(nullptr, kShaderSetOwn);
      ShaderParamBlock desc("TEST_PARA", kShaderSetOwn);
      desc.Resize(static_cast<uint32_t>(lists[block]->size()));
      for (size_t i = 0; i < lists[block]->size(); ++i) {
        desc.members[i].type = (*lists[block])[i].first;
        desc.members[i].array_count = (*lists[block])[i].second;
        desc.members[i].name = "m" + std::to_string(i);
      }
      if (!lists[block]->empty()) tables_[block]->AddParameterBlock(desc);
      pass->SetStageParameter(block, tables_[block].get());
    }
    technique_->AddPass(pass, true);  // adopts the pass
  }
  // The technique goes first: its pass still points at the tables.
  ~MemberTableTechnique() { technique_->Release(); }
  MemberTableTechnique(const MemberTableTechnique&) = delete;
  MemberTableTechnique& operator=(const MemberTableTechnique&) = delete;

  Technique* Get() { return technique_; }
  // A draw context as Renderer::Render leaves it.
  RenderDrawParameter Parameter() {
    RenderDrawParameter p;
    p.technique_set = 1;
    p.technique = technique_;
    return p;
  }
  ShaderParameter* Table(uint32_t block) { return tables_[block].get(); }
  // The member's floats; the first `count` of them when `count` is not 0
  // and smaller than the member.
  std::vector<float> Floats(uint32_t block, uint32_t member, size_t count = 0) {
    const ShaderMember& m = tables_[block]->GetMember(member);
    std::vector<float> out(m.byte_size / sizeof(float));
    memcpy(out.data(), tables_[block]->GetMemberData(member), m.byte_size);
    if (count != 0 && count < out.size()) out.resize(count);
    return out;
  }
  void ClearDirty() {
    tables_[0]->ClearDirty();
    tables_[1]->ClearDirty();
  }

 private:
  Technique* technique_;
  std::unique_ptr<ShaderParameter> tables_[2];
};

// One expected binding: block, member, values.
struct MemberBinding {
  uint32_t block;
  uint32_t member;
  std::vector<float> values;
};

inline std::vector<float> IdentityFloats() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
// `n` floats counting up by one from `start`.
inline std::vector<float> RampFloats(float start, size_t n) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = start + static_cast<float>(i);
  return v;
}

// A test whose render system (no GL) is initialised before and destroyed
// after each test.
template <class System = BareRenderSystem>
class StubRenderSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(rs_.Initialize(nullptr, 0)); }
  void TearDown() override { rs_.Destroy(); }

  System rs_;
};

}  // namespace testing_support
}  // namespace vitrel
