/*
 * Keeps one storage record per folder kind in a map filled from the built-in rows, and answers
 * questions about a data type by mapping it to its kind and reading that kind's record. Record
 * lookups share lock_ and go through findLocked, while setRatioSizeGC and applyCloudConfig change
 * the table under the exclusive lock. Questions settled by fixed tables alone are static and take
 * no lock. Removing temporary store directories takes only names from the table, renames on the
 * calling thread and leaves the deletion to the data cache thread.
 */
#include "map_data/provider/render_storage_config.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "app/thread_service.h"
#include "app/work_queue.h"
#include "map_data/base/data_log.h"
#include "map_data/engine/data_registers.h"
#include "map_data/engine/map_data_cloud_config.h"
#include "map_data/provider/render_storage_tables.h"
#include "qtk/path.h"

namespace data_engine {

namespace {

constexpr const char* kRenderTag = "render";

// Copies field by field: a field added to both the row and the record must be added here too, or
// it keeps the record's default.
RenderStorageKindConfig RecordFromRow(const FolderKindRecordRow& row) {
  RenderStorageKindConfig record;
  record.name = row.name;
  record.cacheClass = row.cacheClass;
  record.gcEnabled = row.gcEnabled;
  record.cleanEnabled = row.cleanEnabled;
  record.ratioSizeGC = row.ratioSizeGC;
  record.maxFileSizeMB = row.maxFileSizeMB;
  record.expireHours = row.expireHours;
  record.extraValue1 = row.extraValue1;
  record.fileVersion = row.fileVersion;
  record.extraValue2 = row.extraValue2;
  record.fileLayout = row.fileLayout;
  record.storeMode = row.storeMode;
  record.keepTimeMs = row.keepTimeMs;
  record.reserveMinutes = row.reserveMinutes;
  return record;
}

bool UsesDefaultRecord(uint32_t kind) {
  return kind == kFolderKindNone || kind == kFolderKindSource || kind == kFolderKindShared;
}

// Scans from the start, so the first of two rows for one data type wins.
template <size_t N>
int32_t LookUp(const DataTypeValue (&table)[N], int32_t dataType, int32_t fallback) {
  for (const DataTypeValue& entry : table) {
    if (entry.dataType == dataType) return entry.value;
  }
  return fallback;
}

// stat follows links, so a link to a directory counts as a directory.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat looks at the link itself, so a dangling link counts as present. It has to, because rename
// cannot put a directory in its place.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

RenderStorageConfigManager& RenderStorageConfigManager::getInstance() {
  // Never destroyed: the data layer's worker threads (the profiler's file
  // status task among them) may still read the table while a host process
  // exits without tearing the engine down, after static destructors ran.
  static RenderStorageConfigManager& manager = *std::make_unique<RenderStorageConfigManager>().release();
  return manager;
}

RenderStorageConfigManager::RenderStorageConfigManager()
    : defaultRecord_(RecordFromRow(kDefaultFolderKindRecord)), storageMaxSize_(kDefaultRenderCacheMaxSize) {
  for (const FolderKindRecordRow& row : kFolderKindRecords) {
    // emplace keeps the first row if a kind is listed twice.
    table_.emplace(static_cast<uint32_t>(row.kind), RecordFromRow(row));
  }
}

RenderStorageConfigManager::~RenderStorageConfigManager() = default;

int32_t RenderStorageConfigManager::getRenderFolderKind(int32_t dataType) {
  // Callers need no check for unknown types: findLocked turns kFolderKindNone into the default
  // record.
  if (dataType < kFirstDataType || dataType > kLastDataType) return kFolderKindNone;
  return LookUp(kDataTypeFolderKinds, dataType, kFolderKindNone);
}

// The caller must hold lock_ for as long as it uses the result, which points into the table or at
// the default record. The result is never null.
const RenderStorageKindConfig* RenderStorageConfigManager::findLocked(uint32_t kind) const {
  // Tested before the table, so an entry stored under one of these kinds does not affect a lookup,
  // though getAllConfigs still returns it.
  if (UsesDefaultRecord(kind)) return &defaultRecord_;
  auto found = table_.find(kind);
  return found != table_.end() ? &found->second : &defaultRecord_;
}

RenderStorageKindConfig RenderStorageConfigManager::getConfigByKind(uint32_t kind) const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  // The copy is made before the lock is released, so the caller can keep it while a writer changes
  // the table.
  return *findLocked(kind);
}

// A snapshot: callers can loop over it without holding lock_, but two calls may differ if a writer
// ran in between.
std::vector<std::pair<uint32_t, RenderStorageKindConfig>> RenderStorageConfigManager::getAllConfigs() const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  return std::vector<std::pair<uint32_t, RenderStorageKindConfig>>(table_.begin(), table_.end());
}

RenderStorageKindConfig RenderStorageConfigManager::getConfigForType(int32_t dataType) const {
  return getConfigByKind(static_cast<uint32_t>(getRenderFolderKind(dataType)));
}

int32_t RenderStorageConfigManager::getLoaderStorageKind(int32_t dataType) const {
  // The fixed exceptions come before the record, so changing a kind's storeMode does not change
  // the answer for these data types.
  if (dataType == kLoaderKindKeyValueDataType) return kLoaderKindKeyValue;
  for (int32_t source : kLoaderKindSourceDataTypes) {
    if (dataType == source) return kLoaderKindSource;
  }
  std::shared_lock<std::shared_mutex> lock(lock_);
  return findLocked(static_cast<uint32_t>(getRenderFolderKind(dataType)))->storeMode;
}

bool RenderStorageConfigManager::isSourceDataType(int32_t dataType) {
  return getRenderFolderKind(dataType) == kFolderKindSource;
}

bool RenderStorageConfigManager::isExemptFromCacheClear(int32_t dataType) const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  return !findLocked(static_cast<uint32_t>(getRenderFolderKind(dataType)))->cleanEnabled;
}

int64_t RenderStorageConfigManager::getReserveTimeMs(int32_t dataType) const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  return findLocked(static_cast<uint32_t>(getRenderFolderKind(dataType)))->reserveMinutes * kMsPerMinute;
}

int32_t RenderStorageConfigManager::getRatioSizeGC(int32_t dataType) const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  return findLocked(static_cast<uint32_t>(getRenderFolderKind(dataType)))->ratioSizeGC;
}

// Stores the value as given, without a range check, and overwrites the differences between kinds.
void RenderStorageConfigManager::setRatioSizeGC(int32_t ratio) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  for (auto& entry : table_) entry.second.ratioSizeGC = ratio;
}

// A single step: the owner found is not looked up again for an owner of its own.
int32_t RenderStorageConfigManager::getOwnerDataType(int32_t dataType) {
  return LookUp(kOwnerDataTypes, dataType, dataType);
}

bool RenderStorageConfigManager::isStoreMode3(int32_t dataType) const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  return findLocked(static_cast<uint32_t>(getRenderFolderKind(dataType)))->storeMode == kStoreModeThree;
}

bool RenderStorageConfigManager::isTextKeyDataType(int32_t dataType) { return dataType == kTextKeyDataType; }

// The fallback 0 stands for "no row" here, whereas getBinSourceCapacity gives a default capacity
// to such a type. Its result therefore cannot tell whether a type is a bin source.
bool RenderStorageConfigManager::isBinSourceDataType(int32_t dataType) {
  return LookUp(kBinSourceCapacities, dataType, 0) != 0;
}

int32_t RenderStorageConfigManager::getBinSourceCapacity(int32_t dataType) {
  return LookUp(kBinSourceCapacities, dataType, kDefaultBinSourceCapacity);
}

int32_t RenderStorageConfigManager::getClearDataTypes(const int32_t** list, bool exceptType8) {
  if (list == nullptr) return 0;
  *list = kClearDataTypes;
  // Both cases hand out the same array and differ only in the count, so type 8 has to stay last in
  // the table and the caller must not read past the count.
  return exceptType8 ? kClearDataTypeCountWithout8 : static_cast<int32_t>(std::size(kClearDataTypes));
}

int32_t RenderStorageConfigManager::getLayeredDataTypes(const int32_t** list, const std::string** names) {
  if (list == nullptr) return 0;
  // Built on the first call and kept, so the returned pointer stays usable. A further layered type
  // needs its own initializer here, since the assertion compares only the two tables.
  static const std::string kNames[] = {kLayeredDataTypeNames[0], kLayeredDataTypeNames[1], kLayeredDataTypeNames[2]};
  static_assert(std::size(kLayeredDataTypes) == std::size(kLayeredDataTypeNames), "one name per layered type");
  *list = kLayeredDataTypes;
  if (names != nullptr) *names = kNames;
  return static_cast<int32_t>(std::size(kLayeredDataTypes));
}

void RenderStorageConfigManager::removeTempFolders(const std::string& onlinePath) {
  // An empty path would become "/" below, and the kind directories would be looked for at the file
  // system's root.
  if (onlinePath.empty()) return;
  const std::string root = onlinePath.back() == '/' ? onlinePath : onlinePath + "/";
  std::vector<std::string> names;
  {
    // Only the names are gathered under the lock, so slow file work does not hold up writers.
    std::shared_lock<std::shared_mutex> lock(lock_);
    for (const auto& entry : table_) {
      if (entry.second.storeMode == kStoreModeTemporary) names.push_back(entry.second.name);
    }
  }
  for (const std::string& name : names) {
    const std::string dir = root + name;
    const std::string temp = dir + kTempFolderSuffix;
    if (!IsDirectory(dir)) continue;
    // A "_temp" directory left by a run that ended before its deletion goes
    // first, so that the live directory can take its place.
    if (Exists(temp) && !removeDir(temp)) {
      DBL_LOG(kDataLogError, kRenderTag, "cannot remove stale %s", temp.c_str());
      continue;
    }
    // Renaming within the same parent is quick however large the tree is, and frees the original
    // name at once for a new store directory.
    if (::rename(dir.c_str(), temp.c_str()) != 0) {
      DBL_LOG(kDataLogError, kRenderTag, "cannot move %s aside", dir.c_str());
      continue;
    }
    orvo_app::MessageThread* thread = getDataCacheThread();
    // Without a cache thread the renamed directory stays on disk; a later call deletes it once a
    // live directory of that kind exists again.
    if (thread == nullptr) continue;
    // The path is captured by value because the task can run after this function has returned.
    auto* task = new orvo_app::FunctionTask([temp]() { removeDir(temp); });  // owns itself
    if (!thread->post(task)) task->discard(nullptr);
  }
}

bool RenderStorageConfigManager::removeDir(const std::string& path) {
  struct stat st;
  // A missing path also gives false, which is why removeTempFolders asks Exists first.
  if (path.empty() || lstat(path.c_str(), &st) != 0) return false;
  // A link or file in the directory's place goes itself; a link is never
  // followed.
  const bool removed = S_ISDIR(st.st_mode) ? qtk::Path(path).RemoveAll() : ::unlink(path.c_str()) == 0;
  if (!removed) return false;
  DBL_LOG(kDataLogInfo, kRenderTag, "path=%s", path.c_str());
  return true;
}

// Each getter reports whether its value is set; an unset one leaves the current value alone.
void RenderStorageConfigManager::applyCloudConfig(const veld::MapDataCloudConfigParam* cloud) {
  if (cloud == nullptr) return;
  std::unique_lock<std::shared_mutex> lock(lock_);
  int32_t megabytes = 0;
  // Widened before multiplying: 4096 MiB is 4294967296 bytes, more than 32 bits hold.
  if (cloud->getStorageMaxSize(megabytes)) storageMaxSize_ = static_cast<int64_t>(megabytes) * kBytesPerMiB;
  float weight = 0;
  if (cloud->getUserAlpha(weight)) userAlpha_ = weight;
  if (cloud->getFileBeta(weight)) fileBeta_ = weight;
  if (cloud->getPriorityGamma(weight)) priorityGamma_ = weight;
  std::map<int32_t, int32_t> reserve;
  if (!cloud->getReserveTimeList(reserve)) return;
  for (const auto& entry : reserve) {
    // Zero or negative minutes are skipped, so the cloud can change a reserve time but not switch
    // it off.
    if (entry.second <= 0) continue;
    // A kind without a record gets a record of zeros that carries the time.
    table_[static_cast<uint32_t>(entry.first)].reserveMinutes = entry.second;
  }
}

int64_t RenderStorageConfigManager::getStorageMaxSize() const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  return storageMaxSize_;
}

// The weights are 0 until a cloud configuration sets them. Each getter locks separately, so
// reading all three can straddle an update.
float RenderStorageConfigManager::getUserAlpha() const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  return userAlpha_;
}

float RenderStorageConfigManager::getFileBeta() const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  return fileBeta_;
}

float RenderStorageConfigManager::getPriorityGamma() const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  return priorityGamma_;
}

}  // namespace data_engine
