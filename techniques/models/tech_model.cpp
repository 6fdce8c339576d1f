/*
 * Builds the GLSL text of the model shaders by joining string macros, then wraps it in constant
 * descriptors that the renderer can select by technique name. Simple stages are complete shaders,
 * while the lit ones supply only m_vertex_main and m_fragment_main, which the lit stage framework
 * macros wrap into F and L variants. Each shader text is paired with tables of attributes,
 * uniforms and texture slots to form a stage, and stages are combined with render state presets
 * into techniques. The tables repeat names and types that also stand in the GLSL strings, so the
 * two have to be changed together. Definitions run from text to tables to stages to techniques
 * because each step refers to constants defined above it.
 */
#include "techniques/models/tech_model.h"

#include "render/shading/pipeline_uniform_blocks.h"
#include "render/system/render_state_presets.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/technique_records.h"

namespace vitrel {

// clang-format off
namespace {


// --- simple stages ------------------------------------------------------------------
// Clip position = g_mvpMatrix x (position, 1); the texture coordinate passes
// through.

#define MODEL_SIMPLE_VERT_BODY(extra_out, extra_set)                              \
  "uniform highp mat4 g_mvpMatrix;\n" extra_out                                   \
  "void main() {\n"                                                               \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                          \
  "  v_texcoord = texcoord;\n" extra_set                                          \
  "}\n"

// The literal starts with #version because GLSL ES 3.00 accepts that directive only at the very
// start of the source. tc_type sets the type of both the attribute and its varying, so the two
// can't drift apart. extra_out is inserted among the global declarations and extra_set at the end
// of main, where gl_Position has already been written and may be read.
#define MODEL_SIMPLE_VERT_TEXT3(tc_type, extra_out, extra_set)                    \
  "#version 300 es\n"                                                             \
  "layout(location = 0) in highp vec3 position;\n"                                \
  "layout(location = 1) in highp " tc_type " texcoord;\n"                         \
  "out highp " tc_type " v_texcoord;\n" MODEL_SIMPLE_VERT_BODY(extra_out, extra_set)
// Without a #version line the text is compiled as GLSL ES 1.00, which has no layout(location) for
// attributes. The attributes are therefore identified by name alone, and their spelling has to
// agree with the attribute table of the stage.
#define MODEL_SIMPLE_VERT_TEXT2(tc_type, extra_out, extra_set)                    \
  "\nattribute highp vec3 position;\n"                                            \
  "attribute highp " tc_type " texcoord;\n"                                       \
  "varying highp " tc_type " v_texcoord;\n" MODEL_SIMPLE_VERT_BODY(extra_out, extra_set)

// This pair serves both the base model vertex stage and the polygon vertex stage, so an edit here
// changes the immersive technique as well as the base model ones.
const char kModelSimpleVertText3[] = MODEL_SIMPLE_VERT_TEXT3("vec2", "", "");
const char kModelSimpleVertText2[] = MODEL_SIMPLE_VERT_TEXT2("vec2", "", "");
// The whole clip position is handed on, and the pixel stage divides z by w. Dividing here instead
// would give wrong depths between vertices, because z / w is linear on screen while a varying is
// interpolated with perspective correction.
const char kModelPreZVertText3[] = MODEL_SIMPLE_VERT_TEXT3("vec2", "out highp vec4 position_interp;\n",
                                                           "  position_interp = gl_Position;\n");
const char kModelPreZVertText2[] = MODEL_SIMPLE_VERT_TEXT2("vec2", "varying highp vec4 position_interp;\n",
                                                           "  position_interp = gl_Position;\n");
// A three-component coordinate carries a per-vertex opacity in z, which is interpolated across the
// triangle and multiplied into the alpha. With z at 0.5, a texel alpha of 0.8 comes out as 0.4.
const char kModelVertexAlphaVertText3[] = MODEL_SIMPLE_VERT_TEXT3("vec3", "", "");
const char kModelVertexAlphaVertText2[] = MODEL_SIMPLE_VERT_TEXT2("vec3", "", "");

// Pixel stages: the level-3 form declares FragColor; the level-2 form maps
// it to gl_FragColor and texture to texture2D.
#define MODEL_FRAG_PRELUDE3                                                       \
  "#version 300 es\n"                                                             \
  "precision highp float;\n"                                                      \
  "#define VARYING in\n"                                                          \
  "layout(location = 0) out vec4 FragColor;\n"
#define MODEL_FRAG_PRELUDE2                                                       \
  "\nprecision mediump float;\n"                                                  \
  "#define VARYING varying\n"                                                     \
  "#define FragColor gl_FragColor\n"                                              \
  "#define texture texture2D\n"

// Depth pre-pass: the depth packed into four 8-bit channels.
#define MODEL_PREZ_FRAG_BODY                                                      \
  "VARYING highp vec4 position_interp;\n" VITREL_LIT_GLSL_PACK_DEPTH              \
  "void main() {\n"                                                               \
  "  FragColor = pack_depth(position_interp.z / position_interp.w);\n"            \
  "}\n"
// The prelude has to come first in the concatenation, since it holds the #version line and defines
// VARYING and FragColor, which the body uses.
const char kModelPreZFragText3[] = MODEL_FRAG_PRELUDE3 MODEL_PREZ_FRAG_BODY;
// The usual level-2 prelude is replaced here because depth split over four 8-bit channels needs
// more digits than mediump guarantees. GL_FRAGMENT_PRECISION_HIGH is the standard macro that tells
// whether fragment highp exists. The texture define is left out, as this body samples nothing.
const char kModelPreZFragText2[] =
    "\n#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\nprecision mediump float;\n#endif\n"
    "#define VARYING varying\n#define FragColor gl_FragColor\n" MODEL_PREZ_FRAG_BODY;

// Texture x g_color at the transformed coordinate; texels with alpha at or
// below g_discardAlpha are dropped.
#define MODEL_BASE_FRAG_BODY                                                      \
  "uniform sampler2D g_texSampler;\n"                                             \
  "uniform vec4 g_color;\n"                                                       \
  "uniform mat4 g_uvMatrix;\n"                                                    \
  "uniform float g_discardAlpha;\n"                                               \
  "VARYING highp vec2 v_texcoord;\n"                                              \
  "void main() {\n"                                                               \
  "  vec4 t = texture(g_texSampler, (g_uvMatrix * vec4(v_texcoord, 1.0, 1.0)).xy);\n" \
  "  if (t.a <= g_discardAlpha) discard;\n"                                       \
  "  FragColor = t * g_color;\n"                                                  \
  "}\n"

// Tints the texture toward g_color by g_color.a.
#define MODEL_ALPHA_BLEND_MODULATE_FRAG_BODY                                      \
  "uniform sampler2D g_texSampler;\n"                                             \
  "uniform vec4 g_color;\n"                                                       \
  "VARYING highp vec2 v_texcoord;\n"                                              \
  "void main() {\n"                                                               \
  "  vec4 t = texture(g_texSampler, v_texcoord);\n"                               \
  "  vec3 rgb = (1.0 - g_color.a) * t.rgb + g_color.a * g_color.rgb;\n"           \
  "  float a = t.a;\n"                                                            \
  "  if (g_color.a > 0.01) a *= g_color.a;\n"                                     \
  "  FragColor = vec4(rgb, a);\n"                                                 \
  "}\n"

// Two textures mixed by `alpha` (or the first alone); the coordinate's third
// component scales the alpha.
#define MODEL_VERTEX_ALPHA_FRAG_BODY                                              \
  "uniform sampler2D g_texSamplerA;\n"                                            \
  "uniform sampler2D g_texSamplerB;\n"                                            \
  "uniform float alpha;\n"                                                        \
  "uniform float textureNum;\n"                                                   \
  "VARYING highp vec3 v_texcoord;\n"                                              \
  "void main() {\n"                                                               \
  "  vec4 color = texture(g_texSamplerA, v_texcoord.xy);\n"                       \
  "  if (textureNum > 1.0) color = mix(color, texture(g_texSamplerB, v_texcoord.xy), alpha);\n" \
  "  color.a *= v_texcoord.z;\n"                                                  \
  "  FragColor = color;\n"                                                        \
  "}\n"

// Two YUV frames, each through its own 64^3 look-up table (8x8 tiles of
// 64x64 in 512x512), mixed by g_mixCoeff or through an animated mask.
#define MODEL_IMMERSIVE_FRAG_BODY                                                 \
  "uniform sampler2D g_texSamplerSrcY;\n"                                         \
  "uniform sampler2D g_texSamplerSrcUV;\n"                                        \
  "uniform sampler2D g_texSamplerDestY;\n"                                        \
  "uniform sampler2D g_texSamplerDestUV;\n"                                       \
  "uniform sampler2D g_texSamplerLUTSrc;\n"                                       \
  "uniform sampler2D g_texSamplerLUTDest;\n"                                      \
  "uniform sampler2D g_texSamplerMask;\n"                                         \
  "uniform vec2 g_lutStatus;\n"                                                   \
  "uniform vec2 g_viewport;\n"                                                    \
  "uniform vec4 g_maskUV;\n"                                                      \
  "uniform float animateDir;\n"                                                   \
  "uniform vec4 g_color;\n"                                                       \
  "uniform float g_discardAlpha;\n"                                               \
  "uniform float g_mixCoeff;\n"                                                   \
  "VARYING highp vec2 v_texcoord;\n"                                              \
  "vec4 yuv_to_rgb(sampler2D y_tex, sampler2D uv_tex) {\n"                        \
  "  float y = texture(y_tex, v_texcoord).r;\n"                                   \
  "  vec2 uv = texture(uv_tex, v_texcoord).rg - 0.5;\n"                           \
  "  vec3 rgb = vec3(y + 1.57481 * uv.y, y - 0.18732 * uv.x - 0.46813 * uv.y, y + 1.8556 * uv.x);\n" \
  "  return vec4(clamp(rgb, 0.0, 1.0), 1.0);\n"                                   \
  "}\n"                                                                           \
  "vec2 lut_position(float k, vec2 rg) {\n"                                       \
  "  vec2 tile = vec2(mod(k, 8.0), floor(k / 8.0));\n"                            \
  "  return tile * 0.125 + 0.5 / 512.0 + (0.125 - 1.0 / 512.0) * rg;\n"           \
  "}\n"                                                                           \
  "vec4 apply_lut(float status, vec4 color, sampler2D table) {\n"                 \
  "  if (status <= 0.5) return color;\n"                                          \
  "  float b = color.b * 63.0;\n"                                                 \
  "  vec4 lo = texture(table, lut_position(floor(b), color.rg));\n"               \
  "  vec4 hi = texture(table, lut_position(ceil(b), color.rg));\n"                \
  "  return mix(lo, hi, fract(b));\n"                                             \
  "}\n"                                                                           \
  "void main() {\n"                                                               \
  "  vec4 color;\n"                                                               \
  "  if (g_maskUV.z <= 0.0 && g_maskUV.w <= 0.0) {\n"                             \
  "    vec4 src = yuv_to_rgb(g_texSamplerSrcY, g_texSamplerSrcUV);\n"             \
  "    color = mix(apply_lut(g_lutStatus.y, src, g_texSamplerLUTDest),\n"         \
  "                apply_lut(g_lutStatus.x, src, g_texSamplerLUTSrc), g_mixCoeff);\n" \
  "  } else if (g_maskUV.z >= 10000.0 && g_maskUV.w >= 10000.0) {\n"              \
  "    vec4 dst = yuv_to_rgb(g_texSamplerDestY, g_texSamplerDestUV);\n"           \
  "    color = mix(apply_lut(g_lutStatus.y, dst, g_texSamplerLUTDest),\n"         \
  "                apply_lut(g_lutStatus.x, dst, g_texSamplerLUTSrc), g_mixCoeff);\n" \
  "  } else {\n"                                                                  \
  "    vec4 a = apply_lut(g_lutStatus.x, yuv_to_rgb(g_texSamplerSrcY, g_texSamplerSrcUV), g_texSamplerLUTSrc);\n" \
  "    vec4 b = apply_lut(g_lutStatus.y, yuv_to_rgb(g_texSamplerDestY, g_texSamplerDestUV), g_texSamplerLUTDest);\n" \
  "    vec2 mask_uv = g_maskUV.xy + vec2(gl_FragCoord.x / g_viewport.x, gl_FragCoord.y / g_viewport.y) * g_maskUV.zw;\n" \
  "    float m = texture(g_texSamplerMask, mask_uv).r;\n"                         \
  "    if (animateDir > 0.5) m = 1.0 - m;\n"                                      \
  "    color = mix(vec4(a.rgb, 1.0), vec4(b.rgb, 1.0), m);\n"                     \
  "  }\n"                                                                         \
  "  if (color.a <= g_discardAlpha) discard;\n"                                   \
  "  FragColor = color * g_color;\n"                                              \
  "}\n"

// --- lit material blocks ------------------------------------------------------------

// Instanced model: the instance matrix (four columns) and tree scale place
// the vertex; instances with m_insAlpha below 0.01 leave the view volume.
#define MODEL_INSTANCE_VERT_MATERIAL                                              \
  "LIT_LOCATION(1) ATTRIBUTE highp vec2 m_texcoord;\n"                            \
  "LIT_LOCATION(2) ATTRIBUTE highp vec4 m_matrixRow1;\n"                          \
  "LIT_LOCATION(3) ATTRIBUTE highp vec4 m_matrixRow2;\n"                          \
  "LIT_LOCATION(4) ATTRIBUTE highp vec4 m_matrixRow3;\n"                          \
  "LIT_LOCATION(5) ATTRIBUTE highp vec4 m_matrixRow4;\n"                          \
  "LIT_LOCATION(6) ATTRIBUTE highp vec3 m_normal;\n"                              \
  "LIT_LOCATION(7) ATTRIBUTE highp float m_insAlpha;\n"                           \
  "LIT_LOCATION(8) ATTRIBUTE highp vec4 m_color;\n"                               \
  "uniform highp float m_treeScale;\n"                                            \
  "uniform highp mat4 m_transformMatrix;\n"                                       \
  "VARYING highp vec2 m_vTexcoord;\n"                                             \
  "VARYING highp float m_vInsAlpha;\n"                                            \
  "VARYING highp vec4 m_vColor;\n"                                                \
  "void m_vertex_main() {\n"                                                      \
  "  highp mat4 instance = mat4(m_matrixRow1, m_matrixRow2, m_matrixRow3, m_matrixRow4);\n" \
  "  highp mat4 scale = mat4(m_treeScale, 0.0, 0.0, 0.0, 0.0, m_treeScale, 0.0, 0.0,\n" \
  "                          0.0, 0.0, m_treeScale, 0.0, 0.0, 0.0, 0.0, 1.0);\n"  \
  "  vertex = (instance * scale * m_transformMatrix) * vec4(vertex_attrib, 1.0);\n" \
  "  normal = normalize(((instance * m_transformMatrix) * vec4(m_normal, 0.0)).xyz);\n" \
  "  m_vTexcoord = m_texcoord;\n"                                                 \
  "  m_vInsAlpha = m_insAlpha;\n"                                                 \
  "  m_vColor = m_color;\n"                                                       \
  "  position = projection_matrix * camera_inverse_matrix * world_transform * vertex;\n" \
  "  if (m_insAlpha < 0.01) position = vec4(0.0, 0.0, -2.0, 1.0);\n"              \
  "  has_position = true;\n"                                                      \
  "}\n"

// The order is texture times m_g_color, then vertex colour times m_g_vcStrength, then the look-up
// table, so the table grades the tinted colour. The vertex colour's alpha is not used; opacity is
// the texture and m_g_color alpha times the instance alpha. The emissive factor fades from white
// to its own rgb by its alpha: rgb 0.2 with alpha 0.5 gives 0.6. Emission passes through the same
// table but takes neither m_g_color nor the vertex colour.
#define MODEL_INSTANCE_FRAG_MATERIAL                                              \
  "uniform sampler2D m_g_texSampler;\n"                                           \
  "uniform sampler2D m_g_emissiveSampler;\n"                                      \
  "uniform sampler2D m_g_texSamplerLut;\n"                                        \
  "uniform vec4 m_g_color;\n"                                                     \
  "uniform mat4 m_g_uvMatrix;\n"                                                  \
  "uniform vec2 m_g_lutParam;\n"                                                  \
  "uniform float m_g_useEmissive;\n"                                              \
  "uniform vec4 m_g_emissiveFactor;\n"                                            \
  "uniform float m_g_vcStrength;\n"                                               \
  "uniform float m_g_alphaCutOff;\n"                                              \
  "VARYING highp vec2 m_vTexcoord;\n"                                             \
  "VARYING highp float m_vInsAlpha;\n"                                            \
  "VARYING highp vec4 m_vColor;\n" VITREL_LIT_GLSL_MATERIAL_LUT VITREL_LIT_GLSL_MATERIAL_BASE_UV \
  "void m_fragment_main() {\n"                                                    \
  "  vec2 base_uv = m_getBaseUv(m_vTexcoord, m_g_uvMatrix);\n"                    \
  "  vec4 color = texture2D(m_g_texSampler, base_uv) * m_g_color;\n"              \
  "  color.rgb *= m_vColor.rgb * m_g_vcStrength;\n"                               \
  "  color.rgb = m_apply_lut(color.rgb, m_g_lutParam, m_g_texSamplerLut);\n"      \
  "  albedo = color.rgb;\n"                                                       \
  "  alpha = color.a * m_vInsAlpha;\n"                                            \
  "  alpha_scissor = m_g_alphaCutOff;\n"                                          \
  "  if (m_g_useEmissive > 0.5) {\n"                                              \
  "    vec3 factor = mix(vec3(1.0), m_g_emissiveFactor.rgb, m_g_emissiveFactor.a);\n" \
  "    emission = m_apply_lut(texture2D(m_g_emissiveSampler, base_uv).rgb * factor, m_g_lutParam,\n" \
  "                           m_g_texSamplerLut);\n"                              \
  "  }\n"                                                                         \
  "}\n"

// Vertex-lit 3D object: its own three-light model on the object-space
// normal; the framework adds no light.
#define MODEL_3DOBJ_VERT_MATERIAL                                                 \
  "LIT_LOCATION(1) ATTRIBUTE highp vec3 m_normal;\n"                              \
  "LIT_LOCATION(2) ATTRIBUTE highp vec2 m_texcoord;\n"                            \
  "uniform highp mat4 m_g_mvpMatrix;\n"                                           \
  "uniform highp mat4 m_g_lightMatrix;\n"                                         \
  "uniform highp vec4 m_g_lightDir[3];\n"                                         \
  "VARYING highp vec2 m_vTexcoord;\n"                                             \
  "VARYING highp vec4 m_vDiffuse;\n"                                              \
  "void m_vertex_main() {\n"                                                      \
  "  m_vTexcoord = m_texcoord;\n"                                                 \
  "  vec4 r = vec4(max(dot(m_normal, m_g_lightDir[0].xyz), 0.0), max(dot(m_normal, m_g_lightDir[1].xyz), 0.0),\n" \
  "                max(dot(m_normal, m_g_lightDir[2].xyz), 0.0), 1.0);\n"         \
  "  vec4 diffuse = m_g_lightMatrix * r;\n"                                       \
  "  diffuse.a = 1.0;\n"                                                          \
  "  m_vDiffuse = diffuse;\n"                                                     \
  "  position = m_g_mvpMatrix * vec4(vertex_attrib, 1.0);\n"                      \
  "  has_position = true;\n"                                                      \
  "}\n"
// The vertex stage sets the diffuse alpha to 1, so opacity comes from m_g_color.a and, when
// m_g_useTexture is above 0.5, the texture alpha. Fragments below 0.01 are discarded, which also
// keeps them from writing depth in the technique that uses this material. The lighting is already
// inside m_vDiffuse, which is why the pixel text is built with LIT_UNLIT.
#define MODEL_3DOBJ_FRAG_MATERIAL                                                 \
  "uniform sampler2D m_g_texSampler;\n"                                           \
  "uniform vec4 m_g_color;\n"                                                     \
  "uniform float m_g_useTexture;\n"                                               \
  "uniform mat4 m_g_uvMatrix;\n"                                                  \
  "VARYING highp vec2 m_vTexcoord;\n"                                             \
  "VARYING highp vec4 m_vDiffuse;\n" VITREL_LIT_GLSL_MATERIAL_BASE_UV             \
  "void m_fragment_main() {\n"                                                    \
  "  vec4 color = m_vDiffuse * m_g_color;\n"                                      \
  "  if (m_g_useTexture > 0.5) color *= texture2D(m_g_texSampler, m_getBaseUv(m_vTexcoord, m_g_uvMatrix));\n" \
  "  albedo = color.rgb;\n"                                                       \
  "  alpha = color.a;\n"                                                          \
  "  if (alpha < 0.01) discard;\n"                                                \
  "}\n"

// Vertex-colour models.
#define MODEL_VER_COLOR_VERT_ATTRIBUTES                                           \
  "LIT_LOCATION(1) ATTRIBUTE highp vec3 m_normal;\n"                              \
  "LIT_LOCATION(2) ATTRIBUTE highp vec4 m_color;\n"                               \
  "VARYING highp vec4 m_vColor;\n"
#define MODEL_VER_COLOR_F_VERT_MATERIAL                                           \
  MODEL_VER_COLOR_VERT_ATTRIBUTES                                                 \
  "uniform highp float m_g_strength;\n"                                           \
  "void m_vertex_main() {\n"                                                      \
  "  normal = m_normal;\n"                                                        \
  "  m_vColor = vec4(m_color.rgb * m_g_strength, m_color.a);\n"                   \
  "}\n"
// The colour goes through unscaled because the L pixel material applies m_g_strength itself.
// Scaling here as well would apply the strength twice.
#define MODEL_VER_COLOR_L_VERT_MATERIAL                                           \
  MODEL_VER_COLOR_VERT_ATTRIBUTES                                                 \
  "void m_vertex_main() {\n"                                                      \
  "  normal = m_normal;\n"                                                        \
  "  m_vColor = m_color;\n"                                                       \
  "}\n"
// The strength is already contained in m_vColor, so the pixel stage needs only the table
// parameters. Opacity is the interpolated vertex alpha, in contrast to the L material.
#define MODEL_VER_COLOR_F_FRAG_MATERIAL                                           \
  "uniform sampler2D m_g_texSamplerLut;\n"                                        \
  "uniform vec2 m_g_lutParam;\n"                                                  \
  "VARYING highp vec4 m_vColor;\n" VITREL_LIT_GLSL_MATERIAL_LUT                   \
  "void m_fragment_main() {\n"                                                    \
  "  albedo = m_apply_lut(m_vColor.rgb, m_g_lutParam, m_g_texSamplerLut);\n"      \
  "  alpha = m_vColor.a;\n"                                                       \
  "}\n"
// Opacity comes from the m_g_alpha uniform, and the interpolated vertex alpha is ignored, so
// per-vertex transparency has no effect in this variant. The bloom colour is written to emission
// as one flat rgb value for the whole draw, graded by the same table as the albedo; its alpha is
// not read.
#define MODEL_VER_COLOR_L_FRAG_MATERIAL                                           \
  "uniform sampler2D m_g_texSamplerLut;\n"                                        \
  "uniform float m_g_strength;\n"                                                 \
  "uniform float m_g_alpha;\n"                                                    \
  "uniform float m_g_useBloom;\n"                                                 \
  "uniform vec4 m_g_bloomColor;\n"                                                \
  "uniform vec2 m_g_lutParam;\n"                                                  \
  "VARYING highp vec4 m_vColor;\n" VITREL_LIT_GLSL_MATERIAL_LUT                   \
  "void m_fragment_main() {\n"                                                    \
  "  albedo = m_apply_lut(m_vColor.rgb * m_g_strength, m_g_lutParam, m_g_texSamplerLut);\n" \
  "  alpha = m_g_alpha;\n"                                                        \
  "  if (m_g_useBloom > 0.5) emission = m_apply_lut(m_g_bloomColor.rgb, m_g_lutParam, m_g_texSamplerLut);\n" \
  "}\n"

// Option defines of the lit stages.
#define MODEL_FADE "#define LIT_FADE_AWAY\n"
// The trailing newline in each of these defines matters. Adjacent literals are joined with nothing
// between them, and a preprocessor directive runs to the end of its line, so without the newline
// the next define would become part of this one.
#define MODEL_VS "#define LIT_PASS_LIGHTVS\n"
// Used for the L vertex-colour texts, while both instanced pairs take MODEL_VS. The define has to
// agree with the kLitPass constant given to the stage pair further down.
#define MODEL_PS "#define LIT_PASS_LIGHTPS\n"

// The arguments are the name prefix, the vertex defines and material, then the pixel defines and
// material. LIT_ALPHA_SCISSOR is given to the pixel side only, where m_fragment_main sets
// alpha_scissor from m_g_alphaCutOff. The macro makes the names with VertText and FragText endings
// that the stage rows refer to, so a changed prefix has to be changed there too.
VITREL_LIT_F_PAIR_TEXTS(kModelInstanceF, MODEL_FADE MODEL_VS, MODEL_INSTANCE_VERT_MATERIAL, MODEL_FADE MODEL_VS "#define LIT_ALPHA_SCISSOR\n", MODEL_INSTANCE_FRAG_MATERIAL)
VITREL_LIT_L_PAIR_TEXTS(kModelInstanceL, MODEL_FADE MODEL_VS, MODEL_INSTANCE_VERT_MATERIAL, MODEL_FADE MODEL_VS "#define LIT_ALPHA_SCISSOR\n", MODEL_INSTANCE_FRAG_MATERIAL)

VITREL_LIT_F_PAIR_TEXTS(k3DObj, MODEL_FADE, MODEL_3DOBJ_VERT_MATERIAL, MODEL_FADE "#define LIT_UNLIT\n", MODEL_3DOBJ_FRAG_MATERIAL)

VITREL_LIT_F_PAIR_TEXTS(kVerColorF, MODEL_FADE, MODEL_VER_COLOR_F_VERT_MATERIAL, MODEL_FADE, MODEL_VER_COLOR_F_FRAG_MATERIAL)
VITREL_LIT_L_PAIR_TEXTS(kVerColorL, MODEL_FADE MODEL_PS, MODEL_VER_COLOR_L_VERT_MATERIAL, MODEL_FADE MODEL_PS, MODEL_VER_COLOR_L_FRAG_MATERIAL)

// --- stage data ---------------------------------------------------------------------

constexpr auto kModelVertexAlphaAttributes = AttributesInOrder({
    kPositionRow, AttributeVec3("texcoord", kAttributeUsageTexcoord)
});

// Both tables are read by the same tile arithmetic. Blue 0.5 gives 31.5, so slices 31 (column 7,
// row 3) and 32 (column 0, row 4) are read and mixed half and half. Red and green stay half a
// texel inside the 64-texel tile: for slice 31, u runs from 0.875 + 0.5/512 to 1.0 - 0.5/512.
// Without that inset, linear filtering would pull in colours from the neighbouring tile.
const GeneratedTextureSlot kModelImmersiveTextures[] = {
    {"g_texSamplerSrcY", 0},  {"g_texSamplerSrcUV", 1},  {"g_texSamplerDestY", 2}, {"g_texSamplerDestUV", 3},
    {"g_texSamplerLUTSrc", 4}, {"g_texSamplerLUTDest", 5}, {"g_texSamplerMask", 6},
};
// g_maskUV.zw also selects the mode. Both at or below 0 shows the source frame only, both at or
// above 10000 the destination frame only, and anything else blends the two through the mask. In
// the mask case xy is an offset and zw a scale on the screen fraction: x 540 of a 1080 wide
// viewport with offset 0.25 and scale 0.5 samples u at 0.5. g_mixCoeff plays no part there, and
// animateDir above 0.5 inverts the mask.
constexpr auto kModelImmersiveMembers = LayOutStd140({
    UniformVec2("g_lutStatus"), UniformVec2("g_viewport"), UniformVec4("g_maskUV"), UniformFloat("animateDir"),
    UniformVec4("g_color"), UniformFloat("g_discardAlpha"), UniformFloat("g_mixCoeff")
});
// Shared by the base model and the alpha-blend-modulate pixel stages, which both name their
// sampler g_texSampler.
const GeneratedTextureSlot kModelTexSampler[] = {{"g_texSampler", 0}};
// g_discardAlpha is compared with the texture alpha before g_color is applied, so fading an object
// through g_color.a never causes a discard. At 0 only fully transparent texels are dropped, and a
// negative value keeps them all. Under std140 the members fall at bytes 0, 16 and 80.
constexpr auto kModelBaseFragMembers = LayOutStd140({
    UniformVec4("g_color"), UniformMat4("g_uvMatrix"), UniformFloat("g_discardAlpha")
});
// The second texture is sampled only when textureNum is above 1. With a single texture, slot 1
// doesn't influence the result and neither does the alpha uniform.
const GeneratedTextureSlot kModelVertexAlphaTextures[] = {{"g_texSamplerA", 0}, {"g_texSamplerB", 1}};
// The alpha uniform is the mix weight between the textures, not an opacity: 0 gives texture A and
// 1 gives texture B. Opacity comes from the mixed texel and the third coordinate component.
constexpr auto kModelVertexAlphaMembers = LayOutStd140({UniformFloat("alpha"), UniformFloat("textureNum")});

// The rows follow LIT_LOCATION 1 to 8 of the vertex material, after the position row, so inserting
// or moving one means renumbering the GLSL. Despite their names, the four m_matrixRow attributes
// are passed to mat4() as columns, which puts the instance translation in m_matrixRow4.xyz. A
// matrix stored by rows would have to be transposed before upload.
constexpr auto kModelInstanceAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec2("m_texcoord", kAttributeUsageTexcoord),
    AttributeVec4("m_matrixRow1", kAttributeUsageTexcoord), AttributeVec4("m_matrixRow2", kAttributeUsageTexcoord),
    AttributeVec4("m_matrixRow3", kAttributeUsageTexcoord), AttributeVec4("m_matrixRow4", kAttributeUsageTexcoord),
    AttributeVec3("m_normal", kAttributeUsageNormal), AttributeFloat("m_insAlpha", kAttributeUsageTexcoord),
    AttributeVec4("m_color", kAttributeUsageColor)
});
// m_transformMatrix acts first, then the scale, then the instance matrix. With m_treeScale at 2, a
// vertex that the transform puts at (1, 0, 0) moves to (2, 0, 0) before the instance places it, so
// the transform's own translation is scaled too. The normal leaves the scale out, since a uniform
// positive scale doesn't turn it, and uses w = 0 to ignore translation. A mat4 aligns to 16 bytes
// in std140, so 12 bytes of padding follow the float.
constexpr auto kModelInstanceVertMembers = LayOutStd140({
    UniformFloat("m_treeScale"), UniformMat4("m_transformMatrix")
});
// Slot 1 is sampled only when m_g_useEmissive is above 0.5. Slot 2 holds the one look-up table
// that grades both albedo and emission.
const GeneratedTextureSlot kModelInstanceTextures[] = {
    {"m_g_texSampler", 0}, {"m_g_emissiveSampler", 1}, {"m_g_texSamplerLut", 2}};
// The order decides the std140 offsets: m_g_lutParam at 80 and m_g_useEmissive at 88 share a
// 16-byte row, and m_g_emissiveFactor starts the next one at 96. Swapping members moves everything
// after them, so any code that fills the block by offset has to follow.
constexpr auto kModelInstanceFragMembers = LayOutStd140({
    UniformVec4("m_g_color"), UniformMat4("m_g_uvMatrix"), UniformVec2("m_g_lutParam"),
    UniformFloat("m_g_useEmissive"), UniformVec4("m_g_emissiveFactor"), UniformFloat("m_g_vcStrength"),
    UniformFloat("m_g_alphaCutOff")
});

// The normal comes before the texture coordinate here, the reverse of the instanced model, to
// match LIT_LOCATION 1 and 2 in this vertex material.
constexpr auto kModel3DObjAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec3("m_normal", kAttributeUsageNormal),
    AttributeVec2("m_texcoord", kAttributeUsageTexcoord)
});
// Each light direction is dotted with the raw object-space normal, so the directions must be given
// in object space and point from the surface to the light. The three clamped results and a
// constant 1 multiply m_g_lightMatrix, making its first three columns the light colours and the
// fourth an ambient term. Results (0.5, 0, 0, 1) give half of column one plus column four. The
// std140 array stride is 16 bytes, so the directions fill bytes 128 to 176.
constexpr auto kModel3DObjVertMembers = LayOutStd140({
    UniformMat4("m_g_mvpMatrix"), UniformMat4("m_g_lightMatrix"), UniformVec4("m_g_lightDir", 3)
});
// The sampler is read only when m_g_useTexture is above 0.5; otherwise the object shows its lit
// m_g_color alone.
const GeneratedTextureSlot kModel3DObjTextures[] = {{"m_g_texSampler", 0}};
// In std140 the lone float at byte 16 is followed by 12 bytes of padding, because m_g_uvMatrix has
// to start on a 16-byte boundary, at 32.
constexpr auto kModel3DObjFragMembers = LayOutStd140({
    UniformVec4("m_g_color"), UniformFloat("m_g_useTexture"), UniformMat4("m_g_uvMatrix")
});

// Used by both vertex-colour variants, whose vertex materials share one attribute block. There is
// no texture coordinate, because the only texture these models read is the look-up table, which is
// addressed by colour.
constexpr auto kModelVerColorAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec3("m_normal", kAttributeUsageNormal),
    AttributeVec4("m_color", kAttributeUsageColor)
});
// m_g_strength belongs to the vertex block in the F variant and to the pixel block in the L
// variant. Code that sets it has to follow the stage that declares it.
constexpr auto kModelVerColorFVertMembers = LayOutStd140({UniformFloat("m_g_strength")});
// The table sits in slot 0 here but in slot 2 for instanced models, which have two material
// textures ahead of it.
const GeneratedTextureSlot kModelLutTextures[] = {{"m_g_texSamplerLut", 0}};
constexpr auto kModelVerColorFFragMembers = LayOutStd140({UniformVec2("m_g_lutParam")});
// Strength, alpha and the bloom switch pack into bytes 0 to 12, and the vec4 bloom colour then
// starts at 16, with m_g_lutParam at 32.
constexpr auto kModelVerColorLFragMembers = LayOutStd140({
    UniformFloat("m_g_strength"), UniformFloat("m_g_alpha"), UniformFloat("m_g_useBloom"),
    UniformVec4("m_g_bloomColor"), UniformVec2("m_g_lutParam")
});

// When only one frame is shown, both tables grade that frame and g_mixCoeff blends the two
// results: 0 gives the destination table's result and 1 the source table's. A table is skipped
// when its g_lutStatus component is 0.5 or less, x for the source table and y for the destination.
// The masked case forces alpha to 1, so there the discard acts only if g_discardAlpha is 1 or
// more.
RENDERER_PIXEL_STAGE_ROW(kModelImmersiveFrag, "IMMERSIVE_MULTI_STYLE_FRAG", 28, OwnTextures(kModelImmersiveTextures), kModelImmersiveMembers, STAGE_TEXTS(MODEL_FRAG_PRELUDE2, MODEL_FRAG_PRELUDE3, MODEL_IMMERSIVE_FRAG_BODY))
constexpr GeneratedStageDesc kModelBaseVert = GeneratedVertexStage(RENDERER_STAGE_NAMES("BASE_MODEL_VERT"), 28, kPositionTexcoordAttributes, kMvpMatrixParams, kGeneratedNoParams, kModelSimpleVertText2, kModelSimpleVertText3);
RENDERER_PIXEL_STAGE_ROW(kModelAlphaBlendModulateFrag, "ALPHABLENDMODULATE_FRAG", 28, OwnTextures(kModelTexSampler), kColorParams, STAGE_TEXTS(MODEL_FRAG_PRELUDE2, MODEL_FRAG_PRELUDE3, MODEL_ALPHA_BLEND_MODULATE_FRAG_BODY))
RENDERER_PIXEL_STAGE_ROW(kModelBaseFrag, "BASE_MODEL_FRAG", 28, OwnTextures(kModelTexSampler), kModelBaseFragMembers, STAGE_TEXTS(MODEL_FRAG_PRELUDE2, MODEL_FRAG_PRELUDE3, MODEL_BASE_FRAG_BODY))
constexpr GeneratedStageDesc kModelBasePreZVert = GeneratedVertexStage(RENDERER_STAGE_NAMES("BASE_MODEL_VERT_PASSPREZ"), 44, kPositionTexcoordAttributes, kMvpMatrixParams, kGeneratedNoParams, kModelPreZVertText2, kModelPreZVertText3);
// The stage has no textures and no parameters, as its whole input is the interpolated clip
// position from the matching vertex stage.
constexpr GeneratedStageDesc kModelBasePreZFrag = GeneratedPixelStage(RENDERER_STAGE_NAMES("BASE_MODEL_FRAG_PASSPREZ"), 36, kGeneratedNoTextures, kGeneratedNoTextures, kGeneratedNoParams, kGeneratedNoParams, kModelPreZFragText2, kModelPreZFragText3);
// After the leading number the braces hold attributes, vertex members, textures and pixel members,
// then the vertex texts and the pixel texts, level 2 before level 3. The texts are all character
// arrays, so a swapped pair would still compile as C++ and show up only when the shader is built.
constexpr StagePair kModelInstanceF = StagePairOf(LIT_STAGE_PAIR_NAMES("BASE_INSTANCE_MODEL", "F_FAKE_EFFECT_WITH_FADE_AWAY_PASSLIGHTVS"), kLitPassFakeVSFade, {108, kModelInstanceAttributes, kModelInstanceVertMembers, OwnTextures(kModelInstanceTextures), kModelInstanceFragMembers, kModelInstanceFVertText2, kModelInstanceFVertText3, kModelInstanceFFragText2, kModelInstanceFFragText3});
// The attribute, member and texture tables are the same as for the F pair, because both compile
// the same two material strings and differ only in the framework text around them. A new material
// uniform therefore has to suit both variants.
constexpr StagePair kModelInstanceL = StagePairOf(LIT_STAGE_PAIR_NAMES("BASE_INSTANCE_MODEL_LIGHT", "L_DEFAULT_EFFECT_WITH_FADE_AWAY_PASSLIGHTVS"), kLitPassVSFade, {136, kModelInstanceAttributes, kModelInstanceVertMembers, OwnTextures(kModelInstanceTextures), kModelInstanceFragMembers, STAGE_PAIR_TEXTS3(kModelInstanceLVert, kModelInstanceLFrag)});
// The stage takes its own members and the framework's fade parameters as two separate sets. The
// vertex material computes the final position from m_g_mvpMatrix and sets has_position, so the
// framework doesn't have to derive it from its own matrices.
constexpr GeneratedStageDesc kModel3DObjVert = GeneratedVertexStage(RENDERER_STAGE_NAMES("VC3DOBJ_VERT_F_FAKE_EFFECT_FADE_AWAY_UNLIT_PASSLIGHTPS"), 104, kModel3DObjAttributes, kModel3DObjVertMembers, kLitFVertParamsFade, k3DObjVertText2, k3DObjVertText3);
// This stage lists its own uniforms first and the framework's after them, in the same order as the
// vertex stage. The two descriptors are built separately instead of through StagePairOf, and the
// technique further down points to each of them.
constexpr GeneratedStageDesc kModel3DObjFrag = GeneratedPixelStage(RENDERER_STAGE_NAMES("VC3DOBJ_FRAG_F_FAKE_EFFECT_FADE_AWAY_UNLIT_PASSLIGHTPS"), 88, OwnTextures(kModel3DObjTextures), kGeneratedNoTextures, kModel3DObjFragMembers, kLitFFragParamsFade, k3DObjFragText2, k3DObjFragText3);
// The vertex side passes a member table here because the F material scales the colour by
// m_g_strength per vertex.
constexpr StagePair kModelVerColorF = StagePairOf(LIT_STAGE_PAIR_NAMES("VER_COLOR_FLIGHT", "F_FAKE_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS"), kLitPassFakeFade, {80, kModelVerColorAttributes, kModelVerColorFVertMembers, OwnTextures(kModelLutTextures), kModelVerColorFFragMembers, kVerColorFVertText2, kVerColorFVertText3, kVerColorFFragText2, kVerColorFFragText3});
// The vertex side passes kGeneratedNoParams because the L vertex material declares no uniforms of
// its own; strength is applied in the pixel stage.
constexpr StagePair kModelVerColorL = StagePairOf(LIT_STAGE_PAIR_NAMES("VER_COLOR_LIGHT", "L_DEFAULT_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS"), kLitPassPSFade, {108, kModelVerColorAttributes, kGeneratedNoParams, OwnTextures(kModelLutTextures), kModelVerColorLFragMembers, STAGE_PAIR_TEXTS3(kVerColorLVert, kVerColorLFrag)});
// Needs its own attribute table, as the shared position and texture coordinate layout used by the
// other simple stages goes with a vec2 coordinate and this shader reads a vec3.
RENDERER_VERTEX_STAGE_ROW(kModelVertexAlphaVert, "VERTEXALPHA_VERT", 32, kModelVertexAlphaAttributes, kMvpMatrixParams, kModelVertexAlphaVertText2, kModelVertexAlphaVertText3)
RENDERER_PIXEL_STAGE_ROW(kModelVertexAlphaFrag, "VERTEXALPHA_FRAG", 32, OwnTextures(kModelVertexAlphaTextures), kModelVertexAlphaMembers, STAGE_TEXTS(MODEL_FRAG_PRELUDE2, MODEL_FRAG_PRELUDE3, MODEL_VERTEX_ALPHA_FRAG_BODY))

}  // namespace

// Same texts, attributes and matrix parameters as kModelBaseVert, but under its own stage name and
// outside the anonymous namespace. A constexpr variable at namespace scope still has internal
// linkage unless an extern declaration comes before it, so sharing it or the techniques below with
// other sources depends on such a declaration being included first.
constexpr GeneratedStageDesc kModelPolygonVertStage = GeneratedVertexStage(RENDERER_STAGE_NAMES("POLYGON_VERT"), 28, kPositionTexcoordAttributes, kMvpMatrixParams, kGeneratedNoParams, kModelSimpleVertText2, kModelSimpleVertText3);

// name, vertex, pixel, feature mask, sampler preset, blend preset,
// depth-stencil preset, rasterizer preset.
constexpr RendererTechniqueDesc kImmersiveMultiStyleTechnique = PresetTechnique("IMMERSIVE_MULTI_STYLE", &kModelPolygonVertStage, &kModelImmersiveFrag, 0, kSamplerPresetMipmapRepeat, kBlendPresetAlpha, -1, -1);
// This is the one technique here that asks for depth and rasterizer presets: it tests
// less-or-equal, writes depth and culls back faces. Triangles therefore have to be wound
// consistently, or parts of the object disappear.
constexpr RendererTechniqueDesc k3DObjPassLightPSTechnique = PresetTechnique("TECH_3DOBJ_PASSLIGHTPS", &kModel3DObjVert, &kModel3DObjFrag, kLitFeaturesFakePSFade, kSamplerPresetMipmapRepeat, -1, kDepthPresetLessEqualWrite, kRasterizerPresetCullBack);
// The alpha blend preset is what lets the opacity computed from g_color.a and the texture show
// what lies behind the model.
constexpr RendererTechniqueDesc kAlphaBlendModulateTechnique = PresetTechnique("TECH_ALPHA_BLEND_MODULATE", &kModelBaseVert, &kModelAlphaBlendModulateFrag, 0, kSamplerPresetMipmapRepeat, kBlendPresetAlpha, -1, -1);
// No blend preset is named, so cut-out shapes come from the discard against g_discardAlpha.
// Clamped sampling means that coordinates which g_uvMatrix moves outside 0 to 1 repeat the edge
// texels instead of tiling.
constexpr RendererTechniqueDesc kBaseModelRenderTechnique = PresetTechnique("TECH_BASE_MODEL_RENDER", &kModelBaseVert, &kModelBaseFrag, 0, kSamplerPresetLinearClamp, -1, -1, -1);
// The sampler column is -1 because neither stage samples a texture. The vertex stage computes
// gl_Position with the same expression and matrix as the base technique, so both passes place the
// geometry alike.
constexpr RendererTechniqueDesc kBaseModelRenderPassPreZTechnique = PresetTechnique("TECH_BASE_MODEL_RENDER_PASSPREZ", &kModelBasePreZVert, &kModelBasePreZFrag, 0, -1, -1, -1, -1);
// No feature mask is passed, unlike in the PresetTechnique rows; the pass choice is made where the
// pair is built, with kLitPassFakeVSFade.
constexpr RendererTechniqueDesc kBaseModelInstancePassLightVSTechnique = PairTechnique("TECH_BASE_MODEL_INSTANCE_PASSLIGHTVS", kModelInstanceF, kSamplerPresetLinearClamp, kPresetNone, kPresetNone, kPresetNone);
// Uses the same sampler preset as the F technique and differs only in its name and stage pair, so
// switching between the two leaves the material inputs unchanged.
constexpr RendererTechniqueDesc kBaseModelInstanceLightPassLightVSTechnique = PairTechnique("TECH_BASE_MODEL_INSTANCE_LIGHT_PASSLIGHTVS", kModelInstanceL, kSamplerPresetLinearClamp, kPresetNone, kPresetNone, kPresetNone);
// Fragment opacity follows the mesh's vertex alpha in this technique, and no blend preset is named
// with it.
constexpr RendererTechniqueDesc kVerColorFLightPassLightPSTechnique = PairTechnique("TECH_VER_COLOR_FLIGHT_PASSLIGHTPS", kModelVerColorF, kSamplerPresetMipmapRepeat, kPresetNone, kPresetNone, kPresetNone);
// Fragment opacity follows the m_g_alpha uniform here, so a mesh that relies on its vertex alpha
// looks different from the F technique.
constexpr RendererTechniqueDesc kVerColorLightPassLightPSTechnique = PairTechnique("TECH_VER_COLOR_LIGHT_PASSLIGHTPS", kModelVerColorL, kSamplerPresetMipmapRepeat, kPresetNone, kPresetNone, kPresetNone);
// The vertex and pixel stages must stay together: both declare v_texcoord as a vec3, and pairing
// either with a vec2 stage from the other simple techniques would fail at program link.
constexpr RendererTechniqueDesc kVertexAlphaTechnique = PresetTechnique("TECH_VERTEX_ALPHA", &kModelVertexAlphaVert, &kModelVertexAlphaFrag, 0, kSamplerPresetLinearClamp, -1, -1, -1);
// clang-format on

}  // namespace vitrel
