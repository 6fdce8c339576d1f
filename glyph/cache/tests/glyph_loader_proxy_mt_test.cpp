// The glyph loader proxy across threads: glyph-engine threads look glyphs up
// and store them while another thread flushes to the SQLite-backed store
// files and clears; every bitmap handed out is the one stored for its glyph.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "glyph/cache/glyph_loader_proxy.h"
#include "glyph/cache/tests/glyph_test_support.h"

namespace maco {
namespace {

using glyph_test::Bitmap;
using glyph_test::Metrics;
using glyph_test::Request;

constexpr uint32_t kGlyphs = 64;
constexpr int kRounds = 40;
constexpr int kEngineThreads = 3;

// Each glyph's bitmap: its side and bytes follow from the character.
glyph::RasterResult GlyphBitmap(uint32_t c) { return Bitmap(1 + c % 5, 2, static_cast<uint8_t>(c)); }

TEST(GlyphLoaderProxyMtTest, LookupsAndStoresRunBesideFlushesAndClears) {
  glyph_test::ScratchStore store;
  CZvGlyphLoaderProxy proxy("77", store.loader(), "normal_", glyph_test::FakeNow);
  std::atomic<bool> wrongBitmap{false};
  std::atomic<int> enginesDone{0};

  std::vector<std::thread> engines;
  for (int t = 0; t < kEngineThreads; ++t) {
    engines.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (uint32_t c = static_cast<uint32_t>(t); c < kGlyphs; c += 2) {
          glyph::GlyphMetrics metrics;
          if (!proxy.GetMetrics(Request(c), &metrics)) proxy.PutMetrics(Request(c), Metrics(static_cast<float>(c)));
          glyph::RasterResult result;
          if (proxy.GetRaster(Request(c), &result)) {
            glyph::RasterResult expected = GlyphBitmap(c);
            if (result.raster->length() != expected.raster->length() ||
                memcmp(result.raster->data(), expected.raster->data(), expected.raster->length()) != 0) {
              wrongBitmap = true;
            }
          } else {
            proxy.PutRaster(Request(c), GlyphBitmap(c));
          }
        }
      }
      ++enginesDone;
    });
  }
  std::thread io([&] {
    int flushes = 0;
    while (enginesDone.load() < kEngineThreads) {
      glyph_test::g_now += kGlyphFlushIntervalSec;
      if (proxy.NeedsFlush()) proxy.Flush();
      if (++flushes % 16 == 0) proxy.Clear(flushes % 32 == 0);
      std::this_thread::yield();
    }
  });
  for (std::thread& engine : engines) engine.join();
  io.join();
  EXPECT_FALSE(wrongBitmap.load());

  // A clear racing a flush may leave headers whose bytes went with the old
  // files; reading such a header rebuilds the store. From fresh files, what
  // was flushed reads back.
  proxy.ClearAll();
  for (uint32_t c = 0; c < kGlyphs; ++c) proxy.PutRaster(Request(c), GlyphBitmap(c));
  glyph_test::g_now += kGlyphFlushIntervalSec;
  proxy.Flush();
  proxy.Clear(false);
  for (uint32_t c = 0; c < kGlyphs; ++c) {
    glyph::RasterResult result;
    ASSERT_TRUE(proxy.GetRaster(Request(c), &result)) << c;
    EXPECT_EQ(result.raster->width(), static_cast<int32_t>(1 + c % 5));
  }
}

}  // namespace
}  // namespace maco
