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
#define LR_POLYGON_FRAG_BODY                                                      \
  "uniform sampler2D g_texSampler;\n"                                             \
  "uniform highp float g_alpha;\n"                                                \
  LR_TEXCOORD_VARYING                                                             \
  "void main() {\n"                                                               \
  "  vec4 t = texture2D(g_texSampler, v_texcoord);\n"                             \
  "  FragColor = vec4(t.rgb, t.a * g_alpha);\n"                                   \
  "}\n"
#define LR_TRAY_FRAG_BODY                                                         \
  "uniform sampler2D g_texSampler;\n"                                             \
  "uniform highp vec4 arrowColor;\n"                                              \
  LR_TEXCOORD_VARYING                                                             \
  "void main() { FragColor = texture2D(g_texSampler, v_texcoord); }\n"

LR_TEXTS(kLrParking, LR_PARKING_VERT_BODY, LR_PARKING_FRAG_BODY)
LR_TEXTS(kLrPathBus, LR_PATHBUS_VERT_BODY, LR_PATHBUS_FRAG_BODY)
LR_TEXTS(kLrPolygon, LR_PLAIN_VERT_BODY("texcoord"), LR_POLYGON_FRAG_BODY)
LR_TEXTS(kLrTray, LR_PLAIN_VERT_BODY("textureCoord"), LR_TRAY_FRAG_BODY)

const VertexAttributeDesc kLrAreaAttributes[] = {LR_ATTR("position", -1, 3, 0), LR_ATTR("texcoord", -1, 2, 1)};
const VertexAttributeDesc kLrPolygonAttributes[] = {LR_ATTR("position", 0, 3, 0), LR_ATTR("texcoord", 3, 2, 1)};
const VertexAttributeDesc kLrTrayAttributes[] = {LR_ATTR("position", -1, 3, 0), LR_ATTR("textureCoord", -1, 2, 1)};

const GeneratedParamMember kLrParkingVertMembers[] = {
    GeneratedUniform(kShaderParamMat4, "g_mvpMatrix", 1, 0),
    GeneratedUniform(kShaderParamVec4, "shiftParam", 1, 64),
    GeneratedUniform(kShaderParamFloat, "parkingType", 1, 80),
    GeneratedUniform(kShaderParamVec4, "centerPosition", 1, 96),
    GeneratedUniform(kShaderParamVec4, "cameraRight", 1, 112),
    GeneratedUniform(kShaderParamVec4, "cameraUp", 1, 128),
    GeneratedUniform(kShaderParamFloat, "width", 1, 144),
};
const GeneratedParamMember kLrFadeColorFragMembers[] = {
    GeneratedUniform(kShaderParamFloat, "fadeAlpha", 1, 0),
    GeneratedUniform(kShaderParamVec4, "color", 1, 16),
};
const GeneratedParamMember kLrPathBusVertMembers[] = {
    GeneratedUniform(kShaderParamMat4, "g_mvpMatrix", 1, 0),
    GeneratedUniform(kShaderParamVec4, "shiftParam", 1, 64),
};
const GeneratedParamMember kLrAreaMvpMembers[] = {GeneratedUniform(kShaderParamMat4, "g_mvpMatrix", 1, 0)};
const GeneratedParamMember kLrPolygonFragMembers[] = {GeneratedUniform(kShaderParamFloat, "g_alpha", 1, 0)};
const GeneratedParamMember kLrTrayFragMembers[] = {GeneratedUniform(kShaderParamVec4, "arrowColor", 1, 0)};

#define LR_AREA_VERT(base, attrs, params, t2, t3) \
  LR_STAGE(base, kLrAreaTag, attrs, 2, kGeneratedNoTextures, kGeneratedNoTextures, params, kGeneratedNoParams, t2, t3)
#define LR_AREA_FRAG(base, params, t2, t3) \
  LR_STAGE(base, kLrAreaTag, nullptr, 0, kLrTextures, kGeneratedNoTextures, params, kGeneratedNoParams, t2, t3)

const GeneratedStageDesc kLrParkingVert = LR_AREA_VERT(
    "PARKING_VERT", kLrAreaAttributes, OwnParams(148, kLrParkingVertMembers), kLrParkingVertText2, kLrParkingVertText3);
const GeneratedStageDesc kLrParkingFrag = LR_AREA_FRAG(
    "PARKING_FRAG", OwnParams(32, kLrFadeColorFragMembers), kLrParkingFragText2, kLrParkingFragText3);
const GeneratedStageDesc kLrPathBusVert = LR_AREA_VERT(
    "PATHBUS_VERT", kLrAreaAttributes, OwnParams(80, kLrPathBusVertMembers), kLrPathBusVertText2, kLrPathBusVertText3);
const GeneratedStageDesc kLrPathBusFrag = LR_AREA_FRAG(
    "PATHBUS_FRAG", OwnParams(32, kLrFadeColorFragMembers), kLrPathBusFragText2, kLrPathBusFragText3);
const GeneratedStageDesc kLrPolygonVert = LR_AREA_VERT(
    "POLYGON_VERT", kLrPolygonAttributes, OwnParams(64, kLrAreaMvpMembers), kLrPolygonVertText2, kLrPolygonVertText3);
const GeneratedStageDesc kLrPolygonFrag = LR_AREA_FRAG(
    "POLYGON_FRAG", OwnParams(4, kLrPolygonFragMembers), kLrPolygonFragText2, kLrPolygonFragText3);
const GeneratedStageDesc kLrTrayVert = LR_AREA_VERT(
    "SUGGESTLANETRAY_VERT", kLrTrayAttributes, OwnParams(64, kLrAreaMvpMembers), kLrTrayVertText2, kLrTrayVertText3);
const GeneratedStageDesc kLrTrayFrag = LR_AREA_FRAG(
    "SUGGESTLANETRAY_FRAG", OwnParams(16, kLrTrayFragMembers), kLrTrayFragText2, kLrTrayFragText3);

}  // namespace

const RendererTechniqueDesc LANE_ROAD_DESC(TECH_PARKING) =
    LR_TECHNIQUE("TECH_PARKING", kLrParkingVert, kLrParkingFrag, 0, kLrSamplerRepeat, kLrBlendAlpha, -1, nullptr, -1);
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_PATHBUS) =
    LR_TECHNIQUE("TECH_PATHBUS", kLrPathBusVert, kLrPathBusFrag, 0, kLrSamplerRepeat, kLrBlendAlpha, -1, nullptr, -1);
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_PROHIBITION_POLYGON) = LR_TECHNIQUE(
    "TECH_PROHIBITION_POLYGON", kLrPolygonVert, kLrPolygonFrag, 0, kLrSamplerRepeat, kLrBlendAlpha, -1, nullptr, -1);
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_SUGGEST_LANE_TRAY) =
    LR_TECHNIQUE("TECH_SUGGEST_LANE_TRAY", kLrTrayVert, kLrTrayFrag, 0, kLrSamplerRepeat, kLrBlendAlpha,
                 kLrDepthTestNoWrite, nullptr, kLrRasterizerBack);
// clang-format on

}  // namespace vitrel
