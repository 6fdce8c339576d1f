// Fixtures of the route overlay tests: a parser stand-in that hands the
// overlay prepared arrays, structured route records, and route line items
// made the way the route cutting makes them.
#pragma once

#include <vector>

#include "overlay/route/items/map_route_overlay_item.h"
#include "overlay/route/map_route_overlay_data.h"
#include "overlay/route/map_route_overlay_parser.h"
#include "overlay/route/route_data_constants.h"

namespace veld {
namespace route_overlay_test {

// A parsed route of prepared arrays (2D and 3D alike).
class FakeRouteParser : public CMapRouteOverLayParser {
 public:
  bool ParseRoute(const uint8_t*, uint32_t, float, float) override { return true; }
  int32_t GetUpdateType() const override { return updateType; }
  int32_t GetLineStateNum() const override { return 0; }
  const int32_t* GetLineStates() const override { return nullptr; }
  int32_t GetPt2DNum() const override { return static_cast<int32_t>(dists2D.size() > 0 ? dists2D.size() : n2D); }
  int32_t GetPt3DNum() const override { return static_cast<int32_t>(dists3D.size()); }
  const int32_t* GetPt2DXs() const override { return nullptr; }
  const int32_t* GetPt2DYs() const override { return nullptr; }
  const float* GetPt2DDists() const override { return dists2D.empty() ? nullptr : dists2D.data(); }
  const int32_t* GetPt3DXs() const override { return nullptr; }
  const int32_t* GetPt3DYs() const override { return nullptr; }
  const int32_t* GetPt3DZs() const override { return nullptr; }
  const float* GetPt3DDists() const override { return dists3D.empty() ? nullptr : dists3D.data(); }
  int32_t GetPt2DFlagNum() const override { return static_cast<int32_t>(flags2D.size()); }
  const uint8_t* GetPt2DFlags() const override { return flags2D.empty() ? nullptr : flags2D.data(); }
  int32_t GetPt3DFlagNum() const override { return static_cast<int32_t>(flags3D.size()); }
  const uint8_t* GetPt3DFlags() const override { return flags3D.empty() ? nullptr : flags3D.data(); }
  int32_t GetRoadNameNum() const override { return 0; }
  const uint8_t* GetRoadNames() const override { return nullptr; }
  uint32_t GetRoadNamesSize() const override { return 0; }
  bool Has3DIndex() const override { return false; }
  const int32_t* GetPt2DColors() const override { return nullptr; }
  const int32_t* GetPt3DColors() const override { return nullptr; }
  bool Has2DColors() const override { return false; }
  bool Has3DColors() const override { return false; }
  bool GetPt3DRanges(std::vector<std::pair<int32_t, int32_t>>&) const override { return false; }

  int32_t updateType = 0;
  int32_t n2D = 0;  // the point count when there are no distances
  std::vector<float> dists2D;
  std::vector<float> dists3D;
  std::vector<uint8_t> flags2D;
  std::vector<uint8_t> flags3D;
};

// A structured traffic route of `n` car-flagged points eastwards from
// (116.3, 39.9) degrees, one traffic state of `status`.
inline MapRouteOverlayData TrafficRecord(int32_t n, int32_t updateType = 0, int32_t status = 3) {
  MapRouteOverlayData data;
  data.updateType = updateType;
  for (int32_t i = 0; i < n; ++i) {
    data.point2DVector.push_back({418680000 + 3600 * i, 143640000});
    data.point2DFlagVector.push_back(4);
  }
  data.trafficStateVector.push_back({status, 0, 0, 0});
  return data;
}

// A route line item with the arrow bit, as the arrow look's items are.
class ArrowRouteItem : public MapRouteOverlayItem {
 public:
  ArrowRouteItem(int32_t code, bool threadSafe) : MapRouteOverlayItem(code, false, threadSafe) {
    addItemType(kItemTypeBitRouteArrow);
  }
};

// A route line item through its proxy, tagged with a look key.
inline MapOverlayItemWrap RouteItem(int32_t tag, bool arrow = false) {
  MapOverlayItemWrap item;
  if (arrow) item = vitrel::MakeSmart<MapOverlayItemProxyOf<ArrowRouteItem>>(0, false);
  else item = vitrel::MakeSmart<MapRouteOverlayItemProxy>(0, false, false);
  item->getImpl()->setCustomInt(tag);
  return item;
}

inline MapRouteOverlayItem* RouteItemImpl(const MapOverlayItemWrap& item) {
  return static_cast<MapRouteOverlayItem*>(item->getImpl());
}

}  // namespace route_overlay_test
}  // namespace veld
