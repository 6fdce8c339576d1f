#include "telemetry/rlq_roll_file.h"

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "telemetry/rlq_inner_log.h"
#include "telemetry/rlq_util.h"

namespace rlq {

namespace {

// Pieces of a file name: prefix, date and number.
constexpr size_t kMinNamePieces = 3;
constexpr size_t kNamePiecesWithInfix = 4;

uint64_t parseNumber(const std::string& text) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return 0;
  return strtoull(text.c_str(), nullptr, 10);
}

bool sameDay(uint64_t a, uint64_t b) { return a / kDateNumberDayDivisor == b / kDateNumberDayDivisor; }

bool olderThan(const RollFileInfo& a, const RollFileInfo& b) {
  return a.date != b.date ? a.date < b.date : a.number < b.number;
}

// Truncates the stream's file back to `size` bytes after a failed write.
void truncateTo(FILE* stream, uint64_t size) {
  clearerr(stream);
  fflush(stream);
  if (ftruncate(fileno(stream), static_cast<off_t>(size)) != 0) {
    innerError("RollFile: truncate failed: %s", strerror(errno));
  }
  fseek(stream, 0, SEEK_END);
  clearerr(stream);
}

}  // namespace

RollFile::RollFile(uint64_t maxCount, uint64_t maxSize, std::string prefix, std::string dir, DateClock clock)
    : maxCount_(maxCount),
      maxSize_(maxSize),
      prefix_(std::move(prefix)),
      dir_(std::move(dir)),
      clock_(std::move(clock)) {
  makeDirectories(dir_);
  scanDirectory();
}

RollFile::~RollFile() { closeCurrent(); }

uint64_t RollFile::now() const { return clock_ ? clock_() : nowDateNumber(); }

uint64_t RollFile::totalBudget() const {
  if (maxSize_ != 0 && maxCount_ > std::numeric_limits<uint64_t>::max() / maxSize_) {
    return std::numeric_limits<uint64_t>::max();
  }
  return maxCount_ * maxSize_;
}

void RollFile::scanDirectory() {
  DIR* d = opendir(dir_.c_str());
  if (d == nullptr) {
    innerError("RollFile: Open failed for %s", dir_.c_str());
    return;
  }
  while (struct dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    char path[kRollPathMax];
    const int n = snprintf(path, sizeof(path), "%s/%s", dir_.c_str(), name.c_str());
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
      innerError("RollFile: File %s, path too long", name.c_str());
      continue;
    }
    struct stat st;
    if (lstat(path, &st) != 0) {
      innerError("RollFile: File %s, stat failed", path);
      continue;
    }
    if (!S_ISREG(st.st_mode)) {
      innerDebug("RollFile: %s is not a regular file", path);
      continue;
    }
    const std::vector<std::string> pieces = splitString(name, '_');
    const size_t c = pieces.size();
    if (c < kMinNamePieces) {
      innerError("RollFile: File %s, metas error", path);
      continue;
    }
    RollFileInfo info;
    info.path = path;
    if (c == kMinNamePieces) {
      info.prefix = pieces[0];
      info.date = parseNumber(pieces[1]);
      info.number = static_cast<uint32_t>(std::min<uint64_t>(parseNumber(pieces[2]), UINT32_MAX));
    } else if (c == kNamePiecesWithInfix) {
      info.prefix = pieces[0];
      info.date = parseNumber(pieces[1]);
      info.number = static_cast<uint32_t>(std::min<uint64_t>(parseNumber(pieces[3]), UINT32_MAX));
    } else {
      info.date = parseNumber(pieces[c - 3]);
      info.number = static_cast<uint32_t>(std::min<uint64_t>(parseNumber(pieces[c - 1]), UINT32_MAX));
    }
    info.size = static_cast<uint64_t>(st.st_size);
    if (info.size == 0) {
      if (unlink(path) != 0) innerError("RollFile: %s could not remove file %s", path, strerror(errno));
      continue;
    }
    innerDebug("RollFile: absPath = %s, prefix = %s, date = %llu, number = %u, size = %llu", path, info.prefix.c_str(),
               static_cast<unsigned long long>(info.date), info.number, static_cast<unsigned long long>(info.size));
    listedBytes_ += info.size;
    files_.push_back(std::move(info));
  }
  closedir(d);
  files_.sort(olderThan);  // std::list::sort is stable
}

int RollFile::write(const std::string& line, bool* rolled) {
  if (rolled != nullptr) *rolled = false;
  if (line.size() > totalBudget()) {
    innerError("RollFile: line of %zu bytes exceeds the budget of %s", line.size(), dir_.c_str());
    return kRollLineTooLong;
  }
  bool didRoll = false;
  const int prepared = prepareWrite(line.size(), &didRoll);
  if (rolled != nullptr) *rolled = didRoll;
  if (prepared != kRollWriteOk) return prepared;
  const uint64_t before = current_.size;
  if (before > 0 && fputc('\n', stream_) == EOF) {
    truncateTo(stream_, before);
    return kRollSeparatorFailed;
  }
  if (fwrite(line.data(), 1, line.size(), stream_) != line.size() || fflush(stream_) != 0) {
    truncateTo(stream_, before);
    return kRollShortWrite;
  }
  current_.size = before + (before > 0 ? 1 : 0) + line.size();
  return kRollWriteOk;
}

int RollFile::prepareWrite(size_t length, bool* rolled) {
  *rolled = false;
  if (stream_ == nullptr && !reuseLastFile(length) && !createNewFile()) return kRollNoFile;
  const uint64_t need = length + (current_.size > 0 ? 1 : 0);
  // An empty file takes any line: a line longer than a file gets one alone.
  if (current_.size == 0 || current_.size + need <= maxSize_) {
    makeRoom(need);
    return kRollWriteOk;
  }
  closeCurrent();
  if (!createNewFile()) return kRollNoNewFile;
  *rolled = true;
  makeRoom(length);
  return kRollWriteOk;
}

bool RollFile::reuseLastFile(size_t length) {
  if (files_.empty()) {
    innerDebug("RollFile: Reuse file empty %s", dir_.c_str());
    return false;
  }
  const RollFileInfo& last = files_.back();
  if (fetched_) {
    innerDebug("RollFile: Reuse file fetched %s", last.path.c_str());
    return false;
  }
  const uint64_t need = length + (last.size > 0 ? 1 : 0);
  if (maxSize_ < need + last.size) {
    innerDebug("RollFile: Reuse file space is insufficient %s", last.path.c_str());
    return false;
  }
  const uint64_t date = now();
  if (date < last.date) {
    innerDebug("RollFile: Reuse ahead of date, file = %s, file date = %llu, current time = %llu", last.path.c_str(),
               static_cast<unsigned long long>(last.date), static_cast<unsigned long long>(date));
    return false;
  }
  if (!sameDay(date, last.date)) {
    innerDebug("RollFile: More than one day, current file %s, file date = %llu, current time = %llu", last.path.c_str(),
               static_cast<unsigned long long>(last.date), static_cast<unsigned long long>(date));
    return false;
  }
  FILE* stream = fopen(last.path.c_str(), "ab+");
  if (stream == nullptr) {
    innerDebug("RollFile: Open failed file %s", last.path.c_str());
    return false;
  }
  stream_ = stream;
  current_ = last;
  listedBytes_ -= last.size;
  files_.pop_back();
  innerDebug("RollFile: Reused file %s", current_.path.c_str());
  return true;
}

bool RollFile::createNewFile() {
  const uint64_t date = now();
  // The number follows the highest of the same day, so that no listed file
  // is ever reopened as a new one (the clock may have gone back).
  uint64_t number = 0;
  for (const RollFileInfo& f : files_) {
    if (sameDay(f.date, date) && f.number >= number) number = static_cast<uint64_t>(f.number) + 1;
  }
  char path[kRollPathMax];
  for (;; ++number) {
    if (number > UINT32_MAX) return false;
    const int n = snprintf(path, sizeof(path), "%s/%s_%llu_%u", dir_.c_str(), prefix_.c_str(),
                           static_cast<unsigned long long>(date), static_cast<unsigned>(number));
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
      innerError("RollFile: path too long in %s", dir_.c_str());
      return false;
    }
    if (!fileExists(path)) break;
  }
  innerDebug("RollFile: New file path %s", path);
  while (!files_.empty() && files_.size() >= maxCount_) removeOldest();
  FILE* stream = fopen(path, "ab+");
  if (stream == nullptr) {
    innerError("RollFile: Create failed file %s: %s", path, strerror(errno));
    return false;
  }
  stream_ = stream;
  current_ = RollFileInfo{path, prefix_, date, static_cast<uint32_t>(number), 0};
  fetched_ = false;
  innerDebug("RollFile: Created file absPath = %s, prefix = %s, date = %llu, number = %u, size = 0", path,
             prefix_.c_str(), static_cast<unsigned long long>(date), current_.number);
  return true;
}

void RollFile::makeRoom(uint64_t extra) {
  const uint64_t budget = totalBudget();
  while (!files_.empty() && listedBytes_ + current_.size + extra > budget) removeOldest();
}

void RollFile::removeOldest() {
  const RollFileInfo& oldest = files_.front();
  if (unlink(oldest.path.c_str()) != 0 && errno != ENOENT) {
    innerError("RollFile: %s could not remove file %s", oldest.path.c_str(), strerror(errno));
  }
  listedBytes_ -= oldest.size;
  files_.pop_front();
}

void RollFile::closeCurrent() {
  if (stream_ != nullptr) {
    fclose(stream_);
    stream_ = nullptr;
  }
  if (current_.path.empty()) return;
  if (current_.size == 0) {
    // Opened but never written: nothing to keep or upload.
    unlink(current_.path.c_str());
  } else {
    listedBytes_ += current_.size;
    files_.push_back(std::move(current_));
  }
  current_ = RollFileInfo();
}

bool RollFile::removeFile(const std::string& path) {
  if (path.empty() || path == current_.path) return false;
  const size_t before = files_.size();
  for (auto it = files_.begin(); it != files_.end();) {
    if (it->path != path) {
      ++it;
      continue;
    }
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      innerError("RollFile: %s could not remove file %s", path.c_str(), strerror(errno));
    }
    listedBytes_ -= it->size;
    it = files_.erase(it);
  }
  return files_.size() < before;
}

void RollFile::fetch(std::list<RollFileInfo>* out, uint64_t startDate, uint64_t endDate, uint64_t maxTotalSize,
                     bool excludeCurrent) {
  if (out == nullptr) return;
  uint64_t total = 0;
  auto accept = [&](const RollFileInfo& f) {
    if (startDate == 0 && endDate == 0 && maxTotalSize == 0) return true;
    if (startDate != 0 && f.date < startDate) return false;
    if (endDate != 0 && f.date > endDate) return false;
    if (maxTotalSize == 0) return true;
    if (total >= maxTotalSize) return false;
    total =
        f.size > std::numeric_limits<uint64_t>::max() - total ? std::numeric_limits<uint64_t>::max() : total + f.size;
    return total < maxTotalSize;
  };
  for (const RollFileInfo& f : files_) {
    if (!accept(f)) continue;
    innerDebug("RollFile: Fetch file %s", f.path.c_str());
    out->push_back(f);
  }
  if (excludeCurrent || stream_ == nullptr || current_.path.empty() || current_.size == 0) return;
  if (!accept(current_)) return;
  innerDebug("RollFile: Fetch current file %s", current_.path.c_str());
  out->push_back(current_);
  closeCurrent();
  fetched_ = true;
}

}  // namespace rlq
