// What the binding tests of the light passes share: a pass whose pipeline
// binding a test may call, a marker that shows which members a binding left
// unwritten, member look-up by name, the checks of a bound table and of the
// bound reflection inputs, and a fixture with a real OpenGL ES 3 render
// system, a pipeline context whose frame blocks are uploaded as a frame's
// upload makes them, and a renderer.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "render/gles/tests/gles3_test_context.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_parameter.h"
#include "render/system/render_manager.h"
#include "render/system/shader.h"
#include "render/system/technique.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {
namespace gl_test {

// `Pass` (a light pass object) with its pipeline binding callable.
template <class Pass>
class BindWrapper : public Pass {
 public:
  BindWrapper() : Pass(nullptr) {}
  using Pass::BindPipeline;
};

// A value no binding writes, in the first word of every data member.
inline constexpr uint32_t kBindingUnwritten = 0x7F7F7F7Fu;

inline void MarkUnwritten(ShaderParameter* table) {
  for (uint32_t i = 0; i < table->GetMemberCount(); ++i) {
    if (table->GetMember(i).type == kShaderParamTexture) continue;
    std::vector<uint32_t> fill(64 * 4, kBindingUnwritten);
    table->SetMember(i, fill.data(), static_cast<uint32_t>(fill.size() * sizeof(uint32_t)));
  }
}

// The data of member `name`; null when the table has none.
template <class T = float>
const T* BindingData(ShaderParameter* table, const char* name) {
  const int32_t index = table->FindMember(name);
  return index >= 0 ? reinterpret_cast<const T*>(table->GetMemberData(static_cast<uint32_t>(index))) : nullptr;
}

// Every data member of `table` written by the binding (its first word no
// longer the marker), and every block bound except those named in
// `unbound`, which the pass leaves unbound; samplers are the pass's to bind.
inline void ExpectTableFilled(ShaderParameter* table, const std::set<std::string>& unbound = {}) {
  for (uint32_t i = 0; i < table->GetMemberCount(); ++i) {
    const ShaderMember& m = table->GetMember(i);
    SCOPED_TRACE(m.type == kShaderParamTexture ? m.block_name : m.name);
    if (m.type == kShaderParamTexture) {
      if (m.object_index < 0) continue;  // a sampler
      const bool bound = table->GetBoundTexture(static_cast<uint32_t>(m.object_index)) != nullptr;
      EXPECT_EQ(bound, unbound.count(m.block_name) == 0);
      continue;
    }
    uint32_t first = 0;
    memcpy(&first, table->GetMemberData(i), sizeof first);
    EXPECT_NE(first, kBindingUnwritten);
  }
}

// The generating plane reflection bound in place in both stages: the
// config's mode 0, the plane at `planeHeight`, the same config in the pixel
// stage, and the exponent `exponent`.
inline void ExpectReflectionInputs(ShaderParameter* vs, ShaderParameter* ps, float planeHeight, float exponent) {
  float config[4];
  ASSERT_NE(BindingData(vs, "plane_reflection_config"), nullptr);
  memcpy(config, BindingData(vs, "plane_reflection_config"), sizeof config);
  EXPECT_EQ(config[0], 0.0f);
  EXPECT_EQ(*BindingData(vs, "plane_reflection_base_z"), planeHeight);
  EXPECT_EQ(memcmp(BindingData(ps, "plane_reflection_config"), config, sizeof config), 0);
  EXPECT_EQ(BindingData(ps, "reflection_general_param")[0], exponent);
}

class LitBindingTest : public ::testing::Test {
 protected:
  // Opens the context with `library` installed (adopted).
  void Open(TechniqueLibrary* library) {
    ASSERT_TRUE(OpenGles3RenderSystem(&egl_, 8, &rs_));
    ASSERT_TRUE(InstallTechniqueLibrary(rs_->GetRenderManager(), library));
    context_ = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, false));
    context_->SetRenderContext(rs_.Get());
    parameter_ = context_->GetRenderParameter();
    ASSERT_NE(parameter_, nullptr);
    parameter_->render_system = rs_.Get();
    parameter_->GetVPMatrixBlock().Update(rs_.Get());
    parameter_->GetViewportBlock().Update(rs_.Get());
    // The frame's environment block, as a frame's upload makes it.
    EnvironmentParam* environment = context_->GetEnvironmentRegistry()->GetOwn();
    environment->Commit();
    environment->Upload(parameter_);
    ASSERT_NE(context_->GetEnvironmentRegistry()->GetBuffer(), nullptr);
    renderer_ = SmartPtr<Renderer>::Adopt(new Renderer());
  }
  // The program of technique `id`'s pass and its two pipeline tables, every
  // data member marked unwritten. Fails the test (fatally) when one is
  // missing.
  void OpenPipelineTables(uint64_t id, ShaderProgram** program, ShaderParameter** vs, ShaderParameter** ps) {
    Technique* technique = rs_->GetRenderManager()->FindTechnique(id);
    ASSERT_NE(technique, nullptr);
    *program = technique->GetPass(0)->GetProgram();
    ASSERT_NE(*program, nullptr);
    *vs = (*program)->GetVertexShader()->GetParameter(kShaderSetPipeline);
    *ps = (*program)->GetPixelShader()->GetParameter(kShaderSetPipeline);
    ASSERT_NE(*vs, nullptr);
    ASSERT_NE(*ps, nullptr);
    MarkUnwritten(*vs);
    MarkUnwritten(*ps);
  }
  void TearDown() override {
    renderer_.Reset();
    context_.Reset();
    if (rs_) rs_->Destroy();
    rs_.Reset();
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  SmartPtr<PipelineContext> context_;
  RenderParameter* parameter_ = nullptr;
  SmartPtr<Renderer> renderer_;
};

}  // namespace gl_test
}  // namespace vitrel
