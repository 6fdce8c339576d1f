/*
 * Supplies the constant records and shader texts for a textured line whose points are widened in
 * the vertex shader; the technique record leads to the stage record, which leads to the tables and
 * to one text per GLSL level, so a changed input must be changed in the tables and both texts
 * together.
 */
#include "techniques/tech_broad_line_flat.h"

#include "techniques/tech_broad_line.h"

namespace vitrel {

namespace {

// Clip position and point size plus vTexCoord.
constexpr int32_t kBlFlatStageValue = 28;
constexpr int32_t kBlFlatSamplerPreset = 3;

// The expanded point is (xy + zw x width, 0, 1); zw is not normalised, so
// its length multiplies the width. The along-line texture coordinate is
// scaled by g_widthParam.y and shifted by g_widthParam.z.
#define BLFLAT_VERT_BODY                                                             \
  "uniform highp mat4 g_mvpMatrix;\n"                                                \
  "uniform highp vec4 g_widthParam;\n"                                               \
  "void main() {\n"                                                                  \
  "  highp vec2 p = position.xy + position.zw * g_widthParam.x;\n"                  \
  "  gl_Position = g_mvpMatrix * vec4(p, 0.0, 1.0);\n"                               \
  "  vTexCoord = vec2(texcoord.x, texcoord.y * g_widthParam.y + g_widthParam.z);\n" \
  "}\n"

const char kBlFlatVertText2[] =
    "\n#define RENDER_SYSTEM_es2\n"
    "attribute highp vec4 position;\n"
    "attribute mediump vec2 texcoord;\n"
    "varying mediump vec2 vTexCoord;\n" BLFLAT_VERT_BODY;
const char kBlFlatVertText3[] =
    "#version 300 es\n"
    "layout(location = 0) in highp vec4 position;\n"
    "layout(location = 1) in mediump vec2 texcoord;\n"
    "out mediump vec2 vTexCoord;\n" BLFLAT_VERT_BODY;

// A position of (10, 5, 0, 2) with g_widthParam.x = 1.5 expands to the point (10, 8). The
// locations 0 and 1 must match the layout qualifiers of the ES 3.00 text.
const VertexAttributeDesc kBlFlatVertAttributes[] = {
    RendererAttribute("position", 0, RendererFormatAt(kRendererFormatVec4, 0)),
    RendererAttribute("texcoord", 3, RendererFormatAt(kRendererFormatVec2, 1)),
};
// The matrix fills bytes 0 to 63, so the vec4 starts at 64 and the block ends at 80, the size the
// stage record gives.
const GeneratedParamMember kBlFlatVertMembers[] = {
    {kShaderParamMat4, "", "g_mvpMatrix", 1, 0, nullptr, 0},
    {kShaderParamVec4, "", "g_widthParam", 1, 64, nullptr, 0},
};

}  // namespace

const GeneratedStageDesc kBordlineVertStage = {
    "RENDERER_BORDLINE_VERT", "BORDLINE_VERT", kBlFlatStageValue, kBlFlatVertAttributes, 2, {nullptr, 0},
    {nullptr, 0}, {80, kBlFlatVertMembers, 2}, {0, nullptr, 0}, kBlFlatVertText2, kBlFlatVertText3};

const RendererTechniqueDesc kBroadLineTechnique = {
    "TECH_BROADLINE", &kBordlineVertStage, &kBordlineFragStage, 0, kBlFlatSamplerPreset, nullptr, -1, -1, -1,
    nullptr, -1, nullptr};

}  // namespace vitrel
