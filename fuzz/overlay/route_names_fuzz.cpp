// The road-name blob of a route buffer as the route overlay reads it: the
// fuzzer's first four bytes are the record count, the fifth says whether
// the records carry 3D indexes, the rest is the blob. The bounded reader
// walks it, and the names go into a route-name group over a short route,
// so that point ranges outside the route are met too.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <cmath>
#include <utility>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "overlay/route/cut/map_route_names.h"
#include "overlay/route/map_route_overlay_parser.h"

namespace {

volatile uint64_t g_route_names_sink = 0;
constexpr int32_t kRoutePoints = 16;

// A route of kRoutePoints points whose road-name area is the fuzzer's.
class BlobRoute : public veld::CMapRouteOverLayParser {
 public:
  BlobRoute(std::vector<uint8_t> blob, int32_t count, bool has3D)
      : m_blob(std::move(blob)), m_count(count), m_has3D(has3D) {
    for (int32_t i = 0; i < kRoutePoints; ++i) {
      m_xs.push_back(1000 * i);
      m_ys.push_back(2000);
    }
  }
  bool ParseRoute(const uint8_t*, uint32_t, float, float) override { return true; }
  int32_t GetUpdateType() const override { return 0; }
  int32_t GetLineStateNum() const override { return 0; }
  const int32_t* GetLineStates() const override { return nullptr; }
  int32_t GetPt2DNum() const override { return kRoutePoints; }
  int32_t GetPt3DNum() const override { return 0; }
  const int32_t* GetPt2DXs() const override { return m_xs.data(); }
  const int32_t* GetPt2DYs() const override { return m_ys.data(); }
  const float* GetPt2DDists() const override { return nullptr; }
  const int32_t* GetPt3DXs() const override { return nullptr; }
  const int32_t* GetPt3DYs() const override { return nullptr; }
  const int32_t* GetPt3DZs() const override { return nullptr; }
  const float* GetPt3DDists() const override { return nullptr; }
  int32_t GetPt2DFlagNum() const override { return kRoutePoints; }
  const uint8_t* GetPt2DFlags() const override { return m_flags; }
  int32_t GetPt3DFlagNum() const override { return 0; }
  const uint8_t* GetPt3DFlags() const override { return nullptr; }
  int32_t GetRoadNameNum() const override { return m_count; }
  const uint8_t* GetRoadNames() const override { return m_blob.empty() ? nullptr : m_blob.data(); }
  uint32_t GetRoadNamesSize() const override { return static_cast<uint32_t>(m_blob.size()); }
  bool Has3DIndex() const override { return m_has3D; }
  const int32_t* GetPt2DColors() const override { return nullptr; }
  const int32_t* GetPt3DColors() const override { return nullptr; }
  bool Has2DColors() const override { return false; }
  bool Has3DColors() const override { return false; }
  bool GetPt3DRanges(std::vector<std::pair<int32_t, int32_t>>&) const override { return false; }

 private:
  std::vector<uint8_t> m_blob;
  int32_t m_count;
  bool m_has3D;
  std::vector<int32_t> m_xs;
  std::vector<int32_t> m_ys;
  uint8_t m_flags[kRoutePoints] = {};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzReader in(data, size);
  const int32_t count = in.Take<int32_t>();
  const bool has3D = (in.Take<uint8_t>() & 1) != 0;
  const size_t header = sizeof(int32_t) + sizeof(uint8_t);
  std::vector<uint8_t> blob;
  if (size > header) blob.assign(data + header, data + size);

  veld::RouteRoadNameReader reader(blob.data(), static_cast<uint32_t>(blob.size()), has3D);
  veld::RouteRoadNameRecord record;
  for (int32_t i = 0; i < count && reader.next(record); ++i) {
    for (uint32_t b = 0; b < record.nameBytes; ++b) g_route_names_sink += record.name[b];
    // A rank is below zero for a road of another route with no length (the
    // other-route penalty) and for a negative length; it is always finite.
    // Its bits go to the sink: a float below zero has no unsigned value.
    const float rank = veld::RouteNameRank(record.roadLength, record.roadClass, i & 3);
    if (!std::isfinite(rank)) __builtin_trap();
    uint32_t bits = 0;
    memcpy(&bits, &rank, sizeof bits);
    g_route_names_sink += bits;
  }

  BlobRoute route(std::move(blob), count, has3D);
  veld::MapRouteNames names(nullptr);
  names.parseRouteName(&route, 1, 10, false, nullptr);
  g_route_names_sink += reinterpret_cast<uintptr_t>(names.routeNameGroup()) & 1;
  return 0;
}
