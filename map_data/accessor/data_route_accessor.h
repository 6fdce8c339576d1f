// The route data accessor of the standard-map provider: reads the
// routing-related tables of the offline files: tiles by update region, the
// region paired with another for an id (data type 10), link rows by "bti",
// "cpi" and, where the table has it, "fdir" (data type 11), one row by
// "bti", "auk" and "cpi" (data type 12), a blob under a 64-bit key (data
// type 13), every row of data types 17 and 19, and named records (data type
// 18).
//
// Every read first asks whether an offline update is running and answers 4
// (kTileDataFlagUpdating) at once while one is; otherwise usually 0 (no
// store file), 1 (nothing found) or 2 (found).
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "map_data/accessor/adcode_service.h"
#include "map_data/accessor/data_accessor.h"

namespace veld {

// The region paired with another for an id (data type 10).
struct PairAnswer {
  int32_t found = 0;
  int32_t region = 0;
};

// One link of a link list (data type 11); a column missing from the row
// leaves its field 0.
struct LinkEntry {
  int32_t auk = 0;
  int64_t eii = 0;
  int32_t djt = 0;
};

struct LinkList {
  uint32_t bti = 0;
  uint32_t cpi = 0;
  int32_t count = 0;
  std::unique_ptr<LinkEntry[]> entries;
};

// One link row (data type 12): the three query values and the row's three
// values in their column order.
struct LinkRow {
  uint32_t bti = 0;
  uint32_t cpi = 0;
  uint32_t auk = 0;
  int32_t first = 0;
  uint32_t second = 0;
  uint64_t third = 0;
};

// A blob stored under a 64-bit key (data type 13). The record owns the
// malloc'd blob until the caller takes it (and then frees it with free).
struct KeyedBlob {
  KeyedBlob() = default;
  ~KeyedBlob() { free(blob); }
  KeyedBlob(const KeyedBlob&) = delete;
  KeyedBlob& operator=(const KeyedBlob&) = delete;

  int64_t reserved = 0;  // not set by the read
  int64_t key = 0;
  int32_t reserved2 = 0;  // not set by the read
  uint32_t size = 0;
  char* blob = nullptr;
};

// A named record (data type 18): the name decoded from the row's UTF-8
// text, a copy of the row's blob shared through the blob buffer registry.
constexpr int32_t kNamedRecordNameUnits = 100;
struct NamedRecord {
  NamedRecord() = default;
  // Drops this holder of the blob; frees it when it was the last.
  ~NamedRecord();
  NamedRecord(const NamedRecord&) = delete;
  NamedRecord& operator=(const NamedRecord&) = delete;

  int64_t key = 0;
  char16_t name[kNamedRecordNameUnits] = {};
  int32_t blobSize = 0;
  void* blob = nullptr;
  int32_t value = 0;
};

class DataRouteAccessorImp : public DataAccessorImp, public data_engine::IDataInUseCounter {
 public:
  explicit DataRouteAccessorImp(IDataProvider* provider);
  ~DataRouteAccessorImp() override;

  // The tile of one region; the TileData's level becomes the region.
  virtual TileDataFlag getURTileData(int32_t tileId, int16_t urId, int32_t dataType, TileData* tileData, bool useCache,
                                     int32_t handlerMode);
  // The partner of region `urId` for `id`, from the pair table or else from
  // the region's keys of data type 10.
  virtual int32_t getPairedRegion(int32_t urId, int32_t id, PairAnswer* answer);
  virtual int32_t getAllRowsOfType17(TileDataSet* set);
  // `list` receives the records (null when the read failed) and `count`
  // their number.
  virtual int32_t getNamedRecords(std::unique_ptr<NamedRecord[]>& list, int32_t* count);
  virtual int32_t getAllRowsOfType19(int32_t urId, TileDataSet* set);
  virtual int32_t getLinks(uint32_t bti, int32_t urId, uint32_t cpi, uint8_t fdir, LinkList* list);
  virtual int32_t getLinkRow(uint32_t bti, int32_t urId, uint32_t cpi, uint32_t auk, LinkRow* row);
  // 1 when no row (or no file), 2 found, 4 updating.
  virtual int32_t getKeyedBlob(int32_t urId, int64_t key, KeyedBlob* record);
  // Empties the memory cache's routing data types and the pair table.
  virtual void clearCaches();
  virtual int32_t getBusyCount() { return mBusyCount.load(std::memory_order_acquire); }

  // data_engine::IDataInUseCounter
  int32_t getInUseCount() override { return getBusyCount(); }

 private:
  using PairTable = std::unordered_map<int32_t, std::pair<int16_t, int16_t>>;

  std::mutex mPairMutex;                  // guards mPairTable
  std::unique_ptr<PairTable> mPairTable;  // created on first use
  std::atomic<int32_t> mBusyCount{0};
};

}  // namespace veld
