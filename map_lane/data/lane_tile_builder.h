// Lane tile building: the lane-level blobs of one tile record are decoded
// and built into one lane tile (lane_tile.fbs), all or nothing. Groups are
// written in ascending id order, so the same record gives the same bytes.
// The build runs on the calling thread; its builder, decoder arenas and
// containers use the lane memory pool, which must exist (the lane tile
// cache holds it); without it the build fails.
#pragma once

#include "map_data/provider/lnds_tile_types.h"
#include "map_lane/data/lane_tile_data.h"

namespace lane {

// The record's main array holds one item per lane-level blob (its bytes,
// its 16-bit blob number as the item's data type, the tile id as the
// array's); the extra array the extension blobs, numbered likewise. Empty
// on any failure.
LaneTileData BuildLaneTile(const veld::lnds::LndsTileBlobData& record);

}  // namespace lane
