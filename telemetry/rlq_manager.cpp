/*
 * Turns the host's calls into work for a log core that exists only between init and uninit. A log
 * or record call takes the shared lock without waiting, formats its text, maps its level and hands
 * both to the core. Configuration and upload calls wait for the lock instead and leave a line in
 * the QASettings trace. init loads the QA settings before it builds the core, because they can
 * zero the masks and replace the file limits. The service setters and the debug group calls need
 * no core and take no lock here, and the fatal calls work without a core too.
 */
#include "telemetry/rlq_manager.h"

#include <stdio.h>
#include <stdlib.h>

#include <cinttypes>
#include <cstdarg>
#include <mutex>
#include <vector>

#include "telemetry/rlq_inner_log.h"
#include "telemetry/rlq_qa_settings.h"
#include "telemetry/rlq_services.h"
#include "telemetry/rlq_util.h"
#include "telemetry/rlq_wide_format.h"

namespace rlq {

namespace {

// QASettings::loadDebugGroupSetting looks up the same name, so text stored through
// debugGroupConfig is found when the file is next loaded.
constexpr char kDebugGroupSettingKey[] = "debugGroupSetting";
constexpr char kEmptyConfigAnswer[] = "configJson is empty";
// Host upload types and the timings they map to.
constexpr int kUploadTypeHostA = 0;
constexpr int kUploadTypeForeground = 1;
constexpr int kPnLevelPlainMax = 7;
constexpr int kPnLevel8 = 8;
constexpr int kPnLevel9 = 9;

constexpr int64_t kBytesPerKiB = 1024;

const char* switchText(bool value) { return value ? "true" : "false"; }

// A plain function, so that init can register it with setQaNetworkQuery; it asks the settings anew
// at each call and widens their 8-bit answer.
int32_t qaNetworkOfSettings() { return QASettings::instance().getQANetwork(); }

// A type other than the two named ones, such as 2 or -1, is not refused but counts as realtime.
int timingOfType(int type) {
  if (type == kUploadTypeHostA) return kTimingHostA;
  if (type == kUploadTypeForeground) return kTimingForeground;
  return kTimingRealtime;
}

// Formats into at most bytes - 1 characters plus the NUL. vsnprintf returns the length the whole
// text would have had, so the result is clamped: with a bound of 4096, a text of 5000 characters
// gives 4095. A negative return, a formatting error, gives an empty string.
std::string formatNarrow(size_t bytes, const char* format, va_list args) {
  // The usual bound goes through a buffer of the calling thread: the text
  // is copied once, at its own length.
  thread_local char buffer[kLogMessageBytes];
  // The buffer holds 4096 bytes, so log messages at the usual bound fit; the record bound of 40960
  // goes to the heap below.
  if (bytes <= sizeof(buffer)) {
    const int n = vsnprintf(buffer, bytes, format, args);
    return std::string(buffer, n < 0 ? 0 : std::min(static_cast<size_t>(n), bytes - 1));
  }
  // The string is made large enough for the NUL that vsnprintf writes, then cut to the text, so no
  // padding zeros reach the core.
  std::string out(bytes, '\0');
  const int n = vsnprintf(&out[0], bytes, format, args);
  out.resize(n < 0 ? 0 : std::min(static_cast<size_t>(n), bytes - 1));
  return out;
}

// Formats in UTF-16 first and converts afterwards. The output has as many bytes as the wide buffer
// has units, and one unit can need up to three bytes in UTF-8, so text outside ASCII can fill its
// room sooner than plain text.
std::string formatWide(size_t units, const char16_t* format, va_list args) {
  std::vector<char16_t> wide(units);
  wideFormatV(wide.data(), units, format, args);
  std::string out(units, '\0');
  const int n = utf16ToUtf8(wide.data(), &out[0], static_cast<int>(units));
  // A failed conversion gives an empty message and not one full of zeros.
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

// The message of a log call: debug messages are kept whole up to about a
// mebibyte, every other level is cut to 4095 bytes.
std::string formatLogMessage(int levelBit, const char* format, va_list args) {
  if (levelBit != kLogBitDebug) return formatNarrow(kLogMessageBytes, format, args);
  // Measuring consumes an argument list, and args is needed again for the real formatting, so the
  // measuring pass runs on a copy.
  va_list measure;
  va_copy(measure, args);
  const int needed = vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  // A negative result from a failed measurement also takes this branch; without it, the cast below
  // would turn the value into a huge size.
  if (needed < static_cast<int>(kLogMessageBytes)) return formatNarrow(kLogMessageBytes, format, args);
  // One byte is added for the NUL: 5000 measured characters ask for 5001 bytes, and 2000000 are
  // cut to 1048575 in a buffer of 1048576.
  const size_t chars = std::min(static_cast<size_t>(needed), kDebugMessageMaxChars);
  return formatNarrow(chars + 1, format, args);
}

// Both reports come before abort, because nothing after it runs. The reporter is optional: when
// none is set, only the inner log gets the message.
[[noreturn]] void reportAndAbort(const std::string& message) {
  if (IZye* zye = getZYE()) zye->report(kZyeReportFatal, message.c_str());
  innerError("fatal: %s", message.c_str());
  abort();
}

}  // namespace

// The value is compared as a whole and not tested bit by bit, so it must match one of the
// constants exactly.
int internalLevelOf(int levelBit) {
  switch (levelBit) {
    case kLogBitDebug:
      return kLevelDebug;
    case kLogBitInfo:
      return kLevelInfo;
    case kLogBitWarn:
      return kLevelWarn;
    case kLogBitError:
      return kLevelError;
    case kLogBitFatal:
      return kLevelFatal;
    case kLogBitPn:
      return kLevelPn;
    default:
      return 0;
  }
}

// Record types 1 to 7 are their own level, so 5 gives 5; two further types are translated to
// levels 8 and 9.
int pnLevelOfRecordType(int type) {
  if (type >= 1 && type <= kPnLevelPlainMax) return type;
  if (type == kRecordTypePn8) return kPnLevel8;
  if (type == kRecordTypePn9) return kPnLevel9;
  return 0;
}

// The object is allocated and not deleted, so calls made while other static objects are destroyed
// still find it. Its destructor therefore does not run at process end, and stopping the core takes
// an explicit uninit.
RLQManager& RLQManager::instance() {
  static RLQManager* manager = new RLQManager();  // lives until exit
  return *manager;
}

// The clock is kept in the manager because each init builds a new core from it.
RLQManager::RLQManager(MicrosClock clock) : clock_(std::move(clock)) {}

RLQManager::~RLQManager() { uninit(); }

// The lock is held until the core has taken the message, so uninit cannot free the core in the
// middle of a call. Formatting comes after the checks, so a dropped message costs no formatting,
// and it happens on the calling thread because the arguments may not outlive the call.
void RLQManager::log(int levelBit, int /*unused*/, uint64_t groupId, const char* groupName, const char* subtag,
                     const char* signature, int line, const char* format, ...) {
  std::shared_lock<std::shared_mutex> lock(coreMutex_, std::try_to_lock);
  if (!lock.owns_lock() || core_ == nullptr || format == nullptr) return;  // starting or stopping: dropped
  va_list args;
  va_start(args, format);
  std::string message = formatLogMessage(levelBit, format, args);
  va_end(args);
  core_->log(internalLevelOf(levelBit), groupId, groupName, subtag, line, signature, std::move(message));
}

// Unlike log, the wide form has no longer bound for debug messages: 4096 units apply at every
// level.
void RLQManager::wlog(int levelBit, int /*unused*/, uint64_t groupId, const char* groupName, const char* subtag,
                      const char* signature, int line, const char16_t* format, ...) {
  std::shared_lock<std::shared_mutex> lock(coreMutex_, std::try_to_lock);
  if (!lock.owns_lock() || core_ == nullptr || format == nullptr) return;  // starting or stopping: dropped
  va_list args;
  va_start(args, format);
  std::string message = formatWide(kLogMessageBytes, format, args);
  va_end(args);
  core_->log(internalLevelOf(levelBit), groupId, groupName, subtag, line, signature, std::move(message));
}

// The names are checked before the lock is tried, so a call with a missing one is refused whatever
// the state of the service. second is not among the required names and is passed on as it came.
// The text may reach 40959 bytes, ten times the usual log bound.
void RLQManager::record(int type, int /*unused*/, const char* group, const char* second, const char* belong,
                        const char* page, const char* event, const char* format, ...) {
  if (group == nullptr || belong == nullptr || page == nullptr || event == nullptr || format == nullptr) return;
  std::shared_lock<std::shared_mutex> lock(coreMutex_, std::try_to_lock);
  if (!lock.owns_lock() || core_ == nullptr) return;  // starting or stopping: dropped
  va_list args;
  va_start(args, format);
  std::string message = formatNarrow(kRecordMessageBytes, format, args);
  va_end(args);
  core_->pnRecord(pnLevelOfRecordType(type), group, second, belong, page, event, std::move(message));
}

void RLQManager::wrecord(int type, int /*unused*/, const char* group, const char* second, const char* belong,
                         const char* page, const char* event, const char16_t* format, ...) {
  if (group == nullptr || belong == nullptr || page == nullptr || event == nullptr || format == nullptr) return;
  std::shared_lock<std::shared_mutex> lock(coreMutex_, std::try_to_lock);
  if (!lock.owns_lock() || core_ == nullptr) return;  // starting or stopping: dropped
  va_list args;
  va_start(args, format);
  std::string message = formatWide(kRecordMessageBytes, format, args);
  va_end(args);
  core_->pnRecord(pnLevelOfRecordType(type), group, second, belong, page, event, std::move(message));
}

// Takes no lock and needs no core, so it also works before init and during uninit. A null format
// still ends the process, with an empty message.
void RLQManager::fatal(int, int, int, int, int, const char* format, ...) {
  std::string message;
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    message = formatNarrow(kLogMessageBytes, format, args);
    va_end(args);
  }
  reportAndAbort(message);
}

void RLQManager::wfatal(int, int, int, int, int, const char16_t* format, ...) {
  std::string message;
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    message = formatWide(kLogMessageBytes, format, args);
    va_end(args);
  }
  reportAndAbort(message);
}

// Starts the service once; a further call is ignored until uninit has run. The order matters: QA
// settings first, then the limits and masks they may change, then the core, and last the sink and
// the debug settings that are pushed through it. The exclusive lock is held throughout, so other
// calls see either no core or a started one.
void RLQManager::init(const char* filePrefix, const char* recordDirectory, const char* qaDirectory,
                      int singleFileMaxSize, int maxFileCount, uint64_t groupMask, uint64_t levelMask) {
  std::unique_lock<std::shared_mutex> lock(coreMutex_);
  // Everything is checked before any state changes, so a refused call leaves the service as it
  // was.
  if (core_ != nullptr || maxFileCount < 1 || singleFileMaxSize < 1 || recordDirectory == nullptr ||
      filePrefix == nullptr || switches_ != nullptr) {
    return;
  }
  const std::string qaDir = qaDirectory != nullptr ? qaDirectory : "";
  QASettings& qa = QASettings::instance();
  // Has to precede the queries below, which read the loaded values, and the first trace line,
  // which needs the directory set here.
  qa.loadConfig(qaDir, filePrefix);
  setQaNetworkQuery(qaNetworkOfSettings);
  if (qa.shouldCloseEggLog()) {
    innerDebug("QA_SETTING debug config file,  close egg log");
    // Zero masks replace the host's. setRecordGroupMask and setRecordLogLevelMask refuse later
    // changes in the same case, so the host cannot switch recording back on.
    groupMask = 0;
    levelMask = 0;
  }
  // Held in 64 bits because the QA size is converted from KiB: the largest accepted value,
  // 2147483647, times 1024 would overflow an int.
  int64_t fileSize = singleFileMaxSize;
  int64_t fileCount = maxFileCount;
  int64_t qaSizeKiB = 0;
  int64_t qaCount = 0;
  if (qa.getMaxFileSizeAndCount(&qaSizeKiB, &qaCount)) {
    // The QA size is in KiB and the core's limit in bytes: 2048 becomes 2097152. Size and count
    // are replaced together or not at all.
    fileSize = qaSizeKiB * kBytesPerKiB;
    fileCount = qaCount;
    innerDebug("QA_SETTING uploadMaxFileSize:%" PRId64 ", uploadMaxFiles:%" PRId64, fileSize, fileCount);
  } else {
    innerDebug("QA_SETTING uploadMaxFileSize and uploadMaxFiles is not valid");
  }
  // Created before the core because its gzip switch goes into the core's configuration below.
  switches_ = std::make_unique<UploadSwitches>(recordDirectory);
  // Traces the values in force after the QA overrides, with the level mask still in its external,
  // unshifted form.
  QASettings::instance().recordConfigInfo("init config",
                                          "saveDir:%s, single file max size:%" PRId64 ", max file count:%" PRId64
                                          ", recordGroupMask:%" PRIu64 ", logLevelMask:%" PRIu64,
                                          recordDirectory, fileSize, fileCount, groupMask, levelMask);
  LogCore::Config config;
  config.maxFileCount = fileCount;
  config.singleFileMaxSize = fileSize;
  config.filePrefix = filePrefix;
  config.recordDirectory = recordDirectory;
  config.qaDirectory = qaDir;
  config.useGzip = switches_->useGzip();
  core_ = std::make_unique<LogCore>(clock_);
  // The external level mask carries three extra low bits that the core does not use: 0x18 becomes
  // 0x3.
  core_->start(config, groupMask, levelMask >> kLevelMaskShift);
  LogCore* core = core_.get();
  // The sink holds a plain pointer that does not keep the core alive, which is why uninit replaces
  // it before the core goes away.
  qa.attachCore([core](const std::string& json) { core->applyRecordsConfig(json); });
  // Comes after attachCore, because a cloud config in the debug file is delivered through the sink
  // and would be skipped without one.
  qa.loadDebugGroupSetting();
  innerDebug("call method of RLQManager::init end");
}

// Waits for calls that hold the shared lock, then takes the service down. It may be called again,
// or without a prior init, since each part is tested or reset harmlessly; the destructor relies on
// that.
void RLQManager::uninit() {
  std::unique_lock<std::shared_mutex> lock(coreMutex_);
  if (core_ != nullptr) {
    // An empty sink detaches the settings first, so that they no longer hold a pointer to the core
    // when it is shut down and freed.
    QASettings::instance().attachCore(QASettings::CloudConfigSink());
    core_->shutdown();
    core_.reset();
  }
  // init refuses to run while the switches exist, so clearing them is part of making a new start
  // possible.
  switches_.reset();
}

void RLQManager::setRecordCache(int maxFileSize, int maxFiles) {
  std::shared_lock<std::shared_mutex> lock(coreMutex_);
  if (core_ == nullptr) return;
  QASettings::instance().recordConfigInfo("setRecordCache", "maxFileSize:%d, maxFiles:%d", maxFileSize, maxFiles);
}

std::string RLQManager::getSaveDir() {
  std::shared_lock<std::shared_mutex> lock(coreMutex_);
  return core_ != nullptr ? core_->config().recordDirectory : std::string();
}

std::string RLQManager::getFilePrefix() {
  std::shared_lock<std::shared_mutex> lock(coreMutex_);
  return core_ != nullptr ? core_->config().filePrefix : std::string();
}

void RLQManager::setCloudConfig(const char* json) {
  std::shared_lock<std::shared_mutex> lock(coreMutex_);
  if (core_ == nullptr || json == nullptr) return;
  core_->applyPnConfig(json);
  // The JSON is passed as an argument and not as the format, since a percent sign in it would
  // otherwise be read as a conversion.
  QASettings::instance().recordConfigInfo("setCloudConfig", "%s", json);
}

void RLQManager::upload(int type) {
  std::shared_lock<std::shared_mutex> lock(coreMutex_);
  if (core_ == nullptr) return;
  core_->uploadPn(timingOfType(type));
  QASettings::instance().recordConfigInfo("upload", "%d", type);
}

// A cloud config from the local debug file takes precedence: once it has been applied, the host's
// config is traced as skipped and does not reach the core.
void RLQManager::setRecordCloudConfig(const char* json) {
  std::shared_lock<std::shared_mutex> lock(coreMutex_);
  if (core_ == nullptr || json == nullptr) return;
  if (QASettings::instance().isDebugCloudConfigApplied()) {
    QASettings::instance().recordConfigInfo("setRecordCloudConfig", "%s",
                                            "setting cloud config should skip when local debug config is valid");
    return;
  }
  core_->applyRecordsConfig(json);
  QASettings::instance().recordConfigInfo("setRecordCloudConfig", "%s", json);
}

void RLQManager::uploadRecords(int type) {
  std::shared_lock<std::shared_mutex> lock(coreMutex_);
  if (core_ == nullptr) return;
  core_->uploadTiming(timingOfType(type));
  QASettings::instance().recordConfigInfo("uploadRecords", "%d", type);
}

// The dates go to the core as given, without a check of their order. The size limit keeps the
// default of UploadParams.
void RLQManager::uploadRecordsEx(const char* groupName, uint64_t startDate, uint64_t endDate) {
  if (groupName == nullptr) return;
  std::shared_lock<std::shared_mutex> lock(coreMutex_);
  if (core_ == nullptr) return;
  UploadParams params;
  params.startDate = startDate;
  params.endDate = endDate;
  params.name = groupName;
  core_->uploadParam(params);
  QASettings::instance().recordConfigInfo("uploadRecordsEx", "groupName:%s, sdate:%" PRIu64 ", edate:%" PRIu64,
                                          groupName, startDate, endDate);
}

void RLQManager::uploadRecordsExPush(const char* groupName, int maxSize) {
  if (groupName == nullptr) return;
  std::shared_lock<std::shared_mutex> lock(coreMutex_);
  if (core_ == nullptr) return;
  // Refused before the cast to unsigned, which would turn -1 into 18446744073709551615 and so into
  // a practically unlimited size.
  if (maxSize < 0) {
    innerError("uploadRecordsExPush refused a negative size %d", maxSize);
    return;
  }
  UploadParams params;
  params.maxSize = static_cast<uint64_t>(maxSize);
  params.name = groupName;
  core_->uploadParam(params);
  QASettings::instance().recordConfigInfo("uploadRecordsExPush", "groupName:%s, maxSize:%d", groupName, maxSize);
}

void RLQManager::setZYE(IZye* zye) {
  // The namespace qualifier is needed here and in the three setters below: the plain name would
  // find the member function and call it without end.
  rlq::setZYE(zye);
  QASettings::instance().recordConfigInfo("setZYE", "%p", static_cast<void*>(zye));
}

void RLQManager::setThreadFactory(ThreadFactory* factory) {
  rlq::setThreadFactory(factory);
  QASettings::instance().recordConfigInfo("setThreadFactory", "%p", static_cast<void*>(factory));
}

void RLQManager::setFileFactory(IRecordFileFactory* factory) {
  rlq::setFileFactory(factory);
  QASettings::instance().recordConfigInfo("setFileFactory", "%p", static_cast<void*>(factory));
}

void RLQManager::setService(NetworkService* service) {
  rlq::setService(service);
  QASettings::instance().recordConfigInfo("setService", "%p", static_cast<void*>(service));
}

void RLQManager::setNetEnv(int env) {
  initNetEnv(env);
  QASettings::instance().recordConfigInfo("setNetEnv", "%d", env);
}

// Depends on the switches and not on the core; both are created and cleared under the exclusive
// lock.
void RLQManager::setRLQCloudConfig(const char* json) {
  std::shared_lock<std::shared_mutex> lock(coreMutex_);
  if (switches_ == nullptr || json == nullptr) return;
  switches_->setRLQCloudConfig(json);
  QASettings::instance().recordConfigInfo("setRLQCloudConfig", "%s", json);
}

void RLQManager::addLogHook(ILogHook* hook) {
  if (hook == nullptr) return;
  std::shared_lock<std::shared_mutex> lock(coreMutex_);
  if (core_ == nullptr) return;
  core_->addHook(hook);
  QASettings::instance().recordConfigInfo("addLogHook", "logHook:%p, type:%d", static_cast<void*>(hook),
                                          hook->getType());
}

// The hook's type is read for the trace after the core has dropped it, so the caller must keep the
// object alive until the call returns.
void RLQManager::removeLogHook(ILogHook* hook) {
  if (hook == nullptr) return;
  std::shared_lock<std::shared_mutex> lock(coreMutex_);
  if (core_ == nullptr) return;
  core_->removeHook(hook);
  QASettings::instance().recordConfigInfo("removeLogHook", "by ptr logHook:%p, type:%d", static_cast<void*>(hook),
                                          hook->getType());
}

void RLQManager::removeLogHook(int type) {
  std::shared_lock<std::shared_mutex> lock(coreMutex_);
  if (core_ == nullptr) return;
  core_->removeHooksOfType(type);
  QASettings::instance().recordConfigInfo("removeLogHook", "by type type:%d", type);
}

// The shared lock is held while the core flushes, so an uninit on another thread waits for it to
// finish.
void RLQManager::flush() {
  std::shared_lock<std::shared_mutex> lock(coreMutex_);
  if (core_ != nullptr) core_->flush();
}

// The QA check comes first and needs no core. Without it a mask set here would undo the zero that
// init put in place.
void RLQManager::setRecordGroupMask(uint64_t mask) {
  if (QASettings::instance().shouldCloseEggLog()) {
    innerDebug(
        "QA_SETTING debug config has closed egg log，now this call to the setRecordGroupMask will have no "
        "effect");
    return;
  }
  std::shared_lock<std::shared_mutex> lock(coreMutex_);
  if (core_ == nullptr) return;
  core_->setGroupMask(mask);
  QASettings::instance().recordConfigInfo("setRecordGroupMask", "%" PRIu64, mask);
}

void RLQManager::setCustomGroupMask(uint64_t groupId, bool enable) {
  std::shared_lock<std::shared_mutex> lock(coreMutex_);
  if (core_ == nullptr) return;
  core_->setCustomGroupSwitch(groupId, enable);
  QASettings::instance().recordConfigInfo("setCustomGroupMask", "groupId:%" PRIu64 ", enable:%s", groupId,
                                          switchText(enable));
}

void RLQManager::switchRecordCustomGroup(uint64_t groupId, const char* groupName, bool enable) {
  if (groupName == nullptr) return;
  std::shared_lock<std::shared_mutex> lock(coreMutex_);
  if (core_ == nullptr) return;
  core_->switchCustomGroupName(groupId, groupName, enable);
  QASettings::instance().recordConfigInfo("switchRecordCustomGroup", "groupId:%" PRIu64 ", groupName:%s, enable:%s",
                                          groupId, groupName, switchText(enable));
}

void RLQManager::switchRecordStorage(bool on) {
  std::shared_lock<std::shared_mutex> lock(coreMutex_);
  if (core_ == nullptr) return;
  core_->setStorageSwitch(on);
  QASettings::instance().recordConfigInfo("switchRecordStorage", "%s", switchText(on));
}

void RLQManager::setDevWriteConsole(bool on) {
  std::shared_lock<std::shared_mutex> lock(coreMutex_);
  if (core_ == nullptr) return;
  core_->setConsoleSwitch(on);
  QASettings::instance().recordConfigInfo("setDevWriteConsole", "%s", switchText(on));
}

// Answers with an empty string when the file was written and with an error text otherwise. It
// needs no core; the process goes on using the values it loaded, so getDebugGroupSetting does not
// show the new text.
std::string RLQManager::debugGroupConfig(const char* json) {
  if (json == nullptr || json[0] == '\0') return kEmptyConfigAnswer;
  QASettings::instance().recordConfigInfo("debugGroupConfig", "%s", json);
  return QASettings::instance().updateDebugConfig(kDebugGroupSettingKey, json);
}

std::string RLQManager::getDebugGroupSetting() { return QASettings::instance().getDebugConfig(kDebugGroupSettingKey); }

void RLQManager::setRecordLogLevelMask(uint64_t mask) {
  if (QASettings::instance().shouldCloseEggLog()) {
    innerDebug(
        "QA_SETTING debug config has closed egg log，now this call to the setRecordLogLevelMask will have no "
        "effect");
    return;
  }
  std::shared_lock<std::shared_mutex> lock(coreMutex_);
  if (core_ == nullptr) return;
  // Shifted as in init, so both ways of setting the mask agree: 0x10 from the host becomes 0x2 in
  // the core, while the trace keeps the host's value.
  core_->setLevelMask(mask >> kLevelMaskShift);
  QASettings::instance().recordConfigInfo("setRecordLogLevelMask", "%" PRIu64, mask);
}

uint64_t RLQManager::getRecordLogLevelMask() {
  std::shared_lock<std::shared_mutex> lock(coreMutex_);
  return core_ != nullptr ? core_->levelMask() : 0;
}

}  // namespace rlq
