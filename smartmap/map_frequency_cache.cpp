/*
 * Answers display counts from memory, asks the store on a miss and writes changes back from a
 * thread of its own. The record map has no lock, since the writer never touches it; the lock
 * covers the pending texts and the two flags. A feature must go through getFrequency before
 * recordDisplay, which ignores one that is not held.
 */
#include "smartmap/map_frequency_cache.h"

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>

#include <utility>

#include "map_data/loader/map_data_loader.h"
#include "render/base/current_time.h"
#include "smartmap/smart_log.h"

namespace veld {

namespace {

constexpr size_t kKeyBytes = 64;
constexpr size_t kValueBytes = 128;

}  // namespace

MapFrequencyCache::MapFrequencyCache(fsdata::MapDataLoader* store, Clock clock)
    : m_store(store), m_clock(clock ? std::move(clock) : Clock(::GetCurrentTimeSec)) {
  m_records.max_load_factor(1.0f);
  m_writer = std::thread([this] { writerLoop(); });
}

MapFrequencyCache::~MapFrequencyCache() {
  // Queued records are written before the stop, and the writer is joined before the members it
  // uses are destroyed.
  flush();
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stop = true;
  }
  m_wake.notify_all();
  m_writer.join();
  m_records.clear();
}

std::string MapFrequencyCache::KeyText(uint64_t feature) {
  char key[kKeyBytes];
  // Keys with the top bit set come out negative: 18446744073709551615 becomes "-1".
  snprintf(key, sizeof key, "%" PRId64, static_cast<int64_t>(feature));
  return key;
}

bool MapFrequencyCache::getFrequency(uint64_t feature, FilterFrequencyInfo& out) {
  auto found = m_records.find(feature);
  if (found != m_records.end()) {
    out = found->second;
    return true;
  }
  FilterFrequencyInfo stored;
  if (loadDataCache(feature, stored)) {
    out = stored;
    m_records[feature] = stored;
  } else {
    // A miss is held as well, so later calls do not ask the store again and recordDisplay finds a
    // record to count in.
    m_records[feature] = FilterFrequencyInfo();
  }
  return true;
}

bool MapFrequencyCache::recordDisplay(uint64_t feature) {
  auto found = m_records.find(feature);
  if (found == m_records.end()) return false;
  FilterFrequencyInfo& record = found->second;
  const int64_t now = m_clock();
  bool counted = false;
  // A fresh record has time 0, so its first display counts: at clock 1000 the count becomes 1 and
  // the time 1060.
  if (now > record.time) {
    ++record.count;
    record.time = now + kFrequencyQuietSeconds;
    counted = true;
  } else {
    record.time = now;
  }
  updateDataCache(feature, record);
  return counted;
}

bool MapFrequencyCache::loadDataCache(uint64_t feature, FilterFrequencyInfo& info) {
  std::string value;
  if (m_store == nullptr ||
      !m_store->getConfigData(kFrequencyStoreKind, kFrequencyStoreName, KeyText(feature), value) || value.empty()) {
    SMART_LOGI("[this=%p]MapFrequencyCache filed cacheName:%s, feature:%" PRIu64, static_cast<void*>(this),
               kFrequencyStoreName, feature);
    return false;
  }
  const size_t comma = value.find(',');
  // Text is parsed only if it has exactly one comma: "1060,1" gives time 1060 and count 1. Other
  // text leaves `info` as passed, and the call still returns true.
  if (comma != std::string::npos && value.find(',', comma + 1) == std::string::npos) {
    info.time = strtoll(value.substr(0, comma).c_str(), nullptr, 10);
    info.count = static_cast<int32_t>(strtol(value.substr(comma + 1).c_str(), nullptr, 10));
  }
  SMART_LOGI("[this=%p]MapFrequencyCache success cacheName:%s, feature:%" PRIu64 " , time:%" PRId64 ", count:%d",
             static_cast<void*>(this), kFrequencyStoreName, feature, info.time, info.count);
  return true;
}

void MapFrequencyCache::updateDataCache(uint64_t feature, const FilterFrequencyInfo& info) {
  // Without a store nothing is queued, which is why the writer can use m_store without a test.
  if (m_store == nullptr) return;
  char value[kValueBytes];
  snprintf(value, sizeof value, "%" PRId64 ",%d", info.time, info.count);
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_pending[KeyText(feature)] = value;
  }
  m_wake.notify_one();
}

void MapFrequencyCache::flush() {
  std::unique_lock<std::mutex> lock(m_lock);
  // An empty queue is not enough: the writer takes the whole batch before writing it, so m_writing
  // must be false as well.
  m_idle.wait(lock, [this] { return m_pending.empty() && !m_writing; });
}

void MapFrequencyCache::writerLoop() {
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stop || !m_pending.empty(); });
    if (m_pending.empty() && m_stop) return;
    std::map<std::string, std::string> batch;
    batch.swap(m_pending);
    m_writing = true;
    // The store is written without the lock, so updateDataCache can queue new texts meanwhile; the
    // next turn takes them.
    lock.unlock();
    for (const auto& entry : batch) {
      const bool written = m_store->addConfigData(kFrequencyStoreKind, kFrequencyStoreName, entry.first, entry.second);
      // The record's values are left out of the log: lengths only.
      SMART_LOGI("[this=%p]updateDataCache result:%d, cacheName:%s, value:%d bytes\n", static_cast<void*>(this),
                 written ? 1 : 0, kFrequencyStoreName, static_cast<int>(entry.second.size()));
    }
    lock.lock();
    m_writing = false;
    if (m_pending.empty()) m_idle.notify_all();
  }
}

}  // namespace veld
