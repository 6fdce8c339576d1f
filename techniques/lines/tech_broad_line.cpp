/*
 * Defines the techniques that draw lines as bands of triangles, where the vertex stage pushes each
 * point out along a per-vertex offset by a width taken from a uniform. Width can therefore change
 * from draw to draw without rebuilding the vertices. Each stage has an ES 1.00 and an ES 3.00 text
 * made from one shared body, and string macros supply the declarations, texture call and output
 * name that differ. Stage records join the texts to attribute, uniform and texture tables, and
 * Bl3Technique pairs the records into techniques. Names, locations and varyings are repeated
 * across texts and tables, so they have to be changed together.
 */
#include "techniques/lines/tech_broad_line.h"

#include "render/system/render_state_presets.h"
#include "techniques/lines/broad_line_glsl_dialect.h"
#include "techniques/technique_records.h"

namespace vitrel {

// clang-format off
namespace {

// Stage values: 20 bytes of clip position and point size plus the varyings
// the vertex stage writes; both stages of a technique carry the same value.
constexpr int32_t kBl3StageNoVaryings = 20;
// 20 bytes plus 8 for one vec2.
constexpr int32_t kBl3StageTexCoord = 28;         // vTexCoord
// The same size as kBl3StageTexCoord but kept apart, so the traffic band's varyings can change
// without touching the plain line.
constexpr int32_t kBl3StageTmc = 28;              // vTexCoord
// 20 + 8 for the vec2 + 4 for the float.
constexpr int32_t kBl3StageTexGradient = 32;      // vTexCoord, var_gradient_dis
// 20 + 16 for the vec4 colour.
constexpr int32_t kBl3StageArrayColor = 36;       // verColor
// 20 + 4 for the distance + 16 for the colour.
constexpr int32_t kBl3StageColorGradient = 40;    // var_gradient_dis, var_color
// 20 + 8 + 16. The double-offset stages use this value too, as they pass the same two varyings.
constexpr int32_t kBl3StageArray = 44;            // vTexCoord, verColor
// 20 + 16 + 8 + 4, the largest record here.
constexpr int32_t kBl3StageBatch = 48;            // vColor, vTexCoord, vUseTex


// --- text pieces ---------------------------------------------------------------------
// (dialect pieces: techniques/lines/broad_line_glsl_dialect.h)

#define BL3_FRAG2 BL_ES2 "precision mediump float;\n"
// BL_ES3 has to come first, because GLSL accepts #version only at the start of a text. ES 3.00 has
// no gl_FragColor, so the colour output is declared here under the name that BL_OUT3 writes to.
#define BL3_FRAG3 BL_ES3 "precision mediump float;\nprecision highp int;\nlayout(location = 0) out vec4 oFragColor;\n"
// Distances are highp in the pixel stages where the device has it.
#define BL3_FRAG2_HIGH                                          \
  "#ifdef GL_FRAGMENT_PRECISION_HIGH\n#define BL_DIST highp\n" \
  "#else\n#define BL_DIST mediump\n#endif\n"

// Shared by every vertex stage but the batch one. g_widthParam.x is the width in all of them; y, z
// and w have a meaning only in the stages that read them.
#define BL3_EXPAND_UNIFORMS "uniform highp mat4 g_mvpMatrix;\nuniform highp vec4 g_widthParam;\n"
// p = position + normal x width, projected; the offset is in model units.
#define BL3_EXPAND_BODY                                                   \
  "  highp vec3 p = position + normal * g_widthParam.x;\n"              \
  "  gl_Position = g_mvpMatrix * vec4(p, 1.0);\n"

// --- RENDERER_BORDLINE3D_VERT ----------------------------------------------------------

#define BL3_VERT_BODY                                                              \
  "void main() {\n" BL3_EXPAND_BODY                                                \
  "  vTexCoord = vec2(texcoord.x, texcoord.y * g_widthParam.y + g_widthParam.z);\n" \
  "}\n"
// The v coordinate is scaled by g_widthParam.y and shifted by g_widthParam.z: with y = 2 and z =
// 0.25, v = 0.5 becomes 1.25. u passes unchanged. A y of 1 and a z of 0 leave the texture as the
// vertices give it.
const char kBordline3DVertStageText2[] = BL_ES2 BL_IN2("highp vec3", "position") BL_IN2("highp vec3", "normal")
    BL_IN2("mediump vec2", "texcoord") BL3_EXPAND_UNIFORMS BL_VOUT2("mediump vec2", "vTexCoord") BL3_VERT_BODY;
// The locations 0, 1 and 2 follow the row order of kBl3VertAttributes. ES 1.00 has no layout
// qualifier, so in the other text only the names identify the inputs.
const char kBordline3DVertStageText3[] = BL_ES3 BL_IN3(0, "highp vec3", "position") BL_IN3(1, "highp vec3", "normal")
    BL_IN3(2, "mediump vec2", "texcoord") BL3_EXPAND_UNIFORMS BL_VOUT3("mediump vec2", "vTexCoord") BL3_VERT_BODY;

// --- RENDERER_BORDLINE3DCOLOR_VERT -----------------------------------------------------

#define BL3_COLOR_VERT_BODY "void main() {\n" BL3_EXPAND_BODY "}\n"
// Passes no varyings, which suits a pixel stage that takes its whole colour from a uniform.
const char kBl3ColorVertText2[] = BL_ES2 BL_IN2("highp vec3", "position") BL_IN2("highp vec3", "normal")
    BL3_EXPAND_UNIFORMS BL3_COLOR_VERT_BODY;
// The text declares only position and normal, matching the shared position-and-normal layout its
// record uses.
const char kBl3ColorVertText3[] = BL_ES3 BL_IN3(0, "highp vec3", "position") BL_IN3(1, "highp vec3", "normal")
    BL3_EXPAND_UNIFORMS BL3_COLOR_VERT_BODY;

// --- RENDERER_BORDLINE3DARRAY_VERT -----------------------------------------------------

#define BL3_ARRAY_VERT_BODY \
  "void main() {\n" BL3_EXPAND_BODY "  vTexCoord = texcoord;\n  verColor = color;\n}\n"
// Unlike the plain line, this stage passes texcoord on as it is, so g_widthParam.y and z have no
// effect. The colour travels with each vertex, which lets differently coloured lines share a draw.
const char kBl3ArrayVertText2[] = BL_ES2 BL_IN2("highp vec3", "position") BL_IN2("highp vec3", "normal")
    BL_IN2("mediump vec2", "texcoord") BL_IN2("mediump vec4", "color") BL3_EXPAND_UNIFORMS
        BL_VOUT2("mediump vec2", "vTexCoord") BL_VOUT2("mediump vec4", "verColor") BL3_ARRAY_VERT_BODY;
// Colour comes after texcoord, at location 3, the order kBl3ArrayVertAttributes lists.
const char kBl3ArrayVertText3[] = BL_ES3 BL_IN3(0, "highp vec3", "position") BL_IN3(1, "highp vec3", "normal")
    BL_IN3(2, "mediump vec2", "texcoord") BL_IN3(3, "mediump vec4", "color") BL3_EXPAND_UNIFORMS
        BL_VOUT3("mediump vec2", "vTexCoord") BL_VOUT3("mediump vec4", "verColor") BL3_ARRAY_VERT_BODY;

// --- RENDERER_BORDLINE3DARRAYCOLOR_VERT ------------------------------------------------

#define BL3_ARRAYCOLOR_VERT_BODY "void main() {\n" BL3_EXPAND_BODY "  verColor = color;\n}\n"
// The untextured form of the array stage: no texcoord comes in and no vTexCoord goes out.
const char kBl3ArrayColorVertText2[] = BL_ES2 BL_IN2("highp vec3", "position") BL_IN2("highp vec3", "normal")
    BL_IN2("mediump vec4", "color") BL3_EXPAND_UNIFORMS BL_VOUT2("mediump vec4", "verColor")
        BL3_ARRAYCOLOR_VERT_BODY;
// With no texcoord, colour moves up to location 2; in the textured array text it is at 3. The two
// attribute tables differ in the same way, so they can't be swapped.
const char kBl3ArrayColorVertText3[] = BL_ES3 BL_IN3(0, "highp vec3", "position")
    BL_IN3(1, "highp vec3", "normal") BL_IN3(2, "mediump vec4", "color") BL3_EXPAND_UNIFORMS
        BL_VOUT3("mediump vec4", "verColor") BL3_ARRAYCOLOR_VERT_BODY;

// --- RENDERER_BORDLINE3D_BATCH_VERT ----------------------------------------------------

#define BL3_BATCH_UNIFORMS "uniform highp mat4 g_mvpMatrix;\nuniform highp float g_widthScale;\n"
// The width here is the single float g_widthScale and not g_widthParam.x, which is why this stage
// has its own uniform block.
#define BL3_BATCH_VERT_BODY                                 \
  "void main() {\n"                                         \
  "  highp vec3 p = position + normal * g_widthScale;\n"    \
  "  gl_Position = g_mvpMatrix * vec4(p, 1.0);\n"           \
  "  vColor = color;\n"                                     \
  "  vTexCoord = texcoord;\n"                               \
  "  vUseTex = useTex;\n"                                   \
  "}\n"
// useTex goes through as a varying, so textured and plain lines can sit in one vertex buffer and
// be drawn together.
const char kBl3BatchVertText2[] = BL_ES2 BL_IN2("highp vec3", "position") BL_IN2("highp vec3", "normal")
    BL_IN2("mediump vec2", "texcoord") BL_IN2("mediump vec4", "color") BL_IN2("mediump float", "useTex")
        BL3_BATCH_UNIFORMS BL_VOUT2("mediump vec4", "vColor") BL_VOUT2("mediump vec2", "vTexCoord")
            BL_VOUT2("mediump float", "vUseTex") BL3_BATCH_VERT_BODY;
// Colour is declared as a vec4 although the buffer holds four normalized bytes: a byte of 255
// arrives as 1.0 and 128 as about 0.502. The shader text needs no conversion.
const char kBl3BatchVertText3[] = BL_ES3 BL_IN3(0, "highp vec3", "position") BL_IN3(1, "highp vec3", "normal")
    BL_IN3(2, "mediump vec2", "texcoord") BL_IN3(3, "mediump vec4", "color") BL_IN3(4, "mediump float", "useTex")
        BL3_BATCH_UNIFORMS BL_VOUT3("mediump vec4", "vColor") BL_VOUT3("mediump vec2", "vTexCoord")
            BL_VOUT3("mediump float", "vUseTex") BL3_BATCH_VERT_BODY;

// --- RENDERER_BORDLINE3DCOLORGRADIENT_VERT ---------------------------------------------

#define BL3_COLORGRADIENT_VERT_BODY \
  "void main() {\n" BL3_EXPAND_BODY "  var_gradient_dis = gradient_dis;\n  var_color = color;\n}\n"
// gradient_dis stays highp into and out of this stage, since it is compared with distances that
// may be large, while the colour needs only mediump.
const char kBl3ColorGradientVertText2[] = BL_ES2 BL_IN2("highp vec3", "position")
    BL_IN2("highp vec3", "normal") BL_IN2("mediump vec4", "color") BL_IN2("highp float", "gradient_dis")
        BL3_EXPAND_UNIFORMS BL_VOUT2("highp float", "var_gradient_dis") BL_VOUT2("mediump vec4", "var_color")
            BL3_COLORGRADIENT_VERT_BODY;
// Colour is at location 2 and gradient_dis at 3, the row order of kBl3ColorGradientVertAttributes.
const char kBl3ColorGradientVertText3[] = BL_ES3 BL_IN3(0, "highp vec3", "position")
    BL_IN3(1, "highp vec3", "normal") BL_IN3(2, "mediump vec4", "color") BL_IN3(3, "highp float", "gradient_dis")
        BL3_EXPAND_UNIFORMS BL_VOUT3("highp float", "var_gradient_dis") BL_VOUT3("mediump vec4", "var_color")
            BL3_COLORGRADIENT_VERT_BODY;

// --- RENDERER_BORDLINE3DTEXTUREGRADIENT_VERT -------------------------------------------

#define BL3_TEXGRADIENT_VERT_BODY \
  "void main() {\n" BL3_EXPAND_BODY "  vTexCoord = texcoord;\n  var_gradient_dis = gradient_dis;\n}\n"
// Carries the same distance as the colour-gradient stage but a texcoord in place of the vertex
// colour, so the two need separate layouts.
const char kBl3TexGradientVertText2[] = BL_ES2 BL_IN2("highp vec3", "position") BL_IN2("highp vec3", "normal")
    BL_IN2("mediump vec2", "texcoord") BL_IN2("highp float", "gradient_dis") BL3_EXPAND_UNIFORMS
        BL_VOUT2("mediump vec2", "vTexCoord") BL_VOUT2("highp float", "var_gradient_dis") BL3_TEXGRADIENT_VERT_BODY;
// The distance is at location 3 here too, after texcoord at 2.
const char kBl3TexGradientVertText3[] = BL_ES3 BL_IN3(0, "highp vec3", "position")
    BL_IN3(1, "highp vec3", "normal") BL_IN3(2, "mediump vec2", "texcoord") BL_IN3(3, "highp float", "gradient_dis")
        BL3_EXPAND_UNIFORMS BL_VOUT3("mediump vec2", "vTexCoord") BL_VOUT3("highp float", "var_gradient_dis")
            BL3_TEXGRADIENT_VERT_BODY;

// --- RENDERER_BORDLINE3DTMC_VERT -------------------------------------------------------
// Traffic band: the band part of the texture (u from tmcUStart to
// tmcUStart + tmcUWidth) is stretched or narrowed on the road. normal.xy is
// the offset, normal.z the band-to-road ratio.

#define BL3_TMC_VERT_BODY                                                                         \
  "const highp float tmcUStart = 0.75;\n"                                                         \
  "const highp float tmcUWidth = 0.125;\n"                                                        \
  "void main() {\n"                                                                               \
  "  highp vec3 p = position + vec3(normal.xy, 0.0) * g_widthParam.x *\n"                        \
  "                 (1.0 + scaleEnd * g_widthParam.w);\n"                                        \
  "  gl_Position = g_mvpMatrix * vec4(p, 1.0);\n"                                                 \
  "  highp float tmcScale = clamp(g_widthParam.y, 0.0, 2.0);\n"                                   \
  "  highp float roadNarrowScale = clamp(g_widthParam.z, 0.0, 1.0);\n"                            \
  "  highp float tmcVsRoad = normal.z;\n"                                                         \
  "  highp float u = texcoord.x;\n"                                                               \
  "  if (u > tmcUStart) {\n"                                                                      \
  "    u = tmcUStart + tmcUWidth + tmcUWidth * ((u - tmcUStart) / tmcUWidth - tmcScale) *\n"      \
  "        tmcVsRoad / (tmcScale * tmcVsRoad + roadNarrowScale);\n"                               \
  "  } else {\n"                                                                                  \
  "    u = tmcUStart - tmcUWidth * (1.0 - roadNarrowScale) / (tmcVsRoad * tmcScale + roadNarrowScale);\n" \
  "  }\n"                                                                                         \
  "  vTexCoord = vec2(u, texcoord.y);\n"                                                          \
  "}\n"
// Only normal.xy moves the point, as normal.z holds a ratio. With width 2, scaleEnd 1 and
// g_widthParam.w 0.5, the offset is 2 x 1.5 = 3 per unit. For a ratio of 0.5 and a road scale of
// 1, an input u of 0.875 stays 0.875 at band scale 1, and becomes 0.9 at 0.5 and 0.84375 at 2.
// Inputs at or below 0.75 all get one value, which is 0.75 when the road scale is 1. The divisor,
// ratio x band scale + road scale, must stay above zero.
const char kBl3TmcVertText2[] = BL_ES2 BL_IN2("highp vec3", "position") BL_IN2("highp vec3", "normal")
    BL_IN2("mediump vec2", "texcoord") BL_IN2("highp float", "scaleEnd") BL3_EXPAND_UNIFORMS
        BL_VOUT2("mediump vec2", "vTexCoord") BL3_TMC_VERT_BODY;
// scaleEnd is at location 3, after the three inputs of the plain line. A vertex with scaleEnd 0
// keeps the plain width whatever g_widthParam.w is.
const char kBl3TmcVertText3[] = BL_ES3 BL_IN3(0, "highp vec3", "position") BL_IN3(1, "highp vec3", "normal")
    BL_IN3(2, "mediump vec2", "texcoord") BL_IN3(3, "highp float", "scaleEnd") BL3_EXPAND_UNIFORMS
        BL_VOUT3("mediump vec2", "vTexCoord") BL3_TMC_VERT_BODY;

// --- RENDERER_DOUBLEOFFSETBORDLINE_VERT ------------------------------------------------

#define BL3_DOUBLEOFFSET_VERT_BODY                                                    \
  "void main() {\n"                                                                   \
  "  highp vec3 p = position + offset1 * g_widthParam.x + offset2 * g_widthParam.x;\n" \
  "  gl_Position = g_mvpMatrix * vec4(p, 1.0);\n"                                     \
  "  vTexCoord = texcoord;\n"                                                         \
  "  verColor = color;\n"                                                             \
  "}\n"
// Both offsets are scaled by the same width and added: (1, 0, 0) and (0, 1, 0) at width 3 move the
// point by (3, 3, 0). A zero offset2 leaves a line with a single offset.
const char kBl3DoubleOffsetVertText2[] = BL_ES2 BL_IN2("highp vec3", "position") BL_IN2("highp vec3", "offset1")
    BL_IN2("highp vec3", "offset2") BL_IN2("mediump vec4", "color") BL_IN2("mediump vec2", "texcoord")
        BL3_EXPAND_UNIFORMS BL_VOUT2("mediump vec2", "vTexCoord") BL_VOUT2("mediump vec4", "verColor")
            BL3_DOUBLEOFFSET_VERT_BODY;
// Here colour is at location 3 and texcoord at 4, the reverse of the array stage, and
// kBl3DoubleOffsetVertAttributes lists them in this order. Copying the other layout would feed
// colours into the texture coordinates.
const char kBl3DoubleOffsetVertText3[] = BL_ES3 BL_IN3(0, "highp vec3", "position")
    BL_IN3(1, "highp vec3", "offset1") BL_IN3(2, "highp vec3", "offset2") BL_IN3(3, "mediump vec4", "color")
        BL_IN3(4, "mediump vec2", "texcoord") BL3_EXPAND_UNIFORMS BL_VOUT3("mediump vec2", "vTexCoord")
            BL_VOUT3("mediump vec4", "verColor") BL3_DOUBLEOFFSET_VERT_BODY;

// --- pixel stages ------------------------------------------------------------------------

// RENDERER_BORDLINE_FRAG: texel x colour x exponent.
#define BL3_BORDLINE_FRAG_DECL \
  "uniform vec4 g_orvo_common_color;\nuniform float g_hdrExponent;\nuniform sampler2D g_texSampler;\n"
// TEX and OUT are string literals that the C++ compiler joins into the text, so one body yields
// the texture2D and gl_FragColor form as well as the texture and oFragColor one. Alpha is
// multiplied by the exponent together with the colour.
#define BL3_BORDLINE_FRAG_BODY(TEX, OUT) \
  "void main() {\n  " OUT " = " TEX "(g_texSampler, vTexCoord) * g_orvo_common_color * g_hdrExponent;\n}\n"
// The varying has to be declared with the type and name the vertex text uses, or the program
// doesn't link.
const char kBordlineFragStageText2[] = BL3_FRAG2 BL3_BORDLINE_FRAG_DECL BL_FIN2("mediump vec2", "vTexCoord")
    BL3_BORDLINE_FRAG_BODY(BL_TEX2, BL_OUT2);
// BL3_FRAG3 opens the text, as it brings the version line and the output declaration.
const char kBordlineFragStageText3[] = BL3_FRAG3 BL3_BORDLINE_FRAG_DECL BL_FIN3("mediump vec2", "vTexCoord")
    BL3_BORDLINE_FRAG_BODY(BL_TEX3, BL_OUT3);

// RENDERER_BORDLINE3DANTIALIAS_FRAG: stroke alpha rising from each edge
// across the line and from v = 0 along it; below the threshold, discarded.
#define BL3_ANTIALIAS_FRAG_DECL "uniform vec4 frag[1];\nuniform vec4 g_color;\n"
#define BL3_ANTIALIAS_FRAG_BODY(OUT)                                              \
  "void main() {\n"                                                               \
  "  float strokeMult = frag[0].x;\n"                                             \
  "  float strokeThr = frag[0].y;\n"                                              \
  "  float s = min(1.0, (1.0 - abs(2.0 * vTexCoord.x - 1.0)) * strokeMult) *\n"   \
  "            min(1.0, vTexCoord.y);\n"                                          \
  "  if (s < strokeThr) discard;\n"                                               \
  "  " OUT " = vec4(1.0, 1.0, 1.0, s) * g_color;\n"                               \
  "}\n"
// The stage reads vTexCoord as a place on the stroke and samples no texture. The scale and shift
// of v in the shared vertex stage thus decide where the start of the line fades in.
const char kBordline3DAntialiasFragStageText2[] = BL3_FRAG2 BL3_ANTIALIAS_FRAG_DECL BL_FIN2("mediump vec2", "vTexCoord")
    BL3_ANTIALIAS_FRAG_BODY(BL_OUT2);
// The body takes only an output name, as it has no texture call that would differ between the
// dialects.
const char kBordline3DAntialiasFragStageText3[] = BL3_FRAG3 BL3_ANTIALIAS_FRAG_DECL BL_FIN3("mediump vec2", "vTexCoord")
    BL3_ANTIALIAS_FRAG_BODY(BL_OUT3);

// RENDERER_COLOR_MASK_FRAG: the colour as given.
#define BL3_COLOR_MASK_FRAG_BODY(OUT) "uniform vec4 g_color;\nvoid main() {\n  " OUT " = g_color;\n}\n"
// Reads no varyings, so its record carries the same stage value as the colour vertex stage.
const char kColorMaskFragStageText2[] = BL3_FRAG2 BL3_COLOR_MASK_FRAG_BODY(BL_OUT2);
// Differs from the ES 1.00 text only in its prelude and in writing oFragColor.
const char kColorMaskFragStageText3[] = BL3_FRAG3 BL3_COLOR_MASK_FRAG_BODY(BL_OUT3);

// RENDERER_BORDLINE3DARRAY_FRAG: texel x vertex colour x colour x exponent;
// nearly transparent texels are dropped.
#define BL3_ARRAY_FRAG_DECL "uniform vec4 g_color;\nuniform float g_hdrExponent;\nuniform sampler2D g_texSampler;\n"
// The test looks at the texture's own alpha before any tint, so a line faded through verColor or
// g_color is still drawn, while texels with alpha 0.01 or less are dropped whatever the tint.
// Dropped pixels write neither colour nor depth.
#define BL3_ARRAY_FRAG_BODY(TEX, OUT)                          \
  "void main() {\n"                                            \
  "  vec4 t = " TEX "(g_texSampler, vTexCoord);\n"        \
  "  if (t.a <= 0.01) discard;\n"                              \
  "  " OUT " = t * verColor * g_color * g_hdrExponent;\n"      \
  "}\n"
// Takes both varyings of the array vertex stage under the same names.
const char kBl3ArrayFragText2[] = BL3_FRAG2 BL3_ARRAY_FRAG_DECL BL_FIN2("mediump vec2", "vTexCoord")
    BL_FIN2("mediump vec4", "verColor") BL3_ARRAY_FRAG_BODY(BL_TEX2, BL_OUT2);
// Declares its inputs with "in", where the vertex text has "out"; types and names still have to
// agree.
const char kBl3ArrayFragText3[] = BL3_FRAG3 BL3_ARRAY_FRAG_DECL BL_FIN3("mediump vec2", "vTexCoord")
    BL_FIN3("mediump vec4", "verColor") BL3_ARRAY_FRAG_BODY(BL_TEX3, BL_OUT3);

// RENDERER_BORDLINE3DARRAYCOLOR_FRAG: vertex colour x colour x exponent.
#define BL3_ARRAYCOLOR_FRAG_BODY(OUT)                    \
  "uniform vec4 g_color;\nuniform float g_hdrExponent;\n" \
  "void main() {\n  " OUT " = verColor * g_color * g_hdrExponent;\n}\n"
// Has no discard: without a texture, every covered pixel writes the product of the two colours and
// the exponent.
const char kBl3ArrayColorFragText2[] = BL3_FRAG2 BL_FIN2("mediump vec4", "verColor")
    BL3_ARRAYCOLOR_FRAG_BODY(BL_OUT2);
// verColor is declared ahead of the body, since main reads it and GLSL needs a name declared
// before its use.
const char kBl3ArrayColorFragText3[] = BL3_FRAG3 BL_FIN3("mediump vec4", "verColor")
    BL3_ARRAYCOLOR_FRAG_BODY(BL_OUT3);

// RENDERER_BORDLINE3D_BATCH_FRAG: colour and texturing come with each vertex.
#define BL3_BATCH_FRAG_BODY(TEX, OUT)                                  \
  "uniform sampler2D g_texSampler;\n"                                  \
  "void main() {\n"                                                    \
  "  vec4 base = vec4(1.0);\n"                                         \
  "  if (vUseTex > 0.5) base = " TEX "(g_texSampler, vTexCoord);\n"    \
  "  " OUT " = base * vColor;\n"                                       \
  "}\n"
// base starts as white, so an untextured vertex gives plain vColor. vUseTex is interpolated and
// compared with 0.5, so the vertices of a triangle should agree on 0 or 1; mixed values would
// switch the texture on part-way across it.
const char kBl3BatchFragText2[] = BL3_FRAG2 BL_FIN2("mediump vec4", "vColor") BL_FIN2("mediump vec2", "vTexCoord")
    BL_FIN2("mediump float", "vUseTex") BL3_BATCH_FRAG_BODY(BL_TEX2, BL_OUT2);
// There is no g_color or exponent here, so any tint has to be put into the vertex colours.
const char kBl3BatchFragText3[] = BL3_FRAG3 BL_FIN3("mediump vec4", "vColor") BL_FIN3("mediump vec2", "vTexCoord")
    BL_FIN3("mediump float", "vUseTex") BL3_BATCH_FRAG_BODY(BL_TEX3, BL_OUT3);

// Alpha gradient: inside [g_gradient.x, g_gradient.y] of the gradient
// distance the alpha ramps from (1 - g_gradient.z) to full.
#define BL3_GRADIENT_DECL "uniform vec4 g_color;\nuniform vec4 g_gradient;\nuniform float g_hdrExponent;\n"
#define BL3_GRADIENT_TAIL(OUT)                                                              \
  "  BL_DIST float d = var_gradient_dis;\n"                                                 \
  "  if (d >= g_gradient.x && d <= g_gradient.y) {\n"                                       \
  "    c.a *= ((d - g_gradient.x) / (g_gradient.y - g_gradient.x) - 1.0) * g_gradient.z + 1.0;\n" \
  "  }\n"                                                                                   \
  "  " OUT " = c * g_hdrExponent;\n"                                                        \
  "}\n"
// ES 3.00 guarantees highp in pixel stages, so this needs no test like the one in BL3_FRAG2_HIGH.
#define BL3_DIST3 "#define BL_DIST highp\n"

// RENDERER_BORDLINE3DCOLORGRADIENT_FRAG
#define BL3_COLORGRADIENT_FRAG_BODY(OUT) \
  BL3_GRADIENT_DECL "void main() {\n  vec4 c = var_color * g_color;\n" BL3_GRADIENT_TAIL(OUT)
// BL3_FRAG2_HIGH has to come before the inputs, because var_gradient_dis is declared with BL_DIST.
// That word sits inside string literals, so the GLSL preprocessor replaces it and the C++ one
// leaves it alone.
const char kBl3ColorGradientFragText2[] = BL3_FRAG2 BL3_FRAG2_HIGH BL_FIN2("BL_DIST float", "var_gradient_dis")
    BL_FIN2("mediump vec4", "var_color") BL3_COLORGRADIENT_FRAG_BODY(BL_OUT2);
// BL3_DIST3 follows the prelude and not the other way round, which keeps the version line first.
const char kBl3ColorGradientFragText3[] = BL3_FRAG3 BL3_DIST3 BL_FIN3("BL_DIST float", "var_gradient_dis")
    BL_FIN3("mediump vec4", "var_color") BL3_COLORGRADIENT_FRAG_BODY(BL_OUT3);

// RENDERER_BORDLINE3DTEXTUREGRADIENT_FRAG
#define BL3_TEXGRADIENT_FRAG_BODY(TEX, OUT)                                            \
  BL3_GRADIENT_DECL "uniform sampler2D g_texSampler;\n"                                \
  "void main() {\n  vec4 c = " TEX "(g_texSampler, vTexCoord) * g_color;\n" BL3_GRADIENT_TAIL(OUT)
// Shares the gradient declarations and tail with the colour variant; only the starting colour
// differs, here texel x g_color.
const char kBl3TexGradientFragText2[] = BL3_FRAG2 BL3_FRAG2_HIGH BL_FIN2("mediump vec2", "vTexCoord")
    BL_FIN2("BL_DIST float", "var_gradient_dis") BL3_TEXGRADIENT_FRAG_BODY(BL_TEX2, BL_OUT2);
// The fade multiplies the alpha left after the texel and g_color, so transparent texels stay
// transparent.
const char kBl3TexGradientFragText3[] = BL3_FRAG3 BL3_DIST3 BL_FIN3("mediump vec2", "vTexCoord")
    BL_FIN3("BL_DIST float", "var_gradient_dis") BL3_TEXGRADIENT_FRAG_BODY(BL_TEX3, BL_OUT3);

// RENDERER_BORDLINE3DTMC_FRAG: texel x colour.
#define BL3_TMC_FRAG_BODY(TEX, OUT)                     \
  "uniform vec4 g_color;\nuniform sampler2D g_texSampler;\n" \
  "void main() {\n  " OUT " = " TEX "(g_texSampler, vTexCoord) * g_color;\n}\n"
// Uses the u remapped by the vertex stage as it arrives, so the band's shape is decided wholly
// there. No exponent is applied.
const char kBl3TmcFragText2[] = BL3_FRAG2 BL_FIN2("mediump vec2", "vTexCoord") BL3_TMC_FRAG_BODY(BL_TEX2, BL_OUT2);
// Needs no highp distance define, since vTexCoord is its only input.
const char kBl3TmcFragText3[] = BL3_FRAG3 BL_FIN3("mediump vec2", "vTexCoord") BL3_TMC_FRAG_BODY(BL_TEX3, BL_OUT3);

// RENDERER_DOUBLEOFFSETBORDLINE_FRAG: texel x vertex colour x exponent.
#define BL3_DOUBLEOFFSET_FRAG_BODY(TEX, OUT)                       \
  "uniform float g_hdrExponent;\nuniform sampler2D g_texSampler;\n" \
  "void main() {\n  " OUT " = " TEX "(g_texSampler, vTexCoord) * verColor * g_hdrExponent;\n}\n"
// The tint comes from the vertices alone: there is no g_color, and the exponent is the only
// uniform value besides the texture.
const char kBl3DoubleOffsetFragText2[] = BL3_FRAG2 BL_FIN2("mediump vec2", "vTexCoord")
    BL_FIN2("mediump vec4", "verColor") BL3_DOUBLEOFFSET_FRAG_BODY(BL_TEX2, BL_OUT2);
// vTexCoord and verColor are the pair the array stages use, which is why both families share one
// stage value.
const char kBl3DoubleOffsetFragText3[] = BL3_FRAG3 BL_FIN3("mediump vec2", "vTexCoord")
    BL_FIN3("mediump vec4", "verColor") BL3_DOUBLEOFFSET_FRAG_BODY(BL_TEX3, BL_OUT3);

// --- stage records ---------------------------------------------------------------------

constexpr auto kBl3VertAttributes = AttributesInOrder({kPositionRow, kNormalRow, kTexcoordRow});
// Row order is location order in the ES 3.00 text, here 0 to 3. The tables below keep the same
// rule, so a row moved in one of them needs its locations changed as well.
constexpr auto kBl3ArrayVertAttributes = AttributesInOrder({
    kPositionRow, kNormalRow, kTexcoordRow, AttributeVec4("color", kAttributeUsageTexcoord)
});
// No texcoord row, so colour is the third entry and lands at location 2.
constexpr auto kBl3ArrayColorVertAttributes = AttributesInOrder({
    kPositionRow, kNormalRow, AttributeVec4("color", kAttributeUsageTexcoord)
});
// Colour is packed in four normalized bytes here, against four floats in the other layouts, which
// saves 12 bytes a vertex. Data built for the array layout therefore doesn't fit this one.
constexpr auto kBl3BatchVertAttributes = AttributesInOrder({
    kPositionRow, kNormalRow, kTexcoordRow, AttributeUByte4Norm("color", kAttributeUsageTexcoord),
    AttributeFloat("useTex", kAttributeUsageTexcoord)
});
// Four entries: colour at 2 and the distance at 3.
constexpr auto kBl3ColorGradientVertAttributes = AttributesInOrder({
    kPositionRow, kNormalRow, AttributeVec4("color", kAttributeUsageTexcoord),
    AttributeFloat("gradient_dis", kAttributeUsageTexcoord)
});
// The distance is again the fourth entry, but the third is a texcoord and not a colour.
constexpr auto kBl3TexGradientVertAttributes = AttributesInOrder({
    kPositionRow, kNormalRow, kTexcoordRow, AttributeFloat("gradient_dis", kAttributeUsageTexcoord)
});
// The normal row keeps its usual three components although the shader reads z as a ratio and not
// as a direction.
constexpr auto kBl3TmcVertAttributes = AttributesInOrder({
    kPositionRow, kNormalRow, kTexcoordRow, AttributeFloat("scaleEnd", kAttributeUsageTexcoord)
});
// The two offsets take the place of a normal, and texcoord comes last, after colour.
constexpr auto kBl3DoubleOffsetVertAttributes = AttributesInOrder({
    kPositionRow, AttributeVec3("offset1", kAttributeUsageTexcoord),
    AttributeVec3("offset2", kAttributeUsageTexcoord), AttributeVec4("color", kAttributeUsageTexcoord), kTexcoordRow
});

// The matrix fills bytes 0 to 63 and g_widthParam 64 to 79.
constexpr auto kBl3ExpandMembers = LayOutStd140({UniformMat4("g_mvpMatrix"), UniformVec4("g_widthParam")});
// g_widthScale is at byte 64, where the other block has g_widthParam, but it is one float and not
// a vec4.
constexpr auto kBl3BatchVertMembers = LayOutStd140({UniformMat4("g_mvpMatrix"), UniformFloat("g_widthScale")});
// The tint is g_orvo_common_color in this stage and g_color in the others, so code that sets
// colours by name has to tell them apart.
constexpr auto kBl3BordlineFragMembers = LayOutStd140({
    UniformVec4("g_orvo_common_color"), UniformFloat("g_hdrExponent")
});
// The text declares frag as an array of one vec4. Under std140 that takes 16 bytes, just as a
// single vec4 does, so g_color follows at 16 either way.
constexpr auto kBl3AntialiasFragMembers = LayOutStd140({UniformVec4("frag"), UniformVec4("g_color")});
// Used by both array pixel stages; the colour is at 0 and the exponent at 16.
constexpr auto kBl3ColorExponentMembers = LayOutStd140({UniformVec4("g_color"), UniformFloat("g_hdrExponent")});
// Matches BL3_GRADIENT_DECL member for member: 0, 16 and 32. The texture variant's sampler isn't
// listed, as samplers go into the texture table.
constexpr auto kBl3GradientFragMembers = LayOutStd140({
    UniformVec4("g_color"), UniformVec4("g_gradient"), UniformFloat("g_hdrExponent")
});
// Only the exponent, for the double-offset stage.
constexpr auto kBl3ExponentMembers = LayOutStd140({UniformFloat("g_hdrExponent")});

// Every textured pixel stage here samples under this one name, so a single table is enough.
const GeneratedTextureSlot kBl3TexSlots[] = {{"g_texSampler", 0}};

// One descriptor for all the textured stages; those that sample nothing take kGeneratedNoTextures.
constexpr GeneratedTextureTableDesc kBl3OneTexture = OwnTextures(kBl3TexSlots);
// Gives the laid-out members the descriptor type once, for every vertex stage except the batch
// one.
constexpr GeneratedParamBlockDesc kBl3ExpandParams = kBl3ExpandMembers;

// Each row names its ES 1.00 text first and its ES 3.00 text second. The stage value has to equal
// that of the partner in the technique: the colour vertex stage, for one, carries 20 like the
// colour mask it is paired with.
RENDERER_VERTEX_STAGE_ROW(kBl3ColorVert, "BORDLINE3DCOLOR_VERT", kBl3StageNoVaryings, kPositionNormalAttributes, kBl3ExpandParams, kBl3ColorVertText2, kBl3ColorVertText3)
RENDERER_VERTEX_STAGE_ROW(kBl3ArrayVert, "BORDLINE3DARRAY_VERT", kBl3StageArray, kBl3ArrayVertAttributes, kBl3ExpandParams, kBl3ArrayVertText2, kBl3ArrayVertText3)
RENDERER_VERTEX_STAGE_ROW(kBl3ArrayColorVert, "BORDLINE3DARRAYCOLOR_VERT", kBl3StageArrayColor, kBl3ArrayColorVertAttributes, kBl3ExpandParams, kBl3ArrayColorVertText2, kBl3ArrayColorVertText3)
RENDERER_VERTEX_STAGE_ROW(kBl3BatchVert, "BORDLINE3D_BATCH_VERT", kBl3StageBatch, kBl3BatchVertAttributes, kBl3BatchVertMembers, kBl3BatchVertText2, kBl3BatchVertText3)
RENDERER_VERTEX_STAGE_ROW(kBl3ColorGradientVert, "BORDLINE3DCOLORGRADIENT_VERT", kBl3StageColorGradient, kBl3ColorGradientVertAttributes, kBl3ExpandParams, kBl3ColorGradientVertText2, kBl3ColorGradientVertText3)
RENDERER_VERTEX_STAGE_ROW(kBl3TexGradientVert, "BORDLINE3DTEXTUREGRADIENT_VERT", kBl3StageTexGradient, kBl3TexGradientVertAttributes, kBl3ExpandParams, kBl3TexGradientVertText2, kBl3TexGradientVertText3)
RENDERER_VERTEX_STAGE_ROW(kBl3TmcVert, "BORDLINE3DTMC_VERT", kBl3StageTmc, kBl3TmcVertAttributes, kBl3ExpandParams, kBl3TmcVertText2, kBl3TmcVertText3)
RENDERER_VERTEX_STAGE_ROW(kBl3DoubleOffsetVert, "DOUBLEOFFSETBORDLINE_VERT", kBl3StageArray, kBl3DoubleOffsetVertAttributes, kBl3ExpandParams, kBl3DoubleOffsetVertText2, kBl3DoubleOffsetVertText3)

RENDERER_PIXEL_STAGE_ROW(kBl3ArrayFrag, "BORDLINE3DARRAY_FRAG", kBl3StageArray, kBl3OneTexture, kBl3ColorExponentMembers, kBl3ArrayFragText2, kBl3ArrayFragText3)
RENDERER_PIXEL_STAGE_ROW(kBl3ArrayColorFrag, "BORDLINE3DARRAYCOLOR_FRAG", kBl3StageArrayColor, kGeneratedNoTextures, kBl3ColorExponentMembers, kBl3ArrayColorFragText2, kBl3ArrayColorFragText3)
RENDERER_PIXEL_STAGE_ROW(kBl3BatchFrag, "BORDLINE3D_BATCH_FRAG", kBl3StageBatch, kBl3OneTexture, kGeneratedNoParams, kBl3BatchFragText2, kBl3BatchFragText3)
RENDERER_PIXEL_STAGE_ROW(kBl3ColorGradientFrag, "BORDLINE3DCOLORGRADIENT_FRAG", kBl3StageColorGradient, kGeneratedNoTextures, kBl3GradientFragMembers, kBl3ColorGradientFragText2, kBl3ColorGradientFragText3)
RENDERER_PIXEL_STAGE_ROW(kBl3TexGradientFrag, "BORDLINE3DTEXTUREGRADIENT_FRAG", kBl3StageTexGradient, kBl3OneTexture, kBl3GradientFragMembers, kBl3TexGradientFragText2, kBl3TexGradientFragText3)
RENDERER_PIXEL_STAGE_ROW(kBl3TmcFrag, "BORDLINE3DTMC_FRAG", kBl3StageTmc, kBl3OneTexture, kColorParams, kBl3TmcFragText2, kBl3TmcFragText3)
RENDERER_PIXEL_STAGE_ROW(kBl3DoubleOffsetFrag, "DOUBLEOFFSETBORDLINE_FRAG", kBl3StageArray, kBl3OneTexture, kBl3ExponentMembers, kBl3DoubleOffsetFragText2, kBl3DoubleOffsetFragText3)

// A technique of this family: no pipeline feature mask, no depth-stencil or
// rasterizer state; `sampler` -1 or preset 3, `blend` -1 or preset 2.
constexpr RendererTechniqueDesc Bl3Technique(const char* name, const GeneratedStageDesc* vs,
                                             const GeneratedStageDesc* ps, int32_t sampler, int32_t blend) {
  // The 0 is the empty feature mask, and the two closing -1 values leave out the depth-stencil and
  // rasterizer states. Sampler and blend are the only settings that vary between the techniques
  // below.
  return PresetTechnique(name, vs, ps, 0, sampler, blend, -1, -1);
}

}  // namespace

// These four stages stand outside the unnamed namespace, unlike the ones above. The vertex stage
// here serves both the textured and the antialiased technique, so a change to its varyings affects
// two pixel stages.
RENDERER_VERTEX_STAGE_ROW(kBordline3DVertStage, "BORDLINE3D_VERT", kBl3StageTexCoord, kBl3VertAttributes, kBl3ExpandParams, kBordline3DVertStageText2, kBordline3DVertStageText3)
RENDERER_PIXEL_STAGE_ROW(kBordlineFragStage, "BORDLINE_FRAG", kBl3StageTexCoord, kBl3OneTexture, kBl3BordlineFragMembers, kBordlineFragStageText2, kBordlineFragStageText3)
RENDERER_PIXEL_STAGE_ROW(kBordline3DAntialiasFragStage, "BORDLINE3DANTIALIAS_FRAG", kBl3StageTexCoord, kGeneratedNoTextures, kBl3AntialiasFragMembers, kBordline3DAntialiasFragStageText2, kBordline3DAntialiasFragStageText3)
RENDERER_PIXEL_STAGE_ROW(kColorMaskFragStage, "COLOR_MASK_FRAG", kBl3StageNoVaryings, kGeneratedNoTextures, kColorParams, kColorMaskFragStageText2, kColorMaskFragStageText3)

const RendererTechniqueDesc kBroadLine3DTechnique = Bl3Technique("TECH_BROADLINE_3D", &kBordline3DVertStage, &kBordlineFragStage, kSamplerPresetMipmapRepeat, -1);
// The only technique here with a blend preset, because its soft edges exist only as alpha. It
// needs no sampler, as its pixel stage reads no texture.
const RendererTechniqueDesc kBroadLine3DAntialiasTechnique = Bl3Technique(
    "TECH_BROADLINE_3D_ANTIALIAS", &kBordline3DVertStage, &kBordline3DAntialiasFragStage, -1, kBlendPresetAlpha);
// One flat colour for the whole draw, with neither sampler nor blending.
const RendererTechniqueDesc kBroadLine3DColorTechnique = Bl3Technique("TECH_BROADLINE_3D_COLOR", &kBl3ColorVert, &kColorMaskFragStage, -1, -1);
// Drops nearly transparent texels in the shader, which cuts out the shape of the texture without a
// blend preset.
const RendererTechniqueDesc kBroadLine3DArrayTechnique = Bl3Technique("TECH_BROADLINE_3D_ARRAY", &kBl3ArrayVert, &kBl3ArrayFrag, kSamplerPresetMipmapRepeat, -1);
// The untextured partner of the array technique, so it goes without a sampler.
const RendererTechniqueDesc kBroadLine3DArrayColorTechnique = Bl3Technique("TECH_BROADLINE_3D_ARRAY_COLOR", &kBl3ArrayColorVert, &kBl3ArrayColorFrag, -1, -1);
// Sets a sampler even if a batch holds only plain lines, since each vertex decides whether the
// texture is read.
const RendererTechniqueDesc kBroadLine3DBatchTechnique = Bl3Technique("TECH_BROADLINE_3D_BATCH", &kBl3BatchVert, &kBl3BatchFrag, kSamplerPresetMipmapRepeat, -1);
// The fade changes only the alpha written; no blend preset is set here to apply it.
const RendererTechniqueDesc kBroadLine3DColorGradientTechnique = Bl3Technique("TECH_BROADLINE_3D_COLOR_GRADIENT", &kBl3ColorGradientVert, &kBl3ColorGradientFrag, -1, -1);
// Adds a sampler to the gradient setup, as its starting colour is a texel.
const RendererTechniqueDesc kBroadLine3DTextureGradientTechnique = Bl3Technique(
    "TECH_BROADLINE_3D_TEXTURE_GRADIENT", &kBl3TexGradientVert, &kBl3TexGradientFrag, kSamplerPresetMipmapRepeat, -1);
// Its vertices need the ratio in normal.z and a scaleEnd value, so buffers made for the plain line
// don't suit it.
const RendererTechniqueDesc kBroadLine3DTmcTechnique = Bl3Technique("TECH_BROADLINE_3D_TMC", &kBl3TmcVert, &kBl3TmcFrag, kSamplerPresetMipmapRepeat, -1);
// Pairs the two-offset vertex stage with a pixel stage that takes its tint from the vertices.
const RendererTechniqueDesc kDoubleOffsetBroadLineTechnique = Bl3Technique(
    "TECH_DOUBLE_OFFSET_BROADLINE", &kBl3DoubleOffsetVert, &kBl3DoubleOffsetFrag, kSamplerPresetMipmapRepeat, -1);
// clang-format on

}  // namespace vitrel
