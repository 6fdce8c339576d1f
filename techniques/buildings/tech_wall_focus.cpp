/*
 * Recolours the lowest floors of a building's walls with a gradient and stripes and leaves the
 * floors above as they were. Both vertex materials look up a palette colour and pass it on with
 * the model height; the pixel materials make the origin colour from it and hand both to m_focus.
 * One textured pair of materials serves a fake-light and a default-light technique, a plain pair
 * serves the third. The uniform layouts are shared as well, the plain technique taking a leading
 * part of each, so the order of their members matters.
 */
#include "techniques/buildings/tech_wall_focus.h"

#include "render/system/render_state_presets.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/surfaces/tech_color_batch.h"
#include "techniques/technique_records.h"

namespace vitrel {

// clang-format off
namespace {

// --- shared GLSL ----------------------------------------------------------------------------

#define WF_GLSL_PALETTE                                                          \
  "LIT_LOCATION(2) ATTRIBUTE highp float m_colorIndex;\n"                        \
  VITREL_CB_GLSL_PALETTE_INDEX                                                   \
  VITREL_CB_GLSL_BUILDING_PALETTE                                                \
  "VARYING mediump vec4 m_vColor;\n"                                             \
  "VARYING highp float m_realZ;\n"

// The textured vertex material: picture coordinate along the wall and up
// the building, the view-space tangent frame.
#define WF_TEXTURED_VARYINGS                                                     \
  "VARYING highp float m_vTotalHeight;\n"                                        \
  "VARYING highp vec2 m_outNormalTex;\n"                                         \
  "VARYING highp vec3 m_outTexcoord;\n"                                          \
  "VARYING highp vec3 m_normalTs;\n"                                             \
  "VARYING highp vec3 tangent_interp;\n"                                         \
  "VARYING highp vec3 binormal_interp;\n"
// m_outNormalTex runs from 0 to 1 along the wall and from foot to roof, by division by the wall
// length in m_in_tangent.z and the building height in m_texcoord.y; max keeps a zero there from
// dividing. The wall's own normal goes into m_normalTs, the third axis of the normal map's frame,
// whereas `normal` gets the turned up axis. Heights come from the raw vertex_attrib.z, so the
// floors do not shift with the object transform.
#define WF_TEXTURED_VERT_MATERIAL                                                \
  "LIT_LOCATION(1) ATTRIBUTE highp vec2 m_in_normal;\n"                          \
  "LIT_LOCATION(3) ATTRIBUTE highp vec2 m_texcoord;\n"                           \
  "LIT_LOCATION(4) ATTRIBUTE highp vec3 m_in_tangent;\n"                         \
  "uniform highp float m_g_wall_tex_height;\n"                                   \
  WF_GLSL_PALETTE WF_TEXTURED_VARYINGS VITREL_LIT_GLSL_UPPER3 VITREL_LIT_GLSL_NORMAL_TURN                       \
  "void m_vertex_main() {\n"                                                     \
  "  m_vColor = m_uSubKeycolors[m_building_palette_index(m_colorIndex)];\n"      \
  "  highp float z = vertex_attrib.z;\n"                                         \
  "  m_realZ = z;\n"                                                             \
  "  m_vTotalHeight = m_texcoord.y;\n"                                           \
  "  m_outNormalTex = vec2(m_texcoord.x / max(m_in_tangent.z, 0.001), z / max(m_texcoord.y, 0.001));\n" \
  "  m_outTexcoord = vec3(m_texcoord.x, z, z >= 1.0 ? z / max(m_g_wall_tex_height, 0.001) : 0.0);\n" \
  "  m_normalTs = normalize(m_upper3(camera_inverse_matrix) * vec3(m_in_normal.xy, 0.0));\n" \
  "  tangent_interp = normalize(m_upper3(modelview) * vec3(m_in_tangent.xy, 0.0));\n" \
  "  binormal_interp = cross(m_normalTs, tangent_interp);\n"                     \
  "  normal = m_turn_normal(modelview, vec3(0.0, 0.0, 1.0));\n"                  \
  "}\n"

// Takes a full vec3 normal per vertex and turns it into view space as the shading normal. It makes
// no tangent frame, because the matching pixel material reads no normal map.
#define WF_COLOR_VERT_MATERIAL                                                   \
  "LIT_LOCATION(1) ATTRIBUTE highp vec3 m_normal;\n"                             \
  WF_GLSL_PALETTE VITREL_LIT_GLSL_UPPER3 VITREL_LIT_GLSL_NORMAL_TURN                                            \
  "void m_vertex_main() {\n"                                                     \
  "  m_vColor = m_uSubKeycolors[m_building_palette_index(m_colorIndex)];\n"      \
  "  m_realZ = vertex_attrib.z;\n"                                               \
  "  normal = m_turn_normal(modelview, m_normal);\n"                             \
  "}\n"

// The focus colour over `origin` at model height z. `k_min`: floors below
// it take the bottom colour; `n_min`: fewer floors than it take the top
// colour.
#define WF_GLSL_FOCUS_UNIFORMS                                                   \
  "uniform mediump float m_g_alphaRatio;\n"                                      \
  "uniform highp float m_g_idx;\n"                                               \
  "uniform highp float m_g_height;\n"                                            \
  "uniform highp float m_g_ratio;\n"                                             \
  "uniform mediump vec4 m_g_topColor;\n"                                         \
  "uniform mediump vec4 m_g_bottomColor;\n"                                      \
  "uniform mediump vec4 m_g_stripeColor;\n"
// Later assignments win: gradient, top colour for few floors, stripes, then origin from n * h
// upwards. With h 3, n 5 and z 7, k is 2 and q is 1, so the colour lies 3 / 5 of the way from
// bottom to top; floor 4 gets the full top colour. With m_g_ratio 0.1 the last 0.3 of each floor
// is striped, and from z 15 on origin returns. An m_g_idx of 0 becomes 0.001, which leaves
// practically the whole wall in origin. The alpha of c is its weight over origin.
#define WF_GLSL_FOCUS(bottom_stripe)                                             \
  "vec4 m_focus(vec4 origin, highp float z, float k_min, float n_min) {\n"       \
  "  highp float n = max(m_g_idx, 0.001);\n"                                     \
  "  highp float h = max(m_g_height, 0.001);\n"                                  \
  "  highp float k = floor(z / h);\n"                                            \
  "  highp float q = z - k * h;\n"                                               \
  "  vec4 c = k < k_min ? m_g_bottomColor\n"                                     \
  "                     : m_g_bottomColor + (m_g_topColor - m_g_bottomColor) * (k + 1.0) / n;\n" \
  "  if (n < n_min) c = m_g_topColor;\n"                                         \
  "  if (h - q < h * m_g_ratio) c = m_g_stripeColor;\n"                          \
  bottom_stripe                                                                  \
  "  if (z >= n * h) c = origin;\n"                                              \
  "  return mix(c, origin, 1.0 - c.a);\n"                                        \
  "}\n"

// One picture spans ten floors: with m_g_height 3 and a wall 60 high, height 36 is floor 12, 12 /
// 10 leaves 0.2, and the flipped coordinate is 0.8. Where the texture is transparent the palette
// colour shows. k_min 0.5 gives floor 0 the plain bottom colour, n_min 1.5 gives a single floor
// the top colour. Only rgb is taken from m_focus, so the focus alpha steers the mix but not the
// final alpha. The macro argument adds a stripe at the foot of each focused floor.
#define WF_TEXTURED_FRAG_MATERIAL                                                \
  WF_GLSL_FOCUS_UNIFORMS                                                         \
  "uniform highp float m_g_botratio;\n"                                          \
  "uniform sampler2D m_g_texSampler;\n"                                          \
  "uniform sampler2D m_g_normalSampler;\n"                                       \
  "VARYING mediump vec4 m_vColor;\n"                                             \
  "VARYING highp float m_realZ;\n"                                               \
  WF_TEXTURED_VARYINGS                                                           \
  WF_GLSL_FOCUS("  if (q < h * m_g_botratio) c = m_g_stripeColor;\n")            \
  "vec3 m_normal;\n"                                                             \
  "void m_fragment_main() {\n"                                                   \
  "  highp float floors = m_vTotalHeight / max(m_g_height, 0.001);\n"            \
  "  highp vec2 p = vec2(m_outNormalTex.x, 1.0 - fract(m_outNormalTex.y * floors / 10.0));\n" \
  "  vec4 t = texture2D(m_g_texSampler, p);\n"                                   \
  "  vec4 origin = vec4(t.a * t.rgb + (1.0 - t.a) * m_vColor.rgb, m_vColor.a);\n" \
  "  albedo = m_focus(origin, m_realZ, 0.5, 1.5).rgb;\n"                         \
  "  alpha = m_vColor.a * m_g_alphaRatio;\n"                                     \
  "  vec3 m = texture2D(m_g_normalSampler, p).rgb * 2.0 - 1.0;\n"                \
  "  mat3 tbn = mat3(normalize(tangent_interp), normalize(binormal_interp), m_normalTs);\n" \
  "  m_normal = normalize(tbn * normalize(m));\n"                                \
  "}\n"
// Here the alpha of m_focus counts: a focus alpha of 0.5 over an opaque origin gives 0.5 * 0.5 +
// 0.5 * 1.0 = 0.75, then times m_g_alphaRatio. The empty argument leaves out the foot stripe and
// with it m_g_botratio, which this text does not declare. For whole floor counts the limits act
// like 0.5 and 1.5 above; an m_g_idx of 1.2 takes the gradient here but the top colour there.
#define WF_COLOR_FRAG_MATERIAL                                                   \
  WF_GLSL_FOCUS_UNIFORMS                                                         \
  "VARYING mediump vec4 m_vColor;\n"                                             \
  "VARYING highp float m_realZ;\n"                                               \
  WF_GLSL_FOCUS("")                                                              \
  "void m_fragment_main() {\n"                                                   \
  "  vec4 f = m_focus(m_vColor, m_realZ, 0.0001, 1.0001);\n"                     \
  "  albedo = f.rgb;\n"                                                          \
  "  alpha = f.a * m_g_alphaRatio;\n"                                            \
  "}\n"

// Used for all three vertex texts, since both vertex materials write `normal` already turned by
// modelview.
#define WF_VIEW_NORMAL "#define LIT_MATERIAL_VIEW_NORMAL\n"
// Only the fake-light pair fades away; this goes with kLitPassFakeFade below.
#define WF_F_OPTIONS "#define LIT_FADE_AWAY\n"
// Has no LIT_FADE_AWAY, in step with kLitPassPS below.
#define WF_L_OPTIONS "#define LIT_PASS_LIGHTPS\n"
// Given to the textured pixel texts, whose material computes m_normal; the plain one has no such
// variable and goes without.
#define WF_NORMAL_MAP "#define LIT_MATERIAL_NORMAL\n"

// The same two textured materials go through the fake-light and the default-light macro, so an
// edit to either changes both techniques. The fake pair uses a Text2 and a Text3 per stage, the
// lit pairs a Text3 only.
VITREL_LIT_F_PAIR_TEXTS(kWfFake, WF_F_OPTIONS WF_VIEW_NORMAL, WF_TEXTURED_VERT_MATERIAL, WF_F_OPTIONS WF_NORMAL_MAP, WF_TEXTURED_FRAG_MATERIAL)
VITREL_LIT_L_PAIR_TEXTS(kWfLit, WF_L_OPTIONS WF_VIEW_NORMAL, WF_TEXTURED_VERT_MATERIAL, WF_L_OPTIONS WF_NORMAL_MAP, WF_TEXTURED_FRAG_MATERIAL)
VITREL_LIT_L_PAIR_TEXTS(kWfColor, WF_L_OPTIONS WF_VIEW_NORMAL, WF_COLOR_VERT_MATERIAL, WF_L_OPTIONS, WF_COLOR_FRAG_MATERIAL)

constexpr auto kWfTexturedAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec2("m_in_normal"), AttributeFloat("m_colorIndex"), AttributeVec2("m_texcoord"),
    AttributeVec3("m_in_tangent")
});
// The palette index stays at location 2, as in the textured table, because both materials take its
// declaration from WF_GLSL_PALETTE.
constexpr auto kWfColorAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec3("m_normal"), AttributeFloat("m_colorIndex")
});
// Each array of five vec4 takes 80 bytes, so m_g_wall_tex_height is at 160. It has to stay last:
// the plain colour stage takes only the first two members.
constexpr auto kWfVertMembers = LayOutStd140({
    UniformVec4("m_uSubKeycolors", 5), UniformVec4("m_uSubKeyBloomcolors", 5), UniformFloat("m_g_wall_tex_height")
});
// The four floats fill bytes 0 to 15, the colours start at 16, 32 and 48, and m_g_botratio is at
// 64. It stays last so that First(7) drops it for the plain colour stage.
constexpr auto kWfFragMembers = LayOutStd140({
    UniformFloat("m_g_alphaRatio"), UniformFloat("m_g_idx"), UniformFloat("m_g_height"), UniformFloat("m_g_ratio"),
    UniformVec4("m_g_topColor"), UniformVec4("m_g_bottomColor"), UniformVec4("m_g_stripeColor"),
    UniformFloat("m_g_botratio")
});
// Both textures are read at the same coordinate, so the normal map has to be laid out like the
// colour picture.
const GeneratedTextureSlot kWfTextures[] = {{"m_g_texSampler", 0}, {"m_g_normalSampler", 1}};

// 144 is 64 bytes of fake-light varyings plus 80 of the material's own: 20 for colour and height,
// 60 for WF_TEXTURED_VARYINGS.
constexpr StagePair kWfFake = StagePairOf(LIT_STAGE_PAIR_NAMES("BUILD_WALL_TEXTUREFOCUS", "F_FAKE_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS"), kLitPassFakeFade, {144, kWfTexturedAttributes, kWfVertMembers, OwnTextures(kWfTextures), kWfFragMembers, kWfFakeVertText2, kWfFakeVertText3, kWfFakeFragText2, kWfFakeFragText3});
// The same 80 bytes on top of 88 for the default light, which is 92 when fade-away is on.
constexpr StagePair kWfLitTextured = StagePairOf(LIT_STAGE_PAIR_NAMES("BUILD_WALL_TEXTUREFOCUS", "L_PASSLIGHTPS"), kLitPassPS, {168, kWfTexturedAttributes, kWfVertMembers, OwnTextures(kWfTextures), kWfFragMembers, STAGE_PAIR_TEXTS3(kWfLitVert, kWfLitFrag)});
// 88 bytes plus 20 for m_vColor and m_realZ. The shortened member lists match the uniforms that
// the plain GLSL declares.
constexpr StagePair kWfColor = StagePairOf(LIT_STAGE_PAIR_NAMES("BUILD_WALL_COLORFOCUS", "L_PASSLIGHTPS"), kLitPassPS, {108, kWfColorAttributes, kWfVertMembers.First(2), kGeneratedNoTextures, kWfFragMembers.First(7), STAGE_PAIR_TEXTS3(kWfColorVert, kWfColorFrag)});

}  // namespace

// fract already keeps the vertical coordinate within one picture; repeat addressing makes a filter
// that reaches over the edge read the opposite edge, so stacked pictures join.
constexpr RendererTechniqueDesc kBuildWallTextureFocusPassLightPSTechnique = PairTechnique("TECH_BUILD_WALL_TEXTURE_FOCUS_PASSLIGHTPS", kWfFake, kSamplerPresetMipmapRepeat, kPresetNone, kPresetNone, kPresetNone);
// Shares materials, tables and sampler with the technique above; light framework, options and
// varying size differ.
constexpr RendererTechniqueDesc kBuildWallTextureLightFocusPassLightPSTechnique = PairTechnique("TECH_BUILD_WALL_TEXTURE_LIGHT_FOCUS_PASSLIGHTPS", kWfLitTextured, kSamplerPresetMipmapRepeat, kPresetNone, kPresetNone, kPresetNone);
// Needs no sampler preset, because the wall colour comes from the palette and the focus uniforms
// alone.
constexpr RendererTechniqueDesc kBulidWallFocusPassLightPSTechnique = PairTechnique("TECH_BULID_WALL_FOCUS_PASSLIGHTPS", kWfColor, kPresetNone, kPresetNone, kPresetNone, kPresetNone);
// clang-format on

}  // namespace vitrel
