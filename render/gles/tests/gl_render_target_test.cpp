// Render targets on a real OpenGL ES 3.x context: attachments, renderbuffer
// accounting, multisampled rendering with its resolve, attachment swaps,
// cube faces, mip levels and the render system's target stack.
#include "render/gles/gl_render_target.h"

#include <GLES3/gl32.h>

#include <string>
#include <utility>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gl_texture.h"
#include "render/gles/gles_functions.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/system/texture.h"

namespace vitrel {
namespace {

// Counts the framebuffer binds that go through the installed function table. The raw
// glBindFramebuffer calls of the helpers below are not seen. SetUp does not reset it, so a test
// zeroes it right before the call it measures.
int g_rt_bind_framebuffer = 0;
// Forwards to the default table, so the bind still happens. Going through the installed table here
// would land in this function again and recurse without end.
void RtCountBindFramebuffer(GLenum target, GLuint name) {
  ++g_rt_bind_framebuffer;
  DefaultGLESFunctions().BindFramebuffer(target, name);
}
// A copy of the default table with one entry replaced, so the other entries behave as they do
// without the counter.
GLESFunctions MakeRtCountingTable() {
  GLESFunctions table = DefaultGLESFunctions();
  table.BindFramebuffer = RtCountBindFramebuffer;
  return table;
}
// SetGLESFunctions receives the address of this table, so it lives at namespace scope and outlasts
// each fixture. It is built during static initialisation, which means DefaultGLESFunctions has to
// work that early.
const GLESFunctions g_rt_table = MakeRtCountingTable();

using Rgba = std::vector<int>;

// Format codes for depth requests and for the formats expected back. A request does not fix the
// storage: kRtDepth24 alone is booked as a 2-byte renderbuffer in the multisample test, while
// together with a stencil texture it comes back as kRtDepth24Stencil8.
constexpr uint32_t kRtDepth24 = 0xA00814;
constexpr uint32_t kRtDepth32F = 0xA00815;
constexpr uint32_t kRtDepth24Stencil8 = 0xA00816;
constexpr uint32_t kRtDepth32FStencil8 = 0xA00817;

// Builds a square attachment request. The defaults describe a plain RGBA8 colour attachment, and a
// null texture leaves the target to make its own storage. A depth index with the default colour
// format is accepted too: the creation test gets a depth renderbuffer of 2 bytes a pixel from it.
RenderTargetAttach RtAttach(uint32_t index, uint16_t size, uint32_t format = kFormatCodeRGBA8, uint32_t flags = 0,
                            uint8_t samples = 0, Texture* texture = nullptr) {
  RenderTargetAttach a;
  a.index = index;
  a.width = size;
  a.height = size;
  a.format = format;
  a.flags = flags;
  a.samples = samples;
  a.texture = texture;
  return a;
}

// Gives each test its own context and render system. The render system is initialised after the
// context exists and destroyed while it still does, because both its set-up and its clean-up make
// GL calls.
class GlRenderTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGraphicsMemoryWarnings();
    devkit::HeadlessEglOptions options;
    options.width = 32;
    options.height = 32;
    ASSERT_TRUE(egl_.Init(options));
    // The tests need an ES 3 context: they read back several draw buffers and compile shaders
    // written for version 300 es.
    ASSERT_GE(egl_.es_major_version(), 3);
    // Installed before the render system is made, so that its binds reach the counter from the
    // start.
    SetGLESFunctions(&g_rt_table);
    rs_ = SmartPtr<OGLRenderSystem>::Adopt(new OGLRenderSystem(kRenderSystemGLES3));
    rs_->SetContextVersion(kRenderSystemGLES3, egl_.es_minor_version());
    ASSERT_TRUE(rs_->Initialize(nullptr, 0));
    // The binding with no target pushed. Tests compare with this value and not with 0, since they
    // only require that rendering puts back what was there before.
    default_binding_ = Binding();
  }
  // The counting table is taken out last, after the render system has made its final GL calls
  // through it.
  void TearDown() override {
    rs_->Destroy();
    rs_.Reset();
    SetGLESFunctions(nullptr);
  }

  // Returns a target without a framebuffer: it is not usable until Create succeeds. The test owns
  // it and has to Release it.
  OGLRenderTarget* NewTarget() { return static_cast<OGLRenderTarget*>(rs_->CreateRenderTarget()); }
  // Makes a square texture with no initial data, so its texels are undefined until something is
  // rendered into it. Type 7 is read back as GL_TEXTURE_2D and type 9 through cube faces. Creation
  // is checked with EXPECT because gtest's ASSERT macros cannot return from a function that has a
  // result.
  OGLTexture* NewTexture(uint16_t size, uint32_t type = 7, uint32_t usage = 0, uint32_t format = kFormatCodeRGBA8) {
    OGLTexture* texture = static_cast<OGLTexture*>(rs_->CreateTexture());
    TextureDesc desc(size, size, format);
    desc.resource_type = type;
    desc.usage = usage;
    EXPECT_EQ(texture->Create(desc, nullptr), 0);
    return texture;
  }
  // Counts renderbuffer memory. Textures that a target makes for its attachments show up in
  // TextureBytes instead, so a depth attachment moves from one counter to the other depending on
  // how it is stored.
  int32_t TargetBytes() const { return rs_->GetParameter().m_groups[kStatRenderTarget].current.load(); }
  int32_t TextureBytes() const { return rs_->GetParameter().m_groups[kStatTexture].current.load(); }
  // Asks GL itself and not the render system, so a binding the engine only believes it has
  // restored is caught.
  static GLuint Binding() {
    GLint binding = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    return static_cast<GLuint>(binding);
  }
  // Clears colour alone, in whatever framebuffer is bound at the time. The stencil and depth
  // arguments have no effect without their flags.
  void ClearTo(float r, float g, float b) { rs_->Clear(kClearColor, Vector4f{r, g, b, 1.0f}, 0, 1.0f); }

  // Reads one pixel of a texture through a temporary framebuffer of its own, without going through
  // the render target being tested. It uses raw GL calls, which leaves the bind counter alone, and
  // puts the previous binding back before returning.
  static Rgba Texel(GLuint name, int x, int y, GLint level = 0, GLenum target = GL_TEXTURE_2D) {
    const GLuint previous = Binding();
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, name, level);
    Rgba out;
    // A texture that cannot be attached gives an empty result, which compares unequal to any
    // four-channel colour.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) out = egl_test::ReadPixel(x, y);
    glBindFramebuffer(GL_FRAMEBUFFER, previous);
    glDeleteFramebuffers(1, &fbo);
    return out;
  }
  // Reads through the target's own ReadPixels, so for a multisampled target it shows what was
  // resolved. A failed read gives an empty result.
  static Rgba TargetPixel(OGLRenderTarget* target, int x, int y) {
    ReadPixelResult result;
    if (!target->ReadPixels(result, x, y, 1, 1, 0, kPixelFormatRGBA8)) return {};
    return Rgba(result.pixels.begin(), result.pixels.end());
  }

  // Declared before rs_ and therefore destroyed after it, since members are destroyed in reverse
  // order. The context outlasts the render system even when a test stops early.
  devkit::HeadlessEgl egl_;
  egl_test::LogCollector log_;
  // Collects messages for this test alone, so a count of 1 below means one report within the test.
  egl_test::SinkCollector sink_;
  SmartPtr<OGLRenderSystem> rs_;
  GLuint default_binding_ = 0;
};

// --- creation -----------------------------------------------------------------------

TEST_F(GlRenderTargetTest, ColourTargetRendersAndReturnsItsMemory) {
  OGLRenderTarget* target = NewTarget();
  const RenderTargetAttach attach[2] = {RtAttach(0, 16), RtAttach(kAttachDepth, 16)};
  ASSERT_EQ(target->Create(attach, 2, 0), 0);
  EXPECT_TRUE(target->IsValid());
  EXPECT_EQ(Binding(), default_binding_);
  Texture* color = target->GetAttachmentTexture(0);
  ASSERT_NE(color, nullptr);
  EXPECT_TRUE(color->IsValid());
  EXPECT_EQ(color->GetDesc().role, 4u);
  EXPECT_EQ(TextureBytes(), 16 * 16 * 4);
  EXPECT_EQ(TargetBytes(), 16 * 16 * 2);  // a 16-bit depth renderbuffer
  // The same bytes are booked under trace id 0, the id given as the last argument of Create.
  EXPECT_EQ(rs_->GetGraphTraceInfo(0)->current[kStatRenderTarget].load(), 16 * 16 * 2);
  EXPECT_EQ(target->GetAttachmentTexture(kAttachDepth), nullptr);
  // A depth renderbuffer has an attachment record but no texture. A caller that wants to sample
  // depth has to check the texture, not the record.
  EXPECT_EQ(target->GetAttachment(kAttachDepth)->index, kAttachDepth);
  // Index 10 is past the last attachment point, the same index that Create refuses below. Both
  // lookups answer null.
  EXPECT_EQ(target->GetAttachment(10), nullptr);
  EXPECT_EQ(target->GetAttachmentTexture(10), nullptr);

  ASSERT_TRUE(rs_->PushRenderTarget(target));
  EXPECT_EQ(rs_->Targets().Depth(), 1u);
  EXPECT_EQ(Binding(), target->GetFramebuffer());
  EXPECT_TRUE(target->IsRendering());
  ClearTo(1.0f, 0.0f, 0.0f);
  rs_->PopRenderTarget(target);
  EXPECT_EQ(rs_->Targets().Depth(), 0u);
  EXPECT_EQ(Binding(), default_binding_);
  EXPECT_FALSE(target->IsRendering());
  // Pixel (15, 15) is the far corner of the 16 by 16 target, so the clear covered its full size.
  // The texture is then read at the opposite corner.
  EXPECT_EQ(TargetPixel(target, 15, 15), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(Texel(color->GetHandle(), 0, 0), (Rgba{255, 0, 0, 255}));

  target->Release();
  // The counters are read after a reclaim pass, not straight after Release. The target holds its
  // colour texture, so the texture's bytes are looked at only after a second pass.
  rs_->ReclaimResources(100);
  EXPECT_EQ(TargetBytes(), 0);
  rs_->ReclaimResources(100);  // the made texture went back to its pool too
  EXPECT_EQ(TextureBytes(), 0);
  EXPECT_EQ(rs_->GetParameter().m_usedBytes.load(), 0);
}

// The textures a target makes for its attachments are booked under the
// target's trace id, the way its renderbuffers are; the caller's own
// textures keep theirs.
TEST_F(GlRenderTargetTest, MadeAttachmentTexturesAreBookedUnderTheTargetsTraceId) {
  // Any id other than 0 would do: memory booked by default lands under 0, and the two must be told
  // apart.
  constexpr int32_t kOwner = 12;
  ASSERT_TRUE(rs_->SetGraphTraceInfo(kOwner, "owner"));
  const auto owned = [&](int32_t id, int32_t kind) { return rs_->GetGraphTraceInfo(id)->current[kind].load(); };
  OGLRenderTarget* target = NewTarget();
  const RenderTargetAttach attach[3] = {RtAttach(0, 16), RtAttach(kAttachDepth, 16, kRtDepth24, kAttachTexture),
                                        RtAttach(kAttachStencil, 16)};
  ASSERT_EQ(target->Create(attach, 3, kOwner), 0);
  ASSERT_NE(target->GetAttachmentTexture(kAttachDepth), nullptr);
  // The size is asked of the texture because the stencil request turns the depth texture into a
  // combined one. The stencil point shares that texture, so its bytes are expected once.
  const int32_t depth_bytes = target->GetAttachmentTexture(kAttachDepth)->GetMemorySize();
  EXPECT_GT(depth_bytes, 0);
  EXPECT_EQ(owned(kOwner, kStatTexture), 16 * 16 * 4 + depth_bytes);  // colour and depth-stencil
  EXPECT_EQ(owned(0, kStatTexture), 0);
  EXPECT_EQ(TextureBytes(), 16 * 16 * 4 + depth_bytes);

  // A caller's texture stays booked where it was made.
  OGLTexture* own = NewTexture(16);
  const RenderTargetAttach with_own[1] = {RtAttach(0, 16, kFormatCodeRGBA8, 0, 0, own)};
  OGLRenderTarget* second = NewTarget();
  ASSERT_EQ(second->Create(with_own, 1, kOwner), 0);
  // 1024 bytes under id 0 are the caller's texture. The owner's total does not move, because the
  // second target made no texture of its own and has no depth.
  EXPECT_EQ(owned(0, kStatTexture), 16 * 16 * 4);
  EXPECT_EQ(owned(kOwner, kStatTexture), 16 * 16 * 4 + depth_bytes);

  second->Release();
  own->Release();
  target->Release();
  rs_->ReclaimResources(100);
  rs_->ReclaimResources(100);
  EXPECT_EQ(owned(kOwner, kStatTexture), 0);
  EXPECT_EQ(owned(0, kStatTexture), 0);
  EXPECT_EQ(TextureBytes(), 0);
}

// Create with an unchanged request keeps the existing framebuffer and textures, so a caller may
// repeat it each frame without cost in binds or memory. A changed size rebuilds the target.
TEST_F(GlRenderTargetTest, IdenticalCreateDoesNothing) {
  OGLRenderTarget* target = NewTarget();
  const RenderTargetAttach attach[2] = {RtAttach(0, 8), RtAttach(kAttachDepth, 8)};
  ASSERT_EQ(target->Create(attach, 2, 0), 0);
  Texture* color = target->GetAttachmentTexture(0);
  g_rt_bind_framebuffer = 0;
  ASSERT_EQ(target->Create(attach, 2, 0), 0);
  EXPECT_EQ(g_rt_bind_framebuffer, 0);
  EXPECT_EQ(target->GetAttachmentTexture(0), color);
  EXPECT_EQ(TargetBytes(), 8 * 8 * 2);

  const RenderTargetAttach bigger[2] = {RtAttach(0, 16), RtAttach(kAttachDepth, 16)};
  ASSERT_EQ(target->Create(bigger, 2, 0), 0);
  EXPECT_GT(g_rt_bind_framebuffer, 0);
  EXPECT_EQ(target->GetAttachmentTexture(0)->GetDesc().width, 16);
  // 512 bytes, not 640: the 128 bytes of the old 8 by 8 depth buffer are given back when the
  // target is rebuilt.
  EXPECT_EQ(TargetBytes(), 16 * 16 * 2);
  target->Destroy();
  EXPECT_EQ(TargetBytes(), 0);
  target->Release();
}

// Create may change what was asked for so that depth and stencil can live together. Each case
// gives a request and the formats, texture use and renderbuffer bytes that should come out of it.
TEST_F(GlRenderTargetTest, DepthAndStencilRequestsAreNormalised) {
  struct Case {
    const char* name;
    std::vector<RenderTargetAttach> request;
    bool depth_valid_texture;  // depth attachment is a texture
    // Compared only when depth is expected to be a texture. In the renderbuffer cases the value is
    // not looked at.
    uint32_t depth_format;
    // 0 means the stencil attachment is not checked. Otherwise it has to report the same texture
    // as depth.
    uint32_t stencil_format;
    // Texture-backed cases expect 0 here, as their memory is booked as texture. The packed case
    // expects 4 bytes a pixel, 256 in all; separate depth and stencil buffers would be 2 + 1
    // bytes, or 192.
    int32_t renderbuffer_bytes;
  } cases[] = {
      {"stencil as texture becomes combined depth-stencil",
       {RtAttach(0, 8), RtAttach(kAttachStencil, 8, 0, kAttachTexture)},
       true,
       kRtDepth24Stencil8,
       kRtDepth24Stencil8,
       0},
      {"float depth with a combined stencil",
       {RtAttach(0, 8), RtAttach(kAttachDepth, 8, kRtDepth32F), RtAttach(kAttachStencil, 8, 0, kAttachTexture)},
       true,
       kRtDepth32FStencil8,
       kRtDepth32FStencil8,
       0},
      {"depth texture asked by the depth request",
       {RtAttach(0, 8), RtAttach(kAttachDepth, 8, kRtDepth24, kAttachTexture), RtAttach(kAttachStencil, 8)},
       true,
       kRtDepth24Stencil8,
       kRtDepth24Stencil8,
       0},
      {"readable depth alone",
       {RtAttach(0, 8), RtAttach(kAttachDepth, 8, kRtDepth24, kAttachTexture)},
       true,
       kRtDepth24,
       0,
       0},
      {"depth and stencil renderbuffers pack into one",
       {RtAttach(0, 8), RtAttach(kAttachDepth, 8, kRtDepth24), RtAttach(kAttachStencil, 8, 0)},
       false,
       kRtDepth24,
       0,
       8 * 8 * 4},
      {"stencil renderbuffer alone", {RtAttach(0, 8), RtAttach(kAttachStencil, 8, 0)}, false, 0, 0, 8 * 8},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    OGLRenderTarget* target = NewTarget();
    ASSERT_EQ(target->Create(c.request.data(), static_cast<uint32_t>(c.request.size()), 0), 0);
    EXPECT_EQ(TargetBytes(), c.renderbuffer_bytes);
    Texture* depth = target->GetAttachmentTexture(kAttachDepth);
    EXPECT_EQ(depth != nullptr, c.depth_valid_texture);
    if (c.depth_valid_texture) {
      EXPECT_EQ(target->GetAttachment(kAttachDepth)->format, c.depth_format);
      EXPECT_EQ(target->GetAttachment(kAttachDepth)->flags & kAttachTexture, kAttachTexture);
      EXPECT_EQ(depth->GetDesc().format, c.depth_format);
      EXPECT_EQ(depth->GetDesc().role, 8u);
      // 256 bytes of colour plus one depth texture. A separate stencil texture would make the sum
      // larger.
      EXPECT_EQ(TextureBytes(), 8 * 8 * 4 + depth->GetMemorySize());
    }
    if (c.stencil_format != 0) {
      EXPECT_EQ(target->GetAttachment(kAttachStencil)->format, c.stencil_format);
      EXPECT_EQ(target->GetAttachmentTexture(kAttachStencil), depth);  // one texture on both points
    }
    // The depth test works in the target.
    ASSERT_TRUE(rs_->PushRenderTarget(target));
    rs_->Clear(kClearColor | kClearDepth | kClearStencil, Vector4f{0.0f, 0.0f, 1.0f, 1.0f}, 0, 1.0f);
    rs_->PopRenderTarget(target);
    EXPECT_EQ(TargetPixel(target, 1, 1), (Rgba{0, 0, 255, 255}));
    target->Destroy();
    EXPECT_EQ(TargetBytes(), 0);
    target->Release();
    // Each case compares the total texture memory, so the textures of one case have to be
    // reclaimed before the next begins.
    rs_->ReclaimResources(100);
    rs_->ReclaimResources(100);
    EXPECT_EQ(TextureBytes(), 0);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A failed Create does not keep the earlier state: the target ends up without framebuffer,
// textures or memory, and the outer binding is back in place.
TEST_F(GlRenderTargetTest, BadRequestsLeaveTheTargetDestroyed) {
  OGLRenderTarget* target = NewTarget();
  const RenderTargetAttach good[2] = {RtAttach(0, 8), RtAttach(kAttachDepth, 8)};
  const RenderTargetAttach out_of_range[1] = {RtAttach(10, 8)};
  // One more than the device limit. The sum has to fit the 16-bit width: a limit of 16384 gives
  // 16385, while 65535 would wrap to 0.
  const uint16_t too_big = static_cast<uint16_t>(rs_->GetParameter().m_maxTextureSize + 1);
  RenderTargetAttach huge = RtAttach(0, 8);
  huge.width = too_big;
  // An alpha texture is not colour-renderable: the framebuffer is incomplete.
  const RenderTargetAttach alpha[2] = {RtAttach(0, 8, 0xA00811), RtAttach(kAttachDepth, 8)};
  struct Case {
    const char* name;
    const RenderTargetAttach* attach;
    uint32_t count;
    // 3 is the result for a malformed list, 9 for a texture that could not be made and 40 for a
    // framebuffer GL reports as incomplete.
    GPUOperateResult expected;
  } cases[] = {
      {"no attachments", nullptr, 0, 3},          {"empty list", good, 0, 3},
      {"index past stencil", out_of_range, 1, 3}, {"texture larger than the device allows", &huge, 1, 9},
      {"incomplete framebuffer", alpha, 2, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from a working target, so the checks below show that the failure tore it
    // down and not merely that nothing was built.
    ASSERT_EQ(target->Create(good, 2, 0), 0);
    EXPECT_EQ(target->Create(c.attach, c.count, 0), c.expected);
    EXPECT_FALSE(target->IsValid());
    EXPECT_EQ(target->GetAttachmentTexture(0), nullptr);
    EXPECT_EQ(TargetBytes(), 0);
    EXPECT_EQ(Binding(), default_binding_);
  }
  // The last error is the one left by the final case, so the incomplete framebuffer has to stay at
  // the end of the table.
  EXPECT_EQ(rs_->GetLastErrorCode(), kRenderTargetIncomplete);
  // 36054 is GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT.
  EXPECT_EQ(sink_.Count("Normal Fbo status = 36054"), 1);
  target->Release();
}

// Colour points may have gaps. The draw buffer list runs up to the highest index used, so points 0
// and 2 give three entries with GL_NONE in the middle. ES 3 requires entry i to be either colour
// attachment i or GL_NONE, which is why the list cannot be closed up.
TEST_F(GlRenderTargetTest, SeveralColourAttachmentsGetDrawBuffers) {
  OGLRenderTarget* target = NewTarget();
  const RenderTargetAttach attach[2] = {RtAttach(0, 8), RtAttach(2, 8)};
  ASSERT_EQ(target->Create(attach, 2, 0), 0);
  int32_t count = 0;
  const GLenum* buffers = target->GetDrawBuffers(&count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(buffers[0], static_cast<GLenum>(GL_COLOR_ATTACHMENT0));
  EXPECT_EQ(buffers[1], static_cast<GLenum>(GL_NONE));
  EXPECT_EQ(buffers[2], static_cast<GLenum>(GL_COLOR_ATTACHMENT2));
  ASSERT_TRUE(rs_->PushRenderTarget(target));
  const Vector4f colors[2] = {{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}};
  // Pairs each colour with a draw buffer index and not with its place in the list: the second
  // colour goes to index 2.
  const int32_t draw_buffers[2] = {0, 2};
  rs_->ClearBuffers(kClearColor, colors, draw_buffers, 2, 0, 1.0f);
  rs_->PopRenderTarget(target);
  EXPECT_EQ(Texel(target->GetAttachmentTexture(0)->GetHandle(), 4, 4), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(Texel(target->GetAttachmentTexture(2)->GetHandle(), 4, 4), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  target->Release();
}

// --- multisampling ---------------------------------------------------------------

TEST_F(GlRenderTargetTest, MultisampleTargetResolvesIntoItsTexture) {
  OGLRenderTarget* target = NewTarget();
  const RenderTargetAttach attach[2] = {RtAttach(0, 16, kFormatCodeRGBA8, kAttachMultisample, 4),
                                        RtAttach(kAttachDepth, 16, kRtDepth24, kAttachMultisample, 4)};
  ASSERT_EQ(target->Create(attach, 2, 0), 0);
  EXPECT_TRUE(target->HasMultisample());
  // HasMultisample tells what was asked for, IsMultisampleActive what is in use. The two differ on
  // a device that falls back to plain rendering.
  EXPECT_TRUE(target->IsMultisampleActive());
  EXPECT_EQ(target->GetSampleCount(), 4);
  ASSERT_NE(target->GetMultisampleFramebuffer(), 0u);
  // The stored colour attachment no longer carries the multisample flag of the request, so the
  // flag cannot be used to find out whether the target is multisampled.
  EXPECT_EQ(target->GetAttachment(0)->flags & kAttachMultisample, 0u);
  // Colour 4 bytes x 4 samples, multisample depth 2 x 4, resolve depth 2.
  EXPECT_EQ(TargetBytes(), 16 * 16 * (16 + 8 + 2));

  // Two frames in different colours show that each pop resolves. If only the first did, the second
  // read would still find blue.
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(rs_->PushRenderTarget(target));
    // Drawing goes to the multisample framebuffer, while the reads after the pop see the
    // single-sampled texture.
    EXPECT_EQ(Binding(), target->GetMultisampleFramebuffer());
    rs_->Clear(kClearColor | kClearDepth,
               frame == 0 ? Vector4f{0.0f, 0.0f, 1.0f, 1.0f} : Vector4f{0.0f, 1.0f, 0.0f, 1.0f}, 0, 1.0f);
    rs_->PopRenderTarget(target);
    EXPECT_EQ(Binding(), default_binding_);
    EXPECT_EQ(TargetPixel(target, 8, 8), frame == 0 ? (Rgba{0, 0, 255, 255}) : (Rgba{0, 255, 0, 255}));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  target->Destroy();
  EXPECT_EQ(TargetBytes(), 0);
  target->Release();
}

// With the transient and discard flags the samples are dropped when rendering ends, and the colour
// texture keeps what it held before.
TEST_F(GlRenderTargetTest, TransientMultisampleColourIsNotResolved) {
  OGLRenderTarget* target = NewTarget();
  const RenderTargetAttach attach[1] = {
      RtAttach(0, 8, kFormatCodeRGBA8, kAttachMultisample | kAttachTransient | kAttachDiscardMultisample, 4)};
  ASSERT_EQ(target->Create(attach, 1, 0), 0);
  const GLuint color = target->GetAttachmentTexture(0)->GetHandle();
  // The texture was made without data, so there is no known colour to expect. What it holds now is
  // recorded and compared after the render.
  const Rgba before = Texel(color, 2, 2);
  ASSERT_TRUE(rs_->PushRenderTarget(target));
  ClearTo(1.0f, 1.0f, 0.0f);
  rs_->PopRenderTarget(target);
  EXPECT_EQ(Texel(color, 2, 2), before);
  // Had the texture held the clear colour from the start, the comparison above would prove
  // nothing.
  EXPECT_NE(before, (Rgba{255, 255, 0, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  target->Release();
}

// A program drawing a full-target quad at the depth of its uniform `z`
// (clip space) in the colour of its uniform `colour`.
class RtDepthQuad {
 public:
  // Compile errors are not checked here. A shader that fails to compile makes the link fail, and
  // Linked reports that.
  RtDepthQuad() {
    static const char* kVertex =
        "#version 300 es\nin vec2 position;\nuniform float z;\n"
        "void main() { gl_Position = vec4(position, z, 1.0); }\n";
    static const char* kFragment =
        "#version 300 es\nprecision mediump float;\nuniform vec4 colour;\nout vec4 outColour;\n"
        "void main() { outColour = colour; }\n";
    program_ = glCreateProgram();
    for (const auto& stage :
         {std::make_pair(GL_VERTEX_SHADER, kVertex), std::make_pair(GL_FRAGMENT_SHADER, kFragment)}) {
      const GLuint shader = glCreateShader(stage.first);
      glShaderSource(shader, 1, &stage.second, nullptr);
      glCompileShader(shader);
      glAttachShader(program_, shader);
      // The shader is attached, so this only marks it: GL frees it together with the program.
      glDeleteShader(shader);
    }
    // The location takes effect at the next link, so it has to be set before glLinkProgram. Draw
    // relies on position being at 0.
    glBindAttribLocation(program_, 0, "position");
    glLinkProgram(program_);
  }
  // Needs a current context. The tests keep the quad as a local variable, which is gone before the
  // fixture tears the context down.
  ~RtDepthQuad() { glDeleteProgram(program_); }
  RtDepthQuad(const RtDepthQuad&) = delete;
  RtDepthQuad& operator=(const RtDepthQuad&) = delete;

  bool Linked() const {
    GLint linked = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    return linked == GL_TRUE;
  }
  // Draws with the depth test on (less).
  void Draw(float z, float r, float g, float b) const {
    // A strip over the whole of clip space. With w = 1 and the default depth range, z is stored as
    // (z + 1) / 2: 0 becomes 0.5, 0.5 becomes 0.75 and -0.5 becomes 0.25.
    static const float kQuad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glUseProgram(program_);
    glUniform1f(glGetUniformLocation(program_, "z"), z);
    glUniform4f(glGetUniformLocation(program_, "colour"), r, g, b, 1.0f);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Depth writes have to be on, because later quads are tested against the depth this one leaves
    // behind.
    glDepthMask(GL_TRUE);
    // The vertices come from client memory. With a buffer still bound, GL would take the kQuad
    // pointer as an offset into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kQuad);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    // Turns the depth test and the program off again, so the clears and draws that follow do not
    // inherit them.
    glDisable(GL_DEPTH_TEST);
    glUseProgram(0);
  }

 private:
  GLuint program_ = 0;
};

// Tells what sits on an attachment point of a framebuffer, using raw GL and restoring the binding
// afterwards. The result starts at -1, so a query that fails is not mistaken for GL_NONE, which is
// 0.
GLint RtAttachmentType(GLuint framebuffer, GLenum point) {
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  GLint type = -1;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  return type;
}

// Depth and stencil flagged as multisample-only get no single-sampled copy: the resolve
// framebuffer has neither, and their memory is booked once, in the multisample storage.
TEST_F(GlRenderTargetTest, DepthAndStencilKeptInTheMultisampleStorageAlone) {
  RtDepthQuad quad;
  ASSERT_TRUE(quad.Linked());
  OGLRenderTarget* target = NewTarget();
  const uint32_t ms = kAttachMultisample | kAttachMultisampleOnly;
  const RenderTargetAttach attach[3] = {RtAttach(0, 16, kFormatCodeRGBA8, kAttachMultisample, 4),
                                        RtAttach(kAttachDepth, 16, kRtDepth24, kAttachTexture | ms, 4),
                                        RtAttach(kAttachStencil, 16, 0, ms, 4)};
  ASSERT_EQ(target->Create(attach, 3, 0), 0);
  ASSERT_TRUE(target->IsMultisampleActive());
  // Colour 4 bytes and depth-stencil 4 bytes, each x 4 samples; nothing
  // single-sampled but the colour texture.
  EXPECT_EQ(TargetBytes(), 16 * 16 * (16 + 16));
  EXPECT_EQ(TextureBytes(), 16 * 16 * 4);
  // The request asks for a readable depth texture, but the multisample-only flag wins and no
  // texture is made.
  EXPECT_EQ(target->GetAttachmentTexture(kAttachDepth), nullptr);
  EXPECT_EQ(RtAttachmentType(target->GetFramebuffer(), GL_DEPTH_ATTACHMENT), GL_NONE);
  EXPECT_EQ(RtAttachmentType(target->GetFramebuffer(), GL_STENCIL_ATTACHMENT), GL_NONE);
  EXPECT_EQ(RtAttachmentType(target->GetMultisampleFramebuffer(), GL_DEPTH_ATTACHMENT), GL_RENDERBUFFER);
  EXPECT_EQ(RtAttachmentType(target->GetMultisampleFramebuffer(), GL_STENCIL_ATTACHMENT), GL_RENDERBUFFER);

  // The depth of one render holds in the next: a farther quad stays hidden
  // behind the first render's, a nearer one shows.
  ASSERT_TRUE(rs_->PushRenderTarget(target));
  rs_->Clear(kClearColor | kClearDepth | kClearStencil, Vector4f{0.0f, 0.0f, 0.0f, 1.0f}, 0, 1.0f);
  quad.Draw(0.0f, 1.0f, 0.0f, 0.0f);
  rs_->PopRenderTarget(target);
  EXPECT_EQ(TargetPixel(target, 8, 8), (Rgba{255, 0, 0, 255}));
  ASSERT_TRUE(rs_->PushRenderTarget(target));
  // There is no clear after this push, so the quad at depth 0.75 is tested against the 0.5 left by
  // the first render and fails.
  quad.Draw(0.5f, 0.0f, 1.0f, 0.0f);
  rs_->PopRenderTarget(target);
  EXPECT_EQ(TargetPixel(target, 8, 8), (Rgba{255, 0, 0, 255}));
  ASSERT_TRUE(rs_->PushRenderTarget(target));
  // Depth 0.25 passes against the stored 0.5, which shows that the test above was not simply
  // rejecting everything.
  quad.Draw(-0.5f, 0.0f, 0.0f, 1.0f);
  rs_->PopRenderTarget(target);
  EXPECT_EQ(TargetPixel(target, 8, 8), (Rgba{0, 0, 255, 255}));

  // Drawing single-sampled would go without depth and stencil: refused.
  OGLTexture* other = NewTexture(16);
  const RenderTargetAttach plain[1] = {RtAttach(0, 16, kFormatCodeRGBA8, 0, 0, other)};
  EXPECT_EQ(target->Attach(plain, 1), 3);
  // The refused Attach leaves the target as it was, still multisampled.
  EXPECT_TRUE(target->IsMultisampleActive());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  target->Destroy();
  EXPECT_EQ(TargetBytes(), 0);
  target->Release();
  other->Release();
}

// The scene's depth handed to the target drawn after it: what is drawn
// there next is tested against the source's depth, single- and
// multisampled sources alike.
TEST_F(GlRenderTargetTest, CopyDepthFromHandsASourcesDepthToTheDrawnTarget) {
  RtDepthQuad quad;
  ASSERT_TRUE(quad.Linked());
  for (const bool multisampled : {false, true}) {
    SCOPED_TRACE(multisampled ? "multisampled source" : "single-sampled source");
    // The multisampled source keeps its depth in the multisample storage alone, so the copy has no
    // single-sampled depth to read from.
    const uint32_t ms = multisampled ? kAttachMultisample | kAttachMultisampleOnly : 0;
    const uint8_t samples = multisampled ? 4 : 0;
    OGLRenderTarget* source = NewTarget();
    const RenderTargetAttach source_attach[2] = {
        RtAttach(0, 16, kFormatCodeRGBA8, multisampled ? kAttachMultisample : 0, samples),
        RtAttach(kAttachDepth, 16, kRtDepth24, ms, samples)};
    ASSERT_EQ(source->Create(source_attach, 2, 0), 0);
    OGLRenderTarget* drawn = NewTarget();
    const RenderTargetAttach drawn_attach[2] = {RtAttach(0, 16), RtAttach(kAttachDepth, 16, kRtDepth24)};
    ASSERT_EQ(drawn->Create(drawn_attach, 2, 0), 0);
    ASSERT_TRUE(rs_->PushRenderTarget(source));
    rs_->Clear(kClearColor | kClearDepth, Vector4f{0.0f, 0.0f, 0.0f, 1.0f}, 0, 1.0f);
    quad.Draw(0.0f, 1.0f, 0.0f, 0.0f);  // depth 0.5
    rs_->PopRenderTarget(source);

    Viewport viewport;
    viewport.width = 16;
    viewport.height = 16;
    ASSERT_TRUE(rs_->PushRenderTarget(drawn));
    // Sets the drawn target's own depth to 1.0 before the copy. Without the copy the green quad at
    // 0.75 would pass and the pixel would not stay black.
    rs_->Clear(kClearColor | kClearDepth, Vector4f{0.0f, 0.0f, 0.0f, 1.0f}, 0, 1.0f);
    EXPECT_TRUE(rs_->CopyDepthFrom(source, viewport, viewport));
    // The copy must leave the drawn target bound, since drawing goes on straight after it.
    EXPECT_EQ(Binding(), drawn->GetFramebuffer());
    quad.Draw(0.5f, 0.0f, 1.0f, 0.0f);  // behind the source's depth: hidden
    rs_->PopRenderTarget(drawn);
    // Black is the clear colour: the quad at 0.75 lost against the copied 0.5.
    EXPECT_EQ(TargetPixel(drawn, 8, 8), (Rgba{0, 0, 0, 255}));
    ASSERT_TRUE(rs_->PushRenderTarget(drawn));
    quad.Draw(-0.5f, 0.0f, 0.0f, 1.0f);  // in front: shown
    rs_->PopRenderTarget(drawn);
    // A quad at 0.25 is nearer than the copied depth and shows, so the copy carried real values
    // and did not just block drawing.
    EXPECT_EQ(TargetPixel(drawn, 8, 8), (Rgba{0, 0, 255, 255}));

    // Sizes that differ, a source without a frame buffer or drawn into
    // itself: no copy.
    Viewport half = viewport;
    half.width = 8;
    // The copy goes into the target being rendered, so the refusals are tried with drawn pushed.
    // This is also what makes drawn its own source in the last of them.
    ASSERT_TRUE(rs_->PushRenderTarget(drawn));
    EXPECT_FALSE(rs_->CopyDepthFrom(source, viewport, half));
    EXPECT_FALSE(rs_->CopyDepthFrom(nullptr, viewport, viewport));
    EXPECT_FALSE(rs_->CopyDepthFrom(drawn, viewport, viewport));
    rs_->PopRenderTarget(drawn);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    source->Release();
    drawn->Release();
  }
}

// Copying in the middle of a render has to resolve first, because a multisampled framebuffer
// cannot be the source of a texture copy in ES 3. The copy is made before the pop, so it cannot
// rely on the resolve that happens there.
TEST_F(GlRenderTargetTest, CopyFromAMultisampleTargetReadsTheResolvedPixels) {
  OGLRenderTarget* target = NewTarget();
  const RenderTargetAttach attach[1] = {RtAttach(0, 16, kFormatCodeRGBA8, kAttachMultisample, 4)};
  ASSERT_EQ(target->Create(attach, 1, 0), 0);
  OGLTexture* copy = static_cast<OGLTexture*>(rs_->CreateTexture());
  ASSERT_TRUE(rs_->PushRenderTarget(target));
  ClearTo(1.0f, 0.0f, 1.0f);
  // An 8 by 8 region starting at (4, 4) ends at 12 and so lies inside the 16 by 16 target.
  TextureDesc desc(8, 8, kFormatCodeRGBA8);
  desc.source_x = 4;
  desc.source_y = 4;
  ASSERT_EQ(copy->CopyTexImage2D(desc, false, 0), 0);
  EXPECT_EQ(Binding(), target->GetMultisampleFramebuffer());  // drawing goes on multisampled
  rs_->PopRenderTarget(target);
  EXPECT_EQ(Texel(copy->GetHandle(), 3, 3), (Rgba{255, 0, 255, 255}));
  copy->Release();
  target->Release();
}

TEST_F(GlRenderTargetTest, AttachSwapsColourTextures) {
  OGLTexture* a = NewTexture(8);
  OGLTexture* b = NewTexture(8);
  OGLRenderTarget* target = NewTarget();
  const RenderTargetAttach first[2] = {RtAttach(0, 8, kFormatCodeRGBA8, 0, 0, a), RtAttach(kAttachDepth, 8)};
  ASSERT_EQ(target->Create(first, 2, 0), 0);
  ASSERT_TRUE(rs_->PushRenderTarget(target));
  ClearTo(1.0f, 0.0f, 0.0f);
  rs_->PopRenderTarget(target);

  const RenderTargetAttach swap[1] = {RtAttach(0, 8, kFormatCodeRGBA8, 0, 0, b)};
  ASSERT_EQ(target->Attach(swap, 1), 0);
  EXPECT_EQ(target->GetAttachmentTexture(0), b);
  ASSERT_TRUE(rs_->PushRenderTarget(target));
  ClearTo(0.0f, 0.0f, 1.0f);
  rs_->PopRenderTarget(target);
  // The first texture keeps its red, so the second render went into the new texture alone.
  EXPECT_EQ(Texel(a->GetHandle(), 1, 1), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(Texel(b->GetHandle(), 1, 1), (Rgba{0, 0, 255, 255}));

  // The same swap again changes nothing.
  g_rt_bind_framebuffer = 0;
  EXPECT_EQ(target->Attach(swap, 1), 0);
  // An Attach that names what is already attached returns success without touching the
  // framebuffer.
  EXPECT_EQ(g_rt_bind_framebuffer, 0);

  // A texture that cannot be rendered into: the previous one is put back.
  OGLTexture* alpha = NewTexture(8, 7, 0, 0xA00811);
  const RenderTargetAttach bad[1] = {RtAttach(0, 8, 0xA00811, 0, 0, alpha)};
  EXPECT_EQ(target->Attach(bad, 1), 40);
  EXPECT_EQ(sink_.Count("Attach Fbo status = 36054"), 1);
  EXPECT_EQ(target->GetAttachmentTexture(0), b);
  ASSERT_TRUE(rs_->PushRenderTarget(target));
  ClearTo(0.0f, 1.0f, 0.0f);
  rs_->PopRenderTarget(target);
  // Green in b shows that the earlier texture was really attached again and not only reported as
  // such.
  EXPECT_EQ(Texel(b->GetHandle(), 1, 1), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(Binding(), default_binding_);

  target->Release();
  a->Release();
  b->Release();
  alpha->Release();
}

TEST_F(GlRenderTargetTest, AttachRefusesBadRequests) {
  OGLTexture* texture = NewTexture(8);
  // A texture object on which Create was not called, so it has nothing to attach.
  OGLTexture* empty = static_cast<OGLTexture*>(rs_->CreateTexture());
  OGLRenderTarget* target = NewTarget();
  // Left without Create, so it has no framebuffer to attach to.
  OGLRenderTarget* invalid = NewTarget();
  const RenderTargetAttach ms[1] = {RtAttach(0, 8, kFormatCodeRGBA8, kAttachMultisample, 4)};
  ASSERT_EQ(target->Create(ms, 1, 0), 0);
  struct Case {
    const char* name;
    OGLRenderTarget* target;
    RenderTargetAttach attach;
    // Result 2 is for an entry that cannot be used, by its index or its texture. Result 3 is for a
    // valid entry that the target cannot take, through its sample count or a missing framebuffer.
    GPUOperateResult expected;
  } cases[] = {
      {"depth index", target, RtAttach(kAttachDepth, 8, kRtDepth24, 0, 0, texture), 2},
      {"stencil index", target, RtAttach(kAttachStencil, 8, 0, 0, 0, texture), 2},
      {"no texture", target, RtAttach(0, 8), 2},
      {"texture without contents", target, RtAttach(0, 8, kFormatCodeRGBA8, 0, 0, empty), 2},
      {"other sample count", target, RtAttach(0, 8, kFormatCodeRGBA8, kAttachMultisample, 2, texture), 3},
      {"target without framebuffer", invalid, RtAttach(0, 8, kFormatCodeRGBA8, 0, 0, texture), 3},
      {"same sample count", target, RtAttach(1, 8, kFormatCodeRGBA8, kAttachMultisample, 4, texture), 0},
  };
  // The order matters: the one accepted request comes last, because it changes the target that the
  // refusals before it rely on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.target->Attach(&c.attach, 1), c.expected);
  }
  // The accepted swap moved colour 0 away and renewed the multisample storage.
  EXPECT_EQ(target->GetAttachmentTexture(0), nullptr);
  // The request named point 1 only, and colour 0 is gone. The list given to Attach replaces the
  // colour attachments as a set and does not add to them.
  EXPECT_EQ(target->GetAttachmentTexture(1), texture);
  // One colour storage takes 64 pixels x 4 bytes x 4 samples, or 1024 bytes. Two are booked, 2048
  // bytes, although only colour 1 has a texture.
  EXPECT_EQ(TargetBytes(), 2 * 8 * 8 * 4 * 4);
  ASSERT_TRUE(rs_->PushRenderTarget(target));
  ClearTo(0.0f, 1.0f, 1.0f);
  rs_->PopRenderTarget(target);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  target->Destroy();
  EXPECT_EQ(TargetBytes(), 0);
  target->Release();
  invalid->Release();
  texture->Release();
  empty->Release();
}

// --- faces, levels and the stack ----------------------------------------------------

TEST_F(GlRenderTargetTest, CubeFacesAndMipLevelsAreAttachedOnBeginRender) {
  OGLTexture* cube = NewTexture(4, 9);
  OGLRenderTarget* target = NewTarget();
  const RenderTargetAttach attach[1] = {RtAttach(0, 4, kFormatCodeRGBA8, 0, 0, cube)};
  ASSERT_EQ(target->Create(attach, 1, 0), 0);
  EXPECT_EQ(target->GetAttachedFace(0), 0);
  // The first argument picks the cube face and the second the mip level. Create attached face 0,
  // so this has to attach another one.
  ASSERT_EQ(target->BeginRender(3, 0), 0);
  EXPECT_EQ(target->GetAttachedFace(0), 3);
  ClearTo(0.0f, 1.0f, 0.0f);
  target->EndRender();
  // The whole target keeps the face attached last.
  ASSERT_TRUE(rs_->PushRenderTarget(target));
  EXPECT_EQ(target->GetAttachedFace(0), 3);
  rs_->PopRenderTarget(target);
  // Faces follow GL's order from positive X, so face 3 is GL_TEXTURE_CUBE_MAP_NEGATIVE_Y.
  EXPECT_EQ(Texel(cube->GetHandle(), 1, 1, 0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3), (Rgba{0, 255, 0, 255}));
  // Face 0 was not written and its contents are undefined, so the check only asks that it is not
  // green.
  EXPECT_NE(Texel(cube->GetHandle(), 1, 1, 0, GL_TEXTURE_CUBE_MAP_POSITIVE_X), (Rgba{0, 255, 0, 255}));

  OGLTexture* mipmapped = NewTexture(16, 7, TextureDesc::kUsageMipmaps);
  const RenderTargetAttach mip_attach[1] = {RtAttach(0, 16, kFormatCodeRGBA8, 0, 0, mipmapped)};
  ASSERT_EQ(target->Create(mip_attach, 1, 0), 0);
  // Level 1 of the 16 by 16 texture is 8 by 8, so texel (7, 7) read below is its far corner. Level
  // 0 has to stay untouched.
  ASSERT_EQ(target->BeginRender(kCubeFaceAll, 1), 0);
  ClearTo(1.0f, 0.0f, 0.0f);
  target->EndRender();
  EXPECT_EQ(Texel(mipmapped->GetHandle(), 7, 7, 1), (Rgba{255, 0, 0, 255}));
  EXPECT_NE(Texel(mipmapped->GetHandle(), 7, 7, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  target->Release();
  cube->Release();
  mipmapped->Release();
}

TEST_F(GlRenderTargetTest, TargetsKeepTheStackAndRestoreBindings) {
  OGLRenderTarget* a = NewTarget();
  OGLRenderTarget* b = NewTarget();
  const RenderTargetAttach attach[1] = {RtAttach(0, 4)};
  ASSERT_EQ(a->Create(attach, 1, 0), 0);
  // Both targets use the same request, but with no texture given each makes its own colour
  // texture.
  ASSERT_EQ(b->Create(attach, 1, 0), 0);

  // Direct Begin/End keep the stack too.
  ASSERT_EQ(a->BeginRender(kCubeFaceAll, 0), 0);
  EXPECT_EQ(rs_->Targets().Current(), a);
  // A second begin is refused and does not push the target again, so one EndRender is enough to
  // leave it.
  EXPECT_EQ(a->BeginRender(kCubeFaceAll, 0), 3);  // already rendering
  EXPECT_EQ(rs_->Targets().Depth(), 1u);
  ASSERT_TRUE(rs_->PushRenderTarget(b));
  EXPECT_EQ(rs_->Targets().Depth(), 2u);
  EXPECT_EQ(Binding(), b->GetFramebuffer());
  rs_->PopRenderTarget(b);
  // Popping the inner target goes back to the outer target's framebuffer, not to the default
  // binding.
  EXPECT_EQ(Binding(), a->GetFramebuffer());
  a->EndRender();
  EXPECT_EQ(rs_->Targets().Depth(), 0u);
  EXPECT_EQ(Binding(), default_binding_);
  a->EndRender();  // not rendering: nothing
  EXPECT_EQ(Binding(), default_binding_);

  // A target destroyed while rendering ends its rendering.
  ASSERT_TRUE(rs_->PushRenderTarget(a));
  // Destroying the target takes it off the stack and restores the outer binding, so no pop follows
  // here.
  a->Destroy();
  EXPECT_EQ(rs_->Targets().Depth(), 0u);
  EXPECT_EQ(Binding(), default_binding_);
  EXPECT_FALSE(rs_->PushRenderTarget(nullptr));
  a->Release();
  b->Release();
}

}  // namespace
}  // namespace vitrel
