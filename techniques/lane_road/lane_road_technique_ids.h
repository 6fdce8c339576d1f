// The ids of the lane and road technique library, in drawing order, with
// their kinds: what the library and the sources of its technique families
// both name.
#pragma once

#include <stdint.h>

namespace vitrel {

// X(name, kind): kind P plain, G group, S/Z/V/L the PASSSHADOW, PASSPREZ,
// PASSLIGHTVS and PASSLIGHTPS variant of the group before it.
#define LANE_ROAD_TECHNIQUE_IDS(X)                                           \
  X(TECH_LR_SINGLE, P)                                                       \
  X(TECH_LR_STOPLINE, P)                                                     \
  X(TECH_LR_LINE_NOTEX, P)                                                   \
  X(TECH_LR_DEBUG_LINE_NOTEX, P)                                             \
  X(TECH_LR_ROAD_GRADIENT_COLOR_STREAM, P)                                   \
  X(TECH_BROADLINE_3D_DISTANCE_GRADIENT, P)                                  \
  X(TECH_PROHIBITION_POLYGON, P)                                             \
  X(TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT, G)                             \
  X(TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_PASSSHADOW, S)                  \
  X(TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_PASSPREZ, Z)                    \
  X(TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_PASSLIGHTPS, L)                 \
  X(TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_WITH_REFLECTION, G)             \
  X(TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_WITH_REFLECTION_PASSSHADOW, S)  \
  X(TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_WITH_REFLECTION_PASSPREZ, Z)    \
  X(TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_WITH_REFLECTION_PASSLIGHTVS, V) \
  X(TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_WITH_REFLECTION_PASSLIGHTPS, L) \
  X(TECH_LR_SINGLE_LIGHT, G)                                                 \
  X(TECH_LR_SINGLE_LIGHT_PASSPREZ, Z)                                        \
  X(TECH_LR_SINGLE_LIGHT_PASSLIGHTPS, L)                                     \
  X(TECH_LR_STOPLINE_LIGHT_FIXED_NORMAL, G)                                  \
  X(TECH_LR_STOPLINE_LIGHT_FIXED_NORMAL_PASSPREZ, Z)                         \
  X(TECH_LR_STOPLINE_LIGHT_FIXED_NORMAL_PASSLIGHTPS, L)                      \
  X(TECH_POLYGON_ARROW, P)                                                   \
  X(TECH_RECOMMEND_ARROW, P)                                                 \
  X(TECH_ENHANCE_ARROW, P)                                                   \
  X(TECH_FLOWING_ARROW, P)                                                   \
  X(TECH_EVENT_LANE, P)                                                      \
  X(TECH_LR_DEBUG, P)                                                        \
  X(TECH_LR_DEBUG_LINE, P)                                                   \
  X(TECH_PATHBUS, P)                                                         \
  X(TECH_FORBIDDEN, P)                                                       \
  X(TECH_PARKING, P)                                                         \
  X(TECH_LR_ROAD_TMC, P)                                                     \
  X(TECH_LR_ROAD_SIMPLE_LIGHT, G)                                            \
  X(TECH_LR_ROAD_SIMPLE_LIGHT_PASSSHADOW, S)                                 \
  X(TECH_LR_ROAD_SIMPLE_LIGHT_PASSPREZ, Z)                                   \
  X(TECH_LR_ROAD_SIMPLE_LIGHT_PASSLIGHTPS, L)                                \
  X(TECH_LR_ROAD_SIMPLE, P)                                                  \
  X(TECH_LR_SIMPLE_SINGLE, P)                                                \
  X(TECH_LR_SIMPLE_STOPLINE, P)                                              \
  X(TECH_LR_SIMPLE_SINGLE_LIGHT, G)                                          \
  X(TECH_LR_SIMPLE_SINGLE_LIGHT_PASSPREZ, Z)                                 \
  X(TECH_LR_SIMPLE_SINGLE_LIGHT_PASSLIGHTPS, L)                              \
  X(TECH_LR_SIMPLE_STOPLINE_FIXED_NORMAL, G)                                 \
  X(TECH_LR_SIMPLE_STOPLINE_FIXED_NORMAL_PASSPREZ, Z)                        \
  X(TECH_LR_SIMPLE_STOPLINE_FIXED_NORMAL_PASSLIGHTPS, L)                     \
  X(TECH_LR_ROAD_LANETMC, P)                                                 \
  X(TECH_VLM_ARROW, P)                                                       \
  X(TECH_SUGGEST_LANE_TRAY, P)

namespace lane_road_tech {

// The list is expanded with a macro that ignores the kind, so group ids are declared alongside the
// ids that have a technique. The extern is needed because a const at namespace scope otherwise has
// internal linkage: each unit that includes this header would then need its own initialised copy
// instead of sharing the one defined by the library's unit.
#define LANE_ROAD_DECLARE_ID(name, kind) extern const uint64_t name;
// The values are drawn at run time, while the library's unit initialises its statics, so an id
// can't serve as a case label or in another constant expression. Static initialisers in other
// units have no fixed order relative to that one and could still read 0 here. Take the address of
// an id at that stage, as the technique table does, and read the value later.
LANE_ROAD_TECHNIQUE_IDS(LANE_ROAD_DECLARE_ID)
#undef LANE_ROAD_DECLARE_ID

}  // namespace lane_road_tech

// Written by hand, and checked against the list by a static_assert in the library's unit. It sizes
// both the array of drawn ids and the technique table. The list has 24 plain ids, 7 groups and 18
// pass variants, and 24 + 7 + 18 = 49.
inline constexpr uint32_t kLaneRoadTechniqueIdCount = 49;
// 49 ids less the 7 groups, which is the number of table entries with a non-null desc. Adding a
// plain id or a variant raises both counts by one. Adding a group raises only the count above, and
// each variant listed after it raises both.
inline constexpr uint32_t kLaneRoadTechniqueCount = 42;  // the ids that are not groups
// The group mark of the library's lit groups (light field 4, bit 42).
inline constexpr uint64_t kLaneRoadGroupMark = 0x40000000000ull;

}  // namespace vitrel
