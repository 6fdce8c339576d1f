/*
 * Builds the GLSL texts and constant descriptions of techniques that draw flat areas under the
 * default light: plain colour, textured, two-texture, palette-batched and reflection-disturbing.
 * Each family writes a vertex and a pixel material around m_vertex_main and m_fragment_main, and
 * the lit framework's macros wrap them into full stage texts. Those texts, with matching
 * attribute, uniform and texture lists, go into stage descriptions, which the technique
 * descriptions at the end pair up. The far fade runs through every family: the vertex side
 * computes it from the world position, and the pixel side applies it before lighting sees albedo
 * and alpha.
 */
#include "techniques/surfaces/tech_area_lit.h"

#include "render/system/render_state_presets.h"
#include "render/system/render_states.h"
#include "techniques/lane_road/lane_road_lit_passes.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/surfaces/tech_color_batch.h"
#include "techniques/technique_records.h"

namespace vitrel {

// clang-format off
namespace {

// The modulate sampler, given as a description equal to sampler preset 2.
const SamplerDesc kAlModulateSampler = {7, 3, 3, 1, 1, 7, {0, 0, 0, 0}};
// Stage values of the three families.
constexpr int32_t kAlColorStageValue = 116;
// Both stages of a technique carry the same value. The blur pixel stage takes this one too,
// because it is paired with the modulate vertex stage.
constexpr int32_t kAlModulateStageValue = 124;
constexpr int32_t kAlDoubleTexStageValue = 132;

// Goes in front of both the vertex and the pixel text of a light pass, so the framework code in
// the two stages is compiled for the same pass. The trailing line break is needed: the texts are
// joined as string literals, and a directive runs to the end of its line.
#define AL_PS "#define LIT_PASS_LIGHTPS\n"

// The far fade of the material: vertex side into the two varyings.
#define AL_FAR_FADE_VERT_MATERIAL                                                \
  VITREL_CB_GLSL_FAR_FADE_VERT                                                   \
  "VARYING highp vec3 m_far_fade_alpha;\n"                                       \
  "VARYING highp vec4 m_far_fade_clip_range;\n"
// Statements to paste into a vertex main, not a function. The fade is computed from the position
// after world_transform, so it follows the placed surface and not its local coordinates.
// AL_FAR_FADE_VERT_MATERIAL must stand earlier in the same text, since it declares the two
// varyings written here and brings in the functions called.
#define AL_FAR_FADE_VERT_MAIN                                                    \
  "  m_far_fade_alpha = m_calc_far_fade_alpha((world_transform * vertex).xyz);\n" \
  "  m_far_fade_clip_range = m_far_fade_clip();\n"

// --- TECH_COLOR_LIGHT_PASSLIGHTPS -----------------------------------------------------

#define AL_COLOR_VERT_MATERIAL                                                   \
  AL_FAR_FADE_VERT_MATERIAL                                                      \
  "void m_vertex_main() {\n" AL_FAR_FADE_VERT_MAIN "}\n"
// Leaves its result in albedo, alpha and emission, which the lit framework supplies. The bloom
// colour is written to emission after the fade and is not faded itself, so a distant area keeps
// its full bloom term while its albedo changes. Only the rgb of m_g_bloomColor is read.
#define AL_COLOR_FRAG_MATERIAL                                                   \
  "uniform mediump vec4 m_g_color;\n"                                            \
  "uniform mediump vec4 m_g_bloomColor;\n"                                       \
  VITREL_CB_GLSL_FAR_FADE_FRAG                                                   \
  "void m_fragment_main() {\n"                                                   \
  "  vec4 c = m_apply_far_fade_alpha(m_g_color.rgb, m_g_color.a);\n"             \
  "  albedo = c.rgb;\n"                                                          \
  "  alpha = c.a;\n"                                                             \
  "  emission = m_g_bloomColor.rgb;\n"                                           \
  "}\n"

// The first argument is the stem of the generated names: the stage descriptions below refer to
// kAlColorVertText3 and kAlColorFragText3, so a renamed stem must be changed there as well.
VITREL_LIT_L_PAIR_TEXTS(kAlColor, AL_PS, AL_COLOR_VERT_MATERIAL, AL_PS, AL_COLOR_FRAG_MATERIAL)

// The depth passes of the lit areas: the plane at its drawn place, with
// the shared packed-depth and shadow pixel stages (level 3 only).
VITREL_LIT_DEPTH_VERT_TEXT(kAlColorPreZVert, VITREL_LIT_NO_OPTIONS, AL_COLOR_VERT_MATERIAL)
VITREL_LIT_DEPTH_VERT_TEXT(kAlColorShadowVert, "#define LIT_PASS_SHADOW\n", AL_COLOR_VERT_MATERIAL)

constexpr auto kAlColorVertMembers = LayOutStd140({VITREL_CB_FAR_FADE_VERT_ROWS});
// These rows must name the uniforms that the pixel material declares, with the same types. By the
// std140 rules three vec4 members fall at offsets 0, 16 and 32. m_far_fade_color is not spelled
// out in the material above because it comes in with VITREL_CB_GLSL_FAR_FADE_FRAG.
constexpr auto kAlColorFragMembers = LayOutStd140({
    UniformVec4("m_g_color"), UniformVec4("m_g_bloomColor"), UniformVec4("m_far_fade_color")
});

// --- TECH_TEX_COMMON_LIGHT_PASSLIGHTPS -------------------------------------------------
// The texture coordinate is scrolled, not scaled.

#define AL_TEXTURED_ATTRIBUTES "LIT_LOCATION(1) ATTRIBUTE highp vec2 m_texcoord;\n"

// m_texspeed is added as it stands, with no time factor in the shader, so the caller has to
// advance it for the texture to move: a coordinate of 0.25 with a speed of 0.5 samples at 0.75.
// The attribute's location 1 goes with its second place, after the position, in
// kAlTexturedAttributes.
#define AL_MODULATE_VERT_MATERIAL                                                \
  AL_TEXTURED_ATTRIBUTES                                                         \
  "uniform highp vec2 m_texspeed;\n"                                             \
  "VARYING highp vec2 m_vTexCoord;\n"                                            \
  AL_FAR_FADE_VERT_MATERIAL                                                      \
  "void m_vertex_main() {\n" AL_FAR_FADE_VERT_MAIN                               \
  "  m_vTexCoord = m_texcoord + m_texspeed;\n"                                   \
  "}\n"
// The texel at m_vTexCoord (dropped at or below m_g_discardAlpha) times
// m_g_color, through the far fade, as albedo and alpha.
#define AL_GLSL_TEXEL_ALBEDO                                                     \
  "  vec4 t = texture(m_g_texSampler, m_vTexCoord);\n"                           \
  "  if (t.a <= m_g_discardAlpha) discard;\n"                                    \
  "  vec4 m = t * m_g_color;\n"                                                  \
  "  vec4 c = m_apply_far_fade_alpha(m.rgb, m.a);\n"                             \
  "  albedo = c.rgb;\n"                                                          \
  "  alpha = c.a;\n"
// The discard test looks at the texel's own alpha, before m_g_color is multiplied in, so lowering
// the colour's alpha makes the surface fainter without dropping more texels. With a threshold of 0
// only fully transparent texels go. A kept texel of alpha 0.5 under a colour of alpha 0.5 enters
// the far fade with 0.25. Emission is not written here. The pasted texel block declares the locals
// t, m and c, so code around it must use other names.
#define AL_MODULATE_FRAG_MATERIAL                                                \
  "uniform sampler2D m_g_texSampler;\n"                                          \
  "uniform mediump vec4 m_g_color;\n"                                            \
  "uniform mediump float m_g_discardAlpha;\n"                                    \
  "VARYING highp vec2 m_vTexCoord;\n"                                            \
  VITREL_CB_GLSL_FAR_FADE_FRAG                                                   \
  "void m_fragment_main() {\n"                                                   \
  AL_GLSL_TEXEL_ALBEDO                                                           \
  "}\n"

// The vertex text made here serves two techniques, the modulate one and the blur one. A change to
// its varyings has to be matched in both pixel materials.
VITREL_LIT_L_PAIR_TEXTS(kAlModulate, AL_PS, AL_MODULATE_VERT_MATERIAL, AL_PS, AL_MODULATE_FRAG_MATERIAL)

constexpr auto kAlTexturedAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec2("m_texcoord", kAttributeUsageTexcoord)
});
// The vec2 comes first, at offset 0, and the shared far fade rows follow it, in the order in which
// the vertex material declares them.
constexpr auto kAlModulateVertMembers = LayOutStd140({UniformVec2("m_texspeed"), VITREL_CB_FAR_FADE_VERT_ROWS});
// The float between two vec4 members leaves a gap under std140: m_g_color is at 0,
// m_g_discardAlpha at 16, and m_far_fade_color moves up to the next multiple of 16, which is 32.
constexpr auto kAlModulateFragMembers = LayOutStd140({
    UniformVec4("m_g_color"), UniformFloat("m_g_discardAlpha"), UniformVec4("m_far_fade_color")
});
// The name has to equal the sampler uniform in the pixel material, since the string is the only
// link between the slot and the GLSL declaration.
const GeneratedTextureSlot kAlModulateTextures[] = {{"m_g_texSampler", 0}};

// --- TECH_DOUBLE_TEX_COMMON_LIGHT_PASSLIGHTPS ----------------------------------------------
// Foreground over background; the far fade's alpha factor becomes the alpha.

#define AL_DOUBLE_VERT_MATERIAL                                                  \
  AL_TEXTURED_ATTRIBUTES                                                         \
  "uniform highp vec2 m_g_bkTextureScale;\n"                                     \
  "VARYING highp vec2 m_outTexcoord;\n"                                          \
  "VARYING highp vec2 m_outTexcoord2;\n"                                         \
  AL_FAR_FADE_VERT_MATERIAL                                                      \
  "void m_vertex_main() {\n" AL_FAR_FADE_VERT_MAIN                               \
  "  m_outTexcoord = m_texcoord;\n"                                              \
  "  m_outTexcoord2 = vertex.xy * m_g_bkTextureScale;\n"                         \
  "}\n"
// The foreground's weight f is its own alpha, or m_g_gradientAlpha once m_g_useExtraMixFactor
// reaches 0.9. With f at 0.25 the result is a quarter foreground and three quarters background.
// The foreground rgb is multiplied by f here, so its texture must hold colours that are not
// already multiplied by alpha. From 0.9 up, m_g_useExtraCoord switches the background to
// coordinates made from the vertex position: x = 200 at a scale of 0.01 samples at 2.0. The far
// fade receives an alpha of 1.0, so neither texture's alpha reaches the output alpha.
#define AL_DOUBLE_FRAG_MATERIAL                                                  \
  "uniform sampler2D m_g_texSampler;\n"                                          \
  "uniform sampler2D m_g_texSampler2;\n"                                         \
  "uniform mediump float m_g_gradientAlpha;\n"                                   \
  "uniform mediump float m_g_useExtraCoord;\n"                                   \
  "uniform mediump float m_g_useExtraMixFactor;\n"                               \
  "VARYING highp vec2 m_outTexcoord;\n"                                          \
  "VARYING highp vec2 m_outTexcoord2;\n"                                         \
  VITREL_CB_GLSL_FAR_FADE_FRAG                                                   \
  "void m_fragment_main() {\n"                                                   \
  "  vec4 c1 = texture(m_g_texSampler, m_outTexcoord);\n"                        \
  "  highp vec2 uv2 = mix(m_outTexcoord, m_outTexcoord2, step(0.9, m_g_useExtraCoord));\n" \
  "  vec4 c2 = texture(m_g_texSampler2, uv2);\n"                                 \
  "  float f = m_g_useExtraMixFactor >= 0.9 ? m_g_gradientAlpha : c1.a;\n"       \
  "  vec4 c = m_apply_far_fade_alpha(c1.rgb * f + c2.rgb * (1.0 - f), 1.0);\n"   \
  "  albedo = c.rgb;\n"                                                          \
  "  alpha = c.a;\n"                                                             \
  "}\n"

VITREL_LIT_L_PAIR_TEXTS(kAlDouble, AL_PS, AL_DOUBLE_VERT_MATERIAL, AL_PS, AL_DOUBLE_FRAG_MATERIAL)

constexpr auto kAlDoubleVertMembers = LayOutStd140({UniformVec2("m_g_bkTextureScale"), VITREL_CB_FAR_FADE_VERT_ROWS});
// The three floats pack together at offsets 0, 4 and 8 under std140, and the vec4 then starts at
// 16. Inserting a float before it uses the free 4 bytes at 12, while a second one would push the
// vec4 to 32.
constexpr auto kAlDoubleFragMembers = LayOutStd140({
    UniformFloat("m_g_gradientAlpha"), UniformFloat("m_g_useExtraCoord"), UniformFloat("m_g_useExtraMixFactor"),
    UniformVec4("m_far_fade_color")
});
// Slot 0 is the foreground, whose alpha can steer the mix, and slot 1 the background. Swapping
// them turns the layering round.
const GeneratedTextureSlot kAlDoubleTextures[] = {{"m_g_texSampler", 0}, {"m_g_texSampler2", 1}};

// --- TECH_COLOR_LIGHT_POLYGON_BATCH_PASSLIGHTPS --------------------------------------------
// Flat polygons, the palette index in the w of the position (rounded half
// up and clamped to the 64 entries, as in the unlit batch, so tile data
// never indexes past the arrays); per-entry colour, bloom colour, fade
// colour and colour-fade switch; the colour factor is always eased and
// applied.

#define AL_POLYGON_BATCH_VARYINGS                                                \
  "VARYING mediump vec4 m_v_color;\n"                                            \
  "VARYING mediump vec4 m_v_bloomColor;\n"                                       \
  "VARYING mediump vec4 m_far_fade_color;\n"                                     \
  "VARYING highp vec2 m_far_fade_alpha;\n"                                       \
  "VARYING highp vec4 m_far_fade_clip_range;\n"
// The varyings are interpolated, so all vertices of one polygon must carry the same palette index;
// mixed indices would blend palette entries across its face. The colour fade needs both the global
// switch in m_far_fade_anchor.z and the entry's own enable. If either is off, 1.0 is passed in
// place of the computed factor, and an eased factor of 1 keeps the entry's own colour. The alpha
// fade in x does not depend on these switches. The fade varying is a vec2 here, unlike the vec3 of
// the other families.
#define AL_POLYGON_BATCH_VERT_MATERIAL                                           \
  VITREL_CB_GLSL_PALETTE_INDEX                                                   \
  "uniform mediump vec4 m_colors[64];\n"                                         \
  "uniform mediump vec4 m_bloomColors[64];\n"                                    \
  "uniform mediump vec4 m_far_fade_colors[64];\n"                                \
  "uniform int m_far_fade_color_enables[64];\n"                                  \
  VITREL_CB_GLSL_FAR_FADE_VERT                                                   \
  AL_POLYGON_BATCH_VARYINGS                                                      \
  "void m_vertex_main() {\n"                                                     \
  "  int index = m_palette_index(vertex_attrib.w, 63.0);\n"                      \
  "  m_v_color = m_colors[index];\n"                                             \
  "  m_v_bloomColor = m_bloomColors[index];\n"                                   \
  "  m_far_fade_color = m_far_fade_colors[index];\n"                             \
  "  highp vec3 fade = m_calc_far_fade_alpha((world_transform * vertex).xyz);\n" \
  "  bool color_fade = m_far_fade_anchor.z > 0.5 && float(m_far_fade_color_enables[index]) > 0.5;\n" \
  "  m_far_fade_alpha = vec2(fade.x, color_fade ? fade.y : 1.0);\n"              \
  "  m_far_fade_clip_range = m_far_fade_clip();\n"                               \
  "}\n"
// Works from varyings alone apart from the bloom switch, because the palette is read in the vertex
// stage. The clamps run per pixel, after interpolation: x and y of the clip range bound the alpha
// factor, z and w the colour factor. An eased colour factor of 0.125 gives one eighth of the
// entry's colour and seven eighths of its fade colour. m_far_fade_color is a varying here, not a
// uniform, so the material takes the common fade functions and not VITREL_CB_GLSL_FAR_FADE_FRAG.
#define AL_POLYGON_BATCH_FRAG_MATERIAL                                           \
  "uniform mediump float m_g_useBloom;\n"                                        \
  AL_POLYGON_BATCH_VARYINGS                                                      \
  VITREL_CB_GLSL_FAR_FADE_COMMON                                                 \
  "void m_fragment_main() {\n"                                                   \
  "  float af = m_far_fade_clamp(m_far_fade_alpha.x, m_far_fade_clip_range.x, m_far_fade_clip_range.y);\n" \
  "  float c = m_far_fade_clamp(m_far_fade_alpha.y, m_far_fade_clip_range.z, m_far_fade_clip_range.w);\n" \
  "  albedo = mix(m_far_fade_color.rgb, m_v_color.rgb, m_easeInOutQuad(c));\n"   \
  "  alpha = m_v_color.a * af;\n"                                                \
  "  emission = m_g_useBloom > 0.5 ? m_v_bloomColor.rgb : vec3(0.0);\n"          \
  "}\n"

// Makes the position attribute a vec4 so that its w can carry the palette index; on a vec3,
// vertex_attrib.w would not compile. It must agree with the AttributeVec4 row in
// kAlPolygonBatchAttributes.
#define AL_VEC4_POSITION "#define LIT_VERTEX_ATTRIB_TYPE vec4\n"
// Only the vertex text gets the vec4 define, as the pixel stage reads no attributes.
VITREL_LIT_L_PAIR_TEXTS(kAlPolygonBatch, AL_PS AL_VEC4_POSITION, AL_POLYGON_BATCH_VERT_MATERIAL, AL_PS, AL_POLYGON_BATCH_FRAG_MATERIAL)

constexpr auto kAlPolygonBatchAttributes = AttributesInOrder({AttributeVec4("vertex_attrib")});
// The array length of 64 appears in three places that must change together: these rows, the GLSL
// declarations, and the 63.0 limit given to m_palette_index. Under std140 each array element takes
// 16 bytes, even an int, so the four arrays fill 1024 bytes each, start at 0, 1024, 2048 and 3072,
// and the far fade rows begin at 4096.
constexpr auto kAlPolygonBatchVertMembers = LayOutStd140({
    UniformVec4("m_colors", 64), UniformVec4("m_bloomColors", 64), UniformVec4("m_far_fade_colors", 64),
    UniformInt("m_far_fade_color_enables", 64), VITREL_CB_FAR_FADE_VERT_ROWS
});
// There is no m_far_fade_color row, in contrast to the other pixel stages: in the batch that
// colour arrives per palette entry from the vertex stage.
constexpr auto kAlPolygonBatchFragMembers = LayOutStd140({UniformFloat("m_g_useBloom")});
constexpr int32_t kAlPolygonBatchStageValue = 160;

// --- TECH_COLOR_LIGHT_BLUR_PASSLIGHTPS ----------------------------------------------------
// A textured surface whose plane reflection a noise texture disturbs, most
// where the reflection is weak. The vertex stage is the modulate one.

#define AL_BLUR_DEFINES AL_PS "#define LIT_REFLECTION_UV_OFFSET\n"
#define AL_BLUR_FRAG_MATERIAL                                                    \
  "uniform sampler2D m_g_texSampler;\n"                                          \
  "uniform sampler2D m_g_noiseTexture;\n"                                        \
  "uniform mediump vec4 m_g_color;\n"                                            \
  "uniform mediump vec4 m_g_bloomColor;\n"                                       \
  "uniform highp vec4 m_fadingParam;\n"                                          \
  "uniform highp vec4 m_g_offset;\n"                                             \
  "uniform mediump float m_g_discardAlpha;\n"                                    \
  "VARYING highp vec2 m_vTexCoord;\n"                                            \
  VITREL_CB_GLSL_FAR_FADE_FRAG                                                   \
  "highp vec2 m_reflection_uv_offset;\n"                                         \
  "void m_fragment_main() {\n"                                                   \
  "  float r = texture(plane_reflection_atlas, planePosition.xy / planePosition.w * 0.5 + 0.5).a;\n" \
  AL_GLSL_TEXEL_ALBEDO                                                           \
  "  emission = m_g_bloomColor.rgb;\n"                                           \
  "  highp vec3 n = texture(m_g_noiseTexture, m_vTexCoord * m_fadingParam.z).xyz * 2.0 - 1.0;\n" \
  "  highp vec3 d = mix(vec3(0.0), n * m_fadingParam.x, pow(1.0 - clamp(r, 0.0, 1.0), m_fadingParam.y));\n" \
  "  m_reflection_uv_offset = d.xy + m_g_offset.xy;\n"                           \
  "}\n"

// Only a pixel text is generated, since the vertex side is kAlModulateVertText3.
// LIT_REFLECTION_UV_OFFSET is therefore defined in this stage alone, while LIT_PASS_LIGHTPS is
// defined in both.
VITREL_LIT_L_FRAG_TEXT(kAlBlurFrag, AL_BLUR_DEFINES, AL_BLUR_FRAG_MATERIAL)

constexpr auto kAlBlurFragMembers = LayOutStd140({
    UniformVec4("m_g_color"), UniformVec4("m_g_bloomColor"), UniformVec4("m_fadingParam"), UniformVec4("m_g_offset"),
    UniformFloat("m_g_discardAlpha"), UniformVec4("m_far_fade_color")
});
// Holds just the two samplers that the material declares itself. plane_reflection_atlas is read
// there too but not declared by it, so it has no row here.
const GeneratedTextureSlot kAlBlurTextures[] = {{"m_g_texSampler", 0}, {"m_g_noiseTexture", 1}};

}  // namespace

// Every stage description here passes nullptr ahead of its Text3 array, so the GLSL ES 3.00 text
// is the one supplied. The attribute and member lists must be those of the material the text was
// made from.
constexpr GeneratedStageDesc kColorLightVertStage = GeneratedVertexStage(RENDERER_STAGE_NAMES("COLOR_LIGHT_VERT_L_PASSLIGHTPS"), kAlColorStageValue, kVertexAttribAttributes, kAlColorVertMembers, kLitLVertPSParams, nullptr, kAlColorVertText3);
constexpr GeneratedStageDesc kColorLightFragStage = GeneratedPixelStage(RENDERER_STAGE_NAMES("COLOR_LIGHT_FRAG_L_PASSLIGHTPS"), kAlColorStageValue, kGeneratedNoTextures, kLitLFragTextures, kAlColorFragMembers, kLitLFragPSParams, nullptr, kAlColorFragText3);
// Shares its material, attributes and members with the light pass vertex stage, so the depth pass
// places the plane from the same inputs. A change that moves vertices in AL_COLOR_VERT_MATERIAL
// reaches all three passes at once.
constexpr GeneratedStageDesc kColorLightPreZVertStage = GeneratedVertexStage(RENDERER_STAGE_NAMES("COLOR_LIGHT_VERT_L_PASSPREZ"), kAlColorStageValue, kVertexAttribAttributes, kAlColorVertMembers, kLrLitVertDepthPipeline, nullptr, kAlColorPreZVertText3);
constexpr GeneratedStageDesc kColorLightPreZFragStage = GeneratedPixelStage(RENDERER_STAGE_NAMES("COLOR_LIGHT_FRAG_L_PASSPREZ"), kAlColorStageValue, kGeneratedNoTextures, kGeneratedNoTextures, kAlColorFragMembers, kLrLitFragPrezPipeline, nullptr, kLrLitPrezFragText3);
constexpr GeneratedStageDesc kColorLightShadowVertStage = GeneratedVertexStage(RENDERER_STAGE_NAMES("COLOR_LIGHT_VERT_L_PASSSHADOW"), kAlColorStageValue, kVertexAttribAttributes, kAlColorVertMembers, kLrLitVertDepthPipeline, nullptr, kAlColorShadowVertText3);
// Takes no pipeline parameters, while the pre-Z pixel stage lists kLrLitFragPrezPipeline. Both use
// shared texts in place of the colour material.
constexpr GeneratedStageDesc kColorLightShadowFragStage = GeneratedPixelStage(RENDERER_STAGE_NAMES("COLOR_LIGHT_FRAG_L_PASSSHADOW"), kAlColorStageValue, kGeneratedNoTextures, kGeneratedNoTextures, kAlColorFragMembers, kGeneratedNoParams, nullptr, kLrLitShadowFragText3);
// Referenced by two techniques, the modulate one and the blur one, so its stage value, attributes
// and members have to suit both.
constexpr GeneratedStageDesc kModulateLightVertStage = GeneratedVertexStage(RENDERER_STAGE_NAMES("MODULATE_LIGHT_VERT_L_PASSLIGHTPS"), kAlModulateStageValue, kAlTexturedAttributes, kAlModulateVertMembers, kLitLVertPSParams, nullptr, kAlModulateVertText3);
constexpr GeneratedStageDesc kModulateLightFragStage = GeneratedPixelStage(RENDERER_STAGE_NAMES("MODULATE_LIGHT_FRAG_L_PASSLIGHTPS"), kAlModulateStageValue, OwnTextures(kAlModulateTextures), kLitLFragTextures, kAlModulateFragMembers, kLitLFragPSParams, nullptr, kAlModulateFragText3);
constexpr GeneratedStageDesc kDoubleTexLightVertStage = GeneratedVertexStage(RENDERER_STAGE_NAMES("DOUBLE_TEX_COMMON_LIGHT_VERT_L_PASSLIGHTPS"), kAlDoubleTexStageValue, kAlTexturedAttributes, kAlDoubleVertMembers, kLitLVertPSParams, nullptr, kAlDoubleVertText3);
constexpr GeneratedStageDesc kDoubleTexLightFragStage = GeneratedPixelStage(RENDERER_STAGE_NAMES("DOUBLE_TEX_COMMON_LIGHT_FRAG_L_PASSLIGHTPS"), kAlDoubleTexStageValue, OwnTextures(kAlDoubleTextures), kLitLFragTextures, kAlDoubleFragMembers, kLitLFragPSParams, nullptr, kAlDoubleFragText3);

constexpr GeneratedStageDesc kColorLightPolygonBatchVertStage = GeneratedVertexStage(RENDERER_STAGE_NAMES("COLOR_LIGHT_POLYGON_BATCH_VERT_L_PASSLIGHTPS"), kAlPolygonBatchStageValue, kAlPolygonBatchAttributes, kAlPolygonBatchVertMembers, kLitLVertPSParams, nullptr, kAlPolygonBatchVertText3);
constexpr GeneratedStageDesc kColorLightPolygonBatchFragStage = GeneratedPixelStage(RENDERER_STAGE_NAMES("COLOR_LIGHT_POLYGON_BATCH_FRAG_L_PASSLIGHTPS"), kAlPolygonBatchStageValue, kGeneratedNoTextures, kLitLFragTextures, kAlPolygonBatchFragMembers, kLitLFragPSParams, nullptr, kAlPolygonBatchFragText3);

// Carries the modulate stage value, not one of its own, to agree with the vertex stage it is
// joined to.
constexpr GeneratedStageDesc kColorLightBlurFragStage = GeneratedPixelStage(RENDERER_STAGE_NAMES("COLOR_LIGHT_BLUR_FRAG_L_PASSLIGHTPS"), kAlModulateStageValue, OwnTextures(kAlBlurTextures), kLitLFragTextures, kAlBlurFragMembers, kLitLFragPSParams, nullptr, kAlBlurFragText3);

// The alpha blend preset is what makes the alpha left by the material, the colour's alpha after
// the far fade, show as transparency.
constexpr RendererTechniqueDesc kColorLightPassLightPSTechnique = PresetTechnique("TECH_COLOR_LIGHT_PASSLIGHTPS", &kColorLightVertStage, &kColorLightFragStage, kLitFeaturesPS, kPresetNone, kBlendPresetAlpha, -1, -1);
// The feature mask is worked out for the pre-Z pass and not taken from kLitFeaturesPS, which
// belongs to the light pass. Neither depth technique names a blend preset.
constexpr RendererTechniqueDesc kColorLightPassPreZTechnique = PresetTechnique("TECH_COLOR_LIGHT_PASSPREZ", &kColorLightPreZVertStage, &kColorLightPreZFragStage, LitPipelineFeatureMask(kTechniqueLightDefault, kTechniquePassPreZ, false), kPresetNone, kPresetNone, -1, -1);
constexpr RendererTechniqueDesc kColorLightPassShadowTechnique = PresetTechnique("TECH_COLOR_LIGHT_PASSSHADOW", &kColorLightShadowVertStage, &kColorLightShadowFragStage, LitPipelineFeatureMask(kTechniqueLightDefault, kTechniquePassShadow, false), kPresetNone, kPresetNone, -1, -1);
// Written out member by member because it points at its own sampler description, which the
// PresetTechnique calls around it do not take. It names no alpha blend preset, so cut-outs in the
// texture rely on the discard in the pixel material.
const RendererTechniqueDesc kTexCommonLightPassLightPSTechnique = {
    "TECH_TEX_COMMON_LIGHT_PASSLIGHTPS", &kModulateLightVertStage, &kModulateLightFragStage, kLitFeaturesPS, -1,
    &kAlModulateSampler, -1, kPresetNone, -1, nullptr, -1, nullptr};
constexpr RendererTechniqueDesc kColorLightPolygonBatchPassLightPSTechnique = PresetTechnique("TECH_COLOR_LIGHT_POLYGON_BATCH_PASSLIGHTPS", &kColorLightPolygonBatchVertStage, &kColorLightPolygonBatchFragStage, kLitFeaturesPS, kPresetNone, kBlendPresetAlpha, -1, -1);
// The repeating sampler lets coordinates run past 1, which happens when the scroll offset grows or
// the noise tiling in m_fadingParam.z exceeds 1.
constexpr RendererTechniqueDesc kColorLightBlurPassLightPSTechnique = PresetTechnique("TECH_COLOR_LIGHT_BLUR_PASSLIGHTPS", &kModulateLightVertStage, &kColorLightBlurFragStage, kLitFeaturesPS, kSamplerPresetMipmapRepeat, kBlendPresetAlpha, -1, -1);
// Background coordinates taken from vertex positions easily leave 0..1, so this technique depends
// on a repeating sampler. The two layers are already mixed in the pixel stage, and no blend preset
// is named.
constexpr RendererTechniqueDesc kDoubleTexCommonLightPassLightPSTechnique = PresetTechnique("TECH_DOUBLE_TEX_COMMON_LIGHT_PASSLIGHTPS", &kDoubleTexLightVertStage, &kDoubleTexLightFragStage, kLitFeaturesPS, kSamplerPresetMipmapRepeat, kPresetNone, -1, -1);
// clang-format on

}  // namespace vitrel
