/*
 * Builds the shader texts and constant descriptors for six techniques that draw skies, a panorama
 * blend, a scrolling cloud band and an ocean surface. Each GLSL body is written once as a string
 * macro and joined to a GLSL ES 1.00 or 3.00 prefix, so the two texts differ just where the
 * language versions do. The texts go into vertex and pixel stage rows together with tables of
 * attributes, uniforms and texture slots, and each technique pairs two rows with a sampler and a
 * blend preset. Everything here is constant data. The working rule is agreement: varyings, names,
 * numbering and record sizes have to match between a text, its tables and its partner stage.
 */
#include "techniques/surfaces/tech_sky_water.h"

#include "render/system/render_state_presets.h"
#include "techniques/effect_glsl_dialect.h"

namespace vitrel {

// clang-format off
namespace {

// Vertex-output records (clip position and point size, 4 bytes a varying
// component).
constexpr int32_t kSwStageValue = 32;          // outPos or worldPosition
// 16 bytes of clip position and 4 of point size, then two vec3 varyings of 12 bytes each: 20 + 24
// = 44. The stages with a single vec3 varying come to 20 + 12 = 32, and SCROLLSKY's vTexCoord is
// one of them. Adding or widening a varying changes this number for both stages of the pair.
constexpr int32_t kSwStageValuePanorama = 44;  // v_texcoord1, v_texcoord2

// --- view rays of TECH_SKY and TECH_STATICSKY -------------------------------------------------
// outPos = transpose(view 3x3) x (inverse(projection) x clip position).xyz,
// not divided by w. GLSL ES 1.00 has no inverse(); its texts carry one.

#define SW_INVERSE2                                                              \
  "highp mat4 sw_inverse(highp mat4 m) {\n"                                      \
  "  highp float a00 = m[0][0], a01 = m[0][1], a02 = m[0][2], a03 = m[0][3];\n"  \
  "  highp float a10 = m[1][0], a11 = m[1][1], a12 = m[1][2], a13 = m[1][3];\n"  \
  "  highp float a20 = m[2][0], a21 = m[2][1], a22 = m[2][2], a23 = m[2][3];\n"  \
  "  highp float a30 = m[3][0], a31 = m[3][1], a32 = m[3][2], a33 = m[3][3];\n"  \
  "  highp float b00 = a00 * a11 - a01 * a10, b01 = a00 * a12 - a02 * a10;\n"    \
  "  highp float b02 = a00 * a13 - a03 * a10, b03 = a01 * a12 - a02 * a11;\n"    \
  "  highp float b04 = a01 * a13 - a03 * a11, b05 = a02 * a13 - a03 * a12;\n"    \
  "  highp float b06 = a20 * a31 - a21 * a30, b07 = a20 * a32 - a22 * a30;\n"    \
  "  highp float b08 = a20 * a33 - a23 * a30, b09 = a21 * a32 - a22 * a31;\n"    \
  "  highp float b10 = a21 * a33 - a23 * a31, b11 = a22 * a33 - a23 * a32;\n"    \
  "  highp float det = b00 * b11 - b01 * b10 + b02 * b09 + b03 * b08 - b04 * b07 + b05 * b06;\n" \
  "  return mat4(a11 * b11 - a12 * b10 + a13 * b09, a02 * b10 - a01 * b11 - a03 * b09,\n" \
  "              a31 * b05 - a32 * b04 + a33 * b03, a22 * b04 - a21 * b05 - a23 * b03,\n" \
  "              a12 * b08 - a10 * b11 - a13 * b07, a00 * b11 - a02 * b08 + a03 * b07,\n" \
  "              a32 * b02 - a30 * b05 - a33 * b01, a20 * b05 - a22 * b02 + a23 * b01,\n" \
  "              a10 * b10 - a11 * b08 + a13 * b06, a01 * b08 - a00 * b10 - a03 * b06,\n" \
  "              a30 * b04 - a31 * b02 + a33 * b00, a21 * b02 - a20 * b04 - a23 * b00,\n" \
  "              a11 * b07 - a10 * b09 - a12 * b06, a00 * b09 - a01 * b07 + a02 * b06,\n" \
  "              a31 * b01 - a30 * b03 - a32 * b00, a20 * b03 - a21 * b01 + a22 * b00) / det;\n" \
  "}\n"
// GLSL ES 3.00 has inverse() built in, so the name the shared body calls is simply mapped to it.
// The newline inside the string is needed: a preprocessor directive runs to the end of its line
// and would otherwise swallow the first declaration of the body.
#define SW_INVERSE3 "#define sw_inverse inverse\n"
// The mesh is given in clip space already, with w = 1, and no matrix moves it. Dotting with the
// columns of mViewMatrix multiplies by the transpose of its 3x3 part, which undoes the camera's
// turn as long as that part is a pure rotation; the translation is left out, so the sky does not
// shift when the camera moves. With an identity view and a square 90 degree GL perspective matrix,
// the corner (1, 1) gives the ray (1, 1, -1) at whatever depth. The projection must be invertible.
// finish has to be a string literal holding a vec3 expression, since it is pasted between
// literals.
#define SW_RAY_VERT_BODY(finish)                                                 \
  "ATTRIBUTE(0) highp vec3 mPositon;\n"                                          \
  "uniform highp mat4 mViewMatrix;\n"                                            \
  "uniform highp mat4 mProjectMatrix;\n"                                         \
  "VARYING highp vec3 outPos;\n"                                                 \
  "void main() {\n"                                                              \
  "  gl_Position = vec4(mPositon, 1.0);\n"                                       \
  "  highp vec3 view = (sw_inverse(mProjectMatrix) * gl_Position).xyz;\n"        \
  "  highp vec3 ray = vec3(dot(mViewMatrix[0].xyz, view), dot(mViewMatrix[1].xyz, view),\n" \
  "                        dot(mViewMatrix[2].xyz, view));\n"                    \
  "  outPos = " finish ";\n"                                                     \
  "}\n"
// The ray goes out at its natural length. The sky's pixel stage normalizes it for the sun angle
// mu, but feeds the raw outPos.y to its height exponentials, so normalizing here would change the
// gradient from horizon to zenith. The order of the pieces matters as well: the prefix comes
// first, and sw_inverse must be defined before main calls it.
const char kSwSkyVertText2[] = FX_VERT2 SW_INVERSE2 SW_RAY_VERT_BODY("ray");
// Same body and same finish as the 1.00 text, so that both language versions give the same ray;
// just the source of sw_inverse differs.
const char kSwSkyVertText3[] = FX_VERT3 SW_INVERSE3 SW_RAY_VERT_BODY("ray");
// The static sky takes acos of outPos.y directly as the angle from the zenith, so it needs a unit
// direction. The ray (1, 1, -1) left as it is would read v = acos(1) / pi = 0, the zenith row;
// normalized, its y is 0.577 and v is about 0.30.
const char kSwStaticVertText2[] = FX_VERT2 SW_INVERSE2 SW_RAY_VERT_BODY("normalize(ray)");
// The 3.00 partner of the text above; a change of finish in one has to be made in the other.
const char kSwStaticVertText3[] = FX_VERT3 SW_INVERSE3 SW_RAY_VERT_BODY("normalize(ray)");

// --- TECH_SKY ----------------------------------------------------------------------------------
// Rayleigh and Mie scattering of the sun (fsun.xyz; fsun.y its height)
// along the ray, day and night extinction mixed by -0.2 fsun.y + 0.5, then
// (1 - exp(-1.3 c))^1.3 (its base kept at 0 or above, so that a night
// term below zero cannot make a pixel undefined). Nothing below the
// horizon.

#define SW_SKY_FRAG_BODY                                                         \
  "uniform vec4 fsun;\n"                                                         \
  "VARYING vec3 outPos;\n"                                                       \
  "const float sw_br = 0.0025;\n"                                                \
  "const float sw_bm = 0.0003;\n"                                                \
  "const float sw_g = 0.98;\n"                                                   \
  "const vec3 sw_nitrogen = vec3(0.650, 0.570, 0.475);\n"                        \
  "void main() {\n"                                                              \
  "  float y = outPos.y;\n"                                                      \
  "  if (y < 0.0) discard;\n"                                                    \
  "  vec3 kr = sw_br / pow(sw_nitrogen, vec3(4.0));\n"                           \
  "  vec3 km = sw_bm / pow(sw_nitrogen, vec3(0.84));\n"                          \
  "  float mu = dot(normalize(outPos), normalize(fsun.xyz));\n"                  \
  "  float rayleigh = 3.0 / (8.0 * 3.14) * (1.0 + mu * mu);\n"                   \
  "  float g2 = sw_g * sw_g;\n"                                                  \
  "  vec3 mie = (kr + km * (1.0 - g2) / (2.0 + g2) / pow(1.0 + g2 - 2.0 * sw_g * mu, 1.5)) / (sw_br + sw_bm);\n" \
  "  float temp = 4.0 * exp(-2.0 * y);\n"                                        \
  "  float mtemp = exp(-y * exp(-8.0 * y) * 4.0);\n"                             \
  "  float r = exp(-16.0 * y) + 0.1;\n"                                          \
  "  float k = -exp(-((y + 4.0 * fsun.y) * r / 80.0) / sw_br);\n"                \
  "  vec3 day = exp(k * r * kr / sw_br) * mtemp * temp;\n"                       \
  "  vec3 night = vec3((1.0 - exp(fsun.y)) * 0.2);\n"                            \
  "  vec3 extinction = mix(day, night, -0.2 * fsun.y + 0.5);\n"                  \
  "  vec3 c = rayleigh * mie * extinction;\n"                                    \
  "  c = pow(max(1.0 - exp(-1.3 * c), 0.0), vec3(1.3));\n"                       \
  "  FragColor = vec4(c, 1.0);\n"                                                \
  "}\n"

// --- TECH_STATICSKY ----------------------------------------------------------------------------
// Equirectangular look-up: v = acos(d.y) / pi from the zenith, u from the
// horizontal direction with the +z direction at 0.5 and wrapped into
// [0, 1). The cosines are clamped to [-1, 1] (an interpolated unit
// direction can exceed 1 by a rounding step), and the zenith, which has no
// horizontal direction, reads u = 0.5.
// Where u wraps from 1 to 0 between neighbouring pixels its screen
// derivative spans the whole panorama and the implicit level choice falls
// to the smallest mip level: a seam of one pixel pair down the -z
// direction. The read takes explicit gradients instead: of u and of u
// wrapped at 0.5, each axis the smaller one (one of them is continuous at
// every pixel). Level 2 reads with them where the device has the texture
// level extension; with derivatives only, the seam's pixels bias the
// implicit level down by the ratio of the wrapped to the continuous u
// gradient (a level at most as coarse as the gradients ask for); without
// derivatives the implicit level stays.

#define SW_STATIC_FRAG_BODY                                                      \
  "uniform sampler2D g_texSampler;\n"                                            \
  "VARYING vec3 outPos;\n"                                                       \
  "const float sw_pi = 3.14159265;\n"                                            \
  "vec2 sw_grad(vec2 a, vec2 b) { return vec2(abs(a.x) <= abs(b.x) ? a.x : b.x, abs(a.y) <= abs(b.y) ? a.y : b.y); }\n" \
  "void main() {\n"                                                              \
  "  vec3 d = outPos;\n"                                                         \
  "  float v = acos(clamp(d.y, -1.0, 1.0)) / sw_pi;\n"                           \
  "  vec3 h = length(d.xz) > 0.0 ? normalize(vec3(d.x, 0.0, d.z)) : vec3(0.0, 0.0, 1.0);\n" \
  "  float u = acos(clamp(h.z, -1.0, 1.0)) / (2.0 * sw_pi);\n"                   \
  "  if (h.x < 0.0) u = 1.0 - u;\n"                                              \
  "  u = 0.5 - u;\n"                                                             \
  "  if (u < 0.0) u = u + 1.0;\n"                                                \
  "  vec2 uv = vec2(u, v);\n"                                                    \
  "#if __VERSION__ >= 300 || defined(GL_OES_standard_derivatives)\n"             \
  "  float w = fract(u + 0.5);\n"                                                \
  "  vec2 wrapped = vec2(dFdx(u), dFdy(u));\n"                                   \
  "  vec2 du = sw_grad(wrapped, vec2(dFdx(w), dFdy(w)));\n"                      \
  "#endif\n"                                                                     \
  "#if __VERSION__ >= 300\n"                                                     \
  "  vec3 c = textureGrad(g_texSampler, uv, vec2(du.x, dFdx(v)), vec2(du.y, dFdy(v))).rgb;\n" \
  "#elif defined(GL_OES_standard_derivatives) && defined(GL_EXT_shader_texture_lod)\n" \
  "  vec3 c = texture2DGradEXT(g_texSampler, uv, vec2(du.x, dFdx(v)), vec2(du.y, dFdy(v))).rgb;\n" \
  "#elif defined(GL_OES_standard_derivatives)\n"                                 \
  "  float jump = max(abs(wrapped.x), abs(wrapped.y));\n"                        \
  "  float steady = max(max(abs(du.x), abs(du.y)), 1e-6);\n"                     \
  "  vec3 c = texture2D(g_texSampler, uv, jump > 0.25 ? log2(steady / jump) : 0.0).rgb;\n" \
  "#else\n"                                                                      \
  "  vec3 c = texture2D(g_texSampler, uv).rgb;\n"                                \
  "#endif\n"                                                                     \
  "  FragColor = vec4(c, 1.0);\n"                                                \
  "}\n"
// GLSL ES wants #extension directives ahead of any other code, so they stand before FX_HIGHP2 and
// FX_FRAG_DEFS2. The #ifdef guards keep a device from being asked for an extension it does not
// know, and the body tests the same two macros, so a function is called just where its extension
// was enabled. An example of the bias path: across the seam u steps by 0.996 while the wrapped u
// steps by 0.004, and log2(0.004 / 0.996) is about -8. On a map 1024 texels wide that brings the
// level from about 10 down to about 2.
const char kSwStaticFragText2[] = FX_ES2
    "#ifdef GL_OES_standard_derivatives\n#extension GL_OES_standard_derivatives : enable\n#endif\n"
    "#ifdef GL_EXT_shader_texture_lod\n#extension GL_EXT_shader_texture_lod : enable\n#endif\n"
    FX_HIGHP2 FX_FRAG_DEFS2 SW_STATIC_FRAG_BODY;
// Derivatives and textureGrad are part of GLSL ES 3.00, so no directives are needed and the first
// branch of the body is taken. Tracing u for the horizontal directions: +z gives 0.5, +x gives
// 0.25, -x gives 0.25, then 0.75, then -0.25, and is wrapped to 0.75. Just beside -z the value is
// near 0 on the +x side and near 1 on the -x side, which is the seam the gradients handle.
const char kSwStaticFragText3[] = FX_FRAG3_HIGH SW_STATIC_FRAG_BODY;

// --- TECH_SKY_BOX and TECH_OCEAN vertex stages --------------------------------------------------

#define SW_WORLD_VERT_BODY                                                       \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "VARYING highp vec3 worldPosition;\n"                                          \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  worldPosition = position;\n"                                                \
  "}\n"
// Yields kSwWorldVertText2 and kSwWorldVertText3, which both the sky box and the ocean vertex rows
// name. The position is handed on untransformed under the name worldPosition: the sky box reads it
// as a direction from the origin, while the ocean subtracts it from g_cameraPos, so the water mesh
// must have its vertices in the same space as the camera position.
RENDERER_STAGE_TEXTS(kSwWorldVert, FX_VERT2, FX_VERT3, SW_WORLD_VERT_BODY)

// --- TECH_SKY_BOX -----------------------------------------------------------------------------
// The direction turned about z by time x 0.007 pi x speed, x negated, y and
// z swapped for the cube maps; the two maps cross-faded, alpha
// g_SkyColor.w.

#define SW_BOX_FRAG_BODY                                                         \
  "uniform samplerCube g_texSampler;\n"                                          \
  "uniform samplerCube g_texSampler2;\n"                                         \
  "uniform vec4 g_SkyColor;\n"                                                   \
  "uniform vec4 g_heigtUVSpeed;\n"                                               \
  "uniform vec4 g_timeAndFade;\n"                                                \
  "VARYING vec3 worldPosition;\n"                                                \
  "void main() {\n"                                                              \
  "  float a = g_timeAndFade.x * 0.007 * 3.1415926 * g_heigtUVSpeed.w;\n"        \
  "  vec3 d = normalize(worldPosition);\n"                                       \
  "  d = vec3(cos(a) * d.x - sin(a) * d.y, sin(a) * d.x + cos(a) * d.y, d.z);\n" \
  "  vec3 dir = vec3(-d.x, d.z, d.y);\n"                                         \
  "  vec4 first = vec4(textureCube(g_texSampler, dir).rgb, g_SkyColor.w);\n"     \
  "  vec4 second = vec4(textureCube(g_texSampler2, dir).rgb, g_SkyColor.w);\n"   \
  "  FragColor = mix(first, second, g_timeAndFade.y);\n"                         \
  "}\n"

// --- TECH_OCEAN -------------------------------------------------------------------------------
// Two scrolling, scaled and strengthened normal maps; sun glint from the
// altitude and north angle of the sun (degrees); ambient base colour^2.2;
// the sky cube map reflected about the normal with its xy scaled by
// g_specularGlossAndshininess.z and turned by -time x 0.007 pi; gamma 0.4545.

#define SW_OCEAN_FRAG_BODY                                                       \
  "uniform sampler2D g_texSampler;\n"                                            \
  "uniform sampler2D g_texSampler2;\n"                                           \
  "uniform samplerCube g_texSampler3;\n"                                         \
  "uniform vec4 g_waterBaseColor;\n"                                             \
  "uniform vec4 g_waterSpecularColor;\n"                                         \
  "uniform vec4 g_cameraPos;\n"                                                  \
  "uniform vec4 g_timeSunDir;\n"                                                 \
  "uniform vec4 g_specularGlossAndshininess;\n"                                  \
  "uniform vec4 g_firstNormalSpeedScaleRotateIntisity;\n"                        \
  "uniform vec4 g_secondNormalSpeedScaleRotateIntisity;\n"                       \
  "VARYING vec3 worldPosition;\n"                                                \
  "vec3 sw_map_normal(sampler2D map, vec2 w, vec4 p) {\n"                        \
  "  vec2 offset = vec2(0.004 * cos(p.z), 0.004 * sin(p.z)) * p.x * g_timeSunDir.x;\n" \
  "  vec3 m = normalize(texture2D(map, (w + offset) * p.y).rgb * 2.0 - 1.0);\n"  \
  "  m.xy *= p.w;\n"                                                             \
  "  return normalize(m);\n"                                                     \
  "}\n"                                                                          \
  "void main() {\n"                                                              \
  "  const float pi = 3.1415926;\n"                                              \
  "  vec2 w = worldPosition.xy / 1000.0;\n"                                      \
  "  vec3 n = normalize(sw_map_normal(g_texSampler, w, g_firstNormalSpeedScaleRotateIntisity) +\n" \
  "                     sw_map_normal(g_texSampler2, w, g_secondNormalSpeedScaleRotateIntisity));\n" \
  "  vec3 v = normalize(g_cameraPos.xyz - worldPosition);\n"                     \
  "  float alt = g_timeSunDir.y * pi / 180.0;\n"                                 \
  "  float north = g_timeSunDir.z * pi / 180.0;\n"                               \
  "  vec3 l = vec3(cos(alt) * sin(north), cos(alt) * cos(north), sin(alt));\n"   \
  "  vec3 specular = g_specularGlossAndshininess.x *\n"                          \
  "      pow(max(0.0, dot(normalize(l + v), n)), g_specularGlossAndshininess.y) * g_waterSpecularColor.rgb;\n" \
  "  vec3 ambient = pow(g_waterBaseColor.rgb, vec3(2.2));\n"                     \
  "  vec3 n2 = normalize(vec3(n.xy * g_specularGlossAndshininess.z, n.z));\n"    \
  "  vec3 r = normalize(reflect(-v, n2));\n"                                     \
  "  float a = -g_timeSunDir.x * 0.007 * pi;\n"                                  \
  "  r = vec3(cos(a) * r.x - sin(a) * r.y, sin(a) * r.x + cos(a) * r.y, r.z);\n" \
  "  vec3 reflection = textureCube(g_texSampler3, vec3(r.x, r.z, r.y)).rgb * g_specularGlossAndshininess.w;\n" \
  "  FragColor = vec4(pow(specular + ambient + reflection, vec3(0.4545)), g_waterBaseColor.w);\n" \
  "}\n"

// --- TECH_PANORAMA_BLEND ------------------------------------------------------------------------
// Projective look-ups (xy / z) of the two panoramas; the vertex multiplies
// (texcoord, 1) by the position's length so that interpolation divides it
// out again. g_params: x main image, y blend, z weight (clamped).

#define SW_PANO_VERT_BODY                                                        \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) highp vec2 texcoord0;\n"                                         \
  "ATTRIBUTE(2) highp vec2 texcoord1;\n"                                         \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "VARYING highp vec3 v_texcoord1;\n"                                            \
  "VARYING highp vec3 v_texcoord2;\n"                                            \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  highp float l = length(position);\n"                                        \
  "  v_texcoord1 = vec3(texcoord0, 1.0) * l;\n"                                  \
  "  v_texcoord2 = vec3(texcoord1, 1.0) * l;\n"                                  \
  "}\n"
#define SW_PANO_FRAG_BODY                                                        \
  "uniform sampler2D g_PanoBackTexColor;\n"                                      \
  "uniform sampler2D g_PanoTexColor;\n"                                          \
  "uniform vec4 g_params;\n"                                                     \
  "VARYING highp vec3 v_texcoord1;\n"                                            \
  "VARYING highp vec3 v_texcoord2;\n"                                            \
  "void main() {\n"                                                              \
  "  vec4 back = sw_proj(g_PanoBackTexColor, v_texcoord1);\n"                    \
  "  vec4 main_image = sw_proj(g_PanoTexColor, v_texcoord2);\n"                  \
  "  if (g_params.y > 0.5) {\n"                                                  \
  "    FragColor = mix(back, main_image, clamp(g_params.z, 0.0, 1.0));\n"        \
  "  } else if (g_params.x > 0.5) {\n"                                           \
  "    FragColor = main_image;\n"                                                \
  "  } else {\n"                                                                 \
  "    FragColor = back;\n"                                                      \
  "  }\n"                                                                        \
  "}\n"
const char kSwPanoFragText2[] =
    FX_FRAG2 "#define sw_proj(s, c) texture2D(s, (c).xy / (c).z)\n" SW_PANO_FRAG_BODY;
// textureProj with a vec3 divides xy by z itself, which the 1.00 macro writes out by hand. For a
// vertex at (3, 4, 0) with texcoord (0.2, 0.6) the length is 5, the varying is (1, 3, 5), and the
// division returns (0.2, 0.6). Between vertices the length acts as a weight. No vertex may lie at
// the origin, where the divisor would be 0.
const char kSwPanoFragText3[] = FX_FRAG3 "#define sw_proj(s, c) textureProj(s, c)\n" SW_PANO_FRAG_BODY;

// --- TECH_SCROLLSKY ----------------------------------------------------------------------------
// The scrolling cloud band: texcoord is (u, v, fade alpha). The current
// sky's texel, mixed towards the previous sky's by g_blendWeight while two
// textures are bound (g_textureCount 2), its alpha times the fade alpha.

#define SW_SCROLL_VERT_BODY                                                      \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) highp vec3 texcoord;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "VARYING highp vec3 vTexCoord;\n"                                              \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  vTexCoord = texcoord;\n"                                                    \
  "}\n"
// The count arrives as a float, so it is compared with 1.5, midway between 1 and 2, rather than
// tested for equality. The second texture is not sampled when the count is 1. As an example,
// alphas 0.8 and 0.4 at weight 0.25 mix to 0.7, and a fade alpha of 0.5 makes that 0.35. The
// colour itself is not multiplied by alpha.
#define SW_SCROLL_FRAG_BODY                                                      \
  "uniform sampler2D g_texSampler;\n"                                            \
  "uniform sampler2D g_texSampler2;\n"                                           \
  "uniform float g_blendWeight;\n"                                               \
  "uniform float g_textureCount;\n"                                              \
  "VARYING highp vec3 vTexCoord;\n"                                              \
  "void main() {\n"                                                              \
  "  vec4 c = texture2D(g_texSampler, vTexCoord.xy);\n"                          \
  "  if (g_textureCount > 1.5) {\n"                                              \
  "    c = mix(c, texture2D(g_texSampler2, vTexCoord.xy), clamp(g_blendWeight, 0.0, 1.0));\n" \
  "  }\n"                                                                        \
  "  FragColor = vec4(c.rgb, c.a * vTexCoord.z);\n"                              \
  "}\n"

// The spelling mPositon is the one in the shader text; the two must be changed together or not at
// all.
constexpr auto kSwRayAttributes = AttributesInOrder({AttributeVec3("mPositon", kAttributeUsagePosition)});
// The order follows ATTRIBUTE(0) to ATTRIBUTE(2). Mind the shift in the numbering: texcoord0
// becomes v_texcoord1 and addresses the background image, texcoord1 becomes v_texcoord2 and
// addresses the main image.
constexpr auto kSwPanoAttributes = AttributesInOrder({
    AttributeVec3("position"), AttributeVec2("texcoord0"), AttributeVec2("texcoord1")
});
// texcoord has three components here, not two: z carries the fade alpha of the vertex and is
// interpolated along with u and v.
constexpr auto kSwScrollAttributes = AttributesInOrder({AttributeVec3("position"), AttributeVec3("texcoord")});
// Under std140 two floats pack side by side, at offsets 0 and 4. The texture count is a float too,
// as in the shader, so an integer written into its place would be read as a wrong bit pattern.
constexpr auto kSwScrollMembers = LayOutStd140({UniformFloat("g_blendWeight"), UniformFloat("g_textureCount")});
// Two column-major matrices of 64 bytes, the view at offset 0 and the projection at 64. Both ray
// stages share this layout, since they have the same body.
constexpr auto kSwRayMembers = LayOutStd140({UniformMat4("mViewMatrix"), UniformMat4("mProjectMatrix")});
constexpr auto kSwSkyMembers = LayOutStd140({UniformVec4("fsun")});
constexpr auto kSwBoxMembers = LayOutStd140({
    UniformVec4("g_SkyColor"), UniformVec4("g_heigtUVSpeed"), UniformVec4("g_timeAndFade")
});
// In the two normal-map vectors x is the speed, y the scale, z the scroll direction in radians and
// w the strength of the bumps. g_timeSunDir holds time, then altitude and north angle in degrees:
// altitude 90 puts the sun at (0, 0, 1), altitude 0 and north angle 90 at (1, 0, 0).
// g_specularGlossAndshininess is glint strength, glint exponent (keep it above 0, as pow(0, 0) is
// undefined), ripple scale of the reflection and reflection strength. Colours must not be negative
// because they pass through pow; 0.5 becomes 0.218 and the final 0.4545 brings it back to 0.5.
constexpr auto kSwOceanMembers = LayOutStd140({
    UniformVec4("g_waterBaseColor"), UniformVec4("g_waterSpecularColor"), UniformVec4("g_cameraPos"),
    UniformVec4("g_timeSunDir"), UniformVec4("g_specularGlossAndshininess"),
    UniformVec4("g_firstNormalSpeedScaleRotateIntisity"), UniformVec4("g_secondNormalSpeedScaleRotateIntisity")
});
// y is tested first and wins over x. (1, 1, 0.25) gives three quarters background and one quarter
// main image, (1, 0, z) the main image alone, (0, 0, z) the background alone; z counts just while
// blending.
constexpr auto kSwPanoMembers = LayOutStd140({UniformVec4("g_params")});
// The number is the texture unit of the sampler with that name; the static sky reads its one
// panorama from unit 0.
const GeneratedTextureSlot kSwTexSlots[] = {{"g_texSampler", 0}};
// Shared by the sky box, where both names are cube maps, and by the scrolling sky, where they are
// 2D textures. An entry holds a name and a unit but no texture type, so a change made for one
// technique also reaches the other.
const GeneratedTextureSlot kSwBoxSlots[] = {{"g_texSampler", 0}, {"g_texSampler2", 1}};
// Units 0 and 1 are the 2D normal maps, unit 2 the cube map of the reflected sky.
const GeneratedTextureSlot kSwOceanSlots[] = {{"g_texSampler", 0}, {"g_texSampler2", 1}, {"g_texSampler3", 2}};
// Background on unit 0 and main image on unit 1, each with its own texture coordinate from the
// vertex stage.
const GeneratedTextureSlot kSwPanoSlots[] = {{"g_PanoBackTexColor", 0}, {"g_PanoTexColor", 1}};

// The ray stages pass named arrays because their two texts differ in more than the prefix; the
// rows with STAGE_TEXTS join one body to both prefixes. In the SKY_FRAG text, sw_g has to stay
// below 1: looking straight at the sun the base of the Mie term's pow is (1 - 0.98)^2 = 0.0004,
// which makes the sharp bright spot, and at sw_g = 1 it would be 0 and the division would fail.
RENDERER_VERTEX_STAGE_ROW(kSwSkyVert, "SKY_VERT", kSwStageValue, kSwRayAttributes, kSwRayMembers, kSwSkyVertText2, kSwSkyVertText3)
RENDERER_PIXEL_STAGE_ROW(kSwSkyFrag, "SKY_FRAG", kSwStageValue, kGeneratedNoTextures, kSwSkyMembers, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, SW_SKY_FRAG_BODY))
constexpr GeneratedStageDesc kSwBoxVert = RENDERER_VERTEX_STAGE("SKY_BOX_VERT", kSwStageValue, kUntypedPositionAttributes, kMvpMatrixParams, kSwWorldVertText2, kSwWorldVertText3);
// Both samples get the same alpha before the mix, so the cross-fade changes the colour and leaves
// alpha at g_SkyColor.w.
RENDERER_PIXEL_STAGE_ROW(kSwBoxFrag, "SKY_BOX_FRAG", kSwStageValue, OwnTextures(kSwBoxSlots), kSwBoxMembers, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, SW_BOX_FRAG_BODY))
RENDERER_VERTEX_STAGE_ROW(kSwStaticVert, "STATICSKY_VERT", kSwStageValue, kSwRayAttributes, kSwRayMembers, kSwStaticVertText2, kSwStaticVertText3)
RENDERER_PIXEL_STAGE_ROW(kSwStaticFrag, "STATICSKY_FRAG", kSwStageValue, OwnTextures(kSwTexSlots), kGeneratedNoParams, kSwStaticFragText2, kSwStaticFragText3)
constexpr GeneratedStageDesc kSwOceanVert = RENDERER_VERTEX_STAGE("OCEAN_VERT", kSwStageValue, kUntypedPositionAttributes, kMvpMatrixParams, kSwWorldVertText2, kSwWorldVertText3);
// Its vertex partner has the same texts and tables as SKY_BOX_VERT and differs in its label alone,
// so an edit to the shared body alters the sky box as well.
RENDERER_PIXEL_STAGE_ROW(kSwOceanFrag, "OCEAN_FRAG", kSwStageValue, OwnTextures(kSwOceanSlots), kSwOceanMembers, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, SW_OCEAN_FRAG_BODY))
RENDERER_VERTEX_STAGE_ROW(kSwPanoVert, "PANORAMA_BLEND_VERT", kSwStageValuePanorama, kSwPanoAttributes, kMvpMatrixParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, SW_PANO_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kSwPanoFrag, "PANORAMA_BLEND_FRAG", kSwStageValuePanorama, OwnTextures(kSwPanoSlots), kSwPanoMembers, kSwPanoFragText2, kSwPanoFragText3)
RENDERER_VERTEX_STAGE_ROW(kSwScrollVert, "SCROLLSKY_VERT", kSwStageValue, kSwScrollAttributes, kMvpMatrixParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, SW_SCROLL_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kSwScrollFrag, "SCROLLSKY_FRAG", kSwStageValue, OwnTextures(kSwBoxSlots), kSwScrollMembers, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, SW_SCROLL_FRAG_BODY))

}  // namespace

// The last two arguments are the sampler and blend presets, with -1 where none is named; this sky
// is computed and samples no texture. Pixels below the horizon are discarded, so whatever the
// target held there stays. A const at namespace scope is visible to other source files just when
// an extern declaration comes before it, which these definitions depend on.
const RendererTechniqueDesc kSkyTechnique = FX_TECHNIQUE("TECH_SKY", kSwSkyVert, kSwSkyFrag, -1, -1);
// One sampler preset is named for the technique although it reads two cube maps.
const RendererTechniqueDesc kSkyBoxTechnique = FX_TECHNIQUE("TECH_SKY_BOX", kSwBoxVert, kSwBoxFrag, kSamplerPresetMipmapRepeat, -1);
// Repeat addressing matters at the panorama's seam: filtering near u = 0 takes its neighbour
// texels from the u = 1 edge instead of smearing the border column. The mipmaps are the reason for
// the explicit gradients in the pixel stage.
const RendererTechniqueDesc kStaticSkyTechnique = FX_TECHNIQUE("TECH_STATICSKY", kSwStaticVert, kSwStaticFrag, kSamplerPresetMipmapRepeat, -1);
// The normal maps need repeat addressing, since their coordinates grow with position and time: a
// world x of 5000 is already 5 before scaling, and the scroll offset adds to it without limit.
const RendererTechniqueDesc kOceanTechnique = FX_TECHNIQUE("TECH_OCEAN", kSwOceanVert, kSwOceanFrag, kSamplerPresetMipmapRepeat, -1);
// The alpha that reaches the blend comes from the images themselves, mixed by the same weight as
// their colours while blending is on.
const RendererTechniqueDesc kPanoramaBlendTechnique = FX_TECHNIQUE("TECH_PANORAMA_BLEND", kSwPanoVert, kSwPanoFrag, kSamplerPresetMipmapRepeat, kBlendPresetAlpha);
// The shader has no time input, so the scrolling has to arrive in the texcoord stream; repeat
// addressing lets u run past 1. The blend preset is what makes the fade alpha visible.
const RendererTechniqueDesc kScrollSkyTechnique = FX_TECHNIQUE("TECH_SCROLLSKY", kSwScrollVert, kSwScrollFrag, kSamplerPresetMipmapRepeat, kBlendPresetAlpha);
// clang-format on

}  // namespace vitrel
