// The loopback lane-level traffic server of the tests: answers
// "qc/hd/lnds/tile/traffic/?is_bin=1" by decoding the request body and
// replying with the fixture's traffic list for the tiles asked for, and
// counts what it was asked.
#pragma once

#include <pb_decode.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "devkit/fixture/fixture_lanes.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "map_data/lnds_blob/lnds_traffic_messages.h"
#include "map_data/online/online_requests.pb.h"

namespace lnds_test {

constexpr const char* kTrafficPath = "/qc/hd/lnds/tile/traffic/";

// The tile ids of a traffic request body; false when it does not decode.
inline bool TrafficRequestIds(const std::string& body, std::vector<uint32_t>* ids) {
  fsdata_online_LaneTrafficListRequest message = fsdata_online_LaneTrafficListRequest_init_zero;
  message.tiles.funcs.decode = [](pb_istream_t* stream, const pb_field_t*, void** arg) {
    fsdata_online_LaneTrafficTile tile = fsdata_online_LaneTrafficTile_init_zero;
    if (!pb_decode(stream, fsdata_online_LaneTrafficTile_fields, &tile)) return false;
    static_cast<std::vector<uint32_t>*>(*arg)->push_back(tile.tile_id);
    return true;
  };
  message.tiles.arg = ids;
  pb_istream_t stream = pb_istream_from_buffer(reinterpret_cast<const uint8_t*>(body.data()), body.size());
  return pb_decode(&stream, fsdata_online_LaneTrafficListRequest_fields, &message);
}

// Serves the traffic of `known` tiles at `version` (settable while it runs).
inline void ServeFixtureTraffic(host_network::LoopbackTileServer& server, std::vector<uint32_t> known,
                                std::atomic<uint32_t>* version) {
  server.setResponder(kTrafficPath, [known, version](const host_network::LoopbackRequest& request) {
    host_network::LoopbackRoute route;
    std::vector<uint32_t> ids;
    if (!TrafficRequestIds(request.body, &ids)) {
      route.status = 400;
      return route;
    }
    const std::vector<uint8_t> list = veld::lnds::fixture::FixtureTrafficList(ids, known, version->load());
    veld::lnds::EncodeLndsTileResponse(veld::lnds::kLndsResponseCodeOk, {std::string(list.begin(), list.end())},
                                       route.body);
    route.contentType = "application/x-protobuf";
    return route;
  });
}

}  // namespace lnds_test
