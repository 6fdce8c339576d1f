// An append-only log spread over numbered files in one directory. It rolls
// to a new file by size and by day, drops the oldest files beyond a count, a
// total size and an age, and lists the closed files so that their owner can
// read and upload them.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "storage/storage_files.h"

namespace orvo_app {

// Result codes of IRollFiles::append.
constexpr int32_t kRollOk = 0;
constexpr int32_t kRollShortWrite = 119;
constexpr int32_t kRollFlushFailed = 124;
constexpr int32_t kRollNoFile = 174;
constexpr int32_t kRollRollFailed = 182;

class IRollFiles {
 public:
  struct Rule {
    std::string prefix;      // file name prefix
    bool reusable = false;   // the newest closed file may be reopened on the same day
    int32_t ttl = 0;         // age limit in days, applied when the object starts; 0 = none
    size_t maxFiles = 0;     // closed files kept when a new file is made; 0 = no limit
    size_t maxSize = 0;      // cap on the bytes of the current and the closed files; 0 = none
    size_t maxFileSize = 0;  // bytes per file; 0 = no limit
  };
  virtual ~IRollFiles() {}
  // Writes and flushes `data` to the current file, rolling first when
  // needed; one of the kRoll* codes. `err` (may be null) gets errno of a
  // failed write or flush, else 0.
  virtual int32_t append(const std::string& data, int* err) = 0;
  // Deletes a closed file (matched by its path); false for null, for the open
  // file and for a file this set does not hold.
  virtual bool remove(IFile* file, int* err) = 0;
  // Appends a new file object for every closed file, oldest first; the open
  // file is never listed. The caller owns the objects.
  virtual void list(FilesVar& files) = 0;
};

class RollFiles : public IRollFiles {
 public:
  // Seconds since the epoch; names and ages are taken in local time.
  using Clock = std::function<time_t()>;

  // `directory` is relative to `root`; the files live in root + "/" +
  // directory. The directory is created when missing and the files of
  // earlier runs are taken over (empty and expired ones are deleted).
  RollFiles(const TraceInfo& trace, std::string root, std::string directory, const Rule& rule, Clock clock = Clock());
  ~RollFiles() override;
  RollFiles(const RollFiles&) = delete;
  RollFiles& operator=(const RollFiles&) = delete;

  int32_t append(const std::string& data, int* err) override;
  bool remove(IFile* file, int* err) override;
  void list(FilesVar& files) override;

  const Rule& rule() const { return rule_; }
  // The open file's path below the root; empty when none is open.
  const std::string& currentPath() const { return current_.path; }

 private:
  struct Entry {
    std::unique_ptr<OrvoStream> stream;  // only for the open file
    uint32_t number = 0;
    uint64_t date = 0;  // local time as YYYYMMDDhhmmss
    size_t size = 0;
    std::string path;  // below the root
  };

  void init();
  int32_t makeSureEnv(size_t length);
  bool reuseFile(size_t length);
  bool createNewFile();
  void closeCurrent();
  // Deletes the closed file at `path` and drops it from the list.
  bool removeEntry(const std::string& path, int* err);
  std::string absolute(const std::string& path) const;
  std::string pathFor(uint64_t date, uint32_t number) const;
  uint64_t nowDate() const;

  TraceInfo trace_;
  std::string root_;
  std::string directory_;
  Rule rule_;
  Clock clock_;
  Entry current_;
  std::vector<Entry> closed_;  // by (date, number), oldest first
};

}  // namespace orvo_app
