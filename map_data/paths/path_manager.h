// The path configuration of a data provider: the root path of its data and
// the named directories of its configuration (data, res, log, diff and any
// other key), and the offline, online, second offline, source-online and
// debug paths the host passes in. The store roots go on to the provider's
// file-name helper; once a configuration is taken the provider refreshes
// its paths. For the standard data source, the first online path starts
// the one-shot thread "data_file_check" that checks the data on disk.
//
// Configuration document (a file): XML; the root element may have any name,
// only its first child element "dirs" is read. Every element child of
// "dirs" names one directory: the tag is the key, the text the path.
// Elements without text or with a text longer than 510 characters are
// skipped; a key given twice keeps the later value. Files larger than
// 1 MiB are refused.
//
// Configuration text (in memory) is not parsed as XML: a key's value is the
// text between "<key>" and the next "</key>" after it, spaces and tabs
// around it trimmed; an empty value or one of 511 characters or more counts
// as absent.
//
// Paths: every path is normalised first (backslashes become "/", a "/" is
// appended to a path of at most 510 characters that does not end in one).
// "./x" is relative to the root path, "../x" to the root's parent; any
// other path is taken as it is. Without a root path (or without a parent
// for "../") a relative "./" or "../" path resolves to nothing, never
// against the current directory. Paths are cut at 511 characters.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "qtk/lock.h"

namespace orvo_app {
class PlainThread;
}

namespace tinyxml2 {
class XMLDocument;
}

namespace veld {

class DataURFileNameHelper;
class IDataProvider;

constexpr size_t kPathBufferBytes = 512;
constexpr size_t kPathMaxChars = kPathBufferBytes - 1;    // 511
constexpr size_t kPathSlashLimit = kPathBufferBytes - 2;  // 510: longest path that gets a "/" appended
// Largest configuration document file read.
constexpr long kMaxConfigFileBytes = 1L << 20;
// The data file check thread and where its handle is released.
constexpr const char* kFileCheckThreadName = "data_file_check";
constexpr int32_t kFileCheckThreadPriority = 7;
constexpr int32_t kFileCheckReleaseThread = 4;  // the thread factory's named thread

// Backslashes to "/", a trailing "/" added (paths up to 510 characters).
std::string normalizeDataPath(const std::string& path);
// Resolves a normalised configuration path against a normalised root path;
// empty when it cannot be resolved.
std::string resolveDataPath(const std::string& root, const std::string& path);
// The trimmed text between "<key>" and the next "</key>"; false when absent,
// empty or 511 characters or more.
bool findConfigValue(const std::string& text, const std::string& key, std::string& value);

class PathManagerImp {
 public:
  // `provider` (not owned) may be null: then no paths are refreshed and no
  // data file check runs.
  explicit PathManagerImp(IDataProvider* provider = nullptr);
  // Waits for a running data file check first.
  ~PathManagerImp();
  PathManagerImp(const PathManagerImp&) = delete;
  PathManagerImp& operator=(const PathManagerImp&) = delete;

  // Configuration from a document file. A null root or an empty file path
  // fails and keeps the previous configuration; any later failure (a
  // directory, a file that cannot be read or parsed, no root element, no
  // "dirs" element) leaves none.
  bool setConfigFile(const char* rootPath, const char* cfgPath);
  // Configuration from text in memory; true when it names the data path.
  // A failure leaves no configuration.
  bool setConfigData(const char* rootPath, const char* cfgData);
  // The normalised root path of the last configuration.
  std::string getRootPath() const;
  // The resolved directory of a key; empty when unknown.
  std::string getPath(const char* key);
  std::string getDataPath() { return getPath("data"); }
  std::string getResPath() { return getPath("res"); }
  std::string getLogPath() { return getPath("log"); }
  std::string getDiffPath() { return getPath("diff"); }

  // The store roots, forwarded to the file-name helper when one is set.
  void setOfflinePath(const char* path);
  std::string getOfflinePath() const;
  std::string getOfflineDataPath() const { return getOfflinePath(); }
  // A null path sends the stored online path again. With a provider of
  // the standard data source and a thread factory installed, the first
  // call starts the data file check.
  void setOnlinePath(const char* path);
  std::string getOnlinePath() const;
  bool onlinePathSet() const;
  void setSecondOfflinePath(const char* path);
  std::string getSecondOfflinePath() const;
  // Extra and reserved paths are not used.
  void setExtraPath(const char* /*path*/) {}
  std::string getExtraPath() const { return std::string(); }
  int32_t getReservedPathA() const { return 0; }
  int32_t getReservedPathB() const { return 0; }
  // False for a null or empty path or without a file-name helper; not
  // stored here.
  bool setSourceOnlinePath(const char* path);
  void setDebugPath(const char* path);
  std::string getDebugPath() const;

  // The body of the data file check thread: the provider's large online
  // data check, then the thread's handle goes to the thread factory's
  // named thread to be joined and released there.
  void Run();
  // Waits until a started data file check has finished its body.
  void waitForFileCheck();

  // The provider's file-name helper (not owned).
  void setFileNameHelper(DataURFileNameHelper* helper);

 private:
  class ReleaseThreadTask;

  bool loadConfigFile(const char* rootPath, const char* cfgPath);
  bool parseConfig(const char* rootPath, const tinyxml2::XMLDocument& doc);
  bool takeConfigText(const char* rootPath, const char* cfgData);
  // Forgets the configuration (text and named directories).
  void resetPath();
  bool prepareDataPath();
  void startFileCheck();
  static void runFileCheck(void* self);

  IDataProvider* const provider_;
  std::atomic<DataURFileNameHelper*> helper_{nullptr};
  // Guards everything below.
  mutable qtk::Mutex lock_;
  std::unique_ptr<std::string> configText_;
  bool onlinePathSet_ = false;
  std::unique_ptr<orvo_app::PlainThread> checkThread_;
  std::string rootPath_;
  std::string offlinePath_;
  std::string onlinePath_;
  std::string secondOfflinePath_;
  std::string debugPath_;
  std::map<std::string, std::string> namedDirs_;

  // Whether the check thread's body runs (it uses this object).
  std::mutex checkLock_;
  std::condition_variable checkDone_;
  bool checkRunning_ = false;
};

}  // namespace veld
