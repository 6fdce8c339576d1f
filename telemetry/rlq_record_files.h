// The roll files of the record directory: one roll file per record name,
// made on first use with the service's limits (developer files with their
// own, or the QA settings' limits of their group), and the directory's byte
// budget, kept by removing the oldest closed files.
//
// Threads: the service's worker thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace rlq {

class RollFile;
struct RollFileInfo;

// Developer roll files: count and size.
inline constexpr int64_t kDeveloperMaxFiles = 20;
inline constexpr int64_t kDeveloperMaxFileSize = 20 * 1024 * 1024;
// The whole record directory (developer files included) stays below this
// many bytes: the oldest closed files go first.
inline constexpr uint64_t kRecordDirectoryBudget = 64ull * 1024 * 1024;
// Past the budget the directory is brought down to this fraction below it.
inline constexpr uint64_t kBudgetSlackDivisor = 8;

class RecordFileManager {
 public:
  // `dateClock` (YYYYMMDDhhmmss now) names and rolls the files; null: the
  // system clock.
  RecordFileManager(int64_t maxFileCount, int64_t singleFileMaxSize, std::string prefix, std::string recordDirectory,
                    uint64_t directoryBudget = kRecordDirectoryBudget,
                    std::function<uint64_t()> dateClock = std::function<uint64_t()>());
  ~RecordFileManager();
  RecordFileManager(const RecordFileManager&) = delete;
  RecordFileManager& operator=(const RecordFileManager&) = delete;

  // The roll file of a valid name, made with the normal limits when new;
  // null for an invalid name.
  RollFile* rollFileFor(const std::string& name);
  void write(const std::string& name, const std::string& line);
  void writeDeveloperLine(const std::string& name, const std::string& line);
  // Appends the name's files; never creates a roll file for a name whose
  // directory does not exist.
  void fetch(const std::string& name, std::list<RollFileInfo>* files, uint64_t startDate, uint64_t endDate,
             uint64_t maxSize, bool excludeCurrent);
  bool removeFile(const std::string& name, const std::string& path);
  const std::map<std::string, std::unique_ptr<RollFile>>& rollFiles() const { return rollFiles_; }
  const std::string& recordDirectory() const { return recordDirectory_; }

 private:
  RollFile* makeRollFile(const std::string& name, bool developer);
  // Counts a written line; past the budget, enforceBudget.
  void accountWrite(size_t lineBytes);
  // Drops the oldest closed files of every name while the directory is
  // above its budget (down to seven eighths of it).
  void enforceBudget();

  int64_t maxFileCount_;
  int64_t singleFileMaxSize_;
  std::string prefix_;
  std::string recordDirectory_;
  uint64_t directoryBudget_;
  std::function<uint64_t()> dateClock_;
  uint64_t writtenEstimate_ = 0;
  std::map<std::string, std::unique_ptr<RollFile>> rollFiles_;
};

}  // namespace rlq
