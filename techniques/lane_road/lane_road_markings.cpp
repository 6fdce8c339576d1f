// Route marks on lane-level roads, all unlit and blended (preset 2) with
// samplers of preset 3:
//   TECH_BROADLINE_3D_DISTANCE_GRADIENT  a wide route band in traffic colours
//                                        fading in ahead of the car and out at
//                                        the route's end
//   TECH_ENHANCE_ARROW                   the guidance band ahead of the car
//                                        (arrowLength < 0) or a textured arrow
//   TECH_EVENT_LANE                      lanes of a traffic event, widened
//   TECH_FLOWING_ARROW                   a texture flowing along a stretch,
//                                        tinted by traffic state
//   TECH_FORBIDDEN                       a camera-facing square sign
// Traffic colour at route distance d: sum of tmcColor[i] weighted by the
// blue, green and red channels of two state textures at (d disRatio, 0.5).
#include "techniques/lane_road/lane_road_glsl.h"
#include "techniques/lane_road/lane_road_lit_passes.h"
#include "techniques/lane_road/lane_road_techniques.h"

namespace vitrel {

// clang-format off
namespace {

// This value goes only into the LR_UNLIT_STAGES call for the broad line. The enhance arrow below
// carries the same number, so a tag alone does not tell these two techniques apart.
constexpr int32_t kLrBroadLineTag = 36;
constexpr int32_t kLrEnhanceArrowTag = 36;
// Passed to the stages of the event lane alone. It is unrelated to the slot numbers and attribute
// indices used further down.
constexpr int32_t kLrEventLaneTag = 48;
constexpr int32_t kLrFlowingArrowTag = 32;
constexpr int32_t kLrForbiddenTag = 28;

// Traffic colour from state samples a and b with colours c[first..first+5].
#define LR_GLSL_TRAFFIC(c, first)                                                 \
  "  (" c "[" #first "] * a.b + " c "[" #first " + 1] * a.g + " c "[" #first " + 2] * a.r +\n" \
  "   " c "[" #first " + 3] * b.b + " c "[" #first " + 4] * b.g + " c "[" #first " + 5] * b.r)"

// The depth of point q lifted by k v, x, y and w of clip kept; k 0 where
// the lift's divisor vanishes.
#define LR_GLSL_LIFT                                                              \
  LR_GLSL_DEPTH_FROM                                                              \
  "float lr_lift_factor(float w, float divisor) { return abs(divisor) > 1e-6 ? w / divisor : 0.0; }\n"

// --- TECH_BROADLINE_3D_DISTANCE_GRADIENT ------------------------------------------------------

#define LR_BROADLINE_VERT_BODY                                                    \
  "ATTRIBUTE(0) highp vec3 position;\n"                                           \
  "ATTRIBUTE(1) highp vec3 normal;\n"                                             \
  "ATTRIBUTE(2) highp vec3 face_normal;\n"                                        \
  "ATTRIBUTE(3) highp vec2 texcoord;\n"                                           \
  "ATTRIBUTE(4) highp float alpha;\n"                                             \
  "ATTRIBUTE(5) highp float vdis;\n"                                              \
  "uniform highp mat4 g_mvpMatrix;\n"                                             \
  "uniform highp vec4 g_widthParam;\n"                                            \
  "uniform highp vec4 g_shiftParam;\n"                                            \
  "VARYING highp vec2 v_texcoord;\n"                                              \
  "VARYING highp float v_alpha;\n"                                                \
  "VARYING highp float v_dis;\n"                                                  \
  LR_GLSL_LIFT                                                                    \
  "void main() {\n"                                                               \
  "  vec3 q = position + normal * g_widthParam.x;\n"                              \
  "  vec3 v = g_shiftParam.xyz - position;\n"                                     \
  "  float k = lr_lift_factor(g_shiftParam.w, dot(face_normal, v));\n"            \
  "  gl_Position = lr_depth_from(g_mvpMatrix * vec4(q, 1.0), g_mvpMatrix, q + k * v);\n" \
  "  v_texcoord = texcoord;\n"                                                    \
  "  v_alpha = alpha;\n"                                                          \
  "  v_dis = vdis;\n"                                                             \
  "}\n"
// The near ramp starts at carPos - distancCar and is distanceGradient long. With carPos 100,
// distancCar 20 and a gradient of 40, alpha is 0 up to d = 80, half at 100 (f = 0.5) and whole
// from 120. The empty first branch is the stretch past the ramp, where the traffic alpha stays as
// it is. The end ramp is tested separately, so on a short route both factors multiply: with
// totalLength 500, d = 490 keeps 10 / 40, a quarter. Vertex alpha and the uniform alpha scale the
// result last.
#define LR_BROADLINE_FRAG_BODY                                                    \
  "uniform sampler2D g_texSampler;\n"                                             \
  "uniform sampler2D g_texSampler2;\n"                                            \
  "uniform highp vec4 tmcColor[6];\n"                                             \
  "uniform highp float disRatio;\n"                                               \
  "uniform highp float alpha;\n"                                                  \
  "uniform highp float carPos;\n"                                                 \
  "uniform highp float distancCar;\n"                                             \
  "uniform highp float distanceGradient;\n"                                       \
  "uniform highp float totalLength;\n"                                            \
  "VARYING highp vec2 v_texcoord;\n"                                              \
  "VARYING highp float v_alpha;\n"                                                \
  "VARYING highp float v_dis;\n"                                                  \
  "void main() {\n"                                                               \
  "  float d = v_dis;\n"                                                          \
  "  vec4 a = texture2D(g_texSampler, vec2(d * disRatio, 0.5));\n"                \
  "  vec4 b = texture2D(g_texSampler2, vec2(d * disRatio, 0.5));\n"               \
  "  vec4 c =" LR_GLSL_TRAFFIC("tmcColor", 0) ";\n"                               \
  "  float start = carPos - distancCar;\n"                                        \
  "  float g = distanceGradient;\n"                                               \
  "  if (d > start + g) {\n"                                                      \
  "  } else if (d < start) {\n"                                                   \
  "    c.a = 0.0;\n"                                                              \
  "  } else {\n"                                                                  \
  "    float f = (start + g - d) / g;\n"                                          \
  "    if (f >= 0.0 && f <= 1.0) c.a *= 1.0 - f;\n"                               \
  "  }\n"                                                                         \
  "  if (totalLength - d < g) c.a *= (totalLength - d) / g;\n"                    \
  "  c.a *= v_alpha * alpha;\n"                                                   \
  "  FragColor = c;\n"                                                            \
  "}\n"

// --- TECH_ENHANCE_ARROW ----------------------------------------------------------------------

#define LR_ENHANCE_ARROW_VERT_BODY                                                \
  "ATTRIBUTE(0) highp vec3 position;\n"                                           \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                           \
  "ATTRIBUTE(2) highp float vDis;\n"                                              \
  "ATTRIBUTE(3) highp float alpha;\n"                                             \
  "uniform highp mat4 g_mvpMatrix;\n"                                             \
  "uniform highp vec4 g_shiftParam;\n"                                            \
  "VARYING highp vec2 v_texcoord;\n"                                              \
  "VARYING highp float v_dis;\n"                                                  \
  "VARYING highp float v_alpha;\n"                                                \
  LR_GLSL_LIFT                                                                    \
  "void main() {\n"                                                               \
  "  vec3 v = g_shiftParam.xyz - position;\n"                                     \
  "  float k = lr_lift_factor(g_shiftParam.w, v.z);\n"                            \
  "  gl_Position = lr_depth_from(g_mvpMatrix * vec4(position, 1.0), g_mvpMatrix, position + k * v);\n" \
  "  v_texcoord = texcoord;\n"                                                    \
  "  v_dis = vDis;\n"                                                             \
  "  v_alpha = alpha;\n"                                                          \
  "}\n"
// Fragments outside carDis to carDis + showLength are dropped first, as are those of a mark faded
// below 0.01, before a texture is read. In the band branch alpha climbs from 0 at the car and
// falls again over the tail: with carDis 100, showLength 300 and a tail of 50, d = 380 keeps 20 *
// 0.02 = 0.4. The last step mixes colours by distance ahead: up to 100 only c2 shows, at 200 both
// count half, from 300 only c. It mixes rgb alone, so alpha still comes from the first colour set.
#define LR_ENHANCE_ARROW_FRAG_BODY                                                \
  "uniform sampler2D g_texSampler;\n"                                             \
  "uniform sampler2D g_texSampler2;\n"                                            \
  "uniform sampler2D g_texSampler3;\n"                                            \
  "uniform highp vec4 tmcColor[12];\n"                                            \
  "uniform highp float disRatio;\n"                                               \
  "uniform highp float carDis;\n"                                                 \
  "uniform highp float offset;\n"                                                 \
  "uniform highp float showLength;\n"                                             \
  "uniform highp float fadeAlpha;\n"                                              \
  "uniform highp float recipShowLength;\n"                                        \
  "uniform highp float arrowLength;\n"                                            \
  "uniform highp float recipArrowLength;\n"                                       \
  "uniform highp float headDistanceGradient;\n"                                   \
  "uniform highp float recipHeadDistanceGradient;\n"                              \
  "uniform highp float tailDistanceGradient;\n"                                   \
  "uniform highp float recipTailDistanceGradient;\n"                              \
  "uniform highp float isBandSide;\n"                                             \
  "uniform highp float endGapDis;\n"                                              \
  "uniform highp float isUseTexClr;\n"                                            \
  "VARYING highp vec2 v_texcoord;\n"                                              \
  "VARYING highp float v_dis;\n"                                                  \
  "VARYING highp float v_alpha;\n"                                                \
  /* The head ramp over H from the car. */                                       \
  "float lr_head(float d, float c0) {\n"                                          \
  "  return (d >= c0 && d < c0 + headDistanceGradient) ? (d - c0) * recipHeadDistanceGradient : 1.0;\n" \
  "}\n"                                                                           \
  "void main() {\n"                                                               \
  "  float d = v_dis;\n"                                                          \
  "  float c0 = carDis;\n"                                                        \
  "  float len = showLength;\n"                                                   \
  "  float tail = tailDistanceGradient;\n"                                        \
  "  if (d < c0 || d > c0 + len || fadeAlpha < 0.01) discard;\n"                  \
  "  vec4 a = texture2D(g_texSampler2, vec2(d * disRatio, 0.5));\n"               \
  "  vec4 b = texture2D(g_texSampler3, vec2(d * disRatio, 0.5));\n"               \
  "  vec4 c =" LR_GLSL_TRAFFIC("tmcColor", 0) ";\n"                               \
  "  vec4 c2 =" LR_GLSL_TRAFFIC("tmcColor", 6) ";\n"                              \
  "  c.a *= v_alpha;\n"                                                           \
  "  if (arrowLength < 0.0) {\n"                                                  \
  "    c.a *= lr_head(d, c0);\n"                                                  \
  "    if (d > c0 + len - tail && d < c0 + len) c.a *= (c0 + len - d) * recipTailDistanceGradient;\n" \
  "    c.a *= fadeAlpha;\n"                                                       \
  "    if (isBandSide > 0.5) {\n"                                                 \
  "      float len2 = len - endGapDis;\n"                                         \
  "      float g = lr_head(d, c0);\n"                                             \
  "      if (d > c0 + len2 - tail && d < c0 + len2) g *= (c0 + len2 - d) * recipTailDistanceGradient;\n" \
  "      if (d > c0 + len2) g = 0.0;\n"                                           \
  "      float x = d - c0 - offset;\n"                                            \
  "      float h = x < 0.0 ? 1.0 + 0.002 * x : (x > 200.0 ? 1.0 - 0.002 * (x - 200.0) : 1.0);\n" \
  "      c.rgb *= 1.0 + 0.2 * max(h, 0.0) * g;\n"                                 \
  "    }\n"                                                                       \
  "    float s = clamp((d - c0 - 100.0) * 0.005, 0.0, 1.0);\n"                    \
  "    c.rgb = c.rgb * s + c2.rgb * (1.0 - s);\n"                                 \
  "  } else {\n"                                                                  \
  "    float v = (d - offset - c0) * recipArrowLength;\n"                         \
  "    if (v < 0.0 || v > 1.0) discard;\n"                                        \
  "    vec4 t = texture2D(g_texSampler, vec2(v_texcoord.x, v));\n"                \
  "    if (isUseTexClr > 0.0) c = t;\n"                                           \
  "    else c.a *= t.a;\n"                                                        \
  "    c.a *= lr_head(d, c0);\n"                                                  \
  "    if (d > c0 + len - 5.0 * tail && d < c0 + len) c.a *= (c0 + len - d) * recipTailDistanceGradient * 0.2;\n" \
  "    c.a *= fadeAlpha;\n"                                                       \
  "  }\n"                                                                         \
  "  FragColor = c;\n"                                                            \
  "}\n"

// --- TECH_EVENT_LANE ----------------------------------------------------------------------

#define LR_EVENT_LANE_VERT_BODY                                                   \
  "ATTRIBUTE(0) highp vec3 position;\n"                                           \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                           \
  "ATTRIBUTE(2) highp float vDis;\n"                                              \
  "ATTRIBUTE(3) highp vec4 cclr;\n"                                               \
  "ATTRIBUTE(4) highp vec2 normal;\n"                                             \
  "uniform highp mat4 g_mvpMatrix;\n"                                             \
  "uniform highp float eventWidth;\n"                                             \
  "VARYING highp vec2 v_texcoord;\n"                                              \
  "VARYING highp float v_dis;\n"                                                  \
  "VARYING highp vec4 v_color;\n"                                                 \
  "void main() {\n"                                                               \
  "  gl_Position = g_mvpMatrix * vec4(position.xy + eventWidth * normal, position.z, 1.0);\n" \
  "  v_texcoord = texcoord;\n"                                                    \
  "  v_dis = vDis;\n"                                                             \
  "  v_color = cclr;\n"                                                           \
  "}\n"
// The cut is made per fragment on the interpolated distance, so it can fall inside a triangle: an
// edge running from -2 to 6 loses its first quarter. Both branches give the same alpha, the
// product of texture, vertex and fade alpha. g_isUseTexColor only decides whether rgb comes from
// the texture or from the vertex colour, and anything above 0 selects the texture.
#define LR_EVENT_LANE_FRAG_BODY                                                   \
  "uniform sampler2D g_texSampler;\n"                                             \
  "uniform highp float fadeAlpha;\n"                                              \
  "uniform highp float g_isUseTexColor;\n"                                        \
  "VARYING highp vec2 v_texcoord;\n"                                              \
  "VARYING highp float v_dis;\n"                                                  \
  "VARYING highp vec4 v_color;\n"                                                 \
  "void main() {\n"                                                               \
  "  if (v_dis < 0.0) discard;\n"                                                 \
  "  vec4 t = texture2D(g_texSampler, v_texcoord);\n"                             \
  "  if (g_isUseTexColor > 0.0) FragColor = vec4(t.rgb, t.a * v_color.a * fadeAlpha);\n" \
  "  else FragColor = vec4(v_color.rgb, v_color.a * t.a * fadeAlpha);\n"          \
  "}\n"

// --- TECH_FLOWING_ARROW -------------------------------------------------------------------

#define LR_FLOWING_ARROW_VERT_BODY                                                \
  "ATTRIBUTE(0) highp vec3 position;\n"                                           \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                           \
  "ATTRIBUTE(2) highp float vDis;\n"                                              \
  "uniform highp mat4 g_mvpMatrix;\n"                                             \
  "uniform highp vec2 texspeed;\n"                                                \
  "uniform highp float flowtime;\n"                                               \
  "VARYING highp vec4 v_texcoord;\n"                                              \
  "VARYING highp float v_dis;\n"                                                  \
  "void main() {\n"                                                               \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                          \
  "  v_texcoord = vec4(texcoord + texspeed * flowtime, texcoord);\n"              \
  "  v_dis = vDis;\n"                                                             \
  "}\n"
// Two sets of coordinates are at work. The pattern is read at the moving xy, while the mask uses
// the unmoved z across and the position within the stretch along, so the mask stays put as the
// pattern flows through it. With beginDis 200 and endDis 300, d = 250 reads the mask at 0.5.
// endDis has to lie above beginDis because their difference is the divisor. The traffic colour is
// added to rgb after the g_color product and leaves alpha alone.
#define LR_FLOWING_ARROW_FRAG_BODY                                                \
  "uniform sampler2D g_texSampler;\n"                                             \
  "uniform sampler2D g_texSampler2;\n"                                            \
  "uniform sampler2D g_texSampler3;\n"                                            \
  "uniform sampler2D g_texSampler4;\n"                                            \
  "uniform highp float carDis;\n"                                                 \
  "uniform highp float fadeAlpha;\n"                                              \
  "uniform highp float beginDis;\n"                                               \
  "uniform highp float endDis;\n"                                                 \
  "uniform highp float distanceGradient;\n"                                       \
  "uniform highp float recipDistanceGradient;\n"                                  \
  "uniform highp vec4 g_color;\n"                                                 \
  "uniform highp float showLength;\n"                                             \
  "uniform highp float tailDistanceGradient;\n"                                   \
  "uniform highp float recipTailDistanceGradient;\n"                              \
  "uniform highp vec4 tmcColor[6];\n"                                             \
  "uniform highp float disRatio;\n"                                               \
  "VARYING highp vec4 v_texcoord;\n"                                              \
  "VARYING highp float v_dis;\n"                                                  \
  "void main() {\n"                                                               \
  "  float d = v_dis;\n"                                                          \
  "  if (d < carDis || d < beginDis || d > endDis) discard;\n"                    \
  "  vec4 c = texture2D(g_texSampler, v_texcoord.xy);\n"                          \
  "  vec4 m = texture2D(g_texSampler2, vec2(v_texcoord.z, (d - beginDis) / (endDis - beginDis)));\n" \
  "  c.a *= fadeAlpha * m.a;\n"                                                   \
  "  vec4 o = c * g_color;\n"                                                     \
  "  vec4 a = texture2D(g_texSampler3, vec2(d * disRatio, 0.5));\n"               \
  "  vec4 b = texture2D(g_texSampler4, vec2(d * disRatio, 0.5));\n"               \
  "  o.rgb += (" LR_GLSL_TRAFFIC("tmcColor", 0) ").rgb;\n"                        \
  "  FragColor = o;\n"                                                            \
  "}\n"

// --- TECH_FORBIDDEN -----------------------------------------------------------------------

#define LR_FORBIDDEN_VERT_BODY                                                    \
  "ATTRIBUTE(0) highp vec3 position;\n"                                           \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                           \
  "uniform highp mat4 g_mvpMatrix;\n"                                             \
  "uniform highp vec4 centerPosition;\n"                                          \
  "uniform highp vec4 cameraRight;\n"                                             \
  "uniform highp vec4 cameraUp;\n"                                                \
  "uniform highp float width;\n"                                                  \
  "VARYING highp vec2 v_texcoord;\n"                                              \
  "void main() {\n"                                                               \
  "  float sx = texcoord.x >= 0.5 ? 1.0 : -1.0;\n"                                \
  "  float sy = texcoord.y <= 0.5 ? 1.0 : -1.0;\n"                                \
  "  vec3 corner = centerPosition.xyz + cameraRight.xyz * (sx * width * 0.5) + cameraUp.xyz * (sy * width * 0.5);\n" \
  "  gl_Position = g_mvpMatrix * vec4(corner, 1.0);\n"                            \
  "  v_texcoord = texcoord;\n"                                                    \
  "}\n"
// The sign shows the texture's own rgb. fadeAlpha scales only the alpha, so fading the sign out
// keeps its colours and the texture's transparent parts stay transparent.
#define LR_FORBIDDEN_FRAG_BODY                                                    \
  "uniform sampler2D g_texSampler;\n"                                             \
  "uniform highp float fadeAlpha;\n"                                              \
  "uniform highp vec4 color;\n"                                                   \
  "VARYING highp vec2 v_texcoord;\n"                                              \
  "void main() {\n"                                                               \
  "  vec4 t = texture2D(g_texSampler, v_texcoord);\n"                             \
  "  FragColor = vec4(t.rgb, fadeAlpha * t.a);\n"                                 \
  "}\n"

// The entries stand in the order of ATTRIBUTE(0) to ATTRIBUTE(5) in the vertex body, so a change
// to one list has to be made in the other. The two normals do different work: normal is the
// direction in which the band is widened, face_normal is the one against which the depth lift is
// measured. The uniform alpha of the fragment stage is separate from the attribute alpha, which
// reaches that stage as v_alpha.
constexpr auto kLrBroadLineAttributes = AttributesInOrder({
    AttributeVec3("position", kAttributeUsagePosition), AttributeVec3("normal", kAttributeUsageNormal),
    AttributeVec3("face_normal", kAttributeUsageNormal), AttributeVec2("texcoord", kAttributeUsageTexcoord),
    AttributeFloat("alpha"), AttributeFloat("vdis")
});
// Distance and alpha come per vertex, but the window, ramps and arrow bounds are evaluated per
// fragment, so the geometry needs no vertices at those borders. Only the x of texcoord reaches the
// arrow texture, the other coordinate being computed from vDis. The vertices can therefore stay as
// they are while the car moves and carDis changes.
constexpr auto kLrEnhanceArrowAttributes = AttributesInOrder({
    AttributeVec3("position", kAttributeUsagePosition), AttributeVec2("texcoord", kAttributeUsageTexcoord),
    AttributeFloat("vDis", kAttributeUsageTexcoord), AttributeFloat("alpha", kAttributeUsageTexcoord)
});
// The normal here has two components, since the widening acts on x and y and leaves z as given. A
// negative vDis marks geometry that the fragment stage drops.
constexpr auto kLrEventLaneAttributes = AttributesInOrder({
    AttributeVec3("position", kAttributeUsagePosition), AttributeVec2("texcoord", kAttributeUsageTexcoord),
    AttributeFloat("vDis", kAttributeUsageTexcoord), AttributeVec4("cclr", kAttributeUsageTexcoord),
    AttributeVec2("normal", kAttributeUsageNormal)
});
// texcoord feeds both halves of the four-component v_texcoord: once shifted for the flowing
// pattern and once as given for the mask. vDis serves the cut, the mask and the traffic lookup, so
// it has to use the same route scale as beginDis, endDis and carDis.
constexpr auto kLrFlowingArrowAttributes = AttributesInOrder({
    AttributeVec3("position", kAttributeUsagePosition), AttributeVec2("texcoord", kAttributeUsageTexcoord),
    AttributeFloat("vDis", kAttributeUsageTexcoord)
});
// The corner a vertex lands on is decided by texcoord alone, so the four vertices of the square
// need texture coordinates on different sides of 0.5.
constexpr auto kLrForbiddenAttributes = AttributesInOrder({AttributeVec3("position"), AttributeVec2("texcoord")});

// g_widthParam.x is the distance each vertex moves along its normal. g_shiftParam holds a point in
// xyz and a lift height in w: dividing w by dot(face_normal, v) gives the part of the way to that
// point which raises the vertex by w along face_normal. With w 0.5 and a dot product of 10, k is
// 0.05. Only the depth is taken from the lifted point, so the band wins over a surface it lies on
// without shifting on screen. The point must be in the same space as position.
constexpr auto kLrBroadLineVertMembers = LayOutStd140({
    UniformMat4("g_mvpMatrix"), UniformVec4("g_widthParam"), UniformVec4("g_shiftParam")
});
// The six colours pair with the channels blue, green, red of the first state texture and then of
// the second: a sample with only a.g at 1 yields tmcColor[1]. Where all six channels are 0 the sum
// is 0 in alpha too, and the band vanishes there. disRatio turns route distance into a texture
// coordinate: for textures spanning 500 units it is 0.002, and d = 250 reads the middle. Under
// std140 the array takes 96 bytes, so disRatio sits at offset 96 and totalLength at 116.
constexpr auto kLrBroadLineFragMembers = LayOutStd140({
    UniformVec4("tmcColor", 6), UniformFloat("disRatio"), UniformFloat("alpha"), UniformFloat("carPos"),
    UniformFloat("distancCar"), UniformFloat("distanceGradient"), UniformFloat("totalLength")
});
// The same lift as for the broad line, but with v.z as the divisor, which amounts to a face normal
// of (0, 0, 1). The vertex needs no normal for it, and the lift height in g_shiftParam.w counts
// along z. A point at the vertex's own height gives a divisor near 0, so k becomes 0 and the
// vertex keeps its own depth.
constexpr auto kLrEnhanceArrowVertMembers = LayOutStd140({UniformMat4("g_mvpMatrix"), UniformVec4("g_shiftParam")});
// Colours 0 to 5 make the far mix and 6 to 11 the near one, both weighted by the same state
// samples. The recip members must be kept as inverses of their partners, such as 0.02 beside a
// tail of 50, because the shader tests with one and multiplies by the other. With isBandSide above
// 0.5 the far mix is brightened by up to a fifth: fully from offset to offset + 200 past the car,
// less by 0.002 per unit outside that, and not at all in the last endGapDis of the band.
constexpr auto kLrEnhanceArrowFragMembers = LayOutStd140({
    UniformVec4("tmcColor", 12), UniformFloat("disRatio"), UniformFloat("carDis"), UniformFloat("offset"),
    UniformFloat("showLength"), UniformFloat("fadeAlpha"), UniformFloat("recipShowLength"), UniformFloat("arrowLength"),
    UniformFloat("recipArrowLength"), UniformFloat("headDistanceGradient"), UniformFloat("recipHeadDistanceGradient"),
    UniformFloat("tailDistanceGradient"), UniformFloat("recipTailDistanceGradient"), UniformFloat("isBandSide"),
    UniformFloat("endGapDis"), UniformFloat("isUseTexClr")
});
// eventWidth scales the vertex normal, so with unit normals it is the distance by which each edge
// moves outwards. Zero leaves the lane at its modelled width.
constexpr auto kLrEventLaneVertMembers = LayOutStd140({UniformMat4("g_mvpMatrix"), UniformFloat("eventWidth")});
// Both are scalars and std140 packs them at offsets 0 and 4. g_isUseTexColor is a float used as a
// switch, so it should be exactly 0 when the vertex colour is wanted.
constexpr auto kLrEventLaneFragMembers = LayOutStd140({UniformFloat("fadeAlpha"), UniformFloat("g_isUseTexColor")});
// The pattern's shift is texspeed * flowtime, added to both coordinates: a speed of 0.5 and a time
// of 3 move it by 1.5. The sum is not wrapped in the shader, so the flow depends on a sampler that
// repeats, and a flowtime left to grow for long costs precision in the coordinate.
constexpr auto kLrFlowingArrowVertMembers = LayOutStd140({
    UniformMat4("g_mvpMatrix"), UniformVec2("texspeed"), UniformFloat("flowtime")
});
// The order of members decides the std140 offsets, and vec4 members start on multiples of 16. Six
// floats end at 24, so g_color begins at 32; the three floats after it end at 60, so tmcColor
// begins at 64 and disRatio at 160. Where the state textures read 0 nothing is added, and the
// pattern shows in g_color alone.
constexpr auto kLrFlowingArrowFragMembers = LayOutStd140({
    UniformFloat("carDis"), UniformFloat("fadeAlpha"), UniformFloat("beginDis"), UniformFloat("endDis"),
    UniformFloat("distanceGradient"), UniformFloat("recipDistanceGradient"), UniformVec4("g_color"),
    UniformFloat("showLength"), UniformFloat("tailDistanceGradient"), UniformFloat("recipTailDistanceGradient"),
    UniformVec4("tmcColor", 6), UniformFloat("disRatio")
});
constexpr auto kLrForbiddenVertMembers = LayOutStd140({
    UniformMat4("g_mvpMatrix"), UniformVec4("centerPosition"), UniformVec4("cameraRight"), UniformVec4("cameraUp"),
    UniformFloat("width")
});
// std140 puts color at offset 16, not 4, because a vec4 is aligned to 16 bytes.
constexpr auto kLrForbiddenFragMembers = LayOutStd140({UniformFloat("fadeAlpha"), UniformVec4("color")});

// For the broad line both slots hold traffic state: slot 0 supplies the weights of colours 0 to 2
// and slot 1 those of 3 to 5. Swapping them exchanges the two halves of the colour table.
const GeneratedTextureSlot kLrMarkTwoTextureSlots[] = {{"g_texSampler", 0}, {"g_texSampler2", 1}};
// Here slot 0 is the arrow image and the state textures move up to slots 1 and 2, so bindings made
// for the broad line do not carry over. The image is read only in the arrow branch, whereas the
// state textures are read for every fragment that passes the first discard.
const GeneratedTextureSlot kLrMarkThreeTextureSlots[] = {{"g_texSampler", 0}, {"g_texSampler2", 1}, {"g_texSampler3", 2}};
// Slot 0 is the flowing pattern and slot 1 the mask, of which only alpha is used. The state pair
// comes last, in slots 2 and 3. The names have to match the sampler uniforms in the fragment body.
const GeneratedTextureSlot kLrMarkFourTextureSlots[] = {
    {"g_texSampler", 0}, {"g_texSampler2", 1}, {"g_texSampler3", 2}, {"g_texSampler4", 3}};

// The first argument is the prefix under which LR_MARK_TECHNIQUE later finds the two stages, as
// kLrBroadLineVert and kLrBroadLineFrag. The stage strings are spelled
// BORDLINE3DDISTANCE_GRADIENT, unlike the technique's own name, so a search for one does not find
// the other. Each call must pair the bodies with their own attribute, uniform and texture tables.
// The event lane and the forbidden sign read a single texture and take kLrTextureSlots instead of
// a table from here.
LR_UNLIT_STAGES(kLrBroadLine, "BORDLINE3DDISTANCE_GRADIENT" "_VERT", "BORDLINE3DDISTANCE_GRADIENT" "_FRAG", kLrBroadLineTag, kLrBroadLineAttributes, kLrBroadLineVertMembers, OwnTextures(kLrMarkTwoTextureSlots), kLrBroadLineFragMembers, LR_BROADLINE_VERT_BODY, LR_BROADLINE_FRAG_BODY)
LR_UNLIT_STAGES(kLrEnhanceArrow, "ENHANCEARROW" "_VERT", "ENHANCEARROW" "_FRAG", kLrEnhanceArrowTag, kLrEnhanceArrowAttributes, kLrEnhanceArrowVertMembers, OwnTextures(kLrMarkThreeTextureSlots), kLrEnhanceArrowFragMembers, LR_ENHANCE_ARROW_VERT_BODY, LR_ENHANCE_ARROW_FRAG_BODY)
LR_UNLIT_STAGES(kLrEventLane, "EVENTLANE" "_VERT", "EVENTLANE" "_FRAG", kLrEventLaneTag, kLrEventLaneAttributes, kLrEventLaneVertMembers, OwnTextures(kLrTextureSlots), kLrEventLaneFragMembers, LR_EVENT_LANE_VERT_BODY, LR_EVENT_LANE_FRAG_BODY)
LR_UNLIT_STAGES(kLrFlowingArrow, "FLOWINGARROW" "_VERT", "FLOWINGARROW" "_FRAG", kLrFlowingArrowTag, kLrFlowingArrowAttributes, kLrFlowingArrowVertMembers, OwnTextures(kLrMarkFourTextureSlots), kLrFlowingArrowFragMembers, LR_FLOWING_ARROW_VERT_BODY, LR_FLOWING_ARROW_FRAG_BODY)
LR_UNLIT_STAGES(kLrForbidden, "FORBIDDEN" "_VERT", "FORBIDDEN" "_FRAG", kLrForbiddenTag, kLrForbiddenAttributes, kLrForbiddenVertMembers, OwnTextures(kLrTextureSlots), kLrForbiddenFragMembers, LR_FORBIDDEN_VERT_BODY, LR_FORBIDDEN_FRAG_BODY)

}  // namespace

// V is pasted into the names of both stages, so it must be the bare prefix given to
// LR_UNLIT_STAGES. The sampler, the blending and the remaining arguments are fixed here for the
// five techniques together; a change meant for one of them needs its own LR_TECHNIQUE call.
#define LR_MARK_TECHNIQUE(name, V) \
  LR_TECHNIQUE(name, V##Vert, V##Frag, 0, kLrSamplerRepeat, kLrBlendAlpha, -1, nullptr, -1)

// The descriptions stand outside the unnamed namespace, yet can use its stages because they follow
// it in the same source. LANE_ROAD_DESC forms the variable's name from the technique, while the
// string holds the name as text, so renaming takes an edit in both.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_BROADLINE_3D_DISTANCE_GRADIENT) =
    LR_MARK_TECHNIQUE("TECH_BROADLINE_3D_DISTANCE_GRADIENT", kLrBroadLine);
// One draw shows either the band or the arrow, as the sign of arrowLength is a uniform, so showing
// both takes two draws. In the arrow branch the image is stretched over arrowLength from carDis +
// offset: with carDis 100, offset 20 and length 40, d = 130 reads it at 0.25, and fragments
// outside 120 to 160 are dropped. The arrow's fade at the end is five times as long as the band's,
// hence the factor 0.2. isUseTexClr above 0 takes colour and alpha from the image in place of the
// traffic mix.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_ENHANCE_ARROW) = LR_MARK_TECHNIQUE("TECH_ENHANCE_ARROW", kLrEnhanceArrow);
// The only technique of the five whose colour can come from the vertices, so lanes with different
// colours can share one draw.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_EVENT_LANE) = LR_MARK_TECHNIQUE("TECH_EVENT_LANE", kLrEventLane);
// The stretch is cut at carDis as well as at beginDis, so the part the car has passed disappears,
// while the mask keeps its place because it is measured from beginDis. Motion comes from flowtime
// alone: if it is not advanced between frames, the pattern stands still.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_FLOWING_ARROW) = LR_MARK_TECHNIQUE("TECH_FLOWING_ARROW", kLrFlowingArrow);
// centerPosition and the camera vectors are uniforms, so each sign needs a draw of its own, and
// the vectors have to be set again whenever the camera turns.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_FORBIDDEN) = LR_MARK_TECHNIQUE("TECH_FORBIDDEN", kLrForbidden);
// clang-format on

}  // namespace vitrel
