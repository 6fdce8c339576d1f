// The fixture city's indoor data on the demo's loopback server: the index
// and data tiles of the mall (detailed indoor data) and of the car park,
// and the parking server's live status of each car park floor. Tile
// requests name their tile in a form ("tileType=35&tileId=..."), sent as
// the body of a POST or as the query of a GET; the parking request's form
// names the building and floor ("buildingId=P0042&floorId=-1&...").
//
// Development scaffolding of the demo host; the answers are made from the
// fixture on each request, on the server's threads (they share nothing).
#pragma once

#include <stddef.h>

#include "devkit/tile_server/loopback_tile_server.h"

// Paths of the indoor tiles and of the parking status on the server.
inline constexpr char kDemoIndoorTilePath[] = "/ws/render/bmd/tile/";
inline constexpr char kDemoParkingPath[] = "/ws/render/parking/info";

// The answer to an indoor tile request: the index tile of the mall (tile
// type 34) or of the car park (24) for any key, the mall's data tile (35)
// for the mall's tile key and the car park's (25) for its key; 404 for
// anything else, 400 for a form without a tile type or a decimal tile id.
host_network::LoopbackRoute DemoIndoorTileAnswer(const host_network::LoopbackRequest& request);
// The answer to a parking status request: the status of the named car
// park floor; 404 for another building or floor or a form without them.
host_network::LoopbackRoute DemoParkingAnswer(const host_network::LoopbackRequest& request);
// Serves both on `server` (before or after it starts); the number of
// indoor tiles it answers.
size_t DemoServeIndoor(host_network::LoopbackTileServer* server);
