// How often each smart-map feature was shown: per feature (a 64-bit key)
// the time until which a further display does not count and the number of
// counted displays, kept for the view's filters and cards and stored in the
// view's key-value store across runs. Records are written through a
// batched writer thread, so the logic thread never waits for the store;
// the writer is flushed when the cache goes.
//
// Threads: the cache's operations run on the view's logic thread; the
// writer thread only takes the pending texts under its lock.
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace fsdata {
class MapDataLoader;
}  // namespace fsdata

namespace veld {

// The store of the records: kind 81, this file.
inline constexpr int32_t kFrequencyStoreKind = 81;
inline constexpr char kFrequencyStoreName[] = "smartmap_frequency_cache.kpz";
// Seconds after a counted display in which further displays do not count.
inline constexpr int64_t kFrequencyQuietSeconds = 60;

struct FilterFrequencyInfo {
  int64_t time = 0;
  int32_t count = 0;
};

class MapFrequencyCache {
 public:
  using Clock = std::function<int64_t()>;

  // `store` (may be null: nothing is read or kept) outlives the cache; the
  // clock is GetCurrentTimeSec unless given.
  explicit MapFrequencyCache(fsdata::MapDataLoader* store, Clock clock = Clock());
  // Flushes the pending records and stops the writer.
  ~MapFrequencyCache();
  MapFrequencyCache(const MapFrequencyCache&) = delete;
  MapFrequencyCache& operator=(const MapFrequencyCache&) = delete;

  bool contains(uint64_t feature) const { return m_records.count(feature) != 0; }
  // Always true: the held record, else the stored one (then held), else
  // {0, 0} held and `out` left as passed.
  bool getFrequency(uint64_t feature, FilterFrequencyInfo& out);
  // Counts a display of a held feature unless it falls in the quiet time;
  // false when not held or not counted. Either way the record is stored.
  bool recordDisplay(uint64_t feature);
  bool loadDataCache(uint64_t feature, FilterFrequencyInfo& info);
  // Queues the record for the writer (a later record of the feature
  // replaces a pending one).
  void updateDataCache(uint64_t feature, const FilterFrequencyInfo& info);
  // Waits until every queued record was written.
  void flush();

  // The store key of a feature: its signed decimal text.
  static std::string KeyText(uint64_t feature);

 private:
  void writerLoop();

  fsdata::MapDataLoader* m_store;
  Clock m_clock;
  std::unordered_map<uint64_t, FilterFrequencyInfo> m_records;

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::map<std::string, std::string> m_pending;
  bool m_writing = false;
  bool m_stop = false;
  std::thread m_writer;
};

}  // namespace veld
