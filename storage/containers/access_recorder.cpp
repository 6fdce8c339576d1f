#include "storage/containers/access_recorder.h"

#include <chrono>
#include <utility>

#include "app/thread_service.h"
#include "app/work_queue.h"
#include "storage/containers/sqlite_source.h"

namespace orvo_app {
namespace db_container {

namespace {

constexpr char kWhereRow[] = "data_row_id=? AND table_name=?";

int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

AccessRecorder::AccessRecorder(ICacheContainer* owner, const std::string& statisticsDir, ITaskTarget* executor,
                               Clock clock)
    : executor_(executor),
      token_(std::make_shared<LifetimeToken>()),
      clock_(clock ? std::move(clock) : Clock(WallClockMs)) {
  (void)owner;
  // The statistics database is enciphered under its own relative path as
  // key material, like a database row marked as enciphered.
  statistics_ = std::make_unique<VornSqliteSource>(kStatisticsModule, statisticsDir + "/" + kStatisticsDatabase,
                                                   kStatisticsDatabase, kStatisticsDatabase);
  accesses_.max_load_factor(1.0f);
  deletions_.max_load_factor(1.0f);
  lastFlush_ = clock_();
}

AccessRecorder::~AccessRecorder() {
  std::lock_guard<std::recursive_mutex> lock(token_->mutex);
  flush();
  statistics_.reset();
  token_->dead = true;
}

std::string AccessRecorder::accessTableName(const std::string& dbPath) {
  std::string name = dbPath;
  for (char& c : name) {
    if (c == ' ' || c == '-' || c == '.' || c == '/') c = '_';
  }
  return name;
}

void AccessRecorder::post(std::function<void()> body) {
  std::shared_ptr<LifetimeToken> token = token_;
  auto* task = new FunctionTask([token, body] {
    std::lock_guard<std::recursive_mutex> lock(token->mutex);
    if (!token->dead) body();
  });                                                                             // owns itself once posted
  if (executor_ == nullptr || !executor_->post(task, 0)) task->discard(nullptr);  // the record is dropped
}

void AccessRecorder::recordAccess(const std::string& dbPath, const std::string& table, int64_t rowId) {
  const int64_t time = clock_();
  post([this, dbPath, table, rowId, time] {
    auto& tables = accesses_[dbPath];
    tables.max_load_factor(1.0f);
    auto& rows = tables[table];
    rows.max_load_factor(1.0f);
    if (rows.find(rowId) == rows.end()) ++pendingCount_;
    rows[rowId] = time;
    flushIfDue();
  });
}

void AccessRecorder::recordDelete(const std::string& dbPath, const std::string& table, int64_t rowId) {
  post([this, dbPath, table, rowId] {
    auto path = accesses_.find(dbPath);
    if (path != accesses_.end()) {
      auto tableIt = path->second.find(table);
      if (tableIt != path->second.end() && tableIt->second.erase(rowId) > 0) --pendingCount_;
    }
    auto& tables = deletions_[dbPath];
    tables.max_load_factor(1.0f);
    tables[table].insert(rowId);
    ++pendingCount_;
    flushIfDue();
  });
}

void AccessRecorder::flushAsync() {
  post([this] { flush(); });
}

void AccessRecorder::ensureAccessTable(const std::string& dbPath) {
  post([this, dbPath] { createAccessTable(dbPath); });
}

void AccessRecorder::flushIfDue() {
  if (clock_() - lastFlush_ > kAccessFlushIntervalMs || pendingCount_ > kAccessFlushPending) flush();
}

void AccessRecorder::flush() {
  lastFlush_ = clock_();
  pendingCount_ = 0;
  if (statistics_ != nullptr && (!accesses_.empty() || !deletions_.empty())) {
    // One transaction per batch: a statement that fails is reported and
    // skipped as before, but the batch costs one commit instead of one per
    // record.
    const bool inTransaction = statistics_->executeSql("BEGIN");
    for (const auto& path : accesses_) {
      const std::string accessTable = accessTableName(path.first);
      for (const auto& table : path.second) {
        for (const auto& row : table.second) {
          std::map<std::string, ElementaryAny> values;
          values["access_time"] = Int64Value(row.second);
          const int64_t changed = statistics_->update(accessTable.c_str(), ConflictAlgorithm::kReplace, values,
                                                      kWhereRow, {Int64Value(row.first), TextValue(table.first)});
          if (changed > 0) continue;
          values["table_name"] = TextValue(table.first);
          values["data_row_id"] = Int64Value(row.first);
          statistics_->insert(accessTable.c_str(), ConflictAlgorithm::kReplace, values);
        }
      }
    }
    for (const auto& path : deletions_) {
      const std::string accessTable = accessTableName(path.first);
      for (const auto& table : path.second) {
        for (int64_t rowId : table.second) {
          statistics_->del(accessTable.c_str(), kWhereRow, {Int64Value(rowId), TextValue(table.first)});
        }
      }
    }
    if (inTransaction && !statistics_->executeSql("COMMIT")) statistics_->executeSql("ROLLBACK");
  }
  accesses_.clear();
  deletions_.clear();
  pendingCount_ = 0;
}

void AccessRecorder::createAccessTable(const std::string& dbPath) {
  const std::string name = accessTableName(dbPath);
  IDatabase::ICursor* cursor = statistics_->query("SELECT name FROM sqlite_master WHERE name=?", {TextValue(name)});
  if (cursor != nullptr) {
    const int32_t column = cursor->getColumnIndex("name");
    while (cursor->moveToNext()) {
      std::string found;
      if (cursor->getValue(column).asString(&found) && found == name) {
        statistics_->finalizeCursor(cursor);
        return;
      }
    }
  }
  const std::string create = "CREATE TABLE " + quoteSqlIdentifier(name) +
                             " (table_name VARCHAR(100) NOT NULL,   data_row_id INTEGER NOT NULL,   "
                             "access_time INTEGER NOT NULL);";
  statistics_->executeSql(create.c_str());
  if (cursor != nullptr) statistics_->finalizeCursor(cursor);
}

}  // namespace db_container
}  // namespace orvo_app
