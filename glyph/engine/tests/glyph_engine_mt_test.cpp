// Glyph loads of one engine from several threads, while the font loader
// proxy comes and goes, and engines registered and looked up at once.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/tests/fake_font_loader.h"
#include "platform/tests/wait_until.h"

namespace {

using glyph::Font;
using glyph::FontStyle;
using glyph::GlyphCharacter;

// A proxy that stores nothing and checks that no call reaches it once it
// was removed from its engine (a removed proxy may be deleted at once).
class CheckedProxy : public glyph::FontLoaderProxy {
 public:
  // Called after the engine has dropped the proxy; from then on touch() reports a call as a test
  // failure.
  void retire() { retired_.store(true); }
  int calls() const { return calls_.load(); }

  // Through touch() this answers false, so a lookup finds nothing here and the glyphs the workers
  // check have to come from FakeFontLoader.
  bool getGlyphMetrics(const glyph::GlyphDataRequest&, glyph::GlyphMetrics&) override { return touch(); }
  void putGlyphMetrics(const glyph::GlyphDataRequest&, const glyph::GlyphMetrics&) override { touch(); }
  void putGlyphMetricsBatch(const std::vector<glyph::GlyphDataRequest>&,
                            const std::vector<glyph::GlyphMetrics>&) override {
    touch();
  }
  bool getGlyphRaster(const glyph::GlyphDataRequest&, glyph::GlyphRasterData&) override { return touch(); }
  void putGlyphRaster(const glyph::GlyphDataRequest&, const glyph::GlyphRasterData&) override { touch(); }
  void putGlyphRasterBatch(const std::vector<glyph::GlyphDataRequest>&,
                           const std::vector<glyph::GlyphRasterData>&) override {
    touch();
  }
  void clear() override { touch(); }
  bool maintain() override { return touch(); }
  void putPreloadedGlyphMetrics(const std::vector<glyph::GlyphDataRequest>&,
                                const std::vector<glyph::GlyphMetrics>&) override {}
  void putPreloadedGlyphRasters(const std::vector<glyph::GlyphDataRequest>&,
                                const std::vector<glyph::GlyphRasterData>&) override {}
  bool findGlyphMetrics(const glyph::GlyphDataRequest&, glyph::GlyphMetrics&) override { return false; }
  bool findGlyphRaster(const glyph::GlyphDataRequest&, glyph::GlyphRasterData&) override { return false; }
  bool hasGlyphMetrics(const glyph::GlyphDataRequest&) override { return false; }
  bool hasGlyphRaster(const glyph::GlyphDataRequest&) override { return false; }

 private:
  // May run on a worker or on the test's own thread. ADD_FAILURE does not end the test, so a late
  // call is reported while the other threads carry on.
  bool touch() {
    if (retired_.load()) ADD_FAILURE() << "a removed proxy was called";
    calls_.fetch_add(1);
    return false;
  }
  // Atomic, as the test thread sets it while workers may be inside touch().
  std::atomic<bool> retired_{false};
  std::atomic<int> calls_{0};
};

TEST(GlyphEngineMtTest, LoadsRunWhileTheProxyIsReplaced) {
  // Declared before the engine, so it is destroyed after it: InstallFake leaves the loader with
  // the test, and the engine must not outlive it.
  glyph_test::FakeFontLoader loader;
  std::unique_ptr<glyph::GlyphEngine> engine = glyph_test::MakeEngine(256, 64, 16);
  glyph::Engine* data = engine->getDataLoader();
  glyph_test::InstallFake(data, &loader);

  constexpr int kWorkers = 4;
  constexpr int kRounds = 300;
  // Workers still loading; each takes itself off once its rounds are done, and the swapping loop
  // below ends at 0.
  std::atomic<int> running{kWorkers};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < kRounds; ++i) {
        // Sizes run from 10 to 49 and letters from a to z. The worker number shifts both, so
        // threads ask for overlapping glyphs in different orders: worker 3 in round 38 gets (38 +
        // 3) % 40 = 1, size 11.
        const Font font(engine->getOwnContext(), FontStyle(), static_cast<float>(10 + (i + w) % 40));
        const GlyphCharacter character(static_cast<uint16_t>('a' + (i * 7 + w) % 26));
        vitrel::SmartPtr<glyph::GlyphMetricsPriv> metrics =
            data->getGlyphCache()->getGlyphMetrics(font, character, data, true);
        EXPECT_EQ(metrics->metrics.character.getCode(), character.getCode());
        // Rounds alternate between raster types 0 and 1. Rounds 0, 17, 34 and so on force a load
        // past the cache, so direct loads mix with cached ones.
        vitrel::SmartPtr<glyph::GlyphRasterPriv> raster = data->getGlyphCache()->getGlyphRaster(
            font, character, 0, static_cast<glyph::RasterType>(i % 2), data, i % 17 == 0);
        EXPECT_TRUE(raster->hasBitmap());
        // Empties the caches under the other workers too. The records they hold stay valid through
        // their smart pointers.
        if (i % 50 == 0) data->clearGlyphCaches();
        Font measured = font;
        EXPECT_GT(measured.getFontMetrics().ht, 0.0f);
      }
      running.fetch_sub(1);
    });
  }
  int installed = 0;
  // The second condition gives at least one swap even when the workers finish before this thread
  // gets here.
  while (running.load() > 0 || installed == 0) {
    auto proxy = std::make_unique<CheckedProxy>();
    engine->setFontLoaderProxy(proxy.get());
    std::this_thread::yield();
    data->maintainProxy();
    // The order matters: take the proxy out, mark it retired, then delete it. This holds only if
    // no worker is still inside the proxy, or can enter it, once this call has returned.
    engine->setFontLoaderProxy(nullptr);
    proxy->retire();
    proxy.reset();  // deleted as soon as it is out
    ++installed;
  }
  // Workers use the engine and the loader by reference, so they must end before either leaves
  // scope.
  for (std::thread& t : workers) t.join();
  EXPECT_GT(installed, 0);
}

TEST(GlyphEngineMtTest, EnginesAreRegisteredAndFoundFromSeveralThreads) {
  constexpr int kThreads = 4;
  constexpr int kEnginesEach = 8;
  // Sized before the threads start, and thread t touches only made[t], so the vectors need no
  // lock.
  std::vector<std::vector<std::unique_ptr<glyph::GlyphEngine>>> made(kThreads);
  std::vector<std::thread> threads;
  std::atomic<bool> go{false};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Holds the threads back until all are created, so that their registrations overlap.
      engine_test::WaitUntil([&] { return go.load(); });
      for (int i = 0; i < kEnginesEach; ++i) {
        // Two ids of the slots (2 to 9), the others in the locked map.
        const int32_t id = i < 2 ? 2 + t * 2 + i : 1000 + t * 100 + i;
        // Ids never collide between threads: thread 3 takes 8 and 9, then 1302 to 1307.
        made[t].push_back(std::make_unique<glyph::GlyphEngine>(glyph::GlyphEngine::Param(), id));
        EXPECT_EQ(glyph::GlyphEngine::getEngine(id), made[t].back().get());
        // Probes 1000, 1037 and so on up to 1370. None of these ids is registered here, so the
        // answers are dropped; the point is to look up while other threads register.
        for (int probe = 1000; probe < 1400; probe += 37) glyph::GlyphEngine::getContext(probe);
        const Font font(glyph::GlyphEngine::getContext(id), "face" + std::to_string(i % 3), FontStyle(), 20.0f);
        EXPECT_LT(font.getUid() >> 22, 3u);
      }
    });
  }
  go.store(true);
  for (std::thread& t : threads) t.join();
  // Checked again after the joins: a later registration by another thread must not have displaced
  // an earlier engine.
  for (int t = 0; t < kThreads; ++t) {
    for (const auto& engine : made[t]) EXPECT_EQ(glyph::GlyphEngine::getEngine(engine->getKey()), engine.get());
  }
}

}  // namespace
