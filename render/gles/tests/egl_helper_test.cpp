// EglHelper and OGLRenderContext on Mesa's surfaceless EGL: the version
// ladder, configuration choice, the pbuffer and window surfaces with
// read-back pixels, failures, and the render context built on the helper.
#include "render/gles/egl_helper.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string.h>
#include <EGL/eglext.h>

#include <set>
#include <string>
#include <vector>

#include "platform/native_window.h"
#include "platform/properties.h"
#include "render/base/memory_table.h"
#include "render/gles/tests/egl_test_support.h"

// Every eglCreateContext of the program passes through here: the tests see
// each attempt's version attributes and can make a device refuse ES 3
// versions from a minor version upwards.
namespace {

struct EglTestAttempt {
  int major;
  int minor;  // -1: no minor-version attribute
};

std::vector<EglTestAttempt> g_eglTestAttempts;
int g_eglTestRefuseEs3FromMinor = 99;
int g_eglTestTerminates = 0;
// The displays terminated here and not initialised again: they answer as
// a terminated display does.
std::set<EGLDisplay> g_eglTestTerminated;

template <typename Fn>
Fn EglTestReal(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Terminating the display would unload the driver (and LeakSanitizer would
// report what it keeps); the tests count the calls instead, and the display
// answers as a terminated one until it is initialised again.
extern "C" EGLBoolean eglTerminate(EGLDisplay display) {
  ++g_eglTestTerminates;
  g_eglTestTerminated.insert(display);
  return EGL_TRUE;
}

extern "C" EGLBoolean eglInitialize(EGLDisplay display, EGLint* major, EGLint* minor) {
  using InitializeFn = EGLBoolean (*)(EGLDisplay, EGLint*, EGLint*);
  static InitializeFn real = EglTestReal<InitializeFn>("eglInitialize");
  g_eglTestTerminated.erase(display);
  return real(display, major, minor);
}

extern "C" const char* eglQueryString(EGLDisplay display, EGLint name) {
  using QueryStringFn = const char* (*)(EGLDisplay, EGLint);
  static QueryStringFn real = EglTestReal<QueryStringFn>("eglQueryString");
  if (g_eglTestTerminated.count(display) != 0) return nullptr;
  return real(display, name);
}

extern "C" EGLContext eglCreateContext(EGLDisplay display, EGLConfig config, EGLContext share,
                                       const EGLint* attributes) {
  using CreateContextFn = EGLContext (*)(EGLDisplay, EGLConfig, EGLContext, const EGLint*);
  static CreateContextFn real = EglTestReal<CreateContextFn>("eglCreateContext");
  EglTestAttempt attempt{1, -1};
  for (const EGLint* a = attributes; a != nullptr && *a != EGL_NONE; a += 2) {
    if (a[0] == EGL_CONTEXT_CLIENT_VERSION) attempt.major = a[1];
    if (a[0] == EGL_CONTEXT_MINOR_VERSION) attempt.minor = a[1];
  }
  // Only the main context counts as an attempt (a pbuffer context shares).
  if (share == EGL_NO_CONTEXT) g_eglTestAttempts.push_back(attempt);
  if (attempt.major == 3 && attempt.minor >= g_eglTestRefuseEs3FromMinor) return EGL_NO_CONTEXT;
  return real(display, config, share, attributes);
}

namespace {

using egl_test::LogCollector;
using egl_test::ReadPixel;
using egl_test::SinkCollector;
using vitrel::EglHelper;
using vitrel::RenderSystemVersion;

class EglHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    egl_test::DisplayKeeper::Hold();
    g_eglTestAttempts.clear();
    g_eglTestRefuseEs3FromMinor = 99;
    platform::ClearSystemProperties();
  }
  void TearDown() override {
    g_eglTestRefuseEs3FromMinor = 99;
    platform::ClearSystemProperties();
    for (platform::NativeWindow* window : windows_) platform::NativeWindowRelease(window);
  }

  platform::NativeWindow* MakeWindow(int32_t width, int32_t height) {
    platform::NativeWindow* window = platform::CreateNativeWindow(width, height, platform::kWindowFormatRgba8888);
    windows_.push_back(window);
    return window;
  }
  static int64_t Handle(platform::NativeWindow* window) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(window));
  }

  static bool Create(EglHelper& helper, RenderSystemVersion requested, RenderSystemVersion* obtained = nullptr,
                     int32_t* minor = nullptr) {
    RenderSystemVersion got = vitrel::kRenderSystemVersion0;
    int32_t gotMinor = -1;
    bool ok = helper.CreateEGLContext(nullptr, requested, got, gotMinor);
    if (obtained != nullptr) *obtained = got;
    if (minor != nullptr) *minor = gotMinor;
    return ok;
  }

  static EGLint SurfaceSize(EglHelper& helper, EGLSurface surface, EGLint which) {
    EGLint value = -1;
    eglQuerySurface(helper.GetDisplay(), surface, which, &value);
    return value;
  }
  static EGLint ConfigValue(EglHelper& helper, EGLConfig config, EGLint which) {
    EGLint value = -1;
    eglGetConfigAttrib(helper.GetDisplay(), config, which, &value);
    return value;
  }
  static std::string GlVersion() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return version != nullptr ? version : "";
  }
  static void ClearTo(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  std::vector<platform::NativeWindow*> windows_;
};

TEST_F(EglHelperTest, LadderYieldsEs32WithTheSmallPbufferCurrent) {
  LogCollector log;
  EglHelper helper;
  RenderSystemVersion obtained;
  int32_t minor;
  ASSERT_TRUE(Create(helper, vitrel::kRenderSystemGLES3, &obtained, &minor));
  EXPECT_EQ(vitrel::kRenderSystemGLES3, obtained);
  EXPECT_EQ(2, minor);
  ASSERT_EQ(1u, g_eglTestAttempts.size());
  EXPECT_EQ(3, g_eglTestAttempts[0].major);
  EXPECT_EQ(2, g_eglTestAttempts[0].minor);
  EXPECT_EQ(1, log.CountExact("最终渲染方式:OpenGLES3.2"));
  EXPECT_EQ(0u, GlVersion().find("OpenGL ES 3.2")) << GlVersion();

  // The 4 x 4 pbuffer is current and renders.
  EXPECT_EQ(helper.GetPbufferSurface(), eglGetCurrentSurface(EGL_DRAW));
  EXPECT_EQ(helper.GetPbufferSurface(), eglGetCurrentSurface(EGL_READ));
  EXPECT_EQ(4, SurfaceSize(helper, helper.GetPbufferSurface(), EGL_WIDTH));
  EXPECT_EQ(4, SurfaceSize(helper, helper.GetPbufferSurface(), EGL_HEIGHT));
  EXPECT_EQ(vitrel::kEglBindingPbufferInitial, helper.GetBindingKind());
  ClearTo(1.0f, 0.0f, 0.0f);
  EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), ReadPixel(3, 3));

  // The first default record: RGB 888, depth 24, stencil 8, 4 samples.
  EGLConfig config = helper.ChosenConfigs().config;
  EXPECT_EQ(8, ConfigValue(helper, config, EGL_RED_SIZE));
  EXPECT_EQ(0, ConfigValue(helper, config, EGL_ALPHA_SIZE));
  EXPECT_GE(ConfigValue(helper, config, EGL_DEPTH_SIZE), 24);
  EXPECT_GE(ConfigValue(helper, config, EGL_STENCIL_SIZE), 8);
  EXPECT_GE(ConfigValue(helper, config, EGL_SAMPLES), 4);
  helper.doDestroyEGLContext();
  EXPECT_FALSE(helper.HasContext());
  EXPECT_FALSE(helper.HasDisplay());
}

TEST_F(EglHelperTest, VersionLadderFollowsWhatTheDeviceGrants) {
  struct Case {
    int refuseFromMinor;  // ES 3 contexts with this minor version or more are refused
    RenderSystemVersion requested;
    RenderSystemVersion obtained;
    int32_t minor;
    std::vector<std::pair<int, int>> attempts;
    const char* finalLog;
  };
  const Case cases[] = {
      {99, vitrel::kRenderSystemGLES3, vitrel::kRenderSystemGLES3, 2, {{3, 2}}, "最终渲染方式:OpenGLES3.2"},
      {2, vitrel::kRenderSystemGLES3, vitrel::kRenderSystemGLES3, 1, {{3, 2}, {3, 1}}, "最终渲染方式:OpenGLES3.1"},
      {1,
       vitrel::kRenderSystemGLES3,
       vitrel::kRenderSystemGLES3,
       0,
       {{3, 2}, {3, 1}, {3, 0}},
       "最终渲染方式:OpenGLES3.0"},
      {0,
       vitrel::kRenderSystemGLES3,
       vitrel::kRenderSystemGLES2,
       0,
       {{3, 2}, {3, 1}, {3, 0}, {2, -1}},
       "最终渲染方式:OpenGLES2"},
      // Any request other than 3 makes a single ES 2 attempt without a minor version.
      {99, vitrel::kRenderSystemGLES2, vitrel::kRenderSystemGLES2, 0, {{2, -1}}, nullptr},
      {99, vitrel::kRenderSystemVersion1, vitrel::kRenderSystemGLES2, 0, {{2, -1}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "refuse from " << c.refuseFromMinor << ", request " << c.requested);
    LogCollector log;
    g_eglTestAttempts.clear();
    g_eglTestRefuseEs3FromMinor = c.refuseFromMinor;
    EglHelper helper;
    RenderSystemVersion obtained;
    int32_t minor;
    ASSERT_TRUE(Create(helper, c.requested, &obtained, &minor));
    EXPECT_EQ(c.obtained, obtained);
    EXPECT_EQ(c.minor, minor);
    std::vector<std::pair<int, int>> attempts;
    for (const EglTestAttempt& a : g_eglTestAttempts) attempts.emplace_back(a.major, a.minor);
    EXPECT_EQ(c.attempts, attempts);
    if (c.finalLog != nullptr) {
      EXPECT_EQ(1, log.CountExact(c.finalLog));
    } else {
      EXPECT_EQ(0, log.Count("最终渲染方式"));
    }
    EXPECT_EQ(helper.GetPbufferSurface(), eglGetCurrentSurface(EGL_DRAW));
    helper.doDestroyEGLContext();
  }
}

// Creating the context again starts the ladder afresh: a 3.2 device gets 3.2
// again with one attempt, and the old context is gone.
TEST_F(EglHelperTest, RecreatingTheContextGetsTheSameVersionAgain) {
  EglHelper helper;
  ASSERT_TRUE(Create(helper, vitrel::kRenderSystemGLES3));
  EGLContext first = helper.GetContext();
  g_eglTestAttempts.clear();

  RenderSystemVersion obtained;
  int32_t minor;
  ASSERT_TRUE(Create(helper, vitrel::kRenderSystemGLES3, &obtained, &minor));
  EXPECT_EQ(vitrel::kRenderSystemGLES3, obtained);
  EXPECT_EQ(2, minor);
  EXPECT_EQ(1u, g_eglTestAttempts.size());
  EXPECT_NE(first, helper.GetContext());
  EGLint value = 0;
  EXPECT_FALSE(eglQueryContext(helper.GetDisplay(), first, EGL_CONFIG_ID, &value));
  EXPECT_EQ(EGL_BAD_CONTEXT, eglGetError());
  ClearTo(0.0f, 1.0f, 0.0f);
  EXPECT_EQ((std::vector<int>{0, 255, 0, 255}), ReadPixel(0, 0));
  helper.doDestroyEGLContext();
}

TEST_F(EglHelperTest, WindowSurfaceThenBackgroundPbuffer) {
  LogCollector log;
  platform::NativeWindow* window = MakeWindow(64, 32);
  EglHelper helper;
  EXPECT_FALSE(helper.CreateEGLSurface(0, false));  // no context yet
  helper.setDisplayAndWindow(-1, Handle(window));
  helper.SetHasFrontSurface(true);
  ASSERT_TRUE(Create(helper, vitrel::kRenderSystemGLES3));

  // Cleared to the colour (0xAARRGGBB) and presented once.
  ASSERT_TRUE(helper.CreateEGLSurface(static_cast<int32_t>(0xFF0080FFu), true));
  ASSERT_TRUE(helper.HasWindowSurface());
  EXPECT_EQ(vitrel::kEglBindingWindow, helper.GetBindingKind());
  EXPECT_EQ(helper.GetWindowSurface(), eglGetCurrentSurface(EGL_DRAW));
  EXPECT_EQ(helper.GetContext(), eglGetCurrentContext());
  EXPECT_EQ(64, SurfaceSize(helper, helper.GetWindowSurface(), EGL_WIDTH));
  EXPECT_EQ(32, SurfaceSize(helper, helper.GetWindowSurface(), EGL_HEIGHT));
  std::vector<int> pixel = ReadPixel(63, 31);
  EXPECT_EQ(0, pixel[0]);
  EXPECT_NEAR(128, pixel[1], 1);
  EXPECT_EQ(255, pixel[2]);
  EXPECT_EQ(1, log.Count("GetReadType type="));
  EXPECT_TRUE(helper.ableToMakeCurrent());
  EXPECT_TRUE(helper.doMakeCurrent());  // already current: no call
  EXPECT_TRUE(helper.SwapBuffers());

  // Losing the window keeps the context; background rendering goes on in a
  // pbuffer of the wanted size.
  ASSERT_TRUE(helper.DestroyEGLSurface());
  EXPECT_FALSE(helper.HasWindowSurface());
  EXPECT_TRUE(helper.HasContext());
  EXPECT_FALSE(helper.ableToMakeCurrent());
  EXPECT_FALSE(helper.SwapBuffers());
  helper.SetHasFrontSurface(false);
  helper.SetWantedSize(16, 8);
  helper.SetNeedBackgroudRender(true);
  ASSERT_TRUE(helper.HasPbufferSurface());
  EXPECT_EQ(16, helper.GetPbufferWidth());
  EXPECT_EQ(8, helper.GetPbufferHeight());
  ASSERT_TRUE(helper.ableToMakeCurrent());
  ASSERT_TRUE(helper.doMakeCurrent());
  EXPECT_EQ(vitrel::kEglBindingPbuffer, helper.GetBindingKind());
  EXPECT_EQ(helper.GetPbufferSurface(), eglGetCurrentSurface(EGL_DRAW));
  ClearTo(0.0f, 0.0f, 1.0f);
  log.Clear();
  EXPECT_TRUE(helper.SwapBuffers());
  EXPECT_EQ(1, log.CountExact(" bSwapResult = EGL_TRUE"));
  EXPECT_EQ((std::vector<int>{0, 0, 255, 255}), ReadPixel(15, 7));
  helper.doDestroyEGLContext();
}

// Every surface here is a pbuffer, whose swap submits nothing: each
// presented frame is handed to the driver, with at most two frames queued on
// ES 3 (fenced) and none on ES 2 (finished), window and background surface
// alike. The frames drawn are what the surfaces read back, and contexts
// destroyed with frames queued leave no fence behind for a later context.
TEST_F(EglHelperTest, PresentedFramesAreSubmittedWithABoundedQueue) {
  struct Case {
    RenderSystemVersion requested;
    size_t queued;  // after three frames
  };
  const Case cases[] = {{vitrel::kRenderSystemGLES3, vitrel::GlFrameThrottle::kFramesInFlight},
                        {vitrel::kRenderSystemGLES2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    platform::NativeWindow* window = MakeWindow(8, 8);
    EglHelper helper;
    helper.setDisplayAndWindow(-1, Handle(window));
    helper.SetHasFrontSurface(true);
    ASSERT_TRUE(Create(helper, c.requested));
    ASSERT_TRUE(helper.CreateEGLSurface(0, false));
    EXPECT_EQ(0u, helper.GetPendingFrames());
    const float reds[] = {0.0f, 0.5f, 1.0f};
    for (float red : reds) {
      ClearTo(red, 0.0f, 1.0f);
      ASSERT_TRUE(helper.SwapBuffers());
      EXPECT_LE(helper.GetPendingFrames(), vitrel::GlFrameThrottle::kFramesInFlight);
    }
    EXPECT_EQ(c.queued, helper.GetPendingFrames());
    EXPECT_EQ((std::vector<int>{255, 0, 255, 255}), ReadPixel(7, 7));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());

    // Background rendering in the pbuffer is submitted the same way.
    ASSERT_TRUE(helper.DestroyEGLSurface());
    helper.SetHasFrontSurface(false);
    helper.SetWantedSize(4, 4);
    helper.SetNeedBackgroudRender(true);
    ASSERT_TRUE(helper.doMakeCurrent());
    ClearTo(0.0f, 1.0f, 0.0f);
    ASSERT_TRUE(helper.SwapBuffers());
    EXPECT_EQ(c.queued, helper.GetPendingFrames());
    EXPECT_EQ((std::vector<int>{0, 255, 0, 255}), ReadPixel(3, 3));
    helper.doDestroyEGLContext();
    EXPECT_EQ(0u, helper.GetPendingFrames());
  }
}

TEST_F(EglHelperTest, WindowSurfaceRefusedWithoutWindowOrWhenOnlyPbuffer) {
  LogCollector log;
  platform::NativeWindow* window = MakeWindow(8, 8);
  EglHelper helper;
  ASSERT_TRUE(Create(helper, vitrel::kRenderSystemGLES3));
  helper.SetHasFrontSurface(true);
  EXPECT_FALSE(helper.CreateEGLSurface(0, false));  // no native window
  helper.setDisplayAndWindow(-1, Handle(window));
  helper.SetOnlyCreatePBSurface(true);
  EXPECT_FALSE(helper.CreateEGLSurface(0, false));
  helper.SetOnlyCreatePBSurface(false);
  helper.SetHasFrontSurface(false);
  EXPECT_FALSE(helper.CreateEGLSurface(0, false));  // nothing to draw to
  EXPECT_EQ(3, log.Count("Failed! m_n64NativeWindow: "));
  EXPECT_FALSE(helper.HasWindowSurface());
  helper.SetHasFrontSurface(true);
  EXPECT_TRUE(helper.CreateEGLSurface(0, false));
  helper.doDestroyEGLContext();
}

// Newer systems set the window's buffer geometry to the wanted size.
TEST_F(EglHelperTest, BufferGeometryFollowsTheSystemVersion) {
  struct Case {
    const char* sdk;
    bool setGeometry;
    int32_t width;
    int32_t height;
  };
  const Case cases[] = {{"29", true, 40, 20}, {"25", true, 64, 32}, {"29", false, 64, 32}, {"", true, 64, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sdk '" << c.sdk << "' set " << c.setGeometry);
    platform::ClearSystemProperties();
    if (c.sdk[0] != '\0') platform::SetSystemProperty("ro.build.version.sdk", c.sdk);
    platform::NativeWindow* window = MakeWindow(64, 32);
    EglHelper helper;
    helper.setDisplayAndWindow(-1, Handle(window));
    helper.SetHasFrontSurface(true);
    helper.SetBuffersGeometry(c.setGeometry);
    helper.SetWantedSize(40, 20);
    ASSERT_TRUE(Create(helper, vitrel::kRenderSystemGLES3));
    ASSERT_TRUE(helper.CreateEGLSurface(0, false));
    EXPECT_EQ(c.width, SurfaceSize(helper, helper.GetWindowSurface(), EGL_WIDTH));
    EXPECT_EQ(c.height, SurfaceSize(helper, helper.GetWindowSurface(), EGL_HEIGHT));
    EXPECT_EQ(c.width, platform::NativeWindowGetWidth(window));
    helper.doDestroyEGLContext();
  }
}

TEST_F(EglHelperTest, ConfigurationFollowsAntialiasSamplesAndOwnerRecords) {
  struct Case {
    const char* name;
    bool needAntialias;
    int32_t samples;
    std::vector<vitrel::EglConfigAttr> params;
    int red, green, blue, alpha;
    bool multisampled;
  };
  vitrel::EglConfigAttr rgba8{8, 8, 8, 8, 24, 8, 0, 0};
  vitrel::EglConfigAttr impossible{16, 16, 16, 16, 24, 8, 0, 0};
  const Case cases[] = {
      {"default", true, 4, {}, 8, 8, 8, 0, true},
      // Records with antialias are skipped: the first plain record is 565.
      {"no antialias", false, 4, {}, 5, 6, 5, 0, false},
      // Records asking for more samples than allowed are skipped.
      {"two samples", true, 2, {}, 8, 8, 8, 0, true},
      {"no samples", true, 0, {}, 5, 6, 5, 0, false},
      {"owner record first", true, 4, {rgba8}, 8, 8, 8, 8, false},
      {"owner record unmatched", true, 4, {impossible}, 8, 8, 8, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EglHelper helper;
    helper.ConfigChooser().SetNeedAntialias(c.needAntialias);
    helper.ConfigChooser().SetSamples(c.samples);
    helper.ConfigChooser().SetConfigParams(c.params.data(), static_cast<int32_t>(c.params.size()));
    ASSERT_TRUE(Create(helper, vitrel::kRenderSystemGLES3));
    EGLConfig config = helper.ChosenConfigs().config;
    EXPECT_EQ(c.red, ConfigValue(helper, config, EGL_RED_SIZE));
    EXPECT_EQ(c.green, ConfigValue(helper, config, EGL_GREEN_SIZE));
    EXPECT_EQ(c.blue, ConfigValue(helper, config, EGL_BLUE_SIZE));
    EXPECT_EQ(c.alpha, ConfigValue(helper, config, EGL_ALPHA_SIZE));
    EXPECT_EQ(c.multisampled ? 1 : 0, ConfigValue(helper, config, EGL_SAMPLE_BUFFERS));
    helper.doDestroyEGLContext();
  }
}

// The buffers a window surface holds, as its size and configuration give
// them: a multisampled configuration keeps a colour and a depth-stencil
// buffer per sample beside the resolved colour, a plain one a colour and a
// depth-stencil buffer; a surface of another size has buffers of that size,
// and a destroyed one has none.
TEST_F(EglHelperTest, SurfaceBuffersFollowTheSurfaceSizeAndItsConfiguration) {
  const struct {
    int32_t bits;
    uint64_t bytes;
  } storage[] = {{0, 0}, {8, 1}, {16, 2}, {24, 4}, {32, 4}, {64, 8}};
  for (const auto& s : storage) EXPECT_EQ(s.bytes, vitrel::EglSurfaceBuffers::StorageBytes(s.bits)) << s.bits;

  struct Case {
    const char* name;
    bool needAntialias;
    uint64_t colorBytes;  // per pixel and sample
    bool multisampled;
  };
  const Case cases[] = {{"default (8880, 24/8, antialiased)", true, 4, true},
                        {"no antialias (565, 24/8)", false, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EglHelper helper;
    helper.ConfigChooser().SetNeedAntialias(c.needAntialias);
    helper.setDisplayAndWindow(-1, Handle(MakeWindow(48, 20)));
    helper.SetHasFrontSurface(true);
    ASSERT_TRUE(Create(helper, vitrel::kRenderSystemGLES3));
    vitrel::EglSurfaceBuffers buffers;
    EXPECT_FALSE(helper.GetWindowSurfaceBuffers(&buffers));  // no window surface yet
    ASSERT_TRUE(helper.CreateEGLSurface(0, false));
    ASSERT_TRUE(helper.GetWindowSurfaceBuffers(&buffers));
    const int samples = ConfigValue(helper, helper.ChosenConfigs().config, EGL_SAMPLES);
    EXPECT_EQ(48, buffers.width);
    EXPECT_EQ(20, buffers.height);
    EXPECT_EQ(24, buffers.depth_bits);
    EXPECT_EQ(8, buffers.stencil_bits);
    vitrel::MemoryTable table;
    buffers.AddRows(&table, "surface");
    const uint64_t pixels = 48u * 20u;
    ASSERT_NE(table.Find("surface colour"), nullptr);
    EXPECT_EQ(pixels * c.colorBytes, table.Find("surface colour")->bytes);
    if (c.multisampled) {
      ASSERT_GE(samples, 2);
      EXPECT_EQ(samples, buffers.samples);
      ASSERT_NE(table.Find("surface multisample colour"), nullptr);
      ASSERT_NE(table.Find("surface multisample depth-stencil"), nullptr);
      EXPECT_EQ(pixels * c.colorBytes * samples, table.Find("surface multisample colour")->bytes);
      EXPECT_EQ(pixels * 4u * samples, table.Find("surface multisample depth-stencil")->bytes);
      EXPECT_EQ(table.Find("surface depth-stencil"), nullptr);
    } else {
      EXPECT_EQ(table.Find("surface multisample colour"), nullptr);
      ASSERT_NE(table.Find("surface depth-stencil"), nullptr);
      EXPECT_EQ(pixels * 4u, table.Find("surface depth-stencil")->bytes);
    }
    EXPECT_EQ(buffers.TotalBytes(), table.Total());

    // A new window of another size: the surface made on it has its size.
    helper.setDisplayAndWindow(-1, Handle(MakeWindow(30, 60)));
    ASSERT_TRUE(helper.CreateEGLSurface(0, false));
    ASSERT_TRUE(helper.GetWindowSurfaceBuffers(&buffers));
    EXPECT_EQ(30, buffers.width);
    EXPECT_EQ(60, buffers.height);
    EXPECT_EQ(30u * 60u * c.colorBytes, buffers.ColorBytes());

    // The small pbuffer of the context has its own buffers.
    ASSERT_TRUE(helper.GetPbufferSurfaceBuffers(&buffers));
    EXPECT_EQ(4, buffers.width);
    ASSERT_TRUE(helper.DestroyEGLSurface());
    EXPECT_FALSE(helper.GetWindowSurfaceBuffers(&buffers));
    helper.doDestroyEGLContext();
  }
}

// The recordable attribute is only asked of a display that knows it: here,
// without the extension, a recordable helper still gets its configuration.
TEST_F(EglHelperTest, RecordableIsLeftOutWithoutTheExtension) {
  EglHelper probe;
  ASSERT_TRUE(Create(probe, vitrel::kRenderSystemGLES3));
  const char* extensions = eglQueryString(probe.GetDisplay(), EGL_EXTENSIONS);
  ASSERT_NE(nullptr, extensions);
  ASSERT_EQ(nullptr, strstr(extensions, "EGL_ANDROID_recordable"));
  probe.doDestroyEGLContext();

  EglHelper helper;
  helper.ConfigChooser().SetRecordable(true);
  RenderSystemVersion obtained;
  int32_t minor;
  ASSERT_TRUE(Create(helper, vitrel::kRenderSystemGLES3, &obtained, &minor));
  EXPECT_EQ(2, minor);
  EXPECT_GE(ConfigValue(helper, helper.ChosenConfigs().config, EGL_SAMPLES), 4);
  helper.doDestroyEGLContext();
}

TEST_F(EglHelperTest, FailedDisplayIsReportedAndCreationFails) {
  LogCollector log;
  SinkCollector sink;
  EglHelper helper;
  helper.setDisplayAndWindow(12345, 0);  // not a display the surfaceless platform accepts
  RenderSystemVersion obtained;
  int32_t minor;
  EXPECT_FALSE(Create(helper, vitrel::kRenderSystemGLES3, &obtained, &minor));
  EXPECT_FALSE(helper.HasDisplay());
  EXPECT_FALSE(helper.HasContext());
  EXPECT_NE(EGL_SUCCESS, helper.GetLastError());
  char expected[64];
  snprintf(expected, sizeof expected, "eglGetDisplay failed eglGetErrorCode (%x)", helper.GetLastError());
  EXPECT_EQ(1, log.CountExact(expected));
  EXPECT_EQ(1, sink.Count(std::string("4 ") + expected));
  EXPECT_EQ(1, sink.Count("4 CreateEGLContext failed! GLESVersion:3"));
  EXPECT_TRUE(g_eglTestAttempts.empty());
  EXPECT_FALSE(helper.doMakeCurrent());
  EXPECT_FALSE(helper.SwapBuffers());
}

// Replaced windows are released only with the release flag, and the
// current window is never the one released.
TEST_F(EglHelperTest, OldNativeWindowIsReleasedOnlyWhenAsked) {
  platform::NativeWindow* first = MakeWindow(8, 8);
  platform::NativeWindow* second = MakeWindow(8, 8);
  {
    EglHelper helper;
    helper.setDisplayAndWindow(-1, Handle(first));
    helper.setDisplayAndWindow(-1, Handle(second));
    EXPECT_EQ(Handle(first), helper.GetOldNativeWindow());
    helper.DestroyOldNativeWindow();  // flag not set: kept
    EXPECT_EQ(Handle(first), helper.GetOldNativeWindow());
    EXPECT_EQ(Handle(second), helper.GetNativeWindow());
  }
  {
    // The helper owns the reference handed over with the first window; a
    // wrong release would free `first` under the fixture (ASan reports it).
    platform::NativeWindowAcquire(first);
    EglHelper helper;
    helper.SetReleaseOldWindow(true);
    helper.setDisplayAndWindow(-1, Handle(first));
    helper.setDisplayAndWindow(-1, Handle(second));
    helper.DestroyOldNativeWindow();
    EXPECT_EQ(0, helper.GetOldNativeWindow());
    EXPECT_EQ(Handle(second), helper.GetNativeWindow());
    EXPECT_EQ(8, platform::NativeWindowGetWidth(first));
  }
}

// Each helper holds its own reference on the shared display: ending one
// does not end the display under another; the last one terminates it, and
// the next context starts again from a new display and configuration.
TEST_F(EglHelperTest, DisplayIsSharedAndTerminatedByTheLastHelper) {
  egl_test::DisplayKeeper::Release();
  // A display an earlier test of this process left initialised (a headless
  // context of its own) would be a host's to the helpers: this test starts
  // from a terminated one.
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay shared =
      client != nullptr && strstr(client, "EGL_MESA_platform_surfaceless") != nullptr && getPlatformDisplay != nullptr
          ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
          : eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (eglQueryString(shared, EGL_VERSION) != nullptr) eglTerminate(shared);
  g_eglTestTerminates = 0;
  {
    EglHelper first;
    EglHelper second;
    ASSERT_TRUE(Create(first, vitrel::kRenderSystemGLES3));
    ASSERT_TRUE(Create(second, vitrel::kRenderSystemGLES3));
    first.doDestroyEGLContext();
    EXPECT_EQ(0, g_eglTestTerminates);
    ASSERT_TRUE(second.doMakeCurrent());
    ClearTo(1.0f, 0.0f, 1.0f);
    EXPECT_EQ((std::vector<int>{255, 0, 255, 255}), ReadPixel(1, 1));
    second.doDestroyEGLContext();
    EXPECT_EQ(1, g_eglTestTerminates);
    EXPECT_FALSE(second.HasDisplay());
    EXPECT_FALSE(second.ChosenConfigs().has_config);

    RenderSystemVersion obtained;
    int32_t minor;
    ASSERT_TRUE(Create(second, vitrel::kRenderSystemGLES3, &obtained, &minor));
    EXPECT_EQ(2, minor);
    ClearTo(0.0f, 1.0f, 1.0f);
    EXPECT_EQ((std::vector<int>{0, 255, 255, 255}), ReadPixel(2, 2));
    egl_test::DisplayKeeper::Hold();
    second.doDestroyEGLContext();
    EXPECT_EQ(1, g_eglTestTerminates);
  }
}

// A display the host initialised before any helper (for GL work of its own)
// is the host's: helpers share it, and the last one to let go leaves it
// initialised; the host's own context on it still draws.
TEST_F(EglHelperTest, ADisplayTheHostInitialisedOutlivesTheHelpers) {
  egl_test::DisplayKeeper::Release();
  g_eglTestTerminates = 0;
  // The display the helpers open: the surfaceless platform's default one.
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  ASSERT_NE(getPlatformDisplay, nullptr);
  EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  ASSERT_NE(display, EGL_NO_DISPLAY);
  EGLint major = 0;
  EGLint minor = 0;
  ASSERT_TRUE(eglInitialize(display, &major, &minor));
  {
    EglHelper first;
    EglHelper second;
    ASSERT_TRUE(Create(first, vitrel::kRenderSystemGLES3));
    ASSERT_TRUE(Create(second, vitrel::kRenderSystemGLES3));
    EXPECT_EQ(display, first.GetDisplay());
    first.doDestroyEGLContext();
    second.doDestroyEGLContext();
  }
  EXPECT_EQ(0, g_eglTestTerminates);
  EXPECT_NE(nullptr, eglQueryString(display, EGL_VERSION)) << "the host's display stays initialised";
  // The host lets go of its display itself.
  eglTerminate(display);
  egl_test::DisplayKeeper::Hold();
}

// ---------------------------------------------------------------------------
// Render context

class OGLRenderContextTest : public EglHelperTest {};

TEST_F(OGLRenderContextTest, InitializeResizeUpdateAndDestroy) {
  platform::NativeWindow* window = MakeWindow(32, 16);
  egl_test::FakeRenderSystem owner(vitrel::kRenderSystemGLES3);
  vitrel::SmartPtr<vitrel::OGLRenderContext> context =
      vitrel::SmartPtr<vitrel::OGLRenderContext>::Adopt(new vitrel::OGLRenderContext(&owner));
  const vitrel::GraphicsConfig pairs[] = {
      {vitrel::kConfigVersion, 3},
      {vitrel::kConfigNativeWindow, Handle(window)},
      {vitrel::kConfigWidth, 32},
      {vitrel::kConfigHeight, 16},
  };
  ASSERT_TRUE(context->Initialize(pairs, 4));
  EXPECT_EQ(vitrel::kRenderSystemGLES3, owner.GetVersion());
  EXPECT_EQ(2, owner.GetMinorVersion());
  vitrel::EglHelper& egl = context->GetEglHelper();
  ASSERT_TRUE(egl.HasWindowSurface());
  EXPECT_EQ(static_cast<int64_t>(reinterpret_cast<intptr_t>(egl.GetContext())),
            context->GetValue(vitrel::kRenderContextValueContext));
  EXPECT_EQ(0, context->GetValue(3));
  ASSERT_TRUE(context->MakeCurrent());
  EXPECT_EQ(egl.GetWindowSurface(), eglGetCurrentSurface(EGL_DRAW));
  EXPECT_EQ(32, SurfaceSize(egl, egl.GetWindowSurface(), EGL_WIDTH));
  ClearTo(1.0f, 1.0f, 0.0f);
  EXPECT_EQ((std::vector<int>{255, 255, 0, 255}), ReadPixel(31, 15));
  EXPECT_TRUE(context->SwapBuffers());
  EXPECT_TRUE(context->ReservedOperation());

  // The window's buffers grew: the surface follows.
  platform::NativeWindowSetBuffersGeometry(window, 48, 24, 0);
  ASSERT_TRUE(context->Resize(48, 24));
  EXPECT_EQ(48, SurfaceSize(egl, egl.GetWindowSurface(), EGL_WIDTH));
  EXPECT_EQ(24, SurfaceSize(egl, egl.GetWindowSurface(), EGL_HEIGHT));

  // A new window: new surface on it, the context stays.
  platform::NativeWindow* other = MakeWindow(20, 10);
  EGLContext before = egl.GetContext();
  const vitrel::GraphicsConfig newWindow[] = {{vitrel::kConfigNativeWindow, Handle(other)}};
  ASSERT_TRUE(context->Update(newWindow, 1));
  EXPECT_EQ(before, egl.GetContext());
  EXPECT_EQ(Handle(other), egl.GetNativeWindow());
  EXPECT_EQ(20, SurfaceSize(egl, egl.GetWindowSurface(), EGL_WIDTH));

  // A new version: everything is made again and the owner learns it.
  const vitrel::GraphicsConfig es2[] = {{vitrel::kConfigVersion, 2}};
  ASSERT_TRUE(context->Update(es2, 1));
  EXPECT_EQ(vitrel::kRenderSystemGLES2, owner.GetVersion());
  EXPECT_EQ(0, owner.GetMinorVersion());
  ASSERT_TRUE(context->MakeCurrent());
  ClearTo(0.0f, 1.0f, 0.0f);
  EXPECT_EQ((std::vector<int>{0, 255, 0, 255}), ReadPixel(19, 9));

  EXPECT_TRUE(context->DestroyContext());
  EXPECT_FALSE(egl.HasContext());
  EXPECT_FALSE(egl.HasFrontSurface());
  EXPECT_FALSE(context->MakeCurrent());
}

TEST_F(OGLRenderContextTest, RequestedRecordGoesFirst) {
  platform::NativeWindow* window = MakeWindow(8, 8);
  egl_test::FakeRenderSystem owner(vitrel::kRenderSystemGLES3);
  vitrel::SmartPtr<vitrel::OGLRenderContext> context =
      vitrel::SmartPtr<vitrel::OGLRenderContext>::Adopt(new vitrel::OGLRenderContext(&owner));
  const vitrel::GraphicsConfig pairs[] = {
      {vitrel::kConfigNativeWindow, Handle(window)},
      {vitrel::kConfigRedSize, 8},
      {vitrel::kConfigGreenSize, 8},
      {vitrel::kConfigBlueSize, 8},
      {vitrel::kConfigAlphaSize, 8},
      {vitrel::kConfigDepthSize, 16},
      {vitrel::kConfigStencilSize, 8},
      {vitrel::kConfigAntialias, 1},
      {vitrel::kConfigSamples, 0},  // no samples: no antialias either
      {vitrel::kConfigWidth, 8},
      {vitrel::kConfigHeight, 8},
  };
  ASSERT_TRUE(context->Initialize(pairs, sizeof pairs / sizeof pairs[0]));
  vitrel::EglHelper& egl = context->GetEglHelper();
  EXPECT_EQ(0, context->GetParams().attr.antialias);
  EXPECT_EQ(8, ConfigValue(egl, egl.ChosenConfigs().config, EGL_ALPHA_SIZE));
  EXPECT_EQ(0, ConfigValue(egl, egl.ChosenConfigs().config, EGL_SAMPLE_BUFFERS));
  EXPECT_TRUE(context->DestroyContext());
}

}  // namespace
