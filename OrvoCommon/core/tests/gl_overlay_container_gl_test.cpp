// The container's render context on the shared ES 3 context: the GL names
// of textures dropped since the last pass are deleted when a pass starts,
// including the task pass of an empty container, and not by another pass of
// an empty one; the dispatcher's frame hooks set the viewport and clear.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "OrvoCommon/core/gl_overlay_dispatcher.h"
#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"

namespace {

// Builds a 2 by 2 image of four bytes per pixel, 16 bytes in all, which make_unique sets to zero.
// The caller chooses the id.
orvo_common::ImageRef ContainerTestImage(uint64_t id) {
  auto image = std::make_shared<orvo_common::SharedImage>();
  image->id = id;
  image->width = 2;
  image->height = 2;
  image->length = 2 * 2 * 4;
  image->pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(image->length));
  return image;
}

TEST(GLOverlayContainerGlTest, PassesDeleteTheTexturesDroppedSinceTheLastPass) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  GLOverlayContainer container(nullptr, nullptr);
  ASSERT_NE(container.GetRenderContext(), nullptr);
  EXPECT_EQ(container.GetMapContext()->GetRenderContext(), container.GetRenderContext());
  std::shared_ptr<GLTextureManager> textures = container.GetRenderContext()->GetTextureManager();
  ASSERT_NE(textures, nullptr);

  GLuint name = 0;
  {
    // The inner scope ends the test's own hold on the texture, while its GL name is kept outside
    // to ask about later.
    std::shared_ptr<GLTexture> texture = textures->GetImageTexture(ContainerTestImage(901));
    ASSERT_NE(texture, nullptr);
    // A name counts as a texture for glIsTexture only once it has been bound, so the checks below
    // depend on this call.
    texture->Bind();
    name = static_cast<GLuint>(texture->glName());
  }
  ASSERT_TRUE(glIsTexture(name));
  // This pass has to come before the task pass: once the name is deleted, nothing could show that
  // an ordinary pass leaves it alone.
  container.Draw(orvo_common::kDefaultOverlayLevel);  // empty: not even the textures
  EXPECT_TRUE(glIsTexture(name));
  container.Draw(orvo_common::kTaskPass);
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A stub listener that makes no overlays and answers Query with a fixed number, which the frame
// state check below looks for.
class ClearQueryListener : public GLOverlayListener {
 public:
  GLOverlay* CreateOverlay(GLOverlayOptions*) override { return nullptr; }
  int64_t Query() override { return 0xff; }
};

TEST(GLOverlayContainerGlTest, TheDispatchersFrameHooksSetTheViewportAndClear) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  GLOverlayContainer engineContainer(nullptr, nullptr);
  GLOverlayDispatcher dispatcher(nullptr, nullptr, &engineContainer, nullptr, nullptr);
  ClearQueryListener listener;
  dispatcher.SetListener(&listener);
  EXPECT_EQ(dispatcher.GetRenderContext(), dispatcher.OwnContainer()->GetRenderContext());
  // Starts from transparent black, so that a white pixel later can only come from the dispatcher's
  // clear.
  orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 0.0f);

  GLViewportRecord viewport;
  viewport.width = 4;
  viewport.height = 4;
  dispatcher.UpdateViewport(viewport);
  GLint box[4] = {};
  glGetIntegerv(GL_VIEWPORT, box);
  // The viewport is read back from GL itself, so the check covers the state that was set and not
  // just the record passed in.
  EXPECT_EQ((std::vector<GLint>{0, 0, 4, 4}), (std::vector<GLint>{box[0], box[1], box[2], box[3]}));

  GLClearRecord clear;
  clear.clearDepth = true;
  clear.clearColor = true;
  clear.color[0] = clear.color[1] = clear.color[2] = clear.color[3] = 1.0f;
  // Starts at 0 so that the 0xff expected afterwards, the same number the listener's Query
  // returns, must have been written during ApplyFrameState.
  clear.stencilMask = 0;
  dispatcher.ApplyFrameState(&clear);
  EXPECT_EQ(clear.stencilMask, 0xff);
  const orvo_render_test::Rgba pixel = orvo_render_test::PixelAt(1, 1);
  EXPECT_EQ((std::vector<int>{255, 255, 255, 255}), (std::vector<int>{pixel.r, pixel.g, pixel.b, pixel.a}));
  // The context is shared, so the viewport is put back to the surface size instead of staying 4 by
  // 4 for whatever runs next.
  viewport.width = orvo_render_test::kSurfaceSize;
  viewport.height = orvo_render_test::kSurfaceSize;
  dispatcher.UpdateViewport(viewport);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
