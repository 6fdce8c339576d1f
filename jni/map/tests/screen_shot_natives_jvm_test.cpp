// nativeGetScreenShot over a real engine reading a headless surface: the
// pixels are read straight into the Java array, which has the size the
// engine read.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "com_tessarin_base_qx_tarn_GLMapEngine.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/jvm/test_jvm.h"
#include "engine/orvo_engine_handle.h"
#include "engine/veld_orvo_engine.h"
#include "jni/engine/engine_adaptor.h"
#include "jni/engine/library_load.h"
#include "jni/engine/native_engines.h"

namespace {

using orvo_jni::addNativeEngine;
using orvo_jni::kJniVersion;
using orvo_jni::loadRuntime;
using orvo_jni::nativeEngines;

constexpr int kSurfaceWidth = 16;
constexpr int kSurfaceHeight = 8;

// Each test gets its own engine entry, while the EGL context is made inside the test body, so a
// skip for want of a context still goes through the full TearDown.
class ScreenShotNativesJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    ASSERT_EQ(0, env_->PushLocalFrame(16));
    // The returned value is the handle the native takes as its map argument. It is kept in map_ so
    // that TearDown can take the same entry out again.
    map_ = addNativeEngine(
        CreateEngineHandle(std::make_unique<OrvoEngineHolder>(std::make_unique<VeldOrvoEngine>(false), 0)), nullptr);
  }
  void TearDown() override {
    nativeEngines().remove(map_);
    env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }
  jintArray Shot(jint x, jint y, jint w, jint h) {
    return Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeGetScreenShot(env_, nullptr, 1, map_, x, y, w, h);
  }

  int64_t map_ = 0;
};

TEST_F(ScreenShotNativesJvmTest, TheSurfaceIsReadIntoAnArrayOfTheReadSize) {
  devkit::HeadlessEgl egl;
  devkit::HeadlessEglOptions options;
  options.width = kSurfaceWidth;
  options.height = kSurfaceHeight;
  if (!egl.Init(options)) GTEST_SKIP() << "no headless EGL context";
  // Blue on the left half, red on the right.
  glEnable(GL_SCISSOR_TEST);
  // glClear ignores the viewport but obeys the scissor box, so the two clears paint columns 0-7
  // and 8-15 separately.
  glScissor(0, 0, kSurfaceWidth / 2, kSurfaceHeight);
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glScissor(kSurfaceWidth / 2, 0, kSurfaceWidth / 2, kSurfaceHeight);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glFinish();

  // RGBA bytes read as little-endian ints.
  constexpr jint kBlue = static_cast<jint>(0xFFFF0000u);
  // Red is the bytes FF 00 00 FF in memory. The first byte is the lowest of the int, which gives
  // 0xFF0000FF; blue, 00 00 FF FF, gives 0xFFFF0000.
  constexpr jint kRed = static_cast<jint>(0xFF0000FFu);
  struct Case {
    const char* what;
    jint x, y, w, h;
    jint left, right;
  };
  // The colours change at column 8. The last case reads columns 6 to 9, so its rows start blue and
  // end red, which a read that ignored x would not give.
  const Case cases[] = {
      {"the whole surface", 0, 0, kSurfaceWidth, kSurfaceHeight, kBlue, kRed},
      {"the left half", 0, 0, kSurfaceWidth / 2, 3, kBlue, kBlue},
      {"across the halves", 6, 2, 4, 4, kBlue, kRed},
  };
  for (const Case& c : cases) {
    jintArray shot = Shot(c.x, c.y, c.w, c.h);
    ASSERT_NE(nullptr, shot) << c.what;
    ASSERT_EQ(c.w * c.h, env_->GetArrayLength(shot)) << c.what;
    std::vector<jint> pixels(static_cast<size_t>(c.w * c.h));
    env_->GetIntArrayRegion(shot, 0, c.w * c.h, pixels.data());
    // Rows are packed without padding: in the 4x4 case row 1 starts at index 4 and ends at index
    // 7. The colours don't vary by row, so the order of the rows is not checked here.
    for (jint row = 0; row < c.h; ++row) {
      EXPECT_EQ(c.left, pixels[static_cast<size_t>(row * c.w)]) << c.what << " row " << row;
      EXPECT_EQ(c.right, pixels[static_cast<size_t>(row * c.w + c.w - 1)]) << c.what << " row " << row;
    }
    env_->DeleteLocalRef(shot);
  }
  // Rectangles the engine refuses give no array and leave no exception.
  const jint bad[][4] = {{0, 0, 0, 4}, {-1, 0, 4, 4}, {0, 0, 4, -2}, {0, 0, 65536, 65536}};
  // In turn: an empty width, a negative origin, a negative height, and 65536 x 65536 = 2^32
  // pixels, a product that wraps to 0 in 32 bits.
  for (const auto& r : bad) {
    EXPECT_EQ(nullptr, Shot(r[0], r[1], r[2], r[3])) << r[0] << " " << r[1] << " " << r[2] << " " << r[3];
    EXPECT_FALSE(env_->ExceptionCheck());
  }
  // A map handle of 0 gives null as well, even with a valid rectangle.
  EXPECT_EQ(nullptr, Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeGetScreenShot(env_, nullptr, 1, 0, 0, 0, 4, 4));
}

}  // namespace
