// The image atlas: shelf placement with its one-pixel margin, the size limit
// and the full atlas, reuse of freed regions, reclaiming by age, stale
// positions, and the rebuilt texture read back from a Mesa context.
#include "glyph/image_atlas/atlas_controller.h"

#include <GLES3/gl3.h>
#include <string.h>

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "glyph/image_atlas/tests/atlas_test_support.h"
#include "gtest/gtest.h"
#include "render/framework/graphics_resource.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/system/texture.h"

namespace zrc {
namespace {

using atlas_image_test::LogRecorder;
using atlas_image_test::MakeImage;
using atlas_image_test::RecordingImageCache;
using atlas_image_test::RecordingOwner;

class AtlasControllerTest : public ::testing::Test {
 protected:
  AtlasControllerTest() : controller_(&owner_, [this] { return now_; }) {}
  // The controller's last reclaim is the clock at construction (0).
  RecordingOwner owner_;
  int64_t now_ = 0;
  AtlasController controller_;
};

TEST_F(AtlasControllerTest, SidesBelow512ArePlacedLargerOnesRefused) {
  struct Case {
    uint16_t w, h;
    bool placed;
  };
  const Case cases[] = {{511, 511, true}, {512, 10, false}, {10, 512, false}, {1, 1, true}};
  uint64_t id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    LogRecorder log;
    const AtlasPosition* p = controller_.addImage(MakeImage(++id, c.w, c.h, "asset://big"));
    EXPECT_EQ(p != nullptr, c.placed);
    EXPECT_EQ(controller_.images().Find(id) != nullptr, c.placed);
    EXPECT_EQ(log.count(">= 512, imageCount:"), c.placed ? 0u : 1u);
    if (!c.placed) {
      EXPECT_EQ(log.count("url: asset://big, width: " + std::to_string(c.w)), 1u);
      EXPECT_EQ(log.sinkCount("4 atlas add image (width or height) >= 512"), 1u);
    }
  }
  const AtlasPosition* big = controller_.atlas().position(101);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->atlasSize[0], 1024.0f);
  const float pixel[4] = {0, 0, 511, 511};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(big->pixelRect[i], pixel[i]);
    EXPECT_FLOAT_EQ(big->texRect[i], pixel[i] / 1024.0f);
  }
  // The image keeps its place.
  std::shared_ptr<CZvMapImage> image = controller_.images().Find(101);
  EXPECT_EQ(image->atlasRect[2], 511.0f);
}

TEST_F(AtlasControllerTest, EqualHeightsShareAShelfWithAFreeColumnBetween) {
  const AtlasPosition* a = controller_.addImage(MakeImage(1, 30, 20));
  const AtlasPosition* b = controller_.addImage(MakeImage(2, 30, 20));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->pixelRect[0], 0.0f);
  EXPECT_EQ(b->pixelRect[0], 31.0f);
  EXPECT_EQ(b->pixelRect[1], 0.0f);
  EXPECT_EQ(b->pixelRect[2], 61.0f);
  EXPECT_EQ(b->pixelRect[3], 20.0f);
  ASSERT_EQ(controller_.atlas().packer().shelves().size(), 1u);
  EXPECT_EQ(controller_.atlas().packer().shelves()[0]->height, 21);
  // A lower image goes onto that shelf; a higher one opens the next.
  const AtlasPosition* low = controller_.addImage(MakeImage(3, 8, 12));
  const AtlasPosition* high = controller_.addImage(MakeImage(4, 8, 40));
  EXPECT_EQ(low->pixelRect[0], 62.0f);
  EXPECT_EQ(low->pixelRect[1], 0.0f);
  EXPECT_EQ(high->pixelRect[1], 21.0f);
}

TEST_F(AtlasControllerTest, TheSameIdKeepsItsPositionAndDoesNotMarkTheAtlas) {
  auto image = MakeImage(7, 16, 16);
  const AtlasPosition* first = controller_.addImage(image);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(controller_.isDirty());
  controller_.Update(nullptr);
  EXPECT_FALSE(controller_.isDirty());
  // Another image object of the same id, even of another size.
  EXPECT_EQ(controller_.addImage(MakeImage(7, 40, 40)), first);
  EXPECT_FALSE(controller_.isDirty());
  EXPECT_EQ(controller_.images().Count(), 1u);
}

TEST_F(AtlasControllerTest, IdsSharingTheirLow32BitsGetRegionsOfTheirOwn) {
  const AtlasPosition* a = controller_.addImage(MakeImage(0x100000005ull, 10, 10));
  const AtlasPosition* b = controller_.addImage(MakeImage(0x200000005ull, 10, 10));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a->pixelRect[0], b->pixelRect[0]);
  EXPECT_NE(controller_.atlas().region(0x100000005ull), controller_.atlas().region(0x200000005ull));
}

TEST_F(AtlasControllerTest, AFullAtlasRefusesAndReports) {
  // Four 511 x 511 images fill the atlas (512 x 512 slots each).
  for (uint64_t id = 1; id <= 4; ++id) ASSERT_NE(controller_.addImage(MakeImage(id, 511, 511)), nullptr);
  LogRecorder log;
  EXPECT_EQ(controller_.addImage(MakeImage(5, 1, 1, "res://more")), nullptr);
  EXPECT_EQ(log.count("atlas is full, imageCount:4, url: res://more, width: 1, height: 1"), 1u);
  EXPECT_EQ(controller_.images().Find(5), nullptr);
}

TEST_F(AtlasControllerTest, ReclaimRemovesOldImagesAndTheirRegionsAreReused) {
  RecordingImageCache cache;
  const AtlasPosition* a = controller_.addImage(MakeImage(1, 30, 20));
  ASSERT_NE(controller_.addImage(MakeImage(2, 30, 20)), nullptr);
  const float ax = a->pixelRect[0], ay = a->pixelRect[1];
  controller_.Update(nullptr);
  now_ = 200;
  controller_.TouchImage(2);  // image 2 was used at 200
  {
    LogRecorder log;
    now_ = 300;  // not more than 300 seconds since construction
    EXPECT_FALSE(controller_.reclaim(&cache));
    EXPECT_TRUE(log.lines.empty());
  }
  now_ = 301;
  {
    LogRecorder log;
    EXPECT_TRUE(controller_.reclaim(&cache));
    EXPECT_EQ(log.count("atlas reclaim begin imageCount:2"), 1u);
    EXPECT_EQ(log.count("atlas reclaim end imageCount:1, vecDelImgIdCount:1"), 1u);
  }
  EXPECT_EQ(cache.removed, std::vector<uint64_t>{1});
  EXPECT_EQ(controller_.images().Find(1), nullptr);
  EXPECT_EQ(controller_.atlas().position(1), nullptr);
  EXPECT_TRUE(controller_.isDirty());
  EXPECT_EQ(controller_.atlas().packer().freeRegionCount(), 1u);
  // Within the next 300 seconds nothing runs, whatever has aged.
  now_ = 601;
  EXPECT_FALSE(controller_.reclaim(&cache));

  // Stale from the reclaim until the update after it is placed anew.
  EXPECT_TRUE(controller_.IsPositionStale(1, ax, ay, false));
  const AtlasPosition* again = controller_.addImage(MakeImage(9, 30, 20));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->pixelRect[0], ax);
  EXPECT_EQ(again->pixelRect[1], ay);
  EXPECT_EQ(controller_.atlas().packer().freeRegionCount(), 0u);
  ASSERT_NE(controller_.addImage(MakeImage(1, 30, 20)), nullptr);
  EXPECT_TRUE(controller_.IsPositionStale(1, 0, 0, true));
  controller_.Update(nullptr);
  EXPECT_FALSE(controller_.IsPositionStale(1, 0, 0, true));
  const AtlasPosition* p1 = controller_.atlas().position(1);
  EXPECT_FALSE(controller_.IsPositionStale(1, p1->pixelRect[0], p1->pixelRect[1], false));
  EXPECT_TRUE(controller_.IsPositionStale(1, p1->pixelRect[0] + 1.0f, p1->pixelRect[1], false));
  EXPECT_TRUE(controller_.IsPositionStale(12345, 0, 0, false));
}

TEST(AtlasPackerTest, FreedRegionsAreReusedExactFirstThenByLeastWaste) {
  AtlasPacker packer(256, 256);
  AtlasRegion* a = packer.allocate(1, 20, 10);
  AtlasRegion* b = packer.allocate(2, 30, 10);
  AtlasRegion* c = packer.allocate(3, 10, 40);
  ASSERT_TRUE(a && b && c);
  // A second reference keeps a region until both are released.
  EXPECT_EQ(packer.allocate(1, 20, 10), a);
  packer.release(a);
  EXPECT_EQ(packer.freeRegionCount(), 0u);
  packer.release(a);
  packer.release(b);
  packer.release(a);  // no references left: nothing
  EXPECT_EQ(packer.freeRegionCount(), 2u);
  EXPECT_EQ(packer.find(1), nullptr);
  // 18 x 8 fits both freed slots; the 20 x 10 one wastes least.
  AtlasRegion* d = packer.allocate(4, 18, 8);
  EXPECT_EQ(d, a);
  EXPECT_EQ(d->width, 18);
  EXPECT_EQ(d->slotWidth, 20);
  // An exact fit wins at once.
  packer.release(c);
  AtlasRegion* e = packer.allocate(5, 10, 40);
  EXPECT_EQ(e, c);
  // -1 numbers after the largest id seen.
  AtlasRegion* f = packer.allocate(-1, 5, 5);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->id, 6);
  // Nothing of zero size, nothing wider than the atlas.
  EXPECT_EQ(packer.allocate(7, 0, 5), nullptr);
  EXPECT_EQ(packer.allocate(8, 257, 5), nullptr);
}

// The texture the update queues holds every placed image at its place and
// zeros elsewhere, also where a reclaimed image's region is reused by a
// smaller one.
TEST(AtlasControllerGlTest, RebuiltTextureReadsBackTheImagesAtTheirPlaces) {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl, 16, &rs));
  {
    RecordingOwner owner(rs.Get());
    std::vector<vitrel::SmartPtr<vitrel::TextureResource>> created;
    owner.onQueue = [&](uint64_t, vitrel::TextureResource* resource) {
      vitrel::MemoryUsageParameter parameter;
      parameter.render_system = rs.Get();
      EXPECT_TRUE(resource->Create(&parameter));
      created.push_back(vitrel::SmartPtr<vitrel::TextureResource>(resource));
    };
    int64_t now = 0;
    AtlasController controller(&owner, [&] { return now; });
    auto readBack = [&](std::vector<uint8_t>* pixels) {
      vitrel::Texture* texture = controller.currentTexture();
      ASSERT_NE(texture, nullptr);
      GLuint fbo = 0;
      glGenFramebuffers(1, &fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->GetHandle(), 0);
      ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
      pixels->assign(1024 * 64 * 4, 0);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, 1024, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glDeleteFramebuffers(1, &fbo);
      ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    };
    auto expectImageAt = [](const std::vector<uint8_t>& gpu, const CZvMapImage& image, int x, int y) {
      for (int row = 0; row < image.Height(); ++row) {
        ASSERT_EQ(0, memcmp(gpu.data() + (size_t(y + row) * 1024 + x) * 4,
                            image.PixelBytes() + size_t(row) * image.Width() * 4, size_t(image.Width()) * 4))
            << "row " << row;
      }
    };
    auto pixelAt = [](const std::vector<uint8_t>& gpu, int x, int y) {
      uint32_t v;
      memcpy(&v, gpu.data() + (size_t(y) * 1024 + x) * 4, 4);
      return v;
    };

    auto a = MakeImage(11, 30, 20);
    auto b = MakeImage(12, 30, 20);
    auto c = MakeImage(13, 8, 40);
    for (const auto& image : {a, b, c}) ASSERT_NE(controller.addImage(image), nullptr);
    controller.Update(nullptr);
    ASSERT_EQ(created.size(), 1u);
    // Queued for exactly this update.
    EXPECT_TRUE(owner.queued.empty());
    ASSERT_EQ(owner.removed.size(), 1u);
    EXPECT_EQ(owner.removed[0], controller.atlas().bitmap().GetId());
    EXPECT_EQ(controller.atlas().bitmap().GetName().rfind("atlas_", 0), 0u);
    // Between rebuilds the bitmap is small.
    EXPECT_EQ(controller.atlas().bitmap().Width(), 64);
    std::vector<uint8_t> gpu;
    readBack(&gpu);
    expectImageAt(gpu, *a, 0, 0);
    expectImageAt(gpu, *b, 31, 0);
    expectImageAt(gpu, *c, 0, 21);
    EXPECT_EQ(pixelAt(gpu, 30, 5), 0u);  // the free column
    EXPECT_EQ(pixelAt(gpu, 5, 20), 0u);  // the free row

    // No change: no new texture.
    controller.Update(nullptr);
    EXPECT_EQ(created.size(), 1u);

    // a ages out; a smaller image takes its region (a free region is
    // preferred to the shelf it could also go onto), and what a left around
    // it is gone.
    now = 301;
    controller.TouchImage(12);
    controller.TouchImage(13);
    RecordingImageCache cache;
    ASSERT_TRUE(controller.reclaim(&cache));
    auto d = MakeImage(14, 28, 18);
    const AtlasPosition* pd = controller.addImage(d);
    ASSERT_NE(pd, nullptr);
    EXPECT_EQ(pd->pixelRect[0], 0.0f);
    EXPECT_EQ(pd->pixelRect[1], 0.0f);
    controller.Update(nullptr);
    ASSERT_EQ(created.size(), 2u);
    readBack(&gpu);
    expectImageAt(gpu, *d, 0, 0);
    expectImageAt(gpu, *b, 31, 0);
    for (int x = 28; x < 31; ++x) EXPECT_EQ(pixelAt(gpu, x, 3), 0u) << x;
    for (int y = 18; y < 21; ++y) EXPECT_EQ(pixelAt(gpu, 5, y), 0u) << y;
  }
  rs->Destroy();
}

}  // namespace
}  // namespace zrc
