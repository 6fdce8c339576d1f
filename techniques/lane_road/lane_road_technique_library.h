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
#include "techniques/lane_road/lane_road_technique_ids.h"
#include "techniques/technique_builder.h"

namespace vitrel {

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
