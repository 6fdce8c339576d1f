/*
 * Expands one id list several times to get an index enum, the id values, their public definitions
 * and a lookup table, so the four agree in order by construction. The ids are drawn during static
 * initialisation, in list order, since each variant is derived from the last group drawn. Later
 * requests search by value: a technique id through the table, whose matching record goes to
 * BuildTechnique, and a block id through the short list of pipeline blocks. An id found in neither
 * search creates nothing.
 */
#include "techniques/lane_road/lane_road_technique_library.h"

#include "render/shading/generated_technique.h"
#include "render/shading/pipeline_uniform_blocks.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "techniques/lane_road/lane_road_techniques.h"

namespace vitrel {

// --- ids --------------------------------------------------------------------------------

namespace {

enum LaneRoadIdIndex : uint32_t {
#define LANE_ROAD_ID_INDEX(name, kind) kLaneRoadIndex_##name,
  LANE_ROAD_TECHNIQUE_IDS(LANE_ROAD_ID_INDEX)
#undef LANE_ROAD_ID_INDEX
      kLaneRoadIndexCount
};
// Without this check a count larger than the list would leave zeroed entries at the table's end,
// and CreateTechnique treats a null desc as a group.
static_assert(kLaneRoadIndexCount == kLaneRoadTechniqueIdCount, "49 ids");

// The pass selector of each kind, already shifted into bits 32-39.
constexpr uint64_t kLaneRoadPassS = PASSSHADOW << TechniqueKey::kPassSelectorShift;
constexpr uint64_t kLaneRoadPassZ = PASSPREZ << TechniqueKey::kPassSelectorShift;
constexpr uint64_t kLaneRoadPassV = PASSLIGHTVS << TechniqueKey::kPassSelectorShift;
constexpr uint64_t kLaneRoadPassL = PASSLIGHTPS << TechniqueKey::kPassSelectorShift;

struct LaneRoadIdValues {
  uint64_t ids[kLaneRoadTechniqueIdCount];
};

}  // namespace

// Draws the ids in list order: a plain id or a group takes a fresh number
// (a group with the mark), a variant the last group's id with its pass
// selector. Runs once, from this unit's static initialiser below, before any
// thread reads the ids.
static LaneRoadIdValues InitLaneRoadTechniqueIds() {
  LaneRoadIdValues values{};
  // Carries the last group's id forward to its variants. A variant listed before any group would
  // be built on 0.
  uint64_t group = 0;
  uint32_t i = 0;
#define LANE_ROAD_ID_P (values.ids[i] = AllocTechniqueId())
// The chained assignment stores the marked id in group too, so the variants that follow inherit
// the mark and differ from the group only by their pass selector.
#define LANE_ROAD_ID_G (values.ids[i] = group = TechniqueKey::SetLightingKind(AllocTechniqueId(), kLaneRoadGroupMark))
#define LANE_ROAD_ID_S (values.ids[i] = TechniqueKey::SetPassSelector(group, kLaneRoadPassS))
#define LANE_ROAD_ID_Z (values.ids[i] = TechniqueKey::SetPassSelector(group, kLaneRoadPassZ))
#define LANE_ROAD_ID_V (values.ids[i] = TechniqueKey::SetPassSelector(group, kLaneRoadPassV))
#define LANE_ROAD_ID_L (values.ids[i] = TechniqueKey::SetPassSelector(group, kLaneRoadPassL))
#define LANE_ROAD_DRAW_ID(name, kind) \
  LANE_ROAD_ID_##kind;                \
  ++i;
  LANE_ROAD_TECHNIQUE_IDS(LANE_ROAD_DRAW_ID)
#undef LANE_ROAD_DRAW_ID
  return values;
}

namespace {
const LaneRoadIdValues kLaneRoadIds = InitLaneRoadTechniqueIds();
}  // namespace

namespace lane_road_tech {

// Must stay below kLaneRoadIds: dynamic initialisation within a unit runs in order of definition,
// so the array is already filled when it is copied here.
#define LANE_ROAD_DEFINE_ID(name, kind) extern const uint64_t name = kLaneRoadIds.ids[kLaneRoadIndex_##name];
LANE_ROAD_TECHNIQUE_IDS(LANE_ROAD_DEFINE_ID)
#undef LANE_ROAD_DEFINE_ID

}  // namespace lane_road_tech

// --- table ------------------------------------------------------------------------------

namespace {

#define LANE_ROAD_ENTRY_DESC_P(name) &LANE_ROAD_DESC(name)
#define LANE_ROAD_ENTRY_DESC_G(name) nullptr
#define LANE_ROAD_ENTRY_DESC_S LANE_ROAD_ENTRY_DESC_P
#define LANE_ROAD_ENTRY_DESC_Z LANE_ROAD_ENTRY_DESC_P
#define LANE_ROAD_ENTRY_DESC_V LANE_ROAD_ENTRY_DESC_P
#define LANE_ROAD_ENTRY_DESC_L LANE_ROAD_ENTRY_DESC_P
#define LANE_ROAD_ENTRY_GROUP_P false
#define LANE_ROAD_ENTRY_GROUP_G true
#define LANE_ROAD_ENTRY_GROUP_S false
#define LANE_ROAD_ENTRY_GROUP_Z false
#define LANE_ROAD_ENTRY_GROUP_V false
#define LANE_ROAD_ENTRY_GROUP_L false
#define LANE_ROAD_ENTRY(name, kind) \
  {&lane_road_tech::name, #name, LANE_ROAD_ENTRY_GROUP_##kind, LANE_ROAD_ENTRY_DESC_##kind(name)},
// Holds the addresses of the ids, not their values, so the table doesn't depend on when the ids
// are drawn.
const LaneRoadTechniqueEntry kLaneRoadTable[kLaneRoadTechniqueIdCount] = {LANE_ROAD_TECHNIQUE_IDS(LANE_ROAD_ENTRY)};
#undef LANE_ROAD_ENTRY

// The six pipeline blocks in the order CreateUniformBlock compares them.
constexpr PipelineUniformBlock kLaneRoadBlocks[] = {
    kUniformBlockPipelineVPMatrix, kUniformBlockPipelineDirectLight,   kUniformBlockPipelineSHParams,
    kUniformBlockPipelineViewport, kUniformBlockPipelineDepthMapParam, kUniformBlockPipelineEnvParam,
};

}  // namespace

const LaneRoadTechniqueEntry* GetLaneRoadTechniqueTable(uint32_t* count) {
  if (count != nullptr) *count = kLaneRoadTechniqueIdCount;
  return kLaneRoadTable;
}

// --- library ----------------------------------------------------------------------------

LaneRoadTechniqueLibrary::LaneRoadTechniqueLibrary() {}

LaneRoadTechniqueLibrary::~LaneRoadTechniqueLibrary() {}

void LaneRoadTechniqueLibrary::CreateTechnique(uint64_t id) {
  Initialize();
  for (const LaneRoadTechniqueEntry& entry : kLaneRoadTable) {
    // A group's null desc is passed over before its id is compared, so asking for a group builds
    // nothing.
    if (entry.desc == nullptr || *entry.id != id) continue;
    BuildTechnique(id, *entry.desc);
    return;
  }
}

void LaneRoadTechniqueLibrary::CreateUniformBlock(uint64_t id) {
  Initialize();
  for (PipelineUniformBlock block : kLaneRoadBlocks) {
    // Block ids are asked for at each call rather than stored, and the first match ends the
    // search.
    if (GetPipelineUniformBlockId(block) != id) continue;
    CreatePipelineUniformBlock(render_system_, id);
    return;
  }
}

TechniqueLibrary* CreateLaneRoadTechniqueLibrary() { return new LaneRoadTechniqueLibrary(); }

}  // namespace vitrel
