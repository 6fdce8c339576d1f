// What the data layer's file loaders use of the data manager: the data
// type's directory and its loader storage kind. The data engine's provider
// fills these in; until then they are least forms.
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
};

}  // namespace veld
