// The shading framework of the lit stages: the stages of the techniques
// that carry a light field and a pass suffix (render/shading/technique_ids.h).
//
// Every lit stage text is one framework for its light model and stage kind
// with one material block inserted:
//
//   <prelude of the dialect> <option defines> <framework declarations>
//   <material block> <framework main>
//
// e.g. for the level-3 text of a fake-light pixel stage with fade-away:
//
//   VITREL_LIT_ES3_FRAG_PRELUDE "#define LIT_FADE_AWAY\n"
//   VITREL_LIT_F_FRAG_DECLS "<material block>" VITREL_LIT_F_FRAG_MAIN
//
// All pieces are string-literal macros, so a stage's text is constant data
// joined by the compiler.
//
// Option defines (before the declarations):
//   LIT_FADE_AWAY      the stage applies fade-away alpha and colour
//   LIT_PASS_LIGHTVS   light computed per vertex (PASSLIGHTVS)
//   LIT_PASS_LIGHTPS   light computed per pixel (PASSLIGHTPS; L stages)
//   LIT_PASS_UNLIT     L: PASSLIGHTUNLIT pixel stage
//   LIT_PASS_SHADOW    L depth vertex stages: PASSSHADOW (else PASSPREZ)
//   LIT_UNLIT          F: the framework adds no light (colour = albedo)
//   LIT_ALPHA_SCISSOR  the material sets `alpha_scissor`; alpha test on
//   LIT_MATERIAL_NORMAL  the material sets the view-space normal `m_normal`
//                      that the per-pixel light (L) or the fake light (F)
//                      uses instead of normal_interp
//   LIT_MATERIAL_VIEW_NORMAL  vertex stages: the material writes `normal` in
//                      view space already; the framework only normalises it
//   LIT_REFLECTION_UV_OFFSET  L: the material sets `m_reflection_uv_offset`,
//                      added to the plane-reflection coordinate before it is
//                      tested and read
//   LIT_VERTEX_ATTRIB_TYPE  the GLSL type of `vertex_attrib` (vec3 unless
//                      defined; a vec4 attribute packs more than the point,
//                      and its material then sets `vertex` itself)
// The material block defines `void m_vertex_main()` (vertex stages) or
// `void m_fragment_main()` (pixel stages). Vertex materials may write
// `vertex` (model space, w 1), `normal` (model space), a clip-space
// `position` (then set `has_position` = true) and
// `plane_reflection_primitive_height`; pixel materials write `albedo`,
// `alpha`, `emission` and `alpha_scissor`. Material identifiers carry the
// prefix m_ (uniforms m_g_, varyings m_v); framework identifiers none.
//
// Dialects: fake-light (F) stages have both texts, the level-2 one plain
// GLSL ES 1.00 (FragColor is gl_FragColor). Default-light (L) stages read
// the pipeline's std140 uniform blocks and write two located outputs; GLSL
// ES 1.00 has neither, so they have a level-3 text only and their
// techniques exist at level 3 only.
//
// The pipeline parameter blocks and texture tables of the stages (set 1),
// and the pipeline feature mask of each kind of technique, are below as
// constant data: a stage record copies the table of its light model, stage
// kind and pass.
#pragma once

#include <stdint.h>

#include "render/shading/generated_technique.h"
#include "render/shading/pipeline_uniform_blocks.h"
#include "render/shading/technique_ids.h"
#include "render/system/pipeline_features.h"
#include "render/system/technique.h"
#include "techniques/technique_records.h"

namespace vitrel {

// --- pipeline feature mask ------------------------------------------------------
//
// The bits (render/system/pipeline_features.h) mark the pipeline inputs the
// stages of a technique declare; the light-pass objects bind and fill
// exactly those.

// The mask of a technique with light field `light` (kTechniqueLight*) and
// pass `pass` (kTechniquePass*), with or without fade-away, and for PBR-pro
// with the three-channel spherical harmonics. 0 for passes that set none
// (shadow, pre-pass without fade-away) and for unlit techniques.
constexpr uint32_t LitPipelineFeatureMask(uint32_t light, uint32_t pass, bool fade_away,
                                          bool three_channel_sh = false) {
  const uint32_t fade = fade_away ? kLitFeatureFadeAway : 0u;
  if (light == kTechniqueLightFake) {
    if (pass == kTechniquePassLightPS) return kLitFeatureExtraLights | fade;
    if (pass == kTechniquePassLightVS) return kLitFeatureExtraLights | kLitFeatureLightVS | fade;
    if (pass == kTechniquePassPreZ) return fade;
    return 0;
  }
  if (light == kTechniqueLightDefault) {
    constexpr uint32_t lit = kLitFeatureDirectLight | kLitFeaturePointLights | kLitFeatureSHAmbient | kLitFeatureFog |
                             kLitFeaturePlaneReflection | kLitFeatureEnvParam | kLitFeatureSSAO |
                             kLitFeatureSHInVertex;  // 0x311CA
    if (pass == kTechniquePassLightPS) return lit | fade;
    if (pass == kTechniquePassLightVS) return lit | kLitFeatureLightVS | fade;
    if (pass == kTechniquePassLightUnlit)
      return kLitFeaturePlaneReflection | kLitFeatureEnvParam | kLitFeatureSSAO;  // 0x11100
    if (pass == kTechniquePassPreZ) return fade;
    return 0;
  }
  if (light == kTechniqueLightPbrPro) {
    if (pass == kTechniquePassLightPS) return three_channel_sh ? 0x531AEu : 0x131AEu;
    if (pass == kTechniquePassLightUnlit) return 0x10100u;
    return 0;
  }
  return 0;
}

// The masks most techniques carry.
// clang-format off
inline constexpr uint32_t kLitFeaturesFakePS       = LitPipelineFeatureMask(kTechniqueLightFake, kTechniquePassLightPS, false);
inline constexpr uint32_t kLitFeaturesFakePSFade   = LitPipelineFeatureMask(kTechniqueLightFake, kTechniquePassLightPS, true);
inline constexpr uint32_t kLitFeaturesFakePreZFade = LitPipelineFeatureMask(kTechniqueLightFake, kTechniquePassPreZ, true);
inline constexpr uint32_t kLitFeaturesPS           = LitPipelineFeatureMask(kTechniqueLightDefault, kTechniquePassLightPS, false);
inline constexpr uint32_t kLitFeaturesPSFade       = LitPipelineFeatureMask(kTechniqueLightDefault, kTechniquePassLightPS, true);
inline constexpr uint32_t kLitFeaturesVS           = LitPipelineFeatureMask(kTechniqueLightDefault, kTechniquePassLightVS, false);
inline constexpr uint32_t kLitFeaturesFakeVSFade   = LitPipelineFeatureMask(kTechniqueLightFake, kTechniquePassLightVS, true);
inline constexpr uint32_t kLitFeaturesVSFade       = LitPipelineFeatureMask(kTechniqueLightDefault, kTechniquePassLightVS, true);
inline constexpr uint32_t kLitFeaturesUnlit        = LitPipelineFeatureMask(kTechniqueLightDefault, kTechniquePassLightUnlit, false);
// clang-format on
static_assert(kLitFeaturesFakePS == 0x20 && kLitFeaturesFakePSFade == 0x8020 && kLitFeaturesFakePreZFade == 0x8000 &&
                  kLitFeaturesPS == 0x311CA && kLitFeaturesPSFade == 0x391CA && kLitFeaturesVS == 0x311CB &&
                  kLitFeaturesUnlit == 0x11100,
              "lit feature masks");

// clang-format off
// --- pipeline parameter blocks (set 1) -----------------------------------------
//
// Members in declaration order, std140 offsets; shared blocks are listed as
// references to the pipeline's uniform blocks (declared without instance
// name, so their members are plain names in the texts).

// A member that refers to the pipeline's uniform block `block`
// (renderer_tech::block); the technique sources with blocks of their own
// use it too. VITREL_LIT_BLOCK_REF_AS names the block's instance as the
// stage's text does (the lane and road stages name theirs).
#define VITREL_LIT_BLOCK_REF_AS(block, instance) UniformBlockRef(#block, &renderer_tech::block, instance)
#define VITREL_LIT_BLOCK_REF(block) VITREL_LIT_BLOCK_REF_AS(block, "")

// The camera, object and viewport uniforms every fake-light block starts
// with (bytes 0-339); the building pre-pass blocks start with them too.
#define VITREL_LIT_F_CAMERA_ROWS                                                                         \
  UniformMat4("projection_matrix"), UniformMat4("inv_projection_matrix"), UniformMat4("camera_inverse_matrix"), \
      UniformMat4("camera_matrix"), UniformMat4("world_transform"), UniformVec2("viewport_size"),              \
      UniformVec2("screen_pixel_size"), UniformFloat("time")
// The fake light: lightMatrix, then lightDir1-3.
#define VITREL_LIT_F_LIGHT_ROWS \
  UniformMat4("lightMatrix"), UniformVec4("lightDir1"), UniformVec4("lightDir2"), UniformVec4("lightDir3")
// The fade-away uniforms of a vertex stage: anchor_pos, look_dir,
// fade_away_info.
#define VITREL_LIT_FADE_AWAY_ROWS UniformVec4("anchor_pos"), UniformVec4("look_dir"), UniformVec4("fade_away_info")
// The fade-away colour uniforms of a pixel stage.
#define VITREL_LIT_FADE_COLOR_ROWS UniformInt("fade_away_color_enable"), UniformVec4("fade_away_color")
// The default-light pipeline uniforms without fade-away, the instance
// names of their block references given (empty in the lit stages): the
// vertex stages with per-pixel light (84 bytes) and per-vertex light (420
// bytes), and what the pixel stages share with and without fade-away, per-
// pixel light (bytes 0-455) and per-vertex light (bytes 0-119).
#define VITREL_LIT_L_VERT_PS_ROWS(vp, viewport, sh)                                                      \
  VITREL_LIT_BLOCK_REF_AS(PipelineVPMatrix, vp), VITREL_LIT_BLOCK_REF_AS(PipelineViewport, viewport),   \
      VITREL_LIT_BLOCK_REF_AS(PipelineSHParams, sh), UniformMat4("world_transform"),                    \
      UniformVec4("plane_reflection_config"), UniformFloat("plane_reflection_base_z")
#define VITREL_LIT_L_VERT_VS_ROWS(vp, viewport, sh, light)                                               \
  VITREL_LIT_BLOCK_REF_AS(PipelineVPMatrix, vp), VITREL_LIT_BLOCK_REF_AS(PipelineViewport, viewport),   \
      VITREL_LIT_BLOCK_REF_AS(PipelineSHParams, sh), VITREL_LIT_BLOCK_REF_AS(PipelineDirectLight, light), \
      UniformMat4("world_transform"), UniformMat4("ominiLightData", 4), UniformInt("omni_light_indices", 4), \
      UniformInt("omni_light_count"), UniformVec4("plane_reflection_config"), UniformFloat("plane_reflection_base_z")
#define VITREL_LIT_L_FRAG_PS_ROWS(vp, viewport, env, light)                                              \
  VITREL_LIT_BLOCK_REF_AS(PipelineVPMatrix, vp), VITREL_LIT_BLOCK_REF_AS(PipelineViewport, viewport),   \
      VITREL_LIT_BLOCK_REF_AS(PipelineEnvParam, env), VITREL_LIT_BLOCK_REF_AS(PipelineDirectLight, light), \
      UniformMat4("world_transform"), UniformFloat("radiance_ambient_contribution"), UniformVec4("shadow_color"), \
      UniformMat4("ominiLightData", 4), UniformInt("omni_light_indices", 4), UniformInt("omni_light_count"),      \
      UniformVec4("plane_reflection_config"), UniformVec2("reflection_general_param")
#define VITREL_LIT_L_FRAG_VS_ROWS(vp, viewport, env)                                                     \
  VITREL_LIT_BLOCK_REF_AS(PipelineVPMatrix, vp), VITREL_LIT_BLOCK_REF_AS(PipelineViewport, viewport),   \
      VITREL_LIT_BLOCK_REF_AS(PipelineEnvParam, env), UniformMat4("world_transform"),                    \
      UniformFloat("radiance_ambient_contribution"), UniformVec4("shadow_color"),                        \
      UniformVec4("plane_reflection_config"), UniformVec2("reflection_general_param")

// The vertex blocks end with the three fade-away uniforms; the block of a
// stage without fade-away is the same declaration without them.
template <size_t N>
constexpr GeneratedParamBlockDesc LitWithoutFadeAway(const Std140Members<N>& block) {
  static_assert(N > 3, "a vertex block ends with the fade-away uniforms");
  return block.First(static_cast<uint32_t>(N - 3));
}

// A default-light pixel block with and without the fade-away colour (before
// useEmissiveForBloom): name##Params and name##ParamsFade.
#define VITREL_LIT_L_FRAG_BLOCKS(name, head)                                                           \
  inline constexpr auto name##Members = LayOutStd140({head, UniformFloat("useEmissiveForBloom")});     \
  inline constexpr auto name##MembersFade =                                                            \
      LayOutStd140({head, VITREL_LIT_FADE_COLOR_ROWS, UniformFloat("useEmissiveForBloom")});           \
  inline constexpr GeneratedParamBlockDesc name##Params = name##Members;                               \
  inline constexpr GeneratedParamBlockDesc name##ParamsFade = name##MembersFade;

// Fake light, vertex stage (464 bytes; 512 with fade-away).
inline constexpr auto kLitFVertMembers = LayOutStd140({
    VITREL_LIT_F_CAMERA_ROWS, VITREL_LIT_F_LIGHT_ROWS, VITREL_LIT_FADE_AWAY_ROWS
});
inline constexpr GeneratedParamBlockDesc kLitFVertParams = LitWithoutFadeAway(kLitFVertMembers);
inline constexpr GeneratedParamBlockDesc kLitFVertParamsFade = kLitFVertMembers;

// Fake light, pixel stage (464 bytes; 480 with fade-away).
inline constexpr auto kLitFFragMembers = LayOutStd140({VITREL_LIT_F_CAMERA_ROWS, VITREL_LIT_F_LIGHT_ROWS});
inline constexpr auto kLitFFragMembersFade =
    LayOutStd140({VITREL_LIT_F_CAMERA_ROWS, VITREL_LIT_FADE_COLOR_ROWS, VITREL_LIT_F_LIGHT_ROWS});
inline constexpr GeneratedParamBlockDesc kLitFFragParams = kLitFFragMembers;
inline constexpr GeneratedParamBlockDesc kLitFFragParamsFade = kLitFFragMembersFade;

// Fake light, pre-pass (depth and mask): the vertex stage with fade-away
// (400 bytes), the pixel stage with the fade-away colour and the mask type
// (372 bytes).
inline constexpr auto kLitFPreZVertMembers = LayOutStd140({VITREL_LIT_F_CAMERA_ROWS, VITREL_LIT_FADE_AWAY_ROWS});
inline constexpr GeneratedParamBlockDesc kLitFPreZVertParams = kLitFPreZVertMembers;
inline constexpr auto kLitFPreZFragMembers =
    LayOutStd140({VITREL_LIT_F_CAMERA_ROWS, VITREL_LIT_FADE_COLOR_ROWS, UniformFloat("mask_type")});
inline constexpr GeneratedParamBlockDesc kLitFPreZFragParams = kLitFPreZFragMembers;

// Default light, vertex stage, per-pixel light (84 bytes; 144 with
// fade-away).
inline constexpr auto kLitLVertPSMembers = LayOutStd140({VITREL_LIT_L_VERT_PS_ROWS("", "", ""), VITREL_LIT_FADE_AWAY_ROWS});
inline constexpr GeneratedParamBlockDesc kLitLVertPSParams = LitWithoutFadeAway(kLitLVertPSMembers);
inline constexpr GeneratedParamBlockDesc kLitLVertPSParamsFade = kLitLVertPSMembers;

// Default light, vertex stage, per-vertex light (420 bytes; 480 with
// fade-away).
inline constexpr auto kLitLVertVSMembers = LayOutStd140({
    VITREL_LIT_L_VERT_VS_ROWS("", "", "", ""), VITREL_LIT_FADE_AWAY_ROWS
});
inline constexpr GeneratedParamBlockDesc kLitLVertVSParams = LitWithoutFadeAway(kLitLVertVSMembers);
inline constexpr GeneratedParamBlockDesc kLitLVertVSParamsFade = kLitLVertVSMembers;

// Default light, pixel stage, per-pixel light (460 bytes; 484 with
// fade-away).
VITREL_LIT_L_FRAG_BLOCKS(kLitLFragPS, VITREL_LIT_L_FRAG_PS_ROWS("", "", "", ""))

// Default light, pixel stage, per-vertex light (124 bytes; 148 with
// fade-away).
VITREL_LIT_L_FRAG_BLOCKS(kLitLFragVS, VITREL_LIT_L_FRAG_VS_ROWS("", "", ""))

// Default light, pixel stage, PASSLIGHTUNLIT (92 bytes).
inline constexpr auto kLitLFragUnlitMembers = LayOutStd140({
    VITREL_LIT_BLOCK_REF(PipelineVPMatrix), VITREL_LIT_BLOCK_REF(PipelineViewport),
    VITREL_LIT_BLOCK_REF(PipelineEnvParam), UniformMat4("world_transform"), UniformVec4("plane_reflection_config"),
    UniformVec2("reflection_general_param"), UniformFloat("useEmissiveForBloom")
});
inline constexpr GeneratedParamBlockDesc kLitLFragUnlitParams = kLitLFragUnlitMembers;

#undef VITREL_LIT_L_FRAG_BLOCKS
#undef VITREL_LIT_FADE_COLOR_ROWS
#undef VITREL_LIT_FADE_AWAY_ROWS
#undef VITREL_LIT_F_LIGHT_ROWS

// --- pipeline textures (set 1) ---------------------------------------------------

// Default light pixel stages, light passes: fog, shadow, ambient occlusion,
// reflection atlas.
inline constexpr GeneratedTextureSlot kLitLFragTextureSlots[] = {
    {"pre_fog", 0}, {"pre_shadow", 1}, {"ssao_map", 2}, {"plane_reflection_atlas", 3}};
inline constexpr GeneratedTextureTableDesc kLitLFragTextures = TextureTableOf(kLitLFragTextureSlots);
// Default light pixel stages, PASSLIGHTUNLIT.
inline constexpr GeneratedTextureSlot kLitLFragUnlitTextureSlots[] = {{"ssao_map", 0}, {"plane_reflection_atlas", 1}};
inline constexpr GeneratedTextureTableDesc kLitLFragUnlitTextures = TextureTableOf(kLitLFragUnlitTextureSlots);
// clang-format on

// --- lit passes ------------------------------------------------------------------
//
// A lit pass (StagePairOf, technique_records.h): the feature mask of the
// technique and the pipeline inputs its two stages declare. Naming the pass
// once keeps the mask and the blocks in step.
using LitPass = PassInputs;
// clang-format off
inline constexpr LitPass kLitPassFake         = {kLitFeaturesFakePS, kLitFVertParams, kGeneratedNoTextures, kLitFFragParams};
inline constexpr LitPass kLitPassFakeFade     = {kLitFeaturesFakePSFade, kLitFVertParamsFade, kGeneratedNoTextures, kLitFFragParamsFade};
inline constexpr LitPass kLitPassFakePreZFade = {kLitFeaturesFakePreZFade, kLitFPreZVertParams, kGeneratedNoTextures, kLitFPreZFragParams};
inline constexpr LitPass kLitPassPS           = {kLitFeaturesPS, kLitLVertPSParams, kLitLFragTextures, kLitLFragPSParams};
inline constexpr LitPass kLitPassPSFade       = {kLitFeaturesPSFade, kLitLVertPSParamsFade, kLitLFragTextures, kLitLFragPSParamsFade};
inline constexpr LitPass kLitPassVS           = {kLitFeaturesVS, kLitLVertVSParams, kLitLFragTextures, kLitLFragVSParams};
inline constexpr LitPass kLitPassVSFade       = {kLitFeaturesVSFade, kLitLVertVSParamsFade, kLitLFragTextures, kLitLFragVSParamsFade};
// The fake-light stages have one pipeline block for both light passes.
inline constexpr LitPass kLitPassFakeVSFade   = {kLitFeaturesFakeVSFade, kLitFVertParamsFade, kGeneratedNoTextures, kLitFFragParamsFade};
inline constexpr LitPass kLitPassUnlit        = {kLitFeaturesUnlit, kLitLVertPSParams, kLitLFragUnlitTextures, kLitLFragUnlitParams};
// clang-format on

// The four names of a stage pair "<stem>_VERT_<pass>" / "<stem>_FRAG_<pass>"
// of the renderer library, for StagePairOf.
#define LIT_STAGE_PAIR_NAMES(stem, pass) \
  "RENDERER_" stem "_VERT_" pass, stem "_VERT_" pass, "RENDERER_" stem "_FRAG_" pass, stem "_FRAG_" pass

// clang-format off

// The pipeline block of a fake- or default-light stage: light field
// `light`, pass `pass`, pixel or vertex stage, with or without fade-away.
// Null where this framework has no such stage (PBR-pro, the pre-pass and
// shadow pass, fade-away in PASSLIGHTUNLIT).
const GeneratedParamBlockDesc* LitPipelineParams(uint32_t light, uint32_t pass, bool pixel_stage, bool fade_away);
// The pipeline textures of such a stage (an empty table for F stages and
// all vertex stages).
GeneratedTextureTableDesc LitPipelineTextures(uint32_t light, uint32_t pass, bool pixel_stage);

// --- GLSL pieces ------------------------------------------------------------------

// Dialect preludes. ATTRIBUTE / VARYING / LIT_LOCATION(n) stand for the
// dialect's qualifiers; texture2D reads a texture in both.
#define VITREL_LIT_ES3_VERT_PRELUDE            \
  "#version 300 es\n"                          \
  "#define MAX_LIGHT_DATA_STRUCTS 4\n"         \
  "#define MAX_FORWARD_LIGHTS 4\n"             \
  "#define ATTRIBUTE in\n"                     \
  "#define VARYING out\n"                      \
  "#define LIT_LOCATION(n) layout(location = n)\n" \
  "#define texture2D texture\n"                \
  "precision highp float;\n"                   \
  "precision highp int;\n"
#define VITREL_LIT_ES3_FRAG_PRELUDE            \
  "#version 300 es\n"                          \
  "#define MAX_LIGHT_DATA_STRUCTS 4\n"         \
  "#define MAX_FORWARD_LIGHTS 4\n"             \
  "#define VARYING in\n"                       \
  "#define texture2D texture\n"                \
  "precision highp float;\n"                   \
  "precision highp int;\n"
#define VITREL_LIT_ES2_VERT_PRELUDE            \
  "\n#define ATTRIBUTE attribute\n"            \
  "#define VARYING varying\n"                  \
  "#define LIT_LOCATION(n)\n"                  \
  "precision highp float;\n"                   \
  "precision highp int;\n"
#define VITREL_LIT_ES2_FRAG_PRELUDE            \
  "\n#define VARYING varying\n"                \
  "#define FragColor gl_FragColor\n"           \
  "precision mediump float;\n"                 \
  "precision mediump int;\n"

// Shared functions of both dialects.
//
// The upper 3x3 of a matrix, and the normal turn of an affine matrix: the
// inverse transpose of its upper 3x3 (the cofactor matrix with the sign of
// the determinant).
#define VITREL_LIT_GLSL_UPPER3                                                   \
  "highp mat3 m_upper3(highp mat4 m) {\n"                                        \
  "  return mat3(m[0].xyz, m[1].xyz, m[2].xyz);\n"                               \
  "}\n"
#define VITREL_LIT_GLSL_NORMAL_TURN                                              \
  "highp vec3 m_turn_normal(highp mat4 m, highp vec3 n) {\n"                     \
  "  highp vec3 a = m[0].xyz;\n"                                                 \
  "  highp vec3 b = m[1].xyz;\n"                                                 \
  "  highp vec3 c = m[2].xyz;\n"                                                 \
  "  return mat3(cross(b, c), cross(c, a), cross(a, b)) * n * sign(dot(a, cross(b, c)));\n" \
  "}\n"
//
// Fade-away value at a world position: a linear ramp from
// fade_away_info.z at distance .x to .w at distance .y (unclamped), the
// distance radial (look_dir.w 0) or along look_dir (1); 1 when
// anchor_pos.w <= 0.5.
#define VITREL_LIT_GLSL_FADE_AWAY_VALUE                                          \
  "float calc_fadeaway_alpha(highp vec3 world_pos) {\n"                          \
  "  if (anchor_pos.w <= 0.5) return 1.0;\n"                                     \
  "  highp float d = distance(world_pos, anchor_pos.xyz);\n"                     \
  "  highp float dv = dot(world_pos - anchor_pos.xyz, look_dir.xyz);\n"          \
  "  d = mix(d, dv, look_dir.w);\n"                                              \
  "  highp vec4 f = fade_away_info;\n"                                           \
  "  if (f.y == f.x) return f.z;\n"                                              \
  "  return (d - f.x) * (f.w - f.z) / (f.y - f.x) + f.z;\n"                      \
  "}\n"
// Fade-away output: toward fade_away_color by smoothstep of the value, or
// alpha times the value.
#define VITREL_LIT_GLSL_FADE_AWAY_OUTPUT                                         \
  "void apply_fadeaway(inout vec3 color, inout float a, float distant) {\n"      \
  "  float c = clamp(distant, 0.0, 1.0);\n"                                      \
  "  if (fade_away_color_enable == 1) {\n"                                       \
  "    float s = c * c * (3.0 - 2.0 * c);\n"                                     \
  "    color = mix(fade_away_color.rgb, color, s);\n"                            \
  "    a = mix(fade_away_color.a, a, s);\n"                                      \
  "  } else {\n"                                                                 \
  "    a *= c;\n"                                                                \
  "  }\n"                                                                        \
  "}\n"
// Depth packed into four 8-bit channels; decodes as
// r/255^2 + g/255 + b + a/255^3.
#define VITREL_LIT_GLSL_PACK_DEPTH                                               \
  "vec4 pack_depth(highp float depth) {\n"                                       \
  "  highp vec4 comp = fract(depth * vec4(16581375.0, 65025.0, 255.0, 1.0));\n"  \
  "  comp.yzw -= comp.xyz / 255.0;\n"                                            \
  "  return vec4(comp.y, comp.z, comp.w, comp.x);\n"                             \
  "}\n"
// The reflection flags of a default-light pixel stage's main and its early
// out: in the pass that generates the plane reflection, a fragment below
// the plane writes nothing.
#define VITREL_LIT_GLSL_REFLECTION_PASS                                          \
  "  bool generate_reflection = plane_reflection_config.x < 0.4;\n"              \
  "  bool use_reflection = plane_reflection_config.x > 0.6;\n"                   \
  "  if (generate_reflection && plane_reflection_height.x < 0.01) {\n"           \
  "    FragColor = vec4(0.0);\n"                                                 \
  "    EmissionColor = vec4(0.0);\n"                                             \
  "    return;\n"                                                                \
  "  }\n"
// The level-3 pre-pass pixel stage's body (its mask_type uniform declared
// before it): z / w (at least 0) packed into three 8-bit channels,
// coarsest last, mask_type in alpha; the eye-space normal in NormalColor.
#define VITREL_LIT_GLSL_PREZ_FRAG_MAIN                                           \
  "in highp vec3 normal_interp;\n"                                               \
  "in highp vec4 position_interp;\n"                                             \
  "layout(location = 0) out vec4 FragColor;\n"                                   \
  "layout(location = 1) out vec4 NormalColor;\n"                                 \
  "void main() {\n"                                                              \
  "  highp float d = max(position_interp.z / position_interp.w, 0.0);\n"         \
  "  highp vec4 c = fract(d * vec4(16581375.0, 65025.0, 255.0, 1.0));\n"         \
  "  c -= c.xxyz * vec4(0.0, 1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0);\n"          \
  "  FragColor = vec4(c.y, c.z, c.w, mask_type);\n"                              \
  "  NormalColor = vec4(normal_interp * 0.5 + 0.5, 0.0);\n"                      \
  "}\n"
// Fake light: three directional light colours and an ambient column of
// lightMatrix weighted by the normal.
#define VITREL_LIT_GLSL_FAKE_LIGHT                                               \
  "vec4 light_result(vec3 n) {\n"                                                \
  "  return vec4(max(dot(n, lightDir1.xyz), 0.0), max(dot(n, lightDir2.xyz), 0.0),\n" \
  "              max(dot(n, lightDir3.xyz), 0.0), 1.0);\n"                       \
  "}\n"
// Colour look-up table of the materials (m_g_lutParam, m_g_texSamplerLut):
// a 32x32x32 cube as 32 slices of 32x32 side by side, optional HDR curve.
#define VITREL_LIT_GLSL_MATERIAL_LUT                                             \
  "const float m_lut_c0 = 0.011361;\n"                                           \
  "const float m_lut_c1 = 5.30188;\n"                                            \
  "const float m_lut_c2 = 0.092819;\n"                                           \
  "vec3 m_apply_lut(vec3 c, vec2 param, sampler2D lut) {\n"                      \
  "  if (param.x <= 0.5) return c;\n"                                            \
  "  if (param.y > 0.5) {\n"                                                     \
  "    c = clamp(0.244161 * (log(5.55556 * c + 0.047996) / 2.30259) + 0.386036, 0.0, 1.0);\n" \
  "  }\n"                                                                        \
  "  vec3 s = vec3(0.000976562, 0.03125, 31.0);\n"                               \
  "  float z = c.b * 31.0;\n"                                                    \
  "  float k = floor(z);\n"                                                      \
  "  vec2 uv = c.rg * 31.0 * s.xy + s.xy * 0.5;\n"                               \
  "  uv.x += k * s.y;\n"                                                         \
  "  return mix(texture2D(lut, uv).rgb, texture2D(lut, uv + vec2(s.y, 0.0)).rgb, z - k);\n" \
  "}\n"
// Texture-coordinate transform of the materials.
#define VITREL_LIT_GLSL_MATERIAL_BASE_UV                                         \
  "vec2 m_getBaseUv(vec2 uv, mat4 uv_matrix) {\n"                                \
  "  return (uv_matrix * vec4(uv, 1.0, 1.0)).xy;\n"                              \
  "}\n"

// --- fake light (F) ---------------------------------------------------------------

// Camera and object members of the fake-light pipeline block, the same in
// the vertex and the pixel stage.
#define VITREL_LIT_GLSL_F_CAMERA                                                 \
  "uniform highp mat4 projection_matrix;\n"                                      \
  "uniform highp mat4 inv_projection_matrix;\n"                                  \
  "uniform highp mat4 camera_inverse_matrix;\n"                                  \
  "uniform highp mat4 camera_matrix;\n"                                          \
  "uniform highp mat4 world_transform;\n"                                        \
  "uniform highp vec2 viewport_size;\n"                                          \
  "uniform highp vec2 screen_pixel_size;\n"                                      \
  "uniform highp float time;\n"
// The fake-light directions and their colour matrix.
#define VITREL_LIT_GLSL_F_LIGHT                                                  \
  "uniform highp mat4 lightMatrix;\n"                                            \
  "uniform highp vec4 lightDir1;\n"                                              \
  "uniform highp vec4 lightDir2;\n"                                              \
  "uniform highp vec4 lightDir3;\n"
// The varyings the fake-light vertex stage hands to the pixel stage.
#define VITREL_LIT_GLSL_F_VARYINGS                                               \
  "VARYING highp vec3 vertex_interp;\n"                                          \
  "VARYING highp vec3 normal_interp;\n"                                          \
  "VARYING highp vec4 position_interp;\n"                                        \
  "VARYING highp float distant_alpha;\n"
// A flat surface's vertex under the fake light, from the model-space point
// `v` and `modelview`: eye position, the up normal, the clip position.
#define VITREL_LIT_GLSL_F_FLAT_POSITION                                        \
  "  vertex_interp = (modelview * v).xyz;\n"                                   \
  "  normal_interp = normalize((modelview * vec4(0.0, 0.0, 1.0, 0.0)).xyz);\n" \
  "  highp vec4 clip = projection_matrix * vec4(vertex_interp, 1.0);\n"        \
  "  position_interp = clip;\n"                                                \
  "  gl_Position = clip;\n"                                                    \
  "  gl_PointSize = 1.0;\n"
// The fade-away members of a vertex stage (fake light and lit alike).
#define VITREL_LIT_GLSL_FADE_AWAY_VERT                                           \
  "uniform highp vec4 anchor_pos;\n"                                             \
  "uniform highp vec4 look_dir;\n"                                               \
  "uniform highp vec4 fade_away_info;\n"
// The fade-away members of a pixel stage.
#define VITREL_LIT_GLSL_FADE_AWAY_FRAG                                           \
  "uniform int fade_away_color_enable;\n"                                        \
  "uniform highp vec4 fade_away_color;\n"

// The optional declarations of a vertex stage in both light models: the
// fade-away uniforms, and the type of vertex_attrib (vec3 unless the stage
// defines LIT_VERTEX_ATTRIB_TYPE).
#define VITREL_LIT_GLSL_VERT_OPTION_DECLS \
  "#ifdef LIT_FADE_AWAY\n"                                                       \
  VITREL_LIT_GLSL_FADE_AWAY_VERT                                                 \
  "#endif\n"                                                                     \
  "#ifndef LIT_VERTEX_ATTRIB_TYPE\n"                                               \
  "#define LIT_VERTEX_ATTRIB_TYPE vec3\n"                                         \
  "#endif\n"
// What a vertex material reads and writes besides its own declarations, in
// both light models.
#define VITREL_LIT_GLSL_VERT_GLOBALS \
  "highp vec4 vertex;\n"                                                         \
  "highp vec3 normal;\n"                                                         \
  "highp vec4 position;\n"                                                       \
  "bool has_position;\n"                                                         \
  "highp float plane_reflection_primitive_height;\n"                             \
  "highp mat4 world_matrix;\n"                                                   \
  "highp mat4 modelview;\n"

#define VITREL_LIT_F_VERT_DECLS                                                  \
  VITREL_LIT_GLSL_F_CAMERA                                                       \
  VITREL_LIT_GLSL_F_LIGHT                                                        \
  VITREL_LIT_GLSL_VERT_OPTION_DECLS                                              \
  "LIT_LOCATION(0) ATTRIBUTE highp LIT_VERTEX_ATTRIB_TYPE vertex_attrib;\n"       \
  VITREL_LIT_GLSL_F_VARYINGS                                                     \
  "#ifdef LIT_PASS_LIGHTVS\n"                                                    \
  "VARYING highp vec4 diffuse_light;\n"                                          \
  "#endif\n"                                                                     \
  VITREL_LIT_GLSL_VERT_GLOBALS                                                   \
  VITREL_LIT_GLSL_FAKE_LIGHT                                                     \
  "#ifdef LIT_FADE_AWAY\n"                                                       \
  VITREL_LIT_GLSL_FADE_AWAY_VALUE                                                \
  "#endif\n"

// The vertex mains of both light models begin alike: the material's
// defaults (VITREL_LIT_GLSL_VERT_MAIN_DEFAULTS), then, after each model's
// own defaults, the material call, the fade-away value and the vertex and
// normal in eye space with the clip position `clip`
// (VITREL_LIT_GLSL_VERT_MAIN_EYE).
#define VITREL_LIT_GLSL_VERT_MAIN_DEFAULTS \
  "void main() {\n"                                                              \
  "  vertex = vec4(vertex_attrib.xyz, 1.0);\n"                                   \
  "  world_matrix = world_transform;\n"                                          \
  "  distant_alpha = 1.0;\n"                                                     \
  "  normal = vec3(0.0, 0.0, 1.0);\n"                                            \
  "  position = vec4(0.0);\n"                                                    \
  "  has_position = false;\n"                                                    \
  "  plane_reflection_primitive_height = 0.0;\n"                                 \
  "  modelview = camera_inverse_matrix * world_matrix;\n"
#define VITREL_LIT_GLSL_VERT_MAIN_EYE \
  "  m_vertex_main();\n"                                                         \
  "#ifdef LIT_FADE_AWAY\n"                                                       \
  "  distant_alpha = calc_fadeaway_alpha((world_matrix * vec4(vertex.xyz, 1.0)).xyz);\n" \
  "#endif\n"                                                                     \
  "  vertex = modelview * vertex;\n"                                             \
  "#ifdef LIT_MATERIAL_VIEW_NORMAL\n"                                             \
  "  normal = normalize(normal);\n"                                              \
  "#else\n"                                                                      \
  "  normal = normalize((modelview * vec4(normal, 0.0)).xyz);\n"                 \
  "#endif\n"                                                                     \
  "  vertex_interp = vertex.xyz;\n"                                              \
  "  normal_interp = normal;\n"                                                  \
  "  highp vec4 clip = has_position ? position : projection_matrix * vec4(vertex_interp, 1.0);\n"

#define VITREL_LIT_F_VERT_MAIN                                                   \
  VITREL_LIT_GLSL_VERT_MAIN_DEFAULTS                                             \
  "  gl_PointSize = 1.0;\n"                                                      \
  VITREL_LIT_GLSL_VERT_MAIN_EYE                                                  \
  "  position_interp = clip;\n"                                                  \
  "#ifdef LIT_PASS_LIGHTVS\n"                                                    \
  "  diffuse_light = lightMatrix * light_result(normal);\n"                      \
  "#endif\n"                                                                     \
  "  gl_Position = clip;\n"                                                      \
  "}\n"

#define VITREL_LIT_F_FRAG_DECLS                                                  \
  "#define M_PI 3.14159265359\n"                                                 \
  "#define M_INV_PI 0.31830988618\n"                                             \
  "#ifdef GL_ES\n"                                                               \
  "#if __VERSION__ >= 300\n"                                                     \
  "layout(location = 0) out vec4 FragColor;\n"                                   \
  "#endif\n"                                                                     \
  "#endif\n"                                                                     \
  VITREL_LIT_GLSL_F_CAMERA                                                       \
  "#ifdef LIT_FADE_AWAY\n"                                                       \
  VITREL_LIT_GLSL_FADE_AWAY_FRAG                                                 \
  "#endif\n"                                                                     \
  VITREL_LIT_GLSL_F_LIGHT                                                        \
  VITREL_LIT_GLSL_F_VARYINGS                                                     \
  "#ifdef LIT_PASS_LIGHTVS\n"                                                    \
  "VARYING highp vec4 diffuse_light;\n"                                          \
  "#endif\n"                                                                     \
  "vec3 albedo;\n"                                                               \
  "float alpha;\n"                                                               \
  "vec3 emission;\n"                                                             \
  "float alpha_scissor;\n"                                                       \
  VITREL_LIT_GLSL_FAKE_LIGHT                                                     \
  "#ifdef LIT_FADE_AWAY\n"                                                       \
  VITREL_LIT_GLSL_FADE_AWAY_OUTPUT                                               \
  "#endif\n"

#define VITREL_LIT_F_FRAG_MAIN                                                   \
  "void main() {\n"                                                              \
  "  albedo = vec3(1.0);\n"                                                      \
  "  alpha = 1.0;\n"                                                             \
  "  emission = vec3(0.0);\n"                                                    \
  "  alpha_scissor = 0.5;\n"                                                     \
  "  m_fragment_main();\n"                                                       \
  "#ifdef LIT_ALPHA_SCISSOR\n"                                                   \
  "  float a_test = alpha;\n"                                                    \
  "#ifdef LIT_FADE_AWAY\n"                                                       \
  "  if (fade_away_color_enable == 0) a_test *= clamp(distant_alpha, 0.0, 1.0);\n" \
  "#else\n"                                                                      \
  "  a_test *= clamp(distant_alpha, 0.0, 1.0);\n"                                \
  "#endif\n"                                                                     \
  "  if (a_test < alpha_scissor) discard;\n"                                     \
  "#endif\n"                                                                     \
  "#if defined(LIT_UNLIT)\n"                                                     \
  "  vec3 color = albedo;\n"                                                     \
  "#elif defined(LIT_PASS_LIGHTVS)\n"                                            \
  "  vec3 color = albedo * diffuse_light.rgb + emission;\n"                      \
  "#elif defined(LIT_MATERIAL_NORMAL)\n"                                         \
  "  vec3 color = albedo * (lightMatrix * light_result(m_normal)).rgb + emission;\n" \
  "#else\n"                                                                      \
  "  vec3 color = albedo * (lightMatrix * light_result(normalize(normal_interp))).rgb + emission;\n" \
  "#endif\n"                                                                     \
  "  float a = alpha;\n"                                                         \
  "#ifdef LIT_FADE_AWAY\n"                                                       \
  "  apply_fadeaway(color, a, distant_alpha);\n"                                 \
  "#else\n"                                                                      \
  "  a *= clamp(distant_alpha, 0.0, 1.0);\n"                                     \
  "#endif\n"                                                                     \
  "  FragColor = vec4(color, a);\n"                                              \
  "}\n"

// --- default light (L), GLSL ES 3.00 only -----------------------------------------

#define VITREL_LIT_GLSL_BLOCK_VPMATRIX                                           \
  "layout(std140) uniform PipelineVPMatrix {\n"                                  \
  "  highp mat4 projection_matrix;\n"                                            \
  "  highp mat4 inv_projection_matrix;\n"                                        \
  "  highp mat4 camera_inverse_matrix;\n"                                        \
  "  highp mat4 camera_matrix;\n"                                                \
  "};\n"
#define VITREL_LIT_GLSL_BLOCK_VIEWPORT                                           \
  "layout(std140) uniform PipelineViewport {\n"                                  \
  "  highp vec2 viewport_size;\n"                                                \
  "  highp vec2 screen_pixel_size;\n"                                            \
  "  highp float time;\n"                                                        \
  "  highp float opaque_prepass_threshold;\n"                                    \
  "};\n"
#define VITREL_LIT_GLSL_BLOCK_SH                                                 \
  "layout(std140) uniform PipelineSHParams {\n"                                  \
  "  highp float iblSH[9];\n"                                                    \
  "  highp mat4 camera_rotate_matrix;\n"                                         \
  "};\n"
#define VITREL_LIT_GLSL_BLOCK_ENV                                                \
  "layout(std140) uniform PipelineEnvParam {\n"                                  \
  "  highp vec4 ambient_light_color;\n"                                          \
  "  highp vec4 bg_color;\n"                                                     \
  "  highp vec4 ambient_energy;\n"                                               \
  "  highp vec4 bg_energy;\n"                                                    \
  "  highp float reflection_multiplier;\n"                                       \
  "  highp float use_radiance_map;\n"                                            \
  "};\n"
#define VITREL_LIT_GLSL_BLOCK_DIRECT_LIGHT                                       \
  "layout(std140) uniform PipelineDirectLight {\n"                               \
  "  highp vec4 light_pos_inv_radius;\n"                                         \
  "  highp vec4 light_direction_attenuation;\n"                                  \
  "  highp vec4 light_color_energy;\n"                                           \
  "  highp vec4 light_params;\n"                                                 \
  "};\n"

// Direct and point light at view-space position `p` with view-space normal
// `n`. The point-light loop is bounded by the array sizes and each index is
// clamped into ominiLightData, whatever the counts and indices hold.
#define VITREL_LIT_GLSL_L_LIGHTS                                                 \
  "vec3 lit_directional(vec3 n) {\n"                                             \
  "  return light_color_energy.rgb * max(0.0, dot(n, -light_direction_attenuation.xyz)) *\n" \
  "         step(-0.5, light_params.w);\n"                                       \
  "}\n"                                                                          \
  "vec3 lit_point_lights(highp vec3 p, vec3 n) {\n"                              \
  "  vec3 sum = vec3(0.0);\n"                                                    \
  "  for (int i = 0; i < MAX_FORWARD_LIGHTS; ++i) {\n"                           \
  "    if (i >= omni_light_count) break;\n"                                      \
  "    int idx = clamp(omni_light_indices[i], 0, MAX_LIGHT_DATA_STRUCTS - 1);\n" \
  "    highp mat4 light = ominiLightData[idx];\n"                                \
  "    if (light[3].w <= -0.5) continue;\n"                                      \
  "    highp vec3 rel = light[0].xyz - p;\n"                                     \
  "    highp float len = length(rel);\n"                                         \
  "    if (len <= 0.0) continue;\n"                                              \
  "    float att = pow(max(1.0 - len * light[0].w, 0.0), light[1].w);\n"         \
  "    sum += light[2].rgb * att * max(0.0, dot(n, rel / len));\n"               \
  "  }\n"                                                                        \
  "  return sum;\n"                                                              \
  "}\n"

#define VITREL_LIT_L_VERT_DECLS                                                  \
  VITREL_LIT_GLSL_BLOCK_VPMATRIX                                                 \
  VITREL_LIT_GLSL_BLOCK_VIEWPORT                                                 \
  VITREL_LIT_GLSL_BLOCK_SH                                                       \
  "#ifdef LIT_PASS_LIGHTVS\n"                                                    \
  VITREL_LIT_GLSL_BLOCK_DIRECT_LIGHT                                             \
  "#endif\n"                                                                     \
  "uniform highp mat4 world_transform;\n"                                        \
  "#ifdef LIT_PASS_LIGHTVS\n"                                                    \
  "uniform highp mat4 ominiLightData[MAX_LIGHT_DATA_STRUCTS];\n"                 \
  "uniform int omni_light_indices[MAX_FORWARD_LIGHTS];\n"                        \
  "uniform int omni_light_count;\n"                                              \
  "#endif\n"                                                                     \
  "uniform highp vec4 plane_reflection_config;\n"                                \
  "uniform highp float plane_reflection_base_z;\n"                               \
  VITREL_LIT_GLSL_VERT_OPTION_DECLS                                              \
  "layout(location = 0) in highp LIT_VERTEX_ATTRIB_TYPE vertex_attrib;\n"         \
  "out highp vec3 vertex_interp;\n"                                              \
  "out highp vec3 normal_interp;\n"                                              \
  "out highp vec4 position_interp;\n"                                            \
  "out highp float distant_alpha;\n"                                             \
  "out highp float ambient_interp;\n"                                            \
  "out highp vec2 plane_reflection_height;\n"                                    \
  "out highp vec4 planePosition;\n"                                              \
  "#ifdef LIT_PASS_LIGHTVS\n"                                                    \
  "out highp vec4 diffuse_light_interp;\n"                                       \
  "#endif\n"                                                                     \
  VITREL_LIT_GLSL_VERT_GLOBALS                                                   \
  "#ifdef LIT_PASS_LIGHTVS\n"                                                    \
  VITREL_LIT_GLSL_L_LIGHTS                                                       \
  "#endif\n"                                                                     \
  "#ifdef LIT_FADE_AWAY\n"                                                       \
  VITREL_LIT_GLSL_FADE_AWAY_VALUE                                                \
  "#endif\n"

#define VITREL_LIT_L_VERT_MAIN                                                   \
  VITREL_LIT_GLSL_VERT_MAIN_DEFAULTS                                             \
  "  ambient_interp = 0.0;\n"                                                    \
  "  plane_reflection_height = vec2(1.0, 0.0);\n"                                \
  "  planePosition = vec4(0.0);\n"                                               \
  "#ifdef LIT_PASS_LIGHTVS\n"                                                    \
  "  diffuse_light_interp = vec4(0.0, 0.0, 0.0, 1.0);\n"                         \
  "#endif\n"                                                                     \
  VITREL_LIT_GLSL_VERT_MAIN_EYE                                                  \
  "  if (plane_reflection_config.x < 0.4) {\n"                                   \
  "    highp float h = abs(plane_reflection_primitive_height);\n"                \
  "    highp float gen = 1.0;\n"                                                 \
  "    if (h > 0.0) gen = step(plane_reflection_config.w, h / vertex_interp.z);\n" \
  "    if (gen == 0.0) clip.z = clip.w;\n"                                       \
  "    highp vec4 world_vertex = camera_matrix * vec4(vertex_interp, 1.0);\n"    \
  "    highp float height = mix(plane_reflection_config.z, min(plane_reflection_config.z, h), step(0.01, h));\n" \
  "    plane_reflection_height = vec2(gen, (-world_vertex.z - plane_reflection_base_z) / (height + 0.01) + 0.01);\n" \
  "  } else if (plane_reflection_config.x > 0.6) {\n"                            \
  "    highp vec4 world_vertex = camera_matrix * vec4(vertex_interp, 1.0);\n"    \
  "    world_vertex.z = -plane_reflection_base_z;\n"                             \
  "    planePosition = projection_matrix * camera_inverse_matrix * world_vertex;\n" \
  "  }\n"                                                                        \
  "  position_interp = clip;\n"                                                  \
  "  gl_Position = clip;\n"                                                      \
  "  if (plane_reflection_config.x < 0.4 && plane_reflection_height.x < 0.5) return;\n" \
  "  vec3 wn = normalize((camera_rotate_matrix * vec4(normal_interp, 0.0)).xyz);\n" \
  "  float x = wn.x;\n"                                                          \
  "  float y = wn.y;\n"                                                          \
  "  float z = wn.z;\n"                                                          \
  "  ambient_interp = max(iblSH[0] + iblSH[1] * y + iblSH[2] * z + iblSH[3] * x + iblSH[4] * (y * x) +\n" \
  "                       iblSH[5] * (y * z) + iblSH[6] * (3.0 * z * z - 1.0) + iblSH[7] * (z * x) +\n" \
  "                       iblSH[8] * (x * x - y * y), 0.0);\n"                   \
  "#ifdef LIT_PASS_LIGHTVS\n"                                                    \
  "  vec3 points = lit_point_lights(vertex_interp, normal_interp);\n"           \
  "  vec3 directional = lit_directional(normal_interp);\n"                       \
  "  float points_avg = dot(points, vec3(0.33333));\n"                           \
  "  float directional_avg = dot(directional, vec3(0.33333));\n"                 \
  "  float share = points_avg > 0.0 ? clamp(directional_avg / (points_avg + directional_avg), 0.0, 1.0) : 1.0;\n" \
  "  diffuse_light_interp = vec4(points + directional, share);\n"                \
  "#endif\n"                                                                     \
  "}\n"

// Vertex stages of the default-light depth passes (PASSPREZ, PASSSHADOW),
// level 3: the material's `vertex` (model space) and `normal` (view space
// with LIT_MATERIAL_VIEW_NORMAL, else model space) are projected with the
// pass's view and projection, the view-space point lowered by the depth
// map's offset and slope term; LIT_PASS_SHADOW maps the depth into the
// shadow atlas's range. The pixel stages are the shared packed-depth and
// empty shadow stages (techniques/lane_road/lane_road_lit_passes.h).
#define VITREL_LIT_DEPTH_VERT_DECLS                                                      \
  VITREL_LIT_GLSL_BLOCK_VPMATRIX                                                 \
  VITREL_LIT_GLSL_BLOCK_VIEWPORT                                                 \
  "layout(std140) uniform PipelineDepthMapParam {\n"                             \
  "  highp float z_offset;\n"                                                    \
  "  highp float z_slope_scale;\n"                                               \
  "  highp float shadow_dual_paraboloid_render_zfar;\n"                          \
  "  highp float shadow_dual_paraboloid_render_side;\n"                          \
  "};\n"                                                                         \
  "uniform highp mat4 world_transform;\n"                                        \
  "layout(location = 0) in highp vec3 vertex_attrib;\n"                          \
  "out highp vec3 vertex_interp;\n"                                              \
  "out highp vec3 normal_interp;\n"                                              \
  "out highp vec4 position_interp;\n"                                            \
  "highp vec4 vertex;\n"                                                         \
  "highp vec3 normal;\n"                                                         \
  "highp mat4 modelview;\n"

#define VITREL_LIT_DEPTH_VERT_MAIN                                                       \
  "void main() {\n"                                                              \
  "  vertex = vec4(vertex_attrib, 1.0);\n"                                       \
  "  normal = vec3(0.0, 0.0, 1.0);\n"                                            \
  "  modelview = camera_inverse_matrix * world_transform;\n"                     \
  "  m_vertex_main();\n"                                                         \
  "  highp vec4 view = modelview * vertex;\n"                                    \
  "#ifdef LIT_MATERIAL_VIEW_NORMAL\n"                                             \
  "  normal_interp = normalize(normal);\n"                                       \
  "#else\n"                                                                      \
  "  normal_interp = normalize((modelview * vec4(normal, 0.0)).xyz);\n"         \
  "#endif\n"                                       \
  "  vertex_interp = view.xyz / view.w;\n"                                       \
  "  vertex_interp.z -= z_offset + (1.0 - abs(normal_interp.z)) * z_slope_scale;\n" \
  "  gl_Position = projection_matrix * vec4(vertex_interp, 1.0);\n"              \
  "#ifdef LIT_PASS_SHADOW\n"                                                           \
  "  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n"                     \
  "#endif\n"                                                                     \
  "  position_interp = gl_Position;\n"                                           \
  "}\n"


#define VITREL_LIT_L_FRAG_DECLS                                                  \
  VITREL_LIT_GLSL_BLOCK_VPMATRIX                                                 \
  VITREL_LIT_GLSL_BLOCK_VIEWPORT                                                 \
  VITREL_LIT_GLSL_BLOCK_ENV                                                      \
  "#ifdef LIT_PASS_LIGHTPS\n"                                                    \
  VITREL_LIT_GLSL_BLOCK_DIRECT_LIGHT                                             \
  "#endif\n"                                                                     \
  "uniform highp mat4 world_transform;\n"                                        \
  "#ifndef LIT_PASS_UNLIT\n"                                                     \
  "uniform highp float radiance_ambient_contribution;\n"                         \
  "uniform highp vec4 shadow_color;\n"                                           \
  "#endif\n"                                                                     \
  "#ifdef LIT_PASS_LIGHTPS\n"                                                    \
  "uniform highp mat4 ominiLightData[MAX_LIGHT_DATA_STRUCTS];\n"                 \
  "uniform int omni_light_indices[MAX_FORWARD_LIGHTS];\n"                        \
  "uniform int omni_light_count;\n"                                              \
  "#endif\n"                                                                     \
  "uniform highp vec4 plane_reflection_config;\n"                                \
  "uniform highp vec2 reflection_general_param;\n"                               \
  "#ifdef LIT_FADE_AWAY\n"                                                       \
  VITREL_LIT_GLSL_FADE_AWAY_FRAG                                                 \
  "#endif\n"                                                                     \
  "uniform highp float useEmissiveForBloom;\n"                                   \
  "#ifndef LIT_PASS_UNLIT\n"                                                     \
  "uniform sampler2D pre_fog;\n"                                                 \
  "uniform sampler2D pre_shadow;\n"                                              \
  "#endif\n"                                                                     \
  "uniform sampler2D ssao_map;\n"                                                \
  "uniform sampler2D plane_reflection_atlas;\n"                                  \
  "in highp vec3 vertex_interp;\n"                                               \
  "in highp vec3 normal_interp;\n"                                               \
  "in highp vec4 position_interp;\n"                                             \
  "in highp float distant_alpha;\n"                                              \
  "in highp float ambient_interp;\n"                                             \
  "in highp vec2 plane_reflection_height;\n"                                     \
  "in highp vec4 planePosition;\n"                                               \
  "#ifdef LIT_PASS_LIGHTVS\n"                                                    \
  "in highp vec4 diffuse_light_interp;\n"                                        \
  "#endif\n"                                                                     \
  "layout(location = 0) out vec4 FragColor;\n"                                   \
  "layout(location = 1) out vec4 EmissionColor;\n"                               \
  "vec3 albedo;\n"                                                               \
  "float alpha;\n"                                                               \
  "vec3 emission;\n"                                                             \
  "float alpha_scissor;\n"                                                       \
  "#ifdef LIT_PASS_LIGHTPS\n"                                                    \
  VITREL_LIT_GLSL_L_LIGHTS                                                       \
  "#endif\n"                                                                     \
  "#ifdef LIT_FADE_AWAY\n"                                                       \
  VITREL_LIT_GLSL_FADE_AWAY_OUTPUT                                               \
  "#endif\n"

#define VITREL_LIT_L_FRAG_MAIN                                                   \
  "void main() {\n"                                                              \
  "  albedo = vec3(1.0);\n"                                                      \
  "  alpha = 1.0;\n"                                                             \
  "  emission = vec3(0.0);\n"                                                    \
  "  alpha_scissor = 0.5;\n"                                                     \
  VITREL_LIT_GLSL_REFLECTION_PASS                                                \
  "  m_fragment_main();\n"                                                       \
  "#ifdef LIT_ALPHA_SCISSOR\n"                                                   \
  "  float a_test = alpha;\n"                                                    \
  "#if defined(LIT_FADE_AWAY) && !defined(LIT_PASS_UNLIT)\n"                     \
  "  if (fade_away_color_enable == 0) a_test *= clamp(distant_alpha, 0.0, 1.0);\n" \
  "#endif\n"                                                                     \
  "  if (a_test < alpha_scissor) discard;\n"                                     \
  "#endif\n"                                                                     \
  "  vec2 screen_uv = clamp(position_interp.xy / position_interp.w * 0.5 + 0.5, 0.0, 1.0);\n" \
  "  vec4 reflection = vec4(0.0, 0.0, 0.0, 1.0);\n"                              \
  "  bool has_reflection = false;\n"                                             \
  "  if (use_reflection) {\n"                                                    \
  "    vec2 plane_uv = planePosition.xy / planePosition.w * 0.5 + 0.5;\n"        \
  "#ifdef LIT_REFLECTION_UV_OFFSET\n"                                            \
  "    plane_uv += m_reflection_uv_offset;\n"                                    \
  "#endif\n"                                                                     \
  "    if (plane_uv.y > 0.0) {\n"                                                \
  "      reflection = texture(plane_reflection_atlas, plane_uv);\n"              \
  "      has_reflection = reflection.a < 1.0;\n"                                 \
  "    }\n"                                                                      \
  "  }\n"                                                                        \
  "  float reflection_mix = pow(reflection.a, reflection_general_param.x) * plane_reflection_config.y;\n" \
  "#ifdef LIT_PASS_UNLIT\n"                                                      \
  "  if (generate_reflection) {\n"                                               \
  "    alpha *= clamp(1.0 - plane_reflection_height.y, 0.0, 1.0) * reflection_general_param.y;\n" \
  "  } else if (has_reflection) {\n"                                             \
  "    albedo *= mix(albedo, reflection.rgb, reflection_mix);\n"                 \
  "  }\n"                                                                        \
  "  albedo *= texture(ssao_map, screen_uv).x;\n"                                \
  "  FragColor = vec4(emission + albedo, alpha);\n"                              \
  "  EmissionColor = vec4(emission * alpha * useEmissiveForBloom, 1.0);\n"       \
  "#else\n"                                                                      \
  "  vec3 ambient = mix(ambient_light_color.rgb, vec3(ambient_interp), radiance_ambient_contribution) *\n" \
  "                 ambient_energy.rgb;\n"                                       \
  "  vec3 attenuation = vec3(1.0);\n"                                            \
  "  if (shadow_color.w > 0.5) {\n"                                              \
  "    attenuation = mix(shadow_color.rgb, vec3(1.0), texture(pre_shadow, screen_uv).x);\n" \
  "  }\n"                                                                        \
  "#ifdef LIT_PASS_LIGHTVS\n"                                                    \
  "  vec3 diffuse = mix(vec3(1.0), attenuation, diffuse_light_interp.a) * diffuse_light_interp.rgb * albedo;\n" \
  "#else\n"                                                                      \
  "#ifdef LIT_MATERIAL_NORMAL\n"                                                 \
  "  vec3 n = m_normal;\n"                                                        \
  "#else\n"                                                                      \
  "  vec3 n = normalize(normal_interp);\n"                                       \
  "#endif\n"                                                                     \
  "  vec3 diffuse = attenuation * lit_directional(n) * albedo + lit_point_lights(vertex_interp, n) * albedo;\n" \
  "#endif\n"                                                                     \
  "  vec3 color = albedo * ambient + diffuse;\n"                                 \
  "  if (generate_reflection) {\n"                                               \
  "    alpha *= clamp(1.0 - plane_reflection_height.y, 0.0, 1.0) * reflection_general_param.y;\n" \
  "  } else if (has_reflection) {\n"                                             \
  "    color = mix(color, reflection.rgb, reflection_mix);\n"                    \
  "  }\n"                                                                        \
  "  vec3 bloom = emission;\n"                                                   \
  "  color *= texture(ssao_map, screen_uv).x;\n"                                 \
  "  vec4 fog = texture(pre_fog, screen_uv);\n"                                  \
  "  emission = emission * fog.a + fog.rgb;\n"                                   \
  "  color *= fog.a;\n"                                                          \
  "  bloom *= fog.a;\n"                                                          \
  "  vec3 rgb = emission + color;\n"                                             \
  "  float a = alpha;\n"                                                         \
  "#ifdef LIT_FADE_AWAY\n"                                                       \
  "  apply_fadeaway(rgb, a, distant_alpha);\n"                                   \
  "#else\n"                                                                      \
  "  a *= clamp(distant_alpha, 0.0, 1.0);\n"                                     \
  "#endif\n"                                                                     \
  "  FragColor = vec4(rgb, a);\n"                                                \
  "  EmissionColor = vec4(bloom * a * useEmissiveForBloom, 1.0);\n"              \
  "#endif\n"                                                                     \
  "}\n"
// --- stage texts --------------------------------------------------------------------
//
// A lit stage text is composed one way: the dialect prelude, the stage's
// option defines, the framework declarations of its light model and stage
// kind, the material block, the framework main. These define the texts of
// stage `record` (record##Text2 / record##Text3) from its options and
// material: fake-light stages at both levels, default-light and depth
// stages at level 3 only. VITREL_LIT_NO_OPTIONS stands for no defines.
#define VITREL_LIT_NO_OPTIONS ""
#define VITREL_LIT_F_VERT_TEXTS(record, options, material)                                                   \
  const char record##Text2[] = VITREL_LIT_ES2_VERT_PRELUDE options VITREL_LIT_F_VERT_DECLS material VITREL_LIT_F_VERT_MAIN; \
  const char record##Text3[] = VITREL_LIT_ES3_VERT_PRELUDE options VITREL_LIT_F_VERT_DECLS material VITREL_LIT_F_VERT_MAIN;
#define VITREL_LIT_F_FRAG_TEXTS(record, options, material)                                                   \
  const char record##Text2[] = VITREL_LIT_ES2_FRAG_PRELUDE options VITREL_LIT_F_FRAG_DECLS material VITREL_LIT_F_FRAG_MAIN; \
  const char record##Text3[] = VITREL_LIT_ES3_FRAG_PRELUDE options VITREL_LIT_F_FRAG_DECLS material VITREL_LIT_F_FRAG_MAIN;
#define VITREL_LIT_L_VERT_TEXT(record, options, material) \
  const char record##Text3[] = VITREL_LIT_ES3_VERT_PRELUDE options VITREL_LIT_L_VERT_DECLS material VITREL_LIT_L_VERT_MAIN;
#define VITREL_LIT_L_FRAG_TEXT(record, options, material) \
  const char record##Text3[] = VITREL_LIT_ES3_FRAG_PRELUDE options VITREL_LIT_L_FRAG_DECLS material VITREL_LIT_L_FRAG_MAIN;
// The texts of a stage pair record##Vert / record##Frag of one light model.
#define VITREL_LIT_F_PAIR_TEXTS(record, vert_options, vert_material, frag_options, frag_material) \
  VITREL_LIT_F_VERT_TEXTS(record##Vert, vert_options, vert_material)                            \
  VITREL_LIT_F_FRAG_TEXTS(record##Frag, frag_options, frag_material)
#define VITREL_LIT_L_PAIR_TEXTS(record, vert_options, vert_material, frag_options, frag_material) \
  VITREL_LIT_L_VERT_TEXT(record##Vert, vert_options, vert_material)                             \
  VITREL_LIT_L_FRAG_TEXT(record##Frag, frag_options, frag_material)
#define VITREL_LIT_DEPTH_VERT_TEXT(record, options, material)                                  \
  const char record##Text3[] = VITREL_LIT_ES3_VERT_PRELUDE options VITREL_LIT_DEPTH_VERT_DECLS material \
      VITREL_LIT_DEPTH_VERT_MAIN;
// clang-format on

}  // namespace vitrel
