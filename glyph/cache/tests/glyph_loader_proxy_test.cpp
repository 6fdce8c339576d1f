/*
 * Exercises CZvGlyphLoaderProxy against real store files in a scratch directory, from storing
 * glyphs through flushing to reading them back, including damaged files, failed writes and
 * capacity limits. The proxy answers from its memory caches before it looks in the files, so tests
 * of the file path first call Clear(false) or make a new proxy. Time comes from the shared counter
 * g_now through FakeNow; tests move it forward to make a flush due. The counting loader records
 * each batch as a file name and entry count, and can be told to fail writes.
 */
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
#include "qtk/codec/data_block.h"

namespace maco {
namespace {

using glyph_test::Bitmap;
using glyph_test::FakeNow;
using glyph_test::Metrics;
using glyph_test::Request;

// The proxy appends the record revision 4, so this shows up as "42424" in its version and file
// names.
constexpr char kVersion[] = "4242";

class GlyphLoaderProxyTest : public ::testing::Test {
 protected:
  // Making a proxy has an effect on disk: its constructor deletes outdated glyph files of the same
  // prefix. Proxies made with the same loader and prefix share their files, and a null loader
  // gives a proxy that works from memory alone.
  std::unique_ptr<CZvGlyphLoaderProxy> MakeProxy(fsdata::IRuntimeCacheLoader* loader, const char* prefix = "normal_") {
    return std::make_unique<CZvGlyphLoaderProxy>(kVersion, loader, prefix, FakeNow);
  }
  // Sorted, so that comparisons do not depend on the order in which the directory is listed.
  std::vector<std::string> Files() {
    std::vector<std::string> names = ListGlyphStoreFiles(store_.directory());
    std::sort(names.begin(), names.end());
    return names;
  }
  // An empty file is enough where only the name decides whether it is kept.
  void Touch(const std::string& name) {
    FILE* f = fopen((store_.directory() + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
  }
  // True for directories as well as files; the purge test relies on this.
  bool Exists(const std::string& name) {
    struct stat info;
    return stat((store_.directory() + "/" + name).c_str(), &info) == 0;
  }
  // Writes a blob straight into one of the store's files.
  void Overwrite(const std::string& file, uint64_t key, const std::vector<uint8_t>& bytes) {
    veld::TileDataBuffer buffer;
    // The buffer only borrows the vector's memory, so it is not freed here; the cast is needed
    // because the field is not const.
    buffer.data = const_cast<uint8_t*>(bytes.data());
    buffer.size = static_cast<int32_t>(bytes.size());
    ASSERT_TRUE(store_.loader()->addBlobData(kGlyphStoreDataType, file, key, buffer));
    ASSERT_TRUE(store_.loader()->flushBlobData(kGlyphStoreDataType, file));
  }
  // Encodes the header properly, so it decodes again and only its field values can be at fault.
  // The proxy does not see the change while it still has the bitmap in memory.
  void OverwriteHeader(const std::string& file, uint64_t key, const GlyphBitmapHeader& header) {
    vitrel::DataBlock record;
    ASSERT_TRUE(EncodeGlyphBitmapHeader(header, &record));
    const uint8_t* data = static_cast<const uint8_t*>(record.data());
    Overwrite(file, key, std::vector<uint8_t>(data, data + record.size()));
  }
  // Stores metrics of 'M' and a 3x2 bitmap of 'B' and flushes them.
  void StoreOneOfEach(CZvGlyphLoaderProxy* proxy) {
    proxy->putGlyphMetrics(Request('M'), Metrics(10.0f));
    glyph::GlyphRasterData bitmap = Bitmap(3, 2, 9);
    proxy->putGlyphRaster(Request('B'), bitmap);
    // One metrics record and one bitmap are far below the count limits of 64 and 15, so only the
    // elapsed interval can make this flush due.
    glyph_test::g_now += kGlyphFlushIntervalSec;
    ASSERT_TRUE(proxy->NeedsFlush());
    proxy->Flush();
  }

  glyph_test::ScratchStore store_;
};

TEST_F(GlyphLoaderProxyTest, MetricsAndBitmapsRoundTripThroughTheStoreFiles) {
  auto writer = MakeProxy(store_.loader());
  EXPECT_EQ(writer->GetVersion(), "42424");
  EXPECT_EQ(writer->GetIndexFileName(), "normal_jq_i18n_glyph_idx_42424.kpz");
  EXPECT_EQ(writer->GetBufferFileName(), "normal_jq_i18n_glyph_buffer_42424.kpz");
  StoreOneOfEach(writer.get());
  // The writer goes first, so what the reader finds can only come from the files.
  writer.reset();
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"normal_jq_i18n_glyph_buffer_42424.kpz", "normal_jq_i18n_glyph_idx_42424.kpz"}));

  // A new proxy (empty caches) finds both in the files.
  auto reader = MakeProxy(store_.loader());
  glyph::GlyphMetrics metrics;
  ASSERT_TRUE(reader->getGlyphMetrics(Request('M'), metrics));
  // Metrics(10.0f) fills the six values upwards from 10. The last four are stored in 1/64 pixel,
  // so 12.0 is kept as 768 and comes back exactly, which allows the comparison without a
  // tolerance.
  const float expected[6] = {10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(glyph_test::Values(metrics)[i], expected[i]) << i;
  EXPECT_FALSE(reader->getGlyphMetrics(Request('N'), metrics));

  glyph::GlyphDataRequest request = Request('B');
  request.drawingMode = 0;
  glyph::GlyphRasterData result;
  ASSERT_TRUE(reader->getGlyphRaster(request, result));
  ASSERT_NE(result.bitmap, nullptr);
  glyph::GlyphRasterData original = Bitmap(3, 2, 9);
  EXPECT_EQ(result.bitmap->width(), 3);
  EXPECT_EQ(result.bitmap->height(), 2);
  EXPECT_EQ(glyph_test::Bytes(result), glyph_test::Bytes(original));
  EXPECT_EQ(result.rasterType, glyph::kRasterTypeBitmap);
  // The drawing mode is part of the raster key, so the same character in another mode is another
  // bitmap.
  glyph::GlyphDataRequest otherMode = request;
  otherMode.drawingMode = 1;
  EXPECT_FALSE(reader->getGlyphRaster(otherMode, result));
  // Neither a distance field nor an emoji shares the plain bitmap's key, nor
  // does the glyph's metrics record.
  glyph::GlyphDataRequest field = request;
  field.distanceField = 1;
  EXPECT_FALSE(reader->getGlyphRaster(field, result));
  glyph::GlyphDataRequest emoji = request;
  emoji.emoji = 1;
  EXPECT_FALSE(reader->getGlyphRaster(emoji, result));
  // Only metrics were stored for 'M'. Asking for its bitmap has to be a plain miss: had it been
  // taken for damage, both files would be gone at the next check.
  EXPECT_FALSE(reader->getGlyphRaster(Request('M'), result));
  EXPECT_EQ(Files().size(), 2u);  // and nothing read as damage

  // What was read is not written again, and a stored bitmap is not stored
  // again.
  store_.loader()->batches.clear();
  // The bytes differ from the stored ones on purpose. The glyph was already read from the files,
  // so this put must be ignored and leave nothing pending, even after the interval has passed.
  reader->putGlyphRaster(request, Bitmap(3, 2, 50));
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

  // The stored header describes 3x2, that is 6 bytes, with their checksum. Five bytes fail on the
  // length; six zero bytes pass the length check and fail only on the checksum.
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
    // Stored anew in each pass, because a pass ends with the files deleted.
    StoreOneOfEach(proxy.get());
    Overwrite(proxy->GetBufferFileName(), key, c.bytes);
    glyph::GlyphMetrics metrics;
    ASSERT_TRUE(proxy->getGlyphMetrics(Request('M'), metrics));  // cached
    glyph::GlyphRasterData result;
    // Only the store has the bitmap once the memory is cleared.
    proxy->Clear(false);
    // Damage in one bitmap costs the whole store: the lookup fails, both files are deleted and the
    // cached metrics go with them.
    EXPECT_FALSE(proxy->getGlyphRaster(Request('B'), result));
    EXPECT_EQ(result.bitmap, nullptr);
    EXPECT_TRUE(Files().empty());
    EXPECT_FALSE(proxy->getGlyphMetrics(Request('M'), metrics));  // caches emptied, files gone
  }
}

// A header that does not describe width x height bytes of a bitmap the
// engine can take is damage too: the bytes are never handed out.
TEST_F(GlyphLoaderProxyTest, StoredHeadersAreCheckedBeforeTheirBytesAreUsed) {
  uint64_t key = 0;
  ASSERT_TRUE(GlyphRasterKey(Request('B'), &key));
  const std::vector<uint8_t> sixBytes = {1, 2, 3, 4, 5, 6};
  // Computed over the very bytes that are stored, so a case using it cannot be rejected for its
  // checksum.
  const uint32_t sixCrc = qtk::Crc32(sixBytes.data(), 6);
  // Each case breaks a different rule. 3x3 needs 9 bytes but claims 6; 6x0 agrees with its length
  // of 0, so only the zero side can reject it; 1024x1025 agrees with its length of 1049600 and
  // fails only on the limit of 1048576 pixels; the last case is right in everything but the
  // reserved value.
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
    // Without this the bitmap would be answered from memory and the overwritten records would
    // never be read.
    proxy->Clear(false);
    Overwrite(proxy->GetBufferFileName(), key, sixBytes);
    OverwriteHeader(proxy->GetIndexFileName(), key, c.header);
    glyph::GlyphRasterData result;
    EXPECT_FALSE(proxy->getGlyphRaster(Request('B'), result));
    EXPECT_EQ(result.bitmap, nullptr);
    EXPECT_TRUE(Files().empty());
  }

  // A header blob without the tag reads as missing and deletes nothing.
  auto proxy = MakeProxy(store_.loader());
  StoreOneOfEach(proxy.get());
  proxy->Clear(false);
  // The two outcomes differ: a header that decodes but breaks a rule deletes both files, while one
  // that cannot be decoded is a plain miss.
  Overwrite(proxy->GetIndexFileName(), key, {0x95, 3, 2, 0, 0, 6});
  glyph::GlyphRasterData result;
  EXPECT_FALSE(proxy->getGlyphRaster(Request('B'), result));
  EXPECT_EQ(Files().size(), 2u);
}

TEST_F(GlyphLoaderProxyTest, ConstructionPurgesOtherVersionsOfItsOwnPrefixOnly) {
  const std::vector<std::string> kept = {
      "custom_jq_i18n_glyph_idx_777.kpz",    // another prefix
      "normal_jq_i18n_glyph_idx_42424.kpz",  // the current version
      "normal_jq_i18n_glyph_buffer_42424.kpz",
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

  // Construction alone does the purge; no lookup or flush is needed.
  auto proxy = MakeProxy(store_.loader());
  for (const std::string& name : kept) EXPECT_TRUE(Exists(name)) << name;
  for (const std::string& name : purged) EXPECT_FALSE(Exists(name)) << name;
  EXPECT_TRUE(Exists("normal_jq_i18n_glyph_dir_1.kpz"));

  // Clearing with the files deletes every glyph file of the prefix, of any
  // version.
  Touch("normal_jq_i18n_glyph_idx_999.kpz");
  // Unlike construction, this spares not even the current version. Other prefixes and names
  // without the glyph marker stay.
  proxy->clear();
  EXPECT_FALSE(Exists("normal_jq_i18n_glyph_idx_42424.kpz"));
  EXPECT_FALSE(Exists("normal_jq_i18n_glyph_idx_999.kpz"));
  EXPECT_TRUE(Exists("custom_jq_i18n_glyph_idx_777.kpz"));
  EXPECT_TRUE(Exists("normal_other_777.kpz"));
}

TEST_F(GlyphLoaderProxyTest, FlushesAreDueByCountOrAfterTenMinutes) {
  auto proxy = MakeProxy(store_.loader());
  EXPECT_FALSE(proxy->NeedsFlush());

  // Metrics: more than 64 new ones; a repeated glyph keeps its first metrics
  // and is not counted again.
  for (uint32_t c = 0; c < 64; ++c) proxy->putGlyphMetrics(Request(1000 + c), Metrics(1.0f));
  proxy->putGlyphMetrics(Request(1000), Metrics(50.0f));
  EXPECT_FALSE(proxy->NeedsFlush());
  glyph::GlyphMetrics metrics;
  ASSERT_TRUE(proxy->getGlyphMetrics(Request(1000), metrics));
  // Still 1 and not 50: the second put for the same glyph was dropped.
  EXPECT_EQ(metrics.w, 1.0f);
  proxy->putGlyphMetrics(Request(2000), Metrics(1.0f));
  EXPECT_TRUE(proxy->NeedsFlush());
  proxy->Flush();
  EXPECT_FALSE(proxy->NeedsFlush());
  ASSERT_EQ(store_.loader()->batches.size(), 1u);
  // One batch with 65 entries, into the index file only, since metrics have no bytes in the bitmap
  // file.
  EXPECT_EQ(store_.loader()->batches[0], std::make_pair(proxy->GetIndexFileName(), size_t{65}));

  // Bitmaps: more than 15 pending.
  for (uint32_t c = 0; c < 15; ++c) proxy->putGlyphRaster(Request(3000 + c), Bitmap(2, 2));
  EXPECT_FALSE(proxy->NeedsFlush());
  proxy->putGlyphRaster(Request(4000), Bitmap(2, 2));
  EXPECT_TRUE(proxy->NeedsFlush());
  store_.loader()->batches.clear();
  proxy->Flush();
  EXPECT_FALSE(proxy->NeedsFlush());
  // The order matters as much as the counts: bytes go in before the headers that describe them, so
  // a write that stops in between leaves no header without its bytes.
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
  // Sixteen bitmaps make the flush due by count, so the clock need not move.
  for (uint32_t c = 0; c < 16; ++c) proxy->putGlyphRaster(Request(3000 + c), Bitmap(2, 2));
  proxy->Flush();
  EXPECT_TRUE(Files().empty());
  glyph::GlyphRasterData result;
  EXPECT_FALSE(proxy->getGlyphRaster(Request(3000), result));
  // The loader records a batch even when it fails it. The single entry is the bitmap bytes; their
  // failure ends the flush before the headers.
  ASSERT_EQ(store_.loader()->batches.size(), 1u);  // the headers were not attempted

  // Without a store: metrics to write and every bitmap flush fail the same
  // way; the caches are emptied.
  auto alone = MakeProxy(nullptr);
  alone->putGlyphMetrics(Request('M'), Metrics(1.0f));
  alone->putGlyphRaster(Request('B'), Bitmap(2, 2));
  glyph::GlyphMetrics metrics;
  ASSERT_TRUE(alone->getGlyphMetrics(Request('M'), metrics));
  ASSERT_TRUE(alone->getGlyphRaster(Request('B'), result));
  glyph_test::g_now += kGlyphFlushIntervalSec;
  alone->Flush();
  EXPECT_FALSE(alone->getGlyphMetrics(Request('M'), metrics));
  EXPECT_FALSE(alone->getGlyphRaster(Request('B'), result));
}

TEST_F(GlyphLoaderProxyTest, CachesKeepTheMostRecentGlyphs) {
  auto proxy = MakeProxy(nullptr);
  // The bound is inclusive: characters 0 to 5000 make 5001 entries for a capacity of 5000, so
  // exactly one has to go.
  for (uint32_t c = 0; c <= kGlyphMetricsCacheCapacity; ++c) proxy->putGlyphMetrics(Request(c), Metrics(1.0f));
  glyph::GlyphMetrics metrics;
  // The proxy has no store, so an evicted glyph cannot come back from a file and hide the
  // eviction.
  EXPECT_FALSE(proxy->getGlyphMetrics(Request(0), metrics));  // the least recently used
  EXPECT_TRUE(proxy->getGlyphMetrics(Request(1), metrics));
  EXPECT_TRUE(proxy->getGlyphMetrics(Request(kGlyphMetricsCacheCapacity), metrics));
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
    // Each case takes a new character, because a glyph already stored would keep its first bitmap.
    ++c;
    proxy->putGlyphRaster(Request(c), Bitmap(k.width, k.height));
    glyph::GlyphRasterData result;
    EXPECT_EQ(proxy->getGlyphRaster(Request(c), result), k.kept) << k.width << "x" << k.height;
  }
  // Glyph sizes the key cannot hold are never kept.
  proxy->putGlyphRaster(Request('X', 300.0f), Bitmap(2, 2));
  glyph::GlyphRasterData result;
  EXPECT_FALSE(proxy->getGlyphRaster(Request('X', 300.0f), result));
  // The key has eight bits for the size, and 300 & 0xFF is 44. A size cut to fit would make the
  // bitmap turn up here, under a glyph of size 44.
  EXPECT_FALSE(proxy->getGlyphRaster(Request('X', 44.0f), result));
}

TEST_F(GlyphLoaderProxyTest, PreloadedGlyphsAnswerAfterTheCaches) {
  auto proxy = MakeProxy(store_.loader());
  std::vector<glyph::GlyphDataRequest> requests = {Request('a'), Request('b'), Request('c')};
  requests[1].emoji = 1;
  std::vector<glyph::GlyphMetrics> metrics(3);
  for (uint32_t i = 0; i < 3; ++i) {
    metrics[i] = Metrics(static_cast<float>(i));
    // The index ties an entry to its request; the position in the list does not count.
    metrics[i].index = i;
  }
  metrics.push_back(Metrics(0.0f));
  // There are three requests, so an entry with index 7 has to be passed over instead of reading
  // beyond the list.
  metrics.back().index = 7;  // names no request
  proxy->putPreloadedGlyphMetrics(requests, metrics);
  EXPECT_TRUE(proxy->hasGlyphMetrics(Request('a')));
  EXPECT_FALSE(proxy->hasGlyphMetrics(Request('b')));  // emoji: skipped
  glyph::GlyphMetrics out;
  ASSERT_TRUE(proxy->getGlyphMetrics(Request('c'), out));
  // The value 2 belongs to the entry with index 2, which shows that skipping the emoji at index 1
  // did not shift the later ones.
  EXPECT_EQ(out.w, 2.0f);

  std::vector<glyph::GlyphRasterData> rasters = {Bitmap(2, 2, 1), Bitmap(0, 0), Bitmap(1, 3, 5)};
  rasters[0].index = 0;
  rasters[1].index = 1;
  rasters[2].index = 2;
  proxy->putPreloadedGlyphRasters(requests, rasters);
  EXPECT_TRUE(proxy->hasGlyphRaster(Request('a')));
  EXPECT_FALSE(proxy->hasGlyphRaster(Request('b')));  // emoji, and no pixels
  glyph::GlyphRasterData result;
  ASSERT_TRUE(proxy->findGlyphRaster(Request('c'), result));
  EXPECT_EQ(result.bitmap->height(), 3);
  ASSERT_TRUE(proxy->getGlyphRaster(Request('a'), result));
  EXPECT_EQ(result.bitmap->width(), 2);

  // Clearing keeps the preloaded glyphs.
  proxy->clear();
  // This clear also deleted the store files, so the preloaded set is the only place left that can
  // answer.
  EXPECT_TRUE(proxy->getGlyphRaster(Request('a'), result));
  EXPECT_TRUE(proxy->getGlyphMetrics(Request('a'), out));

  // The batch store skips emoji requests too.
  proxy->putGlyphMetricsBatch(requests, metrics);
  proxy->Clear(false);
  // The batch was never flushed and Clear(false) emptied the cache, so the answer for 'c' again
  // comes from the preloaded metrics.
  EXPECT_TRUE(proxy->findGlyphMetrics(Request('c'), out));
}

}  // namespace
}  // namespace maco
