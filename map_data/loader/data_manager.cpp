#include "map_data/loader/data_manager.h"

namespace veld {

int32_t getDataTypeStorageKind(DataType) { return 0; }

bool DataURFileNameHelper::getFilePathForDataType(std::string& out, uint8_t) {
  out.clear();
  return false;
}

DataURFileNameHelper* DataManagerImp::getURFileNameHelper() { return nullptr; }

}  // namespace veld
