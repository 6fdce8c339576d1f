#include "map_data/sqlite/binary_data_buffer.h"

#include <stdlib.h>

bool BinaryDataBuffer::setData(char* data, int length) {
  if (data == nullptr || length <= 0) {
    clear();
    return false;
  }
  data_ = data;
  length_ = static_cast<uint32_t>(length);
  return true;
}

void BinaryDataBuffer::clear() {
  data_ = nullptr;
  length_ = 0;
}

void freeBinaryDataMapBuffers(BinaryDataMap* map) {
  if (map == nullptr) return;
  for (auto& entry : *map) free(entry.second.getData());
  map->clear();
}
