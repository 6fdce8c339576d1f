// Textures on a real OpenGL ES 3.x context: uploads read back through
// framebuffers, memory accounting, copies, sub-image updates, wrapped names,
// shared textures and the sampler handling of binds.
#include "render/gles/gl_texture.h"

#include <GLES3/gl32.h>
#include <string.h>
#include <GLES2/gl2ext.h>

#include <string>
#include <thread>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "platform/properties.h"
#include "render/gles/gl_render_target.h"
#include "render/gles/gl_sampler_state.h"
#include "render/gles/gles_functions.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/system/render_states.h"
#include "render/system/texture.h"

namespace vitrel {
namespace {

// --- GL call counting ---------------------------------------------------------

struct TexGlCounts {
  int bind_texture = 0;
  int active_texture = 0;
};
// Tests set this back to a fresh TexGlCounts just before the calls they measure, because creating
// textures may bind as well.
TexGlCounts g_tex_counts;

void TexCountBindTexture(GLenum target, GLuint name) {
  ++g_tex_counts.bind_texture;
  // Forwards to the default table and not to the installed one. The installed table holds this
  // very function, so going through it would recurse without end.
  DefaultGLESFunctions().BindTexture(target, name);
}
void TexCountActiveTexture(GLenum unit) {
  ++g_tex_counts.active_texture;
  DefaultGLESFunctions().ActiveTexture(unit);
}
GLESFunctions MakeTexCountingTable() {
  GLESFunctions table = DefaultGLESFunctions();
  table.BindTexture = TexCountBindTexture;
  table.ActiveTexture = TexCountActiveTexture;
  return table;
}
// SetUp hands out a pointer to this table, so it has to live as long as the render systems that
// call through it. Namespace scope ensures that.
const GLESFunctions g_tex_table = MakeTexCountingTable();

using Rgba = std::vector<int>;

// --- fixture ---------------------------------------------------------------------

class GlTextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGraphicsMemoryWarnings();
    devkit::HeadlessEglOptions options;
    options.width = 32;
    options.height = 32;
    ASSERT_TRUE(egl_.Init(options));
    ASSERT_GE(egl_.es_major_version(), 3);
    SetGLESFunctions(&g_tex_table);
    g_tex_counts = TexGlCounts();
    rs_ = SmartPtr<OGLRenderSystem>::Adopt(new OGLRenderSystem(kRenderSystemGLES3));
    rs_->SetContextVersion(kRenderSystemGLES3, egl_.es_minor_version());
    ASSERT_TRUE(rs_->Initialize(nullptr, 0));
  }
  void TearDown() override {
    rs_->Destroy();
    rs_.Reset();
    SetGLESFunctions(nullptr);
    // One test sets the manufacturer to steer uploads onto a different path. Clearing the property
    // here keeps that choice from reaching the tests that run after it.
    platform::SetSystemProperty("ro.product.manufacturer", "");
  }

  // Returns a raw pointer whose reference belongs to the caller. Each test ends its use with
  // Release.
  OGLTexture* NewTexture() { return static_cast<OGLTexture*>(rs_->CreateTexture()); }
  int32_t TextureBytes() const { return rs_->GetParameter().m_groups[kStatTexture].current.load(); }
  int32_t UsedBytes() const { return rs_->GetParameter().m_usedBytes.load(); }

  // RGBA of texel (x, y) of `level` of `name`, read through a framebuffer
  // (`target` is GL_TEXTURE_2D or a cube face).
  static Rgba Texel(GLuint name, int x, int y, GLint level = 0, GLenum target = GL_TEXTURE_2D) {
    // The caller's framebuffer binding is saved and put back, so reading a texel does not disturb
    // the target that the render system or a later clear works on.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, name, level);
    Rgba out;
    // An incomplete framebuffer yields an empty vector. That cannot equal a colour of four
    // components, so a comparison with an expected colour fails and does not look at undefined
    // pixels.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) out = egl_test::ReadPixel(x, y);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &fbo);
    return out;
  }

  static GLint LevelWidth(GLuint name, GLenum target, GLint level) {
    // Binds directly on whichever unit is active and leaves the texture bound there, without the
    // render system's unit cache knowing.
    glBindTexture(target, name);
    GLint width = -1;
    // GL has no level size for a cube map as a whole, so the first face is asked. A level that was
    // not allocated reports width 0, while -1 would mean that the query itself failed.
    glGetTexLevelParameteriv(target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : target, level,
                             GL_TEXTURE_WIDTH, &width);
    return width;
  }

  // Repeats one pixel: Solid(2, {1, 2, 3, 4}) gives the eight bytes 1, 2, 3, 4, 1, 2, 3, 4.
  static std::vector<uint8_t> Solid(size_t pixels, Rgba rgba) {
    std::vector<uint8_t> data;
    for (size_t i = 0; i < pixels; ++i) {
      for (int c : rgba) data.push_back(static_cast<uint8_t>(c));
    }
    return data;
  }

  // The context and the two collectors are declared before rs_ and so are destroyed after it.
  devkit::HeadlessEgl egl_;
  egl_test::LogCollector log_;
  egl_test::SinkCollector sink_;
  SmartPtr<OGLRenderSystem> rs_;
};

// --- creation and accounting -------------------------------------------------------

TEST_F(GlTextureTest, Rgba256UploadsReadsBackAndReturnsItsMemory) {
  std::vector<uint8_t> data(256 * 256 * 4);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      uint8_t* p = &data[(y * 256 + x) * 4];
      // The column goes into red and the row into green. Both run from 0 to 255 without wrapping,
      // so swapped axes, flipped rows or exchanged channels would all change the bytes read back.
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x ^ y);
      p[3] = 255;
    }
  }
  OGLTexture* texture = NewTexture();
  TextureDesc desc(256, 256, kFormatCodeRGBA8);
  desc.trace_id = 0;
  ASSERT_EQ(texture->Create(desc, data.data()), 0);
  EXPECT_TRUE(texture->IsValid());
  EXPECT_NE(texture->GetHandle(), 0u);
  // 256 * 256 * 4 = 262144 bytes. The same amount must appear in the texture group, in the overall
  // total and under trace id 0, and must leave all three again at the end.
  EXPECT_EQ(texture->GetMemorySize(), 256 * 256 * 4);
  EXPECT_EQ(TextureBytes(), 256 * 256 * 4);
  EXPECT_EQ(UsedBytes(), 256 * 256 * 4);
  EXPECT_EQ(rs_->GetGraphTraceInfo(0)->current[kStatTexture].load(), 256 * 256 * 4);
  EXPECT_EQ(log_.Count("create texture this="), 1);

  // Read back through a render target holding the texture.
  OGLRenderTarget* target = static_cast<OGLRenderTarget*>(rs_->CreateRenderTarget());
  RenderTargetAttach attach;
  attach.width = 256;
  attach.height = 256;
  attach.texture = texture;
  ASSERT_EQ(target->Create(&attach, 1, 0), 0);
  ReadPixelResult result;
  ASSERT_TRUE(target->ReadPixels(result, 0, 0, 256, 256, 0, kPixelFormatRGBA8));
  EXPECT_EQ(result.pixels, data);
  // The target goes first, and is reclaimed, because it holds the texture. After that the Release
  // of the texture below is the one that sends it back to the pool.
  target->Release();
  rs_->ReclaimResources(100);

  const uint32_t name = texture->GetHandle();
  texture->Release();  // back to the pool, reset on the render thread
  EXPECT_TRUE(glIsTexture(name));
  // Release alone keeps the GL name alive, as the check above shows. The name is deleted and the
  // memory counters go down when the render system reclaims its resources.
  rs_->ReclaimResources(100);
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(TextureBytes(), 0);
  EXPECT_EQ(UsedBytes(), 0);
  EXPECT_EQ(rs_->GetGraphTraceInfo(0)->current[kStatTexture].load(), 0);
  EXPECT_EQ(log_.Count("destroy texture this="), 1);
}

TEST_F(GlTextureTest, RefusedDescriptionsCreateNothingAndAccountNothing) {
  const int32_t max_size = rs_->GetParameter().m_maxTextureSize;
  // The cases need max_size + 1 to fit in 16 bits. With a limit of 65535 the cast would turn 65536
  // into 0, and the case would test an empty texture in place of an oversized one.
  ASSERT_LT(max_size, 65535);
  // The refusals come with two codes: 9 where a side exceeds the device limit, and 3 where the
  // kind, or the kind together with the format, cannot be created.
  struct Case {
    const char* name;
    uint32_t type;
    uint32_t format;
    uint16_t width;
    uint16_t height;
    GPUOperateResult expected;
  } cases[] = {
      {"wider than the device allows", 7, kFormatCodeRGBA8, static_cast<uint16_t>(max_size + 1), 4, 9},
      {"taller than the device allows", 7, kFormatCodeRGBA8, 4, static_cast<uint16_t>(max_size + 1), 9},
      {"compressed cube map", 9, 0xA0081D, 8, 8, 3},
      {"compressed external image", 15, 0xA0081D, 8, 8, 3},
      {"vertex-buffer kind", 11, kFormatCodeRGBA8, 8, 8, 3},
      {"volume kind", 8, kFormatCodeRGBA8, 8, 8, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OGLTexture* texture = NewTexture();
    TextureDesc desc(c.width, c.height, c.format);
    desc.resource_type = c.type;
    EXPECT_EQ(texture->Create(desc, nullptr), c.expected);
    EXPECT_FALSE(texture->IsValid());
    EXPECT_EQ(texture->GetHandle(), 0u);
    EXPECT_EQ(texture->GetMemorySize(), 0);
    EXPECT_EQ(TextureBytes(), 0);
    EXPECT_EQ(UsedBytes(), 0);
    // A refused Create leaves the object empty but still referenced, so it has to be released like
    // a successful one.
    texture->Release();
  }
  rs_->ReclaimResources(100);
  EXPECT_EQ(TextureBytes(), 0);
}

TEST_F(GlTextureTest, RecreatingATextureReplacesItsAccountedSize) {
  OGLTexture* texture = NewTexture();
  ASSERT_EQ(texture->Create(TextureDesc(16, 16, kFormatCodeRGBA8), nullptr), 0);
  // 16 * 16 * 4 = 1024 bytes for the first backing.
  EXPECT_EQ(TextureBytes(), 1024);
  TextureDesc mipmapped(64, 64, kFormatCodeRGBA8);
  mipmapped.usage = TextureDesc::kUsageMipmaps;
  ASSERT_EQ(texture->Create(mipmapped, nullptr), 0);
  // The mipmap chain is estimated as a third on top of level 0: 16384 * 1.333 is about 21839.87,
  // cut down to 21839. The counter must show this figure alone and not 1024 more, because the
  // first backing was given back.
  EXPECT_EQ(texture->GetMemorySize(), static_cast<int32_t>(64 * 64 * 4 * 1.333f));
  EXPECT_EQ(TextureBytes(), texture->GetMemorySize());
  texture->Destroy();
  // Destroy returns the memory at once. Unlike the pooled Release, it does not wait for
  // ReclaimResources.
  EXPECT_EQ(TextureBytes(), 0);
  texture->Release();
}

// --- mipmaps and cube maps ---------------------------------------------------------

TEST_F(GlTextureTest, MipmapBitWithoutLevelsGeneratesTheChainEvenWithoutData) {
  OGLTexture* texture = NewTexture();
  TextureDesc desc(64, 32, kFormatCodeRGBA8);
  desc.usage = TextureDesc::kUsageMipmaps;
  ASSERT_EQ(texture->Create(desc, nullptr), 0);
  EXPECT_EQ(LevelWidth(texture->GetHandle(), GL_TEXTURE_2D, 1), 32);
  // Halving 64 six times gives 1, so level 6 is the last of the chain. Finding it allocated shows
  // that the chain is complete although no pixels were passed.
  EXPECT_EQ(LevelWidth(texture->GetHandle(), GL_TEXTURE_2D, 6), 1);

  // Without the bit only level 0 exists.
  OGLTexture* plain = NewTexture();
  ASSERT_EQ(plain->Create(TextureDesc(64, 32, kFormatCodeRGBA8), nullptr), 0);
  // Width 0 is GL's answer for a level that has no storage.
  EXPECT_EQ(LevelWidth(plain->GetHandle(), GL_TEXTURE_2D, 1), 0);
  texture->Release();
  plain->Release();
}

TEST_F(GlTextureTest, ExplicitLevelsAreUploadedFromTheDataAfterLevelZero) {
  // 8x4 RGBA: level 0 red (128 bytes), level 1 green (4x2), level 2 blue (2x1).
  std::vector<uint8_t> data = Solid(32, {255, 0, 0, 255});
  std::vector<uint8_t> level1 = Solid(8, {0, 255, 0, 255});
  std::vector<uint8_t> level2 = Solid(2, {0, 0, 255, 255});
  data.insert(data.end(), level1.begin(), level1.end());
  data.insert(data.end(), level2.begin(), level2.end());
  OGLTexture* texture = NewTexture();
  TextureDesc desc(8, 4, kFormatCodeRGBA8);
  desc.usage = TextureDesc::kUsageMipmaps;
  // Counts the levels after level 0, so 2 means three levels in the data: 128 + 32 + 8 = 168
  // bytes. The buffer must hold all of them, since the upload reads them one after the other.
  desc.level_count = 2;
  ASSERT_EQ(texture->Create(desc, data.data()), 0);
  const GLuint name = texture->GetHandle();
  // The far corner of each level is read, so an upload with a wrong size or a wrong offset into
  // the data would give another colour.
  EXPECT_EQ(Texel(name, 7, 3, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(Texel(name, 3, 1, 1), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(Texel(name, 1, 0, 2), (Rgba{0, 0, 255, 255}));
  GLint max_level = 0;
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &max_level);
  // A full chain for 8x4 would go on to a 1x1 level 3. Limiting the texture to level 2 keeps it
  // complete for mipmapped sampling with the levels it was given.
  EXPECT_EQ(max_level, 2);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  texture->Release();
}

TEST_F(GlTextureTest, CubeMapTakesSixFacesInOrder) {
  const Rgba colors[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                          {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
  std::vector<uint8_t> data;
  for (const Rgba& c : colors) {
    std::vector<uint8_t> face = Solid(16, c);
    data.insert(data.end(), face.begin(), face.end());
  }
  OGLTexture* texture = NewTexture();
  TextureDesc desc(4, 4, kFormatCodeRGBA8);
  desc.resource_type = TextureDesc::kTypeTextureCube;
  ASSERT_EQ(texture->Create(desc, data.data()), 0);
  EXPECT_EQ(texture->GetTarget(), static_cast<GLenum>(GL_TEXTURE_CUBE_MAP));
  // Six faces of 4 * 4 * 4 = 64 bytes, 384 in all.
  EXPECT_EQ(TextureBytes(), 6 * 64);
  for (GLenum face = 0; face < 6; ++face) {
    // The face targets are consecutive values starting at positive X: +X, -X, +Y, -Y, +Z, -Z. The
    // data must follow that order, so the second colour, green, belongs to -X.
    EXPECT_EQ(Texel(texture->GetHandle(), 2, 2, 0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), colors[face]) << face;
  }

  // Without data the six faces are allocated, with the chain when asked.
  OGLTexture* empty = NewTexture();
  desc.usage = TextureDesc::kUsageMipmaps;
  ASSERT_EQ(empty->Create(desc, nullptr), 0);
  // A 4x4 face shrinks to 2x2 at level 1 and to 1x1 at level 2, the last level of its chain.
  EXPECT_EQ(LevelWidth(empty->GetHandle(), GL_TEXTURE_CUBE_MAP, 2), 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  texture->Release();
  empty->Release();
}

TEST_F(GlTextureTest, CompressedTextureUploadsItsBlocks) {
  // One ETC2 RGB8 block per level: 8x8 mipmapped with one explicit level = 4
  // blocks + 1 block.
  std::vector<uint8_t> data(5 * 8, 0);
  OGLTexture* texture = NewTexture();
  TextureDesc desc(8, 8, 0xA0081D);
  desc.usage = TextureDesc::kUsageMipmaps;
  desc.level_count = 1;
  ASSERT_EQ(texture->Create(desc, data.data()), 0);
  EXPECT_TRUE(texture->IsValid());
  // Level 1 of an 8x8 texture is 4x4, which is exactly one block. That is the fifth block in the
  // data.
  EXPECT_EQ(LevelWidth(texture->GetHandle(), GL_TEXTURE_2D, 1), 4);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Compressed textures take no sub-image updates.
  TextureUpdate update;
  EXPECT_FALSE(texture->Update(update, 0, kTextureUpdateUpload, nullptr, 0));
  texture->Release();
}

// --- sub-image updates -------------------------------------------------------------

TEST_F(GlTextureTest, UpdateHandsOutAZeroedBlockThatCommitUploads) {
  OGLTexture* texture = NewTexture();
  std::vector<uint8_t> white = Solid(64, {255, 255, 255, 255});
  ASSERT_EQ(texture->Create(TextureDesc(8, 8, kFormatCodeRGBA8), white.data()), 0);
  TextureUpdate update;
  // The corners are x0, y0, x1, y1, with the second pair exclusive: columns 2 to 4 and rows 1 to
  // 2. That is 3 by 2 pixels, hence a row pitch of 12 and a block of 24 bytes.
  TextureRegion region{2, 1, 5, 3};
  ASSERT_TRUE(texture->Update(update, 0, kTextureUpdateUpload, &region, 0));
  ASSERT_NE(update.data, nullptr);
  EXPECT_EQ(update.row_pitch, 12u);
  uint8_t* block = static_cast<uint8_t*>(update.data);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(block[i], 0) << i;
  block[0] = 255;  // first texel of the region red, the rest transparent black
  block[3] = 255;
  // Update only hands out memory and records what is pending. The texture changes here, and the
  // commit also uses up the pending update.
  EXPECT_TRUE(texture->CommitUpdate());
  EXPECT_FALSE(texture->CommitUpdate());  // nothing pending any more
  const GLuint name = texture->GetHandle();
  // The four texels are the first and the last one inside the region, then the neighbours just
  // past its right edge and its last row, which must keep the white from Create.
  EXPECT_EQ(Texel(name, 2, 1), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(Texel(name, 4, 2), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(Texel(name, 5, 1), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(Texel(name, 2, 3), (Rgba{255, 255, 255, 255}));

  // The caller's own block is uploaded from where it is.
  std::vector<uint8_t> blue = Solid(64, {0, 0, 255, 255});
  TextureUpdate own;
  own.data = blue.data();
  // The null region means the whole level, 8 pixels of 4 bytes per row, so the pitch is 32. The
  // data pointer is kept and read at CommitUpdate, so the caller's block has to stay alive and
  // unmoved until then.
  ASSERT_TRUE(texture->Update(own, 0, kTextureUpdateUpload, nullptr, 0));
  EXPECT_EQ(own.data, blue.data());
  EXPECT_EQ(own.row_pitch, 32u);
  EXPECT_TRUE(texture->CommitUpdate());
  EXPECT_EQ(Texel(name, 7, 7), (Rgba{0, 0, 255, 255}));

  // Without flag bit 1 the pending block is dropped, not uploaded.
  TextureUpdate dropped;
  ASSERT_TRUE(texture->Update(dropped, 0, 0, nullptr, 0));
  // Fills the block with a value that would be visible if it were uploaded. The commit still
  // returns true, as there was a pending update to finish, but the texture stays blue.
  memset(dropped.data, 0x80, 8 * 8 * 4);
  EXPECT_TRUE(texture->CommitUpdate());
  EXPECT_EQ(Texel(name, 0, 0), (Rgba{0, 0, 255, 255}));
  texture->Release();
}

TEST_F(GlTextureTest, UpdateRefusesRegionsOutsideTheLevel) {
  OGLTexture* texture = NewTexture();
  TextureDesc desc(8, 4, kFormatCodeRGBA8);
  desc.usage = TextureDesc::kUsageMipmaps;
  ASSERT_EQ(texture->Create(desc, nullptr), 0);
  struct Case {
    const char* name;
    uint32_t level;
    // Corners again, with x1 and y1 exclusive: {3, 0, 3, 2} has no columns and {0, 2, 2, 2} no
    // rows, and both are refused.
    TextureRegion region;
    bool accepted;
  } cases[] = {
      {"whole level 0", 0, {0, 0, 8, 4}, true},          {"negative x0", 0, {-1, 0, 2, 2}, false},
      {"negative y0", 0, {0, -1, 2, 2}, false},          {"empty width", 0, {3, 0, 3, 2}, false},
      {"empty height", 0, {0, 2, 2, 2}, false},          {"past the right edge", 0, {4, 0, 9, 2}, false},
      {"past the top edge", 0, {0, 0, 2, 5}, false},     {"whole level 2 (2x1)", 2, {0, 0, 2, 1}, true},
      {"level 2 is 2x1", 2, {0, 0, 2, 2}, false},        {"level 3 keeps one row", 3, {0, 0, 1, 1}, true},
      {"level 4 has no pixels", 4, {0, 0, 1, 1}, false}, {"huge level", 40, {0, 0, 1, 1}, false},
  };
  // Level sizes are halved from 8x4. Level 2 is 2x1. At level 3 the width is 1 and the height
  // would be 0, so it is kept at 1. At level 4 both come to 0 and nothing can be updated. Level 40
  // is larger than a 32-bit shift allows, so shifting the size is not enough to judge it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextureUpdate update;
    EXPECT_EQ(texture->Update(update, c.level, kTextureUpdateUpload, &c.region, 0), c.accepted);
    EXPECT_EQ(update.data != nullptr, c.accepted);
    // Finishes the update of an accepted case so the next one starts with nothing pending. After a
    // refused case there is nothing to commit, and the result is ignored for that reason.
    texture->CommitUpdate();
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  texture->Release();
}

// Rows of 3-byte pixels are handed out tightly packed; the upload must read
// them that way whatever the unpack alignment of the texture.
TEST_F(GlTextureTest, UpdateOfOddRgbRowsReadsTheBlockAsPacked) {
  OGLTexture* texture = NewTexture();
  ASSERT_EQ(texture->Create(TextureDesc(3, 3, 0x200813), nullptr), 0);
  TextureUpdate update;
  ASSERT_TRUE(texture->Update(update, 0, kTextureUpdateUpload, nullptr, 0));
  ASSERT_EQ(update.row_pitch, 9u);
  uint8_t* block = static_cast<uint8_t*>(update.data);
  // With GL's usual 4-byte row alignment the second row would be read from byte 12 and not from
  // byte 9, and texel (0, 1) would come out as 40 where 30 was written. Rows of 9 bytes are what
  // makes the difference visible.
  for (int i = 0; i < 27; ++i) block[i] = static_cast<uint8_t>(10 * (i / 3));  // texel n is (10n, 10n, 10n)
  ASSERT_TRUE(texture->CommitUpdate());
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      const int v = 10 * (y * 3 + x);
      // The format stores no alpha, and reading such a texture gives 255 for it.
      EXPECT_EQ(Texel(texture->GetHandle(), x, y), (Rgba{v, v, v, 255})) << x << "," << y;
    }
  }
  texture->Release();
}

TEST_F(GlTextureTest, CubeFaceUpdateGoesToItsFace) {
  OGLTexture* texture = NewTexture();
  TextureDesc desc(2, 2, kFormatCodeRGBA8);
  desc.resource_type = TextureDesc::kTypeTextureCube;
  ASSERT_EQ(texture->Create(desc, nullptr), 0);
  std::vector<uint8_t> green = Solid(4, {0, 255, 0, 255});
  TextureUpdate update;
  update.data = green.data();
  // The last argument is the face index. Counting from positive X, face 4 is positive Z, which is
  // where the green must appear, while face 0 must stay without it.
  ASSERT_TRUE(texture->Update(update, 0, kTextureUpdateUpload, nullptr, 4));
  ASSERT_TRUE(texture->CommitUpdate());
  EXPECT_EQ(Texel(texture->GetHandle(), 1, 1, 0, GL_TEXTURE_CUBE_MAP_POSITIVE_Z), (Rgba{0, 255, 0, 255}));
  EXPECT_NE(Texel(texture->GetHandle(), 1, 1, 0, GL_TEXTURE_CUBE_MAP_POSITIVE_X), (Rgba{0, 255, 0, 255}));
  texture->Release();
}

// Devices of one maker upload sub-images through a pixel-unpack buffer.
TEST_F(GlTextureTest, UpdateThroughUnpackBufferOnHuaweiDevices) {
  // Has to be set before the update is made, as the manufacturer decides which way the upload
  // goes. The pixels must come out the same by either way.
  ASSERT_TRUE(platform::SetSystemProperty("ro.product.manufacturer", "HUAWEI"));
  ASSERT_TRUE(rs_->IsHuaweiDevice());
  OGLTexture* texture = NewTexture();
  ASSERT_EQ(texture->Create(TextureDesc(4, 4, kFormatCodeRGBA8), nullptr), 0);
  TextureUpdate update;
  TextureRegion region{1, 1, 3, 3};
  ASSERT_TRUE(texture->Update(update, 0, kTextureUpdateUpload, &region, 0));
  // The region is 2 by 2 pixels of 4 bytes, so the 16 bytes fill the block exactly.
  memcpy(update.data, Solid(4, {9, 99, 199, 255}).data(), 16);
  ASSERT_TRUE(texture->CommitUpdate());
  EXPECT_EQ(Texel(texture->GetHandle(), 2, 2), (Rgba{9, 99, 199, 255}));
  GLint unpack = -1;
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack);
  // The unpack buffer must be unbound after the upload. While one is bound, GL takes the pointer
  // of later texture uploads as an offset into that buffer and not as an address in memory.
  EXPECT_EQ(unpack, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  texture->Release();
}

// --- copies from the framebuffer -----------------------------------------------------

TEST_F(GlTextureTest, CopyTexImage2DCopiesTheBoundFramebuffer) {
  glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  OGLTexture* texture = NewTexture();
  TextureDesc desc(8, 8, kFormatCodeRGBA8);
  // The copy starts at (4, 4) and takes 8x8 pixels, which lies inside the 32x32 surface that was
  // just cleared to magenta.
  desc.source_x = 4;
  desc.source_y = 4;
  ASSERT_EQ(texture->CopyTexImage2D(desc, false, 0), 0);
  EXPECT_TRUE(texture->IsValid());
  EXPECT_EQ(texture->GetMemorySize(), 256);
  EXPECT_EQ(TextureBytes(), 256);
  EXPECT_EQ(Texel(texture->GetHandle(), 7, 7), (Rgba{255, 0, 255, 255}));

  // The facade starts every copy with a fresh texture: a higher level has no
  // level 0 to go with.
  EXPECT_EQ(texture->CopyTexImage2D(desc, false, 1), 3);
  EXPECT_EQ(sink_.Count("CopyTexImage2D Use High Mip Before Mip0"), 1);
  // The texture from the first, successful copy was dropped before the level was checked. The
  // refused call therefore leaves the facade empty and its 256 bytes returned.
  EXPECT_EQ(TextureBytes(), 0);
  texture->Release();
}

TEST_F(GlTextureTest, CopyIntoAHigherLevelChecksTheLevelSize) {
  // Works on the inner texture directly, because the facade would begin every copy with a new one
  // and level 1 could not be reached.
  OGLTextureInner inner(rs_.Get());
  TextureDesc desc(64, 64, kFormatCodeRGBA8);
  ASSERT_EQ(inner.CopyTexImage2D(desc, false, 0), 0);
  const uint32_t name = inner.GetName();
  // Same description again: the texture is reused as it is.
  ASSERT_EQ(inner.CopyTexImage2D(desc, false, 0), 0);
  EXPECT_EQ(inner.GetName(), name);
  // The second copy reuses the storage, so the 16384 bytes are counted once and not twice.
  EXPECT_EQ(TextureBytes(), 64 * 64 * 4);

  // All cases copy into level 1 of a 64x64 texture, which may be at most 32x32. A smaller copy
  // such as 16x8 is accepted. One pixel too many in either direction, a width of 0, or a format
  // other than that of level 0 is refused with 3.
  struct Case {
    uint16_t width;
    uint16_t height;
    uint32_t format;
    GPUOperateResult expected;
  } cases[] = {
      {32, 32, kFormatCodeRGBA8, 0}, {16, 8, kFormatCodeRGBA8, 0}, {33, 32, kFormatCodeRGBA8, 3},
      {32, 33, kFormatCodeRGBA8, 3}, {0, 32, kFormatCodeRGBA8, 3}, {32, 32, 0x200813, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(inner.CopyTexImage2D(TextureDesc(c.width, c.height, c.format), false, 1), c.expected);
  }
  // The message prints the format code in decimal, so 1050644 is the kFormatCodeRGBA8 of the 33x32
  // case.
  EXPECT_EQ(sink_.Count("CopyTexImage2D DescError width:33 height:32 type:7 format:1050644"), 1);
  // One message for each of the four refused cases. The two accepted copies log none.
  EXPECT_EQ(sink_.Count("CopyTexImage2D DescError"), 4);
  // A refused copy must not touch the levels that exist, so the texture still has the name it got
  // from the first copy.
  EXPECT_EQ(inner.GetName(), name);
  inner.Reclaim();
  EXPECT_EQ(TextureBytes(), 0);
}

TEST_F(GlTextureTest, CopyErrorIsRecordedAndReturned) {
  OGLTexture* texture = NewTexture();
  TextureDesc desc(4, 4, 0x100204);  // 32-bit float RGBA from an 8-bit framebuffer
  EXPECT_EQ(texture->CopyTexImage2D(desc, true, 0), 5);
  EXPECT_EQ(rs_->GetLastErrorCode(), kRenderErrorInvalidOperation);
  // GL's numbers appear in decimal: 1282 is GL_INVALID_OPERATION and 34836 is GL_RGBA32F. They are
  // followed by the source offset and size that were passed.
  EXPECT_EQ(log_.Count("glCopyTexImage2D error = 1282, (0, 0), (4, 4), 34836, 1"), 1);
  texture->Release();
}

// --- wrapped names and external images ---------------------------------------------

TEST_F(GlTextureTest, WrappedNamesAreNeverUploadedOrDeleted) {
  GLuint name = 0;
  // Made with direct GL calls, so the name belongs to the test. The objects below take turns with
  // the same name, and glIsTexture after each Destroy tells who was entitled to delete it.
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  TextureDesc desc(4, 4, kFormatCodeRGBA8);

  OGLTexture* wrapped = NewTexture();
  ASSERT_EQ(wrapped->Create(name, kOGLTextureWrapped, desc), 0);
  EXPECT_TRUE(wrapped->IsValid());
  EXPECT_EQ(wrapped->GetHandle(), name);
  EXPECT_EQ(wrapped->GetMemorySize(), 64);  // the description's size, not registered
  EXPECT_EQ(TextureBytes(), 0);
  TextureUpdate update;
  EXPECT_FALSE(wrapped->Update(update, 0, kTextureUpdateUpload, nullptr, 0));
  // Creating or copying into a wrapped name would replace the storage of a texture that belongs to
  // someone else, so the inner texture refuses both with 3.
  EXPECT_EQ(wrapped->GetInner()->Create(desc, nullptr), 3);
  EXPECT_EQ(wrapped->GetInner()->CopyTexImage2D(desc, false, 0), 3);
  wrapped->Destroy();
  EXPECT_TRUE(glIsTexture(name));

  OGLTexture* buffer_view = NewTexture();
  ASSERT_EQ(buffer_view->Create(name, kOGLTextureBufferView, desc), 0);
  // The target follows from the wrap type and not from how the name was first bound, which here
  // was GL_TEXTURE_2D.
  EXPECT_EQ(buffer_view->GetTarget(), static_cast<GLenum>(GL_TEXTURE_BUFFER));
  buffer_view->Destroy();
  EXPECT_TRUE(glIsTexture(name));

  // An external image's name stays with its owner.
  OGLTexture* external = NewTexture();
  TextureDesc external_desc(4, 4, kFormatCodeRGBA8);
  external_desc.resource_type = TextureDesc::kTypeExternalImage;
  ASSERT_EQ(external->Create(&name, nullptr, nullptr, nullptr, &external_desc), 0);
  EXPECT_EQ(external->GetHandle(), name);
  EXPECT_EQ(external->GetType(), kOGLTextureOwned);
  // The type says owned, yet the name is not. Whether Destroy deletes the name has to be judged by
  // OwnsName, since the type alone does not separate this case from an adopted name.
  EXPECT_FALSE(external->GetInner()->OwnsName());
  EXPECT_EQ(external->Create(nullptr, nullptr, nullptr, nullptr, &external_desc), 3);
  external->Destroy();
  EXPECT_TRUE(glIsTexture(name));

  // An adopted ordinary name is the texture's own.
  OGLTexture* adopted = NewTexture();
  // Comes last because it ends the life of the name: this object owns what it was given, and its
  // Destroy deletes the texture that the earlier ones had to leave alone.
  ASSERT_EQ(adopted->Create(name, kOGLTextureOwned, desc), 0);
  adopted->Destroy();
  EXPECT_FALSE(glIsTexture(name));
  wrapped->Release();
  buffer_view->Release();
  external->Release();
  adopted->Release();
}

TEST_F(GlTextureTest, ExternalImageKindGetsAName) {
  OGLTexture* texture = NewTexture();
  TextureDesc desc(4, 4, kFormatCodeRGBA8);
  desc.resource_type = TextureDesc::kTypeExternalImage;
  ASSERT_EQ(texture->Create(desc, nullptr), 0);
  EXPECT_TRUE(texture->IsValid());
  EXPECT_EQ(texture->GetTarget(), static_cast<GLenum>(GL_TEXTURE_EXTERNAL_OES));
  // Shows that the external kind takes its own creation path, without pixel data and with
  // GL_TEXTURE_EXTERNAL_OES as the target.
  EXPECT_EQ(log_.Count("Create2DOES this="), 1);
  texture->Release();
}

// --- shared textures ----------------------------------------------------------------

TEST_F(GlTextureTest, SharedTextureIsFencedAndBacksAFacade) {
  OGLSharedTexture* shared = static_cast<OGLSharedTexture*>(rs_->CreateSharedTexture());
  std::vector<uint8_t> data = Solid(16, {1, 2, 3, 4});
  TextureDesc desc(4, 4, kFormatCodeRGBA8);
  desc.trace_id = 0;
  EXPECT_FALSE(shared->IsValid());
  ASSERT_EQ(shared->Create(desc, data.data()), 0);
  // After the upload the texture waits behind a fence for the GPU to finish. It already counts as
  // valid in this state, and the first bind moves it on to ready.
  EXPECT_EQ(shared->GetState(), kSharedTextureFenced);
  EXPECT_TRUE(shared->IsValid());
  EXPECT_EQ(shared->GetMemorySize(), 64);
  // A shared texture that already has its storage refuses to be created again, so users of its
  // name do not find it replaced under them.
  EXPECT_EQ(shared->Create(desc, data.data()), 3);

  OGLTexture* texture = NewTexture();
  ASSERT_EQ(texture->Create(TextureDesc(2, 2, kFormatCodeRGBA8), nullptr), 0);
  ASSERT_EQ(texture->Create(shared), 0);
  EXPECT_EQ(log_.Count("[OGLTexture::Create  Device To Shared] [2147483647, 0]"), 1);
  EXPECT_TRUE(texture->IsShared());
  EXPECT_TRUE(texture->IsValid());
  EXPECT_EQ(texture->GetHandle(), shared->GetHandle());
  // The facade gave back its own 2x2 backing and reports no size of its own, since the 64 bytes
  // are already counted by the shared texture. Counting them here as well would double them.
  EXPECT_EQ(texture->GetMemorySize(), 0);
  EXPECT_EQ(TextureBytes(), 64);  // the shared texture's only

  // Completes the pending GL work, the fence included, so the state checked after the bind does
  // not depend on timing.
  glFinish();
  texture->Bind(0, nullptr);  // waits for the fence
  EXPECT_EQ(shared->GetState(), kSharedTextureReady);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), shared->GetHandle());
  EXPECT_EQ(Texel(shared->GetHandle(), 3, 3), (Rgba{1, 2, 3, 4}));

  // Back to a device texture.
  ASSERT_EQ(texture->Create(TextureDesc(2, 2, kFormatCodeRGBA8), nullptr), 0);
  EXPECT_EQ(log_.Count("[OGLTexture::Create Shared To Device] [0, 2147483647]"), 1);
  EXPECT_FALSE(texture->IsShared());
  EXPECT_NE(texture->GetHandle(), shared->GetHandle());
  // The cast selects the overload, as a bare nullptr would fit more than one Create. A null shared
  // texture is refused with 3.
  EXPECT_EQ(texture->Create(static_cast<SharedTexture*>(nullptr)), 3);

  shared->Destroy();
  EXPECT_EQ(shared->GetState(), kSharedTextureEmpty);
  EXPECT_FALSE(shared->IsValid());
  texture->Release();
  shared->Release();
  rs_->ReclaimResources(100);
  EXPECT_EQ(TextureBytes(), 0);
}

// A shared texture is made on a sharing context, whose bindings the render
// system's cache does not describe: making one leaves the context's bindings
// as they were, so the cache stays true on whichever context it ran.
TEST_F(GlTextureTest, SharedTextureCreationLeavesTheBindingCacheTrue) {
  OGLTexture* texture = NewTexture();
  ASSERT_EQ(texture->Create(TextureDesc(2, 2, kFormatCodeRGBA8), nullptr), 0);
  texture->Bind(0, nullptr);
  // Leaves the cache with two facts to check: unit 0 holds this texture, and unit 5 is the active
  // one. Creating the shared texture needs GL bindings of its own and must put back what it
  // changes.
  rs_->Textures().BindTexture(5, GL_TEXTURE_2D, texture->GetHandle());  // unit 5 active
  OGLSharedTexture* shared = static_cast<OGLSharedTexture*>(rs_->CreateSharedTexture());
  ASSERT_EQ(shared->Create(TextureDesc(2, 2, kFormatCodeRGBA8), nullptr), 0);
  g_tex_counts = TexGlCounts();
  texture->Bind(0, nullptr);  // the cache says bound already
  // A bind answered by the cache sends nothing, so the queries below see the context as the
  // creation left it. If the creation had changed unit 0, this filtered bind would leave the wrong
  // texture there.
  EXPECT_EQ(g_tex_counts.bind_texture, 0);
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE5);
  glActiveTexture(GL_TEXTURE0);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), texture->GetHandle());
  // The query needed unit 0 to be active. The direct switch bypassed the cache, so the unit it
  // believes active is restored by hand.
  glActiveTexture(GL_TEXTURE5);
  shared->Release();
  texture->Release();
}

TEST_F(GlTextureTest, GLEntriesFromAnotherThreadAbort) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The threadsafe style starts the test again in a child process, so the fixture and this texture
  // are built there too. The abort ends the child, and the parent goes on to release its own
  // texture.
  OGLTexture* texture = NewTexture();
  EXPECT_DEATH(
      {
        std::thread other([texture] { texture->Create(TextureDesc(2, 2, kFormatCodeRGBA8), nullptr); });
        other.join();
      },
      "calling gl function in wrong thread");
  texture->Release();
}

// --- binds and samplers ---------------------------------------------------------------

TEST_F(GlTextureTest, BindsGoThroughTheUnitCache) {
  OGLTexture* a = NewTexture();
  OGLTexture* b = NewTexture();
  ASSERT_EQ(a->Create(TextureDesc(2, 2, kFormatCodeRGBA8), nullptr), 0);
  ASSERT_EQ(b->Create(TextureDesc(2, 2, kFormatCodeRGBA8), nullptr), 0);
  // Reset after the two creations, so the counts cover the four binds below and nothing before
  // them.
  g_tex_counts = TexGlCounts();
  const int32_t binds = rs_->GetParameter().m_groups[kStatTexture].binds.load();
  a->Bind(3, nullptr);
  a->Bind(3, nullptr);
  b->Bind(4, nullptr);
  a->Bind(3, nullptr);
  // The first bind on unit 3 and the one on unit 4 each cost a unit switch and a bind. The repeat
  // on unit 3 is filtered, and so is the last bind, because the cache remembers unit 3 separately
  // from unit 4.
  EXPECT_EQ(g_tex_counts.bind_texture, 2);
  EXPECT_EQ(g_tex_counts.active_texture, 2);
  // The counter runs on from the creation of the render system, so the difference from the earlier
  // reading is compared. Binds that were filtered are not counted in it.
  EXPECT_EQ(rs_->GetParameter().m_groups[kStatTexture].binds.load() - binds, 2);
  GLint bound = 0;
  glActiveTexture(GL_TEXTURE3);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), a->GetHandle());
  // Deleting a texture clears it from the cache: the next name binds again
  // even when GL hands out the same number.
  a->Destroy();
  ASSERT_EQ(a->Create(TextureDesc(2, 2, kFormatCodeRGBA8), nullptr), 0);
  g_tex_counts = TexGlCounts();
  a->Bind(3, nullptr);
  // Without the clearing, a reused name would look bound already and the unit would keep sampling
  // nothing.
  EXPECT_EQ(g_tex_counts.bind_texture, 1);
  a->Release();
  b->Release();
}

// Reads the parameter stored in the texture object, whatever sampler object may be bound to the
// unit. It binds directly on the active unit and leaves the texture there.
GLint TexParameter(GLuint name, GLenum pname) {
  glBindTexture(GL_TEXTURE_2D, name);
  GLint value = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, pname, &value);
  return value;
}

TEST_F(GlTextureTest, SamplerParametersAreWrittenOnlyWhenTheSamplerChanges) {
  SamplerDesc nearest_desc;
  nearest_desc.filter = 0;
  nearest_desc.wrap_s = 3;
  nearest_desc.wrap_t = 3;
  SamplerDesc repeat_desc = nearest_desc;
  // Differs from the other state in wrap_s alone, so GL_TEXTURE_WRAP_S shows which of the two was
  // written last: 3 gives clamp to edge and 1 gives repeat.
  repeat_desc.wrap_s = 1;
  // Without a render system the states have no GL sampler object: their
  // parameters go into the texture.
  SmartPtr<OGLSamplerState> nearest = SmartPtr<OGLSamplerState>::Adopt(new OGLSamplerState(nullptr, nearest_desc));
  SmartPtr<OGLSamplerState> repeat = SmartPtr<OGLSamplerState>::Adopt(new OGLSamplerState(nullptr, repeat_desc));
  ASSERT_EQ(nearest->GetSamplerName(), 0u);

  OGLTexture* texture = NewTexture();
  ASSERT_EQ(texture->Create(TextureDesc(2, 2, kFormatCodeRGBA8), nullptr), 0);
  const GLuint name = texture->GetHandle();
  texture->Bind(0, nearest.Get());
  EXPECT_EQ(texture->GetSamplerState(), nearest.Get());
  // In this mode the sampler passed to Bind decides, and the texture remembers it so the next bind
  // can tell whether anything has changed.
  EXPECT_EQ(texture->GetSamplerMode(), kSamplerModePerBind);
  EXPECT_EQ(TexParameter(name, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(TexParameter(name, GL_TEXTURE_MIN_FILTER), static_cast<GLint>(nearest->GetMinFilter()));

  // The same sampler again writes nothing: a parameter changed behind its
  // back stays.
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
  texture->Bind(0, nearest.Get());
  EXPECT_EQ(TexParameter(name, GL_TEXTURE_WRAP_S), GL_MIRRORED_REPEAT);
  texture->Bind(0, repeat.Get());
  // A different sampler makes the texture write its parameters again, which also overwrites the
  // mirrored value put there by hand.
  EXPECT_EQ(TexParameter(name, GL_TEXTURE_WRAP_S), GL_REPEAT);
  EXPECT_EQ(texture->GetSamplerState(), repeat.Get());

  // A sampler set on the texture wins over the bind's and is written once.
  texture->SetSamplerState(nearest.Get());
  // Setting the sampler only notes it. The parameters reach GL with the next bind, which moves the
  // mode from pending to applied.
  EXPECT_EQ(texture->GetSamplerMode(), kSamplerModePending);
  texture->Bind(0, repeat.Get());
  EXPECT_EQ(texture->GetSamplerMode(), kSamplerModeApplied);
  // The bind asked for repeat, but the texture's own sampler says clamp, and that is the value
  // found.
  EXPECT_EQ(TexParameter(name, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);

  // A new backing must get the parameters again; Destroy forgets the sampler.
  ASSERT_EQ(texture->Create(TextureDesc(2, 2, kFormatCodeRGBA8), nullptr), 0);
  // The new GL texture starts with GL's own parameters, repeat among them, so a sampler that was
  // already applied has to go back to pending. The following bind passes no sampler and still
  // writes clamp to edge.
  EXPECT_EQ(texture->GetSamplerMode(), kSamplerModePending);
  texture->Bind(0, nullptr);
  EXPECT_EQ(TexParameter(texture->GetHandle(), GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  texture->Destroy();
  EXPECT_EQ(texture->GetSamplerState(), nullptr);
  EXPECT_EQ(texture->GetSamplerMode(), kSamplerModePerBind);
  texture->Release();
}

TEST_F(GlTextureTest, SamplerObjectsAreBoundPerUnitAndWriteNothing) {
  SamplerDesc desc;
  desc.wrap_s = 3;
  // Made by the render system, this state has a GL sampler object, unlike the states built with a
  // null system in the test above.
  SmartPtr<SamplerState> object = SmartPtr<SamplerState>::Adopt(rs_->CreateSamplerState(desc));
  const OGLSamplerState* gl_object = dynamic_cast<const OGLSamplerState*>(object.Get());
  ASSERT_NE(gl_object, nullptr);
  ASSERT_NE(gl_object->GetSamplerName(), 0u);
  OGLTexture* texture = NewTexture();
  ASSERT_EQ(texture->Create(TextureDesc(2, 2, kFormatCodeRGBA8), nullptr), 0);
  texture->Bind(2, object.Get());
  GLint bound = 0;
  // GL_SAMPLER_BINDING is answered for the active unit, so the unit of the bind has to be selected
  // first.
  glActiveTexture(GL_TEXTURE2);
  glGetIntegerv(GL_SAMPLER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), gl_object->GetSamplerName());
  EXPECT_EQ(texture->GetSamplerState(), nullptr);  // nothing went into the texture
  // Repeat is GL's initial value. The clamp asked for by the description lives in the sampler
  // object, which takes precedence over the texture's parameters while it is bound.
  EXPECT_EQ(TexParameter(texture->GetHandle(), GL_TEXTURE_WRAP_S), GL_REPEAT);

  // A texture carrying a sampler object's state binds that object.
  texture->SetSamplerState(object.Get());
  // No sampler is passed here, so the object found on unit 3 can only come from the texture's own
  // state.
  texture->Bind(3, nullptr);
  glActiveTexture(GL_TEXTURE3);
  glGetIntegerv(GL_SAMPLER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), gl_object->GetSamplerName());
  texture->Release();
}

// Whoever draws between the render system's frames (the host, after
// ResetState) samples with its textures' own parameters: no sampler object
// of the render system stays bound, and the next bind binds it again.
TEST_F(GlTextureTest, ResetStateUnbindsTheSamplerObjects) {
  SamplerDesc desc;
  desc.wrap_s = 3;
  SmartPtr<SamplerState> object = SmartPtr<SamplerState>::Adopt(rs_->CreateSamplerState(desc));
  const OGLSamplerState* gl_object = dynamic_cast<const OGLSamplerState*>(object.Get());
  ASSERT_NE(gl_object, nullptr);
  ASSERT_NE(gl_object->GetSamplerName(), 0u);
  OGLTexture* texture = NewTexture();
  ASSERT_EQ(texture->Create(TextureDesc(2, 2, kFormatCodeRGBA8), nullptr), 0);
  // Two units that are not neighbours, so a reset that handled just one of them would be noticed.
  const GLenum units[] = {GL_TEXTURE0, GL_TEXTURE5};
  // Selects the unit directly and leaves it active. The start value of -1 differs from both a
  // sampler name and the 0 expected after the reset.
  auto bound_on = [](GLenum unit) {
    GLint bound = -1;
    glActiveTexture(unit);
    glGetIntegerv(GL_SAMPLER_BINDING, &bound);
    return bound;
  };
  for (GLenum unit : units) texture->Bind(static_cast<int32_t>(unit - GL_TEXTURE0), object.Get());
  for (GLenum unit : units) ASSERT_EQ(static_cast<GLuint>(bound_on(unit)), gl_object->GetSamplerName());
  rs_->ResetState();
  for (GLenum unit : units) EXPECT_EQ(bound_on(unit), 0) << "unit " << unit - GL_TEXTURE0;
  // The same sampler goes to the same unit as before the reset. It is bound again only if the
  // reset also cleared the record of what each unit holds, and a stale record would filter this
  // call and leave the unit without a sampler.
  texture->Bind(5, object.Get());
  EXPECT_EQ(static_cast<GLuint>(bound_on(GL_TEXTURE5)), gl_object->GetSamplerName()) << "bound again after the reset";
  texture->Release();
}

// External images have one level and clamped edges only: a bind with a
// mipmapped, repeating sampler binds no sampler object and writes the
// filter's in-level part and clamp to edge into the texture, without a GL
// error.
TEST_F(GlTextureTest, ExternalImagesTakeTheSamplerInTheFormTheyAccept) {
  OGLTexture* texture = NewTexture();
  TextureDesc desc(4, 4, kFormatCodeRGBA8);
  desc.resource_type = TextureDesc::kTypeExternalImage;
  ASSERT_EQ(texture->Create(desc, nullptr), 0);
  const struct {
    uint32_t filter;
    uint32_t wrap;
    GLint mag, min;
  } cases[] = {
      {7, 1, GL_LINEAR, GL_LINEAR},    // linear / linear-mipmap-linear, repeat
      {1, 2, GL_NEAREST, GL_NEAREST},  // nearest / nearest-mipmap-linear, mirrored
      {4, 3, GL_NEAREST, GL_LINEAR},   // nearest / linear-mipmap-nearest, clamped
  };
  // Keeps every state alive until the loop is over, so no later state can reuse an earlier one's
  // address and be taken for the sampler the texture already has.
  std::vector<SmartPtr<SamplerState>> states;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    SamplerDesc sampler;
    sampler.filter = c.filter;
    sampler.wrap_s = c.wrap;
    sampler.wrap_t = c.wrap;
    states.push_back(SmartPtr<SamplerState>::Adopt(rs_->CreateSamplerState(sampler)));
    // The state does have a sampler object, so finding none bound below means that the bind chose
    // to leave it out for this kind of texture.
    ASSERT_NE(dynamic_cast<const OGLSamplerState*>(states.back().Get())->GetSamplerName(), 0u);
    // Drains errors left from before, so the check after the bind reports that bind alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    texture->Bind(1, states.back().Get());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glActiveTexture(GL_TEXTURE1);
    GLint bound = -1;
    glGetIntegerv(GL_SAMPLER_BINDING, &bound);
    // The clamped, non-mipmapped form is written into the texture itself, and a sampler object on
    // the unit would override it.
    EXPECT_EQ(bound, 0);
    GLint value = 0;
    glBindTexture(GL_TEXTURE_EXTERNAL_OES, texture->GetHandle());
    glGetTexParameteriv(GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, c.mag);
    glGetTexParameteriv(GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, c.min);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}) {
      glGetTexParameteriv(GL_TEXTURE_EXTERNAL_OES, wrap, &value);
      EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_EXTERNAL_OES, 0);
    // The direct bind and unbind above went past the cache. The reset comes before the next case
    // binds the same texture to the same unit.
    rs_->ResetState();
  }
  texture->Release();
}

// --- utilities ------------------------------------------------------------------------

TEST_F(GlTextureTest, VersionDigitAndErrorCheck) {
  // The result is the digit before the first dot, so the 22.3.6 later in the first string plays no
  // part. Text without a dot, a dot with no digit before it, an empty string and null all give 0.
  struct Case {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"OpenGL ES 3.2 Mesa 22.3.6", 3},
      {"OpenGL ES 2.0", 2},
      {"no dot here", 0},
      {".5 leading dot", 0},
      {"", 0},
      {nullptr, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseGLVersion(c.text), c.expected) << (c.text ? c.text : "null");
  EXPECT_EQ(GetGLVersion(), egl_.es_major_version());
  EXPECT_EQ(log_.Count("gl_version = OpenGL ES"), 1);

  // With no error pending the check returns GL_NO_ERROR, so the error found next is the one raised
  // on purpose.
  EXPECT_EQ(CheckGpuError(), static_cast<uint32_t>(GL_NO_ERROR));
  // This value is not a texture target, which GL answers with GL_INVALID_ENUM. The log shows it in
  // decimal as 1280.
  glBindTexture(0x1234, 0);
  EXPECT_EQ(CheckGpuError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  EXPECT_EQ(log_.Count("gl error = 1280"), 1);
}

}  // namespace
}  // namespace vitrel
