/*
 * Ranks route names by their road and holds the name group that each MapRouteNames object creates
 * for itself at construction.
 */
#include "map_modules/business/overlay/route/cut/map_route_names.h"

#include "labels/route/navi_route_name_group.h"

namespace veld {

// Placeholder: the name reading is being written; it reads no record.
RouteRoadNameReader::RouteRoadNameReader(const uint8_t* blob, uint32_t size, bool has3DIndex)
    : m_blob(blob), m_size(size), m_has3D(has3DIndex) {}
bool RouteRoadNameReader::next(RouteRoadNameRecord&) { return false; }
// The rank grows in proportion to the length and is scaled by the factor of the road class: length
// 200 at a factor of 0.5 ranks 100. The third argument does not enter.
float RouteNameRank(int32_t roadLength, int32_t roadClass, int32_t) {
  return static_cast<float>(roadLength) * NaviRouteNameGroup::GetRoadRankFactor(roadClass);
}

// The group exists from construction on, so the member is set before a method can run.
MapRouteNames::MapRouteNames(const void* logOwner)
    : m_logOwner(logOwner), m_routeNameGroup(vitrel::MakeSmart<NaviRouteNameGroup>()) {}
MapRouteNames::~MapRouteNames() = default;
void MapRouteNames::parseRouteName(const CMapRouteOverLayParser*, int32_t, int32_t, bool, IMapView*) {}
void MapRouteNames::addRouteName(IMapView*) {}
void MapRouteNames::removeRouteName(IMapView*) {}
void MapRouteNames::setRouteNameVisible(bool, IMapView*) {}
void MapRouteNames::setShowNaviRouteNameCountMap(const std::unordered_map<int32_t, int32_t>&, IMapView*) {}
void MapRouteNames::setSelectStatus(bool) {}

}  // namespace veld
