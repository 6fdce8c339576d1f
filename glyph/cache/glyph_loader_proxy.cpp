/*
 * Keeps glyph metrics and bitmaps in memory and in two store files, an index file and a bitmap
 * file. Look-ups go from the working cache to the preloaded tables and then to the store, and what
 * the store answers is put into the working cache. New glyphs are only marked or queued when they
 * are put; Flush writes them later in batches, once enough have gathered or enough time has
 * passed. A failed write or a damaged bitmap makes the proxy delete its files and start afresh.
 * Where both file locks are needed, the index lock is taken first.
 */
#include "glyph/cache/glyph_loader_proxy.h"

#include <stdlib.h>
#include <string.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "glyph/text/glyph_log.h"
#include "map_data/loader/map_data_loader.h"
#include "map_data/loader/runtime_cache_loader.h"
#include "map_data/loader/tile_data_buffer.h"
#include "qtk/checksum.h"
#include "qtk/codec/data_block.h"
#include "render/base/current_time.h"
#include "render/base/log.h"

namespace maco {

namespace {

bool GlyphNameContains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A blob the store handed out (malloc'ed, the caller's) as a block that
// frees it.
void TakeBlob(veld::TileDataBuffer* blob, vitrel::DataBlock* block) {
  // The blob is emptied first, so that the bytes have one owner from here on: the block, or this
  // function until it frees them. A negative size counts as 0, and a block that refuses the bytes
  // leaves them to be freed here.
  void* bytes = blob->data;
  uint32_t size = blob->size > 0 ? static_cast<uint32_t>(blob->size) : 0;
  blob->data = nullptr;
  blob->size = 0;
  if (bytes == nullptr) return;
  if (size == 0 || !block->SetData(bytes, size, vitrel::kDataBlockTakeOver)) free(bytes);
}

// The slot order is the order of the stored record and has to mirror CopyMetricsIn; changing one
// alone would swap values in records already written. Other members of the metrics, such as the
// batch index, are left as they were.
void CopyMetricsOut(const GlyphMetricsEntry& entry, glyph::GlyphMetrics* metrics) {
  metrics->w = entry.values[0];
  metrics->h = entry.values[1];
  metrics->l = entry.values[2];
  metrics->t = entry.values[3];
  metrics->ad = entry.values[4];
  metrics->ld = entry.values[5];
}

void CopyMetricsIn(const glyph::GlyphMetrics& metrics, float values[kGlyphStoredMetricsCount]) {
  values[0] = metrics.w;
  values[1] = metrics.h;
  values[2] = metrics.l;
  values[3] = metrics.t;
  values[4] = metrics.ad;
  values[5] = metrics.ld;
}

vitrel::SmartPtr<GlyphMetricsEntry> NewMetricsEntry(const glyph::GlyphMetrics& metrics, uint64_t key, int64_t now,
                                                    bool saved) {
  vitrel::SmartPtr<GlyphMetricsEntry> entry = vitrel::MakeSmart<GlyphMetricsEntry>();
  entry->key = key;
  entry->createdSec = now;
  CopyMetricsIn(metrics, entry->values);
  // FlushMetrics writes only entries whose mark is false. Relaxed order is enough because no other
  // thread can see the entry yet.
  entry->saved.store(saved, std::memory_order_relaxed);
  return entry;
}

// The raster's bitmap as one byte per pixel with rows of its width, or null
// when it has none or is refused (no pixels, too many, a side too long).
vitrel::SmartPtr<GlyphRasterEntry> NewRasterEntry(const glyph::GlyphRasterData& raster, uint64_t key) {
  const glyph::GlyphBitmap* bitmap = raster.bitmap.Get();
  if (bitmap == nullptr || !bitmap->hasData()) return nullptr;
  const int32_t width = bitmap->width();
  const int32_t height = bitmap->height();
  // Both sides are checked before they are narrowed to 16 bits below, and the signs before the
  // casts to unsigned, which would turn -1 into a huge side.
  if (width <= 0 || height <= 0 || static_cast<uint32_t>(width) > kGlyphMaxBitmapSide ||
      static_cast<uint32_t>(height) > kGlyphMaxBitmapSide) {
    return nullptr;
  }
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (pixels > kGlyphMaxBitmapPixels) return nullptr;
  vitrel::SmartPtr<GlyphRasterEntry> entry = vitrel::MakeSmart<GlyphRasterEntry>();
  entry->bytes.assign(static_cast<size_t>(pixels), 0);
  // Rows are packed without padding, the stride being the width: a 20 x 24 glyph takes 480 bytes,
  // and length is 480 too. The checksum below covers just these packed bytes and is compared again
  // when the bitmap is read back from the store.
  bitmap->convertPixels(entry->bytes.data(), width, height, width, glyph::kPixelModeCoverage, 0, 0);
  entry->length = static_cast<uint32_t>(pixels);
  entry->width = static_cast<uint16_t>(width);
  entry->height = static_cast<uint16_t>(height);
  entry->crc = qtk::Crc32(entry->bytes.data(), entry->length);
  entry->key = key;
  entry->reserved = 0;
  return entry;
}

// Fills `raster` from a cached bitmap; false when the bitmap has no width
// or height.
bool FillRaster(const GlyphRasterEntry& entry, const glyph::GlyphDataRequest& request, glyph::GlyphRasterData* raster) {
  if (entry.width == 0 || entry.height == 0) return false;
  vitrel::SmartPtr<glyph::GlyphBitmap> bitmap = vitrel::MakeSmart<glyph::GlyphBitmap>();
  if (!bitmap->setData(entry.bytes.data(), entry.length, entry.width, entry.height, glyph::kPixelModeCoverage)) {
    return false;
  }
  raster->bitmap = bitmap;
  raster->drawingMode = request.drawingMode;
  // The raster type is not kept with the cached bitmap; it is taken from the request, as is the
  // drawing mode.
  raster->rasterType = request.distanceField != 0 ? glyph::kRasterTypeDistanceField : glyph::kRasterTypeBitmap;
  return true;
}

// The request a batch answer names, or null (an index outside the batch,
// or an emoji request, which the batch stores skip).
const glyph::GlyphDataRequest* BatchRequest(const std::vector<glyph::GlyphDataRequest>& requests, uint32_t index) {
  // The answers carry the index of their request, so they may come in another order or be fewer
  // than the requests. The returned pointer points into the vector and lasts only as long as it
  // does.
  if (index >= requests.size()) return nullptr;
  const glyph::GlyphDataRequest& request = requests[index];
  return request.emoji != 0 ? nullptr : &request;
}

}  // namespace

CZvGlyphLoaderProxy::CZvGlyphLoaderProxy(const std::string& version, fsdata::IRuntimeCacheLoader* loader,
                                         const std::string& spName, GlyphClock clock)
    : m_spName(spName),
      m_metricsCache(kGlyphMetricsCacheCapacity),
      m_preloadedMetrics(kGlyphPreloadedMetricsCapacity),
      m_rasterCache(kGlyphRasterCacheCapacity),
      m_preloadedRasters(kGlyphPreloadedRasterCapacity),
      m_loader(loader),
      m_clock(clock != nullptr ? clock : GetCurrentTimeSec) {
  const int64_t now = Now();
  // Both flush intervals start at construction, so the first flush by time is due one full
  // interval later.
  m_lastRasterFlush.store(now);
  m_lastMetricsFlush.store(now);
  m_version = version;
  VITREL_LOGI(glyph::kGlyphLogTagLabel, "[this=%p]created spName %s version %s\n", static_cast<void*>(this),
              m_spName.c_str(), m_version.c_str());
  // The record revision becomes part of the version, so that a change of the record layout makes
  // older files count as outdated: a version "v5" with revision 2 gives "v52". It must be appended
  // before the purge and the file names below, which both use the result.
  m_version += std::to_string(kGlyphRecordRevision);
  PurgeOutdatedFiles();
  m_indexFileName = GlyphIndexFileName(m_spName, m_version);
  m_bufferFileName = GlyphBitmapFileName(m_spName, m_version);
}

CZvGlyphLoaderProxy::~CZvGlyphLoaderProxy() {
  VITREL_LOGI(glyph::kGlyphLogTagLabel, "[this=%p]destructed\n", static_cast<void*>(this));
  // Only memory is released: glyphs still waiting for a flush are not written, and the store files
  // stay.
  m_metricsCache.Clear();
  m_preloadedMetrics.Clear();
  m_rasterCache.Clear();
  m_preloadedRasters.Clear();
}

int64_t CZvGlyphLoaderProxy::Now() const { return m_clock(); }

// ---------------------------------------------------------------------------
// Metrics

bool CZvGlyphLoaderProxy::getGlyphMetrics(const glyph::GlyphDataRequest& request, glyph::GlyphMetrics& metrics) {
  uint64_t key = 0;
  if (!GlyphMetricsKey(request, &key)) return false;
  if (vitrel::SmartPtr<GlyphMetricsEntry> cached = m_metricsCache.Find(key)) {
    CopyMetricsOut(*cached, &metrics);
    return true;
  }
  // The flag spares the search in the preloaded tables until a batch has been put there. A hit is
  // not copied to the working cache, so it is not written to the store by a later flush.
  if (m_preloaded.load()) {
    if (vitrel::SmartPtr<GlyphMetricsEntry> preloaded = m_preloadedMetrics.Find(key)) {
      CopyMetricsOut(*preloaded, &metrics);
      return true;
    }
  }
  float stored[kGlyphStoredMetricsCount];
  if (!ReadMetrics(key, stored)) return false;
  vitrel::SmartPtr<GlyphMetricsEntry> entry = vitrel::MakeSmart<GlyphMetricsEntry>();
  entry->key = key;
  entry->createdSec = Now();
  memcpy(entry->values, stored, sizeof(stored));
  // The values came from the store, so the entry starts out as saved; otherwise the next flush
  // would write the same record again.
  entry->saved.store(true, std::memory_order_relaxed);
  CopyMetricsOut(*entry, &metrics);
  m_metricsCache.Insert(key, entry.Get());
  m_metricsCache.Trim();
  return true;
}

void CZvGlyphLoaderProxy::putGlyphMetrics(const glyph::GlyphDataRequest& request, const glyph::GlyphMetrics& metrics) {
  uint64_t key = 0;
  if (!GlyphMetricsKey(request, &key)) return;
  // Only an insert that the cache reports as done counts towards the dirty limit that makes a
  // flush due.
  if (m_metricsCache.Insert(key, NewMetricsEntry(metrics, key, Now(), false).Get())) {
    m_metricsCache.Trim();
    m_dirtyMetrics.fetch_add(1);
  }
}

void CZvGlyphLoaderProxy::putGlyphMetricsBatch(const std::vector<glyph::GlyphDataRequest>& requests,
                                               const std::vector<glyph::GlyphMetrics>& metrics) {
  for (const glyph::GlyphMetrics& answer : metrics) {
    if (const glyph::GlyphDataRequest* request = BatchRequest(requests, answer.index)) {
      putGlyphMetrics(*request, answer);
    }
  }
}

// ---------------------------------------------------------------------------
// Bitmaps

bool CZvGlyphLoaderProxy::getGlyphRaster(const glyph::GlyphDataRequest& request, glyph::GlyphRasterData& raster) {
  uint64_t key = 0;
  if (!GlyphRasterKey(request, &key)) return false;
  vitrel::SmartPtr<GlyphRasterEntry> entry = m_rasterCache.Find(key);
  // An entry without bytes is treated as a miss, so the preloaded table and the store still get
  // their chance to answer.
  if (entry != nullptr && entry->length == 0) entry = nullptr;
  if (entry == nullptr && m_preloaded.load()) entry = m_preloadedRasters.Find(key);
  if (entry == nullptr) {
    entry = ReadStoredRaster(key);
    if (entry == nullptr) return false;
    // Trimming cannot take the bitmap away from this call, as the local smart pointer holds it
    // until FillRaster is done.
    m_rasterCache.Insert(key, entry.Get());
    m_rasterCache.Trim();
  }
  return FillRaster(*entry, request, &raster);
}

void CZvGlyphLoaderProxy::putGlyphRaster(const glyph::GlyphDataRequest& request, const glyph::GlyphRasterData& raster) {
  uint64_t key = 0;
  // The tests run from cheap to costly: the index file is read only when the cache lacks the key.
  // A bitmap that is already stored is neither cached nor queued again.
  if (!GlyphRasterKey(request, &key) || m_rasterCache.Find(key) != nullptr || HasBitmap(key)) return;
  StoreRaster(key, raster);
}

void CZvGlyphLoaderProxy::putGlyphRasterBatch(const std::vector<glyph::GlyphDataRequest>& requests,
                                              const std::vector<glyph::GlyphRasterData>& rasters) {
  // The keys neither the cache nor the index file holds, then their bitmaps.
  std::vector<std::pair<uint64_t, const glyph::GlyphRasterData*>> missing;
  for (const glyph::GlyphRasterData& raster : rasters) {
    const glyph::GlyphDataRequest* request = BatchRequest(requests, raster.index);
    uint64_t key = 0;
    if (request == nullptr || !GlyphRasterKey(*request, &key)) continue;
    if (m_rasterCache.Find(key) == nullptr) missing.emplace_back(key, &raster);
  }
  for (const auto& candidate : missing) {
    if (!HasBitmap(candidate.first)) StoreRaster(candidate.first, *candidate.second);
  }
}

void CZvGlyphLoaderProxy::StoreRaster(uint64_t key, const glyph::GlyphRasterData& raster) {
  vitrel::SmartPtr<GlyphRasterEntry> entry = NewRasterEntry(raster, key);
  if (entry == nullptr) return;
  const bool inserted = m_rasterCache.Insert(key, entry.Get());
  m_rasterCache.Trim();
  if (inserted) {
    // Only the key is queued; the pixels stay in the cache alone. If the bitmap is trimmed before
    // the next flush, FlushBitmaps finds nothing under the key and skips it.
    std::unique_lock<std::shared_mutex> guard(m_pendingLock);
    m_pendingRasters.push_back(key);
  }
}

// ---------------------------------------------------------------------------
// Preloading

void CZvGlyphLoaderProxy::putPreloadedGlyphMetrics(const std::vector<glyph::GlyphDataRequest>& requests,
                                                   const std::vector<glyph::GlyphMetrics>& metrics) {
  const int64_t now = Now();
  for (const glyph::GlyphMetrics& answer : metrics) {
    const glyph::GlyphDataRequest* request = BatchRequest(requests, answer.index);
    uint64_t key = 0;
    if (request == nullptr || !GlyphMetricsKey(*request, &key)) continue;
    // These entries are marked unsaved, but that has no effect: FlushMetrics goes through the
    // working cache only.
    if (m_preloadedMetrics.Insert(key, NewMetricsEntry(answer, key, now, false).Get())) m_preloadedMetrics.Trim();
  }
  // Set after the entries are in place, so a look-up that sees the flag also finds this batch.
  // Either kind of preload sets it for both tables, and nothing here sets it back.
  m_preloaded.store(true);
}

void CZvGlyphLoaderProxy::putPreloadedGlyphRasters(const std::vector<glyph::GlyphDataRequest>& requests,
                                                   const std::vector<glyph::GlyphRasterData>& rasters) {
  for (const glyph::GlyphRasterData& raster : rasters) {
    const glyph::GlyphDataRequest* request = BatchRequest(requests, raster.index);
    uint64_t key = 0;
    if (request == nullptr || !GlyphRasterKey(*request, &key)) continue;
    vitrel::SmartPtr<GlyphRasterEntry> entry = NewRasterEntry(raster, key);
    if (entry != nullptr && m_preloadedRasters.Insert(key, entry.Get())) m_preloadedRasters.Trim();
  }
  m_preloaded.store(true);
}

// The find and has methods ask the preloaded tables alone, without the working cache, the store or
// the m_preloaded flag. A miss here therefore does not mean that getGlyphMetrics would fail.
bool CZvGlyphLoaderProxy::findGlyphMetrics(const glyph::GlyphDataRequest& request, glyph::GlyphMetrics& metrics) {
  uint64_t key = 0;
  if (!GlyphMetricsKey(request, &key)) return false;
  vitrel::SmartPtr<GlyphMetricsEntry> entry = m_preloadedMetrics.Find(key);
  if (entry == nullptr) return false;
  CopyMetricsOut(*entry, &metrics);
  return true;
}

bool CZvGlyphLoaderProxy::findGlyphRaster(const glyph::GlyphDataRequest& request, glyph::GlyphRasterData& raster) {
  uint64_t key = 0;
  if (!GlyphRasterKey(request, &key)) return false;
  vitrel::SmartPtr<GlyphRasterEntry> entry = m_preloadedRasters.Find(key);
  return entry != nullptr && FillRaster(*entry, request, &raster);
}

bool CZvGlyphLoaderProxy::hasGlyphMetrics(const glyph::GlyphDataRequest& request) {
  uint64_t key = 0;
  return GlyphMetricsKey(request, &key) && m_preloadedMetrics.Find(key) != nullptr;
}

bool CZvGlyphLoaderProxy::hasGlyphRaster(const glyph::GlyphDataRequest& request) {
  uint64_t key = 0;
  return GlyphRasterKey(request, &key) && m_preloadedRasters.Find(key) != nullptr;
}

// ---------------------------------------------------------------------------
// Flushing and clearing

bool CZvGlyphLoaderProxy::MetricsFlushDue(int64_t now) const {
  // The count has to exceed its limit, while the interval is inclusive: exactly
  // kGlyphDirtyMetricsLimit new metrics do not trigger a flush, one more does. Time alone is
  // enough, so a flush can be due with nothing to write.
  return m_dirtyMetrics.load() > kGlyphDirtyMetricsLimit || now - m_lastMetricsFlush.load() >= kGlyphFlushIntervalSec;
}

bool CZvGlyphLoaderProxy::BitmapFlushDue(int64_t now) {
  size_t pending = 0;
  {
    std::shared_lock<std::shared_mutex> guard(m_pendingLock);
    pending = m_pendingRasters.size();
  }
  return pending > kGlyphPendingBitmapLimit || now - m_lastRasterFlush.load() >= kGlyphFlushIntervalSec;
}

bool CZvGlyphLoaderProxy::NeedsFlush() {
  const int64_t now = Now();
  return MetricsFlushDue(now) || BitmapFlushDue(now);
}

void CZvGlyphLoaderProxy::Flush() {
  // One reading of the clock serves both checks and both flushes, so they judge by the same
  // moment.
  const int64_t now = Now();
  if (MetricsFlushDue(now)) FlushMetrics(now);
  if (BitmapFlushDue(now)) FlushBitmaps(now);
}

void CZvGlyphLoaderProxy::FlushMetrics(int64_t now) {
  // Records own their bytes until the write is done.
  std::map<uint64_t, std::unique_ptr<vitrel::DataBlock>> records;
  if (m_metricsCache.Size() != 0) {
    m_metricsCache.ForEach([&records](GlyphMetricsEntry* entry) {
      // The exchange tests and claims the entry in one step, so two flushes running at once cannot
      // both write it.
      if (entry->saved.exchange(true)) return;
      auto record = std::make_unique<vitrel::DataBlock>();
      if (EncodeGlyphMetricsRecord(entry->values, record.get())) records.emplace(entry->key, std::move(record));
    });
    m_dirtyMetrics.store(0);
    m_lastMetricsFlush.store(now);
    // Old entries go only after the unsaved ones have been encoded, so a metric that has become
    // too old in memory still reaches the store.
    m_metricsCache.EvictOlderThan(kGlyphMetricsMaxAgeSec, now);
  }
  if (records.empty()) return;
  bool written = false;
  if (m_loader != nullptr) {
    fsdata::TileDataBufferMap batch;
    for (const auto& record : records) {
      veld::TileDataBuffer buffer;
      // The batch only borrows the bytes, so records has to outlive the write below.
      buffer.data = static_cast<uint8_t*>(record.second->data());
      buffer.size = static_cast<int32_t>(record.second->size());
      buffer.dataType = kGlyphBatchEntryValue;
      batch.emplace(record.first, buffer);
    }
    std::unique_lock<std::shared_mutex> guard(m_indexLock);
    written = m_loader->addBlobDatas(kGlyphStoreDataType, m_indexFileName, batch);
    m_loader->flushBlobData(kGlyphStoreDataType, m_indexFileName);
  }
  // The entries already carry the saved mark, so after a failed write they would not be tried
  // again; dropping everything lets them be put anew. The index lock is released by now, which it
  // must be: Clear takes it again and the mutex is not recursive. Without a loader nothing was
  // written either, so this empties memory too.
  if (!written) Clear(true);
}

void CZvGlyphLoaderProxy::FlushBitmaps(int64_t now) {
  std::vector<uint64_t> keys;
  {
    std::unique_lock<std::shared_mutex> guard(m_pendingLock);
    // Swapping empties the queue in one short lock; keys added while the files are being written
    // wait for the next flush.
    keys.swap(m_pendingRasters);
  }
  // Copies of the bitmaps still cached, in key order; a key pending twice
  // is written once.
  std::map<uint64_t, GlyphRasterEntry> copies;
  if (!keys.empty()) {
    m_lastRasterFlush.store(now);
    for (uint64_t key : keys) {
      if (copies.count(key) != 0) continue;
      vitrel::SmartPtr<GlyphRasterEntry> entry = m_rasterCache.Find(key);
      if (entry == nullptr) continue;
      GlyphRasterEntry& copy = copies[key];
      // The pixels are copied so that the write does not depend on the cache, which other threads
      // may trim or clear meanwhile.
      copy.bytes = entry->bytes;
      copy.length = entry->length;
      copy.width = entry->width;
      copy.height = entry->height;
      copy.crc = entry->crc;
      copy.key = entry->key;
      copy.reserved = entry->reserved;
    }
  }
  // With no store there is nowhere to write to, so the caches are emptied instead; the keys have
  // already left the queue.
  if (m_loader == nullptr) {
    Clear(true);
    return;
  }
  if (copies.empty()) return;

  // The bytes, borrowed from the copies.
  fsdata::TileDataBufferMap bytes;
  for (auto& copy : copies) {
    veld::TileDataBuffer buffer;
    buffer.data = copy.second.bytes.data();
    buffer.size = static_cast<int32_t>(copy.second.length);
    buffer.dataType = kGlyphBatchEntryValue;
    bytes.emplace(copy.first, buffer);
  }
  bool written = false;
  {
    // Both files stay locked from the bytes to their headers, so a clear
    // (which deletes the files under both locks) comes before or after the
    // whole write and never leaves headers whose bytes went with the old
    // files. Index lock first, as everywhere.
    std::unique_lock<std::shared_mutex> indexGuard(m_indexLock);
    std::unique_lock<std::shared_mutex> bufferGuard(m_bufferLock);
    // The bytes go first and the headers only after they were accepted. Readers start from the
    // header, so a write that breaks off in between leaves bytes nobody looks up, not a header
    // that points to nothing.
    written = m_loader->addBlobDatas(kGlyphStoreDataType, m_bufferFileName, bytes);
    m_loader->flushBlobData(kGlyphStoreDataType, m_bufferFileName);
    if (written) written = WriteBitmapHeaders(copies);
  }
  // Called outside the block above because Clear locks both files itself and would wait forever
  // for locks this thread still held.
  if (!written) Clear(true);
}

// Takes no lock itself: the caller must hold the index lock exclusively and have checked that
// there is a loader.
bool CZvGlyphLoaderProxy::WriteBitmapHeaders(const std::map<uint64_t, GlyphRasterEntry>& copies) {
  // The records own their bytes until the write is done.
  std::map<uint64_t, std::unique_ptr<vitrel::DataBlock>> headers;
  fsdata::TileDataBufferMap batch;
  for (const auto& copy : copies) {
    GlyphBitmapHeader header;
    header.width = copy.second.width;
    header.height = copy.second.height;
    header.crc = copy.second.crc;
    header.reserved = copy.second.reserved;
    header.length = copy.second.length;
    auto record = std::make_unique<vitrel::DataBlock>();
    if (!EncodeGlyphBitmapHeader(header, record.get())) continue;
    veld::TileDataBuffer buffer;
    // The address stays valid after the move below, since moving the unique_ptr does not move the
    // block it owns.
    buffer.data = static_cast<uint8_t*>(record->data());
    buffer.size = static_cast<int32_t>(record->size());
    buffer.dataType = kGlyphBatchEntryValue;
    batch.emplace(copy.first, buffer);
    headers.emplace(copy.first, std::move(record));
  }
  const bool written = m_loader->addBlobDatas(kGlyphStoreDataType, m_indexFileName, batch);
  m_loader->flushBlobData(kGlyphStoreDataType, m_indexFileName);
  return written;
}

void CZvGlyphLoaderProxy::clear() { Clear(true); }

bool CZvGlyphLoaderProxy::maintain() {
  Flush();
  return true;
}

// Must not be called with the index or bitmap lock held when files are to be deleted. The
// preloaded tables are kept in either case, so preloaded glyphs can still be found afterwards.
void CZvGlyphLoaderProxy::Clear(bool deleteFiles) {
  if (deleteFiles) DeleteStoreFiles();
  {
    std::unique_lock<std::shared_mutex> guard(m_pendingLock);
    m_pendingRasters.clear();
  }
  m_rasterCache.Clear();
  m_metricsCache.Clear();
}

// ---------------------------------------------------------------------------
// Store files

bool CZvGlyphLoaderProxy::ReadIndexRecord(uint64_t key, vitrel::DataBlock* record) {
  if (m_loader == nullptr) return false;
  std::shared_lock<std::shared_mutex> guard(m_indexLock);
  return ReadStoredBlob(m_indexFileName, key, record);
}

// The caller holds the lock of the file and guarantees a loader. The blob is taken over even when
// the store answers false, so that any bytes it handed out are still freed.
bool CZvGlyphLoaderProxy::ReadStoredBlob(const std::string& file, uint64_t key, vitrel::DataBlock* blob) {
  veld::TileDataBuffer read;
  const bool found = m_loader->getBlobData(kGlyphStoreDataType, file, key, read);
  TakeBlob(&read, blob);
  return found;
}

bool CZvGlyphLoaderProxy::ReadMetrics(uint64_t key, float values[kGlyphStoredMetricsCount]) {
  vitrel::DataBlock record;
  return ReadIndexRecord(key, &record) && DecodeGlyphMetricsRecord(record, values);
}

// Metrics records and bitmap headers share the index file, so the keys of the two kinds must
// differ, or a stored metric would pass for a bitmap here. Only the header is looked up; whether
// the pixels match it shows when the bitmap is read.
bool CZvGlyphLoaderProxy::HasBitmap(uint64_t key) {
  if (m_loader == nullptr) return false;
  std::shared_lock<std::shared_mutex> guard(m_indexLock);
  veld::TileDataBuffer blob;
  const bool found = m_loader->getBlobData(kGlyphStoreDataType, m_indexFileName, key, blob);
  free(blob.data);
  return found;
}

vitrel::SmartPtr<GlyphRasterEntry> CZvGlyphLoaderProxy::ReadStoredRaster(uint64_t key) {
  if (m_loader == nullptr) return nullptr;
  GlyphBitmapHeader header;
  vitrel::SmartPtr<GlyphRasterEntry> entry = vitrel::MakeSmart<GlyphRasterEntry>();
  // Carries the verdict out of the locked block, because the clean-up below needs both locks for
  // itself.
  bool sound = false;
  {
    // The header and its bytes are read under both locks (index first), so
    // no bitmap write or file deletion falls between the two reads.
    std::shared_lock<std::shared_mutex> indexGuard(m_indexLock);
    std::shared_lock<std::shared_mutex> bufferGuard(m_bufferLock);
    vitrel::DataBlock record;
    // No header, or one that cannot be decoded, is a plain miss: the files are left alone.
    if (!ReadStoredBlob(m_indexFileName, key, &record) || !DecodeGlyphBitmapHeader(record, &header)) return nullptr;
    // A header that describes no usable bitmap is damage in the store as
    // much as bytes that do not match it: either way the files are rebuilt.
    vitrel::DataBlock bytes;
    if (IsUsableGlyphBitmapHeader(header) && header.reserved >= 0 && ReadStoredBlob(m_bufferFileName, key, &bytes) &&
        bytes.size() == header.length) {
      const uint8_t* data = static_cast<const uint8_t*>(bytes.data());
      entry->bytes.assign(data, data + bytes.size());
      // The size comparison above has to come first, since the checksum runs over header.length
      // bytes. With a header of 480 bytes and only 470 stored, it would read past the end; such a
      // bitmap is rejected before this point.
      sound = qtk::Crc32(entry->bytes.data(), header.length) == header.crc;
    }
  }
  // One bad bitmap costs the whole store of this prefix and the working caches, and the caller
  // sees an ordinary miss.
  if (!sound) {
    Clear(true);
    return nullptr;
  }
  entry->length = header.length;
  entry->width = header.width;
  entry->height = header.height;
  entry->crc = header.crc;
  entry->key = key;
  entry->reserved = header.reserved;
  return entry;
}

// Runs from the constructor, before the object is shared, and so takes no lock. Files of the
// current version and those without this prefix are passed over: a proxy for "normal_" leaves a
// "custom_" file alone.
void CZvGlyphLoaderProxy::PurgeOutdatedFiles() {
  if (m_loader == nullptr) return;
  for (const std::string& name : ListGlyphStoreFiles(m_loader->getDataTypePath(kGlyphStoreDataType))) {
    if (name.find(m_version) != std::string::npos || name.find(m_spName) == std::string::npos) continue;
    if (GlyphNameContains(name, kGlyphFileMarker) || GlyphNameContains(name, kGlyphOldFileMarker)) {
      m_loader->deleteMapDataFile(kGlyphStoreDataType, name);
    }
  }
}

void CZvGlyphLoaderProxy::DeleteStoreFiles() {
  if (m_loader == nullptr) return;
  // Both files' writers and readers are kept out while the files go.
  std::unique_lock<std::shared_mutex> indexGuard(m_indexLock);
  std::unique_lock<std::shared_mutex> bufferGuard(m_bufferLock);
  for (const std::string& name : ListGlyphStoreFiles(m_loader->getDataTypePath(kGlyphStoreDataType))) {
    // Unlike the purge, this does not look at the version, so the current files go as well.
    if (GlyphNameContains(name, kGlyphFileMarker) && name.find(m_spName) != std::string::npos) {
      m_loader->deleteMapDataFile(kGlyphStoreDataType, name);
    }
  }
}

}  // namespace maco
