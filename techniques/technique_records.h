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

// A stage's two texts, the text_level2 and text_level3 arguments of its
// record: `body` after the ES 1.00 prelude `prelude2` and after the ES 3.00
// prelude `prelude3`.
#define STAGE_TEXTS(prelude2, prelude3, body) prelude2 body, prelude3 body
// The same texts as the variables record##Text2 and record##Text3, for a
// text that several stage records read.
#define RENDERER_STAGE_TEXTS(record, prelude2, prelude3, body) \
  const char record##Text2[] = prelude2 body;                  \
  const char record##Text3[] = prelude3 body;

// The renderer stages that have no pipeline textures or blocks: a vertex
// stage from its base name (the stage is "RENDERER_" base), tag, attribute
// array (its length is the count), own parameter block and its two texts
// (text2, text3, or STAGE_TEXTS of its body), a pixel stage likewise from
// its own texture table.
#define RENDERER_VERTEX_STAGE(base, tag, attributes, params, ...)                                    \
  GeneratedVertexStage(RENDERER_STAGE_NAMES(base), tag, attributes, RecordCount(attributes), params, \
                       kGeneratedNoParams, __VA_ARGS__)
#define RENDERER_PIXEL_STAGE(base, tag, textures, params, ...)                                                     \
  GeneratedPixelStage(RENDERER_STAGE_NAMES(base), tag, textures, kGeneratedNoTextures, params, kGeneratedNoParams, \
                      __VA_ARGS__)
// One row of a family's stage table: the stage variable `record` with its
// fields and texts.
#define RENDERER_VERTEX_STAGE_ROW(record, base, tag, attributes, params, ...) \
  constexpr GeneratedStageDesc record = RENDERER_VERTEX_STAGE(base, tag, attributes, params, __VA_ARGS__);
#define RENDERER_PIXEL_STAGE_ROW(record, base, tag, textures, params, ...) \
  constexpr GeneratedStageDesc record = RENDERER_PIXEL_STAGE(base, tag, textures, params, __VA_ARGS__);

namespace vitrel {

// The length of a record array.
template <typename T, size_t N>
constexpr uint32_t RecordCount(const T (&)[N]) {
  return static_cast<uint32_t>(N);
}

// --- declared uniform blocks -------------------------------------------------------
//
// A parameter block is declared as its uniforms in GLSL order (type, name,
// array length); LayOutStd140 places them by the std140 rules of
// Std140Alignment / Std140Size, so no table spells out an offset or a size.
// A uniform of an unknown type has no alignment and stops the constant
// evaluation (the table does not compile).
struct UniformRow {
  uint32_t type;  // ShaderParamType code, or kGeneratedBlockReference
  const char* name;
  int16_t count;           // 1, or the array length
  const char* block_name;  // block references: the pipeline block's name
  const uint64_t* block_id;
};

// A uniform of one type: UniformVec4("name") or UniformVec4("name", 4) for
// an array.
struct UniformOfType {
  uint32_t type;
  constexpr UniformRow operator()(const char* name, int16_t count = 1) const {
    return UniformRow{type, name, count, "", nullptr};
  }
};
inline constexpr UniformOfType UniformFloat{kShaderParamFloat};
inline constexpr UniformOfType UniformInt{kShaderParamInt};
inline constexpr UniformOfType UniformInt4{kShaderParamInt4};
inline constexpr UniformOfType UniformVec2{kShaderParamVec2};
inline constexpr UniformOfType UniformVec3{kShaderParamVec3};
inline constexpr UniformOfType UniformVec4{kShaderParamVec4};
inline constexpr UniformOfType UniformMat3{kShaderParamMat3};
inline constexpr UniformOfType UniformMat4{kShaderParamMat4};

// A reference to the pipeline's uniform block `block_name` (id variable
// `block_id`) under the instance name the stage's text gives it (none by
// default): no bytes of the block.
constexpr UniformRow UniformBlockRef(const char* block_name, const uint64_t* block_id, const char* instance = "") {
  return UniformRow{kGeneratedBlockReference, instance, 1, block_name, block_id};
}

// The members of a declared block with their std140 offsets, and the end of
// the block after each member. Converts to the whole block; First(n) is
// the block of the first n members (a shorter variant of a stage sharing
// the leading members).
template <size_t N>
struct Std140Members {
  GeneratedParamMember members[N];
  uint32_t ends[N];

  constexpr GeneratedParamBlockDesc First(uint32_t n) const {
    return GeneratedParamBlockDesc{n > 0 ? ends[n - 1] : 0u, members, n};
  }
  constexpr GeneratedParamBlockDesc Block() const { return First(static_cast<uint32_t>(N)); }
  constexpr operator GeneratedParamBlockDesc() const { return Block(); }  // NOLINT: a block is its declaration
};

template <size_t N>
constexpr Std140Members<N> LayOutStd140(const UniformRow (&rows)[N]) {
  Std140Members<N> out{};
  uint32_t end = 0;
  for (size_t i = 0; i < N; ++i) {
    const UniformRow& row = rows[i];
    if (row.type == kGeneratedBlockReference) {
      out.members[i] = GeneratedParamMember{row.type, row.block_name, row.name, 1, 0, row.block_id, 0};
    } else {
      const uint32_t align = Std140Alignment(row.type, row.count);
      const uint32_t offset = (end + align - 1) / align * align;
      out.members[i] = GeneratedUniform(row.type, row.name, row.count, static_cast<int32_t>(offset));
      end = offset + Std140Size(row.type, row.count);
    }
    out.ends[i] = end;
  }
  return out;
}

// The own blocks many renderer stages share: the transform alone
// (g_mvpMatrix) and the colour alone (g_color).
inline constexpr auto kMvpMatrixParams = LayOutStd140({UniformMat4("g_mvpMatrix")});
inline constexpr auto kColorParams = LayOutStd140({UniformVec4("g_color")});

// --- declared attributes -----------------------------------------------------------
//
// A stage's attributes in location order: AttributesInOrder gives the row
// at index i location i, so no table spells out a location.
inline constexpr int32_t kAttributeUsageNone = -1;
inline constexpr int32_t kAttributeUsagePosition = 0;
inline constexpr int32_t kAttributeUsageNormal = 1;
inline constexpr int32_t kAttributeUsageTangent = 2;
inline constexpr int32_t kAttributeUsageTexcoord = 3;  // also generic vectors
inline constexpr int32_t kAttributeUsageColor = 4;

struct AttributeRow {
  const char* name;
  int32_t usage;
  uint64_t format;  // kRendererFormat*
};
// An attribute of one format: AttributeVec3("name") without a usage, or
// AttributeVec3("name", kAttributeUsageNormal).
struct AttributeOfFormat {
  uint64_t format;
  constexpr AttributeRow operator()(const char* name, int32_t usage = kAttributeUsageNone) const {
    return AttributeRow{name, usage, format};
  }
};
inline constexpr AttributeOfFormat AttributeFloat{kRendererFormatFloat};
inline constexpr AttributeOfFormat AttributeVec2{kRendererFormatVec2};
inline constexpr AttributeOfFormat AttributeVec3{kRendererFormatVec3};
inline constexpr AttributeOfFormat AttributeVec4{kRendererFormatVec4};
inline constexpr AttributeOfFormat AttributeUByte4Norm{kRendererFormatUByte4Norm};
// The rows of the common attributes (PositionAttribute and its kin).
inline constexpr AttributeRow kPositionRow = {"position", kAttributeUsagePosition, kRendererFormatVec3};
inline constexpr AttributeRow kNormalRow = {"normal", kAttributeUsageNormal, kRendererFormatVec3};
inline constexpr AttributeRow kTexcoordRow = {"texcoord", kAttributeUsageTexcoord, kRendererFormatVec2};
inline constexpr AttributeRow kVertexAttribRow = {"vertex_attrib", kAttributeUsageNone, kRendererFormatVec3};

// A stage's attribute rows and their count.
struct AttributeList {
  const VertexAttributeDesc* rows;
  uint32_t count;
};

template <size_t N>
struct AttributeTable {
  VertexAttributeDesc rows[N];

  // The first n rows (a stage that reads fewer of a shared vertex layout).
  constexpr AttributeList First(uint32_t n) const { return AttributeList{rows, n}; }
  constexpr operator AttributeList() const { return First(static_cast<uint32_t>(N)); }  // NOLINT: the table
  constexpr operator const VertexAttributeDesc*() const { return rows; }                // NOLINT: its rows
};

template <size_t N>
constexpr AttributeTable<N> AttributesInOrder(const AttributeRow (&rows)[N]) {
  AttributeTable<N> out{};
  for (size_t i = 0; i < N; ++i) {
    out.rows[i] =
        RendererAttribute(rows[i].name, rows[i].usage, RendererFormatAt(rows[i].format, static_cast<uint32_t>(i)));
  }
  return out;
}

// The vertex layouts many stages share.
inline constexpr auto kVertexAttribAttributes = AttributesInOrder({kVertexAttribRow});
inline constexpr auto kPositionTexcoordAttributes = AttributesInOrder({kPositionRow, kTexcoordRow});
inline constexpr auto kUntypedPositionAttributes = AttributesInOrder({AttributeVec3("position")});
inline constexpr auto kUntypedPositionTexcoordAttributes =
    AttributesInOrder({AttributeVec3("position"), AttributeVec2("texcoord")});
inline constexpr auto kPositionAttributes = AttributesInOrder({kPositionRow});
inline constexpr auto kPositionNormalAttributes = AttributesInOrder({kPositionRow, kNormalRow});

template <size_t N>
constexpr uint32_t RecordCount(const AttributeTable<N>&) {
  return static_cast<uint32_t>(N);
}

// A texture table holding every slot of `slots` (an own table: OwnTextures).
template <size_t N>
constexpr GeneratedTextureTableDesc TextureTableOf(const GeneratedTextureSlot (&slots)[N]) {
  return GeneratedTextureTableDesc{slots, static_cast<uint32_t>(N)};
}
template <size_t N>
constexpr GeneratedTextureTableDesc OwnTextures(const GeneratedTextureSlot (&slots)[N]) {
  return TextureTableOf(slots);
}

// An own parameter block of `size` bytes holding every member of `members`.
template <size_t N>
constexpr GeneratedParamBlockDesc OwnParams(uint32_t size, const GeneratedParamMember (&members)[N]) {
  return GeneratedParamBlockDesc{size, members, static_cast<uint32_t>(N)};
}

// A stage record from all its fields, in record order.
constexpr GeneratedStageDesc StageRecord(const char* name, const char* base_name, int32_t tag,
                                         const VertexAttributeDesc* attributes, uint32_t attribute_count,
                                         GeneratedTextureTableDesc textures,
                                         GeneratedTextureTableDesc pipeline_textures, GeneratedParamBlockDesc params,
                                         GeneratedParamBlockDesc pipeline_params, const char* text_level2,
                                         const char* text_level3) {
  return GeneratedStageDesc{name,       base_name,         tag,    attributes,      attribute_count,
                            textures,   pipeline_textures, params, pipeline_params, text_level2,
                            text_level3};
}

constexpr GeneratedStageDesc GeneratedVertexStage(const char* name, const char* base_name, int32_t tag,
                                                  const VertexAttributeDesc* attributes, uint32_t attribute_count,
                                                  GeneratedParamBlockDesc params,
                                                  GeneratedParamBlockDesc pipeline_params, const char* text_level2,
                                                  const char* text_level3) {
  return StageRecord(name, base_name, tag, attributes, attribute_count, kGeneratedNoTextures, kGeneratedNoTextures,
                     params, pipeline_params, text_level2, text_level3);
}

// The same from a declared attribute table (AttributesInOrder).
constexpr GeneratedStageDesc GeneratedVertexStage(const char* name, const char* base_name, int32_t tag,
                                                  AttributeList attributes, GeneratedParamBlockDesc params,
                                                  GeneratedParamBlockDesc pipeline_params, const char* text_level2,
                                                  const char* text_level3) {
  return GeneratedVertexStage(name, base_name, tag, attributes.rows, attributes.count, params, pipeline_params,
                              text_level2, text_level3);
}

constexpr GeneratedStageDesc GeneratedPixelStage(const char* name, const char* base_name, int32_t tag,
                                                 GeneratedTextureTableDesc textures,
                                                 GeneratedTextureTableDesc pipeline_textures,
                                                 GeneratedParamBlockDesc params,
                                                 GeneratedParamBlockDesc pipeline_params, const char* text_level2,
                                                 const char* text_level3) {
  return StageRecord(name, base_name, tag, nullptr, 0, textures, pipeline_textures, params, pipeline_params,
                     text_level2, text_level3);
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

// --- a pass's two stages declared together ----------------------------------------
//
// The pipeline inputs of a pass (the vertex stage's set-1 block, the pixel
// stage's set-1 textures and block) and the feature mask its technique
// carries for them; kNoPassInputs for stages that read none.
struct PassInputs {
  uint32_t features;
  GeneratedParamBlockDesc vertex_params;
  GeneratedTextureTableDesc pixel_textures;
  GeneratedParamBlockDesc pixel_params;
};
inline constexpr PassInputs kNoPassInputs = {0, kGeneratedNoParams, kGeneratedNoTextures, kGeneratedNoParams};

// What a pass's own stages declare: the stage value (both stages), the
// vertex stage's attributes and own block, the pixel stage's own textures
// and block, and the four texts (ES 1.00 vertex and pixel may be null).
struct StagePairDecl {
  int32_t stage_value;
  AttributeList attributes;
  GeneratedParamBlockDesc vertex_params;
  GeneratedTextureTableDesc textures;
  GeneratedParamBlockDesc pixel_params;
  const char* vertex_text2;
  const char* vertex_text3;
  const char* pixel_text2;
  const char* pixel_text3;
};

// The two stage records of a pass and its feature mask.
struct StagePair {
  GeneratedStageDesc vertex;
  GeneratedStageDesc pixel;
  uint32_t features;
};

constexpr StagePair StagePairOf(const char* vertex_name, const char* vertex_base, const char* pixel_name,
                                const char* pixel_base, const PassInputs& pass, const StagePairDecl& d) {
  return StagePair{GeneratedVertexStage(vertex_name, vertex_base, d.stage_value, d.attributes.rows, d.attributes.count,
                                        d.vertex_params, pass.vertex_params, d.vertex_text2, d.vertex_text3),
                   GeneratedPixelStage(pixel_name, pixel_base, d.stage_value, d.textures, pass.pixel_textures,
                                       d.pixel_params, pass.pixel_params, d.pixel_text2, d.pixel_text3),
                   pass.features};
}

// The technique of one stage pair with preset states (-1: none).
constexpr RendererTechniqueDesc PairTechnique(const char* name, const StagePair& stages, int32_t sampler_preset,
                                              int32_t blend_preset, int32_t depth_stencil_preset,
                                              int32_t rasterizer_preset) {
  return PresetTechnique(name, &stages.vertex, &stages.pixel, stages.features, sampler_preset, blend_preset,
                         depth_stencil_preset, rasterizer_preset);
}

// The texts of a stage pair whose stage records are `vert` and `frag`
// (record##Text2 / record##Text3): both levels, or level 3 only.
#define STAGE_PAIR_TEXTS3(vert, frag) nullptr, vert##Text3, nullptr, frag##Text3

}  // namespace vitrel
