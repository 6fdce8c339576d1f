// The built-in technique library: the render pipeline's own shader work.
//
// 43 techniques (post effects, blurs, ambient occlusion, screen-space shadow
// and fog, colour grading, anti-aliasing and upscaling, and three utility
// techniques), one compute pass (clustered light culling) and two shared
// pipeline uniform blocks. Each is named by one entry of a 46-entry id table
// whose ids are taken in table order when the library is loaded. Techniques
// are built on first request (render/system/render_manager.h FindTechnique) with the
// generated pattern of render/shading/generated_technique.h; every stage of this
// library has a GLSL ES 3.00 text only, so at language level 2 the stages get
// empty texts and the techniques have no program.
//
// Adding an effect technique
// --------------------------
// The library owns the id table, the shared vertex stages (Q and V below),
// the three utility techniques and the two pipeline blocks. The effect
// techniques are pure data, one file per family:
//
//   builtin_effect_compute.cpp     kBuiltinLightCullingPass     (index 43)
//   builtin_effect_blur.cpp        kBuiltinBlurTechniques        (16-18, 22-24, 40, 41)
//   builtin_effect_bloom.cpp       kBuiltinBloomTechniques       (2-5, 9-11)
//   builtin_effect_lut.cpp         kBuiltinLutTechniques         (6, 7)
//   builtin_effect_ssao.cpp        kBuiltinSsaoTechniques        (13-15, 19-21)
//   builtin_effect_shadow_fog.cpp  kBuiltinShadowFogTechniques   (25-34)
//   builtin_effect_dof.cpp         kBuiltinDofTechniques         (37-39)
//   builtin_effect_aa.cpp          kBuiltinAaTechniques          (8, 12, 35, 36)
//
// Each file defines its family variable (declared below) and nothing the
// library has to know by name. To add a technique:
//   1. write its pixel stage as a GeneratedStageDesc: name "VITREL_<BASE>",
//      base name "<BASE>", tag kBuiltinStageTag (kBuiltinFsr1Tag for the two
//      FSR1 pixel stages), set-0 texture slots in binding order, the set-0
//      parameter block with std140 offsets (a stage that reads a pipeline
//      block puts the block reference first: type kGeneratedBlockReference,
//      block name, instance name, count 1, offset 0, block id
//      &builtin::PIPELINE_FOG_PARAM or &builtin::PIPELINE_DIRECT_LIGHT_SHADOW),
//      empty set-1 tables, text_level2 null and text_level3 the
//      "#version 300 es\n" text;
//   2. write its GeneratedTechniqueDesc: the technique name of the table,
//      vertex stage &kBuiltinScreenQuadVertex (Q) or
//      &kBuiltinScreenQuadVboVertex (V), the pixel stage, sampler
//      &kBuiltinSamplerA/B/C or null, every preset -1;
//   3. add {index, &desc} to the family's BuiltinTechniqueData array.
// An index whose data is not there builds nothing. The test that walks the
// whole table compiles and links every technique that has data.
#pragma once

#include <stdint.h>

#include "render/shading/generated_technique.h"
#include "render/system/render_states.h"

namespace vitrel {
namespace builtin {

// The id table, in table order (taken by the library's static initialiser).
extern const uint64_t TECH_TEXTURE_CHECK;               // 0
extern const uint64_t TECH_COLOR;                       // 1
extern const uint64_t TECH_POST_BlOOM_EFFECT;           // 2
extern const uint64_t TECH_UBER_EFFECT;                 // 3
extern const uint64_t TECH_UBER_BLOOM_EFFECT;           // 4
extern const uint64_t TECH_UBER_BLOOM_LUTBAKER_EFFECT;  // 5
extern const uint64_t TECH_LUT2DBAKER_EFFECT;           // 6
extern const uint64_t TECH_LUT2DCUSTOM_EFFECT;          // 7
extern const uint64_t TECH_FXAA_QUALITY_EFFECT;         // 8
extern const uint64_t TECH_POST_BlOOM_HIGH_EFFECT;      // 9
extern const uint64_t TECH_POST_DUAL_BLUR;              // 10
extern const uint64_t TECH_POST_DUAL_BLUR_LOW;          // 11
extern const uint64_t TECH_POST_RAINDROP;               // 12
extern const uint64_t TECH_SSAO_HIGH;                   // 13
extern const uint64_t TECH_SSAO_MEDIUM;                 // 14
extern const uint64_t TECH_SSAO_LOW;                    // 15
extern const uint64_t TECH_AVERAGE_BLUR;                // 16
extern const uint64_t TECH_HORIZONTAL_BLUR;             // 17
extern const uint64_t TECH_VERTICAL_BLUR;               // 18
extern const uint64_t TECH_SSAO_UNITY_HIGH;             // 19
extern const uint64_t TECH_SSAO_UNITY_MEDIUM;           // 20
extern const uint64_t TECH_SSAO_UNITY_LOW;              // 21
extern const uint64_t TECH_HORIZONTAL_BLUR_UNITY;       // 22
extern const uint64_t TECH_VERTICAL_BLUR_UNITY;         // 23
extern const uint64_t TECH_FINAL_BLUR;                  // 24
extern const uint64_t TECH_PRE_SHADOW_PCF_PSSM1;        // 25
extern const uint64_t TECH_PRE_SHADOW_PCF_PSSM2;        // 26
extern const uint64_t TECH_PRE_SHADOW_PCF;              // 27
extern const uint64_t TECH_PRE_SHADOW_DPCF_PSSM1;       // 28
extern const uint64_t TECH_PRE_SHADOW_DPCF_PSSM2;       // 29
extern const uint64_t TECH_PRE_SHADOW_DPCF;             // 30
extern const uint64_t TECH_PRE_SHADOW_PCSS_PSSM1;       // 31
extern const uint64_t TECH_PRE_SHADOW_PCSS_PSSM2;       // 32
extern const uint64_t TECH_PRE_SHADOW_PCSS;             // 33
extern const uint64_t TECH_PRE_FOG;                     // 34
extern const uint64_t FSR1_EASU;                        // 35
extern const uint64_t FSR1_RCAS;                        // 36
extern const uint64_t TECH_DOF_SUNMASK_EFFECT;          // 37
extern const uint64_t TECH_DOF_SETUP_EFFECT;            // 38
extern const uint64_t TECH_DOF_RECOMBINE_EFFECT;        // 39
extern const uint64_t TECH_BLUR_HIGH_FADING;            // 40
extern const uint64_t TECH_BLUR_GAUSS;                  // 41
extern const uint64_t CUBEMAP_PASS;                     // 42
extern const uint64_t COMP_FP_CULLING_LIGHT;            // 43 compute pass
extern const uint64_t PIPELINE_FOG_PARAM;               // 44 "PipelineFogParam"
extern const uint64_t PIPELINE_DIRECT_LIGHT_SHADOW;     // 45 "PipelineDirectLightShadow"

}  // namespace builtin

inline constexpr uint32_t kBuiltinTableSize = 46;
inline constexpr uint32_t kBuiltinTechniqueCount = 43;  // indices 0-42
inline constexpr uint32_t kBuiltinComputeIndex = 43;
inline constexpr uint32_t kBuiltinFogBlockIndex = 44;
inline constexpr uint32_t kBuiltinShadowBlockIndex = 45;

// The id of table entry `index`; 0 (never an id) past the table.
uint64_t BuiltinTableId(uint32_t index);
// The technique, pass or block name of entry `index` ("TECH_COLOR",
// "COMP_FP_CULLING_LIGHT", "PipelineFogParam", ...); null past the table.
const char* BuiltinTableName(uint32_t index);
// The descriptor of technique `index` (0-42), or null when its data is not
// there.
const GeneratedTechniqueDesc* BuiltinTechniqueDesc(uint32_t index);

// Stage tags of this library.
inline constexpr int32_t kBuiltinStageTag = 28;
inline constexpr int32_t kBuiltinColorTag = 20;  // TECH_COLOR stages
inline constexpr int32_t kBuiltinFsr1Tag = 20;   // the two FSR1 pixel stages
inline constexpr int32_t kBuiltinCubemapTag = 32;

// Sampler descriptions of the techniques: A (linear, clamped: every
// post-effect texture), B (trilinear, repeat), C (point, clamped).
inline constexpr SamplerDesc kBuiltinSamplerA = {11, 3, 3, 1, 1, 7, {0, 0, 0, 0}};
inline constexpr SamplerDesc kBuiltinSamplerB = {7, 1, 1, 1, 1, 7, {0, 0, 0, 0}};
inline constexpr SamplerDesc kBuiltinSamplerC = {8, 3, 3, 1, 1, 7, {0, 0, 0, 0}};

// Shared vertex stages.
// Q "VITREL_KQ_SCREEN_TEXTURE_VERT": no attributes; vertices 0-3 of a strip
//   cover the screen, `vTexCoord` (mediump vec2) runs (0,0) to (1,1).
// V "VITREL_KQ_SCREEN_TEXTURE_VBO_VERT": `position` (vec3, location 0),
//   `texcoord` (vec2, location 1); passes both on (w = 1, `vTexCoord`).
extern const GeneratedStageDesc kBuiltinScreenQuadVertex;
extern const GeneratedStageDesc kBuiltinScreenQuadVboVertex;

// One technique of an effect family: its table index and descriptor.
struct BuiltinTechniqueData {
  uint32_t index;
  const GeneratedTechniqueDesc* desc;
};

struct BuiltinTechniqueFamily {
  const BuiltinTechniqueData* entries;
  uint32_t count;
};

// Effect families, each defined in its own builtin_effect_*.cpp (see above).
extern const BuiltinTechniqueFamily kBuiltinBlurTechniques;
extern const BuiltinTechniqueFamily kBuiltinBloomTechniques;
extern const BuiltinTechniqueFamily kBuiltinLutTechniques;
extern const BuiltinTechniqueFamily kBuiltinSsaoTechniques;
extern const BuiltinTechniqueFamily kBuiltinShadowFogTechniques;
extern const BuiltinTechniqueFamily kBuiltinDofTechniques;
extern const BuiltinTechniqueFamily kBuiltinAaTechniques;
// The light-culling compute pass (null while its data is not there).
extern const GeneratedComputeDesc* const kBuiltinLightCullingPass;

// The library. The pipeline's frame context makes one per render system and
// adds it to that render system's render manager.
class BuiltinTechniqueLibrary : public GeneratedTechniqueLibrary {
 public:
  BuiltinTechniqueLibrary();
  ~BuiltinTechniqueLibrary() override;

  // Builds technique entry 0-42 whose id equals `id`; anything else builds
  // nothing.
  // (CreateTechnique comes from GeneratedTechniqueLibrary.)

  // Entry 44 builds "PipelineFogParam", entry 45 "PipelineDirectLightShadow"
  // (RenderManager::CreateUniformBlock); other ids only initialise.
  void CreatePipelineBlock(uint64_t id);
  // Entry 43 builds the light-culling compute pass; other ids only
  // initialise.
  void CreateComputePass(uint64_t id);

  // The render manager's creation hooks.
  void CreateUniformBlock(uint64_t id) override { CreatePipelineBlock(id); }
  void CreateComputeTechnique(uint64_t id) override { CreateComputePass(id); }

 protected:
  const GeneratedTechniqueEntry* GetTechniqueTable(uint32_t* count) const override;
};

// The description of a built-in pipeline block (entry 44 or 45): size and
// members in declaration order, each with count 1. False for another index.
bool BuiltinPipelineBlockDesc(uint32_t index, UniformBlockDesc* desc);

}  // namespace vitrel
