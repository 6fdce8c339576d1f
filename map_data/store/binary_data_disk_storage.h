// The data layer's single entry to its on-disk blob stores (tile caches,
// offline data, resource and index databases). Callers name a store by its
// file path and the handle mode its handler is pooled under; every operation
// takes the path's handler from the pool (opening the file on first use),
// runs one handler operation and releases the handler again. The storage
// adds: opening on demand with the listener's read-only answer and table
// checks, reports of open failures, missing tables and damaged stores to the
// listener, the handler's running file-size figure, and the table of open
// incremental blob handles.
//
// Any thread may call. A handler is used by one thread at a time (the pool's
// per-handler lock); between openBlob and closeBlob the handler stays with
// the thread that opened the blob.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map_data/sqlite/binary_data_buffer.h"
#include "map_data/sqlite/storage_handler.h"
#include "map_data/store/fd_handler_pool.h"

namespace fsdata {

class IBinaryDataDiskStorageListener {
 public:
  virtual ~IBinaryDataDiskStorageListener() = default;
  // A store file failed to open or to be read.
  virtual void binaryDataDiskStorageOpenError(const std::string& path, FDHandlerMode mode) = 0;
  // An operation on an open store failed with a damaged-store code.
  virtual void binaryDataDiskStorageError(const std::string& path, FDHandlerMode mode) = 0;
  // A required table or column is missing.
  virtual void binaryDataDiskStorageNotExist(const std::string& path, const std::string& table,
                                             const std::string& column, FDHandlerMode mode) = 0;
  // Not called by the storage.
  virtual bool binaryDataDiskStorageOpenSucceed(const std::string& path, FDHandlerMode mode) = 0;
  // Whether the file is to be opened read-only.
  virtual bool binaryDataDiskStorageReadOnly(const std::string& path) = 0;
};

using BlobHandle = sqlite3_blob*;

class BinaryDataDiskStorage {
 public:
  BinaryDataDiskStorage();
  // For tests and special stores: handlers made by `factory`.
  explicit BinaryDataDiskStorage(FDHandlerFactory factory);
  ~BinaryDataDiskStorage();
  BinaryDataDiskStorage(const BinaryDataDiskStorage&) = delete;
  BinaryDataDiskStorage& operator=(const BinaryDataDiskStorage&) = delete;

  // Set once, after the storage exists; not owned.
  void setListener(IBinaryDataDiskStorageListener* listener);

  // Handle management.
  // The path's handler, acquired and open, or none. *stored tells whether the
  // pool holds it; *mode may change to the mode it is pooled under. With a
  // table and a column, the table must have that column.
  HandlerType* openFDHandler(const std::string& path, bool* stored, FDHandlerMode* mode, const char* table,
                             const char* column);
  void releaseFDHandler(HandlerType* handler, bool stored, FDHandlerMode mode);
  bool closeHandlerByPath(const std::string& path, FDHandlerMode mode);
  bool closeAllHandler();
  bool setMaxHandlerCount(int32_t count);
  int32_t getMaxHandlerCount();
  // Sets the stores' process-wide soft heap limit (1 MiB).
  void initDBMemCache();

  // Blob rows.
  // The key's blob under the column's name, or none. *opened tells whether
  // the store could be opened. The caller owns the map and its bytes.
  std::unique_ptr<BinaryDataMap> getBlobDataForKey(int64_t key, const std::string& column, const std::string& table,
                                                   const std::string& path, const BmdBlobFunc& decoder, bool* opened,
                                                   FDHandlerMode mode);
  bool addBlobDataForKey(int64_t key, const std::string& keyColumn, const std::string& blobColumn,
                         const std::string& table, const std::string& path, const BinaryDataBuffer& data,
                         FDHandlerMode mode, int* code);
  bool updateBlobDataForKey(int64_t key, const std::string& keyColumn, const std::string& blobColumn,
                            const std::string& table, const std::string& path, const BinaryDataBuffer& data,
                            FDHandlerMode mode, int* code);
  bool removeBlobDataForKey(int64_t key, const std::string& keyColumn, const std::string& table,
                            const std::string& path, FDHandlerMode mode);
  bool addBlobDataForStringKey(const std::string& key, const std::string& keyColumn, const std::string& blobColumn,
                               const std::string& table, const std::string& path, const BinaryDataBuffer& data,
                               FDHandlerMode mode);
  bool updateBlobDataForStringKey(const std::string& key, const std::string& keyColumn, const std::string& blobColumn,
                                  const std::string& table, const std::string& path, const BinaryDataBuffer& data,
                                  FDHandlerMode mode);
  bool removeBlobDataForStringKey(const std::string& key, const std::string& keyColumn, const std::string& table,
                                  const std::string& path, FDHandlerMode mode);
  // Every row of the table.
  bool removeBlobDataForKey(const std::string& table, const std::string& path, FDHandlerMode mode);
  bool modifySortValue(const std::string& column, const std::string& keyColumn, const std::string& table,
                       const std::string& path, int64_t key, int64_t value, FDHandlerMode mode);
  bool updateTileDataFrquency(const std::string& keyColumn, const std::string& table, const std::string& path,
                              const std::map<uint64_t, int32_t>& deltas, FDHandlerMode mode);
  // 1 on success, 0 on failure.
  int32_t removeOldItemForCount(const std::string& keyColumn, const std::string& sortColumn, const std::string& table,
                                const std::string& path, int32_t count, std::vector<int64_t>* removed,
                                FDHandlerMode mode);
  // The number of rows removed.
  int32_t removeOldItemForCountARC(const std::string& keyColumn, const std::string& table, const std::string& path,
                                   int64_t ageMillis, int32_t count, std::vector<int64_t>* removed, FDHandlerMode mode);
  int32_t getRenderCacheUseless(const std::string& unused, const std::string& table, const std::string& path,
                                int64_t timeMillis);
  bool vacuumTable(const std::string& path, FDHandlerMode mode);

  // Queries: forwarded unchanged to the handler (see its query family);
  // none (or 0) when no handler could be had. Some always use one mode.
  std::unique_ptr<BinaryDataMap> getBlobMap(const std::string& condition, const std::string& columns,
                                            const std::string& table, const std::string& path,
                                            const BmdBlobFunc& decoder, FDHandlerMode mode,
                                            const SqliteValueList& binds = {});
  std::unique_ptr<Int64RowMapList> getInt64RowMaps(const std::string& condition, const std::string& columns,
                                                   const std::string& table, const std::string& path,
                                                   const SqliteValueList& binds = {});
  std::unique_ptr<std::vector<int32_t>> getIntListWithText(const std::string& condition, const std::string& columns,
                                                           const std::string& table, const std::string& path,
                                                           FDHandlerMode mode, const SqliteValueList& binds = {});
  std::unique_ptr<std::vector<int64_t>> getInt64List(const std::string& condition, const std::string& columns,
                                                     const std::string& table, const std::string& path,
                                                     FDHandlerMode mode, const SqliteValueList& binds = {});
  std::unique_ptr<std::vector<std::string>> getTextList(const std::string& condition, const std::string& columns,
                                                        const std::string& table, const std::string& path,
                                                        FDHandlerMode mode, const std::vector<std::string>& texts = {});
  std::unique_ptr<IntBlobRecord> getIntAndBlob(const std::string& condition, const std::string& columns,
                                               const std::string& table, const std::string& path,
                                               const SqliteValueList& binds = {});
  std::unique_ptr<std::vector<IntBlobRecord>> getIntAndBlobList(const std::string& condition,
                                                                const std::string& columns, const std::string& table,
                                                                const std::string& path, const BmdBlobFunc& decoder,
                                                                const SqliteValueList& binds = {});
  std::unique_ptr<IntPairMap> getIntPairMap(const std::string& ordering, const std::string& columns,
                                            const std::string& table, const std::string& path, FDHandlerMode mode,
                                            const SqliteValueList& binds = {});
  intptr_t queryTextBlobRecords(const std::string& condition, const std::string& columns, const std::string& table,
                                const std::string& path, int* count, const TextBlobRecordCallback& callback,
                                const SqliteValueList& binds = {});
  // First checks that the table has every column of kSixIntBlobColumns;
  // at the first one missing the listener hears of it and the answer is 0.
  intptr_t querySixIntBlobRecords(const std::string& condition, const std::string& columns, const std::string& table,
                                  const std::string& path, int* count, const SixIntBlobRecordCallback& callback,
                                  const SqliteValueList& binds = {});
  std::unique_ptr<ThreeIntBlobRecord[]> queryThreeIntBlobRecords(const std::string& condition,
                                                                 const std::string& columns, const std::string& table,
                                                                 const std::string& path, int* count,
                                                                 const SqliteValueList& binds = {});
  int32_t getCount(const std::string& keyColumn, const std::string& table, const std::string& condition,
                   const std::string& path, FDHandlerMode mode, int* code);
  bool tableExists(const std::string& table, const std::string& column, const std::string& path, int* code);
  bool createBlobTable(const std::string& path, const std::string& table, const std::string& keyColumn,
                       const std::string& blobColumn, const std::string& sortColumn, bool textKey);

  // Incremental blob access.
  BlobHandle openBlob(int64_t rowId, const std::string& column, const std::string& table, const std::string& path,
                      bool write, bool* opened, FDHandlerMode mode);
  int getBlobBytes(BlobHandle blob);
  int readBlobInto(BlobHandle blob, char* buffer, int offset, int length);
  int writeBlob(BlobHandle blob, const char* data, int offset, int length);
  bool closeBlob(BlobHandle blob, bool close);

  // The handler's recorded size of the file, re-read when it is 0.
  int32_t getFileSize(const std::string& path, FDHandlerMode mode);

  // Reads of many rows of one table and blob column: the path's handler is
  // acquired (and the table checked) once, on construction, and kept until
  // destruction, so that the rows' reads reuse the connection's blob handle.
  // While a batch holds the handler, a close of the path (a store deleted or
  // replaced) waits for it; a batch begun after the close opens the file
  // anew. Used by one thread; nothing else of the storage is to be called
  // between the reads that might wait for another thread's handler.
  class BatchRead {
   public:
    BatchRead(BinaryDataDiskStorage& storage, const std::string& path, const std::string& table,
              const std::string& column, FDHandlerMode mode);
    ~BatchRead();
    BatchRead(const BatchRead&) = delete;
    BatchRead& operator=(const BatchRead&) = delete;

    // Whether the store opened and has the table and column.
    bool opened() const { return handler_ != nullptr; }
    // The row's whole blob as malloc'd bytes that the caller frees; empty
    // for a missing row, an empty blob or a failed read (a damaged store is
    // reported to the listener as by getBlobDataForKey).
    BinaryDataBuffer read(int64_t key);

   private:
    void acquire();
    void release();

    BinaryDataDiskStorage& storage_;
    const std::string path_;
    const std::string table_;
    const std::string column_;
    HandlerType* handler_ = nullptr;
    bool stored_ = false;
    bool lost_ = false;  // handed back after a damaged store was reported
    FDHandlerMode mode_;
  };

  FDHandlerPool& pool() { return pool_; }

 private:
  // Acquires without table check; none when no handler could be had.
  HandlerType* acquire(const std::string& path, bool* stored, FDHandlerMode* mode);
  void notifyError(const std::string& path, FDHandlerMode mode);
  void notifyOpenError(const std::string& path, FDHandlerMode mode);
  // One write through the path's handler: logs the hand-out under
  // `operation` with the key's text (none when rowText is null), runs
  // write(handler, &rc), hands the handler back, gives rc to *code when asked
  // and tells the listener when damaged(rc) says the store is damaged.
  template <class Write>
  bool writeThroughHandler(const char* operation, const std::string& path, const char* rowText, FDHandlerMode mode,
                           int* code, bool (*damaged)(int), Write write);
  // An incremental blob handle and the acquisition that openBlob kept for it.
  struct OpenBlob {
    HandlerType* handler = nullptr;
    bool stored = false;
    FDHandlerMode mode = kFDHandlerModeDefault;
    bool write = false;
  };
  bool findBlob(BlobHandle blob, OpenBlob* out);

  FDHandlerPool pool_;
  std::mutex blobsLock_;
  std::map<BlobHandle, OpenBlob> blobs_;
  std::atomic<IBinaryDataDiskStorageListener*> listener_{nullptr};  // not owned
};

}  // namespace fsdata
