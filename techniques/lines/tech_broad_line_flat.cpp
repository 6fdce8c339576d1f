/*
 * Draws a line from one texture in three ways, each a vertex and a pixel stage description joined
 * in a technique record. The GLSL is kept as string macros, and the descriptions pair it with
 * tables of attributes and uniforms that repeat the names and order of the GLSL declarations, so a
 * change on one side has to be made on the other. The plain vertex stage writes gl_Position
 * itself. The two lit pairs share one vertex material and only fill in m_vertex_main and
 * m_fragment_main, leaving projection and the final colour to the lit framework.
 */
#include "techniques/lines/tech_broad_line_flat.h"

#include "render/system/render_state_presets.h"
#include "techniques/lines/tech_broad_line.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/technique_records.h"

namespace vitrel {

// clang-format off
namespace {

// Clip position and point size plus vTexCoord.
constexpr int32_t kBlFlatStageValue = 28;

// The expanded point is (xy + zw x width, 0, 1); zw is not normalised, so
// its length multiplies the width. The along-line texture coordinate is
// scaled by g_widthParam.y and shifted by g_widthParam.z.
#define BLFLAT_VERT_BODY                                                             \
  "uniform highp mat4 g_mvpMatrix;\n"                                                \
  "uniform highp vec4 g_widthParam;\n"                                               \
  "void main() {\n"                                                                  \
  "  highp vec2 p = position.xy + position.zw * g_widthParam.x;\n"                  \
  "  gl_Position = g_mvpMatrix * vec4(p, 0.0, 1.0);\n"                               \
  "  vTexCoord = vec2(texcoord.x, texcoord.y * g_widthParam.y + g_widthParam.z);\n" \
  "}\n"

// GLSL ES 1.00 has no layout qualifiers on attributes, so this text names its inputs without
// fixing their locations.
const char kBlFlatVertText2[] =
    "\n#define RENDER_SYSTEM_es2\n"
    "attribute highp vec4 position;\n"
    "attribute mediump vec2 texcoord;\n"
    "varying mediump vec2 vTexCoord;\n" BLFLAT_VERT_BODY;
// The #version directive has to come before anything else in the text, so nothing may be put in
// front of it. Locations 0 and 1 follow the order of kBlFlatVertAttributes.
const char kBlFlatVertText3[] =
    "#version 300 es\n"
    "layout(location = 0) in highp vec4 position;\n"
    "layout(location = 1) in mediump vec2 texcoord;\n"
    "out mediump vec2 vTexCoord;\n" BLFLAT_VERT_BODY;

constexpr auto kBlFlatVertAttributes = AttributesInOrder({
    AttributeVec4("position", kAttributeUsagePosition), kTexcoordRow
});
// By the std140 rules the matrix fills bytes 0 to 63 and g_widthParam starts at 64.
constexpr auto kBlFlatVertMembers = LayOutStd140({UniformMat4("g_mvpMatrix"), UniformVec4("g_widthParam")});

// --- lit variants --------------------------------------------------------------------
// Material blocks of the lit framework: the vertex material expands the line
// and passes the texture coordinate; the normal stays the framework's
// (0, 0, 1).

// Stage values: the framework's varyings plus m_vTexCoord.
constexpr int32_t kBlFlatLitLStageValue = 100;
// Given to both stages of the unlit pair, so the two descriptions stay equal.
constexpr int32_t kBlFlatLitFStageValue = 72;

// The material reads vertex_attrib.zw, which a three-component attribute does not have, hence
// vec4. Each define ends in its own newline because a preprocessor directive takes a whole line.
#define BLFLAT_LIT_OPTIONS "#define LIT_VERTEX_ATTRIB_TYPE vec4\n#define LIT_FADE_AWAY\n"
// Same expansion as the plain line, but the result goes to the framework's vertex variable with no
// matrix applied. With vertex_attrib (1, 2, 0, 3) and a width of 0.5 the point becomes (1, 3.5,
// 0). A texture coordinate y of 2, scaled by 0.5 and shifted by 0.25, becomes 1.25.
#define BLFLAT_LIT_VERT_MATERIAL                                                                  \
  "uniform highp vec4 m_g_widthParam;\n"                                                          \
  "LIT_LOCATION(1) ATTRIBUTE mediump vec2 m_texcoord;\n"                                          \
  "VARYING mediump vec2 m_vTexCoord;\n"                                                           \
  "void m_vertex_main() {\n"                                                                      \
  "  vertex = vec4(vertex_attrib.xy + vertex_attrib.zw * m_g_widthParam.x, 0.0, 1.0);\n"          \
  "  m_vTexCoord = vec2(m_texcoord.x, m_texcoord.y * m_g_widthParam.y + m_g_widthParam.z);\n"     \
  "}\n"
// Hands the framework a surface colour and an alpha instead of writing an output. The uniform
// colour has no precision of its own and so relies on a default set earlier in the assembled text,
// since GLSL ES gives floats none in the pixel stage.
#define BLFLAT_LIT_L_FRAG_MATERIAL                                         \
  "uniform vec4 m_g_color;\n"                                              \
  "uniform sampler2D m_g_texSampler;\n"                                    \
  "VARYING mediump vec2 m_vTexCoord;\n"                                    \
  "void m_fragment_main() {\n"                                             \
  "  vec4 c = texture2D(m_g_texSampler, m_vTexCoord) * m_g_color;\n"       \
  "  albedo = c.rgb;\n"                                                    \
  "  alpha = c.a;\n"                                                       \
  "}\n"
// m_g_hdrExponent is a plain factor here, not a power, and it scales all four channels: a texel
// alpha of 0.4 with a colour alpha of 1 and a factor of 2 gives 0.8.
#define BLFLAT_LIT_F_FRAG_MATERIAL                                                               \
  "uniform vec4 m_g_orvo_common_color;\n"                                                        \
  "uniform float m_g_hdrExponent;\n"                                                             \
  "uniform sampler2D m_g_texSampler;\n"                                                          \
  "VARYING mediump vec2 m_vTexCoord;\n"                                                          \
  "void m_fragment_main() {\n"                                                                   \
  "  vec4 c = texture2D(m_g_texSampler, m_vTexCoord) * m_g_orvo_common_color * m_g_hdrExponent;\n" \
  "  albedo = c.rgb;\n"                                                                          \
  "  alpha = c.a;\n"                                                                             \
  "}\n"

// Both stages get the same option lines, so that what one passes on agrees with what the other
// reads. The texts defined here are used by the stage descriptions below under the prefix
// kBlFlatLitL.
VITREL_LIT_L_PAIR_TEXTS(kBlFlatLitL, BLFLAT_LIT_OPTIONS "#define LIT_PASS_LIGHTPS\n", BLFLAT_LIT_VERT_MATERIAL, BLFLAT_LIT_OPTIONS "#define LIT_PASS_LIGHTPS\n", BLFLAT_LIT_L_FRAG_MATERIAL)
// The unlit fake-light stages compute no light term: no LIT_PASS_LIGHTVS.
VITREL_LIT_F_PAIR_TEXTS(kBlFlatLitF, BLFLAT_LIT_OPTIONS, BLFLAT_LIT_VERT_MATERIAL, BLFLAT_LIT_OPTIONS "#define LIT_UNLIT\n", BLFLAT_LIT_F_FRAG_MATERIAL)

constexpr auto kBlFlatLitVertAttributes = AttributesInOrder({
    AttributeVec4("vertex_attrib"), AttributeVec2("m_texcoord", kAttributeUsageTexcoord)
});
// Only the material's own uniform is listed; the framework's parameters reach the descriptions as
// a separate list.
constexpr auto kBlFlatLitVertMembers = LayOutStd140({UniformVec4("m_g_widthParam")});
constexpr auto kBlFlatLitLFragMembers = LayOutStd140({UniformVec4("m_g_color")});
// By std140 the colour takes bytes 0 to 15 and the factor follows at 16.
constexpr auto kBlFlatLitFFragMembers = LayOutStd140({
    UniformVec4("m_g_orvo_common_color"), UniformFloat("m_g_hdrExponent")
});
// One table serves both lit pixel stages, which is why their materials use the same sampler name.
const GeneratedTextureSlot kBlFlatLitTexSlots[] = {{"m_g_texSampler", 0}};

// The nullptr stands where the unlit pair passes its level 2 text, so this stage exists at level 3
// only.
const GeneratedStageDesc kBlFlatLitLVert = GeneratedVertexStage("RENDERER_BORDLINE_LIGHT_VERT_L_DEFAULT_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS", "BORDLINE_LIGHT_VERT_L_DEFAULT_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS", kBlFlatLitLStageValue, kBlFlatLitVertAttributes, kBlFlatLitVertMembers, kLitLVertPSParamsFade, nullptr, kBlFlatLitLVertText3);
// Besides its own texture this stage takes the framework's list, kLitLFragTextures.
constexpr GeneratedStageDesc kBlFlatLitLFrag = GeneratedPixelStage(RENDERER_STAGE_NAMES("BORDLINE_LIGHT_FRAG_L_DEFAULT_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS"), kBlFlatLitLStageValue, OwnTextures(kBlFlatLitTexSlots), kLitLFragTextures, kBlFlatLitLFragMembers, kLitLFragPSParamsFade, nullptr, kBlFlatLitLFragText3);
const GeneratedStageDesc kBlFlatLitFVert = GeneratedVertexStage("RENDERER_BORDLINE_PIPELINE_VERT_F_FAKE_EFFECT_FADE_AWAY_UNLIT_PASSLIGHTVS", "BORDLINE_PIPELINE_VERT_F_FAKE_EFFECT_FADE_AWAY_UNLIT_PASSLIGHTVS", kBlFlatLitFStageValue, kBlFlatLitVertAttributes, kBlFlatLitVertMembers, kLitFVertParamsFade, kBlFlatLitFVertText2, kBlFlatLitFVertText3);
// The empty pair means no framework textures: the unlit stage samples nothing but the line's own
// texture.
constexpr GeneratedStageDesc kBlFlatLitFFrag = GeneratedPixelStage(RENDERER_STAGE_NAMES("BORDLINE_PIPELINE_FRAG_F_FAKE_EFFECT_FADE_AWAY_UNLIT_PASSLIGHTVS"), kBlFlatLitFStageValue, OwnTextures(kBlFlatLitTexSlots), {nullptr, 0}, kBlFlatLitFFragMembers, kLitFFragParamsFade, kBlFlatLitFFragText2, kBlFlatLitFFragText3);

}  // namespace

// A constexpr object at namespace scope has internal linkage by default. The extern declarations
// in the included header are what make these records visible to other sources.
constexpr RendererTechniqueDesc kBroadLineLightPassLightPSTechnique = PresetTechnique("TECH_BROADLINE_LIGHT_PASSLIGHTPS", &kBlFlatLitLVert, &kBlFlatLitLFrag, LitPipelineFeatureMask(kTechniqueLightDefault, kTechniquePassLightPS, true), kSamplerPresetMipmapRepeat, kBlendPresetAlpha, -1, -1);
// Passes -1 where the per-pixel lit technique names the alpha blend preset, so it selects no blend
// preset itself.
constexpr RendererTechniqueDesc kBroadLinePipelinePassLightVSTechnique = PresetTechnique("TECH_BROADLINE_PIPELINE_PASSLIGHTVS", &kBlFlatLitFVert, &kBlFlatLitFFrag, LitPipelineFeatureMask(kTechniqueLightFake, kTechniquePassLightVS, true), kSamplerPresetMipmapRepeat, -1, -1, -1);

const GeneratedStageDesc kBordlineVertStage = GeneratedVertexStage("RENDERER_BORDLINE_VERT", "BORDLINE_VERT", kBlFlatStageValue, kBlFlatVertAttributes, kBlFlatVertMembers, kGeneratedNoParams, kBlFlatVertText2, kBlFlatVertText3);

// The vertex stage is not constexpr, but only its address is needed, and that is a constant
// expression. The repeating sampler lets the scaled coordinate run past 1: a scale of 4 tiles the
// texture four times over a texcoord.y of 0 to 1.
constexpr RendererTechniqueDesc kBroadLineTechnique = PresetTechnique("TECH_BROADLINE", &kBordlineVertStage, &kBordlineFragStage, 0, kSamplerPresetMipmapRepeat, -1, -1, -1);
// clang-format on

}  // namespace vitrel
