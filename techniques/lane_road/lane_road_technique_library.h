// The lane and road technique library: the techniques of lane-level road
// rendering (road surfaces with palettes and traffic colours, single lanes,
// stop lines, lane and guidance arrows, event lanes, parking and bus areas,
// lane trays, route bands and debug lines), partly as lit groups whose pass
// variants take part in the render pipeline's lighting.
//
// Ids: 49, drawn when the library is loaded, in the order of
// LANE_ROAD_TECHNIQUE_IDS below. A plain id is a fresh AllocTechniqueId; a
// group (G) is a fresh id with the group mark (light field 4) and is never
// built itself: its pass variants follow it, each the group id with its
// pass selector. CreateTechnique compares the requested id with the 42 ids
// that have a technique, in id order.
//
// Texts: unlit techniques have a GLSL ES 1.00 (level 2) and a GLSL ES 3.00
// (level 3) text. Lit variants have level-3 texts only (they read the
// pipeline's std140 blocks and write two located outputs); at level 2 they
// are registered without a program. TECH_LR_DEBUG and
// TECH_LR_DEBUG_LINE_NOTEX have no text at any level: their layouts and
// blocks are registered, their pass has no program. At level 2 the unlit
// stages whose own uniforms exceed the device's vertex uniform vectors fail
// to link and are registered without a program as well.
//
// CreateUniformBlock makes the six pipeline blocks the lit stages read
// (PipelineVPMatrix, PipelineDirectLight, PipelineSHParams,
// PipelineViewport, PipelineDepthMapParam, PipelineEnvParam, compared in
// that order); other ids do nothing.
#pragma once

#include <stdint.h>

#include "render/system/technique.h"
#include "techniques/technique_builder.h"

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

#define LANE_ROAD_DECLARE_ID(name, kind) extern const uint64_t name;
LANE_ROAD_TECHNIQUE_IDS(LANE_ROAD_DECLARE_ID)
#undef LANE_ROAD_DECLARE_ID

}  // namespace lane_road_tech

inline constexpr uint32_t kLaneRoadTechniqueIdCount = 49;
inline constexpr uint32_t kLaneRoadTechniqueCount = 42;  // the ids that are not groups
// The group mark of the library's lit groups (light field 4, bit 42).
inline constexpr uint64_t kLaneRoadGroupMark = 0x40000000000ull;

struct RendererTechniqueDesc;

// One id of the library in id order: its variable, its name, whether it is
// a group, and the data of its technique (null for a group).
struct LaneRoadTechniqueEntry {
  const uint64_t* id;
  const char* name;
  bool group;
  const RendererTechniqueDesc* desc;
};
const LaneRoadTechniqueEntry* GetLaneRoadTechniqueTable(uint32_t* count);

class LaneRoadTechniqueLibrary : public BuilderTechniqueLibrary {
 public:
  LaneRoadTechniqueLibrary();
  ~LaneRoadTechniqueLibrary() override;

  void CreateTechnique(uint64_t id) override;
  void CreateUniformBlock(uint64_t id) override;
};

// A new library holding the caller's reference.
TechniqueLibrary* CreateLaneRoadTechniqueLibrary();

}  // namespace vitrel
