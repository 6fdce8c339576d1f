// The offline data manager of a data provider: frames every update of the
// host's per-region offline files with a before step and an after step (stop
// new readers, wait for running ones, close the files' handles, tell the
// observers, refresh the file names' view), dispatches the merge of a patch
// per offline file type, and turns the store layer's reports about offline
// files that fail to open, lack a table or were built for another data
// engine version into calls on the host's error observer. It also keeps,
// per update region, whether the region's offline data matches the data
// engine.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "map_data/store/binary_data_disk_storage.h"
#include "qtk/lock.h"
#include "qtk/observer_list.h"

namespace veld {

class DataManagerServices;

// Kind of offline data being updated (see the offline data type constants).
using OfflineDataType = int32_t;
// 1 to 3 act on one region, 4 on the whole offline store.
using OfflineAction = int32_t;
// Kind of one offline file, as the file names parse it from a path.
using OfflineDataFileType = int32_t;
// Kind of parser reporting a damaged tile.
using DataParserType = int32_t;

// Told before and after an update of the offline files of a file type.
class IOfflineObserver {
 public:
  virtual ~IOfflineObserver() {}
  virtual void beforeUpdate(int32_t fileType, uint32_t urId, int32_t action) = 0;
  virtual void afterUpdate(int32_t fileType, uint32_t urId, int32_t action) = 0;
};

// The host's observer of offline data errors, per administrative code and
// error kind.
class IOfflineErrorObserver {
 public:
  virtual ~IOfflineErrorObserver() {}
  virtual void onDataEngineNotMachted(int32_t adcode, int32_t kind) = 0;
  virtual void onDataOpenError(int32_t adcode, int32_t kind) = 0;
  virtual void onDataParserError(int32_t adcode, int32_t kind) = 0;
  virtual void onDataNotMatched(int32_t adcode, int32_t kind) = 0;
  // An open error of a lane-level file whose path contains "/h/".
  virtual void onDataOpenErrorInH(int32_t adcode, int32_t kind) = 0;
};

// Told of the progress of a merge; what it hears is the merge function's
// business.
class IOfflineDataMergeObserver {
 public:
  virtual ~IOfflineDataMergeObserver() {}
};

// Merges a patch into an offline file: (source path, patch path,
// destination path, merge observer, user data) → the merge's result.
using OfflineMergeFunction =
    std::function<int32_t(const char*, const char*, const char*, IOfflineDataMergeObserver*, void*)>;

class DataOfflineManagerImp : public fsdata::IBinaryDataDiskStorageListener {
 public:
  // `provider` (not owned) outlives the manager. Becomes the listener of the
  // provider's handle store.
  explicit DataOfflineManagerImp(DataManagerServices* provider);
  // Stops listening to the handle store.
  ~DataOfflineManagerImp() override;
  DataOfflineManagerImp(const DataOfflineManagerImp&) = delete;
  DataOfflineManagerImp& operator=(const DataOfflineManagerImp&) = delete;

  // A later registration for a file type replaces an earlier one.
  virtual void setMergeFunction(OfflineMergeFunction merge, OfflineDataFileType fileType);
  // The merge function's result, or -1 without one or for a null path.
  // Merges run one at a time.
  virtual int32_t mergeOfflineData(const char* sourcePath, const char* patchPath, const char* destPath,
                                   IOfflineDataMergeObserver* observer, void* userData, OfflineDataFileType fileType);
  // Marks the type as updating, waits until the data it touches is no longer
  // in use, tells the observers, closes the handles of the region (actions 1
  // to 3) or of every file (action 4) and has the accessors drop their
  // caches. Always true.
  virtual bool beforeOfflineUpdate(uint32_t adcode, OfflineDataType type, OfflineAction action);
  // Takes the new offline root (action 4 with a path), refreshes the file
  // names' view of the region, tells the observers and clears the updating
  // mark. Always true.
  virtual bool afterOfflineUpdate(uint32_t adcode, OfflineDataType type, OfflineAction action, const char* path,
                                  bool succeeded);
  // Null is ignored; an observer may be added more than once.
  virtual void addOfflineObserver(IOfflineObserver* observer, int32_t fileType);
  // Removes every occurrence; waits for a call of the observer running on
  // another thread to return.
  virtual void removeOfflineObserver(IOfflineObserver* observer, int32_t fileType);
  // Null clears. With an observer, replays the known region mismatches.
  virtual bool setErrorObserver(IOfflineErrorObserver* observer);
  // Receives the reports about the lane-level tile index file.
  virtual bool setIndexErrorObserver(IOfflineErrorObserver* observer);
  // Tile id -2: the data engine does not match; -1 with parser type 9:
  // nothing is reported. The flag is not used.
  virtual void setDataParserError(int32_t tileId, DataParserType parserType, uint16_t urId, uint32_t error, bool flag);
  virtual bool isOfflineUpdating() { return updating_.load(); }
  virtual int32_t reservedOperation() { return 0; }

  // Store reports (fsdata::IBinaryDataDiskStorageListener).
  void binaryDataDiskStorageOpenError(const std::string& path, FDHandlerMode mode) override;
  void binaryDataDiskStorageError(const std::string& path, FDHandlerMode mode) override;
  void binaryDataDiskStorageNotExist(const std::string& path, const std::string& domain, const std::string& column,
                                     FDHandlerMode mode) override;
  bool binaryDataDiskStorageOpenSucceed(const std::string& path, FDHandlerMode mode) override;
  // Offline files are the host's: they are opened read-only.
  bool binaryDataDiskStorageReadOnly(const std::string& path) override { return isOfflineDataFile(path); }

  // Whether the file names parse the path as an offline file.
  virtual bool isOfflineDataFile(const std::string& path);

  // Updating marks of the two lane-level content parsers (offline data types
  // 7 and 8).
  bool isLndsParserUpdating() const { return lndsParserUpdating_.load(); }
  bool isSecondLndsParserUpdating() const { return secondLndsParserUpdating_.load(); }
  // A region's status: 0 unknown, 1 matches the data engine, 2 does not.
  uint8_t regionStatus(uint32_t urId) const;

 private:
  void notify(uint32_t adcode, OfflineDataType type, bool before, OfflineAction action);
  // The region of an adcode (lane-level data: the adcode itself).
  uint32_t urOfAdcode(uint32_t adcode);
  // The adcode of a region (0 for region 0; lane-level data: the region
  // itself); false when it is not known.
  bool adcodeOfUr(uint32_t urId, int32_t& adcode);
  bool checkRegionMatch(uint16_t urId, uint8_t fileType);
  bool readModelVersion(const std::string& path, FDHandlerMode mode, uint32_t& version);
  bool reportLaneIndexFile(const std::string& path, const char* message, const std::string& domain,
                           const std::string& column);
  void dropOnlineStore(const std::string& path, FDHandlerMode mode);
  // The offline file that a failing path names: whether it names one, and
  // its type and region.
  struct FailedFile {
    bool offline = false;
    uint8_t fileType = 0;
    uint16_t urId = 0;
  };
  // Parses `path` into `file`; true when it names a file of no region, which
  // is then reported to the error observer (nothing more to do).
  bool parseFailedFile(const std::string& path, FailedFile& file);
  // The error kind of a failing offline file of `fileType`
  // (kErrorKindSecondRoot for the second root, which is not reported).
  int32_t errorKindOf(uint8_t fileType) const;

  qtk::Mutex mergeMutex_;
  std::unordered_map<int32_t, OfflineMergeFunction> mergeFunctions_;
  // By offline file type; an observer may be listed more than once.
  qtk::KeyedObserverList<IOfflineObserver> observers_;
  std::unique_ptr<std::atomic<uint8_t>[]> regionStatus_;
  std::atomic<IOfflineErrorObserver*> errorObserver_{nullptr};
  std::atomic<IOfflineErrorObserver*> indexErrorObserver_{nullptr};
  DataManagerServices* const provider_;
  std::atomic<bool> updating_{false};
  std::atomic<bool> lndsParserUpdating_{false};
  std::atomic<bool> secondLndsParserUpdating_{false};
};

// Whether the store file is damaged beyond use: SQLite finds no database in
// it (SQLITE_NOTADB) or finds it corrupt (SQLITE_CORRUPT). A file that cannot
// be opened for another reason (too many open files, no permission, locked)
// is not damaged, nor is a missing one. An online store's own check: a
// journal left behind is rolled back.
bool isDamagedStoreFile(const std::string& path);

}  // namespace veld
