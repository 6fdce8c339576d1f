/*
 * Defines four skinned-model techniques as GLSL text plus records describing each stage's inputs.
 * Data runs the same way in each: a vertex is pushed along its normal, blended by its bones and
 * projected, then a pixel stage colours it. Beside each text sit an attribute list, uniform
 * layouts and texture slots that repeat the names in the shader, so a shader edit has to be
 * mirrored there. Stage records join text and lists, and technique records pair a vertex with a
 * pixel stage. The tint and border techniques share one vertex stage and differ in the pixel stage
 * alone.
 */
#include "techniques/models/tech_skeleton_anim.h"

#include "render/shading/pipeline_uniform_blocks.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_state_presets.h"
#include "techniques/effect_glsl_dialect.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/models/skinned_glsl.h"
#include "techniques/models/tech_gltf_pbr.h"
#include "techniques/technique_records.h"

namespace vitrel {

namespace {

// clang-format off
// --- GLSL ----------------------------------------------------------------------------

// The plain-palette vertex stage, both dialects: the model-space position
// pushed along the normal, skinned by the 33-matrix palette (indices
// clamped to 0..32), projected with its homogeneous coordinate kept.
#define SKA_VERT_BODY                                                            \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) highp vec3 normal;\n"                                            \
  "ATTRIBUTE(2) highp vec2 texcoord;\n"                                          \
  "ATTRIBUTE(3) highp vec4 boneweight;\n"                                        \
  "ATTRIBUTE(4) highp vec4 boneindex;\n"                                         \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "uniform highp float g_normMulti;\n"                                           \
  "uniform highp mat4 g_boneMatrix[33];\n"                                       \
  "VARYING highp vec2 outTexcoord;\n"                                            \
  SKINNED_GLSL_PALETTE_LOOKUP(ska_bone, g_boneMatrix, 32.0)                      \
  "void main() {\n"                                                              \
  "  highp vec3 p = position + normal * g_normMulti;\n"                          \
  "  gl_Position = g_mvpMatrix * (ska_bone_skin(boneindex, boneweight) * vec4(p, 1.0));\n" \
  "  outTexcoord = texcoord;\n"                                                  \
  "}\n"

// Shared by the tint and border pixel bodies so that both keep the same inputs, which lets them
// use one slot list and the same kColorParams. The text is pasted after either dialect's prefix,
// and that prefix has to supply VARYING, FragColor and, under GLSL ES 3.00, texture2D, which that
// language does not define. outTexcoord must keep the name the vertex stage writes, or the program
// does not link.
#define SKA_FRAG_DECLS                                                           \
  "uniform vec4 g_color;\n"                                                      \
  "uniform sampler2D g_texSampler;\n"                                            \
  "VARYING vec2 outTexcoord;\n"

// Tinted texel, cut below alpha 0.01.
#define SKA_FRAG_BODY                                                            \
  SKA_FRAG_DECLS                                                                 \
  "void main() {\n"                                                              \
  "  vec4 c = g_color * texture2D(g_texSampler, outTexcoord);\n"                 \
  "  if (c.a < 0.01) discard;\n"                                                 \
  "  FragColor = c;\n"                                                           \
  "}\n"

// Outline colour: g_color when opaque, the bare texel when g_color is
// (nearly) transparent, their product between. Nothing is discarded.
#define SKA_BORDER_FRAG_BODY                                                     \
  SKA_FRAG_DECLS                                                                 \
  "void main() {\n"                                                              \
  "  if (g_color.a >= 1.0) {\n"                                                  \
  "    FragColor = g_color;\n"                                                   \
  "  } else {\n"                                                                 \
  "    vec4 T = texture2D(g_texSampler, outTexcoord);\n"                         \
  "    FragColor = g_color.a <= 0.01 ? T : g_color * T;\n"                       \
  "  }\n"                                                                        \
  "}\n"

// The alpha cut compares exactly against 0.01, so the pixel stages run in
// high precision.

// Toon vertex stage: world position, world-space tangent frame and the two
// generated coordinate sets; clip position from the world position (its w
// as the skinning left it).
const char kSkaToonVertText3[] =
    FX_VERT3
    "precision highp float;\n"
    "ATTRIBUTE(0) highp vec3 a_position;\n"
    "ATTRIBUTE(1) highp vec3 a_normal;\n"
    "ATTRIBUTE(2) highp vec4 a_tangent;\n"
    "ATTRIBUTE(3) highp vec2 a_texcoord_0;\n"
    "ATTRIBUTE(4) highp vec2 a_texcoord_1;\n"
    "ATTRIBUTE(5) highp vec4 boneweight;\n"
    "ATTRIBUTE(6) highp vec4 boneindex;\n"
    SKINNED_GLSL_PALETTE_BLOCK(BoneMatrixBlock, g_boneMatrix)
    "uniform highp mat4 u_ViewProjectionMatrix;\n"
    "uniform highp mat4 u_ModelMatrix;\n"
    "uniform highp float g_normMulti;\n"
    "uniform highp vec4 uv_param[6];\n"
    "VARYING highp vec3 v_Position;\n"
    "VARYING highp mat3 v_TBN;\n"
    "VARYING highp vec2 v_texcoord_0;\n"
    "VARYING highp vec2 v_texcoord_1;\n"
    SKINNED_GLSL_PALETTE_LOOKUP(toon_bone, g_boneMatrix, 249.0)
    SKINNED_GLSL_COFACTOR
    SKINNED_GLSL_GENERATED_UV
    "void main() {\n"
    "  highp vec3 p = a_position + a_normal * g_normMulti;\n"
    "  highp mat4 W = u_ModelMatrix * toon_bone_skin(boneindex, boneweight);\n"
    "  highp vec4 pos = W * vec4(p, 1.0);\n"
    "  v_Position = pos.xyz / pos.w;\n"
    "  highp mat3 W3 = mat3(W);\n"
    "  highp vec3 T = normalize(W3 * a_tangent.xyz);\n"
    "  highp vec3 N = normalize(m_cofactor(W3) * a_normal);\n"
    "  highp vec3 B = cross(N, T) * a_tangent.w;\n"
    "  v_TBN = mat3(T, B, N);\n"
    "  v_texcoord_0 = skin_generated_uv(uv_param[0], uv_param[1], uv_param[2], a_texcoord_0, p);\n"
    "  v_texcoord_1 = skin_generated_uv(uv_param[3], uv_param[4], uv_param[5], a_texcoord_1, p);\n"
    "  gl_Position = u_ViewProjectionMatrix * pos;\n"
    "}\n";

// Toon pixel stage: half-Lambert term of the geometric normal against the
// (unnormalised) light vector, two ramps (lit to shade at
// u_BaseColor_Step, first to second shade at u_ShadeColor_Step), encoded
// with exponent 0.45; bloom from the emissive texture. A zero feather is a
// hard edge, lit from the step up (the ramp's 0 / 0 there is undefined).
const char kSkaToonFragText3[] =
    FX_FRAG3_MRT
    "precision highp int;\n"
    "uniform sampler2D u_BaseColorSampler;\n"
    "uniform sampler2D u_NormalSampler;\n"
    "uniform sampler2D u_EmissiveSampler;\n"
    "uniform highp vec4 u_Camera;\n"
    "uniform highp mat4 u_ViewMatrix;\n"
    "uniform highp mat4 u_ModelMatrix;\n"
    "uniform highp vec4 u_WorldSpaceLightPos0;\n"
    "uniform highp vec4 u_LightColor0;\n"
    "uniform highp float u_BaseColor_Step;\n"
    "uniform highp float u_BaseShade_Feather;\n"
    "uniform highp float u_ShadeColor_Step;\n"
    "uniform highp float u_1st2nd_Shades_Feather;\n"
    "uniform highp vec4 u_BaseColor;\n"
    "uniform highp vec4 u_1st_ShadeColor;\n"
    "uniform highp vec4 u_2nd_ShadeColor;\n"
    "uniform highp vec4 u_baseColorFactor;\n"
    "uniform highp mat4 g_uvMatrix;\n"
    "uniform highp vec4 u_EmissiveFactor;\n"
    "uniform int u_EmissiveUVSet;\n"
    "VARYING highp vec3 v_Position;\n"
    "VARYING highp mat3 v_TBN;\n"
    "VARYING highp vec2 v_texcoord_0;\n"
    "VARYING highp vec2 v_texcoord_1;\n"
    "highp float toon_ramp(highp float h, highp float s, highp float f) {\n"
    "  if (f == 0.0) return 1.0 - step(s, h);\n"
    "  return clamp(1.0 - (h - (s - f)) / (s - (s - f)), 0.0, 1.0);\n"
    "}\n"
    "highp vec2 toon_uv(highp vec2 uv) { return (g_uvMatrix * vec4(uv, 1.0, 1.0)).xy; }\n"
    "void main() {\n"
    "  highp vec4 A = texture(u_BaseColorSampler, toon_uv(v_texcoord_0)) * u_baseColorFactor;\n"
    "  A.rgb = pow(A.rgb, vec3(2.2));\n"
    "  if (A.a < 0.00390625) discard;\n"
    "  highp float h = 0.5 * dot(normalize(v_TBN[2]), u_WorldSpaceLightPos0.xyz) + 0.5;\n"
    "  highp vec3 lit = A.rgb * u_LightColor0.rgb;\n"
    "  highp vec3 C0 = u_BaseColor.rgb * lit;\n"
    "  highp vec3 C1 = u_1st_ShadeColor.rgb * lit;\n"
    "  highp vec3 C2 = u_2nd_ShadeColor.rgb * lit;\n"
    "  highp float m = toon_ramp(h, u_BaseColor_Step, u_BaseShade_Feather);\n"
    "  highp float k = toon_ramp(h, u_ShadeColor_Step, u_1st2nd_Shades_Feather);\n"
    "  highp vec3 colour = mix(C0, mix(C1, C2, k), m);\n"
    "  FragColor = vec4(pow(colour, vec3(0.45)), A.a);\n"
    "  highp vec2 uv = u_EmissiveUVSet < 1 ? v_texcoord_0 : v_texcoord_1;\n"
    "  highp vec3 E = texture(u_EmissiveSampler, toon_uv(uv)).rgb;\n"
    "  BrightColor = vec4(u_EmissiveFactor.rgb * pow(E, vec3(2.2)) * A.a, 1.0);\n"
    "}\n";

// Unlit vertex stage: skinning by the "m_g_boneMatrixBlock" palette, the
// two generated coordinate sets, the height fade, eye space with the
// model's up axis as the normal, and the default-light tail.
const char kSkaUnlitVertText3[] =
    "#version 300 es\n"
    "#define MAX_LIGHT_DATA_STRUCTS 4\n"
    "#define MAX_FORWARD_LIGHTS 4\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "layout(location = 0) in vec3 vertex_attrib;\n"
    "layout(location = 1) in vec3 m_normal;\n"
    "layout(location = 2) in vec2 m_a_texcoord_0;\n"
    "layout(location = 3) in vec2 m_a_texcoord_1;\n"
    "layout(location = 4) in vec4 m_boneweight;\n"
    "layout(location = 5) in vec4 m_boneindex;\n"
    SKINNED_GLSL_PALETTE_BLOCK(m_g_boneMatrixBlock, m_g_boneMatrix)
    "uniform highp vec4 m_reflectionFactor;\n"
    "uniform highp float m_g_normMulti;\n"
    "uniform highp vec4 m_uv_param[6];\n"
    VITREL_LIT_GLSL_BLOCK_VPMATRIX
    VITREL_LIT_GLSL_BLOCK_VIEWPORT
    "uniform highp mat4 world_transform;\n"
    "uniform highp vec4 plane_reflection_config;\n"
    "uniform highp float plane_reflection_base_z;\n"
    "out highp vec2 m_vTexCoord;\n"
    "out highp vec2 m_vTexCoord1;\n"
    "out highp float m_v_reflectionPercentHeight;\n"
    "out highp vec3 vertex_interp;\n"
    "out highp vec3 normal_interp;\n"
    "out highp vec4 position_interp;\n"
    "out highp vec2 plane_reflection_height;\n"
    "out highp vec4 planePosition;\n"
    SKINNED_GLSL_PALETTE_LOOKUP(m_bone, m_g_boneMatrix, 249.0)
    SKINNED_GLSL_GENERATED_UV
    SKINNED_GLSL_HEIGHT_FADE
    SKINNED_GLSL_L_VERT_TAIL
    "void main() {\n"
    "  highp vec3 p = vertex_attrib + m_normal * m_g_normMulti;\n"
    "  highp vec4 s = m_bone_skin(m_boneindex, m_boneweight) * vec4(p, 1.0);\n"
    "  m_vTexCoord = skin_generated_uv(m_uv_param[0], m_uv_param[1], m_uv_param[2], m_a_texcoord_0, p);\n"
    "  m_vTexCoord1 = skin_generated_uv(m_uv_param[3], m_uv_param[4], m_uv_param[5], m_a_texcoord_1, p);\n"
    "  m_v_reflectionPercentHeight = m_height_fade(s);\n"
    "  highp mat4 modelview = camera_inverse_matrix * world_transform;\n"
    "  highp vec4 e = modelview * s;\n"
    "  vertex_interp = e.xyz;\n"
    "  normal_interp = normalize((modelview * vec4(0.0, 0.0, 1.0, 0.0)).xyz);\n"
    "  m_clip_and_plane_reflection(e);\n"
    "}\n";

// Unlit pixel stage: base colour and the additive custom light; the cut
// tests their summed alpha; plane reflection, SSAO on the albedo, no fog
// and no lighting.
const char kSkaUnlitFragText3[] =
    "#version 300 es\n"
    "#define MAX_LIGHT_DATA_STRUCTS 4\n"
    "#define MAX_FORWARD_LIGHTS 4\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "uniform highp mat4 m_g_uvMatrix;\n"
    "uniform highp float m_g_discardAlpha;\n"
    "uniform highp vec4 m_u_BaseColorFactor;\n"
    "uniform int m_u_BaseColorUVSet;\n"
    "uniform highp vec4 m_u_CustomLightFactor;\n"
    "uniform int m_u_CustomLightUVSet;\n"
    "uniform sampler2D m_u_BaseColorSampler;\n"
    "uniform sampler2D m_u_CustomLightSampler;\n"
    VITREL_LIT_GLSL_BLOCK_VPMATRIX
    VITREL_LIT_GLSL_BLOCK_VIEWPORT
    VITREL_LIT_GLSL_BLOCK_ENV
    "uniform highp mat4 world_transform;\n"
    "uniform highp vec4 plane_reflection_config;\n"
    "uniform highp vec2 reflection_general_param;\n"
    "uniform highp float useEmissiveForBloom;\n"
    "uniform sampler2D ssao_map;\n"
    "uniform sampler2D plane_reflection_atlas;\n"
    "in highp vec2 m_vTexCoord;\n"
    "in highp vec2 m_vTexCoord1;\n"
    "in highp float m_v_reflectionPercentHeight;\n"
    "in highp vec3 vertex_interp;\n"
    "in highp vec3 normal_interp;\n"
    "in highp vec4 position_interp;\n"
    "in highp vec2 plane_reflection_height;\n"
    "in highp vec4 planePosition;\n"
    "layout(location = 0) out vec4 FragColor;\n"
    "layout(location = 1) out vec4 EmissionColor;\n"
    "highp vec2 m_uv(int set) { return set < 1 ? m_vTexCoord : m_vTexCoord1; }\n"
    "void main() {\n"
    VITREL_LIT_GLSL_REFLECTION_PASS
    "  vec2 screen = clamp(position_interp.xy / position_interp.w * 0.5 + 0.5, 0.0, 1.0);\n"
    "  vec2 base_uv = (m_g_uvMatrix * vec4(m_uv(m_u_BaseColorUVSet), 1.0, 1.0)).xy;\n"
    "  vec4 base = texture(m_u_BaseColorSampler, base_uv) * m_u_BaseColorFactor;\n"
    "  vec4 L = m_u_CustomLightFactor * texture(m_u_CustomLightSampler, m_uv(m_u_CustomLightUVSet));\n"
    "  float a = base.a + L.a;\n"
    "  if (a <= m_g_discardAlpha) discard;\n"
    "  vec3 emission = L.rgb;\n"
    "  vec3 albedo = base.rgb;\n"
    "  float alpha = a * clamp(1.0 - m_v_reflectionPercentHeight, 0.0, 1.0);\n"
    "  if (generate_reflection) {\n"
    "    alpha *= clamp(1.0 - plane_reflection_height.y, 0.0, 1.0) * reflection_general_param.y;\n"
    "  } else if (use_reflection) {\n"
    "    vec2 plane = planePosition.xy / planePosition.w * 0.5 + 0.5;\n"
    "    if (plane.y > 0.0) {\n"
    "      vec4 R = texture(plane_reflection_atlas, plane);\n"
    "      if (R.a < 1.0) albedo *= mix(albedo, R.rgb, pow(R.a, reflection_general_param.x) * plane_reflection_config.y);\n"
    "    }\n"
    "  }\n"
    "  albedo *= texture(ssao_map, screen).r;\n"
    "  FragColor = vec4(emission + albedo, alpha);\n"
    "  EmissionColor = vec4(emission * alpha * useEmissiveForBloom, 1.0);\n"
    "}\n";

// --- stage data ----------------------------------------------------------------------

constexpr auto kSkaAttributes = AttributesInOrder({
    kPositionRow, kNormalRow, kTexcoordRow, AttributeVec4("boneweight", kAttributeUsageTexcoord),
    AttributeVec4("boneindex", kAttributeUsageTexcoord)
});
// The order of the rows follows the shader's layout locations: position 0, normal 1, the two
// coordinate sets 2 and 3, weights 4, indices 5. There is no tangent, so weights and indices sit
// one location lower than in the toon stage, where they are 5 and 6. Inserting a row shifts those
// after it and needs the same renumbering in the text. The mesh normal is used only for the push,
// as the normal handed to the pixel stage is the model's up axis.
constexpr auto kSkaUnlitAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec3("m_normal", kAttributeUsageNormal),
    AttributeVec2("m_a_texcoord_0", kAttributeUsageTexcoord),
    AttributeVec2("m_a_texcoord_1", kAttributeUsageTexcoord), AttributeVec4("m_boneweight", kAttributeUsageTexcoord),
    AttributeVec4("m_boneindex", kAttributeUsageTexcoord)
});

// The count 33 is tied to two places in the vertex text: the array size of g_boneMatrix and the
// 32.0 index limit of the lookup. Change the three together, since a larger limit alone would read
// past the array. By std140 rules the matrix takes bytes 0 to 63, the float sits at 64, and the
// palette starts at 80 because an array of matrices aligns to 16. It ends at 80 + 33 * 64 = 2192.
constexpr auto kSkaVertMembers = LayOutStd140({
    UniformMat4("g_mvpMatrix"), UniformFloat("g_normMulti"), UniformMat4("g_boneMatrix", 33)
});
// Used by both the tint and the border stage, which sample the same texture. The border stage
// reads it only when g_color.a is below 1.
const GeneratedTextureSlot kSkaFragSlots[] = {{"g_texSampler", 0}};

// The palette enters as a reference to its uniform block, while the rest are loose uniforms. The
// lookup limit of 249.0 allows 250 bones; as 4x4 matrices they take 250 * 64 = 16000 bytes, within
// the 16384 that OpenGL ES 3.0 guarantees for one block. uv_param entries 0 to 2 drive the first
// coordinate set and 3 to 5 the second. Both sets are generated from the pushed position before
// skinning, so coordinates derived from it do not slide over the surface as bones move.
constexpr auto kSkaToonVertMembers = LayOutStd140({
    VITREL_LIT_BLOCK_REF(BoneMatrixBlock), UniformMat4("u_ViewProjectionMatrix"), UniformMat4("u_ModelMatrix"),
    UniformFloat("g_normMulti"), UniformVec4("uv_param", 6)
});
// Names, types and order follow the uniform declarations of the toon pixel text. By std140 rules
// the four step and feather floats lie at 176, 180, 184 and 188 and fill one 16-byte slot, so
// u_BaseColor follows at 192 without padding; a fifth float there would move everything behind it
// by 16 bytes. g_uvMatrix is applied to (u, v, 1, 1), so offsets in its third and fourth columns
// both count and add up.
constexpr auto kSkaToonFragMembers = LayOutStd140({
    UniformVec4("u_Camera"), UniformMat4("u_ViewMatrix"), UniformMat4("u_ModelMatrix"),
    UniformVec4("u_WorldSpaceLightPos0"), UniformVec4("u_LightColor0"), UniformFloat("u_BaseColor_Step"),
    UniformFloat("u_BaseShade_Feather"), UniformFloat("u_ShadeColor_Step"), UniformFloat("u_1st2nd_Shades_Feather"),
    UniformVec4("u_BaseColor"), UniformVec4("u_1st_ShadeColor"), UniformVec4("u_2nd_ShadeColor"),
    UniformVec4("u_baseColorFactor"), UniformMat4("g_uvMatrix"), UniformVec4("u_EmissiveFactor"),
    UniformInt("u_EmissiveUVSet")
});
// Base colour is looked up with the first coordinate set; the emissive lookup takes the first set
// when u_EmissiveUVSet is below 1 and the second otherwise. Both pass through g_uvMatrix.
const GeneratedTextureSlot kSkaToonFragSlots[] = {
    {"u_BaseColorSampler", 0}, {"u_NormalSampler", 1}, {"u_EmissiveSampler", 2}};

// A zero m_g_normMulti leaves the mesh at its modelled size. Since m_uv_param is an array of vec4
// it starts on a 16-byte boundary, which leaves 12 bytes unused after the float. Entries 0 to 2
// belong to the first coordinate set and 3 to 5 to the second, as in the toon stage.
constexpr auto kSkaUnlitVertMembers = LayOutStd140({
    VITREL_LIT_BLOCK_REF(m_g_boneMatrixBlock), UniformVec4("m_reflectionFactor"), UniformFloat("m_g_normMulti"),
    UniformVec4("m_uv_param", 6)
});
// What the unlit pass binds in the vertex stage: the camera blocks, the
// world matrix and the plane-reflection inputs (no spherical harmonics).
constexpr auto kSkaUnlitVertPipelineMembers = LayOutStd140({
    VITREL_LIT_BLOCK_REF(PipelineVPMatrix), VITREL_LIT_BLOCK_REF(PipelineViewport), UniformMat4("world_transform"),
    UniformVec4("plane_reflection_config"), UniformFloat("plane_reflection_base_z")
});
// Scalars alternate with wider members here, so by std140 rules there are gaps: the matrix at 0,
// m_g_discardAlpha at 64, the base factor at 80, its set index at 96, the custom-light factor at
// 112 and its set index at 128. A set index below 1 picks the first coordinates, any other value
// the second. m_g_uvMatrix moves the base colour lookup only; the custom light uses its
// coordinates untransformed.
constexpr auto kSkaUnlitFragMembers = LayOutStd140({
    UniformMat4("m_g_uvMatrix"), UniformFloat("m_g_discardAlpha"), UniformVec4("m_u_BaseColorFactor"),
    UniformInt("m_u_BaseColorUVSet"), UniformVec4("m_u_CustomLightFactor"), UniformInt("m_u_CustomLightUVSet")
});
// Only the material's own textures are listed. The SSAO map and the reflection atlas that the same
// text samples are not among them; the stage record takes a second texture list beside this one.
const GeneratedTextureSlot kSkaUnlitFragSlots[] = {{"m_u_BaseColorSampler", 0}, {"m_u_CustomLightSampler", 1}};

// Each of these three values equals 4 per float component passed between the stages, plus 20. Here
// outTexcoord has 2 components: 2 * 4 + 20 = 28. Both stages of a technique carry the same value,
// so adding or removing a varying means recomputing it once for the pair.
constexpr int32_t kSkaStageValue = 28;       // outTexcoord
// 3 components of position, 9 of the tangent frame and 2 for each coordinate set make 16: 16 * 4 +
// 20 = 84.
constexpr int32_t kSkaToonStageValue = 84;   // v_Position, v_TBN, two coordinate sets
// Coordinates 4, fade 1, eye-space position and normal 6, clip position 4, reflection height 2 and
// plane position 4 make 21: 21 * 4 + 20 = 104.
constexpr int32_t kSkaUnlitStageValue = 104; // coordinates, fade, eye space, clip, reflection

// The rows expand the shader macros, so they have to stand before the #undef lines. The push along
// the normal comes before skinning, so the offset turns and scales with the bones. Keeping the
// skinned w matters when weights do not add up to one: with affine bones and a sum of 0.98, x, y,
// z and w are all scaled by 0.98, and the perspective divide cancels it. Forcing w to 1 would pull
// such vertices towards the model origin.
RENDERER_VERTEX_STAGE_ROW(kSkaVert, "SKELEANIM_VERT", kSkaStageValue, kSkaAttributes, kSkaVertMembers, STAGE_TEXTS(FX_VERT2, FX_VERT3, SKA_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kSkaFrag, "SKELEANIM_FRAG", kSkaStageValue, OwnTextures(kSkaFragSlots), kColorParams, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, SKA_FRAG_BODY))
RENDERER_PIXEL_STAGE_ROW(kSkaBorderFrag, "SKELEANIMBORDER_FRAG", kSkaStageValue, OwnTextures(kSkaFragSlots), kColorParams, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, SKA_BORDER_FRAG_BODY))
#undef SKA_BORDER_FRAG_BODY
#undef SKA_FRAG_BODY
#undef SKA_FRAG_DECLS
#undef SKA_VERT_BODY
constexpr GeneratedStageDesc kSkaToonVert = RENDERER_VERTEX_STAGE("SKELETON_UBO_TOON_VERT", kSkaToonStageValue, kGltfSkinnedAttributes, kSkaToonVertMembers, nullptr, kSkaToonVertText3);
// toon_ramp returns 0 for lit and 1 for shade. With step 0.5 and feather 0.1, h = 0.4 or less
// gives 1, 0.45 gives 0.5, and 0.5 or more gives 0. The first ramp mixes base with shade, the
// second picks between the shades. The normal is column 2 of v_TBN, so the vertex stage must keep
// the order T, B, N. The alpha cut is 1/256, so with a factor of 1 an 8-bit alpha of 1 (about
// 0.00392) still passes and only 0 is dropped.
constexpr GeneratedStageDesc kSkaToonFrag = RENDERER_PIXEL_STAGE("SKELETON_TOON_FRAG", kSkaToonStageValue, OwnTextures(kSkaToonFragSlots), kSkaToonFragMembers, nullptr, kSkaToonFragText3);
// The skinned position stays in model space for the height fade and is then taken to eye space,
// which the tail call needs as its argument; that call has to stay last. The up axis is
// transformed with w = 0 so that the model's translation does not enter the normal. The pipeline's
// uniforms are kept in a list apart from the material's own, and the null before the text stands
// where a GLSL ES 1.00 text would go.
const GeneratedStageDesc kSkaUnlitVert = {
    "RENDERER_SKELETON_UBO_UNLIT_VERT_L_PASSLIGHTUNLIT", "SKELETON_UBO_UNLIT_VERT_L_PASSLIGHTUNLIT",
    kSkaUnlitStageValue, kSkaUnlitAttributes, RecordCount(kSkaUnlitAttributes), kGeneratedNoTextures, kGeneratedNoTextures,
    kSkaUnlitVertMembers, kSkaUnlitVertPipelineMembers, nullptr, kSkaUnlitVertText3};
// The cut tests base plus custom-light alpha before any fade: 0.3 and 0.4 give 0.7, kept at a
// threshold of 0.5 even if the height fade later halves it to 0.35. The test is "<=", so a
// threshold of 0 still drops fully transparent pixels. A draw that generates the reflection scales
// its alpha by height and skips the branch that samples the atlas. SSAO darkens the albedo but not
// the custom light, and the bloom output uses the faded alpha.
const GeneratedStageDesc kSkaUnlitFrag = {
    "RENDERER_SKELETON_UNLIT_FRAG_L_PASSLIGHTUNLIT", "SKELETON_UNLIT_FRAG_L_PASSLIGHTUNLIT", kSkaUnlitStageValue,
    nullptr, 0, OwnTextures(kSkaUnlitFragSlots), kLitLFragUnlitTextures, kSkaUnlitFragMembers,
    kLitLFragUnlitParams, nullptr, kSkaUnlitFragText3};

// Every own texture takes sampler preset 3; the two plain-palette
// techniques blend with preset 2.

}  // namespace

// The namespace-scope const definitions from here on get external linkage from the extern
// declarations in the header; without that include they would be local to this translation unit
// and users would fail to link. The tint multiplies alpha too: a g_color alpha of 0.5 over a texel
// alpha of 0.01 gives 0.005, which is discarded, so fading g_color out removes pixels entirely
// instead of blending them at near zero.
const RendererTechniqueDesc kSkeletonAnimTechnique = FX_TECHNIQUE("TECH_SKELETON_ANIM", kSkaVert, kSkaFrag, kSamplerPresetMipmapRepeat, kBlendPresetAlpha);
// Drawn with a positive g_normMulti, the shared vertex stage yields the inflated hull of an
// outline. At g_color.a = 1 the texture is ignored, so its transparent texels are painted solid as
// well. The mode changes abruptly at 0.01: over an opaque texel, 0.02 gives an alpha of 0.02,
// while 0.01 shows the untinted texel at full strength. A caller fading an outline out has to stop
// drawing before it reaches that value.
const RendererTechniqueDesc kSkeletonAnimBorderTechnique = FX_TECHNIQUE("TECH_SKELETON_ANIM_BORDER", kSkaVert, kSkaBorderFrag, kSamplerPresetMipmapRepeat, kBlendPresetAlpha);
// The pixel stage writes two outputs, shaded colour and bloom, with bloom weighted by the base
// alpha. Texels are decoded with exponent 2.2 after u_baseColorFactor is multiplied in, so that
// factor is decoded too, whereas u_EmissiveFactor is applied to the already decoded emissive
// texel. The shaded colour is encoded back but bloom stays linear. With white light and white
// tint, 0.5 decodes to about 0.218 and returns as about 0.503, since 0.45 is not exactly 1 / 2.2.
const RendererTechniqueDesc kSkeletonUboToonTechnique = FX_TECHNIQUE("TECH_SKELETON_UBO_TOON", kSkaToonVert, kSkaToonFrag, kSamplerPresetMipmapRepeat, -1);
// name, vertex, pixel, feature mask, sampler preset, blend preset,
// depth-stencil preset, rasterizer preset.
constexpr RendererTechniqueDesc kSkeletonUboUnlitPassLightUnlitTechnique = PresetTechnique("TECH_SKELETON_UBO_UNLIT_PASSLIGHTUNLIT", &kSkaUnlitVert, &kSkaUnlitFrag, LitPipelineFeatureMask(kTechniqueLightDefault, kTechniquePassLightUnlit, false), kSamplerPresetMipmapRepeat, -1, -1, -1);
// clang-format on

}  // namespace vitrel
