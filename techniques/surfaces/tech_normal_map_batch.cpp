/*
 * Shades palette-coloured batches with a normal map, optionally with a texture strip laid over the
 * colour. The vertex material looks up colour and height by index and builds a normal, tangent and
 * binormal; the fragment material bends the normal by the map, applies the strip and the far fade,
 * and leaves albedo, alpha and normal for the lighting framework's main function. One pair of
 * material strings serves every variant, with preprocessor options choosing the parts. The
 * fake-light variants have texts for GLSL levels 2 and 3, the default-light ones for level 3 only.
 * Options, attribute count, uniform layout, texture count and record size have to be changed
 * together.
 */
#include "techniques/surfaces/tech_normal_map_batch.h"

#include "render/system/render_state_presets.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/surfaces/tech_color_batch.h"
#include "techniques/technique_records.h"

namespace vitrel {

// clang-format off
namespace {

// Vertex-output records, in the order of the technique table.
constexpr int32_t kNmFakeStageValue = 152;
// The plain record plus 12 bytes for the vec3 m_vStripTexcoord. The default-light pairs grow by
// the same step when textured: 192 to 204 and 196 to 208.
constexpr int32_t kNmTexFakeStageValue = 164;

// Options: NM_LIT (default light: bloom colour, normal matrix uniform,
// reflection height), NM_TEXTURE (the strip).
#define NM_GLSL_VARYINGS                                                         \
  "VARYING mediump vec4 m_vColor;\n"                                             \
  "VARYING highp vec3 m_vTexcoord;\n"                                            \
  "VARYING highp vec3 m_vNormal;\n"                                              \
  "VARYING highp vec3 tangent_interp;\n"                                         \
  "VARYING highp vec3 binormal_interp;\n"                                        \
  "#ifdef NM_LIT\n"                                                              \
  "VARYING mediump vec4 m_vColorBloom;\n"                                        \
  "#endif\n"                                                                     \
  "#ifdef NM_TEXTURE\n"                                                          \
  "VARYING highp vec3 m_vStripTexcoord;\n"                                       \
  "#endif\n"

// The tangent is stored as two components with z = 0, then made perpendicular to n by taking away
// its share along n: for n = (0, 0, 1) and t = (0.6, 0, 0.8) that leaves (0.6, 0, 0), normalized
// to (1, 0, 0), and the binormal becomes (0, 1, 0). A zero tangent, or one parallel to the normal,
// would leave nothing to normalize. In the 2D view the normal is turned by camera_inverse_matrix
// with w = 0, which drops its translation. index, z0 and z1 come from the shared strings, so those
// have to stay ahead of the lines that use them.
#define NM_VERT_MATERIAL                                                         \
  "LIT_LOCATION(1) ATTRIBUTE highp vec3 m_normal;\n"                             \
  "LIT_LOCATION(2) ATTRIBUTE highp float m_colorIndex;\n"                        \
  "LIT_LOCATION(3) ATTRIBUTE highp vec3 m_texcoord;\n"                           \
  "LIT_LOCATION(4) ATTRIBUTE highp vec2 m_tangent;\n"                            \
  "#if defined(NM_TEXTURE) && defined(NM_LIT)\n"                                 \
  "LIT_LOCATION(5) ATTRIBUTE highp vec2 m_lightTexcoord;\n"                      \
  "#endif\n"                                                                     \
  VITREL_CB_GLSL_PALETTE_INDEX                                                   \
  VITREL_CB_GLSL_BUILDING_PALETTE                                                \
  "uniform int m_is3dView;\n"                                                    \
  "#ifdef NM_LIT\n"                                                              \
  "uniform highp mat4 m_g_normalRTS;\n"                                          \
  "#endif\n"                                                                     \
  VITREL_CB_GLSL_REDUCE_HEIGHT                                                   \
  VITREL_CB_GLSL_FLATTEN_2D                                                      \
  VITREL_CB_GLSL_FAR_FADE_VERT                                                   \
  "VARYING highp vec3 m_far_fade_alpha;\n"                                       \
  "VARYING highp vec4 m_far_fade_clip_range;\n"                                  \
  NM_GLSL_VARYINGS                                                               \
  VITREL_LIT_GLSL_UPPER3 VITREL_LIT_GLSL_NORMAL_TURN                         \
  "void m_vertex_main() {\n"                                                     \
  "  m_far_fade_alpha = m_calc_far_fade_alpha((world_transform * vertex).xyz);\n" \
  VITREL_CB_GLSL_PALETTE_HEIGHT                                                  \
  "  highp vec3 n;\n"                                                            \
  "  if (m_is3dView > 0) {\n"                                                    \
  "#ifdef NM_LIT\n"                                                              \
  "    n = normalize(m_upper3(m_g_normalRTS) * m_normal);\n"                     \
  "#else\n"                                                                      \
  "    n = normalize(m_turn_normal(modelview, m_normal));\n"                     \
  "#endif\n"                                                                     \
  "  } else {\n"                                                                 \
  "    n = normalize((camera_inverse_matrix * vec4(m_normal, 0.0)).xyz);\n"      \
  "  }\n"                                                                        \
  "  m_vNormal = n;\n"                                                           \
  "  m_vTexcoord = m_texcoord;\n"                                                \
  "  highp vec3 t = normalize(m_upper3(modelview) * vec3(m_tangent.xy, 0.0));\n" \
  "  t = normalize(t - dot(t, n) * n);\n"                                        \
  "  tangent_interp = t;\n"                                                      \
  "  binormal_interp = normalize(cross(n, t));\n"                                \
  "  normal = m_normal;\n"                                                       \
  "#ifdef NM_LIT\n"                                                              \
  "  m_vColorBloom = m_uSubKeyBloomcolors[index];\n"                             \
  "#endif\n"                                                                     \
  "#ifdef NM_TEXTURE\n"                                                          \
  "#ifdef NM_LIT\n"                                                              \
  "  m_vStripTexcoord = vec3(m_lightTexcoord.x, z1, step(1.0, z1));\n"           \
  "  highp float ratio = z0 > 0.00001 ? z1 / z0 : 0.0;\n"                        \
  "  if (m_is3dView > 0) plane_reflection_primitive_height = m_lightTexcoord.y * ratio;\n" \
  "#else\n"                                                                      \
  "  m_vStripTexcoord = vec3(m_texcoord.x, z1, step(1.0, z1));\n"                \
  "#endif\n"                                                                     \
  "#endif\n"                                                                     \
  "}\n"

// The map stores only x and y, and z is rebuilt from unit length: a texel of (0.8, 0.5) gives xy =
// (0.6, 0) and z = 0.8. The max() keeps the root defined when filtering pushes xy beyond length 1.
// Vertically the map repeats and is flipped, so uv.y = 2.25 samples 0.75; where m_vTexcoord.z is
// above 2 and uv.y below 1, the whole area reads the single point (0, 0). The strip is mixed in
// before the far fade, so it fades along with the surface.
#define NM_FRAG_MATERIAL                                                         \
  "uniform mediump float m_g_alphaRatio;\n"                                      \
  "uniform mediump float m_g_normalIntersity;\n"                                 \
  "uniform sampler2D m_g_normalSampler;\n"                                       \
  "#ifdef NM_TEXTURE\n"                                                          \
  "uniform sampler2D m_g_texSampler;\n"                                          \
  "#endif\n"                                                                     \
  VITREL_CB_GLSL_FAR_FADE_FRAG                                                   \
  NM_GLSL_VARYINGS                                                               \
  "vec3 m_normal;\n"                                                             \
  "void m_fragment_main() {\n"                                                   \
  "  highp vec2 uv = m_vTexcoord.xy;\n"                                          \
  "  if (m_vTexcoord.z > 2.0 && uv.y < 1.0) uv = vec2(0.0);\n"                   \
  "  else uv.y = 1.0 - fract(uv.y);\n"                                           \
  "  vec2 xy = texture2D(m_g_normalSampler, uv).xy * 2.0 - 1.0;\n"               \
  "  float z = sqrt(max(0.0, 1.0 - dot(xy, xy)));\n"                             \
  "  m_normal = normalize(normalize(tangent_interp) * xy.x + normalize(binormal_interp) * xy.y + m_vNormal * z);\n" \
  "  vec3 rgb = m_vColor.rgb;\n"                                                 \
  "#ifdef NM_TEXTURE\n"                                                          \
  "  vec4 strip = texture2D(m_g_texSampler, m_vStripTexcoord.xz);\n"             \
  "  rgb = strip.a * strip.rgb + (1.0 - strip.a) * rgb;\n"                       \
  "#endif\n"                                                                     \
  "  vec4 c = m_apply_far_fade_alpha(rgb, m_vColor.a);\n"                        \
  "  albedo = c.rgb;\n"                                                          \
  "  alpha = c.a * m_g_alphaRatio;\n"                                            \
  "#ifdef NM_LIT\n"                                                              \
  "  emission = m_vColorBloom.rgb;\n"                                            \
  "  alpha_scissor = 0.01;\n"                                                    \
  "#endif\n"                                                                     \
  "}\n"

// Each option is a preprocessor directive and has to end in a newline, or the next string would be
// joined onto its line.
#define NM_VIEW "#define LIT_MATERIAL_VIEW_NORMAL\n"
#define NM_FRAG_OPTIONS "#define LIT_MATERIAL_NORMAL\n"
// Used together with NM_L, because the threshold alpha_scissor = 0.01 is set in the NM_LIT part of
// the fragment material.
#define NM_L_FRAG_OPTIONS "#define LIT_MATERIAL_NORMAL\n#define LIT_ALPHA_SCISSOR\n"
// Has to be given to both stages, since it adds m_vColorBloom to the varyings they share. It also
// declares m_g_normalRTS, so a vertex text with this option goes with kNmLitVertMembers, not with
// the fake-light layout.
#define NM_L "#define NM_LIT\n"
// The strip's second coordinate is step(1.0, z1): 0 for vertices lower than 1 and 1 for the rest,
// so the texture spans a wall once whatever its height. With a strip alpha of 0.25 the result is a
// quarter strip and three quarters palette colour. Under the default light the reflection height
// is scaled by z1 / z0, so a height of 20 becomes 10 when z0 = 20 and z1 = 10; a z0 near 0 gives 0
// instead of a division by zero.
#define NM_T "#define NM_TEXTURE\n"
// Each default-light text takes either this or NM_UNLIT, matching the kLitPassPS or kLitPassUnlit
// of its stage pair below.
#define NM_PS "#define LIT_PASS_LIGHTPS\n"
#define NM_UNLIT "#define LIT_PASS_UNLIT\n"

// Fake light, both dialects.
#define NM_F_TEXTS(name, options)                                                                                   \
  const char name##VertText2[] =                                                                                    \
      VITREL_LIT_ES2_VERT_PRELUDE options NM_VIEW VITREL_LIT_F_VERT_DECLS NM_VERT_MATERIAL VITREL_LIT_F_VERT_MAIN;   \
  const char name##VertText3[] =                                                                                    \
      VITREL_LIT_ES3_VERT_PRELUDE options NM_VIEW VITREL_LIT_F_VERT_DECLS NM_VERT_MATERIAL VITREL_LIT_F_VERT_MAIN;   \
  const char name##FragText2[] = VITREL_LIT_ES2_FRAG_PRELUDE options NM_FRAG_OPTIONS VITREL_LIT_F_FRAG_DECLS        \
      NM_FRAG_MATERIAL VITREL_LIT_F_FRAG_MAIN;                                                                      \
  const char name##FragText3[] = VITREL_LIT_ES3_FRAG_PRELUDE options NM_FRAG_OPTIONS VITREL_LIT_F_FRAG_DECLS        \
      NM_FRAG_MATERIAL VITREL_LIT_F_FRAG_MAIN;
// Default light, level 3.
#define NM_L_TEXTS(name, options)                                                                                   \
  const char name##VertText3[] = VITREL_LIT_ES3_VERT_PRELUDE options NM_L NM_VIEW VITREL_LIT_L_VERT_DECLS          \
      NM_VERT_MATERIAL VITREL_LIT_L_VERT_MAIN;                                                                      \
  const char name##FragText3[] = VITREL_LIT_ES3_FRAG_PRELUDE options NM_L NM_L_FRAG_OPTIONS VITREL_LIT_L_FRAG_DECLS \
      NM_FRAG_MATERIAL VITREL_LIT_L_FRAG_MAIN;

// Each use defines the text arrays that the stage records below refer to by name, such as
// kNmFakeVertText2, so it has to come before them. The options stand after the prelude and ahead
// of the declarations, whose #ifdef lines test them.
NM_F_TEXTS(kNmFake, "")
NM_F_TEXTS(kNmTexFake, NM_T)
NM_L_TEXTS(kNmLit, NM_PS)
NM_L_TEXTS(kNmUnlit, NM_UNLIT)
NM_L_TEXTS(kNmTexLit, NM_PS NM_T)
NM_L_TEXTS(kNmTexUnlit, NM_UNLIT NM_T)

constexpr auto kNmAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec3("m_normal"), AttributeFloat("m_colorIndex"), AttributeVec3("m_texcoord"),
    AttributeVec2("m_tangent"), AttributeVec2("m_lightTexcoord")
});
// Leaves out the last row, m_lightTexcoord, which the vertex text declares only when NM_TEXTURE
// and NM_LIT are both set. That row therefore has to stay last, and the others in the order of
// their locations 0 to 4.
constexpr uint32_t kNmAttributeCount = 5;
// Each array of five vec4 takes 80 bytes, so m_is3dView is at 160, the two floats at 164 and 168,
// and m_reduce_heights at the next multiple of 16, 176.
constexpr auto kNmFakeVertMembers = LayOutStd140({
    UniformVec4("m_uSubKeycolors", 5), UniformVec4("m_uSubKeyBloomcolors", 5), UniformInt("m_is3dView"),
    UniformFloat("m_g_build_scale"), UniformFloat("m_g_2d_height"), UniformVec4("m_reduce_heights"),
    UniformVec4("m_reduce_scales"), VITREL_CB_FAR_FADE_VERT_ROWS
});
// The matrix needs 16-byte alignment and starts at 176, which moves m_g_build_scale from 164 in
// the fake-light layout to 240 here. The two layouts cannot stand in for each other.
constexpr auto kNmLitVertMembers = LayOutStd140({
    UniformVec4("m_uSubKeycolors", 5), UniformVec4("m_uSubKeyBloomcolors", 5), UniformInt("m_is3dView"),
    UniformMat4("m_g_normalRTS"), UniformFloat("m_g_build_scale"), UniformFloat("m_g_2d_height"),
    UniformVec4("m_reduce_heights"), UniformVec4("m_reduce_scales"), VITREL_CB_FAR_FADE_VERT_ROWS
});
// m_g_alphaRatio is applied after the far fade: a faded alpha of 0.8 and a ratio of 0.5 give 0.4.
// The vec4 starts at byte 16, after 8 bytes of padding.
constexpr auto kNmFragMembers = LayOutStd140({
    UniformFloat("m_g_alphaRatio"), UniformFloat("m_g_normalIntersity"), UniformVec4("m_far_fade_color")
});
// The normal map has to stay first, because the variants without a strip pass only the first entry
// of this table.
const GeneratedTextureSlot kNmTextures[] = {{"m_g_normalSampler", 0}, {"m_g_texSampler", 1}};
constexpr GeneratedParamBlockDesc kNmFakeVertParams = kNmFakeVertMembers;
constexpr GeneratedParamBlockDesc kNmLitVertParams = kNmLitVertMembers;
constexpr GeneratedParamBlockDesc kNmFragParams = kNmFragMembers;

// The fake-light stages read the colour batch's pipeline block, defined in
// another source, so their records are written in full.
const GeneratedStageDesc kNmFakeVert = {
    "RENDERER_COLOR_NM_BATCH_LOW_VERT_F_FAKE_EFFECT_PASSLIGHTPS", "COLOR_NM_BATCH_LOW_VERT_F_FAKE_EFFECT_PASSLIGHTPS",
    kNmFakeStageValue, kNmAttributes, kNmAttributeCount, kGeneratedNoTextures, kGeneratedNoTextures, kNmFakeVertParams,
    kColorBatchFPipelineParams, kNmFakeVertText2, kNmFakeVertText3};
const GeneratedStageDesc kNmFakeFrag = {
    "RENDERER_COLOR_NM_BATCH_LOW_FRAG_F_FAKE_EFFECT_PASSLIGHTPS", "COLOR_NM_BATCH_LOW_FRAG_F_FAKE_EFFECT_PASSLIGHTPS",
    kNmFakeStageValue, nullptr, 0, {kNmTextures, 1}, kGeneratedNoTextures, kNmFragParams,
    kColorBatchFPipelineParams, kNmFakeFragText2, kNmFakeFragText3};
constexpr StagePair kNmUnlit = StagePairOf(LIT_STAGE_PAIR_NAMES("COLOR_NM_LIGHT_BATCH", "L_PASSLIGHTUNLIT"), kLitPassUnlit, {192, kNmAttributes.First(kNmAttributeCount), kNmLitVertParams, {kNmTextures, 1}, kNmFragParams, STAGE_PAIR_TEXTS3(kNmUnlitVert, kNmUnlitFrag)});
constexpr StagePair kNmLit = StagePairOf(LIT_STAGE_PAIR_NAMES("COLOR_NM_LIGHT_BATCH", "L_PASSLIGHTPS"), kLitPassPS, {196, kNmAttributes.First(kNmAttributeCount), kNmLitVertParams, {kNmTextures, 1}, kNmFragParams, STAGE_PAIR_TEXTS3(kNmLitVert, kNmLitFrag)});
// Takes its strip coordinate from m_texcoord.x, so five attributes are enough even with the
// texture.
const GeneratedStageDesc kNmTexFakeVert = {
    "RENDERER_COLOR_TEXTURE_NM_BATCH_LOW_VERT_F_FAKE_EFFECT_PASSLIGHTPS",
    "COLOR_TEXTURE_NM_BATCH_LOW_VERT_F_FAKE_EFFECT_PASSLIGHTPS", kNmTexFakeStageValue, kNmAttributes, kNmAttributeCount,
    kGeneratedNoTextures, kGeneratedNoTextures, kNmFakeVertParams, kColorBatchFPipelineParams, kNmTexFakeVertText2,
    kNmTexFakeVertText3};
const GeneratedStageDesc kNmTexFakeFrag = {
    "RENDERER_COLOR_TEXTURE_NM_BATCH_LOW_FRAG_F_FAKE_EFFECT_PASSLIGHTPS",
    "COLOR_TEXTURE_NM_BATCH_LOW_FRAG_F_FAKE_EFFECT_PASSLIGHTPS", kNmTexFakeStageValue, nullptr, 0,
    OwnTextures(kNmTextures), kGeneratedNoTextures, kNmFragParams, kColorBatchFPipelineParams,
    kNmTexFakeFragText2, kNmTexFakeFragText3};
// Passes all six attributes, as the strip's x and the reflection height are read from
// m_lightTexcoord at location 5.
constexpr StagePair kNmTexUnlit = StagePairOf(LIT_STAGE_PAIR_NAMES("COLOR_TEXTURE_NM_LIGHT_BATCH", "L_PASSLIGHTUNLIT"), kLitPassUnlit, {204, kNmAttributes, kNmLitVertParams, OwnTextures(kNmTextures), kNmFragParams, STAGE_PAIR_TEXTS3(kNmTexUnlitVert, kNmTexUnlitFrag)});
constexpr StagePair kNmTexLit = StagePairOf(LIT_STAGE_PAIR_NAMES("COLOR_TEXTURE_NM_LIGHT_BATCH", "L_PASSLIGHTPS"), kLitPassPS, {208, kNmAttributes, kNmLitVertParams, OwnTextures(kNmTextures), kNmFragParams, STAGE_PAIR_TEXTS3(kNmTexLitVert, kNmTexLitFrag)});

}  // namespace

// Only the addresses of the stage records enter this constant expression, so the records
// themselves may be plain const objects. The repeating sampler matters for the x coordinate of the
// normal map, which the fragment material passes on unwrapped, unlike y.
constexpr RendererTechniqueDesc kColorNmBatchPassLightPSTechnique = PresetTechnique("TECH_COLOR_NM_BATCH_PASSLIGHTPS", &kNmFakeVert, &kNmFakeFrag, kLitFeaturesFakePS, kSamplerPresetMipmapRepeat, -1, -1, -1);
constexpr RendererTechniqueDesc kColorNmLightBatchPassLightUnlitTechnique = PairTechnique("TECH_COLOR_NM_LIGHT_BATCH_PASSLIGHTUNLIT", kNmUnlit, kSamplerPresetMipmapRepeat, -1, -1, -1);
constexpr RendererTechniqueDesc kColorNmLightBatchPassLightPSTechnique = PairTechnique("TECH_COLOR_NM_LIGHT_BATCH_PASSLIGHTPS", kNmLit, kSamplerPresetMipmapRepeat, -1, -1, -1);
constexpr RendererTechniqueDesc kColorTextureNmBatchPassLightPSTechnique = PresetTechnique("TECH_COLOR_TEXTURE_NM_BATCH_PASSLIGHTPS", &kNmTexFakeVert, &kNmTexFakeFrag, kLitFeaturesFakePS, kSamplerPresetMipmapRepeat, -1, -1, -1);
// The two default-light techniques with a strip name alpha blending, while the other four pass -1
// there.
constexpr RendererTechniqueDesc kColorTextureNmLightBatchPassLightUnlitTechnique = PairTechnique("TECH_COLOR_TEXTURE_NM_LIGHT_BATCH_PASSLIGHTUNLIT", kNmTexUnlit, kSamplerPresetMipmapRepeat, kBlendPresetAlpha, -1, -1);
constexpr RendererTechniqueDesc kColorTextureNmLightBatchPassLightPSTechnique = PairTechnique("TECH_COLOR_TEXTURE_NM_LIGHT_BATCH_PASSLIGHTPS", kNmTexLit, kSamplerPresetMipmapRepeat, kBlendPresetAlpha, -1, -1);
// clang-format on

}  // namespace vitrel
