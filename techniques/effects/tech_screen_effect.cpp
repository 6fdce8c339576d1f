/*
 * Builds five screen and depth techniques as constant data: GLSL bodies held in string macros,
 * uniform layouts and texture slots, stage rows that combine these, and technique descriptors that
 * pair a vertex stage with a pixel stage. The depth pass writes a packed z / w, while the shock
 * wave and the soft volume unpack such a value and turn it back into a position with an inverse
 * matrix. Shader body, member list, slot table and stage size each describe part of one interface,
 * so a changed uniform, sampler or varying has to be carried through all the tables that mention
 * it.
 */
#include "techniques/effects/tech_screen_effect.h"

#include "render/system/render_state_presets.h"
#include "techniques/effect_glsl_dialect.h"
#include "techniques/lines/tech_arc_arrow_blur.h"
#include "techniques/lit_stage_framework.h"

namespace vitrel {

// clang-format off
namespace {

// Vertex-output records (clip position and point size, 4 bytes a varying
// component).
constexpr int32_t kSeStageValueDepth = 36;   // position_interp
// 16 bytes of clip position, 4 of point size and 8 for a vec2 make 28. The full-screen vertex
// stage and the copy, shake and shock wave pixel stages share this value, so a varying added to
// one of them changes the sum for its partner too.
constexpr int32_t kSeStageValueScreen = 28;  // vTexCoord
// A vec4 brings the sum to 16 + 4 + 16 = 36. All four clip components are carried because the
// pixel stage does the division by w itself.
constexpr int32_t kSeStageValueSoft = 36;    // vPosition

// --- TECH_LINEAR_DEPTH ---------------------------------------------------------------------
// z / w of the clip position (not linearised), packed.

#define SE_DEPTH_VERT_BODY                                                       \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "VARYING highp vec4 position_interp;\n"                                        \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  position_interp = gl_Position;\n"                                           \
  "}\n"
// The division by w happens per fragment: z and w each interpolate correctly across a triangle,
// while a quotient formed per vertex would be bent by perspective-correct interpolation. Clip z =
// 45 with w = 50, for instance, packs 0.9. The shock wave and the soft volume put the unpacked
// number straight into the z of a clip-space point, so a remap such as z x 0.5 + 0.5 added here
// would need its inverse in both.
#define SE_DEPTH_FRAG_BODY                                                       \
  "VARYING highp vec4 position_interp;\n" VITREL_LIT_GLSL_PACK_DEPTH             \
  "void main() {\n"                                                              \
  "  FragColor = pack_depth(position_interp.z / position_interp.w);\n"           \
  "}\n"

// --- TECH_SCREEN_TEXTURE and TECH_SCREEN_SHAKE_EFFECT -----------------------------------------
// Copies; the shake samples at vTexCoord + shakeParam.xy.

#define SE_SCREEN_FRAG_BODY                                                      \
  "uniform sampler2D g_texSampler;\n"                                            \
  "VARYING highp vec2 vTexCoord;\n"                                              \
  "void main() {\n"                                                              \
  "  FragColor = texture2D(g_texSampler, vTexCoord);\n"                          \
  "}\n"
// The offset is in texture units, not pixels: shakeParam.x = 0.01 moves the sample by 1% of the
// width, about 19 texels in a picture 1920 wide. The visible picture shifts the opposite way,
// since each fragment reads from further along. shakeParam.zw is unread, and a zero offset gives
// the plain copy.
#define SE_SHAKE_FRAG_BODY                                                       \
  "uniform sampler2D g_texSampler;\n"                                            \
  "uniform highp vec4 shakeParam;\n"                                             \
  "VARYING highp vec2 vTexCoord;\n"                                              \
  "void main() {\n"                                                              \
  "  FragColor = texture2D(g_texSampler, vTexCoord + shakeParam.xy);\n"          \
  "}\n"

// --- TECH_SHOCK_WAVE_EFFECT ------------------------------------------------------------------
// D = distance of the scene point from the centre point (clip (0, 0, 0.9))
// over 10000. A colour ring (x), a dark ring (y) and an offset ring (z),
// each weighted 1 - attenuation x |D - radius|, clamped: the offset ring
// pushes the picture away from the screen centre, the colour ring mixes in
// the tinted warp and the glitch, the dark ring darkens. The effect is
// computed only where the colour ring has weight, so the picture far from
// the rings is an exact copy. The glitch cell grid divides by its density
// kept away from zero (a density of 0 gives one cell).

#define SE_SHOCK_FRAG_BODY                                                       \
  "uniform sampler2D g_preZTexture;\n"                                           \
  "uniform sampler2D g_colorTexture;\n"                                          \
  "uniform sampler2D g_noiseTexture;\n"                                          \
  "uniform mat4 inv_projection_matrix;\n"                                        \
  "uniform vec4 u_radius;\n"                                                     \
  "uniform vec4 u_color;\n"                                                      \
  "uniform vec4 u_attenuation;\n"                                                \
  "uniform float u_time;\n"                                                      \
  "uniform float glitch_Time;\n"                                                 \
  "uniform float glitch_Value;\n"                                                \
  "uniform vec2 glitch_Density;\n"                                               \
  "uniform float u_offsetIntensity;\n"                                           \
  "uniform float u_darkIntensity;\n"                                             \
  "uniform float u_glitchIntensity;\n"                                           \
  "uniform float u_warpIntensity;\n"                                             \
  "VARYING vec2 vTexCoord;\n" FX_GLSL_UNPACK_DEPTH                               \
  "float se_hash(vec3 n) { return fract(sin(dot(n, vec3(12.9898, 78.233, 151.719))) * 43758.5453); }\n" \
  "float se_ring(float attenuation, float d, float radius) {\n"                  \
  "  return clamp(1.0 - attenuation * abs(d - radius), 0.0, 1.0);\n"             \
  "}\n"                                                                          \
  "void main() {\n"                                                              \
  "  const float s = 10000.0;\n"                                                 \
  "  vec2 uv = vTexCoord;\n"                                                     \
  "  float z = fx_unpack_depth(texture2D(g_preZTexture, uv));\n"                 \
  "  vec4 p4 = inv_projection_matrix * vec4(uv * 2.0 - 1.0, z, 1.0);\n"          \
  "  vec3 p = p4.xyz / p4.w;\n"                                                  \
  "  vec4 c4 = inv_projection_matrix * vec4(0.0, 0.0, 0.90, 1.0);\n"             \
  "  float d = distance(p, c4.xyz / c4.w) / s;\n"                                \
  "  float g = se_ring(u_attenuation.x, d, u_radius.x);\n"                       \
  "  float o = se_ring(u_attenuation.z, d, u_radius.z);\n"                       \
  "  vec2 q = uv + o * u_offsetIntensity * (uv - 0.5);\n"                        \
  "  vec4 base = texture2D(g_colorTexture, q);\n"                                \
  "  vec3 rgb = base.rgb;\n"                                                     \
  "  if (g > 0.0) {\n"                                                           \
  "    vec2 density = mix(vec2(-1.0), vec2(1.0), step(0.0, glitch_Density)) * max(abs(glitch_Density), vec2(1e-6));\n" \
  "    vec2 cell = floor(q * density) / density;\n"                              \
  "    float a = mod(floor(u_time * 10.0), 30.0) / 30.0;\n"                      \
  "    float k0 = texture2D(g_noiseTexture, cell + a * vec2(1.0, 0.5)).r;\n"     \
  "    float k1 = texture2D(g_noiseTexture, cell + a * vec2(-1.0, 0.5)).r;\n"    \
  "    float k2 = texture2D(g_noiseTexture, cell + a * vec2(0.0, -1.0)).r;\n"    \
  "    float n = texture2D(g_noiseTexture, vec2(u_time * glitch_Time)).r;\n"     \
  "    float f = n * n * n * glitch_Value;\n"                                    \
  "    vec3 glitch = vec3(texture2D(g_colorTexture, fract(k0 * f + cell)).r,\n"  \
  "                       texture2D(g_colorTexture, fract(k1 * f + cell)).g,\n"  \
  "                       texture2D(g_colorTexture, fract(k2 * f + cell)).b);\n" \
  "    vec3 cell3 = floor(p / s * 10.0);\n"                                      \
  "    vec3 w = normalize(vec3(se_hash(cell3), se_hash(cell3 + vec3(1.0, 0.0, 0.0)),\n" \
  "                            se_hash(cell3 + vec3(0.0, 1.0, 0.0))) * 2.0 - 1.0);\n" \
  "    float m = p.z / (mix(2.0, 3.0, sin(u_time * 5.0)) * s);\n"                \
  "    vec3 warp = texture2D(g_colorTexture, mix(q, w.xy, m)).rgb;\n"            \
  "    vec3 effect = u_color.rgb * warp * u_warpIntensity + glitch * u_glitchIntensity;\n" \
  "    rgb = mix(rgb, effect, g);\n"                                             \
  "  }\n"                                                                        \
  "  rgb *= 1.0 - clamp((1.0 - u_attenuation.y * abs(d - u_radius.y)) * (1.0 - u_darkIntensity), 0.0, 1.0);\n" \
  "  FragColor = vec4(rgb, base.a);\n"                                           \
  "}\n"

// --- TECH_SOFT_SPRITE -------------------------------------------------------------------------
// Opacity from the world distance between the volume's surface and the
// scene point behind it: clamp(distance / fogDistance.x, 0, 1) ^
// fogDistance.y x fogDistance.z; none where the surface lies behind the
// scene.

#define SE_SOFT_VERT_BODY                                                        \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "VARYING highp vec4 vPosition;\n"                                              \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  vPosition = gl_Position;\n"                                                 \
  "}\n"
// Both points are unprojected at the same screen x and y, so the distance runs along the view ray
// through the fragment. With fogDistance = (200, 2, 0.8), a gap of 50 gives (50 / 200)^2 x 0.8 =
// 0.05, and a gap of 200 or more gives 0.8. The test on ndc.z is needed because length() has no
// sign: without it, a surface hidden by the scene would grow more opaque the deeper it lies.
// fogDistance.x and fogDistance.y have to be above zero, as GLSL leaves pow(0, y) undefined for y
// <= 0.
#define SE_SOFT_FRAG_BODY                                                        \
  "uniform sampler2D g_texSampler;\n"                                            \
  "uniform vec4 g_color;\n"                                                      \
  "uniform mat4 invViewProjectionMatrix;\n"                                      \
  "uniform vec4 fogDistance;\n"                                                  \
  "VARYING vec4 vPosition;\n" FX_GLSL_UNPACK_DEPTH                               \
  "void main() {\n"                                                              \
  "  vec3 ndc = vPosition.xyz / vPosition.w;\n"                                  \
  "  float z = fx_unpack_depth(texture2D(g_texSampler, ndc.xy * 0.5 + 0.5));\n"  \
  "  vec4 ps = invViewProjectionMatrix * vec4(ndc.xy, z, 1.0);\n"                \
  "  vec4 po = invViewProjectionMatrix * vec4(ndc, 1.0);\n"                      \
  "  float l = length(ps.xyz / ps.w - po.xyz / po.w);\n"                         \
  "  float alpha = pow(clamp(l / fogDistance.x, 0.0, 1.0), fogDistance.y) * fogDistance.z;\n" \
  "  if (ndc.z > z) alpha = 0.0;\n"                                              \
  "  FragColor = vec4(g_color.rgb, alpha);\n"                                    \
  "}\n"

// Member lists name the plain uniforms of a shader body; its samplers go into the slot tables
// instead.
constexpr auto kSeShakeMembers = LayOutStd140({UniformVec4("shakeParam")});
// Same order as the declarations in the shader body. By std140 rules the matrix takes bytes 0 to
// 63, the three vec4 start at 64, 80 and 96, and the first three floats at 112, 116 and 120.
// glitch_Density then starts at 128, because a vec2 aligns to 8 bytes, which leaves 4 unused bytes
// at 124; the four intensities start at 136, 140, 144 and 148. Inserting or reordering a scalar
// moves these offsets.
constexpr auto kSeShockMembers = LayOutStd140({
    UniformMat4("inv_projection_matrix"), UniformVec4("u_radius"), UniformVec4("u_color"),
    UniformVec4("u_attenuation"), UniformFloat("u_time"), UniformFloat("glitch_Time"), UniformFloat("glitch_Value"),
    UniformVec2("glitch_Density"), UniformFloat("u_offsetIntensity"), UniformFloat("u_darkIntensity"),
    UniformFloat("u_glitchIntensity"), UniformFloat("u_warpIntensity")
});
// By std140 rules the offsets are 0, 16 and 80. The shader reads only the rgb of g_color, so a
// fade has to go through fogDistance.z, the greatest opacity the volume can reach; changing
// g_color.a does nothing.
constexpr auto kSeSoftMembers = LayOutStd140({
    UniformVec4("g_color"), UniformMat4("invViewProjectionMatrix"), UniformVec4("fogDistance")
});
// Shared by three pixel stages with different contents: a picture for the copy and the shake,
// packed depth for the soft volume. The volume looks the depth up at its own screen position, so
// that texture has to cover the same viewport as the draw.
const GeneratedTextureSlot kSeTexSlots[] = {{"g_texSampler", 0}};
// Where the colour ring has weight, a fragment reads the picture five times (base, three glitch
// channels, warp) and the noise four times; elsewhere it reads just depth and base. The glitch
// snaps q to a cell corner, so with a density of 10 a coordinate of 0.37 becomes 0.3. It then
// shifts red, green and blue by separate noise values, which splits the colours. The noise lookup
// moves in steps: u_time = 1.25 gives floor(12.5) / 30 = 0.4, and the sequence repeats every 3
// units of u_time.
const GeneratedTextureSlot kSeShockSlots[] = {{"g_preZTexture", 0}, {"g_colorTexture", 1}, {"g_noiseTexture", 2}};

// Each body is written once and paired with two preludes, which have to supply ATTRIBUTE, VARYING
// and FragColor, as these are not GLSL words; a body therefore has to stay within what both
// dialects accept. The two stages of a technique carry the same stage value and declare the same
// varyings, since GLSL links them by name and type. The three pixel stages that pack or unpack
// depth take the HIGH preludes, because rounding there would shift the stored or rebuilt position.
RENDERER_VERTEX_STAGE_ROW(kSeDepthVert, "LINEAR_DEPTH_VERT", kSeStageValueDepth, kUntypedPositionAttributes, kMvpMatrixParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, SE_DEPTH_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kSeDepthFrag, "LINEAR_DEPTH_FRAG", kSeStageValueDepth, kGeneratedNoTextures, kGeneratedNoParams, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, SE_DEPTH_FRAG_BODY))
RENDERER_PIXEL_STAGE_ROW(kSeScreenFrag, "SCREEN_TEXTURE_FRAG", kSeStageValueScreen, OwnTextures(kSeTexSlots), kGeneratedNoParams, STAGE_TEXTS(FX_FRAG2, FX_FRAG3, SE_SCREEN_FRAG_BODY))
RENDERER_VERTEX_STAGE_ROW(kSeFullscreenVert, "SHOCK_WAVE_VERT", kSeStageValueScreen, kUntypedPositionAttributes, kGeneratedNoParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, FX_FULLSCREEN_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kSeShakeFrag, "SCREEN_SHAKE_FRAG", kSeStageValueScreen, OwnTextures(kSeTexSlots), kSeShakeMembers, STAGE_TEXTS(FX_FRAG2, FX_FRAG3, SE_SHAKE_FRAG_BODY))
RENDERER_PIXEL_STAGE_ROW(kSeShockFrag, "SHOCK_WAVE_FRAG", kSeStageValueScreen, OwnTextures(kSeShockSlots), kSeShockMembers, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, SE_SHOCK_FRAG_BODY))
RENDERER_VERTEX_STAGE_ROW(kSeSoftVert, "SOFT_SPRITE_VERT", kSeStageValueSoft, kUntypedPositionAttributes, kMvpMatrixParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, SE_SOFT_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kSeSoftFrag, "SOFT_SPRITE_FRAG", kSeStageValueSoft, OwnTextures(kSeTexSlots), kSeSoftMembers, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, SE_SOFT_FRAG_BODY))

}  // namespace

// The pixel stage samples no texture, so -1 stands where the other techniques name a sampler
// preset.
const RendererTechniqueDesc kLinearDepthTechnique = FX_TECHNIQUE("TECH_LINEAR_DEPTH", kSeDepthVert, kSeDepthFrag, -1, -1);
// The vertex stage is shared with other techniques and has to output vTexCoord as a vec2, the one
// varying this copy reads.
const RendererTechniqueDesc kScreenTextureTechnique = FX_TECHNIQUE("TECH_SCREEN_TEXTURE", kScreenTextureVertStage, kSeScreenFrag, kSamplerPresetMipmapRepeat, -1);
// With a repeating sampler, a shaken coordinate past the border wraps: 0.98 + 0.05 = 1.03 reads at
// 0.03, so a strip of the opposite edge shows.
const RendererTechniqueDesc kScreenShakeEffectTechnique = FX_TECHNIQUE("TECH_SCREEN_SHAKE_EFFECT", kSeFullscreenVert, kSeShakeFrag, kSamplerPresetMipmapRepeat, -1);
// All three rings share one distance d: with u_radius.x = 0.5 and u_attenuation.x = 10, a scene
// point 4500 units from the centre has d = 0.45 and weight 1 - 10 x 0.05 = 0.5, and the weight is
// gone at 0.1 from the radius. u_darkIntensity is the brightness left in the middle of the dark
// ring: 0.3 keeps 30%, 1 keeps the picture as it is. It has to stay at 1 or below, since above 1
// both factors turn negative far from the ring and their product darkens there.
const RendererTechniqueDesc kShockWaveEffectTechnique = FX_TECHNIQUE("TECH_SHOCK_WAVE_EFFECT", kSeFullscreenVert, kSeShockFrag, kSamplerPresetMipmapRepeat, -1);
// The output colour is not multiplied by its alpha, so it needs a blend that weights the source by
// source alpha.
const RendererTechniqueDesc kSoftSpriteTechnique = FX_TECHNIQUE("TECH_SOFT_SPRITE", kSeSoftVert, kSeSoftFrag, kSamplerPresetMipmapRepeat, -1);
// clang-format on

}  // namespace vitrel
