/*
 * Builds seven line techniques whose look depends on the distance along the line: passed and
 * remaining colours, a line that grows to a threshold, a moving light and steady dashes. Macros
 * assemble each shader text twice, once per GLSL dialect, from one body, so an edit to a body
 * reaches both. A stage row then ties the two texts to a varying size, attributes, uniforms and
 * textures, and a technique pairs one vertex row with one pixel row. The parts are matched by
 * hand: uniform names, input order, array lengths and varying sizes have to change together in the
 * text and in the tables. The caller supplies the distance per vertex, and the thresholds, phases
 * and modes as uniforms.
 */
#include "techniques/lines/tech_broad_line_distance.h"

#include "render/system/render_state_presets.h"
#include "techniques/lines/broad_line_glsl_dialect.h"
#include "techniques/technique_records.h"

namespace vitrel {

// clang-format off
namespace {

// Stage values: 20 bytes of clip position and point size plus the varyings.
constexpr int32_t kBldStageDistance = 36;  // vDistance, vIsLineGrey, vTexCoord
// 20 + 4 + 4 + 8 + 16 = 52. The array and status vertex stages both use it, as they hand the same
// four varyings to one pixel stage. Adding a varying there means raising this value for both.
constexpr int32_t kBldStageStatus = 52;    // vDistance, vIsLineGrey, vTexCoord, verColor
// 20 + 8 + 4 = 32. Shared by the grow pair and the dash pair, whose vertex stages have the same
// inputs and outputs.
constexpr int32_t kBldStageGrow = 32;      // vTexCoord, vDistance
// 20 + 4 + 8 + 16 = 48, four less than the status size because no invert flag is passed on.
constexpr int32_t kBldStageGrowTex = 48;   // vDistance, vTexCoord, verColor
// 20 + 4 + 8 + 4 = 36. It equals the distance size only by its sum; the varyings differ, so the
// two values should not be merged.
constexpr int32_t kBldStageFlow = 36;      // vUseBloom, vTexCoord, vDistance


// --- text pieces ---------------------------------------------------------------------

// Pixel stages: distances are highp where the device has it.
#define BLD_FRAG2                                                                     \
  BL_ES2 "precision mediump float;\n"                                                 \
         "#ifdef GL_FRAGMENT_PRECISION_HIGH\n#define BL_DIST highp\n"                 \
         "#else\n#define BL_DIST mediump\n#endif\n"
// GLSL ES 3.00 requires highp support in pixel stages, so BL_DIST needs no device test here. The
// float precision line is needed because pixel stages have no default for float. No output is
// declared, which leaves a stage with two outputs free to declare its own.
#define BLD_FRAG3_BASE BL_ES3 "precision mediump float;\nprecision highp int;\n#define BL_DIST highp\n"
// For stages with a single colour output. A stage that writes more builds on the base text
// instead, since every output needs its own location once there are several.
#define BLD_FRAG3 BLD_FRAG3_BASE "layout(location = 0) out vec4 oFragColor;\n"

// A vertex stage's texts: its inputs IN(location, type, name) and outputs
// OUT(type, name) (a list macro of both) and body, in both dialects.
#define BLD_IN2_AT(location, type, name) BL_IN2(type, name)
// position, normal, texcoord: the inputs every line stage starts with.
#define BLD_LINE_INPUTS(IN) IN(0, "highp vec3", "position") IN(1, "highp vec3", "normal") IN(2, "mediump vec2", "texcoord")
// Defines two arrays by pasting Text2 and Text3 onto the record name, and the stage rows further
// down refer to them by those names. The io list is expanded once per dialect with different IN
// and OUT macros; the level-2 pass drops the location because GLSL ES 1.00 has no layout qualifier
// for inputs. The body is the same text in both, so it may use only syntax that both dialects
// accept.
#define BLD_VERT_TEXTS(record, io, body)                              \
  const char record##Text2[] = BL_ES2 io(BLD_IN2_AT, BL_VOUT2) body; \
  const char record##Text3[] = BL_ES3 io(BL_IN3, BL_VOUT3) body;
// Goes first in main() and needs the uniforms of BLD_MATRIX declared before it. The normal is used
// at its given length, so that length scales the width: position (10, 0, 0), normal (1, 0, 0) and
// width 3 give x = 13, and a normal of length 2 gives 16. A second variable called p in the same
// scope would not compile.
#define BLD_EXPAND                                         \
  "  highp vec3 p = position + normal * g_widthParam.x;\n" \
  "  gl_Position = g_mvpMatrix * vec4(p, 1.0);\n"
// Only g_widthParam.x means the same in all stages. The y, z and w parts are read differently by
// each body: y is the passed distance in the distance stages, a multiplier in the grow stages, the
// period in the dash stage's distance mode and the phase in the flow stage. A caller therefore
// cannot keep one vector when it switches technique.
#define BLD_MATRIX "uniform highp mat4 g_mvpMatrix;\nuniform highp vec4 g_widthParam;\n"
// The integer part of a value (towards zero), in floats so that packed
// status values stay exact in either dialect.
#define BLD_TRUNC "highp float blTrunc(highp float v) { return v < 0.0 ? -floor(-v) : floor(v); }\n"

// --- RENDERER_BORDLINE3DDISTANCE_VERT ------------------------------------------------
// Passed distance (ptdistance - g_widthParam.y) / 1000 and the invert flag;
// texture mode g_textureParam.x: 1 along-line coordinate from the distance,
// 2 shifted by g_textureParam.y, anything else texcoord.

#define BLD_DISTANCE_VERT_BODY                                    \
  BLD_MATRIX "uniform highp vec2 g_textureParam;\n"               \
  "void main() {\n" BLD_EXPAND                                    \
  "  vDistance = (ptdistance - g_widthParam.y) * 0.001;\n"        \
  "  vIsLineGrey = g_widthParam.z;\n"                             \
  "  vTexCoord = texcoord;\n"                                     \
  "  if (abs(g_textureParam.x - 1.0) < 0.001) {\n"                \
  "    vTexCoord.y = ptdistance / g_textureParam.y;\n"            \
  "  } else if (abs(g_textureParam.x - 2.0) < 0.001) {\n"         \
  "    vTexCoord.y = texcoord.y + g_textureParam.y;\n"            \
  "  }\n"                                                         \
  "}\n"
// The locations 0 to 3 follow the order of kBldDistanceVertAttributes. The outputs have to match
// the pixel stage's inputs by name and type; their precision may differ, which lets the pixel side
// use BL_DIST for vDistance.
#define BLD_DISTANCE_VERT_IO(IN, OUT) BLD_LINE_INPUTS(IN) IN(3, "highp float", "ptdistance") OUT("highp float", "vDistance") OUT("mediump float", "vIsLineGrey") OUT("mediump vec2", "vTexCoord")
// With ptdistance 1500 and g_widthParam.y 500, vDistance is 1.0, and it is negative for points
// before 500; the pixel stage tests only this sign. In mode 1 a g_textureParam.y of 300 gives an
// along-line coordinate of 5, so the texture has run five times. In mode 2 a shift of 0.25 moves
// texcoord.y from 0.5 to 0.75. The mode arrives as a float, hence the comparison within 0.001.
BLD_VERT_TEXTS(kBldDistanceVert, BLD_DISTANCE_VERT_IO, BLD_DISTANCE_VERT_BODY)

// --- RENDERER_BORDLINE3DDISTANCEARRAY_VERT -------------------------------------------
// The texture repeats every g_widthParam.w and moves by g_moveSpeedV per unit
// of the phase g_widthParam.y.

#define BLD_ARRAY_VERT_BODY                                                          \
  BLD_MATRIX "uniform highp float g_moveSpeedV;\nuniform highp float g_isBorder;\n"  \
  "void main() {\n" BLD_EXPAND                                                       \
  "  vDistance = (ptdistance - g_widthParam.y) * 0.001;\n"                           \
  "  vIsLineGrey = g_widthParam.z;\n"                                                \
  "  vTexCoord = texcoord;\n"                                                        \
  "  if (abs(g_widthParam.w) > 0.001) {\n"                                           \
  "    vTexCoord.y = (g_widthParam.y * g_moveSpeedV + ptdistance) / g_widthParam.w;\n" \
  "  }\n"                                                                            \
  "  verColor = color;\n"                                                            \
  "}\n"
#define BLD_ARRAY_VERT_IO(IN, OUT) BLD_LINE_INPUTS(IN) IN(3, "mediump vec4", "color") IN(4, "highp float", "ptdistance") OUT("mediump float", "vIsLineGrey") OUT("highp float", "vDistance") OUT("mediump vec2", "vTexCoord") OUT("mediump vec4", "verColor")
BLD_VERT_TEXTS(kBldArrayVert, BLD_ARRAY_VERT_IO, BLD_ARRAY_VERT_BODY)

// --- RENDERER_BORDLINE3DDISTANCESTATUS_VERT ------------------------------------------
// Status colour: i = integer part of (gStatus + 0.1); 0 <= i < 42 reads entry
// i, anything else is a packed blend first * 65536 + last * 256 + percent of
// two entries. Both entries are clamped to the table, so a status outside it
// reads the nearest entry instead of memory past the array.

#define BLD_STATUS_VERT_BODY                                                          \
  BLD_MATRIX "uniform highp vec4 g_Statuscolor[42];\n" BLD_TRUNC                      \
  "void main() {\n" BLD_EXPAND                                                        \
  "  vDistance = (ptdistance - g_widthParam.y) * 0.001;\n"                            \
  "  vIsLineGrey = g_widthParam.z;\n"                                                 \
  "  vTexCoord = texcoord;\n"                                                         \
  "  if (abs(g_widthParam.w) > 0.001) vTexCoord.y = ptdistance / g_widthParam.w;\n"   \
  "  highp float i = blTrunc(gStatus + 0.1);\n"                                       \
  "  if (i >= 0.0 && i < 42.0) {\n"                                                   \
  "    verColor = g_Statuscolor[int(i)];\n"                                           \
  "  } else {\n"                                                                      \
  "    highp float first = blTrunc(i / 65536.0);\n"                                   \
  "    highp float high = blTrunc(i / 256.0);\n"                                      \
  "    highp float last = high - first * 256.0;\n"                                    \
  "    highp float percent = i - high * 256.0;\n"                                     \
  "    highp float f = percent / 255.0;\n"                                            \
  "    verColor = g_Statuscolor[int(clamp(first, 0.0, 41.0))] * (1.0 - f) +\n"        \
  "               g_Statuscolor[int(clamp(last, 0.0, 41.0))] * f;\n"                  \
  "  }\n"                                                                             \
  "}\n"
#define BLD_STATUS_VERT_IO(IN, OUT) BLD_LINE_INPUTS(IN) IN(3, "highp float", "gStatus") IN(4, "highp float", "ptdistance") OUT("highp float", "vDistance") OUT("mediump float", "vIsLineGrey") OUT("mediump vec2", "vTexCoord") OUT("mediump vec4", "verColor")
BLD_VERT_TEXTS(kBldStatusVert, BLD_STATUS_VERT_IO, BLD_STATUS_VERT_BODY)

// --- RENDERER_BORDLINE3D_DYNAMIC_WIDTH_DIS_GROW_VERT ---------------------------------
// texMode = g_widthParam.z: 1 along-line coordinate ptdistance / texLen x
// g_distMult, 2 shifted by texLen; status colour from the six-entry table,
// white outside it.

#define BLD_GROWTEX_VERT_BODY                                                                 \
  BLD_MATRIX "uniform highp vec4 g_statuscolor[6];\n" BLD_TRUNC                               \
  "void main() {\n" BLD_EXPAND                                                                \
  "  highp float g_distMult = g_widthParam.y;\n"                                              \
  "  highp float texMode = g_widthParam.z;\n"                                                 \
  "  highp float texLen = g_widthParam.w;\n"                                                  \
  "  vDistance = ptdistance;\n"                                                               \
  "  vTexCoord = texcoord;\n"                                                                 \
  "  if (abs(texMode - 1.0) < 0.001) {\n"                                                     \
  "    vTexCoord.y = ptdistance / texLen * g_distMult;\n"                                     \
  "  } else if (abs(texMode - 2.0) < 0.001) {\n"                                              \
  "    vTexCoord.y = texcoord.y + texLen;\n"                                                  \
  "  }\n"                                                                                     \
  "  highp float i = blTrunc(ptstatus + 0.1);\n"                                              \
  "  verColor = vec4(1.0);\n"                                                                 \
  "  if (i >= 0.0 && i < 6.0) verColor = g_statuscolor[int(clamp(i, 0.0, 5.0))];\n"           \
  "}\n"
#define BLD_GROW_TEX_VERT_IO(IN, OUT) BLD_LINE_INPUTS(IN) IN(3, "highp float", "ptdistance") IN(4, "highp float", "ptstatus") OUT("highp float", "vDistance") OUT("mediump vec2", "vTexCoord") OUT("mediump vec4", "verColor")
BLD_VERT_TEXTS(kBldGrowTexVert, BLD_GROW_TEX_VERT_IO, BLD_GROWTEX_VERT_BODY)

// --- RENDERER_BORDLINE3D_DIS_GROW_VERT and RENDERER_STABLEDASHLINE_VERT -------------

#define BLD_GROW_VERT_BODY                                                           \
  BLD_MATRIX "void main() {\n" BLD_EXPAND                                            \
  "  vTexCoord = vec2(texcoord.x, texcoord.y * g_widthParam.y + g_widthParam.z);\n" \
  "  vDistance = ptdistance;\n"                                                      \
  "}\n"
// Dash: in distance mode (g_widthParam.w > 0.5) the along-line coordinate is
// ptdistance / period + phase, so dashes stay where they are whatever the
// vertices' texture coordinates.
#define BLD_DASH_VERT_BODY                                                              \
  BLD_MATRIX "void main() {\n" BLD_EXPAND                                               \
  "  vTexCoord.x = texcoord.x;\n"                                                       \
  "  if (g_widthParam.w > 0.5) {\n"                                                     \
  "    vTexCoord.y = ptdistance / g_widthParam.y + g_widthParam.z;\n"                   \
  "  } else {\n"                                                                        \
  "    vTexCoord.y = texcoord.y * g_widthParam.y + g_widthParam.z;\n"                   \
  "  }\n"                                                                               \
  "  vDistance = ptdistance;\n"                                                         \
  "}\n"
#define BLD_GROW_VERT_IO(IN, OUT) \
  BLD_LINE_INPUTS(IN) IN(3, "highp float", "ptdistance") OUT("mediump vec2", "vTexCoord") OUT("highp float", "vDistance")
#define BLD_GROW_DECL2 BL_ES2 BLD_GROW_VERT_IO(BLD_IN2_AT, BL_VOUT2)
#define BLD_GROW_DECL3 BL_ES3 BLD_GROW_VERT_IO(BL_IN3, BL_VOUT3)

// --- RENDERER_BORDLINE3DFLOWLIGHT_VERT -----------------------------------------------
// The texture repeats g_segmentNums times over g_widthParam.w and scrolls with
// the phase g_widthParam.y x g_moveSpeedV.

#define BLD_FLOW_VERT_BODY                                                                  \
  BLD_MATRIX "uniform highp float g_moveSpeedV;\nuniform highp float g_segmentNums;\n"      \
  "void main() {\n" BLD_EXPAND                                                              \
  "  vTexCoord = texcoord;\n"                                                               \
  "  if (abs(g_widthParam.w) > 0.001) {\n"                                                  \
  "    vTexCoord.y = (g_widthParam.y * g_moveSpeedV + ptdistance) /\n"                      \
  "                  (g_widthParam.w / g_segmentNums);\n"                                   \
  "  }\n"                                                                                   \
  "  vUseBloom = g_widthParam.z;\n"                                                         \
  "  vDistance = ptdistance;\n"                                                             \
  "}\n"
#define BLD_FLOW_VERT_IO(IN, OUT) BLD_LINE_INPUTS(IN) IN(3, "highp float", "ptdistance") OUT("mediump float", "vUseBloom") OUT("mediump vec2", "vTexCoord") OUT("highp float", "vDistance")
BLD_VERT_TEXTS(kBldFlowVert, BLD_FLOW_VERT_IO, BLD_FLOW_VERT_BODY)

// --- pixel stages ------------------------------------------------------------------------
// A pixel stage's texts: its inputs (a list macro of FIN(type, name)
// entries) and body in both dialects.
#define BLD_FRAG_TEXTS(record, inputs, body)                                       \
  const char record##Text2[] = BLD_FRAG2 inputs(BL_FIN2) body(BL_TEX2, BL_OUT2); \
  const char record##Text3[] = BLD_FRAG3 inputs(BL_FIN3) body(BL_TEX3, BL_OUT3);
#define BLD_STATUS_IN(FIN) FIN("BL_DIST float", "vDistance") FIN("mediump float", "vIsLineGrey") FIN("mediump vec2", "vTexCoord") FIN("mediump vec4", "verColor")
#define BLD_TEXCOORD_DISTANCE_IN(FIN) FIN("mediump vec2", "vTexCoord") FIN("BL_DIST float", "vDistance")
#define BLD_GROWTEX_IN(FIN) FIN("BL_DIST float", "vDistance") FIN("mediump vec2", "vTexCoord") FIN("mediump vec4", "verColor")

// Passed colouring: the passed side is where (vDistance > 0) differs from the
// invert flag; it takes g_passedcolor, the other side white (distance) or
// the vertex colour (status).
#define BLD_PASSED_FRAG_BODY(TEX, OUT, OTHER)                                      \
  "uniform vec4 g_color;\nuniform vec4 g_passedcolor;\nuniform float g_hdrExponent;\n" \
  "uniform sampler2D g_texSampler;\n"                                              \
  "void main() {\n"                                                                \
  "  vec4 t = " TEX "(g_texSampler, vTexCoord);\n"                                 \
  "  if (t.a <= 0.01) discard;\n"                                                  \
  "  bool passed = (vDistance > 0.0) != (vIsLineGrey > 0.5);\n"                    \
  "  vec4 flag = passed ? g_passedcolor : " OTHER ";\n"                            \
  "  " OUT " = flag * t * g_color * g_hdrExponent;\n"                              \
  "}\n"
#define BLD_DISTANCE_IN(FIN) FIN("BL_DIST float", "vDistance") FIN("mediump float", "vIsLineGrey") FIN("mediump vec2", "vTexCoord")
#define BLD_DISTANCE_FRAG_BODY(TEX, OUT) BLD_PASSED_FRAG_BODY(TEX, OUT, "vec4(1.0)")
BLD_FRAG_TEXTS(kBldDistanceFrag, BLD_DISTANCE_IN, BLD_DISTANCE_FRAG_BODY)
#define BLD_STATUS_FRAG_BODY(TEX, OUT) BLD_PASSED_FRAG_BODY(TEX, OUT, "verColor")
BLD_FRAG_TEXTS(kBldStatusFrag, BLD_STATUS_IN, BLD_STATUS_FRAG_BODY)

// Grow: visible up to the threshold distance (x 0.999 keeps a point exactly
// at the threshold), coloured by a gradient over the total distance.
#define BLD_GROW_FRAG_BODY(TEX, OUT)                                                      \
  "uniform vec4 g_orvo_common_color;\nuniform BL_DIST vec4 g_param;\n"                    \
  "uniform vec4 g_grad_color_1;\nuniform vec4 g_grad_color_2;\n"                          \
  "uniform sampler2D g_texSampler;\n"                                                     \
  "void main() {\n"                                                                       \
  "  float g_hdrExponent = g_param.x;\n"                                                  \
  "  BL_DIST float g_thres_distance = g_param.y;\n"                                       \
  "  BL_DIST float g_total_distance = g_param.z;\n"                                       \
  "  float g_alpha = g_param.w;\n"                                                        \
  "  vec4 g = mix(g_grad_color_1, g_grad_color_2,\n"                                      \
  "               clamp(vDistance / g_total_distance, 0.0, 1.0)) * g_orvo_common_color;\n" \
  "  vec4 c = " TEX "(g_texSampler, vTexCoord) * g * g_hdrExponent;\n"                    \
  "  float s = vDistance * 0.999 <= g_thres_distance ? 1.0 : 0.0;\n"                      \
  "  c.a *= s * g_alpha;\n"                                                               \
  "  " OUT " = c;\n"                                                                      \
  "}\n"
BLD_FRAG_TEXTS(kBldGrowFrag, BLD_TEXCOORD_DISTANCE_IN, BLD_GROW_FRAG_BODY)

// Grow with texture: the middle half of the texture across the line (white
// on a border), laid over the status colour or over the gradient.
#define BLD_GROWTEX_FRAG_BODY(TEX, OUT)                                                     \
  "uniform vec4 g_color;\nuniform vec4 g_grad_color_1;\nuniform vec4 g_grad_color_2;\n"     \
  "uniform BL_DIST vec4 g_dist_param;\nuniform float g_enableStatus;\n"                     \
  "uniform sampler2D g_texSampler;\n"                                                       \
  "void main() {\n"                                                                         \
  "  BL_DIST float g_thres_distance = g_dist_param.x;\n"                                    \
  "  BL_DIST float g_total_distance = g_dist_param.y;\n"                                    \
  "  float g_alpha = g_dist_param.z;\n"                                                     \
  "  float g_isBorder = g_dist_param.w;\n"                                                  \
  "  vec4 T = " TEX "(g_texSampler, vec2(vTexCoord.x * 0.5 + 0.25, vTexCoord.y));\n"        \
  "  T = T * (1.0 - g_isBorder) + vec4(1.0) * g_isBorder;\n"                                \
  "  vec4 c;\n"                                                                             \
  "  if (g_enableStatus > 0.5) {\n"                                                         \
  "    c = T + verColor * (1.0 - T.a);\n"                                                   \
  "  } else {\n"                                                                            \
  "    T = T * g_color;\n"                                                                  \
  "    vec4 g = mix(g_grad_color_1, g_grad_color_2,\n"                                      \
  "                 clamp(vDistance / g_total_distance, 0.0, 1.0)) * g_color;\n"            \
  "    c = T + g * (1.0 - T.a);\n"                                                          \
  "  }\n"                                                                                   \
  "  float s = vDistance * 0.999 <= g_thres_distance ? 1.0 : 0.0;\n"                        \
  "  c.a *= s * g_alpha;\n"                                                                 \
  "  " OUT " = c;\n"                                                                        \
  "}\n"
BLD_FRAG_TEXTS(kBldGrowTexFrag, BLD_GROWTEX_IN, BLD_GROWTEX_FRAG_BODY)

// Flow light: one side of the threshold is drawn; the texture's alpha runs
// the light from tail to head colour, and bright parts go to the second
// output for bloom. The level-2 text writes the second output where the
// device has draw buffers and only the colour elsewhere.
#define BLD_FLOW_FRAG_BODY(TEX, OUT0, OUT1)                                                \
  "uniform vec4 g_tailColor;\nuniform vec4 g_headColor;\nuniform float g_enableTex;\n"     \
  "uniform BL_DIST float g_distanceThreshold;\nuniform float g_direction;\n"               \
  "uniform sampler2D g_texSampler;\n"                                                      \
  "void main() {\n"                                                                        \
  "  float h = vDistance <= g_distanceThreshold ? 1.0 : 0.0;\n"                            \
  "  if (mix(h, 1.0 - h, g_direction) > 0.5) discard;\n"                                   \
  "  vec4 t = " TEX "(g_texSampler, vTexCoord);\n"                                         \
  "  if (g_enableTex > 0.0) {\n"                                                           \
  "    " OUT0 " = t;\n"                                                                    \
  "  } else {\n"                                                                           \
  "    vec4 color = g_tailColor + (g_headColor - g_tailColor) * t.a;\n"                    \
  "    " OUT0 " = color;\n"                                                                \
  "    vec4 bright = vec4(0.0);\n"                                                         \
  "    if (vUseBloom > 0.0 && dot(color.rgb, vec3(0.2126, 0.7152, 0.0722)) > 0.8) {\n"     \
  "      bright = vec4(color.rgb, 1.0);\n"                                                 \
  "    }\n"                                                                                \
  "    " OUT1 "\n"                                                                         \
  "  }\n"                                                                                  \
  "}\n"
const char kBldFlowFragText2[] =
    "\n#define RENDER_SYSTEM_es2\n"
    "#ifdef GL_EXT_draw_buffers\n#extension GL_EXT_draw_buffers : enable\n#endif\n"
    "precision mediump float;\n"
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\n#define BL_DIST highp\n#else\n#define BL_DIST mediump\n#endif\n"
    "#ifdef GL_EXT_draw_buffers\n#define BL_WRITE_BRIGHT gl_FragData[1] = bright;\n"
    "#else\n#define BL_WRITE_BRIGHT\n#endif\n" BL_FIN2("mediump float", "vUseBloom")
        BL_FIN2("mediump vec2", "vTexCoord") BL_FIN2("BL_DIST float", "vDistance")
            BLD_FLOW_FRAG_BODY(BL_TEX2, "gl_FragData[0]", "BL_WRITE_BRIGHT");
// With g_direction 0 the part beyond the threshold is kept, with 1 the part up to it: at threshold
// 100 and vDistance 40, h is 1, so direction 0 gives 1 and discards while direction 1 gives 0 and
// draws. A colour goes to the second output when its weighted sum exceeds 0.8: yellow (1, 1, 0)
// gives 0.9278 and passes, red (1, 0, 0) gives 0.2126 and leaves black with alpha 0. The stage
// starts from the base text because it declares both outputs itself.
const char kBldFlowFragText3[] = BLD_FRAG3_BASE
    "layout(location = 0) out vec4 FragColor;\nlayout(location = 1) out vec4 BrightColor;\n" BL_FIN3(
        "mediump float", "vUseBloom") BL_FIN3("mediump vec2", "vTexCoord") BL_FIN3("BL_DIST float", "vDistance")
        BLD_FLOW_FRAG_BODY(BL_TEX3, "FragColor", "BrightColor = bright;");

// Stable dash: gaps of the dash texture are dropped or, uncovered, painted in
// the border colour; beyond the threshold the alpha is scaled by
// 1 - g_enable_grow_scale.
#define BLD_DASH_FRAG_BODY(TEX, OUT)                                                       \
  "uniform vec4 g_color;\nuniform vec4 g_border_color;\nuniform BL_DIST vec4 g_param;\n"  \
  "uniform sampler2D g_texSampler;\n"                                                      \
  "void main() {\n"                                                                        \
  "  float g_enable_grow_scale = g_param.x;\n"                                             \
  "  BL_DIST float g_thres_distance = g_param.y;\n"                                        \
  "  float g_alpha = g_param.z;\n"                                                         \
  "  float g_dash_uncover = g_param.w;\n"                                                  \
  "  vec4 c = " TEX "(g_texSampler, vTexCoord);\n"                                         \
  "  if (g_dash_uncover < 0.5 && c.a <= 0.01) discard;\n"                                  \
  "  float b = c.a <= 0.01 ? g_dash_uncover : 0.0;\n"                                      \
  "  vec4 color = c * g_color * (1.0 - b) + g_border_color * b;\n"                         \
  "  float s = vDistance * 0.999 <= g_thres_distance ? 1.0 : 0.0;\n"                       \
  "  color.a *= (1.0 - g_enable_grow_scale) + g_enable_grow_scale * s;\n"                  \
  "  color.a *= g_alpha;\n"                                                                \
  "  " OUT " = color;\n"                                                                   \
  "}\n"
// A texel with alpha up to 0.01 counts as a gap. With g_dash_uncover 0 it is discarded; with 1, b
// becomes 1 and the border colour replaces it entirely. For threshold 100, a point at 120 gives s
// = 0, so a grow scale of 1 makes it fully transparent, 0.25 leaves three quarters of its alpha
// and 0 ignores the threshold. The factor 0.999 also lets through points up to about 0.1 percent
// beyond the threshold.
BLD_FRAG_TEXTS(kBldDashFrag, BLD_TEXCOORD_DISTANCE_IN, BLD_DASH_FRAG_BODY)

// --- stage records ---------------------------------------------------------------------

#define BLD_POS_ROWS kPositionRow, kNormalRow

constexpr auto kBldDistanceVertAttributes = AttributesInOrder({
    BLD_POS_ROWS, kTexcoordRow, AttributeFloat("ptdistance", kAttributeUsageTexcoord)
});
// Same order as locations 0 to 4 in BLD_ARRAY_VERT_IO. The colour sits before the distance, so the
// distance is at location 4 here but at 3 in the plain distance stage.
constexpr auto kBldArrayVertAttributes = AttributesInOrder({
    BLD_POS_ROWS, kTexcoordRow, AttributeVec4("color", kAttributeUsageTexcoord),
    AttributeFloat("ptdistance", kAttributeUsageTexcoord)
});
// The status takes the place the colour has in the array stage, but as one float instead of four.
// The vertex stage turns it into a colour, so the pixel stage sees the same varying in both cases.
constexpr auto kBldStatusVertAttributes = AttributesInOrder({
    BLD_POS_ROWS, kTexcoordRow, AttributeFloat("gStatus", kAttributeUsageTexcoord),
    AttributeFloat("ptdistance", kAttributeUsageTexcoord)
});
// Distance comes before status here, the reverse of the status stage above. Both are single
// floats, so swapping them would still compile and would colour the line by its distance.
constexpr auto kBldGrowTexVertAttributes = AttributesInOrder({
    BLD_POS_ROWS, kTexcoordRow, AttributeFloat("ptdistance", kAttributeUsageTexcoord),
    AttributeFloat("ptstatus", kAttributeUsageTexcoord)
});
// The same four inputs in the same order as kBldDistanceVertAttributes, but built here without the
// shared rows and without a texcoord usage. The two lists are therefore not interchangeable as
// they stand.
constexpr auto kBldFlowVertAttributes = AttributesInOrder({
    AttributeVec3("position"), AttributeVec3("normal"), AttributeVec2("texcoord"), AttributeFloat("ptdistance")
});

// The table side of BLD_MATRIX, with the same names in the same order. By the std140 rules the
// matrix takes bytes 0 to 63 and the vector 64 to 79, so whatever a stage adds after them starts
// at 80.
#define BLD_MATRIX_ROWS UniformMat4("g_mvpMatrix"), UniformVec4("g_widthParam")

// Enough for both the grow and the dash vertex stage, which take all their settings from
// g_widthParam. A uniform added to one of them needs a list of its own.
constexpr auto kBldMatrixMembers = LayOutStd140({BLD_MATRIX_ROWS});
// g_textureParam lands at byte 80: x selects the mode, y is the length or shift that goes with it.
constexpr auto kBldDistanceVertMembers = LayOutStd140({BLD_MATRIX_ROWS, UniformVec2("g_textureParam")});
constexpr auto kBldArrayVertMembers = LayOutStd140({
    BLD_MATRIX_ROWS, UniformFloat("g_moveSpeedV"), UniformFloat("g_isBorder")
});
// The length 42 also appears in the shader text as the array size, as the limit of the plain index
// and as the clamp to 41; all of them have to change together. Each vec4 entry takes 16 bytes, so
// the table fills bytes 80 to 751.
constexpr auto kBldStatusVertMembers = LayOutStd140({BLD_MATRIX_ROWS, UniformVec4("g_Statuscolor", 42)});
// Six entries here, and a lower-case s in the name: GLSL names are case sensitive, so this is not
// the g_Statuscolor of the 42-entry stage. The 6 is repeated in the text as array size, range test
// and clamp to 5.
constexpr auto kBldGrowTexVertMembers = LayOutStd140({BLD_MATRIX_ROWS, UniformVec4("g_statuscolor", 6)});
// The repeat length is g_widthParam.w / g_segmentNums. With phase 2, speed 10, ptdistance 80, w
// 100 and 4 segments the coordinate is (20 + 80) / 25 = 4. Raising the segment count shortens each
// light without changing w.
constexpr auto kBldFlowVertMembers = LayOutStd140({
    BLD_MATRIX_ROWS, UniformFloat("g_moveSpeedV"), UniformFloat("g_segmentNums")
});

// One list for the distance and the status pixel stage, because both bodies come from
// BLD_PASSED_FRAG_BODY and differ only in the colour of the other side. A uniform added to that
// macro has to be added here once and then serves both.
constexpr auto kBldPassedFragMembers = LayOutStd140({
    UniformVec4("g_color"), UniformVec4("g_passedcolor"), UniformFloat("g_hdrExponent")
});
constexpr auto kBldGrowTexFragMembers = LayOutStd140({
    UniformVec4("g_color"), UniformVec4("g_grad_color_1"), UniformVec4("g_grad_color_2"),
    UniformVec4("g_dist_param"), UniformFloat("g_enableStatus")
});
// g_param holds the colour multiplier, threshold, total distance and alpha, an order unlike that
// of g_dist_param above. The gradient follows the total distance, not the threshold: at 50 of 200
// it is a quarter of the way to the second colour, however far the line has grown, so colours stay
// put during growth.
constexpr auto kBldGrowFragMembers = LayOutStd140({
    UniformVec4("g_orvo_common_color"), UniformVec4("g_param"), UniformVec4("g_grad_color_1"),
    UniformVec4("g_grad_color_2")
});
// The two colours come first and the three floats follow at bytes 32, 36 and 40.
// g_distanceThreshold is compared with the raw ptdistance, so it is in the caller's distance
// units, not in the thousandths used by the passed-distance stages.
constexpr auto kBldFlowFragMembers = LayOutStd140({
    UniformVec4("g_tailColor"), UniformVec4("g_headColor"), UniformFloat("g_enableTex"),
    UniformFloat("g_distanceThreshold"), UniformFloat("g_direction")
});
// g_param here means grow scale, threshold, alpha and uncover flag. The grow stage has a uniform
// of the same name with other contents; only the threshold in y agrees.
constexpr auto kBldDashFragMembers = LayOutStd140({
    UniformVec4("g_color"), UniformVec4("g_border_color"), UniformVec4("g_param")
});

// The name is the sampler uniform declared in each pixel body of this group, so renaming it means
// changing those bodies too.
const GeneratedTextureSlot kBldTexSlots[] = {{"g_texSampler", 0}};
// Points at the slot array above, which therefore needs static storage. All six pixel stages refer
// to this one table.
constexpr GeneratedTextureTableDesc kBldOneTexture = OwnTextures(kBldTexSlots);

// The varying size in a vertex row has to equal the one in the pixel row it is paired with. Grow
// and dash reuse the distance attributes because their inputs are identical, and they build their
// texts in the row from shared declarations plus a body of their own. The array and status rows
// list their outputs in different orders yet feed the same pixel stage, which works because GLSL
// links varyings by name.
RENDERER_VERTEX_STAGE_ROW(kBldDistanceVert, "BORDLINE3DDISTANCE_VERT", kBldStageDistance, kBldDistanceVertAttributes, kBldDistanceVertMembers, kBldDistanceVertText2, kBldDistanceVertText3)
RENDERER_VERTEX_STAGE_ROW(kBldArrayVert, "BORDLINE3DDISTANCEARRAY_VERT", kBldStageStatus, kBldArrayVertAttributes, kBldArrayVertMembers, kBldArrayVertText2, kBldArrayVertText3)
RENDERER_VERTEX_STAGE_ROW(kBldStatusVert, "BORDLINE3DDISTANCESTATUS_VERT", kBldStageStatus, kBldStatusVertAttributes, kBldStatusVertMembers, kBldStatusVertText2, kBldStatusVertText3)
RENDERER_VERTEX_STAGE_ROW(kBldGrowTexVert, "BORDLINE3D_DYNAMIC_WIDTH_DIS_GROW_VERT", kBldStageGrowTex, kBldGrowTexVertAttributes, kBldGrowTexVertMembers, kBldGrowTexVertText2, kBldGrowTexVertText3)
RENDERER_VERTEX_STAGE_ROW(kBldGrowVert, "BORDLINE3D_DIS_GROW_VERT", kBldStageGrow, kBldDistanceVertAttributes, kBldMatrixMembers, STAGE_TEXTS(BLD_GROW_DECL2, BLD_GROW_DECL3, BLD_GROW_VERT_BODY))
RENDERER_VERTEX_STAGE_ROW(kBldFlowVert, "BORDLINE3DFLOWLIGHT_VERT", kBldStageFlow, kBldFlowVertAttributes, kBldFlowVertMembers, kBldFlowVertText2, kBldFlowVertText3)
RENDERER_VERTEX_STAGE_ROW(kBldDashVert, "STABLEDASHLINE_VERT", kBldStageGrow, kBldDistanceVertAttributes, kBldMatrixMembers, STAGE_TEXTS(BLD_GROW_DECL2, BLD_GROW_DECL3, BLD_DASH_VERT_BODY))

RENDERER_PIXEL_STAGE_ROW(kBldDistanceFrag, "BORDLINE3DDISTANCE_FRAG", kBldStageDistance, kBldOneTexture, kBldPassedFragMembers, kBldDistanceFragText2, kBldDistanceFragText3)
RENDERER_PIXEL_STAGE_ROW(kBldStatusFrag, "BORDLINE3DDISTANCESTATUS_FRAG", kBldStageStatus, kBldOneTexture, kBldPassedFragMembers, kBldStatusFragText2, kBldStatusFragText3)
RENDERER_PIXEL_STAGE_ROW(kBldGrowTexFrag, "BORDLINE3D_DYNAMIC_WIDTH_DIS_GROW_FRAG", kBldStageGrowTex, kBldOneTexture, kBldGrowTexFragMembers, kBldGrowTexFragText2, kBldGrowTexFragText3)
RENDERER_PIXEL_STAGE_ROW(kBldGrowFrag, "BORDLINE3D_DIS_GROW_FRAG", kBldStageGrow, kBldOneTexture, kBldGrowFragMembers, kBldGrowFragText2, kBldGrowFragText3)
RENDERER_PIXEL_STAGE_ROW(kBldFlowFrag, "BORDLINE3DFLOWLIGHT_FRAG", kBldStageFlow, kBldOneTexture, kBldFlowFragMembers, kBldFlowFragText2, kBldFlowFragText3)
RENDERER_PIXEL_STAGE_ROW(kBldDashFrag, "STABLEDASHLINE_FRAG", kBldStageGrow, kBldOneTexture, kBldDashFragMembers, kBldDashFragText2, kBldDashFragText3)

// Every technique here samples its one texture with preset 3; `blend` is -1
// or preset 2.
constexpr RendererTechniqueDesc BldTechnique(const char* name, const GeneratedStageDesc* vs,
                                             const GeneratedStageDesc* ps, int32_t blend) {
  // Coordinates along the line pass 1 as soon as the pattern has run once, so the sampler has to
  // repeat; with clamping, everything after the first run would show the texture's edge. Being
  // constexpr, the function lets the descriptors below be built without run-time initialisation,
  // so other static initialisers can read them in any order.
  return PresetTechnique(name, vs, ps, 0, kSamplerPresetMipmapRepeat, blend, -1, -1);
}

}  // namespace

// The side that is not passed gets white, so it shows the texture times g_color. The invert flag
// swaps the sides: vDistance 1.0 counts as passed with flag 0 and as not passed with flag 1. A
// const at namespace scope is private to its source file unless an extern declaration comes first,
// so these definitions depend on one being seen before them.
const RendererTechniqueDesc kBroadLine3DDistanceTechnique = BldTechnique("TECH_BROADLINE_3D_DISTANCE", &kBldDistanceVert, &kBldDistanceFrag, -1);
// Pairs the per-vertex colour with the status pixel stage: only the side that is not passed shows
// the vertex colour, the passed side takes g_passedcolor.
const RendererTechniqueDesc kBroadLine3DDistanceArrayColorTechnique = BldTechnique("TECH_BROADLINE_3D_DISTANCE_ARRAY_COLOR", &kBldArrayVert, &kBldStatusFrag, kBlendPresetAlpha);
// A status of 2.95 becomes 3.05 and reads entry 3, so small float errors do no harm. A blend of
// entries 5 and 10 at 128 is packed as 5 x 65536 + 10 x 256 + 128 = 330368; the stage splits it
// back into 5, 10 and 128 and mixes with 128 / 255, about 0.5. The percent therefore runs from 0
// to 255, and a packed value has to be at least 42 to be read as a blend.
const RendererTechniqueDesc kBroadLine3DDistanceArrayStatusTechnique = BldTechnique("TECH_BROADLINE_3D_DISTANCE_ARRAY_STATUS", &kBldStatusVert, &kBldStatusFrag, -1);
// Growing is done by the pixel stage alone: the caller raises the threshold and the vertices stay
// as they are. Points beyond it are not discarded but written with alpha 0, their colour
// unchanged.
const RendererTechniqueDesc kBroadLine3DDistanceGrowTechnique = BldTechnique("TECH_BROADLINE_3D_DISTANCE_GROW", &kBldGrowVert, &kBldGrowFrag, -1);
// In mode 1, ptdistance 200, a texture length of 50 and a multiplier of 0.5 give coordinate 2.
// Across the line, texcoord.x from 0 to 1 is mapped to 0.25 to 0.75. A status outside 0 to 5 gives
// white, unlike the 42-entry table, where larger values are taken as blends.
const RendererTechniqueDesc kBroadLine3DDistanceGrowAddTexTechnique = BldTechnique("TECH_BROADLINE_3D_DISTANCE_GROW_ADD_TEX", &kBldGrowTexVert, &kBldGrowTexFrag, -1);
// With g_enableTex above 0 the texel is output as it is and the tail and head colours are ignored.
// Otherwise only the texel's alpha counts: 0 gives the tail colour, 1 the head colour.
const RendererTechniqueDesc kBroadLine3DFlowLightTechnique = BldTechnique("TECH_BROADLINE_3D_FLOW_LIGHT", &kBldFlowVert, &kBldFlowFrag, kBlendPresetAlpha);
// In distance mode, ptdistance 250 with period 100 and phase 0.25 gives coordinate 2.75, the same
// at a given distance however the line is cut into vertices. The other mode scales texcoord.y by
// the same period value instead of dividing by it, so the caller has to set g_widthParam.y to suit
// the mode.
const RendererTechniqueDesc kStableDashLineTechnique = BldTechnique("TECH_STABLE_DASHLINE", &kBldDashVert, &kBldDashFrag, -1);
// clang-format on

}  // namespace vitrel
