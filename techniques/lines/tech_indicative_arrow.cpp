/*
 * Builds one technique from a single vertex body and a single pixel body, each joined to a level 2
 * and a level 3 prelude that supply ATTRIBUTE, VARYING and FragColor. The vertex stage widens the
 * ribbon and scales its texture coordinate, and the pixel stage tints, fades and then alpha-tests
 * the texel. The uniform tables have to keep the names and order used in the bodies.
 */
#include "techniques/lines/tech_indicative_arrow.h"

#include "render/system/render_state_presets.h"
#include "render/system/render_states.h"
#include "techniques/effect_glsl_dialect.h"

namespace vitrel {

// clang-format off
namespace {

// Clamped: the pieces of the texture lie side by side.
constexpr int32_t kIaStageValue = 28;  // v_texcoord

// The extrusion is not normalised, so its length counts too: position (10, 0, 0) with extrusion
// (0, 0.5, 0) and a scale of 4 moves to (10, 2, 0). Of g_params only element 1 is read here.
#define IA_VERT_BODY                                                             \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) highp vec3 extrusion;\n"                                         \
  "ATTRIBUTE(2) highp vec2 texcoord;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "uniform highp float g_widthScale;\n"                                          \
  "uniform highp vec4 g_params[2];\n"                                            \
  "VARYING highp vec2 v_texcoord;\n"                                             \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position + extrusion * g_widthScale, 1.0);\n" \
  "  v_texcoord = texcoord * g_params[1].yz;\n"                                  \
  "}\n"

// The test comes after both multiplications, so it sees the final alpha: 0.8 x 0.5 x 0.5 = 0.2 is
// dropped at a threshold of 0.25. Since the comparison includes equality, a threshold of 0 still
// drops fully transparent fragments.
#define IA_FRAG_BODY                                                             \
  "uniform sampler2D g_texSampler;\n"                                            \
  "uniform vec4 g_color;\n"                                                      \
  "uniform vec4 g_alpha;\n"                                                      \
  "VARYING highp vec2 v_texcoord;\n"                                             \
  "void main() {\n"                                                              \
  "  vec4 c = texture2D(g_texSampler, v_texcoord) * g_color;\n"                  \
  "  c.a *= g_alpha.x;\n"                                                        \
  "  if (c.a <= g_alpha.w) discard;\n"                                           \
  "  FragColor = c;\n"                                                           \
  "}\n"


// The order matches ATTRIBUTE(0) to ATTRIBUTE(2) in the vertex body.
constexpr auto kIaAttributes = AttributesInOrder({
    kPositionRow, AttributeVec3("extrusion", kAttributeUsageTexcoord), kTexcoordRow
});
// By std140 g_widthScale sits at byte 64 and the array, aligned to 16, starts at 80, which puts
// g_params[1] at 96.
constexpr auto kIaVertMembers = LayOutStd140({
    UniformMat4("g_mvpMatrix"), UniformFloat("g_widthScale"), UniformVec4("g_params", 2)
});
constexpr auto kIaFragMembers = LayOutStd140({UniformVec4("g_color"), UniformVec4("g_alpha")});
const GeneratedTextureSlot kIaTextures[] = {{"g_texSampler", 0}};

constexpr GeneratedStageDesc kIaVertStage = RENDERER_VERTEX_STAGE("INDICATIVE_ARROW_VERT", kIaStageValue, kIaAttributes, kIaVertMembers, STAGE_TEXTS(FX_VERT2, FX_VERT3, IA_VERT_BODY));
constexpr GeneratedStageDesc kIaFragStage = RENDERER_PIXEL_STAGE("INDICATIVE_ARROW_FRAG", kIaStageValue, OwnTextures(kIaTextures), kIaFragMembers, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, IA_FRAG_BODY));

}  // namespace

// With the clamping sampler, a texture coordinate scaled past 1 repeats the edge texel instead of
// starting the texture again.
const RendererTechniqueDesc kIndicativeArrowTechnique = FX_TECHNIQUE("TECH_INDICATIVE_ARROW", kIaVertStage, kIaFragStage, kSamplerPresetMipmapClamp, kBlendPresetAlpha);
// clang-format on

}  // namespace vitrel
