/*
 * Runs the OpenGL ES render system on a headless context and judges it by pixels read back, by GL
 * state queries, by the number of GL calls it issued and by the lines it logged. For the call
 * counts, the fixture installs a function table whose wrappers bump a global counter and then
 * forward to the default functions. Plain gl* calls in the tests go past that table and are not
 * counted. Tests that check counts reset the counters or compare with an earlier value, because
 * SetUp itself issues GL calls. The two suites at the end use no fixture and no context, and cover
 * object lifetime and the factories.
 */
#include "render/gles/gles_render_system.h"

#include <GLES3/gl32.h>
#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <thread>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "platform/properties.h"
#include "render/base/engine_types.h"
#include "render/base/log.h"
#include "render/gles/gles_functions.h"
#include "render/gles/render_system_factory.h"
#include "render/system/render_context.h"
#include "render/system/render_states.h"
#include "render/system/render_target.h"
#include "render/system/texture.h"

namespace vitrel {
namespace {

// --- GL call counting ---------------------------------------------------------

struct GlCounts {
  // One counter for each wrapped entry point. Assigning a fresh GlCounts() sets them back to zero.
  int viewport = 0;
  int clear = 0;
  int clear_color = 0;
  int clear_depth = 0;
  int clear_stencil = 0;
  int color_mask = 0;
  int depth_mask = 0;
  int bind_buffer = 0;
  int bind_framebuffer = 0;
};
// Global because GL entry points are plain function pointers without a user argument, so the
// wrappers have no other way to reach their counters.
GlCounts g_counts;

// Forwards to the default table, not to the installed one: a call through the installed table
// would land in this wrapper again. The other wrappers follow the same pattern.
void CountViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  ++g_counts.viewport;
  DefaultGLESFunctions().Viewport(x, y, w, h);
}
void CountClear(GLbitfield mask) {
  ++g_counts.clear;
  DefaultGLESFunctions().Clear(mask);
}
void CountClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  ++g_counts.clear_color;
  DefaultGLESFunctions().ClearColor(r, g, b, a);
}
void CountClearDepthf(GLfloat d) {
  ++g_counts.clear_depth;
  DefaultGLESFunctions().ClearDepthf(d);
}
void CountClearStencil(GLint s) {
  ++g_counts.clear_stencil;
  DefaultGLESFunctions().ClearStencil(s);
}
void CountColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  ++g_counts.color_mask;
  DefaultGLESFunctions().ColorMask(r, g, b, a);
}
void CountDepthMask(GLboolean flag) {
  ++g_counts.depth_mask;
  DefaultGLESFunctions().DepthMask(flag);
}
void CountBindBuffer(GLenum target, GLuint name) {
  ++g_counts.bind_buffer;
  DefaultGLESFunctions().BindBuffer(target, name);
}
void CountBindFramebuffer(GLenum target, GLuint name) {
  ++g_counts.bind_framebuffer;
  DefaultGLESFunctions().BindFramebuffer(target, name);
}

// Starts from a copy of the default table, so an entry without a wrapper still points to its usual
// function and works uncounted.
GLESFunctions MakeCountingTable() {
  GLESFunctions table = DefaultGLESFunctions();
  table.Viewport = CountViewport;
  table.Clear = CountClear;
  table.ClearColor = CountClearColor;
  table.ClearDepthf = CountClearDepthf;
  table.ClearStencil = CountClearStencil;
  table.ColorMask = CountColorMask;
  table.DepthMask = CountDepthMask;
  table.BindBuffer = CountBindBuffer;
  table.BindFramebuffer = CountBindFramebuffer;
  return table;
}
// Built once and alive for the whole program, so the pointer given to SetGLESFunctions stays valid
// whichever fixture is being set up or torn down.
const GLESFunctions g_counting_table = MakeCountingTable();

// --- log capture ---------------------------------------------------------------

class GlesCaptureLogger : public EngineLogger {
 public:
  // Keeps the level and the formatted text and drops the other arguments. A message longer than
  // 4095 characters is cut, since vsnprintf stops at the buffer size and leaves room for the
  // terminator.
  void Log(uint32_t level, int, uint32_t, const char*, const char*, const char*, int, const char* format,
           ...) override {
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.push_back({level, text});
  }
  // Counts lines by how they begin, so a test can leave out the part that varies. A line shorter
  // than the prefix does not match. For example, "EndTarget dissymmetry" finds that message for
  // every pointer, while the text with one pointer in it finds only that target's lines.
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& l : lines) n += l.second.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return n;
  }
  std::vector<std::pair<uint32_t, std::string>> lines;
};

// --- fixture ---------------------------------------------------------------------

constexpr int kSize = 32;

// Holds what a test needs: logger, context, render system and the full-size viewport. The members
// are destroyed in reverse order, so the context outlives rs_ even if TearDown did not release it.
class GlesRenderSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The logger comes first so that the lines written during Initialize are captured; tests look
    // for them afterwards.
    SetLogger(&logger_);
    devkit::HeadlessEglOptions options;
    options.width = kSize;
    options.height = kSize;
    ASSERT_TRUE(egl_.Init(options));
    g_counts = GlCounts();
    // Installed before the render system is made, so that its calls go through the wrappers from
    // the start.
    SetGLESFunctions(&g_counting_table);
    RenderSystemVersion version = egl_.es_major_version() >= 3 ? kRenderSystemGLES3 : kRenderSystemGLES2;
    rs_ = SmartPtr<OGLRenderSystem>::Adopt(new OGLRenderSystem(version));
    // Tells the render system the real minor version before Initialize. An ES 2 context is passed
    // as minor 0.
    rs_->SetContextVersion(version, egl_.es_major_version() >= 3 ? egl_.es_minor_version() : 0);
    ASSERT_TRUE(rs_->Initialize(nullptr, 0));
    full_.width = kSize;
    full_.height = kSize;
    // Leaves full_ as the cached viewport, which RepeatedValuesIssueNoGLCall relies on.
    rs_->SetViewport(full_);
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so rs_ may still be null
    // here.
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
    // The table and the logger are taken out only after Destroy, which still logs. The logger has
    // to go before the fixture ends, because logger_ is a member and dies with it.
    SetGLESFunctions(nullptr);
    SetLogger(nullptr);
  }

  // RGBA of the pixel at (x, y) of the bound framebuffer, read by the render system.
  std::vector<uint8_t> Pixel(int x, int y) {
    ReadPixelResult r;
    EXPECT_TRUE(rs_->ReadPixel(r, x, y, 1, 1, 0, kPixelFormatRGBA8));
    // After a failed read the empty vector differs from every four-byte colour, so the caller's
    // comparison fails too.
    if (!r.ok) return {};
    return r.pixels;
  }

  GlesCaptureLogger logger_;
  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  Viewport full_;
};

// The casts are needed because list initialisation does not allow narrowing from int to uint8_t.
std::vector<uint8_t> Rgba(int r, int g, int b, int a) {
  return {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), static_cast<uint8_t>(a)};
}

// --- tests -------------------------------------------------------------------------

TEST_F(GlesRenderSystemTest, InitializeReadsLimitsAndExtensions) {
  const RenderSystemParameter& p = rs_->GetParameter();
  EXPECT_TRUE(rs_->IsInitialized());
  EXPECT_GE(p.m_maxTextureUnits, 8);
  EXPECT_LE(p.m_maxTextureUnits, 16);
  EXPECT_GE(p.m_maxTextureSize, 2048);
  EXPECT_GE(p.m_maxAnisotropy, 1);
  EXPECT_EQ(p.m_rendererName, egl_.gl_renderer());
  EXPECT_FALSE(rs_->Device().GetExtensions().empty());
  // The driver's extensions are held as separate names. An empty name or one with a space in it
  // would mean that the list was split wrongly.
  for (const std::string& name : rs_->Device().GetExtensions()) {
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find(' '), std::string::npos);
    EXPECT_TRUE(rs_->HasExtension(name.c_str()));
  }
  EXPECT_FALSE(rs_->HasExtension("GL_VITREL_no_such_extension"));
  EXPECT_FALSE(rs_->HasExtension(nullptr));
  // Feature 8 follows an extension and not the version, which is why the version table of the next
  // test leaves it out.
  EXPECT_EQ(rs_->IsSupport(8), rs_->HasExtension("GL_EXT_multisampled_render_to_texture"));
  EXPECT_EQ(logger_.Count("glGetString(GL_RENDERER)[" + egl_.gl_renderer() + "]"), 1);
  // A second Initialize does nothing.
  EXPECT_TRUE(rs_->Initialize(nullptr, 0));
  // Still one line after two calls, so the second Initialize returned before doing the work again.
  EXPECT_EQ(logger_.Count("Initialize m_parameter.m_threadID:"), 1);
}

TEST_F(GlesRenderSystemTest, IsSupportFollowsTheVersion) {
  struct Case {
    RenderSystemVersion version;
    int32_t minor;
    // expect[i] belongs to features[i], not to feature i. In the row for ES 3.0, expect[3] is
    // false and stands for feature 4, which becomes true with ES 3.1.
    bool expect[8];  // features 0, 2, 3, 4, 5, 6, 7, 9
  } cases[] = {
      {kRenderSystemGLES2, 0, {false, false, false, false, false, false, false, false}},
      {kRenderSystemGLES3, 0, {true, false, false, false, true, true, true, false}},
      {kRenderSystemGLES3, 1, {true, true, false, true, true, true, true, false}},
      {kRenderSystemGLES3, 2, {true, true, true, true, true, true, true, false}},
      {kRenderSystemVersion1, 0, {false, true, true, true, true, true, true, false}},
  };
  const int features[8] = {0, 2, 3, 4, 5, 6, 7, 9};
  for (const Case& c : cases) {
    // Only the version that the render system believes in changes; the context stays the same.
    // That lets one context serve every row, including versions it does not have.
    rs_->SetContextVersion(c.version, c.minor);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(rs_->IsSupport(features[i]), c.expect[i]) << c.version << "." << c.minor << " f" << features[i];
    }
  }
}

TEST_F(GlesRenderSystemTest, ClearColourReadsBack) {
  struct Case {
    Vector4f color;
    // The bytes are the colour times 255. 0.2, 0.4 and 0.6 give 51, 102 and 153, whole numbers, so
    // the result does not hinge on how the driver rounds.
    std::vector<uint8_t> rgba;
  } cases[] = {
      {{1.0f, 0.0f, 0.0f, 1.0f}, Rgba(255, 0, 0, 255)},
      {{0.0f, 1.0f, 0.0f, 1.0f}, Rgba(0, 255, 0, 255)},
      {{0.0f, 0.0f, 1.0f, 1.0f}, Rgba(0, 0, 255, 255)},
      {{0.2f, 0.4f, 0.6f, 1.0f}, Rgba(51, 102, 153, 255)},
  };
  for (const Case& c : cases) {
    rs_->Clear(kClearColor | kClearDepth | kClearStencil, c.color, 0, 1.0f);
    EXPECT_EQ(Pixel(0, 0), c.rgba);
    EXPECT_EQ(Pixel(kSize - 1, kSize - 1), c.rgba);
    // The whole framebuffer, read independently of the render system.
    std::vector<uint8_t> all = egl_.ReadPixels();
    ASSERT_EQ(all.size(), static_cast<size_t>(kSize * kSize * 4));
    // Steps over the 32 x 32 x 4 = 4096 bytes one pixel at a time. ASSERT stops at the first wrong
    // pixel, and i is its byte offset; pixel (1, 0) starts at 4.
    for (size_t i = 0; i < all.size(); i += 4) {
      ASSERT_EQ(std::vector<uint8_t>(all.begin() + i, all.begin() + i + 4), c.rgba) << i;
    }
  }
}

TEST_F(GlesRenderSystemTest, RepeatedValuesIssueNoGLCall) {
  // Drops the calls made by SetUp, so that the counts below belong to this test alone.
  g_counts = GlCounts();
  rs_->SetViewport(full_);
  EXPECT_EQ(g_counts.viewport, 0);  // equal to the cached viewport set in SetUp
  Viewport half = full_;
  half.width = kSize / 2;
  rs_->SetViewport(half);
  rs_->SetViewport(half);
  EXPECT_EQ(g_counts.viewport, 1);
  half.min_depth = 0.5f;  // the depth range alone is no change
  rs_->SetViewport(half);
  EXPECT_EQ(g_counts.viewport, 1);
  EXPECT_EQ(rs_->GetViewport().width, kSize / 2);

  const Vector4f red{1.0f, 0.0f, 0.0f, 1.0f};
  // Both clears must reach glClear, but the clear values are GL state that persists, so the second
  // clear has no need to set them again.
  rs_->Clear(kClearColor | kClearDepth | kClearStencil, red, 3, 0.25f);
  rs_->Clear(kClearColor | kClearDepth | kClearStencil, red, 3, 0.25f);
  EXPECT_EQ(g_counts.clear, 2);
  EXPECT_EQ(g_counts.clear_color, 1);
  EXPECT_EQ(g_counts.clear_depth, 1);
  EXPECT_EQ(g_counts.clear_stencil, 1);
  // The addition is lost in float: the next value above 0.25f is about 3e-8 away, so the sum
  // rounds back to 0.25f and equals the cached depth.
  rs_->Clear(kClearDepth, red, 3, 0.25f + 1e-9f);
  EXPECT_EQ(g_counts.clear_depth, 1);
  rs_->Clear(kClearDepth, red, 3, 0.5f);
  EXPECT_EQ(g_counts.clear_depth, 2);

  // ResetState forgets the clear values: the next clear sets them again.
  rs_->ResetState();
  rs_->Clear(kClearColor, red, 3, 0.5f);
  EXPECT_EQ(g_counts.clear_color, 2);
}

TEST_F(GlesRenderSystemTest, ClearWritesAllChannelsAndRestoresTheMasks) {
  BlendDesc masked;
  masked.write_red = 0;
  masked.write_alpha = 0;
  SmartPtr<BlendState> blend = SmartPtr<BlendState>::Adopt(rs_->CreateBlendStateFromPreset(masked));
  // Starts from zero in each channel, so that 255 in red and alpha later can only come from the
  // second clear.
  rs_->Clear(kClearColor, Vector4f{0.0f, 0.0f, 0.0f, 0.0f}, 0, 1.0f);
  rs_->GetStateCache().SetBlendState(blend.Get());
  GLboolean mask[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_EQ(mask[0], GL_FALSE);

  // glClear obeys the write masks, so they have to be opened for the clear and put back after it.
  // If the colour mask stayed as the blend state set it, red and alpha would keep their 0 and the
  // pixel would read (0, 255, 255, 0).
  rs_->Clear(kClearColor | kClearDepth, Vector4f{1.0f, 1.0f, 1.0f, 1.0f}, 0, 1.0f);
  EXPECT_EQ(Pixel(3, 3), Rgba(255, 255, 255, 255));  // red and alpha written too
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_EQ(mask[0], GL_FALSE);
  EXPECT_EQ(mask[1], GL_TRUE);
  EXPECT_EQ(mask[3], GL_FALSE);
  GLboolean depth_mask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
  EXPECT_EQ(depth_mask, GL_FALSE);  // the default state writes no depth
}

TEST_F(GlesRenderSystemTest, StateChangesAreAppliedAsDifferences) {
  BlendDesc desc;
  desc.write_green = 0;
  SmartPtr<BlendState> a = SmartPtr<BlendState>::Adopt(rs_->CreateBlendStateFromPreset(desc));
  // A second object with the same values as the first. It shows that states are compared by what
  // they hold and not by their address.
  SmartPtr<BlendState> b = SmartPtr<BlendState>::Adopt(rs_->CreateBlendStateFromPreset(desc));
  g_counts = GlCounts();
  rs_->GetStateCache().SetBlendState(a.Get());
  EXPECT_EQ(g_counts.color_mask, 1);
  rs_->GetStateCache().SetBlendState(b.Get());  // equal values: no GL call
  rs_->GetStateCache().SetBlendState(b.Get());
  EXPECT_EQ(g_counts.color_mask, 1);
  rs_->GetStateCache().SetBlendState(nullptr);  // back to the default
  EXPECT_EQ(g_counts.color_mask, 2);
  GLboolean mask[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_EQ(mask[1], GL_TRUE);

  DepthStencilDesc ds;
  ds.depth_write = 1;
  SmartPtr<DepthStencilState> writes = SmartPtr<DepthStencilState>::Adopt(rs_->CreateDepthStencilState(ds));
  // The default state writes no depth, so this one turns the mask on with a single call.
  rs_->GetStateCache().SetDepthStencilState(writes.Get());
  EXPECT_EQ(g_counts.depth_mask, 1);
  // A depth clear under a writing state needs no mask change around it.
  rs_->Clear(kClearDepth, Vector4f(), 0, 0.75f);
  EXPECT_EQ(g_counts.depth_mask, 1);
  rs_->GetStateCache().SetDepthStencilState(nullptr);
  rs_->Clear(kClearDepth, Vector4f(), 0, 0.5f);
  EXPECT_EQ(g_counts.depth_mask, 4);  // default: off, on for the clear, off again

  RasterizerDesc rd;
  rd.cull_mode = 2;
  // The descriptor counts the bias in thousandths: 1000 arrives in GL as a factor of 1.0 and 2000
  // as 2.0 units.
  rd.depth_bias_factor = 1000;
  rd.depth_bias_units = 2000;
  SmartPtr<RasterizerState> biased = SmartPtr<RasterizerState>::Adopt(rs_->CreateRasterizerState(rd));
  rs_->GetStateCache().SetRasterizerState(biased.Get());
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
  GLfloat factor = 0.0f;
  GLfloat units = 0.0f;
  glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
  glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
  EXPECT_FLOAT_EQ(factor, 1.0f);
  EXPECT_FLOAT_EQ(units, 2.0f);
  // A null state means the default one here as well, so culling and polygon offset must both go
  // off again.
  rs_->GetStateCache().SetRasterizerState(nullptr);
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
}

TEST_F(GlesRenderSystemTest, ClearBuffersClearsTheGivenAttachment) {
  const Vector4f colors[1] = {{0.0f, 0.0f, 1.0f, 1.0f}};
  const int32_t buffers[1] = {0};
  rs_->ClearBuffers(kClearColor | kClearDepth | kClearStencil, colors, buffers, 1, 0, 1.0f);
  EXPECT_EQ(Pixel(5, 5), Rgba(0, 0, 255, 255));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Out-of-range draw buffers and null lists are skipped.
  const int32_t bad[1] = {12};
  rs_->ClearBuffers(kClearColor, colors, bad, 1, 0, 1.0f);
  // The count of 3 comes with null lists, so the call must not rely on the count alone before it
  // reads an entry.
  rs_->ClearBuffers(kClearColor, nullptr, nullptr, 3, 0, 1.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlesRenderSystemTest, ReadPixelChecksItsArguments) {
  rs_->Clear(kClearColor, Vector4f{0.0f, 1.0f, 0.0f, 1.0f}, 0, 1.0f);
  ReadPixelResult r;
  // Padded rows: 3 pixels of 4 bytes in rows of 16 bytes.
  ASSERT_TRUE(rs_->ReadPixel(r, 0, 0, 3, 2, 16, kPixelFormatRGBA8));
  // The last row is padded as well: 2 rows x 16 bytes = 32, not 16 + 12 = 28. The loop below
  // compares only the 12 pixel bytes of each row and leaves the padding alone.
  ASSERT_EQ(r.pixels.size(), 32u);
  EXPECT_EQ(r.stride, 16);
  for (int row = 0; row < 2; ++row) {
    for (int px = 0; px < 3; ++px) {
      EXPECT_EQ(std::vector<uint8_t>(r.pixels.begin() + row * 16 + px * 4, r.pixels.begin() + row * 16 + px * 4 + 4),
                Rgba(0, 255, 0, 255));
    }
  }
  // Each row breaks one rule: an empty or negative size, a negative stride, a stride of 8 where 4
  // RGBA8 pixels need 16, or an attachment that is not colour. 65535 x 65535 x 4 is 17179344900
  // bytes, which does not fit in 32 bits, so a size worked out in 32 bits would wrap.
  struct Bad {
    int32_t w, h, stride;
    TargetAttachmentType attachment;
  } bad[] = {
      {0, 1, 0, kTargetAttachmentColor0},  {1, -1, 0, kTargetAttachmentColor0},
      {4, 1, 8, kTargetAttachmentColor0},                                               // stride shorter than a row
      {1, 1, -4, kTargetAttachmentColor0}, {65535, 65535, 0, kTargetAttachmentColor0},  // more than 2 GiB
      {1, 1, 0, kTargetAttachmentDepth},   {1, 1, 0, kTargetAttachmentStencil},
  };
  for (const Bad& b : bad) {
    ReadPixelResult out;
    // Called directly because it takes the attachment as an argument, which the ReadPixel calls of
    // these tests do not pass.
    EXPECT_FALSE(rs_->ActualReadPixel(out, b.attachment, 0, 0, b.w, b.h, b.stride, kPixelFormatRGBA8, false))
        << b.w << "x" << b.h << " stride " << b.stride;
    EXPECT_FALSE(out.ok);
  }
}

struct AsyncSeen {
  int calls = 0;
  std::vector<uint8_t> pixels;
};

// The user pointer must be the AsyncSeen handed to ReadPixelAsync. The pixels are copied out so
// that the test can compare them once the read call has returned.
void OnPixels(const ReadPixelResult& result, void* user) {
  AsyncSeen* seen = static_cast<AsyncSeen*>(user);
  ++seen->calls;
  seen->pixels = result.pixels;
}

TEST_F(GlesRenderSystemTest, ReadPixelAsyncCallsBackAndRefusesDepth) {
  rs_->Clear(kClearColor, Vector4f{1.0f, 0.0f, 1.0f, 1.0f}, 0, 1.0f);
  AsyncSeen seen;
  ReadPixelResult r;
  EXPECT_TRUE(rs_->ReadPixelAsync(r, 1, 1, 1, 1, OnPixels, &seen, kTargetAttachmentColor0, 0, kPixelFormatRGBA8));
  // The callback has already run when ReadPixelAsync returns; no frame has to start in between. So
  // seen may live on the stack.
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.pixels, Rgba(255, 0, 255, 255));
  EXPECT_FALSE(rs_->ReadPixelAsync(r, 1, 1, 1, 1, OnPixels, &seen, kTargetAttachmentDepth, 0, kPixelFormatRGBA8));
  // A refused read reports false and leaves the callback uncalled.
  EXPECT_EQ(seen.calls, 1);
}

TEST_F(GlesRenderSystemTest, StateStackHoldsSixteenLevels) {
  for (int i = 0; i < OGLRenderSystem::kStateStackDepth; ++i) EXPECT_TRUE(rs_->PushState(kPushViewport)) << i;
  // The push beyond the last level is refused without harm to the stack: exactly as many pops
  // succeed afterwards as there were accepted pushes.
  EXPECT_FALSE(rs_->PushState(kPushViewport));
  for (int i = 0; i < OGLRenderSystem::kStateStackDepth; ++i) EXPECT_TRUE(rs_->PopState()) << i;
  EXPECT_FALSE(rs_->PopState());
  // A mask without a known bit takes up no level, so the depth checked next is still 0.
  EXPECT_FALSE(rs_->PushState(0x80));  // names nothing known
  EXPECT_EQ(rs_->GetStateCache().GetStackDepth(), 0);
}

TEST_F(GlesRenderSystemTest, PushStateRestoresViewportStatesAndFramebuffer) {
  GLuint fbo = 0;
  GLuint rb = 0;
  glGenFramebuffers(1, &fbo);
  glGenRenderbuffers(1, &rb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA4, 8, 8);
  GLint original = -1;
  // The binding is queried and not assumed to be 0, because the headless context may draw into a
  // framebuffer object of its own.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &original);

  ASSERT_TRUE(rs_->PushState(kPushViewport | kPushBlend | kPushFramebuffer));
  // Bound with plain GL, past the render system. PopState must still bring back the framebuffer
  // that was bound at the time of the push.
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
  Viewport small = full_;
  small.width = 4;
  rs_->SetViewport(small);
  SmartPtr<BlendState> blend = SmartPtr<BlendState>::Adopt(rs_->CreateBlendState(SimpleBlendDesc{1, 0, 4, 5}));
  rs_->GetStateCache().SetBlendState(blend.Get());
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  // kRefCountBias is the count of an object with a single owner. Here the SmartPtr and the render
  // system hold one reference each.
  EXPECT_EQ(blend->GetRefCount(), kRefCountBias + 1);

  ASSERT_TRUE(rs_->PopState());
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, original);
  GLint vp[4] = {};
  // Checks the viewport in GL as well as the cached copy below. If only one of them were restored,
  // a later SetViewport could be skipped wrongly.
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], kSize);
  EXPECT_EQ(rs_->GetViewport().width, kSize);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(blend->GetRefCount(), kRefCountBias);  // the stack dropped its reference

  // kPushAll does not save the framebuffer binding.
  ASSERT_TRUE(rs_->PushState(kPushAll));
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  ASSERT_TRUE(rs_->PopState());
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, static_cast<GLint>(fbo));
  // The original framebuffer is bound again before fbo is deleted. Deleting a bound framebuffer
  // makes GL fall back to 0, which need not be the original one.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(original));
  glDeleteFramebuffers(1, &fbo);
  glDeleteRenderbuffers(1, &rb);
}

TEST_F(GlesRenderSystemTest, ScissorStateLimitsTheClear) {
  ScissorRect rect{0, 0, 4, 4};
  SmartPtr<ScissorState> scissor = SmartPtr<ScissorState>::Adopt(rs_->CreateScissorState(rect));
  // Paints everything black without a scissor first, so that (10, 10), outside the 4 x 4
  // rectangle, has a known colour to keep.
  rs_->Clear(kClearColor, Vector4f{0.0f, 0.0f, 0.0f, 1.0f}, 0, 1.0f);
  rs_->SetScissorState(scissor.Get());
  rs_->Clear(kClearColor, Vector4f{1.0f, 1.0f, 0.0f, 1.0f}, 0, 1.0f);
  EXPECT_EQ(Pixel(1, 1), Rgba(255, 255, 0, 255));
  EXPECT_EQ(Pixel(10, 10), Rgba(0, 0, 0, 255));
  rs_->SetScissorState(nullptr);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

// A render target without GL objects that writes down when it begins and ends, so that the order
// of the calls can be compared as a list of strings.
class RecordingTarget : public RenderTarget {
 public:
  // Neither the list nor the name is owned or copied, so both must outlive the target.
  explicit RecordingTarget(std::vector<std::string>* events, const char* name) : events_(events), name_(name) {}
  void Destroy() override {}
  bool IsValid() override { return true; }
  // Notes whether the whole target or a single cube face was asked for, and returns 0, the success
  // code.
  int32_t BeginRender(CubeFace face, uint8_t) override {
    events_->push_back(std::string("begin ") + name_ + (face == kCubeFaceAll ? " all" : " one"));
    return 0;
  }
  void EndRender() override { events_->push_back(std::string("end ") + name_); }

 private:
  std::vector<std::string>* events_;
  const char* name_;
};

TEST_F(GlesRenderSystemTest, RenderTargetStackPopsEvenWhenUnbalanced) {
  std::vector<std::string> events;
  // Reference counted: new gives the test the first reference, which it drops with Release at the
  // end instead of delete.
  RecordingTarget* a = new RecordingTarget(&events, "a");
  RecordingTarget* b = new RecordingTarget(&events, "b");
  EXPECT_FALSE(rs_->PushRenderTarget(nullptr));
  EXPECT_TRUE(rs_->PushRenderTarget(a));
  EXPECT_TRUE(rs_->PushRenderTarget(b));
  EXPECT_EQ(rs_->Targets().Current(), b);
  // The argument only serves as a check. The mismatch is logged with the pointer that was passed,
  // yet the top target b is the one that ends, and the depth goes from 2 to 1. The next pop then
  // matches and ends a.
  rs_->PopRenderTarget(a);  // b is on top
  char expected[64];
  snprintf(expected, sizeof expected, "EndTarget dissymmetry %p", static_cast<void*>(a));
  EXPECT_EQ(logger_.Count(expected), 1);
  EXPECT_EQ(rs_->Targets().Depth(), 1u);
  rs_->PopRenderTarget(a);
  EXPECT_EQ(rs_->Targets().Depth(), 0u);
  rs_->PopRenderTarget(a);  // empty stack: logged, nothing ends
  EXPECT_EQ(logger_.Count("EndTarget dissymmetry"), 2);
  EXPECT_EQ(events, (std::vector<std::string>{"begin a all", "begin b all", "end b", "end a"}));
  a->Release();
  b->Release();
}

TEST_F(GlesRenderSystemTest, BufferBindsGoThroughTheCache) {
  GLuint names[2] = {};
  glGenBuffers(2, names);
  g_counts = GlCounts();
  const RenderSystemParameter& p = rs_->GetParameter();
  // Vertex buffer binds from before this point must not matter, so the test compares with this
  // starting value.
  const int32_t binds_before = p.m_groups[kStatVertexBuffer].binds.load();
  rs_->Buffers().Bind(GL_ARRAY_BUFFER, names[0]);
  rs_->Buffers().Bind(GL_ARRAY_BUFFER, names[0]);
  rs_->Buffers().Bind(GL_ELEMENT_ARRAY_BUFFER, names[1]);
  // Three Bind calls make two GL calls: the repeated array buffer is skipped, and the element
  // buffer has a cache entry of its own. The statistics count only the binds that were issued.
  EXPECT_EQ(g_counts.bind_buffer, 2);
  EXPECT_EQ(p.m_groups[kStatVertexBuffer].binds.load(), binds_before + 1);
  EXPECT_EQ(p.m_groups[kStatIndexBuffer].binds.load(), 1);
  rs_->Buffers().Bind(GL_TEXTURE_2D, names[0]);  // not a buffer target
  EXPECT_EQ(g_counts.bind_buffer, 2);

  // Deleting the bound buffer unbinds it through the cache.
  rs_->DeleteBuffer(GL_ARRAY_BUFFER, names[0]);
  GLint bound = -1;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
  rs_->Buffers().Bind(GL_ARRAY_BUFFER, 0);
  EXPECT_EQ(g_counts.bind_buffer, 3);  // the unbind; binding 0 again is skipped

  // Uniform buffers exist from ES 3.0 only.
  rs_->SetContextVersion(kRenderSystemGLES2, 0);
  rs_->Buffers().Bind(GL_UNIFORM_BUFFER, names[1]);
  EXPECT_EQ(g_counts.bind_buffer, 3);
  rs_->DeleteBuffer(GL_ELEMENT_ARRAY_BUFFER, names[1]);
}

TEST_F(GlesRenderSystemTest, FramesCountAndRecordDuration) {
  rs_->BeginFrame();
  rs_->BeginFrame();
  // The frame number counts BeginFrame calls: two starts give 2, though no frame has ended yet.
  EXPECT_EQ(rs_->GetParameter().m_frameNumber, 2u);
  rs_->EndFrame();
  EXPECT_LT(rs_->GetParameter().m_frameTime, 60000);
  rs_->ReclaimResources(2);
}

TEST_F(GlesRenderSystemTest, CreateShaderProgramRefusesMissingStages) {
  // Missing stages give a null program and one log line, not a crash.
  EXPECT_EQ(rs_->CreateShaderProgram(nullptr, nullptr), nullptr);
  EXPECT_EQ(logger_.Count("CreateShaderProgram input invalid! vs="), 1);
}

TEST_F(GlesRenderSystemTest, HuaweiAnswerComesFromTheManufacturerOnce) {
  platform::SetSystemProperty("ro.product.manufacturer", "HONOR");
  EXPECT_TRUE(rs_->IsHuaweiDevice());
  platform::SetSystemProperty("ro.product.manufacturer", "Acme");
  EXPECT_TRUE(rs_->IsHuaweiDevice());  // cached
  EXPECT_EQ(logger_.Count("IsHuawei=1"), 1);
  // The answer is cached in each object. This one is asked for the first time after the property
  // changed, so it sees the new value. It needs no Initialize for that.
  OGLRenderSystem other(kRenderSystemGLES3);
  EXPECT_FALSE(other.IsHuaweiDevice());
  // The property is not tied to the fixture, so it is cleared here to keep it from reaching later
  // tests.
  platform::ClearSystemProperty("ro.product.manufacturer");
}

// A GL call from another thread stops the process.
TEST_F(GlesRenderSystemTest, GLCallFromAnotherThreadAborts) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // A plain pointer for the lambda to capture. The process ends inside SetViewport on the other
  // thread, so the join does not return in the child.
  OGLRenderSystem* rs = rs_.Get();
  EXPECT_DEATH(
      {
        std::thread other([rs] { rs->SetViewport(Viewport()); });
        other.join();
      },
      "calling gl function in wrong thread");
}

TEST_F(GlesRenderSystemTest, DestroyThenResetStateDoesNothing) {
  rs_->Destroy();
  EXPECT_FALSE(rs_->IsInitialized());
  // Destroy logs whether the system was initialised on entry: 1 for the first call, 0 for the
  // second. TearDown calls it once more, so repeated calls have to be harmless.
  EXPECT_EQ(logger_.Count("m_bInit=1"), 1);
  rs_->ResetState();
  rs_->Destroy();
  EXPECT_EQ(logger_.Count("m_bInit=0"), 1);
}

// Pooled objects of a system that never initialized (a device whose surface
// never came) go back to their pool when released; destroying the system
// frees them and the pools (the leak check at exit sees anything left).
TEST(GlesRenderSystemLifetimeTest, ObjectsReleasedIntoAnUninitializedSystemDieWithIt) {
  RenderSystem* rs = CreateRenderSystem(kRenderSystemGLES3);
  ASSERT_NE(rs, nullptr);
  ASSERT_FALSE(rs->IsInitialized());
  Texture* texture = rs->CreateTexture();
  ASSERT_NE(texture, nullptr);
  Texture* other = rs->CreateTexture();
  ASSERT_NE(other, nullptr);
  // One texture goes back before Destroy and the other after it, so both orders are covered. The
  // system itself is released last, since the second texture still needs it when it is let go.
  texture->Release();
  rs->Destroy();
  other->Release();
  rs->Release();
}

// --- factories -----------------------------------------------------------------------

TEST(RenderSystemFactoryTest, ServesVersionsZeroToThree) {
  // Runs past both ends of the served range 0 to 3. For -1, 4 and 5 the context factory is handed
  // a null render system and must return null as well.
  for (int v = -1; v <= 5; ++v) {
    RenderSystem* rs = CreateRenderSystem(static_cast<RenderSystemVersion>(v));
    RenderContext* ctx = CreateRenderContext(static_cast<RenderSystemVersion>(v), rs);
    bool served = v >= 0 && v <= 3;
    EXPECT_EQ(rs != nullptr, served) << v;
    EXPECT_EQ(ctx != nullptr, served) << v;
    if (rs != nullptr) {
      EXPECT_EQ(rs->GetVersion(), v);
      EXPECT_EQ(ctx->GetOwner(), rs);
      // The context goes first because it refers to rs as its owner.
      ctx->Release();
      rs->Release();
    }
  }
}

}  // namespace
}  // namespace vitrel
