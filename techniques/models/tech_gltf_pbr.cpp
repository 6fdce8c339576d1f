/*
 * Builds the shader texts and stage tables of one self-contained skinned PBR technique. The GLSL
 * is kept as string macros that are joined into a level 2 and a level 3 text for each stage, so
 * both levels share one body and differ in the prefix and in the cube map look-up. Beside the
 * texts stand std140 member tables and a texture slot list, whose names have to equal the uniforms
 * in the GLSL. The two stage rows tie texts and tables together, and the technique record at the
 * end points at both rows. The vertex stage hands over world position, tangent frame and both
 * texture coordinate sets.
 */
#include "techniques/models/tech_gltf_pbr.h"

#include "render/system/render_state_presets.h"
#include "techniques/effect_glsl_dialect.h"

namespace vitrel {

// clang-format off
namespace {

// v_Position (3), v_TBN (9), v_texcoord_0 and v_texcoord_1 (2 each).
constexpr int32_t kMmPbrStageValue = 84;

// --- vertex stage --------------------------------------------------------------------
// Four influences from the 33-matrix palette, indices truncated after
// clamping into the palette (indexing a uniform array out of range is
// undefined), weights not renormalised; the mesh is pushed along its normal
// first. The normal goes through the cofactor matrix of the upper 3x3 of W
// (its inverse transpose up to the determinant, whose sign is kept), which
// level 2 has no inverse() for; the frame is in world space.
#define MM_PBR_VERT_BODY                                                         \
  "ATTRIBUTE(0) highp vec3 a_position;\n"                                        \
  "ATTRIBUTE(1) highp vec3 a_normal;\n"                                          \
  "ATTRIBUTE(2) highp vec4 a_tangent;\n"                                         \
  "ATTRIBUTE(3) highp vec2 a_texcoord_0;\n"                                      \
  "ATTRIBUTE(4) highp vec2 a_texcoord_1;\n"                                      \
  "ATTRIBUTE(5) highp vec4 boneweight;\n"                                        \
  "ATTRIBUTE(6) highp vec4 boneindex;\n"                                         \
  "uniform highp mat4 u_ViewProjectionMatrix;\n"                                 \
  "uniform highp mat4 u_ModelMatrix;\n"                                          \
  "uniform highp float g_normMulti;\n"                                           \
  "uniform highp mat4 g_boneMatrix[33];\n"                                       \
  "VARYING highp vec3 v_Position;\n"                                             \
  "VARYING highp mat3 v_TBN;\n"                                                  \
  "VARYING highp vec2 v_texcoord_0;\n"                                           \
  "VARYING highp vec2 v_texcoord_1;\n"                                           \
  "highp mat4 mm_bone(highp float index) {\n"                                    \
  "  return g_boneMatrix[int(clamp(index, 0.0, 32.0))];\n"                       \
  "}\n"                                                                          \
  "highp mat3 mm_cofactor(highp mat3 m) {\n"                                     \
  "  highp mat3 c = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));\n" \
  "  return dot(m[0], c[0]) < 0.0 ? -c : c;\n"                                   \
  "}\n"                                                                          \
  "void main() {\n"                                                              \
  "  highp mat4 M = mm_bone(boneindex.x) * boneweight.x + mm_bone(boneindex.y) * boneweight.y +\n" \
  "                 mm_bone(boneindex.z) * boneweight.z + mm_bone(boneindex.w) * boneweight.w;\n" \
  "  highp vec3 p = a_position + a_normal * g_normMulti;\n"                      \
  "  highp mat4 W = u_ModelMatrix * M;\n"                                        \
  "  highp vec4 pos = W * vec4(p, 1.0);\n"                                       \
  "  v_Position = pos.xyz / pos.w;\n"                                            \
  "  highp mat3 W3 = mat3(W[0].xyz, W[1].xyz, W[2].xyz);\n"                      \
  "  highp vec3 T = normalize(W3 * a_tangent.xyz);\n"                            \
  "  highp vec3 N = normalize(mm_cofactor(W3) * a_normal);\n"                    \
  "  highp vec3 B = cross(N, T) * a_tangent.w;\n"                                \
  "  v_TBN = mat3(T, B, N);\n"                                                   \
  "  v_texcoord_0 = a_texcoord_0;\n"                                             \
  "  v_texcoord_1 = a_texcoord_1;\n"                                             \
  "  gl_Position = u_ViewProjectionMatrix * pos;\n"                              \
  "}\n"

// --- pixel stage ---------------------------------------------------------------------
// The specular environment is read at the roughness level of detail;
// level 2 does so only where the device has GL_EXT_shader_texture_lod and
// otherwise reads it as a plain cube look-up.
#define MM_PBR_FRAG_LOD2                                                         \
  "#ifdef GL_EXT_shader_texture_lod\n"                                           \
  "#extension GL_EXT_shader_texture_lod : enable\n"                              \
  "#define MM_CUBE_LOD(s, d, l) textureCubeLodEXT(s, d, l)\n"                    \
  "#else\n"                                                                      \
  "#define MM_CUBE_LOD(s, d, l) textureCube(s, d)\n"                             \
  "#endif\n"
// Level 3 has textureLod built in, so neither an extension nor a fallback is needed. The shading
// code passes pr * float(u_MipCount - 1) as the level, which maps roughness 0 to the sharpest
// level and roughness 1 to the last one: with u_MipCount 9, a roughness of 0.5 reads level 4.
// u_MipCount therefore has to be the number of levels that the specular cube map really holds, or
// rough surfaces read the wrong blur. The parameter list must stay equal to the level 2 macro, as
// the body calls both in the same way.
#define MM_PBR_FRAG_LOD3 "#define MM_CUBE_LOD(s, d, l) textureLod(s, d, l)\n"

// Declarations and helpers shared by both levels; the varyings must agree in name and type with
// the vertex stage. mm_uv takes the second coordinate set for 1 and above, and the first for 0 or
// a negative set. mm_tone scales by u_Exposure, applies a filmic curve and then the 1/2.2 power:
// an exposed value of 1.0 gives 2.54 / 3.16 = 0.804, stored as about 0.906. Bright input tends to
// 2.51 / 2.43, just above 1, so the clamp is needed; it also keeps negative values out of pow,
// where GLSL leaves the result undefined.
#define MM_PBR_FRAG_DECLS                                                        \
  "#define LIGHT_MAX_COUNT 3\n"                                                  \
  "#define LIGHT_SIZE 4\n"                                                       \
  "uniform samplerCube u_LambertianEnvSampler;\n"                                \
  "uniform samplerCube u_GGXEnvSampler;\n"                                       \
  "uniform sampler2D u_GGXLUT;\n"                                                \
  "uniform sampler2D u_NormalSampler;\n"                                         \
  "uniform sampler2D u_EmissiveSampler;\n"                                       \
  "uniform sampler2D u_OcclusionSampler;\n"                                      \
  "uniform sampler2D u_BaseColorSampler;\n"                                      \
  "uniform sampler2D u_MetallicRoughnessSampler;\n"                              \
  "uniform sampler2D u_CustomLightSampler;\n"                                    \
  "uniform int u_Debug;\n"                                                       \
  "uniform int u_MaterialUnlit;\n"                                               \
  "uniform int u_AlphaMode;\n"                                                   \
  "uniform highp float u_AlphaCutoff;\n"                                         \
  "uniform highp float u_Exposure;\n"                                            \
  "uniform int u_UseIBL;\n"                                                      \
  "uniform int u_MipCount;\n"                                                    \
  "uniform highp mat4 u_EnvRotation;\n"                                          \
  "uniform int u_HasNormalMap;\n"                                                \
  "uniform highp float u_NormalScale;\n"                                         \
  "uniform int u_NormalUVSet;\n"                                                 \
  "uniform highp vec4 u_EmissiveFactor;\n"                                       \
  "uniform int u_EmissiveUVSet;\n"                                               \
  "uniform int u_OcclusionUVSet;\n"                                              \
  "uniform highp float u_OcclusionStrength;\n"                                   \
  "uniform int u_BaseColorUVSet;\n"                                              \
  "uniform int u_MetallicRoughnessUVSet;\n"                                      \
  "uniform highp vec4 u_CustomLightFactor;\n"                                    \
  "uniform int u_CustomLightUVSet;\n"                                            \
  "uniform int u_LightsCount;\n"                                                 \
  "uniform highp vec4 u_Lights[12];\n"                                           \
  "uniform highp float u_MetallicFactor;\n"                                      \
  "uniform highp float u_RoughnessFactor;\n"                                     \
  "uniform highp vec4 u_BaseColorFactor;\n"                                      \
  "uniform highp vec4 u_Camera;\n"                                               \
  "VARYING highp vec3 v_Position;\n"                                             \
  "VARYING highp mat3 v_TBN;\n"                                                  \
  "VARYING highp vec2 v_texcoord_0;\n"                                           \
  "VARYING highp vec2 v_texcoord_1;\n"                                           \
  "const highp float MM_PI = 3.141592653589793;\n"                               \
  "highp vec2 mm_uv(int set) { return set < 1 ? v_texcoord_0 : v_texcoord_1; }\n" \
  "vec3 mm_encode(vec3 c) { return pow(c, vec3(1.0 / 2.2)); }\n"                 \
  "vec3 mm_tone(vec3 c) {\n"                                                     \
  "  vec3 x = c * u_Exposure;\n"                                                 \
  "  vec3 y = clamp(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);\n" \
  "  return mm_encode(y);\n"                                                     \
  "}\n"

// Punctual lights. The loop runs to LIGHT_MAX_COUNT (level 2 needs a
// constant bound), so a larger u_LightsCount never reads past u_Lights.
// The distribution term is 0 where its denominator vanishes (a mirror,
// alpha 0, seen exactly along its normal), as the visibility term is.
#define MM_PBR_FRAG_LIGHTS                                                       \
  "  highp float a2 = alphaRoughness * alphaRoughness;\n"                        \
  "  for (int i = 0; i < LIGHT_MAX_COUNT; ++i) {\n"                              \
  "    if (i >= u_LightsCount) break;\n"                                         \
  "    highp vec4 L0 = u_Lights[i * LIGHT_SIZE];\n"                              \
  "    highp vec4 L1 = u_Lights[i * LIGHT_SIZE + 1];\n"                          \
  "    highp vec4 L2 = u_Lights[i * LIGHT_SIZE + 2];\n"                          \
  "    highp vec4 L3 = u_Lights[i * LIGHT_SIZE + 3];\n"                          \
  "    int type = int(floor(L3.y + 0.5));\n"                                     \
  "    highp vec3 d = type == 0 ? -L0.xyz : L2.xyz - v_Position;\n"              \
  "    highp vec3 l = normalize(d);\n"                                           \
  "    highp vec3 h = normalize(l + v);\n"                                       \
  "    highp float NdotL = clamp(dot(n, l), 0.0, 1.0);\n"                        \
  "    highp float NdotH = clamp(dot(n, h), 0.0, 1.0);\n"                        \
  "    highp float VdotH = clamp(dot(v, h), 0.0, 1.0);\n"                        \
  "    if (NdotL > 0.0 || NdotV > 0.0) {\n"                                      \
  "      highp float attenuation = 1.0;\n"                                       \
  "      if (type != 0) {\n"                                                     \
  "        highp float r = length(d);\n"                                         \
  "        attenuation = L0.w <= 0.0 ? 1.0 / (r * r)\n"                          \
  "                                  : max(min(1.0 - pow(r / L0.w, 4.0), 1.0), 0.0) / (r * r);\n" \
  "      }\n"                                                                    \
  "      highp float spot = 1.0;\n"                                              \
  "      if (type == 2) {\n"                                                     \
  "        highp float cd = dot(normalize(L0.xyz), normalize(-d));\n"            \
  "        if (cd <= L3.x) {\n"                                                  \
  "          spot = 0.0;\n"                                                      \
  "        } else if (cd < L2.w) {\n"                                            \
  "          spot = smoothstep(L3.x, L2.w, cd);\n"                               \
  "        }\n"                                                                  \
  "      }\n"                                                                    \
  "      highp vec3 intensity = attenuation * spot * L1.w * L1.rgb;\n"           \
  "      highp vec3 F = f0 + (f90 - f0) * pow(1.0 - VdotH, 5.0);\n"              \
  "      highp float vd = NdotL * sqrt(NdotV * NdotV * (1.0 - a2) + a2) +\n"     \
  "                       NdotV * sqrt(NdotL * NdotL * (1.0 - a2) + a2);\n"      \
  "      highp float Vis = vd > 0.0 ? 0.5 / vd : 0.0;\n"                         \
  "      highp float dd = NdotH * NdotH * (a2 - 1.0) + 1.0;\n"                   \
  "      highp float D = dd > 0.0 ? a2 / (MM_PI * dd * dd) : 0.0;\n"             \
  "      f_diffuse += intensity * NdotL * (1.0 - F) * c / MM_PI;\n"              \
  "      f_specular += intensity * NdotL * F * Vis * D;\n"                       \
  "    }\n"                                                                      \
  "  }\n"

// The colour textures come linear: the skeleton mesh turns its sRGB images
// (base colour, emission) into linear values when it uploads them, so the
// texels are used as they are.
#define MM_PBR_FRAG_MAIN                                                         \
  "void main() {\n"                                                              \
  "  vec4 base = u_BaseColorFactor * texture2D(u_BaseColorSampler, mm_uv(u_BaseColorUVSet));\n" \
  "  if (u_AlphaMode == 0) base.a = 1.0;\n"                                      \
  "  if (u_MaterialUnlit > 0) {\n"                                               \
  "    FragColor = base;\n"                                                      \
  "    return;\n"                                                                \
  "  }\n"                                                                        \
  "  vec3 baseLinear = base.rgb;\n"                                              \
  "  highp vec3 v = normalize(u_Camera.xyz - v_Position);\n"                     \
  "  highp vec3 t = normalize(v_TBN[0]);\n"                                      \
  "  highp vec3 b = normalize(v_TBN[1]);\n"                                      \
  "  highp vec3 g = normalize(v_TBN[2]);\n"                                      \
  "  if (!gl_FrontFacing) {\n"                                                   \
  "    t = -t;\n"                                                                \
  "    b = -b;\n"                                                                \
  "    g = -g;\n"                                                                \
  "  }\n"                                                                        \
  "  highp vec3 n = g;\n"                                                        \
  "  vec3 normalTexel = vec3(0.5, 0.5, 1.0);\n"                                  \
  "  if (u_HasNormalMap > 0) {\n"                                                \
  "    normalTexel = texture2D(u_NormalSampler, mm_uv(u_NormalUVSet)).rgb;\n"    \
  "    n = mat3(t, b, g) * normalize((normalTexel * 2.0 - 1.0) * vec3(u_NormalScale, u_NormalScale, 1.0));\n" \
  "  }\n"                                                                        \
  "  highp float metallic = u_MetallicFactor;\n"                                 \
  "  highp float roughness = u_RoughnessFactor;\n"                               \
  "  if (u_MetallicRoughnessUVSet >= 0) {\n"                                     \
  "    vec4 mr = texture2D(u_MetallicRoughnessSampler, mm_uv(u_MetallicRoughnessUVSet));\n" \
  "    roughness *= mr.g;\n"                                                     \
  "    metallic *= mr.b;\n"                                                      \
  "  }\n"                                                                        \
  "  highp vec3 c = mix(baseLinear, vec3(0.0), metallic);\n"                     \
  "  highp vec3 f0 = mix(vec3(0.04), baseLinear, metallic);\n"                   \
  "  highp float pr = clamp(roughness, 0.0, 1.0);\n"                             \
  "  metallic = clamp(metallic, 0.0, 1.0);\n"                                    \
  "  highp float alphaRoughness = pr * pr;\n"                                    \
  "  highp vec3 f90 = vec3(1.0);\n"                                              \
  "  highp float NdotV = clamp(dot(n, v), 0.0, 1.0);\n"                          \
  "  highp vec3 f_diffuse = vec3(0.0);\n"                                        \
  "  highp vec3 f_specular = vec3(0.0);\n"                                       \
  "  if (u_UseIBL > 0) {\n"                                                      \
  "    highp mat3 E = mat3(u_EnvRotation[0].xyz, u_EnvRotation[1].xyz, u_EnvRotation[2].xyz);\n" \
  "    highp vec2 lut = texture2D(u_GGXLUT, clamp(vec2(NdotV, pr), 0.0, 1.0)).rg;\n" \
  "    highp vec3 kS = f0 + (max(vec3(1.0 - pr), f0) - f0) * pow(1.0 - NdotV, 5.0);\n" \
  "    highp vec3 FssEss = kS * lut.x + lut.y;\n"                                \
  "    highp vec3 S = MM_CUBE_LOD(u_GGXEnvSampler, E * normalize(reflect(-v, n)), pr * float(u_MipCount - 1)).rgb;\n" \
  "    f_specular = S * FssEss;\n"                                               \
  "    highp vec3 I = textureCube(u_LambertianEnvSampler, E * n).rgb;\n"         \
  "    highp float Ems = 1.0 - (lut.x + lut.y);\n"                               \
  "    highp vec3 Favg = f0 + (1.0 - f0) / 21.0;\n"                              \
  "    highp vec3 FmsEms = Ems * FssEss * Favg / (1.0 - Favg * Ems);\n"          \
  "    highp vec3 kD = c * (1.0 - FssEss + FmsEms);\n"                           \
  "    f_diffuse = (FmsEms + kD) * I;\n"                                         \
  "  }\n"                                                                        \
  "  float ao = texture2D(u_OcclusionSampler, mm_uv(u_OcclusionUVSet)).r;\n"     \
  "  f_diffuse = mix(f_diffuse, f_diffuse * ao, u_OcclusionStrength);\n"         \
  "  f_specular = mix(f_specular, f_specular * ao, u_OcclusionStrength);\n"      \
  MM_PBR_FRAG_LIGHTS                                                             \
  "  highp vec3 f_emissive = u_EmissiveFactor.rgb * texture2D(u_EmissiveSampler, mm_uv(u_EmissiveUVSet)).rgb;\n" \
  "  highp vec3 f_custom = u_CustomLightFactor.rgb * texture2D(u_CustomLightSampler, mm_uv(u_CustomLightUVSet)).rgb;\n" \
  "  highp vec3 color = f_emissive + f_custom + f_diffuse + f_specular;\n"       \
  "  if (u_Debug == 0) {\n"                                                      \
  "    if (u_AlphaMode == 1) {\n"                                                \
  "      if (base.a < u_AlphaCutoff) discard;\n"                                 \
  "      base.a = 1.0;\n"                                                        \
  "    }\n"                                                                      \
  "    FragColor = vec4(mm_tone(color), base.a);\n"                              \
  "    return;\n"                                                                \
  "  }\n"                                                                        \
  "  vec3 view = vec3(0.0);\n"                                                   \
  "  if (u_Debug == 1) view = normalTexel;\n"                                    \
  "  else if (u_Debug == 2) view = (n + 1.0) / 2.0;\n"                           \
  "  else if (u_Debug == 3) view = (g + 1.0) / 2.0;\n"                           \
  "  else if (u_Debug == 4) view = t * 0.5 + 0.5;\n"                             \
  "  else if (u_Debug == 5) view = b * 0.5 + 0.5;\n"                             \
  "  else if (u_Debug == 6) view = mm_encode(vec3(pr));\n"                       \
  "  else if (u_Debug == 7) view = mm_encode(vec3(metallic));\n"                 \
  "  else if (u_Debug == 8) view = mm_encode(baseLinear);\n"                     \
  "  else if (u_Debug == 9) view = baseLinear;\n"                                \
  "  else if (u_Debug == 10) view = mm_encode(vec3(ao));\n"                      \
  "  else if (u_Debug == 11) view = mm_encode(f_emissive);\n"                    \
  "  else if (u_Debug == 12) view = f_emissive;\n"                               \
  "  else if (u_Debug == 13) view = f0;\n"                                       \
  "  else if (u_Debug == 14) view = vec3(base.a);\n"                             \
  "  else if (u_Debug == 15) view = mm_encode(f_diffuse);\n"                     \
  "  else if (u_Debug == 16) view = mm_encode(f_specular);\n"                    \
  "  FragColor = vec4(view, 1.0);\n"                                             \
  "}\n"

// The look-up macro comes before FX_HIGHP2 because GLSL wants #extension ahead of any token that
// is not a preprocessor directive. The helpers must precede main, which calls them. The light loop
// is spliced into main and uses its locals (n, v, c, f0, f90, NdotV, alphaRoughness), so renaming
// one means changing both macros. Occlusion is applied before the loop, so it dims the image-based
// light and leaves the punctual lights alone. An unlit material returns early, before the alpha
// test and without exposure or tone curve; a debug view also skips the alpha test.
const char kMmPbrFragText2[] =
    FX_ES2 MM_PBR_FRAG_LOD2 FX_HIGHP2 FX_FRAG_DEFS2 MM_PBR_FRAG_DECLS MM_PBR_FRAG_MAIN;
// Here the look-up macro is a plain #define, so it may follow the other prefixes as long as it
// precedes main. Roughness is squared twice on its way to the light loop: factor 1.0 with a green
// texel of 0.5 gives pr 0.5, alphaRoughness 0.25 and a2 0.0625. Where the half vector meets the
// normal, dd equals a2 and D becomes 1 / (MM_PI * a2), about 5.09. The image-based part reads its
// table and cube level with pr, not with the squared value, so the two must not be exchanged.
const char kMmPbrFragText3[] =
    FX_ES3 FX_HIGHP3 FX_FRAG_DEFS3 MM_PBR_FRAG_LOD3 MM_PBR_FRAG_DECLS MM_PBR_FRAG_MAIN;

#undef MM_PBR_FRAG_MAIN
#undef MM_PBR_FRAG_LIGHTS
#undef MM_PBR_FRAG_DECLS
#undef MM_PBR_FRAG_LOD3
#undef MM_PBR_FRAG_LOD2

// --- stage data ----------------------------------------------------------------------

constexpr auto kMmPbrVertMembers = LayOutStd140({
    UniformMat4("u_ViewProjectionMatrix"), UniformMat4("u_ModelMatrix"), UniformFloat("g_normMulti"),
    UniformMat4("g_boneMatrix", 33)
});
// Texture units by sampler name; units 0 and 1 take cube maps, the rest 2D textures. Some reads
// are guarded: the environment maps and the table by u_UseIBL, the normal map by u_HasNormalMap,
// the metallic-roughness texture by a UV set of 0 or more. Base colour is read even for unlit
// materials, and a lit one also reads occlusion, emission and custom light without a switch. To
// cancel those, set u_OcclusionStrength to 0, where mix returns the unoccluded value, or set the
// emissive or custom-light factor to zero.
const GeneratedTextureSlot kMmPbrFragSlots[] = {
    {"u_LambertianEnvSampler", 0}, {"u_GGXEnvSampler", 1},    {"u_GGXLUT", 2},
    {"u_NormalSampler", 3},        {"u_EmissiveSampler", 4},  {"u_OcclusionSampler", 5},
    {"u_BaseColorSampler", 6},     {"u_MetallicRoughnessSampler", 7}, {"u_CustomLightSampler", 8},
};
// Same order as the GLSL declarations. std140 aligns vec4 and mat4 to 16 bytes, so gaps arise:
// u_MipCount ends at 28 but u_EnvRotation starts at 32, u_Lights runs from 192 to 384, and
// u_Camera ends the block at 432. The 12 in u_Lights is three lights of four vec4, so a higher
// limit has to change this row, the GLSL array and LIGHT_MAX_COUNT together. A light with range 10
// seen from distance 5 is attenuated by (1 - 0.5^4) / 25 = 0.0375; beyond its range it gives 0.
constexpr auto kMmPbrFragMembers = LayOutStd140({
    UniformInt("u_Debug"), UniformInt("u_MaterialUnlit"), UniformInt("u_AlphaMode"), UniformFloat("u_AlphaCutoff"),
    UniformFloat("u_Exposure"), UniformInt("u_UseIBL"), UniformInt("u_MipCount"), UniformMat4("u_EnvRotation"),
    UniformInt("u_HasNormalMap"), UniformFloat("u_NormalScale"), UniformInt("u_NormalUVSet"),
    UniformVec4("u_EmissiveFactor"), UniformInt("u_EmissiveUVSet"), UniformInt("u_OcclusionUVSet"),
    UniformFloat("u_OcclusionStrength"), UniformInt("u_BaseColorUVSet"), UniformInt("u_MetallicRoughnessUVSet"),
    UniformVec4("u_CustomLightFactor"), UniformInt("u_CustomLightUVSet"), UniformInt("u_LightsCount"),
    UniformVec4("u_Lights", 12), UniformFloat("u_MetallicFactor"), UniformFloat("u_RoughnessFactor"),
    UniformVec4("u_BaseColorFactor"), UniformVec4("u_Camera")
});

// The order of kGltfSkinnedAttributes has to match ATTRIBUTE(0) to ATTRIBUTE(6) in the body. By
// std140 the two matrices take bytes 0 to 128, g_normMulti sits at 128 and the palette runs from
// 144 to 2256. A bone index of 2.9 selects matrix 2, and 40 is clamped to 32. Weights that add up
// to 0.5 scale the whole blended matrix, w included, so the division by pos.w still yields the
// right position, and gl_Position keeps the same point after the perspective divide. The body
// macro may be undefined once this row has expanded it.
RENDERER_VERTEX_STAGE_ROW(kMmPbrVert, "MM_PBR_VERT", kMmPbrStageValue, kGltfSkinnedAttributes, kMmPbrVertMembers, STAGE_TEXTS(FX_VERT2, FX_VERT3, MM_PBR_VERT_BODY))
#undef MM_PBR_VERT_BODY
RENDERER_PIXEL_STAGE_ROW(kMmPbrFrag, "MM_PBR_FRAG", kMmPbrStageValue, OwnTextures(kMmPbrFragSlots), kMmPbrFragMembers, kMmPbrFragText2, kMmPbrFragText3)

}  // namespace

// No pipeline feature mask; blend, depth-stencil and rasterizer at the pass
// defaults; every texture takes sampler preset 3.
const RendererTechniqueDesc kSkeletonAnimPbrTechnique = FX_TECHNIQUE("TECH_SKELETON_ANIM_PBR", kMmPbrVert, kMmPbrFrag, kSamplerPresetMipmapRepeat, -1);
// clang-format on

}  // namespace vitrel
