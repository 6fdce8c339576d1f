/*
 * Hooks indoor tile and parking answers into the loopback server. Each handler reads the request's
 * form, has the fixture write the body into a fresh route, and sets 200 only once that succeeds.
 * Failures return a separate route with just a status, so nothing half-written goes out.
 */
#include "demo/host/demo_indoor_server.h"

#include <stdint.h>

#include <string>

#include "devkit/fixture/fixture_indoor.h"
#include "map_base/indoor/indoor_record_constants.h"

namespace {

constexpr int kDemoIndoorOk = 200;
constexpr int kDemoIndoorBadRequest = 400;
constexpr int kDemoIndoorNotFound = 404;
constexpr char kDemoIndoorContentType[] = "application/x-protobuf";
// The index and data tiles of the mall and the car park.
constexpr size_t kDemoIndoorTiles = 4;

host_network::LoopbackRoute DemoIndoorStatus(int status) {
  host_network::LoopbackRoute route;
  route.status = status;
  return route;
}

}  // namespace

host_network::LoopbackRoute DemoIndoorTileAnswer(const host_network::LoopbackRequest& request) {
  uint64_t type = 0;
  uint64_t key = 0;
  // Both numbers must parse before the fixture is asked, so the initial zeros never stand in for a
  // missing field.
  if (!host_network::LoopbackFormNumber(request, "tileType", &type) ||
      !host_network::LoopbackFormNumber(request, "tileId", &key)) {
    return DemoIndoorStatus(kDemoIndoorBadRequest);
  }
  host_network::LoopbackRoute route;
  if (!bmd::MakeFixtureIndoorTileResponse(type, key, kDemoIndoorTileVersion, &route.body)) {
    return DemoIndoorStatus(kDemoIndoorNotFound);
  }
  route.contentType = kDemoIndoorContentType;
  route.status = kDemoIndoorOk;
  return route;
}

host_network::LoopbackRoute DemoParkingAnswer(const host_network::LoopbackRequest& request) {
  host_network::LoopbackRoute route;
  route.contentType = kDemoIndoorContentType;
  // The whole form goes to the fixture with no parse step here, hence no 400 on this path.
  if (!bmd::FixtureParkingStatusForForm(host_network::LoopbackRequestForm(request), &route.body)) {
    return DemoIndoorStatus(kDemoIndoorNotFound);
  }
  route.status = kDemoIndoorOk;
  return route;
}

size_t DemoServeIndoor(host_network::LoopbackTileServer* server) {
  if (server == nullptr) return 0;
  for (int32_t type : {maco::kIndoorDetailIndexType, maco::kIndoorDetailDataType, maco::kIndoorParkingIndexType,
                       maco::kIndoorParkingDataType}) {
    // One handler can serve all four types because it reads tileType from the form again.
    server->setTileResponder(type, DemoIndoorTileAnswer);
  }
  server->setResponder(kDemoParkingPath, DemoParkingAnswer);
  // A constant, not a tally of the loop: extending the type list means updating it too.
  return kDemoIndoorTiles;
}
