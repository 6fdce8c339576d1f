// What the binding tests of the light passes share: a pass whose pipeline
// binding a test may call, a marker that shows which members a binding left
// unwritten, member look-up by name, and a fixture with a real OpenGL ES 3
// render system, a pipeline context whose frame blocks are uploaded as a
// frame's upload makes them, and a renderer.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "render/gles/tests/gles3_test_context.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_parameter.h"
#include "render/system/render_manager.h"
#include "render/system/shader.h"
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
