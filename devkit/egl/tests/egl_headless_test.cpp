/*
 * Opens headless GL contexts on the installed driver with different sizes, framebuffer kinds and
 * display routes, draws known colours and compares what is read back. Several tests share a helper
 * that clears two areas and checks the whole image; it needs the context under test to be current,
 * which a successful Init sees to. Contexts are local to a test or loop pass, so they are
 * destroyed when it ends. Expected pixels are addressed from the bottom row.
 */
#include "devkit/egl/egl_headless.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct EglRgba {
  uint8_t r, g, b, a;
};

// Rows are tight and y counts from the bottom: with width 20, pixel (19, 9) starts at byte (9 * 20
// + 19) * 4 = 796. The caller keeps x and y inside the image and passes a non-empty vector.
EglRgba EglPixelAt(const std::vector<uint8_t>& pixels, int width, int x, int y) {
  const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

bool EglSame(EglRgba a, EglRgba b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Clears the whole framebuffer red and a bottom-left block of 10x5 blue, then
// checks every pixel read back: the block must be at the start of the data
// (glReadPixels gives the bottom row first) and nothing else may be blue.
void EglCheckClearAndReadBack(devkit::HeadlessEgl& egl) {
  const int w = egl.width();
  const int h = egl.height();
  glDisable(GL_SCISSOR_TEST);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  // In a framebuffer narrower than 10 the box is cut at the edge: at 8x8 the lower five rows are
  // blue and the upper three red.
  glScissor(0, 0, 10, 5);
  glClearColor(0.0f, 0.0f, 1.0f, 0.5f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  std::vector<uint8_t> pixels = egl.ReadPixels();
  ASSERT_EQ(pixels.size(), static_cast<size_t>(w) * h * 4);
  const EglRgba red = {255, 0, 0, 255};
  // An alpha of 0.5 is 127.5 in 8 bits, expected here as 128. Next to the red area's 255 it shows
  // that alpha is really stored and not forced opaque.
  const EglRgba blue = {0, 0, 255, 128};
  int wrong = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      EglRgba want = (x < 10 && y < 5) ? blue : red;
      EglRgba got = EglPixelAt(pixels, w, x, y);
      // The count goes up for each wrong pixel while the message stops after five, so a wholly
      // wrong image does not flood the log and the total still shows below.
      if (!EglSame(got, want) && ++wrong <= 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(got.r) << "," << int(got.g) << "," << int(got.b)
                      << "," << int(got.a);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(EglHeadlessTest, EachFramebufferKindClearsAndReadsBack) {
  struct Case {
    devkit::EglFramebufferKind ask;
    const char* name;
  };
  const Case cases[] = {{devkit::EglFramebufferKind::kAuto, "auto"},
                        {devkit::EglFramebufferKind::kPbuffer, "pbuffer"},
                        {devkit::EglFramebufferKind::kFbo, "fbo"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    devkit::HeadlessEgl egl;
    devkit::HeadlessEglOptions options;
    options.width = 67;
    options.height = 43;
    options.framebuffer = c.ask;
    ASSERT_TRUE(egl.Init(options));
    EXPECT_EQ(egl.width(), 67);
    EXPECT_EQ(egl.height(), 43);
    EXPECT_NE(egl.framebuffer_kind(), devkit::EglFramebufferKind::kAuto);
    if (c.ask != devkit::EglFramebufferKind::kAuto) {
      EXPECT_EQ(egl.framebuffer_kind(), c.ask);
    }
    // A surface and a framebuffer object exclude each other: the pbuffer kind has the first, the
    // other kind the second.
    EXPECT_EQ(egl.surface() != nullptr, egl.framebuffer_kind() == devkit::EglFramebufferKind::kPbuffer);
    EXPECT_EQ(egl.framebuffer_object() != 0, egl.framebuffer_kind() == devkit::EglFramebufferKind::kFbo);
    EXPECT_EQ(eglGetCurrentContext(), egl.context());

    // The reported version is the one GL gives.
    EXPECT_GE(egl.es_major_version(), 2);
    char prefix[32];
    snprintf(prefix, sizeof(prefix), "OpenGL ES %d.%d", egl.es_major_version(), egl.es_minor_version());
    // rfind with position 0 tests for a prefix, so a 3.2 context must report a string starting
    // with "OpenGL ES 3.2".
    EXPECT_EQ(egl.gl_version().rfind(prefix, 0), 0u) << egl.gl_version();
    EXPECT_EQ(egl.gl_version(), reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    EXPECT_FALSE(egl.gl_renderer().empty());
    EglCheckClearAndReadBack(egl);
  }
  // The last egl went out of scope with its loop pass; its destructor must leave no context
  // current on the thread.
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

TEST(EglHeadlessTest, EveryDisplayRouteGivesAWorkingContext) {
  struct Case {
    devkit::EglDisplayRoute route;
    const char* name;
  };
  const Case cases[] = {{devkit::EglDisplayRoute::kSurfaceless, "surfaceless"},
                        {devkit::EglDisplayRoute::kDevice, "device"},
                        {devkit::EglDisplayRoute::kDefault, "default"},
                        {devkit::EglDisplayRoute::kAuto, "auto"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    devkit::HeadlessEgl egl;
    devkit::HeadlessEglOptions options;
    options.width = 31;
    options.height = 17;
    options.route = c.route;
    ASSERT_TRUE(egl.Init(options));
    EglCheckClearAndReadBack(egl);
  }
  // The automatic route is chosen once and kept.
  EXPECT_EQ(devkit::OpenEglDisplay(devkit::EglDisplayRoute::kAuto),
            devkit::OpenEglDisplay(devkit::EglDisplayRoute::kAuto));
  // The automatic choice tries the surfaceless platform first, and the loop above has shown that
  // route to work, so both must yield the same display.
  EXPECT_EQ(devkit::OpenEglDisplay(devkit::EglDisplayRoute::kAuto),
            devkit::OpenEglDisplay(devkit::EglDisplayRoute::kSurfaceless));
}

// Draws a full-screen green quad at window depth 0.75 with the depth test
// LESS after clearing colour to black and depth to `clear_depth`; the
// centre pixel read back is green when the quad passed.
bool EglQuadPassesDepth(devkit::HeadlessEgl& egl, float clear_depth) {
  // Without a #version line the shaders are GLSL ES 1.00, which ES 2.0 and 3.x contexts both
  // accept. Clip z 0.5 with w 1 maps to 0.5 * 0.5 + 0.5 = 0.75 under the default depth range.
  static const char kVertex[] = "attribute vec2 p; void main() { gl_Position = vec4(p, 0.5, 1.0); }";
  static const char kFragment[] = "precision mediump float; void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }";
  auto compile = [](GLenum type, const char* text) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_TRUE(ok) << text;
    return shader;
  };
  GLuint vs = compile(GL_VERTEX_SHADER, kVertex);
  GLuint fs = compile(GL_FRAGMENT_SHADER, kFragment);
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  // A bound location takes effect at link, so this must come before glLinkProgram for attribute 0
  // in the draw below to be p.
  glBindAttribLocation(program, 0, "p");
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  EXPECT_TRUE(linked);
  static const float kQuad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  // With no array buffer bound, the pointer given to glVertexAttribPointer is read as client
  // memory; otherwise it would be an offset into the buffer.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClearDepthf(clear_depth);
  // glClear leaves the depth buffer alone while the depth mask is off.
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glUseProgram(program);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kQuad);
  glEnableVertexAttribArray(0);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisableVertexAttribArray(0);
  glDisable(GL_DEPTH_TEST);
  glUseProgram(0);
  glDeleteProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const std::vector<uint8_t> pixels = egl.ReadPixels();
  if (pixels.empty()) return false;
  // The quad covers the whole framebuffer, so one pixel is enough. The clear set green to 0, so
  // 255 there comes from the quad.
  return EglPixelAt(pixels, egl.width(), egl.width() / 2, egl.height() / 2).g == 255;
}

// Without being asked, depth and stencil bits are there in either
// framebuffer kind (the bound framebuffer's, as GL reports them), as on a
// device's window surface, and the depth test works: a quad behind the
// cleared depth is hidden, one in front of it drawn; negative counts are
// refused.
TEST(EglHeadlessTest, DepthAndStencilBitsAreThereByDefault) {
  for (devkit::EglFramebufferKind kind : {devkit::EglFramebufferKind::kPbuffer, devkit::EglFramebufferKind::kFbo}) {
    SCOPED_TRACE(kind == devkit::EglFramebufferKind::kFbo ? "fbo" : "pbuffer");
    devkit::HeadlessEgl egl;
    devkit::HeadlessEglOptions options;
    options.width = 16;
    options.height = 16;
    options.framebuffer = kind;
    ASSERT_TRUE(egl.Init(options));
    GLint depth = 0;
    GLint stencil = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    EXPECT_GE(depth, 24);
    EXPECT_GE(stencil, 8);
    // 0.75 is not less than 0.5, so the quad fails here, and passes against 1.0 below. Without a
    // depth buffer the test passes whatever is drawn, which this first check catches.
    EXPECT_FALSE(EglQuadPassesDepth(egl, 0.5f)) << "a quad behind the cleared depth was drawn";
    EXPECT_TRUE(EglQuadPassesDepth(egl, 1.0f)) << "a quad in front of the cleared depth was hidden";
    EglCheckClearAndReadBack(egl);
  }
  devkit::HeadlessEgl egl;
  devkit::HeadlessEglOptions options;
  options.width = 8;
  options.height = 8;
  options.depth_bits = -1;
  // A refused Init leaves the object uninitialised, so the next call is judged on its own counts
  // and not refused as a second Init.
  EXPECT_FALSE(egl.Init(options));
  options.depth_bits = 0;
  options.stencil_bits = -8;
  EXPECT_FALSE(egl.Init(options));
  EXPECT_FALSE(egl.initialized());
}

TEST(EglHeadlessTest, BadSizesAndSecondInitAreRefused) {
  struct Case {
    int width, height;
  };
  // One dimension is wrong at a time; 16385 is the first size past the limit.
  const Case bad[] = {{0, 1}, {1, 0}, {-5, 5}, {devkit::kEglMaxDimension + 1, 1}, {1, devkit::kEglMaxDimension + 1}};
  for (const Case& c : bad) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    devkit::HeadlessEgl egl;
    devkit::HeadlessEglOptions options;
    options.width = c.width;
    options.height = c.height;
    EXPECT_FALSE(egl.Init(options));
    EXPECT_FALSE(egl.initialized());
    EXPECT_TRUE(egl.ReadPixels().empty());
    EXPECT_FALSE(egl.MakeCurrent());
  }
  devkit::HeadlessEgl egl;
  devkit::HeadlessEglOptions options;
  options.width = 8;
  options.height = 8;
  ASSERT_TRUE(egl.Init(options));
  options.width = 16;
  // The second Init must be refused without touching the live context: the width stays 8 and
  // drawing still works.
  EXPECT_FALSE(egl.Init(options));
  EXPECT_EQ(egl.width(), 8);
  EglCheckClearAndReadBack(egl);
}

TEST(EglHeadlessTest, ReadPixelsChecksItsBufferAndTheCurrentContext) {
  devkit::HeadlessEgl egl;
  devkit::HeadlessEglOptions options;
  options.width = 12;
  options.height = 9;
  ASSERT_TRUE(egl.Init(options));
  // The image takes 12 * 9 * 4 = 432 bytes; the extra byte at index 432 is a guard. The first read
  // below is told 431, one too few.
  std::vector<uint8_t> buffer(12 * 9 * 4 + 1, 0xab);
  EXPECT_FALSE(egl.ReadPixels(buffer.data(), 12 * 9 * 4 - 1));
  EXPECT_FALSE(egl.ReadPixels(nullptr, buffer.size()));
  EXPECT_EQ(buffer[0], 0xab);
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(egl.ReadPixels(buffer.data(), buffer.size()));
  EXPECT_EQ(buffer[1], 255);
  EXPECT_EQ(buffer[12 * 9 * 4], 0xab);  // nothing written past the image

  ASSERT_TRUE(egl.ReleaseCurrent());
  // The context still exists but is not current, so the read must be refused until MakeCurrent.
  EXPECT_FALSE(egl.ReadPixels(buffer.data(), buffer.size()));
  ASSERT_TRUE(egl.MakeCurrent());
  EXPECT_TRUE(egl.ReadPixels(buffer.data(), buffer.size()));
}

// Pack state that a caller left set must neither redirect nor pad the read
// (either would write past or outside the buffer), and is put back after it.
TEST(EglHeadlessTest, ReadPixelsIgnoresAndRestoresCallerPackState) {
  devkit::HeadlessEgl egl;
  devkit::HeadlessEglOptions options;
  options.width = 10;
  options.height = 6;
  ASSERT_TRUE(egl.Init(options));
  if (egl.es_major_version() < 3) GTEST_SKIP() << "no pack buffers before ES 3";
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);

  GLuint pack = 0;
  glGenBuffers(1, &pack);
  // While a pack buffer is bound, glReadPixels takes its pointer as an offset into that buffer
  // instead of an address in client memory.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, pack);
  glBufferData(GL_PIXEL_PACK_BUFFER, 4096, nullptr, GL_STREAM_READ);
  // A row length of 64 would put rows 256 bytes apart instead of 40, and skipping two such rows
  // would start the image 512 bytes in.
  glPixelStorei(GL_PACK_ROW_LENGTH, 64);
  glPixelStorei(GL_PACK_SKIP_ROWS, 2);
  glPixelStorei(GL_PACK_ALIGNMENT, 8);
  GLuint other_fbo = 0;
  glGenFramebuffers(1, &other_fbo);  // incomplete: reading it would fail
  glBindFramebuffer(GL_FRAMEBUFFER, other_fbo);

  std::vector<uint8_t> pixels = egl.ReadPixels();
  ASSERT_EQ(pixels.size(), 10u * 6 * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    ASSERT_EQ(pixels[i + 2], 255) << i / 4;
    ASSERT_EQ(pixels[i + 3], 255) << i / 4;
  }
  GLint value = 0;
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &value);
  EXPECT_EQ(value, static_cast<GLint>(pack));
  glGetIntegerv(GL_PACK_ROW_LENGTH, &value);
  EXPECT_EQ(value, 64);
  glGetIntegerv(GL_PACK_SKIP_ROWS, &value);
  EXPECT_EQ(value, 2);
  glGetIntegerv(GL_PACK_ALIGNMENT, &value);
  EXPECT_EQ(value, 8);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
  EXPECT_EQ(value, static_cast<GLint>(other_fbo));
  // The name is 0 with a pbuffer, which binds the surface's own framebuffer.
  glBindFramebuffer(GL_FRAMEBUFFER, egl.framebuffer_object());
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glDeleteFramebuffers(1, &other_fbo);
  glDeleteBuffers(1, &pack);
}

// Two contexts on one thread keep their own framebuffers, and MakeCurrent
// switches between them.
TEST(EglHeadlessTest, TwoContextsKeepTheirOwnPixels) {
  devkit::HeadlessEgl a;
  devkit::HeadlessEgl b;
  devkit::HeadlessEglOptions options;
  options.width = 20;
  options.height = 10;
  // Different kinds and sizes make a mix-up show in the byte count as well as in the colour: 800
  // bytes for a, 600 for b.
  options.framebuffer = devkit::EglFramebufferKind::kPbuffer;
  ASSERT_TRUE(a.Init(options));
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  options.width = 5;
  options.height = 30;
  options.framebuffer = devkit::EglFramebufferKind::kFbo;
  ASSERT_TRUE(b.Init(options));
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);

  // The second round shows that switching away and back loses nothing.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(a.MakeCurrent());
    std::vector<uint8_t> pa = a.ReadPixels();
    ASSERT_EQ(pa.size(), 20u * 10 * 4);
    EXPECT_TRUE(EglSame(EglPixelAt(pa, 20, 19, 9), EglRgba{0, 255, 0, 255}));
    ASSERT_TRUE(b.MakeCurrent());
    std::vector<uint8_t> pb = b.ReadPixels();
    ASSERT_EQ(pb.size(), 5u * 30 * 4);
    EXPECT_TRUE(EglSame(EglPixelAt(pb, 5, 4, 29), EglRgba{0, 0, 255, 255}));
  }
}

}  // namespace
