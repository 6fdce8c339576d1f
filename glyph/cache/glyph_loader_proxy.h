// The map core's font loader proxy: keeps the glyph metrics and bitmaps
// that the glyph engine loaded from the host renderer in memory caches and
// persists them in the two glyph store files of its store prefix and version
// (glyph/cache/glyph_store.h), so that the next start finds them on disk.
//
// Metrics are written in batches once more than 64 are new or ten minutes
// passed, bitmaps once more than 15 are pending or ten minutes passed
// (Flush). A bitmap whose stored bytes do not match their header (length,
// CRC-32, or a header that describes no usable bitmap) clears the proxy and
// deletes its files, so that the store is rebuilt from the host renderer.
//
// Threads: the glyph engine calls from its layout and atlas threads, the
// label IO task flushes, the view's cache handling clears. Each cache locks
// itself, counters are atomics, the pending list has its own lock, and each
// store file has a read-write lock; no cache lock is held while a file is
// read or written. A bitmap flush holds both file locks from the bytes to
// their headers and a stored bitmap is read under both, so a clear (which
// deletes the files under both) never falls between a header and its bytes.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

#include "glyph/cache/glyph_lru_cache.h"
#include "glyph/cache/glyph_requests.h"
#include "glyph/cache/glyph_store.h"
#include "glyph/cache/glyph_store_constants.h"
#include "render/base/ref_counted.h"

namespace fsdata {
class IRuntimeCacheLoader;
}  // namespace fsdata

namespace maco {

// The metrics of one glyph: w, h, l, t, ad, ld.
struct GlyphMetricsEntry : public vitrel::RefCounted {
  uint64_t key = 0;
  int64_t createdSec = 0;
  float values[kGlyphStoredMetricsCount] = {};
  std::atomic<bool> saved{false};  // in the index file (or being written)
};

// One glyph bitmap, one byte per pixel, rows back to back.
struct GlyphRasterEntry : public vitrel::RefCounted {
  std::vector<uint8_t> bytes;
  uint32_t length = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t crc = 0;
  uint64_t key = 0;
  int32_t reserved = 0;
};

// Wall-clock seconds (GetCurrentTimeSec unless a test gives its own).
using GlyphClock = int64_t (*)();

class CZvGlyphLoaderProxy : public glyph::FontLoaderProxy {
 public:
  // `version` is the font's version text (GlyphFontVersionText); the record
  // revision is appended to it. `loader` (not owned, may be null: nothing is
  // read and every write fails) is the runtime cache store. Deletes the
  // outdated glyph files of `spName`.
  CZvGlyphLoaderProxy(const std::string& version, fsdata::IRuntimeCacheLoader* loader, const std::string& spName,
                      GlyphClock clock = nullptr);
  // Writes nothing: what was not flushed is lost.
  ~CZvGlyphLoaderProxy() override;
  CZvGlyphLoaderProxy(const CZvGlyphLoaderProxy&) = delete;
  CZvGlyphLoaderProxy& operator=(const CZvGlyphLoaderProxy&) = delete;

  // glyph::FontLoaderProxy. Requests are keyed by the font size truncated,
  // the style code and the glyph key; bitmaps also by drawing mode (4 for
  // emoji) and by whether they are distance fields.
  bool getGlyphMetrics(const glyph::GlyphDataRequest& request, glyph::GlyphMetrics& metrics) override;
  // Keeps the metrics already cached under the glyph's key.
  void putGlyphMetrics(const glyph::GlyphDataRequest& request, const glyph::GlyphMetrics& metrics) override;
  // Answers name their request by index; emoji requests are skipped.
  void putGlyphMetricsBatch(const std::vector<glyph::GlyphDataRequest>& requests,
                            const std::vector<glyph::GlyphMetrics>& metrics) override;
  // Fills the bitmap (pixel mode 0), the drawing mode and the raster type
  // of the request.
  bool getGlyphRaster(const glyph::GlyphDataRequest& request, glyph::GlyphRasterData& raster) override;
  // Stores bitmaps that neither the cache nor the index file has, as one
  // byte per pixel; bitmaps of no pixels, of more than 1,048,576 pixels or
  // a side above 65,535 are refused.
  void putGlyphRaster(const glyph::GlyphDataRequest& request, const glyph::GlyphRasterData& raster) override;
  void putGlyphRasterBatch(const std::vector<glyph::GlyphDataRequest>& requests,
                           const std::vector<glyph::GlyphRasterData>& rasters) override;
  // Clear(true).
  void clear() override;
  // Flush; true.
  bool maintain() override;
  void putPreloadedGlyphMetrics(const std::vector<glyph::GlyphDataRequest>& requests,
                                const std::vector<glyph::GlyphMetrics>& metrics) override;
  void putPreloadedGlyphRasters(const std::vector<glyph::GlyphDataRequest>& requests,
                                const std::vector<glyph::GlyphRasterData>& rasters) override;
  bool findGlyphMetrics(const glyph::GlyphDataRequest& request, glyph::GlyphMetrics& metrics) override;
  bool findGlyphRaster(const glyph::GlyphDataRequest& request, glyph::GlyphRasterData& raster) override;
  bool hasGlyphMetrics(const glyph::GlyphDataRequest& request) override;
  bool hasGlyphRaster(const glyph::GlyphDataRequest& request) override;

  // Writes the metrics and the bitmaps that are due (NeedsFlush); a failed
  // write clears the proxy and deletes its files.
  void Flush();
  // True when Flush has work: more than 64 dirty metrics, more than 15
  // pending bitmaps, or ten minutes since the last flush of either.
  bool NeedsFlush();
  // Empties the pending list and the metrics and bitmap caches, and with
  // `deleteFiles` deletes every glyph file of the store prefix. The
  // preloaded caches, counters and flush times stay.
  void Clear(bool deleteFiles);

  const std::string& GetVersion() const { return m_version; }
  const std::string& GetIndexFileName() const { return m_indexFileName; }
  const std::string& GetBufferFileName() const { return m_bufferFileName; }

 private:
  int64_t Now() const;
  bool MetricsFlushDue(int64_t now) const;
  bool BitmapFlushDue(int64_t now);
  void FlushMetrics(int64_t now);
  void FlushBitmaps(int64_t now);
  // Stores one bitmap result under `key` (PutRaster's step for a key that
  // is stored nowhere yet).
  void StoreRaster(uint64_t key, const glyph::GlyphRasterData& raster);

  // Store files. Whoever holds both file locks takes the index lock first.
  // The record stored under `key` in the index file (the lock held while
  // reading); false when there is none.
  bool ReadIndexRecord(uint64_t key, vitrel::DataBlock* record);
  // The blob of `key` in `file` (the caller holds the file's lock).
  bool ReadStoredBlob(const std::string& file, uint64_t key, vitrel::DataBlock* blob);
  bool ReadMetrics(uint64_t key, float values[kGlyphStoredMetricsCount]);
  bool HasBitmap(uint64_t key);
  // The bitmap of `key` from the store, header and bytes read under both
  // locks: null when there is none; a bitmap that fails its checks clears
  // the proxy with its files.
  vitrel::SmartPtr<GlyphRasterEntry> ReadStoredRaster(uint64_t key);
  // Writes the headers of the bitmaps `copies` to the index file and
  // commits it (FlushBitmaps holds both locks); true when written.
  bool WriteBitmapHeaders(const std::map<uint64_t, GlyphRasterEntry>& copies);
  void PurgeOutdatedFiles();
  void DeleteStoreFiles();

  std::string m_version;
  std::shared_mutex m_bufferLock;
  std::shared_mutex m_indexLock;
  std::string m_spName;
  std::string m_indexFileName;
  std::string m_bufferFileName;
  std::atomic<bool> m_preloaded{false};
  std::atomic<int64_t> m_dirtyMetrics{0};
  std::atomic<int64_t> m_lastMetricsFlush{0};
  GlyphLruCache<GlyphMetricsEntry> m_metricsCache;
  GlyphLruCache<GlyphMetricsEntry> m_preloadedMetrics;
  GlyphLruCache<GlyphRasterEntry> m_rasterCache;
  GlyphLruCache<GlyphRasterEntry> m_preloadedRasters;
  std::shared_mutex m_pendingLock;
  std::vector<uint64_t> m_pendingRasters;
  std::atomic<int64_t> m_lastRasterFlush{0};
  fsdata::IRuntimeCacheLoader* m_loader;
  GlyphClock m_clock;
};

}  // namespace maco
