/*
 * Builds shader texts and records for three techniques: weighted points drawn as soft quads, a
 * grid raised and coloured by an intensity texture, and terrain coloured by class with lighting or
 * water bands. The first two fit together: the splat stage leaves its falloff in alpha, the grid
 * reads intensity from alpha, and both grow positionBox by a radius, so they line up when given
 * the same box and radius. The terrain technique shares only the texture slot table and the
 * sampler and blend presets with the grid. Each shader body is joined to two dialect prefixes,
 * then named by a stage record together with its attributes and uniform layout, and the technique
 * descriptors at the end pair the stages with render states.
 */
#include "techniques/surfaces/tech_heat_map_terrain.h"

#include "render/shading/technique_ids.h"
#include "render/system/render_state_presets.h"
#include "techniques/effect_glsl_dialect.h"
#include "techniques/technique_records.h"

namespace vitrel {

// clang-format off
namespace {

// Depth-stencil preset index, passed to the terrain technique alone; the heat map leaves that
// field at -1.
constexpr int32_t kHtDepthLessEqualWrite = 7;
// Vertex-output records (clip position and point size, 4 bytes a varying
// component).
constexpr int32_t kHtStageValueSplat = 32;    // vDir, vValue
// 16 bytes of clip position + 4 of point size + 8 for the vec2 = 28. The vertex and pixel records
// of a pair are given the same value, so a varying added to the shader changes this number for
// both.
constexpr int32_t kHtStageValueGrid = 28;     // vTexCoord
// 20 bytes of fixed outputs + 8 for the vec2 + 12 for the vec3 = 40.
constexpr int32_t kHtStageValueTerrain = 40;  // vTexCoord, vPosition

// --- TECH_GRAYPICTURE ------------------------------------------------------------------------
// mPositon = (x, y, corner code, weight). The area box grown by the radius
// fills the target; each corner lies (+-r, +-r) from its point, and vDir
// carries that offset so that its length is the distance from the point.
// The alpha (R - distance) / R x atan(weight / k) / (pi / 2) is 1 x the
// weight's share at the point, 0 at distance R, negative beyond.

#define HT_SPLAT_VERT_BODY                                                       \
  "ATTRIBUTE(0) highp vec4 mPositon;\n"                                          \
  "uniform highp float radius;\n"                                                \
  "uniform highp vec4 positionBox;\n"                                            \
  "VARYING highp vec2 vDir;\n"                                                   \
  "VARYING highp float vValue;\n"                                                \
  "void main() {\n"                                                              \
  "  highp float r = radius;\n"                                                  \
  "  highp vec4 box = vec4(positionBox.xy - r, positionBox.zw + r);\n"           \
  "  highp vec2 m = (box.xy + box.zw) * 0.5;\n"                                  \
  "  highp vec2 s = (box.zw - box.xy) * 0.5;\n"                                  \
  "  highp vec2 p = mPositon.xy - m;\n"                                          \
  "  vec2 dir = vec2(-1.0, -1.0);\n"                                             \
  "  if (mPositon.z == 1.0) {\n"                                                 \
  "    dir = vec2(-1.0, 1.0);\n"                                                 \
  "  } else if (mPositon.z == 2.0) {\n"                                          \
  "    dir = vec2(1.0, -1.0);\n"                                                 \
  "  } else if (mPositon.z == 3.0) {\n"                                          \
  "    dir = vec2(1.0, 1.0);\n"                                                  \
  "  }\n"                                                                        \
  "  gl_Position = vec4((p + dir * r) / s, 0.0, 1.0);\n"                         \
  "  vDir = normalize(dir) * sqrt(2.0 * r * r);\n"                               \
  "  vValue = mPositon.w;\n"                                                     \
  "}\n"
// With grayConfig = (10, 5), a pixel 4 units from a point of weight 5 gets falloff (10 - 4) / 10 =
// 0.6 and weight share atan(1) / (pi / 2) = 0.5, so alpha 0.3. The arctangent keeps the share of
// even a huge weight below about 1. Both components are divisors and must not be 0. Alpha is not
// clamped here, so the effect of the negative values in the quad's corners depends on the target
// format and the blend state.
#define HT_SPLAT_FRAG_BODY                                                       \
  "uniform vec2 grayConfig;\n"                                                   \
  "VARYING vec2 vDir;\n"                                                         \
  "VARYING float vValue;\n"                                                      \
  "void main() {\n"                                                              \
  "  float falloff = (grayConfig.x - length(vDir)) / grayConfig.x;\n"            \
  "  FragColor = vec4(1.0, 0.0, 0.0, falloff * atan(vValue / grayConfig.y) / 1.57079635);\n" \
  "}\n"

// --- TECH_HEATMAP ------------------------------------------------------------------------------
// Vertex n of a C x W grid (params = (height, radius, C, W)); the row is
// found with half a column to spare so that rounding never moves a vertex
// to the neighbouring row. Elevation height x B(t), B the cubic Bezier
// (0, 0), heightBezier.xy, heightBezier.zw, (1, 1) at parameter t.
// Pixel: intensity 0 discarded; colour by the ramp's first stop reaching
// the intensity; alpha from slopeAlpha.

#define HT_GRID_VERT_BODY                                                        \
  "ATTRIBUTE(0) highp float mPositon;\n"                                         \
  "uniform highp sampler2D g_texSampler;\n"                                            \
  "uniform highp vec4 params;\n"                                                 \
  "uniform highp vec4 positionBox;\n"                                            \
  "uniform highp vec4 heightBezier;\n"                                           \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "VARYING highp vec2 vTexCoord;\n"                                              \
  "void main() {\n"                                                              \
  "  highp vec2 cells = params.zw - 1.0;\n"                                      \
  "  highp float row = floor((mPositon + 0.5) / params.z);\n"                    \
  "  highp vec2 at = vec2(mPositon - row * params.z, row);\n"                    \
  "  vTexCoord = at / cells;\n"                                                  \
  "  highp float t = texture2DLod(g_texSampler, vTexCoord, 0.0).a;\n"            \
  "  highp float h = 0.0;\n"                                                     \
  "  if (params.x != 0.0) {\n"                                                   \
  "    highp float u = 1.0 - t;\n"                                               \
  "    h = params.x * (3.0 * heightBezier.y * t * u * u + 3.0 * heightBezier.w * t * t * u + t * t * t);\n" \
  "  }\n"                                                                        \
  "  highp vec4 box = vec4(positionBox.xy - params.y, positionBox.zw + params.y);\n" \
  "  gl_Position = g_mvpMatrix * vec4(box.xy + at * ((box.zw - box.xy) / cells), h, 1.0);\n" \
  "}\n"
// Each gradient entry is a colour with its intensity in w, and the stops must ascend because the
// loop takes the first that reaches t. Between stops at 0.4 and 0.6, t = 0.5 gives an even mix.
// The loop starts at stop 1 and replaces c, so an intensity below stop 0 takes stop 0's plain
// colour, ht_fade being 0 outside its range. The starting blue stays where t lies above every
// stop. Alpha runs linearly: slopeAlpha = (0.2, 1.0) at t = 0.5 gives 0.6, and the end values hold
// outside 0..1.
#define HT_GRID_FRAG_BODY                                                        \
  "uniform sampler2D g_texSampler;\n"                                            \
  "uniform vec4 gradient[8];\n"                                                  \
  "uniform vec2 slopeAlpha;\n"                                                   \
  "VARYING highp vec2 vTexCoord;\n"                                              \
  "float ht_fade(float lo, float hi, float v) { return (v < lo || v > hi) ? 0.0 : (v - lo) / (hi - lo); }\n" \
  "void main() {\n"                                                              \
  "  float t = texture2D(g_texSampler, vTexCoord).a;\n"                          \
  "  if (t == 0.0) discard;\n"                                                   \
  "  vec3 c = mix(vec3(0.0, 0.0, 1.0), gradient[0].rgb, ht_fade(0.0, gradient[0].w, t));\n" \
  "  for (int i = 1; i < 8; ++i) {\n"                                            \
  "    if (gradient[i].w >= t) {\n"                                              \
  "      c = mix(gradient[i - 1].rgb, gradient[i].rgb, ht_fade(gradient[i - 1].w, gradient[i].w, t));\n" \
  "      break;\n"                                                               \
  "    }\n"                                                                      \
  "  }\n"                                                                        \
  "  float alpha = t < 0.0 ? slopeAlpha.x : (t > 1.0 ? slopeAlpha.y : slopeAlpha.x + (slopeAlpha.y - slopeAlpha.x) * t);\n" \
  "  FragColor = vec4(c, alpha);\n"                                              \
  "}\n"

// --- TECH_DEM_LIGHT_DDXY -----------------------------------------------------------------------
// The surface normal from the derivatives of the position (scaled by
// g_posDiffScale.xxy); the palette class is the class texture's red x 255
// to the nearest integer, clamped to 0..15. Water (g_oceanSubKey) by the
// band of its depth (each band's height span kept at least 1e-6, so equal
// heights give a hard step, not an undefined pixel); land lit by the light
// and the fixed ambient. Gamma 0.4545 on a colour kept at 0 or above.
//
// Level 2 reads the palette from a plain array through a loop (a
// fragment-stage uniform array takes only loop or constant indices there).

#define HT_PALETTE2                                                              \
  "uniform vec4 g_colorPalette[16];\n"                                           \
  "vec3 ht_palette(int i) {\n"                                                   \
  "  vec3 c = g_colorPalette[0].rgb;\n"                                          \
  "  for (int k = 1; k < 16; ++k) {\n"                                           \
  "    if (k == i) c = g_colorPalette[k].rgb;\n"                                 \
  "  }\n"                                                                        \
  "  return c;\n"                                                                \
  "}\n"                                                                          \
  "int ht_class(float red) { return int(clamp(floor(red * 255.0 + 0.5), 0.0, 15.0)); }\n"
// A uniform block may be indexed by a computed integer at this level, so no loop is needed; the
// clamp in ht_class keeps that index inside the 16 entries. Both palette variants must offer the
// same ht_palette and ht_class signatures, as one shared body calls them.
#define HT_PALETTE3                                                              \
  "layout(std140) uniform ColorPaletteBlock {\n"                                 \
  "  vec4 g_colorPalette[16];\n"                                                 \
  "} _366;\n"                                                                    \
  "vec3 ht_palette(int i) { return _366.g_colorPalette[i].rgb; }\n"              \
  "int ht_class(float red) { return int(clamp(round(red * 255.0), 0.0, 15.0)); }\n"
// The derivatives and the texture read come before the water branch, since they are undefined
// under control flow that differs between pixels. On land, -n is blended with straight up by a
// weight running along vTexCoord.y; opposite vectors can cancel, hence the second length test
// before normalize. g_normalScale 0 gives flat shading. The ambient term is a nine-term
// spherical-harmonic sum, about 0.396 for a normal pointing straight up and negative for some
// others, so the colour is clamped at 0 before pow. g_lightIntensity holds the direct factor, the
// ambient factor and the angle in radians that turns the ambient lookup about z.
#define HT_TERRAIN_FRAG_BODY                                                     \
  "uniform sampler2D g_texSampler;\n"                                            \
  "uniform vec4 g_lightDir;\n"                                                   \
  "uniform vec4 g_lightIntensity;\n"                                             \
  "uniform float g_normalScale;\n"                                               \
  "uniform int g_oceanSubKey;\n"                                                 \
  "uniform vec4 g_oceanColor0;\n"                                                \
  "uniform vec4 g_oceanColor1;\n"                                                \
  "uniform vec4 g_oceanColor2;\n"                                                \
  "uniform vec4 g_oceanColor3;\n"                                                \
  "uniform vec4 g_oceanAtitude;\n"                                               \
  "uniform vec4 g_posDiffScale;\n"                                               \
  "VARYING vec2 vTexCoord;\n"                                                    \
  "VARYING vec3 vPosition;\n"                                                    \
  "float ht_band(float z, float from, float to) {\n"                             \
  "  return clamp(abs(z - from) / max(abs(to - from), 1e-6), 0.0, 1.0);\n"       \
  "}\n"                                                                          \
  "float ht_ambient(vec3 r) {\n"                                                 \
  "  return 0.282095 * -1.44119819 + 0.488603 * r.y * -0.45205417 + 0.488603 * r.z * 2.65969994 +\n" \
  "         0.488603 * r.x * 0.30191855 + 1.092548 * r.x * r.y * 0.00658159 +\n" \
  "         1.092548 * r.y * r.z * 0.33198596 + (0.946176 * r.z * r.z - 0.315392) * -0.78831863 +\n" \
  "         1.092548 * r.x * r.z * -0.18915172 + 0.546274 * (r.x * r.x - r.y * r.y) * 0.03142224;\n" \
  "}\n"                                                                          \
  "void main() {\n"                                                              \
  "  vec3 k = vec3(g_posDiffScale.x, g_posDiffScale.x, g_posDiffScale.y);\n"     \
  "  vec3 n = cross(dFdx(vPosition) * k, dFdy(vPosition) * k);\n"                \
  "  n = length(n) < 1e-6 ? vec3(0.0, 0.0, -1.0) : normalize(n);\n"              \
  "  int i = ht_class(texture2D(g_texSampler, vTexCoord).r);\n"                  \
  "  vec3 c;\n"                                                                  \
  "  if (i == g_oceanSubKey) {\n"                                                \
  "    float z = vPosition.z;\n"                                                 \
  "    vec4 a = g_oceanAtitude;\n"                                               \
  "    if (z <= a.y) {\n"                                                        \
  "      c = mix(g_oceanColor0.rgb, g_oceanColor1.rgb, ht_band(z, a.x, a.y));\n" \
  "    } else if (z <= a.z) {\n"                                                 \
  "      c = mix(g_oceanColor1.rgb, g_oceanColor2.rgb, ht_band(z, a.y, a.z));\n" \
  "    } else {\n"                                                               \
  "      c = mix(g_oceanColor2.rgb, g_oceanColor3.rgb, ht_band(z, a.z, a.w));\n" \
  "    }\n"                                                                      \
  "  } else {\n"                                                                 \
  "    float w = clamp(mix(g_posDiffScale.z, g_posDiffScale.w, vTexCoord.y), 0.0, 1.0);\n" \
  "    vec3 surface = mix(vec3(0.0, 0.0, 1.0), -n, w);\n"                        \
  "    if (length(surface) < 1e-6) surface = vec3(0.0, 0.0, 1.0);\n"             \
  "    surface = normalize(surface * vec3(1.0, -1.0, 1.0));\n"                   \
  "    vec3 lit = mix(vec3(0.0, 0.0, 1.0), surface, g_normalScale);\n"           \
  "    float direct = max(dot(lit, g_lightDir.xyz), 0.0);\n"                     \
  "    float th = g_lightIntensity.z;\n"                                         \
  "    vec3 r = vec3(lit.x * cos(th) - lit.y * sin(th), lit.x * sin(th) + lit.y * cos(th), lit.z);\n" \
  "    c = (direct * g_lightIntensity.x + ht_ambient(r) * g_lightIntensity.y) * ht_palette(i);\n" \
  "  }\n"                                                                        \
  "  FragColor = vec4(pow(max(c, 0.0), vec3(0.4545)), 1.0);\n"                   \
  "}\n"
// Joined by hand because an #extension line must precede all ordinary shader code, so it sits
// between the version prefix and the precision and macro definitions. GLSL ES 1.00 has dFdx and
// dFdy only through this extension, and "require" makes compilation fail where it is absent. The
// palette comes before the body, which calls its functions.
const char kHtTerrainFragText2[] =
    FX_ES2 "#extension GL_OES_standard_derivatives : require\n" FX_HIGHP2 FX_FRAG_DEFS2 HT_PALETTE2
    HT_TERRAIN_FRAG_BODY;
// Derivatives are built into GLSL ES 3.00, so the ordinary prefix is enough and only the palette
// part differs.
const char kHtTerrainFragText3[] = FX_FRAG3_HIGH HT_PALETTE3 HT_TERRAIN_FRAG_BODY;

// The four corners of a quad repeat the same x, y and weight and differ only in z. For code 2 the
// direction is (1, -1), so the corner lies at (x + r, y - r). The shader compares codes for exact
// equality, and any value other than 1, 2 or 3 becomes corner (-1, -1).
constexpr auto kHtSplatAttributes = AttributesInOrder({AttributeVec4("mPositon", kAttributeUsagePosition)});
// The vertex carries nothing but its index. With C = 4 and W = 3, index 6 gives row floor(6.5 / 4)
// = 1 and column 2, so vTexCoord = (2/3, 1/2). C and W must both be at least 2, because the shader
// divides by C - 1 and W - 1.
constexpr auto kHtGridAttributes = AttributesInOrder({AttributeFloat("mPositon", kAttributeUsagePosition)});
// No normal is supplied: the pixel stage derives one from the interpolated position.
constexpr auto kHtTerrainAttributes = AttributesInOrder({kPositionRow, AttributeVec2("uv", kAttributeUsageTexcoord)});
// std140 aligns a vec4 to 16 bytes, so positionBox starts at byte 16, after 12 bytes of padding.
// It holds the minimum corner in xy and the maximum in zw. For a box 0..100 and radius 10, the
// centre is 50 and the half size 60, so a point at x = 100 has its right-hand corners at (50 + 10)
// / 60 = 1, just inside the target.
constexpr auto kHtSplatVertMembers = LayOutStd140({UniformFloat("radius"), UniformVec4("positionBox")});
// grayConfig.x is the fade radius, set apart from the vertex stage's radius. If it is the larger,
// the quad's edges cut the splat off before it has faded to 0.
constexpr auto kHtSplatFragMembers = LayOutStd140({UniformVec2("grayConfig")});
// Only y and w of heightBezier are read, because the intensity serves directly as the curve
// parameter. With height 10, y = 0 and w = 1, t = 0.5 gives 10 x (0.375 + 0.125) = 5. A height of
// 0 keeps the grid flat.
constexpr auto kHtGridVertMembers = LayOutStd140({
    UniformVec4("params"), UniformVec4("positionBox"), UniformVec4("heightBezier"), UniformMat4("g_mvpMatrix")
});
// The count 8 must agree with the array size and the loop bound in the shader. The array fills 128
// bytes, so slopeAlpha follows at byte 128.
constexpr auto kHtGridFragMembers = LayOutStd140({UniformVec4("gradient", 8), UniformVec2("slopeAlpha")});
// "_366" must match the block's instance name in the level 3 palette text. Classes are clamped to
// 0..15, so a g_oceanSubKey outside that range turns no pixel into water. g_oceanAtitude must
// ascend from x to w: for (-4, -3, -2, 0), z = -2.5 falls in the second band and mixes
// g_oceanColor1 and g_oceanColor2 evenly.
constexpr auto kHtTerrainFragMembers = LayOutStd140({
    UniformBlockRef("ColorPaletteBlock", &renderer_tech::ColorPaletteBlock, "_366"), UniformVec4("g_lightDir"),
    UniformVec4("g_lightIntensity"), UniformFloat("g_normalScale"), UniformInt("g_oceanSubKey"),
    UniformVec4("g_oceanColor0"), UniformVec4("g_oceanColor1"), UniformVec4("g_oceanColor2"),
    UniformVec4("g_oceanColor3"), UniformVec4("g_oceanAtitude"), UniformVec4("g_posDiffScale")
});
// Shared by three stages: the grid's vertex and pixel stages, which must see the same intensity
// for height and colour, and the terrain's pixel stage, where the texture holds classes.
const GeneratedTextureSlot kHtTexSlots[] = {{"g_texSampler", 0}};

// The grid's vertex stage below is written out field by field because it samples a texture, for
// which the vertex row macro takes no argument.
RENDERER_VERTEX_STAGE_ROW(kHtSplatVert, "GRAYPICTURE_VERT", kHtStageValueSplat, kHtSplatAttributes, kHtSplatVertMembers, STAGE_TEXTS(FX_VERT2, FX_VERT3, HT_SPLAT_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kHtSplatFrag, "GRAYPICTURE_FRAG", kHtStageValueSplat, kGeneratedNoTextures, kHtSplatFragMembers, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, HT_SPLAT_FRAG_BODY))
constexpr GeneratedStageDesc kHtGridVert = {"RENDERER_" "HEATMAP_VERT", "HEATMAP_VERT", kHtStageValueGrid, kHtGridAttributes, RecordCount(kHtGridAttributes), OwnTextures(kHtTexSlots), kGeneratedNoTextures, kHtGridVertMembers,
    kGeneratedNoParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, HT_GRID_VERT_BODY)};
// The terrain's pixel row takes two finished texts in place of STAGE_TEXTS, which puts one common
// body behind both prefixes and so cannot carry two palettes.
RENDERER_PIXEL_STAGE_ROW(kHtGridFrag, "HEATMAP_FRAG", kHtStageValueGrid, OwnTextures(kHtTexSlots), kHtGridFragMembers, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, HT_GRID_FRAG_BODY))
RENDERER_VERTEX_STAGE_ROW(kHtTerrainVert, "DEM_DDXY_VERT", kHtStageValueTerrain, kHtTerrainAttributes, kMvpMatrixParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, FX_SPRITE_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kHtTerrainFrag, "DEM_DDXY_FRAG", kHtStageValueTerrain, OwnTextures(kHtTexSlots), kHtTerrainFragMembers, kHtTerrainFragText2, kHtTerrainFragText3)

}  // namespace

// Blending lets overlapping splats combine instead of the last one replacing the rest. Where the
// result feeds TECH_HEATMAP, this pass has to be drawn first.
const RendererTechniqueDesc kGrayPictureTechnique = FX_TECHNIQUE("TECH_GRAYPICTURE", kHtSplatVert, kHtSplatFrag, -1, kBlendPresetAlpha);
// The sampler preset appears twice, for the pixel stage and for the vertex stage, as both read the
// intensity texture. The -1 and null entries after the blend preset select no depth-stencil or
// rasterizer state.
const RendererTechniqueDesc kHeatMapTechnique = {
    "TECH_HEATMAP", &kHtGridVert, &kHtGridFrag, 0, kSamplerPresetMipmapRepeat, nullptr, kSamplerPresetMipmapRepeat,
    kBlendPresetAlpha, -1, nullptr, -1, nullptr};
// The pixel stage always writes alpha 1, so the alpha blend preset gets no partial coverage from
// this shader.
constexpr RendererTechniqueDesc kDemLightDdxyTechnique = PresetTechnique("TECH_DEM_LIGHT_DDXY", &kHtTerrainVert, &kHtTerrainFrag, 0, kSamplerPresetMipmapRepeat, kBlendPresetAlpha, kHtDepthLessEqualWrite, kRasterizerPresetCullBackClockwise);
// clang-format on

}  // namespace vitrel
