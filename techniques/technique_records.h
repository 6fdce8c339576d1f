// The records the technique sources write most: the two kinds of stage
// record and the technique set by presets alone.
//
// A vertex stage reads vertex attributes and no textures; a pixel stage
// reads textures (its own and the pipeline's) and no attributes. Both carry
// a name pair (library prefix + base name, base name), a tag, their own and
// pipeline parameter blocks and the GLSL ES 1.00 / 3.00 texts (null where a
// level has none). A stage or technique outside these shapes writes its
// record in full.
//
// RENDERER_STAGE_NAMES("COLOR_VERT") gives the name pair of the renderer
// library ("RENDERER_COLOR_VERT", "COLOR_VERT").
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

#define RENDERER_STAGE_NAMES(base) "RENDERER_" base, base

// A stage's two texts written once: record##Text2, the ES 1.00 prelude
// `prelude2` and `body`, and record##Text3, the ES 3.00 prelude `prelude3`
// and the same body.
#define RENDERER_STAGE_TEXTS(record, prelude2, prelude3, body) \
  const char record##Text2[] = prelude2 body;                  \
  const char record##Text3[] = prelude3 body;

// The renderer stages that have no pipeline textures or blocks: a vertex
// stage from its base name (the stage is "RENDERER_" base), tag, attribute
// array (its length is the count), own parameter block and texts, a pixel
// stage likewise from its own texture table.
#define RENDERER_VERTEX_STAGE(base, tag, attributes, params, text2, text3)                           \
  GeneratedVertexStage(RENDERER_STAGE_NAMES(base), tag, attributes, RecordCount(attributes), params, \
                       kGeneratedNoParams, text2, text3)
#define RENDERER_PIXEL_STAGE(base, tag, textures, params, text2, text3)                                            \
  GeneratedPixelStage(RENDERER_STAGE_NAMES(base), tag, textures, kGeneratedNoTextures, params, kGeneratedNoParams, \
                      text2, text3)
// One row of a family's stage table: the stage variable `record`, whose
// texts are record##Text2 and record##Text3.
#define RENDERER_VERTEX_STAGE_ROW(record, base, tag, attributes, params) \
  constexpr GeneratedStageDesc record =                                  \
      RENDERER_VERTEX_STAGE(base, tag, attributes, params, record##Text2, record##Text3);
#define RENDERER_PIXEL_STAGE_ROW(record, base, tag, textures, params) \
  constexpr GeneratedStageDesc record = RENDERER_PIXEL_STAGE(base, tag, textures, params, record##Text2, record##Text3);

namespace vitrel {

// The length of a record array.
template <typename T, size_t N>
constexpr uint32_t RecordCount(const T (&)[N]) {
  return static_cast<uint32_t>(N);
}

// An own texture table holding every slot of `slots`.
template <size_t N>
constexpr GeneratedTextureTableDesc OwnTextures(const GeneratedTextureSlot (&slots)[N]) {
  return GeneratedTextureTableDesc{slots, static_cast<uint32_t>(N)};
}

// An own parameter block of `size` bytes holding every member of `members`.
template <size_t N>
constexpr GeneratedParamBlockDesc OwnParams(uint32_t size, const GeneratedParamMember (&members)[N]) {
  return GeneratedParamBlockDesc{size, members, static_cast<uint32_t>(N)};
}

constexpr GeneratedStageDesc GeneratedVertexStage(const char* name, const char* base_name, int32_t tag,
                                                  const VertexAttributeDesc* attributes, uint32_t attribute_count,
                                                  GeneratedParamBlockDesc params,
                                                  GeneratedParamBlockDesc pipeline_params, const char* text_level2,
                                                  const char* text_level3) {
  GeneratedStageDesc stage{};
  stage.name = name;
  stage.base_name = base_name;
  stage.tag = tag;
  stage.attributes = attributes;
  stage.attribute_count = attribute_count;
  stage.textures = kGeneratedNoTextures;
  stage.pipeline_textures = kGeneratedNoTextures;
  stage.params = params;
  stage.pipeline_params = pipeline_params;
  stage.text_level2 = text_level2;
  stage.text_level3 = text_level3;
  return stage;
}

constexpr GeneratedStageDesc GeneratedPixelStage(const char* name, const char* base_name, int32_t tag,
                                                 GeneratedTextureTableDesc textures,
                                                 GeneratedTextureTableDesc pipeline_textures,
                                                 GeneratedParamBlockDesc params,
                                                 GeneratedParamBlockDesc pipeline_params, const char* text_level2,
                                                 const char* text_level3) {
  GeneratedStageDesc stage{};
  stage.name = name;
  stage.base_name = base_name;
  stage.tag = tag;
  stage.attributes = nullptr;
  stage.attribute_count = 0;
  stage.textures = textures;
  stage.pipeline_textures = pipeline_textures;
  stage.params = params;
  stage.pipeline_params = pipeline_params;
  stage.text_level2 = text_level2;
  stage.text_level3 = text_level3;
  return stage;
}

// A technique whose pipeline states are all presets (-1: none): no own
// sampler, depth-stencil or rasterizer descriptor, no vertex-stage
// samplers, one sampler preset for every pixel-stage texture.
constexpr RendererTechniqueDesc PresetTechnique(const char* name, const GeneratedStageDesc* vertex_stage,
                                                const GeneratedStageDesc* pixel_stage, uint32_t pipeline_feature_mask,
                                                int32_t sampler_preset, int32_t blend_preset,
                                                int32_t depth_stencil_preset, int32_t rasterizer_preset) {
  RendererTechniqueDesc technique{};
  technique.name = name;
  technique.vertex_stage = vertex_stage;
  technique.pixel_stage = pixel_stage;
  technique.pipeline_feature_mask = pipeline_feature_mask;
  technique.sampler_preset = sampler_preset;
  technique.sampler = nullptr;
  technique.vertex_sampler_preset = -1;
  technique.blend_preset = blend_preset;
  technique.depth_stencil_preset = depth_stencil_preset;
  technique.depth_stencil = nullptr;
  technique.rasterizer_preset = rasterizer_preset;
  technique.rasterizer = nullptr;
  technique.sampler_presets = nullptr;
  return technique;
}

}  // namespace vitrel
