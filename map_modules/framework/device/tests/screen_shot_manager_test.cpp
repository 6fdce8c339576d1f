// Screenshots on a headless Mesa context: the cache elements, which shots
// are taken, the pixels the observer gets, exact read sizes (odd widths in
// 5-6-5), and frame captures to PNG files.
#include "map_modules/framework/device/screen_shot_manager.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/framework/tasks/framework_task.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/gles/tests/gles3_test_context.h"

namespace veld {
namespace {

// Side of the square surface in pixels. Being even, 16 gives the same row length with or without
// rounding to an even width, so the odd-width cases set a rectangle of their own.
constexpr int32_t kShotTestSize = 16;

// A host buffer of `width` x `height` with row stride `stride` (0: the
// exact row of the format), guarded by a canary after its end.
class ShotTestElement : public IScreenShotCacheElement {
 public:
  // A non-zero `stride` replaces the computed row length, which lets a test offer rows shorter
  // than a read needs. The buffer is sized from whichever stride was chosen.
  ShotTestElement(int32_t width, int32_t height, int32_t format, int32_t stride = 0)
      : width_(width), height_(height), format_(format) {
    stride_ = stride != 0 ? stride : static_cast<int32_t>(ScreenShotRowBytes(width, format == kEGLColorBits565));
    // The whole buffer, not only its tail, starts as canary bytes, so a pixel that was not written
    // can still be told from a black one.
    bytes.assign(static_cast<size_t>(stride_) * static_cast<size_t>(height) + kCanary, kCanaryByte);
  }
  // Hands out the buffer and its stride. The two size outputs stay unset, and the call succeeds
  // even if the element is already locked; the counters are there for the tests to compare.
  bool lock(void** data, int32_t*, int32_t*, int32_t& stride) override {
    ++locks;
    *data = bytes.data();
    stride = stride_;
    return true;
  }
  void unlock() override { ++unlocks; }
  void release() override { ++releases; }
  int32_t width() override { return width_; }
  int32_t height() override { return height_; }
  int32_t format() override { return format_; }
  // Checks the last 64 bytes, which lie past the final row; a changed one means that a read or
  // conversion overran the element.
  bool CanaryIntact() const {
    for (size_t i = bytes.size() - kCanary; i < bytes.size(); ++i) {
      if (bytes[i] != kCanaryByte) return false;
    }
    return true;
  }

  static constexpr size_t kCanary = 64;
  static constexpr uint8_t kCanaryByte = 0xA5;
  std::vector<uint8_t> bytes;
  int locks = 0;
  int unlocks = 0;
  int releases = 0;

 private:
  int32_t width_;
  int32_t height_;
  int32_t format_;
  int32_t stride_;
};

// Keeps the arguments of the latest call and counts the calls. The parameters are copied out,
// while the pixel and element pointers are kept as given, so they may be used only while the
// test's element lives.
class ShotTestObserver : public IScreenShotObserver {
 public:
  void onEGLScreenshot(int32_t deviceId, int8_t* pixels, int32_t stride, const int32_t* params, int32_t method,
                       IScreenShotCacheElement* element) override {
    ++shots;
    lastDevice = deviceId;
    lastPixels = pixels;
    lastStride = stride;
    for (int i = 0; i < kScreenShotParams; ++i) lastParams[i] = params[i];
    lastMethod = method;
    lastElement = element;
  }
  int shots = 0;
  int32_t lastDevice = -1;
  int8_t* lastPixels = nullptr;
  int32_t lastStride = 0;
  int32_t lastParams[kScreenShotParams] = {0, 0, 0, 0};
  int32_t lastMethod = 0;
  IScreenShotCacheElement* lastElement = nullptr;
};

class ScreenShotManagerTest : public ::testing::Test {
 protected:
  // The clear needs the context that the first line opens. Its colour is what the pixel checks
  // expect: 1.0, 0.5, 0.0, 1.0 becomes about 255, 128, 0, 255 in bytes.
  void SetUp() override {
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kShotTestSize, &rs_));
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    manager_.changeScreenCaptureSize(kShotTestSize, kShotTestSize);
    manager_.setParameter(kBLGLParameterScreenCaptureCallback, &observer_, 0, 0, 0, 0);
  }
  // Runs even when the assertion in SetUp failed, in which case there may be no render system to
  // destroy.
  void TearDown() override {
    if (rs_) rs_->Destroy();
  }
  void SetRect(int32_t w, int32_t h) {
    int32_t rect[4] = {0, 0, w, h};
    manager_.setParameter(kBLGLParameterCaptureRect, rect, 0, 0, 0, 0);
  }

  // Members are destroyed in reverse order, so the render system's pointer goes before the EGL
  // holder declared ahead of it.
  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  CGBLScreenShotManager manager_;
  ShotTestObserver observer_;
};

// Follows one shot from end to end: the device id 4 and method 3 put in must come out at the
// observer, together with the element's own buffer rather than a copy.
TEST_F(ScreenShotManagerTest, ABackSurfaceShotGivesTheObserverTheClearColour) {
  ShotTestElement element(kShotTestSize, kShotTestSize, kEGLColorBits8888);
  manager_.setParameter(kBLGLParameterAddCacheElement, &element, 0, 0, 0, 0);
  manager_.setParameter(kBLGLParameterCallbackMethod, nullptr, 3, 0, 0, 0);
  SetRect(kShotTestSize, kShotTestSize);
  manager_.setShotMode(kScreenShotBack);
  manager_.postScreenShot(4, rs_.Get(), false);
  ASSERT_EQ(1, observer_.shots);
  EXPECT_EQ(4, observer_.lastDevice);
  EXPECT_EQ(3, observer_.lastMethod);
  EXPECT_EQ(&element, observer_.lastElement);
  EXPECT_EQ(reinterpret_cast<int8_t*>(element.bytes.data()), observer_.lastPixels);
  EXPECT_EQ(kShotTestSize * 4, observer_.lastStride);
  // The first parameter is 1 for this 8888 shot and 0 for the 5-6-5 shot in the odd-width test.
  EXPECT_EQ(1, observer_.lastParams[0]);
  EXPECT_EQ(kShotTestSize, observer_.lastParams[2]);
  EXPECT_EQ(kShotTestSize, observer_.lastParams[3]);
  EXPECT_EQ(1, element.unlocks);
  // Rows are packed at 16 * 4 = 64 bytes, so one running index covers the image without skipping
  // padding. Green may be off by one because 0.5 * 255 = 127.5 can round either way.
  for (size_t i = 0; i < static_cast<size_t>(kShotTestSize * kShotTestSize); ++i) {
    ASSERT_EQ(255, element.bytes[4 * i]) << i;
    ASSERT_NEAR(128, element.bytes[4 * i + 1], 1) << i;
    ASSERT_EQ(0, element.bytes[4 * i + 2]) << i;
    ASSERT_EQ(255, element.bytes[4 * i + 3]) << i;
  }
  EXPECT_TRUE(element.CanaryIntact());
}

// A shot needs the mode to agree with the front-surface flag, and also an element of the
// rectangle's size. The table varies the first condition while the element always fits.
TEST_F(ScreenShotManagerTest, OnlyTheModeOfTheSurfaceAndAMatchingElementTakeAShot) {
  ShotTestElement element(kShotTestSize, kShotTestSize, kEGLColorBits8888);
  manager_.setParameter(kBLGLParameterAddCacheElement, &element, 0, 0, 0, 0);
  SetRect(kShotTestSize, kShotTestSize);
  struct Case {
    int32_t mode;
    bool front;
    bool shot;
  };
  const Case cases[] = {{kScreenShotOff, false, false},
                        {kScreenShotBack, false, true},
                        {kScreenShotBack, true, false},
                        {kScreenShotFront, false, false},
                        {kScreenShotFront, true, true}};
  for (const Case& c : cases) {
    observer_.shots = 0;
    manager_.setShotMode(c.mode);
    manager_.setFrontSurface(c.front);
    manager_.postScreenShot(0, rs_.Get(), false);
    EXPECT_EQ(c.shot ? 1 : 0, observer_.shots) << c.mode << " " << c.front;
  }
  // No element of the rectangle's size: no read-back, no observer call.
  manager_.setShotMode(kScreenShotBack);
  // The last table row left the front flag set. Clearing it makes mode and surface agree, so the
  // missing element is the sole reason for no shot.
  manager_.setFrontSurface(false);
  observer_.shots = 0;
  // The shots taken in the table have already locked the element, so the check compares against
  // this count instead of zero.
  const int locks = element.locks;
  SetRect(8, 8);
  egl_test::LogCollector log;
  manager_.postScreenShot(0, rs_.Get(), false);
  EXPECT_EQ(0, observer_.shots);
  EXPECT_EQ(locks, element.locks);
  EXPECT_EQ(1, log.Count("fail: nTargetWidth 8, nTargetHeight 8, b565 0"));
  EXPECT_EQ(0, log.Count("ReadPixel isScreenShot"));
  // A capture size of 0 x 0 stops before anything.
  manager_.changeScreenCaptureSize(0, 0);
  manager_.postScreenShot(0, rs_.Get(), false);
  // Stays false if the message never appears, so the final check covers both that it was logged
  // and that it has the detail level.
  bool detail = false;
  for (const auto& line : log.Lines()) {
    if (line.text.find("processScreenShot return. m_nW=0, m_nH=0") != std::string::npos) {
      detail = line.level == veld::kMapLogDetail;
    }
  }
  EXPECT_TRUE(detail);
}

TEST_F(ScreenShotManagerTest, OddWidthsIn565ReadTheirEvenRowsAndNoMore) {
  const int32_t w = 7;
  const int32_t h = 5;
  SetRect(w, h);
  manager_.setShotMode(kScreenShotBack);
  // In 5-6-5 the width 7 is rounded up to 8, giving 8 * 2 * 5 = 80 bytes. In 8888 it is not
  // rounded: 7 * 4 * 5 = 140. A zero width needs no bytes.
  EXPECT_EQ(8 * 2 * 5, ScreenShotReadBytes(w, h, true));
  EXPECT_EQ(7 * 4 * 5, ScreenShotReadBytes(w, h, false));
  EXPECT_EQ(0, ScreenShotReadBytes(0, h, true));
  // An element whose rows hold the even width: read, converted, bounded.
  ShotTestElement fits(w, h, kEGLColorBits565);
  manager_.setParameter(kBLGLParameterAddCacheElement, &fits, 0, 0, 0, 0);
  manager_.postScreenShot(0, rs_.Get(), true);
  ASSERT_EQ(1, observer_.shots);
  EXPECT_EQ(0, observer_.lastParams[0]);
  // Red 31 in the top five bits and green 128 >> 2 = 32 in the middle six give 0xFC00. The
  // tolerance of 32 is one step of green, since 1 << 5 = 32.
  const uint16_t expected = static_cast<uint16_t>((31 << 11) | ((128 >> 2) << 5));
  const uint16_t first = static_cast<uint16_t>(fits.bytes[0] | fits.bytes[1] << 8);
  EXPECT_NEAR(expected, first, 32);
  // Byte 14 starts the eighth pixel, 7 * 2. Zero in place of the 0xA5 fill shows that the padding
  // was written too.
  EXPECT_EQ(0, fits.bytes[14]);  // the padding pixel of the even width
  EXPECT_TRUE(fits.CanaryIntact());
  // An element is freed by its width, height and format, not by pointer. It has to go before the
  // next one is added, or the shot below could still find this wider element.
  manager_.setParameter(kBLGLParameterFreeCacheElement, nullptr, w, h, kEGLColorBits565, 0);
  EXPECT_EQ(1, fits.releases);
  // An element whose stride is the odd width's: refused, nothing written.
  ShotTestElement narrow(w, h, kEGLColorBits565, w * 2);
  manager_.setParameter(kBLGLParameterAddCacheElement, &narrow, 0, 0, 0, 0);
  observer_.shots = 0;
  manager_.postScreenShot(0, rs_.Get(), true);
  EXPECT_EQ(0, observer_.shots);
  // The refusal comes after the lock, and the element must still be unlocked.
  EXPECT_EQ(1, narrow.unlocks);
  EXPECT_TRUE(narrow.CanaryIntact());
  EXPECT_EQ(ShotTestElement::kCanaryByte, narrow.bytes[0]);
}

TEST(ScreenShotBufferTest, ANinthElementIsRefusedAndOthersSettingsChangeNothing) {
  CGBLScreenShotManager manager;
  std::vector<std::unique_ptr<ShotTestElement>> elements;
  egl_test::LogCollector log;
  // Widths run from 4 to 12, so each element has a size of its own and the one refused is the one
  // 12 wide.
  for (int i = 0; i < 9; ++i) {
    elements.push_back(std::make_unique<ShotTestElement>(4 + i, 4, kEGLColorBits8888));
    manager.setParameter(kBLGLParameterAddCacheElement, elements.back().get(), 0, 0, 0, 0);
  }
  EXPECT_EQ(kScreenShotCacheSlots, manager.buffers().occupied());
  EXPECT_EQ(1, log.Count("addScreenShotCacheElement fail:"));
  EXPECT_EQ(nullptr, manager.buffers().getFreeScreenShotCacheElement(12, 4, false));
  EXPECT_EQ(elements[7].get(), manager.buffers().getFreeScreenShotCacheElement(11, 4, false));
  // Same size as the element just found, but asked for in 5-6-5: the format is part of the match.
  EXPECT_EQ(nullptr, manager.buffers().getFreeScreenShotCacheElement(11, 4, true));
  // Neither a parameter number the manager does not handle nor a null element may change the
  // number of occupied slots.
  manager.setParameter(7, elements[0].get(), 1, 2, 3, 4);
  manager.setParameter(kBLGLParameterAddCacheElement, nullptr, 0, 0, 0, 0);
  EXPECT_EQ(kScreenShotCacheSlots, manager.buffers().occupied());
  // The capture size: even width, powers of two, quad and coordinates.
  manager.changeScreenCaptureSize(5, 3);
  // A 5 x 3 capture gets an even width of 6 and a texture of 8 x 4. The quad keeps the true width
  // 5, and the texture coordinates are the used share: 5 / 8 = 0.625 and 3 / 4 = 0.75.
  EXPECT_EQ(6, manager.evenWidth());
  EXPECT_EQ(8, manager.powerWidth());
  EXPECT_EQ(4, manager.powerHeight());
  EXPECT_FLOAT_EQ(5.0f, manager.quad()[2]);
  EXPECT_FLOAT_EQ(0.625f, manager.texCoords()[2]);
  EXPECT_FLOAT_EQ(0.75f, manager.texCoords()[5]);
}

TEST_F(ScreenShotManagerTest, AFrameCaptureIsWrittenAsPngOnTheWorkerPool) {
  vitrel::Framework framework;
  framework.Init();
  // Without a worker pool nothing is read or written.
  EXPECT_EQ(0, CGBLScreenShotManager::doScreenCaptureToPng(0, rs_.Get(), &framework, 1, "/tmp", false));
  vitrel::SmartPtr<zrc::AsyncTaskProxy> pool = vitrel::MakeSmart<zrc::AsyncTaskProxy>(&framework);
  // Captures reach the pool through the framework's proxy table, so it has to be registered before
  // one can succeed.
  framework.GetTaskProxyTable()->registerProxy(zrc::kTaskProxyPool, pool.Get());
  vitrel::AsyncState::Start(pool.Get());
  pool->CreateThreadPool(std::vector<zrc::ThreadAttribute>(1), nullptr, nullptr, 1);
  pool->StartThreadPool();

  // A writable array, because mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/shot_test_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  // In microseconds: the part below one second, 123456, appears again in the file name.
  const int64_t time = 1700000000123456;
  // An empty directory, a path with a parent step and a missing render system are each refused
  // with 0 while the pool is running, so the pool cannot be the cause.
  EXPECT_EQ(0, CGBLScreenShotManager::doScreenCaptureToPng(0, rs_.Get(), &framework, time, "", false));
  EXPECT_EQ(0, CGBLScreenShotManager::doScreenCaptureToPng(0, rs_.Get(), &framework, time, std::string(dir) + "/../x",
                                                           false));
  EXPECT_EQ(0, CGBLScreenShotManager::doScreenCaptureToPng(0, nullptr, &framework, time, dir, false));
  ASSERT_EQ(1, CGBLScreenShotManager::doScreenCaptureToPng(3, rs_.Get(), &framework, time, dir, false));
  const std::string name = CGBLScreenShotManager::ScreenShotFileName(time, 4, 3);
  EXPECT_EQ(37u, name.size()) << name;
  EXPECT_EQ(0u, name.find("ScreenShot"));
  EXPECT_NE(std::string::npos, name.find("_123456_0403"));
  const std::string file = std::string(dir) + "/" + name + ".png";
  struct stat st;
  bool written = false;
  // The file is written on a worker thread, so poll for up to 2000 * 5 ms = 10 s. More than 8
  // bytes means that there is something beyond the PNG signature.
  for (int i = 0; i < 2000 && !written; ++i) {
    written = stat(file.c_str(), &st) == 0 && st.st_size > 8;
    if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Stopped ahead of the fatal check below, which would otherwise leave the test with the worker
  // still running.
  pool->Shut();
  pool->DestroyThreadPool();
  framework.Uninit();
  ASSERT_TRUE(written) << file;
  FILE* f = fopen(file.c_str(), "rb");
  ASSERT_NE(nullptr, f);
  unsigned char signature[8] = {0};
  EXPECT_EQ(8u, fread(signature, 1, 8, f));
  fclose(f);
  EXPECT_EQ(0x89, signature[0]);
  EXPECT_EQ('P', signature[1]);
  // The file goes first, since rmdir removes only an empty directory.
  unlink(file.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace veld
