#include "map_data/vfs/compressed_vfs.h"

#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <unordered_map>
#include <vector>

#include "map_data/base/data_log.h"
#include "map_data/vfs/byte_order.h"
#include "map_data/vfs/compression_module.h"
#include "map_data/vfs/container_log.h"
#include "map_data/vfs/store_header.h"
#include "map_data/vfs/vfs_constants.h"
#include "storage/vfs/passthrough_vfs.h"

namespace fsdata {

using namespace vfsk;
using namespace bytes;

namespace compressing_layer {

const char kJournalMagic[8] = {'V', 'E', 'L', 'D', 'Z', 'J', '0', '1'};
const char kJournalEndMagic[8] = {'V', 'E', 'L', 'D', 'Z', 'J', 'E', 'N'};
constexpr const char* kJournalSuffix = "-journal";
constexpr const char* kLogSuffix = "-clog";
constexpr const char* kWalRefused = "journal_mode=wal may not be used with a compressed store";
constexpr const char* kExclusiveRefused = "locking_mode=exclusive may not be used with a compressed store";

uint64_t checksum(uint64_t sum, const uint8_t* p, size_t n) {
  return crc32(static_cast<uLong>(sum), p, static_cast<uInt>(n));
}

// Paths of the main database files that are open as containers: their
// "-journal" names belong to the layer, not to SQLite.
std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}
std::multiset<std::string>& containerPaths() {
  static std::multiset<std::string> s;
  return s;
}
bool isContainerJournal(const char* name) {
  if (!name) return false;
  size_t n = strlen(name);
  size_t s = strlen(kJournalSuffix);
  if (n <= s || strcmp(name + n - s, kJournalSuffix) != 0) return false;
  std::lock_guard<std::mutex> lock(registryMutex());
  return containerPaths().count(std::string(name, n - s)) != 0;
}

// Closes a file of the VFS below and frees it.
struct OsFileDeleter {
  void operator()(sqlite3_file* f) const {
    if (f->pMethods) f->pMethods->xClose(f);
    sqlite3_free(f);
  }
};
using OsFile = std::unique_ptr<sqlite3_file, OsFileDeleter>;

int openOsFile(sqlite3_vfs* os, const char* name, int flags, OsFile* out) {
  sqlite3_file* f = static_cast<sqlite3_file*>(sqlite3_malloc(os->szOsFile));
  if (!f) return SQLITE_NOMEM;
  memset(f, 0, static_cast<size_t>(os->szOsFile));
  OsFile file(f);
  int rc = os->xOpen(os, name, f, flags, nullptr);
  if (rc != SQLITE_OK) return rc;
  *out = std::move(file);
  return SQLITE_OK;
}

int readAll(sqlite3_file* f, uint8_t* buf, size_t n, uint64_t offset) {
  int rc = f->pMethods->xRead(f, buf, static_cast<int>(n), static_cast<sqlite3_int64>(offset));
  return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_OK : rc;
}

// The container's bytes: blocks changed by the open transaction are held in
// memory until commit; clean blocks are cached while the file is locked.
class BlockFile : public ContainerIo {
 public:
  BlockFile(sqlite3_vfs* os, sqlite3_file* real, std::string journal)
      : os_(os), real_(real), journal_(std::move(journal)) {}

  // How commits protect the container (rollback modes) or whether they go
  // to the container's log.
  void setJournalMode(ContainerJournalMode mode) { mode_ = mode; }
  ContainerJournalMode journalMode() const { return mode_; }
  // Log mode: the log of the container file; reads see its commits. The
  // caller discards the cached blocks when the log's state changed.
  void useLog(std::unique_ptr<ContainerLog> log) { log_ = std::move(log); }
  ContainerLog* log() { return log_.get(); }
  std::unique_ptr<ContainerLog> dropLog() { return std::move(log_); }
  void setAutoCheckpoint(int64_t frames) { autoCheckpoint_ = frames; }
  int64_t autoCheckpoint() const { return autoCheckpoint_; }

  // Copies the log's commits into the container file and empties the log.
  int checkpoint(bool sync) {
    if (!log_) return SQLITE_OK;
    int rc = log_->checkpoint(sync);
    if (rc != SQLITE_OK) return rc;
    // Every block is read from the container file again; its size is the
    // one the log had.
    clean_.clear();
    sized_ = false;
    return SQLITE_OK;
  }

  int read(uint64_t offset, uint8_t* out, size_t n) override {
    int rc = sizeOnce();
    if (rc != SQLITE_OK) return rc;
    while (n > 0) {
      uint64_t block = offset / kBlockSize;
      size_t within = static_cast<size_t>(offset % kBlockSize);
      size_t take = std::min(n, static_cast<size_t>(kBlockSize) - within);
      const std::vector<uint8_t>* b = nullptr;
      rc = blockFor(block, &b);
      if (rc != SQLITE_OK) return rc;
      memcpy(out, b->data() + within, take);
      out += take;
      offset += take;
      n -= take;
    }
    return SQLITE_OK;
  }

  int write(uint64_t offset, const uint8_t* data, size_t n) override {
    int rc = sizeOnce();
    if (rc != SQLITE_OK) return rc;
    uint64_t end = offset + n;
    while (n > 0) {
      uint64_t block = offset / kBlockSize;
      size_t within = static_cast<size_t>(offset % kBlockSize);
      size_t take = std::min(n, static_cast<size_t>(kBlockSize) - within);
      auto it = dirty_.find(block);
      if (it == dirty_.end()) {
        const std::vector<uint8_t>* b = nullptr;
        rc = blockFor(block, &b);
        if (rc != SQLITE_OK) return rc;
        it = dirty_.emplace(block, *b).first;
        clean_.erase(block);
      }
      memcpy(it->second.data() + within, data, take);
      data += take;
      offset += take;
      n -= take;
    }
    curSize_ = std::max(curSize_, end);
    return SQLITE_OK;
  }

  int truncate(uint64_t size) override {
    int rc = sizeOnce();
    if (rc != SQLITE_OK) return rc;
    if (size >= curSize_) {
      curSize_ = size;
      return SQLITE_OK;
    }
    // Blocks from the cut on read as zeros: keep the cut block's head only.
    uint64_t first = size / kBlockSize;
    size_t keep = static_cast<size_t>(size % kBlockSize);
    if (keep != 0) {
      const std::vector<uint8_t>* b = nullptr;
      rc = blockFor(first, &b);
      if (rc != SQLITE_OK) return rc;
      std::vector<uint8_t> head = *b;
      memset(head.data() + keep, 0, kBlockSize - keep);
      dirty_[first] = std::move(head);
      ++first;
    }
    dirty_.erase(dirty_.lower_bound(first), dirty_.end());
    clean_.clear();
    curSize_ = size;
    return SQLITE_OK;
  }

  int size(uint64_t* out) override {
    int rc = sizeOnce();
    *out = curSize_;
    return rc;
  }

  bool dirty() const { return !dirty_.empty() || (sized_ && curSize_ != origSize_); }

  void discard() {
    dirty_.clear();
    clean_.clear();
    sized_ = false;
  }

  // Journal, blocks, then the journal cut to nothing (the commit point).
  // The empty journal file stays in place (an empty journal is none): never
  // removing it keeps every connection's journal the same file.
  int commit(bool sync) {
    if (!dirty()) return SQLITE_OK;
    if (mode_ == ContainerJournalMode::kWal) return commitToLog(sync);
    if (mode_ == ContainerJournalMode::kOff || mode_ == ContainerJournalMode::kMemory) return commitInPlace(sync);
    OsFile file;
    int rc =
        openOsFile(os_, journal_.c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MAIN_JOURNAL, &file);
    if (rc != SQLITE_OK) return rc;
    sqlite3_file* journal = file.get();
    rc = writeJournal(journal, sync);
    if (rc == SQLITE_OK) rc = writeBlocks(sync);
    if (rc != SQLITE_OK) return rc;  // the journal stays: the next locker plays it back
    rc = finishJournal(&file, sync);
    if (rc != SQLITE_OK) return rc;
    settle();
    return SQLITE_OK;
  }

  // Empties a journal that belongs to no container any more.
  int forget() {
    OsFile journal;
    int rc = openOsFile(os_, journal_.c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_MAIN_JOURNAL, &journal);
    if (rc != SQLITE_OK) return rc;
    DBL_LOG(data_engine::kDataLogWarning, "sqlite3", "stale store journal emptied: %s", journal_.c_str());
    return journal->pMethods->xTruncate(journal.get(), 0);
  }

  // Plays back a journal that a killed writer left; the caller holds the
  // exclusive lock. *found: a journal of ours was there.
  int recover(bool* found) {
    *found = false;
    int exists = 0;
    int rc = os_->xAccess(os_, journal_.c_str(), SQLITE_ACCESS_EXISTS, &exists);
    if (rc != SQLITE_OK || !exists) return rc;
    OsFile journal;
    rc = openOsFile(os_, journal_.c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_MAIN_JOURNAL, &journal);
    if (rc != SQLITE_OK) return rc;
    sqlite3_int64 size = 0;
    rc = journal->pMethods->xFileSize(journal.get(), &size);
    if (rc != SQLITE_OK) return rc;
    uint8_t head[kJournalHeaderSize] = {};
    if (size >= static_cast<sqlite3_int64>(sizeof(kJournalMagic))) {
      rc = readAll(journal.get(), head, sizeof(head), 0);
      if (rc != SQLITE_OK) return rc;
    }
    if (memcmp(head, kJournalMagic, sizeof(kJournalMagic)) != 0) return SQLITE_OK;
    *found = true;
    rc = playBack(journal.get(), static_cast<uint64_t>(size), head);
    if (rc != SQLITE_OK) return rc;
    discard();
    rc = journal->pMethods->xTruncate(journal.get(), 0);
    if (rc != SQLITE_OK) return rc;
    return journal->pMethods->xSync(journal.get(), SQLITE_SYNC_NORMAL);
  }

 private:
  int sizeOnce() {
    if (sized_) return SQLITE_OK;
    sqlite3_int64 size = 0;
    if (log_ && log_->hasCommits()) {
      size = static_cast<sqlite3_int64>(log_->committedSize());
    } else {
      int rc = real_->pMethods->xFileSize(real_, &size);
      if (rc != SQLITE_OK) return rc;
    }
    origSize_ = curSize_ = static_cast<uint64_t>(size);
    sized_ = true;
    return SQLITE_OK;
  }

  // The committed blocks become the clean ones.
  void settle() {
    for (auto& d : dirty_) {
      if (clean_.size() < kCleanBlockLimit) clean_[d.first] = std::move(d.second);
    }
    dirty_.clear();
    origSize_ = curSize_;
  }

  // The commit point of the rollback journal by mode: cut to nothing
  // ("truncate"), its magic wiped ("persist", the file keeps its size) or
  // deleted ("delete"). A journal without its magic is never played back.
  int finishJournal(OsFile* file, bool sync) {
    sqlite3_file* journal = file->get();
    int rc = SQLITE_OK;
    if (mode_ == ContainerJournalMode::kPersist) {
      uint8_t zeros[sizeof(kJournalMagic)] = {};
      rc = journal->pMethods->xWrite(journal, zeros, sizeof(zeros), 0);
    } else {
      rc = journal->pMethods->xTruncate(journal, 0);
    }
    if (rc == SQLITE_OK && sync) rc = journal->pMethods->xSync(journal, SQLITE_SYNC_NORMAL);
    if (rc != SQLITE_OK || mode_ != ContainerJournalMode::kDelete) return rc;
    file->reset();
    return os_->xDelete(os_, journal_.c_str(), 0);
  }

  // "off" and "memory": the blocks are written without a journal file. In
  // "memory" the old contents are kept until the blocks are written, so a
  // failed write puts back what it can; a killed writer may leave a
  // damaged container in either mode.
  int commitInPlace(bool sync) {
    std::map<uint64_t, std::vector<uint8_t>> old;
    if (mode_ == ContainerJournalMode::kMemory) {
      for (const auto& d : dirty_) {
        uint64_t at = d.first * kBlockSize;
        if (at >= origSize_) continue;
        std::vector<uint8_t> b(kBlockSize, 0);
        int rc = readAll(real_, b.data(), static_cast<size_t>(std::min<uint64_t>(kBlockSize, origSize_ - at)), at);
        if (rc != SQLITE_OK) return rc;
        old.emplace(d.first, std::move(b));
      }
    }
    int rc = writeBlocks(sync);
    if (rc != SQLITE_OK) {
      for (const auto& o : old) {
        uint64_t at = o.first * kBlockSize;
        real_->pMethods->xWrite(real_, o.second.data(),
                                static_cast<int>(std::min<uint64_t>(kBlockSize, origSize_ - at)),
                                static_cast<sqlite3_int64>(at));
      }
      if (!old.empty()) real_->pMethods->xTruncate(real_, static_cast<sqlite3_int64>(origSize_));
      return rc;
    }
    settle();
    return SQLITE_OK;
  }

  // Log mode: the changed blocks (the header block always among them) go
  // to the log; the container file is written by checkpoints only.
  int commitToLog(bool sync) {
    if (!log_) return SQLITE_MISUSE;
    std::map<uint64_t, std::vector<uint8_t>> blocks;
    for (const auto& d : dirty_) {
      if (d.first * kBlockSize < curSize_) blocks.emplace(d.first, d.second);
    }
    if (blocks.empty()) {
      // Only the size changed: the header block carries the commit.
      const std::vector<uint8_t>* b = nullptr;
      int rc = blockFor(0, &b);
      if (rc != SQLITE_OK) return rc;
      blocks.emplace(0, *b);
    }
    int rc = log_->append(blocks, curSize_, sync);
    if (rc != SQLITE_OK) return rc;
    settle();
    if (autoCheckpoint_ > 0 && log_->frames() >= static_cast<uint64_t>(autoCheckpoint_)) {
      // The commit stands in the log whatever the checkpoint does.
      rc = checkpoint(sync);
      if (rc != SQLITE_OK) {
        DBL_LOG(data_engine::kDataLogWarning, "sqlite3", "compressed store log checkpoint failed: %d", rc);
      }
    }
    return SQLITE_OK;
  }

  int blockFor(uint64_t block, const std::vector<uint8_t>** out) {
    auto d = dirty_.find(block);
    if (d != dirty_.end()) {
      *out = &d->second;
      return SQLITE_OK;
    }
    auto c = clean_.find(block);
    if (c != clean_.end()) {
      *out = &c->second;
      return SQLITE_OK;
    }
    std::vector<uint8_t> b(kBlockSize, 0);
    uint64_t at = block * kBlockSize;
    if (at < curSize_) {
      bool logged = false;
      if (log_) {
        int rc = log_->readBlock(block, b.data(), &logged);
        if (rc != SQLITE_OK) return rc;
      }
      size_t n = static_cast<size_t>(std::min<uint64_t>(kBlockSize, curSize_ - at));
      if (logged) {
        memset(b.data() + n, 0, kBlockSize - n);
      } else {
        int rc = readAll(real_, b.data(), n, at);
        if (rc != SQLITE_OK) return rc;
      }
    }
    if (clean_.size() >= kCleanBlockLimit) clean_.clear();
    *out = &(clean_[block] = std::move(b));
    return SQLITE_OK;
  }

  int writeJournal(sqlite3_file* j, bool sync) {
    // The old contents of every block within the old size that the commit
    // overwrites or cuts off.
    std::vector<uint64_t> blocks;
    for (const auto& d : dirty_) {
      if (d.first * kBlockSize < origSize_) blocks.push_back(d.first);
    }
    for (uint64_t b = curSize_ / kBlockSize; b * kBlockSize < origSize_; ++b) {
      if (!dirty_.count(b)) blocks.push_back(b);
    }
    std::vector<uint8_t> buf(kJournalHeaderSize);
    memcpy(buf.data(), kJournalMagic, sizeof(kJournalMagic));
    put64(buf.data() + kJournalOldSize, origSize_);
    put64(buf.data() + kJournalBlockSize, kBlockSize);
    put64(buf.data() + kJournalCount, blocks.size());
    uint64_t sum = checksum(0, buf.data(), buf.size());
    sqlite3_int64 at = 0;
    int rc = j->pMethods->xWrite(j, buf.data(), static_cast<int>(buf.size()), at);
    at += static_cast<sqlite3_int64>(buf.size());
    std::vector<uint8_t> entry(kJournalEntryIndex + kBlockSize);
    for (uint64_t b : blocks) {
      if (rc != SQLITE_OK) return rc;
      put64(entry.data(), b);
      memset(entry.data() + kJournalEntryIndex, 0, kBlockSize);
      size_t n = static_cast<size_t>(std::min<uint64_t>(kBlockSize, origSize_ - b * kBlockSize));
      rc = readAll(real_, entry.data() + kJournalEntryIndex, n, b * kBlockSize);
      if (rc != SQLITE_OK) return rc;
      sum = checksum(sum, entry.data(), entry.size());
      rc = j->pMethods->xWrite(j, entry.data(), static_cast<int>(entry.size()), at);
      at += static_cast<sqlite3_int64>(entry.size());
    }
    if (rc != SQLITE_OK) return rc;
    uint8_t tail[kJournalTrailerSize];
    put64(tail, sum);
    memcpy(tail + kJournalEndMagicAt, kJournalEndMagic, sizeof(kJournalEndMagic));
    rc = j->pMethods->xWrite(j, tail, sizeof(tail), at);
    if (rc == SQLITE_OK) rc = j->pMethods->xTruncate(j, at + static_cast<sqlite3_int64>(sizeof(tail)));
    if (rc == SQLITE_OK && sync) rc = j->pMethods->xSync(j, SQLITE_SYNC_NORMAL);
    return rc;
  }

  int writeBlocks(bool sync) {
    for (const auto& d : dirty_) {
      uint64_t at = d.first * kBlockSize;
      if (at >= curSize_) continue;
      size_t n = static_cast<size_t>(std::min<uint64_t>(kBlockSize, curSize_ - at));
      int rc = real_->pMethods->xWrite(real_, d.second.data(), static_cast<int>(n), static_cast<sqlite3_int64>(at));
      if (rc != SQLITE_OK) return rc;
    }
    sqlite3_int64 size = 0;
    int rc = real_->pMethods->xFileSize(real_, &size);
    if (rc != SQLITE_OK) return rc;
    if (static_cast<uint64_t>(size) != curSize_) {
      // Cut a shrunk container; extend one whose last bytes were never written.
      rc = real_->pMethods->xTruncate(real_, static_cast<sqlite3_int64>(curSize_));
      if (rc != SQLITE_OK) return rc;
    }
    return sync ? real_->pMethods->xSync(real_, SQLITE_SYNC_NORMAL) : SQLITE_OK;
  }

  // A journal is played back only when complete (its trailer and checksum
  // hold); an incomplete one was cut before any block was overwritten.
  int playBack(sqlite3_file* j, uint64_t size, const uint8_t* head) {
    uint64_t origSize = get64(head + kJournalOldSize);
    uint64_t blockSize = get64(head + kJournalBlockSize);
    uint64_t count = get64(head + kJournalCount);
    if (blockSize != kBlockSize) return SQLITE_OK;
    uint64_t entrySize = kJournalEntryIndex + kBlockSize;
    if (size < kJournalHeaderSize + kJournalTrailerSize ||
        (size - kJournalHeaderSize - kJournalTrailerSize) / entrySize != count ||
        (size - kJournalHeaderSize - kJournalTrailerSize) % entrySize != 0) {
      return SQLITE_OK;
    }
    uint64_t sum = checksum(0, head, kJournalHeaderSize);
    std::vector<uint8_t> entry(entrySize);
    for (uint64_t i = 0; i < count; ++i) {
      int rc = readAll(j, entry.data(), entry.size(), kJournalHeaderSize + i * entrySize);
      if (rc != SQLITE_OK) return rc;
      sum = checksum(sum, entry.data(), entry.size());
    }
    uint8_t tail[kJournalTrailerSize];
    int rc = readAll(j, tail, sizeof(tail), size - kJournalTrailerSize);
    if (rc != SQLITE_OK) return rc;
    if (get64(tail) != sum || memcmp(tail + kJournalEndMagicAt, kJournalEndMagic, sizeof(kJournalEndMagic)) != 0)
      return SQLITE_OK;
    for (uint64_t i = 0; i < count; ++i) {
      rc = readAll(j, entry.data(), entry.size(), kJournalHeaderSize + i * entrySize);
      if (rc != SQLITE_OK) return rc;
      uint64_t block = get64(entry.data());
      if (block * kBlockSize >= origSize) continue;
      size_t n = static_cast<size_t>(std::min<uint64_t>(kBlockSize, origSize - block * kBlockSize));
      rc = real_->pMethods->xWrite(real_, entry.data() + kJournalEntryIndex, static_cast<int>(n),
                                   static_cast<sqlite3_int64>(block * kBlockSize));
      if (rc != SQLITE_OK) return rc;
    }
    rc = real_->pMethods->xTruncate(real_, static_cast<sqlite3_int64>(origSize));
    if (rc != SQLITE_OK) return rc;
    DBL_LOG(data_engine::kDataLogWarning, "sqlite3", "compressed store rolled back: %llu blocks",
            static_cast<unsigned long long>(count));
    return real_->pMethods->xSync(real_, SQLITE_SYNC_NORMAL);
  }

  sqlite3_vfs* os_;
  sqlite3_file* real_;
  std::string journal_;
  std::map<uint64_t, std::vector<uint8_t>> dirty_;
  std::unordered_map<uint64_t, std::vector<uint8_t>> clean_;
  uint64_t origSize_ = 0;
  uint64_t curSize_ = 0;
  bool sized_ = false;
  ContainerJournalMode mode_ = ContainerJournalMode::kTruncate;
  std::unique_ptr<ContainerLog> log_;
  int64_t autoCheckpoint_ = kDefaultAutoCheckpoint;
};

enum class Mode { kUnknown, kPlain, kContainer };

struct LayerState {
  sqlite3_vfs* os = nullptr;
  const char* uriName = nullptr;  // SQLite's name of the main database (URI parameters)
  std::string path;
  bool mainDb = false;
  Mode mode = Mode::kUnknown;
  bool registered = false;
  int lock = SQLITE_LOCK_NONE;
  bool syncOff = false;
  // The rollback journal mode this connection chose (used whenever the
  // container is not in the log mode).
  ContainerJournalMode rollbackMode = ContainerJournalMode::kTruncate;
  int sticky = SQLITE_OK;
  std::unique_ptr<BlockFile> blocks;
  std::unique_ptr<CompressionContext> codec;
  std::unique_ptr<CompressedContainer> container;
  std::vector<uint8_t> memoryJournal;  // SQLite's journal of a container
  // The container's first bytes and size when its state was last read or
  // written by this connection: while they are unchanged, so is the rest
  // (every commit rewrites the header with page 1's change counter).
  std::vector<uint8_t> knownHead;
  sqlite3_int64 knownSize = -1;
  bool stateValid = false;
};

struct LayerFile {
  sqlite3_file base;
  sqlite3_file* real;
  LayerState* state;
};

LayerFile* self(sqlite3_file* f) { return reinterpret_cast<LayerFile*>(f); }
sqlite3_file* realOf(sqlite3_file* f) { return self(f)->real; }

// Decides plain or container from the file's first bytes.
int detect(sqlite3_file* f) {
  LayerState& s = *self(f)->state;
  if (s.mode != Mode::kUnknown) return SQLITE_OK;
  if (!s.mainDb) {
    s.mode = Mode::kPlain;
    return SQLITE_OK;
  }
  sqlite3_file* real = realOf(f);
  sqlite3_int64 size = 0;
  int rc = real->pMethods->xFileSize(real, &size);
  if (rc != SQLITE_OK) return rc;
  uint8_t head[kContainerMagicSize] = {};
  rc = readAll(real, head, sizeof(head), 0);
  if (rc != SQLITE_OK) return rc;
  std::string module;
  if (size > 0 && memcmp(head, kStoreMagic, kStoreMagicSize) == 0) {
    s.mode = Mode::kPlain;
    return SQLITE_OK;
  }
  if (size > 0 && memcmp(head, "JQ-", kContainerPrefixSize) == 0) {
    size_t n = 0;
    while (n < kModuleNameMax && head[kContainerPrefixSize + n] != 0) ++n;
    module.assign(reinterpret_cast<const char*>(head + kContainerPrefixSize), n);
  } else if (size == 0) {
    const char* jq = sqlite3_uri_parameter(s.uriName, "jq");
    if (jq) module = jq;
  }
  const CompressionModule* m = module.empty() ? nullptr : findCompressionModule(module);
  if (!m) {
    // No module: the file is plain (a header naming an unknown module is
    // then refused by SQLite as not a database).
    s.mode = Mode::kPlain;
    return SQLITE_OK;
  }
  std::string password;
  const char* pw = sqlite3_uri_parameter(s.uriName, "password");
  if (pw) password = pw;
  int level = static_cast<int>(sqlite3_uri_int64(s.uriName, "level", kDefaultLevel));
  rc = CompressionContext::open(m, level, pw ? &password : nullptr, &s.codec);
  if (rc != kModuleOk) return SQLITE_NOMEM;
  s.blocks = std::make_unique<BlockFile>(s.os, real, s.path + kJournalSuffix);
  s.container = std::make_unique<CompressedContainer>(s.blocks.get(), s.codec.get(), module);
  s.mode = Mode::kContainer;
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    containerPaths().insert(s.path);
  }
  s.registered = true;
  return SQLITE_OK;
}

// Plays back a journal of ours left by a killed writer (ours only: a plain
// file's "-journal" is SQLite's). Needs the exclusive lock for a moment;
// SQLITE_BUSY when another connection is in the way.
int recoverJournal(sqlite3_file* f) {
  LayerState& s = *self(f)->state;
  if (!s.mainDb) return SQLITE_OK;
  sqlite3_file* real = realOf(f);
  std::string journal = s.path + kJournalSuffix;
  int exists = 0;
  int rc = s.os->xAccess(s.os, journal.c_str(), SQLITE_ACCESS_EXISTS, &exists);
  if (rc != SQLITE_OK || !exists) return rc;
  {
    OsFile j;
    if (openOsFile(s.os, journal.c_str(), SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_JOURNAL, &j) != SQLITE_OK) {
      return SQLITE_OK;  // gone meanwhile, or not readable: not ours to play back
    }
    uint8_t magic[sizeof(kJournalMagic)] = {};
    rc = readAll(j.get(), magic, sizeof(magic), 0);
    if (rc != SQLITE_OK) return rc;
    if (memcmp(magic, kJournalMagic, sizeof(magic)) != 0) return SQLITE_OK;
  }
  rc = real->pMethods->xLock(real, SQLITE_LOCK_EXCLUSIVE);
  if (rc != SQLITE_OK) return rc;
  BlockFile tmp(s.os, real, journal);
  bool found = false;
  // A container's first block always names its module; a file that begins
  // with the plain store magic is no container, and the journal beside it
  // is a stale one (the container was replaced): it is emptied, not played.
  uint8_t head[kStoreMagicSize] = {};
  rc = readAll(real, head, sizeof(head), 0);
  if (rc == SQLITE_OK) {
    rc = memcmp(head, kStoreMagic, kStoreMagicSize) == 0 ? tmp.forget() : tmp.recover(&found);
  }
  int urc = real->pMethods->xUnlock(real, SQLITE_LOCK_SHARED);
  if (found && s.blocks) {
    s.blocks->discard();
    s.stateValid = false;
  }
  return rc != SQLITE_OK ? rc : urc;
}

// The container's first bytes and size as they are on disk.
int readHead(sqlite3_file* real, std::vector<uint8_t>* head, sqlite3_int64* size) {
  head->assign(kContainerHeaderSize, 0);
  int rc = real->pMethods->xFileSize(real, size);
  if (rc != SQLITE_OK) return rc;
  return readAll(real, head->data(), head->size(), 0);
}

// A container of format version 2 is read through its log: takes up the
// log (or leaves it) as the file's version says and reads what other
// connections appended. *changed: the container's content may differ.
int followLog(sqlite3_file* f, const std::vector<uint8_t>& head, bool* changed) {
  LayerState& s = *self(f)->state;
  bool logged = head.size() >= kFieldVersion + 4 && memcmp(head.data(), "JQ-", kContainerPrefixSize) == 0 &&
                get32(head.data() + kFieldVersion) == kContainerVersionLog;
  if (!logged) {
    if (s.blocks->log()) {
      s.blocks->dropLog();
      s.blocks->setJournalMode(s.rollbackMode);
      *changed = true;
    }
    return SQLITE_OK;
  }
  if (!s.blocks->log()) {
    s.blocks->useLog(std::make_unique<ContainerLog>(s.os, realOf(f), s.path + kLogSuffix, kBlockSize));
    s.blocks->setJournalMode(ContainerJournalMode::kWal);
    *changed = true;
  }
  bool more = false;
  int rc = s.blocks->log()->scan(&more);
  *changed = *changed || more;
  return rc;
}

// Reads the container's state afresh unless the file is as this connection
// last knew it.
int refresh(sqlite3_file* f) {
  LayerState& s = *self(f)->state;
  std::vector<uint8_t> head;
  sqlite3_int64 size = 0;
  int rc = readHead(realOf(f), &head, &size);
  if (rc != SQLITE_OK) return rc;
  bool logChanged = false;
  rc = followLog(f, head, &logChanged);
  if (rc != SQLITE_OK) return rc;
  if (s.stateValid && !logChanged && size == s.knownSize && head == s.knownHead) return SQLITE_OK;
  s.stateValid = false;
  s.blocks->discard();
  rc = s.container->load();
  if (rc != SQLITE_OK) return rc;
  s.knownHead = std::move(head);
  s.knownSize = size;
  s.stateValid = true;
  return SQLITE_OK;
}

// Work when the file becomes locked from unlocked: play back a left
// journal, decide the kind of file, read the container's state when it
// changed.
int onFirstLock(sqlite3_file* f) {
  LayerState& s = *self(f)->state;
  int rc = recoverJournal(f);
  if (rc != SQLITE_OK) return rc;
  rc = detect(f);
  if (rc != SQLITE_OK) return rc;
  if (s.mode != Mode::kContainer) return SQLITE_OK;
  return refresh(f);
}

int xLock(sqlite3_file* f, int level);
int xUnlock(sqlite3_file* f, int level);

// Runs `work` on the container under the given lock, taking it (and
// releasing it again) when the connection holds none.
template <typename Work>
int withLock(sqlite3_file* f, int level, Work work) {
  LayerState& s = *self(f)->state;
  bool took = s.lock == SQLITE_LOCK_NONE;
  if (!took && s.lock < level) return SQLITE_BUSY;
  int rc = SQLITE_OK;
  if (took) {
    rc = xLock(f, SQLITE_LOCK_SHARED);
    if (rc == SQLITE_OK && level > SQLITE_LOCK_SHARED) rc = xLock(f, level);
  }
  if (rc == SQLITE_OK) rc = s.mode == Mode::kContainer ? work(s) : SQLITE_NOTFOUND;
  if (took) xUnlock(f, SQLITE_LOCK_NONE);
  return rc;
}

// Runs `work` on a container that SQLite reads without holding a lock (it
// reads page 1's header once before locking). The container's bytes are
// only sound under a lock: a killed writer's journal may be waiting to be
// played back, or a writer may be halfway through its blocks. So the read
// takes a shared lock of its own, which plays back a left journal first.
// SQLITE_BUSY when a writer is in the way.
template <typename Work>
int withReadableContainer(sqlite3_file* f, Work work) {
  LayerState& s = *self(f)->state;
  if (s.lock != SQLITE_LOCK_NONE) return work(s);
  return withLock(f, SQLITE_LOCK_SHARED, work);
}

int commit(sqlite3_file* f) {
  LayerState& s = *self(f)->state;
  if (s.sticky != SQLITE_OK) return kErrSticky;
  if (!s.blocks->dirty()) return SQLITE_OK;
  if (s.lock < SQLITE_LOCK_RESERVED) return kErrSyncNoLock;
  int rc = s.container->prepareCommit();
  if (rc == SQLITE_OK) rc = s.blocks->commit(!s.syncOff);
  if (rc == SQLITE_OK) {
    rc = readHead(realOf(f), &s.knownHead, &s.knownSize);
    s.stateValid = rc == SQLITE_OK;
  }
  if (rc != SQLITE_OK) {
    s.stateValid = false;
    s.sticky = rc;
    DBL_LOG(data_engine::kDataLogError, "sqlite3", "compressed store commit failed: %d", rc);
  }
  return rc;
}

int xClose(sqlite3_file* f) {
  LayerFile* p = self(f);
  std::unique_ptr<LayerState> s(p->state);
  p->state = nullptr;
  if (s) {
    if (s->blocks) s->blocks->discard();  // a transaction never synced is not committed
    if (s->registered) {
      std::lock_guard<std::mutex> lock(registryMutex());
      auto it = containerPaths().find(s->path);
      if (it != containerPaths().end()) containerPaths().erase(it);
    }
    s->container.reset();
    s->codec.reset();
    s->blocks.reset();
  }
  int rc = p->real->pMethods ? p->real->pMethods->xClose(p->real) : SQLITE_OK;
  f->pMethods = nullptr;
  return rc;
}

int xRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  LayerState& s = *self(f)->state;
  int rc = detect(f);
  if (rc != SQLITE_OK) return rc;
  if (s.mode != Mode::kContainer) return realOf(f)->pMethods->xRead(realOf(f), buf, amount, offset);
  if (amount < 0 || offset < 0) return SQLITE_IOERR_READ;
  rc = withReadableContainer(f, [&](LayerState& st) {
    int r = st.container->read(static_cast<uint64_t>(offset), static_cast<uint8_t*>(buf), static_cast<size_t>(amount));
    return r == kErrCorrupt ? SQLITE_CORRUPT : r;
  });
  if (rc == SQLITE_BUSY) {
    // Only an unlocked read can meet a writer: SQLite's look at page 1
    // before it locks, which takes a short read as "nothing known yet" and
    // reads page 1 again under its lock.
    memset(buf, 0, static_cast<size_t>(amount));
    return SQLITE_IOERR_SHORT_READ;
  }
  return rc;
}

int xWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  LayerState& s = *self(f)->state;
  int rc = detect(f);
  if (rc != SQLITE_OK) return rc;
  if (s.mode != Mode::kContainer) return realOf(f)->pMethods->xWrite(realOf(f), buf, amount, offset);
  if (s.sticky != SQLITE_OK) return kErrSticky;
  if (s.lock < SQLITE_LOCK_RESERVED) return kErrNoWriteLock;
  if (amount < 0 || offset < 0) return SQLITE_IOERR_WRITE;
  rc = s.container->write(static_cast<uint64_t>(offset), static_cast<const uint8_t*>(buf), static_cast<size_t>(amount));
  if (rc != SQLITE_OK) s.sticky = rc;
  return rc;
}

int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
  LayerState& s = *self(f)->state;
  int rc = detect(f);
  if (rc != SQLITE_OK) return rc;
  if (s.mode != Mode::kContainer) return realOf(f)->pMethods->xTruncate(realOf(f), size);
  if (s.sticky != SQLITE_OK) return kErrSticky;
  if (s.lock < SQLITE_LOCK_RESERVED) return kErrNoWriteLock;
  rc = s.container->truncate(static_cast<uint64_t>(size));
  if (rc != SQLITE_OK && rc != kErrTruncateUnaligned) s.sticky = rc;
  return rc;
}

int xSync(sqlite3_file* f, int flags) {
  LayerState& s = *self(f)->state;
  if (s.mode != Mode::kContainer) return realOf(f)->pMethods->xSync(realOf(f), flags);
  int rc = commit(f);
  if (rc != SQLITE_OK) return rc;
  return s.syncOff ? SQLITE_OK : realOf(f)->pMethods->xSync(realOf(f), flags);
}

int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
  LayerState& s = *self(f)->state;
  int rc = detect(f);
  if (rc != SQLITE_OK) return rc;
  if (s.mode != Mode::kContainer) return realOf(f)->pMethods->xFileSize(realOf(f), size);
  *size = 0;
  return withReadableContainer(f, [&](LayerState& st) {
    *size = static_cast<sqlite3_int64>(st.container->databaseSize());
    return SQLITE_OK;
  });
}

int xLock(sqlite3_file* f, int level) {
  LayerState& s = *self(f)->state;
  sqlite3_file* real = realOf(f);
  int before = s.lock;
  int rc = real->pMethods->xLock(real, level);
  if (rc != SQLITE_OK) return rc;
  s.lock = std::max(s.lock, level);
  if (before == SQLITE_LOCK_NONE) {
    rc = onFirstLock(f);
    if (rc != SQLITE_OK) {
      real->pMethods->xUnlock(real, SQLITE_LOCK_NONE);
      s.lock = SQLITE_LOCK_NONE;
      if (rc == kErrCorrupt) return SQLITE_CORRUPT;
      return rc;
    }
  }
  return SQLITE_OK;
}

int xUnlock(sqlite3_file* f, int level) {
  LayerState& s = *self(f)->state;
  if (s.mode == Mode::kContainer && level < SQLITE_LOCK_RESERVED && s.blocks->dirty()) {
    // Changes SQLite never synced: kept when the layer is sound, dropped
    // after a failure.
    if (s.sticky != SQLITE_OK || commit(f) != SQLITE_OK) {
      s.blocks->discard();
      s.stateValid = false;
      s.container->load();  // back to what the file holds
    }
  }
  int rc = realOf(f)->pMethods->xUnlock(realOf(f), level);
  s.lock = std::min(s.lock, level);
  return rc;
}

int xCheckReservedLock(sqlite3_file* f, int* out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); }

const char* const kJournalModeNames[] = {"delete", "persist", "off", "truncate", "memory", "wal"};

// Commits the container's header (the format version changed) through the
// rollback journal.
int commitHeader(sqlite3_file* f) {
  LayerState& s = *self(f)->state;
  int rc = s.container->prepareCommit();
  if (rc == SQLITE_OK) rc = commit(f);
  if (rc != SQLITE_OK) s.sticky = rc;
  return rc;
}

// Into or out of the log mode, under the exclusive lock: entering writes
// version 2 and starts an empty log; leaving checkpoints the log and
// writes version 1.
int switchJournalMode(sqlite3_file* f, ContainerJournalMode want) {
  LayerState& s = *self(f)->state;
  if (want != ContainerJournalMode::kWal && s.blocks->journalMode() != ContainerJournalMode::kWal) {
    s.rollbackMode = want;
    s.blocks->setJournalMode(want);
    return SQLITE_OK;
  }
  return withLock(f, SQLITE_LOCK_EXCLUSIVE, [&](LayerState& st) {
    if (st.sticky != SQLITE_OK) return kErrSticky;
    const bool toLog = want == ContainerJournalMode::kWal;
    if (!toLog) st.rollbackMode = want;
    if ((st.blocks->journalMode() == ContainerJournalMode::kWal) == toLog) {
      // Another connection switched it meanwhile.
      if (!toLog) st.blocks->setJournalMode(want);
      return SQLITE_OK;
    }
    int rc = SQLITE_OK;
    if (toLog) {
      auto log = std::make_unique<ContainerLog>(st.os, realOf(f), st.path + kLogSuffix, kBlockSize);
      rc = log->clear();
      if (rc == SQLITE_OK) rc = st.container->setVersion(kContainerVersionLog);
      if (rc == SQLITE_OK) rc = commitHeader(f);
      if (rc != SQLITE_OK) return rc;
      st.blocks->useLog(std::move(log));
      st.blocks->setJournalMode(ContainerJournalMode::kWal);
    } else {
      rc = st.blocks->checkpoint(!st.syncOff);
      if (rc != SQLITE_OK) return rc;
      std::unique_ptr<ContainerLog> log = st.blocks->dropLog();  // empty now
      st.blocks->setJournalMode(want);
      rc = st.container->setVersion(kContainerVersionJournal);
      if (rc == SQLITE_OK) rc = commitHeader(f);
      if (rc != SQLITE_OK) {
        st.blocks->useLog(std::move(log));
        st.blocks->setJournalMode(ContainerJournalMode::kWal);
        return rc;
      }
    }
    rc = readHead(realOf(f), &st.knownHead, &st.knownSize);
    st.stateValid = rc == SQLITE_OK;
    return rc;
  });
}

int answer(char** args, const char* text) {
  args[0] = sqlite3_mprintf("%s", text);
  return args[0] ? SQLITE_OK : SQLITE_NOMEM;
}

// "zipvfs_journal_mode", "wal_autocheckpoint" and "wal_checkpoint" on a
// container; SQLITE_NOTFOUND for any other pragma.
int logPragma(sqlite3_file* f, const char* name, const char* value, char** args) {
  LayerState& s = *self(f)->state;
  if (strcasecmp(name, "zipvfs_journal_mode") == 0) {
    if (value) {
      for (size_t i = 0; i < sizeof(kJournalModeNames) / sizeof(kJournalModeNames[0]); ++i) {
        if (strcasecmp(value, kJournalModeNames[i]) != 0) continue;
        int rc = switchJournalMode(f, static_cast<ContainerJournalMode>(i));
        if (rc != SQLITE_OK) return rc;
        break;
      }
      // A name that is no mode changes nothing: the answer is the mode in use.
    }
    return answer(args, containerJournalModeName(s.blocks->journalMode()));
  }
  if (strcasecmp(name, "wal_autocheckpoint") == 0) {
    if (value) s.blocks->setAutoCheckpoint(static_cast<int64_t>(strtoll(value, nullptr, 10)));
    char text[32];
    snprintf(text, sizeof(text), "%lld", static_cast<long long>(s.blocks->autoCheckpoint()));
    return answer(args, text);
  }
  if (strcasecmp(name, "wal_checkpoint") == 0) {
    int rc = withLock(f, SQLITE_LOCK_EXCLUSIVE, [&](LayerState& st) {
      if (st.sticky != SQLITE_OK) return kErrSticky;
      int r = st.blocks->checkpoint(!st.syncOff);
      if (r == SQLITE_OK) r = readHead(realOf(f), &st.knownHead, &st.knownSize);
      st.stateValid = r == SQLITE_OK;
      return r;
    });
    if (rc == SQLITE_BUSY) return answer(args, "1");
    return rc == SQLITE_OK ? answer(args, "0") : rc;
  }
  return SQLITE_NOTFOUND;
}

int pragma(sqlite3_file* f, char** args) {
  LayerState& s = *self(f)->state;
  const char* name = args[1];
  const char* value = args[2];
  if (!name) return SQLITE_NOTFOUND;
  if (strcasecmp(name, "synchronous") == 0 && value) {
    s.syncOff = strcasecmp(value, "off") == 0 || strcmp(value, "0") == 0;
    return SQLITE_NOTFOUND;  // SQLite sets it as well
  }
  if (s.mode != Mode::kContainer) return SQLITE_NOTFOUND;
  int rc = logPragma(f, name, value, args);
  if (rc != SQLITE_NOTFOUND || !value) return rc;
  if (strcasecmp(name, "journal_mode") == 0 && strcasecmp(value, "wal") == 0) {
    args[0] = sqlite3_mprintf("%s", kWalRefused);
    return SQLITE_ERROR;
  }
  if (strcasecmp(name, "locking_mode") == 0 && strcasecmp(value, "exclusive") == 0) {
    args[0] = sqlite3_mprintf("%s", kExclusiveRefused);
    return SQLITE_ERROR;
  }
  return SQLITE_NOTFOUND;
}

int xFileControl(sqlite3_file* f, int op, void* arg) {
  LayerState& s = *self(f)->state;
  sqlite3_file* real = realOf(f);
  switch (op) {
    case SQLITE_FCNTL_PRAGMA: {
      int rc = detect(f);
      if (rc != SQLITE_OK) return rc;
      rc = pragma(f, static_cast<char**>(arg));
      if (rc != SQLITE_NOTFOUND || s.mode == Mode::kContainer) return rc;
      return real->pMethods->xFileControl(real, op, arg);
    }
    case SQLITE_FCNTL_SYNC:
      if (s.mode == Mode::kContainer) return commit(f);
      break;
    case SQLITE_FCNTL_SIZE_HINT:
      if (s.mode == Mode::kContainer) return SQLITE_OK;  // the container's size is not the database's
      break;
    case kFcntlIsCompressed: {
      int rc = detect(f);
      if (rc != SQLITE_OK) return rc;
      *static_cast<int*>(arg) = s.mode == Mode::kContainer ? 1 : 0;
      return SQLITE_OK;
    }
    case kFcntlCompact:
      return withLock(f, SQLITE_LOCK_EXCLUSIVE, [&](LayerState& st) {
        if (st.sticky != SQLITE_OK) return kErrSticky;
        int rc = st.container->compact();
        if (rc != SQLITE_OK) {
          st.sticky = rc;
          return rc;
        }
        return commit(f);
      });
    case kFcntlCheck:
      return withLock(f, SQLITE_LOCK_SHARED, [&](LayerState& st) {
        std::string why;
        int rc = st.container->check(&why);
        if (arg) *static_cast<std::string*>(arg) = why;
        return rc;
      });
    case kFcntlStats:
      return withLock(f, SQLITE_LOCK_SHARED, [&](LayerState& st) {
        *static_cast<ContainerStats*>(arg) = st.container->stats();
        return SQLITE_OK;
      });
    case kFcntlRecordOf:
      return withLock(f, SQLITE_LOCK_SHARED, [&](LayerState& st) {
        auto* q = static_cast<CompressedRecordQuery*>(arg);
        return st.container->recordOf(q->page, &q->offset, &q->slotSize);
      });
    default:
      break;
  }
  return real->pMethods->xFileControl(real, op, arg);
}

int xSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int xDeviceCharacteristics(sqlite3_file* f) {
  LayerState& s = *self(f)->state;
  if (s.mode == Mode::kContainer) return 0;
  return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  sqlite3_file* b = realOf(f);
  if (self(f)->state->mode == Mode::kContainer || b->pMethods->iVersion < 2) return SQLITE_IOERR_SHMMAP;
  return b->pMethods->xShmMap(b, region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
  sqlite3_file* b = realOf(f);
  if (self(f)->state->mode == Mode::kContainer || b->pMethods->iVersion < 2) return SQLITE_IOERR_SHMLOCK;
  return b->pMethods->xShmLock(b, offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) {
  sqlite3_file* b = realOf(f);
  if (b->pMethods->iVersion >= 2) b->pMethods->xShmBarrier(b);
}
int xShmUnmap(sqlite3_file* f, int deleteFlag) {
  sqlite3_file* b = realOf(f);
  if (self(f)->state->mode == Mode::kContainer || b->pMethods->iVersion < 2) return SQLITE_OK;
  return b->pMethods->xShmUnmap(b, deleteFlag);
}

const sqlite3_io_methods kLayerMethods = {2,
                                          xClose,
                                          xRead,
                                          xWrite,
                                          xTruncate,
                                          xSync,
                                          xFileSize,
                                          xLock,
                                          xUnlock,
                                          xCheckReservedLock,
                                          xFileControl,
                                          xSectorSize,
                                          xDeviceCharacteristics,
                                          xShmMap,
                                          xShmLock,
                                          xShmBarrier,
                                          xShmUnmap,
                                          nullptr,
                                          nullptr};

// SQLite's rollback journal of a container lives in memory: the container
// is protected by its own journal, and a transaction that SQLite rolls back
// has not reached the container's file yet.
int memClose(sqlite3_file* f) {
  std::unique_ptr<LayerState> s(self(f)->state);
  self(f)->state = nullptr;
  f->pMethods = nullptr;
  return SQLITE_OK;
}
int memRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  const std::vector<uint8_t>& j = self(f)->state->memoryJournal;
  if (amount < 0 || offset < 0) return SQLITE_IOERR_READ;
  size_t have = static_cast<uint64_t>(offset) < j.size() ? j.size() - static_cast<size_t>(offset) : 0;
  size_t take = std::min(have, static_cast<size_t>(amount));
  if (take) memcpy(buf, j.data() + offset, take);
  if (take == static_cast<size_t>(amount)) return SQLITE_OK;
  memset(static_cast<uint8_t*>(buf) + take, 0, static_cast<size_t>(amount) - take);
  return SQLITE_IOERR_SHORT_READ;
}
int memWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  std::vector<uint8_t>& j = self(f)->state->memoryJournal;
  if (amount < 0 || offset < 0) return SQLITE_IOERR_WRITE;
  size_t end = static_cast<size_t>(offset) + static_cast<size_t>(amount);
  if (end > j.size()) j.resize(end, 0);
  if (amount) memcpy(j.data() + offset, buf, static_cast<size_t>(amount));
  return SQLITE_OK;
}
int memTruncate(sqlite3_file* f, sqlite3_int64 size) {
  if (size < 0) return SQLITE_IOERR_TRUNCATE;
  std::vector<uint8_t>& j = self(f)->state->memoryJournal;
  if (static_cast<uint64_t>(size) < j.size()) j.resize(static_cast<size_t>(size));
  return SQLITE_OK;
}
int memSync(sqlite3_file*, int) { return SQLITE_OK; }
int memFileSize(sqlite3_file* f, sqlite3_int64* size) {
  *size = static_cast<sqlite3_int64>(self(f)->state->memoryJournal.size());
  return SQLITE_OK;
}
int memLock(sqlite3_file*, int) { return SQLITE_OK; }
int memCheckReservedLock(sqlite3_file*, int* out) {
  *out = 0;
  return SQLITE_OK;
}
int memFileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int memSectorSize(sqlite3_file*) { return static_cast<int>(kMinPageSize); }
int memDeviceCharacteristics(sqlite3_file*) { return 0; }

const sqlite3_io_methods kMemoryJournalMethods = {1,
                                                  memClose,
                                                  memRead,
                                                  memWrite,
                                                  memTruncate,
                                                  memSync,
                                                  memFileSize,
                                                  memLock,
                                                  memLock,
                                                  memCheckReservedLock,
                                                  memFileControl,
                                                  memSectorSize,
                                                  memDeviceCharacteristics,
                                                  nullptr,
                                                  nullptr,
                                                  nullptr,
                                                  nullptr,
                                                  nullptr,
                                                  nullptr};

size_t belowOffset() { return (sizeof(LayerFile) + 7) & ~size_t(7); }

int vOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  sqlite3_vfs* os = passthroughBelow(vfs);
  LayerFile* p = self(file);
  p->base.pMethods = nullptr;
  p->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + belowOffset());
  p->state = nullptr;
  memset(p->real, 0, static_cast<size_t>(os->szOsFile));
  std::unique_ptr<LayerState> state(new (std::nothrow) LayerState);
  if (!state) return SQLITE_NOMEM;
  state->os = os;
  if ((flags & SQLITE_OPEN_MAIN_JOURNAL) && isContainerJournal(name)) {
    state->mode = Mode::kPlain;
    if (outFlags) *outFlags = flags;
    p->state = state.release();
    p->base.pMethods = &kMemoryJournalMethods;
    return SQLITE_OK;
  }
  if ((flags & SQLITE_OPEN_MAIN_DB) && name) {
    state->mainDb = true;
    state->uriName = name;
    state->path = name;
  } else {
    state->mode = Mode::kPlain;
  }
  int rc = os->xOpen(os, name, p->real, flags, outFlags);
  if (rc != SQLITE_OK) {
    if (p->real->pMethods) p->real->pMethods->xClose(p->real);
    return rc;
  }
  p->state = state.release();
  p->base.pMethods = &kLayerMethods;
  return SQLITE_OK;
}

int vDelete(sqlite3_vfs* v, const char* name, int syncDir) {
  if (isContainerJournal(name)) return SQLITE_OK;  // SQLite's journal of a container lived in memory
  return passthroughBelow(v)->xDelete(passthroughBelow(v), name, syncDir);
}
int vAccess(sqlite3_vfs* v, const char* name, int flags, int* out) {
  if (isContainerJournal(name)) {
    *out = 0;
    return SQLITE_OK;
  }
  return passthroughBelow(v)->xAccess(passthroughBelow(v), name, flags, out);
}

}  // namespace compressing_layer

const char* containerJournalModeName(ContainerJournalMode mode) {
  return compressing_layer::kJournalModeNames[static_cast<int>(mode)];
}

void makeCompressedVfs(sqlite3_vfs* out, const char* name, sqlite3_vfs* below) {
  using namespace compressing_layer;
  makePassthroughVfs(out, name, below, sizeof(LayerFile), vOpen, vDelete, vAccess);
}

}  // namespace fsdata
