/*
 * Frees block by block, so entries must not share bytes.
 */
#include "map_data/sqlite/binary_data_buffer.h"

#include <stdlib.h>

void freeBinaryDataMapBuffers(BinaryDataMap* map) {
  if (map == nullptr) return;
  for (auto& entry : *map) free(entry.second.getData());
  // The pointers dangle by now.
  map->clear();
}
