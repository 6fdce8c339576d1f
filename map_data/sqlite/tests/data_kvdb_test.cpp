#include "map_data/sqlite/data_kvdb.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "map_data/sqlite/store_faults.h"
#include "map_data/sqlite/tests/store_test_support.h"
#include "qtk/file.h"

namespace {

using store_test::LogCapture;
using store_test::TempDir;

class DataKVDBTest : public ::testing::Test {
 protected:
  std::string dir() const { return dir_ / "conf/sub"; }
  std::string file() const { return dir() + "/kv.db"; }
  void openStore() { ASSERT_TRUE(kv_.open(dir().c_str(), "kv.db", nullptr)); }
  int64_t fileSize() const { return qtk::FileSize(file().c_str()); }
  // Overwrites everything after the first page with 0xff.
  void damageAfterFirstPage() {
    FILE* f = fopen(file().c_str(), "r+b");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(0, fseek(f, 0, SEEK_END));
    const long size = ftell(f);
    ASSERT_GT(size, 4096);
    ASSERT_EQ(0, fseek(f, 4096, SEEK_SET));
    std::string junk(static_cast<size_t>(size - 4096), '\xff');
    ASSERT_EQ(junk.size(), fwrite(junk.data(), 1, junk.size(), f));
    fclose(f);
  }

  static std::string keyOf(int i) {
    char key[16];
    snprintf(key, sizeof(key), "key%03d", i);
    return key;
  }
  // 100 bytes that name their key ("v-key042-..."), found again in the file.
  static std::string valueOf(int i) {
    std::string value = "v-" + keyOf(i) + "-";
    value.resize(100, 'v');
    return value;
  }
  // Fills the default table with `rows` keys and closes the store.
  void fillDefaultTable(int rows) {
    openStore();
    int rc = -1;
    auto size = kv_.handler()->database()->execQuery("PRAGMA page_size");
    ASSERT_TRUE(size != nullptr && size->next(&rc));
    pageSize_ = size->getInt(0);
    size.reset();
    for (int i = 0; i < rows; ++i) ASSERT_TRUE(kv_.add(keyOf(i), valueOf(i)));
    kv_.close();
  }
  std::string bytes() const {
    std::string text;
    FILE* f = fopen(file().c_str(), "rb");
    if (f == nullptr) return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
    fclose(f);
    return text;
  }
  // The file offset of the page that holds `marker`.
  long pageStartOf(const std::string& marker) const {
    const size_t at = bytes().find(marker);
    EXPECT_NE(std::string::npos, at) << marker;
    return at == std::string::npos ? 0 : static_cast<long>(at / pageSize_ * pageSize_);
  }
  // Damage as a device leaves it.
  void zero(long offset, long length) {
    FILE* f = fopen(file().c_str(), "r+b");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(0, fseek(f, offset, SEEK_SET));
    const std::string zeros(static_cast<size_t>(length), '\0');
    ASSERT_EQ(zeros.size(), fwrite(zeros.data(), 1, zeros.size(), f));
    fclose(f);
  }
  void flipBit(long offset, unsigned char bit) {
    FILE* f = fopen(file().c_str(), "r+b");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(0, fseek(f, offset, SEEK_SET));
    const int c = fgetc(f);
    ASSERT_NE(EOF, c);
    ASSERT_EQ(0, fseek(f, offset, SEEK_SET));
    fputc(c ^ bit, f);
    fclose(f);
  }
  void cutTo(long length) { ASSERT_EQ(0, truncate(file().c_str(), length)); }
  // SQLite finds nothing wrong with the store file.
  bool integrityOk() const {
    ::SqliteDatabase db(file().c_str());
    if (!db.open(true)) return false;
    auto check = db.execQuery("PRAGMA integrity_check");
    int rc = -1;
    const bool ok = check != nullptr && check->next(&rc) && check->getString(0) == "ok";
    check.reset();
    db.close();
    return ok;
  }

  // Reads keys 0 .. count-1 one by one through a read-only connection of
  // its own: the keys that can still be read, with their values.
  std::map<std::string, std::string> readOnlyPass(int count) const {
    std::map<std::string, std::string> found;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file().c_str(), &db, SQLITE_OPEN_READONLY, "veld") != SQLITE_OK) {
      sqlite3_close(db);
      return found;
    }
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, "select cvt from kv_table where bkt = ?", -1, &select, nullptr) == SQLITE_OK) {
      for (int i = 0; i < count; ++i) {
        const std::string key = keyOf(i);
        sqlite3_bind_text(select, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(select) == SQLITE_ROW) {
          const unsigned char* text = sqlite3_column_text(select, 0);
          found[key] = text != nullptr ? reinterpret_cast<const char*>(text) : "";
        }
        sqlite3_reset(select);
      }
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return found;
  }

  LogCapture log_;
  TempDir dir_;
  veld::DataKVDBImp kv_;
  int pageSize_ = 4096;
};

TEST_F(DataKVDBTest, AddReplacesGetFindsExactKeysAndKeyListHasAll) {
  openStore();
  EXPECT_TRUE(qtk::Path(file()).Exists());
  EXPECT_TRUE(kv_.handler()->tableExists(veld::kDataKVDBDefaultTable, "cvt", nullptr));
  std::vector<std::string> keys{"x"};
  EXPECT_FALSE(kv_.getKeyList(keys));
  EXPECT_TRUE(keys.empty());
  const std::vector<std::string> odd{"plain", "a\"b", "c' or '1'='1", "%s%n", "semi;colon"};
  for (const std::string& key : odd) ASSERT_TRUE(kv_.add(key, "v-" + key)) << key;
  EXPECT_TRUE(kv_.add("plain", "new"));
  std::string value = "stale";
  EXPECT_TRUE(kv_.get("plain", value));
  EXPECT_EQ("new", value);
  for (size_t i = 1; i < odd.size(); ++i) {
    ASSERT_TRUE(kv_.get(odd[i], value)) << odd[i];
    EXPECT_EQ("v-" + odd[i], value);
  }
  EXPECT_FALSE(kv_.get("c", value));
  EXPECT_EQ("", value);
  EXPECT_TRUE(kv_.getKeyList(keys));
  EXPECT_EQ(odd.size(), keys.size());
  EXPECT_TRUE(kv_.remove("a\"b"));
  EXPECT_FALSE(kv_.get("a\"b", value));
  EXPECT_FALSE(kv_.add("", "v"));
  EXPECT_TRUE(log_.has("key empty,false"));
  EXPECT_TRUE(kv_.removeAll());
  EXPECT_FALSE(kv_.getKeyList(keys));
}

TEST_F(DataKVDBTest, LifecycleOpenTwiceCloseClearAndReopen) {
  EXPECT_FALSE(kv_.open(nullptr, "kv.db", nullptr));
  EXPECT_TRUE(log_.has("doc="));
  ASSERT_TRUE(kv_.open(dir().c_str(), "kv.db", "custom"));
  EXPECT_FALSE(kv_.open(dir().c_str(), "kv.db", "custom"));
  EXPECT_TRUE(log_.has("mFdHandler != NULL,false"));
  ASSERT_TRUE(kv_.add("k", "v"));
  kv_.close();
  EXPECT_TRUE(qtk::Path(file()).Exists());
  ASSERT_TRUE(kv_.open(dir().c_str(), "kv.db", "custom"));
  std::string value;
  EXPECT_TRUE(kv_.get("k", value));
  EXPECT_TRUE(kv_.clear());
  EXPECT_FALSE(qtk::Path(file()).Exists());
  EXPECT_EQ("", kv_.path());
  log_.clear();
  EXPECT_FALSE(kv_.get("k", value));
  EXPECT_TRUE(log_.has("mFdHandler == NULL,false"));
  ASSERT_TRUE(kv_.open(dir().c_str(), "kv.db", nullptr));
  EXPECT_FALSE(kv_.get("k", value));
}

// A file that does not open as a store is created anew within the same
// open, which says so; the store then works.
TEST_F(DataKVDBTest, OpenCreatesADamagedFileAnewAndReportsIt) {
  struct Case {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      {"a plain SQLite database (no store header)",
       [&] {
         ASSERT_EQ(0, remove(file().c_str()));
         sqlite3* plain = nullptr;
         ASSERT_EQ(SQLITE_OK, sqlite3_open(file().c_str(), &plain));
         ASSERT_EQ(SQLITE_OK, sqlite3_exec(plain, "create table t(a)", nullptr, nullptr, nullptr));
         sqlite3_close(plain);
       }},
      {"bytes that are no database", [&] { ASSERT_TRUE(store_test::writeFile(file(), std::string(8192, 'x'))); }},
      {"a store cut inside its header", [&] { cutTo(50); }},
      {"a store whose first page was zeroed", [&] { zero(0, pageSize_); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(kv_.clear());
    fillDefaultTable(50);
    c.damage();
    const int before = kv_.recoveryCount();
    ASSERT_TRUE(kv_.open(dir().c_str(), "kv.db", nullptr));
    EXPECT_EQ(before + 1, kv_.recoveryCount());
    EXPECT_FALSE(kv_.lastRecovery().rebuilt);
    EXPECT_TRUE(veld::dataKVDBFileIsBroken(kv_.lastRecovery().code)) << kv_.lastRecovery().code;
    std::string value;
    EXPECT_FALSE(kv_.get(keyOf(1), value));
    EXPECT_TRUE(kv_.add("k", "v"));
    EXPECT_TRUE(kv_.get("k", value));
    kv_.close();
    EXPECT_TRUE(integrityOk());
    EXPECT_EQ(before + 1, kv_.recoveryCount()) << "reported once";
  }
}

// Damage found while reading (a zeroed page, a flipped bit in a page
// header, a file cut short) is reported once; the file is rebuilt from the
// rows that can still be read, in every table of the file, and no write goes
// into the damaged file.
TEST_F(DataKVDBTest, CorruptionFoundByReadsIsReportedOnceAndTheStoreRebuilt) {
  struct Case {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      {"a zeroed page", [&] { zero(pageStartOf("v-key100-"), pageSize_); }},
      {"a flipped bit in a page header", [&] { flipBit(pageStartOf("v-key050-"), 0x02); }},
      {"a file cut short", [&] { cutTo(pageStartOf("v-key180-")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(kv_.clear());
    ASSERT_TRUE(kv_.open(dir().c_str(), "kv.db", "second"));
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(kv_.add("other" + std::to_string(i), "o"));
    kv_.close();
    fillDefaultTable(200);
    c.damage();

    std::vector<std::string> reports;
    kv_.setRecoveryListener([&reports](const std::string& path, const veld::DataKVDBRecovery& recovery) {
      reports.push_back(path + (recovery.rebuilt ? " rebuilt " : " anew ") + std::to_string(recovery.keptRows));
    });
    ASSERT_TRUE(kv_.open(dir().c_str(), "kv.db", nullptr));
    int found = 0;
    for (int i = 0; i < 200; ++i) {
      std::string value;
      if (!kv_.get(keyOf(i), value)) continue;
      ++found;
      EXPECT_EQ(valueOf(i), value);
    }
    ASSERT_EQ(1u, reports.size()) << "damage is reported once";
    const veld::DataKVDBRecovery recovery = kv_.lastRecovery();
    EXPECT_EQ(file() + " rebuilt " + std::to_string(recovery.keptRows), reports[0]);
    EXPECT_EQ(SQLITE_CORRUPT, recovery.code & 0xff);
    EXPECT_EQ(static_cast<size_t>(found) + 20, recovery.keptRows) << "what could be read was kept";
    EXPECT_GE(found, 140);
    EXPECT_LT(found, 200);

    EXPECT_TRUE(kv_.add("fresh", "1"));
    std::vector<std::string> keys;
    EXPECT_TRUE(kv_.getKeyList(keys));
    EXPECT_EQ(static_cast<size_t>(found) + 1, keys.size());
    kv_.close();
    EXPECT_TRUE(integrityOk()) << "the writes went into a sound file";
    ASSERT_TRUE(kv_.open(dir().c_str(), "kv.db", "second"));
    EXPECT_TRUE(kv_.getKeyList(keys));
    EXPECT_EQ(20u, keys.size()) << "the file's other table was kept";
    kv_.close();
    EXPECT_EQ(1u, reports.size());
    kv_.setRecoveryListener(nullptr);
  }
}

// Whatever a read-only connection can still read of a damaged file, key by
// key, is in the rebuilt store with its value, whichever pages the damage
// took: the first page of rows, one in the middle, the last, two apart, the
// key index, a page header, the file's tail.
TEST_F(DataKVDBTest, RebuildKeepsEveryRowAReadOnlyConnectionCanRead) {
  struct Case {
    const char* what;
    std::function<void()> damage;
    bool rowsLost;         // the damage takes table rows (else only the key index)
    size_t leastReadable;  // keys the read-only connection still reads at least
  } cases[] = {
      {"the fifth page (the first of the rows) zeroed", [&] { zero(4L * pageSize_, pageSize_); }, true, 150},
      {"the page of the first row zeroed", [&] { zero(pageStartOf("v-key000-"), pageSize_); }, true, 150},
      {"a page in the middle zeroed", [&] { zero(pageStartOf("v-key100-"), pageSize_); }, true, 150},
      {"the last page of rows zeroed", [&] { zero(pageStartOf("v-key199-"), pageSize_); }, true, 150},
      {"two pages apart zeroed",
       [&] {
         const long first = pageStartOf("v-key040-");
         const long second = pageStartOf("v-key160-");
         zero(first, pageSize_);
         zero(second, pageSize_);
       },
       true, 120},
      // A read by key goes through the key index, so none succeeds.
      {"the key index zeroed", [&] { zero(2L * pageSize_, pageSize_); }, false, 0},
      {"a flipped bit in a page header", [&] { flipBit(pageStartOf("v-key050-"), 0x02); }, true, 150},
      // SQLite refuses a file shorter than its header says to a plain
      // connection.
      {"a file cut short", [&] { cutTo(pageStartOf("v-key180-")); }, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(kv_.clear());
    fillDefaultTable(200);
    c.damage();
    const std::map<std::string, std::string> readable = readOnlyPass(200);
    if (c.rowsLost) {
      EXPECT_LT(readable.size(), 200u) << "the damage took rows";
    }
    EXPECT_GE(readable.size(), c.leastReadable);

    const int before = kv_.recoveryCount();
    ASSERT_TRUE(kv_.open(dir().c_str(), "kv.db", nullptr));
    size_t kept = 0;
    for (int i = 0; i < 200; ++i) {
      std::string value;
      const bool found = kv_.get(keyOf(i), value);
      if (found) {
        ++kept;
        EXPECT_EQ(valueOf(i), value) << keyOf(i);
      }
      if (readable.count(keyOf(i)) != 0) {
        EXPECT_TRUE(found) << keyOf(i) << " could be read but was dropped";
      }
    }
    EXPECT_GE(kept, readable.size());
    ASSERT_EQ(before + 1, kv_.recoveryCount()) << "the damage was found and the file replaced";
    EXPECT_TRUE(kv_.lastRecovery().rebuilt);
    EXPECT_EQ(kept, kv_.lastRecovery().keptRows);
    kv_.close();
    EXPECT_TRUE(integrityOk());
    EXPECT_EQ(kept, readOnlyPass(200).size()) << "the rebuilt file holds what the store answered";
  }
}

// Damage SQLite does not see: the file's last page cut by its last byte
// (the rest of the page reads as zeros), a byte of a value changed in
// place, a bit of a compressed record flipped. Every key reads back as it
// was written or as absent, never changed; a value that fails its check is
// logged once and dropped (a later read finds it absent without a word,
// and a new write takes it again). Values of an older build, without a
// check, read as they are.
TEST_F(DataKVDBTest, ValuesThatFailTheirCheckAreAnsweredAbsentNeverChanged) {
  struct Case {
    const char* what;
    bool compressed;
    std::function<void()> damage;
    bool changesAValue;  // the damage changes a value where SQLite does not see it
  } cases[] = {
      {"the last page cut by its last byte", false, [&] { cutTo(static_cast<long>(fileSize()) - 1); }, true},
      {"a byte of a value changed in place", false,
       [&] {
         const long at = static_cast<long>(bytes().find(valueOf(120)));
         ASSERT_GT(at, 0);
         flipBit(at + 50, 0x04);
       },
       true},
      {"a bit of a compressed record flipped", true, [&] { flipBit(static_cast<long>(fileSize()) / 2, 0x10); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(kv_.clear());
    if (c.compressed) {
      // The store file as a compressed container (zstd records); the store
      // opens it as any other.
      qtk::CreateDirectory(dir().c_str(), true, false);
      ::SqliteDatabase container(("file:" + file() + "?jq=zstd").c_str());
      ASSERT_TRUE(container.open(false));
      ASSERT_TRUE(container.execUpdate("create table made(x)", nullptr));
      container.close();
    }
    fillDefaultTable(200);
    c.damage();
    log_.clear();
    ASSERT_TRUE(kv_.open(dir().c_str(), "kv.db", nullptr));
    std::vector<int> absent;
    for (int i = 0; i < 200; ++i) {
      std::string value;
      if (kv_.get(keyOf(i), value)) {
        EXPECT_EQ(valueOf(i), value) << keyOf(i) << " was handed out changed";
      } else {
        absent.push_back(i);
      }
    }
    size_t said = 0;
    for (const auto& line : log_.lines()) said += line.text.find("fails its check") != std::string::npos ? 1 : 0;
    if (c.changesAValue) {
      EXPECT_FALSE(absent.empty()) << "the changed value was answered";
      EXPECT_EQ(absent.size(), said) << "one line a failed value";
    }
    EXPECT_TRUE(absent.empty() || said > 0 || kv_.recoveryCount() > 0) << "a lost value went unsaid";
    // Read again: absent without a word; written again, found again.
    log_.clear();
    for (int i : absent) {
      std::string value;
      EXPECT_FALSE(kv_.get(keyOf(i), value));
      ASSERT_TRUE(kv_.add(keyOf(i), valueOf(i)));
      EXPECT_TRUE(kv_.get(keyOf(i), value));
      EXPECT_EQ(valueOf(i), value);
    }
    EXPECT_FALSE(log_.has("fails its check"));
    kv_.close();
  }
}

// A store file of an older build, whose rows have no check: its values read
// as they are, and a value written again gets its check.
TEST_F(DataKVDBTest, ValuesOfAnOlderBuildReadAsTheyAreAndGetTheirCheckWhenWritten) {
  qtk::CreateDirectory(dir().c_str(), true, false);
  {
    ::SqliteDatabase db(file().c_str());
    ASSERT_TRUE(db.open(false));
    ASSERT_TRUE(
        db.execUpdate("CREATE TABLE kv_table(aid INTEGER PRIMARY KEY AUTOINCREMENT, bkt TEXT NOT NULL "
                      "UNIQUE, cvt TEXT)",
                      nullptr));
    ASSERT_TRUE(db.execUpdate("INSERT INTO kv_table(bkt, cvt) values('old', 'value')", nullptr));
    db.close();
  }
  openStore();
  std::string value;
  EXPECT_TRUE(kv_.get("old", value));
  EXPECT_EQ("value", value);
  EXPECT_TRUE(kv_.handler()->tableExists(veld::kDataKVDBDefaultTable, veld::kDataKVDBCheckColumn, nullptr));
  ASSERT_TRUE(kv_.add("old", "newer"));
  kv_.close();
  ::SqliteDatabase db(file().c_str());
  ASSERT_TRUE(db.open(true));
  auto row = db.execQuery("select cvt, dck from kv_table where bkt = 'old'");
  int rc = -1;
  ASSERT_TRUE(row != nullptr && row->next(&rc));
  EXPECT_EQ("newer", row->getString(0));
  EXPECT_EQ(static_cast<int64_t>(veld::dataKVDBValueCheck("old", "newer")), row->getInt64(1));
  row.reset();
  db.close();
}

// A store that cannot grow (SQLite's own page limit stands in for a full
// disk) says so once with the system's text, however many writes fail; what
// it holds still reads; once it can grow again a write succeeds (said once).
// No rollback is tried where the failed write ended the transaction.
TEST_F(DataKVDBTest, AFullStoreSaysSoOnceAndKeepsServingReads) {
  veld::ResetStoreFaults();
  fillDefaultTable(20);
  openStore();
  int rc = -1;
  auto pages = kv_.handler()->database()->execQuery("PRAGMA page_count");
  ASSERT_TRUE(pages != nullptr && pages->next(&rc));
  const int count = pages->getInt(0);
  pages.reset();
  // The pragma answers the limit as a row.
  const auto limitPages = [&](int limit) {
    auto set = kv_.handler()->database()->execQuery(("PRAGMA max_page_count = " + std::to_string(limit)).c_str());
    int step = -1;
    return set != nullptr && set->next(&step) && set->getInt(0) == limit;
  };
  ASSERT_TRUE(limitPages(count));
  log_.clear();
  int refused = 0;
  for (int i = 0; i < 40; ++i) refused += kv_.add("big" + std::to_string(i), std::string(3000, 'b')) ? 0 : 1;
  EXPECT_GT(refused, 30);
  size_t said = 0;
  for (const auto& line : log_.lines()) said += line.text.find("cannot write: disk full") != std::string::npos ? 1 : 0;
  EXPECT_EQ(1u, said);
  EXPECT_TRUE(log_.has("No space left on device"));
  EXPECT_FALSE(log_.has("no transaction is active"));
  EXPECT_FALSE(log_.has("database or disk is full")) << "the SQLite line of every write";
  EXPECT_TRUE(veld::StoreHasFault(file()));
  std::string value;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(kv_.get(keyOf(i), value));
    EXPECT_EQ(valueOf(i), value);
  }
  ASSERT_TRUE(limitPages(100000));
  EXPECT_TRUE(kv_.add("big-again", std::string(3000, 'b')));
  EXPECT_FALSE(veld::StoreHasFault(file()));
  EXPECT_TRUE(log_.has("takes writes again"));
  kv_.close();
  veld::ResetStoreFaults();
}

TEST_F(DataKVDBTest, DamagedStoreIsRecreatedAndTheWriteRetriedOnce) {
  openStore();
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(kv_.add("key" + std::to_string(i), std::string(100, 'v')));
  kv_.close();
  damageAfterFirstPage();
  ASSERT_TRUE(kv_.open(dir().c_str(), "kv.db", nullptr));
  EXPECT_TRUE(kv_.add("fresh", "1"));
  EXPECT_TRUE(log_.has("db error,ret=0(key=fresh), sqlRet=11"));
  std::vector<std::string> keys;
  EXPECT_TRUE(kv_.getKeyList(keys));
  EXPECT_EQ((std::vector<std::string>{"fresh"}), keys);
}

TEST_F(DataKVDBTest, OtherFailuresKeepTheFileAndItsRows) {
  openStore();
  ASSERT_TRUE(kv_.add("keep", "1"));
  const int64_t size = fileSize();
  // Locked by another connection: SQLITE_BUSY at once.
  sqlite3* other = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(file().c_str(), &other, SQLITE_OPEN_READWRITE, "veld"));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "begin exclusive transaction", nullptr, nullptr, nullptr));
  EXPECT_FALSE(kv_.add("new", "2"));
  EXPECT_TRUE(log_.has("sqlRet=5"));
  sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // Read-only connection: SQLITE_READONLY.
  int rc = -1;
  ASSERT_TRUE(kv_.handler()->database()->execUpdate("PRAGMA query_only = 1", &rc));
  EXPECT_FALSE(kv_.add("new", "2"));
  EXPECT_TRUE(log_.has("sqlRet=8"));
  std::string value;
  EXPECT_TRUE(kv_.get("keep", value));
  EXPECT_EQ(size, fileSize());
  kv_.close();
  // A store path that cannot be opened as a file (here an empty directory,
  // which remove() would take) is left alone.
  const std::string blocked = dir_ / "blocked";
  ASSERT_TRUE(qtk::Path(blocked + "/kv.db").CreateDirectory(false));
  veld::DataKVDBImp other_kv;
  log_.clear();
  EXPECT_FALSE(other_kv.open(blocked.c_str(), "kv.db", nullptr));
  EXPECT_TRUE(log_.has("open=0"));
  EXPECT_TRUE(qtk::Path(blocked + "/kv.db").IsDirectory());
}

TEST(DataKVDBRuleTest, OnlyNoDatabaseOrCorruptMarkAStoreBroken) {
  struct Case {
    int code;
    bool broken;
  } cases[] = {{SQLITE_NOTADB, true},    {SQLITE_CORRUPT, true}, {SQLITE_CORRUPT_VTAB, true},
               {SQLITE_READONLY, false}, {SQLITE_BUSY, false},   {SQLITE_NOMEM, false},
               {SQLITE_CANTOPEN, false}, {SQLITE_FULL, false},   {SQLITE_IOERR, false}};
  for (const Case& c : cases) EXPECT_EQ(c.broken, veld::dataKVDBFileIsBroken(c.code)) << c.code;
}

}  // namespace
