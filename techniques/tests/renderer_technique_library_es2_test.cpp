// The renderer and skeleton PBR libraries on a true OpenGL ES 2.0 context:
// every technique whose two stages have a GLSL ES 1.00 text links at
// level 2; one without such texts gets empty stages and no program. The
// texts that need an extension (two colour outputs, derivatives) link
// exactly when the context lists it.
#include <GLES2/gl2.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/gles/tests/gles2_test_context.h"
#include "render/system/render_manager.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {
namespace {

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kRes2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

// Techniques whose level-2 texts need an extension of ES 2.0.
struct Res2Extension {
  const char* technique;
  const char* extension;
};
// clang-format off
const Res2Extension kRes2Extensions[] = {
    {"TECH_FENCE_EFFECT", "GL_EXT_draw_buffers"},
    {"TECH_ARROW_BORD_LINE_BLOOM", "GL_EXT_draw_buffers"},
    {"TECH_CARD_VIDEO_EMISSIVE", "GL_EXT_draw_buffers"},
    {"TECH_DEM_LIGHT_DDXY", "GL_OES_standard_derivatives"},
    {"TECH_TEX_OES_COMMON", "GL_OES_EGL_image_external"},
};
// clang-format on

bool Res2HasExtension(const char* name) {
  const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  const std::string padded = std::string(" ") + (list != nullptr ? list : "") + " ";
  return padded.find(std::string(" ") + name + " ") != std::string::npos;
}

TEST(RendererLibraryEs2Test, TechniquesWithLevel2TextsLink) {
  ASSERT_EQ(kRes2Override, 0);
  devkit::HeadlessEgl egl;
  SmartPtr<OGLRenderSystem> rs;
  ASSERT_NO_FATAL_FAILURE(gl_test::OpenGles2RenderSystem(&egl, 8, &rs));
  RenderManager* rm = rs->GetRenderManager();
  for (TechniqueLibrary* library : {CreateRendererTechniqueLibrary(), CreateSkeletonPbrTechniqueLibrary()}) {
    ASSERT_TRUE(rm->AddTechniqueLibrary(library));
    library->Release();
  }

  size_t linked = 0;
  for (TechniqueLibraryKind kind : {kTechniqueLibraryRenderer, kTechniqueLibrarySkeletonPbr}) {
    uint32_t count = 0;
    const RendererTechniqueRoute* routes = GetTechniqueRoutes(kind, &count);
    for (uint32_t i = 0; i < count; ++i) {
      if (routes[i].id == nullptr) continue;
      const RendererTechniqueDesc& desc = *routes[i].desc;
      SCOPED_TRACE(desc.name);
      bool level2 = desc.vertex_stage->text_level2 != nullptr && desc.pixel_stage->text_level2 != nullptr;
      for (const Res2Extension& e : kRes2Extensions) {
        if (strcmp(e.technique, desc.name) == 0) level2 = level2 && Res2HasExtension(e.extension);
      }
      Technique* technique = rm->FindTechnique(*routes[i].id);
      ASSERT_NE(technique, nullptr);
      ShaderProgram* program = technique->GetPass(0)->GetProgram();
      EXPECT_EQ(program != nullptr, level2);
      if (program != nullptr) {
        ++linked;
        GLint status = 0;
        glGetProgramiv(static_cast<OGLShaderProgram*>(program)->GetProgramName(), GL_LINK_STATUS, &status);
        EXPECT_EQ(status, GL_TRUE);
      }
    }
  }
  EXPECT_GE(linked, 1u);
  rs->Destroy();
  rs.Reset();
}

}  // namespace
}  // namespace vitrel
