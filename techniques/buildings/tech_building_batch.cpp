/*
 * Assembles the GLSL texts and the constant stage and technique records that draw textured
 * building walls with fake light, unlit, lit, with a cube reflection, and in the depth pre-pass
 * and shadow pass. One vertex material, switched by the BB_ options, serves all of them, while the
 * colour passes choose between a facade and a reflection pixel body. String macros are joined at
 * compile time into named texts, stage records tie the texts to attribute, uniform and texture
 * tables, and techniques tie the stages together. The tables must agree with what the texts
 * declare under the chosen options, so a change to one side usually needs the other changed too.
 */
#include "techniques/buildings/tech_building_batch.h"

#include "render/system/render_state_presets.h"
#include "techniques/lane_road/lane_road_lit_passes.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/surfaces/tech_color_batch.h"
#include "techniques/technique_records.h"

namespace vitrel {

// clang-format off
namespace {

// Both stages of the fake-light pair take their value from here, so the vertex and the pixel
// record cannot drift apart.
constexpr int32_t kBbFakeStageValue = 160;
// Shared by the lit colour pair and by the pre-pass and shadow stages, which all use the same
// vertex layout and the same pixel uniform table. The unlit and reflection pairs carry values of
// their own.
constexpr int32_t kBbLitStageValue = 212;

// --- vertex material -------------------------------------------------------------------------
// Options: BB_TANGENT (the tangent frame), BB_LIT (bloom colour, m_normalTs
// and the reflection height), BB_REFLECTION (eye position and normal for
// the cube reflection).
#define BB_GLSL_VARYINGS                                                         \
  "VARYING mediump vec4 m_vColor;\n"                                             \
  "VARYING highp vec3 m_outTexcoord;\n"                                          \
  "VARYING highp vec4 m_outTexcoordRepeated;\n"                                  \
  "#ifdef BB_LIT\n"                                                              \
  "VARYING mediump vec4 m_vColorBloom;\n"                                        \
  "VARYING highp vec3 m_normalTs;\n"                                             \
  "#endif\n"                                                                     \
  "#ifdef BB_TANGENT\n"                                                          \
  "VARYING highp vec3 tangent_interp;\n"                                         \
  "VARYING highp vec3 binormal_interp;\n"                                        \
  "#endif\n"                                                                     \
  "#ifdef BB_REFLECTION\n"                                                       \
  "VARYING highp vec3 m_positionV;\n"                                            \
  "VARYING highp vec3 m_normalV;\n"                                              \
  "#endif\n"

// The palette height snippet must stay ahead of the uses of index, z0 and z1. The normal takes its
// z from m_g_normalZ; the attribute's own z travels in m_outTexcoordRepeated as the wall length.
// When the tangent is parallel to the normal, their cross product is zero and cannot be
// normalized, so a fixed binormal replaces it. The reflection height is scaled by z1 / z0: with z0
// = 20, z1 = 10 and m_texcoord.y = 40 the top point lies at 40 * 0.5 = 20. A z0 near zero gives
// ratio 0 instead of a division by zero.
#define BB_VERT_MATERIAL                                                         \
  "LIT_LOCATION(1) ATTRIBUTE highp vec3 m_normal;\n"                             \
  "LIT_LOCATION(2) ATTRIBUTE highp float m_colorIndex;\n"                        \
  "LIT_LOCATION(3) ATTRIBUTE highp vec2 m_texcoord;\n"                           \
  "#ifdef BB_TANGENT\n"                                                          \
  "LIT_LOCATION(4) ATTRIBUTE highp vec2 m_tangent;\n"                            \
  "#endif\n"                                                                     \
  VITREL_CB_GLSL_PALETTE_INDEX                                                   \
  VITREL_CB_GLSL_BUILDING_PALETTE                                                \
  "uniform int m_is3dView;\n"                                                    \
  "uniform highp mat4 m_g_normalRTS;\n"                                          \
  "uniform highp float m_g_normalZ;\n"                                           \
  VITREL_CB_GLSL_REDUCE_HEIGHT                                                   \
  VITREL_CB_GLSL_FLATTEN_2D                                                      \
  VITREL_CB_GLSL_FAR_FADE_VERT                                                   \
  "VARYING highp vec3 m_far_fade_alpha;\n"                                       \
  "VARYING highp vec4 m_far_fade_clip_range;\n"                                  \
  BB_GLSL_VARYINGS                                                               \
  VITREL_LIT_GLSL_UPPER3                                                         \
  "void m_vertex_main() {\n"                                                     \
  "  highp vec4 world = world_transform * vertex;\n"                             \
  "  m_far_fade_alpha = m_calc_far_fade_alpha(world.xyz);\n"                     \
  VITREL_CB_GLSL_PALETTE_HEIGHT                                                  \
  "  m_outTexcoord = vec3(m_texcoord.x, z1, step(1.0, z1));\n"                   \
  "  m_outTexcoordRepeated = vec4(m_texcoord.x, m_texcoord.y, m_normal.z, z1);\n" \
  "  highp vec3 n = vec3(m_normal.xy, m_g_normalZ);\n"                           \
  "  if (m_is3dView > 0) normal = normalize(m_upper3(m_g_normalRTS) * n);\n"     \
  "  else normal = normalize((camera_inverse_matrix * vec4(n, 0.0)).xyz);\n"     \
  "#ifdef BB_TANGENT\n"                                                          \
  "  highp vec3 t = normalize(m_upper3(modelview) * vec3(m_tangent.xy, 0.0));\n" \
  "  highp vec3 b = cross(normal, t);\n"                                         \
  "  tangent_interp = t;\n"                                                      \
  "  binormal_interp = length(b) > 0.0001 ? b / length(b) : vec3(0.0, 1.0, 0.0);\n" \
  "#endif\n"                                                                     \
  "#ifdef BB_LIT\n"                                                              \
  "  m_vColorBloom = m_uSubKeyBloomcolors[index];\n"                             \
  "  m_normalTs = normal;\n"                                                     \
  "  highp float ratio = z0 > 0.00001 ? z1 / z0 : 0.0;\n"                        \
  "  highp float h = world.z * ratio;\n"                                         \
  "  if (m_texcoord.y > 0.1) {\n"                                                \
  "    highp vec4 top = world_transform * vec4(vertex.xy, m_texcoord.y * ratio, 1.0);\n" \
  "    highp vec4 foot = world_transform * vec4(vertex.xy, 0.0, 1.0);\n"         \
  "    h = top.z / top.w - foot.z / foot.w;\n"                                   \
  "  }\n"                                                                        \
  "  if (m_is3dView > 0) plane_reflection_primitive_height = h;\n"               \
  "#endif\n"                                                                     \
  "#ifdef BB_REFLECTION\n"                                                       \
  "  highp vec4 e = modelview * vertex;\n"                                       \
  "  m_positionV = e.xyz / e.w;\n"                                               \
  "  m_normalV = normal;\n"                                                      \
  "#endif\n"                                                                     \
  "}\n"

// --- pixel material --------------------------------------------------------------------------

// Facade coordinates of R = (along the wall, building height, wall length,
// final height): whole pictures along the wall, whole rows up it.
#define BB_GLSL_FACADE_UV                                                        \
  "highp vec2 m_GetRepeatedUVSeamLessNearLower(highp vec4 r) {\n"                \
  "  highp float n = max(floor(r.z / 400.0 + 0.5), 1.0);\n"                      \
  "  highp float u = fract(r.x / max(r.z / n, 0.001));\n"                        \
  "  highp float rows = max(floor(r.y / 40.0 + 0.5), 1.0);\n"                    \
  "  highp float picture = max(r.y / (rows / 10.0), 0.001);\n"                   \
  "  return vec2(u, fract(r.w / picture));\n"                                    \
  "}\n"

// Shared by both pixel bodies. In the facade function a wall 1000 long gets floor(2.5 + 0.5) = 3
// pictures, so a point at 500 has u = fract(1.5) = 0.5. A height of 100 gets 3 rows, and as a
// picture holds ten rows it spans 100 / 0.3 = 333.3, which puts final height 50 at v = 0.15. Short
// walls still get one picture and one row, and the 0.001 floors prevent division by zero. m_normal
// is a plain global here that the body must write; in the vertex material the same name is an
// attribute.
#define BB_FRAG_COMMON                                                           \
  "uniform mediump float m_g_alphaRatio;\n"                                      \
  "uniform mediump float m_g_useEmissiveChannel;\n"                              \
  "uniform sampler2D m_g_texSampler;\n"                                          \
  VITREL_CB_GLSL_FAR_FADE_FRAG                                                   \
  BB_GLSL_VARYINGS                                                               \
  BB_GLSL_FACADE_UV                                                              \
  "vec3 m_normal;\n"

// The strip covers the wall colour by its alpha, and the wall picture is blended in by the far
// fade's second component, so it can vanish with distance. Rim and specular terms are skipped when
// their colours are zero. Their view direction is kept from pointing down or steeper than 0.75 of
// its horizontal length: (0.6, 0, 0.8) becomes (0.6, 0, 0.45) before it is normalized again. The
// normal map stores only x and y; z is rebuilt from unit length, and max keeps the root valid when
// a large m_g_normalIntersity pushes xy beyond length 1.
#define BB_FACADE_FRAG_MATERIAL                                                  \
  BB_FRAG_COMMON                                                                 \
  "uniform mediump float m_g_useWallColorTex;\n"                                 \
  "uniform mediump float m_g_useNormalMap;\n"                                    \
  "uniform mediump float m_g_normalIntersity;\n"                                 \
  "uniform sampler2D m_g_texSampler2;\n"                                         \
  "uniform sampler2D m_g_normalSampler;\n"                                       \
  "#ifdef BB_LIT\n"                                                              \
  "uniform mediump vec4 m_u_rimColor;\n"                                         \
  "uniform mediump float m_u_rimPower;\n"                                        \
  "uniform mediump float m_u_rimStrength;\n"                                     \
  "uniform mediump vec4 m_u_specColor;\n"                                        \
  "uniform mediump float m_u_specStrength;\n"                                    \
  "#endif\n"                                                                     \
  "void m_fragment_main() {\n"                                                   \
  "  highp vec2 uv = m_GetRepeatedUVSeamLessNearLower(m_outTexcoordRepeated);\n" \
  "  vec4 strip = texture2D(m_g_texSampler, vec2(uv.x, m_outTexcoord.z));\n"     \
  "  vec4 base = m_vColor;\n"                                                    \
  "  vec3 rgb = mix(base.rgb, strip.rgb, strip.a);\n"                            \
  "  if (m_g_useWallColorTex > 0.5) {\n"                                         \
  "    vec3 near = mix(texture2D(m_g_texSampler2, uv).rgb, strip.rgb, strip.a);\n" \
  "    float k = m_far_fade_clamp(m_far_fade_alpha.y, m_far_fade_clip_range.z, m_far_fade_clip_range.w);\n" \
  "    rgb = mix(rgb, near, k);\n"                                               \
  "  }\n"                                                                        \
  "#ifdef BB_LIT\n"                                                              \
  "  bool rim_on = m_u_rimStrength > 0.0 && any(notEqual(m_u_rimColor.rgb, vec3(0.0)));\n" \
  "  if (rim_on || any(notEqual(m_u_specColor.rgb, vec3(0.0)))) {\n"            \
  "    highp vec3 view = -normalize(vertex_interp);\n"                           \
  "    highp vec3 d = normalize((camera_matrix * vec4(view, 0.0)).xyz);\n"       \
  "    d.z = clamp(d.z, 0.0, 0.75 * length(d.xy));\n"                            \
  "    highp vec3 nw = (camera_matrix * vec4(m_normalTs, 0.0)).xyz;\n"           \
  "    float f = max(1.0 - dot(normalize(nw), normalize(d)), 0.0);\n"            \
  "    if (rim_on) rgb += clamp(m_u_rimStrength * pow(f, m_u_rimPower), 0.0, 100.0) * m_u_rimColor.rgb;\n" \
  "    rgb += clamp(1.0 - m_u_specStrength * f, 0.0, 1.0) * m_u_specColor.rgb;\n" \
  "  }\n"                                                                        \
  "#endif\n"                                                                     \
  "  vec4 c = m_apply_far_fade_alpha(rgb, base.a);\n"                            \
  "  albedo = c.rgb;\n"                                                          \
  "  alpha = c.a * m_g_alphaRatio;\n"                                            \
  "#ifdef BB_LIT\n"                                                              \
  "  emission = m_g_useEmissiveChannel > 0.5 ? c.rgb : m_vColorBloom.rgb;\n"     \
  "  alpha_scissor = 0.01;\n"                                                    \
  "#else\n"                                                                      \
  "  emission = m_g_useEmissiveChannel > 0.5 ? c.rgb : vec3(0.0);\n"             \
  "#endif\n"                                                                     \
  "  vec3 n = normalize(normal_interp);\n"                                       \
  "  if (m_g_useNormalMap > 0.5) {\n"                                            \
  "    vec2 xy = texture2D(m_g_normalSampler, uv).xy * m_g_normalIntersity * 2.0 - 1.0;\n" \
  "    float z = sqrt(max(0.0, 1.0 - dot(xy, xy)));\n"                           \
  "    n = normalize(normalize(tangent_interp) * xy.x + normalize(binormal_interp) * xy.y + n * z);\n" \
  "  }\n"                                                                        \
  "  m_normal = n;\n"                                                            \
  "}\n"

// The view ray is mirrored at the view-space normal and turned by m_g_iblMatrix with w = 0, so
// only the direction part of the matrix counts. Roughness is used directly as the mip level of the
// cube. The exponent 0.454545 is 1 / 2.2, a gamma encoding: radiance 0.5 becomes about 0.73 before
// the weight is applied. The reflection is added to emission after the far fade, so the fade
// colour does not tint it. m_vColorBloom is read without an #ifdef, which makes BB_LIT mandatory
// for this body.
#define BB_REFLECTION_FRAG_MATERIAL                                              \
  BB_FRAG_COMMON                                                                 \
  "uniform highp mat4 m_g_iblMatrix;\n"                                          \
  "uniform mediump float m_g_iblRoughness;\n"                                    \
  "uniform mediump float m_g_iblWeight;\n"                                       \
  "uniform samplerCube m_g_texSampler2;\n"                                       \
  "void m_fragment_main() {\n"                                                   \
  "  highp vec2 uv = m_GetRepeatedUVSeamLessNearLower(m_outTexcoordRepeated);\n" \
  "  vec4 strip = texture2D(m_g_texSampler, vec2(uv.x, m_outTexcoord.z));\n"     \
  "  vec3 rgb = strip.a * strip.rgb + (1.0 - strip.a) * m_vColor.rgb;\n"         \
  "  vec4 c = m_apply_far_fade_alpha(rgb, m_vColor.a);\n"                        \
  "  albedo = c.rgb;\n"                                                          \
  "  alpha = c.a * m_g_alphaRatio;\n"                                            \
  "  highp vec3 r = normalize(reflect(normalize(m_positionV), m_normalV));\n"    \
  "  r = normalize((m_g_iblMatrix * vec4(r, 0.0)).xyz);\n"                       \
  "  vec3 radiance = textureLod(m_g_texSampler2, r, m_g_iblRoughness).rgb;\n"    \
  "  vec3 reflection = pow(radiance, vec3(0.454545)) * m_g_iblWeight;\n"         \
  "  emission = (m_g_useEmissiveChannel > 0.5 ? c.rgb : m_vColorBloom.rgb) + reflection;\n" \
  "  alpha_scissor = 0.01;\n"                                                    \
  "  m_normal = normalize(normal_interp);\n"                                     \
  "}\n"

// The vertex side of the fake-light pair. BB_TANGENT enables the attribute at location 4 and makes
// the material write the tangent frame that the facade body reads.
#define BB_F "#define BB_TANGENT\n#define LIT_MATERIAL_VIEW_NORMAL\n"
// The facade body reads tangent_interp and binormal_interp without an #ifdef, so a pixel text
// built from it fails to compile unless BB_TANGENT is defined. Leaving out BB_LIT drops the rim
// and specular code and its uniforms.
#define BB_F_FRAG "#define BB_TANGENT\n#define LIT_MATERIAL_NORMAL\n"
// Goes in front of both the vertex and the pixel text. The options decide which varyings exist, so
// both stages have to see the same set or their interfaces would not match.
#define BB_L_PS "#define LIT_PASS_LIGHTPS\n#define BB_LIT\n#define BB_TANGENT\n"
// Differs from the lit options only in the pass define. The rim, specular and bloom inputs stay,
// so the unlit pair can share the lit pair's attribute, uniform and texture tables.
#define BB_L_UNLIT "#define LIT_PASS_UNLIT\n#define BB_LIT\n#define BB_TANGENT\n"
// BB_REFLECTION adds the eye position and normal, and BB_LIT supplies the bloom colour. BB_TANGENT
// is left out because the reflection body uses no normal map, which is why its stage binds one
// attribute fewer.
#define BB_L_REFLECTION "#define LIT_PASS_LIGHTPS\n#define BB_LIT\n#define BB_REFLECTION\n"
// For vertex texts only: the material's normal is already in view space in both branches of
// m_is3dView.
#define BB_VIEW_NORMAL "#define LIT_MATERIAL_VIEW_NORMAL\n"
// For pixel texts only. LIT_ALPHA_SCISSOR belongs with the alpha_scissor = 0.01 that the
// reflection body and the BB_LIT path of the facade body write. The fake-light text has neither
// the define nor the write.
#define BB_L_FRAG "#define LIT_MATERIAL_NORMAL\n#define LIT_ALPHA_SCISSOR\n"

// The arguments run vertex options, vertex body, pixel options, pixel body. The options come
// before the bodies because an #ifdef sees only the defines above it. The first argument is the
// stem of the generated names, so kBbFake gives kBbFakeVertText2 and kBbFakeFragText3, which the
// stage records refer to.
VITREL_LIT_F_PAIR_TEXTS(kBbFake, BB_F, BB_VERT_MATERIAL, BB_F_FRAG, BB_FACADE_FRAG_MATERIAL)
VITREL_LIT_L_PAIR_TEXTS(kBbLit, BB_L_PS BB_VIEW_NORMAL, BB_VERT_MATERIAL, BB_L_PS BB_L_FRAG, BB_FACADE_FRAG_MATERIAL)
VITREL_LIT_L_PAIR_TEXTS(kBbUnlit, BB_L_UNLIT BB_VIEW_NORMAL, BB_VERT_MATERIAL, BB_L_UNLIT BB_L_FRAG, BB_FACADE_FRAG_MATERIAL)
VITREL_LIT_L_PAIR_TEXTS(kBbReflection, BB_L_REFLECTION BB_VIEW_NORMAL, BB_VERT_MATERIAL, BB_L_REFLECTION BB_L_FRAG, BB_REFLECTION_FRAG_MATERIAL)

// --- depth passes ---------------------------------------------------------------------------
// The pre-pass and the shadow pass draw the walls at the heights the colour
// passes give them (palette, height bands, 2D flattening), with the shared
// packed-depth and shadow pixel stages.
VITREL_LIT_DEPTH_VERT_TEXT(kBbPreZVert, BB_VIEW_NORMAL, BB_VERT_MATERIAL)
VITREL_LIT_DEPTH_VERT_TEXT(kBbShadowVert, "#define LIT_PASS_SHADOW\n" BB_VIEW_NORMAL, BB_VERT_MATERIAL)

constexpr auto kBbFakeAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec3("m_normal"), AttributeFloat("m_colorIndex"), AttributeVec2("m_texcoord"),
    AttributeVec2("m_tangent")
});
// The order follows the LIT_LOCATION numbers in the vertex material: normal 1, colour index 2,
// texture coordinate 3, tangent 4. The tangent must stay last, since the reflection stage takes
// only the first four entries. Compared with the fake-light layout, the normal and the colour
// index also carry usage tags.
constexpr auto kBbLitAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec3("m_normal", kAttributeUsageNormal),
    AttributeFloat("m_colorIndex", kAttributeUsageTexcoord), AttributeVec2("m_texcoord"), AttributeVec2("m_tangent")
});
// The fake-light block is the first six members (48 bytes).
constexpr auto kBbFragMembers = LayOutStd140({
    UniformFloat("m_g_alphaRatio"), UniformFloat("m_g_useEmissiveChannel"), UniformFloat("m_g_useWallColorTex"),
    UniformFloat("m_g_useNormalMap"), UniformFloat("m_g_normalIntersity"), UniformVec4("m_far_fade_color"),
    UniformVec4("m_u_rimColor"), UniformFloat("m_u_rimPower"), UniformFloat("m_u_rimStrength"),
    UniformVec4("m_u_specColor"), UniformFloat("m_u_specStrength")
});
// Under std140 the two leading floats sit at 0 and 4, the matrix starts at 16 and ends at 80, the
// next floats follow at 80 and 84, and the colour is aligned up to 96, for 112 bytes in all.
// Reordering the members moves these offsets, so whatever fills the block must follow the table.
constexpr auto kBbReflectionFragMembers = LayOutStd140({
    UniformFloat("m_g_alphaRatio"), UniformFloat("m_g_useEmissiveChannel"), UniformMat4("m_g_iblMatrix"),
    UniformFloat("m_g_iblRoughness"), UniformFloat("m_g_iblWeight"), UniformVec4("m_far_fade_color")
});
// The order is relied on: the reflection stage takes only the first two entries and leaves out the
// normal map. There slot 1 holds the cube map, because m_g_texSampler2 names the wall picture in
// the facade body and the cube in the reflection body.
const GeneratedTextureSlot kBbFacadeTextures[] = {
    {"m_g_texSampler", 0}, {"m_g_texSampler2", 1}, {"m_g_normalSampler", 2}};

// Supplies both a level 2 and a level 3 text, unlike the default-light stages, which have level 3
// only. Both come from the same material and options, so they share one attribute and one uniform
// table.
const GeneratedStageDesc kBbFakeVertStage = GeneratedVertexStage("RENDERER_COLOR_TEXTURE_BATCH_LOW_VERT_F_FAKE_EFFECT_PASSLIGHTPS", "COLOR_TEXTURE_BATCH_LOW_VERT_F_FAKE_EFFECT_PASSLIGHTPS", kBbFakeStageValue, kBbFakeAttributes, kColorBatchVertMembers, kColorBatchFPipelineParams, kBbFakeVertText2, kBbFakeVertText3);
// Written out field by field, so the values must follow the member order of GeneratedStageDesc.
// The null pointer and zero stand where a vertex stage would have its attributes. First(6) ends
// with m_far_fade_color, because the rim and specular uniforms exist only under BB_LIT, which this
// text does not define. Inserting a member among the first six would push that colour out of the
// block.
const GeneratedStageDesc kBbFakeFragStage = {
    "RENDERER_COLOR_TEXTURE_BATCH_LOW_FRAG_F_FAKE_EFFECT_PASSLIGHTPS",
    "COLOR_TEXTURE_BATCH_LOW_FRAG_F_FAKE_EFFECT_PASSLIGHTPS", kBbFakeStageValue, nullptr, 0, OwnTextures(kBbFacadeTextures),
    kGeneratedNoTextures, kBbFragMembers.First(6), kColorBatchFPipelineParams, kBbFakeFragText2, kBbFakeFragText3};
// kLitPassUnlit has to match the LIT_PASS_UNLIT define inside the texts, as nothing here checks
// one against the other. The whole uniform table is used because BB_LIT is defined for the unlit
// texts too.
constexpr StagePair kBbUnlit = StagePairOf(LIT_STAGE_PAIR_NAMES("COLOR_TEXTURE_LIGHT_BATCH", "L_PASSLIGHTUNLIT"), kLitPassUnlit, {208, kBbLitAttributes, kColorBatchVertMembers, OwnTextures(kBbFacadeTextures), kBbFragMembers, STAGE_PAIR_TEXTS3(kBbUnlitVert, kBbUnlitFrag)});
// Takes the full uniform table, which goes on after the 48 fake-light bytes with the rim colour at
// 48, its power at 64 and strength at 68, the specular colour at 80 and its strength at 96.
constexpr StagePair kBbLit = StagePairOf(LIT_STAGE_PAIR_NAMES("COLOR_TEXTURE_LIGHT_BATCH", "L_PASSLIGHTPS"), kLitPassPS, {kBbLitStageValue, kBbLitAttributes, kColorBatchVertMembers, OwnTextures(kBbFacadeTextures), kBbFragMembers, STAGE_PAIR_TEXTS3(kBbLitVert, kBbLitFrag)});
// The smaller tables follow from the options: without BB_TANGENT the shader declares no m_tangent,
// so four attributes are enough, and without a normal map two textures are enough. The uniform
// block is a separate one, so values laid out for the facade stages do not fit it.
constexpr StagePair kBbReflection = StagePairOf(LIT_STAGE_PAIR_NAMES("COLOR_TEXTURE_LIGHT_BATCH_WITH_REFLECTION", "L_PASSLIGHTPS"), kLitPassPS, {200, kBbLitAttributes.First(4), kColorBatchVertMembers, {kBbFacadeTextures, 2}, kBbReflectionFragMembers, STAGE_PAIR_TEXTS3(kBbReflectionVert, kBbReflectionFrag)});


// Level 3 only, as the other default-light stages.
constexpr GeneratedStageDesc kBbPreZVertStage = GeneratedVertexStage(RENDERER_STAGE_NAMES("COLOR_TEXTURE_LIGHT_BATCH_VERT_L_PASSPREZ"), kBbLitStageValue, kBbLitAttributes, kColorBatchVertMembers, kLrLitVertDepthPipeline, nullptr, kBbPreZVertText3);
// The pixel text is the shared packed-depth stage and not the facade body, so facade shading does
// not take part. The textures and uniform table are still those of the lit pair, which keeps the
// bindings the same between the two passes. The null is the missing level 2 text.
constexpr GeneratedStageDesc kBbPreZFragStage = GeneratedPixelStage(RENDERER_STAGE_NAMES("COLOR_TEXTURE_LIGHT_BATCH_FRAG_L_PASSPREZ"), kBbLitStageValue, OwnTextures(kBbFacadeTextures), kGeneratedNoTextures, kBbFragMembers, kLrLitFragPrezPipeline, nullptr, kLrLitPrezFragText3);
// The text defines neither BB_TANGENT nor BB_LIT, so the shader reads no tangent. The record still
// lists all five attributes, so the vertex layout stays that of the lit pass and the same wall
// geometry can be drawn in both.
constexpr GeneratedStageDesc kBbShadowVertStage = GeneratedVertexStage(RENDERER_STAGE_NAMES("COLOR_TEXTURE_LIGHT_BATCH_VERT_L_PASSSHADOW"), kBbLitStageValue, kBbLitAttributes, kColorBatchVertMembers, kLrLitVertDepthPipeline, nullptr, kBbShadowVertText3);
// Like the pre-pass pixel stage, but it declares no pipeline parameters, while the pre-pass passes
// kLrLitFragPrezPipeline.
constexpr GeneratedStageDesc kBbShadowFragStage = GeneratedPixelStage(RENDERER_STAGE_NAMES("COLOR_TEXTURE_LIGHT_BATCH_FRAG_L_PASSSHADOW"), kBbLitStageValue, OwnTextures(kBbFacadeTextures), kGeneratedNoTextures, kBbFragMembers, kGeneratedNoParams, nullptr, kLrLitShadowFragText3);

}  // namespace

// Refers to the two stage records by address, so they need static storage, which namespace scope
// gives them. The repeat sampler matters for the facade: u wraps from 1 to 0 at every picture, and
// filtering at that edge blends with the opposite side of the picture instead of a clamped border.
constexpr RendererTechniqueDesc kColorTextureBatchPassLightPSTechnique = PresetTechnique("TECH_COLOR_TEXTURE_BATCH_PASSLIGHTPS", &kBbFakeVertStage, &kBbFakeFragStage, kLitFeaturesFakePS, kSamplerPresetMipmapRepeat, -1, -1, -1);
// Alpha blending is needed because the pixel body outputs the far-fade alpha multiplied by
// m_g_alphaRatio. Without it, walls could not fade out or be drawn translucent.
constexpr RendererTechniqueDesc kColorTextureLightBatchPassLightUnlitTechnique = PairTechnique("TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTUNLIT", kBbUnlit, kSamplerPresetMipmapRepeat, kBlendPresetAlpha, kPresetNone, kPresetNone);
// Has the same sampler and blend presets as the unlit technique, so changing between the two
// changes the lighting and leaves the blending alone.
constexpr RendererTechniqueDesc kColorTextureLightBatchPassLightPSTechnique = PairTechnique("TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTPS", kBbLit, kSamplerPresetMipmapRepeat, kBlendPresetAlpha, kPresetNone, kPresetNone);
// Uses the presets of the lit technique but another uniform block and a cube map in slot 1, so a
// caller that switches between them has to supply different data as well as a different technique.
constexpr RendererTechniqueDesc kColorTextureLightWithReflectionPassLightPSTechnique = PairTechnique("TECH_COLOR_TEXTURE_LIGHT_WITH_REFLECTION_PASSLIGHTPS", kBbReflection, kSamplerPresetMipmapRepeat, kBlendPresetAlpha, kPresetNone, kPresetNone);
// The vertex stage shares its material with the colour passes. If the two computed different
// heights, the depth written here would not match the walls drawn later, and parts of them could
// fail the depth test.
constexpr RendererTechniqueDesc kColorTextureLightBatchPassPreZTechnique = PresetTechnique("TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSPREZ", &kBbPreZVertStage, &kBbPreZFragStage, LitPipelineFeatureMask(kTechniqueLightDefault, kTechniquePassPreZ, false), kSamplerPresetMipmapRepeat, -1, -1, -1);
// Built like the pre-pass technique, with the shadow pass in the feature mask. The pass in the
// mask and the LIT_PASS_SHADOW define in the vertex text are set separately and have to be kept in
// step.
constexpr RendererTechniqueDesc kColorTextureLightBatchPassShadowTechnique = PresetTechnique("TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSSHADOW", &kBbShadowVertStage, &kBbShadowFragStage, LitPipelineFeatureMask(kTechniqueLightDefault, kTechniquePassShadow, false), kSamplerPresetMipmapRepeat, -1, -1, -1);
// clang-format on

}  // namespace vitrel
