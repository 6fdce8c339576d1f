// The path configuration of a data provider: the root path of its data and
// the named directories of its configuration (data, res, log, diff and any
// other key), the offline, online, second offline and debug paths the host
// passes in, forwarded to the provider's file-name helper.
//
// Configuration paths: every path is normalised first (backslashes become
// "/", a "/" is appended to a path of at most 510 characters that does not
// end in one). "./x" is relative to the root path, "../x" to the root's
// parent; any other path is taken as it is. Without a root path a relative
// "./" or "../" path resolves to nothing (never against the current
// directory). Resolved paths longer than 511 characters are cut.
//
// In-memory configuration text is searched for "<key>" and the next
// "</key>" after it; spaces and tabs around the value are trimmed; an empty
// value or one of 511 characters or more counts as absent.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <string>

#include "map_data/data_file_check.h"
#include "qtk/lock.h"

namespace veld {

class DataURFileNameHelper;

constexpr size_t kPathBufferBytes = 512;
constexpr size_t kPathMaxChars = kPathBufferBytes - 1;   // 511
constexpr size_t kPathSlashLimit = kPathBufferBytes - 2;  // 510: longest path that gets a "/" appended

// Backslashes to "/", a trailing "/" added (paths up to 510 characters).
std::string normalizeDataPath(const std::string& path);
// Resolves a normalised configuration path against a normalised root path.
std::string resolveDataPath(const std::string& root, const std::string& path);
// The trimmed text between "<key>" and the next "</key>"; false when absent,
// empty or 511 characters or more.
bool findConfigValue(const std::string& text, const std::string& key, std::string& value);

class DataPathConfig {
 public:
  DataPathConfig();
  ~DataPathConfig();
  DataPathConfig(const DataPathConfig&) = delete;
  DataPathConfig& operator=(const DataPathConfig&) = delete;

  // Configuration from a file under `rootPath`. A null root or an empty
  // file path fails and keeps the previous configuration; any later failure
  // (a directory, a file that cannot be read, no dirs element) leaves none.
  bool setConfigFile(const char* rootPath, const char* cfgPath);
  // Configuration from text in memory; true when it names the data path.
  bool setConfigData(const char* rootPath, const char* cfgData);
  std::string getRootPath() const;
  // The resolved directory of a key; empty when unknown.
  std::string getPath(const char* key);
  std::string getDataPath() { return getPath("data"); }
  std::string getResPath() { return getPath("res"); }
  std::string getLogPath() { return getPath("log"); }
  std::string getDiffPath() { return getPath("diff"); }
  // Forgets the configuration.
  void resetPath();

  // The store roots, forwarded to the file-name helper when one is set.
  void setOfflinePath(const char* path);
  std::string getOfflinePath() const;
  // A null path sends the stored online path again.
  void setOnlinePath(const char* path);
  std::string getOnlinePath() const;
  bool onlinePathSet() const { return onlinePathSet_; }
  void setSecondOfflinePath(const char* path);
  std::string getSecondOfflinePath() const;
  // False for a null or empty path or without a file-name helper; not
  // stored here.
  bool setSourceOnlinePath(const char* path);
  void setDebugPath(const char* path);
  std::string getDebugPath() const;

  void setFileNameHelper(DataURFileNameHelper* helper) { helper_ = helper; }
  // Called after a configuration was taken (the provider refreshes its
  // paths).
  void setOnPrepared(std::function<void()> fn) { onPrepared_ = std::move(fn); }
  // The check of the data on disk (the standard data source's provider sets
  // it): run once on the thread "data_file_check" when an online path is
  // set.
  void setFileCheck(std::function<void()> check) { fileCheck_ = std::move(check); }
  // Waits until the check thread, when one was started, has finished.
  void waitForFileCheck() { checkThread_.wait(); }

 private:
  bool takeConfigText(const std::string& rootPath, const std::string& text);
  void prepareDataPath();
  static std::string cut(const std::string& path);

  mutable qtk::Mutex lock_;
  std::string configText_;
  bool hasConfigText_ = false;
  bool onlinePathSet_ = false;
  std::string rootPath_;
  std::string offlinePath_;
  std::string onlinePath_;
  std::string secondOfflinePath_;
  std::string debugPath_;
  std::map<std::string, std::string> namedDirs_;
  DataURFileNameHelper* helper_ = nullptr;
  std::function<void()> onPrepared_;
  std::function<void()> fileCheck_;
  DataFileCheckThread checkThread_;
};

}  // namespace veld
