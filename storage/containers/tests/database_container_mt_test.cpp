/*
 * Runs one garbage collection pass of a database container on a real storage thread while two
 * writer threads insert and read through their own wrappers of the same file. The test thread
 * first seeds 200 old rows and their access records, waiting on promises until tasks posted to the
 * storage thread have run. It then starts the writers and the pass, joins the writers and checks
 * the callback before it counts rows. The storage thread is declared outside the container's scope
 * and stopped after it, so it is there for the container's whole life.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/thread_service.h"
#include "app/work_queue.h"
#include "qtk/tests/temp_dir.h"
#include "storage/containers/database_container.h"
#include "storage/containers/recordable_database.h"
#include "storage/tests/container_contract_driver.h"

namespace orvo_app {
namespace db_container {
namespace {

constexpr int64_t kOldRows = 200;
constexpr int kWriters = 2;
constexpr int64_t kNewRowsEach = 150;

// Holds the wrapper's lock for the whole query, so no thread that takes the same lock writes while
// the cursor is open. The result stays -1 when there is no cursor or no row, which differs from a
// real count of 0.
int64_t MtCount(IDatabase* db, const char* sql) {
  std::lock_guard<std::recursive_mutex> lock(static_cast<RecordableDatabase*>(db)->lock());
  IDatabase::ICursor* cursor = db->query(sql, {});
  int64_t n = -1;
  if (cursor != nullptr && cursor->moveToNext()) cursor->getValue(0).asInt64(&n);
  if (cursor != nullptr) db->finalizeCursor(cursor);
  return n;
}

// Modules write and read one database through their own wrappers while the
// storage executor garbage-collects it: rows used now are never collected,
// and the pass is answered once.
TEST(DatabaseContainerMtTest, ModulesUseADatabaseWhileItIsCollected) {
  qtk_test::TempDir dir("db-container-mt");
  MessageThread storage("db_mt_storage", 0, nullptr);
  {
    DatabaseContainer container(dir.path(), dir.path(), dir.path(), &storage);
    {
      NdsSqliteSource seed(1, dir.file("shared.db"), "shared.db");
      ASSERT_TRUE(seed.executeSql("CREATE TABLE items (id INTEGER PRIMARY KEY, v INTEGER)"));
      // One transaction around the loop spares SQLite a commit for each of the 200 inserts.
      seed.beginTransaction(TransactionType::kDeferred);
      for (int64_t i = 1; i <= kOldRows; ++i) seed.insert("items", ConflictAlgorithm::kNone, {{"id", Int64Value(i)}});
      seed.commitTransaction();
    }
    CacheItem item;
    item.module = 9;
    item.path = "shared.db";
    item.containerType = kContainerDatabase;
    item.useNdsBuild = true;
    item.strategy.flags = kStrategyLimit;
    // With the other bounds at -1, maxCount is the one limit left: of the 200 old rows at most 50
    // may remain.
    item.strategy.maxSize = item.strategy.expiredTime = item.strategy.minSize = -1;
    item.strategy.minCount = item.strategy.recentTime = -1;
    item.strategy.maxCount = 50;
    container.setCacheItemInfo({item});
    // Old access records, all before the process start.
    IDatabase* probe = container.getDatabase("shared.db", false);
    std::promise<void> tableMade;
    {
      auto* task = new FunctionTask([&tableMade] { tableMade.set_value(); });  // runs after ensureAccessTable
      ASSERT_TRUE(storage.post(task));
    }
    tableMade.get_future().wait();
    std::promise<void> seeded;
    auto* seed = new FunctionTask([&] {
      IDatabase* stats = container.accessRecorder()->statisticsDatabase();
      stats->beginTransaction(TransactionType::kDeferred);
      // Row i gets access time i, so row 1 is the oldest and row 200 the newest of the old rows.
      for (int64_t i = 1; i <= kOldRows; ++i) {
        ElementaryAny table;
        table.setString("items");
        stats->insert("shared_db", ConflictAlgorithm::kNone,
                      {{"table_name", table}, {"data_row_id", Int64Value(i)}, {"access_time", Int64Value(i)}});
      }
      stats->commitTransaction();
      seeded.set_value();
    });  // owns itself once posted
    ASSERT_TRUE(storage.post(seed));
    // The task uses locals by reference, and the pass needs its records, so the test must not go
    // on before it has run.
    seeded.get_future().wait();

    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&container, w] {
        IDatabase* db = container.getDatabase("shared.db", false);
        for (int64_t i = 0; i < kNewRowsEach; ++i) {
          // Writer 0 takes ids 10000 to 10149 and writer 1 takes 20000 to 20149. They meet neither
          // each other nor the old ids 1 to 200, and the final counts can split old from new at
          // 10000.
          const int64_t id = 10000 * (w + 1) + i;
          {
            std::lock_guard<std::recursive_mutex> lock(static_cast<RecordableDatabase*>(db)->lock());
            db->insert("items", ConflictAlgorithm::kNone, {{"id", Int64Value(id)}, {"v", Int64Value(i)}});
            IDatabase::ICursor* cursor = db->query("SELECT * FROM items WHERE id=?", {Int64Value(id)});
            if (cursor != nullptr && cursor->moveToNext()) cursor->getValue(1);
            if (cursor != nullptr) db->finalizeCursor(cursor);
          }
        }
        container.recycleDatabasePtr(db);
      });
    }
    FileNode root;
    auto node = std::make_unique<FileNode>();
    node->name = "shared.db";
    node->size = 100000;
    root.addChild(std::move(node));
    AnswerCounter gc(1, 1);
    container.gc(1, 1, &root, nullptr, &gc);
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(gc.answers(), 1);
    EXPECT_EQ(gc.ended(), 1);

    EXPECT_EQ(MtCount(probe, "SELECT COUNT(*) FROM items WHERE id >= 10000"), kWriters * kNewRowsEach);
    EXPECT_LE(MtCount(probe, "SELECT COUNT(*) FROM items WHERE id < 10000"), 50);
    container.recycleDatabasePtr(probe);
  }
  storage.stop(false);
  storage.join();
}

}  // namespace
}  // namespace db_container
}  // namespace orvo_app
