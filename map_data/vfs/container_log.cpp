/*
 * Keeps committed container blocks in an append-only file and finds the newest copy of a block
 * through an index in memory. append writes one transaction as a run of frames, scan takes in what
 * other connections committed, readBlock serves blocks through the index, and checkpoint copies
 * them into the container file and empties the log. Each checksum continues from the one before,
 * starting at the header's, so a frame counts only in its place in the same log. Nothing here
 * takes a lock, and append writes at the end this object knows, so the caller must hold other
 * writers off and scan first.
 */
#include "map_data/vfs/container_log.h"

#include <sqlite3.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>

#include "map_data/base/data_log.h"
#include "map_data/vfs/byte_order.h"

namespace fsdata {

using namespace bytes;

namespace {

const char kLogMagic[8] = {'V', 'E', 'L', 'D', 'Z', 'L', '0', '1'};
// The header is magic, block size, salt and checksum, 8 bytes each. A frame is block number,
// commit size and checksum, 8 bytes each, then the block. With 4096-byte blocks a frame takes 4120
// bytes, and a first commit of two blocks ends at 32 + 2 * 4120 = 8272.
constexpr size_t kLogHeaderSize = 32;
constexpr size_t kLogBlockSizeAt = 8;
constexpr size_t kLogSaltAt = 16;
constexpr size_t kLogHeaderSumAt = 24;
constexpr size_t kFrameHeaderSize = 24;
constexpr size_t kFrameCommitAt = 8;
constexpr size_t kFrameSumAt = 16;
// No container is larger: its record offsets have 40 bits (and the lock
// page's range lies beyond them).
constexpr uint64_t kMaxContainerBytes = (uint64_t(1) << 40) + 65536;

uint32_t crc(uint32_t sum, const uint8_t* p, size_t n) {
  return static_cast<uint32_t>(crc32(static_cast<uLong>(sum), p, static_cast<uInt>(n)));
}

int readAt(sqlite3_file* f, uint8_t* out, size_t n, uint64_t offset) {
  int rc = f->pMethods->xRead(f, out, static_cast<int>(n), static_cast<sqlite3_int64>(offset));
  // SQLite requires a short read to fill the rest of the buffer with zeros, so it can count as
  // success.
  return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_OK : rc;
}

}  // namespace

void ContainerLog::FileCloser::operator()(sqlite3_file* f) const {
  if (f->pMethods) f->pMethods->xClose(f);
  sqlite3_free(f);
}

ContainerLog::ContainerLog(sqlite3_vfs* os, sqlite3_file* real, std::string path, uint32_t blockSize)
    : os_(os), real_(real), path_(std::move(path)), blockSize_(blockSize) {}

ContainerLog::~ContainerLog() = default;

// Without create, a missing file gives SQLITE_OK and leaves file_ null, so callers have to test
// file_ as well as the result.
int ContainerLog::openFile(bool create) {
  if (file_) return SQLITE_OK;
  if (!create) {
    int exists = 0;
    int rc = os_->xAccess(os_, path_.c_str(), SQLITE_ACCESS_EXISTS, &exists);
    if (rc != SQLITE_OK || !exists) return rc;
  }
  sqlite3_file* f = static_cast<sqlite3_file*>(sqlite3_malloc(os_->szOsFile));
  if (!f) return SQLITE_NOMEM;
  // Zeroing leaves pMethods null if xOpen fails before setting it, which is how FileCloser knows
  // whether there is a file to close.
  memset(f, 0, static_cast<size_t>(os_->szOsFile));
  std::unique_ptr<sqlite3_file, FileCloser> file(f);
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_MAIN_JOURNAL | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = os_->xOpen(os_, path_.c_str(), f, flags, nullptr);
  if (rc != SQLITE_OK) return rc;
  file_ = std::move(file);
  return SQLITE_OK;
}

// A validEnd_ of 0 means that no header is known: the next append starts the log afresh with a new
// salt, and the next scan reads it from the beginning.
void ContainerLog::forget() {
  index_.clear();
  salt_ = 0;
  sum_ = 0;
  validEnd_ = 0;
  committedSize_ = 0;
  frames_ = 0;
}

// A foreign, damaged or cut-off header is reported through *valid with SQLITE_OK; an error result
// means that the read itself failed.
int ContainerLog::readHeader(uint64_t fileSize, bool* valid, uint64_t* salt, uint32_t* sum) {
  *valid = false;
  if (fileSize < kLogHeaderSize) return SQLITE_OK;
  uint8_t h[kLogHeaderSize];
  int rc = readAt(file_.get(), h, sizeof(h), 0);
  if (rc != SQLITE_OK) return rc;
  if (memcmp(h, kLogMagic, sizeof(kLogMagic)) != 0 || get64(h + kLogBlockSizeAt) != blockSize_) return SQLITE_OK;
  uint32_t s = crc(0, h, kLogHeaderSumAt);
  if (get64(h + kLogHeaderSumAt) != s) return SQLITE_OK;
  *valid = true;
  *salt = get64(h + kLogSaltAt);
  *sum = s;
  return SQLITE_OK;
}

int ContainerLog::scan(bool* changed) {
  *changed = false;
  int rc = openFile(false);
  if (rc != SQLITE_OK) return rc;
  sqlite3_int64 size = 0;
  if (file_) {
    rc = file_->pMethods->xFileSize(file_.get(), &size);
    if (rc != SQLITE_OK) return rc;
  }
  bool valid = false;
  uint64_t salt = 0;
  uint32_t sum = 0;
  if (file_) {
    rc = readHeader(static_cast<uint64_t>(size), &valid, &salt, &sum);
    if (rc != SQLITE_OK) return rc;
  }
  if (!valid) {
    // No log, an emptied one, or one whose header never got written.
    *changed = committedSize_ != 0;
    forget();
    return SQLITE_OK;
  }
  // The same salt and a file no shorter than the known end mean that the log only grew, so reading
  // goes on from there with the saved checksum.
  if (validEnd_ != 0 && salt == salt_ && static_cast<uint64_t>(size) >= validEnd_) {
    return scanFrom(validEnd_, static_cast<uint64_t>(size), sum_, changed);
  }
  // Started again by another connection: read it whole.
  *changed = committedSize_ != 0;
  forget();
  salt_ = salt;
  sum_ = sum;
  // Set before any frame is read, so that a log with a header but no complete commit is continued
  // by append right behind the header.
  validEnd_ = kLogHeaderSize;
  bool more = false;
  rc = scanFrom(kLogHeaderSize, static_cast<uint64_t>(size), sum, &more);
  *changed = *changed || more;
  return rc;
}

// Frames wait in pending until one with a nonzero commit size arrives; only then do the index, end
// and checksum move. Frames without their commit stay invisible, and a later scan reads them
// again. A read error keeps the commits already taken in.
int ContainerLog::scanFrom(uint64_t offset, uint64_t fileSize, uint32_t sum, bool* changed) {
  const uint64_t frameSize = kFrameHeaderSize + blockSize_;
  frame_.resize(frameSize);
  std::vector<std::pair<uint64_t, uint64_t>> pending;
  uint64_t pendingFrames = 0;
  while (offset + frameSize <= fileSize) {
    int rc = readAt(file_.get(), frame_.data(), frameSize, offset);
    if (rc != SQLITE_OK) return rc;
    uint32_t s = crc(sum, frame_.data(), kFrameSumAt);
    s = crc(s, frame_.data() + kFrameHeaderSize, blockSize_);
    if (get64(frame_.data() + kFrameSumAt) != s) break;  // the torn tail of a killed writer
    uint64_t block = get64(frame_.data());
    uint64_t commitSize = get64(frame_.data() + kFrameCommitAt);
    // A frame no commit of a container writes ends the log as a torn one.
    if (block >= kMaxContainerBytes / blockSize_ || commitSize > kMaxContainerBytes) break;
    pending.emplace_back(block, offset);
    ++pendingFrames;
    sum = s;
    offset += frameSize;
    if (commitSize != 0) {
      // Commits are taken in file order, so a later copy of a block replaces the earlier offset.
      for (const auto& p : pending) index_[p.first] = p.second;
      pending.clear();
      frames_ += pendingFrames;
      pendingFrames = 0;
      committedSize_ = commitSize;
      sum_ = sum;
      validEnd_ = offset;
      *changed = true;
    }
  }
  return SQLITE_OK;
}

int ContainerLog::readBlock(uint64_t block, uint8_t* out, bool* found) {
  *found = false;
  auto it = index_.find(block);
  if (it == index_.end() || !file_) return SQLITE_OK;
  int rc = readAt(file_.get(), out, blockSize_, it->second + kFrameHeaderSize);
  if (rc == SQLITE_OK) *found = true;
  return rc;
}

int ContainerLog::append(const std::map<uint64_t, std::vector<uint8_t>>& blocks, uint64_t size, bool sync) {
  // A size of 0 marks a frame as not being the last, so it cannot stand for a commit; without
  // blocks there would be no frame to carry the size.
  if (blocks.empty() || size == 0) return SQLITE_MISUSE;
  int rc = openFile(true);
  if (rc != SQLITE_OK) return rc;
  sqlite3_file* f = file_.get();
  if (validEnd_ == 0) {
    uint8_t h[kLogHeaderSize] = {};
    memcpy(h, kLogMagic, sizeof(kLogMagic));
    put64(h + kLogBlockSizeAt, blockSize_);
    uint64_t salt = 0;
    sqlite3_randomness(sizeof(salt), &salt);
    put64(h + kLogSaltAt, salt);
    uint32_t s = crc(0, h, kLogHeaderSumAt);
    put64(h + kLogHeaderSumAt, s);
    rc = f->pMethods->xWrite(f, h, sizeof(h), 0);
    if (rc != SQLITE_OK) return rc;
    salt_ = salt;
    sum_ = s;
    validEnd_ = kLogHeaderSize;
  }
  const uint64_t frameSize = kFrameHeaderSize + blockSize_;
  frame_.resize(frameSize);
  uint64_t at = validEnd_;
  uint32_t sum = sum_;
  std::vector<std::pair<uint64_t, uint64_t>> written;
  size_t left = blocks.size();
  for (const auto& b : blocks) {
    --left;
    memset(frame_.data(), 0, frameSize);
    put64(frame_.data(), b.first);
    put64(frame_.data() + kFrameCommitAt, left == 0 ? size : 0);
    // A block shorter than blockSize_ is filled up by the zeros set above, and the checksum covers
    // them too.
    memcpy(frame_.data() + kFrameHeaderSize, b.second.data(), std::min<size_t>(blockSize_, b.second.size()));
    sum = crc(sum, frame_.data(), kFrameSumAt);
    sum = crc(sum, frame_.data() + kFrameHeaderSize, blockSize_);
    put64(frame_.data() + kFrameSumAt, sum);
    rc = f->pMethods->xWrite(f, frame_.data(), static_cast<int>(frameSize), static_cast<sqlite3_int64>(at));
    if (rc != SQLITE_OK) return rc;
    written.emplace_back(b.first, at);
    at += frameSize;
  }
  // Frames of an earlier torn commit beyond this one go.
  rc = f->pMethods->xTruncate(f, static_cast<sqlite3_int64>(at));
  if (rc == SQLITE_OK && sync) rc = f->pMethods->xSync(f, SQLITE_SYNC_NORMAL);
  if (rc != SQLITE_OK) return rc;
  // The index changes only after the writes, the truncation and any requested sync have succeeded.
  // Until then readBlock serves the previous commit, and a repeated append starts at the same
  // offset.
  for (const auto& w : written) index_[w.first] = w.second;
  frames_ += written.size();
  committedSize_ = size;
  sum_ = sum;
  validEnd_ = at;
  return SQLITE_OK;
}

// The log is emptied only after the container file is written and, with sync, flushed. A failure
// before that leaves the index and the log in place, so the whole copy can be run again.
int ContainerLog::checkpoint(bool sync) {
  if (committedSize_ == 0) return SQLITE_OK;
  std::vector<uint8_t> block(blockSize_);
  for (const auto& e : index_) {
    uint64_t at = e.first * blockSize_;
    // Blocks beyond the end belong to a container that has since shrunk.
    if (at >= committedSize_) continue;
    int rc = readAt(file_.get(), block.data(), blockSize_, e.second + kFrameHeaderSize);
    if (rc != SQLITE_OK) return rc;
    // The last block may be partial: with 4096-byte blocks and a committed size of 10000, block 2
    // starts at 8192 and only 1808 bytes are written.
    size_t n = static_cast<size_t>(std::min<uint64_t>(blockSize_, committedSize_ - at));
    rc = real_->pMethods->xWrite(real_, block.data(), static_cast<int>(n), static_cast<sqlite3_int64>(at));
    if (rc != SQLITE_OK) return rc;
  }
  int rc = real_->pMethods->xTruncate(real_, static_cast<sqlite3_int64>(committedSize_));
  if (rc == SQLITE_OK && sync) rc = real_->pMethods->xSync(real_, SQLITE_SYNC_NORMAL);
  if (rc != SQLITE_OK) return rc;
  // The container file holds everything now: the log may go.
  rc = file_->pMethods->xTruncate(file_.get(), 0);
  if (rc == SQLITE_OK && sync) rc = file_->pMethods->xSync(file_.get(), SQLITE_SYNC_NORMAL);
  if (rc != SQLITE_OK) return rc;
  DBL_LOG(data_engine::kDataLogDebug, "sqlite3", "compressed store log checkpointed: %llu frames",
          static_cast<unsigned long long>(frames_));
  forget();
  return SQLITE_OK;
}

// Discards the log without copying anything, creating the file if there is none; commits that are
// still needed must be checkpointed first.
int ContainerLog::clear() {
  int rc = openFile(true);
  if (rc != SQLITE_OK) return rc;
  rc = file_->pMethods->xTruncate(file_.get(), 0);
  if (rc != SQLITE_OK) return rc;
  forget();
  return SQLITE_OK;
}

}  // namespace fsdata
