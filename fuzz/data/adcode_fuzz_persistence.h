// The administrative-code fuzz targets' data source: every region's tile map
// is the fuzzer's bytes; shapes and named files are missing.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "map_data/adcode/data_persistence.h"

namespace adcode_fuzz {

class BytesPersistence : public adcode::DataPersistence {
 public:
  BytesPersistence(const uint8_t* data, size_t size) : DataPersistence(0), data_(data), size_(size) {}
  int32_t readRegionTileMap(int32_t, adcode::Bytes* out, int32_t* len) override {
    *out = allocBuffer(static_cast<int32_t>(size_));
    if (size_ > 0) memcpy(out->get(), data_, size_);
    *len = static_cast<int32_t>(size_);
    return 0;
  }
  int32_t readRegionShape(int32_t, adcode::Bytes*, int32_t*) override { return -1; }
  int32_t readNamedFile(const char*, adcode::Bytes*) override { return -1; }
  const char* getFilePath() override { return ""; }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace adcode_fuzz
