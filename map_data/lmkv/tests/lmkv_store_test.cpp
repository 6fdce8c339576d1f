#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_data/lmkv/lmkv.h"
#include "map_data/lmkv/lmkv_index.h"
#include "map_data/lmkv/tests/lmkv_test_support.h"
#include "qtk/file.h"

namespace lmkv {
namespace {

using lmkv_test::fill;
using lmkv_test::pattern;
using lmkv_test::Peek;
using lmkv_test::TempDir;
using lmkv_test::text;

bool put(ILMKV& store, int64_t key, const std::string& bytes) {
  Buffer b;
  fill(b, bytes);
  return store.set(key, b);
}

// The value of `key` as a reader sees it, or "<none>"; "<none>" without a
// call to the reader. Empty when the call did not match its result.
std::string view(ILMKV& store, int64_t key) {
  std::string seen;
  int calls = 0;
  const bool ok = store.read(key, [&](const uint8_t* data, uint64_t size) {
    ++calls;
    seen.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  });
  if (calls != (ok ? 1 : 0)) return "";
  return ok ? seen : "<none>";
}

// The value of `key`, or "<none>". Every read sees the value both through
// the reader and as an owned copy; "<view ...>" when they differ.
std::string read(ILMKV& store, int64_t key) {
  const std::string seen = view(store, key);
  Buffer b;
  const std::string copied = store.get(key, b) ? text(b) : "<none>";
  if (seen != copied) return "<view " + seen + " differs from the copy " + copied + ">";
  return copied;
}

bool addOne(ILMKV& store, int64_t key, const std::string& bytes) {
  Buffer b;
  fill(b, bytes);
  std::map<int64_t, Buffer*> batch{{key, &b}};
  return store.add(batch);
}

class LmkvPlainTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
  std::unique_ptr<ILMKV> make(int32_t maxUsedBytes = 0, bool memCache = false) {
    Options o;
    o.maxUsedBytes = maxUsedBytes;
    o.memCacheEnabled = memCache;
    o.memCacheTrim = true;
    o.memCacheCapacity = 1 << 20;
    return createLMKV(dir_.path(), "p.db", o);
  }
  std::string path() const { return dir_ / "p.db"; }

  TempDir dir_;
};

TEST_F(LmkvPlainTest, FirstUseStartsFromAnEmptyFile) {
  // Left over from an earlier run: the file, its journal and what shares
  // its stem; another store's file stays.
  lmkv_test::writeFile(path(), std::string(1024, 'z'));
  lmkv_test::writeFile(path() + "-journal", "j");
  lmkv_test::writeFile(dir_ / "p.old", "o");
  lmkv_test::writeFile(dir_ / "q.db", "q");
  auto store = make();
  EXPECT_TRUE(lmkv_test::fileExists(path()));  // nothing happens before first use
  EXPECT_EQ("<none>", read(*store, 1));
  EXPECT_FALSE(lmkv_test::fileExists(path() + "-journal"));
  EXPECT_FALSE(lmkv_test::fileExists(dir_ / "p.old"));
  EXPECT_TRUE(lmkv_test::fileExists(dir_ / "q.db"));
  ASSERT_TRUE(put(*store, 1, "one"));
  EXPECT_EQ("one", read(*store, 1));
  EXPECT_TRUE(store->find(1));
  EXPECT_FALSE(store->find(2));
  // The store's files go with it.
  store.reset();
  EXPECT_FALSE(lmkv_test::fileExists(path()));
  EXPECT_TRUE(lmkv_test::fileExists(dir_ / "q.db"));
}

TEST_F(LmkvPlainTest, TrimsLeastRecentlyUsedAndReusesTheirRows) {
  auto store = make(300);
  for (int k = 1; k <= 3; ++k) ASSERT_TRUE(put(*store, k, pattern(100, k)));
  EXPECT_EQ(300u, store->getUsedSize(false));
  // Reading 1 makes 2 the least recently used.
  EXPECT_EQ(pattern(100, 1), read(*store, 1));
  ASSERT_TRUE(put(*store, 4, pattern(100, 4)));
  EXPECT_FALSE(store->find(2));
  EXPECT_TRUE(store->find(1));
  EXPECT_EQ(300u, store->getUsedSize(false));
  {
    Peek peek(path());
    EXPECT_EQ(4, peek.scalar("SELECT count(*) FROM kv_table"));
  }
  // A value no larger than the dropped one takes its row: no new row.
  ASSERT_TRUE(put(*store, 5, pattern(60, 5)));  // drops 3 (least recent), reuses 2's row
  EXPECT_FALSE(store->find(3));
  {
    Peek peek(path());
    EXPECT_EQ(4, peek.scalar("SELECT count(*) FROM kv_table"));
    EXPECT_EQ(3, peek.scalar("SELECT max(key) FROM kv_table"));
  }
  EXPECT_EQ(pattern(60, 5), read(*store, 5));
  EXPECT_EQ(pattern(100, 1), read(*store, 1));
  EXPECT_EQ(pattern(100, 4), read(*store, 4));
  // A value larger than every free row gets a new row.
  ASSERT_TRUE(put(*store, 6, pattern(150, 6)));
  Peek peek(path());
  EXPECT_EQ(5, peek.scalar("SELECT count(*) FROM kv_table"));
  EXPECT_EQ(pattern(150, 6), read(*store, 6));
}

TEST_F(LmkvPlainTest, EmptyValueDeletesAndOverwriteKeepsTheRow) {
  auto store = make();
  Buffer empty;
  EXPECT_TRUE(store->set(42, empty));  // unknown key
  ASSERT_TRUE(put(*store, 7, "seven"));
  ASSERT_TRUE(put(*store, 7, pattern(40, 1)));
  EXPECT_EQ(pattern(40, 1), read(*store, 7));
  EXPECT_EQ(40u, store->getUsedSize(false));
  EXPECT_TRUE(store->set(7, empty));
  EXPECT_FALSE(store->find(7));
  EXPECT_EQ("<none>", read(*store, 7));
  EXPECT_EQ(0u, store->getUsedSize(false));
  Peek peek(path());
  EXPECT_EQ(1, peek.scalar("SELECT count(*) FROM kv_table"));  // rows are reused, never deleted
}

TEST_F(LmkvPlainTest, BatchWritesInKeyOrderAndStopsAtARefusedEntry) {
  auto store = make();
  ASSERT_TRUE(put(*store, 2, "old two"));
  Buffer a, b, c;
  fill(a, "A");
  fill(b, pattern(30, 2));
  fill(c, "C");
  std::map<int64_t, Buffer*> batch{{1, &a}, {2, &b}, {3, &c}};
  ASSERT_TRUE(store->add(batch));
  EXPECT_EQ("A", read(*store, 1));
  EXPECT_EQ(pattern(30, 2), read(*store, 2));
  EXPECT_EQ("C", read(*store, 3));
  EXPECT_EQ(32u, store->getUsedSize(false));
  EXPECT_FALSE(store->add({}));

  Buffer d, empty;
  fill(d, "D");
  std::map<int64_t, Buffer*> bad{{4, &d}, {5, &empty}, {6, &d}};
  EXPECT_FALSE(store->add(bad));
  EXPECT_EQ("D", read(*store, 4));  // written before the refused entry
  EXPECT_FALSE(store->find(6));
  std::map<int64_t, Buffer*> zero{{0, &d}};
  EXPECT_FALSE(store->add(zero));
}

TEST_F(LmkvPlainTest, ReadHandsOverAnOwnedCopy) {
  auto store = make();
  const std::string big = pattern(5000, 3);
  ASSERT_TRUE(put(*store, 9, big));
  Buffer out;
  ASSERT_TRUE(store->get(9, out));
  EXPECT_TRUE(out.isHeap());
  EXPECT_FALSE(out.isBorrowed());
  uint64_t size = 0;
  void* block = out.detach(&size);
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(big, std::string(static_cast<char*>(block), static_cast<size_t>(size)));
  free(block);
  // A buffer that is not detached frees its copy itself (the leak check
  // holds this).
  Buffer again;
  ASSERT_TRUE(store->get(9, again));
}

TEST_F(LmkvPlainTest, ReaderSeesEachValueWholeWhateverTheSizeBefore) {
  auto store = make();
  // Sizes that grow and shrink the reused block, inline-sized and past the
  // largest block the store keeps.
  const size_t sizes[] = {5000, 17, 1, 70000, 300, (1u << 20) + 3, 16, 5000};
  for (size_t i = 0; i < sizeof(sizes) / sizeof(sizes[0]); ++i) {
    ASSERT_TRUE(put(*store, static_cast<int64_t>(i + 1), pattern(sizes[i], static_cast<int>(i))));
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < sizeof(sizes) / sizeof(sizes[0]); ++i) {
      EXPECT_EQ(pattern(sizes[i], static_cast<int>(i)), view(*store, static_cast<int64_t>(i + 1)))
          << "size " << sizes[i] << " pass " << pass;
    }
  }
  EXPECT_EQ("<none>", view(*store, 99));
  EXPECT_EQ("<none>", view(*store, 0));
  EXPECT_FALSE(store->read(1, ILMKV::Reader()));
}

TEST_F(LmkvPlainTest, AReadCountsAsAUse) {
  auto store = make(300);
  for (int k = 1; k <= 3; ++k) ASSERT_TRUE(put(*store, k, pattern(100, k)));
  EXPECT_EQ(pattern(100, 1), view(*store, 1));  // 2 becomes the least recently used
  ASSERT_TRUE(put(*store, 4, pattern(100, 4)));
  EXPECT_FALSE(store->find(2));
  EXPECT_TRUE(store->find(1));
}

TEST_F(LmkvPlainTest, MemoryCacheTakesWritesTheFileCannotAndYieldsToLaterWrites) {
  // A non-empty directory where the file should be: the store cannot open.
  const std::string blocker = dir_ / "m";
  ASSERT_EQ(0, mkdir(blocker.c_str(), 0755));
  lmkv_test::writeFile(blocker + "/inside", "x");
  Options o;
  o.memCacheEnabled = true;
  o.memCacheTrim = true;
  o.memCacheCapacity = 1000;
  auto store = createLMKV(dir_.path(), "m", o);
  ASSERT_TRUE(put(*store, 5, "from memory"));
  EXPECT_EQ("from memory", read(*store, 5));
  EXPECT_EQ(11u, store->getUsedSize(true));
  EXPECT_EQ(0u, store->getUsedSize(false));
  EXPECT_FALSE(put(*store, 0, "key 0 is never cached"));

  // The file becomes available; the newer value must win over the cached one.
  ASSERT_EQ(0, qtk::RemoveDirectory(blocker.c_str(), true));
  ASSERT_TRUE(put(*store, 5, "from the file"));
  EXPECT_EQ("from the file", read(*store, 5));
  EXPECT_EQ(0u, store->getUsedSize(true));
  // A delete reaches the memory cache as well.
  ASSERT_TRUE(qtk::Path(dir_ / "m").ExistsAny());
  store->clear(true);
  ASSERT_EQ(0, mkdir(blocker.c_str(), 0755));
  lmkv_test::writeFile(blocker + "/inside", "x");
  ASSERT_TRUE(put(*store, 6, "cached"));
  Buffer empty;
  EXPECT_TRUE(store->set(6, empty));
  EXPECT_EQ("<none>", read(*store, 6));
}

TEST_F(LmkvPlainTest, MemoryCacheWithoutTrimRefusesWhatDoesNotFit) {
  const std::string blocker = dir_ / "n";
  ASSERT_EQ(0, mkdir(blocker.c_str(), 0755));
  lmkv_test::writeFile(blocker + "/inside", "x");
  Options o;
  o.memCacheEnabled = true;
  o.memCacheTrim = false;
  o.memCacheCapacity = 10;
  auto store = createLMKV(dir_.path(), "n", o);
  EXPECT_TRUE(put(*store, 1, "123456"));
  EXPECT_FALSE(put(*store, 2, "123456"));
  Buffer a, b;
  fill(a, "1234");
  fill(b, "12345");
  std::map<int64_t, Buffer*> batch{{3, &a}, {4, &b}};
  EXPECT_FALSE(store->add(batch));  // 3 fits, 4 does not
  EXPECT_EQ("1234", read(*store, 3));
  o.memCacheTrim = true;
  auto trimming = createLMKV(dir_.path(), "n", o);
  EXPECT_TRUE(put(*trimming, 1, "123456"));
  EXPECT_TRUE(put(*trimming, 2, "654321"));  // the cache trims itself back under 10 bytes
  EXPECT_LE(trimming->getUsedSize(true), 10u);
  const int held = (read(*trimming, 1) == "123456" ? 1 : 0) + (read(*trimming, 2) == "654321" ? 1 : 0);
  EXPECT_EQ(1, held);
  EXPECT_FALSE(put(*trimming, 3, "more than ten bytes"));
}

TEST_F(LmkvPlainTest, AFailedWriteInABatchWritesNothingOfIt) {
  auto store = make();
  ASSERT_TRUE(put(*store, 1, "before"));
  {
    // From outside: any value of 13 bytes is refused by the file.
    Peek peek(path());
    ASSERT_EQ(SQLITE_OK, peek.exec("CREATE TRIGGER refuse BEFORE INSERT ON kv_table WHEN length(NEW.data) = 13 "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  Buffer a, bad, c;
  fill(a, "a");
  fill(bad, "thirteen byte");
  fill(c, "c");
  std::map<int64_t, Buffer*> batch{{2, &a}, {3, &bad}, {4, &c}};
  EXPECT_FALSE(store->add(batch));
  for (int64_t k : {2, 3, 4}) EXPECT_FALSE(store->find(k)) << k;
  {
    Peek peek(path());
    EXPECT_EQ(1, peek.scalar("SELECT count(*) FROM kv_table"));
  }
  // The store goes on: the rows the batch would have used are still free.
  ASSERT_TRUE(put(*store, 5, "after"));
  EXPECT_EQ("before", read(*store, 1));
  EXPECT_EQ("after", read(*store, 5));
}

TEST(LmkvSequenceTest, StrictlyIncreasingAcrossStores) {
  TempDir dir;
  auto a = createLMKV(dir.path(), "a.db", Options());
  auto b = createLMKV(dir.path(), "b.db", Options());
  const uint64_t first = a->nextSequence();
  const uint64_t second = b->nextSequence();
  EXPECT_GE(first, 1u);
  EXPECT_LT(first, second);
  EXPECT_LT(second, a->nextSequence());
}

// ---------------------------------------------------------------------------
// Index mode

class LmkvIndexModeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
  std::unique_ptr<ILMKV> make(int32_t capacity = 3, uint64_t version = 1, int32_t flushInterval = 100,
                              int64_t maxFileSize = 50 << 20) {
    return createIndexedLMKV(dir_.path(), "i.db", Options(), version, flushInterval, capacity, maxFileSize);
  }
  std::string path() const { return dir_ / "i.db"; }

  TempDir dir_;
};

TEST_F(LmkvIndexModeTest, RingOfThreeKeepsTheLastThreeAcrossReopen) {
  {
    auto store = make(3);
    ASSERT_NE(nullptr, store);
    for (int64_t k : {11, 12, 13, 14}) ASSERT_TRUE(addOne(*store, k, "v" + std::to_string(k)));
    EXPECT_FALSE(store->find(11));
    for (int64_t k : {12, 13, 14}) EXPECT_TRUE(store->find(k)) << k;
    ASSERT_TRUE(store->flush());
  }
  ASSERT_TRUE(lmkv_test::fileExists(path()));
  auto again = make(3);
  EXPECT_FALSE(again->find(11));
  EXPECT_EQ("<none>", read(*again, 11));
  for (int64_t k : {12, 13, 14}) EXPECT_EQ("v" + std::to_string(k), read(*again, k)) << k;
  // The ring goes on where it stopped: 15 replaces the oldest, 12.
  ASSERT_TRUE(addOne(*again, 15, "v15"));
  EXPECT_FALSE(again->find(12));
  EXPECT_EQ("v13", read(*again, 13));
  EXPECT_EQ("v15", read(*again, 15));
}

TEST_F(LmkvIndexModeTest, SetOfANewKeyGoesThroughTheRing) {
  {
    auto store = make(3);
    ASSERT_TRUE(addOne(*store, 1, "first"));
    ASSERT_TRUE(store->flush());
    // Single writes must neither land on the index rows nor on a value's row.
    ASSERT_TRUE(put(*store, 2, "second"));
    ASSERT_TRUE(put(*store, 3, pattern(64, 3)));
    EXPECT_EQ("first", read(*store, 1));
    ASSERT_TRUE(store->flush());
    Peek peek(path());
    EXPECT_EQ(20, peek.scalar("SELECT length(data) FROM kv_table WHERE key = 0"));
    EXPECT_EQ(48, peek.scalar("SELECT length(data) FROM kv_table WHERE key = 1"));
    // A fourth key pushes out the oldest, as a batch does.
    ASSERT_TRUE(put(*store, 4, "fourth"));
    EXPECT_FALSE(store->find(1));
    ASSERT_TRUE(store->flush());
  }
  auto again = make(3);
  EXPECT_EQ("<none>", read(*again, 1));
  EXPECT_EQ("second", read(*again, 2));
  EXPECT_EQ(pattern(64, 3), read(*again, 3));
  EXPECT_EQ("fourth", read(*again, 4));
}

TEST_F(LmkvIndexModeTest, OverwriteAndDeleteSurviveReopen) {
  {
    auto store = make(4);
    ASSERT_TRUE(addOne(*store, 1, "short"));
    ASSERT_TRUE(addOne(*store, 2, "doomed"));
    ASSERT_TRUE(put(*store, 1, pattern(200, 1)));  // larger than before
    Buffer empty;
    ASSERT_TRUE(store->set(2, empty));
    EXPECT_EQ(pattern(200, 1), read(*store, 1));
    ASSERT_TRUE(store->flush());
    // Two more keys wrap past key 1's first slot; its newer slot keeps it.
    ASSERT_TRUE(addOne(*store, 3, "c"));
    ASSERT_TRUE(addOne(*store, 4, "d"));
    ASSERT_TRUE(addOne(*store, 5, "e"));
    EXPECT_TRUE(store->find(1));
    ASSERT_TRUE(store->flush());
  }
  auto again = make(4);
  EXPECT_EQ(pattern(200, 1), read(*again, 1));
  EXPECT_FALSE(again->find(2));
  EXPECT_EQ("e", read(*again, 5));
}

TEST_F(LmkvIndexModeTest, BatchSkipsKnownKeysZeroAndEmptyValues) {
  auto store = make(10);
  ASSERT_TRUE(addOne(*store, 1, "kept"));
  Buffer a, b, empty;
  fill(a, "replacement");
  fill(b, "new");
  std::map<int64_t, Buffer*> batch{{0, &a}, {1, &a}, {2, &empty}, {3, &b}};
  EXPECT_TRUE(store->add(batch));
  EXPECT_EQ("kept", read(*store, 1));
  EXPECT_FALSE(store->find(0));
  EXPECT_FALSE(store->find(2));
  EXPECT_EQ("new", read(*store, 3));
}

TEST_F(LmkvIndexModeTest, IndexIsWrittenEveryFlushIntervalAndOnDestruction) {
  {
    auto store = make(10, 1, 2);
    ASSERT_TRUE(addOne(*store, 1, "a"));
    ASSERT_TRUE(addOne(*store, 2, "b"));  // second addition: index written
    Peek peek(path());
    EXPECT_EQ(20, peek.scalar("SELECT length(data) FROM kv_table WHERE key = 0"));
    ASSERT_TRUE(addOne(*store, 3, "c"));  // pending when the store goes
  }
  auto again = make(10, 1, 2);
  EXPECT_EQ("a", read(*again, 1));
  EXPECT_EQ("c", read(*again, 3));
}

TEST_F(LmkvIndexModeTest, VersionMismatchDiscardsTheFile) {
  {
    auto store = make(3, 1);
    ASSERT_TRUE(addOne(*store, 1, "v1 data"));
    ASSERT_TRUE(store->flush());
  }
  auto other = make(3, 2);
  EXPECT_FALSE(other->find(1));
  ASSERT_TRUE(addOne(*other, 7, "v2 data"));
  ASSERT_TRUE(other->flush());
  Peek peek(path());
  EXPECT_EQ(1, peek.scalar("SELECT count(*) FROM kv_table WHERE key >= 2"));
  // The same version reads it back; a smaller ring refuses the index.
  other.reset();
  auto same = make(3, 2);
  EXPECT_EQ("v2 data", read(*same, 7));
  same.reset();
  auto smaller = make(2, 2);
  EXPECT_FALSE(smaller->find(7));
}

TEST_F(LmkvIndexModeTest, FileAtItsSizeLimitIsStartedAfresh) {
  constexpr int64_t kLimit = 64 * 1024;
  auto store = make(100, 1, 100, kLimit);
  ASSERT_TRUE(addOne(*store, 1, "small"));
  ASSERT_TRUE(store->flush());
  // Every write checks the size first, so the write that crosses the limit
  // lands and the next use throws the file away.
  for (int k = 2; k < 100 && qtk::FileSize(path().c_str()) < kLimit; ++k) {
    ASSERT_TRUE(addOne(*store, k, pattern(16 * 1024, k)));
  }
  ASSERT_GE(qtk::FileSize(path().c_str()), kLimit);
  EXPECT_FALSE(store->find(1));
  EXPECT_LT(qtk::FileSize(path().c_str()), kLimit);
  ASSERT_TRUE(addOne(*store, 500, "fresh"));
  EXPECT_EQ("fresh", read(*store, 500));
}

TEST_F(LmkvIndexModeTest, NotADatabaseIsReplacedButALockedFileIsKept) {
  lmkv_test::writeFile(path(), std::string(8192, 'N'));
  {
    auto store = make(3);
    ASSERT_TRUE(addOne(*store, 1, "after junk"));
    ASSERT_TRUE(store->flush());
  }
  // Another connection holds the file exclusively: opening fails, and the
  // file with its values stays.
  {
    Peek holder(path());
    ASSERT_TRUE(holder.ok());
    ASSERT_EQ(SQLITE_OK, holder.exec("BEGIN EXCLUSIVE"));
    auto blocked = make(3);
    EXPECT_FALSE(blocked->find(1));
    EXPECT_FALSE(addOne(*blocked, 2, "x"));
    ASSERT_EQ(SQLITE_OK, holder.exec("COMMIT"));
    // Once the lock is gone the same store opens the kept file.
    EXPECT_EQ("after junk", read(*blocked, 1));
  }
  auto again = make(3);
  EXPECT_EQ("after junk", read(*again, 1));
}

TEST_F(LmkvIndexModeTest, AFailedWriteLeavesTheIndexAsTheFileHasIt) {
  auto store = make(5);
  ASSERT_TRUE(addOne(*store, 1, "kept"));
  ASSERT_TRUE(store->flush());
  {
    Peek peek(path());
    ASSERT_EQ(SQLITE_OK, peek.exec("CREATE TRIGGER refuse BEFORE INSERT ON kv_table WHEN length(NEW.data) = 13 "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  Buffer a, bad;
  fill(a, "a");
  fill(bad, "thirteen byte");
  std::map<int64_t, Buffer*> batch{{2, &a}, {3, &bad}};
  EXPECT_FALSE(store->add(batch));
  EXPECT_FALSE(put(*store, 4, "thirteen byte"));
  // Neither the ring nor the file moved; the file was kept.
  EXPECT_FALSE(store->find(2));
  EXPECT_EQ("kept", read(*store, 1));
  ASSERT_TRUE(addOne(*store, 6, "six"));
  ASSERT_TRUE(store->flush());
  store.reset();
  auto again = make(5);
  EXPECT_EQ("kept", read(*again, 1));
  EXPECT_EQ("six", read(*again, 6));
  EXPECT_FALSE(again->find(2));
}

TEST_F(LmkvIndexModeTest, ResetAndClear) {
  auto store = make(3);
  ASSERT_TRUE(addOne(*store, 1, "a"));
  ASSERT_TRUE(store->flush());
  // clear(true) of an index-mode store keeps its file, and the index.
  EXPECT_TRUE(store->clear(true));
  EXPECT_TRUE(lmkv_test::fileExists(path()));
  EXPECT_EQ("a", read(*store, 1));
  store->reset(true);
  EXPECT_FALSE(lmkv_test::fileExists(path()));
  EXPECT_FALSE(store->find(1));
  ASSERT_TRUE(addOne(*store, 2, "b"));
  EXPECT_EQ("b", read(*store, 2));
}

TEST_F(LmkvIndexModeTest, RefusesParametersOutOfRange) {
  EXPECT_EQ(nullptr, make(0));
  EXPECT_EQ(nullptr, make(kMaxIndexCapacity + 1));
  EXPECT_EQ(nullptr, make(3, 1, 0));
}

}  // namespace
}  // namespace lmkv
