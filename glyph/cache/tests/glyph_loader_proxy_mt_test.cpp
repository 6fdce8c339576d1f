// The glyph loader proxy across threads: glyph-engine threads look glyphs up
// and store them while another thread flushes to the SQLite-backed store
// files and clears; every bitmap handed out is the one stored for its glyph,
// and a clear never leaves a bitmap header without its bytes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "glyph/cache/glyph_loader_proxy.h"
#include "glyph/cache/glyph_store.h"
#include "glyph/cache/tests/glyph_test_support.h"
#include "map_data/loader/tile_data_buffer.h"
#include "platform/tests/wait_until.h"
#include "qtk/codec/data_block.h"

namespace maco {
namespace {

using glyph_test::Bitmap;
using glyph_test::Metrics;
using glyph_test::Request;

constexpr uint32_t kGlyphs = 64;
constexpr int kRounds = 40;
constexpr int kEngineThreads = 3;

// Each glyph's bitmap: its side and bytes follow from the character.
glyph::GlyphRasterData GlyphBitmap(uint32_t c) { return Bitmap(1 + c % 5, 2, static_cast<uint8_t>(c)); }

// True unless the index file holds the bitmap header of glyph `c` while
// the bitmap file lacks its bytes or holds them at another length. (With
// drawing mode 0 a glyph's metrics record has its raster key: a record that
// does not describe the glyph's bitmap is not its header.)
bool HeaderHasItsBytes(fsdata::IRuntimeCacheLoader* loader, const CZvGlyphLoaderProxy& proxy, uint32_t c) {
  uint64_t key = 0;
  if (!GlyphRasterKey(Request(c), &key)) return false;
  veld::TileDataBuffer record;
  const bool hasRecord = loader->getBlobData(kGlyphStoreDataType, proxy.GetIndexFileName(), key, record);
  vitrel::DataBlock block;
  GlyphBitmapHeader header;
  const bool decoded = hasRecord && record.data != nullptr &&
                       block.SetData(record.data, static_cast<uint32_t>(record.size), vitrel::kDataBlockCopy) &&
                       DecodeGlyphBitmapHeader(block, &header);
  free(record.data);
  const glyph::GlyphRasterData bitmap = GlyphBitmap(c);
  if (!decoded || !IsUsableGlyphBitmapHeader(header) || header.width != bitmap.bitmap->width() ||
      header.height != bitmap.bitmap->height()) {
    return true;
  }
  veld::TileDataBuffer bytes;
  const bool hasBytes = loader->getBlobData(kGlyphStoreDataType, proxy.GetBufferFileName(), key, bytes);
  free(bytes.data);
  return hasBytes && static_cast<uint32_t>(bytes.size) == header.length;
}

// The scheduler state of thread `tid` ('S' while it sleeps, for example
// blocked on a lock); 0 when it cannot be read.
char ThreadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

// Runs `before` when a batch is about to be written to a file whose name
// contains `file`.
class HookedLoader : public glyph_test::CountingLoader {
 public:
  HookedLoader(fsdata::IRuntimeCacheLoader* real, const char* file, std::function<void()> before)
      : CountingLoader(real), file_(file), before_(std::move(before)) {}
  bool addBlobDatas(veld::DataType t, const std::string& f, const fsdata::TileDataBufferMap& buffers) override {
    if (f.find(file_) != std::string::npos && before_) before_();
    return CountingLoader::addBlobDatas(t, f, buffers);
  }

 private:
  std::string file_;
  std::function<void()> before_;
};

// A clear that comes while a bitmap flush writes its bytes: it waits
// until the flush has also written their headers (or deletes the files
// before the bytes went in), so the files never hold a header without its
// bytes. The clear starts from inside the bytes' write and the write goes
// on once the clearing thread is blocked on the files' locks.
TEST(GlyphLoaderProxyMtTest, AClearNeverFallsBetweenABitmapsBytesAndItsHeader) {
  constexpr uint32_t kBitmaps = 16;  // more than 15 pending: a bitmap flush is due
  glyph_test::ScratchStore store;
  std::atomic<pid_t> clearer{0};
  std::thread clearing;
  CZvGlyphLoaderProxy* target = nullptr;
  HookedLoader loader(store.loader(), kGlyphBitmapFilePart, [&] {
    if (clearing.joinable()) return;
    clearing = std::thread([&] {
      clearer = static_cast<pid_t>(syscall(SYS_gettid));
      target->Clear(true);
    });
    // Generous: the bound only matters when the clearing thread is never
    // seen blocked, and then the clear simply comes later.
    engine_test::WaitUntil([&] { return clearer.load() != 0 && ThreadState(clearer.load()) == 'S'; },
                           std::chrono::seconds(30));
  });
  CZvGlyphLoaderProxy proxy("78", &loader, "normal_", glyph_test::FakeNow);
  target = &proxy;
  for (uint32_t c = 0; c < kBitmaps; ++c) proxy.putGlyphRaster(Request(c), GlyphBitmap(c));
  ASSERT_TRUE(proxy.NeedsFlush());
  proxy.Flush();
  ASSERT_TRUE(clearing.joinable()) << "the flush wrote no bitmap bytes";
  clearing.join();

  for (uint32_t c = 0; c < kBitmaps; ++c) EXPECT_TRUE(HeaderHasItsBytes(&loader, proxy, c)) << c;
}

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
          if (!proxy.getGlyphMetrics(Request(c), metrics))
            proxy.putGlyphMetrics(Request(c), Metrics(static_cast<float>(c)));
          glyph::GlyphRasterData result;
          if (proxy.getGlyphRaster(Request(c), result)) {
            glyph::GlyphRasterData expected = GlyphBitmap(c);
            if (glyph_test::Bytes(result) != glyph_test::Bytes(expected)) {
              wrongBitmap = true;
            }
          } else {
            proxy.putGlyphRaster(Request(c), GlyphBitmap(c));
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

  // Whatever the clears did to the flushes, every header in the files has
  // its bytes. From fresh files, what was flushed reads back.
  for (uint32_t c = 0; c < kGlyphs; ++c) {
    EXPECT_TRUE(HeaderHasItsBytes(store.loader(), proxy, c)) << c;
  }
  proxy.clear();
  for (uint32_t c = 0; c < kGlyphs; ++c) proxy.putGlyphRaster(Request(c), GlyphBitmap(c));
  glyph_test::g_now += kGlyphFlushIntervalSec;
  proxy.Flush();
  proxy.Clear(false);
  for (uint32_t c = 0; c < kGlyphs; ++c) {
    glyph::GlyphRasterData result;
    ASSERT_TRUE(proxy.getGlyphRaster(Request(c), result)) << c;
    EXPECT_EQ(result.bitmap->width(), static_cast<int32_t>(1 + c % 5));
  }
}

}  // namespace
}  // namespace maco
