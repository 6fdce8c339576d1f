// The arrow painter's renderers on a true OpenGL ES 2.0 context: the
// arrow-band techniques and a solid part link and draw with their GLSL ES
// 1.00 texts; the bloom band links where the context has
// GL_EXT_draw_buffers (its technique is registered without a program
// elsewhere, and the band then draws nothing rather than failing).
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "overlay/arrow/arrow_painter.h"
#include "overlay/arrow/tests/arrow_draw_fixture.h"
#include "render/gles/tests/gles2_test_context.h"
#include "render/shading/technique_ids.h"
#include "render/system/technique.h"

namespace veld {
namespace {

using arrowdraw::GradientStrip;
using arrowdraw::QuadPart;

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kArrowEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

const float kClearNone[4] = {0.0f, 0.0f, 0.0f, 0.0f};
const uint8_t kWhiteTexel[4] = {255, 255, 255, 255};

class ArrowPainterEs2Test : public arrowdraw::ArrowDrawFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(kArrowEs2Override, 0);
    ASSERT_NO_FATAL_FAILURE(
        Start([](devkit::HeadlessEgl* egl, int32_t size, vitrel::SmartPtr<vitrel::OGLRenderSystem>* rs) {
          vitrel::gl_test::OpenGles2RenderSystem(egl, size, rs);
          return !::testing::Test::HasFatalFailure() && *rs && egl->es_major_version() == 2;
        }));
  }
  bool HasProgram(uint64_t id) {
    vitrel::Technique* technique = rs_->GetRenderManager()->FindTechnique(id);
    return technique != nullptr && technique->GetPass(0) != nullptr && technique->GetPass(0)->GetProgram() != nullptr;
  }
  static bool HasExtension(const char* name) {
    const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const std::string padded = std::string(" ") + (list != nullptr ? list : "") + " ";
    return padded.find(std::string(" ") + name + " ") != std::string::npos;
  }
};

TEST_F(ArrowPainterEs2Test, ArrowBandsAndSolidPartsDrawWithTheLevelTwoTexts) {
  EXPECT_TRUE(HasProgram(vitrel::renderer_tech::TECH_ARROW_BORD_LINE));
  const bool mrt = HasExtension("GL_EXT_draw_buffers");
  EXPECT_EQ(HasProgram(vitrel::renderer_tech::TECH_ARROW_BORD_LINE_BLOOM), mrt);

  const vitrel::SmartPtr<vitrel::Texture> white = SolidTexture(kWhiteTexel);
  // The plain band over the left half, the bloom band over the right half.
  GradientStrip plain(0, 8, 16, 24);
  GradientStrip bloom(16, 8, 32, 24);
  bloom.attr.bloom = true;
  bloom.attr.brightBand = true;
  ArrowPainter::LayoutGradientArrowPart(nullptr, layout_.get(), &plain.attr, white.Get(), vitrel::kCullModeBack,
                                        vitrel::CommandToken(1), 0.0f);
  ArrowPainter::LayoutGradientArrowPart(nullptr, layout_.get(), &bloom.attr, white.Get(), vitrel::kCullModeBack,
                                        vitrel::CommandToken(2), 0.0f);
  // A solid part: the colour-gradient technique with its white vertices.
  QuadPart part({{8, 26, 24, 30, 0, false, {1, 1, 1, 1}}});
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  memcpy(part.style.color, red, sizeof red);
  const float gradient[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  memcpy(part.style.gradient, gradient, sizeof gradient);
  ArrowPainter::LayoutGradientPart(nullptr, layout_.get(), part.mesh, part.style);
  ASSERT_EQ(queue_.Size(), 3u);
  EXPECT_TRUE(queue_.GetAt(1)->IsBloomSource());

  const vitrel::ReadPixelResult image = Frame(kClearNone);
  ExpectNear({255, 255, 255, 255}, At(image, 8, 16));
  if (mrt) ExpectNear({255, 255, 255, 255}, At(image, 24, 16));
  ExpectNear({255, 0, 0, 255}, At(image, 16, 28));
  ExpectNear({0, 0, 0, 0}, At(image, 16, 2));
}

}  // namespace
}  // namespace veld
