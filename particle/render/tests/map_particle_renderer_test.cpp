// The map particle renderer and its effect entity: loading, the depth
// clear, world and screen placement, wall-clock frames and pausing, and
// whole frames of a sprite effect drawn through the renderer on the
// program's headless context, held to reference images.
#include "particle/render/map_particle_renderer.h"

#include <png.h>

#include <map>
#include <string>
#include <vector>

#include "devkit/egl/tests/reference_image.h"
#include "particle/render/particle_loaders.h"
#include "particle/render/particle_texture.h"
#include "particle/render/tests/particle_effect_fixture.h"
#include "particle/render/tests/particle_gl_support.h"
#include "particle/runtime/effect_manager.h"
#include "particle/runtime/nodes/colour_param.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/tests/resource_queue_drain.h"
#include "render/system/render_target.h"
#include "tools/particle_fixture/effect_file_writer.h"

namespace particle {
namespace test {
namespace {

// Both queues of the layout parameter are the same one, so whatever a renderer queues can be
// counted in one place. The parameter points at this object's own queue, so a Frame must stay
// where it was made.
struct Frame {
  Frame() { lp.SetQueues(&queue, &queue); }
  template <typename T>
  size_t Count() {
    // Counts by dynamic type, so classes derived from T are included.
    size_t n = 0;
    for (size_t i = 0; i < queue.Size(); ++i) n += dynamic_cast<T*>(queue.GetAt(i)) != nullptr ? 1 : 0;
    return n;
  }
  vitrel::LayoutParameter lp;
  vitrel::RefQueue<vitrel::Renderer> queue;
};

// The renderers made here read now_ through their clock callback, so a test moves time by changing
// now_ between frames. The fixture must outlive them because the callback captures this.
class MapParticleRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gl_ = Gl();
    ASSERT_NE(gl_, nullptr);
  }
  // The settings point straight into `effect`. A temporary passed by a test lives until this call
  // returns, which covers init.
  std::unique_ptr<CMapParticleRenderer> Make(const std::string& effect, int32_t mode, Frame* frame) {
    auto r = createParticleRenderer([this] { return now_; });
    ParticleRendererSettings s;
    s.mode = mode;
    s.framework = &gl_->framework;
    s.context = &frame->lp;
    s.maxInstances = 200;
    s.effectData = reinterpret_cast<const uint8_t*>(effect.data());
    s.effectSize = static_cast<int32_t>(effect.size());
    r->init(s);
    return r;
  }
  ParticleGl* gl_ = nullptr;
  int64_t now_ = 0;
};

TEST_F(MapParticleRendererTest, AnUnreadableEffectPlaysNothingAndQueuesNothing) {
  Frame setup;
  std::string bad = SpriteEffect(2);
  // Spoiling the first byte is enough for the loader to refuse the file.
  bad[0] = 'X';
  auto r = Make(bad, 0, &setup);
  // A failed load still leaves an entity, only without an effect. That differs from the cases
  // below, where no entity is made.
  ASSERT_NE(r->getEntity(), nullptr);
  EXPECT_EQ(r->getEntity()->GetEffect(), nullptr);
  EXPECT_FALSE(r->loadEffectData(reinterpret_cast<const uint8_t*>(bad.data()), static_cast<int32_t>(bad.size())));
  Frame f;
  r->frame(&f.lp);
  EXPECT_EQ(f.queue.Size(), 0u);
  // Without a framework or with no capacity there is no entity at all.
  for (int32_t capacity : {200, 0}) {
    auto none = createParticleRenderer();
    ParticleRendererSettings s;
    // Each round takes away one requirement: 200 runs without a framework, 0 runs with a framework
    // but no capacity.
    s.framework = capacity == 0 ? &gl_->framework : nullptr;
    s.maxInstances = capacity;
    none->init(s);
    EXPECT_EQ(none->getEntity(), nullptr);
    EXPECT_EQ(none->getPosition(), nullptr);
    // A renderer without an entity must still accept a frame call.
    none->frame(&f.lp);
  }
}

TEST_F(MapParticleRendererTest, EachFrameQueuesOneDepthClearUnlessSkipped) {
  Frame setup;
  auto r = Make(SpriteEffect(2), 0, &setup);
  ASSERT_NE(r->getEntity()->GetEffect(), nullptr);
  for (bool skip : {false, true}) {
    r->setSkipDepthClear(skip);
    // Two frames per setting show that the clear is queued for each frame and not just for the
    // first. A new Frame each round keeps the counts separate.
    for (int i = 0; i < 2; ++i) {
      now_ += 100;
      Frame f;
      r->frame(&f.lp);
      EXPECT_EQ(f.Count<ParticleDepthClearObj>(), skip ? 0u : 1u);
    }
  }
}

// The three position values differ, so a swapped or dropped component would show up in the matrix.
TEST_F(MapParticleRendererTest, ScreenModeIgnoresThePlacementAndWorldModeSwapsYAndZ) {
  const float position[3] = {10, 20, 30};
  const float scale[3] = {1, 1, 1};
  const float rotation[3] = {0, 0, 0};
  for (int32_t mode : {0, kParticleModeWorld}) {
    Frame setup;
    auto r = Make(SpriteEffect(1), mode, &setup);
    r->setPosition(position);
    r->setScale(scale);
    r->setRotation(rotation);
    Frame f;
    r->frame(&f.lp);
    ParticleEffectEntity* e = r->getEntity();
    const Affine43 m = e->GetManager()->GetBaseTransform(e->GetHandle());
    if (mode == 0) {
      // The translation stays 0 and the Y axis stays in place although a position was set.
      EXPECT_FLOAT_EQ(m.m[3][0], 0);
      EXPECT_FLOAT_EQ(m.m[1][1], 1);
    } else {
      // Only the axis rows are swapped. The translation is already in map coordinates and keeps 10
      // in X and 30 in Z.
      EXPECT_FLOAT_EQ(m.m[3][0], 10);
      EXPECT_FLOAT_EQ(m.m[3][2], 30);
      // Effect Y (up) becomes map Z.
      EXPECT_FLOAT_EQ(m.m[1][2], 1);
      EXPECT_FLOAT_EQ(m.m[2][1], 1);
    }
    // The position that was set can be read back in both modes, even where the placement ignores
    // it.
    EXPECT_FLOAT_EQ(r->getPosition()[1], 20);
  }
}

TEST_F(MapParticleRendererTest, WallClockTimeBecomesEffectFramesAndPausesDoNotCount) {
  Frame setup;
  // At 60 frames a second 10,000 ms would be 600 frames, well past the limit of 100.
  now_ = 10000;
  auto r = Make(SpriteEffect(1), 0, &setup);
  ParticleEffectEntity* e = r->getEntity();
  auto time = [&] { return e->GetManager()->GetPlayState(e->GetHandle())->time; };
  Frame f;
  r->frame(&f.lp);  // the first frame measures from 0: over 100 frames, no step
  EXPECT_FLOAT_EQ(time(), 0.0f);
  struct Step {
    int64_t advance;
    float frames;
  };
  // 500 ms = 30 frames; 1,700 ms (102 frames) is a gap; a clock that goes
  // back steps nothing.
  for (const Step& s : {Step{500, 30.0f}, Step{1700, 0.0f}, Step{-300, 0.0f}, Step{100, 6.0f}}) {
    // Read again in each round, so every step is checked by its own advance and not by the running
    // total.
    const float before = time();
    // The clock reading is remembered even when nothing is stepped. After the 300 ms jump back,
    // the next 100 ms count as 6 frames, which they could not if time were still measured from
    // before the jump.
    now_ += s.advance;
    r->frame(&f.lp);
    EXPECT_NEAR(time() - before, s.frames, 1e-3f) << s.advance;
  }
  r->pause();
  now_ += 400;
  r->frame(&f.lp);
  const float paused = time();
  now_ += 5000;
  r->resume();
  now_ += 50;
  r->frame(&f.lp);
  // Only the 50 ms after resume count, 3 frames. Had the pause been included, 5,050 ms would be
  // 303 frames, taken as a gap, and the effect would not move at all.
  EXPECT_NEAR(time() - paused, 3.0f, 1e-3f);
}

TEST_F(MapParticleRendererTest, LoadersReadPackageFilesAndRefusePathsOutOfThePackage) {
  // Covers a leading and a buried parent step, an absolute path, a network path, a drive prefix
  // and an empty path.
  for (const char16_t* bad : {u"../spark.png", u"a/../../b.png", u"/etc/spark.png", u"\\\\host\\x", u"C:x.png", u""}) {
    EXPECT_FALSE(IsPackagePath(bad)) << std::u16string(bad).size();
  }
  EXPECT_TRUE(IsPackagePath(u"textures/spark.png"));
  // Two dots inside a name are not a parent step.
  EXPECT_TRUE(IsPackagePath(u"a..b.png"));
  auto files = vitrel::MakeSmart<MemoryFiles>();
  files->files[u"m.efkmodel"] = std::vector<uint8_t>(1234, 7);
  ParticleModelLoader models(files);
  int32_t size = 0;
  const void* first = models.Load(u"m.efkmodel", &size);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(size, 1234);
  // Loaded again: the stored bytes, nothing read or kept twice.
  EXPECT_EQ(models.Load(u"m.efkmodel", &size), first);
  EXPECT_EQ(files->reads, 1);
  EXPECT_EQ(models.GetLoadedCount(), 1u);
  EXPECT_EQ(models.Load(u"../m.efkmodel", &size), nullptr);
  // A refused path also resets the size, which still held 1234 from the load before.
  EXPECT_EQ(size, 0);
  // Unloading a path that was never loaded leaves the other entries alone.
  models.Unload(u"never.efkmodel");
  EXPECT_EQ(models.GetLoadedCount(), 1u);
  models.Unload(u"m.efkmodel");
  EXPECT_EQ(models.GetLoadedCount(), 0u);
  // Images decode into textures; a file that is no image gives none.
  files->files[u"spark.png"] = SparkPng();
  files->files[u"junk.png"] = {1, 2, 3, 4};
  ParticleTextureLoader textures(&gl_->framework, files);
  TextureRef spark = textures.Load(u"spark.png");
  ASSERT_NE(spark, nullptr);
  // The queue's render thread uploads it: RGBA8, mipmapped, the particle
  // trace.
  vitrel::queue_test::DrainResourceQueue(gl_->framework.GetResourceQueue());
  vitrel::Texture* texture = TextureOf(spark.Get());
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetDesc().format, 0x100814u);
  EXPECT_EQ(texture->GetDesc().width, 16);
  EXPECT_NE(texture->GetDesc().usage & vitrel::TextureDesc::kUsageMipmaps, 0u);
  EXPECT_EQ(texture->GetDesc().trace_id, 30);
  // A one-channel image keeps one channel: its texels are not read as four.
  std::vector<uint8_t> gray(4 * 4, 200);
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = 4;
  image.height = 4;
  image.format = PNG_FORMAT_GRAY;
  png_alloc_size_t bytes = 0;
  // The first call has no buffer and only reports the size needed; the second writes the image
  // into a vector of that size.
  png_image_write_to_memory(&image, nullptr, &bytes, 0, gray.data(), 0, nullptr);
  std::vector<uint8_t> grayPng(bytes);
  png_image_write_to_memory(&image, grayPng.data(), &bytes, 0, gray.data(), 0, nullptr);
  files->files[u"gray.png"] = grayPng;
  TextureRef grayTexture = textures.Load(u"gray.png");
  ASSERT_NE(grayTexture, nullptr);
  vitrel::queue_test::DrainResourceQueue(gl_->framework.GetResourceQueue());
  EXPECT_EQ(TextureOf(grayTexture.Get())->GetDesc().format, 0x400811u);
  // Bytes that are no image and a file that does not exist end the same way, with a null texture.
  EXPECT_EQ(textures.Load(u"junk.png"), nullptr);
  EXPECT_EQ(textures.Load(u"missing.png"), nullptr);
}

// Whole frames of the sprite effect through the renderer on ES 3.
TEST_F(MapParticleRendererTest, SpriteEffectFramesHoldToTheirReferences) { ExpectSpriteFramesMatch(gl_, ""); }

}  // namespace
}  // namespace test
}  // namespace particle
