/*
 * Keeps blobs in one SQLite table and finds them through an in-memory map from key to row number.
 * Store operations take the lock, open the file on demand through checkAndOpen and then work on
 * keys_, together with recency_ and freeRows_ in plain mode or ring_ in index mode. A value that
 * the file cannot take may go to the memory cache, which get and read ask before the file.
 * closeAll returns the shared state to that of an unopened store, so after a failure that closes
 * it the next operation starts again from the file.
 */
#include "map_data/lmkv/lmkv_imp.h"

#include <errno.h>
#include <inttypes.h>
#include <limits.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "map_data/base/data_log.h"
#include "qtk/file.h"
#include "qtk/path.h"

namespace lmkv {
namespace {

// SQLite then does not wait for data to reach the disk; a power loss can damage the file, which a
// cache can afford to lose.
constexpr const char* kPragmaSynchronous = "PRAGMA synchronous = OFF;";
// SQLite fixes the page size when the database is first written, so this has to run before the
// table is created.
constexpr const char* kPragmaPageSize = "PRAGMA page_size = 8192;";
// A single INTEGER primary key is SQLite's rowid, which is why the blob calls can address a value
// by its row number. ON CONFLICT REPLACE lets a plain INSERT overwrite a row: after a reopen with
// an index older than the last additions, nextRow_ points at rows that already exist.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS \"kv_table\" (\"key\" INTEGER, \"data\" BLOB, PRIMARY KEY (\"key\") ON CONFLICT "
    "REPLACE)";
constexpr const char* kReplaceRow = "REPLACE INTO \"kv_table\" VALUES (?,?)";
constexpr const char* kInsertRow = "INSERT INTO \"kv_table\" VALUES (?,?)";
constexpr const char* kBeginRead = "begin transaction";
constexpr const char* kSchemaProbe = "SELECT count(*) FROM sqlite_master";
// The largest read block `read` keeps for the next read.
constexpr uint32_t kMaxKeptReadBytes = 1u << 20;
// Companions of a store file that SQLite may leave beside it.
constexpr const char* kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

std::atomic<uint64_t> gSequence{0};

#define LMKV_LOG(level, ...) DBL_LOG(level, ::lmkv::kLogTag, __VA_ARGS__)
#define LMKV_INFO(...) LMKV_LOG(::data_engine::kDataLogInfo, __VA_ARGS__)
#define LMKV_WARN(...) LMKV_LOG(::data_engine::kDataLogWarning, __VA_ARGS__)

// A value's size as the store keeps it (the index holds signed 32-bit sizes).
bool storableSize(uint64_t size) { return size > 0 && size <= static_cast<uint64_t>(INT32_MAX); }

// Splits the key's bits into two halves, which onDiscard joins again; key -1 gives 0xFFFFFFFF for
// both.
veld::MemCacheKey memCacheKey(int64_t key) {
  const uint64_t bits = static_cast<uint64_t>(key);
  return veld::MemCacheKey::fromHalves(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32), kMemCachePool);
}

// The order matches the two placeholders of kReplaceRow and kInsertRow: row number first, then the
// bytes.
SQLiteValuePool rowValues(int32_t row, const Buffer& value) {
  SQLiteValuePool values;
  values.push_back(SQLiteValue::int64(row));
  values.push_back(SQLiteValue::blob(value.data(), static_cast<size_t>(value.length()), false));
  return values;
}

}  // namespace

LMKVImp::LMKVImp() { keys_.max_load_factor(1.0f); }

// The index is written first because clear empties the ring and the pending count. clear takes
// lock_ again on the same thread, so the lock has to be recursive. The last step deletes a plain
// store's files and leaves those of an index store.
LMKVImp::~LMKVImp() {
  qtk::AutoLock guard(lock_);
  if (indexMode_ && db_ != nullptr && pending_ > 0 && isSuccess(writeIndex())) pending_ = 0;
  clear(false);
  memCache_.reset();
  removeDbFile(false);
}

// Call before the first use: an open database stays on its old file, while size checks and removal
// go by path_. An empty path keeps the store from opening at all.
void LMKVImp::setPath(const std::string& dir, const std::string& name) {
  qtk::AutoLock guard(lock_);
  if (!dir.empty() && !qtk::IsDirectory(dir.c_str())) qtk::CreateDirectory(dir.c_str(), true, false);
  dir_ = dir;
  name_ = name;
  qtk::Path path(dir);
  path.append(name);
  path_ = path.ToString();
  if (path_.empty()) {
    LMKV_INFO("setPath, succeed!path size=%d", static_cast<int>(path_.size()));
  } else {
    LMKV_INFO("setPath, succeed!path=%s", path.Absolute().c_str());
  }
}

void LMKVImp::setOptions(const Options& options) {
  qtk::AutoLock guard(lock_);
  options_ = options;
}

// Switches the store to index mode. The mode decides the first value row, how keys are forgotten
// and whether files may be deleted, so it must be set before the file is opened.
bool LMKVImp::setIndexMemCache(uint64_t version, int32_t flushInterval, int32_t capacity, int64_t maxFileSize) {
  qtk::AutoLock guard(lock_);
  // On an open store the parameters are ignored, yet the result is true.
  if (db_ != nullptr) return true;
  // A capacity of at least 1 also keeps the modulo in appendToRing from dividing by zero.
  if (capacity < 1 || capacity > kMaxIndexCapacity || flushInterval < 1 || maxFileSize < 1) {
    LMKV_WARN("index parameters refused, capacity=%d, flushInterval=%d, maxFileSize=%" PRId64, capacity, flushInterval,
              maxFileSize);
    return false;
  }
  indexMode_ = true;
  version_ = version;
  flushInterval_ = flushInterval;
  capacity_ = capacity;
  maxFileSize_ = maxFileSize;
  // Values start after the two index rows, which writeIndex replaces each time.
  nextRow_ = kFirstValueRowIndexed;
  LMKV_INFO("maxSize=%u,maxFileSize=%lld", static_cast<unsigned>(capacity), static_cast<long long>(maxFileSize));
  return true;
}

// Relaxed order is enough: the atomic addition alone makes the numbers distinct, and no other data
// is published through them.
uint64_t LMKVImp::nextSequence() { return gSequence.fetch_add(1, std::memory_order_relaxed) + 1; }

// ---------------------------------------------------------------------------
// Opening and closing

bool LMKVImp::prepareFile() {
  int rc = db_->executeUpdate(kPragmaSynchronous);
  if (isSuccess(rc)) rc = db_->executeUpdate(kPragmaPageSize);
  if (isSuccess(rc)) rc = db_->executeUpdate(kCreateTable);
  return isSuccess(rc);
}

// Makes sure that a database is open, or returns false with db_ null so that the next operation
// tries again. Reads pass `checkSize` false, so reading from an open store does not throw its file
// away; set, add, find and flush pass true.
bool LMKVImp::checkAndOpen(bool checkSize) {
  if (indexMode_ && db_ != nullptr && checkSize && qtk::FileSize(path_.c_str()) >= maxFileSize_) {
    LMKV_INFO("file reached its size limit, path=%s", path_.c_str());
    // Leaves db_ null, so control falls through to openIndexed, which starts a new file.
    resetLocked(true);
  }
  if (db_ != nullptr) return true;
  if (path_.empty()) return false;
  if (indexMode_) return openIndexed();

  // Plain mode starts every open from an empty file.
  removeDbFile(false);
  db_ = std::make_unique<SQLiteWrapper>(path_);
  // A half-prepared database must not stay in db_, since a non-null db_ counts as open.
  if (!db_->open() || !prepareFile()) {
    closeAll();
    LMKV_INFO("open file failed!");
    return false;
  }
  return true;
}

// Loads the persisted index and tells a file worth keeping from one to discard. The transaction is
// only read from, so rolling it back loses nothing, and it has to end before a write can begin its
// own.
LMKVImp::OpenFailure LMKVImp::readIndex() {
  // The schema is read first, inside a read transaction that holds the file
  // until the index is read: a busy or unreadable file then fails here with
  // its own code and is kept. After that only a missing table or row, or
  // content that is not a database, condemns the file.
  int rc = db_->executeUpdate(kBeginRead);
  // A plain BEGIN takes no file lock in SQLite; this first read does, and the lock then holds
  // until the rollback.
  if (isSuccess(rc)) rc = db_->executeUpdate(kSchemaProbe);
  // count(*) yields one row even for an empty schema, so any other code is a failure, including
  // that of a refused BEGIN.
  if (rc != SQLITE_ROW) {
    db_->rollbackTransaction();
    return isBadFile(rc) ? OpenFailure::kBadContent : OpenFailure::kEnvironment;
  }
  const OpenFailure failure = readIndexRows();
  db_->rollbackTransaction();
  return failure;
}

// Reads and checks both index rows in local variables first. The members change only after
// decodeIndex accepts the content, so a refusal leaves the store as closeAll set it.
LMKVImp::OpenFailure LMKVImp::readIndexRows() {
  // Masking with 0xff reduces an extended code to its primary one: SQLITE_IOERR_READ, 266, becomes
  // 10, SQLITE_IOERR, and the file is kept. SQLITE_ERROR is what opening a blob reports for a
  // missing table or row.
  auto classify = [](int rc) {
    return (isBadFile(rc) || (rc & 0xff) == SQLITE_ERROR) ? OpenFailure::kBadContent : OpenFailure::kEnvironment;
  };
  sqlite3_blob* blob = nullptr;
  int rc = SQLITE_OK;
  uint8_t header[kIndexHeaderBytes];
  if (!db_->openBlob(kTableName, kDataColumn, kIndexHeaderRow, kBlobRead, &blob, &rc)) return classify(rc);
  const int64_t headerSize = db_->blobBytes(blob);
  // Checked before the read because `header` has room for exactly this many bytes.
  if (headerSize != static_cast<int64_t>(kIndexHeaderBytes)) {
    db_->closeBlob(blob);
    LMKV_INFO("index header of %" PRId64 " bytes refused", headerSize);
    return OpenFailure::kBadContent;
  }
  if (!db_->readBlob(blob, header, sizeof(header), &rc)) {
    db_->closeBlob(blob);
    return classify(rc);
  }
  const size_t slotBytes = static_cast<size_t>(capacity_) * kIndexSlotBytes;
  if (!db_->openBlob(kTableName, kDataColumn, kIndexSlotsRow, kBlobRead, &blob, &rc)) return classify(rc);
  const int64_t storedSlotBytes = db_->blobBytes(blob);
  // The ring must match the configured capacity exactly: 10000 slots need 160000 bytes. Changing
  // the capacity therefore discards an existing file at its next open.
  if (storedSlotBytes != static_cast<int64_t>(slotBytes)) {
    db_->closeBlob(blob);
    LMKV_INFO("index slots of %" PRId64 " bytes refused, capacity=%d", storedSlotBytes, capacity_);
    return OpenFailure::kBadContent;
  }
  std::vector<uint8_t> slots(slotBytes);
  const bool read = db_->readBlob(blob, slots.data(), slots.size(), &rc);
  db_->closeBlob(blob);
  if (!read) return classify(rc);

  IndexHeader h;
  std::vector<IndexSlot> ring;
  const IndexError error =
      decodeIndex(header, sizeof(header), slots.data(), slots.size(), version_, capacity_, &h, &ring);
  if (error != IndexError::kNone) {
    LMKV_INFO("index refused, reason=%d, version=%llu", static_cast<int>(error),
              static_cast<unsigned long long>(version_));
    return OpenFailure::kBadContent;
  }
  ring_.swap(ring);
  usedSlots_ = h.usedSlots;
  ringPosition_ = h.ringPosition;
  nextRow_ = h.nextRow;
  pending_ = 0;
  // Rebuilds the key map from the ring. If a key turns up in two slots, the one visited last wins
  // and the earlier size is taken off again: sizes 100 and then 40 leave 40 in usedBytes_.
  forEachLiveSlot(h, ring_, [this](int32_t position, const IndexSlot& slot) {
    Entry& entry = keys_[slot.key];
    // A slot of 0 or more means that the entry was filled by an earlier slot and not just created
    // by the lookup.
    if (entry.slot >= 0) usedBytes_ -= entry.size;
    entry.row = slot.row;
    entry.size = static_cast<uint32_t>(slot.size);
    entry.capacity = 0;
    entry.slot = position;
    usedBytes_ += entry.size;
  });
  return OpenFailure::kNone;
}

// Opens an existing file with its index or starts an empty one. Failures of the environment, such
// as a busy file, return false and keep the file; only the size limit or bad content leads to
// removal.
bool LMKVImp::openIndexed() {
  closeAll();
  if (qtk::PathExists(path_.c_str())) {
    bool discard = false;
    if (qtk::FileSize(path_.c_str()) >= maxFileSize_) {
      LMKV_INFO("file at its size limit, path=%s", path_.c_str());
      discard = true;
    } else {
      db_ = std::make_unique<SQLiteWrapper>(path_);
      int rc = SQLITE_OK;
      if (!db_->open(&rc)) {
        closeAll();
        LMKV_INFO("open failed!path=%s", path_.c_str());
        return false;
      }
      const OpenFailure failure = readIndex();
      if (failure == OpenFailure::kNone) {
        // This setting belongs to the connection and not to the file, so an existing file needs it
        // again at each open.
        if (isSuccess(db_->executeUpdate(kPragmaSynchronous))) return true;
        closeAll();
        return false;
      }
      // The connection is closed before the file may be deleted below.
      closeAll();
      if (failure == OpenFailure::kEnvironment) {
        LMKV_INFO("open failed!path=%s", path_.c_str());
        return false;
      }
      discard = true;
    }
    // Index mode ignores a removal that is not forced, hence true.
    if (discard) removeDbFile(true);
  }
  // closeAll left the ring empty, and appendToRing refuses an empty ring. The new file gets rows 0
  // and 1 with the first writeIndex; if the store closes without one, the next open finds no index
  // and starts afresh.
  ring_.assign(static_cast<size_t>(capacity_), IndexSlot());
  db_ = std::make_unique<SQLiteWrapper>(path_);
  if (!db_->open() || !prepareFile()) {
    closeAll();
    LMKV_INFO("open failed!path=%s", path_.c_str());
    return false;
  }
  LMKV_INFO("open succeed!");
  return true;
}

// readStored leaves its handle open in blob_. It must be closed before a write, as SQLite expires
// a handle whose row changes, and before the connection that it belongs to goes away.
void LMKVImp::closeBlobHandle() {
  if (blob_ != nullptr && db_ != nullptr) db_->closeBlob(blob_);
  blob_ = nullptr;
}

// Drops the connection and everything known about the file, without touching the file or the
// memory cache. Index additions not yet written are lost here, so a caller that wants to keep them
// runs writeIndex first.
void LMKVImp::closeAll() {
  closeBlobHandle();
  if (db_ != nullptr) db_->close();
  db_.reset();
  keys_.clear();
  recency_.clear();
  freeRows_.clear();
  // The row counter restarts with the mode's first value row; readIndexRows then replaces it with
  // the stored one.
  nextRow_ = indexMode_ ? kFirstValueRowIndexed : kFirstValueRowPlain;
  usedBytes_ = 0;
  ring_.clear();
  usedSlots_ = 0;
  ringPosition_ = 0;
  pending_ = 0;
}

// Expects the database to be closed. A missing file is no error, and other failures are only
// logged, so the caller does not learn of them.
void LMKVImp::removeDbFile(bool force) {
  if (indexMode_ && !force) return;
  if (path_.empty()) return;
  if (remove(path_.c_str()) != 0 && errno != ENOENT) {
    LMKV_WARN("remove file failed path:%s, errno:%d", path_.c_str(), errno);
  }
  for (const char* suffix : kCompanionSuffixes) {
    const std::string companion = path_ + suffix;
    if (remove(companion.c_str()) != 0 && errno != ENOENT) {
      LMKV_WARN("remove file failed path:%s, errno:%d", companion.c_str(), errno);
    }
  }
  // Everything else in the directory that shares the name's stem up to and
  // including its last '.'.
  const size_t dot = name_.rfind('.');
  // A name without a dot has no stem, so only the file and its companions are removed.
  if (dot == std::string::npos) return;
  // "a.db" gives the stem "a.", which also matches "a.bak" or a directory "a.tmp", removed with
  // its content. Stores that share a directory therefore need different stems.
  const std::string stem = name_.substr(0, dot + 1);
  const std::string dir = qtk::Path(path_).Parent().ToString();
  for (const std::string& entry : qtk::Path(dir).List()) {
    if (entry.compare(0, stem.size(), stem) != 0) continue;
    qtk::Path p(dir);
    p.append(entry);
    const std::string text = p.ToString();
    if (qtk::IsDirectory(text.c_str())) {
      if (qtk::RemoveDirectory(text.c_str(), true) != 0) {
        LMKV_WARN("remove path failed path:%s, errno:%d", text.c_str(), errno);
      }
    } else if (remove(text.c_str()) != 0 && errno != ENOENT) {
      LMKV_WARN("remove file failed path:%s, errno:%d", text.c_str(), errno);
    }
  }
}

// For callers that already hold the lock. Files are closed before removal, and the next operation
// opens a new one.
void LMKVImp::resetLocked(bool force) {
  if (!indexMode_) return;
  closeAll();
  removeDbFile(force);
}

void LMKVImp::reset(bool force) {
  qtk::AutoLock guard(lock_);
  resetLocked(force);
}

// Brings memory back in line with the file after a failed write. A plain store closes only for a
// bad file, which its next open deletes; after other errors its key map is still right, because
// plain writes enter keys only after the commit.
void LMKVImp::dropAfterFailedWrite(int rc) {
  if (isBadFile(rc)) {
    LMKV_INFO("clear, rtVal=%d", rc);
    if (indexMode_) {
      resetLocked(true);
    } else {
      closeAll();
    }
  } else if (indexMode_) {
    // The ring in memory may name rows that were rolled back: read it again
    // from the file on the next use.
    closeAll();
  }
}

// ---------------------------------------------------------------------------
// Key map

void LMKVImp::touch(int64_t key, Entry& entry) {
  // Index mode forgets keys by their place in the ring, so it keeps no order of use.
  if (indexMode_) return;
  if (entry.inRecency) {
    // splice moves the list node without copying it, so the iterator stored in the entry stays
    // valid.
    recency_.splice(recency_.begin(), recency_, entry.recency);
    return;
  }
  recency_.push_front(key);
  entry.recency = recency_.begin();
  entry.inRecency = true;
}

// Removes the key from memory only; the bytes stay in their row. Unknown keys are ignored.
void LMKVImp::forgetKey(int64_t key) {
  auto it = keys_.find(key);
  if (it == keys_.end()) return;
  Entry& entry = it->second;
  // The clamp keeps the unsigned total from wrapping below zero.
  usedBytes_ -= std::min<uint64_t>(usedBytes_, entry.size);
  if (indexMode_) {
    // The slot no longer names a value; written with the next index.
    if (entry.slot >= 0 && static_cast<size_t>(entry.slot) < ring_.size()) {
      // Size 0 marks a dead slot, which appendToRing later overwrites without looking up its key.
      ring_[static_cast<size_t>(entry.slot)].size = 0;
      // A deletion counts as pending like an addition, otherwise flush could skip it and the key
      // would return at the next open.
      ++pending_;
    }
  } else {
    const FreeRow row{entry.row, entry.size, entry.capacity};
    // Free rows are ordered by capacity and not by their last size, so that writePlain can search
    // for the smallest one with enough room.
    freeRows_.emplace_hint(freeRows_.lower_bound(row.capacity), row.capacity, row);
    // Must come before the map entry is erased, since the list iterator lives in that entry.
    if (entry.inRecency) recency_.erase(entry.recency);
  }
  keys_.erase(it);
}

void LMKVImp::trim() {
  if (indexMode_ || options_.maxUsedBytes <= 0) return;
  const uint64_t limit = static_cast<uint64_t>(options_.maxUsedBytes);
  // Drops from the least recently used end: with a limit of 100 and 130 in use, dropping 20 and
  // then 30 leaves 80 and stops. The newest value goes too if it exceeds the limit by itself.
  while (usedBytes_ > limit && !recency_.empty()) {
    const int64_t key = recency_.back();
    auto it = keys_.find(key);
    if (it == keys_.end()) {
      recency_.pop_back();
      continue;
    }
    forgetKey(key);
    LMKV_INFO("trim, erase key=%lld, _usedSize=%.2fMB, storedIndex/freeIndex=%d/%d", static_cast<long long>(key),
              static_cast<double>(usedBytes_) / kBytesPerMiB, static_cast<int>(recency_.size()),
              static_cast<int>(freeRows_.size()));
  }
}

// ---------------------------------------------------------------------------
// Writes

int LMKVImp::writePlain(int64_t key, const Buffer& value) {
  const uint32_t size = static_cast<uint32_t>(value.length());
  auto known = keys_.find(key);
  auto free = freeRows_.end();
  int32_t row;
  const char* sql = kReplaceRow;
  if (known != keys_.end()) {
    row = known->second.row;
  } else {
    // Finds the smallest sufficient capacity: with free rows of 100 and 300, a value of 200 bytes
    // takes the row of 300.
    free = freeRows_.lower_bound(size);
    if (free != freeRows_.end()) {
      row = free->second.row;
    } else {
      if (nextRow_ == INT32_MAX) return SQLITE_FULL;
      row = nextRow_;
      sql = kInsertRow;
    }
  }
  // The open read handle may be on the very row about to be replaced.
  closeBlobHandle();
  int rc = db_->beginTransaction();
  if (isSuccess(rc)) {
    rc = db_->executeUpdate(sql, rowValues(row, value));
    if (isSuccess(rc)) {
      rc = db_->endTransaction();
    }
  }
  // Nothing in memory has changed yet, so the rollback is all the undoing needed.
  if (!isSuccess(rc)) {
    db_->rollbackTransaction();
    return rc;
  }
  if (known != keys_.end()) {
    Entry& entry = known->second;
    usedBytes_ = usedBytes_ - std::min<uint64_t>(usedBytes_, entry.size) + size;
    entry.size = size;
    touch(key, entry);
  } else {
    Entry entry;
    entry.row = row;
    entry.size = size;
    if (free != freeRows_.end()) {
      // The row keeps its larger capacity for later reuse: 200 bytes in a row of 300 still count
      // as 300 when it is freed.
      entry.capacity = std::max(size, free->second.capacity);
      freeRows_.erase(free);
    } else {
      entry.capacity = size;
      ++nextRow_;
    }
    usedBytes_ += size;
    // touch records the list position in the entry it is given, so it needs the one inside the map
    // and not the local copy.
    touch(key, keys_.emplace(key, entry).first->second);
  }
  LMKV_INFO("set, succeed!key=%lld, rowId=%d", static_cast<long long>(key), row);
  // Runs last, when the value just written is at the front of recency_ and so the last to be
  // dropped.
  trim();
  return rc;
}

// Inserts the value at a new row and gives it the slot at ringPosition_. It runs inside the
// caller's transaction and changes memory before the commit, so a caller whose transaction fails
// must call dropAfterFailedWrite.
int LMKVImp::appendToRing(int64_t key, const Buffer& value) {
  if (nextRow_ == INT32_MAX || ring_.empty()) return SQLITE_FULL;
  const int32_t row = nextRow_;
  const uint32_t size = static_cast<uint32_t>(value.length());
  const int rc = db_->executeUpdate(kInsertRow, rowValues(row, value));
  LMKV_INFO("add, rtValExec = %d, key=%lld, rowId=%d, buffer length=%d", rc, static_cast<long long>(key), row,
            static_cast<int>(size));
  if (!isSuccess(rc)) return rc;

  const int32_t position = ringPosition_;
  IndexSlot& slot = ring_[static_cast<size_t>(position)];
  // Equal while the ring is still filling. With capacity 3, three additions raise usedSlots_ to 3
  // and wrap the position to 0; the two then differ for good, and the fourth addition overwrites
  // slot 0.
  if (usedSlots_ == ringPosition_) {
    ++usedSlots_;
  } else if (slot.size > 0) {
    // The oldest slot is overwritten: its key is forgotten unless a later
    // slot names it.
    auto old = keys_.find(slot.key);
    // The key may have moved to a newer slot, in which case its entry must survive.
    if (old != keys_.end() && old->second.slot == position) {
      usedBytes_ -= std::min<uint64_t>(usedBytes_, old->second.size);
      keys_.erase(old);
    }
  }
  // Looked up after the eviction: if the overwritten slot held this same key, its entry is already
  // gone and its size is not subtracted twice.
  auto known = keys_.find(key);
  if (known != keys_.end()) {
    // A key written again: its earlier slot no longer names a value.
    if (known->second.slot >= 0 && known->second.slot != position) {
      ring_[static_cast<size_t>(known->second.slot)].size = 0;
    }
    usedBytes_ -= std::min<uint64_t>(usedBytes_, known->second.size);
  }
  slot.key = key;
  slot.row = row;
  slot.size = static_cast<int32_t>(size);
  Entry& entry = keys_[key];
  entry.row = row;
  entry.size = size;
  entry.capacity = size;
  entry.slot = position;
  usedBytes_ += size;
  // Rows are not reused while the file is open, so it grows with each addition until the size
  // limit discards it.
  ++nextRow_;
  ringPosition_ = (ringPosition_ + 1) % static_cast<int32_t>(ring_.size());
  ++pending_;
  return rc;
}

// Writes header and slots in one transaction, so that a reader never meets a header with the slots
// of another moment. It must not run inside another transaction, as SQLite does not nest BEGIN.
// pending_ is left to the caller, which clears it on success.
int LMKVImp::writeIndex() {
  IndexHeader header;
  header.version = version_;
  header.usedSlots = usedSlots_;
  header.ringPosition = ringPosition_;
  header.nextRow = nextRow_;
  uint8_t headerBytes[kIndexHeaderBytes];
  encodeIndexHeader(header, headerBytes);
  const std::vector<uint8_t> slotBytes = encodeIndexSlots(ring_);

  closeBlobHandle();
  int rc = db_->beginTransaction();
  if (isSuccess(rc)) {
    SQLiteValuePool values;
    values.push_back(SQLiteValue::int64(kIndexHeaderRow));
    values.push_back(SQLiteValue::blob(headerBytes, sizeof(headerBytes), false));
    rc = db_->executeUpdate(kReplaceRow, values);
  }
  if (isSuccess(rc)) {
    SQLiteValuePool values;
    values.push_back(SQLiteValue::int64(kIndexSlotsRow));
    values.push_back(SQLiteValue::blob(slotBytes.data(), slotBytes.size(), false));
    rc = db_->executeUpdate(kReplaceRow, values);
  }
  if (isSuccess(rc)) rc = db_->endTransaction();
  if (!isSuccess(rc)) db_->rollbackTransaction();
  return rc;
}

// Tries the file first and falls back to the memory cache when the store is closed, the value is
// too large for a signed 32-bit size or the write fails.
bool LMKVImp::set(int64_t key, const Buffer& value) {
  qtk::AutoLock guard(lock_);
  const bool open = checkAndOpen(true);
  // Handled after the open, because in index mode the key map has to be loaded before the key can
  // be forgotten in it. The result is true even for an unknown key or a store that did not open.
  if (value.empty()) {
    LMKV_INFO("discard, key=%lld", static_cast<long long>(key));
    forgetKey(key);
    memCacheRemove(key);
    return true;
  }
  if (open && storableSize(value.length())) {
    int rc;
    if (indexMode_) {
      closeBlobHandle();
      rc = db_->beginTransaction();
      if (isSuccess(rc)) rc = appendToRing(key, value);
      if (isSuccess(rc)) rc = db_->endTransaction();
      if (!isSuccess(rc)) db_->rollbackTransaction();
      // The value is already committed, so a failed index write does not fail the call. pending_
      // then stays at or above the interval and the next set tries again, unless the file is bad
      // and gets dropped.
      if (isSuccess(rc) && pending_ >= flushInterval_) {
        const int indexRc = writeIndex();
        if (isSuccess(indexRc)) {
          pending_ = 0;
        } else if (isBadFile(indexRc)) {
          dropAfterFailedWrite(indexRc);
        }
      }
      if (isSuccess(rc)) LMKV_INFO("set, succeed!key=%lld, rowId=%d", static_cast<long long>(key), nextRow_ - 1);
    } else {
      rc = writePlain(key, value);
    }
    if (isSuccess(rc)) {
      // The file holds the newest value now; an older copy in the memory
      // cache must not answer reads.
      memCacheRemove(key);
      return true;
    }
    dropAfterFailedWrite(rc);
  }
  // get and read ask the memory cache first, so a copy kept here wins over an older value still in
  // the file.
  const bool cached = memCachePut(key, value);
  LMKV_INFO("set, key=%lld, isMemCache=%d, isOpen=%d", static_cast<long long>(key), cached ? 1 : 0,
            db_ != nullptr ? 1 : 0);
  return cached;
}

// Writes the whole batch in one transaction. Index mode appends to the ring at once and discards
// its memory state on failure; plain mode updates the key map after the commit and can still turn
// to the memory cache.
bool LMKVImp::add(const std::map<int64_t, Buffer*>& values) {
  qtk::AutoLock guard(lock_);
  if (values.empty()) return false;
  if (!checkAndOpen(true)) {
    const bool ok = addToMemCache(values);
    LMKV_INFO("add, keySize=%d, isSucceed=%d", static_cast<int>(values.size()), ok ? 1 : 0);
    return ok;
  }

  if (indexMode_) {
    bool began = false;
    bool ok = true;
    int rc = SQLITE_OK;
    std::vector<int64_t> written;
    for (const auto& kv : values) {
      const Buffer* value = kv.second;
      if (kv.first == 0 || value == nullptr || !storableSize(value->length()) || keys_.count(kv.first) != 0) continue;
      // The transaction begins with the first entry to be written, so a batch of keys already
      // stored opens none and still returns true.
      if (!began) {
        closeBlobHandle();
        rc = db_->beginTransaction();
        if (!isSuccess(rc)) {
          ok = false;
          break;
        }
        began = true;
      }
      rc = appendToRing(kv.first, *value);
      if (!isSuccess(rc)) {
        ok = false;
        break;
      }
      // Collected so that older memory cache copies are removed only once the transaction is
      // committed.
      written.push_back(kv.first);
    }
    if (began && ok) {
      rc = db_->endTransaction();
      ok = isSuccess(rc);
    }
    if (!ok) {
      db_->rollbackTransaction();
      // Needed after the rollback because appendToRing has already moved the ring and the row
      // counter.
      dropAfterFailedWrite(rc);
      return false;
    }
    for (int64_t key : written) memCacheRemove(key);
    // The values are committed by now; if only the index fails, pending_ keeps its count for a
    // later attempt.
    if (pending_ >= flushInterval_) {
      rc = writeIndex();
      if (!isSuccess(rc)) {
        if (isBadFile(rc)) dropAfterFailedWrite(rc);
        return false;
      }
      pending_ = 0;
    }
    return true;
  }

  // Plain mode: write every entry in one transaction at provisional rows,
  // then enter the written ones in the key map.
  struct Written {
    int64_t key;
    int32_t row;
    uint32_t size;
    bool known;
  };
  std::vector<Written> written;
  bool refused = false;
  closeBlobHandle();
  int rc = db_->beginTransaction();
  if (isSuccess(rc)) {
    // Counts rows apart from nextRow_, so a rollback leaves the real counter alone. With nextRow_
    // at 7 and a batch of new, known and new keys, the rows are 7, the known key's own and 8. New
    // keys of a batch do not use free rows.
    int32_t provisional = nextRow_;
    int i = 0;
    for (const auto& kv : values) {
      ++i;
      const Buffer* value = kv.second;
      if (kv.first == 0 || value == nullptr || !storableSize(value->length())) {
        LMKV_WARN("add, i=%d, key=%lld, failed!", i, static_cast<long long>(kv.first));
        // Ends the batch but not as an SQLite error: rc stays successful, the entries before this
        // one are committed, and the method returns false.
        refused = true;
        break;
      }
      auto known = keys_.find(kv.first);
      const bool isKnown = known != keys_.end();
      if (!isKnown && provisional == INT32_MAX) {
        rc = SQLITE_FULL;
        break;
      }
      const int32_t row = isKnown ? known->second.row : provisional;
      rc = db_->executeUpdate(isKnown ? kReplaceRow : kInsertRow, rowValues(row, *value));
      LMKV_INFO("add, i=%d, rtValExec = %d, key=%lld, rowId=%d, buffer length=%d", i, rc,
                static_cast<long long>(kv.first), row, static_cast<int>(value->length()));
      if (!isSuccess(rc)) break;
      written.push_back({kv.first, row, static_cast<uint32_t>(value->length()), isKnown});
      if (!isKnown) ++provisional;
    }
    if (isSuccess(rc)) rc = db_->endTransaction();
    if (!isSuccess(rc)) db_->rollbackTransaction();
  }
  if (isSuccess(rc)) {
    for (const Written& w : written) {
      if (w.known) {
        Entry& entry = keys_[w.key];
        usedBytes_ = usedBytes_ - std::min<uint64_t>(usedBytes_, entry.size) + w.size;
        entry.size = w.size;
        touch(w.key, entry);
      } else {
        Entry entry;
        entry.row = w.row;
        entry.size = w.size;
        entry.capacity = w.size;
        // One step for each new key, so the counter catches up with the provisional one.
        ++nextRow_;
        usedBytes_ += w.size;
        touch(w.key, keys_.emplace(w.key, entry).first->second);
      }
      memCacheRemove(w.key);
      trim();
    }
    return !refused;
  }
  if (isBadFile(rc)) {
    LMKV_INFO("clear, rtVal=%d", rc);
    closeAll();
  }
  const bool ok = addToMemCache(values);
  LMKV_INFO("add, keySize=%d, isSucceed=%d", static_cast<int>(values.size()), ok ? 1 : 0);
  return ok;
}

// ---------------------------------------------------------------------------
// Reads

bool LMKVImp::get(int64_t key, Buffer& value) {
  qtk::AutoLock guard(lock_);
  if (options_.memCacheEnabled && memCacheGet(key, value)) {
    LMKV_INFO("get, key=%lld, isMemCache=%d", static_cast<long long>(key), 1);
    return true;
  }
  // A local buffer leaves `value` as it was when the file read fails; takeOver then moves the
  // bytes without a second copy.
  Buffer read;
  const bool ok =
      readStored(key, [&read](uint32_t size) -> uint8_t* { return read.allocate(size) ? read.data() : nullptr; });
  if (ok) value.takeOver(read);
  return ok;
}

// Reads the file into one block that the store keeps, to save an allocation for each call.
bool LMKVImp::read(int64_t key, const Reader& reader) {
  if (!reader) return false;
  qtk::AutoLock guard(lock_);
  if (options_.memCacheEnabled && memCacheRead(key, reader)) {
    LMKV_INFO("get, key=%lld, isMemCache=%d", static_cast<long long>(key), 1);
    return true;
  }
  uint32_t size = 0;
  const bool ok = readStored(key, [this, &size](uint32_t wanted) -> uint8_t* {
    // The block only grows here: after a value of 500 bytes, one of 300 reuses it. `size`
    // therefore carries the length of this value, which can be less than the block's.
    if (wanted > readCapacity_ || readBlock_ == nullptr) {
      readBlock_.reset(static_cast<uint8_t*>(malloc(wanted)));
      readCapacity_ = readBlock_ != nullptr ? wanted : 0;
    }
    size = wanted;
    return readBlock_.get();
  });
  if (!ok) return false;
  reader(readBlock_.get(), size);
  // A rare large value does not keep its block for the life of the store.
  if (readCapacity_ > kMaxKeptReadBytes) {
    readBlock_.reset();
    readCapacity_ = 0;
  }
  return true;
}

// Common file read of get and read. `allocate` is called once the stored size is confirmed and
// returns room for exactly that many bytes, or null to make the read fail.
template <typename Allocate>
bool LMKVImp::readStored(int64_t key, const Allocate& allocate) {
  const bool open = checkAndOpen(false);
  auto it = keys_.find(key);
  const bool found = it != keys_.end();
  if (open && found) {
    Entry& entry = it->second;
    // Counts as a use even if the read below fails.
    touch(key, entry);
    int rc = SQLITE_OK;
    if (db_->openBlob(kTableName, kDataColumn, entry.row, kBlobRead, &blob_, &rc)) {
      const int64_t stored = db_->blobBytes(blob_);
      // The destination is sized by entry.size, so a row of any other length is refused before
      // reading.
      if (stored != static_cast<int64_t>(entry.size)) {
        LMKV_WARN("get, key=%lld, rowId=%d holds %" PRId64 " bytes, expected %u", static_cast<long long>(key),
                  entry.row, stored, entry.size);
      } else {
        uint8_t* block = allocate(entry.size);
        if (block != nullptr && db_->readBlob(blob_, block, entry.size, &rc)) {
          LMKV_INFO("get, succeed!key=%lld, rowId=%d", static_cast<long long>(key), entry.row);
          return true;
        }
      }
    }
    if (isBadFile(rc)) {
      LMKV_INFO("clear, rtVal=%d", rc);
      // This empties keys_, so `entry` and `it` must not be used from here on. An index-mode file
      // is not deleted here; the next open judges it by its index.
      closeAll();
    }
  }
  LMKV_INFO("get, key=%lld, isOpen=%d, findFlag=%d, maxRowId=%d", static_cast<long long>(key), open ? 1 : 0,
            found ? 1 : 0, nextRow_);
  return false;
}

// Looks only at the key map: a value held just in the memory cache is not found, and the order of
// use does not change.
bool LMKVImp::find(int64_t key) {
  qtk::AutoLock guard(lock_);
  // The result can be ignored, because a store that failed to open has an empty key map.
  checkAndOpen(true);
  const bool ret = keys_.count(key) != 0;
  LMKV_INFO("find, key=%lld, ret=%d", static_cast<long long>(key), ret ? 1 : 0);
  return ret;
}

// Does not write a pending index. An index-mode file stays even with `removeFile`, and the next
// use reads back the index as last written; reset with `force` removes it.
bool LMKVImp::clear(bool removeFile) {
  qtk::AutoLock guard(lock_);
  closeAll();
  if (memCache_ != nullptr) memCache_->clearPool(kMemCachePool);
  if (removeFile) removeDbFile(false);
  LMKV_INFO("clear, succeed!");
  return true;
}

// Opens a closed index store, which then has nothing pending. The same holds if the size check has
// just replaced the file, so nothing is written in either case.
bool LMKVImp::flush() {
  qtk::AutoLock guard(lock_);
  if (!indexMode_) {
    LMKV_INFO("flush succeed!");
    return true;
  }
  if (!checkAndOpen(true)) {
    LMKV_INFO("open failed!");
    return false;
  }
  if (pending_ > 0) {
    const int rc = writeIndex();
    if (!isSuccess(rc)) {
      if (isBadFile(rc)) dropAfterFailedWrite(rc);
      LMKV_INFO("flush failed!");
      return false;
    }
    pending_ = 0;
  }
  LMKV_INFO("flush succeed!");
  return true;
}

uint64_t LMKVImp::getUsedSize(bool memoryCache) {
  qtk::AutoLock guard(lock_);
  if (memoryCache) return memCache_ != nullptr ? static_cast<uint64_t>(memCache_->usedBytes(kMemCachePool)) : 0;
  // The sum of the value sizes in the key map, not the file's size; it is 0 until the store has
  // been opened.
  return usedBytes_;
}

// ---------------------------------------------------------------------------
// Memory cache

void LMKVImp::onDiscard(const veld::MemCacheKey& key, const veld::DataMemBlock& block) {
  free(block.data());
  LMKV_INFO("onDiscard, key=%lld",
            static_cast<long long>(static_cast<int64_t>((static_cast<uint64_t>(key.high()) << 32) | key.low())));
}

// Creates the cache at the first put, with the capacity set at that moment; later options do not
// resize it. Null when the memory cache is disabled.
veld::DataMemCache* LMKVImp::memCache() {
  if (!options_.memCacheEnabled) return nullptr;
  if (memCache_ == nullptr) {
    memCache_ = std::make_unique<veld::DataMemCache>();
    memCache_->setListener(this);
    memCache_->setCapacity(kMemCachePool, std::max(options_.memCacheCapacity, 0));
    DBL_LOG(data_engine::kDataLogDebug, kLogTag, "create memCache capacity:%d, trim:%d", options_.memCacheCapacity,
            options_.memCacheTrim ? 1 : 0);
  }
  return memCache_.get();
}

bool LMKVImp::memCachePut(int64_t key, const Buffer& value) {
  const uint64_t size = value.length();
  // Key 0 is refused here and in the lookups alike. A value larger than the whole capacity is
  // turned away before the cache is even created.
  if (key == 0 || size == 0 || size > static_cast<uint64_t>(std::max(options_.memCacheCapacity, 0))) return false;
  veld::DataMemCache* cache = memCache();
  if (cache == nullptr) return false;
  const veld::MemCacheKey cacheKey = memCacheKey(key);
  if (!options_.memCacheTrim) {
    // Room is counted without the value this one replaces.
    const veld::MemCacheValue old = cache->get(cacheKey);
    const int64_t replaced = old.valid() ? old.size : 0;
    // With capacity 1000, 900 in use and an old value of 300, a new one of 350 makes 950 and fits,
    // while one of 450 makes 1050 and is refused.
    if (cache->usedBytes(kMemCachePool) - replaced + static_cast<int64_t>(size) > options_.memCacheCapacity) {
      return false;
    }
  }
  void* copy = malloc(static_cast<size_t>(size));
  if (copy == nullptr) return false;
  memcpy(copy, value.data(), static_cast<size_t>(size));
  // Once accepted, the copy belongs to the cache and onDiscard frees it; a refused copy is still
  // owned here.
  if (!cache->put(cacheKey, veld::DataMemBlock::block(copy, static_cast<int64_t>(size)), options_.memCacheTrim)) {
    free(copy);
    return false;
  }
  return true;
}

bool LMKVImp::memCacheGet(int64_t key, Buffer& value) {
  if (memCache_ == nullptr || key == 0) return false;
  // The block stays alive only while the cache's lock is held.
  memCache_->lock();
  const veld::MemCacheValue block = memCache_->get(memCacheKey(key));
  // The last argument asks for an owned copy, since a borrowed pointer would not outlive the
  // unlock below.
  const bool ok = block.valid() && block.data() != nullptr && block.size > 0 &&
                  value.assign(block.data(), static_cast<uint64_t>(block.size), false);
  memCache_->unlock();
  return ok;
}

bool LMKVImp::memCacheRead(int64_t key, const Reader& reader) {
  if (memCache_ == nullptr || key == 0) return false;
  // The block stays alive only while the cache's lock is held.
  memCache_->lock();
  const veld::MemCacheValue block = memCache_->get(memCacheKey(key));
  const bool ok = block.valid() && block.data() != nullptr && block.size > 0;
  // The reader gets the cache's own block, so it has to finish before the unlock.
  if (ok) reader(static_cast<const uint8_t*>(block.data()), static_cast<uint64_t>(block.size));
  memCache_->unlock();
  return ok;
}

void LMKVImp::memCacheRemove(int64_t key) {
  if (memCache_ != nullptr && key != 0) memCache_->remove(memCacheKey(key));
}

// Stops at the first entry that is invalid or finds no room; the ones before it stay cached
// although the result is false.
bool LMKVImp::addToMemCache(const std::map<int64_t, Buffer*>& values) {
  int i = 0;
  for (const auto& kv : values) {
    ++i;
    const Buffer* value = kv.second;
    if (kv.first == 0 || value == nullptr || value->empty()) {
      LMKV_WARN("add, i=%d, key=%lld, failed!", i, static_cast<long long>(kv.first));
      return false;
    }
    const bool cached = memCachePut(kv.first, *value);
    LMKV_INFO("add, i=%d, key=%lld, isMemCache=%d, buffer length=%d", i, static_cast<long long>(kv.first),
              cached ? 1 : 0, static_cast<int>(value->length()));
    if (!cached) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Creation

std::unique_ptr<ILMKV> createLMKV(const std::string& dir, const std::string& name, const Options& options) {
  auto store = std::make_unique<LMKVImp>();
  store->setOptions(options);
  store->setPath(dir, name);
  return store;
}

std::unique_ptr<ILMKV> createIndexedLMKV(const std::string& dir, const std::string& name, const Options& options,
                                         uint64_t version, int32_t flushInterval, int32_t capacity,
                                         int64_t maxFileSize) {
  auto store = std::make_unique<LMKVImp>();
  store->setOptions(options);
  store->setPath(dir, name);
  // Runs before any operation can open the file, as an open store ignores the parameters. Refused
  // parameters give null, though setPath may already have created the directory.
  if (!store->setIndexMemCache(version, flushInterval, capacity, maxFileSize)) return nullptr;
  return store;
}

}  // namespace lmkv
