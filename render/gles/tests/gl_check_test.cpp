// The GL error check on a real context: test programs are checked builds,
// so VITREL_GL_CHECK reads the error its call raised, reports and counts it,
// and leaves nothing pending.
#include "render/gles/gl_check.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <string>

#include "devkit/egl/egl_headless.h"

namespace vitrel {
namespace {

TEST(GlCheckTest, ReportsAndClearsTheErrorsOfTheCheckedCall) {
  devkit::HeadlessEgl egl;
  devkit::HeadlessEglOptions options;
  options.width = 4;
  options.height = 4;
  ASSERT_TRUE(egl.Init(options));
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  const int64_t before = GlCheckErrorCount();
  VITREL_GL_CHECK(glBindTexture(GL_TEXTURE_2D, 0));  // valid: nothing reported
  EXPECT_EQ(GlCheckErrorCount(), before);

  testing::internal::CaptureStderr();
  VITREL_GL_CHECK(glEnable(0x7FFF));  // not a capability: GL_INVALID_ENUM
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(GlCheckErrorCount(), before + 1);
  EXPECT_NE(report.find("GL error 0x0500 after glEnable(0x7FFF)"), std::string::npos) << report;
  EXPECT_NE(report.find("gl_check_test.cpp"), std::string::npos) << report;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace vitrel
