/*
 * Shader texts are glued together from string macros, and each is paired with tables that describe
 * its attributes, uniform blocks and textures. A text and its tables form a stage record, and a
 * vertex and a pixel record with sampler and blend settings form a technique. The modulate family
 * has one light pass; the double-texture family has a light pass and a depth pre-pass that share
 * the vertex main and the material tables. All of it is constant data with no call order. A
 * uniform is spelled once in the text and again in a table, so a change to one needs the same
 * change in the other.
 */
#include "techniques/surfaces/tech_area_texture.h"

#include "render/system/render_state_presets.h"
#include "render/system/render_states.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/surfaces/tech_color_batch.h"
#include "techniques/technique_records.h"

namespace vitrel {

// clang-format off
namespace {

// Sampler preset of the two double-texture slots (linear, repeat).
// The modulate sampler, given as a description equal to sampler preset 2.
const SamplerDesc kAtModulateSampler = {7, 3, 3, 1, 1, 7, {0, 0, 0, 0}};
// Stage values: the vertex-output records of the two families.
constexpr int32_t kAtModulateLowStageValue = 96;
// Shared by all four double-texture stages, vertex and pixel, light pass and pre-pass, because
// they exchange the same set of varyings.
constexpr int32_t kAtDoubleTexStageValue = 104;
// Pipeline feature masks: fake light, and fake light with light inputs in
// the vertex stage; the pre-pass declares none.
constexpr uint32_t kAtModulateLowFeatures = kLitFeatureExtraLights;
constexpr uint32_t kAtDoubleTexFeatures = kLitFeatureExtraLights | kLitFeatureLightVS;
// Goes with the pre-pass pipeline blocks, which hold camera members but no light members.
constexpr uint32_t kAtPreZFeatures = 0;

// The camera members of the pre-pass pipeline blocks (no light members).
#define AT_GLSL_CAMERA                              \
  "uniform highp mat4 projection_matrix;\n"         \
  "uniform highp mat4 inv_projection_matrix;\n"     \
  "uniform highp mat4 camera_inverse_matrix;\n"     \
  "uniform highp mat4 camera_matrix;\n"             \
  "uniform highp mat4 world_transform;\n"           \
  "uniform mediump vec2 viewport_size;\n"           \
  "uniform mediump vec2 screen_pixel_size;\n"       \
  "uniform mediump float time;\n"


// Pasted into the vertex and the pixel texts alike, because GLSL links varyings by name and type
// and a mismatch fails the link. The pre-pass derives its depth from position_interp.
#define AT_F_VARYINGS                                                            \
  "VARYING highp vec3 vertex_interp;\n"                                          \
  "VARYING highp vec3 normal_interp;\n"                                          \
  "VARYING highp vec4 position_interp;\n"

// --- TECH_TEX_COMMON_LOW_PASSLIGHTPS ----------------------------------------------------
// texel x colour, discarded at or below the alpha threshold, far-faded.

#define AT_MODULATE_LOW_VERT_BODY                                                \
  VITREL_CB_GLSL_F_PIPELINE                                                      \
  VITREL_CB_GLSL_FAR_FADE_VERT                                                   \
  "uniform highp vec2 m_texspeed;\n"                                             \
  "uniform highp vec2 m_texscale;\n"                                             \
  "LIT_LOCATION(0) ATTRIBUTE highp vec3 vertex_attrib;\n"                        \
  "LIT_LOCATION(1) ATTRIBUTE highp vec2 m_texcoord;\n"                           \
  AT_F_VARYINGS                                                                  \
  "VARYING highp vec3 m_far_fade_alpha;\n"                                       \
  "VARYING highp vec4 m_far_fade_clip_range;\n"                                  \
  "VARYING highp vec2 m_vTexCoord;\n"                                            \
  VITREL_CB_GLSL_F_VERT_MAIN("  m_vTexCoord = m_texcoord * m_texscale + m_texspeed;\n")

// The threshold tests the texel's own alpha, before the colour multiplies it, so lowering
// m_g_color.a fades the area without cutting more holes in it. With a threshold of 0.5, a texel
// alpha of 0.5 is discarded, since the test includes equality, while 0.6 survives and with a
// colour alpha of 0.5 enters the far fade as 0.3. A threshold of 0 still drops fully transparent
// texels.
#define AT_MODULATE_LOW_FRAG_BODY                                                \
  VITREL_CB_GLSL_F_PIPELINE                                                      \
  "uniform sampler2D m_g_texSampler;\n"                                          \
  "uniform mediump vec4 m_g_color;\n"                                            \
  "uniform mediump float m_g_discardAlpha;\n"                                    \
  VITREL_CB_GLSL_FAR_FADE_FRAG                                                   \
  AT_F_VARYINGS                                                                  \
  "VARYING highp vec2 m_vTexCoord;\n"                                            \
  "void main() {\n"                                                              \
  "  vec4 c = texture2D(m_g_texSampler, m_vTexCoord);\n"                         \
  "  if (c.a <= m_g_discardAlpha) discard;\n"                                    \
  "  vec4 m = c * m_g_color;\n"                                                  \
  "  FragColor = m_apply_far_fade_alpha(m.rgb, m.a);\n"                          \
  "}\n"


// The rows follow the LIT_LOCATION numbers in the vertex texts: position at 0, m_texcoord at 1.
// All three vertex stages use this table, so a new attribute has to be added to both vertex
// bodies.
constexpr auto kAtTexturedAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec2("m_texcoord", kAttributeUsageTexcoord)
});
// Under std140 the two vec2 members sit at offsets 0 and 8 and fill the first 16 bytes, so the far
// fade rows begin at 16.
constexpr auto kAtModulateLowVertMembers = LayOutStd140({
    UniformVec2("m_texspeed"), UniformVec2("m_texscale"), VITREL_CB_FAR_FADE_VERT_ROWS
});
// Under std140 m_g_color takes bytes 0 to 15 and m_g_discardAlpha 16 to 19; m_far_fade_color needs
// 16-byte alignment and so starts at 32, not 20. A further float placed right after the threshold
// would fit in the gap without moving the fade colour.
constexpr auto kAtModulateLowFragMembers = LayOutStd140({
    UniformVec4("m_g_color"), UniformFloat("m_g_discardAlpha"), UniformVec4("m_far_fade_color")
});
// Samplers are listed apart from the members above because a uniform block cannot hold them. The
// name has to equal the sampler2D in the pixel text.
const GeneratedTextureSlot kAtModulateLowTextures[] = {{"m_g_texSampler", 0}};

// --- TECH_DOUBLE_TEX_COMMON_PIPELINE (PASSLIGHTVS and PASSPREZ) ------------------------
// Foreground over background; opaque; the far fade's colour part only.

#define AT_DOUBLE_TEX_VERT_HEAD                                                  \
  VITREL_CB_GLSL_FAR_FADE_VERT                                                   \
  "uniform highp vec2 m_g_bkTextureScale;\n"                                     \
  "LIT_LOCATION(0) ATTRIBUTE highp vec3 vertex_attrib;\n"                        \
  "LIT_LOCATION(1) ATTRIBUTE highp vec2 m_texcoord;\n"                           \
  AT_F_VARYINGS                                                                  \
  "VARYING highp vec3 m_far_fade_alpha;\n"                                       \
  "VARYING highp vec4 m_far_fade_clip_range;\n"                                  \
  "VARYING highp vec2 m_outTexcoord;\n"                                          \
  "VARYING highp vec2 m_outTexcoord2;\n"                                         \
  VITREL_CB_GLSL_F_VERT_MAIN("  m_outTexcoord = m_texcoord;\n"                               \
                 "  m_outTexcoord2 = vertex_attrib.xy * m_g_bkTextureScale;\n")

// The head leaves out the pipeline uniforms so that each pass can put its own block in front; the
// block comes first because GLSL needs a name declared before it is used.
#define AT_DOUBLE_TEX_VERT_BODY VITREL_CB_GLSL_F_PIPELINE AT_DOUBLE_TEX_VERT_HEAD
// Same head and main behind the smaller camera block, so both passes compute their positions from
// the same text. The main may therefore use only pipeline names that AT_GLSL_CAMERA also declares.
#define AT_DOUBLE_TEX_PREZ_VERT_BODY AT_GLSL_CAMERA AT_DOUBLE_TEX_VERT_HEAD

// Declared in both pixel texts so that one member table and one texture table serve both passes.
// The pre-pass main reads none of these, and a GLSL compiler may treat them as inactive there.
#define AT_DOUBLE_TEX_MATERIAL                                                   \
  "uniform sampler2D m_g_texSampler;\n"                                          \
  "uniform sampler2D m_g_texSampler2;\n"                                         \
  "uniform mediump float m_g_gradientAlpha;\n"                                   \
  "uniform mediump float m_g_useExtraCoord;\n"                                   \
  "uniform mediump float m_g_useExtraMixFactor;\n"

// The two material floats act as switches with the limit at 0.9: step gives 0 below it and 1 from
// it upwards, so mix picks one coordinate whole and never a blend of the two. The factor f weights
// the foreground: with f = 0.25, a foreground of 0.8 over a background of 0.2 gives 0.2 + 0.15 =
// 0.35. Alpha is written as 1.0 whatever f or the fade returns, so a foreground alpha of 0 shows
// the background and not a hole.
#define AT_DOUBLE_TEX_FRAG_BODY                                                  \
  VITREL_CB_GLSL_F_PIPELINE                                                      \
  AT_DOUBLE_TEX_MATERIAL                                                         \
  VITREL_CB_GLSL_FAR_FADE_FRAG                                                   \
  AT_F_VARYINGS                                                                  \
  "VARYING highp vec2 m_outTexcoord;\n"                                          \
  "VARYING highp vec2 m_outTexcoord2;\n"                                         \
  "void main() {\n"                                                              \
  "  vec4 c1 = texture2D(m_g_texSampler, m_outTexcoord);\n"                      \
  "  highp vec2 uv2 = mix(m_outTexcoord, m_outTexcoord2, step(0.9, m_g_useExtraCoord));\n" \
  "  vec4 c2 = texture2D(m_g_texSampler2, uv2);\n"                               \
  "  float f = m_g_useExtraMixFactor >= 0.9 ? m_g_gradientAlpha : c1.a;\n"       \
  "  vec3 color = c1.rgb * f + c2.rgb * (1.0 - f);\n"                            \
  "  FragColor = vec4(m_apply_far_fade_alpha(color, 1.0).rgb, 1.0);\n"           \
  "}\n"

// The pre-pass packs the clipped normalised depth; alpha is the mask type.
#define AT_DOUBLE_TEX_PREZ_FRAG_BODY                                             \
  AT_GLSL_CAMERA                                                                 \
  "uniform mediump float mask_type;\n"                                           \
  AT_DOUBLE_TEX_MATERIAL                                                         \
  "uniform mediump vec4 m_far_fade_color;\n"                                     \
  AT_F_VARYINGS                                                                  \
  "VARYING highp vec3 m_far_fade_alpha;\n"                                       \
  "VARYING highp vec4 m_far_fade_clip_range;\n"                                  \
  "VARYING highp vec2 m_outTexcoord;\n"                                          \
  "VARYING highp vec2 m_outTexcoord2;\n"                                         \
  VITREL_LIT_GLSL_PACK_DEPTH                                                     \
  "void main() {\n"                                                              \
  "  highp float d = max(position_interp.z / position_interp.w, 0.0);\n"         \
  "  FragColor = vec4(pack_depth(d).rgb, mask_type);\n"                          \
  "}\n"


// Serves both passes, since the uniforms it lists are declared in the shared vertex head.
constexpr auto kAtDoubleTexVertMembers = LayOutStd140({
    UniformVec2("m_g_bkTextureScale"), VITREL_CB_FAR_FADE_VERT_ROWS
});
// The three floats lie at offsets 0, 4 and 8, and the vec4 is aligned up from 12 to 16. A fourth
// float before m_far_fade_color would use that gap and leave the colour where it is.
constexpr auto kAtDoubleTexFragMembers = LayOutStd140({
    UniformFloat("m_g_gradientAlpha"), UniformFloat("m_g_useExtraCoord"), UniformFloat("m_g_useExtraMixFactor"),
    UniformVec4("m_far_fade_color")
});
// Slot 0 is the foreground, whose alpha can act as the blend factor, and slot 1 the background.
// Swapping the numbers would swap the layers.
const GeneratedTextureSlot kAtDoubleTexTextures[] = {{"m_g_texSampler", 0}, {"m_g_texSampler2", 1}};

// The pre-pass pipeline blocks: the camera members, and in the pixel stage
// the mask type after them.
constexpr auto kAtPreZVertPipelineMembers = LayOutStd140({VITREL_LIT_F_CAMERA_ROWS});
// With mask_type last, the camera members keep the same offsets as in the vertex stage's block.
constexpr auto kAtPreZFragPipelineMembers = LayOutStd140({VITREL_LIT_F_CAMERA_ROWS, UniformFloat("mask_type")});

}  // namespace

// The initialisers are positional, so their order must follow the fields of GeneratedStageDesc.
// kLitFVertParams describes the pipeline uniforms that open the vertex text, and the member table
// describes the material ones.
const GeneratedStageDesc kModulateLowVertStage = {
    "RENDERER_MODULATE_LOW_VERT_F_FAKE_EFFECT_UNLIT_PASSLIGHTPS", "MODULATE_LOW_VERT_F_FAKE_EFFECT_UNLIT_PASSLIGHTPS",
    kAtModulateLowStageValue, kAtTexturedAttributes, RecordCount(kAtTexturedAttributes), {nullptr, 0}, {nullptr, 0},
    kAtModulateLowVertMembers, kLitFVertParams, STAGE_TEXTS(VITREL_CB_ES2_PRELUDE, VITREL_CB_ES3_VERT_PRELUDE, AT_MODULATE_LOW_VERT_BODY)};
// A constexpr object at namespace scope has internal linkage unless it was declared extern before;
// the declaration in the included header is what lets other sources link to it. The same holds for
// the other constexpr records below. Both stages of this pass take kLitFVertParams, as both texts
// open with the same pipeline block.
constexpr GeneratedStageDesc kModulateLowFragStage = GeneratedPixelStage(RENDERER_STAGE_NAMES("MODULATE_LOW_FRAG_F_FAKE_EFFECT_UNLIT_PASSLIGHTPS"), kAtModulateLowStageValue, OwnTextures(kAtModulateLowTextures), {nullptr, 0}, kAtModulateLowFragMembers, kLitFVertParams, STAGE_TEXTS(VITREL_CB_ES2_PRELUDE, VITREL_CB_ES3_FRAG_PRELUDE, AT_MODULATE_LOW_FRAG_BODY));
// Differs from the pre-pass vertex stage only in its names, its pipeline members and the block at
// the head of its text.
const GeneratedStageDesc kDoubleTexPipelineVertStage = {
    "RENDERER_DOUBLE_TEX_COMMON_PIPELINE_VERT_F_FAKE_EFFECT_UNLIT_PASSLIGHTVS",
    "DOUBLE_TEX_COMMON_PIPELINE_VERT_F_FAKE_EFFECT_UNLIT_PASSLIGHTVS", kAtDoubleTexStageValue,
    kAtTexturedAttributes, RecordCount(kAtTexturedAttributes), {nullptr, 0}, {nullptr, 0}, kAtDoubleTexVertMembers, kLitFVertParams,
    STAGE_TEXTS(VITREL_CB_ES2_PRELUDE, VITREL_CB_ES3_VERT_PRELUDE, AT_DOUBLE_TEX_VERT_BODY)};
// Reads m_outTexcoord and m_outTexcoord2 from the vertex stage above, so the two texts have to
// change together.
constexpr GeneratedStageDesc kDoubleTexPipelineFragStage = GeneratedPixelStage(RENDERER_STAGE_NAMES("DOUBLE_TEX_COMMON_PIPELINE_FRAG_F_FAKE_EFFECT_UNLIT_PASSLIGHTVS"), kAtDoubleTexStageValue, OwnTextures(kAtDoubleTexTextures), {nullptr, 0}, kAtDoubleTexFragMembers, kLitFVertParams, STAGE_TEXTS(VITREL_CB_ES2_PRELUDE, VITREL_CB_ES3_FRAG_PRELUDE, AT_DOUBLE_TEX_FRAG_BODY));
// Takes the camera-only member table because its text opens with AT_GLSL_CAMERA; the table and
// that macro have to stay in step.
const GeneratedStageDesc kDoubleTexPipelinePreZVertStage = {
    "RENDERER_DOUBLE_TEX_COMMON_PIPELINE_VERT_F_FAKE_EFFECT_UNLIT_PASSPREZ",
    "DOUBLE_TEX_COMMON_PIPELINE_VERT_F_FAKE_EFFECT_UNLIT_PASSPREZ", kAtDoubleTexStageValue, kAtTexturedAttributes, RecordCount(kAtTexturedAttributes), {nullptr, 0}, {nullptr, 0}, kAtDoubleTexVertMembers, kAtPreZVertPipelineMembers,
    STAGE_TEXTS(VITREL_CB_ES2_PRELUDE, VITREL_CB_ES3_VERT_PRELUDE, AT_DOUBLE_TEX_PREZ_VERT_BODY)};
// Its text divides z by w and clamps below at 0 before packing: z = 2 with w = 8 packs 0.25, while
// z = -1 with w = 4 gives -0.25 and packs 0. Depth takes the three colour channels, which leaves
// alpha free for mask_type.
constexpr GeneratedStageDesc kDoubleTexPipelinePreZFragStage = GeneratedPixelStage(RENDERER_STAGE_NAMES("DOUBLE_TEX_COMMON_PIPELINE_FRAG_F_FAKE_EFFECT_UNLIT_PASSPREZ"), kAtDoubleTexStageValue, OwnTextures(kAtDoubleTexTextures), {nullptr, 0}, kAtDoubleTexFragMembers, kAtPreZFragPipelineMembers, STAGE_TEXTS(VITREL_CB_ES2_PRELUDE, VITREL_CB_ES3_FRAG_PRELUDE, AT_DOUBLE_TEX_PREZ_FRAG_BODY));

// The sampler is handed over by address here, whereas the two techniques below name a preset. The
// description is a namespace-scope constant, so the pointer stays valid for the whole run.
const RendererTechniqueDesc kTexCommonLowPassLightPSTechnique = {
    "TECH_TEX_COMMON_LOW_PASSLIGHTPS", &kModulateLowVertStage, &kModulateLowFragStage, kAtModulateLowFeatures, -1,
    &kAtModulateSampler, -1, kBlendPresetAlpha, -1, nullptr, -1, nullptr};
// The feature mask adds kLitFeatureLightVS to what the modulate technique declares; sampler and
// blend come from presets.
constexpr RendererTechniqueDesc kDoubleTexCommonPipelinePassLightVSTechnique = PresetTechnique("TECH_DOUBLE_TEX_COMMON_PIPELINE_PASSLIGHTVS", &kDoubleTexPipelineVertStage, &kDoubleTexPipelineFragStage, kAtDoubleTexFeatures, kSamplerPresetMipmapRepeat, kBlendPresetAlpha, -1, -1);
// Pairs the two pre-pass stages and must not be mixed with those of the light pass, whose pipeline
// block differs. Neither double-texture main tests texture alpha, so the pre-pass has no need to
// sample the textures to find the area covered.
constexpr RendererTechniqueDesc kDoubleTexCommonPipelinePassPreZTechnique = PresetTechnique("TECH_DOUBLE_TEX_COMMON_PIPELINE_PASSPREZ", &kDoubleTexPipelinePreZVertStage, &kDoubleTexPipelinePreZFragStage, kAtPreZFeatures, kSamplerPresetMipmapRepeat, kBlendPresetAlpha, -1, -1);
// clang-format on

}  // namespace vitrel
