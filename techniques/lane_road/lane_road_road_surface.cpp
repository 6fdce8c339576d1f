// Road surfaces: the lit group TECH_LR_ROAD_SIMPLE_LIGHT (shadow, pre-pass
// and forward-lit variants), the unlit TECH_LR_ROAD_SIMPLE and the traffic
// road TECH_LR_ROAD_TMC. Colours come per sub-key from a 69-entry palette
// (texcoord.z = main key + sub-key / 100); a flag near 0 hides a key (far
// plane, zero alpha); a dotted edge and a distance fade apply when the dot
// ratio is positive. All five draw through the road stencil, so each pixel
// takes one road fragment per frame.
#include "techniques/lane_road/lane_road_glsl.h"
#include "techniques/lane_road/lane_road_lit_passes.h"
#include "techniques/lane_road/lane_road_techniques.h"

namespace vitrel {

// clang-format off
namespace {

// All six lit stage descriptors below, three vertex and three fragment, take this one tag through
// LR_ROAD_LIT_VERT and LR_ROAD_LIT_FRAG, so a change here reaches the light pass, the pre-pass and
// the shadow pass together.
constexpr int32_t kLrRoadLitTag = 60;
constexpr int32_t kLrRoadSimpleTag = 64;
constexpr int32_t kLrRoadTmcTag = 68;

// --- shared bodies: P is the uniform and varying prefix ("m_" lit, "" unlit) ---

#define LR_ROAD_VERT_UNIFORMS(P)                                                  \
  "uniform highp vec4 " P "g_roadSubKeycolors[69];\n"                             \
  "uniform highp float " P "g_vectorModelFlags[69];\n"                            \
  "uniform highp float " P "g_offset;\n"                                          \
  "uniform highp vec4 " P "shiftParam;\n"                                         \
  "uniform highp mat4 " P "g_mvMatrix;\n"                                         \
  "uniform highp mat4 " P "g_projectionMatrix;\n"

// Computes colour and alpha for both the lit and the unlit road. The dot test covers only the
// strip with tc.x below 0.22: with ratio 0.4, tc.y = 3.3 has fraction 0.3 and is discarded, while
// 3.7 is kept and then sampled at the fixed row 0.8. The test must run before tc.y is overwritten,
// or the pattern is lost. A ratio of 1 or more removes the whole strip. The palette alpha is a
// mixing weight, not opacity: c.a = 0.25 gives a quarter palette colour and three quarters texel.
// Opacity is texel alpha times g_gradientAlpha times the flag in vTexcoord.z.
#define LR_ROAD_FRAG_COLOR(P)                                                     \
  "uniform sampler2D " P "g_texSampler;\n"                                        \
  "uniform highp float " P "g_gradientAlpha;\n"                                   \
  "uniform highp vec4 " P "g_cameraPos;\n"                                        \
  "uniform highp float " P "g_dotLineSpaceRatio;\n"                               \
  "VARYING highp vec4 " P "vColor;\n"                                             \
  "VARYING highp vec4 " P "vTexcoord;\n"                                          \
  "VARYING highp vec3 " P "vModelPos;\n"                                          \
  LR_GLSL_SMOOTHSTEP                                                              \
  "void lr_road_color(out vec3 rgb, out float a) {\n"                             \
  "  vec2 tc = " P "vTexcoord.xy;\n"                                              \
  "  float ratio = " P "g_dotLineSpaceRatio;\n"                                   \
  "  if (ratio > 0.0 && tc.x < 0.22) {\n"                                         \
  "    if (fract(tc.y) < ratio) discard;\n"                                       \
  "    tc.y = 0.8;\n"                                                             \
  "  }\n"                                                                         \
  "  vec4 t = texture2D(" P "g_texSampler, tc);\n"                                \
  "  vec4 c = " P "vColor;\n"                                                     \
  "  rgb = c.a * c.rgb + (1.0 - c.a) * t.rgb;\n"                                  \
  "  a = t.a * " P "g_gradientAlpha * " P "vTexcoord.z;\n"                        \
  "  if (ratio > 0.0) {\n"                                                        \
  "    vec3 d = (" P "vModelPos - " P "g_cameraPos.xyz) * 0.01;\n"                \
  "    a *= 1.0 - lr_smoothstep(" P "g_cameraPos.w, " P "g_cameraPos.w + 6000.0, dot(d, d));\n" \
  "  }\n"                                                                         \
  "}\n"

// --- lit ---------------------------------------------------------------------------

#define LR_ROAD_LIT_VERT_MATERIAL                                                 \
  "ATTRIBUTE(1) highp vec3 m_texcoord;\n"                                         \
  "ATTRIBUTE(2) highp vec3 m_normal;\n"                                           \
  LR_ROAD_VERT_UNIFORMS("m_")                                                     \
  "VARYING highp vec4 m_vColor;\n"                                                \
  "VARYING highp vec4 m_vTexcoord;\n"                                             \
  "VARYING highp vec3 m_vModelPos;\n"                                             \
  LR_GLSL_ROAD_PALETTE_INDEX                                                      \
  "void m_vertex_main() {\n"                                                      \
  "  int index = lr_road_palette_index(m_texcoord.z, m_g_offset);\n"             \
  "  float flag = m_g_vectorModelFlags[index];\n"                                 \
  "  clip = projection_matrix * lr_depth_map_view(modelview * vertex, m_normal);\n" \
  "  if (abs(m_shiftParam.w) > 0.01) {\n"                                         \
  "    vec3 s = m_shiftParam.xyz - vertex.xyz;\n"                                 \
  "    s *= m_shiftParam.w / s.z;\n"                                              \
  "    vec4 q = projection_matrix * lr_depth_map_view(modelview * vec4(vertex.xyz - s, 1.0), m_normal);\n" \
  "    clip.z = q.z / q.w * clip.w;\n"                                            \
  "  }\n"                                                                         \
  "  if (abs(flag) < 0.01) clip.z = clip.w;\n"                                    \
  "  m_vColor = m_g_roadSubKeycolors[index];\n"                                   \
  "  m_vTexcoord = vec4(m_texcoord.xy, flag, clip.w);\n"                          \
  "  m_vModelPos = vertex.xyz;\n"                                                 \
  "  normal = m_normal;\n"                                                        \
  "}\n"
// Passes the shared albedo and alpha variables as the out arguments, then drops nearly transparent
// fragments. A texel alpha of 1.0, gradient alpha of 0.5 and flag of 0.01 give 0.005, which is
// discarded. A negative flag makes the product negative and is dropped here too, although the
// vertex code moves only flags near 0 to the far plane. A discarded fragment writes no colour, so
// a faint road leaves the pixel as it was.
#define LR_ROAD_LIT_FRAG_MATERIAL                                                 \
  LR_ROAD_FRAG_COLOR("m_")                                                        \
  "void m_fragment_main() {\n"                                                    \
  "  lr_road_color(albedo, alpha);\n"                                             \
  "  if (alpha < 0.01) discard;\n"                                                \
  "}\n"

// Supplies the light-pass and pre-pass vertex texts and the light-pass fragment text that the
// descriptors below refer to. The shadow vertex text is not among them and is joined by hand next,
// from the same vertex material, so the depth shift and the hiding of keys act in the shadow pass
// as well. An edit to the vertex material therefore changes three passes.
LR_LIT_TEXTS(kLrRoad, LR_ROAD_LIT_VERT_MATERIAL, LR_ROAD_LIT_FRAG_MATERIAL)
const char kLrRoadLitVertShadowText[] =
    LR_LIT_VERT3("LR_PASS_SHADOW") LR_LIT_VERT_DECLS LR_ROAD_LIT_VERT_MATERIAL LR_LIT_VERT_MAIN;

// The order follows the shader slots: m_texcoord is ATTRIBUTE(1) and m_normal is ATTRIBUTE(2),
// which leaves slot 0 to vertex_attrib. A new attribute also needs the count 3 in LR_ROAD_LIT_VERT
// raised.
constexpr auto kLrRoadLitAttributes = AttributesInOrder({
    AttributeVec3("vertex_attrib"), AttributeVec3("m_texcoord"), AttributeVec3("m_normal")
});
// Names and array lengths have to agree with LR_ROAD_VERT_UNIFORMS("m_"). By std140 rules each
// element of a float array takes 16 bytes, so the 69 flags use as much room as the 69 colours:
// colours start at 0, flags at 1104, m_g_offset at 2208, m_shiftParam at 2224 after padding, and
// the matrices at 2240 and 2304, for 2368 bytes in all. Flags copied in as tightly packed floats
// would land in the wrong elements.
constexpr auto kLrRoadLitVertMembers = LayOutStd140({
    UniformVec4("m_g_roadSubKeycolors", 69), UniformFloat("m_g_vectorModelFlags", 69), UniformFloat("m_g_offset"),
    UniformVec4("m_shiftParam"), UniformMat4("m_g_mvMatrix"), UniformMat4("m_g_projectionMatrix")
});
// Under std140 the vec4 aligns to 16, so the members sit at 0, 16 and 32. The w of m_g_cameraPos
// is no coordinate: it is where the distance fade starts, measured as the square of distance /
// 100. With w = 10000 the fade starts 10000 model units from the camera and ends at w + 6000 =
// 16000, about 12650 units away. The sampler is absent because textures are listed separately.
constexpr auto kLrRoadLitFragMembers = LayOutStd140({
    UniformFloat("m_g_gradientAlpha"), UniformVec4("m_g_cameraPos"), UniformFloat("m_g_dotLineSpaceRatio")
});
// Used by the light-pass vertex stage alone; the two depth-style passes share the next table
// instead.
constexpr auto kLrRoadLitVertPsPipeline = LayOutStd140({LR_LIT_VERT_PS_PIPELINE("_142", "_437", "_26")});
// Serves both the pre-pass and the shadow vertex stage, so a change made for one of them also
// alters the other.
constexpr auto kLrRoadLitVertDepthPipeline = LayOutStd140({LR_LIT_VERT_DEPTH_PIPELINE("_89", "_281", "_25")});
constexpr auto kLrRoadLitFragPsPipeline = LayOutStd140({LR_LIT_FRAG_PS_PIPELINE("_506", "_511", "_289", "_325")});

// The pass argument has to be a string literal, since it is joined to the prefix by literal
// concatenation: "PASSPREZ" gives "LRROAD_SIMPLE_LIGHT_VERT_L_PASSPREZ". Attributes, their count
// and the material members are fixed here, so the three passes can read the same vertex data; only
// the pipeline table and the text vary. Both texture lists are empty, as the vertex material
// samples nothing.
#define LR_ROAD_LIT_VERT(pass, pipeline, text)                                    \
  LR_STAGE("LRROAD_SIMPLE_LIGHT_VERT_L_" pass, kLrRoadLitTag, kLrRoadLitAttributes, 3, kGeneratedNoTextures, \
           kGeneratedNoTextures, kLrRoadLitVertMembers, pipeline, nullptr, text)
// Fragment stages have no vertex attributes, hence nullptr with a count of 0. The material
// textures and members stay the same in every pass, while the pipeline textures are a parameter
// because only the light pass supplies a list of them.
#define LR_ROAD_LIT_FRAG(pass, pipeline_textures, pipeline, text)                 \
  LR_STAGE("LRROAD_SIMPLE_LIGHT_FRAG_L_" pass, kLrRoadLitTag, nullptr, 0, kLrLitMaterialTextures, \
           pipeline_textures, kLrRoadLitFragMembers, pipeline, nullptr, text)

// When the size of m_shiftParam.w exceeds 0.01, this text keeps the vertex's screen position but
// takes its depth from another point on the line through m_shiftParam.xyz and the vertex. With xyz
// = (0, 0, 100), w = 2 and a vertex at (50, 0, 0), s becomes (-1, 0, 2) and the depth is that of
// (51, 0, -2). The result q.z / q.w is multiplied by clip.w so that the later perspective division
// gives back exactly that depth. The z of m_shiftParam must differ from the vertex z, or the scale
// divides by zero.
const GeneratedStageDesc kLrRoadLitVertPs =
    LR_ROAD_LIT_VERT("PASSLIGHTPS", kLrRoadLitVertPsPipeline, kLrRoadLitVertPsText);
const GeneratedStageDesc kLrRoadLitVertPrez = LR_ROAD_LIT_VERT(
    "PASSPREZ", kLrRoadLitVertDepthPipeline, kLrRoadLitVertPrezText);
// Reuses the pre-pass pipeline table but has its own text, built with LR_PASS_SHADOW.
const GeneratedStageDesc kLrRoadLitVertShadow = LR_ROAD_LIT_VERT(
    "PASSSHADOW", kLrRoadLitVertDepthPipeline, kLrRoadLitVertShadowText);
// The only lit fragment stage whose text contains LR_ROAD_LIT_FRAG_MATERIAL, and so the only one
// that an edit to the road colour, the dots or the alpha cut-off in that macro can change.
const GeneratedStageDesc kLrRoadLitFragPs = LR_ROAD_LIT_FRAG(
    "PASSLIGHTPS", kLrLitPipelineTextures, kLrRoadLitFragPsPipeline,
    kLrRoadLitFragPsText);
// Takes a shared fragment text instead of one made from this road's material, along with a shared
// pipeline table. It still lists the road's material members, because the macro gives these to
// every pass.
const GeneratedStageDesc kLrRoadLitFragPrez = LR_ROAD_LIT_FRAG(
    "PASSPREZ", kGeneratedNoTextures, kLrLitFragPrezPipeline,
    kLrLitPrezFragText3);
// Needs neither pipeline textures nor pipeline parameters, so both lists are the empty ones.
const GeneratedStageDesc kLrRoadLitFragShadow =
    LR_ROAD_LIT_FRAG("PASSSHADOW", kGeneratedNoTextures, kGeneratedNoParams, kLrLitShadowFragText3);

// --- TECH_LR_ROAD_SIMPLE ----------------------------------------------------------------

#define LR_ROAD_SIMPLE_VERT_BODY                                                  \
  "ATTRIBUTE(0) highp vec3 position;\n"                                           \
  "ATTRIBUTE(1) highp vec3 texcoord;\n"                                           \
  "uniform highp mat4 g_mvpMatrix;\n"                                             \
  LR_ROAD_VERT_UNIFORMS("")                                                       \
  "VARYING highp vec4 vColor;\n"                                                  \
  "VARYING highp vec4 vTexcoord;\n"                                               \
  "VARYING highp vec3 vModelPos;\n"                                               \
  LR_GLSL_ROAD_PALETTE_INDEX LR_GLSL_DEPTH_FROM                                   \
  "void main() {\n"                                                               \
  "  int index = lr_road_palette_index(texcoord.z, g_offset);\n"                 \
  "  float flag = g_vectorModelFlags[index];\n"                                   \
  "  vec4 clip = g_mvpMatrix * vec4(position, 1.0);\n"                            \
  "  if (abs(shiftParam.w) > 0.01) {\n"                                           \
  "    vec3 s = (shiftParam.xyz - position) * (shiftParam.w / shiftParam.z);\n"   \
  "    clip = lr_depth_from(clip, g_mvpMatrix, position - s);\n"                  \
  "  }\n"                                                                         \
  "  if (abs(flag) < 0.01) clip.z = clip.w;\n"                                    \
  "  gl_Position = clip;\n"                                                       \
  "  vColor = g_roadSubKeycolors[index];\n"                                       \
  "  vTexcoord = vec4(texcoord.xy, flag, clip.w);\n"                              \
  "  vModelPos = position;\n"                                                     \
  "}\n"
// Has no alpha cut-off, unlike the lit material: a fragment with alpha 0.005 is still output and
// goes on to stencil and blending. Only the gaps of the dotted edge are discarded, inside
// lr_road_color.
#define LR_ROAD_SIMPLE_FRAG_BODY                                                  \
  LR_ROAD_FRAG_COLOR("")                                                          \
  "void main() {\n"                                                               \
  "  vec3 rgb;\n  float a;\n"                                                     \
  "  lr_road_color(rgb, a);\n"                                                    \
  "  FragColor = vec4(rgb, a);\n"                                                 \
  "}\n"

// No normal is listed, because the unlit body takes its colour from palette and texture alone. The
// two entries match ATTRIBUTE(0) and ATTRIBUTE(1).
constexpr auto kLrRoadSimpleAttributes = AttributesInOrder({AttributeVec3("position"), AttributeVec3("texcoord")});
// The extra g_mvpMatrix in front moves everything 64 bytes on from the lit table: colours at 64,
// flags at 1168, g_offset at 2272, shiftParam at 2288 and the matrices at 2304 and 2368. The two
// tables are thus not interchangeable. The shift here divides by shiftParam.z, which must not be 0
// while the size of shiftParam.w is above 0.01.
constexpr auto kLrRoadSimpleVertMembers = LayOutStd140({
    UniformMat4("g_mvpMatrix"), UniformVec4("g_roadSubKeycolors", 69), UniformFloat("g_vectorModelFlags", 69),
    UniformFloat("g_offset"), UniformVec4("shiftParam"), UniformMat4("g_mvMatrix"), UniformMat4("g_projectionMatrix")
});
// Same members and offsets as the lit table, without the "m_" prefix that LR_ROAD_FRAG_COLOR adds
// for the lit group.
constexpr auto kLrRoadSimpleFragMembers = LayOutStd140({
    UniformFloat("g_gradientAlpha"), UniformVec4("g_cameraPos"), UniformFloat("g_dotLineSpaceRatio")
});
// Creates kLrRoadSimpleVert and kLrRoadSimpleFrag, the two names that the TECH_LR_ROAD_SIMPLE
// descriptor uses.
LR_UNLIT_STAGES(kLrRoadSimple, "LRROADSIMPLE_VERT", "LRROADSIMPLE_FRAG", kLrRoadSimpleTag, kLrRoadSimpleAttributes,
                kLrRoadSimpleVertMembers, kLrTextures, kLrRoadSimpleFragMembers, LR_ROAD_SIMPLE_VERT_BODY, LR_ROAD_SIMPLE_FRAG_BODY)

// --- TECH_LR_ROAD_TMC --------------------------------------------------------------------
// tmcsecondindex packs four traffic digits (its integer part, then three
// decimals); tmcindex picks one (below 0.99: transparent).

#define LR_ROAD_TMC_VERT_BODY                                                     \
  "ATTRIBUTE(0) highp vec3 position;\n"                                           \
  "ATTRIBUTE(1) highp float tmcindex;\n"                                          \
  "ATTRIBUTE(2) highp float tmcsecondindex;\n"                                    \
  "ATTRIBUTE(3) highp vec3 texcoord;\n"                                           \
  "uniform highp mat4 g_mvpMatrix;\n"                                             \
  "uniform highp float g_offset;\n"                                               \
  "uniform highp vec4 shiftParam;\n"                                              \
  "VARYING highp vec4 vDigits;\n"                                                 \
  "VARYING highp vec2 vLineCoord;\n"                                              \
  "VARYING highp float vTmcIndex;\n"                                              \
  "VARYING highp float vCloseAlpha;\n"                                            \
  LR_GLSL_DEPTH_FROM                                                              \
  "void main() {\n"                                                               \
  "  vec4 clip = g_mvpMatrix * vec4(position.xy + texcoord.xy * g_offset, position.z, 1.0);\n" \
  "  if (abs(shiftParam.w) > 0.01) {\n"                                           \
  "    vec3 s = (shiftParam.xyz - position) * (shiftParam.w / shiftParam.z);\n"   \
  "    clip = lr_depth_from(clip, g_mvpMatrix, position - s);\n"                  \
  "  }\n"                                                                         \
  "  gl_Position = clip;\n"                                                       \
  "  float c = floor(tmcsecondindex * 1000.0 + 0.5);\n"                           \
  "  vDigits = vec4(floor(tmcsecondindex), mod(floor(c / 100.0), 10.0),\n"        \
  "                 mod(floor(c / 10.0), 10.0), mod(c, 10.0)) * 0.1;\n"           \
  "  vLineCoord = vec2(texcoord.x + texcoord.y != 0.0 ? 134.0 / 256.0 : 121.0 / 256.0, 0.0);\n" \
  "  vTmcIndex = tmcindex;\n"                                                     \
  "  vCloseAlpha = texcoord.z;\n"                                                 \
  "}\n"
#define LR_ROAD_TMC_FRAG_BODY                                                     \
  "uniform sampler2D g_texSampler;\n"                                             \
  "uniform highp vec4 g_tmcColors[20];\n"                                         \
  "uniform highp float g_isBlind;\n"                                              \
  "uniform highp float g_gradientAlpha;\n"                                        \
  "VARYING highp vec4 vDigits;\n"                                                 \
  "VARYING highp vec2 vLineCoord;\n"                                              \
  "VARYING highp float vTmcIndex;\n"                                              \
  "VARYING highp float vCloseAlpha;\n"                                            \
  "void main() {\n"                                                               \
  "  float digit = vTmcIndex < 1.99 ? vDigits.x : (vTmcIndex < 2.99 ? vDigits.y :\n" \
  "                (vTmcIndex < 3.99 ? vDigits.z : vDigits.w));\n"                \
  "  int index = int(digit * 10.0 + 0.5);\n"                                      \
  "  if (g_isBlind > 0.0) index += 7;\n"                                          \
  "  index = index < 0 ? 0 : (index > 19 ? 19 : index);\n"                        \
  "  float a = g_gradientAlpha;\n"                                                \
  "  if (vTmcIndex < 0.99 || vCloseAlpha < 0.01) a = 0.0;\n"                      \
  "  FragColor = vec4(g_tmcColors[index].rgb, a * texture2D(g_texSampler, vLineCoord).a);\n" \
  "}\n"

constexpr auto kLrRoadTmcAttributes = AttributesInOrder({
    AttributeVec3("position"), AttributeFloat("tmcindex"), AttributeFloat("tmcsecondindex"), AttributeVec3("texcoord")
});
// g_offset has another role here than in the road shaders, where it goes into the palette lookup:
// it widens the line, as each vertex moves by texcoord.xy * g_offset. With texcoord.xy = (0, 1)
// and an offset of 3 the vertex moves 3 units in y. The depth shift still starts from the
// unwidened position.
constexpr auto kLrRoadTmcVertMembers = LayOutStd140({
    UniformMat4("g_mvpMatrix"), UniformFloat("g_offset"), UniformVec4("shiftParam")
});
// The 20 colours fill bytes 0 to 319, and the two floats follow directly at 320 and 324. When
// g_isBlind is above 0 the digit is moved on by 7 entries, so digit 4 reads colour 11. The integer
// part of tmcsecondindex is not reduced to one digit: 15 would give 22, which the shader clamps to
// 19.
constexpr auto kLrRoadTmcFragMembers = LayOutStd140({
    UniformVec4("g_tmcColors", 20), UniformFloat("g_isBlind"), UniformFloat("g_gradientAlpha")
});
// Worked example for the pair: tmcsecondindex 3.142 is rounded to 3142 and split into 3, 1, 4 and
// 2, each stored as a tenth. The added 0.5 matters, since 3.142 * 1000 may come out just under
// 3142 and floor would then lose the last digit. A tmcindex of 3 picks the third digit, 0.4, and
// the fragment stage turns it back into 4. The texture contributes only its alpha.
LR_UNLIT_STAGES(kLrRoadTmc, "LRROAD_TMC_VERT", "LRROAD_TMC_FRAG", kLrRoadTmcTag, kLrRoadTmcAttributes,
                kLrRoadTmcVertMembers, kLrTextures, kLrRoadTmcFragMembers, LR_ROAD_TMC_VERT_BODY, LR_ROAD_TMC_FRAG_BODY)

}  // namespace

// State shared by all five techniques. As the stencil lets one road fragment through per pixel,
// the order in which roads are drawn decides which one shows where they overlap.
#define LR_ROAD_TECHNIQUE(name, vert, frag, features)                             \
  LR_TECHNIQUE(name, vert, frag, features, kLrSamplerRepeat, kLrBlendAlpha, -1, &kLrRoadStencil, kLrRasterizerBack)

// These descriptors stand outside the unnamed namespace that holds their stages. In C++ a const at
// namespace scope has internal linkage unless an earlier declaration makes it extern, so other
// source files depend on such a declaration. Of the road techniques, only this one asks for lit
// features.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_ROAD_SIMPLE_LIGHT_PASSLIGHTPS) =
    LR_ROAD_TECHNIQUE("TECH_LR_ROAD_SIMPLE_LIGHT_PASSLIGHTPS", kLrRoadLitVertPs, kLrRoadLitFragPs, kLrLitFeaturesPS);
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_ROAD_SIMPLE_LIGHT_PASSPREZ) =
    LR_ROAD_TECHNIQUE("TECH_LR_ROAD_SIMPLE_LIGHT_PASSPREZ", kLrRoadLitVertPrez, kLrRoadLitFragPrez, 0);
// Pairs the shadow stages under the same blend, stencil and rasterizer settings as the visible
// passes, since the macro offers no way to vary them.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_ROAD_SIMPLE_LIGHT_PASSSHADOW) =
    LR_ROAD_TECHNIQUE("TECH_LR_ROAD_SIMPLE_LIGHT_PASSSHADOW", kLrRoadLitVertShadow, kLrRoadLitFragShadow, 0);
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_ROAD_SIMPLE) =
    LR_ROAD_TECHNIQUE("TECH_LR_ROAD_SIMPLE", kLrRoadSimpleVert, kLrRoadSimpleFrag, 0);
// Needs its own vertex data: the two traffic floats sit between position and texcoord, so a mesh
// laid out for TECH_LR_ROAD_SIMPLE does not fit.
const RendererTechniqueDesc LANE_ROAD_DESC(TECH_LR_ROAD_TMC) =
    LR_ROAD_TECHNIQUE("TECH_LR_ROAD_TMC", kLrRoadTmcVert, kLrRoadTmcFrag, 0);
// clang-format on

}  // namespace vitrel
