// Stop lines and other flat transverse markings: the simple stop line,
// which fades out when seen at a grazing angle, as the lit group
// TECH_LR_SIMPLE_STOPLINE_FIXED_NORMAL and unlit TECH_LR_SIMPLE_STOPLINE;
// the full stop line with animated per-vertex alphas, overpass alpha, a
// distance fade and a blend toward gradientColor, as the lit group
// TECH_LR_STOPLINE_LIGHT_FIXED_NORMAL and unlit TECH_LR_STOPLINE. Colour
// from a 14-entry palette and one fixed texel of the marking texture; the
// lit variants keep the up normal (0, 0, 1).
#include "techniques/lane_road/lane_road_glsl.h"
#include "techniques/lane_road/lane_road_lit_passes.h"
#include "techniques/lane_road/lane_road_techniques.h"

namespace vitrel {

// clang-format off
namespace {

// In this file the tag follows the kind of stop line, not the lighting: the simple line's lit and
// unlit stages share this value, and the full line's stages share the next one.
constexpr int32_t kLrSimpleStopLineTag = 64;
constexpr int32_t kLrStopLineTag = 60;

// --- shared bodies: P is the uniform prefix ("m_" lit, "" unlit) ------------------------

#define LR_STOPLINE_VARYINGS                                                      \
  "VARYING highp vec4 vColor;\n"                                                  \
  "VARYING highp vec4 vTexcoord;\n"                                               \
  "VARYING highp vec3 vWorld;\n"                                                  \
  "VARYING highp float vOverpass;\n"

// The vertex outputs of model point p whose clip position is c; `full`
// selects the animated alphas.
#define LR_STOPLINE_VERT_FUNCTION(P, FULL)                                        \
  "uniform highp vec4 " P "g_vectorModelcolors[14];\n"                            \
  "uniform highp float " P "g_vectorModelFlags[14];\n"                            \
  LR_STOPLINE_VARYINGS LR_GLSL_LANE_PALETTE_INDEX                                 \
  "vec4 lr_stop_line_vertex(vec3 p, vec4 c, vec3 tc, vec4 alphas) {\n"            \
  "  int index = lr_lane_palette_index(tc.z);\n"                                  \
  "  float flag = " P "g_vectorModelFlags[index];\n"                              \
  "  if (abs(flag) < 0.01) c.z = c.w;\n"                                          \
  "  vColor = " P "g_vectorModelcolors[index];\n"                                 \
  "  vWorld = p;\n"                                                               \
  "#ifdef " FULL "\n"                                                             \
  "  float r = " P "g_gradientRatio;\n"                                           \
  "  vTexcoord = vec4(tc.xy, alphas.z + (alphas.x - alphas.z) * r, c.w);\n"       \
  "  vOverpass = (alphas.w + (alphas.y - alphas.w) * r) * flag;\n"                \
  "#else\n"                                                                       \
  "  vTexcoord = vec4(tc.xy, flag, c.w);\n"                                       \
  "  vOverpass = flag;\n"                                                         \
  "#endif\n"                                                                      \
  "  return c;\n"                                                                 \
  "}\n"

// The simple stop line's colour: the fixed texel under the palette colour,
// alpha faded at grazing view angles (negative below ratio 0.00003; the
// colour target clamps it to 0). With the camera straight above the point
// the horizontal direction is taken as none, so the ratio is 1 / d.
#define LR_SIMPLE_STOPLINE_FRAG_FUNCTION(P)                                       \
  "uniform sampler2D " P "g_texSampler;\n"                                        \
  "uniform highp float " P "g_gradientAlpha;\n"                                   \
  "uniform highp vec4 " P "g_cameraPos;\n"                                        \
  LR_STOPLINE_VARYINGS                                                            \
  "vec4 lr_simple_stop_line_color() {\n"                                          \
  "  vec4 t = texture2D(" P "g_texSampler, vec2(0.5, 0.05));\n"                   \
  "  vec4 o = vec4(vColor.a * vColor.rgb + (1.0 - vColor.a) * t.rgb, t.a * " P "g_gradientAlpha * vTexcoord.z);\n" \
  "  vec3 d = " P "g_cameraPos.xyz - vWorld;\n"                                   \
  "  float d2 = dot(d, d);\n"                                                     \
  "  float min_ratio = d.z / d2;\n"                                               \
  "  float max_ratio = 1.0 / sqrt(d2);\n"                                         \
  "  float h = length(d.xy);\n"                                                   \
  "  vec2 v = h > 0.0 ? d.xy / h : vec2(0.0);\n"                                  \
  "  float ratio = min_ratio + (max_ratio - min_ratio) * abs(v.x * vTexcoord.x + v.y * vTexcoord.y);\n" \
  "  if (ratio < 0.0001) o.a *= (ratio - 0.00003) / 0.00007;\n"                   \
  "  return o;\n"                                                                 \
  "}\n"

// Colour of the full stop line. The fade runs on vTexcoord.w, the clip-space w, from
// g_gradientDis.x to g_gradientDis.y, and multiplies the overpass alpha, which already contains
// the flag; a flag of 0 therefore gives a = 0 and a discard. The animated alpha in vTexcoord.z is
// not opacity but a colour weight, read only when g_gradientColor.a is above 0.5: at 0.7 the
// result is 70% stop line colour and 30% g_gradientColor. At 0.5 or below, that alpha has no
// effect on the output.
#define LR_STOPLINE_FRAG_FUNCTION(P)                                              \
  "uniform sampler2D " P "g_texSampler;\n"                                        \
  "uniform highp float " P "g_gradientAlpha;\n"                                   \
  "uniform highp vec2 " P "g_gradientDis;\n"                                      \
  "uniform highp vec4 " P "g_gradientColor;\n"                                    \
  "uniform highp vec4 " P "g_cameraPos;\n"                                        \
  LR_STOPLINE_VARYINGS LR_GLSL_SMOOTHSTEP                                         \
  "vec4 lr_stop_line_color() {\n"                                                 \
  "  vec4 t = texture2D(" P "g_texSampler, vec2(0.5, 0.05));\n"                   \
  "  float a = t.a * " P "g_gradientAlpha * vOverpass *\n"                        \
  "            (1.0 - lr_smoothstep(" P "g_gradientDis.x, " P "g_gradientDis.y, vTexcoord.w));\n" \
  "  if (a < 0.01) discard;\n"                                                    \
  "  vec3 rgb = vColor.a * vColor.rgb + (1.0 - vColor.a) * t.rgb;\n"              \
  "  float o = vTexcoord.z;\n"                                                    \
  "  if (" P "g_gradientColor.a > 0.5) rgb = o * rgb + (1.0 - o) * " P "g_gradientColor.rgb;\n" \
  "  return vec4(rgb, a);\n"                                                      \
  "}\n"

// --- lit -----------------------------------------------------------------------------------

#define LR_SIMPLE_STOPLINE_LIT_VERT_MATERIAL                                      \
  "ATTRIBUTE(1) highp vec3 m_texcoord;\n"                                         \
  "uniform highp float m_g_isConcern;\n"                                          \
  LR_STOPLINE_VERT_FUNCTION("m_", "LR_STOPLINE_FULL")                             \
  "void m_vertex_main() {\n"                                                      \
  "  clip = lr_stop_line_vertex(vertex.xyz, projection_matrix * modelview * vertex, m_texcoord, vec4(0.0));\n" \
  "}\n"
// The #define has to come before LR_STOPLINE_VERT_FUNCTION, whose #ifdef tests it; without it the
// shader would take the simple branch and ignore the four alphas. m_g_gradientRatio is declared
// ahead of the function too, because GLSL needs a name declared before use. The vec4 order is
// fixed by the function: x and y are the new alpha and overpass alpha, z and w the old ones. With
// an old overpass alpha of 0.2, a new one of 1.0 and a ratio of 0.25, the result is 0.4, then
// multiplied by the flag.
#define LR_STOPLINE_LIT_VERT_MATERIAL                                             \
  "#define LR_STOPLINE_FULL\n"                                                    \
  "ATTRIBUTE(1) highp vec3 m_texcoord;\n"                                         \
  "ATTRIBUTE(2) highp float m_alpha;\n"                                           \
  "ATTRIBUTE(3) highp float m_overpassAlpha;\n"                                   \
  "ATTRIBUTE(4) highp float m_oldAlpha;\n"                                        \
  "ATTRIBUTE(5) highp float m_oldOverpassAlpha;\n"                                \
  "uniform highp float m_g_gradientRatio;\n"                                      \
  LR_STOPLINE_VERT_FUNCTION("m_", "LR_STOPLINE_FULL")                             \
  "void m_vertex_main() {\n"                                                      \
  "  clip = lr_stop_line_vertex(vertex.xyz, projection_matrix * modelview * vertex, m_texcoord,\n" \
  "                             vec4(m_alpha, m_overpassAlpha, m_oldAlpha, m_oldOverpassAlpha));\n" \
  "}\n"
// No fragment is discarded here. The grazing fade treats vTexcoord.xy as a direction on the
// ground, not as a texture coordinate. Take a camera offset d = (12000, 0, 5000), which is 13000
// long: min_ratio is about 0.0000296 and max_ratio about 0.0000769. With vTexcoord.xy = (1, 0) the
// ratio is the maximum and alpha is scaled by about 0.67; with (0, 1) it is the minimum and the
// factor falls just below 0. At ratio 0.0001 the factor is exactly 1, so the fade begins without a
// jump.
#define LR_SIMPLE_STOPLINE_LIT_FRAG_MATERIAL                                      \
  LR_SIMPLE_STOPLINE_FRAG_FUNCTION("m_")                                          \
  "void m_fragment_main() {\n"                                                    \
  "  vec4 c = lr_simple_stop_line_color();\n"                                     \
  "  albedo = c.rgb;\n  alpha = c.a;\n"                                           \
  "}\n"
// Needs no alpha test of its own, because lr_stop_line_color already discards below 0.01 before it
// returns.
#define LR_STOPLINE_LIT_FRAG_MATERIAL                                             \
  LR_STOPLINE_FRAG_FUNCTION("m_")                                                 \
  "void m_fragment_main() {\n"                                                    \
  "  vec4 c = lr_stop_line_color();\n"                                            \
  "  albedo = c.rgb;\n  alpha = c.a;\n"                                           \
  "}\n"

// Generates the light-pass and pre-pass vertex texts and the light-pass fragment text used in the
// stage lists below. Neither stop line material assigns a normal in m_vertex_main, in contrast to
// the road material, which copies one from its vertices; that is why no normal appears among the
// attributes.
LR_LIT_TEXTS(kLrSimpleStopLine, LR_SIMPLE_STOPLINE_LIT_VERT_MATERIAL, LR_SIMPLE_STOPLINE_LIT_FRAG_MATERIAL)
LR_LIT_TEXTS(kLrStopLine, LR_STOPLINE_LIT_VERT_MATERIAL, LR_STOPLINE_LIT_FRAG_MATERIAL)

constexpr auto kLrSimpleStopLineLitAttributes = AttributesInOrder({
    AttributeVec3("vertex_attrib"), AttributeVec3("m_texcoord")
});
// Follows slots 0 to 5 of the lit shader. The new pair of alphas comes before the old pair, the
// same order as in the vec4 passed to lr_stop_line_vertex, and swapping the pairs would run the
// animation backwards. The count 6 in LR_LIT_STAGES must change along with this list.
constexpr auto kLrStopLineLitAttributes = AttributesInOrder({
    AttributeVec3("vertex_attrib"), AttributeVec3("m_texcoord"), AttributeFloat("m_alpha"),
    AttributeFloat("m_overpassAlpha"), AttributeFloat("m_oldAlpha"), AttributeFloat("m_oldOverpassAlpha")
});
// By std140 rules the 14 colours take bytes 0 to 223, and the 14 flags, padded to 16 bytes each,
// take 224 to 447, which puts the last float at 448. The order of this list, not the order of
// declaration in the shader text, gives these offsets: the text declares m_g_isConcern first.
constexpr auto kLrSimpleStopLineLitVertMembers = LayOutStd140({
    UniformVec4("m_g_vectorModelcolors", 14), UniformFloat("m_g_vectorModelFlags", 14), UniformFloat("m_g_isConcern")
});
// The alpha sits at 0 and the vec4 at 16 after padding. Only xyz of the camera position is read
// for the grazing fade, so w carries no fade distance as it does for the roads.
constexpr auto kLrSimpleStopLineLitFragMembers = LayOutStd140({
    UniformFloat("m_g_gradientAlpha"), UniformVec4("m_g_cameraPos")
});
constexpr auto kLrStopLineLitVertMembers = LayOutStd140({
    UniformVec4("m_g_vectorModelcolors", 14), UniformFloat("m_g_vectorModelFlags", 14),
    UniformFloat("m_g_gradientRatio")
});
// A vec2 aligns to 8 bytes and a vec4 to 16, so the offsets are 0, 8, 16 and 32, with 4 unused
// bytes after the first float. Values written back to back would put m_g_gradientDis in the wrong
// place.
constexpr auto kLrStopLineLitFragMembers = LayOutStd140({
    UniformFloat("m_g_gradientAlpha"), UniformVec2("m_g_gradientDis"), UniformVec4("m_g_gradientColor"),
    UniformVec4("m_g_cameraPos")
});
// Differs from the full stop line's light-pass table only in the second name, yet each one is tied
// to its own shader text.
constexpr auto kLrSimpleStopLineVertPsPipeline = LayOutStd140({LR_LIT_VERT_PS_PIPELINE("_137", "_350", "_20")});
// Used for the pre-pass alone. Neither stop line has a shadow technique here, so no shadow stage
// shares this table as one does for the lit road.
constexpr auto kLrSimpleStopLineVertPrezPipeline = LayOutStd140({LR_LIT_VERT_DEPTH_PIPELINE("_68", "_178", "_18")});
constexpr auto kLrSimpleStopLineFragPsPipeline = LayOutStd140({
    LR_LIT_FRAG_PS_PIPELINE("_520", "_525", "_303", "_339")
});
// The full line's counterpart of the simple table above; it is kept apart because the second name
// is different.
constexpr auto kLrStopLineVertPsPipeline = LayOutStd140({LR_LIT_VERT_PS_PIPELINE("_137", "_365", "_20")});
constexpr auto kLrStopLineVertPrezPipeline = LayOutStd140({LR_LIT_VERT_DEPTH_PIPELINE("_68", "_194", "_18")});
constexpr auto kLrStopLineFragPsPipeline = LayOutStd140({LR_LIT_FRAG_PS_PIPELINE("_485", "_490", "_269", "_305")});

// Produces the four descriptors ending in VertPs, VertPrez, FragPs and FragPrez that the lit
// techniques pair up. The literal 2 is the length of the attribute list and has to be kept in step
// with it by hand. Only a light-pass fragment text is passed in, so an edit to the simple line's
// colour function does not reach the pre-pass fragment stage through this call.
LR_LIT_STAGES(kLrSimpleStopLineLit, "LR_SIMPLE_STOPLINE_LIGHT_FIXED_NORMAL", "LR_SIMPLE_STOPLINE_LIGHT",
                       kLrSimpleStopLineTag, kLrSimpleStopLineLitAttributes, 2, kLrSimpleStopLineLitVertMembers,
                       kLrSimpleStopLineLitFragMembers, kLrSimpleStopLineVertPsPipeline,
                       kLrSimpleStopLineVertPrezPipeline, kLrSimpleStopLineFragPsPipeline,
                       kLrSimpleStopLineLitVertPsText, kLrSimpleStopLineLitVertPrezText,
                       kLrSimpleStopLineLitFragPsText)
LR_LIT_STAGES(kLrStopLineLit, "LRSTOPLINE_LIGHT_FIXED_NORMAL", "LRSTOPLINE_LIGHT", kLrStopLineTag,
                       kLrStopLineLitAttributes, 6, kLrStopLineLitVertMembers, kLrStopLineLitFragMembers,
                       kLrStopLineVertPsPipeline, kLrStopLineVertPrezPipeline, kLrStopLineFragPsPipeline,
                       kLrStopLineLitVertPsText, kLrStopLineLitVertPrezText, kLrStopLineLitFragPsText)

// --- unlit ---------------------------------------------------------------------------------

#define LR_SIMPLE_STOPLINE_VERT_BODY                                              \
  "ATTRIBUTE(0) highp vec3 position;\n"                                           \
  "ATTRIBUTE(1) highp vec3 texcoord;\n"                                           \
  "uniform highp mat4 g_mvpMatrix;\n"                                             \
  LR_STOPLINE_VERT_FUNCTION("", "LR_STOPLINE_FULL")                               \
  "void main() {\n"                                                               \
  "  gl_Position = lr_stop_line_vertex(position, g_mvpMatrix * vec4(position, 1.0), texcoord, vec4(0.0));\n" \
  "}\n"
#define LR_STOPLINE_VERT_BODY                                                     \
  "#define LR_STOPLINE_FULL\n"                                                    \
  LR_GLSL_SURFACE_INPUTS                                                          \
  "uniform highp float g_gradientRatio;\n"                                        \
  LR_STOPLINE_VERT_FUNCTION("", "LR_STOPLINE_FULL")                               \
  "void main() {\n"                                                               \
  "  gl_Position = lr_stop_line_vertex(position, g_mvpMatrix * vec4(position, 1.0), texcoord,\n" \
  "                                    vec4(alpha, overpassAlpha, oldAlpha, oldOverpassAlpha));\n" \
  "}\n"
#define LR_SIMPLE_STOPLINE_FRAG_BODY                                              \
  LR_SIMPLE_STOPLINE_FRAG_FUNCTION("")                                            \
  "void main() { FragColor = lr_simple_stop_line_color(); }\n"
#define LR_STOPLINE_FRAG_BODY                                                     \
  LR_STOPLINE_FRAG_FUNCTION("")                                                   \
  "void main() { FragColor = lr_stop_line_color(); }\n"

constexpr auto kLrSimpleStopLineAttributes = AttributesInOrder({AttributeVec3("position"), AttributeVec3("texcoord")});
// Lists the same six inputs in the same order as the lit version, without the "m_" prefix. Here
// each entry also states its usage, and the four alphas are marked as texture coordinates like
// texcoord itself. The shader declarations come from LR_GLSL_SURFACE_INPUTS, so names and order
// have to agree with that shared block.
constexpr auto kLrStopLineAttributes = AttributesInOrder({
    AttributeVec3("position", kAttributeUsagePosition), AttributeVec3("texcoord", kAttributeUsageTexcoord),
    AttributeFloat("alpha", kAttributeUsageTexcoord), AttributeFloat("overpassAlpha", kAttributeUsageTexcoord),
    AttributeFloat("oldAlpha", kAttributeUsageTexcoord), AttributeFloat("oldOverpassAlpha", kAttributeUsageTexcoord)
});
// The matrix takes the first 64 bytes, which moves the colours to 64 and the flags to 288, 64
// bytes later than in the lit table. The block ends at 512.
constexpr auto kLrSimpleStopLineVertMembers = LayOutStd140({
    UniformMat4("g_mvpMatrix"), UniformVec4("g_vectorModelcolors", 14), UniformFloat("g_vectorModelFlags", 14)
});
// Matches the lit fragment table in types and offsets; only the prefix differs, as both come from
// LR_SIMPLE_STOPLINE_FRAG_FUNCTION.
constexpr auto kLrSimpleStopLineFragMembers = LayOutStd140({
    UniformFloat("g_gradientAlpha"), UniformVec4("g_cameraPos")
});
// Same start as the simple table, so colours and flags keep offsets 64 and 288, and
// g_gradientRatio follows at 512. It is shared by all vertices of a draw, while the old and new
// alphas it blends are stored per vertex.
constexpr auto kLrStopLineVertMembers = LayOutStd140({
    UniformMat4("g_mvpMatrix"), UniformVec4("g_vectorModelcolors", 14), UniformFloat("g_vectorModelFlags", 14),
    UniformFloat("g_gradientRatio")
});
// Offsets are 0, 8, 16 and 32, as in the lit table. g_gradientDis.x is where the fade starts and y
// where it ends, both compared with clip-space w, not with the straight-line distance to the
// camera.
constexpr auto kLrStopLineFragMembers = LayOutStd140({
    UniformFloat("g_gradientAlpha"), UniformVec2("g_gradientDis"), UniformVec4("g_gradientColor"),
    UniformVec4("g_cameraPos")
});
// The unlit fragment bodies write the shared colour function's result straight to FragColor. For
// the simple line this may be a faint or slightly negative alpha, while the full line has already
// discarded anything below 0.01.
LR_UNLIT_STAGES(kLrSimpleStopLine, "LR_SIMPLE_STOPLINE_VERT", "LR_SIMPLE_STOPLINE_FRAG", kLrSimpleStopLineTag,
                kLrSimpleStopLineAttributes, kLrSimpleStopLineVertMembers, kLrTextures,
                kLrSimpleStopLineFragMembers, LR_SIMPLE_STOPLINE_VERT_BODY, LR_SIMPLE_STOPLINE_FRAG_BODY)
LR_UNLIT_STAGES(kLrStopLine, "LRSTOPLINE_VERT", "LRSTOPLINE_FRAG", kLrStopLineTag, kLrStopLineAttributes,
                kLrStopLineVertMembers, kLrTextures, kLrStopLineFragMembers, LR_STOPLINE_VERT_BODY, LR_STOPLINE_FRAG_BODY)

}  // namespace

// State for every stop line technique. In contrast to the roads there is a depth state and no
// stencil: markings are tested against the depth already drawn but leave none behind, so
// overlapping markings do not hide each other. Both blend into the pixel, and their draw order
// affects the colour.
#define LR_STOPLINE_TECHNIQUE(name, vert, frag, features)                         \
  LR_TECHNIQUE(name, vert, frag, features, kLrSamplerRepeat, kLrBlendAlpha, kLrDepthTestNoWrite, nullptr, \
               kLrRasterizerBack)

// The light passes of the two stop lines are the only techniques in this file that request lit
// features; the rest pass 0.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_SIMPLE_STOPLINE_FIXED_NORMAL_PASSLIGHTPS) =
    LR_STOPLINE_TECHNIQUE("TECH_LR_SIMPLE_STOPLINE_FIXED_NORMAL_PASSLIGHTPS", kLrSimpleStopLineLitVertPs,
                          kLrSimpleStopLineLitFragPs, kLrLitFeaturesPS);
// Uses the same vertex material as the light pass, so a key whose flag is near 0 goes to the far
// plane in both passes.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_SIMPLE_STOPLINE_FIXED_NORMAL_PASSPREZ) =
    LR_STOPLINE_TECHNIQUE("TECH_LR_SIMPLE_STOPLINE_FIXED_NORMAL_PASSPREZ", kLrSimpleStopLineLitVertPrez,
                          kLrSimpleStopLineLitFragPrez, 0);
// Shares its vertex and colour functions with the lit version through the prefix argument, so a
// change to the palette lookup or the grazing fade alters both.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_SIMPLE_STOPLINE) =
    LR_STOPLINE_TECHNIQUE("TECH_LR_SIMPLE_STOPLINE", kLrSimpleStopLineVert, kLrSimpleStopLineFrag, 0);
// Expects six attributes per vertex where the simple line needs two, so the two kinds cannot draw
// from the same vertex layout.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_STOPLINE_LIGHT_FIXED_NORMAL_PASSLIGHTPS) =
    LR_STOPLINE_TECHNIQUE("TECH_LR_STOPLINE_LIGHT_FIXED_NORMAL_PASSLIGHTPS", kLrStopLineLitVertPs,
                          kLrStopLineLitFragPs, kLrLitFeaturesPS);
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_STOPLINE_LIGHT_FIXED_NORMAL_PASSPREZ) =
    LR_STOPLINE_TECHNIQUE("TECH_LR_STOPLINE_LIGHT_FIXED_NORMAL_PASSPREZ", kLrStopLineLitVertPrez,
                          kLrStopLineLitFragPrez, 0);
// Once an animation has finished, a ratio of 1 makes the old alphas irrelevant. To start the next
// one without a jump, the values now shown have to become the old alphas before the ratio returns
// to 0.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_STOPLINE) =
    LR_STOPLINE_TECHNIQUE("TECH_LR_STOPLINE", kLrStopLineVert, kLrStopLineFrag, 0);
// clang-format on

}  // namespace vitrel
