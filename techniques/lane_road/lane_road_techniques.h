// The technique data of the lane and road library, one record per id that
// has a technique (the group ids have none), defined in the sources of the
// technique families:
//   lane_road_markings.cpp      route band, enhance and flowing arrows,
//                               event lanes, forbidden signs
//   lane_road_debug_lines.cpp   plain and debug lines
//   lane_road_color_stream.cpp  road colour stream (unlit and two lit
//                               groups), lane traffic colours
//   lane_road_lit_passes.cpp    the lit templates' shared stage data
//   lane_road_road_surface.cpp  road surfaces and traffic roads
//   lane_road_lane_surface.cpp  simple and full lanes
//   lane_road_stop_line.cpp     simple and full stop lines
//   lane_road_arrows.cpp        polygon, recommend and VLM arrows
//   lane_road_areas.cpp         parking, bus lane, prohibited area, tray
#pragma once

#include "techniques/lane_road/lane_road_technique_ids.h"
#include "techniques/technique_builder.h"

namespace vitrel {

#define LANE_ROAD_DESC(name) kLaneRoad_##name

#define LANE_ROAD_DECLARE_DESC_P(name) extern const RendererTechniqueDesc LANE_ROAD_DESC(name);
#define LANE_ROAD_DECLARE_DESC_G(name)
#define LANE_ROAD_DECLARE_DESC_S LANE_ROAD_DECLARE_DESC_P
#define LANE_ROAD_DECLARE_DESC_Z LANE_ROAD_DECLARE_DESC_P
#define LANE_ROAD_DECLARE_DESC_V LANE_ROAD_DECLARE_DESC_P
#define LANE_ROAD_DECLARE_DESC_L LANE_ROAD_DECLARE_DESC_P
#define LANE_ROAD_DECLARE_DESC(name, kind) LANE_ROAD_DECLARE_DESC_##kind(name)
LANE_ROAD_TECHNIQUE_IDS(LANE_ROAD_DECLARE_DESC)

}  // namespace vitrel
