// Textured areas on the lane-level road:
//   TECH_PARKING              parking areas: a ground mesh (with the depth
//                             shift) or, with parkingType > 0, a camera-facing
//                             square icon around centerPosition
//   TECH_PATHBUS              bus-lane areas: one colour through the
//                             texture's alpha
//   TECH_PROHIBITION_POLYGON  prohibited areas: the texture with an overall
//                             alpha
//   TECH_SUGGEST_LANE_TRAY    the tray under a suggested lane: the texture
// Unlit, blended (preset 2), one sampler of preset 3; only the tray sets a
// depth test and culling.
#include "techniques/lane_road/lane_road_glsl.h"
#include "techniques/lane_road/lane_road_lit_passes.h"
#include "techniques/lane_road/lane_road_techniques.h"

namespace vitrel {

// clang-format off
namespace {

// Four unlit, blended techniques are built from GLSL strings that the preprocessor joins into
// whole shaders. Each one goes through the same steps: a vertex and a fragment body, an attribute
// list, std140 member lists for the uniforms, a stage pair from LR_UNLIT_STAGES, and a descriptor
// that joins the pair with its render state. The lists repeat by hand what the GLSL declares, so a
// name, type or position changed in one place has to change in the other. Vertex code projects a
// mesh or builds a square from texture coordinates, and fragment code takes its opacity from the
// texture's alpha.
constexpr int32_t kLrAreaTag = 28;

// A mesh vertex with the depth shift toward shiftParam.xyz (height w).
#define LR_GLSL_SHIFTED_MESH                                                      \
  LR_GLSL_DEPTH_FROM                                                              \
  "vec4 lr_shifted_mesh(vec3 p) {\n"                                              \
  "  vec4 clip = g_mvpMatrix * vec4(p, 1.0);\n"                                   \
  "  if (abs(shiftParam.w) > 0.01) {\n"                                           \
  "    vec3 s = shiftParam.xyz - p;\n"                                            \
  "    s *= shiftParam.w / s.z;\n"                                                \
  "    clip = lr_depth_from(clip, g_mvpMatrix, p - s);\n"                         \
  "  }\n"                                                                         \
  "  return clip;\n"                                                              \
  "}\n"

// The corner of a camera-facing square of side `width` around `centre`
// that texture coordinate tc selects (u >= 0.5 right, v <= 0.5 top).
#define LR_GLSL_FACING_SQUARE                                                     \
  "vec4 lr_facing_square(vec2 tc, vec4 centre, vec4 right, vec4 up, float width) {\n" \
  "  float sx = tc.x >= 0.5 ? 1.0 : -1.0;\n"                                      \
  "  float sy = tc.y <= 0.5 ? 1.0 : -1.0;\n"                                      \
  "  float h = width * 0.5;\n"                                                    \
  "  return vec4(centre.xyz + right.xyz * (sx * h) + up.xyz * (sy * h), 1.0);\n"  \
  "}\n"

// Pasted into both stages of the four techniques, so the name, type and precision of the
// interpolated coordinate agree within each stage pair. A change here reaches all of these shaders
// at once.
#define LR_TEXCOORD_VARYING "VARYING highp vec2 v_texcoord;\n"

// --- TECH_PARKING ---------------------------------------------------------------------------

#define LR_PARKING_VERT_BODY                                                      \
  "ATTRIBUTE(0) highp vec3 position;\n"                                           \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                           \
  "uniform highp mat4 g_mvpMatrix;\n"                                             \
  "uniform highp vec4 shiftParam;\n"                                              \
  "uniform highp float parkingType;\n"                                            \
  "uniform highp vec4 centerPosition;\n"                                          \
  "uniform highp vec4 cameraRight;\n"                                             \
  "uniform highp vec4 cameraUp;\n"                                                \
  "uniform highp float width;\n"                                                  \
  LR_TEXCOORD_VARYING LR_GLSL_SHIFTED_MESH LR_GLSL_FACING_SQUARE                  \
  "void main() {\n"                                                               \
  "  if (parkingType > 0.0) {\n"                                                  \
  "    gl_Position = g_mvpMatrix * lr_facing_square(texcoord, centerPosition, cameraRight, cameraUp, width);\n" \
  "  } else {\n"                                                                  \
  "    gl_Position = lr_shifted_mesh(position);\n"                                \
  "  }\n"                                                                         \
  "  v_texcoord = texcoord;\n"                                                    \
  "}\n"
// Mesh and icon share this stage, since the choice between them is made per vertex. Only alpha is
// scaled: fadeAlpha 0.5 on a texel alpha of 0.8 gives 0.4, while the texel's rgb leaves without
// being multiplied by alpha.
#define LR_PARKING_FRAG_BODY                                                      \
  "uniform sampler2D g_texSampler;\n"                                             \
  "uniform highp float fadeAlpha;\n"                                              \
  "uniform highp vec4 color;\n"                                                   \
  LR_TEXCOORD_VARYING                                                             \
  "void main() {\n"                                                               \
  "  vec4 t = texture2D(g_texSampler, v_texcoord);\n"                             \
  "  FragColor = vec4(t.rgb, fadeAlpha * t.a);\n"                                 \
  "}\n"

// --- TECH_PATHBUS ---------------------------------------------------------------------------

#define LR_PATHBUS_VERT_BODY                                                      \
  "ATTRIBUTE(0) highp vec3 position;\n"                                           \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                           \
  "uniform highp mat4 g_mvpMatrix;\n"                                             \
  "uniform highp vec4 shiftParam;\n"                                              \
  LR_TEXCOORD_VARYING LR_GLSL_SHIFTED_MESH                                        \
  "void main() {\n"                                                               \
  "  gl_Position = lr_shifted_mesh(position);\n"                                  \
  "  v_texcoord = texcoord;\n"                                                    \
  "}\n"
// The texture acts as a mask here and its rgb is ignored. With color.rgb (0.2, 0.4, 0.9),
// fadeAlpha 0.5 and a texel alpha of 0.8 the output is (0.2, 0.4, 0.9, 0.4). Opacity is set
// through fadeAlpha; color.a has no influence on it.
#define LR_PATHBUS_FRAG_BODY                                                      \
  "uniform sampler2D g_texSampler;\n"                                             \
  "uniform highp float fadeAlpha;\n"                                              \
  "uniform highp vec4 color;\n"                                                   \
  LR_TEXCOORD_VARYING                                                             \
  "void main() {\n"                                                               \
  "  FragColor = vec4(color.rgb, fadeAlpha * texture2D(g_texSampler, v_texcoord).a);\n" \
  "}\n"

// --- TECH_PROHIBITION_POLYGON and TECH_SUGGEST_LANE_TRAY ---------------------------------------

#define LR_PLAIN_VERT_BODY(texcoord_name)                                         \
  "ATTRIBUTE(0) highp vec3 position;\n"                                           \
  "ATTRIBUTE(1) highp vec2 " texcoord_name ";\n"                                  \
  "uniform highp mat4 g_mvpMatrix;\n"                                             \
  LR_TEXCOORD_VARYING                                                             \
  "void main() {\n"                                                               \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                          \
  "  v_texcoord = " texcoord_name ";\n"                                           \
  "}\n"
// g_alpha plays the part that fadeAlpha has in the parking stage: 0 makes the area fully
// transparent, 1 leaves the texture's own alpha.
#define LR_POLYGON_FRAG_BODY                                                      \
  "uniform sampler2D g_texSampler;\n"                                             \
  "uniform highp float g_alpha;\n"                                                \
  LR_TEXCOORD_VARYING                                                             \
  "void main() {\n"                                                               \
  "  vec4 t = texture2D(g_texSampler, v_texcoord);\n"                             \
  "  FragColor = vec4(t.rgb, t.a * g_alpha);\n"                                   \
  "}\n"
// The texel goes out unchanged, alpha included, so the tray has no fade of its own and its opacity
// is whatever the texture holds.
#define LR_TRAY_FRAG_BODY                                                         \
  "uniform sampler2D g_texSampler;\n"                                             \
  "uniform highp vec4 arrowColor;\n"                                              \
  LR_TEXCOORD_VARYING                                                             \
  "void main() { FragColor = texture2D(g_texSampler, v_texcoord); }\n"

// Shared by the parking and bus-lane stages, which both declare position at location 0 and
// texcoord at location 1. For a parking icon the corner comes from texcoord alone, so the four
// vertices need coordinates on both sides of 0.5 in u and v; vertices on the same side collapse
// onto one corner.
constexpr auto kLrAreaAttributes = AttributesInOrder({AttributeVec3("position"), AttributeVec2("texcoord")});
// Same order and shader names as the list above, but with explicit usages for both attributes.
constexpr auto kLrPolygonAttributes = AttributesInOrder({
    AttributeVec3("position", kAttributeUsagePosition), AttributeVec2("texcoord", kAttributeUsageTexcoord)
});
// The second name must equal the string handed to LR_PLAIN_VERT_BODY for the tray, because that
// macro pastes it into both the declaration and the assignment to v_texcoord.
constexpr auto kLrTrayAttributes = AttributesInOrder({AttributeVec3("position"), AttributeVec2("textureCoord")});

// parkingType decides which members matter: above 0 the square uses centerPosition, cameraRight,
// cameraUp and width, otherwise the mesh uses shiftParam. The square reaches width / 2 from the
// centre along each axis if the axes have unit length; a width of 4 with texcoord (1, 0) gives
// centre + 2 * right + 2 * up. By std140 rules parkingType sits at byte 80 and centerPosition at
// 96, as a vec4 starts on a multiple of 16.
constexpr auto kLrParkingVertMembers = LayOutStd140({
    UniformMat4("g_mvpMatrix"), UniformVec4("shiftParam"), UniformFloat("parkingType"), UniformVec4("centerPosition"),
    UniformVec4("cameraRight"), UniformVec4("cameraUp"), UniformFloat("width")
});
// One list serves two fragment stages because both declare the same two uniforms in this order. By
// std140 rules color starts at byte 16, not 4.
constexpr auto kLrFadeColorFragMembers = LayOutStd140({UniformFloat("fadeAlpha"), UniformVec4("color")});
// shiftParam.w is a height step and its sign picks the direction. For a vertex at the origin, xyz
// (30, 0, 100) and w -2, s becomes (-0.6, 0, -2), and p - s = (0.6, 0, 2) is the point given to
// lr_depth_from, on the line to the reference. A positive w gives the point on the opposite side.
// Within 0.01 of zero the plain projection is kept.
constexpr auto kLrPathBusVertMembers = LayOutStd140({UniformMat4("g_mvpMatrix"), UniformVec4("shiftParam")});
// Enough for both users of LR_PLAIN_VERT_BODY, which projects the position and applies no depth
// shift.
constexpr auto kLrAreaMvpMembers = LayOutStd140({UniformMat4("g_mvpMatrix")});
constexpr auto kLrPolygonFragMembers = LayOutStd140({UniformFloat("g_alpha")});
constexpr auto kLrTrayFragMembers = LayOutStd140({UniformVec4("arrowColor")});

// The first argument is the prefix of the stage names that the descriptors below refer to, such as
// kLrParkingVert and kLrParkingFrag. All four pairs pass the same texture table, as each samples
// g_texSampler alone.
LR_UNLIT_STAGES(kLrParking, "PARKING_VERT", "PARKING_FRAG", kLrAreaTag, kLrAreaAttributes, kLrParkingVertMembers, kLrTextures, kLrFadeColorFragMembers, LR_PARKING_VERT_BODY, LR_PARKING_FRAG_BODY)
LR_UNLIT_STAGES(kLrPathBus, "PATHBUS_VERT", "PATHBUS_FRAG", kLrAreaTag, kLrAreaAttributes, kLrPathBusVertMembers, kLrTextures, kLrFadeColorFragMembers, LR_PATHBUS_VERT_BODY, LR_PATHBUS_FRAG_BODY)
LR_UNLIT_STAGES(kLrPolygon, "POLYGON_VERT", "POLYGON_FRAG", kLrAreaTag, kLrPolygonAttributes, kLrAreaMvpMembers, kLrTextures, kLrPolygonFragMembers, LR_PLAIN_VERT_BODY("texcoord"), LR_POLYGON_FRAG_BODY)
LR_UNLIT_STAGES(kLrTray, "SUGGESTLANETRAY_VERT", "SUGGESTLANETRAY_FRAG", kLrAreaTag, kLrTrayAttributes, kLrAreaMvpMembers, kLrTextures, kLrTrayFragMembers, LR_PLAIN_VERT_BODY("textureCoord"), LR_TRAY_FRAG_BODY)

}  // namespace

// The two -1 arguments stand where the tray's descriptor passes its depth-stencil and rasterizer
// states, so this technique brings neither.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_PARKING) =
    LR_TECHNIQUE("TECH_PARKING", kLrParkingVert, kLrParkingFrag, 0, kLrSamplerRepeat, kLrBlendAlpha, -1, nullptr, -1);
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_PATHBUS) =
    LR_TECHNIQUE("TECH_PATHBUS", kLrPathBusVert, kLrPathBusFrag, 0, kLrSamplerRepeat, kLrBlendAlpha, -1, nullptr, -1);
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_PROHIBITION_POLYGON) = LR_TECHNIQUE(
    "TECH_PROHIBITION_POLYGON", kLrPolygonVert, kLrPolygonFrag, 0, kLrSamplerRepeat, kLrBlendAlpha, -1, nullptr, -1);
// The one descriptor here with its own depth and culling states. Because back faces are culled,
// the winding of the tray's triangles matters, unlike in the three techniques above, which set no
// culling.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_SUGGEST_LANE_TRAY) =
    LR_TECHNIQUE("TECH_SUGGEST_LANE_TRAY", kLrTrayVert, kLrTrayFrag, 0, kLrSamplerRepeat, kLrBlendAlpha,
                 kLrDepthTestNoWrite, nullptr, kLrRasterizerBack);
// clang-format on

}  // namespace vitrel
