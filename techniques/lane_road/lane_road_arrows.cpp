// Lane arrows, all driven by the distance along the route per vertex
// (vDis) against distances of the car and the arrow in the same unit:
//   TECH_POLYGON_ARROW    a band coloured by traffic state with a moving
//                         arrow image, or the band's side strip
//   TECH_RECOMMEND_ARROW  a recommended-lane arrow: flowing texture, a
//                         highlight around a moving centre, head, tail and
//                         car-side fades; nothing behind the car
//   TECH_VLM_ARROW        a vertex-coloured arrow with a moving arrow image
//                         and fades at both ends
// Unlit, blended (preset 2), samplers of preset 3; no depth-stencil or
// rasterizer state of their own.
#include "techniques/lane_road/lane_road_glsl.h"
#include "techniques/lane_road/lane_road_lit_passes.h"
#include "techniques/lane_road/lane_road_techniques.h"

namespace vitrel {

// clang-format off
namespace {

// Three arrow techniques whose vertex stages hand the route distance of each vertex to the
// fragment stage, where interpolation turns it into a distance per pixel. The fragment code
// compares that value with uniforms to place the arrow image, cut away pixels and fade the ends,
// so an arrow can move along a fixed mesh by changing uniforms alone. This works only if the
// vertex distances and the distance uniforms share one unit and origin. Each technique pairs its
// GLSL with attribute and std140 uniform lists that must match it, and LR_ARROW_TECHNIQUE gives
// all three the same render state.
constexpr int32_t kLrPolygonArrowTag = 40;
constexpr int32_t kLrRecommendArrowTag = 48;
constexpr int32_t kLrVlmArrowTag = 48;

// The traffic colour of route distance d from two state textures, three
// state weights each (blue first).
#define LR_GLSL_TRAFFIC_COLOR                                                     \
  "vec4 lr_traffic_color(sampler2D s1, sampler2D s2, vec4 c[6], float u) {\n"     \
  "  vec4 a = texture2D(s1, vec2(u, 0.5));\n"                                     \
  "  vec4 b = texture2D(s2, vec2(u, 0.5));\n"                                     \
  "  return c[0] * a.b + c[1] * a.g + c[2] * a.r + c[3] * b.b + c[4] * b.g + c[5] * b.r;\n" \
  "}\n"

// --- TECH_POLYGON_ARROW ---------------------------------------------------------------------
// The depth lift moves toward g_shiftParam.xyz by the step that raises the
// height by w; a reference point level with the vertex gives no lift (the
// step is not defined there).

#define LR_POLYGON_ARROW_VERT_BODY                                                \
  "ATTRIBUTE(0) highp vec3 position;\n"                                           \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                           \
  "ATTRIBUTE(2) highp float vDis;\n"                                              \
  "ATTRIBUTE(3) highp float alpha;\n"                                             \
  "ATTRIBUTE(4) highp vec3 normal;\n"                                             \
  "ATTRIBUTE(5) highp float vType;\n"                                             \
  "uniform highp mat4 g_mvpMatrix;\n"                                             \
  "uniform highp float widthLeft;\n"                                              \
  "uniform highp float widthRight;\n"                                             \
  "uniform highp float isNeedOffset;\n"                                           \
  "uniform highp vec4 g_shiftParam;\n"                                            \
  "VARYING highp vec2 v_texcoord;\n"                                              \
  "VARYING highp float v_dis;\n"                                                  \
  "VARYING highp float v_alpha;\n"                                                \
  LR_GLSL_DEPTH_FROM                                                              \
  "void main() {\n"                                                               \
  "  vec3 s = g_shiftParam.xyz - position;\n"                                     \
  "  s = abs(s.z) > 1e-6 ? s * (g_shiftParam.w / s.z) : vec3(0.0);\n"             \
  "  vec3 p = position;\n"                                                        \
  "  if (isNeedOffset > 0.0) p += normal * (vType > 0.0 ? widthLeft : widthRight);\n" \
  "  gl_Position = lr_depth_from(g_mvpMatrix * vec4(p, 1.0), g_mvpMatrix, p + s);\n" \
  "  v_texcoord = texcoord;\n"                                                    \
  "  v_dis = vDis;\n"                                                             \
  "  v_alpha = alpha;\n"                                                          \
  "}\n"
// isBandSide selects one of two results per draw. The side strip takes the traffic colour times
// 1.2, alpha included, so a base alpha of 0.5 becomes 0.6 before the fades. The arrow branch keeps
// only the traffic rgb and replaces alpha with the image's, so v_alpha and the alpha of tmcColor
// affect the strip alone. The image starts at carDis + arrowDis: with carDis 1000, arrowDis 600
// and arrowLength 200 it covers 1600 to 1800, and a pixel at 1650 samples v = 0.25. Pixels outside
// that span are discarded.
#define LR_POLYGON_ARROW_FRAG_BODY                                                \
  "uniform sampler2D g_texSampler;\n"                                             \
  "uniform sampler2D g_texSampler2;\n"                                            \
  "uniform sampler2D g_texSampler3;\n"                                            \
  "uniform highp vec4 tmcColor[6];\n"                                             \
  "uniform highp float disRatio;\n"                                               \
  "uniform highp vec4 g_color;\n"                                                 \
  "uniform highp float arrowDis;\n"                                               \
  "uniform highp float carDis;\n"                                                 \
  "uniform highp float isBandSide;\n"                                             \
  "uniform highp float fadeAlpha;\n"                                              \
  "uniform highp float highLightALpha;\n"                                         \
  "uniform highp float distancCar;\n"                                             \
  "uniform highp float distanceGradient;\n"                                       \
  "uniform highp float totalLength;\n"                                            \
  "uniform highp float arrowLength;\n"                                            \
  "uniform highp float arrowRange;\n"                                             \
  "VARYING highp vec2 v_texcoord;\n"                                              \
  "VARYING highp float v_dis;\n"                                                  \
  "VARYING highp float v_alpha;\n"                                                \
  LR_GLSL_TRAFFIC_COLOR                                                           \
  /* Alpha 0 before the begin distance, rising over distanceGradient. */         \
  "float lr_begin_ramp(float a, float begin_dis) {\n"                             \
  "  float g = distanceGradient;\n"                                               \
  "  if (v_dis < begin_dis) return 0.0;\n"                                        \
  "  if (v_dis <= begin_dis + g) {\n"                                             \
  "    float n = (begin_dis + g - v_dis) / g;\n"                                  \
  "    if (n >= 0.0 && n <= 1.0) a *= 1.0 - n;\n"                                 \
  "  }\n"                                                                         \
  "  return a;\n"                                                                 \
  "}\n"                                                                           \
  "void main() {\n"                                                               \
  "  vec4 base = lr_traffic_color(g_texSampler2, g_texSampler3, tmcColor, v_dis * disRatio);\n" \
  "  base.a *= v_alpha;\n"                                                        \
  "  float begin_dis = carDis + arrowLength * 0.5 - distancCar;\n"                \
  "  float g = distanceGradient;\n"                                               \
  "  if (isBandSide > 0.0) {\n"                                                   \
  "    vec4 c = base * 1.2;\n"                                                    \
  "    c.a = lr_begin_ramp(c.a, begin_dis) * fadeAlpha;\n"                        \
  "    if (totalLength - v_dis < g) c.a *= (totalLength - v_dis) / g;\n"          \
  "    FragColor = c;\n"                                                          \
  "    return;\n"                                                                 \
  "  }\n"                                                                         \
  "  float v = (v_dis - carDis - arrowDis) / arrowLength;\n"                      \
  "  if (v < 0.0 || v > 1.0) discard;\n"                                          \
  "  vec4 t = texture2D(g_texSampler, vec2(v_texcoord.x, v));\n"                  \
  "  vec4 c = vec4(base.rgb, t.a * highLightALpha);\n"                            \
  "  if (arrowDis < 400.0) c.a *= arrowDis * 0.0025;\n"                           \
  "  if (arrowDis > arrowRange - 400.0) c.a *= (arrowRange - arrowDis) * 0.0025;\n" \
  "  c.a *= g_color.a * fadeAlpha;\n"                                             \
  "  float end_dis = min(carDis + arrowRange, totalLength);\n"                    \
  "  if (end_dis - v_dis < g) c.a *= (end_dis - v_dis) / g;\n"                    \
  "  c.a = lr_begin_ramp(c.a, begin_dis);\n"                                      \
  "  FragColor = c;\n"                                                            \
  "}\n"

// The order follows the ATTRIBUTE locations 0 to 5. normal serves as a sideways offset direction,
// not for lighting: with isNeedOffset above 0 a vertex moves along it by widthLeft if vType is
// above 0, otherwise by widthRight. Both widths are added with the same sign, so the two edges
// part only if their normals or width signs differ. The length of normal scales the offset as
// well.
constexpr auto kLrPolygonArrowAttributes = AttributesInOrder({
    AttributeVec3("position", kAttributeUsagePosition), AttributeVec2("texcoord", kAttributeUsageTexcoord),
    AttributeFloat("vDis", kAttributeUsageTexcoord), AttributeFloat("alpha", kAttributeUsageTexcoord),
    AttributeVec3("normal", kAttributeUsageNormal), AttributeFloat("vType", kAttributeUsageTexcoord)
});
// g_shiftParam feeds the depth lift. For a vertex at the origin, xyz (30, 0, 100) and w 2, the
// step is (0.6, 0, 2). It is computed from the original position but added to the widened one, so
// the width offset does not change the step. The 1e-6 test keeps a reference level with the vertex
// from causing a division by zero. By std140 rules g_shiftParam starts at byte 80, after three
// floats and 4 bytes of padding.
constexpr auto kLrPolygonArrowVertMembers = LayOutStd140({
    UniformMat4("g_mvpMatrix"), UniformFloat("widthLeft"), UniformFloat("widthRight"), UniformFloat("isNeedOffset"),
    UniformVec4("g_shiftParam")
});
// The begin ramp starts at carDis + arrowLength / 2 - distancCar. With 1000, 200 and 50 that is
// 1050; with distanceGradient 100, a pixel at 1075 keeps a quarter of its alpha, and from 1150 on
// all of it. The arrow as a whole also fades with its travel: 0.0025 is 1 / 400, so arrowDis 100
// gives 0.25, and so does arrowDis 1900 with arrowRange 2000. The 400 and the 0.0025 must change
// together, or alpha jumps at the threshold. When arrowRange is below 800 both factors can apply
// at once.
constexpr auto kLrPolygonArrowFragMembers = LayOutStd140({
    UniformVec4("tmcColor", 6), UniformFloat("disRatio"), UniformVec4("g_color"), UniformFloat("arrowDis"),
    UniformFloat("carDis"), UniformFloat("isBandSide"), UniformFloat("fadeAlpha"), UniformFloat("highLightALpha"),
    UniformFloat("distancCar"), UniformFloat("distanceGradient"), UniformFloat("totalLength"),
    UniformFloat("arrowLength"), UniformFloat("arrowRange")
});
// Unit 0 holds the arrow image, units 1 and 2 the traffic states along the route, read at u =
// v_dis * disRatio. Each state texel weights three colours in the order blue, green, red: a
// second-texture texel with only green at 1 picks tmcColor[4], while 0.5 in blue and green mixes
// tmcColor[3] and tmcColor[4] equally. The weights are not normalized, so a texel whose channels
// add up to more than 1 brightens the result and raises its alpha.
const GeneratedTextureSlot kLrThreeTextureSlots[] = {{"g_texSampler", 0}, {"g_texSampler2", 1}, {"g_texSampler3", 2}};
// The parentheses around the texture table are needed: the preprocessor does not treat braces as
// grouping, so the comma before the 3 would otherwise split the table into two macro arguments.
// The 3 is the number of entries in kLrThreeTextureSlots and has to follow that array.
LR_UNLIT_STAGES(kLrPolygonArrow, "POLYGONARROW_VERT", "POLYGONARROW_FRAG", kLrPolygonArrowTag,
                kLrPolygonArrowAttributes, kLrPolygonArrowVertMembers,
                (GeneratedTextureTableDesc{kLrThreeTextureSlots, 3}), kLrPolygonArrowFragMembers, LR_POLYGON_ARROW_VERT_BODY, LR_POLYGON_ARROW_FRAG_BODY)

// --- TECH_RECOMMEND_ARROW ------------------------------------------------------------------

#define LR_RECOMMEND_ARROW_VERT_BODY                                              \
  "ATTRIBUTE(0) highp vec3 position;\n"                                           \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                           \
  "ATTRIBUTE(2) highp float vDis;\n"                                              \
  "ATTRIBUTE(3) highp vec4 cclr;\n"                                               \
  "uniform highp mat4 g_mvpMatrix;\n"                                             \
  "VARYING highp vec2 v_texcoord;\n"                                              \
  "VARYING highp float v_dis;\n"                                                  \
  "VARYING highp vec4 v_color;\n"                                                 \
  "void main() {\n"                                                               \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                          \
  "  v_texcoord = texcoord;\n"                                                    \
  "  v_dis = vDis;\n"                                                             \
  "  v_color = cclr;\n"                                                           \
  "}\n"
#define LR_RECOMMEND_ARROW_FRAG_BODY                                              \
  "uniform sampler2D g_texSampler;\n"                                             \
  "uniform highp float carDis;\n"                                                 \
  "uniform highp float offset;\n"                                                 \
  "uniform highp float fadeAlpha;\n"                                              \
  "uniform highp float isTexFlow;\n"                                              \
  "uniform highp float highLightRatio;\n"                                         \
  "uniform highp float isHeadTailFade;\n"                                         \
  "uniform highp float hightLightDistance;\n"                                     \
  "uniform highp float distanceGradient;\n"                                       \
  "uniform highp float recipDistanceGradient;\n"                                  \
  "uniform highp float beginDis;\n"                                               \
  "uniform highp float endDis;\n"                                                 \
  "uniform highp float recipArrowLength;\n"                                       \
  "uniform highp float isUseTexClr;\n"                                            \
  "VARYING highp vec2 v_texcoord;\n"                                              \
  "VARYING highp float v_dis;\n"                                                  \
  "VARYING highp vec4 v_color;\n"                                                 \
  "void main() {\n"                                                               \
  "  float d = v_dis;\n"                                                          \
  "  if (d < carDis || fadeAlpha < 0.01) discard;\n"                              \
  "  vec2 tc = v_texcoord;\n"                                                     \
  "  if (isTexFlow > 0.0) tc.y = 1.0 - (d - offset) * recipArrowLength;\n"        \
  "  vec4 t = texture2D(g_texSampler, tc);\n"                                     \
  "  vec4 c = isUseTexClr > 0.0 ? t : vec4(v_color.rgb, v_color.a * t.a);\n"      \
  "  float dg = distanceGradient;\n"                                              \
  "  float r = recipDistanceGradient;\n"                                          \
  "  if (highLightRatio > 0.0) {\n"                                               \
  "    float h = hightLightDistance;\n"                                           \
  "    if (d > offset - h && d < offset) c *= 1.0 + highLightRatio * (1.0 - (offset - d) / h);\n" \
  "    else if (d >= offset && d < offset + h) c *= 1.0 + highLightRatio * (1.0 - (d - offset) / h);\n" \
  "  }\n"                                                                         \
  "  if (isHeadTailFade > 0.0) {\n"                                               \
  "    if (d - beginDis < dg) c.a *= (d - beginDis) * r;\n"                       \
  "    else if (endDis - d < dg) c.a *= (endDis - d) * r;\n"                      \
  "    if (d - carDis < dg) c.a *= (d - carDis) * r;\n"                           \
  "  }\n"                                                                         \
  "  c.a *= fadeAlpha;\n"                                                         \
  "  if (d - carDis < dg) c.a *= 1.0 - (dg - d + carDis) * r;\n"                  \
  "  FragColor = c;\n"                                                            \
  "}\n"

constexpr auto kLrRecommendArrowAttributes = AttributesInOrder({
    AttributeVec3("position", kAttributeUsagePosition), AttributeVec2("texcoord", kAttributeUsageTexcoord),
    AttributeFloat("vDis", kAttributeUsageTexcoord), AttributeVec4("cclr", kAttributeUsageTexcoord)
});
// Shared by the recommend and VLM vertex stages, which only project the position and pass their
// other attributes on. Neither applies the depth lift or the width offset of the polygon arrow.
constexpr auto kLrMvpMembers = LayOutStd140({UniformMat4("g_mvpMatrix")});
constexpr auto kLrRecommendArrowFragMembers = LayOutStd140({
    UniformFloat("carDis"), UniformFloat("offset"), UniformFloat("fadeAlpha"), UniformFloat("isTexFlow"),
    UniformFloat("highLightRatio"), UniformFloat("isHeadTailFade"), UniformFloat("hightLightDistance"),
    UniformFloat("distanceGradient"), UniformFloat("recipDistanceGradient"), UniformFloat("beginDis"),
    UniformFloat("endDis"), UniformFloat("recipArrowLength"), UniformFloat("isUseTexClr")
});
LR_UNLIT_STAGES(kLrRecommendArrow, "RECOMMENDARROW_VERT", "RECOMMENDARROW_FRAG", kLrRecommendArrowTag,
                kLrRecommendArrowAttributes, kLrMvpMembers, kLrTextures,
                kLrRecommendArrowFragMembers, LR_RECOMMEND_ARROW_VERT_BODY, LR_RECOMMEND_ARROW_FRAG_BODY)

// --- TECH_VLM_ARROW ------------------------------------------------------------------------

#define LR_VLM_ARROW_VERT_BODY                                                    \
  "ATTRIBUTE(0) highp vec3 position;\n"                                           \
  "ATTRIBUTE(1) highp vec2 vTexCoord;\n"                                          \
  "ATTRIBUTE(2) highp vec4 vColor;\n"                                             \
  "ATTRIBUTE(3) highp float vDis;\n"                                              \
  "uniform highp mat4 g_mvpMatrix;\n"                                             \
  "VARYING highp vec2 v_texcoord;\n"                                              \
  "VARYING highp vec4 v_color;\n"                                                 \
  "VARYING highp float v_dis;\n"                                                  \
  "void main() {\n"                                                               \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                          \
  "  v_texcoord = vTexCoord;\n"                                                   \
  "  v_color = vColor;\n"                                                         \
  "  v_dis = vDis;\n"                                                             \
  "}\n"
#define LR_VLM_ARROW_FRAG_BODY                                                    \
  "uniform sampler2D g_texSampler;\n"                                             \
  "uniform highp float fadeAlpha;\n"                                              \
  "uniform highp float arrowDis;\n"                                               \
  "uniform highp float arrowLength;\n"                                            \
  "uniform highp float recipArrowLength;\n"                                       \
  "uniform highp float endShowDis;\n"                                             \
  "uniform highp float recipGradientLength;\n"                                    \
  "VARYING highp vec2 v_texcoord;\n"                                              \
  "VARYING highp vec4 v_color;\n"                                                 \
  "VARYING highp float v_dis;\n"                                                  \
  "void main() {\n"                                                               \
  "  if (v_dis < 0.0) discard;\n"                                                 \
  "  vec4 c = v_color;\n"                                                         \
  "  float v = 1.0 - (v_dis + 0.5 * arrowLength - arrowDis) * recipArrowLength;\n" \
  "  if (v >= 0.0 && v <= 1.0) {\n"                                               \
  "    vec4 t = texture2D(g_texSampler, vec2(v_texcoord.x, v));\n"                \
  "    t.rgb += v_color.rgb;\n"                                                   \
  "    c.rgb = c.rgb * (1.0 - t.a) + t.rgb * t.a;\n"                              \
  "    c.a += t.a;\n"                                                             \
  "  }\n"                                                                         \
  "  c.a *= fadeAlpha * clamp(v_dis * recipGradientLength, 0.0, 1.0) *\n"         \
  "         clamp((endShowDis - v_dis) * recipGradientLength, 0.0, 1.0);\n"       \
  "  FragColor = c;\n"                                                            \
  "}\n"

constexpr auto kLrVlmArrowAttributes = AttributesInOrder({
    AttributeVec3("position"), AttributeVec2("vTexCoord"), AttributeVec4("vColor"), AttributeFloat("vDis")
});
// arrowDis is the centre of the image here, not its start as in the polygon arrow. With arrowDis
// 300, arrowLength 100 and recipArrowLength 0.01, v runs from 1 at distance 250 to 0 at 350;
// outside that span the plain vertex colour stays visible instead of being discarded.
// recipArrowLength must be 1 / arrowLength, or the image moves off centre. recipGradientLength
// sets both end fades: at 0.02, a pixel at distance 25 gets 0.5, and one 10 short of endShowDis
// gets 0.2. The clamp holds alpha at 0 beyond endShowDis.
constexpr auto kLrVlmArrowFragMembers = LayOutStd140({
    UniformFloat("fadeAlpha"), UniformFloat("arrowDis"), UniformFloat("arrowLength"), UniformFloat("recipArrowLength"),
    UniformFloat("endShowDis"), UniformFloat("recipGradientLength")
});
// Colour sits at location 2 and the distance at 3, the reverse of the recommend arrow, so the two
// vertex layouts cannot be swapped. Inside the image the mix reduces to vertex rgb plus texel rgb
// times texel alpha: 0.2 with a texel of 0.6 at alpha 0.5 gives 0.5. Alpha is summed and may pass
// 1 before the fades: 0.8 + 0.5 = 1.3, which a fade of 0.5 brings to 0.65.
LR_UNLIT_STAGES(kLrVlmArrow, "VLM_ARROW_VERT", "VLM_ARROW_FRAG", kLrVlmArrowTag, kLrVlmArrowAttributes,
                kLrMvpMembers, kLrTextures, kLrVlmArrowFragMembers, LR_VLM_ARROW_VERT_BODY, LR_VLM_ARROW_FRAG_BODY)

}  // namespace

// Keeps the sampler, blend and absent depth and rasterizer states in one place, so an edit here
// changes all three arrows. An arrow that needs a state of its own has to call LR_TECHNIQUE
// directly.
#define LR_ARROW_TECHNIQUE(name, vert, frag) \
  LR_TECHNIQUE(name, vert, frag, 0, kLrSamplerRepeat, kLrBlendAlpha, -1, nullptr, -1)

// Band arrow and side strip are both drawn with this technique, but since isBandSide is a uniform,
// showing both takes two draws.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_POLYGON_ARROW) =
    LR_ARROW_TECHNIQUE("TECH_POLYGON_ARROW", kLrPolygonArrowVert, kLrPolygonArrowFrag);
// Pixels behind carDis are discarded, not just made transparent, and so is the whole arrow once
// fadeAlpha is below 0.01.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_RECOMMEND_ARROW) =
    LR_ARROW_TECHNIQUE("TECH_RECOMMEND_ARROW", kLrRecommendArrowVert, kLrRecommendArrowFrag);
// Has no car distance among its uniforms: the arrow begins at distance 0, where negative values
// are discarded, and ends at endShowDis.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_VLM_ARROW) =
    LR_ARROW_TECHNIQUE("TECH_VLM_ARROW", kLrVlmArrowVert, kLrVlmArrowFrag);
// clang-format on

}  // namespace vitrel
