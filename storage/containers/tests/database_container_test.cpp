/*
 * Tests the database container mainly with an executor driven by hand: a call to the container
 * queues work, runAll() carries it out, and the test then looks at the callback counters, the
 * files and the access records. Free helpers build the cache rows, the database files and the tree
 * nodes that stand for a scan result. The tests cover row order, passes and their cancellation,
 * handing out and recycling wrappers, access recording and encrypted files. The contract tests at
 * the end run a shared driver instead, with no executor, with one that refuses work and with a
 * real thread.
 */
#include "storage/containers/database_container.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/thread_service.h"
#include "qtk/tests/temp_dir.h"
#include "storage/containers/recordable_database.h"
#include "storage/tests/container_contract_driver.h"
#include "storage/tests/manual_task_target.h"
#include "storage/tests/step_task_target.h"

namespace orvo_app {
namespace db_container {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The path is relative to the container's folder. Fields that are not set here keep the defaults
// of CacheItem, the strategy among them.
CacheItem Row(const std::string& path, bool encrypted = false) {
  CacheItem item;
  item.module = 9;
  item.path = path;
  item.containerType = kContainerDatabase;
  item.encrypted = encrypted;
  return item;
}

// Makes an empty database file below `root` and a node for it in `tree`.
void AddDatabase(const std::string& root, FileNode* tree, const std::string& name) {
  // The source is a temporary that ends with this statement, so the helper keeps no connection
  // when the container later opens the file.
  NdsSqliteSource(1, root + "/" + name, name).executeSql("CREATE TABLE t (v INTEGER)");
  auto node = std::make_unique<FileNode>();
  node->name = name;
  // A fixed figure for the tree, not the measured size of the file.
  node->size = 4096;
  tree->addChild(std::move(node));
}

// Returns the table names of the statistics database in rowid order, which is the order of their
// creation. A pass makes these tables as it goes, so the list shows the order in which it visited
// the databases. It is empty when the query gives no cursor.
std::vector<std::string> AccessTables(AccessRecorder* recorder) {
  std::vector<std::string> names;
  IDatabase::ICursor* cursor =
      recorder->statisticsDatabase()->query("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid", {});
  if (cursor == nullptr) return names;
  while (cursor->moveToNext()) {
    std::string name;
    if (cursor->getValue(0).asString(&name)) names.push_back(name);
  }
  recorder->statisticsDatabase()->finalizeCursor(cursor);
  return names;
}

// Tasks of the container wait in executor_ until a test calls runAll(), so a test can look at the
// state before and after them from one thread. The member order matters: the container gets a
// pointer to executor_ and works in dir_, so both are declared before it and destroyed after it.
class DatabaseContainerTest : public ::testing::Test {
 protected:
  DatabaseContainerTest()
      : dir_("db-container"),
        container_(std::make_unique<DatabaseContainer>(dir_.path(), dir_.path(), dir_.path(), &executor_)) {}

  qtk_test::TempDir dir_;
  ManualTaskTarget executor_;
  // Held by pointer so that a test can destroy the container while a wrapper is still handed out.
  std::unique_ptr<DatabaseContainer> container_;
  FileNode root_;
};

TEST_F(DatabaseContainerTest, RowsInPathOrderLaterDuplicateWins) {
  CacheItem second = Row("b.db");
  second.module = 77;
  // The order c, b, a, b comes back as a, b, c. The last b.db replaces the first, so its module is
  // 77 and not the 9 that Row() sets, and three rows remain of four.
  container_->setCacheItemInfo({Row("c.db"), Row("b.db"), Row("a.db"), second});
  const std::vector<CacheItem> rows = container_->getManagedCacheItems();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].path, "a.db");
  EXPECT_EQ(rows[1].path, "b.db");
  EXPECT_EQ(rows[1].module, 77);
  EXPECT_EQ(container_->getCacheFolders(), (std::vector<std::string>{"a.db", "b.db", "c.db"}));
}

TEST_F(DatabaseContainerTest, PassVisitsRowsInPathOrderAndEnds) {
  for (const char* name : {"c.db", "a.db", "b.db"}) AddDatabase(dir_.path(), &root_, name);
  // Five rows, but only three have a node in the tree: "missing.db" was never added and the empty
  // path names no file. Both must be passed over without stopping the pass.
  container_->setCacheItemInfo({Row("c.db"), Row("a.db"), Row("b.db"), Row("missing.db"), Row("")});
  AnswerCounter counter(5, 1);
  container_->clean(5, 1, &root_, nullptr, &counter);
  executor_.runAll();
  EXPECT_EQ(counter.answers(std::chrono::milliseconds(0)), 1);
  EXPECT_EQ(counter.ended(), 1);
  // The table name is the path with the dot turned into an underscore. The files were added as c,
  // a, b, so the order a, b, c here comes from the sorted rows.
  EXPECT_EQ(AccessTables(container_->accessRecorder()), (std::vector<std::string>{"a_db", "b_db", "c_db"}));
  // A row without a scanned file is skipped and its file not created.
  EXPECT_FALSE(Exists(dir_.file("missing.db")));
  // The pass leaves no wrapper registered once it has ended.
  EXPECT_EQ(container_->openCount("a.db"), 0u);
}

// With no rows and null trees there is nothing to visit, yet each calculation still reports its
// end once. runAll() between the two lets the first finish, because a start during a running pass
// would be answered as cancelled.
TEST_F(DatabaseContainerTest, EmptyContainerReportsAtOnce) {
  AnswerCounter clean(1, 1), gc(2, 2);
  container_->calculateClean(1, 1, nullptr, nullptr, &clean);
  executor_.runAll();
  container_->calculateGC(2, 2, nullptr, nullptr, &gc);
  executor_.runAll();
  EXPECT_EQ(clean.ended(), 1);
  EXPECT_EQ(clean.resident(), 0);
  EXPECT_EQ(gc.ended(), 1);
}

TEST_F(DatabaseContainerTest, CancelGivesOneCancelledAndNoEndReport) {
  AddDatabase(dir_.path(), &root_, "a.db");
  container_->setCacheItemInfo({Row("a.db")});
  EXPECT_FALSE(container_->cancelClean(1, 1));  // nothing runs
  AnswerCounter counter(3, 1);
  // The pass has started but its queued work has not run, since runAll() comes after the cancel.
  // That makes it certain that the cancel meets a running pass.
  container_->gc(3, 1, &root_, nullptr, &counter);
  EXPECT_TRUE(container_->cancelGc(99, 7));  // another sequence id still cancels
  executor_.runAll();
  EXPECT_EQ(counter.answers(std::chrono::milliseconds(0)), 1);
  // One answer and no end report means that the single answer was the cancellation.
  EXPECT_EQ(counter.ended(), 0);
  EXPECT_FALSE(container_->cancelGc(3, 1));
}

// The container runs one pass at a time, whatever its kind: a clean that starts during a
// collection is turned away through its own callback. The last check makes sure that it gets no
// second answer when the collection ends.
TEST_F(DatabaseContainerTest, BusyStartIsAnsweredAtOnceAndTheRunningPassGoesOn) {
  AddDatabase(dir_.path(), &root_, "a.db");
  container_->setCacheItemInfo({Row("a.db")});
  AnswerCounter gc(1, 1), clean(2, 2);
  container_->gc(1, 1, &root_, nullptr, &gc);
  container_->clean(2, 2, &root_, nullptr, &clean);
  EXPECT_EQ(clean.answers(std::chrono::milliseconds(0)), 1);  // cancelled at once
  EXPECT_EQ(clean.ended(), 0);
  executor_.runAll();
  EXPECT_EQ(gc.answers(std::chrono::milliseconds(0)), 1);
  EXPECT_EQ(gc.ended(), 1);
  EXPECT_EQ(clean.answers(std::chrono::milliseconds(0)), 1);
}

TEST_F(DatabaseContainerTest, GetDatabaseOpensRegistersAndRecycles) {
  EXPECT_EQ(container_->getDatabase(nullptr, false), nullptr);
  EXPECT_EQ(container_->getDatabase("", false), nullptr);

  // Neither the file nor the folders sub/dir exist yet; opening the database creates them.
  container_->setCacheItemInfo({Row("sub/dir/a.db")});
  IDatabase* first = container_->getDatabase("sub/dir/a.db", false);
  IDatabase* second = container_->getDatabase("sub/dir/a.db", false);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(Exists(dir_.file("sub/dir/a.db")));
  // Wrappers of one path share a mutex, so holding the lock of either one keeps out users of both.
  // Each is still counted on its own, hence the open count of 2.
  EXPECT_EQ(static_cast<RecordableDatabase*>(first)->sharedMutex(),
            static_cast<RecordableDatabase*>(second)->sharedMutex());
  EXPECT_EQ(container_->openCount("sub/dir/a.db"), 2u);
  container_->recycleDatabasePtr(first);
  EXPECT_EQ(container_->openCount("sub/dir/a.db"), 1u);

  // A wrapper this container never handed out is left alone.
  DatabaseContainer other(dir_.path(), dir_.path(), dir_.path() + "/other", &executor_);
  // The path is the same as above, so only the container that handed the wrapper out can tell it
  // apart. Recycling it in the wrong container must leave the count at 1, which stands for
  // `second`.
  IDatabase* foreign = other.getDatabase("sub/dir/a.db", false);
  container_->recycleDatabasePtr(foreign);
  EXPECT_EQ(container_->openCount("sub/dir/a.db"), 1u);
  other.recycleDatabasePtr(foreign);
  container_->recycleDatabasePtr(second);

  // A path without a row opens a database at the requested place.
  IDatabase* unknown = container_->getDatabase("unknown/x.db", false);
  ASSERT_NE(unknown, nullptr);
  EXPECT_TRUE(Exists(dir_.file("unknown/x.db")));
  container_->recycleDatabasePtr(unknown);
  executor_.runAll();
}

TEST_F(DatabaseContainerTest, WritesAndDeletionsReachTheAccessTable) {
  container_->setCacheItemInfo({Row("w.db")});
  IDatabase* db = container_->getDatabase("w.db", false);
  ASSERT_TRUE(db->executeSql("CREATE TABLE items (v INTEGER)"));
  ElementaryAny one;
  one.setInt64(1);
  EXPECT_EQ(db->insert("items", ConflictAlgorithm::kNone, {{"v", one}}), 1);  // rows changed
  // This insert makes row 2 but returns 1 again, which shows that the result is a count and not a
  // row id.
  EXPECT_EQ(db->insert("items", ConflictAlgorithm::kNone, {{"v", one}}), 1);
  const int64_t kept = 1;
  ElementaryAny id;
  id.setInt64(2);
  EXPECT_EQ(db->del("items", "rowid=?", {id}), 1);
  container_->recycleDatabasePtr(db);
  executor_.runAll();
  // Reports of the wrapper travel through queued tasks, so these run first and the recorder is
  // flushed after them. Only then is its table read.
  container_->accessRecorder()->flush();

  IDatabase* stats = container_->accessRecorder()->statisticsDatabase();
  IDatabase::ICursor* cursor = stats->query("SELECT table_name, data_row_id FROM \"w_db\"", {});
  ASSERT_NE(cursor, nullptr);
  // Rows 1 and 2 were inserted and row 2 was deleted, so exactly one record is left: table
  // "items", row 1.
  ASSERT_TRUE(cursor->moveToNext());
  std::string table;
  int64_t rowId = 0;
  EXPECT_TRUE(cursor->getValue(0).asString(&table));
  EXPECT_TRUE(cursor->getValue(1).asInt64(&rowId));
  EXPECT_EQ(table, "items");
  EXPECT_EQ(rowId, kept);
  EXPECT_FALSE(cursor->moveToNext());
  stats->finalizeCursor(cursor);
}

TEST_F(DatabaseContainerTest, HandedOutWrapperOutlivesItsContainer) {
  container_->setCacheItemInfo({Row("live.db")});
  IDatabase* db = container_->getDatabase("live.db", false);
  // The container goes first while the wrapper is still in use, and the tasks it left queued run
  // without it.
  container_.reset();
  executor_.runAll();
  // The recorder is still there for the wrapper's reports.
  EXPECT_TRUE(db->executeSql("CREATE TABLE t (v INTEGER)"));
  ElementaryAny one;
  one.setInt64(1);
  EXPECT_GT(db->insert("t", ConflictAlgorithm::kNone, {{"v", one}}), 0);
  executor_.runAll();
  // No container is left to recycle the wrapper, so the test takes ownership and deletes it at the
  // end of the scope.
  std::unique_ptr<IDatabase> owned(db);
}

TEST_F(DatabaseContainerTest, EncipheredRowsAreUnreadableWithoutTheCodec) {
  container_->setCacheItemInfo({Row("secret.db", true)});
  IDatabase* db = container_->getDatabase("secret.db", false);
  ASSERT_TRUE(db->executeSql("CREATE TABLE t (v INTEGER)"));
  // The wrapper is given back before the next open, so the table has to be read through a newly
  // opened one.
  container_->recycleDatabasePtr(db);
  db = container_->getDatabase("secret.db", false);  // the same key reads it back
  IDatabase::ICursor* cursor = db->query("SELECT count(*) FROM t", {});
  ASSERT_NE(cursor, nullptr);
  db->finalizeCursor(cursor);
  container_->recycleDatabasePtr(db);
  executor_.runAll();

  // The statistics database is checked too, although it has no row of its own: it must be as
  // unreadable as the database it keeps records for.
  for (const std::string& file : {dir_.file("secret.db"), dir_.file(kStatisticsDatabase)}) {
    sqlite3* stock = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &stock, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // sqlite3_open_v2 does not read the file's header, so it succeeds even on an enciphered file.
    // The error appears with the first statement that needs the schema.
    EXPECT_EQ(sqlite3_exec(stock, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_NOTADB)
        << file;
    sqlite3_close_v2(stock);
  }
}

TEST(EnsureParentDirectoriesTest, MakesPrefixesAndStopsAtAFile) {
  qtk_test::TempDir dir("parents");
  EXPECT_TRUE(ensureParentDirectories(dir.file("a/b/c/f.db")));
  EXPECT_TRUE(Exists(dir.file("a/b/c")));
  // "f.db" has no parent and "/f.db" has only the root, so there is nothing to make and both
  // succeed.
  EXPECT_TRUE(ensureParentDirectories("f.db"));
  EXPECT_TRUE(ensureParentDirectories("/f.db"));
  std::ofstream(dir.file("file")) << "x";
  // The prefix "file" exists as a regular file, so no folder can be made below it. The call fails
  // and leaves nothing behind.
  EXPECT_FALSE(ensureParentDirectories(dir.file("file/g/h.db")));
  EXPECT_FALSE(Exists(dir.file("file/g")));
}

// A database of `rows` rows in table "items" whose access records are older
// than the process start (row i used at time i), and its node in `tree`.
void AddUsedDatabase(DatabaseContainer* container, const std::string& root, FileNode* tree, const std::string& name,
                     int64_t rows) {
  {
    NdsSqliteSource seed(1, root + "/" + name, name);
    seed.executeSql("CREATE TABLE items (id INTEGER PRIMARY KEY)");
    for (int64_t i = 1; i <= rows; ++i) {
      ElementaryAny id;
      id.setInt64(i);
      seed.insert("items", ConflictAlgorithm::kNone, {{"id", id}});
    }
  }
  // The records are written by SQL and not through a container wrapper, so that the access times
  // can be chosen freely.
  IDatabase* stats = container->accessRecorder()->statisticsDatabase();
  // For "a.db" this is the table "a_db", quoted for use in the statements below.
  const std::string table = quoteSqlIdentifier(AccessRecorder::accessTableName(name));
  stats->executeSql(("CREATE TABLE IF NOT EXISTS " + table +
                     " (table_name VARCHAR(100) NOT NULL, data_row_id INTEGER NOT NULL, access_time INTEGER NOT NULL)")
                        .c_str());
  for (int64_t i = 1; i <= rows; ++i) {
    stats->executeSql(
        ("INSERT INTO " + table + " VALUES ('items', " + std::to_string(i) + ", " + std::to_string(i) + ")").c_str());
  }
  auto node = std::make_unique<FileNode>();
  node->name = name;
  // A nominal 1000 bytes for each row makes the expected sizes easy to work out: 4 rows left of 10
  // stand for 4000 of 10000 bytes.
  node->size = static_cast<uint64_t>(rows) * 1000;
  tree->addChild(std::move(node));
}

// Counts through a connection of its own, so the result is what the file holds and does not depend
// on the container. A failed count gives -1.
int64_t ItemRows(const std::string& file) {
  NdsSqliteSource check(1, file, "check");
  IDatabase::ICursor* cursor = check.query("SELECT COUNT(*) FROM items", {});
  int64_t n = -1;
  if (cursor != nullptr && cursor->moveToNext()) cursor->getValue(0).asInt64(&n);
  check.finalizeCursor(cursor);
  return n;
}

// maxCount is the only bound in force, since -1 turns the others off. With 10 rows and a maxCount
// of 4, a collection deletes 6.
CacheItem LimitRow(const std::string& path, int64_t maxCount) {
  CacheItem item = Row(path);
  item.flags = kCacheItemCleanable;
  item.strategy.flags = kStrategyLimit;
  item.strategy.maxSize = item.strategy.expiredTime = item.strategy.minSize = item.strategy.recentTime = -1;
  item.strategy.minCount = -1;
  item.strategy.maxCount = maxCount;
  return item;
}

TEST_F(DatabaseContainerTest, GcDeletesTheOldestRowsAndReportsWhatRemains) {
  AddUsedDatabase(container_.get(), dir_.path(), &root_, "a.db", 10);
  AddUsedDatabase(container_.get(), dir_.path(), &root_, "b.db", 5);
  // a.db is over its limit and shrinks from 10 rows to 4. b.db has 5 rows and a limit of 5, so it
  // is at the limit but not over it and loses nothing.
  container_->setCacheItemInfo({LimitRow("a.db", 4), LimitRow("b.db", 5)});
  AnswerCounter estimate(1, 1), gc(2, 1);
  container_->calculateGC(1, 1, &root_, nullptr, &estimate);
  executor_.runAll();
  EXPECT_EQ(estimate.answers(std::chrono::milliseconds(0)), 1);
  EXPECT_EQ(estimate.resident(), 4000 + 5000);
  // The calculation only estimates: it names the same 9000 bytes as the real collection below but
  // leaves all 10 rows in place.
  EXPECT_EQ(ItemRows(dir_.file("a.db")), 10);
  container_->gc(2, 1, &root_, nullptr, &gc);
  executor_.runAll();
  EXPECT_EQ(gc.answers(std::chrono::milliseconds(0)), 1);
  EXPECT_EQ(gc.resident(), 4000 + 5000);
  EXPECT_EQ(ItemRows(dir_.file("a.db")), 4);
  EXPECT_EQ(ItemRows(dir_.file("b.db")), 5);
  EXPECT_EQ(container_->openCount("a.db"), 0u);
}

// Requests that cannot be posted (no storage executor, or one that refuses
// work) still get exactly one answer each, and the collection still runs.
TEST(DatabaseContainerContractTest, WithoutAnExecutorEveryPassAnsweredOnce) {
  for (bool refusing : {false, true}) {
    SCOPED_TRACE(refusing ? "refusing executor" : "no executor");
    qtk_test::TempDir dir("db-contract-inline");
    testing::StepTarget refuse;
    refuse.refuse = true;
    DatabaseContainer container(dir.path(), dir.path(), dir.path(), refusing ? &refuse : nullptr);
    FileNode root;
    AddUsedDatabase(&container, dir.path(), &root, "a.db", 120);
    // "gone.db" has neither a file nor a node, so the driver also meets a row with nothing to work
    // on.
    container.setCacheItemInfo({LimitRow("a.db", 10), Row("gone.db")});
    DriveContainerContract(&container, &root, nullptr);
    // The clean of the driver kept nothing that is not reserved.
    EXPECT_EQ(ItemRows(dir.file("a.db")), 0);
  }
}

TEST(DatabaseContainerContractTest, EveryPassAnsweredExactlyOnce) {
  qtk_test::TempDir dir("db-contract");
  MessageThread storage("db_contract", 0, nullptr);
  {
    DatabaseContainer container(dir.path(), dir.path(), dir.path(), &storage);
    FileNode root;
    for (const char* name : {"a.db", "b.db"}) AddDatabase(dir.path(), &root, name);
    // b.db is marked as encrypted, but AddDatabase wrote it without a key. The passes must be
    // answered for such a file as well.
    container.setCacheItemInfo({Row("a.db"), Row("b.db", true), Row("gone.db")});
    DriveContainerContract(&container, &root, nullptr);
  }
  // The container's scope has ended here, so it can post nothing more to the thread that is being
  // stopped.
  storage.stop(false);
  storage.join();
}

}  // namespace
}  // namespace db_container
}  // namespace orvo_app
