/*
 * Builds the table that pairs each canvas technique id with its shader program description, and
 * hands it out through a library object. GLSL sources are put together from string macros: a
 * shared body is joined to a prefix for either shader level, giving two texts per stage. Stage
 * records then tie the texts to attributes, textures and uniform sizes, technique records pair a
 * vertex with a pixel stage, and the table lists the techniques. Uniform layouts are written
 * twice, in GLSL and in the records, and the two must agree.
 */
#include "canvas/canvas_technique_library.h"

#include "render/system/render_manager.h"
#include "render/system/technique.h"
#include "render/system/technique_id_table.h"

namespace canvas_2d {

namespace {
// The fourteen ids, drawn in table order by this unit's static initialiser.
const vitrel::TechniqueIdTable<kCanvasTechniqueCount> kCanvasIds = vitrel::AllocTechniqueIds<kCanvasTechniqueCount>();
}  // namespace

// The extern is needed because a const at namespace scope is otherwise private to its translation
// unit. The ids are filled after kCanvasIds above them; an initialiser in another translation unit
// may run earlier and still read 0.
extern const uint64_t CANVAS_TECH_FILLGRAD = kCanvasIds.ids[0];
extern const uint64_t CANVAS_TECH_SIMPLE = kCanvasIds.ids[1];
extern const uint64_t CANVAS_TECH_IMG = kCanvasIds.ids[2];
extern const uint64_t CANVAS_TECH_CHAR = kCanvasIds.ids[3];
extern const uint64_t CANVAS_TECH_LINEAR_GRADIENT = kCanvasIds.ids[4];
extern const uint64_t CANVAS_TECH_TEXT_LINEAR_GRADIENT = kCanvasIds.ids[5];
extern const uint64_t CANVAS_TECH_RADIAL_GRADIENT_SAMECENTER = kCanvasIds.ids[6];
extern const uint64_t CANVAS_TECH_RADIAL_GRADIENT_SAMERADIUS = kCanvasIds.ids[7];
extern const uint64_t CANVAS_TECH_RADIAL_GRADIENT_NONESAME = kCanvasIds.ids[8];
extern const uint64_t CANVAS_TECH_TEXT_RADIAL_GRADIENT_SAMECENTER = kCanvasIds.ids[9];
extern const uint64_t CANVAS_TECH_TEXT_RADIAL_GRADIENT_SAMERADIUS = kCanvasIds.ids[10];
extern const uint64_t CANVAS_TECH_TEXT_RADIAL_GRADIENT_NONESAME = kCanvasIds.ids[11];
extern const uint64_t CANVAS_TECH_BOX_GRADIENT = kCanvasIds.ids[12];
extern const uint64_t CANVAS_TECH_TEXT_BOX_GRADIENT = kCanvasIds.ids[13];

// clang-format off
namespace {

using vitrel::GeneratedParamMember;
using vitrel::GeneratedStageDesc;
using vitrel::GeneratedTechniqueDesc;
using vitrel::GeneratedTechniqueEntry;
using vitrel::GeneratedTextureSlot;
using vitrel::GeneratedUniform;
using vitrel::VertexAttributeDesc;
using vitrel::kGeneratedNoParams;
using vitrel::kGeneratedNoTextures;

// --- the two dialects -------------------------------------------------------------------
// Level 2: GLSL ES 1.00 behind the RENDER_SYSTEM_es2 line; level 3: GLSL ES
// 3.00 with explicit attribute and output locations. Pixel stages compute in
// high precision where the device has it (gradient parameters are canvas
// pixel positions).

#define CV_ES2 "\n#define RENDER_SYSTEM_es2\n"
// GLSL ES accepts a version directive only at the very start of the source, so this comes first in
// both level 3 prefixes.
#define CV_ES3 "#version 300 es\n"
// Level 2 has no location qualifier, so the number in ATTRIBUTE(n) is dropped there and the text
// carries only the attribute's name.
#define CV_VERT2 CV_ES2 "#define ATTRIBUTE(n) attribute\n#define VARYING varying\n"
// At level 3 a vertex stage writes VARYING as out; the pixel prefix defines the same word as in,
// so a prefix must not be used for the other kind of stage.
#define CV_VERT3 CV_ES3 "#define ATTRIBUTE(n) layout(location = n) in\n#define VARYING out\n"
// High precision is optional in level 2 pixel stages, hence the test with a medium fallback.
// FragColor becomes the built-in gl_FragColor, so one body serves both levels.
#define CV_FRAG2                                                                 \
  CV_ES2 "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"                                   \
  "precision highp float;\n"                                                     \
  "#else\nprecision mediump float;\n#endif\n"                                    \
  "#define VARYING varying\n#define FragColor gl_FragColor\n"
// Level 3 has neither texture2D nor gl_FragColor: the first is mapped to texture, the second
// replaced by a declared output. High precision is guaranteed here and needs no test.
#define CV_FRAG3                                                                 \
  CV_ES3 "precision highp float;\n"                                              \
  "#define VARYING in\n#define texture2D texture\n"                              \
  "layout(location = 0) out vec4 FragColor;\n"

// --- vertex stages ----------------------------------------------------------------------
// Canvas pixels (origin top left, y down) to clip space.

#define CV_COMMON_VERT_BODY                                                      \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                          \
  "uniform highp vec2 viewSize;\n"                                               \
  "VARYING highp vec2 ftcoord;\n"                                                \
  "VARYING highp vec2 fpos;\n"                                                   \
  "void main() {\n"                                                              \
  "  ftcoord = texcoord;\n"                                                      \
  "  fpos = position.xy;\n"                                                      \
  "  gl_Position = vec4(2.0 * position.x / viewSize.x - 1.0, 1.0 - 2.0 * position.y / viewSize.y, position.z, 1.0);\n" \
  "}\n"
// Same projection as the common stage, without a texture coordinate. In a 200 by 100 view,
// position (50, 25) becomes x = 2 * 50 / 200 - 1 = -0.5 and y = 1 - 2 * 25 / 100 = 0.5, so a
// smaller canvas y lies higher in clip space.
#define CV_SIMPLE_VERT_BODY                                                      \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "uniform highp vec2 viewSize;\n"                                               \
  "VARYING highp vec2 fpos;\n"                                                   \
  "void main() {\n"                                                              \
  "  fpos = position.xy;\n"                                                      \
  "  gl_Position = vec4(2.0 * position.x / viewSize.x - 1.0, 1.0 - 2.0 * position.y / viewSize.y, position.z, 1.0);\n" \
  "}\n"

// --- shared pixel-stage pieces ----------------------------------------------------------

#define CV_FRAG_IN                                                               \
  "VARYING highp vec2 ftcoord;\n"                                                \
  "VARYING highp vec2 fpos;\n"
// The # operator pastes the argument as written, so n has to be a plain number; a constant's name
// would end up in the GLSL text. The number must equal the matching kFragVectors constant used in
// the stage records.
#define CV_FRAG_ARRAY(n) "uniform vec4 frag[" #n "];\n"
#define CV_TEX "uniform sampler2D tex;\n"
// Used by the text gradient stages, where tex holds the glyph mask and the ramp moves to tex1; the
// plain gradient stages read the ramp from tex.
#define CV_TEX1 "uniform sampler2D tex1;\n"

// Antialiasing mask of strokes and fringes: across u, along v.
#define CV_GLSL_STROKE_MASK                                                      \
  "float strokeMask(float strokeMult) {\n"                                       \
  "  return min(1.0, (1.0 - abs(ftcoord.x * 2.0 - 1.0)) * strokeMult) * min(1.0, ftcoord.y);\n" \
  "}\n"
// Signed distance to a rounded box of half-size `ext` centred on 0.
#define CV_GLSL_SDROUNDRECT                                                      \
  "float sdroundrect(vec2 pt, vec2 ext, float rad) {\n"                          \
  "  vec2 d = abs(pt) - (ext - vec2(rad, rad));\n"                               \
  "  return min(max(d.x, d.y), 0.0) + length(max(d, 0.0)) - rad;\n"              \
  "}\n"
// The gradient ramp at t, premultiplied.
#define CV_GLSL_RAMP                                                             \
  "vec4 ramp(sampler2D s, float t) {\n"                                          \
  "  vec4 c = texture2D(s, vec2(t, 0.5));\n"                                     \
  "  return vec4(c.rgb * c.a, c.a);\n"                                           \
  "}\n"
// The three vectors become the columns of the matrix, so CV_GLSL_MAT(1) reads frag[1] to frag[3].
// Their w components stay free, and the general radial form keeps its case number in frag[1].w.
#define CV_GLSL_MAT(i0) "mat3(frag[" #i0 "].xyz, frag[" #i0 " + 1].xyz, frag[" #i0 " + 2].xyz)"

// Ramp coordinate of a radial gradient with neither centre nor radius
// shared; false outside the gradient's cone.
#define CV_GLSL_RADIAL_NONESAME                                                  \
  "bool radialNoneSame(vec2 q, vec2 aux, int n, out float t) {\n"                \
  "  float sigma = sign(1.0 - aux.y);\n"                                         \
  "  t = 0.0;\n"                                                                 \
  "  if (n == 0) {\n"                                                            \
  "    float x = dot(q, q) / q.x;\n"                                             \
  "    t = sigma * x + aux.y;\n"                                                 \
  "    return x > 0.0;\n"                                                        \
  "  }\n"                                                                        \
  "  if (n == 1) {\n"                                                            \
  "    t = clamp(sigma * (length(q) - q.x * aux.x) + aux.y, 0.0, 1.0);\n"        \
  "    return true;\n"                                                           \
  "  }\n"                                                                        \
  "  if (n == 2 || n == 3) {\n"                                                  \
  "    float w = q.x * q.x - q.y * q.y;\n"                                       \
  "    float f = n == 3 ? -1.0 : (aux.y <= 0.0 ? 1.0 : -1.0);\n"                 \
  "    float x = w >= 0.0 ? f * sqrt(w) - q.x * aux.x : -1.0;\n"                 \
  "    t = sigma * x + aux.y;\n"                                                 \
  "    if (n == 3) t = 1.0 - t;\n"                                               \
  "    return x > 0.0;\n"                                                        \
  "  }\n"                                                                        \
  "  if (n == 4) {\n"                                                            \
  "    t = clamp(1.0 - (sigma * (length(q) - q.x * aux.x) + aux.y), 0.0, 1.0);\n" \
  "    return true;\n"                                                           \
  "  }\n"                                                                        \
  "  return false;\n"                                                            \
  "}\n"

// --- pixel stages -----------------------------------------------------------------------

#define CV_SIMPLE_FRAG_BODY                                                      \
  "void main() { FragColor = vec4(1.0, 1.0, 1.0, 1.0); }\n"

// 0-2 paint matrix; 3 innerCol; 4 outerCol; 5 extent, radius, feather;
// 6 strokeMult, strokeThr, texType.
#define CV_FILLGRID_FRAG_BODY                                                    \
  CV_FRAG_IN CV_FRAG_ARRAY(7) CV_GLSL_STROKE_MASK CV_GLSL_SDROUNDRECT            \
  "void main() {\n"                                                              \
  "  float mask = strokeMask(frag[6].x);\n"                                      \
  "  if (mask < frag[6].y) discard;\n"                                           \
  "  vec2 pt = (" CV_GLSL_MAT(0) " * vec3(fpos, 1.0)).xy;\n"                     \
  "  float feather = frag[5].w;\n"                                               \
  "  float d = clamp((sdroundrect(pt, frag[5].xy, frag[5].z) + feather * 0.5) / feather, 0.0, 1.0);\n" \
  "  FragColor = mix(frag[3], frag[4], d) * mask;\n"                             \
  "}\n"

// 0 tint; 1.x texType (1: the image is not premultiplied).
#define CV_FILLIMAGE_FRAG_BODY                                                   \
  CV_FRAG_IN CV_FRAG_ARRAY(2) CV_TEX                                             \
  "void main() {\n"                                                              \
  "  vec4 c = texture2D(tex, ftcoord);\n"                                        \
  "  if (int(frag[1].x) == 1) c = vec4(c.rgb * c.a, c.a);\n"                     \
  "  FragColor = c * frag[0];\n"                                                 \
  "}\n"

// 0 colour; the glyph mask in the red channel.
#define CV_CHAR_FRAG_BODY                                                        \
  CV_FRAG_IN CV_FRAG_ARRAY(2) CV_TEX                                             \
  "void main() { FragColor = frag[0] * texture2D(tex, ftcoord).r; }\n"

// 1 start.xy, end.xy.
#define CV_GLSL_LINEAR_T                                                         \
  "  vec2 de = frag[1].zw - frag[1].xy;\n"                                       \
  "  float t = dot(fpos - frag[1].xy, de) / dot(de, de);\n"

// 0 innerCol; 1 start, end; 2 strokeMult, strokeThr.
#define CV_LINEAR_FRAG_BODY                                                      \
  CV_FRAG_IN CV_FRAG_ARRAY(3) CV_TEX CV_GLSL_STROKE_MASK CV_GLSL_RAMP            \
  "void main() {\n"                                                              \
  "  float mask = strokeMask(frag[2].x);\n"                                      \
  "  if (mask < frag[2].y) discard;\n"                                           \
  CV_GLSL_LINEAR_T                                                               \
  "  FragColor = ramp(tex, t) * frag[0].a * mask;\n"                             \
  "}\n"
// Coverage comes from the glyph mask instead of strokeMask, so frag[2] is not read, yet the array
// keeps three vectors because the record kCvFrag3 is shared. As for t, a start of (0, 0), an end
// of (100, 0) and a pixel at (25, 7) give 2500 / 10000 = 0.25. The value is not clamped here, so
// outside 0 to 1 the sampler's edge clamp repeats the end colour.
#define CV_TEXT_LINEAR_FRAG_BODY                                                 \
  CV_FRAG_IN CV_FRAG_ARRAY(3) CV_TEX CV_TEX1 CV_GLSL_RAMP                        \
  "void main() {\n"                                                              \
  CV_GLSL_LINEAR_T                                                               \
  "  FragColor = ramp(tex1, t) * texture2D(tex, ftcoord).r * frag[0].a;\n"       \
  "}\n"

// Radial: 0 innerCol; 1-3 radial matrix (1.w the case number of the
// general form); 4 aux.x, aux.y (or a spare value), strokeMult, strokeThr.
#define CV_GLSL_RADIAL_Q "  vec2 q = (" CV_GLSL_MAT(1) " * vec3(fpos, 1.0)).xy;\n"
// Declares the mask that CV_PLAIN_OUT multiplies in. With strokeMult 1, u = 0.25 gives 1 - |0.5 -
// 1| = 0.5 and u = 0.5 gives 1, times v limited to 1. Pixels under strokeThr are discarded, which
// also keeps them from touching the stencil.
#define CV_PLAIN_HEAD                                                            \
  "  float mask = strokeMask(frag[4].z);\n"                                      \
  "  if (mask < frag[4].w) discard;\n"
// Needs tex, t and mask in scope, so it goes after the code that computes them. Of frag[0] only
// the alpha counts, as the ramp supplies the colour.
#define CV_PLAIN_OUT "  FragColor = ramp(tex, t) * frag[0].a * mask;\n"
#define CV_TEXT_OUT "  FragColor = ramp(tex1, t) * texture2D(tex, ftcoord).r * frag[0].a;\n"

// The sign of aux tells which way the ramp runs. With aux 0.5 and length 0.8, t = 0.8 - 0.5 = 0.3;
// with aux -2 and length 1.25, t = -1.25 + 2 = 0.75, falling as the distance grows.
#define CV_GLSL_SAMECENTER_T                                                     \
  CV_GLSL_RADIAL_Q                                                               \
  "  float aux = frag[4].x;\n"                                                   \
  "  float t = (aux >= 0.0 ? 1.0 : -1.0) * length(q) - aux;\n"
// A negative w means the pixel lies outside the band the gradient covers; it is written
// transparent before the square root, which is undefined for negative values. With frag[4].x =
// 0.25 and q = (0.2, 0.3), w = 0.25 - 0.09 = 0.16 and t = 0.2 + 0.4 = 0.6.
#define CV_GLSL_SAMERADIUS_T                                                     \
  CV_GLSL_RADIAL_Q                                                               \
  "  float w = frag[4].x - q.y * q.y;\n"                                         \
  "  if (w < 0.0) { FragColor = vec4(0.0); return; }\n"                          \
  "  float t = q.x + sqrt(w);\n"
// Adding 0.5 before the int cast rounds to the nearest case, so a stored 2.9999 still selects 3.
// Case 1 with aux (0.5, 0.2) and q (0.6, 0.8) gives 1 - 0.3 + 0.2 = 0.9, and case 4 gives 1 minus
// that, 0.1. A false result, which includes case numbers above 4, writes transparent. The function
// it calls has to be passed in as HELPERS.
#define CV_GLSL_NONESAME_T                                                       \
  CV_GLSL_RADIAL_Q                                                               \
  "  float t;\n"                                                                 \
  "  if (!radialNoneSame(q, frag[4].xy, int(frag[1].w + 0.5), t)) { FragColor = vec4(0.0); return; }\n"

// HELPERS stands before main because GLSL wants a function declared before its call. T_CODE must
// either leave t set or write FragColor and return, which works because it sits directly in main.
#define CV_RADIAL_PLAIN(T_CODE, HELPERS)                                         \
  CV_FRAG_IN CV_FRAG_ARRAY(5) CV_TEX CV_GLSL_STROKE_MASK CV_GLSL_RAMP HELPERS    \
  "void main() {\n" CV_PLAIN_HEAD T_CODE CV_PLAIN_OUT "}\n"
// Glyph coverage replaces the stroke mask, so strokeMult and strokeThr in frag[4] go unread while
// the array length stays the same as in the plain form.
#define CV_RADIAL_TEXT(T_CODE, HELPERS)                                          \
  CV_FRAG_IN CV_FRAG_ARRAY(5) CV_TEX CV_TEX1 CV_GLSL_RAMP HELPERS                \
  "void main() {\n" T_CODE CV_TEXT_OUT "}\n"

// Box: 0 innerCol; 1-3 box matrix; 4 radius, feather, extent; 5 strokeMult,
// strokeThr.
#define CV_GLSL_BOX_T                                                            \
  "  vec2 p = (" CV_GLSL_MAT(1) " * vec3(fpos, 1.0)).xy;\n"                      \
  "  float x = sdroundrect(p, frag[4].zw, frag[4].x);\n"                         \
  "  if (frag[4].y > 0.001) x = (x + frag[4].y * 0.5) / frag[4].y;\n"            \
  "  float t = clamp(x, 0.0, 1.0);\n"
// The stroke values sit in frag[5], since radius, feather and extent fill frag[4]; this is why
// CV_PLAIN_HEAD cannot be reused. With feather 10, a signed distance of -2 gives t = (-2 + 5) / 10
// = 0.3. A feather of 0.001 or less skips the division and the bare distance is clamped, so the
// ramp runs from the edge to one unit outside it.
#define CV_BOX_FRAG_BODY                                                         \
  CV_FRAG_IN CV_FRAG_ARRAY(6) CV_TEX CV_GLSL_STROKE_MASK CV_GLSL_SDROUNDRECT CV_GLSL_RAMP \
  "void main() {\n"                                                              \
  "  float mask = strokeMask(frag[5].x);\n"                                      \
  "  if (mask < frag[5].y) discard;\n"                                           \
  CV_GLSL_BOX_T CV_PLAIN_OUT "}\n"
#define CV_TEXT_BOX_FRAG_BODY                                                    \
  CV_FRAG_IN CV_FRAG_ARRAY(6) CV_TEX CV_TEX1 CV_GLSL_SDROUNDRECT CV_GLSL_RAMP    \
  "void main() {\n" CV_GLSL_BOX_T CV_TEXT_OUT "}\n"

// Pastes 2 and 3 onto NAME, so kCvCharFrag yields kCvCharFrag2 and kCvCharFrag3. CV_PIXEL_STAGE
// builds the same names again, which ties the two macros to this suffix. The pieces are joined as
// literals at compile time, so BODY must expand to string literals only.
#define CV_STAGE_TEXTS(NAME, VERSION_PREFIX2, VERSION_PREFIX3, BODY)             \
  const char NAME##2[] = VERSION_PREFIX2 BODY;                                   \
  const char NAME##3[] = VERSION_PREFIX3 BODY;

CV_STAGE_TEXTS(kCvCommonVert, CV_VERT2, CV_VERT3, CV_COMMON_VERT_BODY)
CV_STAGE_TEXTS(kCvSimpleVert, CV_VERT2, CV_VERT3, CV_SIMPLE_VERT_BODY)
CV_STAGE_TEXTS(kCvSimpleFrag, CV_FRAG2, CV_FRAG3, CV_SIMPLE_FRAG_BODY)
CV_STAGE_TEXTS(kCvFillGridFrag, CV_FRAG2, CV_FRAG3, CV_FILLGRID_FRAG_BODY)
CV_STAGE_TEXTS(kCvFillImageFrag, CV_FRAG2, CV_FRAG3, CV_FILLIMAGE_FRAG_BODY)
CV_STAGE_TEXTS(kCvCharFrag, CV_FRAG2, CV_FRAG3, CV_CHAR_FRAG_BODY)
CV_STAGE_TEXTS(kCvLinearFrag, CV_FRAG2, CV_FRAG3, CV_LINEAR_FRAG_BODY)
CV_STAGE_TEXTS(kCvTextLinearFrag, CV_FRAG2, CV_FRAG3, CV_TEXT_LINEAR_FRAG_BODY)
CV_STAGE_TEXTS(kCvSameCenterFrag, CV_FRAG2, CV_FRAG3, CV_RADIAL_PLAIN(CV_GLSL_SAMECENTER_T, ""))
CV_STAGE_TEXTS(kCvSameRadiusFrag, CV_FRAG2, CV_FRAG3, CV_RADIAL_PLAIN(CV_GLSL_SAMERADIUS_T, ""))
CV_STAGE_TEXTS(kCvNoneSameFrag, CV_FRAG2, CV_FRAG3, CV_RADIAL_PLAIN(CV_GLSL_NONESAME_T, CV_GLSL_RADIAL_NONESAME))
CV_STAGE_TEXTS(kCvTextSameCenterFrag, CV_FRAG2, CV_FRAG3, CV_RADIAL_TEXT(CV_GLSL_SAMECENTER_T, ""))
CV_STAGE_TEXTS(kCvTextSameRadiusFrag, CV_FRAG2, CV_FRAG3, CV_RADIAL_TEXT(CV_GLSL_SAMERADIUS_T, ""))
CV_STAGE_TEXTS(kCvTextNoneSameFrag, CV_FRAG2, CV_FRAG3, CV_RADIAL_TEXT(CV_GLSL_NONESAME_T, CV_GLSL_RADIAL_NONESAME))
CV_STAGE_TEXTS(kCvBoxFrag, CV_FRAG2, CV_FRAG3, CV_BOX_FRAG_BODY)
CV_STAGE_TEXTS(kCvTextBoxFrag, CV_FRAG2, CV_FRAG3, CV_TEXT_BOX_FRAG_BODY)

// --- stage records ----------------------------------------------------------------------

const VertexAttributeDesc kCvCommonAttributes[] = {
    vitrel::VertexAttributeDesc{"position", 0, 3, vitrel::kVertexComponentFloat, vitrel::kAttribInputVec3, 0, 0},
    vitrel::VertexAttributeDesc{"texcoord", 3, 2, vitrel::kVertexComponentFloat, vitrel::kAttribInputVec2, 1, 0},
};
const GeneratedParamMember kCvViewSizeMembers[] = {GeneratedUniform(vitrel::kShaderParamVec2, "viewSize", 1, 0)};
// A vec2 is two 4-byte floats. The vec4 size below is multiplied by the vector count, so seven
// vectors take 112 bytes.
constexpr uint32_t kCvViewSizeBytes = 8;
constexpr uint32_t kCvVec4Bytes = 16;

// Slot names must equal the sampler names in CV_TEX and CV_TEX1.
const GeneratedTextureSlot kCvTexSlots[] = {{"tex", 0}};
// A text gradient draw has to supply the glyph mask as tex and the ramp as tex1, whereas a plain
// gradient has its ramp in tex.
const GeneratedTextureSlot kCvTextSlots[] = {{"tex", 0}, {"tex1", 1}};

#define CV_FRAG_MEMBERS(NAME, N) \
  const GeneratedParamMember NAME[] = {GeneratedUniform(vitrel::kShaderParamVec4, "frag", N, 0)};
// The lengths must match the literals 7, 2, 3, 5 and 6 in the pixel bodies. The two-vector record
// also serves the glyph stage, whose size comes from kFragVectorsChar, so that constant and
// kFragVectorsImage have to be equal.
CV_FRAG_MEMBERS(kCvFrag7, kFragVectorsFillGradient)
CV_FRAG_MEMBERS(kCvFrag2, kFragVectorsImage)
CV_FRAG_MEMBERS(kCvFrag3, kFragVectorsLinear)
CV_FRAG_MEMBERS(kCvFrag5, kFragVectorsRadial)
CV_FRAG_MEMBERS(kCvFrag6, kFragVectorsBox)

const GeneratedStageDesc kCvCommonVert = {
    "CANVAS_2D_GV_CANVAS_COMMON_VERT", "GV_CANVAS_COMMON_VERT", kCanvasStageTag, kCvCommonAttributes, 2,
    kGeneratedNoTextures, kGeneratedNoTextures, {kCvViewSizeBytes, kCvViewSizeMembers, 1}, kGeneratedNoParams,
    kCvCommonVert2, kCvCommonVert3};
// The attribute count of 1 takes only position from the shared list, matching a body that declares
// no texcoord. Position must therefore stay first in that list.
const GeneratedStageDesc kCvSimpleVert = {
    "CANVAS_2D_GV_CANVAS_SIMPLE_VERT", "GV_CANVAS_SIMPLE_VERT", kCanvasSimpleVertexTag, kCvCommonAttributes, 1,
    kGeneratedNoTextures, kGeneratedNoTextures, {kCvViewSizeBytes, kCvViewSizeMembers, 1}, kGeneratedNoParams,
    kCvSimpleVert2, kCvSimpleVert3};

// NAME must be a string literal, as it is joined to another one, and TEXTS a bare name without the
// level suffix. N is counted in vectors and must agree with the count that built MEMBERS.
#define CV_PIXEL_STAGE(VAR, NAME, SLOTS, SLOT_COUNT, MEMBERS, N, TEXTS)         \
  const GeneratedStageDesc VAR = {                                               \
      "CANVAS_2D_" NAME, NAME, kCanvasStageTag, nullptr, 0,                      \
      {SLOTS, SLOT_COUNT}, kGeneratedNoTextures, {kCvVec4Bytes * (N), MEMBERS, 1}, kGeneratedNoParams, \
      TEXTS##2, TEXTS##3};

// Written out by hand because it has no uniforms at all, while CV_PIXEL_STAGE always records one
// member.
const GeneratedStageDesc kCvSimpleFrag = {
    "CANVAS_2D_GV_CANVAS_SIMPLE_FRAG", "GV_CANVAS_SIMPLE_FRAG", kCanvasStageTag, nullptr, 0,
    kGeneratedNoTextures, kGeneratedNoTextures, kGeneratedNoParams, kGeneratedNoParams,
    kCvSimpleFrag2, kCvSimpleFrag3};
// The slot count must follow the samplers declared in the body: none for the box fill, one for
// images, glyphs and plain gradients, two for text gradients.
CV_PIXEL_STAGE(kCvFillGridStage, "GV_CANVAS_FILLGRID_FRAG", nullptr, 0, kCvFrag7, kFragVectorsFillGradient, kCvFillGridFrag)
CV_PIXEL_STAGE(kCvFillImageStage, "GV_CANVAS_FILLIMAGE_FRAG", kCvTexSlots, 1, kCvFrag2, kFragVectorsImage, kCvFillImageFrag)
CV_PIXEL_STAGE(kCvCharStage, "GV_CANVAS_CHAR_FRAG", kCvTexSlots, 1, kCvFrag2, kFragVectorsChar, kCvCharFrag)
CV_PIXEL_STAGE(kCvLinearStage, "GV_CANVAS_LINEAR_GRADIENT_FRAG", kCvTexSlots, 1, kCvFrag3, kFragVectorsLinear, kCvLinearFrag)
CV_PIXEL_STAGE(kCvTextLinearStage, "GV_CANVAS_TEXT_LINEAR_GRADIENT_FRAG", kCvTextSlots, 2, kCvFrag3, kFragVectorsLinear, kCvTextLinearFrag)
CV_PIXEL_STAGE(kCvSameCenterStage, "GV_CANVAS_RADIAL_GRADIENT_SAMECENTER_FRAG", kCvTexSlots, 1, kCvFrag5, kFragVectorsRadial, kCvSameCenterFrag)
CV_PIXEL_STAGE(kCvSameRadiusStage, "GV_CANVAS_RADIAL_GRADIENT_SAMERADIUS_FRAG", kCvTexSlots, 1, kCvFrag5, kFragVectorsRadial, kCvSameRadiusFrag)
CV_PIXEL_STAGE(kCvNoneSameStage, "GV_CANVAS_RADIAL_GRADIENT_NONESAME_FRAG", kCvTexSlots, 1, kCvFrag5, kFragVectorsRadial, kCvNoneSameFrag)
CV_PIXEL_STAGE(kCvTextSameCenterStage, "GV_CANVAS_TEXT_RADIAL_GRADIENT_SAMECENTER_FRAG", kCvTextSlots, 2, kCvFrag5, kFragVectorsRadial, kCvTextSameCenterFrag)
CV_PIXEL_STAGE(kCvTextSameRadiusStage, "GV_CANVAS_TEXT_RADIAL_GRADIENT_SAMERADIUS_FRAG", kCvTextSlots, 2, kCvFrag5, kFragVectorsRadial, kCvTextSameRadiusFrag)
CV_PIXEL_STAGE(kCvTextNoneSameStage, "GV_CANVAS_TEXT_RADIAL_GRADIENT_NOSAME_FRAG", kCvTextSlots, 2, kCvFrag5, kFragVectorsRadial, kCvTextNoneSameFrag)
CV_PIXEL_STAGE(kCvBoxStage, "GV_CANVAS_BOX_GRADIENT_FRAG", kCvTexSlots, 1, kCvFrag6, kFragVectorsBox, kCvBoxFrag)
CV_PIXEL_STAGE(kCvTextBoxStage, "GV_CANVAS_TEXT_BOX_GRADIENT_FRAG", kCvTextSlots, 2, kCvFrag6, kFragVectorsBox, kCvTextBoxFrag)

// --- techniques -------------------------------------------------------------------------
// Every sampler of a pass takes the default sampler description (linear
// filtering, clamped).

const vitrel::SamplerDesc kCvSampler{};

#define CV_TECHNIQUE(VAR, NAME, VERT, FRAG, SAMPLER) \
  const GeneratedTechniqueDesc VAR = {NAME, &VERT, &FRAG, SAMPLER, -1, -1, nullptr, nullptr, -1};

// The fill and simple techniques pass no sampler because their pixel stages declare no textures.
// CANVAS_TECH_SIMPLE alone uses the vertex stage without texture coordinates, so its vertices need
// only a position.
CV_TECHNIQUE(kCvFillGradTech, "CANVAS_TECH_FILLGRAD", kCvCommonVert, kCvFillGridStage, nullptr)
CV_TECHNIQUE(kCvSimpleTech, "CANVAS_TECH_SIMPLE", kCvSimpleVert, kCvSimpleFrag, nullptr)
CV_TECHNIQUE(kCvImgTech, "CANVAS_TECH_IMG", kCvCommonVert, kCvFillImageStage, &kCvSampler)
CV_TECHNIQUE(kCvCharTech, "CANVAS_TECH_CHAR", kCvCommonVert, kCvCharStage, &kCvSampler)
CV_TECHNIQUE(kCvLinearTech, "CANVAS_TECH_LINEAR_GRADIENT", kCvCommonVert, kCvLinearStage, &kCvSampler)
CV_TECHNIQUE(kCvTextLinearTech, "CANVAS_TECH_TEXT_LINEAR_GRADIENT", kCvCommonVert, kCvTextLinearStage, &kCvSampler)
CV_TECHNIQUE(kCvSameCenterTech, "CANVAS_TECH_RADIAL_GRADIENT_SAMECENTER", kCvCommonVert, kCvSameCenterStage, &kCvSampler)
CV_TECHNIQUE(kCvSameRadiusTech, "CANVAS_TECH_RADIAL_GRADIENT_SAMERADIUS", kCvCommonVert, kCvSameRadiusStage, &kCvSampler)
CV_TECHNIQUE(kCvNoneSameTech, "CANVAS_TECH_RADIAL_GRADIENT_NONESAME", kCvCommonVert, kCvNoneSameStage, &kCvSampler)
CV_TECHNIQUE(kCvTextSameCenterTech, "CANVAS_TECH_TEXT_RADIAL_GRADIENT_SAMECENTER", kCvCommonVert, kCvTextSameCenterStage, &kCvSampler)
CV_TECHNIQUE(kCvTextSameRadiusTech, "CANVAS_TECH_TEXT_RADIAL_GRADIENT_SAMERADIUS", kCvCommonVert, kCvTextSameRadiusStage, &kCvSampler)
CV_TECHNIQUE(kCvTextNoneSameTech, "CANVAS_TECH_TEXT_RADIAL_GRADIENT_NONESAME", kCvCommonVert, kCvTextNoneSameStage, &kCvSampler)
CV_TECHNIQUE(kCvBoxTech, "CANVAS_TECH_BOX_GRADIENT", kCvCommonVert, kCvBoxStage, &kCvSampler)
CV_TECHNIQUE(kCvTextBoxTech, "CANVAS_TECH_TEXT_BOX_GRADIENT", kCvCommonVert, kCvTextBoxStage, &kCvSampler)

const GeneratedTechniqueEntry kCvTable[kCanvasTechniqueCount] = {
    {&CANVAS_TECH_FILLGRAD, &kCvFillGradTech},
    {&CANVAS_TECH_SIMPLE, &kCvSimpleTech},
    {&CANVAS_TECH_IMG, &kCvImgTech},
    {&CANVAS_TECH_CHAR, &kCvCharTech},
    {&CANVAS_TECH_LINEAR_GRADIENT, &kCvLinearTech},
    {&CANVAS_TECH_TEXT_LINEAR_GRADIENT, &kCvTextLinearTech},
    {&CANVAS_TECH_RADIAL_GRADIENT_SAMECENTER, &kCvSameCenterTech},
    {&CANVAS_TECH_RADIAL_GRADIENT_SAMERADIUS, &kCvSameRadiusTech},
    {&CANVAS_TECH_RADIAL_GRADIENT_NONESAME, &kCvNoneSameTech},
    {&CANVAS_TECH_TEXT_RADIAL_GRADIENT_SAMECENTER, &kCvTextSameCenterTech},
    {&CANVAS_TECH_TEXT_RADIAL_GRADIENT_SAMERADIUS, &kCvTextSameRadiusTech},
    {&CANVAS_TECH_TEXT_RADIAL_GRADIENT_NONESAME, &kCvTextNoneSameTech},
    {&CANVAS_TECH_BOX_GRADIENT, &kCvBoxTech},
    {&CANVAS_TECH_TEXT_BOX_GRADIENT, &kCvTextBoxTech},
};

}  // namespace
// clang-format on

const vitrel::GeneratedTechniqueEntry* GetCanvasTechniqueTable(uint32_t* count) {
  // Callers that do not need the length may pass null. The array is sized by the same constant;
  // one entry too few would still compile and leave null pointers in the last element.
  if (count != nullptr) *count = kCanvasTechniqueCount;
  // Points at static data that lives as long as the program and must not be freed. Entries hold
  // addresses of the ids, so an id has to be read after its initialiser has run.
  return kCvTable;
}

CanvasTechniqueLibrary::CanvasTechniqueLibrary() {}

CanvasTechniqueLibrary::~CanvasTechniqueLibrary() {}

const vitrel::GeneratedTechniqueEntry* CanvasTechniqueLibrary::GetTechniqueTable(uint32_t* count) const {
  return GetCanvasTechniqueTable(count);
}

// The object comes from new and is returned as a raw pointer, so releasing it falls to the
// receiver.
vitrel::TechniqueLibrary* CreateCanvasTechniqueLibrary() { return new CanvasTechniqueLibrary(); }

}  // namespace canvas_2d
