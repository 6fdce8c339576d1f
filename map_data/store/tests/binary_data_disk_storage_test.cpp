/*
 * Exercises BinaryDataDiskStorage on real files in a temporary directory. Most tests build a store
 * with makeStore, run storage calls on it, and compare results, result codes and the listener's
 * notifications. The listener turns each notification into a string of kind, path and mode, so one
 * vector comparison checks content, number and order together. Some tests also reach into the
 * handler pool, the file's bytes or the process's open descriptors to check effects that the
 * storage's return values do not show.
 */
#include "map_data/store/binary_data_disk_storage.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "map_data/store/store_constants.h"
#include "map_data/store/tests/store_test_support.h"
#include "map_data/vfs/store_header.h"

namespace fsdata {
namespace {

// The mode is written as a number, so expected strings end in 1 for kFDHandlerModeDefault and 2
// for kFDHandlerModeCloseNow.
class RecordingListener : public IBinaryDataDiskStorageListener {
 public:
  void binaryDataDiskStorageOpenError(const std::string& path, FDHandlerMode mode) override {
    events.push_back("openError " + path + " " + std::to_string(mode));
  }
  void binaryDataDiskStorageError(const std::string& path, FDHandlerMode mode) override {
    events.push_back("error " + path + " " + std::to_string(mode));
  }
  void binaryDataDiskStorageNotExist(const std::string& path, const std::string& table, const std::string& column,
                                     FDHandlerMode mode) override {
    events.push_back("notExist " + path + " " + table + "." + column + " " + std::to_string(mode));
  }
  bool binaryDataDiskStorageOpenSucceed(const std::string&, FDHandlerMode) override { return true; }
  // A path put into readOnly makes the storage treat a writable file as read-only, without
  // changing its permissions.
  bool binaryDataDiskStorageReadOnly(const std::string& path) override { return readOnly.count(path) != 0; }

  std::vector<std::string> events;
  std::set<std::string> readOnly;
};

int64_t sizeOnDisk(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// Offset 0 creates or truncates the file; any other offset needs an existing file and keeps the
// bytes around the written range. A failed ASSERT here leaves just this helper, not the calling
// test.
void writeFile(const std::string& path, const std::string& bytes, long offset = 0) {
  FILE* f = fopen(path.c_str(), offset == 0 ? "wb" : "r+b");
  ASSERT_NE(nullptr, f);
  fseek(f, offset, SEEK_SET);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

class BinaryDataDiskStorageTest : public ::testing::Test {
 protected:
  BinaryDataDiskStorageTest() { storage_.setListener(&listener_); }

  // A store with an integer-key table "t" and a text-key table "s" (key "k", blob "b", sort "st").
  std::string makeStore(const std::string& name) {
    const std::string path = dir_ / name;
    EXPECT_TRUE(storage_.createBlobTable(path, "t", "k", "b", "st", false));
    EXPECT_TRUE(storage_.createBlobTable(path, "s", "k", "b", "st", true));
    return path;
  }

  // Takes a non-const reference, so a temporary vector, whose bytes would be gone after the call,
  // does not compile.
  BinaryDataBuffer bufferOf(std::vector<char>& bytes) {
    BinaryDataBuffer buffer;
    buffer.setData(bytes.data(), static_cast<int>(bytes.size()));
    return buffer;
  }

  // The order of these members matters: storage_ is destroyed first, while the listener it was
  // given and the directory with its files still exist.
  store_test::TempDir dir_;
  RecordingListener listener_;
  BinaryDataDiskStorage storage_;
};

TEST_F(BinaryDataDiskStorageTest, AddGrowsTheSizeFigureByTheBlobAndRemoveRereadsIt) {
  const std::string path = makeStore("size.kpz");
  EXPECT_TRUE(storage_.pool().isCached(path, kFDHandlerModeDefault));  // first use created the handler
  const int32_t before = storage_.getFileSize(path, kFDHandlerModeDefault);
  EXPECT_EQ(sizeOnDisk(path), before);

  std::vector<char> bytes(1000, 'x');
  // Starts at a value that is no result code, so the check below shows that the call stored one
  // even on success.
  int code = -1;
  ASSERT_TRUE(storage_.addBlobDataForKey(42, "k", "b", "t", path, bufferOf(bytes), kFDHandlerModeDefault, &code));
  EXPECT_EQ(101, code);  // SQLITE_DONE
  // The figure moves by exactly the blob's 1000 bytes, whatever the file itself grew by. It is
  // compared with the disk again after the removal.
  EXPECT_EQ(before + 1000, storage_.getFileSize(path, kFDHandlerModeDefault));

  ASSERT_TRUE(storage_.removeBlobDataForKey(42, "k", "t", path, kFDHandlerModeDefault));
  EXPECT_EQ(sizeOnDisk(path), storage_.getFileSize(path, kFDHandlerModeDefault));
  EXPECT_TRUE(listener_.events.empty());
}

TEST_F(BinaryDataDiskStorageTest, ReadsBackWhatWasAddedUnderBothKeyKinds) {
  const std::string path = makeStore("rows.kpz");
  std::vector<char> bytes = {'a', 'b', 'c', 'd'};
  ASSERT_TRUE(storage_.addBlobDataForKey(7, "k", "b", "t", path, bufferOf(bytes), kFDHandlerModeDefault, nullptr));
  // The apostrophe would end a quoted SQL literal early, so this key checks that text keys survive
  // the trip into the statement, here and in the removal below.
  ASSERT_TRUE(storage_.addBlobDataForStringKey("it's", "k", "b", "s", path, bufferOf(bytes), kFDHandlerModeDefault));

  bool opened = false;
  std::unique_ptr<BinaryDataMap> map =
      storage_.getBlobDataForKey(7, "b", "t", path, nullptr, &opened, kFDHandlerModeDefault);
  ASSERT_NE(nullptr, map);
  EXPECT_TRUE(opened);
  ASSERT_EQ(1u, map->count("b"));
  EXPECT_EQ(std::string("abcd"), std::string((*map)["b"].getData(), (*map)["b"].getLength()));
  // The blobs' buffers are released by hand before the map is replaced.
  freeBinaryDataMapBuffers(map.get());

  EXPECT_EQ(1, storage_.getCount("k", "s", "", path, kFDHandlerModeDefault, nullptr));
  EXPECT_TRUE(storage_.removeBlobDataForStringKey("it's", "k", "s", path, kFDHandlerModeDefault));
  EXPECT_EQ(0, storage_.getCount("k", "s", "", path, kFDHandlerModeDefault, nullptr));
  // The overload without a key empties the whole table.
  EXPECT_TRUE(storage_.removeBlobDataForKey("t", path, kFDHandlerModeDefault));
  EXPECT_EQ(0, storage_.getCount("k", "t", "", path, kFDHandlerModeDefault, nullptr));

  // A key without a row: no blob, no notification.
  map = storage_.getBlobDataForKey(8, "b", "t", path, nullptr, &opened, kFDHandlerModeDefault);
  EXPECT_EQ(nullptr, map);
  // A null map with opened still true means that the row is absent; a missing column gives null
  // with opened false.
  EXPECT_TRUE(opened);
  EXPECT_TRUE(listener_.events.empty());
}

// A batch read answers every row as getBlobDataForKey does (a row, a
// missing row, an empty blob), holds the handler for the whole batch, and
// reports a missing column once, on construction.
TEST_F(BinaryDataDiskStorageTest, ABatchReadAnswersEachRowAsASingleReadAndHoldsTheHandler) {
  const std::string path = makeStore("batch.kpz");
  std::vector<char> bytes = {'a', 'b', 'c'};
  ASSERT_TRUE(storage_.addBlobDataForKey(1, "k", "b", "t", path, bufferOf(bytes), kFDHandlerModeDefault, nullptr));
  std::vector<char> more(700, 'm');
  ASSERT_TRUE(storage_.addBlobDataForKey(3, "k", "b", "t", path, bufferOf(more), kFDHandlerModeDefault, nullptr));
  {
    bool stored = false;
    FDHandlerMode mode = kFDHandlerModeDefault;
    // Row 2 is written with plain SQL to get a blob of length zero. The handler taken here must be
    // released before the second thread starts, or that thread would wait for it forever.
    HandlerType* handler = storage_.openFDHandler(path, &stored, &mode, nullptr, nullptr);
    ASSERT_NE(nullptr, handler);
    int rc = 0;
    ASSERT_TRUE(handler->execSql("insert into t (rowid, k, b, st) values (2, 2, x'', 0)", &rc)) << rc;
    storage_.releaseFDHandler(handler, stored, mode);
  }
  // Reads one row with its own acquisition and gives an empty string for both a missing row and an
  // empty blob, which is how the batch result is flattened below as well.
  auto single = [&](int64_t key) {
    bool opened = false;
    std::unique_ptr<BinaryDataMap> map =
        storage_.getBlobDataForKey(key, "b", "t", path, nullptr, &opened, kFDHandlerModeDefault);
    std::string text;
    if (map != nullptr && !(*map)["b"].empty()) text.assign((*map)["b"].getData(), (*map)["b"].getLength());
    if (map != nullptr) freeBinaryDataMapBuffers(map.get());
    return text;
  };
  const std::string table = "t";
  const std::string column = "b";
  std::atomic<bool> taken{false};
  // Declared outside the batch's scope because it can be joined only after the batch has released
  // the handler; a join inside the scope would never return.
  std::thread other;
  {
    BinaryDataDiskStorage::BatchRead batch(storage_, path, table, column, kFDHandlerModeDefault);
    ASSERT_TRUE(batch.opened());
    // Another thread cannot take the path's handler while the batch holds it.
    other = std::thread([&] {
      FDHandlerMode mode = kFDHandlerModeDefault;
      // Waits inside the pool on the record's lock, so taken is set only once the batch has let
      // go.
      HandlerType* handler = storage_.pool().getFDHandler(path, &mode);
      taken = true;
      if (handler != nullptr) storage_.pool().unUseFDHandler(handler, path, mode);
    });
    // Covers a row, an empty blob, a longer row and a missing row, then goes back to 3 and 1, so a
    // read after a miss and a read of an earlier row are both checked.
    for (int64_t key : {1, 2, 3, 4, 3, 1}) {
      BinaryDataBuffer read = batch.read(key);
      const std::string text = read.empty() ? std::string() : std::string(read.getData(), read.getLength());
      // The caller owns the buffer that read returns; free accepts null, so an empty result needs
      // no special case.
      free(read.getData());
      // The single read acquires the handler that the batch already holds. This works because the
      // record's lock is recursive and both run on the same thread.
      EXPECT_EQ(single(key), text) << "key " << key;
      // Without this, two reads that both wrongly came back empty would compare equal and pass.
      if (key == 1 || key == 3) EXPECT_FALSE(text.empty()) << "key " << key;
    }
    EXPECT_FALSE(taken.load());
  }
  // The batch has ended: the other thread gets the handler.
  other.join();
  EXPECT_TRUE(taken.load());
  EXPECT_TRUE(listener_.events.empty());

  const std::string noColumn = "nope";
  BinaryDataDiskStorage::BatchRead missing(storage_, path, table, noColumn, kFDHandlerModeDefault);
  EXPECT_FALSE(missing.opened());
  EXPECT_TRUE(missing.read(1).empty());
  EXPECT_TRUE(missing.read(3).empty());
  // One event for two reads: the failed construction reports the column, and the later reads just
  // return empty.
  EXPECT_EQ((std::vector<std::string>{"notExist " + path + " t.nope 1"}), listener_.events);
}

TEST_F(BinaryDataDiskStorageTest, AMissingColumnIsReportedWithItsTableAndColumn) {
  const std::string path = makeStore("columns.kpz");
  // Starts true, so the check below proves that the call cleared it.
  bool opened = true;
  EXPECT_EQ(nullptr, storage_.getBlobDataForKey(1, "nope", "t", path, nullptr, &opened, kFDHandlerModeDefault));
  EXPECT_FALSE(opened);
  // A missing table is reported in the same form as a missing column, with the requested column's
  // name.
  EXPECT_EQ(nullptr, storage_.openBlob(1, "b", "missing", path, false, &opened, kFDHandlerModeDefault));
  int count = -1;
  // This query takes no mode, and its event carries mode 2. The column named is updateRegionId
  // because it comes first in kSixIntBlobColumns and table "t" lacks it.
  EXPECT_EQ(0, storage_.querySixIntBlobRecords("", "", "t", path, &count, [](SixIntBlobRecord*, int) { return 1; }));
  EXPECT_EQ((std::vector<std::string>{"notExist " + path + " t.nope 1", "notExist " + path + " missing.b 1",
                                      "notExist " + path + " t.updateRegionId 2"}),
            listener_.events);
}

TEST_F(BinaryDataDiskStorageTest, AFileThatIsNoDatabaseIsAnOpenErrorOnEveryCall) {
  const std::string path = dir_ / "garbage.kpz";
  // 4096 equal bytes contain no SQLite file header, so the file cannot be opened as a database.
  writeFile(path, std::string(4096, '\x5a'));
  std::vector<char> bytes(10, 'x');
  bool opened = true;
  EXPECT_EQ(nullptr, storage_.getBlobDataForKey(1, "b", "t", path, nullptr, &opened, kFDHandlerModeDefault));
  EXPECT_FALSE(opened);
  int code = -1;
  EXPECT_FALSE(storage_.addBlobDataForKey(1, "k", "b", "t", path, bufferOf(bytes), kFDHandlerModeDefault, &code));
  // Two calls give two events: a failed open is reported each time, not remembered and skipped.
  EXPECT_EQ((std::vector<std::string>{"openError " + path + " 1", "openError " + path + " 1"}), listener_.events);
  EXPECT_EQ(std::string(4096, '\x5a').size(), static_cast<size_t>(sizeOnDisk(path)));  // the storage deletes nothing
}

TEST_F(BinaryDataDiskStorageTest, ACorruptStoreIsReportedAsADatabaseError) {
  const std::string path = makeStore("corrupt.kpz");
  std::vector<char> bytes(3000, 'y');
  for (int key = 1; key <= 20; ++key) {
    ASSERT_TRUE(storage_.addBlobDataForKey(key, "k", "b", "t", path, bufferOf(bytes), kFDHandlerModeDefault, nullptr));
  }
  // The connection must be closed before the file is changed underneath it, or pages it has
  // already cached could hide the damage.
  ASSERT_TRUE(storage_.closeAllHandler());
  // Page 2 is the root page of table "t": overwrite it with noise.
  uint32_t pageSize = 0;
  {
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    uint8_t header[kStoreHeaderSize];
    ASSERT_EQ(kStoreHeaderSize, fread(header, 1, sizeof(header), f));
    fclose(f);
    pageSize = storeHeaderPageSize(header);
    ASSERT_GT(pageSize, 0u);
  }
  // Pages are numbered from 1, so page 2 begins one page size into the file: with 4096-byte pages
  // it covers bytes 4096 to 8191. Page 1 with the header stays intact, so the file still looks
  // like a database.
  writeFile(path, std::string(pageSize, '\x77'), static_cast<long>(pageSize));

  bool opened = false;
  // Each lookup in "t" starts at its root page, so any key would meet the damage.
  EXPECT_EQ(nullptr, storage_.getBlobDataForKey(3, "b", "t", path, nullptr, &opened, kFDHandlerModeDefault));
  int code = 0;
  EXPECT_FALSE(storage_.addBlobDataForKey(50, "k", "b", "t", path, bufferOf(bytes), kFDHandlerModeDefault, &code));
  EXPECT_EQ(kStoreCodeCorrupt, code);
  ASSERT_EQ(2u, listener_.events.size());
  EXPECT_EQ("openError " + path + " 1", listener_.events[0]);  // the blob could not be opened: code 11
  // The same damage is reported differently by operation: the read as a failed open, the add as a
  // database error.
  EXPECT_EQ("error " + path + " 1", listener_.events[1]);
}

TEST_F(BinaryDataDiskStorageTest, AReadOnlyFailureNotifiesForTextKeysOnly) {
  const std::string path = makeStore("readonly.kpz");
  // Closed first, so that the adds below open the store again after the path has been marked
  // read-only.
  ASSERT_TRUE(storage_.closeAllHandler());
  listener_.readOnly.insert(path);
  store_test::LogRecorder log;
  std::vector<char> bytes(10, 'z');

  int code = 0;
  EXPECT_FALSE(storage_.addBlobDataForKey(1, "k", "b", "t", path, bufferOf(bytes), kFDHandlerModeDefault, &code));
  EXPECT_EQ(kStoreCodeReadOnly, code);
  // Code 8 is not among the codes that isDamagedStoreCodeForIntKeyWrite accepts, while
  // isDamagedStoreCode includes it. That is the difference between this add and the text-key one
  // below.
  EXPECT_TRUE(listener_.events.empty());
  EXPECT_EQ(0u, log.count("32 sqlite3: "));

  EXPECT_FALSE(storage_.addBlobDataForStringKey("a", "k", "b", "s", path, bufferOf(bytes), kFDHandlerModeDefault));
  EXPECT_EQ(std::vector<std::string>{"error " + path + " 1"}, listener_.events);
  // The logged name is addBlobDataForKey although the text-key method was called; the match
  // depends on that exact text.
  EXPECT_EQ(1u, log.count("32 sqlite3: BinaryDataDiskStorage::addBlobDataForKey ret=0,rcVal=8"));
}

TEST_F(BinaryDataDiskStorageTest, IncrementalBlobsWriteAndReadThroughTheTable) {
  const std::string path = makeStore("blob.kpz");
  // Incremental blob I/O cannot change a blob's length, so the row is first stored with its full
  // 16 bytes.
  std::vector<char> zeros(16, '\0');
  ASSERT_TRUE(storage_.addBlobDataForKey(5, "k", "b", "t", path, bufferOf(zeros), kFDHandlerModeDefault, nullptr));

  bool opened = false;
  BlobHandle writer = storage_.openBlob(5, "b", "t", path, true, &opened, kFDHandlerModeDefault);
  ASSERT_NE(nullptr, writer);
  EXPECT_EQ(16, storage_.getBlobBytes(writer));
  // Writes 4 bytes at offset 6, that is bytes 6 to 9 of the 16. The read below uses the same range
  // through a new handle.
  EXPECT_EQ(4, storage_.writeBlob(writer, "WXYZ", 6, 4));
  EXPECT_TRUE(storage_.closeBlob(writer, true));
  // The handle value is stale by now; it must be refused by lookup, not passed on to SQLite a
  // second time.
  EXPECT_FALSE(storage_.closeBlob(writer, true));  // no longer in the table

  BlobHandle reader = storage_.openBlob(5, "b", "t", path, false, &opened, kFDHandlerModeDefault);
  ASSERT_NE(nullptr, reader);
  char out[4] = {};
  EXPECT_EQ(4, storage_.readBlobInto(reader, out, 6, 4));
  EXPECT_EQ(std::string("WXYZ"), std::string(out, 4));
  // The connection keeps its read handle: closing it here must not close it twice.
  EXPECT_TRUE(storage_.closeBlob(reader, true));
  // Opening the same row again after the close must give a working handle, whether or not the
  // connection reused its own.
  reader = storage_.openBlob(5, "b", "t", path, false, &opened, kFDHandlerModeDefault);
  ASSERT_NE(nullptr, reader);
  EXPECT_EQ(16, storage_.getBlobBytes(reader));
  EXPECT_TRUE(storage_.closeBlob(reader, false));

  int dummy = 0;
  // The address of a local int stands for a handle the storage never issued. Each call must reject
  // it without reading through it, hence false and zeros.
  BlobHandle stranger = reinterpret_cast<BlobHandle>(&dummy);
  EXPECT_FALSE(storage_.closeBlob(stranger, true));
  EXPECT_EQ(0, storage_.getBlobBytes(stranger));
  EXPECT_EQ(0, storage_.readBlobInto(stranger, out, 0, 4));
}

TEST_F(BinaryDataDiskStorageTest, ClosingByPathClosesTheFileAndTheNextCallReopensIt) {
  const std::string path = makeStore("close.kpz");
  EXPECT_EQ(1, store_test::openDescriptorsOf(path));
  EXPECT_TRUE(storage_.closeHandlerByPath(path, kFDHandlerModeDefault));
  EXPECT_EQ(0, store_test::openDescriptorsOf(path));
  EXPECT_TRUE(storage_.pool().isCached(path, kFDHandlerModeDefault));  // kept, closed
  // Any operation would do here: the count needs the database, so the cached but closed handler
  // has to open its file again.
  EXPECT_EQ(0, storage_.getCount("k", "t", "", path, kFDHandlerModeDefault, nullptr));
  EXPECT_EQ(1, store_test::openDescriptorsOf(path));
  EXPECT_FALSE(storage_.closeHandlerByPath(dir_ / "never.kpz", kFDHandlerModeDefault));

  // A mode-2 handler leaves the pool when closed by path.
  const std::string other = dir_ / "mode2.kpz";
  // Used here to bring a mode-2 handler into the pool; the path has no store made by makeStore.
  EXPECT_TRUE(storage_.vacuumTable(other, kFDHandlerModeCloseNow));
  EXPECT_TRUE(storage_.pool().isCached(other, kFDHandlerModeCloseNow));
  EXPECT_TRUE(storage_.closeHandlerByPath(other, kFDHandlerModeCloseNow));
  EXPECT_FALSE(storage_.pool().isCached(other, kFDHandlerModeCloseNow));
  EXPECT_EQ(0, store_test::openDescriptorsOf(other));

  EXPECT_TRUE(storage_.setMaxHandlerCount(6));
  // 6 is the lowest accepted limit. The refused 5 leaves the earlier value in place, as the next
  // line checks.
  EXPECT_FALSE(storage_.setMaxHandlerCount(5));
  EXPECT_EQ(6, storage_.getMaxHandlerCount());
}

}  // namespace
}  // namespace fsdata
