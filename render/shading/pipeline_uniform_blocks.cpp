/*
 * Keeps the ids and std140 layouts of the shared uniform blocks and turns a block id into a layout
 * for the render manager. CreatePipelineUniformBlock maps the id back to its enumerator, fills a
 * UniformBlockDesc from the constant layout table and passes it on with the block's name. Nine ids
 * live in one function-local table that is filled on first use; the other five are read from
 * variables of the technique ids. The layout table is indexed directly by PipelineUniformBlock, so
 * its rows and that enum must keep the same order.
 */
#include "render/shading/pipeline_uniform_blocks.h"

#include <array>

#include "render/shading/technique_ids.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"

namespace vitrel {

namespace {

// The pipeline blocks, in the order their ids are drawn.
enum PipelineBlocksDrawn : int32_t {
  // These values index the drawn id table and differ from PipelineUniformBlock: direct light is 4
  // here but 5 there. GetPipelineUniformBlockId translates between the two, so never cast one enum
  // to the other.
  kPipelineBlocksDrawnVPMatrix = 0,
  kPipelineBlocksDrawnViewport,
  kPipelineBlocksDrawnDepthMapParam,
  kPipelineBlocksDrawnEnvParam,
  kPipelineBlocksDrawnDirectLight,
  kPipelineBlocksDrawnIBL,
  kPipelineBlocksDrawnSHParams,
  kPipelineBlocksDrawnThreeChannelSHParams,
  kPipelineBlocksDrawnColorAdjustment,
  kPipelineBlocksDrawnCount,
};

// Drawn on first use (thread-safe), so readers in other units' static
// initialisers get the final values.
uint64_t PipelineBlocksDrawnId(PipelineBlocksDrawn which) {
  // The lambda runs once and draws all nine ids in enumerator order, whichever block is asked for
  // first.
  static const std::array<uint64_t, kPipelineBlocksDrawnCount> ids = [] {
    std::array<uint64_t, kPipelineBlocksDrawnCount> table{};
    for (uint64_t& id : table) id = static_cast<uint64_t>(AllocTechniqueId());
    return table;
  }();
  // The index is not checked; callers pass one of the nine block enumerators, not the count.
  return ids[static_cast<size_t>(which)];
}

// Offsets are bytes and count is the array length. Under std140 every array element takes a
// multiple of 16 bytes, so nine floats or nine vec3 fill 9 * 16 = 144 bytes; that is why the
// matrix of PipelineSHParams starts at 144 and the block ends at 144 + 64 = 208.
struct PipelineBlocksMember {
  int32_t type;
  int32_t offset;
  int32_t count;
};

struct PipelineBlocksLayout {
  const char* name;
  uint32_t size;
  // Six is the largest member count in the table (PipelineEnvParam); a block with more members
  // needs a larger array. Shorter rows leave the rest zeroed.
  PipelineBlocksMember members[6];
  // Must equal the number of members written in the row, since the layout loop stops here and not
  // at the first zeroed entry.
  uint32_t member_count;
};

// std140 layouts, one per block, in the order of PipelineUniformBlock.
const PipelineBlocksLayout kPipelineBlocksLayouts[kUniformBlockCount] = {
    {"PipelineColorAdjustment", 12, {{kShaderParamFloat, 0, 1}, {kShaderParamFloat, 4, 1}, {kShaderParamInt, 8, 1}}, 3},
    {"ColorPaletteBlock", 256, {{kShaderParamVec4, 0, 16}}, 1},
    {"m_g_boneMatrixBlock", 16000, {{kShaderParamMat4, 0, 250}}, 1},
    {"PipelineVPMatrix",
     256,
     {{kShaderParamMat4, 0, 1}, {kShaderParamMat4, 64, 1}, {kShaderParamMat4, 128, 1}, {kShaderParamMat4, 192, 1}},
     4},
    {"PipelineThreeChannelSHParams", 144, {{kShaderParamVec3, 0, 9}}, 1},
    {"PipelineDirectLight",
     64,
     {{kShaderParamVec4, 0, 1}, {kShaderParamVec4, 16, 1}, {kShaderParamVec4, 32, 1}, {kShaderParamVec4, 48, 1}},
     4},
    {"PipelineIBL", 72, {{kShaderParamMat4, 0, 1}, {kShaderParamFloat, 64, 1}, {kShaderParamInt, 68, 1}}, 3},
    {"BoneMatrixBlock", 16000, {{kShaderParamMat4, 0, 250}}, 1},
    {"m_BoneMatrixBlock", 16000, {{kShaderParamMat4, 0, 250}}, 1},
    {"TileOriginBlock", 16000, {{kShaderParamVec4, 0, 1000}}, 1},
    {"PipelineDepthMapParam",
     16,
     {{kShaderParamFloat, 0, 1}, {kShaderParamFloat, 4, 1}, {kShaderParamFloat, 8, 1}, {kShaderParamFloat, 12, 1}},
     4},
    {"PipelineViewport",
     24,
     {{kShaderParamVec2, 0, 1}, {kShaderParamVec2, 8, 1}, {kShaderParamFloat, 16, 1}, {kShaderParamFloat, 20, 1}},
     4},
    {"PipelineSHParams", 208, {{kShaderParamFloat, 0, 9}, {kShaderParamMat4, 144, 1}}, 2},
    {"PipelineEnvParam",
     72,
     {{kShaderParamVec4, 0, 1},
      {kShaderParamVec4, 16, 1},
      {kShaderParamVec4, 32, 1},
      {kShaderParamVec4, 48, 1},
      {kShaderParamFloat, 64, 1},
      {kShaderParamFloat, 68, 1}},
     6},
};

// Draws the pipeline ids at start-up as well.
struct PipelineBlocksIdsAtStart {
  // Asking for one id is enough, because the first call fills the whole table.
  PipelineBlocksIdsAtStart() { PipelineBlocksDrawnId(kPipelineBlocksDrawnVPMatrix); }
};
const PipelineBlocksIdsAtStart g_pipeline_blocks_ids_at_start;

}  // namespace

namespace renderer_tech {

// These constants are initialised at run time, so a static initialiser in another unit could still
// read zero from them; such code should call GetPipelineUniformBlockId.
extern const uint64_t PipelineVPMatrix = PipelineBlocksDrawnId(kPipelineBlocksDrawnVPMatrix);
extern const uint64_t PipelineViewport = PipelineBlocksDrawnId(kPipelineBlocksDrawnViewport);
extern const uint64_t PipelineDepthMapParam = PipelineBlocksDrawnId(kPipelineBlocksDrawnDepthMapParam);
extern const uint64_t PipelineEnvParam = PipelineBlocksDrawnId(kPipelineBlocksDrawnEnvParam);
extern const uint64_t PipelineDirectLight = PipelineBlocksDrawnId(kPipelineBlocksDrawnDirectLight);
extern const uint64_t PipelineIBL = PipelineBlocksDrawnId(kPipelineBlocksDrawnIBL);
extern const uint64_t PipelineSHParams = PipelineBlocksDrawnId(kPipelineBlocksDrawnSHParams);
extern const uint64_t PipelineThreeChannelSHParams = PipelineBlocksDrawnId(kPipelineBlocksDrawnThreeChannelSHParams);
extern const uint64_t PipelineColorAdjustment = PipelineBlocksDrawnId(kPipelineBlocksDrawnColorAdjustment);

}  // namespace renderer_tech

// The pipeline cases call the drawing function instead of reading the constants above, which makes
// them correct even before those constants are initialised.
uint64_t GetPipelineUniformBlockId(PipelineUniformBlock block) {
  switch (block) {
    case kUniformBlockPipelineColorAdjustment:
      return PipelineBlocksDrawnId(kPipelineBlocksDrawnColorAdjustment);
    case kUniformBlockColorPalette:
      return renderer_tech::ColorPaletteBlock;
    case kUniformBlockUnlitBoneMatrix:
      return renderer_tech::m_g_boneMatrixBlock;
    case kUniformBlockPipelineVPMatrix:
      return PipelineBlocksDrawnId(kPipelineBlocksDrawnVPMatrix);
    case kUniformBlockPipelineThreeChannelSHParams:
      return PipelineBlocksDrawnId(kPipelineBlocksDrawnThreeChannelSHParams);
    case kUniformBlockPipelineDirectLight:
      return PipelineBlocksDrawnId(kPipelineBlocksDrawnDirectLight);
    case kUniformBlockPipelineIBL:
      return PipelineBlocksDrawnId(kPipelineBlocksDrawnIBL);
    case kUniformBlockToonBoneMatrix:
      return renderer_tech::BoneMatrixBlock;
    case kUniformBlockPbrBoneMatrix:
      return renderer_tech::m_BoneMatrixBlock;
    case kUniformBlockTileOrigin:
      return renderer_tech::TileOriginBlock;
    case kUniformBlockPipelineDepthMapParam:
      return PipelineBlocksDrawnId(kPipelineBlocksDrawnDepthMapParam);
    case kUniformBlockPipelineViewport:
      return PipelineBlocksDrawnId(kPipelineBlocksDrawnViewport);
    case kUniformBlockPipelineSHParams:
      return PipelineBlocksDrawnId(kPipelineBlocksDrawnSHParams);
    case kUniformBlockPipelineEnvParam:
      return PipelineBlocksDrawnId(kPipelineBlocksDrawnEnvParam);
    default:
      return UniformBlockDesc::kInvalidId;
  }
}

const char* GetPipelineUniformBlockName(PipelineUniformBlock block) {
  // The enum has a fixed int32_t base and can hold any such value, negatives included, so both
  // ends are checked before indexing.
  if (block < 0 || block >= kUniformBlockCount) return nullptr;
  return kPipelineBlocksLayouts[block].name;
}

// Linear search in enum order; the id of PipelineIBL, for example, is found at i = 6 after six
// mismatches.
PipelineUniformBlock FindPipelineUniformBlock(uint64_t id) {
  for (int32_t i = 0; i < kUniformBlockCount; ++i) {
    const PipelineUniformBlock block = static_cast<PipelineUniformBlock>(i);
    if (GetPipelineUniformBlockId(block) == id) return block;
  }
  return kUniformBlockCount;
}

// On false the output is left untouched. Otherwise it is replaced as a whole, so earlier contents
// of the descriptor do not matter.
bool MakePipelineUniformBlockLayout(PipelineUniformBlock block, UniformBlockDesc* layout) {
  if (layout == nullptr || block < 0 || block >= kUniformBlockCount) return false;
  const PipelineBlocksLayout& in = kPipelineBlocksLayouts[block];
  *layout = UniformBlockDesc(GetPipelineUniformBlockId(block), in.size);
  // The member list gets its length first, because the setters below address members by index.
  layout->Resize(in.member_count);
  for (uint32_t i = 0; i < in.member_count; ++i) {
    const PipelineBlocksMember& m = in.members[i];
    switch (m.type) {
      case kShaderParamFloat:
        layout->SetFloat(i, m.offset, m.count);
        break;
      case kShaderParamVec2:
        layout->SetVec2(i, m.offset, m.count);
        break;
      case kShaderParamVec3:
        layout->SetVec3(i, m.offset, m.count);
        break;
      case kShaderParamVec4:
        layout->SetVec4(i, m.offset, m.count);
        break;
      case kShaderParamInt:
        layout->SetInt(i, m.offset, m.count);
        break;
      case kShaderParamMat4:
        layout->SetMat4(i, m.offset, m.count);
        break;
      // A type without a case is skipped while the function still returns true, so a new member
      // type in the table needs its own case here.
      default:
        break;
    }
  }
  return true;
}

void CreatePipelineUniformBlock(RenderSystem* render_system, uint64_t id) {
  RenderManager* rm = render_system != nullptr ? render_system->GetRenderManager() : nullptr;
  if (rm == nullptr) return;
  const PipelineUniformBlock block = FindPipelineUniformBlock(id);
  // The not-found value must stop here, as it is one past the last row of the layout table.
  if (block == kUniformBlockCount) return;
  UniformBlockDesc layout;
  if (!MakePipelineUniformBlockLayout(block, &layout)) return;
  rm->CreateUniformBlock(GetPipelineUniformBlockName(block), layout);
}

}  // namespace vitrel
