/*
 * Builds the stage texts and descriptors of three wall techniques whose windows glow up to a lit
 * height. GLSL fragments held in macros are concatenated into vertex and fragment materials,
 * turned into stage texts, paired with attribute, uniform and texture tables, and wrapped as
 * techniques. The vertex stage turns wall lengths and heights into picture coordinates and brings
 * the lit height and feather into the same units, so the fragment stage can compare them directly
 * in the ramp. The tables restate by hand what the GLSL declares, so names, types and order have
 * to change in both places together. The two wall techniques share one material and differ in the
 * defines put before it.
 */
#include "techniques/buildings/tech_window_light.h"

#include "render/system/render_state_presets.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/technique_records.h"

namespace vitrel {

// clang-format off
namespace {

// --- shared GLSL ----------------------------------------------------------------------------

// Whole pictures of width w along a wall of length l, at least one.
#define WL_GLSL_ALONG                                                            \
  "highp float m_along(highp float x, highp float l, highp float w) {\n"         \
  "  l = max(l, 0.001);\n"                                                       \
  "  highp float n = l >= w ? floor(l / w) : 1.0;\n"                             \
  "  return x * n / l;\n"                                                        \
  "}\n"
// The window-light ramp at picture height v, lit height e, feather f.
#define WL_GLSL_RAMP                                                             \
  "float m_window_ramp(highp float v, highp float e, highp float f) {\n"         \
  "  highp float s = e - f;\n"                                                   \
  "  float f1 = v <= s ? 1.0 : 0.0;\n"                                           \
  "  float f2 = (1.0 - f1) * (v <= e ? 1.0 : 0.0) * (1.0 - (v - s) / max(f, 0.001));\n" \
  "  return f1 + f2;\n"                                                          \
  "}\n"
// Expanded into the vertex and the fragment text alike, so the interpolants agree in name, type
// and precision; a change made to one stage alone would break linking. WL_FRAME fills all three.
#define WL_FRAME_VARYINGS                                                        \
  "VARYING highp vec3 m_normalTs;\n"                                             \
  "VARYING highp vec3 tangent_interp;\n"                                         \
  "VARYING highp vec3 binormal_interp;\n"
// The first three entries of kWlVertMembers, in the same order. The wall material declares
// m_u_vecParam2 right after this list, which keeps it the fourth member there too.
#define WL_VERT_UNIFORMS                                                         \
  "uniform highp mat4 m_u_modelviewMatrix;\n"                                    \
  "uniform highp mat4 m_u_normalMatrix;\n"                                       \
  "uniform highp vec4 m_u_vecParam;\n"
// The tangent frame: the wall normal by the normal matrix, the tangent by
// the model-view matrix; both are in view space already.
#define WL_FRAME(n2, tangent)                                                    \
  "  m_normalTs = normalize(m_upper3(m_u_normalMatrix) * vec3(" n2 ", 0.0));\n"  \
  "  highp vec3 t = normalize(m_upper3(m_u_modelviewMatrix) * vec3(" tangent ".xy, 0.0));\n" \
  "  tangent_interp = t;\n"                                                      \
  "  binormal_interp = cross(m_normalTs, t);\n"

// --- TECH_RISING_WINDOW_KVR_LIGHT_PASSLIGHTPS --------------------------------------------
#define WL_RISING_VARYINGS                                                       \
  WL_FRAME_VARYINGS                                                              \
  "VARYING highp vec4 m_uv0;\n"                                                  \
  "VARYING highp vec3 m_inVertex;\n"                                             \
  "VARYING highp float m_buildingHeight;\n"
// TEXCOORD0 carries the distance along the wall and the building height, and TANGENT.z the wall
// length. Upwards the picture is stretched so that a whole number fits: height 1300 with p = 500
// gives two pictures of 650, so v is 2 at the top. A building lower than p keeps the picture at p
// and shows only its lower part (height 300 ends at v = 0.6), whereas a wall shorter than w gets
// one whole picture squeezed in. Lit height and feather are scaled by the same r as z, because the
// ramp compares them with v. The normal is passed on unturned, unlike in the wall material.
#define WL_RISING_VERT_MATERIAL                                                  \
  "LIT_LOCATION(1) ATTRIBUTE highp vec2 m_in_TEXCOORD0;\n"                       \
  "LIT_LOCATION(2) ATTRIBUTE highp vec2 m_in_NORMAL;\n"                          \
  "LIT_LOCATION(3) ATTRIBUTE highp vec3 m_in_TANGENT;\n"                         \
  WL_VERT_UNIFORMS WL_RISING_VARYINGS VITREL_LIT_GLSL_UPPER3 WL_GLSL_ALONG               \
  "void m_vertex_main() {\n"                                                     \
  "  m_inVertex = vertex.xyz;\n"                                                 \
  "  m_buildingHeight = m_in_TEXCOORD0.y;\n"                                     \
  "  highp float w = 500.0 * m_u_vecParam.x;\n"                                  \
  "  highp float p = 500.0 * m_u_vecParam.y;\n"                                  \
  "  highp float h = m_buildingHeight;\n"                                        \
  "  highp float picture = h >= p ? h / max(floor(h / p), 1.0) : p;\n"           \
  "  highp float r = 1.0 / max(picture, 0.001);\n"                               \
  "  m_uv0 = vec4(m_along(m_in_TEXCOORD0.x, m_in_TANGENT.z, w), m_inVertex.z * r,\n" \
  "               m_u_vecParam.z * r, m_u_vecParam.w * r);\n"                    \
  WL_FRAME("m_in_NORMAL", "m_in_TANGENT")                                        \
  "  normal = vec3(m_in_NORMAL, 0.0);\n"                                         \
  "}\n"
// With pictures 650 high, a lit height of 325 and a feather of 65 arrive as 0.5 and 0.1: windows
// are full up to v = 0.4, half lit at 0.45 and dark above 0.5. The gradient spans the building's
// own height, while the false occlusion spans m_u_param0.x units from the ground, is clamped
// beyond that and is scaled by m_u_param0.y. m_u_param0.z scales the normal map's second component
// before normalising, so 0 flattens that direction and a negative value flips it. Opacity comes
// from m_u_param0.w alone; the alphas of the picture and the tints are not used.
#define WL_RISING_FRAG_MATERIAL                                                  \
  "uniform mediump vec4 m_u_bottomColor;\n"                                      \
  "uniform mediump vec4 m_u_topColor;\n"                                         \
  "uniform mediump vec4 m_u_emissionColor;\n"                                    \
  "uniform mediump vec4 m_u_falseA0Color1;\n"                                    \
  "uniform mediump vec4 m_u_falseA0Color2;\n"                                    \
  "uniform highp vec4 m_u_param0;\n"                                             \
  "uniform mediump float m_u_emissionIntersity;\n"                               \
  "uniform sampler2D m_texColor;\n"                                              \
  "uniform sampler2D m_texNormal;\n"                                             \
  "uniform sampler2D m_texCombinedMRE;\n"                                        \
  WL_RISING_VARYINGS WL_GLSL_RAMP                                                \
  "vec3 m_normal;\n"                                                             \
  "void m_fragment_main() {\n"                                                   \
  "  vec4 g = mix(m_u_bottomColor, m_u_topColor, m_inVertex.z / max(m_buildingHeight, 0.001));\n" \
  "  vec4 a = mix(m_u_falseA0Color1, m_u_falseA0Color2,\n"                       \
  "               clamp(m_inVertex.z / max(m_u_param0.x, 0.001), 0.0, 1.0)) * m_u_param0.y;\n" \
  "  vec4 c = texture(m_texColor, m_uv0.xy);\n"                                  \
  "  vec4 k = texture(m_texCombinedMRE, m_uv0.xy);\n"                            \
  "  albedo = c.rgb * g.rgb * a.rgb;\n"                                          \
  "  alpha = m_u_param0.w;\n"                                                    \
  "  emission = m_window_ramp(m_uv0.y, m_uv0.z, m_uv0.w) * k.b * m_u_emissionColor.rgb * m_u_emissionIntersity;\n" \
  "  vec3 m = (texture(m_texNormal, m_uv0.xy).rgb * 2.0 - 1.0) * vec3(1.0, m_u_param0.z, 1.0);\n" \
  "  m_normal = mat3(normalize(tangent_interp), normalize(binormal_interp), m_normalTs) * normalize(m);\n" \
  "}\n"

// --- TECH_WALL_WINDOW_LIGHT_* ------------------------------------------------------------------
#define WL_WALL_VARYINGS                                                         \
  WL_FRAME_VARYINGS                                                              \
  "VARYING highp vec4 m_textureCoord;\n"                                         \
  "VARYING highp float m_useBaseTexture;\n"
// Whole floors are counted first and then spread over the real height, so the top edge ends on a
// floor line. Height 260 holds 10 floors; with 5 floors to a picture, repeat is 2 and v runs from
// 0 to 2. A count of 0 or 1 is raised by one: height 20 gives one floor, height 30 gives two. The
// lit height (m_u_vecParam.y) is in model units and scaled like z, so 130 becomes v = 1. The
// feather (m_u_vecParam.z) is in sixths of a floor instead: 6 means one floor, here 0.2 of a
// picture.
#define WL_WALL_VERT_MATERIAL                                                    \
  "LIT_LOCATION(1) ATTRIBUTE highp vec2 m_in_textureCoord;\n"                    \
  "LIT_LOCATION(2) ATTRIBUTE highp vec3 m_in_TANGENT;\n"                         \
  "LIT_LOCATION(3) ATTRIBUTE highp vec2 m_in_normal;\n"                          \
  WL_VERT_UNIFORMS                                                               \
  "uniform highp vec4 m_u_vecParam2;\n"                                          \
  WL_WALL_VARYINGS VITREL_LIT_GLSL_UPPER3 WL_GLSL_ALONG VITREL_LIT_GLSL_NORMAL_TURN              \
  "const highp float m_floor_height = 25.314;\n"                                 \
  "void m_vertex_main() {\n"                                                     \
  "  highp float h = max(m_in_textureCoord.y, 0.001);\n"                         \
  "  m_useBaseTexture = m_u_vecParam.w;\n"                                       \
  "  highp float floors = floor(h / m_floor_height);\n"                          \
  "  if (floors <= 1.0) floors += 1.0;\n"                                        \
  "  highp float picture_floors = max(m_u_vecParam2.x, 0.001);\n"                \
  "  highp float repeat = floors / picture_floors;\n"                                 \
  "  m_textureCoord = vec4(m_along(m_in_textureCoord.x, m_in_TANGENT.z, 512.0 * m_u_vecParam.x),\n" \
  "                        vertex.z / h * repeat, m_u_vecParam.y / h * repeat, m_u_vecParam.z / 6.0 / picture_floors);\n" \
  WL_FRAME("m_in_normal", "m_in_TANGENT")                                        \
  "  normal = m_turn_normal(modelview, vec3(m_in_normal, 0.0));\n"               \
  "}\n"
// The picture is read upside down within each repeat: v = 1.25 samples 0.75. The ramp keeps the
// unflipped v, since a folded one would restart the light in every repeat instead of letting it
// climb from the ground. m_useBaseTexture picks the source of both colour and opacity, so with the
// flat colour the wall's alpha is that of m_u_color.
#define WL_WALL_FRAG_MATERIAL                                                    \
  "uniform mediump vec4 m_u_color;\n"                                            \
  "uniform mediump float m_u_emissionIntersity;\n"                               \
  "uniform sampler2D m_windowNormal;\n"                                          \
  "uniform sampler2D m_windowEmission;\n"                                        \
  "uniform sampler2D m_windowColor;\n"                                           \
  WL_WALL_VARYINGS WL_GLSL_RAMP                                                  \
  "vec3 m_normal;\n"                                                             \
  "void m_fragment_main() {\n"                                                   \
  "  highp vec2 u = vec2(m_textureCoord.x, ceil(m_textureCoord.y) - m_textureCoord.y);\n" \
  "  vec4 base = m_useBaseTexture > 0.5 ? texture(m_windowColor, u) : m_u_color;\n" \
  "  albedo = base.rgb;\n"                                                       \
  "  alpha = base.a;\n"                                                          \
  "  emission = m_window_ramp(m_textureCoord.y, m_textureCoord.z, m_textureCoord.w) *\n" \
  "             texture(m_windowEmission, u).rgb * m_u_emissionIntersity;\n"     \
  "  m_normal = mat3(normalize(tangent_interp), normalize(binormal_interp), m_normalTs) *\n" \
  "             normalize(texture(m_windowNormal, u).rgb * 2.0 - 1.0);\n"        \
  "}\n"

// Each of these define strings ends in a newline because they are joined directly to one another
// and to the text that follows; a preprocessor directive needs a line of its own.
#define WL_PS "#define LIT_PASS_LIGHTPS\n"
#define WL_VS "#define LIT_PASS_LIGHTVS\n"
// Goes with the wall vertex material, which writes a normal already turned by modelview. The
// rising material writes a model-space normal and is built without it.
#define WL_VIEW_NORMAL "#define LIT_MATERIAL_VIEW_NORMAL\n"
// Set for the fragment texts of the per-pixel passes, whose material fills m_normal from the
// normal map. The per-vertex wall pass leaves it out, although its material text still computes
// m_normal.
#define WL_NORMAL_MAP "#define LIT_MATERIAL_NORMAL\n"

// Arguments are the name prefix, vertex defines, vertex material, fragment defines and fragment
// material. The prefix yields the Vert and Frag names that the stage pairs below refer to.
VITREL_LIT_L_PAIR_TEXTS(kWlRising, WL_PS, WL_RISING_VERT_MATERIAL, WL_PS WL_NORMAL_MAP, WL_RISING_FRAG_MATERIAL)
VITREL_LIT_L_PAIR_TEXTS(kWlWallPS, WL_PS WL_VIEW_NORMAL, WL_WALL_VERT_MATERIAL, WL_PS WL_NORMAL_MAP, WL_WALL_FRAG_MATERIAL)
VITREL_LIT_L_PAIR_TEXTS(kWlWallVS, WL_VS WL_VIEW_NORMAL, WL_WALL_VERT_MATERIAL, WL_VS, WL_WALL_FRAG_MATERIAL)

constexpr auto kWlRisingAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec2("m_in_TEXCOORD0", kAttributeUsageTexcoord),
    AttributeVec2("m_in_NORMAL", kAttributeUsageNormal), AttributeVec3("m_in_TANGENT", kAttributeUsageTangent)
});
// Same order as LIT_LOCATION 1 to 3 in the wall material: tangent before normal, the reverse of
// the rising stream. The two lists are therefore not interchangeable.
constexpr auto kWlWallAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec2("m_in_textureCoord"), AttributeVec3("m_in_TANGENT"),
    AttributeVec2("m_in_normal")
});
// By std140 the matrices start at bytes 0 and 64 and the vectors at 128 and 144. New members
// belong at the end: one inserted earlier would shift those after it and change what First(3)
// selects for the rising pair.
constexpr auto kWlVertMembers = LayOutStd140({
    UniformMat4("m_u_modelviewMatrix"), UniformMat4("m_u_normalMatrix"), UniformVec4("m_u_vecParam"),
    UniformVec4("m_u_vecParam2")
});
// Six vectors fill 96 bytes and the float follows at 96. The order repeats the uniform
// declarations of the rising fragment material.
constexpr auto kWlRisingFragMembers = LayOutStd140({
    UniformVec4("m_u_bottomColor"), UniformVec4("m_u_topColor"), UniformVec4("m_u_emissionColor"),
    UniformVec4("m_u_falseA0Color1"), UniformVec4("m_u_falseA0Color2"), UniformVec4("m_u_param0"),
    UniformFloat("m_u_emissionIntersity")
});
constexpr auto kWlWallFragMembers = LayOutStd140({UniformVec4("m_u_color"), UniformFloat("m_u_emissionIntersity")});
// Slot order differs between the materials: colour is 0 and the normal map 1 here, while the wall
// has its normal map at 0 and colour at 2.
const GeneratedTextureSlot kWlRisingTextures[] = {{"m_texColor", 0}, {"m_texNormal", 1}, {"m_texCombinedMRE", 2}};
const GeneratedTextureSlot kWlWallTextures[] = {{"m_windowNormal", 0}, {"m_windowEmission", 1}, {"m_windowColor", 2}};

// First(3) drops m_u_vecParam2, which the rising vertex text does not declare.
constexpr StagePair kWlRising = StagePairOf(LIT_STAGE_PAIR_NAMES("RISING_WINDOW_KVR", "L_PASSLIGHTPS"), kLitPassPS, {156, kWlRisingAttributes, kWlVertMembers.First(3), OwnTextures(kWlRisingTextures), kWlRisingFragMembers, STAGE_PAIR_TEXTS3(kWlRisingVert, kWlRisingFrag)});
constexpr StagePair kWlWallPS = StagePairOf(LIT_STAGE_PAIR_NAMES("WALLWINDOW", "L_PASSLIGHTPS"), kLitPassPS, {144, kWlWallAttributes, kWlVertMembers, OwnTextures(kWlWallTextures), kWlWallFragMembers, STAGE_PAIR_TEXTS3(kWlWallPSVert, kWlWallPSFrag)});
// Takes the same attributes, uniforms and textures as kWlWallPS, so an edit to the wall tables or
// material reaches both passes.
constexpr StagePair kWlWallVS = StagePairOf(LIT_STAGE_PAIR_NAMES("WALLWINDOW", "L_PASSLIGHTVS"), kLitPassVS, {160, kWlWallAttributes, kWlVertMembers, OwnTextures(kWlWallTextures), kWlWallFragMembers, STAGE_PAIR_TEXTS3(kWlWallVSVert, kWlWallVSFrag)});

}  // namespace

// Needs the repeating sampler, since the coordinates run past 1 wherever more than one picture
// fits the wall. The extern declaration in the header is also what gives this constant external
// linkage; a namespace-scope constexpr without it would be private to this source.
constexpr RendererTechniqueDesc kRisingWindowKvrLightPassLightPSTechnique = PairTechnique("TECH_RISING_WINDOW_KVR_LIGHT_PASSLIGHTPS", kWlRising, kSamplerPresetMipmapRepeat, kBlendPresetAlpha, kPresetNone, kPresetNone);
// Repeat matters along the wall, where u counts pictures; v is already folded into 0..1 by the
// fragment stage. Alpha blending uses the opacity of the chosen base colour.
constexpr RendererTechniqueDesc kWallWindowLightPassLightPSTechnique = PairTechnique("TECH_WALL_WINDOW_LIGHT_PASSLIGHTPS", kWlWallPS, kSamplerPresetMipmapRepeat, kBlendPresetAlpha, kPresetNone, kPresetNone);
constexpr RendererTechniqueDesc kWallWindowLightPassLightVSTechnique = PairTechnique("TECH_WALL_WINDOW_LIGHT_PASSLIGHTVS", kWlWallVS, kSamplerPresetMipmapRepeat, kBlendPresetAlpha, kPresetNone, kPresetNone);
// clang-format on

}  // namespace vitrel
