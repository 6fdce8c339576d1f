/*
 * Turns a configuration, parsed from an XML file or searched as plain text, into a map of resolved
 * directories, and keeps the store paths passed in by the host. Taking a configuration drops the
 * old one, fills namedDirs_ and then has the provider refresh its paths. The offline, second
 * offline and online roots are copied under lock_ and handed to the file-name helper after its
 * release. The online data check runs on its own thread, whose handle goes to another thread for
 * joining, since a thread cannot join itself. lock_ guards the paths and the handle, checkLock_
 * the running flag; where both are held, lock_ comes first.
 */
#include "map_data/paths/path_manager.h"

#include <stdarg.h>
#include <stdio.h>
#include <tinyxml2.h>

#include <utility>

#include "app/thread_service.h"
#include "map_data/base/data_log.h"
#include "map_data/engine/data_registers.h"
#include "map_data/engine/launch_recorder.h"
#include "map_data/online_data/data_provider_interface.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/profile/data_profiler.h"
#include "qtk/file.h"
#include "qtk/host_hooks.h"

namespace veld {

namespace {

constexpr const char* kTagXml = "init.xml";
constexpr const char* kPathTagData = "init.data";
constexpr const char* kDirsElement = "dirs";
// The keys looked up at once in configuration text, in this order.
constexpr const char* kConfigTextKeys[] = {"log", "data", "diff", "res"};
constexpr const char* kDataKey = "data";
constexpr const char* kPrepareStart = "D_data_PathManagerImp_prepareDataPath_start";
constexpr const char* kPrepareEnd = "D_data_PathManagerImp_prepareDataPath_end";
// Level of the host log sink's error lines.
constexpr size_t kPathLogLineBytes = 2048;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

// Null becomes an empty string, so callers may pass an unset path; anything beyond 511 characters
// is dropped from the end.
std::string cut(const char* path) {
  std::string out = orEmpty(path);
  if (out.size() > kPathMaxChars) out.resize(kPathMaxChars);
  return out;
}

// An error line of the configuration: to the data log and to the host's
// application log sink.
void logConfigError(const char* function, int line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

void logConfigError(const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  data_engine::dataVReport(kTagXml, kPathLogLineBytes, function, line, format, args);
  va_end(args);
}

// A macro because __func__ and __LINE__ must expand at the place of the error; inside
// logConfigError they would name the logger itself.
#define CONFIG_ERROR(...) logConfigError(__func__, __LINE__, __VA_ARGS__)

// The whole file, when it can be read and is at most kMaxConfigFileBytes.
bool readConfigFile(const char* path, std::string& text) {
  FILE* f = qtk::OpenFile(path, "rb");
  if (f == nullptr) return false;
  text.clear();
  char buf[4096];
  size_t n = 0;
  bool ok = true;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
    // Tested before the append, so text never grows beyond the limit. A file of exactly 1,048,576
    // bytes passes as 256 full buffers; one more byte makes the next read fail the test.
    if (text.size() + n > static_cast<size_t>(kMaxConfigFileBytes)) {
      ok = false;
      break;
    }
    text.append(buf, n);
  }
  // fread returns 0 both at the end of the file and on an error, so the stream has to be asked,
  // and before it is closed.
  if (ferror(f) != 0) ok = false;
  qtk::CloseFile(f);
  return ok;
}

}  // namespace

// "C:\maps" becomes "C:/maps/". An empty path stays empty instead of turning into "/", which lets
// resolveDataPath still recognise a missing root.
std::string normalizeDataPath(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  if (!out.empty() && out.back() != '/' && out.size() <= kPathSlashLimit) out.push_back('/');
  return out;
}

// With root "/app/files/", "./data/" gives "/app/files/data/" and "../data/" gives "/app/data/".
// The prefix tests rely on normalised input: a bare "." or ".." arrives as "./" or "../" and so
// yields the root or its parent.
std::string resolveDataPath(const std::string& root, const std::string& path) {
  std::string resolved;
  if (path.compare(0, 2, "./") == 0) {
    if (root.empty()) return std::string();
    resolved = root + path.substr(2);
  } else if (path.compare(0, 3, "../") == 0) {
    if (root.empty()) return std::string();
    std::string parent = root;
    while (!parent.empty() && parent.back() == '/') parent.pop_back();
    // Empty here means the root was only slashes; it then acts as its own parent, so "../x/" under
    // "/" gives "/x/".
    if (!parent.empty()) {
      const size_t slash = parent.rfind('/');
      // A one-directory relative root has no parent of its own.
      if (slash == std::string::npos) return std::string();
      parent.resize(slash);
    }
    // Skips only the two dots and keeps the "/" after them, because parent has no trailing slash
    // at this point.
    resolved = parent + path.substr(2);
  } else {
    resolved = path;
  }
  if (resolved.size() > kPathMaxChars) resolved.resize(kPathMaxChars);
  return resolved;
}

// Only the first "<key>" counts: if its value is empty or too long, a later pair is not tried. In
// "<data> ./d </data>" the range 6 to 11 shrinks to 7 to 10, giving "./d". value is written only
// on success.
bool findConfigValue(const std::string& text, const std::string& key, std::string& value) {
  if (key.empty()) return false;
  const std::string open = "<" + key + ">";
  const std::string close = "</" + key + ">";
  const size_t start = text.find(open);
  if (start == std::string::npos) return false;
  size_t begin = start + open.size();
  size_t end = text.find(close, begin);
  if (end == std::string::npos) return false;
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  // A value that passes has at most 510 characters, so the "/" added by normalizeDataPath still
  // fits within 511.
  if (end == begin || end - begin >= kPathMaxChars) return false;
  value = text.substr(begin, end - begin);
  return true;
}

// Joins and releases the data file check thread on another thread than its
// own; deletes itself after it ran or was discarded.
class PathManagerImp::ReleaseThreadTask : public orvo_app::IWorkHandler {
 public:
  explicit ReleaseThreadTask(std::unique_ptr<orvo_app::PlainThread> thread) : thread_(std::move(thread)) {}
  void run(orvo_app::WorkItem* /*item*/) override { release(); }
  void discard(orvo_app::WorkItem* /*item*/) override { release(); }
  // Takes the handle back out of a task that was not posted, so that destroying the task joins
  // nothing.
  std::unique_ptr<orvo_app::PlainThread> take() { return std::move(thread_); }

 private:
  void release() {
    // Blocks until the check thread has ended, so this must run on a different thread. It needs no
    // lock of PathManagerImp, which lets the check thread finish meanwhile.
    thread_.reset();  // joins
    delete this;
  }

  std::unique_ptr<orvo_app::PlainThread> thread_;
};

PathManagerImp::PathManagerImp(IDataProvider* provider) : provider_(provider) {
  DBL_LOG(data_engine::kDataLogInfo, kPathTagData, "PathManagerImp create.");
}

// The wait comes first because the check body uses this object and may still move the handle. What
// is left in checkThread_ afterwards is a handle that could not be passed on; it is joined outside
// lock_.
PathManagerImp::~PathManagerImp() {
  waitForFileCheck();
  std::unique_ptr<orvo_app::PlainThread> thread;
  {
    qtk::AutoLock guard(lock_);
    thread = std::move(checkThread_);
  }
  thread.reset();  // joins a thread whose handle was not handed on
  resetPath();
}

// Only swaps the pointer: roots set earlier are not sent to the new helper. setOnlinePath(nullptr)
// sends the stored online root again; the offline roots need a new call with a path.
void PathManagerImp::setFileNameHelper(DataURFileNameHelper* helper) { helper_.store(helper); }

void PathManagerImp::resetPath() {
  {
    qtk::AutoLock guard(lock_);
    // Dropped together with the directories under one lock; otherwise getPath could refill
    // namedDirs_ from the old text. rootPath_ and the store paths stay.
    configText_.reset();
    namedDirs_.clear();
  }
  DBL_LOG(data_engine::kDataLogInfo, kPathTagData, "PathManagerImp destroy.");
}

bool PathManagerImp::setConfigFile(const char* rootPath, const char* cfgPath) {
  if (rootPath == nullptr || cfgPath == nullptr || cfgPath[0] == '\0') {
    CONFIG_ERROR("rootPath or cfgPath is null");
    return false;
  }
  DBL_LOG(data_engine::kDataLogDebug, kTagXml, "setConfigFile: rootPath=%s, cfgPath=%s", rootPath, cfgPath);
  resetPath();
  if (qtk::IsDirectory(cfgPath)) {
    CONFIG_ERROR("%s is a directory", cfgPath);
    return false;
  }
  // Only logged; the load below then fails when it cannot open the file.
  if (!qtk::PathExists(cfgPath)) DBL_LOG(data_engine::kDataLogInfo, kTagXml, "%s not exist", cfgPath);
  const bool ok = loadConfigFile(rootPath, cfgPath);
  if (ok) {
    DBL_LOG(data_engine::kDataLogInfo, kTagXml, "setConfigFile:cfg_SetConfigFile st:%d", 1);
    // Called without lock_ held, which leaves the provider free to read the new paths through the
    // getters.
    prepareDataPath();
  } else {
    DBL_LOG(data_engine::kDataLogInfo, kTagXml, "cfg_SetConfigFile failed, root:%s, cfg:%s", rootPath, cfgPath);
  }
  return ok;
}

bool PathManagerImp::loadConfigFile(const char* rootPath, const char* cfgPath) {
  std::string text;
  tinyxml2::XMLDocument doc;
  if (!readConfigFile(cfgPath, text) || doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
    CONFIG_ERROR("xml loadFile %s fail", cfgPath);
    return false;
  }
  return parseConfig(rootPath, doc);
}

bool PathManagerImp::parseConfig(const char* rootPath, const tinyxml2::XMLDocument& doc) {
  {
    qtk::AutoLock guard(lock_);
    // Set before the document is checked, so a document without "dirs" still replaces the root
    // path.
    rootPath_ = normalizeDataPath(cut(rootPath));
  }
  const tinyxml2::XMLElement* root = doc.RootElement();
  if (root == nullptr) {
    DBL_LOG(data_engine::kDataLogInfo, kTagXml, "doc->RootElement() == NULL");
    return false;
  }
  const tinyxml2::XMLElement* dirs = root->FirstChildElement(kDirsElement);
  if (dirs == nullptr) {
    DBL_LOG(data_engine::kDataLogInfo, kTagXml, "root->FirstChild(\"dirs\") == NULL");
    return false;
  }
  qtk::AutoLock guard(lock_);
  for (const tinyxml2::XMLElement* dir = dirs->FirstChildElement(); dir != nullptr; dir = dir->NextSiblingElement()) {
    const char* text = dir->GetText();
    // GetText gives null for an element that does not start with text, such as one holding only a
    // child element.
    if (text == nullptr || text[0] == '\0') continue;
    const std::string value = text;
    // 510 characters is the longest text that can still take its "/" without being cut.
    if (value.size() > kPathSlashLimit) continue;
    const std::string resolved = resolveDataPath(rootPath_, normalizeDataPath(value));
    if (resolved.empty()) continue;
    namedDirs_[dir->Name()] = resolved;
  }
  // True even when no entry was usable; unlike the text form, a document needs no data path to be
  // accepted.
  return true;
}

bool PathManagerImp::setConfigData(const char* rootPath, const char* cfgData) {
  DBL_LOG(data_engine::kDataLogDebug, kTagXml, "setConfigData: rootPath=%s, cfgData=%s", orEmpty(rootPath),
          orEmpty(cfgData));
  resetPath();
  const bool ok = takeConfigText(rootPath, cfgData);
  DBL_LOG(data_engine::kDataLogInfo, kTagXml, "cfg_SetConfigMem ret:%d", ok ? 1 : 0);
  if (!ok) {
    // Keys of a configuration without a data path are not kept.
    resetPath();
    return false;
  }
  DBL_LOG(data_engine::kDataLogDebug, kTagXml, "setConfigData:cfg_SetConfigMem succeed");
  prepareDataPath();
  return true;
}

// Resolves the four known keys at once and keeps the text so that getPath can look up others
// later. Success depends on the resolved data path: with a null root, "./d" resolves to nothing
// and fails, while "/d" gives "/d/" and succeeds.
bool PathManagerImp::takeConfigText(const char* rootPath, const char* cfgData) {
  if (cfgData == nullptr) return false;
  qtk::AutoLock guard(lock_);
  configText_ = std::make_unique<std::string>(cfgData);
  rootPath_ = normalizeDataPath(cut(rootPath));
  bool hasData = false;
  for (const char* key : kConfigTextKeys) {
    std::string value;
    if (!findConfigValue(*configText_, key, value)) continue;
    const std::string resolved = resolveDataPath(rootPath_, normalizeDataPath(value));
    if (resolved.empty()) continue;
    namedDirs_[key] = resolved;
    // Converted to a string so that the characters are compared and not the pointers.
    if (std::string(key) == kDataKey) hasData = true;
  }
  return hasData;
}

bool PathManagerImp::prepareDataPath() {
  data_engine::recordLaunchMilestone(kPrepareStart);
  DBL_LOG(data_engine::kDataLogInfo, kPathTagData, "prepareDataPath");
  if (provider_ != nullptr) provider_->refreshPath();
  data_engine::recordLaunchMilestone(kPrepareEnd);
  return true;
}

std::string PathManagerImp::getRootPath() const {
  qtk::AutoLock guard(lock_);
  return rootPath_;
}

std::string PathManagerImp::getPath(const char* key) {
  if (key == nullptr || key[0] == '\0') return std::string();
  qtk::AutoLock guard(lock_);
  auto it = namedDirs_.find(key);
  if (it != namedDirs_.end()) return it->second;
  // Text is kept only by takeConfigText; after a document, namedDirs_ already holds every usable
  // key and an unknown one ends here.
  if (!configText_) return std::string();
  std::string value;
  if (!findConfigValue(*configText_, key, value)) return std::string();
  const std::string resolved = resolveDataPath(rootPath_, normalizeDataPath(value));
  if (resolved.empty()) return std::string();
  // Remembered for later calls; a key that is absent or cannot be resolved is not, and is searched
  // for again each time.
  namedDirs_[key] = resolved;
  return resolved;
}

void PathManagerImp::setOfflinePath(const char* path) {
  std::string stored;
  if (path != nullptr) {
    DBL_LOG(data_engine::kDataLogDebug, kPathTagData, "setOfflinePath: offlinePath=%s", path);
    qtk::AutoLock guard(lock_);
    offlinePath_ = cut(path);
    stored = offlinePath_;
  } else {
    DBL_LOG(data_engine::kDataLogDebug, kPathTagData, "offlinePath=NULL");
  }
  DataURFileNameHelper* helper = helper_.load();
  // The cut copy is forwarded, so the helper's root matches what getOfflinePath returns. A null
  // path changes neither.
  if (helper != nullptr && path != nullptr) helper->setOfflineRoot(stored.c_str());
}

void PathManagerImp::setOnlinePath(const char* path) {
  std::string stored;
  {
    if (path != nullptr) {
      DBL_LOG(data_engine::kDataLogDebug, kPathTagData, "setOnlinePath: onlinePath=%s", path);
    } else {
      DBL_LOG(data_engine::kDataLogDebug, kPathTagData, "onlinePath=NULL");
    }
    qtk::AutoLock guard(lock_);
    if (path != nullptr) {
      // Set by any non-null path, even an empty one, so it tells "set to empty" apart from "never
      // set".
      onlinePathSet_ = true;
      onlinePath_ = cut(path);
    }
    stored = onlinePath_;
  }
  if (DataURFileNameHelper* helper = helper_.load()) helper->setOnlineRoot(stored.c_str());
  if (provider_ != nullptr && provider_->getDataSource() == DATA_SOURCE_SD) startFileCheck();
}

void PathManagerImp::startFileCheck() {
  orvo_app::ThreadService* factory = data_engine::getDataThreadFactory();
  if (factory == nullptr) return;
  qtk::AutoLock guard(lock_);
  // A handle still here belongs to a check that runs or could not be handed on; replacing it would
  // join that thread while lock_ is held.
  if (checkThread_) return;
  {
    std::lock_guard<std::mutex> check(checkLock_);
    if (checkRunning_) return;  // a check still runs; its handle is on its way out
    // Set before the thread starts, not in its body; otherwise waitForFileCheck could return
    // before the body has begun and the object could be destroyed under it.
    checkRunning_ = true;
  }
  checkThread_ = factory->createThread(kFileCheckThreadName, kFileCheckThreadPriority);
  // Started under the lock: the body reads the handle only after this.
  checkThread_->start(&PathManagerImp::runFileCheck, this);
}

void PathManagerImp::runFileCheck(void* self) { static_cast<PathManagerImp*>(self)->Run(); }

void PathManagerImp::Run() {
  {
    qtk::AutoLock guard(lock_);
    DBL_LOG(data_engine::kDataLogInfo, kPathTagData, "run thread=%p", static_cast<void*>(checkThread_.get()));
  }
  // The check runs without lock_, so path getters and setters are not held up by it. The provider
  // must stay alive until waitForFileCheck returns.
  if (provider_ != nullptr) {
    provider_->checkAndRemoveLargeOnlineData();
    if (data_profiler::DataProfiler* profiler = data_profiler::getDataProfiler()) profiler->checkAndUpload();
  }
  {
    qtk::AutoLock guard(lock_);
    DBL_LOG(data_engine::kDataLogInfo, kPathTagData, "start destory thread=%p", static_cast<void*>(checkThread_.get()));
    orvo_app::ThreadService* factory = data_engine::getDataThreadFactory();
    orvo_app::MessageThread* releaser = factory != nullptr ? factory->namedThread(kFileCheckReleaseThread) : nullptr;
    if (!checkThread_) {
      // Nothing to hand on.
    } else if (factory == nullptr) {
      DBL_LOG(data_engine::kDataLogInfo, kPathTagData, "2.no destory data_file_check thread");
    } else if (releaser == nullptr) {
      DBL_LOG(data_engine::kDataLogInfo, kPathTagData, "1.no destory data_file_check thread");
    } else {
      DBL_LOG(data_engine::kDataLogInfo, kPathTagData, "excute destory thread=%p",
              static_cast<void*>(checkThread_.get()));
      auto task = std::make_unique<ReleaseThreadTask>(std::move(checkThread_));
      if (releaser->post(task.get())) {
        // An accepted task deletes itself after its run or discard, so the unique_ptr must let go
        // or it would be deleted twice.
        task.release();  // the releasing thread owns it now
      } else {
        checkThread_ = task->take();  // joined by the destructor
      }
    }
  }
  // The last use of this object on this thread.
  std::lock_guard<std::mutex> check(checkLock_);
  checkRunning_ = false;
  // Notified while checkLock_ is held: a waiting destructor cannot go on to destroy the condition
  // variable before this call is done.
  checkDone_.notify_all();
}

void PathManagerImp::waitForFileCheck() {
  std::unique_lock<std::mutex> check(checkLock_);
  // Returns at once when no check was started. It covers the body only; the thread itself may
  // still be ending and is joined separately.
  checkDone_.wait(check, [this] { return !checkRunning_; });
}

std::string PathManagerImp::getOnlinePath() const {
  qtk::AutoLock guard(lock_);
  return onlinePath_;
}

bool PathManagerImp::onlinePathSet() const {
  qtk::AutoLock guard(lock_);
  return onlinePathSet_;
}

void PathManagerImp::setSecondOfflinePath(const char* path) {
  if (path == nullptr) return;
  std::string stored;
  {
    qtk::AutoLock guard(lock_);
    secondOfflinePath_ = cut(path);
    stored = secondOfflinePath_;
  }
  if (DataURFileNameHelper* helper = helper_.load()) helper->setSecondOfflineRoot(stored.c_str());
}

bool PathManagerImp::setSourceOnlinePath(const char* path) {
  DataURFileNameHelper* helper = helper_.load();
  if (path == nullptr || path[0] == '\0' || helper == nullptr) return false;
  // Passed on at full length, without the cut to 511 characters that the stored roots get.
  helper->setSourceOnlineRoot(path);
  return true;
}

void PathManagerImp::setDebugPath(const char* path) {
  qtk::AutoLock guard(lock_);
  // Null keeps the earlier path and only logs it. The debug path is stored here and not sent to
  // the helper.
  if (path != nullptr) debugPath_ = cut(path);
  DBL_LOG(data_engine::kDataLogDebug, kPathTagData, "sdDebugPath:%s", debugPath_.c_str());
}

std::string PathManagerImp::getOfflinePath() const {
  qtk::AutoLock guard(lock_);
  return offlinePath_;
}

std::string PathManagerImp::getSecondOfflinePath() const {
  qtk::AutoLock guard(lock_);
  return secondOfflinePath_;
}

std::string PathManagerImp::getDebugPath() const {
  qtk::AutoLock guard(lock_);
  return debugPath_;
}

}  // namespace veld
