// Lines in a flat colour:
//   TECH_LR_LINE_NOTEX        g_color with the per-vertex alpha
//   TECH_LR_DEBUG_LINE        g_color, alpha scaled by g_alphaRate up to 1
//   TECH_LR_DEBUG_LINE_NOTEX  per-vertex colour; no shader text
//   TECH_LR_DEBUG             instanced debug geometry; no shader text
// The two debug techniques without text register their layouts and blocks
// and a pass without program, at every language level.
#include "techniques/lane_road/lane_road_glsl.h"
#include "techniques/lane_road/lane_road_lit_passes.h"
#include "techniques/lane_road/lane_road_techniques.h"

namespace vitrel {

// clang-format off
namespace {

constexpr int32_t kLrLineNoTexTag = 24;
constexpr int32_t kLrDebugLineTag = 28;
constexpr int32_t kLrDebugLineNoTexTag = 36;
constexpr int32_t kLrDebugTag = 36;

#define LR_LINE_NOTEX_VERT_BODY                                                   \
  "ATTRIBUTE(0) highp vec3 position;\n"                                           \
  "ATTRIBUTE(1) highp float alpha;\n"                                             \
  "uniform highp mat4 g_mvpMatrix;\n"                                             \
  "VARYING highp float v_alpha;\n"                                                \
  "void main() {\n"                                                               \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                          \
  "  v_alpha = alpha;\n"                                                          \
  "}\n"
#define LR_LINE_NOTEX_FRAG_BODY                                                   \
  "uniform highp vec4 g_color;\n"                                                 \
  "VARYING highp float v_alpha;\n"                                                \
  "void main() { FragColor = vec4(g_color.rgb, g_color.a * v_alpha); }\n"
#define LR_DEBUG_LINE_VERT_BODY                                                   \
  "ATTRIBUTE(0) highp vec3 position;\n"                                           \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                           \
  "uniform highp mat4 g_mvpMatrix;\n"                                             \
  "VARYING highp vec2 v_texcoord;\n"                                              \
  "void main() {\n"                                                               \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                          \
  "  v_texcoord = texcoord;\n"                                                    \
  "}\n"
#define LR_DEBUG_LINE_FRAG_BODY                                                   \
  "uniform highp vec4 g_color;\n"                                                 \
  "uniform highp float g_alphaRate;\n"                                            \
  "VARYING highp vec2 v_texcoord;\n"                                              \
  "void main() { FragColor = vec4(g_color.rgb, min(g_color.a * g_alphaRate, 1.0)); }\n"

LR_TEXTS(kLrLineNoTex, LR_LINE_NOTEX_VERT_BODY, LR_LINE_NOTEX_FRAG_BODY)
LR_TEXTS(kLrDebugLine, LR_DEBUG_LINE_VERT_BODY, LR_DEBUG_LINE_FRAG_BODY)

const VertexAttributeDesc kLrLineNoTexAttributes[] = {LR_ATTR("position", 0, 3, 0), LR_ATTR("alpha", -1, 1, 1)};
const VertexAttributeDesc kLrDebugLineAttributes[] = {LR_ATTR("position", 0, 3, 0), LR_ATTR("texcoord", 3, 2, 1)};
const VertexAttributeDesc kLrDebugLineNoTexAttributes[] = {LR_ATTR("position", 0, 3, 0), LR_ATTR("color", -1, 4, 1)};
const VertexAttributeDesc kLrDebugAttributes[] = {
    LR_ATTR("position", -1, 3, 0),   LR_ATTR("matrixRow1", -1, 4, 1), LR_ATTR("matrixRow2", -1, 4, 2),
    LR_ATTR("matrixRow3", -1, 4, 3), LR_ATTR("matrixRow4", -1, 4, 4), LR_ATTR("color", -1, 4, 5)};

const GeneratedParamMember kLrLineMvpMembers[] = {GeneratedUniform(kShaderParamMat4, "g_mvpMatrix", 1, 0)};
const GeneratedParamMember kLrLineNoTexFragMembers[] = {GeneratedUniform(kShaderParamVec4, "g_color", 1, 0)};
const GeneratedParamMember kLrDebugLineFragMembers[] = {
    GeneratedUniform(kShaderParamVec4, "g_color", 1, 0),
    GeneratedUniform(kShaderParamFloat, "g_alphaRate", 1, 16),
};
const GeneratedParamMember kLrDebugFragMembers[] = {GeneratedUniform(kShaderParamFloat, "alpha", 1, 0)};

#define LR_LINE_VERT(base, tag, attrs, t2, t3) \
  LR_STAGE(base, tag, attrs, RecordCount(attrs), kGeneratedNoTextures, kGeneratedNoTextures, \
           OwnParams(64, kLrLineMvpMembers), kGeneratedNoParams, t2, t3)
#define LR_LINE_FRAG(base, tag, params, t2, t3) \
  LR_STAGE(base, tag, nullptr, 0, kGeneratedNoTextures, kGeneratedNoTextures, params, kGeneratedNoParams, t2, t3)

const GeneratedStageDesc kLrLineNoTexVert = LR_LINE_VERT(
    "LRSIMPLELINENOTEX_VERT", kLrLineNoTexTag, kLrLineNoTexAttributes, kLrLineNoTexVertText2, kLrLineNoTexVertText3);
const GeneratedStageDesc kLrLineNoTexFrag = LR_LINE_FRAG(
    "LRSIMPLELINENOTEX_FRAG", kLrLineNoTexTag, OwnParams(16, kLrLineNoTexFragMembers), kLrLineNoTexFragText2,
    kLrLineNoTexFragText3);
const GeneratedStageDesc kLrDebugLineVert = LR_LINE_VERT(
    "LR_DEBUGLINE_VERT", kLrDebugLineTag, kLrDebugLineAttributes, kLrDebugLineVertText2, kLrDebugLineVertText3);
const GeneratedStageDesc kLrDebugLineFrag = LR_LINE_FRAG(
    "LR_DEBUGLINE_FRAG", kLrDebugLineTag, OwnParams(20, kLrDebugLineFragMembers), kLrDebugLineFragText2,
    kLrDebugLineFragText3);
const GeneratedStageDesc kLrDebugLineNoTexVert =
    LR_LINE_VERT("LRDEBUGLINENOTEX_VERT", kLrDebugLineNoTexTag, kLrDebugLineNoTexAttributes, nullptr, nullptr);
const GeneratedStageDesc kLrDebugLineNoTexFrag =
    LR_LINE_FRAG("LRDEBUGLINENOTEX_FRAG", kLrDebugLineNoTexTag, kGeneratedNoParams, nullptr, nullptr);
const GeneratedStageDesc kLrDebugVert = LR_LINE_VERT("LRDEBUG_VERT", kLrDebugTag, kLrDebugAttributes, nullptr, nullptr);
const GeneratedStageDesc kLrDebugFrag =
    LR_LINE_FRAG("LRDEBUG_FRAG", kLrDebugTag, OwnParams(4, kLrDebugFragMembers), nullptr, nullptr);

}  // namespace

#define LR_LINE_TECHNIQUE(name, vert, frag) LR_TECHNIQUE(name, vert, frag, 0, -1, kLrBlendAlpha, -1, nullptr, -1)

const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_LINE_NOTEX) =
    LR_LINE_TECHNIQUE("TECH_LR_LINE_NOTEX", kLrLineNoTexVert, kLrLineNoTexFrag);
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_DEBUG_LINE) =
    LR_LINE_TECHNIQUE("TECH_LR_DEBUG_LINE", kLrDebugLineVert, kLrDebugLineFrag);
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_DEBUG_LINE_NOTEX) =
    LR_LINE_TECHNIQUE("TECH_LR_DEBUG_LINE_NOTEX", kLrDebugLineNoTexVert, kLrDebugLineNoTexFrag);
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_DEBUG) =
    LR_LINE_TECHNIQUE("TECH_LR_DEBUG", kLrDebugVert, kLrDebugFrag);
// clang-format on

}  // namespace vitrel
