// The raster renderer's first operations from several threads: one texture
// cache is made, and look-ups, flush requests and upkeep interleave under
// the cache's mutex.
#include <atomic>
#include <thread>
#include <vector>

#include "glyph/atlas/render_rs.h"
#include "glyph/atlas/tests/atlas_test_support.h"
#include "gtest/gtest.h"
#include "platform/tests/wait_until.h"

namespace glyph {
namespace {

// Four threads start together on a renderer that has no cache yet, and each does 200 look-ups
// while flush requests, uploads and upkeep run in between.
TEST(RenderRSConcurrencyTest, FirstUsesFromManyThreadsMakeOneCache) {
  GlyphEngineParam param;
  param.cacheBlockW = 64;
  param.cacheBlockH = 64;
  param.cacheCount = 1;
  param.cacheExCount = 1;
  param.recycleInterval = 0;
  atlas_test::TestEngine env(param);
  // The loader reads this map without a lock, so every entry is in place before the first thread
  // starts.
  for (uint16_t c = 'a'; c <= 'z'; ++c) env.loader.specs[c] = atlas_test::GlyphSpec{9, 9};
  RenderRS renderer(nullptr, &env.engine);
  renderer.setPixelBufferCreator(std::make_unique<atlas_test::MemoryPixelBufferCreator>());

  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Holding the threads here until go is set lets their first calls overlap, so that they
      // compete to make the cache.
      engine_test::WaitUntil([&] { return go.load(); });
      const Font font = env.font();
      for (int i = 0; i < 200; ++i) {
        uint32_t key = 0;
        // Thread t starts t letters further on, so at i = 0 the four ask for a, b, c and d, and
        // all of them wrap round the same 26 letters.
        const GlyphCharacter character(static_cast<uint16_t>('a' + (i + t) % 26));
        EXPECT_NE(renderer.getGlyphRaster(font, character, 0, 0, key), nullptr);
        TextLayoutRaster raster;
        int32_t texId = 0;
        TextLayoutGlyph glyph;
        glyph.character = character;
        renderer.buildRaster(font, glyph, Paint(), raster, texId);  // no textures: refused
        if (i % 50 == 0) renderer.requestFlush();
        // Uploads and upkeep stay on thread 0, which runs them ten times, at i = 0, 20 and so on
        // up to 180.
        if (t == 0 && i % 20 == 0) {
          renderer.uploadTextures();
          renderer.updateCache();
        }
      }
    });
  }
  go.store(true);
  for (std::thread& thread : threads) thread.join();
  ASSERT_NE(renderer.textureCache(), nullptr);
  EXPECT_EQ(renderer.textureCache()->pageCount(), 2u);
}

}  // namespace
}  // namespace glyph
