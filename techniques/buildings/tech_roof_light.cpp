/*
 * Puts together a one-colour roof under the default light and a striped wall highlight under the
 * fake light. Each has its own vertex and pixel material, which the framework macros expand into
 * shader texts; the stage descriptions add attributes, uniforms and textures, and the techniques
 * point at the stages. The roof's pixel stage reads no varying of its own, so it can serve other
 * vertex stages and is the one stage exported from here.
 */
#include "techniques/buildings/tech_roof_light.h"

#include "render/system/render_state_presets.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/technique_records.h"

namespace vitrel {

// clang-format off
namespace {

// Vertex-output records: the default-light varyings (92 bytes), the
// fake-light ones plus the highlight's texture coordinate (76 bytes).
constexpr int32_t kRlRoofStageValue = 92;
// Made up of 64 bytes of fake-light varyings and 12 for the vec3 m_outTexcoord.
constexpr int32_t kRlHighlightStageValue = 76;

// For both roof texts; it goes with the PSFade parameter tables and kLitFeaturesPSFade. The
// highlight has its own option string, without LIT_PASS_LIGHTPS.
#define RL_L_OPTIONS "#define LIT_PASS_LIGHTPS\n#define LIT_FADE_AWAY\n"

// --- TECH_BUILD_ROOF_LIGHT_PASSLIGHTPS -------------------------------------------------
// The roof normal is the world's up axis in view space; the object
// transform does not turn it. The reflection height is the vertex's world
// height.
#define RL_ROOF_VERT_MATERIAL                                                    \
  "void m_vertex_main() {\n"                                                     \
  "  plane_reflection_primitive_height = (world_transform * vertex).z;\n"        \
  "  normal = (camera_inverse_matrix * vec4(0.0, 0.0, 1.0, 0.0)).xyz;\n"         \
  "}\n"

// Colour, alpha and bloom come straight from uniforms, so nothing is asked of the vertex stage
// beyond the framework's outputs.
#define RL_COLOR_LIGHT_FRAG_MATERIAL                                             \
  "uniform mediump vec4 m_g_color;\n"                                            \
  "uniform mediump vec4 m_g_bloomColor;\n"                                       \
  "void m_fragment_main() {\n"                                                   \
  "  albedo = m_g_color.rgb;\n"                                                  \
  "  alpha = m_g_color.a;\n"                                                     \
  "  emission = m_g_bloomColor.rgb;\n"                                           \
  "  alpha_scissor = 0.01;\n"                                                    \
  "}\n"

// LIT_MATERIAL_VIEW_NORMAL goes with a vertex material that writes `normal` in view space already,
// as the roof's does. LIT_ALPHA_SCISSOR goes with the alpha_scissor value set by the pixel
// material, so only the pixel text gets it.
VITREL_LIT_L_VERT_TEXT(kRlRoofVert, RL_L_OPTIONS "#define LIT_MATERIAL_VIEW_NORMAL\n", RL_ROOF_VERT_MATERIAL)
VITREL_LIT_L_FRAG_TEXT(kRlColorLightFrag, RL_L_OPTIONS "#define LIT_ALPHA_SCISSOR\n", RL_COLOR_LIGHT_FRAG_MATERIAL)

constexpr auto kRlColorLightFragMembers = LayOutStd140({UniformVec4("m_g_color"), UniformVec4("m_g_bloomColor")});

// --- TECH_BUILD_HIGHTLIGHT_PASSLIGHTPS -------------------------------------------------
// m_outTexcoord: (along the wall, model height, 0 at the foot / 1 at the
// top of the wall); the wall normal is horizontal.
#define RL_HIGHLIGHT_OPTIONS "#define LIT_FADE_AWAY\n"
// The third coordinate depends on a fixed threshold of 1.0 in model height. With the foot at 0 and
// the top at 30 the vertices get 0 and 1, and interpolation gives 0.5 at height 15; a vertex below
// 1.0 counts as foot. `normal` is left in model space, so no view-normal option is set.
#define RL_HIGHLIGHT_VERT_MATERIAL                                               \
  "LIT_LOCATION(1) ATTRIBUTE highp vec2 m_texcoord;\n"                           \
  "LIT_LOCATION(2) ATTRIBUTE highp vec2 m_normal;\n"                             \
  "VARYING highp vec3 m_outTexcoord;\n"                                          \
  "void m_vertex_main() {\n"                                                     \
  "  normal = vec3(m_normal.xy, 0.0);\n"                                         \
  "  highp float z = vertex_attrib.z;\n"                                         \
  "  m_outTexcoord = vec3(m_texcoord.x, z, z >= 1.0 ? 1.0 : 0.0);\n"             \
  "}\n"
// With m_g_TextureParam.x 0.25 the stripes repeat every 4 units, so height 6 reads coordinate 1.5.
// The stripe's own alpha is replaced by 1.0 before the tint, which leaves m_g_color.a as the final
// alpha. The second texture is weighted by its alpha: at 0.25 it gives a quarter of the albedo and
// the tinted stripe the rest.
#define RL_HIGHLIGHT_FRAG_MATERIAL                                               \
  "uniform mediump vec4 m_g_color;\n"                                            \
  "uniform highp vec4 m_g_TextureParam;\n"                                       \
  "uniform sampler2D m_g_texSampler;\n"                                          \
  "uniform sampler2D m_g_texSampler2;\n"                                         \
  "VARYING highp vec3 m_outTexcoord;\n"                                          \
  "void m_fragment_main() {\n"                                                   \
  "  vec4 stripe = texture2D(m_g_texSampler, vec2(m_outTexcoord.x, m_outTexcoord.y * m_g_TextureParam.x));\n" \
  "  vec4 c = vec4(stripe.rgb, 1.0) * m_g_color;\n"                              \
  "  vec4 b = texture2D(m_g_texSampler2, m_outTexcoord.xz);\n"                   \
  "  albedo = b.a * b.rgb + (1.0 - b.a) * c.rgb;\n"                              \
  "  alpha = c.a;\n"                                                             \
  "}\n"

// Yields a Text2 and a Text3 for each stage from the same material, so the GLSL above has to stay
// valid for both.
VITREL_LIT_F_PAIR_TEXTS(kRlHighlight, RL_HIGHLIGHT_OPTIONS, RL_HIGHLIGHT_VERT_MATERIAL, RL_HIGHLIGHT_OPTIONS, RL_HIGHLIGHT_FRAG_MATERIAL)

constexpr auto kRlHighlightAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec2("m_texcoord", kAttributeUsageTexcoord),
    AttributeVec2("m_normal", kAttributeUsageNormal)
});
// Offsets 0 and 16; m_g_TextureParam takes a whole vec4 although only x is read.
constexpr auto kRlHighlightFragMembers = LayOutStd140({UniformVec4("m_g_color"), UniformVec4("m_g_TextureParam")});
// Slot 0 holds the stripes, slot 1 the overlay from foot to top.
const GeneratedTextureSlot kRlHighlightTextures[] = {{"m_g_texSampler", 0}, {"m_g_texSampler2", 1}};

// The empty member list fits a material that declares no uniform of its own and reads only
// framework matrices.
constexpr GeneratedStageDesc kRlRoofVertStage = GeneratedVertexStage(RENDERER_STAGE_NAMES("BUILD_ROOF_LIGHT_VERT_L_DEFAULT_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS"), kRlRoofStageValue, kVertexAttribAttributes, {0, nullptr, 0}, kLitLVertPSParamsFade, nullptr, kRlRoofVertText3);
constexpr GeneratedStageDesc kRlHighlightVertStage = GeneratedVertexStage(RENDERER_STAGE_NAMES("VMDRIVE_VERT_F_FAKE_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS"), kRlHighlightStageValue, kRlHighlightAttributes, {0, nullptr, 0}, kLitFVertParamsFade, kRlHighlightVertText2, kRlHighlightVertText3);
// Lists no framework textures, unlike the default-light stage below, which takes
// kLitLFragTextures.
constexpr GeneratedStageDesc kRlHighlightFragStage = GeneratedPixelStage(RENDERER_STAGE_NAMES("VMDRIVE_FRAG_F_FAKE_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS"), kRlHighlightStageValue, OwnTextures(kRlHighlightTextures), kGeneratedNoTextures, kRlHighlightFragMembers, kLitFFragParamsFade, kRlHighlightFragText2, kRlHighlightFragText3);

}  // namespace

// Stands outside the anonymous namespace, and the header's extern declaration gives it external
// linkage despite constexpr. A vertex stage paired with it has to produce the same 92-byte record.
constexpr GeneratedStageDesc kColorLightNormalFadeFragStage = GeneratedPixelStage(RENDERER_STAGE_NAMES("COLOR_LIGHT_NORMAL_FRAG_L_DEFAULT_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS"), kRlRoofStageValue, kGeneratedNoTextures, kLitLFragTextures, kRlColorLightFragMembers, kLitLFragPSParamsFade, nullptr, kRlColorLightFragText3);

// Needs no sampler preset, since the roof material reads no texture of its own.
constexpr RendererTechniqueDesc kBuildRoofLightPassLightPSTechnique = PresetTechnique("TECH_BUILD_ROOF_LIGHT_PASSLIGHTPS", &kRlRoofVertStage, &kColorLightNormalFadeFragStage, kLitFeaturesPSFade, kPresetNone, -1, -1, -1);
// Repeat sampling lets the stripe coordinate run past 1 on tall walls.
constexpr RendererTechniqueDesc kBuildHightlightPassLightPSTechnique = PresetTechnique("TECH_BUILD_HIGHTLIGHT_PASSLIGHTPS", &kRlHighlightVertStage, &kRlHighlightFragStage, kLitFeaturesFakePSFade, kSamplerPresetMipmapRepeat, -1, -1, -1);
// clang-format on

}  // namespace vitrel
