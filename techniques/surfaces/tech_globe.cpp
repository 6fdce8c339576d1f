#include "techniques/surfaces/tech_globe.h"

#include "render/system/render_state_presets.h"
#include "techniques/effect_glsl_dialect.h"
#include "techniques/technique_records.h"

namespace vitrel {

// Halo and stars: rasterizer preset 0 with its winding word 0, and
// depth-stencil preset 7 with its depth test off (neither equals a preset,
// so the render manager keeps one custom state of each).
const RasterizerDesc kEarthSkyRasterizer = {2, 0, 1, 0, 0, 0};
const DepthStencilDesc kEarthSkyDepthStencil = {0, 1, 2, StencilFaceDesc(), StencilFaceDesc()};

// clang-format off
namespace {

constexpr int32_t kGeDepthLessEqualWrite = 7;
// Vertex-output records (clip position and point size, 4 bytes a varying
// component).
constexpr int32_t kGeStageValueEarth = 52;       // texcoord0, inNormal, positionW
constexpr int32_t kGeStageValueAtmosphere = 28;  // outTexcoord
constexpr int32_t kGeStageValueStars = 32;       // outTexCoord, outIntensity

// --- TECH_EARTH_TERRAIN ------------------------------------------------------------------------
// The normal is the direction from the globe's centre: g_localMatrix takes
// a position into a frame centred on the globe. position.w is not read.

#define GE_EARTH_VERT_BODY                                                       \
  "ATTRIBUTE(0) highp vec4 position;\n"                                          \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "uniform highp mat4 g_texcoordTransform0;\n"                                   \
  "uniform highp mat4 g_modelMatrix;\n"                                          \
  "uniform highp vec4 g_center;\n"                                               \
  "uniform highp mat4 g_localMatrix;\n"                                          \
  "VARYING highp vec2 texcoord0;\n"                                              \
  "VARYING highp vec3 inNormal;\n"                                               \
  "VARYING highp vec3 positionW;\n"                                              \
  "void main() {\n"                                                              \
  "  highp vec4 p = vec4(position.xyz, 1.0);\n"                                  \
  "  gl_Position = g_mvpMatrix * p;\n"                                           \
  "  texcoord0 = (g_texcoordTransform0 * vec4(texcoord, 0.0, 1.0)).xy;\n"        \
  "  inNormal = normalize((g_localMatrix * p).xyz);\n"                           \
  "  positionW = (g_modelMatrix * p).xyz;\n"                                     \
  "}\n"

// g_lightDir: xyz towards the sun, w the strength s of the day-and-night
// effect (0: the plain day texture). The lit side takes day x (1.4 cos +
// 0.15) up to 1, the night side keeps 0.15 of the day colour; city lights
// grow from 0.1 on the lit side of the terminator (weight (cos' + 0.1)^1.82
// x 10 up to 1, cos' towards the night) and only for s above 0.6 (by
// (s - 0.6) / 0.41, so 0.9756 at s = 1).

#define GE_EARTH_FRAG_BODY                                                       \
  "uniform sampler2D dayTexSampler;\n"                                           \
  "uniform sampler2D nightLightSampler;\n"                                       \
  "uniform vec4 g_material;\n"                                                   \
  "uniform vec4 g_cameraPos;\n"                                                  \
  "uniform vec4 g_lightDir;\n"                                                   \
  "VARYING vec2 texcoord0;\n"                                                    \
  "VARYING vec3 inNormal;\n"                                                     \
  "void main() {\n"                                                              \
  "  vec3 n = normalize(inNormal);\n"                                            \
  "  vec3 l = g_lightDir.xyz;\n"                                                 \
  "  float s = g_lightDir.w;\n"                                                  \
  "  vec3 day = texture2D(dayTexSampler, texcoord0).rgb;\n"                      \
  "  vec3 lit = day * clamp(max(dot(l, n), 0.0) * 1.4 + 0.15, 0.0, 1.0);\n"      \
  "  float weight = clamp(pow(max(dot(-l, n) + 0.1, 0.0), 1.82) * 10.0, 0.0, 1.0);\n" \
  "  vec3 night = texture2D(nightLightSampler, texcoord0).rgb * weight * GE_NIGHT_STRENGTH(s);\n" \
  "  FragColor = vec4(mix(day, lit + night, s), g_material.w);\n"                \
  "}\n"
const char kGeEarthFragText2[] =
    FX_FRAG2_HIGH "#define GE_NIGHT_STRENGTH(s) clamp(((s) - 0.6) / (1.0 - 0.6 + 0.01), 0.0, 1.0)\n"
    GE_EARTH_FRAG_BODY;
const char kGeEarthFragText3[] =
    FX_FRAG3_HIGH "#define GE_NIGHT_STRENGTH(s) clamp(((s) - 0.6) * 2.4390246868133544921875, 0.0, 1.0)\n"
    GE_EARTH_FRAG_BODY;

// --- TECH_EARTH_ATMOSPHERE ---------------------------------------------------------------------
// A flat quad scaled in its plane by g_Radius.x (both axes). Each pixel is
// lit by the cosine between its direction from the quad centre, flipped
// in both axes, and the sun: negative (black once stored) on the side
// away from it, unclamped. The centre itself has no direction: it takes
// the sun's within the quad plane (the lit value), or +x when the sun lies
// along the quad's normal (where every direction gives 0).

#define GE_ATMOSPHERE_VERT_BODY                                                  \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "uniform highp vec4 g_Radius;\n"                                               \
  "VARYING highp vec2 outTexcoord;\n"                                            \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position.xy * g_Radius.x, position.z, 1.0);\n" \
  "  outTexcoord = texcoord;\n"                                                  \
  "}\n"
#define GE_ATMOSPHERE_FRAG_BODY                                                  \
  "uniform sampler2D diffuseSampler;\n"                                          \
  "uniform vec4 g_color;\n"                                                      \
  "uniform vec4 g_lightDir;\n"                                                   \
  "VARYING vec2 outTexcoord;\n"                                                  \
  "void main() {\n"                                                              \
  "  vec4 t = texture2D(diffuseSampler, outTexcoord);\n"                         \
  "  vec2 q = vec2(1.0) - outTexcoord - vec2(0.5);\n"                            \
  "  float len = length(q);\n"                                                   \
  "  vec2 sun = g_lightDir.xy;\n"                                                \
  "  vec2 centre = length(sun) > 0.0 ? normalize(sun) : vec2(1.0, 0.0);\n"       \
  "  vec2 dir = len > 0.0 ? q / len : centre;\n"                                 \
  "  float occlusion = dot(vec3(dir, 0.0), g_lightDir.xyz);\n"                   \
  "  FragColor = vec4(t.rgb * occlusion * 1.4, t.a * 1.2);\n"                    \
  "}\n"

// --- TECH_EARTH_STARS --------------------------------------------------------------------------
// One quad a star, texCoord running -0.5..0.5 across it, the glow exponent
// in position.w. Glow 0.05 (0.3 / r)^exponent tapered to 0 at the quad
// border, plus the background colour, alpha 1. At the exact centre (r = 0)
// the glow is its limit: unbounded for a positive exponent (white once
// clamped), 0.05 for 0, none for a negative one.

#define GE_STARS_VERT_BODY                                                       \
  "ATTRIBUTE(0) highp vec4 position;\n"                                          \
  "ATTRIBUTE(1) highp vec2 texCoord;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "VARYING highp vec2 outTexCoord;\n"                                            \
  "VARYING highp float outIntensity;\n"                                          \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position.xyz, 1.0);\n"                     \
  "  outTexCoord = texCoord;\n"                                                  \
  "  outIntensity = position.w;\n"                                               \
  "}\n"
#define GE_STARS_FRAG_BODY                                                       \
  "uniform vec4 backGroudColor;\n"                                               \
  "VARYING vec2 outTexCoord;\n"                                                  \
  "VARYING float outIntensity;\n"                                                \
  "void main() {\n"                                                              \
  "  float x = outTexCoord.x;\n"                                                 \
  "  float y = outTexCoord.y;\n"                                                 \
  "  float lx = x > 0.0 ? 1.0 - 2.0 * x : 1.0 + 2.0 * x;\n"                      \
  "  float ly = y > 0.0 ? 1.0 - 2.0 * y : 1.0 + 2.0 * y;\n"                      \
  "  float r = length(outTexCoord);\n"                                           \
  "  float at_centre = outIntensity > 0.0 ? 1.0e4 : (outIntensity == 0.0 ? 0.05 : 0.0);\n" \
  "  float glow = r > 0.0 ? 0.05 * pow(0.3 / r, outIntensity) : at_centre;\n"    \
  "  FragColor = vec4(clamp(glow * lx * ly + backGroudColor.rgb, 0.0, 1.0), 1.0);\n" \
  "}\n"

constexpr auto kGeEarthAttributes = AttributesInOrder({
    AttributeVec4("position", kAttributeUsagePosition), kTexcoordRow
});
constexpr auto kGeStarsAttributes = AttributesInOrder({
    AttributeVec4("position", kAttributeUsagePosition), AttributeVec2("texCoord", kAttributeUsageTexcoord)
});
constexpr auto kGeEarthVertMembers = LayOutStd140({
    UniformMat4("g_mvpMatrix"), UniformMat4("g_texcoordTransform0"), UniformMat4("g_modelMatrix"),
    UniformVec4("g_center"), UniformMat4("g_localMatrix")
});
constexpr auto kGeEarthFragMembers = LayOutStd140({
    UniformVec4("g_material"), UniformVec4("g_cameraPos"), UniformVec4("g_lightDir")
});
constexpr auto kGeAtmosphereVertMembers = LayOutStd140({UniformMat4("g_mvpMatrix"), UniformVec4("g_Radius")});
constexpr auto kGeAtmosphereFragMembers = LayOutStd140({UniformVec4("g_color"), UniformVec4("g_lightDir")});
constexpr auto kGeStarsFragMembers = LayOutStd140({UniformVec4("backGroudColor")});
const GeneratedTextureSlot kGeEarthSlots[] = {{"dayTexSampler", 0}, {"nightLightSampler", 1}};
const GeneratedTextureSlot kGeAtmosphereSlots[] = {{"diffuseSampler", 0}};

RENDERER_VERTEX_STAGE_ROW(kGeEarthVert, "EARTH_VERT", kGeStageValueEarth, kGeEarthAttributes, kGeEarthVertMembers, STAGE_TEXTS(FX_VERT2, FX_VERT3, GE_EARTH_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kGeEarthFrag, "EARTH_FRAG", kGeStageValueEarth, OwnTextures(kGeEarthSlots), kGeEarthFragMembers, kGeEarthFragText2, kGeEarthFragText3)
RENDERER_VERTEX_STAGE_ROW(kGeAtmosphereVert, "EARTH_ATMOSPHERE_VERT", kGeStageValueAtmosphere, kPositionTexcoordAttributes, kGeAtmosphereVertMembers, STAGE_TEXTS(FX_VERT2, FX_VERT3, GE_ATMOSPHERE_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kGeAtmosphereFrag, "EARTH_ATMOSPHERE_FRAG", kGeStageValueAtmosphere, OwnTextures(kGeAtmosphereSlots), kGeAtmosphereFragMembers, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, GE_ATMOSPHERE_FRAG_BODY))
RENDERER_VERTEX_STAGE_ROW(kGeStarsVert, "EARTH_STARS_VERT", kGeStageValueStars, kGeStarsAttributes, kMvpMatrixParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, GE_STARS_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kGeStarsFrag, "EARTH_STARS_FRAG", kGeStageValueStars, kGeneratedNoTextures, kGeStarsFragMembers, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, GE_STARS_FRAG_BODY))

}  // namespace

constexpr RendererTechniqueDesc kEarthTerrainTechnique = PresetTechnique("TECH_EARTH_TERRAIN", &kGeEarthVert, &kGeEarthFrag, 0, kSamplerPresetMipmapRepeat, -1, kGeDepthLessEqualWrite, kRasterizerPresetCullBackClockwise);
const RendererTechniqueDesc kEarthAtmosphereTechnique = {"TECH_EARTH_ATMOSPHERE", &kGeAtmosphereVert,
    &kGeAtmosphereFrag, 0, kSamplerPresetMipmapRepeat, nullptr, -1, -1, -1, &kEarthSkyDepthStencil, -1,
    &kEarthSkyRasterizer};
const RendererTechniqueDesc kEarthStarsTechnique = {"TECH_EARTH_STARS", &kGeStarsVert, &kGeStarsFrag, 0, -1,
    nullptr, -1, -1, -1, &kEarthSkyDepthStencil, -1, &kEarthSkyRasterizer};
// clang-format on

}  // namespace vitrel
