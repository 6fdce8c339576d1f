// The particle system under a clock stepped by hand: the emission rate,
// the live maximum with reuse of dead particles, rates of 0, rate times of
// 0, the duration and loop, and the start size.
#include "OrvoCommon/shape/gl_particle_system.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"

namespace particle_system_test {
namespace {

class SteppedClock {
 public:
  int64_t now = 1000;
  GLParticleSystem::Clock Clock() {
    return [this] { return now; };
  }
};

// Frames 16 ms apart for `ms` milliseconds.
void RunFrames(GLParticleSystem* system, SteppedClock* clock, int64_t ms) {
  for (int64_t t = 0; t < ms; t += 16) {
    clock->now += 16;
    system->Step(1080, 1920);
  }
}

TEST(GLParticleSystemTest, EmitsAtTheRateUpToTheMaximumAndReusesDeadParticles) {
  SteppedClock clock;
  GLParticleSystem system;
  system.SetClock(clock.Clock());
  GLParticleSettings settings;
  settings.emission = std::make_shared<GLParticleEmissionModule>(10, 1000);
  system.Configure(settings);
  system.Step(1080, 1920);  // the first frame: no time has passed
  EXPECT_EQ(system.EmittedCount(), 0);
  RunFrames(&system, &clock, 1000);
  // One particle every 100 ms.
  EXPECT_GE(system.EmittedCount(), 9);
  EXPECT_LE(system.EmittedCount(), 11);

  // At most 3 alive; dead ones come back before new ones are made.
  SteppedClock clock3;
  GLParticleSystem few;
  few.SetClock(clock3.Clock());
  settings.maxParticles = 3;
  settings.lifeTimeMs = 250;
  few.Configure(settings);
  few.Step(100, 100);
  for (int frame = 0; frame < 200; ++frame) {
    clock3.now += 16;
    few.Step(100, 100);
    ASSERT_LE(few.LiveCount(), 3);
  }
  EXPECT_GT(few.EmittedCount(), 3);
  EXPECT_LE(few.PoolSize(), 3);

  // Without a start speed particles drift by one pixel a second.
  ASSERT_GT(few.LiveCount(), 0);
}

TEST(GLParticleSystemTest, RatesOfZeroAndRateTimesOfZeroAndCaps) {
  struct Case {
    int32_t rate;
    int32_t rateTime;
    int32_t maxParticles;
    int64_t minEmitted;
    int64_t maxEmitted;
  };
  const Case cases[] = {
      {0, 1000, 100, 0, 0},            // never
      {5, 0, 100, 30, 64},             // every frame, no division by zero
      {-3, 1000, 100, 0, 0},           // never
      {1000, 10, 1 << 30, 1, 100000},  // a huge maximum is capped
  };
  for (const Case& c : cases) {
    SteppedClock clock;
    GLParticleSystem system;
    system.SetClock(clock.Clock());
    GLParticleSettings settings;
    settings.emission = std::make_shared<GLParticleEmissionModule>(c.rate, c.rateTime);
    settings.maxParticles = c.maxParticles;
    system.Configure(settings);
    RunFrames(&system, &clock, 1000);
    EXPECT_GE(system.EmittedCount(), c.minEmitted) << c.rate << "/" << c.rateTime;
    EXPECT_LE(system.EmittedCount(), c.maxEmitted) << c.rate << "/" << c.rateTime;
    EXPECT_LE(system.PoolSize(), kMaxParticlesCap);
  }
}

TEST(GLParticleSystemTest, TheDurationEndsASystemWithoutLoopAndTheHeightSizesY) {
  SteppedClock clock;
  GLParticleSystem system;
  system.SetClock(clock.Clock());
  GLParticleSettings settings;
  settings.loop = false;
  settings.durationMs = 300;
  settings.startWidth = 32.0f;
  settings.startHeight = 16.0f;
  system.Configure(settings);
  EXPECT_TRUE(system.Step(10, 10));
  clock.now += 200;
  EXPECT_TRUE(system.Step(10, 10));
  ASSERT_GT(system.LiveCount(), 0);
  EXPECT_EQ(system.Live()[0]->size[0], 32.0f);
  EXPECT_EQ(system.Live()[0]->size[1], 16.0f);
  clock.now += 200;
  EXPECT_FALSE(system.Step(10, 10));  // 400 ms of 300

  settings.loop = true;
  system.Configure(settings);
  clock.now += 1000;
  EXPECT_TRUE(system.Step(10, 10));
}

TEST(GLParticleOverlayDrawTest, TheOverlayRunsItsSystemFromItsSettingsAndDrawsInScreenSpace) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  GLRenderContext render;
  orvo_owner_test::FlatViewOwner owner(orvo_owner_test::FlatView(0, 0, 8));
  GLOverlayMapContext context(&owner, nullptr, nullptr);
  context.SetRenderContext(&render);
  context.UpdateMapState();
  GLOverlayOptions options(orvo_common::kTypeParticle);
  GLParticleOverlay particles;
  particles.SetOptions(&options);
  particles.SetMapContext(&context);
  auto image = std::make_shared<orvo_common::SharedImage>();
  image->id = 88001;
  image->width = 1;
  image->height = 1;
  image->length = 4;
  image->pixels = std::make_unique<uint8_t[]>(4);
  memset(image->pixels.get(), 0xff, 4);
  particles.SetTexture(image);
  particles.SetMaxParticles(3);
  particles.SetLoop(true);
  particles.SetStartParticleSize(4.0, 2.0);
  particles.SetShape(std::make_shared<GLRectParticleShape>(true, 0.5f, 0.5f, 0.5f, 0.5f));
  SteppedClock clock;
  particles.System().SetClock(clock.Clock());
  orvo_render_test::ClearTo(0, 0, 0, 1);
  for (int frame = 0; frame < 40; ++frame) {
    clock.now += 16;
    particles.Draw();
  }
  ASSERT_EQ(particles.System().LiveCount(), 3);
  const GLParticle* p = particles.System().Live()[0];
  // The ratio shape at (0.5, 0.5) starts particles mid-screen; the start
  // height sizes y.
  EXPECT_NEAR(p->position[0], 4.0f, 1.0f);
  EXPECT_EQ(p->size[0], 4.0f);
  EXPECT_EQ(p->size[1], 2.0f);
  // Drawn around the middle of the 8 x 8 surface.
  EXPECT_GT(orvo_render_test::PixelAt(4, 3).r + orvo_render_test::PixelAt(3, 4).r, 200);
  EXPECT_LT(orvo_render_test::PixelAt(0, 0).r, 10);
  particles.Release();
}

}  // namespace
}  // namespace particle_system_test
