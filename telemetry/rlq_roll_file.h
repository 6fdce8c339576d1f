// The record files of one record name: a directory of files named
// "<prefix>_<date>_<number>" (date YYYYMMDDhhmmss in local time, number the
// file's sequence within its day), holding record lines separated by "\n".
// Lines go to the newest file; a new file starts when a line no longer fits
// or a new day has begun; after a restart the newest file of the same day is
// reopened. The files are handed out for upload (fetch) and deleted once
// uploaded (removeFile).
//
// The set is bounded: at most maxCount files and, in all, maxCount x maxSize
// bytes. A line longer than maxSize gets a file of its own; the oldest files
// make room for it. A line longer than the whole budget is refused.
//
// A RollFile has no lock: one thread uses it (the service's worker thread).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <list>
#include <string>

namespace rlq {

// Results of RollFile::write.
inline constexpr int kRollWriteOk = 0;
inline constexpr int kRollNoFile = 145;           // no file could be reused or created
inline constexpr int kRollNoNewFile = 154;        // the current file is full and no new one opened
inline constexpr int kRollSeparatorFailed = 191;  // the "\n" before the line was not written
inline constexpr int kRollShortWrite = 197;       // the line was not written whole (nothing of it is kept)
inline constexpr int kRollLineTooLong = 198;      // the line exceeds maxCount x maxSize

// Dates of one day share their quotient by this.
inline constexpr uint64_t kDateNumberDayDivisor = 1000000;
// Paths of the files are at most this long.
inline constexpr size_t kRollPathMax = 1024;

struct RollFileInfo {
  std::string path;    // directory + "/" + name
  std::string prefix;  // the name part before the date
  uint64_t date = 0;   // YYYYMMDDhhmmss of creation, local time
  uint32_t number = 0;
  uint64_t size = 0;
};

class RollFile {
 public:
  // The local time now as YYYYMMDDhhmmss.
  using DateClock = std::function<uint64_t()>;

  // Creates `dir` (and its parents) when missing and takes over the files
  // of earlier runs: empty ones are deleted, names with fewer than three
  // "_"-separated pieces are left alone and not listed. `clock` defaults to
  // nowDateNumber.
  RollFile(uint64_t maxCount, uint64_t maxSize, std::string prefix, std::string dir, DateClock clock = DateClock());
  ~RollFile();
  RollFile(const RollFile&) = delete;
  RollFile& operator=(const RollFile&) = delete;

  // Appends `line` (preceded by "\n" unless the file is empty) and flushes;
  // kRollWriteOk or one of the kRoll* codes. `rolled` (may be null) is set
  // when the line went to a new file because the current one was full.
  int write(const std::string& line, bool* rolled);

  // Appends the listed files (oldest first), then, unless `excludeCurrent`,
  // the file being written (which is closed, so the next write starts a new
  // file), that match: dates within [startDate, endDate] (0: no bound), and
  // with maxTotalSize != 0 only while the running total of sizes stays below
  // it (once a file overflows it, no later file is taken). Files stay listed.
  void fetch(std::list<RollFileInfo>* out, uint64_t startDate, uint64_t endDate, uint64_t maxTotalSize,
             bool excludeCurrent);

  // Deletes a listed file; false for an empty path, for the file being
  // written and for a path not listed.
  bool removeFile(const std::string& path);

  // Closes the file being written; it joins the list.
  void closeCurrent();

  const std::string& dir() const { return dir_; }
  const std::list<RollFileInfo>& files() const { return files_; }
  // The file being written (empty path when none).
  const RollFileInfo& current() const { return current_; }

 private:
  void scanDirectory();
  int prepareWrite(size_t length, bool* rolled);
  bool reuseLastFile(size_t length);
  bool createNewFile();
  // Deletes the oldest listed files until `extra` more bytes fit the total
  // budget beside the listed files and the current one.
  void makeRoom(uint64_t extra);
  void removeOldest();
  uint64_t now() const;
  uint64_t totalBudget() const;

  uint64_t maxCount_;
  uint64_t maxSize_;
  std::string prefix_;
  std::string dir_;
  DateClock clock_;
  bool fetched_ = false;
  FILE* stream_ = nullptr;
  RollFileInfo current_;
  std::list<RollFileInfo> files_;
  uint64_t listedBytes_ = 0;
};

}  // namespace rlq
