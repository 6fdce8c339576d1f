// The road names of the route for the label engine: each route buffer's
// road-name records become a route-name group (the route's points and one
// name entry per road, ranked by length and road class), which is handed
// to the view's label scene to place and draw along the route.
//
// Threads: the view's logic thread (the overlay's operations).
#pragma once

#include <stdint.h>

#include <functional>
#include <unordered_map>
#include <utility>

#include "render/base/ref_counted.h"

// The label engine's group of a route's names (its constants clash with
// those of the route line items, so the header is not included here).
namespace veld {
class NaviRouteNameGroup;
}  // namespace veld

namespace veld {

class CMapRouteOverLayParser;
class IMapView;

// One road-name record of the parser's blob.
struct RouteRoadNameRecord {
  // The name's 16-bit units (nameBytes / 2 of them, unaligned, zero units
  // at the end included).
  const uint8_t* name = nullptr;
  uint32_t nameBytes = 0;
  int32_t point2DIndex = 0;
  int32_t point2DSize = 0;
  int32_t roadLength = 0;
  int32_t roadClass = 0;
};

// Walks the road-name blob without leaving it: a name length of 0, above
// 512 or not a multiple of 4, or a record running past the blob's end,
// ends the walk.
class RouteRoadNameReader {
 public:
  RouteRoadNameReader(const uint8_t* blob, uint32_t size, bool has3DIndex);
  // The next record; false at the end of the blob or of the readable part.
  bool next(RouteRoadNameRecord& out);

 private:
  const uint8_t* m_blob;
  uint32_t m_size;
  uint32_t m_offset = 0;
  bool m_has3D;
  bool m_stopped = false;
};

// The rank of a road: roadLength x the road-class weight, less 0.05 unless
// the route is the selected one (select 1).
float RouteNameRank(int32_t roadLength, int32_t roadClass, int32_t select);

class MapRouteNames {
 public:
  // `logOwner` is the object the log lines name ("[this=%p]").
  explicit MapRouteNames(const void* logOwner);
  ~MapRouteNames();
  MapRouteNames(const MapRouteNames&) = delete;
  MapRouteNames& operator=(const MapRouteNames&) = delete;

  // Whether a point (longitude, latitude in millionths of a degree) lies in
  // the region whose names are laid out by their own glyph advances.
  using AreaTest = std::function<bool(int32_t lon, int32_t lat)>;

  // Makes the parsed group of the route's names; a buffer without names
  // keeps the previous one. The group takes the advance layout with
  // `forceAlternative`, or, when the host's switch asks for the route's end
  // points to be tested, with the view's map-core flag on or an end point
  // inside the area test's region. `view` may be null.
  void parseRouteName(const CMapRouteOverLayParser* parser, int32_t select, int32_t lineWidth, bool forceAlternative,
                      IMapView* view);
  // Registers the parsed group with the view's label scene (a registered
  // one goes first).
  void addRouteName(IMapView* view);
  // Unregisters the registered group.
  void removeRouteName(IMapView* view);
  // Visibility of the registered group (else the parsed one), then a label
  // recollection of the view.
  void setRouteNameVisible(bool visible, IMapView* view);
  void setShowNaviRouteNameCountMap(const std::unordered_map<int32_t, int32_t>& counts, IMapView* view);
  // The selected flag of the parsed group.
  void setSelectStatus(bool selected);

  // The region test of the view's data service; none by default.
  void setAreaTest(AreaTest test) { m_areaTest = std::move(test); }

  NaviRouteNameGroup* routeNameGroup() const { return m_routeNameGroup.Get(); }
  NaviRouteNameGroup* registeredGroup() const { return m_glRouteNameGroup.Get(); }

 private:
  bool AlternativeRegion(const CMapRouteOverLayParser& parser, int32_t n2D, int32_t n3D, IMapView* view) const;

  const void* m_logOwner;
  AreaTest m_areaTest;
  vitrel::SmartPtr<NaviRouteNameGroup> m_routeNameGroup;
  vitrel::SmartPtr<NaviRouteNameGroup> m_glRouteNameGroup;
};

}  // namespace veld
