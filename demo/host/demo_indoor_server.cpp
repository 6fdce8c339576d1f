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
constexpr uint64_t kDemoIndoorDecimalBase = 10;

// The form of a request: its body, else the query of its target.
std::string DemoIndoorForm(const host_network::LoopbackRequest& request) {
  if (!request.body.empty()) return request.body;
  const size_t query = request.target.find('?');
  return query == std::string::npos ? std::string() : request.target.substr(query + 1);
}

// The value of `field` in an "a=1&b=2" form; false when it is missing.
bool DemoIndoorField(const std::string& form, const std::string& field, std::string* value) {
  const std::string key = field + "=";
  size_t at = 0;
  while (at <= form.size()) {
    size_t end = form.find('&', at);
    if (end == std::string::npos) end = form.size();
    if (form.compare(at, key.size(), key) == 0) {
      *value = form.substr(at + key.size(), end - at - key.size());
      return true;
    }
    at = end + 1;
  }
  return false;
}

// A decimal number of 64 bits: digits only, at least one, no overflow.
bool DemoIndoorNumber(const std::string& text, uint64_t* number) {
  if (text.empty()) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / kDemoIndoorDecimalBase) return false;
    value = value * kDemoIndoorDecimalBase + digit;
  }
  *number = value;
  return true;
}

host_network::LoopbackRoute DemoIndoorStatus(int status) {
  host_network::LoopbackRoute route;
  route.status = status;
  return route;
}

}  // namespace

host_network::LoopbackRoute DemoIndoorTileAnswer(const host_network::LoopbackRequest& request) {
  const std::string form = DemoIndoorForm(request);
  std::string type_text;
  std::string key_text;
  uint64_t type = 0;
  uint64_t key = 0;
  if (!DemoIndoorField(form, "tileType", &type_text) || !DemoIndoorNumber(type_text, &type) ||
      !DemoIndoorField(form, "tileId", &key_text) || !DemoIndoorNumber(key_text, &key)) {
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
  if (!bmd::FixtureParkingStatusForForm(DemoIndoorForm(request), &route.body)) {
    return DemoIndoorStatus(kDemoIndoorNotFound);
  }
  route.status = kDemoIndoorOk;
  return route;
}

size_t DemoServeIndoor(host_network::LoopbackTileServer* server) {
  if (server == nullptr) return 0;
  for (int32_t type : {maco::kIndoorDetailIndexType, maco::kIndoorDetailDataType, maco::kIndoorParkingIndexType,
                       maco::kIndoorParkingDataType}) {
    server->setTileResponder(type, DemoIndoorTileAnswer);
  }
  server->setResponder(kDemoParkingPath, DemoParkingAnswer);
  return kDemoIndoorTiles;
}
