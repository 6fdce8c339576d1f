/*
 * Builds the GLSL ES 3.00 stages of a skinned metallic-roughness material and describes them to
 * the renderer as five techniques: lit with an irradiance cube map, lit with spherical harmonics,
 * unlit, depth pre-pass and shadow. String macros are joined into stage texts; each text is paired
 * with a uniform layout and texture tables in a stage description, and vertex and pixel
 * descriptions are paired in a technique. In the colour passes the vertex stage skins, builds the
 * eye-space frame, then projects; the pixel stage resolves the surface before any lighting. Shader
 * declarations and C++ layouts are written separately and must change together.
 */
#include "techniques/models/tech_pbr_pro.h"

#include "render/shading/pipeline_uniform_blocks.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_state_presets.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/models/skinned_glsl.h"
#include "techniques/models/tech_skinned_pbr.h"
#include "techniques/technique_records.h"

namespace vitrel {

namespace {

// clang-format off
// --- GLSL ----------------------------------------------------------------------------
//
// The stages are written for half precision: the roughness is kept at or
// above HALF_MIN_SQRT so that its square stays representable, squared
// lengths and r2 are bounded below by HALF_MIN, the specular term is
// clamped to 1000 and its distribution carries the bias 1.00001 so that its
// denominator never reaches 0.

#define PBR_PRO_LIMITS                                                           \
  "#define MAX_LIGHT_DATA_STRUCTS 4\n"                                           \
  "#define MAX_FORWARD_LIGHTS 4\n"
// These sizes are repeated as plain numbers in the uniform layouts further down: 3 auxiliary
// lights, 4 light matrices and 4 light indices. Change both places together, or the shader arrays
// and the uploaded data disagree. The pixel loops run to the constant and break at the uniform
// count, so an auxil_lights_count of 5 still lights with 3 and never indexes past the array.
#define PBR_PRO_PIXEL_LIMITS                                                     \
  PBR_PRO_LIMITS                                                                 \
  "#define MAX_REFLECTION_DATA_STRUCTS 8\n"                                      \
  "#define MAX_AUXILIARY_LIGHTS_COUNT 3\n"
// HALF_MIN is 2^-14, the smallest normal half-precision value, and HALF_MIN_SQRT is 2^-7, whose
// square is exactly HALF_MIN. h_safe_normalize returns the zero vector for a zero input where a
// plain normalize would divide by zero. Vectors shorter than 2^-7 come out shorter than unit
// length: length 2^-8 has a squared length of 2^-16, is scaled by 128 and ends at 0.5. The two
// specular constants must add up to 1, since reflectivity is derived from their difference.
#define PBR_PRO_CONSTANTS                                                        \
  "#define HALF_MIN 6.103515625e-5\n"                                            \
  "#define HALF_MIN_SQRT 0.0078125\n"                                            \
  "#define DIELECTRIC_SPECULAR 0.04\n"                                           \
  "#define ONE_MINUS_DIELECTRIC_SPECULAR 0.96\n"                                 \
  "highp vec3 h_safe_normalize(highp vec3 v) { return v * inversesqrt(max(dot(v, v), HALF_MIN)); }\n"

// The lit stages multiply by the exposure before h_tone_map, while the white value is a factor
// inside the curve and has no effect outside mode 4. In mode 4 with exposure and white at 1, an
// input of 1.0 gives 2.54 / 3.16, about 0.80, and about 0.91 after the gamma step. The unlit stage
// uses the exposure for its bloom output alone. Member order and types fix the std140 offsets 0, 4
// and 8.
#define PBR_PRO_GLSL_BLOCK_COLOR_ADJUSTMENT                                      \
  "layout(std140) uniform PipelineColorAdjustment {\n"                           \
  "  highp float tone_mapping_exposure;\n"                                       \
  "  highp float tone_mapping_white;\n"                                          \
  "  highp int tone_mapping_mode;\n"                                             \
  "};\n"
// The matrix turns the eye-space reflection vector and normal into the space of the cube maps;
// both enter with w = 0, so a translation in it has no effect. The mip count sets the blur as
// (count - 1) * p * (2 - p): with 6 levels, p = 0.5 reads level 3.75 and p = 1 reads level 5, the
// last one. The ambient contribution blends from the flat ambient colour at 0 to irradiance times
// diffuse colour at 1. The block matters only while use_radiance_map is above 0.5.
#define PBR_PRO_GLSL_BLOCK_IBL                                                   \
  "layout(std140) uniform PipelineIBL {\n"                                       \
  "  highp mat4 radiance_inverse_xform;\n"                                       \
  "  highp float radiance_ambient_contribution;\n"                               \
  "  highp int radiance_mip_count;\n"                                            \
  "};\n"
// std140 pads each vec3 array element to 16 bytes, so the block takes 144 bytes and iblSH[6]
// starts at byte 96; tightly packed triples would be read wrongly. The shader applies no basis
// constants, so the coefficients must already contain them. For the direction (0, 0, 1) the sum is
// iblSH[0] + iblSH[2] + 2 * iblSH[6]. A truncated series can go negative, which is why
// h_irradiance clamps at 0.
#define PBR_PRO_GLSL_BLOCK_THREE_CHANNEL_SH                                      \
  "layout(std140) uniform PipelineThreeChannelSHParams {\n"                      \
  "  highp vec3 iblSH[9];\n"                                                     \
  "};\n"

// Eye space of the H vertex stages after the skinning: the normal through
// the inverse transpose of the model-view matrix (the matrix itself when it
// is singular), the binormal rebuilt from the eye-space normal and tangent.
#define PBR_PRO_VERT_EYE                                                         \
  "void h_eye() {\n"                                                             \
  "  highp mat4 modelview = camera_inverse_matrix * world_transform;\n"          \
  "  highp mat4 normal_matrix = modelview;\n"                                    \
  "  if (abs(determinant(modelview)) >= HALF_MIN) normal_matrix = transpose(inverse(modelview));\n" \
  "  normal_interp = h_safe_normalize((normal_matrix * vec4(m_skinned_normal, 0.0)).xyz);\n" \
  "  binormal_interp = cross(normal_interp, tangent_interp);\n"                  \
  "}\n"

// The colour-pass vertex stage (the same text for the three colour passes).
const char kPbrProColorVertText3[] =
    SKINNED_PBR_VERT_PRELUDE
    PBR_PRO_LIMITS
    PBR_PRO_CONSTANTS
    SKINNED_PBR_VERT_REFLECTION_DECLS
    SKINNED_PBR_VERT_SKINNING
    PBR_PRO_VERT_EYE
    "void main() {\n"
    "  gl_PointSize = 1.0;\n"
    "  m_skin();\n"
    "  h_eye();\n"
    "  gl_Position = projection_matrix * vec4(vertex_interp, 1.0);\n"
    "  position_interp = gl_Position;\n"
    "  plane_reflection_height = vec2(1.0, 0.0);\n"
    "  planePosition = vec4(0.0);\n"
    "  if (plane_reflection_config.x < 0.4) {\n"
    "    plane_reflection_height = vec2(1.0, (-(camera_matrix * m_eye).z - plane_reflection_base_z) /\n"
    "                                            (plane_reflection_config.z + 0.01) + 0.01);\n"
    "  } else if (plane_reflection_config.x > 0.6) {\n"
    "    highp vec4 P = camera_matrix * m_eye;\n"
    "    P.z -= plane_reflection_base_z;\n"
    "    planePosition = projection_matrix * camera_inverse_matrix * P;\n"
    "  }\n"
    "}\n";

// The order is binding, because GLSL needs each name declared before its use: the constants and
// world_transform come ahead of h_eye, and the helper functions ahead of the main that calls them.
// world_transform is declared here by hand because these stages leave out the reflection
// declarations of the colour stage and take the depth-map block in their place. Macros expand
// where they are used, so the pieces named here must stay defined until the last depth text below.
#define PBR_PRO_VERT_DEPTH_DECLS                                                 \
  SKINNED_PBR_VERT_PRELUDE                                                       \
  PBR_PRO_LIMITS                                                                 \
  PBR_PRO_CONSTANTS                                                              \
  SKINNED_PBR_GLSL_BLOCK_DEPTH_MAP                                               \
  "uniform highp mat4 world_transform;\n"                                        \
  SKINNED_PBR_VERT_VARYINGS                                                      \
  SKINNED_PBR_VERT_SKINNING                                                      \
  PBR_PRO_VERT_EYE                                                               \
  SKINNED_PBR_VERT_DEPTH_BIAS

// The depth passes' vertex main up to the pass's own lines: the skinned
// vertex in eye space, lowered by the depth bias.
#define PBR_PRO_VERT_DEPTH_MAIN_HEAD                                             \
  "void main() {\n"                                                              \
  "  gl_PointSize = 1.0;\n"                                                      \
  "  m_skin();\n"                                                                \
  "  h_eye();\n"                                                                 \
  "  m_depth_bias();\n"

// The main adds no projection of its own: gl_Position is already filled when the shared head ends,
// and is copied so that the pixel stage can read the clip position as a varying. Clip z stays as
// the head left it, which is the one difference from the shadow text.
const char kPbrProPreZVertText3[] =
    PBR_PRO_VERT_DEPTH_DECLS
    PBR_PRO_VERT_DEPTH_MAIN_HEAD
    "  position_interp = gl_Position;\n"
    "}\n";

// Remaps depth from the 0..1 range to the -1..1 range that OpenGL ES clips against: after the
// divide by w, z' = 2z - 1. With w = 2, a z of 0 becomes -2 (depth -1), a z of 1 becomes 0, and a
// z of 2 stays 2 (depth 1). The copy to position_interp comes after the remap, so the varying
// holds the new z; swapping the two lines would hand on the old one.
const char kPbrProShadowVertText3[] =
    PBR_PRO_VERT_DEPTH_DECLS
    PBR_PRO_VERT_DEPTH_MAIN_HEAD
    "  gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;\n"
    "  position_interp = gl_Position;\n"
    "}\n";

// Common start of the lit and unlit pixel texts. The version directive has to be the first line of
// the shader, and the float precision must be set before the code that relies on it, since GLSL ES
// gives fragment floats no default. Each piece has to end in a newline: the strings are joined
// without separators, and a #define would otherwise swallow the text that follows it. The four
// blocks appear in the same order as at the start of the matching uniform layouts.
#define PBR_PRO_FRAG_HEAD                                                        \
  "#version 300 es\n"                                                            \
  PBR_PRO_PIXEL_LIMITS                                                           \
  "precision highp float;\n"                                                     \
  "precision highp int;\n"                                                       \
  PBR_PRO_CONSTANTS                                                              \
  SKINNED_PBR_FRAG_MATERIAL                                                      \
  VITREL_LIT_GLSL_BLOCK_VPMATRIX                                                 \
  VITREL_LIT_GLSL_BLOCK_VIEWPORT                                                 \
  VITREL_LIT_GLSL_BLOCK_ENV                                                      \
  PBR_PRO_GLSL_BLOCK_COLOR_ADJUSTMENT

// Tone mapping of the outputs: mode 4 is the Narkowicz fit of the ACES
// filmic curve on the colour scaled by the white point, clamped and
// gamma-encoded; every other mode leaves the colour as it is.
#define PBR_PRO_FRAG_TONE_MAP                                                    \
  "vec3 h_tone_map(vec3 c) {\n"                                                  \
  "  if (tone_mapping_mode != 4) return c;\n"                                    \
  "  vec3 x = max(c, vec3(0.0)) * tone_mapping_white;\n"                         \
  "  vec3 y = clamp(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);\n" \
  "  return pow(y, vec3(1.0 / 2.2));\n"                                          \
  "}\n"

// Declarations of the two lit pixel stages up to their irradiance source.
#define PBR_PRO_FRAG_LIT_DECLS                                                   \
  PBR_PRO_FRAG_HEAD                                                              \
  VITREL_LIT_GLSL_BLOCK_DIRECT_LIGHT                                             \
  PBR_PRO_GLSL_BLOCK_IBL

// The lit pixel stages after their irradiance source h_irradiance(Ni).
#define PBR_PRO_FRAG_LIT_MAIN                                                    \
  "uniform highp mat4 world_transform;\n"                                        \
  "uniform highp vec4 material;\n"                                               \
  "uniform highp mat4 auxilDirectLightData[MAX_AUXILIARY_LIGHTS_COUNT];\n"       \
  "uniform int auxil_lights_count;\n"                                            \
  "uniform highp vec4 shadow_color;\n"                                           \
  "uniform highp mat4 ominiLightData[MAX_LIGHT_DATA_STRUCTS];\n"                 \
  "uniform int omni_light_indices[MAX_FORWARD_LIGHTS];\n"                        \
  "uniform int omni_light_count;\n"                                              \
  "uniform highp vec4 plane_reflection_config;\n"                                \
  "uniform highp vec2 reflection_general_param;\n"                              \
  "uniform highp float useEmissiveForBloom;\n"                                   \
  "uniform sampler2D pre_fog;\n"                                                 \
  "uniform sampler2D pre_shadow;\n"                                              \
  "uniform sampler2D ssao_map;\n"                                                \
  "uniform sampler2D plane_reflection_atlas;\n"                                  \
  "uniform highp samplerCube radiance_cube_map;\n"                               \
  SKINNED_PBR_FRAG_VARYINGS                                                      \
  "layout(location = 0) out vec4 FragColor;\n"                                   \
  "layout(location = 1) out vec4 EmissionColor;\n"                               \
  SKINNED_PBR_FRAG_SURFACE                                                       \
  PBR_PRO_FRAG_TONE_MAP                                                          \
  "vec3 V;\n"                                                                    \
  "vec3 diffuse_color;\n"                                                        \
  "vec3 specular_color;\n"                                                       \
  "float r2;\n"                                                                  \
  "float normalization;\n"                                                       \
  "vec3 direct_diffuse;\n"                                                       \
  "vec3 direct_specular;\n"                                                      \
  "void h_light(highp vec3 Lv, vec3 C, vec3 A, float k) {\n"                     \
  "  vec3 Ln = h_safe_normalize(Lv);\n"                                          \
  "  vec3 H = h_safe_normalize(V + Ln);\n"                                       \
  "  float NdotL = clamp(dot(n, Ln), 0.0, 1.0);\n"                               \
  "  float NdotH = clamp(dot(n, H), 0.0, 1.0);\n"                                \
  "  float LdotH = clamp(dot(Lv, H), 0.0, 1.0);\n"                               \
  "  vec3 f = NdotL * C * A;\n"                                                  \
  "  direct_diffuse += f * diffuse_color;\n"                                     \
  "  if (k > 0.0) {\n"                                                           \
  "    float d = NdotH * NdotH * (r2 - 1.0) + 1.00001;\n"                        \
  "    float term = clamp(r2 / (d * d * max(0.1, LdotH * LdotH) * normalization) - HALF_MIN, 0.0, 1000.0);\n" \
  "    direct_specular += f * term * specular_color;\n"                          \
  "  }\n"                                                                        \
  "}\n"                                                                          \
  "void main() {\n"                                                              \
  "  if (!m_surface()) return;\n"                                                \
  "  V = -normalize(vertex_interp);\n"                                           \
  "  vec4 MR = texture(m_u_MetallicRoughnessSampler, m_uv(m_u_MetallicRoughnessUVSet));\n" \
  "  float p = clamp(m_u_materialParas.w * MR.g, 0.0, 1.0);\n"                   \
  "  float metallic = clamp(m_u_materialParas.z * MR.b, 0.0, 1.0);\n"            \
  "  vec4 O = texture(m_u_OcclusionSampler, m_uv(m_u_OcclusionUVSet));\n"        \
  "  float ao = 1.0 + m_u_materialParas.y * (O.r - 1.0);\n"                      \
  "  float one_minus_reflectivity = ONE_MINUS_DIELECTRIC_SPECULAR - metallic * ONE_MINUS_DIELECTRIC_SPECULAR;\n" \
  "  float reflectivity = 1.0 - one_minus_reflectivity;\n"                       \
  "  diffuse_color = albedo * one_minus_reflectivity;\n"                         \
  "  specular_color = mix(vec3(DIELECTRIC_SPECULAR), albedo, metallic);\n"       \
  "  float r = max(p * p, HALF_MIN_SQRT);\n"                                     \
  "  r2 = max(r * r, HALF_MIN);\n"                                               \
  "  normalization = r * 4.0 + 2.0;\n"                                           \
  "  float grazing = clamp(1.0 - p + reflectivity, 0.0, 1.0);\n"                 \
  "  vec3 env_specular = bg_color.rgb;\n"                                        \
  "  vec3 env_diffuse = ambient_light_color.rgb;\n"                              \
  "  float NdotV = clamp(dot(n, V), 0.0, 1.0);\n"                                \
  "  bool radiance = use_radiance_map > 0.5;\n"                                  \
  "  highp vec3 R = vec3(0.0, 0.0, 1.0);\n"                                      \
  "  if (radiance) {\n"                                                          \
  "    R = normalize((radiance_inverse_xform * vec4(normalize(reflect(-V, n)), 0.0)).xyz);\n" \
  "    float lod = (float(radiance_mip_count) - 1.0) * p * (2.0 - p);\n"         \
  "    vec3 sampled = textureLod(radiance_cube_map, R, lod).rgb;\n"              \
  "    float fresnel = (1.0 - NdotV) * (1.0 - NdotV);\n"                         \
  "    fresnel *= fresnel;\n"                                                    \
  "    env_specular = sampled * (1.0 / (r2 + 1.0)) * mix(specular_color, vec3(grazing), fresnel);\n" \
  "    highp vec3 Ni = normalize((radiance_inverse_xform * vec4(n, 0.0)).xyz);\n" \
  "    vec3 irradiance = h_irradiance(Ni) * bg_energy.rgb;\n"                    \
  "    env_diffuse = mix(ambient_light_color.rgb, irradiance * diffuse_color, radiance_ambient_contribution);\n" \
  "  }\n"                                                                        \
  "  env_diffuse *= ambient_energy.rgb;\n"                                       \
  "  env_specular *= bg_energy.rgb;\n"                                           \
  "  direct_diffuse = vec3(0.0);\n"                                              \
  "  direct_specular = vec3(0.0);\n"                                             \
  "  if (light_params.w > -0.5) {\n"                                             \
  "    vec3 A = vec3(1.0);\n"                                                    \
  "    if (shadow_color.w > 0.5) A = mix(shadow_color.rgb, vec3(1.0), texture(pre_shadow, screen).r);\n" \
  "    h_light(-light_direction_attenuation.xyz, light_color_energy.rgb, A, light_params.z);\n" \
  "  }\n"                                                                        \
  "  for (int i = 0; i < MAX_AUXILIARY_LIGHTS_COUNT; ++i) {\n"                   \
  "    if (i >= auxil_lights_count) break;\n"                                    \
  "    highp mat4 L = auxilDirectLightData[i];\n"                                \
  "    if (L[3].w > -0.5) h_light(-L[1].xyz, L[2].rgb, vec3(1.0), L[3].z);\n"    \
  "  }\n"                                                                        \
  "  for (int i = 0; i < MAX_FORWARD_LIGHTS; ++i) {\n"                           \
  "    if (i >= omni_light_count) break;\n"                                      \
  "    highp mat4 Q = ominiLightData[clamp(omni_light_indices[i], 0, MAX_LIGHT_DATA_STRUCTS - 1)];\n" \
  "    highp vec3 v = Q[0].xyz - vertex_interp;\n"                               \
  "    highp float t = length(v) * Q[0].w;\n"                                    \
  "    if (t >= 1.0 || Q[3].w <= -0.5) continue;\n"                              \
  "    h_light(h_safe_normalize(v), Q[2].rgb, vec3(pow(1.0 - t, Q[1].w)), Q[3].z);\n" \
  "  }\n"                                                                        \
  "  direct_specular *= reflection_multiplier;\n"                                \
  "  env_diffuse *= ao;\n"                                                       \
  "  vec3 total = env_specular + env_diffuse + direct_diffuse + direct_specular;\n" \
  "  total = m_plane_reflection(total);\n"                                       \
  "  vec3 layer = radiance ? textureLod(radiance_cube_map, R, 0.0).rgb : bg_color.rgb;\n" \
  "  total += layer * material.z;\n"                                             \
  "  total *= texture(ssao_map, screen).r;\n"                                    \
  "  vec4 F = texture(pre_fog, screen);\n"                                       \
  "  vec3 lit = emission * F.a + F.rgb + total * F.a;\n"                         \
  "  vec3 bloom = emission * F.a;\n"                                             \
  "  FragColor = vec4(h_tone_map(lit * tone_mapping_exposure), alpha);\n"        \
  "  EmissionColor = vec4(h_tone_map(bloom * tone_mapping_exposure) * useEmissiveForBloom, alpha);\n" \
  "}\n"

// Diffuse environment from the irradiance cube map.
const char kPbrProLightFragText3[] =
    PBR_PRO_FRAG_LIT_DECLS
    "uniform highp samplerCube irradiance_cube_map;\n"
    "vec3 h_irradiance(highp vec3 Ni) { return texture(irradiance_cube_map, Ni).rgb; }\n"
    PBR_PRO_FRAG_LIT_MAIN;

// Diffuse environment from nine rgb spherical-harmonic coefficients, in the
// basis and order of the default light's ambient term.
const char kPbrProShLightFragText3[] =
    PBR_PRO_FRAG_LIT_DECLS
    PBR_PRO_GLSL_BLOCK_THREE_CHANNEL_SH
    "vec3 h_irradiance(highp vec3 Ni) {\n"
    "  highp float x = Ni.x;\n"
    "  highp float y = Ni.y;\n"
    "  highp float z = Ni.z;\n"
    "  return max(iblSH[0] + iblSH[1] * y + iblSH[2] * z + iblSH[3] * x + iblSH[4] * (y * x) +\n"
    "             iblSH[5] * (y * z) + iblSH[6] * (3.0 * z * z - 1.0) + iblSH[7] * (z * x) +\n"
    "             iblSH[8] * (x * x - y * y), vec3(0.0));\n"
    "}\n"
    PBR_PRO_FRAG_LIT_MAIN;

// Base colour, ambient occlusion and emission only; the bloom output is the
// emission at the exposure, not tone-mapped.
const char kPbrProShUnlitFragText3[] =
    PBR_PRO_FRAG_HEAD
    "uniform highp mat4 world_transform;\n"
    "uniform highp vec4 material;\n"
    "uniform highp vec4 plane_reflection_config;\n"
    "uniform highp vec2 reflection_general_param;\n"
    "uniform highp float useEmissiveForBloom;\n"
    "uniform sampler2D ssao_map;\n"
    "uniform sampler2D plane_reflection_atlas;\n"
    SKINNED_PBR_FRAG_VARYINGS
    "layout(location = 0) out vec4 FragColor;\n"
    "layout(location = 1) out vec4 EmissionColor;\n"
    SKINNED_PBR_FRAG_SURFACE
    "void main() {\n"
    "  if (!m_surface()) return;\n"
    "  if (generate_reflection) {\n"
    "    alpha *= clamp(1.0 - plane_reflection_height.y, 0.0, 1.0) * reflection_general_param.y;\n"
    "  }\n"
    "  FragColor = vec4(emission + albedo * texture(ssao_map, screen).r, alpha);\n"
    "  EmissionColor = vec4(emission * tone_mapping_exposure * useEmissiveForBloom, alpha);\n"
    "}\n";

// Does not use the common pixel head, so a block or constant added there does not reach this pass.
// The main comes from the shared lit pre-pass macro, which means that the three uniforms declared
// just before it have to keep their names and types. They also mirror the last three entries of
// kPbrProShPreZFragPipeline.
const char kPbrProShPreZFragText3[] =
    "#version 300 es\n"
    PBR_PRO_PIXEL_LIMITS
    "precision highp float;\n"
    "precision highp int;\n"
    VITREL_LIT_GLSL_BLOCK_VPMATRIX
    VITREL_LIT_GLSL_BLOCK_VIEWPORT
    VITREL_LIT_GLSL_BLOCK_ENV
    PBR_PRO_GLSL_BLOCK_COLOR_ADJUSTMENT
    "uniform highp mat4 world_transform;\n"
    "uniform highp vec4 material;\n"
    "uniform highp float mask_type;\n"
    VITREL_LIT_GLSL_PREZ_FRAG_MAIN;

// The empty main is enough for a depth-only target, because the rasterizer writes the depth that
// the vertex stage produced. Nothing is sampled or discarded, so the whole triangle casts a
// shadow, whatever the alpha of its textures. It reads no uniforms either, which is why its stage
// description can pass an empty pipeline layout.
const char kPbrProShShadowFragText3[] =
    "#version 300 es\n"
    PBR_PRO_PIXEL_LIMITS
    "precision highp float;\n"
    "void main() {\n"
    "}\n";

#undef PBR_PRO_FRAG_LIT_MAIN
#undef PBR_PRO_FRAG_LIT_DECLS
#undef PBR_PRO_FRAG_TONE_MAP
#undef PBR_PRO_FRAG_HEAD
#undef PBR_PRO_VERT_DEPTH_DECLS
#undef PBR_PRO_VERT_EYE
#undef PBR_PRO_GLSL_BLOCK_THREE_CHANNEL_SH
#undef PBR_PRO_GLSL_BLOCK_IBL
#undef PBR_PRO_GLSL_BLOCK_COLOR_ADJUSTMENT
#undef PBR_PRO_CONSTANTS
#undef PBR_PRO_PIXEL_LIMITS
#undef PBR_PRO_LIMITS

// --- stage data ----------------------------------------------------------------------

constexpr auto kPbrProColorVertPipeline = LayOutStd140({
    VITREL_LIT_BLOCK_REF(PipelineVPMatrix), VITREL_LIT_BLOCK_REF(PipelineViewport), UniformMat4("world_transform"),
    UniformVec4("plane_reflection_config"), UniformFloat("plane_reflection_base_z")
});
// Shared by the pre-pass and shadow vertex stages, whose declarations are the same text. It must
// follow PBR_PRO_VERT_DEPTH_DECLS: the depth-map block takes the place of the two plane-reflection
// uniforms, which the depth mains never read.
constexpr auto kPbrProDepthVertPipeline = LayOutStd140({
    VITREL_LIT_BLOCK_REF(PipelineVPMatrix), VITREL_LIT_BLOCK_REF(PipelineViewport),
    VITREL_LIT_BLOCK_REF(PipelineDepthMapParam), UniformMat4("world_transform")
});

// The lit pixel stages: the uniform blocks (the spherical harmonics in
// the second list only), then the members from world_transform on.
#define PBR_PRO_LIT_FRAG_TAIL \
  UniformMat4("world_transform"), UniformVec4("material"), UniformMat4("auxilDirectLightData", 3), \
      UniformInt("auxil_lights_count"), UniformVec4("shadow_color"), UniformMat4("ominiLightData", 4), \
      UniformInt("omni_light_indices", 4), UniformInt("omni_light_count"), \
      UniformVec4("plane_reflection_config"), UniformVec2("reflection_general_param"), \
      UniformFloat("useEmissiveForBloom")

// Textures are left out here and travel in the slot tables. Of the light matrices in the tail,
// column 0 of a point light holds the eye-space position and, in w, the inverse range: at distance
// 5 with w = 0.1, t is 0.5, and an exponent of 2 in column 1 leaves 0.25 of the light. At t = 1
// and beyond the light is skipped. In column 3, a w of -0.5 or less switches a light off, and a z
// of 0 or less drops its specular part.
constexpr auto kPbrProLightFragPipeline = LayOutStd140({
    VITREL_LIT_BLOCK_REF(PipelineVPMatrix), VITREL_LIT_BLOCK_REF(PipelineViewport),
    VITREL_LIT_BLOCK_REF(PipelineEnvParam), VITREL_LIT_BLOCK_REF(PipelineColorAdjustment),
    VITREL_LIT_BLOCK_REF(PipelineDirectLight), VITREL_LIT_BLOCK_REF(PipelineIBL), PBR_PRO_LIT_FRAG_TAIL
});
// Still carries the PipelineIBL block, because the harmonics replace just the diffuse lookup;
// reflections go on using the radiance cube map with its matrix and mip count. The coefficient
// block sits between PipelineIBL and the tail, as in the shader text.
constexpr auto kPbrProShLightFragPipeline = LayOutStd140({
    VITREL_LIT_BLOCK_REF(PipelineVPMatrix), VITREL_LIT_BLOCK_REF(PipelineViewport),
    VITREL_LIT_BLOCK_REF(PipelineEnvParam), VITREL_LIT_BLOCK_REF(PipelineColorAdjustment),
    VITREL_LIT_BLOCK_REF(PipelineDirectLight), VITREL_LIT_BLOCK_REF(PipelineIBL),
    VITREL_LIT_BLOCK_REF(PipelineThreeChannelSHParams), PBR_PRO_LIT_FRAG_TAIL
});
// Has no light, shadow or IBL entries, since the unlit main never calls h_light or h_irradiance.
// The reflection members stay because a reflection pass fades alpha with them: a
// plane_reflection_height.y of 0.25 and a reflection_general_param.y of 0.8 scale alpha by 0.75 *
// 0.8 = 0.6.
constexpr auto kPbrProShUnlitFragPipeline = LayOutStd140({
    VITREL_LIT_BLOCK_REF(PipelineVPMatrix), VITREL_LIT_BLOCK_REF(PipelineViewport),
    VITREL_LIT_BLOCK_REF(PipelineEnvParam), VITREL_LIT_BLOCK_REF(PipelineColorAdjustment),
    UniformMat4("world_transform"), UniformVec4("material"), UniformVec4("plane_reflection_config"),
    UniformVec2("reflection_general_param"), UniformFloat("useEmissiveForBloom")
});
// Starts with the same four blocks as the colour passes, then ends in mask_type, which none of the
// colour layouts has. The plane-reflection members are absent, and the pre-pass text does not
// declare them.
constexpr auto kPbrProShPreZFragPipeline = LayOutStd140({
    VITREL_LIT_BLOCK_REF(PipelineVPMatrix), VITREL_LIT_BLOCK_REF(PipelineViewport),
    VITREL_LIT_BLOCK_REF(PipelineEnvParam), VITREL_LIT_BLOCK_REF(PipelineColorAdjustment),
    UniformMat4("world_transform"), UniformVec4("material"), UniformFloat("mask_type")
});

#undef PBR_PRO_LIT_FRAG_TAIL

// Set-1 textures of the lit pixel stages, in the light pass's binding
// order: fog, shadow, ambient occlusion, reflection atlas, then the cube
// maps.
const GeneratedTextureSlot kPbrProLightFragTextureSlots[] = {
    {"pre_fog", 0},           {"pre_shadow", 1},          {"ssao_map", 2},
    {"plane_reflection_atlas", 3}, {"irradiance_cube_map", 4}, {"radiance_cube_map", 5}};
// Without the irradiance map the radiance cube map moves up from slot 5 to slot 4, which keeps the
// numbering free of gaps. Slots 0 to 3 agree with the cube-map variant, but a fixed slot number
// for the radiance map would be wrong in one of the two.
const GeneratedTextureSlot kPbrProShLightFragTextureSlots[] = {
    {"pre_fog", 0}, {"pre_shadow", 1}, {"ssao_map", 2}, {"plane_reflection_atlas", 3}, {"radiance_cube_map", 4}};
// Neither a count nor an end marker is passed, so the length comes from the array itself and a new
// slot needs no second edit. The pre_shadow slot dims the main directional light alone, and then
// only if shadow_color.w is above 0.5: a sample of 0.25 with a shadow colour of 0.2 gives 0.2 *
// 0.75 + 0.25 = 0.4. Auxiliary and point lights are passed through unshadowed.
const GeneratedTextureTableDesc kPbrProLightFragTextures = OwnTextures(kPbrProLightFragTextureSlots);
// The pre_fog sample acts as colour to add in rgb and the share of the surface that stays visible
// in a: with a = 0.25, a quarter of the lighting and emission remains and the fog colour is added
// on top. The bloom output takes the same factor but not the fog colour.
const GeneratedTextureTableDesc kPbrProShLightFragTextures = OwnTextures(kPbrProShLightFragTextureSlots);

// Level 3 only: the stages read std140 blocks and write located outputs.
const GeneratedStageDesc kPbrProLightVert = {
    "RENDERER_PIPELINE_SKELETON_UBO_PBR_VERT_H_PBR_PRO_PASSLIGHTPS",
    "PIPELINE_SKELETON_UBO_PBR_VERT_H_PBR_PRO_PASSLIGHTPS", 128, kSkinnedPbrAttributes, 7,
    kGeneratedNoTextures, kGeneratedNoTextures, kSkinnedPbrVertParams, kPbrProColorVertPipeline,
    nullptr, kPbrProColorVertText3};
// Same text, layout and attributes as kPbrProLightVert; just the two names differ, so that each
// technique has a vertex stage named after it. An edit to kPbrProColorVertText3 therefore reaches
// both lit techniques and the unlit one.
const GeneratedStageDesc kPbrProShLightVert = {
    "RENDERER_PIPELINE_SKELETON_UBO_PBR_VERT_H_PBR_PRO_SH_PASSLIGHTPS",
    "PIPELINE_SKELETON_UBO_PBR_VERT_H_PBR_PRO_SH_PASSLIGHTPS", 128, kSkinnedPbrAttributes, 7,
    kGeneratedNoTextures, kGeneratedNoTextures, kSkinnedPbrVertParams, kPbrProColorVertPipeline,
    nullptr, kPbrProColorVertText3};
// The unlit pass runs the full colour vertex stage, eye-space normal and binormal included,
// because its pixel text takes the same varyings and the same surface step as the lit ones.
// Trimming outputs here would break that interface.
const GeneratedStageDesc kPbrProShUnlitVert = {
    "RENDERER_PIPELINE_SKELETON_UBO_PBR_VERT_H_PBR_PRO_SH_PASSLIGHTUNLIT",
    "PIPELINE_SKELETON_UBO_PBR_VERT_H_PBR_PRO_SH_PASSLIGHTUNLIT", 128, kSkinnedPbrAttributes, 7,
    kGeneratedNoTextures, kGeneratedNoTextures, kSkinnedPbrVertParams, kPbrProColorVertPipeline,
    nullptr, kPbrProColorVertText3};
// Uses the depth layout in place of the colour one, so that the depth-map block read by the bias
// step is described. Skinning attributes and material parameters are those of the colour stages,
// which lets the same mesh and bone data feed every pass.
const GeneratedStageDesc kPbrProShPreZVert = {
    "RENDERER_PIPELINE_SKELETON_UBO_PBR_VERT_H_PBR_PRO_SH_PASSPREZ",
    "PIPELINE_SKELETON_UBO_PBR_VERT_H_PBR_PRO_SH_PASSPREZ", 104, kSkinnedPbrAttributes, 7,
    kGeneratedNoTextures, kGeneratedNoTextures, kSkinnedPbrVertParams, kPbrProDepthVertPipeline,
    nullptr, kPbrProPreZVertText3};
// Differs from the pre-pass stage in its names and its text, where the depth remap is added.
// Attributes and layouts are shared, so a uniform added for shadows alone would need a layout of
// its own.
const GeneratedStageDesc kPbrProShShadowVert = {
    "RENDERER_PIPELINE_SKELETON_UBO_PBR_VERT_H_PBR_PRO_SH_PASSSHADOW",
    "PIPELINE_SKELETON_UBO_PBR_VERT_H_PBR_PRO_SH_PASSSHADOW", 104, kSkinnedPbrAttributes, 7,
    kGeneratedNoTextures, kGeneratedNoTextures, kSkinnedPbrVertParams, kPbrProDepthVertPipeline,
    nullptr, kPbrProShadowVertText3};

const GeneratedStageDesc kPbrProLightFrag = {
    "RENDERER_PIPELINE_SKELETON_PBR_FRAG_H_PBR_PRO_PASSLIGHTPS",
    "PIPELINE_SKELETON_PBR_FRAG_H_PBR_PRO_PASSLIGHTPS", 128, nullptr, 0,
    kSkinnedPbrMaterialTextures, kPbrProLightFragTextures, kSkinnedPbrMaterialParams, kPbrProLightFragPipeline,
    nullptr, kPbrProLightFragText3};
// The text, texture table and pipeline layout must be swapped as one set. Pairing the harmonics
// text with the cube-map table would shift the radiance map's slot, and pairing it with the
// cube-map layout would leave the coefficient block undescribed. The material tables are the same
// as in the cube-map stage.
const GeneratedStageDesc kPbrProShLightFrag = {
    "RENDERER_PIPELINE_SKELETON_PBR_FRAG_H_PBR_PRO_SH_PASSLIGHTPS",
    "PIPELINE_SKELETON_PBR_FRAG_H_PBR_PRO_SH_PASSLIGHTPS", 128, nullptr, 0,
    kSkinnedPbrMaterialTextures, kPbrProShLightFragTextures, kSkinnedPbrMaterialParams, kPbrProShLightFragPipeline,
    nullptr, kPbrProShLightFragText3};
// The pipeline textures come from a shared unlit table, which has to cover the ssao_map and
// plane_reflection_atlas samplers declared in the text; another sampler would call for a separate
// table. Occlusion darkens the albedo but not the emission, as in the lit stages: albedo 0.8,
// occlusion 0.5 and emission 0.3 give 0.7.
const GeneratedStageDesc kPbrProShUnlitFrag = {
    "RENDERER_PIPELINE_SKELETON_PBR_FRAG_H_PBR_PRO_SH_PASSLIGHTUNLIT",
    "PIPELINE_SKELETON_PBR_FRAG_H_PBR_PRO_SH_PASSLIGHTUNLIT", 128, nullptr, 0,
    kSkinnedPbrMaterialTextures, kLitLFragUnlitTextures, kSkinnedPbrMaterialParams, kPbrProShUnlitFragPipeline,
    nullptr, kPbrProShUnlitFragText3};
// Has no pipeline textures, because fog, shadow, occlusion and reflection inputs belong to the
// colour passes. The material tables are kept, as in the other four pixel stages, so one
// description of the material's textures and parameters fits every pass.
const GeneratedStageDesc kPbrProShPreZFrag = {
    "RENDERER_PIPELINE_SKELETON_PBR_FRAG_H_PBR_PRO_SH_PASSPREZ",
    "PIPELINE_SKELETON_PBR_FRAG_H_PBR_PRO_SH_PASSPREZ", 104, nullptr, 0,
    kSkinnedPbrMaterialTextures, kGeneratedNoTextures, kSkinnedPbrMaterialParams, kPbrProShPreZFragPipeline,
    nullptr, kPbrProShPreZFragText3};
// The material tables are listed although the empty main reads none of them, which keeps the
// material side of this stage the same as in the other passes. The pipeline side is empty because
// the text declares no uniforms.
const GeneratedStageDesc kPbrProShShadowFrag = {
    "RENDERER_PIPELINE_SKELETON_PBR_FRAG_H_PBR_PRO_SH_PASSSHADOW",
    "PIPELINE_SKELETON_PBR_FRAG_H_PBR_PRO_SH_PASSSHADOW", 40, nullptr, 0,
    kSkinnedPbrMaterialTextures, kGeneratedNoTextures, kSkinnedPbrMaterialParams, kGeneratedNoParams,
    nullptr, kPbrProShShadowFragText3};

// Every material texture takes sampler preset 3.

}  // namespace

// name, vertex, pixel, feature mask, sampler preset, blend preset,
// depth-stencil preset, rasterizer preset.
constexpr RendererTechniqueDesc kPipelineSkeletonUboPbrProPassLightPSTechnique = PresetTechnique("TECH_PIPELINE_SKELETON_UBO_PBR_PRO_PASSLIGHTPS", &kPbrProLightVert, &kPbrProLightFrag, LitPipelineFeatureMask(kTechniqueLightPbrPro, kTechniquePassLightPS, false, false), kSamplerPresetMipmapRepeat, -1, -1, -1);
// The last argument of the feature mask marks the harmonics variant. Light model and pass are the
// same as in the cube-map technique above, so with false here the two lit techniques would carry
// identical masks and could not be told apart by them.
constexpr RendererTechniqueDesc kPipelineSkeletonUboPbrProShPassLightPSTechnique = PresetTechnique("TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSLIGHTPS", &kPbrProShLightVert, &kPbrProShLightFrag, LitPipelineFeatureMask(kTechniqueLightPbrPro, kTechniquePassLightPS, false, true), kSamplerPresetMipmapRepeat, -1, -1, -1);
// The harmonics flag is true although the unlit text reads no coefficients: it places the
// technique in the same family as the lit one and does not describe what the shader samples. The
// pass argument is what separates the two masks.
constexpr RendererTechniqueDesc kPipelineSkeletonUboPbrProShPassLightUnlitTechnique = PresetTechnique("TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSLIGHTUNLIT", &kPbrProShUnlitVert, &kPbrProShUnlitFrag, LitPipelineFeatureMask(kTechniqueLightPbrPro, kTechniquePassLightUnlit, false, true), kSamplerPresetMipmapRepeat, -1, -1, -1);
// Vertex and pixel stage must come from the same pass: this vertex stage applies the depth bias,
// and the pixel stage runs the shared pre-pass main. Taking the address of a stage in a constexpr
// initializer works because the stages are namespace-scope objects with static storage.
constexpr RendererTechniqueDesc kPipelineSkeletonUboPbrProShPassPreZTechnique = PresetTechnique("TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSPREZ", &kPbrProShPreZVert, &kPbrProShPreZFrag, LitPipelineFeatureMask(kTechniqueLightPbrPro, kTechniquePassPreZ, false, true), kSamplerPresetMipmapRepeat, -1, -1, -1);
// The pairing with the remapping vertex stage is what gives the shadow depth its -1..1 clip range;
// the pre-pass vertex stage would link here too, but would leave z unmapped. A constexpr at
// namespace scope has internal linkage unless an extern declaration came first, so other source
// files can reach these five objects only if the header declaring them is included above.
constexpr RendererTechniqueDesc kPipelineSkeletonUboPbrProShPassShadowTechnique = PresetTechnique("TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSSHADOW", &kPbrProShShadowVert, &kPbrProShShadowFrag, LitPipelineFeatureMask(kTechniqueLightPbrPro, kTechniquePassShadow, false, true), kSamplerPresetMipmapRepeat, -1, -1, -1);
// clang-format on

}  // namespace vitrel
