// Lines in a flat colour:
//   TECH_LR_LINE_NOTEX        g_color with the per-vertex alpha
//   TECH_LR_DEBUG_LINE        g_color, alpha scaled by g_alphaRate up to 1
//   TECH_LR_DEBUG_LINE_NOTEX  per-vertex colour; no shader text
//   TECH_LR_DEBUG             instanced debug geometry; no shader text
// The two debug techniques without text register their layouts and blocks
// and a pass without program, at every language level.
#include "techniques/effect_glsl_dialect.h"
#include "techniques/lane_road/lane_road_glsl.h"
#include "techniques/lane_road/lane_road_lit_passes.h"
#include "techniques/lane_road/lane_road_techniques.h"

namespace vitrel {

// clang-format off
namespace {

constexpr int32_t kLrLineNoTexTag = 24;
constexpr int32_t kLrDebugLineTag = 28;
// One tag is given for both stages of a technique. It is no unique key: this one and kLrDebugTag
// are both 36, and those stages are told apart by their names and attribute lists.
constexpr int32_t kLrDebugLineNoTexTag = 36;
constexpr int32_t kLrDebugTag = 36;

// The alpha is handed on unchanged and interpolated along the line, so a segment with alpha 1 at
// one end and 0 at the other fades out over its length.
#define LR_LINE_NOTEX_VERT_BODY                                                   \
  "ATTRIBUTE(0) highp vec3 position;\n"                                           \
  "ATTRIBUTE(1) highp float alpha;\n"                                             \
  "uniform highp mat4 g_mvpMatrix;\n"                                             \
  "VARYING highp float v_alpha;\n"                                                \
  "void main() {\n"                                                               \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                          \
  "  v_alpha = alpha;\n"                                                          \
  "}\n"
// The vertex alpha multiplies the colour's own alpha and leaves rgb alone: g_color.a 0.8 with
// v_alpha 0.5 gives 0.4.
#define LR_LINE_NOTEX_FRAG_BODY                                                   \
  "uniform highp vec4 g_color;\n"                                                 \
  "VARYING highp float v_alpha;\n"                                                \
  "void main() { FragColor = vec4(g_color.rgb, g_color.a * v_alpha); }\n"
// The rate may be above 1 to strengthen a faint colour, and min caps the product: alpha 0.5 at
// rate 1.5 gives 0.75, at rate 3 it gives 1.0 instead of 1.5.
#define LR_DEBUG_LINE_FRAG_BODY                                                   \
  "uniform highp vec4 g_color;\n"                                                 \
  "uniform highp float g_alphaRate;\n"                                            \
  "VARYING highp vec2 v_texcoord;\n"                                              \
  "void main() { FragColor = vec4(g_color.rgb, min(g_color.a * g_alphaRate, 1.0)); }\n"

// Names and order match the ATTRIBUTE numbers in LR_LINE_NOTEX_VERT_BODY (position 0, alpha 1), so
// change both together.
constexpr auto kLrLineNoTexAttributes = AttributesInOrder({
    AttributeVec3("position", kAttributeUsagePosition), AttributeFloat("alpha")
});
// The vertex text for this list is the shared FX_MVP_TEXCOORD_VERT_BODY, which therefore limits
// what can be changed here.
constexpr auto kLrDebugLineAttributes = AttributesInOrder({
    AttributeVec3("position", kAttributeUsagePosition), AttributeVec2("texcoord", kAttributeUsageTexcoord)
});
constexpr auto kLrDebugLineNoTexAttributes = AttributesInOrder({
    AttributeVec3("position", kAttributeUsagePosition), AttributeVec4("color")
});
// A vertex attribute slot holds at most four floats, so the 4x4 matrix is passed as four vec4
// rows.
constexpr auto kLrDebugAttributes = AttributesInOrder({
    AttributeVec3("position"), AttributeVec4("matrixRow1"), AttributeVec4("matrixRow2"), AttributeVec4("matrixRow3"),
    AttributeVec4("matrixRow4"), AttributeVec4("color")
});

// Used by the vertex stages of all four techniques, so a member added here changes the block of
// each of them.
constexpr auto kLrLineMvpMembers = LayOutStd140({UniformMat4("g_mvpMatrix")});
constexpr auto kLrLineNoTexFragMembers = LayOutStd140({UniformVec4("g_color")});
// Under std140 g_color takes bytes 0 to 15 and g_alphaRate starts at 16. The member names must
// stay those of the uniforms in LR_DEBUG_LINE_FRAG_BODY.
constexpr auto kLrDebugLineFragMembers = LayOutStd140({UniformVec4("g_color"), UniformFloat("g_alphaRate")});
constexpr auto kLrDebugFragMembers = LayOutStd140({UniformFloat("alpha")});

// The two nullptr stand where the shader texts would go, so the stage still describes its
// attributes and matrix block but has nothing to compile.
#define LR_LINE_VERT(base, tag, attrs) \
  GeneratedVertexStage(LR_STAGE_NAMES(base), tag, attrs, kLrLineMvpMembers, kGeneratedNoParams, nullptr, nullptr)
// The parameter block is an argument because the two users differ: LRDEBUGLINENOTEX_FRAG has none,
// LRDEBUG_FRAG has the single float of kLrDebugFragMembers.
#define LR_LINE_FRAG(base, tag, params)                                                                       \
  GeneratedPixelStage(LR_STAGE_NAMES(base), tag, kGeneratedNoTextures, kGeneratedNoTextures, params, kGeneratedNoParams, \
                      nullptr, nullptr)

// The first argument is the prefix of the stage names: kLrLineNoTex yields the kLrLineNoTexVert
// and kLrLineNoTexFrag that the technique below refers to. Each body is written once for both
// dialects.
LR_UNLIT_STAGES(kLrLineNoTex, "LRSIMPLELINENOTEX_VERT", "LRSIMPLELINENOTEX_FRAG", kLrLineNoTexTag, kLrLineNoTexAttributes, kLrLineMvpMembers, kGeneratedNoTextures, kLrLineNoTexFragMembers, LR_LINE_NOTEX_VERT_BODY, LR_LINE_NOTEX_FRAG_BODY)
LR_UNLIT_STAGES(kLrDebugLine, "LR_DEBUGLINE_VERT", "LR_DEBUGLINE_FRAG", kLrDebugLineTag, kLrDebugLineAttributes, kLrLineMvpMembers, kGeneratedNoTextures, kLrDebugLineFragMembers, FX_MVP_TEXCOORD_VERT_BODY, LR_DEBUG_LINE_FRAG_BODY)
// The debug stages without texts (no program at either level).
const GeneratedStageDesc kLrDebugLineNoTexVert =
    LR_LINE_VERT("LRDEBUGLINENOTEX_VERT", kLrDebugLineNoTexTag, kLrDebugLineNoTexAttributes);
const GeneratedStageDesc kLrDebugLineNoTexFrag =
    LR_LINE_FRAG("LRDEBUGLINENOTEX_FRAG", kLrDebugLineNoTexTag, kGeneratedNoParams);
const GeneratedStageDesc kLrDebugVert = LR_LINE_VERT("LRDEBUG_VERT", kLrDebugTag, kLrDebugAttributes);
const GeneratedStageDesc kLrDebugFrag =
    LR_LINE_FRAG("LRDEBUG_FRAG", kLrDebugTag, kLrDebugFragMembers);

}  // namespace

// The four techniques differ only in name and stages. Alpha blending is fixed here, which the two
// with shader text need for their computed alpha to show.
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
