#include "telemetry/rlq_log_core.h"

#include <cjson/cJSON.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <utility>

#include "app/thread_service.h"
#include "app/work_queue.h"
#include "platform/log.h"
#include "telemetry/rlq_build_settings.h"
#include "telemetry/rlq_cleaner.h"
#include "telemetry/rlq_cloud_config.h"
#include "telemetry/rlq_inner_log.h"
#include "telemetry/rlq_json.h"
#include "telemetry/rlq_qa_settings.h"
#include "telemetry/rlq_record_obfuscation.h"
#include "telemetry/rlq_roll_file.h"
#include "telemetry/rlq_services.h"
#include "telemetry/rlq_uploader.h"
#include "telemetry/rlq_util.h"

namespace rlq {

namespace {

constexpr char kWorkerThreadName[] = "rlq_thread";
constexpr char kConsoleTag[] = "rlq-log";
constexpr char kAllNames[] = "all";
constexpr uint64_t kFirstCustomGroupId = kLastMaskGroupId + 1;
// Bit 1 of a timing mask: realtime.
constexpr uint32_t kRealtimeTimingBit = 1;
constexpr int32_t kThreadPriority = 0;

uint64_t callerThreadId() {
  thread_local const uint64_t id = static_cast<uint64_t>(syscall(SYS_gettid));
  return id;
}

template <typename List>
bool hasNameOrAll(const List& names, const std::string& name) {
  for (const auto& n : names) {
    if (n == kAllNames || n == name) return true;
  }
  return false;
}

template <typename List>
bool hasName(const List& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

int consolePriority(int level) {
  switch (level) {
    case kLevelDebug:
      return platform::kLogDebug;
    case kLevelWarn:
      return platform::kLogWarn;
    case kLevelError:
      return platform::kLogError;
    case kLevelFatal:
      return platform::kLogFatal;
    default:
      return platform::kLogInfo;
  }
}

int64_t systemMicros() { return nowMicroseconds(); }

// "[" -> "(", "]" -> ")", line feed -> ";".
void sanitizeRecordText(char* c, char* end) {
  for (; c != end; ++c) {
    if (*c == '\n') {
      *c = ';';
    } else if (*c == '[') {
      *c = '(';
    } else if (*c == ']') {
      *c = ')';
    }
  }
}

// Writes text into a fixed buffer as snprintf does: what does not fit in
// size - 1 characters is cut, and the text always ends in a NUL.
class LineBuilder {
 public:
  LineBuilder(char* buffer, size_t size) : begin_(buffer), at_(buffer), end_(buffer + size - 1) {}
  void put(const char* text, size_t length) {
    const size_t n = std::min(length, static_cast<size_t>(end_ - at_));
    memcpy(at_, text, n);
    at_ += n;
  }
  // Up to its first NUL, as "%s" reads it.
  void put(const std::string& text) { put(text.c_str(), strlen(text.c_str())); }
  void put(const char* text) { put(text, strlen(text)); }
  void put(char c) {
    if (at_ < end_) *at_++ = c;
  }
  template <typename Integer>
  void putNumber(Integer value) {
    char digits[kNumberChars];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof(digits), value);
    put(digits, static_cast<size_t>(r.ptr - digits));
  }
  char* at() const { return at_; }
  size_t finish() {
    *at_ = '\0';
    return static_cast<size_t>(at_ - begin_);
  }

 private:
  static constexpr size_t kNumberChars = 24;  // any 64-bit integer with its sign
  char* begin_;
  char* at_;
  char* end_;
};

// The text of a record line, "[time][level][group][subtag][thread]
// [function@line]message" (the message sanitized), into `buffer`; its
// length.
size_t formatRecordLine(const LogEntry& entry, char* buffer, size_t size) {
  LineBuilder b(buffer, size);
  b.put('[');
  if (entry.time != 0) b.put(formatRecordTime(entry.time));
  b.put("][", 2);
  b.put(levelName(entry.level));
  b.put("][", 2);
  b.put(entry.groupName);
  b.put("][", 2);
  b.put(entry.subtag);
  b.put("][", 2);
  b.putNumber(entry.threadId);
  b.put("][", 2);
  b.put(entry.function);
  b.put('@');
  b.putNumber(entry.line);
  b.put(']');
  char* const message = b.at();
  b.put(entry.message);
  sanitizeRecordText(message, b.at());
  return b.finish();
}

// A log entry on its way to the worker.
class LogTask : public orvo_app::IWorkHandler {
 public:
  LogTask(LogCore* core, LogEntry entry) : core_(core), entry_(std::move(entry)) {}
  void run(orvo_app::WorkItem*) override {
    core_->doLog(entry_);
    core_->doRecord(entry_);
    delete this;  // self-owned one-shot task
  }
  void discard(orvo_app::WorkItem*) override { delete this; }  // self-owned one-shot task

 private:
  LogCore* core_;
  LogEntry entry_;
};

}  // namespace

std::string functionNameOf(const char* signature) {
  if (signature == nullptr) return std::string();
  const char* paren = strchr(signature, '(');
  if (paren == nullptr) return std::string(signature);
  const char* begin = paren;
  while (begin > signature && begin[-1] != ' ') --begin;
  std::string name(begin, static_cast<size_t>(paren - begin));
  if (name.size() > kFunctionNameChars) name.resize(kFunctionNameChars);
  return name;
}

std::string pnRecordLine(const char* level, const PnEntry& entry, const char* time) {
  JsonTree object(cJSON_CreateObject());
  if (object == nullptr) return std::string();
  cJSON_AddStringToObject(object.get(), "level", level);
  cJSON_AddStringToObject(object.get(), "group", entry.group.c_str());
  cJSON_AddStringToObject(object.get(), "belong", entry.belong.c_str());
  cJSON_AddStringToObject(object.get(), "page", entry.page.c_str());
  cJSON_AddStringToObject(object.get(), "event", entry.event.c_str());
  cJSON_AddStringToObject(object.get(), "description", entry.description.c_str());
  cJSON_AddStringToObject(object.get(), "time", time);
  char* printed = cJSON_PrintUnformatted(object.get());
  if (printed == nullptr) return std::string();
  std::string line(printed);
  cJSON_free(printed);
  return line;
}

void sanitizeRecordMessage(std::string* message) {
  if (!message->empty()) sanitizeRecordText(&(*message)[0], &(*message)[0] + message->size());
}

// ---------------------------------------------------------------------------
// LogCore

LogCore::LogCore(MicrosClock clock) : clock_(clock ? std::move(clock) : MicrosClock(systemMicros)) {}

LogCore::~LogCore() { shutdown(); }

int64_t LogCore::now() const { return clock_(); }

void LogCore::start(const Config& config, uint64_t groupMask, uint64_t levelMaskShifted) {
  if (started_) return;
  started_ = true;
  ThreadFactory* factory = getThreadFactory();
  if (factory != nullptr) {
    thread_ = factory->createMessageThread(kWorkerThreadName, kThreadPriority, nullptr);
  } else {
    innerError("thread factory is null");
  }
  config_ = config;
  // The service's own files (the traffic table, the markers) live there
  // before the first record line makes its folder.
  if (!makeDirectories(config.recordDirectory)) innerError("Cannot create %s", config.recordDirectory.c_str());
  records_ = std::make_unique<RecordsCloudConfig>();
  pn_ = std::make_unique<PnCloudConfig>();
  MicrosClock clock = clock_;
  recordFiles_ = std::make_unique<RecordFileManager>(
      config.maxFileCount, config.singleFileMaxSize, config.filePrefix, config.recordDirectory, config.directoryBudget,
      [clock] { return dateNumberOf(static_cast<time_t>(clock() / kUsPerSecond)); });
  IRecordFileFactory* files = getFileFactory();
  if (files != nullptr && thread_ != nullptr) {
    innerDebug("create rlq files cleaner");
    cleaner_ = std::make_unique<Cleaner>(config.recordDirectory, this);
    cleaner_->registerWith(files);
  }
  uploader_ = std::make_unique<LogUploader>(clock_);
  uploader_->init(this, recordFiles_.get(), config.recordDirectory, config.useGzip);
  filter_.groupMask.store(groupMask, std::memory_order_release);
  filter_.levelMask.store(levelMaskShifted, std::memory_order_release);
}

void LogCore::shutdown() {
  if (!started_) return;
  if (thread_ != nullptr) {
    thread_->stop(false);  // what was posted before still runs
    thread_->join();
  }
  // The storage manager may still call the cleaner: it goes first, while the
  // record files it would read still exist; its tasks can no longer run.
  cleaner_.reset();
  uploader_.reset();
  recordFiles_.reset();
  records_.reset();
  pn_.reset();
  thread_.reset();
  hooks_.clear();
  started_ = false;
}

bool LogCore::post(std::function<void()> fn, uintptr_t site) {
  (void)site;  // the thread takes no site number; kept for the call sites
  if (thread_ == nullptr) {
    innerError("rlq_thread is absent, task %u dropped", static_cast<unsigned>(site));
    return false;
  }
  auto task = std::make_unique<orvo_app::FunctionTask>(std::move(fn));
  if (!thread_->post(task.get())) {
    innerError("rlq_thread refused task %u", static_cast<unsigned>(site));
    return false;  // not taken: deleted here
  }
  task.release();  // the thread runs or discards it, and it deletes itself
  return true;
}

void LogCore::log(int level, uint64_t groupId, const char* groupName, const char* subtag, int line,
                  const char* signature, std::string message) {
  if (thread_ == nullptr) {
    innerError("rlq_thread is absent, log entry dropped");
    return;
  }
  LogEntry entry;
  entry.level = level;
  entry.line = line;
  entry.threadId = callerThreadId();
  entry.time = now();
  entry.groupId = groupId;
  entry.groupName = groupName != nullptr ? groupName : "";
  entry.subtag = subtag != nullptr ? subtag : "";
  entry.function = functionNameOf(signature);
  entry.message = std::move(message);
  // One allocation per call: the task holds the entry itself.
  auto task = std::make_unique<LogTask>(this, std::move(entry));
  if (!thread_->post(task.get())) {
    innerError("rlq_thread refused task %u", static_cast<unsigned>(kSiteLog));
    return;
  }
  task.release();  // runs or is discarded once, and deletes itself
}

void LogCore::pnRecord(int pnLevel, const char* group, const char* second, const char* belong, const char* page,
                       const char* event, std::string description) {
  if (thread_ == nullptr) {
    innerError("rlq_thread is absent, Pn entry dropped");
    return;
  }
  PnEntry entry;
  entry.level = pnLevel;
  entry.time = now();
  entry.group = group != nullptr ? group : "";
  entry.second = second != nullptr ? second : "";
  entry.belong = belong != nullptr ? belong : "";
  entry.page = page != nullptr ? page : "";
  entry.event = event != nullptr ? event : "";
  entry.description = std::move(description);
  post([this, e = std::move(entry)] { doPnRecord(e); }, kSitePn);
}

void LogCore::setGroupMask(uint64_t mask) { filter_.groupMask.store(mask, std::memory_order_release); }
void LogCore::setLevelMask(uint64_t maskShifted) { filter_.levelMask.store(maskShifted, std::memory_order_release); }
uint64_t LogCore::levelMask() const { return filter_.levelMask.load(std::memory_order_acquire); }

void LogCore::setCustomGroupSwitch(uint64_t groupId, bool enable) {
  if (groupId < kFirstCustomGroupId) return;
  post(
      [this, groupId, enable] {
        filter_.customGroupSwitches[groupId] = enable;
        filter_.customGroupDefaults[groupId] = enable;
      },
      kSiteCustomGroup);
}

void LogCore::switchCustomGroupName(uint64_t groupId, const std::string& groupName, bool enable) {
  if (groupId < kFirstCustomGroupId || groupName.empty()) return;
  post(
      [this, groupId, groupName, enable] {
        auto found = filter_.customGroupSwitches.find(groupId);
        if (found == filter_.customGroupSwitches.end()) return;
        if (enable && !found->second) found->second = true;
        filter_.groupNameSwitches[groupName] = enable;
      },
      kSiteGroupName);
}

void LogCore::setStorageSwitch(bool on) {
  post([this, on] { filter_.storageSwitch = on; }, kSiteStorageSwitch);
}

void LogCore::setConsoleSwitch(bool on) {
  post([this, on] { filter_.consoleSwitch = on; }, kSiteConsoleSwitch);
}

void LogCore::addHook(ILogHook* hook) {
  post([this, hook] { hooks_.push_back(hook); }, kSiteAddHook);
}

void LogCore::removeHook(ILogHook* hook) {
  post([this, hook] { hooks_.erase(std::remove(hooks_.begin(), hooks_.end(), hook), hooks_.end()); }, kSiteRemoveHook);
}

void LogCore::removeHooksOfType(int type) {
  post(
      [this, type] {
        hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [type](ILogHook* h) { return h->getType() == type; }),
                     hooks_.end());
      },
      kSiteRemoveHookType);
}

void LogCore::flush() {
  if (recordFiles_ == nullptr) return;
  post([] { fflush(nullptr); }, kSiteFlush);
}

bool LogCore::passesCustomGroup(uint64_t groupId, const std::string& groupName) {
  bool pass = true;
  auto sw = filter_.customGroupSwitches.find(groupId);
  if (sw == filter_.customGroupSwitches.end()) {
    filter_.customGroupSwitches[groupId] = true;
    filter_.customGroupDefaults[groupId] = true;
  } else if (!sw->second) {
    pass = false;
  }
  auto name = filter_.groupNameSwitches.find(groupName);
  if (name != filter_.groupNameSwitches.end()) {
    if (!name->second) pass = false;
  } else {
    auto def = filter_.customGroupDefaults.find(groupId);
    if (def != filter_.customGroupDefaults.end()) filter_.groupNameSwitches[groupName] = def->second;
  }
  return pass;
}

bool LogCore::passesFilter(const LogEntry& entry) {
  if ((static_cast<uint64_t>(entry.level) & filter_.levelMask.load(std::memory_order_acquire)) == 0) return false;
  if (entry.groupId <= kLastMaskGroupId) {
    return (entry.groupId & filter_.groupMask.load(std::memory_order_acquire)) != 0;
  }
  return passesCustomGroup(entry.groupId, entry.groupName);
}

void LogCore::doLog(const LogEntry& entry) {
  if (!passesFilter(entry)) return;
  const bool toDeveloperFile =
      kDeveloperFilesEnabled && filter_.storageSwitch && recordFiles_ != nullptr && !entry.groupName.empty();
  if (hooks_.empty() && !filter_.consoleSwitch && !toDeveloperFile) return;  // nobody reads the display line
  const std::string devName = entry.groupName + kLogSuffix;
  if (displayBuffer_.empty()) displayBuffer_.resize(kDisplayLineBytes);
  const int n =
      snprintf(displayBuffer_.data(), displayBuffer_.size(), "[%s][%s][%s][%s][%" PRIu64 "][%s@%d]%s",
               entry.time != 0 ? formatRecordTime(entry.time) : "", levelName(entry.level), entry.groupName.c_str(),
               entry.subtag.c_str(), entry.threadId, entry.function.c_str(), entry.line, entry.message.c_str());
  if (n < 0 || static_cast<size_t>(n) >= displayBuffer_.size()) displayBuffer_[0] = '\0';
  const char* line = displayBuffer_.data();
  for (ILogHook* hook : hooks_) hook->onLog(line, entry.level, entry.groupId);
  if (filter_.consoleSwitch) platform::LogPrint(consolePriority(entry.level), kConsoleTag, "%s", line);
  if (toDeveloperFile && line[0] != '\0') recordFiles_->writeDeveloperLine(devName, line);
}

RecordTarget LogCore::recordTargetOf(const LogEntry& entry) const {
  RecordTarget target;
  if (records_ == nullptr) return target;
  const std::string& group = entry.groupName;
  auto black = records_->blacklist.find(group);
  if (black != records_->blacklist.end() && hasName(black->second, entry.subtag)) return target;
  const StorageItem* storage = nullptr;
  for (const auto& s : records_->storage) {
    if (static_cast<int>(s.level) == entry.level) {
      storage = &s;
      break;
    }
  }
  if (storage == nullptr || hasName(storage->filterGroups, group)) return target;
  if (!hasNameOrAll(storage->groups, group)) return target;
  const GroupItem* named = nullptr;
  for (const auto& g : records_->groups) {
    if (g.name == group) {
      named = &g;
      break;
    }
  }
  if (named != nullptr) {
    target.namedGroup = true;
    target.upload = (static_cast<uint32_t>(entry.level) & named->levelMask) != 0;
    target.realtime = target.upload && (named->upload.timingMask & kRealtimeTimingBit) != 0;
  } else {
    for (const auto& l : records_->levels) {
      const LevelItem& level = l;
      if (static_cast<int>(level.level) != entry.level) continue;
      if (hasNameOrAll(level.groups, group)) {
        target.upload = true;
        target.realtime = (level.upload.timingMask & kRealtimeTimingBit) != 0;
      }
      break;
    }
  }
  target.valid = true;
  target.fileName = target.namedGroup ? group : std::string(levelName(entry.level));
  if (!target.upload) target.fileName += kStorageSuffix;
  return target;
}

void LogCore::doRecord(const LogEntry& entry) {
  const RecordTarget target = recordTargetOf(entry);
  if (!target.valid) return;
  char line[kRecordLineBytes];
  const size_t length = formatRecordLine(entry, line, sizeof(line));
  std::string& enciphered = recordLine_;
  if (!obfuscateRecord(line, length, &enciphered)) {
    innerError("LogCore doRecord encrypt error, line %s", line);
    return;
  }
  if (recordFiles_ != nullptr && !target.fileName.empty()) recordFiles_->write(target.fileName, enciphered);
  if (target.upload && target.realtime) triggerRealtime(&lastRealtimeRecords_, false);
}

RecordTarget LogCore::pnTargetOf(const PnEntry& entry) const {
  RecordTarget target;
  if (pn_ == nullptr || entry.level > static_cast<int>(pn_->storageLevel)) return target;
  for (const auto& p : pn_->items) {
    const PnItem& item = p;
    if (static_cast<int>(item.level) != entry.level) continue;
    if (hasNameOrAll(item.events, entry.event) && hasNameOrAll(item.pages, entry.page)) {
      target.upload = true;
      target.realtime = (item.upload.timingMask & kRealtimeTimingBit) != 0;
    }
    break;
  }
  target.valid = true;
  const char* name = pnLevelName(entry.level);
  if (name[0] == '\0') {
    // Level 0 (and any record type without a level) has no upload name: its
    // records are kept in the record directory's own storage folder, which
    // no upload takes and the normal recycle cleans.
    target.upload = false;
    target.realtime = false;
    target.fileName = kPnNamelessRecordName;
    return target;
  }
  target.fileName = name;
  if (!target.upload) target.fileName += kStorageSuffix;
  return target;
}

void LogCore::doPnRecord(const PnEntry& entry) {
  const RecordTarget target = pnTargetOf(entry);
  if (!target.valid) return;
  const std::string line =
      pnRecordLine(pnLevelName(entry.level), entry, entry.time != 0 ? formatRecordTime(entry.time) : "");
  std::string& enciphered = recordLine_;
  if (!obfuscateRecord(line, &enciphered)) {
    innerError("LogCore doRecord encrypt error, line %s", line.c_str());
    return;
  }
  if (recordFiles_ != nullptr && !target.fileName.empty() && !enciphered.empty()) {
    recordFiles_->write(target.fileName, enciphered);
  }
  if (target.upload && target.realtime) triggerRealtime(&lastRealtimePn_, true);
}

void LogCore::triggerRealtime(int64_t* lastTrigger, bool pn) {
  const int64_t t = now();
  if (t - *lastTrigger < kRealtimeSpacingUs) return;
  *lastTrigger = t;
  if (pn) {
    doUploadPn(kTimingRealtime);
  } else {
    doUploadTiming(kTimingRealtime);
  }
}

}  // namespace rlq
