#include "glyph/cache/glyph_loader_proxy.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "glyph/cache/glyph_store.h"
#include "glyph/cache/tests/glyph_test_support.h"
#include "map_data/loader/tile_data_buffer.h"
#include "qtk/checksum.h"
#include "render/base/data_block.h"

namespace maco {
namespace {

using glyph_test::Bitmap;
using glyph_test::FakeNow;
using glyph_test::Metrics;
using glyph_test::Request;

constexpr char kVersion[] = "4242";

class GlyphLoaderProxyTest : public ::testing::Test {
 protected:
  std::unique_ptr<CZvGlyphLoaderProxy> MakeProxy(fsdata::IRuntimeCacheLoader* loader, const char* prefix = "normal_") {
    return std::make_unique<CZvGlyphLoaderProxy>(kVersion, loader, prefix, FakeNow);
  }
  std::vector<std::string> Files() {
    std::vector<std::string> names = ListGlyphStoreFiles(store_.directory());
    std::sort(names.begin(), names.end());
    return names;
  }
  void Touch(const std::string& name) {
    FILE* f = fopen((store_.directory() + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
  }
  bool Exists(const std::string& name) {
    struct stat info;
    return stat((store_.directory() + "/" + name).c_str(), &info) == 0;
  }
  // Writes a blob straight into one of the store's files.
  void Overwrite(const std::string& file, uint64_t key, const std::vector<uint8_t>& bytes) {
    veld::TileDataBuffer buffer;
    buffer.data = const_cast<uint8_t*>(bytes.data());
    buffer.size = static_cast<int32_t>(bytes.size());
    ASSERT_TRUE(store_.loader()->addBlobData(kGlyphStoreDataType, file, key, buffer));
    ASSERT_TRUE(store_.loader()->flushBlobData(kGlyphStoreDataType, file));
  }
  void OverwriteHeader(const std::string& file, uint64_t key, const GlyphBitmapHeader& header) {
    vitrel::DataBlock record;
    ASSERT_TRUE(EncodeGlyphBitmapHeader(header, &record));
    const uint8_t* data = static_cast<const uint8_t*>(record.data());
    Overwrite(file, key, std::vector<uint8_t>(data, data + record.size()));
  }
  // Stores metrics of 'M' and a 3x2 bitmap of 'B' and flushes them.
  void StoreOneOfEach(CZvGlyphLoaderProxy* proxy) {
    proxy->PutMetrics(Request('M'), Metrics(10.0f));
    glyph::RasterResult bitmap = Bitmap(3, 2, 9);
    proxy->PutRaster(Request('B'), bitmap);
    glyph_test::g_now += kGlyphFlushIntervalSec;
    ASSERT_TRUE(proxy->NeedsFlush());
    proxy->Flush();
  }

  glyph_test::ScratchStore store_;
};

TEST_F(GlyphLoaderProxyTest, MetricsAndBitmapsRoundTripThroughTheStoreFiles) {
  auto writer = MakeProxy(store_.loader());
  EXPECT_EQ(writer->GetVersion(), "42423");
  EXPECT_EQ(writer->GetIndexFileName(), "normal_jq_i18n_glyph_idx_42423.kpz");
  EXPECT_EQ(writer->GetBufferFileName(), "normal_jq_i18n_glyph_buffer_42423.kpz");
  StoreOneOfEach(writer.get());
  writer.reset();
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"normal_jq_i18n_glyph_buffer_42423.kpz", "normal_jq_i18n_glyph_idx_42423.kpz"}));

  // A new proxy (empty caches) finds both in the files.
  auto reader = MakeProxy(store_.loader());
  glyph::GlyphMetrics metrics;
  ASSERT_TRUE(reader->GetMetrics(Request('M'), &metrics));
  const float expected[6] = {10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(metrics.values[i], expected[i]) << i;
  EXPECT_FALSE(reader->GetMetrics(Request('N'), &metrics));

  glyph::GlyphLoadRequest request = Request('B');
  request.font.drawingMode = 0;
  glyph::RasterResult result;
  ASSERT_TRUE(reader->GetRaster(request, &result));
  ASSERT_NE(result.raster, nullptr);
  glyph::RasterResult original = Bitmap(3, 2, 9);
  EXPECT_EQ(result.raster->width(), 3);
  EXPECT_EQ(result.raster->height(), 2);
  EXPECT_EQ(std::vector<uint8_t>(result.raster->data(), result.raster->data() + result.raster->length()),
            std::vector<uint8_t>(original.raster->data(), original.raster->data() + 6));
  EXPECT_EQ(result.identity.character, static_cast<uint32_t>('B'));
  glyph::GlyphLoadRequest otherMode = request;
  otherMode.font.drawingMode = 1;
  EXPECT_FALSE(reader->GetRaster(otherMode, &result));

  // What was read is not written again, and a stored bitmap is not stored
  // again.
  store_.loader()->batches.clear();
  reader->PutRaster(request, Bitmap(3, 2, 50));
  glyph_test::g_now += kGlyphFlushIntervalSec;
  reader->Flush();
  EXPECT_TRUE(store_.loader()->batches.empty());
}

TEST_F(GlyphLoaderProxyTest, BitmapBytesThatDoNotMatchTheirHeaderDeleteTheFiles) {
  uint64_t key = 0;
  ASSERT_TRUE(GlyphRasterKey(Request('B'), &key));
  auto writer = MakeProxy(store_.loader());
  StoreOneOfEach(writer.get());
  writer.reset();

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"one byte short", {1, 2, 3, 4, 5}},
      {"right length, other bytes", {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto proxy = MakeProxy(store_.loader());
    StoreOneOfEach(proxy.get());
    Overwrite(proxy->GetBufferFileName(), key, c.bytes);
    glyph::GlyphMetrics metrics;
    ASSERT_TRUE(proxy->GetMetrics(Request('M'), &metrics));  // cached
    glyph::RasterResult result;
    // Only the store has the bitmap once the memory is cleared.
    proxy->Clear(false);
    EXPECT_FALSE(proxy->GetRaster(Request('B'), &result));
    EXPECT_EQ(result.raster, nullptr);
    EXPECT_TRUE(Files().empty());
    EXPECT_FALSE(proxy->GetMetrics(Request('M'), &metrics));  // caches emptied, files gone
  }
}

// A header that does not describe width x height bytes of a bitmap the
// engine can take is damage too: the bytes are never handed out.
TEST_F(GlyphLoaderProxyTest, StoredHeadersAreCheckedBeforeTheirBytesAreUsed) {
  uint64_t key = 0;
  ASSERT_TRUE(GlyphRasterKey(Request('B'), &key));
  const std::vector<uint8_t> sixBytes = {1, 2, 3, 4, 5, 6};
  const uint32_t sixCrc = qtk::Crc32(sixBytes.data(), 6);
  struct Case {
    const char* name;
    GlyphBitmapHeader header;
  } cases[] = {
      {"length is not width x height", {3, 3, sixCrc, 0, 6}}, {"zero width", {0, 6, sixCrc, 0, 6}},
      {"zero height, nothing stored", {6, 0, 0, 0, 0}},       {"over a megapixel", {1024, 1025, 0, 0, 1049600}},
      {"negative reserved value", {3, 2, sixCrc, -1, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto proxy = MakeProxy(store_.loader());
    StoreOneOfEach(proxy.get());
    proxy->Clear(false);
    Overwrite(proxy->GetBufferFileName(), key, sixBytes);
    OverwriteHeader(proxy->GetIndexFileName(), key, c.header);
    glyph::RasterResult result;
    EXPECT_FALSE(proxy->GetRaster(Request('B'), &result));
    EXPECT_EQ(result.raster, nullptr);
    EXPECT_TRUE(Files().empty());
  }

  // A header blob without the tag reads as missing and deletes nothing.
  auto proxy = MakeProxy(store_.loader());
  StoreOneOfEach(proxy.get());
  proxy->Clear(false);
  Overwrite(proxy->GetIndexFileName(), key, {0x95, 3, 2, 0, 0, 6});
  glyph::RasterResult result;
  EXPECT_FALSE(proxy->GetRaster(Request('B'), &result));
  EXPECT_EQ(Files().size(), 2u);
}

TEST_F(GlyphLoaderProxyTest, ConstructionPurgesOtherVersionsOfItsOwnPrefixOnly) {
  const std::vector<std::string> kept = {
      "custom_jq_i18n_glyph_idx_777.kpz",    // another prefix
      "normal_jq_i18n_glyph_idx_42423.kpz",  // the current version
      "normal_jq_i18n_glyph_buffer_42423.kpz",
      "normal_other_777.kpz",                  // no glyph file
      "normal_jq_i18n_glyph_idx_777.kpz.bak",  // not a store file
  };
  const std::vector<std::string> purged = {
      "normal_jq_i18n_glyph_idx_777.kpz", "normal_jq_i18n_glyph_buffer_12.kpz",
      "normal_jq_i18n_metrics_777.kpz",  // the earlier naming
  };
  for (const std::string& name : kept) Touch(name);
  for (const std::string& name : purged) Touch(name);
  // Only regular files are deleted.
  ASSERT_EQ(mkdir((store_.directory() + "/normal_jq_i18n_glyph_dir_1.kpz").c_str(), 0755), 0);

  auto proxy = MakeProxy(store_.loader());
  for (const std::string& name : kept) EXPECT_TRUE(Exists(name)) << name;
  for (const std::string& name : purged) EXPECT_FALSE(Exists(name)) << name;
  EXPECT_TRUE(Exists("normal_jq_i18n_glyph_dir_1.kpz"));

  // Clearing with the files deletes every glyph file of the prefix, of any
  // version.
  Touch("normal_jq_i18n_glyph_idx_999.kpz");
  proxy->ClearAll();
  EXPECT_FALSE(Exists("normal_jq_i18n_glyph_idx_42423.kpz"));
  EXPECT_FALSE(Exists("normal_jq_i18n_glyph_idx_999.kpz"));
  EXPECT_TRUE(Exists("custom_jq_i18n_glyph_idx_777.kpz"));
  EXPECT_TRUE(Exists("normal_other_777.kpz"));
}

TEST_F(GlyphLoaderProxyTest, FlushesAreDueByCountOrAfterTenMinutes) {
  auto proxy = MakeProxy(store_.loader());
  EXPECT_FALSE(proxy->NeedsFlush());

  // Metrics: more than 64 new ones; a repeated glyph keeps its first metrics
  // and is not counted again.
  for (uint32_t c = 0; c < 64; ++c) proxy->PutMetrics(Request(1000 + c), Metrics(1.0f));
  proxy->PutMetrics(Request(1000), Metrics(50.0f));
  EXPECT_FALSE(proxy->NeedsFlush());
  glyph::GlyphMetrics metrics;
  ASSERT_TRUE(proxy->GetMetrics(Request(1000), &metrics));
  EXPECT_EQ(metrics.values[0], 1.0f);
  proxy->PutMetrics(Request(2000), Metrics(1.0f));
  EXPECT_TRUE(proxy->NeedsFlush());
  proxy->Flush();
  EXPECT_FALSE(proxy->NeedsFlush());
  ASSERT_EQ(store_.loader()->batches.size(), 1u);
  EXPECT_EQ(store_.loader()->batches[0], std::make_pair(proxy->GetIndexFileName(), size_t{65}));

  // Bitmaps: more than 15 pending.
  for (uint32_t c = 0; c < 15; ++c) proxy->PutRaster(Request(3000 + c), Bitmap(2, 2));
  EXPECT_FALSE(proxy->NeedsFlush());
  proxy->PutRaster(Request(4000), Bitmap(2, 2));
  EXPECT_TRUE(proxy->NeedsFlush());
  store_.loader()->batches.clear();
  proxy->Flush();
  EXPECT_FALSE(proxy->NeedsFlush());
  EXPECT_EQ(store_.loader()->batches, (std::vector<std::pair<std::string, size_t>>{{proxy->GetBufferFileName(), 16},
                                                                                   {proxy->GetIndexFileName(), 16}}));

  // Ten minutes: the bitmap flush time moves only when keys were taken, so
  // with nothing pending the flush stays due.
  glyph_test::g_now += kGlyphFlushIntervalSec - 1;
  EXPECT_FALSE(proxy->NeedsFlush());
  glyph_test::g_now += 1;
  EXPECT_TRUE(proxy->NeedsFlush());
  proxy->Flush();
  EXPECT_TRUE(proxy->NeedsFlush());
}

TEST_F(GlyphLoaderProxyTest, AFailedWriteClearsTheProxyAndItsFiles) {
  auto proxy = MakeProxy(store_.loader());
  StoreOneOfEach(proxy.get());
  ASSERT_EQ(Files().size(), 2u);
  store_.loader()->failWrites = true;
  store_.loader()->batches.clear();
  for (uint32_t c = 0; c < 16; ++c) proxy->PutRaster(Request(3000 + c), Bitmap(2, 2));
  proxy->Flush();
  EXPECT_TRUE(Files().empty());
  glyph::RasterResult result;
  EXPECT_FALSE(proxy->GetRaster(Request(3000), &result));
  ASSERT_EQ(store_.loader()->batches.size(), 1u);  // the headers were not attempted

  // Without a store: metrics to write and every bitmap flush fail the same
  // way; the caches are emptied.
  auto alone = MakeProxy(nullptr);
  alone->PutMetrics(Request('M'), Metrics(1.0f));
  alone->PutRaster(Request('B'), Bitmap(2, 2));
  glyph::GlyphMetrics metrics;
  ASSERT_TRUE(alone->GetMetrics(Request('M'), &metrics));
  ASSERT_TRUE(alone->GetRaster(Request('B'), &result));
  glyph_test::g_now += kGlyphFlushIntervalSec;
  alone->Flush();
  EXPECT_FALSE(alone->GetMetrics(Request('M'), &metrics));
  EXPECT_FALSE(alone->GetRaster(Request('B'), &result));
}

TEST_F(GlyphLoaderProxyTest, CachesKeepTheMostRecentGlyphs) {
  auto proxy = MakeProxy(nullptr);
  for (uint32_t c = 0; c <= kGlyphMetricsCacheCapacity; ++c) proxy->PutMetrics(Request(c), Metrics(1.0f));
  glyph::GlyphMetrics metrics;
  EXPECT_FALSE(proxy->GetMetrics(Request(0), &metrics));  // the least recently used
  EXPECT_TRUE(proxy->GetMetrics(Request(1), &metrics));
  EXPECT_TRUE(proxy->GetMetrics(Request(kGlyphMetricsCacheCapacity), &metrics));
}

TEST_F(GlyphLoaderProxyTest, BitmapsAreKeptUpToAMegapixel) {
  auto proxy = MakeProxy(store_.loader());
  struct Case {
    int32_t width;
    int32_t height;
    bool kept;
  } cases[] = {{1024, 1024, true}, {1024, 1025, false}, {65536, 1, false}, {1, 65535, true}, {0, 5, false}};
  uint32_t c = 100;
  for (const Case& k : cases) {
    ++c;
    proxy->PutRaster(Request(c), Bitmap(k.width, k.height));
    glyph::RasterResult result;
    EXPECT_EQ(proxy->GetRaster(Request(c), &result), k.kept) << k.width << "x" << k.height;
  }
  // Glyph sizes the key cannot hold are never kept.
  proxy->PutRaster(Request('X', 300.0f), Bitmap(2, 2));
  glyph::RasterResult result;
  EXPECT_FALSE(proxy->GetRaster(Request('X', 300.0f), &result));
  EXPECT_FALSE(proxy->GetRaster(Request('X', 44.0f), &result));
}

TEST_F(GlyphLoaderProxyTest, PreloadedGlyphsAnswerAfterTheCaches) {
  auto proxy = MakeProxy(store_.loader());
  std::vector<glyph::GlyphLoadRequest> requests = {Request('a'), Request('b'), Request('c')};
  requests[1].skip = true;
  std::vector<glyph::MetricsResult> metrics(3);
  for (int32_t i = 0; i < 3; ++i) {
    metrics[static_cast<size_t>(i)].requestIndex = i;
    metrics[static_cast<size_t>(i)].metrics = Metrics(static_cast<float>(i));
  }
  metrics.push_back(glyph::MetricsResult{7, Metrics(0.0f)});  // names no request
  proxy->PreloadMetrics(requests, metrics);
  EXPECT_TRUE(proxy->HasPreloadedMetrics(Request('a')));
  EXPECT_FALSE(proxy->HasPreloadedMetrics(Request('b')));  // skipped
  glyph::GlyphMetrics out;
  ASSERT_TRUE(proxy->GetMetrics(Request('c'), &out));
  EXPECT_EQ(out.values[0], 2.0f);

  std::vector<glyph::RasterResult> rasters = {Bitmap(2, 2, 1), Bitmap(0, 0), Bitmap(1, 3, 5)};
  rasters[0].requestIndex = 0;
  rasters[1].requestIndex = 1;
  rasters[2].requestIndex = 2;
  proxy->PreloadRasters(requests, rasters);
  EXPECT_TRUE(proxy->HasPreloadedRaster(Request('a')));
  EXPECT_FALSE(proxy->HasPreloadedRaster(Request('b')));  // no pixels
  glyph::RasterResult result;
  ASSERT_TRUE(proxy->GetPreloadedRaster(Request('c'), &result));
  EXPECT_EQ(result.raster->height(), 3);
  ASSERT_TRUE(proxy->GetRaster(Request('a'), &result));
  EXPECT_EQ(result.raster->width(), 2);

  // Clearing keeps the preloaded glyphs.
  proxy->ClearAll();
  EXPECT_TRUE(proxy->GetRaster(Request('a'), &result));
  EXPECT_TRUE(proxy->GetMetrics(Request('a'), &out));

  // The batch store honours the skip flag too.
  proxy->PutMetricsBatch(requests, metrics);
  proxy->Clear(false);
  EXPECT_TRUE(proxy->GetPreloadedMetrics(Request('c'), &out));
}

}  // namespace
}  // namespace maco
