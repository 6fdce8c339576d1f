/*
 * Loads a local debug config file, keeps each member as JSON text and answers from it which normal
 * settings a QA run overrides. It also writes a trace of configuration calls and copies of uploads
 * below the same directory. loadConfig has to come first, since it sets the paths, and it does so
 * only in a main process. The qaSetting member is parsed once, at the first query, while
 * loadDebugGroupSetting reads the group limits and expects the core's sink to be attached. mutex_
 * guards the settings and traceMutex_ the trace; recordConfigInfo may take both, so it must not be
 * called with mutex_ held.
 */
#include "telemetry/rlq_qa_settings.h"

#include <cjson/cJSON.h>
#include <dirent.h>
#include <errno.h>
#include <stdarg.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "qtk_serialize/json_tree.h"
#include "telemetry/rlq_build_settings.h"
#include "telemetry/rlq_inner_log.h"
#include "telemetry/rlq_json.h"
#include "telemetry/rlq_util.h"

namespace rlq {

namespace {

// Longest process command line read.
constexpr size_t kCmdlineMaxBytes = 4096;
constexpr unsigned kMiBShift = 20;
constexpr uint8_t kLogModuleMask = 0xFF;

// Reads at most `limit` bytes of a file; false when it cannot be opened or
// is longer.
bool readFile(const std::string& path, size_t limit, std::string* out) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::string text;
  char buffer[4096];
  size_t n;
  bool ok = true;
  while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) {
    // Tested before appending, so the text never grows past the limit; a file of exactly that
    // length is still accepted.
    if (text.size() + n > limit) {
      ok = false;
      break;
    }
    text.append(buffer, n);
  }
  fclose(file);
  // The caller's string changes only on success, so a file that is too long leaves no partial text
  // behind.
  if (ok) out->swap(text);
  return ok;
}

// The arguments in this file are separated by NULs, so reading it as a C string gives only the
// first, the process name. An unreadable file gives an empty name, which isMainProcess treats as
// no match.
std::string processName() {
  char path[64];
  snprintf(path, sizeof(path), "/proc/%d/cmdline", static_cast<int>(getpid()));
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return std::string();
  char buffer[kCmdlineMaxBytes];
  // One byte is left free for the terminator, which the file need not supply within the part that
  // is read.
  const size_t n = fread(buffer, 1, sizeof(buffer) - 1, file);
  fclose(file);
  buffer[n] = '\0';
  return std::string(buffer);  // up to the first NUL
}

std::string printJson(const cJSON* node) {
  char* text = Serialize::JsonPrint(node, false);
  if (text == nullptr) return std::string();
  std::string out = text;
  // The printed text belongs to the JSON library and goes back to it once it has been copied.
  Serialize::JsonFreeText(text);
  return out;
}

// Keeps the newest `keep` regular files of a directory (by modification
// time, then name) and deletes the others.
void pruneDirectory(const std::string& dir, size_t keep) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::pair<std::pair<int64_t, std::string>, std::string>> files;
  while (const struct dirent* entry = readdir(d)) {
    const std::string path = dir + "/" + entry->d_name;
    struct stat st;
    // lstat does not follow symbolic links, so links are skipped like directories: they neither
    // count towards the limit nor get deleted.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Nanoseconds are included so that files written within the same second still sort by age.
    const int64_t mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    files.push_back({{mtime, entry->d_name}, path});
  }
  closedir(d);
  if (files.size() <= keep) return;
  std::sort(files.begin(), files.end());
  // Sorted oldest first, so the files at the front go: with 12 files and a keep of 9, indices 0 to
  // 2 are deleted. Callers pass their maximum minus one, which leaves room for the file they are
  // about to create.
  for (size_t i = 0; i + keep < files.size(); ++i) unlink(files[i].second.c_str());
}

// A JSON number that is a 32-bit value of at least 0; 0 otherwise.
int32_t readCount(const cJSON* node) {
  if (!jsonIsNumber(node)) return 0;
  const int64_t value = jsonInteger(node);
  if (value < 0) return 0;
  // A larger value is clamped and not dropped: 3000000000 becomes 2147483647.
  return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// Only a literal true counts; a missing member, the number 1 or the text "true" reads as false.
bool readBool(const cJSON* node) { return node != nullptr && cJSON_IsTrue(node); }

}  // namespace

QASettings& QASettings::instance() {
  static QASettings settings;
  return settings;
}

QASettings::QASettings() : mainName_(kMainPackageName), sisterName_(kSisterPackageName) {}

QASettings::~QASettings() {
  // The trace stays open between calls and is closed only here.
  if (traceFile_ != nullptr) fclose(traceFile_);
}

void QASettings::setMainProcessNames(std::string main, std::string sister) {
  std::lock_guard<std::mutex> lock(mutex_);
  mainName_ = std::move(main);
  sisterName_ = std::move(sister);
}

// An empty sink detaches the core; updateCloudConfigForDebug then skips the delivery.
void QASettings::attachCore(CloudConfigSink sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  core_ = std::move(sink);
}

// Takes no lock although it reads the two names, because loadConfig calls it with mutex_ already
// held.
bool QASettings::isMainProcess() const {
  const std::string name = processName();
  return !name.empty() && (name == mainName_ || name == sisterName_);
}

// In a process that is not a main one the paths stay unset, so no debug file is read and no trace
// is written. The lock ends before the file is loaded, since the loader takes the same
// non-recursive mutex.
void QASettings::loadConfig(const std::string& qaDir, const std::string& version) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!isMainProcess()) {
      innerDebug("QA_SETTING loadConfig do nothing if not main process");
      return;
    }
    qaDir_ = qaDir;
    version_ = version;
    debugConfigPath_ = qaDir + "/" + kDebugConfigFileName;
    innerDebug("QA_SETTING debug config file path is:%s", debugConfigPath_.c_str());
  }
  loadDebugConfigFromFile();
}

void QASettings::loadDebugConfigFromFile() {
  std::string content;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Values that were already loaded are kept, so a later loadConfig does not replace them with
    // newer file content.
    if (!debugConfig_.empty() || debugConfigPath_.empty()) return;
    if (!readFile(debugConfigPath_, kMaxDebugConfigBytes, &content) || content.empty()) return;
    innerDebug("QA_SETTING debug config file, content is:%s", content.c_str());
    const JsonTree tree = parseJson(content);
    if (!tree) return;
    for (const cJSON* member = jsonFirstChild(tree.get()); member != nullptr; member = jsonNext(member)) {
      const char* name = jsonKey(member);
      if (name == nullptr) continue;
      // Members are kept as printed JSON and parsed again when used, so a string value still
      // carries its quotes.
      debugConfig_.emplace(name, printJson(member));  // the first of a name wins
    }
  }
  // Called after the lock is released, because opening the trace needs mutex_ to read the
  // directory.
  recordConfigInfo("loadDebugConfigFromFile", "%s", content.c_str());
}

// Expects mutex_ to be held. The flag is set before the lookup, so a missing or malformed member
// is remembered as well and not searched for again; the config therefore has to be loaded before
// the first query.
void QASettings::parseQASettingLocked() {
  if (qaSettingParsed_) return;
  qaSettingParsed_ = true;
  const auto found = debugConfig_.find("qaSetting");
  if (found == debugConfig_.end()) return;
  const JsonTree tree = parseJson(found->second);
  if (!jsonIsObject(tree.get())) return;
  // Any JSON object makes the setting valid, even an empty one; members that are absent keep the
  // record's defaults.
  hasQASetting_ = true;
  QASettingRecord record;
  const cJSON* root = tree.get();
  if (const char* cloud = jsonText(jsonMember(root, "cloudConfig"))) record.cloudConfig = cloud;
  const cJSON* network = jsonMember(root, "network");
  if (jsonIsNumber(network)) {
    const int64_t value = jsonInteger(network);
    if (value == kQANetworkOffline || value == kQANetworkWifi || value == kQANetworkMobile) {
      record.network = static_cast<uint8_t>(value);
    } else {
      innerDebug("QA_SETTING set network:%lld", static_cast<long long>(value));
      // A number outside the known values is taken as Wi-Fi, whereas a missing or non-numeric
      // member leaves the default.
      record.network = kQANetworkWifi;
    }
  }
  record.isWriteDownUploadInfo = readBool(jsonMember(root, "isWriteDownUploadInfo"));
  record.shouldCloseEggLog = readBool(jsonMember(root, "shouldCloseEggLog"));
  const cJSON* module = jsonMember(root, "whichLogModule");
  // Only the low eight bits are kept: 261 becomes 5.
  if (jsonIsNumber(module)) record.whichLogModule = static_cast<uint8_t>(jsonInteger(module) & kLogModuleMask);
  record.maxFileCount = readCount(jsonMember(root, "maxFileCount"));
  record.maxFileSize = readCount(jsonMember(root, "maxFileSize"));
  qaSetting_ = record;
}

// Hands out a copy, so callers work with the record after the lock is gone.
bool QASettings::getQASetting(QASettingRecord* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  parseQASettingLocked();
  if (!hasQASetting_) return false;
  innerDebug("QA_SETTING getQASetting network:%d", qaSetting_.network);
  if (out != nullptr) *out = qaSetting_;
  return true;
}

uint8_t QASettings::getQANetwork() {
  QASettingRecord record;
  return getQASetting(&record) ? record.network : kQANetworkNone;
}

bool QASettings::shouldCloseEggLog() {
  QASettingRecord record;
  return getQASetting(&record) && record.shouldCloseEggLog;
}

// Size and count are valid only together: a zero in either, which is also how a missing or
// negative number reads, refuses both and leaves the outputs untouched. The size stays in KiB, and
// RLQManager::init converts it.
bool QASettings::getMaxFileSizeAndCount(int64_t* sizeKiB, int64_t* count) {
  QASettingRecord record;
  if (!getQASetting(&record)) {
    innerDebug("QA_SETTING qa setting is not valid");
    return false;
  }
  if (record.maxFileCount == 0 || record.maxFileSize == 0) {
    innerDebug("QA_SETTING getMaxFileSizeAndCount maxFileCount or maxFileSize is zero");
    return false;
  }
  innerDebug("QA_SETTING getMaxFileSizeAndCount maxFileCount:%d, maxFileSize:%d ", record.maxFileCount,
             record.maxFileSize);
  if (sizeKiB != nullptr) *sizeKiB = record.maxFileSize;
  if (count != nullptr) *count = record.maxFileCount;
  return true;
}

// Hands a cloud config from the debug file to the core, if one is attached, and switches on upload
// copies if asked to. mutex_ is taken only for short steps, because getQASetting and
// recordConfigInfo lock it themselves.
void QASettings::updateCloudConfigForDebug() {
  QASettingRecord record;
  if (!getQASetting(&record)) return;
  CloudConfigSink core;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The sink is copied so that it can run without mutex_; if the core called back into these
    // settings under the lock, the thread would block on itself.
    core = core_;
  }
  if (!record.cloudConfig.empty() && core) {
    innerDebug("QA_SETTING debug config file, contains cloud config, which is:%s", record.cloudConfig.c_str());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Set before the delivery; from then on RLQManager::setRecordCloudConfig turns the host's
      // config away.
      debugCloudConfigApplied_ = true;
    }
    recordConfigInfo("updateCloudConfigForDebug", "%s", record.cloudConfig.c_str());
    core(record.cloudConfig);
  }
  if (record.isWriteDownUploadInfo) {
    innerDebug("QA_SETTING debug config file open write upload content down");
    uploadCopies_.store(true);
  }
}

void QASettings::loadDebugGroupSetting() {
  // Runs before the lock is taken, since it locks the same mutex itself.
  updateCloudConfigForDebug();
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = debugConfig_.find("debugGroupSetting");
  if (found == debugConfig_.end()) return;
  // Set as soon as the member exists, even if it is not an array; lookups by group name then
  // simply find no entry.
  hasDebugGroupSetting_ = true;
  innerDebug("rlq_dev group setting is valid");
  const JsonTree tree = parseJson(found->second);
  if (!jsonIsArray(tree.get())) return;
  for (const cJSON* element = jsonFirstChild(tree.get()); element != nullptr; element = jsonNext(element)) {
    const char* name = jsonText(jsonMember(element, "groupName"));
    if (name == nullptr) continue;
    const int64_t mib = jsonInteger(jsonMember(element, "maxFileSize"));
    const int64_t files = jsonInteger(jsonMember(element, "maxFileCount"));
    // Refused here because the casts to unsigned below would turn a negative limit into a huge
    // one. Zero is accepted.
    if (mib < 0 || files < 0) {
      innerError("QA_SETTING groupName:%s, negative limits refused", name);
      continue;
    }
    // 64-bit bytes, clamped where the shift would overflow.
    const uint64_t maxShift = UINT64_MAX >> kMiBShift;
    const uint64_t bytes = static_cast<uint64_t>(mib) > maxShift ? UINT64_MAX : static_cast<uint64_t>(mib) << kMiBShift;
    // The first entry for a group wins; a later one with the same name changes nothing and is not
    // logged.
    if (debugGroups_.emplace(name, std::make_pair(bytes, static_cast<uint64_t>(files))).second) {
      innerDebug("QA_SETTING groupName:%s, maxSize:%llu, maxCount:%lld", name, static_cast<unsigned long long>(bytes),
                 static_cast<long long>(files));
    }
  }
}

bool QASettings::isDebugCloudConfigApplied() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return debugCloudConfigApplied_;
}

bool QASettings::hasDebugGroupSetting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hasDebugGroupSetting_;
}

// The outputs are written only when the group has an entry, and either pointer may be null.
bool QASettings::getDebugGroupLimits(const std::string& name, uint64_t* maxSize, uint64_t* maxCount) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!hasDebugGroupSetting_) return false;
  const auto found = debugGroups_.find(name);
  if (found == debugGroups_.end()) return false;
  if (maxSize != nullptr) *maxSize = found->second.first;
  if (maxCount != nullptr) *maxCount = found->second.second;
  return true;
}

std::string QASettings::getDebugConfig(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (name.empty()) return std::string();
  const auto found = debugConfig_.find(name);
  if (found == debugConfig_.end()) return std::string();
  // Parsed and printed once more, so the caller gets normalised JSON, or an empty string if the
  // stored text does not parse.
  const JsonTree tree = parseJson(found->second);
  return tree ? printJson(tree.get()) : std::string();
}

// Rewrites the whole debug file with one member replaced and returns an empty string on success,
// an error text otherwise. The loaded values in debugConfig_ are left alone, so the running
// process does not pick up the change. mutex_ is held to the end, which keeps two updates from
// mixing their files.
std::string QASettings::updateDebugConfig(const std::string& name, const std::string& json) {
  if (name.empty()) return "key is empty";
  if (json.empty()) return "json is empty";
  std::lock_guard<std::mutex> lock(mutex_);
  // Each update builds on the file as the last update left it (the loaded
  // values, before the first), so a second update never undoes the first.
  if (!rewritten_) {
    pendingConfig_ = debugConfig_;
    rewritten_ = true;
  }
  // Works on a copy, so that a failed write leaves pendingConfig_ as it was.
  std::map<std::string, std::string> copy = pendingConfig_;
  const std::string path = debugConfigPath_;
  copy[name] = json;
  JsonTree root(cJSON_CreateObject());
  if (!root) return "nothing to update";
  for (const auto& member : copy) {
    cJSON* value = Serialize::JsonParse(member.second.c_str());
    if (value == nullptr) continue;
    // A successful add passes ownership of the value to the root; after a failed one it has to be
    // freed here.
    if (!Serialize::JsonAdd(root.get(), member.first.c_str(), value)) cJSON_Delete(value);
  }
  if (jsonFirstChild(root.get()) == nullptr) return "nothing to update";
  const std::string text = printJson(root.get()) + "\n";
  // The path is empty when loadConfig has not run or the process is not a main one; the caller
  // then gets the same answer as for a failed open.
  FILE* file = path.empty() ? nullptr : fopen(path.c_str(), "wb");
  if (file == nullptr) return "please make sure you have correct permission to write";
  const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
  // Buffered data may reach the file only at fclose, so its result counts as much as that of
  // fwrite.
  if (fclose(file) != 0 || !written) return "please make sure you have correct permission to write";
  pendingConfig_.swap(copy);
  return std::string();
}

// Expects traceMutex_ to be held and takes mutex_ inside it, the only order in which the two may
// be nested. Once built, the path is kept. Without a directory nothing is kept, so a later call
// can succeed after loadConfig.
std::string QASettings::traceFilePathLocked() {
  if (!tracePath_.empty()) return tracePath_;
  std::string qaDir;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    qaDir = qaDir_;
  }
  if (qaDir.empty()) {
    innerDebug("QA_SETTING rlq base dir is empty");
    return std::string();
  }
  if (traceStart_.empty()) traceStart_ = formatCompactTime(nowMicroseconds());
  const std::string dir = qaDir + "/" + kTraceDirName;
  makeDirectories(dir);
  pruneDirectory(dir, kMaxTraceFiles - 1);
  // The process id and start time keep the traces of different runs apart.
  tracePath_ = dir + "/p" + std::to_string(getpid()) + "_t" + traceStart_ + ".txt";
  innerDebug("recordConfigInfo file::%s", tracePath_.c_str());
  return tracePath_;
}

// Writes one numbered line; as the third line, upload(1) gives [3], the time in microseconds,
// [upload] and then 1. The file is opened at the first call that finds a directory, and a failed
// open is tried again at the next call. Lines from earlier calls are dropped.
void QASettings::recordConfigInfo(const char* tag, const char* fmt, ...) {
  std::lock_guard<std::mutex> lock(traceMutex_);
  if (traceFile_ == nullptr) {
    const std::string path = traceFilePathLocked();
    if (path.empty()) return;
    traceFile_ = fopen(path.c_str(), "w");
    if (traceFile_ == nullptr) {
      innerError("Failed to open file %s", path.c_str());
      return;
    }
    // Line buffering hands each finished line to the system at once, so it survives an abort. The
    // mode has to be set before the first write to the stream.
    setvbuf(traceFile_, nullptr, _IOLBF, 0);
  }
  // Checked before writing, so the last line is still written whole and may pass the limit.
  // Dropped lines use up no sequence number.
  if (ftell(traceFile_) >= kMaxTraceFileBytes) return;
  const uint64_t sequence = ++traceSequence_;
  fprintf(traceFile_, "[%llu][%lld][%s]", static_cast<unsigned long long>(sequence),
          static_cast<long long>(nowMicroseconds()), tag != nullptr ? tag : "");
  va_list args;
  va_start(args, fmt);
  vfprintf(traceFile_, fmt, args);
  va_end(args);
  fputc('\n', traceFile_);
}

void QASettings::writeUploadCopy(const std::string& requestId, const std::string& filePath,
                                 const std::string& content) {
  // Nothing is written unless developer files are built in and the debug file asked for copies,
  // which updateCloudConfigForDebug records in the flag.
  if (!kDeveloperFilesEnabled || !uploadCopies_.load() || requestId.empty()) return;
  std::string qaDir;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    qaDir = qaDir_;
  }
  if (qaDir.empty()) {
    innerError("base dir is not set yet");
    return;
  }
  // Checked before the directory is created or pruned, so a refused id costs no older copy.
  if (!isValidRecordName(requestId)) return;  // the id names a file
  const std::string dir = qaDir + "/" + kUploadCopyDirName;
  makeDirectories(dir);
  pruneDirectory(dir, kMaxUploadCopies - 1);
  // The time in front has a resolution of one second; a second copy with the same id within that
  // second replaces the first.
  const std::string path = dir + "/" + std::to_string(static_cast<long long>(time(nullptr))) + "_" + requestId + ".txt";
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) {
    innerError("UPLOADER can't open file: %s, err=%d", path.c_str(), errno);
    return;
  }
  const std::string text = "file path:\n" + filePath + "\nupload content:\n" + content + "\n";
  const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
  if (fclose(file) != 0 || !written) innerError("UPLOADER can't write file: size=%zu, err=%d", text.size(), errno);
}

}  // namespace rlq
