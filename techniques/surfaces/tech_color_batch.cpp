/*
 * Builds two unlit techniques as constant tables: one paints a draw in a single colour, the other
 * looks a colour up per vertex in a 64-entry palette. GLSL string macros are joined into each
 * stage's text, once per dialect; stage records pair the texts with attributes and uniform rows,
 * and technique records point at the stages. When drawing, the vertex stage computes distance fade
 * factors unclamped, and the pixel stage clamps and applies them after interpolation. The uniform
 * rows repeat the GLSL declarations by hand, so both sides must change together.
 */
#include "techniques/surfaces/tech_color_batch.h"

#include "render/system/render_state_presets.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/technique_records.h"

namespace vitrel {

// clang-format off
namespace {

// Vertex-output records: clip position and point size (20) plus
// vertex_interp, normal_interp, position_interp, m_far_fade_alpha and
// m_far_fade_clip_range (68); the polygon batch adds m_v_color and the fade
// colour and has a two-component m_far_fade_alpha (96).
constexpr int32_t kCbColorLowStageValue = 88;
// Both stages of the program carry this value. A varying added to CB_POLYGON_BATCH_VARYINGS
// changes the sum: 20 + 12 + 12 + 16 + 16 + 16 + 8 + 16 = 116.
constexpr int32_t kCbPolygonBatchStageValue = 116;

// --- TECH_COLOR_LOW_PASSLIGHTPS ----------------------------------------------------
// A flat colour, unlit, with the far fade.

#define CB_COLOR_LOW_VERT_BODY                                                   \
  VITREL_CB_GLSL_F_PIPELINE                                                      \
  VITREL_CB_GLSL_FAR_FADE_VERT                                                   \
  "LIT_LOCATION(0) ATTRIBUTE highp vec3 vertex_attrib;\n"                        \
  "VARYING highp vec3 vertex_interp;\n"                                          \
  "VARYING highp vec3 normal_interp;\n"                                          \
  "VARYING highp vec4 position_interp;\n"                                        \
  "VARYING highp vec3 m_far_fade_alpha;\n"                                       \
  "VARYING highp vec4 m_far_fade_clip_range;\n"                                  \
  VITREL_CB_GLSL_F_VERT_MAIN("")

// The fade varyings and m_far_fade_color are declared inside VITREL_CB_GLSL_FAR_FADE_FRAG;
// declaring them here again would clash. m_g_hdrExponent is a plain factor on all four components,
// so it scales alpha too, before the fade multiplies alpha by its clamped factor.
#define CB_COLOR_LOW_FRAG_BODY                                                   \
  VITREL_CB_GLSL_F_PIPELINE                                                      \
  "uniform mediump vec4 m_g_color;\n"                                            \
  "uniform mediump float m_g_hdrExponent;\n"                                     \
  VITREL_CB_GLSL_FAR_FADE_FRAG                                                   \
  "VARYING highp vec3 vertex_interp;\n"                                          \
  "VARYING highp vec3 normal_interp;\n"                                          \
  "VARYING highp vec4 position_interp;\n"                                        \
  "void main() {\n"                                                              \
  "  vec4 color = m_g_color * m_g_hdrExponent;\n"                                \
  "  FragColor = m_apply_far_fade_alpha(color.rgb, color.a);\n"                  \
  "}\n"


// Only the stage's own uniforms are listed, 4 x 16 = 64 bytes; the camera, object and light
// members are described by kLitFVertParams.
constexpr auto kCbColorLowVertMembers = LayOutStd140({VITREL_CB_FAR_FADE_VERT_ROWS});
// Under std140 the float sits at 16 and the next vec4 is aligned up to 32, which leaves 12 bytes
// of padding. Reordering the rows moves these offsets.
constexpr auto kCbColorLowFragMembers = LayOutStd140({
    UniformVec4("m_g_color"), UniformFloat("m_g_hdrExponent"), UniformVec4("m_far_fade_color")
});

// --- TECH_COLOR_POLYGON_BATCH_PASSLIGHTPS ------------------------------------------
// Flat polygons, the palette index in the w of the position; per-entry
// colour, fade colour and colour-fade switch.

// What the polygon batch's vertex stage hands to its pixel stage.
#define CB_POLYGON_BATCH_VARYINGS                                                \
  "VARYING highp vec3 vertex_interp;\n"                                          \
  "VARYING highp vec3 normal_interp;\n"                                          \
  "VARYING highp vec4 position_interp;\n"                                        \
  "VARYING mediump vec4 m_v_color;\n"                                            \
  "VARYING mediump vec4 m_far_fade_color;\n"                                     \
  "VARYING highp vec2 m_far_fade_alpha;\n"                                       \
  "VARYING highp vec4 m_far_fade_clip_range;\n"

// The last index 63.0 goes with the array size 64; a resized palette needs both changed, and the
// member rows as well. The fade ramps run on past their ends here: with a ramp from 1 at 100 to 0
// at 200, a vertex at distance 0 gets 2 and one at 300 gets -1. A pixel at 100 then interpolates
// to 1, as the ramp says; clamping per vertex would give 0.67. The colour fade needs both the
// global switch (anchor z) and the entry's own enable, otherwise its factor is 1.0.
#define CB_POLYGON_BATCH_VERT_BODY                                               \
  VITREL_CB_GLSL_F_PIPELINE                                                      \
  VITREL_CB_GLSL_PALETTE_INDEX                                                   \
  "uniform mediump vec4 m_colors[64];\n"                                         \
  "uniform mediump vec4 m_far_fade_colors[64];\n"                                \
  "uniform int m_far_fade_color_enables[64];\n"                                  \
  VITREL_CB_GLSL_FAR_FADE_VERT                                                   \
  "LIT_LOCATION(0) ATTRIBUTE highp vec4 vertex_attrib;\n"                        \
  CB_POLYGON_BATCH_VARYINGS                                                      \
  "void main() {\n"                                                              \
  "  highp vec4 v = vec4(vertex_attrib.xyz, 1.0);\n"                             \
  "  highp mat4 modelview = camera_inverse_matrix * world_transform;\n"          \
  "  vertex_interp = (modelview * v).xyz;\n"                                     \
  "  normal_interp = normalize((modelview * vec4(0.0, 0.0, 1.0, 0.0)).xyz);\n"   \
  "  highp vec4 clip = (projection_matrix * modelview) * v;\n"                   \
  "  position_interp = clip;\n"                                                  \
  "  gl_Position = clip;\n"                                                      \
  "  gl_PointSize = 1.0;\n"                                                      \
  "  int index = m_palette_index(vertex_attrib.w, 63.0);\n"                      \
  "  m_v_color = m_colors[index];\n"                                             \
  "  m_far_fade_color = m_far_fade_colors[index];\n"                             \
  "  highp vec3 fade = m_calc_far_fade_alpha((world_transform * v).xyz);\n"      \
  "  bool color_fade = m_far_fade_anchor.z > 0.5 && float(m_far_fade_color_enables[index]) > 0.5;\n" \
  "  m_far_fade_alpha = vec2(fade.x, color_fade ? fade.y : 1.0);\n"              \
  "  m_far_fade_clip_range = m_far_fade_clip();\n"                               \
  "}\n"

#define CB_POLYGON_BATCH_FRAG_BODY                                               \
  VITREL_CB_GLSL_F_PIPELINE                                                      \
  VITREL_CB_GLSL_FAR_FADE_COMMON                                                 \
  "uniform mediump float m_g_hdrExponent;\n"                                     \
  CB_POLYGON_BATCH_VARYINGS                                                      \
  "void main() {\n"                                                              \
  "  vec4 color = m_v_color * m_g_hdrExponent;\n"                                \
  "  float af = m_far_fade_clamp(m_far_fade_alpha.x, m_far_fade_clip_range.x, m_far_fade_clip_range.y);\n" \
  "  float c = m_far_fade_clamp(m_far_fade_alpha.y, m_far_fade_clip_range.z, m_far_fade_clip_range.w);\n" \
  "  vec3 rgb = mix(m_far_fade_color.rgb, color.rgb, m_easeInOutQuad(c));\n"     \
  "  FragColor = vec4(rgb, color.a * af);\n"                                     \
  "}\n"


// One vec4 per vertex carries everything: xyz is the position and w the palette index, so w must
// not be taken for a homogeneous coordinate. The shader sets that to 1.0 itself.
constexpr auto kCbPolygonBatchAttributes = AttributesInOrder({AttributeVec4("vertex_attrib")});
// In std140 each int of an array takes 16 bytes, like a vec4. The three arrays therefore start at
// 0, 1024 and 2048, and the far fade rows at 3072; tightly packed ints would land in the wrong
// entries.
constexpr auto kCbPolygonBatchVertMembers = LayOutStd140({
    UniformVec4("m_colors", 64), UniformVec4("m_far_fade_colors", 64), UniformInt("m_far_fade_color_enables", 64),
    VITREL_CB_FAR_FADE_VERT_ROWS
});
// The fade colour is no uniform of this stage, since it differs per palette entry and arrives from
// the vertex stage.
constexpr auto kCbPolygonBatchFragMembers = LayOutStd140({UniformFloat("m_g_hdrExponent")});

}  // namespace

// The fake-light members without fade-away are the F vertex block of the lit
// framework (464 bytes).
const GeneratedParamBlockDesc kColorBatchFPipelineParams = kLitFVertParams;

// The two empty pairs stand where a stage would list textures; the flat colour samples none.
const GeneratedStageDesc kColorLowVertStage = {
    "RENDERER_COLOR_LOW_VERT_F_FAKE_EFFECT_UNLIT_PASSLIGHTPS", "COLOR_LOW_VERT_F_FAKE_EFFECT_UNLIT_PASSLIGHTPS",
    kCbColorLowStageValue, kVertexAttribAttributes, RecordCount(kVertexAttribAttributes), {nullptr, 0}, {nullptr, 0},
    kCbColorLowVertMembers, kLitFVertParams, STAGE_TEXTS(VITREL_CB_ES2_PRELUDE, VITREL_CB_ES3_VERT_PRELUDE, CB_COLOR_LOW_VERT_BODY)};
// A constexpr object has internal linkage by default; the extern declaration in the header is what
// makes this one visible to other sources, so the header must stay included above.
constexpr GeneratedStageDesc kColorLowFragStage = GeneratedPixelStage(RENDERER_STAGE_NAMES("COLOR_LOW_FRAG_F_FAKE_EFFECT_UNLIT_PASSLIGHTPS"), kCbColorLowStageValue, {nullptr, 0}, {nullptr, 0}, kCbColorLowFragMembers, kLitFVertParams, STAGE_TEXTS(VITREL_CB_ES2_PRELUDE, VITREL_CB_ES3_FRAG_PRELUDE, CB_COLOR_LOW_FRAG_BODY));
// Uses its own attribute row in place of the framework's kVertexAttribAttributes, as the position
// here has a fourth component.
const GeneratedStageDesc kColorPolygonBatchVertStage = {
    "RENDERER_COLOR_POLYGON_BATCH_VERT_F_FAKE_EFFECT_UNLIT_PASSLIGHTPS",
    "COLOR_POLYGON_BATCH_VERT_F_FAKE_EFFECT_UNLIT_PASSLIGHTPS", kCbPolygonBatchStageValue,
    kCbPolygonBatchAttributes, RecordCount(kCbPolygonBatchAttributes), {nullptr, 0}, {nullptr, 0}, kCbPolygonBatchVertMembers,
    kLitFVertParams, STAGE_TEXTS(VITREL_CB_ES2_PRELUDE, VITREL_CB_ES3_VERT_PRELUDE, CB_POLYGON_BATCH_VERT_BODY)};
// Shares the stage value and the pipeline block with its vertex stage; both texts declare the same
// pipeline uniforms, so the two records must keep naming the same block.
constexpr GeneratedStageDesc kColorPolygonBatchFragStage = GeneratedPixelStage(RENDERER_STAGE_NAMES("COLOR_POLYGON_BATCH_FRAG_F_FAKE_EFFECT_UNLIT_PASSLIGHTPS"), kCbPolygonBatchStageValue, {nullptr, 0}, {nullptr, 0}, kCbPolygonBatchFragMembers, kLitFVertParams, STAGE_TEXTS(VITREL_CB_ES2_PRELUDE, VITREL_CB_ES3_FRAG_PRELUDE, CB_POLYGON_BATCH_FRAG_BODY));

// The far fade lowers the output alpha (0.8 with a factor of 0.25 gives 0.2), and the alpha blend
// preset turns that into transparency. Only the addresses of the stages are needed here, so the
// vertex stage can be const without being constexpr.
constexpr RendererTechniqueDesc kColorLowPassLightPSTechnique = PresetTechnique("TECH_COLOR_LOW_PASSLIGHTPS", &kColorLowVertStage, &kColorLowFragStage, kLitFeatureExtraLights, -1, kBlendPresetAlpha, -1, -1);
// The vertex and pixel stage must come from the same family: the flat colour's pixel stage expects
// a vec3 m_far_fade_alpha, which the polygon vertex stage does not write.
constexpr RendererTechniqueDesc kColorPolygonBatchPassLightPSTechnique = PresetTechnique("TECH_COLOR_POLYGON_BATCH_PASSLIGHTPS", &kColorPolygonBatchVertStage, &kColorPolygonBatchFragStage, kLitFeatureExtraLights, -1, kBlendPresetAlpha, -1, -1);
// clang-format on

}  // namespace vitrel
