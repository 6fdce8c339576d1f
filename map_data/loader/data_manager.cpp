/*
 * Answers each call with its failure or empty result, so callers take their no-store or
 * no-directory path. openStore and getFilePathForDataType also reset their out-parameter, so a
 * caller that reads it despite the false finds 0 or an empty text, not a leftover value.
 */
#include "map_data/loader/data_manager.h"

namespace veld {

int32_t getDataTypeStorageKind(DataType) { return 0; }

bool DataOnlineManagerImp::openStore(const DataStoreDescription*, int32_t* storeNumber) {
  if (storeNumber != nullptr) *storeNumber = 0;
  return false;
}
int32_t DataOnlineManagerImp::findStore(const char*) { return 0; }
bool DataOnlineManagerImp::closeStore(int32_t) { return false; }
bool DataOnlineManagerImp::deleteStore(int32_t) { return false; }
int32_t DataOnlineManagerImp::getOnlineTileData(const TileDataReadKey&, TileDataBuffer&, void*) { return 0; }
bool DataOnlineManagerImp::addOnlineTileData(const TileDataReadKey&, TileDataBuffer&, uint64_t*, void*) {
  return false;
}

bool DataURFileNameHelper::getFilePathForDataType(std::string& out, uint8_t) {
  out.clear();
  return false;
}

DataURFileNameHelper* DataManagerImp::getURFileNameHelper() { return nullptr; }
DataOnlineManagerImp* DataManagerImp::getDataOnlineManager() { return nullptr; }
void DataManagerImp::clearTileRequestRecords() {}

}  // namespace veld
