// The road colour stream: lane-level road surfaces coloured per sub-key
// from a 69-entry palette, with a light band moving across the screen
// ("stream"), dotted edges, a tint toward gradientColor, a distance fade,
// a cross-fade from old to new per-vertex alphas and tunnel raising:
//   TECH_LR_ROAD_GRADIENT_COLOR_STREAM                  unlit
//   TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT            shadow, pre-pass and
//                                                       forward-lit variants
//   TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_WITH_REFLECTION
//                                                       also per-vertex-lit;
//                                                       adds an environment
//                                                       reflection as emission,
//                                                       no tunnel raising
// and the traffic colours of single lanes, TECH_LR_ROAD_LANETMC. All draw
// through the road stencil.
//
// Tunnel mode (tunnelRaiseHeight below 0.5): the point is raised along
// (alpha, oldAlpha, texcoord.z) times tunnelRaiseHeight, those attributes
// carrying the raise direction; the palette colour is transparent black and
// the key always shows.
#include "techniques/lane_road/lane_road_glsl.h"
#include "techniques/lane_road/lane_road_lit_passes.h"
#include "techniques/lane_road/lane_road_techniques.h"

namespace vitrel {

// clang-format off
namespace {

// A tag goes to both the vertex and the pixel stage of an unlit pair, so kLrStreamTag is passed
// once for kLrStreamVert and kLrStreamFrag together. It has to stay with the texts and blocks it
// was set for.
constexpr int32_t kLrStreamTag = 76;
// Shared by the forward-lit vertex and pixel stages of the plain lit material, which are drawn as
// a pair.
constexpr int32_t kLrStreamLitPsTag = 140;
// Covers three stages: the pre-pass and shadow vertex stages, which take the same blocks, and the
// pre-pass pixel stage.
constexpr int32_t kLrStreamLitDepthTag = 112;
// The shadow pixel stage has a tag of its own because it takes no pipeline block, so the shadow
// technique pairs a vertex stage tagged 112 with a pixel stage tagged 72.
constexpr int32_t kLrStreamLitShadowFragTag = 72;
// The reflection material needs its own set of tags, since its vertex and pixel blocks differ from
// those of the plain lit material.
constexpr int32_t kLrStreamReflPsTag = 164;
// Used by both stages of the per-vertex-lit pair, which exists for the reflection material only;
// for that reason LR_STREAM_LIT_STAGES has no parameter for it.
constexpr int32_t kLrStreamReflVsTag = 180;
constexpr int32_t kLrStreamReflDepthTag = 136;
constexpr int32_t kLrStreamReflShadowFragTag = 96;
// One tag for both lane traffic stages, as with kLrStreamTag.
constexpr int32_t kLrLaneTmcTag = 36;

// Both stages include this one list, so names and types cannot drift apart. vTexcoord packs the
// offset uv in xy, the cross-faded alpha in z and the shifted clip w in w. vClipRaw is stored
// before the depth shift and the hiding, so neither moves the band or the distance fade. vOverpass
// is multiplied by the key's flag, so a flag of 0 takes the road's own alpha to 0. Cross-fade
// example: old alpha 0.2, new 1.0 and ratio 0.25 give 0.2 + 0.8 * 0.25 = 0.4.
#define LR_STREAM_VARYINGS                                                        \
  "VARYING highp vec4 vColor;\n"                                                  \
  "VARYING highp vec4 vTexcoord;\n"                                               \
  "VARYING highp vec4 vClipRaw;\n"                                                \
  "VARYING highp float vOverpass;\n"                                              \
  "VARYING highp float vFade;\n"

// --- vertex: P the uniform prefix, MVP the matrix expression, DIV the depth
// shift divisor, TUNNEL 1 where tunnel raising exists ---

#define LR_STREAM_VERT_UNIFORMS(P)                                                \
  "uniform highp vec4 " P "g_roadSubKeycolors[69];\n"                             \
  "uniform highp float " P "g_vectorModelFlags[69];\n"                            \
  "uniform highp float " P "g_offset;\n"                                          \
  "uniform highp vec4 " P "shiftParam;\n"                                         \
  "uniform highp float " P "g_gradientRatio;\n"                                   \
  "uniform highp vec4 " P "anchorPos;\n"                                          \
  "uniform highp vec4 " P "lookDir;\n"                                            \
  "uniform highp vec2 " P "fadeAwayInfo;\n"                                       \
  "uniform highp float " P "fadeAwayColorEnable;\n"                               \
  LR_STREAM_VARYINGS LR_GLSL_ROAD_PALETTE_INDEX

// The outputs of model point p (raised in tunnel mode); returns the clip
// position after the depth shift and the hiding.
#define LR_STREAM_VERT_FUNCTION(P, MVP, DIV, TUNNEL_CONDITION)                    \
  "vec4 lr_stream_vertex(inout vec3 p, vec3 tc, float a, float over, float old_a, float old_over,\n" \
  "                      vec2 tex_offset) {\n"                                    \
  "  vec4 color = vec4(0.0);\n"                                                   \
  "  float flag = 1.0;\n"                                                         \
  "  bool tunnel = " TUNNEL_CONDITION ";\n"                                       \
  "  if (tunnel) {\n"                                                             \
  "    p += vec3(a, old_a, tc.z) * " P "tunnelRaiseHeight;\n"                    \
  "  } else {\n"                                                                  \
  "    int index = lr_road_palette_index(tc.z, " P "g_offset);\n"                \
  "    color = " P "g_roadSubKeycolors[index];\n"                                 \
  "    flag = " P "g_vectorModelFlags[index];\n"                                  \
  "  }\n"                                                                         \
  "  vec4 clip = (" MVP ") * vec4(p, 1.0);\n"                                     \
  "  vClipRaw = clip;\n"                                                          \
  "  if (abs(" P "shiftParam.w) > 0.01) {\n"                                      \
  "    vec3 s = " P "shiftParam.xyz - p;\n"                                       \
  "    s *= " P "shiftParam.w / " DIV ";\n"                                       \
  "    clip = lr_depth_from(clip, " MVP ", p - s);\n"                             \
  "  }\n"                                                                         \
  "  if (abs(flag) < 0.01) clip.z = clip.w;\n"                                    \
  "  float r = " P "g_gradientRatio;\n"                                           \
  "  float alpha_now = tunnel ? 1.0 : old_a + (a - old_a) * r;\n"                 \
  "  vColor = color;\n"                                                           \
  "  vTexcoord = vec4(tc.xy + tex_offset, alpha_now, clip.w);\n"                  \
  "  vOverpass = (old_over + (over - old_over) * r) * flag;\n"                    \
  "  vFade = 0.0;\n"                                                              \
  "  if (" P "fadeAwayColorEnable > 0.5) vFade = lr_fade_away(p, " P "anchorPos, " P "lookDir, " P "fadeAwayInfo);\n" \
  "  return clip;\n"                                                              \
  "}\n"

// --- pixel: the colour of both dialects; returns (rgb, alpha) and the band ---

#define LR_STREAM_FRAG_UNIFORMS(P)                                                \
  "uniform sampler2D " P "g_texSampler;\n"                                        \
  "uniform highp float " P "g_gradientAlpha;\n"                                   \
  "uniform highp vec2 " P "g_gradientDis;\n"                                      \
  "uniform highp float " P "g_ratio;\n"                                           \
  "uniform highp vec4 " P "g_color1;\n"                                           \
  "uniform highp vec4 " P "g_color2;\n"                                           \
  "uniform highp vec4 " P "g_gradientColor;\n"                                    \
  "uniform highp float " P "isGreenBelt;\n"                                       \
  "uniform highp vec4 " P "fadeAwayColor;\n"                                      \
  "uniform highp float " P "g_dotLineSpaceRatio;\n"                               \
  LR_STREAM_VARYINGS LR_GLSL_SMOOTHSTEP LR_GLSL_STREAM_BAND

// Dotted edge, band, palette over texel (multiplied when MULTIPLY), tint
// and alpha; f is the clamped fade-away value.
#define LR_STREAM_FRAG_FUNCTION(P, MULTIPLY)                                      \
  "vec4 lr_stream_color(vec4 stream, out vec4 band, out float f) {\n"             \
  "  vec2 uv = vTexcoord.xy;\n"                                                   \
  "  float ratio = " P "g_dotLineSpaceRatio;\n"                                   \
  "  if (ratio > 0.0 && uv.x < 0.22) {\n"                                         \
  "    if (fract(uv.y) < ratio) discard;\n"                                       \
  "    uv.y = 0.8;\n"                                                             \
  "  }\n"                                                                         \
  "  band = lr_stream_band(vClipRaw.y / vClipRaw.w * 0.5 + 0.5, stream.x, stream.y, stream.z,\n" \
  "                        " P "g_color1, " P "g_color2);\n"                      \
  "  vec4 t = texture2D(" P "g_texSampler, uv);\n"                                \
  "  vec3 rgb = " MULTIPLY " ? vColor.rgb * t.rgb : vColor.rgb * vColor.a + t.rgb * (1.0 - vColor.a);\n" \
  "  float a = vTexcoord.z;\n"                                                    \
  "  if (" P "g_gradientColor.a > 0.5) {\n"                                       \
  "    vec3 g = " P "g_gradientColor.rgb;\n"                                      \
  "    rgb = " P "isGreenBelt > 0.5 ? a * rgb + g * rgb * (1.0 - a) : a * rgb + (1.0 - a) * g;\n" \
  "  }\n"                                                                         \
  "  f = clamp(vFade, 0.0, 1.0);\n"                                               \
  "  float alpha_out = t.a * " P "g_gradientAlpha;\n"                             \
  "  alpha_out = alpha_out * (1.0 - f) + " P "fadeAwayColor.a * f;\n"             \
  "  alpha_out *= vOverpass;\n"                                                   \
  "  alpha_out *= 1.0 - lr_smoothstep(" P "g_gradientDis.x, " P "g_gradientDis.y, vClipRaw.w);\n" \
  "  return vec4(rgb, alpha_out);\n"                                              \
  "}\n"

// --- TECH_LR_ROAD_GRADIENT_COLOR_STREAM ------------------------------------------------------
// The band enters the output twice: once on all four channels, once more
// on the colour before the fade-away mix.

#define LR_STREAM_VERT_BODY                                                       \
  LR_GLSL_SURFACE_INPUTS                                                          \
  "uniform highp float g_overFlags[69];\n"                                        \
  "uniform highp float tunnelRaiseHeight;\n"                                      \
  LR_STREAM_VERT_UNIFORMS("") LR_GLSL_DEPTH_FROM LR_GLSL_FADE_AWAY                \
  LR_STREAM_VERT_FUNCTION("", "g_mvpMatrix", "shiftParam.z", "tunnelRaiseHeight < 0.5") \
  "void main() {\n"                                                               \
  "  vec3 p = position;\n"                                                        \
  "  gl_Position = lr_stream_vertex(p, texcoord, alpha, overpassAlpha, oldAlpha, oldOverpassAlpha, vec2(0.0));\n" \
  "}\n"
// lr_stream_color must run first, as it fills band and f. With "false" the palette colour is laid
// over the texel by its own alpha, so alpha 0 leaves the texel unchanged. Dotted edge example:
// with a ratio of 0.4, pixels with uv.x below 0.22 are dropped where fract(uv.y) is below 0.4, and
// the rest sample row 0.8. At g_fadeRate 1 the colour gains 1.2 times the band. The alpha test
// comes after the band is added, so the band's alpha counts toward it. The returned alpha already
// holds the fade-away mix, so only rgb is mixed here.
#define LR_STREAM_FRAG_BODY                                                       \
  "uniform highp float g_upper;\n"                                                \
  "uniform highp float g_under;\n"                                                \
  "uniform highp float g_fadeScale;\n"                                            \
  "uniform highp float g_fadeRate;\n"                                             \
  LR_STREAM_FRAG_UNIFORMS("") LR_STREAM_FRAG_FUNCTION("", "false")                \
  "void main() {\n"                                                               \
  "  vec4 band;\n  float f;\n"                                                    \
  "  vec4 o = lr_stream_color(vec4(g_upper, g_under, g_fadeScale, g_fadeRate), band, f);\n" \
  "  vec4 b = band * g_fadeRate * 0.6;\n"                                         \
  "  o += b;\n"                                                                   \
  "  o.rgb = (o.rgb + b.rgb) * (1.0 - f) + fadeAwayColor.rgb * f;\n"              \
  "  if (o.a < 0.01) discard;\n"                                                  \
  "  FragColor = o;\n"                                                            \
  "}\n"

// The six inputs that main passes on to lr_stream_vertex. texcoord has three components because z
// carries the sub-key that lr_road_palette_index turns into a palette index. The list order
// matters to AttributesInOrder, so a new attribute has to be placed to match the shader's inputs.
constexpr auto kLrStreamAttributes = AttributesInOrder({
    AttributeVec3("position"), AttributeVec3("texcoord"), AttributeFloat("alpha"), AttributeFloat("overpassAlpha"),
    AttributeFloat("oldAlpha"), AttributeFloat("oldOverpassAlpha")
});
// std140 gives each element of a float array a full 16 bytes, so 69 floats take 1104 bytes, as
// much as 69 vec4s. By those rules the palette starts at 64, g_vectorModelFlags at 1168, g_offset
// at 2272 and g_overFlags at 2288. Code that fills the flags has to write them with that stride
// rather than as packed floats. The list order differs from the declaration order in the shader
// text, where g_overFlags and tunnelRaiseHeight come first.
constexpr auto kLrStreamVertMembers = LayOutStd140({
    UniformMat4("g_mvpMatrix"), UniformVec4("g_roadSubKeycolors", 69), UniformFloat("g_vectorModelFlags", 69),
    UniformFloat("g_offset"), UniformFloat("g_overFlags", 69), UniformVec4("shiftParam"),
    UniformFloat("g_gradientRatio"), UniformVec4("anchorPos"), UniformVec4("lookDir"), UniformVec2("fadeAwayInfo"),
    UniformFloat("fadeAwayColorEnable"), UniformFloat("tunnelRaiseHeight")
});
// g_gradientColor.a and isGreenBelt are switches, on above 0.5; g_dotLineSpaceRatio turns the dots
// on when above 0. The tint weight is the cross-faded vertex alpha, which does not enter the
// opacity: with alpha 0.25, road 0.8 and tint 0.4 the plain mix gives 0.2 + 0.3 = 0.5, and the
// green belt form gives 0.2 + 0.4 * 0.8 * 0.75 = 0.44. g_gradientDis holds the two bounds of the
// distance fade, measured on the unshifted clip w. std140 aligns this vec2 to 8 bytes, leaving a
// 4-byte gap after g_gradientAlpha.
constexpr auto kLrStreamFragMembers = LayOutStd140({
    UniformFloat("g_gradientAlpha"), UniformVec2("g_gradientDis"), UniformFloat("g_ratio"), UniformFloat("g_upper"),
    UniformFloat("g_under"), UniformFloat("g_fadeScale"), UniformFloat("g_fadeRate"), UniformVec4("g_color1"),
    UniformVec4("g_color2"), UniformVec4("g_gradientColor"), UniformFloat("isGreenBelt"), UniformVec4("fadeAwayColor"),
    UniformFloat("g_dotLineSpaceRatio")
});
// Defines kLrStreamVert and kLrStreamFrag, which the unlit technique names further down. The
// member names carry no prefix because both texts are built with an empty P; the lit tables need
// "m_" on each name.
LR_UNLIT_STAGES(kLrStream, "LRROADSTREAMCOLOR_VERT", "LRROADSTREAMCOLOR_FRAG", kLrStreamTag, kLrStreamAttributes,
                kLrStreamVertMembers, kLrTextures, kLrStreamFragMembers, LR_STREAM_VERT_BODY, LR_STREAM_FRAG_BODY)

// --- lit materials ------------------------------------------------------------------------

#define LR_STREAM_LIT_ATTRIBUTES                                                  \
  "ATTRIBUTE(1) highp vec3 m_texcoord;\n"                                         \
  "ATTRIBUTE(2) highp float m_alpha;\n"                                           \
  "ATTRIBUTE(3) highp float m_overpassAlpha;\n"                                   \
  "ATTRIBUTE(4) highp vec3 m_normal;\n"                                           \
  "ATTRIBUTE(5) highp float m_oldAlpha;\n"                                        \
  "ATTRIBUTE(6) highp float m_oldOverpassAlpha;\n"                                \
  "uniform highp vec2 m_texOffset;\n"
#define LR_STREAM_LIT_VERT_MAIN_CALL                                              \
  "  vec3 p = vertex.xyz;\n"                                                      \
  "  clip = lr_stream_vertex(p, m_texcoord, m_alpha, m_overpassAlpha, m_oldAlpha, m_oldOverpassAlpha, m_texOffset);\n" \
  "  vertex = vec4(p, 1.0);\n"                                                    \
  "  normal = m_normal;\n"

#define LR_STREAM_LIGHT_VERT_MATERIAL                                             \
  LR_STREAM_LIT_ATTRIBUTES                                                        \
  "uniform highp float m_tunnelRaiseHeight;\n"                                    \
  LR_STREAM_VERT_UNIFORMS("m_")                                                   \
  LR_STREAM_VERT_FUNCTION("m_", "projection_matrix * modelview", "s.z", "m_tunnelRaiseHeight < 0.5") \
  "void m_vertex_main() {\n" LR_STREAM_LIT_VERT_MAIN_CALL "}\n"
#define LR_STREAM_REFL_VERT_MATERIAL                                              \
  LR_STREAM_LIT_ATTRIBUTES                                                        \
  "uniform highp float m_g_overFlags[69];\n"                                      \
  "const float m_tunnelRaiseHeight = 1.0;\n"                                      \
  LR_STREAM_VERT_UNIFORMS("m_")                                                   \
  "VARYING highp vec3 vModelNormal;\n"                                            \
  "VARYING highp vec3 vViewPos;\n"                                                \
  LR_STREAM_VERT_FUNCTION("m_", "projection_matrix * modelview", "s.z", "false")  \
  "void m_vertex_main() {\n" LR_STREAM_LIT_VERT_MAIN_CALL                         \
  "  vModelNormal = normalize(m_normal);\n"                                       \
  "  vViewPos = (modelview * vertex).xyz;\n"                                      \
  "}\n"

#define LR_STREAM_LIT_FRAG_UNIFORMS                                               \
  "uniform highp vec4 m_g_streamPragm;\n"                                         \
  "uniform highp float m_isUseMultiply;\n"                                        \
  LR_STREAM_FRAG_UNIFORMS("m_") LR_STREAM_FRAG_FUNCTION("m_", "(m_isUseMultiply > 0.0)")
// The band enters the albedo once.
#define LR_STREAM_LIT_FRAG_ALBEDO                                                 \
  "  vec4 band;\n  float f;\n"                                                    \
  "  vec4 o = lr_stream_color(m_g_streamPragm, band, f);\n"                       \
  "  alpha = o.a;\n"                                                              \
  "  if (alpha < 0.01) discard;\n"                                                \
  "  albedo = (o.rgb + band.rgb * m_g_streamPragm.w * 0.6) * (1.0 - f) + m_fadeAwayColor.rgb * f;\n"

#define LR_STREAM_LIGHT_FRAG_MATERIAL                                             \
  LR_STREAM_LIT_FRAG_UNIFORMS                                                     \
  "void m_fragment_main() {\n" LR_STREAM_LIT_FRAG_ALBEDO "}\n"
// The environment reflection as emission (when m_g_useEmissiveChannel is
// on): the cube map along the view ray reflected about the model normal,
// gamma-encoded and weighted.
#define LR_STREAM_REFL_FRAG_MATERIAL                                              \
  LR_STREAM_LIT_FRAG_UNIFORMS                                                     \
  "uniform samplerCube m_g_texSampler2;\n"                                        \
  "uniform highp mat4 m_g_iblMatrix;\n"                                           \
  "uniform highp float m_g_iblRoughness;\n"                                       \
  "uniform highp float m_g_iblWeight;\n"                                          \
  "uniform highp float m_g_useEmissiveChannel;\n"                                 \
  "VARYING highp vec3 vModelNormal;\n"                                            \
  "VARYING highp vec3 vViewPos;\n"                                                \
  "void m_fragment_main() {\n" LR_STREAM_LIT_FRAG_ALBEDO                          \
  "  if (m_g_useEmissiveChannel > 0.5) {\n"                                       \
  "    vec3 r = reflect(normalize(vViewPos), vModelNormal);\n"                    \
  "    vec3 dir = normalize((m_g_iblMatrix * vec4(normalize(r), 0.0)).xyz);\n"    \
  "    emission = pow(textureLod(m_g_texSampler2, dir, m_g_iblRoughness).rgb, vec3(0.454545)) * m_g_iblWeight;\n" \
  "  }\n"                                                                         \
  "}\n"

#define LR_STREAM_LIT_VERT_TEXT(pass, material) LR_LIT_VERT3(pass) LR_LIT_VERT_DECLS material LR_LIT_VERT_MAIN
#define LR_STREAM_LIT_FRAG_TEXT(pass, material) LR_LIT_FRAG3(pass) LR_LIT_FRAG_DECLS material LR_LIT_FRAG_MAIN

const char kLrStreamLightVertPsText[] = LR_STREAM_LIT_VERT_TEXT("LR_PASS_LIGHTPS", LR_STREAM_LIGHT_VERT_MATERIAL);
// The pre-pass text differs from the forward one only in its pass argument. Both include the same
// vertex material, so tunnel raising, depth shift and hiding use the same expressions in each
// pass. A change to the point or its depth in one pass alone would make the depths disagree.
const char kLrStreamLightVertPrezText[] = LR_STREAM_LIT_VERT_TEXT("LR_PASS_PREZ", LR_STREAM_LIGHT_VERT_MATERIAL);
// The lit texts divide the shift by s.z, the height of shiftParam above the point, where the unlit
// text divides by shiftParam.z. With shiftParam.z 100, w 50 and p.z 20, s.z is 80: the lit shift
// in z is 80 * 50 / 80 = 50, the unlit one 80 * 50 / 100 = 40. They agree when p.z is 0. The
// divisor is read before s is scaled, so the multiplication does not affect it.
const char kLrStreamLightVertShadowText[] = LR_STREAM_LIT_VERT_TEXT("LR_PASS_SHADOW", LR_STREAM_LIGHT_VERT_MATERIAL);
// m_isUseMultiply chooses the blend at run time: palette 0.5 with alpha 0.5 over texel 0.8 gives
// 0.4 multiplied, or 0.25 + 0.4 = 0.65 laid over. The alpha test runs before the band is added and
// the band touches only the albedo, so here the band cannot keep a pixel that the road's alpha
// would drop. m_g_streamPragm packs what the unlit text takes as g_upper, g_under, g_fadeScale and
// g_fadeRate, in that order.
const char kLrStreamLightFragPsText[] = LR_STREAM_LIT_FRAG_TEXT("LR_PASS_LIGHTPS", LR_STREAM_LIGHT_FRAG_MATERIAL);
// The tunnel condition is the literal false, yet the raising branch is still compiled, so the name
// m_tunnelRaiseHeight has to exist; the material declares it as a constant instead of a uniform.
// The shared call writes the final point back to vertex before vViewPos is computed, so the view
// ray belongs to the point that is drawn. In view space the camera sits at the origin, which lets
// the pixel stage normalise vViewPos to get the ray.
const char kLrStreamReflVertPsText[] = LR_STREAM_LIT_VERT_TEXT("LR_PASS_LIGHTPS", LR_STREAM_REFL_VERT_MATERIAL);
// The same vertex material under the per-vertex-lit pass. It must be drawn with
// kLrStreamReflFragVsText, since the pass argument selects the surrounding lighting code in both
// stages.
const char kLrStreamReflVertVsText[] = LR_STREAM_LIT_VERT_TEXT("LR_PASS_LIGHTVS", LR_STREAM_REFL_VERT_MATERIAL);
// Built from the reflection material even though only depth matters here, so that its positions
// follow the same code as the forward passes.
const char kLrStreamReflVertPrezText[] = LR_STREAM_LIT_VERT_TEXT("LR_PASS_PREZ", LR_STREAM_REFL_VERT_MATERIAL);
// The shadow caster also runs the full vertex material, so a key whose flag is 0 gets clip.z =
// clip.w here too, which puts it at the far plane.
const char kLrStreamReflVertShadowText[] = LR_STREAM_LIT_VERT_TEXT("LR_PASS_SHADOW", LR_STREAM_REFL_VERT_MATERIAL);
// Discards come first, so a dropped pixel never samples the cube map. m_g_iblRoughness is used
// directly as the mip level, 0 being the sharpest, and the w of 0 keeps any translation in
// m_g_iblMatrix out of the direction. The exponent 0.454545 is 1 / 2.2: a linear 0.25 becomes
// about 0.53, and a weight of 0.5 makes that about 0.27. The emission is not mixed with the
// fade-away colour. With the channel off, the material leaves emission untouched.
const char kLrStreamReflFragPsText[] = LR_STREAM_LIT_FRAG_TEXT("LR_PASS_LIGHTPS", LR_STREAM_REFL_FRAG_MATERIAL);
// Uses the same pixel material as the per-pixel text, so albedo, discards and reflection are
// computed alike and only the lighting around them changes.
const char kLrStreamReflFragVsText[] = LR_STREAM_LIT_FRAG_TEXT("LR_PASS_LIGHTVS", LR_STREAM_REFL_FRAG_MATERIAL);

// No matrix is listed, because the lit texts take projection_matrix and modelview from outside the
// material. By std140 the palette starts at 0, the flags at 1104, m_g_offset at 2208 and
// m_shiftParam at 2224. m_texOffset has no unlit counterpart: the unlit main passes vec2(0.0) in
// its place.
constexpr auto kLrStreamLightVertMembers = LayOutStd140({
    UniformVec4("m_g_roadSubKeycolors", 69), UniformFloat("m_g_vectorModelFlags", 69), UniformFloat("m_g_offset"),
    UniformVec4("m_shiftParam"), UniformFloat("m_g_gradientRatio"), UniformVec4("m_anchorPos"),
    UniformVec4("m_lookDir"), UniformVec2("m_fadeAwayInfo"), UniformFloat("m_fadeAwayColorEnable"),
    UniformVec2("m_texOffset"), UniformFloat("m_tunnelRaiseHeight")
});
// Not interchangeable with the plain lit block: m_g_overFlags sits before m_shiftParam, which
// moves that from 2224 to 3328 by std140. m_tunnelRaiseHeight is left out because it is a constant
// in this material's text, not a uniform.
constexpr auto kLrStreamReflVertMembers = LayOutStd140({
    UniformVec4("m_g_roadSubKeycolors", 69), UniformFloat("m_g_vectorModelFlags", 69), UniformFloat("m_g_offset"),
    UniformFloat("m_g_overFlags", 69), UniformVec4("m_shiftParam"), UniformFloat("m_g_gradientRatio"),
    UniformVec4("m_anchorPos"), UniformVec4("m_lookDir"), UniformVec2("m_fadeAwayInfo"),
    UniformFloat("m_fadeAwayColorEnable"), UniformVec2("m_texOffset")
});
// The pixel block of both stream materials; the reflection one goes on
// with the image-based light.
#define LR_STREAM_LIT_FRAG_MEMBERS                                                                                 \
  UniformFloat("m_g_gradientAlpha"), UniformVec2("m_g_gradientDis"), UniformFloat("m_g_ratio"),                   \
      UniformVec4("m_g_streamPragm"), UniformVec4("m_g_color1"), UniformVec4("m_g_color2"),                       \
      UniformVec4("m_g_gradientColor"), UniformFloat("m_isGreenBelt"), UniformVec4("m_fadeAwayColor"),            \
      UniformFloat("m_isUseMultiply"), UniformFloat("m_g_dotLineSpaceRatio")
// Holds the shared list alone. By std140 it ends at 136, with m_isUseMultiply at 128 and
// m_g_dotLineSpaceRatio at 132.
constexpr auto kLrStreamLightFragMembers = LayOutStd140({LR_STREAM_LIT_FRAG_MEMBERS});
// The shared list comes first, so its members keep the same offsets as in the plain lit block. The
// matrix aligns to 16 bytes and therefore starts at 144, followed by the three floats at 208, 212
// and 216. A member added to the shared list changes both blocks and can push these four along.
constexpr auto kLrStreamReflFragMembers = LayOutStd140({
    LR_STREAM_LIT_FRAG_MEMBERS, UniformMat4("m_g_iblMatrix"), UniformFloat("m_g_iblRoughness"),
    UniformFloat("m_g_iblWeight"), UniformFloat("m_g_useEmissiveChannel")
});
// The names are those of the two samplers in the pixel text, the road texture and the cube map.
// The pipeline's own textures are in a separate table that each stage receives beside this one.
const GeneratedTextureSlot kLrStreamReflTextureSlots[] = {{"m_g_texSampler", 0}, {"m_g_texSampler2", 1}};
// The slot array is const but not constexpr, so a constant expression can use its address and
// length but not its contents; TextureTableOf has to keep to that for this line to compile.
constexpr GeneratedTextureTableDesc kLrStreamReflTextures = TextureTableOf(kLrStreamReflTextureSlots);

// One set of pipeline blocks serves both stream materials, because LR_STREAM_LIT_STAGES names
// these objects directly. This one goes with the per-pixel-lit vertex stages.
constexpr auto kLrStreamVertPsPipeline = LayOutStd140({LR_LIT_VERT_PS_PIPELINE("_142", "_437", "_26")});
// Used by the pre-pass and the shadow vertex stages alike, so a change for one of these passes
// also reaches the other.
constexpr auto kLrStreamVertDepthPipeline = LayOutStd140({LR_LIT_VERT_DEPTH_PIPELINE("_89", "_281", "_25")});
// Takes the three names of the per-pixel-lit vertex block plus "_325", which in that other pair
// belongs to the pixel block instead.
constexpr auto kLrStreamVertVsPipeline = LayOutStd140({LR_LIT_VERT_VS_PIPELINE("_142", "_437", "_26", "_325")});
// Carries "_325", since with per-pixel lighting that entry is used in the pixel stage.
constexpr auto kLrStreamFragPsPipeline = LayOutStd140({LR_LIT_FRAG_PS_PIPELINE("_506", "_511", "_289", "_325")});
// Leaves out "_325", which the matching vertex block holds. The two blocks of a lighting mode
// therefore have to be changed together.
constexpr auto kLrStreamFragVsPipeline = LayOutStd140({LR_LIT_FRAG_VS_PIPELINE("_506", "_511", "_289")});

// What every pass of one lit stream material shares: the vertex stages'
// own block, the pixel stages' textures and own block.
struct LrStreamLitMaterial {
  // Used by each vertex stage of the material, depth passes included, because they run the same
  // vertex material. It has the same type as frag_params, so swapping the two in an initialiser
  // would still compile.
  GeneratedParamBlockDesc vert_params;
  // Only the material's own textures; those of the pipeline are given per pass, and the depth
  // passes give none.
  GeneratedTextureTableDesc frag_textures;
  // Passed to the pre-pass and shadow pixel stages as well, though these run shared texts instead
  // of the material's colour code.
  GeneratedParamBlockDesc frag_params;
};
// Initialised by position: vertex block, textures, pixel block. The object's name is also the
// prefix that LR_STREAM_LIT_STAGES pastes onto its stages and texts, so renaming it means renaming
// the four text arrays too.
constexpr LrStreamLitMaterial kLrStreamLight = {kLrStreamLightVertMembers, kLrLitMaterialTextures,
                                                kLrStreamLightFragMembers};
// Brings its own texture table because the shared one of the plain lit material does not list this
// file's cube map.
constexpr LrStreamLitMaterial kLrStreamRefl = {kLrStreamReflVertMembers, kLrStreamReflTextures,
                                               kLrStreamReflFragMembers};

// A pass's stage of material `m`: its name pair (LR_STAGE_NAMES), tag,
// pipeline textures (pixel stages) and block, and its level-3 text.
constexpr GeneratedStageDesc LrStreamVert(const LrStreamLitMaterial& m, const char* name, const char* base,
                                          int32_t tag, GeneratedParamBlockDesc pipeline, const char* text) {
  // The attribute list is the same for each lit stage, and its count is taken from the same array,
  // so the two cannot disagree. Only the level-3 text is supplied; the text argument before it is
  // null.
  return GeneratedVertexStage(name, base, tag, kLrLitSurfaceAttributes, RecordCount(kLrLitSurfaceAttributes),
                              m.vert_params, pipeline, nullptr, text);
}
// The pixel counterpart of LrStreamVert. It has no attributes but takes two texture tables, the
// material's from `m` and the pipeline's from the caller. name and base look like two arguments
// here, yet callers write one LR_STAGE_NAMES, which expands to both.
constexpr GeneratedStageDesc LrStreamFrag(const LrStreamLitMaterial& m, const char* name, const char* base,
                                          int32_t tag, GeneratedTextureTableDesc pipeline_textures,
                                          GeneratedParamBlockDesc pipeline, const char* text) {
  // Material comes before pipeline in both pairs, textures first and then blocks. The two members
  // of each pair have the same type, so a swapped order would not be caught by the compiler.
  return GeneratedPixelStage(name, base, tag, m.frag_textures, pipeline_textures, m.frag_params, pipeline, nullptr,
                             text);
}

// The forward-lit, pre-pass and shadow stages of stream material M,
// M##VertPs ... M##FragShadow: vertex stages `base`_VERT_L_PASS..., pixel
// stages `base`_FRAG_L_PASS..., with the texts M##VertPsText,
// M##VertPrezText, M##VertShadowText and M##FragPsText (the pre-pass and
// shadow pixel stages run the shared texts).
#define LR_STREAM_LIT_STAGES(M, base, ps_tag, depth_tag, shadow_frag_tag)                                                                                                 \
  const GeneratedStageDesc M##VertPs = LrStreamVert(M, LR_STAGE_NAMES(base "_VERT_L_PASSLIGHTPS"), ps_tag, kLrStreamVertPsPipeline, M##VertPsText);                        \
  const GeneratedStageDesc M##VertPrez = LrStreamVert(M, LR_STAGE_NAMES(base "_VERT_L_PASSPREZ"), depth_tag, kLrStreamVertDepthPipeline, M##VertPrezText);                 \
  const GeneratedStageDesc M##VertShadow = LrStreamVert(M, LR_STAGE_NAMES(base "_VERT_L_PASSSHADOW"), depth_tag, kLrStreamVertDepthPipeline, M##VertShadowText);           \
  const GeneratedStageDesc M##FragPs = LrStreamFrag(M, LR_STAGE_NAMES(base "_FRAG_L_PASSLIGHTPS"), ps_tag, kLrLitPipelineTextures, kLrStreamFragPsPipeline, M##FragPsText); \
  const GeneratedStageDesc M##FragPrez = LrStreamFrag(M, LR_STAGE_NAMES(base "_FRAG_L_PASSPREZ"), depth_tag, kGeneratedNoTextures, kLrLitFragPrezPipeline, kLrLitPrezFragText3); \
  const GeneratedStageDesc M##FragShadow = LrStreamFrag(M, LR_STAGE_NAMES(base "_FRAG_L_PASSSHADOW"), shadow_frag_tag, kGeneratedNoTextures, kGeneratedNoParams, kLrLitShadowFragText3);

// Defines six stages, kLrStreamLightVertPs to kLrStreamLightFragShadow, and needs the object and
// its four texts declared above. base has to be a string literal, as it is joined to the suffix:
// "LRROADSTREAMCOLOR_LIGHT" and "_VERT_L_PASSPREZ" become
// "LRROADSTREAMCOLOR_LIGHT_VERT_L_PASSPREZ". The pre-pass and shadow pixel stages use shared
// texts, so a change to the discards in lr_stream_color does not reach them.
LR_STREAM_LIT_STAGES(kLrStreamLight, "LRROADSTREAMCOLOR_LIGHT", kLrStreamLitPsTag, kLrStreamLitDepthTag, kLrStreamLitShadowFragTag)
LR_STREAM_LIT_STAGES(kLrStreamRefl, "LRROADSTREAMCOLOR_LIGHT_WITH_REFLECTION", kLrStreamReflPsTag, kLrStreamReflDepthTag, kLrStreamReflShadowFragTag)
// The reflection material's per-vertex-lit pair.
const GeneratedStageDesc kLrStreamReflVertVs = LrStreamVert(kLrStreamRefl,
    LR_STAGE_NAMES("LRROADSTREAMCOLOR_LIGHT_WITH_REFLECTION_VERT_L_PASSLIGHTVS"), kLrStreamReflVsTag,
    kLrStreamVertVsPipeline, kLrStreamReflVertVsText);
// Written out by hand because the macro covers only the passes both materials have. It keeps the
// same pipeline textures as the per-pixel stage but takes the block without "_325".
const GeneratedStageDesc kLrStreamReflFragVs = LrStreamFrag(kLrStreamRefl,
    LR_STAGE_NAMES("LRROADSTREAMCOLOR_LIGHT_WITH_REFLECTION_FRAG_L_PASSLIGHTVS"), kLrStreamReflVsTag,
    kLrLitPipelineTextures, kLrStreamFragVsPipeline, kLrStreamReflFragVsText);

// --- TECH_LR_ROAD_LANETMC ---------------------------------------------------------------------
// Traffic state k per vertex: 1 green, 2 green to yellow, 3 yellow to red,
// above red, 0 nothing; the inner half of the lane fades.

#define LR_LANETMC_VERT_BODY                                                      \
  "ATTRIBUTE(0) highp vec3 position;\n"                                           \
  "ATTRIBUTE(1) highp float tmcindex;\n"                                          \
  "ATTRIBUTE(2) highp vec3 texcoord;\n"                                           \
  "ATTRIBUTE(3) highp float alpha;\n"                                             \
  "ATTRIBUTE(4) highp float oldAlpha;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n"                                             \
  "uniform highp float g_alphaRatio;\n"                                           \
  "uniform highp vec4 shiftParam;\n"                                              \
  "VARYING highp vec2 vState;\n"                                                  \
  "VARYING highp float vOverpass;\n"                                              \
  "VARYING highp float vCloseAlpha;\n"                                            \
  LR_GLSL_DEPTH_FROM                                                              \
  "void main() {\n"                                                               \
  "  vec4 clip = g_mvpMatrix * vec4(position, 1.0);\n"                            \
  "  if (abs(shiftParam.w) > 0.01) {\n"                                           \
  "    vec3 s = (shiftParam.xyz - position) * (shiftParam.w / shiftParam.z);\n"   \
  "    clip = lr_depth_from(clip, g_mvpMatrix, position - s);\n"                  \
  "  }\n"                                                                         \
  "  gl_Position = clip;\n"                                                       \
  "  vState = vec2(texcoord.x, tmcindex);\n"                                      \
  "  vOverpass = alpha * g_alphaRatio + oldAlpha * (1.0 - g_alphaRatio);\n"       \
  "  vCloseAlpha = texcoord.z;\n"                                                 \
  "}\n"
// k is cut toward zero into i and the rest r. For k = 2.25, i is 2 and r is 0.25, giving a colour
// a quarter of the way from green to yellow; 3.5 gives (1, 0.5, 0) and 4 or more is red. Values
// strictly between -1 and 1 are dropped, and -1 or less is green. Across the lane, u above 0.75 is
// dropped and u below 0.5 scales alpha by 0.3 * u: 0.12 at u = 0.4, then full alpha from 0.5 on. A
// vCloseAlpha below 0.01 makes the pixel transparent without discarding it.
#define LR_LANETMC_FRAG_BODY                                                      \
  "uniform sampler2D g_texSampler;\n"                                             \
  "uniform highp float g_gradientAlpha;\n"                                        \
  "VARYING highp vec2 vState;\n"                                                  \
  "VARYING highp float vOverpass;\n"                                              \
  "VARYING highp float vCloseAlpha;\n"                                            \
  "void main() {\n"                                                               \
  "  float u = vState.x;\n"                                                       \
  "  if (u > 0.75) discard;\n"                                                    \
  "  float k = vState.y;\n"                                                       \
  "  float i = k < 0.0 ? ceil(k) : floor(k);\n"                                   \
  "  float r = k - i;\n"                                                          \
  "  if (i == 0.0) discard;\n"                                                    \
  "  vec3 green = vec3(0.094, 0.8196, 0.396078);\n"                               \
  "  vec3 yellow = vec3(1.0, 0.831372, 0.0);\n"                                   \
  "  vec3 red = vec3(1.0, 0.16862745, 0.0);\n"                                    \
  "  vec3 c = i <= 1.0 ? green : (i == 2.0 ? mix(green, yellow, r) : (i == 3.0 ? mix(yellow, red, r) : red));\n" \
  "  float a = (vCloseAlpha < 0.01 ? 0.0 : g_gradientAlpha) * vOverpass;\n"       \
  "  if (u < 0.5) a *= 0.3 * u;\n"                                                \
  "  FragColor = vec4(c, a);\n"                                                   \
  "}\n"

// The order matches the ATTRIBUTE numbers 0 to 4 in the vertex text, so the two must change
// together. tmcindex comes before texcoord, so the stream road's list cannot be reused. It is a
// float and is interpolated, so the colour runs smoothly between vertices with different states.
constexpr auto kLrLaneTmcAttributes = AttributesInOrder({
    AttributeVec3("position"), AttributeFloat("tmcindex"), AttributeVec3("texcoord"), AttributeFloat("alpha"),
    AttributeFloat("oldAlpha")
});
// g_alphaRatio 0 shows the old alpha and 1 the new: with 0.25, new 0.8 and old 0.4, the result is
// 0.2 + 0.3 = 0.5. The shift divides by shiftParam.z, but only when w is beyond 0.01 either way,
// so z matters only while a shift is active. By std140 shiftParam starts at 80, after 12 bytes of
// padding.
constexpr auto kLrLaneTmcVertMembers = LayOutStd140({
    UniformMat4("g_mvpMatrix"), UniformFloat("g_alphaRatio"), UniformVec4("shiftParam")
});
// Just the overall opacity: the three traffic colours are constants in the pixel text, so changing
// them means editing the shader.
constexpr auto kLrLaneTmcFragMembers = LayOutStd140({UniformFloat("g_gradientAlpha")});
// Defines kLrLaneTmcVert and kLrLaneTmcFrag for the technique at the end.
LR_UNLIT_STAGES(kLrLaneTmc, "LRROAD_LANETMC_VERT", "LRROAD_LANETMC_FRAG", kLrLaneTmcTag, kLrLaneTmcAttributes,
                kLrLaneTmcVertMembers, kLrTextures, kLrLaneTmcFragMembers, LR_LANETMC_VERT_BODY, LR_LANETMC_FRAG_BODY)

}  // namespace

#define LR_STREAM_TECHNIQUE(name, vert, frag, features)                           \
  LR_TECHNIQUE(name, vert, frag, features, kLrSamplerRepeat, kLrBlendAlpha, -1, &kLrRoadStencil, kLrRasterizerBack)

// Stages are defined above their techniques because objects with dynamic initialisation in one
// translation unit are set up from top to bottom. The descriptors sit outside the unnamed
// namespace; being const, they are visible to other translation units only if declared extern
// beforehand. The string repeats the name given to LANE_ROAD_DESC, and nothing here checks that
// the two agree.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_ROAD_GRADIENT_COLOR_STREAM) =
    LR_STREAM_TECHNIQUE("TECH_LR_ROAD_GRADIENT_COLOR_STREAM", kLrStreamVert, kLrStreamFrag, 0);
// Passes no feature set, as the depth-only passes do not light anything. This also holds for the
// pre-pass below.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_PASSSHADOW) = LR_STREAM_TECHNIQUE(
    "TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_PASSSHADOW", kLrStreamLightVertShadow, kLrStreamLightFragShadow, 0);
// Its vertex stage has to stay the one built from the same material as the forward pass, so that
// both place the road at the same depth.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_PASSPREZ) = LR_STREAM_TECHNIQUE(
    "TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_PASSPREZ", kLrStreamLightVertPrez, kLrStreamLightFragPrez, 0);
// The features must suit the pass the stages were built for: LR_PASS_LIGHTPS texts go with
// kLrLitFeaturesPS.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_PASSLIGHTPS) =
    LR_STREAM_TECHNIQUE("TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_PASSLIGHTPS", kLrStreamLightVertPs,
                        kLrStreamLightFragPs, kLrLitFeaturesPS);
// Uses the reflection material's own shadow stages, not the plain lit ones, because the vertex
// blocks of the two materials have different layouts.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_WITH_REFLECTION_PASSSHADOW) =
    LR_STREAM_TECHNIQUE("TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_WITH_REFLECTION_PASSSHADOW",
                        kLrStreamReflVertShadow, kLrStreamReflFragShadow, 0);
// The shared pre-pass pixel text runs here, so the cube map is not sampled and the reflection
// appears only in the two forward passes.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_WITH_REFLECTION_PASSPREZ) =
    LR_STREAM_TECHNIQUE("TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_WITH_REFLECTION_PASSPREZ", kLrStreamReflVertPrez,
                        kLrStreamReflFragPrez, 0);
// Both stages have to be the per-vertex-lit ones: pairing either with a per-pixel stage would mix
// blocks that place "_325" on different sides.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_WITH_REFLECTION_PASSLIGHTVS) =
    LR_STREAM_TECHNIQUE("TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_WITH_REFLECTION_PASSLIGHTVS", kLrStreamReflVertVs,
                        kLrStreamReflFragVs, kLrLitFeaturesVS);
// Draws the same surface as the per-vertex-lit technique, with the lighting done per pixel; the
// two are alternatives for one material.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_WITH_REFLECTION_PASSLIGHTPS) =
    LR_STREAM_TECHNIQUE("TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_WITH_REFLECTION_PASSLIGHTPS", kLrStreamReflVertPs,
                        kLrStreamReflFragPs, kLrLitFeaturesPS);
// Shares the alpha blend with the road surfaces, which the faded inner half relies on to let what
// is below show through. Its depth shift divides by shiftParam.z like the unlit stream, so the two
// shift alike when given the same shiftParam.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_ROAD_LANETMC) =
    LR_STREAM_TECHNIQUE("TECH_LR_ROAD_LANETMC", kLrLaneTmcVert, kLrLaneTmcFrag, 0);
// clang-format on

}  // namespace vitrel
