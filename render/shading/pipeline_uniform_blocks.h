// The 14 uniform blocks that the stages of the renderer and skeleton PBR
// libraries share with the render pipeline: camera matrices, viewport,
// depth-map parameters, environment and direct light, image-based and
// spherical-harmonics lighting, colour adjustment, three bone palettes, the
// colour palette and tile origins.
//
// One uniform buffer exists per block and render manager. The first
// RenderManager::FindUniformBlock(id) for a block id reaches a library's
// CreateUniformBlock, which lays the block out (std140, as the stages'
// GLSL ES 3.00 texts declare it) and hands the layout to
// RenderManager::CreateUniformBlock; later requests are registry look-ups.
//
// Ids: the five blocks of the bone palettes, colour palette and tile origins
// are drawn by the technique-id initialiser (render/shading/technique_ids.h);
// the nine pipeline blocks are drawn together, in the order VPMatrix,
// Viewport, DepthMapParam, EnvParam, DirectLight, IBL, SHParams,
// ThreeChannelSHParams, ColorAdjustment, on the first call of
// GetPipelineUniformBlockId for any of them (this module's static
// initialiser makes one), so the render pipeline may read them at any time.
#pragma once

#include <stdint.h>

#include "render/system/technique.h"

namespace vitrel {

class RenderSystem;

// The blocks, in the order CreateUniformBlock compares their ids.
enum PipelineUniformBlock : int32_t {
  kUniformBlockPipelineColorAdjustment = 0,
  kUniformBlockColorPalette = 1,
  kUniformBlockUnlitBoneMatrix = 2,  // "m_g_boneMatrixBlock"
  kUniformBlockPipelineVPMatrix = 3,
  kUniformBlockPipelineThreeChannelSHParams = 4,
  kUniformBlockPipelineDirectLight = 5,
  kUniformBlockPipelineIBL = 6,
  kUniformBlockToonBoneMatrix = 7,  // "BoneMatrixBlock"
  kUniformBlockPbrBoneMatrix = 8,   // "m_BoneMatrixBlock"
  kUniformBlockTileOrigin = 9,
  kUniformBlockPipelineDepthMapParam = 10,
  kUniformBlockPipelineViewport = 11,
  kUniformBlockPipelineSHParams = 12,
  kUniformBlockPipelineEnvParam = 13,
  kUniformBlockCount = 14,
};

// The block's id; UniformBlockDesc::kInvalidId out of range.
uint64_t GetPipelineUniformBlockId(PipelineUniformBlock block);
// The block's name as the texts declare it ("PipelineSHParams", ...); null
// out of range.
const char* GetPipelineUniformBlockName(PipelineUniformBlock block);
// The block whose id is `id`, or kUniformBlockCount.
PipelineUniformBlock FindPipelineUniformBlock(uint64_t id);

// The layout of `block` with its current id: byte size and members (type,
// byte offset, array count) in declaration order. False out of range.
bool MakePipelineUniformBlockLayout(PipelineUniformBlock block, UniformBlockDesc* layout);

// What both libraries' CreateUniformBlock do after Initialize: when `id` is
// one of the 14 block ids, lay the block out and let the render manager
// create its buffer (an existing buffer stays). Nothing for another id or
// without a render manager.
void CreatePipelineUniformBlock(RenderSystem* render_system, uint64_t id);

namespace renderer_tech {

// The nine pipeline block ids as variables, for block references in stage
// data (read when a stage is built).
extern const uint64_t PipelineVPMatrix;
extern const uint64_t PipelineViewport;
extern const uint64_t PipelineDepthMapParam;
extern const uint64_t PipelineEnvParam;
extern const uint64_t PipelineDirectLight;
extern const uint64_t PipelineIBL;
extern const uint64_t PipelineSHParams;
extern const uint64_t PipelineThreeChannelSHParams;
extern const uint64_t PipelineColorAdjustment;

}  // namespace renderer_tech

}  // namespace vitrel
