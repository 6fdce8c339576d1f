/*
 * Builds the GLSL texts and the constant descriptions of eight techniques for cards, blurred glass
 * and labels, and hands them out as one table. Shader bodies are string macros. The stage tables
 * list the uniforms, attributes and texture slots those bodies declare, a StagePair joins both for
 * a vertex and a pixel stage, and CardLabelTechnique adds the sampler and blend presets. The last
 * table pairs each description with the address of its id, and the library class passes that table
 * on. Names, locations and types are written once in the GLSL text and again in the stage tables,
 * so a change to one needs the same change in the other.
 */
#include "techniques/card_label_technique_library.h"

#include "render/system/render_manager.h"
#include "render/system/technique_id_table.h"
#include "techniques/effect_glsl_dialect.h"
#include "techniques/technique_builder.h"
#include "techniques/technique_records.h"
#include "techniques/text_vertex_layouts.h"

namespace vitrel {

// --- ids --------------------------------------------------------------------------------

namespace {
// The eight ids, drawn in table order by this unit's static initialiser.
const TechniqueIdTable<kCardLabelTechniqueCount> kCardLabelIds = AllocTechniqueIds<kCardLabelTechniqueCount>();
}  // namespace

namespace card_label_tech {

// Within one unit, namespace-scope variables that need run-time initialisation are set in order of
// definition, so kCardLabelIds has to stay above these lines. Code in another unit that reads an
// id during its own static initialisation may run first and see zero. The extern keyword with an
// initialiser still defines the variable, and gives the const external linkage, which the header's
// users need to link against it.
extern const uint64_t TECH_CARD_SHAPE = kCardLabelIds.ids[0];
extern const uint64_t TECH_CARD_IMAGE = kCardLabelIds.ids[1];
extern const uint64_t TECH_CARD_IMAGE_BATCH = kCardLabelIds.ids[2];
extern const uint64_t TECH_CARD_GLASS_BLUR = kCardLabelIds.ids[3];
extern const uint64_t TECH_CARD_GLASS_BLUR_SCREEN = kCardLabelIds.ids[4];
// Index 5 is the mixed icon batch and index 6 the plain glyph technique, the reverse of the order
// in which their shader sections appear below. The index follows the rows of kClTable, not the
// order of the shader texts.
extern const uint64_t TECH_SDF_CHAR_WITH_ICON = kCardLabelIds.ids[5];
extern const uint64_t TECH_SDF_CHAR = kCardLabelIds.ids[6];
// Index 7 is the last one that a count of eight allows. A further technique needs a higher
// kCardLabelTechniqueCount, an id here and a row in kClTable, all three together.
extern const uint64_t TECH_NEWLABELBATCH = kCardLabelIds.ids[7];

}  // namespace card_label_tech

// clang-format off
namespace {

// Stage tags, one per technique (both stages carry it).
constexpr int32_t kClCardShapeTag = 44;
// The same value as kClGlassBlurTag, just as 44 serves both the card shape and the colour texture
// stages. A tag therefore does not identify a technique by itself and cannot serve as a lookup key
// among these eight.
constexpr int32_t kClCardImageTag = 28;
constexpr int32_t kClCardImageBatchTag = 52;
// Carried by both blur pairs, the directional pass and the screen copy, so changing it changes
// four stages at once.
constexpr int32_t kClGlassBlurTag = 28;
constexpr int32_t kClSdfCharWithIconTag = 88;
constexpr int32_t kClSdfCharTag = 72;
constexpr int32_t kClColorTextureTag = 44;

// --- the two dialects -------------------------------------------------------------------
// Those of techniques/effect_glsl_dialect.h. Pixel stages compute and sample
// in high precision where the device has it (FX_FRAG*_HIGH): a sampler's
// default (low) precision would move an exact distance of 0.05 below the
// glyph's discard threshold.

// A divisor kept away from zero with its sign (zero counts as positive), so
// a degenerate rectangle or font size gives large but finite values.
#define CL_GLSL_NONZERO                                                          \
  "float cl_nonzero(float d) { return d < 0.0 ? min(d, -1e-6) : max(d, 1e-6); }\n"

// The card gradient factor of colour mode m over rectangle r = (x, y,
// width, height) at point p; 1 selects the "from" colour. The modes are
// thresholds tested from the highest: >= 3.99 right to left, >= 2.99 left
// to right, >= 1.99 top to bottom, >= 0.99 bottom to top, else flat.
#define CL_GLSL_GRADIENT_FACTOR                                                  \
  CL_GLSL_NONZERO                                                                \
  "float cl_gradient_factor(float m, vec4 r, vec2 p) {\n"                        \
  "  float f = 1.0;\n"                                                           \
  "  if (m >= 3.99) f = (r.x + r.z - p.x) / cl_nonzero(r.z);\n"                  \
  "  else if (m >= 2.99) f = (p.x - r.x) / cl_nonzero(r.z);\n"                   \
  "  else if (m >= 1.99) f = (r.y + r.w - p.y) / cl_nonzero(r.w);\n"             \
  "  else if (m >= 0.99) f = (p.y - r.y) / cl_nonzero(r.w);\n"                   \
  "  return clamp(f, 0.0, 1.0);\n"                                               \
  "}\n"

// The glyph blend of the two signed-distance techniques: halo alpha ah and
// colour h, fill alpha af and colour c (both premultiplied); the halo is
// drawn where its alpha exceeds 0.001.
#define CL_GLSL_GLYPH_BLEND                                                      \
  "vec4 cl_glyph_blend(vec4 h, float ah, vec4 c, float af) {\n"                  \
  "  if (ah > 0.001) return (h * (1.0 - af) + c * af) * (ah + af * (1.0 - ah));\n" \
  "  return c * af;\n"                                                           \
  "}\n"

// --- TECH_CARD_SHAPE --------------------------------------------------------------------
// Gradient colour per vertex; texture coordinates above 5 in both
// components mark interior fill, anything else is a stroke whose alpha
// falls off across u and along v, discarded below aa.y.

#define CL_CARD_SHAPE_VERT_BODY                                                  \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "uniform highp vec4 u_rect;\n"                                                 \
  "uniform mediump vec4 u_colorFrom;\n"                                          \
  "uniform mediump vec4 u_colorTo;\n"                                            \
  "uniform highp float u_colorMode;\n"                                           \
  "VARYING highp vec2 v_texcoord;\n"                                             \
  "VARYING mediump vec4 v_color;\n"                                              \
  CL_GLSL_GRADIENT_FACTOR                                                        \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  v_texcoord = texcoord;\n"                                                   \
  "  float f = cl_gradient_factor(u_colorMode, u_rect, position.xy);\n"          \
  "  v_color = mix(u_colorTo, u_colorFrom, f);\n"                                \
  "}\n"
// For a stroke, the first factor is 0 at u = 0 and u = 1 and peaks at u = 0.5, and aa.x sets how
// steeply it rises. With aa.x = 4, u = 0.1 and v = 0.5 it is (1 - 0.8) * 4 = 0.8, times 0.5 gives
// s = 0.4, which scales the gradient's alpha. The fill marker is an interpolated coordinate, so a
// triangle should have it on all three corners or on none: a mix would switch from fill to stroke
// part way across. Finally param.y is added to the colour and param.x scales the alpha, for fill
// and stroke alike.
#define CL_CARD_SHAPE_FRAG_BODY                                                  \
  "uniform vec2 param;\n"                                                        \
  "uniform vec2 aa;\n"                                                           \
  "VARYING highp vec2 v_texcoord;\n"                                             \
  "VARYING mediump vec4 v_color;\n"                                              \
  "void main() {\n"                                                              \
  "  vec4 c = v_color;\n"                                                        \
  "  if (!(v_texcoord.x > 5.0 && v_texcoord.y > 5.0)) {\n"                       \
  "    float s = min(1.0, (1.0 - abs(2.0 * v_texcoord.x - 1.0)) * aa.x) * min(1.0, v_texcoord.y);\n" \
  "    if (s < aa.y) discard;\n"                                                 \
  "    c = vec4(1.0, 1.0, 1.0, s) * c;\n"                                        \
  "  }\n"                                                                        \
  "  FragColor = vec4(c.rgb + param.y, c.a * param.x);\n"                        \
  "}\n"

// --- TECH_CARD_IMAGE --------------------------------------------------------------------
// The card video vertex stage (clip position and texture coordinate) under
// the card image pixel stage: tinted toward u_color keeping the image's
// alpha, or modulated by it; optionally discarded below an alpha.

#define CL_CARD_IMAGE_FRAG_BODY                                                  \
  "uniform sampler2D g_texSampler;\n"                                            \
  "uniform vec4 u_color;\n"                                                      \
  "uniform float g_blendMode;\n"                                                 \
  "uniform float g_blendAlpha;\n"                                                \
  "uniform int u_isDiscard;\n"                                                   \
  "uniform float u_discardAlpha;\n"                                              \
  "VARYING highp vec2 v_texcoord;\n"                                             \
  "void main() {\n"                                                              \
  "  vec4 t = texture2D(g_texSampler, v_texcoord);\n"                            \
  "  if (u_isDiscard != 0 && t.a < u_discardAlpha) discard;\n"                   \
  "  if (g_blendMode > 0.5) {\n"                                                 \
  "    FragColor = vec4(mix(t.rgb, u_color.rgb, u_color.a), t.a * g_blendAlpha);\n" \
  "  } else {\n"                                                                 \
  "    FragColor = t * clamp(u_color, 0.0, 1.0);\n"                              \
  "  }\n"                                                                        \
  "}\n"

// --- TECH_CARD_IMAGE_BATCH --------------------------------------------------------------
// Positions already in clip space; colour, blend mode and blend alpha per
// vertex; a result alpha below 0.05 is discarded.

#define CL_CARD_IMAGE_BATCH_VERT_BODY                                            \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                          \
  "ATTRIBUTE(2) mediump vec4 color;\n"                                           \
  "ATTRIBUTE(3) mediump float blendMode;\n"                                      \
  "ATTRIBUTE(4) mediump float blenAlpha;\n"                                      \
  "VARYING highp vec2 v_texcoord;\n"                                             \
  "VARYING mediump vec4 v_color;\n"                                              \
  "VARYING mediump float v_blendMode;\n"                                         \
  "VARYING mediump float v_blendAlpha;\n"                                        \
  "void main() {\n"                                                              \
  "  gl_Position = vec4(position, 1.0);\n"                                       \
  "  v_texcoord = texcoord;\n"                                                   \
  "  v_color = color;\n"                                                         \
  "  v_blendMode = blendMode;\n"                                                 \
  "  v_blendAlpha = blenAlpha;\n"                                                \
  "}\n"
// v_blendMode arrives interpolated and is compared with 0.5, so the vertices of one primitive must
// agree on it, or the formula changes inside the shape. The discard looks at the finished alpha
// and not at the texel's: a texel alpha of 0.08 with a blend alpha of 0.5 gives 0.04 and is
// dropped. The modulating branch takes the vertex colour as it comes, while the single-image stage
// first clamps its colour to 0..1.
#define CL_CARD_IMAGE_BATCH_FRAG_BODY                                            \
  "uniform sampler2D g_texSampler;\n"                                            \
  "VARYING highp vec2 v_texcoord;\n"                                             \
  "VARYING mediump vec4 v_color;\n"                                              \
  "VARYING mediump float v_blendMode;\n"                                         \
  "VARYING mediump float v_blendAlpha;\n"                                        \
  "void main() {\n"                                                              \
  "  vec4 t = texture2D(g_texSampler, v_texcoord);\n"                            \
  "  vec4 o = v_blendMode > 0.5 ? vec4(mix(t.rgb, v_color.rgb, v_color.a), t.a * v_blendAlpha)\n" \
  "                             : t * v_color;\n"                                \
  "  if (o.a < 0.05) discard;\n"                                                 \
  "  FragColor = o;\n"                                                           \
  "}\n"

// --- TECH_CARD_GLASS_BLUR and TECH_CARD_GLASS_BLUR_SCREEN -------------------------------
// One direction of a 5-tap Gaussian taken with three linear samples; a
// full blur runs it with (1, 0) and (0, 1). A resolution below 1e-6 counts
// as 1e-6, so an unset resolution moves the outer taps to the edge instead
// of to an undefined place. The screen copy reads the blurred target at
// (uv + g_offset) * g_ratio.

#define CL_GLASS_BLUR_VERT_BODY                                                  \
  "ATTRIBUTE(0) highp vec2 position;\n"                                          \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                          \
  "VARYING highp vec2 v_texcoord;\n"                                             \
  "void main() {\n"                                                              \
  "  gl_Position = vec4(position.x, position.y, 0.0, 1.0);\n"                    \
  "  v_texcoord = texcoord;\n"                                                   \
  "}\n"
// The weights are 5/17 and twice 6/17. They sum to 1, so an evenly coloured area keeps its
// brightness. With bilinear filtering, a sample 4/3 texels from a texel centre reads 2/3 of the
// first neighbour and 1/3 of the second, so the five effective weights are 2, 4, 5, 4 and 2 over
// 17. This needs a linearly filtered texture: with nearest filtering the outer samples would snap
// to the first neighbour and the second would not contribute. u_resolution is the source size in
// texels; at a width of 512 and direction (1, 0) the step is about 0.0026.
#define CL_GLASS_BLUR_FRAG_BODY                                                  \
  "uniform sampler2D g_texSampler;\n"                                            \
  "uniform highp vec2 u_resolution;\n"                                           \
  "uniform highp vec2 u_direction;\n"                                            \
  "VARYING highp vec2 v_texcoord;\n"                                             \
  "void main() {\n"                                                              \
  "  highp vec2 o = 1.3333333333333333 * u_direction / max(u_resolution, vec2(1e-6));\n" \
  "  FragColor = 0.29411764705882354 * texture2D(g_texSampler, v_texcoord)\n"    \
  "            + 0.35294117647058826 * texture2D(g_texSampler, v_texcoord + o)\n" \
  "            + 0.35294117647058826 * texture2D(g_texSampler, v_texcoord - o);\n" \
  "}\n"
// Differs from the directional pass in applying g_mvpMatrix, so this quad can be placed like other
// scene geometry, while the pass above takes its positions as clip space. The attribute is a vec2
// in both, and z = 0 and w = 1 are filled in here.
#define CL_GLASS_BLUR_SCREEN_VERT_BODY                                           \
  "ATTRIBUTE(0) highp vec2 position;\n"                                          \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "VARYING highp vec2 v_texcoord;\n"                                             \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position.x, position.y, 0.0, 1.0);\n"      \
  "  v_texcoord = texcoord;\n"                                                   \
  "}\n"
// The offset is added before the scaling, so it is given in the units of the incoming coordinate
// and not of the blurred target. A coordinate of 0.5 with offset 0.1 and ratio 0.5 reads at 0.3;
// scaling first would read at 0.35. With a ratio of zero, all fragments read the same point (0,
// 0).
#define CL_GLASS_BLUR_SCREEN_FRAG_BODY                                           \
  "uniform sampler2D g_texSampler;\n"                                            \
  "uniform highp vec2 g_offset;\n"                                               \
  "uniform highp vec2 g_ratio;\n"                                                \
  "VARYING highp vec2 v_texcoord;\n"                                             \
  "void main() {\n"                                                              \
  "  FragColor = texture2D(g_texSampler, (v_texcoord + g_offset) * g_ratio);\n"  \
  "}\n"

// --- TECH_SDF_CHAR ----------------------------------------------------------------------
// d = the atlas distance (0.5 on the outline at the atlas's 48 px); below
// 0.05 discarded. sdfparam = (weight offset W, displayed size S, halo
// width H); the edge is sharpened by k = S / 4; a halo wider than 0.001
// moves its edge out to 0.5 - H * (48 / S) * 8 / 128.

// The glyph stages' halo set-up: size s and halo width hw of sdfparam, the
// edge ramp k, no halo (ah, h) unless hw exceeds 0.001 (the block that
// opens here sets them).
#define CL_GLSL_HALO_OPEN \
  "  float s = v_sdfparam.y;\n"                                                  \
  "  float hw = v_sdfparam.z;\n"                                                 \
  "  float k = 2.0 * (s / 8.0);\n"                                               \
  "  float ah = 0.0;\n"                                                          \
  "  vec4 h = vec4(0.0);\n"                                                      \
  "  if (hw > 0.001) {\n"
// Size, weight and halo width travel per vertex instead of as uniforms, so glyphs of different
// styles can share one draw. They are interpolated like any varying, so the corners of one glyph
// need equal values for its edge to stay even. The locations and types here belong with
// kSdfGlyphAttributes, which kClSdfChar pairs with this text.
#define CL_SDF_CHAR_VERT_BODY                                                    \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) mediump vec4 color;\n"                                           \
  "ATTRIBUTE(2) highp vec2 texcoord;\n"                                          \
  "ATTRIBUTE(3) mediump vec4 bcolor;\n"                                          \
  "ATTRIBUTE(4) highp vec3 sdfparam;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "VARYING highp vec2 v_texcoord;\n"                                             \
  "VARYING mediump vec4 v_color;\n"                                              \
  "VARYING mediump vec4 v_bcolor;\n"                                             \
  "VARYING highp vec3 v_sdfparam;\n"                                             \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  v_texcoord = texcoord;\n"                                                   \
  "  v_color = color;\n"                                                         \
  "  v_bcolor = bcolor;\n"                                                       \
  "  v_sdfparam = sdfparam;\n"                                                   \
  "}\n"
// CL_GLSL_HALO_OPEN leaves its if block open, so the text after it must set ah and h and then
// close the brace; k is declared outside that block because the fill needs it too. At S = 48, k is
// 12, so the fill goes from nothing to full over a distance of 1/12. With W = 0.5 the half-covered
// point lies exactly on the outline, d = 0.5. A halo of H = 2 has its edge at 0.5 - 2 * 1 * 8 /
// 128 = 0.375, and at S = 24 the same H puts it at 0.25. From H = 0.15 * S on, that edge reaches
// the 0.05 discard threshold and the halo is cut there.
#define CL_SDF_CHAR_FRAG_BODY                                                    \
  "uniform sampler2D g_texSampler;\n"                                            \
  "VARYING highp vec2 v_texcoord;\n"                                             \
  "VARYING mediump vec4 v_color;\n"                                              \
  "VARYING mediump vec4 v_bcolor;\n"                                             \
  "VARYING highp vec3 v_sdfparam;\n"                                             \
  CL_GLSL_NONZERO                                                                \
  CL_GLSL_GLYPH_BLEND                                                            \
  "void main() {\n"                                                              \
  "  float d = texture2D(g_texSampler, v_texcoord).r;\n"                         \
  "  if (d < 0.05) discard;\n"                                                   \
  "  float w = v_sdfparam.x;\n"                                                  \
  CL_GLSL_HALO_OPEN                                                              \
  "    float e = 0.5 - hw * (48.0 / cl_nonzero(s)) * 8.0 / 128.0;\n"             \
  "    ah = smoothstep(0.0, 1.0, (d - e) * k + 0.5);\n"                          \
  "    h = vec4(v_bcolor.rgb * v_bcolor.a, v_bcolor.a);\n"                       \
  "  }\n"                                                                        \
  "  float af = smoothstep(0.0, 1.0, (d - 0.5) * k + w);\n"                      \
  "  vec4 c = vec4(v_color.rgb * v_color.a, v_color.a);\n"                       \
  "  FragColor = cl_glyph_blend(h, ah, c, af);\n"                                \
  "}\n"

// --- TECH_SDF_CHAR_WITH_ICON ------------------------------------------------------------
// type (rounded half up) -1: a gradient rectangle in clip space, colour
// mix(bcolor, color, f) with f of colour mode weightparam.x over the
// rectangle sdfparam; 0: an icon in clip space, its texel times sdfparam,
// discarded below alpha 0.05; 1-6: a glyph of atlas page 1-6 as in
// TECH_SDF_CHAR with base size sdfparam.x, size sdfparam.y, halo width
// sdfparam.z, halo colour times sdfparam.w, fill edge weightparam.x and
// fill offset weightparam.y, never discarded for small distances. Other
// types write nothing (discarded).

// The varyings of the mixed batch, the same in both stages.
#define CL_SDF_CHAR_WITH_ICON_VARYINGS \
  "VARYING highp vec2 v_texcoord;\n"                                             \
  "VARYING mediump vec4 v_color;\n"                                              \
  "VARYING mediump vec4 v_bcolor;\n"                                             \
  "VARYING highp vec4 v_sdfparam;\n"                                             \
  "VARYING highp vec2 v_weightparam;\n"                                          \
  "VARYING highp float v_type;\n"
// The type decides what sdfparam and weightparam mean, so a writer of vertices must fill them per
// type: a rectangle and a colour mode for -1, a tint for 0, glyph measures for 1 to 6. Types -1
// and 0 skip the matrix, so their positions, and the rectangle in sdfparam, have to be in clip
// space already. Over the rectangle (-1, -1, 2, 2) in mode 3, a vertex at x = -1 has f = 0 and
// takes bcolor, and one at x = 1 takes color. CL_GLSL_GRADIENT_FACTOR already brings in
// cl_nonzero; adding CL_GLSL_NONZERO to this text as well would define the function twice.
#define CL_SDF_CHAR_WITH_ICON_VERT_BODY                                          \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) mediump vec4 color;\n"                                           \
  "ATTRIBUTE(2) highp vec2 texcoord;\n"                                          \
  "ATTRIBUTE(3) mediump vec4 bcolor;\n"                                          \
  "ATTRIBUTE(4) highp vec4 sdfparam;\n"                                          \
  "ATTRIBUTE(5) highp vec2 weightparam;\n"                                       \
  "ATTRIBUTE(6) highp float type;\n"                                             \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  CL_SDF_CHAR_WITH_ICON_VARYINGS                                                 \
  CL_GLSL_GRADIENT_FACTOR                                                        \
  "void main() {\n"                                                              \
  "  float t = floor(type + 0.5);\n"                                             \
  "  if (t == -1.0) {\n"                                                         \
  "    gl_Position = vec4(position, 1.0);\n"                                     \
  "    v_color = mix(bcolor, color, cl_gradient_factor(weightparam.x, sdfparam, position.xy));\n" \
  "  } else if (t == 0.0) {\n"                                                   \
  "    gl_Position = vec4(position, 1.0);\n"                                     \
  "    v_color = color;\n"                                                       \
  "  } else {\n"                                                                 \
  "    gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                       \
  "    v_color = color;\n"                                                       \
  "  }\n"                                                                        \
  "  v_texcoord = texcoord;\n"                                                   \
  "  v_bcolor = bcolor;\n"                                                       \
  "  v_sdfparam = sdfparam;\n"                                                   \
  "  v_weightparam = weightparam;\n"                                             \
  "  v_type = type;\n"                                                           \
  "}\n"
// The type is rounded again here because interpolation can turn 3 into 2.9999; this holds as long
// as the corners of a primitive share one type. Types outside -1..6 are dropped first, so the last
// return of cl_page_distance is reached for page 6 alone. The icon branch tints with sdfparam, not
// with v_color, and the rectangle branch returns before any texture is read. For a glyph with
// sdfparam (32, 16, 1, 1), k is 4 and the halo edge lies at 0.5 - 1 * 2 * 8 / 128 = 0.375. With
// weightparam (0.5, 0.5) the fill is half covered at d = 0.5 and full from d = 0.625.
#define CL_SDF_CHAR_WITH_ICON_FRAG_BODY                                          \
  "uniform sampler2D g_iconSampler;\n"                                           \
  "uniform sampler2D g_texSampler1;\n"                                           \
  "uniform sampler2D g_texSampler2;\n"                                           \
  "uniform sampler2D g_texSampler3;\n"                                           \
  "uniform sampler2D g_texSampler4;\n"                                           \
  "uniform sampler2D g_texSampler5;\n"                                           \
  "uniform sampler2D g_texSampler6;\n"                                           \
  CL_SDF_CHAR_WITH_ICON_VARYINGS                                                 \
  CL_GLSL_NONZERO                                                                \
  CL_GLSL_GLYPH_BLEND                                                            \
  "float cl_page_distance(float t, highp vec2 uv) {\n"                           \
  "  if (t < 1.5) return texture2D(g_texSampler1, uv).r;\n"                      \
  "  if (t < 2.5) return texture2D(g_texSampler2, uv).r;\n"                      \
  "  if (t < 3.5) return texture2D(g_texSampler3, uv).r;\n"                      \
  "  if (t < 4.5) return texture2D(g_texSampler4, uv).r;\n"                      \
  "  if (t < 5.5) return texture2D(g_texSampler5, uv).r;\n"                      \
  "  return texture2D(g_texSampler6, uv).r;\n"                                   \
  "}\n"                                                                          \
  "void main() {\n"                                                              \
  "  float t = floor(v_type + 0.5);\n"                                           \
  "  if (t < -1.0 || t > 6.0) discard;\n"                                        \
  "  if (t < -0.5) {\n"                                                          \
  "    FragColor = v_color;\n"                                                   \
  "    return;\n"                                                                \
  "  }\n"                                                                        \
  "  if (t < 0.5) {\n"                                                           \
  "    vec4 o = texture2D(g_iconSampler, v_texcoord) * v_sdfparam;\n"            \
  "    if (o.a < 0.05) discard;\n"                                               \
  "    FragColor = o;\n"                                                         \
  "    return;\n"                                                                \
  "  }\n"                                                                        \
  "  float d = cl_page_distance(t, v_texcoord);\n"                               \
  CL_GLSL_HALO_OPEN                                                              \
  "    float e = 0.5 - hw * (v_sdfparam.x / cl_nonzero(s)) * 8.0 / 128.0;\n"     \
  "    ah = smoothstep(0.0, 1.0, (d - e) * k + 0.5);\n"                          \
  "    h = vec4(v_bcolor.rgb * v_bcolor.a, v_bcolor.a) * v_sdfparam.w;\n"        \
  "  }\n"                                                                        \
  "  float af = smoothstep(0.0, 1.0, (d - v_weightparam.x) * k + v_weightparam.y);\n" \
  "  vec4 c = vec4(v_color.rgb * v_color.a, v_color.a);\n"                       \
  "  FragColor = cl_glyph_blend(h, ah, c, af);\n"                                \
  "}\n"

// --- TECH_NEWLABELBATCH -----------------------------------------------------------------
// The texture is an alpha mask over the vertex colour; alpha at or below
// 0.01 is discarded; premultiplied output.

#define CL_COLORTEXTURE_VERT_BODY                                                \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) mediump vec4 color;\n"                                           \
  "ATTRIBUTE(2) highp vec2 texcoord;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "VARYING highp vec2 v_texcoord;\n"                                             \
  "VARYING mediump vec4 v_color;\n"                                              \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  v_texcoord = texcoord;\n"                                                   \
  "  v_color = color;\n"                                                         \
  "}\n"
// The discard tests the mask and not the product, so a fully transparent vertex colour still
// writes, as zero, wherever the mask is above 0.01. A mask of 0.5 with colour (1, 0, 0, 0.5) gives
// m = 0.25 and the output (0.25, 0, 0, 0.25). Because the colour already carries its alpha, it
// suits a blend with a source factor of one; a source-alpha factor would apply the alpha twice.
// The texture's red, green and blue are ignored.
#define CL_COLORTEXTURE_FRAG_BODY                                                \
  "uniform sampler2D g_texSampler;\n"                                            \
  "VARYING highp vec2 v_texcoord;\n"                                             \
  "VARYING mediump vec4 v_color;\n"                                              \
  "void main() {\n"                                                              \
  "  float a = texture2D(g_texSampler, v_texcoord).a;\n"                         \
  "  if (a <= 0.01) discard;\n"                                                  \
  "  float m = a * v_color.a;\n"                                                 \
  "  FragColor = vec4(m * v_color.rgb, m);\n"                                    \
  "}\n"

// --- stage tables -----------------------------------------------------------------
// The stages' own blocks, attribute layouts and texture slots that the
// stage pairs below read.
constexpr auto kClCardShapeVertMembers = LayOutStd140({
    UniformMat4("g_mvpMatrix"), UniformVec4("u_rect"), UniformVec4("u_colorFrom"), UniformVec4("u_colorTo"),
    UniformFloat("u_colorMode")
});
// Under std140 two vec2 pack into one 16-byte slot, param at byte 0 and aa at byte 8. The strings
// must match the uniform names in CL_CARD_SHAPE_FRAG_BODY letter for letter.
constexpr auto kClCardShapeFragMembers = LayOutStd140({UniformVec2("param"), UniformVec2("aa")});
// By the std140 rules the colour takes bytes 0 to 15 and the four scalars follow at 16, 20, 24 and
// 28, so the block fills 32 bytes without padding. u_isDiscard is an int here and in the GLSL
// text; the two have to agree, since a float written to the same bytes would be read as a
// different number. u_discardAlpha has an effect just while u_isDiscard is not zero.
constexpr auto kClCardImageFragMembers = LayOutStd140({
    UniformVec4("u_color"), UniformFloat("g_blendMode"), UniformFloat("g_blendAlpha"), UniformInt("u_isDiscard"),
    UniformFloat("u_discardAlpha")
});
// Shared by six stage pairs, those whose pixel text reads one texture under the name g_texSampler.
// A new name or slot here touches all six bodies.
const GeneratedTextureSlot kClTexSamplerSlots[] = {{"g_texSampler", 0}};
// The rows stand in the order of ATTRIBUTE(0) to ATTRIBUTE(4) in the batch vertex text, and
// inserting one in the middle shifts those after it. The spelling blenAlpha is the same in the
// GLSL attribute, so both must change together. The colour is a full float vec4 here, whereas the
// icon batch packs its colours into bytes.
constexpr auto kClCardImageBatchAttributes = AttributesInOrder({
    kPositionRow, kTexcoordRow, AttributeVec4("color", kAttributeUsageTexcoord),
    AttributeFloat("blendMode", kAttributeUsageNormal), AttributeFloat("blenAlpha", kAttributeUsageNormal)
});
// Used by both blur pairs, so one quad layout feeds the directional pass and the screen copy. The
// position has two components, which is why these stages don't use kPositionTexcoordAttributes:
// their vertex texts supply z and w themselves.
constexpr auto kClGlassBlurAttributes = AttributesInOrder({AttributeVec2("position"), AttributeVec2("texcoord")});
// A two-pass blur changes u_direction between its draws. u_resolution should follow the size of
// the texture being read, because the tap distance is divided by it.
constexpr auto kClGlassBlurFragMembers = LayOutStd140({UniformVec2("u_resolution"), UniformVec2("u_direction")});
// Has the same byte layout as the block of the directional pass, two vec2 at bytes 0 and 8, but
// other meanings. A buffer filled for one pass would be accepted by the other and read as the
// wrong values.
constexpr auto kClGlassBlurScreenFragMembers = LayOutStd140({UniformVec2("g_offset"), UniformVec2("g_ratio")});
// Seven rows for ATTRIBUTE(0) to ATTRIBUTE(6) of the mixed batch. The two colours are normalised
// bytes, so 255 arrives as 1.0 and nothing above that can be expressed. sdfparam stays in floats
// because it carries glyph sizes and clip-space rectangles, which need negative values and values
// above one; the icon tint travels in it too.
constexpr auto kClSdfCharWithIconAttributes = AttributesInOrder({
    AttributeVec3("position"), AttributeUByte4Norm("color"), AttributeVec2("texcoord"),
    AttributeUByte4Norm("bcolor"), AttributeVec4("sdfparam"), AttributeVec2("weightparam"), AttributeFloat("type")
});
// A glyph's type equals the slot of its atlas page, and type 0 equals the icon's slot. Whoever
// binds the textures can rely on that match, and cl_page_distance depends on it, so the numbers
// must not be reordered on their own.
const GeneratedTextureSlot kClSdfCharWithIconSlots[] = {
    {"g_iconSampler", 0}, {"g_texSampler1", 1}, {"g_texSampler2", 2}, {"g_texSampler3", 3},
    {"g_texSampler4", 4}, {"g_texSampler5", 5}, {"g_texSampler6", 6},
};

// --- techniques -------------------------------------------------------------------------
// One stage pair per technique: the "ZRC_" stage names of its vertex and
// pixel stems, no pipeline inputs, {tag of both stages, attributes, vertex
// block, textures, pixel block, texts of the two bodies}; then the technique with its
// sampler and blend presets.

#define CL_STAGE_NAMES(vert, frag) "ZRC_" vert "_VERT", vert "_VERT", "ZRC_" frag "_FRAG", frag "_FRAG"
// The four texts of a stage pair from its vertex and pixel bodies: every
// pixel stage of the library computes in high precision.
#define CL_TEXTS(vert_body, frag_body) \
  STAGE_TEXTS(FX_VERT2, FX_VERT3, vert_body), STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, frag_body)

// Keeps the addresses of the two stages and not copies, so the StagePair passed in has to have
// static storage, as the constants below do. A temporary would leave dangling pointers, and the
// compiler rejects it when the result initialises a constexpr variable.
constexpr GeneratedTechniqueDesc CardLabelTechnique(const char* name, const StagePair& stages, int32_t sampler_preset,
                                                    int32_t blend_preset) {
  // The initialiser is positional: the sampler preset is the fifth value and the blend preset the
  // ninth. Both are int32_t, so swapping them would still compile. The nullptr and -1 entries
  // between them are the same for all eight techniques.
  return GeneratedTechniqueDesc{name, &stages.vertex, &stages.pixel, nullptr, sampler_preset, -1, nullptr, nullptr,
                                blend_preset};
}

// This is the pair that reads no texture: colour comes from the vertex gradient and coverage from
// the texture coordinates. It is also the one with a vertex block of its own, since the gradient
// needs the rectangle, both colours and the mode next to the matrix.
constexpr StagePair kClCardShape = StagePairOf(CL_STAGE_NAMES("CARD_SHAPE", "CARD_SHAPE"), kNoPassInputs, {kClCardShapeTag, kPositionTexcoordAttributes, kClCardShapeVertMembers, kGeneratedNoTextures, kClCardShapeFragMembers, CL_TEXTS(CL_CARD_SHAPE_VERT_BODY, CL_CARD_SHAPE_FRAG_BODY)});
// The two stems differ because the vertex stage is the one named for card video. Its text is the
// shared FX_MVP_TEXCOORD_VERT_BODY, which has to keep writing v_texcoord for the image pixel text
// to link.
constexpr StagePair kClCardImage = StagePairOf(CL_STAGE_NAMES("CARD_VIDEO", "CARD_IMAGE"), kNoPassInputs, {kClCardImageTag, kPositionTexcoordAttributes, kMvpMatrixParams, OwnTextures(kClTexSamplerSlots), kClCardImageFragMembers, CL_TEXTS(FX_MVP_TEXCOORD_VERT_BODY, CL_CARD_IMAGE_FRAG_BODY)});
// Neither stage has a parameter block. Tint, mode and alpha come with the vertices and the
// positions are already transformed, so images that share a texture can go into one draw even when
// their colours and placement differ.
constexpr StagePair kClCardImageBatch = StagePairOf(CL_STAGE_NAMES("CARD_IMAGE_BATCH", "CARD_IMAGE_BATCH"), kNoPassInputs, {kClCardImageBatchTag, kClCardImageBatchAttributes, kGeneratedNoParams, OwnTextures(kClTexSamplerSlots), kGeneratedNoParams, CL_TEXTS(CL_CARD_IMAGE_BATCH_VERT_BODY, CL_CARD_IMAGE_BATCH_FRAG_BODY)});
// No vertex block, because the quad is given in clip space. The pixel block holds the direction,
// so the same pair serves the horizontal and the vertical pass.
constexpr StagePair kClGlassBlur = StagePairOf(CL_STAGE_NAMES("CARD_GLASS_BLUR", "CARD_GLASS_BLUR"), kNoPassInputs, {kClGlassBlurTag, kClGlassBlurAttributes, kGeneratedNoParams, OwnTextures(kClTexSamplerSlots), kClGlassBlurFragMembers, CL_TEXTS(CL_GLASS_BLUR_VERT_BODY, CL_GLASS_BLUR_FRAG_BODY)});
// Reuses the tag, attributes and texture slot of the directional pass, and differs in the matrix
// block, the pixel block and the two texts.
constexpr StagePair kClGlassBlurScreen = StagePairOf(CL_STAGE_NAMES("CARD_GLASS_BLUR_SCREEN", "CARD_GLASS_BLUR_SCREEN"), kNoPassInputs, {kClGlassBlurTag, kClGlassBlurAttributes, kMvpMatrixParams, OwnTextures(kClTexSamplerSlots), kClGlassBlurScreenFragMembers, CL_TEXTS(CL_GLASS_BLUR_SCREEN_VERT_BODY, CL_GLASS_BLUR_SCREEN_FRAG_BODY)});
// The matrix block is shared by the whole batch but affects the glyph types alone, since the
// vertex text bypasses it for rectangles and icons. Moving the matrix therefore moves the text and
// leaves backgrounds and icons where they are; those need new vertex positions.
constexpr StagePair kClSdfCharWithIcon = StagePairOf(CL_STAGE_NAMES("SDF_CHAR_WITH_ICON", "SDF_CHAR_WITH_ICON"), kNoPassInputs, {kClSdfCharWithIconTag, kClSdfCharWithIconAttributes, kMvpMatrixParams, OwnTextures(kClSdfCharWithIconSlots), kGeneratedNoParams, CL_TEXTS(CL_SDF_CHAR_WITH_ICON_VERT_BODY, CL_SDF_CHAR_WITH_ICON_FRAG_BODY)});
// No pixel block: weight, size and halo come through the vertices. Glyphs that use the same atlas
// and matrix can thus be drawn together whatever their style.
constexpr StagePair kClSdfChar = StagePairOf(CL_STAGE_NAMES("SDF_CHAR", "SDF_CHAR"), kNoPassInputs, {kClSdfCharTag, kSdfGlyphAttributes, kMvpMatrixParams, OwnTextures(kClTexSamplerSlots), kGeneratedNoParams, CL_TEXTS(CL_SDF_CHAR_VERT_BODY, CL_SDF_CHAR_FRAG_BODY)});
// The stage stem is COLORTEXTURE while the technique is called TECH_NEWLABELBATCH, so a search for
// the stage names has to use the former.
constexpr StagePair kClNewLabelBatch = StagePairOf(CL_STAGE_NAMES("COLORTEXTURE", "COLORTEXTURE"), kNoPassInputs, {kClColorTextureTag, kLabelBatchAttributes, kMvpMatrixParams, OwnTextures(kClTexSamplerSlots), kGeneratedNoParams, CL_TEXTS(CL_COLORTEXTURE_VERT_BODY, CL_COLORTEXTURE_FRAG_BODY)});

// Passes -1 for the sampler preset, as this technique has no texture to sample; the other seven
// name kCardLabelSamplerPreset.
constexpr GeneratedTechniqueDesc kClCardShapeTechnique = CardLabelTechnique("TECH_CARD_SHAPE", kClCardShape, -1, -1);
constexpr GeneratedTechniqueDesc kClCardImageTechnique = CardLabelTechnique("TECH_CARD_IMAGE", kClCardImage, kCardLabelSamplerPreset, -1);
constexpr GeneratedTechniqueDesc kClCardImageBatchTechnique = CardLabelTechnique("TECH_CARD_IMAGE_BATCH", kClCardImageBatch, kCardLabelSamplerPreset, -1);
constexpr GeneratedTechniqueDesc kClGlassBlurTechnique = CardLabelTechnique("TECH_CARD_GLASS_BLUR", kClGlassBlur, kCardLabelSamplerPreset, -1);
constexpr GeneratedTechniqueDesc kClGlassBlurScreenTechnique = CardLabelTechnique("TECH_CARD_GLASS_BLUR_SCREEN", kClGlassBlurScreen, kCardLabelSamplerPreset, -1);
// The one technique here that names a blend preset. Rectangles, icons and glyphs leave this stage
// in the same draw, so a single blend state has to serve all three kinds of output; a change to
// the preset affects them together.
constexpr GeneratedTechniqueDesc kClSdfCharWithIconTechnique = CardLabelTechnique("TECH_SDF_CHAR_WITH_ICON", kClSdfCharWithIcon, kCardLabelSamplerPreset, kCardLabelIconBlendPreset);
constexpr GeneratedTechniqueDesc kClSdfCharTechnique = CardLabelTechnique("TECH_SDF_CHAR", kClSdfChar, kCardLabelSamplerPreset, -1);
constexpr GeneratedTechniqueDesc kClNewLabelBatchTechnique = CardLabelTechnique("TECH_NEWLABELBATCH", kClNewLabelBatch, kCardLabelSamplerPreset, -1);

// Each row ties an id to its description by address, so a wrong pairing compiles and would show up
// as the wrong shader being used. Holding the id's address means its value is read when a row is
// used and not when the table is built. The array size is fixed by the count: a row too many fails
// to compile, but a row too few leaves an empty entry at the end that a reader of the full count
// would still visit.
const GeneratedTechniqueEntry kClTable[kCardLabelTechniqueCount] = {
    {&card_label_tech::TECH_CARD_SHAPE, &kClCardShapeTechnique},
    {&card_label_tech::TECH_CARD_IMAGE, &kClCardImageTechnique},
    {&card_label_tech::TECH_CARD_IMAGE_BATCH, &kClCardImageBatchTechnique},
    {&card_label_tech::TECH_CARD_GLASS_BLUR, &kClGlassBlurTechnique},
    {&card_label_tech::TECH_CARD_GLASS_BLUR_SCREEN, &kClGlassBlurScreenTechnique},
    {&card_label_tech::TECH_SDF_CHAR_WITH_ICON, &kClSdfCharWithIconTechnique},
    {&card_label_tech::TECH_SDF_CHAR, &kClSdfCharTechnique},
    {&card_label_tech::TECH_NEWLABELBATCH, &kClNewLabelBatchTechnique},
};

}  // namespace
// clang-format on

const GeneratedTechniqueEntry* GetCardLabelTechniqueTable(uint32_t* count) {
  // A null count is allowed for callers that want just the table; they must then take the length
  // from kCardLabelTechniqueCount. The returned pointer refers to static storage, stays valid
  // while the program runs and must not be freed.
  if (count != nullptr) *count = kCardLabelTechniqueCount;
  return kClTable;
}

CardLabelTechniqueLibrary::CardLabelTechniqueLibrary() {}

// There is nothing to release, as the object does not own the table it returns and a pointer
// obtained through it outlives it.
CardLabelTechniqueLibrary::~CardLabelTechniqueLibrary() {}

// Forwards to the free function, so callers with a library object and callers without one get the
// same rows and ids.
const GeneratedTechniqueEntry* CardLabelTechniqueLibrary::GetTechniqueTable(uint32_t* count) const {
  return GetCardLabelTechniqueTable(count);
}

// Each call allocates a new object and keeps no reference to it, so releasing it falls to the
// caller. A second library draws no new ids: all instances share the static table.
TechniqueLibrary* CreateCardLabelTechniqueLibrary() { return new CardLabelTechniqueLibrary(); }

}  // namespace vitrel
