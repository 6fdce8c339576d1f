/*
 * Copies a version field by field, because assigning the whole struct would also overwrite the
 * reserved word.
 */
#include "map_base/core/effect/tile_version.h"

namespace maco {

void TileVersion::CopyFrom(TileVersion* dst, const TileVersion* src) {
  if (src == nullptr || dst == nullptr) return;
  dst->first = src->first;
  dst->second = src->second;
  dst->weight = src->weight;
  dst->third = src->third;
  dst->fourth = src->fourth;
}

}  // namespace maco
