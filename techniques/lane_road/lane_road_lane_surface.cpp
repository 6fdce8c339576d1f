// Lane surfaces: the simple lane (14-entry palette, texture coordinate
// shrunk toward the lane's centre line) as the lit group
// TECH_LR_SIMPLE_SINGLE_LIGHT and unlit TECH_LR_SIMPLE_SINGLE; and the full
// lane, which adds per-vertex alphas animated from an old to a new state,
// overpass alpha, a distance fade (gradientDis, clip w), a blend or
// green-belt tint toward gradientColor, a screen band ("stream") and a fade
// toward a colour away from an anchor, as the lit group TECH_LR_SINGLE_LIGHT
// and unlit TECH_LR_SINGLE.
#include "techniques/lane_road/lane_road_glsl.h"
#include "techniques/lane_road/lane_road_lit_passes.h"
#include "techniques/lane_road/lane_road_techniques.h"

namespace vitrel {

// clang-format off
namespace {

// The lit and unlit stages of one lane kind carry the same tag: this one goes to the four records
// of LR_LIT_STAGES and the two of LR_UNLIT_STAGES for the simple lane. It therefore separates lane
// kinds, not passes or lighting.
constexpr int32_t kLrSimpleLaneTag = 48;
// The full lane's counterpart, likewise passed to six stage records, so a change here reaches its
// lit and unlit groups together.
constexpr int32_t kLrLaneTag = 76;

// --- shared bodies: P is the uniform prefix ("m_" lit, "" unlit), MVP the
// projection of a model point, DIV the depth-shift divisor ---

// The shrunk lane coordinate of texture coordinate tc.
#define LR_LANE_SHRINK(P)                                                         \
  "vec2 lr_lane_shrink(vec2 tc) {\n"                                              \
  "  return 0.5 + (tc - 0.5) * (1.0 - vec2(" P "g_shrink_x, " P "g_shrink_y) * 0.015625);\n" \
  "}\n"

// The array length 14 is repeated in the member tables below, so all of them must change together,
// and the index from lr_lane_palette_index has to stay within 0 to 13. The shrink helper comes
// last because it reads the two shrink uniforms. Its factor 0.015625 is 1/64: a g_shrink_x of 16
// scales by 0.75 and moves coordinate 1.0 to 0.875, 0 changes nothing, and 64 collapses the
// coordinate onto 0.5.
#define LR_SIMPLE_LANE_VERT_UNIFORMS(P)                                           \
  "uniform highp vec4 " P "g_vectorModelcolors[14];\n"                            \
  "uniform highp float " P "g_vectorModelFlags[14];\n"                            \
  "uniform highp vec4 " P "shiftParam;\n"                                         \
  "uniform highp float " P "g_shrink_x;\n"                                        \
  "uniform highp float " P "g_shrink_y;\n"                                        \
  "VARYING highp vec4 vColor;\n"                                                  \
  "VARYING highp vec4 vTexcoord;\n"                                               \
  LR_GLSL_LANE_PALETTE_INDEX LR_LANE_SHRINK(P)

#define LR_SIMPLE_LANE_FRAG_BODY(P)                                               \
  "uniform sampler2D " P "g_texSampler;\n"                                        \
  "uniform highp float " P "g_gradientAlpha;\n"                                   \
  "VARYING highp vec4 vColor;\n"                                                  \
  "VARYING highp vec4 vTexcoord;\n"                                               \
  "vec4 lr_simple_lane_color() {\n"                                               \
  "  vec4 t = texture2D(" P "g_texSampler, vTexcoord.xy);\n"                      \
  "  return vec4(vColor.a * vColor.rgb + (1.0 - vColor.a) * t.rgb, t.a * " P "g_gradientAlpha * vTexcoord.z);\n" \
  "}\n"

// vTexcoord.z carries the animated alpha here, not the flag, which is multiplied into vOverpass
// instead. lr_lane_vertex below moves both alphas from old to new by g_gradientRatio: old 0.2, new
// 1.0 and ratio 0.25 give 0.4. The depth shift replaces only z, scaled by c.w so that the
// perspective divide yields the shifted point's depth while the screen position stays put. The
// flag test follows the shift, so a flag near 0 ends with z equal to w, the far plane, whatever
// the shift did.
#define LR_LANE_VERT_UNIFORMS(P)                                                  \
  "uniform highp vec4 " P "g_vectorModelcolors[14];\n"                            \
  "uniform highp float " P "g_vectorModelFlags[14];\n"                            \
  "uniform highp vec4 " P "shiftParam;\n"                                         \
  "uniform highp float " P "g_gradientRatio;\n"                                   \
  "uniform highp float " P "g_shrink_x;\n"                                        \
  "uniform highp float " P "g_shrink_y;\n"                                        \
  "uniform highp vec4 " P "anchorPos;\n"                                          \
  "uniform highp vec4 " P "lookDir;\n"                                            \
  "uniform highp vec2 " P "fadeAwayInfo;\n"                                       \
  "uniform highp float " P "fadeAwayColorEnable;\n"                               \
  "VARYING highp vec4 vColor;\n"                                                  \
  "VARYING highp vec4 vTexcoord;\n"                                               \
  "VARYING highp vec4 vClip;\n"                                                   \
  "VARYING highp float vOverpass;\n"                                              \
  "VARYING highp float vFade;\n"                                                  \
  LR_GLSL_LANE_PALETTE_INDEX LR_LANE_SHRINK(P)

// The full lane's vertex outputs for model point p with the attributes'
// alphas; returns the clip position.
#define LR_LANE_VERT_FUNCTION(P, MVP, DIV)                                        \
  "vec4 lr_lane_vertex(vec3 p, vec3 tc, float a, float over, float old_a, float old_over) {\n" \
  "  int index = lr_lane_palette_index(tc.z);\n"                                  \
  "  float flag = " P "g_vectorModelFlags[index];\n"                              \
  "  vec4 c = " MVP "(p);\n"                                                      \
  "  if (abs(" P "shiftParam.w) > 0.01) {\n"                                      \
  "    vec3 s = " P "shiftParam.xyz - p;\n"                                       \
  "    s *= " P "shiftParam.w / " DIV ";\n"                                       \
  "    vec4 q = " MVP "(p - s);\n"                                                \
  "    c.z = q.z / q.w * c.w;\n"                                                  \
  "  }\n"                                                                         \
  "  if (abs(flag) < 0.01) c.z = c.w;\n"                                          \
  "  float r = " P "g_gradientRatio;\n"                                           \
  "  vColor = " P "g_vectorModelcolors[index];\n"                                 \
  "  vClip = c;\n"                                                                \
  "  vTexcoord = vec4(lr_lane_shrink(tc.xy), old_a + (a - old_a) * r, c.w);\n"    \
  "  vOverpass = (old_over + (over - old_over) * r) * flag;\n"                    \
  "  vFade = 0.0;\n"                                                              \
  "  if (" P "fadeAwayColorEnable > 0.5) {\n"                                     \
  "    vFade = lr_fade_away(p, " P "anchorPos, " P "lookDir, " P "fadeAwayInfo);\n" \
  "  }\n"                                                                         \
  "  return c;\n"                                                                 \
  "}\n"

// lr_lane_tint weighs by the animated alpha o: with o 0.25, colour 0.8 and gradient 0.5, the plain
// blend gives 0.2 + 0.375 = 0.575, while the green-belt case multiplies the colour in and gives
// 0.2 + 0.3 = 0.5. lr_lane_alpha does not read o, so that animation changes the tint and not the
// opacity. Opacity follows vOverpass, which already contains the palette flag, and the fade
// between the two g_gradientDis distances. The helper texts come first because GLSL needs a
// function declared before its use.
#define LR_LANE_FRAG_UNIFORMS(P)                                                  \
  "uniform sampler2D " P "g_texSampler;\n"                                        \
  "uniform highp float " P "g_gradientAlpha;\n"                                   \
  "uniform highp vec2 " P "g_gradientDis;\n"                                      \
  "uniform highp vec4 " P "g_gradientColor;\n"                                    \
  "uniform highp float " P "isGreenBelt;\n"                                       \
  "uniform highp vec4 " P "g_color1;\n"                                           \
  "uniform highp vec4 " P "g_color2;\n"                                           \
  "uniform highp vec4 " P "fadeAwayColor;\n"                                      \
  "VARYING highp vec4 vColor;\n"                                                  \
  "VARYING highp vec4 vTexcoord;\n"                                               \
  "VARYING highp vec4 vClip;\n"                                                   \
  "VARYING highp float vOverpass;\n"                                              \
  "VARYING highp float vFade;\n"                                                  \
  LR_GLSL_SMOOTHSTEP LR_GLSL_STREAM_BAND                                          \
  /* The palette colour over the texel, then the tint toward gradientColor */     \
  /* where the interpolated alpha o is low. */                                    \
  "vec3 lr_lane_tint(vec3 rgb) {\n"                                               \
  "  float o = vTexcoord.z;\n"                                                    \
  "  vec3 g = " P "g_gradientColor.rgb;\n"                                        \
  "  if (" P "isGreenBelt > 0.5) return o * rgb + g * rgb * (1.0 - o);\n"         \
  "  return o * rgb + (1.0 - o) * g;\n"                                           \
  "}\n"                                                                           \
  "float lr_lane_alpha(vec4 t) {\n"                                               \
  "  return t.a * " P "g_gradientAlpha * vOverpass *\n"                           \
  "         (1.0 - lr_smoothstep(" P "g_gradientDis.x, " P "g_gradientDis.y, vTexcoord.w));\n" \
  "}\n"

// --- simple lane, lit ------------------------------------------------------------------

#define LR_SIMPLE_LANE_LIT_VERT_MATERIAL                                          \
  "ATTRIBUTE(1) highp vec3 m_texcoord;\n"                                         \
  "ATTRIBUTE(2) highp vec3 m_normal;\n"                                           \
  LR_SIMPLE_LANE_VERT_UNIFORMS("m_")                                              \
  "void m_vertex_main() {\n"                                                      \
  "  int index = lr_lane_palette_index(m_texcoord.z);\n"                          \
  "  float flag = m_g_vectorModelFlags[index];\n"                                 \
  "  mat4 mvp = projection_matrix * modelview;\n"                                 \
  "  clip = mvp * vertex;\n"                                                      \
  "  if (abs(m_shiftParam.w) > 0.01) {\n"                                         \
  "    vec3 s = m_shiftParam.xyz - vertex.xyz;\n"                                 \
  "    s *= m_shiftParam.w / s.z;\n"                                              \
  "    clip = lr_depth_from(clip, mvp, vertex.xyz - s);\n"                        \
  "  }\n"                                                                         \
  "  if (abs(flag) < 0.01) clip.z = clip.w;\n"                                    \
  "  vColor = m_g_vectorModelcolors[index];\n"                                    \
  "  vTexcoord = vec4(lr_lane_shrink(m_texcoord.xy), flag, clip.w);\n"            \
  "  normal = m_normal;\n"                                                        \
  "}\n"
// The mixed colour becomes the albedo, so lighting acts on palette and texel together. This
// material discards nothing, unlike the full lane's, which drops fragments with alpha below 0.01.
#define LR_SIMPLE_LANE_LIT_FRAG_MATERIAL                                          \
  LR_SIMPLE_LANE_FRAG_BODY("m_")                                                  \
  "void m_fragment_main() {\n"                                                    \
  "  vec4 c = lr_simple_lane_color();\n"                                          \
  "  albedo = c.rgb;\n"                                                           \
  "  alpha = c.a;\n"                                                              \
  "}\n"

// One vertex material serves both the light pass and the pre-pass, so the two apply the same depth
// shift and flag test to a vertex. Its divisor is s.z before scaling, which makes the shift
// exactly m_shiftParam.w in z: with m_shiftParam (0, 0, 100, 2) and a vertex at z 10, s.z goes
// from 90 to 2 and the depth is taken at z 8.
LR_LIT_TEXTS(kLrSimpleLane, LR_SIMPLE_LANE_LIT_VERT_MATERIAL, LR_SIMPLE_LANE_LIT_FRAG_MATERIAL)

constexpr auto kLrSimpleLaneLitAttributes = AttributesInOrder({
    AttributeVec3("vertex_attrib"), AttributeVec3("m_texcoord"), AttributeVec3("m_normal")
});
// Under std140 each element of a float array takes 16 bytes, so the fourteen flags fill 224 bytes
// and not 56. The palette starts at 0, the flags at 224, m_shiftParam at 448 and the two shrink
// factors at 464 and 468. Code that fills this block must keep the 16-byte step between flags.
constexpr auto kLrSimpleLaneLitVertMembers = LayOutStd140({
    UniformVec4("m_g_vectorModelcolors", 14), UniformFloat("m_g_vectorModelFlags", 14), UniformVec4("m_shiftParam"),
    UniformFloat("m_g_shrink_x"), UniformFloat("m_g_shrink_y")
});
// The sampler the pixel text also declares is not a block member; it is bound through
// kLrLitMaterialTextures.
constexpr auto kLrSimpleLaneLitFragMembers = LayOutStd140({UniformFloat("m_g_gradientAlpha")});
// The labels name the instances of the shared blocks within this one stage's text. They differ
// from stage to stage, so each lit vertex stage has its own table although the rows are the same.
constexpr auto kLrSimpleLaneLitVertPsPipeline = LayOutStd140({LR_LIT_VERT_PS_PIPELINE("_137", "_417", "_20")});
// The pre-pass vertex stage refers to the depth map block where the light pass refers to spherical
// harmonics, so the two tables cannot stand in for each other.
constexpr auto kLrSimpleLaneLitVertPrezPipeline = LayOutStd140({LR_LIT_VERT_DEPTH_PIPELINE("_68", "_245", "_18")});
// Only the light pass needs a pixel table here; the pre-pass pixel stage uses
// kLrLitFragPrezPipeline, whose labels are the same for every material.
constexpr auto kLrSimpleLaneLitFragPsPipeline = LayOutStd140({LR_LIT_FRAG_PS_PIPELINE("_439", "_444", "_222", "_258")});

// The attribute count 3 is written by hand and must equal the length of
// kLrSimpleLaneLitAttributes, whose order also has to follow the ATTRIBUTE locations in the text,
// with vertex_attrib first. The same base name serves vertex and pixel stages because the macro
// appends _VERT_L_ or _FRAG_L_ and the pass. The lit records hold a level-3 text only; their
// level-2 slot is null.
LR_LIT_STAGES(kLrSimpleLaneLit, "LR_SIMPLE_SINGLE_LIGHT", "LR_SIMPLE_SINGLE_LIGHT", kLrSimpleLaneTag,
              kLrSimpleLaneLitAttributes, 3, kLrSimpleLaneLitVertMembers, kLrSimpleLaneLitFragMembers,
              kLrSimpleLaneLitVertPsPipeline, kLrSimpleLaneLitVertPrezPipeline, kLrSimpleLaneLitFragPsPipeline,
              kLrSimpleLaneLitVertPsText, kLrSimpleLaneLitVertPrezText, kLrSimpleLaneLitFragPsText)

// --- TECH_LR_SIMPLE_SINGLE --------------------------------------------------------------
// The hiding comes before the depth shift here, so an active shift
// rewrites the depth of a hidden vertex (alpha still hides it).

#define LR_SIMPLE_LANE_VERT_BODY                                                  \
  "ATTRIBUTE(0) highp vec3 position;\n"                                           \
  "ATTRIBUTE(1) highp vec3 texcoord;\n"                                           \
  "uniform highp mat4 g_mvpMatrix;\n"                                             \
  LR_SIMPLE_LANE_VERT_UNIFORMS("") LR_GLSL_DEPTH_FROM                             \
  "void main() {\n"                                                               \
  "  int index = lr_lane_palette_index(texcoord.z);\n"                            \
  "  float flag = g_vectorModelFlags[index];\n"                                   \
  "  vec4 clip = g_mvpMatrix * vec4(position, 1.0);\n"                            \
  "  if (abs(flag) < 0.01) clip.z = clip.w;\n"                                    \
  "  if (abs(shiftParam.w) > 0.01) {\n"                                           \
  "    vec3 s = (shiftParam.xyz - position) * (shiftParam.w / shiftParam.z);\n"   \
  "    clip = lr_depth_from(clip, g_mvpMatrix, position - s);\n"                  \
  "  }\n"                                                                         \
  "  gl_Position = clip;\n"                                                       \
  "  vColor = g_vectorModelcolors[index];\n"                                      \
  "  vTexcoord = vec4(lr_lane_shrink(texcoord.xy), flag, clip.w);\n"              \
  "}\n"
#define LR_SIMPLE_LANE_FRAG_MAIN                                                  \
  LR_SIMPLE_LANE_FRAG_BODY("")                                                    \
  "void main() { FragColor = lr_simple_lane_color(); }\n"

constexpr auto kLrPositionTexcoord3Attributes = AttributesInOrder({
    AttributeVec3("position"), AttributeVec3("texcoord")
});
// The unlit stage reads no pipeline block, so the matrix is a member of its own block. Its 64
// bytes push everything else back compared with the lit table: palette at 64, flags at 288,
// shiftParam at 512, shrink factors at 528 and 532. Offsets of the lit block must not be reused
// here.
constexpr auto kLrSimpleLaneVertMembers = LayOutStd140({
    UniformMat4("g_mvpMatrix"), UniformVec4("g_vectorModelcolors", 14), UniformFloat("g_vectorModelFlags", 14),
    UniformVec4("shiftParam"), UniformFloat("g_shrink_x"), UniformFloat("g_shrink_y")
});
// The same single member as in the lit table but without the m_ prefix, matching the empty prefix
// given to LR_SIMPLE_LANE_FRAG_BODY.
constexpr auto kLrSimpleLaneFragMembers = LayOutStd140({UniformFloat("g_gradientAlpha")});
// Each body is expanded into a level-2 and a level-3 text, so it has to be valid in both dialects.
// The shift divides by shiftParam.z and not by s.z as the lit text does; the two agree only for
// vertices at z 0. With shiftParam (0, 0, 100, 2) and a vertex at z 10, the offset is 90 * 0.02 =
// 1.8 here against 2 in the lit stage.
LR_UNLIT_STAGES(kLrSimpleLane, "LR_SIMPLE_SINGLE_VERT", "LR_SIMPLE_SINGLE_FRAG", kLrSimpleLaneTag,
                kLrPositionTexcoord3Attributes, kLrSimpleLaneVertMembers, kLrTextures,
                kLrSimpleLaneFragMembers, LR_SIMPLE_LANE_VERT_BODY, LR_SIMPLE_LANE_FRAG_MAIN)

// --- full lane, lit ------------------------------------------------------------------------

#define LR_LANE_LIT_MVP "lr_lit_project"
#define LR_LANE_LIT_VERT_MATERIAL                                                 \
  "ATTRIBUTE(1) highp vec3 m_texcoord;\n"                                         \
  "ATTRIBUTE(2) highp float m_alpha;\n"                                           \
  "ATTRIBUTE(3) highp float m_overpassAlpha;\n"                                   \
  "ATTRIBUTE(4) highp vec3 m_normal;\n"                                           \
  "ATTRIBUTE(5) highp float m_oldAlpha;\n"                                        \
  "ATTRIBUTE(6) highp float m_oldOverpassAlpha;\n"                                \
  LR_LANE_VERT_UNIFORMS("m_")                                                     \
  "vec4 lr_lit_project(vec3 p) { return projection_matrix * (modelview * vec4(p, 1.0)); }\n" \
  LR_LANE_VERT_FUNCTION("m_", LR_LANE_LIT_MVP, "s.z")                             \
  "void m_vertex_main() {\n"                                                      \
  "  clip = lr_lane_vertex(vertex.xyz, m_texcoord, m_alpha, m_overpassAlpha, m_oldAlpha, m_oldOverpassAlpha);\n" \
  "  normal = m_normal;\n"                                                        \
  "}\n"
#define LR_LANE_LIT_FRAG_MATERIAL                                                 \
  "uniform highp vec4 m_g_streamPragm;\n"                                         \
  LR_LANE_FRAG_UNIFORMS("m_")                                                     \
  "void m_fragment_main() {\n"                                                    \
  "  vec4 t = texture2D(m_g_texSampler, vTexcoord.xy);\n"                         \
  "  vec3 rgb = vColor.a * vColor.rgb + (1.0 - vColor.a) * t.rgb;\n"              \
  "  if (m_g_gradientColor.a > 0.5) rgb = lr_lane_tint(rgb);\n"                   \
  "  alpha = lr_lane_alpha(t);\n"                                                 \
  "  if (alpha < 0.01) discard;\n"                                                \
  "  vec4 s = m_g_streamPragm;\n"                                                 \
  "  vec4 band = lr_stream_band(vClip.y / vClip.w * 0.5 + 0.5, s.x, s.y, s.z, m_g_color1, m_g_color2);\n" \
  "  float q = clamp(vFade, 0.0, 1.0);\n"                                         \
  "  albedo = (rgb + band.rgb * s.w * 0.6) * (1.0 - q) + m_fadeAwayColor.rgb * q;\n" \
  "}\n"

LR_LIT_TEXTS(kLrLane, LR_LANE_LIT_VERT_MATERIAL, LR_LANE_LIT_FRAG_MATERIAL)

constexpr auto kLrLaneLitVertMembers = LayOutStd140({
    UniformVec4("m_g_vectorModelcolors", 14), UniformFloat("m_g_vectorModelFlags", 14), UniformVec4("m_shiftParam"),
    UniformFloat("m_g_gradientRatio"), UniformFloat("m_g_shrink_x"), UniformFloat("m_g_shrink_y"),
    UniformVec4("m_anchorPos"), UniformVec4("m_lookDir"), UniformVec2("m_fadeAwayInfo"),
    UniformFloat("m_fadeAwayColorEnable")
});
// m_g_streamPragm packs what the unlit stage takes as four floats: x, y, z and w stand for
// g_upper, g_under, g_fadeScale and g_fadeRate. The lit material adds the band to rgb only and
// applies band and fade-away colour whatever m_g_gradientColor.a is; that value switches just the
// tint. A rate of 0.5 adds the band at 0.5 * 0.6 = 0.3 strength. In std140 the vec2 starts at 8,
// m_g_gradientColor at 16, m_isGreenBelt at 32 and m_g_streamPragm at 48.
constexpr auto kLrLaneLitFragMembers = LayOutStd140({
    UniformFloat("m_g_gradientAlpha"), UniformVec2("m_g_gradientDis"), UniformVec4("m_g_gradientColor"),
    UniformFloat("m_isGreenBelt"), UniformVec4("m_g_streamPragm"), UniformVec4("m_g_color1"), UniformVec4("m_g_color2"),
    UniformVec4("m_fadeAwayColor")
});
// Same rows as the simple lane's table; only the viewport label differs, because the label belongs
// to the text of this stage.
constexpr auto kLrLaneLitVertPsPipeline = LayOutStd140({LR_LIT_VERT_PS_PIPELINE("_137", "_487", "_20")});
// Must stay paired with kLrLaneLitVertPrezText, as the labels refer to that text.
constexpr auto kLrLaneLitVertPrezPipeline = LayOutStd140({LR_LIT_VERT_DEPTH_PIPELINE("_68", "_316", "_18")});
// Carries the light and environment blocks that the forward-lit pixel stage reads; the unlit full
// lane has no counterpart.
constexpr auto kLrLaneLitFragPsPipeline = LayOutStd140({LR_LIT_FRAG_PS_PIPELINE("_650", "_655", "_435", "_471")});

// The 7 must match kLrLitSurfaceAttributes, a layout shared with the road-stream surfaces, so
// changing it affects them too. The normal sits at location 4, between the new and the old alphas,
// which puts m_oldAlpha at 5 and m_oldOverpassAlpha at 6. Vertex data for the unlit layout, which
// has no normal, therefore does not fit these stages.
LR_LIT_STAGES(kLrLaneLit, "LRSINGLE_LIGHT", "LRSINGLE_LIGHT", kLrLaneTag, kLrLitSurfaceAttributes, 7,
              kLrLaneLitVertMembers, kLrLaneLitFragMembers, kLrLaneLitVertPsPipeline,
              kLrLaneLitVertPrezPipeline, kLrLaneLitFragPsPipeline, kLrLaneLitVertPsText, kLrLaneLitVertPrezText,
              kLrLaneLitFragPsText)

// --- TECH_LR_SINGLE ------------------------------------------------------------------------
// Alpha and its discard first, then the colour; tint, band (all four
// channels, inside the band only) and fade-away colour only while
// gradientColor.a > 0.5.

#define LR_LANE_UNLIT_MVP "lr_unlit_project"
#define LR_LANE_VERT_BODY                                                         \
  LR_GLSL_SURFACE_INPUTS                                                          \
  LR_LANE_VERT_UNIFORMS("") LR_GLSL_FADE_AWAY                                     \
  "vec4 lr_unlit_project(vec3 p) { return g_mvpMatrix * vec4(p, 1.0); }\n"       \
  LR_LANE_VERT_FUNCTION("", LR_LANE_UNLIT_MVP, "shiftParam.z")                    \
  "void main() {\n"                                                               \
  "  gl_Position = lr_lane_vertex(position, texcoord, alpha, overpassAlpha, oldAlpha, oldOverpassAlpha);\n" \
  "}\n"
#define LR_LANE_FRAG_BODY                                                         \
  "uniform highp float g_upper;\n"                                                \
  "uniform highp float g_under;\n"                                                \
  "uniform highp float g_fadeScale;\n"                                            \
  "uniform highp float g_fadeRate;\n"                                             \
  LR_LANE_FRAG_UNIFORMS("")                                                       \
  "void main() {\n"                                                               \
  "  vec4 t = texture2D(g_texSampler, vTexcoord.xy);\n"                           \
  "  float a = lr_lane_alpha(t);\n"                                               \
  "  if (a < 0.01) discard;\n"                                                    \
  "  vec4 o = vec4(vColor.a * vColor.rgb + (1.0 - vColor.a) * t.rgb, a);\n"      \
  "  if (g_gradientColor.a > 0.5) {\n"                                            \
  "    o.rgb = lr_lane_tint(o.rgb);\n"                                            \
  "    o += lr_stream_band(vClip.y / vClip.w * 0.5 + 0.5, g_upper, g_under, g_fadeScale, g_color1, g_color2) *\n" \
  "         g_fadeRate * 0.6;\n"                                                  \
  "    float q = clamp(vFade, 0.0, 1.0);\n"                                       \
  "    o.rgb = o.rgb * (1.0 - q) + fadeAwayColor.rgb * q;\n"                      \
  "  }\n"                                                                         \
  "  FragColor = o;\n"                                                            \
  "}\n"

constexpr auto kLrLaneAttributes = AttributesInOrder({
    AttributeVec3("position", kAttributeUsagePosition), AttributeVec3("texcoord", kAttributeUsageTexcoord),
    AttributeFloat("alpha", kAttributeUsageTexcoord), AttributeFloat("overpassAlpha", kAttributeUsageTexcoord),
    AttributeFloat("oldAlpha", kAttributeUsageTexcoord), AttributeFloat("oldOverpassAlpha", kAttributeUsageTexcoord)
});
// After the matrix, palette and flags, shiftParam lies at 512, followed by three packed floats at
// 528, 532 and 536. anchorPos needs 16-byte alignment and starts at 544, leaving 4 unused bytes
// before it. fadeAwayInfo is at 576 and the enable float fits right behind it at 584.
constexpr auto kLrLaneVertMembers = LayOutStd140({
    UniformMat4("g_mvpMatrix"), UniformVec4("g_vectorModelcolors", 14), UniformFloat("g_vectorModelFlags", 14),
    UniformVec4("shiftParam"), UniformFloat("g_gradientRatio"), UniformFloat("g_shrink_x"), UniformFloat("g_shrink_y"),
    UniformVec4("anchorPos"), UniformVec4("lookDir"), UniformVec2("fadeAwayInfo"), UniformFloat("fadeAwayColorEnable")
});
// The four stream floats follow isGreenBelt directly, from g_upper at 36 to g_fadeRate at 48.
// Alignment then puts g_color1 at 64, the same offset as in the lit block, although the members
// before it are laid out differently.
constexpr auto kLrLaneFragMembers = LayOutStd140({
    UniformFloat("g_gradientAlpha"), UniformVec2("g_gradientDis"), UniformVec4("g_gradientColor"),
    UniformFloat("isGreenBelt"), UniformFloat("g_upper"), UniformFloat("g_under"), UniformFloat("g_fadeScale"),
    UniformFloat("g_fadeRate"), UniformVec4("g_color1"), UniformVec4("g_color2"), UniformVec4("fadeAwayColor")
});
// The discard tests the alpha before the band is added, so the band cannot bring back a fragment
// that was below 0.01. The band does raise the alpha of those that remain: alpha 0.5 with a rate
// of 0.5 and a band alpha of 1.0 becomes 0.5 + 0.3 = 0.8. Unlike in the lit count, the attribute
// count is taken from the list itself. The projection function precedes lr_lane_vertex in the text
// because that function calls it by the name passed as MVP.
LR_UNLIT_STAGES(kLrLane, "LRSINGLE_VERT", "LRSINGLE_FRAG", kLrLaneTag, kLrLaneAttributes,
                kLrLaneVertMembers, kLrTextures, kLrLaneFragMembers, LR_LANE_VERT_BODY, LR_LANE_FRAG_BODY)

}  // namespace

// State common to five of the six lane techniques. Depth is tested but not written, so lanes do
// not hide each other and the draw order decides how overlapping ones blend. The depth descriptor
// is null because the preset is used instead. LR_TECHNIQUE takes the addresses of vert and frag,
// so both must be named objects that live as long as the technique.
#define LR_LANE_TECHNIQUE(name, vert, frag, features)                             \
  LR_TECHNIQUE(name, vert, frag, features, kLrSamplerRepeat, kLrBlendAlpha, kLrDepthTestNoWrite, nullptr, \
               kLrRasterizerBack)

// The feature mask belongs to the default light and the per-pixel light pass, whose pixel stage
// declares the fog, shadow, occlusion and reflection textures.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_SIMPLE_SINGLE_LIGHT_PASSLIGHTPS) = LR_LANE_TECHNIQUE(
    "TECH_LR_SIMPLE_SINGLE_LIGHT_PASSLIGHTPS", kLrSimpleLaneLitVertPs, kLrSimpleLaneLitFragPs, kLrLitFeaturesPS);
// The feature mask is 0, and the pre-pass stages declare no pipeline textures. The pixel stage
// runs the shared pre-pass text, so lr_simple_lane_color is not evaluated in this pass. A flag
// near 0 still acts through the vertex stage, which puts the vertex on the far plane, where a less
// test against a depth cleared to 1 fails.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_SIMPLE_SINGLE_LIGHT_PASSPREZ) =
    LR_LANE_TECHNIQUE("TECH_LR_SIMPLE_SINGLE_LIGHT_PASSPREZ", kLrSimpleLaneLitVertPrez, kLrSimpleLaneLitFragPrez, 0);
// The lane grids' batches draw through this pass: flat ground geometry
// seen from above whose winding differs between the element kinds (area
// meshes turned one way, strips wound by their boundaries' order), so no
// face is culled.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_SIMPLE_SINGLE) =
    LR_TECHNIQUE("TECH_LR_SIMPLE_SINGLE", kLrSimpleLaneVert, kLrSimpleLaneFrag, 0, kLrSamplerRepeat, kLrBlendAlpha,
                 kLrDepthTestNoWrite, nullptr, kLrRasterizerNone);
// Needs the seven-attribute vertex layout, even when no alpha animation runs; equal old and new
// alphas then give the same result for every g_gradientRatio.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_SINGLE_LIGHT_PASSLIGHTPS) =
    LR_LANE_TECHNIQUE("TECH_LR_SINGLE_LIGHT_PASSLIGHTPS", kLrLaneLitVertPs, kLrLaneLitFragPs, kLrLitFeaturesPS);
// The full lane's alpha and its 0.01 discard live in the light pass material, not in this pass;
// what both share is the vertex result, including shift and flag test.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_SINGLE_LIGHT_PASSPREZ) =
    LR_LANE_TECHNIQUE("TECH_LR_SINGLE_LIGHT_PASSPREZ", kLrLaneLitVertPrez, kLrLaneLitFragPrez, 0);
// No pipeline textures or blocks are read, hence the mask of 0. Back faces are culled here, so
// geometry drawn with TECH_LR_SIMPLE_SINGLE, which accepts either winding, can lose faces when
// moved to this technique.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_SINGLE) =
    LR_LANE_TECHNIQUE("TECH_LR_SINGLE", kLrLaneVert, kLrLaneFrag, 0);
// clang-format on

}  // namespace vitrel
