/*
 * Defines four overlay techniques: an off-screen map shown through a mask, a fake shadow, an
 * animated fence band and a textured sector with a gradient alpha. Each section holds the GLSL
 * bodies with the tables that describe their uniforms, textures and attributes; the stage rows
 * then join text and tables, and the technique records at the end pair a vertex with a fragment
 * stage. The map technique borrows its vertex stage from the model techniques, and the shadow uses
 * the sprite stage defined here. A uniform or varying changed in a body has to change in its
 * table, its size constant and the partner stage as well.
 */
#include "techniques/effects/tech_overlay_effect.h"

#include "render/system/render_state_presets.h"
#include "techniques/effect_glsl_dialect.h"
#include "techniques/models/tech_model.h"

namespace vitrel {

// clang-format off
namespace {

// Vertex-output records (clip position and point size, 4 bytes a varying
// component).
constexpr int32_t kOvStageValuePolygon = 28;  // v_texcoord
// 20 bytes of position and point size, plus 8 for the vec2 and 12 for the vec3.
constexpr int32_t kOvStageValueSprite = 40;   // vTexCoord, vPosition
constexpr int32_t kOvStageValueFence = 40;    // vTexCoord, vpos
// 20 + 8: vTexCoord alone, the one varying the fence's fragment code reads.
constexpr int32_t kOvStageValueFenceFrag = 28;
// 20 + 8 + 4, the last for the single float vAlpha.
constexpr int32_t kOvStageValueSector = 32;   // vTexCoord, vAlpha

// --- TECH_FBOEAGLEEYE ------------------------------------------------------------------
// The off-screen map image (its valid fraction g_validTex) in the window
// the mask's alpha shapes, times the global fade.

#define OV_EAGLE_FRAG_BODY                                                       \
  "uniform sampler2D g_texSampler;\n"                                            \
  "uniform sampler2D g_SpecialBgTexSampler;\n"                                   \
  "uniform vec2 g_validTex;\n"                                                   \
  "uniform float g_fadealpha;\n"                                                 \
  "VARYING highp vec2 v_texcoord;\n"                                             \
  "void main() {\n"                                                              \
  "  vec3 map = texture2D(g_texSampler, v_texcoord * g_validTex).rgb;\n"         \
  "  float shape = texture2D(g_SpecialBgTexSampler, v_texcoord).a;\n"            \
  "  FragColor = vec4(map, g_fadealpha * shape);\n"                              \
  "}\n"

// g_validTex scales the map lookup only; the mask is read over its full 0..1 range. If 800 of 1024
// texels are valid across, the fraction is 0.78125 and the quad's far edge reads the map there.
// The map's own alpha is ignored: a fade of 0.5 over a mask alpha of 0.8 gives 0.4.
constexpr auto kOvEagleMembers = LayOutStd140({UniformVec2("g_validTex"), UniformFloat("g_fadealpha")});
const GeneratedTextureSlot kOvEagleSlots[] = {{"g_texSampler", 0}, {"g_SpecialBgTexSampler", 1}};
// One preset a texture, in the order of kOvEagleSlots: the map is clamped, so filtering at its
// border does not wrap to the opposite side, while the mask uses the mipmapped repeat preset.
// Reordering one array means reordering the other.
const int32_t kOvEagleSamplers[] = {kSamplerPresetLinearClamp, kSamplerPresetMipmapRepeat};

// --- RENDERER_SPRITE_VERT and TECH_FAKE_SHADOW -------------------------------------------
// Black, opacity v^4 x g_shadowColor.w (v clamped to 0..1).

#define OV_SHADOW_FRAG_BODY                                                      \
  "uniform vec4 g_shadowColor;\n"                                                \
  "uniform vec4 g_radius;\n"                                                     \
  "VARYING highp vec2 vTexCoord;\n"                                              \
  "VARYING highp vec3 vPosition;\n"                                              \
  "void main() {\n"                                                              \
  "  float v = clamp(vTexCoord.y, 0.0, 1.0);\n"                                  \
  "  float v2 = v * v;\n"                                                        \
  "  FragColor = vec4(0.0, 0.0, 0.0, v2 * v2 * g_shadowColor.w);\n"              \
  "}\n"

constexpr auto kOvSpriteAttributes = AttributesInOrder({AttributeVec3("position"), AttributeVec2("uv")});
constexpr auto kOvShadowMembers = LayOutStd140({UniformVec4("g_shadowColor"), UniformVec4("g_radius")});

// --- TECH_FENCE_EFFECT -----------------------------------------------------------------
// x runs along the path (distance / totalDis), y up the band. Colours mix
// in hue-saturation-brightness along a tent of x; a wave climbs the band,
// a base glow sits below u_bottom, the height fade is not clamped, and
// nothing shows above growthRatio. BrightColor carries the colour at full
// alpha for bloom.

#define OV_FENCE_VERT_BODY                                                       \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "uniform highp float totalDis;\n"                                              \
  "VARYING highp vec2 vTexCoord;\n"                                              \
  "VARYING highp vec3 vpos;\n"                                                   \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  vTexCoord = vec2(texcoord.x / totalDis, texcoord.y);\n"                     \
  "  vpos = position;\n"                                                         \
  "}\n"
// u_color1 and u_color2 hold hue, saturation and brightness, not RGB: (0, 1, 1) becomes pure red.
// The tent w is 0 at both path ends and 1 in the middle, so a closed path meets itself in
// u_color1. Hue is mixed linearly, not the short way round: 0.9 to 0.1 passes through 0.5. The
// wave is opaque where the cosine is -1 and gone where it reaches u_width, which must be above -1
// because smoothstep is undefined otherwise.
#define OV_FENCE_FRAG_BODY                                                       \
  "uniform vec4 u_color1;\n"                                                     \
  "uniform vec4 u_color2;\n"                                                     \
  "uniform float u_frency;\n"                                                    \
  "uniform float u_speed;\n"                                                     \
  "uniform float u_attenuation;\n"                                               \
  "uniform float u_bottom;\n"                                                    \
  "uniform float u_slope;\n"                                                     \
  "uniform float u_width;\n"                                                     \
  "uniform float u_time;\n"                                                      \
  "uniform float growthRatio;\n"                                                 \
  "VARYING highp vec2 vTexCoord;\n"                                              \
  "VARYING highp vec3 vpos;\n"                                                   \
  "vec3 ov_hsb_to_rgb(vec3 c) {\n"                                               \
  "  vec3 k = clamp(abs(mod(c.x * 6.0 + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);\n" \
  "  k = k * k * (3.0 - 2.0 * k);\n"                                             \
  "  return c.z * mix(vec3(1.0), k, c.y);\n"                                     \
  "}\n"                                                                          \
  "void main() {\n"                                                              \
  "  float x = vTexCoord.x;\n"                                                   \
  "  float y = vTexCoord.y;\n"                                                   \
  "  float w = x <= 0.5 ? 2.0 * x : 2.0 * (1.0 - x);\n"                          \
  "  vec3 rgb = ov_hsb_to_rgb(mix(u_color1, u_color2, w).xyz);\n"                \
  "  float fade = 1.0 - y * u_attenuation;\n"                                    \
  "  float t = cos(y * (u_frency * y + 1.0) - u_time * u_speed);\n"              \
  "  t = 1.0 - smoothstep(-1.0, u_width, t);\n"                                  \
  "  float base = -u_slope * y + u_bottom * u_slope;\n"                          \
  "  float alpha = clamp(max(t, base), 0.0, 1.0) * fade;\n"                      \
  "  if (y > growthRatio) alpha = 0.0;\n"                                        \
  "  FragColor = vec4(rgb, alpha);\n"                                            \
  "  BrightColor = vec4(rgb, 1.0);\n"                                            \
  "}\n"

// totalDis must not be 0, as the vertex stage divides by it. On a path 40 long, a vertex at
// distance 10 gets x = 0.25, hence w = 0.5, halfway between the two colours.
constexpr auto kOvFenceVertMembers = LayOutStd140({UniformMat4("g_mvpMatrix"), UniformFloat("totalDis")});
// The eight floats follow the two vec4s without padding, from offset 32 to growthRatio at 60. The
// base glow is u_slope x (u_bottom - y): with slope 5 and bottom 0.3 it is 1 at y = 0.1 and 0 at y
// = 0.3, and above that the wave alone sets the alpha. With positive u_speed, a growing u_time
// moves the crests up the band.
constexpr auto kOvFenceFragMembers = LayOutStd140({
    UniformVec4("u_color1"), UniformVec4("u_color2"), UniformFloat("u_frency"), UniformFloat("u_speed"),
    UniformFloat("u_attenuation"), UniformFloat("u_bottom"), UniformFloat("u_slope"), UniformFloat("u_width"),
    UniformFloat("u_time"), UniformFloat("growthRatio")
});

// --- TECH_GRADIENT_SECTOR --------------------------------------------------------------
// Texel x g_color, its alpha times the per-vertex gradient alpha.

#define OV_SECTOR_VERT_BODY                                                      \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                          \
  "ATTRIBUTE(2) mediump float gradientAlpha;\n"                                  \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "VARYING highp vec2 vTexCoord;\n"                                              \
  "VARYING mediump float vAlpha;\n"                                              \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  vTexCoord = texcoord;\n"                                                    \
  "  vAlpha = gradientAlpha;\n"                                                  \
  "}\n"
// The gradient scales alpha alone and leaves rgb as it is, so the result is not premultiplied.
// Texel alpha 0.8, g_color.a 0.5 and vAlpha 0.25 give 0.1.
#define OV_SECTOR_FRAG_BODY                                                      \
  "uniform sampler2D g_texSampler;\n"                                            \
  "uniform vec4 g_color;\n"                                                      \
  "VARYING highp vec2 vTexCoord;\n"                                              \
  "VARYING float vAlpha;\n"                                                      \
  "void main() {\n"                                                              \
  "  vec4 c = texture2D(g_texSampler, vTexCoord) * g_color;\n"                   \
  "  FragColor = vec4(c.rgb, c.a * vAlpha);\n"                                   \
  "}\n"

// The rows follow ATTRIBUTE(0), (1) and (2) of the vertex body. gradientAlpha is interpolated
// across each triangle, so vertices at 1 and 0 give a linear fade between them.
constexpr auto kOvSectorAttributes = AttributesInOrder({
    kPositionRow, kTexcoordRow, AttributeFloat("gradientAlpha", kAttributeUsageTexcoord)
});
const GeneratedTextureSlot kOvTexSlots[] = {{"g_texSampler", 0}};

// The fence's fragment row takes the MRT headers because its body also writes BrightColor; the
// others write FragColor alone. The map row uses the polygon size because it runs behind the
// borrowed model stage, which has to supply v_texcoord under that very name.
RENDERER_PIXEL_STAGE_ROW(kOvEagleFrag, "FBOEAGLEEYE_FRAG", kOvStageValuePolygon, OwnTextures(kOvEagleSlots), kOvEagleMembers, STAGE_TEXTS(FX_FRAG2, FX_FRAG3, OV_EAGLE_FRAG_BODY))
RENDERER_PIXEL_STAGE_ROW(kOvShadowFrag, "FAKE_SHADOW_FRAG", kOvStageValueSprite, kGeneratedNoTextures, kOvShadowMembers, STAGE_TEXTS(FX_FRAG2, FX_FRAG3, OV_SHADOW_FRAG_BODY))
RENDERER_VERTEX_STAGE_ROW(kOvFenceVert, "FENCE_EFFECT_VERT", kOvStageValueFence, kUntypedPositionTexcoordAttributes, kOvFenceVertMembers, STAGE_TEXTS(FX_VERT2, FX_VERT3, OV_FENCE_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kOvFenceFrag, "FENCE_EFFECT_FRAG", kOvStageValueFenceFrag, kGeneratedNoTextures, kOvFenceFragMembers, STAGE_TEXTS(FX_FRAG2_MRT, FX_FRAG3_MRT, OV_FENCE_FRAG_BODY))
RENDERER_VERTEX_STAGE_ROW(kOvSectorVert, "GRADIENT_SECTOR_VERT", kOvStageValueSector, kOvSectorAttributes, kMvpMatrixParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, OV_SECTOR_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kOvSectorFrag, "GRADIENT_SECTOR_FRAG", kOvStageValueSector, OwnTextures(kOvTexSlots), kColorParams, STAGE_TEXTS(FX_FRAG2, FX_FRAG3, OV_SECTOR_FRAG_BODY))

}  // namespace

// The shadow's fragment body takes vTexCoord and vPosition from this stage, so their names and
// types have to agree for the program to link.
constexpr GeneratedStageDesc kSpriteVertStage = RENDERER_VERTEX_STAGE("SPRITE_VERT", kOvStageValueSprite, kOvSpriteAttributes, kMvpMatrixParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, FX_SPRITE_VERT_BODY));

// Spelled out field by field because it ends with a sampler list, one preset a texture, where the
// FX_TECHNIQUE rows name a single preset. Alpha blending turns mask x fade into the map's
// coverage.
const RendererTechniqueDesc kFboEagleEyeTechnique = {
    "TECH_FBOEAGLEEYE", &kModelPolygonVertStage, &kOvEagleFrag, 0, -1, nullptr, -1, kBlendPresetAlpha, -1, nullptr, -1,
    nullptr, kOvEagleSamplers};
// Its fragment stage samples no texture, so no sampler preset is named.
const RendererTechniqueDesc kFakeShadowTechnique = FX_TECHNIQUE("TECH_FAKE_SHADOW", kSpriteVertStage, kOvShadowFrag, -1, -1);
// Above growthRatio FragColor's alpha is 0, while BrightColor still carries the colour at alpha 1.
const RendererTechniqueDesc kFenceEffectTechnique = FX_TECHNIQUE("TECH_FENCE_EFFECT", kOvFenceVert, kOvFenceFrag, -1, -1);
// The clamp preset keeps filtering at the texture's border from pulling in texels of the opposite
// edge.
const RendererTechniqueDesc kGradientSectorTechnique = FX_TECHNIQUE("TECH_GRADIENT_SECTOR", kOvSectorVert, kOvSectorFrag, kSamplerPresetLinearClamp, -1);
// clang-format on

}  // namespace vitrel
