/*
 * Brackets each update of the offline region files and turns the store layer's reports about
 * failing files into calls on the host's error observers. An update is a pair of calls:
 * beforeOfflineUpdate sets a mark, waits for running readers, tells the observers and drops
 * handles and caches, then afterOfflineUpdate refreshes the file names' view, tells the observers
 * and clears the mark. Store reports arrive through the listener methods, which parse the path
 * into a file type and region, translate the region to an adcode and pick an error kind. The two
 * sides share regionStatus_, a cached match verdict per region that the before step resets.
 */
#include "map_data/provider/data_offline_manager.h"

#include <dirent.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "map_data/accessor/adcode_service.h"
#include "map_data/accessor/data_accessor.h"
#include "map_data/accessor/data_accessor_constants.h"
#include "map_data/accessor/data_map_accessor.h"
#include "map_data/accessor/data_route_accessor.h"
#include "map_data/base/data_log.h"
#include "map_data/engine/busy_wait.h"
#include "map_data/paths/data_file_check.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/paths/path_manager.h"
#include "map_data/provider/data_handle_managers.h"
#include "map_data/provider/data_manager_services.h"
#include "map_data/provider/data_offline_constants.h"
#include "map_data/provider/lnds_data_manager.h"
#include "map_data/sqlite/sqlite_database.h"
#include "map_data/store/store_constants.h"
#include "qtk/file.h"
#include "qtk/host_hooks.h"

namespace veld {

namespace {

constexpr const char* kTagErrorFile = "errorfile";
constexpr const char* kTagLndsErrorFile = "lnds.errorfile";
constexpr const char* kTagSqlite = "sqlite3";
// Level of the host log sink's error lines.
constexpr size_t kLogLineBytes = 2048;
// SQLite's primary result codes sit in the low byte of an extended code.
constexpr int kPrimaryCodeMask = 0xff;
// Companions of a store file without a '.' in its name.
constexpr const char* kStoreCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

// With the lane-level data source, afterOfflineUpdate handles these types on their own path for
// adcode 0. With any other source, notify tells no observer about them.
bool isLaneParserType(OfflineDataType type) {
  return type == kOfflineTypeLndsParser || type == kOfflineTypeSecondLndsParser;
}

// For these types a region update leaves the region's open handles alone and afterOfflineUpdate
// skips the refresh of the file names' view. A whole-store update closes all handles regardless.
bool keepsHandles(OfflineDataType type) {
  return type == kOfflineTypeMainKeepHandles || type == kOfflineTypeRouteKeepHandles;
}

bool isNoRegionFile(uint8_t fileType) { return fileType == kOfflineFileNoRegionA || fileType == kOfflineFileNoRegionB; }

bool contains(const std::string& path, const char* part) { return path.find(part) != std::string::npos; }

// The first open-error line goes to the data log and to the host's sink.
void logOpenFailure(const char* function, int line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

void logOpenFailure(const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  data_engine::dataVReport(kTagErrorFile, kLogLineBytes, function, line, format, args);
  va_end(args);
}

// Set while this thread reads a model version for a report: the store's
// own reports about that read are part of the report being made and are
// not made again.
thread_local bool tReadingForReport = false;

// Scope guard around tReadingForReport. It puts back the value it found instead of plain false, so
// an inner guard on the same thread does not end the suppression that an outer one still needs.
class ReadingForReport {
 public:
  ReadingForReport() : was_(tReadingForReport) { tReadingForReport = true; }
  ~ReadingForReport() { tReadingForReport = was_; }
  ReadingForReport(const ReadingForReport&) = delete;
  ReadingForReport& operator=(const ReadingForReport&) = delete;

 private:
  const bool was_;
};

bool isDamageCode(int code) {
  // Extended codes carry detail above the low byte. For example 267 (SQLITE_CORRUPT_VTAB) & 0xff
  // gives 11, SQLITE_CORRUPT, so it counts as damage, while 14 (SQLITE_CANTOPEN) stays 14 and does
  // not.
  const int primary = code & kPrimaryCodeMask;
  return primary == fsdata::kStoreCodeCorrupt || primary == fsdata::kStoreCodeNotADb;
}

// Deletes the entries of the file's directory that belong to it: those whose
// names begin with its name up to and including the last '.' (without a
// '.', its journal and write-ahead files).
void deleteCompanions(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // A bare name is looked up in the current directory. For "/x.db" the slash is at 0, so dir is
  // empty and name is "x.db"; joining them with "/" still yields the right absolute path.
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::vector<std::string> doomed;
  // The dot is searched in the name, not in the whole path: "/d.1/tiles" has a dot only in its
  // directory, so it takes this branch and yields "/d.1/tiles-journal", "/d.1/tiles-wal" and
  // "/d.1/tiles-shm".
  if (name.find_last_of('.') == std::string::npos) {
    for (const char* suffix : kStoreCompanionSuffixes) doomed.push_back(dir + "/" + name + suffix);
  } else {
    doomed = filesSharingStem(path);
  }
  for (const std::string& full : doomed) {
    // The directory test matters because remove() also deletes an empty directory on POSIX
    // systems. The result is ignored, so one companion that cannot be deleted does not stop the
    // others.
    if (qtk::PathExists(full.c_str()) && !qtk::IsDirectory(full.c_str())) ::remove(full.c_str());
  }
}

}  // namespace

bool isDamagedStoreFile(const std::string& path) {
  if (!qtk::PathExists(path.c_str())) return false;
  // Opened for writing, as its owner would: a journal left behind by a
  // crash is rolled back first instead of making the check fail.
  ::SqliteDatabase db(path.c_str());
  // A failed open is damage only when SQLite's code says so. A busy or unopenable file returns
  // false here, which makes dropOnlineStore keep it.
  if (!db.open(false)) return isDamageCode(db.getOpenErrorCode());
  bool damaged = false;
  {
    // The argument 1 stops the check at the first problem found. The enclosing scope destroys the
    // result set before db.close(), since SQLite does not fully close a connection that still has
    // an unfinalized statement.
    std::unique_ptr<::SqliteResultSet> check = db.execQuery("PRAGMA quick_check(1)");
    if (check == nullptr) {
      // The query itself did not start. A lock, for instance, gives SQLITE_BUSY (5), which is not
      // a damage code, so the file counts as undamaged.
      damaged = isDamageCode(db.getErrorCode());
    } else {
      int rc = 0;
      if (check->next(&rc)) {
        // A healthy database answers with the single row "ok"; any other text in the first row
        // describes a problem.
        damaged = check->getString(0) != "ok";
      } else {
        // Stepping ended without a row, so the step's own result code has to decide.
        damaged = isDamageCode(rc);
      }
    }
  }
  db.close();
  return damaged;
}

DataOfflineManagerImp::DataOfflineManagerImp(DataManagerServices* provider)
    : regionStatus_(new std::atomic<uint8_t>[kOfflineRegionCount]), provider_(provider) {
  // Before C++20 the atomics of a new[] array start without a defined value, so each is stored
  // explicitly. This comes before setListener below, because an open report may read the array as
  // soon as the listener is set.
  for (uint32_t i = 0; i < kOfflineRegionCount; ++i) regionStatus_[i].store(kRegionUnknown);
  if (DataFdHandlerManagerImp* handles = provider_->getFdHandlerManager()) {
    if (fsdata::BinaryDataDiskStorage* store = handles->getHandleStore()) store->setListener(this);
  }
}

DataOfflineManagerImp::~DataOfflineManagerImp() {
  // The handle store may outlive this manager; it must not report here.
  if (DataFdHandlerManagerImp* handles = provider_->getFdHandlerManager()) {
    if (fsdata::BinaryDataDiskStorage* store = handles->getHandleStore()) store->setListener(nullptr);
  }
}

void DataOfflineManagerImp::setMergeFunction(OfflineMergeFunction merge, OfflineDataFileType fileType) {
  qtk::AutoLock hold(mergeMutex_);
  // An empty function is stored like any other; mergeOfflineData then finds the entry but returns
  // -1, so passing one switches merging off for that type.
  mergeFunctions_[fileType] = std::move(merge);
}

int32_t DataOfflineManagerImp::mergeOfflineData(const char* sourcePath, const char* patchPath, const char* destPath,
                                                IOfflineDataMergeObserver* observer, void* userData,
                                                OfflineDataFileType fileType) {
  if (sourcePath == nullptr || patchPath == nullptr || destPath == nullptr) {
    DBL_LOG(data_engine::kDataLogDebug, data_engine::kDataLogTagOffline, "%s",
            "leave DataOfflineManagerImp::mergeOfflineData");
    return -1;
  }
  DBL_LOG(data_engine::kDataLogDebug, data_engine::kDataLogTagOffline,
          "enter DataOfflineManagerImp::mergeOfflineData sourcePath %s, patchPach %s desPath %s fileType %d",
          sourcePath, patchPath, destPath, fileType);
  // Merges run one at a time.
  qtk::AutoLock hold(mergeMutex_);
  // The lookup uses find rather than operator[], so asking for an unregistered file type does not
  // add an empty entry.
  auto it = mergeFunctions_.find(fileType);
  if (it == mergeFunctions_.end() || !it->second) {
    DBL_LOG(data_engine::kDataLogDebug, data_engine::kDataLogTagOffline, "%s",
            "leave DataOfflineManagerImp::mergeOfflineData");
    return -1;
  }
  // The merge function runs with mergeMutex_ held. A setMergeFunction call from another thread
  // therefore waits until the merge ends, and the stored function cannot be replaced while it is
  // running.
  return it->second(sourcePath, patchPath, destPath, observer, userData);
}

void DataOfflineManagerImp::addOfflineObserver(IOfflineObserver* observer, int32_t fileType) {
  observers_.Append(fileType, observer);
}

void DataOfflineManagerImp::removeOfflineObserver(IOfflineObserver* observer, int32_t fileType) {
  observers_.Remove(fileType, observer);
}

uint32_t DataOfflineManagerImp::urOfAdcode(uint32_t adcode) {
  // With lane-level data the adcode serves as the region number itself, so no adcode accessor is
  // needed.
  if (provider_->getDataSource() == DATA_SOURCE_LNDS) return adcode;
  data_engine::DataAdcodeAccessorImp* codes = provider_->getDataAdcodeAccessor();
  if (codes == nullptr) return 0;
  data_engine::AdminCode key;
  key.country = kOfflineCountryCode;
  key.adcode = adcode;
  // A code the service cannot place (no data: all bits set) has no region.
  const uint32_t urId = codes->getUrIDByAdcode(key);
  // Unknown codes and a missing accessor both come out as 0, so callers cannot tell them from
  // region 0.
  return urId == data_engine::kAdcodeUnknownUrId ? 0 : urId;
}

bool DataOfflineManagerImp::adcodeOfUr(uint32_t urId, int32_t& adcode) {
  // Region 0 is answered before the data source and accessor are consulted, so it succeeds even
  // when no adcode accessor exists. When the method returns false, adcode is left as the caller
  // set it.
  if (urId == 0) {
    adcode = 0;
    return true;
  }
  if (provider_->getDataSource() == DATA_SOURCE_LNDS) {
    adcode = static_cast<int32_t>(urId);
    return true;
  }
  data_engine::DataAdcodeAccessorImp* codes = provider_->getDataAdcodeAccessor();
  if (codes == nullptr) return false;
  data_engine::AdminCode key;
  if (codes->getAdcodeByUrID(urId, key) != data_engine::kAdcodeOk) return false;
  adcode = static_cast<int32_t>(key.adcode);
  return true;
}

void DataOfflineManagerImp::notify(uint32_t adcode, OfflineDataType type, bool before, OfflineAction action) {
  if (provider_->getDataSource() == DATA_SOURCE_LNDS) {
    // The lane-level source gets one provider call with phase 0 for before and 1 for after.
    // Neither the type nor the action is passed on, and the observers registered per file type are
    // not called.
    provider_->notifyLndsOfflineUpdate(0, static_cast<int32_t>(adcode), before ? 0 : 1);
    return;
  }
  if (isLaneParserType(type)) return;
  const uint32_t urId = type == kOfflineTypeNoRegion ? 0 : urOfAdcode(adcode);
  // No lock of this manager is held while an observer runs: it may add or
  // remove observers, or start the next update step.
  for (const int32_t fileType : offlineObserverFileTypes(type)) {
    observers_.Notify(fileType, [&](IOfflineObserver* observer) {
      if (before) {
        observer->beforeUpdate(fileType, urId, action);
      } else {
        observer->afterUpdate(fileType, urId, action);
      }
    });
  }
}

bool DataOfflineManagerImp::beforeOfflineUpdate(uint32_t adcode, OfflineDataType type, OfflineAction action) {
  DBL_LOG(data_engine::kDataLogDebug, data_engine::kDataLogTagOffline,
          "enter DataOfflineManagerImp::beforeOfflineUpdate adcode %d type %d action %d", static_cast<int>(adcode),
          type, action);
  // New readers see the mark and keep away; the running ones are waited
  // for, with a watchdog line while they take long.
  BusyWait wait;
  std::function<int32_t()> busy;
  if (type == kOfflineTypeSecondLndsParser) {
    // The mark is set before the user count is first read. In the opposite order a reader could
    // start between the two steps and go on reading files that are about to be replaced.
    secondLndsParserUpdating_.store(true);
    wait.what = "beforeOfflineUpdate: second lane-level content in use";
    busy = [this] { return provider_->getSecondLndsTileContentUserCount(); };
  } else if (type == kOfflineTypeLndsParser) {
    lndsParserUpdating_.store(true);
    wait.what = "beforeOfflineUpdate: lane-level content in use";
    busy = [this] { return provider_->getLndsTileContentUserCount(); };
  } else {
    updating_.store(true);
    wait.what = "beforeOfflineUpdate: offline data in use";
    busy = [this] { return provider_->getBusyCount(); };
  }
  // Blocks the calling thread until the chosen count lets it go on. Nothing is closed or dropped
  // before this point, so running readers keep valid handles and caches.
  waitWhileBusy(busy, wait);

  // Observers hear of the update while the handles are still open and the old region status still
  // stands; both are dropped only after they return.
  notify(adcode, type, true, action);

  DataFdHandlerManagerImp* handles = provider_->getFdHandlerManager();
  // What the accessors drop: the region, all regions (-1) or nothing (0).
  int32_t dropped = 0;
  if (action >= kOfflineActionRegionFirst && action <= kOfflineActionRegionLast) {
    uint32_t urId = 0;
    if (provider_->getDataSource() == DATA_SOURCE_LNDS) {
      urId = adcode;
    } else if (type != kOfflineTypeNoRegion) {
      urId = urOfAdcode(adcode);
    }
    if (!keepsHandles(type) && handles != nullptr) handles->closeRegionHandlers(static_cast<uint16_t>(urId));
    // With lane-level data urId is a full adcode and can lie beyond the array, hence the range
    // check. Resetting to unknown makes the next opening of the region's version file compare
    // versions again instead of reusing the verdict on the old files.
    if (urId < kOfflineRegionCount) regionStatus_[urId].store(kRegionUnknown);
    dropped = static_cast<int32_t>(urId);
  } else if (action == kOfflineActionWholeStore) {
    // A whole-store update touches every region, so the adcode is not used here and types that
    // normally keep their handles get no exception.
    if (handles != nullptr) handles->closeAllHandler();
    for (uint32_t i = 0; i < kOfflineRegionCount; ++i) regionStatus_[i].store(kRegionUnknown);
    dropped = kDropAllRegions;
  }
  // Runs for any action. One that is neither a region action nor the whole store arrives here with
  // dropped still 0.
  if (DataMapAccessorImp* map = provider_->getDataMapAccessor()) map->clearCaches(dropped);
  // The route accessor's caches are cleared as a whole, without a region, and only for the types
  // that cover route data.
  if (type == kOfflineTypeRoute || type == kOfflineTypeRouteAll || type == kOfflineTypeEverything) {
    if (DataRouteAccessorImp* route = provider_->getDataRouteAccessor()) route->clearCaches();
  }

  DBL_LOG(data_engine::kDataLogDebug, data_engine::kDataLogTagOffline, "%s",
          "leave DataOfflineManagerImp::beforeOfflineUpdate");
  return true;
}

bool DataOfflineManagerImp::afterOfflineUpdate(uint32_t adcode, OfflineDataType type, OfflineAction action,
                                               const char* path, bool succeeded) {
  DBL_LOG(data_engine::kDataLogDebug, data_engine::kDataLogTagOffline,
          "enter DataOfflineManagerImp::afterOfflineUpdate adcode %d type %d action %d", static_cast<int>(adcode), type,
          action);
  DataURFileNameHelper* names = provider_->getURFileNameHelper();
  const bool lane = provider_->getDataSource() == DATA_SOURCE_LNDS;
  if (adcode == 0 && isLaneParserType(type) && lane) {
    const bool second = type == kOfflineTypeSecondLndsParser;
    if (lnds::LndsTileContentParser* parser = provider_->getLndsTileContentParser(second)) {
      // The parser's content is released before the mark is cleared, so readers that wait for the
      // mark do not meet the old content. This branch leaves updating_ alone, as the before step
      // sets only the parser's own mark for these types.
      parser->uninitTileContent();
    }
    if (names != nullptr) names->refreshOfflineURFileStatus(0, action, path);
    (second ? secondLndsParserUpdating_ : lndsParserUpdating_).store(false);
    return true;
  }
  if (succeeded) {
    // The new root is stored before the file names' view is refreshed below. Data without a region
    // has a separate path, so replacing it does not move the main offline root.
    if (action == kOfflineActionWholeStore && path != nullptr) {
      if (PathManagerImp* paths = provider_->getPathManager()) {
        if (type == kOfflineTypeNoRegion) {
          paths->setExtraPath(path);
        } else {
          paths->setOfflinePath(path);
        }
      }
    }
    uint32_t urId = 0;
    if (lane) {
      urId = adcode;
    } else if (type != kOfflineTypeNoRegion) {
      urId = urOfAdcode(adcode);
    }
    if (!keepsHandles(type) && names != nullptr) {
      names->refreshOfflineURFileStatus(static_cast<int32_t>(urId), action, path);
    }
    if (lane) {
      if (data_engine::DataAdcodeAccessorImp* codes = provider_->getDataAdcodeAccessor()) codes->uninitAdcode();
    }
  }
  // Observers are told even when the update failed, so a before call is still followed by its
  // after call. The mark is cleared only once they return, so isOfflineUpdating() is still true
  // inside afterUpdate.
  notify(adcode, type, false, action);
  updating_.store(false);
  DBL_LOG(data_engine::kDataLogDebug, data_engine::kDataLogTagOffline, "%s",
          "leave DataOfflineManagerImp::afterOfflineUpdate");
  return true;
}

bool DataOfflineManagerImp::setErrorObserver(IOfflineErrorObserver* observer) {
  // The observer is stored before the statuses are scanned. A mismatch found meanwhile on another
  // thread is then either seen by the scan or reported directly, possibly both, but not lost
  // between the two.
  errorObserver_.store(observer);
  if (observer == nullptr) return true;
  for (uint32_t urId = 0; urId < kOfflineRegionCount; ++urId) {
    if (regionStatus_[urId].load() != kRegionNotMatched) continue;
    int32_t adcode = 0;
    if (!adcodeOfUr(urId, adcode)) return true;
    observer->onDataNotMatched(adcode, kErrorKindNotMatched);
  }
  return true;
}

bool DataOfflineManagerImp::setIndexErrorObserver(IOfflineErrorObserver* observer) {
  // Unlike setErrorObserver, nothing is replayed: earlier tile index errors are not kept.
  indexErrorObserver_.store(observer);
  return true;
}

void DataOfflineManagerImp::setDataParserError(int32_t tileId, DataParserType parserType, uint16_t urId, uint32_t error,
                                               bool /*flag*/) {
  DBL_LOG(data_engine::kDataLogInfo, kTagErrorFile, "parser error! tileID:%d, urID:%d, error:%d, parsertype:%d", tileId,
          urId, static_cast<int>(error), parserType);
  IOfflineErrorObserver* observer = errorObserver_.load();
  if (observer == nullptr) return;
  int32_t adcode = 0;
  if (!adcodeOfUr(urId, adcode)) return;
  // The parser type picks the kind and the tile id later picks the callback. For example, tile id
  // -2 from kParserTypeRegion becomes onDataEngineNotMachted with kErrorKindRegion, while an
  // ordinary tile id from the same parser becomes onDataParserError with that kind.
  int32_t kind = 0;
  switch (parserType) {
    case kParserTypeRegion:
      kind = kErrorKindRegion;
      break;
    case kParserTypeSilent:
      return;
    case kParserTypeNoRegion:
      kind = kErrorKindNoRegion;
      break;
    case kParserType9:
      // Only this parser type drops the damaged-tile marker; from the types that reach the end of
      // the switch it is still reported through onDataParserError.
      if (tileId == kReportDamagedTile) return;
      kind = kErrorKindParser9;
      break;
    default:
      kind = provider_->getDataSource() == DATA_SOURCE_LNDS ? kErrorKindLnds : kErrorKindMain;
      break;
  }
  if (tileId == kReportVersionMismatch) {
    observer->onDataEngineNotMachted(adcode, kind);
  } else {
    observer->onDataParserError(adcode, kind);
  }
}

// Data source 2: the lane-level index files are reported on their own.
// True when the path was one of them.
bool DataOfflineManagerImp::reportLaneIndexFile(const std::string& path, const char* message, const std::string& domain,
                                                const std::string& column) {
  // For other data sources the caller carries on with its general handling, even if the path
  // happens to contain one of these names.
  if (provider_->getDataSource() != DATA_SOURCE_LNDS) return false;
  int32_t kind = 0;
  IOfflineErrorObserver* observer = errorObserver_.load();
  if (contains(path, kLndsShareFile)) {
    kind = kErrorKindLndsShare;
  } else if (contains(path, kLndsUrIndexFile)) {
    kind = kErrorKindLndsUrIndex;
  } else if (contains(path, kLndsTileIndexFile)) {
    kind = kErrorKindLndsTileIndex;
    // Tile index errors go to the index observer instead of the general one. With no index
    // observer set they are only logged; there is no fallback.
    observer = indexErrorObserver_.load();
  } else {
    return false;
  }
  // The message is used as a format string, so its placeholders must fit the branch: the path
  // alone when domain and column are both empty, otherwise path, domain and column in that order.
  if (domain.empty() && column.empty()) {
    DBL_LOG(data_engine::kDataLogInfo, kTagLndsErrorFile, message, path.c_str());
  } else {
    DBL_LOG(data_engine::kDataLogInfo, kTagLndsErrorFile, message, path.c_str(), domain.c_str(), column.c_str());
  }
  if (observer != nullptr) {
    if (contains(path, kLndsHDirectory)) {
      observer->onDataOpenErrorInH(0, kind);
    } else {
      observer->onDataOpenError(0, kind);
    }
  }
  // Returns true even when no observer was set, so the caller stops and does not report the same
  // file again under kErrorKindLnds.
  return true;
}

bool DataOfflineManagerImp::parseFailedFile(const std::string& path, FailedFile& file) {
  DataURFileNameHelper* names = provider_->getURFileNameHelper();
  // Without a file name helper the file counts as not offline and keeps type and region 0 from
  // FailedFile's defaults.
  file.offline = names != nullptr && names->parseOfflineFilePath(path, file.fileType, file.urId);
  if (!isNoRegionFile(file.fileType)) return false;
  if (IOfflineErrorObserver* observer = errorObserver_.load()) observer->onDataOpenError(0, kErrorKindNoRegion);
  return true;
}

int32_t DataOfflineManagerImp::errorKindOf(uint8_t fileType) const {
  if (provider_->getDataSource() == DATA_SOURCE_LNDS) return kErrorKindLnds;
  if (fileType == kOfflineFileMain || fileType == kOfflineFileMainSecond) return kErrorKindMain;
  // This kind works as a stop sign: both callers compare against it and return before telling the
  // observer.
  if (fileType == kOfflineFileSecondRoot) return kErrorKindSecondRoot;
  return kErrorKindRegion;
}

void DataOfflineManagerImp::binaryDataDiskStorageOpenError(const std::string& path, FDHandlerMode mode) {
  // readModelVersion reads the store while a report is being built, and a failure in that read
  // would come back to this listener. The flag ends that loop, and only on the reading thread, so
  // reports from other threads still get through.
  if (tReadingForReport) return;
  FailedFile file;
  if (parseFailedFile(path, file)) return;
  const uint8_t fileType = file.fileType;
  const uint16_t urId = file.urId;
  // A path that is not an offline file belongs to an online store. That one can be rebuilt, so it
  // is handled by dropping the file and the error observer is not told.
  if (!file.offline) {
    dropOnlineStore(path, mode);
    return;
  }
  logOpenFailure(__func__, __LINE__, "file open failed!, path:%s, ur:%d, type:%d", path.c_str(), urId, fileType);
  // Tried before errorKindOf, which would give these index files the general lane-level kind
  // instead of their own.
  if (reportLaneIndexFile(path, "file open failed! path:%s", std::string(), std::string())) return;
  const int32_t kind = errorKindOf(fileType);
  int32_t adcode = 0;
  if (kind == kErrorKindSecondRoot || !adcodeOfUr(urId, adcode)) return;
  DBL_LOG(data_engine::kDataLogInfo, kTagErrorFile, "binaryDataDiskStorageOpenError:%s ur:%d  type:%d", path.c_str(),
          urId, kind);
  if (IOfflineErrorObserver* observer = errorObserver_.load()) observer->onDataOpenError(adcode, kind);
}

// A broken online store is dropped and rebuilt from the network. Only a
// store that SQLite finds damaged goes: a file that failed to open for a
// passing reason (too many open files, a lock, no memory) keeps its tiles.
void DataOfflineManagerImp::dropOnlineStore(const std::string& path, FDHandlerMode mode) {
  if (!qtk::PathExists(path.c_str())) return;
  if (DataFdHandlerManagerImp* handles = provider_->getFdHandlerManager()) {
    // The handle goes first: the check below may roll back a journal, and on POSIX systems a file
    // deleted while open lives on for whoever holds it, so reads would continue on the broken
    // store.
    if (fsdata::BinaryDataDiskStorage* store = handles->getHandleStore()) store->closeHandlerByPath(path, mode);
  }
  if (!isDamagedStoreFile(path)) {
    DBL_LOG(data_engine::kDataLogInfo, kTagSqlite, "online file not damaged, kept. Path: %s", path.c_str());
    return;
  }
  if (::remove(path.c_str()) != 0) {
    DBL_LOG(data_engine::kDataLogInfo, kTagSqlite, "delete online file failed! Path: %s", path.c_str());
    return;
  }
  // Reached only after the store itself is gone. A kept store still needs its journal for
  // recovery, while a journal or write-ahead file left beside a new store of the same name could
  // be applied to it by SQLite.
  deleteCompanions(path);
}

void DataOfflineManagerImp::binaryDataDiskStorageError(const std::string& path, FDHandlerMode mode) {
  // An error on a store that was already open is treated like a failed open, including the damage
  // check and possible deletion of an online store.
  binaryDataDiskStorageOpenError(path, mode);
}

void DataOfflineManagerImp::binaryDataDiskStorageNotExist(const std::string& path, const std::string& domain,
                                                          const std::string& column, FDHandlerMode mode) {
  if (tReadingForReport) return;
  DBL_LOG(data_engine::kDataLogInfo, kTagErrorFile, "binaryDataDiskStorageNotExist:%s domain:%s columnStr:%s",
          path.c_str(), domain.c_str(), column.c_str());
  if (reportLaneIndexFile(path, "table no exist!path:%s, domain:%s, column:%s", domain, column)) return;
  FailedFile file;
  if (parseFailedFile(path, file)) return;
  const uint8_t fileType = file.fileType;
  const uint16_t urId = file.urId;
  if (!file.offline) {
    // In contrast to an open error, a missing table does not lead to an online store being
    // dropped; it is only logged.
    DBL_LOG(data_engine::kDataLogInfo, kTagErrorFile, "binaryDataDiskStorageNotExist:%s, no found in offline path list",
            path.c_str());
    return;
  }
  const int32_t kind = errorKindOf(fileType);
  int32_t adcode = 0;
  if (kind == kErrorKindSecondRoot || !adcodeOfUr(urId, adcode)) return;
  IOfflineErrorObserver* observer = errorObserver_.load();
  DBL_LOG(data_engine::kDataLogInfo, kTagErrorFile,
          "binaryDataDiskStorageNotExist:%s domain:%s columnStr:%s ur:%d type:%d", path.c_str(), domain.c_str(),
          column.c_str(), urId, kind);
  uint32_t modelVersion = 0;
  // A readable model version shows that the file itself opens, so the question becomes whether it
  // was built for this data engine. If the version cannot be read, the report falls through to the
  // plain open error at the end.
  if (readModelVersion(path, mode, modelVersion)) {
    int32_t stampKey = kStampKeyOther;
    if (fileType == kOfflineFileMain) {
      stampKey = kStampKeyMain;
    } else if (fileType == kOfflineFileRegionVersion) {
      stampKey = kStampKeyRegionVersion;
    } else if (fileType == kOfflineFileEngineStamp9A || fileType == kOfflineFileEngineStamp9B) {
      stampKey = kStampKeyEngine9;
    }
    DataVersionManagerImp* versions = provider_->getDataVersionManager();
    uint32_t expected = versions != nullptr ? versions->getVersionStamp(stampKey) : kStampUnset;
    // The default stamp stands in both when there is no version manager and when the manager has
    // no stamp for the key.
    if (expected == kStampUnset) expected = kStampDefault;
    // The integer division discards whatever lies below the scale, so two model versions that
    // differ only in that lower part count as the same engine version.
    if (modelVersion / kModelVersionScale != expected) {
      DBL_LOG(data_engine::kDataLogInfo, kTagErrorFile,
              "binaryDataDiskStorageNotExist(onDataEngineNotMachted):%s domain:%s columnStr:%s ur:%d type:%d",
              path.c_str(), domain.c_str(), column.c_str(), urId, kind);
      if (observer != nullptr) observer->onDataEngineNotMachted(adcode, kind);
    }
    // When the versions agree, the table is merely absent from a fitting file, so the error
    // observer hears nothing.
    return;
  }
  DBL_LOG(data_engine::kDataLogInfo, kTagErrorFile,
          "binaryDataDiskStorageNotExist(onDataOpenError):%s domain:%s columnStr:%s ur:%d type:%d", path.c_str(),
          domain.c_str(), column.c_str(), urId, kind);
  if (observer != nullptr) observer->onDataOpenError(adcode, kind);
}

bool DataOfflineManagerImp::readModelVersion(const std::string& path, FDHandlerMode mode, uint32_t& version) {
  // Declared before the accessor and therefore destroyed after it, so reports raised while the
  // accessor is torn down are suppressed too.
  ReadingForReport reading;
  DataAccessorImp accessor(provider_);
  return accessor.readModelVersion(path, version, mode);
}

bool DataOfflineManagerImp::binaryDataDiskStorageOpenSucceed(const std::string& path, FDHandlerMode /*mode*/) {
  DataURFileNameHelper* names = provider_->getURFileNameHelper();
  uint8_t fileType = 0;
  uint16_t urId = 0;
  // Returning true accepts the file. Paths that are not offline files are accepted without a
  // check.
  if (names == nullptr || !names->parseOfflineFilePath(path, fileType, urId)) return true;
  if (checkRegionMatch(urId, fileType)) return true;
  DBL_LOG(data_engine::kDataLogInfo, kTagErrorFile, "binaryDataDiskStorageOpenSucceed no match:%s ur:%d", path.c_str(),
          urId);
  int32_t adcode = 0;
  // The mismatch stands even if no adcode is known: the store still gets false, just without a
  // call to the observer.
  if (!adcodeOfUr(urId, adcode)) return false;
  if (IOfflineErrorObserver* observer = errorObserver_.load()) observer->onDataNotMatched(adcode, kErrorKindNotMatched);
  return false;
}

bool DataOfflineManagerImp::checkRegionMatch(uint16_t urId, uint8_t fileType) {
  // Only a region's version file triggers the comparison; other file types pass even when their
  // region is already marked as not matching. The range check protects the array access below.
  if (fileType != kOfflineFileRegionVersion || urId >= kOfflineRegionCount) return true;
  const uint8_t known = regionStatus_[urId].load();
  // The verdict is computed once and then reused for later openings, until beforeOfflineUpdate
  // resets the region.
  if (known != kRegionUnknown) return known == kRegionMatches;
  DataVersionManagerImp* versions = provider_->getDataVersionManager();
  OfflineDataVersion region{};
  region.fileType = kOfflineFileRegionVersion;
  if (versions == nullptr || !versions->getOfflineDataVersion(urId, region)) {
    // With no version to compare, the region is taken as matching, and that result is cached like
    // a real one.
    regionStatus_[urId].store(kRegionMatches);
    return true;
  }
  OfflineDataVersion main{};
  main.fileType = kOfflineFileMain;
  // The version strings must be identical: "15.1" against "15.10" is a mismatch. If the main file
  // has no readable version there is nothing to contradict, so the region matches.
  const bool matches = !versions->getOfflineDataVersion(urId, main) || strcmp(region.version, main.version) == 0;
  if (DataFdHandlerManagerImp* handles = provider_->getFdHandlerManager()) {
    // Closes the region's handles of the main type whatever the verdict, before the verdict is
    // stored.
    const DataTileRecord record{0, urId, static_cast<uint8_t>(kOfflineTypeMain)};
    handles->closeHandlers(&record, 1, kHandleModeCloseNow);
  }
  regionStatus_[urId].store(matches ? kRegionMatches : kRegionNotMatched);
  return matches;
}

bool DataOfflineManagerImp::isOfflineDataFile(const std::string& path) {
  DataURFileNameHelper* names = provider_->getURFileNameHelper();
  uint8_t fileType = 0;
  uint16_t urId = 0;
  return names != nullptr && names->parseOfflineFilePath(path, fileType, urId);
}

uint8_t DataOfflineManagerImp::regionStatus(uint32_t urId) const {
  // A region number beyond the array, such as a large adcode used as region, reads as unknown
  // instead of indexing past the end.
  return urId < kOfflineRegionCount ? regionStatus_[urId].load() : kRegionUnknown;
}

}  // namespace veld
