/*
 * Draws a video frame on a quad, plainly or with a second output for the bright-colour target.
 * Both fragment bodies paste in CV_FRAME_DECL for their inputs and CV_FRAME_COLOR to fetch the
 * texel, then tint it with u_color, so a change to either macro reaches both techniques. The
 * tables below repeat the uniforms and sampler of the GLSL text and have to change together with
 * it.
 */
#include "techniques/effects/tech_card_video.h"

#include "render/system/render_state_presets.h"
#include "techniques/effect_glsl_dialect.h"

namespace vitrel {

// clang-format off
namespace {

// 28 = 16 bytes of clip position + 4 of point size + 8 for the vec2.
constexpr int32_t kCvStageValue = 28;  // vTexcoord

#define CV_VERT_BODY                                                             \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "VARYING highp vec2 vTexcoord;\n"                                              \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  vTexcoord = texcoord;\n"                                                    \
  "}\n"

// The frame's texel; with dual channel its alpha is the red channel at the
// same offset inside the alpha region (origin uAlpha, scaled by uRadio) as
// the fragment has inside the colour region (origin uRgb).
#define CV_FRAME_DECL                                                            \
  "uniform sampler2D g_texSampler;\n"                                            \
  "uniform vec4 u_color;\n"                                                      \
  "uniform int u_isDualChannel;\n"                                               \
  "uniform highp vec2 uRgb;\n"                                                   \
  "uniform highp vec2 uAlpha;\n"                                                 \
  "uniform highp vec2 uRadio;\n"                                                 \
  "VARYING highp vec2 vTexcoord;\n"
// Pasted at the top of main: the code after it reads the locals `color` and `dual`. With uRgb (0,
// 0), uAlpha (0.5, 0) and uRadio (0.5, 0.5), a fragment at (0.2, 0.6) takes its alpha from (0.6,
// 0.3). Without dual channel the texel keeps its own alpha.
#define CV_FRAME_COLOR                                                           \
  "  vec4 color = texture2D(g_texSampler, vTexcoord);\n"                         \
  "  bool dual = u_isDualChannel != 0;\n"                                        \
  "  if (dual) {\n"                                                              \
  "    highp vec2 at = uAlpha + (vTexcoord - uRgb) * uRadio;\n"                  \
  "    color.a = texture2D(g_texSampler, at).r;\n"                               \
  "  }\n"

// The discard test runs before the tint, so fading u_color.a does not change which pixels are cut.
// It applies to dual-channel frames only, and an alpha equal to u_discardAlpha is kept.
#define CV_FRAG_BODY                                                             \
  CV_FRAME_DECL                                                                  \
  "uniform int u_isDiscard;\n"                                                   \
  "uniform float u_discardAlpha;\n"                                              \
  "void main() {\n" CV_FRAME_COLOR                                               \
  "  if (dual && u_isDiscard != 0 && color.a < u_discardAlpha) discard;\n"       \
  "  FragColor = color * clamp(u_color, 0.0, 1.0);\n"                            \
  "}\n"
// Bright output: opaque black where the colour's alpha reaches 1/256.
#define CV_EMISSIVE_FRAG_BODY                                                    \
  CV_FRAME_DECL                                                                  \
  "void main() {\n" CV_FRAME_COLOR                                               \
  "  vec4 c = color * clamp(u_color, 0.0, 1.0);\n"                               \
  "  FragColor = c;\n"                                                           \
  "  BrightColor = c.a < 0.00390625 ? vec4(0.0) : vec4(0.0, 0.0, 0.0, 1.0);\n"   \
  "}\n"

// The emissive stage has the first five members.
constexpr auto kCvFragMembers = LayOutStd140({
    UniformVec4("u_color"), UniformInt("u_isDualChannel"), UniformVec2("uRgb"), UniformVec2("uAlpha"),
    UniformVec2("uRadio"), UniformInt("u_isDiscard"), UniformFloat("u_discardAlpha")
});
const GeneratedTextureSlot kCvTexSlots[] = {{"g_texSampler", 0}};

// Under std140 the members sit at 0, 16, 24, 32, 40, 48 and 52; the emissive stage's prefix of
// five leaves out just the two discard values, so the offsets it shares do not move.
RENDERER_VERTEX_STAGE_ROW(kCvVert, "CARD_VIDEO_VERT", kCvStageValue, kPositionTexcoordAttributes, kMvpMatrixParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, CV_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kCvFrag, "CARD_VIDEO_FRAG", kCvStageValue, OwnTextures(kCvTexSlots), kCvFragMembers, STAGE_TEXTS(FX_FRAG2, FX_FRAG3, CV_FRAG_BODY))
RENDERER_PIXEL_STAGE_ROW(kCvEmissiveFrag, "CARD_VIDEO_EMISSIVE_FRAG", kCvStageValue, OwnTextures(kCvTexSlots), (kCvFragMembers.First(5)), STAGE_TEXTS(FX_FRAG2_MRT, FX_FRAG3_MRT, CV_EMISSIVE_FRAG_BODY))

}  // namespace

const RendererTechniqueDesc kCardVideoTechnique = FX_TECHNIQUE("TECH_CARD_VIDEO", kCvVert, kCvFrag, kSamplerPresetMipmapRepeat, -1);
// The bright mark tests alpha after the tint, so fading the card out clears it too: a texel alpha
// of 1/255 is marked at full tint, but at u_color.a = 0.5 it falls below 1/256 and writes zero.
// Nothing is discarded here.
const RendererTechniqueDesc kCardVideoEmissiveTechnique = FX_TECHNIQUE("TECH_CARD_VIDEO_EMISSIVE", kCvVert, kCvEmissiveFrag, kSamplerPresetMipmapRepeat, -1);
// clang-format on

}  // namespace vitrel
