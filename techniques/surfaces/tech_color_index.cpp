/*
 * Describes six techniques for surfaces coloured by a palette index or by one uniform colour, with
 * a depth pre-pass for the indexed ones. For the light passes a material supplies only
 * m_vertex_main and m_fragment_main, and the lit framework's macros wrap these into full shader
 * texts; the pre-pass brings its own main functions. The vertex material resolves the palette
 * index to m_vColor, and the pixel material hands albedo and alpha on. Stage records tie the texts
 * to attributes, uniform rows and pass data, and the techniques at the end choose the stages.
 * Several techniques share rows, texts or a pixel stage, so an edit to one piece can reach several
 * of them.
 */
#include "techniques/surfaces/tech_color_index.h"

#include "render/system/render_state_presets.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/technique_records.h"

namespace vitrel {

// clang-format off
namespace {

// Vertex-output records of the families.
constexpr int32_t kCiBatchLowStageValue = 104;
// Used by the light pass and the pre-pass of the indexed surfaces. The flight pair has 64 instead,
// 16 less, the size of the vec4 varying m_vColor that it does without.
constexpr int32_t kCiIndexStageValue = 80;
// Shared by both light vertex stages and their common pixel stage, so the two vertex stages must
// keep the same outputs.
constexpr int32_t kCiIndexLightStageValue = 108;

// The switch goes into the vertex and the pixel text alike. The low batch does not use it, as it
// fades through its own far fade pieces.
#define CI_FADE "#define LIT_FADE_AWAY\n"
// Each directive needs its own line end, because the literals are joined into one text and a
// directive runs to the end of its line.
#define CI_L_OPTIONS "#define LIT_PASS_LIGHTPS\n#define LIT_FADE_AWAY\n"

// --- TECH_COLOR_BATCH_PIPELINE_LOW_PASSLIGHTPS -------------------------------------------
#define CI_BATCH_LOW_VERT_MATERIAL                                               \
  VITREL_CI_GLSL_BUILDING_BATCH_VERT                                             \
  "void m_vertex_main() {\n"                                                     \
  "  m_building_batch_vertex();\n"                                               \
  "}\n"
// The far fade works on albedo and alpha before the framework's main receives them, not on a
// finished pixel. The two alpha factors multiply: a palette alpha of 0.8, a fade factor of 0.5 and
// an m_g_alphaRatio of 0.5 give 0.2. The uniforms appear in the order of kColorBatchFragMembers,
// with the ratio first and m_far_fade_color from the fade piece second.
#define CI_BATCH_LOW_FRAG_MATERIAL                                               \
  "uniform mediump float m_g_alphaRatio;\n"                                      \
  "VARYING mediump vec4 m_vColor;\n"                                             \
  VITREL_CB_GLSL_FAR_FADE_FRAG                                                   \
  "void m_fragment_main() {\n"                                                   \
  "  vec4 c = m_apply_far_fade_alpha(m_vColor.rgb, m_vColor.a);\n"               \
  "  albedo = c.rgb;\n"                                                          \
  "  alpha = c.a * m_g_alphaRatio;\n"                                            \
  "}\n"

// Only the vertex text takes this option; the pixel text is built with none.
#define CI_VIEW_NORMAL "#define LIT_MATERIAL_VIEW_NORMAL\n"
// The macro's first argument is a name prefix: the stage records below refer to
// kCiBatchLowVertText2, kCiBatchLowFragText3 and so on, so renaming the prefix means renaming
// there too.
VITREL_LIT_F_PAIR_TEXTS(kCiBatchLow, CI_VIEW_NORMAL, CI_BATCH_LOW_VERT_MATERIAL, VITREL_LIT_NO_OPTIONS, CI_BATCH_LOW_FRAG_MATERIAL)

constexpr auto kCiBatchLowAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec3("m_normal"), AttributeFloat("m_colorIndex")
});

// --- TECH_COLOR_INDEX_* -------------------------------------------------------------------
// The 32-entry palette; the surface is lit as facing the model's up axis.
#define CI_INDEX_VERT_INPUTS                                                     \
  "LIT_LOCATION(1) ATTRIBUTE highp float m_colorIndex;\n"                        \
  "uniform mediump vec4 m_g_subKeycolors[32];\n"                                 \
  "VARYING mediump vec4 m_vColor;\n"                                             \
  VITREL_CB_GLSL_PALETTE_INDEX
// Kept apart from the other inputs because the light material with its own normals leaves it out,
// and its stage record then drops the matching uniform row.
#define CI_TOP_FACE "uniform highp float m_g_top_face;\n"
// The last index 31.0 goes with the 32 entries of m_g_subKeycolors. The index is rounded, then
// clamped: 4.5 reads entry 5, 40 reads 31 and -2 reads 0. The light pass and the pre-pass both use
// this piece.
#define CI_INDEX_COLOR "  m_vColor = m_g_subKeycolors[m_palette_index(m_colorIndex, 31.0)];\n"
// Sets the colour alone and leaves the normal at the framework's value; the flight material and
// the light material with normals overwrite it.
#define CI_INDEX_VERT_MATERIAL                                                   \
  CI_INDEX_VERT_INPUTS CI_TOP_FACE                                               \
  "void m_vertex_main() {\n" CI_INDEX_COLOR "}\n"
#define CI_INDEX_FRAG_MATERIAL                                                   \
  "uniform mediump float m_g_alphaRatio;\n"                                      \
  "VARYING mediump vec4 m_vColor;\n"                                             \
  "void m_fragment_main() {\n"                                                   \
  "  albedo = m_vColor.rgb;\n"                                                   \
  "  alpha = m_vColor.a * m_g_alphaRatio;\n"                                     \
  "}\n"

// These texts belong to the light pass only. The pre-pass has complete shader bodies, because it
// writes packed depth instead of a lit colour.
VITREL_LIT_F_PAIR_TEXTS(kCiIndex, CI_FADE, CI_INDEX_VERT_MATERIAL, CI_FADE, CI_INDEX_FRAG_MATERIAL)

// Pre-pass: the same vertex work without the light members; the pixel
// stage packs max(depth, 0) into red, green and blue and writes mask_type
// to alpha.
#define CI_PREZ_VERT_BODY                                                        \
  VITREL_LIT_GLSL_F_CAMERA VITREL_LIT_GLSL_FADE_AWAY_VERT                        \
  "LIT_LOCATION(0) ATTRIBUTE highp vec3 vertex_attrib;\n"                        \
  CI_INDEX_VERT_INPUTS CI_TOP_FACE                                               \
  VITREL_LIT_GLSL_F_VARYINGS                                                     \
  VITREL_LIT_GLSL_FADE_AWAY_VALUE                                                \
  "void main() {\n"                                                              \
  "  highp vec4 v = vec4(vertex_attrib, 1.0);\n"                                 \
  "  highp mat4 modelview = camera_inverse_matrix * world_transform;\n"          \
  CI_INDEX_COLOR                                                                 \
  "  distant_alpha = calc_fadeaway_alpha((world_transform * v).xyz);\n"          \
  VITREL_LIT_GLSL_F_FLAT_POSITION                                                \
  "}\n"
#define CI_PREZ_FRAG_BODY                                                        \
  "#ifdef GL_ES\n"                                                               \
  "#if __VERSION__ >= 300\n"                                                     \
  "layout(location = 0) out vec4 FragColor;\n"                                   \
  "#endif\n"                                                                     \
  "#endif\n"                                                                     \
  VITREL_LIT_GLSL_F_CAMERA VITREL_LIT_GLSL_FADE_AWAY_FRAG                        \
  "uniform highp float mask_type;\n"                                             \
  "uniform mediump float m_g_alphaRatio;\n"                                      \
  VITREL_LIT_GLSL_F_VARYINGS                                                     \
  "VARYING mediump vec4 m_vColor;\n"                                             \
  "void main() {\n"                                                              \
  "  highp float d = max(position_interp.z / position_interp.w, 0.0);\n"         \
  "  highp vec4 c = fract(d * vec4(16581375.0, 65025.0, 255.0, 1.0));\n"         \
  "  c -= c.xxyz * vec4(0.0, 1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0);\n"          \
  "  FragColor = vec4(c.y, c.z, c.w, mask_type);\n"                              \
  "}\n"


constexpr auto kCiIndexAttributes = AttributesInOrder({kVertexAttribRow, AttributeFloat("m_colorIndex")});
// The palette fills bytes 0 to 511 and m_g_top_face follows at 512. Keeping the palette first lets
// the light stage with normals take just the first row without moving any offset.
constexpr auto kCiIndexVertMembers = LayOutStd140({
    UniformVec4("m_g_subKeycolors", 32), UniformFloat("m_g_top_face")
});
// The same block describes the pixel stage of the light pass, the pre-pass and the light variants;
// each of their texts declares m_g_alphaRatio.
constexpr auto kCiIndexFragMembers = LayOutStd140({UniformFloat("m_g_alphaRatio")});

// --- TECH_COLOR_FLIGHT_PASSLIGHTPS -----------------------------------------------------
#define CI_FLIGHT_VERT_MATERIAL                                                  \
  "LIT_LOCATION(1) ATTRIBUTE highp vec3 m_normal;\n"                             \
  "void m_vertex_main() {\n"                                                     \
  "  normal = m_normal;\n"                                                       \
  "}\n"
// Here m_vColor is a uniform, one colour for the whole draw, and not the palette varying of the
// other materials. The look-up table changes rgb before it becomes albedo, so lighting works on
// the graded colour, and alpha passes by it unchanged.
#define CI_FLIGHT_FRAG_MATERIAL                                                  \
  "uniform mediump vec4 m_vColor;\n"                                             \
  "uniform mediump vec2 m_g_lutParam;\n"                                         \
  "uniform sampler2D m_g_texSamplerLut;\n"                                       \
  VITREL_LIT_GLSL_MATERIAL_LUT                                                   \
  "void m_fragment_main() {\n"                                                   \
  "  vec4 c = m_vColor;\n"                                                       \
  "  c.rgb = m_apply_lut(c.rgb, m_g_lutParam, m_g_texSamplerLut);\n"             \
  "  albedo = c.rgb;\n"                                                          \
  "  alpha = c.a;\n"                                                             \
  "}\n"

VITREL_LIT_F_PAIR_TEXTS(kCiFLight, CI_FADE, CI_FLIGHT_VERT_MATERIAL, CI_FADE, CI_FLIGHT_FRAG_MATERIAL)

constexpr auto kCiFLightAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec3("m_normal", kAttributeUsageNormal)
});
// The rows follow the order of the GLSL declarations, with m_g_lutParam at offset 16. The sampler
// is missing because a uniform block cannot hold one.
constexpr auto kCiFLightFragMembers = LayOutStd140({UniformVec4("m_vColor"), UniformVec2("m_g_lutParam")});
// The name must stay equal to the sampler's name in the flight pixel material.
const GeneratedTextureSlot kCiFLightTextures[] = {{"m_g_texSamplerLut", 0}};

// --- TECH_COLOR_INDEX_LIGHT_* ------------------------------------------------------------
// The reflection height is the vertex's world height.
#define CI_WORLD_HEIGHT "  plane_reflection_primitive_height = (world_transform * vertex).z;\n"
// The palette inputs are those of the plain index material; only the height is new. It is taken
// after world_transform, so an object raised by 10 reports heights 10 higher for the same mesh.
#define CI_INDEX_LIGHT_VERT_MATERIAL                                             \
  CI_INDEX_VERT_INPUTS CI_TOP_FACE                                               \
  "void m_vertex_main() {\n" CI_INDEX_COLOR CI_WORLD_HEIGHT "}\n"
// The normal sits at location 2 because the colour index holds 1. Only x and y are stored and z is
// set to 0, so these faces are always upright in model space: (0.6, 0.8) becomes (0.6, 0.8, 0). A
// roof or any sloping face cannot be expressed this way and belongs to the material without
// normals.
#define CI_INDEX_LIGHT_NORMAL_VERT_MATERIAL                                      \
  CI_INDEX_VERT_INPUTS                                                           \
  "LIT_LOCATION(2) ATTRIBUTE highp vec2 m_normal;\n"                             \
  "void m_vertex_main() {\n" CI_INDEX_COLOR CI_WORLD_HEIGHT                      \
  "  normal = vec3(m_normal.xy, 0.0);\n"                                         \
  "}\n"

// These macros give a single text for each stage, the Text3 one, in contrast to the pair macro
// above.
VITREL_LIT_L_VERT_TEXT(kCiIndexLightVert, CI_L_OPTIONS, CI_INDEX_LIGHT_VERT_MATERIAL)
VITREL_LIT_L_VERT_TEXT(kCiIndexLightNormalVert, CI_L_OPTIONS, CI_INDEX_LIGHT_NORMAL_VERT_MATERIAL)
VITREL_LIT_L_FRAG_TEXT(kCiIndexLightFrag, CI_L_OPTIONS, CI_INDEX_FRAG_MATERIAL)

constexpr auto kCiIndexLightNormalAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeFloat("m_colorIndex"), AttributeVec2("m_normal")
});

// --- stages -------------------------------------------------------------------------------

const GeneratedStageDesc kCiBatchLowVertStage = {
    "RENDERER_COLOR_BATCH_LOW_VERT_F_FAKE_EFFECT_PASSLIGHTPS", "COLOR_BATCH_LOW_VERT_F_FAKE_EFFECT_PASSLIGHTPS",
    kCiBatchLowStageValue, kCiBatchLowAttributes, RecordCount(kCiBatchLowAttributes), kGeneratedNoTextures, kGeneratedNoTextures,
    kColorBatchVertMembers, kColorBatchFPipelineParams, kCiBatchLowVertText2, kCiBatchLowVertText3};
// A pixel stage reads no vertex attributes, hence the null list with count 0. The own uniforms
// differ from the vertex stage's, while the pipeline block is the same for both.
const GeneratedStageDesc kCiBatchLowFragStage = {
    "RENDERER_COLOR_BATCH_LOW_FRAG_F_FAKE_EFFECT_PASSLIGHTPS", "COLOR_BATCH_LOW_FRAG_F_FAKE_EFFECT_PASSLIGHTPS",
    kCiBatchLowStageValue, nullptr, 0, kGeneratedNoTextures, kGeneratedNoTextures, kColorBatchFragMembers,
    kColorBatchFPipelineParams, kCiBatchLowFragText2, kCiBatchLowFragText3};

// The braces follow a fixed order: stage value, attributes, vertex uniforms, textures, pixel
// uniforms, then the vertex and pixel texts. Values of the same type can be swapped without the
// compiler noticing, the texts above all.
constexpr StagePair kCiIndex = StagePairOf(LIT_STAGE_PAIR_NAMES("COLOR_INDEX", "F_FAKE_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS"), kLitPassFakeFade, {kCiIndexStageValue, kCiIndexAttributes, kCiIndexVertMembers, kGeneratedNoTextures, kCiIndexFragMembers, kCiIndexVertText2, kCiIndexVertText3, kCiIndexFragText2, kCiIndexFragText3});
constexpr StagePair kCiPreZ = StagePairOf(LIT_STAGE_PAIR_NAMES("COLOR_INDEX", "F_FAKE_EFFECT_WITH_FADE_AWAY_PASSPREZ"), kLitPassFakePreZFade, {kCiIndexStageValue, kCiIndexAttributes, kCiIndexVertMembers, kGeneratedNoTextures, kCiIndexFragMembers, STAGE_TEXTS(VITREL_LIT_ES2_VERT_PRELUDE, VITREL_LIT_ES3_VERT_PRELUDE, CI_PREZ_VERT_BODY), STAGE_TEXTS(VITREL_LIT_ES2_FRAG_PRELUDE, VITREL_LIT_ES3_FRAG_PRELUDE, CI_PREZ_FRAG_BODY)});
// The vertex stage has no uniforms of its own, since colour and table parameters are read in the
// pixel stage.
constexpr StagePair kCiFLight = StagePairOf(LIT_STAGE_PAIR_NAMES("COLOR_FLIGHT", "F_FAKE_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS"), kLitPassFakeFade, {64, kCiFLightAttributes, kGeneratedNoParams, OwnTextures(kCiFLightTextures), kCiFLightFragMembers, kCiFLightVertText2, kCiFLightVertText3, kCiFLightFragText2, kCiFLightFragText3});

// The null pointer stands in the place of the GLSL ES 1.00 text: the light stages exist for ES
// 3.00 only.
constexpr GeneratedStageDesc kCiIndexLightVertStage = GeneratedVertexStage(RENDERER_STAGE_NAMES("COLOR_INDEX_LIGHT_VERT_L_DEFAULT_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS"), kCiIndexLightStageValue, kCiIndexAttributes, kCiIndexVertMembers, kLitLVertPSParamsFade, nullptr, kCiIndexLightVertText3);
// First(1) keeps the palette row and drops m_g_top_face, which this stage's text does not declare.
constexpr GeneratedStageDesc kCiIndexLightNormalVertStage = GeneratedVertexStage(RENDERER_STAGE_NAMES("COLOR_INDEX_LIGHT_NORMAL_VERT_L_DEFAULT_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS"), kCiIndexLightStageValue, kCiIndexLightNormalAttributes, kCiIndexVertMembers.First(1), kLitLVertPSParamsFade, nullptr, kCiIndexLightNormalVertText3);
// One pixel stage serves both light vertex stages, as both hand it the same m_vColor. Unlike the
// fake-light stages it has a pipeline block different from its vertex stage's, and it lists the
// framework's textures.
constexpr GeneratedStageDesc kCiIndexLightFragStage = GeneratedPixelStage(RENDERER_STAGE_NAMES("COLOR_INDEX_LIGHT_FRAG_L_DEFAULT_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS"), kCiIndexLightStageValue, kGeneratedNoTextures, kLitLFragTextures, kCiIndexFragMembers, kLitLFragPSParamsFade, nullptr, kCiIndexLightFragText3);

}  // namespace

constexpr RendererTechniqueDesc kColorBatchPipelineLowPassLightPSTechnique = PresetTechnique("TECH_COLOR_BATCH_PIPELINE_LOW_PASSLIGHTPS", &kCiBatchLowVertStage, &kCiBatchLowFragStage, kLitFeaturesFakePS, -1, -1, -1, -1);
constexpr RendererTechniqueDesc kColorIndexPassLightPSTechnique = PairTechnique("TECH_COLOR_INDEX_PASSLIGHTPS", kCiIndex, kPresetNone, kPresetNone, kPresetNone, kPresetNone);
// Alpha carries mask_type here and the colour channels carry depth digits, so blending would mix
// numbers that no longer decode to a depth.
constexpr RendererTechniqueDesc kColorIndexPassPreZTechnique = PairTechnique("TECH_COLOR_INDEX_PASSPREZ", kCiPreZ, kPresetNone, kPresetNone, kPresetNone, kPresetNone);
// The look-up table is the only texture these materials bring themselves, which is why this
// technique alone names a sampler preset.
constexpr RendererTechniqueDesc kColorFLightPassLightPSTechnique = PairTechnique("TECH_COLOR_FLIGHT_PASSLIGHTPS", kCiFLight, kSamplerPresetMipmapRepeat, kPresetNone, kPresetNone, kPresetNone);
constexpr RendererTechniqueDesc kColorIndexLightPassLightPSTechnique = PresetTechnique("TECH_COLOR_INDEX_LIGHT_PASSLIGHTPS", &kCiIndexLightVertStage, &kCiIndexLightFragStage, kLitFeaturesPSFade, kPresetNone, -1, -1, -1);
// Differs from the technique before it in the vertex stage alone. Its mesh must supply the extra
// two-component normal after the colour index.
constexpr RendererTechniqueDesc kColorIndexLightNormalPassLightPSTechnique = PresetTechnique("TECH_COLOR_INDEX_LIGHT_NORMAL_PASSLIGHTPS", &kCiIndexLightNormalVertStage, &kCiIndexLightFragStage, kLitFeaturesPSFade, kPresetNone, -1, -1, -1);
// clang-format on

}  // namespace vitrel
