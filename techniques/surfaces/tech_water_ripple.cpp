/*
 * Builds the shader texts and stage records for two water techniques that share one ripple normal
 * but light it differently. In both, the vertex stage turns the object-space xy position into a
 * ripple coordinate, and the fragment stage sums the ripple layers there into a normal and turns
 * it with the camera matrix. The fake-light pair has its own complete main functions, while the
 * per-pixel pair supplies only defines and hook functions to the lit framework.
 * WR_RIPPLE_FUNCTIONS and the uniform and texture tables serve both pairs, so an edit to any of
 * them changes both techniques.
 */
#include "techniques/surfaces/tech_water_ripple.h"

#include "render/system/render_state_presets.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/surfaces/tech_color_batch.h"
#include "techniques/technique_records.h"

namespace vitrel {

// clang-format off
namespace {

// The ripple texture's sampler: linear, repeating (its coordinates run
// outside 0..1).
constexpr int32_t kWrStageValue = 96;
// Goes to the fake-light technique alone; the per-pixel one passes kLitFeaturesPS instead.
constexpr uint32_t kWrFeatures = kLitFeatureExtraLights;

// m_g_distToUVRatio is the distance in object units that one texture repeat covers, so it must not
// be zero. With a ratio of 200 and a base of 0.5, x = 100 gives 100 / 200 + 0.5 = 1.0. The result
// is not wrapped here, which leaves the repeating to the sampler.
#define WR_VERT_BODY                                                             \
  VITREL_CB_GLSL_F_PIPELINE                                                      \
  VITREL_CB_GLSL_FAR_FADE_VERT                                                   \
  "uniform highp float m_g_distToUVRatio;\n"                                     \
  "uniform highp vec2 m_g_originBaseUV;\n"                                       \
  "LIT_LOCATION(0) ATTRIBUTE highp vec3 vertex_attrib;\n"                        \
  "VARYING highp vec3 vertex_interp;\n"                                          \
  "VARYING highp vec3 normal_interp;\n"                                          \
  "VARYING highp vec4 position_interp;\n"                                        \
  "VARYING highp vec3 m_far_fade_alpha;\n"                                       \
  "VARYING highp vec4 m_far_fade_clip_range;\n"                                  \
  "VARYING highp vec2 m_outTexcoord;\n"                                          \
  VITREL_CB_GLSL_F_VERT_MAIN("  m_outTexcoord = vertex_attrib.xy / m_g_distToUVRatio + m_g_originBaseUV;\n")

// One ripple layer: the texel's direction (g, b), the drop's time offset
// (a) and the ring strength (r, also added to the phase). One ripple period
// is 1000 clock units; the wave runs one and a half sine periods while the
// phase goes from 0 to 1/3.
#define WR_RIPPLE_FUNCTIONS                                                      \
  "highp vec2 m_ComputeRipple(highp vec2 uv, highp float t, float w) {\n"        \
  "  vec4 T = texture2D(m_g_rippleTex, uv);\n"                                   \
  "  vec2 direction = T.gb * 2.0 - 1.0;\n"                                       \
  "  highp float drop = fract(T.a + t * 0.001);\n"                               \
  "  highp float phase = drop - 1.0 + T.r;\n"                                    \
  "  float fade = clamp(0.2 + w * 0.8 - drop, 0.0, 1.0);\n"                      \
  "  float amplitude = fade * T.r * sin(clamp(phase * 9.0, 0.0, 3.0) * 3.14159) * m_g_rippleNormal;\n" \
  "  return direction * amplitude * 0.35;\n"                                     \
  "}\n"                                                                          \
  "highp vec3 m_calRippleNormal(highp vec2 uv) {\n"                              \
  "  highp float t = m_g_waterwavetime * m_g_rainSpeedRatio;\n"                  \
  "  vec4 w = clamp((vec4(m_g_rainIntensity) - vec4(0.0, 0.25, 0.5, 0.75)) * 4.0, 0.0, 1.0);\n" \
  "  highp vec2 r = w.x * m_ComputeRipple(uv + vec2(0.25, 0.0), t, w.x)\n"       \
  "               + w.y * m_ComputeRipple(uv + vec2(-0.55, 0.3), t, w.y)\n"      \
  "               + w.z * m_ComputeRipple(uv + vec2(0.6, 0.85), t, w.z)\n"       \
  "               + w.w * m_ComputeRipple(uv + vec2(0.5, -0.75), t, w.w);\n"     \
  "  return normalize(vec3(r, 1.0));\n"                                          \
  "}\n"

// The uniforms and the sampler have to stand above WR_RIPPLE_FUNCTIONS, because GLSL needs a name
// declared before a function uses it. The ripple normal takes the place of the interpolated one
// and has +z as its undisturbed direction, so the mesh's own tilt does not reach the lighting. The
// w of 0 keeps the camera matrix's translation out of the direction. Far fade is applied before
// the light, so the colour it yields is lit too. At intensity 0.6 the four layer weights are 1, 1,
// 0.4 and 0; at 0 they all vanish and the normal is (0, 0, 1).
#define WR_FRAG_BODY                                                             \
  VITREL_CB_GLSL_F_PIPELINE                                                      \
  "uniform mediump float m_g_rainIntensity;\n"                                   \
  "uniform mediump float m_g_rainSpeedRatio;\n"                                  \
  "uniform highp float m_g_waterwavetime;\n"                                     \
  "uniform mediump float m_g_rippleNormal;\n"                                    \
  "uniform mediump vec4 m_g_color;\n"                                            \
  "uniform sampler2D m_g_rippleTex;\n"                                           \
  VITREL_CB_GLSL_FAR_FADE_FRAG                                                   \
  VITREL_LIT_GLSL_FAKE_LIGHT                                                     \
  "VARYING highp vec3 vertex_interp;\n"                                          \
  "VARYING highp vec3 normal_interp;\n"                                          \
  "VARYING highp vec4 position_interp;\n"                                        \
  "VARYING highp vec2 m_outTexcoord;\n"                                          \
  WR_RIPPLE_FUNCTIONS                                                            \
  "void main() {\n"                                                              \
  "  highp vec3 n = (camera_inverse_matrix * vec4(m_calRippleNormal(m_outTexcoord), 0.0)).xyz;\n" \
  "  vec4 albedo = m_apply_far_fade_alpha(m_g_color.rgb, m_g_color.a);\n"        \
  "  vec3 color = albedo.rgb * (lightMatrix * light_result(n)).rgb;\n"           \
  "  FragColor = vec4(color, albedo.a);\n"                                       \
  "}\n"


// Both vertex stages use this table. Under std140 the vec2 aligns to 8 bytes, so it starts at
// offset 8 and leaves a gap of 4 after the float.
constexpr auto kWrVertMembers = LayOutStd140({
    UniformFloat("m_g_distToUVRatio"), UniformVec2("m_g_originBaseUV"), VITREL_CB_FAR_FADE_VERT_ROWS
});
// Both fragment stages use this table. The four floats fill the first 16 bytes under std140, so
// m_g_color starts at 16 and m_far_fade_color at 32 without padding; a fifth float placed before
// them would move both vectors by 16.
constexpr auto kWrFragMembers = LayOutStd140({
    UniformFloat("m_g_rainIntensity"), UniformFloat("m_g_rainSpeedRatio"), UniformFloat("m_g_waterwavetime"),
    UniformFloat("m_g_rippleNormal"), UniformVec4("m_g_color"), UniformVec4("m_far_fade_color")
});
// The name has to match the sampler that both fragment texts declare.
const GeneratedTextureSlot kWrTextures[] = {{"m_g_rippleTex", 0}};

// --- TECH_COLOR_WATER_LIGHT_RIPPLE_PASSLIGHTPS -------------------------------------------
// The same ripple normal, lit by the default light per pixel.

constexpr int32_t kWrLightStageValue = 124;

// Passed to the vertex and the fragment text alike, so that the framework's conditional code sees
// the same switches in both. Each define needs its own line end, since a preprocessor directive
// runs to the end of its line.
#define WR_L_DEFINES "#define LIT_PASS_LIGHTPS\n#define LIT_MATERIAL_NORMAL\n"
// The hook reads vertex as an object-space position: it applies world_transform itself for the far
// fade and takes the raw xy for the ripple coordinate. The coordinate formula is the one in
// WR_VERT_BODY; keep the two in step, or the same uniforms will place the ripples differently in
// the two techniques.
#define WR_L_VERT_MATERIAL                                                       \
  VITREL_CB_GLSL_FAR_FADE_VERT                                                   \
  "uniform highp float m_g_distToUVRatio;\n"                                     \
  "uniform highp vec2 m_g_originBaseUV;\n"                                       \
  "VARYING highp vec3 m_far_fade_alpha;\n"                                       \
  "VARYING highp vec4 m_far_fade_clip_range;\n"                                  \
  "VARYING highp vec2 m_outTexcoord;\n"                                          \
  "void m_vertex_main() {\n"                                                     \
  "  m_far_fade_alpha = m_calc_far_fade_alpha((world_transform * vertex).xyz);\n" \
  "  m_far_fade_clip_range = m_far_fade_clip();\n"                               \
  "  m_outTexcoord = vertex.xy / m_g_distToUVRatio + m_g_originBaseUV;\n"        \
  "}\n"
// The hook returns nothing and hands over its results through m_normal, albedo and alpha, which is
// why m_normal is declared outside the function. A layer's weight also shortens its rings' life:
// at weight 0.4 the fade is 0.52 - drop, so a ring is gone after 52% of its period, while at
// weight 1 it lasts the whole period. The sum can be normalized for any input because z is fixed
// at 1.
#define WR_L_FRAG_MATERIAL                                                       \
  "uniform mediump float m_g_rainIntensity;\n"                                   \
  "uniform mediump float m_g_rainSpeedRatio;\n"                                  \
  "uniform highp float m_g_waterwavetime;\n"                                     \
  "uniform mediump float m_g_rippleNormal;\n"                                    \
  "uniform mediump vec4 m_g_color;\n"                                            \
  "uniform sampler2D m_g_rippleTex;\n"                                           \
  "VARYING highp vec2 m_outTexcoord;\n"                                          \
  VITREL_CB_GLSL_FAR_FADE_FRAG                                                   \
  WR_RIPPLE_FUNCTIONS                                                            \
  "vec3 m_normal;\n"                                                             \
  "void m_fragment_main() {\n"                                                   \
  "  m_normal = (camera_inverse_matrix * vec4(m_calRippleNormal(m_outTexcoord), 0.0)).xyz;\n" \
  "  vec4 c = m_apply_far_fade_alpha(m_g_color.rgb, m_g_color.a);\n"             \
  "  albedo = c.rgb;\n"                                                          \
  "  alpha = c.a;\n"                                                             \
  "}\n"

// The first argument is the prefix of the generated names; kWrLightVertText3 and kWrLightFragText3
// are what the two light stages below refer to.
VITREL_LIT_L_PAIR_TEXTS(kWrLight, WR_L_DEFINES, WR_L_VERT_MATERIAL, WR_L_DEFINES, WR_L_FRAG_MATERIAL)

}  // namespace

// A const object at namespace scope has internal linkage by default; the extern declarations in
// the included header are what let other sources link to these records. The null pointer before
// the text stands where the fake-light stages pass a text built on the ES2 prelude.
const GeneratedStageDesc kWaterRippleLightVertStage = {
    "RENDERER_WATER_RIPPLE_LIGHT_VERT_L_PASSLIGHTPS", "WATER_RIPPLE_LIGHT_VERT_L_PASSLIGHTPS", kWrLightStageValue,
    kVertexAttribAttributes, RecordCount(kVertexAttribAttributes), {nullptr, 0}, {nullptr, 0}, kWrVertMembers, kLitLVertPSParams, nullptr,
    kWrLightVertText3};
// The ripple texture and the framework's textures are passed as two separate lists. The stage
// value is the same as in the vertex stage of this pair.
constexpr GeneratedStageDesc kWaterRippleLightFragStage = GeneratedPixelStage(RENDERER_STAGE_NAMES("WATER_RIPPLE_LIGHT_FRAG_L_PASSLIGHTPS"), kWrLightStageValue, OwnTextures(kWrTextures), kLitLFragTextures, kWrFragMembers, kLitLFragPSParams, nullptr, kWrLightFragText3);

// The texts are complete shaders: one body is combined with an ES2 and an ES3 prelude, so
// WR_VERT_BODY must stay valid in both dialects, hence macros such as ATTRIBUTE and VARYING.
const GeneratedStageDesc kWaterRippleVertStage = {
    "RENDERER_WATER_RIPPLE_VERT_F_FAKE_EFFECT_PASSLIGHTPS", "WATER_RIPPLE_VERT_F_FAKE_EFFECT_PASSLIGHTPS",
    kWrStageValue, kVertexAttribAttributes, RecordCount(kVertexAttribAttributes), {nullptr, 0}, {nullptr, 0}, kWrVertMembers, kLitFVertParams,
    STAGE_TEXTS(VITREL_CB_ES2_PRELUDE, VITREL_CB_ES3_VERT_PRELUDE, WR_VERT_BODY)};
// Takes the same kLitFVertParams list as the vertex stage; both texts open with the same
// VITREL_CB_GLSL_F_PIPELINE block. The framework texture list is empty, as the ripple texture is
// the only one here.
constexpr GeneratedStageDesc kWaterRippleFragStage = GeneratedPixelStage(RENDERER_STAGE_NAMES("WATER_RIPPLE_FRAG_F_FAKE_EFFECT_PASSLIGHTPS"), kWrStageValue, OwnTextures(kWrTextures), {nullptr, 0}, kWrFragMembers, kLitFVertParams, STAGE_TEXTS(VITREL_CB_ES2_PRELUDE, VITREL_CB_ES3_FRAG_PRELUDE, WR_FRAG_BODY));

// The sampler has to repeat, because positions and the layer offsets (from -0.75 to 0.85) carry
// coordinates outside 0..1; clamping would stretch the edge texels over the rest of the surface.
// The shader writes its colour without multiplying it by alpha and leaves that to the blend state.
constexpr RendererTechniqueDesc kColorWaterRipplePassLightPSTechnique = PresetTechnique("TECH_COLOR_WATER_RIPPLE_PASSLIGHTPS", &kWaterRippleVertStage, &kWaterRippleFragStage, kWrFeatures, kSamplerPresetMipmapRepeat, kBlendPresetAlpha, -1, -1);

// Sampler and blend presets equal those of the fake-light technique, so the two differ only in
// name, stages and feature flags.
constexpr RendererTechniqueDesc kColorWaterLightRipplePassLightPSTechnique = PresetTechnique("TECH_COLOR_WATER_LIGHT_RIPPLE_PASSLIGHTPS", &kWaterRippleLightVertStage, &kWaterRippleLightFragStage, kLitFeaturesPS, kSamplerPresetMipmapRepeat, kBlendPresetAlpha, -1, -1);
// clang-format on

}  // namespace vitrel
