// The handler of one store file: IDataStorageHandler is the interface the
// data layer's stores work through; SqliteStorageHandler implements it over
// one SqliteDatabase. It speaks the stores' vocabulary: tables with a key
// column (INTEGER or TEXT PRIMARY KEY), a blob column, the use count "freq"
// and the sort time "st" (wall-clock milliseconds of the last write or use).
// Every writing operation runs in its own exclusive transaction; the engine's
// result codes reach the owner through the rc out-parameters, and deciding
// what to do about a broken file belongs to the owner.
//
// SQL built here quotes every table and column name the caller gives
// (refusing empty or over-long ones, see sql_text.h) and binds every value.
// Conditions, ordering clauses and column lists of the queries are read
// against the fragment grammar of sql_text.h and written anew: names quoted
// as identifiers, the values of `binds` ("?" in the fragment) and every
// literal of the fragment bound. A fragment outside the grammar makes the
// query answer null (or 0), so no caller can change what a statement does.
//
// One user at a time (the owners ensure it); only the file-size figure is
// guarded by the handler's own lock.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "map_data/sqlite/binary_data_buffer.h"
#include "map_data/sqlite/sql_text.h"
#include "map_data/sqlite/sqlite_database.h"

// How the pool of open store files manages a handler.
enum FDHandlerMode : int32_t {
  kFDHandlerModeDefault = 1,
  // Close at once when released; also the mode the stores create handlers
  // with.
  kFDHandlerModeCloseNow = 2,
};

// Splits or decodes a stored blob into named parts that it adds to `out`.
// The parts' bytes must be malloc'd by the decoder (never point into
// `bytes`, which is freed after the call); whoever ends up with a part frees
// it with free, and the handler frees the parts it does not hand out.
using BmdBlobFunc = std::function<void(const char* bytes, uint32_t length, BinaryDataMap* out)>;

// The part of a decoded blob that a blob read hands out.
constexpr const char* kRoadTilePartName = "RoadTile";

class IDataStorageHandler;

// Told when a handler is closed (released) by its owner.
class IDataStorageHandlerListener {
 public:
  virtual ~IDataStorageHandlerListener() = default;
  virtual void onStorageHandlerReleased(IDataStorageHandler* handler) = 0;
};

// Records of the fixed-shape queries. Blob fields hold malloc'd copies
// owned by whoever ends up with the record; text fields likewise.
struct IntBlobRecord {
  int32_t value = 0;
  uint32_t blob_length = 0;
  char* blob = nullptr;
};

struct TextBlobRecord {
  int32_t column0 = 0;
  int32_t column1 = 0;
  const char* column2 = nullptr;  // valid until the callback returns
  const char* column3 = nullptr;  // valid until the callback returns
  int32_t column3_length = 0;
  int32_t column4 = 0;
};

struct SixIntBlobRecord {
  int32_t columns[6] = {0, 0, 0, 0, 0, 0};
  char* column6 = nullptr;
  int32_t column6_length = 0;
};

struct ThreeIntBlobRecord {
  int32_t columns[3] = {0, 0, 0};
  char* column3 = nullptr;
  int32_t column3_length = 0;
};

struct BlobIntRecord {
  int32_t column0 = 0;
  int32_t reserved = 0;
  int32_t column2 = 0;
  int32_t column3 = 0;
  int32_t column4 = 0;
  int32_t column1_length = 0;
  char* column1 = nullptr;
};

// Callbacks of the record queries: they receive the array and its length
// and answer a pointer-sized value that the query returns. Records are only
// borrowed; copied blobs of six-int and blob-int records stay with the
// callback.
using TextBlobRecordCallback = std::function<intptr_t(TextBlobRecord* records, int count)>;
using SixIntBlobRecordCallback = std::function<intptr_t(SixIntBlobRecord* records, int count)>;
using BlobIntRecordCallback = std::function<intptr_t(BlobIntRecord* records, int count)>;

using IntRowMapList = std::vector<std::map<std::string, int32_t>>;
using Int64RowMapList = std::vector<std::map<std::string, int64_t>>;
using IntPairMap = std::unordered_map<int32_t, std::pair<int16_t, int16_t>>;

class IDataStorageHandler {
 public:
  IDataStorageHandler() = default;
  virtual ~IDataStorageHandler() = default;
  IDataStorageHandler(const IDataStorageHandler&) = delete;
  IDataStorageHandler& operator=(const IDataStorageHandler&) = delete;

  virtual bool open(const char* path, bool readOnly) = 0;
  // One statement in a transaction; rc := the statement's code.
  virtual bool execSql(const char* sql, int* rc) = 0;
  // As execSql with two texts bound as parameters 1 and 2; false when
  // text1 is empty.
  virtual bool execSqlWithArgs(const char* sql, const std::string& text1, const std::string& text2, int* rc) = 0;
  virtual bool isOpen() const = 0;
  virtual bool tableExists(const char* table, const char* column, int* rc) = 0;

  // Query family. Common arguments: condition (an ordering clause for the
  // map queries), column list ("" means "*"), table; `binds` are the values
  // of the "?" parameters of the condition. Containers belong to the caller
  // and are null when no row came.
  virtual std::unique_ptr<BinaryDataMap> getBlobMap(const char* condition, const char* columns, const char* table,
                                                    const BmdBlobFunc& decoder, const SqliteValueList& binds = {}) = 0;
  virtual std::unique_ptr<IntRowMapList> getIntRowMaps(const char* condition, const char* columns, const char* table,
                                                       const SqliteValueList& binds = {}) = 0;
  virtual std::unique_ptr<Int64RowMapList> getInt64RowMaps(const char* condition, const char* columns,
                                                           const char* table, const SqliteValueList& binds = {}) = 0;
  virtual std::unique_ptr<std::vector<int32_t>> getIntList(const char* condition, const char* columns,
                                                           const char* table, const SqliteValueList& binds = {}) = 0;
  virtual std::unique_ptr<std::vector<int32_t>> getIntListWithText(const char* condition, const char* columns,
                                                                   const char* table,
                                                                   const SqliteValueList& binds = {}) = 0;
  virtual std::unique_ptr<std::vector<int64_t>> getInt64List(const char* condition, const char* columns,
                                                             const char* table, const SqliteValueList& binds = {}) = 0;
  virtual std::unique_ptr<std::vector<std::string>> getTextList(const char* condition, const char* columns,
                                                                const char* table,
                                                                const SqliteValueList& binds = {}) = 0;
  // The texts are bound in order to the "?" parameters of the condition.
  virtual std::unique_ptr<std::vector<std::string>> getTextList(const char* condition, const char* columns,
                                                                const char* table,
                                                                const std::vector<std::string>& texts) = 0;
  virtual std::unique_ptr<IntBlobRecord> getIntAndBlob(const char* condition, const char* columns, const char* table,
                                                       const SqliteValueList& binds = {}) = 0;
  virtual std::unique_ptr<std::vector<IntBlobRecord>> getIntAndBlobList(const char* condition, const char* columns,
                                                                        const char* table, const BmdBlobFunc& decoder,
                                                                        const SqliteValueList& binds = {}) = 0;
  virtual std::unique_ptr<IntPairMap> getIntPairMap(const char* ordering, const char* columns, const char* table,
                                                    const SqliteValueList& binds = {}) = 0;
  virtual std::unique_ptr<std::unordered_map<int32_t, std::string>> getIntTextMap(
      const char* ordering, const char* columns, const char* table, const SqliteValueList& binds = {}) = 0;
  virtual std::unique_ptr<std::unordered_map<std::string, int32_t>> getTextIntMap(
      const char* ordering, const char* columns, const char* table, const SqliteValueList& binds = {}) = 0;
  virtual std::unique_ptr<std::unordered_map<int64_t, std::string>> getInt64TextMap(
      const char* ordering, const char* columns, const char* table, const SqliteValueList& binds = {}) = 0;
  virtual std::unique_ptr<std::unordered_map<std::string, int64_t>> getTextInt64Map(
      const char* ordering, const char* columns, const char* table, const SqliteValueList& binds = {}) = 0;
  virtual intptr_t queryTextBlobRecords(const char* condition, const char* columns, const char* table, int* count,
                                        const TextBlobRecordCallback& callback, const SqliteValueList& binds = {}) = 0;
  virtual intptr_t querySixIntBlobRecords(const char* condition, const char* columns, const char* table, int* count,
                                          const SixIntBlobRecordCallback& callback,
                                          const SqliteValueList& binds = {}) = 0;
  // The caller owns the array and the blobs in it.
  virtual std::unique_ptr<ThreeIntBlobRecord[]> queryThreeIntBlobRecords(const char* condition, const char* columns,
                                                                         const char* table, int* count,
                                                                         const SqliteValueList& binds = {}) = 0;
  virtual intptr_t queryBlobIntRecords(const char* condition, const char* columns, const char* table, int* count,
                                       const BlobIntRecordCallback& callback, const SqliteValueList& binds = {}) = 0;

  // Incremental blob I/O (see SqliteDatabase::openBlob for handle ownership).
  virtual sqlite3_blob* openBlob(int64_t rowid, const char* column, const char* table, bool write, int* rc) = 0;
  virtual int getBlobBytes(sqlite3_blob* blob) = 0;
  // A negative length reads to the end. Without decoder the buffer holds the
  // malloc'd bytes read (the caller frees them); with a decoder, the
  // decoded part named kRoadTilePartName (or an empty buffer).
  virtual BinaryDataBuffer readBlob(sqlite3_blob* blob, int offset, int length, const BmdBlobFunc& decoder,
                                    int* rc) = 0;
  virtual int readBlobInto(sqlite3_blob* blob, int offset, int length, char* buffer) = 0;
  // A row's whole blob as openBlob for reading and readBlob to the end
  // without decoder give it, in one call; *opened tells whether the handle
  // opened, *rc receives the open's code when it did not, else the read's.
  virtual BinaryDataBuffer readRowBlob(int64_t rowid, const char* column, const char* table, bool* opened, int* rc) = 0;
  virtual int writeBlob(sqlite3_blob* blob, int offset, int length, const char* data) = 0;

  // Rows of the table under an optional condition; -1 on failure.
  virtual int getCount(const char* keyColumn, const char* table, const char* condition, int* rc,
                       const SqliteValueList& binds = {}) = 0;
  // Deletes the `count` rows with the smallest sort values; their integer
  // keys are appended to *keys. True when the delete ran.
  virtual bool removeOldItemForCount(const char* keyColumn, const char* sortColumn, const char* table, int32_t count,
                                     std::vector<int64_t>* keys) = 0;
  // Deletes up to `count` rows older than `ageMs`: never-used rows first,
  // then by decayed use weight. Answers the number of rows deleted; each
  // key is collected (and appended to *keys) once.
  virtual int32_t removeOldItemForCountARC(const char* keyColumn, const char* table, int64_t ageMs, int32_t count,
                                           std::vector<int64_t>* keys) = 0;
  // Rows stamped before `timeMs`, plus rows stamped after it never used;
  // -1 on failure.
  virtual int getRenderCacheUseless(const char* keyColumn, const char* table, int64_t timeMs) = 0;
  // freq += delta and st := now for every key of the map.
  virtual bool updateTileDataFrquency(const char* keyColumn, const char* table,
                                      const std::map<uint64_t, int32_t>& deltas) = 0;
  virtual bool closeBlob(sqlite3_blob* blob) = 0;
  // Upserts: an existing row gets the new blob and st, keeping freq; a new
  // row is inserted (with freq 0 by the add forms).
  virtual bool addBlobDataForKey(const BinaryDataBuffer& data, int64_t key, const char* keyColumn,
                                 const char* blobColumn, const char* table, int* rc) = 0;
  virtual bool updateBlobDataForKey(const BinaryDataBuffer& data, int64_t key, const char* keyColumn,
                                    const char* blobColumn, const char* table, int* rc) = 0;
  virtual bool removeBlobDataForKey(int64_t key, const char* keyColumn, const char* table, int* rc) = 0;
  virtual bool addBlobDataForStringKey(const BinaryDataBuffer& data, const char* key, const char* keyColumn,
                                       const char* blobColumn, const char* table, int* rc) = 0;
  virtual bool updateBlobDataForStringKey(const BinaryDataBuffer& data, const char* key, const char* keyColumn,
                                          const char* blobColumn, const char* table, int* rc) = 0;
  virtual bool removeBlobDataForStringKey(const char* key, const char* keyColumn, const char* table, int* rc) = 0;
  virtual bool removeAllBlobData(const char* table, int* rc) = 0;
  virtual bool modifySortValue(const char* table, const char* keyColumn, const char* column, int64_t key, int64_t value,
                               int* rc) = 0;
  virtual bool createBlobTable(const char* table, const char* keyColumn, const char* blobColumn, const char* sortColumn,
                               int* rc, bool textKey) = 0;
  virtual bool increaseFrequency(int64_t key, const char* table, const char* keyColumn, int* rc) = 0;
  virtual bool createMultiBlobTable(const char* table, const char* keyColumn,
                                    const std::vector<std::string>& blobColumns, const char* intColumn, int* rc) = 0;
  virtual int getChanges() = 0;
  virtual bool vacuumTable() = 0;
  // With closeDatabase the connection is closed (the handler stays usable);
  // then the listener, when set, is told.
  virtual void close(bool closeDatabase);
  virtual bool setListener(IDataStorageHandlerListener* listener);
  virtual bool setDBMaxMemCache(uint32_t bytes);

  FDHandlerMode getMode() const { return mode_; }
  void setMode(FDHandlerMode mode) { mode_ = mode; }
  const std::string& getPath() const { return path_; }
  // The file's size from the file system becomes the figure (0 when it
  // cannot be read); nothing changes when the file does not exist.
  void refreshFileSize();
  int getFileSize() const;
  // figure += delta, not below 0.
  void addFileSize(int delta);

 protected:
  FDHandlerMode mode_ = kFDHandlerModeDefault;
  std::string path_;

 private:
  int32_t file_size_ = 0;
  mutable std::shared_mutex size_lock_;
  IDataStorageHandlerListener* listener_ = nullptr;
};

class SqliteStorageHandler : public IDataStorageHandler {
 public:
  using Clock = std::function<int64_t()>;

  // Keeps the path and the mode; no file is touched.
  SqliteStorageHandler(const char* path, FDHandlerMode mode);
  ~SqliteStorageHandler() override;

  // Wall-clock milliseconds for "st" and the age limits; qtk's wall clock
  // unless set.
  void setClock(Clock clock);
  // The connection, null before the first open.
  SqliteDatabase* database() const { return db_.get(); }
  // SQLite's code that ended the last query of the family: SQLITE_DONE
  // after its last row, SQLITE_ROW when it read only the first, the
  // prepare's or the failing step's code (SQLITE_CORRUPT on a damaged
  // file), SQLITE_ERROR for a refused fragment, SQLITE_MISUSE without a
  // connection. Owners judge damage found during reads by it.
  int lastQueryCode() const { return query_code_; }

  bool open(const char* path, bool readOnly) override;
  bool execSql(const char* sql, int* rc) override;
  bool execSqlWithArgs(const char* sql, const std::string& text1, const std::string& text2, int* rc) override;
  bool isOpen() const override;
  bool tableExists(const char* table, const char* column, int* rc) override;

  std::unique_ptr<BinaryDataMap> getBlobMap(const char* condition, const char* columns, const char* table,
                                            const BmdBlobFunc& decoder, const SqliteValueList& binds = {}) override;
  std::unique_ptr<IntRowMapList> getIntRowMaps(const char* condition, const char* columns, const char* table,
                                               const SqliteValueList& binds = {}) override;
  std::unique_ptr<Int64RowMapList> getInt64RowMaps(const char* condition, const char* columns, const char* table,
                                                   const SqliteValueList& binds = {}) override;
  std::unique_ptr<std::vector<int32_t>> getIntList(const char* condition, const char* columns, const char* table,
                                                   const SqliteValueList& binds = {}) override;
  std::unique_ptr<std::vector<int32_t>> getIntListWithText(const char* condition, const char* columns,
                                                           const char* table,
                                                           const SqliteValueList& binds = {}) override;
  std::unique_ptr<std::vector<int64_t>> getInt64List(const char* condition, const char* columns, const char* table,
                                                     const SqliteValueList& binds = {}) override;
  std::unique_ptr<std::vector<std::string>> getTextList(const char* condition, const char* columns, const char* table,
                                                        const SqliteValueList& binds = {}) override;
  std::unique_ptr<std::vector<std::string>> getTextList(const char* condition, const char* columns, const char* table,
                                                        const std::vector<std::string>& texts) override;
  std::unique_ptr<IntBlobRecord> getIntAndBlob(const char* condition, const char* columns, const char* table,
                                               const SqliteValueList& binds = {}) override;
  std::unique_ptr<std::vector<IntBlobRecord>> getIntAndBlobList(const char* condition, const char* columns,
                                                                const char* table, const BmdBlobFunc& decoder,
                                                                const SqliteValueList& binds = {}) override;
  std::unique_ptr<IntPairMap> getIntPairMap(const char* ordering, const char* columns, const char* table,
                                            const SqliteValueList& binds = {}) override;
  std::unique_ptr<std::unordered_map<int32_t, std::string>> getIntTextMap(const char* ordering, const char* columns,
                                                                          const char* table,
                                                                          const SqliteValueList& binds = {}) override;
  std::unique_ptr<std::unordered_map<std::string, int32_t>> getTextIntMap(const char* ordering, const char* columns,
                                                                          const char* table,
                                                                          const SqliteValueList& binds = {}) override;
  std::unique_ptr<std::unordered_map<int64_t, std::string>> getInt64TextMap(const char* ordering, const char* columns,
                                                                            const char* table,
                                                                            const SqliteValueList& binds = {}) override;
  std::unique_ptr<std::unordered_map<std::string, int64_t>> getTextInt64Map(const char* ordering, const char* columns,
                                                                            const char* table,
                                                                            const SqliteValueList& binds = {}) override;
  intptr_t queryTextBlobRecords(const char* condition, const char* columns, const char* table, int* count,
                                const TextBlobRecordCallback& callback, const SqliteValueList& binds = {}) override;
  intptr_t querySixIntBlobRecords(const char* condition, const char* columns, const char* table, int* count,
                                  const SixIntBlobRecordCallback& callback, const SqliteValueList& binds = {}) override;
  std::unique_ptr<ThreeIntBlobRecord[]> queryThreeIntBlobRecords(const char* condition, const char* columns,
                                                                 const char* table, int* count,
                                                                 const SqliteValueList& binds = {}) override;
  intptr_t queryBlobIntRecords(const char* condition, const char* columns, const char* table, int* count,
                               const BlobIntRecordCallback& callback, const SqliteValueList& binds = {}) override;

  sqlite3_blob* openBlob(int64_t rowid, const char* column, const char* table, bool write, int* rc) override;
  int getBlobBytes(sqlite3_blob* blob) override;
  BinaryDataBuffer readBlob(sqlite3_blob* blob, int offset, int length, const BmdBlobFunc& decoder, int* rc) override;
  int readBlobInto(sqlite3_blob* blob, int offset, int length, char* buffer) override;
  BinaryDataBuffer readRowBlob(int64_t rowid, const char* column, const char* table, bool* opened, int* rc) override;
  int writeBlob(sqlite3_blob* blob, int offset, int length, const char* data) override;

  int getCount(const char* keyColumn, const char* table, const char* condition, int* rc,
               const SqliteValueList& binds = {}) override;
  bool removeOldItemForCount(const char* keyColumn, const char* sortColumn, const char* table, int32_t count,
                             std::vector<int64_t>* keys) override;
  int32_t removeOldItemForCountARC(const char* keyColumn, const char* table, int64_t ageMs, int32_t count,
                                   std::vector<int64_t>* keys) override;
  int getRenderCacheUseless(const char* keyColumn, const char* table, int64_t timeMs) override;
  bool updateTileDataFrquency(const char* keyColumn, const char* table,
                              const std::map<uint64_t, int32_t>& deltas) override;
  bool closeBlob(sqlite3_blob* blob) override;
  bool addBlobDataForKey(const BinaryDataBuffer& data, int64_t key, const char* keyColumn, const char* blobColumn,
                         const char* table, int* rc) override;
  bool updateBlobDataForKey(const BinaryDataBuffer& data, int64_t key, const char* keyColumn, const char* blobColumn,
                            const char* table, int* rc) override;
  bool removeBlobDataForKey(int64_t key, const char* keyColumn, const char* table, int* rc) override;
  bool addBlobDataForStringKey(const BinaryDataBuffer& data, const char* key, const char* keyColumn,
                               const char* blobColumn, const char* table, int* rc) override;
  bool updateBlobDataForStringKey(const BinaryDataBuffer& data, const char* key, const char* keyColumn,
                                  const char* blobColumn, const char* table, int* rc) override;
  bool removeBlobDataForStringKey(const char* key, const char* keyColumn, const char* table, int* rc) override;
  bool removeAllBlobData(const char* table, int* rc) override;
  bool modifySortValue(const char* table, const char* keyColumn, const char* column, int64_t key, int64_t value,
                       int* rc) override;
  bool createBlobTable(const char* table, const char* keyColumn, const char* blobColumn, const char* sortColumn,
                       int* rc, bool textKey) override;
  bool increaseFrequency(int64_t key, const char* table, const char* keyColumn, int* rc) override;
  bool createMultiBlobTable(const char* table, const char* keyColumn, const std::vector<std::string>& blobColumns,
                            const char* intColumn, int* rc) override;
  int getChanges() override;
  bool vacuumTable() override;
  void close(bool closeDatabase) override;
  bool setDBMaxMemCache(uint32_t bytes) override;

 private:
  int64_t nowMillis() const;
  // Runs `sql` with `values` in its own transaction (begin, statement, end).
  bool runInTransaction(const std::string& sql, const SqliteValueList& values, int* rc);
  // Shared by the upserts: key is bound from `key`.
  bool upsert(const BinaryDataBuffer& data, const SqliteValue& key, const char* keyColumn, const char* blobColumn,
              const char* table, bool withFrequency, int* rc);
  // Deletes the rows of `keys` in one transaction; answers the rows deleted
  // or -1 when a statement failed.
  int deleteKeys(const std::string& table, const std::string& keyColumn, const std::vector<int64_t>& keys,
                 bool transactionMustSucceed);
  // Values of one statement: the caller's and those of the literals that
  // the rewritten fragment moved out of its text (owned here).
  class BoundValues {
   public:
    SqliteValueList list(const SqliteValueList& caller, const std::vector<SqlConditionValue>& values);

   private:
    std::vector<std::unique_ptr<SqliteValue>> literals_;
  };

  // "select <columns> from <table>[ where|order by <condition>]" with the
  // fragments rewritten (sql_text.h); *values gets what its parameters
  // bind. False when a name or fragment is refused.
  bool buildSelect(const char* condition, const char* columns, const char* table, bool ordering, std::string* sql,
                   std::vector<SqlConditionValue>* values) const;
  // query_code_ := the connection's code after a query that did not prepare.
  void noteQueryFailure();
  std::unique_ptr<SqliteResultSet> runSelect(const char* condition, const char* columns, const char* table,
                                             bool ordering, const SqliteValueList& binds);
  template <class Map, class KeyRead, class ValueRead>
  std::unique_ptr<Map> pairMapQuery(const char* ordering, const char* columns, const char* table,
                                    const SqliteValueList& binds, int keyType, int valueType, KeyRead readKey,
                                    ValueRead readValue);

  std::unique_ptr<SqliteDatabase> db_;
  Clock clock_;
  int query_code_ = SQLITE_OK;
};
