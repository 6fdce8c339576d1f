#include "storage/roll_files.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <list>

#include "app/storage_log.h"

namespace orvo_app {

namespace {

constexpr char kRollTag[] = "store";
constexpr uint64_t kDayDivisor = 1000000ull;  // date number / this = YYYYMMDD
constexpr int kFileMode = 0644;
constexpr size_t kMaxPathLength = 1023;
constexpr size_t kDateDigits = 14;
constexpr size_t kMaxNumberDigits = 9;
constexpr int kSecondsPerDay = 24 * 60 * 60;

#define ROLL_INFO(...) storageLog(kStorageLogInfo, kRollTag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define ROLL_ERROR(...) storageLogError(kRollTag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)

uint64_t dateNumber(time_t seconds) {
  struct tm local {};
  if (localtime_r(&seconds, &local) == nullptr) return 0;
  return static_cast<uint64_t>(local.tm_year + 1900) * 10000000000ull +
         static_cast<uint64_t>(local.tm_mon + 1) * 100000000ull + static_cast<uint64_t>(local.tm_mday) * 1000000ull +
         static_cast<uint64_t>(local.tm_hour) * 10000ull + static_cast<uint64_t>(local.tm_min) * 100ull +
         static_cast<uint64_t>(local.tm_sec);
}

// The local time a date number stands for; false for an impossible date.
bool dateSeconds(uint64_t date, time_t* out) {
  struct tm local {};
  local.tm_sec = static_cast<int>(date % 100);
  local.tm_min = static_cast<int>(date / 100 % 100);
  local.tm_hour = static_cast<int>(date / 10000 % 100);
  local.tm_mday = static_cast<int>(date / 1000000 % 100);
  local.tm_mon = static_cast<int>(date / 100000000 % 100) - 1;
  local.tm_year = static_cast<int>(date / 10000000000ull) - 1900;
  local.tm_isdst = -1;
  if (local.tm_sec > 60 || local.tm_min > 59 || local.tm_hour > 23 || local.tm_mday < 1 || local.tm_mday > 31 ||
      local.tm_mon < 0 || local.tm_mon > 11 || local.tm_year < 0) {
    return false;
  }
  const time_t seconds = mktime(&local);
  if (seconds == static_cast<time_t>(-1)) return false;
  *out = seconds;
  return true;
}

bool allDigits(const std::string& text, size_t maxDigits) {
  if (text.empty() || text.size() > maxDigits) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool sameDay(uint64_t a, uint64_t b) { return a / kDayDivisor == b / kDayDivisor; }

// Opens `path` for appending and reading without following a symbolic link.
FILE* openForAppend(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "ab+");
  if (file == nullptr) close(fd);
  return file;
}

}  // namespace

RollFiles::RollFiles(const TraceInfo& trace, std::string root, std::string directory, const Rule& rule, Clock clock)
    : trace_(trace),
      root_(std::move(root)),
      directory_(std::move(directory)),
      rule_(rule),
      clock_(clock ? std::move(clock) : Clock([] { return time(nullptr); })) {
  ROLL_INFO("module %d, biz %d, path %s", trace_.module, trace_.biz, directory_.c_str());
  ROLL_INFO("reusable %d, ttl %d, maxFiles %zu, maxSize %zu, maxFileSize %zu", rule_.reusable ? 1 : 0, rule_.ttl,
            rule_.maxFiles, rule_.maxSize, rule_.maxFileSize);
  init();
}

RollFiles::~RollFiles() {
  ROLL_INFO("Destructor %s", directory_.c_str());
  closeCurrent();
  closed_.clear();
}

std::string RollFiles::absolute(const std::string& path) const { return root_ + "/" + path; }

uint64_t RollFiles::nowDate() const { return dateNumber(clock_()); }

std::string RollFiles::pathFor(uint64_t date, uint32_t number) const {
  std::string path = directory_.empty() ? std::string() : directory_ + "/";
  path += rule_.prefix + "_" + std::to_string(date) + "_" + std::to_string(number);
  if (path.size() > kMaxPathLength) path.resize(kMaxPathLength);
  return path;
}

void RollFiles::init() {
  ROLL_INFO("init %s", directory_.c_str());
  OrvoFile dir(trace_, root_, directory_);
  int err = 0;
  if (!dir.exists(&err) && !dir.mkdir(&err)) return;
  std::list<std::string> names;
  dir.listName(names, &err);
  const std::string base = directory_.empty() ? std::string() : directory_ + "/";
  const std::string lead = rule_.prefix + "_";
  const time_t now = clock_();
  for (const std::string& name : names) {
    const std::string path = base + name;
    const std::string full = absolute(path);
    struct stat status;
    // lstat: a symbolic link is never followed, only reported.
    if (lstat(full.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
      ROLL_ERROR("File %s, stat failed", path.c_str());
      continue;
    }
    if (status.st_size == 0) {
      if (unlink(full.c_str()) != 0) ROLL_ERROR("%s could not remove file %s", path.c_str(), strerror(errno));
      continue;
    }
    // <prefix>_<date>_<number>
    const size_t second = name.rfind('_');
    const bool leads = name.compare(0, lead.size(), lead) == 0 && second != std::string::npos && second >= lead.size();
    const std::string dateText = leads ? name.substr(lead.size(), second - lead.size()) : std::string();
    const std::string numberText = leads ? name.substr(second + 1) : std::string();
    time_t created = 0;
    if (!allDigits(dateText, kDateDigits) || !allDigits(numberText, kMaxNumberDigits) ||
        !dateSeconds(std::stoull(dateText), &created)) {
      ROLL_ERROR("File %s, metas error", path.c_str());
      continue;
    }
    Entry entry;
    entry.path = path;
    entry.date = std::stoull(dateText);
    entry.number = static_cast<uint32_t>(std::stoul(numberText));
    entry.size = static_cast<size_t>(status.st_size);
    const bool fresh = rule_.ttl <= 0 || now - created <= static_cast<time_t>(rule_.ttl) * kSecondsPerDay;
    if (fresh) {
      ROLL_INFO("absPath = %s, date = %llu, number = %u, size = %zu", full.c_str(),
                static_cast<unsigned long long>(entry.date), entry.number, entry.size);
      closed_.push_back(std::move(entry));
    } else if (unlink(full.c_str()) != 0) {
      ROLL_ERROR("Remove expired file %s: %s", path.c_str(), strerror(errno));
    }
  }
  std::stable_sort(closed_.begin(), closed_.end(), [](const Entry& a, const Entry& b) {
    return a.date != b.date ? a.date < b.date : a.number < b.number;
  });
}

int32_t RollFiles::append(const std::string& data, int* err) {
  if (err != nullptr) *err = 0;
  const int32_t rc = makeSureEnv(data.size());
  if (rc != kRollOk) return rc;
  int writeErr = 0;
  const size_t written = current_.stream->write(data.data(), 1, data.size(), &writeErr);
  if (written < data.size()) {
    if (err != nullptr) *err = writeErr;
    ROLL_ERROR("append %s: %s", current_.path.c_str(), strerror(writeErr));
    current_.size += written;
    return kRollShortWrite;
  }
  current_.size += written;
  int flushErr = 0;
  if (current_.stream->flush(&flushErr) != 0) {
    if (err != nullptr) *err = flushErr;
    ROLL_ERROR("flush %s: %s", current_.path.c_str(), strerror(flushErr));
    return kRollFlushFailed;
  }
  return kRollOk;
}

void RollFiles::closeCurrent() {
  if (!current_.stream) return;
  current_.stream.reset();
  closed_.push_back(std::move(current_));
  current_ = Entry();
}

int32_t RollFiles::makeSureEnv(size_t length) {
  if (!current_.stream && !reuseFile(length) && !createNewFile()) return kRollNoFile;
  // An empty file takes the data whole even when it is larger than a file
  // may be: rolling would only leave an empty file behind.
  if (rule_.maxFileSize != 0 && current_.size != 0 && length + current_.size > rule_.maxFileSize) {
    closeCurrent();
    if (!createNewFile()) return kRollRollFailed;
  }
  if (rule_.maxSize == 0) return kRollOk;
  size_t total = length + current_.size;
  for (const Entry& entry : closed_) total += entry.size;
  // The oldest files go first.
  while (total > rule_.maxSize && !closed_.empty()) {
    total -= closed_.front().size;
    removeEntry(closed_.front().path, nullptr);
  }
  if (total > rule_.maxSize) {
    ROLL_ERROR("Oversize: current %zu, append %zu, max %zu", current_.size, length, rule_.maxSize);
  }
  return kRollOk;
}

bool RollFiles::reuseFile(size_t length) {
  if (!rule_.reusable) {
    ROLL_INFO("Reuse file non-reusable %s", directory_.c_str());
    return false;
  }
  if (closed_.empty()) {
    ROLL_INFO("Reuse file empty %s", directory_.c_str());
    return false;
  }
  Entry& newest = closed_.back();
  if (rule_.maxFileSize != 0 && length + newest.size > rule_.maxFileSize) {
    ROLL_INFO("Reuse file space is insufficient %s", newest.path.c_str());
    return false;
  }
  const uint64_t now = nowDate();
  if (now < newest.date) {
    ROLL_INFO("Reuse ahead of date, file = %s, file date = %llu, current time = %llu", newest.path.c_str(),
              static_cast<unsigned long long>(newest.date), static_cast<unsigned long long>(now));
    return false;
  }
  if (!sameDay(now, newest.date)) {
    ROLL_INFO("More than one day, current file %s, file date = %llu, current time = %llu", newest.path.c_str(),
              static_cast<unsigned long long>(newest.date), static_cast<unsigned long long>(now));
    return false;
  }
  FILE* file = openForAppend(absolute(newest.path));
  if (file == nullptr) return false;
  newest.stream.reset(new OrvoStream(trace_, absolute(newest.path), file));
  current_ = std::move(newest);
  closed_.pop_back();
  ROLL_INFO("Reused file %s", current_.path.c_str());
  return true;
}

bool RollFiles::createNewFile() {
  const uint64_t date = nowDate();
  uint32_t number = 0;
  if (!closed_.empty()) {
    const Entry& newest = closed_.back();
    ROLL_INFO("Last file %s number %u", newest.path.c_str(), newest.number);
    if (sameDay(newest.date, date)) number = newest.number + 1;
  }
  // A clock set back could repeat a name still in use.
  auto taken = [this](const std::string& path) {
    return std::any_of(closed_.begin(), closed_.end(), [&path](const Entry& e) { return e.path == path; });
  };
  std::string path = pathFor(date, number);
  while (taken(path)) path = pathFor(date, ++number);
  ROLL_INFO("New file path %s", path.c_str());
  while (rule_.maxFiles != 0 && closed_.size() >= rule_.maxFiles) removeEntry(closed_.front().path, nullptr);
  FILE* file = openForAppend(absolute(path));
  if (file == nullptr) return false;
  current_.stream.reset(new OrvoStream(trace_, absolute(path), file));
  current_.number = number;
  current_.date = date;
  current_.size = 0;
  current_.path = path;
  ROLL_INFO("Created file absPath = %s, date = %llu, number = %u, size = %zu", absolute(path).c_str(),
            static_cast<unsigned long long>(date), number, current_.size);
  return true;
}

bool RollFiles::removeEntry(const std::string& path, int* err) {
  if (err != nullptr) *err = 0;
  if (path.empty() || path == current_.path) return false;
  bool found = false;
  for (auto entry = closed_.begin(); entry != closed_.end();) {
    if (entry->path != path) {
      ++entry;
      continue;
    }
    found = true;
    // unlink never follows a symbolic link and refuses a directory.
    if (unlink(absolute(path).c_str()) != 0 && errno != ENOENT) {
      if (err != nullptr) *err = errno;
      ROLL_ERROR("%s could not remove file %s", path.c_str(), strerror(errno));
    }
    entry = closed_.erase(entry);
  }
  return found;
}

bool RollFiles::remove(IFile* file, int* err) {
  if (err != nullptr) *err = 0;
  if (file == nullptr) return false;
  return removeEntry(file->getPath(), err);
}

void RollFiles::list(FilesVar& files) {
  for (const Entry& entry : closed_) {
    ROLL_INFO("Fetch file %s", entry.path.c_str());
    files.push_back(new OrvoFile(trace_, root_, entry.path));  // the caller owns it
  }
}

}  // namespace orvo_app
