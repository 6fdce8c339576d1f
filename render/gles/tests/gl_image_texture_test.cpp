// Image textures on a real (Mesa) OpenGL ES 3.1+ context: the version and
// description checks of Create, storage levels and their uploads, memory
// accounting as image textures, locks, the texture view, and a compute
// dispatch through the render system that writes an image texture.
#include "render/gles/gl_image_texture.h"

#include <GLES3/gl32.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gl_read_back.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/system/render_manager.h"
#include "render/system/shader.h"
#include "render/system/technique.h"
#include "render/system/texture.h"

namespace vitrel {
namespace {

// ImageDesc gives its descriptions this format, and the byte counts expected below take four bytes
// a pixel for it: 16 x 16 is charged as 1024.
constexpr uint32_t kItRGBA8 = 0x100814;

// `levels` counts the levels after level 0 and goes with `mipmaps`: 2 asks for three levels in
// all, 0 for the full chain down to 1 x 1. Without `mipmaps` the tests expect a single level.
TextureDesc ImageDesc(uint16_t width, uint16_t height, bool mipmaps = false, uint16_t levels = 0) {
  TextureDesc desc(width, height, kItRGBA8);
  if (mipmaps) desc.usage |= TextureDesc::kUsageMipmaps;
  desc.level_count = levels;
  return desc;
}

// Solid RGBA pixels for `count` pixels.
std::vector<uint8_t> Solid(size_t count, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  std::vector<uint8_t> bytes(count * 4);
  for (size_t i = 0; i < count; ++i) {
    bytes[i * 4] = r;
    bytes[i * 4 + 1] = g;
    bytes[i * 4 + 2] = b;
    bytes[i * 4 + 3] = a;
  }
  return bytes;
}

// Each test gets a fresh context and render system. The tests act through the ImageTexture
// interface, then check the result from outside: texels through raw GL, bytes through the render
// system's counters.
class GlImageTextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion or a skip here leaves out the test body, but TearDown still runs; hence
    // its check for a null rs_.
    ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl_, 8, &rs_));
    if (egl_.es_minor_version() < 1) GTEST_SKIP() << "no ES 3.1 context";
    // Error codes read by a test then come from its own calls, not from the setup.
    rs_->GetErrorRecord().Clear();
  }
  void TearDown() override {
    if (!rs_) return;
    // GL objects have to go while the context still lives, so this precedes the render system's
    // Destroy. The framebuffer exists only if the test called TexelOf.
    if (read_fbo_ != 0) glDeleteFramebuffers(1, &read_fbo_);
    // Closes each test that got a render system with a check that none of its GL calls left an
    // error pending.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    rs_->Destroy();
    rs_.Reset();
  }

  // Adopt takes over the reference the new object was created with, so the test holds the only one
  // it has to give back.
  SmartPtr<ImageTexture> Make() { return SmartPtr<ImageTexture>::Adopt(rs_->CreateImageTexture()); }
  // Image textures and plain textures are counted in separate groups; reading both shows that a
  // charge went to the right one and was not made twice.
  int32_t ImageBytes() const { return rs_->GetParameter().m_groups[kStatImageTexture].current.load(); }
  int32_t TextureBytes() const { return rs_->GetParameter().m_groups[kStatTexture].current.load(); }

  // RGBA of pixel (x, y) of `level` of GL texture `name`, read through a
  // framebuffer of its own (the previous framebuffer binding is restored).
  std::vector<int> TexelOf(uint32_t name, int32_t level, int32_t x, int32_t y) {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    if (read_fbo_ == 0) glGenFramebuffers(1, &read_fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, read_fbo_);
    // Each call replaces the attachment, so one framebuffer serves whichever texture and level is
    // asked for.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, level);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    uint8_t rgba[4] = {0, 0, 0, 0};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    // Widened to int, so that a failed comparison prints numbers instead of characters.
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
  }

  // GL reports here how many levels the immutable storage was allocated with, and 0 for a texture
  // without such storage. This checks the real allocation, not the class's own arithmetic.
  GLint ImmutableLevels(uint32_t name) {
    glBindTexture(GL_TEXTURE_2D, name);
    GLint levels = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
    rs_->Textures().Reset();  // the binding went around the cache
    return levels;
  }

  // Declared before rs_ and so destroyed after it: the context outlasts the render system that
  // uses it.
  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  GLuint read_fbo_ = 0;
};

TEST_F(GlImageTextureTest, CreateNeedsAnES31Context) {
  // The context version the render system records decides; an ES 3.0 or
  // ES 2.0 context has no image load/store.
  const struct {
    RenderSystemVersion version;
    int32_t minor;
    GPUOperateResult expected;
  } cases[] = {
      {kRenderSystemGLES2, 0, kImageTextureUnsupported},
      {kRenderSystemGLES3, 0, kImageTextureUnsupported},
      {kRenderSystemGLES3, 1, 0},
      {kRenderSystemGLES3, 2, 0},
  };
  const int32_t real_minor = rs_->GetMinorVersion();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + "." + std::to_string(c.minor));
    // Changes only what the render system has on record; the GL context underneath stays the same.
    // That lets one real context stand for all four versions.
    rs_->SetContextVersion(c.version, c.minor);
    // Without this the failure code of a refused round would still be there when a later round
    // expects 0.
    rs_->GetErrorRecord().Clear();
    SmartPtr<ImageTexture> image = Make();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Create(ImageDesc(16, 16), nullptr), c.expected);
    EXPECT_EQ(image->IsValid(), c.expected == 0);
    EXPECT_EQ(ImageBytes(), c.expected == 0 ? 16 * 16 * 4 : 0);
    // Two codes are at work: Create returns the precise reason, while the render system records
    // the general creation failure.
    EXPECT_EQ(rs_->GetLastErrorCode(), c.expected == 0 ? 0 : kImageTextureCreateFailed);
    image->Destroy();
    EXPECT_EQ(ImageBytes(), 0);
  }
  rs_->SetContextVersion(kRenderSystemGLES3, real_minor);
}

TEST_F(GlImageTextureTest, RefusedDescriptionsLeaveNothingBehind) {
  TextureDesc compressed = ImageDesc(16, 16);
  compressed.format = 0xA00819;
  TextureDesc too_wide = ImageDesc(16, 16);
  // The sum has to fit 16 bits, so this counts on a maximum below 65535: 16384, for example, gives
  // a width of 16385.
  too_wide.width = static_cast<uint16_t>(rs_->GetParameter().m_maxTextureSize + 1);
  TextureDesc cube = ImageDesc(16, 16);
  cube.resource_type = TextureDesc::kTypeTextureCube;
  TextureDesc array = ImageDesc(16, 16);
  array.resource_type = TextureDesc::kTypeTextureArray;
  array.depth = 2;
  const struct {
    const char* name;
    TextureDesc desc;
    GPUOperateResult expected;
  } cases[] = {
      {"compressed", compressed, kImageTextureCompressed}, {"above the maximum size", too_wide, kImageTextureTooLarge},
      {"no size", ImageDesc(0, 16), kImageTextureNoSize},  {"cube", cube, kImageTextureUnsupported},
      {"array", array, kImageTextureUnsupported},
  };
  // One object goes through all the cases, which also shows that it can be created again after a
  // refusal.
  SmartPtr<ImageTexture> image = Make();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A refused Create also drops the texture made before it (except for
    // the format check, which comes first).
    ASSERT_EQ(image->Create(ImageDesc(8, 8), nullptr), 0);
    EXPECT_EQ(image->Create(c.desc, nullptr), c.expected);
    if (c.expected == kImageTextureCompressed) {
      EXPECT_TRUE(image->IsValid());
      // Brings this case to the empty state that the shared checks below expect of the others.
      image->Destroy();
    }
    EXPECT_FALSE(image->IsValid());
    EXPECT_EQ(image->GetTexture(), nullptr);
    EXPECT_EQ(ImageBytes(), 0);
  }
  EXPECT_EQ(TextureBytes(), 0);
}

// The longer side sets the chain: 256 halves to 1 in nine levels, whichever side it is. An
// explicit count adds to level 0, so 2 gives 3, and is capped by the chain: 4 x 4 has the levels
// 4, 2 and 1, so a count of 7 gives 3 rather than 8.
TEST_F(GlImageTextureTest, StorageLevelsFollowTheDescription) {
  const struct {
    TextureDesc desc;
    uint32_t levels;
  } cases[] = {
      {ImageDesc(256, 64), 1},
      {ImageDesc(256, 64, true, 0), 9},
      {ImageDesc(64, 256, true, 0), 9},
      {ImageDesc(256, 64, true, 2), 3},
      {ImageDesc(1, 1, true, 0), 1},
      // More explicit levels than the chain has: the chain.
      {ImageDesc(4, 4, true, 7), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.desc.width) + "x" + std::to_string(c.desc.height) + " count " +
                 std::to_string(c.desc.level_count));
    // The computed count is checked first, then the count GL really allocated, so a mismatch
    // between the two shows up.
    EXPECT_EQ(OGLImageTexture::StorageLevels(c.desc), c.levels);
    SmartPtr<ImageTexture> image = Make();
    ASSERT_EQ(image->Create(c.desc, nullptr), 0);
    OGLImageTexture* gl_image = static_cast<OGLImageTexture*>(image.Get());
    EXPECT_EQ(ImmutableLevels(gl_image->GetName()), static_cast<GLint>(c.levels));
  }
}

TEST_F(GlImageTextureTest, FullChainIsGeneratedFromLevelZero) {
  // A single colour survives the averaging of mipmap generation unchanged, so the last level can
  // be compared exactly. Only level 0 is supplied.
  const std::vector<uint8_t> pixels = Solid(256 * 64, 10, 200, 30);
  SmartPtr<ImageTexture> image = Make();
  ASSERT_EQ(image->Create(ImageDesc(256, 64, true, 0), pixels.data()), 0);
  const uint32_t name = static_cast<OGLImageTexture*>(image.Get())->GetName();
  // The far corner of level 0 shows that the upload reached the last row and column.
  EXPECT_EQ(TexelOf(name, 0, 255, 63), (std::vector<int>{10, 200, 30, 255}));
  // The last level is 1 x 1 and generated.
  EXPECT_EQ(TexelOf(name, 8, 0, 0), (std::vector<int>{10, 200, 30, 255}));
  // Mipmapped bytes are charged with the chain's third.
  EXPECT_EQ(ImageBytes(), RenderSystem::CalcTextureMemorySize(ImageDesc(256, 64, true, 0)));
}

TEST_F(GlImageTextureTest, ExplicitLevelsAreUploadedFromConsecutiveData) {
  // Level 0 red (256 x 64), level 1 green (128 x 32), level 2 blue (64 x 16).
  std::vector<uint8_t> data = Solid(256 * 64, 255, 0, 0);
  const std::vector<uint8_t> level1 = Solid(128 * 32, 0, 255, 0);
  const std::vector<uint8_t> level2 = Solid(64 * 16, 0, 0, 255);
  // Levels follow each other without padding: level 0 takes 65536 bytes, so level 1 starts there
  // and level 2 at 65536 + 16384 = 81920. A colour for each level makes a wrong offset, or a
  // generated level in place of an uploaded one, visible.
  data.insert(data.end(), level1.begin(), level1.end());
  data.insert(data.end(), level2.begin(), level2.end());
  SmartPtr<ImageTexture> image = Make();
  ASSERT_EQ(image->Create(ImageDesc(256, 64, true, 2), data.data()), 0);
  const uint32_t name = static_cast<OGLImageTexture*>(image.Get())->GetName();
  EXPECT_EQ(TexelOf(name, 0, 200, 50), (std::vector<int>{255, 0, 0, 255}));
  // Here and for level 2 the texel read is the last of its level, so data running short would
  // show.
  EXPECT_EQ(TexelOf(name, 1, 127, 31), (std::vector<int>{0, 255, 0, 255}));
  EXPECT_EQ(TexelOf(name, 2, 63, 15), (std::vector<int>{0, 0, 255, 255}));
}

TEST_F(GlImageTextureTest, BytesAreChargedAndReleasedAsImageTextures) {
  TextureDesc desc = ImageDesc(32, 16);
  desc.trace_id = 5;
  SmartPtr<ImageTexture> image = Make();
  ASSERT_EQ(image->Create(desc, nullptr), 0);
  EXPECT_EQ(ImageBytes(), 32 * 16 * 4);
  EXPECT_EQ(static_cast<OGLImageTexture*>(image.Get())->GetAccountedSize(), 32u * 16u * 4u);
  // The view is not charged a second time.
  ASSERT_NE(image->GetTexture(), nullptr);
  // The view has to be fetched before this check, since an image without one could not show a
  // double charge.
  EXPECT_EQ(TextureBytes(), 0);
  // Re-creating releases the first charge before the second.
  ASSERT_EQ(image->Create(ImageDesc(8, 8), nullptr), 0);
  // 256 bytes remain; had the first charge stayed, the counter would read 2048 + 256 = 2304.
  EXPECT_EQ(ImageBytes(), 8 * 8 * 4);
  image->Destroy();
  EXPECT_EQ(ImageBytes(), 0);
  EXPECT_EQ(TextureBytes(), 0);
  // Destroy also resets the description, so the width reads 0 again instead of the 8 of the last
  // Create.
  EXPECT_EQ(image->GetDesc().trace_id, 0x7FFFFFFF);
  EXPECT_EQ(image->GetDesc().width, 0);
}

// Regions are x0, y0, x1, y1 with the far edges exclusive, so equal edges mean an empty rectangle.
// Bounds are those of the locked level: level 1 of 16 x 8 is 8 x 4, which makes a y1 of 5 one row
// too many. The full chain has levels 0 to 4, so level 5 does not exist.
TEST_F(GlImageTextureTest, LockRefusesRectanglesOutsideTheLevel) {
  SmartPtr<ImageTexture> image = Make();
  ASSERT_EQ(image->Create(ImageDesc(16, 8, true, 0), nullptr), 0);
  const struct {
    const char* name;
    uint32_t level;
    TextureRegion region;
  } cases[] = {
      {"x0 = x1", 0, {4, 0, 4, 8}},
      {"y0 = y1", 0, {0, 3, 16, 3}},
      {"x1 beyond the width", 0, {0, 0, 17, 8}},
      {"negative y0", 0, {0, -1, 16, 8}},
      {"beyond level 1's height", 1, {0, 0, 8, 5}},
      {"a level the storage lacks", 5, {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextureUpdate lock;
    EXPECT_FALSE(image->Lock(lock, c.level, kTextureUpdateUpload, &c.region));
    EXPECT_EQ(lock.data, nullptr);
    // A refused lock leaves nothing pending, so there is nothing for Unlock to end.
    EXPECT_FALSE(image->Unlock());
  }
  TextureUpdate whole;
  // A null region means the whole level, but the level itself still has to exist.
  EXPECT_FALSE(image->Lock(whole, 5, kTextureUpdateUpload, nullptr));
}

TEST_F(GlImageTextureTest, UnlockUploadsOnlyWhenAskedTo) {
  const std::vector<uint8_t> black = Solid(8 * 8, 0, 0, 0);
  SmartPtr<ImageTexture> image = Make();
  ASSERT_EQ(image->Create(ImageDesc(8, 8), black.data()), 0);
  const uint32_t name = static_cast<OGLImageTexture*>(image.Get())->GetName();
  // Creating with pixels leaves no lock open, so Unlock has nothing to do and says so.
  EXPECT_FALSE(image->Unlock());

  // A 3 x 2 rectangle with its own staging block (zeroed), filled white.
  const TextureRegion region{2, 1, 5, 3};
  // `data` is null on entry, which asks the texture for a staging block. The region covers columns
  // 2 to 4 and rows 1 to 2, so a row is 3 x 4 = 12 bytes.
  TextureUpdate lock;
  ASSERT_TRUE(image->Lock(lock, 0, kTextureUpdateUpload, &region));
  ASSERT_NE(lock.data, nullptr);
  EXPECT_EQ(lock.row_pitch, 12u);
  EXPECT_EQ(static_cast<uint8_t*>(lock.data)[0], 0);
  memset(lock.data, 255, lock.row_pitch * 2);
  EXPECT_TRUE(image->Unlock());
  // The first Unlock ended the lock; a second one finds none.
  EXPECT_FALSE(image->Unlock());
  // The first two probes are opposite corners inside the rectangle; the next two lie just past its
  // right and bottom edges and must still be black.
  EXPECT_EQ(TexelOf(name, 0, 2, 1), (std::vector<int>{255, 255, 255, 255}));
  EXPECT_EQ(TexelOf(name, 0, 4, 2), (std::vector<int>{255, 255, 255, 255}));
  EXPECT_EQ(TexelOf(name, 0, 5, 2), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_EQ(TexelOf(name, 0, 2, 3), (std::vector<int>{0, 0, 0, 255}));

  // The caller's own block, locked without the upload flag: nothing goes up.
  std::vector<uint8_t> mine = Solid(8 * 8, 9, 9, 9);
  TextureUpdate own;
  // A block set before Lock is used as it is, with rows tightly packed: 8 x 4 = 32 bytes.
  own.data = mine.data();
  ASSERT_TRUE(image->Lock(own, 0, 0, nullptr));
  EXPECT_EQ(own.data, mine.data());
  EXPECT_EQ(own.row_pitch, 32u);
  EXPECT_TRUE(image->Unlock());
  EXPECT_EQ(TexelOf(name, 0, 0, 0), (std::vector<int>{0, 0, 0, 255}));
}

TEST_F(GlImageTextureTest, OneViewUntilDestroy) {
  SmartPtr<ImageTexture> image = Make();
  EXPECT_EQ(image->GetTexture(), nullptr);
  // The pixel vector is a temporary that dies with this statement, so Create has to take the
  // pixels before it returns.
  ASSERT_EQ(image->Create(ImageDesc(4, 4), Solid(16, 1, 2, 3).data()), 0);
  // A plain pointer that the image texture manages: the test takes no reference and does not touch
  // it after Destroy.
  Texture* view = image->GetTexture();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(image->GetTexture(), view);
  EXPECT_EQ(image->GetTexture(), view);
  EXPECT_TRUE(view->IsValid());
  EXPECT_EQ(view->GetHandle(), static_cast<OGLImageTexture*>(image.Get())->GetName());
  EXPECT_EQ(TexelOf(view->GetHandle(), 0, 3, 3), (std::vector<int>{1, 2, 3, 255}));
  image->Destroy();
  EXPECT_EQ(image->GetTexture(), nullptr);
  // The view never deleted the name: GL knows it no more because the image
  // texture deleted it, once.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- compute dispatch ----------------------------------------------------------------

// Writes (x * 16, y * 16, 77, 255) into every texel of the image at unit 2.
const char kItWriteImage[] =
    "#version 310 es\n"
    "layout(local_size_x = 4, local_size_y = 4) in;\n"
    "layout(rgba8, binding = 2) writeonly uniform highp image2D uImage;\n"
    "void main() {\n"
    "  ivec2 p = ivec2(gl_GlobalInvocationID.xy);\n"
    "  imageStore(uImage, p, vec4(float(p.x * 16) / 255.0, float(p.y * 16) / 255.0, 77.0 / 255.0, 1.0));\n"
    "}\n";

// The library answers to this id only, so the test can use another, 0x999, as an unknown one.
constexpr uint64_t kItComputeId = 0x5A11;

// Builds the one compute pass it knows when the render manager asks.
class ImageWriterLibrary : public TechniqueLibrary {
 public:
  ImageWriterLibrary() { library_id_ = NextUniqueId(); }
  void CreateTechnique(uint64_t) override {}
  // Builds the chain from shader to program to pass and registers it under `id`. Nothing is
  // returned: the render manager finds the result by looking the id up again, and an unknown id
  // simply leaves nothing registered.
  void CreateComputeTechnique(uint64_t id) override {
    Initialize();
    // Counted before the id is checked, so requests for unknown ids count too.
    ++asked;
    if (id != kItComputeId) return;
    RenderSystem* rs = GetRenderSystem();
    SmartPtr<ComputeShader> stage = SmartPtr<ComputeShader>::Adopt(rs->CreateComputeShader(
        kItWriteImage, static_cast<uint32_t>(strlen(kItWriteImage)), kShaderCodeSource, "IT_WRITE_COMP"));
    if (!stage) return;
    ShaderTextureTable images("IT_WRITE_COMP_TEX", kShaderSetOwn);
    // The 2 has to agree with `binding = 2` in the shader source.
    images.entries.push_back({"uImage", "", 2, 3});
    stage->AddTextureSlots(images);
    RenderManager* rm = rs->GetRenderManager();
    // The manager keeps the creation reference.
    ComputeShader* registered = stage.Detach();
    rm->RegisterComputeShader("IT_WRITE_COMP", registered);
    ComputeProgram* program = rm->CreateComputeProgram(registered);
    // This local reference ends with the method; the test still reaches the same pass through the
    // manager afterwards.
    const SmartPtr<ComputePass> pass = MakeSmart<ComputePass>("PassIT_WRITE", program);
    rm->RegisterComputeTechnique(id, pass.Get());
  }
  int asked = 0;
};

TEST_F(GlImageTextureTest, ComputeDispatchWritesAnImageThatReadsBackThroughItsView) {
  // The plain pointer is kept to read `asked` and stays valid as long as `held` owns the library.
  ImageWriterLibrary* library = new ImageWriterLibrary();
  const SmartPtr<TechniqueLibrary> held = SmartPtr<TechniqueLibrary>::Adopt(library);
  ASSERT_TRUE(rs_->GetRenderManager()->AddTechniqueLibrary(held.Get()));

  SmartPtr<ImageTexture> image = Make();
  ASSERT_EQ(image->Create(ImageDesc(8, 8), Solid(64, 0, 0, 0).data()), 0);

  // An id the library does not know selects no pass, and the Dispatch and EndCompute that follow
  // must cope with that.
  EXPECT_EQ(rs_->BeginCompute(0x999), nullptr);
  EXPECT_EQ(rs_->GetSelectedComputePass(), nullptr);
  rs_->Dispatch(2, 2, 1);  // nothing selected: nothing dispatched
  rs_->EndCompute();

  ComputePass* pass = rs_->BeginCompute(kItComputeId);
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(pass->GetName(), "PassIT_WRITE");
  EXPECT_EQ(rs_->GetSelectedComputePass(), pass);
  ASSERT_NE(pass->GetParameter(), nullptr);
  // Slot 0 is the position in the library's texture table, whose only entry names unit 2.
  pass->GetParameter()->SetBoundSlot3(0, image.Get());
  // 2 x 2 groups of 4 x 4 invocations make 8 x 8, one for each texel of the image.
  rs_->Dispatch(2, 2, 1);
  rs_->EndCompute();
  EXPECT_EQ(rs_->GetSelectedComputePass(), nullptr);
  // The pass let its bindings go.
  EXPECT_EQ(pass->GetParameter()->GetBoundSlot3(0), nullptr);

  Texture* view = image->GetTexture();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(TexelOf(view->GetHandle(), 0, 0, 0), (std::vector<int>{0, 0, 77, 255}));
  // 7 x 16 = 112 and 3 x 16 = 48. This texel and the next belong to other work groups than (0, 0),
  // so a dispatch of a single group would fail here.
  EXPECT_EQ(TexelOf(view->GetHandle(), 0, 7, 3), (std::vector<int>{112, 48, 77, 255}));
  EXPECT_EQ(TexelOf(view->GetHandle(), 0, 5, 7), (std::vector<int>{80, 112, 77, 255}));

  // Found once, then known to the render manager.
  const int asked = library->asked;
  // The pass is now registered, so the same pointer comes back and the library's count stays put.
  EXPECT_EQ(rs_->BeginCompute(kItComputeId), pass);
  rs_->EndCompute();
  EXPECT_EQ(library->asked, asked);
}

// --- a true OpenGL ES 3.0 context ------------------------------------------------------

// Runs in a process of its own (Mesa reads the version override once per
// process, at its first context): on an ES 3.0 context image textures and
// compute passes are refused while asynchronous reads work. Exits with 0, or
// with the number of the first check that failed.
[[noreturn]] void CheckOnAnEs30Context() {
  // Must come before the first context of the process, or Mesa would not take it up.
  setenv("MESA_GLES_VERSION_OVERRIDE", "3.0", 1);
  int failed = 0;
  {
    // The objects live in an inner block because exit() does not run the destructors of locals;
    // the block ends before the final exit.
    devkit::HeadlessEgl egl;
    SmartPtr<OGLRenderSystem> rs;
    if (!gl_test::OpenGles3RenderSystem(&egl, 8, &rs)) exit(1);
    // Makes sure the override took effect; on a newer context the refusals below would not be due.
    if (egl.es_major_version() != 3 || egl.es_minor_version() != 0) exit(2);
    SmartPtr<ImageTexture> image = SmartPtr<ImageTexture>::Adopt(rs->CreateImageTexture());
    // The read callback writes to this by reference, so it has to stay in scope until the render
    // system is destroyed.
    int delivered = 0;
    // The first failing check sets the code and skips the rest, yet the cleanup below still runs.
    if (image->Create(ImageDesc(8, 8), nullptr) != kImageTextureUnsupported) {
      failed = 3;
    } else if (image->IsValid() || rs->GetLastErrorCode() != kImageTextureCreateFailed) {
      failed = 4;
    } else if (rs->BeginCompute(kItComputeId) != nullptr) {
      failed = 5;
    } else if (!rs->ReadPixelsAsync(
                   {0, 0, 8, 8}, kPixelFormatRGBA8, [&delivered](OGLReadBackProcessUnit&, void*) { ++delivered; },
                   nullptr)) {
      failed = 6;
    } else {
      // Once GL has finished, the read's result is ready, and the next BeginFrame is expected to
      // deliver it exactly once.
      glFinish();
      rs->BeginFrame();
      if (delivered != 1) failed = 7;
    }
    // The image gives up its GL texture while the render system that made it is still there.
    image.Reset();
    rs->Destroy();
  }
  exit(failed);
}

TEST(GlImageTextureEs30Test, ES30ContextRefusesImageTexturesButReadsBack) {
  // The threadsafe style starts the test binary anew for the child instead of only forking, so
  // Mesa state from earlier tests in this process is not carried over.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CheckOnAnEs30Context(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vitrel
