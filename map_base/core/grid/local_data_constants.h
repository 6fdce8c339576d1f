// Named numbers of the local data providers: the defaults of a load's
// parameter and the blob statuses that give usable tile data.
#pragma once

#include <stdint.h>

namespace maco {

// Language of a load that names none.
inline constexpr char kDefaultLoadLanguage[] = "zh-Hans";

// Blob statuses with usable data: stored and current, stored and being
// refreshed, and a stand-in that is usable only with its status-6 flag (its
// data must still come online).
inline constexpr int32_t kBlobStatusStored = 0;
inline constexpr int32_t kBlobStatusStoredRefreshing = 1;
inline constexpr int32_t kBlobStatusStandIn = 6;
// The server has no tile for the key: the grid has no data to show.
inline constexpr int32_t kBlobStatusNoTile = 3;

// The low byte of a load's zoom is handed to the data service.
inline constexpr int32_t kLoadZoomMask = 0xFF;

}  // namespace maco
