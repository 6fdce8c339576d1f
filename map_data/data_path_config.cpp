/*
 * Holds the directories of the map data and hands the roots on to the file name helper.
 * Configuration text, from a file or from memory, is searched for "<key>" elements; the values
 * found are normalised, resolved against the root path and kept in namedDirs_, where getPath finds
 * them or adds further keys on demand. The offline, online, second offline and debug paths are set
 * apart from that text and survive a new configuration. lock_ guards the stored texts and is
 * released before the helper or the prepared callback is called.
 */
#include "map_data/data_path_config.h"

#include <stdio.h>

#include "map_data/data_ur_file_name_helper.h"
#include "map_data/network/data_log.h"
#include "qtk/file.h"

namespace veld {

namespace {
constexpr const char* kTagXml = "init.xml";
constexpr const char* kTagData = "init.data";
constexpr const char* kDirsElement = "<dirs>";
// The keys looked up at once in configuration text, in this order.
constexpr const char* kConfigKeys[] = {"log", "data", "diff", "res"};
// Largest configuration file read.
constexpr long kMaxConfigFileBytes = 1 << 20;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::string normalizeDataPath(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    // Slashes are unified first, so the test for a trailing one also covers a path that ended in a
    // backslash: "data\map\" becomes "data/map/" with no second slash added. An empty path stays
    // empty, which callers read as not set.
    if (c == '\\') c = '/';
  }
  if (!out.empty() && out.back() != '/' && out.size() <= kPathSlashLimit) out.push_back('/');
  return out;
}

std::string resolveDataPath(const std::string& root, const std::string& path) {
  std::string resolved;
  if (path.compare(0, 2, "./") == 0) {
    if (root.empty()) return std::string();
    // The root must already end in a slash, as takeConfigText makes sure: "/sd/app/" and "./data/"
    // give "/sd/app/data/".
    resolved = root + path.substr(2);
  } else if (path.compare(0, 3, "../") == 0) {
    if (root.empty()) return std::string();
    std::string parent = root;
    while (!parent.empty() && parent.back() == '/') parent.pop_back();
    // Trailing slashes are gone by now, so the last slash separates the final directory:
    // "/sd/app/" is cut to "/sd", and "../data/" adds "/data/", giving "/sd/data/". One leading
    // step is resolved; a further "../" stays in the text.
    const size_t slash = parent.rfind('/');
    parent = slash == std::string::npos ? std::string() : parent.substr(0, slash);
    resolved = parent + path.substr(2);
  } else {
    // Other paths are taken as they are and need no root.
    resolved = path;
  }
  if (resolved.size() > kPathMaxChars) resolved.resize(kPathMaxChars);
  return resolved;
}

bool findConfigValue(const std::string& text, const std::string& key, std::string& value) {
  if (key.empty()) return false;
  const std::string open = "<" + key + ">";
  const std::string close = "</" + key + ">";
  const size_t start = text.find(open);
  if (start == std::string::npos) return false;
  // In "<data> ./map </data>" the value first spans positions 6 to 13; trimming leaves 7 to 12,
  // which is "./map". Spaces and tabs are trimmed, line breaks are not.
  size_t begin = start + open.size();
  size_t end = text.find(close, begin);
  if (end == std::string::npos) return false;
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  // A blank value or one of kPathMaxChars characters or more counts as not found, and the caller's
  // value is left unchanged. It is refused rather than cut, as a shortened path would name another
  // directory.
  if (end == begin || end - begin >= kPathMaxChars) return false;
  value = text.substr(begin, end - begin);
  return true;
}

DataPathConfig::DataPathConfig() {
  DBL_LOG(data_engine::kDataLogInfo, kTagData, "PathManagerImp create.");
}

DataPathConfig::~DataPathConfig() {
  // A file check started by setOnlinePath must end before the members it may reach are destroyed.
  checkThread_.wait();
  resetPath();
}

std::string DataPathConfig::cut(const std::string& path) {
  return path.size() > kPathMaxChars ? path.substr(0, kPathMaxChars) : path;
}

// Drops what came from the configuration text. namedDirs_ has to go with the text, or getPath
// would answer directories of the previous configuration.
void DataPathConfig::resetPath() {
  qtk::AutoLock guard(lock_);
  configText_.clear();
  hasConfigText_ = false;
  namedDirs_.clear();
  DBL_LOG(data_engine::kDataLogInfo, kTagData, "PathManagerImp destroy.");
}

bool DataPathConfig::takeConfigText(const std::string& rootPath, const std::string& text) {
  qtk::AutoLock guard(lock_);
  configText_ = text;
  hasConfigText_ = true;
  rootPath_ = normalizeDataPath(cut(rootPath));
  bool hasData = false;
  for (const char* key : kConfigKeys) {
    std::string value;
    if (!findConfigValue(configText_, key, value)) continue;
    // The value is normalised before it is resolved, so ".\data" is recognised as the relative
    // path "./data/". A relative value without a root resolves to nothing and is skipped.
    const std::string resolved = resolveDataPath(rootPath_, normalizeDataPath(value));
    if (resolved.empty()) continue;
    namedDirs_[key] = resolved;
    if (std::string(key) == "data") hasData = true;
  }
  // Tells whether the "data" directory was found, not whether the text was stored: the text and
  // the other directories are kept either way.
  return hasData;
}

bool DataPathConfig::setConfigFile(const char* rootPath, const char* cfgPath) {
  if (rootPath == nullptr || cfgPath == nullptr || cfgPath[0] == '\0') {
    DBL_LOG(data_engine::kDataLogError, kTagXml, "rootPath or cfgPath is null");
    return false;
  }
  DBL_LOG(data_engine::kDataLogDebug, kTagXml, "setConfigFile: rootPath=%s, cfgPath=%s", rootPath, cfgPath);
  // Null arguments return before this point and keep the earlier configuration; from here on it is
  // gone, even if the new file cannot be used.
  resetPath();
  if (qtk::IsDirectory(cfgPath)) {
    DBL_LOG(data_engine::kDataLogError, kTagXml, "%s is a directory", cfgPath);
    return false;
  }
  // A missing file is just logged here; the failed open below ends the call.
  if (!qtk::PathExists(cfgPath)) DBL_LOG(data_engine::kDataLogInfo, kTagXml, "%s not exist", cfgPath);
  // Placeholder: the document is read as text and its keys are taken by the
  // same text search as configuration text in memory (it needs a "<dirs>"
  // element); the XML reading with TinyXML-2 waits for the library to be
  // linked into the data engine.
  FILE* f = qtk::OpenFile(cfgPath, "rb");
  if (f == nullptr) {
    DBL_LOG(data_engine::kDataLogError, kTagXml, "xml loadFile %s fail", cfgPath);
    return false;
  }
  std::string text;
  char buf[4096];
  size_t n = 0;
  // Reading stops once 1,048,576 bytes are held, 256 full blocks of 4096, so a longer file is used
  // up to there.
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0 && text.size() < static_cast<size_t>(kMaxConfigFileBytes)) {
    text.append(buf, n);
  }
  qtk::CloseFile(f);
  if (text.find(kDirsElement) == std::string::npos) {
    DBL_LOG(data_engine::kDataLogInfo, kTagXml, "cfg_SetConfigFile failed, root:%s, cfg:%s", rootPath, cfgPath);
    return false;
  }
  // The result is not used: unlike setConfigData, a file with a "<dirs>" element but no "data"
  // directory still succeeds.
  takeConfigText(rootPath, text);
  DBL_LOG(data_engine::kDataLogInfo, kTagXml, "setConfigFile:cfg_SetConfigFile st:%d", 1);
  prepareDataPath();
  return true;
}

bool DataPathConfig::setConfigData(const char* rootPath, const char* cfgData) {
  DBL_LOG(data_engine::kDataLogDebug, kTagXml, "setConfigData: rootPath=%s, cfgData=%s", rootPath ? rootPath : "",
          cfgData ? cfgData : "");
  resetPath();
  if (cfgData == nullptr) return false;
  // A null root becomes an empty one, with which absolute directories still work.
  const bool ok = takeConfigText(rootPath != nullptr ? rootPath : "", cfgData);
  DBL_LOG(data_engine::kDataLogInfo, kTagXml, "cfg_SetConfigMem ret:%d", ok ? 1 : 0);
  if (!ok) return false;
  DBL_LOG(data_engine::kDataLogDebug, kTagXml, "setConfigData:cfg_SetConfigMem succeed");
  prepareDataPath();
  return true;
}

void DataPathConfig::prepareDataPath() {
  DBL_LOG(data_engine::kDataLogInfo, kTagData, "prepareDataPath");
  // Called without lock_ held, so the callback can ask this object for its paths.
  if (onPrepared_) onPrepared_();
}

std::string DataPathConfig::getRootPath() const {
  qtk::AutoLock guard(lock_);
  return rootPath_;
}

std::string DataPathConfig::getPath(const char* key) {
  if (key == nullptr || key[0] == '\0') return std::string();
  qtk::AutoLock guard(lock_);
  auto it = namedDirs_.find(key);
  if (it != namedDirs_.end()) return it->second;
  // Keys outside kConfigKeys are looked up here on first use and remembered when found. A key that
  // is not found is searched for again on each call.
  if (!hasConfigText_) return std::string();
  std::string value;
  if (!findConfigValue(configText_, key, value)) return std::string();
  const std::string resolved = resolveDataPath(rootPath_, normalizeDataPath(value));
  if (resolved.empty()) return std::string();
  namedDirs_[key] = resolved;
  return resolved;
}

void DataPathConfig::setOfflinePath(const char* path) {
  if (path != nullptr) {
    DBL_LOG(data_engine::kDataLogDebug, kTagData, "setOfflinePath: offlinePath=%s", path);
    qtk::AutoLock guard(lock_);
    offlinePath_ = cut(path);
  } else {
    DBL_LOG(data_engine::kDataLogDebug, kTagData, "offlinePath=NULL");
  }
  // The helper gets the stored, possibly shortened text, so both hold the same path. The guard
  // above has ended with its block, which lets getOfflinePath take the lock again. Null changes
  // nothing.
  if (helper_ != nullptr && path != nullptr) helper_->setOfflineRoot(getOfflinePath().c_str());
}

void DataPathConfig::setOnlinePath(const char* path) {
  if (path != nullptr) {
    DBL_LOG(data_engine::kDataLogDebug, kTagData, "setOnlinePath: onlinePath=%s", path);
    qtk::AutoLock guard(lock_);
    onlinePathSet_ = true;
    onlinePath_ = cut(path);
  } else {
    DBL_LOG(data_engine::kDataLogDebug, kTagData, "onlinePath=NULL");
  }
  // Unlike the offline setters, a null path still hands on the stored online path and can start
  // the check below.
  if (helper_ != nullptr) helper_->setOnlineRoot(getOnlinePath().c_str());
  // The check starts once, after the helper has its online root; later calls change the path
  // without starting another.
  if (fileCheck_ && !checkThread_.started()) checkThread_.start(fileCheck_);
}

void DataPathConfig::setSecondOfflinePath(const char* path) {
  if (path == nullptr) return;
  {
    qtk::AutoLock guard(lock_);
    secondOfflinePath_ = cut(path);
  }
  if (helper_ != nullptr) helper_->setSecondOfflineRoot(getSecondOfflinePath().c_str());
}

bool DataPathConfig::setSourceOnlinePath(const char* path) {
  if (path == nullptr || path[0] == '\0' || helper_ == nullptr) return false;
  // The path is kept by the helper alone and is not cut to kPathMaxChars here.
  helper_->setSourceOnlineRoot(path);
  return true;
}

void DataPathConfig::setDebugPath(const char* path) {
  qtk::AutoLock guard(lock_);
  if (path != nullptr) debugPath_ = cut(path);
  // Logged under the lock, as another setDebugPath could otherwise replace the text while it is
  // being read.
  DBL_LOG(data_engine::kDataLogDebug, kTagData, "sdDebugPath:%s", debugPath_.c_str());
}

std::string DataPathConfig::getOfflinePath() const {
  qtk::AutoLock guard(lock_);
  // Returned by value: the copy is made under the lock and stays valid when a setter replaces the
  // path.
  return offlinePath_;
}
std::string DataPathConfig::getOnlinePath() const {
  qtk::AutoLock guard(lock_);
  return onlinePath_;
}
std::string DataPathConfig::getSecondOfflinePath() const {
  qtk::AutoLock guard(lock_);
  return secondOfflinePath_;
}
std::string DataPathConfig::getDebugPath() const {
  qtk::AutoLock guard(lock_);
  return debugPath_;
}

}  // namespace veld
