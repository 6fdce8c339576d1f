/*
 * Builds techniques that colour models with a vertical gradient plus two scrolling textures, and
 * one that draws a soft disc on the ground. Each material is a piece of GLSL with an m_vertex_main
 * and an m_fragment_main, which the lit stage macros wrap into full shader texts under a set of
 * #define switches. The vertex hook may change vertex and normal and writes the varyings; the
 * fragment hook fills albedo, alpha and, in the light versions, emission. Stage pairs then join
 * texts, attributes, uniform tables and pass features, and the technique records add the fixed
 * render states.
 */
#include "techniques/models/tech_highlight_model.h"

#include "render/system/render_state_presets.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/surfaces/tech_color_batch.h"
#include "techniques/technique_records.h"

namespace vitrel {

// clang-format off
namespace {

// Height as a share of the full height, 0 at z = 0. It is not clamped: z 12 on a height of 10
// gives 1.2, and mix then runs past the top colour. Both stages take the declaration from here, so
// type and precision cannot drift apart.
#define HM_VARYING "VARYING highp float m_g_vertical_percentage;\n"
// Location 1 follows from the attribute lists below, where the normal comes second after
// kVertexAttribRow.
#define HM_NORMAL_ATTRIBUTE "LIT_LOCATION(1) ATTRIBUTE highp vec3 m_normal;\n"

#define HM_MESH_VERT_MATERIAL                                                    \
  HM_NORMAL_ATTRIBUTE HM_VARYING VITREL_LIT_GLSL_NORMAL_TURN                             \
  "uniform highp float m_g_total_height;\n"                                      \
  "void m_vertex_main() {\n"                                                     \
  "  m_g_vertical_percentage = abs((world_transform * vertex).z) / max(abs(m_g_total_height), 0.001);\n" \
  "#ifdef LIT_MATERIAL_VIEW_NORMAL\n"                                            \
  "  normal = m_turn_normal(modelview, m_normal);\n"                             \
  "#else\n"                                                                      \
  "  normal = m_normal;\n"                                                       \
  "#endif\n"                                                                     \
  "}\n"
// The share must be taken before vertex.z is rewritten: the gradient then follows the original
// height even when the model is flattened or reduced. Height comes per vertex here, so models of
// different heights can share a draw; z 30 with m_height 40 gives 0.75.
#define HM_VECTOR_VERT_MATERIAL                                                  \
  HM_NORMAL_ATTRIBUTE HM_VARYING VITREL_LIT_GLSL_NORMAL_TURN                             \
  "LIT_LOCATION(2) ATTRIBUTE highp float m_height;\n"                            \
  VITREL_CB_GLSL_FLATTEN_2D                                                      \
  VITREL_CB_GLSL_REDUCE_HEIGHT                                                   \
  "void m_vertex_main() {\n"                                                     \
  "  m_g_vertical_percentage = abs(vertex.z) / max(abs(m_height), 0.001);\n"     \
  "  vertex.z = m_flatten_2d(vertex.z * m_calc_reduce_scale(vertex.z));\n"       \
  "  normal = m_turn_normal(modelview, m_normal);\n"                             \
  "}\n"

// The highlight surface; `bottom` and `top` name the gradient colours.
#define HM_FRAG_MATERIAL(bottom, top, surface)                                   \
  "uniform mediump vec4 " bottom ";\n"                                           \
  "uniform mediump vec4 " top ";\n"                                              \
  "uniform mediump vec4 m_g_emissionColor;\n"                                    \
  "uniform highp vec4 m_g_param0;\n"                                             \
  "uniform highp vec4 m_g_param1;\n"                                             \
  "uniform highp vec4 m_g_param2;\n"                                             \
  "uniform sampler2D m_g_texSampler1;\n"                                         \
  "uniform sampler2D m_g_texSampler2;\n"                                         \
  HM_VARYING                                                                     \
  "void m_fragment_main() {\n"                                                   \
  "  highp float h = m_g_vertical_percentage;\n"                                 \
  "  vec4 g = mix(" bottom ", " top ", h);\n"                                    \
  "  highp vec2 uv1 = vec2(0.5, h * m_g_param0.x) + m_g_param2.x * m_g_param1.xy;\n" \
  "  highp vec2 uv2 = vec2(0.5, h * m_g_param0.y) + m_g_param2.x * m_g_param1.zw;\n" \
  "  vec4 e = g * m_g_param2.y + texture2D(m_g_texSampler1, uv1) * texture2D(m_g_texSampler2, uv2) * m_g_emissionColor;\n" \
  surface                                                                        \
  "}\n"
// The combined colour is the final one, so the textures also change the opacity. With gradient
// alpha 0.8, m_g_param2.y 0.5 and a texture-emission product of 0.25, alpha becomes 0.65.
#define HM_F_SURFACE "  albedo = e.rgb;\n  alpha = e.a;\n"
// Only the gradient goes into albedo; the combined colour is given out as emission. Alpha stays
// that of the gradient, 0.8 in the same case, whatever the textures hold.
#define HM_L_SURFACE "  albedo = g.rgb;\n  alpha = g.a;\n  emission = e.rgb;\n"
// The colour names are string literals, because they are pasted between the other pieces of the
// GLSL text.
#define HM_F_FRAG HM_FRAG_MATERIAL("m_g_bottomColor", "m_g_topColor", HM_F_SURFACE)
#define HM_L_MESH_FRAG HM_FRAG_MATERIAL("m_g_bottomColor", "m_g_topColor", HM_L_SURFACE)
// This variant has its own uniform names for the two colours, so it needs kHmVectorLFragMembers
// and not the table of the other vector pair.
#define HM_L_VECTOR_FRAG HM_FRAG_MATERIAL("m_g_color_bottom", "m_g_color_top", HM_L_SURFACE)

// Passes on the position on the ground plane, in the space m_g_modelMatrix maps to; m_m_pos has to
// be given in that same space. The vertex itself is left unchanged.
#define HM_GROUND_VERT_MATERIAL                                                  \
  "uniform highp mat4 m_g_modelMatrix;\n"                                        \
  "VARYING highp vec2 m_vpos;\n"                                                 \
  "void m_vertex_main() {\n"                                                     \
  "  m_vpos = (m_g_modelMatrix * vertex).xy;\n"                                  \
  "}\n"
// Distance is measured in radii and anything beyond 1 is discarded. With radius 10, m_m_innerScale
// 0.5 and a point 7.5 away, d is 0.75 and the falloff 0.5; m_m_alpha lifts it, the colour's alpha
// caps it, and m_m_blendAlpha shifts the result, with 0 as the floor. m_m_innerScale must stay
// below 1, as smoothstep is undefined when its edges meet or cross.
#define HM_GROUND_FRAG_MATERIAL                                                  \
  "uniform highp float m_m_innerScale;\n"                                        \
  "uniform highp float m_m_curRadius;\n"                                         \
  "uniform mediump vec4 m_m_color;\n"                                            \
  "uniform highp vec2 m_m_pos;\n"                                                \
  "uniform mediump float m_m_alpha;\n"                                           \
  "uniform mediump float m_m_blendAlpha;\n"                                      \
  "VARYING highp vec2 m_vpos;\n"                                                 \
  "void m_fragment_main() {\n"                                                   \
  "  highp float d = distance(m_vpos, m_m_pos) / max(m_m_curRadius, 0.001);\n"   \
  "  if (d > 1.0) discard;\n"                                                    \
  "  float a = 1.0 - smoothstep(m_m_innerScale, 1.0, d) + m_m_alpha;\n"          \
  "  a = min(a, m_m_color.a);\n"                                                 \
  "  albedo = m_m_color.rgb;\n"                                                  \
  "  alpha = max(0.0, a + m_m_blendAlpha);\n"                                    \
  "}\n"

#define HM_FADE "#define LIT_FADE_AWAY\n"
#define HM_UNLIT "#define LIT_UNLIT\n"
// Read by HM_MESH_VERT_MATERIAL; the vector material turns its normal with or without it.
#define HM_VIEW_NORMAL "#define LIT_MATERIAL_VIEW_NORMAL\n"
#define HM_PS "#define LIT_PASS_LIGHTPS\n"

// Arguments go in pairs, switches then material, first for the vertex and then for the fragment
// stage. The first argument is the prefix of the text arrays that the stage pairs below refer to,
// such as kHmMeshFVertText2.
VITREL_LIT_F_PAIR_TEXTS(kHmMeshF, HM_FADE, HM_MESH_VERT_MATERIAL, HM_FADE HM_UNLIT, HM_F_FRAG)
VITREL_LIT_F_PAIR_TEXTS(kHmVectorF, HM_FADE HM_VIEW_NORMAL, HM_VECTOR_VERT_MATERIAL, HM_FADE, HM_F_FRAG)
VITREL_LIT_L_PAIR_TEXTS(kHmMeshL, HM_PS HM_FADE HM_VIEW_NORMAL, HM_MESH_VERT_MATERIAL, HM_PS HM_FADE, HM_L_MESH_FRAG)
VITREL_LIT_L_PAIR_TEXTS(kHmVectorL, HM_PS HM_FADE HM_VIEW_NORMAL, HM_VECTOR_VERT_MATERIAL, HM_PS HM_FADE, HM_L_VECTOR_FRAG)
VITREL_LIT_L_PAIR_TEXTS(kHmGround, HM_PS, HM_GROUND_VERT_MATERIAL, HM_PS, HM_GROUND_FRAG_MATERIAL)

constexpr auto kHmMeshAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec3("m_normal", kAttributeUsageNormal)
});
// m_height has to stay third, since the shader binds it to location 2.
constexpr auto kHmVectorAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec3("m_normal", kAttributeUsageNormal),
    AttributeFloat("m_height", kAttributeUsageTexcoord)
});
constexpr auto kHmMeshVertMembers = LayOutStd140({UniformFloat("m_g_total_height")});
// Feeds the flattening and height reduction of the vector material. There is no total height here
// because this material reads it from the m_height attribute.
constexpr auto kHmVectorVertMembers = LayOutStd140({
    UniformFloat("m_g_build_scale"), UniformFloat("m_g_2d_height"), UniformVec4("m_reduce_heights"),
    UniformVec4("m_reduce_scales")
});
constexpr auto kHmGroundVertMembers = LayOutStd140({UniformMat4("m_g_modelMatrix")});
// m_g_param0.xy stretch the height along each texture, m_g_param1 holds two scroll directions and
// m_g_param2.x the common scroll amount; m_g_param2.y weighs the gradient. For h 0.5, stretch 2,
// direction (0, 0.1) and amount 3, the first look-up lands at (0.5, 1.3).
#define HM_FRAG_TAIL \
  UniformVec4("m_g_emissionColor"), UniformVec4("m_g_param0"), UniformVec4("m_g_param1"), \
      UniformVec4("m_g_param2")
constexpr auto kHmMeshFragMembers = LayOutStd140({
    UniformVec4("m_g_bottomColor"), UniformVec4("m_g_topColor"), HM_FRAG_TAIL
});
// The top colour comes first here, at offset 0, while the mesh table starts with the bottom
// colour. Data laid out for one table would swap the colours in the other.
constexpr auto kHmVectorFFragMembers = LayOutStd140({
    UniformVec4("m_g_topColor"), UniformVec4("m_g_bottomColor"), HM_FRAG_TAIL
});
constexpr auto kHmVectorLFragMembers = LayOutStd140({
    UniformVec4("m_g_color_top"), UniformVec4("m_g_color_bottom"), HM_FRAG_TAIL
});
// By std140 the colour moves up to offset 16, and m_m_pos, m_m_alpha and m_m_blendAlpha share the
// 16 bytes from 32.
constexpr auto kHmGroundFragMembers = LayOutStd140({
    UniformFloat("m_m_innerScale"), UniformFloat("m_m_curRadius"), UniformVec4("m_m_color"), UniformVec2("m_m_pos"),
    UniformFloat("m_m_alpha"), UniformFloat("m_m_blendAlpha")
});
const GeneratedTextureSlot kHmTextures[] = {{"m_g_texSampler1", 0}, {"m_g_texSampler2", 1}};
// One preset for each row of kHmTextures, in the same order. The technique receives a bare pointer
// without a length, so both lists have to grow together.
const int32_t kHmLinearSamplers[] = {kSamplerPresetLinearClamp, kSamplerPresetLinearClamp};

// The only pair whose fragment stage is built with LIT_UNLIT, so its colour is the gradient and
// texture mix itself.
constexpr StagePair kHmMeshF = StagePairOf(LIT_STAGE_PAIR_NAMES("HIGHLIGHT_MODEL_MESH", "F_FAKE_EFFECT_FADE_AWAY_UNLIT_PASSLIGHTPS"), kLitPassFakeFade, {68, kHmMeshAttributes, kHmMeshVertMembers, OwnTextures(kHmTextures), kHmMeshFragMembers, kHmMeshFVertText2, kHmMeshFVertText3, kHmMeshFFragText2, kHmMeshFFragText3});
constexpr StagePair kHmVectorF = StagePairOf(LIT_STAGE_PAIR_NAMES("HIGHLIGHT_MODEL_VECTOR", "F_FAKE_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS"), kLitPassFakeFade, {68, kHmVectorAttributes, kHmVectorVertMembers, OwnTextures(kHmTextures), kHmVectorFFragMembers, kHmVectorFVertText2, kHmVectorFVertText3, kHmVectorFFragText2, kHmVectorFFragText3});
// Shares attributes and both uniform tables with kHmMeshF, as the two are built from the same
// vertex material and the same fragment uniforms; changing a table affects both.
constexpr StagePair kHmMeshL = StagePairOf(LIT_STAGE_PAIR_NAMES("HIGHLIGHT_MODEL_MESH_LIGHT", "L_DEFAULT_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS"), kLitPassPSFade, {96, kHmMeshAttributes, kHmMeshVertMembers, OwnTextures(kHmTextures), kHmMeshFragMembers, STAGE_PAIR_TEXTS3(kHmMeshLVert, kHmMeshLFrag)});
constexpr StagePair kHmVectorL = StagePairOf(LIT_STAGE_PAIR_NAMES("HIGHLIGHT_MODEL_VECTOR_LIGHT", "L_DEFAULT_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS"), kLitPassPSFade, {96, kHmVectorAttributes, kHmVectorVertMembers, OwnTextures(kHmTextures), kHmVectorLFragMembers, STAGE_PAIR_TEXTS3(kHmVectorLVert, kHmVectorLFrag)});
// The disc is computed from position alone, hence no textures and only the base vertex attributes.
// It is also the one pair here without the fade switch.
constexpr StagePair kHmGround = StagePairOf(LIT_STAGE_PAIR_NAMES("HIGHLIGHT_GROUND", "L_PASSLIGHTPS"), kLitPassPS, {96, kVertexAttribAttributes, kHmGroundVertMembers, kGeneratedNoTextures, kHmGroundFragMembers, STAGE_PAIR_TEXTS3(kHmGroundVert, kHmGroundFrag)});
}  // namespace

// The only record here that names its own depth and rasterizer presets: it tests less-equal,
// writes depth and culls back faces.
constexpr RendererTechniqueDesc kHighlightModelMeshPassLightPSTechnique = PairTechnique("TECH_HIGHLIGHT_MODEL_MESH_PASSLIGHTPS", kHmMeshF, kSamplerPresetMipmapRepeat, kPresetNone, kDepthPresetLessEqualWrite, kRasterizerPresetCullBack);
// Its two textures take different samplers.
const RendererTechniqueDesc kHighlightModelMeshLightPassLightPSTechnique = {
    "TECH_HIGHLIGHT_MODEL_MESH_LIGHT_PASSLIGHTPS", &kHmMeshL.vertex, &kHmMeshL.pixel, kHmMeshL.features, kPresetNone,
    nullptr, kPresetNone, kPresetNone, kPresetNone, nullptr, kPresetNone, nullptr, kHmLinearSamplers};
constexpr RendererTechniqueDesc kHighlightModelVectorPassLightPSTechnique = PairTechnique("TECH_HIGHLIGHT_MODEL_VECTOR_PASSLIGHTPS", kHmVectorF, kSamplerPresetMipmapRepeat, kPresetNone, kPresetNone, kPresetNone);
constexpr RendererTechniqueDesc kHighlightModelVectorLightPassLightPSTechnique = PairTechnique("TECH_HIGHLIGHT_MODEL_VECTOR_LIGHT_PASSLIGHTPS", kHmVectorL, kSamplerPresetMipmapRepeat, kPresetNone, kPresetNone, kPresetNone);
// No sampler preset, because the ground pair binds no textures.
constexpr RendererTechniqueDesc kHightGroundPassLightPSTechnique = PairTechnique("TECH_HIGHT_GROUND_PASSLIGHTPS", kHmGround, kPresetNone, kPresetNone, kPresetNone, kPresetNone);
// clang-format on

}  // namespace vitrel
