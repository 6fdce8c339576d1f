#include "techniques/lines/tech_road_arrow.h"

#include "render/system/render_state_presets.h"
#include "techniques/lines/broad_line_glsl_dialect.h"
#include "techniques/technique_records.h"

namespace vitrel {

// clang-format off
namespace {

// 20 bytes of clip position and point size, then vTexCoord (8), vFirst
// (16) and vSecond (16).
constexpr int32_t kRaStageValue = 60;

// The row index comes with the vertex: rounded and clamped to the table.
// A row holds both colours of a style, a channel each component: the first
// colour's 8-bit value times 256 plus the second's (at most 65535, exact in
// the highp float every ES 2.0 vertex stage has), so the table takes 64
// uniform vectors and the stage 68, within the 128 an ES 2.0 device has.
#define RA_VERT_DECL                                           \
  "uniform highp mat4 g_mvpMatrix;\n"                          \
  "uniform highp vec4 g_arrowColors[64];\n"
#define RA_VERT_BODY                                                              \
  "void main() {\n"                                                               \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                          \
  "  int row = int(clamp(floor(colorIndex + 0.5), 0.0, 63.0));\n"                 \
  "  vTexCoord = texcoord;\n"                                                     \
  "  highp vec4 both = g_arrowColors[row];\n"                                     \
  "  highp vec4 first = floor(both * (1.0 / 256.0));\n"                           \
  "  vFirst = first * (1.0 / 255.0);\n"                                           \
  "  vSecond = (both - first * 256.0) * (1.0 / 255.0);\n"                         \
  "}\n"
const char kRaVertText2[] = BL_ES2 BL_IN2("highp vec3", "position") BL_IN2("mediump vec2", "texcoord")
    BL_IN2("mediump float", "colorIndex") RA_VERT_DECL BL_VOUT2("mediump vec2", "vTexCoord")
        BL_VOUT2("mediump vec4", "vFirst") BL_VOUT2("mediump vec4", "vSecond") RA_VERT_BODY;
const char kRaVertText3[] = BL_ES3 BL_IN3(0, "highp vec3", "position") BL_IN3(1, "mediump vec2", "texcoord")
    BL_IN3(2, "mediump float", "colorIndex") RA_VERT_DECL BL_VOUT3("mediump vec2", "vTexCoord")
        BL_VOUT3("mediump vec4", "vFirst") BL_VOUT3("mediump vec4", "vSecond") RA_VERT_BODY;

#define RA_FRAG_BODY(TEX, OUT)                                   \
  "uniform sampler2D g_texSampler;\n"                            \
  "void main() {\n"                                              \
  "  vec4 t = " TEX "(g_texSampler, vTexCoord);\n"               \
  "  if (t.a <= 0.01) discard;\n"                                \
  "  vec4 c = mix(vSecond, vFirst, t.r);\n"                      \
  "  " OUT " = vec4(c.rgb, c.a * t.a);\n"                        \
  "}\n"
const char kRaFragText2[] = BL_ES2 "precision mediump float;\n" BL_FIN2("mediump vec2", "vTexCoord")
    BL_FIN2("mediump vec4", "vFirst") BL_FIN2("mediump vec4", "vSecond") RA_FRAG_BODY(BL_TEX2, BL_OUT2);
const char kRaFragText3[] = BL_ES3
    "precision mediump float;\nprecision highp int;\nlayout(location = 0) out vec4 oFragColor;\n" BL_FIN3(
        "mediump vec2", "vTexCoord") BL_FIN3("mediump vec4", "vFirst") BL_FIN3("mediump vec4", "vSecond")
        RA_FRAG_BODY(BL_TEX3, BL_OUT3);

constexpr auto kRaVertAttributes = AttributesInOrder({
    kPositionRow, kTexcoordRow, AttributeFloat("colorIndex", kAttributeUsageTexcoord)
});
constexpr auto kRaVertMembers = LayOutStd140({
    UniformMat4("g_mvpMatrix"), UniformVec4("g_arrowColors", kRoadArrowColorRows)
});
const GeneratedTextureSlot kRaTexSlots[] = {{"g_texSampler", 0}};

RENDERER_VERTEX_STAGE_ROW(kRaVert, "ROAD_ARROW_VERT", kRaStageValue, kRaVertAttributes, kRaVertMembers, kRaVertText2, kRaVertText3)
RENDERER_PIXEL_STAGE_ROW(kRaFrag, "ROAD_ARROW_FRAG", kRaStageValue, OwnTextures(kRaTexSlots), kGeneratedNoParams, kRaFragText2, kRaFragText3)

}  // namespace

constexpr RendererTechniqueDesc kRoadArrowTechnique = PresetTechnique("TECH_ROAD_ARROW", &kRaVert, &kRaFrag, 0, kSamplerPresetMipmapRepeat, kBlendPresetAlpha, -1, -1);
// clang-format on

}  // namespace vitrel
