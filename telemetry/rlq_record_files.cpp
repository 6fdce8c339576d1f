#include "telemetry/rlq_record_files.h"

#include <algorithm>
#include <cinttypes>
#include <utility>
#include <vector>

#include "telemetry/rlq_build_settings.h"
#include "telemetry/rlq_inner_log.h"
#include "telemetry/rlq_qa_settings.h"
#include "telemetry/rlq_roll_file.h"
#include "telemetry/rlq_util.h"

namespace rlq {

RecordFileManager::RecordFileManager(int64_t maxFileCount, int64_t singleFileMaxSize, std::string prefix,
                                     std::string recordDirectory, uint64_t directoryBudget,
                                     std::function<uint64_t()> dateClock)
    : maxFileCount_(maxFileCount),
      singleFileMaxSize_(singleFileMaxSize),
      prefix_(std::move(prefix)),
      recordDirectory_(std::move(recordDirectory)),
      directoryBudget_(directoryBudget),
      dateClock_(std::move(dateClock)) {}

RecordFileManager::~RecordFileManager() = default;

RollFile* RecordFileManager::makeRollFile(const std::string& name, bool developer) {
  if (!isValidRecordName(name)) {
    innerError("Record name refused: %s", name.c_str());
    return nullptr;
  }
  auto found = rollFiles_.find(name);
  if (found != rollFiles_.end()) return found->second.get();
  uint64_t count = static_cast<uint64_t>(maxFileCount_);
  uint64_t size = static_cast<uint64_t>(singleFileMaxSize_);
  if (developer) {
    count = kDeveloperMaxFiles;
    size = kDeveloperMaxFileSize;
    uint64_t debugSize = 0;
    uint64_t debugCount = 0;
    const std::string group = name.substr(0, name.find('/'));
    QASettings& qa = QASettings::instance();
    if (qa.hasDebugGroupSetting() && qa.getDebugGroupLimits(group, &debugSize, &debugCount)) {
      innerDebug("QA_SETTING name:%s, maxCount:%" PRIu64 ", maxSize:%" PRIu64, name.c_str(), debugCount, debugSize);
      count = debugCount;
      size = debugSize;
    }
  }
  auto file = std::make_unique<RollFile>(count, size, prefix_, recordDirectory_ + "/" + name, dateClock_);
  RollFile* raw = file.get();
  for (const RollFileInfo& info : raw->files()) writtenEstimate_ += info.size;  // files of earlier runs
  rollFiles_.emplace(name, std::move(file));
  return raw;
}

RollFile* RecordFileManager::rollFileFor(const std::string& name) { return makeRollFile(name, false); }

void RecordFileManager::write(const std::string& name, const std::string& line) {
  RollFile* file = makeRollFile(name, false);
  if (file == nullptr) return;
  const int code = file->write(line, nullptr);
  if (code != 0) innerError("Write content to %s: %d", name.c_str(), code);
  accountWrite(line.size());
}

void RecordFileManager::writeDeveloperLine(const std::string& name, const std::string& line) {
  if (!kDeveloperFilesEnabled) return;
  RollFile* file = makeRollFile(name, true);
  if (file == nullptr) return;
  const int code = file->write(line, nullptr);
  if (code != 0) innerError("Write dev content to %s: %d", name.c_str(), code);
  accountWrite(line.size());
}

void RecordFileManager::fetch(const std::string& name, std::list<RollFileInfo>* files, uint64_t startDate,
                              uint64_t endDate, uint64_t maxSize, bool excludeCurrent) {
  if (!isValidRecordName(name)) return;
  auto found = rollFiles_.find(name);
  RollFile* file = nullptr;
  if (found != rollFiles_.end()) {
    file = found->second.get();
  } else if (fileExists(recordDirectory_ + "/" + name)) {
    file = makeRollFile(name, false);  // files of an earlier run
  }
  if (file != nullptr) file->fetch(files, startDate, endDate, maxSize, excludeCurrent);
}

bool RecordFileManager::removeFile(const std::string& name, const std::string& path) {
  auto found = rollFiles_.find(name);
  return found != rollFiles_.end() && found->second->removeFile(path);
}

void RecordFileManager::accountWrite(size_t lineBytes) {
  // An estimate that only errs upwards (removed files are not subtracted):
  // the exact sum is taken when the estimate passes the budget.
  writtenEstimate_ += lineBytes + 1;
  if (writtenEstimate_ > directoryBudget_) enforceBudget();
}

void RecordFileManager::enforceBudget() {
  struct Closed {
    RollFile* owner;
    RollFileInfo info;
  };
  std::vector<Closed> closed;
  uint64_t total = 0;
  for (auto& entry : rollFiles_) {
    for (const RollFileInfo& info : entry.second->files()) {
      total += info.size;
      closed.push_back({entry.second.get(), info});
    }
    total += entry.second->current().size;
  }
  if (total > directoryBudget_) {
    // Down to seven eighths, so that the next lines do not come back here
    // one by one.
    const uint64_t target = directoryBudget_ - directoryBudget_ / kBudgetSlackDivisor;
    std::stable_sort(closed.begin(), closed.end(), [](const Closed& a, const Closed& b) {
      return a.info.date != b.info.date ? a.info.date < b.info.date : a.info.number < b.info.number;
    });
    for (const Closed& c : closed) {
      if (total <= target) break;
      innerDebug("Record directory above its budget, removing %s", c.info.path.c_str());
      c.owner->removeFile(c.info.path);
      total -= c.info.size;
    }
  }
  writtenEstimate_ = total;
}

}  // namespace rlq
