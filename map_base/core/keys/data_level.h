// Data levels of the map-core data types: which data level serves a camera
// zoom, which coarser levels stand behind a data level, which zooms a data
// level serves, and conversions between zoom levels and scale denominators.
// All answer -1 (kNoDataLevel) for "none". Pure functions without state.
#pragma once

#include <stdint.h>

#include "map_base/core/keys/data_request_levels.h"
#include "map_base/core/keys/map_data_source_type.h"

namespace maco {

// The data level that serves `zoom` for `dataType`.
int32_t GetDataLevel(uint32_t dataType, uint32_t zoom);

// The style level at which features of `dataType` are styled at `zoom`.
int32_t GetDataLevelRange(uint32_t dataType, uint32_t zoom);

// The data level before `level`, and the one two steps before.
int32_t GetPreviousDataLevel(uint32_t dataType, uint32_t level);
int32_t GetSecondPreviousDataLevel(uint32_t dataType, int32_t level);

// The coarsest data level whose tiles stand in for missing ones.
int32_t GetBaseDataLevel(uint32_t dataType);

// The lowest and highest zoom that data level `level` serves.
int32_t GetDataLevelMinZoom(uint32_t dataType, uint32_t level);
int32_t GetDataLevelMaxZoom(uint32_t dataType, uint32_t level);

// Default scale denominator of a zoom level.
int32_t GetScaleOfLevel(uint32_t zoom);

// Whole zoom level of a scale denominator.
float GetLevelOfScale(float scale);

// True when the key's data type is one of 1, 2, 8, 36, 38, 40, 41, 45, 46
// and its level is below that type's data level at `zoom`: a coarse tile
// standing in for the finer ones of the zoom.
bool IsCoarserThanDataLevel(uint64_t grid_key, uint32_t zoom);

}  // namespace maco
