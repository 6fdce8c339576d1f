// What the data layer's file loaders use of the data manager: the data
// type's directory and its loader storage kind, and the online data
// manager's stores. The data engine's provider fills these in; until then
// they are least forms.
#pragma once

#include <stdint.h>

#include <string>

#include "map_data/loader/tile_data_buffer.h"

namespace veld {

// The loader storage kind of a data type from the provider's per-data-type
// configuration (fsdata::LoaderStorageKind values).
// Placeholder: answers 0 (no kind, so no loader) for every data type until
// the provider's per-data-type configuration exists.
int32_t getDataTypeStorageKind(DataType dataType);

// Read states of a stored tile (TileDataFlag): 2 = found and copied.
constexpr int32_t kTileDataFlagValid = 2;

// Describes a blob database to open: its registered name, where it lies
// below the data type's directory, and its table.
struct DataStoreDescription {
  void setName(const std::string& value) { name = value; }
  void setFlag(int32_t value) { flag = value; }
  void setLocation(const std::string& sub, const std::string& file) {
    subDirectory = sub;
    fileName = file;
  }
  void setTable(DataType type, const std::string& tableName, const std::string& key, const std::string& blob) {
    dataType = type;
    table = tableName;
    keyColumn = key;
    blobColumn = blob;
  }

  std::string name;
  int32_t flag = 0;
  std::string subDirectory;  // empty: none
  std::string fileName;
  DataType dataType = 0;
  std::string table;
  std::string keyColumn;
  std::string blobColumn;
};

// A tile of an open store: its key, data type and store number.
struct TileDataReadKey {
  uint64_t tileKey = 0;
  DataType dataType = 0;
  int32_t storeNumber = 0;
};

class DataOnlineManagerImp {
 public:
  virtual ~DataOnlineManagerImp() = default;
  // Opens (creating when needed) the store the description names; true and
  // its number (never 0), or false and 0.
  // Placeholder: every operation of this least form fails (false, 0, no
  // data) until the online data manager's stores exist.
  virtual bool openStore(const DataStoreDescription* description, int32_t* storeNumber);
  // The number of an open store registered under the name, 0 when none.
  virtual int32_t findStore(const char* name);
  virtual bool closeStore(int32_t storeNumber);
  // Deletes an open store's file.
  virtual bool deleteStore(int32_t storeNumber);
  // A TileDataFlag; kTileDataFlagValid when the blob was found and copied
  // into `out` (malloc'd bytes that the caller frees).
  virtual int32_t getOnlineTileData(const TileDataReadKey& key, TileDataBuffer& out, void* extInfo);
  virtual bool addOnlineTileData(const TileDataReadKey& key, TileDataBuffer& in, uint64_t* row, void* extInfo);
};

class DataURFileNameHelper {
 public:
  virtual ~DataURFileNameHelper() = default;
  // The data type's directory, created when missing: true and the path, or
  // false and an empty text when the data type has no directory.
  // Placeholder: answers false and an empty text for every data type until
  // the data file naming of the provider exists.
  virtual bool getFilePathForDataType(std::string& out, uint8_t dataType);
};

class DataManagerImp {
 public:
  virtual ~DataManagerImp() = default;
  // Placeholder: answers none until the provider's data manager exists.
  virtual DataURFileNameHelper* getURFileNameHelper();
  // Placeholder: answers none until the provider's data manager exists.
  virtual DataOnlineManagerImp* getDataOnlineManager();
  // Clears the request records of the tile service's download managers.
  // Placeholder: does nothing until the tile service exists.
  virtual void clearTileRequestRecords();
};

}  // namespace veld
