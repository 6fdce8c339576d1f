/*
 * Builds three textured line techniques that share a vertex layout, a texture slot and a fade
 * along the lane. Two of them cut a window of length m_length out of the line in the pixel stage
 * and move it by texspeed; the third draws the whole line and shifts its texture in the vertex
 * stage instead. The vertex value mlength travels through as outlength, but its meaning differs:
 * two pixel stages take it as a share of the lane, the direct line takes it as a length.
 */
#include "techniques/lines/tech_lane_line.h"

#include "render/system/render_state_presets.h"
#include "techniques/effect_glsl_dialect.h"

namespace vitrel {

// clang-format off
namespace {

// Common to all five stages, since they all exchange the same two varyings, outTexcoord and
// outlength.
constexpr int32_t kLlStageValue = 32;

// Pixel preludes: the colour output is element 0 of an output array of one
// (gl_FragData at level 2).
#define LL_FRAG2 FX_ES2 FX_HIGHP2 "#define VARYING varying\n#define FragColor gl_FragData[0]\n"
// The defines let one pixel body serve both levels: GLSL ES 3.00 has neither texture2D nor
// gl_FragData, so both names are mapped here.
#define LL_FRAG3                                                                  \
  FX_ES3 FX_HIGHP3 "#define VARYING in\n#define texture2D texture\n"              \
  "layout(location = 0) out vec4 oFragData[1];\n#define FragColor oFragData[0]\n"

// SCROLL is either empty or LL_SCROLL_DECL, and it sits between complete lines because it may hold
// a preprocessor directive. When present, texspeed is added as a plain offset. Nothing here
// multiplies it by time, so the texture moves only if the caller changes the value.
#define LL_LINE_VERT_BODY(SCROLL)                                                 \
  "ATTRIBUTE(0) highp vec3 position;\n"                                           \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                           \
  "ATTRIBUTE(2) highp float mlength;\n"                                           \
  "uniform highp mat4 g_mvpMatrix;\n"                                             \
  SCROLL                                                                          \
  "VARYING highp vec2 outTexcoord;\n"                                             \
  "VARYING highp float outlength;\n"                                              \
  "void main() {\n"                                                               \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                          \
  "  outTexcoord = texcoord;\n"                                                   \
  "#ifdef LL_SCROLL\n"                                                            \
  "  outTexcoord.y += texspeed;\n"                                                \
  "#endif\n"                                                                      \
  "  outlength = mlength;\n"                                                      \
  "}\n"
// Defines the switch and declares the uniform together, so the #ifdef branch cannot be compiled
// without texspeed being declared.
#define LL_SCROLL_DECL "#define LL_SCROLL\nuniform highp float texspeed;\n"

// The lane fade: in over [0, a], out over [b, 1].
#define LL_GLSL_LANE_FADE                                                         \
  "uniform highp vec4 g_color;\n"                                                 \
  "uniform highp vec2 outPercentInLane;\n"                                        \
  "VARYING highp vec2 outTexcoord;\n"                                             \
  "VARYING highp float outlength;\n"                                              \
  "uniform sampler2D g_texSampler;\n"                                             \
  "float ll_lane_fade(float r) {\n"                                               \
  "  vec2 p = outPercentInLane;\n"                                                \
  "  if (r < p.x) return clamp(r / p.x, 0.0, 1.0);\n"                             \
  "  if (r > p.y) return clamp((1.0 - r) / (1.0 - p.y), 0.0, 1.0);\n"             \
  "  return 1.0;\n"                                                               \
  "}\n"
// Both values are in the unit of texcoord.y, as they are compared with it directly.
#define LL_WINDOW_UNIFORMS "uniform highp float m_length;\nuniform highp float texspeed;\n"

// Keeps v from texspeed to texspeed + m_length and stretches that span over the texture. With
// texspeed 3 and m_length 2, v = 4 samples at 0.5 and v = 5.5 is discarded. m_length is a divisor
// and has to be above 0. Here outlength goes straight into the fade, so mlength has to run from 0
// to 1 along the lane.
#define LL_LINE_FRAG_BODY                                                         \
  LL_GLSL_LANE_FADE LL_WINDOW_UNIFORMS                                            \
  "void main() {\n"                                                               \
  "  float v = outTexcoord.y;\n"                                                  \
  "  if (v < texspeed || v > texspeed + m_length) discard;\n"                     \
  "  vec4 t = texture2D(g_texSampler, vec2(outTexcoord.x, (v - texspeed) / m_length));\n" \
  "  t.a *= ll_lane_fade(outlength);\n"                                           \
  "  FragColor = t * g_color;\n"                                                  \
  "}\n"
// The window lies one m_length further on: with texspeed 3 and m_length 2 it covers v from 5 to 7,
// and the sampling coordinate runs from 1 to 2. The fade follows the start of the window, not the
// fragment: with outlength 12, r = (3 + 2) / (12 - 2) = 0.5. If mlength is the same at all
// vertices, the whole window therefore fades as one. outlength has to be greater than m_length.
#define LL_DIRECT_LINE_FRAG_BODY                                                  \
  LL_GLSL_LANE_FADE LL_WINDOW_UNIFORMS                                            \
  "void main() {\n"                                                               \
  "  float v = outTexcoord.y;\n"                                                  \
  "  if (v < texspeed + m_length || v > texspeed + 2.0 * m_length) discard;\n"    \
  "  vec4 t = texture2D(g_texSampler, vec2(outTexcoord.x, (v - texspeed) / m_length));\n" \
  "  float r = clamp((texspeed + m_length) / (outlength - m_length), 0.0, 1.0);\n" \
  "  t.a *= ll_lane_fade(r);\n"                                                   \
  "  FragColor = t * g_color;\n"                                                  \
  "}\n"
// No window and no discard. As an example of the fade, limits of (0.2, 0.8) give 0.5 at outlength
// 0.1, 1 at 0.5 and 0.25 at 0.95. Limits of (0, 1) switch it off for values from 0 to 1, as
// neither dividing branch is then reached.
#define LL_CROSS_LINE_FRAG_BODY                                                   \
  LL_GLSL_LANE_FADE                                                               \
  "void main() {\n"                                                               \
  "  vec4 t = texture2D(g_texSampler, outTexcoord);\n"                            \
  "  t.a *= ll_lane_fade(outlength);\n"                                           \
  "  FragColor = t * g_color;\n"                                                  \
  "}\n"


// Same order as ATTRIBUTE(0) to ATTRIBUTE(2); both vertex stages read this layout.
constexpr auto kLlAttributes = AttributesInOrder({
    kPositionRow, kTexcoordRow, AttributeFloat("mlength", kAttributeUsageTexcoord)
});
// Only the scrolling vertex stage needs texspeed, which std140 places at byte 64, right after the
// matrix.
constexpr auto kLlCrossLineVertMembers = LayOutStd140({UniformMat4("g_mvpMatrix"), UniformFloat("texspeed")});
// Shared by the two windowed pixel stages. By std140 the members start at bytes 0, 16, 24 and 28
// and fill 32 bytes without a gap.
constexpr auto kLlWindowFragMembers = LayOutStd140({
    UniformVec4("g_color"), UniformVec2("outPercentInLane"), UniformFloat("m_length"), UniformFloat("texspeed")
});
// Has no window values: this technique uses texspeed in its vertex stage.
constexpr auto kLlCrossLineFragMembers = LayOutStd140({UniformVec4("g_color"), UniformVec2("outPercentInLane")});
const GeneratedTextureSlot kLlTextures[] = {{"g_texSampler", 0}};

// With an empty SCROLL the vertex body declares no uniform but the matrix, so the matrix-only
// parameter list fits.
RENDERER_VERTEX_STAGE_ROW(kLlLineVert, "LINE_VERT", kLlStageValue, kLlAttributes, kMvpMatrixParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, LL_LINE_VERT_BODY("")))
RENDERER_VERTEX_STAGE_ROW(kLlCrossLineVert, "CROSSLINE_VERT", kLlStageValue, kLlAttributes, kLlCrossLineVertMembers, STAGE_TEXTS(FX_VERT2, FX_VERT3, LL_LINE_VERT_BODY(LL_SCROLL_DECL)))
RENDERER_PIXEL_STAGE_ROW(kLlLineFrag, "LINE_FRAG", kLlStageValue, OwnTextures(kLlTextures), kLlWindowFragMembers, STAGE_TEXTS(LL_FRAG2, LL_FRAG3, LL_LINE_FRAG_BODY))
RENDERER_PIXEL_STAGE_ROW(kLlDirectLineFrag, "DIRECTLINE_FRAG", kLlStageValue, OwnTextures(kLlTextures), kLlWindowFragMembers, STAGE_TEXTS(LL_FRAG2, LL_FRAG3, LL_DIRECT_LINE_FRAG_BODY))
RENDERER_PIXEL_STAGE_ROW(kLlCrossLineFrag, "CROSSLINE_FRAG", kLlStageValue, OwnTextures(kLlTextures), kLlCrossLineFragMembers, STAGE_TEXTS(LL_FRAG2, LL_FRAG3, LL_CROSS_LINE_FRAG_BODY))

}  // namespace

const RendererTechniqueDesc kLineTechnique = FX_TECHNIQUE("TECH_LINE", kLlLineVert, kLlLineFrag, kSamplerPresetMipmapRepeat, kBlendPresetAlpha);
// Shares its vertex stage with TECH_LINE. The repeating sampler is needed here, because the window
// samples between 1 and 2, and clamping would smear the edge texel over it.
const RendererTechniqueDesc kDirectLineTechnique = FX_TECHNIQUE("TECH_DIRECT_LINE", kLlLineVert, kLlDirectLineFrag, kSamplerPresetMipmapRepeat, kBlendPresetAlpha);
// Repeating is needed here as well, since texspeed can push the coordinate outside 0 to 1.
const RendererTechniqueDesc kCrossLineTechnique = FX_TECHNIQUE("TECH_CROSS_LINE", kLlCrossLineVert, kLlCrossLineFrag, kSamplerPresetMipmapRepeat, kBlendPresetAlpha);
// clang-format on

}  // namespace vitrel
