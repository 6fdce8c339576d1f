/*
 * Turns a data type, with a region, a fill-in text or a registered source, into the path of its
 * store file and tells whether that file is on disk. getURFileName sends a request to the offline,
 * grouped offline or online lookup, and each of these caches the paths and existence flags it
 * finds. A cached flag stays as it was until a refresh method reads the disk again or the cache is
 * emptied. The roots must be set before lookups can succeed. Other methods go the opposite way,
 * from a path back to a region or to data types. Methods that hold lock_ call others that take it,
 * so the lock must allow the same thread to enter again.
 */
#include "map_data/paths/data_ur_file_name_helper.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "map_data/base/data_log.h"
#include "map_data/engine/data_dir.h"
#include "map_data/engine/data_registers.h"
#include "map_data/online_data/data_provider_interface.h"
#include "map_data/paths/data_source_registry.h"
#include "map_data/paths/path_name.h"
#include "map_data/provider/render_storage_config.h"
#include "map_data/provider/render_storage_tables.h"
#include "map_data/sqlite/store_faults.h"
#include "qtk/file.h"

namespace veld {

namespace {

constexpr const char* kTagFilePath = "filepath";
constexpr int32_t kSourceDataTypeLimit = 127;

std::string join(const std::string& left, const std::string& right) {
  // An empty left part adds no slash, so an unset root never turns into "/", the top of the file
  // system.
  if (left.empty() || left.back() == '/') return left + right;
  return left + "/" + right;
}

std::string withSlash(const std::string& path) { return join(path, ""); }

// A relative path is taken from the current directory; an empty one stays
// empty (nothing resolves against the current directory by accident).
std::string absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return join(qtk::CurrentDirectory(), path);
}

// An empty path counts as absent, which lets callers pass roots that are not set.
bool onDisk(const std::string& path) { return !path.empty() && qtk::PathExists(path.c_str()); }

std::string regionDir(int64_t ur) {
  char buf[32];
  snprintf(buf, sizeof(buf), "a%lld", static_cast<long long>(ur));
  return buf;
}

// Pads the number to nine digits: region 1200 gives "a000001200", where regionDir gives "a1200".
std::string groupedRegionDir(int64_t ur) {
  char buf[32];
  snprintf(buf, sizeof(buf), "a%09lld", static_cast<long long>(ur));
  return buf;
}

// A fill-in text stays inside its file name.
bool safeFillIn(const char* fillIn) {
  // Building the string needs a non-null pointer, so the caller tests for null first.
  const std::string text(fillIn);
  return text.find('/') == std::string::npos && text.find("..") == std::string::npos;
}

// A folder that could not be made: said once per cause with the store
// faults (the folder layer said it already when it tried).
void logDirFailure(const std::string& path) {
  // errno is read before anything else runs, since later calls may change it; for the same reason
  // this function has to be called directly after the failed creation.
  const int err = errno;
  veld::NoteStoreFault(path, veld::StoreFaultCauseOfErrno(err, veld::StoreFaultCause::kIo), err, "make its folder");
}

// Guards the index into dataTypeDirs_; type 0 is refused although the vector has a slot for it.
bool knownType(int32_t dataType) { return dataType >= 1 && dataType < kDataTypeTableEntries; }

}  // namespace

DataURFileNameHelper::DataURFileNameHelper()
    : DataURFileNameHelper(data_engine::RenderStorageConfigManager::getInstance(),
                           data_engine::getInternationalMapSwitch()) {}

DataURFileNameHelper::DataURFileNameHelper(const data_engine::RenderStorageConfigManager& config, bool internationalMap)
    : config_(config), dataTypeDirs_(kDataTypeTableEntries) {
  std::fill(regionState_, regionState_ + kRegionStateCount, kRegionUnresolved);
  for (const FileTypeName& n : kOfflineFileNames) offlineNames_[n.fileType] = n.name;
  for (const FileTypeName& n : kOnlineFileNames) onlineNames_[n.fileType] = n.name;
  // These two names depend on the map variant and are picked once, so a later change of the switch
  // does not reach an existing object.
  onlineNames_[kOnlineFileBase] = internationalMap ? kOnlineBaseNameInternational : kOnlineBaseName;
  onlineNames_[kOnlineFileBaseV5] = internationalMap ? kOnlineBaseV5NameInternational : kOnlineBaseV5Name;
  // Fills the folder of each type and the reverse list from storage kind to types. The loop runs
  // upwards, so the first type in a list is the smallest, and matchTypes falls back on that one.
  for (int32_t t = data_engine::kFirstDataType; t <= data_engine::kLastDataType; ++t) {
    const int32_t kind = data_engine::RenderStorageConfigManager::getStorageKind(t);
    // Types of this kind are listed for the reverse search but get no folder name.
    if (kind == data_engine::kFolderKindSource) {
      storageKindDataTypes_[kind].push_back(t);
      continue;
    }
    // Types of these two kinds get neither a folder nor a place in the reverse list, so matchTypes
    // finds nothing for them.
    if (kind == data_engine::kFolderKindNone || kind == data_engine::kFolderKindShared) continue;
    dataTypeDirs_[t] = config_.getConfigByKind(static_cast<uint32_t>(kind)).name;
    storageKindDataTypes_[kind].push_back(t);
  }
}

DataURFileNameHelper::~DataURFileNameHelper() = default;

// The first row for the data type decides; 0 means that the type has no file. The mt flag changes
// the answer only where the offline file is kOfflineFileMain.
uint8_t DataURFileNameHelper::fileTypeForDataType(int32_t dataType, bool offline, bool mt) {
  for (const DataTypeFiles& f : kDataTypeFiles) {
    if (f.dataType != dataType) continue;
    if (!offline) return f.online;
    return (mt && f.offline == kOfflineFileMain) ? kOfflineFileMainMt : f.offline;
  }
  return 0;
}

const std::string& DataURFileNameHelper::dataTypeDir(int32_t dataType) const {
  // The result is a reference, so the empty answer has to be an object that outlives the call.
  static const std::string kEmpty;
  return knownType(dataType) ? dataTypeDirs_[dataType] : kEmpty;
}

bool DataURFileNameHelper::isSourceType(int32_t dataType) const {
  return data_engine::RenderStorageConfigManager::isSourceDataType(dataType);
}

const std::string* DataURFileNameHelper::offlineName(uint8_t fileType) const {
  auto it = offlineNames_.find(fileType);
  return it == offlineNames_.end() ? nullptr : &it->second;
}

const std::string* DataURFileNameHelper::onlineName(uint8_t fileType) const {
  auto it = onlineNames_.find(fileType);
  return it == onlineNames_.end() ? nullptr : &it->second;
}

bool DataURFileNameHelper::isTemplateType(uint8_t fileType) {
  for (uint8_t t : kOnlineTemplateTypes) {
    if (t == fileType) return true;
  }
  return false;
}

// These file types are resolved for region 0 alone; for any other region the ungrouped offline
// lookups leave them out, and they are reported as not existing.
bool DataURFileNameHelper::resolvesOnlyForRegionZero(uint8_t fileType) {
  return fileType == kOfflineFileUrTileIndex || fileType == kOfflineFileTileIndex || fileType == kOfflineFileShare;
}

// Gives the folder of a file type, or an empty text when its root is not set. The tile index lies
// directly in the fourth root, without a region folder. With the main root "/d" and region 7 the
// usual answer is "/d/a7".
std::string DataURFileNameHelper::offlineBase(int32_t ur, uint8_t fileType) const {
  if (fileType == kOfflineFileTileIndex) return fourthOfflineRoot_;
  const std::string& root = fileType == kOfflineFileSecondRoot ? secondOfflineRoot_ : offlineRoot_;
  if (root.empty()) return std::string();
  return join(root, regionDir(ur));
}

// The name is written only for a file that exists, so callers clear it beforehand. An offline
// lookup therefore never hands out the path of an absent file.
void DataURFileNameHelper::lookUp(const RegionFiles& files, uint8_t fileType, std::string& name, bool& exists) {
  auto it = files.find(fileType);
  if (it == files.end()) {
    exists = false;
    return;
  }
  exists = it->second.exists;
  if (exists) name = it->second.path;
}

// The return value is 0 on every path; the outcome is in name and exists.
int32_t DataURFileNameHelper::getURFileName(std::string& name, int32_t ur, int32_t dataType, bool& exists, bool offline,
                                            bool grouped, int32_t sourceId, const char* fillIn, bool mt) {
  // The online lookup does not use the region number, so one online file serves all regions.
  if (!offline) {
    getOnlineURFileNameForDataType(name, ur, dataType, exists, sourceId, fillIn);
    return 0;
  }
  // Grouped folders are searched for the plain main file, so the mt flag is dropped for them.
  const uint8_t fileType = fileTypeForDataType(dataType, true, grouped ? false : mt);
  if (fileType == 0) {
    name.clear();
    exists = false;
    return 0;
  }
  if (grouped) {
    getGroupedOfflineURFileName(name, ur, fileType, exists);
  } else {
    getOfflineURFileNameForFileType(name, ur, fileType, exists);
  }
  return 0;
}

void DataURFileNameHelper::getOfflineURFileNameForFileType(std::string& name, int32_t ur, uint8_t fileType,
                                                           bool& exists) {
  qtk::AutoLock guard(lock_);
  name.clear();
  exists = false;
  // The range test comes first because the region number is an array index. A region marked
  // missing is answered without touching the disk until a refresh or a reset changes its mark.
  if (ur < 0 || ur >= kRegionStateCount || regionState_[ur] == kRegionMissing) return;
  auto cached = offlineByRegion_.find(ur);
  if (cached == offlineByRegion_.end()) {
    if (offlineRoot_.empty()) return;
    const std::string first = join(offlineRoot_, regionDir(ur));
    const std::string second = secondOfflineRoot_.empty() ? std::string() : join(secondOfflineRoot_, regionDir(ur));
    // The region is given up only when all four places are absent. The third and fourth roots are
    // tested as they are, without a region folder, so an existing one is enough to go on.
    if (!onDisk(first) && !onDisk(second) && !onDisk(thirdOfflineRoot_) && !onDisk(fourthOfflineRoot_)) {
      DBL_LOG(data_engine::kDataLogInfo, kTagFilePath, "path %s,%s no exist", absolute(first).c_str(),
              absolute(fourthOfflineRoot_).c_str());
      regionState_[ur] = kRegionMissing;
      return;
    }
    RegionFiles files;
    // Resolves every file type of the region in one go. Later calls for another type of this
    // region are answered from the map, with the existence seen at this moment.
    for (const auto& n : offlineNames_) {
      if (resolvesOnlyForRegionZero(n.first) && ur != 0) continue;
      const std::string base = offlineBase(ur, n.first);
      if (base.empty()) continue;  // its root is not set
      FileEntry entry;
      entry.path = absolute(join(base, n.second));
      entry.exists = onDisk(entry.path);
      files[n.first] = entry;
    }
    cached = offlineByRegion_.emplace(ur, std::move(files)).first;
    regionState_[ur] = kRegionResolved;
  }
  lookUp(cached->second, fileType, name, exists);
}

void DataURFileNameHelper::getGroupedOfflineURFileName(std::string& name, int32_t ur, uint8_t fileType, bool& exists) {
  qtk::AutoLock guard(lock_);
  name.clear();
  exists = false;
  if (ur < 0 || ur >= kGroupedRegionLimit) return;
  auto cached = groupedOfflineByRegion_.find(ur);
  if (cached == groupedOfflineByRegion_.end()) {
    if (offlineRoot_.empty()) return;
    std::string dir;
    // The first group size whose folder is on disk wins, so the order of the sizes matters. The
    // integer division rounds the region down to the start of its group: region 1234 in groups of
    // 100 gives 1200 and the folder "a000001200".
    for (int32_t group : kRegionGroupSizes) {
      const std::string candidate = join(offlineRoot_, groupedRegionDir(static_cast<int64_t>(ur / group) * group));
      if (onDisk(candidate)) {
        dir = candidate;
        break;
      }
    }
    // Nothing is remembered here, unlike in the ungrouped lookup, so a group folder that appears
    // later is found by the next call.
    if (dir.empty()) return;
    RegionFiles files;
    for (const auto& n : offlineNames_) {
      FileEntry entry;
      entry.path = absolute(join(dir, n.second));
      entry.exists = onDisk(entry.path);
      files[n.first] = entry;
    }
    cached = groupedOfflineByRegion_.emplace(ur, std::move(files)).first;
  }
  lookUp(cached->second, fileType, name, exists);
}

bool DataURFileNameHelper::buildSourceEntry(int32_t sourceId, bool recursive, FileEntry& entry) {
  if (registry_ == nullptr || !registry_->isRegistered(sourceId)) return false;
  const int32_t d = registry_->getDataType(sourceId);
  // This also stops a source that was unregistered since the test above, because its data type
  // then reads as -1.
  if (d < 1 || d > kSourceDataTypeLimit) return false;
  const std::string sourceDir = registry_->getDirectory(sourceId);
  const std::string fileName = registry_->getFileName(sourceId);
  // The directory may be empty, which means no folder of its own, but the file name must pass the
  // check. Both become part of a path in which folders are created.
  if ((!sourceDir.empty() && !data_engine::isSafePathName(sourceDir)) || !data_engine::isSafePathName(fileName)) {
    return false;
  }
  std::string dir = withSlash(onlineRoot_);
  // A source may carry a type up to 127, beyond the folder table, hence the knownType test before
  // the index. Such a type, or one without a folder, puts the source directly under the online
  // root.
  if (knownType(d) && !dataTypeDirs_[d].empty()) dir = withSlash(join(dir, dataTypeDirs_[d]));
  if (!sourceDir.empty()) dir = withSlash(join(dir, sourceDir));
  if (!onDisk(dir)) {
    // A lookup asks for recursive creation, a status refresh for the plain one. On failure no
    // entry is built, so the next request tries again.
    const bool made = recursive ? fsdata::path_createDirRecursion(dir) : fsdata::path_createDir(dir);
    if (!made) {
      logDirFailure(dir);
      return false;
    }
  }
  entry.path = absolute(join(dir, fileName));
  entry.exists = onDisk(entry.path);
  return true;
}

bool DataURFileNameHelper::buildOnlineEntry(int32_t dataType, uint8_t fileType, const char* fillIn, FileEntry& entry) {
  std::string dir;
  // This call also creates the folder, so a folder that cannot be made means no entry and nothing
  // cached.
  if (!checkOnlinePath(dataType, dir) || dir.empty()) return false;
  const std::string* name = onlineName(fileType);
  std::string file = name != nullptr ? *name : std::string();
  if (isTemplateType(fileType)) {
    const size_t at = file.find("%s");
    // Replaces the first "%s" as plain text and not through a format function, so a percent sign
    // inside the fill-in has no effect.
    if (at != std::string::npos) file.replace(at, 2, fillIn);
    // Keeps the name within kTemplateNameBytes, counting one byte for a terminating zero. The cut
    // takes the end of the name, so an overlong fill-in can cost it the extension.
    if (file.size() > kTemplateNameBytes - 1) file.resize(kTemplateNameBytes - 1);
  }
  // checkOnlinePath returns the folder with its closing slash, so the name is simply appended.
  entry.path = absolute(dir + file);
  entry.exists = onDisk(entry.path);
  return true;
}

void DataURFileNameHelper::getOnlineURFileNameForDataType(std::string& name, int32_t /*ur*/, int32_t dataType,
                                                          bool& exists, int32_t sourceId, const char* fillIn) {
  qtk::AutoLock guard(lock_);
  exists = false;
  // Without a needed root the caller's name is left as it was and only exists becomes false.
  // Further down, an entry yields its path even when the file is absent, so that the caller can
  // learn where it belongs.
  if (onlineRoot_.empty() || (isSourceType(dataType) && sourceOnlineRoot_.empty())) return;
  name.clear();
  // A source is cached by its id alone, and the data type passed in is not used for the path; the
  // type from the registration counts.
  if (sourceId != 0) {
    auto cached = onlineBySource_.find(sourceId);
    if (cached == onlineBySource_.end()) {
      FileEntry entry;
      if (!buildSourceEntry(sourceId, true, entry)) return;
      cached = onlineBySource_.emplace(sourceId, entry).first;
    }
    name = cached->second.path;
    exists = cached->second.exists;
    return;
  }
  const uint8_t fileType = fileTypeForDataType(dataType, false, false);
  if (fileType == 0) return;
  const FileEntry* found = nullptr;
  if (isTemplateType(fileType)) {
    // Checked before the text is used, because it becomes both a part of the file name and the key
    // of the cache.
    if (fillIn == nullptr || !safeFillIn(fillIn)) return;
    // Templated files are cached by file type and then by fill-in, since each fill-in names a
    // different file.
    auto& byFill = onlineByTemplate_[fileType];
    auto it = byFill.find(fillIn);
    if (it == byFill.end()) {
      FileEntry entry;
      if (!buildOnlineEntry(dataType, fileType, fillIn, entry)) return;
      it = byFill.emplace(fillIn, entry).first;
    }
    found = &it->second;
  } else {
    auto it = onlineByType_.find(fileType);
    if (it == onlineByType_.end()) {
      FileEntry entry;
      if (!buildOnlineEntry(dataType, fileType, nullptr, entry)) return;
      it = onlineByType_.emplace(fileType, entry).first;
    }
    found = &it->second;
  }
  name = found->path;
  exists = found->exists;
}

bool DataURFileNameHelper::checkOnlinePath(int32_t dataType, std::string& path) {
  qtk::AutoLock guard(lock_);
  path.clear();
  if (!knownType(dataType)) return false;
  const bool source = isSourceType(dataType);
  const std::string& root = source ? sourceOnlineRoot_ : onlineRoot_;
  if (root.empty()) return false;
  std::string dir = withSlash(root);
  if (!dataTypeDirs_[dataType].empty()) {
    dir = withSlash(dir + dataTypeDirs_[dataType]);
  } else if (!source) {
    return false;
  }
  // Set before the creation is tried, so the path is filled even when the method returns false.
  // The return value must be tested, not the text.
  path = dir;
  if (!onDisk(dir) && !fsdata::path_createDir(dir)) {
    logDirFailure(dir);
    return false;
  }
  return true;
}

// Differs from checkOnlinePath in its result: no slash is added at the end, missing parents are
// created as well, and a source type gets the bare source root.
bool DataURFileNameHelper::getFilePathForDataType(std::string& path, int32_t dataType) {
  qtk::AutoLock guard(lock_);
  path.clear();
  if (!knownType(dataType)) return false;
  if (isSourceType(dataType)) {
    if (sourceOnlineRoot_.empty()) return false;
    if (!onDisk(sourceOnlineRoot_) && !fsdata::path_createDir(sourceOnlineRoot_)) {
      logDirFailure(sourceOnlineRoot_);
      return false;
    }
    path = sourceOnlineRoot_;
    return true;
  }
  if (onlineRoot_.empty() || dataTypeDirs_[dataType].empty()) return false;
  const std::string dir = join(onlineRoot_, dataTypeDirs_[dataType]);
  if (!onDisk(dir) && !fsdata::path_createDirRecursion(dir)) {
    logDirFailure(dir);
    return false;
  }
  path = dir;
  return true;
}

std::string DataURFileNameHelper::getOnlineRelativeFilePath(const std::string& fileName, int32_t dataType) {
  std::string dir;
  // Called for its checks and for creating the folder; the absolute path is dropped, and the
  // answer is relative to the online root.
  if (!checkOnlinePath(dataType, dir)) return std::string();
  return dataTypeDirs_[dataType] + "/" + fileName;
}

int32_t DataURFileNameHelper::listTemplatedOnlineFiles(int32_t dataType, std::vector<std::string>& out,
                                                       bool valuesOnly) {
  out.clear();
  const uint8_t fileType = fileTypeForDataType(dataType, false, false);
  if (!isTemplateType(fileType)) return 0;
  std::string dir;
  if (!getFilePathForDataType(dir, dataType) || dir.empty()) return 0;
  const std::string* name = onlineName(fileType);
  if (name == nullptr) return 0;
  // What stands before the percent sign is the fixed start that every file of this template
  // shares.
  const size_t percent = name->find('%');
  if (percent == std::string::npos) return 0;
  const std::string prefix = name->substr(0, percent);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return 0;
  static const std::string kExtension = ".kpz";
  while (const dirent* e = readdir(d)) {
    const std::string entry = e->d_name;
    // The length test must come first, or the subtraction would wrap around for names shorter than
    // the extension. The entries "." and ".." drop out here too.
    if (entry.size() < kExtension.size() ||
        entry.compare(entry.size() - kExtension.size(), kExtension.size(), kExtension) != 0)
      continue;
    if (entry.compare(0, prefix.size(), prefix) != 0) continue;
    if (!valuesOnly) {
      out.push_back(join(dir, entry));
      continue;
    }
    const size_t dot = entry.find('.', prefix.size());
    const size_t version = entry.find("_v", prefix.size());
    // The value ends at the first dot or "_v" after the prefix. npos is the largest size, so
    // std::min picks whichever was found. With a prefix "x_", the file "x_abc_v2.kpz" has "_v" at
    // 5 and the dot at 8, and yields "abc".
    const size_t end = std::min(dot, version);
    if (end == std::string::npos) continue;
    out.push_back(entry.substr(prefix.size(), end - prefix.size()));
  }
  closedir(d);
  // readdir promises no order, so sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return static_cast<int32_t>(out.size());
}

void DataURFileNameHelper::refeshOnlineURFileStatus(int32_t dataType, int32_t sourceId) {
  qtk::AutoLock guard(lock_);
  if (onlineRoot_.empty()) return;
  if (sourceId != 0) {
    auto it = onlineBySource_.find(sourceId);
    if (it != onlineBySource_.end()) {
      // Only the flag is read again; the cached path stays.
      it->second.exists = onDisk(it->second.path);
      return;
    }
    // A source not seen before is resolved and cached right away, whereas the branches below leave
    // uncached files to the next lookup, which reads the disk itself.
    FileEntry entry;
    if (buildSourceEntry(sourceId, false, entry)) onlineBySource_.emplace(sourceId, entry);
    return;
  }
  const uint8_t fileType = fileTypeForDataType(dataType, false, false);
  if (fileType == 0) return;
  if (isTemplateType(fileType)) {
    auto it = onlineByTemplate_.find(fileType);
    if (it == onlineByTemplate_.end()) return;
    for (auto& e : it->second) e.second.exists = onDisk(e.second.path);
    return;
  }
  auto it = onlineByType_.find(fileType);
  if (it != onlineByType_.end()) it->second.exists = onDisk(it->second.path);
}

void DataURFileNameHelper::refreshOfflineURFileStatus(int32_t ur, int32_t updateKind, const char* path) {
  // Any other kind of update concerns a single region and keeps the root.
  if (updateKind != kUpdateKindNewRoot) {
    refreshOfflineURFiles(ur);
    return;
  }
  if (path == nullptr || path[0] == '\0' || provider_ == nullptr) return;
  qtk::AutoLock guard(lock_);
  // The root and the cached regions change under one lock, so no lookup can combine the new root
  // with paths built from the old one.
  offlineRoot_ = withSlash(path);
  resetOfflineCaches();
}

void DataURFileNameHelper::refreshOfflineURFiles(int32_t ur) {
  qtk::AutoLock guard(lock_);
  if (ur < 0 || ur >= kRegionStateCount) return;
  auto cached = offlineByRegion_.find(ur);
  // A region without an entry is resolved at once, even if it was marked missing, and the new mark
  // lets lookups reach it again. No test for its folder is made; files that are absent just get a
  // false flag.
  if (cached == offlineByRegion_.end()) {
    RegionFiles files;
    for (const auto& n : offlineNames_) {
      if (resolvesOnlyForRegionZero(n.first) && ur != 0) continue;
      const std::string base = offlineBase(ur, n.first);
      if (base.empty()) continue;
      FileEntry entry;
      entry.path = absolute(join(base, n.second));
      entry.exists = onDisk(entry.path);
      files[n.first] = entry;
    }
    offlineByRegion_.emplace(ur, std::move(files));
    regionState_[ur] = kRegionResolved;
    return;
  }
  for (auto& e : cached->second) {
    // An entry without a path gets one as soon as its root is known; the others keep theirs and
    // only have the flag renewed.
    if (e.second.path.empty()) {
      const std::string* name = offlineName(e.first);
      const std::string base = offlineBase(ur, e.first);
      if (name != nullptr && !base.empty()) e.second.path = absolute(join(base, *name));
    }
    e.second.exists = onDisk(e.second.path);
  }
}

// Needs a path that ends in a region folder and a known offline file name: a known name below
// "/d/a12" gives region 12. fileType may be written even when the folder then fails, so both
// outputs count only when the result is true.
bool DataURFileNameHelper::parseOfflineFilePath(const std::string& path, uint8_t& fileType, uint16_t& ur) const {
  const size_t slash = path.rfind('/');
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
  bool found = false;
  for (const auto& n : offlineNames_) {
    if (n.second != file) continue;
    fileType = n.first;
    found = true;
    break;
  }
  if (!found) return false;
  const size_t dirSlash = dir.rfind('/');
  const std::string last = dirSlash == std::string::npos ? dir : dir.substr(dirSlash + 1);
  if (last.size() < 2 || last[0] != 'a') return false;
  uint32_t value = 0;
  for (size_t i = 1; i < last.size(); ++i) {
    if (last[i] < '0' || last[i] > '9') return false;
    value = value * 10 + static_cast<uint32_t>(last[i] - '0');
    // Testing after each digit keeps the value at 65535 or less before the next multiplication, so
    // the 32-bit number cannot overflow however long the folder name is. Leading zeros are
    // accepted: "a000001200" gives 1200.
    if (value > UINT16_MAX) return false;
  }
  ur = static_cast<uint16_t>(value);
  return true;
}

// The next online lookup then builds its path again from the current roots and reads the disk
// anew.
void DataURFileNameHelper::clearOnlineFileCache() {
  qtk::AutoLock guard(lock_);
  onlineByType_.clear();
  onlineByTemplate_.clear();
  onlineBySource_.clear();
}

void DataURFileNameHelper::collectOnlineDirsForRemoval(std::set<std::string>& dirs) const {
  dirs.clear();
  if (onlineRoot_.empty()) return;
  // Without a provider the standard rules apply. With another data source only the lane folder is
  // collected.
  const bool standard = provider_ == nullptr || provider_->getDataSource() == DATA_SOURCE_SD;
  if (!standard) {
    if (!dataTypeDirs_[kLaneDataType].empty()) dirs.insert(join(onlineRoot_, dataTypeDirs_[kLaneDataType]));
    return;
  }
  for (int32_t t = data_engine::kFirstDataType; t <= data_engine::kLastDataType; ++t) {
    const std::string& dir = dataTypeDirs_[t];
    // Lane folders are left out here, so the two branches do not collect the same kind of data.
    if (dir.empty() || dir.find(kLaneDirMarker) != std::string::npos) continue;
    const int32_t kind = data_engine::RenderStorageConfigManager::getStorageKind(t);
    if (!config_.getConfigByKind(static_cast<uint32_t>(kind)).cleanEnabled) continue;
    // The set merges types that share a folder. Nothing is deleted here; the method only names the
    // folders.
    dirs.insert(join(onlineRoot_, dir));
  }
}

// Differs from matchDataTypesForCacheFile only when the type had to be assumed: this one then
// returns false, the other true, and both still deliver the assumed type.
bool DataURFileNameHelper::getDataTypesForCacheFile(int32_t storageKind, const std::string& filePath,
                                                    std::vector<int32_t>& types, bool& isSourceFile) const {
  return matchTypes(storageKind, filePath, types, isSourceFile, false);
}

bool DataURFileNameHelper::matchDataTypesForCacheFile(int32_t storageKind, const std::string& filePath,
                                                      std::vector<int32_t>& types, bool& isSourceFile) const {
  return matchTypes(storageKind, filePath, types, isSourceFile, true);
}

// Finds are appended to types, which is not cleared. The caller should pass an empty list, because
// the fallback at the end looks at the whole list.
bool DataURFileNameHelper::matchTypes(int32_t storageKind, const std::string& filePath, std::vector<int32_t>& types,
                                      bool& isSourceFile, bool fallbackAnswer) const {
  if (storageKind == data_engine::kFolderKindNone) return false;
  auto kind = storageKindDataTypes_.find(storageKind);
  if (kind == storageKindDataTypes_.end()) return false;
  const std::vector<int32_t>& kindTypes = kind->second;
  if (storageKind == data_engine::kFolderKindSource) {
    isSourceFile = false;
    types.insert(types.end(), kindTypes.begin(), kindTypes.end());
    return true;
  }
  const data_engine::RenderStorageKindConfig record = config_.getConfigByKind(static_cast<uint32_t>(storageKind));
  isSourceFile = record.storeMode == kStoreModeSourceFile;
  const size_t slash = filePath.rfind('/');
  const std::string file = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
  if (record.storeMode == kStoreModePerFile) {
    // In this layout the file name does not tell the types apart, so all types of the kind are
    // reported.
    if (record.fileLayout != kFileLayoutPerType) {
      types.insert(types.end(), kindTypes.begin(), kindTypes.end());
      return true;
    }
    for (int32_t t : kindTypes) {
      const uint8_t fileType = fileTypeForDataType(t, false, false);
      if (fileType == 0) continue;
      const std::string* name = onlineName(fileType);
      if (name == nullptr) continue;
      if (isTemplateType(fileType)) {
        // Comparing the fixed start is enough, as the fill-in can be any text.
        const std::string prefix = name->substr(0, name->find('%'));
        if (file.compare(0, prefix.size(), prefix) == 0) {
          types.push_back(t);
          break;
        }
        continue;
      }
      if (file == *name) {
        // Either type of the pair stands for both, so the caller gets the two together.
        if (t == kPairedDataTypeA || t == kPairedDataTypeB) {
          types.push_back(kPairedDataTypeA);
          types.push_back(kPairedDataTypeB);
        } else {
          types.push_back(t);
        }
        break;
      }
    }
    // True even when no name matched, so the caller has to look at the list as well.
    return true;
  }
  if (record.storeMode != kStoreModeSourceFile) return false;
  if (kindTypes.size() >= 2) {
    if (registry_ != nullptr) {
      // Ids may have gaps after sources were unregistered, so each one is tested. The smallest id
      // with this file name decides.
      for (int32_t id = DataSourceRegistry::kFirstId; id <= registry_->getHighestId(); ++id) {
        if (registry_->isRegistered(id) && registry_->getFileName(id) == file) {
          types.push_back(registry_->getDataType(id));
          break;
        }
      }
    }
  } else if (kindTypes.size() == 1) {
    types.push_back(kindTypes[0]);
  }
  // No source claimed the file, so the first type of the kind is assumed, and the return value
  // tells whether the caller accepts an assumption as an answer.
  if (types.empty() && !kindTypes.empty()) {
    types.push_back(kindTypes[0]);
    return fallbackAnswer;
  }
  return !types.empty();
}

void DataURFileNameHelper::resetOfflineCaches() {
  qtk::AutoLock guard(lock_);
  offlineByRegion_.clear();
  // The marks must go together with the entries: a region still marked missing would be refused
  // before its new folder is looked at.
  std::fill(regionState_, regionState_ + kRegionStateCount, kRegionUnresolved);
}

void DataURFileNameHelper::setOfflineRoot(const char* path) {
  qtk::AutoLock guard(lock_);
  // The null test has to precede the comparison, which needs a valid C string. Setting the same
  // root again keeps the cached regions.
  if (path == nullptr || offlineRoot_ == path) return;
  offlineRoot_ = path;
  if (!offlineRoot_.empty() && !onDisk(offlineRoot_)) fsdata::path_createDirRecursion(offlineRoot_);
  // Comes after the new root is stored, so that regions are resolved against it from now on.
  resetOfflineCaches();
}

void DataURFileNameHelper::setSecondOfflineRoot(const char* path) {
  qtk::AutoLock guard(lock_);
  if (path == nullptr || secondOfflineRoot_ == path) return;
  // The folder is not created here, unlike with the main root. An empty text switches this root
  // off, and offlineBase then skips its file type.
  secondOfflineRoot_ = path;
}

void DataURFileNameHelper::setOnlineRoot(const char* path) {
  qtk::AutoLock guard(lock_);
  if (path == nullptr || onlineRoot_ == path) return;
  onlineRoot_ = path;
  // An empty root creates nothing and makes online lookups return early.
  if (!onlineRoot_.empty() && !onDisk(onlineRoot_)) fsdata::path_createDir(onlineRoot_);
}

void DataURFileNameHelper::setSourceOnlineRoot(const char* path) {
  qtk::AutoLock guard(lock_);
  if (path == nullptr || sourceOnlineRoot_ == path) return;
  sourceOnlineRoot_ = path;
  if (!sourceOnlineRoot_.empty() && !onDisk(sourceOnlineRoot_)) fsdata::path_createDirRecursion(sourceOnlineRoot_);
}

}  // namespace veld
