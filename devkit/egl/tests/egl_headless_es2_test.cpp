#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "devkit/egl/egl_headless.h"

namespace {

// Mesa hands out a true ES 2.0 context when MESA_GLES_VERSION_OVERRIDE is set
// before the first context is made; the version ladder must then land on 2.0
// and both framebuffer kinds must work without ES 3 features.
TEST(EglHeadlessEs2Test, OverrideGivesAnEs2ContextThatDraws) {
  ASSERT_EQ(setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1), 0);
  const devkit::EglFramebufferKind kinds[] = {devkit::EglFramebufferKind::kPbuffer, devkit::EglFramebufferKind::kFbo};
  for (devkit::EglFramebufferKind kind : kinds) {
    SCOPED_TRACE(kind == devkit::EglFramebufferKind::kFbo ? "fbo" : "pbuffer");
    devkit::HeadlessEgl egl;
    devkit::HeadlessEglOptions options;
    options.width = 9;
    options.height = 7;
    options.framebuffer = kind;
    ASSERT_TRUE(egl.Init(options));
    EXPECT_EQ(egl.framebuffer_kind(), kind);
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(strncmp(version, "OpenGL ES 2.0", 13), 0) << version;
    EXPECT_EQ(egl.es_major_version(), 2);
    EXPECT_EQ(egl.es_minor_version(), 0);

    glClearColor(1.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<uint8_t> pixels = egl.ReadPixels();
    ASSERT_EQ(pixels.size(), 9u * 7 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
      ASSERT_EQ(pixels[i], 255) << i / 4;
      ASSERT_EQ(pixels[i + 1], 255) << i / 4;
      ASSERT_EQ(pixels[i + 2], 0) << i / 4;
      ASSERT_EQ(pixels[i + 3], 255) << i / 4;
    }
  }
}

}  // namespace
