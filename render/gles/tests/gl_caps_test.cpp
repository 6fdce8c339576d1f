// OGLExtFunctions: capability answers by context version and extension
// list, caching and Reset, entry points that are missing (the program's
// eglGetProcAddress can hide names), and real instanced draws through the
// wrappers on Mesa's OpenGL ES 3.2.
#include "render/gles/gl_caps.h"

#include <GLES3/gl32.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "render/gles/egl_helper.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/gles/tests/gl_compile_support.h"

namespace {

// Filled by a test before the look-ups it wants to fail.
std::set<std::string> g_capsHidden;
// Counts look-ups of hidden names as well as found ones.
std::map<std::string, int> g_capsLookups;

}  // namespace

// Every look-up of the program passes through here: names in g_capsHidden
// are reported missing.
extern "C" __eglMustCastToProperFunctionPointerType eglGetProcAddress(const char* name) {
  using GetProcAddressFn = __eglMustCastToProperFunctionPointerType (*)(const char*);
  // RTLD_NEXT finds the next definition after this one in the search order, which is the EGL
  // library's. Calling eglGetProcAddress by name here would only call this function again.
  static GetProcAddressFn real = reinterpret_cast<GetProcAddressFn>(dlsym(RTLD_NEXT, "eglGetProcAddress"));
  // A null name cannot become a std::string key, so it skips the bookkeeping and goes straight to
  // the real function.
  if (name != nullptr) {
    // Counted before the hidden check, so that tests can see repeated look-ups of a missing name.
    ++g_capsLookups[name];
    if (g_capsHidden.count(name) != 0) return nullptr;
  }
  return real(name);
}

namespace {

using egl_test::FakeRenderSystem;
using egl_test::LogCollector;
using vitrel::OGLExtFunctions;

// One ES 3.2 context for the whole program, with a 64 x 16 pbuffer current.
class GlCapsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    egl_test::DisplayKeeper::Hold();
    helper_ = new vitrel::EglHelper();
    vitrel::RenderSystemVersion obtained;
    int32_t minor = 0;
    ASSERT_TRUE(helper_->CreateEGLContext(nullptr, vitrel::kRenderSystemGLES3, obtained, minor));
    // The expected capabilities and the direct ES 3 calls below rely on this version.
    ASSERT_EQ(2, minor);
    // The viewport and the pixel positions in InstancedDrawsThroughTheWrappers are worked out for
    // this size.
    helper_->SetWantedSize(64, 16);
    helper_->SetNeedBackgroudRender(true);
    ASSERT_TRUE(helper_->doMakeCurrent());
  }
  static void TearDownTestSuite() {
    helper_->doDestroyEGLContext();
    delete helper_;
    helper_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(nullptr, helper_);
    // The tests also call GL directly, which needs a context current on this thread.
    ASSERT_TRUE(helper_->doMakeCurrent());
    // Cleared after the context is made current, so look-ups made by that step do not count and
    // each test starts from zero with nothing hidden.
    g_capsHidden.clear();
    g_capsLookups.clear();
  }
  // Keeps hidden names from reaching the suite's teardown or other tests in the program.
  void TearDown() override { g_capsHidden.clear(); }

  static vitrel::EglHelper* helper_;
};

vitrel::EglHelper* GlCapsTest::helper_ = nullptr;

TEST_F(GlCapsTest, MesaEs32Capabilities) {
  LogCollector log;
  FakeRenderSystem rs(vitrel::kRenderSystemGLES3, 2);
  // Reads the driver's own list, so the answers expected below are those of Mesa and not of a
  // made-up list.
  rs.SetExtensionsFromCurrentContext();
  ASSERT_TRUE(rs.HasExtension("GL_EXT_draw_instanced"));
  OGLExtFunctions ext(&rs);
  EXPECT_EQ(&rs, ext.GetRenderSystem());
  EXPECT_TRUE(ext.IsSupportASTC());
  EXPECT_TRUE(ext.IsSupportDrawInstanced());
  EXPECT_FALSE(ext.IsSupportMultisampledRenderToTexture());
  EXPECT_EQ(1, log.CountExact("no support GL_EXT_multisampled_render_to_texture"));
  EXPECT_TRUE(ext.IsSupportDiscardFramebuffer());
  EXPECT_TRUE(ext.IsSupportPackedDepthStencil());

  // The renderbuffer sample query of ES 3.
  GLint samples = 0;
  // ES 3 reports sample counts in descending order, so the first value is the highest, and it
  // guarantees at least 4 for GL_RGB8.
  ext.glGetInternalformativ(GL_RENDERBUFFER, GL_RGB8, 1, &samples);
  EXPECT_GE(samples, 4);
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(GlCapsTest, AnswersByVersionAndExtensions) {
  struct Case {
    vitrel::RenderSystemVersion version;
    int32_t minor;
    const char* extensions;
    // Expected answers, in the order ASTC, discard, packed depth stencil, instancing, multisampled
    // render to texture.
    bool astc, discard, packed, instanced, msrtt;
  };
  const vitrel::RenderSystemVersion v0 = vitrel::kRenderSystemVersion0, v1 = vitrel::kRenderSystemVersion1,
                                    v2 = vitrel::kRenderSystemGLES2, v3 = vitrel::kRenderSystemGLES3;
  // On version 2 the answers follow the extension list: either ASTC name is enough, while
  // multisampled render to texture needs both of its names. Version 3 has discard and packed depth
  // stencil with an empty list, and ASTC without an extension at minor 2 but not at minor 0. The
  // value 7 stands for a version outside the enum's named ones used here.
  const Case cases[] = {
      {v2, 0, "", false, false, false, false, false},
      {v2, 0, "GL_KHR_texture_compression_astc_hdr", true, false, false, false, false},
      {v2, 0, "GL_KHR_texture_compression_astc_ldr GL_EXT_discard_framebuffer GL_EXT_packed_depth_stencil", true, true,
       true, false, false},
      {v2, 0, "GL_OES_packed_depth_stencil GL_EXT_draw_instanced", false, false, true, true, false},
      {v2, 0, "GL_EXT_multisampled_render_to_texture", false, false, false, false, false},
      {v2, 0, "GL_EXT_multisampled_render_to_texture GL_EXT_framebuffer_multisample", false, false, false, false, true},
      {v3, 0, "", false, true, true, false, false},
      {v3, 1, "GL_KHR_texture_compression_astc_ldr", true, true, true, false, false},
      {v3, 2, "GL_EXT_framebuffer_multisample", true, true, true, false, false},
      {v1, 0, "", true, false, true, false, false},
      {v0, 0, "GL_KHR_texture_compression_astc_hdr GL_EXT_discard_framebuffer GL_OES_packed_depth_stencil", true, false,
       true, false, false},
      {static_cast<vitrel::RenderSystemVersion>(7), 2, "GL_EXT_packed_depth_stencil", false, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << "." << c.minor << " [" << c.extensions << "]");
    // A new pair for each row, because answers are cached and would otherwise carry over from the
    // row before.
    FakeRenderSystem rs(c.version, c.minor);
    rs.SetExtensions(c.extensions);
    OGLExtFunctions ext(&rs);
    EXPECT_EQ(c.astc, ext.IsSupportASTC());
    EXPECT_EQ(c.discard, ext.IsSupportDiscardFramebuffer());
    EXPECT_EQ(c.packed, ext.IsSupportPackedDepthStencil());
    // A true answer also needs the EXT entry points to be found, so this test hides none.
    EXPECT_EQ(c.instanced, ext.IsSupportDrawInstanced());
    EXPECT_EQ(c.msrtt, ext.IsSupportMultisampledRenderToTexture());
  }
}

TEST_F(GlCapsTest, AnswersAreKeptUntilReset) {
  FakeRenderSystem rs(vitrel::kRenderSystemGLES2);
  OGLExtFunctions ext(&rs);
  EXPECT_FALSE(ext.IsSupportASTC());
  EXPECT_FALSE(ext.IsSupportDrawInstanced());
  // The list changes after the first answers were given, so the next two checks still see the
  // cached false.
  rs.SetExtensions("GL_KHR_texture_compression_astc_ldr GL_EXT_draw_instanced");
  EXPECT_FALSE(ext.IsSupportASTC());
  EXPECT_FALSE(ext.IsSupportDrawInstanced());
  // Drops the cached answers but keeps the render system pointer.
  ext.Reset();
  EXPECT_EQ(&rs, ext.GetRenderSystem());
  EXPECT_TRUE(ext.IsSupportASTC());
  EXPECT_TRUE(ext.IsSupportDrawInstanced());
  // The entry points are looked up once per answer.
  EXPECT_EQ(1, g_capsLookups["glDrawArraysInstancedEXT"]);
  EXPECT_TRUE(ext.IsSupportDrawInstanced());
  EXPECT_EQ(1, g_capsLookups["glDrawArraysInstancedEXT"]);

  // Discarding on a version that is neither 2 nor 3 is never remembered.
  rs.SetContextVersion(vitrel::kRenderSystemVersion1, 0);
  // The extension is listed, yet version 1 answers false. The true answer for version 2 just
  // below, with no Reset between, shows that this false was not stored.
  rs.SetExtensions("GL_EXT_discard_framebuffer");
  EXPECT_FALSE(ext.IsSupportDiscardFramebuffer());
  rs.SetContextVersion(vitrel::kRenderSystemGLES2, 0);
  EXPECT_TRUE(ext.IsSupportDiscardFramebuffer());
  // The version 2 answer is stored, so removing the extension no longer changes it.
  rs.SetExtensions("");
  EXPECT_TRUE(ext.IsSupportDiscardFramebuffer());
}

TEST_F(GlCapsTest, MissingEntryPointsAreLoggedNoOps) {
  LogCollector log;
  FakeRenderSystem rs(vitrel::kRenderSystemGLES3, 2);
  OGLExtFunctions ext(&rs);
  // Set after ext is constructed and still effective, since these wrappers look their names up
  // when called.
  g_capsHidden = {"glGetUniformBlockIndex", "glMapBufferRange", "glUnmapBuffer", "glFenceSync",
                  "glBlitFramebuffer",      "glDrawBuffers"};

  // A missing entry point is looked up and logged on every call.
  EXPECT_EQ(0u, ext.glGetUniformBlockIndex(1, "Block"));
  EXPECT_EQ(0u, ext.glGetUniformBlockIndex(1, "Block"));
  EXPECT_EQ(2, log.CountExact("glGetUniformBlockIndex NULL"));
  EXPECT_EQ(2, g_capsLookups["glGetUniformBlockIndex"]);

  EXPECT_EQ(nullptr, ext.glMapBufferRange(GL_ARRAY_BUFFER, 0, 4, GL_MAP_WRITE_BIT));
  EXPECT_EQ(GLboolean(GL_FALSE), ext.glUnmapBuffer(GL_ARRAY_BUFFER));
  EXPECT_EQ(nullptr, ext.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
  ext.glBlitFramebuffer(0, 0, 1, 1, 0, 0, 1, 1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  const GLenum buffers[] = {GL_BACK};
  ext.glDrawBuffers(1, buffers);
  for (const char* name : {"glMapBufferRange", "glUnmapBuffer", "glFenceSync", "glBlitFramebuffer", "glDrawBuffers"}) {
    EXPECT_EQ(1, log.CountExact(std::string(name) + " NULL")) << name;
  }
  // Shows that none of these calls reached the driver: glUnmapBuffer with no buffer bound, for
  // instance, would have raised GL_INVALID_OPERATION.
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

  // The EXT instancing entry points come only from the capability check.
  ext.glDrawArraysInstancedEXT(GL_TRIANGLES, 0, 3, 2);
  EXPECT_EQ(1, log.CountExact("glDrawArraysInstancedEXT NULL"));
  EXPECT_EQ(0, g_capsLookups["glDrawArraysInstancedEXT"]);
}

TEST_F(GlCapsTest, OneMissingInstancingEntryPointFailsTheCheck) {
  LogCollector log;
  FakeRenderSystem rs(vitrel::kRenderSystemGLES2);
  // All the needed extensions are listed, so a false answer can only come from a missing entry
  // point.
  rs.SetExtensions("GL_EXT_draw_instanced GL_EXT_multisampled_render_to_texture GL_EXT_framebuffer_multisample");
  OGLExtFunctions ext(&rs);
  g_capsHidden = {"glVertexAttribDivisorEXT", "glFramebufferTexture2DMultisampleEXT"};
  EXPECT_FALSE(ext.IsSupportDrawInstanced());
  EXPECT_EQ(1, log.CountExact("glVertexAttribDivisorEXT NULL"));
  EXPECT_EQ(0, log.Count("m_glDrawArraysInstancedEXT NULL"));
  // Only the hidden name is reported, not the others of its group.
  EXPECT_EQ(0, log.Count("glDrawElementsInstancedEXT NULL"));
  EXPECT_FALSE(ext.IsSupportMultisampledRenderToTexture());
  EXPECT_EQ(1, log.CountExact("glFramebufferTexture2DMultisampleEXT NULL"));
  EXPECT_EQ(0, log.Count("glRenderbufferStorageMultisampleEXT NULL"));
  // Answered from the cache: nothing more is logged.
  EXPECT_FALSE(ext.IsSupportDrawInstanced());
  EXPECT_FALSE(ext.IsSupportMultisampledRenderToTexture());
  // The two lines are the ones for the divisor and the framebuffer texture entry points; a line
  // from anywhere else, the constructor included, would fail this.
  EXPECT_EQ(2, static_cast<int>(log.Lines().size()));
}

// ---------------------------------------------------------------------------
// Real draws through the wrappers

const char kGlCapsVertexShader[] = R"(#version 300 es
layout(location = 0) in vec2 a_corner;
layout(location = 1) in float a_red;
uniform Colors { vec4 u_color; };
out vec4 v_color;
void main() {
  // Quads 16 pixels apart, 8 pixels wide, on a 64-pixel-wide target.
  float left = -1.0 + float(gl_InstanceID) * 0.5;
  gl_Position = vec4(left + a_corner.x * 0.25, -1.0 + a_corner.y * 2.0, 0.0, 1.0);
  v_color = vec4(a_red, u_color.g, u_color.b, 1.0);
}
)";

// ES 3.00 fragment shaders have no default float precision, so the shader does not compile without
// the precision line.
const char kGlCapsFragmentShader[] = R"(#version 300 es
precision mediump float;
in vec4 v_color;
out vec4 o_color;
void main() { o_color = v_color; }
)";

TEST_F(GlCapsTest, InstancedDrawsThroughTheWrappers) {
  FakeRenderSystem rs(vitrel::kRenderSystemGLES3, 2);
  rs.SetExtensionsFromCurrentContext();
  OGLExtFunctions ext(&rs);

  GLuint vs = vitrel::gl_test::CompileShaderOrFail(GL_VERTEX_SHADER, kGlCapsVertexShader);
  GLuint fs = vitrel::gl_test::CompileShaderOrFail(GL_FRAGMENT_SHADER, kGlCapsFragmentShader);
  GLuint program = vitrel::gl_test::LinkProgramOrFail(vs, fs);
  ASSERT_NE(program, 0u);
  glUseProgram(program);

  // Uniform block filled through a mapped range.
  GLuint block = ext.glGetUniformBlockIndex(program, "Colors");
  // The program has a single uniform block, so its index is 0.
  ASSERT_EQ(0u, block);
  // Point 3 must match the glBindBufferBase call below. Blocks start at point 0, so a binding
  // wrapper that did nothing would leave the block without this buffer.
  ext.glUniformBlockBinding(program, block, 3);
  GLuint buffers[3];
  glGenBuffers(3, buffers);
  glBindBuffer(GL_UNIFORM_BUFFER, buffers[0]);
  // 16 bytes hold the block's one vec4.
  glBufferData(GL_UNIFORM_BUFFER, 16, nullptr, GL_DYNAMIC_DRAW);
  void* mapped = ext.glMapBufferRange(GL_UNIFORM_BUFFER, 0, 16, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
  ASSERT_NE(nullptr, mapped);
  // Green 0.5 and blue 1 reach the pixels; the shader takes red from the attribute instead.
  const float color[4] = {0.0f, 0.5f, 1.0f, 1.0f};
  memcpy(mapped, color, sizeof color);
  // The buffer must be unmapped before a draw reads it. GL_FALSE would mean that its contents were
  // lost.
  EXPECT_EQ(GLboolean(GL_TRUE), ext.glUnmapBuffer(GL_UNIFORM_BUFFER));
  ext.glBindBufferBase(GL_UNIFORM_BUFFER, 3, buffers[0]);

  // Quad corners per vertex, red per instance.
  const float corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
  glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  // Captures the buffer bound to GL_ARRAY_BUFFER at this moment, so each bind has to precede its
  // pointer call.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(0);
  // With divisor 1, quads 0 and 2 get red 1 and quads 1 and 3 get 0. With divisor 0 the values
  // would go to the corners of every quad instead.
  const float reds[] = {1, 0, 1, 0};
  glBindBuffer(GL_ARRAY_BUFFER, buffers[2]);
  glBufferData(GL_ARRAY_BUFFER, sizeof reds, reds, GL_STATIC_DRAW);
  glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(1);
  glViewport(0, 0, 64, 16);

  struct Path {
    const char* name;
    std::function<void()> draw;
  };
  const Path paths[] = {
      {"core",
       [&] {
         ext.glVertexAttribDivisor(1, 1);
         ext.glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, 4);
       }},
      // Mesa lists GL_EXT_draw_instanced but not GL_EXT_instanced_arrays:
      // its glVertexAttribDivisorEXT is a stub that does nothing, so the
      // divisor is set the ES 3 way here.
      {"EXT",
       [&] {
         // Needed before the draw, as this check is what fetches the EXT entry points. A failure
         // here leaves only the lambda, not the test.
         ASSERT_TRUE(ext.IsSupportDrawInstanced());
         ext.glVertexAttribDivisor(1, 1);
         ext.glDrawArraysInstancedEXT(GL_TRIANGLE_STRIP, 0, 4, 4);
       }},
      {"core elements",
       [&] {
         ext.glVertexAttribDivisor(1, 1);
         const GLushort indices[] = {0, 1, 2, 3};
         // With no element buffer bound, the last pointer is read as client memory; with one bound
         // it would be taken as a byte offset.
         glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
         ext.glDrawElementsInstanced(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_SHORT, indices, 4);
       }},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    // Undoes the divisor of the previous path, so that each path has to set its own.
    ext.glVertexAttribDivisor(1, 0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    // Removes the previous path's quads and gives the gaps their expected opaque black.
    glClear(GL_COLOR_BUFFER_BIT);
    path.draw();
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
    for (int i = 0; i < 4; ++i) {
      // Quad i covers x from 16 * i to 16 * i + 7. For i = 1 the samples are x = 20, inside the
      // quad, and x = 28, in the gap before the next one.
      std::vector<int> inside = egl_test::ReadPixel(16 * i + 4, 8);
      EXPECT_EQ(i % 2 == 0 ? 255 : 0, inside[0]) << "quad " << i;
      // 0.5 * 255 is 127.5, which may be stored as 127 or 128.
      EXPECT_NEAR(128, inside[1], 1) << "quad " << i;
      EXPECT_EQ(255, inside[2]) << "quad " << i;
      EXPECT_EQ((std::vector<int>{0, 0, 0, 255}), egl_test::ReadPixel(16 * i + 12, 8)) << "gap " << i;
    }
  }

  // Dropping the contents afterwards is accepted by ES 3.
  const GLenum attachments[] = {GL_COLOR};
  ext.InvalidateFramebuffer(GL_FRAMEBUFFER, 1, attachments);
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

  // The context is shared by the whole suite, so state left set here would reach later tests.
  ext.glVertexAttribDivisor(1, 0);
  glDisableVertexAttribArray(0);
  glDisableVertexAttribArray(1);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  glDeleteBuffers(3, buffers);
  // A program in use is only marked for deletion, so it is released first.
  glUseProgram(0);
  glDeleteShader(vs);
  glDeleteShader(fs);
  glDeleteProgram(program);
}

TEST_F(GlCapsTest, SamplerAndFenceWrappersReachTheDriver) {
  FakeRenderSystem rs(vitrel::kRenderSystemGLES3, 2);
  OGLExtFunctions ext(&rs);
  GLuint sampler = 0;
  ext.glGenSamplers(1, &sampler);
  ASSERT_NE(0u, sampler);
  ext.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  ext.glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, 3.0f);
  ext.glBindSampler(0, sampler);
  GLint bound = 0;
  // Read back with direct GL calls, so the checks see the driver's state. The query covers the
  // active texture unit, which is unit 0 by default and matches the bind above.
  glGetIntegerv(GL_SAMPLER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLint>(sampler), bound);
  GLint filter = 0;
  glGetSamplerParameteriv(sampler, GL_TEXTURE_MIN_FILTER, &filter);
  EXPECT_EQ(GL_NEAREST, filter);
  ext.glBindSampler(0, 0);
  ext.glDeleteSamplers(1, &sampler);
  EXPECT_FALSE(glIsSampler(sampler));

  GLsync fence = ext.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  ASSERT_NE(nullptr, fence);
  // Waits until all earlier commands have completed, the fence among them, so the status below
  // does not depend on timing.
  glFinish();
  GLint status = 0;
  GLsizei length = 0;
  ext.glGetSynciv(fence, GL_SYNC_STATUS, 1, &length, &status);
  // One value was asked for and one was written.
  EXPECT_EQ(1, length);
  EXPECT_EQ(GL_SIGNALED, status);
  ext.glDeleteSync(fence);
  // Also covers the calls with no read-back of their own, such as the GL_TEXTURE_MAX_LOD setting.
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

}  // namespace
