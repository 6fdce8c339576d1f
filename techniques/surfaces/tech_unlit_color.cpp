/*
 * Builds the unlit colour techniques as constant data, working upwards from GLSL text macros to
 * block and attribute layouts, stage records and lastly technique records. A technique holds the
 * addresses of one vertex and one pixel stage, so a stage can serve several techniques. What
 * travels between the two stages is the set of varyings, which both texts declare by the same name
 * and which the record sizes count. Uniform names, array lengths and attribute order are written
 * twice, once in the shader text and once in the layout tables, and have to be changed together.
 */
#include "techniques/surfaces/tech_unlit_color.h"

#include "render/system/render_state_presets.h"
#include "render/system/render_states.h"
#include "techniques/effect_glsl_dialect.h"
#include "techniques/lines/tech_broad_line.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/technique_records.h"

namespace vitrel {

// clang-format off
namespace {

// Vertex-output records: clip position and point size (20) plus the
// varyings at 4 bytes a component.
constexpr int32_t kUcStageValue = 20;
// One vec4: 20 + 4 x 4 = 36. These totals are literals, so adding or widening a varying in a
// shader text means correcting its constant by hand.
constexpr int32_t kUcStageValuePreZ = 36;           // position_interp
// Also a single vec4, hence the same 36 as the pre-pass; the two stay separate because their
// varyings can change independently.
constexpr int32_t kUcStageValueVertexColor = 36;    // vColor
// One float: 20 + 4 = 24.
constexpr int32_t kUcStageValueHeightLimited = 24;  // outHight
// 20 + 8 for the vec2 + 16 + 16 for the two vec4 colours = 60.
constexpr int32_t kUcStageValueBatch = 60;          // vTexCoord, v_color, v_strokeColor
// One vec2: 20 + 8 = 28.
constexpr int32_t kUcStageValueDistort = 28;        // vTexCoord

// The batch's single sampler, given as a description: the words of
// sampler preset 2, so the description-based look-up returns that preset.
const SamplerDesc kUcBatchSampler = {7, 3, 3, 1, 1, 7, {0, 0, 0, 0}};

// --- TECH_COLOR and TECH_COLOR_PASSPREZ -------------------------------------------
// Clip position = g_mvpMatrix x (position, 1); colour g_color x
// g_hdrExponent, alpha included. The pre-pass packs z / w of the clip
// position (not clamped) into four 8-bit channels.

#define UC_MASK_VERT_BODY(out_decl, out_set)                                     \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n" out_decl                                   \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n" out_set                 \
  "}\n"
// Goes with UC_PREZ_SET as the two arguments of UC_MASK_VERT_BODY. Setting the varying without
// declaring it does not compile, and declaring it without setting it leaves it undefined in the
// pixel stage.
#define UC_PREZ_OUT "VARYING highp vec4 position_interp;\n"
// The macro body pastes this after the assignment to gl_Position, which it reads back. All four
// components are passed on, not z / w, because z and w interpolate correctly across a triangle in
// perspective while their quotient would not.
#define UC_PREZ_SET "  position_interp = gl_Position;\n"

// g_hdrExponent is a plain factor, not a power: colour (0.5, 0.25, 0, 0.5) with 2 gives (1, 0.5,
// 0, 1). Because alpha is scaled too, the factor also changes how strongly the surface covers what
// is behind it when blended.
#define UC_COLOR_FRAG_BODY                                                       \
  "uniform vec4 g_color;\n"                                                      \
  "uniform float g_hdrExponent;\n"                                               \
  "void main() {\n"                                                              \
  "  FragColor = g_color * g_hdrExponent;\n"                                     \
  "}\n"

// The division is done per fragment on the interpolated clip position. The value packed is the
// depth in normalised device coordinates, not gl_FragCoord.z, which has already been mapped to the
// depth range. The text that supplies pack_depth is pasted before main because GLSL needs a
// function declared before its call.
#define UC_PREZ_FRAG_BODY                                                        \
  "VARYING highp vec4 position_interp;\n" VITREL_LIT_GLSL_PACK_DEPTH             \
  "void main() {\n"                                                              \
  "  FragColor = pack_depth(position_interp.z / position_interp.w);\n"           \
  "}\n"
// In GLSL ES 1.00 high precision is optional in pixel shaders, so the default float precision is
// chosen by GL_FRAGMENT_PRECISION_HIGH. The two defines map the dialect-neutral words of the
// shared body to varying and gl_FragColor.
const char kUcPreZFragText2[] =
    "\n#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\nprecision mediump float;\n#endif\n"
    "#define VARYING varying\n#define FragColor gl_FragColor\n" UC_PREZ_FRAG_BODY;
// GLSL ES 3.00 requires high precision in pixel shaders, so no test is needed here. It has no
// gl_FragColor either, so the shared body writes to an output declared under the name FragColor.
const char kUcPreZFragText3[] =
    FX_ES3 "precision highp float;\n#define VARYING in\nlayout(location = 0) out vec4 FragColor;\n" UC_PREZ_FRAG_BODY;

// --- TECH_COLOR_DIRECTION_EXPAND and TECH_COLOR_BORDER --------------------------
// The point pushed along its direction before the transform.

#define UC_EXPAND_VERT_BODY(factor)                                              \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) highp vec3 normal;\n"                                            \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "uniform highp float " factor ";\n"                                            \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position + normal * " factor ", 1.0);\n"   \
  "}\n"

// --- TECH_COLOR_DIFF_WITH_VERTEX ---------------------------------------------------
// The vertex colour, its alpha times g_alpha.

#define UC_DIFF_VERT_BODY                                                        \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) mediump vec4 vertexColor;\n"                                     \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "VARYING mediump vec4 vColor;\n"                                               \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  vColor = vertexColor;\n"                                                    \
  "}\n"
#define UC_DIFF_FRAG_BODY                                                        \
  "uniform float g_alpha;\n"                                                     \
  "VARYING mediump vec4 vColor;\n"                                               \
  "void main() {\n"                                                              \
  "  FragColor = vec4(vColor.rgb, vColor.a * g_alpha);\n"                        \
  "}\n"

// --- TECH_COLOR_HEIGHT_LIMITED -----------------------------------------------------
// Fragments below g_minHeight - 0.01 (world height) are written with alpha
// 0, not discarded.

#define UC_HEIGHT_VERT_BODY                                                      \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "uniform highp mat4 g_modelMatrix;\n"                                          \
  "VARYING highp float outHight;\n"                                              \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  outHight = (g_modelMatrix * vec4(position, 1.0)).z;\n"                      \
  "}\n"
#define UC_HEIGHT_FRAG_BODY                                                      \
  "uniform vec4 g_color;\n"                                                      \
  "uniform float g_minHeight;\n"                                           \
  "VARYING float outHight;\n"                                              \
  "void main() {\n"                                                              \
  "  FragColor = vec4(g_color.rgb, g_color.a * (outHight >= g_minHeight - 0.01 ? 1.0 : 0.0));\n" \
  "}\n"

// --- TECH_COLOR_BATCH --------------------------------------------------------------
// Palette colour and stroke colour per vertex (index clamped to the 64
// entries); the texture alpha is a distance value mixing the two.

#define UC_BATCH_VERT_BODY                                                       \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                          \
  "ATTRIBUTE(2) highp float colorIndex;\n"                                       \
  "uniform mediump vec4 colors[64];\n"                                           \
  "uniform mediump vec4 strokeColors[64];\n"                                     \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "uniform highp vec2 texspeed;\n"                                               \
  "uniform highp vec2 texscale;\n"                                               \
  "VARYING highp vec2 vTexCoord;\n"                                              \
  "VARYING mediump vec4 v_color;\n"                                              \
  "VARYING mediump vec4 v_strokeColor;\n"                                        \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  vTexCoord = texcoord * texscale + texspeed;\n"                              \
  "  int i = int(clamp(floor(colorIndex + 0.5), 0.0, 63.0));\n"                  \
  "  v_color = colors[i];\n"                                                     \
  "  v_strokeColor = strokeColors[i];\n"                                         \
  "}\n"
// A fragment goes when the texture alpha is at or below the threshold, or when both colours are;
// one colour above it is enough to stay. The mix t is 0.5 where the texture alpha is 0.5, and
// g_scale sets how steep the edge is: with 8, an alpha of 0.55 gives 0.9, 0.6 gives 1.3 clamped to
// 1, and 0.4 gives -0.3 clamped to 0. A larger g_scale therefore means a sharper edge.
#define UC_BATCH_FRAG_BODY                                                       \
  "uniform sampler2D g_texSampler;\n"                                            \
  "uniform float g_discardAlpha;\n"                                              \
  "uniform float g_scale;\n"                                                     \
  "VARYING highp vec2 vTexCoord;\n"                                              \
  "VARYING mediump vec4 v_color;\n"                                              \
  "VARYING mediump vec4 v_strokeColor;\n"                                        \
  "void main() {\n"                                                              \
  "  float a = texture2D(g_texSampler, vTexCoord).a;\n"                          \
  "  if (a <= g_discardAlpha || (v_color.a <= g_discardAlpha && v_strokeColor.a <= g_discardAlpha)) discard;\n" \
  "  float t = clamp((a - 0.5) * g_scale + 0.5, 0.0, 1.0);\n"                    \
  "  vec4 c = v_color * t + v_strokeColor * (1.0 - t);\n"                        \
  "  FragColor = vec4(c.rgb, v_color.a * t);\n"                                  \
  "}\n"

// --- TECH_COLOR_DISTORT_EFFECT -----------------------------------------------------
// A ring growing from the screen centre with the progress t: inside it the
// base texture is displaced by intensity x offset and mixed with the
// second texture sampled at a rotating coordinate.

#define UC_DISTORT_FRAG_BODY                                                     \
  "uniform sampler2D g_texSampler;\n"                                            \
  "uniform sampler2D g_texSampler1;\n"                                           \
  "uniform vec4 g_animationParam;\n"                                       \
  "uniform vec2 g_viewPort;\n"                                             \
  "VARYING vec2 vTexCoord;\n"                                              \
  "void main() {\n"                                                              \
  "  float aspect = g_viewPort.x / g_viewPort.y;\n"                        \
  "  vec2 p = vec2((vTexCoord.x - 0.5) * aspect + 0.5, vTexCoord.y);\n"    \
  "  vec2 delta = p - vec2(0.5);\n"                                        \
  "  float r = length(delta);\n"                                           \
  "  float t = g_animationParam.w;\n"                                      \
  "  float e = t * t;\n"                                                   \
  "  float outer = length(vec2(0.5 * aspect, 0.5)) * e;\n"                 \
  "  float w = g_animationParam.z / g_viewPort.x;\n"                       \
  "  float intensity = 0.0;\n"                                             \
  "  float opacity = 0.0;\n"                                               \
  "  vec2 rotated = vec2(0.0);\n"                                          \
  "  if (r < outer && r > outer - w) {\n"                                        \
  "    float m = w * 0.5;\n"                                               \
  "    float c = r - (outer - w);\n"                                       \
  "    if (c < m) {\n"                                                           \
  "      intensity = smoothstep(0.0, 1.0, (c / m) * (c / m));\n"                 \
  "    } else {\n"                                                               \
  "      intensity = 1.0 - smoothstep(0.0, 1.0, ((c - m) / m) * ((c - m) / m));\n" \
  "    }\n"                                                                      \
  "    float angle = atan(delta.x, delta.y) + t * 20.0;\n"                 \
  "    opacity = min(1.0 - e, intensity);\n"                                     \
  "    rotated = vec2(0.5) + r * vec2(cos(angle), sin(angle));\n"                \
  "  }\n"                                                                        \
  "  vec4 base = texture2D(g_texSampler, vTexCoord + intensity * g_animationParam.xy);\n" \
  "  vec4 overlay = vec4(0.0);\n"                                                \
  "  if (rotated.x > 0.0 || rotated.y > 0.0) overlay = texture2D(g_texSampler1, rotated);\n" \
  "  FragColor = vec4(mix(base.rgb, overlay.rgb, opacity), base.a);\n"           \
  "}\n"

// --- stage tables -----------------------------------------------------------------
// The stages' own blocks, attribute layouts and texture slots, then one
// record per stage with its texts.
constexpr auto kUcColorFragMembers = LayOutStd140({UniformVec4("g_color"), UniformFloat("g_hdrExponent")});
// The second name repeats the string handed to UC_EXPAND_VERT_BODY, and the two have to agree. The
// shader does not normalise the normal, and adds it before the matrix, so the push is in model
// units and grows with the normal's length: (0, 0, 2) times 0.5 moves the point by 1.
constexpr auto kUcExpandMembers = LayOutStd140({UniformMat4("g_mvpMatrix"), UniformFloat("g_lineWidth")});
// Same layout and same shader text as the expand stage, with the factor under another uniform
// name; that name is the reason the two are separate stages.
constexpr auto kUcBorderMembers = LayOutStd140({UniformMat4("g_mvpMatrix"), UniformFloat("g_normMulti")});
// The order has to follow the ATTRIBUTE numbers in the text: position is 0, vertexColor is 1.
constexpr auto kUcDiffAttributes = AttributesInOrder({AttributeVec3("position"), AttributeVec4("vertexColor")});
constexpr auto kUcDiffFragMembers = LayOutStd140({UniformFloat("g_alpha")});
// The height test needs world z, which can no longer be read from the clip position, so the model
// matrix is passed as well. When an object moves, both matrices have to be updated, or the cut no
// longer matches the drawn position.
constexpr auto kUcHeightVertMembers = LayOutStd140({UniformMat4("g_mvpMatrix"), UniformMat4("g_modelMatrix")});
// g_minHeight is compared with the z that g_modelMatrix produces, so it has to be given in that
// same space. In std140 the vec4 fills bytes 0 to 15 and the float sits at 16.
constexpr auto kUcHeightFragMembers = LayOutStd140({UniformVec4("g_color"), UniformFloat("g_minHeight")});
constexpr auto kUcBatchAttributes = AttributesInOrder({
    AttributeVec3("position"), AttributeVec2("texcoord"), AttributeFloat("colorIndex")
});
// The length 64 also appears in the array declarations of the text and as the clamp limit 63.0;
// all have to change together. In std140 an array element takes 16 bytes, so strokeColors starts
// at 1024, the matrix at 2048, texspeed at 2112 and texscale at 2120.
constexpr auto kUcBatchVertMembers = LayOutStd140({
    UniformVec4("colors", 64), UniformVec4("strokeColors", 64), UniformMat4("g_mvpMatrix"), UniformVec2("texspeed"),
    UniformVec2("texscale")
});
constexpr auto kUcBatchFragMembers = LayOutStd140({UniformFloat("g_discardAlpha"), UniformFloat("g_scale")});
const GeneratedTextureSlot kUcBatchTextureSlots[] = {{"g_texSampler", 0}};
// g_animationParam holds the displacement in xy, the ring width in z (divided by g_viewPort.x) and
// the progress t in w. For a 1600 x 800 view, z = 160 and t = 0.5, the outer radius is 1.118 x
// 0.25 = 0.28 and the width 0.1, so the ring lies between about 0.18 and 0.28, strongest at its
// middle. At t = 1 it reaches the corners, where 1 - t x t has taken the overlay to 0. Both view
// sizes are divisors and must not be zero.
constexpr auto kUcDistortFragMembers = LayOutStd140({UniformVec4("g_animationParam"), UniformVec2("g_viewPort")});
// Slot 0 is the image being displaced, slot 1 the overlay. The overlay is read only where the
// rotated coordinate has been set, that is inside the ring; elsewhere it stays at (0, 0) and the
// base passes through unchanged.
const GeneratedTextureSlot kUcDistortTextureSlots[] = {{"g_texSampler", 0}, {"g_texSampler1", 1}};

// In the paired rows below, the vertex and the pixel record use the same size constant. The expand
// and border vertex stages have no pixel row, since they output no varyings and use pixel stages
// defined elsewhere. The height and distort pixel texts give their varyings no precision of their
// own, so the _HIGH header they are built with decides how finely heights and coordinates are
// resolved.
RENDERER_VERTEX_STAGE_ROW(kUcMaskVertPreZ, "COLOR_MASK_VERT_PASSPREZ", kUcStageValuePreZ, kPositionAttributes, kMvpMatrixParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, UC_MASK_VERT_BODY(UC_PREZ_OUT, UC_PREZ_SET)))
RENDERER_PIXEL_STAGE_ROW(kUcPreZFrag, "COLOR_FRAG_PASSPREZ", kUcStageValuePreZ, kGeneratedNoTextures, kGeneratedNoParams, kUcPreZFragText2, kUcPreZFragText3)
RENDERER_VERTEX_STAGE_ROW(kUcExpandVert, "COLOR_DIRECTION_EXPAND_VERT", kUcStageValue, kPositionNormalAttributes, kUcExpandMembers, STAGE_TEXTS(FX_VERT2, FX_VERT3, UC_EXPAND_VERT_BODY("g_lineWidth")))
RENDERER_VERTEX_STAGE_ROW(kUcBorderVert, "COLOR_BORDER_VERT", kUcStageValue, kPositionNormalAttributes, kUcBorderMembers, STAGE_TEXTS(FX_VERT2, FX_VERT3, UC_EXPAND_VERT_BODY("g_normMulti")))
RENDERER_VERTEX_STAGE_ROW(kUcDiffVert, "COLOR_DIFF_WITH_VERTEX_VERT", kUcStageValueVertexColor, kUcDiffAttributes, kMvpMatrixParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, UC_DIFF_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kUcDiffFrag, "COLOR_DIFF_WITH_VERTEX_FRAG", kUcStageValueVertexColor, kGeneratedNoTextures, kUcDiffFragMembers, STAGE_TEXTS(FX_FRAG2, FX_FRAG3, UC_DIFF_FRAG_BODY))
RENDERER_VERTEX_STAGE_ROW(kUcHeightVert, "COLOR_HEIGHT_LIMITED_VERT", kUcStageValueHeightLimited, kPositionAttributes, kUcHeightVertMembers, STAGE_TEXTS(FX_VERT2, FX_VERT3, UC_HEIGHT_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kUcHeightFrag, "COLOR_HEIGHT_LIMITED_FRAG", kUcStageValueHeightLimited, kGeneratedNoTextures, kUcHeightFragMembers, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, UC_HEIGHT_FRAG_BODY))
RENDERER_VERTEX_STAGE_ROW(kUcBatchVert, "MODULATE_BATCH_VERT", kUcStageValueBatch, kUcBatchAttributes, kUcBatchVertMembers, STAGE_TEXTS(FX_VERT2, FX_VERT3, UC_BATCH_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kUcBatchFrag, "MODULATE_BATCH_FRAG", kUcStageValueBatch, OwnTextures(kUcBatchTextureSlots), kUcBatchFragMembers, STAGE_TEXTS(FX_FRAG2, FX_FRAG3, UC_BATCH_FRAG_BODY))
RENDERER_VERTEX_STAGE_ROW(kUcDistortVert, "COLOR_DISTORT_VERT", kUcStageValueDistort, kUntypedPositionAttributes, kGeneratedNoParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, FX_FULLSCREEN_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kUcDistortFrag, "COLOR_DISTORT_FRAG", kUcStageValueDistort, OwnTextures(kUcDistortTextureSlots), kUcDistortFragMembers, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, UC_DISTORT_FRAG_BODY))

}  // namespace

// Writes nothing but the clip position, so it can be paired only with a pixel stage that reads no
// varying.
constexpr GeneratedStageDesc kColorMaskVertStage = GeneratedVertexStage(RENDERER_STAGE_NAMES("COLOR_MASK_VERT"), kUcStageValue, kPositionAttributes, kMvpMatrixParams, kGeneratedNoParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, UC_MASK_VERT_BODY("", "")));
// Reads no varying, which is why both the plain and the direction-expand vertex stages can feed
// it.
constexpr GeneratedStageDesc kColorFragStage = GeneratedPixelStage(RENDERER_STAGE_NAMES("COLOR_FRAG"), kUcStageValue, kGeneratedNoTextures, kGeneratedNoTextures, kUcColorFragMembers, kGeneratedNoParams, STAGE_TEXTS(FX_FRAG2, FX_FRAG3, UC_COLOR_FRAG_BODY));

// The record is filled by position, so the order here has to follow the fields of
// RendererTechniqueDesc. It takes the addresses of the stages, which therefore have to be named
// objects that live as long as the technique. A sampler is given either as a preset or as a
// description, with -1 or nullptr in the other place, and both are left out when no texture is
// read.
#define UC_TECHNIQUE(name, vert, frag, sampler_preset, sampler, blend) \
  RendererTechniqueDesc { name, &vert, &frag, 0, sampler_preset, sampler, -1, blend, -1, nullptr, -1, nullptr }

const RendererTechniqueDesc kColorTechnique = UC_TECHNIQUE("TECH_COLOR", kColorMaskVertStage, kColorFragStage, -1, nullptr, kBlendPresetAlpha);
// Neither stage reads a colour, so g_mvpMatrix is the only uniform to set. The transform is the
// same expression as in TECH_COLOR and has to stay so, or the pre-pass depth would no longer fit
// the drawn surface.
const RendererTechniqueDesc kColorPassPreZTechnique = UC_TECHNIQUE("TECH_COLOR_PASSPREZ", kUcMaskVertPreZ, kUcPreZFrag, -1, nullptr, kBlendPresetAlpha);
// Needs g_color and g_hdrExponent as well as g_lineWidth, because the pixel stage is that of
// TECH_COLOR. A g_lineWidth of 0 leaves the mesh where TECH_COLOR draws it.
const RendererTechniqueDesc kColorDirectionExpandTechnique = UC_TECHNIQUE("TECH_COLOR_DIRECTION_EXPAND", kUcExpandVert, kColorFragStage, -1, nullptr, kBlendPresetAlpha);
// Differs from the expand technique in its pixel stage too, so the colour uniforms to set are
// those of kColorMaskFragStage.
const RendererTechniqueDesc kColorBorderTechnique = UC_TECHNIQUE("TECH_COLOR_BORDER", kUcBorderVert, kColorMaskFragStage, -1, nullptr, kBlendPresetAlpha);
// Borrows both stages from the line techniques, so a change to that pair changes this technique as
// well. It passes -1 for the blend instead of the alpha preset.
const RendererTechniqueDesc kColorAntialiasTechnique = UC_TECHNIQUE("TECH_COLOR_ANTIALIAS", kBordline3DVertStage, kBordline3DAntialiasFragStage, -1, nullptr, -1);
const RendererTechniqueDesc kColorDiffWithVertexTechnique = UC_TECHNIQUE("TECH_COLOR_DIFF_WITH_VERTEX", kUcDiffVert, kUcDiffFrag, -1, nullptr, kBlendPresetAlpha);
// Depends on the alpha blend: the part below the limit is written with its full colour and alpha
// 0, and would become visible if blending were turned off.
const RendererTechniqueDesc kColorHeightLimitedTechnique = UC_TECHNIQUE("TECH_COLOR_HEIGHT_LIMITED", kUcHeightVert, kUcHeightFrag, -1, nullptr, kBlendPresetAlpha);
// The alpha blend is what turns the fractional t at a glyph or shape edge into a smooth outline.
// Clamping keeps filtering at the texture border from picking up the opposite side.
const RendererTechniqueDesc kColorBatchTechnique = UC_TECHNIQUE("TECH_COLOR_BATCH", kUcBatchVert, kUcBatchFrag, -1, &kUcBatchSampler, kBlendPresetAlpha);
// Repeat addressing matters here: the rotated coordinate is 0.5 plus up to the ring radius, which
// passes 0.5 on its way to the corners and so leaves the 0 to 1 range. The displaced base
// coordinate can do so near the screen edge.
const RendererTechniqueDesc kColorDistortEffectTechnique = UC_TECHNIQUE("TECH_COLOR_DISTORT_EFFECT", kUcDistortVert, kUcDistortFrag, kSamplerPresetMipmapRepeat, nullptr, -1);

#undef UC_TECHNIQUE
// clang-format on

}  // namespace vitrel
