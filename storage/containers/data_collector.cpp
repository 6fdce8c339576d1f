#include "storage/containers/data_collector.h"

#include <algorithm>
#include <utility>

#include "app/storage_log.h"
#include "app/thread_service.h"
#include "app/work_queue.h"
#include "storage/containers/recordable_database.h"
#include "storage/storage_core.h"

namespace orvo_app {
namespace db_container {

namespace {

constexpr char kCollectorTag[] = "store";
constexpr char kCountColumn[] = "COUNT(1)";

#define COLLECTOR_LOG(...) \
  ::orvo_app::storageLog(::orvo_app::kStorageLogInfo, kCollectorTag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)

using Records = std::map<std::string, std::vector<AccessRecorder::DBRecord>>;

// Runs `body` on `thread`, or here when there is none or it refuses.
void Post(ITaskTarget* thread, std::function<void()> body) {
  auto* task = new FunctionTask(std::move(body));  // owns itself once posted
  if (thread != nullptr && thread->post(task, 0)) return;
  task->run(nullptr);
}

int64_t Int64Of(const ElementaryAny& value) {
  int64_t out = 0;
  value.asInt64(&out);
  return out;
}

// The bytes that remain when `resident` of `total` records stay.
ScanResult::Size Estimate(const ScanResult::Size& counts, int64_t fileSize) {
  ScanResult::Size bytes;
  bytes.total = fileSize;
  bytes.resident = counts.total == 0 ? fileSize : fileSize * counts.resident / counts.total;
  return bytes;
}

// A clean keeps only what the reserved size, count and age protect.
CacheItem CleanCopy(const CacheItem& item) {
  CacheItem copy = item;
  copy.strategy.maxSize = 0;
  copy.strategy.maxCount = 0;
  copy.strategy.expiredTime = 0;
  return copy;
}

bool Cleanable(const CacheItem& item) { return (item.flags & kCacheItemCleanable) != 0; }

std::string Oldest(int64_t n) { return " WHERE access_time < ? ORDER BY access_time LIMIT " + std::to_string(n); }

}  // namespace

Scanner::Scanner(AccessRecorder* recorder) : recorder_(recorder), startTime_(libraryLoadTimeMs), now_(wallClockMs) {}

void Scanner::setClocks(CollectorClock startTime, CollectorClock now) {
  startTime_ = std::move(startTime);
  now_ = std::move(now);
}

ScanResult Scanner::scanDB(const CacheItem& item, int64_t fileSize) {
  ScanResult result;
  if (fileSize <= 0) return result;
  const char* path = item.path.c_str();
  COLLECTOR_LOG("[SM]Scanner::scanDB path:%s, file size:%ld", path, static_cast<long>(fileSize));
  recorder_->flushAsync();
  IDatabase* stats = recorder_->statisticsDatabase();
  if (stats == nullptr) return result;
  const std::string table = quoteSqlIdentifier(AccessRecorder::accessTableName(item.path));

  const std::string countSql = std::string("SELECT COUNT(1) from ") + table;
  IDatabase::ICursor* cursor = stats->query(countSql.c_str(), {});
  if (cursor == nullptr) return result;
  if (cursor->getCount() == 0 || !cursor->moveToFirst()) {
    stats->finalizeCursor(cursor);
    return result;
  }
  const int64_t count = Int64Of(cursor->getValue(static_cast<int>(cursor->getColumnIndex(kCountColumn))));
  stats->finalizeCursor(cursor);
  COLLECTOR_LOG("[SM]Scanner::scanDB path:%s, total count:%ld", path, static_cast<long>(count));

  const CollectStrategy& s = item.strategy;
  const bool limitFlags = (s.flags & (kStrategyClean | kStrategyLimit)) != 0;
  const bool expireFlag = (s.flags & kStrategyExpire) != 0;
  const bool anyRule = (limitFlags && (s.maxSize != -1 || s.maxCount != -1)) || (expireFlag && s.expiredTime != -1);
  if (!anyRule) {
    result.size.resident = count;
    return result;
  }

  const int64_t now = now_();
  int64_t keepMax = s.maxCount < 0 ? count : s.maxCount;
  if (s.maxSize >= 1) {
    keepMax = std::min(keepMax, s.maxSize * count / fileSize);
  } else if (s.maxSize == 0) {
    keepMax = 0;
  }
  int64_t keepMin = s.minCount;
  if (s.minSize >= 0) keepMin = std::max(keepMin, s.minSize * count / fileSize);
  const int64_t recentCut = s.recentTime == -1 ? startTime_() : now - s.recentTime;
  const int64_t earliestCut = (s.expiredTime != -1 && expireFlag) ? now - s.expiredTime : 0;
  const int64_t expireCut = std::min(recentCut, earliestCut);
  COLLECTOR_LOG("[SM]Scanner::scanDB path:%s, maxCount:%ld, minCount:%ld, earliest time: %ld, recentTime: %ld", path,
                static_cast<long>(keepMax), static_cast<long>(keepMin), static_cast<long>(earliestCut),
                static_cast<long>(recentCut));

  const std::string base = "SELECT * from " + table;
  std::string sql;
  std::vector<ElementaryAny> args;
  const bool overLimit = (s.maxSize != -1 && s.maxSize < fileSize) || (s.maxCount != -1 && s.maxCount < count);
  if ((s.flags & kStrategyClean) != 0 && keepMin < count && overLimit) {
    sql = base + Oldest(count - keepMin);
    args.push_back(Int64Value(recentCut));
  } else {
    if (expireFlag && keepMin < count) {
      sql = "SELECT * from (" + base + Oldest(count - keepMin) + ")";
      args.push_back(Int64Value(expireCut));
    }
    const int64_t keep = std::max(keepMax, keepMin);
    if ((s.flags & kStrategyLimit) != 0 && keep < count) {
      if (!sql.empty()) sql += " UNION ";
      sql += "SELECT * from (" + base + Oldest(count - keep) + ")";
      args.push_back(Int64Value(recentCut));
    }
  }
  result.size.resident = count;
  if (sql.empty()) {
    COLLECTOR_LOG("[SM]Scanner::scanDB path:%s, not match any rules.exit", path);
    return result;
  }

  COLLECTOR_LOG("[SM]Scanner::scanDB path:%s, sql:%s", path, sql.c_str());
  cursor = stats->query(sql.c_str(), args);
  if (cursor == nullptr) return result;
  result.size.total = count;
  int64_t tableColumn = -1, rowColumn = -1, timeColumn = -1;
  bool first = true;
  while (cursor->moveToNext()) {
    if (first) {
      tableColumn = cursor->getColumnIndex("table_name");
      rowColumn = cursor->getColumnIndex("data_row_id");
      timeColumn = cursor->getColumnIndex("access_time");
      first = false;
    }
    ElementaryAny tableValue = cursor->getValue(static_cast<int>(tableColumn));
    std::string dataTable;
    tableValue.asString(&dataTable);
    AccessRecorder::DBRecord record;
    record.rowId = Int64Of(cursor->getValue(static_cast<int>(rowColumn)));
    record.accessTime = Int64Of(cursor->getValue(static_cast<int>(timeColumn)));
    result.records[dataTable].push_back(record);
    --result.size.resident;
  }
  stats->finalizeCursor(cursor);
  COLLECTOR_LOG("[SM]Scanner::scanDB path:%s, totalcount:%ld, resident count:%ld", path,
                static_cast<long>(result.size.total), static_cast<long>(result.size.resident));
  return result;
}

void Mutator::recursivelyRemoveSliceTask(const Records& records, int64_t removedCount, RecordableDatabase* db,
                                         AccessRecorder* recorder, ITaskTarget* thread,
                                         const MutatorCallback& callback) {
  const std::string path = db->getPath();
  COLLECTOR_LOG("[SM]Mutator::recursivelyRemoveSliceTask path:%s, removed count:%ld", path.c_str(),
                static_cast<long>(removedCount));
  Records rest = records;
  int64_t removedNow = 0;
  IDatabase* stats = recorder->statisticsDatabase();
  const std::string checkSql = "SELECT * FROM " + quoteSqlIdentifier(AccessRecorder::accessTableName(path)) +
                               " WHERE table_name=? AND data_row_id=? AND access_time=?";
  for (auto it = rest.begin(); it != rest.end() && removedNow < kRowsPerRemovalSlice;) {
    const std::string& table = it->first;
    std::string keyName;
    {
      std::lock_guard<std::recursive_mutex> lock(db->lock());
      const std::string sql = "SELECT * from " + quoteSqlIdentifier(table);
      IDatabase::ICursor* cursor = db->query(sql.c_str(), {});
      if (cursor != nullptr) {
        if (cursor->moveToFirst()) keyName = cursor->getPrimaryKeyName();
        db->finalizeCursor(cursor);
      }
    }
    if (keyName.empty()) {  // no query, no row or no key: the records go
      it = rest.erase(it);
      continue;
    }
    const std::string where = quoteSqlIdentifier(keyName) + "=?";
    std::vector<AccessRecorder::DBRecord>& list = it->second;
    {
      std::lock_guard<std::recursive_mutex> lock(db->lock());
      recorder->flush();  // the access table now holds every use queued so far
      while (!list.empty()) {
        const AccessRecorder::DBRecord record = list.back();
        IDatabase::ICursor* check = stats == nullptr
                                        ? nullptr
                                        : stats->query(checkSql.c_str(), {TextValue(table), Int64Value(record.rowId),
                                                                          Int64Value(record.accessTime)});
        // A row used again since the scan has a newer access time and stays.
        if (check == nullptr || check->moveToNext()) {
          removedNow += std::max<int64_t>(0, db->del(table.c_str(), where.c_str(), {Int64Value(record.rowId)}));
        }
        if (check != nullptr) stats->finalizeCursor(check);
        list.pop_back();
        if (removedNow >= kRowsPerRemovalSlice) break;
      }
    }
    if (list.empty()) {
      it = rest.erase(it);
    } else {
      ++it;
    }
  }
  COLLECTOR_LOG("[SM]Mutator::recursivelyRemoveSliceTask path:%s, removed count:%ld", path.c_str(),
                static_cast<long>(removedCount + removedNow));
  const int64_t removed = removedCount + removedNow;
  if (rest.empty()) {
    callback(removed);
    return;
  }
  Post(thread, [rest, removed, db, recorder, thread, callback] {
    recursivelyRemoveSliceTask(rest, removed, db, recorder, thread, callback);
  });
}

DataCollector::DataCollector(std::shared_ptr<AccessRecorder> recorder, ITaskTarget* thread)
    : recorder_(std::move(recorder)), thread_(thread), scanner_(recorder_.get()) {}

void DataCollector::calculateGC(const CacheItem& item, size_t fileSize, const CollectorCallback& callback) {
  COLLECTOR_LOG("[SM]DataCollector::calculateGC path:%s, fileSize:%ld", item.path.c_str(), static_cast<long>(fileSize));
  const ScanResult scan = scanner_.scanDB(item, static_cast<int64_t>(fileSize));
  const ScanResult::Size answer = Estimate(scan.size, static_cast<int64_t>(fileSize));
  Post(thread_, [callback, answer] { callback(answer); });
}

void DataCollector::gc(RecordableDatabase* db, const CacheItem& item, size_t fileSize,
                       const CollectorCallback& callback) {
  COLLECTOR_LOG("[SM]DataCollector::gc path:%s, fileSize:%ld", db->getPath().c_str(), static_cast<long>(fileSize));
  ScanResult scan = scanner_.scanDB(item, static_cast<int64_t>(fileSize));
  const ScanResult::Size answer = Estimate(scan.size, static_cast<int64_t>(fileSize));
  std::shared_ptr<AccessRecorder> recorder = recorder_;
  ITaskTarget* thread = thread_;
  Records records = std::move(scan.records);
  Post(thread_, [records, db, recorder, thread, callback, answer] {
    Mutator::recursivelyRemoveSliceTask(records, 0, db, recorder.get(), thread, [recorder, callback, answer](int64_t) {
      if (IDatabase* stats = recorder->statisticsDatabase()) stats->vacuum();
      callback(answer);
    });
  });
}

void DataCollector::clean(RecordableDatabase* db, const CacheItem& item, size_t fileSize,
                          const CollectorCallback& callback) {
  COLLECTOR_LOG("[SM]DataCollector::clean path:%s, fileSize:%ld", item.path.c_str(), static_cast<long>(fileSize));
  if (Cleanable(item)) {
    gc(db, CleanCopy(item), fileSize, callback);
    return;
  }
  ScanResult::Size answer;
  answer.total = answer.resident = static_cast<int64_t>(fileSize);
  Post(thread_, [callback, answer] { callback(answer); });
}

void DataCollector::calculateClean(const CacheItem& item, size_t fileSize, const CollectorCallback& callback) {
  COLLECTOR_LOG("[SM]DataCollector::calculateClean path:%s, fileSize:%ld", item.path.c_str(),
                static_cast<long>(fileSize));
  if (Cleanable(item)) {
    calculateGC(CleanCopy(item), fileSize, callback);
    return;
  }
  ScanResult::Size answer;
  answer.total = answer.resident = static_cast<int64_t>(fileSize);
  Post(thread_, [callback, answer] { callback(answer); });
}

}  // namespace db_container
}  // namespace orvo_app
