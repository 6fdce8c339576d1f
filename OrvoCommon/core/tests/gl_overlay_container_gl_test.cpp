// The container's render context on the shared ES 3 context: the GL names
// of textures dropped since the last pass are deleted when a pass starts,
// including the task pass of an empty container, and not by another pass of
// an empty one.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"

namespace {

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
    std::shared_ptr<GLTexture> texture = textures->GetImageTexture(ContainerTestImage(901));
    ASSERT_NE(texture, nullptr);
    texture->Bind();
    name = static_cast<GLuint>(texture->glName());
  }
  ASSERT_TRUE(glIsTexture(name));
  container.Draw(orvo_common::kDefaultOverlayLevel);  // empty: not even the textures
  EXPECT_TRUE(glIsTexture(name));
  container.Draw(orvo_common::kTaskPass);
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
