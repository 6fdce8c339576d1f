// Screen-space shadow and fog techniques of the built-in library: the
// directional light's shadow over the packed scene depth (PCF, PCSS and
// DPCF filters, each with one, two or up to four cascades) and the
// screen-space fog. Both read the shared pipeline blocks.
#include "render/shading/builtin_technique_library.h"

namespace vitrel {
// clang-format off
namespace {

// Builds GLSL ES fragment shaders as string constants and wraps each in static stage and technique
// descriptors, which one table exports by numeric id. Shared preprocessor text supplies the scene
// depth lookup and view position rebuild; nine shadow variants add one body specialised by FILTER
// and CASCADES, and the fog shader adds its own main. Data runs from text to stage to technique to
// table entry, so each object is defined before the next takes its address. A shadow pass writes a
// light factor as grey, with 1 meaning lit, while the fog pass writes weighted colour plus the
// share of scene left.
#define SHADOW_FX_HEAD                                                                   \
  "precision highp float;\n"                                                             \
  "in mediump vec2 vTexCoord;\n"                                                         \
  "layout(location = 0) out vec4 oFragColor;\n"                                          \
  "uniform highp sampler2D g_preZTexture;\n"                                             \
  "uniform mat4 inv_projection_matrix;\n"                                                \
  "float sceneDepth(vec2 t) {\n"                                                         \
  "  return dot(texture(g_preZTexture, t).rgb, vec3(1.0 / 65025.0, 1.0 / 255.0, 1.0));\n" \
  "}\n"                                                                                  \
  "vec3 viewPosition(vec2 t) {\n"                                                        \
  "  float d = sceneDepth(t);\n"                                                         \
  "  vec4 v = inv_projection_matrix * vec4(t * 2.0 - 1.0, d, 1.0);\n"                    \
  "  return v.xyz / v.w;\n"                                                              \
  "}\n"

// FILTER is 1 (PCF), 2 (PCSS) or 3 (DPCF); CASCADES 1, 2 or 4 (4: the
// count and blending come from the block).
#define SHADOW_FX_BODY                                                                                  \
  "layout(std140) uniform PipelineDirectLightShadow {\n"                                                \
  "  vec4 light_clamp;\n"                                                                               \
  "  vec4 shadow_color_contact;\n"                                                                      \
  "  vec4 shadow_split_offsets;\n"                                                                      \
  "  vec2 directional_shadow_pixel_size;\n"                                                             \
  "  vec4 pcssParam;\n"                                                                                 \
  "  int pssmCount;\n"                                                                                  \
  "  int usePssmBlend;\n"                                                                               \
  "  mat4 shadow_matrix1;\n"                                                                            \
  "  mat4 shadow_matrix2;\n"                                                                            \
  "  mat4 shadow_matrix3;\n"                                                                            \
  "  mat4 shadow_matrix4;\n"                                                                            \
  "} _shadow;\n"                                                                                        \
  "uniform vec4 u_distanceParam;\n"                                                                     \
  "uniform highp sampler2DShadow g_depthTexture_s;\n"                                                   \
  "#if FILTER != 1\n"                                                                                   \
  "uniform highp sampler2D g_depthTexture;\n"                                                           \
  "#endif\n"                                                                                            \
  "const vec2 kD4S[4] = vec2[4](vec2(-0.945846, 0.111362), vec2(0.458325, -0.208659),\n"                \
  "                             vec2(-0.110630, 0.940596), vec2(-0.175886, -0.726817));\n"              \
  "const vec2 kD9[9] = vec2[9](vec2(-0.945846, 0.111362), vec2(-0.026600, -0.098140),\n"                \
  "    vec2(-0.544726, 0.739326), vec2(-0.624224, -0.577342), vec2(0.029260, 0.728078),\n"              \
  "    vec2(0.457246, 0.389798), vec2(0.092296, -0.868676), vec2(0.930590, -0.242484),\n"               \
  "    vec2(0.592968, -0.664898));\n"                                                                   \
  "mat2 rotation;\n"                                                                                    \
  "float filterAt(vec3 c) {\n"                                                                          \
  "  vec2 px = _shadow.directional_shadow_pixel_size;\n"                                                \
  "#if FILTER == 1\n"                                                                                   \
  "  float sum = 0.0;\n"                                                                                \
  "  for (int i = 0; i < 4; ++i) {\n"                                                                   \
  "    sum += texture(g_depthTexture_s, vec3(c.xy + rotation * (kD4S[i] * (2.0 * px)), c.z));\n"        \
  "  }\n"                                                                                               \
  "  return sum * 0.25;\n"                                                                              \
  "#elif FILTER == 2\n"                                                                                 \
  "  float r = px.x * _shadow.pcssParam.y;\n"                                                           \
  "  float n = 0.0;\n"                                                                                  \
  "  float sigma = 0.0;\n"                                                                              \
  "  for (int i = 0; i < 9; ++i) {\n"                                                                   \
  "    float d = texture(g_depthTexture, c.xy + rotation * (kD9[i] * r)).r;\n"                          \
  "    if (d < c.z) {\n"                                                                                \
  "      n += 1.0;\n"                                                                                   \
  "      sigma += d;\n"                                                                                 \
  "    }\n"                                                                                             \
  "  }\n"                                                                                               \
  "  if (n < 1.0) return 1.0;\n"                                                                        \
  "  float b = sigma / n;\n"                                                                            \
  "  vec2 q = px * clamp((c.z - b) / b * _shadow.pcssParam.z, 1.0, _shadow.pcssParam.w);\n"             \
  "  float sum = 0.0;\n"                                                                                \
  "  for (int i = 0; i < 4; ++i) {\n"                                                                   \
  "    sum += texture(g_depthTexture_s, vec3(c.xy + rotation * (kD9[i] * q), c.z));\n"                  \
  "  }\n"                                                                                               \
  "  return sum * 0.25;\n"                                                                              \
  "#else\n"                                                                                             \
  "  float r1 = px.x * _shadow.pcssParam.y;\n"                                                          \
  "  float n1 = 0.0005;\n"                                                                              \
  "  float sigma1 = 0.0;\n"                                                                             \
  "  for (int i = 0; i < 4; ++i) {\n"                                                                   \
  "    float d = texture(g_depthTexture, c.xy + rotation * (kD9[i] * r1)).r;\n"                         \
  "    if (d < c.z) {\n"                                                                                \
  "      n1 += 1.0;\n"                                                                                  \
  "      sigma1 += d;\n"                                                                                \
  "    }\n"                                                                                             \
  "  }\n"                                                                                               \
  "  float b1 = sigma1 / n1;\n"                                                                         \
  "  if (b1 < 0.01) return 1.0;\n"                                                                      \
  "  float r2 = px.x * ((c.z - b1) / b1 * _shadow.pcssParam.z);\n"                                      \
  "  float n2 = 0.0005;\n"                                                                              \
  "  float sigma2 = 0.0;\n"                                                                             \
  "  for (int i = 4; i < 8; ++i) {\n"                                                                   \
  "    float d = texture(g_depthTexture, c.xy + rotation * (kD9[i] * r2)).r;\n"                         \
  "    if (d < c.z) {\n"                                                                                \
  "      n2 += 1.0;\n"                                                                                  \
  "      sigma2 += d;\n"                                                                                \
  "    }\n"                                                                                             \
  "  }\n"                                                                                               \
  "  float bsum = b1 + sigma2 / n2;\n"                                                                  \
  "  if (bsum < 0.01) return 1.0;\n"                                                                    \
  "  float f = clamp((n1 + n2) * 0.125, 0.0, 1.0);\n"                                                   \
  "  float g = 2.0 * f - 1.0;\n"                                                                        \
  "  float h = 1.0 - sign(g) * g;\n"                                                                    \
  "  float smoothed = 0.5 * (sign(g) - h * h * h * sign(g)) + 0.5;\n"                                   \
  "  return 1.0 - mix(smoothed, f, clamp((c.z - bsum) / bsum * _shadow.pcssParam.w, 0.0, 1.0));\n"      \
  "#endif\n"                                                                                            \
  "}\n"                                                                                                 \
  "float cascadeValue(mat4 m, vec3 p) {\n"                                                              \
  "  vec4 h = m * vec4(p, 1.0);\n"                                                                      \
  "  vec3 c = h.xyz / h.w;\n"                                                                           \
  "  vec4 lc = _shadow.light_clamp;\n"                                                                  \
  "  if (c.z < 0.0 || c.z > 1.0 || c.x < lc.x || c.y < lc.y || c.x > lc.x + lc.z || c.y > lc.y + lc.w) {\n" \
  "    return 1.0;\n"                                                                                   \
  "  }\n"                                                                                               \
  "  return filterAt(c);\n"                                                                             \
  "}\n"                                                                                                 \
  "void main() {\n"                                                                                     \
  "  float a = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) * 6.2831855;\n" \
  "  rotation = mat2(cos(a), sin(a), -sin(a), cos(a));\n"                                               \
  "  // A pixel the pre-pass left cleared (far depth) has no surface to shadow.\n"                        \
  "  if (sceneDepth(vTexCoord) >= 1.0) {\n"                                                             \
  "    oFragColor = vec4(1.0);\n"                                                                       \
  "    return;\n"                                                                                       \
  "  }\n"                                                                                               \
  "  vec3 p = viewPosition(vTexCoord);\n"                                                               \
  "  float s = abs(p.z);\n"                                                                             \
  "  vec4 split = _shadow.shadow_split_offsets;\n"                                                      \
  "  float value = 1.0;\n"                                                                              \
  "  if (s < split.w) {\n"                                                                              \
  "#if CASCADES == 1\n"                                                                                 \
  "    value = cascadeValue(_shadow.shadow_matrix1, p);\n"                                              \
  "#elif CASCADES == 2\n"                                                                               \
  "    if (s < split.x) {\n"                                                                            \
  "      value = mix(cascadeValue(_shadow.shadow_matrix1, p), cascadeValue(_shadow.shadow_matrix2, p),\n" \
  "                  smoothstep(0.0, split.x, s));\n"                                                   \
  "    } else {\n"                                                                                      \
  "      value = cascadeValue(_shadow.shadow_matrix2, p);\n"                                            \
  "    }\n"                                                                                             \
  "#else\n"                                                                                             \
  "    bool blend = _shadow.usePssmBlend > 0;\n"                                                        \
  "    if (s < split.x) {\n"                                                                            \
  "      value = cascadeValue(_shadow.shadow_matrix1, p);\n"                                            \
  "      if (blend && _shadow.pssmCount > 1) {\n"                                                       \
  "        value = mix(value, cascadeValue(_shadow.shadow_matrix2, p), smoothstep(0.0, split.x, s));\n" \
  "      }\n"                                                                                           \
  "    } else if (s < split.y) {\n"                                                                     \
  "      value = cascadeValue(_shadow.shadow_matrix2, p);\n"                                            \
  "      if (blend && _shadow.pssmCount > 2) {\n"                                                       \
  "        value = mix(value, cascadeValue(_shadow.shadow_matrix3, p), smoothstep(split.x, split.y, s));\n" \
  "      }\n"                                                                                           \
  "    } else if (s < split.z) {\n"                                                                     \
  "      value = cascadeValue(_shadow.shadow_matrix3, p);\n"                                            \
  "      if (blend && _shadow.pssmCount > 3) {\n"                                                       \
  "        value = mix(value, cascadeValue(_shadow.shadow_matrix4, p), smoothstep(split.y, split.z, s));\n" \
  "      }\n"                                                                                           \
  "    } else {\n"                                                                                      \
  "      value = cascadeValue(_shadow.shadow_matrix4, p);\n"                                            \
  "    }\n"                                                                                             \
  "#endif\n"                                                                                            \
  "  }\n"                                                                                               \
  "  float fade = clamp((s - u_distanceParam.x) / max(u_distanceParam.y - u_distanceParam.x, 0.001), 0.0, 1.0);\n" \
  "  float v = mix(value, 1.0, fade);\n"                                                                \
  "  oFragColor = vec4(v, v, v, 1.0);\n"                                                                \
  "}\n"

// Both arguments must be string literals, since adjacent literals are joined at compile time. The
// version directive has to come first in a GLSL ES 3.00 source, and FILTER and CASCADES must be
// defined before the body tests them. In that body, main sets the global rotation from a per-pixel
// noise angle before any filter reads it, which turns sampling bands into fine noise. It ends with
// a distance fade: with u_distanceParam.xy of (40, 50), a view depth of 45 gives fade 0.5, so a
// fully shadowed 0 becomes 0.5. The 0.001 floor prevents division by zero when both distances are
// equal.
#define SHADOW_FX_TEXT(filter, cascades) \
  "#version 300 es\n#define FILTER " filter "\n#define CASCADES " cascades "\n" SHADOW_FX_HEAD SHADOW_FX_BODY

// PCF averages four hardware depth comparisons on a disc of about two texels, rotated per pixel;
// if three taps pass fully and one fails, the result is 0.75. Before filtering, cascadeValue
// projects the view-space point and uses the result directly as texture coordinates and depth, so
// the shadow matrices must start from view space and already include the mapping to 0..1.
// light_clamp holds a minimum corner and a size: (0.5, 0, 0.5, 0.5) accepts x from 0.5 to 1 and y
// from 0 to 0.5. A point outside it, or outside depth 0..1, counts as lit.
const char kShadowPcf1Text[] = SHADOW_FX_TEXT("1", "1");
// With two cascades, the whole near range is a cross-fade and not just a band at the border. For
// split.x = 10, a depth of 5 gives a smoothstep weight of 0.5, and at 10 the weight reaches 1, so
// there is no seam where the second matrix takes over alone. The near range therefore costs two
// filter runs per pixel. From split.w on, no cascade is evaluated and the value stays 1.
const char kShadowPcf2Text[] = SHADOW_FX_TEXT("1", "2");
// The value 4 selects the general path, where splits x, y and z choose the matrix and split.w ends
// the shadow range. pssmCount only limits which neighbour may be blended in; it does not limit the
// matrix choice. With two cascades in use, split.y must therefore be at least split.w, or depths
// between them would read shadow_matrix3. When usePssmBlend is above 0, each range fades towards
// the next matrix and reaches it fully at its far split, so the changeover is continuous. When it
// is 0, each range runs one filter and switches hard.
const char kShadowPcfText[] = SHADOW_FX_TEXT("1", "4");
// PCSS first reads raw depths at nine taps within pcssParam.y texels and averages those nearer
// than the receiver. If none is nearer it returns 1 at once, which also avoids dividing by a zero
// count. The gap then sets the filter radius: receiver 0.6, blocker average 0.5 and pcssParam.z =
// 20 give 0.1 / 0.5 * 20 = 4 texels. The clamp keeps at least one texel and at most pcssParam.w,
// so that field must not be below 1, as GLSL leaves clamp undefined when its minimum exceeds its
// maximum. Four comparison taps at that radius give the result.
const char kShadowPcss1Text[] = SHADOW_FX_TEXT("2", "1");
const char kShadowPcss2Text[] = SHADOW_FX_TEXT("2", "2");
const char kShadowPcssText[] = SHADOW_FX_TEXT("2", "4");
// DPCF derives its result from blocker counts rather than comparison taps. Four raw taps find a
// first average, which scales the radius for four more. Both counts start at 0.0005 so that a
// search without blockers divides 0 by a small number and leaves through the 0.01 test as lit,
// before b1 is used as a divisor. The blocked share f is then pushed towards 0 or 1 by a cubic: 2
// of 8 taps give f of about 0.25 and a smoothed value near 0.06, while 4 of 8 stay near 0.5. The
// final subtraction turns occlusion into light.
const char kShadowDpcf1Text[] = SHADOW_FX_TEXT("3", "1");
const char kShadowDpcf2Text[] = SHADOW_FX_TEXT("3", "2");
const char kShadowDpcfText[] = SHADOW_FX_TEXT("3", "4");

#undef SHADOW_FX_TEXT
#undef SHADOW_FX_BODY

// Fog distance is the length of the view position, so it does not change as the camera turns.
// Depth and height amounts are combined with max, so the stronger one wins and they do not add up;
// fog_density scales only the depth part. GLSL leaves smoothstep undefined unless begin is below
// end, and pow undefined for a zero base with a non-positive exponent, so ranges must be ascending
// and curves positive. The output suits a blend of rgb plus scene times alpha: amount 0.25 writes
// a quarter of the fog colour and alpha 0.75, and the early exit's (0, 0, 0, 1) then leaves the
// scene as it was.
const char kShadowFogText[] = "#version 300 es\n" SHADOW_FX_HEAD
    "layout(std140) uniform PipelineFogParam {\n"
    "  vec4 fog_color_enabled;\n"
    "  vec4 fog_sun_color_amount;\n"
    "  float fog_depth_enabled;\n"
    "  float fog_depth_begin;\n"
    "  float fog_depth_end;\n"
    "  float fog_density;\n"
    "  float fog_depth_curve;\n"
    "  float fog_transmit_enabled;\n"
    "  float fog_transmit_curve;\n"
    "  float fog_height_enabled;\n"
    "  float fog_height_min;\n"
    "  float fog_height_max;\n"
    "  float fog_height_curve;\n"
    "} _fog;\n"
    "uniform vec4 light_direction_attenuation;\n"
    "uniform mat4 camera_matrix;\n"
    "void main() {\n"
    "  // A pixel the pre-pass left cleared (far depth) has no surface to fog:\n"
    "  // a lit renderer drawn there without a pre-pass keeps its colour.\n"
    "  if (_fog.fog_color_enabled.w <= 0.5 || sceneDepth(vTexCoord) >= 1.0) {\n"
    "    oFragColor = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "    return;\n"
    "  }\n"
    "  vec3 p = viewPosition(vTexCoord);\n"
    "  float sun = pow(max(dot(normalize(p), -light_direction_attenuation.xyz), 0.0), 8.0);\n"
    "  vec3 colour = mix(_fog.fog_color_enabled.rgb, _fog.fog_sun_color_amount.rgb, _fog.fog_sun_color_amount.w * sun);\n"
    "  float amount = 0.0;\n"
    "  if (_fog.fog_depth_enabled > 0.5) {\n"
    "    amount = pow(smoothstep(_fog.fog_depth_begin, _fog.fog_depth_end, length(p)), _fog.fog_depth_curve)\n"
    "           * _fog.fog_density;\n"
    "  }\n"
    "  if (_fog.fog_height_enabled > 0.5) {\n"
    "    float h = (camera_matrix * vec4(p, 1.0)).z;\n"
    "    amount = max(amount, pow(smoothstep(_fog.fog_height_min, _fog.fog_height_max, h), _fog.fog_height_curve));\n"
    "  }\n"
    "  oFragColor = vec4(colour * amount, 1.0 - amount);\n"
    "}\n";

#undef SHADOW_FX_HEAD

// The names must match the sampler uniforms in the shader text. PCF has no g_depthTexture entry
// because the body declares that sampler only when FILTER is not 1.
const GeneratedTextureSlot kShadowPcfSlots[] = {{"g_depthTexture_s", 0}, {"g_preZTexture", 1}};
// The blocker searches need stored depths, which a shadow sampler cannot return because it yields
// a comparison result, hence the separate raw sampler in slot 0. This moves the comparison sampler
// to 1 and the scene depth to 2, so bindings made for the PCF layout do not fit these variants.
const GeneratedTextureSlot kShadowSearchSlots[] = {
    {"g_depthTexture", 0}, {"g_depthTexture_s", 1}, {"g_preZTexture", 2}};
// The fog samples only the scene depth, here in slot 0 and not in 1 or 2 as in the shadow layouts.
const GeneratedTextureSlot kShadowFogSlots[] = {{"g_preZTexture", 0}};

// The block reference takes no room in the stage's own parameter data, so the matrix starts at
// byte 0, fills 64 bytes, and the vec4 follows at 64, for 80 bytes in total. The shared block is
// laid out by std140 instead: pcssParam starts at 64, because the vec2 at 48 is padded to a vec4
// boundary, and the first shadow matrix starts at 96 after the two ints. Each variant declares all
// four matrices, so one block layout serves every cascade count.
const GeneratedParamMember kShadowMembers[] = {
    {kGeneratedBlockReference, "PipelineDirectLightShadow", "_shadow", 1, 0, &builtin::PIPELINE_DIRECT_LIGHT_SHADOW,
     0},
    {kShaderParamMat4, "", "inv_projection_matrix", 1, 0, nullptr, 0},
    {kShaderParamVec4, "", "u_distanceParam", 1, 64, nullptr, 0},
};
// Offsets run 0, 16 and 80: a 16-byte vec4 followed by two 64-byte matrices, 144 bytes in all. The
// light direction is compared with a view-space position, so it must be given in view space and at
// unit length. camera_matrix is applied to that same position and has to lead from view space to
// the space whose z axis measures height.
const GeneratedParamMember kShadowFogMembers[] = {
    {kGeneratedBlockReference, "PipelineFogParam", "_fog", 1, 0, &builtin::PIPELINE_FOG_PARAM, 0},
    {kShaderParamVec4, "", "light_direction_attenuation", 1, 0, nullptr, 0},
    {kShaderParamMat4, "", "inv_projection_matrix", 1, 16, nullptr, 0},
    {kShaderParamMat4, "", "camera_matrix", 1, 80, nullptr, 0},
};

// The base name must be a string literal, because the first name is made by joining it to the
// prefix. The 80 and 3 repeat the byte size and entry count of kShadowMembers by hand, so adding a
// parameter there means changing both here. The slot count is passed separately for the same
// reason: the array decays to a pointer and its length is lost.
#define SHADOW_FX_STAGE(ident, base, slots, slot_count, text)                                            \
  const GeneratedStageDesc ident = {"VITREL_" base, base, kBuiltinStageTag, nullptr, 0, {slots, slot_count}, \
                                    {nullptr, 0}, {80, kShadowMembers, 3}, {0, nullptr, 0}, nullptr, text}

// PCF stages pair the two-entry slot table with FILTER 1 texts. Table, count and text must change
// together, as the compiler cannot notice a mismatch between them.
SHADOW_FX_STAGE(kShadowPcf1Frag, "PRE_SHADOW_PCF_PSSM1_FRAG", kShadowPcfSlots, 2, kShadowPcf1Text);
SHADOW_FX_STAGE(kShadowPcf2Frag, "PRE_SHADOW_PCF_PSSM2_FRAG", kShadowPcfSlots, 2, kShadowPcf2Text);
SHADOW_FX_STAGE(kShadowPcfFrag, "PRE_SHADOW_PCF_FRAG", kShadowPcfSlots, 2, kShadowPcfText);
// From here on, the stages use the three-entry table, since both DPCF and PCSS read raw shadow
// depths as well as scene depth.
SHADOW_FX_STAGE(kShadowDpcf1Frag, "PRE_SHADOW_DPCF_PSSM1_FRAG", kShadowSearchSlots, 3, kShadowDpcf1Text);
SHADOW_FX_STAGE(kShadowDpcf2Frag, "PRE_SHADOW_DPCF_PSSM2_FRAG", kShadowSearchSlots, 3, kShadowDpcf2Text);
SHADOW_FX_STAGE(kShadowDpcfFrag, "PRE_SHADOW_DPCF_FRAG", kShadowSearchSlots, 3, kShadowDpcfText);
SHADOW_FX_STAGE(kShadowPcss1Frag, "PRE_SHADOW_PCSS_PSSM1_FRAG", kShadowSearchSlots, 3, kShadowPcss1Text);
SHADOW_FX_STAGE(kShadowPcss2Frag, "PRE_SHADOW_PCSS_PSSM2_FRAG", kShadowSearchSlots, 3, kShadowPcss2Text);
SHADOW_FX_STAGE(kShadowPcssFrag, "PRE_SHADOW_PCSS_FRAG", kShadowSearchSlots, 3, kShadowPcssText);

#undef SHADOW_FX_STAGE

// Written out in full because the shadow macro fixes the parameter table to kShadowMembers. The 1,
// 144 and 4 must follow the slot table, the parameter bytes and the member count of the fog
// arrays.
const GeneratedStageDesc kShadowFogFrag = {
    "VITREL_PRE_FOG_FRAG", "PRE_FOG_FRAG", kBuiltinStageTag, nullptr, 0, {kShadowFogSlots, 1}, {nullptr, 0},
    {144, kShadowFogMembers, 4}, {0, nullptr, 0}, nullptr, kShadowFogText};

// All ten techniques share one vertex stage and one sampler description and differ only in name
// and fragment stage. That vertex stage has to output vTexCoord, as the shared shader head reads
// it as an input. The stage argument must be a named object with static lifetime, since its
// address is stored.
#define SHADOW_FX_TECHNIQUE(ident, name, stage) \
  const GeneratedTechniqueDesc ident = {name, &kBuiltinScreenQuadVertex, &stage, &kBuiltinSamplerC, -1, -1, nullptr, nullptr, -1}

// The names ending in PSSM1 and PSSM2 carry the fixed cascade counts; a shadow name without such
// an ending is the variant that reads its count and blending from the block.
SHADOW_FX_TECHNIQUE(kShadowPcf1Technique, "TECH_PRE_SHADOW_PCF_PSSM1", kShadowPcf1Frag);
SHADOW_FX_TECHNIQUE(kShadowPcf2Technique, "TECH_PRE_SHADOW_PCF_PSSM2", kShadowPcf2Frag);
SHADOW_FX_TECHNIQUE(kShadowPcfTechnique, "TECH_PRE_SHADOW_PCF", kShadowPcfFrag);
SHADOW_FX_TECHNIQUE(kShadowDpcf1Technique, "TECH_PRE_SHADOW_DPCF_PSSM1", kShadowDpcf1Frag);
SHADOW_FX_TECHNIQUE(kShadowDpcf2Technique, "TECH_PRE_SHADOW_DPCF_PSSM2", kShadowDpcf2Frag);
SHADOW_FX_TECHNIQUE(kShadowDpcfTechnique, "TECH_PRE_SHADOW_DPCF", kShadowDpcfFrag);
SHADOW_FX_TECHNIQUE(kShadowPcss1Technique, "TECH_PRE_SHADOW_PCSS_PSSM1", kShadowPcss1Frag);
SHADOW_FX_TECHNIQUE(kShadowPcss2Technique, "TECH_PRE_SHADOW_PCSS_PSSM2", kShadowPcss2Frag);
SHADOW_FX_TECHNIQUE(kShadowPcssTechnique, "TECH_PRE_SHADOW_PCSS", kShadowPcssFrag);
SHADOW_FX_TECHNIQUE(kShadowFogTechnique, "TECH_PRE_FOG", kShadowFogFrag);

#undef SHADOW_FX_TECHNIQUE

// Ids are stored explicitly and are not array positions: 25 sits at index 0. Within each filter
// the order is one, two, then up to four cascades. The filters run PCF, DPCF, PCSS, which differs
// from the FILTER numbering, so id 28 leads to FILTER 3 and id 31 to FILTER 2.
const BuiltinTechniqueData kShadowFogEntries[] = {
    {25, &kShadowPcf1Technique},  {26, &kShadowPcf2Technique},  {27, &kShadowPcfTechnique},
    {28, &kShadowDpcf1Technique}, {29, &kShadowDpcf2Technique}, {30, &kShadowDpcfTechnique},
    {31, &kShadowPcss1Technique}, {32, &kShadowPcss2Technique}, {33, &kShadowPcssTechnique},
    {34, &kShadowFogTechnique},
};

}  // namespace

// A const object at namespace scope has internal linkage by default, so extern is needed for other
// source files to link to this one. It also gives them their way to the entries, which are hidden
// in the unnamed namespace. The count comes from the array size, currently 10, and follows the
// table when rows are added or removed.
extern const BuiltinTechniqueFamily kBuiltinShadowFogTechniques = {
    kShadowFogEntries, sizeof(kShadowFogEntries) / sizeof(kShadowFogEntries[0])};
// clang-format on

}  // namespace vitrel
